// The report engine on a full database: 100 000 measures of all nine kinds and 10 000 records
// of every other kind.
//
// BM_FertilisingAllPlots and BM_FertilisingOnePlotOneYear time the fertilising evaluation from
// the confirmed selection ("OK") to the report model built: every plot over all periods, and one
// plot for one year. BM_Sqlite... answer the same questions from SQLite over the same records in
// tables with the same indexes, one query per report: the rows in report order, with the crop
// and plot of each row and the nutrient sums. BM_ScrollPage times one page step of a report
// window over a report of 100 000 lines, drawing included, on the in-memory console.
//
// SQLite runs with a page cache of the size of ours (32 MiB), its statements prepared once and
// inside one read transaction. Each SQLite benchmark reports ours_per_sqlite: the mean time of
// our report of the same question (the benchmark just before it) divided by its own.
// BM_StoreFertilisingReads times the part no engine can skip: the store's reads of the full
// report (the fertilising measures along their key, every crop and plot). BM_PlotListMark times
// where the lists' bookkeeping costs instead of the report: marking a line of the dialog's
// 10 000 plot lines far from the other marked ones, and reading the marked lines back;
// BM_DialogListsFill the filling of the dialog's lists, where the rest of that cost is paid.
#include "records/messages.h"
#include "measures/measures.h"
#include "records/database.h"
#include "records/measure_blocks.h"
#include "reports/reports.h"
#include "ui/console_headless.h"
#include "ui/controls.h"
#include "ui/ui.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kMeasures = 100000;
constexpr int kEach = 10000;
constexpr int kKinds[] = {1, 2, 3, 4, 6, 7, 14, 26, 27};
constexpr int kOnePlot = 5000; // the plot of the single-plot report
constexpr int kOneYear = 1993;

std::string Name(const char* prefix, int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%06d", prefix, i);
    return buf;
}

using bench_support::kAgree;

// Measure i: its kind, plot, crop (the crop that stands on the plot) and date.
struct Planned {
    int kind, plot, year, month, day;
};
Planned PlanOf(int i) {
    return {kKinds[i % 9], 1 + (i / 9) % kEach, 1990 + (i / 7) % 8, 1 + i % 12, 1 + i % 28};
}

void BuildDatabase() {
    DbInitialise();
    DbOpen("");
    const int batch = 2000;
    for (int i = 0; i < kEach; ++i) {
        if (i % batch == 0) TxBegin();
        Plot p = PlotNew();
        p.name = Name("Gartling ", i);
        p.location = "Hof";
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
        RecAdd(kFileAgent, a);
        Crop c = CropNew();
        c.name = Name("Kultur ", i);
        c.plot = 1 + i; // crop i + 1 stands on plot i + 1
        c.begin_day = 1, c.begin_month = 3, c.begin_year = 1996;
        RecAdd(kFileCrop, c);
        if (i % batch == batch - 1) TxCommit();
    }
    for (int i = 0; i < kMeasures; ++i) {
        if (i % batch == 0) TxBegin();
        const Planned s = PlanOf(i);
        Measure m{};
        MeasureHead h{};
        h.plot = s.plot;
        h.crop = s.plot;
        h.year = static_cast<std::uint16_t>(s.year);
        h.month = static_cast<std::uint16_t>(s.month);
        h.day = static_cast<std::uint16_t>(s.day);
        h.kind = static_cast<std::uint16_t>(s.kind);
        MeasureHeadSet(m, h);
        if (s.kind == kMeasureFertilising) {
            using namespace fertilising;
            BlockSet(m, fertiliser, 1 + i % kEach);
            BlockSet(m, fertiliser_name, Name("Duenger ", i % kEach));
            BlockSet(m, rate, 5.0f);
            BlockSet(m, nitrogen, 12.0f);
            BlockSet(m, phosphorus, 8.0f);
            BlockSet(m, potassium, 16.0f);
            BlockSet(m, magnesium, 2.0f);
            BlockSet(m, unit, 3);
            BlockSet(m, spreading, 10);
            BlockSet(m, placement, 13);
        }
        DbMeasureRemark() = "Bemerkung zur Massnahme";
        RecAdd(kFileMeasure, m, MeasureDetailLength(s.kind));
        if (i % batch == batch - 1) TxCommit();
    }
}

void BuildSqlite(const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL;"
                 "CREATE TABLE plot(number INTEGER PRIMARY KEY, name TEXT, location TEXT);"
                 "CREATE UNIQUE INDEX plot_name ON plot(name);"
                 "CREATE TABLE crop(number INTEGER PRIMARY KEY, name TEXT, plot INT, grp INT,"
                 " bd INT, bm INT, byear INT);"
                 "CREATE INDEX crop_name ON crop(name, number);"
                 "CREATE INDEX crop_plot ON crop(plot);"
                 "CREATE TABLE measure(number INTEGER PRIMARY KEY, kind INT, plot INT, crop INT,"
                 " year INT, month INT, day INT, fert INT, fname TEXT, rate REAL, n REAL, p REAL,"
                 " k REAL, mg REAL, ca REAL, detail BLOB, remark TEXT);"
                 "CREATE INDEX m_kind ON measure(kind, plot, crop, year, month, day);"
                 "CREATE INDEX m_crop ON measure(crop, year, month, day);"
                 "CREATE INDEX m_date ON measure(year, month, day, crop);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO plot(name, location) VALUES(?, 'Hof')", -1, &st, nullptr);
    for (int i = 0; i < kEach; ++i) {
        sqlite3_bind_text(st, 1, Name("Gartling ", i).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(
        db, "INSERT INTO crop(name, plot, grp, bd, bm, byear) VALUES(?, ?, 0, 1, 3, 1996)", -1, &st,
        nullptr);
    for (int i = 0; i < kEach; ++i) {
        sqlite3_bind_text(st, 1, Name("Kultur ", i).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, 1 + i);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db,
                       "INSERT INTO measure(kind, plot, crop, year, month, day, fert, fname, rate,"
                       " n, p, k, mg, ca, detail, remark) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,"
                       " zeroblob(?), 'Bemerkung zur Massnahme')",
                       -1, &st, nullptr);
    for (int i = 0; i < kMeasures; ++i) {
        const Planned s = PlanOf(i);
        const bool f = s.kind == kMeasureFertilising;
        sqlite3_bind_int(st, 1, s.kind);
        sqlite3_bind_int(st, 2, s.plot);
        sqlite3_bind_int(st, 3, s.plot);
        sqlite3_bind_int(st, 4, s.year);
        sqlite3_bind_int(st, 5, s.month);
        sqlite3_bind_int(st, 6, s.day);
        sqlite3_bind_int(st, 7, f ? 1 + i % kEach : 0);
        sqlite3_bind_text(st, 8, f ? Name("Duenger ", i % kEach).c_str() : "", -1,
                          SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 9, f ? 5 : 0);
        sqlite3_bind_double(st, 10, f ? 12 : 0);
        sqlite3_bind_double(st, 11, f ? 8 : 0);
        sqlite3_bind_double(st, 12, f ? 16 : 0);
        sqlite3_bind_double(st, 13, f ? 2 : 0);
        sqlite3_bind_double(st, 14, 0);
        sqlite3_bind_int(st, 15, MeasureDetailLength(s.kind));
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The database and its SQLite twin, built once in a directory of their own; the database stays
// open for the benchmarks.
struct Fixture {
    fs::path dir, before;
    sqlite3* db = nullptr;
    Fixture() {
        char tmpl[] = "/tmp/gartling-reports-XXXXXX";
        dir = mkdtemp(tmpl);
        before = fs::current_path();
        fs::current_path(dir);
        MessagesInstall(&kAgree);
        BuildDatabase();
        BuildSqlite(dir / "same.sqlite");
        sqlite3_open((dir / "same.sqlite").c_str(), &db);
        sqlite3_exec(db, "PRAGMA cache_size=-32768;", nullptr, nullptr, nullptr);
    }
    ~Fixture() {
        sqlite3_close(db);
        DbClose();
        fs::current_path(before);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Fixture& Data() {
    static Fixture f;
    return f;
}

// The lists of the fertilising dialog as it opens; one plot line marked for the single report.
void DialogLists(bool one_plot) {
    SelectionListsClear();
    ListFill(kFillPlots, kFillReplace, 0, 0);
    ListFill(kFillCrops, kFillReplace, kCropsPlaced, 0);
    ListFill(kFillFertilisers, kFillReplace, 0, 0);
    if (one_plot)
        for (StrNode* n = SelectionList(SelList::plots); n; n = n->next)
            if (n->a == kOnePlot) strl_mark(n, 1);
}

// Mean seconds per report of our engine, all plots [0] and one plot [1], for the ratios.
double g_ours[2] = {0, 0};

void RunReport(benchmark::State& state, bool one_plot) {
    Data();
    DialogLists(one_plot);
    Selection sel;
    sel.dialog = EvaluationDialog(kEvalFertilising);
    if (one_plot) {
        sel.period = kChoiceSomePeriods;
        sel.from_day = sel.from_month = 1;
        sel.from_year = kOneYear;
        sel.to_day = 31;
        sel.to_month = 12;
        sel.to_year = kOneYear;
    }
    std::size_t lines = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto r = std::make_unique<Report>();
        if (ReportBuild(kEvalFertilising, sel, DetailOptions{}, {24, 12, 2026}, *r) != 0)
            std::abort();
        lines = r->lines.size();
        benchmark::DoNotOptimize(r->lines.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Taking the model down is not part of building it.
        state.PauseTiming();
        r.reset();
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(lines);
    g_ours[one_plot ? 1 : 0] = seconds / static_cast<double>(state.iterations());
    SelectionListsClear();
}

void BM_FertilisingAllPlots(benchmark::State& state) {
    RunReport(state, false);
}
void BM_FertilisingOnePlotOneYear(benchmark::State& state) {
    RunReport(state, true);
}

void RunSqlite(benchmark::State& state, bool one_plot) {
    Fixture& f = Data();
    const char* sql_all =
        "SELECT m.plot, m.crop, m.year, m.month, m.day, m.fname, m.rate, m.n, m.p, m.k, m.mg,"
        " m.ca, m.remark, c.name, c.bd, c.bm, c.byear, p.name, p.location,"
        " sum(m.n*m.rate) OVER (), sum(m.p*m.rate) OVER (), sum(m.k*m.rate) OVER (),"
        " sum(m.mg*m.rate) OVER (), sum(m.ca*m.rate) OVER ()"
        " FROM measure m JOIN crop c ON c.number = m.crop JOIN plot p ON p.number = m.plot"
        " WHERE m.kind = 1 AND c.plot > 0"
        " ORDER BY m.kind, m.plot, m.crop, m.year, m.month, m.day";
    const char* sql_one =
        "SELECT m.plot, m.crop, m.year, m.month, m.day, m.fname, m.rate, m.n, m.p, m.k, m.mg,"
        " m.ca, m.remark, c.name, c.bd, c.bm, c.byear, p.name, p.location,"
        " sum(m.n*m.rate) OVER (), sum(m.p*m.rate) OVER (), sum(m.k*m.rate) OVER (),"
        " sum(m.mg*m.rate) OVER (), sum(m.ca*m.rate) OVER ()"
        " FROM measure m JOIN crop c ON c.number = m.crop JOIN plot p ON p.number = m.plot"
        " WHERE m.kind = 1 AND m.plot = ?1 AND c.plot > 0"
        " AND m.year * 10000 + m.month * 100 + m.day BETWEEN ?2 AND ?3"
        " ORDER BY m.kind, m.plot, m.crop, m.year, m.month, m.day";
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(f.db, one_plot ? sql_one : sql_all, -1, &q, nullptr) != SQLITE_OK)
        std::abort();
    long rows = 0;
    double seconds = 0;
    sqlite3_exec(f.db, "BEGIN;", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (one_plot) {
            sqlite3_bind_int(q, 1, kOnePlot);
            sqlite3_bind_int(q, 2, kOneYear * 10000 + 101);
            sqlite3_bind_int(q, 3, kOneYear * 10000 + 1231);
        }
        rows = 0;
        double sum = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            ++rows;
            sum += sqlite3_column_double(q, 6);
            benchmark::DoNotOptimize(sqlite3_column_text(q, 13));
            benchmark::DoNotOptimize(sqlite3_column_text(q, 17));
            benchmark::DoNotOptimize(sqlite3_column_text(q, 12));
        }
        benchmark::DoNotOptimize(sum);
        sqlite3_reset(q);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    sqlite3_exec(f.db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_finalize(q);
    state.counters["rows"] = static_cast<double>(rows);
    const double theirs = seconds / static_cast<double>(state.iterations());
    if (g_ours[one_plot ? 1 : 0] > 0 && theirs > 0)
        state.counters["ours_per_sqlite"] = g_ours[one_plot ? 1 : 0] / theirs;
}

void BM_SqliteFertilisingAllPlots(benchmark::State& state) {
    RunSqlite(state, false);
}
void BM_SqliteFertilisingOnePlotOneYear(benchmark::State& state) {
    RunSqlite(state, true);
}

// The store's reads of the full fertilising report and nothing else: every fertilising measure
// along key 24, every crop and every plot along their number keys.
void BM_StoreFertilisingReads(benchmark::State& state) {
    Data();
    long n = 0;
    for (auto _ : state) {
        n = 0;
        Measure m;
        MeasureHead target;
        target.kind = kMeasureFertilising;
        for (int rc = RecFindFrom(kKeyMeasureKindPlot, target, m); rc == kDbOk;
             rc = RecNext(kFileMeasure, kKeyMeasureKindPlot, m)) {
            if (MeasureHeadGet(m).kind != kMeasureFertilising) break;
            ++n;
        }
        Crop c;
        for (int rc = RecFirst(kFileCrop, kKeyCropNumber, c); rc == kDbOk;
             rc = RecNext(kFileCrop, kKeyCropNumber, c))
            ++n;
        Plot p;
        for (int rc = RecFirst(kFilePlot, kKeyPlotNumber, p); rc == kDbOk;
             rc = RecNext(kFilePlot, kKeyPlotNumber, p))
            ++n;
        benchmark::DoNotOptimize(n);
    }
    state.counters["records"] = static_cast<double>(n);
}

// One line in the middle of the dialog's plot list marked and unmarked again while lines near
// both ends stay marked: the mark looks for its nearest marked neighbour about 5 000 lines away
// in both directions. In between, the marked lines are read in list order as a report reads them.
void BM_PlotListMark(benchmark::State& state) {
    Data();
    DialogLists(false);
    StrNode* list = SelectionList(SelList::plots);
    strl_mark(strl_nth(list, 10), 1);
    strl_mark(strl_nth(list, kEach - 10), 1);
    StrNode* line = strl_nth(list, kEach / 2);
    for (auto _ : state) {
        strl_mark(line, 1);
        int marked = 0;
        for (const StrNode* n = strl_first_marked(list); n; n = strl_next_marked(n))
            ++marked;
        benchmark::DoNotOptimize(marked);
        strl_mark(line, 0);
    }
    SelectionListsClear();
}

// The selection dialog's lists filled as the dialog opens them: 10 000 plot, crop and fertiliser
// lines each, with the bookkeeping the report reads its marks from instead of walking the lists.
void BM_DialogListsFill(benchmark::State& state) {
    Data();
    for (auto _ : state) {
        DialogLists(false);
        benchmark::DoNotOptimize(SelectionList(SelList::plots));
    }
    SelectionListsClear();
}

// One page step of a report window over 100 000 lines, drawing the page included.
void BM_ScrollPage(benchmark::State& state) {
    headless_install(25, true, 3);
    ui_look().clock_on = 0;
    ui_open(nullptr);
    ui_register_controls();
    Report r;
    r.title = " Bench ";
    for (int i = 0; i < 100000; ++i)
        ReportAdd(r, LineForm::labelled, ReportBlock::plot, "Name:", Name("Zeile ", i));
    const int slot = ReportWindowOpen(std::move(r));
    if (slot < 0) std::abort();
    bool down = true;
    for (auto _ : state) {
        if (ReportTopLine(slot) >= 100000 - 19) down = false;
        if (ReportTopLine(slot) == 0) down = true;
        ReportWindowKey(slot, down ? KEY_PGDN : KEY_PGUP);
    }
    ReportWindowsCloseAll();
    ui_close();
}

} // namespace

BENCHMARK(BM_FertilisingAllPlots)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteFertilisingAllPlots)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FertilisingOnePlotOneYear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteFertilisingOnePlotOneYear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreFertilisingReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlotListMark)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DialogListsFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
