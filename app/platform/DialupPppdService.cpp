// The pppd back end of the dial-up service: one pppd process per connection,
// started without a shell, read by a thread of its own.

#include "DebugOutput.h"
#include "DialupPppd.h"
#include "DialupService.h"
#include "ThreadName.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

// Passed to posix_spawn, so pppd starts with this program's environment.
extern char** environ;

namespace tessaro {

namespace {

using Clock = std::chrono::steady_clock;

// The fallback is used both when the variable is unset and when it is set but empty. For example,
// an unset HELM_DEVICE_DIR gives "", which makes ResolvePortDevice look in /dev only.
std::string EnvironmentOr(const char* name, std::string fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

// Paths we put into pppd's connect string, which pppd hands to a shell: only
// characters a shell takes literally.
bool IsShellInert(std::string_view path)
{
    // An empty path is rejected. "/usr/sbin/chat" passes, while "/tmp/a b" fails on its blank and
    // "$HOME/x" fails on the '$'.
    return !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
               c == '.' || c == '_' || c == '-';
    });
}

// Reads the first unsigned number in the file, as the sysfs counters hold it. The result is
// nullopt when the file cannot be opened or does not begin with a number.
std::optional<std::uint64_t> ReadCounter(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::uint64_t value = 0;
    if (!(in >> value))
        return std::nullopt;
    return value;
}

// A small system file (/proc included) as text; empty when unreadable.
std::string ReadWhole(const std::filesystem::path& path)
{
    // A stream that failed to open yields no characters, which is where the empty result comes
    // from.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// O_EXCL makes the call fail when the path already exists, and O_NOFOLLOW makes it fail when the
// last component is a symbolic link. The file is created with mode 0600 and written in a loop
// because write may take only part of the buffer.
bool WritePrivateFile(const std::filesystem::path& path, const std::string& content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        // An interrupted write is retried. A write that returns 0 without writing anything is
        // treated as a failure, so the loop cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0;
}

// The process `pid` runs a program called `programName` (as the kernel keeps
// it: the file name, at most 15 characters).
bool ProcessRuns(pid_t pid, const std::string& programName)
{
    // kill with signal 0 only probes whether the process exists. EPERM means it exists but belongs
    // to another user, such as a setuid pppd, so that case still counts as running.
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM))
        return false;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    // The kernel truncates comm to 15 characters, so the expected name is truncated the same way
    // before the comparison.
    return name == programName.substr(0, 15);
}

struct PidFile {
    pid_t pid = 0;
    std::string interfaceName;
};

// Reads the first number in the file as the pid and the next whitespace-separated word as the
// interface name. A pid that is missing or not positive gives nullopt, and a missing word leaves
// interfaceName empty.
std::optional<PidFile> ReadPidFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    long pid = 0;
    if (!(in >> pid) || pid <= 0)
        return std::nullopt;
    PidFile file;
    file.pid = static_cast<pid_t>(pid);
    in >> file.interfaceName;
    return file;
}

// A dial's private directory (0700) with the chat script and, when there are
// credentials, pppd's options file holding them (0600).
struct DialFiles {
    std::filesystem::path directory;
    std::filesystem::path chatFile;
    std::filesystem::path credentialsFile;
};

struct SpawnedProcess {
    pid_t pid = 0;
    int outputFd = -1;  // read end of the pipe that has its stdout and stderr
};

// Each Dial starts one pppd and one reader thread, and that thread alone turns pppd's output into
// progress callbacks. Each Connection is shared between connections_ and its reader, and mutex_
// guards the map, nextHandle_ and every Connection field the threads share. Entries are only
// removed from connections_ when the destructor empties it; an ended connection stays in the map
// marked finished.
class PppdDialupService final : public DialupService {
public:
    explicit PppdDialupService(PppdServiceOptions options) : options_(std::move(options)) {}
    ~PppdDialupService() override;

    DialupHandle Dial(const DialParameters& parameters, DialProgressCallback callback, DialupError& error) override;
    std::string DialFailureSubject() const override { return failureSubject_; }
    DialupError HangUp(DialupHandle handle) override;
    ConnectionStatus Status(DialupHandle handle) override;
    std::optional<ConnectionStatistics> Statistics(DialupHandle handle) override;
    std::vector<ActiveConnection> ActiveConnections() override;

private:
    struct Connection {
        DialupHandle handle = 0;
        std::string entryName;
        pid_t pid = 0;
        bool owned = true;  // started by this service (else left by an earlier run)
        // Set by the reader once pppd has been reaped, or by Status once an earlier run's pppd is
        // gone. After that, HangUp and Status treat the handle as invalid.
        bool finished = false;
        bool hangUpRequested = false;
        // The time of the first hang-up request; later requests keep it, so the grace time counts
        // from the first.
        Clock::time_point hangUpRequestedAt;
        ConnectionStatus status;
        // Still the default time_point until the reader sees the Connected state; it is set in the
        // same locked step as status.state.
        Clock::time_point connectedAt;
        std::filesystem::path connectedSince;  // pid file of an earlier run's connection
        std::filesystem::path privateDirectory;
        std::filesystem::path peersFile;  // the options pppd was called with, if any
        std::thread reader;
    };

    // The file name of the pppd path, compared with /proc/<pid>/comm. For example,
    // "/usr/sbin/pppd" gives "pppd".
    std::string ProgramName() const { return std::filesystem::path(options_.pppdPath).filename().string(); }
    std::optional<DialFiles> WriteDialFiles(const DialParameters& parameters) const;
    DialupError CheckMayDial(const std::string& linkName, std::filesystem::path& peersFile);
    LinkSetup CheckSetup(const pppd::LogInterpreter& interpreter) const;
    void ReadOutput(std::shared_ptr<Connection> connection, int outputFd, std::filesystem::path credentialsFile,
                    DialProgressCallback callback);
    std::shared_ptr<Connection> Find(DialupHandle handle);
    void KillIfHangUpOverdue(Connection& connection);
    // SIGTERM lets pppd end the link cleanly; a link that has not ended
    // within the grace time after the hang-up request is killed.
    int HangUpSignal(const Connection& connection) const
    {
        // With a grace of 5 seconds, a request made 6 seconds ago gives SIGKILL and one made 2
        // seconds ago gives SIGTERM.
        return Clock::now() - connection.hangUpRequestedAt > options_.hangUpGrace ? SIGKILL : SIGTERM;
    }

    PppdServiceOptions options_;
    std::mutex mutex_;
    std::map<DialupHandle, std::shared_ptr<Connection>> connections_;
    // Handles start at 1 because Dial returns 0 on failure.
    DialupHandle nextHandle_ = 1;
    std::string failureSubject_;  // of the last Dial; its caller's thread only
};

// Swapping the map out under the lock means no later Find sees these connections. Each reader is
// joined with mutex_ released, because the reader takes mutex_ itself while it finishes.
PppdDialupService::~PppdDialupService()
{
    std::map<DialupHandle, std::shared_ptr<Connection>> connections;
    {
        std::lock_guard guard(mutex_);
        connections.swap(connections_);
    }
    // The service hangs up the links it started: without their reader pppd
    // could not write its log any more. (A program that ends without
    // destroying the service leaves its links to be found by a later run.)
    for (auto& [handle, connection] : connections) {
        // Connections of an earlier run have no reader; they are dropped and their pppd is left
        // running.
        if (connection->owned && connection->reader.joinable()) {
            {
                std::lock_guard guard(mutex_);
                if (!connection->hangUpRequested)
                    connection->hangUpRequestedAt = Clock::now();
                connection->hangUpRequested = true;
                // Once the reader has reaped pppd its pid may belong to another process, so a
                // finished connection gets no signal.
                if (!connection->finished)
                    ::kill(connection->pid, SIGTERM);
            }
            connection->reader.join();
        }
    }
}

// What would reach pppd's command line or files is checked first.
DialupError CheckParameters(const DialParameters& parameters)
{
    // The checks run in this order, so an entry with a bad name and a bad number reports
    // EntryNotFound.
    if (!pppd::IsValidEntryName(parameters.entry.name))
        return DialupError::EntryNotFound;
    if (!pppd::IsDialableNumber(parameters.entry.phoneNumber))
        return DialupError::InvalidPhoneNumber;
    if (!pppd::IsAcceptableCredential(parameters.userName) || !pppd::IsAcceptableCredential(parameters.password))
        return DialupError::InvalidCredentials;
    return DialupError::None;
}

// The access point the chat script sets; one it could not carry safely is
// left out, and the dial uses the context the modem holds (the program
// writes the same access point there too).
static std::string ChatAPN(const DialParameters& parameters)
{
    // An empty access point is returned as it is, and the chat script then sets no context.
    if (parameters.apn.empty() || pppd::IsSafeAccessPointName(parameters.apn))
        return parameters.apn;
    DebugOutput("RasConnection : access point with characters the dial script cannot carry; "
                "the modem's own context is used");
    return {};
}

std::optional<DialFiles> PppdDialupService::WriteDialFiles(const DialParameters& parameters) const
{
    // mkdtemp replaces the X's with unique characters and creates the directory. pattern.data() is
    // writable, which mkdtemp needs.
    std::string pattern = (options_.privateDirectoryBase / "tessaronet-dial-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))  // mode 0700
        return std::nullopt;
    DialFiles files;
    files.directory = pattern;
    files.chatFile = files.directory / "chat";
    // The chat file's path goes into pppd's connect string, so a private directory base holding
    // other characters makes the dial fail here. Because of the && the credentials file is not
    // written once the chat file has failed.
    bool written = IsShellInert(files.chatFile.string()) &&
                   WritePrivateFile(files.chatFile, pppd::ChatScript(parameters.entry.phoneNumber, ChatAPN(parameters),
                                                                     parameters.pdpType));
    // Credentials are written when either the user name or the password is non-empty.
    if (!parameters.userName.empty() || !parameters.password.empty()) {
        files.credentialsFile = files.directory / "credentials";
        written = written && WritePrivateFile(files.credentialsFile,
                                              pppd::CredentialsOptions(parameters.userName, parameters.password));
    }
    if (!written) {
        std::error_code ignored;
        // Removes whatever was already written, credentials included.
        std::filesystem::remove_all(files.directory, ignored);
        return std::nullopt;
    }
    return files;
}

// The pipe is created close-on-exec; dup2 onto descriptors 1 and 2 gives pppd copies without that
// flag, so only those reach it. stdin is /dev/null. When pipe2 fails, spawnError keeps the
// caller's value.
std::optional<SpawnedProcess> SpawnWithOutputPipe(const std::vector<std::string>& args, int& spawnError)
{
    int pipeFds[2] = {-1, -1};
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    std::vector<char*> argv;
    // The pointers stay valid because `args` outlives the posix_spawn call.
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    // pppd must not hold other descriptors of the program (the modem
    // library's ports, above all) that were opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals, defaultSignals;
    sigemptyset(&noSignals);
    sigemptyset(&defaultSignals);
    // Blocked signals and ignored dispositions survive exec, so the mask is emptied and these
    // signals are set back to their default action in pppd.
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD})
        sigaddset(&defaultSignals, signal);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    // Its own session: a terminal's Ctrl-C on the program does not end the link.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    spawnError = posix_spawn(&pid, args[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    if (spawnError != 0) {
        ::close(pipeFds[0]);
        WarningOutput("RasConnection : cannot start " + args[0] + ": " + std::strerror(spawnError));
        return std::nullopt;
    }
    return SpawnedProcess{pid, pipeFds[0]};
}

// Whether this user may start pppd for the link, and with which peers file.
// Debian's pppd is setuid root and runs for the members of dip only, who alone
// may also read /etc/ppp/peers. Without a peers file only root may dial: the
// privileged options would be refused on the command line.
DialupError PppdDialupService::CheckMayDial(const std::string& linkName, std::filesystem::path& peersFile)
{
    // Only EACCES and EPERM count as not permitted. A pppd that is missing passes this check and
    // fails later at spawn as CannotStart.
    if (::access(options_.pppdPath.c_str(), X_OK) != 0 && (errno == EACCES || errno == EPERM)) {
        failureSubject_ = options_.pppdPath;
        return DialupError::NotPermitted;
    }
    // The peers file is looked for under the link name, for example
    // <peersDirectory>/TessaroNet-Home, and a successful stat is enough to use it.
    const std::filesystem::path candidate = options_.peersDirectory / linkName;
    struct stat info{};
    if (::stat(candidate.c_str(), &info) == 0) {
        peersFile = candidate;
        return DialupError::None;
    }
    if (options_.runAsRoot)
        return DialupError::None;
    // errno still holds stat's error here. EACCES means the directory cannot be searched, so the
    // directory is named as the subject rather than the file.
    if (errno == EACCES) {
        failureSubject_ = options_.peersDirectory.string();
        return DialupError::NotPermitted;
    }
    failureSubject_ = candidate.string();
    return DialupError::PeersFileMissing;
}

DialupHandle PppdDialupService::Dial(const DialParameters& parameters, DialProgressCallback callback,
                                     DialupError& error)
{
    // Cleared so that DialFailureSubject does not report the subject of an earlier dial.
    failureSubject_.clear();
    error = CheckParameters(parameters);
    if (error != DialupError::None)
        return 0;
    const std::optional<std::string> device =
        pppd::ResolvePortDevice(parameters.entry.port, EnvironmentOr("HELM_DEVICE_DIR", ""));
    if (!device) {
        error = DialupError::NoPort;
        return 0;
    }
    std::filesystem::path peersFile;
    error = CheckMayDial(pppd::LinkName(parameters.entry.name), peersFile);
    if (error != DialupError::None)
        return 0;
    // The chat path goes into the shell-run connect string, so a chat path that is not inert means
    // no files are written and the dial cannot start.
    const std::optional<DialFiles> files = IsShellInert(options_.chatPath) ? WriteDialFiles(parameters) : std::nullopt;
    if (!files) {
        error = DialupError::CannotStart;
        return 0;
    }

    pppd::CommandInput input;
    input.pppdPath = options_.pppdPath;
    input.device = *device;
    // pppd hands this to a shell: our own paths only, checked to be inert.
    input.chatCommand = options_.chatPath + " -v -s -f " + files->chatFile.string();
    input.linkName = pppd::LinkName(parameters.entry.name);
    input.credentialsFile = files->credentialsFile.string();
    // Without a peers file, peersName stays empty and BuildArguments puts the options on the
    // command line, which CheckMayDial allowed for root only.
    if (!peersFile.empty())
        input.peersName = input.linkName;

    std::error_code ignored;
    int spawnError = 0;
    const std::optional<SpawnedProcess> pppd = SpawnWithOutputPipe(pppd::BuildArguments(input), spawnError);
    if (!pppd) {
        std::filesystem::remove_all(files->directory, ignored);
        // posix_spawn's error decides the result: EACCES or EPERM gives NotPermitted with the pppd
        // path as subject, and anything else gives CannotStart.
        error = spawnError == EACCES || spawnError == EPERM ? DialupError::NotPermitted : DialupError::CannotStart;
        if (error == DialupError::NotPermitted)
            failureSubject_ = options_.pppdPath;
        return 0;
    }
    auto connection = std::make_shared<Connection>();
    connection->entryName = parameters.entry.name;
    connection->pid = pppd->pid;
    connection->privateDirectory = files->directory;
    connection->peersFile = peersFile;
    {
        std::lock_guard guard(mutex_);
        connection->handle = nextHandle_++;
        connections_[connection->handle] = connection;
        connection->reader = std::thread([this, connection, outputFd = pppd->outputFd,
                                          credentials = files->credentialsFile, callback = std::move(callback)] {
            SetThreadName("pppd-output");
            ReadOutput(connection, outputFd, credentials, callback);
        });
    }
    return connection->handle;
}

// pppd's output, split into lines; also kept in the transcript file when
// there is one.
class OutputLines {
public:
    // The transcript is opened only for a non-empty path; otherwise lines are split without being
    // written anywhere.
    OutputLines(const std::filesystem::path& transcript)
    {
        if (!transcript.empty())
            transcript_.open(transcript);
    }

    template <typename LineHandler>
    void Feed(const char* bytes, std::size_t size, LineHandler&& handle)
    {
        pending_.append(bytes, size);
        std::size_t end;
        while ((end = pending_.find('\n')) != std::string::npos) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (transcript_.is_open())
                transcript_ << line << std::endl;
            handle(line);
        }
        // More than 64 KiB without a newline is discarded. For example, 70000 bytes with no '\n'
        // leaves pending_ empty.
        if (pending_.size() > 65536)
            pending_.clear();  // no line end in sight: not pppd's output
    }

    void Note(const std::string& text)
    {
        if (transcript_.is_open())
            transcript_ << text << std::endl;
    }

private:
    std::string pending_;
    std::ofstream transcript_;
};

void PppdDialupService::ReadOutput(std::shared_ptr<Connection> connection, int outputFd,
                                   std::filesystem::path credentialsFile, DialProgressCallback callback)
{
    pppd::LogInterpreter interpreter;
    // The callback runs with mutex_ released, so it may call HangUp or Status, which take the
    // lock. After a hang-up request, no progress is passed on.
    auto send = [&](const DialProgress& progress) {
        {
            std::lock_guard guard(mutex_);
            if (connection->hangUpRequested)
                return;
        }
        if (callback)
            callback(progress);
    };
    // The modem's answer is attached only to ChatFailed. The subject is the denied path for
    // NotPermitted and the peers file for OptionsRejected.
    auto report = [&](DialState state, DialupError error) {
        DialProgress progress;
        progress.handle = connection->handle;
        progress.state = state;
        progress.error = error;
        if (error == DialupError::ChatFailed)
            progress.modemAnswer = interpreter.modemAnswer();
        if (error == DialupError::NotPermitted)
            progress.subject = interpreter.deniedPath();
        else if (error == DialupError::OptionsRejected)
            progress.subject = connection->peersFile.string();
        send(progress);
    };
    // Once the link is up and pppd's ip-up script (which hands the name
    // servers on) has run: what the system made of the route and the servers.
    bool setupReported = false;
    auto reportSetupWhenDue = [&] {
        if (setupReported || !interpreter.connected())
            return;
        Clock::duration upFor;
        {
            std::lock_guard guard(mutex_);
            upFor = Clock::now() - connection->connectedAt;
        }
        // When ip-up has started, the report waits until it finishes or has been running for
        // setupScriptLimit since connectedAt. When it has not started, the report waits for
        // setupCheckDelay. In either case it is sent once.
        const bool due = interpreter.ipUpStarted() ? interpreter.ipUpFinished() || upFor >= options_.setupScriptLimit
                                                   : upFor >= options_.setupCheckDelay;
        if (!due)
            return;
        setupReported = true;
        DialProgress progress;
        progress.handle = connection->handle;
        progress.state = DialState::Connected;
        progress.setupReport = true;
        progress.setup = CheckSetup(interpreter);
        progress.subject = connection->peersFile.string();
        if (!progress.setup.defaultRouteTaken)
            DebugOutput("RasConnection : link up, the default route goes through " +
                        (progress.setup.defaultRouteInterface.empty() ? std::string("nothing")
                                                                      : progress.setup.defaultRouteInterface));
        if (!progress.setup.unusedNameServers.empty())
            DebugOutput("RasConnection : link up, the network's name servers are not in use");
        send(progress);
    };
    auto onLine = [&](const std::string& line) {
        // The states are reported after the lock is released. connectedAt is stamped only the
        // first time the interpreter is connected.
        const std::vector<DialState> reached = interpreter.OnLine(line);
        {
            std::lock_guard guard(mutex_);
            connection->status.state = interpreter.state();
            connection->status.interfaceName = interpreter.interfaceName();
            connection->status.localAddress = interpreter.localAddress();
            connection->status.remoteAddress = interpreter.remoteAddress();
            if (interpreter.connected() && connection->connectedAt == Clock::time_point())
                connection->connectedAt = Clock::now();
        }
        for (DialState state : reached)
            report(state, DialupError::None);
    };
    // OpenPort is reported before pppd has written anything.
    report(DialState::OpenPort, DialupError::None);

    // For example, entry "Home" with pid 1234 gives "pppd-Home-1234.log" in the transcript
    // directory.
    OutputLines output(options_.transcriptDirectory.empty()
                           ? std::filesystem::path()
                           : options_.transcriptDirectory / ("pppd-" + connection->entryName + "-" +
                                                             std::to_string(connection->pid) + ".log"));
    std::error_code ignored;
    char buffer[4096];
    int waitStatus = 0;
    bool reaped = false;
    for (;;) {
        pollfd readable{outputFd, POLLIN, 0};
        // poll waits up to 250 ms and returns 0 when nothing arrived. A poll error falls through
        // to the read.
        if (::poll(&readable, 1, 250) == 0) {
            // Quiet: see whether pppd has ended while something it started
            // still holds the pipe, and make an overdue hang-up final.
            if (::waitpid(connection->pid, &waitStatus, WNOHANG) == connection->pid) {
                reaped = true;
                ::fcntl(outputFd, F_SETFL, O_NONBLOCK);  // read what is left, then stop
            } else {
                KillIfHangUpOverdue(*connection);
                reportSetupWhenDue();
                continue;
            }
        }
        const ssize_t n = ::read(outputFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 is end-of-file. A negative value ends the loop too, including the EAGAIN after pppd
        // was reaped.
        if (n <= 0)
            break;
        // pppd has read its options before it writes anything: the
        // credentials are no longer needed on disk.
        if (!credentialsFile.empty()) {
            std::filesystem::remove(credentialsFile, ignored);
            credentialsFile.clear();
        }
        output.Feed(buffer, static_cast<std::size_t>(n), onLine);
        reportSetupWhenDue();
    }
    ::close(outputFd);

    // Waits for pppd unless the poll loop already reaped it, retrying when interrupted by a
    // signal.
    while (!reaped && ::waitpid(connection->pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    // A pppd ended by a signal is noted as exit status -1.
    output.Note("exit status " + std::to_string(WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1));
    // Removes the chat script, and the credentials file too when pppd wrote nothing.
    std::filesystem::remove_all(connection->privateDirectory, ignored);
    const DialupError error = interpreter.OnExit(waitStatus);
    bool requested;
    {
        std::lock_guard guard(mutex_);
        requested = connection->hangUpRequested;
    }
    // A hang-up that was asked for is not logged as an unexpected end.
    if (!requested)
        DebugOutput("RasConnection : pppd ended (" + DialupErrorText(error, interpreter.modemAnswer()) + ")");
    // A link that came up ends as Disconnected; otherwise the state it reached is reported with
    // the error. After a hang-up request, send drops this report as well.
    report(interpreter.connected() ? DialState::Disconnected : interpreter.state(), error);
    std::lock_guard guard(mutex_);
    // Set last and under the lock; from then on, HangUp and Status treat the handle as ended.
    connection->finished = true;
    connection->status.error = DialupError::InvalidHandle;
}

LinkSetup PppdDialupService::CheckSetup(const pppd::LogInterpreter& interpreter) const
{
    pppd::SetupFiles files;
    // An unreadable file is passed on as empty text.
    files.procNetRoute = ReadWhole(options_.procNetRoute);
    files.resolvConf = ReadWhole(options_.resolvConf);
    files.resolvedServers = ReadWhole(options_.resolvedServers);
    return pppd::CheckLinkSetup(interpreter.interfaceName(), interpreter.nameServers(), files);
}

void PppdDialupService::KillIfHangUpOverdue(Connection& connection)
{
    std::lock_guard guard(mutex_);
    // HangUp has already sent SIGTERM; this only escalates once the grace time has passed, and
    // does so again on each quiet tick.
    if (connection.hangUpRequested && HangUpSignal(connection) == SIGKILL)
        ::kill(connection.pid, SIGKILL);
}

std::shared_ptr<PppdDialupService::Connection> PppdDialupService::Find(DialupHandle handle)
{
    std::lock_guard guard(mutex_);
    auto it = connections_.find(handle);
    // Ended connections are still found; callers check finished themselves.
    return it == connections_.end() ? nullptr : it->second;
}

DialupError PppdDialupService::HangUp(DialupHandle handle)
{
    std::shared_ptr<Connection> connection = Find(handle);
    if (!connection)
        return DialupError::InvalidHandle;
    std::lock_guard guard(mutex_);
    // A second request keeps the first request's time, so the grace time still counts from it.
    if (connection->finished)
        return DialupError::InvalidHandle;
    if (!connection->hangUpRequested)
        connection->hangUpRequestedAt = Clock::now();
    connection->hangUpRequested = true;
    // For an earlier run's link, the signal is sent only when the pid still runs pppd, because no
    // reader reaps it. A HangUp after the grace time sends SIGKILL. The result is None even when
    // no signal was sent.
    if (connection->owned || ProcessRuns(connection->pid, ProgramName()))
        ::kill(connection->pid, connection->owned ? SIGTERM : HangUpSignal(*connection));
    return DialupError::None;
}

ConnectionStatus PppdDialupService::Status(DialupHandle handle)
{
    std::shared_ptr<Connection> connection = Find(handle);
    if (!connection) {
        ConnectionStatus invalid;
        invalid.error = DialupError::InvalidHandle;
        return invalid;
    }
    std::lock_guard guard(mutex_);
    // There is no reader for an earlier run's link, so each Status call checks /proc to see
    // whether its pppd is still running.
    if (!connection->owned && !connection->finished && !ProcessRuns(connection->pid, ProgramName())) {
        connection->finished = true;
        connection->status.error = DialupError::InvalidHandle;
    }
    ConnectionStatus status = connection->status;
    if (connection->finished)
        status.error = DialupError::InvalidHandle;
    return status;
}

std::optional<ConnectionStatistics> PppdDialupService::Statistics(DialupHandle handle)
{
    const ConnectionStatus status = Status(handle);
    // Statistics need a connected link with a known interface.
    if (status.error != DialupError::None || status.interfaceName.empty() || status.state != DialState::Connected)
        return std::nullopt;
    // The byte counters come from sysfs, <sysClassNet>/<interface>/statistics/tx_bytes and
    // rx_bytes.
    const std::filesystem::path counters = options_.sysClassNet / status.interfaceName / "statistics";
    const std::optional<std::uint64_t> sent = ReadCounter(counters / "tx_bytes");
    const std::optional<std::uint64_t> received = ReadCounter(counters / "rx_bytes");
    if (!sent || !received)
        return std::nullopt;

    std::shared_ptr<Connection> connection = Find(handle);
    Clock::duration upFor{};
    // For a link started here, the duration counts from connectedAt, which was set together with
    // the Connected state that Status just reported.
    if (connection->owned) {
        std::lock_guard guard(mutex_);
        upFor = Clock::now() - connection->connectedAt;
    } else {
        // An earlier run's link: pppd wrote its pid file (again) when the
        // interface came up.
        std::error_code error;
        const auto written = std::filesystem::last_write_time(connection->connectedSince, error);
        if (!error)
            upFor = std::chrono::duration_cast<Clock::duration>(std::filesystem::file_time_type::clock::now() -
                                                                 written);
    }
    ConnectionStatistics statistics;
    // Durations below zero become 0. For example, a link up for 90 seconds gives 90000.
    statistics.durationMs = static_cast<std::uint32_t>(
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(upFor).count()));
    statistics.bytesSent = *sent;
    statistics.bytesReceived = *received;
    return statistics;
}

std::vector<ActiveConnection> PppdDialupService::ActiveConnections()
{
    // Matches pid files named "ppp-" followed by the link name and ".pid"; the entry name is what
    // lies between the prefix and the suffix.
    const std::string prefix = "ppp-" + pppd::LinkName("");
    std::vector<std::pair<std::string, PidFile>> found;  // entry name, pid file
    std::error_code error;
    // When the directory cannot be read, the iterator starts at its end and no pid files are
    // found.
    for (const auto& item : std::filesystem::directory_iterator(options_.runDirectory, error)) {
        const std::string name = item.path().filename().string();
        // The length check rejects a file whose entry name would be empty.
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".pid") != 0)
            continue;
        const std::string entryName = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        std::optional<PidFile> pidFile = ReadPidFile(item.path());
        if (pppd::IsValidEntryName(entryName) && pidFile && ProcessRuns(pidFile->pid, ProgramName()))
            found.emplace_back(entryName, *pidFile);
    }

    std::lock_guard guard(mutex_);
    std::vector<ActiveConnection> active;
    for (auto& [handle, connection] : connections_) {
        // Links started here that are running and not being hung up are listed first.
        if (!connection->finished && !connection->hangUpRequested && connection->owned)
            active.push_back({handle, connection->entryName});
    }
    for (const auto& [entryName, pidFile] : found) {
        const pid_t pid = pidFile.pid;
        auto known = std::find_if(connections_.begin(), connections_.end(), [pid](const auto& item) {
            return item.second->pid == pid && !item.second->finished;
        });
        // A pid already known is not added again. A link started here was listed above, so only an
        // earlier run's link is listed here, and only when no hang-up was requested.
        if (known != connections_.end()) {
            if (!known->second->owned && !known->second->hangUpRequested)
                active.push_back({known->first, entryName});
            continue;
        }
        // A new handle is given to an earlier run's link. It starts out as Connected on the
        // interface its pid file names, and its duration counts from that file's write time.
        auto connection = std::make_shared<Connection>();
        connection->handle = nextHandle_++;
        connection->entryName = entryName;
        connection->pid = pidFile.pid;
        connection->owned = false;
        connection->status.state = DialState::Connected;
        connection->status.interfaceName = pidFile.interfaceName;
        connection->connectedSince = pppd::LinkPidFile(options_.runDirectory, pppd::LinkName(entryName));
        connections_[connection->handle] = connection;
        active.push_back({connection->handle, entryName});
    }
    return active;
}

}  // namespace

PppdServiceOptions PppdServiceOptions::FromEnvironment()
{
    PppdServiceOptions options;
    options.pppdPath = EnvironmentOr("TESSARO_PPPD", "/usr/sbin/pppd");
    options.chatPath = EnvironmentOr("TESSARO_CHAT", "/usr/sbin/chat");
    options.runDirectory = EnvironmentOr("TESSARO_PPP_RUN_DIR", "/var/run");
    const std::string runtime = EnvironmentOr("XDG_RUNTIME_DIR", "");
    // XDG_RUNTIME_DIR is used only when it is an absolute path; otherwise dial files go under
    // /tmp.
    options.privateDirectoryBase = !runtime.empty() && runtime.front() == '/' ? runtime : "/tmp";
    options.transcriptDirectory = EnvironmentOr("TESSARO_PPP_TRANSCRIPT_DIR", "");
    // Being root means pppd may be started without a peers file.
    options.runAsRoot = ::geteuid() == 0;
    return options;
}

std::unique_ptr<DialupService> CreatePppdDialupService(PppdServiceOptions options)
{
    // Returns the pppd service behind the DialupService interface.
    return std::make_unique<PppdDialupService>(std::move(options));
}

}  // namespace tessaro
