// Feeds a settings file: the first byte is the reader's buffer size, the
// next two lines the section and the key asked for, the rest the file as it
// lies on disk (read from a real file). Beyond "no crash": the value read
// with a buffer is the start of the whole value, trimmed, at most one
// character short of the buffer, and never cuts a UTF-8 character.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "platform/files/settings.h"

using namespace zan_pos;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWholeValue = std::size_t{1} << 24;
constexpr std::size_t kLongestCharacter = 4;

const fs::path& settingsFile() {
    static const fuzz::ScratchFolder folder("settings_fuzz");
    static const fs::path file = folder.path() / "setting.ini";
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t buffer = data[0];
    std::string_view rest = fuzz::asText(data + 1, size - 1);
    const std::string section(fuzz::takeLine(rest));
    const std::string key(fuzz::takeLine(rest));
    {
        std::ofstream out(settingsFile(), std::ios::binary | std::ios::trunc);
        out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
        if (!out.flush()) fuzz::fail("the settings file is written");
    }

    using platform::Settings;
    const std::string whole = Settings::read(settingsFile(), section, key, "", kWholeValue);
    const std::string value = Settings::read(settingsFile(), section, key, "", buffer);

    fuzz::require(whole.find_first_of(" \t") != 0, "a value has no leading blank");
    fuzz::require(whole.empty() || (whole.back() != ' ' && whole.back() != '\t'), "a value has no trailing blank");
    fuzz::require(whole.find('\n') == std::string::npos, "a value is one line");
    fuzz::require(whole.compare(0, value.size(), value) == 0, "a cut value is the start of the whole one");
    if (buffer == 0) {
        fuzz::require(value.empty(), "no buffer, no value");
        return 0;
    }
    fuzz::require(value.size() <= (buffer - 1) * kLongestCharacter, "a character is at most four bytes");
    if (fuzz::isUtf8(whole)) {
        fuzz::require(fuzz::isUtf8(value), "a cut never splits a character");
        fuzz::require(fuzz::utf8Characters(value) == std::min(fuzz::utf8Characters(whole), buffer - 1),
                      "a value keeps as many characters as the buffer holds");
    }
    return 0;
}
