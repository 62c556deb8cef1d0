#pragma once

// The whole program against the modem emulator: the real libHELM.so, port
// discovery, both controllers and the main window, with a fake pppd for the
// data call.

#include "AppPaths.h"
#include "DMUnit.h"
#include "SimPhonebookImport.h"
#include "ConMain.h"
#include "DemoModem.h"
#include "DialupService.h"
#include "StatusWidgets.h"
#include "uCDMAModule.h"
#include "uPINDlg.h"
#include "uUMTSModule.h"

#include <QCheckBox>
#include <QDir>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>


namespace tessaro::testing {

inline int ThreadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

class ProgramTest : public ::testing::Test {
protected:
    void Start(modemsim::DemoOptions demoOptions, const std::function<void(modemsim::DemoModem &)> &prepare = {})
    {
        ASSERT_TRUE(dataDir.isValid());
        SetDataDirectoryOverride(dataDir.path().toStdString());
        // English texts.
        std::ofstream(dataDir.filePath(QStringLiteral("Config.ini")).toStdString()) << "[Language]\nLanguage=1\n";
        demo = std::make_unique<modemsim::DemoModem>(demoOptions);
        if (prepare)
            prepare(*demo);
        demo->applyEnvironment();
        threadsBefore = ThreadCount();
        TStartOptions options;
        options.messageBoxes = false;
        options.suspendHandling = false;
        options.dialupService = dialupService;
        window = makeWindow ? makeWindow(options) : std::make_unique<TfConMain>(options);
    }

    bool BothRadiosInService(int timeoutMs)
    {
        return QTest::qWaitFor(
            [this] {
                return window->UMTSStateNow() == 3 && window->CDMAStateNow() == 3 &&
                       window->lblUmts_network->text() == QStringLiteral("HSDPA") &&
                       window->lblCDMASysMode->text() == QStringLiteral("EVDO") &&
                       window->progbrWCDMA->position() > 0 && window->progbrCDMA->position() > 0;
            },
            timeoutMs);
    }

    void CloseAndCheckThreads()
    {
        window->close();
        // As the program does: the controllers stop before the window goes.
        window->Shutdown();
        window.reset();
        EXPECT_TRUE(QTest::qWaitFor([this] { return ThreadCount() <= threadsBefore; }, 5000))
            << ThreadCount() << " threads, " << threadsBefore << " before the window";
        EXPECT_TRUE(QFile::exists(dataDir.filePath(QStringLiteral("Config.ini"))));
    }

    void TearDown() override
    {
        if (window)
            window->Shutdown();
        window.reset();
        demo.reset();
        ::unsetenv("HELM_DEVICE_DIR");
        ::unsetenv("TESSARO_DEVICE_TABLE");
        SetDataDirectoryOverride({});
    }

    QTemporaryDir dataDir;
    std::unique_ptr<modemsim::DemoModem> demo;
    std::unique_ptr<TfConMain> window;
    std::function<std::unique_ptr<DialupService>()> dialupService;
    std::function<std::unique_ptr<TfConMain>(TStartOptions)> makeWindow;
    int threadsBefore = 0;
};

// The real window, except that a test may set the network situation the
// switch check reads.
class SwitchingWindow : public TfConMain {
public:
    using TfConMain::TfConMain;
    std::optional<TNetworkSituation> situation;

protected:
    TNetworkSituation NetworkSituation() const override
    {
        return situation ? *situation : TfConMain::NetworkSituation();
    }
};

// The pppd back end with a fake pppd: it replays a recorded WCDMA transcript
// up to the link coming up, notes each hang-up request and then ends. The
// link's statistics are files under a directory of its own.
class FakePppd {
public:
    FakePppd()
    {
        for (const char *sub : {"run", "private", "net/ppp0/statistics", "bin"})
            std::filesystem::create_directories(Path(sub));
        std::ofstream(Path("net/ppp0/statistics/tx_bytes")) << "1048575\n";
        std::ofstream(Path("net/ppp0/statistics/rx_bytes")) << "1023\n";
        options.pppdPath = Path("bin/pppd").string();
        options.chatPath = "/usr/sbin/chat";
        options.runDirectory = Path("run");
        options.privateDirectoryBase = Path("private");
        options.sysClassNet = Path("net");
        options.peersDirectory = Path("peers");
        // Options on the command line, as for root; the system's route and
        // resolver are not this fake link's to check.
        options.runAsRoot = true;
        options.setupCheckDelay = std::chrono::hours(1);
        const std::string run = options.runDirectory.string();
        std::string script = "#!/bin/sh\nprev=; link=\n";
        script += "for a in \"$@\"; do [ \"$prev\" = linkname ] && link=$a; prev=$a; done\n";
        script += "trap 'echo TERM >> " + Path("hangups").string() + "; rm -f " + run + "/ppp-'$link.pid'; exit 5' TERM\n";
        script += "printf '%s\\nppp0\\n' $$ > '" + run + "/ppp-'$link.pid\n";
        script += "sed '$d' '" + std::string(DIALUP_FIXTURE_DIR) +
                  "/wcdma-connect-hangup.log' | sed '/^Terminating on signal/,$d'\n";
        script += "while :; do sleep 0.05 & wait $!; done\n";
        std::ofstream(Path("bin/pppd")) << script;
        std::filesystem::permissions(Path("bin/pppd"), std::filesystem::perms::owner_all);
    }

    // How many hang-up requests pppd received.
    int HangUps() const
    {
        std::ifstream in(Path("hangups"));
        int count = 0;
        for (std::string line; std::getline(in, line);)
            ++count;
        return count;
    }

    PppdServiceOptions options;

private:
    std::filesystem::path Path(const char *sub) const { return std::filesystem::path(dir_.path().toStdString()) / sub; }

    QTemporaryDir dir_;
};

}  // namespace tessaro::testing
