// Lookups in the compiled resource tables: a linear scan from the start of the table to its end
// record, first match wins.
#include "ui/resources.h"

#include <cstring>

const ResHeader* res_header = &res_program;

namespace {

bool header_ok(const ResHeader* h) {
    return h != nullptr && h->magic == RES_MAGIC;
}

template <typename R> const R* scan(const R* table, int id) {
    if (table == nullptr || id == RES_TABLE_END) return nullptr;
    for (; table->id != RES_TABLE_END; ++table)
        if (table->id == id) return table;
    return nullptr;
}

} // namespace

const ResButton* res_find_button(const ResHeader* h, int table, int id) {
    if (!header_ok(h)) return nullptr;
    switch (table) {
    case RES_PUSH_BUTTONS:
        return scan(h->push_buttons, id);
    case RES_RADIO_BUTTONS:
        return scan(h->radio_buttons, id);
    case RES_CHECK_BOXES:
        return scan(h->check_boxes, id);
    default:
        return nullptr;
    }
}

const ResPrompter* res_find_prompter(const ResHeader* h, int id) {
    return header_ok(h) ? scan(h->prompters, id) : nullptr;
}

const ResListBox* res_find_list_box(const ResHeader* h, int id) {
    return header_ok(h) ? scan(h->list_boxes, id) : nullptr;
}

const ResStatic* res_find_static(const ResHeader* h, int id) {
    return header_ok(h) ? scan(h->statics, id) : nullptr;
}

const ResString* res_find_string(const ResHeader* h, int id) {
    return header_ok(h) ? scan(h->strings, id) : nullptr;
}

const ResMenu* res_find_menu(const ResHeader* h, int id) {
    return header_ok(h) ? scan(h->menus, id) : nullptr;
}

const ResDialog* res_find_dialog(const ResHeader* h, int id) {
    return header_ok(h) ? scan(h->dialogs, id) : nullptr;
}

const ResEditor* res_find_editor(const ResHeader* h, int id) {
    return header_ok(h) ? scan(h->editors, id) : nullptr;
}

const char* res_text(const ResHeader* h, int id) {
    const ResString* s = res_find_string(h, id);
    // A record without text reads as the empty text rather than a null the caller would copy.
    return s == nullptr ? nullptr : (s->text != nullptr ? s->text : "");
}

int res_string(const ResHeader* h, int id, char* buf, std::size_t size) {
    const char* t = res_text(h, id);
    if (t == nullptr || buf == nullptr || size == 0) return -1;
    std::size_t n = std::strlen(t);
    if (n > size - 1) n = size - 1;
    std::memcpy(buf, t, n);
    buf[n] = '\0';
    return 0;
}

int res_string(const ResHeader* h, int id, char* buf) {
    return res_string(h, id, buf, RES_STRING_MAX);
}

void res_error(const char** message, int* line) {
    // The compiled tables cannot fail to parse, so there is never an error to report.
    if (message != nullptr) *message = "";
    if (line != nullptr) *line = 0;
}
