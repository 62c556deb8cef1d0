// One program per user: a later start reaches the first instance and asks
// it to show its window; a socket left by a crashed instance does not block.

#include "SingleInstance.h"

#include <QDir>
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

}  // namespace

TEST(SingleInstance, ASecondStartAsksTheFirstToShowItsWindow)
{
    const QString name = TestName("running");
    TSingleInstance first;
    int showRequests = 0;
    ASSERT_TRUE(first.Listen([&] { ++showRequests; }, name));

    std::atomic<bool> done{false};
    bool activated = false;
    std::thread second([&] {
        activated = TSingleInstance::ActivateRunningInstance(name);
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
    second.join();
    EXPECT_TRUE(activated);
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
    TSingleInstance instance;
    EXPECT_TRUE(instance.Listen([] {}, name));
}
