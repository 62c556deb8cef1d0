/*
 * Stands in for the TessaroNet program on the bus: a virtual object that answers the real
 * interface's methods and properties from in-memory state and emits its signals. The constructor
 * reads the interface XML into per-member signatures, then seeds properties, message boxes and
 * contacts; handleMessage records every call, routes it to AnswerProperties or AnswerMethod and
 * sends a reply, an error or nothing. Changes the real program would make afterwards are scheduled
 * with Later on this object's timers, so they only happen while the test's event loop runs. Every
 * mismatch between what crosses the bus and the interface file is gathered in violations_ for the
 * test to check.
 */
#include "FakeTessaroService.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QFile>
#include <QTimer>
#include <QXmlStreamReader>

namespace tessaro::clitest {

// Marshals a message as one D-Bus structure; the field order must match operator>> and the struct
// in the interface file, which CheckValues compares.
QDBusArgument &operator<<(QDBusArgument &argument, const FakeMessage &m)
{
    argument.beginStructure();
    argument << m.id << m.number << m.name << m.time << m.read << m.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FakeMessage &m)
{
    argument.beginStructure();
    argument >> m.id >> m.number >> m.name >> m.time >> m.read >> m.text;
    argument.endStructure();
    return argument;
}

// Same rule for contacts: id, group, name, number, in this order both ways.
QDBusArgument &operator<<(QDBusArgument &argument, const FakeContact &c)
{
    argument.beginStructure();
    argument << c.id << c.group << c.name << c.number;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FakeContact &c)
{
    argument.beginStructure();
    argument >> c.id >> c.group >> c.name >> c.number;
    argument.endStructure();
    return argument;
}

const QString FakeTessaroService::kService = QStringLiteral("net.tessaro.TessaroNet");
const QString FakeTessaroService::kPath = QStringLiteral("/net/tessaro/TessaroNet");
const QString FakeTessaroService::kInterface = QStringLiteral("net.tessaro.TessaroNet1");
const QString FakeTessaroService::kErrorPrefix = QStringLiteral("net.tessaro.TessaroNet1.Error.");

namespace {

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

QString SignatureOf(const QVariant &value)
{
    // typeToSignature gives null for a type with no D-Bus mapping; '?' then shows in the violation
    // and never equals a real signature.
    const char *signature = QDBusMetaType::typeToSignature(value.metaType());
    return signature ? QString::fromLatin1(signature) : QStringLiteral("?");
}

}  // namespace

// bus_ starts as a connection under a name never connected, and only becomes usable once Register
// assigns the real one.
FakeTessaroService::FakeTessaroService(const QString &interfaceFile, QObject *parent)
    : QDBusVirtualObject(parent), bus_(QStringLiteral("fake-not-connected"))
{
    // Registered before any reply carries these types; without it the lists could not be
    // marshalled and SignatureOf would give '?'.
    qDBusRegisterMetaType<FakeMessage>();
    qDBusRegisterMetaType<QList<FakeMessage>>();
    qDBusRegisterMetaType<FakeContact>();
    qDBusRegisterMetaType<QList<FakeContact>>();
    ReadInterface(interfaceFile);

    // The C++ types of these defaults decide their signatures, e.g. 4u marshals as u and
    // qulonglong(0) as t, and the loop below checks them against the interface.
    properties = {
        {QStringLiteral("Version"), QStringLiteral("1.0.0.0")},
        {QStringLiteral("Headless"), false},
        {QStringLiteral("Demo"), true},
        {QStringLiteral("RunState"), QStringLiteral("running")},
        {QStringLiteral("ModemPresent"), true},
        {QStringLiteral("MessageLine"), QStringLiteral("Registered on Fake Network")},
        {QStringLiteral("SelectedKind"), QStringLiteral("umts")},
        {QStringLiteral("AutomaticKind"), true},
        {QStringLiteral("UmtsState"), QStringLiteral("idle")},
        {QStringLiteral("UmtsService"), QStringLiteral("WCDMA")},
        {QStringLiteral("UmtsSignal"), 4u},
        {QStringLiteral("UmtsOperator"), QStringLiteral("Fake Network")},
        {QStringLiteral("UmtsNetworkKind"), QStringLiteral("HSDPA")},
        {QStringLiteral("UmtsPinState"), QStringLiteral("ready")},
        {QStringLiteral("UmtsPinTriesLeft"), 3u},
        {QStringLiteral("CdmaState"), QStringLiteral("idle")},
        {QStringLiteral("CdmaService"), QStringLiteral("1x")},
        {QStringLiteral("CdmaSignal"), 2u},
        {QStringLiteral("CdmaNetworkKind"), QStringLiteral("EV-DO")},
        {QStringLiteral("CdmaPinState"), QStringLiteral("ready")},
        {QStringLiteral("CdmaPinTriesLeft"), 0u},
        {QStringLiteral("BatteryLevel"), 3},
        {QStringLiteral("ExternalPower"), true},
        {QStringLiteral("CallState"), QStringLiteral("idle")},
        {QStringLiteral("CallKind"), QString()},
        {QStringLiteral("CallProgress"), QString()},
        {QStringLiteral("CallDuration"), qulonglong(0)},
        {QStringLiteral("BytesSent"), qulonglong(0)},
        {QStringLiteral("BytesReceived"), qulonglong(0)},
        {QStringLiteral("RateSent"), qulonglong(0)},
        {QStringLiteral("RateReceived"), qulonglong(0)},
        {QStringLiteral("MaxRateSent"), qulonglong(0)},
        {QStringLiteral("MaxRateReceived"), qulonglong(0)},
        {QStringLiteral("UnreadMessages"), 1u},
        {QStringLiteral("UsageCycleStart"), QStringLiteral("2026-01-01")},
        {QStringLiteral("UsageCycleBytes"), qulonglong(1572864)},
        {QStringLiteral("UsageTodayBytes"), qulonglong(524288)},
        {QStringLiteral("UsageAllowanceBytes"), qulonglong(0)},
        {QStringLiteral("PendingPrompt"), QString()},
        {QStringLiteral("PendingPromptSide"), QString()},
    };
    // Every property in the interface needs a default here of the same signature; defaults with no
    // property in the interface are not reported.
    for (auto it = propertyTypes_.cbegin(); it != propertyTypes_.cend(); ++it) {
        if (!properties.contains(it.key()) || SignatureOf(properties.value(it.key())) != it.value())
            violations_ << QStringLiteral("property %1 has no default of type %2").arg(it.key(), it.value());
    }
    // 2026-01-01 10:00 UTC and on.
    boxes[QStringLiteral("inbox")] = {
        {1, QStringLiteral("+48601234567"), QStringLiteral("Anna"), 1767261600, false,
         QStringLiteral("Hello from Anna\nSee you")},
        {2, QStringLiteral("+48700100200"), QString(), 1767265200, true, QStringLiteral("Second message")},
    };
    boxes[QStringLiteral("outbox")] = {
        {5, QStringLiteral("+48601234567"), QStringLiteral("Anna"), 1767268800, true, QStringLiteral("Reply to Anna")},
    };
    // Groups pc and sim are what ListContacts filters on; a group argument of all returns both
    // contacts.
    contacts = {
        {1, QStringLiteral("pc"), QStringLiteral("Anna"), QStringLiteral("+48601234567")},
        {2, QStringLiteral("sim"), QStringLiteral("Bob"), QStringLiteral("+48700100200")},
    };
}

void FakeTessaroService::ReadInterface(const QString &file)
{
    QFile in(file);
    // An unreadable file is recorded, not thrown; the fake then knows no methods, so every call on
    // the interface becomes an UnknownMethod violation.
    if (!in.open(QIODevice::ReadOnly)) {
        violations_ << QStringLiteral("cannot read the interface file ") + file;
        return;
    }
    const QByteArray bytes = in.readAll();
    // Only the first interface element is kept for introspection.
    const qsizetype start = bytes.indexOf("<interface");
    const qsizetype end = bytes.indexOf("</interface>");
    // The slice runs from '<interface' up to and including '</interface>'; sizeof counts the
    // terminating NUL, hence the -1, so with the end tag at 100 the slice ends at 111.
    if (start >= 0 && end > start)
        interfaceXml_ = QString::fromUtf8(bytes.mid(start, end - start + qsizetype(sizeof "</interface>") - 1));

    QXmlStreamReader xml(bytes);
    // kind and name carry the enclosing method or signal to the arg elements that follow, whose
    // types are concatenated in document order.
    QString kind, name;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString element = xml.name().toString();
            const auto attributes = xml.attributes();
            if (element == QLatin1String("method") || element == QLatin1String("signal")) {
                kind = element;
                name = attributes.value(QLatin1String("name")).toString();
                if (kind == QLatin1String("method")) {
                    // Touching both maps makes a method with no args known, with empty in and out
                    // signatures.
                    methodIn_[name];
                    methodOut_[name];
                } else {
                    signals_[name];
                }
            } else if (element == QLatin1String("property")) {
                propertyTypes_[attributes.value(QLatin1String("name")).toString()] =
                    attributes.value(QLatin1String("type")).toString();
            } else if (element == QLatin1String("arg")) {
                const QString type = attributes.value(QLatin1String("type")).toString();
                // An arg with no direction counts as input, the D-Bus default for method
                // arguments.
                if (kind == QLatin1String("signal"))
                    signals_[name] += type;
                else if (attributes.value(QLatin1String("direction")) == QLatin1String("out"))
                    methodOut_[name] += type;
                else
                    methodIn_[name] += type;
            }
        }
    }
    if (xml.hasError())
        violations_ << QStringLiteral("the interface file does not parse: ") + xml.errorString();
}

bool FakeTessaroService::Register(const QDBusConnection &bus)
{
    bus_ = bus;
    // Both the object at kPath and the well-known name must register; && skips the name if the
    // object fails.
    return bus_.registerVirtualObject(kPath, this, QDBusConnection::SingleNode) && bus_.registerService(kService);
}

void FakeTessaroService::Unregister()
{
    bus_.unregisterService(kService);
    bus_.unregisterObject(kPath);
}

QStringList FakeTessaroService::Members() const
{
    QStringList out;
    for (const RecordedCall &call : calls_) {
        // Calls with an empty interface are left out here, though handleMessage answers them as
        // TessaroNet1 calls.
        if (call.interface == kInterface || call.interface == kProperties)
            out << call.member;
    }
    return out;
}

// Matches the member name only, so a Properties Get and a method of the same name would both
// appear.
QList<RecordedCall> FakeTessaroService::CallsOf(const QString &member) const
{
    QList<RecordedCall> out;
    for (const RecordedCall &call : calls_) {
        if (call.member == member)
            out << call;
    }
    return out;
}

// The signature is built by concatenating each value's own, e.g. a string and a uint give su, then
// compared as a whole.
void FakeTessaroService::CheckValues(const QString &what, const QVariantList &values, const QString &signature)
{
    QString actual;
    for (const QVariant &value : values)
        actual += SignatureOf(value);
    if (actual != signature)
        violations_ << QStringLiteral("%1 carries %2 where the interface has %3").arg(what, actual, signature);
}

void FakeTessaroService::EmitSignal(const QString &name, const QVariantList &arguments)
{
    // An unknown signal is recorded and still sent, and is also checked against an empty
    // signature.
    if (!signals_.contains(name))
        violations_ << QStringLiteral("signal %1 is not in the interface").arg(name);
    CheckValues(QStringLiteral("signal ") + name, arguments, signals_.value(name));
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, name);
    signal.setArguments(arguments);
    bus_.send(signal);
}

void FakeTessaroService::SetProperty(const QString &name, const QVariant &value)
{
    // Every change emits PropertiesChanged carrying just this property and no invalidated names.
    CheckValues(QStringLiteral("property ") + name, {value}, propertyTypes_.value(name));
    properties[name] = value;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kProperties, QStringLiteral("PropertiesChanged"));
    signal.setArguments({kInterface, QVariantMap{{name, value}}, QStringList()});
    bus_.send(signal);
}

void FakeTessaroService::Later(int delayMs, std::function<void()> action)
{
    // The timer's context is this object, so a pending action is dropped if the fake is destroyed
    // first; nothing fires without a running event loop.
    QTimer::singleShot(delayMs, this, std::move(action));
}

// The path is ignored because the object is registered as a single node.
QString FakeTessaroService::introspect(const QString &) const { return interfaceXml_; }

FakeTessaroService::Answer FakeTessaroService::Reply(QVariantList values)
{
    Answer answer;
    answer.values = std::move(values);
    return answer;
}

FakeTessaroService::Answer FakeTessaroService::Error(const QString &name, const QString &message)
{
    Answer answer;
    answer.kind = Answer::Kind::Error;
    // A short name such as NoPrompt gets kErrorPrefix; a dotted name such as
    // org.freedesktop.DBus.Error.UnknownMethod is kept as it is.
    answer.errorName = name.contains(QLatin1Char('.')) ? name : kErrorPrefix + name;
    answer.errorMessage = message;
    return answer;
}

bool FakeTessaroService::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // Returning false leaves anything that is not a method call, or not on our interfaces, to Qt.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // Every method call is recorded before any check, including ones answered with an error.
    calls_ << RecordedCall{message.interface(), message.member(), message.arguments()};
    Answer answer;
    if (message.interface() == kProperties)
        answer = AnswerProperties(message);
    else if (message.interface() == kInterface || message.interface().isEmpty())
        answer = AnswerMethod(message);
    else
        return false;
    switch (answer.kind) {
    // Silent sends no reply at all, so the caller waits until its own timeout.
    case Answer::Kind::Silent: break;
    case Answer::Kind::Error: connection.send(message.createErrorReply(answer.errorName, answer.errorMessage)); break;
    case Answer::Kind::Reply:
        // Only method replies are checked against the interface's out signature; property replies
        // are not.
        if (message.interface() != kProperties)
            CheckValues(QStringLiteral("the answer to ") + message.member(), answer.values,
                        methodOut_.value(message.member()));
        connection.send(message.createReply(answer.values));
        break;
    }
    return true;
}

FakeTessaroService::Answer FakeTessaroService::AnswerProperties(const QDBusMessage &message)
{
    const QVariantList a = message.arguments();
    // Get, GetAll and Set all name the interface first; any other interface is refused before the
    // member is looked at.
    if (a.value(0).toString() != kInterface)
        return Error(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"), QStringLiteral("no such interface"));
    if (message.member() == QLatin1String("GetAll"))
        return Reply({properties});
    if (message.member() == QLatin1String("Get")) {
        if (!properties.contains(a.value(1).toString()))
            return Error(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), QStringLiteral("no such property"));
        // Get's reply must be a variant, so the value is wrapped in QDBusVariant to marshal as v.
        return Reply({QVariant::fromValue(QDBusVariant(properties.value(a.value(1).toString())))});
    }
    // Set, and any other Properties member, falls through to this error, so the fake has no
    // writable property.
    return Error(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"), QStringLiteral("read-only"));
}

FakeMessage *FakeTessaroService::FindMessage(const QString &box, quint64 id)
{
    auto it = boxes.find(box);
    if (it == boxes.end())
        return nullptr;
    // Iterating by reference makes the returned pointer point into the box itself; it stays valid
    // only until that box's list changes.
    for (FakeMessage &m : *it) {
        if (m.id == id)
            return &m;
    }
    return nullptr;
}

FakeTessaroService::Answer FakeTessaroService::AnswerMethod(const QDBusMessage &message)
{
    const QString member = message.member();
    const QVariantList a = message.arguments();
    // Checks run in this order: known member, exact input signature, then the test's silent and
    // failure settings, then the method's own behaviour.
    if (!methodIn_.contains(member)) {
        violations_ << QStringLiteral("method %1 is not in the interface").arg(member);
        return Error(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), QStringLiteral("no method ") + member);
    }
    // message.signature() is the whole input signature, compared as one string with the
    // interface's concatenated args.
    if (message.signature() != methodIn_.value(member)) {
        violations_ << QStringLiteral("%1 called with %2 where the interface has %3")
                           .arg(member, message.signature(), methodIn_.value(member));
        return Error(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), QStringLiteral("wrong signature"));
    }
    if (silentMethods.contains(member)) {
        Answer silent;
        silent.kind = Answer::Kind::Silent;
        return silent;
    }
    if (failures.contains(member))
        return Error(failures.value(member).first, failures.value(member).second);

    // The first argument is read as a box name for every method; ListContacts and AddContact take
    // it as a contact group, and DeleteContact reads it again as an id.
    const QString box = a.value(0).toString();
    if (member == QLatin1String("ListMessages")) {
        if (!boxes.contains(box))
            return Error(QStringLiteral("InvalidArgument"), QStringLiteral("No such box."));
        return Reply({QVariant::fromValue(boxes.value(box))});
    }
    if (member == QLatin1String("ReadMessage") || member == QLatin1String("MarkMessage") ||
        member == QLatin1String("DeleteMessage")) {
        FakeMessage *found = FindMessage(box, a.value(1).toULongLong());
        if (!found)
            return Error(QStringLiteral("NotFound"), QStringLiteral("There is no message %1 in the %2.")
                                                         .arg(a.value(1).toULongLong())
                                                         .arg(box));
        if (member == QLatin1String("ReadMessage"))
            return Reply({QVariant::fromValue(*found)});
        if (member == QLatin1String("MarkMessage")) {
            found->read = a.value(2).toBool();
        } else {
            // The message is removed by address, comparing each element with the pointer
            // FindMessage returned.
            boxes[box].removeIf([found](const FakeMessage &m) { return &m == found; });
        }
        return Reply();
    }
    if (member == QLatin1String("ListContacts")) {
        QList<FakeContact> out;
        for (const FakeContact &c : contacts) {
            if (box == QLatin1String("all") || c.group == box)
                out << c;
        }
        return Reply({QVariant::fromValue(out)});
    }
    if (member == QLatin1String("AddContact")) {
        // Only the sim group has a length limit; a name of simNameLimit characters passes, one
        // more is refused.
        if (box == QLatin1String("sim") && a.value(1).toString().size() > simNameLimit)
            return Error(QStringLiteral("InvalidArgument"),
                         QStringLiteral("The name is longer than the SIM card keeps (%1 characters).").arg(simNameLimit));
        contacts << FakeContact{nextContactId_, box, a.value(1).toString(), a.value(2).toString()};
        // The post-increment replies with the id just stored and moves nextContactId_ on for the
        // next AddContact.
        return Reply({nextContactId_++});
    }
    if (member == QLatin1String("DeleteContact")) {
        const uint id = a.value(0).toUInt();
        // removeIf returns how many were removed, so zero means no contact had the id.
        if (contacts.removeIf([id](const FakeContact &c) { return c.id == id; }) == 0)
            return Error(QStringLiteral("NotFound"), QStringLiteral("There is no contact %1.").arg(id));
        return Reply();
    }
    if (member == QLatin1String("AnswerPin"))
        return AnswerCode(QStringLiteral("pin"), a);
    if (member == QLatin1String("AnswerPuk"))
        return AnswerCode(QStringLiteral("puk"), a);
    if (member == QLatin1String("DeclinePrompt") || member == QLatin1String("AnswerSwitchOffer") ||
        member == QLatin1String("AnswerFirstRun")) {
        const QString asked = properties.value(QStringLiteral("PendingPrompt")).toString();
        // DeclinePrompt wants whatever is being asked, the other two only their own kind; with
        // nothing asked every one of them is NoPrompt.
        const QString wanted = member == QLatin1String("AnswerSwitchOffer") ? QStringLiteral("switch")
                               : member == QLatin1String("AnswerFirstRun") ? QStringLiteral("first-run")
                                                                           : asked;
        if (asked.isEmpty() || asked != wanted)
            return Error(QStringLiteral("NoPrompt"), QStringLiteral("Nothing of this kind is being asked."));
        // The prompt clears only after the reply, once the event loop runs, not within this call.
        Later(0, [this] {
            SetProperty(QStringLiteral("PendingPrompt"), QString());
            SetProperty(QStringLiteral("PendingPromptSide"), QString());
        });
        return Reply();
    }
    if (member == QLatin1String("Connect"))
        return AnswerConnect();
    if (member == QLatin1String("Disconnect")) {
        // Disconnect while idle just replies; otherwise the call state goes to hanging-up after 20
        // ms and idle after 60 ms.
        if (properties.value(QStringLiteral("CallState")).toString() != QLatin1String("idle")) {
            Later(20, [this] {
                SetProperty(QStringLiteral("CallState"), QStringLiteral("hanging-up"));
                EmitSignal(QStringLiteral("CallStateChanged"), {QStringLiteral("hanging-up"), QString()});
            });
            Later(60, [this] {
                SetProperty(QStringLiteral("CallState"), QStringLiteral("idle"));
                EmitSignal(QStringLiteral("CallStateChanged"), {QStringLiteral("idle"), QString()});
            });
        }
        return Reply();
    }
    if (member == QLatin1String("SendMessage"))
        return AnswerSend(a);
    if (member == QLatin1String("CancelSend"))
        return Reply();
    return Reply();
}

FakeTessaroService::Answer FakeTessaroService::AnswerCode(const QString &kind, const QVariantList &a)
{
    // PendingPrompt must equal kind, so a PUK answer while a PIN is asked is refused with
    // NoPrompt.
    if (properties.value(QStringLiteral("PendingPrompt")).toString() != kind)
        return Error(QStringLiteral("NoPrompt"), QStringLiteral("No %1 is being asked for.").arg(kind.toUpper()));
    // An empty side falls back to the pending one, and any side but cdma maps to the Umts
    // properties.
    const QString side = a.value(0).toString().isEmpty() ? properties.value(QStringLiteral("PendingPromptSide")).toString()
                                                         : a.value(0).toString();
    const QString prefix = side == QLatin1String("cdma") ? QStringLiteral("Cdma") : QStringLiteral("Umts");
    const bool right = a.value(1).toString() == (kind == QLatin1String("pin") ? pin : puk);
    // The card check answers after the call, as a worker would.
    Later(30, [this, right, side, prefix, kind] {
        if (right) {
            SetProperty(QStringLiteral("PendingPrompt"), QString());
            SetProperty(QStringLiteral("PendingPromptSide"), QString());
            SetProperty(prefix + QStringLiteral("PinState"), QStringLiteral("ready"));
            return;
        }
        // A wrong code lowers that side's PinTriesLeft by one, for PUK too, e.g. 3 to 2, and emits
        // PinRequired with the new count while the prompt stays pending.
        const uint tries = properties.value(prefix + QStringLiteral("PinTriesLeft")).toUInt() - 1;
        SetProperty(prefix + QStringLiteral("PinTriesLeft"), tries);
        EmitSignal(QStringLiteral("PinRequired"), {kind, side, tries});
    });
    return Reply();
}

FakeTessaroService::Answer FakeTessaroService::AnswerConnect()
{
    // NoModem is checked before Busy, so a call without a modem never reports Busy.
    if (!properties.value(QStringLiteral("ModemPresent")).toBool())
        return Error(QStringLiteral("NoModem"), QStringLiteral("No modem is plugged in."));
    if (properties.value(QStringLiteral("CallState")).toString() != QLatin1String("idle"))
        return Error(QStringLiteral("Busy"), QStringLiteral("A connection is being made already."));
    // An optional stale idle state arrives before the reply, so a client must not take an idle
    // seen right after calling Connect as the end of its own call.
    if (staleIdleBeforeConnectReply)
        EmitSignal(QStringLiteral("CallStateChanged"), {QStringLiteral("idle"), QStringLiteral("Disconnected")});
    // The timeline is dialing after 20 ms and the outcome after 60 ms; with Hangs the call stays
    // dialing.
    Later(20, [this] {
        SetProperty(QStringLiteral("CallState"), QStringLiteral("dialing"));
        EmitSignal(QStringLiteral("CallStateChanged"), {QStringLiteral("dialing"), QStringLiteral("Dialing...")});
    });
    if (dial == Dial::Hangs)
        return Reply();
    Later(60, [this] {
        // dial is read when the timer fires, so a test may change it after calling Connect.
        const bool up = dial == Dial::Up;
        const QString state = up ? QStringLiteral("up") : QStringLiteral("idle");
        const QString progress = up ? QStringLiteral("Connected") : QStringLiteral("The modem answered NO CARRIER.");
        SetProperty(QStringLiteral("CallProgress"), progress);
        SetProperty(QStringLiteral("CallState"), state);
        EmitSignal(QStringLiteral("CallStateChanged"), {state, progress});
    });
    return Reply();
}

FakeTessaroService::Answer FakeTessaroService::AnswerSend(const QVariantList &a)
{
    const QStringList numbers = a.value(0).toStringList();
    const QString text = a.value(1).toString();
    // A message needs 1 to 10 numbers; the text itself is not checked.
    if (numbers.isEmpty() || numbers.size() > 10)
        return Error(QStringLiteral("InvalidArgument"), QStringLiteral("A message goes to 1 to 10 numbers."));
    const quint64 id = nextSendId_++;
    // Up to 160 characters is one part; longer text counts 153-character parts rounded up, e.g.
    // 161 gives (161+152)/153 = 2, and 307 gives 3.
    const uint parts = text.size() <= 160 ? 1u : static_cast<uint>((text.size() + 152) / 153);
    // With sendNeverEnds the id is returned but no progress or end signal is ever sent.
    if (sendNeverEnds)
        return Reply({id});
    // The end report is one part's progress signal per part, then SendFinished; sendFails is read
    // when the report runs.
    auto report = [this, id, parts] {
        // Another send's end first: tessaro must wait for its own.
        EmitSignal(QStringLiteral("SendFinished"), {id + 100, false, QStringLiteral("not this one")});
        for (uint part = 1; part <= parts; ++part)
            EmitSignal(QStringLiteral("SendProgress"), {id, part, parts});
        EmitSignal(QStringLiteral("SendFinished"),
                   {id, !sendFails, sendFails ? QStringLiteral("The network refused the message.") : QString()});
    };
    // Reporting before the reply makes the signals reach tessaro before SendMessage returns, so it
    // must already be listening for them.
    if (sendReportsBeforeReply)
        report();
    else
        Later(20, report);
    return Reply({id});
}

}  // namespace tessaro::clitest
