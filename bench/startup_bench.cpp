// Start-up with a full database: 100 000 measures and 10 000 records of every other kind.
//
// BM_StartToMainScreen runs the program in a fresh process (this binary again, with
// --startup-child) on the in-memory console and stops it at the first complete main screen: the
// time is the processing time (CPU, user + system) of that process from the entry of
// GartlingMain to the main screen, and the counters give its wall time and its resident memory
// there. A fresh process keeps the database build of the parent out of the figures. full:0 does
// the same with a database that holds no records, the mark a full one is measured against.
//
// BM_OpenAndFirstRecords and BM_SqliteOpenAndFirstRows put the database part of that start side
// by side with SQLite over the same records and indexes: open, then the first record of every
// kind along its name key.
#include "app/app.h"
#include "records/messages.h"
#include "records/database.h"
#include "records/measure_blocks.h"
#include "ui/console.h"
#include "ui/console_headless.h"
#include "ui/desktop.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kMeasures = 100000;
constexpr int kEach = 10000;

double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
double WallMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
long RssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

std::string Name(const char* prefix, int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%06d", prefix, i);
    return buf;
}

using bench_support::kAgree;

// The database in dir/daten (`each` records of every kind but measures, `measures` measures),
// the settings in dir; built once.
void BuildDatabase(const fs::path& dir, int each, int measures) {
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    const MessageFunctions* was = MessagesInstall(&kAgree);
    DbInitialise();
    DbOpen("");
    const int batch = 2000;
    for (int i = 0; i < each; ++i) {
        if (i % batch == 0) TxBegin();
        Plot p = PlotNew();
        p.name = Name("Gartling ", i);
        p.area = 1000.0f + i;
        p.usable_percent = 90;
        RecAdd(kFilePlot, p);
        CropGroup g = GroupNew();
        g.name = Name("Gruppe ", i);
        RecAdd(kFileGroup, g);
        Fertiliser f = FertiliserNew();
        f.name = Name("Duenger ", i);
        DbMasterRemark() = "Bemerkung";
        RecAdd(kFileFertiliser, f);
        Agent a = AgentNew();
        a.name = Name("Mittel ", i);
        a.ingredient = "Wirkstoff";
        RecAdd(kFileAgent, a);
        Crop c = CropNew();
        c.name = Name("Kultur ", i);
        c.plot = 1 + i;
        c.begin_day = 1, c.begin_month = 3, c.begin_year = 1996;
        c.plants = 500;
        RecAdd(kFileCrop, c);
        if (i % batch == batch - 1 || i + 1 == each) TxCommit();
    }
    const int detail = MeasureDetailLength(4);
    for (int i = 0; i < measures; ++i) {
        if (i % batch == 0) TxBegin();
        Measure m{};
        MeasureHead h{};
        h.plot = 1 + i % kEach;
        h.crop = 1 + (i * 7) % kEach;
        h.year = static_cast<std::uint16_t>(1990 + i % 8);
        h.month = static_cast<std::uint16_t>(1 + i % 12);
        h.day = static_cast<std::uint16_t>(1 + i % 28);
        h.kind = 4;
        MeasureHeadSet(m, h);
        DbMeasureRemark() = "Arbeit";
        RecAdd(kFileMeasure, m, detail);
        if (i % batch == batch - 1 || i + 1 == measures) TxCommit();
    }
    DbClose();
    MessagesInstall(was);
    // A settings file, so that the start shows no message.
    std::ofstream("gartling.ini") << "DosDisk=C:\nWorkDir=./Daten\nDatDir=x\n";
    fs::current_path(before);
}

// The same records in SQLite: tables with the name and number indexes of the program's members.
void BuildSqlite(const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL;"
                 "CREATE TABLE plot(number INTEGER PRIMARY KEY, name TEXT UNIQUE, area REAL);"
                 "CREATE TABLE crop(number INTEGER PRIMARY KEY, name TEXT, plot INT, grp INT);"
                 "CREATE INDEX crop_name ON crop(name, number);"
                 "CREATE INDEX crop_plot ON crop(plot);"
                 "CREATE TABLE grp(number INTEGER PRIMARY KEY, name TEXT UNIQUE);"
                 "CREATE TABLE fert(number INTEGER PRIMARY KEY, name TEXT UNIQUE, remark TEXT);"
                 "CREATE TABLE agent(number INTEGER PRIMARY KEY, name TEXT UNIQUE, remark TEXT);"
                 "CREATE TABLE measure(number INTEGER PRIMARY KEY, kind INT, plot INT, crop INT,"
                 " year INT, month INT, day INT, detail BLOB, remark TEXT);"
                 "CREATE INDEX m_kind ON measure(kind, plot, crop, year, month, day);"
                 "CREATE INDEX m_crop ON measure(crop, year, month, day);"
                 "CREATE INDEX m_date ON measure(year, month, day, crop);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    auto run = [&](const char* sql, auto bind) {
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        bind(st);
        sqlite3_finalize(st);
    };
    run("INSERT INTO plot(name, area) VALUES(?, 1000)", [](sqlite3_stmt* s) {
        for (int i = 0; i < kEach; ++i) {
            sqlite3_bind_text(s, 1, Name("GARTLING ", i).c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
    });
    for (const char* sql :
         {"INSERT INTO crop(name, plot, grp) VALUES(?, 1, 0)", "INSERT INTO grp(name) VALUES(?)",
          "INSERT INTO fert(name, remark) VALUES(?, 'Bemerkung')",
          "INSERT INTO agent(name, remark) VALUES(?, 'Bemerkung')"}) {
        run(sql, [](sqlite3_stmt* s) {
            for (int i = 0; i < kEach; ++i) {
                sqlite3_bind_text(s, 1, Name("NAME ", i).c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(s);
                sqlite3_reset(s);
            }
        });
    }
    run("INSERT INTO measure(kind, plot, crop, year, month, day, detail, remark)"
        " VALUES(4, ?, ?, ?, ?, ?, zeroblob(24), 'Arbeit')",
        [](sqlite3_stmt* s) {
            for (int i = 0; i < kMeasures; ++i) {
                sqlite3_bind_int(s, 1, 1 + i % kEach);
                sqlite3_bind_int(s, 2, 1 + (i * 7) % kEach);
                sqlite3_bind_int(s, 3, 1990 + i % 8);
                sqlite3_bind_int(s, 4, 1 + i % 12);
                sqlite3_bind_int(s, 5, 1 + i % 28);
                sqlite3_step(s);
                sqlite3_reset(s);
            }
        });
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

struct Fixture {
    fs::path dir;
    fs::path sqlite;
    explicit Fixture(bool full) {
        char tmpl[] = "/tmp/gartling-startup-XXXXXX";
        dir = mkdtemp(tmpl);
        BuildDatabase(dir, full ? kEach : 0, full ? kMeasures : 0);
        if (!full) return;
        sqlite = dir / "same.sqlite";
        BuildSqlite(sqlite);
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Fixture& Data() {
    static Fixture f(true);
    return f;
}
// A database without records: what the start costs when there is nothing to read.
Fixture& EmptyData() {
    static Fixture f(false);
    return f;
}


// ---- the child: the program up to its main screen ----

double g_cpu0 = 0, g_wall0 = 0;
int g_report_fd = -1;
const Console* g_base = nullptr;

// The title box is there, the status line shows its hint and no message box is open.
int MainScreenComplete() {
    const std::string screen = headless_text();
    return screen.find("GARTLING - Version 1.0") != std::string::npos &&
           headless_row(24) == " F1 Hilfe, ESC Ende" && screen.find("Achtung") == std::string::npos;
}

int StopAtMainScreen(int ms, int want) {
    // The first wait for input with nothing queued: every event is handled, the screen flushed.
    if (headless_pending() == 0) {
        char line[128];
        const int n = std::snprintf(line, sizeof line, "%.3f %.3f %ld %d\n", CpuMs() - g_cpu0,
                                    WallMs() - g_wall0, RssKb(), MainScreenComplete());
        if (write(g_report_fd, line, static_cast<size_t>(n)) != n) std::_Exit(3);
        ExitWithText("");
    }
    return g_base->wait(ms, want);
}

int ChildMain(const char* dir) {
    if (chdir(dir) != 0) return 2;
    headless_install(25, true, 3);
    g_base = console_current();
    static Console scripted = *g_base;
    scripted.wait = StopAtMainScreen;
    g_report_fd = 3;
    std::fclose(stdout); // the end writes its empty line; nobody reads it
    g_cpu0 = CpuMs();
    g_wall0 = WallMs();
    const char* argv[] = {"gartling", nullptr};
    return GartlingMain(1, argv, &scripted);
}

struct ChildFigures {
    double cpu_ms = 0, wall_ms = 0;
    long rss_kb = 0;
    int complete = 0;
};

ChildFigures RunChild(const Fixture& data) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (fds[1] != 3) {
            dup2(fds[1], 3);
            close(fds[1]);
        }
        execl(bench_support::Self().c_str(), bench_support::Self().c_str(), "--startup-child", data.dir.c_str(), nullptr);
        std::_Exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    ChildFigures f;
    if (std::sscanf(out.c_str(), "%lf %lf %ld %d", &f.cpu_ms, &f.wall_ms, &f.rss_kb, &f.complete) !=
        4)
        f.complete = -1;
    return f;
}

// range(0): 1 the full database, 0 the empty one.
void BM_StartToMainScreen(benchmark::State& state) {
    const Fixture& data = state.range(0) ? Data() : EmptyData();
    double wall = 0, rss = 0, cpu = 0;
    int complete = 1;
    for (auto _ : state) {
        const ChildFigures f = RunChild(data);
        if (f.complete != 1) complete = 0;
        state.SetIterationTime(f.cpu_ms / 1e3);
        cpu += f.cpu_ms;
        wall += f.wall_ms;
        rss += static_cast<double>(f.rss_kb);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpu / n;
    state.counters["wall_ms"] = wall / n;
    state.counters["rss_MiB"] = rss / n / 1024.0;
    state.counters["main_screen"] = complete;
    state.counters["db_MiB"] =
        static_cast<double>(fs::file_size(data.dir / "daten" / "gartling.dat")) / (1 << 20);
}
BENCHMARK(BM_StartToMainScreen)
    ->ArgName("full")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

int QuietBox(int, std::string_view, int) {
    return kButtonOk;
}
const MessageFunctions kQuiet = {QuietBox, bench_support::NoStatus, bench_support::NoWait,
                                 bench_support::NoWaitClose, nullptr};

void BM_OpenAndFirstRecords(benchmark::State& state) {
    const fs::path before = fs::current_path();
    fs::current_path(Data().dir);
    const MessageFunctions* was = MessagesInstall(&kQuiet);
    DbInitialise();
    for (auto _ : state) {
        DbOpen("");
        Plot p;
        Crop c;
        CropGroup g;
        Fertiliser f;
        Agent a;
        Measure m;
        benchmark::DoNotOptimize(RecFirst(kFilePlot, kKeyPlotName, p));
        benchmark::DoNotOptimize(RecFirst(kFileCrop, kKeyCropName, c));
        benchmark::DoNotOptimize(RecFirst(kFileGroup, kKeyGroupName, g));
        benchmark::DoNotOptimize(RecFirst(kFileFertiliser, kKeyFertiliserName, f));
        benchmark::DoNotOptimize(RecFirst(kFileAgent, kKeyAgentName, a));
        benchmark::DoNotOptimize(RecFirst(kFileMeasure, kKeyMeasureDate, m));
        DbClose();
    }
    MessagesInstall(was);
    fs::current_path(before);
}
BENCHMARK(BM_OpenAndFirstRecords)->Unit(benchmark::kMicrosecond);

void BM_SqliteOpenAndFirstRows(benchmark::State& state) {
    const std::string file = Data().sqlite.string();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        for (const char* sql :
             {"SELECT * FROM plot ORDER BY name LIMIT 1",
              "SELECT * FROM crop ORDER BY name, number LIMIT 1",
              "SELECT * FROM grp ORDER BY name LIMIT 1", "SELECT * FROM fert ORDER BY name LIMIT 1",
              "SELECT * FROM agent ORDER BY name LIMIT 1",
              "SELECT * FROM measure ORDER BY year, month, day, crop LIMIT 1"}) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
            benchmark::DoNotOptimize(sqlite3_step(st));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
    }
}
BENCHMARK(BM_SqliteOpenAndFirstRows)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench_support::MainWithChild(argc, argv, "--startup-child", ChildMain);
}
