// The main window as a view over a session without a modem: what the
// session's state shows in the controls, what the controls ask of the
// session, and the session's prompts answered by the window's dialogs. The
// window is not shown, so no controller starts; a staged session supplies the
// controller states and the network situation its rules read.

#include "ProgramFixture.h"
#include "SilentDialup.h"

#include "ControllerStates.h"
#include "StatusWidgets.h"
#include "uSwitchingMessage.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

using namespace tessaro;
using namespace tessaro::testing;

namespace {

// Builds the window on a session with no modem. The session factory keeps a non-owning pointer to
// the StagedSession it makes, so tests can set controller states and the network situation.
// Dial-up comes from SilentDialup.
class MainWindowTest : public ProgramTest {
protected:
    void SetUp() override
    {
        PrepareData();
        NoModem();
        // The raw pointer is stored before ownership moves into the returned unique_ptr. It stays
        // valid only while the session's owner holds the session.
        makeSession = [this](TSessionOptions options) {
            auto made = std::make_unique<StagedSession>(options);
            staged = made.get();
            return std::unique_ptr<TModemSession>(std::move(made));
        };
        // Each call of the factory yields a fresh SilentDialup, so no test here reaches a real
        // dial-up back end.
        dialupService = [] { return std::make_unique<SilentDialup>(); };
        // The window is made last, so it is built with the two factories assigned above.
        MakeWindow();
    }

    // Sends a message to the session with both parameters defaulting to 0, standing in for
    // messages the session would otherwise receive from elsewhere.
    void SendFromGui(std::uint32_t message, std::intptr_t w = 0, std::intptr_t l = 0) { session->Send(message, w, l); }
    QString Text(const char *label) const { return Control<QLabel>(label)->text(); }
    bool Shown(const char *name) const { return !Control(name)->isHidden(); }

    // Null until the makeSession factory runs. After that it points at the session the window
    // uses.
    StagedSession *staged = nullptr;
};

}  // namespace

TEST_F(MainWindowTest, TheRadiosAndTheMessageLineShowTheSessionsState)
{
    auto *umtsBars = Control<TSignalBar>("progbrWCDMA");
    auto *cdmaBars = Control<TSignalBar>("progbrCDMA");
    // The same reading is sent twenty times before the bar is checked, so the check sees the
    // result of a run of readings, not of one.
    for (int i = 0; i < 20; ++i)
        SendFromGui(UM_UMTS_SIGNAL, 3);
    EXPECT_EQ(umtsBars->position(), 3);
    for (int i = 0; i < 20; ++i)
        SendFromGui(UM_CDMA_SIGNAL, 31);
    // The raw CDMA reading 31 ends up as 5 on the bar, while the UMTS reading 3 stays 3: each
    // radio maps its reading onto the bar in its own way.
    EXPECT_EQ(cdmaBars->position(), 5);
    SendFromGui(UM_UMTS_SYSTEM_MODE, 11);
    SendFromGui(UM_CDMA_SYSTEM_MODE, 4, 4);
    EXPECT_EQ(Text("lblUmts_network"), QStringLiteral("HSDPA"));
    EXPECT_EQ(Text("lblCDMASysMode"), QStringLiteral("EVDO"));

    // Losing the UMTS port clears that radio's bar and network label and disables SMS. The message
    // line must match the session's MessageLine, so the label mirrors session state.
    SendFromGui(UM_UMTS_PORT_LOST);
    EXPECT_EQ(umtsBars->position(), 0);
    EXPECT_EQ(Text("lblUmts_network"), QString());
    EXPECT_EQ(Text("messageLine"), QStringLiteral("Connection released."));
    EXPECT_EQ(Text("messageLine"), session->MessageLine());
    EXPECT_FALSE(Control("m_btnSMS")->isEnabled());
}

TEST_F(MainWindowTest, TheKindShowsInTheRadiosAndTheHighlightAndAPersonsChoiceReachesTheSession)
{
    // One highlight colour is used both for the selected bar's level and for the selected kind's
    // label text.
    const QColor selected(0x65, 0xA3, 0xDF);
    auto *umts = Control<QRadioButton>("rbtWCDMA");
    auto *cdma = Control<QRadioButton>("rbtCDMA");
    // Parameter 1 selects CDMA: its radio is checked, its bar enabled and the UMTS bar disabled.
    SendFromGui(UM_SELECT_MODE_RADIO, 1);
    EXPECT_TRUE(cdma->isChecked());
    EXPECT_TRUE(cdma->isEnabled());
    EXPECT_TRUE(Control("progbrCDMA")->isEnabled());
    EXPECT_FALSE(Control("progbrWCDMA")->isEnabled());
    EXPECT_EQ(Control<TSignalBar>("progbrCDMA")->levelColour(), selected);
    EXPECT_EQ(Control<QLabel>("lblCdmaMode")->palette().color(QPalette::WindowText), selected);

    // click() acts as a person would, so the choice reaches the session. The highlight moves to
    // the UMTS label, and the CDMA label goes back to black.
    umts->click();
    EXPECT_FALSE(session->CDMASelectedNow());
    EXPECT_EQ(Control<QLabel>("lblUmtsMode")->palette().color(QPalette::WindowText), selected);
    EXPECT_EQ(Control<QLabel>("lblCdmaMode")->palette().color(QPalette::WindowText), QColor(Qt::black));

    // The automatic choice: the box, and the radios belong to it.
    Control<QCheckBox>("cbxAutomaticMode")->setChecked(true);
    // The binding works both ways. Checking the box sets automatic mode and disables the radios.
    // Clearing it from the session unchecks the box and enables them again.
    EXPECT_TRUE(session->AutomaticMode());
    EXPECT_FALSE(umts->isEnabled());
    session->SetAutomaticMode(false);
    EXPECT_FALSE(Control<QCheckBox>("cbxAutomaticMode")->isChecked());
    EXPECT_TRUE(umts->isEnabled());
}

TEST_F(MainWindowTest, BatteryPicturesFollowTheSession)
{
    // True when any of the five level pictures, imgBatLevel0 to imgBatLevel4, is visible.
    const auto anyShown = [this] {
        for (int i = 0; i < 5; ++i)
            if (Shown(QStringLiteral("imgBatLevel%1").arg(i).toLatin1().constData()))
                return true;
        return false;
    };
    // The same battery reading is repeated ten times before the pictures are checked.
    for (int i = 0; i < 10; ++i)
        session->ShowBatteryState(3, kPowerBattery);
    EXPECT_TRUE(Shown("imgBatLevel3"));
    EXPECT_FALSE(Shown("imgBatLevel4"));
    // On external power the plug picture replaces every level picture.
    session->ShowBatteryState(4, kPowerExternal);
    EXPECT_TRUE(Shown("imgExternalPower"));
    EXPECT_FALSE(anyShown());
    // A lost port hides the plug picture as well, leaving no battery picture shown.
    SendFromGui(UM_UMTS_PORT_LOST);
    EXPECT_FALSE(Shown("imgExternalPower"));
    EXPECT_FALSE(anyShown());
}

TEST_F(MainWindowTest, TheControlsOfferWhatTheSessionAllows)
{
    // Controls change on the session's poll, not at once. That is why each change is awaited for
    // up to two seconds.
    session->Start();
    staged->umtsState = csInit;
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Control("btnMainSettingDlg")->isEnabled(); }, 2000));
    EXPECT_FALSE(Control("btnMainDataConnection")->isEnabled());
    EXPECT_FALSE(Control("cbxAutomaticMode")->isEnabled());

    staged->umtsState = csIdle;
    ASSERT_TRUE(QTest::qWaitFor([this] { return Control("btnMainDataConnection")->isEnabled(); }, 2000));
    EXPECT_TRUE(Control("btnMainSettingDlg")->isEnabled());
    EXPECT_TRUE(Control("m_btnPhonebook")->isEnabled());
    EXPECT_TRUE(Control("cbxAutomaticMode")->isEnabled());
    EXPECT_TRUE(Shown("btnMainDataConnection"));
    EXPECT_FALSE(Shown("btnMainDataDisconnection"));

    // A dial under way, whatever the radios do meanwhile.
    session->Connect();
    staged->umtsState = csConnect;
    QTest::qWait(700);  // a poll tick or more
    EXPECT_FALSE(Control("btnMainSettingDlg")->isEnabled());
    EXPECT_TRUE(Control("m_btnSMS")->isEnabled());
    EXPECT_FALSE(Control("btnMainDataConnection")->isEnabled());
}

TEST_F(MainWindowTest, TheSwitchOfferIsTheSwitchingDialogAndItsAnswerGoesToTheSession)
{
    staged->umtsState = csData;  // WCDMA call on GPRS, CDMA idle on 1x with service
    staged->cdmaState = csIdle;
    staged->situation = TNetworkSituation{3, 2, 2, 0, 3, 2, 200};
    int offers = 0;
    // The hook stands in for the dialog's exec and returns its answer: No on the first offer, Yes
    // on every later one.
    modal.hook = [&](QDialog &dialog) {
        ++offers;
        auto *switching = qobject_cast<TfrmSwitchingMessage *>(&dialog);
        EXPECT_NE(switching, nullptr);
        if (switching) {
            EXPECT_EQ(switching->Direction(), 1);
            EXPECT_TRUE(switching->memoSwitchingMessages->toPlainText().startsWith(
                QStringLiteral("You are using the UMTS network now.")));
            EXPECT_EQ(switching->btnStay->text(), QStringLiteral("Stay"));
        }
        return int(offers == 1 ? QMessageBox::No : QMessageBox::Yes);
    };
    // The first offer is refused, so the session stays on UMTS.
    session->CheckForBetterNetwork();
    EXPECT_EQ(offers, 1);
    EXPECT_FALSE(session->CDMASelectedNow());
    // The second offer is accepted, and both the session and the CDMA radio follow it.
    session->CheckForBetterNetwork();
    EXPECT_EQ(offers, 2);
    EXPECT_TRUE(session->CDMASelectedNow()) << "switched once the call was released";
    EXPECT_TRUE(Control<QRadioButton>("rbtCDMA")->isChecked());
}

TEST_F(MainWindowTest, ClosingWithoutAUMTSPortSavesManualMode)
{
    // With Initialization set and ManualMode off, closing with CDMA chosen must still write manual
    // mode, with type 2, into Config.ini.
    session->Config().Initialization = true;
    session->Config().ManualMode = false;
    Control<QRadioButton>("rbtCDMA")->setChecked(true);
    window->close();  // the first-run check never ran: the box is still unchecked
    QFile file(dataDir.filePath(QStringLiteral("Config.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Manual Mode=1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Manual Type=2"))) << text.toStdString();
}
