// Opens the toolkit on the in-memory console for each test and closes it afterwards.
#pragma once

#include "test_kind.h"
#include "ui/console_headless.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct Seen {
    int win;
    Event ev;
};
// Events the recording window procedure got.
extern std::vector<Seen> g_seen;
// Window procedure that records every event and paints like the default procedure.
int record_proc(Event* ev);
int count_seen(int win, int type);

// Takes and dispatches every queued event and every scripted input that is due; the screen is
// flushed when the queue runs dry (a pending refresh), as in the program's event loop.
void pump();
// Flush the cell buffer to the console now.
void flush();
// n screen characters of a row from col (UTF-8), as the console shows them.
std::string span(int row, int col, int n);

// A rectangle in desktop coordinates.
inline Rect R(int c1, int r1, int c2, int r2) {
    return Rect{c1, r1, c2, r2};
}

class UiTest : public ::testing::Test {
  protected:
    void SetUp() override { open_ui(25, true, 3); }
    void TearDown() override { ui_close(); }
    void open_ui(int lines, bool colour, int mouse);
    void reopen() {
        ui_close();
        open_ui(25, true, 3);
    }
};
