#pragma once

#include <exception>
#include <source_location>
#include <utility>

#include "frame/diagnostics.h"

namespace zan_pos {

// The convention of the methods that trap their own failures: run the body,
// and if anything fails return the method's failure value instead of raising.
// The failure is not lost: its reason goes to the diagnostics log.
// Methods that do not trap simply let AutomationError propagate.
template <class R, class Body>
R trapFailures(R failureValue, Body&& body, std::source_location where = std::source_location::current()) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception&) {
        diagnostics::reportTrapped(where);
        return failureValue;
    }
}

// For trapped routines with no result.
template <class Body>
void trapFailures(Body&& body, std::source_location where = std::source_location::current()) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (const std::exception&) {
        diagnostics::reportTrapped(where);
    }
}

}  // namespace zan_pos
