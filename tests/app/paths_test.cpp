/*
 * Checks how file and directory names are resolved on a case-sensitive file system that may hold
 * upper-case DOS names. Each test starts in an empty working directory, creates the entries it
 * needs and compares the returned relative path with them. The lookups build on one another: a
 * directory is matched without regard to case first, then the file inside it, and a default name
 * is used when nothing matches. Directory functions also create what is missing and report failure
 * through their result.
 */
#include "records/paths.h"

#include "app_test_util.h"

#include <climits>
#include <sys/stat.h>

using apptest::write_file;

namespace {

bool is_dir(const std::string& p) {
    struct stat st;
    // A path that cannot be examined counts as no directory; a trailing separator, as in "daten/",
    // is accepted.
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class Paths : public apptest::InTempDir {};

TEST_F(Paths, JoinAddsOneSeparator) {
    // An empty directory must add no separator, or the name would point into the root directory.
    EXPECT_EQ(PathJoin("", "gartling.ini"), "gartling.ini");
    EXPECT_EQ(PathJoin("daten", "gartling.dat"), "daten/gartling.dat");
    EXPECT_EQ(PathJoin("daten/", "gartling.dat"), "daten/gartling.dat");
}

TEST_F(Paths, DosEraNamesAreFoundWithoutCase) {
    struct Case {
        const char* on_disk; // "" = nothing there
        const char* name;
        const char* found; // PathFind
        const char* path;  // PathFor
    };
    // PathFind answers "" when nothing matches, while PathFor falls back to the requested name,
    // which a caller can then create.
    const Case cases[] = {
        {"GARTLING.INI", "gartling.ini", "GARTLING.INI", "GARTLING.INI"},
        {"Header.ps", "Header.ps", "Header.ps", "Header.ps"},
        {"HEADER.PS", "Header.ps", "HEADER.PS", "HEADER.PS"},
        {"GARTLING.HLP", "gartling.hlp", "GARTLING.HLP", "GARTLING.HLP"},
        {"", "gartling.sik", "", "gartling.sik"},
        {"gartling.in", "gartling.ini", "", "gartling.ini"},  // no prefix matches
        {"gärtling.ini", "gartling.ini", "", "gartling.ini"}, // only ASCII letters fold
    };
    for (const Case& c : cases) {
        if (*c.on_disk) {
            write_file(c.on_disk, "x");
        }
        EXPECT_EQ(PathFind("", c.name), c.found) << c.on_disk;
        EXPECT_EQ(PathFor("", c.name), c.path) << c.on_disk;
        if (*c.on_disk) {
            // Each file goes before the next row. A leftover GARTLING.INI would match the later
            // rows that expect nothing to be found.
            ASSERT_EQ(unlink(c.on_disk), 0);
        }
    }
}

TEST_F(Paths, ExactNameFirstThenAFixedChoice) {
    write_file("GARTLING.INI", "a");
    write_file("Gartling.ini", "b");
    // With several case variants and no exact match, the choice must not depend on the order in
    // which the directory lists them.
    EXPECT_EQ(PathFind("", "gartling.ini"), "GARTLING.INI"); // byte order: 'A' < 'a'
    write_file("gartling.ini", "c");
    EXPECT_EQ(PathFind("", "gartling.ini"), "gartling.ini");
    EXPECT_EQ(PathFind("nicht-da", "gartling.ini"), "");
}

TEST_F(Paths, BackupFilesInsideADosBackupDirectory) {
    ASSERT_EQ(mkdir("BACKUP", 0755), 0);
    write_file("BACKUP/GTLG_SIK.DAT", "x");
    EXPECT_EQ(PathBackupFile(0), "BACKUP/GTLG_SIK.DAT");
    // This file does not exist, so its default spelling is kept, but still below the existing
    // BACKUP. Index 6 lies past the last backup file and gives an empty path.
    EXPECT_EQ(PathBackupFile(5), "BACKUP/Masn_sik.dat");
    EXPECT_EQ(PathBackupFile(6), "");
    std::string dir;
    ASSERT_EQ(PathBackupDir(&dir), 0);
    EXPECT_EQ(dir, "BACKUP");
    EXPECT_FALSE(is_dir("Backup"));
}

TEST_F(Paths, BackupDirectoryIsCreatedWhenMissing) {
    std::string dir;
    ASSERT_EQ(PathBackupDir(&dir), 0);
    EXPECT_EQ(dir, "Backup");
    EXPECT_TRUE(is_dir("Backup"));
    ASSERT_EQ(rmdir("Backup"), 0);
    // A regular file occupying the name can neither be used as the directory nor be replaced by
    // one.
    write_file("Backup", "eine Datei");
    EXPECT_EQ(PathBackupDir(&dir), -1);
}

TEST_F(Paths, DatabaseDirectoryFromTheArgument) {
    struct Case {
        const char* arg;
        const char* prefix;
    };
    const Case cases[] = {{"db", "db/"},
                          {"db/", "db/"},
                          {"ein/sehr/langer", "ein/sehr/langer/"}, // beyond 11 characters
                          {nullptr, "daten/"},
                          {"", "daten/"}};
    // Only the last level of an argument is created, so the parents of "ein/sehr/langer" must
    // exist beforehand.
    ASSERT_EQ(mkdir("ein", 0755), 0);
    ASSERT_EQ(mkdir("ein/sehr", 0755), 0);
    for (const Case& c : cases) {
        std::string prefix, message;
        ASSERT_EQ(PathDatabaseDir(c.arg, &prefix, &message), 0) << (c.arg ? c.arg : "null");
        EXPECT_EQ(prefix, c.prefix);
        EXPECT_TRUE(is_dir(prefix)) << prefix;
        // The second call meets the directory the first one made and must accept it.
        EXPECT_EQ(PathDatabaseDir(c.arg, &prefix, &message), 0) << "second time";
    }
    EXPECT_EQ(PathFor("daten", kNameDatabase), "daten/gartling.dat");
}

TEST_F(Paths, ExistingDosDataDirectoryIsUsed) {
    ASSERT_EQ(mkdir("DATEN", 0755), 0);
    write_file("DATEN/GARTLING.DAT", "x");
    std::string prefix, message;
    ASSERT_EQ(PathDatabaseDir(nullptr, &prefix, &message), 0);
    EXPECT_EQ(prefix, "DATEN/");
    // Creating "daten" beside DATEN would leave two data directories that differ only in case.
    EXPECT_FALSE(is_dir("daten"));
    EXPECT_EQ(PathFor(prefix, kNameDatabase), "DATEN/GARTLING.DAT");
}

TEST_F(Paths, DatabaseDirectoryFailuresGiveAText) {
    std::string prefix = "unchanged", message;
    write_file("datei", "x");
    EXPECT_EQ(PathDatabaseDir("datei", &prefix, &message), -1);
    EXPECT_FALSE(message.empty());
    // The prefix is written on success only, so a caller keeps its old value after an error.
    EXPECT_EQ(prefix, "unchanged");

    message.clear();
    EXPECT_EQ(PathDatabaseDir("fehlt/db", &prefix, &message), -1); // parent missing
    EXPECT_FALSE(message.empty());

    const std::string component(NAME_MAX + 1, 'a');
    // Cleared before each call, so that a text left from the previous failure cannot satisfy the
    // check.
    message.clear();
    EXPECT_EQ(PathDatabaseDir(component.c_str(), &prefix, &message), -1);
    EXPECT_NE(apptest::to_utf8(message).find("zu lang"), std::string::npos) << message;

    std::string deep;
    // Each component has 8 letters, well within NAME_MAX, so only the total length breaks a limit.
    // With a PATH_MAX of 4096 the loop stops at 456 * 9 = 4104 bytes.
    while (deep.size() < PATH_MAX)
        deep += "abcdefgh/";
    message.clear();
    EXPECT_EQ(PathDatabaseDir(deep.c_str(), &prefix, &message), -1);
    EXPECT_NE(apptest::to_utf8(message).find("zu lang"), std::string::npos) << message;
}

TEST_F(Paths, DataFilesFallBackToTheInstalledDirectory) {
    ASSERT_EQ(mkdir("share", 0755), 0);
    write_file("share/gartling.hlp", "installiert");
    write_file("share/HEADER.PS", "installiert");
    EXPECT_EQ(PathDataFileIn(kNameHelp, "share"), "share/gartling.hlp");
    EXPECT_EQ(PathDataFileIn(kNamePsHeader, "share"), "share/HEADER.PS");
    // Found in neither place, the name comes back without the installed directory.
    EXPECT_EQ(PathDataFileIn("fehlt.hlp", "share"), "fehlt.hlp");
    // A copy in the working directory now takes precedence over the installed one, even though its
    // case differs from the requested name.
    write_file("Gartling.hlp", "hier");
    EXPECT_EQ(PathDataFileIn(kNameHelp, "share"), "Gartling.hlp");
    EXPECT_EQ(PathDataFile(kNameHelp), "Gartling.hlp");
}

} // namespace
