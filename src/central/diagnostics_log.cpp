#include "central/diagnostics_log.h"

#include "central/working_folders.h"
#include "frame/date.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/os/services.h"

namespace zan_pos::diagnostics {

std::string fileNameFor(std::string_view yearMonthDay) {
    std::string d(yearMonthDay);
    if (d.size() == 8) d = d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
    return "zanpos-diagnostics-" + d + ".log";
}

std::string lineOf(const TrappedFailure& f, std::string_view time) {
    std::string line(time);
    line += "\t" + f.member + "\t";
    line += f.number ? "error " + std::to_string(*f.number) : std::string("failure");
    line += "\t" + f.description;
    // One failure, one line, whatever the description holds.
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return line;
}

namespace {

void appendToDailyLog(const TrappedFailure& failure) noexcept {
    try {
        const Date now = platform::services().clock->now();
        const std::string file =
            platform::Paths::join(folders::kActivityLogFolder, fileNameFor(formatYearMonthDay(now)));
        platform::appendToFile(platform::Paths::toHost(file), lineOf(failure, formatDateTime(now)) + "\n");
    } catch (...) {
        // A missing log folder is itself one of the failures reported; the
        // observer has already seen it.
    }
}

// Installed as the library loads, before any member can be called.
[[maybe_unused]] const bool installed = (setRecorder(&appendToDailyLog), true);

}  // namespace

}  // namespace zan_pos::diagnostics
