/*
 * Sends a job's bytes straight to a printer, either over a TCP socket or through a character
 * device under /dev. sendToDevice opens the link with connectSocket or openDevice. When asked, it
 * then queries the printer's real-time status through requireReady and askStatus, and refuses the
 * job if the printer cannot print. writeAll then pushes every byte under one deadline, and a
 * socket has its write side half-closed. Descriptors are opened non-blocking, and waitFor polls
 * against a deadline, so no step waits past the job's timeout, or past kStatusWait for a status
 * answer. Descriptor closes a descriptor unless it was released, and failures become PrintError
 * naming the printer.
 */
#include "platform/print/device_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/print/spooler.h"

namespace zan_pos::platform {

namespace {

// Owns one file descriptor and closes it on destruction; release hands it back and leaves -1, so
// nothing is closed. Copying is deleted so a descriptor is closed once.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

using Clock = std::chrono::steady_clock;

// A printer that answers its status does so within a few milliseconds; one
// that has no back channel never does, and is printed to after this wait.
constexpr std::chrono::milliseconds kStatusWait{500};

// Waits until the descriptor is ready for `events` or the deadline passes.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // The time left is recomputed on each pass, so a poll interrupted by a signal does not
        // extend the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // A poll that timed out loops back here and ends the wait.
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        // A result with only POLLERR or POLLHUP set counts as not ready.
        if (r > 0) return (p.revents & events) != 0;
        if (r < 0 && errno != EINTR) return false;
    }
}

void writeAll(int fd, std::string_view bytes, int timeoutSeconds, const std::string& printer) {
    // One deadline covers the whole write, not each chunk; a partial write advances the view and
    // loops.
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    while (!bytes.empty()) {
        // MSG_NOSIGNAL keeps a peer that closed from raising SIGPIPE; on a device, send fails with
        // ENOTSOCK and write is used instead.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        const ssize_t written = (n < 0 && errno == ENOTSOCK) ? ::write(fd, bytes.data(), bytes.size()) : n;
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (errno == EINTR) continue;
        // EAGAIN means the non-blocking descriptor is full: wait for room until the deadline.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw PrintError("Writing to printer " + printer + " failed: " + std::strerror(errno));
        if (!waitFor(fd, POLLOUT, deadline))
            throw PrintError("Printer " + printer + " took no data for " + std::to_string(timeoutSeconds) + " s");
    }
}

// Tries each resolved address in turn under one shared deadline and returns the first connected
// socket, which the caller then owns; only the last address's error is reported.
int connectSocket(const PrinterTarget& target, int timeoutSeconds) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found); rc != 0)
        throw PrintError("Printer " + target.name + ": cannot resolve " + target.host + ": " + ::gai_strerror(rc));
    std::string reason = "no address";
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    for (addrinfo* a = found; a; a = a->ai_next) {
        // Non-blocking so that the connect can be bounded by waitFor.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            // ETIMEDOUT stays when the wait runs out, so the reason reads as a timeout.
            int error = ETIMEDOUT;
            if (waitFor(fd, POLLOUT, deadline)) {
                socklen_t len = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
            }
            rc = error == 0 ? 0 : -1;
            // Set so that strerror below reports this address's own error.
            errno = error;
        }
        if (rc == 0) {
            ::freeaddrinfo(found);
            return fd;
        }
        reason = std::strerror(errno);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    throw PrintError("Printer " + target.name + ": cannot connect: " + reason);
}

// Maps a baud rate to its termios constant; any other rate, such as 14400, throws.
speed_t speedConstant(int baud) {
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
    }
    throw PrintError("Serial speed " + std::to_string(baud) + " is not supported");
}

// Raw bytes both ways at the configured speed: 8 data bits, no parity, one
// stop bit, the configured flow control; reads return at once.
void setSerialLine(int fd, const SerialLine& line, const std::string& printer) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        throw PrintError("Printer " + printer + ": cannot read the line settings: " + std::strerror(errno));
    ::cfmakeraw(&t);
    const speed_t speed = speedConstant(line.baud);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    // Character size, parity, stop bits and hardware flow are cleared before setting 8 data bits;
    // CLOCAL ignores the modem lines and CREAD turns the receiver on.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    // Software flow control is cleared first, so only the configured kind ends up on.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (line.flowControl == FlowControl::RtsCts) t.c_cflag |= CRTSCTS;
    if (line.flowControl == FlowControl::XonXoff) t.c_iflag |= IXON | IXOFF;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        throw PrintError("Printer " + printer + ": cannot set the line to " + std::to_string(line.baud) +
                         " baud: " + std::strerror(errno));
    // Nothing the printer said before this job is an answer to it.
    ::tcflush(fd, TCIFLUSH);
}

// Resolves the name, opens it and returns a descriptor the caller owns.
int openDevice(const PrinterTarget& target, const SerialLine& line) {
    const std::filesystem::path device = resolveDevice(target);
    // Read and write, for the printer's status; a device that only takes data is written alone.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // After a permission refusal a write-only open is tried; sendToDevice then skips the status
    // query.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(device.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw PrintError("Printer " + target.name + ": cannot open the device: " + std::strerror(errno));
    // Closes the descriptor if a check below throws.
    Descriptor guard(fd);
    struct stat info {};
    // The name may have been swapped since it was resolved: check what is open.
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode))
        throw PrintError("Printer " + target.name + " is not a character device");
    // Only a terminal line gets line settings; other character devices are used as they are.
    if (::isatty(fd)) setSerialLine(fd, line, target.name);
    // On success ownership passes to the caller.
    return guard.release();
}

// The printer's one-byte answer to DLE EOT n, or nothing when it gives none
// in time or answers something that is not a status byte.
std::optional<unsigned char> askStatus(int fd, char request, int timeoutSeconds, const std::string& printer) {
    // DLE EOT followed by `request`: 2 asks for the offline cause, 4 for the paper sensor.
    const char query[] = {0x10, 0x04, request};
    writeAll(fd, std::string_view(query, sizeof query), timeoutSeconds, printer);
    // The answer is awaited for kStatusWait after the query is written, whatever the job's
    // timeout.
    const auto deadline = Clock::now() + kStatusWait;
    while (waitFor(fd, POLLIN, deadline)) {
        unsigned char answer = 0;
        const ssize_t n = ::read(fd, &answer, 1);
        if (n == 1) {
            // Every status byte has bits 1 and 4 set and bits 0 and 7 clear.
            if ((answer & 0x93) != 0x12) return std::nullopt;
            return answer;
        }
        // EAGAIN after a wakeup loops to wait again; end of stream or any other error gives no
        // answer.
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) return std::nullopt;
    }
    return std::nullopt;
}

// The offline cause (DLE EOT 2) and the paper sensor (DLE EOT 4).
void requireReady(int fd, const std::string& printer, int timeoutSeconds) {
    constexpr unsigned char kCoverOpen = 0x04, kPaperEndStop = 0x20, kError = 0x40;
    constexpr unsigned char kPaperEnd = 0x60;
    const auto offline = askStatus(fd, 2, timeoutSeconds, printer);
    // Only the first query decides whether the printer answers; a missing paper answer leaves that
    // check to the offline byte.
    if (!offline) return;  // no back channel: print as ever
    const auto paper = askStatus(fd, 4, timeoutSeconds, printer);
    std::string reasons;
    auto add = [&](const char* reason) { reasons += (reasons.empty() ? "" : ", ") + std::string(reason); };
    // Example: an offline byte of 0x36 gives "the paper is out, the cover is open".
    if ((*offline & kPaperEndStop) || (paper && (*paper & kPaperEnd))) add("the paper is out");
    if (*offline & kCoverOpen) add("the cover is open");
    if (*offline & kError) add("it reports an error");
    if (!reasons.empty()) throw PrintError("Printer " + printer + " cannot print: " + reasons);
}

}  // namespace

std::filesystem::path resolveDevice(const PrinterTarget& target) {
    // realpath follows every link and "..", and its buffer is freed with std::free.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(target.path.c_str(), nullptr), &std::free);
    if (!real) throw PrintError("Printer " + target.name + ": " + std::strerror(errno));
    const std::string resolved = real.get();
    // A link that leads anywhere outside /dev, such as a file in /tmp, is refused.
    if (!resolved.starts_with("/dev/"))
        throw PrintError("Printer " + target.name + " is not a device: it leads to " + resolved + ", outside /dev");
    struct stat info {};
    if (::stat(resolved.c_str(), &info) != 0 || !S_ISCHR(info.st_mode))
        throw PrintError("Printer " + target.name + " is not a character device");
    return resolved;
}

// The link is closed when it leaves scope, whether the job succeeds or throws.
void sendToDevice(const PrinterTarget& target, std::string_view bytes, const DeviceJob& job) {
    Descriptor link(target.kind == PrinterTarget::Kind::NetworkDevice ? connectSocket(target, job.timeoutSeconds)
                                                                       : openDevice(target, job.line));
    // A device opened for writing alone cannot answer.
    const bool canAnswer = (::fcntl(link.get(), F_GETFL) & O_ACCMODE) != O_WRONLY;
    if (job.askStatusFirst && canAnswer) requireReady(link.get(), target.name, job.timeoutSeconds);
    writeAll(link.get(), bytes, job.timeoutSeconds, target.name);
    // The half-close tells the printer the job is complete; the socket itself closes when link
    // leaves scope.
    if (target.kind == PrinterTarget::Kind::NetworkDevice) ::shutdown(link.get(), SHUT_WR);
}

}  // namespace zan_pos::platform
