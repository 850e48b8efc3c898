/*
 * Writes each print job as one file in a folder under a name that sorts in print order.
 * writeJobFile takes a strictly increasing nanosecond stamp from nextStamp and formats it as a UTC
 * date and time with nanoseconds. The process id and a cleaned title follow, and the content is
 * written atomically. A std::system_error from the write becomes PrintError.
 */
#include "platform/print/folder_printer.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/files/atomic_file.h"
#include "platform/print/spooler.h"

namespace zan_pos::platform {

namespace {

// Strictly increasing within the process, so two jobs in the same clock tick
// still sort in order.
std::int64_t nextStamp() {
    // Shared by every thread of the process; the mutex guards last.
    static std::mutex mutex;
    static std::int64_t last = 0;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    std::lock_guard lock(mutex);
    // Example: two calls that both read a clock of 1000 get 1000 and 1001.
    last = now > last ? now : last + 1;
    return last;
}

// Letters, digits, '-' and '_' pass; anything else becomes '_'.
std::string safeTitle(std::string_view title) {
    std::string out;
    // Only the first 40 characters are kept; an empty title becomes "job".
    for (char c : title.substr(0, 40)) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        out.push_back(plain ? c : '_');
    }
    return out.empty() ? "job" : out;
}

}  // namespace

std::filesystem::path writeJobFile(const std::filesystem::path& folder, std::string_view title,
                                   std::string_view extension, std::string_view content) {
    const std::int64_t stamp = nextStamp();
    // Example: stamp 1'700'000'000'123'456'789 gives 1'700'000'000 seconds here and 123456789 as
    // the name's nanoseconds.
    const std::time_t seconds = static_cast<std::time_t>(stamp / 1'000'000'000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char name[96];
    std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d.%09lld-%d-", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<long long>(stamp % 1'000'000'000), static_cast<int>(::getpid()));
    // The extension is appended as given, including its dot.
    const std::filesystem::path file = folder / (name + safeTitle(title) + std::string(extension));
    try {
        writeFileAtomically(file, content);
    } catch (const std::system_error& e) {
        throw PrintError(std::string("Printing to folder ") + folder.string() + " failed: " + e.what());
    }
    return file;
}

}  // namespace zan_pos::platform
