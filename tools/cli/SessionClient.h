#pragma once

// The program's session as tessaro reaches it: method calls and properties
// on the user's session bus, and the signals it sends. Calls block for at
// most the reply time-out and never start a program (no bus activation).
// Signals are delivered while an event loop runs, in the order the program
// sent them; what came while a call blocked follows once it returns.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

class QDBusServiceWatcher;

namespace tessaro::cli {

struct BusError {
    QString name;     // a D-Bus error name, or one of tessaro's (BusNames.h)
    QString message;
};

struct BusReply {
    std::optional<BusError> error;
    QVariantList values;

    bool ok() const { return !error; }
    QVariant first() const { return values.value(0); }
};

class SessionClient : public QObject {
    Q_OBJECT
public:
    explicit SessionClient(int replyTimeoutMs, QObject *parent = nullptr);

    // Reaches the session bus; the error when there is none.
    std::optional<BusError> Open();

    // A method of the interface. Arguments are never written to the debug
    // output: some are secrets.
    BusReply Call(const QString &method, const QVariantList &arguments = {});
    // Every property, unwrapped; or the error.
    std::optional<BusError> GetAll(QVariantMap &properties);
    BusReply Get(const QString &property);

    // From now on the interface's signals come as signalReceived and property
    // changes as propertiesChanged, and the program ending or starting is
    // told. False when the bus refused the subscription.
    bool Listen();

    int ReplyTimeoutMs() const { return replyTimeoutMs_; }

signals:
    void signalReceived(const QDBusMessage &message);
    void propertiesChanged(const QVariantMap &changed);
    void programEnded();
    void programStarted();

private slots:
    void OnSignal(const QDBusMessage &message);
    void OnPropertiesChanged(const QDBusMessage &message);

private:
    BusReply Send(QDBusMessage message);

    int replyTimeoutMs_;
    QDBusConnection bus_;
    QDBusServiceWatcher *watcher_ = nullptr;
};

}  // namespace tessaro::cli
