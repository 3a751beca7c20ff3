// Single-byte damages of the bytes the opens rely on (host, directory and member headers, the
// member directory's keys and names): whatever fails to open or to read back, the structure
// checker reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "store/bytes.h"
#include "store/check.h"
#include "store/internal.h"
#include "txn_fixture.h"

namespace txntest {
namespace {

struct Fixture {
    TempDir d;
    Model m;
    std::vector<uint8_t> good;
    uint32_t directory_header = 0, directory_root = 0;
    std::map<std::string, uint32_t> member_header; // member name -> header position

    Fixture() {
        Db db(d.path());
        EXPECT_EQ(db.init(), 0);
        EXPECT_EQ(db.create(), 0);
        for (int i = 0; i < 12; ++i) {
            std::string name = "ROW" + std::to_string(i);
            auto rec = make_record(uint32_t(i), 0, name, 30);
            int set = i % 2 ? kSetB : kSetA;
            EXPECT_EQ(st::begin_transaction(db.s), 0);
            EXPECT_EQ(st::add_record(db.s, set, rec.data(), rec.size()), 0);
            EXPECT_EQ(st::commit_transaction(db.s), 0);
            m[set][name] = Row{uint32_t(i), rec.size()};
        }
        for (auto& [n, f] : db.s.files)
            if (f->kind == st::FileKind::Directory) {
                directory_header = f->hpos;
                directory_root = f->h.root;
            } else if (f->in_super && f->kind != st::FileKind::Host) {
                member_header[f->name.substr(f->name.find('!') + 1)] = f->hpos;
            }
        EXPECT_EQ(st::shutdown(db.s), 0);
        good = file_bytes(container());
    }
    std::string container() const { return d.file("gartling.dat"); }

    // Opens both sets without the transaction layer and reads them back: "" when all is well.
    std::string open_and_read() {
        Db db(d.path());
        int r = db.open();
        if (r) return "open: " + std::to_string(r);
        for (int set : {kSetA, kSetB}) {
            std::string diff = differences(db.s, set, m[set]);
            if (!diff.empty()) return diff;
        }
        st::close_all(db.s);
        return "";
    }
    std::vector<std::string> check() {
        st::CheckResult res;
        int r = st::check_file(container(), &res);
        if (r) return {"check_file: " + std::to_string(r)};
        return res.problems;
    }
    // Damages one byte, returns (what open and read say, what the checker says); restores.
    std::pair<std::string, std::vector<std::string>> damaged(uint32_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        put_bytes(container(), b);
        auto result = std::make_pair(open_and_read(), check());
        put_bytes(container(), good);
        return result;
    }
};

TEST(CheckDamage, TableOfDamagesTheCheckerNowReports) {
    Fixture fx;
    ASSERT_EQ(fx.open_and_read(), "");
    ASSERT_EQ(fx.check(), std::vector<std::string>{});
    const uint32_t data = fx.member_header.at("alpha.dat.dat");
    const uint32_t index = fx.member_header.at("alpha.dat_n.idx");
    const uint32_t name_field = data - 128;
    // A directory key: the name as the directory's root node holds it.
    const std::string key = "alpha.dat.dat";
    auto node = fx.good.begin() + fx.directory_root;
    auto found = std::search(node, node + 512, key.begin(), key.end());
    ASSERT_NE(found, node + 512);
    const uint32_t directory_key = uint32_t(found - fx.good.begin()) + 3;
    struct Damage {
        const char* what;
        uint32_t at;
        uint8_t value;
        bool open_fails = true;
    } table[] = {
        {"a byte of a directory key", directory_key, 'X'},
        {"a byte of a member's name in its directory record", name_field + 2, 'X', false},
        {"additional members of a data member", data + 68, 1},
        {"additional members of an index member, out of range", index + 68, 40},
        {"member in index field", index + 70, 1},
        {"header version", data + 40, 0x80},
        {"node size of a member", data + 42, 0x10},
        {"key type with the low bits", index + 57, 0x01},
        {"file type of a data member", data + 64, 0},
        {"update flag 'c' (compacted)", data + 56, 'c'},
        {"super kind of a member", data + 92, 1},
        {"leaf capacity over the node", index + 52, 0xF0},
    };
    for (const Damage& dm : table) {
        SCOPED_TRACE(dm.what);
        ASSERT_LT(dm.at, fx.good.size());
        ASSERT_NE(fx.good[dm.at], dm.value) << "no damage at all";
        auto [opened, problems] = fx.damaged(dm.at, dm.value);
        EXPECT_EQ(opened != "", dm.open_fails) << opened;
        EXPECT_FALSE(problems.empty()) << "open and read give: " << opened;
    }
}

TEST(CheckDamage, NothingTheCheckerPassesFailsToOpenOrReadBack) {
    Fixture fx;
    std::vector<uint32_t> bytes;
    auto region = [&](uint32_t from, uint32_t n) {
        for (uint32_t i = 0; i < n && from + i < fx.good.size(); ++i)
            bytes.push_back(from + i);
    };
    region(0, 128);                           // host header
    region(fx.directory_header - 128, 256);   // directory's own record: name field and header
    region(fx.directory_root, 512);           // the directory's keys
    for (auto& [name, hpos] : fx.member_header)
        region(hpos - 128, 256);              // each member's name and header
    int damages = 0, caught = 0;
    for (uint32_t at : bytes) {
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80)}) {
            auto [opened, problems] = fx.damaged(at, uint8_t(fx.good[at] ^ flip));
            damages++;
            if (opened.empty()) continue;
            caught++;
            EXPECT_FALSE(problems.empty())
                << "byte " << at << " ^ " << int(flip) << ": " << opened << ", checker passes";
        }
    }
    EXPECT_GT(caught, 100) << "of " << damages;
}

} // namespace
} // namespace txntest
