/*
 * Builds the fixed plot, crop, agent and treatment records of the plant-protection tests and opens
 * and closes the database around a test. The Add helpers write one record through RecAdd and hand
 * back its number; AddNurseryRecords passes these numbers on from plots to crops to treatments, so
 * the parents have to be added first. AddNurseryExtras attaches extra data by the same numbers and
 * runs a transaction of its own. FilesOf and ReadFile return raw file bytes.
 */
#include "protection/protection_fixture.h"

#include "records/codes.h"
#include "records/measure_blocks.h"
#include "records/messages.h"
#include "ui/cp850.h"

#include <fstream>
#include <sstream>

std::int32_t AddAgent(const std::string& name) {
    Agent a = AgentNew();
    a.name = utf8_to_cp850(name);
    // The remark is shared state of the database layer, so it is emptied before the add instead of
    // keeping what an earlier caller left there.
    DbMasterRemark().clear();
    EXPECT_EQ(RecAdd(kFileAgent, a), kDbOk);
    // The number belongs to the latest add, so no other record may be added between RecAdd and
    // this call.
    return RecLastAddedNumber();
}

std::int32_t AddCropWithArea(const std::string& name, std::int32_t plot, float square_metres) {
    Crop c = CropNew();
    c.name = utf8_to_cp850(name);
    c.plot = plot;
    c.area = square_metres;
    c.begin_day = 1;
    c.begin_month = 1;
    c.begin_year = 2026;
    EXPECT_EQ(RecAdd(kFileCrop, c), kDbOk);
    return RecLastAddedNumber();
}

std::int32_t AddTreatment(std::int32_t plot, std::int32_t crop, std::int32_t agent,
                          const std::string& agent_name, int year, int month, int day, float rate,
                          std::int16_t unit, float water) {
    Measure m;
    MeasureHeadSet(m, MeasureHead{0, plot, crop, static_cast<std::uint16_t>(year),
                                  static_cast<std::uint16_t>(month),
                                  static_cast<std::uint16_t>(day), kMeasureTreatment});
    // The agent is stored twice, by number and by name. Nothing here compares the two, so the
    // caller must pass a matching pair.
    BlockSet(m, treatment::agent, agent);
    BlockSet(m, treatment::agent_name, utf8_to_cp850(agent_name));
    BlockSet(m, treatment::rate, rate);
    BlockSet(m, treatment::unit, unit);
    BlockSet(m, treatment::water, water);
    DbMeasureRemark().clear();
    EXPECT_EQ(RecAdd(kFileMeasure, m, MeasureDetailLength(kMeasureTreatment)), kDbOk);
    return RecLastAddedNumber();
}

Nursery AddNurseryRecords() {
    Nursery n;
    n.acker = AddPlot("Acker Süd", "Am Bach");
    n.haus = AddPlot("Glashaus");
    n.kohl = AddCropWithArea("Kohl", n.acker, 2500);
    n.rosen = AddCropWithArea("Rosen; rot", n.haus, 120);
    n.eibe = AddCropWithArea("Eibe", n.acker, 0);
    n.fungi = AddAgent("Fungizid X");
    n.herbi = AddAgent("Herbizid Y");
    // m1 and m4 share plot and crop, m1 and m2 share the agent: extra data on one of these owners
    // therefore counts for two treatments.
    n.m1 = AddTreatment(n.acker, n.kohl, n.fungi, "Fungizid X", 2027, 3, 15, 1.2f, kCodeLitrePerHa,
                        300);
    n.m2 = AddTreatment(n.haus, n.rosen, n.fungi, "Fungizid X", 2027, 4, 2, 0.5f, kCodeKgPerHa,
                        400);
    n.m3 = AddTreatment(n.acker, n.eibe, n.herbi, "Herbizid Y", 2027, 5, 20, 2, kCodeLitrePerHa,
                        200);
    n.m4 = AddTreatment(n.acker, n.kohl, n.herbi, "Herbizid Y", 2027, 9, 1, 3, kCodePerMille, 0);
    // Another kind on a day inside the period is no treatment.
    AddMeasure(kMeasureFertilising, n.acker, n.kohl, 2027, 4, 1, "Kalk");
    return n;
}

void AddNurseryExtras(const Nursery& n) {
    // The container has to exist before TxBegin. A failed ASSERT leaves only this function; the
    // calling test runs on.
    ASSERT_EQ(ExtraPrepare(), kDbOk);
    TxBegin();
    ExtraSettings s;
    s.default_user = utf8_to_cp850("Grete Gärtner");
    EXPECT_EQ(ExtraPut(s), kDbOk);
    PlotExtra acker;
    acker.owner = n.acker;
    acker.use_type = kUseOpenField;
    acker.location = "DEBBLI0368001234";
    EXPECT_EQ(ExtraPut(acker), kDbOk);
    PlotExtra haus;
    haus.owner = n.haus;
    haus.use_type = kUseEnclosed;
    haus.location = "52.5200 13.4050";
    EXPECT_EQ(ExtraPut(haus), kDbOk);
    // Eibe, Herbizid Y, m3 and m4 get no extra data, which leaves incomplete treatments beside the
    // completed ones.
    CropExtra kohl;
    kohl.owner = n.kohl;
    kohl.eppo_code = "BRSOO";
    EXPECT_EQ(ExtraPut(kohl), kDbOk);
    CropExtra rosen;
    rosen.owner = n.rosen;
    rosen.eppo_code = "ROSSS";
    EXPECT_EQ(ExtraPut(rosen), kDbOk);
    AgentExtra fungi;
    fungi.owner = n.fungi;
    fungi.authorisation = "024567-00";
    fungi.time_limited = 1;
    EXPECT_EQ(ExtraPut(fungi), kDbOk);
    MeasureExtra m1;
    m1.owner = n.m1;
    m1.user = utf8_to_cp850("Jörg \"Joe\" Stamm");
    m1.start_time = "07:30";
    m1.bbch = "15";
    EXPECT_EQ(ExtraPut(m1), kDbOk);
    MeasureExtra m2;
    m2.owner = n.m2;
    m2.treated_area = 80;
    EXPECT_EQ(ExtraPut(m2), kDbOk);
    TxCommit();
}

std::map<std::string, std::string> FilesOf(const std::filesystem::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) out[e.path().filename().string()] = ReadFile(e.path());
    return out;
}

std::string ReadFile(const std::filesystem::path& file) {
    // Binary mode keeps line ends as stored. A file that cannot be opened gives an empty string,
    // just like an empty file.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

int AnswerYes(int, std::string_view, int) {
    return kButtonYes;
}
const MessageFunctions kYes = {AnswerYes, nullptr, nullptr, nullptr, nullptr};

} // namespace

void ProtectionTest::SetUp() {
    ShellTest::SetUp();
    // The default message functions decline yes/no questions, and refusing to create a database
    // ends the process. Yes is therefore installed before DbOpen and taken out again afterwards.
    const MessageFunctions* before = MessagesInstall(&kYes);
    DbInitialise();
    DbOpen("");
    MessagesInstall(before);
}

void ProtectionTest::TearDown() {
    DbClose();
    ShellTest::TearDown();
}

void ProtectionTest::Reopen() {
    DbClose();
    DbOpen("");
}
