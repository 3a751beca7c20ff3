// The database layer's process-wide state and its fatal end.
#include "records/messages.h"
#include "records/database.h"
#include "records/database_internal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace {

// In a dying child the message box writes its text to standard error, where the death test
// can see it.
int BoxToStderr(int id, std::string_view text, int kind) {
    // A string_view need not end in a zero byte, so its length is passed along with the pointer.
    std::fprintf(stderr, "box(%d,%d):%.*s\n", id, kind, static_cast<int>(text.size()), text.data());
    return kButtonOk;
}
void Nothing(int, std::string_view) {}
void NothingId(int) {}
void NothingAtAll() {}
constexpr MessageFunctions kBoxes = {BoxToStderr, Nothing, NothingId, NothingAtAll, nullptr};

// The brackets make an empty text visible as [], which the patterns below rely on.
void ExitToStderr(std::string_view text, int status) {
    std::fprintf(stderr, "exit(%d):[%.*s]\n", status, static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    // Returns on purpose: the layer must still end the process.
}

} // namespace

// Only %d is replaced, from left to right, first by a and then by b. A number without a
// placeholder is dropped, and other percent signs stay as they are.
TEST(DatabaseState, FillNumbersIntoTableTexts) {
    struct Case {
        const char* text;
        int a, b;
        const char* expected;
    } cases[] = {
        {"Fehler %d beim Lesen von Datei %d", 12, 4, "Fehler 12 beim Lesen von Datei 4"},
        {"Fehler %d beim Initialisieren der Datenbank", 600, 0,
         "Fehler 600 beim Initialisieren der Datenbank"},
        {"%d%d%d", 1, -2, "1-2%d"}, // a third number is not there to fill
        {"%s und %n bleiben", 1, 2, "%s und %n bleiben"},
        {"Ende mit %", 1, 2, "Ende mit %"},
        {"", 1, 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DbFill(c.text, c.a, c.b), c.expected) << c.text;
}

TEST(DatabaseState, TodaysYear) {
    // A year other than 0 overrides the clock for the whole process, so the 0 below also restores
    // the state for later tests.
    DbSetTodayYear(2024);
    EXPECT_EQ(DbTodayYear(), 2024);
    DbSetTodayYear(0); // taken from the clock again
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    EXPECT_EQ(DbTodayYear(), 1900 + tm.tm_year);
}

TEST(DatabaseState, RemarksAndFlag) {
    DbMasterRemark() = "Zeile\r";
    DbMeasureRemark().clear();
    EXPECT_EQ(DbMasterRemark(), "Zeile\r");
    EXPECT_TRUE(DbMeasureRemark().empty());
    // Holds only while no earlier test in the same process has left a database open.
    EXPECT_FALSE(DbIsOpen());
    EXPECT_EQ(DbDirectory(), "");
    DbMasterRemark().clear();
}

TEST(DatabaseStateDeath, FatalErrorShowsTextAndEndsWithStatusOne) {
    // In this style the child starts the test program afresh, so it does not inherit state left by
    // earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int id;
        // A regular expression: the parentheses of the box line are escaped, and a dot stands for
        // the single code page 850 byte of an umlaut.
        const char* shown;
    } cases[] = {
        {8060, "box\\(0,1\\):Fehler 12 beim Lesen von Datei 4"},
        {8059, "box\\(0,1\\):Fehler 12 beim Hinzuf.gen zu Datei 4"},
        {8053, "box\\(0,1\\):Fehler 12 beim .ffnen von Datei 4"},
        {8063, "box\\(0,1\\):Fehler 12 beim L.schen in Datei 4"},
    };
    // The joined pattern demands the order box first, exit second. ExitToStderr returns, so status
    // 1 has to come from the layer itself.
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                MessagesInstall(&kBoxes);
                DbSetExit(ExitToStderr);
                DbFatal(c.id, 12, 4);
            },
            ::testing::ExitedWithCode(1), std::string(c.shown) + "\nexit\\(1\\):\\[\\]")
            << c.id;
    }
}

// No real database is needed: the open flag is set by hand, and the hook's output proves that it
// ran before the process ended. The parent sees only the low eight bits of a status, so -1 arrives
// as 255.
TEST(DatabaseStateDeath, DefaultEndClosesTheDatabaseFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DbState& d = DbStateGet();
            d.open = true;
            d.close_database = [] {
                std::fputs("closed\n", stderr);
                DbStateGet().open = false;
                return 0;
            };
            DbExit("", 1);
        },
        ::testing::ExitedWithCode(1), "closed");
    // The refusal to create a database ends with status -1.
    EXPECT_EXIT(DbExit("", 255), ::testing::ExitedWithCode(255), "");
}

TEST(DatabaseStateDeath, MissingTextTakesTheResourceEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DbSetExit(ExitToStderr);
            DbText(8999);
        },
        ::testing::ExitedWithCode(1), "exit\\(1\\):\\[ line: 0\\]");
}
