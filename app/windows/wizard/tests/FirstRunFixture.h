#pragma once

// The whole program for its first run against the modem emulator: the real
// libHELM.so, both controllers, the main window with the wizard installed,
// a data directory of its own and a dial-up service that notes what it is
// asked to dial.

#include "AppPaths.h"
#include "ConMain.h"
#include "ConfigFile.h"
#include "DMUnit.h"
#include "DemoModem.h"
#include "DialupService.h"
#include "LanguageTexts.h"
#include "WizardWindow.h"
#include "uPDPWizardDlg.h"
#include "uUMTSModule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace tessaro::testing {

// Notes what a dial is asked for and refuses it.
class RecordingDialup : public DialupService {
public:
    explicit RecordingDialup(std::shared_ptr<std::vector<DialParameters>> dials) : dials_(std::move(dials)) {}
    DialupHandle Dial(const DialParameters &parameters, DialProgressCallback, DialupError &error) override
    {
        dials_->push_back(parameters);
        error = DialupError::CannotStart;
        return 0;
    }
    DialupError HangUp(DialupHandle) override { return DialupError::None; }
    ConnectionStatus Status(DialupHandle) override
    {
        return {DialupError::InvalidHandle, DialState::OpenPort, {}, {}, {}};
    }
    std::optional<ConnectionStatistics> Statistics(DialupHandle) override { return std::nullopt; }
    std::vector<ActiveConnection> ActiveConnections() override { return {}; }

private:
    std::shared_ptr<std::vector<DialParameters>> dials_;
};

class FirstRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataDir.isValid());
        SetDataDirectoryOverride(dataDir.path().toStdString());
        qputenv("TESSARO_PROVIDER_DATABASE", PROVIDER_FIXTURE);
        demo = std::make_unique<modemsim::DemoModem>();
        demo->applyEnvironment();
    }

    void TearDown() override
    {
        window.reset();
        demo.reset();
        ::unsetenv("HELM_DEVICE_DIR");
        ::unsetenv("TESSARO_DEVICE_TABLE");
        qunsetenv("TESSARO_PROVIDER_DATABASE");
        SetDataDirectoryOverride({});
    }

    // A window with the wizard installed; `answer` plays the user.
    void StartWindow(std::function<int(TfPDPWizardDlg &)> answer)
    {
        TStartOptions options;
        options.messageBoxes = false;
        options.suspendHandling = false;
        options.dialupService = [this] { return std::make_unique<RecordingDialup>(dials); };
        window = std::make_unique<TfConMain>(options);
        InstallWizardWindow(*window);
        window->runModal = [this, answer](QDialog &dialog) {
            auto *wizard = qobject_cast<TfPDPWizardDlg *>(&dialog);
            if (!wizard)
                return 0;
            ++wizardRuns;
            umtsStateAtWizard = window->UMTSStateNow();
            wizard->show();
            return answer(*wizard);
        };
        window->show();
    }

    std::filesystem::path Path(const char *name) const
    {
        return std::filesystem::path(dataDir.path().toStdString()) / name;
    }

    QTemporaryDir dataDir;
    std::unique_ptr<modemsim::DemoModem> demo;
    std::unique_ptr<TfConMain> window;
    int wizardRuns = 0;
    int umtsStateAtWizard = -1;
    std::shared_ptr<std::vector<DialParameters>> dials = std::make_shared<std::vector<DialParameters>>();
};

}  // namespace tessaro::testing
