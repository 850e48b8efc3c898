/*
 * Runs FTP operations over one libcurl easy handle kept in Impl for the life of a connection. open
 * builds the base URL and logs in. Every later operation fills a Request and hands it to perform,
 * which resets the handle, applies the limits and options, runs the transfer, collects the
 * control-connection replies and records the outcome in error_. Transfers name the whole path
 * rather than changing directory: remote names are made absolute against currentDir, which
 * changeDirectory updates. Listings are parsed from MLSD output, or from LIST output when the
 * server lacks MLSD.
 */
#include "platform/net/ftp_connection.h"

#include <cstdlib>
#include <ctime>
#include <exception>

#include "frame/text.h"
#include "platform/net/curl_easy.h"

namespace zan_pos::platform {

namespace {

// A server reply that refuses a request: a 4xx or 5xx line.
bool isRefusal(const std::string& reply) { return !reply.empty() && (reply[0] == '4' || reply[0] == '5'); }

std::string trimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return std::string(line);
}

// "YYYYMMDDHHMMSS[.sss]" in UTC.
std::optional<std::int64_t> parseModifyFact(std::string_view v) {
    // Needs 14 leading digits; any fraction after them is ignored, and timegm reads the fields as
    // UTC, so no local time zone enters.
    if (v.size() < 14) return std::nullopt;
    for (int i = 0; i < 14; ++i)
        if (v[i] < '0' || v[i] > '9') return std::nullopt;
    auto num = [&](int at, int len) { return std::atoi(std::string(v.substr(at, len)).c_str()); };
    std::tm tm{};
    tm.tm_year = num(0, 4) - 1900;
    tm.tm_mon = num(4, 2) - 1;
    tm.tm_mday = num(6, 2);
    tm.tm_hour = num(8, 2);
    tm.tm_min = num(10, 2);
    tm.tm_sec = num(12, 2);
    return static_cast<std::int64_t>(timegm(&tm));
}

std::optional<std::int64_t> parseSize(std::string_view v) {
    // At most 18 digits: the largest such value, just under 10^18, stays well below the int64
    // limit, so n*10 never overflows.
    if (v.empty() || v.size() > 18) return std::nullopt;
    std::int64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// One line of a machine listing: "fact=value;fact=value; name".
std::optional<FtpEntry> parseMachineLine(std::string_view line) {
    // The facts end at the first space; the name is everything after it and may itself hold
    // spaces. A size that does not parse becomes 0.
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    FtpEntry entry;
    entry.name = std::string(line.substr(space + 1));
    bool dotEntry = false;
    for (std::string_view fact : splitText(line.substr(0, space), ';')) {
        const std::size_t eq = fact.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key = toLowerAscii(fact.substr(0, eq));
        const std::string_view value = fact.substr(eq + 1);
        if (key == "type") {
            const std::string type = toLowerAscii(value);
            entry.directory = type == "dir" || type == "cdir" || type == "pdir";
            dotEntry = type == "cdir" || type == "pdir";
        } else if (key == "size") {
            entry.size = parseSize(value).value_or(0);
        } else if (key == "modify") {
            entry.modified = parseModifyFact(value);
        }
    }
    // cdir and pdir describe the listed folder and its parent, not entries of it.
    if (dotEntry || entry.name.empty()) return std::nullopt;
    return entry;
}

// One line of a classic Unix-style listing:
// "drwxr-xr-x 2 owner group 4096 Dec 12 17:50 name". Time is not read.
std::optional<FtpEntry> parseUnixLine(std::string_view line) {
    std::size_t at = 0;
    std::vector<std::string_view> fields;
    // Eight fields come before the name: permissions, links, owner, group, size, month, day, and
    // time or year; in the example, fields[4] is 4096. The name starts one character after the
    // eighth field and keeps any spaces inside it.
    while (fields.size() < 8) {
        while (at < line.size() && line[at] == ' ') ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ') ++at;
        if (start == at) return std::nullopt;
        fields.push_back(line.substr(start, at - start));
    }
    if (at >= line.size()) return std::nullopt;
    FtpEntry entry;
    entry.name = std::string(line.substr(at + 1));
    entry.directory = !fields[0].empty() && fields[0][0] == 'd';
    entry.size = parseSize(fields[4]).value_or(0);
    if (entry.name == "." || entry.name == "..") return std::nullopt;
    return entry;
}

}  // namespace

// Lives only while connected; the one handle is reused across requests so libcurl can keep the
// control connection open.
struct FtpConnection::Impl {
    curl::Easy easy;
    std::string baseUrl;  // "ftp://host:port"
    bool explicitTls = false;
    std::string user;
    std::string password;
    bool passive = true;
    TransferLimits limits;
    std::string currentDir = "/";
    std::string lastReply;
    std::vector<std::string> replyLines;  // of the last request, for multi-line answers

    // The password characters are overwritten before the string releases its memory.
    ~Impl() {
        for (char& c : password) c = '\0';
    }
};

// One libcurl request. The pointers are borrowed from the caller and must stay valid until perform
// returns; onData prefers collect over sink.
struct FtpConnection::Request {
    std::string url;
    bool nobody = false;
    bool ascii = false;
    const char* listCommand = nullptr;
    std::vector<std::string> quote;
    const Sink* sink = nullptr;
    const Source* source = nullptr;
    std::string* collect = nullptr;
    std::exception_ptr sourceFailure;
};

FtpConnection::FtpConnection() = default;
FtpConnection::~FtpConnection() { close(); }

void FtpConnection::close() {
    impl_.reset();
    open_ = false;
}

// Replaces the whole error, so a code or server reply from an earlier failure does not linger.
bool FtpConnection::fail(std::string message) {
    error_ = TransferError{};
    error_.message = std::move(message);
    return false;
}

bool FtpConnection::open(std::string_view server, std::string_view user, std::string_view password, bool passive,
                         const TransferLimits& limits) {
    close();
    std::string host(trimBlanks(server));
    while (!host.empty() && host.back() == '/') host.pop_back();
    if (host.empty()) return fail("No server name");
    auto impl = std::make_unique<Impl>();
    const std::size_t scheme = host.find("://");
    if (scheme == std::string::npos) {
        impl->baseUrl = "ftp://" + host;
    } else {
        const std::string name = toLowerAscii(std::string_view(host).substr(0, scheme));
        if (name == "ftpes") {
            impl->explicitTls = true;
            impl->baseUrl = "ftp" + host.substr(scheme);
        } else if (name == "ftp" || name == "ftps") {
            impl->baseUrl = name + host.substr(scheme);
        } else {
            return fail("Unsupported protocol: " + name);
        }
    }
    impl->user = std::string(user);
    impl->password = std::string(password);
    impl->passive = passive;
    impl->limits = limits;
    // impl_ must be in place before perform, which fails without it.
    impl_ = std::move(impl);

    // Log in and learn the login directory.
    Request login;
    login.url = impl_->baseUrl + "/";
    // With no body requested on the root URL, libcurl only connects and logs in.
    login.nobody = true;
    if (!perform(login)) {
        impl_.reset();
        return false;
    }
    char* entry = nullptr;
    // The entry path is the server's working directory after login; only an absolute one replaces
    // the default "/".
    if (curl_easy_getinfo(impl_->easy.get(), CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry && *entry == '/')
        impl_->currentDir = entry;
    open_ = true;
    return true;
}

// Backslashes become slashes, and a relative name is joined to currentDir: with currentDir "/pub",
// "in\a.txt" gives "/pub/in/a.txt". Before open, names are resolved against "/".
std::string FtpConnection::absolutePath(std::string_view remote) const {
    std::string path(remote);
    for (char& c : path)
        if (c == '\\') c = '/';
    if (!path.empty() && path[0] == '/') return path;
    std::string base = impl_ ? impl_->currentDir : std::string("/");
    if (base.empty() || base.back() != '/') base += '/';
    return base + path;
}

std::string FtpConnection::urlOf(const std::string& absolute, bool folder) const {
    // "%2F" makes the path absolute; with the no-CWD method libcurl sends it
    // whole in the command (RETR /a/b, MLSD /a).
    std::string url = impl_->baseUrl + "/%2F";
    bool first = true;
    for (std::string_view segment : splitText(absolute, '/')) {
        if (segment.empty()) continue;
        if (!first) url += '/';
        url += curl::escapeSegment(segment);
        first = false;
    }
    if (folder && !first) url += '/';
    if (folder && first) url += '/';
    return url;
}

namespace {

// The reply lines of the control connection.
struct ReplyLog {
    std::string* last;
    std::vector<std::string>* lines;
};

// libcurl hands over one reply line per call. The last non-empty line is kept for error reports
// and the first 256 lines for parsing; returning the full size lets the transfer go on.
size_t onReply(char* data, size_t size, size_t count, void* user) {
    auto* log = static_cast<ReplyLog*>(user);
    const std::string line = trimLineEnd(std::string_view(data, size * count));
    // Multi-line replies end with "NNN text"; keep the last complete line.
    if (!line.empty()) *log->last = line;
    constexpr std::size_t kMaxLines = 256;
    if (log->lines->size() < kMaxLines) log->lines->push_back(line);
    return size * count;
}

struct DataTarget {
    const FtpConnection::Sink* sink;
    std::string* collect;
    bool overLimit = false;
};

// A listing is capped at kMaxListingBytes. Returning fewer bytes than given makes libcurl abort
// with a write error, and overLimit lets perform report the cap instead. A sink that returns false
// aborts the same way.
size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<DataTarget*>(user);
    const size_t n = size * count;
    if (r->collect) {
        if (r->collect->size() + n > kMaxListingBytes) {
            r->overLimit = true;
            return 0;
        }
        r->collect->append(data, n);
        return n;
    }
    return (*r->sink)(data, n) ? n : 0;
}

// The size a server announced for a download: the answer to SIZE ("213 N")
// or the "(N bytes)" of the reply that opens the transfer.
std::optional<std::int64_t> announcedSize(const std::vector<std::string>& replies) {
    // A later matching line replaces an earlier one. Example: "150 Opening data connection for
    // a.txt (1234 bytes)" gives 1234, the digits between the last '(' and " bytes)".
    std::optional<std::int64_t> size;
    for (const std::string& line : replies) {
        if (line.rfind("213 ", 0) == 0) {
            if (auto n = parseSize(trimBlanks(std::string_view(line).substr(4)))) size = n;
        } else if (line.rfind("150", 0) == 0 || line.rfind("125", 0) == 0) {
            const std::size_t open = line.rfind('(');
            const std::size_t bytes = line.find(" bytes)", open == std::string::npos ? 0 : open);
            if (open != std::string::npos && bytes != std::string::npos)
                if (auto n = parseSize(std::string_view(line).substr(open + 1, bytes - open - 1))) size = n;
        }
    }
    return size;
}

}  // namespace

bool FtpConnection::perform(Request& request) {
    if (!impl_) return fail("Not connected");
    curl::Easy& easy = impl_->easy;
    CURL* h = easy.get();
    // The reset clears every option of the previous request (no body, upload, custom command).
    // applyLimits must follow it to restore the time-outs and the error buffer.
    easy.reset();
    easy.applyLimits(impl_->limits);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_USERNAME, impl_->user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, impl_->password.c_str());
    // With this method libcurl sends the full path in each command instead of changing directory.
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    // Always direct: a proxy named in the environment would carry the login
    // to a third party (an HTTP proxy is handed the whole ftp:// URL).
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    // "-" selects active mode on the default local address.
    if (!impl_->passive) curl_easy_setopt(h, CURLOPT_FTPPORT, "-");
    // TLS is required on both the control and the data connections, or the request fails.
    if (impl_->explicitTls) curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, request.ascii ? 1L : 0L);
    // Cleared so the reply fields describe only this request.
    impl_->lastReply.clear();
    impl_->replyLines.clear();
    ReplyLog replies{&impl_->lastReply, &impl_->replyLines};
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onReply);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &replies);
    if (request.nobody) curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    if (request.listCommand) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.listCommand);

    DataTarget dataTarget{request.sink, request.collect};
    if (request.sink || request.collect) {
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onData);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &dataTarget);
        curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 512L * 1024L);
    }

    // For uploads, transferred_ grows in the read callback; for downloads it is taken from
    // libcurl's count after the transfer.
    transferred_ = 0;
    struct SourceContext {
        Request* request;
        std::int64_t* moved;
    } sourceContext{&request, &transferred_};
    if (request.source) {
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 2L * 1024L * 1024L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION,
                         +[](char* buffer, size_t size, size_t count, void* user) -> size_t {
                             auto* c = static_cast<SourceContext*>(user);
                             try {
                                 const size_t n = (*c->request->source)(buffer, size * count);
                                 *c->moved += static_cast<std::int64_t>(n);
                                 return n;
                             } catch (...) {
                                 c->request->sourceFailure = std::current_exception();
                                 return CURL_READFUNC_ABORT;
                             }
                         });
        curl_easy_setopt(h, CURLOPT_READDATA, &sourceContext);
    }

    // Quote commands run on the control connection before any transfer; the list is freed once
    // perform returns.
    curl_slist* quote = nullptr;
    for (const std::string& cmd : request.quote) quote = curl_slist_append(quote, cmd.c_str());
    if (quote) curl_easy_setopt(h, CURLOPT_QUOTE, quote);

    const CURLcode rc = curl_easy_perform(h);
    curl_slist_free_all(quote);
    if (request.sink) {
        curl_off_t got = 0;
        if (curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &got) == CURLE_OK) transferred_ = got;
    }
    if (rc == CURLE_OK) {
        error_ = TransferError{};
        return true;
    }
    error_.code = static_cast<int>(rc);
    // The listing cap takes precedence over libcurl's text; a failure of the source replaces both
    // with its own message, prefixed "Local file: ".
    std::string message = dataTarget.overLimit ? "The listing is longer than " + std::to_string(kMaxListingBytes) +
                                                     " bytes"
                                               : easy.explain(rc);
    if (request.sourceFailure) {
        try {
            std::rethrow_exception(request.sourceFailure);
        } catch (const std::exception& e) {
            message = std::string("Local file: ") + e.what();
        } catch (...) {
        }
    }
    error_.message = std::move(message);
    // Only a 4xx or 5xx last reply counts as the server's answer to the failure.
    error_.serverReply = isRefusal(impl_->lastReply) ? impl_->lastReply : "";
    return false;
}

bool FtpConnection::command(std::string_view ftpCommand) {
    Request r;
    // Without a connection the URL is empty, but perform fails with "Not connected" before using
    // it. With no body requested, only the quoted command runs after login.
    r.url = impl_ ? impl_->baseUrl + "/" : std::string();
    r.nobody = true;
    r.quote.emplace_back(ftpCommand);
    return perform(r);
}

bool FtpConnection::list(std::string_view folder, std::vector<FtpEntry>& entries) {
    entries.clear();
    if (!impl_) return fail("Not connected");
    std::string body;
    Request r;
    r.url = urlOf(absolutePath(folder), true);
    r.listCommand = "MLSD";
    r.collect = &body;
    bool machine = true;
    if (!perform(r)) {
        // An older server without machine listings: its classic listing.
        if (error_.serverReply.rfind("500", 0) != 0 && error_.serverReply.rfind("502", 0) != 0) return false;
        body.clear();
        // The classic request names no command, so libcurl sends its default LIST; only a 500 or
        // 502 reply to MLSD leads here.
        Request classic;
        classic.url = r.url;
        classic.collect = &body;
        if (!perform(classic)) return false;
        machine = false;
    }
    // Lines that fail to parse, and the folder's own dot entries, are skipped.
    for (std::string_view line : splitText(body, '\n')) {
        const std::string text = trimLineEnd(line);
        if (text.empty()) continue;
        auto entry = machine ? parseMachineLine(text) : parseUnixLine(text);
        if (entry) entries.push_back(std::move(*entry));
    }
    return true;
}

bool FtpConnection::fileFacts(std::string_view remote, FtpEntry& entry) {
    if (!impl_) return fail("Not connected");
    if (!command("MLST " + absolutePath(remote))) return false;
    // "250-Listing ...", " facts; /path", "250 End".
    for (const std::string& line : impl_->replyLines) {
        // The facts line is the only reply line starting with a space; its name is a full path,
        // cut here to its last component.
        if (line.empty() || line[0] != ' ') continue;
        auto parsed = parseMachineLine(std::string_view(line).substr(1));
        if (!parsed) continue;
        const std::size_t slash = parsed->name.rfind('/');
        if (slash != std::string::npos) parsed->name.erase(0, slash + 1);
        entry = std::move(*parsed);
        return true;
    }
    return fail("The server did not describe the file");
}

bool FtpConnection::download(std::string_view remote, bool ascii, const Sink& sink) {
    if (!impl_) return fail("Not connected");
    const std::string url = urlOf(absolutePath(remote), false);
    // In ASCII type nothing announces the size of the file; its size in
    // binary type is asked first, so a transfer cut short is still seen.
    std::optional<std::int64_t> expected;
    // With no body requested on a file URL, libcurl asks SIZE in binary type, so a 213 reply gives
    // the size in bytes; a failed request leaves expected empty.
    if (ascii) {
        Request size;
        size.url = url;
        size.nobody = true;
        if (perform(size)) expected = announcedSize(impl_->replyLines);
    }
    Request r;
    r.url = url;
    r.ascii = ascii;
    r.sink = &sink;
    if (!perform(r)) return false;
    // Otherwise the size comes from the 150 or 125 reply of the transfer itself.
    if (!expected) expected = announcedSize(impl_->replyLines);
    // Only a short transfer fails; more bytes than announced pass, as does a file of unknown size.
    if (expected && transferred_ < *expected)
        return fail("The transfer ended after " + std::to_string(transferred_) + " of " + std::to_string(*expected) +
                    " bytes");
    return true;
}

bool FtpConnection::upload(std::string_view remote, bool ascii, const Source& source) {
    if (!impl_) return fail("Not connected");
    Request r;
    r.url = urlOf(absolutePath(remote), false);
    r.ascii = ascii;
    r.source = &source;
    return perform(r);
}

bool FtpConnection::rename(std::string_view from, std::string_view to) {
    if (!impl_) return fail("Not connected");
    Request r;
    r.url = impl_->baseUrl + "/";
    r.nobody = true;
    // RNFR and RNTO go as one quote list, run in order in a single request.
    r.quote = {"RNFR " + absolutePath(from), "RNTO " + absolutePath(to)};
    return perform(r);
}

bool FtpConnection::makeDirectory(std::string_view folder) {
    if (!impl_) return fail("Not connected");
    return command("MKD " + absolutePath(folder));
}

bool FtpConnection::removeDirectory(std::string_view folder) {
    if (!impl_) return fail("Not connected");
    return command("RMD " + absolutePath(folder));
}

bool FtpConnection::removeFile(std::string_view remote) {
    if (!impl_) return fail("Not connected");
    return command("DELE " + absolutePath(remote));
}

bool FtpConnection::currentDirectory(std::string& folder) {
    if (!impl_) return fail("Not connected");
    folder = impl_->currentDir;
    return true;
}

bool FtpConnection::changeDirectory(std::string_view folder) {
    if (!impl_) return fail("Not connected");
    std::string target = absolutePath(folder);
    if (!command("CWD " + target)) return false;
    // The server's own name for it ("250 "/pub" is the current directory").
    const std::string& reply = impl_->lastReply;
    // The quoted path, when present and absolute, replaces the computed one: the reply 250 "/pub"
    // is the current directory gives "/pub". Trailing slashes are dropped except for the root.
    const std::size_t open = reply.find('"');
    const std::size_t close = open == std::string::npos ? open : reply.find('"', open + 1);
    if (close != std::string::npos && reply[open + 1] == '/') target = reply.substr(open + 1, close - open - 1);
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    impl_->currentDir = target;
    return true;
}

}  // namespace zan_pos::platform
