/*
 * Loads the card reader shared object on first use and forwards each entry point to it. Every
 * forwarding call goes through bound(), which resolves the path, opens the object with dlopen,
 * binds all fifteen symbols and keeps the handle only once the eleven required ones are present; a
 * failure raises an automation error with the loader's message and leaves nothing loaded, so the
 * next call tries again. probeReaderLibrary runs the same load and check for a set-up test and
 * closes the object at once.
 */
#include "platform/os/reader_library.h"

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "frame/automation_error.h"
#include "platform/files/paths.h"
#include "platform/files/settings.h"

namespace zan_pos::platform {

namespace {
constexpr const char* kBundledLibrary = "libdov_sim.so";
constexpr std::size_t kSettingBuffer = 260;

// The entry points every reader library must export; FirmUpg, DeferDeduct,
// SendBlack and PIN are bound when present.
constexpr const char* kRequiredEntryPoints[] = {"InitComm", "PortClose", "Poll",  "Deduct",  "AddValue",    "TxnAmt",
                                                "TimeVer",  "WriteID",   "Reset", "XFile",   "HouseKeeping"};

std::vector<std::string> missingEntryPoints(void* handle) {
    std::vector<std::string> missing;
    for (const char* name : kRequiredEntryPoints)
        if (!::dlsym(handle, name)) missing.emplace_back(name);
    return missing;
}

template <class Fn>
void bind(void* handle, const char* name, Fn& slot) {
    // The void* from dlsym is cast to a function pointer, as POSIX allows; an absent symbol leaves
    // the slot null.
    slot = reinterpret_cast<Fn>(::dlsym(handle, name));
}
// The library's path and what the loader said about it (a missing file, a
// missing dependency, a wrong architecture): the only clue an installer has.
std::string loaderMessage(const std::filesystem::path& path) {
    // dlerror returns and clears the last loader error, so this must follow the failed dlopen with
    // no other loader call in between.
    const char* said = ::dlerror();
    if (!said) return path.string();
    const std::string message(said);
    // The path is prefixed only when the loader's text does not already name it.
    return message.find(path.string()) != std::string::npos ? message : path.string() + ": " + message;
}

}  // namespace

ReaderLibraryProbe probeReaderLibrary(const std::filesystem::path& path) {
    ReaderLibraryProbe probe;
    probe.path = path;
    // RTLD_NOW resolves every dependency at load time, so a missing dependency shows here rather
    // than at the first call; RTLD_LOCAL keeps the object's symbols out of the global scope.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        probe.loaderMessage = loaderMessage(path);
        return probe;
    }
    probe.missingEntryPoints = missingEntryPoints(handle);
    ::dlclose(handle);
    return probe;
}

std::filesystem::path componentFolder() {
    Dl_info info{};
    // This function's address lies in the object holding this code, so dladdr names that file; the
    // result is an empty path when it cannot.
    if (::dladdr(reinterpret_cast<void*>(&componentFolder), &info) && info.dli_fname)
        return std::filesystem::path(info.dli_fname).parent_path();
    return {};
}

DynamicReaderLibrary::~DynamicReaderLibrary() {
    if (handle_) ::dlclose(handle_);
}

std::filesystem::path DynamicReaderLibrary::libraryPath() const {
    // Sources in order: the path given to the constructor, a non-empty environment value, the
    // READERLIB setting mapped from Windows form onto the host, then the bundled library beside
    // this component.
    if (!fixedPath_.empty()) return fixedPath_;
    if (const char* env = std::getenv("ZAN_POS_READER_LIB"); env && *env) return env;
    const std::string configured =
        Settings::read(Settings::componentFile(), "OCTOPUS_FILE", "READERLIB", "", kSettingBuffer);
    if (!configured.empty()) return Paths::toHost(configured);
    return componentFolder() / kBundledLibrary;
}

const DynamicReaderLibrary::EntryPoints& DynamicReaderLibrary::bound() {
    if (handle_) return entries_;
    const std::filesystem::path path = libraryPath();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) err::raise(err::kErrorLoadingLibrary, loaderMessage(path));

    EntryPoints e;
    bind(handle, "InitComm", e.InitComm);
    bind(handle, "PortClose", e.PortClose);
    bind(handle, "Poll", e.Poll);
    bind(handle, "Deduct", e.Deduct);
    bind(handle, "AddValue", e.AddValue);
    bind(handle, "TxnAmt", e.TxnAmt);
    bind(handle, "TimeVer", e.TimeVer);
    bind(handle, "WriteID", e.WriteID);
    bind(handle, "Reset", e.Reset);
    bind(handle, "XFile", e.XFile);
    bind(handle, "HouseKeeping", e.HouseKeeping);
    bind(handle, "FirmUpg", e.FirmUpg);
    bind(handle, "DeferDeduct", e.DeferDeduct);
    bind(handle, "SendBlack", e.SendBlack);
    bind(handle, "PIN", e.PIN);

    const std::vector<std::string> missing = missingEntryPoints(handle);
    if (!missing.empty()) {
        ::dlclose(handle);
        // Only the first missing name is reported; the handle is closed first so no half-checked
        // object stays open.
        err::raise(err::kEntryPointNotFound, missing.front() + " in " + path.string());
    }
    handle_ = handle;
    entries_ = e;
    return entries_;
}

std::int32_t DynamicReaderLibrary::InitComm(std::uint8_t port, std::int32_t speed) {
    // Each forwarder calls bound(), so whichever entry point comes first triggers the load; the
    // four optional entry points are bound but not reachable through ReaderLibrary.
    return bound().InitComm(port, speed);
}
std::int32_t DynamicReaderLibrary::PortClose() { return bound().PortClose(); }
std::int32_t DynamicReaderLibrary::Poll(std::uint8_t subCommand, std::uint8_t timeout, char* pollData512) {
    return bound().Poll(subCommand, timeout, pollData512);
}
std::int32_t DynamicReaderLibrary::Deduct(std::int32_t amount, std::uint8_t* txnInfo65) {
    return bound().Deduct(amount, txnInfo65);
}
std::int32_t DynamicReaderLibrary::AddValue(std::int32_t amount, std::uint8_t type, std::uint8_t* txnInfo33) {
    return bound().AddValue(amount, type, txnInfo33);
}
std::int32_t DynamicReaderLibrary::TxnAmt(std::int32_t amount, std::int32_t remaining, std::uint8_t led,
                                          std::uint8_t sound) {
    return bound().TxnAmt(amount, remaining, led, sound);
}
std::int32_t DynamicReaderLibrary::TimeVer(std::int32_t* deviceInfo12) { return bound().TimeVer(deviceInfo12); }
std::int32_t DynamicReaderLibrary::WriteID(std::int32_t id) { return bound().WriteID(id); }
std::int32_t DynamicReaderLibrary::Reset() { return bound().Reset(); }
std::int32_t DynamicReaderLibrary::XFile(char* fileName128) { return bound().XFile(fileName128); }
std::int32_t DynamicReaderLibrary::HouseKeeping() { return bound().HouseKeeping(); }

}  // namespace zan_pos::platform
