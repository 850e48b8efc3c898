// Strings the library hands out, and failures as number, description and
// source.

#include <cstdlib>
#include <cstring>
#include <new>

#include "capi/c_object.h"
#include "frame/automation_error.h"

namespace zan_pos::capi {

namespace {

// Out of memory for the texts still leaves the number.
void fill(zan_pos_error* error, std::int32_t number, const char* description, const char* source) noexcept {
    // A null error slot records nothing, and callers still return the number themselves.
    if (!error) return;
    error->number = number;
    // The texts are strdup copies, which zan_pos_error_clear later releases with free.
    error->description = ::strdup(description);
    error->source = ::strdup(source);
}

// The component's own source name, as a C string.
const std::string& componentSource() {
    // Built once, on first use, so the c_str handed to fill stays valid for every later failure.
    static const std::string source(err::kComponentSource);
    return source;
}

std::int32_t fillStandard(zan_pos_error* error, std::int32_t number) noexcept {
    fill(error, number, err::describe(number).data(), componentSource().c_str());
    return number;
}

}  // namespace

// Copies the text with its NUL into malloc storage that the C caller gives back through
// zan_pos_free; a failed allocation throws bad_alloc, which failure turns into the out-of-memory
// number.
char* handOut(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Only meaningful inside a catch handler, since it rethrows the exception in flight. Automation
// errors keep their own number, description and source; other standard exceptions get the
// invalid-procedure-call description with what() appended, or the bare description if composing
// that text throws.
std::int32_t failure(zan_pos_error* error) noexcept {
    try {
        throw;
    } catch (const AutomationError& e) {
        fill(error, e.number(), e.description().c_str(), e.source().c_str());
        return e.number();
    } catch (const std::bad_alloc&) {
        return fillStandard(error, err::kOutOfMemory);
    } catch (const std::exception& e) {
        try {
            const std::string description =
                std::string(err::describe(err::kInvalidProcedureCall)) + ": " + e.what();
            fill(error, err::kInvalidProcedureCall, description.c_str(), componentSource().c_str());
            return err::kInvalidProcedureCall;
        } catch (...) {
            return fillStandard(error, err::kInvalidProcedureCall);
        }
    } catch (...) {
        return fillStandard(error, err::kInvalidProcedureCall);
    }
}

void requireNonNull(const void* pointer, const char* name) {
    if (!pointer) err::raise(err::kInvalidProcedureCall, std::string(name) + " is null");
}

}  // namespace zan_pos::capi

extern "C" {

void zan_pos_free(char* text) { std::free(text); }

// Both texts are freed and every field is zeroed, so clearing twice or clearing an unfilled zeroed
// error frees only null pointers.
void zan_pos_error_clear(zan_pos_error* error) {
    if (!error) return;
    std::free(error->description);
    std::free(error->source);
    *error = zan_pos_error{};
}

}  // extern "C"
