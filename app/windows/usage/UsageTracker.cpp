/*
 * Counts the data each call uses and redials after a dropped call. InstallUsageWindow creates a
 * tracker as a child of the main window and adds a handler to the window's callEvents. Each Up,
 * Sample or Down event becomes running totals. These go to the meter, the graph and any open usage
 * window. A Down event is also handed to the reconnect plan, whose waits arm a single-shot timer
 * that calls Redial. The meter answers through onWarning and onCutOff with balloons and a deferred
 * hang-up. The today, now and balloon hooks are plain std::function members that tests replace
 * after construction.
 */
#include "UsageTracker.h"

#include "AppPaths.h"
#include "CallEvents.h"
#include "ConMain.h"
#include "ConfigFile.h"
#include "DebugOutput.h"
#include "PlanConfig.h"
#include "QtText.h"
#include "TrafficGraph.h"
#include "UsageWindow.h"

#include <QPointer>

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <chrono>
#include <ctime>

namespace tessaro {

namespace {

// tm_year counts from 1900 and tm_mon from 0, so tm_mon 0 becomes month 1.
TDay LocalToday()
{
    const std::time_t now = std::time(nullptr);
    // localtime_r fills this caller-owned struct instead of the shared static buffer that
    // std::localtime returns.
    std::tm local{};
    ::localtime_r(&now, &local);
    return TDay{std::chrono::year{local.tm_year + 1900}, std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

}  // namespace

// The main window becomes the QObject parent, so the tracker is deleted with it. The default hooks
// are the wall-clock day, the reconnect plan's clock and the window's tray balloon.
TUsageTracker::TUsageTracker(TfConMain &window, std::filesystem::path usageDb, std::filesystem::path configFile)
    : QObject(&window),
      today(LocalToday),
      now([] { return TReconnectPlan::Clock::now(); }),
      balloon([&window](const QString &text) { window.ShowTrayBalloon(text); }),
      window_(window),
      configFile_(std::move(configFile))
{
    // UsageTrackerOf looks the tracker up by this name among the window's direct children.
    setObjectName(QStringLiteral("usageTracker"));
    // The ledger is created before the meter because the meter is given *ledger_. Since ledger_ is
    // declared first, meter_ is also destroyed first.
    ledger_ = std::make_unique<TUsageLedger>(usageDb.string());
    meter_ = std::make_unique<TUsageMeter>(*ledger_, LoadPlanSettings(configFile_));
    meter_->onWarning = [this](int percent) {
        balloon(QExtraText("TN_USAGE_WARNING", "%1% of this cycle's data allowance is used.").arg(percent));
    };
    // Every cut-off report cancels a waiting redial. cutOffPending_ keeps later reports from
    // queuing a second hang-up before the first queued one has run.
    meter_->onCutOff = [this] {
        StopRedial();
        if (cutOffPending_)
            return;
        // Hung up once the data call's handler that sampled has returned: it
        // may be the one still bringing the call up.
        cutOffPending_ = true;
        // With a zero delay this runs once control is back in the event loop. Being tied to this,
        // it is dropped if the tracker is gone. There is nothing to end when a hang-up is already
        // under way or the disconnect button is hidden.
        QTimer::singleShot(0, this, [this] {
            cutOffPending_ = false;
            if (window_.DataCallHangingUp() || !window_.btnMainDataDisconnection->isVisible())
                return;
            balloon(QExtraText("TN_USAGE_CUT_OFF",
                               "The data allowance of this cycle is used up: the connection was ended."));
            window_.btnMainDataDisconnectionClick();
        });
    };
    // Each wait is armed explicitly with the interval the reconnect plan returns, by OnCallEvent
    // or by Redial.
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, &TUsageTracker::Redial);
    AddControls();
}

TUsageTracker::~TUsageTracker() = default;

void TUsageTracker::ApplyTexts()
{
    graphToggle_->setText(QExtraText("TN_GRAPH_TOGGLE", "Graph"));
    graphToggle_->setToolTip(QExtraText("TN_GRAPH_TOOLTIP", "Show the traffic of the last minutes"));
    graphToggle_->setAccessibleName(graphToggle_->toolTip());
    usageButton_->setText(QExtraText("TN_USAGE_BUTTON", "Data usage"));
    usageButton_->setToolTip(QExtraText("TN_USAGE_TOOLTIP", "Data used in this billing cycle"));
    usageButton_->setAccessibleName(usageButton_->toolTip());
}

void TUsageTracker::AddControls()
{
    // Below the traffic panel's figures: the graph toggle, the usage window's
    // button, and the graph itself (hidden until asked for).
    auto *panel = window_.lblReceivedMax->parentWidget();
    auto *grid = panel ? qobject_cast<QGridLayout *>(panel->layout()) : nullptr;
    // Without a grid layout no controls are made, and graph_ and the buttons stay null;
    // OnCallEvent checks graph_ for this reason.
    if (!grid)
        return;
    graphToggle_ = new QToolButton(panel);
    graphToggle_->setObjectName(QStringLiteral("btnTrafficGraph"));
    graphToggle_->setCheckable(true);
    graphToggle_->setAutoRaise(true);
    usageButton_ = new QToolButton(panel);
    usageButton_->setObjectName(QStringLiteral("btnDataUsage"));
    usageButton_->setAutoRaise(true);
    ApplyTexts();
    // Installed before the language file is read: the texts follow it.
    window_.captionsApplied.push_back([self = QPointer<TUsageTracker>(this)] {
        if (self)
            self->ApplyTexts();
    });
    graph_ = new TTrafficGraph(panel);
    graph_->hide();
    // The buttons go into the first free row and the graph into the row below; both span three
    // columns.
    const int row = grid->rowCount();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(graphToggle_);
    buttons->addStretch(1);
    buttons->addWidget(usageButton_);
    grid->addLayout(buttons, row, 0, 1, 3);
    grid->addWidget(graph_, row + 1, 0, 1, 3);
    connect(graphToggle_, &QToolButton::toggled, this, [this](bool on) {
        graph_->setVisible(on);
        // The top window is resized so that showing the graph grows it and hiding the graph
        // shrinks it back.
        if (QWidget *top = window_.window(); top && top->layout())
            top->adjustSize();
    });
    connect(usageButton_, &QToolButton::clicked, this, &TUsageTracker::OpenWindow);
    // A person who disconnects, dials or picks a network kind themselves
    // ends any waiting redial.
    connect(window_.btnMainDataDisconnection, &QPushButton::clicked, this, &TUsageTracker::StopRedial);
    connect(window_.btnMainDataConnection, &QPushButton::clicked, this, &TUsageTracker::StopRedial);
    connect(window_.rbtWCDMA, &QRadioButton::clicked, this, &TUsageTracker::StopRedial);
    connect(window_.rbtCDMA, &QRadioButton::clicked, this, &TUsageTracker::StopRedial);
}

void TUsageTracker::StopRedial()
{
    reconnect_.Stop();
    reconnectTimer_.stop();
}

// Asks the meter afresh each time, using the day given by the today hook.
bool TUsageTracker::CutOffActive() { return meter_->Verdict(today()).cutOff; }

void TUsageTracker::OnCallEvent(const TCallEvent &event)
{
    ConnectionStatistics sample;
    sample.durationMs = event.durationMs;
    sample.bytesSent = event.bytesSent;
    sample.bytesReceived = event.bytesReceived;
    // A failure in the meter or ledger is only logged, so it never escapes into the window's
    // call-event handlers.
    try {
        switch (event.kind) {
        case TCallEvent::Kind::Up: {
            // A new call counts from zero, so totals_ is reset before the first sample is added.
            totals_.Reset();
            const auto totals = totals_.Update(sample);
            meter_->CallStarted(std::to_string(event.handle), TUsageMeter::Clock::now(), event.leftover);
            // A leftover call is sampled into the meter at once and not reported to the reconnect
            // plan. Otherwise the plan records the call coming up at now(), and any waiting redial
            // is stopped.
            if (event.leftover)
                meter_->Sample(totals.received, totals.sent, today(), TUsageMeter::Clock::now());
            else
                reconnect_.CallUp(now()), reconnectTimer_.stop();
            if (graph_)
                graph_->Restart();
            break;
        }
        case TCallEvent::Kind::Sample: {
            const auto totals = totals_.Update(sample);
            meter_->Sample(totals.received, totals.sent, today(), TUsageMeter::Clock::now());
            if (graph_)
                graph_->AddSample(event.durationMs, event.bytesReceived, event.bytesSent);
            if (open_)
                open_->Refresh();
            break;
        }
        case TCallEvent::Kind::Down: {
            const auto totals = totals_.Update(sample);
            meter_->CallEnded(totals.received, totals.sent, today());
            if (open_)
                open_->Refresh();
            // The plan decides from whether the person hung up, the plan's reconnect flag, the
            // cut-off and the call kind. A wait arms the timer (5000 ms for a first drop in the
            // tests), and a give-up shows the balloon.
            const auto down =
                reconnect_.CallDown(event.userAsked, meter_->Plan().reconnect, CutOffActive(), event.cdma, now());
            if (down.wait)
                reconnectTimer_.start(std::chrono::duration_cast<std::chrono::milliseconds>(*down.wait));
            else if (down.gaveUp)
                RedialsUsedUp();
            break;
        }
        }
    } catch (const std::exception &e) {
        DebugOutput(std::string("Usage : ") + e.what());
    }
}

void TUsageTracker::Redial()
{
    // readyToDial needs the connect button shown and enabled, with no connect or hang-up already
    // under way.
    TReconnectPlan::Conditions conditions;
    conditions.enabled = meter_->Plan().reconnect;
    conditions.cutOffActive = CutOffActive();
    conditions.modalWindowOpen = window_.ModalWindowOpen();
    conditions.pinPromptOpen = window_.PINPromptOpen();
    conditions.networkOperation = window_.WaitingDialogShowing();
    conditions.readyToDial = window_.btnMainDataConnection->isVisible() &&
                             window_.btnMainDataConnection->isEnabled() && !window_.DataCallConnectRequested() &&
                             !window_.DataCallHangingUp();
    const TReconnectPlan::Step step = reconnect_.Due(conditions);
    // The timer is re-armed before acting, so the plan keeps stepping when this step only waits,
    // skips or is postponed.
    if (step.next)
        reconnectTimer_.start(std::chrono::duration_cast<std::chrono::milliseconds>(*step.next));
    switch (step.action) {
    case TReconnectPlan::Action::Dial:
        DebugOutput("Usage : dialling again after a dropped call");
        window_.RedialDataCall(step.cdma);
        break;
    case TReconnectPlan::Action::GiveUp: RedialsUsedUp(); break;
    case TReconnectPlan::Action::Skip:  // the modem is not ready: the next step tries again
    case TReconnectPlan::Action::Wait:
    case TReconnectPlan::Action::None: break;
    }
}

void TUsageTracker::RedialsUsedUp()
{
    DebugOutput("Usage : no further redials");
    // The balloon names the plan's maximum number of failed redials.
    balloon(QExtraText("TN_REDIAL_GAVE_UP", "The connection could not be kept up after %1 attempts to reconnect; "
                                            "no further attempts are made. Press Connect to try again.")
                .arg(TReconnectPlan::kMaxFailedRedials));
}

bool TUsageTracker::ApplyPlan(const TPlanSettings &plan)
{
    // The meter takes the new plan even when saving it fails; the return value reports only the
    // save. Turning reconnect off also cancels a waiting redial.
    meter_->SetPlan(plan);
    if (!plan.reconnect)
        StopRedial();
    return SavePlanSettings(configFile_, plan);
}

void TUsageTracker::OpenWindow()
{
    // Only one usage window exists at a time. WA_DeleteOnClose deletes it on close, which clears
    // the QPointer open_, so the next click builds a fresh window.
    if (open_) {
        open_->raise();
        open_->activateWindow();
        return;
    }
    auto *usage = new TfUsageWindow(*this, &window_);
    usage->setAttribute(Qt::WA_DeleteOnClose);
    open_ = usage;
    usage->show();
}

TUsageTracker *UsageTrackerOf(TfConMain &window)
{
    // This is null when no tracker was installed, for instance when its construction threw.
    return window.findChild<TUsageTracker *>(QStringLiteral("usageTracker"), Qt::FindDirectChildrenOnly);
}

void InstallUsageWindow(TfConMain &window)
{
    std::error_code error;
    EnsureDataDirectory(error);
    // If construction throws, the error is logged and no handler is added. The handler captures
    // the raw tracker pointer, which the window owns as a child.
    try {
        auto *tracker = new TUsageTracker(window, DataDirectory() / "Usage.db", ConfigFilePath());
        window.callEvents.push_back([tracker](const TCallEvent &event) { tracker->OnCallEvent(event); });
    } catch (const std::exception &e) {
        DebugOutput(std::string("Usage : ") + e.what());
    }
}

}  // namespace tessaro
