/*
 * Holds one session-bus connection to the program's object and turns each exchange into a BusReply
 * or BusError. Send makes every blocking call; Call, Get and GetAll build their messages for the
 * interface or for the standard Properties interface and pass them through it. Listen sends the
 * interface's signals through OnSignal, property changes through OnPropertiesChanged, and owner
 * changes of the service name through a watcher, and each comes back out as a Qt signal. The other
 * methods need Open to have succeeded first.
 */
#include "SessionClient.h"

#include "BusNames.h"
#include "BusRecords.h"
#include "DebugOutput.h"

#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace tessaro::cli {
namespace {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The signals of the interface (data/dbus/net.tessaro.TessaroNet1.xml).
const char *const kSignals[] = {"MessageReceived", "CallStateChanged", "PinRequired", "PromptRequested",
                                "SendProgress",    "SendFinished",     "MessageDelivered"};

}  // namespace

// bus_ starts as a named connection that was never opened, so isConnected is false until Open
// replaces it with the session bus.
SessionClient::SessionClient(int replyTimeoutMs, QObject *parent)
    : QObject(parent), replyTimeoutMs_(replyTimeoutMs), bus_(QStringLiteral("tessaro-not-connected"))
{
}

std::optional<BusError> SessionClient::Open()
{
    // Calling Open again after it has succeeded does nothing.
    if (bus_.isConnected())
        return std::nullopt;
    bus_ = QDBusConnection::sessionBus();
    if (bus_.isConnected())
        return std::nullopt;
    // On failure bus_ holds an unconnected handle, so a later Open asks for the session bus again.
    const QDBusError error = bus_.lastError();
    DebugOutput("tessaro: no session bus: " + error.message().toStdString());
    return BusError{kClientErrorNotRunning, error.message()};
}

BusReply SessionClient::Send(QDBusMessage message)
{
    // A program that is not running stays so: tessaro never starts one.
    message.setAutoStartService(false);
    // QDBus::Block waits without running an event loop, for at most replyTimeoutMs_.
    const QDBusMessage reply = bus_.call(message, QDBus::Block, replyTimeoutMs_);
    BusReply out;
    // A reply ends as either an error or values, never both. A D-Bus error keeps its name and
    // text; any other type that is not a reply becomes NoReply with no text.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        out.error = BusError{reply.errorName(), reply.errorMessage()};
        DebugOutput("tessaro: " + message.member().toStdString() + " failed: " + reply.errorName().toStdString());
    } else if (reply.type() != QDBusMessage::ReplyMessage) {
        out.error = BusError{QStringLiteral("org.freedesktop.DBus.Error.NoReply"), QString()};
    } else {
        out.values = reply.arguments();
    }
    return out;
}

BusReply SessionClient::Call(const QString &method, const QVariantList &arguments)
{
    DebugOutput("tessaro: calling " + method.toStdString());
    QDBusMessage message = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInterface, method);
    message.setArguments(arguments);
    return Send(message);
}

std::optional<BusError> SessionClient::GetAll(QVariantMap &properties)
{
    DebugOutput("tessaro: reading the properties");
    QDBusMessage message = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kPropertiesInterface,
                                                          QStringLiteral("GetAll"));
    // GetAll takes the interface name and returns every property as one a{sv} map, which is the
    // reply's first value.
    message.setArguments({kInterface});
    BusReply reply = Send(message);
    if (!reply.ok())
        return reply.error;
    // If ReadPropertyMap cannot read the first value, including when it is missing, the reply
    // counts as bad; properties is written only on success.
    std::optional<QVariantMap> map = ReadPropertyMap(reply.first());
    if (!map)
        return BusError{kClientErrorBadReply, QString()};
    properties = *map;
    return std::nullopt;
}

BusReply SessionClient::Get(const QString &property)
{
    DebugOutput("tessaro: reading " + property.toStdString());
    QDBusMessage message =
        QDBusMessage::createMethodCall(kServiceName, kObjectPath, kPropertiesInterface, QStringLiteral("Get"));
    message.setArguments({kInterface, property});
    BusReply reply = Send(message);
    if (reply.ok()) {
        const QVariant value = reply.first();
        // Properties.Get wraps the value in a variant, which arrives as a QDBusVariant. It is
        // unwrapped so first() gives the plain value; anything else is a bad reply with no values.
        if (value.userType() != qMetaTypeId<QDBusVariant>()) {
            reply.error = BusError{kClientErrorBadReply, QString()};
            reply.values.clear();
        } else {
            reply.values = {value.value<QDBusVariant>().variant()};
        }
    }
    return reply;
}

bool SessionClient::Listen()
{
    bool ok = true;
    for (const char *name : kSignals) {
        // connect is called before && so that every signal is subscribed even after one refusal;
        // ok ends as the AND of all the results.
        ok = bus_.connect(kServiceName, kObjectPath, kInterface, QLatin1String(name), this,
                          SLOT(OnSignal(QDBusMessage))) &&
             ok;
    }
    ok = bus_.connect(kServiceName, kObjectPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                      SLOT(OnPropertiesChanged(QDBusMessage))) &&
         ok;
    // The watcher is made only once, so listening again does not add a second one.
    if (!watcher_) {
        watcher_ = new QDBusServiceWatcher(kServiceName, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &oldOwner, const QString &newOwner) {
                    // A handover from one owner straight to another emits programEnded and then
                    // programStarted.
                    if (!oldOwner.isEmpty())
                        emit programEnded();
                    if (!newOwner.isEmpty())
                        emit programStarted();
                });
    }
    if (!ok)
        DebugOutput("tessaro: the bus refused a subscription: " + bus_.lastError().message().toStdString());
    return ok;
}

void SessionClient::OnSignal(const QDBusMessage &message) { emit signalReceived(message); }

void SessionClient::OnPropertiesChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    // The arguments are the interface name, the map of changed values and the invalidated names;
    // changes to any other interface are ignored.
    if (arguments.size() < 2 || arguments[0].toString() != kInterface)
        return;
    std::optional<QVariantMap> changed = ReadPropertyMap(arguments[1]);
    if (!changed)
        return;
    // A property may be told as changed without its value.
    const QStringList invalidated = arguments.value(2).toStringList();
    // Each invalidated property is fetched with a blocking Get, and ones whose Get fails are left
    // out.
    for (const QString &name : invalidated) {
        const BusReply value = Get(name);
        if (value.ok())
            changed->insert(name, value.first());
    }
    // Nothing is emitted when no value, changed or fetched, remains.
    if (!changed->isEmpty())
        emit propertiesChanged(*changed);
}

}  // namespace tessaro::cli
