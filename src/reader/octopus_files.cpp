// The members of clsOctopus that work on files and settings only: the
// working folders, the deduct journal, and result-code descriptions. None of
// them passes the authorisation gate.

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "frame/automation_error.h"
#include "central/mdl_central.h"
#include "frame/text.h"
#include "frame/trap.h"
#include "central/working_folders.h"
#include "platform/files/paths.h"
#include "platform/files/settings.h"
#include "reader/cls_octopus.h"

namespace fs = std::filesystem;

namespace zan_pos {

using platform::Paths;
using platform::Settings;

namespace {

// Names the settings section and key of one folder, and the folder used when no component settings
// file exists.
struct WorkingFolder {
    std::string_view section;
    std::string_view key;
    std::string_view defaultFolder;
};

// In creation order: each folder's parent comes before it.
constexpr std::array kWorkingFolders{
    WorkingFolder{setting::kOctopusFile, setting::kRwlRoot, folders::kRoot},
    WorkingFolder{setting::kOctopusFile, setting::kRwlAR, folders::kAR},
    WorkingFolder{setting::kOctopusFile, setting::kRwlAR2, folders::kAR2},
    WorkingFolder{setting::kOctopusFile, setting::kRwlUpload, folders::kUpload},
    WorkingFolder{setting::kOctopusFile, setting::kRwlDownload, folders::kDownload},
    WorkingFolder{setting::kOctopusFile, setting::kRwlImage, folders::kImage},
    WorkingFolder{setting::kZanPos, setting::kRwlLog, folders::kLog},
    WorkingFolder{setting::kZanPos, setting::kRwlRavide, folders::kProgramData},
};

}  // namespace

// Without the component settings file every folder uses its default. With it, each path comes from
// settings, and an empty value raises even though a default exists. Folders are created one level
// at a time, so a missing parent outside the table raises path-not-found. Errors raised here are
// not trapped.
Variant clsOctopus::mtdCreateOctopusFolder() {
    const bool configured = fs::exists(Settings::componentFile());
    for (const auto& folder : kWorkingFolders) {
        const std::string windowsPath =
            configured ? readSetting(folder.section, folder.key) : std::string(folder.defaultFolder);
        if (windowsPath.empty())
            err::raise(err::kInvalidProcedureCall, std::string(folder.key) + " is not set");
        const fs::path path = Paths::toHost(windowsPath);
        std::error_code ec;
        if (fs::is_directory(path, ec)) continue;
        // The second is_directory accepts a folder that appeared between the first check and the
        // create.
        if (!fs::create_directory(path, ec) && !fs::is_directory(path)) {
            err::raise(ec == std::errc::no_such_file_or_directory ? err::kPathNotFound : err::kPermissionDenied,
                       path.string());
        }
    }
    return Variant();
}

Variant clsOctopus::mtdReadFileText(const std::string& strPath) {
    return trapFailures(Variant(), [&] {
        // Binary mode keeps line endings unchanged, and the whole file is read into one string.
        std::ifstream in(Paths::toHost(strPath), std::ios::binary);
        if (!in) err::raise(err::kFileNotFound, strPath);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return Variant(std::move(content));
    });
}

std::string clsOctopus::mtdGetOctopusLastSuccessDeduct() {
    return trapFailures(std::string(), [&] {
        const std::string journal =
            Paths::join(readSetting(setting::kZanPos, setting::kRwlLog), folders::kDeductJournalReadName);
        const fs::path host = Paths::toHost(journal);
        // An absent journal is created empty, so the first read returns an empty string rather
        // than failing.
        if (!fs::exists(host)) {
            std::ofstream create(host, std::ios::binary | std::ios::trunc);
            if (!create) err::raise(err::kPathNotFound, host.string());
        }
        return std::string(trimBlanks(mtdReadFileText(journal).toText()));
    });
}

std::string clsOctopus::mtdErrDesc(const std::string& strErrorCode) {
    // An empty code returns empty without a description lookup.
    if (strErrorCode.empty()) return {};
    return mtdGetErrDesc(strErrorCode);
}

}  // namespace zan_pos
