/*
 * Implements the phonebook picker: a two-column model of name and number, and a tool window over
 * the store's displayed entry list, reached through TSMSPBDlgLogic. ShowPicker starts observing
 * the store, opens the full list, places the window and shows it. A search, or any change the
 * store reports, refills the model through Reload. Double click or Enter on the grid passes a row
 * to PickRow, which looks its number up in the store's current list and hands it to picked.
 * Observation ends when the window hides or is destroyed, and starts again on the next ShowPicker.
 */
#include "uSMSPBDlg.h"

#include "DMUnit.h"
#include "DebugOutput.h"
#include "QtText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace tessaro {

void TSMSPBModel::Reset(std::vector<TPhonebookUserInfo> entries)
{
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

int TSMSPBModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int TSMSPBModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 2; }

QVariant TSMSPBModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    const TPhonebookUserInfo &entry = entries_[static_cast<std::size_t>(index.row())];
    // Column 0 is the name; any other column is the number.
    return QStd(index.column() == 0 ? entry.name : entry.phoneNumber);
}

QVariant TSMSPBModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QLangText(section == 0 ? LangKey::IDI_NAME : LangKey::IDI_NUMBER);
    return QAbstractTableModel::headerData(section, orientation, role);
}

TfrmSMSPBDlg::TfrmSMSPBDlg(TDM &store, QWidget *owner) : QDialog(owner), store_(store), logic_(store)
{
    setObjectName(QStringLiteral("TfrmSMSPBDlg"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    resize(300, 420);

    m_edtFind = new QLineEdit(this);
    m_edtFind->setObjectName(QStringLiteral("m_edtFind"));
    m_edtFind->setClearButtonEnabled(true);
    m_btnSearch = new QPushButton(QIcon(QStringLiteral(":/icons/sms-search.svg")), QString(), this);
    m_btnSearch->setObjectName(QStringLiteral("m_btnSearch"));
    // With autoDefault off, Return does not press this button as a default; the find field's
    // returnPressed starts the search instead.
    m_btnSearch->setAutoDefault(false);
    model_ = new TSMSPBModel(this);
    m_gridUserInfo = new QTableView(this);
    m_gridUserInfo->setObjectName(QStringLiteral("m_gridUserInfo"));
    m_gridUserInfo->setModel(model_);
    m_gridUserInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_gridUserInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_gridUserInfo->setSelectionMode(QAbstractItemView::SingleSelection);
    m_gridUserInfo->verticalHeader()->hide();
    m_gridUserInfo->horizontalHeader()->setStretchLastSection(true);
    m_gridUserInfo->setShowGrid(false);
    m_gridUserInfo->setAlternatingRowColors(true);
    // Keys arrive at the grid itself, but wheel events arrive at its viewport, so both are
    // filtered.
    m_gridUserInfo->installEventFilter(this);
    m_gridUserInfo->viewport()->installEventFilter(this);
    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setAutoDefault(false);

    auto *search = new QHBoxLayout;
    search->addWidget(m_edtFind, 1);
    search->addWidget(m_btnSearch);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addLayout(search);
    layout->addWidget(m_gridUserInfo, 1);
    layout->addWidget(m_btnClose, 0, Qt::AlignRight);
    setTabOrder(m_edtFind, m_btnSearch);
    setTabOrder(m_btnSearch, m_gridUserInfo);
    setTabOrder(m_gridUserInfo, m_btnClose);

    connect(m_btnSearch, &QPushButton::clicked, this, [this] { m_btnSearchClick(); });
    connect(m_edtFind, &QLineEdit::returnPressed, this, [this] { m_btnSearchClick(); });
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(m_gridUserInfo, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        PickRow(index.row());
    });

    ApplyTexts();
}

TfrmSMSPBDlg::~TfrmSMSPBDlg() { Observe(false); }

void TfrmSMSPBDlg::Observe(bool on)
{
    // While it shows, the picker follows the shared list: a search in the
    // phonebook window changes it too.
    if (on && observer_ == 0) {
        // The reload is queued and runs later, so the QPointer turns it into a no-op if the picker
        // has been deleted by then.
        QPointer<TfrmSMSPBDlg> self(this);
        observer_ = store_.AddUserInfoListObserver([self] {
            // The call is posted to the application object, not to the picker, so it still runs
            // when the picker is gone and the lambda checks self itself.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self] { if (self) self->Reload(); }, Qt::QueuedConnection);
        });
    } else if (!on && observer_ != 0) {
        store_.RemoveUserInfoListObserver(observer_);
        // Zero means not observing, so repeated calls with the same flag do nothing.
        observer_ = 0;
    }
}

void TfrmSMSPBDlg::hideEvent(QHideEvent *event)
{
    // Hiding, including by close, stops following the shared list until the next ShowPicker.
    Observe(false);
    QDialog::hideEvent(event);
}

void TfrmSMSPBDlg::ApplyTexts()
{
    setWindowTitle(QLangText(LangKey::IDI_PB_TITLE));
    m_btnSearch->setToolTip(QLangText(LangKey::IDI_TOOLTIP_FIND));
    m_btnSearch->setAccessibleName(QLangText(LangKey::IDI_TOOLTIP_FIND));
    m_edtFind->setAccessibleName(QLangText(LangKey::IDI_TOOLTIP_FIND));
    m_edtFind->setPlaceholderText(QLangText(LangKey::IDI_TOOLTIP_FIND));
    m_btnClose->setText(QLangText(LangKey::IDI_TOOLTIP_CLOSE));
    m_btnClose->setToolTip(QLangText(LangKey::IDI_TOOLTIP_CLOSE));
    m_btnClose->setAccessibleName(QLangText(LangKey::IDI_TOOLTIP_CLOSE));
    m_gridUserInfo->setAccessibleName(QLangText(LangKey::IDI_PB_TITLE));
}

void TfrmSMSPBDlg::Reload()
{
    model_->Reset(logic_.Entries());
    // Row 0 becomes current only when the grid has no valid current index after the reset, so
    // Enter and the wheel have a row to start from.
    if (model_->rowCount() > 0 && !m_gridUserInfo->currentIndex().isValid())
        m_gridUserInfo->setCurrentIndex(model_->index(0, 0));
}

void TfrmSMSPBDlg::ShowPicker()
{
    Observe(true);
    try {
        logic_.Open();
    } catch (const std::exception &e) {
        // A failed open is only logged; the picker still shows whatever list the store holds.
        DebugOutput(std::string("Connection Manager : TfrmSMSPBDlg.FormShow ") + e.what());
    }
    Reload();
    ApplyTexts();
    if (QWidget *owner = parentWidget()) {
        const QRect frame = owner->frameGeometry();
        // With the owner's frame at (100, 50) and 600 wide, the picker's top-left lands at (701,
        // 50).
        const TScreenPoint at = PickerPosition({frame.left(), frame.top()}, frame.width());
        move(at.x, at.y);
    }
    show();
    raise();
    // Focus goes to the find field, so typing and Return search at once.
    m_edtFind->setFocus();
}

void TfrmSMSPBDlg::m_btnSearchClick()
{
    try {
        logic_.Search(m_edtFind->text().toStdString());
    } catch (const std::exception &e) {
        DebugOutput(std::string("Connection Manager : TfrmSMSPBDlg.m_btnSearchClick ") + e.what());
    }
    // The find field is emptied after every search, failed or not; the list keeps the result.
    m_edtFind->clear();
    Reload();
}

void TfrmSMSPBDlg::PickRow(int row)
{
    const std::optional<std::string> number = logic_.NumberAt(row);
    // Nothing happens for a row outside the list, such as -1 when no row is current, or when no
    // receiver is set.
    if (number && picked)
        picked(*number);
}

bool TfrmSMSPBDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_gridUserInfo->viewport() && event->type() == QEvent::Wheel && m_gridUserInfo->hasFocus()) {
        // A turn of the wheel moves the selection one row, away from the user up.
        const int step = static_cast<QWheelEvent *>(event)->angleDelta().y() > 0 ? -1 : 1;
        // The row is held inside the list: a turn up at row 0 stays on row 0.
        const int row = std::clamp(m_gridUserInfo->currentIndex().row() + step, 0, model_->rowCount() - 1);
        if (model_->rowCount() > 0)
            m_gridUserInfo->selectRow(row);
        // Wheel events on the focused grid are consumed even when the list is empty, so the grid
        // never scrolls on its own.
        return true;
    }
    if (watched == m_gridUserInfo && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            PickRow(m_gridUserInfo->currentIndex().row());  // the keyboard's double click
            // Consumed, so the grid's own Enter handling does not also run.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace tessaro
