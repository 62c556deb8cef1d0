#include "SecretInput.h"

#include <QByteArray>
#include <QStringDecoder>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace tessaro::cli {
namespace {

// The terminal's settings while echo is off, for the signal handler.
struct termios g_savedTerminal;
volatile std::sig_atomic_t g_echoOff = 0;

const int kRestoredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

extern "C" void RestoreTerminalAndRaise(int signal)
{
    if (g_echoOff) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_echoOff = 0;
        const char newline = '\n';
        (void)!write(STDERR_FILENO, &newline, 1);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Echo off for its life; the signals that end or stop the process put the
// terminal back first.
class EchoOff {
public:
    EchoOff()
    {
        if (tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0)
            return;
        struct sigaction action {};
        action.sa_handler = RestoreTerminalAndRaise;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kRestoredSignals); ++i)
            sigaction(kRestoredSignals[i], &action, &previous_[i]);
        struct termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        g_echoOff = 1;
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0)
            g_echoOff = 0;
        active_ = true;
    }
    ~EchoOff()
    {
        if (!active_)
            return;
        if (g_echoOff) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
            g_echoOff = 0;
        }
        for (std::size_t i = 0; i < std::size(kRestoredSignals); ++i)
            sigaction(kRestoredSignals[i], &previous_[i], nullptr);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    bool active_ = false;
    struct sigaction previous_[std::size(kRestoredSignals)] {};
};

// One line from standard input, a byte at a time so that what follows stays
// for the next read; nothing at the end of input with no byte read.
std::optional<Secret> ReadLine()
{
    Secret line;
    // Room for any PIN or PUK without growing (a grown buffer would leave a
    // copy behind).
    line.text().reserve(256);
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        any = true;
        if (c == '\n')
            break;
        if (line.text().size() < line.text().capacity())
            line.text().push_back(c);
    }
    if (!any)
        return std::nullopt;
    if (!line.text().empty() && line.text().back() == '\r')
        line.text().pop_back();
    return line;
}

}  // namespace

Secret::Secret(Secret &&other) noexcept : text_(std::move(other.text_)) { other.Wipe(); }

Secret &Secret::operator=(Secret &&other) noexcept
{
    if (this != &other) {
        Wipe();
        text_ = std::move(other.text_);
        other.Wipe();
    }
    return *this;
}

Secret::~Secret() { Wipe(); }

void Secret::Wipe()
{
    if (!text_.empty())
        explicit_bzero(text_.data(), text_.size());
    text_.clear();
}

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::optional<Secret> ReadSecretLine(const QString &prompt)
{
    if (!StandardInputIsTerminal())
        return ReadLine();
    const QByteArray text = prompt.toUtf8() + ": ";
    (void)!write(STDERR_FILENO, text.constData(), static_cast<std::size_t>(text.size()));
    EchoOff quiet;
    return ReadLine();
}

std::optional<QString> ReadStandardInputText()
{
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

}  // namespace tessaro::cli
