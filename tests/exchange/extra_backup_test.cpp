// The extra data of gartling.ext through backup and restore in the whole program: it comes back
// with its records, a database without it gets no extra file and no side container, and extra
// data of an older backup's records numbered anew is left out with the restore's warning.
#include "database/db_fixture.h"
#include "exchange/exchange_files.h"
#include "measures/protection.h"
#include "measures/protection_export.h"
#include "records/codes.h"
#include "records/extra.h"
#include "records/measure_blocks.h"
#include "support/md_util.h"
#include "support/shell_fixture.h"

#include "store/store.h"
#include "ui/cp850.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr int kAltX = 0x102D; // menu "Extra"

// Menu "Extra": 2 backup, 3 restore; every member as the dialog ticks them.
void BackupOrRestore(int item) {
    Then([item] {
        Key(kAltX);
        for (int i = 0; i < item; ++i)
            Key(KEY_DOWN);
        Key(KEY_ENTER);
    });
    Then([] { Key(KEY_ENTER); });
}

void Quit() {
    Then([] {
        ASSERT_TRUE(OnScreen("GARTLING - Version 1.0")) << Screen();
        Key(KEY_ESC);
    });
}

// The plant-protection record of the whole database as its export writes it.
std::string ProtectionRecord() {
    return ProtectionJson(ProtectionCollect(ProtectionPeriod{}, ProtectionDefaultUser()));
}

class ExtraBackupScenario : public ShellTest {
  protected:
};

// A plot, a crop, an agent and a treatment with extra data of every kind.
void AddTreatmentWithExtraData() {
    const std::int32_t plot = AddPlot("Acker");
    const std::int32_t crop = AddCrop("Kohl", plot);
    Agent a = AgentNew();
    a.name = "Fungizid X";
    DbMasterRemark().clear();
    ASSERT_EQ(RecAdd(kFileAgent, a), kDbOk);
    const std::int32_t agent = RecLastAddedNumber();
    Measure m;
    MeasureHeadSet(m, MeasureHead{0, plot, crop, 2027, 3, 15, kMeasureTreatment});
    BlockSet(m, treatment::agent, agent);
    BlockSet(m, treatment::agent_name, std::string("Fungizid X"));
    BlockSet(m, treatment::rate, 1.2f);
    BlockSet(m, treatment::unit, std::int16_t{kCodeLitrePerHa});
    DbMeasureRemark().clear();
    ASSERT_EQ(RecAdd(kFileMeasure, m, MeasureDetailLength(kMeasureTreatment)), kDbOk);
    const std::int32_t measure = RecLastAddedNumber();
    // The side container is made outside the transaction the fixture runs in.
    TxCommit();
    ASSERT_EQ(ExtraPrepare(), kDbOk);
    TxBegin();
    ExtraSettings s;
    s.default_user = utf8_to_cp850("Grete Gärtner");
    PlotExtra px;
    px.owner = plot;
    px.use_type = kUseOpenField;
    px.location = "DEBBLI0368001234";
    CropExtra cx;
    cx.owner = crop;
    cx.eppo_code = "BRSOO";
    AgentExtra ax;
    ax.owner = agent;
    ax.authorisation = "024567-00";
    ax.time_limited = 1;
    MeasureExtra mx;
    mx.owner = measure;
    mx.start_time = "07:30";
    mx.bbch = "15";
    mx.treated_area = 800;
    EXPECT_EQ(ExtraPut(s), kDbOk);
    EXPECT_EQ(ExtraPut(px), kDbOk);
    EXPECT_EQ(ExtraPut(cx), kDbOk);
    EXPECT_EQ(ExtraPut(ax), kDbOk);
    EXPECT_EQ(ExtraPut(mx), kDbOk);
}

TEST_F(ExtraBackupScenario, BackupThenRestoreIntoAnEmptyDatabaseKeepsTheExtraData) {
    std::string before;
    Seeded([&] {
        AddTreatmentWithExtraData();
        before = ProtectionRecord();
    });
    BackupOrRestore(2);
    Quit();
    RunProgram();
    ASSERT_TRUE(fs::exists("Backup/Ext_sik.dat"));
    EXPECT_FALSE(fs::exists("Backup/Ext_sik.dat.neu"));
    for (const char* held : {"Grete G", "DEBBLI0368001234", "BRSOO", "024567-00", "07:30"})
        EXPECT_NE(before.find(held), std::string::npos) << held << " in " << before;

    fs::remove_all("daten");
    WithDatabase([] {});
    BackupOrRestore(3);
    Quit();
    RunProgram();
    WithDatabase([&] {
        EXPECT_EQ(ProtectionRecord(), before);
        std::vector<std::string> problems;
        EXPECT_EQ(ExtraCheck(&problems), 0) << problems.front();
    });
}

TEST_F(ExtraBackupScenario, WithoutExtraDataNoExtraFileAndARestoreMakesNoSideContainer) {
    Seeded([] { AddCrop("Apfel", AddPlot("Acker")); });
    BackupOrRestore(2);
    Quit();
    RunProgram();
    ASSERT_TRUE(fs::exists("Backup/Kult_sik.dat"));
    EXPECT_FALSE(fs::exists("Backup/Ext_sik.dat"));
    fs::remove_all("daten");
    WithDatabase([] {});
    BackupOrRestore(3);
    Quit();
    RunProgram();
    EXPECT_FALSE(fs::exists("daten/gartling.ext"));
    WithDatabase([] { EXPECT_EQ(All<Crop>(kFileCrop, kKeyCropNumber).size(), 1u); });
}

// An older backup's plots without numbers: their extra data cannot find its plots and is left
// out, the crops' comes back, and the warning says so.
TEST_F(ExtraBackupScenario, ExtraDataOfRecordsNumberedAnewIsLeftOutWithTheWarning) {
    Seeded([] {
        fs::create_directory("Backup");
        gartling::store::Store& s = DbStore();
        const std::string plots = "Backup/Gtlg_sik.dat", crops = "Backup/Kult_sik.dat";
        ASSERT_EQ(StandaloneCreate(s, BackupFile(0), BackupLayout(0), {plots, ""}), 0);
        std::vector<std::uint8_t> buf;
        Plot p = PlotNew();
        p.name = "Acker";
        PlotToStored(p, buf); // number 0, as older installations wrote them
        ASSERT_EQ(StandaloneAppend(s, BackupFile(0), buf), 0);
        ASSERT_EQ(StandaloneClose(s, BackupFile(0), plots), 0);
        ASSERT_EQ(StandaloneCreate(s, BackupFile(1), BackupLayout(1), {crops, ""}), 0);
        Crop c = CropNew();
        c.number = 7;
        c.name = "Kohl";
        CropToStored(c, buf);
        ASSERT_EQ(StandaloneAppend(s, BackupFile(1), buf), 0);
        ASSERT_EQ(StandaloneClose(s, BackupFile(1), crops), 0);
        StoredList extra;
        PlotExtra px;
        px.owner = 3;
        px.location = "DE-3";
        ASSERT_EQ(ExtraToStored(px, buf), kRecOk);
        extra.push(buf);
        CropExtra cx;
        cx.owner = 7;
        cx.eppo_code = "BRSOO";
        ASSERT_EQ(ExtraToStored(cx, buf), kRecOk);
        extra.push(buf);
        const int none[kBackupMembers] = {};
        bool written = false;
        ASSERT_EQ(BackupWriteExtra(none, extra, "Backup/Ext_sik.dat", &written), 0);
        ASSERT_TRUE(written);
    });
    Then([] {
        Key(kAltX);
        for (int i = 0; i < 3; ++i)
            Key(KEY_DOWN);
        Key(KEY_ENTER);
    });
    Then([] { Key(KEY_ENTER); });
    Then([] {
        // The box breaks the text in two lines.
        ASSERT_TRUE(OnScreen("Alte Sicherung: Verweise können verloren sein,")) << Screen();
        ASSERT_TRUE(OnScreen("Zusatzdaten übergangen!")) << Screen();
        Key(KEY_ENTER);
    });
    Quit();
    RunProgram();
    WithDatabase([] {
        const auto plots = All<Plot>(kFilePlot, kKeyPlotNumber);
        ASSERT_EQ(plots.size(), 1u);
        PlotExtra px;
        EXPECT_FALSE(ExtraGet(plots[0].number, px));
        CropExtra cx;
        ASSERT_TRUE(ExtraGet(7, cx));
        EXPECT_EQ(cx.eppo_code, "BRSOO");
    });
}

// ---- the extra-data file without the screen -------------------------------------------------

std::string BackupPath(int member) {
    return "Backup/" + std::to_string(member) + ".dat";
}

std::vector<std::uint8_t> Stored(const PlotExtra& r) {
    std::vector<std::uint8_t> out;
    EXPECT_EQ(ExtraToStored(r, out), kRecOk);
    return out;
}

class ExtraBackupFiles : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        OpenNew();
        fs::create_directory("Backup");
    }
    std::string EppoInBackup(std::int32_t crop) {
        StoredList records;
        gartling::store::Store s;
        EXPECT_EQ(BackupReadExtra(s, "Backup/Ext_sik.dat", &records), kXfOk);
        for (std::size_t i = 0; i < records.size(); ++i) {
            CropExtra c;
            if (ExtraFromStored(records[i], c) == kRecOk && c.owner == crop) return c.eppo_code;
        }
        return "(none)";
    }
};

// A backup of some members replaces their extra data in the file and keeps the others'; one of
// a database without extra data leaves no file that would belong to nothing.
TEST_F(ExtraBackupFiles, FileFollowsTheMemberFilesBesideIt) {
    TxBegin();
    RecAdd(kFilePlot, MakePlot("Acker"));
    const std::int32_t plot = RecLastAddedNumber();
    RecAdd(kFileCrop, MakeCrop("Kohl", plot));
    const std::int32_t crop = RecLastAddedNumber();
    TxCommit();
    ASSERT_EQ(ExtraPrepare(), kDbOk);
    auto put_eppo = [&](const char* code) {
        TxBegin();
        CropExtra c;
        c.owner = crop;
        c.eppo_code = code;
        EXPECT_EQ(ExtraPut(c), kDbOk);
        TxCommit();
    };
    put_eppo("BRSOO");
    int all[kBackupMembers] = {1, 1, 1, 1, 1, 1}, plots_only[kBackupMembers] = {1};
    int failed = 0;
    ASSERT_EQ(BackupMembers(DbStore(), all, BackupPath, nullptr, &failed), 0);
    EXPECT_EQ(fs::path(BackupExtraPath(BackupPath(0))), fs::path("Backup/Ext_sik.dat"));
    EXPECT_EQ(EppoInBackup(crop), "BRSOO");
    put_eppo("BRSOK");
    ASSERT_EQ(BackupMembers(DbStore(), plots_only, BackupPath, nullptr, &failed), 0);
    EXPECT_EQ(EppoInBackup(crop), "BRSOO") << "the crops were not backed up again";
    ASSERT_EQ(BackupMembers(DbStore(), all, BackupPath, nullptr, &failed), 0);
    EXPECT_EQ(EppoInBackup(crop), "BRSOK");
    EXPECT_FALSE(fs::exists("Backup/Ext_sik.dat.neu"));

    // A side container that cannot be read replaces nothing of the backup's extra data.
    DbClose();
    fs::resize_file("daten/gartling.ext", 100);
    Reopen();
    ASSERT_TRUE(ExtraIsDamaged());
    ASSERT_EQ(BackupMembers(DbStore(), all, BackupPath, nullptr, &failed), 0);
    EXPECT_EQ(EppoInBackup(crop), "BRSOK");

    DbClose();
    DbReset();
    fs::remove_all("daten");
    OpenNew();
    TxBegin();
    RecAdd(kFilePlot, MakePlot("Wiese"));
    TxCommit();
    ASSERT_EQ(BackupMembers(DbStore(), all, BackupPath, nullptr, &failed), 0);
    EXPECT_FALSE(fs::exists("Backup/Ext_sik.dat"));
    EXPECT_FALSE(fs::exists("daten/gartling.ext"));
}

TEST_F(ExtraBackupFiles, CheckRefusesFilesNoBackupWrites) {
    PlotExtra plot;
    plot.owner = 4;
    plot.location = "DE-4";
    ExtraSettings settings;
    settings.owner = 3; // the settings record belongs to nobody
    std::vector<std::uint8_t> settings_stored;
    ASSERT_EQ(ExtraToStored(settings, settings_stored), kRecOk);
    std::vector<std::uint8_t> unknown_kind = Stored(plot);
    unknown_kind[4] = 99;
    const std::vector<std::uint8_t> whole = Stored(plot);
    const std::vector<std::uint8_t> short_head(whole.begin(), whole.begin() + 6);
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint8_t>> records;
        int result;
    } cases[] = {
        {"sound", {Stored(plot)}, kXfOk},
        {"owner twice", {Stored(plot), Stored(plot)}, kXfWrongType},
        {"unknown kind", {unknown_kind}, kXfWrongType},
        {"shorter than its head", {short_head}, kXfWrongType},
        {"settings with an owner", {settings_stored}, kXfWrongType},
    };
    for (const Case& c : cases) {
        StoredList in, out;
        for (const auto& r : c.records)
            in.push(r);
        EXPECT_EQ(BackupCheckExtra(in, &out), c.result) << c.what;
        EXPECT_EQ(out.size(), c.result == kXfOk ? in.size() : 0u) << c.what;
    }
}

} // namespace
