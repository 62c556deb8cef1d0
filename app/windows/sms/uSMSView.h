#pragma once

// TfrmSMSView: the message window. Three views (compose, inbox, outbox) over
// the store's message boxes; sending goes part by part through the UMTS
// operations, whose results for this window's requests come back with the
// number of the send they belong to. The rules live in uSMSViewLogic
// (TSMSSendChain and friends); this class loads controls, reads them back and
// forwards events.
//
// Threads: everything runs on the GUI thread, the operations' results
// included, except RefreshInboxSoon (the arrival handler calls it from the
// UMTS worker). IsSending() reads an atomic and may be called from any
// thread.

#include "SMSSendRequests.h"
#include "UMTSOperations.h"
#include "uSMSViewLogic.h"

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QToolButton;

namespace tessaro {

class TDM;
class TSMSListModel;
class TfrmSMSPBDlg;
class TufrmSMSProgress;
struct TConfigInfo_Type;

// What the message window needs of the main window.
class TSMSWindowHost {
public:
    virtual ~TSMSWindowHost() = default;
    virtual TDM *Store() = 0;             // null while there is none
    virtual TUMTSOperations *UMTS() = 0;  // null while there is none
    virtual TConfigInfo_Type &Config() = 0;
    virtual void SaveSMSUniqueID() = 0;
    virtual void ClearSMSHighlight() = 0;
    virtual void ShowBalloon(const QString &text) = 0;
    // Opens the phonebook window with the number once this window has closed.
    virtual void OpenPhonebookWith(const QString &number) = 0;
};

struct TSMSViewTiming {
    int reportCheckMs = 2000;  // tmrRPTCheck
    int deliveryMs = 3000;     // tmrDelivery
    int updateInboxMs = 1000;  // tmrUpdateInbox
};

class TfrmSMSView : public QDialog, private TSMSSendEnvironment {
    Q_OBJECT
public:
    explicit TfrmSMSView(TSMSWindowHost &host, TSMSViewTiming timing = {}, QWidget *parent = nullptr);
    ~TfrmSMSView() override;

    // ---- Offered to the main window ---------------------------------------
    // Before every show: empty rows, callback and text; the number in row 1.
    void OpenWith(const QString &number);
    // Any thread: reload the inbox shortly when it is showing.
    void RefreshInboxSoon();
    // The store's messages changed elsewhere: the box shown reloads.
    void RefreshShownBox();
    // Any thread: a send is under way (the controller then fetches nothing).
    bool IsSending() const { return sending_->load(); }
    // The main window closes the window (modem gone, program ending): a send
    // under way stops first.
    void ForceClose();
    // The flag itself, for a hook that may outlive the window.
    std::shared_ptr<std::atomic<bool>> SendingFlag() const { return sending_; }
    void UseSendingFlag(std::shared_ptr<std::atomic<bool>> flag);

    // ---- Handlers (the tests drive them too) --------------------------------
    void m_btnNewClick();
    void m_btnInboxClick();
    void m_btnOutBoxClick();
    void m_btnSendClick();
    void m_btnClearClick();
    void m_btnPBClick();
    void m_btnReplyClick();
    void m_btnResendClick();
    void m_btnDelClick();
    void m_btnPBAddClick();

    TSMSViewMode ViewMode() const { return viewMode_; }
    const TSMSSendChain &Chain() const { return chain_; }
    TufrmSMSProgress *Progress() const { return progress_; }
    TfrmSMSPBDlg *Picker() const { return picker_; }
    TSMSListModel *ListModel() const { return model_; }
    // The number in a destination row (1..10).
    QString NumberRow(int row) const;

    // Message boxes; tests replace them. `ask` answers a Yes/No question.
    std::function<bool(const QString &)> ask;
    std::function<void(const QString &)> tellError;

    // ---- Controls (names of the form) ----------------------------------------
    QToolButton *m_btnNew, *m_btnInbox, *m_btnOutBox;
    QPushButton *m_btnSend, *m_btnClear, *m_btnPB, *m_btnReply, *m_btnResend, *m_btnDel, *m_btnPBAdd, *m_btnClose;
    QToolButton *btnClose;
    QPlainTextEdit *m_edtText;
    QTableWidget *m_gridNumber;
    QLineEdit *m_edtSenderNumber;
    QTableView *m_lstList;
    QLabel *m_stcInfo, *m_stcCount;
    QLabel *lblTitle, *lblSender;
    QTimer tmrRPTCheck, tmrDelivery, tmrUpdateInbox;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // ---- TSMSSendEnvironment ------------------------------------------------
    void StageAndRequestSend(const tSendSMS &part, int send) override;
    void RequestSendState(int send) override;
    void RequestDeliveryState(int send) override;
    void WithdrawSend(int send) override;
    void StartReportTimer() override { tmrRPTCheck.start(); }
    void StopReportTimer() override { tmrRPTCheck.stop(); }
    void StartDeliveryTimer() override { tmrDelivery.start(); }
    void StopDeliveryTimer() override { tmrDelivery.stop(); }
    void StoreSent(const tSendSMS &part) override;
    void SaveReferenceCounter() override;
    void ShowDelivered() override;
    void SetWindowEnabled(bool enabled) override;
    void ProgressStart(int total) override;
    void ProgressAdvance(const std::string &displayName) override;
    void ProgressFinish(bool success) override;

    void BuildControls();
    void ApplyLook();
    void ApplyTexts();
    void FormShow();
    void ShowViewControls(TSMSViewMode mode);
    void EnterCompose(bool keepNumbers);
    void LoadBox(int box);
    void ReloadInbox();
    void ShowCounter();
    void OnTextChanged();
    void OnRowSelected();
    void OnSendState(TSMSSendState state, int send);
    void OnPicked(const std::string &number);

    int SelectedRow() const;
    std::vector<int> SelectedRows() const;
    void SetNumberRow(int row, const QString &number);
    // Enter in a destination row: on to the next row, or from the last one
    // to the callback number.
    void NextNumberField();
    // Ctrl+Enter anywhere in the window.
    void SendShortcut();
    std::vector<std::string> NumberRows() const;
    void ClosePicker();
    void UpdateSendingFlag();
    std::string OwnNumber() const;

    TSMSWindowHost &host_;
    TSMSViewTiming timing_;
    TSMSSendChain chain_;
    TSMSViewMode viewMode_ = TSMSViewMode::Compose;
    bool keepNumbers_ = false;
    bool textGuard_ = false;
    std::uint32_t *referenceCounter_ = nullptr;  // the counter of the send being built
    TSMSListModel *model_ = nullptr;
    TufrmSMSProgress *progress_ = nullptr;
    TfrmSMSPBDlg *picker_ = nullptr;
    std::shared_ptr<std::atomic<bool>> sending_ = std::make_shared<std::atomic<bool>>(false);

    TSMSSendRequests requests_;
};

}  // namespace tessaro
