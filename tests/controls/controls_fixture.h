// The toolkit on the in-memory console with every control kind registered, a dialog window and
// helpers that drive it through real key and mouse input.
#pragma once

#include "ui/console_headless.h"
#include "ui/controls.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ControlsTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A dialog window (desktop coordinates of its client area) with the recording callback.
    int dialog(Rect client = Rect{4, 2, 63, 17});
    // Show and activate it (modeless), then let every event through.
    void run(int w);
    void pump();
    void key(int k);
    void keys(const char* utf8);
    // Press and release the left button at a client-relative cell of window w.
    void click(int w, int col, int row);
    void double_click(int w, int col, int row);
    void press(int w, int col, int row);
    void release(int w, int col, int row);
    void move_held(int w, int col, int row);
    // Screen position of a client-relative cell.
    int screen_row(int w, int row);
    int screen_col(int w, int col);
    // n screen characters (UTF-8) from a client-relative cell.
    std::string text_at(int w, int col, int row, int n);
    uint16_t cell_at(int w, int col, int row);
    // Events the dialog's callback received, of one type.
    std::vector<Event> events(int type) const;
    void clear_events() { seen.clear(); }

    static std::vector<Event> seen;
    static int callback(int message, Event* ev, void* user);
};
