#pragma once

// Folder listings as FTP servers send them: the machine form (one
// "fact=value;...; name" line per entry) and the classic Unix form
// ("drwxr-xr-x 2 owner group 4096 Dec 12 17:50 name"). What a server sends
// is not trusted: a line that does not parse is skipped, never guessed at.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zan_pos::platform {

struct FtpEntry {
    std::string name;
    std::int64_t size = 0;
    std::optional<std::int64_t> modified;  // seconds since 1970 (UTC) when the server tells
    bool directory = false;
};

// A decimal size of at most 18 digits (so it fits 64 bits); nullopt otherwise.
std::optional<std::int64_t> parseFtpSize(std::string_view text);

// One line of a machine listing; nullopt for "." and ".." entries, a line
// without a name and a line of another form.
std::optional<FtpEntry> parseMachineListLine(std::string_view line);

// The entries of a listing body, lines ending in LF or CR LF, without "."
// and "..".
std::vector<FtpEntry> parseFtpListing(std::string_view body, bool machineForm);

}  // namespace zan_pos::platform
