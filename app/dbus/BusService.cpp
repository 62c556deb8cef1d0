/*
 * Publishes the modem session on the session bus. The constructor builds the prompts, the property
 * reader, the property announcer and the sender, and wires their signals to the bus signals.
 * Register claims the object path and then the well-known name; only after both succeed does it
 * keep the connection, watch the session's signals and start the announcer. Each bus method checks
 * its input and its preconditions, answers refusals through Reply and then returns an empty value.
 * Contact edits reply later, from the contacts' callbacks. The inbox baseline (`knownInbox_`) and
 * the last told call state are shared between the session watchers and the methods.
 */
#include "BusService.h"

#include "BusAdaptor.h"
#include "BusContacts.h"
#include "BusInputRules.h"
#include "BusMessageBox.h"
#include "BusPrompts.h"
#include "BusProperties.h"
#include "BusSender.h"
#include "DMUnit.h"
#include "DebugOutput.h"
#include "LanguageTexts.h"
#include "ModemSession.h"
#include "UsageTracker.h"

#include <QDBusConnectionInterface>

#include <exception>

namespace tessaro {

const QString TBusService::kServiceName = QStringLiteral("net.tessaro.TessaroNet");
const QString TBusService::kObjectPath = QStringLiteral("/net/tessaro/TessaroNet");
const QString TBusService::kInterface = QStringLiteral("net.tessaro.TessaroNet1");

namespace {

// Announce sends this standard interface's PropertiesChanged signal.
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

TBusError Invalid(const TBusRefusal &refusal)
{
    return BusError(buserror::kInvalidArgument, refusal.text);
}

TBusError Busy(const char *key, const char *english)
{
    return BusError(buserror::kBusy, ExtraText(key, english));
}

std::string Utf8(const QString &text)
{
    return text.toStdString();
}

// The message id and the box name fill the text's two placeholders.
TBusError MessageNotFound(const QString &box, qulonglong id)
{
    return BusError(buserror::kNotFound,
                    FillBusText(ExtraText("TN_BUS_ERR_NO_MESSAGE", "There is no message %1 in the %2."),
                                {std::to_string(id), Utf8(box)}));
}

TBusError ContactNotFound(uint id)
{
    return BusError(buserror::kNotFound,
                    FillBusText(ExtraText("TN_BUS_ERR_NO_CONTACT", "There is no contact %1."), {std::to_string(id)}));
}

// The exception's detail goes only to the debug output; the caller gets a fixed text that points
// there.
TBusError StoreFailed(const std::exception &e, const char *what)
{
    DebugOutput(std::string("Connection Manager : TBusService ") + what + " " + e.what());
    return BusError(buserror::kFailed,
                    ExtraText("TN_BUS_ERR_STORE", "The local store could not do it; the debug output says why."));
}

}  // namespace

// `bus_` is an unconnected placeholder until Register stores the real connection. `prompts_` is
// created before `properties_` because the property reader reaches the prompts through its lambda.
// The adaptor is created with this object as its parent.
TBusService::TBusService(TModemSession &session, TBusServiceOptions options, QObject *parent)
    : QObject(parent), session_(session), options_(options), bus_(QStringLiteral("tessaro-bus-not-connected"))
{
    RegisterBusTypes();
    prompts_ = std::make_unique<TBusPrompts>(session_);
    properties_ = std::make_unique<TBusProperties>(session_, options_.headless, options_.demo,
                                                   [this] { return prompts_->Properties(); });
    announcer_ = std::make_unique<TBusPropertyAnnouncer>([this] { return properties_->ReadAll(); },
                                                         [this](const QVariantMap &changed) { Announce(changed); });
    sender_ = std::make_unique<TBusSender>(session_);
    connect(sender_.get(), &TBusSender::progress, this, &TBusService::SendProgress);
    connect(sender_.get(), &TBusSender::finished, this, &TBusService::SendFinished);
    connect(sender_.get(), &TBusSender::delivered, this, &TBusService::MessageDelivered);
    connect(sender_.get(), &TBusSender::outboxChanged, this, &TBusService::messagesChanged);
    connect(prompts_.get(), &TBusPrompts::pinRequired, this, &TBusService::PinRequired);
    connect(prompts_.get(), &TBusPrompts::promptRequested, this, &TBusService::PromptRequested);
    // A change in the prompts schedules a look at the properties, which covers PendingPrompt and
    // PendingPromptSide.
    connect(prompts_.get(), &TBusPrompts::changed, announcer_.get(), &TBusPropertyAnnouncer::Schedule);
    new TBusAdaptor(this);
}

TBusService::~TBusService()
{
    Unregister();
}

// Register does nothing more once the service is registered. The object is registered before the
// name, and it is removed again if the name cannot be had, so a failure leaves nothing behind.
bool TBusService::Register(QDBusConnection bus)
{
    if (registered_)
        return true;
    if (!bus.isConnected()) {
        DebugOutput("TessaroNet: no session bus, so no D-Bus service: " + Utf8(bus.lastError().message()));
        return false;
    }
    if (!bus.registerObject(kObjectPath, this)) {
        DebugOutput("TessaroNet: the object " + Utf8(kObjectPath) + " is taken on the session bus");
        return false;
    }
    // With DontQueueService, a name that is already owned fails at once rather than waiting in the
    // queue.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken = bus.interface()->registerService(
        kServiceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!taken.isValid() || taken.value() != QDBusConnectionInterface::ServiceRegistered) {
        DebugOutput("TessaroNet: the name " + Utf8(kServiceName) + " is taken on the session bus; no D-Bus service");
        bus.unregisterObject(kObjectPath);
        return false;
    }
    bus_ = bus;
    registered_ = true;
    WatchSession();
    announcer_->Start();
    DebugOutput("TessaroNet: serving " + Utf8(kInterface) + " on the session bus");
    return true;
}

// The destructor also runs this; after the first call it does nothing.
void TBusService::Unregister()
{
    if (!registered_)
        return;
    registered_ = false;
    bus_.unregisterService(kServiceName);
    bus_.unregisterObject(kObjectPath);
}

void TBusService::WatchSession()
{
    const auto schedule = [this] {
        // The inbox as the store first shows it, and the usage accounting
        // (both come with the session's start): what changes later is told.
        if (!knownInbox_)
            TellNewMessages();
        WatchUsage();
        announcer_->Schedule();
    };
    // Each of these session signals schedules one look; the announcer folds them into at most one
    // PropertiesChanged per turn.
    for (auto signal :
         {&TModemSession::umtsChanged, &TModemSession::cdmaChanged, &TModemSession::batteryChanged,
          &TModemSession::kindChanged, &TModemSession::callChanged, &TModemSession::trafficChanged,
          &TModemSession::messageLineChanged, &TModemSession::runStateChanged, &TModemSession::newMessageAlertChanged})
        connect(&session_, signal, this, schedule);
    // A dial that ended before its state was told (refused before it started,
    // or over within one turn) is told all the same, with its reason.
    connect(&session_, &TModemSession::callEnded, this, [this](const QString &reason) {
        // The `callEnded` reason is only emitted here when the told state is already idle and the
        // session is idle too, which means the dial was never told as anything else. Otherwise
        // TellCallState reports the return to idle together with the reason.
        if (toldCallState_ != QLatin1String("idle") || session_.Call() != TModemSession::CallIdle)
            return;  // the change of state tells it
        toldCallProgress_ = reason;
        emit CallStateChanged(QStringLiteral("idle"), reason);
    });
    connect(&session_, &TModemSession::newMessageArrived, this, [this] {
        TellNewMessages();
        announcer_->Schedule();
    });
    // A send under way ends with the program, as the message window's does.
    connect(&session_, &TModemSession::runStateChanged, this, [this] {
        // On Closing, a running bus send is cancelled, which emits `finished` with ok false.
        if (session_.RunningState() == TModemSession::Closing && sender_->Sending())
            sender_->Cancel(sender_->CurrentId());
    });
    connect(&session_, &TModemSession::umtsPortLost, this, [this] {
        // Losing the UMTS port ends a running send and tells the contacts that the SIM is gone, if
        // the contacts were ever created.
        if (sender_->Sending())
            sender_->Cancel(sender_->CurrentId());
        if (contacts_)
            contacts_->OnSimLost();
    });
    // Outbox, mark and delete changes schedule a look and are passed on to the session.
    connect(this, &TBusService::messagesChanged, this, schedule);
    connect(this, &TBusService::messagesChanged, &session_, &TModemSession::TellMessagesChanged);
    connect(this, &TBusService::contactsChanged, &session_, &TModemSession::TellPhonebookChanged);
    // This first read sets the baseline, so messages already in the inbox raise no
    // MessageReceived.
    TellNewMessages();
    WatchUsage();
}

// The usage tracker may appear after the session starts, which is why the schedule lambda calls
// this again. Comparing the pointer keeps it to one connection per tracker.
void TBusService::WatchUsage()
{
    TUsageTracker *usage = session_.Usage();
    if (!usage || usage == watchedUsage_)
        return;
    watchedUsage_ = usage;
    connect(usage, &TUsageTracker::figuresChanged, announcer_.get(), &TBusPropertyAnnouncer::Schedule);
}

QVariant TBusService::Value(const QString &name) const
{
    return properties_->Read(name);
}

void TBusService::Announce(const QVariantMap &changed)
{
    // Runs first so that CallStateChanged goes out before the PropertiesChanged of the same look.
    TellCallState();
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"));
    // The empty list means no property is sent as invalidated; every change carries its value.
    signal.setArguments({kInterface, changed, QStringList()});
    bus_.send(signal);
}

// The call's state with the dial's step, or with the reason it ended when
// it goes back to idle.
void TBusService::TellCallState()
{
    // Normally the progress is the CallProgress property. On the step to idle it becomes the end
    // reason, or the message line if there is no reason. For example, a told "dialing" meeting an
    // idle session whose reason is "Line busy" emits ("idle", "Line busy").
    const QString state = BusCallStateText(session_.Call());
    QString progress = Value(QStringLiteral("CallProgress")).toString();
    if (state == QLatin1String("idle") && toldCallState_ != QLatin1String("idle")) {
        progress = session_.CallEndReason();
        if (progress.isEmpty())
            progress = session_.MessageLine();
    }
    if (state == toldCallState_ && progress == toldCallProgress_)
        return;
    // Once idle has been told, later progress changes while idle stay quiet.
    if (state == toldCallState_ && state == QLatin1String("idle"))
        return;
    toldCallState_ = state;
    toldCallProgress_ = progress;
    emit CallStateChanged(state, progress);
}

void TBusService::TellNewMessages()
{
    TDM *store = session_.Store();
    // Without an open store, or when the listing throws, the old baseline is kept as it is.
    if (!store || !store->IsConnected())
        return;
    TBusMessageList inbox;
    try {
        inbox = TBusMessageBox(*store).List(SMS_BOX_RECV);
    } catch (const std::exception &e) {
        DebugOutput(std::string("Connection Manager : TBusService inbox ") + e.what());
        return;
    }
    QSet<qulonglong> ids;
    for (const TBusMessage &message : inbox)
        ids.insert(message.id);
    // MessageReceived is emitted only for ids that are missing from a baseline that already
    // exists. The baseline is then replaced by the current ids, so deleted messages drop out of
    // it.
    if (knownInbox_) {
        for (const TBusMessage &message : inbox) {
            if (!knownInbox_->contains(message.id))
                emit MessageReceived(message.id, message.number);
        }
    }
    knownInbox_ = std::move(ids);
}

void TBusService::Reply(const TBusError &error)
{
    // Outside a D-Bus call there is no caller to answer, so the refusal only reaches the debug
    // output.
    if (calledFromDBus())
        sendErrorReply(error.name, error.text);
    else
        DebugOutput("TessaroNet: refused: " + Utf8(error.name));
}

// Used for delayed replies: the call message was saved when the method ran. An invalid value
// produces a reply with no arguments.
void TBusService::ReplyLater(const QDBusMessage &call, const std::optional<TBusError> &error, const QVariant &value)
{
    if (error)
        bus_.send(call.createErrorReply(error->name, error->text));
    else
        bus_.send(value.isValid() ? call.createReply(value) : call.createReply());
}

std::optional<TBusService::TBoxInStore> TBusService::BoxOrReply(const QString &box)
{
    // An unknown box name is refused with CheckBusBox's text, and a store that is not open is
    // refused as failed.
    const std::optional<TBusBox> which = BusBoxOf(Utf8(box));
    if (!which) {
        Reply(Invalid(*CheckBusBox(Utf8(box))));
        return std::nullopt;
    }
    TDM *store = StoreOrReply();
    if (!store)
        return std::nullopt;
    return TBoxInStore{which->box, store};
}

TDM *TBusService::StoreOrReply()
{
    TDM *store = session_.Store();
    if (store && store->IsConnected())
        return store;
    Reply(BusError(buserror::kFailed, ExtraText("TN_BUS_ERR_NO_STORE", "The local store is not open yet.")));
    return nullptr;
}

TBusContacts *TBusService::Contacts()
{
    // The contacts are created on first use and only once the store is open; until then this
    // returns nullptr. Callers check StoreOrReply first, so the dereferences that follow see an
    // open store.
    if (!contacts_) {
        TDM *store = session_.Store();
        if (!store || !store->IsConnected())
            return nullptr;
        contacts_ = std::make_unique<TBusContacts>(*store, session_.Operations());
        connect(contacts_.get(), &TBusContacts::changed, this, &TBusService::contactsChanged);
    }
    return contacts_.get();
}

// ---- Prompts ------------------------------------------------------------------------

void TBusService::AnswerPin(const QString &side, const QString &pin)
{
    // An empty result means the answer was taken, and the call returns with no reply value.
    if (const auto error = prompts_->AnswerPin(side, pin))
        Reply(*error);
}

void TBusService::AnswerPuk(const QString &side, const QString &puk, const QString &new_pin)
{
    if (const auto error = prompts_->AnswerPuk(side, puk, new_pin))
        Reply(*error);
}

void TBusService::DeclinePrompt()
{
    if (const auto error = prompts_->DeclinePrompt())
        Reply(*error);
}

void TBusService::AnswerSwitchOffer(bool accept)
{
    if (const auto error = prompts_->AnswerSwitchOffer(accept))
        Reply(*error);
}

void TBusService::AnswerFirstRun(const QString &apn)
{
    if (const auto error = prompts_->AnswerFirstRun(apn))
        Reply(*error);
}

// ---- The data call ---------------------------------------------------------------------

// Connect is idempotent: a call that is up is kept and a dial under way is
// joined, both with success; a dial that cannot start is refused with its
// reason, so that nobody waits for an outcome that never comes.
void TBusService::Connect()
{
    const TBusError noService = BusError(
        buserror::kNoModem, ExtraText("TN_BUS_ERR_NO_SERVICE", "The modem cannot connect now: it has no service yet."));
    // The early refusals only apply when no call is up and no connect has been requested.
    // Otherwise `session_.Connect` reports Joined or AlreadyUp, which keeps Connect idempotent.
    if (session_.Call() == TModemSession::CallIdle && !session_.DataCallConnectRequested()) {
        if (!Value(QStringLiteral("ModemPresent")).toBool())
            return Reply(BusError(buserror::kNoModem, ExtraText("TN_BUS_ERR_NO_MODEM", "No modem is plugged in.")));
        if (!session_.ConnectAvailable())
            return Reply(noService);
    }
    const TModemSession::ConnectOutcome outcome = session_.Connect();
    // The dial's state goes out before the answer: whatever idle follows is
    // the end of this dial, not of an earlier one.
    TellCallState();
    announcer_->Schedule();
    switch (outcome) {
    case TModemSession::ConnectOutcome::Started:
    case TModemSession::ConnectOutcome::Joined:
    case TModemSession::ConnectOutcome::AlreadyUp: return;
    case TModemSession::ConnectOutcome::Busy:
        return Reply(Busy("TN_BUS_ERR_CALL_ENDING", "The connection is being ended; connect again once it is down."));
    case TModemSession::ConnectOutcome::NoService: return Reply(noService);
    // The session's end reason is passed to the caller when there is one.
    case TModemSession::ConnectOutcome::Refused: {
        const QString reason = session_.CallEndReason();
        return Reply(BusError(buserror::kFailed,
                              reason.isEmpty() ? ExtraText("TN_BUS_ERR_DIAL_REFUSED", "The dial could not start.")
                                               : reason.toStdString()));
    }
    }
}

void TBusService::Disconnect()
{
    // With nothing up and nothing requested, Disconnect returns success without touching the
    // session.
    if (session_.Call() == TModemSession::CallIdle && !session_.DataCallConnectRequested())
        return;
    session_.Disconnect();
    announcer_->Schedule();
}

// ---- Messages ----------------------------------------------------------------------------

qulonglong TBusService::SendMessage(const QStringList &numbers, const QString &text, bool delivery_report)
{
    std::vector<std::string> checked;
    for (const QString &number : numbers)
        checked.push_back(Utf8(number));
    const std::u16string wide = text.toStdU16String();
    // The checks run in order: numbers, then text, then a send already under way in the bus or in
    // the message window, then the UMTS side. The first refusal answers the call and returns id 0.
    if (TBusCheck refusal = CheckBusMessageNumbers(checked)) {
        Reply(Invalid(*refusal));
        return 0;
    }
    if (TBusCheck refusal = CheckBusMessageText(wide)) {
        Reply(Invalid(*refusal));
        return 0;
    }
    if (sender_->Sending() || session_.MessageWindowBusy()) {
        Reply(Busy("TN_BUS_ERR_SEND_BUSY", "A message is being sent already; try again once it is out."));
        return 0;
    }
    if (!session_.Operations().Attached() || session_.UMTSPort() != TModemSession::PortPresent) {
        Reply(BusError(buserror::kNoModem, ExtraText("TN_BUS_ERR_NO_UMTS",
                                                     "No modem is ready to send messages (the UMTS side is not up).")));
        return 0;
    }
    // An id of 0 here means the chain found nothing to send.
    const quint64 id = sender_->Start(checked, wide, delivery_report);
    if (id == 0)
        Reply(BusError(buserror::kFailed, ExtraText("TN_BUS_ERR_SEND_NOT_STARTED", "The message could not be sent.")));
    return id;
}

void TBusService::CancelSend(qulonglong send_id)
{
    // NotFound is only given for 0 or for ids that were never handed out; a finished send still
    // counts as found.
    if (!sender_->Cancel(send_id)) {
        Reply(BusError(buserror::kNotFound, FillBusText(ExtraText("TN_BUS_ERR_NO_SEND", "There is no send %1."),
                                                        {std::to_string(send_id)})));
    }
}

TBusMessageList TBusService::ListMessages(const QString &box)
{
    const std::optional<TBoxInStore> target = BoxOrReply(box);
    if (!target)
        return {};
    try {
        return TBusMessageBox(*target->store).List(target->box);
    } catch (const std::exception &e) {
        Reply(StoreFailed(e, "ListMessages"));
    }
    return {};
}

TBusMessage TBusService::ReadMessage(const QString &box, qulonglong id)
{
    const std::optional<TBoxInStore> target = BoxOrReply(box);
    if (!target)
        return {};
    try {
        if (std::optional<TBusMessage> message = TBusMessageBox(*target->store).Read(target->box, id))
            return *message;
        Reply(MessageNotFound(box, id));
    } catch (const std::exception &e) {
        Reply(StoreFailed(e, "ReadMessage"));
    }
    return {};
}

void TBusService::MarkMessage(const QString &box, qulonglong id, bool read)
{
    const std::optional<TBoxInStore> target = BoxOrReply(box);
    if (!target)
        return;
    try {
        if (!TBusMessageBox(*target->store).Mark(target->box, id, read))
            return Reply(MessageNotFound(box, id));
        // Marking the last unread inbox message as read also clears the session's new-message
        // alert.
        if (target->box == SMS_BOX_RECV && read && target->store->GetUnreadSMSCount() == 0)
            session_.ClearNewMessageAlert();
        emit messagesChanged();
    } catch (const std::exception &e) {
        Reply(StoreFailed(e, "MarkMessage"));
    }
}

void TBusService::DeleteMessage(const QString &box, qulonglong id)
{
    const std::optional<TBoxInStore> target = BoxOrReply(box);
    if (!target)
        return;
    try {
        if (!TBusMessageBox(*target->store).Delete(target->box, id))
            return Reply(MessageNotFound(box, id));
        // Keeps the baseline in step with the store until the next TellNewMessages rebuilds it.
        if (knownInbox_ && target->box == SMS_BOX_RECV)
            knownInbox_->remove(id);
        emit messagesChanged();
    } catch (const std::exception &e) {
        Reply(StoreFailed(e, "DeleteMessage"));
    }
}

// ---- Contacts ------------------------------------------------------------------------------

TBusContactList TBusService::ListContacts(const QString &group)
{
    // An unknown group is refused with CheckBusListGroup's text.
    const std::optional<TBusGroup> which = BusGroupOf(Utf8(group));
    if (!which) {
        Reply(Invalid(*CheckBusListGroup(Utf8(group))));
        return {};
    }
    if (!StoreOrReply())
        return {};
    try {
        return Contacts()->List(*which);
    } catch (const std::exception &e) {
        Reply(StoreFailed(e, "ListContacts"));
    }
    return {};
}

namespace {

// Done maps to no error. Each other outcome maps to the bus error of its kind, carrying the
// outcome's text, or the contact id when NotFound.
std::optional<TBusError> ErrorOf(const TBusContactOutcome &outcome)
{
    using Kind = TBusContactOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Done: return std::nullopt;
    case Kind::NotFound: return ContactNotFound(outcome.id);
    case Kind::Busy: return BusError(buserror::kBusy, outcome.text);
    case Kind::Refused: return BusError(buserror::kRefused, outcome.text);
    case Kind::Failed: return BusError(buserror::kFailed, outcome.text);
    }
    return std::nullopt;
}

}  // namespace

uint TBusService::AddContact(const QString &group, const QString &name, const QString &number)
{
    if (TBusCheck refusal = CheckBusContactGroup(Utf8(group))) {
        Reply(Invalid(*refusal));
        return 0;
    }
    // CheckBusContactGroup accepted the group above, so BusGroupOf is dereferenced without a
    // check.
    const TBusGroup which = *BusGroupOf(Utf8(group));
    if (!StoreOrReply())
        return 0;
    TBusContacts &contacts = *Contacts();
    std::string checkedNumber = Utf8(number);
    // The name's length is checked against the SIM's name length as reported by the contacts.
    if (TBusCheck refusal = CheckBusContactName(which, Utf8(name), contacts.SimNameLength())) {
        Reply(Invalid(*refusal));
        return 0;
    }
    if (TBusCheck refusal = CheckBusContactNumber(checkedNumber)) {
        Reply(Invalid(*refusal));
        return 0;
    }
    // A bus caller gets its answer later, from the outcome callback, using the saved call message,
    // and the `return 0` below is not its reply. A direct caller gets no outcome at all.
    const bool fromBus = calledFromDBus();
    if (fromBus)
        setDelayedReply(true);
    const QDBusMessage call = fromBus ? message() : QDBusMessage();
    try {
        contacts.Add(which, Utf8(name), checkedNumber, [this, call, fromBus](const TBusContactOutcome &outcome) {
            if (fromBus)
                ReplyLater(call, ErrorOf(outcome), QVariant::fromValue(outcome.id));
        });
    } catch (const std::exception &e) {
        const TBusError error = StoreFailed(e, "AddContact");
        if (fromBus)
            ReplyLater(call, error, {});
    }
    return 0;
}

void TBusService::DeleteContact(uint id)
{
    if (!StoreOrReply())
        return;
    const bool fromBus = calledFromDBus();
    if (fromBus)
        setDelayedReply(true);
    // As in AddContact, the reply waits for the delete's outcome and carries no value on success.
    const QDBusMessage call = fromBus ? message() : QDBusMessage();
    try {
        Contacts()->Delete(id, [this, call, fromBus](const TBusContactOutcome &outcome) {
            if (fromBus)
                ReplyLater(call, ErrorOf(outcome), {});
        });
    } catch (const std::exception &e) {
        const TBusError error = StoreFailed(e, "DeleteContact");
        if (fromBus)
            ReplyLater(call, error, {});
    }
}

}  // namespace tessaro
