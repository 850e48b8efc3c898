#pragma once

// A plain TCP connection for the tests that misbehave on purpose: partial
// requests, endless headers, bodies that never end. Every wait has a
// deadline.

#include <chrono>
#include <string>
#include <string_view>

namespace zan_pos::test {

class RawSocket {
public:
    // Connects to host:port ("127.0.0.1" or "::1"); fails the test's
    // expectations through connected() rather than throwing.
    RawSocket(const std::string& host, int port);
    ~RawSocket();
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool connected() const { return fd_ >= 0; }
    // How long connect() took.
    std::chrono::milliseconds connectTime() const { return connectTime_; }
    // Sends everything; false when the peer closed or reset.
    bool send(std::string_view bytes);
    // True when an answer (or the peer's close) can be read now.
    bool readable(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // Reads until the peer closes or `deadline` passes.
    std::string readAll(std::chrono::milliseconds deadline);
    // Reads one HTTP response head and its Content-Length body.
    std::string readResponse(std::chrono::milliseconds deadline);
    // True when the peer closed the connection within `deadline`.
    bool closedByPeer(std::chrono::milliseconds deadline);

private:
    int fd_ = -1;
    std::chrono::milliseconds connectTime_{0};
};

}  // namespace zan_pos::test
