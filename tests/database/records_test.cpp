// Record operations over a real database: numbering, names, stored lengths, remarks, reading in
// key order, measures and transactions.
#include "db_fixture.h"

#include "store/store.h"

namespace st = gartling::store;

namespace {

// Asks for the record the member currently stands on, so a successful RecFind or similar read must
// come first.
std::size_t CurrentLength(int file) {
    std::size_t length = 0;
    EXPECT_EQ(st::current_length(DbStore(), file, &length), 0);
    return length;
}

// Adds one record in a transaction of its own. `r` is const, so the number given to it does not
// come back in the record; callers get it from the return value. The check is an EXPECT because
// ASSERT cannot be used in a function that returns a value.
template <class R> std::int32_t Add(int file, const R& r) {
    TxBegin();
    EXPECT_EQ(RecAdd(file, r), 0);
    TxCommit();
    return RecLastAddedNumber();
}

// The remark is no part of Measure: it travels through DbMeasureRemark(), which must be set before
// RecAdd. Passing "" also wipes a remark left by an earlier read. `detail_length` is the number of
// detail bytes stored between the head and the remark.
std::int32_t AddMeasure(const Measure& m, int detail_length, std::string remark) {
    DbMeasureRemark() = std::move(remark);
    TxBegin();
    EXPECT_EQ(RecAdd(kFileMeasure, m, detail_length), 0);
    TxCommit();
    return RecLastAddedNumber();
}

} // namespace

TEST_F(DbTest, FirstNumbersAreFourForPlotsAndThreeElsewhereAndNeverReused) {
    OpenNew();
    EXPECT_EQ(Add(kFilePlot, MakePlot("A")), 4);
    EXPECT_EQ(Add(kFileCrop, MakeCrop("Buche", 4)), 3);
    EXPECT_EQ(Add(kFileGroup, MakeGroup(Cp("Laubgehölze"))), 3);
    EXPECT_EQ(Add(kFileFertiliser, MakeFertiliser("Blaukorn")), 3);
    EXPECT_EQ(Add(kFileAgent, MakeAgent("Mittel")), 3);
    // Plot 4 and crop 3 are the numbers just given above.
    EXPECT_EQ(AddMeasure(MakeMeasure(kMeasureOtherWork, 4, 3), 95, ""), 3);

    std::int32_t b = Add(kFilePlot, MakePlot("B"));
    // Only "greater" is asked for: the numbers must rise, but need not be consecutive.
    EXPECT_GT(b, 4);
    TxBegin();
    // B has the highest plot number at this moment. If new numbers were taken from the records
    // still present, C would get the number of B again.
    EXPECT_EQ(RecDelete(kKeyPlotNumber, b), 0);
    TxCommit();
    std::int32_t c = Add(kFilePlot, MakePlot("C"));
    EXPECT_GT(c, b);

    // The numbers survive a close.
    Reopen();
    EXPECT_GT(Add(kFilePlot, MakePlot("D")), c);
}

TEST_F(DbTest, NamesCompareLettersWithoutCaseButUmlautsExactly) {
    OpenNew();
    Add(kFilePlot, MakePlot(Cp("Gärtnerei Süd")));
    EXPECT_EQ(NameExists(kKeyPlotName, Cp("Gärtnerei Süd")), 1);
    EXPECT_EQ(NameExists(kKeyPlotName, Cp("GäRTNEREI sÜD")), 0); // "Ü" and "ü" differ
    // The umlauts are written as stored and only the plain letters differ in case, so this one
    // matches.
    EXPECT_EQ(NameExists(kKeyPlotName, Cp("gäRTNEREI süd")), 1);
    // A name that is merely the beginning of a stored one does not count as present.
    EXPECT_EQ(NameExists(kKeyPlotName, Cp("Gärtnerei")), 0);
    // Only the first 25 characters are in the key.
    Add(kFilePlot, MakePlot("Quartier am langen Graben"));
    // "Quartier am langen Graben" has exactly 25 characters, so the longer text, cut to the key's
    // length, becomes equal to it.
    EXPECT_EQ(NameExists(kKeyPlotName, "Quartier am langen Graben und mehr"), 1);

    Add(kFileGroup, MakeGroup("Obst"));
    Add(kFileFertiliser, MakeFertiliser("Kalk"));
    Add(kFileAgent, MakeAgent(Cp("Öl")));
    EXPECT_EQ(NameExists(kKeyGroupName, "OBST"), 1);
    EXPECT_EQ(NameExists(kKeyFertiliserName, "kalk"), 1);
    EXPECT_EQ(NameExists(kKeyAgentName, Cp("Öl")), 1);
    EXPECT_EQ(NameExists(kKeyAgentName, Cp("öl")), 0);
    EXPECT_EQ(NameExists(kKeyPlotNumber, "Obst"), 0); // not a name key
}

TEST_F(DbTest, SecondPlotDifferingOnlyInCaseIsADuplicate) {
    // The child runs the test from its start, so it has a "Feld" of its own to collide with.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    OpenNew();
    Add(kFilePlot, MakePlot("Feld"));
    // A duplicate does not come back as a return code: RecAdd shows the box and ends the program.
    // It happens in the child, so this process has no transaction left open when it goes on
    // adding.
    EXPECT_EXIT(
        {
            MessagesInstall(&kBoxesToStderr);
            TxBegin();
            RecAdd(kFilePlot, MakePlot("FELD"));
        },
        ::testing::ExitedWithCode(1), "box\\(0\\):Fehler 2 beim Hinzuf.gen zu Datei 1");
    // A different umlaut is a different name.
    Add(kFilePlot, MakePlot(Cp("Fäld")));
    Add(kFilePlot, MakePlot(Cp("FÄLD")));
}

TEST_F(DbTest, CropsOfOneNameWithDifferentBeginsAndFindByLowerCaseName) {
    OpenNew();
    // The later begin is added first, so the order of adding and the order of the key are opposed
    // and the find below can tell them apart.
    std::int32_t late = Add(kFileCrop, MakeCrop("Rotbuche", 4, 2021));
    std::int32_t early = Add(kFileCrop, MakeCrop("Rotbuche", 4, 2019));
    EXPECT_NE(late, early);

    Crop c;
    ASSERT_EQ(RecFind(kKeyCropName, "rotbuche", c), 0);
    EXPECT_EQ(c.number, early); // the first in key order: the earlier begin
    EXPECT_EQ(c.name, "Rotbuche");
    // One letter too few and, on the next line, one too many: a find by name needs the whole name,
    // although the begin date may be left out.
    EXPECT_EQ(RecFind(kKeyCropName, "rotbuch", c), kDbNotFound);
    EXPECT_EQ(RecFind(kKeyCropName, "Rotbuchen", c), kDbNotFound);

    Add(kFilePlot, MakePlot(Cp("Mühlenfeld")));
    Plot p;
    std::string target = Cp("MÜHLENFELD"); // "Ü" is not "ü"
    EXPECT_EQ(RecFind(kKeyPlotName, target, p), kDbNotFound);
    ASSERT_EQ(RecFind(kKeyPlotName, Cp("mühlenfeld"), p), 0);
    EXPECT_EQ(p.name, Cp("Mühlenfeld"));
    EXPECT_EQ(target, Cp("MÜHLENFELD")); // the caller's text is left alone
}

TEST_F(DbTest, StoredLengthsOfTheExamples) {
    OpenNew();
    // A fertiliser without remark: fixed part, name and its zero, and the empty remark's zero.
    DbMasterRemark().clear();
    std::int32_t f = Add(kFileFertiliser, MakeFertiliser(Cp("Hornspäne")));
    Fertiliser fr;
    ASSERT_EQ(RecFind(kKeyFertiliserNumber, f, fr), 0);
    // "Hornspäne" counts 9, one byte for each character, which makes 57 in all.
    EXPECT_EQ(CurrentLength(kFileFertiliser), 46u + 9 + 1 + 1);

    // A measure of kind 26 with a remark of 10 characters: 20 + 68 + 10 + 1.
    std::int32_t m = AddMeasure(MakeMeasure(kMeasurePlanting, 4, 3), 68, "0123456789");
    Measure mr;
    // The find does two things for the checks below: it makes the measure the current record and
    // brings its remark back into DbMeasureRemark().
    ASSERT_EQ(RecFind(kKeyMeasureNumber, m, mr), 0);
    EXPECT_EQ(CurrentLength(kFileMeasure), 99u);
    EXPECT_EQ(DbMeasureRemark(), "0123456789");

    // A plot: 12 + the three texts with their zeros.
    std::int32_t p = Add(kFilePlot, MakePlot("Feld"));
    Plot pr;
    ASSERT_EQ(RecFind(kKeyPlotNumber, p, pr), 0);
    // "Feld", "Lehm" and "Nord" take 4 + 1 bytes each, so the record has 27.
    EXPECT_EQ(CurrentLength(kFilePlot), 12u + 5 + 5 + 5);
}

TEST_F(DbTest, AllFieldsOfEveryKindComeBack) {
    OpenNew();
    Plot p = MakePlot("Schlag 3", 1234.5f);
    p.usable_percent = 70;
    std::int32_t pn = Add(kFilePlot, p);
    Plot pr;
    ASSERT_EQ(RecFind(kKeyPlotNumber, pn, pr), 0);
    EXPECT_EQ(pr.number, pn);
    // Exact comparison works here and for the other fractions below, because 1234.5, 44.25, 2.5
    // and 0.5 have exact binary forms.
    EXPECT_EQ(pr.area, 1234.5f);
    EXPECT_EQ(pr.usable_percent, 70);
    EXPECT_EQ(pr.soil_type, "Lehm");
    EXPECT_EQ(pr.location, "Nord");

    Crop c = MakeCrop("Eibe", pn, 2022, 9);
    c.end_day = 30;
    c.end_month = 11;
    c.end_year = 2025;
    c.area = 44.25f;
    c.plants = 311.9f; // stored as a whole number
    c.origin_plot = -1;
    c.extra_value = 0.5f;
    c.container = 1;
    c.method = "Topf";
    c.remark = "gut";
    std::int32_t cn = Add(kFileCrop, c);
    Crop cr;
    ASSERT_EQ(RecFind(kKeyCropNumber, cn, cr), 0);
    EXPECT_EQ(cr.plot, pn);
    EXPECT_EQ(cr.group, 9);
    EXPECT_EQ(cr.end_year, 2025);
    EXPECT_EQ(cr.area, 44.25f);
    // The fraction is cut off, not rounded: 311.9 comes back as 311, not 312.
    EXPECT_EQ(cr.plants, 311.0f);
    EXPECT_EQ(cr.origin_plot, -1);
    EXPECT_EQ(cr.extra_value, 0.5f);
    EXPECT_EQ(cr.container, 1);
    EXPECT_EQ(cr.method, "Topf");
    EXPECT_EQ(cr.remark, "gut");

    Agent a = MakeAgent("Fungo");
    a.water = 400;
    a.rate = 2.5f;
    DbMasterRemark() = "Zeile 1\rZeile 2\r";
    std::int32_t an = Add(kFileAgent, a);
    // Cleared so that the text checked below can come only from reading the record.
    DbMasterRemark().clear();
    Agent ar;
    ASSERT_EQ(RecFind(kKeyAgentNumber, an, ar), 0);
    EXPECT_EQ(ar.ingredient, "Kupfer");
    EXPECT_EQ(ar.water, 400.0f);
    EXPECT_EQ(DbMasterRemark(), "Zeile 1\rZeile 2\r");

    // Reading a fertiliser without remark leaves no remark behind.
    DbMasterRemark().clear();
    Add(kFileFertiliser, MakeFertiliser("Ohne"));
    DbMasterRemark() = "left from before";
    Fertiliser fr;
    ASSERT_EQ(RecFind(kKeyFertiliserName, "OHNE", fr), 0);
    EXPECT_EQ(DbMasterRemark(), "");
}

TEST_F(DbTest, FirstAndNextInKeyOrderAndAtTheEnds) {
    OpenNew();
    Plot p;
    // Opening has already recorded boxes and status lines; without this the check for silence
    // below would see them.
    rec.calls.clear();
    // An empty member is an ordinary result: the code comes back and no box is shown.
    EXPECT_EQ(RecFirst(kFilePlot, kKeyPlotName, p), kDbNotFound);
    EXPECT_TRUE(rec.calls.empty());
    for (const char* n : {"Mitte", "anfang", "Zuletzt"})
        Add(kFilePlot, MakePlot(n));
    std::vector<std::string> names;
    for (int rc = RecFirst(kFilePlot, kKeyPlotName, p); rc == 0;
         rc = RecNext(kFilePlot, kKeyPlotName, p))
        names.push_back(p.name);
    // "anfang" comes first although lower-case letters have higher byte values than capitals: the
    // name key sorts without regard to case, as it compares.
    EXPECT_EQ(names, (std::vector<std::string>{"anfang", "Mitte", "Zuletzt"}));
    // Asking again after the end gives the same answer; it does not start over at the first
    // record.
    EXPECT_EQ(RecNext(kFilePlot, kKeyPlotName, p), kDbNotFound);

    std::vector<std::int32_t> numbers;
    for (int rc = RecFirst(kFilePlot, kKeyPlotNumber, p); rc == 0;
         rc = RecNext(kFilePlot, kKeyPlotNumber, p))
        numbers.push_back(p.number);
    // By number the plots come in the order they were added, the first with the starting number 4.
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{4, 5, 6}));
    // A key of another member is refused without touching the store.
    EXPECT_EQ(RecFirst(kFilePlot, kKeyCropName, p), kRecWrongLayout);
}

TEST_F(DbTest, MeasureYearBelowNinetyTakesTodaysYear) {
    OpenNew();
    // Set before the measure is added, so that the replacement year is known and does not depend
    // on the clock.
    DbSetTodayYear(2031);
    std::int32_t n = AddMeasure(MakeMeasure(kMeasureHarvest, 4, 3, 85), 83, "");
    Measure m;
    ASSERT_EQ(RecFind(kKeyMeasureNumber, n, m), 0);
    // 85 is below 90 and is replaced by 2031; it is not read as 1985. The year 1995 below is kept
    // as given.
    EXPECT_EQ(MeasureHeadGet(m).year, 2031);
    std::int32_t old = AddMeasure(MakeMeasure(kMeasureHarvest, 4, 3, 1995), 83, "");
    ASSERT_EQ(RecFind(kKeyMeasureNumber, old, m), 0);
    EXPECT_EQ(MeasureHeadGet(m).year, 1995);
}

TEST_F(DbTest, MeasureRemarkSurvivesRewriteAndRereadAndDetailStays) {
    OpenNew();
    Measure m = MakeMeasure(kMeasureFertilising, 4, 3);
    BlockSet(m, fertilising::fertiliser, 7);
    BlockSet(m, fertilising::rate, 3.5f);
    BlockSet(m, fertilising::fertiliser_name, "Blaukorn");
    const std::string remark = Cp("Erste Zeile\rZweite Zeile\rÄußerst");
    std::int32_t n = AddMeasure(m, 99, remark);

    Measure r;
    // Adding left the remark in place, so it is wiped here to make the find bring it back from the
    // database.
    DbMeasureRemark().clear();
    ASSERT_EQ(RecFind(kKeyMeasureNumber, n, r), 0);
    EXPECT_EQ(DbMeasureRemark(), remark);
    EXPECT_EQ(BlockGet(r, fertilising::fertiliser), 7);
    EXPECT_EQ(BlockGet(r, fertilising::rate), 3.5f);
    EXPECT_EQ(BlockGet(r, fertilising::fertiliser_name), "Blaukorn");

    BlockSet(r, fertilising::rate, 4.0f);
    TxBegin();
    // RecRewrite gets no key: it follows the find that made this record current. DbMeasureRemark()
    // has not been touched since that find and still holds the text belonging to the record.
    ASSERT_EQ(RecRewrite(kFileMeasure, r, 99), 0);
    TxCommit();
    // A wrong text is put in on purpose; the reread has to replace it with the stored one.
    DbMeasureRemark() = "something else";
    ASSERT_EQ(RecReread(kFileMeasure, r), 0);
    EXPECT_EQ(DbMeasureRemark(), remark);
    EXPECT_EQ(BlockGet(r, fertilising::rate), 4.0f);

    // No remark: none comes back.
    std::int32_t bare = AddMeasure(MakeMeasure(kMeasureClearing, 4, 3), 83, "");
    ASSERT_EQ(RecFind(kKeyMeasureNumber, bare, r), 0);
    EXPECT_EQ(DbMeasureRemark(), "");
}

TEST_F(DbTest, MeasureKeysFindEqualAndFrom) {
    OpenNew();
    // The remarks serve as labels: "a" is crop 10 on 1 June 2023, "b" crop 12 on 1 April 2023, "c"
    // crop 12 on 9 January 2024.
    AddMeasure(MakeMeasure(kMeasureOtherWork, 4, 10, 2023, 6, 1), 95, "a");
    AddMeasure(MakeMeasure(kMeasureOtherWork, 4, 12, 2023, 4, 1), 95, "b");
    AddMeasure(MakeMeasure(kMeasureClearing, 5, 12, 2024, 1, 9), 83, "c");

    MeasureHead t;
    t.crop = 12;
    Measure m;
    // Only the crop is set, so the search begins before any date of crop 12 and lands on the
    // earlier of its two measures, "b" and not "c".
    ASSERT_EQ(RecFindFrom(kKeyMeasureCropDate, t, m), 0);
    EXPECT_EQ(DbMeasureRemark(), "b");
    t.crop = 13;
    // No crop from 13 upwards has a measure, so searching onward also ends without a record.
    EXPECT_EQ(RecFindFrom(kKeyMeasureCropDate, t, m), kDbNotFound);

    // Emptied so that the crop 13 of the last search does not become part of the next key.
    t = {};
    t.year = 2023;
    t.month = 6;
    t.day = 1;
    t.crop = 10;
    ASSERT_EQ(RecFind(kKeyMeasureDate, t, m), 0);
    EXPECT_EQ(DbMeasureRemark(), "a");
    t.day = 2;
    // RecFind wants an equal key. Later measures exist after 2 June 2023, but it does not move on
    // to them as RecFindFrom would.
    EXPECT_EQ(RecFind(kKeyMeasureDate, t, m), kDbNotFound);

    t = {};
    t.kind = kMeasureClearing;
    ASSERT_EQ(RecFindFrom(kKeyMeasureKindPlot, t, m), 0);
    EXPECT_EQ(MeasureHeadGet(m).plot, 5);

    std::vector<std::string> by_date;
    for (int rc = RecFirst(kFileMeasure, kKeyMeasureDate, m); rc == 0;
         rc = RecNext(kFileMeasure, kKeyMeasureDate, m))
        by_date.push_back(DbMeasureRemark());
    // April 2023, June 2023, January 2024: the order of the dates, not the order of adding.
    EXPECT_EQ(by_date, (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(DbTest, AbortedTransactionLeavesNothingAndCommittedOneStays) {
    OpenNew();
    TxBegin();
    ASSERT_EQ(RecAdd(kFilePlot, MakePlot("Weg")), 0);
    TxAbort();
    TxCommit(); // as the dialogs do after an abort: finds no transaction
    EXPECT_EQ(NameExists(kKeyPlotName, "Weg"), 0);
    Plot p;
    // Walking by number checks a second index: the abort must remove the plot from every key, not
    // only from the name key.
    EXPECT_EQ(RecFirst(kFilePlot, kKeyPlotNumber, p), kDbNotFound);

    Add(kFilePlot, MakePlot("Bleibt"));
    // Reading after a new open shows that the committed plot reached the file and that the aborted
    // one did not come back.
    Reopen();
    EXPECT_EQ(NameExists(kKeyPlotName, "bleibt"), 1);
    EXPECT_EQ(NameExists(kKeyPlotName, "weg"), 0);
}

TEST_F(DbTest, TextsTooLongAreRefusedBeforeTheStore) {
    OpenNew();
    TxBegin();
    // 26 characters are one more than the name key holds. Unlike a duplicate, this is reported by
    // the return code and the program goes on.
    EXPECT_EQ(RecAdd(kFilePlot, MakePlot(std::string(26, 'x'))), kRecTextTooLong);
    // A plot record offered to the crop member: the type of the record must fit the member.
    EXPECT_EQ(RecAdd(kFileCrop, MakePlot("Falsche Art")), kRecWrongLayout);
    TxCommit();
    Plot p;
    EXPECT_EQ(RecFirst(kFilePlot, kKeyPlotNumber, p), kDbNotFound);
}

TEST_F(DbTest, RewriteOfAMasterRecordChangesItsNameKey) {
    OpenNew();
    std::int32_t n = Add(kFileGroup, MakeGroup("Alt"));
    CropGroup g;
    // The find makes the group the current record, which is the one RecRewrite replaces; the new
    // name is set only afterwards.
    ASSERT_EQ(RecFind(kKeyGroupNumber, n, g), 0);
    g.name = "Neu";
    TxBegin();
    ASSERT_EQ(RecRewrite(kFileGroup, g), 0);
    TxCommit();
    // Both directions matter: the old name must leave the index and the new one must enter it,
    // while the record keeps its number.
    EXPECT_EQ(NameExists(kKeyGroupName, "alt"), 0);
    EXPECT_EQ(NameExists(kKeyGroupName, "neu"), 1);
    ASSERT_EQ(RecFind(kKeyGroupName, "NEU", g), 0);
    EXPECT_EQ(g.number, n);
}

TEST_F(DbTest, FindAlongDuplicateKeysOfCrops) {
    OpenNew();
    Add(kFileCrop, MakeCrop("Ahorn", 8, 2020, 3));
    // Both crops share group 3 and differ in their plots, 8 and 9, so one key has a duplicate and
    // the other has not.
    std::int32_t second = Add(kFileCrop, MakeCrop("Birke", 9, 2020, 3));
    Crop c;
    ASSERT_EQ(RecFind(kKeyCropPlot, 9, c), 0);
    EXPECT_EQ(c.number, second);
    // 7 lies below both plots and 10, on the next line, above both: a missing key gives no
    // neighbouring crop from either side.
    EXPECT_EQ(RecFind(kKeyCropPlot, 7, c), kDbNotFound);
    EXPECT_EQ(RecFind(kKeyCropPlot, 10, c), kDbNotFound);
    ASSERT_EQ(RecFind(kKeyCropGroup, 3, c), 0);
    EXPECT_EQ(c.name, "Ahorn");
    // The next step along the group key reaches the second record with the same value, so
    // duplicates are walked one after the other.
    ASSERT_EQ(RecNext(kFileCrop, kKeyCropGroup, c), 0);
    EXPECT_EQ(c.name, "Birke");
    EXPECT_EQ(RecFind(kKeyCropGroup, 4, c), kDbNotFound);
}
