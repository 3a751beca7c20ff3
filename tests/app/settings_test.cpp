/*
 * Checks how a table of twelve settings is loaded from gartling.ini, changed in memory and saved.
 * File names are relative, so a test acts on the current directory: it typically writes a file,
 * calls SettingsLoad and compares what SettingGet returns. The third argument of SettingSet
 * decides how far a change goes: 0 stays in memory, 1 also writes the whole table and keeps the
 * previous file as gartling.sik. The table outlives a single call, so tests that compare it as a
 * whole load it first.
 */
#include "records/settings.h"

#include "app_test_util.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

using apptest::BoxRecorder;
using apptest::file_exists;
using apptest::read_file;
using apptest::write_file;

namespace {

// Entry i belongs to setting kSetEngEin + i, so these three arrays must keep the order of the
// setting indexes; entry 2, for instance, is compared with kSetFettEin.
const std::string kHp[4] = {"\033&l+6C\033(s16.67H", "\033&l8C\033(s10H", "\033(s3B", "\033(s0B"};
const std::string kEpson[4] = {"\033\017", "\033P\022", "\033E", "\033F"};
const std::string kNec[4] = {"\033\017", "\033P\022", "\033G", "\033H"};

std::string cwd() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// The file the program writes for the given values, in index order.
std::string file_of(const std::vector<std::string>& values) {
    std::string s;
    for (int i = 0; i < kSettingCount; ++i)
        s += std::string(SettingKey(i)) + "=" + values[static_cast<size_t>(i)] + "\n";
    return s;
}

// The third entry is read from the current directory at the time of the call, so call this in the
// same directory as the SettingsLoad it is compared with.
std::vector<std::string> defaults() {
    return {"C:",      "./Daten",      cwd(),     "EPSON_FX80_od._kompatibel",
            "LPT1",    kEpson[0],      kEpson[1], kEpson[2],
            kEpson[3], "gartling.txt", "Nein",    "62"};
}

std::vector<std::string> current() {
    std::vector<std::string> v;
    for (int i = 0; i < kSettingCount; ++i)
        v.emplace_back(SettingGet(i));
    return v;
}

class Settings : public apptest::InTempDir {
  protected:
    BoxRecorder boxes;
};

TEST_F(Settings, FirstStartShowsMessageOnceWritesDefaultsThenLoadsSilently) {
    EXPECT_EQ(SettingsLoad(), kSettingsMissing);
    ASSERT_EQ(BoxRecorder::boxes.size(), 1u);
    EXPECT_EQ(BoxRecorder::boxes[0].id, 8018);
    EXPECT_EQ(BoxRecorder::boxes[0].kind, kBoxOk);
    EXPECT_EQ(current(), defaults());

    // Start-up writes the defaults through an index outside the table.
    EXPECT_EQ(SettingSet(100, "ignored", 1), kSettingsOk);
    // Index 100 changes no entry, yet the flag 1 still writes the twelve lines.
    EXPECT_EQ(read_file("gartling.ini"), file_of(defaults()));
    EXPECT_FALSE(file_exists("gartling.sik")); // there was no previous file
    EXPECT_FALSE(file_exists("gartling.ini.tmp"));

    EXPECT_EQ(SettingsLoad(), kSettingsOk);
    EXPECT_EQ(BoxRecorder::boxes.size(), 1u);
    EXPECT_EQ(current(), defaults());
}

// Keys are matched by name, not by position: six of the twelve appear here in reverse index order.
// An absent key gets its default.
TEST_F(Settings, LinesInAnotherOrderAreRead) {
    write_file("gartling.ini", "ZeilenProZeile=70\nDruckInDatei=Ja\nDruckDatei=liste.txt\n"
                               "Anschluss=LPT3\nDatDir=x/y\nWorkDir=.\\Daten\n");
    EXPECT_EQ(SettingsLoad(), kSettingsOk);
    EXPECT_TRUE(BoxRecorder::boxes.empty());
    EXPECT_STREQ(SettingGet(kSetZeilenProZeile), "70");
    EXPECT_STREQ(SettingGet(kSetDruckInDatei), "Ja");
    EXPECT_STREQ(SettingGet(kSetDruckDatei), "liste.txt");
    EXPECT_STREQ(SettingGet(kSetAnschluss), "LPT3");
    EXPECT_STREQ(SettingGet(kSetDatDir), "x/y");
    EXPECT_STREQ(SettingGet(kSetWorkDir), ".\\Daten");
    EXPECT_STREQ(SettingGet(kSetTextDrucker), "EPSON_FX80_od._kompatibel"); // not in the file
}

// Twelve tokens count. After twelve setting lines the appended DruckDatei is the 13th and has no
// effect. A comment in front takes one place, so the settings become tokens 2 to 13, and
// ZeilenProZeile=50, the last of them, is lost: the default 62 remains.
TEST_F(Settings, OnlyTwelveTokensAreRead) {
    std::vector<std::string> v = defaults();
    v[kSetZeilenProZeile] = "50";
    write_file("gartling.ini", file_of(v) + "DruckDatei=dreizehn.txt\n");
    EXPECT_EQ(SettingsLoad(), kSettingsOk);
    EXPECT_STREQ(SettingGet(kSetZeilenProZeile), "50");
    EXPECT_STREQ(SettingGet(kSetDruckDatei), "gartling.txt");

    // A comment counts as one of the twelve, and the words of a comment do not take effect.
    write_file("gartling.ini", "; Kommentar DruckDatei=kommentar.txt\n" + file_of(v));
    EXPECT_EQ(SettingsLoad(), kSettingsOk);
    EXPECT_STREQ(SettingGet(kSetDruckDatei), "gartling.txt");
    EXPECT_STREQ(SettingGet(kSetZeilenProZeile),
                 "62"); // the twelfth setting line is the 13th token
    EXPECT_STREQ(SettingGet(kSetDruckInDatei), "Nein");
}

// DosDisk=D: in the file gives way to C: on loading, while the D: inside WorkDir is left alone. A
// value set in memory holds until the next load.
TEST_F(Settings, DosDiskIsAlwaysTheCurrentDrive) {
    write_file("gartling.ini", "DosDisk=D:\nWorkDir=D:\\GARTLING\n");
    EXPECT_EQ(SettingsLoad(), kSettingsOk);
    EXPECT_STREQ(SettingGet(kSetDosDisk), "C:");
    EXPECT_STREQ(SettingGet(kSetWorkDir), "D:\\GARTLING");
    ASSERT_EQ(SettingSet(kSetDosDisk, "E:", 0), kSettingsOk); // set in memory only
    EXPECT_STREQ(SettingGet(kSetDosDisk), "E:");
    EXPECT_EQ(SettingsLoad(), kSettingsOk);
    EXPECT_STREQ(SettingGet(kSetDosDisk), "C:");
}

// Loading does not match the sequences to the printer type: the file names the HP type with X1 to
// X4, and these are kept. The next SettingSet replaces all four, even when it changes an unrelated
// entry such as DruckDatei.
TEST_F(Settings, ControlSequencesOfTheFileStayUntilAChange) {
    std::vector<std::string> v = defaults();
    v[kSetTextDrucker] = "HP_Deskjet/Laserjet";
    v[kSetEngEin] = "\033X1";
    v[kSetEngAus] = "\033X2";
    v[kSetFettEin] = "\033X3";
    v[kSetFettAus] = "\033X4";
    write_file("gartling.ini", file_of(v));
    EXPECT_EQ(SettingsLoad(), kSettingsOk);
    EXPECT_EQ(current(), v);

    ASSERT_EQ(SettingSet(kSetDruckDatei, "neu.txt", 0), kSettingsOk);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(SettingGet(kSetEngEin + i), kHp[i]) << i;
    // Memory only: the file is unchanged.
    EXPECT_EQ(read_file("gartling.ini"), file_of(v));
}

TEST_F(Settings, EveryPrinterTypeFitsItsSequences) {
    struct Case {
        const char* type;
        const std::string* seq; // null: the user's own stay
    };
    const std::string none[4] = {"", "", "", ""};
    const Case cases[] = {{"HP_Deskjet/Laserjet", kHp},          {"NEC_P6_oder_kompatibel", kNec},
                          {"EPSON_FX80_od._kompatibel", kEpson}, {"Postscript-Drucker", none},
                          {"selbst_definiert", nullptr},         {"Unbekannt", nullptr}};
    const std::string own[4] = {"a", "b", "c", "d"};
    // Each case starts from selbst_definiert, since under a named type the four calls that store a
    // to d would be overwritten at once. Then the type changes: NEC turns a into kNec[0], while an
    // unknown type behaves like selbst_definiert and leaves a to d.
    for (const Case& c : cases) {
        ASSERT_EQ(SettingSet(kSetTextDrucker, "selbst_definiert", 0), 0);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(SettingSet(kSetEngEin + i, own[i].c_str(), 0), 0);
        ASSERT_EQ(SettingSet(kSetTextDrucker, c.type, 0), 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(SettingGet(kSetEngEin + i), c.seq ? c.seq[i] : own[i]) << c.type << " " << i;
    }
    // Under a named type even setting a sequence itself gives the type's sequence back.
    ASSERT_EQ(SettingSet(kSetTextDrucker, "NEC_P6_oder_kompatibel", 0), 0);
    ASSERT_EQ(SettingSet(kSetFettEin, "xyz", 0), 0);
    EXPECT_EQ(SettingGet(kSetFettEin), kNec[2]);
}

// The copy is one save behind: after eins.txt it holds the vorher.txt file, after zwei.txt the
// eins.txt file, and vorher.txt is gone.
TEST_F(Settings, SavingTwiceKeepsTheFirstSaveAsCopy) {
    write_file("gartling.ini", "DruckDatei=vorher.txt\n");
    ASSERT_EQ(SettingsLoad(), kSettingsOk);
    ASSERT_EQ(SettingSet(kSetDruckDatei, "eins.txt", 1), kSettingsOk);
    const std::string first = read_file("gartling.ini");
    EXPECT_NE(first.find("DruckDatei=eins.txt\n"), std::string::npos);
    EXPECT_EQ(read_file("gartling.sik"), "DruckDatei=vorher.txt\n");

    ASSERT_EQ(SettingSet(kSetDruckDatei, "zwei.txt", 1), kSettingsOk);
    EXPECT_EQ(read_file("gartling.sik"), first);
    EXPECT_NE(read_file("gartling.ini").find("DruckDatei=zwei.txt\n"), std::string::npos);
    EXPECT_FALSE(file_exists("gartling.ini.tmp"));
    EXPECT_FALSE(file_exists("gartling.sik.tmp"));

    ASSERT_EQ(SettingsLoad(), kSettingsOk);
    EXPECT_STREQ(SettingGet(kSetDruckDatei), "zwei.txt");
}

// Renaming a new file onto gartling.ini would turn the link into a regular file, and a new file
// could get a mode other than 0600. The save has to reach the link's target and keep its mode.
TEST_F(Settings, SaveKeepsPermissionsAndSymbolicLinks) {
    write_file("echt.ini", "DruckDatei=alt.txt\n");
    ASSERT_EQ(chmod("echt.ini", 0600), 0);
    ASSERT_EQ(symlink("echt.ini", "gartling.ini"), 0);
    ASSERT_EQ(SettingsLoad(), kSettingsOk);
    EXPECT_STREQ(SettingGet(kSetDruckDatei), "alt.txt");
    ASSERT_EQ(SettingSet(kSetDruckDatei, "neu.txt", 1), kSettingsOk);

    struct stat st;
    ASSERT_EQ(lstat("gartling.ini", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat("echt.ini", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(read_file("echt.ini").find("DruckDatei=neu.txt\n"), std::string::npos);
    EXPECT_EQ(read_file("gartling.sik"), "DruckDatei=alt.txt\n");
}

// A file named in capitals is used when found, with CR LF line ends and a trailing Ctrl+Z that
// must not end up in a value. Saving goes back to the capital names.
TEST_F(Settings, DosEraNamesAreFoundAndKept) {
    write_file("GARTLING.INI", "Anschluss=LPT2\r\nZeilenProZeile=66\r\n\x1a");
    write_file("GARTLING.SIK", "alt");
    ASSERT_EQ(SettingsLoad(), kSettingsOk);
    EXPECT_STREQ(SettingGet(kSetAnschluss), "LPT2");
    EXPECT_STREQ(SettingGet(kSetZeilenProZeile), "66");

    ASSERT_EQ(SettingSet(kSetAnschluss, "LPT4", 1), kSettingsOk);
    // Holds on a case-sensitive file system, where the two spellings are different files.
    EXPECT_FALSE(file_exists("gartling.ini"));
    EXPECT_FALSE(file_exists("gartling.sik"));
    EXPECT_EQ(read_file("GARTLING.SIK"), "Anschluss=LPT2\r\nZeilenProZeile=66\r\n\x1a");
    EXPECT_NE(read_file("GARTLING.INI").find("Anschluss=LPT4\n"), std::string::npos);
}

TEST_F(Settings, DamagedOrForeignContentNeverBreaksLoading) {
    struct Case {
        const char* what;
        std::string bytes;
        int index;
        std::string expect;
    };
    const std::string big(300000, 'x');
    const std::string long_value(200, 'v');
    // Each load starts again from the defaults, so no case sees the value of the one before. The
    // strings with a NUL pass their length, 17 and 9, because a plain literal would end at the
    // first NUL.
    const std::vector<Case> cases = {
        {"empty file", "", kSetDruckDatei, "gartling.txt"},
        {"value ends at the next '='", "DruckDatei=a=b\n", kSetDruckDatei, "a"},
        {"key without '='", "DruckDatei\n", kSetDruckDatei, ""},
        {"no key", "=DruckDatei\n", kSetDruckDatei, "gartling.txt"},
        {"keys are case-sensitive", "druckdatei=x\n", kSetDruckDatei, "gartling.txt"},
        {"value cut to 127", "DruckDatei=" + long_value + "\n", kSetDruckDatei,
         long_value.substr(0, 127)},
        {"huge token then setting", big + "\nDruckDatei=b\n", kSetDruckDatei, "b"},
        {"huge comment", ";" + big + "\nDruckDatei=c\n", kSetDruckDatei, "c"},
        {"NUL inside the value", std::string("DruckDatei=ab\0cd\n", 17), kSetDruckDatei, "ab"},
        {"binary bytes", std::string("\x00\xff\xfe=\x01\x02 \x80\x81", 9), kSetDruckDatei,
         "gartling.txt"},
        {"no final line end", "ZeilenProZeile=40", kSetZeilenProZeile, "40"},
        {"Ctrl+Z ends the text", "ZeilenProZeile=40\x1a ZeilenProZeile=41", kSetZeilenProZeile,
         "40"},
        {"tabs and blanks between tokens", " \t WorkDir=w \t DatDir=d ", kSetDatDir, "d"},
    };
    for (const Case& c : cases) {
        write_file("gartling.ini", c.bytes);
        EXPECT_EQ(SettingsLoad(), kSettingsOk) << c.what;
        EXPECT_EQ(SettingGet(c.index), c.expect) << c.what;
    }
    EXPECT_TRUE(BoxRecorder::boxes.empty());
}

// A name that exists but cannot be read is a failure, not a first start: the defaults apply, but
// no message box appears.
TEST_F(Settings, UnreadableFileGives99WithDefaults) {
    ASSERT_EQ(mkdir("gartling.ini", 0755), 0);
    EXPECT_EQ(SettingsLoad(), kSettingsFailed);
    EXPECT_EQ(current(), defaults());
    EXPECT_TRUE(BoxRecorder::boxes.empty());
    // Saving cannot replace a directory either.
    EXPECT_EQ(SettingSet(kSetDruckDatei, "x.txt", 1), kSettingsFailed);
    ASSERT_EQ(rmdir("gartling.ini"), 0);

    // A FIFO must not stall the start.
    ASSERT_EQ(mkfifo("gartling.ini", 0644), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here,
    // so a plain open would hang the test.
    EXPECT_EQ(SettingsLoad(), kSettingsFailed);
    EXPECT_EQ(SettingSet(kSetDruckDatei, "x.txt", 1), kSettingsFailed);
}

TEST_F(Settings, FailedSaveLeavesThePreviousFile) {
    write_file("gartling.ini", "DruckDatei=bleibt.txt\n");
    write_file("gartling.sik", "alte Kopie\n");
    // Something in the way of the replacement file.
    ASSERT_EQ(mkdir("gartling.ini.tmp", 0755), 0);
    // A file inside keeps the directory from being removed with rmdir, so the way stays blocked.
    write_file("gartling.ini.tmp/x", "");
    ASSERT_EQ(SettingsLoad(), kSettingsOk);
    EXPECT_EQ(SettingSet(kSetDruckDatei, "neu.txt", 1), kSettingsFailed);
    EXPECT_EQ(read_file("gartling.ini"), "DruckDatei=bleibt.txt\n");
    // The older copy survives too: a failed save must not use it up.
    EXPECT_EQ(read_file("gartling.sik"), "alte Kopie\n");
    // In memory the change stands; a later save that works writes it.
    EXPECT_STREQ(SettingGet(kSetDruckDatei), "neu.txt");
}

// The 150 characters become 127 in memory already, so the saved line is the key, '=' and 127
// characters, and loading gives the same text.
TEST_F(Settings, ValuesAreCutTo127AndReadBackWhole) {
    const std::string name(150, 'n');
    ASSERT_EQ(SettingSet(kSetDruckDatei, name.c_str(), 1), kSettingsOk);
    EXPECT_EQ(SettingGet(kSetDruckDatei), name.substr(0, 127));
    ASSERT_EQ(SettingsLoad(), kSettingsOk);
    EXPECT_EQ(SettingGet(kSetDruckDatei), name.substr(0, 127));
    ASSERT_EQ(SettingSet(kSetDruckDatei, nullptr, 0), kSettingsOk);
    EXPECT_STREQ(SettingGet(kSetDruckDatei), "");
    EXPECT_STREQ(SettingGet(-1), "");
    EXPECT_STREQ(SettingGet(kSettingCount), "");
}

// A blank separates tokens and '=' ends a value, so the default for DatDir has both replaced by
// '_'. Otherwise the path would split into two tokens and push ZeilenProZeile, the last line, to
// 13th place.
TEST_F(Settings, WorkingDirectoryWithBlanksStaysOneValue) {
    ASSERT_EQ(mkdir("mein Verzeichnis=1", 0755), 0);
    ASSERT_EQ(chdir("mein Verzeichnis=1"), 0);
    EXPECT_EQ(SettingsLoad(), kSettingsMissing);
    const std::string d = SettingGet(kSetDatDir);
    // 18 is the length of the directory name; a shorter d would make substr throw.
    EXPECT_EQ(d.substr(d.size() - 18), "mein_Verzeichnis_1");
    ASSERT_EQ(SettingSet(kSetZeilenProZeile, "44", 1), kSettingsOk);
    ASSERT_EQ(SettingsLoad(), kSettingsOk);
    EXPECT_EQ(SettingGet(kSetDatDir), d);
    EXPECT_STREQ(SettingGet(kSetZeilenProZeile), "44"); // not pushed past the twelfth token
}

} // namespace
