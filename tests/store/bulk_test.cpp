// The bulk copies: a stand-alone file filled by an append run is byte for byte the file single
// adds make, and a visit along an index meets the records read_first and read_next meet.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>

#include "store/bytes.h"
#include "test_util.h"

using namespace storetest;
namespace st = gartling::store;

namespace {

// A stand-alone file without indexes, under number 40. Its record length of 8 is the shortest
// record it takes: 8 bytes are stored below, 7 are refused with kErrTooShort.
st::FileSetDef standalone(const std::string& base) {
    st::FileSetDef d;
    d.name = base;
    d.file_number = 40;
    d.record_length = 8;
    d.data_extension = 4096;
    d.data_mode = st::kModePermanent | st::kModeVariable;
    return d;
}

// Bytes count modulo 256: record 0 starts 1, 8, 15 and record 1 starts 32, 39, 46. Neighbours
// differ in their first byte, so a swapped or shifted record shows.
std::vector<uint8_t> record_of(size_t i, size_t length) {
    std::vector<uint8_t> r(length);
    for (size_t k = 0; k < length; ++k)
        r[k] = uint8_t(i * 31 + k * 7 + 1);
    return r;
}

// Creates the file, adds a resource when asked, then fills it with `add` and closes it.
void make_file(const std::string& base, bool resource, const std::function<void(st::Store&)>& add) {
    // A failed ASSERT in here or in `add` leaves just that function, not the test that called it,
    // so the caller has to look at the file it gets.
    st::Store s;
    ASSERT_EQ(st::create_set(s, standalone(base)), 0);
    if (resource) {
        const uint8_t res[] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'I', 'D', 0, 'x', 'y'};
        ASSERT_EQ(st::add_resource(s, 40, res, sizeof res), 0);
    }
    add(s);
    ASSERT_EQ(st::close_set(s, 40), 0);
}

size_t first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

// Comparing whole files also covers the headers and whatever lies between the records, which
// reading the records back would not show.
TEST(StoreBulk, AppendRunWritesTheFileSingleAddsWrite) {
    struct Case {
        const char* what;
        bool resource;
        std::vector<size_t> lengths;
    };
    // The growth step is the 4096 of standalone(): 5000 and 9000 go well past one step, 4097 by a
    // single byte, with short records between them. The two empty lists marked true and last are
    // filled below.
    std::vector<Case> cases = {
        {"no record", false, {}},
        {"one record", false, {20}},
        {"records longer than a growth step", true, {5000, 8, 9000, 30, 4097}},
        {"small records over many growth steps", true, {}},
        {"more than one run", false, {}},
    };
    for (size_t i = 0; i < 3000; ++i)
        cases[3].lengths.push_back(8 + i % 90);
    for (size_t i = 0; i < 12000; ++i)
        cases[4].lengths.push_back(100 + i % 3);
    for (const Case& c : cases) {
        TempDir dir;
        const std::string base = dir.file("datei"), path = base + ".dat";
        std::vector<uint8_t> single, bulk;
        // Both files carry their name and the time of their making: they are made under the
        // same name one after the other, and again when the clock moved on in between.
        for (int attempt = 0; attempt < 5; ++attempt) {
            dir.Empty();
            const std::time_t began = std::time(nullptr);
            make_file(base, c.resource, [&](st::Store& s) {
                for (size_t i = 0; i < c.lengths.size(); ++i) {
                    auto r = record_of(i, c.lengths[i]);
                    ASSERT_EQ(st::add_record_keeping_number(s, 40, r.data(), r.size()), 0);
                }
            });
            single = read_file(path);
            std::remove(path.c_str());
            make_file(base, c.resource, [&](st::Store& s) {
                st::AppendRun run;
                ASSERT_EQ(st::append_begin(s, 40, &run), 0);
                for (size_t i = 0; i < c.lengths.size(); ++i) {
                    auto r = record_of(i, c.lengths[i]);
                    ASSERT_EQ(st::append_record(run, r.data(), r.size()), 0);
                }
                ASSERT_EQ(st::append_end(run), 0);
            });
            // Began and ended in the same second, so both files carry the same time. Otherwise the
            // next attempt makes both again.
            if (std::time(nullptr) == began) break;
        }
        bulk = read_file(path);
        ASSERT_FALSE(single.empty()) << c.what;
        EXPECT_EQ(bulk.size(), single.size()) << c.what;
        EXPECT_TRUE(bulk == single)
            << c.what << ": first difference at byte " << first_difference(bulk, single);
        EXPECT_EQ(check_problems(path), std::vector<std::string>{}) << c.what;
        // Read back in physical order: every record with its own length.
        st::Store s;
        ASSERT_EQ(st::open_set(s, standalone(base), ".dat", "", st::kModeReadOnly), 0);
        st::FileHeader h;
        ASSERT_EQ(st::file_header(s, 40, &h), 0);
        EXPECT_EQ(h.update_flag, st::kFlagClean) << c.what;
        size_t n = 0;
        // In the body n is the index of the record being read. An error ends the loop just as the
        // end of the file does; the count behind it then comes out too small.
        for (int r = st::read_first(s, 40); r == 0; r = st::read_next(s, 40), ++n) {
            std::vector<uint8_t> got(16384);
            size_t length = 0;
            ASSERT_EQ(st::read_current(s, 40, got.data(), got.size(), &length), 0);
            // Keeps a surplus record from indexing past the end of c.lengths.
            ASSERT_LT(n, c.lengths.size()) << c.what;
            got.resize(length);
            EXPECT_EQ(got, record_of(n, c.lengths[n])) << c.what << " record " << n;
        }
        EXPECT_EQ(n, c.lengths.size()) << c.what;
    }
}

// append_begin refuses a data file with indexes, a number that is not open and a file with free
// space. A single add could take that space, so a run at the end would make a different file.
TEST(StoreBulk, AppendRunRefusesWhatSingleAddsWouldPlaceOtherwise) {
    TempDir dir;
    const std::string path = dir.file("gartling.dat");
    st::Store s;
    ASSERT_EQ(st::create_container(s, 28, path, 4096, 0x232), 0);
    ASSERT_EQ(st::create_set(s, plot_like(path, 1, "gartling")), 0);
    st::AppendRun run;
    EXPECT_EQ(st::append_begin(s, 1, &run), st::kErrArgument) << "a member with indexes";
    EXPECT_EQ(st::append_begin(s, 9, &run), st::kErrNotOpen);
    EXPECT_EQ(st::append_record(run, nullptr, 0), st::kErrNotOpen) << "no run begun";

    // A deleted record left free space, which the next add would reuse.
    ASSERT_EQ(st::create_set(s, standalone(dir.file("frei"))), 0);
    auto r = record_of(1, 40);
    ASSERT_EQ(st::add_record_keeping_number(s, 40, r.data(), r.size()), 0);
    ASSERT_EQ(st::add_record_keeping_number(s, 40, r.data(), r.size()), 0);
    // delete_current works on the current record; read_first makes that the first one instead of
    // the one added last.
    ASSERT_EQ(st::read_first(s, 40), 0);
    ASSERT_EQ(st::delete_current(s, 40), 0);
    EXPECT_EQ(st::append_begin(s, 40, &run), st::kErrArgument) << "free space";
    ASSERT_EQ(st::close_set(s, 40), 0);

    // Records single adds refuse, refused before anything is gathered.
    ASSERT_EQ(st::create_set(s, standalone(dir.file("leer"))), 0);
    // A run that stores nothing must not move the logical end or use up a number, so the header is
    // compared before and after.
    st::FileHeader before, after;
    ASSERT_EQ(st::file_header(s, 40, &before), 0);
    ASSERT_EQ(st::append_begin(s, 40, &run), 0);
    EXPECT_EQ(st::append_record(run, r.data(), 0), st::kErrZeroLength);
    EXPECT_EQ(st::append_record(run, r.data(), 7), st::kErrTooShort);
    // The two refusals leave the run usable: it still ends without error.
    ASSERT_EQ(st::append_end(run), 0);
    ASSERT_EQ(st::file_header(s, 40, &after), 0);
    EXPECT_EQ(after.logical_end, before.logical_end);
    EXPECT_EQ(after.serial, before.serial);
    ASSERT_EQ(st::read_first(s, 40), st::kErrNoRecord);
}

TEST(StoreBulk, AFailedWriteOfARunIsReported) {
    TempDir dir;
    FaultIo fault; // before the file is made: its cache keeps the table of its open
    st::Store s;
    ASSERT_EQ(st::create_set(s, standalone(dir.file("datei"))), 0);
    st::AppendRun run;
    ASSERT_EQ(st::append_begin(s, 40, &run), 0);
    // Count and limit are set after append_begin, so they see what the run's own records cause.
    // With writes_left at 0 no further write succeeds.
    fault.pwrites = 0;
    fault.writes_left = 0;
    auto r = record_of(1, 200);
    int rc = 0;
    // The first run fills up without a write; the one that ends it fails.
    for (int i = 0; i < 6000 && rc == 0; ++i)
        rc = st::append_record(run, r.data(), r.size());
    // The error has to come out of append_record itself, as append_end is not called here.
    EXPECT_EQ(rc, st::kErrWrite);
    EXPECT_GT(fault.pwrites, 0);
    EXPECT_EQ(s.last_error, st::kErrWrite);
}

// Records along an index as read_first, read_next and read_current give them.
std::vector<std::vector<uint8_t>> read_along(st::Store& s, int data, int key, int* end) {
    std::vector<std::vector<uint8_t>> out;
    int r = st::read_first(s, key);
    for (; r == 0; r = st::read_next(s, key)) {
        std::vector<uint8_t> rec(4096);
        size_t length = 0;
        // Assigning r lets a read error leave the loop and reach the caller through `end`, without
        // adding the record it struck. A complete walk gives kErrNoRecord there.
        if ((r = st::read_current(s, data, rec.data(), rec.size(), &length))) break;
        rec.resize(length);
        out.push_back(rec);
    }
    *end = r;
    return out;
}

// The visitor captures nothing, so it can pass as a plain function pointer, and the vector travels
// through `user`. Its 0 asks for the next record. A complete walk sets `end` to 0, where
// read_along gives kErrNoRecord.
std::vector<std::vector<uint8_t>> visit_along(st::Store& s, int key, int* end) {
    std::vector<std::vector<uint8_t>> out;
    *end = st::visit_records(
        s, key,
        [](void* user, const uint8_t* rec, size_t length) {
            static_cast<std::vector<std::vector<uint8_t>>*>(user)->emplace_back(rec, rec + length);
            return 0;
        },
        &out);
    return out;
}

// The order of the fields matters: path is built from dir, and the store is destroyed before the
// directory that holds its file.
struct FilledDb {
    TempDir dir;
    std::string path = dir.file("gartling.dat");
    st::Store s;
    size_t records = 0;
    // Records over many leaves, every seventh deleted again.
    void fill() {
        ASSERT_EQ(st::create_container(s, 28, path, 4096, 0x232), 0);
        ASSERT_EQ(st::create_set(s, plot_like(path, 1, "gartling")), 0);
        // 10007 is prime, so i * 7919 % 10007 gives no value twice here and the unique name index
        // takes all the names. They come out of order, 0, 7919, 5831, while the 13 groups give
        // index 4 its duplicates.
        for (int i = 0; i < 3000; ++i) {
            auto r = plot_record(uint32_t(i % 13), "Gartling " + std::to_string(i * 7919 % 10007),
                                 std::string(size_t(i % 50), 'x'));
            ASSERT_EQ(st::add_record(s, 1, r.data(), r.size()), 0);
            ++records;
            // add_record leaves the new record current, so this deletes the one just added. Of the
            // 3000 records 429 go and 2571 stay.
            if (i % 7 == 3) {
                ASSERT_EQ(st::delete_current(s, 1), 0);
                --records;
            }
        }
    }
};

TEST(StoreBulk, VisitMeetsTheRecordsTheReadsMeet) {
    FilledDb db;
    db.fill();
    for (int key : {2, 3, 4}) { // name, number, group (with duplicates)
        int read_end = 0, visit_end = 0;
        const auto read = read_along(db.s, 1, key, &read_end);
        ASSERT_EQ(read_end, st::kErrNoRecord) << key;
        ASSERT_EQ(read.size(), db.records) << key;
        const uint32_t current = st::current_position(db.s, 1);
        const auto visited = visit_along(db.s, key, &visit_end);
        EXPECT_EQ(visit_end, 0) << key;
        EXPECT_TRUE(visited == read) << key;
        EXPECT_EQ(st::current_position(db.s, 1), current) << "the current record stays";
    }
    // The visitor's own result stops the walk.
    int calls = 0;
    // The fifth call returns 77, which ends the walk and comes back as the result of
    // visit_records.
    EXPECT_EQ(st::visit_records(
                  db.s, 3,
                  [](void* user, const uint8_t*, size_t) {
                      return ++*static_cast<int*>(user) == 5 ? 77 : 0;
                  },
                  &calls),
              77);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(st::visit_records(db.s, 1, nullptr, nullptr), st::kErrNotOpen) << "a data file";
}

TEST(StoreBulk, VisitFailsWhereTheReadsFail) {
    FilledDb db;
    db.fill();
    // The record with number 500 loses its mark.
    uint8_t target[4];
    st::put32(target, 500);
    ASSERT_EQ(st::read_equal(db.s, 3, target), 0);
    // Taken while the store is open. close_all then brings the file up to date, so the edit below
    // works on its final bytes and no cached page hides it.
    const uint32_t pos = st::current_position(db.s, 1);
    ASSERT_EQ(st::close_all(db.s), 0);
    auto bytes = read_file(db.path);
    ASSERT_GT(bytes.size(), pos + 2);
    // A record starts with a two-byte mark at its position, 0xFAFA in use or 0xFCFC deleted; zero
    // is neither.
    bytes[pos] = bytes[pos + 1] = 0;
    write_file(db.path, bytes);
    ASSERT_EQ(st::open_container(db.s, 28, db.path, 0x232), 0);
    ASSERT_EQ(st::open_set(db.s, plot_like(db.path, 1, "gartling")), 0);
    int read_end = 0, visit_end = 0;
    const auto read = read_along(db.s, 1, 3, &read_end);
    const auto visited = visit_along(db.s, 3, &visit_end);
    EXPECT_EQ(read_end, st::kErrIndexedMark);
    // Both walks must give the records before number 500 and stop there with the same error.
    EXPECT_EQ(visit_end, read_end);
    EXPECT_TRUE(visited == read) << visited.size() << " against " << read.size();
}

} // namespace
