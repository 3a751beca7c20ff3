// Export, import, backup and restore in the whole program, on the in-memory console, through
// real keys: the questions the user is asked and what ends up in the files and the database.
#include "exchange/exchange_files.h"
#include "support/md_util.h"
#include "support/shell_fixture.h"

#include "store/store.h"
#include "ui/cp850.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Drives the program by scripted keys and then looks at the files and records it left. A test puts
// its records and files in place, queues steps with Then, calls RunProgram to carry them out, and
// reads the database afterwards in WithDatabase. A step relies on the screen that the step before
// it led to, so the order of steps is part of the test, and an unexpected dialog shows up at a
// later screen check. Working directory, database and backup files carry over between the runs of
// one test, so one run can restore what another saved.
enum : int {
    kAltA = 0x101E, // "Alles ohne Nachfrage überschreiben"
    kAltE = 0x1012, // "Einzeln bestätigen"
    kAltJ = 0x1024, // "Ja"
    kAltK = 0x1025, // "Kulturen"
    kAltO = 0x1018, // "OK"
    kAltP = 0x1019, // "Pflanzenbehandlungsmittel-Definitionen"
    kAltX = 0x102D, // menu "Extra"
};

// Menu "Extra": 0 export, 1 import, 2 backup, 3 restore.
void Extra(int item) {
    Key(kAltX);
    // The menu opens on its first item, so the item number is the count of Down keys: 3 presses
    // Down three times and lands on restore.
    for (int i = 0; i < item; ++i)
        Key(KEY_DOWN);
    Key(KEY_ENTER);
}

// Ends the program from the main screen.
void Quit() {
    // Queued like the other steps, so the check also proves that no dialog of the earlier steps is
    // still open. If it fails, the assertion leaves the step and ESC is not sent.
    Then([] {
        ASSERT_TRUE(OnScreen("GARTLING - Version 1.0")) << Screen();
        Key(KEY_ESC);
    });
}

Fertiliser Named(const std::string& name, float nitrogen) {
    Fertiliser f = FertiliserNew();
    // The source text is UTF-8 while record names are code page 850. FertiliserNamed converts the
    // same way, so both sides compare equal bytes.
    f.name = utf8_to_cp850(name);
    f.nitrogen = nitrogen;
    return f;
}

// An exchange file of fertilisers in the working directory.
void WriteFertiliserFile(const std::string& file, const std::vector<Fertiliser>& defs) {
    gartling::store::Store& s = DbStore();
    const ExchangeName name = ExchangeFileName(file);
    // The file has to be created before records are added and closed before the program opens it
    // by the same name.
    ASSERT_EQ(ExchangeCreate(s, RecordLayout::fertiliser, name), 0);
    for (const Fertiliser& f : defs)
        ASSERT_EQ(ExchangeAdd(s, f, "importiert"), 0);
    ASSERT_EQ(StandaloneClose(s, kFileFertiliserExchange, name.full()), 0);
}

Fertiliser FertiliserNamed(const std::string& name) {
    Fertiliser f;
    // The function returns a value, so it can't use ASSERT, which needs a void function. On a miss
    // the test goes on with a default record, and the checks that follow may fail as well.
    EXPECT_EQ(RecFind(kKeyFertiliserName, utf8_to_cp850(name), f), kDbOk) << name;
    return f;
}

class ExchangeScenario : public ShellTest {
  protected:
    // Three fertilisers in the database; an exchange file with the same three (one in other
    // letter case) and a new one, all with other values.
    std::map<std::string, std::int32_t> numbers;
    void SeedImport() {
        Seeded([this] {
            for (const char* name : {"Kalk", "Blaukorn", "Patentkali"}) {
                DbMasterRemark() = "alt";
                RecAdd(kFileFertiliser, Named(name, 1));
                // Must be read before the next RecAdd, which would replace it. The tests compare
                // these numbers to show that an import keeps a replaced record's number.
                numbers[name] = RecLastAddedNumber();
            }
            // The order here is the order of the questions during import. Nitrogen tells where a
            // value came from: 1 is the old record, 91 to 94 are the file's.
            WriteFertiliserFile("IMPORT.DAT", {Named("KALK", 91), Named("Blaukorn", 92),
                                               Named("Patentkali", 93), Named("Neu", 94)});
        });
    }
};

// The import dialog with its start values, ended with "OK": every definition, fertilisers.
void StartImport() {
    Then([] { Extra(1); });
    // A separate step, because the dialog is on the screen only after the menu keys have been
    // handled.
    Then([] {
        ASSERT_TRUE(OnScreen("Bitte auswählen, welche Daten importiert")) << Screen();
        ASSERT_TRUE(OnScreen("Dateiname:[IMPORT.DAT")) << Screen();
        ASSERT_TRUE(OnScreen("(■) Düngerdefinitionen"));
        ASSERT_TRUE(OnScreen("(■) Alle Definitionen überschreiben"));
        Key(KEY_ENTER);
    });
}

// Queues the answer to one question of the import; tick also sets the box that stops further
// questions, yes replaces the definition. Call it once for each question expected, in file order.
void Question(const char* name, bool tick, bool yes) {
    // Captures by value because the step runs after this function has returned. Only the pointer
    // of name is copied, so pass a string literal or something else that lives until the run is
    // over.
    Then([=] {
        ASSERT_TRUE(OnScreen("In Ihrer Datenbank befindet sich eine Definition für:")) << Screen();
        ASSERT_TRUE(OnScreen(name)) << Screen();
        if (tick) {
            Key(kAltA);
            Key(' ');
        }
        if (yes) {
            Key(kAltJ);
            Key(KEY_ENTER);
        } else {
            Key(KEY_ENTER); // "Nein" is the default
        }
    });
}

// Four definitions, two questions: Patentkali falls under the flag set at Blaukorn, and Neu has no
// counterpart to ask about.
TEST_F(ExchangeScenario, ImportAsksForExistingNamesAndTheFlagWithJaReplacesTheRest) {
    SeedImport();
    StartImport();
    Question("KALK", false, false);   // other letter case: it exists; kept
    Question("Blaukorn", true, true); // replaced, and no more questions
    Quit();
    RunProgram();
    WithDatabase([this] {
        const Fertiliser kalk = FertiliserNamed("Kalk");
        EXPECT_EQ(kalk.name, "Kalk");
        // Still the old 1 and not 91, and the name keeps its own letter case instead of the file's
        // "KALK".
        EXPECT_FLOAT_EQ(kalk.nitrogen, 1);
        const Fertiliser blau = FertiliserNamed("Blaukorn");
        EXPECT_EQ(blau.number, numbers["Blaukorn"]); // references to it keep working
        EXPECT_FLOAT_EQ(blau.nitrogen, 92);
        // The remark is one shared value, so it is checked right after Blaukorn is read and before
        // the next record. The seeded remark was "alt".
        EXPECT_EQ(DbMasterRemark(), "importiert");
        const Fertiliser kali = FertiliserNamed("Patentkali");
        EXPECT_EQ(kali.number, numbers["Patentkali"]);
        EXPECT_FLOAT_EQ(kali.nitrogen, 93);
        EXPECT_FLOAT_EQ(FertiliserNamed("Neu").nitrogen, 94);
    });
}

// The flag covers the definitions after this one, whatever the answer here: Kalk stays at 1
// although the box was ticked. With a second question on the screen, the main screen check in Quit
// would fail.
TEST_F(ExchangeScenario, FlagWithNeinKeepsThatOneAndReplacesTheRestWithoutAsking) {
    SeedImport();
    StartImport();
    Question("KALK", true, false);
    Quit();
    RunProgram();
    WithDatabase([] {
        EXPECT_FLOAT_EQ(FertiliserNamed("Kalk").nitrogen, 1);
        EXPECT_FLOAT_EQ(FertiliserNamed("Blaukorn").nitrogen, 92);
        EXPECT_FLOAT_EQ(FertiliserNamed("Patentkali").nitrogen, 93);
        EXPECT_FLOAT_EQ(FertiliserNamed("Neu").nitrogen, 94);
    });
}

TEST_F(ExchangeScenario, AgentFileReadAsFertilisersIsTheWrongFileType) {
    Seeded([] {
        gartling::store::Store& s = DbStore();
        // Has the name the import dialog proposes, but the agent layout, so the dialog's start
        // values lead straight to the mismatch.
        const ExchangeName name = ExchangeFileName("IMPORT.DAT");
        ASSERT_EQ(ExchangeCreate(s, RecordLayout::agent, name), 0);
        Agent a = AgentNew();
        a.name = "Schwefel";
        ASSERT_EQ(ExchangeAdd(s, a, ""), 0);
        ASSERT_EQ(StandaloneClose(s, kFileAgentExchange, name.full()), 0);
    });
    StartImport();
    Then([] {
        ASSERT_TRUE(OnScreen("Fehler: Falscher Dateityp!")) << Screen();
        Key(KEY_ENTER);
    });
    // With the right data kind the same file goes in.
    Then([] { Extra(1); });
    // Changes just the data kind; the file name remains the proposed IMPORT.DAT. No question
    // follows, as the database holds no agent yet.
    Then([] {
        Key(kAltP);
        Key(KEY_ENTER);
    });
    Quit();
    RunProgram();
    WithDatabase([] {
        Fertiliser f;
        // The refused first attempt must not have left anything among the fertilisers.
        EXPECT_EQ(RecFirst(kFileFertiliser, kKeyFertiliserName, f), kDbNotFound);
        Agent a;
        ASSERT_EQ(RecFirst(kFileAgent, kKeyAgentName, a), kDbOk);
        EXPECT_EQ(a.name, "Schwefel");
    });
}

TEST_F(ExchangeScenario, ExportOneByOneAsksPerNameAndOverwritesOnlyAfterJa) {
    Seeded([] {
        for (const char* name : {"Blaukorn", "Kalk", "Patentkali"})
            AddFertiliser(name);
    });
    // Makes the overwrite question appear. The temporary stream is closed at the end of the
    // statement, so the text is on disk before the program starts.
    std::ofstream("EXPORT.DAT") << "alt\n";
    Then([] { Extra(0); });
    Then([] {
        ASSERT_TRUE(OnScreen("Bitte auswählen, welche Daten exportiert")) << Screen();
        ASSERT_TRUE(OnScreen("Dateiname:[EXPORT.DAT"));
        // The dialog starts on crop data, so one Down reaches the fertilisers.
        Key(KEY_DOWN); // data kind: fertiliser definitions
        Key(kAltE);    // one by one
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Vorhandene Datei überschreiben?")) << Screen();
        Key(KEY_ENTER); // "Ja"
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Blaukorn")) << Screen();
        // Marks all three names; the list is confirmed afterwards with "OK".
        for (int i = 0; i < 3; ++i) {
            Key('.'); // marks the line
            Key(KEY_DOWN);
        }
        Key(kAltO);
        Key(KEY_ENTER);
    });
    // Each question is the name alone; the second is answered "Nein".
    for (const char* name : {"Blaukorn", "Kalk", "Patentkali"}) {
        // Captures the pointer by value, since the loop variable no longer exists when the step
        // runs.
        Then([name] {
            ASSERT_TRUE(OnScreen(name)) << Screen();
            // The word for the data kind must be missing, which shows that the question consists
            // of the name without it.
            ASSERT_FALSE(OnScreen("Dünger")) << Screen();
            if (std::string(name) == "Kalk") Key(KEY_TAB); // to "Nein"
            Key(KEY_ENTER);
        });
    }
    // Again into the same file, refusing to overwrite it.
    Then([] { Extra(0); });
    // The dialog starts on crop data again, so the data kind has to be chosen a second time.
    Then([] {
        Key(KEY_DOWN);
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Vorhandene Datei überschreiben?")) << Screen();
        Key(KEY_TAB);
        Key(KEY_ENTER); // "Nein"
    });
    Quit();
    RunProgram();
    // Two definitions prove both halves: Kalk was left out by its "Nein", and the refused second
    // export left the first one's file as it was.
    WithDatabase([] {
        ExchangeDefinitions d;
        ASSERT_EQ(
            ExchangeRead(DbStore(), RecordLayout::fertiliser, ExchangeFileName("EXPORT.DAT"), &d),
            kXfOk);
        ASSERT_EQ(d.size(), 2u);
        EXPECT_EQ(d.name(0), "Blaukorn");
        EXPECT_EQ(d.name(1), "Patentkali");
    });
}

TEST_F(ExchangeScenario, CropExportWritesTheCropsLines) {
    Seeded([] {
        const std::int32_t plot = AddPlot("Acker");
        const std::int32_t crop = AddCrop("Apfel", plot);
        // Two kinds of work, so the export below shows one line with a fertiliser name and one
        // without.
        AddMeasure(kMeasureFertilising, plot, crop, 2021, 5, 1, "Kalk");
        AddMeasure(kMeasureOtherWork, plot, crop, 2022, 9, 1, "Hacken");
    });
    std::ofstream("EXPORT.DAT") << "alt\n";
    // Overwriting agreed to, then the crop list cancelled: the old file stays.
    Then([] { Extra(0); });
    Then([] { Key(KEY_ENTER); }); // crop data, EXPORT.DAT
    Then([] {
        ASSERT_TRUE(OnScreen("Vorhandene Datei überschreiben?")) << Screen();
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Apfel")) << Screen();
        Key(KEY_ESC);
    });
    Then([] {
        // Read in the middle of the run, because the second export, started at the end of this
        // step, replaces the file.
        std::ifstream in("EXPORT.DAT");
        std::stringstream old;
        old << in.rdbuf();
        EXPECT_EQ(old.str(), "alt\n");
        Extra(0);
    });
    Then([] { Key(KEY_ENTER); });
    Then([] { Key(KEY_ENTER); }); // "Ja"
    Then([] {
        ASSERT_TRUE(OnScreen("Apfel")) << Screen();
        Key('.');
        Key(kAltO);
        Key(KEY_ENTER);
    });
    Quit();
    RunProgram();
    std::ifstream in("EXPORT.DAT");
    std::stringstream text;
    text << in.rdbuf();
    // One line for each measure. The fertilising of May 2021 gives the line with 5 and "Kalk"; the
    // work of September 2022 gives the line with 9 and an empty name, so its text "Hacken" is not
    // exported.
    EXPECT_EQ(text.str(), "1;5;\"D\";\"H\";100;\"Kalk\";0.00;0.00\n"
                          "2;9;\"K\";\"T\";100;\"\";0.00;0.00\n");
}

TEST_F(ExchangeScenario, BackupThenRestoreIntoAnEmptyDatabase) {
    // Declared outside the lambdas, as the number given while seeding is needed again after the
    // restore.
    std::int32_t crop_number = 0;
    Seeded([&] {
        const std::int32_t plot = AddPlot("Acker");
        AddPlot("Wiese");
        crop_number = AddCrop("Apfel", plot, AddGroup("Obst"));
        AddFertiliser("Kalk");
        AddMeasure(kMeasureFertilising, plot, crop_number, 2021, 5, 1, "Kalk");
    });
    Then([] { Extra(2); });
    Then([] {
        ASSERT_TRUE(OnScreen("[X] Gartlinge")) << Screen();
        ASSERT_TRUE(OnScreen("[X] Maßnahmen"));
        Key(KEY_ENTER);
    });
    Quit();
    RunProgram();
    ASSERT_TRUE(fs::exists("Backup/Masn_sik.dat"));
    ASSERT_TRUE(fs::exists("Backup/Kult_sik.dat"));
    // Deleting the data directory makes the restore start from nothing, so whatever the last check
    // finds must come from the backup files.
    fs::remove_all("daten");
    fs::remove("Backup/Mitl_sik.dat");

    // Into a new database, with the agents' backup missing: its box is disabled and unticked.
    // (The settings file exists since the first run.)
    WithDatabase([] {});
    Then([] { Extra(3); });
    Then([] {
        ASSERT_TRUE(OnScreen("[ ] Mittel")) << Screen();
        ASSERT_TRUE(OnScreen("[X] Kulturen"));
        Key(KEY_ENTER);
    });
    // Restoring again finds records.
    Then([] { Extra(3); });
    Then([] {
        ASSERT_TRUE(OnScreen("Wiederherstellung nur bei leerer Datei möglich!")) << Screen();
        Key(KEY_ENTER);
    });
    Quit();
    RunProgram();
    WithDatabase([&] {
        Crop c;
        ASSERT_EQ(RecFind(kKeyCropNumber, crop_number, c), kDbOk);
        EXPECT_EQ(c.name, "Apfel");
        // Follows the numbers stored in the crop. With two plots seeded, getting "Acker" and not
        // "Wiese" shows that the reference still points to the right one.
        EXPECT_EQ(GetPlot(c.plot).name, "Acker");
        EXPECT_EQ(GetGroup(c.group).name, "Obst");
        Measure m;
        ASSERT_EQ(RecFirst(kFileMeasure, kKeyMeasureNumber, m), kDbOk);
        EXPECT_EQ(MeasureHeadGet(m).crop, crop_number);
    });
}

TEST_F(ExchangeScenario, DamagedBackupFileRestoresNothing) {
    Seeded([] {
        const std::int32_t plot = AddPlot("Acker");
        AddCrop("Apfel", plot);
    });
    Then([] { Extra(2); });
    Then([] { Key(KEY_ENTER); });
    Quit();
    RunProgram();
    fs::remove_all("daten");
    {
        // The crop's record header claims a length far beyond the file.
        std::fstream f("Backup/Kult_sik.dat", std::ios::in | std::ios::out | std::ios::binary);
        // Reads through the stream buffer, which leaves the stream's end-of-file state unset; the
        // seek below therefore works and also switches from reading to writing.
        std::string bytes((std::istreambuf_iterator<char>(f)), {});
        // The last marker in the file belongs to the crop's record; the length follows directly
        // after its two bytes, hence the write at + 2.
        const std::size_t at = bytes.rfind(std::string("\xFA\xFA", 2));
        ASSERT_NE(at, std::string::npos);
        f.seekp(static_cast<std::streamoff>(at + 2));
        // Low byte first this is 0x7FFFFFFF, the largest positive 32-bit value.
        f.write("\xFF\xFF\xFF\x7F", 4);
    }
    WithDatabase([] {});
    Then([] { Extra(3); });
    Then([] { Key(KEY_ENTER); });
    Then([] {
        ASSERT_TRUE(OnScreen("Fehler: Falscher Dateityp!")) << Screen();
        Key(KEY_ENTER);
    });
    Quit();
    RunProgram();
    WithDatabase([] {
        Plot p;
        // The plots' own backup file was not altered, so their absence shows that one bad file
        // stops the whole restore.
        EXPECT_EQ(RecFirst(kFilePlot, kKeyPlotNumber, p), kDbNotFound); // not even the plots
    });
}

TEST_F(ExchangeScenario, RestoreOfAnOlderBackupWarnsOnceOfReferences) {
    Seeded([] {
        fs::create_directory("Backup");
        gartling::store::Store& s = DbStore();
        // Writes two members of a backup by hand, plots (0) and fertilisers (3), so the other
        // files are missing from it.
        for (int member : {0, 3}) {
            const std::string path = member == 0 ? "Backup/Gtlg_sik.dat" : "Backup/Dung_sik.dat";
            ASSERT_EQ(StandaloneCreate(s, BackupFile(member), BackupLayout(member), {path, ""}), 0);
            std::vector<std::uint8_t> buf;
            if (member == 0)
                PlotToStored(PlotNew(), buf);
            else
                FertiliserToStored(Named("Kalk", 1), "", buf);
            ASSERT_EQ(StandaloneAppend(s, BackupFile(member), buf), 0);
            // Closed before the step that restores, like the exchange files above.
            ASSERT_EQ(StandaloneClose(s, BackupFile(member), path), 0);
        }
    });
    Then([] { Extra(3); });
    Then([] {
        ASSERT_TRUE(OnScreen("[ ] Kulturen")) << Screen();
        Key(KEY_ENTER);
    });
    Then([] {
        // Confirmed a single time: if the warning came up again for the second file, Quit would
        // not find the main screen.
        ASSERT_TRUE(OnScreen("Alte Sicherung: Verweise können verloren sein!")) << Screen();
        Key(KEY_ENTER);
    });
    Quit();
    RunProgram();
    WithDatabase([] { EXPECT_GT(FertiliserNamed("Kalk").number, 0); });
}

} // namespace
