// The store against SQLite on 100 000 measure-like records with the four measure indexes:
// adds, point reads by number, a full scan along the date index, deletes of every third record.
// Neither side syncs (SQLite: journal_mode=MEMORY, synchronous=OFF). The process's peak memory
// covers every benchmark it ran, so each side's is taken from a process running that benchmark
// alone (--benchmark_filter under /usr/bin/time).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "records/filesets.h"
#include "store/bytes.h"
#include "store/store.h"

namespace st = gartling::store;

namespace {

constexpr int kRecords = 100000;
// 22 is passed wherever a record is added, fetched or deleted; 23 and 26 pick the key that a
// lookup by number or the date scan runs along.
constexpr int kMeasure = 22, kKeyNumber = 23, kKeyDate = 26;

struct Measure {
    uint32_t plot, crop;
    uint16_t year, month, day, kind;
};

// Built once from a fixed seed and then shared, so both stores load the same records in the same
// order and every run of the program sees the same data.
const std::vector<Measure>& measures() {
    static std::vector<Measure> m = [] {
        std::mt19937 rng(42);
        std::vector<Measure> v(kRecords);
        // The elements of a braced list are evaluated left to right, so the six draws per record
        // fall in a fixed order. Ranges: plot 4 to 503, crop 3 to 3002, year 1990 to 1999, day 1
        // to 28 so that the date exists in every month, kind either 1 or 26.
        for (auto& x : v)
            x = {uint32_t(rng() % 500 + 4),   uint32_t(rng() % 3000 + 3),
                 uint16_t(1990 + rng() % 10), uint16_t(1 + rng() % 12),
                 uint16_t(1 + rng() % 28),    uint16_t(rng() % 2 ? 1 : 26)};
        return v;
    }();
    return m;
}

// Record image of 99 bytes: the head fields in bytes 4 to 19, 68 zero bytes from 20 to 87, the
// remark from 88. Bytes 0 to 3 stay zero here. The copy takes the ten characters without their
// terminator; byte 98, zero from the start, ends the text.
std::vector<uint8_t> stored(const Measure& m) {
    std::vector<uint8_t> r(20 + 68 + 11, 0);
    st::put32(r.data() + 4, m.plot);
    st::put32(r.data() + 8, m.crop);
    st::put16(r.data() + 12, m.year);
    st::put16(r.data() + 14, m.month);
    st::put16(r.data() + 16, m.day);
    st::put16(r.data() + 18, m.kind);
    std::memcpy(r.data() + 88, "Bemerkung.", 10);
    return r;
}

// mkdtemp writes the final name into its argument, hence the writable array. Callers append file
// names directly, so the trailing slash is part of the result.
std::string temp_dir() {
    char tmpl[] = "/tmp/gartling-bench-XXXXXX";
    return std::string(mkdtemp(tmpl)) + "/";
}

// --- our store -----------------------------------------------------------------------------

struct Ours {
    std::string dir = temp_dir();
    st::Store s;
    // Numbers returned by add_record, in load order: numbers[i] belongs to measures()[i]. The
    // point reads and deletes look records up through it.
    std::vector<uint32_t> numbers;
    Ours() {
        st::create_container(s, 28, ContainerPath(dir), 4096, kContainerModeBits);
        st::create_set(s, MemberSet(kMeasure, dir));
    }
    ~Ours() {
        // The store is closed before its directory is removed from under it.
        st::close_all(s);
        std::filesystem::remove_all(dir);
    }
    void add_all() {
        for (auto& m : measures()) {
            auto r = stored(m);
            uint32_t n;
            // A non-zero result means failure; the run stops rather than time an incomplete load.
            if (st::add_record(s, kMeasure, r.data(), r.size(), &n)) std::abort();
            numbers.push_back(n);
        }
    }
};

// --- SQLite --------------------------------------------------------------------------------

struct Lite {
    std::string dir = temp_dir();
    sqlite3* db = nullptr;
    Lite() {
        sqlite3_open((dir + "bench.db").c_str(), &db);
        exec("PRAGMA journal_mode=MEMORY");
        exec("PRAGMA synchronous=OFF");
        // The memory one of our files has for its page frames and decoded nodes (32 MiB).
        exec("PRAGMA cache_size=-32768");
        // An INTEGER PRIMARY KEY is SQLite's row id, so lookups by nr need no index of their own.
        // With the three indexes below that makes the four access paths being compared.
        exec("CREATE TABLE m (nr INTEGER PRIMARY KEY, plot INT, crop INT, year INT, month INT, "
             "day INT, kind INT, rest BLOB)");
        // The indexes exist before the load, so each insert also pays for their upkeep.
        exec("CREATE INDEX m_gtlg ON m (kind, plot, crop, year, month, day)");
        exec("CREATE INDEX m_kdat ON m (crop, year, month, day)");
        exec("CREATE INDEX m_datm ON m (year, month, day, crop)");
    }
    ~Lite() {
        sqlite3_close(db);
        std::filesystem::remove_all(dir);
    }
    void exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    }
    void add_all() {
        sqlite3_stmt* st;
        sqlite3_prepare_v2(db, "INSERT INTO m VALUES (?,?,?,?,?,?,?,?)", -1, &st, nullptr);
        // Numbers run from 3 to 100002: measures()[i] gets nr 3 + i. The point reads and deletes
        // below rely on this offset.
        int nr = 3;
        // One transaction for the whole load: SQLite's fastest way, no work per statement commit.
        exec("BEGIN");
        for (auto& m : measures()) {
            auto r = stored(m);
            sqlite3_bind_int(st, 1, nr++);
            sqlite3_bind_int(st, 2, int(m.plot));
            sqlite3_bind_int(st, 3, int(m.crop));
            sqlite3_bind_int(st, 4, m.year);
            sqlite3_bind_int(st, 5, m.month);
            sqlite3_bind_int(st, 6, m.day);
            sqlite3_bind_int(st, 7, m.kind);
            // The first 20 bytes are left out because their fields have columns of their own; 79
            // remain. SQLITE_STATIC makes SQLite use the bytes in place, which holds because r
            // lives until after the step and the next round binds again before stepping.
            sqlite3_bind_blob(st, 8, r.data() + 20, int(r.size() - 20), SQLITE_STATIC);
            if (sqlite3_step(st) != SQLITE_DONE) std::abort();
            // A statement that has been stepped refuses new bindings until it is reset.
            sqlite3_reset(st);
        }
        exec("COMMIT");
        sqlite3_finalize(st);
    }
};

void Add_Store(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that the store can be destroyed while the clock is paused; a plain
        // local would close and delete its directory at the end of the scope, with timing running
        // again.
        auto o = std::make_unique<Ours>();
        state.ResumeTiming();
        o->add_all();
        // Inside the timed part, as the counterpart of the COMMIT that ends SQLite's load.
        st::flush_all(o->s);
        state.PauseTiming();
        o.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void Add_SQLite(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto l = std::make_unique<Lite>();
        state.ResumeTiming();
        l->add_all();
        state.PauseTiming();
        l.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void PointRead_Store(benchmark::State& state) {
    Ours o;
    o.add_all();
    // Same seed as on the SQLite side, so both read the same records in the same order: a draw
    // that gives 7 reads numbers[7] here and nr 10 there, both the eighth measure.
    std::mt19937 rng(1);
    std::vector<uint8_t> buf(4116);
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            uint8_t t[4];
            st::put32(t, o.numbers[rng() % o.numbers.size()]);
            size_t len;
            // read_equal finds the record by key and makes it current; only then can read_current
            // fetch its bytes.
            if (st::read_equal(o.s, kKeyNumber, t) ||
                st::read_current(o.s, kMeasure, buf.data(), buf.size(), &len))
                std::abort();
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void PointRead_SQLite(benchmark::State& state) {
    Lite l;
    l.add_all();
    sqlite3_stmt* q;
    sqlite3_prepare_v2(l.db, "SELECT * FROM m WHERE nr = ?", -1, &q, nullptr);
    std::mt19937 rng(1);
    // One read transaction around the loop: otherwise every SELECT takes its locks and checks
    // the journal and the header again, work our reads never do.
    l.exec("BEGIN");
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            sqlite3_bind_int(q, 1, int(3 + rng() % kRecords));
            if (sqlite3_step(q) != SQLITE_ROW) std::abort();
            // Column 7, counted from 0, is the blob; asking for it makes the read deliver the
            // record's content and not just find the row.
            benchmark::DoNotOptimize(sqlite3_column_blob(q, 7));
            sqlite3_reset(q);
        }
    }
    l.exec("COMMIT");
    sqlite3_finalize(q);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void ScanDate_Store(benchmark::State& state) {
    Ours o;
    o.add_all();
    std::vector<uint8_t> buf(4116);
    for (auto _ : state) {
        int n = 0;
        size_t len;
        // Any non-zero result ends the loop, the end of the key as well as an error; the count
        // check afterwards tells a full scan from a short one.
        for (int r = st::read_first(o.s, kKeyDate); r == 0; r = st::read_next(o.s, kKeyDate)) {
            st::read_current(o.s, kMeasure, buf.data(), buf.size(), &len);
            ++n;
        }
        if (n != kRecords) std::abort();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void ScanDate_SQLite(benchmark::State& state) {
    Lite l;
    l.add_all();
    sqlite3_stmt* q;
    // The order matches the columns of m_datm, so SQLite can walk that index instead of sorting.
    sqlite3_prepare_v2(l.db, "SELECT * FROM m ORDER BY year, month, day, crop", -1, &q, nullptr);
    for (auto _ : state) {
        int n = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_blob(q, 7));
            ++n;
        }
        // Rewinds the query so that the next iteration scans from the start again.
        sqlite3_reset(q);
        if (n != kRecords) std::abort();
    }
    sqlite3_finalize(q);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Deleting uses up the data, so each iteration loads a new store with the clock paused.
void DeleteThird_Store(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto o = std::make_unique<Ours>();
        o->add_all();
        // The adds reach the file before timing starts, as SQLite's commit of them does.
        st::flush_all(o->s);
        state.ResumeTiming();
        for (size_t i = 0; i < o->numbers.size(); i += 3) {
            uint8_t t[4];
            st::put32(t, o->numbers[i]);
            if (st::read_equal(o->s, kKeyNumber, t) || st::delete_current(o->s, kMeasure))
                std::abort();
        }
        st::flush_all(o->s);
        state.PauseTiming();
        o.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kRecords / 3));
}

void DeleteThird_SQLite(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto l = std::make_unique<Lite>();
        l->add_all();
        sqlite3_stmt* q;
        sqlite3_prepare_v2(l->db, "DELETE FROM m WHERE nr = ?", -1, &q, nullptr);
        state.ResumeTiming();
        l->exec("BEGIN");
        for (int i = 0; i < kRecords; i += 3) {
            // Picks the same records as the store side: i = 3 gives nr 6, the fourth measure,
            // which is numbers[3] there.
            sqlite3_bind_int(q, 1, 3 + i);
            if (sqlite3_step(q) != SQLITE_DONE) std::abort();
            sqlite3_reset(q);
        }
        l->exec("COMMIT");
        state.PauseTiming();
        // Must come before the connection goes: sqlite3_close refuses to close while a prepared
        // statement is still open.
        sqlite3_finalize(q);
        l.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kRecords / 3));
}

} // namespace

// Each iteration already covers the whole record set, so a fixed three are enough and keep the
// untimed loads few. The times are per iteration; the item rate gives the figure per record.
BENCHMARK(Add_Store)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Add_SQLite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PointRead_Store)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PointRead_SQLite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ScanDate_Store)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ScanDate_SQLite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DeleteThird_Store)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DeleteThird_SQLite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
