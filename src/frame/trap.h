#pragma once

#include <exception>
#include <utility>

namespace zan_pos {

// The convention of the methods that trap their own failures: run the body,
// and if anything fails return the method's failure value instead of raising.
// Methods that do not trap simply let AutomationError propagate.
template <class R, class Body>
R trapFailures(R failureValue, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception&) {
        return failureValue;
    }
}

// For trapped routines with no result.
template <class Body>
void trapFailures(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (const std::exception&) {
    }
}

}  // namespace zan_pos
