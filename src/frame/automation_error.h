#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace zan_pos {

// A failure that crosses the automation boundary: a number, a description and
// the source that raised it, as a late-bound caller sees them.
class AutomationError : public std::runtime_error {
public:
    AutomationError(std::int32_t number, std::string description, std::string source);

    std::int32_t number() const noexcept { return number_; }
    const std::string& description() const noexcept { return description_; }
    const std::string& source() const noexcept { return source_; }

    // The same failure re-raised by a caller that puts its own name in front
    // of the source text.
    AutomationError withSourcePrefix(std::string_view prefix) const;

private:
    std::int32_t number_;
    std::string description_;
    std::string source_;
};

// The run-time error numbers the component raises itself. Each description is
// defined once, in automation_error.cpp.
namespace err {
inline constexpr std::int32_t kInvalidProcedureCall = 5;
inline constexpr std::int32_t kOverflow = 6;
inline constexpr std::int32_t kOutOfMemory = 7;
inline constexpr std::int32_t kSubscriptOutOfRange = 9;
inline constexpr std::int32_t kTypeMismatch = 13;
inline constexpr std::int32_t kErrorLoadingLibrary = 48;
inline constexpr std::int32_t kFileNotFound = 53;
inline constexpr std::int32_t kPermissionDenied = 70;
inline constexpr std::int32_t kPathFileAccessError = 75;
inline constexpr std::int32_t kPathNotFound = 76;
inline constexpr std::int32_t kObjectVariableNotSet = 91;
inline constexpr std::int32_t kInvalidUseOfNull = 94;
inline constexpr std::int32_t kObjectRequired = 424;
inline constexpr std::int32_t kCannotCreateObject = 429;
inline constexpr std::int32_t kMemberNotSupported = 438;
inline constexpr std::int32_t kArgumentNotOptional = 449;
inline constexpr std::int32_t kWrongArgumentCount = 450;
inline constexpr std::int32_t kEntryPointNotFound = 453;

// The standard description of a run-time error number ("" when unknown).
std::string_view describe(std::int32_t number);

// The source name the component's own failures carry.
inline constexpr std::string_view kComponentSource = "ZAN_POS";

// Raises error `number` with its standard description; `detail`, when given,
// follows the description after ": ".
[[noreturn]] void raise(std::int32_t number, std::string_view detail = {},
                        std::string_view source = kComponentSource);

// Raises the run-time error a failed file operation stands for: Path not
// found (76), Permission denied (70), else Path/File access error (75).
[[noreturn]] void raiseFileError(const std::error_code& code, std::string_view detail);
}  // namespace err

}  // namespace zan_pos
