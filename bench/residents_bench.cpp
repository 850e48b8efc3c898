// Resident look-ups on SQLite.
//  - RStoJSON of 100,000 rows x 10 columns read from an SQLite file through
//    the database backend, against building the same text with nlohmann/json
//    from the same rows; the setup checks that both texts are identical.
//  - One single-row look-up through clsHabitra (settings read, connection
//    opened, procedure found and run, rows turned into JSON, connection
//    closed), against opening the same file, running the same query and
//    closing it with the SQLite C API.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "frame/registry.h"
#include "json/cls_json.h"
#include "platform/db/database.h"

#include "nlohmann_record_list.h"

namespace {

using zan_pos::bench::nlohmannRecordList;

namespace fs = std::filesystem;
using zan_pos::Variant;
using zan_pos::platform::RecordSet;

// The startup check below expects this same count to appear as the text "100000" in RecordCount.
constexpr int kRows = 100000;

// The message goes to stderr with the program's prefix and the process exits with status 1. Setup
// failures therefore stop the run instead of producing timings.
[[noreturn]] void die(const std::string& why) {
    std::cerr << "residents_bench: " << why << "\n";
    std::exit(1);
}

// The SQL text may hold several statements separated by semicolons. If one fails, the process
// stops with SQLite's message, or with a generic one when SQLite gives none.
void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) die(error ? error : "sqlite3_exec failed");
}

// A drive C of its own, with setting.ini, the sample resident database and
// a database of 100,000 rows x 10 columns.
struct BenchDrive {
    fs::path root;
    fs::path sample;
    fs::path wide;

    // mkdtemp replaces the XXXXXX in place, which is why the pattern lives in a writable string.
    // setenv with overwrite 1 points ZAN_POS_DRIVE_C at this folder even if the variable was
    // already set.
    BenchDrive() {
        std::string pattern = (fs::temp_directory_path() / "zan_pos_bench_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) die("mkdtemp failed");
        root = pattern;
        ::setenv("ZAN_POS_DRIVE_C", root.c_str(), 1);
        fs::create_directories(root / "DOV/ZAN_POS");
        std::ofstream(root / "DOV/ZAN_POS/setting.ini") << "[HABITRA_SETTINGS]\nImagePath=C:\\DOV\\Photo\n";

        sample = root / "residents.db";
        const std::string build =
            (fs::path(ZAN_POS_SOURCE_DIR) / "data/residents/build-sqlite").string() + " '" + sample.string() + "'";
        // The path is passed in single quotes so that spaces in the temporary path survive the
        // shell. Any nonzero exit status stops the run.
        if (std::system(build.c_str()) != 0) die("build-sqlite failed");

        wide = root / "wide.db";
        sqlite3* db = nullptr;
        if (sqlite3_open(wide.c_str(), &db) != SQLITE_OK) die("cannot create wide.db");
        // sp_GetAll returns every resident when @site is empty, and otherwise only that estate.
        // The doubled quote pairs end up as an empty string literal inside the stored SQL. BEGIN
        // starts a transaction, so the 100,000 inserts are committed once, by the COMMIT after the
        // loop.
        exec(db,
             "CREATE TABLE residents (id INTEGER, name TEXT, address TEXT, joined TEXT, credit_cents INTEGER,"
             " active TEXT, estate TEXT, barcode TEXT, remark TEXT, visits INTEGER);"
             "CREATE TABLE procedures (name TEXT PRIMARY KEY COLLATE NOCASE, body TEXT NOT NULL);"
             "INSERT INTO procedures VALUES ('sp_GetAll',"
             " 'SELECT * FROM residents WHERE @site = '''' OR estate = @site ORDER BY id');"
             "BEGIN;");
        sqlite3_stmt* insert = nullptr;
        // The insert is prepared once and reused for every row. Each row rebinds all ten
        // parameters and then resets the statement.
        sqlite3_prepare_v2(db, "INSERT INTO residents VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)", -1, &insert, nullptr);
        for (int r = 0; r < kRows; ++r) {
            // Plain text: the peer writes neither \u escapes nor escaped braces.
            const std::string name = "Resident " + std::to_string(r);
            const std::string address = "Block " + std::to_string(r % 8) + " Flat " + std::to_string(r % 40);
            const std::string joined = "2024-01-" + std::to_string(10 + r % 18);
            const std::string estate = "Estate " + std::to_string(r % 37);
            const std::string barcode = std::to_string(880000000000LL + r);
            const std::string remark = "Remark for resident number " + std::to_string(r);
            // As an example, row 7 stores "Block 7 Flat 7", the date "2024-01-17", credit 175,
            // "Estate 7", barcode 880000000007 and 49 visits.
            sqlite3_bind_int(insert, 1, r);
            sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, address.c_str(), -1, SQLITE_TRANSIENT);
            if (r % 5) sqlite3_bind_text(insert, 4, joined.c_str(), -1, SQLITE_TRANSIENT);
            else sqlite3_bind_null(insert, 4);
            sqlite3_bind_int(insert, 5, r * 25);
            // A string literal outlives the statement, so SQLITE_STATIC is enough. The local
            // strings use SQLITE_TRANSIENT so that SQLite copies them before they go out of scope.
            sqlite3_bind_text(insert, 6, r % 2 ? "Y" : "N", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 7, estate.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 8, barcode.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 9, remark.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 10, r * 7 % 1000);
            if (sqlite3_step(insert) != SQLITE_DONE) die("insert failed");
            // Reset returns the statement to its start so it can be stepped again for the next
            // row.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        exec(db, "COMMIT;");
        sqlite3_close(db);
    }
    // The error_code overload does not throw, so cleanup during exit cannot raise an exception.
    ~BenchDrive() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// The drive is built once, on first use. Its destructor runs at program exit and removes the
// temporary tree.
BenchDrive& drive() {
    static BenchDrive d;
    return d;
}

// The 100,000 rows as the SQLite backend reads them.
RecordSet& wideRows() {
    // The result is opened once and kept in a static. Passing an empty value for @site makes the
    // procedure return every row of wide.db, ordered by id.
    static std::shared_ptr<RecordSet> rs = [] {
        zan_pos::platform::DatabaseLogin login;
        login.database = drive().wide.string();
        auto db = zan_pos::platform::openDatabase(zan_pos::platform::DatabaseOptions{}, login);
        return db->runProcedure({"sp_GetAll", "@site", ""});
    }();
    return *rs;
}

void recordListOurs(benchmark::State& state) {
    RecordSet& rs = wideRows();
    zan_pos::clsJSON json;
    for (auto _ : state) {
        // The result is rewound before each pass because the same record set is reused for every
        // iteration.
        rs.moveFirst();
        const std::string text = json.RStoJSON(rs);
        benchmark::DoNotOptimize(text.data());
    }
}

void recordListNlohmann(benchmark::State& state) {
    RecordSet& rs = wideRows();
    for (auto _ : state) {
        rs.moveFirst();
        const std::string text = nlohmannRecordList(rs);
        benchmark::DoNotOptimize(text.data());
    }
}

// The same procedure text the look-up runs.
std::string personProcedure() {
    // The procedure body is read from the sample database itself, so the baseline runs exactly the
    // SQL that the look-up runs. If the procedure is missing, the run stops.
    sqlite3* db = nullptr;
    sqlite3_open_v2(drive().sample.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT body FROM procedures WHERE name = 'sp_GetPersonInfoByPID'", -1, &stmt, nullptr);
    if (sqlite3_step(stmt) != SQLITE_ROW) die("no sp_GetPersonInfoByPID");
    std::string body = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return body;
}

void lookUpOurs(benchmark::State& state) {
    // mtdInitDB receives the sample file as its second argument and is called once, outside the
    // timed loop. Each timed call then looks up "R0001" and stops the run if the look-up reports
    // failure.
    const zan_pos::ObjectPtr habitra = zan_pos::createObject("ZAN_POS.clsHabitra");
    std::vector<Variant> init{"", drive().sample.string(), "", ""};
    habitra->invoke("mtdInitDB", init);
    for (auto _ : state) {
        // The argument vector is rebuilt inside the loop, so every call starts from the same
        // argument.
        std::vector<Variant> pid{"R0001"};
        if (!habitra->invoke("mtdGetPersonInfoByPID", pid).toBool()) die("the look-up failed");
        benchmark::DoNotOptimize(habitra->getProperty("JSONResult"));
    }
}

void lookUpSqliteApi(benchmark::State& state) {
    const std::string body = personProcedure();
    const std::string file = drive().sample.string();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        // The file is opened and closed on every iteration, matching the connection that the
        // component opens and closes for each look-up.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) die("open failed");
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, body.c_str(), -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, sqlite3_bind_parameter_index(stmt, "@PID"), "R0001", -1, SQLITE_STATIC);
        std::size_t bytes = 0;
        // The column byte lengths are summed so that every returned value is actually fetched; the
        // total is then kept alive.
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        benchmark::DoNotOptimize(bytes);
    }
}

// Besides requiring both texts to be identical, this check requires RecordCount to read 100000. A
// short read that both writers agreed on would still stop the run.
const bool checked = [] {
    RecordSet& rs = wideRows();
    zan_pos::clsJSON json;
    rs.moveFirst();
    const std::string a = json.RStoJSON(rs);
    rs.moveFirst();
    const std::string b = nlohmannRecordList(rs);
    if (a != b || a.find("\"RecordCount\":\"100000\"") == std::string::npos) die("the two record lists differ");
    return true;
}();

// The record-list benchmarks report in milliseconds, and the single-row look-ups below report in
// microseconds.
BENCHMARK(recordListOurs)->Name("RStoJSON/sqlite100000x10/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(recordListNlohmann)->Name("RStoJSON/sqlite100000x10/nlohmann")->Unit(benchmark::kMillisecond);
BENCHMARK(lookUpOurs)->Name("LookUp/person/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(lookUpSqliteApi)->Name("LookUp/person/sqlite_api")->Unit(benchmark::kMicrosecond);

}  // namespace
