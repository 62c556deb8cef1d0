#include "SingleInstance.h"

#include "DebugOutput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tessaro {

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kRetryGapMs = 50;
const QByteArray kShowRequest = QByteArrayLiteral("1350\n");
const QByteArray kWhichWayRequest = QByteArrayLiteral("mode\n");
// The answers: shown, no window to show, runs with its window.
const QByteArray kShownAnswer = QByteArrayLiteral("ok\n");
const QByteArray kHeadlessAnswer = QByteArrayLiteral("headless\n");
const QByteArray kWindowAnswer = QByteArrayLiteral("window\n");

}  // namespace

TSingleInstance::TSingleInstance() = default;

TSingleInstance::~TSingleInstance()
{
    if (server_)
        server_->close();  // removes the socket file while the lock is still held
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString TSingleInstance::ServerName()
{
    // The user's runtime directory is private to the user, so nobody else
    // can take the name first; without one the socket goes to the temporary
    // directory under a per-user name.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(QStringLiteral("VelMutex"));
    return QStringLiteral("VelMutex-%1").arg(::getuid());
}

QString TSingleInstance::LockFileName(const QString &serverName)
{
    // A bare socket name lives in the temporary directory (QLocalServer's rule).
    const QString path = QDir::isAbsolutePath(serverName) ? serverName : QDir(QDir::tempPath()).filePath(serverName);
    return path + QStringLiteral(".lock");
}

TSingleInstance::TStart TSingleInstance::Take(const QString &name, int reachTimeoutMs, TAsk ask)
{
    const QByteArray lockPath = QFile::encodeName(LockFileName(name));
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lockFd_ = fd;
        // Without the socket the lock still keeps a second program out;
        // later starts just cannot bring this window forward.
        if (!Listen(name))
            DebugOutput("TessaroNet: cannot listen on " + name.toStdString());
        return TStart::First;
    }
    if (fd >= 0)
        ::close(fd);
    // Another instance holds the lock; it listens right after taking it.
    QElapsedTimer clock;
    clock.start();
    do {
        if (const std::optional<TStart> running = Reach(name, ask))
            return *running;
        QThread::msleep(kRetryGapMs);
    } while (clock.elapsed() < reachTimeoutMs);
    return TStart::Unreachable;
}

void TSingleInstance::SetShowHandler(std::function<void()> onShowRequest)
{
    onShowRequest_ = std::move(onShowRequest);
    if (showPending_ && onShowRequest_) {
        showPending_ = false;
        onShowRequest_();
    }
}

void TSingleInstance::ShowRequested()
{
    if (onShowRequest_)
        onShowRequest_();
    else
        showPending_ = true;
}

bool TSingleInstance::ActivateRunningInstance(const QString &name)
{
    return Reach(name, TAsk::ShowWindow).has_value();
}

std::optional<TSingleInstance::TStart> TSingleInstance::Reach(const QString &name, TAsk ask)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return std::nullopt;
    socket.write(ask == TAsk::ShowWindow ? kShowRequest : kWhichWayRequest);
    socket.waitForBytesWritten(kConnectTimeoutMs);
    // The first instance answers once its window is up again.
    QByteArray answer;
    while (!answer.endsWith('\n') && socket.waitForReadyRead(kConnectTimeoutMs))
        answer += socket.readAll();
    socket.disconnectFromServer();
    if (answer == kHeadlessAnswer)
        return TStart::RunsHeadless;
    if (answer == kWindowAnswer)
        return TStart::RunsWithWindow;
    return TStart::Activated;
}

bool TSingleInstance::Listen(const QString &name)
{
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the lock's holder gets here: a socket file left under the name
    // belongs to an instance that has ended.
    QLocalServer::removeServer(name);
    if (!server_->listen(name))
        return false;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                const QByteArray request = socket->readLine();
                if (headless_) {
                    socket->write(kHeadlessAnswer);
                    return;
                }
                if (request == kWhichWayRequest) {
                    socket->write(kWindowAnswer);
                    return;
                }
                if (request == kShowRequest)
                    ShowRequested();
                socket->write(kShownAnswer);
            });
        }
    });
    return true;
}

}  // namespace tessaro
