// Writes the fuzz seeds of fuzz/corpus/store_open when GARTLING_WRITE_SEEDS names a directory:
// small valid files made by the store and damaged variants of them. Without the variable it
// checks that the damaged variants are refused or reported, never accepted silently.
#include <gtest/gtest.h>

#include <cstdlib>

#include "store/bytes.h"
#include "test_util.h"

using namespace storetest;
namespace st = gartling::store;

namespace {

// Builds two small container files through the store's own calls, reads their bytes back once the
// store is closed, and derives shortened and patched copies from them. The test then writes one
// copy after another under the same scratch name and runs the structure checker over it. Intact
// and damaged copies are told apart by name alone: "superfile" and "plain" must yield no problems,
// anything else at least one, so another intact seed would have to be named in that condition too.
std::vector<std::pair<std::string, std::vector<uint8_t>>> make_seeds(const TempDir& dir) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    const std::string path = dir.file("seed.dat");
    {
        st::Store s;
        EXPECT_EQ(st::create_container(s, 28, path, 4096, 0x232), 0);
        EXPECT_EQ(st::create_set(s, plot_like(path, 1, "eins")), 0);
        for (int i = 0; i < 60; ++i) {
            // The name index takes no duplicates, so the names must differ: 7919 shares no factor
            // with 1000, and the 60 products keep distinct remainders (i = 1 gives Name919, i = 2
            // gives Name838). The group value i % 5 repeats on purpose, for the index that allows
            // duplicates.
            auto r = plot_record(i % 5, "Name" + std::to_string(i * 7919 % 1000));
            EXPECT_EQ(st::add_record(s, 1, r.data(), r.size()), 0);
        }
        uint8_t t[4];
        st::put32(t, 10);
        EXPECT_EQ(st::read_equal(s, 3, t), 0);
        EXPECT_EQ(st::delete_current(s, 1), 0);
        EXPECT_EQ(st::close_all(s), 0);
    }
    auto super = read_file(path);
    out.push_back({"superfile", super});
    st::FileSetDef d;
    d.name = dir.file("plain");
    d.file_number = 20;
    d.record_length = 12;
    d.data_mode = 0x04;
    {
        st::Store s;
        EXPECT_EQ(st::create_set(s, d), 0);
        for (int i = 0; i < 30; ++i) {
            // Lengths run from 12, the fixed part alone, to 99 bytes at i = 29.
            std::vector<uint8_t> r(12 + i * 3, uint8_t(i));
            EXPECT_EQ(st::add_record(s, 20, r.data(), r.size()), 0);
        }
        EXPECT_EQ(st::close_all(s), 0);
    }
    auto plain = read_file(dir.file("plain.dat"));
    out.push_back({"plain", plain});
    // Takes the bytes by value, so the intact copy stays usable for the next variant. A patch that
    // would not fit into the bytes is left out, but the seed is still added.
    auto damage = [&](const std::string& name, std::vector<uint8_t> b, size_t off, uint32_t v) {
        if (off + 4 <= b.size()) st::put32(b.data() + off, v);
        out.push_back({name, std::move(b)});
    };
    uint32_t dir_hdr = st::get32(super.data() + 84);
    damage("super-truncated", std::vector<uint8_t>(super.begin(), super.begin() + 3000), 0, 0);
    damage("super-version", super, 40, 128);
    damage("super-directory-beyond", super, 84, 0x7FFFFFF0);
    // Makes the directory's header name its own position where the root should stand.
    damage("super-directory-root-loop", super, dir_hdr + 28, dir_hdr);
    damage("plain-truncated", std::vector<uint8_t>(plain.begin(), plain.begin() + 700), 0, 0);
    damage("plain-resource-loop", plain, 512 + 14, 600);
    damage("plain-absurd-length", plain, 512 + 31 + 2, 0xFFFFFFF0);
    return out;
}

TEST(StoreSeeds, DamagedVariantsAreReportedNotAccepted) {
    TempDir dir;
    auto seeds = make_seeds(dir);
    const char* target = std::getenv("GARTLING_WRITE_SEEDS");
    for (auto& [name, bytes] : seeds) {
        if (target) write_file(std::string(target) + "/" + name, bytes);
        write_file(dir.file("x"), bytes);
        auto problems = check_problems(dir.file("x"));
        // The message is evaluated only when the expectation fails, so front() is not called on an
        // empty list.
        if (name == "superfile" || name == "plain")
            EXPECT_TRUE(problems.empty()) << name << ": " << problems.front();
        else
            EXPECT_FALSE(problems.empty()) << name;
    }
}

} // namespace
