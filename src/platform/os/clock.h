/*
 * Abstract source of the current Date; SystemClock reads the system clock, and services() holds
 * the one in use.
 */
#pragma once

#include "frame/date.h"

namespace zan_pos::platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() = 0;
};

class SystemClock final : public Clock {
public:
    Date now() override;
};

}  // namespace zan_pos::platform
