/*
 * Moves field values into dialog controls and back again. Showing picks the control in the order
 * code radio group, check box, number, text, and notes in FormState what a prompter displays
 * differently from the stored value or refuses. Reading takes the same order and uses those notes
 * to choose between the stored value and the typed one, so the state filled while showing must be
 * the one passed when reading. The lists in it only grow here. The block functions apply the same
 * pair to the raw detail bytes of a measure.
 */
#include "dialogs/form.h"

#include "records/codes.h"
#include "ui/controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool IsCheckBox(int control) {
    return control >= 5000 && control < 6000;
}

// Empty text counts as blank as well, because the search finds no position in it.
bool Blank(const std::string& s) {
    return s.find_first_not_of(' ') == std::string::npos;
}

// The name as the editors compare it: without trailing blanks and zero bytes.
std::string TrimmedEnd(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

// A prompter that cannot be read gives the same empty text as an empty one; the callers do not
// tell the two apart.
std::string PrompterText(int idx, int control) {
    char buf[256] = {};
    if (prm_get(idx, control, buf) != 0) return "";
    return buf;
}

// A number formatted as its field shows it: integers for %d/%u formats, else as double.
std::string FormatNumber(const FieldDesc& f, double v) {
    char buf[64];
    const char* fmt = f.format ? f.format : "%g";
    // The last character decides the branch, so a format must not be empty and must end with its
    // conversion letter. Text after the letter would send an integer format into the double
    // branch.
    const char conv = fmt[std::strlen(fmt) - 1];
    // A 16-bit -1 shows as 65535 here; without the 16-bit cast it would come out as 4294967295.
    if (conv == 'u') {
        // A 16-bit field shows its bits unsigned, as the record holds them.
        const unsigned whole = f.type == FieldType::i16 || f.type == FieldType::u16
                                   ? static_cast<std::uint16_t>(FieldWhole(v, f.type))
                                   : static_cast<unsigned>(FieldWhole(v, FieldType::i32));
        std::snprintf(buf, sizeof buf, fmt, whole);
    } else if (conv == 'd') {
        std::snprintf(buf, sizeof buf, fmt, FieldWhole(v, FieldType::i32));
    } else {
        std::snprintf(buf, sizeof buf, fmt, v);
    }
    return buf;
}

// The number with the most places the format shows in its width ("%09.2f": 999999.99); 0 when
// the format gives no width.
double WidestShown(const FieldDesc& f, bool negative) {
    const char* fmt = f.format ? f.format : "";
    const char* p = std::strchr(fmt, '%');
    if (!p) return 0;
    ++p;
    // A '-' flag left in place would make atoi return a negative width.
    while (*p == '0' || *p == '-' || *p == '+' || *p == ' ')
        ++p;
    const int width = std::atoi(p);
    while (*p >= '0' && *p <= '9')
        ++p;
    const int decimals = *p == '.' ? std::atoi(p + 1) : 0;
    // For "%09.2f" the width 9 less 3 for the point and two places leaves 6 digits: 1000000 - 0.01
    // = 999999.99. A negative number gives one more place to its sign and reaches -99999.99.
    const int whole = width - (decimals > 0 ? decimals + 1 : 0) - (negative ? 1 : 0);
    if (whole <= 0) return 0;
    const double v = std::pow(10.0, whole) - std::pow(10.0, -decimals);
    return negative ? -v : v;
}

// Whether the field's type stores `a` as it stores `b`.
bool StoredSame(const FieldDesc& f, double a, double b) {
    // Compared as floats, 999999.99 and 1000000 are equal, because the nearest float to the first
    // is the second.
    if (f.type == FieldType::f32 || f.type == FieldType::count)
        return static_cast<float>(a) == static_cast<float>(b);
    return FieldWhole(a, f.type) == FieldWhole(b, f.type);
}

void ShowRadio(int idx, CodeUse use, double value) {
    // A value without a matching code turns no button on, and ReadRadio then returns the old
    // value, so an unknown code survives the dialog.
    for (const CodeEntry& c : Codes())
        if ((c.uses & use) && c.code == value) {
            btn_set(idx, c.radio_id, 1);
            return;
        }
}

double ReadRadio(int idx, CodeUse use, double old) {
    for (const CodeEntry& c : Codes())
        if ((c.uses & use) && btn_get(idx, c.radio_id) == 1) return c.code;
    return old;
}

} // namespace

bool FormShows(const FieldDesc& f) {
    return f.codes != 0 || f.control != 0;
}

void FormShowField(FormState& state, int idx, const FieldDesc& f, const FieldValue& v) {
    if (f.codes != 0) {
        ShowRadio(idx, f.codes, v.number);
        return;
    }
    if (IsCheckBox(f.control)) {
        btn_set(idx, f.control, v.number == 1 ? 1 : 0);
        return;
    }
    if (FieldIsNumber(f)) {
        const std::string text = FormatNumber(f, v.number);
        if (prm_set(idx, f.control, text.c_str()) == 0) {
            // The value of the text is noted, not the stored number: 1.234 shown with "%.2f" is
            // noted as 1.23, which is what the prompter gives back when it is left alone.
            state.numbers.push_back({f.control, std::strtod(text.c_str(), nullptr)});
            return;
        }
        const double nearest = WidestShown(f, v.number < 0);
        const std::string near_text = FormatNumber(f, nearest);
        // A nearest value of 0 means that the format has no width to work from, so no substitute
        // is tried.
        if (nearest != 0 && StoredSame(f, nearest, v.number) &&
            prm_set(idx, f.control, near_text.c_str()) == 0) {
            state.numbers.push_back({f.control, std::strtod(near_text.c_str(), nullptr)});
            return;
        }
        state.unshown.push_back(f.control);
        return;
    }
    if (prm_set(idx, f.control, v.text.c_str()) == 0) return;
    std::string shown = v.text;
    // The text loses one byte at a time until the prompter accepts it, which finds the longest
    // beginning that fits without knowing the field's length.
    while (!shown.empty()) {
        shown.pop_back();
        if (prm_set(idx, f.control, shown.c_str()) == 0) break;
    }
    state.cuts.push_back({f.control, v.text, TrimmedEnd(shown)});
}

FieldValue FormReadField(const FormState& state, int idx, const FieldDesc& f,
                         const FieldValue& old) {
    FieldValue v = old;
    if (f.codes != 0) {
        v.number = ReadRadio(idx, f.codes, old.number);
        return v;
    }
    if (IsCheckBox(f.control)) {
        v.number = btn_get(idx, f.control) == 1 ? 1 : 0;
        return v;
    }
    const std::string t = PrompterText(idx, f.control);
    if (FieldIsNumber(f)) {
        const bool kept = std::find(state.unshown.begin(), state.unshown.end(), f.control) !=
                          state.unshown.end();
        // Once a number has been typed into such a field it is taken like any other.
        if (kept && (Blank(t) || prm_edited(idx, f.control) == 0)) return v;
        const double typed = std::strtod(t.c_str(), nullptr);
        // Untouched since the form set it: the text may have been normalised on the way
        // through or rounded to the mask's places, the stored number is not.
        if (prm_edited(idx, f.control) == 0)
            for (const FormState::Shown& s : state.numbers)
                if (s.control == f.control && s.text_value == typed) return v;
        v.number = typed;
        return v;
    }
    v.text = t;
    // Exact equality with the shown beginning brings the whole text back; after a change the typed
    // text alone becomes the value.
    for (const FormState::Cut& c : state.cuts)
        if (c.control == f.control && t == c.shown) v.text = c.whole;
    return v;
}

void FormShowBlock(FormState& state, int idx, std::span<const FieldDesc> fields,
                   std::span<const std::uint8_t> detail) {
    for (const FieldDesc& f : fields)
        if (FormShows(f)) FormShowField(state, idx, f, FieldGetStored(detail, f));
}

void FormReadBlock(const FormState& state, int idx, std::span<const FieldDesc> fields,
                   std::span<std::uint8_t> detail) {
    // The old value comes from the same bytes that are then overwritten, so a field that keeps its
    // value is written back as it was.
    for (const FieldDesc& f : fields)
        if (FormShows(f) && !(f.flags & kFieldReadOnly))
            FieldSetStored(detail, f, FormReadField(state, idx, f, FieldGetStored(detail, f)));
}

int FormBlockOutOfBounds(std::span<const FieldDesc> fields, std::span<const std::uint8_t> detail) {
    for (const FieldDesc& f : fields)
        if (FormShows(f) && FieldIsNumber(f) && !FieldInBounds(f, FieldGetStored(detail, f).number))
            return f.control;
    return 0;
}
