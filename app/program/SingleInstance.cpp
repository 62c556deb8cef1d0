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

TSingleInstance::TStart TSingleInstance::Take(const QString &name, int reachTimeoutMs)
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
        if (ActivateRunningInstance(name))
            return TStart::Activated;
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
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(kShowRequest);
    socket.waitForBytesWritten(kConnectTimeoutMs);
    // The first instance answers once its window is up again.
    socket.waitForReadyRead(kConnectTimeoutMs);
    socket.disconnectFromServer();
    return true;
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
                if (socket->readLine() == kShowRequest)
                    ShowRequested();
                socket->write("ok\n");
            });
        }
    });
    return true;
}

}  // namespace tessaro
