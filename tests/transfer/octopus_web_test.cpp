// The card terminal's web transfers against a real HTTP server with
// credentials, and through a real proxy.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "frame/automation_error.h"
#include "reader/octopus_fixture.h"
#include "transfer/servers.h"

namespace zan_pos {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using test::randomBytes;
using test::readFile;
using test::writeFile;

// Both folders of the [OCTOPUS_FILE] section. configure() appends any further sections to this
// text before passing it on.
constexpr const char* kFolders = "[OCTOPUS_FILE]\nRWLUPLOAD=C:\\DOV\\Upload\nRWLDOWNLOAD=C:\\DOV\\Download\n";

// Per-test HTTP server with user and password, plus the terminal object from the Octopus fixture.
// The helpers build the argument lists of the object's web methods.
class WebTransferTest : public test::OctopusTest {
protected:
    WebTransferTest() { configure(""); }
    void configure(const std::string& more) { test::configureAccess(env.drive, kFolders + more); }

    // Arguments go by value so callers can pass braced lists. Any values the method writes back
    // are lost, so the name-lookup test calls invoke directly.
    Variant call(const std::string& member, std::vector<Variant> args) { return object->invoke(member, args); }
    // The argument order is URL, user, token, file type. The folder to save into comes from the
    // configuration.
    bool getWebFile(const std::string& url, const std::string& type) {
        return call("mtdGetWebFile", {Variant(url), Variant(server.user()), Variant(token), Variant(type)}).toBool();
    }
    std::vector<std::string> netLog() const { return env.drive.logLines("NET_"); }
    fs::path download(const std::string& name) const { return env.drive.path("DOV/Download/" + name); }
    std::vector<std::string> downloads() const { return env.drive.names("DOV/Download"); }

    HttpServer server;
    // Needs server to be built first, which its earlier declaration ensures.
    std::string token = test::tokenFor(server.password());
};

TEST_F(WebTransferTest, TheLatestNameOfATypeFromAListing) {
    struct Case {
        std::string listing;
        std::string type;
        bool result;
        std::string name;
    };
    // Listings are comma-separated names. The fourth argument goes in as "unchanged" and is
    // compared afterwards as the name the method wrote back.
    const Case cases[] = {
        {"X.1-3,X.2-7,Y.3-9", "X", true, "X.2-7"},
        {"X.1-3,X.2-7,Y.3-9", "Y", true, "Y.3-9"},
        {"X.1-3,X.2-7,Y.3-9", "Z", false, "unchanged"},
        {"Y.3-9", "X", true, ""},  // one entry of another type: true, no name
        {"Y.3-9,X.5-1", "X", true, "X.5-1"},
    };
    // Type Z has no entry: the result is false and the in/out name is left as it was. A single
    // entry of another type still returns true but empties the name.
    for (const auto& c : cases) {
        writeFile(server.root() / "dl.listing", c.listing);
        fs::create_directories(server.root() / "dl");
        std::vector<Variant> args{Variant(server.url("/dl")), Variant(server.user()), Variant(token),
                                  Variant("unchanged"), Variant(c.type)};
        EXPECT_EQ(object->invoke("mtdGetLatestWebFileName", args).toBool(), c.result) << c.listing << " " << c.type;
        EXPECT_EQ(args[3].toText(), c.name) << c.listing << " " << c.type;
    }
    // An entry of the type without a number raises to the caller.
    for (const char* listing : {"X.1-3,X.2", "X.1-3,X.2-seven"}) {
        writeFile(server.root() / "dl.listing", listing);
        std::vector<Variant> args{Variant(server.url("/dl")), Variant(server.user()), Variant(token), Variant(""),
                                  Variant("X")};
        // "X.2" has no dash and "X.2-seven" has no digits. The lookup raises an AutomationError
        // for either instead of skipping the entry.
        EXPECT_THROW(object->invoke("mtdGetLatestWebFileName", args), AutomationError) << listing;
    }
}

// The download folder set Windows-style or as a host folder.
TEST_F(WebTransferTest, DownloadsTheLatestFileAndDropsOlderOnesOfItsType) {
    // Random content so the saved copy must match byte for byte. CCH.2-7 holds the highest number
    // after the dash.
    const std::string content = randomBytes(70000);
    writeFile(server.root() / "dl" / "CCH.1-3", "old");
    writeFile(server.root() / "dl" / "CCH.2-7", content);
    const fs::path host = env.drive.root() / "srv" / "down";
    // The first pair maps the Windows-style path onto the test drive. The second uses an absolute
    // host path as it stands.
    const std::pair<std::string, fs::path> folders[] = {
        {"C:\\DOV\\Download", env.drive.path("DOV/Download")},
        {host.string(), host},
    };
    for (const auto& [folder, onDisk] : folders) {
        SCOPED_TRACE(folder);
        // Rewriting the access file on each pass sets the download folder the next call uses.
        test::configureAccess(env.drive, "[OCTOPUS_FILE]\nRWLUPLOAD=C:\\DOV\\Upload\nRWLDOWNLOAD=" + folder + "\n");
        fs::create_directories(onDisk);
        // A stale CCH file and a file of another type: after the download only the other type and
        // the new file remain.
        writeFile(onDisk / "CCH.0-1", "superseded");
        writeFile(onDisk / "ABC001", "other type");
        ASSERT_TRUE(getWebFile(server.url("/dl"), "CCH"));
        EXPECT_EQ(readFile(onDisk / "CCH.2-7"), content);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(onDisk)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"ABC001", "CCH.2-7"}));
        // A success adds one log line naming the saved file.
        EXPECT_EQ(netLog().back(), "17/10/2011 23:59:59\tFile Transfer\tFile downloaded: CCH.2-7");
    }
}

TEST_F(WebTransferTest, RefusedAndMissingFilesLogTwoLinesInOrder) {
    fs::create_directories(server.root() / "dl");
    // The listing is served, but the file is refused (401) or absent (404).
    for (const char* name : {"X.locked-4", "X.9-9"}) {
        // The second entry is the newest X in each listing. The server refuses X.locked-4 and has
        // no X.9-9, since dl holds no files.
        writeFile(server.root() / "dl.listing", std::string("X.1-1,") + name);
        const auto before = netLog().size();
        EXPECT_FALSE(getWebFile(server.url("/dl"), "X")) << name;
        const auto log = netLog();
        // Two lines per failed file fetch, the download line before the GET line. A refused
        // listing, below, skips the first.
        ASSERT_EQ(log.size(), before + 2) << name;
        EXPECT_EQ(log[before], "17/10/2011 23:59:59\tFile Transfer\tFile downloaded failed.");
        EXPECT_EQ(log[before + 1], "17/10/2011 23:59:59\tFile Transfer\tGET File Failed.");
    }
    EXPECT_TRUE(downloads().empty());
    // A listing that is itself refused: only the second line.
    const auto before = netLog().size();
    EXPECT_FALSE(getWebFile(server.url("/locked"), "X"));
    ASSERT_EQ(netLog().size(), before + 1);
    EXPECT_EQ(netLog().back(), "17/10/2011 23:59:59\tFile Transfer\tGET File Failed.");
}

TEST_F(WebTransferTest, ANameFromTheServerNeverWritesOutsideTheDownloadFolder) {
    struct Case {
        std::string listing;
        std::string type;
    };
    // Each type is chosen so the hostile entry would be the newest of that type, so the refusal
    // must come from checking the name itself.
    const Case cases[] = {
        {"../evil-1", "X"},              // one entry, no usable name
        {"a/b.X-9", "a/b"},              // a separator in the chosen name
        {"..\\evil.X-5,C:evil.X-7", "C:evil"},
        {"X.1-2\r\n", "X"},              // a control character in the number
        {"X.1-1,..%2Fevil.X-3", "..%2Fevil"},
    };
    for (const auto& c : cases) {
        writeFile(server.root() / "dl.listing", c.listing);
        fs::create_directories(server.root() / "dl");
        const auto before = netLog().size();
        // Each case fails with exactly one GET line, whatever made the name unusable.
        EXPECT_FALSE(getWebFile(server.url("/dl"), c.type)) << c.listing;
        ASSERT_EQ(netLog().size(), before + 1) << c.listing;
        EXPECT_EQ(netLog().back(), "17/10/2011 23:59:59\tFile Transfer\tGET File Failed.");
    }
    EXPECT_TRUE(downloads().empty());
    for (const auto& e : fs::recursive_directory_iterator(env.drive.root()))
        EXPECT_EQ(e.path().filename().string().find("evil"), std::string::npos) << e.path();
}

TEST_F(WebTransferTest, ABodyCutOffHalfWayIsNeverSaved) {
    // The test relies on the server cutting off a body that starts with CUT. The local X.1-1 must
    // keep its old content.
    writeFile(server.root() / "dl" / "X.1-1", "CUT" + randomBytes(50000));
    writeFile(download("X.1-1"), "the previous copy");
    EXPECT_FALSE(getWebFile(server.url("/dl"), "X"));
    EXPECT_EQ(netLog().back(), "17/10/2011 23:59:59\tFile Transfer\tGET File Failed.");
    EXPECT_EQ(downloads(), std::vector<std::string>{"X.1-1"});
    EXPECT_EQ(readFile(download("X.1-1")), "the previous copy");
}

TEST_F(WebTransferTest, SetupFileReplacesTheTargetWithoutALogLine) {
    const std::string content = randomBytes(5000, 3);
    // The server answers /setup with this .index file's content.
    writeFile(server.root() / "setup" / ".index", content);
    writeFile(env.drive.path("DOV/setup.bin"), "old");
    // The argument order differs from the other web methods: URL, then the target path, then user
    // and token.
    std::vector<Variant> args{Variant(server.url("/setup")), Variant("C:\\DOV\\setup.bin"), Variant(server.user()),
                              Variant(token)};
    EXPECT_TRUE(object->invoke("mtdGetWebSetupFile", args).toBool());
    EXPECT_EQ(readFile(env.drive.path("DOV/setup.bin")), content);
    // No set-up file there: false, the target stays.
    args[0] = Variant(server.url("/nothing"));
    EXPECT_FALSE(object->invoke("mtdGetWebSetupFile", args).toBool());
    EXPECT_EQ(readFile(env.drive.path("DOV/setup.bin")), content);
    // Neither the success nor the failure creates the net log file.
    EXPECT_FALSE(env.drive.exists("DOV/Log/NET_20111017.log"));
}

TEST_F(WebTransferTest, PutSendsTheUploadFileAndLogsAFailure) {
    const std::string content = randomBytes(120000, 5);
    writeFile(env.drive.path("DOV/Upload/XF01.DAT"), content);
    // The argument order is URL, user, token, then the name of the file in the upload folder.
    auto put = [&](const std::string& url, const std::string& name) {
        return call("mtdPutWebFile", {Variant(url), Variant(server.user()), Variant(token), Variant(name)}).toBool();
    };
    ASSERT_TRUE(put(server.url("/in/XF01.DAT"), "XF01.DAT"));
    EXPECT_EQ(readFile(server.root() / "in" / "XF01.DAT"), content);
    // A successful PUT writes no log line; the log file does not even exist yet.
    EXPECT_FALSE(env.drive.exists("DOV/Log/NET_20111017.log"));

    EXPECT_FALSE(put(server.url("/locked/XF01.DAT"), "XF01.DAT"));  // 401
    EXPECT_FALSE(put(server.url("/in/none.DAT"), "none.DAT"));       // no such file
    // Each of the two failures adds the same single line.
    EXPECT_EQ(netLog(), (std::vector<std::string>(2, "17/10/2011 23:59:59\tFile Transfer\tPUT File Failed.")));
    // A wrong token: the server refuses, and nothing secret reaches the log.
    EXPECT_FALSE(call("mtdPutWebFile", {Variant(server.url("/in/XF01.DAT")), Variant(server.user()),
                                        Variant(test::tokenFor("not-the-password")), Variant("XF01.DAT")})
                     .toBool());
    // The log is searched for both plain passwords: the right one and the one the wrong token was
    // made from.
    const std::string log = readFile(env.drive.path("DOV/Log/NET_20111017.log"));
    EXPECT_EQ(log.find(server.password()), std::string::npos);
    EXPECT_EQ(log.find("not-the-password"), std::string::npos);
}

TEST_F(WebTransferTest, ASilentServerEndsTheCallAtTheStallTimeOut) {
    // A one-second stall limit. SilentServer accepts the connection but never sends a byte, so
    // only a time limit can end the call.
    configure("[TRANSFER]\nConnectTimeout=2\nStallTimeout=1\n");
    test::SilentServer silent;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(getWebFile("http://" + silent.address() + "/dl", "X"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // a guard against a hang
    EXPECT_EQ(netLog().back(), "17/10/2011 23:59:59\tFile Transfer\tGET File Failed.");
}

// Stands alone, without the fixture, because the server must be built with TLS and the trust
// settings change between the two calls.
TEST(WebTransferTls, TheServerCertificateIsCheckedAgainstTheTrustedOnes) {
    test::TestEnvironment env;
    HttpServer server("reader", "s3cret:pw", HttpServer::Security::Tls);
    writeFile(server.root() / "setup" / ".index", "installer");
    ObjectPtr octopus = createObject("ZAN_POS.clsOctopus");
    auto setup = [&] {
        std::vector<Variant> args{Variant(server.url("/setup")), Variant("C:\\DOV\\setup.bin"), Variant(server.user()),
                                  Variant(test::tokenFor(server.password()))};
        return octopus->invoke("mtdGetWebSetupFile", args).toBool();
    };
    // Self-signed: not trusted by the system's store.
    test::configureAccess(env.drive);
    EXPECT_FALSE(setup());
    EXPECT_FALSE(env.drive.exists("DOV/setup.bin"));
    // The server's request log is empty: the connection failed before any HTTP request reached it.
    EXPECT_TRUE(server.requests().empty());
    // Named as the certificate to trust.
    test::configureAccess(env.drive, "[TRANSFER]\nCAFile=" + server.certificate().string() + "\n");
    EXPECT_TRUE(setup());
    EXPECT_EQ(env.drive.readFile("DOV/setup.bin"), "installer");
}

TEST_F(WebTransferTest, WithoutAProxyEachRequestIsAChallengeThenOneAuthorisedSend) {
    // A single X file, so the listing has one entry and exactly one file fetch follows.
    writeFile(server.root() / "dl" / "X.1-1", "one");
    ASSERT_TRUE(getWebFile(server.url("/dl"), "X"));
    // One authorised request for the listing, one for the file (the server's
    // challenge that names its scheme precedes each).
    EXPECT_EQ(server.requests(),
              (std::vector<std::string>{"GET /dl no", "GET /dl yes", "GET /dl/X.1-1 no", "GET /dl/X.1-1 yes"}));
}

TEST_F(WebTransferTest, AProxyCarriesBothSendsOfATransferAndABypassedHostGoesDirect) {
    test::Proxy proxy;
    configure("[PROXY]\nProxyName=" + proxy.address() + "\nByPassString=127.0.0.1;*.example.com\n");
    writeFile(server.root() / "dl" / "X.1-1", "one");
    // The same loopback server by a name the bypass list does not hold.
    const std::string viaProxy = server.urlOnHost("localhost", "/dl");
    ASSERT_TRUE(getWebFile(viaProxy, "X"));
    const auto carried = proxy.carried();
    // Four requests through the proxy: two for the listing and two for the file, each carrying the
    // full URL as sent to a proxy.
    ASSERT_EQ(carried.size(), 4u);
    EXPECT_NE(carried[0].find("GET " + viaProxy + " "), std::string::npos) << carried[0];
    EXPECT_NE(carried[1].find("GET " + viaProxy + " "), std::string::npos) << carried[1];
    EXPECT_NE(carried[2].find("GET " + viaProxy + "/X.1-1 "), std::string::npos) << carried[2];
    EXPECT_NE(carried[3].find("GET " + viaProxy + "/X.1-1 "), std::string::npos) << carried[3];
    // First without credentials, then with them.
    EXPECT_EQ(server.requests(),
              (std::vector<std::string>{"GET /dl no", "GET /dl yes", "GET /dl/X.1-1 no", "GET /dl/X.1-1 yes"}));

    // A bypassed host: still two sends, none through the proxy.
    writeFile(env.drive.path("DOV/Upload/XF01.DAT"), "data");
    ASSERT_TRUE(call("mtdPutWebFile", {Variant(server.url("/in/XF01.DAT")), Variant(server.user()), Variant(token),
                                       Variant("XF01.DAT")})
                    .toBool());
    EXPECT_EQ(proxy.carried().size(), 4u);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[4], "PUT /in/XF01.DAT no");
    EXPECT_EQ(requests[5], "PUT /in/XF01.DAT yes");
}

}  // namespace
}  // namespace zan_pos
