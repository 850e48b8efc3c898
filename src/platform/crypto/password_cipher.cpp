/*
 * Encrypts short texts into prefixed base64 tokens under an AES-256-GCM key derived from a
 * password by PBKDF2, decrypts them again, hashes pass phrases, and reads the access secrets and
 * key file named in the settings. encrypt writes the token layout set by the size constants, and
 * OpenedToken reads the same layout back. parseToken checks a token's form and iteration count
 * before any key derivation runs. decryptRemembered puts a process-wide DerivedKeyCache in front
 * of deriveKey, which counts every derivation for keyDerivations. AccessSecrets::decrypt reads the
 * key file afresh on each call and passes its path to the cache as the password's source.
 */
#include "platform/crypto/password_cipher.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "platform/files/paths.h"
#include "platform/files/settings.h"

namespace zan_pos::platform {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kHeaderSize = 1 + 4;  // version, iterations
// The smallest token, one with an empty ciphertext: 5 + 16 + 12 + 16 = 49 raw bytes. Any raw bytes
// past these 49 are ciphertext.
constexpr std::size_t kMinTokenBytes = kHeaderSize + kSaltSize + kNonceSize + kTagSize;
// Far above any text the component encrypts; bounds the work a token can ask for.
constexpr std::size_t kMaxTokenText = 64 * 1024;
// Only this many bytes of a key file are read, so a longer first line is cut at 4096 bytes.
constexpr std::size_t kMaxKeyFileBytes = 4096;

// Wipes a secret buffer when it goes out of scope.
struct Wiped {
    // Owns the secret, so the destructor can overwrite it with OPENSSL_cleanse before the vector
    // frees the memory.
    Bytes bytes;
    explicit Wiped(std::size_t n) : bytes(n) {}
    ~Wiped() {
        if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    }
    unsigned char* data() { return bytes.data(); }
    std::size_t size() const { return bytes.size(); }
};

// ---- base64 ---------------------------------------------------------------

constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kBase64Url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Takes three input bytes at a time into one 24-bit group and emits four 6-bit characters. A final
// group of one or two bytes yields two or three characters, followed by '=' only when pad is set.
// Example: 5 bytes become 8 characters with one '=' at the end, and 7 characters without padding.
std::string base64Encode(const unsigned char* data, std::size_t size, std::string_view alphabet, bool pad) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        // Missing trailing bytes count as zero, so the last characters of a short group carry zero
        // low bits.
        const std::uint32_t n = (std::uint32_t{data[i]} << 16) | (i + 1 < size ? std::uint32_t{data[i + 1]} << 8 : 0) |
                                (i + 2 < size ? std::uint32_t{data[i + 2]} : 0);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        if (i + 1 < size) out += alphabet[(n >> 6) & 63];
        else if (pad) out += '=';
        if (i + 2 < size) out += alphabet[n & 63];
        else if (pad) out += '=';
    }
    return out;
}

// Maps only the standard alphabet, so base64url text ('-' and '_') gets -1 here and is refused by
// base64Decode.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict standard base64 with padding: anything else is refused.
std::optional<Bytes> base64Decode(std::string_view text) {
    // Padded text always comes in whole quartets, so any other length is refused before decoding.
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        // '=' counts as padding only in the last quartet and only in its third or fourth place.
        // Anywhere else it reaches base64Value, gets -1 and is refused.
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && last && k >= 2) {
                ++padding;
                v[k] = 0;
                continue;
            }
            // Catches "ab=c": after a '=' in place three, a real character in place four means
            // data follows the padding.
            if (padding > 0) return std::nullopt;  // data after padding
            v[k] = base64Value(c);
            if (v[k] < 0) return std::nullopt;
        }
        const std::uint32_t n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) |
                                (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
        out.push_back(static_cast<unsigned char>(n >> 16));
        // Each '=' drops one output byte: "QQ==" yields one byte, "QUI=" two, and "QUJD" three.
        if (padding < 2) out.push_back(static_cast<unsigned char>(n >> 8));
        if (padding < 1) out.push_back(static_cast<unsigned char>(n));
    }
    return out;
}

// ---- primitives ------------------------------------------------------------

void randomBytes(unsigned char* out, std::size_t n) {
    // Throws rather than returning, so no token or hash is ever built from a buffer the generator
    // failed to fill.
    if (RAND_bytes(out, static_cast<int>(n)) != 1) throw std::runtime_error("random generator failed");
}

// Counts attempts, whether or not they succeed. Cache hits in decryptRemembered skip deriveKey, so
// they never raise this count.
std::atomic<std::uint64_t> derivations{0};

// False only when the crypto library itself fails.
bool deriveKey(std::string_view password, const unsigned char* salt, std::size_t saltSize,
               std::uint32_t iterations, unsigned char* key, std::size_t keySize) {
    derivations.fetch_add(1, std::memory_order_relaxed);
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(saltSize),
                             static_cast<int>(iterations), EVP_sha256(), static_cast<int>(keySize), key) == 1;
}

// Frees the OpenSSL cipher context on every exit path. Callers test ctx itself, because
// EVP_CIPHER_CTX_new returns null when allocation fails.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

// Both encrypt and parseToken use this range, so encrypt never writes a token with an iteration
// count that parseToken would refuse.
bool validIterations(std::uint32_t iterations) {
    return iterations >= 1 && iterations <= PasswordCipher::kMaxIterations;
}

}  // namespace

// ---- tokens ------------------------------------------------------------------

std::string PasswordCipher::encrypt(std::string_view plaintext, std::string_view password,
                                    std::uint32_t iterations) {
    if (!validIterations(iterations)) throw std::invalid_argument("iteration count out of range");
    // A plaintext of at most 32768 bytes gives at most 32817 raw bytes. That encodes to 43756
    // base64 characters, 43760 with the prefix, so every token made here stays under parseToken's
    // 64 KiB limit.
    if (plaintext.size() > kMaxTokenText / 2) throw std::invalid_argument("text too long to encrypt");

    // Lays the whole token out in one buffer, so the cipher writes its ciphertext and tag straight
    // into place. The header and salt lie next to each other there and are passed as one 21-byte
    // run of additional data.
    Bytes token(kHeaderSize + kSaltSize + kNonceSize + plaintext.size() + kTagSize);
    unsigned char* header = token.data();
    unsigned char* salt = header + kHeaderSize;
    unsigned char* nonce = salt + kSaltSize;
    unsigned char* body = nonce + kNonceSize;
    unsigned char* tag = body + plaintext.size();

    header[0] = kVersion;
    // Big-endian: 600000 is stored as the bytes 00 09 27 C0. parseToken shifts the bytes back in
    // the same order.
    for (int i = 0; i < 4; ++i) header[1 + i] = static_cast<unsigned char>(iterations >> (24 - 8 * i));
    randomBytes(salt, kSaltSize);
    randomBytes(nonce, kNonceSize);

    Wiped key(kKeySize);
    if (!deriveKey(password, salt, kSaltSize, iterations, key.data(), key.size()))
        throw std::runtime_error("key derivation failed");

    CipherContext c;
    int len = 0;
    // Declares the 12-byte nonce length before setting the key and nonce. The header and salt are
    // passed as additional data with a null output pointer, so they are authenticated but not
    // encrypted. GCM produces as many ciphertext bytes as plaintext bytes, so the final call adds
    // nothing after body + len.
    const bool ok =
        c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.data(), nonce) == 1 &&
        EVP_EncryptUpdate(c.ctx, nullptr, &len, header, static_cast<int>(kHeaderSize + kSaltSize)) == 1 &&
        EVP_EncryptUpdate(c.ctx, body, &len, reinterpret_cast<const unsigned char*>(plaintext.data()),
                          static_cast<int>(plaintext.size())) == 1 &&
        EVP_EncryptFinal_ex(c.ctx, body + len, &len) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) == 1;
    if (!ok) throw std::runtime_error("encryption failed");
    // Prefixed, padded, standard base64 is the only form parseToken accepts.
    return std::string(kPrefix) + base64Encode(token.data(), token.size(), kBase64, true);
}

namespace {

// A token taken apart; the parts are offsets into its raw bytes.
struct OpenedToken {
    // Holds the decoded bytes. The accessors below point into this vector, so they stay valid only
    // while this OpenedToken is alive and its raw bytes are unchanged.
    Bytes raw;
    std::uint32_t iterations = 0;
    std::size_t bodySize = 0;
    const unsigned char* header() const { return raw.data(); }
    const unsigned char* salt() const { return header() + kHeaderSize; }
    const unsigned char* nonce() const { return salt() + kSaltSize; }
    const unsigned char* body() const { return nonce() + kNonceSize; }
    const unsigned char* tag() const { return body() + bodySize; }
};

std::optional<OpenedToken> parseToken(std::string_view token) {
    // Checks the length and the prefix before decoding, which bounds the decoding work a caller
    // can ask for.
    if (token.size() > kMaxTokenText || token.substr(0, PasswordCipher::kPrefix.size()) != PasswordCipher::kPrefix)
        return std::nullopt;
    std::optional<Bytes> raw = base64Decode(token.substr(PasswordCipher::kPrefix.size()));
    if (!raw || raw->size() < kMinTokenBytes) return std::nullopt;
    OpenedToken t;
    t.raw = std::move(*raw);
    // The version and the iteration count are checked here, before any derivation, so a token
    // asking for too much work costs nothing.
    if (t.raw[0] != PasswordCipher::kVersion) return std::nullopt;
    for (int i = 0; i < 4; ++i) t.iterations = (t.iterations << 8) | t.raw[1 + i];
    if (!validIterations(t.iterations)) return std::nullopt;
    // Everything past the fixed 49 bytes is ciphertext, and the tag follows it directly.
    t.bodySize = t.raw.size() - kMinTokenBytes;
    return t;
}

std::optional<std::string> decryptWithKey(const OpenedToken& t, const unsigned char* key) {
    // Sized at the ciphertext length plus one block, giving room for whatever the update and final
    // calls write.
    Wiped plain(t.bodySize + 16);
    CipherContext c;
    int len = 0, tail = 0;
    const bool ok =
        c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key, t.nonce()) == 1 &&
        EVP_DecryptUpdate(c.ctx, nullptr, &len, t.header(), static_cast<int>(kHeaderSize + kSaltSize)) == 1 &&
        EVP_DecryptUpdate(c.ctx, plain.data(), &len, t.body(), static_cast<int>(t.bodySize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                            const_cast<unsigned char*>(t.tag())) == 1 &&
        EVP_DecryptFinal_ex(c.ctx, plain.data() + len, &tail) == 1;
    // A wrong key, a changed header, salt, nonce or body, and a wrong tag all fail at
    // DecryptFinal_ex. Callers get nullopt in each case and cannot tell these causes apart.
    if (!ok) return std::nullopt;
    // len holds the bytes from the update call and tail holds those from the final call. Together
    // they give the plaintext length, which equals bodySize for GCM.
    return std::string(reinterpret_cast<const char*>(plain.data()), static_cast<std::size_t>(len + tail));
}

// Keys derived in this process, so that a token costs its key derivation
// once per process and not once per call. Held in memory only, never
// written anywhere, wiped when they leave. An entry is found by where its
// password came from (the key file), the token's salt and iteration count,
// and serves only the same password: a keyed hash of the password, under a
// key made afresh for each process, tells a changed key file apart.
class DerivedKeyCache {
public:
    using Digest = std::array<unsigned char, 32>;

    // The fingerprint key is drawn once per process, so fingerprints from another process never
    // match entries made in this one.
    DerivedKeyCache() { randomBytes(fingerprintKey_.data(), fingerprintKey_.size()); }
    ~DerivedKeyCache() {
        for (Entry& e : entries_) e.wipe();
        OPENSSL_cleanse(fingerprintKey_.data(), fingerprintKey_.size());
    }

    // An HMAC-SHA256 of the password under the per-process key. An entry can be matched to its
    // password without the password itself being kept.
    Digest fingerprint(std::string_view password) const {
        Digest d{};
        unsigned int size = 0;
        if (!HMAC(EVP_sha256(), fingerprintKey_.data(), static_cast<int>(fingerprintKey_.size()),
                  reinterpret_cast<const unsigned char*>(password.data()), password.size(), d.data(), &size))
            throw std::runtime_error("key fingerprint failed");
        return d;
    }

    // A linear scan under the lock that returns the first entry matching all four parts. The salt
    // and fingerprint are compared with CRYPTO_memcmp. On a hit the key is copied into the
    // caller's buffer, and no entry's key is handed out by address.
    bool find(std::string_view source, const OpenedToken& t, const Digest& fp, unsigned char* key) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Entry& e : entries_) {
            if (e.iterations == t.iterations && e.source == source &&
                CRYPTO_memcmp(e.salt.data(), t.salt(), kSaltSize) == 0 &&
                CRYPTO_memcmp(e.fingerprint.data(), fp.data(), fp.size()) == 0) {
                std::memcpy(key, e.key.data(), kKeySize);
                return true;
            }
        }
        return false;
    }

    // Adds an entry unconditionally; it does not look for an existing one first.
    void store(std::string_view source, const OpenedToken& t, const Digest& fp, const unsigned char* key) {
        std::lock_guard<std::mutex> lock(mutex_);
        // When full, drops the oldest entry, the first one stored, after wiping its key. Eviction
        // is first-in, first-out, and a hit does not move an entry.
        if (entries_.size() >= kMaxEntries) {
            entries_.front().wipe();
            entries_.erase(entries_.begin());
        }
        Entry& e = entries_.emplace_back();
        e.source = std::string(source);
        std::memcpy(e.salt.data(), t.salt(), kSaltSize);
        e.iterations = t.iterations;
        e.fingerprint = fp;
        std::memcpy(e.key.data(), key, kKeySize);
    }

private:
    // Far more tokens than a workstation's settings hold.
    static constexpr std::size_t kMaxEntries = 64;
    // Only the key and the fingerprint are wiped. The source path, salt and iteration count are
    // kept in plain form.
    struct Entry {
        std::string source;
        std::array<unsigned char, kSaltSize> salt{};
        std::uint32_t iterations = 0;
        Digest fingerprint{};
        std::array<unsigned char, kKeySize> key{};
        void wipe() {
            OPENSSL_cleanse(key.data(), key.size());
            OPENSSL_cleanse(fingerprint.data(), fingerprint.size());
        }
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::array<unsigned char, 32> fingerprintKey_{};
};

// A function-local static is built on first use, and C++ makes that construction happen only once
// even across threads. The fingerprint key is therefore drawn only when a remembered decryption is
// first asked for.
DerivedKeyCache& derivedKeys() {
    static DerivedKeyCache cache;
    return cache;
}

}  // namespace

// Derives the key on every call, at the token's own iteration count, and keeps nothing.
std::optional<std::string> PasswordCipher::decrypt(std::string_view token, std::string_view password) {
    const std::optional<OpenedToken> t = parseToken(token);
    if (!t) return std::nullopt;
    Wiped key(kKeySize);
    // A failed derivation is reported as nullopt, like a wrong password, instead of being thrown.
    if (!deriveKey(password, t->salt(), kSaltSize, t->iterations, key.data(), key.size())) return std::nullopt;
    return decryptWithKey(*t, key.data());
}

// Fingerprints the password, looks for a key stored under the same source, salt and iteration
// count, and derives a new key only on a miss.
std::optional<std::string> PasswordCipher::decryptRemembered(std::string_view token, std::string_view password,
                                                             std::string_view passwordSource) {
    const std::optional<OpenedToken> t = parseToken(token);
    if (!t) return std::nullopt;
    DerivedKeyCache& cache = derivedKeys();
    // The fingerprint is taken before the lookup, so an entry made for an older content of the
    // same key file never matches a new password.
    DerivedKeyCache::Digest fp = cache.fingerprint(password);
    Wiped key(kKeySize);
    // A remembered key equals what deriveKey would produce for this password and salt. If that key
    // fails on the token, deriving again would fail as well, so no second attempt is made.
    const bool remembered = cache.find(passwordSource, *t, fp, key.data());
    std::optional<std::string> plain;
    if (remembered || deriveKey(password, t->salt(), kSaltSize, t->iterations, key.data(), key.size()))
        plain = decryptWithKey(*t, key.data());
    // Only a key that opened its token is kept.
    if (plain && !remembered) cache.store(passwordSource, *t, fp, key.data());
    // Wiped by hand, because the fingerprint sits in a plain std::array and Wiped does not cover
    // it.
    OPENSSL_cleanse(fp.data(), fp.size());
    return plain;
}

// A relaxed load suits a diagnostic count: no other memory is ordered by it.
std::uint64_t PasswordCipher::keyDerivations() { return derivations.load(std::memory_order_relaxed); }

// ---- pass-phrase hash --------------------------------------------------------

std::string PassPhraseHash::make(std::string_view phrase, std::uint32_t iterations) {
    // Uses the same limits as tokens, so matches never refuses a hash that make produced because
    // of its iteration count.
    if (!validIterations(iterations)) throw std::invalid_argument("iteration count out of range");
    std::array<unsigned char, kSaltSize> salt{};
    randomBytes(salt.data(), salt.size());
    Wiped hash(kKeySize);
    if (!deriveKey(phrase, salt.data(), salt.size(), iterations, hash.data(), hash.size()))
        throw std::runtime_error("key derivation failed");
    // For example "zph1:600000:" followed by 24 characters of salt, a colon, and 44 characters of
    // hash: 16 and 32 bytes in padded base64.
    return std::string(kPrefix) + std::to_string(iterations) + ":" +
           base64Encode(salt.data(), salt.size(), kBase64, true) + ":" +
           base64Encode(hash.data(), hash.size(), kBase64, true);
}

// Splits at the first two colons into count, salt and hash. Any further colon ends up in the hash
// field, where base64Decode refuses it.
bool PassPhraseHash::matches(std::string_view storedHash, std::string_view phrase) {
    if (storedHash.substr(0, kPrefix.size()) != kPrefix) return false;
    std::string_view rest = storedHash.substr(kPrefix.size());
    const auto firstColon = rest.find(':');
    if (firstColon == std::string_view::npos) return false;
    const std::string_view count = rest.substr(0, firstColon);
    rest = rest.substr(firstColon + 1);
    const auto secondColon = rest.find(':');
    if (secondColon == std::string_view::npos) return false;

    std::uint32_t iterations = 0;
    // from_chars must use up the whole count, so "600000x", " 600000" and "+600000" are all
    // refused. An out-of-range number sets ec.
    const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), iterations);
    if (ec != std::errc() || end != count.data() + count.size() || !validIterations(iterations)) return false;
    const auto salt = base64Decode(rest.substr(0, secondColon));
    const auto expected = base64Decode(rest.substr(secondColon + 1));
    // Any salt length other than zero is accepted, but the hash must be exactly 32 bytes so the
    // constant-time comparison below covers it in full.
    if (!salt || salt->empty() || !expected || expected->size() != kKeySize) return false;

    Wiped actual(kKeySize);
    if (!deriveKey(phrase, salt->data(), salt->size(), iterations, actual.data(), actual.size())) return false;
    // Compared in constant time, so the time taken does not show how many leading bytes agree.
    return CRYPTO_memcmp(actual.data(), expected->data(), kKeySize) == 0;
}

// Unpadded base64url: 32 random bytes give 43 characters made only of letters, digits, '-' and
// '_'.
std::string randomToken(std::size_t bytes) {
    Wiped raw(bytes);
    randomBytes(raw.data(), raw.size());
    return base64Encode(raw.data(), raw.size(), kBase64Url, false);
}

// Unequal lengths return at once; only text of equal length is compared in constant time.
bool equalSecrets(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Overwrites the characters in place before clearing, so the text is gone from the string's
// buffer. The capacity is kept.
void wipeSecret(std::string& secret) {
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

// ---- configured secrets ------------------------------------------------------

std::string AccessSecrets::setting(std::string_view key) {
    // Reads with the larger access buffer, because these values do not fit the standard
    // 49-character one.
    return Settings::read(Settings::componentFile(), access::kSection, key, "", access::kBufferSize);
}

// The configured path goes through Paths::toHost, so the result is the host form of the configured
// name.
std::optional<std::filesystem::path> AccessSecrets::keyFilePath() {
    const std::string configured = setting(access::kKeyFile);
    if (configured.empty()) return std::nullopt;
    return Paths::toHost(configured);
}

std::string AccessSecrets::readKeyFile(const std::filesystem::path& file) {
    // O_CLOEXEC keeps the descriptor out of child processes, and O_NOCTTY keeps a terminal device
    // from becoming the controlling terminal.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw std::runtime_error("cannot open the key file " + file.string() + ": " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    // Checks the descriptor that was opened, not the path, so the file tested is the file then
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error("the key file " + file.string() + " is not a regular file");
    // Refuses any permission bit for group or others: 0640 & 077 is 040, so that file is refused,
    // while 0600 passes.
    if ((st.st_mode & 077) != 0)
        throw std::runtime_error("the key file " + file.string() +
                                 " is accessible by group or other users (chmod 600 it)");

    Wiped buffer(kMaxKeyFileBytes);
    std::size_t filled = 0;
    // Loops because read may return fewer bytes than asked for. It stops at end of file or when
    // the 4096-byte buffer is full.
    while (filled < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        // A read interrupted by a signal is retried, not reported as failing.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("cannot read the key file " + file.string());
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    // The password ends at the first '\n' or '\r', so both Unix and Windows line endings are
    // dropped and any later lines are ignored.
    std::size_t lineEnd = 0;
    while (lineEnd < filled && buffer.bytes[lineEnd] != '\n' && buffer.bytes[lineEnd] != '\r') ++lineEnd;
    // A file that is empty or starts with a line break throws here, even if later lines hold text.
    if (lineEnd == 0) throw std::runtime_error("the key file " + file.string() + " holds no password");
    return std::string(reinterpret_cast<const char*>(buffer.data()), lineEnd);
}

// Reports every read failure, and every permission problem, as nullopt.
std::optional<std::string> AccessSecrets::decryptionPassword() {
    const auto file = keyFilePath();
    if (!file) return std::nullopt;
    try {
        return readKeyFile(*file);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

// Reads the key file on each call, so a changed file is used at once. The file's path is passed as
// the cache source, so each file's keys are kept apart.
std::optional<std::string> AccessSecrets::decrypt(std::string_view token) {
    const auto file = keyFilePath();
    if (!file) return std::nullopt;
    std::optional<std::string> password;
    try {
        password = readKeyFile(*file);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    // file->string() is the path of the key file that was read, used as the password's source in
    // the cache.
    std::optional<std::string> plain = PasswordCipher::decryptRemembered(token, *password, file->string());
    wipeSecret(*password);
    return plain;
}

// Returns false at once, without hashing, when no hash is configured or the candidate is empty.
bool AccessSecrets::isPassPhrase(std::string_view candidate) {
    const std::string stored = setting(access::kPassPhraseHash);
    return !stored.empty() && !candidate.empty() && PassPhraseHash::matches(stored, candidate);
}

// When no expected text is configured, no plaintext counts as expected, the empty one included.
bool AccessSecrets::isExpectedText(std::string_view plaintext) {
    const std::string expected = setting(access::kExpectedText);
    return !expected.empty() && equalSecrets(expected, plaintext);
}

}  // namespace zan_pos::platform
