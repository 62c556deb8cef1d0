/*
 * A Qt dialog that shows the phonebook's entries from the store, with a group selector and count,
 * a search, name and number fields, and save, delete, message and close buttons. Every user action
 * goes through `Run`: `ReadBack` hands the field texts to `TPhonebookLogic`, the logic call runs
 * under `Guarded`, and `LoadFromLogic` copies the logic's state back into the widgets, reloading
 * the list model only when the logic reports a replaced list. The dialog is itself the logic's
 * prompt object, so `Ask` and `Tell` show message boxes unless the `answerQuestion` or
 * `showMessage` hooks are set. SIM writes and deletes are requests answered later through
 * `OnSimResult`; while one is out, Save and Delete stay disabled. An event filter on the fields
 * and the list supplies the keyboard and wheel behaviour.
 */
#include "uPhoneBookView.h"

#include "DebugOutput.h"
#include "QtText.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace tessaro {

namespace {

// The store's column limit for names; the typed limits are smaller.
constexpr int kStoredNameLimit = 150;

// `fromStdString` reads the bytes as UTF-8, the coding the logic and the store use for names and
// numbers.
QString Text(const std::string &utf8) { return QString::fromStdString(utf8); }

// The object name is what the style sheet and `findChild` look up, and the accessible name is what
// screen readers announce.
void Name(QWidget *widget, const char *objectName, const QString &accessibleName)
{
    widget->setObjectName(QLatin1String(objectName));
    widget->setAccessibleName(accessibleName);
}

// A key's text, or the English one while no language file supplies it.
QString KeyText(LangKey key, const char *english)
{
    const QString text = QLangText(key);
    return text.isEmpty() ? QString::fromUtf8(english) : text;
}

// Counts the main Return key and the keypad Enter as the same key.
bool IsEnter(const QKeyEvent *key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

}  // namespace

// ---- TPhonebookListModel ------------------------------------------------------

TPhonebookListModel::TPhonebookListModel(TDM &store, QObject *parent) : QAbstractTableModel(parent), m_store(store) {}

void TPhonebookListModel::Reload()
{
    // A full reset, because the whole vector is replaced. Views lose their current index and
    // selection, so `LoadFromLogic` calls this only when the logic reports a replaced list.
    beginResetModel();
    m_rows = m_store.UserInfoList();
    endResetModel();
}

int TPhonebookListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invalid root has rows, and no row has children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TPhonebookListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 2; }

QVariant TPhonebookListModel::data(const QModelIndex &index, int role) const
{
    // Answers only display and accessible-text roles; other roles and rows past the end get an
    // empty QVariant.
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()) ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    const TPhonebookUserInfo &row = m_rows[static_cast<std::size_t>(index.row())];
    // Column 0 shows the name; any other column shows the number.
    return Text(index.column() == 0 ? row.name : row.phoneNumber);
}

QVariant TPhonebookListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? KeyText(LangKey::IDI_NAME, "Name") : KeyText(LangKey::IDI_NUMBER, "Number");
}

// ---- TfrmPhonebookview ----------------------------------------------------------

TfrmPhonebookview::TfrmPhonebookview(TDM &store, TSimPhonebook &sim, TPhonebookViewLinks links, QWidget *parent)
    : QDialog(parent), m_store(store), m_sim(sim), m_links(std::move(links)), m_logic(store, *this)
{
    // The style sheet selects the dialog's background by this name.
    setObjectName(QStringLiteral("TfrmPhonebookview"));
    // The logic is given the SIM before any control exists, so the first `Show` can already read
    // its state.
    m_logic.SetSim(&m_sim);
    // The model must exist before `BuildControls`, which hands it to the list with `setModel`.
    m_model = new TPhonebookListModel(m_store, this);
    BuildControls();
    ApplyLook();
    // Captions are set here and again in `FormShow` on every show.
    ApplyCaptions();
    resize(460, 520);
}

TfrmPhonebookview::~TfrmPhonebookview() = default;

void TfrmPhonebookview::BuildControls()
{
    setWindowIcon(QIcon(QStringLiteral(":/icons/phonebook.svg")));

    // Header: the logo (".\logo.bmp" when present), the title and the close button.
    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    const QString logoFile = QStringLiteral("./logo.bmp");
    // A `logo.bmp` in the working directory, scaled to 26 pixels high, replaces the built-in icon
    // when it exists.
    if (QFileInfo::exists(logoFile))
        logo->setPixmap(QPixmap(logoFile).scaledToHeight(26, Qt::SmoothTransformation));
    else
        logo->setPixmap(QIcon(QStringLiteral(":/icons/phonebook.svg")).pixmap(QSize(26, 26), devicePixelRatioF()));
    auto *title = new QLabel(this);
    title->setObjectName(QStringLiteral("title"));
    btnClose = new QToolButton(this);
    btnClose->setIcon(QIcon(QStringLiteral(":/icons/close.svg")));
    btnClose->setIconSize(QSize(20, 20));
    btnClose->setAutoRaise(true);
    btnClose->setCursor(Qt::PointingHandCursor);
    auto *header = new QHBoxLayout;
    header->addWidget(logo);
    header->addWidget(title, 1);
    header->addWidget(btnClose);

    // Group selector with the count, and the search.
    m_CboGroup = new QComboBox(this);
    m_CboGroup->setMinimumWidth(110);
    m_stcCount = new QLabel(this);
    m_stcCount->setObjectName(QStringLiteral("m_stcCount"));
    m_stcCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_edtFind = new QLineEdit(this);
    m_edtFind->setClearButtonEnabled(true);
    m_btnSearch = new QPushButton(this);
    auto *selectors = new QHBoxLayout;
    selectors->addWidget(m_CboGroup);
    selectors->addWidget(m_stcCount);
    selectors->addSpacing(12);
    selectors->addWidget(m_edtFind, 1);
    selectors->addWidget(m_btnSearch);

    // The list.
    m_gridUserInfo = new QTableView(this);
    m_gridUserInfo->setModel(m_model);
    m_gridUserInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_gridUserInfo->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list is read-only; entries change only through the fields below it.
    m_gridUserInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With this off, Tab leaves the list for the next control in the tab chain instead of stepping
    // through cells.
    m_gridUserInfo->setTabKeyNavigation(false);
    m_gridUserInfo->setAlternatingRowColors(true);
    m_gridUserInfo->setShowGrid(false);
    m_gridUserInfo->setWordWrap(false);
    m_gridUserInfo->verticalHeader()->hide();
    m_gridUserInfo->verticalHeader()->setDefaultSectionSize(24);
    m_gridUserInfo->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_gridUserInfo->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    m_gridUserInfo->horizontalHeader()->resizeSection(1, 150);
    m_gridUserInfo->horizontalHeader()->setHighlightSections(false);
    m_gridUserInfo->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Right-click and the menu key then emit `customContextMenuRequested`, handled by
    // `m_gridUserInfoContextMenu`.
    m_gridUserInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    m_popMenu = new QMenu(this);
    m_popMenu->setObjectName(QStringLiteral("m_popMenu"));
    // The action's text is filled in at each popup from `CopyMenuText`.
    CopyToSim1 = m_popMenu->addAction(QString());
    CopyToSim1->setObjectName(QStringLiteral("CopyToSim1"));

    // The fields.
    m_edtUserName = new QLineEdit(this);
    // This is only the store's column limit; the smaller per-group limits are enforced in
    // `m_edtUserNameEdited`.
    m_edtUserName->setMaxLength(kStoredNameLimit);
    m_edtPhoneNo = new QLineEdit(this);
    m_edtPhoneNo->setMaxLength(kNumberFieldLimit);
    // Characters outside digits, '#', '*' and '+' are refused as they are typed, so "a2-3" enters
    // only "23".
    m_edtPhoneNo->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9#*+]*")), m_edtPhoneNo));
    auto *nameLabel = new QLabel(this);
    nameLabel->setObjectName(QStringLiteral("lblName"));
    // The buddy sends the label's mnemonic focus to the field.
    nameLabel->setBuddy(m_edtUserName);
    auto *numberLabel = new QLabel(this);
    numberLabel->setObjectName(QStringLiteral("lblNumber"));
    numberLabel->setBuddy(m_edtPhoneNo);
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->addWidget(nameLabel, 0, 0);
    fields->addWidget(m_edtUserName, 0, 1);
    fields->addWidget(numberLabel, 1, 0);
    fields->addWidget(m_edtPhoneNo, 1, 1);

    // The buttons.
    m_btnSMS = new QToolButton(this);
    m_btnSMS->setIcon(QIcon(QStringLiteral(":/icons/sms.svg")));
    m_btnSMS->setIconSize(QSize(24, 24));
    m_btnSMS->setAutoRaise(true);
    m_btnSMS->setCursor(Qt::PointingHandCursor);
    m_btnDel = new QPushButton(this);
    m_btnOK = new QPushButton(this);
    // OK is the default button, and the others are kept from becoming default when they take
    // focus. Enter in the fields and the list is handled earlier, in `eventFilter`.
    m_btnOK->setDefault(true);
    m_btnClose = new QPushButton(this);
    for (QPushButton *button : {m_btnSearch, m_btnDel, m_btnClose})
        button->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnSMS);
    buttons->addStretch(1);
    buttons->addWidget(m_btnDel);
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnClose);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("panel"));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(12, 12, 12, 12);
    panelLayout->setSpacing(10);
    panelLayout->addLayout(selectors);
    panelLayout->addWidget(m_gridUserInfo, 1);
    panelLayout->addLayout(fields);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(12);
    layout->addLayout(header);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);

    // Defines the Tab order, from the group selector through the list and fields to the buttons
    // and finally the header's close button.
    setTabOrder(m_CboGroup, m_edtFind);
    setTabOrder(m_edtFind, m_btnSearch);
    setTabOrder(m_btnSearch, m_gridUserInfo);
    setTabOrder(m_gridUserInfo, m_edtUserName);
    setTabOrder(m_edtUserName, m_edtPhoneNo);
    setTabOrder(m_edtPhoneNo, m_btnOK);
    setTabOrder(m_btnOK, m_btnDel);
    setTabOrder(m_btnDel, m_btnSMS);
    setTabOrder(m_btnSMS, m_btnClose);
    setTabOrder(m_btnClose, btnClose);

    // `activated` fires only on user choices. Programmatic index changes in `LoadFromLogic`
    // therefore never come back as a group change.
    connect(m_CboGroup, &QComboBox::activated, this, &TfrmPhonebookview::m_CboGroupChange);
    // A click hands only its row to the logic; the column does not matter.
    connect(m_gridUserInfo, &QTableView::clicked, this,
            [this](const QModelIndex &index) { m_gridUserInfoCellClick(index.row()); });
    connect(m_gridUserInfo, &QWidget::customContextMenuRequested, this,
            &TfrmPhonebookview::m_gridUserInfoContextMenu);
    connect(CopyToSim1, &QAction::triggered, this, &TfrmPhonebookview::CopyToSim1Click);
    connect(m_btnSearch, &QPushButton::clicked, this, &TfrmPhonebookview::m_btnSearchClick);
    connect(m_btnOK, &QPushButton::clicked, this, &TfrmPhonebookview::m_btnOKClick);
    connect(m_btnDel, &QPushButton::clicked, this, &TfrmPhonebookview::m_btnDelClick);
    connect(m_btnSMS, &QToolButton::clicked, this, &TfrmPhonebookview::m_btnSMSClick);
    // `reject` hides the dialog; Escape takes the same path.
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnClose, &QToolButton::clicked, this, &QDialog::reject);
    // `textEdited` fires only on user edits. The `setText` calls in `LoadFromLogic` and in the
    // limit check do not re-enter the handler.
    connect(m_edtUserName, &QLineEdit::textEdited, this, &TfrmPhonebookview::m_edtUserNameEdited);

    // The viewport is watched as well, because wheel events arrive there, not at the table view.
    for (QObject *watched : {static_cast<QObject *>(m_edtUserName), static_cast<QObject *>(m_edtPhoneNo),
                             static_cast<QObject *>(m_edtFind), static_cast<QObject *>(m_gridUserInfo),
                             static_cast<QObject *>(m_gridUserInfo->viewport())})
        watched->installEventFilter(this);

    // The title and field labels are set only here; `ApplyCaptions` does not touch them.
    title->setText(KeyText(LangKey::IDI_PB_TITLE, "Phonebook"));
    nameLabel->setText(KeyText(LangKey::IDI_NAME, "Name") + QLatin1Char(':'));
    numberLabel->setText(KeyText(LangKey::IDI_NUMBER, "Number") + QLatin1Char(':'));
}

void TfrmPhonebookview::ApplyLook()
{
    // Rules pick widgets by the object names set in `BuildControls` and `ApplyCaptions`, such as
    // `m_btnOK` and `panel`.
    setStyleSheet(QStringLiteral(R"(
        QDialog#TfrmPhonebookview { background: #F4F6F9; }
        QLabel#title { font-size: 15px; font-weight: 600; color: #2B3440; }
        QFrame#panel { background: white; border: 1px solid #E1E6EC; border-radius: 10px; }
        QLabel#m_stcCount { color: #5A6570; font-weight: 600; min-width: 48px; }
        QLabel#lblName, QLabel#lblNumber { color: #5A6570; }
        QTableView { border: 1px solid #E1E6EC; border-radius: 6px; gridline-color: #EEF1F4;
                     alternate-background-color: #F7F9FB; selection-background-color: #65A3DF;
                     selection-color: white; }
        QHeaderView::section { background: white; color: #8A949E; font-size: 11px; font-weight: 600;
                               border: none; border-bottom: 1px solid #E1E6EC; padding: 4px 6px; }
        QLineEdit { border: 1px solid #C3CDD8; border-radius: 6px; padding: 4px 6px; background: white; }
        QLineEdit:focus { border-color: #65A3DF; }
        QPushButton { border: 1px solid #C3CDD8; border-radius: 12px; padding: 5px 16px; background: white;
                      color: #2B3440; }
        QPushButton:hover { background: #E3E8EE; }
        QPushButton:focus { border-color: #65A3DF; }
        QPushButton:disabled { color: #A9B3BD; border-color: #E1E6EC; }
        QPushButton#m_btnOK { background: #2E9E57; border-color: #2E9E57; color: white; font-weight: 600; }
        QPushButton#m_btnOK:hover { background: #2A8F4F; }
        QPushButton#m_btnOK:disabled { background: #B7C3CE; border-color: #B7C3CE; color: #F4F6F9; }
        QPushButton#m_btnDel { color: #C13C38; }
        QPushButton#m_btnDel:disabled { color: #E5B1AF; }
        QToolButton { border-radius: 6px; padding: 3px; }
        QToolButton:hover { background: #E3E8EE; }
    )"));
}

void TfrmPhonebookview::ApplyCaptions()
{
    const QString title = KeyText(LangKey::IDI_PB_TITLE, "Phonebook");
    setWindowTitle(title);
    setAccessibleName(title);
    // These three use `QLangText` directly, with no English fallback.
    const QString save = QLangText(LangKey::IDI_SET_DLG_BTN_SAVE);
    const QString remove = QLangText(LangKey::IDI_SET_DLG_BTN_DELETE);
    const QString close = QLangText(LangKey::IDI_TOOLTIP_CLOSE);
    const QString find = KeyText(LangKey::IDI_TOOLTIP_FIND, "Find");
    const QString message = KeyText(LangKey::IDI_SMS_TITLE, "SMS");
    Name(m_CboGroup, "m_CboGroup", QExtraText("TN_PB_GROUP", "Group"));
    Name(m_gridUserInfo, "m_gridUserInfo", QExtraText("TN_PB_LIST", "Phonebook entries"));
    Name(m_edtUserName, "m_edtUserName", KeyText(LangKey::IDI_NAME, "Name"));
    Name(m_edtPhoneNo, "m_edtPhoneNo", KeyText(LangKey::IDI_NUMBER, "Number"));
    Name(m_edtFind, "m_edtFind", find);
    Name(m_btnSearch, "m_btnSearch", find);
    Name(m_btnOK, "m_btnOK", save);
    Name(m_btnDel, "m_btnDel", remove);
    Name(m_btnSMS, "m_btnSMS", message);
    Name(m_btnClose, "m_btnClose", close);
    Name(btnClose, "btnClose", close);
    Name(m_stcCount, "m_stcCount", QExtraText("TN_PB_COUNT", "Entries"));
    m_edtFind->setPlaceholderText(find);
    m_btnSearch->setText(find);
    m_btnOK->setText(save);
    m_btnOK->setToolTip(save);
    m_btnDel->setText(remove);
    m_btnDel->setToolTip(remove);
    m_btnSMS->setToolTip(message);
    m_btnClose->setText(close);
    m_btnClose->setToolTip(close);
    btnClose->setToolTip(close);
}

// ---- Loading and reading back ---------------------------------------------------

void TfrmPhonebookview::LoadFromLogic()
{
    // The model is rebuilt only on a replaced list. Other actions therefore keep the list's
    // current row, which `Save` and `Delete` use.
    if (m_logic.TakeListReplaced())
        m_model->Reload();
    // Unchanged fields keep their cursor (a SIM result may come while typing).
    m_acceptedName = Text(m_logic.NameText());
    if (m_edtUserName->text() != m_acceptedName)
        m_edtUserName->setText(m_acceptedName);
    if (const QString number = Text(m_logic.NumberText()); m_edtPhoneNo->text() != number)
        m_edtPhoneNo->setText(number);
    m_stcCount->setText(Text(m_logic.CountText()));
    {
        // The selector is filled and moved with its signals blocked.
        const QSignalBlocker quiet(m_CboGroup);
        // Group names are added once, on the first load; later loads only move the index.
        if (m_CboGroup->count() == 0)
            for (const std::string &name : m_logic.GroupNames())
                m_CboGroup->addItem(Text(name));
        m_CboGroup->setCurrentIndex(m_logic.SelectorIndex());
    }
    // While a SIM request is out, both OK and Delete are disabled.
    const bool free = !m_logic.AwaitingSim();
    m_btnOK->setEnabled(free);
    m_btnDel->setEnabled(free);
    if (m_logic.TakeNameFocusRequest())
        m_edtUserName->setFocus();
}

void TfrmPhonebookview::ReadBack()
{
    // The logic gets the field texts as UTF-8 before every action, so it acts on what is on
    // screen.
    m_logic.SetFields(m_edtUserName->text().toStdString(), m_edtPhoneNo->text().toStdString());
}

int TfrmPhonebookview::CurrentRow() const
{
    const QModelIndex current = m_gridUserInfo->currentIndex();
    // Returns -1 when no row is current; the logic calls receive -1 in that case.
    return current.isValid() ? current.row() : -1;
}

// The order is fixed: the fields reach the logic first, and then `LoadFromLogic` shows whatever
// state the action left. The name passed to `Guarded` is prefixed with "TfrmPhonebookview.".
void TfrmPhonebookview::Run(const char *what, const std::function<void()> &action)
{
    ReadBack();
    Guarded(std::string("TfrmPhonebookview.") + what, action);
    LoadFromLogic();
}

// ---- Questions and messages -----------------------------------------------------

bool TfrmPhonebookview::Ask(LangKey question)
{
    // When set, the hook answers without any dialog.
    if (answerQuestion)
        return answerQuestion(question);
    // A Yes/No box with Yes as the default; only Yes counts as agreement.
    return QMessageBox::question(this, QLangText(LangKey::IDI_CONNECTION_MANAGER), QLangText(question),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

void TfrmPhonebookview::Tell(LangKey message)
{
    if (showMessage) {
        showMessage(message);
        return;
    }
    // The empty-name and empty-number notices are shown as information; every other message is
    // shown as a warning.
    const bool problem = message != LangKey::IDI_PB_EMPTY_NAME && message != LangKey::IDI_PB_EMPTY_NUMBER;
    QMessageBox box(problem ? QMessageBox::Warning : QMessageBox::Information,
                    QLangText(LangKey::IDI_CONNECTION_MANAGER), QLangText(message), QMessageBox::Ok, this);
    box.exec();
}

// ---- Actions --------------------------------------------------------------------

void TfrmPhonebookview::OpenWith(const QString &number)
{
    // Runs before the window is shown. The number is written straight into the field, and the
    // accepted name is cleared, so the typed limit starts from an empty name.
    m_logic.OpenWith(number.toStdString());
    m_acceptedName.clear();
    m_edtUserName->clear();
    m_edtPhoneNo->setText(number);
}

void TfrmPhonebookview::showEvent(QShowEvent *event)
{
    // Runs `FormShow` after the base class has shown the window.
    QDialog::showEvent(event);
    FormShow();
}

void TfrmPhonebookview::FormShow()
{
    ApplyCaptions();
    Run("FormShow", [this] { m_logic.Show(); });
    // No row is current after a show, so Save and Delete start from -1 until a row is chosen.
    m_gridUserInfo->clearSelection();
    m_gridUserInfo->setCurrentIndex({});
    m_edtUserName->setFocus();
}

void TfrmPhonebookview::m_CboGroupChange(int index)
{
    // The combo index is passed as the selector index, as with `kSelectorPC` and `kSelectorUSIM`.
    Run("m_CboGroupChange", [this, index] { m_logic.SelectGroup(index); });
}

void TfrmPhonebookview::m_gridUserInfoCellClick(int row)
{
    Run("m_gridUserInfoCellClick", [this, row] { m_logic.PickRow(row); });
}

void TfrmPhonebookview::m_btnSearchClick()
{
    // The text is copied before `Run`, and the search field is emptied after the search.
    const std::string text = m_edtFind->text().toStdString();
    Run("m_btnSearchClick", [this, &text] { m_logic.Search(text); });
    m_edtFind->clear();
}

void TfrmPhonebookview::m_btnOKClick()
{
    // Passes the current row; which entry is changed is decided by the logic, possibly after
    // asking.
    Run("m_btnOKClick", [this] { m_logic.Save(CurrentRow()); });
}

void TfrmPhonebookview::m_btnDelClick()
{
    Run("m_btnDelClick", [this] { m_logic.Delete(CurrentRow()); });
}

void TfrmPhonebookview::m_btnSMSClick()
{
    // Does not go through `Run`: the fields are read back, but no `LoadFromLogic` follows. An
    // exception is logged, and leaves `number` empty.
    ReadBack();
    std::optional<std::string> number;
    try {
        number = m_logic.MessageNumber(CurrentRow());
    } catch (...) {
        DebugOutput("Connection Manager : TfrmPhonebookview.m_btnSMSClick");
    }
    // With no number, for example when nothing is picked, the window stays open.
    if (!number)
        return;
    // The window closes before the number is handed to `writeMessageTo`.
    accept();
    if (m_links.writeMessageTo)
        m_links.writeMessageTo(Text(*number));
}

void TfrmPhonebookview::m_gridUserInfoContextMenu(const QPoint &position)
{
    // Without a menu text from the logic, no menu is shown.
    const auto text = m_logic.CopyMenuText();
    // From the keyboard the menu is for the current row, beside it.
    const QModelIndex at = m_menuByKeyboard ? m_gridUserInfo->currentIndex() : m_gridUserInfo->indexAt(position);
    m_menuRow = at.isValid() ? at.row() : CurrentRow();
    if (!text || m_menuRow < 0)
        return;
    QPoint place = position;
    if (m_menuByKeyboard)
        place = m_gridUserInfo->visualRect(m_model->index(m_menuRow, 0)).center();
    CopyToSim1->setText(QLangText(*text));
    // Copying is held only in the PC group while a SIM request is out.
    CopyToSim1->setEnabled(!(m_logic.SelectorIndex() == kSelectorPC && m_logic.AwaitingSim()));
    // `popup` does not block. `m_menuRow` keeps the row for `CopyToSim1Click`, even if the current
    // row moves meanwhile.
    m_popMenu->popup(m_gridUserInfo->viewport()->mapToGlobal(place));
}

void TfrmPhonebookview::CopyToSim1Click()
{
    // Uses the row saved when the menu opened, not the current row at trigger time.
    const int row = m_menuRow;
    Run("CopyToSim1Click", [this, row] { m_logic.CopyRow(row); });
}

void TfrmPhonebookview::OnSimResult(TSimChange change, bool done)
{
    TPhonebookLogic::TSimOutcome outcome;
    // The outcome is filled inside the guarded call, and `Run` then reloads the widgets,
    // re-enabling the buttons once the logic stops awaiting.
    Run("OnSimResult", [&] { outcome = m_logic.OnSimResult(change, done); });
    // A balloon is shown only when the logic supplies one and the link is set.
    if (outcome.balloon && m_links.showBalloon)
        m_links.showBalloon(QLangText(*outcome.balloon));
    // The controller's worker waits for this handler: the message box must
    // not hold it.
    if (outcome.message)
        QTimer::singleShot(0, this, [this, key = *outcome.message] { Tell(key); });
}

// A hidden window is not refreshed; `FormShow` loads fresh state at the next show.
void TfrmPhonebookview::ReloadEntries()
{
    if (isVisible())
        Run("ReloadEntries", [this] { m_logic.ReloadList(); });
}

void TfrmPhonebookview::CloseForLostPort()
{
    // The buttons are re-enabled directly, without `LoadFromLogic`; the window is then rejected
    // only if it is showing.
    m_logic.OnSimLost();
    m_btnOK->setEnabled(true);
    m_btnDel->setEnabled(true);
    if (isVisible())
        reject();
}

void TfrmPhonebookview::m_edtUserNameEdited(const QString &text)
{
    // The limit follows what is typed: it holds for growing text only, so a
    // longer name picked from the list can still be shortened.
    const int limit = TypedNameLimit(m_logic.SelectorIndex(), m_logic.SimNameLength(), text.toStdU16String());
    // A change is refused only when the text is both over the limit and longer than the last
    // accepted text. From an accepted 40 characters under a limit of 32, Backspace to 39 is
    // accepted, but typing one more character (40) is reverted to the 39.
    if (text.size() > limit && text.size() > m_acceptedName.size()) {
        // The cursor moves back by the number of characters that were added. One character typed,
        // leaving the cursor at 40 over an accepted 39, gives 40 - 1 = 39.
        const int cursor = m_edtUserName->cursorPosition() - static_cast<int>(text.size() - m_acceptedName.size());
        m_edtUserName->setText(m_acceptedName);
        m_edtUserName->setCursorPosition(std::max(cursor, 0));
        return;
    }
    // Every accepted edit becomes the new baseline for the next comparison.
    m_acceptedName = text;
}

void TfrmPhonebookview::MoveSelection(int step)
{
    const int rows = m_model->rowCount();
    // An empty list has no row to move to.
    if (rows == 0)
        return;
    // From no current row (-1), a step of +1 lands on row 0. A step of -1 at row 0, or +1 at the
    // last row, stays put.
    const int row = std::clamp(CurrentRow() + step, 0, rows - 1);
    m_gridUserInfo->setCurrentIndex(m_model->index(row, 0));
}

bool TfrmPhonebookview::eventFilter(QObject *watched, QEvent *event)
{
    // Recorded here, before the list's own handling emits `customContextMenuRequested`, so the
    // menu handler knows whether the key or the mouse opened it.
    if (event->type() == QEvent::ContextMenu)
        m_menuByKeyboard = static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard;
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter in the name field only moves on to the number field; the key is consumed.
        if (IsEnter(key) && watched == m_edtUserName) {
            m_edtPhoneNo->setFocus();
            return true;
        }
        // Enter in the number field saves, the same as clicking OK.
        if (IsEnter(key) && watched == m_edtPhoneNo) {
            m_btnOKClick();
            return true;
        }
        if (IsEnter(key) && watched == m_edtFind) {
            m_btnSearchClick();
            return true;
        }
        if (watched == m_gridUserInfo) {
            // Enter or Space on the list picks the current row, the same as clicking it.
            if (IsEnter(key) || key->key() == Qt::Key_Space) {
                m_gridUserInfoCellClick(CurrentRow());
                return true;
            }
            // Delete on the list is always consumed; it deletes only while the Delete button is
            // enabled, that is, while no SIM request is out.
            if (key->key() == Qt::Key_Delete) {
                if (m_btnDel->isEnabled())
                    m_btnDelClick();
                return true;
            }
        }
    } else if (event->type() == QEvent::Wheel && watched == m_gridUserInfo->viewport() &&
               m_gridUserInfo->hasFocus()) {
        // Every wheel event over the focused list is consumed and moves one row, up for a positive
        // delta, down for a negative one, whatever its size. A purely horizontal wheel event is
        // consumed and moves nothing.
        const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
        if (delta != 0)
            MoveSelection(delta > 0 ? -1 : 1);
        return true;
    }
    // All other events, including wheel events while the list lacks focus, get the usual handling.
    return QDialog::eventFilter(watched, event);
}

}  // namespace tessaro
