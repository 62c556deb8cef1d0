#pragma once

// The usage accounting of the data call: follows the call into Usage.db,
// warns and cuts off by the plan, and redials after a drop. Qt Core only;
// the modem session owns it and the usage window reads it.

#include "TrafficRules.h"
#include "UsageMeter.h"

#include "TrafficDisplay.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>

namespace tessaro {

struct TCallEvent;

// What the tracker asks of the data call's owner (GUI thread).
class TUsageCallControl {
public:
    virtual ~TUsageCallControl() = default;

    // A call is up and no hang-up runs: the cut-off may end it.
    virtual bool CallHeld() const = 0;
    // Ends the call as the Disconnect button does.
    virtual void EndCall() = 0;

    struct TRedialReadiness {
        bool userBusy = false;          // a modal window holds the person
        bool pinPromptOpen = false;
        bool networkOperation = false;  // search, selection, mode change
        bool readyToDial = false;       // modem ready, no dial or hang-up under way
    };
    virtual TRedialReadiness RedialReadiness() const = 0;
    // Dials again on the kind the dropped call used.
    virtual void Redial(bool cdma) = 0;
};

class TUsageTracker : public QObject {
    Q_OBJECT
public:
    // `usageDb` and `configFile`: Usage.db and Config.ini. Throws when
    // Usage.db cannot be opened.
    TUsageTracker(TUsageCallControl &call, std::filesystem::path usageDb, std::filesystem::path configFile);
    ~TUsageTracker() override;

    void OnCallEvent(const TCallEvent &event);
    // The plan as edited in the usage window: kept, saved in Config.ini.
    bool ApplyPlan(const TPlanSettings &plan);
    // A waiting redial ends (a person dialled, hung up or picked a kind).
    void StopRedial();

    TUsageMeter *Meter() { return meter_.get(); }
    TUsageLedger *Ledger() { return ledger_.get(); }
    const TReconnectPlan &Reconnect() const { return reconnect_; }
    QTimer &ReconnectTimer() { return reconnectTimer_; }
    // Today by the wall clock; tests set their own.
    std::function<TDay()> today;
    // The monotonic clock the redial plan measures calls with; tests set their own.
    std::function<TReconnectPlan::Clock::time_point()> now;
    // How the user is told (the session's balloons); tests set their own.
    std::function<void(const QString &)> balloon;

Q_SIGNALS:
    // The figures changed (a sample or the end of a call was counted).
    void figuresChanged();

private:
    void Tell(const QString &text);
    void Redial();
    void RedialsUsedUp();
    bool CutOffActive();

    TUsageCallControl &call_;
    std::filesystem::path configFile_;
    std::unique_ptr<TUsageLedger> ledger_;
    std::unique_ptr<TUsageMeter> meter_;
    TTrafficTotals totals_;
    TReconnectPlan reconnect_;
    QTimer reconnectTimer_;
    bool cutOffPending_ = false;
};

}  // namespace tessaro
