// The main window without a modem: window messages and their handlers, the
// status display, the thread marshalling of sends, the network-kind choice
// and the switch offer. The window is not shown, so no controller starts;
// a subclass supplies the controller states the rules read.

#include "AccessAdvice.h"
#include "AppPaths.h"
#include "DebugOutput.h"
#include "DMUnit.h"
#include "uSMSMsgUtil.h"
#include "ConMain.h"
#include "StatusWidgets.h"
#include "uSwitchingMessage.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace tessaro;

namespace {

class TestWindow : public TfConMain {
public:
    explicit TestWindow(TStartOptions options) : TfConMain(options) {}

    std::uint8_t umtsState = 0;
    std::uint8_t cdmaState = 0;
    TNetworkSituation situation;

    std::uint8_t UMTSStateNow() const override { return umtsState; }
    std::uint8_t CDMAStateNow() const override { return cdmaState; }

protected:
    TNetworkSituation NetworkSituation() const override { return situation; }
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataDir.isValid());
        SetDataDirectoryOverride(dataDir.path().toStdString());
        // Port discovery reads an empty device table, never the machine's.
        const std::string table = dataDir.filePath(QStringLiteral("devices.tsv")).toStdString();
        std::ofstream(table) << "# none\n";
        ::setenv("TESSARO_DEVICE_TABLE", table.c_str(), 1);
        TStartOptions options;
        options.messageBoxes = false;
        options.suspendHandling = false;
        window = std::make_unique<TestWindow>(options);
    }
    void TearDown() override
    {
        window.reset();
        ::unsetenv("TESSARO_DEVICE_TABLE");
        SetDataDirectoryOverride({});
    }

    void SendFromGui(std::uint32_t message, std::intptr_t w = 0, std::intptr_t l = 0) { window->Send(message, w, l); }

    QTemporaryDir dataDir;
    std::unique_ptr<TestWindow> window;
};

}  // namespace

TEST_F(MainWindowTest, SignalMessagesMoveTheBarsAndPortLossResetsThem)
{
    for (int i = 0; i < 20; ++i)
        SendFromGui(UM_UMTS_SIGNAL, 3);
    EXPECT_EQ(window->progbrWCDMA->position(), 3);
    for (int i = 0; i < 20; ++i)
        SendFromGui(UM_CDMA_SIGNAL, 0x100 | 31);  // only the low byte counts
    EXPECT_EQ(window->progbrCDMA->position(), 5);
    SendFromGui(UM_UMTS_SYSTEM_MODE, 5);

    SendFromGui(UM_UMTS_PORT_LOST);
    EXPECT_EQ(window->progbrWCDMA->position(), 0);
    EXPECT_EQ(window->lblUmts_network->text(), QString());
    EXPECT_EQ(window->MessageLineText(), QStringLiteral("Connection released."));
    EXPECT_FALSE(window->m_btnSMS->isEnabled());
    for (int i = 0; i < 9; ++i)
        SendFromGui(UM_UMTS_SIGNAL, 3);
    EXPECT_EQ(window->progbrWCDMA->position(), 0) << "nine good samples cannot outweigh the reset";
    SendFromGui(UM_UMTS_SIGNAL, 3);
    EXPECT_EQ(window->progbrWCDMA->position(), 1);

    SendFromGui(UM_CDMA_PORT_LOST);
    EXPECT_EQ(window->progbrCDMA->position(), 0);
    EXPECT_EQ(window->lblCDMASysMode->text(), QStringLiteral("-"));
}

TEST_F(MainWindowTest, SystemModeTextsRepaintOnlyOnChange)
{
    SendFromGui(UM_UMTS_SYSTEM_MODE, 11);
    EXPECT_EQ(window->lblUmts_network->text(), QStringLiteral("HSDPA"));
    window->lblUmts_network->setText(QStringLiteral("untouched"));
    SendFromGui(UM_UMTS_SYSTEM_MODE, 9);
    EXPECT_EQ(window->lblUmts_network->text(), QStringLiteral("untouched"));

    SendFromGui(UM_CDMA_SYSTEM_MODE, 2, 1);
    EXPECT_EQ(window->lblCDMASysMode->text(), QStringLiteral("No Service"));
    SendFromGui(UM_CDMA_SYSTEM_MODE, 3, 0);
    EXPECT_EQ(window->lblCDMASysMode->text(), QStringLiteral("-"));
    SendFromGui(UM_CDMA_SYSTEM_MODE, 4, 4);
    EXPECT_EQ(window->lblCDMASysMode->text(), QStringLiteral("EVDO"));

    // "No Service" of the UMTS side while CDMA shows EV-DO: the operator text.
    window->umtsState = 3;
    window->cdmaState = 3;
    const std::string noService = "No Service";
    SendFromGui(UM_SET_USER_MESSAGE, reinterpret_cast<std::intptr_t>(noService.c_str()), 0);
    EXPECT_EQ(window->MessageLineText(), QStringLiteral("ZEL"));
}

TEST_F(MainWindowTest, PortsThisAccountMayNotOpenAreToldOnTheMessageLineAndOnceInABalloon)
{
    SetDebugOutputEnabled(true);  // without a tray the balloon is a debug line
    testing::internal::CaptureStderr();
    // From discovery's pass thread, pass after pass.
    auto pass = [&](std::vector<std::string> refused) {
        std::thread([&] { window->PortsNotPermitted(refused); }).join();
        QTest::qWait(20);
    };
    pass({"ttyUSB2", "ttyUSB4"});
    const QString told = QString::fromStdString(PortAccessText("ttyUSB2", GroupToJoin("/dev/ttyUSB2", "dialout")));
    EXPECT_EQ(window->MessageLineText(), told);
    EXPECT_TRUE(window->MessageLineText().contains(QStringLiteral("sudo adduser \"$USER\"")));
    pass({"ttyUSB2", "ttyUSB4"});
    window->SetUserMessage("Tessaro", {}, 2);  // another text takes the line
    pass({"ttyUSB2", "ttyUSB4"});
    EXPECT_EQ(window->MessageLineText(), QStringLiteral("Tessaro")) << "told once while nothing changes";
    pass({});
    pass({"ttyUSB2"});
    EXPECT_EQ(window->MessageLineText(), told) << "refused again after a pass without refusals";
    const std::string debug = testing::internal::GetCapturedStderr();
    SetDebugOutputEnabled(false);
    const std::regex balloon("balloon: [^\n]*sudo adduser");
    EXPECT_EQ(std::distance(std::sregex_iterator(debug.begin(), debug.end(), balloon), std::sregex_iterator()), 1)
        << debug;
}

TEST_F(MainWindowTest, SetUserMessageMessageChecksItsParameters)
{
    window->umtsState = 3;
    const std::string text = "Tessaro";
    SendFromGui(UM_SET_USER_MESSAGE, reinterpret_cast<std::intptr_t>(text.c_str()), 0);
    EXPECT_EQ(window->MessageLineText(), QStringLiteral("Tessaro"));

    const std::string other = "Other";
    SendFromGui(UM_SET_USER_MESSAGE, 0, 0);
    SendFromGui(UM_SET_USER_MESSAGE, reinterpret_cast<std::intptr_t>(other.c_str()), 5);
    EXPECT_EQ(window->MessageLineText(), QStringLiteral("Tessaro"));
    // A CDMA text while the UMTS side runs is filtered out.
    window->cdmaState = 3;
    SendFromGui(UM_SET_USER_MESSAGE, reinterpret_cast<std::intptr_t>(other.c_str()), 1);
    EXPECT_EQ(window->MessageLineText(), QStringLiteral("Tessaro"));
}

TEST_F(MainWindowTest, ASendFromAWorkerWaitsForTheGuiHandler)
{
    std::atomic<bool> returned{false};
    QString seenWhenReturned;
    std::thread worker([&] {
        window->Send(UM_UMTS_SYSTEM_MODE, 5, 0);
        // The handler has run on the GUI thread before the send returned.
        seenWhenReturned = window->lblUmts_network->text();
        window->SetUserMessage("from the worker", {}, 0);
        returned = true;
    });
    window->WaitPumping([&] { return returned.load(); });
    worker.join();
    EXPECT_EQ(seenWhenReturned, QStringLiteral("UMTS"));
    QTest::qWait(20);  // the message line is updated by a queued call
    EXPECT_EQ(window->MessageLineText(), QStringLiteral("from the worker"));
}

TEST_F(MainWindowTest, SelectModeRadioAndTheHighlight)
{
    SendFromGui(UM_SELECT_MODE_RADIO, 1);
    EXPECT_TRUE(window->rbtCDMA->isChecked());
    EXPECT_TRUE(window->CDMASelected());
    EXPECT_TRUE(window->progbrCDMA->isEnabled());
    EXPECT_FALSE(window->progbrWCDMA->isEnabled());
    EXPECT_EQ(window->progbrCDMA->levelColour(), QColor(0x65, 0xA3, 0xDF));
    EXPECT_EQ(window->lblCdmaMode->palette().color(QPalette::WindowText), QColor(0x65, 0xA3, 0xDF));

    SendFromGui(UM_SELECT_MODE_RADIO, 7);
    EXPECT_TRUE(window->rbtWCDMA->isChecked());
    EXPECT_FALSE(window->CDMASelected());
    EXPECT_EQ(window->lblUmtsMode->palette().color(QPalette::WindowText), QColor(0x65, 0xA3, 0xDF));
    EXPECT_EQ(window->lblCdmaMode->palette().color(QPalette::WindowText), QColor(Qt::black));
}

TEST_F(MainWindowTest, BatteryPicturesAndTheWarningCycle)
{
    for (int i = 0; i < 10; ++i)
        window->ShowBatteryState(7, kPowerBattery);  // 7 counts as 0
    EXPECT_FALSE(window->imgBatLevel[0]->isHidden());
    EXPECT_TRUE(window->imgBatLevel[4]->isHidden());
    EXPECT_TRUE(window->tmrWarringMessageView.isActive());

    window->ShowBatteryState(4, kPowerExternal);
    EXPECT_FALSE(window->imgExternalPower->isHidden());
    for (QLabel *l : window->imgBatLevel)
        EXPECT_TRUE(l->isHidden());
    EXPECT_FALSE(window->tmrWarringMessageView.isActive());

    for (int i = 0; i < 10; ++i)
        window->ShowBatteryState(3, kPowerBattery);
    EXPECT_FALSE(window->imgBatLevel[3]->isHidden());
    EXPECT_TRUE(window->imgExternalPower->isHidden());
}

TEST_F(MainWindowTest, StatusPollEnablesTheControlsOfTheControllerStates)
{
    window->umtsState = 2;
    window->Timer3Timer();
    EXPECT_FALSE(window->btnMainSettingDlg->isEnabled());
    EXPECT_FALSE(window->btnMainDataConnection->isEnabled());
    EXPECT_FALSE(window->cbxAutomaticMode->isEnabled());

    window->umtsState = 3;
    window->Timer3Timer();
    EXPECT_TRUE(window->btnMainSettingDlg->isEnabled());
    EXPECT_TRUE(window->m_btnPhonebook->isEnabled());
    EXPECT_TRUE(window->btnMainDataConnection->isEnabled());
    EXPECT_TRUE(window->cbxAutomaticMode->isEnabled());
    EXPECT_TRUE(window->tmrPBinit.isActive() == false) << "no UMTS controller: no phonebook request";

    window->umtsState = 4;
    window->Timer3Timer();
    EXPECT_FALSE(window->btnMainSettingDlg->isEnabled());
    EXPECT_TRUE(window->m_btnSMS->isEnabled());
    EXPECT_FALSE(window->btnMainDataConnection->isEnabled());
}

TEST_F(MainWindowTest, ConnectInAutomaticModeChoosesTheKindOrDoesNothing)
{
    window->cbxAutomaticMode->setChecked(true);
    window->situation = {5, 0, 4, 4, 3, 2, 0};  // UMTS without bars, EV-DO with three
    window->btnMainDataConnectionClick();
    EXPECT_TRUE(window->rbtCDMA->isChecked());
    EXPECT_TRUE(window->CDMASelected());
    EXPECT_TRUE(window->tmrConnectionCompleteCheck.isActive());
    EXPECT_TRUE(window->DataCallConnectRequested()) << "the data call was asked to connect";

    window->tmrConnectionCompleteCheck.stop();
    window->situation = {0, 0, 0, 0, 0, 0, 0};
    window->btnMainDataConnectionClick();
    EXPECT_TRUE(window->rbtCDMA->isChecked());
    EXPECT_FALSE(window->tmrConnectionCompleteCheck.isActive()) << "no service anywhere: nothing happens";
}

TEST_F(MainWindowTest, SwitchOfferStayMakesNoFurtherOfferAndSwitchingReconnects)
{
    window->rbtWCDMA->setChecked(true);
    window->umtsState = 4;  // WCDMA call on GPRS, CDMA idle on 1x with service
    window->cdmaState = 3;
    window->situation = {3, 2, 2, 0, 3, 2, 200};
    int offers = 0;
    int direction = -1;
    window->runModal = [&](QDialog &dialog) {
        ++offers;
        if (auto *switching = qobject_cast<TfrmSwitchingMessage *>(&dialog)) {
            direction = switching->Direction();
            EXPECT_TRUE(switching->memoSwitchingMessages->toPlainText().startsWith(
                QStringLiteral("You are using the UMTS network now.")));
            EXPECT_EQ(switching->btnStay->text(), QStringLiteral("Stay"));
        }
        return int(QMessageBox::No);
    };

    window->tmrSwitchingProcessingTimer();
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(direction, 1);
    EXPECT_FALSE(window->tmrSwitchingProcessing.isActive()) << "after Stay the check is not armed again";
    EXPECT_FALSE(window->CDMASelected());

    // A situation without a better network re-arms the check.
    window->situation = {5, 2, 2, 0, 3, 2, 200};
    window->tmrSwitchingProcessingTimer();
    EXPECT_EQ(offers, 1);
    EXPECT_TRUE(window->tmrSwitchingProcessing.isActive());

    // "Switching": the call is released and CDMA dialled after the hang-up.
    window->situation = {3, 2, 2, 0, 3, 2, 200};
    window->runModal = [&](QDialog &) {
        ++offers;
        return int(QMessageBox::Yes);
    };
    window->tmrSwitchingProcessingTimer();
    EXPECT_EQ(offers, 2);
    EXPECT_TRUE(window->rbtCDMA->isChecked());
    EXPECT_TRUE(window->CDMASelected());
    EXPECT_TRUE(window->tmrRasConnection.isActive());
}

namespace {

std::vector<std::uint8_t> IncomingPart(std::uint16_t reference, std::uint16_t total, std::uint16_t number)
{
    TSMSPart part{};
    part.encoding = kSmsEncodingGsm7;
    SetCallback(part, "48600100200");
    const std::vector<std::uint8_t> text = {'H', 'i'};
    SetData(part, text);
    part.reference = reference;
    part.partTotal = total;
    part.partNumber = number;
    const auto bytes = WriteSMSPart(part);
    return {bytes.begin(), bytes.end()};
}

}  // namespace

TEST_F(MainWindowTest, AMultiPartMessageAlertsOnlyOnceAllPartsAreStored)
{
    window->OpenStore();
    ASSERT_TRUE(window->Store() && window->Store()->IsConnected());

    // From the worker thread, as the controller calls it.
    auto deliver = [&](std::vector<std::uint8_t> part) {
        std::thread worker([&] { EXPECT_TRUE(window->OnNewMessage(part, 1)); });
        worker.join();
        QTest::qWait(30);  // the alert is posted to the GUI thread
    };
    deliver(IncomingPart(7, 2, 1));
    EXPECT_FALSE(window->SMSHighlighted());
    EXPECT_FALSE(window->tmrSMSSound.isActive());
    EXPECT_GT(window->Store()->GetUnreadSMSCount(), 0) << "the part is stored before the message is complete";

    deliver(IncomingPart(7, 2, 2));
    EXPECT_TRUE(window->SMSHighlighted());
    EXPECT_TRUE(window->tmrSMSSound.isActive());

    // Flag 0: nothing happens; a single-part message alerts at once.
    window->tmrSMSSound.stop();
    EXPECT_FALSE(window->OnNewMessage(IncomingPart(0, 0, 1), 0));
    QTest::qWait(30);
    EXPECT_FALSE(window->tmrSMSSound.isActive());
    window->OnNewMessage(IncomingPart(0, 1, 1), 1);
    QTest::qWait(30);
    EXPECT_TRUE(window->tmrSMSSound.isActive());
}

TEST_F(MainWindowTest, AnEmptyBatteryWarnsTenTimesThenEndsTheCall)
{
    window->cdmaState = 4;  // a CDMA call is up
    for (int i = 0; i < 10; ++i)
        window->ShowBatteryState(0, kPowerBattery);
    ASSERT_TRUE(window->tmrWarringMessageView.isActive());
    window->tmrWarringMessageViewTimer();
    EXPECT_EQ(window->tmrWarringMessageView.interval(), 120000);
    ASSERT_TRUE(window->tmrBatteryLowLevelSound.isActive());

    for (int i = 0; i < 10; ++i) {
        window->tmrBatteryLowLevelSoundTimer();
        EXPECT_TRUE(window->tmrBatteryLowLevelSound.isActive()) << "warning " << i + 1;
        EXPECT_EQ(window->tmrBatteryLowLevelSound.interval(), 2000);
        EXPECT_FALSE(window->tmrRasDispMessage.isActive()) << "the call is still up after warning " << i + 1;
    }
    window->tmrBatteryLowLevelSoundTimer();
    EXPECT_FALSE(window->tmrBatteryLowLevelSound.isActive());
    EXPECT_TRUE(window->tmrRasDispMessage.isActive()) << "the eleventh tick disconnects";
}

TEST_F(MainWindowTest, AutomaticModeIsRestoredOnlyOnceTheUMTSPortIsOpen)
{
    window->Config().Initialization = true;
    window->Config().ManualMode = false;
    window->rbtWCDMA->setChecked(true);
    EXPECT_FALSE(window->cbxAutomaticMode->isChecked());

    window->Timer2Timer();  // the UMTS controller opened its port
    EXPECT_TRUE(window->cbxAutomaticMode->isChecked());
    EXPECT_FALSE(window->rbtWCDMA->isEnabled());
    EXPECT_FALSE(window->rbtCDMA->isEnabled());
    EXPECT_FALSE(window->ManualMode());
}

TEST_F(MainWindowTest, ClosingWithoutAUMTSPortSavesManualMode)
{
    window->Config().Initialization = true;
    window->Config().ManualMode = false;
    window->rbtCDMA->setChecked(true);
    window->close();  // Timer2 never ran: the box is still unchecked
    QFile file(dataDir.filePath(QStringLiteral("Config.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Manual Mode=1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Manual Type=2"))) << text.toStdString();
}
