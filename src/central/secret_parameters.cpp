// Which arguments may be shown: a parameter whose name says it carries a
// password, a pass phrase, a token or encrypted text is never echoed, in
// output or in error texts. Deciding by name covers every member, present
// and future, that follows the naming of its parameters.

#include <array>
#include <string_view>

#include "frame/object.h"
#include "frame/text.h"

namespace zan_pos {

namespace {
constexpr std::array<std::string_view, 6> kSecretNameParts = {"pwd",    "password", "passphrase",
                                                              "token",  "secret",   "encrypted"};
}  // namespace

bool isSecretParameter(std::string_view name) {
    const std::string lower = toLowerAscii(name);
    for (const std::string_view part : kSecretNameParts)
        if (lower.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace zan_pos
