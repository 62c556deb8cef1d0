// One program per user: a later start reaches the first instance and asks
// it to show its window; a socket left by a crashed instance does not block.

#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace tessaro;

namespace {

QString TestName(const char *what)
{
    return QStringLiteral("VelMutex-test-%1-%2").arg(::getpid()).arg(QLatin1String(what));
}

// Takes the instance on another thread while this one serves the first.
TSingleInstance::TStart TakeElsewhere(const QString &name, int reachTimeoutMs)
{
    std::atomic<bool> done{false};
    TSingleInstance::TStart result{};
    std::thread second([&] {
        TSingleInstance other;
        result = other.Take(name, reachTimeoutMs);
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, reachTimeoutMs + 5000));
    second.join();
    return result;
}

}  // namespace

TEST(SingleInstance, ASecondStartAsksTheFirstToShowItsWindowAndNeverTakesTheName)
{
    const QString name = TestName("running");
    TSingleInstance first;
    ASSERT_EQ(first.Take(name), TSingleInstance::TStart::First);
    int showRequests = 0;
    first.SetShowHandler([&] { ++showRequests; });

    EXPECT_EQ(TakeElsewhere(name, 5000), TSingleInstance::TStart::Activated);
    EXPECT_EQ(showRequests, 1);
    // The first still owns its socket: a third start reaches it as well.
    EXPECT_EQ(TakeElsewhere(name, 5000), TSingleInstance::TStart::Activated);
    EXPECT_EQ(showRequests, 2);
}

TEST(SingleInstance, AShowRequestBeforeTheWindowExistsIsKeptForIt)
{
    const QString name = TestName("early");
    TSingleInstance first;
    ASSERT_EQ(first.Take(name), TSingleInstance::TStart::First);
    EXPECT_EQ(TakeElsewhere(name, 5000), TSingleInstance::TStart::Activated);
    int showRequests = 0;
    first.SetShowHandler([&] { ++showRequests; });
    EXPECT_EQ(showRequests, 1);
}

TEST(SingleInstance, AStaleSocketOfACrashedInstanceDoesNotBlockTheStart)
{
    const QString name = TestName("stale");
    const QByteArray path = QDir(QDir::tempPath()).filePath(name).toLocal8Bit();
    // A socket file nobody listens on, as a crashed instance leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    ::unlink(path.constData());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);

    EXPECT_FALSE(TSingleInstance::ActivateRunningInstance(name));
    {
        TSingleInstance instance;
        EXPECT_EQ(instance.Take(name, 200), TSingleInstance::TStart::First);
        EXPECT_TRUE(QFile::exists(QString::fromLocal8Bit(path)));
    }
    EXPECT_FALSE(QFile::exists(QString::fromLocal8Bit(path))) << "the socket goes with its instance";
}
