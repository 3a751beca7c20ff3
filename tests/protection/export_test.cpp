// The export of the plant-protection record: the rows of the fixed nursery and their lacks, the
// golden CSV and JSON files, the period rules and the writers' quoting and number forms.
//
// After a deliberate change of the export, regenerate the golden files with
//     GARTLING_UPDATE_GOLDEN=1 ./protection_tests
// and look at every changed line before committing them.
#include "protection/protection_fixture.h"

#include "measures/protection.h"
#include "ui/cp850.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

fs::path Golden(const char* name) {
    return fs::path(GARTLING_SOURCE_DIR) / "tests" / "protection" / "golden" / name;
}

void ExpectGolden(const char* name, const std::string& got) {
    const fs::path file = Golden(name);
    if (std::getenv("GARTLING_UPDATE_GOLDEN")) {
        std::ofstream(file, std::ios::binary) << got;
        return;
    }
    EXPECT_EQ(got, ReadFile(file)) << name;
}

ProtectionPeriod Period(CalendarDate from, CalendarDate to) {
    return ProtectionPeriod{false, from, to};
}

} // namespace

TEST_F(ProtectionTest, TheFixedNurseryExportsItsGoldenFiles) {
    TxBegin();
    const Nursery n = AddNurseryRecords();
    TxCommit();
    AddNurseryExtras(n);
    Reopen();
    const std::vector<ProtectionRow> rows =
        ProtectionCollect(ProtectionPeriod{}, utf8_to_cp850("Grete Gärtner"));
    ASSERT_EQ(rows.size(), 4u);
    ExpectGolden("nursery.csv", ProtectionCsv(rows));
    ExpectGolden("nursery.json", ProtectionJson(rows));

    // The files the dialog writes are these texts.
    ASSERT_TRUE(ProtectionWriteFile((dir / "out.csv").string(), rows, false));
    ASSERT_TRUE(ProtectionWriteFile((dir / "out.json").string(), rows, true));
    EXPECT_EQ(ReadFile(dir / "out.csv"), ProtectionCsv(rows));
    EXPECT_EQ(ReadFile(dir / "out.json"), ProtectionJson(rows));
    EXPECT_FALSE(ProtectionWriteFile((dir / "no" / "such" / "dir.csv").string(), rows, false));

    // Each row's lacks: m1 complete; m2 has an area of its own but no start time, which its
    // agent's authorisation asks for; m3 on a crop without area and EPPO code, its agent
    // without data; m4 lacks the authorisation of its agent.
    EXPECT_EQ(rows[0].measure, n.m1);
    EXPECT_EQ(rows[0].lacks, 0u);
    EXPECT_EQ(rows[1].lacks, unsigned(kLackStartTime));
    EXPECT_DOUBLE_EQ(rows[1].area_ha, 0.008);
    EXPECT_EQ(rows[2].lacks, unsigned(kLackEppo | kLackArea | kLackAuthorisation));
    EXPECT_EQ(rows[3].lacks, unsigned(kLackAuthorisation));
    const ProtectionLackCount c = ProtectionCountLacks(rows);
    EXPECT_EQ(c.rows, 3);
    EXPECT_EQ(c.per_kind[5], 2); // authorisation
    EXPECT_EQ(c.per_kind[2], 1); // EPPO
    EXPECT_EQ(c.per_kind[6], 1); // start time

    // Without default user, the rows without a user of their own lack it; an agent whose
    // authorisation limits the time of day needs a start time.
    const std::vector<ProtectionRow> alone = ProtectionCollect(ProtectionPeriod{}, "");
    EXPECT_EQ(alone[0].lacks, 0u);
    EXPECT_EQ(alone[1].lacks, unsigned(kLackUser | kLackStartTime));
}

TEST_F(ProtectionTest, ThePeriodIncludesBothEndsAndOnlyTreatments) {
    TxBegin();
    const Nursery n = AddNurseryRecords();
    TxCommit();
    struct Case {
        CalendarDate from, to;
        std::vector<std::int32_t> want;
    };
    const Case cases[] = {
        {{15, 3, 2027}, {20, 5, 2027}, {n.m1, n.m2, n.m3}},
        {{16, 3, 2027}, {19, 5, 2027}, {n.m2}},
        {{1, 1, 2028}, {31, 12, 2028}, {}},
        {{1, 9, 2027}, {1, 9, 2027}, {n.m4}},
        {{1, 6, 2027}, {1, 1, 2027}, {}}, // to before from
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> got;
        for (const ProtectionRow& r : ProtectionCollect(Period(c.from, c.to), ""))
            got.push_back(r.measure);
        EXPECT_EQ(got, c.want) << c.from.day << "." << c.from.month;
    }
}

TEST(ProtectionDates, PeriodTextsFollowTheEvaluationRules) {
    struct Case {
        const char* text;
        bool ok;
        CalendarDate want;
    };
    const Case cases[] = {
        {"15:03:2027", true, {15, 3, 2027}},
        {"01:01:96", true, {1, 1, 1996}},
        {"31:12:27", true, {31, 12, 2027}},
        {"1:2:2027", true, {1, 2, 2027}},
        {"  :  :    ", false, {}},
        {"32:01:2027", false, {}},
        {"01:13:2027", false, {}},
        {"00:01:2027", false, {}},
        {"01:01:202", false, {}},
        {"01:01", false, {}},
        {"ab:01:2027", false, {}},
    };
    for (const Case& c : cases) {
        CalendarDate d{0, 0, 0};
        EXPECT_EQ(ProtectionParseDate(c.text, &d), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(d.day, c.want.day) << c.text;
            EXPECT_EQ(d.month, c.want.month) << c.text;
            EXPECT_EQ(d.year, c.want.year) << c.text;
        }
    }
}

TEST(ProtectionWriters, QuotingNumbersAndUnknownArea) {
    ProtectionRow r;
    r.user = "A;B";
    r.crop = "Kohl \"weiß\"";
    r.location = "Zeile\neins";
    r.date = "2027-01-02";
    r.rate = 1.2f; // a float as the records store it
    r.water = 0;
    r.area_known = false;
    const std::vector<ProtectionRow> rows = {r};
    const std::string csv = ProtectionCsv(rows);
    const std::string line = csv.substr(csv.find("\r\n") + 2);
    EXPECT_EQ(line, "\"A;B\";;2027-01-02;;\"Kohl \"\"weiß\"\"\";;;;\"Zeile\neins\";;;;1,2;;0\r\n");
    const nlohmann::json j = nlohmann::json::parse(ProtectionJson(rows));
    ASSERT_TRUE(j.is_array());
    EXPECT_EQ(j[0]["Anwender"], "A;B");
    EXPECT_TRUE(j[0]["Behandelte_Flaeche_ha"].is_null());
    EXPECT_EQ(j[0]["Aufwandmenge"].get<double>(), 1.2);
    // The header line names every column in order; the JSON objects carry them in that order.
    std::string header;
    for (const char* c : ProtectionColumns())
        header += std::string(header.empty() ? "" : ";") + c;
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), header);
    std::vector<std::string> keys;
    for (auto it = j[0].begin(); it != j[0].end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys.size(), ProtectionColumns().size());
    // No rows: the header alone, an empty array.
    EXPECT_EQ(ProtectionCsv({}), header + "\r\n");
    EXPECT_EQ(ProtectionJson({}), "[]\n");
}
