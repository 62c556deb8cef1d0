/*
 * Emulates a dial-up modem on a pseudo-terminal or an existing tty, with one port thread per
 * ModemPort that alternates between two modes. In command mode it collects CR/LF-terminated lines,
 * records them and answers them through answerModemCommand. After a CONNECT it is in data mode: a
 * forked pppd on a second pty forms the network side, and the thread relays bytes both ways until
 * either side ends. The outcome, the network settings, the received lines, the mode and the last
 * exit status live under one mutex, and the condition variable wakes other threads that wait for a
 * mode change. The destructor stops the thread through the stop flag and an eventfd that every
 * poll watches.
 */
#include "ModemPort.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace modemsim {

// ---------------------------------------------------------------- commands

namespace {

std::string upper(std::string text)
{
    // The cast to unsigned char keeps std::toupper defined for bytes above 0x7F.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// rfind starting at position 0 can only match at the very start, so this is a prefix test that
// never scans the rest of the text.
bool startsWith(const std::string &text, const std::string &prefix) { return text.rfind(prefix, 0) == 0; }

// "sim ttyUSB4": the stand-in modem's threads apart from the program's.
void NameThread(const std::string &path)
{
    // Keeps only the part after the last '/', so "/dev/ttyGS0" becomes "sim ttyGS0"; a path
    // without '/' gives npos + 1 == 0 and is kept whole.
    const std::string name = "sim " + path.substr(path.find_last_of('/') + 1);
    // Linux limits a thread name to 15 characters plus the terminator, so longer names are cut
    // rather than rejected.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

// The command arrives trimmed and upper-cased, so "atd*99***1#" has become "ATD*99***1#" and
// matches the prefix-and-'#' test.
bool isPacketDataDial(const std::string &command)
{
    // *99# with an optional context suffix (*99***1#) for WCDMA, #777 for CDMA.
    return command == "ATD*99#" || (startsWith(command, "ATD*99*") && command.back() == '#') ||
           command == "ATD#777";
}

}  // namespace

// Trailing CR, LF and spaces are dropped, the rest is upper-cased, and the command is then matched
// in order: setup commands get OK, packet-data dials get the scripted outcome, any other dial gets
// NO CARRIER, and everything else gets ERROR. Only a connecting dial sets the connect flag; for
// example "atd*99#\r" with DialOutcome::Connect yields "\r\nCONNECT 115200\r\n" and true.
ModemReply answerModemCommand(const std::string &line, DialOutcome outcome)
{
    std::string command = line;
    while (!command.empty() && std::isspace(static_cast<unsigned char>(command.back())))
        command.pop_back();
    command = upper(command);
    // These commands, including any ATE variant, are accepted but change no state.
    if (command == "AT" || command == "ATZ" || command == "ATH" || command == "AT&F" || startsWith(command, "ATE") ||
        startsWith(command, "AT+CGDCONT=") || startsWith(command, "AT+CFUN="))
        return {"\r\nOK\r\n", false};
    if (isPacketDataDial(command)) {
        switch (outcome) {
        case DialOutcome::Connect:
            return {"\r\nCONNECT 115200\r\n", true};
        case DialOutcome::NoCarrier:
            return {"\r\nNO CARRIER\r\n", false};
        case DialOutcome::Busy:
            return {"\r\nBUSY\r\n", false};
        }
    }
    if (startsWith(command, "ATD"))
        return {"\r\nNO CARRIER\r\n", false};
    return {"\r\nERROR\r\n", false};
}

// The atomic is shared, so a caller can change the outcome while the handler is installed; the
// connect flag is dropped, so nothing follows a CONNECT here.
LineHandler modemLineHandler(std::shared_ptr<std::atomic<DialOutcome>> outcome)
{
    return [outcome](const std::string &line) {
        return std::vector<Answer>{Answer::text(answerModemCommand(line, outcome->load()).text)};
    };
}

// ---------------------------------------------------------------- port

namespace {

// Descriptors are -1 while closed, which is what closeFd relies on.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string slavePath;
};

// The slave is set raw, so the dialer's bytes pass with no echo or line editing, and the master is
// made non-blocking so that reads in the poll loops return EAGAIN instead of blocking. Any failure
// throws std::runtime_error.
Pty openPty()
{
    Pty pty;
    pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0)
        throw std::runtime_error("modemsim: cannot create a pseudo-terminal");
    char name[128];
    if (::ptsname_r(pty.master, name, sizeof name) != 0)
        throw std::runtime_error("modemsim: ptsname failed");
    pty.slavePath = name;
    pty.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.slave < 0)
        throw std::runtime_error("modemsim: cannot open the pty slave");
    termios tio{};
    ::tcgetattr(pty.slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(pty.slave, TCSANOW, &tio);
    ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    return pty;
}

// Sets the descriptor to -1 after closing, so calling it twice, or on a descriptor never opened,
// does nothing.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Writes the whole buffer across partial writes. When a write makes no progress (EAGAIN or EINTR)
// it waits up to 50 ms for POLLOUT, and it gives up with false after about two seconds or on any
// other error, so a reader that stops draining cannot hold the port thread.
bool writeAll(int fd, const char *data, std::size_t size)
{
    std::size_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        pollfd pfd{fd, POLLOUT, 0};
        ::poll(&pfd, 1, 50);
    }
    return true;
}

// Writes the value in double quotes with quotes and backslashes escaped; ab"c becomes "ab\"c".
std::string quotedSecret(const std::string &value)
{
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    return quoted + "\"";
}

}  // namespace

// The mutex guards outcome, network, lines, dataMode and lastExitStatus, and changed is notified
// whenever lines or dataMode change. linkPath, ttyPath and wakeFd are set before the thread
// starts.
struct ModemPort::Impl {
    std::string linkPath;
    std::string ttyPath;  // an existing tty the port runs on; empty for a pty
    Pty line;  // the dialer's side; its slave is what linkPath points at

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    DialOutcome outcome = DialOutcome::Connect;
    NetworkSide network;
    std::vector<std::string> lines;
    bool dataMode = false;
    int lastExitStatus = -1;

    // Written once by the destructor and never drained, so every later poll on it returns at once.
    int wakeFd = -1;
    std::atomic<bool> stop{false};
    std::thread thread;

    // Data mode, used by the port thread only.
    Pty networkLine;
    pid_t networkPid = -1;
    int networkPidFd = -1;
    std::string secretsDirectory;
    // Holds a command line still being typed; it is cleared whenever the line is reopened or a
    // call ends.
    std::string pending;

    void run();
    bool reopenTty();
    bool waitReadable(int timeoutMs);
    void commandMode();
    void onLine(const std::string &line);
    bool startNetworkSide();
    void dataModeLoop();
    void endNetworkSide();
    std::string writeSecrets(const NetworkSide &side);
};

// commandMode returns when a dial connects, when the port is stopped or woken, or when a tty
// cannot be reopened, and dataModeLoop returns to command mode after ending the call. A pppd still
// running at stop is ended here, because dataModeLoop returns on a wake without ending it.
void ModemPort::Impl::run()
{
    while (!stop) {
        commandMode();
        if (dataMode && !stop)
            dataModeLoop();
    }
    if (networkPid > 0)
        endNetworkSide();
}

// Each round polls for one second; after a timeout the non-blocking read simply fails with EAGAIN
// and the loop goes round again.
void ModemPort::Impl::commandMode()
{
    std::array<char, 1024> buffer;
    while (!stop && !dataMode) {
        pollfd fds[2] = {{line.master, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        ::poll(fds, 2, 1000);
        // Once woken, the eventfd stays readable, so this returns without reading anything more.
        if (fds[1].revents || stop)
            return;
        const ssize_t n = ::read(line.master, buffer.data(), buffer.size());
        // Only on an existing tty do end of file, EIO or a hang-up mean that the device went away,
        // and the tty is then reopened.
        if (!ttyPath.empty() && (n == 0 || (n < 0 && errno == EIO) || (fds[0].revents & (POLLHUP | POLLERR)))) {
            if (!reopenTty())
                return;
            continue;
        }
        // On a pty, a master whose slave nobody holds open keeps reporting POLLHUP; the 20 ms wait
        // on the wake fd keeps this from spinning.
        if (n <= 0) {
            // Nobody has the port open (the master reports a hang-up until
            // someone does): wait a little instead of spinning.
            if (fds[0].revents & POLLHUP)
                ::poll(fds + 1, 1, 20);
            continue;
        }
        // CR or LF ends a line and empty lines are skipped, so CR LF gives one command. Once a
        // dial connects, the rest of this read is neither parsed nor relayed.
        for (ssize_t i = 0; i < n && !dataMode; ++i) {
            const char c = buffer[static_cast<std::size_t>(i)];
            if (c == '\r' || c == '\n') {
                if (!pending.empty()) {
                    std::string command;
                    command.swap(pending);
                    onLine(command);
                }
            } else if (pending.size() < 512) {
                pending.push_back(c);
            }
        }
    }
}

// The tty hung up (the gadget left its host): open it again, retrying while
// the hang-up is still under way.
bool ModemPort::Impl::reopenTty()
{
    // The partial line belonged to the hung-up connection, so it is discarded.
    closeFd(line.master);
    pending.clear();
    for (;;) {
        pollfd pfd{wakeFd, POLLIN, 0};
        // The 100 ms poll paces the retries; a wake or stop returns false, which ends commandMode.
        if (::poll(&pfd, 1, 100) > 0 || stop)
            return false;
        line.master = openRawTty(ttyPath);
        if (line.master >= 0)
            return true;
    }
}

// The line is recorded and the outcome read under the lock, and waiters are notified before the
// reply is written, so that the reply is written outside the lock.
void ModemPort::Impl::onLine(const std::string &command)
{
    DialOutcome current;
    {
        std::lock_guard guard(mutex);
        lines.push_back(command);
        current = outcome;
    }
    changed.notify_all();
    const ModemReply reply = answerModemCommand(command, current);
    // The network side is started before CONNECT is sent; its bytes wait in
    // its pty until the relay runs.
    if (reply.connect && !startNetworkSide()) {
        static const std::string noCarrier = "\r\nNO CARRIER\r\n";
        writeAll(line.master, noCarrier.data(), noCarrier.size());
        return;
    }
    writeAll(line.master, reply.text.data(), reply.text.size());
}

// mkdtemp creates a directory only this user can enter, and O_EXCL with mode 0600 creates a fresh
// file in it. The single line follows the pppd secrets layout of client, server, secret and
// addresses; user u with password p gives "u" * "p" *. The directory is remembered so
// endNetworkSide removes it.
std::string ModemPort::Impl::writeSecrets(const NetworkSide &side)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "modemsim-secrets-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("modemsim: cannot create a secrets directory");
    const std::string path = pattern + "/secrets";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("modemsim: cannot write the secrets file");
    const std::string entry = quotedSecret(side.user) + " * " + quotedSecret(side.password) + " *\n";
    const bool ok = writeAll(fd, entry.data(), entry.size());
    ::close(fd);
    if (!ok)
        throw std::runtime_error("modemsim: cannot write the secrets file");
    secretsDirectory = pattern;
    return path;
}

// The settings are copied under the lock, so a setNetworkSide call during a call only affects the
// next CONNECT. Everything the child needs, including argv built from the copies, is prepared
// before fork.
bool ModemPort::Impl::startNetworkSide()
{
    NetworkSide side;
    {
        std::lock_guard guard(mutex);
        side = network;
    }
    networkLine = openPty();
    const std::string secrets = side.auth == NetworkSide::Auth::None ? std::string() : writeSecrets(side);

    // With nodetach, pppd stays the forked process itself, so the pidfd and waitpid follow pppd.
    std::vector<std::string> args = {side.pppdPath, networkLine.slavePath, "115200", "local", "nodetach", "noccp",
                                     "nodefaultroute", "ms-dns", side.localAddress,
                                     side.localAddress + ":" + side.remoteAddress};
    if (side.auth == NetworkSide::Auth::None)
        args.push_back("noauth");
    else
        args.insert(args.end(), {"auth", side.auth == NetworkSide::Auth::Pap ? "require-pap" : "require-chap"});
    if (!side.logFile.empty())
        args.insert(args.end(), {"debug", "logfile", side.logFile});
    // The pointers point into args and side, which stay alive in the child until execv replaces
    // it.
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // A lone nullptr, from an empty companion, means there is no companion to start.
    std::vector<char *> companionArgv;
    for (std::string &arg : side.companion)
        companionArgv.push_back(arg.data());
    companionArgv.push_back(nullptr);
    const bool ownNamespace = side.ownNetworkNamespace;

    // Only async-signal-safe calls between fork and exec.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The network side starts with no signal blocked, whatever the
        // thread that forked it had blocked (SIGTERM must end its pppd).
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::setsid();
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        // Nothing else of this process (the dialer's end of a port, above
        // all) may stay open in the network side.
        ::close_range(3, ~0U, 0);
        // When secrets are needed the mount namespace is unshared in the same call. Each failing
        // step has its own exit status (120, 121, 122, or 127 for exec), which
        // lastNetworkExitStatus exposes.
        if (ownNamespace && ::unshare(CLONE_NEWNET | (secrets.empty() ? 0 : CLONE_NEWNS)) != 0)
            ::_exit(120);
        // The companion is forked after the unshare, so it shares the new network namespace.
        if (companionArgv.size() > 1) {
            // The companion ends with this process, which becomes the pppd.
            const pid_t pppdPid = ::getpid();
            if (::fork() == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
                // If the parent died before PR_SET_PDEATHSIG took effect, the parent pid has
                // already changed, and the companion quits instead of outliving pppd.
                if (::getppid() != pppdPid)
                    ::_exit(0);
                ::execv(companionArgv[0], companionArgv.data());
                ::_exit(127);
            }
        }
        if (!secrets.empty()) {
            // The secret is seen only by this pppd: the secrets files are
            // replaced in a mount namespace of its own.
            if (!ownNamespace && ::unshare(CLONE_NEWNS) != 0)
                ::_exit(121);
            // Making / recursively private first keeps the two bind mounts from propagating to the
            // parent's mount namespace.
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(secrets.c_str(), "/etc/ppp/pap-secrets", nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(secrets.c_str(), "/etc/ppp/chap-secrets", nullptr, MS_BIND, nullptr) != 0)
                ::_exit(122);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // A failed fork closes the second pty and returns false, so onLine answers NO CARRIER.
    if (pid < 0) {
        closeFd(networkLine.master);
        closeFd(networkLine.slave);
        return false;
    }
    networkPid = pid;
    // The pidfd becomes readable when the child exits. If it is -1, poll ignores that slot and
    // endNetworkSide falls back to SIGKILL.
    networkPidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    {
        std::lock_guard guard(mutex);
        // Setting dataMode ends the commandMode loop, and run then enters dataModeLoop.
        dataMode = true;
    }
    changed.notify_all();
    return true;
}

// Relays the dialer's bytes to the pppd pty and back. The call ends on end of file or an error
// from the dialer side, or when the child exits, which also sends NO CARRIER. A wake returns at
// once and leaves ending the call to run.
void ModemPort::Impl::dataModeLoop()
{
    std::array<char, 4096> buffer;
    while (!stop) {
        pollfd fds[4] = {{line.master, POLLIN, 0},
                         {networkLine.master, POLLIN, 0},
                         {networkPidFd, POLLIN, 0},
                         {wakeFd, POLLIN, 0}};
        ::poll(fds, 4, 1000);
        if (fds[3].revents || stop)
            return;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            // A hung-up tty reports POLLIN as well and reads as end of file.
            const ssize_t n = ::read(line.master, buffer.data(), buffer.size());
            if (n > 0)
                writeAll(networkLine.master, buffer.data(), static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                break;  // the dialer closed the port, or the tty hung up: the modem hangs up
        }
        if (fds[1].revents & POLLIN) {
            const ssize_t n = ::read(networkLine.master, buffer.data(), buffer.size());
            if (n > 0)
                writeAll(line.master, buffer.data(), static_cast<std::size_t>(n));
        }
        // The network side's output of this round is relayed before NO CARRIER is written.
        if (fds[2].revents) {
            static const std::string noCarrier = "\r\nNO CARRIER\r\n";
            writeAll(line.master, noCarrier.data(), noCarrier.size());
            break;  // the network side ended
        }
    }
    endNetworkSide();
}

// Sends SIGTERM and waits up to 5 s for the pidfd, then sends SIGKILL; without a pidfd the kill is
// immediate. waitpid is retried on EINTR, and its status becomes lastNetworkExitStatus. Leaving
// data mode under the lock wakes waitForCommandMode.
void ModemPort::Impl::endNetworkSide()
{
    int status = 0;
    if (networkPid > 0) {
        ::kill(networkPid, SIGTERM);
        pollfd pfd{networkPidFd, POLLIN, 0};
        if (networkPidFd < 0 || ::poll(&pfd, 1, 5000) == 0)
            ::kill(networkPid, SIGKILL);
        while (::waitpid(networkPid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    networkPid = -1;
    closeFd(networkPidFd);
    closeFd(networkLine.master);
    closeFd(networkLine.slave);
    if (!secretsDirectory.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(secretsDirectory, ignored);
        secretsDirectory.clear();
    }
    // What the dialer sent during the hang-up is not a command.
    ::tcflush(line.master, TCIFLUSH);
    pending.clear();
    {
        std::lock_guard guard(mutex);
        dataMode = false;
        lastExitStatus = status;
    }
    changed.notify_all();
}

// deviceDir "/tmp/dev" with number 4 gives a link "/tmp/dev/ttyUSB4" to the pty slave. Any old
// file at that path is removed first, since create_symlink throws on an existing path.
ModemPort::ModemPort(const std::string &deviceDir, int number, NetworkSide network) : impl_(std::make_unique<Impl>())
{
    impl_->network = std::move(network);
    impl_->line = openPty();
    // The port shows a hang-up to this side when the dialer closes it, as a
    // modem sees DTR drop: the slave is not kept open here.
    closeFd(impl_->line.slave);
    impl_->linkPath = deviceDir + "/ttyUSB" + std::to_string(number);
    std::error_code ignored;
    std::filesystem::remove(impl_->linkPath, ignored);
    std::filesystem::create_symlink(impl_->line.slavePath, impl_->linkPath);
    // Created before the thread starts, because the thread polls it from its first round.
    impl_->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The thread captures this; the destructor joins it before impl_ goes away.
    impl_->thread = std::thread([this] {
        NameThread(impl_->linkPath.empty() ? impl_->ttyPath : impl_->linkPath);
        impl_->run();
    });
}

// linkPath stays empty, so path() reports the tty, the thread is named after it, and the
// destructor removes no link. Failing to open the tty throws with the errno text.
ModemPort::ModemPort(ExistingTty tty, NetworkSide network) : impl_(std::make_unique<Impl>())
{
    impl_->network = std::move(network);
    impl_->ttyPath = tty.path;
    impl_->line.master = openRawTty(tty.path);
    if (impl_->line.master < 0)
        throw std::runtime_error("modemsim: cannot open " + tty.path + ": " + std::strerror(errno));
    impl_->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    impl_->thread = std::thread([this] {
        NameThread(impl_->linkPath.empty() ? impl_->ttyPath : impl_->linkPath);
        impl_->run();
    });
}

ModemPort::~ModemPort()
{
    // stop is set before the eventfd write, so the woken thread sees it; a failed write is
    // ignored.
    impl_->stop = true;
    const std::uint64_t one = 1;
    if (::write(impl_->wakeFd, &one, sizeof one) < 0) {
    }
    // The join comes before the descriptors are closed, so the thread never polls a closed
    // descriptor.
    impl_->thread.join();
    closeFd(impl_->wakeFd);
    closeFd(impl_->line.master);
    std::error_code ignored;
    if (!impl_->linkPath.empty())
        std::filesystem::remove(impl_->linkPath, ignored);
}

std::string ModemPort::path() const { return impl_->ttyPath.empty() ? impl_->linkPath : impl_->ttyPath; }

// The new outcome takes effect at the next command line, which onLine reads under the same lock.
void ModemPort::setDialOutcome(DialOutcome outcome)
{
    std::lock_guard guard(impl_->mutex);
    impl_->outcome = outcome;
}

void ModemPort::setNetworkSide(NetworkSide network)
{
    std::lock_guard guard(impl_->mutex);
    impl_->network = std::move(network);
}

// Returns a copy, so the caller's vector does not change as new lines arrive.
std::vector<std::string> ModemPort::lines() const
{
    std::lock_guard guard(impl_->mutex);
    return impl_->lines;
}

bool ModemPort::inDataMode() const
{
    std::lock_guard guard(impl_->mutex);
    return impl_->dataMode;
}

// Returns true at once when the line is not in data mode, and false if the timeout passes with a
// call still running.
bool ModemPort::waitForCommandMode(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return !impl_->dataMode; });
}

int ModemPort::lastNetworkExitStatus() const
{
    std::lock_guard guard(impl_->mutex);
    return impl_->lastExitStatus;
}

}  // namespace modemsim
