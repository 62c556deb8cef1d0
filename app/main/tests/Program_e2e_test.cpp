// The whole program against the modem emulator: the real libHELM.so, port
// discovery, both controllers and the main window. The window must reach
// service on both radios and close cleanly, leaving no thread behind.

#include "AppPaths.h"
#include "DMUnit.h"
#include "SimPhonebookImport.h"
#include "ConMain.h"
#include "DemoModem.h"
#include "StatusWidgets.h"
#include "uPINDlg.h"

#include <QCheckBox>
#include <QDir>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace tessaro;

namespace {

int ThreadCount()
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
        window = std::make_unique<TfConMain>(options);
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
        window.reset();
        EXPECT_TRUE(QTest::qWaitFor([this] { return ThreadCount() <= threadsBefore; }, 5000))
            << ThreadCount() << " threads, " << threadsBefore << " before the window";
        EXPECT_TRUE(QFile::exists(dataDir.filePath(QStringLiteral("Config.ini"))));
    }

    void TearDown() override
    {
        window.reset();
        demo.reset();
        ::unsetenv("HELM_DEVICE_DIR");
        ::unsetenv("TESSARO_DEVICE_TABLE");
        SetDataDirectoryOverride({});
    }

    QTemporaryDir dataDir;
    std::unique_ptr<modemsim::DemoModem> demo;
    std::unique_ptr<TfConMain> window;
    int threadsBefore = 0;
};

}  // namespace

TEST_F(ProgramTest, ReachesServiceOnBothRadiosAndClosesCleanly)
{
    Start({});
    window->show();
    ASSERT_TRUE(BothRadiosInService(60000))
        << "U " << int(window->UMTSStateNow()) << " C " << int(window->CDMAStateNow()) << " UMTS '"
        << window->lblUmts_network->text().toStdString() << "' CDMA '"
        << window->lblCDMASysMode->text().toStdString() << "' line '"
        << window->MessageLineText().toStdString() << "'";
    EXPECT_EQ(window->MessageLineText(), QStringLiteral("Tessaro"));
    // Discovery found both diagnostic ports and their modem ports.
    EXPECT_EQ(window->CDMAPortNumber(), modemsim::DemoModem::kCdmaDiagPort);
    EXPECT_EQ(window->WCDMAPortNumber(), modemsim::DemoModem::kWcdmaDiagPort);
    EXPECT_EQ(window->ModemNames(true).portName, "ttyUSB4");
    EXPECT_EQ(window->ModemNames(false).portName, "ttyUSB6");
    // The poll enabled what an idle modem allows.
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->btnMainDataConnection->isEnabled(); }, 2000));
    EXPECT_TRUE(window->btnMainSettingDlg->isEnabled());
    EXPECT_TRUE(window->cbxAutomaticMode->isEnabled());
    CloseAndCheckThreads();
}

TEST_F(ProgramTest, SimPinEnteredInTheDialogReachesTheController)
{
    modemsim::DemoOptions pinDemo;
    pinDemo.simAsksForPin = true;
    Start(pinDemo);
    int pinDialogs = 0;
    window->runModal = [&](QDialog &dialog) {
        if (auto *pin = qobject_cast<TfPINDlg *>(&dialog)) {
            ++pinDialogs;
            EXPECT_EQ(pin->m_stcType->text(), QStringLiteral("HSPA - SIM"));
            QTimer::singleShot(50, pin, [pin] {
                QTest::keyClicks(pin->Edit1, QStringLiteral("1234"));
                pin->btnOK->click();
            });
        }
        return dialog.exec();
    };
    window->show();
    ASSERT_TRUE(BothRadiosInService(60000)) << "U " << int(window->UMTSStateNow()) << " line '"
                                            << window->MessageLineText().toStdString() << "'";
    EXPECT_EQ(pinDialogs, 1);
    EXPECT_TRUE(demo->wcdma().state().card.pinGiven);
    CloseAndCheckThreads();
}

TEST_F(ProgramTest, SimPhonebookIsImportedAndANewMessageIsAnnounced)
{
    Start({}, [](modemsim::DemoModem &modem) {
        modem.wcdma().update([](modemsim::VendorState &s) {
            s.phonebook = {{1, "+48600100200", {'A', 'n', 'n', 'a'}, 145},
                           {2, "112", {0x01, 0x41, 0x00, 0xF3}, 129}};  // UCS-2 "Łó"
        });
    });
    window->show();
    ASSERT_TRUE(BothRadiosInService(60000));

    // The poll queued the SIM phonebook read; result 6 imported it.
    TDM *store = window->Store();
    ASSERT_NE(store, nullptr);
    const auto simGroup = [store] {
        const int id = store->GetGroupIDToGroupName(kSimGroupName);
        return id < 0 ? kSimGroupFallbackId : id;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->GetUserInfoCountToGroupID(simGroup()) == 2; }, 30000));
    EXPECT_EQ(store->GetUserInfoToIndex(1, simGroup(), false).name, "Anna");
    EXPECT_EQ(store->GetUserInfoToIndex(2, simGroup(), false).name, "\xC5\x81\xC3\xB3");
    EXPECT_TRUE(window->m_btnPhonebook->isEnabled());

    // A message arrives: stored, announced, and deleted in the modem.
    EXPECT_FALSE(window->SMSHighlighted());
    modemsim::IncomingPart incoming;
    incoming.sender = "48600100200";
    incoming.data = {'H', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(demo->wcdma().injectMessage(modemsim::makeIncomingPart(incoming)));
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->SMSHighlighted(); }, 30000));
    EXPECT_EQ(store->GetUnreadSMSCount(), 1);
    EXPECT_TRUE(QTest::qWaitFor([this] { return demo->wcdma().state().incoming.empty(); }, 10000));
    CloseAndCheckThreads();
}
