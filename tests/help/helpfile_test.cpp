// The shipped help file: every topic the program opens is in it, every link in it leads to a
// topic that can be shown, and every line fits the viewer.
#include "records/paths.h"
#include "help/engine.h"
#include "help/topics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Opens the help file from the build directory and walks through it with the engine. The fixture's
// tests jump to a topic by name, load its lines, inspect them and step back, so the history does
// not grow from one topic to the next. The last test checks separately how the program locates the
// file.
std::string ShippedHelpFile() {
    return std::string(GARTLING_BINARY_DIR) + "/gartling.hlp";
}

class ShippedHelp : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(HelpOpen(&h, ShippedHelpFile(), nullptr), 0); }
    void TearDown() override { HelpClose(&h); }
    HelpHandle* h = nullptr;
};

TEST_F(ShippedHelp, HoldsEveryTopicTheProgramOpens) {
    std::vector<std::string> names;
    ASSERT_EQ(HelpTopicNames(h, &names), 0);
    for (const char* topic : kTopicsOpened) {
        EXPECT_NE(std::find(names.begin(), names.end(), topic), names.end()) << topic;
        HelpLink l;
        l.topic = topic;
        ASSERT_EQ(HelpGoTo(h, l), 0) << topic;
        ASSERT_EQ(HelpLoadLines(h), 0) << topic;
        int lines = 0;
        HelpLineCount(h, &lines);
        EXPECT_GT(lines, 3) << topic << " explains something";
        // Undoes the jump, so the history is as long as before for the next topic.
        HelpBack(h);
    }
}

TEST_F(ShippedHelp, EveryLinkLeadsToATopicAndEveryLineFits) {
    std::vector<std::string> names;
    ASSERT_EQ(HelpTopicNames(h, &names), 0);
    ASSERT_GT(names.size(), std::size(kTopicsOpened) - 1);
    int width = 0;
    HelpLineWidth(h, &width);
    EXPECT_LE(width, 78) << "the viewer's text area is 78 columns wide";
    int links = 0;
    for (const std::string& name : names) {
        HelpLink at;
        at.topic = name;
        ASSERT_EQ(HelpGoTo(h, at), 0) << name;
        ASSERT_EQ(HelpLoadLines(h), 0) << name;
        int count = 0;
        HelpLineCount(h, &count);
        std::vector<HelpLink> found;
        HelpLink l;
        // Column -1: a link at column 0 of line 0 counts as after it.
        for (HelpFindLink(h, 0, -1, 1, &l); l.line >= 0;) {
            found.push_back(l);
            const HelpLink from = l;
            HelpFindLink(h, from.line, from.first, 1, &l);
        }
        // Followed only after all links are collected, because a jump changes the topic that
        // HelpFindLink searches.
        for (const HelpLink& k : found) {
            SCOPED_TRACE(name + " line " + std::to_string(k.line) + " -> " + k.topic);
            EXPECT_TRUE(k.file.empty()) << "the shipped file links only to itself";
            ASSERT_EQ(HelpGoTo(h, k), 0);
            EXPECT_EQ(HelpLoadLines(h), 0);
            HelpBack(h);
            // Going back restores the topic but its lines have to be loaded again.
            ASSERT_EQ(HelpLoadLines(h), 0);
            ++links;
        }
        HelpBack(h);
    }
    EXPECT_GT(links, 60);
}

TEST(ShippedHelpFile, IsFoundBesideTheProgramWhenNeitherHereNorInstalled) {
    namespace fs = std::filesystem;
    // An installed copy would be found before the one beside the program.
    if (fs::exists(fs::path(GARTLING_DATADIR) / kNameHelp)) GTEST_SKIP() << "an installed copy";
    const fs::path before = fs::current_path();
    std::string tmpl = (fs::temp_directory_path() / "gartling-helpdir-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // An empty working directory makes sure that no local copy is found.
    fs::current_path(tmpl);
    const std::string found = PathDataFile(kNameHelp);
    // Restored before the check and before the directory is deleted, so later tests don't run in a
    // directory that is gone.
    fs::current_path(before);
    fs::remove_all(tmpl);
    // Compares the files themselves, as the two paths may be spelled differently.
    EXPECT_TRUE(fs::equivalent(found, ShippedHelpFile())) << found;
}

} // namespace
