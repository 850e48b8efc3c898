/*
 * Delivers a print job's bytes either over a TCP connection to a host and port or by writing to a
 * local device file. Both paths use non-blocking descriptors, so each blocked write waits in poll
 * against a deadline instead of hanging. Connecting and writing each get their own deadline of
 * timeoutSeconds from when they start, and every failure becomes a PrintError naming the printer.
 * Descriptor closes the socket or device on every exit.
 */
#include "platform/device_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/spooler.h"

namespace zan_pos::platform {

namespace {

// Owns one file descriptor and closes it on destruction; a negative value means none is held.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

using Clock = std::chrono::steady_clock;

// Waits until the descriptor takes more data or the deadline passes.
bool waitWritable(int fd, Clock::time_point deadline) {
    for (;;) {
        // The remaining time is recomputed on each pass, so an interrupted poll cannot stretch the
        // wait past the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r > 0) return true;
        // Any poll failure other than EINTR is reported to callers the same way as a timeout.
        if (r < 0 && errno != EINTR) return false;
    }
}

void writeAll(int fd, std::string_view bytes, int timeoutSeconds, const std::string& printer) {
    // One deadline covers the whole job, not each chunk: with 10 s, a 4 s stall leaves 6 s for all
    // later waits.
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end
        // the process.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // ENOTSOCK means the descriptor is a device file, so the same bytes go through write
        // instead.
        const ssize_t written = (n < 0 && errno == ENOTSOCK) ? ::write(fd, bytes.data(), bytes.size()) : n;
        if (written >= 0) {
            // Short writes are normal on non-blocking descriptors; the unsent rest is retried.
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw PrintError("Writing to printer " + printer + " failed: " + std::strerror(errno));
        if (!waitWritable(fd, deadline))
            throw PrintError("Printer " + printer + " took no data for " + std::to_string(timeoutSeconds) + " s");
    }
}

// Returns a connected socket that is still non-blocking, which writeAll relies on.
int connectSocket(const PrinterTarget& target, int timeoutSeconds) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found); rc != 0)
        throw PrintError("Printer " + target.name + ": cannot resolve " + target.host + ": " + ::gai_strerror(rc));
    std::string reason = "no address";
    // All resolved addresses, tried in resolver order, share this single deadline.
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            // If the wait times out, SO_ERROR is never read, so the error stays ETIMEDOUT.
            int error = ETIMEDOUT;
            if (waitWritable(fd, deadline)) {
                socklen_t len = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
            }
            rc = error == 0 ? 0 : -1;
            errno = error;
        }
        if (rc == 0) {
            ::freeaddrinfo(found);
            return fd;
        }
        // Only the last address's failure is kept; "no address" remains only when no socket could
        // be created.
        reason = std::strerror(errno);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    throw PrintError("Printer " + target.name + ": cannot connect: " + reason);
}

}  // namespace

void sendToDevice(const PrinterTarget& target, std::string_view bytes, int timeoutSeconds) {
    if (target.kind == PrinterTarget::Kind::NetworkDevice) {
        Descriptor socket(connectSocket(target, timeoutSeconds));
        writeAll(socket.get(), bytes, timeoutSeconds, target.name);
        ::shutdown(socket.get(), SHUT_WR);
        return;
    }
    // O_NONBLOCK lets the poll deadline govern a stalled device, and O_NOCTTY keeps a serial tty
    // from becoming the controlling terminal.
    Descriptor device(::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (device.get() < 0)
        throw PrintError("Printer " + target.name + ": cannot open the device: " + std::strerror(errno));
    writeAll(device.get(), bytes, timeoutSeconds, target.name);
}

}  // namespace zan_pos::platform
