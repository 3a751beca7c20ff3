// gartling-db create, load, dump and check driven as a user runs them.
#include "db_fixture.h"

#include "records/extra.h"
#include "records/filesets.h"
#include "store/store.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <fstream>
#include <sstream>

namespace {

struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs gartling-db with the arguments in the test's directory.
ToolRun Tool(const std::string& args) {
    const std::string bin = std::string(GARTLING_BINARY_DIR) + "/gartling-db";
    EXPECT_TRUE(std::filesystem::exists(bin)) << bin << " is built with the tests";
    ToolRun r;
    std::string cmd = "'" + bin + "' " + args + " 2>err.txt";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream e("err.txt");
    std::stringstream ss;
    ss << e.rdbuf();
    r.err = ss.str();
    return r;
}

void Write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

const char* kDump = R"({
  "plots": [
    {"number": 4, "area": 1250.75, "usable_percent": 85, "reserved": 0, "name": "Großes Beet", "soil_type": "Lehm", "location": "Süd"},
    {"number": 9, "area": 0.1, "usable_percent": 100, "reserved": 0, "name": "Öde Ecke", "soil_type": "", "location": ""}
  ],
  "crops": [
    {"number": 3, "plot": 9, "begin_day": 1, "begin_month": 3, "begin_year": 2021, "end_day": 0, "end_month": 0, "end_year": 0, "group": 3, "area": 4.5, "plants": 120, "origin_plot": -1, "further_value": 0, "container": 1, "name": "Rotbuche", "method": "Topf", "remark": "veredelt"}
  ],
  "groups": [
    {"number": 3, "name": "Laubgehölze"}
  ],
  "fertilisers": [
    {"number": 3, "hours_permanent": 0.5, "hours_seasonal": 0, "rate": 2, "cost": 19.9, "nitrogen": 12, "phosphorus": 8, "potassium": 16, "magnesium": 2, "calcium": 0, "unit": 3, "placement": 13, "spreading": 10, "name": "Blaukorn", "remark": "Erste Zeile\rzweite Zeile\rdritte: Äpfel"}
  ],
  "agents": [
    {"number": 5, "hours_permanent": 1, "hours_seasonal": 2, "cost": 30, "water": 400, "rate": 0.25, "unit": 17, "method": 19, "group": 21, "name": "Netzschwefel", "ingredient": "Schwefel", "remark": ""}
  ],
  "measures": [
    {"number": 3, "plot": 9, "crop": 3, "year": 2023, "month": 5, "day": 17, "kind": 27, "detail": {"hours_permanent": 2, "hours_seasonal": 0, "plants": 120, "row_distance": 0.8, "plant_distance": 0.4, "yearly_loss": 5, "extra_paths": 10, "price_per_piece": 1.2, "litres_per_pot": 0, "crop": 3, "target_plot": 9, "origin_plot": 4}, "remark": "bei Regen\rverschoben"}
  ]
}
)";

} // namespace

TEST_F(DbTest, ToolCreateLoadDumpCheckRoundTrip) {
    Write("in.json", kDump);
    ASSERT_EQ(Tool("create db").status, 0);
    ToolRun load = Tool("load db all in.json");
    EXPECT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(load.out, "added plots 4 \"Großes Beet\"\nadded plots 9 \"Öde Ecke\"\n"
                        "added crops 3 \"Rotbuche\"\nadded groups 3 \"Laubgehölze\"\n"
                        "added fertilisers 3 \"Blaukorn\"\nadded agents 5 \"Netzschwefel\"\n"
                        "added measures 3\n");
    ToolRun dump = Tool("dump db");
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, kDump);
    EXPECT_EQ(Tool("check db").status, 0);
    EXPECT_FALSE(std::filesystem::exists("db/gartling.ext")) << "only extra data makes it";

    // Into a second, empty database and out again: the same text.
    Write("first.json", dump.out);
    ASSERT_EQ(Tool("create db2").status, 0);
    for (const char* kind : {"measures", "plots", "crops", "groups", "fertilisers", "agents"})
        EXPECT_EQ(Tool(std::string("load db2 ") + kind + " first.json").status, 0) << kind;
    EXPECT_EQ(Tool("dump db2").out, kDump);
    EXPECT_EQ(Tool("dump db2 crops --format csv").out, Tool("dump db crops --format=csv").out);
    EXPECT_EQ(Tool("check db2").status, 0);

    // Loading it a third time skips every record with its position, and changes nothing.
    ToolRun again = Tool("load db2 plots first.json");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_NE(again.err.find("first.json:3:5: plots record skipped: number 4 is taken"),
              std::string::npos)
        << again.err;
    EXPECT_EQ(Tool("dump db2").out, kDump);
}

// The dump of every kind closed by the extra data of gartling.ext, as dump writes it.
std::string DumpWithExtra() {
    std::string text = kDump;
    text.resize(text.size() - 3); // "\n}\n"
    return text + R"(,
  "extra": {
    "settings": [
      {"owner": 0, "default_user": "Jürgen"}
    ],
    "plots": [
      {"owner": 4, "use_type": 1, "location": "DESNLI0123456789"},
      {"owner": 9, "use_type": 2, "location": ""}
    ],
    "crops": [
      {"owner": 3, "eppo_code": "FAUSY"}
    ],
    "agents": [
      {"owner": 5, "time_limited": 1, "stage_limited": 0, "authorisation": "024567-00"}
    ],
    "measures": []
  }
}
)";
}

TEST_F(DbTest, ToolDumpsLoadsAndChecksTheExtraData) {
    Write("in.json", DumpWithExtra());
    ASSERT_EQ(Tool("create db").status, 0);
    ToolRun load = Tool("load db all in.json --batch 3");
    EXPECT_EQ(load.status, 0) << load.err;
    // The records first, then their extra data.
    EXPECT_NE(load.out.find("added measures 3\nadded extra settings 0\nadded extra plots 4\n"
                            "added extra plots 9\nadded extra crops 3\nadded extra agents 5\n"),
              std::string::npos)
        << load.out;
    EXPECT_EQ(Tool("dump db").out, DumpWithExtra());
    const ToolRun check = Tool("check db");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("db/gartling.ext: extra records checked against their owners, 0 "
                             "problems"),
              std::string::npos)
        << check.out;

    // Its own kind: dumped alone, loaded alone after the records, the same again.
    const ToolRun extra = Tool("dump db extra");
    EXPECT_EQ(extra.status, 0);
    EXPECT_EQ(extra.out.rfind("{\n  \"settings\": [\n    {\"owner\": 0, ", 0), 0u) << extra.out;
    std::filesystem::create_directory("out");
    ASSERT_EQ(Tool("dump db --out out").status, 0);
    std::ifstream extra_file("out/extra.json");
    std::stringstream extra_text;
    extra_text << extra_file.rdbuf();
    EXPECT_EQ(extra_text.str(), extra.out);
    Write("records.json", kDump);
    Write("extra.json", extra.out);
    ASSERT_EQ(Tool("create db2").status, 0);
    EXPECT_EQ(Tool("load db2 all records.json").status, 0);
    EXPECT_FALSE(std::filesystem::exists("db2/gartling.ext"));
    EXPECT_EQ(Tool("load db2 extra extra.json").status, 0);
    EXPECT_EQ(Tool("dump db2").out, DumpWithExtra());

    // Extra data whose record is not in the database is skipped with its place; CSV has none.
    ASSERT_EQ(Tool("create db3").status, 0);
    const ToolRun orphan = Tool("load db3 extra extra.json");
    EXPECT_EQ(orphan.status, 1);
    EXPECT_NE(orphan.err.find("extra.json:6:5: extra plots record skipped: its record is missing"),
              std::string::npos)
        << orphan.err;
    EXPECT_EQ(Tool("dump db3 extra").out.find("\"owner\": 4"), std::string::npos);
    const ToolRun csv = Tool("dump db extra --format csv");
    EXPECT_EQ(csv.status, 2);
    EXPECT_NE(csv.err.find("extra data dumps as JSON only"), std::string::npos) << csv.err;
}

TEST_F(DbTest, ToolCheckReportsExtraDataWhoseRecordIsGone) {
    OpenNew();
    ASSERT_EQ(ExtraPrepare(), kDbOk);
    TxBegin();
    PlotExtra orphan;
    orphan.owner = 77;
    orphan.location = "DE-77";
    ASSERT_EQ(ExtraPut(orphan), kDbOk);
    TxCommit();
    DbClose();
    const ToolRun check = Tool("check daten");
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("gartling.ext: plots 77: its record is missing"), std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("owners, 1 problems"), std::string::npos) << check.out;

    // A side container cut short: a problem for check, and a dump that lacks it says so.
    std::filesystem::resize_file("daten/gartling.ext", 100);
    const ToolRun damaged = Tool("check daten");
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.err.find("daten/gartling.ext: cannot be checked"), std::string::npos)
        << damaged.err;
    const ToolRun dump = Tool("dump daten");
    EXPECT_EQ(dump.status, 1);
    EXPECT_EQ(dump.out.find("\"extra\""), std::string::npos);
    EXPECT_NE(dump.err.find("gartling.ext"), std::string::npos) << dump.err;
}

TEST_F(DbTest, ToolRefusesBadArgumentsAndFilesWithoutTouchingTheDatabase) {
    ASSERT_EQ(Tool("create db").status, 0);
    Write("broken.json", "[{\"name\": \"a\",}]");
    Write("shape.json", "{\"plots\": 3}");
    Write("empty.json", "[]");
    struct Case {
        const char* args;
        int status;
        const char* err;
    } cases[] = {
        {"load db plots broken.json", 2, "broken.json:1:15: syntax error while parsing object key"},
        {"load db all shape.json", 2, "shape.json:1:11: expected an array of plots"},
        {"load db trees broken.json", 2, "unknown kind trees"},
        {"load db plots missing.json", 2, "missing.json: cannot be read"},
        {"load nodb plots empty.json", 2, "no such directory"},
        {"dump db --format xml", 2, "unknown format xml"},
        {"dump db trees", 2, "unknown kind trees"},
        {"dump .", 2, "no database"},
    };
    for (const Case& c : cases) {
        ToolRun r = Tool(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_EQ(Tool("dump db plots").out, "[]\n");
}

// The program's first start and `gartling-db create` make a database the same way: the files
// differ only in the time stamps of their headers.
TEST_F(DbTest, FirstStartAndToolCreateWriteTheSameBytes) {
    // The same directory name for both: the member names inside the container carry it.
    OpenNew();
    DbClose();
    std::filesystem::rename("daten", "program");
    ASSERT_EQ(Tool("create daten").status, 0);
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string program = read("program/gartling.dat");
    const std::string tool = read("daten/gartling.dat");
    ASSERT_FALSE(program.empty());
    ASSERT_EQ(program.size(), tool.size());
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    auto word = [](const std::string& b, std::size_t at) {
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k)
            v = (v << 8) | static_cast<unsigned char>(b[at + k]);
        return static_cast<std::int64_t>(v);
    };
    // A header's time stamps and the file identities taken from the clock (its low 24 bits,
    // counted on per file) may differ; they lie at any offset a member header has, so every
    // four-byte window around a differing byte is tried: in both files it must read as today.
    auto stamp_of_today = [&](std::int64_t v) {
        if (std::llabs(v - now) < 86400) return true;
        const std::int64_t low = ((v - now) % 0x1000000 + 0x1000000) % 0x1000000;
        return v < 0x1000000 && std::min(low, 0x1000000 - low) < 86400;
    };
    auto clock_like = [&](std::size_t at) {
        return at + 4 <= program.size() && stamp_of_today(word(program, at)) &&
               stamp_of_today(word(tool, at));
    };
    int differing = 0;
    for (std::size_t i = 0; i < program.size(); ++i) {
        if (program[i] == tool[i]) continue;
        bool stamp = false;
        for (std::size_t at = i >= 3 ? i - 3 : 0; at <= i && !stamp; ++at)
            stamp = clock_like(at);
        EXPECT_TRUE(stamp) << "byte " << i << " differs and is no time stamp";
        ++differing;
    }
    EXPECT_LT(differing, 160);
}

TEST_F(DbTest, ToolRefusesADatabaseAnotherProgramHasOpenAndChangesNothing) {
    Write("in.json", kDump);
    ASSERT_EQ(Tool("create db").status, 0);
    ASSERT_EQ(Tool("load db all in.json").status, 0);
    std::ifstream in("db/gartling.dat", std::ios::binary);
    std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    {
        gartling::store::Store program; // the program, with the database open
        ASSERT_EQ(gartling::store::open_container(program, kFileContainer, "db/gartling.dat",
                                                  kContainerModeBits),
                  0);
        struct Case {
            const char* args;
            int status;
            const char* err;
        } cases[] = {
            {"dump db", 1, "Datenbank wird von einem anderen Programm benutzt"},
            {"load db plots in.json", 1, "Datenbank wird von einem anderen Programm benutzt"},
            {"check db", 2, "database in use by another process"},
            {"rebuild db", 2, "database in use by another process"},
        };
        for (const Case& c : cases) {
            ToolRun r = Tool(c.args);
            EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
            EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
            EXPECT_EQ(r.out, "") << c.args;
        }
        gartling::store::close_all(program);
    }
    std::ifstream again("db/gartling.dat", std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, before);
    EXPECT_EQ(Tool("dump db").out, kDump); // and free again once the program has ended
}

// A database made through the records layer, not by a load, with records the program itself
// never writes: a plot whose reserved field is set, measures of kinds without a detail block.
// Dumped, loaded into an empty database in batches and dumped again, it gives the same text,
// and the stored bytes of the odd measure are those it was made with.
TEST_F(DbTest, ToolDumpLoadKeepsOddRecordsWhole) {
    OpenNew();
    TxBegin();
    Plot odd = MakePlot("Randstreifen", 12.5f);
    odd.reserved = -321;
    ASSERT_EQ(RecAdd(kFilePlot, odd), kDbOk);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(RecAdd(kFilePlot, MakePlot("Beet " + std::to_string(i))), kDbOk);
    Measure m;
    MeasureHead h;
    h.plot = 1;
    h.year = 2024;
    h.kind = 99;
    MeasureHeadSet(m, h);
    const std::uint8_t bytes[] = {0x00, 0x7f, 0x80, 0xff, 0x00, 0x41};
    std::copy(std::begin(bytes), std::end(bytes), MeasureDetail(m).begin());
    DbMeasureRemark().clear();
    ASSERT_EQ(RecAdd(kFileMeasure, m, static_cast<int>(sizeof bytes)), kDbOk);
    h.kind = 0; // no bytes behind the head at all
    MeasureHeadSet(m, h);
    ASSERT_EQ(RecAdd(kFileMeasure, m, 0), kDbOk);
    TxCommit();
    ASSERT_EQ(DbClose(), 0);

    const ToolRun first = Tool("dump daten");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("\"reserved\": -321"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("\"kind\": 99, \"detail_bytes\": \"007f80ff0041\"}"),
              std::string::npos)
        << first.out;
    Write("first.json", first.out);
    ASSERT_EQ(Tool("create db2").status, 0);
    const ToolRun load = Tool("load db2 all first.json --batch 4");
    EXPECT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(std::count(load.out.begin(), load.out.end(), '\n'), 8);
    EXPECT_EQ(Tool("dump db2").out, first.out);
    EXPECT_EQ(Tool("check db2").status, 0);

    DbReset();
    ASSERT_EQ(DbInitialise(), 0);
    DbOpen("db2");
    Measure back;
    ASSERT_EQ(RecFirst(kFileMeasure, kKeyMeasureNumber, back), kDbOk);
    EXPECT_EQ(MeasureHeadGet(back).kind, 99);
    EXPECT_TRUE(std::equal(std::begin(bytes), std::end(bytes), MeasureDetail(back).begin()));
    Plot p;
    ASSERT_EQ(RecFind(kKeyPlotName, "Randstreifen", p), kDbOk);
    EXPECT_EQ(p.reserved, -321);
}

// What the tool says of itself and of files in the wrong form.
TEST_F(DbTest, ToolNamesItsKindsAndTheFormLoadTakes) {
    ASSERT_EQ(Tool("create db").status, 0);
    const ToolRun help = Tool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("plots, crops, groups, fertilisers, agents, measures"),
              std::string::npos)
        << help.out;
    Write("plots.csv", "number,area,usable_percent,reserved,name,soil_type,location\n");
    const ToolRun csv = Tool("load db plots plots.csv");
    EXPECT_EQ(csv.status, 2);
    EXPECT_NE(csv.err.find("load takes the JSON form"), std::string::npos) << csv.err;
    EXPECT_EQ(Tool("load db plots x.json --batch 0").status, 2);

    // The CSV dump of every kind names each table; --out writes one file per kind.
    const ToolRun all = Tool("dump db --format csv");
    EXPECT_EQ(all.out.rfind("plots\nnumber,area,", 0), 0u) << all.out;
    EXPECT_NE(all.out.find("\nmeasures\nnumber,"), std::string::npos);
    std::filesystem::create_directory("out");
    ASSERT_EQ(Tool("dump db --out out").status, 0);
    for (const char* kind : {"plots", "crops", "groups", "fertilisers", "agents", "measures"})
        EXPECT_TRUE(std::filesystem::exists(std::string("out/") + kind + ".json")) << kind;
    std::ifstream plots("out/plots.json");
    std::stringstream text;
    text << plots.rdbuf();
    EXPECT_EQ(text.str(), "[]\n");

    // The progress line only on a terminal, wiped before the end.
    Write("one.json", "[{\"name\": \"Beet\"}]");
    const ToolRun plain = Tool("load db plots one.json");
    EXPECT_EQ(plain.err.find('\r'), std::string::npos) << plain.err;
    Write("two.json", "[{\"name\": \"Feld\"}]");
    const ToolRun piped = Tool("load db plots - < two.json"); // standard input, read twice
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out.find("\"Feld\""), std::string::npos) << piped.out;
    const std::string bin = std::string(GARTLING_BINARY_DIR) + "/gartling-db";
    FILE* p = popen(("script -qec \"'" + bin + "' dump db plots >/dev/null\" /dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string tty;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
        tty.append(buf, n);
    if (pclose(p) != 0) GTEST_SKIP() << "no pseudo terminal here: " << tty;
    EXPECT_NE(tty.find("\r\033[Kdump: plots, 1 records"), std::string::npos) << tty;
    EXPECT_EQ(tty.substr(tty.size() - 4), "\r\033[K") << tty;
}

// A load killed halfway: every "added" line it wrote stands for a committed record, and every
// committed record but those of the last commit has its line.
TEST_F(DbTest, ToolOutputOfAKilledLoadTellsWhatIsInTheDatabase) {
    ASSERT_EQ(Tool("create db").status, 0);
    std::string json = "[";
    for (int i = 1; i <= 20000; ++i)
        json += (i > 1 ? ",\n" : "\n") + std::string("{\"name\": \"Beet ") + std::to_string(i) +
                "\"}";
    Write("many.json", json + "\n]\n");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const std::string bin = std::string(GARTLING_BINARY_DIR) + "/gartling-db";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(bin.c_str(), bin.c_str(), "load", "db", "plots", "many.json", "--batch", "7",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string seen;
    char buf[256];
    while (std::count(seen.begin(), seen.end(), '\n') < 50) {
        const ssize_t n = read(out[0], buf, sizeof buf);
        ASSERT_GT(n, 0) << "the load ended before it was killed";
        seen.append(buf, static_cast<std::size_t>(n));
    }
    kill(child, SIGKILL);
    while (true) { // what it wrote before the kill
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto lines = std::count(seen.begin(), seen.end(), '\n');
    EXPECT_EQ(lines % 7, 0) << "lines come a whole batch at a time";
    const ToolRun dump = Tool("dump db plots --format csv");
    ASSERT_EQ(dump.status, 0) << dump.err;
    // The header, the records written out; a kill between a commit and its lines reaching the
    // pipe may leave that one batch unsaid.
    const auto stored = std::count(dump.out.begin(), dump.out.end(), '\n') - 1;
    EXPECT_TRUE(stored == lines || stored == lines + 7) << stored << " stored, " << lines << " said";
}
