#pragma once

// A stand-in for TessaroNet's session on a test's private bus: it exports
// the interface of data/dbus/net.tessaro.TessaroNet1.xml under the program's
// name and path, answers from canned state, and records every call it gets.
// Calls and signals are checked against the interface file: whatever does
// not match it is refused and kept in Violations().
//
// Tests of tessaro against the real program start TessaroNet on the private
// bus instead; nothing of tessaro knows this class.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace tessaro::clitest {

struct FakeMessage {
    quint64 id = 0;
    QString number;
    QString name;
    qint64 time = 0;
    bool read = false;
    QString text;
};

struct FakeContact {
    uint id = 0;
    QString group;
    QString name;
    QString number;
};

struct RecordedCall {
    QString interface;
    QString member;
    QVariantList arguments;
};

class FakeTessaroService : public QDBusVirtualObject {
    Q_OBJECT
public:
    static const QString kService;
    static const QString kPath;
    static const QString kInterface;
    static const QString kErrorPrefix;  // "net.tessaro.TessaroNet1.Error."

    explicit FakeTessaroService(const QString &interfaceFile, QObject *parent = nullptr);

    // Exports the object and takes the name; false when the bus refused.
    bool Register(const QDBusConnection &bus);
    // Gives the name up, as a program that ends.
    void Unregister();

    // ---- The state the answers come from --------------------------------
    QVariantMap properties;  // typed as the interface says
    QMap<QString, QList<FakeMessage>> boxes;
    QList<FakeContact> contacts;
    QString pin = QStringLiteral("1234");
    QString puk = QStringLiteral("12345678");
    int simNameLimit = 14;

    enum class Dial { Up, Fails, Hangs };
    Dial dial = Dial::Up;
    bool sendFails = false;
    // A send that is answered with its id and then never reports again.
    bool sendNeverEnds = false;
    // Reports the send's progress and end before answering SendMessage.
    bool sendReportsBeforeReply = false;
    // An "idle" of an earlier call, sent just before Connect's answer.
    bool staleIdleBeforeConnectReply = false;
    QSet<QString> silentMethods;                          // never answered
    QMap<QString, std::pair<QString, QString>> failures;  // method -> (error name, message)

    // ---- What happened -----------------------------------------------------
    const QList<RecordedCall> &Calls() const { return calls_; }
    // The interface's methods called, in order (properties as "Get"/"GetAll").
    QStringList Members() const;
    QList<RecordedCall> CallsOf(const QString &member) const;
    QStringList Violations() const { return violations_; }

    // ---- Driving -----------------------------------------------------------
    void EmitSignal(const QString &name, const QVariantList &arguments);
    // Sets a property and tells it with PropertiesChanged.
    void SetProperty(const QString &name, const QVariant &value);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    struct Answer {
        enum class Kind { Reply, Error, Silent } kind = Kind::Reply;
        QVariantList values;
        QString errorName;
        QString errorMessage;
    };
    static Answer Reply(QVariantList values = {});
    static Answer Error(const QString &name, const QString &message);

    Answer AnswerProperties(const QDBusMessage &message);
    Answer AnswerMethod(const QDBusMessage &message);
    Answer AnswerCode(const QString &kind, const QVariantList &arguments);
    Answer AnswerConnect();
    Answer AnswerSend(const QVariantList &arguments);
    // Runs after the answer to the current call has gone out.
    void Later(int delayMs, std::function<void()> action);
    void ReadInterface(const QString &file);
    void CheckValues(const QString &what, const QVariantList &values, const QString &signature);
    FakeMessage *FindMessage(const QString &box, quint64 id);

    QDBusConnection bus_;
    QString interfaceXml_;
    QMap<QString, QString> methodIn_, methodOut_, signals_, propertyTypes_;
    QList<RecordedCall> calls_;
    QStringList violations_;
    quint64 nextSendId_ = 7;
    uint nextContactId_ = 3;
};

}  // namespace tessaro::clitest

Q_DECLARE_METATYPE(tessaro::clitest::FakeMessage)
Q_DECLARE_METATYPE(tessaro::clitest::FakeContact)
