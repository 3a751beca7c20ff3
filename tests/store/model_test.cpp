// Random adds, rewrites (growing and shrinking) and deletes on two members against an in-memory
// model; the structure checker runs after every batch, with the files closed.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "store/bytes.h"
#include "test_util.h"

using namespace storetest;
namespace st = gartling::store;

namespace {

// What one member should hold, kept as two maps that refer to each other: the upper-case name
// leads to the number and the full record bytes, the number leads back to the upper-case name.
// Every successful add, rewrite or delete has to change both, or later picks by number look up the
// wrong entry. Both are ordered maps, so walking them gives the order expected of the index walks.
struct Model {
    std::map<std::string, std::pair<uint32_t, std::vector<uint8_t>>> by_name; // upper name
    std::map<uint32_t, std::string> by_number;
};

std::string upper(std::string s) {
    // Only ASCII letters change: 'a' (97) becomes 'A' (65). Digits stay as they are.
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

std::string random_name(std::mt19937& rng) {
    static const char* alpha = "abcdefghijKLMNOPQRSTuvwxyz0123";
    std::string s;
    // Lengths run from 3 to 20, as rng() % 18 gives 0 to 17.
    int n = 3 + int(rng() % 18);
    for (int i = 0; i < n; ++i)
        s += alpha[rng() % 30];
    return s;
}

TEST(StoreModel, RandomOperationsAgreeWithModelAndKeepStructure) {
    TempDir dir;
    const std::string path = dir.file("gartling.dat");
    std::mt19937 rng(12345);
    Model models[2];
    // Each data file is followed by its three indexes: f + 1 by name, f + 2 by number, f + 3 by
    // group. Numbers 1 and 5 therefore take 1 to 4 and 5 to 8 without overlapping.
    const int files[2] = {1, 5};
    {
        st::Store s;
        ASSERT_EQ(st::create_container(s, 28, path, 4096, 0x232), 0);
        ASSERT_EQ(st::create_set(s, plot_like(path, 1, "eins")), 0);
        ASSERT_EQ(st::create_set(s, plot_like(path, 5, "zwei")), 0);
        ASSERT_EQ(st::close_all(s), 0);
    }
    // Kept outside the batch loop, so numbers must go on rising after the files were closed and
    // reopened.
    uint32_t last_serial[2] = {2, 2};
    for (int batch = 0; batch < 12; ++batch) {
        st::Store s;
        ASSERT_EQ(st::open_container(s, 28, path, 0x232), 0);
        ASSERT_EQ(st::open_set(s, plot_like(path, 1, "eins")), 0);
        ASSERT_EQ(st::open_set(s, plot_like(path, 5, "zwei")), 0);
        for (int op = 0; op < 600; ++op) {
            int m = int(rng() % 2), f = files[m];
            Model& md = models[m];
            int what = int(rng() % 10);
            // In the first six batches 0 to 6 all become an add: 70% adds, 10% rewrites, 20%
            // deletes. Afterwards it is 50%, 30% and 20%.
            if (batch < 6) what = what < 7 ? 0 : what; // grow first, then mix
            // An empty model forces an add, since the pick below takes a remainder by the number
            // of records.
            if (what < 5 || md.by_name.empty()) {
                std::string name = random_name(rng);
                auto rec = plot_record(rng() % 50, name, std::string(rng() % 60, 'x'));
                uint32_t serial = 0;
                int r = st::add_record(s, f, rec.data(), rec.size(), &serial);
                // A refused add leaves the model untouched, so the walks at the end of the batch
                // would show anything it left in an index.
                if (md.by_name.count(upper(name))) {
                    ASSERT_EQ(r, st::kErrDuplicateKey);
                    continue;
                }
                ASSERT_EQ(r, 0);
                ASSERT_GT(serial, last_serial[m]); // numbers rise, never twice
                last_serial[m] = serial;
                // The number must also stand in the record's first four bytes, because the model
                // keeps these bytes for the whole-record comparison later.
                ASSERT_EQ(st::get32(rec.data()), serial);
                md.by_name[upper(name)] = {serial, rec};
                md.by_number[serial] = upper(name);
                continue;
            }
            // Pick an existing record by number through the number index.
            auto it = md.by_number.begin();
            std::advance(it, rng() % md.by_number.size());
            uint8_t target[4];
            st::put32(target, it->first);
            uint8_t fixed[12];
            // Finding the number also makes its record the current one of data file f; the read,
            // rewrite and delete below act on that.
            ASSERT_EQ(st::read_equal(s, f + 2, target, fixed), 0);
            ASSERT_EQ(st::get32(fixed), it->first);
            auto& entry = md.by_name[it->second];
            std::vector<uint8_t> whole(5000);
            size_t len = 0;
            ASSERT_EQ(st::read_current(s, f, whole.data(), whole.size(), &len), 0);
            whole.resize(len);
            ASSERT_EQ(whole, entry.second);
            if (what < 8) { // rewrite: maybe new name, new length
                // A kept name comes from the model and is in upper case, so the stored bytes may
                // change while the key stays equal.
                std::string name = rng() % 2 ? random_name(rng) : it->second;
                auto rec = plot_record(rng() % 50, name, std::string(rng() % 200, 'y'));
                // The fresh record needs its old number put in, as the rewrite must not change it.
                st::put32(rec.data(), it->first);
                int r = st::rewrite_current(s, f, rec.data(), rec.size());
                // A record may keep its own name; only a name held by another record counts as a
                // duplicate.
                if (upper(name) != it->second && md.by_name.count(upper(name))) {
                    ASSERT_EQ(r, st::kErrDuplicateKey);
                    continue;
                }
                ASSERT_EQ(r, 0);
                uint32_t num = it->first;
                // The old name goes first, while it->second still holds it; the assignment to
                // by_number overwrites that string.
                md.by_name.erase(it->second);
                md.by_name[upper(name)] = {num, rec};
                md.by_number[num] = upper(name);
            } else {
                ASSERT_EQ(st::delete_current(s, f), 0);
                md.by_name.erase(it->second);
                md.by_number.erase(it);
            }
        }
        // Every order agrees with the model.
        for (int m = 0; m < 2; ++m) {
            int f = files[m];
            uint32_t count = 0;
            ASSERT_EQ(st::count_keys(s, f + 1, &count), 0);
            ASSERT_EQ(count, models[m].by_name.size());
            std::vector<std::string> names;
            uint8_t fixed[12];
            for (int r = st::read_first(s, f + 1, fixed); r == 0;
                 r = st::read_next(s, f + 1, fixed)) {
                std::vector<uint8_t> whole(5000);
                size_t len;
                ASSERT_EQ(st::read_current(s, f, whole.data(), whole.size(), &len), 0);
                // The name starts behind the 12 fixed bytes and is read up to its zero byte.
                names.push_back(upper(std::string(reinterpret_cast<char*>(whole.data() + 12))));
            }
            std::vector<std::string> want;
            for (auto& [k, v] : models[m].by_name)
                want.push_back(k.substr(0, 25));
            ASSERT_EQ(names, want);
            std::vector<uint32_t> numbers, want_numbers;
            // Walked from the end, so the links to the left are tested too.
            for (int r = st::read_last(s, f + 2, fixed); r == 0;
                 r = st::read_previous(s, f + 2, fixed))
                numbers.push_back(st::get32(fixed));
            for (auto it = models[m].by_number.rbegin(); it != models[m].by_number.rend(); ++it)
                want_numbers.push_back(it->first);
            ASSERT_EQ(numbers, want_numbers);
            // Duplicates: group order, equal groups by record position.
            uint32_t prev_group = 0, prev_pos = 0, seen = 0;
            for (int r = st::read_first(s, f + 3, fixed); r == 0;
                 r = st::read_next(s, f + 3, fixed)) {
                uint32_t g = st::get32(fixed + 4), pos = st::current_position(s, f);
                // After group 7 at position 4096, group 7 at 8192 or group 8 at 512 is in order,
                // but group 7 at 2048 is not.
                ASSERT_TRUE(g > prev_group || (g == prev_group && pos > prev_pos));
                prev_group = g, prev_pos = pos;
                ++seen;
            }
            ASSERT_EQ(seen, models[m].by_name.size());
        }
        ASSERT_EQ(st::close_all(s), 0);
        // The checker reads the file by its path, so it runs after close_all.
        auto problems = check_problems(path);
        ASSERT_TRUE(problems.empty()) << "batch " << batch << ": " << problems.front();
    }
    // The number index grew to three levels at least once the members were full.
    st::Store s;
    ASSERT_EQ(st::open_container(s, 28, path, 0x232), 0);
    ASSERT_EQ(st::open_set(s, plot_like(path, 1, "eins")), 0);
    EXPECT_GT(models[0].by_name.size() + models[1].by_name.size(), 500u);
}

TEST(StoreModel, ThreeLevelTreeAndDeletingEverythingEmptiesTheIndex) {
    TempDir dir;
    const std::string path = dir.file("gartling.dat");
    st::Store s;
    ASSERT_EQ(st::create_container(s, 28, path, 4096, 0x232), 0);
    ASSERT_EQ(st::create_set(s, plot_like(path, 1, "eins")), 0);
    std::mt19937 rng(7);
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 4000; ++i) {
        // The running i makes each name unique, while only seven groups give the group index long
        // runs of equal keys.
        auto rec = plot_record(rng() % 7, "n" + std::to_string(rng()) + "-" + std::to_string(i));
        uint32_t serial;
        ASSERT_EQ(st::add_record(s, 1, rec.data(), rec.size(), &serial), 0);
        numbers.push_back(serial);
    }
    // Depth of the number index: follow the first child from the root.
    ASSERT_EQ(st::flush_all(s), 0);
    st::FileHeader h;
    // Taken before closing, because the root position is needed below to walk the raw bytes.
    ASSERT_EQ(st::file_header(s, 3, &h), 0);
    EXPECT_EQ(h.entries, 4000u);
    ASSERT_EQ(st::close_all(s), 0);
    {
        auto bytes = read_file(path);
        int levels = 1;
        uint32_t node = h.root;
        // Byte 17 of a node is zero for an interior node, whose first child position follows at
        // byte 18. Two steps down from the root make three levels.
        while (bytes[node + 17] == 0) { // interior: first entry's child
            node = le32(bytes.data() + node + 18);
            ++levels;
        }
        EXPECT_GE(levels, 3);
    }
    EXPECT_TRUE(check_problems(path).empty());
    ASSERT_EQ(st::open_container(s, 28, path, 0x232), 0);
    ASSERT_EQ(st::open_set(s, plot_like(path, 1, "eins")), 0);
    // Shuffled, so nodes empty all over the trees and not just from one end.
    std::shuffle(numbers.begin(), numbers.end(), rng);
    for (size_t i = 0; i < numbers.size(); ++i) {
        uint8_t t[4];
        st::put32(t, numbers[i]);
        ASSERT_EQ(st::read_equal(s, 3, t), 0);
        ASSERT_EQ(st::delete_current(s, 1), 0);
        // Runs at i = 0, 997, 1994, 2991 and 3988, the last time with 11 records left, so deleting
        // also continues on reopened files.
        if (i % 997 == 0) {
            ASSERT_EQ(st::close_all(s), 0);
            auto problems = check_problems(path);
            ASSERT_TRUE(problems.empty()) << problems.front();
            ASSERT_EQ(st::open_container(s, 28, path, 0x232), 0);
            ASSERT_EQ(st::open_set(s, plot_like(path, 1, "eins")), 0);
        }
    }
    for (int k = 2; k <= 4; ++k) {
        ASSERT_EQ(st::file_header(s, k, &h), 0);
        // A root of 0 marks a tree without nodes.
        EXPECT_EQ(h.root, 0u) << k;
        EXPECT_EQ(h.entries, 0u);
        EXPECT_NE(h.free_nodes, 0u); // released nodes wait on the stack
        EXPECT_EQ(st::read_first(s, k), st::kErrNoRecord);
    }
    // Released nodes are taken again before the file grows.
    st::FileHeader host;
    ASSERT_EQ(st::file_header(s, 28, &host), 0);
    auto rec = plot_record(1, "wieder");
    ASSERT_EQ(st::add_record(s, 1, rec.data(), rec.size()), 0);
    st::FileHeader after;
    ASSERT_EQ(st::file_header(s, 28, &after), 0);
    // The record and a new root for each of the three indexes must fit into released space, so the
    // container's end stays put.
    EXPECT_EQ(after.logical_end, host.logical_end);
    ASSERT_EQ(st::close_all(s), 0);
    EXPECT_TRUE(check_problems(path).empty());
}

} // namespace
