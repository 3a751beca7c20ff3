// The toolkit on the in-memory console with the program's menu bar installed over one ordinary
// window that records every event it gets.
#pragma once

#include "ui/console_headless.h"
#include "ui/cp850.h"
#include "ui/menu.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct Seen {
    int win;
    Event ev;
};

// The bar ids of the program in slot order.
inline constexpr int kBarIds[8] = {1000, 1004, 1014, 1024, 1032, 1047, 1052, 1058};

class MenuTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the eight menus into slots 0..7 ("Fenster" disabled) and ends the bar with slot 8.
    void build_program_bar();
    // Takes and dispatches every queued event and every scripted input that is due.
    void pump();
    // The whole screen as the console shows it (text and attributes), after a flush.
    std::string screen();
    // Highlight events (bar id, item id) the window got, in order.
    std::vector<std::pair<int, int>> highlights() const;
    // Menu command events the window got: (bar id, item id, checked).
    std::vector<std::vector<int>> commands() const;
    void key(int code) { headless_key(code); }
    // A press and a release at one screen point, with time enough between clicks that no
    // double click is made of two of them.
    void click(int row, int col);

    int win = -1; // the recording window, active
};

// Screen snapshots taken by the window procedure whenever a highlight event arrives: 25 text
// rows, then 25 rows of attributes (two hex digits per cell).
extern std::vector<std::string> g_shots;
extern std::vector<int> g_shot_cursor;
extern std::vector<Seen> g_seen;
// When its type is not 0, the window procedure posts this event to itself at the first highlight
// event it gets (that is, while the menu is open), once.
extern Event g_post_on_highlight;

// One text row of a snapshot (UTF-8, trimmed) and the attribute byte of one of its cells.
std::string shot_row(const std::string& shot, int row);
int shot_attr(const std::string& shot, int row, int col);
// Code points col .. col+n-1 of a UTF-8 row.
std::string cols(const std::string& row, int col, int n);
// Flush the cell buffer to the console.
void flush();

// A CP850 text of the menu as UTF-8.
inline std::string utf8(const char* cp850) {
    return cp850_to_utf8(cp850 ? cp850 : "");
}
