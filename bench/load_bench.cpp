// gartling-db load of 100 000 measures beside SQLite importing the same records.
//
// The load runs the real tool (./gartling-db beside this binary, as `make bench` runs it) in a
// child process on a fresh database each time, so the peak resident memory of the load itself is
// measured (counter peak_MiB; it must stay under 64 MiB). SQLite reads the same JSON file with
// the same JSON library and inserts the records in one transaction into a table with the
// measure member's four indexes (number; kind, plot, crop, date; crop, date; date, crop), WAL
// and synchronous=FULL as the store's commits are durable.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kMeasures = 100000;

const fs::path& WorkDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("gartling-load-bench-" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// The dump form of kMeasures soil-analysis measures with remarks, written once.
const std::string& MeasuresFile() {
    static const std::string path = [] {
        const std::string p = (WorkDir() / "measures.json").string();
        std::ofstream out(p, std::ios::binary);
        out << "[\n";
        for (int i = 1; i <= kMeasures; ++i) {
            out << "  {\"number\": " << i << ", \"plot\": " << 1 + i % 50
                << ", \"crop\": " << 1 + i % 300 << ", \"year\": " << 2000 + i % 25
                << ", \"month\": " << 1 + i % 12 << ", \"day\": " << 1 + i % 28
                << ", \"kind\": 3, \"detail\": {\"laboratory\": \"Labor " << i % 7
                << "\", \"humus\": " << 5 + (i % 30) / 10.0 << "}, \"remark\": \"Probe " << i
                << "\"}" << (i < kMeasures ? ",\n" : "\n");
        }
        out << "]\n";
        return p;
    }();
    return path;
}

// Runs the tool with its output thrown away; the child's status and peak memory (KiB).
int RunTool(const std::vector<std::string>& args, long* peak_kib) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> argv;
        const std::string bin = "./gartling-db";
        argv.push_back(const_cast<char*>(bin.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return -1;
    if (peak_kib) *peak_kib = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_GartlingDbLoad(benchmark::State& state) {
    const std::string file = MeasuresFile();
    const std::string db = (WorkDir() / "db").string();
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(db);
        if (RunTool({"create", db}, nullptr) != 0) {
            state.SkipWithError("gartling-db create failed (is ./gartling-db built?)");
            return;
        }
        state.ResumeTiming();
        long p = 0;
        if (RunTool({"load", db, "measures", file, "--batch", std::to_string(state.range(0))},
                    &p) != 0) {
            state.SkipWithError("gartling-db load failed");
            return;
        }
        peak = std::max(peak, p);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["records/s"] =
        benchmark::Counter(kMeasures, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GartlingDbLoad)->Arg(100000)->Arg(10000)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
        std::abort();
    }
}

void BM_SqliteImport(benchmark::State& state) {
    const std::string file = MeasuresFile();
    const std::string path = (WorkDir() / "measures.sqlite").string();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(path);
        fs::remove(path + "-wal");
        fs::remove(path + "-shm");
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                 "CREATE TABLE measures(number INTEGER PRIMARY KEY, plot INTEGER, crop INTEGER,"
                 " year INTEGER, month INTEGER, day INTEGER, kind INTEGER, laboratory TEXT,"
                 " humus REAL, remark TEXT);"
                 "CREATE INDEX m_kind ON measures(kind, plot, crop, year, month, day);"
                 "CREATE INDEX m_crop ON measures(crop, year, month, day);"
                 "CREATE INDEX m_date ON measures(year, month, day, crop);");
        state.ResumeTiming();
        std::ifstream in(file, std::ios::binary);
        const nlohmann::json doc = nlohmann::json::parse(in);
        Exec(db, "BEGIN");
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO measures VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &ins,
                           nullptr);
        for (const nlohmann::json& m : doc) {
            int c = 1;
            for (const char* f : {"number", "plot", "crop", "year", "month", "day", "kind"})
                sqlite3_bind_int64(ins, c++, m[f].get<long long>());
            const std::string lab = m["detail"]["laboratory"].get<std::string>();
            const std::string remark = m["remark"].get<std::string>();
            sqlite3_bind_text(ins, c++, lab.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(ins, c++, m["detail"]["humus"].get<double>());
            sqlite3_bind_text(ins, c++, remark.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        Exec(db, "COMMIT");
        sqlite3_close(db);
    }
    state.counters["records/s"] =
        benchmark::Counter(kMeasures, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SqliteImport)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(WorkDir());
    return 0;
}
