/*
 * Implements a blocking TCP client for tests. The constructor picks IPv4 or IPv6 from the host
 * text, connects, and records how long connect took; a failed socket or connect leaves fd_ at -1.
 * The read helpers share one loop: poll with only the time left before a fixed end point, then
 * receive into a stack buffer. Reads stop at the deadline, at the peer's close or at a receive
 * error, and return what was gathered so far.
 */
#include "bridge/raw_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zan_pos::test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamps at 0 once the end has passed, because poll treats a negative timeout as waiting forever,
// while 0 returns at once.
int remainingMs(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

RawSocket::RawSocket(const std::string& host, int port) {
    // A colon appears in an IPv6 literal such as "::1" and never in a dotted IPv4 address, so its
    // presence alone picks the family.
    const bool v6 = host.find(':') != std::string::npos;
    fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    // Turns off Nagle's algorithm so small writes, down to one byte in the trickle tests, leave at
    // once instead of being held back for coalescing.
    const int yes = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET6, host.c_str(), &a->sin6_addr);
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, host.c_str(), &a->sin_addr);
        length = sizeof *a;
    }
    // The timing spans the whole blocking connect, failure included, so connectTime_ is set even
    // when fd_ ends at -1.
    const auto begin = Clock::now();
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    connectTime_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
}

RawSocket::~RawSocket() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawSocket::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
        // SIGPIPE, so this returns false instead of ending the test process. A short write loops
        // to send the rest, and an interrupted call is retried.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool RawSocket::readable(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    // The default wait of 0 checks readiness without blocking; a peer's close also counts as
    // readable.
    return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
}

std::string RawSocket::readAll(std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    std::string out;
    char buffer[16384];
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        // Each round waits only for the time left, so the total stays within deadline however many
        // chunks arrive.
        if (::poll(&p, 1, remainingMs(end)) <= 0) break;
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

std::string RawSocket::readResponse(std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    std::string out;
    char buffer[16384];
    // need stays npos until the blank line ending the head is seen, so reading goes on until then;
    // after that it holds the full response size.
    std::size_t need = std::string::npos;
    while (out.size() < need) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, remainingMs(end)) <= 0) break;
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        // Example: a head ending at offset 60 with "Content-Length: 12" gives need = 60 + 4 + 12 =
        // 76 bytes. A head without the header counts as a body of 0 bytes.
        const std::size_t head = out.find("\r\n\r\n");
        if (need == std::string::npos && head != std::string::npos) {
            std::size_t length = 0;
            std::string lower = out.substr(0, head);
            for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Lowercasing makes the header name match in any case. The leading CRLF ties the match
            // to the start of a header line, and 17 is the length of the searched text.
            if (const auto at = lower.find("\r\ncontent-length:"); at != std::string::npos)
                length = std::stoul(lower.substr(at + 17));
            need = head + 4 + length;
        }
    }
    return out;
}

bool RawSocket::closedByPeer(std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    char buffer[4096];
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        // A poll timeout means the peer kept the connection open. A read of 0 or an error means it
        // closed, while any data that arrives is discarded and the wait goes on.
        if (::poll(&p, 1, remainingMs(end)) <= 0) return false;
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return true;
    }
}

}  // namespace zan_pos::test
