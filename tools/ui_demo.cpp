// Tries the terminal layer by hand: a framed box, the last key and the last mouse event.
// Usage: ui-demo [25|43|50]; ESC ends, F2 shows a dialog with one control of every kind.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/controls.h"
#include "ui/cp850.h"
#include "ui/desktop.h"
#include "ui/ui.h"

namespace {

// Writes a string at one screen position. The string must already be in code page 850, so UTF-8
// text goes through utf8_to_cp850 first. Only the attribute is put into the cell, in the high
// byte; the low byte, where fill puts its character, stays zero here.
void text(int row, int col, const std::string& cp850, int attr) {
    ScrArgs a{};
    a.scr_row1 = row;
    a.scr_col1 = col;
    a.scr_data = const_cast<char*>(cp850.c_str());
    a.cell = attr << 8;
    desktop(SCR, SCR_WRITE_STR, &a);
}

// Fills a rectangle whose two corners both belong to it, so equal corners mean one single cell.
// The cell holds the attribute in the high byte and the character in the low byte: 0xB1 with
// attribute 0x17 gives 0x17B1.
void fill(int r1, int c1, int r2, int c2, int ch, int attr) {
    ScrArgs a{};
    a.scr_row1 = r1, a.scr_col1 = c1, a.scr_row2 = r2, a.scr_col2 = c2;
    a.cell = (attr << 8) | ch;
    desktop(SCR, SCR_FILL, &a);
}

// Single frame: corners and lines of code page 850.
void frame(int r1, int c1, int r2, int c2, int attr) {
    // Blanking the whole box has to come first, since it also covers the border cells drawn next.
    fill(r1, c1, r2, c2, ' ', attr);
    fill(r1, c1 + 1, r1, c2 - 1, 0xC4, attr);
    fill(r2, c1 + 1, r2, c2 - 1, 0xC4, attr);
    fill(r1 + 1, c1, r2 - 1, c1, 0xB3, attr);
    fill(r1 + 1, c2, r2 - 1, c2, 0xB3, attr);
    // The edges above stop one cell short, so each corner is set by a fill of one cell.
    fill(r1, c1, r1, c1, 0xDA, attr);
    fill(r1, c2, r1, c2, 0xBF, attr);
    fill(r2, c1, r2, c1, 0xC0, attr);
    fill(r2, c2, r2, c2, 0xD9, attr);
}

// Shows a status line made from up to six numbers; a format that uses fewer ignores the rest. The
// text is padded or cut to 50 columns, so a short line wipes out a longer one shown before. From
// column 4 it ends at column 53, inside the frame whose right edge is column 56.
void line(int row, const char* fmt, int a, int b = 0, int c = 0, int d = 0, int e = 0, int f = 0) {
    char buf[80];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d, e, f);
    std::string s = buf;
    s.resize(50, ' ');
    text(row, 4, s, 0x1F);
}

// The second screen: a dialog with one control of every kind, driven by the toolkit.
std::string cp(const char* utf8) {
    return utf8_to_cp850(utf8);
}

// Window of the running dialog, -1 before there is one. The callback is not handed the window, so
// this must be set before dlg_run starts.
int g_dialog = -1;
StrNode* g_items = nullptr;

// Shows the latest event in the text control 9003, which controls_screen has to create first.
// Numbers of up to five digits keep the line at 24 columns: 12 + 1 + 5 + 1 + 5.
void show_event(const char* what, int a, int b) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%-12s %5d %5d", what, a, b);
    sto_set_text(g_dialog, 9003, buf);
}

// Decides after each message whether the dialog goes on: DLG_STAY keeps it open, DLG_OK and
// DLG_CANCEL end it. The events are also echoed on the screen, with the two numbers taken from
// different slots depending on the kind of event.
int demo_callback(int message, Event* ev, void*) {
    if (message == DLG_OK) {
        // Does not end the dialog itself. The marked push button gets a "pressed" event, and the
        // EVT_BUTTON case below then decides by its id, just as after a real press.
        btn_press_marked(g_dialog, CTL_PUSH);
        return DLG_STAY;
    }
    if (message != DLG_EVENT || !ev) return message == DLG_CANCEL ? DLG_CANCEL : DLG_STAY;
    const Event& e = *ev;
    switch (e[0]) {
    case EVT_BUTTON:
        show_event("Knopf", e[3], e[5]);
        // OK (3000) closes only if the field check returns 0; otherwise the user stays in the
        // dialog. Cancel (3001) skips the check.
        if (e[5] == BTN_EV_PRESSED && e[3] == 3000)
            return dlg_check_fields(g_dialog) == 0 ? DLG_OK : DLG_STAY;
        if (e[5] == BTN_EV_PRESSED && e[3] == 3001) return DLG_CANCEL;
        break;
    case EVT_LIST:
        show_event("Liste", e[4], e[5]);
        break;
    case EVT_PROMPTER:
        show_event("Feld", e[2], e[3]);
        break;
    case EVT_CONTROL:
        show_event("Fokus", e[3], e[5]);
        break;
    default:
        break;
    }
    return DLG_STAY;
}

// Builds the dialog, runs it and takes everything down again. It opens the desktop itself, so the
// caller must have closed its own before. The result serves as exit status: 1 if the desktop or
// window could not be opened, 0 however the dialog ended.
int controls_screen(int lines) {
    DeskRecord desk{};
    desk.desk_lines = lines;
    desk.mouse = 1;
    desk.dclick_time = 500;
    if (ui_open(&desk) != 0) return 1;
    ui_register_controls();
    Rect r{1, 1, 75, 21};
    const int w = vp_create(&r, BORDER | SHADOW | VP_DIALOG, "Steuerelemente", nullptr, dlg_proc);
    if (w < 0) {
        // The screen is given back first, so that the message appears on the ordinary terminal.
        ui_close();
        std::fprintf(stderr, "%s\n",
                     cp("Konnte Fenster nicht anlegen - zu wenig Speicher?").c_str());
        return 1;
    }
    g_dialog = w;
    // Strings built here are kept in local variables up to the end of the function, so the
    // pointers in the templates stay valid while the dialog runs.
    const std::string head = cp("TAB/SHIFT+TAB Felder, LEERTASTE Auswahl, RETURN Fertig, ESC Ende");
    StoTemplate title{head.c_str(), 0, 0, 0};
    sto_create(w, Point{2, 0}, &title, nullptr, 9000, 1);
    StoTemplate rule{nullptr, 33, 0, 72};
    sto_create(w, Point{1, 1}, &rule, nullptr, 9001, 1);

    PrmTemplate date{"Datum:  ", "99:99:9999",
                     nullptr,    nullptr,
                     nullptr,    nullptr,
                     0,          0,
                     0,          {key_alt_letter('d'), 0, 0}};
    prm_create(w, Point{2, 3}, &date, nullptr, 7000, 1);
    prm_set(w, 7000, "01:02:1996");
    PrmTemplate amount{"Menge:  ", "9999.99", "9999.99", "0.01", nullptr,
                       nullptr,    0,         0,         0,      {key_alt_letter('m'), 0, 0}};
    prm_create(w, Point{2, 4}, &amount, nullptr, 7001, 1);
    const std::string mask(65, 'X');
    PrmTemplate name{"Name:   ", mask.c_str(), nullptr, nullptr, nullptr,
                     nullptr,    REQ,          30,      0,       {key_alt_letter('n'), 0, 0}};
    prm_create(w, Point{2, 5}, &name, nullptr, 7002, 1);

    // Converted before btn_create measures it with strlen: in code page 850 the text has 16 bytes
    // for 16 columns, in UTF-8 it would count 17.
    const std::string check = cp("Düngung erfassen");
    BtnTemplate box{check.c_str(), 0, 0, {key_alt_letter('u'), 0, 0}};
    btn_create(w, Point{2, 7}, &box, nullptr, CTL_CHECK, 5000, 0, 1);
    BtnTemplate r1{"Gartling", BTN_CHECKED, 0, {key_alt_letter('g'), 0, 0}};
    BtnTemplate r2{"Kultur", 0, 0, {key_alt_letter('k'), 0, 0}};
    // Both radio buttons carry group 1, and the first one starts checked.
    btn_create(w, Point{2, 9}, &r1, nullptr, CTL_RADIO, 4001, 1, 1);
    btn_create(w, Point{2, 10}, &r2, nullptr, CTL_RADIO, 4002, 1, 1);

    const char* plants[] = {"Acer campestre",  "Betula pendula",  "Carpinus betulus",
                            "Fagus sylvatica", "Ilex aquifolium", "Picea abies",
                            "Quercus robur",   "Rosa canina",     "Sorbus aucuparia",
                            "Taxus baccata",   "Tilia cordata",   "Ulmus glabra"};
    // The list starts empty and strl_add sets its head through the pointer, so the template may
    // take g_items only after this loop.
    for (const char* p : plants)
        strl_add(&g_items, -1, p, 0, 0);
    LbTemplate lb{};
    lb.title = "Kulturen";
    lb.list = g_items;
    lb.area = Rect{46, 4, 72, 9};
    lb.line_style = 17;
    lb.hot_pos = 0;
    lb.scroll = 1;
    lb.multiple = 1;
    lb.hot_keys[0] = key_alt_letter('l');
    lb_create(w, &lb, nullptr, nullptr, 6000, 1);

    EdTemplate ed{};
    ed.title = "Bemerkung";
    ed.area = Rect{3, 14, 40, 18};
    ed.maxlines = 20;
    ed.wordwrap = 1;
    ed.line_style = 17;
    ed.hot_pos = 0;
    ed.vscroll = 1;
    ed.hot_keys[0] = key_alt_letter('b');
    ed_create(w, &ed, nullptr, nullptr, nullptr, 10000, 1);
    ed_set_text(w, 10000,
                cp("Ein Text über mehrere Zeilen,\nmit Zeilenumbruch am rechten Rand.").c_str());

    StoTemplate frame_box{"Ereignis", 17, 4, 28};
    sto_create(w, Point{48, 13}, &frame_box, nullptr, 9002, 1);
    StoTemplate last{"-", 0, 0, 0};
    sto_create(w, Point{48, 14}, &last, nullptr, 9003, 1);

    BtnTemplate ok{"OK", BTN_DEFAULT, 0, {key_alt_letter('o'), 15, 0}};
    BtnTemplate cancel{"Abbrechen", 0, 0, {key_alt_letter('a'), 0, 0}};
    btn_create(w, Point{46, 19}, &ok, nullptr, CTL_PUSH, 3000, 0, 1);
    btn_create(w, Point{56, 19}, &cancel, nullptr, CTL_PUSH, 3001, 0, 1);

    dlg_set_modal(w, DLG_MODAL_MODE);
    dlg_run(nullptr, w, demo_callback);
    // The list box was given the nodes of g_items, so its window goes before the nodes are
    // deleted.
    vp_destroy(w);
    strl_delete(&g_items, -1);
    ui_close();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    DeskRecord desk{};
    // Text that is not a number becomes 0 and is treated like a missing argument: the desktop
    // picks the number of lines.
    desk.desk_lines = argc > 1 ? std::atoi(argv[1]) : 0;
    if (desk.desk_lines != 0 && desk.desk_lines != 25 && desk.desk_lines != 43 &&
        desk.desk_lines != 50) {
        std::fprintf(stderr, "Aufruf: ui-demo [25|43|50]\n");
        return 1;
    }
    desk.mouse = 1;
    desk.dclick_time = 500;
    // The record carries the wishes in and the result out. The code below relies on desk_lines now
    // being the real number of rows, for instance 25 giving 24 as the last row to fill.
    desktop(DESK, DESK_OPEN, &desk);

    fill(0, 0, desk.desk_lines - 1, 79, 0xB1, 0x17);
    frame(1, 2, 7, 56, 0x1F);
    text(2, 4, utf8_to_cp850("Düngung Größe Maßnahme"), 0x1E);
    line(3, "Taste: 0x%04X", 0);
    line(4, "Maus: Zeile %d Spalte %d Tasten %d%d%d Art %d", 0, 0, 0, 0, 0, 0);
    char info[80];
    std::snprintf(info, sizeof info, "Zeilen %d  Farbe %d  Maustasten %d", desk.desk_lines,
                  desk.colour, desk.mouse);
    text(5, 4, info, 0x1B);
    // The arrows are control codes in CP850 cells (scroll-bar glyphs), so they are written as
    // bytes.
    text(6, 4, "ESC Ende, F2 Dialog. \x1E\x1F\x11\x10 " + utf8_to_cp850("░▒▓█ ═║╔╗╚╝"), 0x17);
    ScrArgs cur{};
    cur.scr_row1 = 3;
    cur.scr_col1 = 20;
    desktop(SCR, SCR_CURSOR, &cur);
    desktop(SCR, SCR_FLUSH, nullptr);

    // Polls mouse and keyboard in turn. After any input the screen is flushed and both are asked
    // again at once, so waiting input is worked off before the loop pauses.
    for (;;) {
        bool any = false;
        MouseRecord m{};
        if (desktop(MOU, MOU_READ, &m)) {
            line(4, "Maus: Zeile %d Spalte %d Tasten %d%d%d Art %d", m.row, m.col, m.button1,
                 m.button2, m.button3, m.kind);
            any = true;
        }
        int key[2] = {0, 0};
        if (desktop(KB, KB_READ, key)) {
            if (key[0] == KEY_ESC) break;
            if (key[0] == KEY_F2) {
                // The dialog screen opens a desktop of its own, so this one is closed first;
                // returning directly avoids the second close after the loop.
                desktop(DESK, DESK_CLOSE, nullptr);
                return controls_screen(desk.desk_lines);
            }
            line(3, "Taste: 0x%04X", key[0]);
            any = true;
        }
        if (any) {
            desktop(SCR, SCR_FLUSH, nullptr);
            continue;
        }
        // Only an idle turn waits, for 50 ms, which keeps the loop from using the processor all
        // the time.
        int ms[1] = {50};
        desktop(WAIT, 0, ms);
    }
    desktop(DESK, DESK_CLOSE, nullptr);
    return 0;
}
