// The side container gartling.ext: stored form, created only on first store, deleted with its
// record in the same transaction, kept across close and open, put back from its stored forms
// (what backup/restore and dump/load do with it), checked, and a damaged one left alone.
#include "protection/protection_fixture.h"

#include "records/database_dump.h"
#include "records/messages.h"
#include "records/message_recorder.h"
#include "measures/protection.h"
#include "store/store.h"

#include <fstream>

namespace fs = std::filesystem;

TEST(ExtraStoredForm, EveryKindRoundTripsAndKeepsItsBytes) {
    MeasureExtra m;
    m.owner = 77;
    m.treated_area = 12.5f;
    m.user = "Anna";
    m.start_time = "06:05";
    m.bbch = "09";
    std::vector<std::uint8_t> bytes;
    // Numbers are stored low byte first: owner 77 takes four bytes, kind and version two each. The
    // area 12.5 is 0x41480000 as a float and so appears as 00 00 48 41. With texts of 5, 6 and 3
    // bytes the form has 26 bytes.
    ASSERT_EQ(ExtraToStored(m, bytes), kRecOk);
    // owner, kind 22, version 1, the area as a float, then the texts each ended by zero.
    const std::vector<std::uint8_t> want = {77, 0, 0, 0, 22, 0, 1, 0, 0x00, 0x00, 0x48, 0x41,
                                            'A', 'n', 'n', 'a', 0, '0', '6', ':', '0', '5', 0,
                                            '0', '9', 0};
    EXPECT_EQ(bytes, want);
    MeasureExtra back;
    ASSERT_EQ(ExtraFromStored(bytes, back), kRecOk);
    EXPECT_EQ(back.owner, 77);
    EXPECT_EQ(back.treated_area, 12.5f);
    EXPECT_EQ(back.user, "Anna");
    EXPECT_EQ(back.start_time, "06:05");
    EXPECT_EQ(back.bbch, "09");

    AgentExtra a;
    a.owner = 5;
    a.time_limited = 1;
    a.authorisation = "00A123-45";
    // bytes still holds the measure's form. Reading an agent back from it shows that the buffer is
    // replaced, not appended to.
    ASSERT_EQ(ExtraToStored(a, bytes), kRecOk);
    AgentExtra a2;
    ASSERT_EQ(ExtraFromStored(bytes, a2), kRecOk);
    EXPECT_EQ(a2.time_limited, 1);
    EXPECT_EQ(a2.stage_limited, 0);
    EXPECT_EQ(a2.authorisation, "00A123-45");
    // A form of another kind, or shorter than the head, is not read as this kind.
    EXPECT_EQ(ExtraFromStored(bytes, back), kRecDamaged);
    // The head takes 8 bytes (owner 4, kind 2, version 2), so 7 are one too few.
    EXPECT_EQ(ExtraFromStored(std::span(bytes).first(7), a2), kRecDamaged);
}

TEST(ExtraStoredForm, OlderAndLaterLayoutsAreRead) {
    PlotExtra p;
    p.owner = 3;
    p.use_type = kUseSeed;
    p.location = "DEBBLI0368001234";
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(ExtraToStored(p, bytes), kRecOk);
    // Fields a later version appends behind the known ones are ignored.
    std::vector<std::uint8_t> later = bytes;
    // The version number stays the same. The added text alone must not disturb the reading.
    later.insert(later.end(), {'n', 'e', 'u', 0});
    PlotExtra r;
    ASSERT_EQ(ExtraFromStored(later, r), kRecOk);
    EXPECT_EQ(r.location, "DEBBLI0368001234");
    // Texts missing at the end read as empty.
    ASSERT_EQ(ExtraFromStored(std::span(bytes).first(10), r), kRecOk);
    EXPECT_EQ(r.use_type, kUseSeed);
    // r still held the location of the read before, so this also shows that a missing text clears
    // the old one.
    EXPECT_EQ(r.location, "");
    // A text longer than its field is refused whole.
    p.location = std::string(kExtraLocationMax + 1, 'x');
    EXPECT_EQ(ExtraToStored(p, bytes), kRecTextTooLong);
    // The buffer held a good form before. It is emptied on refusal, so a caller cannot store the
    // old form by mistake.
    EXPECT_TRUE(bytes.empty());
}

TEST_F(ProtectionTest, ADatabaseThatNeverUsedTheFeatureStaysByteForByte) {
    TxBegin();
    const Nursery n = AddNurseryRecords();
    TxCommit();
    // The files are compared in their closed state, so that nothing still waiting to be written
    // can make a difference.
    DbClose();
    const std::map<std::string, std::string> before = FilesOf(dir / "daten");
    DbOpen("");
    // Reading, listing the records and storing nothing create nothing.
    EXPECT_FALSE(ExtraIsOpen());
    EXPECT_EQ(ProtectionCollect(ProtectionPeriod{}, "").size(), 4u);
    MeasureExtra none;
    EXPECT_FALSE(ExtraGet(n.m1, none));
    TxBegin();
    none.owner = n.m1;
    EXPECT_EQ(ExtraPut(none), kDbOk); // all fields empty: nothing to keep
    TxCommit();
    DbClose();
    // The map holds names and contents, so an added file would show as well as a changed byte.
    EXPECT_EQ(FilesOf(dir / "daten"), before);
    EXPECT_FALSE(fs::exists(dir / "daten" / "gartling.ext"));
    // Leaves the database open, as the test found it.
    DbOpen("");
}

TEST_F(ProtectionTest, ExtraDataAreKeptAcrossCloseAndOpen) {
    TxBegin();
    const Nursery n = AddNurseryRecords();
    TxCommit();
    AddNurseryExtras(n);
    EXPECT_TRUE(fs::exists(dir / "daten" / "gartling.ext"));
    // Reads from here on must come from the file and not from what was held in memory.
    Reopen();
    ASSERT_TRUE(ExtraIsOpen());
    AgentExtra a;
    ASSERT_TRUE(ExtraGet(n.fungi, a));
    EXPECT_EQ(a.authorisation, "024567-00");
    EXPECT_EQ(a.time_limited, 1);
    MeasureExtra m;
    ASSERT_TRUE(ExtraGet(n.m1, m));
    EXPECT_EQ(m.start_time, "07:30");
    ExtraSettings s;
    // The settings have no record they belong to and are kept under owner 0.
    ASSERT_TRUE(ExtraGet(0, s));
    // Texts are held in code page 850, where ä is the byte 0x84.
    EXPECT_EQ(s.default_user, "Grete G\x84rtner");
    // Replacing, then emptying a record.
    TxBegin();
    // m was loaded just before, so its other fields go back with the new one. ExtraPut stores the
    // record as a whole, so a record filled in afresh would lose them.
    m.bbch = "16";
    EXPECT_EQ(ExtraPut(m), kDbOk);
    TxCommit();
    ASSERT_TRUE(ExtraGet(n.m1, m));
    EXPECT_EQ(m.bbch, "16");
    MeasureExtra emptied;
    emptied.owner = n.m1;
    EXPECT_FALSE(ExtraHasData(emptied));
    TxBegin();
    // Storing a record with no data removes the stored one, so the next ExtraGet finds nothing.
    EXPECT_EQ(ExtraPut(emptied), kDbOk);
    TxCommit();
    EXPECT_FALSE(ExtraGet(n.m1, m));
    std::vector<std::string> problems;
    EXPECT_EQ(ExtraCheck(&problems), 0) << (problems.empty() ? "" : problems[0]);
}

// The test calls RecDelete alone, so the extra data must go with the record without a call of
// their own. The two lie in different containers, yet one commit or abort has to cover both.
TEST_F(ProtectionTest, DeletingARecordDeletesItsExtraDataInTheSameTransaction) {
    TxBegin();
    const Nursery n = AddNurseryRecords();
    TxCommit();
    AddNurseryExtras(n);
    struct Case {
        const char* what;
        int number_key;
        std::int32_t number;
        // Each kind has its own type, so the lookup is wrapped in a function to let one loop serve
        // all four.
        std::function<bool()> has_extra;
    };
    const Case cases[] = {
        {"measure", kKeyMeasureNumber, n.m1, [&] { MeasureExtra r; return ExtraGet(n.m1, r); }},
        {"agent", kKeyAgentNumber, n.fungi, [&] { AgentExtra r; return ExtraGet(n.fungi, r); }},
        {"crop", kKeyCropNumber, n.rosen, [&] { CropExtra r; return ExtraGet(n.rosen, r); }},
        {"plot", kKeyPlotNumber, n.haus, [&] { PlotExtra r; return ExtraGet(n.haus, r); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.has_extra());
        // An aborted deletion keeps both.
        TxBegin();
        RecDelete(c.number_key, c.number);
        // The deletion shows inside the transaction already, before it is decided. The abort must
        // then bring the extra data back.
        EXPECT_FALSE(c.has_extra());
        TxAbort();
        EXPECT_TRUE(c.has_extra());
        TxBegin();
        RecDelete(c.number_key, c.number);
        TxCommit();
        EXPECT_FALSE(c.has_extra());
    }
    // The others stay, also after the database was closed and opened again.
    Reopen();
    CropExtra kohl;
    EXPECT_TRUE(ExtraGet(n.kohl, kohl));
    MeasureExtra m2;
    EXPECT_TRUE(ExtraGet(n.m2, m2));
    PlotExtra acker;
    EXPECT_TRUE(ExtraGet(n.acker, acker));
}

TEST_F(ProtectionTest, StoredFormsPutBackIntoAFreshDatabaseGiveTheSameExtraData) {
    // What backup/restore and dump/load do: every record with its number, every extra record
    // through ExtraForEach and ExtraPutStored.
    TxBegin();
    const Nursery n = AddNurseryRecords();
    TxCommit();
    AddNurseryExtras(n);
    // Holds copies of the bytes, because the database is closed and its directory removed before
    // they are put back.
    std::vector<std::vector<std::uint8_t>> saved;
    for (std::uint16_t kind : kExtraKinds)
        ExtraForEach(kind, [&](std::span<const std::uint8_t> s) {
            saved.emplace_back(s.begin(), s.end());
            return true;
        });
    EXPECT_EQ(saved.size(), 8u);
    const std::vector<ProtectionRow> rows = ProtectionCollect(ProtectionPeriod{}, "");
    const auto plots = All<Plot>(kFilePlot, kKeyPlotNumber);
    const auto crops = All<Crop>(kFileCrop, kKeyCropNumber);
    const auto agents = All<Agent>(kFileAgent, kKeyAgentNumber);
    const auto measures = All<Measure>(kFileMeasure, kKeyMeasureNumber);
    DbClose();
    fs::remove_all(dir / "daten");
    fs::create_directory(dir / "daten");
    {
        // Answers Yes to what DbOpen asks about the empty directory. The block ends the recorder's
        // life right after the opening.
        MessageRecorder yes;
        yes.fallback = kButtonYes;
        DbOpen("");
    }
    EXPECT_FALSE(ExtraIsOpen());
    TxBegin();
    // The records must keep their numbers, because the saved forms find their owners by number
    // alone.
    for (const Plot& r : plots) RecAdd(kFilePlot, r, true);
    for (const Crop& r : crops) RecAdd(kFileCrop, r, true);
    for (const Agent& r : agents) RecAdd(kFileAgent, r, true);
    for (const Measure& m : measures)
        RecAdd(kFileMeasure, m, MeasureDetailLength(MeasureHeadGet(m).kind), true);
    TxCommit();
    // A fresh database has no side container yet. It is made ready before the transaction that
    // stores into it begins.
    ASSERT_EQ(ExtraPrepare(), kDbOk);
    TxBegin();
    for (const auto& s : saved)
        EXPECT_EQ(ExtraPutStored(s), kDbOk);
    TxCommit();
    Reopen();
    const std::vector<ProtectionRow> again = ProtectionCollect(ProtectionPeriod{}, "");
    // Columns such as the EPPO code and the authorisation come from the extra data, so a lost or
    // misplaced form would change this text.
    EXPECT_EQ(ProtectionCsv(again), ProtectionCsv(rows));
    // Under a new number: a restore that numbers the owning record anew.
    std::vector<std::uint8_t> kohl;
    ExtraForEach(kExtraCrop, [&](std::span<const std::uint8_t> f) {
        kohl.assign(f.begin(), f.end());
        return false; // the first crop's is enough
    });
    const std::int32_t moved = AddCropWithArea("Kohl 2", n.acker, 10);
    TxBegin();
    // The second argument takes the place of the owner number inside the form, while its other
    // fields stay as they were.
    EXPECT_EQ(ExtraPutStored(kohl, moved), kDbOk);
    TxCommit();
    CropExtra got;
    ASSERT_TRUE(ExtraGet(moved, got));
    EXPECT_EQ(got.eppo_code, "BRSOO");
    // A form that is not one of ours is refused.
    std::vector<std::uint8_t> foreign = saved.front();
    // Byte 4 is the low byte of the kind, right behind the four bytes of the owner. 99 is none of
    // the known kinds.
    foreign[4] = 99;
    EXPECT_EQ(ExtraPutStored(foreign), kRecDamaged);
    // Five bytes end in the middle of the head.
    EXPECT_EQ(ExtraPutStored(std::span(foreign).first(5)), kRecDamaged);
}

TEST_F(ProtectionTest, CheckReportsExtraDataWhoseRecordIsGone) {
    TxBegin();
    const Nursery n = AddNurseryRecords();
    TxCommit();
    AddNurseryExtras(n);
    TxBegin();
    CropExtra ghost;
    ghost.owner = 9999;
    ghost.eppo_code = "XXXXX";
    // ExtraPut does not ask whether the owner exists, so an orphan can be stored. Finding it is
    // left to ExtraCheck.
    ExtraPut(ghost);
    TxCommit();
    std::vector<std::string> problems;
    // Just the orphan is counted. The settings under owner 0 are no problem, although no record
    // stands behind them.
    EXPECT_EQ(ExtraCheck(&problems), 1);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "crops 9999: its record is missing");
}

TEST_F(ProtectionTest, ADamagedSideContainerIsReportedAndLeftAlone) {
    TxBegin();
    const Nursery n = AddNurseryRecords();
    TxCommit();
    DbClose();
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The last case is a well-formed file with the wrong contents, so a test of its general form
    // alone would not catch it. It can be read here because the database is closed.
    const Case cases[] = {
        {"garbage", std::string(3000, 'x')},
        {"empty", std::string()},
        {"a database in its place", ReadFile(dir / "daten" / "gartling.dat")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path ext = dir / "daten" / "gartling.ext";
        {
            // The inner block closes the stream, so the bytes are in the file before DbOpen looks
            // at it.
            std::ofstream out(ext, std::ios::binary);
            out << c.bytes;
        }
        MessageRecorder messages;
        messages.fallback = kButtonOk;
        DbOpen("");
        ASSERT_TRUE(DbIsOpen());
        // The damage is announced once per opening, and the database opens all the same.
        ASSERT_EQ(messages.BoxIds().size(), 1u);
        const std::string text = messages.Of(MessageCall::box)[0].text;
        EXPECT_NE(text.find("gartling.ext"), std::string::npos) << text;
        // The text is split because a hex escape takes in every hex digit that follows, and the
        // "d" would become part of it.
        EXPECT_NE(text.find("besch\x84" "digt"), std::string::npos) << text;
        EXPECT_TRUE(ExtraIsDamaged());
        // gartling.dat works as before; the extra data are not there and cannot be stored.
        EXPECT_EQ(ProtectionCollect(ProtectionPeriod{}, "").size(), 4u);
        // Preparing must not replace the damaged file with a new one, since its data might still
        // be wanted.
        EXPECT_EQ(ExtraPrepare(), kRecDamaged);
        TxBegin();
        CropExtra k;
        k.owner = n.kohl;
        k.eppo_code = "BRSOO";
        EXPECT_EQ(ExtraPut(k), kRecDamaged);
        TxAbort();
        std::vector<std::string> problems;
        // The damaged container counts as one problem.
        EXPECT_EQ(ExtraCheck(&problems), 1);
        DbClose();
        // Compared after closing, so that a write made only at the close would be noticed too.
        EXPECT_EQ(ReadFile(ext), c.bytes);
        // Without this the next case, and the last DbOpen, would meet the damaged file again.
        fs::remove(ext);
    }
    DbOpen("");
}

TEST_F(ProtectionTest, TheDumpShowsTheExtraDataAndLoadsBack) {
    TxBegin();
    const Nursery n = AddNurseryRecords();
    TxCommit();
    // Without a side container the dump still lists every kind, each with an empty list.
    EXPECT_EQ(ExtraDumpJson(), "{\n  \"settings\": [],\n  \"plots\": [],\n  \"crops\": [],\n"
                               "  \"agents\": [],\n  \"measures\": []\n}\n");
    AddNurseryExtras(n);
    const std::string dump = ExtraDumpJson();
    // The dump is UTF-8, although the name is stored in code page 850.
    EXPECT_NE(dump.find("{\"owner\": 0, \"default_user\": \"Grete Gärtner\"}"), std::string::npos)
        << dump;
    EXPECT_NE(dump.find("\"time_limited\": 1, \"stage_limited\": 0, \"authorisation\": "
                        "\"024567-00\""),
              std::string::npos)
        << dump;
    // A whole number is written without decimal places, although the field is a float.
    EXPECT_NE(dump.find("\"treated_area\": 80,"), std::string::npos) << dump;
    JsonValue doc;
    JsonError error;
    ASSERT_TRUE(JsonParse(dump, &doc, &error)) << error.message;
    const std::string csv = ProtectionCsv(ProtectionCollect(ProtectionPeriod{}, ""));

    // Loaded into the same records after the extra data went: the same export.
    DbClose();
    // Removed while the database is closed. The records in gartling.dat stay, so the owner numbers
    // in the dump still fit.
    fs::remove(dir / "daten" / "gartling.ext");
    DbOpen("");
    ASSERT_EQ(ExtraPrepare(), kDbOk);
    TxBegin();
    std::vector<std::string> errors;
    // The result counts the records stored, here the same eight that the nursery has.
    EXPECT_EQ(ExtraLoadJson(doc, &errors), 8);
    TxCommit();
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(ProtectionCsv(ProtectionCollect(ProtectionPeriod{}, "")), csv);
    // The text must match exactly, so the order of records and fields survives the loading as
    // well.
    EXPECT_EQ(ExtraDumpJson(), dump);

    // Faults name the record and leave it out.
    ASSERT_TRUE(JsonParse(R"({"crops": [{"owner": 1, "eppo_code": "ABCDEFGHIJK"},
                                        {"owner": 2, "colour": "red"},
                                        {"owner": "3"},
                                        {"owner": 4, "eppo_code": "A\u0000B"}],
                             "weeds": []})",
                          &doc, &error));
    errors.clear();
    TxBegin();
    // Loading goes on after a fault, so one call reports all five and stores nothing.
    EXPECT_EQ(ExtraLoadJson(doc, &errors), 0);
    TxCommit();
    ASSERT_EQ(errors.size(), 5u);
    // The text has 11 characters, one more than the field takes. The line is counted within the
    // JSON text, where each crop stands on its own line.
    EXPECT_EQ(errors[0], "extra crops at line 1: eppo_code: text longer than 10 characters");
    EXPECT_EQ(errors[1], "extra crops at line 2: unknown field \"colour\"");
    // The text "3" is not converted to a number.
    EXPECT_EQ(errors[2], "extra crops at line 3: owner: expected a whole number");
    // A zero byte would end the text early in the stored form.
    EXPECT_EQ(errors[3], "extra crops at line 4: eppo_code: text holds the character U+0000 or "
                         "U+0001, which cannot be stored");
    EXPECT_EQ(errors[4], "extra: unknown kind \"weeds\"");
}
