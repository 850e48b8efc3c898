/*
 * Folds one code point through ICU's default case folding and passes values above U+10FFFF back
 * untouched.
 */
#include "platform/text/case_folding.h"

#include <unicode/uchar.h>

namespace zan_pos::platform {

std::uint32_t foldCase(std::uint32_t codePoint) noexcept {
    if (codePoint > 0x10FFFF) return codePoint;
    return static_cast<std::uint32_t>(u_foldCase(static_cast<UChar32>(codePoint), U_FOLD_CASE_DEFAULT));
}

}  // namespace zan_pos::platform
