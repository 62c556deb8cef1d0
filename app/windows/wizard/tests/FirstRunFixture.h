#pragma once

// The whole program for its first run against the modem emulator: the real
// libHELM.so, both controllers, the session and the main window with the
// wizard installed, a data directory of its own and a dial-up service that
// notes what it is asked to dial.

#include "ProgramFixture.h"

#include "ConfigFile.h"
#include "DMUnit.h"
#include "DialupService.h"
#include "LanguageTexts.h"
#include "WizardWindow.h"
#include "WindowDirectory.h"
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

class FirstRunTest : public ProgramTest {
protected:
    void SetUp() override
    {
        PrepareData();
        // No "Initialization": the Config.ini of a first run (tests write their own).
        std::filesystem::remove(Path("Config.ini"));
        qputenv("TESSARO_PROVIDER_DATABASE", PROVIDER_FIXTURE);
        StartModem();
        dialupService = [this] { return std::make_unique<RecordingDialup>(dials); };
    }

    void TearDown() override
    {
        ProgramTest::TearDown();
        qunsetenv("TESSARO_PROVIDER_DATABASE");
    }

    // The program (a program that ran before ends first) with the wizard
    // installed; `answer` plays the user. The settings window's place is
    // taken by a counter.
    void StartWindow(std::function<int(TfPDPWizardDlg &)> answer)
    {
        MakeWindow();
        InstallWizardWindow(*context);
        windows->Register(TWindowKind::Settings, [this](const QString &) { ++settingsRuns; });
        modal.hook = [this, answer](QDialog &dialog) {
            auto *wizard = qobject_cast<TfPDPWizardDlg *>(&dialog);
            if (!wizard)
                return 0;
            ++wizardRuns;
            umtsStateAtWizard = session->UMTSStateNow();
            wizard->show();
            return answer(*wizard);
        };
        window->show();
    }

    int wizardRuns = 0;
    int settingsRuns = 0;
    int umtsStateAtWizard = -1;
    std::shared_ptr<std::vector<DialParameters>> dials = std::make_shared<std::vector<DialParameters>>();
};

}  // namespace tessaro::testing
