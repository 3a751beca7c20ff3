// The JSON reader, the dump of the open database and loading it back.
#include "db_fixture.h"

#include "records/database_dump.h"

#include <cmath>
#include <fstream>

namespace {

// Fails the running test with the text and the reader's message if the text is refused, but still
// returns the value, because a function with a result cannot use ASSERT.
JsonValue Parse(std::string_view text) {
    JsonValue v;
    JsonError e;
    EXPECT_TRUE(JsonParse(text, &v, &e)) << text << ": " << e.message;
    return v;
}

// Fills a database with one record of every kind, umlauts and remarks of several lines.
void Fill() {
    TxBegin();
    Plot p = MakePlot(Cp("Großes Beet"), 1250.75f);
    p.location = Cp("Süd, am Zaun");
    RecAdd(kFilePlot, p);
    RecAdd(kFileGroup, MakeGroup(Cp("Laubgehölze")));
    // Plot 4 and group 3 are the numbers the two records above receive in a new database, so the
    // crop refers to records that exist.
    Crop c = MakeCrop(Cp("Rotbuche \"Atropurpurea\""), 4, 2021, 3);
    c.remark = Cp("veredelt");
    RecAdd(kFileCrop, c);
    // The remark is not part of the Fertiliser record; it is set in this shared text before
    // RecAdd. The same holds for the agent below, which is why the text is replaced in between.
    DbMasterRemark() = Cp("Erste Zeile\rzweite Zeile mit Ä\r");
    Fertiliser f = MakeFertiliser("Blaukorn");
    // Has no exact binary form, so the dump must choose the short "0.1" and not a long row of
    // digits.
    f.rate = 0.1f;
    RecAdd(kFileFertiliser, f);
    DbMasterRemark() = Cp("Bienengefährlich");
    RecAdd(kFileAgent, MakeAgent("Netzschwefel"));
    Measure m = MakeMeasure(kMeasureTreatment, 4, 3);
    BlockSet(m, treatment::agent, 3);
    BlockSet(m, treatment::agent_name, "Netzschwefel");
    BlockSet(m, treatment::water, 600.0f);
    // JSON has no number for this value, so it tests the special form the dump uses.
    BlockSet(m, treatment::rate, std::nanf(""));
    DbMeasureRemark() = Cp("bei Wind\rabgebrochen, später\rwiederholt");
    RecAdd(kFileMeasure, m, 111);
    TxCommit();
}

// RecordLayout::none asks for all kinds in one output; naming a kind gives that kind alone.
std::string DumpAll(DumpFormat f = DumpFormat::json) {
    std::string out;
    DumpDatabase(out, RecordLayout::none, f);
    return out;
}

struct LoadResult {
    int added = 0;
    std::vector<std::string> skipped;
};

// Loads a dump the way a caller has to: kind by kind, with each record checked for its own errors,
// then for conflicts with the database, and then added. A refused record is noted and the rest go
// on.
LoadResult LoadAll(const std::string& text) {
    LoadResult r;
    JsonValue doc = Parse(text);
    for (RecordLayout kind : kDumpKinds) {
        std::vector<LoadItem> items;
        JsonError e;
        EXPECT_TRUE(RecordsFromJson(doc, kind, &items, &e)) << e.message;
        for (const LoadItem& item : items) {
            // An error in the fields comes first, since a record that could not be read cannot be
            // compared. The conflict check runs right before each add, so it also sees records
            // added earlier from the same text.
            std::string why = item.error.empty() ? LoadConflict(item.record) : item.error;
            if (why.empty() && LoadAdd(item.record, nullptr) == 0) {
                ++r.added;
            } else {
                r.skipped.push_back(std::to_string(item.line) + ":" + std::to_string(item.column) +
                                    " " + why);
            }
        }
    }
    return r;
}

} // namespace

TEST(Json, ReadsValuesWithPositions) {
    JsonValue v =
        Parse(" {\"a\": [1, -2.5e3, \"x\\u00e4\\ud83d\\ude00\\n\"],\n  \"b\": {\"c\": null},"
              " \"d\": true, \"e\": false}");
    ASSERT_EQ(v.type, JsonValue::object);
    const JsonValue* a = v.Member("a");
    ASSERT_TRUE(a && a->type == JsonValue::array && a->items.size() == 3);
    // Numbers keep their spelling in the source, so no digits are lost before the field's type is
    // known.
    EXPECT_EQ(a->items[1].text, "-2.5e3");
    // The escape 00e4 becomes the two bytes C3 A4. The pair d83d and de00 is joined into the one
    // character U+1F600, which takes four bytes in UTF-8.
    EXPECT_EQ(a->items[2].text, "x\xC3\xA4\xF0\x9F\x98\x80\n");
    const JsonValue* b = v.Member("b");
    ASSERT_NE(b, nullptr);
    // The position is that of the value, not of its name: on the second line the brace follows two
    // spaces, the quoted name, the colon and a space, which puts it in column 8.
    EXPECT_EQ(b->line, 2u);
    EXPECT_EQ(b->column, 8u);
    EXPECT_EQ(b->Member("c")->type, JsonValue::null);
    EXPECT_TRUE(v.Member("d")->flag);
    EXPECT_EQ(v.Member("e")->type, JsonValue::boolean);
    EXPECT_EQ(v.Member("zz"), nullptr);
    // A byte-order mark in front is allowed.
    EXPECT_EQ(Parse("\xEF\xBB\xBF[]").type, JsonValue::array);
}

TEST(Json, RefusesWhatIsNotStrictJsonAndSaysWhere) {
    struct Case {
        const char* text;
        // Both count from 1 and point to where reading had to stop. In "[1,]" that is column 4,
        // the bracket found in place of a value; for the repeated name it is column 8, where the
        // second "a" begins.
        std::size_t line, column;
    } cases[] = {
        {"", 1, 1},
        {"[1,]", 1, 4},
        {"[1 2]", 1, 5},
        {"{\"a\":1,\"a\":2}", 1, 8},
        {"{a:1}", 1, 2},
        {"[01]", 1, 4},
        {"[1.]", 1, 4},
        {"[-]", 1, 3},
        {"[\"tab\there\"]", 1, 6},
        {"[\"\\x\"]", 1, 4},
        {"[\"\\ud800\"]", 1, 9},
        {"[\"\\udc00\"]", 1, 8},
        {"[\"\xC3\"]", 1, 4},
        {"[\"\xC0\xAF\"]", 1, 3},     // overlong
        {"[\"\xED\xA0\x80\"]", 1, 4}, // surrogate in UTF-8
        {"[tru]", 1, 5},
        {"[1] x", 1, 5},
        {"// c\n[]", 1, 1},
        {"[\n\n  nul]", 3, 6},
        {"{\"a\" 1}", 1, 7},
    };
    for (const Case& c : cases) {
        JsonValue v;
        JsonError e;
        EXPECT_FALSE(JsonParse(c.text, &v, &e)) << c.text;
        EXPECT_EQ(e.line, c.line) << c.text << ": " << e.message;
        EXPECT_EQ(e.column, c.column) << c.text << ": " << e.message;
        // Besides the position, each refusal must carry a text to show.
        EXPECT_FALSE(e.message.empty());
    }
    // Tests both sides of the limit: one level more than kJsonMaxDepth is refused, and exactly
    // that many are accepted. The brackets are balanced, so depth is the only thing wrong with the
    // first text.
    std::string deep(kJsonMaxDepth + 1, '[');
    deep += std::string(kJsonMaxDepth + 1, ']');
    JsonValue v;
    JsonError e;
    EXPECT_FALSE(JsonParse(deep, &v, &e));
    std::string fits(kJsonMaxDepth, '[');
    fits += std::string(kJsonMaxDepth, ']');
    EXPECT_TRUE(JsonParse(fits, &v, &e)) << e.message;
}

TEST(Json, QuotesControlCharactersAndRoundTrips) {
    std::string out;
    // The input mixes characters with a short escape, control characters without one, and a UTF-8
    // letter. The byte 7F is escaped as well, although JSON would allow it as it is, and the two
    // bytes of the letter pass unchanged.
    JsonQuote(out, "a\"b\\c\r\n\x01\x7f\xC3\xBC");
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\r\\n\\u0001\\u007f\xC3\xBC\"");
    EXPECT_EQ(Parse(out).text, "a\"b\\c\r\n\x01\x7f\xC3\xBC");
}

TEST(Json, CodePage850BothWays) {
    EXPECT_EQ(DumpUtf8(Cp("Größe Ä\r")), "Größe Ä\r");
    // The carriage return must survive both directions, since it separates the lines of a remark.
    std::string back;
    EXPECT_TRUE(DumpCp850("Größe Ä\r", &back));
    EXPECT_EQ(back, Cp("Größe Ä\r"));
    EXPECT_FALSE(DumpCp850("Euro €", &back)); // not in code page 850
    // A lone first byte of a two-byte character is invalid UTF-8 and must be refused, not passed
    // on.
    EXPECT_FALSE(DumpCp850("\xC3", &back));
}

// Holds one record per rule. Since each item carries its own error, a bad record must not hide or
// stop the ones after it.
TEST(Json, RecordFieldsAreCheckedOneByOne) {
    JsonValue doc = Parse(R"([
        {"number": 9, "name": "Gut", "area": 12.5, "usable_percent": 90},
        {"name": "Ohne Nummer"},
        {"name": "x", "colour": "blau"},
        {"name": "Zu lang, viel zu lang für ein Feld"},
        {"usable_percent": 40000},
        {"area": "viel"},
        {"number": 0},
        {"name": "Euro €"},
        {"name": "a\u0001b"},
        [1],
        {"number": 1.5}
    ])");
    std::vector<LoadItem> items;
    JsonError e;
    // The result tells only whether the document has the right shape, so it is true although most
    // of the records have errors.
    ASSERT_TRUE(RecordsFromJson(doc, RecordLayout::plot, &items, &e));
    ASSERT_EQ(items.size(), 11u);
    EXPECT_EQ(items[0].error, "");
    EXPECT_TRUE(items[0].record.has_number);
    // The number counts only together with has_number; a record without one is still valid and is
    // numbered when added.
    EXPECT_EQ(items[0].record.plot.number, 9);
    EXPECT_EQ(items[0].record.plot.area, 12.5f);
    EXPECT_EQ(items[0].record.plot.usable_percent, 90);
    EXPECT_EQ(items[1].error, "");
    EXPECT_FALSE(items[1].record.has_number);
    EXPECT_EQ(items[1].record.plot.usable_percent, 85); // as a new plot
    EXPECT_EQ(items[2].error, "unknown field \"colour\"");
    EXPECT_EQ(items[2].line, 4u);
    EXPECT_NE(items[3].error.find("longer than 25"), std::string::npos);
    EXPECT_NE(items[4].error.find("out of range"), std::string::npos);
    EXPECT_NE(items[5].error.find("expected a number"), std::string::npos);
    EXPECT_EQ(items[6].error, "");
    EXPECT_FALSE(items[6].record.has_number); // 0 is "none": a new number is given
    EXPECT_NE(items[7].error.find("code page 850"), std::string::npos);
    EXPECT_NE(items[8].error.find("U+0001"), std::string::npos);
    EXPECT_EQ(items[9].error, "a record must be an object");
    EXPECT_NE(items[10].error.find("whole number"), std::string::npos);

    // A document of another shape is refused whole.
    EXPECT_FALSE(RecordsFromJson(Parse("{\"crops\": []}"), RecordLayout::plot, &items, &e));
    // An object must have a member for the kind asked for, and the message names the one that was
    // not found.
    EXPECT_NE(e.message.find("plots"), std::string::npos);
    // Having the right name is not enough: the member must be an array, and a bare number is no
    // document at all.
    EXPECT_FALSE(RecordsFromJson(Parse("{\"plots\": {}}"), RecordLayout::plot, &items, &e));
    EXPECT_FALSE(RecordsFromJson(Parse("17"), RecordLayout::plot, &items, &e));
}

TEST(Json, MeasuresTakeTheirKindsDetailFieldsOrTheirBytes) {
    JsonValue doc = Parse(R"([
        {"number": 5, "kind": 26, "year": 2020, "detail": {"plants": 100, "crop": 3}, "remark": "a\rb"},
        {"kind": 5, "detail": {"rate": 1}},
        {"kind": 26, "detail": {"rate": 1}},
        {"kind": 1, "detail": {"fertiliser_name": "Viel zu langer Name eines Düngers"}},
        {"kind": 1, "detail": []},
        {"kind": 5, "detail_bytes": "0aFf00"},
        {"kind": 5, "detail_bytes": "0g"},
        {"kind": 1, "detail_bytes": "00"}
    ])");
    std::vector<LoadItem> items;
    JsonError e;
    ASSERT_TRUE(RecordsFromJson(doc, RecordLayout::measure, &items, &e));
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[0].error, "");
    // The length is that of the whole block of kind 26, although only two of its fields are given.
    EXPECT_EQ(items[0].record.detail_length, 68);
    EXPECT_EQ(BlockGet(items[0].record.measure, planting::plants), 100.0f);
    EXPECT_EQ(BlockGet(items[0].record.measure, planting::crop), 3);
    EXPECT_EQ(items[0].record.remark, "a\rb");
    // The number lives in the head of the measure, so it must arrive there and not just in the
    // load record.
    EXPECT_EQ(MeasureHeadGet(items[0].record.measure).number, 5);
    // Kind 5 has no named fields, so its details can only be given as bytes.
    EXPECT_NE(items[1].error.find("has no detail block"), std::string::npos) << items[1].error;
    EXPECT_NE(items[2].error.find("\"rate\""), std::string::npos);
    EXPECT_NE(items[3].error.find("longer than 30"), std::string::npos);
    EXPECT_NE(items[4].error.find("expected an object"), std::string::npos);
    EXPECT_EQ(items[5].error, "");
    // Six hex digits make three bytes, and digits in either case are accepted: "0aFf00" gives 0a,
    // ff and 00.
    EXPECT_EQ(items[5].record.detail_length, 3);
    EXPECT_EQ(MeasureDetail(items[5].record.measure)[0], 0x0a);
    EXPECT_EQ(MeasureDetail(items[5].record.measure)[1], 0xff);
    EXPECT_NE(items[6].error.find("hex digits"), std::string::npos);
    // The byte form is refused for a kind that has named fields, so such details cannot get past
    // the checks on each field.
    EXPECT_NE(items[7].error.find("in \"detail\""), std::string::npos);
}

// A file is read record by record: each record of the kinds asked for is handed on with its
// position; members of other names are read past; the shape is checked as for a parsed document.
TEST_F(DbTest, LoadFileHandsOnTheRecordsOfTheKindsAskedFor) {
    struct Case {
        const char* text;
        std::vector<RecordLayout> kinds;
        bool ok;
        std::vector<std::string> seen; // "line:column name" of each record handed on
    };
    // A single kind may come as a bare list; with two kinds the document must be an object that
    // names both.
    const std::vector<RecordLayout> plots{RecordLayout::plot};
    const std::vector<RecordLayout> both{RecordLayout::plot, RecordLayout::group};
    const Case cases[] = {
        {"[{\"name\": \"a\"},\n {\"name\": \"b\"}]", plots, true, {"1:2 a", "2:2 b"}},
        {"{\"trees\": [1, 2], \"\": [{\"name\": \"x\"}], \"plots\": [{\"name\": \"a\"}],"
         " \"groups\": [{\"name\": \"g\"}]}",
         both, true, {"1:50 a", "1:77 g"}},
        {"{\"plots\": []}", both, false, {}},                  // no groups
        {"[{\"name\": \"a\"}]", both, false, {}},             // a bare list is one kind only
        {"[{\"name\": \"a\"}, {\"name\": \"b\"},]", plots, false, {"1:2 a", "1:17 b"}},
    };
    for (const Case& c : cases) {
        {
            // The stream is a temporary, so the file is written and closed at the end of this
            // statement, before it is read. Binary mode keeps the line ends as given, on which the
            // expected positions depend.
            std::ofstream("in.json", std::ios::binary) << c.text;
        }
        std::vector<std::string> seen;
        const LoadEach each = [&](LoadItem& item) {
            seen.push_back(std::to_string(item.line) + ":" + std::to_string(item.column) + " " +
                           item.record.Name());
            return true;
        };
        JsonError e;
        EXPECT_EQ(LoadJsonFile("in.json", c.kinds, each, &e), c.ok) << c.text << ": " << e.message;
        // Compared after a failure too: with the comma left at the end of the last case, both
        // records have already been handed on when the error is found. A caller must therefore
        // expect records from a file that is refused in the end.
        EXPECT_EQ(seen, c.seen) << c.text;
    }
    JsonError e;
    EXPECT_FALSE(LoadJsonFile("missing.json", plots, LoadEach{}, &e));
    EXPECT_EQ(e.line, 0u);
}

TEST_F(DbTest, DumpShowsDecodedRecordsInNumberOrder) {
    OpenNew();
    Fill();
    std::string out;
    // One kind alone gives a bare array, while the dump of all kinds is an object with a member
    // for each.
    DumpDatabase(out, RecordLayout::plot, DumpFormat::json);
    EXPECT_EQ(out,
              "[\n  {\"number\": 4, \"area\": 1250.75, \"usable_percent\": 85, \"reserved\": 0, \"name\": "
              "\"Großes Beet\", \"soil_type\": \"Lehm\", \"location\": \"Süd, am Zaun\"}\n]\n");
    out.clear();
    DumpDatabase(out, RecordLayout::plot, DumpFormat::csv);
    // Only the location is quoted, because its comma would otherwise split the field.
    EXPECT_EQ(out, "number,area,usable_percent,reserved,name,soil_type,location\n"
                   "4,1250.75,85,0,Großes Beet,Lehm,\"Süd, am Zaun\"\n");

    std::string all = DumpAll();
    EXPECT_NE(all.find("\"fertilisers\": [\n    {\"number\": 3, \"hours_permanent\": 0, "),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("\"rate\": 0.1,"), std::string::npos);
    EXPECT_NE(all.find("\"remark\": \"Erste Zeile\\rzweite Zeile mit Ä\\r\""), std::string::npos);
    // The NaN rate appears as a string, which keeps the output valid JSON and lets a load bring it
    // back.
    EXPECT_NE(all.find("\"kind\": 2, \"detail\": {\"agent\": 3, \"water\": 600, \"rate\": \"NaN\""),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("\"name\": \"Rotbuche \\\"Atropurpurea\\\"\""), std::string::npos);

    std::string csv = DumpAll(DumpFormat::csv);
    // The CSV of all kinds is a row of tables, each with a header line of its own.
    EXPECT_NE(csv.find("\nnumber,name\n3,Laubgehölze\n"), std::string::npos) << csv;
    // A remark of several lines is quoted, so its line breaks do not end the row.
    EXPECT_NE(csv.find("\"Erste Zeile\rzweite Zeile mit Ä\r\""), std::string::npos);

    // An empty database dumps empty arrays.
    Reopen();
}

TEST_F(DbTest, DumpLoadDumpGivesTheSameOutput) {
    OpenNew();
    Fill();
    // A gap in the numbers, which the load must keep.
    TxBegin();
    // With plot 4 from Fill these two become 5 and 6. Deleting 5 leaves 4 and 6.
    RecAdd(kFilePlot, MakePlot("Zwischen"));
    RecAdd(kFilePlot, MakePlot("Hinten"));
    RecDelete(kKeyPlotNumber, 5);
    TxCommit();
    const std::string first = DumpAll();
    DbClose();
    // The old files are moved away, not deleted, so that they can be opened again for the CSV
    // comparison. The database must be closed before this.
    std::filesystem::rename(Dir() / "daten", Dir() / "alt");

    DbReset();
    OpenNew(); // a new, empty database
    LoadResult r = LoadAll(first);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(r.skipped.empty()) << r.skipped.front();
    // Fill writes six records, one of each kind, and "Hinten" is the seventh.
    EXPECT_EQ(r.added, 7);
    EXPECT_EQ(DumpAll(), first);
    // The function switches to the old database and back to the new one before it returns. The
    // order in which the two arguments are evaluated is therefore free: DumpAll finds the new
    // database open either way.
    EXPECT_EQ(DumpAll(DumpFormat::csv), [&] {
        // The CSV of the old database, for comparison.
        DbClose();
        DbReset();
        DbInitialise();
        DbOpen("alt");
        std::string csv = DumpAll(DumpFormat::csv);
        DbClose();
        DbReset();
        DbInitialise();
        DbOpen("");
        return csv;
    }());

    // The serial counters went past the numbers loaded.
    TxBegin();
    RecAdd(kFilePlot, MakePlot("Neu"));
    TxCommit();
    // The highest plot number loaded is 6, so the next is 7; a counter that had only counted the
    // two plots added would give a number already passed.
    EXPECT_EQ(RecLastAddedNumber(), 7);

    // Loading the same file again skips every record: numbers and names are taken.
    r = LoadAll(first);
    EXPECT_EQ(r.added, 0);
    ASSERT_EQ(r.skipped.size(), 7u);
    // Both the number and the name of this plot are taken, and the number is the one reported.
    EXPECT_NE(r.skipped[0].find("number 4 is taken"), std::string::npos) << r.skipped[0];
}

TEST_F(DbTest, LoadSkipsRuleBreakersAndKeepsTheRest) {
    OpenNew();
    TxBegin();
    // Receives number 4, the first for plots in a new database, which the second record below then
    // asks for.
    RecAdd(kFilePlot, MakePlot("Vorhanden"));
    TxCommit();
    LoadResult r = LoadAll(R"({"plots": [
        {"name": "VORHANDEN"},
        {"number": 4, "name": "Andere"},
        {"number": 40, "name": "Neu"},
        {"name": "neu"},
        {"name": "Ganz neu"}
    ], "crops": [], "groups": [], "fertilisers": [], "agents": [], "measures": [
        {"kind": 99, "detail": {}}
    ]})");
    // "Neu" with number 40 and "Ganz neu" go in; the three other plots and the measure are left
    // out.
    EXPECT_EQ(r.added, 2);
    ASSERT_EQ(r.skipped.size(), 4u);
    // Names are compared without regard to case, so this one meets "Vorhanden".
    EXPECT_EQ(r.skipped[0], "2:9 name \"VORHANDEN\" is taken");
    EXPECT_EQ(r.skipped[1], "3:9 number 4 is taken");
    // This conflict is with "Neu" from two lines above in the same text, not with a record that
    // was there before the load.
    EXPECT_EQ(r.skipped[2], "5:9 name \"neu\" is taken");
    // For an error inside a record the position moves to the value at fault: column 32 is the
    // brace of "detail", while the record itself begins in column 9.
    EXPECT_EQ(r.skipped[3].substr(0, 5), "8:32 ") << r.skipped[3];
    EXPECT_NE(r.skipped[3].find("kind 99 has no detail block"), std::string::npos);
    Plot p;
    ASSERT_EQ(RecFind(kKeyPlotName, "ganz neu", p), 0);
    EXPECT_EQ(p.number, 41); // after the kept number 40
}
