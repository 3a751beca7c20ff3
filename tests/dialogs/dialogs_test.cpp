// The dialog tables and dlg_load: a golden screen of every dialog, layout rules checked over the
// whole table, the contents the program relies on, and the loader's failure rules.
//
// Golden screens live in tests/dialogs/golden/<id>.txt (UTF-8, the dialog's frame and what lies
// inside it). After a deliberate layout change, regenerate them with
//     GARTLING_UPDATE_GOLDEN=1 ctest -R Dialogs.
// (or by running dialogs_tests with that variable set), look at every changed file, and commit
// them with the change.
#include "ui/console_headless.h"
#include "ui/controls.h"
#include "ui/res_cp850.h"
#include "ui/resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The dialog ids the program uses (2018 is not one of them).
std::vector<int> program_dialogs() {
    // The ids are built in ascending order, which the comparison with the sorted set in
    // TableHoldsExactlyTheProgramsDialogs depends on.
    std::vector<int> ids;
    for (int id = 2000; id <= 2043; ++id)
        if (id != 2018) ids.push_back(id);
    ids.push_back(2090); // the plant-protection record
    ids.push_back(2091);
    return ids;
}

void pump() {
    // Runs until the queue is empty, which includes events that are queued while another one is
    // being dispatched.
    Event e{};
    while (evt_get(&e, 0, 0))
        evt_dispatch(&e);
}

int windows_in_use() {
    // Counts the window slots in use; the failure test compares the number before and after a
    // refused load to find windows left behind.
    int n = 0;
    for (int i = 0; i < VP_MAX; ++i)
        n += vp_exists(i) > 0 ? 1 : 0;
    return n;
}

// One screen cell (code page 850 byte) as UTF-8: the table of the resource texts for the upper
// half, the usual glyphs for 0x01-0x1F (the scroll-bar arrows are 0x10, 0x11, 0x1E and 0x1F).
std::string utf8_of(unsigned char b) {
    static const uint16_t low[32] = {
        0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
        0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
        0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
    // Bytes 0x20 to 0x7F stand for themselves, and the upper table starts at 0x80, hence the
    // subtraction.
    const uint32_t cp = b < 0x20 ? low[b] : b < 0x80 ? b : res_cp850_upper[b - 0x80];
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // Two-byte form: ü is byte 0x81 and code point 0xFC, which gives 0xC0 | 3 = 0xC3 and 0x80
        // | 0x3C = 0xBC.
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // Three-byte form, used by the arrows for example: 0x25BA becomes E2 96 BA.
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// Alt+letter as the tables store it: 0x1000 + the scan code on the US layout.
int alt_key(char c) {
    static const std::map<char, int> scan = {
        {'q', 0x10}, {'w', 0x11}, {'e', 0x12}, {'r', 0x13}, {'t', 0x14}, {'y', 0x15}, {'u', 0x16},
        {'i', 0x17}, {'o', 0x18}, {'p', 0x19}, {'a', 0x1E}, {'s', 0x1F}, {'d', 0x20}, {'f', 0x21},
        {'g', 0x22}, {'h', 0x23}, {'j', 0x24}, {'k', 0x25}, {'l', 0x26}, {'z', 0x2C}, {'x', 0x2D},
        {'c', 0x2E}, {'v', 0x2F}, {'b', 0x30}, {'n', 0x31}, {'m', 0x32}};
    // Setting bit 0x20 turns a capital into its small letter, so 'O' and 'o' both give 0x1018.
    // Characters without an entry, such as digits and umlauts, give 0, which means that no Alt key
    // is expected for them.
    auto it = scan.find(static_cast<char>(c | 0x20));
    return it == scan.end() ? 0 : 0x1000 + it->second;
}

struct Size {
    // Number of columns and rows of the client area, without the frame.
    int w, h;
};

Size client_size(const ResDialog* d) {
    // Both corners belong to the area, hence the + 1: columns 10 to 49 make a width of 40.
    return Size{d->col2 - d->col1 + 1, d->row2 - d->row1 + 1};
}

bool inside(const Rect& outer, const Rect& r) {
    // Shared edges count as inside, so a control may reach the last row or column of the outer
    // rectangle.
    return r.col1 >= outer.col1 && r.col2 <= outer.col2 && r.row1 >= outer.row1 &&
           r.row2 <= outer.row2;
}

bool overlap(const Rect& a, const Rect& b) {
    // The corners are inclusive, so rectangles that share a single cell overlap, while columns 0-5
    // and 6-9 merely touch and do not.
    return a.col1 <= b.col2 && b.col1 <= a.col2 && a.row1 <= b.row2 && b.row1 <= a.row2;
}

// The inside of a frame less one column on either side.
Rect padded(const Rect& r) {
    // Left and right lose the frame and a blank column, top and bottom only the frame: a box over
    // columns 0-20 and rows 0-4 leaves columns 2-18 and rows 1-3.
    return Rect{r.col1 + 2, r.row1 + 1, r.col2 - 2, r.row2 - 1};
}

bool is_box(const Control* c) {
    // A static control is a frame only if its record has a line style and a real height and width.
    // A plain line such as 9007 has height 0 and is not one.
    if (c->kind != CTL_STATIC) return false;
    const ResStatic* s = res_find_static(res_header, c->id);
    return s && s->line_style != 0 && s->height > 0 && s->width > 0;
}

std::string name_of(const Control* c) {
    // Identifies a control in failure messages, for example as "3000@2,1": id, column, row.
    return std::to_string(c->id) + "@" + std::to_string(c->rect.col1) + "," +
           std::to_string(c->rect.row1);
}

// Title, hot position and hot keys of a control's record; false for kinds without them.
bool hot_of(const Control* c, const char** text, int* pos, const int32_t** keys) {
    // The three results are written only when true is returned. They come from the control's table
    // record, because the hot position and keys are checked as stored there.
    switch (c->kind) {
    case CTL_PUSH:
    case CTL_RADIO:
    case CTL_CHECK: {
        // The three button kinds share one record type but have a table each, so the kind picks
        // the table to search.
        const int table = c->kind == CTL_PUSH    ? RES_PUSH_BUTTONS
                          : c->kind == CTL_RADIO ? RES_RADIO_BUTTONS
                                                 : RES_CHECK_BOXES;
        const ResButton* b = res_find_button(res_header, table, c->id);
        if (!b) return false;
        *text = b->text, *pos = b->hot_pos, *keys = b->hot_keys;
        return true;
    }
    case CTL_PROMPTER: {
        const ResPrompter* p = res_find_prompter(res_header, c->id);
        if (!p) return false;
        *text = p->title, *pos = p->hot_pos, *keys = p->hot_keys;
        return true;
    }
    case CTL_LISTBOX: {
        const ResListBox* l = res_find_list_box(res_header, c->id);
        if (!l) return false;
        *text = l->title, *pos = l->hot_pos, *keys = l->hot_keys;
        return true;
    }
    default:
        return false;
    }
}

class Dialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        // The headless console is installed before ui_open, and the look and menu settings are
        // made before it too, so that the screen is opened with them. The control kinds are
        // registered afterwards, before any dialog is loaded.
        headless_install(25, true, 3);
        ui_look().clock_on = 0;
        ui_set_menu_hooks(nullptr);
        ui_set_menu_enabled(1);
        ASSERT_EQ(ui_open(nullptr), 0);
        ui_register_controls();
    }
    void TearDown() override { ui_close(); }

    // Loads the dialog, shows it as a modeless dialog and returns its frame as UTF-8 rows.
    std::string render(int id) {
        int w = -1;
        // A failed load comes back as text, so that it shows up as a difference from the stored
        // screen.
        if (dlg_load(res_header, id, &w) != 0) return "dlg_load failed\n";
        // An ASSERT needs a function that returns void, so this one can only use EXPECT.
        EXPECT_EQ(dlg_run(nullptr, w, nullptr), 0);
        // Pending events are dispatched before the flush, so that the cells read below already
        // show the dialog.
        pump();
        desktop(SCR, SCR_FLUSH, nullptr);
        const ResDialog* d = res_find_dialog(res_header, id);
        std::string out;
        // Screen row = desktop row + 1 (the menu bar takes row 0); the frame lies one cell out.
        for (int row = d->row1; row <= d->row2 + 2; ++row) {
            // For a client area in columns 10-66 and rows 8-11 this reads columns 9-67 and screen
            // rows 8-13, frame included. The mask drops the attribute byte, so a golden file
            // records characters and no colours.
            for (int col = d->col1 - 1; col <= d->col2 + 1; ++col)
                out += utf8_of(static_cast<unsigned char>(headless_cell(row, col) & 0xFF));
            out += '\n';
        }
        // The window is destroyed and its events are handled before the next dialog is rendered,
        // since one test renders them all in turn on the same screen.
        vp_destroy(w);
        pump();
        return out;
    }
};

// The rows that differ, as "row N" with the stored and the rendered text.
std::string row_diff(const std::string& want, const std::string& got) {
    // Both texts are read in step; when one ends early, its remaining rows count as empty.
    std::istringstream a(want), b(got);
    std::string la, lb, out;
    for (int row = 0; a.good() || b.good(); ++row) {
        // getline leaves the string untouched on a stream that has already ended, so without
        // clearing the last row would be compared again.
        la.clear(), lb.clear();
        std::getline(a, la);
        std::getline(b, lb);
        if (la != lb)
            out += "row " + std::to_string(row) + "\n  want " + la + "\n  got  " + lb + "\n";
    }
    return out;
}

fs::path golden_dir() {
    // Built from the source path given at compilation and not from the working directory, so an
    // update writes next to the sources.
    return fs::path(__FILE__).parent_path() / "golden";
}

// ---------------------------------------------------------------------------------------------
// Golden screens.

TEST_F(Dialogs, EveryDialogMatchesItsGoldenScreen) {
    // Only the value "1" switches to updating. The null check comes first because a std::string
    // must not be built from a null pointer.
    const bool update = std::getenv("GARTLING_UPDATE_GOLDEN") != nullptr &&
                        std::string(std::getenv("GARTLING_UPDATE_GOLDEN")) == "1";
    for (int id : program_dialogs()) {
        SCOPED_TRACE("dialog " + std::to_string(id));
        const std::string screen = render(id);
        const fs::path file = golden_dir() / (std::to_string(id) + ".txt");
        // When updating, the file is overwritten and nothing is compared, so this run cannot
        // report a changed layout.
        if (update) {
            fs::create_directories(golden_dir());
            std::ofstream(file, std::ios::binary) << screen;
            continue;
        }
        // Binary mode on both sides keeps line ends as they are, because the comparison is byte by
        // byte.
        std::ifstream in(file, std::ios::binary);
        // A missing file ends the test here, and the dialogs after it are not compared in that
        // run.
        ASSERT_TRUE(in) << file << " is missing; run with GARTLING_UPDATE_GOLDEN=1";
        std::stringstream want;
        want << in.rdbuf();
        // The texts are compared inside EXPECT_TRUE so that a failure prints the differing rows
        // and not both screens in full.
        EXPECT_TRUE(screen == want.str()) << "the rendering of dialog " << id << " changed:\n"
                                          << row_diff(want.str(), screen);
    }
}

// ---------------------------------------------------------------------------------------------
// Layout rules over every dialog of the table.

TEST_F(Dialogs, TableHoldsExactlyTheProgramsDialogs) {
    std::set<int> ids;
    for (const ResDialog* d = res_dialog_table; d->id != RES_TABLE_END; ++d) {
        // insert reports false for an id that is already in the set, which is how a duplicate row
        // is found.
        EXPECT_TRUE(ids.insert(d->id).second) << "dialog " << d->id << " twice";
        EXPECT_TRUE(d->flags == RES_DLG_BORDER || d->flags == (RES_DLG_BORDER | RES_DLG_SHADOW))
            << d->id;
        ASSERT_NE(d->title, nullptr);
        EXPECT_STREQ(d->title, "") << d->id;
    }
    const std::vector<int> want = program_dialogs();
    // Comparing whole lists finds both a missing dialog and one too many; the set delivers its ids
    // in ascending order like program_dialogs.
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), want);
}

TEST_F(Dialogs, ControlsLieInsideTheClientAreaWithoutOverlapping) {
    for (int id : program_dialogs()) {
        SCOPED_TRACE("dialog " + std::to_string(id));
        int w = -1;
        ASSERT_EQ(dlg_load(res_header, id, &w), 0);
        const Size s = client_size(res_find_dialog(res_header, id));
        // Control rectangles count from the top left cell of the client area, not from the screen,
        // so the area starts at 0, 0.
        const Rect client{0, 0, s.w - 1, s.h - 1};
        std::vector<const Control*> all;
        for (const Control* c = ctl_first(w); c; c = c->next)
            all.push_back(c);
        for (const Control* c : all) {
            EXPECT_TRUE(inside(client, c->rect)) << name_of(c);
            EXPECT_EQ(c->visible, 1) << name_of(c);
        }
        // Starting j at i + 1 looks at each pair once, with a before b in list order.
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j) {
                const Control* a = all[i];
                const Control* b = all[j];
                if (!overlap(a->rect, b->rect)) continue;
                // A frame holds its radio group with a blank column on either side; a list box
                // or editor holds its scroll bar.
                if (is_box(a) && inside(a->rect, b->rect)) {
                    // Lying inside the box is not enough: the control must also keep off the frame
                    // and the blank column beside it.
                    EXPECT_TRUE(inside(padded(a->rect), b->rect)) << name_of(b) << " on its frame";
                    continue;
                }
                if (is_box(b) && inside(b->rect, a->rect)) {
                    EXPECT_TRUE(inside(padded(b->rect), a->rect)) << name_of(a) << " on its frame";
                    continue;
                }
                // A scroll bar that belongs to a control has that control's id plus CTL_ID_LIMIT
                // and comes after it in the list, so only this order is accepted. An overlap with
                // another control's scroll bar still fails.
                if (b->kind == CTL_SCROLLBAR && b->id == a->id + CTL_ID_LIMIT) continue;
                ADD_FAILURE() << name_of(a) << " overlaps " << name_of(b);
            }
        // Each dialog is destroyed before the next one is loaded, as there are only VP_MAX window
        // slots.
        vp_destroy(w);
    }
}

TEST_F(Dialogs, PushButtonsStandInOneRowAtTheBottom) {
    for (int id : program_dialogs()) {
        SCOPED_TRACE("dialog " + std::to_string(id));
        int w = -1;
        ASSERT_EQ(dlg_load(res_header, id, &w), 0);
        const Size s = client_size(res_find_dialog(res_header, id));
        // Starting at -1 lets the first button stand in column 0.
        int buttons = 0, last_col = -1;
        for (const Control* c = ctl_first(w); c; c = c->next) {
            if (c->kind != CTL_PUSH) continue;
            ++buttons;
            // Rows count from 0, so the last row of a client area 4 rows high is 3.
            EXPECT_EQ(c->rect.row1, s.h - 1) << name_of(c);
            EXPECT_GT(c->rect.col1, last_col) << "buttons out of list order: " << name_of(c);
            // The next button has to start to the right of this one's last column, which rules out
            // overlaps and also ties the list order to the order on screen.
            last_col = c->rect.col2;
        }
        EXPECT_GT(buttons, 0);
        vp_destroy(w);
    }
}

TEST_F(Dialogs, OkCancelHelpKeepTheirOrder) {
    for (int id : program_dialogs()) {
        if (id == 2029) continue; // the print dialog lists "Hilfe" first
        SCOPED_TRACE("dialog " + std::to_string(id));
        int w = -1;
        ASSERT_EQ(dlg_load(res_header, id, &w), 0);
        // ctl_find returns null for a control the dialog lacks, so a pair is compared only where
        // both buttons are present.
        const Control* ok = ctl_find(w, 3000);
        const Control* cancel = ctl_find(w, 3001);
        const Control* help = ctl_find(w, 3009);
        if (ok && cancel) {
            EXPECT_LT(ok->rect.col2, cancel->rect.col1);
        }
        if (cancel && help) {
            EXPECT_LT(cancel->rect.col2, help->rect.col1);
        }
        vp_destroy(w);
    }
}

TEST_F(Dialogs, FieldsOfAdjacentRowsShareTheirColumn) {
    for (int id : program_dialogs()) {
        SCOPED_TRACE("dialog " + std::to_string(id));
        int w = -1;
        ASSERT_EQ(dlg_load(res_header, id, &w), 0);
        std::vector<std::pair<const Control*, int>> fields; // prompter, column of its field
        for (const Control* c = ctl_first(w); c; c = c->next)
            if (c->kind == CTL_PROMPTER) {
                const ResPrompter* p = res_find_prompter(res_header, c->id);
                ASSERT_NE(p, nullptr);
                // The input field starts right after the title: with "Name:" at column 2 it is
                // column 7. Titles are in code page 850, one byte per character, so strlen gives
                // the width in cells.
                fields.push_back({c, c->rect.col1 + static_cast<int>(std::strlen(p->title))});
            }
        for (const auto& [a, ca] : fields)
            for (const auto& [b, cb] : fields) {
                // Only a prompter in the very next row is compared; a blank row between two
                // prompters ends the rule.
                if (b->rect.row1 != a->rect.row1 + 1) continue;
                // Prompters that share no column stand side by side in different blocks and may
                // have different field columns.
                if (b->rect.col1 > a->rect.col2 || a->rect.col1 > b->rect.col2) continue;
                EXPECT_EQ(ca, cb) << name_of(a) << " and " << name_of(b) << " not aligned";
            }
        vp_destroy(w);
    }
}

TEST_F(Dialogs, RadioGroupsStandInAFramedColumn) {
    for (int id : program_dialogs()) {
        SCOPED_TRACE("dialog " + std::to_string(id));
        int w = -1;
        ASSERT_EQ(dlg_load(res_header, id, &w), 0);
        // For a radio button, value holds the number of its group, so it serves as the key here.
        std::map<int, std::vector<const Control*>> groups;
        std::vector<const Control*> boxes;
        for (const Control* c = ctl_first(w); c; c = c->next) {
            if (c->kind == CTL_RADIO) groups[c->value].push_back(c);
            if (is_box(c)) boxes.push_back(c);
        }
        for (const auto& [g, members] : groups) {
            EXPECT_GT(g, 0) << "radio button outside any group";
            // Starts as the first button and grows with each further one, until it covers the
            // whole group for the frame check.
            Rect span = members.front()->rect;
            for (size_t k = 0; k < members.size(); ++k) {
                EXPECT_EQ(members[k]->rect.col1, span.col1) << name_of(members[k]);
                // The k-th button must be k rows below the first, so a group has no gaps and keeps
                // its list order from top to bottom.
                EXPECT_EQ(members[k]->rect.row1, span.row1 + static_cast<int>(k))
                    << name_of(members[k]);
                span.col2 = std::max(span.col2, members[k]->rect.col2);
                span.row2 = members[k]->rect.row2;
            }
            bool framed = false;
            // It is enough that one box encloses the whole group; the distance to the frame is
            // checked by the overlap test.
            for (const Control* b : boxes)
                framed = framed || inside(b->rect, span);
            EXPECT_TRUE(framed) << "group " << g << " has no frame";
            EXPECT_GE(members.size(), 2u) << "group " << g;
        }
        vp_destroy(w);
    }
}

TEST_F(Dialogs, HotKeysAreTheHotCharactersAndUniqueInEveryDialog) {
    for (int id : program_dialogs()) {
        SCOPED_TRACE("dialog " + std::to_string(id));
        int w = -1;
        ASSERT_EQ(dlg_load(res_header, id, &w), 0);
        // Started afresh for each dialog, since the same key may be used again in another one.
        std::map<int, std::string> seen;
        for (const Control* c = ctl_first(w); c; c = c->next) {
            const char* text = nullptr;
            int pos = -1;
            const int32_t* keys = nullptr;
            if (!hot_of(c, &text, &pos, &keys)) continue;
            // A negative position means that no character is highlighted, and then the first key
            // must be empty too.
            if (pos < 0) {
                EXPECT_EQ(keys[0], 0) << name_of(c) << " has a key but no hot character";
                continue;
            }
            // An ASSERT, because text[pos] is read in the next line.
            ASSERT_LT(pos, static_cast<int>(std::strlen(text))) << name_of(c);
            // The OK button has its hot character on the 'O', so its first key must be 0x1018.
            EXPECT_EQ(keys[0], alt_key(text[pos])) << name_of(c) << " '" << text[pos] << "'";
            // A record has three key slots, with 0 for an unused one. All three are entered, so an
            // additional key such as Ctrl+O must not clash either.
            for (int k = 0; k < 3; ++k) {
                if (keys[k] == 0) continue;
                auto [it, fresh] = seen.emplace(keys[k], name_of(c));
                EXPECT_TRUE(fresh)
                    << name_of(c) << " and " << it->second << " share key " << keys[k];
            }
        }
        vp_destroy(w);
    }
}

// ---------------------------------------------------------------------------------------------
// Sizes, positions and controls the owners of the dialogs give.

TEST_F(Dialogs, SizesAndPositionsTheProgramFixes) {
    struct Want {
        int id, w, h, col, row; // col/row -1: placed freely
    };
    // The first entry, 78 by 21 at column 1, row 1, covers columns 1-78; with its frame it takes
    // up the full 80 columns.
    const Want table[] = {
        {2000, 78, 21, 1, 1},   {2001, 57, 4, 10, 8},   {2002, 57, 4, 10, 8},
        {2003, 57, 4, 10, 8},   {2004, 62, 18, -1, -1}, {2005, 74, 21, -1, -1},
        {2006, 74, 19, -1, -1}, {2007, 59, 12, -1, -1}, {2008, 73, 20, -1, -1},
        {2009, 62, 19, -1, -1}, {2011, 64, 15, -1, -1}, {2015, 78, 21, -1, -1},
        {2016, 74, 21, -1, -1}, {2017, 73, 19, -1, -1}, {2020, 76, 20, -1, -1},
        {2021, 76, 19, -1, -1}, {2022, 76, 18, -1, -1}, {2024, 78, 21, 1, 1},
        {2029, 65, 16, -1, -1}, {2041, 56, 6, 11, 7},   {2043, 45, 15, 14, 4},
    };
    for (const Want& t : table) {
        SCOPED_TRACE("dialog " + std::to_string(t.id));
        const ResDialog* d = res_find_dialog(res_header, t.id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(client_size(d).w, t.w);
        EXPECT_EQ(client_size(d).h, t.h);
        // The position is compared only where the table gives one.
        if (t.col >= 0) {
            EXPECT_EQ(d->col1, t.col);
        }
        if (t.row >= 0) {
            EXPECT_EQ(d->row1, t.row);
        }
    }
}

TEST_F(Dialogs, EveryDialogHoldsTheControlsItsOwnerNames) {
    // Lists what has to be there at least: further controls in a dialog do not fail the test, and
    // the order of the ids is not checked.
    const std::map<int, std::vector<int>> table = {
        {2000, {3005, 3006, 3007, 3008, 9007}},
        {2001, {3000}},
        {2002, {3000, 3001}},
        {2003, {3014, 3015}},
        {2004, {6002, 6007, 7062, 5000, 7014, 3020, 3000, 3001, 3009}},
        {2005, {6003, 3016, 3004, 3003, 3001, 3009}},
        {2006, {6004, 6006, 6005, 7015, 7020, 7022, 3033, 3036, 3000, 3001, 3009}},
        {2007, {7017, 7016, 7019, 7018, 3000, 3001, 3009}},
        {2008, {6004, 6008, 6005, 7015, 7020, 7022, 4023, 4024, 3033, 3037, 3000, 3001, 3009}},
        {2009, {7010, 7050, 7004, 7005, 7006, 7007, 7008, 4014, 4015, 4059, 4011,
                4022, 4016, 4006, 4017, 4018, 4025, 4026, 3000, 3001, 3009}},
        {2010, {7001, 7002, 7003, 7030, 7000, 3000, 3001, 3009}},
        {2011,
         {7010, 7049, 7050, 4027, 4015, 4008, 4011, 4022, 4010, 4004, 4005, 4006, 4007, 3000, 3001,
          3009}},
        {2012, {7023, 7010, 7050, 4015, 4059, 4022, 4014, 4011, 4016, 7004, 7005, 7006, 7007,
                7008, 7020, 7022, 4006, 4017, 4018, 4025, 4026, 3010, 3000, 3001, 3009}},
        {2013, {7023, 7009, 7020, 7022, 7010, 4027, 4015, 4008, 4011, 4022, 4010, 7049, 7050,
                4004, 4005, 4006, 4007, 4000, 4001, 4002, 4003, 4037, 3010, 3000, 3001, 3009}},
        {2014, {7023, 7027, 7026, 5019, 7024, 7025, 6013, 3000, 3001, 3009}},
        {2015,
         {6004, 6005, 7015, 7020, 7022, 7064, 7065, 7066, 7067, 7068, 7004, 7005, 7006, 7007, 7008,
          3033, 3000, 3001, 3009}},
        {2016,
         {6004, 6005, 7015, 7020, 7022, 7036, 7037, 7038, 7039, 7040, 7041, 7042, 7043, 3033, 3000,
          3001, 3009}},
        {2017,
         {6004, 6005, 7015, 7020, 7022, 7035, 7051, 7045, 7046, 7047, 7048, 7069, 3023, 3033, 3000,
          3001, 3009}},
        {2019, {7063, 6005, 3000, 3001, 3009}},
        {2020, {6004, 6005, 7015, 7020, 7022, 3033, 3000, 3001, 3009}},
        {2021, {6004, 6005, 7015, 7020, 7022, 3033, 3000, 3001, 3009}},
        {2022, {6004, 6005, 7015, 7020, 7022, 3033, 3000, 3001, 3009}},
        {2023, {4040, 4041, 4048, 4049, 4038, 4039, 6006}},
        {2024, {3017, 3018, 3031, 3030, 3021, 3022, 3026, 3001, 3009}},
        {2025, {4040, 4041, 4048, 4049, 4042, 4043, 6008}},
        {2026, {4040, 4041, 4048, 4049}},
        {2028, {4040, 4041, 4048, 4049, 7056}},
        {2029, {3029, 7059, 4063, 4047, 7060, 7061, 3009, 3000, 3001}},
        {2030, {4040, 4041, 4048, 4049}},
        {2031, {5002, 5010, 5005, 5004, 5003, 5008, 5009, 5007}},
        {2032, {10000, 3000, 3001, 3009}},
        {2033, {4048, 4049}},
        {2034, {6011, 3000, 3001, 3009}},
        {2035, {9071, 9072, 4051, 4052, 4053, 4056, 4055, 7044, 3000, 3001, 3009}},
        {2036, {9072, 4052, 4053, 4054, 4055, 7044, 3000, 3001, 3009}},
        {2037, {6012, 3000, 3001, 3009}},
        {2038, {6005}},
        {2039, {6005, 4038, 4039}},
        {2040, {6005, 4042, 4043}},
        {2041, {5018, 3014, 3015}},
        {2042, {4040, 4041, 4048, 4049, 4060, 4061, 4062}},
        {2043, {5020, 5021, 5024, 5022, 5023, 5025, 3000, 3001, 3009}},
    };
    for (const auto& [id, controls] : table) {
        SCOPED_TRACE("dialog " + std::to_string(id));
        int w = -1;
        ASSERT_EQ(dlg_load(res_header, id, &w), 0);
        for (int c : controls)
            EXPECT_NE(ctl_find(w, c), nullptr) << "control " << c;
        vp_destroy(w);
    }
}

// Texts of the shared records, compared in code page 850 (ü 0x81, ä 0x84, ö 0x94, ß 0xE1).
TEST_F(Dialogs, RecordsCarryTheirTextsMasksAndSizes) {
    struct Btn {
        int table, id;
        const char* text;
    };
    // Some texts are split in two because a hex escape takes in every hex digit that follows:
    // "\x81" and "ck" written together would be read as \x81c. "D\x81nger" needs no split, as 'n'
    // is not a hex digit.
    const Btn buttons[] = {
        {RES_PUSH_BUTTONS, 3000, "OK"},
        {RES_PUSH_BUTTONS, 3001, "Abbrechen"},
        {RES_PUSH_BUTTONS, 3009, "Hilfe"},
        {RES_PUSH_BUTTONS, 3014, "Ja"},
        {RES_PUSH_BUTTONS, 3015, "Nein"},
        {RES_PUSH_BUTTONS, 3036, "Neuer D\x81nger"},
        {RES_PUSH_BUTTONS, 3005,
         "Zur\x81"
         "ck"},
        {RES_RADIO_BUTTONS, 4026,
         "Fl\x84"
         "chend\x81ngung"},
        {RES_RADIO_BUTTONS, 4004,
         "R\x81"
         "ckenspritze"},
        {RES_CHECK_BOXES, 5025, "Ma\xE1nahmen"},
        {RES_CHECK_BOXES, 5018,
         "Alles ohne Nachfrage \x81"
         "berschreiben"},
    };
    for (const Btn& b : buttons) {
        const ResButton* r = res_find_button(res_header, b.table, b.id);
        // Stops the test on a missing record, since r is dereferenced next.
        ASSERT_NE(r, nullptr) << b.id;
        EXPECT_STREQ(r->text, b.text) << b.id;
        EXPECT_EQ(r->reserved, 0);
    }
    // The OK button answers Alt+O and Ctrl+O.
    const ResButton* ok = res_find_button(res_header, RES_PUSH_BUTTONS, 3000);
    // Alt+O is 0x1000 plus scan code 0x18; Ctrl+O is 15 because O is the 15th letter.
    EXPECT_EQ(ok->hot_keys[0], 0x1018);
    EXPECT_EQ(ok->hot_keys[1], 15);

    struct Prm {
        int id;
        const char* title;
        const char* mask;
        int window; // 0: the whole mask (every field shows its brackets)
    };
    const Prm prompters[] = {
        {7001, "Name:", "XXXXXXXXXXXXXXXXXXXXXXXXX", 0},
        {7002,
         "Fl\x84"
         "che (qm):",
         "999999.99", 0},
        {7003, "Nutzbar (%):", "999", 0},
        {7030, "Bodenart:", "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", 22},
        {7015, "Datum:", "99:99:9999", 0},
        {7020, "Std. feste AK:", "9999.99", 0},
        {7022, "Std. Saison-AK:", "9999.99", 0},
        {7010, "Aufwandmenge:", "9999.9", 0},
        {7050, "Kosten (DM):", "9999.99", 0},
        {7004, "N:", "999.9", 0},
        {7035, "Anzahl:", "999999", 0},
        {7051,
         "DM je St\x81"
         "ck:",
         "99999.99", 0},
        {7045, "Zwischen Reihen:", "99.99", 0},
        {7047, "j\x84hrl.Ausfall (%):", "99.9", 0},
        {7069, "Liter je Topf:", "999.99", 0},
        {7059, "Anzahl Ausdrucke:", "99", 0},
        {7062, "Anzahl Zeilen je Seite:", "99", 0},
        {7027, "Kulturverfahren:",
         "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", 35},
        {7063, "Name:", "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", 43},
        {7037, "St\x84rke:", "XXXXXXXXXXXXXXXXXX", 0},
    };
    for (const Prm& p : prompters) {
        const ResPrompter* r = res_find_prompter(res_header, p.id);
        ASSERT_NE(r, nullptr) << p.id;
        EXPECT_STREQ(r->title, p.title) << p.id;
        EXPECT_STREQ(r->mask, p.mask) << p.id;
        // A window of 0 in the table stands for the mask's length: "999.9" expects 5, whereas 7030
        // names 22 for its longer mask, so only part of that field is shown at a time.
        const int window = p.window ? p.window : static_cast<int>(std::strlen(p.mask));
        EXPECT_EQ(r->window, window) << p.id;
        EXPECT_EQ(r->reserved3, 14117) << p.id;
    }
    // Grafting texts are 60 characters, the four control sequences 65, the file name 32.
    for (int id : {7036, 7038, 7039, 7040, 7041, 7042, 7043, 7056})
        EXPECT_EQ(std::strlen(res_find_prompter(res_header, id)->mask), 60u) << id;
    for (int id : {7016, 7017, 7018, 7019})
        EXPECT_EQ(std::strlen(res_find_prompter(res_header, id)->mask), 65u) << id;
    EXPECT_EQ(std::strlen(res_find_prompter(res_header, 7044)->mask), 32u);
    EXPECT_EQ(std::strlen(res_find_prompter(res_header, 7014)->mask), 12u);

    struct Lb {
        int id, w, h, multiple;
    };
    const Lb lists[] = {{6002, 30, 5, 0}, {6003, 70, 17, 0}, {6004, 34, 5, 1},
                        {6005, 34, 7, 1}, {6006, 28, 5, 0},  {6007, 7, 3, 0},
                        {6008, 28, 5, 0}, {6011, 70, 17, 0}, {6012, 70, 17, 1}};
    for (const Lb& l : lists) {
        const ResListBox* r = res_find_list_box(res_header, l.id);
        ASSERT_NE(r, nullptr) << l.id;
        EXPECT_EQ(r->width, l.w) << l.id;
        EXPECT_EQ(r->height, l.h) << l.id;
        EXPECT_EQ(r->multiple, l.multiple) << l.id;
        EXPECT_EQ(r->line_style, 17) << l.id;
        EXPECT_EQ(r->reserved2, 4) << l.id;
        EXPECT_EQ(r->reserved4, 14712) << l.id;
        // List box records carry no position of their own; it comes from the dialog's control
        // list, and res_read_list_box gets it as arguments.
        EXPECT_EQ(r->col, 0);
        EXPECT_EQ(r->row, 0);
    }
    const ResEditor* ed = res_find_editor(res_header, 10000);
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->width, 73);
    EXPECT_EQ(ed->height, 10);
    const ResStatic* line = res_find_static(res_header, 9007);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->line_style, 33);
    // Height 0 makes this a horizontal line, so is_box does not take it for a frame.
    EXPECT_EQ(line->height, 0);
    EXPECT_EQ(line->width, 72);
    EXPECT_STREQ(res_find_static(res_header, 9071)->text,
                 "Bitte ausw\x84hlen, welche Daten exportiert");
    EXPECT_STREQ(res_find_static(res_header, 9072)->text, "werden sollen.");
}

// Record ids lie in their ranges and appear once per table.
TEST_F(Dialogs, ControlIdsAreUniqueWithinTheirRanges) {
    // A generic lambda, so that one check serves tables of different record types; it needs only
    // an id member and a closing RES_TABLE_END row. The pointer is passed by value, so advancing
    // it leaves the table itself alone.
    auto check = [](auto* table, int lo, int hi) {
        std::set<int> ids;
        for (; table->id != RES_TABLE_END; ++table) {
            EXPECT_TRUE(ids.insert(table->id).second) << table->id << " twice";
            EXPECT_GE(table->id, lo);
            EXPECT_LE(table->id, hi);
        }
        // Without this a table holding nothing but its end row would pass unnoticed.
        EXPECT_FALSE(ids.empty());
    };
    // The ranges do not overlap, so together with the check for duplicates an id is unique across
    // all seven tables.
    check(res_push_button_table, 3000, 3999);
    check(res_radio_button_table, 4000, 4999);
    check(res_check_box_table, 5000, 5999);
    check(res_list_box_table, 6000, 6999);
    check(res_prompter_table, 7000, 7999);
    check(res_static_table, 9000, 9999);
    check(res_editor_table, 10000, 32000);
}

// The radio groups of the exchange dialog: data kind is group 1, selection mode group 2.
TEST_F(Dialogs, ProgramDialogGroupsFollowEntryOrder) {
    int w = -1;
    ASSERT_EQ(dlg_load(res_header, 2035, &w), 0);
    // These three are compared with 1 and the next two with 2: the number depends on the group
    // starts in the control list, not on the ids.
    for (int id : {4051, 4052, 4053})
        EXPECT_EQ(ctl_find(w, id)->value, 1) << id;
    for (int id : {4056, 4055})
        EXPECT_EQ(ctl_find(w, id)->value, 2) << id;
    // Controls other than radio buttons have no group and keep the value 0.
    EXPECT_EQ(ctl_find(w, 3000)->value, 0);
    vp_destroy(w);
}

// ---------------------------------------------------------------------------------------------
// dlg_load on tables of the test's own.

const ResControl two_groups[] = {
    {4048, CTL_RADIO_GROUP, 2, 1},
    {4049, CTL_RADIO, 2, 2},
    {4040, CTL_RADIO_GROUP, 2, 4},
    {4041, CTL_RADIO, 2, 5},
    {5002, CTL_CHECK, 2, 7},
    {3000, CTL_PUSH, 2, 9},
    {9007, 3, 0, 0}, // a kind that lists do not carry: skipped
    {RES_LIST_END, 0, 0, 0},
};
// The only radio button is an ordinary one, with no group start before it.
const ResControl loose_radio[] = {
    {4048, CTL_RADIO, 2, 1},
    {RES_LIST_END, 0, 0, 0},
};
// The third entry names a push button without a record. The two before it are valid, so the load
// fails when part of the dialog has already been built.
const ResControl missing_record[] = {
    {3000, CTL_PUSH, 2, 1},
    {6004, CTL_LISTBOX, 3, 3},
    {3999, CTL_PUSH, 2, 8},
    {RES_LIST_END, 0, 0, 0},
};
// The window of dialog 2903 spans columns 10-39, that is client columns 0-29, so the second button
// starts one column outside.
const ResControl too_wide[] = {
    {3000, CTL_PUSH, 2, 1},
    {3001, CTL_PUSH, 30, 1},
    {RES_LIST_END, 0, 0, 0},
};
const ResDialog test_dialogs[] = {
    {2900, 10, 5, 49, 15, RES_DLG_BORDER, "", two_groups},
    {2901, 10, 5, 49, 15, RES_DLG_BORDER, "", loose_radio},
    {2902, 10, 5, 49, 15, RES_DLG_BORDER, "", missing_record},
    {2903, 10, 5, 39, 8, RES_DLG_BORDER, "", too_wide},
    {2904, 0, 0, 99, 10, RES_DLG_BORDER, "", two_groups}, // wider than the screen
    {RES_TABLE_END, 0, 0, 0, 0, 0, nullptr, nullptr},
};

ResHeader test_header() {
    // Only the dialog table is replaced; buttons, list boxes and the other records still come from
    // the program's tables, so the lists above can use real ids.
    ResHeader h = res_program;
    h.dialogs = test_dialogs;
    return h;
}

TEST_F(Dialogs, RadioGroupsAreCountedInEntryOrder) {
    const ResHeader h = test_header();
    int w = -1;
    // The first group start gives 4048 the number 1, and 4049 takes it over. The second start
    // raises it to 2 for 4040 and 4041.
    ASSERT_EQ(dlg_load(&h, 2900, &w), 0);
    EXPECT_EQ(ctl_find(w, 4048)->value, 1);
    EXPECT_EQ(ctl_find(w, 4049)->value, 1);
    EXPECT_EQ(ctl_find(w, 4040)->value, 2);
    EXPECT_EQ(ctl_find(w, 4041)->value, 2);
    // The group start is a kind used in the lists only; the control made from it is an ordinary
    // radio button.
    EXPECT_EQ(ctl_find(w, 4048)->kind, CTL_RADIO);
    EXPECT_EQ(ctl_find(w, 5002)->value, 0);
    EXPECT_EQ(ctl_find(w, 5002)->kind, CTL_CHECK);
    EXPECT_EQ(ctl_find(w, 3000)->value, 0);
    EXPECT_EQ(ctl_find(w, 9007), nullptr); // the entry of another kind was skipped
    // The mask limits the comparison to these two flags, so others may be set as well.
    EXPECT_EQ(vp_get_flags(w) & (VP_DIALOG | BORDER), VP_DIALOG | BORDER);
    Rect client{};
    // The client rectangle must equal the columns of the table row, which shows that the frame is
    // drawn around it and not taken from it.
    ASSERT_EQ(vp_get_rects(w, &client, nullptr, nullptr), 0);
    EXPECT_EQ(client.col1, 10);
    EXPECT_EQ(client.col2, 49);
    vp_destroy(w);

    // A radio button before any group start joins group 0.
    ASSERT_EQ(dlg_load(&h, 2901, &w), 0);
    EXPECT_EQ(ctl_find(w, 4048)->value, 0);
    vp_destroy(w);
}

TEST_F(Dialogs, FailuresCreateNothing) {
    // Taken as a base value, so the checks hold no matter how many windows the desktop itself has
    // open.
    const int before = windows_in_use();
    // An arbitrary value that is neither -1 nor a result, to prove that a failed load writes -1
    // itself.
    int w = 77;
    EXPECT_EQ(dlg_load(res_header, 2018, &w), -1); // not in the table
    EXPECT_EQ(w, -1);
    w = 77;
    EXPECT_EQ(dlg_load(nullptr, 2001, &w), -1);
    EXPECT_EQ(w, -1);
    ResHeader bad = res_program;
    // A header with another magic number is refused, even though its tables are intact.
    bad.magic = 0x4948;
    EXPECT_EQ(dlg_load(&bad, 2001, &w), -1);
    // A null result pointer is refused as well, and no window is created that the caller could not
    // destroy.
    EXPECT_EQ(dlg_load(res_header, 2001, nullptr), -1);
    ResHeader empty = res_program;
    empty.dialogs = nullptr; // a null table is an empty one
    EXPECT_EQ(dlg_load(&empty, 2001, &w), -1);
    EXPECT_EQ(windows_in_use(), before);

    // Half-built dialogs are destroyed: a missing record, a control that does not fit, a window
    // that does not fit.
    const ResHeader h = test_header();
    for (int id : {2902, 2903, 2904}) {
        w = 77;
        EXPECT_EQ(dlg_load(&h, id, &w), -1) << id;
        EXPECT_EQ(w, -1) << id;
        // Compared after each failure, so a leftover window is reported with the dialog that
        // caused it.
        EXPECT_EQ(windows_in_use(), before) << id;
    }
    // A control table that lacks the record fails the same way.
    ResHeader no_buttons = res_program;
    // The dialog itself is still found here; the load fails only when the OK button's record is
    // looked up.
    no_buttons.push_buttons = nullptr;
    EXPECT_EQ(dlg_load(&no_buttons, 2001, &w), -1);
    EXPECT_EQ(windows_in_use(), before);
}

TEST_F(Dialogs, ReadersFillTheTemplates) {
    BtnTemplate b{};
    ASSERT_EQ(res_read_button(res_header, RES_PUSH_BUTTONS, 3036, &b), 0);
    EXPECT_STREQ(b.text, "Neuer D\x81nger"); // code page 850
    EXPECT_EQ(b.state, 0);
    // Number 3036 is a push button, so the search in the radio button table fails: the table
    // argument decides, not the id's range.
    EXPECT_EQ(res_read_button(res_header, RES_RADIO_BUTTONS, 3036, &b), -1);
    // A table number that names no button table is an error.
    EXPECT_EQ(res_read_button(res_header, 7, 3036, &b), -1);
    EXPECT_EQ(res_read_button(nullptr, RES_PUSH_BUTTONS, 3000, &b), -1);

    PrmTemplate p{};
    ASSERT_EQ(res_read_prompter(res_header, 7030, &p), 0);
    EXPECT_STREQ(p.title, "Bodenart:");
    EXPECT_EQ(std::strlen(p.mask), 40u);
    EXPECT_EQ(p.window, 22);
    // Buffer and callback stay null: the table describes how the field looks, and the caller
    // supplies both.
    EXPECT_EQ(p.buffer, nullptr);
    EXPECT_EQ(p.callback, nullptr);
    EXPECT_EQ(res_read_prompter(res_header, 7999, &p), -1);

    LbTemplate l{};
    // The caller passes column 3 and row 2, and the size comes from the record: 34 by 5 cells end
    // at column 36, row 6, as both corners are inclusive.
    ASSERT_EQ(res_read_list_box(res_header, 6004, 3, 2, &l), 0);
    EXPECT_EQ(l.area.col1, 3);
    EXPECT_EQ(l.area.row1, 2);
    EXPECT_EQ(l.area.col2, 3 + 34 - 1);
    EXPECT_EQ(l.area.row2, 2 + 5 - 1);
    EXPECT_EQ(l.multiple, 1);
    EXPECT_EQ(l.scroll, 1);
    EXPECT_EQ(l.line_style, 17);
    EXPECT_EQ(l.list, nullptr);

    EdTemplate e{};
    // From column 2, row 1 the 73 by 10 editor ends at column 74, row 10.
    ASSERT_EQ(res_read_editor(res_header, 10000, 2, 1, &e), 0);
    EXPECT_EQ(e.area.col2, 2 + 73 - 1);
    EXPECT_EQ(e.area.row2, 1 + 10 - 1);
    EXPECT_EQ(e.vscroll, 1);
    EXPECT_EQ(e.hscroll, 0);
    EXPECT_EQ(res_read_editor(res_header, 10001, 2, 1, &e), -1);

    StoTemplate s{};
    ASSERT_EQ(res_read_static(res_header, 9007, &s), 0);
    // A line has no text, and the reader gives null for it rather than an empty string.
    EXPECT_EQ(s.text, nullptr);
    EXPECT_EQ(s.width, 72);
    ResHeader bad = res_program;
    // The readers check the magic number themselves, so they refuse a bad header just as dlg_load
    // does.
    bad.magic = 1;
    EXPECT_EQ(res_read_static(&bad, 9007, &s), -1);
}

// The message boxes: the heading and message lines are free, the button centred on the last row.
TEST_F(Dialogs, MessageBoxesLeaveTheirTextLinesFree) {
    for (int id : {2001, 2002, 2003}) {
        int w = -1;
        ASSERT_EQ(dlg_load(res_header, id, &w), 0);
        // No control may start above row 2, which keeps rows 0 and 1 for the text.
        for (const Control* c = ctl_first(w); c; c = c->next)
            EXPECT_GE(c->rect.row1, 2) << id << " " << name_of(c);
        vp_destroy(w);
    }
}

// The help viewer: its line lies on row 19, its buttons on row 20, the text area above is free.
TEST_F(Dialogs, HelpViewerKeepsItsTextAreaFree) {
    int w = -1;
    ASSERT_EQ(dlg_load(res_header, 2000, &w), 0);
    EXPECT_EQ(ctl_find(w, 9007)->rect.row1, 19);
    // Both end columns count, hence the + 1; the result must match the width of 72 in the line's
    // record.
    EXPECT_EQ(ctl_find(w, 9007)->rect.col2 - ctl_find(w, 9007)->rect.col1 + 1, 72);
    for (int id : {3005, 3006, 3007, 3008})
        EXPECT_EQ(ctl_find(w, id)->rect.row1, 20);
    // Goes through all controls and not only the named ones, so rows 0 to 18 stay empty even if a
    // control is added.
    for (const Control* c = ctl_first(w); c; c = c->next)
        EXPECT_GE(c->rect.row1, 19) << name_of(c);
    vp_destroy(w);
}

// The print dialog writes the printer's name at column 22 of its first row.
TEST_F(Dialogs, PrintDialogLeavesRoomForThePrinterName) {
    int w = -1;
    ASSERT_EQ(dlg_load(res_header, 2029, &w), 0);
    // Only controls that cover row 0 matter. They have to end in column 20 or before, which leaves
    // column 21 blank ahead of the name.
    for (const Control* c = ctl_first(w); c; c = c->next)
        if (c->rect.row1 <= 0 && c->rect.row2 >= 0) {
            EXPECT_LT(c->rect.col2, 21) << name_of(c);
        }
    vp_destroy(w);
}

} // namespace
