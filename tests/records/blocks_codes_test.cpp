// Detail blocks of the measure kinds, the code table and the message dispatch.
#include "records/messages.h"
#include "records/codes.h"
#include "records/measure_blocks.h"

#include "records/message_recorder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

// In each row the detail length is the block size plus 20, for example 79 + 20 = 99 for kind 1.
TEST(MeasureBlocks, SizesOfTheNineKinds) {
    struct Case {
        int kind;
        int block;
        int detail;
    } cases[] = {{1, 79, 99},   {2, 91, 111}, {3, 230, 250}, {4, 75, 95}, {6, 63, 83},
                 {7, 506, 526}, {14, 63, 83}, {26, 48, 68},  {27, 48, 68}};
    // The equal count catches a kind that was added to the table but not to these cases.
    ASSERT_EQ(MeasureBlocks().size(), std::size(cases));
    for (const Case& c : cases) {
        const MeasureBlock* b = MeasureBlockOf(c.kind);
        ASSERT_NE(b, nullptr) << c.kind;
        EXPECT_EQ(b->block_size, c.block) << c.kind;
        EXPECT_EQ(b->detail_length, c.detail) << c.kind;
        EXPECT_EQ(MeasureDetailLength(c.kind), c.detail);
        // Comparing pointers, not contents, also requires that no two kinds share a name: the
        // lookup could return only one of them.
        EXPECT_EQ(MeasureBlockNamed(b->name), b);
    }
    // Numbers below, between and above the used kinds give length 0, so a caller can tell an
    // unknown kind by it.
    for (int kind : {0, 5, 8, 9, 13, 15, 25, 28})
        EXPECT_EQ(MeasureDetailLength(kind), 0) << kind;
}

TEST(MeasureBlocks, FieldNamesUniqueSnakeCase) {
    for (const MeasureBlock& b : MeasureBlocks()) {
        std::set<std::string> seen;
        for (const BlockField& f : b.fields) {
            // insert reports false for a name already in the set, so a duplicate within one block
            // fails here. The same name in two different blocks is allowed, because the set starts
            // empty for each block.
            EXPECT_TRUE(seen.insert(f.name).second) << b.name << " " << f.name;
            for (const char* p = f.name; *p; ++p)
                EXPECT_TRUE(std::islower(static_cast<unsigned char>(*p)) || *p == '_' ||
                            std::isdigit(static_cast<unsigned char>(*p)))
                    << f.name;
        }
    }
}

TEST(MeasureBlocks, AccessorsHitTheStoredOffsets) {
    Measure m;
    BlockSet(m, fertilising::unit, std::int16_t{46});
    BlockSet(m, fertilising::calcium, 1.5f);
    // Four different bytes make the byte order visible: the lowest, 0x04, has to come first and
    // the highest, 0x01, last.
    BlockSet(m, fertilising::fertiliser, 0x01020304);
    // Detail offsets count from byte 20 of the record; little-endian.
    EXPECT_EQ(m.bytes[20 + 40], 46);
    EXPECT_EQ(m.bytes[20 + 41], 0);
    EXPECT_EQ(m.bytes[20 + 0], 0x04);
    EXPECT_EQ(m.bytes[20 + 3], 0x01);
    EXPECT_EQ(BlockGet(m, fertilising::calcium), 1.5f);
    EXPECT_EQ(BlockGet(m, fertilising::fertiliser), 0x01020304);

    // The blocks of all kinds share the same detail bytes, so this write replaces the 46 stored
    // above. A record can be read sensibly only through the fields of its own kind.
    BlockSet(m, planting::target_plot, -1);
    EXPECT_EQ(BlockGet(m, planting::target_plot), -1);
    EXPECT_EQ(m.bytes[20 + 40], 0xFF); // planting's target plot overlays offset 40

    // Texts are cut to their field and the rest of the field is zeroed.
    Measure t;
    // The filler 0xAA differs from zero, so bytes that were cleared can be told from bytes that
    // were never written.
    t.bytes.fill(0xAA);
    BlockSet(t, clearing::quality, std::string(100, 'Q'));
    EXPECT_EQ(BlockGet(t, clearing::quality), std::string(40, 'Q'));
    // The field starts at detail offset 20 and has 41 bytes: 40 characters in record bytes 40 to
    // 79 and the terminator in byte 80. Byte 81 already belongs to the next field.
    EXPECT_EQ(t.bytes[20 + 20 + 40], 0);
    EXPECT_EQ(t.bytes[20 + 61], 0xAA); // the field behind is untouched
    BlockSet(t, clearing::quality, "A");
    EXPECT_EQ(BlockGet(t, clearing::quality), "A");
    // The text "A" takes byte 40 and its terminator byte 41. Byte 42 held a Q from the longer
    // text, so a zero here shows that the whole rest is wiped.
    EXPECT_EQ(t.bytes[20 + 22], 0);

    // A damaged block without terminator reads at most size - 1 characters.
    Measure d;
    // Fills all 61 bytes of the field at detail offset 12, leaving no room for a terminator; the
    // last byte is not returned, hence 60 characters.
    for (int i = 0; i < 61; ++i)
        d.bytes[20 + 12 + i] = 'W';
    EXPECT_EQ(BlockGet(d, other_work::work).size(), 60u);

    // Fields outside a short span read as zero and are not written.
    std::uint8_t small[10] = {};
    // The unit lies at offset 40, far behind the 10 bytes of this span, so the write is dropped
    // and the reads give zero or an empty text.
    BlockSet(std::span<std::uint8_t>(small), fertilising::unit, std::int16_t{3});
    EXPECT_EQ(BlockGet(std::span<const std::uint8_t>(small), fertilising::unit), 0);
    EXPECT_EQ(BlockGet(std::span<const std::uint8_t>(small), fertilising::fertiliser_name), "");
}

TEST(MeasureBlocks, MenuTextsInCodePage850) {
    EXPECT_STREQ(MeasureBlockOf(1)->menu_text, "D\x81ngung ...");
    // The literal is split after \x81 because a hexadecimal escape takes in every hex digit that
    // follows, and the c of "cken" is one.
    EXPECT_STREQ(MeasureBlockOf(27)->menu_text, "Verschulen/R\x81"
                                                "cken ...");
    EXPECT_STREQ(MeasureBlockOf(26)->menu_text, "Aufschulen/-pflanzen ...");
}

TEST(Codes, TextsAndUses) {
    struct Case {
        int code;
        const char* text;
        // A bit mask: a code may serve several uses at once, as kg/cbm does for fertiliser and
        // agent units.
        std::uint8_t uses;
    } cases[] = {
        {3, "dt/ha", kUseFertiliserUnit},
        {4, "kg/cbm", kUseFertiliserUnit | kUseAgentUnit},
        {5, "kg/ha", kUseAgentUnit},
        {6, "g/Topf", kUseFertiliserUnit | kUseAgentUnit},
        {7, "g/l", kUseFertiliserUnit | kUseAgentUnit},
        {8, "l/ha", kUseAgentUnit},
        {9, "Von Hand", kUseFertiliserSpreading | kUseAgentMethod},
        {10, "Kreiselstreuer", kUseFertiliserSpreading},
        {11, "Fl\x81ssig", kUseFertiliserSpreading},
        {12, "Punkt-/Reihendg.", kUseFertiliserPlacement},
        {13,
         "Fl\x84"
         "chend\x81ngung",
         kUseFertiliserPlacement},
        {17, "Promille", kUseAgentUnit},
        {18,
         "R\x81"
         "ckenspritze",
         kUseAgentMethod},
        {19, "Feldspritze", kUseAgentMethod},
        {20, "Sonstiges", kUseAgentMethod},
        {21, "Fungizid", kUseAgentGroup},
        {22, "Herbizid", kUseAgentGroup},
        {23, "Akarizid", kUseAgentGroup},
        {24, "Saugende Insekten", kUseAgentGroup},
        {25, "Sonstige", kUseAgentGroup},
        {46, "kg/1000qm", kUseFertiliserUnit},
        {48, "g/qm", kUseFertiliserUnit},
    };
    ASSERT_EQ(Codes().size(), std::size(cases));
    const CodeUse all[] = {kUseFertiliserUnit, kUseFertiliserSpreading, kUseFertiliserPlacement,
                           kUseAgentUnit,      kUseAgentMethod,         kUseAgentGroup};
    // Each code is tried with all six uses, so the refusals are checked as well: kg/ha has to be
    // valid as an agent unit and invalid for the other five.
    for (const Case& c : cases) {
        EXPECT_STREQ(CodeText(c.code), c.text);
        for (CodeUse u : all)
            EXPECT_EQ(CodeValidFor(c.code, u), (c.uses & u) != 0) << c.code;
    }
    // Gaps in the numbering and a negative number give an empty text, not null, so CodeText can be
    // printed unchecked; CodeFind is the call that tells unknown codes apart.
    for (int unknown : {0, 1, 2, 14, 26, 47, -3}) {
        EXPECT_STREQ(CodeText(unknown), "");
        EXPECT_EQ(CodeFind(unknown), nullptr);
    }
}

// A button number alone does not name a code; the use decides. Button 4008 means code 5 as an
// agent unit but gives -1 as a fertiliser unit, while 4015 gives 4 for both.
TEST(Codes, RadioButtons) {
    struct Case {
        int radio;
        CodeUse use;
        int code;
    } cases[] = {
        {4014, kUseFertiliserUnit, 3},
        {4015, kUseFertiliserUnit, 4},
        {4011, kUseFertiliserUnit, 6},
        {4022, kUseFertiliserUnit, 7},
        {4059, kUseFertiliserUnit, 46},
        {4016, kUseFertiliserUnit, 48},
        {4006, kUseFertiliserSpreading, 9},
        {4017, kUseFertiliserSpreading, 10},
        {4018, kUseFertiliserSpreading, 11},
        {4025, kUseFertiliserPlacement, 12},
        {4026, kUseFertiliserPlacement, 13},
        {4015, kUseAgentUnit, 4},
        {4027, kUseAgentUnit, 17},
        {4008, kUseAgentUnit, 5},
        {4011, kUseAgentUnit, 6},
        {4022, kUseAgentUnit, 7},
        {4010, kUseAgentUnit, 8},
        {4006, kUseAgentMethod, 9},
        {4004, kUseAgentMethod, 18},
        {4005, kUseAgentMethod, 19},
        {4007, kUseAgentMethod, 20},
        {4000, kUseAgentGroup, 21},
        {4001, kUseAgentGroup, 22},
        {4002, kUseAgentGroup, 23},
        {4003, kUseAgentGroup, 24},
        {4037, kUseAgentGroup, 25},
        {4008, kUseFertiliserUnit, -1},
        {4027, kUseFertiliserUnit, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeOfRadio(c.radio, c.use), c.code) << c.radio;
}

// With no functions installed a box answers with its declining button, No or Cancel, so unattended
// code never agrees to anything by default.
TEST(Messages, DefaultShowsNothingAndDeclines) {
    EXPECT_EQ(MessageBox(8056, "", kBoxYesNo), kButtonNo);
    EXPECT_EQ(MessageBox(8055, "", kBoxOk), kButtonOk);
    EXPECT_EQ(MessageBox(0, "x", kBoxOkCancel), kButtonCancel);
    EXPECT_EQ(MessageBox(0, "x", 17), kButtonOk); // any other kind is the OK box
    StatusShow(0, "nothing happens");
    WaitShow(8022);
    WaitClose();
}

TEST(Messages, RecorderGetsEveryCallInOrder) {
    {
        MessageRecorder rec;
        // Only one answer is queued. The second yes/no box gets the recorder's fallback, No, and
        // the last box gets OK because it is a plain notice.
        rec.Answer(kButtonYes);
        EXPECT_EQ(MessageBox(8056, "", kBoxYesNo), kButtonYes);
        EXPECT_EQ(MessageBox(8023, "", kBoxYesNo), kButtonNo); // script used up
        StatusShow(0, "gartling.dat");
        WaitShow(8028);
        EXPECT_EQ(rec.waits_open, 1);
        WaitClose();
        EXPECT_EQ(MessageBox(0, "Fehler 12 beim Lesen von Datei 4", kBoxOk), kButtonOk);

        // Boxes, status and waits share one list: indexes 0 and 1 are boxes, 2 the status, 3 the
        // wait, 4 its close and 5 the last box.
        ASSERT_EQ(rec.calls.size(), 6u);
        EXPECT_EQ(rec.BoxIds(), (std::vector<int>{8056, 8023, 0}));
        EXPECT_EQ(rec.StatusTexts(), std::vector<std::string>{"gartling.dat"});
        EXPECT_EQ(rec.calls[3].fn, MessageCall::wait);
        EXPECT_EQ(rec.calls[3].id, 8028);
        EXPECT_EQ(rec.calls[4].fn, MessageCall::wait_close);
        EXPECT_EQ(rec.calls[5].text, "Fehler 12 beim Lesen von Datei 4");
        EXPECT_EQ(rec.waits_open, 0);
    }
    // Gone with the recorder: the default answers again.
    EXPECT_EQ(MessageBox(8056, "", kBoxYesNo), kButtonNo);
}

TEST(Messages, PartialTableFallsBackPerEntry) {
    // Static, because a lambda that captures nothing can still reach it; a capturing one would not
    // convert to the plain function pointer of the table.
    static int boxes = 0;
    MessageFunctions partial{};
    partial.message_box = [](int, std::string_view, int) -> int {
        ++boxes;
        return kButtonYes;
    };
    // The layer keeps a pointer to this local table, so the former one has to be put back before
    // the function returns.
    const MessageFunctions* before = MessagesInstall(&partial);
    EXPECT_EQ(MessageBox(1, "", kBoxYesNo), kButtonYes);
    StatusShow(0, "no status function installed");
    WaitShow(0);
    WaitClose();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(MessagesInstall(before), &partial);
}
