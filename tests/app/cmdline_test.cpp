/*
 * Checks how the program's arguments become either a request for the usage text or a database
 * directory, and what the usage text looks like when printed. The parse cases run in one table
 * through CmdlineParse, whose result then goes to CmdlineDatabaseDir. The printing tests hand
 * CmdlinePrintUsage a real stream, once a readable temporary file and once a device that refuses
 * writes.
 */
#include "app/cmdline.h"

#include "app_test_util.h"

#include <dirent.h>

namespace {

TEST(Cmdline, FirstArgumentDecides) {
    struct Case {
        std::vector<const char*> argv;
        bool usage;
        bool has_dir;
        const char* dir;
        const char* db_dir;
    };
    // A lone "--" ends the options, so the argument after it is a directory even with a leading
    // dash: "-daten" gives "-daten/". Without that marker an unknown option such as "-x" sets
    // neither usage nor a directory.
    const Case cases[] = {
        {{"gartling"}, false, false, "", ""},
        {{"gartling", "/?"}, true, false, "", ""},
        {{"gartling", "-?"}, true, false, "", ""},
        {{"gartling", "--help"}, true, false, "", ""},
        {{"gartling", "/?x"}, false, true, "/?x", "/?x/"},
        {{"gartling", "daten2", "/?"},
         false,
         true,
         "daten2",
         "daten2/"}, // only the first is looked at
        {{"gartling", "/home/a/Gärtnerei/"},
         false,
         true,
         "/home/a/Gärtnerei/",
         "/home/a/Gärtnerei/"},
        {{"gartling", ""}, false, false, "", ""}, // never the root directory
        {{"gartling", "-h"}, true, false, "", ""},
        {{"gartling", "--", "-daten"}, false, true, "-daten", "-daten/"},
        {{"gartling", "--"}, false, false, "", ""},
        {{"gartling", "--version"}, false, false, "", ""},
        {{"gartling", "-x"}, false, false, "", ""},
    };
    for (const Case& c : cases) {
        // The vectors hold no closing null pointer, so the parser has to stop at argc.
        const CommandLine cl = CmdlineParse(static_cast<int>(c.argv.size()), c.argv.data());
        const std::string what = c.argv.size() > 1 ? c.argv[1] : "(none)";
        EXPECT_EQ(cl.usage, c.usage) << what;
        EXPECT_EQ(cl.has_dir, c.has_dir) << what;
        EXPECT_EQ(cl.dir, c.dir) << what;
        EXPECT_EQ(CmdlineDatabaseDir(cl), c.db_dir) << what;
    }
}

class Usage : public apptest::InTempDir {};

TEST_F(Usage, EightLinesAndNothingTouched) {
    FILE* out = tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(CmdlinePrintUsage(out), 0);
    // A stream open for both directions must be repositioned between writing and reading; this
    // also flushes the text.
    rewind(out);
    std::string text;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, out))
        text.append(buf, n);
    fclose(out);
    EXPECT_EQ(text, "Aufruf:\n"
                    "GARTLING [Datenbank-Verzeichnis]\n"
                    "\n"
                    "ohne Angabe des Datenbankverzeichnisses wird standardgem\xc3\xa4\xc3\x9f die\n"
                    "Datenbank im Unterverzeichnis DATEN benutzt\n"
                    "\n"
                    "Bei Angabe des Verzeichnisses mu\xc3\x9f dieses bereits angelegt sein\n"
                    "\n");
    EXPECT_EQ(text, CmdlineUsage());
    // Parsing and printing create nothing in the working directory.
    const char* argv[] = {"gartling", "/?"};
    (void)CmdlineParse(2, argv);
    DIR* d = opendir(".");
    ASSERT_NE(d, nullptr);
    int entries = 0;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++entries;
    closedir(d);
    EXPECT_EQ(entries, 0);
}

TEST(UsageOutput, WriteFailureIsReported) {
    FILE* full = fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full";
    // The text is short enough to stay in the stream's buffer, so the error shows only if the
    // function flushes before it returns.
    EXPECT_EQ(CmdlinePrintUsage(full), -1);
    fclose(full);
}

} // namespace
