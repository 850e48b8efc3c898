// 64 MiB moved over loopback by the component and by the curl command line,
// to the same private servers in the same run: clsFTP's chunked upload and
// download (progress events on, counted by a handler) against curl's ftp
// transfers, and the card terminal's web download and upload against curl's
// GET and PUT.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "frame/registry.h"
#include "transfer/servers.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zan_pos::Variant;

constexpr std::size_t kFileSize = 64u << 20;

// Runs the curl command line; throws when it fails.
void curl(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/curl", "-s", "-S", "--fail"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) throw std::runtime_error("spawn");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("curl failed");
}

// Runs zanpos with `input` on its standard input; its standard output.
std::string zanpos(const std::vector<std::string>& words, const std::string& input, const fs::path& scratch) {
    const fs::path in = scratch / "zanpos.in";
    const fs::path out = scratch / "zanpos.out";
    zan_pos::test::writeFile(in, input + "\n");
    std::string command = "'" + std::string(ZAN_POS_BENCH_ZANPOS) + "'";
    for (const auto& w : words) command += " " + w;
    command += " < '" + in.string() + "' > '" + out.string() + "'";
    const int rc = std::system(command.c_str());
    fs::remove(in);
    if (rc != 0) throw std::runtime_error("zanpos failed: " + command);
    std::string text = zan_pos::test::readFile(out);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The servers, a drive C with the working folders and access settings, and
// the 64 MiB file, made once for the whole run. The password token is made
// by `zanpos token` as a user makes it (its full key derivation cost).
struct World {
    zan_pos::test::ScratchFolder drive{"zan_pos_bench_drive_"};
    std::unique_ptr<zan_pos::test::FtpServer> ftp;
    std::unique_ptr<zan_pos::test::HttpServer> http;
    fs::path localFile;
    std::string token;

    World() {
        ::setenv("ZAN_POS_DRIVE_C", drive.path().c_str(), 1);
        ::setenv("ZAN_POS_FIXTURES", ZAN_POS_BENCH_FIXTURES, 0);
        ftp = std::make_unique<zan_pos::test::FtpServer>();
        http = std::make_unique<zan_pos::test::HttpServer>();
        const fs::path dov = drive.path() / "DOV";
        for (const char* f : {"Upload", "Download", "Log", "ZAN_POS"}) fs::create_directories(dov / f);
        zan_pos::test::writeFile(dov / "ZAN_POS" / "setting.ini",
                                 "[OCTOPUS_FILE]\nRWLUPLOAD=C:\\DOV\\Upload\nRWLDOWNLOAD=C:\\DOV\\Download\n");
        zanpos({"token", "init"}, "", drive.path());
        token = zanpos({"token", "encrypt"}, http->password(), drive.path());
        localFile = dov / "Upload" / "XF.DAT";
        zan_pos::test::writeFile(localFile, zan_pos::test::randomBytes(kFileSize));
        zan_pos::test::writeFile(ftp->root() / "big.bin", zan_pos::test::readFile(localFile));
        zan_pos::test::writeFile(http->root() / "dl" / "X.1-1", zan_pos::test::readFile(localFile));
    }
    std::string ftpUrl(const std::string& name) const {
        return "ftp://" + ftp->address() + "/" + name;
    }
    std::string credentials(bool web) const {
        return web ? http->user() + ":" + http->password() : ftp->user() + ":" + ftp->password();
    }
};

World& world() {
    static World w;
    return w;
}

zan_pos::ObjectPtr openFtp(std::int64_t& events) {
    auto ftp = zan_pos::createObject("ZAN_POS.clsFTP");
    ftp->connectEvents([&events](std::string_view, std::vector<Variant>&) { ++events; });
    ftp->invoke("SetMode", {Variant(false)});  // passive, as curl
    ftp->invoke("SetTransferType", {Variant(2)});
    auto& w = world();
    if (!ftp->invoke("OpenConnection", {Variant(w.ftp->address()), Variant(w.ftp->user()), Variant(w.ftp->password())})
             .toBool())
        throw std::runtime_error("no FTP connection");
    return ftp;
}

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kFileSize));
}

// Each iteration logs in afresh, as each curl command does.
void FtpUploadOurs(benchmark::State& state) {
    world();  // made once, outside any timing
    std::int64_t events = 0;
    for (auto _ : state) {
        auto ftp = openFtp(events);
        std::vector<Variant> args{Variant(world().localFile.string()), Variant("up.bin")};
        if (!ftp->invoke("FTPUploadFile", args).toBool()) state.SkipWithError("upload failed");
    }
    state.counters["events"] = static_cast<double>(events) / static_cast<double>(state.iterations());
    setBytes(state);
}

void FtpUploadCurl(benchmark::State& state) {
    world();  // made once, outside any timing
    for (auto _ : state) curl({"-u", world().credentials(false), "-T", world().localFile.string(), world().ftpUrl("up.bin")});
    setBytes(state);
}

void FtpDownloadOurs(benchmark::State& state) {
    world();  // made once, outside any timing
    std::int64_t events = 0;
    const fs::path target = world().drive.path() / "ftp-ours.bin";
    for (auto _ : state) {
        auto ftp = openFtp(events);
        std::vector<Variant> args{Variant(target.string()), Variant("big.bin")};
        if (!ftp->invoke("FTPDownloadFile", args).toBool()) state.SkipWithError("download failed");
    }
    state.counters["events"] = static_cast<double>(events) / static_cast<double>(state.iterations());
    setBytes(state);
}

void FtpDownloadCurl(benchmark::State& state) {
    world();  // made once, outside any timing
    const fs::path target = world().drive.path() / "ftp-curl.bin";
    for (auto _ : state) curl({"-u", world().credentials(false), "-o", target.string(), world().ftpUrl("big.bin")});
    setBytes(state);
}

void WebGetOurs(benchmark::State& state) {
    world();  // made once, outside any timing
    auto octopus = zan_pos::createObject("ZAN_POS.clsOctopus");
    auto& w = world();
    for (auto _ : state) {
        std::vector<Variant> args{Variant(w.http->url("/dl")), Variant(w.http->user()), Variant(w.token), Variant("X")};
        if (!octopus->invoke("mtdGetWebFile", args).toBool()) state.SkipWithError("download failed");
    }
    setBytes(state);
}

// The listing request alone: the part of a web download that the file-only
// peer does not make.
void WebListingOurs(benchmark::State& state) {
    world();  // made once, outside any timing
    auto octopus = zan_pos::createObject("ZAN_POS.clsOctopus");
    auto& w = world();
    for (auto _ : state) {
        std::vector<Variant> args{Variant(w.http->url("/dl")), Variant(w.http->user()), Variant(w.token), Variant(""),
                                  Variant("X")};
        if (!octopus->invoke("mtdGetLatestWebFileName", args).toBool()) state.SkipWithError("listing failed");
    }
}

void WebListingCurl(benchmark::State& state) {
    world();  // made once, outside any timing
    auto& w = world();
    for (auto _ : state) curl({"-u", w.credentials(true), "-o", "/dev/null", w.http->url("/dl")});
}

void WebGetCurl(benchmark::State& state) {
    world();  // made once, outside any timing
    auto& w = world();
    const fs::path target = w.drive.path() / "web-curl.bin";
    for (auto _ : state) curl({"-u", w.credentials(true), "-o", target.string(), w.http->url("/dl/X.1-1")});
    setBytes(state);
}

void WebPutOurs(benchmark::State& state) {
    world();  // made once, outside any timing
    auto octopus = zan_pos::createObject("ZAN_POS.clsOctopus");
    auto& w = world();
    for (auto _ : state) {
        std::vector<Variant> args{Variant(w.http->url("/in/XF.DAT")), Variant(w.http->user()), Variant(w.token),
                                  Variant("XF.DAT")};
        if (!octopus->invoke("mtdPutWebFile", args).toBool()) state.SkipWithError("upload failed");
    }
    setBytes(state);
}

void WebPutCurl(benchmark::State& state) {
    world();  // made once, outside any timing
    auto& w = world();
    for (auto _ : state) curl({"-u", w.credentials(true), "-T", w.localFile.string(), w.http->url("/in/XF.DAT")});
    setBytes(state);
}

#define TRANSFER_BENCH(fn, name) BENCHMARK(fn)->Name(name)->Unit(benchmark::kMillisecond)->UseRealTime()
TRANSFER_BENCH(FtpUploadOurs, "FtpUpload/64MiB/ours");
TRANSFER_BENCH(FtpUploadCurl, "FtpUpload/64MiB/curl");
TRANSFER_BENCH(FtpDownloadOurs, "FtpDownload/64MiB/ours");
TRANSFER_BENCH(FtpDownloadCurl, "FtpDownload/64MiB/curl");
TRANSFER_BENCH(WebGetOurs, "WebGet/64MiB/ours");
TRANSFER_BENCH(WebGetCurl, "WebGet/64MiB/curl");
TRANSFER_BENCH(WebListingOurs, "WebListing/ours");
TRANSFER_BENCH(WebListingCurl, "WebListing/curl");
TRANSFER_BENCH(WebPutOurs, "WebPut/64MiB/ours");
TRANSFER_BENCH(WebPutCurl, "WebPut/64MiB/curl");

}  // namespace
