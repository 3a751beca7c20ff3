// The measure editors with 10 000 crops on 1 000 plots, one of the plots carrying 500 of them.
//
// BM_EditorMarksPlotOf500Crops: the fertilising editor opened for a new measure on the in-memory
// console, the plot of the 500 crops marked in its plot list, up to the first moment the program
// waits for input again (the crop list then stands on the screen). The time is the processing
// time (CPU, user + system) of that course; closing the dialog is not counted.
//
// BM_Store500Measures and BM_Sqlite500Measures: one measure for each of the 500 crops in one
// durable transaction, the way the editors store them (every crop read for its plot), beside
// SQLite (WAL, synchronous=FULL) inserting the same 500 records with the four indexes of the
// measure member in one transaction. Wall-clock time, as the user waits for it.
#include "dialogs/dialogs.h"
#include "measures/measure_editor.h"
#include "measures/measures.h"
#include "records/database.h"
#include "records/measure_blocks.h"
#include "records/messages.h"
#include "ui/console.h"
#include "ui/console_headless.h"
#include "ui/controls.h"
#include "ui/desktop.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPlots = 1000;
constexpr int kCrops = 10000;
constexpr int kOnBigPlot = 500;

double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

std::string Name(const char* prefix, int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%05d", prefix, i);
    return buf;
}


struct Data {
    fs::path dir;
    std::vector<std::int32_t> big_plot_crops;
};

// The database in dir/daten: plot "Gartling 00000" (first by name) carries 500 crops, the other
// 9 500 crops are spread over the other 999 plots.
const Data& TheData() {
    static Data d = [] {
        Data out;
        char tmpl[] = "/tmp/gartling-measures-bench-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        out.dir = tmpl;
        fs::current_path(out.dir);
        MessagesInstall(&bench_support::kAgree);
        DbInitialise();
        DbOpen("");
        TxBegin();
        std::vector<std::int32_t> plots;
        for (int i = 0; i < kPlots; ++i) {
            Plot p = PlotNew();
            p.name = Name("Gartling ", i);
            p.location = "Nord";
            p.area = 5000;
            RecAdd(kFilePlot, p);
            plots.push_back(RecLastAddedNumber());
        }
        TxCommit();
        for (int i = 0; i < kCrops; ++i) {
            if (i % 2000 == 0) TxBegin();
            Crop c = CropNew();
            c.name = Name("Kultur ", (i * 7919) % 100000);
            c.plot = i < kOnBigPlot ? plots[0] : plots[1 + i % (kPlots - 1)];
            c.plants = 100;
            RecAdd(kFileCrop, c);
            if (i < kOnBigPlot) out.big_plot_crops.push_back(RecLastAddedNumber());
            if (i % 2000 == 1999) TxCommit();
        }
        TxBegin();
        Fertiliser f = FertiliserNew();
        f.name = "Blaukorn";
        DbMasterRemark().clear();
        RecAdd(kFileFertiliser, f);
        TxCommit();
        return out;
    }();
    return d;
}

// ---- the editor on the in-memory console ----------------------------------------------------

const Console* g_base = nullptr;
double g_idle_cpu = 0;
int g_crop_lines = 0;
bool g_on_screen = false;

// The first wait with nothing queued: the mark is handled and the screen flushed. The time is
// taken and ESC queued, which ends the dialog.
int IdleStops(int ms, int want) {
    if (headless_pending() == 0 && g_idle_cpu == 0) {
        g_idle_cpu = CpuMs();
        g_crop_lines = strl_count(SelectionList(SelList::crops));
        g_on_screen = headless_text().find("Alle Kulturen ausw") != std::string::npos;
        headless_key(KEY_ESC);
    }
    return g_base->wait(ms, want);
}

void BM_EditorMarksPlotOf500Crops(benchmark::State& state) {
    TheData();
    headless_install(25, true, 3);
    g_base = console_current();
    static Console scripted = *g_base;
    scripted.wait = IdleStops;
    console_install(&scripted);
    ui_look().clock_on = 0;
    ui_set_menu_hooks(nullptr);
    if (ui_open(nullptr) != 0) std::abort();
    ui_register_controls();
    for (auto _ : state) {
        g_idle_cpu = 0;
        headless_keys("."); // the plot list has the focus; its first line is the plot of 500
        const double start = CpuMs();
        DuengungBearbeiten(kEditNew, 0);
        state.SetIterationTime((g_idle_cpu - start) / 1e3);
    }
    state.counters["crop_lines"] = g_crop_lines; // 500 crops and the heading line
    state.counters["on_screen"] = g_on_screen ? 1 : 0;
    ui_close();
}
BENCHMARK(BM_EditorMarksPlotOf500Crops)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- storing 500 measures -------------------------------------------------------------------

Measure FertilisingMeasure() {
    Measure m;
    MeasureHead h;
    h.year = 2026, h.month = 4, h.day = 12, h.kind = kMeasureFertilising;
    MeasureHeadSet(m, h);
    BlockSet(m, fertilising::fertiliser, 1);
    BlockSet(m, fertilising::rate, 2.5f);
    BlockSet(m, fertilising::unit, std::int16_t{3});
    BlockSet(m, fertilising::fertiliser_name, "Blaukorn");
    BlockSet(m, fertilising::edit_mode, std::int16_t{kEditNew});
    return m;
}

void BM_Store500Measures(benchmark::State& state) {
    const Data& d = TheData();
    const MeasureBlock& block = *MeasureBlockOf(kMeasureFertilising);
    Measure m = FertilisingMeasure();
    DbMeasureRemark() = "Nach Regen\r";
    for (auto _ : state)
        if (MeasureStoreBlock(kEditNew, m, block, d.big_plot_crops) != 0) std::abort();
    state.SetItemsProcessed(state.iterations() * kOnBigPlot);
}
BENCHMARK(BM_Store500Measures)->Unit(benchmark::kMillisecond)->UseRealTime();

void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
        std::abort();
    }
}

void BM_Sqlite500Measures(benchmark::State& state) {
    const Data& d = TheData();
    const std::string file = (d.dir / "measures.sqlite").string();
    fs::remove(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db, "PRAGMA synchronous=FULL");
    Exec(db, "CREATE TABLE measure (number INTEGER, plot INTEGER, crop INTEGER, year INTEGER,"
             " month INTEGER, day INTEGER, kind INTEGER, stored BLOB)");
    Exec(db, "CREATE UNIQUE INDEX msn_nr ON measure(number)");
    Exec(db, "CREATE INDEX msn_art ON measure(kind, plot, crop, year, month, day)");
    Exec(db, "CREATE INDEX msn_kdat ON measure(crop, year, month, day)");
    Exec(db, "CREATE INDEX msn_datm ON measure(year, month, day, crop)");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO measure VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &ins,
                       nullptr);
    Measure m = FertilisingMeasure();
    const int plot = 1;
    std::int64_t number = 0;
    std::vector<std::uint8_t> stored;
    for (auto _ : state) {
        Exec(db, "BEGIN");
        for (const std::int32_t crop : d.big_plot_crops) {
            MeasureHead h = MeasureHeadGet(m);
            h.number = static_cast<std::int32_t>(++number);
            h.crop = crop;
            h.plot = plot;
            MeasureHeadSet(m, h);
            MeasureToStored(m, MeasureDetailLength(kMeasureFertilising), "Nach Regen\r", 2026,
                            stored);
            sqlite3_bind_int64(ins, 1, number);
            sqlite3_bind_int(ins, 2, plot);
            sqlite3_bind_int(ins, 3, crop);
            sqlite3_bind_int(ins, 4, h.year);
            sqlite3_bind_int(ins, 5, h.month);
            sqlite3_bind_int(ins, 6, h.day);
            sqlite3_bind_int(ins, 7, h.kind);
            sqlite3_bind_blob(ins, 8, stored.data(), static_cast<int>(stored.size()),
                              SQLITE_TRANSIENT);
            if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
            sqlite3_reset(ins);
        }
        Exec(db, "COMMIT");
    }
    sqlite3_finalize(ins);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kOnBigPlot);
}
BENCHMARK(BM_Sqlite500Measures)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!TheData().dir.empty()) {
        DbClose();
        fs::current_path("/");
        fs::remove_all(TheData().dir);
    }
    return 0;
}
