#pragma once

// TfrmSMSPBDlg: the phonebook picker beside the message window. A double
// click hands the row's number to the message window (`picked`); the picker
// stays open so that several numbers can be picked in turn.

#include "DMUnit.h"
#include "uSMSPBDlgLogic.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QTableView;

namespace tessaro {

class TDM;
struct TPhonebookUserInfo;

// Name and number of the store's displayed entry list.
class TSMSPBModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void Reset(std::vector<TPhonebookUserInfo> entries);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<TPhonebookUserInfo> entries_;
};

class TfrmSMSPBDlg : public QDialog {
    Q_OBJECT
public:
    TfrmSMSPBDlg(TDM &store, QWidget *owner);
    ~TfrmSMSPBDlg() override;

    // Loads every entry, places the picker beside its owner and shows it
    // without waiting.
    void ShowPicker();
    void m_btnSearchClick();
    // Hands the number of `row` over; nothing for an empty list.
    void PickRow(int row);

    std::function<void(const std::string &number)> picked;

    QTableView *m_gridUserInfo;
    QLineEdit *m_edtFind;
    QPushButton *m_btnSearch;
    QPushButton *m_btnClose;

protected:
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Reload();
    void ApplyTexts();
    void Observe(bool on);

    TDM &store_;
    TSMSPBDlgLogic logic_;
    TSMSPBModel *model_;
    int observer_ = 0;
};

}  // namespace tessaro
