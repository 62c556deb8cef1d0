/*
 * Builds the settings window's pages as plain widgets that only hold and lay out their controls,
 * plus a table model over the modem's network list buffer. Each page constructor creates its
 * controls as children, names most of them through Named, and places them in nested layouts.
 * Captions are not set here: the settingsui helpers set them later and derive each control's
 * accessible name from its caption. The model keeps the list buffer and the operator name table by
 * reference and shows only as many rows as the last Reset gave, so the buffer has to be filled
 * before Reset is called.
 */
#include "SettingsPages.h"

#include "OperatorNameTable.h"
#include "PinEdit.h"
#include "QtText.h"
#include "SettingsLogic.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace tessaro {

namespace settingsui {

// Forwards the key and its English text to QExtraText.
QString SettingsText(std::string_view key, std::string_view english) { return QExtraText(key, english); }

// The caption is copied before the '&' characters are removed, so the caller's text stays as it
// is; "&Save" gives the accessible name "Save".
void Describe(QWidget *w, const QString &text) { w->setAccessibleName(QString(text).remove(QLatin1Char('&'))); }

// The buddy makes the label's mnemonic move focus to the field, and the field takes the label's
// caption as its accessible name.
void LabelFor(QLabel *label, QWidget *field, const QString &text)
{
    label->setText(text);
    label->setBuddy(field);
    Describe(field, text);
}

// Sets the caption and the accessible name in one step, so the two always match.
void SetText(QAbstractButton *b, const QString &text)
{
    b->setText(text);
    Describe(b, text);
}

}  // namespace settingsui

using namespace settingsui;

namespace {

// An edit limited to `maxLength` characters of the given kind.
void Limit(QLineEdit *edit, int maxLength, const char *pattern = nullptr)
{
    // The length limit is always set; a validator is added only when a pattern is given. The edit
    // is the validator's parent, so the validator is deleted with the edit.
    // QRegularExpressionValidator matches the whole text, so a keystroke that would break the
    // pattern is refused.
    edit->setMaxLength(maxLength);
    if (pattern)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(pattern)), edit));
}

}  // namespace

// ---------------------------------------------------------------- network list model

TNetworkListModel::TNetworkListModel(const TPLMNList &list, const OperatorNameTable &table, QObject *parent)
    : QAbstractTableModel(parent), list_(list), table_(table)
{
}

// A flat table has no child rows, so a valid parent gives 0. Otherwise the count is what the last
// Reset set, not the size of the buffer.
int TNetworkListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rows_; }
// Four columns: provider, MCC, MNC and access, in the order of NetworkRowTexts and of the header
// keys.
int TNetworkListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 4; }

QVariant TNetworkListModel::data(const QModelIndex &index, int role) const
{
    // Checks the row against both the shown count and the array size, so an index kept from before
    // a Reset cannot read past the entries.
    if (!index.isValid() || index.row() >= rows_ || index.row() >= int(TPLMNList::kMaxEntries))
        return {};
    const TPLMNEntry &entry = list_.entries[index.row()];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        // The texts for a row are built anew for every cell request. The column index picks one of
        // the four strings, which relies on columnCount being 4.
        const TNetworkRowTexts texts = NetworkRowTexts(entry, table_);
        const std::string *column[] = {&texts.provider, &texts.mcc, &texts.mnc, &texts.access};
        return QString::fromStdString(*column[index.column()]);
    }
    // A forbidden network is shown in grey and every other one in blue.
    if (role == Qt::ForegroundRole)
        return QColor(diagpkt::isForbidden(entry) ? QColor(0xA0, 0xA0, 0xA0) : QColor(Qt::blue));
    // Only forbidden rows get a tooltip; other rows give an empty value.
    if (role == Qt::ToolTipRole && diagpkt::isForbidden(entry))
        return SettingsText("TN_SETTINGS_FORBIDDEN", "This network does not accept your SIM card.");
    return {};
}

QVariant TNetworkListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The header keys follow the column order: provider, MCC, MNC, 2G/3G.
    static const LangKey keys[] = {LangKey::IDI_DEFAULT_PROVIDER, LangKey::IDI_DEFAULT_MCC, LangKey::IDI_DEFAULT_MNC,
                                   LangKey::IDI_DEFAULT_2G3G};
    // A section outside 0..3 gives an empty value rather than reading past the array.
    return section >= 0 && section < 4 ? QLangText(keys[section]) : QVariant();
}

void TNetworkListModel::Reset(int rows)
{
    // Begin and end reset bracket the change, so attached views drop their selection and reread
    // every row. The count is clamped: Reset(-3) shows 0 rows, and Reset(kMaxEntries + 5) shows
    // kMaxEntries.
    beginResetModel();
    rows_ = std::clamp(rows, 0, int(TPLMNList::kMaxEntries));
    endResetModel();
}

// ---------------------------------------------------------------- pages

TGeneralPage::TGeneralPage(QWidget *parent) : QWidget(parent)
{
    // General page: an SMS group with the centre field and three check boxes spanning both
    // columns, then a stretch, then Button10 pushed to the right.
    auto *outer = new QVBoxLayout(this);
    grpSMS = Named(new QGroupBox(this), "grpSMS");
    auto *form = new QGridLayout(grpSMS);
    lblCenter = new QLabel(grpSMS);
    m_edtCenter = Named(new QLineEdit(grpSMS), "m_edtCenter");
    // Twenty characters, the same as the default length CleanCentreText keeps.
    m_edtCenter->setMaxLength(20);
    CheckBox1 = Named(new QCheckBox(grpSMS), "CheckBox1");
    CheckBox2 = Named(new QCheckBox(grpSMS), "CheckBox2");
    CheckBox3 = Named(new QCheckBox(grpSMS), "CheckBox3");
    form->addWidget(lblCenter, 0, 0);
    form->addWidget(m_edtCenter, 0, 1);
    form->addWidget(CheckBox1, 1, 0, 1, 2);
    form->addWidget(CheckBox2, 2, 0, 1, 2);
    form->addWidget(CheckBox3, 3, 0, 1, 2);
    outer->addWidget(grpSMS);
    outer->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    Button10 = Named(new QPushButton(this), "Button10");
    row->addWidget(Button10);
    outer->addLayout(row);
}

TNetworkPage::TNetworkPage(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    auto *typeRow = new QHBoxLayout;
    lblConnectionType = new QLabel(this);
    cbxConnectionType = Named(new QComboBox(this), "cbxConnectionType");
    btnConnectionTypeSelect = Named(new QPushButton(this), "btnConnectionTypeSelect");
    // The button is still created and parented, so the pointer stays valid even though it is never
    // shown.
    btnConnectionTypeSelect->hide();
    typeRow->addWidget(lblConnectionType);
    typeRow->addWidget(cbxConnectionType, 1);
    outer->addLayout(typeRow);

    gbxChooseNetwork = Named(new QGroupBox(this), "gbxChooseNetwork");
    auto *grid = new QGridLayout(gbxChooseNetwork);
    rbtnAutoNetworkSelection = Named(new QRadioButton(gbxChooseNetwork), "rbtnAutoNetworkSelection");
    rbtnManualNetworkSelection = Named(new QRadioButton(gbxChooseNetwork), "rbtnManualNetworkSelection");
    btnNetworkSearch = Named(new QPushButton(gbxChooseNetwork), "btnNetworkSearch");
    btnNetworkSelectionSave = Named(new QPushButton(gbxChooseNetwork), "btnNetworkSelectionSave");
    lsvNetworkList = Named(new QTableView(gbxChooseNetwork), "lsvNetworkList");
    // One whole row at a time can be selected, and cells cannot be edited, so a selection always
    // names a single network.
    lsvNetworkList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lsvNetworkList->setSelectionMode(QAbstractItemView::SingleSelection);
    lsvNetworkList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lsvNetworkList->verticalHeader()->hide();
    lsvNetworkList->horizontalHeader()->setStretchLastSection(true);
    lsvNetworkList->setShowGrid(false);
    lsvNetworkList->setMinimumHeight(130);
    grid->addWidget(rbtnAutoNetworkSelection, 0, 0);
    grid->addWidget(rbtnManualNetworkSelection, 0, 1);
    grid->addWidget(btnNetworkSearch, 0, 2);
    grid->addWidget(lsvNetworkList, 1, 0, 1, 3);
    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    saveRow->addWidget(btnNetworkSelectionSave);
    grid->addLayout(saveRow, 2, 0, 1, 3);
    // The stretch factor gives the network group all of the page's spare height.
    outer->addWidget(gbxChooseNetwork, 1);
}

// Connection page: the default-profile row on top, the profile list beside the edit form, and the
// create, save and delete buttons below.
TConnectionPage::TConnectionPage(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    auto *defaultRow = new QHBoxLayout;
    lblDefault = new QLabel(this);
    optMSIEDefConn = Named(new QComboBox(this), "optMSIEDefConn");
    btnUMTSDefaultProfileSave = Named(new QPushButton(this), "btnUMTSDefaultProfileSave");
    defaultRow->addWidget(lblDefault);
    defaultRow->addWidget(optMSIEDefConn, 1);
    defaultRow->addWidget(btnUMTSDefaultProfileSave);
    outer->addLayout(defaultRow);

    auto *body = new QHBoxLayout;
    auto *listColumn = new QVBoxLayout;
    lblList = new QLabel(this);
    ConnList = Named(new QListWidget(this), "ConnList");
    ConnList->setMaximumWidth(150);
    listColumn->addWidget(lblList);
    listColumn->addWidget(ConnList, 1);
    body->addLayout(listColumn);

    auto *form = new QFormLayout;
    lblName = new QLabel(this);
    lblUser = new QLabel(this);
    lblPassword = new QLabel(this);
    lblAPN = new QLabel(this);
    lblPDPType = new QLabel(this);
    entEntryName = Named(new QLineEdit(this), "entEntryName");
    // The name is limited to 12 characters, user name and password to 32, and the APN to 40; none
    // of these fields gets a pattern.
    Limit(entEntryName, 12);
    entUsername = Named(new QLineEdit(this), "entUsername");
    Limit(entUsername, 32);
    ePassWord = Named(new QLineEdit(this), "ePassWord");
    Limit(ePassWord, 32);
    ePassWord->setEchoMode(QLineEdit::Password);
    edtStaticAPN = Named(new QLineEdit(this), "edtStaticAPN");
    Limit(edtStaticAPN, 40);
    m_cbxPDPType = Named(new QComboBox(this), "m_cbxPDPType");
    btnChooseProvider = Named(new QPushButton(this), "btnChooseProvider");
    btnChooseProvider->hide();
    form->addRow(lblName, entEntryName);
    form->addRow(lblUser, entUsername);
    form->addRow(lblPassword, ePassWord);
    form->addRow(lblAPN, edtStaticAPN);
    form->addRow(lblPDPType, m_cbxPDPType);
    // A form row with an empty label holds the provider button under the fields.
    form->addRow(QString(), btnChooseProvider);
    body->addLayout(form, 1);
    outer->addLayout(body, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnCreateProfile = Named(new QPushButton(this), "btnCreateProfile");
    btnSaveProfile = Named(new QPushButton(this), "btnSaveProfile");
    btnDeleteProfile = Named(new QPushButton(this), "btnDeleteProfile");
    buttons->addWidget(btnCreateProfile);
    buttons->addWidget(btnSaveProfile);
    buttons->addWidget(btnDeleteProfile);
    outer->addLayout(buttons);
}

// CDMA page: the default-profile row, the list beside the form for name, dial number, user and
// password, and the new, update and delete buttons.
TCDMAPage::TCDMAPage(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    auto *defaultRow = new QHBoxLayout;
    lblDefault = new QLabel(this);
    cbxCDMADefaultProfileSelection = Named(new QComboBox(this), "cbxCDMADefaultProfileSelection");
    btnCDMADefaultProfileSave = Named(new QPushButton(this), "btnCDMADefaultProfileSave");
    defaultRow->addWidget(lblDefault);
    defaultRow->addWidget(cbxCDMADefaultProfileSelection, 1);
    defaultRow->addWidget(btnCDMADefaultProfileSave);
    outer->addLayout(defaultRow);

    auto *body = new QHBoxLayout;
    lstCDMAProfileList = Named(new QListWidget(this), "lstCDMAProfileList");
    lstCDMAProfileList->setMaximumWidth(150);
    body->addWidget(lstCDMAProfileList);
    auto *form = new QFormLayout;
    lblName = new QLabel(this);
    lblNumber = new QLabel(this);
    lblUser = new QLabel(this);
    lblPassword = new QLabel(this);
    edtCDMAProfileName = Named(new QLineEdit(this), "edtCDMAProfileName");
    Limit(edtCDMAProfileName, 32);
    edtDialNumber = Named(new QLineEdit(this), "edtDialNumber");
    // The pattern accepts only digits, '#', '*' and '+', and lets '+' stand at any place in the
    // number.
    Limit(edtDialNumber, 20, "[0-9#*+]*");
    edtUsername = Named(new QLineEdit(this), "edtUsername");
    Limit(edtUsername, 32);
    edtPassword = Named(new QLineEdit(this), "edtPassword");
    Limit(edtPassword, 32, "[^ ]*");  // a typed space is refused
    edtPassword->setEchoMode(QLineEdit::Password);
    form->addRow(lblName, edtCDMAProfileName);
    form->addRow(lblNumber, edtDialNumber);
    form->addRow(lblUser, edtUsername);
    form->addRow(lblPassword, edtPassword);
    body->addLayout(form, 1);
    outer->addLayout(body, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnCDMANewProfile = Named(new QPushButton(this), "btnCDMANewProfile");
    btnCDMAUpdateProfile = Named(new QPushButton(this), "btnCDMAUpdateProfile");
    btnCDMADeleteProfile = Named(new QPushButton(this), "btnCDMADeleteProfile");
    buttons->addWidget(btnCDMANewProfile);
    buttons->addWidget(btnCDMAUpdateProfile);
    buttons->addWidget(btnCDMADeleteProfile);
    outer->addLayout(buttons);
}

// Tool page: a PIN group with the enable box, the new-PIN check box, the two PIN fields and their
// save button, then a window group with two options and its own save button.
TToolPage::TToolPage(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    grpPIN = Named(new QGroupBox(this), "grpPIN");
    auto *grid = new QGridLayout(grpPIN);
    cbxPinEnableU = Named(new QCheckBox(grpPIN), "cbxPinEnableU");
    chbNewPinInsertCheckU = Named(new QCheckBox(grpPIN), "chbNewPinInsertCheckU");
    lblNewPinU = Named(new QLabel(grpPIN), "lblNewPinU");
    lblConfirmPinU = Named(new QLabel(grpPIN), "lblConfirmPinU");
    // The TPinEdit fields are stored as QLineEdit pointers, which the assignment allows only
    // because TPinEdit derives from QLineEdit.
    edtNewPinCodeU = Named(new TPinEdit(grpPIN), "edtNewPinCodeU");
    edtConfirmPinCodeU = Named(new TPinEdit(grpPIN), "edtConfirmPinCodeU");
    btnNewPinSaveU = Named(new QPushButton(grpPIN), "btnNewPinSaveU");
    grid->addWidget(cbxPinEnableU, 0, 0, 1, 2);
    grid->addWidget(chbNewPinInsertCheckU, 1, 0, 1, 2);
    grid->addWidget(lblNewPinU, 2, 0);
    grid->addWidget(edtNewPinCodeU, 2, 1);
    grid->addWidget(lblConfirmPinU, 3, 0);
    grid->addWidget(edtConfirmPinCodeU, 3, 1);
    auto *pinRow = new QHBoxLayout;
    pinRow->addStretch(1);
    pinRow->addWidget(btnNewPinSaveU);
    grid->addLayout(pinRow, 4, 0, 1, 2);
    outer->addWidget(grpPIN);

    grpWindow = Named(new QGroupBox(this), "grpWindow");
    auto *windowBox = new QVBoxLayout(grpWindow);
    cbxMinimized = Named(new QCheckBox(grpWindow), "cbxMinimized");
    cbxLaunchWindow = Named(new QCheckBox(grpWindow), "cbxLaunchWindow");
    btntoolSave = Named(new QPushButton(grpWindow), "btntoolSave");
    windowBox->addWidget(cbxMinimized);
    windowBox->addWidget(cbxLaunchWindow);
    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    saveRow->addWidget(btntoolSave);
    windowBox->addLayout(saveRow);
    outer->addWidget(grpWindow);
    // The final stretch keeps both groups at the top when the page is taller than they need.
    outer->addStretch(1);
}

}  // namespace tessaro
