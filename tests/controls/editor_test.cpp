// The editor: typing, word wrap, the line limit, read-only, dlgrule, the mouse and files.
#include "support/temp_dir.h"
#include "controls_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class EditorTest : public ControlsTest {
  protected:
    int w = -1;
    TempDir tmp{"editor"};
    std::string dir;
    void SetUp() override {
        ControlsTest::SetUp();
        dir = tmp.path();
    }
    // Editor 10000 with a text area of width x rows at (3, 2), then an OK button.
    void make(int width, int rows, int maxlines = 0, int wordwrap = 1, int readonly = 0,
              int dlgrule = 0, const char* file = nullptr) {
        w = dialog();
        EdTemplate t{};
        t.title = "Bemerkung";
        t.area = Rect{3, 2, 3 + width - 1, 2 + rows - 1};
        t.maxlines = maxlines;
        t.readonly = readonly;
        t.dlgrule = dlgrule;
        t.wordwrap = wordwrap;
        t.line_style = 17;
        t.hot_pos = -1;
        t.vscroll = 1;
        ASSERT_EQ(ed_create(w, &t, file, nullptr, nullptr, 10000, 1), 0);
        BtnTemplate ok{"OK", 0, -1, {0, 0, 0}};
        ASSERT_EQ(btn_create(w, Point{40, 2}, &ok, nullptr, CTL_PUSH, 3000, 0, 1), 0);
        run(w);
        ASSERT_EQ(ctl_focused(w)->id, 10000);
    }
    std::string text() { return ed_text(w, 10000); }
    std::string path(const char* name) { return dir + "/" + name; }
    static void write(const std::string& p, const std::string& s) {
        std::ofstream(p, std::ios::binary) << s;
    }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(EditorTest, TypingPastTheEdgeWrapsTheWord) {
    make(10, 4);
    keys("hello wor");
    EXPECT_EQ(text(), "hello wor");
    keys("ld");
    EXPECT_EQ(text(), "hello \nworld");
    EXPECT_EQ(text_at(w, 3, 3, 5), "world");
    int top, line, col;
    ed_get_view(w, 10000, &top, &line, &col);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(col, 5);
    EXPECT_EQ(headless_cursor_col(), screen_col(w, 3 + 5));
    keys(" abcd");
    EXPECT_EQ(text(), "hello \nworld \nabcd");
    EXPECT_EQ(ed_modified(w, 10000), 1);
}

TEST_F(EditorTest, WrapKeepsWordsAndBlanksWhole) {
    struct Case {
        const char* before; // typed first
        int home;           // 1: HOME before typing `typed`
        const char* typed;
        const char* expect;
    } cases[] = {
        // A blank reaching the right edge still separates the words.
        {"nnnnnnnnn", 0, " Z", "nnnnnnnnn \nZ"},
        // Typing at the start of a full line moves its last word on, not half of the first.
        {"aaaa bbbb", 1, "KEY", "KEYaaaa \nbbbb"},
        {"aaaa bbbb", 1, "K", "Kaaaa \nbbbb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " / " + c.typed);
        make(10, 4);
        keys(c.before);
        if (c.home) key(KEY_HOME);
        keys(c.typed);
        EXPECT_EQ(text(), c.expect);
        vp_destroy(w);
        clear_events();
    }
    // The cursor stays behind what was typed.
    make(10, 4);
    keys("aaaa bbbb");
    key(KEY_HOME);
    keys("K");
    int top, line, col;
    ed_get_view(w, 10000, &top, &line, &col);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(col, 1);
}

TEST_F(EditorTest, WithoutWrapTheLineStopsAtTheEdge) {
    make(6, 3, 0, 0);
    keys("abcdefgh");
    EXPECT_EQ(text(), "abcde");
}

TEST_F(EditorTest, EnterSplitsButNotBeyondMaxlines) {
    make(20, 4, 2);
    keys("eins");
    key(KEY_LEFT);
    key(KEY_LEFT);
    key(KEY_ENTER);
    EXPECT_EQ(text(), "ei\nns");
    key(KEY_ENTER); // two lines already
    EXPECT_EQ(text(), "ei\nns");
    EXPECT_EQ(ed_line_count(w, 10000), 2);
    key(15); // Ctrl+O neither
    EXPECT_EQ(ed_line_count(w, 10000), 2);
}

TEST_F(EditorTest, DeleteJoinsAndBackspaceDeletes) {
    make(20, 4);
    ed_set_text(w, 10000, "abc\ndef\nghi");
    ed_set_view(w, 10000, 0, 0, 3);
    key(KEY_DEL);
    EXPECT_EQ(text(), "abcdef\nghi");
    key(KEY_BACKSPACE);
    EXPECT_EQ(text(), "abdef\nghi");
    key(KEY_CHOME);
    key(KEY_BACKSPACE); // nothing at column 0
    EXPECT_EQ(text(), "abdef\nghi");
    key(4); // Ctrl+D: delete the line
    EXPECT_EQ(text(), "ghi");
    key(11); // Ctrl+K: the last line leaves one empty line
    EXPECT_EQ(text(), "");
    EXPECT_EQ(ed_line_count(w, 10000), 1);
}

TEST_F(EditorTest, JoinThatWouldNotFitIsRefused) {
    make(8, 4);
    ed_set_text(w, 10000, "abcd\nefgh");
    ed_set_view(w, 10000, 0, 0, 4);
    key(KEY_DEL);
    EXPECT_EQ(text(), "abcd\nefgh");
}

TEST_F(EditorTest, CursorMovementStaysOnTheText) {
    make(20, 3);
    ed_set_text(w, 10000, "ab\n\tx\nlonger line\n4\n5\n6");
    int top, line, col;
    key(KEY_RIGHT);
    key(KEY_RIGHT);
    key(KEY_RIGHT); // end of line 0: to the start of line 1
    ed_get_view(w, 10000, &top, &line, &col);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(col, 0);
    key(KEY_RIGHT); // over the tab: display column 4
    ed_get_view(w, 10000, &top, &line, &col);
    EXPECT_EQ(col, 4);
    key(KEY_LEFT);
    key(KEY_LEFT); // column 0: end of the previous line
    ed_get_view(w, 10000, &top, &line, &col);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(col, 2);
    key(KEY_LEFT);
    key(KEY_LEFT);
    key(KEY_LEFT); // nothing before the text
    ed_get_view(w, 10000, &top, &line, &col);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(col, 0);
    for (int i = 0; i < 3; i++)
        key(KEY_DOWN); // the view scrolls by one
    ed_get_view(w, 10000, &top, &line, &col);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(top, 1);
    key(KEY_END);
    ed_get_view(w, 10000, &top, &line, &col);
    EXPECT_EQ(line, 5);
    EXPECT_EQ(top, 3);
    key(KEY_PGUP);
    key(KEY_PGUP); // at the start of the text: like HOME
    ed_get_view(w, 10000, &top, &line, &col);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(text_at(w, 3, 3, 6), "    x ");
}

TEST_F(EditorTest, ReadOnlyAndDialogRule) {
    make(20, 3, 0, 1, 1);
    ed_set_text(w, 10000, "fest");
    clear_events();
    keys("x");
    EXPECT_EQ(text(), "fest");
    ASSERT_FALSE(events(EVT_KEY).empty()); // not consumed: the dialog got it
    key(KEY_DEL);
    EXPECT_EQ(text(), "fest");
    vp_destroy(w);
    make(20, 3, 0, 1, 0, 1);
    key(KEY_TAB); // dlgrule: TAB moves on
    EXPECT_EQ(ctl_focused(w)->id, 3000);
    EXPECT_EQ(text(), "");
    vp_destroy(w);
    make(20, 3);
    key(KEY_TAB); // without: a tab character
    EXPECT_EQ(text(), "\t");
    EXPECT_EQ(ctl_focused(w)->id, 10000);
}

TEST_F(EditorTest, MousePlacesTheCursorOnExistingLines) {
    make(20, 4);
    ed_set_text(w, 10000, "erste\nzweite");
    int top, line, col;
    click(w, 3 + 3, 3);
    ed_get_view(w, 10000, &top, &line, &col);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(col, 3);
    click(w, 3 + 15, 2); // past the end of the line: its end
    ed_get_view(w, 10000, &top, &line, &col);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(col, 5);
    click(w, 3 + 1, 5); // no line there
    ed_get_view(w, 10000, &top, &line, &col);
    EXPECT_EQ(line, 0);
}

TEST_F(EditorTest, LoadsDamagedAndForeignFiles) {
    std::string big(600, 'x');
    write(path("a.txt"), std::string("eins\r\nzw\0ei\n", 12) + big + "\n\x1a");
    make(20, 4, 0, 1, 0, 0, path("a.txt").c_str());
    EXPECT_EQ(ed_line_count(w, 10000), 4);
    StrNode* l = ed_lines(w, 10000);
    EXPECT_STREQ(l->text, "eins");
    EXPECT_STREQ(l->next->text, "zw ei");
    EXPECT_EQ(std::string(l->next->next->text), std::string(512, 'x'));
    EXPECT_EQ(std::string(l->next->next->next->text), std::string(88, 'x'));
    EXPECT_EQ(ed_modified(w, 10000), 0);
    // A missing file, a directory and a device leave one empty line.
    for (std::string bad : {path("missing"), dir, std::string("/dev/zero")}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ed_load(w, 10000, bad.c_str()), -1);
        EXPECT_EQ(text(), "");
        EXPECT_EQ(ed_line_count(w, 10000), 1);
    }
}

TEST_F(EditorTest, VariableSearchFindsTheFirstReadableFile) {
    mkdir(path("eins").c_str(), 0755);
    mkdir(path("zwei").c_str(), 0755);
    write(path("zwei/notiz.txt"), "gefunden\n");
    setenv("GARTLING_TEST_DIRS", (path("eins") + ";" + path("zwei")).c_str(), 1);
    make(20, 4);
    EXPECT_EQ(ed_load(w, 10000, "$GARTLING_TEST_DIRS:notiz.txt"), 0);
    EXPECT_EQ(text(), "gefunden");
    char name[256];
    ed_file_name(w, 10000, name);
    EXPECT_EQ(std::string(name), path("zwei/notiz.txt"));
    EXPECT_EQ(ed_load(w, 10000, "$GARTLING_TEST_DIRS:fehlt.txt"), -1);
    unsetenv("GARTLING_TEST_DIRS");
}

TEST_F(EditorTest, SaveWritesLinesAndKeepsTheOldFileOnFailure) {
    write(path("b.txt"), "alt\n");
    make(20, 4, 0, 1, 0, 0, path("b.txt").c_str());
    keys("neu ");
    EXPECT_EQ(ed_modified(w, 10000), 1);
    EXPECT_EQ(ed_save(w, 10000, nullptr), 0);
    EXPECT_EQ(read(path("b.txt")), "neu alt\n");
    EXPECT_EQ(ed_modified(w, 10000), 0);
    key(KEY_ENTER);
    EXPECT_EQ(ed_save(w, 10000, path("c.txt").c_str()), 0);
    EXPECT_EQ(read(path("c.txt")), "neu \nalt\n");
    char name[256];
    ed_file_name(w, 10000, name);
    EXPECT_EQ(std::string(name), path("c.txt"));
    if (geteuid() != 0) {
        // A directory that cannot be written: the save fails and the file stays as it was.
        mkdir(path("ro").c_str(), 0755);
        write(path("ro/d.txt"), "bleibt\n");
        chmod(path("ro").c_str(), 0555);
        EXPECT_EQ(ed_save(w, 10000, path("ro/d.txt").c_str()), -1);
        EXPECT_EQ(read(path("ro/d.txt")), "bleibt\n");
        chmod(path("ro").c_str(), 0755);
    }
    EXPECT_EQ(ed_save(w, 10000, path("kein/verzeichnis.txt").c_str()), -1);
}

TEST_F(EditorTest, ScrollBarMovesTheView) {
    make(20, 4);
    ed_set_text(w, 10000, "0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
    click(w, 23, 5); // down arrow (rows 2..5)
    int top, line, col;
    ed_get_view(w, 10000, &top, &line, &col);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(text_at(w, 3, 2, 1), "1");
}

} // namespace
