// Plugs the message window into the main window's hooks.

#include "ConMain.h"
#include "UMTSOperations.h"
#include "uSMSView.h"

#include <atomic>
#include <memory>

namespace tessaro {

namespace {

// The main window as the message window sees it. Once the main window has
// closed (the program is ending) the store and the controller are no longer
// handed out.
class TConMainSMSHost : public TSMSWindowHost {
public:
    explicit TConMainSMSHost(TfConMain &window) : window_(window) {}
    TDM *Store() override { return alive_ ? window_.Store() : nullptr; }
    TUMTSOperations *UMTS() override
    {
        TUMTSOperations &operations = window_.UMTSOperations();
        return alive_ && operations.Attached() ? &operations : nullptr;
    }
    TConfigInfo_Type &Config() override { return window_.Config(); }
    void SaveSMSUniqueID() override { window_.SaveSMSUniqueID(); }
    void ClearSMSHighlight() override { window_.ClearSMSHighlight(); }
    void ShowBalloon(const QString &text) override { window_.ShowTrayBalloon(text); }
    void OpenPhonebookWith(const QString &number) override { window_.OpenPhonebookWith(number); }
    void MainWindowClosed() { alive_ = false; }

private:
    TfConMain &window_;
    bool alive_ = true;
};

// Owns the message window: created the first time it is needed, kept for the
// rest of the run.
class TSMSWindowHolder : public QObject {
public:
    explicit TSMSWindowHolder(TfConMain &window) : QObject(&window), window_(window), host_(window)
    {
        connect(&window, &TfConMain::closed, this, [this] {
            if (TfrmSMSView *view = view_.load())
                view->ForceClose();
            host_.MainWindowClosed();
        });
    }
    ~TSMSWindowHolder() override { delete view_.exchange(nullptr); }

    void Open(const QString &number)
    {
        TfrmSMSView *view = view_.load();
        if (!view) {
            view = new TfrmSMSView(host_);
            view->UseSendingFlag(busy_);
            view_.store(view);
        }
        view->OpenWith(number);
        window_.runModal(*view);
    }
    // Any thread.
    TfrmSMSView *Existing() const { return view_.load(); }
    const std::shared_ptr<std::atomic<bool>> &Busy() const { return busy_; }

private:
    TfConMain &window_;
    TConMainSMSHost host_;
    std::atomic<TfrmSMSView *> view_{nullptr};
    std::shared_ptr<std::atomic<bool>> busy_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

void InstallSMSWindow(TfConMain &window)
{
    auto *holder = new TSMSWindowHolder(window);
    window.openSMSWindow = [holder](const QString &number) { holder->Open(number); };
    window.refreshInbox = [holder] {
        if (TfrmSMSView *view = holder->Existing())
            view->RefreshInboxSoon();
    };
    window.closeMessagingWindows.push_back([holder] {
        if (TfrmSMSView *view = holder->Existing())
            view->ForceClose();
    });
    // Asked from the UMTS worker: reads only the shared flag, which outlives
    // the window and the holder.
    window.messageWindowBusy = [busy = holder->Busy()] { return busy->load(); };
}

}  // namespace tessaro
