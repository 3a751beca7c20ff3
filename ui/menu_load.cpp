// Menu definitions: built from the compiled menu table, copied and freed. Every item and its text
// is a private allocation, so a definition outlives the table record and the caller's copy.
#include "ui/menu.h"

#include <cstring>
#include <new>

namespace {

char* copy_text(const char* s) {
    if (!s) return nullptr;
    const std::size_t n = std::strlen(s);
    char* t = new (std::nothrow) char[n + 1];
    if (t) std::memcpy(t, s, n + 1);
    return t;
}

// A private copy of an item, or null when out of memory or the item has no text.
MenuItem* copy_item(const MenuItem& src) {
    if (!src.text) return nullptr;
    MenuItem* it = new (std::nothrow) MenuItem(src);
    if (!it) return nullptr;
    it->text = copy_text(src.text);
    if (!it->text) {
        delete it;
        return nullptr;
    }
    return it;
}

void free_item(MenuItem* it) {
    if (!it) return;
    delete[] it->text;
    delete it;
}

// The item of a table record. In bar items the words at offsets 16 and 24 hold arbitrary values
// and are not read.
MenuItem from_record(const ResMenuItem& r, bool bar_item) {
    MenuItem it{};
    it.text = const_cast<char*>(r.text); // only read by copy_item
    it.command = r.command;
    it.hot_pos = r.hot_pos;
    it.disabled = r.value3 != 0;
    it.separator = bar_item ? 0 : (r.separator != 0);
    it.checkable = r.value5 != 0;
    it.checked = bar_item ? 0 : (r.value6 != 0);
    it.action = nullptr;
    return it;
}

} // namespace

int menu_load(const ResHeader* h, int id, MenuDef* out) {
    if (!out) return -1;
    const ResMenu* rec = res_find_menu(h, id);
    if (!rec) return -1;
    MenuDef d{};
    MenuItem bar = from_record(rec->bar, true);
    bar.command = rec->id; // the record's id is the bar item's id
    d.bar = copy_item(bar);
    if (!d.bar) return -1;
    for (int i = 0; i < MENU_ITEMS && rec->sub[i]; ++i) {
        d.sub[i] = copy_item(from_record(*rec->sub[i], false));
        if (!d.sub[i]) {
            menu_free_def(&d);
            return -1;
        }
    }
    for (int i = 0; i < 3; ++i)
        d.hot_keys[i] = rec->hot_keys[i];
    *out = d;
    return 0;
}

int menu_copy_def(const MenuDef* src, MenuDef* out) {
    if (!src || !out || !src->bar) return -1;
    MenuDef d{};
    d.bar = copy_item(*src->bar);
    if (!d.bar) return -1;
    for (int i = 0; i < MENU_ITEMS && src->sub[i]; ++i) {
        d.sub[i] = copy_item(*src->sub[i]);
        if (!d.sub[i]) {
            menu_free_def(&d);
            return -1;
        }
    }
    for (int i = 0; i < 3; ++i)
        d.hot_keys[i] = src->hot_keys[i];
    *out = d;
    return 0;
}

void menu_free_def(MenuDef* def) {
    if (!def) return;
    free_item(def->bar);
    for (MenuItem*& it : def->sub)
        free_item(it);
    *def = MenuDef{};
}
