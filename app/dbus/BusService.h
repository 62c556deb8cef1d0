/*
 * Each property getter looks its own name up through Value and converts the QVariant it gets back,
 * so a name with no value, or with a value of another type, reads as false, zero or the empty
 * string. Each slot serves one bus call. A broken argument rule, a missing store or a missing box
 * is answered through Reply, StoreOrReply or BoxOrReply, and a caller that got nullptr or nullopt
 * has already been answered. Answers that are only known after the slot returns go out through
 * ReplyLater on a kept copy of the call. Changed values leave as one map through Announce, and the
 * told call state and the known inbox ids record what was last told, so TellCallState and
 * TellNewMessages have something to compare against.
 */
#pragma once

// TBusService: the modem session on the user's session bus as
// net.tessaro.TessaroNet1 (data/dbus/net.tessaro.TessaroNet1.xml), under the
// name net.tessaro.TessaroNet and the object /net/tessaro/TessaroNet. The
// adaptor generated from the interface file calls the methods below and
// reads the properties; this class checks the arguments (BusInputRules),
// answers from the session, the store and the usage accounting, and tells
// property changes with PropertiesChanged.
//
// GUI thread: it lives on the thread of the session, and QtDBus delivers
// the calls there.

#include "BusErrors.h"
#include "BusTypes.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tessaro {

class TDM;
class TModemSession;
class TBusContacts;
class TBusPrompts;
class TBusProperties;
class TBusPropertyAnnouncer;
class TBusSender;

// Both flags default to false, which is an ordinary run; the constructor takes the struct by value
// and keeps it in options_.
struct TBusServiceOptions {
    bool headless = false;
    bool demo = false;
};

// QDBusContext is inherited so the slots can reach the current call's message and connection, send
// error replies and mark a reply as delayed; these work only while a slot is being run for a bus
// call.
class TBusService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_PROPERTY(QString Version READ Version)
    Q_PROPERTY(bool Headless READ Headless)
    Q_PROPERTY(bool Demo READ Demo)
    Q_PROPERTY(QString RunState READ RunState)
    Q_PROPERTY(bool ModemPresent READ ModemPresent)
    Q_PROPERTY(QString MessageLine READ MessageLine)
    Q_PROPERTY(QString SelectedKind READ SelectedKind)
    Q_PROPERTY(bool AutomaticKind READ AutomaticKind)
    Q_PROPERTY(QString UmtsState READ UmtsState)
    Q_PROPERTY(QString UmtsService READ UmtsService)
    Q_PROPERTY(uint UmtsSignal READ UmtsSignal)
    Q_PROPERTY(QString UmtsOperator READ UmtsOperator)
    Q_PROPERTY(QString UmtsNetworkKind READ UmtsNetworkKind)
    Q_PROPERTY(QString UmtsPinState READ UmtsPinState)
    Q_PROPERTY(uint UmtsPinTriesLeft READ UmtsPinTriesLeft)
    Q_PROPERTY(QString CdmaState READ CdmaState)
    Q_PROPERTY(QString CdmaService READ CdmaService)
    Q_PROPERTY(uint CdmaSignal READ CdmaSignal)
    Q_PROPERTY(QString CdmaNetworkKind READ CdmaNetworkKind)
    Q_PROPERTY(QString CdmaPinState READ CdmaPinState)
    Q_PROPERTY(uint CdmaPinTriesLeft READ CdmaPinTriesLeft)
    Q_PROPERTY(int BatteryLevel READ BatteryLevel)
    Q_PROPERTY(bool ExternalPower READ ExternalPower)
    Q_PROPERTY(QString CallState READ CallState)
    Q_PROPERTY(QString CallKind READ CallKind)
    Q_PROPERTY(QString CallProgress READ CallProgress)
    Q_PROPERTY(qulonglong CallDuration READ CallDuration)
    Q_PROPERTY(qulonglong BytesSent READ BytesSent)
    Q_PROPERTY(qulonglong BytesReceived READ BytesReceived)
    Q_PROPERTY(qulonglong RateSent READ RateSent)
    Q_PROPERTY(qulonglong RateReceived READ RateReceived)
    Q_PROPERTY(qulonglong MaxRateSent READ MaxRateSent)
    Q_PROPERTY(qulonglong MaxRateReceived READ MaxRateReceived)
    Q_PROPERTY(uint UnreadMessages READ UnreadMessages)
    Q_PROPERTY(QString UsageCycleStart READ UsageCycleStart)
    Q_PROPERTY(qulonglong UsageCycleBytes READ UsageCycleBytes)
    Q_PROPERTY(qulonglong UsageTodayBytes READ UsageTodayBytes)
    Q_PROPERTY(qulonglong UsageAllowanceBytes READ UsageAllowanceBytes)
    Q_PROPERTY(QString PendingPrompt READ PendingPrompt)
    Q_PROPERTY(QString PendingPromptSide READ PendingPromptSide)

public:
    // These are namespace-scope statics defined in another translation unit, so their
    // initialisation order against other statics is not fixed and other static initialisers must
    // not read them.
    static const QString kServiceName;
    static const QString kObjectPath;
    static const QString kInterface;

    // The session is held by reference in session_, so it must outlive this object.
    explicit TBusService(TModemSession &session, TBusServiceOptions options = {}, QObject *parent = nullptr);
    // The destructor is declared here and defined out of line because the unique_ptr members point
    // to types that are only forward-declared in this header.
    ~TBusService() override;

    // Exports the object and takes the name on `bus`; false (and nothing
    // left behind) when the bus is not there or the name is taken.
    bool Register(QDBusConnection bus);
    // Counterpart of Register; registered_ tells whether there is anything to undo.
    void Unregister();
    bool Registered() const { return registered_; }

    // The prompt part, for whoever fills it.
    TBusPrompts &Prompts() { return *prompts_; }

    // ---- Properties (read by the adaptor) ------------------------------------
    QString Version() const { return Value(QStringLiteral("Version")).value<QString>(); }
    // Same pattern as every getter here: QVariant::value yields the type's default value when
    // Value has nothing convertible under that name.
    bool Headless() const { return Value(QStringLiteral("Headless")).value<bool>(); }
    bool Demo() const { return Value(QStringLiteral("Demo")).value<bool>(); }
    QString RunState() const { return Value(QStringLiteral("RunState")).value<QString>(); }
    bool ModemPresent() const { return Value(QStringLiteral("ModemPresent")).value<bool>(); }
    QString MessageLine() const { return Value(QStringLiteral("MessageLine")).value<QString>(); }
    QString SelectedKind() const { return Value(QStringLiteral("SelectedKind")).value<QString>(); }
    bool AutomaticKind() const { return Value(QStringLiteral("AutomaticKind")).value<bool>(); }
    QString UmtsState() const { return Value(QStringLiteral("UmtsState")).value<QString>(); }
    QString UmtsService() const { return Value(QStringLiteral("UmtsService")).value<QString>(); }
    uint UmtsSignal() const { return Value(QStringLiteral("UmtsSignal")).value<uint>(); }
    QString UmtsOperator() const { return Value(QStringLiteral("UmtsOperator")).value<QString>(); }
    QString UmtsNetworkKind() const { return Value(QStringLiteral("UmtsNetworkKind")).value<QString>(); }
    QString UmtsPinState() const { return Value(QStringLiteral("UmtsPinState")).value<QString>(); }
    uint UmtsPinTriesLeft() const { return Value(QStringLiteral("UmtsPinTriesLeft")).value<uint>(); }
    QString CdmaState() const { return Value(QStringLiteral("CdmaState")).value<QString>(); }
    QString CdmaService() const { return Value(QStringLiteral("CdmaService")).value<QString>(); }
    uint CdmaSignal() const { return Value(QStringLiteral("CdmaSignal")).value<uint>(); }
    QString CdmaNetworkKind() const { return Value(QStringLiteral("CdmaNetworkKind")).value<QString>(); }
    QString CdmaPinState() const { return Value(QStringLiteral("CdmaPinState")).value<QString>(); }
    uint CdmaPinTriesLeft() const { return Value(QStringLiteral("CdmaPinTriesLeft")).value<uint>(); }
    // The only signed integer property; the other counters are uint or qulonglong.
    int BatteryLevel() const { return Value(QStringLiteral("BatteryLevel")).value<int>(); }
    bool ExternalPower() const { return Value(QStringLiteral("ExternalPower")).value<bool>(); }
    QString CallState() const { return Value(QStringLiteral("CallState")).value<QString>(); }
    QString CallKind() const { return Value(QStringLiteral("CallKind")).value<QString>(); }
    QString CallProgress() const { return Value(QStringLiteral("CallProgress")).value<QString>(); }
    qulonglong CallDuration() const { return Value(QStringLiteral("CallDuration")).value<qulonglong>(); }
    qulonglong BytesSent() const { return Value(QStringLiteral("BytesSent")).value<qulonglong>(); }
    qulonglong BytesReceived() const { return Value(QStringLiteral("BytesReceived")).value<qulonglong>(); }
    qulonglong RateSent() const { return Value(QStringLiteral("RateSent")).value<qulonglong>(); }
    qulonglong RateReceived() const { return Value(QStringLiteral("RateReceived")).value<qulonglong>(); }
    qulonglong MaxRateSent() const { return Value(QStringLiteral("MaxRateSent")).value<qulonglong>(); }
    qulonglong MaxRateReceived() const { return Value(QStringLiteral("MaxRateReceived")).value<qulonglong>(); }
    uint UnreadMessages() const { return Value(QStringLiteral("UnreadMessages")).value<uint>(); }
    QString UsageCycleStart() const { return Value(QStringLiteral("UsageCycleStart")).value<QString>(); }
    qulonglong UsageCycleBytes() const { return Value(QStringLiteral("UsageCycleBytes")).value<qulonglong>(); }
    qulonglong UsageTodayBytes() const { return Value(QStringLiteral("UsageTodayBytes")).value<qulonglong>(); }
    qulonglong UsageAllowanceBytes() const { return Value(QStringLiteral("UsageAllowanceBytes")).value<qulonglong>(); }
    QString PendingPrompt() const { return Value(QStringLiteral("PendingPrompt")).value<QString>(); }
    QString PendingPromptSide() const { return Value(QStringLiteral("PendingPromptSide")).value<QString>(); }

public Q_SLOTS:
    // ---- Methods (called by the adaptor; replies and errors go out through
    // the call's context) ------------------------------------------------------
    void AnswerPin(const QString &side, const QString &pin);
    void AnswerPuk(const QString &side, const QString &puk, const QString &new_pin);
    void DeclinePrompt();
    void AnswerSwitchOffer(bool accept);
    void AnswerFirstRun(const QString &apn);

    void Connect();
    void Disconnect();

    // Returns a qulonglong id, the same type that CancelSend and the SendProgress, SendFinished
    // and MessageDelivered signals take as send_id.
    qulonglong SendMessage(const QStringList &numbers, const QString &text, bool delivery_report);
    void CancelSend(qulonglong send_id);
    // Returning TBusMessageList or TBusMessage over the bus needs RegisterBusTypes to have run
    // before the first call is answered.
    tessaro::TBusMessageList ListMessages(const QString &box);
    tessaro::TBusMessage ReadMessage(const QString &box, qulonglong id);
    void MarkMessage(const QString &box, qulonglong id, bool read);
    void DeleteMessage(const QString &box, qulonglong id);

    // In the argument-rule tests, listing accepts the group "all" but refuses "usim", while the
    // contact-group rule used for adding refuses "all".
    tessaro::TBusContactList ListContacts(const QString &group);
    // The returned id has the same type as TBusContact::id.
    uint AddContact(const QString &group, const QString &name, const QString &number);
    void DeleteContact(uint id);

Q_SIGNALS:
    void MessageReceived(qulonglong id, const QString &number);
    void CallStateChanged(const QString &state, const QString &progress);
    void PinRequired(const QString &kind, const QString &side, uint tries_left);
    void PromptRequested(const QString &prompt, const QString &detail);
    void SendProgress(qulonglong send_id, uint parts_sent, uint parts_total);
    void SendFinished(qulonglong send_id, bool ok, const QString &message);
    void MessageDelivered(qulonglong send_id, const QString &number);

    // The store's messages or contacts were changed over the bus: windows
    // showing them reload.
    void messagesChanged();
    // Unlike the signals above, these two carry no arguments; they only say that a reload is
    // needed.
    void contactsChanged();

private:
    // The single lookup behind all the property getters, keyed by the exact property name.
    QVariant Value(const QString &name) const;
    // Sends the error as the answer to the call currently being handled, so it can only be used
    // inside a slot run for a bus call.
    void Reply(const TBusError &error);
    // The store, or the Failed reply when there is none yet.
    TDM *StoreOrReply();
    // A box named by a caller, with the store it is read from; nullopt when
    // either is missing (the caller got its error).
    struct TBoxInStore {
        // A box number of the kind BusBoxOf yields, such as SMS_BOX_RECV for inbox and
        // SMS_BOX_SEND for outbox.
        int box = 0;
        TDM *store = nullptr;
    };
    // When this returns nullopt the error reply has already gone out, so the caller returns
    // without replying again.
    std::optional<TBoxInStore> BoxOrReply(const QString &box);
    // The phonebook over the store, once there is a store.
    TBusContacts *Contacts();
    void WatchSession();
    // The usage accounting's changes, once it exists.
    void WatchUsage();
    // The map goes from property name to new value, so several properties that change together are
    // told in one PropertiesChanged.
    void Announce(const QVariantMap &changed);
    void TellCallState();
    void TellNewMessages();
    // Takes the call's QDBusMessage so the answer can be sent after the slot has returned; it
    // sends either the error or the value as the reply.
    void ReplyLater(const QDBusMessage &call, const std::optional<TBusError> &error, const QVariant &value);

    TModemSession &session_;
    TBusServiceOptions options_;
    // Kept after Register so that Unregister acts on the same connection.
    QDBusConnection bus_;
    bool registered_ = false;
    // Members are destroyed in reverse order of declaration, so contacts_ goes first and prompts_
    // last, all after the destructor body and before bus_.
    std::unique_ptr<TBusPrompts> prompts_;
    std::unique_ptr<TBusProperties> properties_;
    std::unique_ptr<TBusPropertyAnnouncer> announcer_;
    std::unique_ptr<TBusSender> sender_;
    std::unique_ptr<TBusContacts> contacts_;

    // Initialised to idle, the state before any call; the progress starts empty.
    QString toldCallState_ = QStringLiteral("idle");
    QString toldCallProgress_;
    // The optional separates an inbox that has not been read yet from one that is known to be
    // empty, so the first read is a starting point and not a burst of new messages.
    std::optional<QSet<qulonglong>> knownInbox_;
    // A const pointer to the usage object that WatchUsage has connected to; it is null before
    // that.
    const QObject *watchedUsage_ = nullptr;
};

}  // namespace tessaro
