// The multi-line editor: a string list of lines with word wrap, a line limit, a read-only mode
// and load/save of text files.
//
// Invariants: the list always holds at least one line; a typed line keeps its display width
// below the area width (the cursor after its last character stays visible) and at most
// ED_LINE_MAX characters. Lines loaded from files may be longer; they are shown cut.
#include "ui/controls.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One instance hangs off each editor control as c->data and owns title and lines; free_data
// releases both. The cursor is line plus st.index, and the view starts at st.top. clamp_cursor
// derives st.row, st.col and st.lines from these, so they are current only after it has run.
struct EdData {
    char* title;
    StrNode* lines;
    EdState st;
    Rect area;
    int maxlines;
    int readonly;
    int dlgrule;
    int wordwrap;
    int line_style;
    int hot_pos;
    int sb_id;
    int hscroll;
    int hot_keys[3];
    int line;         // cursor line (absolute)
    std::string path; // full name of the file last loaded or saved
};

EdData* data(Control* c) {
    return static_cast<EdData*>(c->data);
}
int width(const EdData* d) {
    return d->area.col2 - d->area.col1 + 1;
}
int height(const EdData* d) {
    return d->area.row2 - d->area.row1 + 1;
}
// Kept at 1 or more because expand divides by it.
int tab() {
    return std::max(1, ed_keys().tab_width);
}
int dcol(const char* s, int n) {
    return ctlx::display_width(s, n, tab());
}
int slen(const char* s) {
    return static_cast<int>(std::strlen(s));
}
bool blank(char ch) {
    return ch == ' ' || ch == '\t';
}

// Callers use the result unchecked, so d->line must be within the list; clamp_cursor sees to that.
StrNode* cur_node(EdData* d) {
    return strl_nth(d->lines, d->line);
}

void ensure_line(EdData* d) {
    if (!d->lines) strl_add(&d->lines, -1, "", 0, 0);
}

// Largest character index whose display column is at most col and stays inside the area.
int index_for_col(const EdData* d, const char* s, int col) {
    const int n = slen(s);
    // Width 10 limits the column to 9, the last one the cursor may stand in.
    col = std::min(col, width(d) - 1);
    int i = 0;
    // Stops before the first character whose end would pass col. With a tab width of 4, column 2
    // inside a leading TAB gives index 0, so the cursor lands before the TAB.
    while (i < n && dcol(s, i + 1) <= col)
        i++;
    return i;
}

// Brings cursor and view back into range after a change of line, index, top or text. The order
// matters: the line is settled first, then the index within that line, then the view around the
// line, and last the row and column derived from them.
void clamp_cursor(EdData* d) {
    ensure_line(d);
    const int count = strl_count(d->lines);
    d->line = std::clamp(d->line, 0, count - 1);
    const char* s = cur_node(d)->text;
    d->st.index = std::clamp(d->st.index, 0, slen(s));
    // A loaded line can be wider than the area, so the index moves back until the cursor is
    // visible. Callers may therefore set it to the full line length and leave the rest to this
    // loop.
    while (d->st.index > 0 && dcol(s, d->st.index) > width(d) - 1)
        d->st.index--;
    const int h = height(d);
    if (d->line < d->st.top) d->st.top = d->line;
    if (d->line >= d->st.top + h) d->st.top = d->line - h + 1;
    d->st.top = std::clamp(d->st.top, 0, std::max(0, count - 1));
    d->st.row = d->line - d->st.top;
    d->st.col = dcol(s, d->st.index);
    d->st.lines = count;
}

// Replaces TABs with blanks up to the next tab stop and cuts the result at max columns. With a tab
// width of 4, "a", TAB, "b" gives "a", three blanks and "b".
std::string expand(const char* s, int max) {
    std::string out;
    for (const char* p = s; *p && static_cast<int>(out.size()) < max; p++) {
        if (*p == '\t') {
            const int to = (static_cast<int>(out.size()) / tab() + 1) * tab();
            while (static_cast<int>(out.size()) < to)
                out.push_back(' ');
        } else {
            out.push_back(*p);
        }
    }
    // A TAB near the edge can run past max: with max 6 and tab width 4, a TAB after five
    // characters fills up to 8 and is cut back to 6.
    if (static_cast<int>(out.size()) > max) out.resize(static_cast<size_t>(max));
    return out;
}

// Clamps before painting, since the text or the view may have changed since the last call. Nothing
// is painted for a hidden control.
void ed_draw(int index, Control* c) {
    EdData* d = data(c);
    if (!c->visible) return;
    clamp_cursor(d);
    const AttrPair* col = c->colours;
    const AttrPair* dis = &col[ED_C_DISABLED];
    auto pick = [&](int slot) { return c->disabled ? dis : &col[slot]; };
    const Rect& a = d->area;
    if (d->title && *d->title)
        ctlx::draw_title(index, Point{c->rect.col1, c->rect.row1}, d->title, d->hot_pos,
                         c->rect.col2 - c->rect.col1 + 1, pick(ED_C_TITLE), &col[ED_C_HOT],
                         !c->disabled);
    // The frame lies one cell outside the text area, which is why ed_create enlarges the control's
    // rectangle by one on each side.
    if (d->line_style)
        ctlx::draw_frame(index, Rect{a.col1 - 1, a.row1 - 1, a.col2 + 1, a.row2 + 1}, d->line_style,
                         pick(ED_C_FRAME));
    // Drawn after the frame because the bar stands in the column of the frame's right edge. It is
    // a control of its own, looked up by id each time.
    if (d->sb_id) {
        Control* bar = ctl_find(index, d->sb_id);
        if (bar && bar->visible) ctl_call(index, bar, nullptr, CTL_MSG_DRAW, 0);
    }
    const int w = width(d), h = height(d);
    StrNode* e = strl_nth(d->lines, d->st.top);
    for (int r = 0; r < h; r++) {
        // Each row starts as a full width of blanks, so leftovers of longer text are overwritten
        // and rows below the last line come out empty.
        std::string line(static_cast<size_t>(w), ' ');
        if (e) {
            const std::string t = expand(e->text, w);
            line.replace(0, t.size(), t);
            e = e->next;
        }
        vp_put(index, Point{a.col1, a.row1 + r}, line.data(), w, pick(ED_C_TEXT));
    }
    if (ctlx::has_focus(index, c))
        vp_place_cursor(index, Point{a.col1 + d->st.col, a.row1 + d->st.row});
}

// The common last step after input, loading and view changes. The bar is given its new position
// before drawing, because ed_draw paints the bar too.
void refresh_all(int index, Control* c) {
    EdData* d = data(c);
    clamp_cursor(d);
    if (d->sb_id) {
        const int count = strl_count(d->lines);
        sb_pos(index, d->sb_id, 1, sb_map(index, d->sb_id, count, d->line), nullptr);
    }
    if (c->visible && ctl_may_draw(index)) {
        ed_draw(index, c);
        ui_refresh();
    }
}

// A limit of 0 means no limit.
bool may_add_line(const EdData* d) {
    return d->maxlines <= 0 || strl_count(d->lines) < d->maxlines;
}

// Characters and columns are limited separately because a TAB is one character but may take
// several columns. In an area 10 wide, 9 columns fit and 10 do not, since the cursor needs the
// last one.
bool fits(const EdData* d, const std::string& s) {
    return static_cast<int>(s.size()) <= ED_LINE_MAX &&
           dcol(s.c_str(), slen(s.c_str())) <= width(d) - 1;
}

// Split the current line: the first part stays, the second becomes the next line.
bool split_line(EdData* d, const std::string& first, const std::string& second) {
    // The new line is added before the current one is shortened, and removed again if shortening
    // fails, so no text is lost on the way. The caller moves the cursor.
    if (strl_add(&d->lines, d->line + 1, second.c_str(), 0, 0) < 0) return false;
    if (strl_set(cur_node(d), first.c_str()) < 0) {
        strl_delete(&d->lines, d->line + 1);
        return false;
    }
    return true;
}

// The first part of a wrapped line: a blank at its end may take the last column, since the
// cursor moves on to the next line.
bool fits_before_break(const EdData* d, const std::string& s) {
    // In an area 10 wide, nine letters and a blank pass here, while ten letters do not.
    if (s.empty() || !blank(s.back())) return fits(d, s);
    return static_cast<int>(s.size()) <= ED_LINE_MAX && dcol(s.c_str(), slen(s.c_str())) <= width(d);
}

// A typed character (or TAB). false: refused.
bool insert_char(EdData* d, int ch) {
    // All the work is done on copies; the list is changed only once the result is known to fit, so
    // a refusal leaves text and cursor as they were.
    StrNode* n = cur_node(d);
    std::string s(n->text);
    const int idx = d->st.index;
    // Checked before wrapping is considered, so a line already at the limit refuses the character
    // even if a break would make room.
    if (static_cast<int>(s.size()) + 1 > ED_LINE_MAX) return false;
    std::string t = s;
    t.insert(t.begin() + idx, static_cast<char>(ch));
    const int ncur = dcol(t.c_str(), idx + 1);
    if (ncur <= width(d) - 1 && fits(d, t)) {
        if (strl_set(n, t.c_str()) < 0) return false;
        d->st.index = idx + 1;
        return true;
    }
    // From here on the character does not fit, and the only way to accept it is to break the line
    // in two.
    if (!d->wordwrap || !may_add_line(d)) return false;
    int cut = -1;
    if (blank(static_cast<char>(ch))) {
        // In an area 10 wide, a blank typed after "123456789" gives cut 10: the first part keeps
        // the blank, the second is empty, and the cursor goes to index 0 of the new line.
        cut = idx + 1; // after the blank just typed
    } else if (idx < static_cast<int>(s.size())) {
        // Typing inside a full line pushes its last words onto a new line; the word under the
        // cursor is never torn apart.
        for (int p = static_cast<int>(t.size()) - 1; p > 0 && cut < 0; --p)
            if (blank(t[static_cast<size_t>(p)]) &&
                fits_before_break(d, t.substr(0, static_cast<size_t>(p + 1))))
                cut = p + 1;
    }
    // Reached when typing at the end of the line, or when no blank gives a fitting first part. The
    // word being typed moves down whole: in an area 10 wide, "abc defgh" plus "i" is cut at 4 into
    // "abc " and "defghi", with the cursor at index 6 of the new line.
    if (cut < 0) {
        cut = idx;
        while (cut > 0 && !blank(t[static_cast<size_t>(cut - 1)]))
            cut--;
        if (cut == 0) cut = idx; // one word fills the line: break before the new character
    }
    const std::string first = t.substr(0, static_cast<size_t>(cut));
    const std::string second = t.substr(static_cast<size_t>(cut));
    // Both parts are checked before the list is touched, because the part pushed down can itself
    // be too wide.
    if (!fits_before_break(d, first) || !fits(d, second)) return false;
    // The cursor stays on the first line if the new character is there and the column after it is
    // visible. Otherwise its index is counted from the cut on the next line.
    const bool stays = idx + 1 <= cut && dcol(first.c_str(), idx + 1) <= width(d) - 1;
    const int new_index = stays ? idx + 1 : idx + 1 - cut;
    if (!stays && dcol(second.c_str(), new_index) > width(d) - 1) return false;
    if (!split_line(d, first, second)) return false;
    // Only after the split, which works on the line that d->line names.
    if (!stays) d->line++;
    d->st.index = new_index;
    return true;
}

// The return value says whether the key was used, and changed whether the text differs. A refused
// character or a full line count still uses up the key, while false lets key_input go on to the
// hot keys.
bool edit_key(int index, Control* c, int key, bool* changed) {
    EdData* d = data(c);
    const EdKeys& k = ed_keys();
    *changed = false;
    // Characters are single bytes, so codes from 32 to 255 are taken as text.
    if (key == KEY_TAB || (key >= 32 && key <= 255)) {
        if (d->readonly) return false;
        // With dlgrule set, TAB and the split key are not used here and so stay available to the
        // caller.
        if (key == KEY_TAB && d->dlgrule) return false;
        *changed = insert_char(d, key);
        return true;
    }
    if (key_matches(k.split, key)) {
        if (d->dlgrule || d->readonly) return false;
        if (may_add_line(d)) {
            // A copy, since split_line replaces the text of this very node.
            const std::string s(cur_node(d)->text);
            const size_t idx = static_cast<size_t>(d->st.index);
            if (split_line(d, s.substr(0, idx), s.substr(idx))) {
                d->line++;
                d->st.index = 0;
                *changed = true;
            }
        }
        return true;
    }
    if (key_matches(k.del, key)) {
        if (d->readonly) return false;
        StrNode* n = cur_node(d);
        std::string s(n->text);
        if (d->st.index < static_cast<int>(s.size())) {
            s.erase(static_cast<size_t>(d->st.index), 1);
            *changed = strl_set(n, s.c_str()) == 0;
        } else if (n->next) {
            // At the end of a line the next one is joined to it, but only if the whole result
            // fits; otherwise the key is used up without effect. The next line is deleted only
            // after the joined text has been stored.
            const std::string j = s + n->next->text;
            if (dcol(j.c_str(), slen(j.c_str())) <= width(d) - 1 && j.size() < 255 &&
                strl_set(n, j.c_str()) == 0) {
                strl_delete(&d->lines, d->line + 1);
                *changed = true;
            }
        }
        return true;
    }
    if (key_matches(k.del_left, key)) {
        if (d->readonly) return false;
        // At the start of a line nothing happens; lines are joined only by the del key.
        if (d->st.index > 0) {
            StrNode* n = cur_node(d);
            std::string s(n->text);
            s.erase(static_cast<size_t>(d->st.index - 1), 1);
            if (strl_set(n, s.c_str()) == 0) {
                d->st.index--;
                *changed = true;
            }
        }
        return true;
    }
    if (key_matches(k.kill_line, key)) {
        if (d->readonly) return false;
        // The last remaining line is emptied instead of deleted, since the list must never become
        // empty. Deleting the bottom line leaves d->line one too high until refresh_all clamps it.
        if (strl_count(d->lines) <= 1)
            strl_set(d->lines, "");
        else
            strl_delete(&d->lines, d->line);
        d->st.index = 0;
        *changed = true;
        return true;
    }
    if (key_matches(k.open_line, key)) {
        if (d->readonly) return false;
        // The empty line takes the place of the current one, which moves down, so d->line already
        // points at it.
        if (may_add_line(d) && strl_add(&d->lines, d->line, "", 0, 0) == 0) {
            d->st.index = 0;
            *changed = true;
        }
        return true;
    }
    return false;
}

// Sets only line, index and top; the caller's refresh_all derives the rest. False means the key is
// not a movement key.
bool move_key(EdData* d, int key) {
    const EdKeys& k = ed_keys();
    const int count = strl_count(d->lines);
    const int h = height(d);
    clamp_cursor(d);
    // Vertical moves aim for the present column, not a remembered one: going from column 8 through
    // a line of 3 characters leaves the cursor at column 3 from then on.
    const int goal = d->st.col;
    auto to_line = [&](int line) {
        d->line = std::clamp(line, 0, count - 1);
        d->st.index = index_for_col(d, cur_node(d)->text, goal);
    };
    auto text_start = [&] {
        d->line = 0;
        d->st.index = 0;
    };
    auto text_end = [&] {
        d->line = count - 1;
        d->st.index = slen(cur_node(d)->text);
    };
    if (key_matches(k.left, key)) {
        if (d->st.index > 0) {
            d->st.index--;
        } else if (d->line > 0) {
            d->line--;
            d->st.index = slen(cur_node(d)->text);
        }
    } else if (key_matches(k.right, key)) {
        const char* s = cur_node(d)->text;
        // The second test matters for loaded lines wider than the area: at the last visible column
        // the key goes on to the next line instead of into the hidden part.
        if (d->st.index < slen(s) && dcol(s, d->st.index + 1) <= width(d) - 1) {
            d->st.index++;
        } else if (d->line < count - 1) {
            d->line++;
            d->st.index = 0;
        }
    } else if (key_matches(k.up, key)) {
        if (d->line > 0) to_line(d->line - 1);
    } else if (key_matches(k.down, key)) {
        if (d->line < count - 1) to_line(d->line + 1);
    } else if (key_matches(k.page_up, key)) {
        // With the first page already showing, the key goes to the very start of the text.
        if (d->st.top == 0) {
            text_start();
        } else {
            d->st.top = std::max(0, d->st.top - h);
            to_line(d->line - h);
        }
    } else if (key_matches(k.page_down, key)) {
        if (d->st.top + h >= count) {
            text_end();
        } else {
            // The view stops where the last page is still full: with 12 lines, height 5 and top 5,
            // the new top is 7, not 10.
            d->st.top = std::min(std::max(0, count - h), d->st.top + h);
            to_line(d->line + h);
        }
    } else if (key_matches(k.text_start, key)) {
        text_start();
    } else if (key_matches(k.text_end, key)) {
        text_end();
    } else if (key_matches(k.line_start, key)) {
        d->st.index = 0;
    } else if (key_matches(k.line_end, key)) {
        d->st.index = slen(cur_node(d)->text);
    } else {
        return false;
    }
    return true;
}

// With focus, a key is tried as movement, then as editing, then as a hot key. A plain letter
// therefore types text in a writable editor and can act as a hot key only in a read-only one.
// Without focus only hot keys count.
int key_input(int index, Control* c, int key) {
    EdData* d = data(c);
    if (c->disabled) return 0;
    if (ctl_focused(index) != c) {
        if (ctlx::hot_match(d->hot_keys, key)) {
            ctlx::ask_focus(index, c);
            return 1;
        }
        return 0;
    }
    // The list can be changed from outside through ed_lines, so the cursor is checked before any
    // key uses it.
    clamp_cursor(d);
    bool changed = false;
    if (move_key(d, key)) {
        refresh_all(index, c);
        return 1;
    }
    if (edit_key(index, c, key, &changed)) {
        if (changed) d->st.modified = 1;
        refresh_all(index, c);
        return 1;
    }
    if (ctlx::hot_match(d->hot_keys, key)) {
        ctlx::ask_focus(index, c);
        return 1;
    }
    return 0;
}

// Returns 0 for events outside the control or on its scroll bar, leaving them to others.
// Everything else inside is used up, even when the editor is disabled or the event is not a press.
int mouse_input(int index, Control* c, Event* ev) {
    EdData* d = data(c);
    const int x = ev->v[2], y = ev->v[3];
    if (!ctlx::inside(c->rect, x, y)) return 0;
    if (d->sb_id) {
        Control* bar = ctl_find(index, d->sb_id);
        if (bar && bar->visible && ctlx::inside(bar->rect, x, y)) return 0;
    }
    if (c->disabled) return 1;
    const int click = ev->v[4];
    if (ev->v[0] != EVT_MOUSE || (click != CLICK_PRESS && click != CLICK_DOUBLE)) return 1;
    // Kept in a local because changing focus can destroy this control; after that neither c nor d
    // may be touched, and alive needs the id to find out.
    const int id = c->id;
    d->st.last_click = click;
    if (ctl_focused(index) != c) {
        ctl_focus(index, id, 1);
        if (!ctlx::alive(index, c, id)) return 1;
    }
    clamp_cursor(d);
    if (ctlx::inside(d->area, x, y)) {
        const int line = d->st.top + (y - d->area.row1);
        StrNode* n = strl_nth(d->lines, line);
        // A click below the last line finds no node and leaves the cursor where it was.
        if (n) {
            d->line = line;
            d->st.index = index_for_col(d, n->text, x - d->area.col1);
        }
    }
    refresh_all(index, c);
    return 1;
}

// Handles a direct position (v[3] not negative), a page step (v[7] set) or a single line step. In
// each case the cursor's line is moved as well, because clamp_cursor would otherwise pull the view
// back to it.
int scroll_input(int index, Control* c, Event* ev) {
    EdData* d = data(c);
    if (c->disabled) return 1;
    clamp_cursor(d);
    const int count = strl_count(d->lines);
    const int h = height(d);
    const bool down = ev->v[6] == 1 || ev->v[6] == 3;
    const int goal = d->st.col;
    if (ev->v[3] >= 0) {
        // The reverse of the sb_map call in refresh_all, so both must use the same line count.
        d->line = sb_unmap(index, d->sb_id, count, ev->v[3]);
    } else if (ev->v[7]) {
        d->st.top =
            down ? std::min(std::max(0, count - h), d->st.top + h) : std::max(0, d->st.top - h);
        d->line += down ? h : -h;
    } else {
        const int top = std::clamp(d->st.top + (down ? 1 : -1), 0, std::max(0, count - h));
        d->st.top = top;
        // Moves on even when the view has reached its limit, so the first and last lines can still
        // be reached.
        d->line += down ? 1 : -1;
    }
    // Needed before cur_node, as the steps above may leave the list.
    d->line = std::clamp(d->line, 0, count - 1);
    d->st.index = index_for_col(d, cur_node(d)->text, goal);
    refresh_all(index, c);
    return 1;
}

// Also takes a half-built object from ed_create, where title or lines may still be null. The index
// -1 deletes the whole list.
void free_data(EdData* d) {
    if (!d) return;
    strl_delete(&d->lines, -1);
    delete[] d->title;
    delete d;
}

int ed_proc(int index, Control* c, Event* ev, int msg, int arg) {
    EdData* d = data(c);
    switch (msg) {
    case CTL_MSG_FOCUS:
        if (arg) return (c->disabled || !c->visible) ? 0 : 1;
        return 1;
    case CTL_MSG_DRAW:
        ed_draw(index, c);
        return 1;
    case CTL_MSG_DESTROY:
        free_data(d);
        // find_ed turns away a control without data, so the public functions fail instead of using
        // freed memory.
        c->data = nullptr;
        return 1;
    case CTL_MSG_INPUT:
        if (!ev) return 0;
        if (ev->v[0] == EVT_SCROLL) return scroll_input(index, c, ev);
        if (ctlx::is_key(ev)) return key_input(index, c, ev->v[2]);
        if (ctlx::is_mouse(ev)) return mouse_input(index, c, ev);
        return 0;
    case CTL_MSG_STATE:
        return -1;
    default:
        return 0;
    }
}

AttrPair g_defaults[CTL_COLOURS];

// Used by all public functions that take an editor's id. The kind must match because data() casts
// without a check.
Control* find_ed(int index, int id) {
    Control* c = ctl_find(index, id);
    return (c && c->kind == CTL_EDITOR && c->data) ? c : nullptr;
}

// ---- Files ---------------------------------------------------------------------------------

enum : long { ED_FILE_LIMIT = 64L * 1024 * 1024 }; // larger files are not remark texts

// stat follows links, so a link to a regular file counts; directories and devices do not.
bool readable_file(const std::string& name) {
    struct stat sb {};
    return !name.empty() && ::stat(name.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) &&
           ::access(name.c_str(), R_OK) == 0;
}

// "$VAR:file": the file alone, then in each directory of $VAR. Others: the name itself.
std::string resolve(const char* name, bool for_reading) {
    const std::string n(name);
    if (n.size() < 3 || n[0] != '$') return n;
    const size_t colon = n.find(':');
    // "$DIR:a.txt" gives DIR and a.txt. Without a variable name or a file name, as in "$:a" or
    // "$DIR:", the text is used as it stands.
    if (colon == std::string::npos || colon == 1 || colon + 1 >= n.size()) return n;
    const std::string var = n.substr(1, colon - 1);
    const std::string file = n.substr(colon + 1);
    if (!for_reading || readable_file(file)) {
        if (!for_reading) {
            // Saving: to where reading would find it, else the plain file name.
            const std::string found = resolve(name, true);
            // resolve also returns a name when nothing was found, so the result is tested again.
            // The inner call is for reading and cannot recurse further.
            return readable_file(found) ? found : file;
        }
        return file;
    }
    const char* list = std::getenv(var.c_str());
    if (!list) return file;
    std::string dirs(list);
    size_t start = 0;
    while (start <= dirs.size()) {
        // Both ; and : separate directories, and empty entries are skipped. With "/a;/b/" the
        // names tried are "/a/a.txt" and "/b/a.txt".
        size_t end = dirs.find_first_of(";:", start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            if (dir.back() != '/') dir.push_back('/');
            if (readable_file(dir + file)) return dir + file;
        }
        start = end + 1;
    }
    // Nothing was found; the plain name is returned and opening it decides the outcome.
    return file;
}

// The file as lines; false when it cannot be read.
bool read_lines(const std::string& name, std::vector<std::string>* out) {
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer; the type is checked on
    // the open descriptor just after.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat sb {};
    if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode) || sb.st_size > ED_FILE_LIMIT) {
        ::close(fd);
        return false;
    }
    std::string all;
    char buf[8192];
    for (;;) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        if (r == 0) break;
        all.append(buf, static_cast<size_t>(r));
        // Counted again while reading because the file may grow after fstat.
        if (static_cast<long>(all.size()) > ED_FILE_LIMIT) {
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    if (!all.empty() && all.back() == 0x1A) all.pop_back(); // DOS end-of-file mark
    out->clear();
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = all.size();
        std::string line = all.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') // DOS line ends, also doubled ones
            line.pop_back();
        // Lines are stored as C strings, so a zero byte would end the line early.
        for (char& ch : line)
            if (ch == 0) ch = ' ';
        // Over-long lines are kept as several lines rather than cut.
        do {
            // The loop body runs at least once, so an empty line is kept. A line of exactly
            // ED_LOAD_LINE characters gives one piece, with no empty one after it.
            out->push_back(line.substr(0, ED_LOAD_LINE));
            line.erase(0, std::min(line.size(), static_cast<size_t>(ED_LOAD_LINE)));
        } while (!line.empty());
        // A final newline adds no line: "a\n" is one line, "a\n\n" is two.
        start = end + 1;
    }
    if (out->empty()) out->push_back(std::string());
    return true;
}

// write may accept only part of the data, so it is repeated from where it stopped. A call broken
// off by a signal is simply tried again.
bool write_all(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t w = ::write(fd, s.data() + done, s.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

// Replace the file through a temporary one beside it, so that a failure leaves the old one.
bool write_file(const std::string& target_in, const std::string& text) {
    std::string target = target_in;
    struct stat lsb {};
    if (::lstat(target.c_str(), &lsb) == 0 && S_ISLNK(lsb.st_mode)) {
        // Called with a null buffer, realpath allocates the result, hence the free.
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target = real; // keep the link, replace what it points to
            std::free(real);
        }
    }
    struct stat sb {};
    const bool exists = ::stat(target.c_str(), &sb) == 0;
    if (exists && !S_ISREG(sb.st_mode)) return false;
    // In the same directory, so the rename stays within one file system and replaces the file in a
    // single step.
    std::string tmpl = target + ".XXXXXX";
    // mkstemp writes the final name into its argument, so it needs a writable buffer ending in
    // zero.
    std::vector<char> tmp(tmpl.begin(), tmpl.end());
    tmp.push_back(0);
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    mode_t mode;
    if (exists) {
        mode = sb.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. mkstemp creates the
        // file with mode 0600; a mask of 022 turns the usual 0666 into 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // The data must be on disk before the rename, or a crash could leave the name pointing at an
    // incomplete file.
    bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
    // close comes first in the expression so that it runs even after a failure; its own error
    // counts too.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.data(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.data());
        return false;
    }
    const size_t slash = target.rfind('/');
    // The slash is kept so that "/a.txt" gives "/" and not an empty name.
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    // Syncing the directory makes the rename itself last through a crash. The file is already
    // replaced, so a failure here does not change the result.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void store_name(EdData* d, const std::string& path) {
    d->path = path;
    // st.file holds a cut copy of at most ED_NAME_MAX characters and a closing zero; d->path keeps
    // the full name, and saving uses that.
    const size_t n = std::min(path.size(), static_cast<size_t>(ED_NAME_MAX));
    std::memcpy(d->st.file, path.data(), n);
    d->st.file[n] = 0;
}

bool replace_lines(EdData* d, const std::vector<std::string>& lines) {
    // The new list is completed before the old one is freed, so running out of memory leaves the
    // editor unchanged. Callers must run refresh_all afterwards, since row and column still belong
    // to the old text.
    StrNode* fresh = nullptr;
    for (const std::string& l : lines)
        if (strl_add(&fresh, -1, l.c_str(), 0, 0) < 0) {
            strl_delete(&fresh, -1);
            return false;
        }
    if (!fresh && strl_add(&fresh, -1, "", 0, 0) < 0) return false;
    strl_delete(&d->lines, -1);
    d->lines = fresh;
    d->line = 0;
    d->st.top = 0;
    d->st.index = 0;
    d->st.modified = 0;
    return true;
}

} // namespace

// One table shared by all editors and returned by reference, so a change of keys or tab width
// affects every one of them. The initialisers follow the order of the fields in EdKeys.
EdKeys& ed_keys() {
    static EdKeys k{
        KeyTriple{{KEY_UP, 0, 0}},    KeyTriple{{KEY_DOWN, 0, 0}},
        KeyTriple{{KEY_LEFT, 0, 0}},  KeyTriple{{KEY_RIGHT, 0, 0}},
        KeyTriple{{KEY_PGUP, 0, 0}},  KeyTriple{{KEY_PGDN, 0, 0}},
        KeyTriple{{KEY_HOME, 0, 0}},  KeyTriple{{KEY_END, 0, 0}},
        KeyTriple{{KEY_CHOME, 0, 0}}, KeyTriple{{KEY_CEND, 0, 0}},
        KeyTriple{{KEY_DEL, 0, 0}},   KeyTriple{{KEY_BACKSPACE, 0, 0}},
        KeyTriple{{KEY_ENTER, 0, 0}}, KeyTriple{{4, 11, 0}},
        KeyTriple{{15, 0, 0}},        4,
    };
    return k;
}

void ctlx::register_editor() {
    static bool made = false;
    if (!made) {
        for (auto& p : g_defaults)
            p = attr_pair_bytes(' ', 0x71, 0x07);
        // Must follow the loop, which gives all slots the same colours.
        g_defaults[ED_C_HOT] = attr_pair_bytes(' ', 0x79, 0x0F);
        g_defaults[ED_C_DISABLED] = attr_pair_bytes(' ', 0x78, 0x07);
        made = true;
    }
    ctl_register(CTL_EDITOR, ed_proc, g_defaults);
}

// Sizes and ids are checked before anything is allocated. The EdData belongs to this function
// until ctl_add succeeds and to the control after that, which decides how each failure cleans up.
int ed_create(int index, const EdTemplate* t, const char* file, const AttrPair* colours,
              const AttrPair* sb_colours, int id, int visible) {
    ctlx::register_editor();
    ctlx::register_scrollbar();
    if (!t) return -1;
    const Rect a = t->area;
    // At least two columns, as the last one is kept for the cursor and one column would leave no
    // room for text.
    if (a.col2 - a.col1 + 1 < 2 || a.row2 < a.row1) return -1;
    int cw = 0, ch = 0;
    if (ctlx::client_size(index, &cw, &ch) < 0) return -1;
    const bool framed = t->line_style != 0;
    const int tlen = t->title ? slen(t->title) : 0;
    const bool bar = t->vscroll && (a.row2 - a.row1 + 1) > 2;
    // The control's rectangle covers more than the text. An area of columns 5 to 14 and rows 3 to
    // 7 becomes 4 to 15 and 2 to 8 with a frame; without one, a scroll bar adds only column 15. A
    // title then takes one more row on top and may widen the right side.
    Rect r = framed ? Rect{a.col1 - 1, a.row1 - 1, a.col2 + 1, a.row2 + 1} : a;
    if (bar && !framed) r.col2++;
    if (tlen) {
        r.row1--;
        r.col2 = std::max(r.col2, r.col1 + tlen - 1);
    }
    if (r.col1 < 0 || r.row1 < 0 || r.col2 >= cw || r.row2 >= ch) return -1;
    // The bar's id is the editor's id plus CTL_ID_LIMIT, so the editor's own id must stay below
    // that limit.
    if (bar && id > CTL_ID_LIMIT - 1) return -1;
    auto* d = new (std::nothrow) EdData{};
    if (!d) return -1;
    bool ok = !tlen || (d->title = ctlx::dup(t->title)) != nullptr;
    // The template's lines are copied; the caller keeps its own list.
    for (const StrNode* n = t->lines; ok && n; n = n->next)
        ok = strl_add(&d->lines, -1, n->text, n->a, n->b) == 0;
    if (ok && !d->lines) ok = strl_add(&d->lines, -1, "", 0, 0) == 0;
    if (!ok) {
        free_data(d);
        return -1;
    }
    d->area = a;
    d->maxlines = std::max(0, t->maxlines);
    d->readonly = t->readonly ? 1 : 0;
    d->dlgrule = t->dlgrule ? 1 : 0;
    d->wordwrap = t->wordwrap ? 1 : 0;
    d->line_style = t->line_style;
    d->hot_pos = t->hot_pos;
    ctlx::lower_keys(d->hot_keys, t->hot_keys);
    if (!ctl_add(index, CTL_EDITOR, id, 0, r, colours, d, visible ? 1 : 0)) {
        free_data(d);
        return -1;
    }
    if (bar) {
        const int bar_id = id + CTL_ID_LIMIT;
        SbData sb{a.row2 - a.row1 - 1, 0, 1, id};
        if (sb_create(index, Point{a.col2 + 1, a.row1}, &sb, sb_colours, bar_id, visible) < 0) {
            // The control owns d by now, so it is destroyed as a whole and CTL_MSG_DESTROY frees
            // the data; calling free_data here would free it twice.
            ctl_destroy(index, id);
            return -1;
        }
        d->sb_id = bar_id;
    }
    clamp_cursor(d);
    // A file that cannot be loaded does not make creation fail. ed_load does its own drawing,
    // hence the else.
    if (file && *file)
        ed_load(index, id, file);
    else if (visible && ctl_may_draw(index))
        ctl_draw(index, id);
    return 0;
}

int ed_load(int index, int id, const char* file) {
    Control* c = find_ed(index, id);
    if (!c || !file) return -1;
    EdData* d = data(c);
    const std::string path = resolve(file, true);
    std::vector<std::string> lines;
    int result = 0;
    // On failure the old text is dropped as well, leaving an empty editor and the result -1.
    if (!read_lines(path, &lines) || !replace_lines(d, lines)) {
        replace_lines(d, {});
        if (!d->lines) strl_add(&d->lines, -1, "", 0, 0);
        result = -1;
    }
    // Stored even after a failure, so naming a file that does not exist yet and saving later with
    // a null name creates it.
    store_name(d, path);
    refresh_all(index, c);
    return result;
}

int ed_save(int index, int id, const char* file) {
    Control* c = find_ed(index, id);
    if (!c) return -1;
    EdData* d = data(c);
    // A null name means the file last loaded or saved.
    const std::string path = file ? resolve(file, false) : d->path;
    if (path.empty()) return -1;
    std::string text;
    for (StrNode* n = d->lines; n; n = n->next) {
        // Every line gets a newline, the last one too, and carriage returns were removed on
        // loading: a file "a\r\nb" is saved as "a\nb\n".
        text += n->text;
        text += '\n';
    }
    if (!write_file(path, text)) return -1;
    store_name(d, path);
    d->st.modified = 0;
    return 0;
}

int ed_line_count(int index, int id) {
    Control* c = find_ed(index, id);
    if (!c) return -1;
    EdData* d = data(c);
    d->st.lines = strl_count(d->lines);
    return d->st.lines;
}

// The live list, not a copy. It stays the editor's property, and loading or setting text frees it,
// so the pointer must not be kept across those calls.
StrNode* ed_lines(int index, int id) {
    Control* c = find_ed(index, id);
    return c ? data(c)->lines : nullptr;
}

int ed_modified(int index, int id) {
    Control* c = find_ed(index, id);
    return c ? data(c)->st.modified : -1;
}

int ed_file_name(int index, int id, char* buf, std::size_t size) {
    Control* c = find_ed(index, id);
    if (!c || !buf || size == 0) return -1;
    const std::string& p = data(c)->path;
    // A name too long for the buffer is cut, leaving room for the closing zero.
    const size_t n = std::min(p.size(), size - 1);
    std::memcpy(buf, p.data(), n);
    buf[n] = 0;
    return 0;
}

int ed_set_view(int index, int id, int top, int line, int column) {
    Control* c = find_ed(index, id);
    if (!c) return -1;
    EdData* d = data(c);
    const int count = strl_count(d->lines);
    // The wanted top holds only if the line is visible from there; otherwise refresh_all scrolls
    // to the line.
    d->st.top = std::clamp(top, 0, std::max(0, count - 1));
    d->line = std::clamp(line, 0, count - 1);
    d->st.index = index_for_col(d, cur_node(d)->text, std::max(0, column));
    refresh_all(index, c);
    return 0;
}

int ed_get_view(int index, int id, int* top, int* line, int* column) {
    Control* c = find_ed(index, id);
    if (!c) return -1;
    EdData* d = data(c);
    // Makes the returned values valid even if the text was changed since the last refresh.
    clamp_cursor(d);
    if (top) *top = d->st.top;
    if (line) *line = d->line;
    if (column) *column = d->st.col;
    return 0;
}

std::string ed_text(int index, int id) {
    Control* c = find_ed(index, id);
    if (!c) return {};
    std::string out;
    for (StrNode* n = data(c)->lines; n; n = n->next) {
        // Newlines go between lines only, unlike in ed_save, so the result has none at the end.
        if (n != data(c)->lines) out += '\n';
        out += n->text;
    }
    return out;
}

int ed_set_text(int index, int id, const char* text) {
    Control* c = find_ed(index, id);
    if (!c || !text) return -1;
    std::vector<std::string> lines;
    std::string cur;
    for (const char* p = text; *p; p++) {
        if (*p == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else if (*p != '\r') {
            cur.push_back(*p);
        }
    }
    // The text after the last newline is always a line, even when empty: "a\n" gives "a" and an
    // empty line, and ed_text then returns "a\n" again.
    lines.push_back(cur);
    if (!replace_lines(data(c), lines)) return -1;
    refresh_all(index, c);
    return 0;
}

int ed_set_readonly(int index, int id, int on) {
    Control* c = find_ed(index, id);
    if (!c) return -1;
    // Blocks editing keys only; ed_load and ed_set_text still replace the text.
    data(c)->readonly = on ? 1 : 0;
    return 0;
}

int ed_set_maxlines(int index, int id, int maxlines) {
    Control* c = find_ed(index, id);
    if (!c) return -1;
    // Existing lines above a lowered limit stay; the limit only stops keys from adding more, and
    // loading ignores it.
    data(c)->maxlines = std::max(0, maxlines);
    return 0;
}
