/*
 * Implements the message window: a compose view with a grid of destination numbers, a callback
 * number and the text, and inbox and outbox views that list one box load through TSMSListModel.
 * Buttons, timers and the send shortcut run their handlers through GuardedView or Guarded under a
 * handler name. Sending is driven by chain_, which is built over this window; the window offers it
 * part staging, state polls, storage of sent parts and the progress dialog, while requests_ routes
 * the modem's replies back. The shared sending_ flag follows the progress dialog's active flag,
 * and a send is refused while it is set.
 */
#include "uSMSView.h"

#include "ConfigInfo.h"
#include "DMUnit.h"
#include "DebugOutput.h"
#include "QtText.h"
#include "uSMSListModel.h"
#include "uSMSPBDlg.h"
#include "uSMSProgress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QValidator>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tessaro {

namespace {

// A number field: number characters only, the separators of a pasted number
// dropped, at most 21 characters.
class TNumberValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &position) const override
    {
        // AcceptNumberEdit works on the UTF-16 text and the cursor; a refused edit returns
        // Invalid, so Qt discards that keystroke or paste.
        const std::optional<TNumberFieldText> accepted = AcceptNumberEdit(input.toStdU16String(), position);
        if (!accepted)
            return Invalid;
        // The accepted text can differ from the input (separators dropped), so both the text and
        // the cursor are written back.
        input = QString::fromStdU16String(accepted->text);
        position = accepted->cursor;
        return Acceptable;
    }
};

void MakeNumberField(QLineEdit *edit)
{
    // No length limit of the edit itself: it would cut a pasted number with
    // separators before they are dropped; the validator refuses the 22nd.
    edit->setValidator(new TNumberValidator(edit));
}

// The editor of a destination row: a number field, where Enter moves on to
// the next field.
class TNumberDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    std::function<void()> onEnter;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *edit = new QLineEdit(parent);
        edit->setObjectName(QStringLiteral("m_gridNumberEditor"));
        MakeNumberField(edit);
        return edit;
    }

    // What is typed in `editor` goes into its row now.
    void Commit(QWidget *editor) { emit commitData(editor); }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QWidget *>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Enter moves on only when EnterAction answers NextField for a number field with this
            // Ctrl state; otherwise the key goes on to the base filter.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                EnterAction(TSMSField::Number, key->modifiers() & Qt::ControlModifier) ==
                    TSMSEnterAction::NextField) {
                // The text is committed before the editor closes, because closing alone would drop
                // what was typed.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                // onEnter runs after the editor is closed and its text is in the row.
                if (onEnter)
                    onEnter();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

bool IsEnter(const QKeyEvent *key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

std::u16string Wide(const QString &text) { return text.toStdU16String(); }

void GuardedView(const char *name, const std::function<void()> &handler)
{
    // Prefixes the window's class name to the handler name, e.g. "FormShow" becomes
    // "TfrmSMSView.FormShow".
    Guarded(std::string("TfrmSMSView.") + name, handler);
}

}  // namespace

// ---- Creation ---------------------------------------------------------------------

TfrmSMSView::TfrmSMSView(TSMSWindowHost &host, TSMSViewTiming timing, QWidget *parent)
    : QDialog(parent),
      host_(host),
      timing_(timing),
      chain_(*this),
      requests_({[this](bool sent, int send) { GuardedView("UMTSResult", [&] { chain_.OnPartSent(sent, send); }); },
                 [this](TSMSSendState state, int send) { GuardedView("UMTSResult", [&] { OnSendState(state, send); }); },
                 [this](TSMSDeliveryState state, int send) {
                     // Delivery replies go straight to chain_; send-state replies take the
                     // OnSendState route, so a finished part can also refresh a shown outbox.
                     GuardedView("UMTSResult", [&] { chain_.OnDeliveryState(state, send); });
                 }})
{
    setObjectName(QStringLiteral("TfrmSMSView"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // The question box has No as its default answer, so only an explicit Yes returns true.
    ask = [this](const QString &question) {
        return QMessageBox::question(this, QLangText(LangKey::IDI_CONNECTION_MANAGER), question,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    tellError = [this](const QString &text) {
        QMessageBox::critical(this, QLangText(LangKey::IDI_CONNECTION_MANAGER), text);
    };

    BuildControls();
    ApplyLook();
    ApplyTexts();

    // Every timer is single shot: each timeout runs once, until something starts that timer again.
    for (QTimer *timer : {&tmrRPTCheck, &tmrDelivery, &tmrUpdateInbox})
        timer->setSingleShot(true);
    tmrRPTCheck.setInterval(timing_.reportCheckMs);
    tmrDelivery.setInterval(timing_.deliveryMs);
    tmrUpdateInbox.setInterval(timing_.updateInboxMs);
    connect(&tmrRPTCheck, &QTimer::timeout, this,
            [this] { GuardedView("tmrRPTCheckTimer", [this] { chain_.OnReportTimer(); }); });
    connect(&tmrDelivery, &QTimer::timeout, this,
            [this] { GuardedView("tmrDeliveryTimer", [this] { chain_.OnDeliveryTimer(); }); });
    connect(&tmrUpdateInbox, &QTimer::timeout, this,
            [this] { GuardedView("tmrUpdateInboxTimer", [this] { ReloadInbox(); }); });

    // keepNumbers_ is set only by OpenWith, and the next compose through the New button uses it
    // and clears it.
    keepNumbers_ = false;
    m_edtText->clear();
    ShowViewControls(TSMSViewMode::Compose);
}

TfrmSMSView::~TfrmSMSView()
{
    tmrRPTCheck.stop();
    tmrDelivery.stop();
    tmrUpdateInbox.stop();
    sending_->store(false);
}

void TfrmSMSView::BuildControls()
{
    auto toolButton = [this](const char *name, const char *icon) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
        button->setIconSize(QSize(20, 20));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Checkable but not auto-exclusive: ShowViewControls sets the checked state of all three
        // view buttons itself.
        button->setCheckable(true);
        button->setAutoExclusive(false);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    auto pushButton = [this](const char *name, const char *icon) {
        auto *button = new QPushButton(this);
        button->setObjectName(QLatin1String(name));
        if (icon)
            button->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
        button->setIconSize(QSize(18, 18));
        // With no auto-default, Enter in a field never presses a footer button.
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };

    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    m_btnNew = toolButton("m_btnNew", "sms-compose");
    m_btnInbox = toolButton("m_btnInbox", "sms-inbox");
    m_btnOutBox = toolButton("m_btnOutBox", "sms-outbox");
    m_stcCount = new QLabel(this);
    m_stcCount->setObjectName(QStringLiteral("m_stcCount"));
    btnClose = new QToolButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setIcon(QIcon(QStringLiteral(":/icons/close.svg")));
    btnClose->setIconSize(QSize(20, 20));
    btnClose->setAutoRaise(true);

    m_lstList = new QTableView(this);
    m_lstList->setObjectName(QStringLiteral("m_lstList"));
    model_ = new TSMSListModel(this);
    m_lstList->setModel(model_);
    m_lstList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lstList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lstList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lstList->setShowGrid(false);
    m_lstList->setWordWrap(false);
    m_lstList->setAlternatingRowColors(true);
    m_lstList->verticalHeader()->hide();
    m_lstList->verticalHeader()->setDefaultSectionSize(28);
    m_lstList->horizontalHeader()->setSectionResizeMode(TSMSListModel::TextColumn, QHeaderView::Stretch);
    m_lstList->horizontalHeader()->setSectionResizeMode(TSMSListModel::NumberColumn, QHeaderView::Interactive);
    m_lstList->horizontalHeader()->setSectionResizeMode(TSMSListModel::TimeColumn, QHeaderView::Interactive);
    m_lstList->horizontalHeader()->resizeSection(TSMSListModel::NumberColumn, 150);
    m_lstList->horizontalHeader()->resizeSection(TSMSListModel::TimeColumn, 140);
    m_lstList->horizontalHeader()->setHighlightSections(false);
    m_lstList->setIconSize(QSize(18, 18));
    m_lstList->installEventFilter(this);
    // Any change of selection, by mouse or keys, shows the current row in the reading pane.
    connect(m_lstList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { GuardedView("m_lstListClick", [this] { OnRowSelected(); }); });

    // kSMSNumberRows destination rows in one column; each cell gets an empty item up front.
    m_gridNumber = new QTableWidget(kSMSNumberRows, 1, this);
    m_gridNumber->setObjectName(QStringLiteral("m_gridNumber"));
    auto *numberDelegate = new TNumberDelegate(m_gridNumber);
    numberDelegate->onEnter = [this] { NextNumberField(); };
    m_gridNumber->setItemDelegate(numberDelegate);
    m_gridNumber->horizontalHeader()->setStretchLastSection(true);
    m_gridNumber->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_gridNumber->verticalHeader()->setMinimumSectionSize(22);
    // Tab leaves the grid instead of walking its cells; Enter walks them through NextNumberField.
    m_gridNumber->setTabKeyNavigation(false);
    m_gridNumber->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any trigger starts editing, so typing in a cell opens the number editor at once.
    m_gridNumber->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_gridNumber->setFixedWidth(200);
    m_gridNumber->installEventFilter(this);
    for (int row = 0; row < kSMSNumberRows; ++row)
        m_gridNumber->setItem(row, 0, new QTableWidgetItem);

    lblSender = new QLabel(this);
    lblSender->setObjectName(QStringLiteral("lblSender"));
    m_edtSenderNumber = new QLineEdit(this);
    m_edtSenderNumber->setObjectName(QStringLiteral("m_edtSenderNumber"));
    MakeNumberField(m_edtSenderNumber);
    m_edtSenderNumber->installEventFilter(this);
    lblSender->setBuddy(m_edtSenderNumber);

    m_edtText = new QPlainTextEdit(this);
    m_edtText->setObjectName(QStringLiteral("m_edtText"));
    // Tab moves focus instead of inserting a tab character, so the tab order below also holds in
    // the text.
    m_edtText->setTabChangesFocus(true);
    m_edtText->installEventFilter(this);
    connect(m_edtText, &QPlainTextEdit::textChanged, this,
            [this] { GuardedView("m_edtTextChange", [this] { OnTextChanged(); }); });

    m_stcInfo = new QLabel(this);
    m_stcInfo->setObjectName(QStringLiteral("m_stcInfo"));
    // Selectable, so the sender and time can be copied.
    m_stcInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_btnPB = pushButton("m_btnPB", "phonebook");
    m_btnClear = pushButton("m_btnClear", "sms-clear");
    m_btnSend = pushButton("m_btnSend", "sms-send");
    m_btnReply = pushButton("m_btnReply", "sms-reply");
    m_btnResend = pushButton("m_btnResend", "sms-resend");
    m_btnPBAdd = pushButton("m_btnPBAdd", "sms-contact-add");
    m_btnDel = pushButton("m_btnDel", "sms-delete");
    m_btnClose = pushButton("m_btnClose", nullptr);

    // Layout: header with the view buttons; the list; the composer (numbers
    // beside the text) or the reading pane; the buttons of the view.
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(lblTitle);
    header->addSpacing(12);
    header->addWidget(m_btnNew);
    header->addWidget(m_btnInbox);
    header->addWidget(m_btnOutBox);
    header->addStretch(1);
    header->addWidget(m_stcCount);
    header->addSpacing(6);
    header->addWidget(btnClose);

    auto *textPanel = new QVBoxLayout;
    textPanel->setSpacing(6);
    auto *senderRow = new QHBoxLayout;
    senderRow->addWidget(lblSender);
    senderRow->addWidget(m_edtSenderNumber, 1);
    textPanel->addLayout(senderRow);
    textPanel->addWidget(m_edtText, 1);
    textPanel->addWidget(m_stcInfo);

    auto *body = new QHBoxLayout;
    body->setSpacing(10);
    body->addWidget(m_gridNumber);
    body->addLayout(textPanel, 1);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("panel"));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(12, 12, 12, 12);
    panelLayout->setSpacing(10);
    // The list gets three parts of the panel's height and the composer two.
    panelLayout->addWidget(m_lstList, 3);
    panelLayout->addLayout(body, 2);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    for (QPushButton *b : {m_btnPB, m_btnClear, m_btnReply, m_btnResend, m_btnPBAdd, m_btnDel})
        footer->addWidget(b);
    footer->addStretch(1);
    footer->addWidget(m_btnClose);
    footer->addWidget(m_btnSend);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(10);
    layout->addLayout(header);
    layout->addWidget(panel, 1);
    layout->addLayout(footer);
    setMinimumSize(640, 480);
    resize(780, 580);

    // Keyboard: the view buttons, the list, the composer's fields in reading
    // order, then the buttons. Enter in the text is a new line and in a
    // number field moves on; Ctrl+Enter sends from anywhere; Escape closes.
    QWidget *order[] = {m_btnNew,  m_btnInbox,  m_btnOutBox, m_lstList,  m_gridNumber, m_edtSenderNumber,
                        m_edtText, m_btnPB,     m_btnClear,  m_btnReply, m_btnResend,  m_btnPBAdd,
                        m_btnDel,  m_btnClose,  m_btnSend,   btnClose};
    // Consecutive pairs chain the tab order: order[0] to order[1], order[1] to order[2], and so on
    // up to btnClose.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    const auto guarded = [this](const char *name, void (TfrmSMSView::*handler)()) {
        // The handler runs through the member pointer inside Guarded, under the bare name without
        // the class prefix that GuardedView adds.
        return [this, name, handler] { Guarded(name, [&] { (this->*handler)(); }); };
    };
    connect(m_btnNew, &QToolButton::clicked, this, guarded("m_btnNewClick", &TfrmSMSView::m_btnNewClick));
    connect(m_btnInbox, &QToolButton::clicked, this, guarded("m_btnInboxClick", &TfrmSMSView::m_btnInboxClick));
    connect(m_btnOutBox, &QToolButton::clicked, this, guarded("m_btnOutBoxClick", &TfrmSMSView::m_btnOutBoxClick));
    connect(m_btnSend, &QPushButton::clicked, this, guarded("m_btnSendClick", &TfrmSMSView::m_btnSendClick));
    connect(m_btnClear, &QPushButton::clicked, this, guarded("m_btnClearClick", &TfrmSMSView::m_btnClearClick));
    connect(m_btnPB, &QPushButton::clicked, this, guarded("m_btnPBClick", &TfrmSMSView::m_btnPBClick));
    connect(m_btnReply, &QPushButton::clicked, this, guarded("m_btnReplyClick", &TfrmSMSView::m_btnReplyClick));
    connect(m_btnResend, &QPushButton::clicked, this, guarded("m_btnResendClick", &TfrmSMSView::m_btnResendClick));
    connect(m_btnDel, &QPushButton::clicked, this, guarded("m_btnDelClick", &TfrmSMSView::m_btnDelClick));
    connect(m_btnPBAdd, &QPushButton::clicked, this, guarded("m_btnPBAddClick", &TfrmSMSView::m_btnPBAddClick));
    // Both close buttons go through close(), so closeEvent and done() apply to them.
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(btnClose, &QToolButton::clicked, this, &QDialog::close);
    // Ctrl with both Return and keypad Enter sends; the shortcuts belong to the window, so they
    // fire whichever of its widgets has focus.
    for (const QKeyCombination keys : {Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter}) {
        auto *send = new QShortcut(QKeySequence(keys), this);
        // The shortcut takes the SendShortcut path, which first commits an open number editor.
        connect(send, &QShortcut::activated, this, [this] { GuardedView("m_btnSendClick", [this] { SendShortcut(); }); });
    }
}

void TfrmSMSView::ApplyLook()
{
    setStyleSheet(QStringLiteral(R"(
        TfrmSMSView { background: #F4F6F9; }
        QLabel#lblTitle { font-size: 15px; font-weight: 600; color: #2B3440; }
        QLabel#m_stcCount { color: #5A6570; background: #E3E8EE; border-radius: 9px; padding: 1px 8px; }
        QLabel#m_stcInfo { color: #5A6570; }
        QLabel#lblSender { color: #5A6570; }
        QFrame#panel { background: white; border: 1px solid #E1E6EC; border-radius: 10px; }
        QToolButton#m_btnNew, QToolButton#m_btnInbox, QToolButton#m_btnOutBox {
            border: none; border-radius: 14px; padding: 4px 12px; color: #44505C; font-weight: 600; }
        QToolButton#m_btnNew:hover, QToolButton#m_btnInbox:hover, QToolButton#m_btnOutBox:hover {
            background: #E3E8EE; }
        QToolButton#m_btnNew:checked, QToolButton#m_btnInbox:checked, QToolButton#m_btnOutBox:checked {
            background: #DCEAF8; color: #1F5F9E; }
        QToolButton#btnClose { border-radius: 6px; padding: 3px; }
        QToolButton#btnClose:hover { background: #E3E8EE; }
        QTableView, QTableWidget, QPlainTextEdit, QLineEdit {
            border: 1px solid #D5DCE4; border-radius: 6px; background: white;
            selection-background-color: #DCEAF8; selection-color: #1F2933; }
        QTableView { alternate-background-color: #F8FAFC; }
        QHeaderView::section { background: white; color: #8A949E; border: none;
            border-bottom: 1px solid #E1E6EC; padding: 4px 6px; font-weight: 600; }
        QPushButton { border: 1px solid #D5DCE4; border-radius: 14px; padding: 5px 14px; background: white;
            color: #2B3440; min-height: 18px; }
        QPushButton:hover { background: #EEF2F6; }
        QPushButton:focus { border-color: #65A3DF; }
        QPushButton:disabled { color: #A0AAB4; }
        QPushButton#m_btnSend { background: #2E9E57; border-color: #2E9E57; color: white; font-weight: 600; }
        QPushButton#m_btnSend:hover { background: #2A8F4F; }
        QPushButton#m_btnSend:disabled { background: #B7C3CE; border-color: #B7C3CE; }
        QPushButton#m_btnDel:hover { background: #FBEAEA; border-color: #E5B1AF; }
    )"));
}

void TfrmSMSView::ApplyTexts()
{
    setWindowTitle(QLangText(LangKey::IDI_SMS_TITLE));
    lblTitle->setText(QLangText(LangKey::IDI_SMS_TITLE));
    const auto hint = [](QWidget *widget, const QString &text) {
        widget->setToolTip(text);
        widget->setAccessibleName(text);
    };
    const auto named = [&](QAbstractButton *button, const QString &text) {
        button->setText(text);
        hint(button, text);
    };
    named(m_btnNew, QLangText(LangKey::IDI_SET_DLG_BTN_NEW));
    named(m_btnInbox, QLangText(LangKey::IDI_TOOLTIP_INBOX));
    named(m_btnOutBox, QLangText(LangKey::IDI_TOOLTIP_OUTBOX));
    named(m_btnSend, QLangText(LangKey::IDI_TOOLTIP_SEND));
    const QString sendKeys = QExtraText("TN_SMS_SEND_KEYS", "Ctrl+Enter sends from anywhere in this window.");
    // The send button's tooltip set by named() is replaced, to add the shortcut hint on a second
    // line.
    m_btnSend->setToolTip(QLangText(LangKey::IDI_TOOLTIP_SEND) + QLatin1Char('\n') + sendKeys);
    m_btnSend->setAccessibleDescription(sendKeys);
    named(m_btnClear, QLangText(LangKey::IDI_TOOLTIP_CLEAR));
    named(m_btnPB, QLangText(LangKey::IDI_PB_TITLE));
    named(m_btnReply, QLangText(LangKey::IDI_TOOLTIP_REPLY));
    named(m_btnResend, QLangText(LangKey::IDI_TOOLTIP_RESEND));
    named(m_btnDel, QLangText(LangKey::IDI_SET_DLG_BTN_DELETE));
    named(m_btnPBAdd, QLangText(LangKey::IDI_TOOLTIP_ADDPB));
    named(m_btnClose, QLangText(LangKey::IDI_TOOLTIP_CLOSE));
    hint(btnClose, QLangText(LangKey::IDI_TOOLTIP_CLOSE));
    hint(m_edtText, QLangText(LangKey::IDI_TEXT));
    m_edtText->setPlaceholderText(QLangText(LangKey::IDI_TEXT));
    hint(m_gridNumber, QLangText(LangKey::IDI_NUMBER));
    hint(m_lstList, QLangText(LangKey::IDI_SMS_TITLE));
    const QString senderCaption = QExtraText("TN_SMS_CALLBACK", "Callback number");
    lblSender->setText(senderCaption + QLatin1Char(':'));
    hint(m_edtSenderNumber, senderCaption);
    m_stcInfo->setAccessibleName(QExtraText("TN_SMS_INFO", "Message details"));
    m_stcCount->setAccessibleName(QExtraText("TN_SMS_COUNT", "Number of messages"));
    m_gridNumber->setHorizontalHeaderLabels({QLangText(LangKey::IDI_NUMBER)});
    QStringList rows;
    // Row captions run from 1 to kSMSNumberRows, matching the one-based rows of NumberRow and
    // SetNumberRow.
    for (int row = 1; row <= kSMSNumberRows; ++row)
        rows << QString::number(row);
    m_gridNumber->setVerticalHeaderLabels(rows);
    // The captions follow the model's column order: text, number, time.
    model_->SetHeaders({QLangText(LangKey::IDI_TEXT), QLangText(LangKey::IDI_NUMBER), QLangText(LangKey::IDI_TIME)});
}

// ---- Offered to the main window ---------------------------------------------------

void TfrmSMSView::OpenWith(const QString &number)
{
    for (int row = 1; row <= kSMSNumberRows; ++row)
        SetNumberRow(row, {});
    m_edtSenderNumber->clear();
    m_edtText->clear();
    // The number goes into row 1 after every row is emptied; keepNumbers_ keeps it when New is
    // pressed next.
    SetNumberRow(1, number);
    keepNumbers_ = true;
}

void TfrmSMSView::RefreshInboxSoon()
{
    // Queued, so a call from any thread runs the check later, in this window's thread.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The timed reload is started only while the inbox is shown; other views ignore the
            // request.
            if (viewMode_ == TSMSViewMode::Inbox)
                tmrUpdateInbox.start();
        },
        Qt::QueuedConnection);
}

void TfrmSMSView::RefreshShownBox()
{
    // Compose shows no box, so nothing is loaded there.
    if (viewMode_ == TSMSViewMode::Inbox)
        ReloadInbox();
    else if (viewMode_ == TSMSViewMode::Outbox)
        LoadBox(SMS_BOX_SEND);
}

// ---- Show ---------------------------------------------------------------------------

void TfrmSMSView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the show the program requests reruns FormShow; the window system's spontaneous show
    // events, such as on a restore, do not.
    if (!event->spontaneous())
        GuardedView("FormShow", [this] { FormShow(); });
}

void TfrmSMSView::FormShow()
{
    ApplyTexts();
    // During a send the controls stay disabled; otherwise every control is enabled again on show.
    if (!chain_.Active())
        SetWindowEnabled(true);
    m_edtSenderNumber->setText(QStd(OwnNumber()));

    int unread = 0;
    if (TDM *store = host_.Store()) {
        // A failed count is logged and counts as zero unread.
        try {
            unread = store->GetUnreadSMSCount();
        } catch (const std::exception &e) {
            DebugOutput(std::string("Connection Manager : TfrmSMSView GetUnreadSMSCount ") + e.what());
        }
    }
    // OpensInInbox gets the unread count and row 1's number; when it returns true the inbox view
    // opens and the compose setup below is skipped.
    if (OpensInInbox(unread, NumberRow(1).toStdString())) {
        m_btnInboxClick();
        return;
    }
    // Compose is set up here without EnterCompose, so the destination rows are kept, e.g. a number
    // placed by OpenWith.
    viewMode_ = TSMSViewMode::Compose;
    m_edtText->setReadOnly(false);
    m_edtText->clear();
    m_stcCount->clear();
    ShowViewControls(TSMSViewMode::Compose);
    ShowCounter();
    m_edtSenderNumber->setText(QStd(OwnNumber()));
    m_gridNumber->setFocus();
    m_gridNumber->setCurrentCell(0, 0);
}

std::string TfrmSMSView::OwnNumber() const
{
    TUMTSOperations *umts = host_.UMTS();
    // Without a modem object the own number is empty.
    return umts ? umts->OwnNumber() : std::string();
}

void TfrmSMSView::ShowViewControls(TSMSViewMode mode)
{
    const bool compose = mode == TSMSViewMode::Compose;
    // Compose shows the numbers, the callback field and the send controls; the boxes show the
    // list, delete and add-to-phonebook instead.
    for (QWidget *w : std::initializer_list<QWidget *>{m_gridNumber, m_edtSenderNumber, lblSender, m_btnSend,
                                                       m_btnClear, m_btnPB})
        w->setVisible(compose);
    for (QWidget *w : std::initializer_list<QWidget *>{m_lstList, m_btnDel, m_btnPBAdd})
        w->setVisible(!compose);
    m_btnReply->setVisible(mode == TSMSViewMode::Inbox);
    m_btnResend->setVisible(mode == TSMSViewMode::Outbox);
    m_btnNew->setChecked(compose);
    m_btnInbox->setChecked(mode == TSMSViewMode::Inbox);
    m_btnOutBox->setChecked(mode == TSMSViewMode::Outbox);
    m_edtText->setReadOnly(!compose);
    // The info label holds the length counter in compose and the sender and time in the boxes.
    m_stcInfo->setAlignment(compose ? Qt::AlignRight : Qt::AlignLeft);
    m_stcCount->setVisible(!compose);
}

// ---- Views --------------------------------------------------------------------------

void TfrmSMSView::EnterCompose(bool keepNumbers)
{
    viewMode_ = TSMSViewMode::Compose;
    m_edtText->setReadOnly(false);
    m_edtText->clear();
    m_edtSenderNumber->clear();
    m_stcCount->clear();
    // keepNumbers true leaves the destination rows as they are, e.g. a number placed by OpenWith.
    if (!keepNumbers) {
        for (int row = 1; row <= kSMSNumberRows; ++row)
            SetNumberRow(row, {});
    }
    // The keep request is used once; the next New empties the rows.
    keepNumbers_ = false;
    ShowViewControls(TSMSViewMode::Compose);
    ShowCounter();
    m_edtSenderNumber->setText(QStd(OwnNumber()));
}

void TfrmSMSView::m_btnNewClick()
{
    EnterCompose(keepNumbers_);
    m_gridNumber->setFocus();
}

void TfrmSMSView::m_btnInboxClick()
{
    // viewMode_ is set first, because the load and RefreshInboxSoon test it.
    viewMode_ = TSMSViewMode::Inbox;
    m_edtText->clear();
    m_stcInfo->clear();
    // The old rows go at once; the picker closes because only the compose view shows the
    // destination grid.
    model_->Clear();
    ClosePicker();
    ShowViewControls(viewMode_);
    LoadBox(SMS_BOX_RECV);
    m_lstList->setFocus();
}

void TfrmSMSView::m_btnOutBoxClick()
{
    viewMode_ = TSMSViewMode::Outbox;
    m_edtText->clear();
    m_stcInfo->clear();
    model_->Clear();
    ClosePicker();
    ShowViewControls(viewMode_);
    LoadBox(SMS_BOX_SEND);
    m_lstList->setFocus();
}

void TfrmSMSView::ReloadInbox()
{
    // The timer stops first, so a direct reload also cancels a pending timed one.
    tmrUpdateInbox.stop();
    if (viewMode_ != TSMSViewMode::Inbox)
        return;
    model_->Clear();
    LoadBox(SMS_BOX_RECV);
}

void TfrmSMSView::LoadBox(int box)
{
    TDM *store = host_.Store();
    std::vector<TSMSListEntry> rows;
    if (store) {
        try {
            // count is the store's answer; rows are taken only while both count and the list's
            // size allow, so a shorter list yields fewer rows.
            const int count = store->LoadSMSBox(box);
            const auto &list = store->SMSList();
            rows.reserve(static_cast<std::size_t>(count));
            for (int k = 0; k < count && k < static_cast<int>(list.size()); ++k)
                rows.push_back(ListEntryOf(list[static_cast<std::size_t>(k)]));
        } catch (const std::exception &e) {
            // A failed load is logged, and any rows read before the failure are still shown.
            DebugOutput(std::string("Connection Manager : TfrmSMSView LoadSMSBox ") + e.what());
        }
    }
    const int count = static_cast<int>(rows.size());
    model_->Reset(std::move(rows), box == SMS_BOX_SEND,
                  [store](const std::string &number) { return store ? DisplayNameOf(*store, number) : number; });
    // The counter shows the rows actually listed, not the store's count.
    m_stcCount->setText(QString::number(count));
}

void TfrmSMSView::OnRowSelected()
{
    const int row = SelectedRow();
    // Guards against the -1 of no selection and a row beyond the current load.
    if (row < 0 || row >= model_->rowCount())
        return;
    const TSMSListEntry &entry = model_->Entry(row);
    {
        // Blocks textChanged while the message is shown, so OnTextChanged does not run for it.
        const QSignalBlocker block(m_edtText);
        m_edtText->setPlainText(QStd(entry.text));
    }
    m_stcInfo->setText(model_->NameOf(row) + QStringLiteral("\r\n") + model_->TimeOf(row));
    // Only an unread inbox row goes on to be marked read; outbox rows and messages already read
    // stop here.
    if (viewMode_ != TSMSViewMode::Inbox || entry.readFlag != 0)
        return;
    model_->MarkRead(row);
    if (TDM *store = host_.Store()) {
        // When MarkMessageRead returns 0, the host's new-message highlight is cleared.
        if (MarkMessageRead(*store, model_->Entry(row)) == 0)
            host_.ClearSMSHighlight();
    }
}

int TfrmSMSView::SelectedRow() const
{
    const QModelIndex current = m_lstList->currentIndex();
    // The current row counts only while it is selected; otherwise the lowest selected row is used,
    // or -1 when none is selected.
    if (current.isValid() && m_lstList->selectionModel()->isRowSelected(current.row(), {}))
        return current.row();
    const auto rows = SelectedRows();
    return rows.empty() ? -1 : rows.front();
}

std::vector<int> TfrmSMSView::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex &index : m_lstList->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Sorted ascending, so callers get rows top to bottom, e.g. a selection made as 5 then 2
    // becomes 2, 5.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// ---- Buttons ------------------------------------------------------------------------

void TfrmSMSView::m_btnDelClick()
{
    const std::vector<int> rows = SelectedRows();
    // With no selection, or in compose, nothing happens, not even the question.
    if (rows.empty() || viewMode_ == TSMSViewMode::Compose)
        return;
    if (!ask(QLangText(LangKey::IDI_DELETE_ASK)))
        return;
    const int box = viewMode_ == TSMSViewMode::Inbox ? SMS_BOX_RECV : SMS_BOX_SEND;
    std::vector<TSMSListEntry> messages;
    // Entries are copied before deleting, because the reload below replaces the model's rows.
    for (int row : rows)
        messages.push_back(model_->Entry(row));
    if (TDM *store = host_.Store())
        DeleteMessages(*store, box, messages);
    // Reloads the shown box through its button handler, which also clears the reading pane.
    viewMode_ == TSMSViewMode::Inbox ? m_btnInboxClick() : m_btnOutBoxClick();
}

void TfrmSMSView::m_btnReplyClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The sender's number becomes destination row 1 of a fresh compose; the other rows are emptied
    // unless keepNumbers_ was set.
    const QString number = QStd(model_->Entry(row).number);
    m_btnNewClick();
    SetNumberRow(1, number);
    m_edtText->setFocus();
}

void TfrmSMSView::m_btnResendClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // Only the text carries over to the new compose; the numbers are emptied unless keepNumbers_
    // was set.
    const QString text = QStd(model_->Entry(row).text);
    m_btnNewClick();
    m_edtText->setPlainText(text);
}

void TfrmSMSView::m_btnClearClick()
{
    m_edtText->clear();
    // Clear resets the callback field to the modem's own number instead of leaving it empty.
    m_edtSenderNumber->setText(QStd(OwnNumber()));
    for (int row = 1; row <= kSMSNumberRows; ++row)
        SetNumberRow(row, {});
}

void TfrmSMSView::m_btnPBClick()
{
    TDM *store = host_.Store();
    if (!store)
        return;
    // The picker is made once and kept; later clicks only show it again.
    if (!picker_) {
        picker_ = new TfrmSMSPBDlg(*store, this);
        picker_->picked = [this](const std::string &number) { GuardedView("Picked", [&] { OnPicked(number); }); };
    }
    picker_->ShowPicker();
}

void TfrmSMSView::m_btnPBAddClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // Hands the number to the phonebook window and closes this one; while a send is active, done()
    // keeps it open.
    host_.OpenPhonebookWith(QStd(model_->Entry(row).number));
    close();
}

void TfrmSMSView::ClosePicker()
{
    // Only a picker that exists and is visible is closed.
    if (picker_ && picker_->isVisible())
        picker_->close();
}

void TfrmSMSView::closeEvent(QCloseEvent *event)
{
    ClosePicker();
    QDialog::closeEvent(event);
}

void TfrmSMSView::done(int result)
{
    // While parts are being sent the window stays (the progress dialog's
    // button stops the send); the main window's forced close (port lost,
    // program end) stops the send first.
    if (chain_.Active())
        return;
    // A finished send: closing the window also closes its progress dialog,
    // as the dialog's own button would.
    if (progress_ && progress_->isVisible())
        progress_->m_btnCancel->click();
    ClosePicker();
    QDialog::done(result);
}

// ---- Text and numbers ---------------------------------------------------------------

void TfrmSMSView::OnTextChanged()
{
    // textGuard_ stops the setPlainText below from running this handler again.
    if (textGuard_ || viewMode_ != TSMSViewMode::Compose)
        return;
    const std::u16string text = Wide(m_edtText->toPlainText());
    const std::u16string limited = LimitMessageText(text);
    // When LimitMessageText returns a shorter text, the field is replaced and the cursor put at
    // its end.
    if (limited.size() != text.size()) {
        textGuard_ = true;
        m_edtText->setPlainText(QString::fromStdU16String(limited));
        m_edtText->moveCursor(QTextCursor::End);
        textGuard_ = false;
    }
    ShowCounter();
}

void TfrmSMSView::ShowCounter()
{
    // The counter is worked out from the field's current text, after any cut.
    m_stcInfo->setText(QStd(LengthCounterText(MessageLength(Wide(m_edtText->toPlainText())))));
}

QString TfrmSMSView::NumberRow(int row) const
{
    // row is one-based: row 1 is the grid's row 0, and a missing item reads as empty.
    const QTableWidgetItem *item = m_gridNumber->item(row - 1, 0);
    return item ? item->text().trimmed() : QString();
}

void TfrmSMSView::SetNumberRow(int row, const QString &number)
{
    QTableWidgetItem *item = m_gridNumber->item(row - 1, 0);
    if (!item) {
        item = new QTableWidgetItem;
        m_gridNumber->setItem(row - 1, 0, item);
    }
    item->setText(number);
}

std::vector<std::string> TfrmSMSView::NumberRows() const
{
    std::vector<std::string> numbers;
    // Always kSMSNumberRows entries, empty rows included, in row order.
    for (int row = 1; row <= kSMSNumberRows; ++row)
        numbers.push_back(NumberRow(row).toStdString());
    return numbers;
}

bool TfrmSMSView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_gridNumber && key->key() == Qt::Key_Delete) {
        // Delete empties the current cell's number without opening the editor.
        if (const QModelIndex current = m_gridNumber->currentIndex(); current.isValid())
            SetNumberRow(current.row() + 1, {});
        return true;
    }
    if (watched == m_lstList && key->key() == Qt::Key_Delete) {
        // Delete on the message list deletes the selected messages, after the same question as the
        // button.
        GuardedView("m_btnDelClick", [this] { m_btnDelClick(); });
        return true;
    }
    // Enter in a number field moves on (the grid's editor has its own
    // filter); Ctrl+Enter never arrives here, its shortcut sends.
    if ((watched == m_gridNumber || watched == m_edtSenderNumber) && IsEnter(key) &&
        EnterAction(TSMSField::Number, key->modifiers() & Qt::ControlModifier) == TSMSEnterAction::NextField) {
        // From the grid, Enter goes to the next row; from the callback field, it goes straight to
        // the text.
        watched == m_gridNumber ? NextNumberField() : m_edtText->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSMSView::NextNumberField()
{
    const int next = m_gridNumber->currentRow() + 1;  // row 1 when none is current
    // With kSMSNumberRows at 5, say, Enter on row index 4 gives next 5, so focus moves on to the
    // callback field.
    if (next >= kSMSNumberRows) {
        m_edtSenderNumber->setFocus(Qt::TabFocusReason);
        return;
    }
    m_gridNumber->setFocus(Qt::TabFocusReason);
    m_gridNumber->setCurrentCell(next, 0);
}

void TfrmSMSView::SendShortcut()
{
    // Only where the Send button can be pressed: in the compose view, and not
    // while an earlier send holds the window (until its dialog is closed).
    if (viewMode_ != TSMSViewMode::Compose || IsSending())
        return;
    // A number still being typed in the grid goes into its row first.
    if (QWidget *focus = QApplication::focusWidget(); focus && m_gridNumber->isAncestorOf(focus))
        static_cast<TNumberDelegate *>(m_gridNumber->itemDelegate())->Commit(focus);
    // Called even when the commit left the grid empty; m_btnSendClick makes all the checks.
    m_btnSendClick();
}

// ---- Sending ----------------------------------------------------------------------

void TfrmSMSView::m_btnSendClick()
{
    // Refused outside compose and while chain_ is still sending parts.
    if (viewMode_ != TSMSViewMode::Compose || chain_.Active())
        return;
    // One send at a time goes to the modem: a message sent from the command
    // line holds the shared flag while it is out.
    if (sending_->load()) {
        tellError(QExtraText("TN_SMS_SENDING_ELSEWHERE",
                             "Another message is being sent (from the command line); try again once it is out."));
        return;
    }
    TConfigInfo_Type &config = host_.Config();
    // The delivery report and validity choices are read from the UMTS settings at each send.
    TSMSSendSettings settings;
    settings.deliveryReport = config.UMTS.SMSDelivery;
    settings.validityChoice = config.UMTS.SMSValidity;
    // referenceCounter_ points at this local copy only during chain_.Start, so a
    // SaveReferenceCounter call made within it writes the copy's current value back to the config.
    std::uint32_t counter = static_cast<std::uint32_t>(config.SMSUniqueID);
    TDM *store = host_.Store();
    const auto nameOf = [store](const std::string &lookup) {
        return store ? DisplayNameOf(*store, lookup) : lookup;
    };
    referenceCounter_ = &counter;
    // chain_.Start gets the text, every row (empty ones too), the callback number as typed, the
    // settings, the counter and the name lookup.
    const TSMSSendStart start = chain_.Start(Wide(m_edtText->toPlainText()), NumberRows(),
                                             m_edtSenderNumber->text().toStdString(), settings, counter, nameOf);
    // Reset at once, because the local counter ends when this method returns.
    referenceCounter_ = nullptr;
    // Only EmptyText and NoNumber get a message box; any other result passes without one.
    if (start == TSMSSendStart::EmptyText)
        tellError(QLangText(LangKey::IDI_SMS_EMPTY_MSG));
    else if (start == TSMSSendStart::NoNumber)
        tellError(QLangText(LangKey::IDI_SMS_EMPTY_NUMBER));
}

void TfrmSMSView::SaveReferenceCounter()
{
    // Outside chain_.Start there is no counter to copy, and only the save runs.
    if (referenceCounter_)
        host_.Config().SMSUniqueID = static_cast<std::int32_t>(*referenceCounter_);
    host_.SaveSMSUniqueID();
}

// Each of these four forwards to requests_ with the current modem object, which may be null.
void TfrmSMSView::StageAndRequestSend(const tSendSMS &part, int send) { requests_.SendPart(host_.UMTS(), part, send); }

void TfrmSMSView::RequestSendState(int send) { requests_.PollSendState(host_.UMTS(), send); }

void TfrmSMSView::RequestDeliveryState(int send) { requests_.PollDeliveryState(host_.UMTS(), send); }

void TfrmSMSView::WithdrawSend(int send) { requests_.Withdraw(host_.UMTS(), send); }

void TfrmSMSView::StoreSent(const tSendSMS &part)
{
    if (TDM *store = host_.Store())
        store->InsertSentMessage(part);
}

void TfrmSMSView::ShowDelivered() { host_.ShowBalloon(QLangText(LangKey::IDI_BLOOM_SMS_DELIVERED)); }

void TfrmSMSView::SetWindowEnabled(bool enabled)
{
    // The dialog itself stays enabled so that its progress window (a child)
    // keeps working; every control of it follows.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Top-level children, such as the picker and the progress dialog, are skipped, so they
        // stay usable.
        if (!child->isWindow())
            child->setEnabled(enabled);
    }
}

void TfrmSMSView::ProgressStart(int total)
{
    if (!progress_) {
        progress_ = new TufrmSMSProgress(this);
        // Pressing the progress button stops chain_, and every change of the dialog's active flag
        // updates the shared sending flag.
        progress_->stopped = [this] { GuardedView("Stopped", [this] { chain_.Stop(); }); };
        progress_->activeChanged = [this] { UpdateSendingFlag(); };
    }
    progress_->Start(total);
    // ShowProgress shows an error box instead when total is 0.
    progress_->ShowProgress();
}

void TfrmSMSView::ProgressAdvance(const std::string &displayName)
{
    if (progress_)
        progress_->Advance(displayName);
}

void TfrmSMSView::ProgressFinish(bool success)
{
    if (progress_)
        progress_->Finish(success);
}

// True only while a progress dialog exists and its logic is active.
void TfrmSMSView::UpdateSendingFlag() { sending_->store(progress_ && progress_->IsActive()); }

void TfrmSMSView::OnSendState(TSMSSendState state, int send)
{
    chain_.OnSendState(state, send);
    // When a part is reported sent and the outbox is on screen, the outbox is reloaded.
    if (state == TSMSSendState::Sent && viewMode_ == TSMSViewMode::Outbox)
        LoadBox(SMS_BOX_SEND);
}

void TfrmSMSView::OnPicked(const std::string &number)
{
    // The rows are copied into TSMSNumberRows so AddPicked can place the number; when it refuses,
    // the grid stays unchanged and the full-list error shows.
    TSMSNumberRows rows;
    for (int row = 1; row <= kSMSNumberRows; ++row)
        rows.Set(row, NumberRow(row).toStdString());
    if (!rows.AddPicked(number)) {
        tellError(QLangText(LangKey::IDI_SMS_RECNUM_FULL));
        return;
    }
    // Every row is written back, since AddPicked may have placed the number in any of them.
    for (int row = 1; row <= kSMSNumberRows; ++row)
        SetNumberRow(row, QStd(rows.At(row)));
}

void TfrmSMSView::ForceClose()
{
    // A running send is stopped and marked failed first, because done() keeps the window open
    // while chain_ is active.
    if (chain_.Active() || (progress_ && progress_->IsActive())) {
        chain_.Stop();
        if (progress_) {
            progress_->Finish(false);
            progress_->hide();
        }
    }
    tmrDelivery.stop();
    tmrUpdateInbox.stop();
    ClosePicker();
    // reject() goes through done(), which also closes the picker.
    if (isVisible())
        reject();
}

void TfrmSMSView::UseSendingFlag(std::shared_ptr<std::atomic<bool>> flag)
{
    // The session's flag may be held by a send from the command line: it is
    // taken over as it is, and set only if this window is sending.
    if (sending_->load())
        flag->store(true);
    // From here on, UpdateSendingFlag and m_btnSendClick use the session's flag.
    sending_ = std::move(flag);
}

}  // namespace tessaro
