#pragma once

// What the component reads out of an FTP server's reply lines: the size it
// announces for a download, the file an MLST reply describes, and the
// folder name a CWD reply gives. Lines come without their CR LF.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/ftp_listing.h"

namespace zan_pos::platform {

// The size a server announced for a download: the answer to SIZE ("213 N")
// or the "(N bytes)" of the reply that opens the transfer (150 or 125); the
// last one given wins.
std::optional<std::int64_t> announcedSize(const std::vector<std::string>& replies);

// The file an MLST reply describes ("250-Listing ...", " facts; /path",
// "250 End"), its name without the folder.
std::optional<FtpEntry> describedFile(const std::vector<std::string>& replies);

// The folder a CWD reply names ("250 "/pub" is the current directory") when
// it names an absolute one, else `requested`; without trailing "/" (but "/"
// itself stays).
std::string confirmedFolder(std::string_view reply, std::string requested);

}  // namespace zan_pos::platform
