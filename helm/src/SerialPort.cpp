#include "SerialPort.h"

#include "ThreadName.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace helm {

namespace {

speed_t speedFor(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
    }
}

void signalEventFd(int fd)
{
    const std::uint64_t one = 1;
    if (fd >= 0) {
        ssize_t r;
        do { r = ::write(fd, &one, sizeof one); } while (r < 0 && errno == EINTR);
    }
}

void drainEventFd(int fd)
{
    std::uint64_t value;
    while (fd >= 0 && ::read(fd, &value, sizeof value) > 0) {
    }
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

HelmPort::HelmPort()
    : textParser_([this](HelmItem *item) { received(item); }),
      frameParser_([this](HelmItem *item) { received(item); })
{
}

void HelmPort::received(HelmItem *item)
{
    if (item && itemOffer_ && itemOffer_(item))
        return;
    received_.push(item);
}

HelmPort::~HelmPort() { close(); }

int HelmPort::openDevice(const std::string &name)
{
    std::vector<std::string> candidates;
    const bool bareName = name.find('/') == std::string::npos;
    if (const char *dir = std::getenv("HELM_DEVICE_DIR"); dir && *dir && bareName)
        candidates.push_back(std::string(dir) + "/" + name);
    candidates.push_back(name);
    if (bareName)
        candidates.push_back("/dev/" + name);

    openError_ = ENOENT;
    for (const std::string &path : candidates) {
        int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            openError_ = errno;
            if (errno == ENOENT || errno == ENOTDIR)
                continue;  // not here; try the next form of the name
            return -1;     // present but busy or not permitted
        }
        // Exclusive use: TIOCEXCL keeps other users out, the lock also keeps out
        // other processes running as root, which TIOCEXCL does not stop.
        if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            openError_ = ::isatty(fd) ? EBUSY : ENOTTY;
            ::close(fd);
            return -1;
        }
        openError_ = 0;
        ::ioctl(fd, TIOCEXCL);
        return fd;
    }
    return -1;
}

bool HelmPort::configure(int fd, int baudRate)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (speed_t speed = speedFor(baudRate); speed != B0)
        ::cfsetspeed(&tio, speed);
    // Like the line settings write of the original port layer, the outcome is
    // not checked: a pseudo-terminal or an odd rate is still usable.
    ::tcsetattr(fd, TCSANOW, &tio);
    return true;
}

void HelmPort::setModemLines(bool raised)
{
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, raised ? TIOCMBIS : TIOCMBIC, &lines);  // pseudo-terminals refuse; harmless
}

bool HelmPort::open(const std::string &name, int baudRate)
{
    if (isOpen())
        close();

    int fd = openDevice(name);
    if (fd < 0)
        return false;
    if (!configure(fd, baudRate)) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    stopFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (stopFd_ < 0) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    name_ = name;
    baudRate_ = baudRate;
    purge();
    setModemLines(true);
    if (!startReader()) {
        close();
        return false;
    }
    return true;
}

void HelmPort::close()
{
    if (!isOpen())
        return;
    stopReader();
    {
        // A writer still inside write() finishes (or times out) first.
        std::lock_guard guard(writeMutex_);
        setModemLines(false);
        ::ioctl(fd_, TIOCNXCL);  // or the next non-root open of the device fails
        closeFd(fd_);
    }
    closeFd(stopFd_);
    resetParsers();
    received_.clear();
}

bool HelmPort::startReader()
{
    if (!isOpen() || reader_.joinable())
        return false;
    drainEventFd(stopFd_);
    stopRequested_ = false;
    try {
        readerRunning_ = true;
        reader_ = std::thread([self = shared_from_this(), name = name_] {
            nameThisThread("rd", name);
            self->readerLoop();
        });
    } catch (...) {
        readerRunning_ = false;
        return false;
    }
    return true;
}

void HelmPort::stopReader()
{
    if (!reader_.joinable())
        return;
    stopRequested_ = true;
    signalEventFd(stopFd_);
    if (reader_.get_id() == std::this_thread::get_id())
        reader_.detach();  // stopped from our own error hook; the loop ends by itself
    else
        reader_.join();
}

void HelmPort::readerLoop()
{
    std::uint8_t buffer[kReceiveBufferSize];
    while (!stopRequested_) {
        // No time-out: a stop request arrives on the eventfd, a hang-up as
        // POLLHUP, so waking up idly would only cost power.
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            reportPortError();
            break;
        }
        if (ready == 0)
            continue;
        if (fds[1].revents)
            break;
        if (fds[0].revents & POLLNVAL) {
            reportPortError();
            break;
        }
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            for (ssize_t i = 0; i < n && !stopRequested_; ++i)
                feed(buffer[i]);
            continue;
        }
        const bool transient = n < 0 && (errno == EAGAIN || errno == EINTR);
        if (transient && !(fds[0].revents & (POLLHUP | POLLERR)))
            continue;
        // End of file, EIO or a hang-up: the device is gone.
        reportPortError();
        break;
    }
    readerRunning_ = false;
}

void HelmPort::feed(std::uint8_t byte)
{
    if (framingMode_ == 0)
        textParser_.feed(byte);
    else
        frameParser_.feed(byte);
}

void HelmPort::reportPortError()
{
    ErrorHook hook;
    {
        std::lock_guard guard(hookMutex_);
        hook = errorHook_;
    }
    if (hook)
        hook(kPortErrorSignal);
}

void HelmPort::setErrorHook(ErrorHook hook)
{
    std::lock_guard guard(hookMutex_);
    errorHook_ = std::move(hook);
}

void HelmPort::resetParsers()
{
    textParser_.reset();
    frameParser_.reset();
}

void HelmPort::purge()
{
    if (isOpen())
        ::tcflush(fd_, TCIOFLUSH);
}

std::size_t HelmPort::write(const std::uint8_t *bytes, std::size_t count)
{
    std::lock_guard guard(writeMutex_);
    if (!isOpen())
        return 0;
    using Clock = std::chrono::steady_clock;
    const unsigned perByte = writeMillisPerByte(baudRate_);
    // A zero multiplier (very slow rates) means no write time-out, as on the
    // original platform.
    const bool limited = perByte > 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::uint64_t(perByte) * count);

    std::size_t written = 0;
    while (written < count) {
        const ssize_t n = ::write(fd_, bytes + written, count - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            break;  // line error: the caller sees its request time out
        int waitMs = -1;
        if (limited) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            waitMs = static_cast<int>(left);
        }
        pollfd pfd{fd_, POLLOUT, 0};
        if (::poll(&pfd, 1, waitMs) <= 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)))
            break;
    }
    return written;
}

}  // namespace helm
