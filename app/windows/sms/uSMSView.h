#pragma once

// TfrmSMSView: the message window. Three views (compose, inbox, outbox) over
// the store's message boxes; sending goes part by part through the UMTS
// controller, which answers with 1351 results. The rules live in
// uSMSViewLogic (TSMSSendChain and friends); this class loads controls, reads
// them back and forwards events.
//
// Threads: everything runs on the GUI thread, except RefreshInboxSoon (the
// arrival handler calls it from the UMTS worker) and the controller's 1351
// sends, which the result proxy hands to the GUI thread; the results of a
// send's own requests come the same way, through their tickets, with the
// send's number. IsSending() reads an atomic and may be called from any
// thread.

#include "MainWindowLink.h"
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
class TUMTSModule;
class TGuiDispatcher;
class TSMSListModel;
class TfrmSMSPBDlg;
class TufrmSMSProgress;
struct TConfigInfo_Type;

// What the message window needs of the main window.
class TSMSWindowHost {
public:
    virtual ~TSMSWindowHost() = default;
    virtual TDM *Store() = 0;             // null while there is none
    virtual TUMTSModule *UMTS() = 0;      // null while there is none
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

class TfrmSMSView : public QDialog, public TMessageTarget, private TSMSSendEnvironment {
    Q_OBJECT
public:
    explicit TfrmSMSView(TSMSWindowHost &host, TSMSViewTiming timing = {}, QWidget *parent = nullptr);
    ~TfrmSMSView() override;

    // ---- Offered to the main window ---------------------------------------
    // Before every show: empty rows, callback and text; the number in row 1.
    void OpenWith(const QString &number);
    // Any thread: reload the inbox shortly when it is showing.
    void RefreshInboxSoon();
    // Any thread: a send is under way (the controller then fetches nothing).
    bool IsSending() const { return sending_->load(); }
    // The main window closes the window (modem gone, program ending): a send
    // under way stops first.
    void ForceClose();
    // The flag itself, for a hook that may outlive the window.
    std::shared_ptr<std::atomic<bool>> SendingFlag() const { return sending_; }
    void UseSendingFlag(std::shared_ptr<std::atomic<bool>> flag);

    // ---- TMessageTarget: 1351 results (GUI thread) -------------------------
    std::intptr_t Send(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) override;
    void Post(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) override;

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
    void OnUMTSResult(std::intptr_t code, std::intptr_t value);
    void OnSendResult(std::intptr_t code, std::intptr_t value, int send);
    // Queues a message request of the send numbered `send` (with its part
    // for code 6).
    void RequestFromController(std::uint16_t code, int send, const tSendSMS *part = nullptr);
    void ControllerGone(std::uint16_t code, int send);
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

    // The controller's 1351 sends come through this proxy; it outlives the
    // window when a controller still holds it, and then ignores them.
    class TResultProxy;
    std::shared_ptr<TResultProxy> proxy_;
    class TSendTicket;
    // Set once the send numbered withdrawableSend_ is stopped; its part
    // requests read it on the worker.
    int withdrawableSend_ = 0;
    std::shared_ptr<std::atomic<bool>> sendWithdrawn_;
    std::unique_ptr<TGuiDispatcher> dispatcher_;
};

}  // namespace tessaro
