/*
 * Builds the exception that carries an automation error number, description and source, and maps
 * each number the component raises to its standard description through a fixed table. raise puts
 * the table text and an optional detail together and throws. raiseFileError picks one of three
 * numbers from a std::error_code and passes it to raise, so a failed file operation always ends as
 * error 76, 70 or 75. withSourcePrefix copies a failure and changes only its source text.
 */
#include "frame/automation_error.h"

#include <array>
#include <utility>

namespace zan_pos {

// The base class is built first, so what() takes its copy of the description before description_
// takes the moved string; both then hold the same text.
AutomationError::AutomationError(std::int32_t number, std::string description, std::string source)
    : std::runtime_error(description),
      number_(number),
      description_(std::move(description)),
      source_(std::move(source)) {}

AutomationError AutomationError::withSourcePrefix(std::string_view prefix) const {
    // The prefix is joined with no separator, so the caller supplies any dot or space it wants in
    // front of the old source.
    return AutomationError(number_, description_, std::string(prefix) + source_);
}

namespace err {
namespace {
struct Row {
    std::int32_t number;
    std::string_view description;
};

// One row per number declared in the header. describe returns the first match, so a row that
// repeated a number would never be reached.
constexpr std::array kDescriptions{
    Row{kInvalidProcedureCall, "Invalid procedure call or argument"},
    Row{kOverflow, "Overflow"},
    Row{kOutOfMemory, "Out of memory"},
    Row{kSubscriptOutOfRange, "Subscript out of range"},
    Row{kTypeMismatch, "Type mismatch"},
    Row{kErrorLoadingLibrary, "Error in loading DLL"},
    Row{kFileNotFound, "File not found"},
    Row{kPermissionDenied, "Permission denied"},
    Row{kPathFileAccessError, "Path/File access error"},
    Row{kPathNotFound, "Path not found"},
    Row{kObjectVariableNotSet, "Object variable or With block variable not set"},
    Row{kInvalidUseOfNull, "Invalid use of Null"},
    Row{kObjectRequired, "Object required"},
    Row{kCannotCreateObject, "ActiveX component can't create object"},
    Row{kMemberNotSupported, "Object doesn't support this property or method"},
    Row{kArgumentNotOptional, "Argument not optional"},
    Row{kWrongArgumentCount, "Wrong number of arguments or invalid property assignment"},
    Row{kEntryPointNotFound, "Can't find DLL entry point"},
};
}  // namespace

// A linear scan over the 18 rows; an unknown number such as 1000 gives an empty view.
std::string_view describe(std::int32_t number) {
    for (const auto& row : kDescriptions)
        if (row.number == number) return row.description;
    return {};
}

void raise(std::int32_t number, std::string_view detail, std::string_view source) {
    std::string description(describe(number));
    if (!detail.empty()) {
        // The separator goes in only after a standard description: error 76 with detail "log.txt"
        // reads "Path not found: log.txt", while unknown number 1000 with detail "boom" reads just
        // "boom".
        description += description.empty() ? "" : ": ";
        description += detail;
    }
    throw AutomationError(number, std::move(description), std::string(source));
}
void raiseFileError(const std::error_code& code, std::string_view detail) {
    // A path component that is a file, not a directory, is reported like a missing path.
    if (code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory)
        raise(kPathNotFound, detail);
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted)
        raise(kPermissionDenied, detail);
    // Reached only when neither test matched, because raise never returns.
    raise(kPathFileAccessError, detail);
}
}  // namespace err

}  // namespace zan_pos
