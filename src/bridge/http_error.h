#pragma once

#include <stdexcept>
#include <string>

namespace zan_pos::bridge {

// A request the bridge refuses: the HTTP status and a description for the
// page. Never carries an argument value.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, const std::string& description) : std::runtime_error(description), status_(status) {}
    int status() const noexcept { return status_; }

private:
    int status_;
};

}  // namespace zan_pos::bridge
