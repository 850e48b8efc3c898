#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zan_pos::platform {

// The classic sectioned key=value settings file, read with the rules of the
// profile reader the component was written against:
//  - section and key names are matched without regard to case;
//  - the first matching section, and in it the first matching key, wins;
//  - the value is trimmed of blanks and tabs, and one pair of matching
//    surrounding quotes (' or ") is removed, the text inside trimmed again;
//  - lines starting with ";" or "#" are comments;
//  - the result is cut to bufferSize - 1 characters (a buffer of bufferSize
//    holds the text and its terminating NUL), counted as UTF-8 characters,
//    never splitting one;
//  - a missing file, section or key gives the default; a file that is there
//    but cannot be read throws std::system_error.
class Settings {
public:
    // Where the component's own settings live, and the name every caller passes.
    static constexpr std::string_view kFolder = "C:\\DOV\\ZAN_POS\\";
    static constexpr std::string_view kFileName = "setting.ini";
    // "C:\DOV\ZAN_POS\setting.ini" on the host.
    static std::filesystem::path componentFile();

    static std::string read(const std::filesystem::path& file, std::string_view section,
                            std::string_view key, std::string_view defaultValue, std::size_t bufferSize);

    // Sets one value, adding the section or the key when missing. The file is
    // replaced atomically (written beside it, flushed, renamed over it), so a
    // crash never leaves it half-written. Throws std::runtime_error on failure.
    static void write(const std::filesystem::path& file, std::string_view section, std::string_view key,
                      std::string_view value);
};

}  // namespace zan_pos::platform
