// Feeds arbitrary bytes to the editor as a text file: load, draw, a few edits, save, and the
// saved file must read back as the same lines. The desktop runs once on the in-memory console.
#include "ui/console_headless.h"
#include "ui/controls.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

struct Setup {
    std::string dir;
    int win = -1;
};

Setup& setup() {
    static Setup s = [] {
        Setup r;
        char tmpl[] = "/tmp/fuzz-editor-XXXXXX";
        const char* d = mkdtemp(tmpl);
        if (!d) abort();
        r.dir = d;
        headless_install(25, true, 3);
        if (ui_open(nullptr) != 0) abort();
        ui_register_controls();
        const Rect rect{2, 2, 60, 16};
        r.win = vp_create(&rect, BORDER | VP_OPEN, "Text", nullptr, vp_default_proc);
        if (r.win < 0) abort();
        return r;
    }();
    return s;
}

std::string slurp(const std::string& name) {
    std::string out;
    FILE* f = fopen(name.c_str(), "rb");
    if (!f) abort();
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup& s = setup();
    const std::string in = s.dir + "/in.txt", out = s.dir + "/out.txt";
    FILE* f = fopen(in.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);

    // The first byte chooses the editor's options, so that wrap, limits and the frame vary.
    const int opt = size ? data[0] : 0;
    EdTemplate t{};
    t.title = (opt & 1) ? "Bemerkung" : nullptr;
    t.area = Rect{2, 2, 2 + 10 + (opt >> 4) * 3, 9};
    t.maxlines = (opt & 2) ? 5 : 0;
    t.wordwrap = (opt & 4) ? 1 : 0;
    t.line_style = (opt & 8) ? (LINE_V_SINGLE | LINE_H_SINGLE) : 0;
    t.hot_pos = -1;
    t.vscroll = 1;
    const int id = 10000;
    if (ed_create(s.win, &t, nullptr, nullptr, nullptr, id, 1) != 0) abort();
    if (ctl_focus(s.win, id, 1) != 0) abort();

    if (ed_load(s.win, id, in.c_str()) != 0) abort(); // any regular file loads
    ctl_draw(s.win, id);
    const int n = ed_line_count(s.win, id);
    if (n < 1) abort();

    // Walk and edit through the loaded text the way a user would.
    static const int keys[] = {KEY_END, KEY_PGUP,  KEY_DOWN,      KEY_RIGHT, KEY_DEL, 'x', KEY_CEND,
                               ' ',     KEY_ENTER, KEY_BACKSPACE, KEY_PGDN,  KEY_UP,  4,   KEY_LEFT,
                               '\t',    15,        KEY_HOME};
    for (int k : keys) {
        Event e{};
        e[0] = EVT_KEY;
        e[1] = s.win;
        e[2] = k;
        ctl_route_input(s.win, &e);
    }
    for (StrNode* l = ed_lines(s.win, id); l; l = l->next)
        for (const char* p = l->text; *p; ++p)
            if (*p == '\n') abort(); // lines never hold a line feed

    if (ed_save(s.win, id, out.c_str()) != 0) abort();
    if (ed_modified(s.win, id) != 0) abort();
    std::string expect;
    for (StrNode* l = ed_lines(s.win, id); l; l = l->next) {
        expect += l->text;
        expect += '\n';
    }
    if (slurp(out) != expect) abort();
    // What was saved loads back as the same lines, except for carriage returns that editing left
    // at a line's end: the loader takes those for DOS line ends.
    std::string lines;
    for (StrNode* l = ed_lines(s.win, id); l; l = l->next) {
        std::string t = l->text;
        while (!t.empty() && t.back() == '\r')
            t.pop_back();
        lines += t + '\n';
    }
    if (ed_load(s.win, id, out.c_str()) != 0) abort();
    std::string again;
    for (StrNode* l = ed_lines(s.win, id); l; l = l->next) {
        again += l->text;
        again += '\n';
    }
    if (again != lines) abort();

    ctl_destroy(s.win, id);
    Event e{};
    while (evt_get(&e, 0, 0))
        evt_dispatch(&e);
    return 0;
}
