// A member left with its update flag set is rebuilt on open; the plot member says so.
#include "db_fixture.h"

#include "store/store.h"

#include <cstdio>

namespace st = gartling::store;

namespace {

void Poke(const std::filesystem::path& path, std::uint64_t off, const void* bytes, size_t n) {
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, static_cast<long>(off), SEEK_SET);
    std::fwrite(bytes, 1, n, f);
    std::fclose(f);
}

std::uint32_t HeaderPos(int file) {
    st::FileHeader h;
    EXPECT_EQ(st::file_header(DbStore(), file, &h), 0);
    return h.header_pos;
}

constexpr std::uint64_t kUpdateFlag = 56, kRoot = 28;

} // namespace

TEST_F(DbTest, MemberWithUpdateFlagIsRebuiltOnOpen) {
    OpenNew();
    TxBegin();
    for (int i = 0; i < 200; ++i) {
        RecAdd(kFilePlot, MakePlot("Feld " + std::to_string(i)));
        RecAdd(kFileCrop, MakeCrop("Kultur " + std::to_string(i), 4 + i));
    }
    TxCommit();
    std::vector<std::uint32_t> plot_headers = {HeaderPos(kFilePlot), HeaderPos(kKeyPlotName),
                                               HeaderPos(kKeyPlotNumber)};
    std::uint32_t crop_data = HeaderPos(kFileCrop), crop_name = HeaderPos(kKeyCropName);
    DbClose();

    // As a crash in the middle of a change would leave them: flags set, one index's root lost.
    const auto file = Dir() / "daten" / "gartling.dat";
    std::uint8_t ff = 0xFF, zero4[4] = {0, 0, 0, 0};
    for (std::uint32_t hp : plot_headers)
        Poke(file, hp + kUpdateFlag, &ff, 1);
    Poke(file, plot_headers[1] + kRoot, zero4, 4);
    Poke(file, crop_data + kUpdateFlag, &ff, 1);
    Poke(file, crop_name + kUpdateFlag, &ff, 1);

    rec.calls.clear();
    Reopen();
    EXPECT_TRUE(rec.BoxIds().empty());
    std::vector<std::string> status = rec.StatusTexts();
    ASSERT_EQ(status.size(), 7u + 1u);
    EXPECT_EQ(status[1], "daten/gartling.dat!gartling");
    EXPECT_EQ(status[2], "Rebuild ..."); // only the plot member says it
    EXPECT_EQ(status[3], "daten/gartling.dat!kulturen");
    EXPECT_EQ(status[4], "daten/gartling.dat!kultgrp");

    // Every record is found again through the rebuilt indexes.
    Plot p;
    ASSERT_EQ(RecFind(kKeyPlotName, "feld 199", p), 0);
    EXPECT_EQ(NameExists(kKeyPlotName, "Feld 0"), 1);
    int plots = 0;
    for (int rc = RecFirst(kFilePlot, kKeyPlotName, p); rc == 0;
         rc = RecNext(kFilePlot, kKeyPlotName, p))
        ++plots;
    EXPECT_EQ(plots, 200);
    Crop c;
    ASSERT_EQ(RecFind(kKeyCropName, "KULTUR 7", c), 0);
    EXPECT_EQ(c.plot, 11);

    // The numbering goes on above the numbers given before, and the flags are clean again.
    TxBegin();
    RecAdd(kFilePlot, MakePlot("Danach"));
    TxCommit();
    EXPECT_GT(RecLastAddedNumber(), 203);
    rec.calls.clear();
    Reopen();
    for (const std::string& s : rec.StatusTexts())
        EXPECT_NE(s, "Rebuild ...");
}
