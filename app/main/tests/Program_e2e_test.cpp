// The whole program against the modem emulator: the real libHELM.so, port
// discovery, both controllers, the session and the main window. The window
// must reach service on both radios and close cleanly, leaving no thread
// behind.

#include "ProgramFixture.h"

#include "DMUnit.h"
#include "FakePppd.h"
#include "SimPhonebookImport.h"
#include "StatusWidgets.h"
#include "uCDMAModule.h"
#include "uPINDlg.h"
#include "uUMTSModule.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

using namespace tessaro;
using namespace tessaro::testing;

// Default emulator options. Showing the window is what starts the controllers, and reaching
// service on both radios may take up to a minute. States() is printed if it fails.
TEST_F(ProgramTest, ReachesServiceOnBothRadiosAndClosesCleanly)
{
    Start({});
    window->show();
    ASSERT_TRUE(BothRadiosInService(60000)) << States();
    // The window shows what the session holds.
    EXPECT_EQ(Control<QLabel>("lblUmts_network")->text(), QStringLiteral("HSDPA"));
    EXPECT_EQ(Control<QLabel>("lblCDMASysMode")->text(), QStringLiteral("EVDO"));
    EXPECT_GT(Control<TSignalBar>("progbrWCDMA")->position(), 0);
    EXPECT_GT(Control<TSignalBar>("progbrCDMA")->position(), 0);
    // With both radios in service and no call, the message line shows the program name.
    EXPECT_EQ(Control<QLabel>("messageLine")->text(), QStringLiteral("Tessaro"));
    // Discovery found both diagnostic ports and their modem ports.
    EXPECT_EQ(session->CDMAPortNumber(), modemsim::DemoModem::kCdmaDiagPort);
    EXPECT_EQ(session->WCDMAPortNumber(), modemsim::DemoModem::kWcdmaDiagPort);
    // The modem port names are checked too: true gives ttyUSB4, false gives ttyUSB6.
    EXPECT_EQ(session->ModemNames(true).portName, "ttyUSB4");
    EXPECT_EQ(session->ModemNames(false).portName, "ttyUSB6");
    // The poll enabled what an idle modem allows.
    EXPECT_TRUE(QTest::qWaitFor([this] { return Control("btnMainDataConnection")->isEnabled(); }, 2000));
    EXPECT_TRUE(Control("btnMainSettingDlg")->isEnabled());
    EXPECT_TRUE(Control("cbxAutomaticMode")->isEnabled());
    // Closes, shuts the controllers down and expects the thread count to drop back to its value
    // before the window. Config.ini must still exist.
    CloseAndCheckThreads();
}

TEST_F(ProgramTest, SimPinEnteredInTheDialogReachesTheController)
{
    modemsim::DemoOptions pinDemo;
    // The emulated SIM asks for a PIN. Every other dialog is simply run by the hook.
    pinDemo.simAsksForPin = true;
    Start(pinDemo);
    int pinDialogs = 0;
    modal.hook = [&](QDialog &dialog) {
        if (auto *pin = qobject_cast<TfPINDlg *>(&dialog)) {
            ++pinDialogs;
            EXPECT_EQ(pin->m_stcType->text(), QStringLiteral("HSPA - SIM"));
            // The 50 ms timer fires inside the dialog's own exec loop. It types the PIN and
            // presses OK as a person would.
            QTimer::singleShot(50, pin, [pin] {
                QTest::keyClicks(pin->Edit1, QStringLiteral("1234"));
                pin->btnOK->click();
            });
        }
        return dialog.exec();
    };
    window->show();
    ASSERT_TRUE(BothRadiosInService(60000)) << States();
    // Exactly one PIN dialog appears, and the emulator's card records that the PIN was given.
    EXPECT_EQ(pinDialogs, 1);
    EXPECT_TRUE(demo->wcdma().state().card.pinGiven);
    CloseAndCheckThreads();
}

TEST_F(ProgramTest, SimPhonebookIsImportedAndANewMessageIsAnnounced)
{
    // The prepare callback runs before the environment is applied and before the window is made.
    // So the SIM phonebook is already in place when discovery starts.
    Start({}, [](modemsim::DemoModem &modem) {
        modem.wcdma().update([](modemsim::VendorState &s) {
            s.phonebook = {{1, "+48600100200", {'A', 'n', 'n', 'a'}, 145},
                           {2, "112", {0x01, 0x41, 0x00, 0xF3}, 129}};  // UCS-2 "Łó"
        });
    });
    window->show();
    ASSERT_TRUE(BothRadiosInService(60000));

    // The poll queued the SIM phonebook read; result 6 imported it.
    TDM *store = session->Store();
    ASSERT_NE(store, nullptr);
    // The SIM group is looked up by name. A negative id falls back to kSimGroupFallbackId.
    const auto simGroup = [store] {
        const int id = store->GetGroupIDToGroupName(kSimGroupName);
        return id < 0 ? kSimGroupFallbackId : id;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->GetUserInfoCountToGroupID(simGroup()) == 2; }, 30000));
    EXPECT_EQ(store->GetUserInfoToIndex(1, simGroup(), false).name, "Anna");
    // The second entry's name must come back as the UTF-8 bytes given here.
    EXPECT_EQ(store->GetUserInfoToIndex(2, simGroup(), false).name, "\xC5\x81\xC3\xB3");
    EXPECT_TRUE(Control("m_btnPhonebook")->isEnabled());

    // A message arrives: stored, announced, and deleted in the modem.
    EXPECT_FALSE(session->NewMessageAlert());
    modemsim::IncomingPart incoming;
    incoming.sender = "48600100200";
    incoming.data = {'H', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(demo->wcdma().injectMessage(modemsim::makeIncomingPart(incoming)));
    EXPECT_TRUE(QTest::qWaitFor([this] { return session->NewMessageAlert(); }, 30000));
    EXPECT_EQ(store->GetUnreadSMSCount(), 1);
    EXPECT_TRUE(QTest::qWaitFor([this] { return demo->wcdma().state().incoming.empty(); }, 10000));
    CloseAndCheckThreads();
}

TEST_F(ProgramTest, ConnectReachesTheDataStateShowsTrafficAndDisconnectReturnsToIdle)
{
    // pppd is a local that the factory captures by reference. It outlives the window because
    // CloseAndCheckThreads resets the window before the test ends.
    FakePppd pppd;
    dialupService = [&pppd] { return CreatePppdDialupService(pppd.options); };
    Start({});
    int offers = 0;
    // Every dialog is counted and answered No. The final check expects none at all during this
    // call.
    modal.hook = [&offers](QDialog &) {
        ++offers;
        return int(QMessageBox::No);
    };
    window->show();
    ASSERT_TRUE(BothRadiosInService(60000));
    // The network-kind choice reads the service of both radios from here.
    EXPECT_EQ(session->UMTSModule()->ServiceStatus(), 2);
    EXPECT_NE(session->CDMAModule()->ServiceFlag(), 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Control<QPushButton>("btnMainDataConnection")->isEnabled(); }, 5000));
    // Reads the state of whichever kind is selected. The test expects 4 while the call is up and 3
    // once it is idle again.
    const auto selectedState = [this] { return session->CDMASelected() ? session->CDMAStateNow() : session->UMTSStateNow(); };

    Control<QPushButton>("btnMainDataConnection")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->MessageLine() == QStringLiteral("Connected."); }, 10000))
        << session->MessageLine().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return selectedState() == 4; }, 5000)) << int(selectedState());
    EXPECT_TRUE(Control<QPushButton>("btnMainDataDisconnection")->isVisible());
    EXPECT_FALSE(Control<QPushButton>("btnMainDataConnection")->isVisible());
    // Automatic mode: once the dial is over the switch check is armed.
    if (Control<QCheckBox>("cbxAutomaticMode")->isChecked()) {
        EXPECT_TRUE(QTest::qWaitFor([this] { return session->SwitchCheckArmed(); }, 3000));
    }

    // Timer1 shows the rates each second; the totals follow a traffic refresh.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Control<QLabel>("lblDurationValue")->text() != QStringLiteral("-"); }, 3000));
    // The fake link reports 1048575 sent bytes. 1048575 / 1024 is about 1023.999, which shows as
    // "1024.0 Kb". The 1023 received bytes stay below 1024 and show as "1023 B".
    session->Post(UM_TRAFFIC_REFRESH, 0, 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Control<QLabel>("lblSentTotal")->text() == QStringLiteral("1024.0 Kb"); }, 3000))
        << Control<QLabel>("lblSentTotal")->text().toStdString();
    EXPECT_EQ(Control<QLabel>("lblReceivedTotal")->text(), QStringLiteral("1023 B"));

    // Disconnect; a second one while the hang-up runs does nothing.
    Control<QPushButton>("btnMainDataDisconnection")->click();
    EXPECT_TRUE(session->DataCallHangingUp());
    Control<QPushButton>("btnMainDataDisconnection")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !session->DataCallHangingUp(); }, 10000));
    EXPECT_EQ(pppd.HangUps(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return selectedState() == 3; }, 5000)) << int(selectedState());
    EXPECT_TRUE(Control<QPushButton>("btnMainDataConnection")->isVisible());
    EXPECT_FALSE(Control<QPushButton>("btnMainDataDisconnection")->isVisible());
    // After the hang-up, duration and both totals return to "-".
    for (QLabel *label : {Control<QLabel>("lblDurationValue"), Control<QLabel>("lblSentTotal"), Control<QLabel>("lblReceivedTotal")})
        EXPECT_EQ(label->text(), QStringLiteral("-"));
    EXPECT_EQ(offers, 0);
    CloseAndCheckThreads();
}

TEST_F(ProgramTest, ClosingWithACallUpHangsItUpWhileEventsAreServed)
{
    FakePppd pppd;
    dialupService = [&pppd] { return CreatePppdDialupService(pppd.options); };
    Start({});
    modal.hook = [](QDialog &) { return int(QMessageBox::No); };
    window->show();
    ASSERT_TRUE(BothRadiosInService(60000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Control<QPushButton>("btnMainDataConnection")->isEnabled(); }, 5000));
    Control<QPushButton>("btnMainDataConnection")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Control<QPushButton>("btnMainDataDisconnection")->isVisible(); }, 10000));

    // Closing with the call still up must hang it up. The fake pppd's single TERM line shows it
    // did.
    CloseAndCheckThreads();
    EXPECT_EQ(pppd.HangUps(), 1) << "the call held at close was hung up";
}

TEST_F(ProgramTest, AnAcceptedSwitchReleasesTheCallsControllerAndDialsTheOtherKind)
{
    FakePppd pppd;
    dialupService = [&pppd] { return CreatePppdDialupService(pppd.options); };
    // Non-owning pointer to the staged session. The test later sets only its network situation.
    StagedSession *switching = nullptr;
    makeSession = [&switching](TSessionOptions options) {
        auto made = std::make_unique<StagedSession>(options);
        switching = made.get();
        return std::unique_ptr<TModemSession>(std::move(made));
    };
    Start({});
    // The CDMA entry dials the number of the default CDMA profile.
    std::ofstream(dataDir.filePath(QStringLiteral("Config.ini")).toStdString(), std::ios::app)
        << "[CDMA PROFILE 01]\nProfile Name=Home\nDial Number=#777\n";
    window->show();
    ASSERT_TRUE(BothRadiosInService(60000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Control<QPushButton>("btnMainDataConnection")->isEnabled(); }, 5000));
    // WCDMA is selected and automatic mode turned off, so the call goes over UMTS. A switch can
    // then only come from the explicit check below.
    Control<QRadioButton>("rbtWCDMA")->setChecked(true);
    ASSERT_FALSE(session->CDMASelected());
    Control<QCheckBox>("cbxAutomaticMode")->setChecked(false);
    Control<QPushButton>("btnMainDataConnection")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->UMTSStateNow() == 4; }, 10000));

    // UMTS on GPRS, CDMA 1x in service: the switch is offered and accepted.
    switching->situation = TNetworkSituation{3, 2, 2, 0, 3, 2, 200};
    int offers = 0;
    modal.hook = [&offers](QDialog &) {
        ++offers;
        return int(QMessageBox::Yes);
    };
    // One accepted offer releases the UMTS call, with one hang-up, returns that controller to 3
    // and dials CDMA until its state reaches 4.
    session->CheckForBetterNetwork();
    EXPECT_EQ(offers, 1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->CDMASelected(); }, 10000));
    EXPECT_EQ(session->UMTSStateNow(), 3) << "the released call's controller is Idle again";
    EXPECT_TRUE(QTest::qWaitFor([this] { return session->CDMAStateNow() == 4; }, 10000))
        << "the CDMA entry is dialled after the hang-up: " << int(session->CDMAStateNow());
    EXPECT_EQ(pppd.HangUps(), 1);
    CloseAndCheckThreads();
}
