// Installs the message window over the modem session.

#include "ModalRunner.h"
#include "ModemSession.h"
#include "UMTSOperations.h"
#include "WindowDirectory.h"
#include "uSMSView.h"

#include <atomic>
#include <memory>

namespace tessaro {

namespace {

// The session as the message window sees it. Once the program closes, the
// store and the controller are no longer handed out.
class TSessionSMSHost : public TSMSWindowHost {
public:
    explicit TSessionSMSHost(TWindowContext &context) : context_(context) {}
    TDM *Store() override { return alive_ ? context_.session.Store() : nullptr; }
    TUMTSOperations *UMTS() override
    {
        TUMTSOperations &operations = context_.session.Operations();
        return alive_ && operations.Attached() ? &operations : nullptr;
    }
    TConfigInfo_Type &Config() override { return context_.session.Config(); }
    void SaveSMSUniqueID() override { context_.session.SaveSMSUniqueID(); }
    void ClearSMSHighlight() override { context_.session.ClearNewMessageAlert(); }
    void ShowBalloon(const QString &text) override { context_.session.ShowBalloon(text); }
    void OpenPhonebookWith(const QString &number) override
    {
        context_.windows.OpenSoon(TWindowKind::Phonebook, number);
    }
    void ProgramClosing() { alive_ = false; }

private:
    TWindowContext context_;
    bool alive_ = true;
};

// Owns the message window: created the first time it is needed, kept for the
// rest of the run.
class TSMSWindowHolder : public QObject {
public:
    explicit TSMSWindowHolder(TWindowContext &context)
        : QObject(context.parent ? static_cast<QObject *>(context.parent) : &context.session),
          context_(context),
          host_(context)
    {
        TModemSession &session = context.session;
        connect(&session, &TModemSession::runStateChanged, this, [this] {
            if (context_.session.RunningState() != TModemSession::Closing)
                return;
            if (TfrmSMSView *view = view_.load())
                view->ForceClose();
            host_.ProgramClosing();
        });
        // An arrival reloads an open inbox; a lost port closes the window.
        connect(&session, &TModemSession::newMessageArrived, this, [this] {
            if (TfrmSMSView *view = view_.load())
                view->RefreshInboxSoon();
        });
        connect(&session, &TModemSession::messagesChanged, this, [this] {
            if (TfrmSMSView *view = view_.load())
                view->RefreshShownBox();
        });
        connect(&session, &TModemSession::umtsPortLost, this, [this] {
            if (TfrmSMSView *view = view_.load())
                view->ForceClose();
        });
    }
    ~TSMSWindowHolder() override { delete view_.exchange(nullptr); }

    void Open(const QString &number)
    {
        TfrmSMSView *view = view_.load();
        if (!view) {
            view = new TfrmSMSView(host_);
            // Read by the UMTS worker: the session keeps the flag.
            view->UseSendingFlag(context_.session.MessageSendingFlag());
            view_.store(view);
        }
        view->OpenWith(number);
        context_.modal.Run(*view);
    }

private:
    TWindowContext context_;
    TSessionSMSHost host_;
    std::atomic<TfrmSMSView *> view_{nullptr};
};

}  // namespace

void InstallSMSWindow(TWindowContext &context)
{
    auto *holder = new TSMSWindowHolder(context);
    context.windows.Register(TWindowKind::Messages, [holder](const QString &number) { holder->Open(number); });
}

}  // namespace tessaro
