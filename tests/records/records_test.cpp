// Conversions between the in-memory records and their stored form.
#include "records/bytes_le.h"
#include "records/measure_blocks.h"
#include "records/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Code page 850 spellings used below.
const std::string kAe = "\x84", kOe = "\x94", kUe = "\x81", kSz = "\xE1", kBigAe = "\x8E";

// The result holds everything behind a record's fixed part when given that part's length. The
// offset must not exceed the size, because an iterator moved past the end is undefined; callers
// therefore assert a successful store first.
Bytes Tail(const Bytes& b, std::size_t from) {
    return Bytes(b.begin() + from, b.end());
}
Bytes Text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}
// Builds the expected text part of a stored record. A zero byte follows each text, the last one
// too, so {"Blaukorn", ""} becomes 8 letters and two zero bytes, 10 bytes in all.
Bytes Cat(std::initializer_list<std::string_view> texts) {
    Bytes out;
    for (std::string_view t : texts) {
        out.insert(out.end(), t.begin(), t.end());
        out.push_back(0);
    }
    return out;
}

Plot SamplePlot() {
    Plot r = PlotNew();
    r.number = 4;
    r.area = 1234.5f;
    r.usable_percent = 85;
    // The literal is split around the code page byte because a hex escape takes in every hex digit
    // that follows. Written in one piece, the d of "dhang" would become part of the escape. The a
    // of "andig" below has the same effect.
    r.name = "S" + kUe + "dhang";
    r.soil_type = "Lehm, " + kSz + "andig";
    r.location = "Am Bach";
    return r;
}

// The expected lengths and offsets in the tests below are worked out from these values, so a
// changed text or number has to be followed up there. The text lengths are 18, 8 and 14 bytes.
Crop SampleCrop() {
    Crop r = CropNew();
    r.number = 7;
    r.plot = 4;
    r.begin_day = 3, r.begin_month = 4, r.begin_year = 1996;
    r.end_day = 30, r.end_month = 9, r.end_year = 1998;
    r.group = 11;
    r.area = 12.25f;
    r.plants = 1500;
    r.origin_plot = -1;
    r.extra_value = 2.5f;
    r.container = 1;
    r.name = "Thuja occidentalis";
    r.method = "Freiland";
    r.remark = "gr" + kOe + kSz + "er Bestand";
    return r;
}

// The nine float values all differ, as do the three codes, so two fields swapped by either the
// writer or the reader alone cannot go unnoticed in a comparison.
Fertiliser SampleFertiliser() {
    Fertiliser r = FertiliserNew();
    r.number = 3;
    r.rate = 2.5f, r.cost = 19.9f;
    r.nitrogen = 12, r.phosphorus = 8, r.potassium = 16, r.magnesium = 2, r.calcium = 0.5f;
    r.hours_permanent = 1.25f, r.hours_seasonal = 0.75f;
    r.unit = 48, r.placement = 13, r.spreading = 11;
    r.name = "Blaukorn";
    return r;
}

Agent SampleAgent() {
    Agent r = AgentNew();
    r.number = 5;
    r.water = 400, r.rate = 1.5f, r.hours_permanent = 2, r.hours_seasonal = 3, r.cost = 45;
    r.unit = 8, r.method = 18, r.group = 24;
    r.name = "Blattlaus-Frei";
    r.ingredient = "Pirimicarb";
    return r;
}

// A measure keeps its head as bytes, so the head is filled as a struct and then written in with
// MeasureHeadSet. The default year of 1997 is not below 90 and is therefore stored unchanged;
// tests that compare whole records depend on this.
Measure SampleMeasure(std::uint16_t kind, std::uint16_t year = 1997) {
    Measure m;
    MeasureHead h;
    h.number = 9;
    h.plot = 4;
    h.crop = 7;
    h.year = year, h.month = 5, h.day = 17;
    h.kind = kind;
    MeasureHeadSet(m, h);
    return m;
}

} // namespace

// Each expected length is written as a sum: fixed part, then the text lengths, then one zero byte
// per text. The sizes are collected first and compared in a single loop, where the name in the
// case tells which record failed.
TEST(StoredForm, LengthsOfTheExamples) {
    struct Case {
        const char* what;
        std::size_t length;
        std::size_t expected;
    };
    // One buffer serves all the records. Each store replaces its content, so the size has to be
    // noted before the next call.
    Bytes out;
    std::vector<Case> cases;

    Measure planting = SampleMeasure(kMeasurePlanting);
    ASSERT_EQ(
        MeasureToStored(planting, MeasureDetailLength(kMeasurePlanting), "0123456789", 1997, out),
        kRecOk);
    // Head 20, planting block 68, remark 10 and its zero byte make 99 bytes.
    cases.push_back({"planting with a remark of 10", out.size(), 20 + 68 + 10 + 1});

    Fertiliser f = SampleFertiliser();
    ASSERT_EQ(FertiliserToStored(f, "", out), kRecOk);
    cases.push_back({"fertiliser without remark", out.size(), 46 + 8 + 1 + 1});
    EXPECT_EQ(Tail(out, 46), Cat({"Blaukorn", ""}));

    Plot p = SamplePlot();
    ASSERT_EQ(PlotToStored(p, out), kRecOk);
    // The name has 7 bytes, the soil type 12 and the location 7. With 12 fixed bytes and three
    // zero bytes that makes 41.
    cases.push_back({"plot", out.size(), 12 + p.name.size() + p.soil_type.size() + 7 + 3});

    Crop c = SampleCrop();
    ASSERT_EQ(CropToStored(c, out), kRecOk);
    // 42 fixed bytes, texts of 18, 8 and 14, and three zero bytes give 85.
    cases.push_back({"crop", out.size(), 42 + 18 + 8 + c.remark.size() + 3});

    CropGroup g = GroupNew();
    g.name = "Koniferen";
    ASSERT_EQ(GroupToStored(g, out), kRecOk);
    cases.push_back({"crop group", out.size(), 4 + 9 + 1});

    Agent a = SampleAgent();
    ASSERT_EQ(AgentToStored(a, "", out), kRecOk);
    cases.push_back({"agent without remark", out.size(), 30 + 14 + 1 + 10 + 1 + 1});

    // With an empty remark only its zero byte follows the block, so a planting measure takes 20 +
    // 68 + 1 = 89 bytes. Going through the table covers the detail length of each kind listed
    // there.
    for (const MeasureBlock& b : MeasureBlocks()) {
        ASSERT_EQ(MeasureToStored(SampleMeasure(b.kind), b.detail_length, "", 1997, out), kRecOk);
        cases.push_back({b.name, out.size(), 20u + b.detail_length + 1u});
    }
    for (const Case& k : cases)
        EXPECT_EQ(k.length, k.expected) << k.what;
}

// These checks pin the position of single fields. A round trip alone would not notice two fields
// exchanged in the writer and the reader alike, yet records already stored would then be read
// wrongly.
TEST(StoredForm, FixedFieldsAtTheirOffsets) {
    Bytes out;
    // The assertion leaves the test on failure, so the indexing below is not reached with a buffer
    // that was never filled.
    ASSERT_EQ(CropToStored(SampleCrop(), out), kRecOk);
    using namespace recbytes;
    EXPECT_EQ(GetI32(&out[0]), 7);
    EXPECT_EQ(GetI32(&out[4]), 4);
    EXPECT_EQ(GetU16(&out[8]), 3);
    EXPECT_EQ(GetU16(&out[10]), 4);
    EXPECT_EQ(GetU16(&out[12]), 1996);
    EXPECT_EQ(GetU16(&out[18]), 1998);
    EXPECT_EQ(GetI32(&out[20]), 11);
    EXPECT_EQ(GetF32(&out[24]), 12.25f);
    // The plant count is a float in memory but a 32-bit whole number in the stored form, hence
    // GetI32 here while the area before it is read with GetF32.
    EXPECT_EQ(GetI32(&out[28]), 1500);
    EXPECT_EQ(GetI32(&out[32]), -1);
    EXPECT_EQ(GetF32(&out[36]), 2.5f);
    EXPECT_EQ(GetI16(&out[40]), 1);
    // Little-endian, whatever the host: 1996 = 0x07CC.
    EXPECT_EQ(out[12], 0xCC);
    EXPECT_EQ(out[13], 0x07);

    // The stored order differs from the order in which SampleAgent sets the fields: the hours come
    // ahead of cost and water. The group at offset 28 is the last fixed field and ends at 30,
    // where the texts begin.
    ASSERT_EQ(AgentToStored(SampleAgent(), "", out), kRecOk);
    EXPECT_EQ(GetF32(&out[4]), 2.0f);    // hours of permanent staff
    EXPECT_EQ(GetF32(&out[12]), 45.0f);  // cost
    EXPECT_EQ(GetF32(&out[16]), 400.0f); // water
    EXPECT_EQ(GetI16(&out[26]), 18);
    EXPECT_EQ(GetI16(&out[28]), 24);

    ASSERT_EQ(FertiliserToStored(SampleFertiliser(), "", out), kRecOk);
    EXPECT_EQ(GetF32(&out[4]), 1.25f); // hours of permanent staff first on disk
    EXPECT_EQ(GetF32(&out[12]), 2.5f); // rate
    EXPECT_EQ(GetI16(&out[40]), 48);
    EXPECT_EQ(GetI16(&out[44]), 11);

    Plot p = SamplePlot();
    p.reserved = 77; // the reserved field is kept as it is, shown nowhere
    ASSERT_EQ(PlotToStored(p, out), kRecOk);
    EXPECT_EQ(GetI16(&out[8]), 85);
    EXPECT_EQ(GetI16(&out[10]), 77);
    EXPECT_EQ(PlotNew().reserved, 0);
}

// Each kind is written and read back into a separate record, in a scope of its own so that nothing
// carries over. Whole numbers are compared through std::tie and floats through vectors, so one
// failing line shows the values of both sides.
TEST(StoredForm, EveryKindRoundTrips) {
    Bytes out;
    {
        Plot in = SamplePlot(), back;
        ASSERT_EQ(PlotToStored(in, out), kRecOk);
        ASSERT_EQ(PlotFromStored(out, back), kRecOk);
        EXPECT_EQ(back.number, in.number);
        EXPECT_EQ(back.area, in.area);
        EXPECT_EQ(back.usable_percent, in.usable_percent);
        EXPECT_EQ(back.name, in.name);
        EXPECT_EQ(back.soil_type, in.soil_type);
        EXPECT_EQ(back.location, in.location);
    }
    {
        Crop in = SampleCrop(), back;
        ASSERT_EQ(CropToStored(in, out), kRecOk);
        ASSERT_EQ(CropFromStored(out, back), kRecOk);
        EXPECT_EQ(std::tie(back.number, back.plot, back.group, back.origin_plot, back.container),
                  std::tie(in.number, in.plot, in.group, in.origin_plot, in.container));
        EXPECT_EQ(std::tie(back.begin_day, back.begin_month, back.begin_year, back.end_day,
                           back.end_month, back.end_year),
                  std::tie(in.begin_day, in.begin_month, in.begin_year, in.end_day, in.end_month,
                           in.end_year));
        EXPECT_EQ(back.area, in.area);
        EXPECT_EQ(back.plants, in.plants);
        EXPECT_EQ(back.extra_value, in.extra_value);
        EXPECT_EQ(back.name, in.name);
        EXPECT_EQ(back.method, in.method);
        EXPECT_EQ(back.remark, in.remark);
    }
    {
        CropGroup in = GroupNew(), back;
        in.number = 11;
        in.name = kBigAe + "pfel und Birnen";
        ASSERT_EQ(GroupToStored(in, out), kRecOk);
        ASSERT_EQ(GroupFromStored(out, back), kRecOk);
        EXPECT_EQ(back.number, 11);
        EXPECT_EQ(back.name, in.name);
    }
    {
        Fertiliser in = SampleFertiliser(), back;
        std::string remark;
        // The carriage return at the end of the remark is part of the text. The reader must give
        // it back and not trim it.
        ASSERT_EQ(FertiliserToStored(in, "Nur im Fr" + kUe + "hjahr\r", out), kRecOk);
        ASSERT_EQ(FertiliserFromStored(out, back, remark), kRecOk);
        EXPECT_EQ(std::tie(back.number, back.unit, back.placement, back.spreading),
                  std::tie(in.number, in.unit, in.placement, in.spreading));
        EXPECT_EQ(
            std::vector<float>({back.rate, back.cost, back.nitrogen, back.phosphorus,
                                back.potassium, back.magnesium, back.calcium, back.hours_permanent,
                                back.hours_seasonal}),
            std::vector<float>({in.rate, in.cost, in.nitrogen, in.phosphorus, in.potassium,
                                in.magnesium, in.calcium, in.hours_permanent, in.hours_seasonal}));
        EXPECT_EQ(back.name, in.name);
        EXPECT_EQ(remark, "Nur im Fr" + kUe + "hjahr\r");
    }
    {
        Agent in = SampleAgent(), back;
        std::string remark;
        ASSERT_EQ(AgentToStored(in, "Bienengef" + kAe + "hrlich\r", out), kRecOk);
        ASSERT_EQ(AgentFromStored(out, back, remark), kRecOk);
        EXPECT_EQ(std::tie(back.number, back.unit, back.method, back.group),
                  std::tie(in.number, in.unit, in.method, in.group));
        EXPECT_EQ(std::vector<float>({back.water, back.rate, back.hours_permanent,
                                      back.hours_seasonal, back.cost}),
                  std::vector<float>(
                      {in.water, in.rate, in.hours_permanent, in.hours_seasonal, in.cost}));
        EXPECT_EQ(back.name, in.name);
        EXPECT_EQ(back.ingredient, in.ingredient);
        EXPECT_EQ(remark, "Bienengef" + kAe + "hrlich\r");
    }
    for (const MeasureBlock& b : MeasureBlocks()) {
        Measure in = SampleMeasure(b.kind), back;
        // Fill the whole block with a pattern so that every byte of it must come back.
        auto d = MeasureDetail(in);
        // Since 7 has no common factor with 256, the pattern repeats only after 256 bytes, so a
        // shifted block shows up. It starts with the value 1, and index 73 gives 512, cut to 0.
        // Both values end a text, but inside the block they must be copied like any other byte.
        for (std::size_t i = 0; i < b.block_size; ++i)
            d[i] = static_cast<std::uint8_t>(i * 7 + 1);
        std::string remark;
        ASSERT_EQ(MeasureToStored(in, b.detail_length, "Zeile 1\rZeile 2\r", 1997, out), kRecOk);
        ASSERT_EQ(MeasureFromStored(out, back, remark), kRecOk);
        // This compares the whole record, head included. It holds only because the year 1997 is
        // not replaced on storing and because the detail length covers the block; a shorter one
        // would lose the end of the pattern.
        EXPECT_EQ(back.bytes, in.bytes) << b.name;
        EXPECT_EQ(remark, "Zeile 1\rZeile 2\r") << b.name;
    }
}

// Texts have no length field or number of their own; the reader tells them apart only by counting
// zero bytes. The fixed part of a plot ends at offset 12, where the comparison starts.
TEST(StoredForm, TextsJoinedWithZeroBytes) {
    Bytes out;
    Plot p = SamplePlot();
    ASSERT_EQ(PlotToStored(p, out), kRecOk);
    EXPECT_EQ(Tail(out, 12), Cat({p.name, p.soil_type, p.location}));

    // Empty texts still take their zero byte, so the later ones keep their places.
    p.soil_type.clear();
    ASSERT_EQ(PlotToStored(p, out), kRecOk);
    // The text part shrinks from 29 to 17 bytes, with two zero bytes in a row behind the name.
    // Were the empty text left out, the location would be read as the soil type.
    EXPECT_EQ(Tail(out, 12), Cat({p.name, "", p.location}));
    Plot back;
    ASSERT_EQ(PlotFromStored(out, back), kRecOk);
    EXPECT_EQ(back.soil_type, "");
    EXPECT_EQ(back.location, "Am Bach");
}

// A byte of value 1 inside a text cuts that text there when it is stored. What follows it is
// dropped, and the next text starts as usual behind the zero byte.
TEST(StoredForm, ByteOneEndsItsTextOnly) {
    Bytes out;
    Agent a = SampleAgent();
    a.name = std::string("Mittel\x01X", 8);
    ASSERT_EQ(AgentToStored(a, std::string("Zeile\x01Rest", 10), out), kRecOk);
    EXPECT_EQ(Tail(out, 30), Cat({"Mittel", "Pirimicarb", "Zeile"}));
    // Only the text part is searched, because the numbers in the first 30 bytes may well contain a
    // byte of value 1.
    for (std::uint8_t byte : Tail(out, 30))
        EXPECT_NE(byte, 1);

    Agent back;
    std::string remark;
    ASSERT_EQ(AgentFromStored(out, back, remark), kRecOk);
    EXPECT_EQ(back.name, "Mittel");
    EXPECT_EQ(back.ingredient, "Pirimicarb"); // not shifted into the remark
    EXPECT_EQ(remark, "Zeile");

    Measure m = SampleMeasure(kMeasureOtherWork);
    // The literal is split because c and d are hex digits and would otherwise belong to the
    // escape. The length 5 counts a, b, the byte 1, c and d; two of them are stored, so the record
    // has 20 + 95 + 2 + 1 = 118 bytes.
    ASSERT_EQ(MeasureToStored(m, 95,
                              std::string("ab\x01"
                                          "cd",
                                          5),
                              1997, out),
              kRecOk);
    EXPECT_EQ(out.size(), 20u + 95 + 2 + 1);
    ASSERT_EQ(MeasureFromStored(out, m, remark), kRecOk);
    EXPECT_EQ(remark, "ab");
}

TEST(StoredForm, RemarksOfSeveralLinesWithUmlauts) {
    // The two carriage returns in a row make an empty line in the middle, which must survive. The
    // remark has 36 bytes, since each code page character counts as one.
    const std::string remark =
        "Erste Zeile mit " + kAe + kOe + kUe + "\r" + "\r" + "dritte Zeile " + kSz + "\r";
    Bytes out;
    std::string back_remark;

    Fertiliser f = SampleFertiliser(), fb;
    ASSERT_EQ(FertiliserToStored(f, remark, out), kRecOk);
    EXPECT_EQ(out.size(), 46 + f.name.size() + 1 + remark.size() + 1);
    ASSERT_EQ(FertiliserFromStored(out, fb, back_remark), kRecOk);
    EXPECT_EQ(back_remark, remark);

    Measure m = SampleMeasure(kMeasureHarvest), mb;
    ASSERT_EQ(MeasureToStored(m, 83, remark, 1997, out), kRecOk);
    // The harvest block is 83 bytes long, so the remark begins at 103. Behind it comes a single
    // zero byte and nothing else.
    EXPECT_EQ(Tail(out, 20 + 83), Cat({remark}));
    ASSERT_EQ(MeasureFromStored(out, mb, back_remark), kRecOk);
    EXPECT_EQ(back_remark, remark);

    // Rewritten unchanged, it reads back the same.
    Bytes again;
    // Byte equality is stricter than reading back the same remark: it also shows that reading and
    // storing again change neither the head nor the block, so repeated saving cannot make a record
    // grow or drift.
    ASSERT_EQ(MeasureToStored(mb, 83, back_remark, 1997, again), kRecOk);
    EXPECT_EQ(again, out);

    // A measure stored without remark reads back with none.
    ASSERT_EQ(MeasureToStored(m, 83, "", 1997, out), kRecOk);
    // The string is filled beforehand so that a reader which merely leaves it alone when there is
    // no remark would fail here.
    back_remark = "left over";
    ASSERT_EQ(MeasureFromStored(out, mb, back_remark), kRecOk);
    EXPECT_EQ(back_remark, "");
}

// An over-long remark is cut and the store still reports success, unlike the short texts, which
// are rejected with kRecTextTooLong. The zero byte must always fit, so it is the remark that gives
// way.
TEST(StoredForm, LongRemarksCutToTheBuffer) {
    const std::string huge(9000, 'x');
    Bytes out;
    std::string back;

    Measure m = SampleMeasure(kMeasureGrafting), mb;
    ASSERT_EQ(MeasureToStored(m, 526, huge, 1997, out), kRecOk);
    EXPECT_EQ(out.size(), kMeasureBuffer);
    EXPECT_EQ(out.back(), 0);
    ASSERT_EQ(MeasureFromStored(out, mb, back), kRecOk);
    // What is left for the remark is the buffer less the head of 20, the grafting block of 526 and
    // the zero byte.
    EXPECT_EQ(back.size(), kMeasureBuffer - 20u - 526 - 1);

    // A detail length beyond the buffer still leaves the terminator in it.
    ASSERT_EQ(MeasureToStored(m, 100000, "abc", 1997, out), kRecOk);
    EXPECT_EQ(out.size(), kMeasureBuffer);
    EXPECT_EQ(out.back(), 0);

    Fertiliser f = SampleFertiliser(), fb;
    ASSERT_EQ(FertiliserToStored(f, huge, out), kRecOk);
    EXPECT_EQ(out.size(), kFertiliserBuffer);
    ASSERT_EQ(FertiliserFromStored(out, fb, back), kRecOk);
    // The name is kept whole and only the remark is shortened. The 2 stands for the zero bytes
    // behind the name and the remark; for the agent below it is 3, because it has two texts ahead
    // of the remark.
    EXPECT_EQ(back, huge.substr(0, kFertiliserBuffer - 46 - f.name.size() - 2));

    Agent a = SampleAgent(), ab;
    ASSERT_EQ(AgentToStored(a, huge, out), kRecOk);
    EXPECT_EQ(out.size(), kAgentBuffer);
    ASSERT_EQ(AgentFromStored(out, ab, back), kRecOk);
    EXPECT_EQ(ab.ingredient, "Pirimicarb");
    EXPECT_EQ(back.size(), kAgentBuffer - 30 - a.name.size() - a.ingredient.size() - 3);
}

// The limit is exclusive: 89 is replaced, 90 stays. A stored 90 remains 90 and is not turned into
// 1990.
TEST(StoredForm, MeasureYearBelowNinetyBecomesTodaysYear) {
    struct Case {
        std::uint16_t year;
        std::uint16_t stored;
    } cases[] = {{85, 2024}, {0, 2024}, {89, 2024}, {90, 90}, {1997, 1997}, {2005, 2005}};
    for (const Case& c : cases) {
        Bytes out;
        Measure m = SampleMeasure(kMeasureClearing, c.year), back;
        std::string remark;
        // The current year is passed in as 2024, so the result does not depend on the clock of the
        // machine. Month and day must stay as they were when the year is replaced.
        ASSERT_EQ(MeasureToStored(m, 83, "", 2024, out), kRecOk);
        ASSERT_EQ(MeasureFromStored(out, back, remark), kRecOk);
        EXPECT_EQ(MeasureHeadGet(back).year, c.stored) << c.year;
        EXPECT_EQ(MeasureHeadGet(back).month, 5);
        EXPECT_EQ(MeasureHeadGet(back).day, 17);
    }
}

// The fraction is dropped toward zero, so 12.7 gives 12 and -3.9 gives -3. NaN becomes 0 and
// values out of range stop at the limits of the integer. These must be handled before the cast, as
// converting such a float directly is undefined in C++.
TEST(StoredForm, CropPlantCountStoredWhole) {
    struct Case {
        float plants;
        std::int32_t stored;
    } cases[] = {
        {1500.0f, 1500}, {12.7f, 12},        {-3.9f, -3},         {0.4f, 0},
        {NAN, 0},        {1e10f, INT32_MAX}, {-1e10f, INT32_MIN},
    };
    for (const Case& c : cases) {
        Crop in = SampleCrop(), back;
        in.plants = c.plants;
        Bytes out;
        ASSERT_EQ(CropToStored(in, out), kRecOk);
        EXPECT_EQ(recbytes::GetI32(&out[28]), c.stored) << c.plants;
        ASSERT_EQ(CropFromStored(out, back), kRecOk);
        // A float cannot hold 2147483647 exactly; the cast rounds it to 2147483648. The expected
        // value therefore goes through the same cast instead of being compared as an integer.
        EXPECT_EQ(back.plants, static_cast<float>(c.stored));
    }
}

// Each record has exactly one text over its limit, so the field reported by the matching
// TextTooLong function is unambiguous. The limit itself is shown at the end: a plot name of 25 is
// accepted, one of 26 is not.
TEST(StoredForm, TextTooLongRejected) {
    struct Case {
        const char* what;
        int rc;
        const char* field;
    };
    Bytes out{1, 2, 3};
    Plot p = SamplePlot();
    p.name = std::string(26, 'A');
    Crop c = SampleCrop();
    c.method = std::string(81, 'B');
    CropGroup g = GroupNew();
    g.name = std::string(81, 'C');
    Fertiliser f = SampleFertiliser();
    f.name = std::string(31, 'D');
    Agent a = SampleAgent();
    a.ingredient = std::string(26, 'E');
    // The braces are evaluated from left to right, so the stores run one after the other on the
    // same buffer.
    Case cases[] = {
        {"plot", PlotToStored(p, out), PlotTextTooLong(p)},
        {"crop", CropToStored(c, out), CropTextTooLong(c)},
        {"group", GroupToStored(g, out), GroupTextTooLong(g)},
        {"fertiliser", FertiliserToStored(f, "", out), FertiliserTextTooLong(f)},
        {"agent", AgentToStored(a, "", out), AgentTextTooLong(a)},
    };
    const char* expected[] = {"name", "method", "name", "name", "ingredient"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].rc, kRecTextTooLong) << cases[i].what;
        ASSERT_NE(cases[i].field, nullptr) << cases[i].what;
        EXPECT_STREQ(cases[i].field, expected[i]);
    }
    // The buffer started with three bytes. Since all five stores were refused, it can only be
    // empty if a refusal clears it, which keeps a caller from writing old content by mistake.
    EXPECT_TRUE(out.empty());

    // Exactly at the limit is fine.
    p.name = std::string(25, 'A');
    p.location = std::string(45, 'L');
    EXPECT_EQ(PlotToStored(p, out), kRecOk);
    EXPECT_EQ(PlotTextTooLong(p), nullptr);
}

TEST(StoredForm, DamagedFormsRejectedOrReadSafely) {
    // Shorter than the fixed part: rejected, record untouched.
    Plot p = SamplePlot();
    Crop c = SampleCrop();
    CropGroup g = GroupNew();
    g.name = "keep";
    Fertiliser f = SampleFertiliser();
    Agent a = SampleAgent();
    Measure m = SampleMeasure(kMeasureTreatment);
    const Measure m_before = m;
    std::string remark = "keep";
    Bytes shortform(3, 0xFF);
    // Each input is one byte shorter than the fixed part of its kind: 11 of 12, 41 of 42, 3 of 4,
    // 45 of 46, 29 of 30 and 19 of 20. The 0xFF bytes would be visible in the records if the
    // length were checked only after copying.
    EXPECT_EQ(PlotFromStored(Bytes(11, 0xFF), p), kRecDamaged);
    EXPECT_EQ(CropFromStored(Bytes(41, 0xFF), c), kRecDamaged);
    EXPECT_EQ(GroupFromStored(shortform, g), kRecDamaged);
    EXPECT_EQ(FertiliserFromStored(Bytes(45, 0xFF), f, remark), kRecDamaged);
    EXPECT_EQ(AgentFromStored(Bytes(29, 0xFF), a, remark), kRecDamaged);
    EXPECT_EQ(MeasureFromStored(Bytes(19, 0xFF), m, remark), kRecDamaged);
    EXPECT_EQ(PlotFromStored({}, p), kRecDamaged);
    EXPECT_EQ(p.name, SamplePlot().name);
    EXPECT_EQ(c.name, SampleCrop().name);
    EXPECT_EQ(g.name, "keep");
    EXPECT_EQ(remark, "keep");
    EXPECT_EQ(m.bytes, m_before.bytes);

    // Fixed part only: texts empty.
    Bytes fixed(12, 0);
    fixed[0] = 4;
    ASSERT_EQ(PlotFromStored(fixed, p), kRecOk);
    EXPECT_EQ(p.number, 4);
    EXPECT_EQ(p.name, "");
    EXPECT_EQ(p.location, "");

    // Last text without its zero byte ends at the record's end; an over-long text is cut to
    // the in-memory field.
    Bytes unterminated(12, 0);
    Bytes tail = Text(std::string(60, 'N'));
    unterminated.insert(unterminated.end(), tail.begin(), tail.end());
    ASSERT_EQ(PlotFromStored(unterminated, p), kRecOk);
    EXPECT_EQ(p.name, std::string(kPlotNameMax, 'N'));
    // The part of the name that is cut off must not run on into the next text. The reader goes on
    // from the end of the stored text, not from the place where it stopped copying.
    EXPECT_EQ(p.soil_type, "");

    // A measure of 20 bytes has a zero detail block and no remark.
    Bytes head_only(20, 0);
    // The kind is at offset 18 and the year at offset 12 of the head. The kind has to be set,
    // because it decides which block layout applies and where a remark would start.
    recbytes::PutU16(&head_only[18], kMeasureFertilising);
    recbytes::PutU16(&head_only[12], 1996);
    ASSERT_EQ(MeasureFromStored(head_only, m, remark), kRecOk);
    EXPECT_EQ(remark, "");
    EXPECT_EQ(MeasureHeadGet(m).year, 1996);
    EXPECT_EQ(BlockGet(m, fertilising::unit), 0);

    // A kind without block: the bytes behind the head are kept as they are, no remark.
    Bytes odd(200, 'x');
    recbytes::PutU16(&odd[18], 5);
    ASSERT_EQ(MeasureFromStored(odd, m, remark), kRecOk);
    EXPECT_EQ(remark, "");
    // Of the 200 bytes, 20 are the head, so 180 belong to the detail part. Index 179 is the last
    // one that was read, and index 180 must be zero and not a leftover from an earlier record.
    EXPECT_EQ(MeasureDetail(m)[0], 'x');
    EXPECT_EQ(MeasureDetail(m)[179], 'x');
    EXPECT_EQ(MeasureDetail(m)[180], 0);

    // Longer than the buffer: read up to the buffer's end.
    Bytes huge(20000, 'y');
    recbytes::PutU16(&huge[18], kMeasureHarvest);
    ASSERT_EQ(MeasureFromStored(huge, m, remark), kRecOk);
    // There is no zero byte in the input, so the remark runs to the end of the buffer. It may be
    // one byte longer than a remark that was cut on storing, where a place is kept for the
    // terminator.
    EXPECT_EQ(remark.size(), kMeasureBuffer - 20u - 83);
}

TEST(StoredForm, RandomBytesNeverBreakTheReaders) {
    // The seed is fixed and the generator's sequence is laid down by the C++ standard, so a
    // failure comes back in the same round on each run.
    std::mt19937 rng(4711);
    Plot p;
    Crop c;
    CropGroup g;
    Fertiliser f;
    Agent a;
    Measure m;
    std::string remark;
    for (int i = 0; i < 3000; ++i) {
        Bytes b(rng() % 600);
        // A zero byte is put in about one time in four, and more come from the random values
        // themselves. Texts then end at varying places instead of mostly running to the end of the
        // record.
        for (auto& x : b)
            x = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng());
        // A random kind would hardly ever match a known block, so the odd rounds set one. The
        // remainder by 9 moves through the block table, which must have at least nine entries.
        if (b.size() >= 20 && i % 2) recbytes::PutU16(&b[18], MeasureBlocks()[i % 9].kind);
        // The results are ignored on purpose of the loop: an input that is too short is refused
        // and the record keeps its content from an earlier round, which must be storable too.
        PlotFromStored(b, p);
        CropFromStored(b, c);
        GroupFromStored(b, g);
        FertiliserFromStored(b, f, remark);
        AgentFromStored(b, a, remark);
        MeasureFromStored(b, m, remark);
        // Whatever was read can be stored again and fits its buffer.
        Bytes out;
        // This works only because the readers cut each text to the limit that the writers check.
        // If the two limits differed, kRecTextTooLong would turn up here.
        ASSERT_EQ(PlotToStored(p, out), kRecOk);
        EXPECT_LE(out.size(), kPlotBuffer);
        ASSERT_EQ(CropToStored(c, out), kRecOk);
        EXPECT_LE(out.size(), kCropBuffer);
        ASSERT_EQ(AgentToStored(a, remark, out), kRecOk);
        EXPECT_LE(out.size(), kAgentBuffer);
    }
}

// Records built from these functions keep these values in the fields a caller does not set, so a
// changed default also changes newly stored records.
TEST(StoredForm, NewRecordValues) {
    EXPECT_EQ(PlotNew().usable_percent, 85);
    EXPECT_EQ(CropNew().plot, -1);
    Fertiliser f = FertiliserNew();
    EXPECT_EQ(std::tie(f.unit, f.placement, f.spreading),
              std::make_tuple(std::int16_t{3}, std::int16_t{12}, std::int16_t{10}));
    Agent a = AgentNew();
    EXPECT_EQ(std::tie(a.unit, a.method, a.group),
              std::make_tuple(std::int16_t{17}, std::int16_t{19}, std::int16_t{21}));
}

// The layout of a file and the data file of a key are separate lookups. Number 2 has no layout,
// being a key of file 1, whereas 20 and 35 are data files that also stand for themselves as keys.
// An unknown number gives none or -1.
TEST(RecordFiles, LayoutsAndKeys) {
    struct Case {
        int file;
        RecordLayout layout;
    } files[] = {
        {1, RecordLayout::plot},        {4, RecordLayout::crop},     {9, RecordLayout::group},
        {12, RecordLayout::fertiliser}, {15, RecordLayout::agent},   {22, RecordLayout::measure},
        {20, RecordLayout::fertiliser}, {21, RecordLayout::agent},   {31, RecordLayout::plot},
        {32, RecordLayout::crop},       {33, RecordLayout::group},   {34, RecordLayout::fertiliser},
        {35, RecordLayout::agent},      {36, RecordLayout::measure}, {28, RecordLayout::none},
        {2, RecordLayout::none},
    };
    for (const Case& c : files)
        EXPECT_EQ(RecordLayoutOfFile(c.file), c.layout) << c.file;

    const int keys[][2] = {{2, 1},   {3, 1},   {5, 4},   {6, 4},   {7, 4},   {8, 4},   {10, 9},
                           {11, 9},  {13, 12}, {14, 12}, {16, 15}, {17, 15}, {23, 22}, {24, 22},
                           {25, 22}, {26, 22}, {20, 20}, {35, 35}, {28, -1}, {18, -1}};
    for (const auto& k : keys)
        EXPECT_EQ(DataFileOfKey(k[0]), k[1]) << k[0];

    // The tables must agree in both directions: the entry found for a layout names that layout,
    // its file leads back to it, and its number key belongs to that file. A new layout put in the
    // wrong place in the table fails here.
    for (int i = 0; i < kRecordLayoutCount; ++i) {
        const RecordLayoutInfo& info = RecordLayoutInfoOf(static_cast<RecordLayout>(i));
        EXPECT_EQ(static_cast<int>(info.layout), i);
        EXPECT_EQ(RecordLayoutOfFile(info.file), info.layout);
        EXPECT_EQ(DataFileOfKey(info.number_key), info.file);
    }
}

TEST(Identification, ResourceBytesAndCheck) {
    std::vector<std::uint8_t> r = IdentificationResource(kIdentDatabase);
    ASSERT_EQ(r.size(), 12u + 11);
    // The resource consists of 12 bytes of numbers followed by the 11 characters of the text. No
    // zero byte is added, as the size shows.
    EXPECT_EQ(recbytes::GetU32(&r[0]), 65537u);
    EXPECT_EQ(recbytes::GetU32(&r[4]), 1u);
    EXPECT_EQ(recbytes::GetF32(&r[8]), 1.0f);
    // The float 1.0 is 0x3F800000, stored as 00 00 80 3F, so its lowest byte comes first and is
    // zero.
    EXPECT_EQ(r[8], 0); // so the resource name in the container is empty
    EXPECT_EQ(std::string(r.begin() + 12, r.end()), "NB!GARTLING");

    struct Case {
        std::string stored;
        const char* expected;
        bool match;
    } cases[] = {
        {"NB!GARTLING", kIdentDatabase, true},   {"NB!DUENGER", kIdentDatabase, false},
        {"NB!GARTLINGX", kIdentDatabase, false}, {"NB!GARTLIN", kIdentDatabase, false},
        {"NB!DUENGER", kIdentFertilisers, true}, {"", kIdentDatabase, false},
    };
    for (const Case& c : cases) {
        // The area is larger than the text and filled with zeros, so a zero byte follows the
        // copied text and ends it. The copy is limited to the smaller of the two sizes.
        std::vector<std::uint8_t> area(kIdentArea, 0);
        std::vector<std::uint8_t> res = IdentificationResource(c.stored);
        std::copy_n(res.begin(), std::min(res.size(), area.size()), area.begin());
        EXPECT_EQ(IdentificationMatches(area, c.expected), c.match) << c.stored;
    }
    // A text filling the whole area has no zero byte: still compared safely.
    std::vector<std::uint8_t> full(kIdentArea, 'A');
    EXPECT_FALSE(IdentificationMatches(full, kIdentDatabase));
    // Five bytes do not even hold the 12 bytes ahead of the text, so the size must be checked
    // before the text is looked for.
    EXPECT_FALSE(IdentificationMatches(std::span<const std::uint8_t>(full).first(5), "A"));
}
