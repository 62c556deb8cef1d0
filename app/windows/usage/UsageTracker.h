#pragma once

// The usage side of the main window: follows the data call into Usage.db,
// warns and cuts off by the plan, redials after a drop, feeds the live graph
// and opens the usage window.

#include "TrafficRules.h"
#include "UsageMeter.h"

#include "TrafficDisplay.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <memory>

class QToolButton;

namespace tessaro {

class TfConMain;
class TTrafficGraph;
class TfUsageWindow;
struct TCallEvent;

class TUsageTracker : public QObject {
    Q_OBJECT
public:
    // `usageDb` and `configFile`: Usage.db and Config.ini.
    TUsageTracker(TfConMain &window, std::filesystem::path usageDb, std::filesystem::path configFile);
    ~TUsageTracker() override;

    void OnCallEvent(const TCallEvent &event);
    void OpenWindow();
    // The plan as edited in the usage window: kept, saved in Config.ini.
    bool ApplyPlan(const TPlanSettings &plan);

    TUsageMeter *Meter() { return meter_.get(); }
    TUsageLedger *Ledger() { return ledger_.get(); }
    TTrafficGraph *Graph() { return graph_; }
    QToolButton *GraphToggle() { return graphToggle_; }
    QToolButton *UsageButton() { return usageButton_; }
    const TReconnectPlan &Reconnect() const { return reconnect_; }
    QTimer &ReconnectTimer() { return reconnectTimer_; }
    // Today by the wall clock; tests set their own.
    std::function<TDay()> today;
    // The monotonic clock the redial plan measures calls with; tests set their own.
    std::function<TReconnectPlan::Clock::time_point()> now;
    // The tray balloons of the usage side; tests set their own.
    std::function<void(const QString &)> balloon;

private:
    void AddControls();
    void ApplyTexts();  // captions in the current language
    void Redial();
    void StopRedial();
    void RedialsUsedUp();
    bool CutOffActive();

    TfConMain &window_;
    std::filesystem::path configFile_;
    std::unique_ptr<TUsageLedger> ledger_;
    std::unique_ptr<TUsageMeter> meter_;
    TTrafficTotals totals_;
    TReconnectPlan reconnect_;
    QTimer reconnectTimer_;
    bool cutOffPending_ = false;
    TTrafficGraph *graph_ = nullptr;
    QToolButton *graphToggle_ = nullptr;
    QToolButton *usageButton_ = nullptr;
    QPointer<TfUsageWindow> open_;
};

// Plugs the tracker into the main window (see WindowsWiring).
void InstallUsageWindow(TfConMain &window);

// The tracker of an installed main window (null when Usage.db could not be opened).
TUsageTracker *UsageTrackerOf(TfConMain &window);

}  // namespace tessaro
