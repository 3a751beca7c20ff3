// Dialogs from the compiled tables: the per-table readers that fill the creators' templates, and
// dlg_load, which builds a dialog window and its controls from a dialog record.
#include "ui/controls.h"
#include "ui/resources.h"

namespace {

// Copied element by element because the tables use int32_t and the templates int.
void copy_keys(int out[3], const int32_t in[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = in[i];
}

// The table a button entry of this kind reads, -1 for other kinds.
int button_table(int kind) {
    switch (kind) {
    case CTL_PUSH:
        return RES_PUSH_BUTTONS;
    case CTL_RADIO:
    case CTL_RADIO_GROUP:
        return RES_RADIO_BUTTONS;
    case CTL_CHECK:
        return RES_CHECK_BOXES;
    default:
        return -1;
    }
}

// Creates the control of one list entry; 1 created, 0 skipped (a kind lists do not carry), -1
// failed. group is the radio group of the entry (already counted by the caller).
int create_entry(const ResHeader* h, int index, const ResControl& e, int group) {
    // Columns come before rows in Point, as they do in Rect.
    const Point at{e.col, e.row};
    switch (e.kind) {
    case CTL_PUSH:
    case CTL_RADIO:
    case CTL_RADIO_GROUP:
    case CTL_CHECK: {
        BtnTemplate t{};
        if (res_read_button(h, button_table(e.kind), e.id, &t) < 0) return -1;
        // A group entry is itself a button: it becomes an ordinary radio button, the first of the
        // group it opens. Other button kinds get group number 0.
        const int kind = e.kind == CTL_RADIO_GROUP ? CTL_RADIO : e.kind;
        return btn_create(index, at, &t, nullptr, kind, e.id, kind == CTL_RADIO ? group : 0, 1) < 0
                   ? -1
                   : 1;
    }
    case CTL_PROMPTER: {
        PrmTemplate t{};
        if (res_read_prompter(h, e.id, &t) < 0) return -1;
        return prm_create(index, at, &t, nullptr, e.id, 1) < 0 ? -1 : 1;
    }
    case CTL_LISTBOX: {
        LbTemplate t{};
        // List boxes and editors take their position through the template's area, so it is passed
        // to the reader here instead of to the creator.
        if (res_read_list_box(h, e.id, e.col, e.row, &t) < 0) return -1;
        return lb_create(index, &t, nullptr, nullptr, e.id, 1) < 0 ? -1 : 1;
    }
    case CTL_STATIC: {
        StoTemplate t{};
        if (res_read_static(h, e.id, &t) < 0) return -1;
        return sto_create(index, at, &t, nullptr, e.id, 1) < 0 ? -1 : 1;
    }
    case CTL_EDITOR: {
        EdTemplate t{};
        if (res_read_editor(h, e.id, e.col, e.row, &t) < 0) return -1;
        return ed_create(index, &t, nullptr, nullptr, nullptr, e.id, 1) < 0 ? -1 : 1;
    }
    default:
        // dlg_load stops only on negative results, so an unlisted kind is left out and the rest of
        // the dialog is still built.
        return 0;
    }
}

} // namespace

// An unknown id or a null out gives -1 and leaves the template untouched; the other readers below
// keep the same rule. On success the whole template is reset first, so nothing from an earlier use
// survives.
int res_read_button(const ResHeader* h, int table, int id, BtnTemplate* out) {
    const ResButton* r = res_find_button(h, table, id);
    if (!r || !out) return -1;
    *out = BtnTemplate{};
    out->text = r->text;
    out->state = 0;
    out->hot_pos = r->hot_pos;
    copy_keys(out->hot_keys, r->hot_keys);
    return 0;
}

int res_read_prompter(const ResHeader* h, int id, PrmTemplate* out) {
    const ResPrompter* r = res_find_prompter(h, id);
    if (!r || !out) return -1;
    *out = PrmTemplate{};
    out->title = r->title;
    out->mask = r->mask;
    out->high = r->high;
    out->low = r->low;
    // The buffer and the callback do not come from the record; both start out null.
    out->buffer = nullptr;
    out->callback = nullptr;
    out->options = r->options;
    out->window = r->window;
    out->hot_pos = r->hot_pos;
    copy_keys(out->hot_keys, r->hot_keys);
    return 0;
}

int res_read_list_box(const ResHeader* h, int id, int col, int row, LbTemplate* out) {
    const ResListBox* r = res_find_list_box(h, id);
    if (!r || !out) return -1;
    *out = LbTemplate{};
    out->title = r->title;
    out->list = nullptr;
    // The corners are inclusive, hence the - 1: column 5 with width 20 ends at column 24.
    out->area = Rect{col, row, col + r->width - 1, row + r->height - 1};
    out->current = 0;
    out->line_style = r->line_style;
    out->hot_pos = r->hot_pos;
    out->scroll = r->scroll;
    out->multiple = r->multiple;
    out->top = 0;
    out->last_click = 0;
    copy_keys(out->hot_keys, r->hot_keys);
    return 0;
}

int res_read_static(const ResHeader* h, int id, StoTemplate* out) {
    const ResStatic* r = res_find_static(h, id);
    if (!r || !out) return -1;
    *out = StoTemplate{};
    out->text = r->text;
    out->line_style = r->line_style;
    out->height = r->height;
    out->width = r->width;
    return 0;
}

int res_read_editor(const ResHeader* h, int id, int col, int row, EdTemplate* out) {
    const ResEditor* r = res_find_editor(h, id);
    if (!r || !out) return -1;
    *out = EdTemplate{};
    out->title = r->title;
    out->lines = nullptr;
    // Inclusive corners, as for list boxes: row 3 with height 6 ends at row 8.
    out->area = Rect{col, row, col + r->width - 1, row + r->height - 1};
    out->maxlines = r->maxlines;
    out->readonly = r->readonly;
    out->dlgrule = r->dlgrule;
    out->wordwrap = r->wordwrap;
    out->line_style = r->line_style;
    out->hot_pos = r->hot_pos;
    out->vscroll = r->vscroll;
    out->hscroll = 0; // editors never get a horizontal bar
    copy_keys(out->hot_keys, r->hot_keys);
    return 0;
}

// Builds the window hidden and stores its index in *index; showing it is left to dlg_run. It
// returns 0 on success and -1 on failure.
int dlg_load(const ResHeader* h, int id, int* index) {
    // Set before anything can fail, so the caller finds -1 there after every failure and never a
    // stale index.
    if (index) *index = -1;
    const ResDialog* d = res_find_dialog(h, id);
    if (!d || !index) return -1;
    const Rect r{d->col1, d->row1, d->col2, d->row2};
    // VP_DIALOG is added whatever flags the record has, because dlg_proc ignores windows without
    // it. No callback is given here; until dlg_run sets one, call_back falls back to the default.
    const int w = vp_create(&r, d->flags | VP_DIALOG, d->title, nullptr, dlg_proc);
    if (w < 0) return -1;
    // The window is not open yet, so the creators draw nothing; the dialog draws itself whole
    // when it is shown.
    int group = 0;
    bool ok = true;
    // A record without a control list still loads, but dlg_run refuses a window that has no
    // controls.
    if (d->controls) {
        // The list has no count; it must end with an entry whose id is RES_LIST_END.
        for (const ResControl* e = d->controls; e->id != RES_LIST_END; ++e) {
            // Counted before the entry is created, so the opening button belongs to the new group.
            // A list of group, radio, group, radio gets the numbers 1, 1, 2, 2; radio buttons
            // before the first group entry get 0.
            if (e->kind == CTL_RADIO_GROUP) ++group;
            if (create_entry(h, w, *e, group) < 0) {
                ok = false;
                break;
            }
        }
    }
    if (!ok) {
        // One failed entry undoes the whole dialog, so the caller never receives a partly filled
        // window.
        vp_destroy(w);
        return -1;
    }
    *index = w;
    return 0;
}
