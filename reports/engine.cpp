// The report engine and its blocks: the title line, the selection summary, one block per master
// record, and per measure its head block and detail block; fertilising reports end with the
// nutrient totals.
//
// Measures are read along key 24 (kind, plot, crop, year, month, day). With plots selected only
// their parts of the index are walked, plot by plot in number order, which is the order of the
// whole walk. Planting and transplanting together are merged into one plot, crop and date
// order. Labels are the texts of the dialogs' controls, looked up once per build; crops and
// plots are read once per build and kept by number.
#include "ui/res_ids.h"
#include "reports/reports.h"

#include "dialogs/dialogs.h"
#include "measures/measures.h"
#include "records/codes.h"
#include "records/database.h"
#include "records/measure_blocks.h"
#include "ui/controls.h"
#include "ui/resources.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace {



// Counted in bytes: the 73rd byte closes a line, even in the middle of a word.
constexpr std::size_t kRemarkWidth = 73;
// Lines after the 56th are dropped without a sign. Empty lines do not use up this number, since
// they are not emitted at all.
constexpr std::size_t kRemarkLinesMax = 56;

// Formats into a stack buffer first and asks the heap for memory only when the text does not fit.
// The arguments must match the conversions in fmt, which for the resource texts means that a
// changed text may not change the number, order or type of its conversions. A formatting error
// gives an empty string.
std::string Format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return "";
    // vsnprintf returns the length without the terminating NUL, so a result of exactly 512 has
    // already lost its last character and must take the second pass.
    if (static_cast<std::size_t>(n) < sizeof buf)
        return std::string(buf, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    // The first vsnprintf has used up ap, so the argument list is started afresh for the second
    // pass.
    va_start(ap, fmt);
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    va_end(ap);
    // The extra byte was there for the terminating NUL that vsnprintf writes; the string keeps its
    // own, so the length goes back to n.
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// A number's text in a buffer of its own, so that formatting one needs no memory of the heap;
// it is copied into the report's text as a line's value.
struct NumText {
    // Left uninitialised on purpose of speed or not, the bytes from size onwards have no meaning:
    // readers must go through size, and there is no terminating NUL.
    char buf[64];
    std::size_t size = 0;
    void put(char c) {
        // Characters beyond the 64th are dropped, so a suffix that is too long is cut instead of
        // running over the buffer.
        if (size < sizeof buf) buf[size++] = c;
    }
    void put(const char* text) {
        while (*text)
            put(*text++);
    }
    // The view points into this object. A temporary passed straight to Labelled or Indented lives
    // until that call ends, which is long enough; a view kept beyond the statement would dangle.
    operator std::string_view() const { return {buf, size}; }
};

// The number formats of the blocks, with the digits of printf ("%.2f" and the like) but without
// its parsing: to_chars rounds exactly as printf does. Every float fits the 48 places given.
// A value that is exactly a whole number of tenths (hundredths, ...) has nothing to round: its
// digits are written straight from that whole number, which is what printf prints for it.
NumText Fixed(double v, int decimals, const char* suffix = "") {
    // kScale and kUnit hold the same powers of ten, once for the floating-point test and once for
    // the integer division. Both are indexed by decimals, so the range check below must match
    // their length.
    static constexpr double kScale[] = {1, 10, 100, 1000};
    static constexpr unsigned long long kUnit[] = {1, 10, 100, 1000};
    NumText out;
    if (decimals >= 0 && decimals <= 3) {
        const double scale = kScale[decimals];
        const double scaled = v * scale;
        // The product is rounded, so being whole is not enough: 0.1 * 10 gives exactly 1.0
        // although the double 0.1 is slightly more than a tenth. fma computes the same product
        // without that rounding and leaves a remainder, which sends the value to to_chars. NaN and
        // infinity fail the first comparison and go there too.
        if (std::fabs(scaled) < 1e15 && scaled == std::trunc(scaled) &&
            std::fma(v, scale, -scaled) == 0.0) {
            // Below 1e15 the whole number fits the integer exactly. The sign is taken off here and
            // written from signbit, because -0.5 has the integer part 0 and would lose it; -0.0
            // keeps its sign too, as in printf.
            const unsigned long long units = static_cast<unsigned long long>(std::fabs(scaled));
            const unsigned long long unit = kUnit[decimals];
            if (std::signbit(v)) out.put('-');
            // At most 15 digits and a sign are written here, well inside the 32 bytes allowed. For
            // 7.25 with two decimals units is 725 and unit is 100, so this writes "7".
            out.size += static_cast<std::size_t>(
                std::to_chars(out.buf + out.size, out.buf + 32, units / unit).ptr -
                (out.buf + out.size));
            if (decimals > 0) {
                out.put('.');
                unsigned long long fraction = units % unit;
                // Digits are filled from the right, so zeros inside the fraction are kept: 7.25
                // leaves 25, written as 5 and then 2 before it, and 3.0 with two decimals leaves 0
                // and still gives "00".
                for (int i = decimals - 1; i >= 0; --i) {
                    out.buf[out.size + static_cast<std::size_t>(i)] =
                        static_cast<char>('0' + fraction % 10);
                    fraction /= 10;
                }
                out.size += static_cast<std::size_t>(decimals);
            }
            out.put(suffix);
            return out;
        }
    }
    // The last 16 bytes are held back for the suffix. If the number does not fit the rest, size
    // becomes 0 and the text consists of the suffix alone.
    const auto r =
        std::to_chars(out.buf, out.buf + sizeof out.buf - 16, v, std::chars_format::fixed, decimals);
    out.size = r.ec == std::errc{} ? static_cast<std::size_t>(r.ptr - out.buf) : 0;
    out.put(suffix);
    return out;
}
// "%03.1f": at least three characters, zeros in front.
NumText Fixed03(double v, const char* suffix) {
    // Formatted without the suffix, so that the suffix does not count towards the three characters
    // and is added after the padding.
    NumText out = Fixed(v, 1);
    if (out.size < 3) {
        // Zeros go behind a minus sign, not in front of it.
        const std::size_t at = out.size > 0 && out.buf[0] == '-' ? 1 : 0;
        const std::size_t zeros = 3 - out.size;
        std::memmove(out.buf + at + zeros, out.buf + at, out.size - at);
        std::memset(out.buf + at, '0', zeros);
        out.size = 3;
    }
    out.put(suffix);
    return out;
}
NumText Whole(int v) {
    NumText out;
    // An int needs at most 11 characters with its sign, so the conversion always fits and its
    // error code is not looked at.
    out.size = static_cast<std::size_t>(std::to_chars(out.buf, out.buf + 16, v).ptr - out.buf);
    return out;
}
// A number with at least `width` digits, zeros in front ("%02d", "%04d").
template <class Out> void AppendPadded(Out& out, int v, int width) {
    char buf[16];
    // Negating as unsigned also works for the smallest int, whose positive value does not fit an
    // int. The sign stands outside the width: -5 with width 2 gives "-05", where printf gives
    // "-5". FormatWholes therefore turns negative numbers away.
    const unsigned magnitude = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude);
    if (v < 0) out.push_back('-');
    // The width is a minimum: 7 with width 2 becomes "07", while 1998 with width 2 keeps its four
    // digits.
    for (int n = static_cast<int>(r.ptr - buf); n < width; ++n)
        out.push_back('0');
    for (const char* c = buf; c < r.ptr; ++c)
        out.push_back(*c);
}
// "%02d:%02d:%04d" of the crop dates.
NumText Date(int day, int month, int year) {
    // AppendPadded writes through push_back, which std::string has and NumText does not; this
    // adapter lets one template serve both. The 5th of March 1998 becomes "05:03:1998".
    struct Sink {
        NumText& n;
        void push_back(char c) { n.put(c); }
    };
    NumText out;
    Sink sink{out};
    AppendPadded(sink, day, 2);
    sink.push_back(':');
    AppendPadded(sink, month, 2);
    sink.push_back(':');
    AppendPadded(sink, year, 4);
    return out;
}

// A text-table format whose only conversions are "%d" and "%0<width>d" (width one digit), with
// non-negative numbers: formatted here as printf would, without its parsing on every measure.
// False for any other format or a negative number; the caller then formats with printf.
bool FormatWholes(const char* fmt, std::initializer_list<int> values, std::string& out) {
    // On a false return out may hold the beginning of the text, so the caller has to overwrite it
    // and not append to it.
    out.clear();
    const int* v = values.begin();
    for (const char* c = fmt; *c; ++c) {
        if (*c != '%') {
            out.push_back(*c);
            continue;
        }
        ++c;
        if (*c == '%') {
            out.push_back('%');
            continue;
        }
        int width = 0;
        // For "%02d" c stands on the '0'; the width becomes 2 and c moves on to the 'd' that the
        // next test expects. The tests run from left to right, so c[2] is read only after c[1] has
        // proved to be a digit and not the end of the text.
        if (*c == '0' && c[1] >= '1' && c[1] <= '9' && c[2] == 'd') {
            width = c[1] - '0';
            c += 2;
        }
        // A '%' at the very end of the text also leaves here, before the loop could step over the
        // terminating NUL. Too few values are refused; surplus ones are ignored, as printf does.
        if (*c != 'd' || v == values.end() || *v < 0) return false;
        AppendPadded(out, *v++, width);
    }
    return true;
}

// The cut of RemarkLines, handing each line to `emit` as a view into the remark, so that the
// report builds each line's text once, in place.
template <class Emit> void ForEachRemarkLine(const std::string& remark, Emit emit) {
    std::size_t lines = 0;
    std::size_t begin = 0;
    // Empty stretches are skipped, which makes "\r\n" a single break and removes blank lines from
    // the remark. Once 56 lines are out, the scan goes on but emits nothing more.
    auto flush = [&](std::size_t end) {
        if (end > begin && lines < kRemarkLinesMax) {
            emit(std::string_view(remark).substr(begin, end - begin));
            ++lines;
        }
    };
    for (std::size_t i = 0; i < remark.size(); ++i) {
        const char c = remark[i];
        if (c == '\r' || c == '\n') {
            flush(i);
            begin = i + 1;
        } else if (i + 1 - begin == kRemarkWidth) {
            // With 80 bytes and no break, the byte at index 72 completes the first line and the
            // remaining 7 form the second. A newline right after a full line finds an empty
            // stretch and adds nothing.
            flush(i + 1);
            begin = i + 1;
        }
    }
    // The last line usually has no break behind it and would be lost without this call.
    flush(remark.size());
}

// Changes only the letters a to z. Other bytes, umlauts among them, stay as they are, so a
// comparison of two results still tells their upper and lower case apart.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The text a control shows in a dialog: a prompter's or list box's title, a button's label, a
// static object's text. The control must stand in that dialog.
const char* ControlText(int dialog, int id) {
    const ResDialog* d = res_find_dialog(res_header, dialog);
    if (!d) ExitMissingResource();
    for (const ResControl* c = d->controls; c && c->id != RES_LIST_END; ++c) {
        // The kind of the control decides which resource table holds its text, since the dialog's
        // own entry gives just id and kind.
        if (c->id != id) continue;
        const char* text = nullptr;
        switch (c->kind) {
        case CTL_PUSH:
            if (const ResButton* b = res_find_button(res_header, RES_PUSH_BUTTONS, id))
                text = b->text;
            break;
        case CTL_RADIO:
        case CTL_RADIO_GROUP:
            if (const ResButton* b = res_find_button(res_header, RES_RADIO_BUTTONS, id))
                text = b->text;
            break;
        case CTL_CHECK:
            if (const ResButton* b = res_find_button(res_header, RES_CHECK_BOXES, id))
                text = b->text;
            break;
        case CTL_PROMPTER:
            if (const ResPrompter* p = res_find_prompter(res_header, id)) text = p->title;
            break;
        case CTL_LISTBOX:
            if (const ResListBox* l = res_find_list_box(res_header, id)) text = l->title;
            break;
        case CTL_STATIC:
            if (const ResStatic* s = res_find_static(res_header, id)) text = s->text;
            break;
        default:
            break;
        }
        if (text) return text;
        // Only the first control with this id is looked at. If it has no text, or is of a kind
        // without one, the search ends and the label counts as missing.
        break;
    }
    ExitMissingResource();
}

struct CropInfo {
    // Stays false for a number that was looked up without success; the crop beside it then holds
    // default values, so found has to be tested before they are used.
    bool found = false;
    Crop crop;
};
struct PlotInfo {
    bool found = false;
    Plot plot;
};

// Texts by a 32-bit key (dialog and control id, or text id), resolved once per build.
class TextCache {
  public:
    template <class Resolve> const char* get(std::uint32_t key, Resolve resolve) {
        // The multiplication wraps at 32 bits and its top 8 bits choose the first slot, 0 to 255;
        // from there the search goes on slot by slot and wraps at the end.
        std::size_t i = (key * 2654435761u) >> 24 & (kSize - 1);
        for (;; i = (i + 1) & (kSize - 1)) {
            // A null text marks a free slot, so resolve must not return null. An empty string is a
            // valid result and is cached like any other.
            if (!slots_[i].text) {
                // resolve may call get again, as CodeLabel does through L, and may fill this very
                // slot. The assignment then replaces that entry, which is simply resolved anew
                // when next asked for.
                slots_[i] = {key, resolve()};
                return slots_[i].text;
            }
            if (slots_[i].key == key) return slots_[i].text;
        }
    }

  private:
    // Must be a power of two for the mask in get, and a larger table also needs a smaller shift
    // there, because a shift by 24 yields just 8 bits. The search for a new key ends only at a
    // free slot, so the number of different keys has to stay below this size.
    static constexpr std::size_t kSize = 256; // far more than the labels of all blocks
    struct Slot {
        std::uint32_t key = 0;
        const char* text = nullptr;
    };
    Slot slots_[kSize];
};

// Whether a record has a line in a shared list (marked_only: a marked line). Heading and marker
// lines (numbers 0 and below) never count. The list's own index answers, without a walk.
bool HasLine(const StrNode* list, std::int32_t number, bool marked_only) {
    if (number <= 0) return false;
    return (marked_only ? strl_value_marked(list, number) : strl_value_count(list, number)) > 0;
}

// The marked record lines of a list, in list order, from the list's chain of marked lines.
std::vector<const StrNode*> MarkedLines(SelList which) {
    // The result points at the list's own nodes and is valid only as long as the list is not
    // rebuilt.
    std::vector<const StrNode*> out;
    for (const StrNode* n = strl_first_marked(SelectionList(which)); n; n = strl_next_marked(n))
        if (n->a > 0) out.push_back(n);
    return out;
}

struct Builder {
    // One Builder serves one build: the caches below go with it, so the next build sees changed
    // records. It keeps references to the selection, the options and the report, which must
    // outlive it.
    int type;
    const Selection& sel;
    const DetailOptions& opt;
    Report& out;
    Builder(int t, const Selection& s, const DetailOptions& o, Report& r)
        : type(t), sel(s), opt(o), out(r) {}
    TextCache labels;
    // Crops and plots read one by one, kept by number (references stay valid while it grows).
    std::unordered_map<std::int32_t, CropInfo> crops;
    std::unordered_map<std::int32_t, PlotInfo> plots;
    // After Preload: every crop and plot, by number; numbers far above the rest in the maps.
    std::vector<CropInfo> crops_dense;
    std::vector<PlotInfo> plots_dense;
    // The dialog's lists as the report needs them, gathered once before anything is built.
    std::vector<const StrNode*> marked_plots;
    // Set by GatherMeasureLists for measure reports; Passes looks up every measure's crop in it.
    const StrNode* crop_list = nullptr;
    // Switched on by MeasureReport for fertilising alone, so that fertiliser master records, which
    // share FertiliserBlock, neither print kilogram amounts nor add to the totals.
    bool totals_on = false;
    bool preloaded = false; // every crop and plot is in the dense tables or the maps
    CropInfo missing_crop;
    PlotInfo missing_plot;
    // In the order N, P, K, Mg, Ca, the same as content in FertiliserBlock and the label ids 7004
    // to 7008. The three are matched by index, so a change of order has to be made in all of them.
    float totals[5] = {0, 0, 0, 0, 0};
    std::string date_line; // one buffer for every measure's date line

    // A text id alone leaves the upper half of the key 0, which keeps it apart from the keys of L
    // and CodeLabel as long as dialog numbers are not 0.
    const char* T(int id) {
        return labels.get(static_cast<std::uint32_t>(id), [id] { return ResTextOrExit(id); });
    }

    const char* L(int dialog, int id) {
        // Dialog in the upper 16 bits, control in the lower: dialog 2023 with control 4041 gives
        // 0x07E70FC9. The same control id in two dialogs thus gets two entries, as its label may
        // differ.
        const std::uint32_t k =
            static_cast<std::uint32_t>(dialog) << 16 | static_cast<std::uint32_t>(id);
        return labels.get(k, [dialog, id] { return ControlText(dialog, id); });
    }

    void Add(LineForm form, ReportBlock block, const char* label, std::string_view value = {}) {
        ReportAdd(out, form, block, label, value);
    }
    void Empty(ReportBlock b) { Add(LineForm::empty, b, ""); }
    void Caption(ReportBlock b, const char* text) { Add(LineForm::caption, b, text); }
    void CaptionText(ReportBlock b, std::string_view text) { Add(LineForm::caption, b, "", text); }
    void Labelled(ReportBlock b, const char* label, std::string_view value) {
        Add(LineForm::labelled, b, label, value);
    }
    void Indented(ReportBlock b, const char* label, std::string_view value) {
        Add(LineForm::indented, b, label, value);
    }
    void Flag(ReportBlock b, const char* text) { Add(LineForm::flag, b, text); }
    void Separator(ReportBlock b) { Add(LineForm::separator, b, ""); }
    // "<amount> <unit>", written into the report's text in place.
    void Amount(ReportBlock b, const char* label, float amount, const char* unit) {
        // Remembers where the value starts in the report's text. Nothing else may be appended to
        // that text before ReportAddFrom has turned the stretch from here on into a line.
        const std::size_t at = out.text.size();
        out.text += Fixed(amount, 1);
        out.text += ' ';
        out.text += unit;
        ReportAddFrom(out, LineForm::labelled, b, label, at);
    }

    void Remark(const std::string& remark) {
        // An empty remark yields no line at all, so the callers need not test for one.
        ForEachRemarkLine(remark, [&](std::string_view l) { CaptionText(ReportBlock::remark, l); });
    }

    // The label of a code's radio button in a dialog; "" for a code without one.
    const char* CodeLabel(int dialog, int code) {
        // Keys above 0x8000 in the low half never meet a control id.
        const std::uint32_t k = static_cast<std::uint32_t>(dialog) << 16 | 0x8000u |
                                (static_cast<std::uint32_t>(code) & 0x7FFFu);
        // Just the low 15 bits of the code enter the key, so the codes in use must differ there.
        return labels.get(k, [&] { return FindCodeLabel(dialog, code); });
    }
    const char* FindCodeLabel(int dialog, int code) {
        const CodeEntry* e = CodeFind(code);
        if (!e || e->radio_id <= 0) return "";
        const ResDialog* d = res_find_dialog(res_header, dialog);
        if (!d) ExitMissingResource();
        // Looks for the radio button in the dialog before asking for its label, because
        // ControlText treats a control that is not there as a missing resource and does not fall
        // back to another text.
        for (const ResControl* c = d->controls; c && c->id != RES_LIST_END; ++c)
            if (c->id == e->radio_id) return L(dialog, e->radio_id);
        return e->text; // a code the dialog does not offer keeps its table text
    }

    const CropInfo& CropOf(std::int32_t number) {
        // Number 0 and negative numbers have no slot in the table and go on to the map. A gap in
        // the table answers with found == false.
        if (preloaded && number > 0 && static_cast<std::size_t>(number) < crops_dense.size())
            return crops_dense[static_cast<std::size_t>(number)];
        if (auto it = crops.find(number); it != crops.end()) return it->second;
        // After Preload the table and the map together hold every record read, so a number in
        // neither is answered without a search in the database.
        if (preloaded) return missing_crop;
        CropInfo info;
        // A hit counts only if the record found really carries the number asked for.
        if (number > 0 && RecFind(kKeyCropNumber, number, info.crop) == kDbOk &&
            info.crop.number == number)
            info.found = true;
        // A failed search is stored too, so that many measures pointing at the same missing crop
        // cost one search.
        return crops.emplace(number, std::move(info)).first->second;
    }
    // Works like CropOf, for plots. The number comes from measures and crops and may be one that
    // no plot record has.
    const PlotInfo& PlotOf(std::int32_t number) {
        if (preloaded && number > 0 && static_cast<std::size_t>(number) < plots_dense.size())
            return plots_dense[static_cast<std::size_t>(number)];
        if (auto it = plots.find(number); it != plots.end()) return it->second;
        if (preloaded) return missing_plot;
        PlotInfo info;
        if (number > 0 && RecFind(kKeyPlotNumber, number, info.plot) == kDbOk &&
            info.plot.number == number)
            info.found = true;
        return plots.emplace(number, std::move(info)).first->second;
    }

    // Reads a whole file along its number key into a table indexed by number. Numbers are
    // serial, so the table is about as long as the file; a number far above the file's size (a
    // foreign or damaged file) goes into the map instead of stretching the table. The record is
    // read into one buffer and moved into its slot.
    template <class R, class Info>
    static void LoadAll(int file, int key, std::vector<Info>& dense,
                        std::unordered_map<std::int32_t, Info>& far) {
        // The records are collected first because the length of the table depends on how many
        // there are and on their highest usable number.
        std::vector<Info> read;
        R r;
        for (int rc = RecFirst(file, key, r); rc == kDbOk; rc = RecNext(file, key, r))
            read.push_back(Info{true, std::move(r)});
        // With 100 records the limit is 1424: number 1400 still gets a slot, while 50000 goes into
        // the map and does not stretch the table to 50001 entries.
        const std::size_t limit = 4 * read.size() + 1024;
        std::size_t top = 0;
        for (const Info& i : read) {
            const std::int32_t n = Number(i);
            if (n > 0 && static_cast<std::size_t>(n) < limit)
                top = std::max(top, static_cast<std::size_t>(n));
        }
        // One more than the highest number, since the number itself is the index; slot 0 stays
        // unused. Slots without a record keep found == false from the default value.
        dense.assign(top + 1, Info{});
        for (Info& i : read) {
            const std::int32_t n = Number(i);
            // Numbers at or above the limit did not raise top, so this test separates them again;
            // 0 and negative numbers go to the map as well. If a number occurs twice, the record
            // read later stays.
            if (n > 0 && static_cast<std::size_t>(n) <= top)
                dense[static_cast<std::size_t>(n)] = std::move(i);
            else
                far[n] = std::move(i);
        }
    }
    static std::int32_t Number(const CropInfo& i) { return i.crop.number; }
    static std::int32_t Number(const PlotInfo& i) { return i.plot.number; }

    void Preload() {
        LoadAll<Crop>(kFileCrop, kKeyCropNumber, crops_dense, crops);
        LoadAll<Plot>(kFilePlot, kKeyPlotNumber, plots_dense, plots);
        // Set only after both files are read, because from then on CropOf and PlotOf take a number
        // they do not find as missing.
        preloaded = true;
    }

    // The marked plot lines and the crop list of a measure report's dialog. The lists keep their
    // marked lines and their numbers themselves: nothing here walks every line.
    void GatherMeasureLists() {
        marked_plots = MarkedLines(SelList::plots);
        crop_list = SelectionList(SelList::crops);
    }

    // ---- master blocks ------------------------------------------------------------------

    void PlotLong(const Plot& p) {
        const ReportBlock b = ReportBlock::plot;
        // The labels come from the dialog in which plots are entered, so the report and that
        // dialog use the same words.
        Labelled(b, L(kDlgGartlingDefinieren, 7001), p.name);
        Labelled(b, L(kDlgGartlingDefinieren, 7000), p.location);
        Labelled(b, L(kDlgGartlingDefinieren, 7030), p.soil_type);
        Labelled(b, L(kDlgGartlingDefinieren, 7002), Fixed(p.area, 2));
        Labelled(b, L(kDlgGartlingDefinieren, 7003), Whole(p.usable_percent));
        Empty(b);
    }
    void PlotShort(const Plot& p) {
        const ReportBlock b = ReportBlock::plot;
        Labelled(b, L(kDlgGartlingDefinieren, 7001), p.name);
        Labelled(b, L(kDlgGartlingDefinieren, 7000), p.location);
        Empty(b);
    }
    void CropLong(const Crop& c) {
        const ReportBlock b = ReportBlock::crop;
        Labelled(b, L(kDlgKulturDefinieren, 7023), c.name);
        Labelled(b, L(kDlgKulturDefinieren, 7027), c.method);
        Labelled(b, L(kDlgKulturDefinieren, 7026), c.remark);
        Labelled(b, L(kDlgKulturDefinieren, 7024), Date(c.begin_day, c.begin_month, c.begin_year));
        Labelled(b, L(kDlgKulturDefinieren, 7025), Date(c.end_day, c.end_month, c.end_year));
        if (c.container == 1) Flag(b, L(kDlgKulturDefinieren, 5019));
        // The text for "no plot" stays in place both when the crop names no plot and when the plot
        // it names has no record.
        std::string where = T(kTextNoPlot);
        if (c.plot > 0) {
            const PlotInfo& p = PlotOf(c.plot);
            if (p.found) where = p.plot.name;
        }
        Labelled(b, L(kDlgKulturDefinieren, 6013), where);
        Empty(b);
    }
    void CropShort(const Crop& c) {
        const ReportBlock b = ReportBlock::crop;
        Labelled(b, L(kDlgKulturDefinieren, 7023), c.name);
        Labelled(b, L(kDlgKulturDefinieren, 7024), Date(c.begin_day, c.begin_month, c.begin_year));
        Empty(b);
    }

    // The fertiliser block, of a master record (remark: its own; totals off) or of a
    // fertilising measure (remark: the measure's, after the block).
    void FertiliserBlock(const Fertiliser& f, const std::string& remark, bool measure) {
        const ReportBlock b = ReportBlock::fertiliser;
        const int d = kDlgDuengerDefinieren;
        Labelled(b, L(d, 7023), f.name);
        // Content, label ids and totals share one index in the loops below; magnesium stands
        // before calcium in all three.
        const float content[5] = {f.nitrogen, f.phosphorus, f.potassium, f.magnesium, f.calcium};
        const int content_ids[5] = {7004, 7005, 7006, 7007, 7008};
        if (opt.details) {
            Amount(b, L(d, 7010), f.rate, CodeLabel(d, f.unit));
            Caption(b, L(d, 9102));
            for (int i = 0; i < 5; ++i)
                Indented(b, L(d, content_ids[i]), Fixed(content[i], 1));
            Labelled(b, L(d, 9104), CodeLabel(d, f.spreading));
            Flag(b, CodeLabel(d, f.placement));
            // Each amount is the content times the rate: 0.5 with a rate of 40 prints as "20.0
            // kg".
            if (totals_on) {
                Empty(b);
                Caption(b, T(kTextContentKg));
                for (int i = 0; i < 5; ++i)
                    Indented(b, L(d, content_ids[i]), Fixed03(content[i] * f.rate, " kg"));
                Empty(b);
            }
        }
        // Stands outside the test for details, so the totals at the end of the report are complete
        // even when the single amounts are not printed.
        if (totals_on)
            for (int i = 0; i < 5; ++i)
                totals[i] += content[i] * f.rate;
        if (opt.costs) Labelled(b, L(d, 7050), Fixed(f.cost, 1));
        if (opt.hours) {
            Labelled(b, L(d, 7020), Fixed(f.hours_permanent, 2));
            Labelled(b, L(d, 7022), Fixed(f.hours_seasonal, 2));
        }
        if (opt.remark && !measure) Remark(remark);
        Empty(b);
        if (opt.remark && measure) Remark(remark);
    }

    void AgentBlock(const Agent& a, const std::string& remark, bool measure) {
        const ReportBlock b = ReportBlock::agent;
        const int d = kDlgBehandlungDefinieren;
        Labelled(b, L(d, 7023), a.name);
        Labelled(b, L(d, 7009), a.ingredient);
        // Unlike the fertiliser block this one does not ask opt.details: rate, water, method and
        // group are printed in any case.
        if (opt.hours) {
            Labelled(b, L(d, 7020), Fixed(a.hours_permanent, 2));
            Labelled(b, L(d, 7022), Fixed(a.hours_seasonal, 2));
        }
        Amount(b, L(d, 7010), a.rate, CodeLabel(d, a.unit));
        Labelled(b, L(d, 7049), Fixed(a.water, 2));
        if (opt.costs) Labelled(b, L(d, 7050), Fixed(a.cost, 1));
        Labelled(b, L(d, 9109), CodeLabel(d, a.method));
        Labelled(b, L(d, 9110), CodeLabel(d, a.group));
        if (opt.remark && !measure) Remark(remark);
        Empty(b);
        if (opt.remark && measure) Remark(remark);
    }

    // Shared by the measure kinds that keep their hours under the labels 7020 and 7022 of their
    // own dialog. Both lines are printed or neither.
    void Hours(ReportBlock b, int dialog, float permanent, float seasonal) {
        if (!opt.hours) return;
        Labelled(b, L(dialog, 7020), Fixed(permanent, 2));
        Labelled(b, L(dialog, 7022), Fixed(seasonal, 2));
    }

    // ---- measure detail blocks ----------------------------------------------------------

    void Fertilising(const Measure& m, const std::string& remark) {
        using namespace fertilising;
        // The block is built from the values stored in the measure and not from the fertiliser's
        // master record, so a later change to the master record does not alter what the report
        // says about this measure.
        Fertiliser f;
        f.name = BlockGet(m, fertiliser_name);
        f.rate = BlockGet(m, rate);
        f.cost = BlockGet(m, cost);
        f.nitrogen = BlockGet(m, nitrogen);
        f.phosphorus = BlockGet(m, phosphorus);
        f.potassium = BlockGet(m, potassium);
        f.magnesium = BlockGet(m, magnesium);
        f.calcium = BlockGet(m, calcium);
        f.hours_permanent = BlockGet(m, hours_permanent);
        f.hours_seasonal = BlockGet(m, hours_seasonal);
        f.unit = BlockGet(m, unit);
        f.placement = BlockGet(m, placement);
        f.spreading = BlockGet(m, spreading);
        FertiliserBlock(f, remark, true);
    }

    void Treatment(const Measure& m, const std::string& remark) {
        using namespace treatment;
        // Filled from the measure's own fields, as in Fertilising, and printed by the block that
        // also serves the master report.
        Agent a;
        a.name = BlockGet(m, agent_name);
        a.ingredient = BlockGet(m, ingredient);
        a.water = BlockGet(m, water);
        a.rate = BlockGet(m, rate);
        a.hours_permanent = BlockGet(m, hours_permanent);
        a.hours_seasonal = BlockGet(m, hours_seasonal);
        a.cost = BlockGet(m, cost);
        a.unit = BlockGet(m, unit);
        a.method = BlockGet(m, method);
        a.group = BlockGet(m, agent_group);
        AgentBlock(a, remark, true);
    }

    void SoilAnalysis(const Measure& m, const std::string& remark) {
        using namespace soil_analysis;
        const ReportBlock b = ReportBlock::soil_analysis;
        const int d = kDlgBodUntersBearbeiten;
        if (opt.costs) Labelled(b, L(d, 7050), Fixed(BlockGet(m, cost), 2));
        Hours(b, d, BlockGet(m, hours_permanent), BlockGet(m, hours_seasonal));
        if (opt.details) {
            Labelled(b, L(d, 7031), BlockGet(m, laboratory));
            Labelled(b, L(d, 7032), BlockGet(m, method));
            Labelled(b, L(d, 7030), BlockGet(m, soil_type));
            Labelled(b, L(d, 7052), Fixed(BlockGet(m, humus), 2));
            Labelled(b, L(d, 7053), Fixed(BlockGet(m, volume_weight), 2));
            Labelled(b, L(d, 7054), Fixed(BlockGet(m, mineral_nitrogen), 2));
            // Contents in the order N, P, K, Ca, Mg, each label with its own value.
            Caption(b, L(d, 9102));
            const struct {
                int label;
                F32Field field;
            } contents[] = {{7064, content_n},
                            {7065, content_p},
                            {7066, content_k},
                            {7068, content_ca},
                            {7067, content_mg}};
            for (const auto& c : contents)
                Indented(b, L(d, c.label), Fixed(BlockGet(m, c.field), 2));
            Caption(b, L(d, 9111));
            // The order here is N, P, K, Mg, Ca and differs from the contents above, where calcium
            // comes before magnesium. Label and field are therefore kept in pairs and not derived
            // by counting ids.
            const struct {
                int label;
                F32Field field;
            } advice[] = {{7004, recommended_n},
                          {7005, recommended_p},
                          {7006, recommended_k},
                          {7007, recommended_mg},
                          {7008, recommended_ca}};
            for (const auto& c : advice)
                Indented(b, L(d, c.label), Fixed(BlockGet(m, c.field), 2));
            Labelled(b, L(d, 7034), BlockGet(m, organic_fertilising));
        }
        Empty(b);
        if (opt.remark) Remark(remark);
    }

    void Grafting(const Measure& m, const std::string& remark) {
        using namespace grafting;
        const ReportBlock b = ReportBlock::grafting;
        const int d = kDlgVeredelungBearbeiten;
        Hours(b, d, BlockGet(m, hours_permanent), BlockGet(m, hours_seasonal));
        if (opt.costs) Labelled(b, L(d, 7051), Fixed(BlockGet(m, price_per_piece), 2));
        // With 0 decimals Fixed writes no decimal point, so a count held as a float prints as a
        // plain "120".
        Labelled(b, L(d, 7035), Fixed(BlockGet(m, grafts), 0));
        Empty(b);
        Caption(b, L(d, 9112));
        Indented(b, L(d, 7036), BlockGet(m, rootstock_species));
        Indented(b, L(d, 7037), BlockGet(m, rootstock_size));
        Indented(b, L(d, 7038), BlockGet(m, rootstock_origin));
        Indented(b, L(d, 7039), BlockGet(m, rootstock_virus_status));
        Empty(b);
        Caption(b, L(d, 9113));
        Indented(b, L(d, 7040), BlockGet(m, scion_name));
        Indented(b, L(d, 7041), BlockGet(m, scion_origin));
        Indented(b, L(d, 7042), BlockGet(m, scion_virus_status));
        Indented(b, L(d, 7043), BlockGet(m, grafter));
        Empty(b);
        if (opt.remark) Remark(remark);
    }

    void Clearing(const Measure& m, const std::string& remark) {
        using namespace clearing;
        const ReportBlock b = ReportBlock::clearing;
        const int d = kDlgRodenBearbeiten;
        Hours(b, d, BlockGet(m, hours_permanent), BlockGet(m, hours_seasonal));
        if (opt.costs) Labelled(b, L(d, 7050), Fixed(BlockGet(m, cost), 2));
        Labelled(b, L(d, 7035), Fixed(BlockGet(m, plants), 0));
        if (opt.costs) Labelled(b, L(d, 7051), Fixed(BlockGet(m, price_per_piece), 2));
        Labelled(b, L(d, 7055), BlockGet(m, quality));
        Empty(b);
        if (opt.remark) Remark(remark);
    }

    void Harvest(const Measure& m, const std::string& remark) {
        using namespace harvest;
        const ReportBlock b = ReportBlock::harvest;
        const int d = kDlgErntenBearbeiten;
        Hours(b, d, BlockGet(m, hours_permanent), BlockGet(m, hours_seasonal));
        if (opt.costs) Labelled(b, L(d, 7050), Fixed(BlockGet(m, cost), 2));
        // Two decimals, as the field holds them (0.25 kg must not print as 0).
        Labelled(b, L(d, 7057), Fixed(BlockGet(m, kg_per_plant), 2));
        if (opt.costs) Labelled(b, L(d, 7058), Fixed(BlockGet(m, price_per_dt), 2));
        Labelled(b, L(d, 7055), BlockGet(m, quality));
        Empty(b);
        if (opt.remark) Remark(remark);
    }

    void OtherWork(const Measure& m, const std::string& remark) {
        using namespace other_work;
        const ReportBlock b = ReportBlock::other_work;
        const int d = kDlgAndereArbBearbeiten;
        Hours(b, d, BlockGet(m, hours_permanent), BlockGet(m, hours_seasonal));
        if (opt.costs) Labelled(b, L(d, 7050), Fixed(BlockGet(m, cost), 2));
        Labelled(b, L(d, 7070), BlockGet(m, work));
        Empty(b);
        if (opt.remark) Remark(remark);
    }

    void Planting(const Measure& m, const std::string& remark) {
        using namespace planting;
        const ReportBlock b = ReportBlock::planting;
        const int d = kDlgPflanzenBearbeiten;
        Hours(b, d, BlockGet(m, hours_permanent), BlockGet(m, hours_seasonal));
        // Read outside the details because the total cost below needs it even when the count
        // itself is not printed.
        const float count = BlockGet(m, plants);
        if (opt.details) {
            Labelled(b, L(d, 7035), Fixed(count, 0));
            Labelled(b, L(d, 7045), Fixed(BlockGet(m, row_distance), 2));
            Labelled(b, L(d, 7046), Fixed(BlockGet(m, plant_distance), 2));
            Labelled(b, L(d, 7047), Fixed(BlockGet(m, yearly_loss), 2));
            Labelled(b, L(d, 7048), Fixed(BlockGet(m, extra_paths), 2));
            Labelled(b, L(d, 7069), Fixed(BlockGet(m, litres_per_pot), 2));
        }
        if (opt.costs) {
            const float price = BlockGet(m, price_per_piece);
            Labelled(b, L(d, 7051), Fixed(price, 2));
            // A price of 2.5 for 40 plants gives "100.00". The total is worked out here on every
            // build and is not read from the measure.
            Labelled(b, T(kTextTotalCost), Fixed(price * count, 2));
        }
        // Here the remark comes before the closing empty line, where the other measure blocks
        // print it after theirs.
        if (opt.remark) Remark(remark);
        Empty(b);
    }

    // ---- the frame ----------------------------------------------------------------------

    void TitleLine(ReportDate today) {
        // The text must take a string and then day, month and year as whole numbers, in this
        // order.
        CaptionText(ReportBlock::title, Format(T(kTextTitleLine), out.title.c_str(), today.day,
                                               today.month, today.year));
    }

    // "Bestimmte ...:" with the marked lines of a list, or "Alle ...".
    void Summary(SelList list, bool some, int dialog, int all_id, int some_id) {
        const ReportBlock b = ReportBlock::selection;
        // Any state but "some" is written as "all", in a single line and without looking at the
        // list.
        if (!some) {
            Caption(b, L(dialog, all_id));
            return;
        }
        CaptionText(b, std::string(L(dialog, some_id)) + ':');
        for (const StrNode* n = strl_first_marked(SelectionList(list)); n; n = strl_next_marked(n))
            if (n->a > 0) CaptionText(b, "   " + std::string(n->text));
    }

    void SelectionSummary() {
        // IsMeasureKind is not relied on for planting and transplanting together, so that type is
        // named beside it wherever measure reports are told apart.
        const bool measure = IsMeasureKind(type) || type == kEvalPlantingBoth;
        const int d = EvaluationDialog(type);
        if (measure || type == kEvalPlots) {
            // A measure report goes by the marked lines, the same list that later limits the walk;
            // the plot report goes by its radio button. GatherMeasureLists must therefore have run
            // before this.
            const bool some = measure ? !marked_plots.empty() : sel.plots == kChoiceSomePlots;
            // The measure dialogs have no plot radio buttons; their texts are those of 2027.
            Summary(SelList::plots, some, kDlgGartlingAuswert, 4044, 4045);
        }
        if (measure || type == kEvalCrops)
            Summary(SelList::crops, sel.crops == kChoiceSomeCrops, measure ? d : kDlgKulturAuswert,
                    4048, 4049);
        if (measure) {
            const ReportBlock b = ReportBlock::selection;
            if (sel.period == kChoiceSomePeriods) {
                CaptionText(b, std::string(L(d, 4041)) + ':');
                // "%02d" sets a minimum width, so full years keep four digits: "   01.03.1998 -
                // 31.12.1998".
                const char* period = "   %02d.%02d.%02d - %02d.%02d.%02d";
                std::string line;
                if (!FormatWholes(period,
                                  {sel.from_day, sel.from_month, sel.from_year, sel.to_day,
                                   sel.to_month, sel.to_year},
                                  line))
                    line = Format(period, sel.from_day, sel.from_month, sel.from_year, sel.to_day,
                                  sel.to_month, sel.to_year);
                CaptionText(b, std::move(line));
            } else {
                Caption(b, L(d, 4040));
            }
        }
        if (type == kEvalGroups)
            Summary(SelList::groups, sel.group_or_planting == kChoiceSomeGroups, kDlgKultGrpAuswert,
                    4057, 4058);
        if (type == kEvalFertilising || type == kEvalFertilisers)
            Summary(SelList::fertilisers, sel.fertilisers == kChoiceSomeFertilisers,
                    type == kEvalFertilising ? kDlgDuengungAuswert : d, 4038, 4039);
        if (type == kEvalTreatment || type == kEvalAgents)
            Summary(SelList::agents, sel.agents == kChoiceSomeAgents,
                    type == kEvalTreatment ? kDlgBehandlungAuswert : d, 4042, 4043);
        if (type == kEvalPlanting || type == kEvalTransplanting || type == kEvalPlantingBoth) {
            const int id = type == kEvalPlanting ? 4060 : type == kEvalTransplanting ? 4061 : 4062;
            Caption(ReportBlock::selection, L(kDlgPflanzenAuswert, id));
        }
        if (type == kEvalOtherWork && !sel.work.empty())
            CaptionText(ReportBlock::selection, sel.work);
    }

    // ---- master reports -----------------------------------------------------------------

    template <class R, class Block>
    void Master(int file, int key, SelList list, bool all, Block block) {
        // The key decides the order of the report. One record buffer is reused for the whole walk,
        // so block must write out what it needs and keep no reference to the record.
        const StrNode* lines = SelectionList(list);
        R r;
        for (int rc = RecFirst(file, key, r); rc == kDbOk; rc = RecNext(file, key, r))
            if (all || HasLine(lines, r.number, true)) block(r);
    }

    void Groups() {
        // Every crop of a group, in crop-name order: one pass over the crops.
        std::unordered_map<std::int32_t, std::vector<std::string>> members;
        Crop c;
        // Since the crops are read in name order, each group's lines are in that order without a
        // sort. Crops with a group number of 0 or below belong to no group and are left out.
        for (int rc = RecFirst(kFileCrop, kKeyCropName, c); rc == kDbOk;
             rc = RecNext(kFileCrop, kKeyCropName, c))
            if (c.group > 0)
                members[c.group].push_back(Format("     %s, %s", c.name.c_str(), c.method.c_str()));
        Master<CropGroup>(kFileGroup, kKeyGroupName, SelList::groups,
                          sel.group_or_planting != kChoiceSomeGroups, [&](const CropGroup& g) {
                              CaptionText(ReportBlock::group, Format("%s:", g.name.c_str()));
                              // A group without crops still gets its name and the empty line.
                              auto it = members.find(g.number);
                              if (it != members.end())
                                  for (const std::string& line : it->second)
                                      CaptionText(ReportBlock::group, line);
                              Empty(ReportBlock::group);
                          });
    }

    void MasterReport() {
        switch (type) {
        case kEvalPlots:
            // Compared with "some" and not with "all": any other state of the choice reports every
            // record. The other cases do the same.
            Master<Plot>(kFilePlot, kKeyPlotName, SelList::plots, sel.plots != kChoiceSomePlots,
                         [&](const Plot& p) { PlotLong(p); });
            break;
        case kEvalCrops:
            Master<Crop>(kFileCrop, kKeyCropName, SelList::crops, sel.crops != kChoiceSomeCrops,
                         [&](const Crop& c) { CropLong(c); });
            break;
        case kEvalGroups:
            Groups();
            break;
        case kEvalFertilisers:
            Master<Fertiliser>(kFileFertiliser, kKeyFertiliserName, SelList::fertilisers,
                               sel.fertilisers != kChoiceSomeFertilisers, [&](const Fertiliser& f) {
                                   // The remark is the one of the record just read and is replaced
                                   // when the next is read, so it is fetched inside the walk.
                                   FertiliserBlock(f, DbMasterRemark(), false);
                               });
            break;
        case kEvalAgents:
            Master<Agent>(kFileAgent, kKeyAgentName, SelList::agents,
                          sel.agents != kChoiceSomeAgents,
                          [&](const Agent& a) { AgentBlock(a, DbMasterRemark(), false); });
            break;
        default:
            break;
        }
    }

    // ---- measure reports ----------------------------------------------------------------

    struct Filter {
        std::vector<std::int32_t> plots; // marked plots, ascending; empty: all
        const StrNode* fertilisers = nullptr; // the lists whose marked lines choose
        const StrNode* agents = nullptr;
        // Must be in upper case already, since Passes raises only the measure's text. Empty means
        // no filter.
        std::string work;
    };

    bool Passes(Filter& f, const MeasureHead& h, const Measure& m) {
        // Matches anywhere in the text, so "MULCH" also finds "Mulchen".
        if (h.kind == kMeasureOtherWork && !f.work.empty() &&
            Upper(BlockGet(m, other_work::work)).find(f.work) == std::string::npos)
            return false;
        // Applies even when all crops are chosen: the crop then needs a line in the dialog's list,
        // marked or not. A measure whose crop has no line there is left out.
        if (!HasLine(crop_list, h.crop, sel.crops == kChoiceSomeCrops)) return false;
        // The plot filter is the walk itself: only the marked plots' parts of the index are read.
        if (sel.period == kChoiceSomePeriods) {
            // Packing the date as year, month, day makes number order equal to date order: the 5th
            // of March 1998 becomes 19980305. Both ends of the period are included.
            const long date = h.year * 10000L + h.month * 100L + h.day;
            const long from = sel.from_year * 10000L + sel.from_month * 100L + sel.from_day;
            const long to = sel.to_year * 10000L + sel.to_month * 100L + sel.to_day;
            if (date < from || date > to) return false;
        }
        // Comes after the cheaper tests because it may search the database. HeadBlock relies on it
        // and prints the crop without testing found again.
        if (!CropOf(h.crop).found) return false;
        if (h.kind == kMeasureFertilising && sel.fertilisers == kChoiceSomeFertilisers &&
            !HasLine(f.fertilisers, BlockGet(m, fertilising::fertiliser), true))
            return false;
        if (h.kind == kMeasureTreatment && sel.agents == kChoiceSomeAgents &&
            !HasLine(f.agents, BlockGet(m, treatment::agent), true))
            return false;
        return true;
    }

    void PlotCaption(int text_id, std::int32_t number) {
        Caption(ReportBlock::head, T(text_id));
        const PlotInfo& p = PlotOf(number);
        // A plot without a record still gets its lines, with the values of an empty Plot, so the
        // layout of the head does not change.
        PlotShort(p.found ? p.plot : Plot{});
    }

    void HeadBlock(const MeasureHead& h, const Measure& m) {
        // Without opt.plot the whole head is left out, separator, date and crop included, whatever
        // their own options say.
        if (!opt.plot) return;
        if (opt.separators) Separator(ReportBlock::head);
        if (opt.date) {
            std::string& line = date_line;
            // The usual text takes the quick way; one with other conversions goes through Format,
            // with the same three numbers in the same order.
            if (!FormatWholes(T(kTextDateLine), {h.day, h.month, h.year}, line))
                line = Format(T(kTextDateLine), h.day, h.month, h.year);
            CaptionText(ReportBlock::head, line);
            Empty(ReportBlock::head);
        }
        if (opt.crop_name) {
            Caption(ReportBlock::head, T(kTextCrop));
            CropShort(CropOf(h.crop).crop);
        }
        if (h.kind == kMeasurePlanting || h.kind == kMeasureTransplanting) {
            // A transplanting names two plots: the origin, read from the measure's own fields, and
            // then the plot under which it is filed.
            if (h.kind == kMeasureTransplanting)
                PlotCaption(kTextFromPlot, BlockGet(m, planting::origin_plot));
            PlotCaption(kTextOnPlot, h.plot);
        } else {
            PlotCaption(kTextPlot, h.plot);
        }
    }

    void MeasureBlocks(const MeasureHead& h, const Measure& m, const std::string& remark) {
        HeadBlock(h, m);
        switch (h.kind) {
        case kMeasureFertilising:
            Caption(ReportBlock::fertiliser, T(kTextFertiliser));
            Fertilising(m, remark);
            break;
        case kMeasureTreatment:
            Caption(ReportBlock::agent, T(kTextAgent));
            Treatment(m, remark);
            break;
        case kMeasureSoilAnalysis:
            SoilAnalysis(m, remark);
            break;
        case kMeasureGrafting:
            Grafting(m, remark);
            break;
        case kMeasureClearing:
            Clearing(m, remark);
            break;
        case kMeasureHarvest:
            Harvest(m, remark);
            break;
        case kMeasureOtherWork:
            OtherWork(m, remark);
            break;
        case kMeasurePlanting:
        case kMeasureTransplanting:
            Planting(m, remark);
            break;
        default:
            break;
        }
    }

    // A measure's lines and where they lie, for the merge of type 28.
    struct Piece {
        // Lines begin up to but not including end. They are kept as indices because pointers would
        // break when the line vector grows.
        std::int32_t plot, crop;
        long date;
        std::size_t begin, end;
    };

    // Walks one kind along key 24: every plot, or only the marked plots' parts.
    template <class Fn> void WalkKind(int kind, Filter& f, Fn each) {
        Measure m;
        auto walk = [&](bool one_plot, std::int32_t plot) {
            // Starts the search at this kind and plot. Plot 0 is the lowest in key order, so the
            // walk over all plots begins at the first measure of the kind.
            MeasureHead target;
            target.kind = static_cast<std::uint16_t>(kind);
            target.plot = one_plot ? plot : 0;
            for (int rc = RecFindFrom(kKeyMeasureKindPlot, target, m); rc == kDbOk;
                 rc = RecNext(kFileMeasure, kKeyMeasureKindPlot, m)) {
                const MeasureHead h = MeasureHeadGet(m);
                // Kind and plot lead the key, so the first record that differs proves that no
                // further match follows. A measure rejected by Passes must not end the walk, hence
                // the separate test.
                if (h.kind != kind || (one_plot && h.plot != plot)) break;
                if (Passes(f, h, m)) each(h, m);
            }
        };
        // An empty list stands for all plots here, not for none.
        if (f.plots.empty()) {
            walk(false, 0);
            return;
        }
        for (std::int32_t p : f.plots)
            walk(true, p);
    }

    void MeasureReport() {
        Filter f;
        for (const StrNode* n : marked_plots)
            f.plots.push_back(n->a);
        // Keys compare numbers as unsigned: plot -1 comes after every other plot.
        std::sort(f.plots.begin(), f.plots.end(), [](std::int32_t a, std::int32_t b) {
            return static_cast<std::uint32_t>(a) < static_cast<std::uint32_t>(b);
        });
        // unique removes only neighbours, so it needs the sort before it. A plot marked on two
        // lines would otherwise be walked and printed twice.
        f.plots.erase(std::unique(f.plots.begin(), f.plots.end()), f.plots.end());
        f.fertilisers = SelectionList(SelList::fertilisers);
        f.agents = SelectionList(SelList::agents);
        // A walk over every plot meets most crops and plots: reading them in one pass along
        // their number keys costs less than a search for each.
        if (f.plots.empty()) {
            Preload();
            // Room for a large report at once: the lines and their texts are not moved while it
            // grows, and memory reserved but never written costs nothing.
            out.lines.reserve(out.lines.size() + (1u << 20));
            // Room for 4,194,304 bytes of text beside 1,048,576 lines. If a reservation is
            // refused, the exception ends the build in ReportBuild with -1.
            out.text.reserve(out.text.size() + (1u << 22));
        }
        f.work = Upper(sel.work);

        totals_on = type == kEvalFertilising;
        if (type != kEvalPlantingBoth) {
            // The remark handed on is that of the measure just read, so each measure has to be
            // written out before the walk reads the next.
            WalkKind(type, f, [&](const MeasureHead& h, const Measure& m) {
                MeasureBlocks(h, m, DbMeasureRemark());
            });
        } else {
            std::vector<Piece> pieces;
            // Title and selection summary lie before this index and must keep their place; only
            // the lines from here on are rearranged.
            const std::size_t start = out.lines.size();
            for (int kind : {kMeasurePlanting, kMeasureTransplanting})
                WalkKind(kind, f, [&](const MeasureHead& h, const Measure& m) {
                    const std::size_t begin = out.lines.size();
                    MeasureBlocks(h, m, DbMeasureRemark());
                    pieces.push_back({h.plot, h.crop, h.year * 10000L + h.month * 100L + h.day,
                                      begin, out.lines.size()});
                });
            // The order is that of key 24 without the kind, numbers compared as unsigned again.
            // With equal plot, crop and date the stable sort leaves plantings before
            // transplantings, as they were gathered.
            std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
                if (a.plot != b.plot)
                    return static_cast<std::uint32_t>(a.plot) < static_cast<std::uint32_t>(b.plot);
                if (a.crop != b.crop)
                    return static_cast<std::uint32_t>(a.crop) < static_cast<std::uint32_t>(b.crop);
                return a.date < b.date;
            });
            std::vector<ReportLine> merged;
            merged.reserve(out.lines.size() - start);
            for (const Piece& p : pieces)
                for (std::size_t i = p.begin; i < p.end; ++i)
                    merged.push_back(std::move(out.lines[i]));
            // Removes the emptied entries, after which the merged ones are put back behind the
            // summary and the line count is as before.
            out.lines.resize(start);
            for (ReportLine& l : merged)
                out.lines.push_back(std::move(l));
        }

        // A report without any fertiliser amount above 0 ends without a totals block.
        if (totals_on &&
            std::any_of(std::begin(totals), std::end(totals), [](float t) { return t > 0; })) {
            const ReportBlock b = ReportBlock::totals;
            if (opt.separators) Separator(b);
            Empty(b);
            Caption(b, T(kTextTotals));
            const int ids[5] = {7004, 7005, 7006, 7007, 7008};
            for (int i = 0; i < 5; ++i)
                Indented(b, L(kDlgDuengerDefinieren, ids[i]), Fixed03(totals[i], " kg"));
            Empty(b);
        }
    }
};

int TitleOf(int type) {
    switch (type) {
    case kEvalPlots:
        return 8075;
    case kEvalCrops:
        return 8076;
    case kEvalGroups:
        return 8077;
    case kEvalFertilisers:
        return 8078;
    case kEvalAgents:
        return 8079;
    case kEvalFertilising:
        return 8080;
    case kEvalTreatment:
        return 8081;
    case kEvalSoilAnalysis:
        return 8082;
    case kEvalGrafting:
        return 8083;
    case kEvalClearing:
        return 8087;
    case kEvalHarvest:
        return 8088;
    case kEvalOtherWork:
        return 8089;
    case kEvalPlanting:
    case kEvalTransplanting:
    case kEvalPlantingBoth:
        return 8085;
    default:
        // 0 stands for an unknown type; ReportBuild turns it into -1 before anything is looked up.
        return 0;
    }
}

} // namespace

int EvaluationDialog(int type) {
    switch (type) {
    case kEvalFertilising:
        return 2023;
    case kEvalTreatment:
        return 2025;
    case kEvalSoilAnalysis:
        return 2026;
    case kEvalPlots:
        return 2027;
    case kEvalOtherWork:
        return 2028;
    case kEvalGrafting:
    case kEvalClearing:
    case kEvalHarvest:
        return 2030;
    case kEvalCrops:
        return 2033;
    case kEvalGroups:
        return 2038;
    case kEvalFertilisers:
        return 2039;
    case kEvalAgents:
        return 2040;
    case kEvalPlanting:
    case kEvalTransplanting:
    case kEvalPlantingBoth:
        return 2042;
    default:
        // No dialog belongs to an unknown type. Callers have to test for 0, as a label lookup with
        // it would end as a missing resource.
        return 0;
    }
}

int EvaluationTitle(int type) {
    return TitleOf(type);
}

std::vector<std::string> RemarkLines(const std::string& remark) {
    std::vector<std::string> out;
    // Uses the same cut as the report, so both show the same lines. Each is copied, and the result
    // does not depend on the remark staying alive.
    ForEachRemarkLine(remark, [&](std::string_view line) { out.emplace_back(line); });
    return out;
}

int PeriodYear(int typed) {
    if (typed >= 100) return typed;
    // Two digits are spread over 1990 to 2089: 89 becomes 2089 and 90 becomes 1990. Numbers from
    // 100 upwards are taken as full years.
    return typed < 90 ? 2000 + typed : 1900 + typed;
}

bool PeriodDateParse(const std::string& text, int& day, int& month, int& year) {
    // The shortest form is "01:03:98". "1:3:98" is refused for its length, while " 5: 3:98" passes
    // because blanks count here and are skipped below.
    if (text.size() < 8) return false;
    int parts[3] = {0, 0, 0};
    int part = 0;
    bool digits = false;
    for (char c : text) {
        if (c == ':') {
            // Refuses an empty part, as in "05::98", and a third colon. The latter also keeps part
            // within the three numbers.
            if (!digits || ++part > 2) return false;
            digits = false;
        } else if (c >= '0' && c <= '9') {
            parts[part] = parts[part] * 10 + (c - '0');
            digits = true;
        } else if (c != ' ') {
            return false;
        }
    }
    // Exactly two colons are needed and at least one digit after the last. day, month and year are
    // written only once this holds, so a refused text leaves them unchanged.
    if (part != 2 || !digits) return false;
    day = parts[0];
    month = parts[1];
    year = PeriodYear(parts[2]);
    return true;
}

int ReportBuild(int type, const Selection& sel, const DetailOptions& options, ReportDate today,
                Report& out) {
    out.type = type;
    out.lines.clear();
    out.text.clear();
    const int title = TitleOf(type);
    // The report has been emptied by now, but its title is still the one from before.
    if (!title) return -1;
    out.title = ResTextOrExit(title);
    // Reading measures and fertilisers replaces the current remarks; a dialog beneath may hold one.
    const std::string master = DbMasterRemark();
    const std::string measure = DbMeasureRemark();
    int rc = 0;
    try {
        Builder b{type, sel, options, out};
        if (IsMeasureKind(type) || type == kEvalPlantingBoth)
            b.GatherMeasureLists();
        else if (type == kEvalPlots)
            b.marked_plots = MarkedLines(SelList::plots);
        // The order of these calls is the order of the lines. The marked plots have to be gathered
        // before, because the summary already reads them.
        b.TitleLine(today);
        b.SelectionSummary();
        b.Empty(ReportBlock::selection);
        if (IsMeasureKind(type) || type == kEvalPlantingBoth)
            b.MeasureReport();
        else
            b.MasterReport();
    } catch (const std::bad_alloc&) {
        // The report may hold part of its lines now, so the caller must go by the result and not
        // by what out contains.
        rc = -1;
    } catch (const std::length_error&) { // a text beyond what a report can hold
        rc = -1;
    }
    // Reached after a complete build and after both failures handled above, so the remarks are put
    // back in each of these cases.
    DbMasterRemark() = master;
    DbMeasureRemark() = measure;
    return rc;
}
