// A PIN typed on a terminal: tessaro runs on a pseudo-terminal as in a
// shell. What is typed is not echoed, and the terminal gets its echo back,
// after the answer and after Ctrl+C alike.

#include "CliFixture.h"

#include <QByteArray>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace tessaro::clitest {
namespace {

// The CLI is run through forkpty instead of QProcess so it has a real controlling terminal. child_
// is the child's pid and master_ is the master side of the terminal.
class CliTerminal : public CliTest {
protected:
    // If a test failed before WaitForEnd, the child is still running: kill and reap it, then close
    // the master before the base teardown.
    void TearDown() override
    {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0)
            ::close(master_);
        CliTest::TearDown();
    }

    // tessaro on a new pseudo-terminal, as its controlling terminal.
    void StartOnTerminal(const QStringList &arguments)
    {
        // argv and envp are built before the fork, so the child only calls chdir, execve and
        // _exit. The pointers point into strings and variables, which must stay alive until
        // execve.
        const QProcessEnvironment environment = Environment({});
        QList<QByteArray> strings{QByteArrayLiteral(TESSARO_CLI_PATH)};
        for (const QString &argument : arguments)
            strings << argument.toUtf8();
        QList<QByteArray> variables;
        for (const QString &entry : environment.toStringList())
            variables << entry.toUtf8();
        std::vector<char *> argv, envp;
        for (QByteArray &s : strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        for (QByteArray &s : variables)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        const QByteArray directory = home_.path().toUtf8();

        // forkpty makes the new terminal the child's standard streams and controlling terminal.
        child_ = forkpty(&master_, nullptr, nullptr, nullptr);
        ASSERT_GE(child_, 0) << "forkpty failed";
        if (child_ == 0) {
            // Exit 126 means chdir failed and 127 means execve failed, so the two can be told
            // apart.
            if (::chdir(directory.constData()) != 0)
                ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }

    // The master is non-blocking, so read returns -1 once nothing is waiting. The loop thus takes
    // only what has arrived so far.
    void ReadScreen()
    {
        char buffer[256];
        ssize_t n;
        while ((n = ::read(master_, buffer, sizeof buffer)) > 0)
            screen_.append(buffer, n);
    }

    // Serves the bus until the terminal shows `text`.
    bool WaitForOutput(const QByteArray &text)
    {
        // ServeUntil keeps answering the fake's bus calls while the terminal is polled; the CLI
        // needs those answers to get on.
        return ServeUntil([&] {
            ReadScreen();
            return screen_.contains(text);
        });
    }

    // Serves the bus until tessaro has ended; its wait status.
    int WaitForEnd()
    {
        // status stays -1 if ServeUntil gives up before the child is reaped.
        int status = -1;
        ServeUntil([&] {
            ReadScreen();
            return ::waitpid(child_, &status, WNOHANG) == child_;
        });
        child_ = -1;
        return status;
    }

    bool EchoOn() const
    {
        struct termios mode {};
        // tcgetattr on the master reads the terminal's line settings after the child ended,
        // showing whether echo was turned back on.
        return ::tcgetattr(master_, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
    }

    pid_t child_ = -1;
    int master_ = -1;
    QByteArray screen_;
};

TEST_F(CliTerminal, PinIsNotEchoed)
{
    fake_->properties[QStringLiteral("PendingPrompt")] = QStringLiteral("pin");
    fake_->properties[QStringLiteral("PendingPromptSide")] = QStringLiteral("umts");
    fake_->properties[QStringLiteral("UmtsPinState")] = QStringLiteral("pin-required");
    StartOnTerminal({QStringLiteral("pin")});
    ASSERT_TRUE(WaitForOutput("PIN (UMTS/GSM), 3 tries left: ")) << screen_.toStdString();
    // "\r" is the Enter key as a terminal sends it.
    ASSERT_EQ(::write(master_, "1234\r", 5), 5);
    ASSERT_TRUE(WaitForOutput("The PIN was accepted.")) << screen_.toStdString();
    const int status = WaitForEnd();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The digits never show on the screen, so echo was off while the PIN was typed.
    EXPECT_FALSE(screen_.contains("1234")) << screen_.toStdString();
    EXPECT_TRUE(EchoOn());
    // The PIN arrives as the second argument of AnswerPin.
    EXPECT_EQ(fake_->CallsOf(QStringLiteral("AnswerPin")).value(0).arguments.value(1).toString(), QStringLiteral("1234"));
}

TEST_F(CliTerminal, CtrlCGivesTheEchoBack)
{
    fake_->properties[QStringLiteral("PendingPrompt")] = QStringLiteral("puk");
    fake_->properties[QStringLiteral("PendingPromptSide")] = QStringLiteral("umts");
    fake_->properties[QStringLiteral("UmtsPinState")] = QStringLiteral("puk-required");
    StartOnTerminal({QStringLiteral("puk")});
    ASSERT_TRUE(WaitForOutput("PUK (UMTS/GSM), 3 tries left: ")) << screen_.toStdString();
    // \x03 is Ctrl+C, which the terminal turns into SIGINT for the child. The child must die of
    // SIGINT with echo restored, and without sending the PUK.
    ASSERT_EQ(::write(master_, "1234\x03", 5), 5);
    const int status = WaitForEnd();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_TRUE(EchoOn());
    EXPECT_TRUE(fake_->CallsOf(QStringLiteral("AnswerPuk")).isEmpty());
}

}  // namespace
}  // namespace tessaro::clitest
