/*
 * Turns a service status read and the controller's current column into display actions, a new
 * no-service count and an optional next state, and separately decides whether a polled card still
 * counts as present. EvaluateService picks one builder per status value; each builder starts from
 * the incoming count and no state change, so a column that sets neither leaves both as they were.
 * An ActionList collects the actions in order and drops the conditional ones while the CDMA side
 * carries a call. PollCard keeps its counters in the caller's variables, so the same two must be
 * passed on every cycle.
 */
#include "uUMTSServiceRules.h"

namespace tessaro {

namespace {

using Kind = TServiceAction::Kind;
namespace text = controllertext;

// Collects the actions of one evaluation. Steps marked conditional are left
// out while the CDMA side carries a call, so that the UMTS side does not
// overwrite its status text.
class ActionList {
public:
    // Only a reference to the facts is kept, so the list must not outlive the facts it was built
    // from.
    explicit ActionList(const TServiceFacts &facts) : facts_(facts) {}

    ActionList &add(TServiceAction action)
    {
        actions_.push_back(action);
        return *this;
    }
    ActionList &addUnlessCDMAInData(TServiceAction action)
    {
        if (!facts_.cdmaInData)
            actions_.push_back(action);
        return *this;
    }
    // 1332, only in manual mode: 1 when CDMA is the selected kind, else 0.
    ActionList &selectModeRadio()
    {
        if (facts_.manualMode)
            actions_.push_back({Kind::SelectModeRadio, facts_.cdmaSelected ? 1 : 0});
        return *this;
    }
    // Moves the collected actions out; each builder calls this once, as its last step.
    std::vector<TServiceAction> take() { return std::move(actions_); }

private:
    const TServiceFacts &facts_;
    std::vector<TServiceAction> actions_;
};

TServiceAction statusText(TTextKey key) { return {Kind::StatusText, 0, key}; }
TServiceAction signal() { return {Kind::Signal}; }
TServiceAction unknownSignal() { return {Kind::UnknownSignal, 99}; }
TServiceAction systemMode(bool notify = false) { return {Kind::SystemMode, 0, {}, notify}; }
TServiceAction systemModeValue(int value) { return {Kind::SystemModeValue, value}; }
TServiceAction networkText() { return {Kind::NetworkText}; }

TServiceOutcome limitedService(TServiceColumn column, const TServiceFacts &facts)
{
    TServiceOutcome out{{}, facts.noServiceCounter, {}};
    ActionList list(facts);
    switch (column) {
    case TServiceColumn::FirstEvaluation:
        list.add(statusText(text::kLimited)).add(signal()).add(systemModeValue(0));
        out.nextState = csLimited;
        break;
    case TServiceColumn::Idle:
        // Limited service clears the no-service count when it arrives from Idle or NoService, but
        // the first evaluation keeps the count it was given.
        out.noServiceCounter = 0;
        list.addUnlessCDMAInData(statusText(text::kLimited)).add(signal()).add(systemModeValue(0));
        list.add({Kind::DisableConnectButton, 3});
        out.nextState = csLimited;
        break;
    case TServiceColumn::NoService:
        out.noServiceCounter = 0;
        list.addUnlessCDMAInData(statusText(text::kLimited)).add(signal()).add(systemModeValue(0));
        out.nextState = csLimited;
        break;
    case TServiceColumn::Limited:
        list.addUnlessCDMAInData(statusText(text::kLimited)).add(signal());
        break;
    }
    out.actions = list.take();
    return out;
}

TServiceOutcome fullService(TServiceColumn column, const TServiceFacts &facts)
{
    TServiceOutcome out{{}, facts.noServiceCounter, {}};
    ActionList list(facts);
    switch (column) {
    case TServiceColumn::FirstEvaluation:
        list.add(networkText()).selectModeRadio().add(signal()).add(systemMode());
        out.nextState = csIdle;
        break;
    case TServiceColumn::Idle:
        list.addUnlessCDMAInData(networkText()).add(signal()).add(systemMode());
        break;
    case TServiceColumn::NoService:
        // Service must be back as many cycles as it was gone before the
        // display returns to it.
        if (facts.noServiceCounter > 0) {
            // This counts down the cycles spent without service: entering this column with a count
            // of 3, three full-service reads lower it to 2, 1 and 0 with no actions, and only the
            // fourth read shows the network and returns to Idle.
            out.noServiceCounter = facts.noServiceCounter - 1;
            break;
        }
        list.addUnlessCDMAInData(networkText()).add(signal()).add(systemMode());
        out.nextState = csIdle;
        break;
    case TServiceColumn::Limited:
        // Coming back from Limited, the system mode goes out as a notification (notify true), and
        // in manual mode the mode radio is set again.
        list.addUnlessCDMAInData(networkText()).selectModeRadio().add(signal()).add(systemMode(true));
        out.nextState = csIdle;
        break;
    }
    out.actions = list.take();
    return out;
}

TServiceOutcome limitedRegionalService(TServiceColumn column, const TServiceFacts &facts)
{
    TServiceOutcome out{{}, facts.noServiceCounter, {}};
    ActionList list(facts);
    if (column == TServiceColumn::Limited) {
        list.addUnlessCDMAInData(statusText(text::kLimitedRegional)).add(signal());
    } else {
        out.noServiceCounter = 0;
        // On the first evaluation the regional text is shown even while CDMA is in data; the other
        // columns leave the text to the CDMA side. Limited keeps its count and state, and every
        // other column resets the count and moves to Limited with system mode -1.
        if (column == TServiceColumn::FirstEvaluation)
            list.add(statusText(text::kLimitedRegional));
        else
            list.addUnlessCDMAInData(statusText(text::kLimitedRegional));
        list.add(signal()).add(systemModeValue(-1));
        out.nextState = csLimited;
    }
    out.actions = list.take();
    return out;
}

TServiceOutcome noService(TServiceColumn column, const TServiceFacts &facts)
{
    TServiceOutcome out{{}, facts.noServiceCounter, {}};
    ActionList list(facts);
    switch (column) {
    case TServiceColumn::FirstEvaluation:
        // With no service on the first evaluation, the move to NoService is immediate and counts
        // one cycle.
        out.noServiceCounter = facts.noServiceCounter + 1;
        list.add(unknownSignal()).add(systemModeValue(0));
        out.nextState = csNoService;
        break;
    case TServiceColumn::Idle:
        // From a count of 0, Idle absorbs 21 no-service reads (the count climbs to 21), and the
        // 22nd read moves to NoService with the count left at 21. Full service then has to wait
        // that many cycles in the NoService column.
        if (facts.noServiceCounter <= kNoServiceTolerance) {
            out.noServiceCounter = facts.noServiceCounter + 1;
            break;
        }
        list.add(unknownSignal()).add(systemModeValue(0));
        out.nextState = csNoService;
        break;
    case TServiceColumn::NoService:
        list.addUnlessCDMAInData({Kind::PlainNoServiceText});
        break;
    case TServiceColumn::Limited:
        if (facts.noServiceCounter <= kNoServiceTolerance) {
            out.noServiceCounter = facts.noServiceCounter + 1;
            break;
        }
        // Unlike Idle, the system-mode 0 is skipped here while CDMA is in data; the unknown signal
        // is always sent.
        list.add(unknownSignal()).addUnlessCDMAInData(systemModeValue(0));
        out.nextState = csNoService;
        break;
    }
    out.actions = list.take();
    return out;
}

}  // namespace

TServiceOutcome EvaluateService(TServiceColumn column, const TServiceFacts &facts)
{
    // Status 4 is handled exactly as 0.
    switch (facts.serviceStatus) {
    case 0:
    case 4:
        return noService(column, facts);
    case 1:
        return limitedService(column, facts);
    case 2:
        return fullService(column, facts);
    case 3:
        return limitedRegionalService(column, facts);
    default:
        // Values above 4 are not service states: nothing changes.
        return {{}, facts.noServiceCounter, {}};
    }
}

bool PollCard(int &failureCounter, int &skipCounter,
              const std::function<std::optional<std::uint8_t>()> &readCardState)
{
    constexpr int kSkippedPolls = 4;
    constexpr int kMissingAnswersTolerated = 5;
    // While no card-state 0 has been counted, calls with skipCounter 0 through 4 only advance it,
    // and the call that finds it at 5 reads the card and resets it: one read in six. After the
    // first 0 has been counted, every call reads.
    if (failureCounter <= 0 && skipCounter <= kSkippedPolls) {
        ++skipCounter;
        return true;
    }
    skipCounter = 0;
    const std::optional<std::uint8_t> cardState = readCardState();
    // A failed read or any nonzero state counts as present but does not lower the failure count,
    // so 0 answers add up across polls: the sixth one returns false.
    if (!cardState || *cardState != 0)
        return true;
    ++failureCounter;
    return failureCounter <= kMissingAnswersTolerated;
}

}  // namespace tessaro
