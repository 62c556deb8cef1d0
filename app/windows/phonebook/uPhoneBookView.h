#pragma once

// TfrmPhonebookview, the phonebook window: the entries of the PC and the SIM
// groups in a list, a search, the name and number fields, save, delete, copy
// between the PC and the SIM, and a message to the picked entry. Its rules
// live in TPhonebookLogic; this class loads them into the controls, reads the
// user's input back and forwards the actions.

#include "DMUnit.h"
#include "PhonebookLogic.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QToolButton;

namespace tessaro {

// The store's displayed entry list as a two-column table (name, number),
// as it was at the last Reload. The window reloads it after each action of
// its own that replaces the list and at every show (the SMS window's picker
// replaces the same list while this window is closed). It keeps no hold on
// the store between calls, so the store may go before the window does.
class TPhonebookListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TPhonebookListModel(TDM &store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void Reload();

private:
    TDM &m_store;
    std::vector<TPhonebookUserInfo> m_rows;
};

// What the window needs from the main window.
struct TPhonebookViewLinks {
    // An information balloon of the tray icon.
    std::function<void(const QString &)> showBalloon;
    // Opens the SMS window with a number once this window has closed.
    std::function<void(const QString &)> writeMessageTo;
};

class TfrmPhonebookview : public QDialog, private TPhonebookPrompts {
    Q_OBJECT
public:
    TfrmPhonebookview(TDM &store, TSimPhonebook &sim, TPhonebookViewLinks links, QWidget *parent = nullptr);
    ~TfrmPhonebookview() override;

    // Before every show: an empty name and the given number.
    void OpenWith(const QString &number);
    // A result of the SIM requests this window made.
    void OnSimResult(TSimChange change, bool done);
    // The UMTS port went away: close, and forget a request in flight.
    void CloseForLostPort();
    // The store's entries changed elsewhere: the list shown is read again.
    void ReloadEntries();

    TPhonebookLogic &Logic() { return m_logic; }

    // Tests answer the questions and see the messages here instead of
    // message boxes.
    std::function<bool(LangKey)> answerQuestion;
    std::function<void(LangKey)> showMessage;

    // Controls (names of the window description).
    QComboBox *m_CboGroup;
    QTableView *m_gridUserInfo;
    QLineEdit *m_edtUserName, *m_edtPhoneNo, *m_edtFind;
    QPushButton *m_btnSearch, *m_btnOK, *m_btnDel, *m_btnClose;
    QToolButton *m_btnSMS, *btnClose;
    QLabel *m_stcCount;
    QMenu *m_popMenu;
    QAction *CopyToSim1;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool Ask(LangKey question) override;
    void Tell(LangKey message) override;

    void BuildControls();
    void ApplyLook();
    void ApplyCaptions();
    void LoadFromLogic();
    void ReadBack();
    int CurrentRow() const;
    void Run(const char *what, const std::function<void()> &action);

    void FormShow();
    void m_CboGroupChange(int index);
    void m_gridUserInfoCellClick(int row);
    void m_btnSearchClick();
    void m_btnOKClick();
    void m_btnDelClick();
    void m_btnSMSClick();
    void m_gridUserInfoContextMenu(const QPoint &position);
    void CopyToSim1Click();
    void m_edtUserNameEdited(const QString &text);
    void MoveSelection(int step);

    TDM &m_store;
    TSimPhonebook &m_sim;
    TPhonebookViewLinks m_links;
    TPhonebookLogic m_logic;
    TPhonebookListModel *m_model;
    QString m_acceptedName;  // the name field before the user's last edit
    int m_menuRow = -1;
    bool m_menuByKeyboard = false;
};

}  // namespace tessaro
