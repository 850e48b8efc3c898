/*
 * Gives each test its own drive folder. The constructor makes a unique folder under the system
 * temp directory and points ZAN_POS_DRIVE_C at it through a ScopedEnv, and the destructor removes
 * the whole tree. The helpers between them resolve drive-relative names under that root to write,
 * read and list files. The log readers take today's date from the installed services' clock, so
 * services must be installed whenever they are called.
 */
#include "support/temp_drive.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "frame/date.h"
#include "platform/os/services.h"

namespace fs = std::filesystem;

namespace zan_pos::test {

namespace {

// mkdtemp replaces the trailing XXXXXX in place and creates the folder, so two runs never share a
// name; if it fails, the constructor throws.
fs::path makeTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "zan_pos_test_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

}  // namespace

// root_ is declared before driveVariable_, so it is already built when its string is handed to the
// ScopedEnv.
TempDrive::TempDrive() : root_(makeTempFolder()), driveVariable_("ZAN_POS_DRIVE_C", root_.string()) {}

TempDrive::~TempDrive() {
    std::error_code ec;
    // Adds owner rights back to the root before removal; errors land in ec, so the destructor
    // never throws.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

fs::path TempDrive::path(std::string_view relative) const { return root_ / fs::path(std::string(relative)); }

void TempDrive::makeWorkingFolders() const {
    for (const char* f : {"DOV", "DOV/AR", "DOV/AR2", "DOV/Upload", "DOV/Download", "DOV/Img", "DOV/Log",
                          "DOV/ZAN_POS"})
        fs::create_directories(path(f));
}

void TempDrive::writeSettings(std::string_view content) const { writeFile("DOV/ZAN_POS/setting.ini", content); }

void TempDrive::writeFile(std::string_view relative, std::string_view content) const {
    const fs::path p = path(relative);
    fs::create_directories(p.parent_path());
    // trunc drops any earlier content, and binary mode keeps the bytes exactly as given.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string TempDrive::readFile(std::string_view relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    // A missing file throws instead of returning "", so a test cannot mistake absence for an empty
    // file.
    if (!in) throw std::runtime_error("cannot read " + path(relative).string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDrive::exists(std::string_view relative) const { return fs::exists(path(relative)); }

std::vector<std::string> TempDrive::names(std::string_view relative) const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path(relative)))
        found.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order; sorting keeps comparisons stable.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> TempDrive::logLines(std::string_view prefix) const {
    const std::string name = std::string(prefix) + formatYearMonthDay(platform::services().clock->now()) + ".log";
    std::vector<std::string> lines;
    // A missing log leaves the stream failed, so the loop reads nothing and the result is empty
    // instead of throwing as readFile does.
    std::ifstream in(path("DOV/Log/" + name), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // getline removes only the LF, so the CR of a CR LF ending is stripped here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> TempDrive::everyLogLine() const {
    std::vector<std::string> lines;
    std::error_code ec;
    // The error_code form makes a missing Log folder or a failed step end the walk quietly; unlike
    // logLines, CRs are kept here.
    for (fs::recursive_directory_iterator it(path("DOV/Log"), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        for (std::string line; std::getline(in, line);) lines.push_back(it->path().filename().string() + ": " + line);
    }
    return lines;
}

}  // namespace zan_pos::test
