// String lists: doubly linked owned texts, the content of list boxes and editors.
#include "ui/controls.h"

#include <cstring>
#include <new>

namespace {

// A copy cut at the first line feed; null without memory.
char* copy_line(const char* text) {
    const char* lf = std::strchr(text, '\n');
    std::size_t n = lf ? static_cast<std::size_t>(lf - text) : std::strlen(text);
    char* s = new (std::nothrow) char[n + 1];
    if (!s) return nullptr;
    std::memcpy(s, text, n);
    s[n] = 0;
    return s;
}

void free_node(StrNode* n) {
    delete[] n->text;
    delete n;
}

} // namespace

int strl_add(StrNode** list, int pos, const char* text, int a, int b) {
    if (!list || !text) return -1;
    char* s = copy_line(text);
    if (!s) return -1;
    StrNode* n = new (std::nothrow) StrNode{s, 0, 0, a, b, nullptr, nullptr};
    if (!n) {
        delete[] s;
        return -1;
    }
    StrNode* at = pos < 0 ? nullptr : strl_nth(*list, pos);
    if (at) {
        n->next = at;
        n->prev = at->prev;
        if (at->prev)
            at->prev->next = n;
        else
            *list = n;
        at->prev = n;
        return 0;
    }
    int count = 0;
    StrNode* last = strl_last(*list, &count);
    if (last) {
        last->next = n;
        n->prev = last;
    } else {
        *list = n;
    }
    return 0;
}

int strl_delete(StrNode** list, int pos) {
    if (!list) return -1;
    if (pos == -1) {
        StrNode* n = *list;
        while (n) {
            StrNode* next = n->next;
            free_node(n);
            n = next;
        }
        *list = nullptr;
        return 0;
    }
    StrNode* n = pos < 0 ? nullptr : strl_nth(*list, pos);
    if (!n) return -1;
    if (n->prev)
        n->prev->next = n->next;
    else
        *list = n->next;
    if (n->next) n->next->prev = n->prev;
    free_node(n);
    return 0;
}

StrNode* strl_nth(StrNode* list, int pos) {
    if (pos < 0) return nullptr;
    StrNode* n = list;
    while (n && pos > 0) {
        n = n->next;
        pos--;
    }
    return n;
}

StrNode* strl_last(StrNode* list, int* count) {
    int c = -1;
    StrNode* last = nullptr;
    for (StrNode* n = list; n; n = n->next) {
        last = n;
        c++;
    }
    if (count) *count = c;
    return last;
}

int strl_count(const StrNode* list) {
    int c = 0;
    for (const StrNode* n = list; n; n = n->next)
        c++;
    return c;
}

int strl_set(StrNode* node, const char* text) {
    if (!node || !text) return -1;
    char* s = copy_line(text);
    if (!s) return -1;
    delete[] node->text;
    node->text = s;
    return 0;
}

int strl_index(const StrNode* list, const StrNode* node) {
    int i = 0;
    for (const StrNode* n = list; n; n = n->next, i++)
        if (n == node) return i;
    return -1;
}
