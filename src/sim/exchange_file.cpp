/*
 * Writes the simulated reader's exchange file: a header line with sequence, device id, time and
 * record count, then one CRLF-ended line per pending payment. The file goes into the upload folder
 * under a name built from the device id, the local time and the next sequence number, and names
 * already in use are skipped by raising the sequence. Each file is written to a temporary file and
 * hard-linked into place, so the folder shows a whole file or none. Only after that does the state
 * take the new sequence and drop the pending lines.
 */
#include "sim/exchange_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <system_error>
#include <unistd.h>

#include "central/working_folders.h"
#include "platform/os/dov_abi.h"
#include "platform/files/paths.h"
#include "platform/files/settings.h"
#include "sim/sim_clock.h"
#include "sim/sim_codes.h"

namespace fs = std::filesystem;

namespace zan_pos::sim {

namespace {

constexpr std::size_t kFolderSettingBuffer = 260;
// The name holds the sequence modulo 10000, so this many tries cover every four-digit suffix for
// the same device and second.
constexpr int kNameAttempts = 10000;

fs::path uploadFolder() {
    std::string folder = platform::Settings::read(platform::Settings::componentFile(), setting::kOctopusFile,
                                                  setting::kRwlUpload, "", kFolderSettingBuffer);
    // A blank setting falls back to the default upload folder.
    if (folder.empty()) folder = folders::kUpload;
    return platform::Paths::toHost(folder);
}

// "XF<device id, 8 hex digits>_<YYYYMMDDhhmmss>_<sequence, 4 digits>.DAT"
std::string fileName(std::int32_t device, const std::string& when, std::uint32_t sequence) {
    char name[64];
    std::snprintf(name, sizeof name, "XF%08X_%s_%04u.DAT", static_cast<std::uint32_t>(device), when.c_str(),
                  sequence % 10000);
    return name;
}

std::string content(const Call& call, std::int32_t device, const std::string& when, std::uint32_t sequence) {
    const auto& pending = call.state.pendingExchange;
    // The count is the number of pending lines, so with no payments since the previous file the
    // content is the header line alone.
    std::string text = "XFILE," + std::to_string(sequence) + "," + std::to_string(device) + "," + when + "," +
                       std::to_string(pending.size()) + "\r\n";
    for (const auto& line : pending) text += line + "\r\n";
    return text;
}

[[noreturn]] void fail(const std::string& what, const fs::path& file) {
    // errno must still hold the failed call's code here; publish restores it before calling.
    throw std::system_error(errno, std::generic_category(), what + " " + file.string());
}

// Puts `text` under `target` whole or not at all, never replacing a file
// already there: written to a temporary file first, then linked under its
// name. False when the name is taken.
bool publish(const fs::path& target, const std::string& text) {
    // The temporary file sits in the target's folder because link cannot cross file systems;
    // mkstemp replaces the six X's.
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) fail("cannot create a file in", target.parent_path());
    const char* p = text.data();
    std::size_t left = text.size();
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        // An interrupted write is retried; a zero or failed write ends the loop with ok false.
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) {
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    // Mode 0644 replaces mkstemp's owner-only mode, and fsync makes the data durable before the
    // name appears.
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    const bool linked = ok && ::link(temporary.c_str(), target.c_str()) == 0;
    // errno is saved before unlink can overwrite it.
    const int e = errno;
    ::unlink(temporary.c_str());
    if (linked) return true;
    // EEXIST means the name was taken between the exists check and the link; the caller then tries
    // the next sequence.
    if (ok && e == EEXIST) return false;
    errno = e;
    fail("cannot write", target);
}

}  // namespace

std::int32_t writeExchangeFile(Call& call, char* fileName128, const Warn& warn) {
    try {
        const fs::path folder = uploadFolder();
        if (!fs::is_directory(folder)) {
            warn("exchange file: the upload folder " + folder.string() + " does not exist");
            return kFileOpenError;
        }
        const std::int32_t device = deviceId(call);
        const std::string when = compactLocalTime(std::time(nullptr));
        std::uint32_t sequence = call.state.exchangeSequence;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            ++sequence;
            const std::string name = fileName(device, when, sequence);
            const fs::path target = folder / name;
            if (fs::exists(target) || !publish(target, content(call, device, when, sequence))) continue;
            std::memcpy(fileName128, name.data(), std::min(name.size(), std::size_t(dov::kXFileNameSize)));
            // The state changes only once the file is in place, so after a failure the pending
            // payments wait for the next call.
            call.state.exchangeSequence = sequence;
            call.state.pendingExchange.clear();
            call.changed = true;
            return kOk;
        }
        warn("exchange file: no free file name in " + folder.string());
    } catch (const std::exception& e) {
        warn(std::string("exchange file: ") + e.what());
    }
    return kFileOpenError;
}

}  // namespace zan_pos::sim
