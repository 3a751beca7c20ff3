// The bookkeeping of string lists: the chain of marked lines in list order and the counts per
// value, after every kind of change, checked against what a walk of the list finds.
#include "ui/controls.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// One change of a list; positions count from 0 as in strl_nth.
struct Op {
    enum Kind { add, del, mark, unmark, unmark_all, set, del_all, del_after } kind;
    // The defaults let each helper below name just the fields its change uses; the others stay 0
    // or empty, and Apply does not look at them.
    int pos = 0;
    const char* text = "";
    int value = 0;
};

// A pos of -1 appends the line and 0 puts it before the head, as strl_add takes it.
Op Add(int pos, const char* text, int value) {
    return {Op::add, pos, text, value};
}
Op Del(int pos) {
    return {Op::del, pos};
}
Op Mark(int pos) {
    return {Op::mark, pos};
}
Op Unmark(int pos) {
    return {Op::unmark, pos};
}
Op UnmarkAll() {
    return {Op::unmark_all};
}
Op Set(int pos, const char* text) {
    return {Op::set, pos, text};
}
Op DelAll() {
    return {Op::del_all};
}
// Every line after the one at pos, deleted through that line's next.
Op DelAfter(int pos) {
    return {Op::del_after, pos};
}

// Takes the address of the head pointer because adding before the head or deleting the head
// changes which line comes first. A failed ASSERT leaves just this function, so the caller still
// compares the list afterwards.
void Apply(StrNode** list, const Op& op) {
    switch (op.kind) {
    case Op::add:
        ASSERT_EQ(strl_add(list, op.pos, op.text, op.value, 0), 0);
        break;
    case Op::del:
        ASSERT_EQ(strl_delete(list, op.pos), 0);
        break;
    case Op::mark:
        ASSERT_EQ(strl_mark(strl_nth(*list, op.pos), 1), 0);
        break;
    case Op::unmark:
        ASSERT_EQ(strl_mark(strl_nth(*list, op.pos), 0), 0);
        break;
    case Op::unmark_all:
        // This call gives no result to check; the comparison after the change shows whether the
        // marks and the marked count are gone.
        strl_unmark_all(*list);
        break;
    case Op::set:
        ASSERT_EQ(strl_set(strl_nth(*list, op.pos), op.text), 0);
        break;
    case Op::del_all:
        // Position -1 stands for the whole list here, whereas for strl_add it stands for the end.
        ASSERT_EQ(strl_delete(list, -1), 0);
        break;
    case Op::del_after:
        // The next pointer of the line at pos serves as the head of the rest, so the lines in
        // front stay. The line at pos must exist, since the result of strl_nth is dereferenced.
        // With a to f and pos 2, the lines d, e and f go and c becomes the last line.
        ASSERT_EQ(strl_delete(&strl_nth(*list, op.pos)->next, -1), 0);
        break;
    }
}

// Follows the kept chain of marks and joins the texts with commas, so both membership and order
// show in one string. A null list gives an empty string.
std::string MarkedByChain(StrNode* list) {
    std::string out;
    for (const StrNode* n = strl_first_marked(list); n; n = strl_next_marked(n))
        out += std::string(out.empty() ? "" : ",") + n->text;
    return out;
}

// Asks each line in turn for its mark and does not use the chain. A line missing from the chain,
// left in it too long or linked in the wrong order therefore makes this string differ from that of
// MarkedByChain.
std::string MarkedByWalk(const StrNode* list) {
    std::string out;
    for (const StrNode* n = list; n; n = n->next)
        if (strl_marked(n)) out += std::string(out.empty() ? "" : ",") + n->text;
    return out;
}

// Everything the list keeps must equal what a walk finds.
void ExpectKeptAsWalked(StrNode* list) {
    // Compared as text, so that a failure prints both sequences of lines.
    EXPECT_EQ(MarkedByChain(list), MarkedByWalk(list));
    std::map<int, std::pair<int, int>> walked; // value -> lines, marked lines
    int lines = 0, marked = 0;
    const StrNode* last = nullptr;
    for (const StrNode* n = list; n; n = n->next) {
        ++lines;
        // Adding the result works as a count because a marked line must answer exactly 1 and an
        // unmarked one 0.
        marked += strl_marked(n);
        ++walked[n->a].first;
        walked[n->a].second += strl_marked(n);
        last = n;
    }
    EXPECT_EQ(strl_count(list), lines);
    EXPECT_EQ(strl_marked_count(list), marked);
    // Starts at 0 so that the empty list is a real check: there strl_last must give null and write
    // -1 as the position.
    int last_pos = 0;
    EXPECT_EQ(strl_last(list, &last_pos), last);
    EXPECT_EQ(last_pos, lines - 1);
    // Runs one position past the end, where the walk ends at null and strl_nth must give null too.
    // For six lines the positions are 0 to 6.
    for (int pos = 0; pos <= lines; ++pos) {
        const StrNode* n = list;
        for (int i = 0; n && i < pos; ++i)
            n = n->next;
        EXPECT_EQ(strl_nth(list, pos), n) << "position " << pos;
    }
    // The range covers the values 1 to 9 that the cases use and also values no line has, which
    // must count as 0 instead of failing.
    for (int value = -1; value <= 9; ++value) {
        const auto it = walked.find(value);
        EXPECT_EQ(strl_value_count(list, value), it == walked.end() ? 0 : it->second.first)
            << "value " << value;
        EXPECT_EQ(strl_value_marked(list, value), it == walked.end() ? 0 : it->second.second)
            << "value " << value;
    }
}

// Builds a new list for each case and compares it after each single change, not just at the end.
// In the first case the chain must grow from d to b,d, then b,d,f and at last a,b,d,f, although
// the marks are set in another order.
TEST(StrListIndexTest, MarkedLinesStayInListOrderThroughEveryChange) {
    struct Case {
        const char* name;
        std::vector<Op> ops;
        const char* marked; // the marked lines' texts in list order
    };
    // Every case starts from the lines a..f with the values 1..6 (e also 6: two lines share it).
    const Case cases[] = {
        {"marked out of order", {Mark(3), Mark(1), Mark(5), Mark(0)}, "a,b,d,f"},
        {"marked from the back",
         {Mark(5), Mark(4), Mark(3), Mark(2), Mark(1), Mark(0)},
         "a,b,c,d,e,f"},
        {"between two marked, far from both", {Mark(0), Mark(5), Mark(2)}, "a,c,f"},
        {"marked twice, unmarked when not marked", {Mark(2), Mark(2), Unmark(3)}, "c"},
        {"unmarked in the middle and at both ends",
         {Mark(0), Mark(2), Mark(3), Mark(5), Unmark(2), Unmark(0), Unmark(5)},
         "d"},
        {"a marked line deleted", {Mark(1), Mark(3), Del(1)}, "d"},
        {"the marked head and tail deleted", {Mark(0), Mark(2), Mark(5), Del(5), Del(0)}, "c"},
        {"inserted between marked lines and marked",
         {Mark(0), Mark(2), Add(1, "x", 7), Mark(1)},
         "a,x,c"},
        {"inserted before the head and marked", {Mark(2), Add(0, "h", 8), Mark(0)}, "h,c"},
        {"appended and marked", {Mark(1), Add(-1, "z", 9), Mark(6)}, "b,z"},
        {"all unmarked, then one marked", {Mark(0), Mark(2), Mark(4), UnmarkAll(), Mark(3)}, "d"},
        {"a marked line's text replaced", {Mark(2), Set(2, "C")}, "C"},
        {"emptied and filled again", {Mark(1), DelAll(), Add(-1, "n", 1), Mark(0)}, "n"},
        {"every line deleted one by one",
         {Mark(1), Del(0), Del(0), Del(0), Del(0), Del(0), Del(0)},
         ""},
        {"one of two lines of a value marked and deleted", {Mark(4), Del(4)}, ""},
        {"the rest after a line deleted", {Mark(1), Mark(4), DelAfter(2), Mark(2)}, "b,c"},
    };
    for (const Case& c : cases) {
        // Adds the case name to failures reported from the helpers, which could not otherwise tell
        // which case was running.
        SCOPED_TRACE(c.name);
        StrNode* list = nullptr;
        const int values[] = {1, 2, 3, 4, 6, 6};
        const char* texts[] = {"a", "b", "c", "d", "e", "f"};
        // Each line is appended, so the position of a line equals its index in the two arrays
        // until the case changes the list.
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(strl_add(&list, -1, texts[i], values[i], 0), 0);
        for (const Op& op : c.ops) {
            Apply(&list, op);
            // Checking here ties a mismatch to the change that caused it; a later change could
            // cover it up.
            ExpectKeptAsWalked(list);
        }
        // Chain and walk could agree and both be wrong, so the final marks are also held against
        // the text written in the case.
        EXPECT_EQ(MarkedByChain(list), c.marked);
        strl_delete(&list, -1);
    }
}

// Checks the answers for a null list first, then follows the counts of one value through two adds,
// a mark and two deletes.
TEST(StrListIndexTest, ValueCountsFollowAddAndDelete) {
    StrNode* list = nullptr;
    EXPECT_EQ(strl_value_count(list, 5), 0);
    EXPECT_EQ(strl_first_marked(list), nullptr);
    EXPECT_EQ(strl_marked(nullptr), 0);
    EXPECT_EQ(strl_mark(nullptr, 1), -1);
    ASSERT_EQ(strl_add(&list, -1, "fuenf", 5, 0), 0);
    // Goes in front of the head, so the order becomes "kopf", "fuenf", "fuenf wieder" once the
    // next line is appended.
    ASSERT_EQ(strl_add(&list, 0, "kopf", 0, 0), 0);
    ASSERT_EQ(strl_add(&list, -1, "fuenf wieder", 5, 19), 0);
    EXPECT_EQ(strl_value_count(list, 5), 2);
    EXPECT_EQ(strl_value_count(list, 0), 1);
    EXPECT_EQ(strl_value_count(list, 6), 0);
    // Marks "fuenf wieder", the second of the two lines with value 5.
    ASSERT_EQ(strl_mark(strl_nth(list, 2), 1), 0);
    EXPECT_EQ(strl_value_marked(list, 5), 1);
    // Any line of the list answers for the whole list.
    EXPECT_EQ(strl_value_count(strl_nth(list, 2), 0), 1);
    // Removes the unmarked "fuenf": the lines of value 5 drop from 2 to 1 while the marked ones
    // stay at 1.
    ASSERT_EQ(strl_delete(&list, 1), 0);
    EXPECT_EQ(strl_value_count(list, 5), 1);
    EXPECT_EQ(strl_value_marked(list, 5), 1);
    // "fuenf wieder" has moved up to position 1. Deleting it must take its mark out of both the
    // count per value and the count for the whole list.
    ASSERT_EQ(strl_delete(&list, 1), 0);
    EXPECT_EQ(strl_value_count(list, 5), 0);
    EXPECT_EQ(strl_value_marked(list, 5), 0);
    EXPECT_EQ(strl_marked_count(list), 0);
    EXPECT_EQ(strl_first_marked(list), nullptr);
    ExpectKeptAsWalked(list);
    strl_delete(&list, -1);
}

} // namespace
