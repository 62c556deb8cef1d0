// TfConMain: the controls, their look and their captions.

#include "ConMain.h"

#include "ConMainInternal.h"

#include "ModemSession.h"
#include "QtText.h"
#include "StatusWidgets.h"
#include "TrafficGraph.h"
#include "WindowDirectory.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessaro {

namespace {

using conmain::Guarded;

// Draws the icon once as a pixmap at the parent's device pixel ratio. On a 2x screen, a size of 26
// gives a 52 by 52 bitmap shown in a 26 by 26 label, and the fixed size keeps layouts from
// stretching it. The parent must not be null, since its pixel ratio is read, and the parent owns
// the label.
QLabel *PictureLabel(const QString &icon, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(QIcon(icon).pixmap(QSize(size, size), parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// Flat tool button: auto-raise draws no frame until hover. The object name is what ApplyLook's
// selectors and any lookup by name match. The icon size defaults to 22; the phonebook and SMS
// buttons pass 26.
QToolButton *IconButton(const QString &icon, const char *name, QWidget *parent, int size = 22)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(size, size));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// Creates every widget of the window once, lays them out and wires their signals. Each widget is
// parented to the window, content_ or a panel, so Qt deletes it with them. Captions are left empty
// or as placeholders here. ApplyCaptions fills them from the language and dereferences the members
// made here, so this must run first. ApplyLook's style rules match the object names and role
// properties set here, so renaming either drops that widget's style.
void TfConMain::BuildControls()
{
    // Plain title for now; ApplyCaptions sets it again, with a demo suffix, when a demo note is
    // given.
    setWindowTitle(QLangText(LangKey::IDI_WINDOW_TITLE));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));

    // Header: title, demo badge, settings, help, minimise, close.
    auto *logo = PictureLabel(QStringLiteral(":/icons/app.svg"), 26, this);
    // The product name is a fixed literal, unlike the window title, which comes from the language.
    auto *title = new QLabel(QStringLiteral("Tessaro Network"), this);
    title->setObjectName(QStringLiteral("appTitle"));
    lblDemo = new QLabel(this);
    lblDemo->setObjectName(QStringLiteral("demoBadge"));
    // The badge shows only when the options carry a demo note. ApplyCaptions replaces this text
    // and tooltip with language text, and with the demoNoteText result when that is set.
    lblDemo->setVisible(!options_.demoNote.isEmpty());
    lblDemo->setText(QStringLiteral("DEMO"));
    lblDemo->setToolTip(options_.demoNote);
    // A fixed size keeps the badge at its text's width rather than sharing the header's spare
    // room, which the stretch after it takes.
    lblDemo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    btnMainSettingDlg = IconButton(QStringLiteral(":/icons/settings.svg"), "btnMainSettingDlg", this);
    btnMainAboutDlg = IconButton(QStringLiteral(":/icons/help.svg"), "btnMainAboutDlg", this);
    btnMinimize = IconButton(QStringLiteral(":/icons/minimize.svg"), "btnMinimize", this);
    btnClose = IconButton(QStringLiteral(":/icons/close.svg"), "btnClose", this);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(logo);
    header->addWidget(title);
    header->addWidget(lblDemo);
    header->addStretch(1);
    header->addWidget(btnMainSettingDlg);
    header->addWidget(btnMainAboutDlg);
    // The desktop's own frame carries minimise and close (see changeEvent);
    // the two buttons stay for the tray menu's and the tests' use, hidden.
    btnMinimize->hide();
    btnClose->hide();

    // Holds everything below the header. Its width is fixed at the end, and the window's
    // fixed-size layout follows its height.
    content_ = new QFrame(this);
    content_->setObjectName(QStringLiteral("content"));

    // Network panel: one row per kind, then the automatic-mode box.
    auto *network = new QFrame(content_);
    network->setObjectName(QStringLiteral("panel"));
    rbtWCDMA = new QRadioButton(network);
    rbtCDMA = new QRadioButton(network);
    // A QButtonGroup is exclusive by default, so checking one kind unchecks the other. It is
    // parented to the window and deleted with it.
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(rbtWCDMA);
    kinds->addButton(rbtCDMA);
    // The UMTS name is a fixed literal, while the CDMA name comes from the language in
    // ApplyCaptions.
    lblUmtsMode = new QLabel(QStringLiteral("UMTS"), network);
    lblCdmaMode = new QLabel(network);
    lblUmtsMode->setObjectName(QStringLiteral("lblUmtsMode"));
    lblCdmaMode->setObjectName(QStringLiteral("lblCdmaMode"));
    // ApplyLook's QLabel[role=...] rules select on the role property, so several labels share one
    // rule instead of needing one rule per name.
    for (QLabel *l : {lblUmtsMode, lblCdmaMode})
        l->setProperty("role", QStringLiteral("kindName"));
    progbrWCDMA = new TSignalBar(network);
    progbrCDMA = new TSignalBar(network);
    // A dash stands until the first mode text is shown.
    lblUmts_network = new QLabel(QStringLiteral("-"), network);
    lblCDMASysMode = new QLabel(QStringLiteral("-"), network);
    lblUmts_network->setObjectName(QStringLiteral("lblUmts_network"));
    lblCDMASysMode->setObjectName(QStringLiteral("lblCDMASysMode"));
    for (QLabel *l : {lblUmts_network, lblCDMASysMode}) {
        l->setProperty("role", QStringLiteral("modeText"));
        // A minimum width of 84 and right alignment keep column 3 from jumping as the mode text
        // changes length.
        l->setMinimumWidth(84);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Loads battery-0 to battery-4 into imgBatLevel[0] to imgBatLevel[4], named imgBatLevel0 to
    // imgBatLevel4. All five go side by side into the battery box below.
    for (int i = 0; i < 5; ++i) {
        imgBatLevel[i] = PictureLabel(QStringLiteral(":/icons/battery-%1.svg").arg(i), 28, network);
        imgBatLevel[i]->setObjectName(QStringLiteral("imgBatLevel%1").arg(i));
    }
    imgExternalPower = PictureLabel(QStringLiteral(":/icons/power.svg"), 28, network);
    imgExternalPower->setToolTip(QStringLiteral("External power"));
    cbxAutomaticMode = new QCheckBox(network);
    // Despite its name, this is a text badge styled by the autoBadge role, and it starts hidden.
    imgAutomaticMode = new QLabel(QStringLiteral("AUTO"), network);
    imgAutomaticMode->setProperty("role", QStringLiteral("autoBadge"));
    imgAutomaticMode->hide();

    // Rows 0 and 1 each hold one network kind: radio button, name, signal bar and mode text in
    // columns 0 to 3. Column 4 holds the battery box across both rows, and row 2 holds the
    // automatic-mode row across all five columns.
    auto *grid = new QGridLayout(network);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->addWidget(rbtWCDMA, 0, 0);
    grid->addWidget(lblUmtsMode, 0, 1);
    grid->addWidget(progbrWCDMA, 0, 2);
    grid->addWidget(lblUmts_network, 0, 3);
    grid->addWidget(rbtCDMA, 1, 0);
    grid->addWidget(lblCdmaMode, 1, 1);
    grid->addWidget(progbrCDMA, 1, 2);
    grid->addWidget(lblCDMASysMode, 1, 3);
    auto *batteryBox = new QHBoxLayout;
    batteryBox->setSpacing(0);
    for (QLabel *l : imgBatLevel)
        batteryBox->addWidget(l);
    batteryBox->addWidget(imgExternalPower);
    // Placed at row 0, column 4, spanning two rows and one column, aligned right and vertically
    // centred.
    grid->addLayout(batteryBox, 0, 4, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    auto *autoRow = new QHBoxLayout;
    autoRow->addWidget(cbxAutomaticMode);
    autoRow->addStretch(1);
    autoRow->addWidget(imgAutomaticMode);
    grid->addLayout(autoRow, 2, 0, 1, 5);
    // Only column 3 takes spare width, which pushes the battery box to the right edge.
    grid->setColumnStretch(3, 1);

    // The names of the window description.
    rbtWCDMA->setObjectName(QStringLiteral("rbtWCDMA"));
    rbtCDMA->setObjectName(QStringLiteral("rbtCDMA"));
    cbxAutomaticMode->setObjectName(QStringLiteral("cbxAutomaticMode"));
    progbrWCDMA->setObjectName(QStringLiteral("progbrWCDMA"));
    progbrCDMA->setObjectName(QStringLiteral("progbrCDMA"));
    imgExternalPower->setObjectName(QStringLiteral("imgExternalPower"));
    imgAutomaticMode->setObjectName(QStringLiteral("imgAutomaticMode"));

    // Message line.
    m_stcMemo = new QLabel(content_);
    m_stcMemo->setObjectName(QStringLiteral("messageLine"));
    m_stcMemo->setWordWrap(true);
    m_stcMemo->setMinimumHeight(40);
    m_stcMemo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The modem offer: "Try the demo" while no modem is plugged in, "Use the
    // modem" once one is plugged in during the demo (ShowModemOffer).
    modemOfferBar_ = new QFrame(content_);
    modemOfferBar_->setObjectName(QStringLiteral("modemOfferBar"));
    lblModemOffer = new QLabel(modemOfferBar_);
    lblModemOffer->setObjectName(QStringLiteral("lblModemOffer"));
    lblModemOffer->setWordWrap(true);
    btnTryDemo = new QPushButton(modemOfferBar_);
    btnTryDemo->setObjectName(QStringLiteral("btnTryDemo"));
    btnUseModem = new QPushButton(modemOfferBar_);
    btnUseModem->setObjectName(QStringLiteral("btnUseModem"));
    auto *offer = new QHBoxLayout(modemOfferBar_);
    offer->setContentsMargins(0, 0, 0, 0);
    // Stretch factor 1 gives the label all spare width; the two buttons keep their natural size.
    offer->addWidget(lblModemOffer, 1);
    offer->addWidget(btnTryDemo);
    offer->addWidget(btnUseModem);
    modemOfferBar_->hide();

    // Traffic panel: duration, then sent and received columns.
    auto *traffic = new QFrame(content_);
    traffic->setObjectName(QStringLiteral("panel"));
    // Makes one traffic label: the text is read as Latin-1, the object name serves lookups and the
    // role serves ApplyLook. Captions and column heads start empty and get their text in
    // ApplyCaptions. Values start as a dash until the data call sets them through SetTrafficLabel.
    auto mk = [traffic](const char *objectName, const char *text, const char *role) {
        auto *l = new QLabel(QString::fromLatin1(text), traffic);
        l->setObjectName(QLatin1String(objectName));
        l->setProperty("role", QLatin1String(role));
        return l;
    };
    lblDuration = mk("lblDuration", "", "caption");
    lblTrafficSummary = mk("lblTrafficSummary", "", "caption");
    lblCurrentTransferrate = mk("lblCurrentTransferrate", "", "caption");
    lblMaxTransferrate = mk("lblMaxTransferrate", "", "caption");
    lblSent = mk("lblSent", "", "columnHead");
    lblReceived = mk("lblReceived", "", "columnHead");
    lblDurationValue = mk("lblDurationValue", "-", "value");
    lblSentTotal = mk("lblSentTotal", "-", "value");
    lblReceivedTotal = mk("lblReceivedTotal", "-", "value");
    lblSentRate = mk("lblSentRate", "-", "value");
    lblReceivedRate = mk("lblReceivedRate", "-", "value");
    lblSentMax = mk("lblSentMax", "-", "value");
    lblReceivedMax = mk("lblReceivedMax", "-", "value");
    // Heads and values are right-aligned so figures line up in their column, helped by the
    // monospace font of the value role.
    for (QLabel *l : {lblSent, lblReceived, lblDurationValue, lblSentTotal, lblReceivedTotal, lblSentRate,
                      lblReceivedRate, lblSentMax, lblReceivedMax})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Column 0 holds captions, column 1 sent and column 2 received. Row 0 holds the duration
    // across both value columns, row 1 the column heads, and rows 2 to 4 the totals, current rates
    // and maximum rates. Row 5 holds the graph buttons and row 6 the graph.
    auto *tg = new QGridLayout(traffic);
    tg->setContentsMargins(12, 8, 12, 10);
    tg->setHorizontalSpacing(14);
    tg->setVerticalSpacing(5);
    tg->addWidget(lblDuration, 0, 0);
    tg->addWidget(lblDurationValue, 0, 1, 1, 2);
    tg->addWidget(lblSent, 1, 1);
    tg->addWidget(lblReceived, 1, 2);
    tg->addWidget(lblTrafficSummary, 2, 0);
    tg->addWidget(lblSentTotal, 2, 1);
    tg->addWidget(lblReceivedTotal, 2, 2);
    tg->addWidget(lblCurrentTransferrate, 3, 0);
    tg->addWidget(lblSentRate, 3, 1);
    tg->addWidget(lblReceivedRate, 3, 2);
    tg->addWidget(lblMaxTransferrate, 4, 0);
    tg->addWidget(lblSentMax, 4, 1);
    tg->addWidget(lblReceivedMax, 4, 2);
    // Below the figures: the live graph's toggle, the usage window's button,
    // and the graph itself (hidden until asked for).
    btnTrafficGraph = new QToolButton(traffic);
    btnTrafficGraph->setObjectName(QStringLiteral("btnTrafficGraph"));
    // Checkable, so its toggled state drives the graph's visibility further down.
    btnTrafficGraph->setCheckable(true);
    btnTrafficGraph->setAutoRaise(true);
    btnDataUsage = new QToolButton(traffic);
    btnDataUsage->setObjectName(QStringLiteral("btnDataUsage"));
    btnDataUsage->setAutoRaise(true);
    // Starts hidden; only the toggle button shows it.
    graph_ = new TTrafficGraph(traffic);
    graph_->hide();
    auto *graphRow = new QHBoxLayout;
    graphRow->addWidget(btnTrafficGraph);
    graphRow->addStretch(1);
    graphRow->addWidget(btnDataUsage);
    tg->addLayout(graphRow, 5, 0, 1, 3);
    tg->addWidget(graph_, 6, 0, 1, 3);
    // Captions take the spare width. The 78 minimum on both value columns keeps them from
    // narrowing as numbers get shorter.
    tg->setColumnStretch(0, 1);
    tg->setColumnMinimumWidth(1, 78);
    tg->setColumnMinimumWidth(2, 78);

    // Bottom row: phonebook, SMS, and the connect / disconnect button.
    m_btnPhonebook = IconButton(QStringLiteral(":/icons/phonebook.svg"), "m_btnPhonebook", content_, 26);
    m_btnSMS = IconButton(QStringLiteral(":/icons/sms.svg"), "m_btnSMS", content_, 26);
    // Connect and disconnect share the row, but only one is shown at a time. The data call swaps
    // them through ShowCallUpButtons and ShowCallDownButtons, starting with connect.
    btnMainDataConnection = new QPushButton(QIcon(QStringLiteral(":/icons/connect.svg")), QString(), content_);
    btnMainDataConnection->setObjectName(QStringLiteral("btnMainDataConnection"));
    btnMainDataDisconnection = new QPushButton(QIcon(QStringLiteral(":/icons/disconnect.svg")), QString(), content_);
    btnMainDataDisconnection->setObjectName(QStringLiteral("btnMainDataDisconnection"));
    for (QPushButton *b : {btnMainDataConnection, btnMainDataDisconnection}) {
        b->setIconSize(QSize(22, 22));
        // A height of 40 matches the 20px corner radius in ApplyLook, which gives the buttons
        // round ends.
        b->setMinimumSize(150, 40);
        b->setCursor(Qt::PointingHandCursor);
    }
    btnMainDataDisconnection->hide();
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_btnPhonebook);
    bottom->addWidget(m_btnSMS);
    bottom->addStretch(1);
    bottom->addWidget(btnMainDataConnection);
    bottom->addWidget(btnMainDataDisconnection);

    // Stacks the network panel, message line, modem offer, traffic panel and bottom row in that
    // order; hidden ones take no space.
    auto *contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(10);
    contentLayout->addWidget(network);
    contentLayout->addWidget(m_stcMemo);
    contentLayout->addWidget(modemOfferBar_);
    contentLayout->addWidget(traffic);
    contentLayout->addLayout(bottom);

    // Header above content, with margins of 14 left, 10 top, 14 right and 14 bottom.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 14);
    layout->setSpacing(10);
    layout->addLayout(header);
    layout->addWidget(content_);
    // The window is exactly as tall as its content: no strip of empty
    // background below the buttons when the desktop offers more room.
    // 440 wide with the margins.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // 440 minus the left and right margins of 14 each gives 412 for the content, so the window
    // comes to 440.
    content_->setFixedWidth(440 - 2 * 14);

    // What a person does goes to the session; its state comes back to the
    // controls (see ShowKind and ShowActions).
    const auto chooseKind = [this](bool cdma) {
        Guarded(cdma ? "TfConMain.rbtCDMAClick" : "TfConMain.rbtWCDMAClick", [&] { session_.ChooseKind(cdma); });
    };
    // toggled fires on each change of the check, whether from a click or from setChecked, and also
    // for the button losing the check. Passing on only the true edge keeps the unchecked kind from
    // being reported as chosen.
    for (QRadioButton *kind : {rbtWCDMA, rbtCDMA}) {
        const bool cdma = kind == rbtCDMA;
        connect(kind, &QRadioButton::toggled, this, [chooseKind, cdma](bool checked) {
            if (checked)
                chooseKind(cdma);
        });
        // A click on the kind already chosen still counts as a person's choice.
        connect(kind, &QRadioButton::clicked, this, [chooseKind, cdma] { chooseKind(cdma); });
    }
    // Passes the new state on whether it changed by a click or by code.
    connect(cbxAutomaticMode, &QCheckBox::toggled, this, [this](bool checked) {
        Guarded("TfConMain.cbxAutomaticModeClick", [&] { session_.SetAutomaticMode(checked); });
    });
    connect(btnMainDataConnection, &QPushButton::clicked, this,
            [this] { Guarded("TfConMain.btnMainDataConnectionClick", [this] { btnMainDataConnectionClick(); }); });
    connect(btnMainDataDisconnection, &QPushButton::clicked, this, [this] {
        Guarded("TfConMain.btnMainDataDisconnectionClick", [this] { btnMainDataDisconnectionClick(); });
    });
    // Unlike the other buttons, minimise and close call their handlers directly, without Guarded.
    connect(btnMinimize, &QToolButton::clicked, this, [this] { btnMinimizeClick(); });
    connect(btnClose, &QToolButton::clicked, this, [this] { btnCloseClick(); });
    connect(btnMainAboutDlg, &QToolButton::clicked, this,
            [this] { Guarded("TfConMain.btnMainAboutDlgClick", [this] { btnMainAboutDlgClick(); }); });
    // The new-message alert is cleared before the Messages window is opened, outside Guarded.
    connect(m_btnSMS, &QToolButton::clicked, this, [this] {
        session_.ClearNewMessageAlert();
        Guarded("TfConMain.m_btnSMSClick", [this] { windows_.Open(TWindowKind::Messages); });
    });
    connect(m_btnPhonebook, &QToolButton::clicked, this, [this] {
        Guarded("TfConMain.m_btnPhonebookClick", [this] { windows_.Open(TWindowKind::Phonebook); });
    });
    connect(btnMainSettingDlg, &QToolButton::clicked, this,
            [this] { Guarded("TfConMain.SettingLoad", [this] { windows_.Open(TWindowKind::Settings); }); });
    // Under the layout's SetFixedSize constraint, adjustSize makes the window grow by the graph's
    // height when it is shown and shrink back when it is hidden.
    connect(btnTrafficGraph, &QToolButton::toggled, this, [this](bool on) {
        graph_->setVisible(on);
        adjustSize();
    });
    connect(btnDataUsage, &QToolButton::clicked, this, [this] { windows_.Open(TWindowKind::Usage); });
    // These two buttons only log and emit a signal; what happens next is up to the receivers of
    // demoWanted and modemWanted.
    connect(btnTryDemo, &QPushButton::clicked, this, [this] {
        DebugOutput("Connection Manager : TfConMain.btnTryDemoClick");
        emit demoWanted();
    });
    connect(btnUseModem, &QPushButton::clicked, this, [this] {
        DebugOutput("Connection Manager : TfConMain.btnUseModemClick");
        emit modemWanted();
    });
}

// Sets one style sheet on the window, which Qt applies to it and to all its child widgets. The
// named dialogs are styled only while they are children of the window. Rules match the object
// names and role properties set in BuildControls, so a renamed widget or role silently loses its
// look. Both panels share the object name panel, so both get the white rounded frame.
void TfConMain::ApplyLook()
{
    setStyleSheet(QStringLiteral(R"(
        TfConMain { background: #F4F6F9; }
        QLabel#appTitle { font-size: 15px; font-weight: 600; color: #2B3440; }
        QLabel#demoBadge { background: #F2B233; color: #3A2A00; border-radius: 7px; padding: 1px 7px;
                           font-size: 10px; font-weight: 700; }
        QLabel[role="autoBadge"] { background: #65A3DF; color: white; border-radius: 7px; padding: 1px 7px;
                           font-size: 10px; font-weight: 700; }
        QFrame#panel { background: white; border: 1px solid #E1E6EC; border-radius: 10px; }
        QLabel[role="kindName"] { font-weight: 600; font-size: 13px; }
        QLabel[role="modeText"] { font-size: 13px; font-weight: 600; }
        QLabel#lblModemOffer { color: #23415F; font-size: 12px; }
        QLabel#messageLine { background: #E9F1FA; color: #23415F; border-radius: 8px; padding: 6px 10px;
                             font-size: 12px; }
        QLabel[role="caption"] { color: #5A6570; }
        QLabel[role="columnHead"] { color: #8A949E; font-size: 11px; font-weight: 600; }
        QLabel[role="value"] { color: #1F2933; font-weight: 600; font-family: monospace; }
        QToolButton { border-radius: 6px; padding: 3px; }
        QToolButton:hover { background: #E3E8EE; }
        QToolButton:disabled { background: transparent; }
        QToolButton:focus { background: #DCE6F1; }
        QPushButton#btnMainDataConnection:focus, QPushButton#btnMainDataDisconnection:focus {
            border: 2px solid #1F2933; }
        QPushButton#btnMainDataConnection, QPushButton#btnMainDataDisconnection {
            border-radius: 20px; font-size: 14px; font-weight: 600; padding: 6px 18px; color: white; }
        QPushButton#btnMainDataConnection { background: #2E9E57; }
        QPushButton#btnMainDataConnection:hover { background: #2A8F4F; }
        QPushButton#btnMainDataConnection:disabled { background: #B7C3CE; color: #F4F6F9; }
        QPushButton#btnMainDataDisconnection { background: #D64541; }
        QPushButton#btnMainDataDisconnection:hover { background: #C13C38; }
        QPushButton#btnMainDataDisconnection:disabled { background: #E5B1AF; }
        QDialog#TfPINDlg, QDialog#TfPINBlock, QDialog#TfrmSwitchingMessage, QDialog#TfAboutDlg {
            background: white; border: 1px solid #C3CDD8; border-radius: 6px; }
        QDialog QLabel#title { font-size: 14px; font-weight: 600; color: #2B3440; }
    )"));
}

// Fills captions and tooltips from the language: LangKey texts through QLangText, the rest through
// QExtraText with an English fallback. It reads widgets made in BuildControls, so it must run
// after it. The modem-offer text reflects modemPlugged_ at the time of the call, so a later change
// shows only when this runs again or other code sets the text.
void TfConMain::ApplyCaptions()
{
    cbxAutomaticMode->setText(QLangText(LangKey::IDI_SETTINGS_CTL_AUTOMATIC));
    lblCdmaMode->setText(QLangText(LangKey::IDI_PDP_WIZARD_CDMA));
    lblDuration->setText(QLangText(LangKey::IDI_MAIN_CTL_STATIC_DURATION_TXT));
    lblTrafficSummary->setText(QLangText(LangKey::IDI_MAIN_CTL_STATIC_TOTAL_AMOUNT_TXT));
    lblCurrentTransferrate->setText(QLangText(LangKey::IDI_MAIN_CTL_STATIC_CURRENT_SPEED_TXT));
    lblMaxTransferrate->setText(QLangText(LangKey::IDI_MAIN_CTL_STATIC_MAX_SPEED_TXT));
    lblSent->setText(QLangText(LangKey::IDI_MAIN_CTL_STATIC_SENT_TXT));
    lblReceived->setText(QLangText(LangKey::IDI_MAIN_CTL_STATIC_RECEIVE_TXT));
    btnMainSettingDlg->setToolTip(QLangText(LangKey::IDI_TOOLTIP_SETTINGS_BUTTON));
    btnMainAboutDlg->setToolTip(QLangText(LangKey::IDI_TOOLTIP_HELP_BUTTON));
    btnMinimize->setToolTip(QLangText(LangKey::IDI_TOOLTIP_MINIMIZE));
    btnClose->setToolTip(QLangText(LangKey::IDI__TOOLTIP_MAIN_CLOSE));
    btnMainDataConnection->setToolTip(QLangText(LangKey::IDI_TOOLTIP_INTERNET_CONNECT_BUTTON));
    // The disconnect hint has no LangKey and comes from QExtraText, with Disconnect as the
    // fallback.
    btnMainDataDisconnection->setToolTip(QExtraText("TN_DISCONNECT_BUTTON", "Disconnect"));
    m_btnPhonebook->setToolTip(QLangText(LangKey::IDI_PB_TITLE));
    m_btnSMS->setToolTip(QLangText(LangKey::IDI_SMS_TITLE));
    // The big button carries its hint as its caption too.
    btnMainDataConnection->setText(btnMainDataConnection->toolTip());
    btnMainDataDisconnection->setText(btnMainDataDisconnection->toolTip());
    // The demo title, badge and hint are set only when there is a demo note. Otherwise the badge
    // stays hidden and the plain title from BuildControls remains.
    if (!options_.demoNote.isEmpty()) {
        setWindowTitle(QLangText(LangKey::IDI_WINDOW_TITLE) + QStringLiteral(" - ") +
                       QExtraText("TN_DEMO_TITLE", "demo"));
        lblDemo->setText(QExtraText("TN_DEMO_BADGE", "DEMO"));
        // When a demoNoteText callable is set, it supplies the hint in place of the fixed demo
        // note.
        lblDemo->setToolTip(options_.demoNoteText ? options_.demoNoteText() : options_.demoNote);
    }
    btnTrafficGraph->setText(QExtraText("TN_GRAPH_TOGGLE", "Graph"));
    btnTrafficGraph->setToolTip(QExtraText("TN_GRAPH_TOOLTIP", "Show the traffic of the last minutes"));
    btnTryDemo->setText(QExtraText("TN_TRY_DEMO_BUTTON", "Try the demo"));
    btnTryDemo->setToolTip(QExtraText("TN_TRY_DEMO_TOOLTIP",
                                      "Try the program with an emulated modem until a real one is plugged in"));
    btnUseModem->setText(QExtraText("TN_USE_MODEM_BUTTON", "Use the modem"));
    // Empty unless a modem has been plugged in.
    lblModemOffer->setText(modemPlugged_ ? QExtraText("TN_DEMO_MODEM_PLUGGED",
                                                      "A modem was plugged in. Switch to it to end the demo.")
                                         : QString());
    btnDataUsage->setText(QExtraText("TN_USAGE_BUTTON", "Data usage"));
    btnDataUsage->setToolTip(QExtraText("TN_USAGE_TOOLTIP", "Data used in this billing cycle"));
    // After the texts above: the demo marker is named by its hint.
    ApplyAccessibleNames();
}

}  // namespace tessaro
