// Feeds a file name as a server could send it, before it becomes the name
// of a local file. Beyond "no crash": a name accepted as a local name,
// joined to a download folder (a drive folder and a host folder) and mapped
// onto the host, names a file directly inside that folder. The same text
// read as a sequence number agrees with a plain decimal reading of it.

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "frame/automation_error.h"
#include "fuzz_support.h"
#include "platform/files/paths.h"
#include "transfer/server_names.h"

using namespace zan_pos;
namespace fs = std::filesystem;

namespace {

struct Folders {
    fuzz::ScratchFolder scratch{"server_name_fuzz"};
    fs::path drive;
    std::string driveFolder = "C:\\DOV\\Download";
    std::string hostFolder;

    Folders() {
        const fs::path& root = scratch.path();
        drive = root / "C";
        fs::create_directories(drive / "DOV" / "Download");
        fs::create_directories(root / "host" / "Download");
        hostFolder = (root / "host" / "Download").string();
        setenv("ZAN_POS_DRIVE_C", drive.c_str(), 1);
    }
};

const Folders& folders() {
    static const Folders f;
    return f;
}

// The whole number of the text, blanks and a sign allowed, when it has 32 bits.
std::optional<std::int64_t> plainNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range || value > 0x80000000ull) return std::int64_t{1} << 40;
    return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name = fuzz::asText(data, size);
    const Folders& f = folders();

    if (isPlainFileName(name)) {
        for (const std::string& folder : {f.driveFolder, f.hostFolder}) {
            const fs::path target = platform::Paths::toHost(platform::Paths::join(folder, name)).lexically_normal();
            const fs::path expected = platform::Paths::toHost(folder).lexically_normal();
            fuzz::require(target.parent_path() == expected, "an accepted name stays in its folder");
            fuzz::require(target.filename() == fs::path(std::string(name)), "an accepted name is kept as it is");
        }
    }

    const auto reference = plainNumber(name);
    try {
        const std::int32_t n = toSequenceNumber(name);
        fuzz::require(reference && *reference == n, "a sequence number is the decimal number written");
    } catch (const AutomationError& e) {
        if (e.number() == err::kOverflow)
            fuzz::require(reference && (*reference > std::numeric_limits<std::int32_t>::max() ||
                                        *reference < std::numeric_limits<std::int32_t>::min()),
                          "only a number beyond 32 bits overflows");
        else
            fuzz::require(e.number() == err::kTypeMismatch && !reference, "only a text that is no number mismatches");
    }
    return 0;
}
