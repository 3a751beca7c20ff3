// Backup and restore of a database of 100 000 measures and 10 000 records of every other kind.
//
//  - Backup: in each round, in turn, the six backup files written (and synced) from the open
//    database, and the floors: the same six files copied as `cp` copies them (a new file each,
//    filled by copy_file_range), in this process, so that the start of a program is not counted
//    as copying. Each floor once as it is and once made durable (every copy and the directory
//    synced), as the backup is: the fair floor, since the backup syncs every file it writes.
//    The backup replaces the previous backup files, so the main floors replace previous copies
//    the same way (removing them is part of the time); the floors into an empty directory show
//    the copying alone.
//  - Restore_Store: the six files read, checked and added in one transaction into an empty
//    database, beside Restore_SQLite: the same records with the same indexes inserted by SQLite
//    in one transaction (WAL, synchronous=FULL).
// Every run's time is kept; at the end each one's median and range are printed, with the ratios
// of the medians (and of the extremes) for backup / cp, backup / cp + sync and restore / SQLite,
// and the restore's split into reading and checking, adding, and committing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "records/messages.h"
#include "exchange/exchange_files.h"
#include "records/database.h"
#include "records/database_internal.h"
#include "records/measure_blocks.h"
#include "store/store.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMasters = 10000;
constexpr int kMeasures = 100000;

int AnswerYes(int, std::string_view, int) {
    return kButtonYes;
}
const MessageFunctions kYes = {AnswerYes, nullptr, nullptr, nullptr, nullptr};

const fs::path& Root() {
    static fs::path root = [] {
        std::string t = (fs::temp_directory_path() / "gartling-xbench-XXXXXX").string();
        if (!mkdtemp(t.data())) std::abort();
        return fs::path(t);
    }();
    return root;
}

std::string BackupPath(int member) {
    return (Root() / "Backup" / (std::to_string(member) + ".dat")).string();
}

void OpenDb(const fs::path& dir) {
    DbClose();
    DbReset();
    DbInitialise();
    DbOpen(dir.string());
}

std::string Name(const char* prefix, int i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s %07d", prefix, (i * 7919) % 1000003);
    return buf;
}

// The source database and one backup of it, made once.
void Prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    MessagesInstall(&kYes);
    fs::create_directories(Root() / "Backup");
    OpenDb(Root() / "quelle");
    for (int i = 0; i < kMasters; ++i) {
        if (i % 5000 == 0) TxBegin();
        Plot p = PlotNew();
        p.name = Name("Gartling", i);
        p.area = 1000 + i;
        p.location = "Nord";
        RecAdd(kFilePlot, p);
        Crop c = CropNew();
        c.name = Name("Kultur", i);
        c.plot = 1 + i;
        c.group = 1 + i;
        c.begin_year = 2020;
        c.plants = 1000;
        RecAdd(kFileCrop, c);
        CropGroup g = GroupNew();
        g.name = Name("Gruppe", i);
        RecAdd(kFileGroup, g);
        Fertiliser f = FertiliserNew();
        f.name = Name("Dünger", i);
        DbMasterRemark() = "Bemerkung";
        RecAdd(kFileFertiliser, f);
        Agent a = AgentNew();
        a.name = Name("Mittel", i);
        RecAdd(kFileAgent, a);
        if (i % 5000 == 4999) TxCommit();
    }
    static const std::uint16_t kinds[] = {1, 2, 3, 4, 6, 7, 14, 26, 27};
    DbMeasureRemark() = "auf dem Gartling";
    for (int i = 0; i < kMeasures; ++i) {
        if (i % 10000 == 0) TxBegin();
        Measure m;
        MeasureHead h;
        h.plot = 1 + i % kMasters;
        h.crop = 1 + (i * 31) % kMasters;
        h.year = static_cast<std::uint16_t>(2015 + i % 10);
        h.month = static_cast<std::uint16_t>(1 + i % 12);
        h.day = static_cast<std::uint16_t>(1 + i % 28);
        h.kind = kinds[i % 9];
        MeasureHeadSet(m, h);
        RecAdd(kFileMeasure, m, MeasureDetailLength(h.kind));
        if (i % 10000 == 9999) TxCommit();
    }
    // The backup the restores read, also when the backup benchmark is not run.
    const int all[kBackupMembers] = {1, 1, 1, 1, 1, 1};
    int failed = 0;
    if (BackupMembers(DbStore(), all, BackupPath, nullptr, &failed) != 0) std::abort();
}

std::uintmax_t BackupBytes() {
    std::uintmax_t n = 0;
    for (int i = 0; i < kBackupMembers; ++i)
        n += fs::file_size(BackupPath(i));
    return n;
}

// Wall-clock seconds of every run of each benchmark.
std::vector<double> g_backup, g_cp, g_cp_sync, g_cp_empty, g_cp_sync_empty, g_restore, g_sqlite,
    g_read, g_add, g_commit;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string CopyPath(const fs::path& dir, int member) {
    return (dir / (std::to_string(member) + ".dat")).string();
}

// Each backup file copied into a new file in `dir` with the calls cp makes (open, create
// exclusively, copy_file_range to the end); with `durable` every copy and the directory
// synced. The previous copies are removed first: inside the time when `replacing`. Seconds.
double CopyFiles(const fs::path& dir, bool durable, bool replacing) {
    auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < kBackupMembers; ++i)
        ::unlink(CopyPath(dir, i).c_str());
    if (!replacing) t = std::chrono::steady_clock::now();
    for (int i = 0; i < kBackupMembers; ++i) {
        const int in = ::open(BackupPath(i).c_str(), O_RDONLY | O_CLOEXEC);
        const int out =
            ::open(CopyPath(dir, i).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (in < 0 || out < 0) std::abort();
        ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
        for (;;) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(1) << 30, 0);
            if (n < 0) std::abort();
            if (n == 0) break;
        }
        if (durable && ::fsync(out) != 0) std::abort();
        ::close(in);
        ::close(out);
    }
    if (durable) {
        const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (d < 0 || ::fsync(d) != 0) std::abort();
        ::close(d);
    }
    const double seconds = Seconds(t);
    // What a copy left unsynced is written out before the next timing begins, so that no run
    // pays for the one before.
    if (!durable) ::sync();
    return seconds;
}

// One round: the backup, then each floor, in turn, so that the machine's load falls on all.
void Backup(benchmark::State& state) {
    Prepare();
    OpenDb(Root() / "quelle");
    const int all[kBackupMembers] = {1, 1, 1, 1, 1, 1};
    const fs::path dirs[4] = {Root() / "cp", Root() / "cp-sync", Root() / "cp-leer",
                              Root() / "cp-sync-leer"};
    // Copies to replace from the first round on, as the backup Prepare made is replaced.
    for (const fs::path& d : dirs) {
        fs::create_directories(d);
        CopyFiles(d, true, true);
    }
    for (auto _ : state) {
        const auto t = std::chrono::steady_clock::now();
        int failed = 0;
        if (BackupMembers(DbStore(), all, BackupPath, nullptr, &failed) != 0) std::abort();
        g_backup.push_back(Seconds(t));
        g_cp.push_back(CopyFiles(dirs[0], false, true));
        g_cp_sync.push_back(CopyFiles(dirs[1], true, true));
        g_cp_empty.push_back(CopyFiles(dirs[2], false, false));
        g_cp_sync_empty.push_back(CopyFiles(dirs[3], true, false));
    }
    state.counters["MB"] = double(BackupBytes()) / 1e6;
}

void Restore_Store(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(Root() / "ziel");
        OpenDb(Root() / "ziel");
        state.ResumeTiming();
        const auto t = std::chrono::steady_clock::now();
        std::vector<BackupContent> contents(kBackupMembers);
        gartling::store::Store files;
        for (int i = 0; i < kBackupMembers; ++i)
            if (BackupRead(files, i, BackupPath(i), &contents[i]) != kXfOk) std::abort();
        const auto read = std::chrono::steady_clock::now();
        TxBegin();
        for (int i = 0; i < kBackupMembers; ++i)
            BackupRestoreMember(i, contents[i]);
        const auto added = std::chrono::steady_clock::now();
        TxCommit();
        g_restore.push_back(Seconds(t));
        g_read.push_back(std::chrono::duration<double>(read - t).count());
        g_add.push_back(std::chrono::duration<double>(added - read).count());
        g_commit.push_back(Seconds(added));
    }
}

// The same records in SQLite: the key fields as columns, the rest of the stored form as a blob,
// one index per index of ours.
void Restore_SQLite(benchmark::State& state) {
    Prepare();
    std::vector<BackupContent> contents(kBackupMembers);
    gartling::store::Store files;
    for (int i = 0; i < kBackupMembers; ++i)
        if (BackupRead(files, i, BackupPath(i), &contents[i]) != kXfOk) std::abort();
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path file = Root() / "lite.db";
        fs::remove(file);
        fs::remove(file.string() + "-wal");
        fs::remove(file.string() + "-shm");
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        auto exec = [&](const char* sql) {
            if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
        };
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("CREATE TABLE plots (nr INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE UNIQUE, rest "
             "BLOB)");
        exec("CREATE TABLE crops (nr INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE, y INT, m INT, "
             "d INT, plot INT, grp INT, rest BLOB)");
        exec("CREATE UNIQUE INDEX k_name ON crops (name, y, m, d, nr)");
        exec("CREATE INDEX k_plot ON crops (plot)");
        exec("CREATE INDEX k_grp ON crops (grp)");
        exec("CREATE TABLE grps (nr INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE UNIQUE, rest "
             "BLOB)");
        exec("CREATE TABLE ferts (nr INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE UNIQUE, rest "
             "BLOB)");
        exec("CREATE TABLE agents (nr INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE UNIQUE, rest "
             "BLOB)");
        exec("CREATE TABLE ms (nr INTEGER PRIMARY KEY, plot INT, crop INT, y INT, m INT, d INT, "
             "kind INT, rest BLOB)");
        exec("CREATE INDEX m_gtlg ON ms (kind, plot, crop, y, m, d)");
        exec("CREATE INDEX m_kdat ON ms (crop, y, m, d)");
        exec("CREATE INDEX m_datm ON ms (y, m, d, crop)");
        const char* inserts[kBackupMembers] = {"INSERT INTO plots VALUES (?1,?2,?8)",
                                               "INSERT INTO crops VALUES (?1,?2,?3,?4,?5,?6,?7,?8)",
                                               "INSERT INTO grps VALUES (?1,?2,?8)",
                                               "INSERT INTO ferts VALUES (?1,?2,?8)",
                                               "INSERT INTO agents VALUES (?1,?2,?8)",
                                               "INSERT INTO ms VALUES (?1,?6,?7,?3,?4,?5,?2,?8)"};
        state.ResumeTiming();
        const auto t = std::chrono::steady_clock::now();
        exec("BEGIN");
        for (int i = 0; i < kBackupMembers; ++i) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, inserts[i], -1, &st, nullptr);
            const StoredList& list = contents[i].records;
            for (std::size_t k = 0; k < list.size(); ++k) {
                const auto r = list[k];
                sqlite3_bind_int(st, 1, StoredNumber(r));
                if (i == 5) {
                    Measure m;
                    std::string remark;
                    MeasureFromStored(r, m, remark);
                    const MeasureHead h = MeasureHeadGet(m);
                    sqlite3_bind_int(st, 2, h.kind);
                    sqlite3_bind_int(st, 3, h.year);
                    sqlite3_bind_int(st, 4, h.month);
                    sqlite3_bind_int(st, 5, h.day);
                    sqlite3_bind_int(st, 6, h.plot);
                    sqlite3_bind_int(st, 7, h.crop);
                } else {
                    // The name is the first text behind the fixed part.
                    const std::size_t fixed = RecordLayoutInfoOf(BackupLayout(i)).fixed_length;
                    sqlite3_bind_text(st, 2, reinterpret_cast<const char*>(r.data() + fixed), -1,
                                      SQLITE_STATIC);
                    sqlite3_bind_int(st, 3, 2020);
                    sqlite3_bind_int(st, 4, 1);
                    sqlite3_bind_int(st, 5, 1);
                    sqlite3_bind_int(st, 6, 1);
                    sqlite3_bind_int(st, 7, 1);
                }
                sqlite3_bind_blob(st, 8, r.data(), int(r.size()), SQLITE_STATIC);
                if (sqlite3_step(st) != SQLITE_DONE) std::abort();
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        }
        exec("COMMIT");
        g_sqlite.push_back(Seconds(t));
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Report(const char* what, const std::vector<double>& runs) {
    if (runs.empty()) return;
    const auto [lo, hi] = std::minmax_element(runs.begin(), runs.end());
    std::printf("%-18s median %8.1f ms  range %8.1f - %8.1f ms  (%zu runs)\n", what,
                Median(runs) * 1e3, *lo * 1e3, *hi * 1e3, runs.size());
}

// The ratio of the medians, and the range from the fastest of ours over the slowest of theirs
// to the slowest of ours over the fastest of theirs.
void Ratio(const char* what, const std::vector<double>& ours, const std::vector<double>& theirs) {
    if (ours.empty() || theirs.empty()) return;
    const auto [olo, ohi] = std::minmax_element(ours.begin(), ours.end());
    const auto [tlo, thi] = std::minmax_element(theirs.begin(), theirs.end());
    std::printf("%s: %.2f (range %.2f - %.2f)\n", what, Median(ours) / Median(theirs),
                *olo / *thi, *ohi / *tlo);
}

} // namespace

BENCHMARK(Backup)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(Restore_Store)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(Restore_SQLite)->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Report("backup", g_backup);
    Report("cp", g_cp);
    Report("cp + sync", g_cp_sync);
    Report("cp, empty dir", g_cp_empty);
    Report("cp + sync, empty dir", g_cp_sync_empty);
    Report("restore", g_restore);
    Report("  read and check", g_read);
    Report("  add", g_add);
    Report("  commit", g_commit);
    Report("SQLite", g_sqlite);
    Ratio("backup / cp (goal: at most 3)", g_backup, g_cp);
    Ratio("backup / cp + sync (the fair floor: the backup syncs its files)", g_backup, g_cp_sync);
    Ratio("backup / cp into an empty directory", g_backup, g_cp_empty);
    Ratio("backup / cp + sync into an empty directory", g_backup, g_cp_sync_empty);
    Ratio("restore / SQLite (goal: below 1)", g_restore, g_sqlite);
    DbClose();
    fs::remove_all(Root());
    return 0;
}
