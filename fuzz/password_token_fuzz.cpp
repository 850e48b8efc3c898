// Feeds a password token ("zp1:" and base64 of its fields) or, after a
// first line "zph1", a stored pass-phrase hash and a phrase. Tokens asking
// for more than a few key-derivation rounds are only taken apart: the full
// count is the point of the format, not of the fuzzing. Beyond "no crash":
// a token that decrypts encrypts its text again into one that decrypts the
// same, and changing any one character of it makes it fail.

#include <charconv>
#include <string>

#include "fuzz_support.h"
#include "platform/crypto/password_cipher.h"

using namespace zan_pos;
using platform::PasswordCipher;

namespace {

constexpr std::string_view kPassword = "fuzz-password";
constexpr std::uint32_t kMostRounds = 1000;
constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

void passPhrase(std::string_view input) {
    const std::string_view stored = fuzz::takeLine(input);
    const std::string_view rest = stored.substr(std::min(stored.size(), platform::PassPhraseHash::kPrefix.size()));
    std::uint32_t rounds = 0;
    std::from_chars(rest.data(), rest.data() + rest.size(), rounds);
    if (rounds > kMostRounds) return;
    platform::PassPhraseHash::matches(stored, input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::asText(data, size);
    if (input.starts_with("zph1\n")) {
        input.remove_prefix(5);
        passPhrase(input);
        return 0;
    }
    const auto rounds = PasswordCipher::iterationsOf(input);
    if (!rounds || *rounds > kMostRounds) return 0;
    fuzz::require(*rounds >= 1, "a token asks for at least one round");
    const auto plain = PasswordCipher::decrypt(input, kPassword);
    if (!plain) return 0;
    fuzz::require(!PasswordCipher::decrypt(input, "another password"), "only its password opens a token");

    const std::string again = PasswordCipher::encrypt(*plain, kPassword, *rounds);
    fuzz::require(again != input, "each encryption is fresh");
    fuzz::require(PasswordCipher::decrypt(again, kPassword) == plain, "a token encrypted again decrypts the same");

    std::string changed(input);
    for (std::size_t i = PasswordCipher::kPrefix.size(); i < changed.size(); ++i) {
        const char original = changed[i];
        changed[i] = kBase64[(kBase64.find(original) + 1 + i % 7) % kBase64.size()];
        fuzz::require(!PasswordCipher::decrypt(changed, kPassword), "a changed token does not decrypt");
        changed[i] = original;
    }
    return 0;
}
