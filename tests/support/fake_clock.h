#pragma once

#include "frame/date.h"
#include "platform/os/clock.h"

namespace zan_pos::test {

// A clock that stands still until a test moves it.
class FakeClock final : public platform::Clock {
public:
    explicit FakeClock(Date start = Date::fromSeconds(1318895999)) : now_(start) {}  // 17/10/2011 23:59:59 UTC
    Date now() override { return now_; }
    void set(Date d) { now_ = d; }
    void advance(std::int64_t seconds) { now_ = now_.plusSeconds(seconds); }

private:
    Date now_;
};

}  // namespace zan_pos::test
