/*
 * Implements HttpRequest over one curl::Easy handle kept in Impl and reused by every send. open
 * only stores the method and URL; send resets the handle and sets the limits, the proxy choice,
 * credentials, callbacks and body again before performing, then reads the status. Within one
 * perform the header callback follows each response (authentication rounds, interim 1xx),
 * recording its status and WWW-Authenticate schemes, and the body callback hands only a 200 body
 * to the sink. The schemes seen are kept in offeredSchemes so the next send answers them at once.
 */
#include "platform/net/http_request.h"

#include <cstdio>
#include <fnmatch.h>
#include <system_error>
#include <vector>

#include "frame/text.h"
#include "platform/net/curl_easy.h"

namespace zan_pos::platform {

namespace {

// The server authentication schemes the component answers.
constexpr long kAnsweredSchemes = CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM;

// Matches by prefix after trimming and lowercasing, so "Basic realm=x" gives CURLAUTH_BASIC; any
// other scheme gives 0 and adds nothing.
long schemeOf(std::string_view challenge) {
    const std::string lower = toLowerAscii(trimBlanks(challenge));
    if (lower.rfind("basic", 0) == 0) return CURLAUTH_BASIC;
    if (lower.rfind("digest", 0) == 0) return CURLAUTH_DIGEST;
    if (lower.rfind("ntlm", 0) == 0) return CURLAUTH_NTLM;
    return 0;
}

// Splits on ";", ",", space or tab, drops empty pieces and lowercases each, e.g. "*.corp;
// Intranet,<local>" gives "*.corp", "intranet", "<local>".
std::vector<std::string> bypassEntries(std::string_view list) {
    std::vector<std::string> entries;
    std::string current;
    for (char c : list) {
        if (c == ';' || c == ',' || c == ' ' || c == '\t') {
            if (!current.empty()) entries.push_back(toLowerAscii(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) entries.push_back(toLowerAscii(current));
    return entries;
}

}  // namespace

std::string hostOfUrl(std::string_view url) {
    const std::size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    // A bracketed IPv6 host comes back without its brackets and is not lowercased.
    if (!rest.empty() && rest[0] == '[') return std::string(rest.substr(1, rest.find(']') - 1));
    return toLowerAscii(rest.substr(0, rest.find(':')));
}

std::string escapeUrlSegment(std::string_view segment) { return curl::escapeSegment(segment); }

struct HttpRequest::Impl {
    curl::Easy easy;
    TransferLimits limits;
    std::string proxy;
    std::vector<std::string> bypass;
    std::string method = "GET";
    std::string url;
    bool credentials = false;
    std::string user;
    std::string password;
    // Survives across sends, while currentSchemes is reset for every response.
    long offeredSchemes = 0;  // what the last response asked for

    // Per send.
    long currentStatus = 0;
    long currentSchemes = 0;
    const Sink* sink = nullptr;
    bool sinkRefused = false;

    ~Impl() {
        // The password bytes are overwritten before the Impl memory is released.
        for (char& c : password) c = '\0';
    }
};

HttpRequest::HttpRequest(TransferLimits limits) : impl_(std::make_unique<Impl>()) {
    impl_->limits = std::move(limits);
}

HttpRequest::~HttpRequest() = default;

void HttpRequest::setProxy(std::string_view proxy, std::string_view bypassList) {
    impl_->proxy = std::string(trimBlanks(proxy));
    impl_->bypass = bypassEntries(bypassList);
}

bool HttpRequest::usesProxy(std::string_view url) const {
    if (impl_->proxy.empty()) return false;
    const std::string host = hostOfUrl(url);
    for (std::string entry : impl_->bypass) {
        if (const std::size_t scheme = entry.find("://"); scheme != std::string::npos) entry.erase(0, scheme + 3);
        if (entry == "<local>") {
            // "<local>" bypasses only a host with neither a dot nor a colon, so "intranet" goes
            // direct but "intranet.corp" or an IPv6 literal does not.
            if (host.find('.') == std::string::npos && host.find(':') == std::string::npos) return false;
            continue;
        }
        // fnmatch with no flags lets "*" span dots, so "*.corp" matches "a.b.corp".
        if (::fnmatch(entry.c_str(), host.c_str(), 0) == 0) return false;
    }
    return true;
}

void HttpRequest::open(std::string_view method, std::string_view url) {
    impl_->method = std::string(method);
    impl_->url = std::string(url);
    // Credentials and the schemes learned so far are kept for the next send; only the status is
    // cleared.
    status_ = 0;
}

void HttpRequest::setCredentials(std::string_view user, std::string_view password) {
    // The old password is overwritten before being replaced.
    for (char& c : impl_->password) c = '\0';
    impl_->user = std::string(user);
    impl_->password = std::string(password);
    impl_->credentials = true;
}

namespace {

template <class Impl>
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* impl = static_cast<Impl*>(user);
    const std::string_view line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response (after an authentication round or an interim 1xx).
        const std::size_t space = line.find(' ');
        // Reads the three characters after the first space, e.g. "HTTP/1.1 401 Unauthorized" gives
        // 401; the schemes are reset so only the latest response's challenges count.
        impl->currentStatus = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
        impl->currentSchemes = 0;
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        if (equalsNoCase(trimBlanks(line.substr(0, colon)), "WWW-Authenticate"))
            impl->currentSchemes |= schemeOf(line.substr(colon + 1));
    }
    // Returning the full size tells libcurl the header was consumed; any other value aborts the
    // transfer.
    return size * count;
}

template <class Impl>
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* impl = static_cast<Impl*>(user);
    const size_t n = size * count;
    // Only a successful response's body is wanted; the bodies of
    // authentication challenges and errors are dropped.
    if (impl->currentStatus != 200 || !impl->sink || !*impl->sink) return n;
    // Returning 0 makes libcurl abort with a write error; sinkRefused lets send report that as a
    // storage failure instead of libcurl's text.
    if ((*impl->sink)(data, n)) return n;
    impl->sinkRefused = true;
    return 0;
}

struct BodyFile {
    std::FILE* file = nullptr;
    ~BodyFile() {
        if (file) std::fclose(file);
    }
};

}  // namespace

bool HttpRequest::send(const Sink& sink, const std::filesystem::path& body) {
    Impl& s = *impl_;
    CURL* h = s.easy.get();
    s.easy.reset();
    // The limits are applied after the reset so they hold for this send.
    s.easy.applyLimits(s.limits);
    status_ = 0;
    error_ = TransferError{};
    curl_easy_setopt(h, CURLOPT_URL, s.url.c_str());
    // Only http and https are allowed, so a URL with another scheme fails instead of being
    // fetched.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    if (usesProxy(s.url)) {
        const std::string proxy = s.proxy.find("://") == std::string::npos ? "http://" + s.proxy : s.proxy;
        curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(h, CURLOPT_NOPROXY, "");  // the bypass list above decides, not the environment
    } else {
        curl_easy_setopt(h, CURLOPT_PROXY, "");  // direct, whatever the environment says
    }
    if (s.credentials) {
        curl_easy_setopt(h, CURLOPT_USERNAME, s.user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, s.password.c_str());
        // Once a server named its schemes, answer with those at once.
        const long offered = s.offeredSchemes & kAnsweredSchemes;
        // Before any challenge all three schemes are offered and libcurl picks from the server's
        // answer; afterwards only those the server named among the three; if it named none of
        // them, all three are offered again.
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, offered ? offered : kAnsweredSchemes);
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader<Impl>);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, impl_.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody<Impl>);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, impl_.get());
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 512L * 1024L);
    s.currentStatus = 0;
    s.currentSchemes = 0;
    s.sink = &sink;
    s.sinkRefused = false;

    BodyFile file;
    const bool put = equalsNoCase(s.method, "PUT");
    if (put) {
        // BodyFile closes the file when send returns, on every path.
        file.file = std::fopen(body.c_str(), "rb");
        if (!file.file) {
            error_.message = "Cannot read " + body.string() + ": " + std::generic_category().message(errno);
            return false;
        }
        std::error_code ec;
        // When the size cannot be read, the declared length is 0.
        const auto size = std::filesystem::file_size(body, ec);
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 2L * 1024L * 1024L);
        curl_easy_setopt(h, CURLOPT_READDATA, file.file);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(ec ? 0 : size));
        // An authentication round sends the body again from the start.
        curl_easy_setopt(h, CURLOPT_SEEKDATA, file.file);
        // The unary + turns the capture-free lambda into a plain function pointer, the form
        // curl_easy_setopt's variadic argument takes.
        curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, +[](void* user, curl_off_t offset, int origin) -> int {
            return std::fseek(static_cast<std::FILE*>(user), static_cast<long>(offset), origin) == 0
                       ? CURL_SEEKFUNC_OK
                       : CURL_SEEKFUNC_FAIL;
        });
        // libcurl asks the server to confirm ("Expect: 100-continue") before
        // a large body, so a refused request does not carry it for nothing.
    } else if (equalsNoCase(s.method, "GET")) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        // Any other method is sent as a custom verb with no body.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, s.method.c_str());
    }

    const CURLcode rc = curl_easy_perform(h);
    // Cleared so no callback reaches a Sink after send has returned.
    s.sink = nullptr;
    // Kept only when the last response named schemes; a response without a challenge leaves the
    // earlier ones.
    if (s.currentSchemes) s.offeredSchemes = s.currentSchemes;
    if (rc != CURLE_OK) {
        error_.code = static_cast<int>(rc);
        // status_ stays 0 here, as the header promises.
        error_.message = s.sinkRefused ? "The response could not be stored" : s.easy.explain(rc);
        return false;
    }
    long code = 0;
    // The final response's code is stored whatever it is; a 401 or 500 still returns true.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    status_ = code;
    return true;
}

}  // namespace zan_pos::platform
