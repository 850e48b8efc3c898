#pragma once

// What tells a deduct from an add-value on the road they share.

#include <string_view>

#include "central/log_categories.h"

namespace zan_pos {

struct PaymentKind {
    // The log category of its lines, also the action named by a recovery.
    std::string_view category;
    // Whether the operator is told "Transaction Complete" at the end.
    bool completionNotice;
};

inline constexpr PaymentKind kDeductPayment{logcat::kDeduct, false};
inline constexpr PaymentKind kAddValuePayment{logcat::kAddValue, true};

}  // namespace zan_pos
