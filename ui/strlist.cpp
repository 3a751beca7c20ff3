// String lists: doubly linked owned texts, the content of list boxes and editors.
//
// Every list has one StrListIndex, made with its first node and freed with its last, that all its
// nodes point to. It holds the last node and the number of nodes (appends and counts from the
// head take no walk), the marked nodes as a second chain in list order, and per value `a` the
// number of nodes and of marked nodes. Invariants, kept by every function here: a node is in the
// marked chain exactly when its mark is set, the chain runs in list order, and the counts equal
// what a walk of the list would find.
#include "ui/controls.h"

#include <cstring>
#include <new>
#include <unordered_map>

struct StrListIndex {
    struct Counts {
        int lines = 0;
        int marked = 0;
    };
    StrNode* last = nullptr;
    int lines = 0;
    StrNode* first_marked = nullptr;
    StrNode* last_marked = nullptr;
    std::unordered_map<int, Counts> values;
};

// The only code that links nodes and sets their marks.
struct StrListKeeper {
    static StrNode* make(char* text, int a, int b) {
        return new (std::nothrow) StrNode(text, a, b);
    }
    static void free_node(StrNode* n) {
        delete[] n->text;
        delete n;
    }

    static StrListIndex* index_of(const StrNode* n) { return n ? n->index_ : nullptr; }
    static bool marked(const StrNode* n) { return n && n->mark_; }

    // Takes n into the index of *list (a new one for an empty list). False without memory; the
    // list is then unchanged.
    static bool enter(StrNode** list, StrNode* n) {
        StrListIndex* ix = *list ? (*list)->index_ : new (std::nothrow) StrListIndex;
        if (!ix) return false;
        try {
            ++ix->values[n->a].lines;
        } catch (const std::bad_alloc&) {
            if (!*list) delete ix;
            return false;
        }
        ++ix->lines;
        n->index_ = ix;
        return true;
    }

    static void link_before(StrNode** list, StrNode* n, StrNode* at) {
        n->next = at;
        n->prev = at->prev;
        if (at->prev)
            at->prev->next = n;
        else
            *list = n;
        at->prev = n;
    }
    static void link_last(StrNode** list, StrNode* n) {
        StrListIndex* ix = n->index_;
        if (ix->last) {
            ix->last->next = n;
            n->prev = ix->last;
        } else {
            *list = n;
        }
        ix->last = n;
    }

    // Places a node that is being marked into the marked chain: the nearest marked node before
    // or after it, looked for in both directions in step, or an end of the list, says where.
    static void chain_in(StrNode* n) {
        StrListIndex* ix = n->index_;
        StrNode* before = nullptr; // the marked node n goes after; null: n goes first
        if (ix->first_marked) {
            const StrNode* back = n->prev;
            const StrNode* ahead = n->next;
            for (;;) {
                if (!back) break;
                if (back->mark_) {
                    before = const_cast<StrNode*>(back);
                    break;
                }
                if (!ahead) {
                    before = ix->last_marked;
                    break;
                }
                if (ahead->mark_) {
                    before = ahead->mark_prev_;
                    break;
                }
                back = back->prev;
                ahead = ahead->next;
            }
        }
        n->mark_prev_ = before;
        n->mark_next_ = before ? before->mark_next_ : ix->first_marked;
        if (n->mark_prev_)
            n->mark_prev_->mark_next_ = n;
        else
            ix->first_marked = n;
        if (n->mark_next_)
            n->mark_next_->mark_prev_ = n;
        else
            ix->last_marked = n;
    }
    static void chain_out(StrNode* n) {
        StrListIndex* ix = n->index_;
        if (n->mark_prev_)
            n->mark_prev_->mark_next_ = n->mark_next_;
        else
            ix->first_marked = n->mark_next_;
        if (n->mark_next_)
            n->mark_next_->mark_prev_ = n->mark_prev_;
        else
            ix->last_marked = n->mark_prev_;
        n->mark_prev_ = n->mark_next_ = nullptr;
    }

    static int set_mark(StrNode* n, int on) {
        if (!n) return -1;
        on = on != 0;
        if (n->mark_ == on) return 0;
        StrListIndex* ix = n->index_;
        StrListIndex::Counts& c = ix->values.find(n->a)->second;
        if (on) {
            chain_in(n);
            ++c.marked;
        } else {
            chain_out(n);
            --c.marked;
        }
        n->mark_ = on;
        return 0;
    }

    static void unmark_all(StrNode* list) {
        StrListIndex* ix = index_of(list);
        if (!ix) return;
        for (StrNode* n = ix->first_marked; n;) {
            StrNode* next = n->mark_next_;
            --ix->values.find(n->a)->second.marked;
            n->mark_ = 0;
            n->mark_prev_ = n->mark_next_ = nullptr;
            n = next;
        }
        ix->first_marked = ix->last_marked = nullptr;
    }

    // Takes n out of its list and its index and frees it; the index goes with the last node.
    static void remove(StrNode** list, StrNode* n) {
        StrListIndex* ix = n->index_;
        if (n->mark_) chain_out(n);
        auto it = ix->values.find(n->a);
        it->second.marked -= n->mark_;
        if (--it->second.lines == 0) ix->values.erase(it);
        if (n->prev)
            n->prev->next = n->next;
        else
            *list = n->next;
        if (n->next)
            n->next->prev = n->prev;
        else
            ix->last = n->prev;
        free_node(n);
        if (--ix->lines == 0) delete ix;
    }

    static void remove_all(StrNode** list) {
        StrNode* n = *list;
        // From a node inside a list (its predecessor's next): the lines before it stay, and
        // with them the index, so the rest goes line by line.
        if (n && n->prev) {
            while (*list)
                remove(list, *list);
            return;
        }
        StrListIndex* ix = index_of(n);
        while (n) {
            StrNode* next = n->next;
            free_node(n);
            n = next;
        }
        delete ix;
        *list = nullptr;
    }

    static StrNode* first_marked(const StrNode* list) {
        StrListIndex* ix = index_of(list);
        return ix ? ix->first_marked : nullptr;
    }
    static StrNode* next_marked(const StrNode* n) { return n ? n->mark_next_ : nullptr; }
};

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

// The head of a list has no predecessor: for it the index knows the count and the last node.
const StrListIndex* head_index(const StrNode* list) {
    return list && !list->prev ? StrListKeeper::index_of(list) : nullptr;
}

const StrListIndex::Counts* counts_of(const StrNode* list, int value) {
    const StrListIndex* ix = StrListKeeper::index_of(list);
    if (!ix) return nullptr;
    auto it = ix->values.find(value);
    return it == ix->values.end() ? nullptr : &it->second;
}

} // namespace

int strl_add(StrNode** list, int pos, const char* text, int a, int b) {
    if (!list || !text) return -1;
    char* s = copy_line(text);
    if (!s) return -1;
    StrNode* n = StrListKeeper::make(s, a, b);
    if (!n) {
        delete[] s;
        return -1;
    }
    StrNode* at = pos < 0 ? nullptr : strl_nth(*list, pos);
    if (!StrListKeeper::enter(list, n)) {
        StrListKeeper::free_node(n);
        return -1;
    }
    if (at)
        StrListKeeper::link_before(list, n, at);
    else
        StrListKeeper::link_last(list, n);
    return 0;
}

int strl_delete(StrNode** list, int pos) {
    if (!list) return -1;
    if (pos == -1) {
        StrListKeeper::remove_all(list);
        return 0;
    }
    StrNode* n = pos < 0 ? nullptr : strl_nth(*list, pos);
    if (!n) return -1;
    StrListKeeper::remove(list, n);
    return 0;
}

StrNode* strl_nth(StrNode* list, int pos) {
    if (pos < 0) return nullptr;
    // From the head, a position in the back half is reached faster from the last node.
    if (const StrListIndex* ix = head_index(list); ix && pos >= ix->lines / 2) {
        if (pos >= ix->lines) return nullptr;
        StrNode* n = ix->last;
        for (int i = ix->lines - 1; i > pos; --i)
            n = n->prev;
        return n;
    }
    StrNode* n = list;
    while (n && pos > 0) {
        n = n->next;
        pos--;
    }
    return n;
}

StrNode* strl_last(StrNode* list, int* count) {
    if (const StrListIndex* ix = head_index(list)) {
        if (count) *count = ix->lines - 1;
        return ix->last;
    }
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
    if (const StrListIndex* ix = head_index(list)) return ix->lines;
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

int strl_mark(StrNode* node, int on) {
    return StrListKeeper::set_mark(node, on);
}

int strl_marked(const StrNode* node) {
    return StrListKeeper::marked(node) ? 1 : 0;
}

void strl_unmark_all(StrNode* list) {
    StrListKeeper::unmark_all(list);
}

StrNode* strl_first_marked(StrNode* list) {
    return StrListKeeper::first_marked(list);
}

StrNode* strl_next_marked(const StrNode* node) {
    return StrListKeeper::next_marked(node);
}

int strl_marked_count(const StrNode* list) {
    int count = 0;
    for (const StrNode* n = StrListKeeper::first_marked(list); n; n = StrListKeeper::next_marked(n))
        ++count;
    return count;
}

int strl_value_count(const StrNode* list, int value) {
    const StrListIndex::Counts* c = counts_of(list, value);
    return c ? c->lines : 0;
}

int strl_value_marked(const StrNode* list, int value) {
    const StrListIndex::Counts* c = counts_of(list, value);
    return c ? c->marked : 0;
}
