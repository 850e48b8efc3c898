// Access authorisation: the pass phrase or a token of the expected text
// unlocks the reader operations of one instance.

#include "frame/trap.h"
#include "platform/crypto/password_cipher.h"
#include "reader/cls_octopus.h"

namespace zan_pos {

using platform::AccessSecrets;

bool clsOctopus::mtdAuthorise(const std::string& strEncrypted) {
    // Revoked first: every way out but a match leaves the instance locked.
    blnAuthorised_ = false;
    blnAuthorised_ = trapFailures(false, [&] {
        if (AccessSecrets::isPassPhrase(strEncrypted)) return true;
        std::optional<std::string> plain = AccessSecrets::decrypt(strEncrypted);
        if (!plain) return false;
        const bool expected = AccessSecrets::isExpectedText(*plain);
        platform::wipeSecret(*plain);
        return expected;
    });
    return blnAuthorised_;
}

std::string clsOctopus::mtdDecryptText(const std::string& strEncrypted) {
    return trapFailures(std::string(), [&] { return AccessSecrets::decrypt(strEncrypted).value_or(std::string()); });
}

bool clsOctopus::mtdCheckAuthorised() {
    if (!blnAuthorised_) mtdShowAccessDeniedMsg();
    return blnAuthorised_;
}

}  // namespace zan_pos
