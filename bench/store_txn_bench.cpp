// Transactions and rebuild of the store beside SQLite (WAL, synchronous=FULL, the same 32 MiB of
// page memory, BEGIN and COMMIT prepared) on the same records and indexes: durable single-record
// commits, 10 000 records per transaction, and the rebuild of a 100 000-record member (its data
// walk, three indexes and the structure check) against REINDEX of the same three indexes. The
// single-record commits and the rebuild also run in turns, one of each, for a ratio that holds
// on a busy machine.
//
// Extra modes for measurements outside Google Benchmark:
//   --commits DIR N    N single-record commits (for strace -c -e trace=fsync,fdatasync); prints
//                      the store's own count of log and data-file syncs
//   --build DIR N      a database whose first member holds N records
//   --sqlite-build DIR N  the same records in DIR/k.db, with the same three indexes (for the
//                      structure check against PRAGMA integrity_check)
//   --rebuild DIR      rebuilds that member and prints the time and peak resident memory at
//                      each step
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "store/internal.h"
#include "store/rebuild.h"
#include "store/store.h"
#include "store/txn.h"

namespace st = gartling::store;

namespace {

constexpr int kSet = 40;

st::FileSetDef def_in(const std::string& dir) {
    st::FileSetDef d;
    std::string host = dir + "/gartling.dat!";
    d.name = host + "bench";
    d.file_number = kSet;
    d.record_length = 12;
    d.data_mode = 0x36;
    d.index_mode = 0x30;
    st::IndexDef serial, name, value;
    serial.file_name = host + "b_s.idx";
    serial.key_length = 4;
    serial.segments = {{0, 4, st::kSegSerial}};
    name.file_name = host + "b_n.idx";
    name.key_length = 25;
    name.key_type = st::kKeyPad;
    name.empty_char = 32;
    name.segments = {{0, 25, st::kSegTextUpper}};
    value.file_name = host + "b_v.idx";
    value.key_length = 8;
    value.duplicates = true;
    value.segments = {{4, 4, st::kSegInteger}};
    d.indexes = {serial, name, value};
    return d;
}

std::vector<uint8_t> record(uint64_t i) {
    std::vector<uint8_t> r(12, 0);
    uint32_t v = uint32_t(i * 2654435761u % 1000);
    for (int b = 0; b < 4; ++b)
        r[4 + b] = uint8_t(v >> (8 * b));
    char name[32];
    std::snprintf(name, sizeof name, "Kultur %010llu", (unsigned long long)(i * 7919 % 100000007));
    r.insert(r.end(), name, name + std::strlen(name) + 1);
    r.insert(r.end(), 40, 'x');
    r.push_back(0);
    return r;
}

struct StoreDb {
    std::string dir;
    st::Store s;
    explicit StoreDb(const std::string& d, bool create) : dir(d) {
        st::InitParams p;
        p.dir = dir;
        if (st::initialise(s, p)) std::abort();
        std::string c = dir + "/gartling.dat";
        if (create) {
            if (st::create_container(s, 28, c, 4096, 0x232) || st::create_set(s, def_in(dir)))
                std::abort();
        } else if (st::open_container(s, 28, c, 0x232) || st::open_set(s, def_in(dir))) {
            std::abort();
        }
    }
    ~StoreDb() { st::shutdown(s); }
    void add(uint64_t i) {
        auto r = record(i);
        if (st::add_record(s, kSet, r.data(), r.size())) std::abort();
    }
};

struct SqlDb {
    sqlite3* db = nullptr;
    sqlite3_stmt* ins = nullptr;
    sqlite3_stmt* begin_st = nullptr; // prepared once: not parsed again for every commit
    sqlite3_stmt* commit_st = nullptr;
    explicit SqlDb(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        // The same memory as one of our files has for its page frames and decoded nodes.
        exec("PRAGMA cache_size=-32768");
        exec("CREATE TABLE IF NOT EXISTS k(serial INTEGER PRIMARY KEY, value INTEGER, tag INTEGER,"
             " name TEXT COLLATE NOCASE UNIQUE, filler TEXT)");
        exec("CREATE INDEX IF NOT EXISTS k_value ON k(value)");
        sqlite3_prepare_v2(db, "INSERT INTO k(value, tag, name, filler) VALUES(?,0,?,?)", -1, &ins,
                           nullptr);
        sqlite3_prepare_v2(db, "BEGIN", -1, &begin_st, nullptr);
        sqlite3_prepare_v2(db, "COMMIT", -1, &commit_st, nullptr);
    }
    ~SqlDb() {
        sqlite3_finalize(begin_st);
        sqlite3_finalize(commit_st);
        sqlite3_finalize(ins);
        sqlite3_close(db);
    }
    void exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql, err);
            std::abort();
        }
    }
    static void step(sqlite3_stmt* st) {
        if (sqlite3_step(st) != SQLITE_DONE) std::abort();
        sqlite3_reset(st);
    }
    void begin() { step(begin_st); }
    void commit() { step(commit_st); }
    void add(uint64_t i) {
        auto r = record(i);
        uint32_t v = r[4] | (r[5] << 8);
        sqlite3_bind_int(ins, 1, int(v));
        sqlite3_bind_text(ins, 2, reinterpret_cast<const char*>(r.data() + 12), -1,
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 3, std::string(40, 'x').c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
        sqlite3_reset(ins);
    }
};

std::string temp_dir() {
    char t[] = "/tmp/gartling-bench-XXXXXX";
    if (!mkdtemp(t)) std::abort();
    return t;
}

void BM_StoreSingleRecordCommit(benchmark::State& state) {
    std::string dir = temp_dir();
    {
        StoreDb db(dir, true);
        uint64_t i = 0;
        for (auto _ : state) {
            st::begin_transaction(db.s);
            db.add(i++);
            if (st::commit_transaction(db.s)) std::abort();
        }
        state.counters["commits/s"] = benchmark::Counter(double(i), benchmark::Counter::kIsRate);
        auto stats = st::txn_stats(db.s);
        state.counters["log_syncs/commit"] = double(stats.log_syncs) / double(i ? i : 1);
        state.counters["data_syncs/commit"] = double(stats.data_syncs) / double(i ? i : 1);
        state.counters["log_bytes/commit"] = double(stats.log_bytes) / double(i ? i : 1);
    }
    std::filesystem::remove_all(dir);
}

void BM_SqliteSingleRecordCommit(benchmark::State& state) {
    std::string dir = temp_dir();
    {
        SqlDb db(dir + "/k.db");
        uint64_t i = 0;
        for (auto _ : state) {
            db.begin();
            db.add(i++);
            db.commit();
        }
        state.counters["commits/s"] = benchmark::Counter(double(i), benchmark::Counter::kIsRate);
    }
    std::filesystem::remove_all(dir);
}

// The two single-record commits taken in turns, so that both meet the same load on a shared
// disk: the ratio of their mean times is the figure the separate runs above only approximate
// when the machine is busy.
void BM_SingleRecordCommitInTurns(benchmark::State& state) {
    std::string dir = temp_dir();
    {
        StoreDb store(dir, true);
        SqlDb sql(dir + "/k.db");
        uint64_t i = 0;
        double store_s = 0, sql_s = 0;
        using Clock = std::chrono::steady_clock;
        for (auto _ : state) {
            auto t0 = Clock::now();
            st::begin_transaction(store.s);
            store.add(i);
            if (st::commit_transaction(store.s)) std::abort();
            auto t1 = Clock::now();
            sql.begin();
            sql.add(i);
            sql.commit();
            auto t2 = Clock::now();
            store_s += std::chrono::duration<double>(t1 - t0).count();
            sql_s += std::chrono::duration<double>(t2 - t1).count();
            ++i;
        }
        double n = double(i ? i : 1);
        state.counters["store_us"] = store_s / n * 1e6;
        state.counters["sqlite_us"] = sql_s / n * 1e6;
        state.counters["speed_vs_sqlite"] = store_s > 0 ? sql_s / store_s : 0;
        state.counters["log_syncs/commit"] = double(st::txn_stats(store.s).log_syncs) / n;
    }
    std::filesystem::remove_all(dir);
}

void BM_Store10000PerTransaction(benchmark::State& state) {
    std::string dir = temp_dir();
    {
        StoreDb db(dir, true);
        uint64_t i = 0;
        for (auto _ : state) {
            st::begin_transaction(db.s);
            for (int k = 0; k < 10000; ++k)
                db.add(i++);
            if (st::commit_transaction(db.s)) std::abort();
        }
        state.counters["records/s"] = benchmark::Counter(double(i), benchmark::Counter::kIsRate);
    }
    std::filesystem::remove_all(dir);
}

void BM_Sqlite10000PerTransaction(benchmark::State& state) {
    std::string dir = temp_dir();
    {
        SqlDb db(dir + "/k.db");
        uint64_t i = 0;
        for (auto _ : state) {
            db.begin();
            for (int k = 0; k < 10000; ++k)
                db.add(i++);
            db.commit();
        }
        state.counters["records/s"] = benchmark::Counter(double(i), benchmark::Counter::kIsRate);
    }
    std::filesystem::remove_all(dir);
}

void build_store(const std::string& dir, uint64_t n) {
    StoreDb db(dir, true);
    for (uint64_t i = 0; i < n;) {
        st::begin_transaction(db.s);
        for (int k = 0; k < 10000 && i < n; ++k)
            db.add(i++);
        if (st::commit_transaction(db.s)) std::abort();
    }
}

// One rebuild of the bench member, as a program would run it after an open that found the set
// flagged: its own store, opened and shut down again.
void rebuild_once(const std::string& dir) {
    st::Store s;
    st::InitParams p;
    p.dir = dir;
    st::initialise(s, p);
    if (st::open_container(s, 28, dir + "/gartling.dat", 0x232)) std::abort();
    st::RebuildOptions opt;
    opt.progress = [](void*, const std::string&) {};
    st::RebuildReport rep;
    if (st::rebuild_set(s, def_in(dir), ".dat", ".idx", &opt, &rep) || rep.keys != 300000)
        std::abort();
    st::shutdown(s);
}

// The same 100 000 records in SQLite with the same three indexes. Our rebuild makes three
// indexes (serial, name, value); SQLite keeps the serial in its table's own tree, so an index
// of it is added to give REINDEX the same three to build.
void build_sqlite(SqlDb& db, uint64_t n) {
    for (uint64_t i = 0; i < n;) {
        db.begin();
        for (int k = 0; k < 10000 && i < n; ++k)
            db.add(i++);
        db.commit();
    }
    db.exec("CREATE UNIQUE INDEX IF NOT EXISTS k_serial ON k(serial)");
}

// REINDEX under the same conditions as rebuild_once: a connection of its own, opened with a cold
// cache and closed again (its close checkpoints the log, as our shutdown does).
void reindex_once(const std::string& path) {
    SqlDb db(path);
    db.exec("REINDEX k");
}

void BM_StoreRebuild100k(benchmark::State& state) {
    std::string dir = temp_dir();
    build_store(dir, 100000);
    for (auto _ : state)
        rebuild_once(dir);
    std::filesystem::remove_all(dir);
}

void BM_SqliteReindex100k(benchmark::State& state) {
    std::string dir = temp_dir();
    {
        SqlDb db(dir + "/k.db");
        build_sqlite(db, 100000);
    }
    for (auto _ : state)
        reindex_once(dir + "/k.db");
    std::filesystem::remove_all(dir);
}

// The rebuild and REINDEX taken in turns, so that both meet the same load on a shared machine:
// the ratio of their times within one run.
void BM_RebuildInTurns(benchmark::State& state) {
    std::string dir = temp_dir();
    build_store(dir, 100000);
    {
        SqlDb sql(dir + "/k.db");
        build_sqlite(sql, 100000);
    }
    {
        double store_s = 0, sql_s = 0;
        using Clock = std::chrono::steady_clock;
        for (auto _ : state) {
            auto t0 = Clock::now();
            rebuild_once(dir);
            auto t1 = Clock::now();
            reindex_once(dir + "/k.db");
            auto t2 = Clock::now();
            store_s += std::chrono::duration<double>(t1 - t0).count();
            sql_s += std::chrono::duration<double>(t2 - t1).count();
        }
        const double n = double(state.iterations() ? state.iterations() : 1);
        state.counters["store_ms"] = store_s / n * 1e3;
        state.counters["sqlite_ms"] = sql_s / n * 1e3;
        state.counters["speed_vs_sqlite"] = store_s > 0 ? sql_s / store_s : 0;
    }
    std::filesystem::remove_all(dir);
}

// Durability waits on the disk: rates are per second of wall-clock time.
BENCHMARK(BM_StoreSingleRecordCommit)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SqliteSingleRecordCommit)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SingleRecordCommitInTurns)->Unit(benchmark::kMicrosecond)->MinTime(4.0)->UseRealTime();
BENCHMARK(BM_Store10000PerTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite10000PerTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreRebuild100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SqliteReindex100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RebuildInTurns)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--commits") == 0) {
        StoreDb db(argv[2], true);
        uint64_t n = std::strtoull(argv[3], nullptr, 10);
        for (uint64_t i = 0; i < n; ++i) {
            st::begin_transaction(db.s);
            db.add(i);
            if (st::commit_transaction(db.s)) return 1;
        }
        auto t = st::txn_stats(db.s);
        std::printf("%llu commits: %llu log syncs, %llu data-file syncs (%llu checkpoints), "
                    "%llu log bytes\n",
                    (unsigned long long)n, (unsigned long long)t.log_syncs,
                    (unsigned long long)t.data_syncs, (unsigned long long)t.checkpoints,
                    (unsigned long long)t.log_bytes);
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "--build") == 0) {
        build_store(argv[2], std::strtoull(argv[3], nullptr, 10));
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "--sqlite-build") == 0) {
        SqlDb db(std::string(argv[2]) + "/k.db");
        build_sqlite(db, std::strtoull(argv[3], nullptr, 10));
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--rebuild") == 0) {
        std::string dir = argv[2];
        st::Store s;
        st::InitParams p;
        p.dir = dir;
        st::initialise(s, p);
        if (st::open_container(s, 28, dir + "/gartling.dat", 0x232)) return 1;
        st::RebuildOptions opt;
        opt.user = &s;
        static const auto t0 = std::chrono::steady_clock::now();
        opt.progress = [](void* user, const std::string& text) {
            struct rusage ru;
            getrusage(RUSAGE_SELF, &ru);
            std::printf("%7.1f ms  ", std::chrono::duration<double, std::milli>(
                                          std::chrono::steady_clock::now() - t0)
                                          .count());
            size_t frames = 0;
            for (auto& [path, p] : static_cast<st::Store*>(user)->phys)
                frames += p->cache.frames.size();
            auto t = st::txn_stats(*static_cast<st::Store*>(user));
            std::printf("%s (peak RSS so far %ld KiB, %zu cached pages, %llu commits)\n",
                        text.c_str(), ru.ru_maxrss, frames, (unsigned long long)t.commits);
        };
        st::RebuildReport rep;
        int r = st::rebuild_set(s, def_in(dir), ".dat", ".idx", &opt, &rep);
        st::shutdown(s);
        struct rusage ru;
        getrusage(RUSAGE_SELF, &ru);
        std::printf("rebuild %d: %llu records, %llu keys, %llu runs, peak RSS %ld KiB\n", r,
                    (unsigned long long)rep.records, (unsigned long long)rep.keys,
                    (unsigned long long)rep.sort_runs, ru.ru_maxrss);
        return r ? 1 : 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
