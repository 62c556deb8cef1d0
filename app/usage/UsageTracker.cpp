/*
 * Links the data call's events to usage accounting and automatic redialling. OnCallEvent folds
 * each event's counters into running totals and passes them to the meter, which writes to the
 * ledger. On a drop it asks the redial plan whether and when to dial again, and the single-shot
 * reconnect timer then drives Redial, which rechecks the conditions at every step. The meter's
 * warning and cut-off callbacks, set in the constructor, reach the person through the optional
 * `balloon` callback. The `today` and `now` members are the clocks used throughout and can be
 * replaced.
 */
#include "UsageTracker.h"

#include "CallEvents.h"
#include "DebugOutput.h"
#include "LanguageTexts.h"
#include "PlanConfig.h"

#include <chrono>
#include <ctime>

namespace tessaro {

namespace {

TDay LocalToday()
{
    // localtime_r gives the local calendar date; tm_year counts from 1900 and tm_mon from 0, hence
    // the offsets.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return TDay{std::chrono::year{local.tm_year + 1900}, std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

QString Extra(std::string_view key, std::string_view english)
{
    return QString::fromStdString(ExtraText(key, english));
}

}  // namespace

TUsageTracker::TUsageTracker(TUsageCallControl &call, std::filesystem::path usageDb, std::filesystem::path configFile)
    : today(LocalToday),
      now([] { return TReconnectPlan::Clock::now(); }),
      call_(call),
      configFile_(std::move(configFile))
{
    setObjectName(QStringLiteral("usageTracker"));
    // The meter holds a reference to the ledger, so the ledger is built first; its member is
    // declared earlier, so it is also destroyed after the meter.
    ledger_ = std::make_unique<TUsageLedger>(usageDb.string());
    meter_ = std::make_unique<TUsageMeter>(*ledger_, LoadPlanSettings(configFile_));
    meter_->onWarning = [this](int percent) {
        Tell(Extra("TN_USAGE_WARNING", "%1% of this cycle's data allowance is used.").arg(percent));
    };
    meter_->onCutOff = [this] {
        StopRedial();
        // Further cut-off callbacks before the queued hang-up runs queue nothing more.
        if (cutOffPending_)
            return;
        // Hung up once the data call's handler that sampled has returned: it
        // may be the one still bringing the call up.
        cutOffPending_ = true;
        // A zero-delay single shot runs after the current handler returns. With `this` as the
        // context, the job is dropped if the tracker is destroyed first.
        QTimer::singleShot(0, this, [this] {
            cutOffPending_ = false;
            // The call may have ended, or a hang-up started, in the meantime.
            if (!call_.CallHeld())
                return;
            Tell(Extra("TN_USAGE_CUT_OFF", "The data allowance of this cycle is used up: the connection was ended."));
            call_.EndCall();
        });
    };
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, &TUsageTracker::Redial);
}

TUsageTracker::~TUsageTracker() = default;

void TUsageTracker::Tell(const QString &text)
{
    if (balloon)
        balloon(text);
}

void TUsageTracker::StopRedial()
{
    reconnect_.Stop();
    reconnectTimer_.stop();
}

bool TUsageTracker::CutOffActive() { return meter_->Verdict(today()).cutOff; }

void TUsageTracker::OnCallEvent(const TCallEvent &event)
{
    ConnectionStatistics sample;
    sample.durationMs = event.durationMs;
    sample.bytesSent = event.bytesSent;
    sample.bytesReceived = event.bytesReceived;
    try {
        switch (event.kind) {
        case TCallEvent::Kind::Up: {
            // Every new link's counters start from nothing, so the running totals restart.
            totals_.Reset();
            const auto totals = totals_.Update(sample);
            meter_->CallStarted(std::to_string(event.handle), TUsageMeter::Clock::now(), event.leftover);
            // A leftover call from an earlier run is sampled at once, so the bytes it moved since
            // the last write are counted. Only a fresh call reports success to the redial plan and
            // stops a pending redial timer; both run through the comma operator.
            if (event.leftover)
                meter_->Sample(totals.received, totals.sent, today(), TUsageMeter::Clock::now());
            else
                reconnect_.CallUp(now()), reconnectTimer_.stop();
            break;
        }
        case TCallEvent::Kind::Sample: {
            const auto totals = totals_.Update(sample);
            meter_->Sample(totals.received, totals.sent, today(), TUsageMeter::Clock::now());
            emit figuresChanged();
            break;
        }
        case TCallEvent::Kind::Down: {
            const auto totals = totals_.Update(sample);
            meter_->CallEnded(totals.received, totals.sent, today());
            emit figuresChanged();
            // Passing CutOffActive keeps the plan from scheduling a redial once the allowance is
            // used up. The result holds either a wait for the timer or the give-up flag.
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
    const TUsageCallControl::TRedialReadiness readiness = call_.RedialReadiness();
    TReconnectPlan::Conditions conditions;
    conditions.enabled = meter_->Plan().reconnect;
    conditions.cutOffActive = CutOffActive();
    conditions.modalWindowOpen = readiness.userBusy;
    conditions.pinPromptOpen = readiness.pinPromptOpen;
    conditions.networkOperation = readiness.networkOperation;
    conditions.readyToDial = readiness.readyToDial;
    const TReconnectPlan::Step step = reconnect_.Due(conditions);
    // The timer is rearmed before dialling, so a redial that never brings a call up still leads to
    // the plan's next step, which can give up.
    if (step.next)
        reconnectTimer_.start(std::chrono::duration_cast<std::chrono::milliseconds>(*step.next));
    switch (step.action) {
    case TReconnectPlan::Action::Dial:
        DebugOutput("Usage : dialling again after a dropped call");
        call_.Redial(step.cdma);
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
    Tell(Extra("TN_REDIAL_GAVE_UP", "The connection could not be kept up after %1 attempts to reconnect; "
                                    "no further attempts are made. Press Connect to try again.")
             .arg(TReconnectPlan::kMaxFailedRedials));
}

bool TUsageTracker::ApplyPlan(const TPlanSettings &plan)
{
    meter_->SetPlan(plan);
    if (!plan.reconnect)
        StopRedial();
    // The new plan is already in force; the result reports only whether Config.ini was written.
    return SavePlanSettings(configFile_, plan);
}

}  // namespace tessaro
