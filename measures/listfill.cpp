// The six shared selection lists and the list filler that puts the records' lines into them.
//
// Fill type -> target list: 1, 20, 23 fertilisers; 2, 21, 22 agents; 16, 24 plots; 18 crops;
// 19 crop groups; 25 measures. The filler reads along the name keys (measures along their date
// key), so the lists come sorted as the user expects them; it never changes the two current
// remarks, which a dialog beneath may be holding.
#include "ui/res_ids.h"
#include "measures/measures.h"

#include "dialogs/dialogs.h"
#include "records/messages.h"
#include "records/database.h"
#include "records/measure_blocks.h"
#include "ui/resources.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {


// CropLine shows this after the crop's name when the crop has a plot number but no plot record
// with that number turns up.
constexpr const char* kProblem = "** Problem **";
constexpr const char* kPlotMissing = "Kann Gartling nicht finden";

// Each slot is the head pointer of one list, null while the list is empty. SelectionList and
// TargetOf hand out the slot itself, not a copy, because adding to or deleting from a list can
// change its head.
StrNode* g_lists[kSelListCount] = {};
// Both import readers stay null until ListFillInstallImport sets them.
ImportLinesFn g_import_agents = nullptr;
ImportLinesFn g_import_fertilisers = nullptr;

const char* Text(int id) { return ResTextOrExit(id); }

// Formats in two passes: the first only measures, the second writes. The first pass uses up its
// argument list, hence the copy. "05:03:2024" measures 10, so the buffer gets 11 bytes for the
// terminating zero and is then cut back to 10. An empty result or a formatting error gives an
// empty string.
std::string Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, ap);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(ap);
    return out;
}

// Strips blanks and zero bytes alike, so block text padded with either ends at its last real
// character.
std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

// The filler reads fertilisers, agents and measures, which replaces the current remarks; the
// dialog that asked for the lines may be editing one of them.
struct RemarkGuard {
    // Copied when the guard is constructed, so the guard has to stand before the first record
    // read.
    std::string master = DbMasterRemark();
    std::string measure = DbMeasureRemark();
    // Runs on every way out of ListFillInto, including the returns with -1 halfway through a list.
    ~RemarkGuard() {
        DbMasterRemark() = std::move(master);
        DbMeasureRemark() = std::move(measure);
    }
};

// The value lands in the entry's a and the type in its b, which CropListRemove and the measure
// editors' plot list later read back. True means the line was added.
bool Append(StrNode** list, const std::string& text, std::int32_t value, int type) {
    return strl_add(list, -1, text.c_str(), value, type) == 0;
}

bool HasValue(const StrNode* list, std::int32_t value) {
    return strl_value_count(list, value) > 0;
}

// The laboratory of a soil analysis as the list shows it: up to the whole 41-byte field, also
// when a record from elsewhere fills it without a terminating zero.
std::string Laboratory(const Measure& m) {
    const std::span<const std::uint8_t> d = MeasureDetail(m);
    const TextField f = soil_analysis::laboratory;
    std::string out;
    // Three limits end the copy: the end of the detail area, the end of the field, and the first
    // zero byte. The first two keep it in bounds when no zero byte comes.
    for (std::size_t i = f.offset; i < d.size() && i < f.offset + std::size_t{f.size} && d[i]; ++i)
        out.push_back(static_cast<char>(d[i]));
    return out;
}

std::string PlotName(std::int32_t number) {
    Plot p;
    // kDbOk alone does not count as a hit: the record read must also carry the number asked for.
    // Numbers of 0 or less give an empty name without a read.
    if (number <= 0 || RecFind(kKeyPlotNumber, number, p) != kDbOk || p.number != number) return "";
    return p.name;
}

std::string CropName(std::int32_t number) {
    Crop c;
    if (number <= 0 || RecFind(kKeyCropNumber, number, c) != kDbOk || c.number != number) return "";
    return c.name;
}

// With kFilterOnePlot a plot that is not found still returns 0 and simply adds no line. With
// kFilterGroups the crop groups follow behind all the plots.
int FillPlots(StrNode** list, std::int32_t number, int filter) {
    Plot p;
    if (filter == kFilterOnePlot) {
        if (RecFind(kKeyPlotNumber, number, p) == kDbOk && p.number == number)
            if (!Append(list, PlotLine(p), p.number, 0)) return -1;
        return 0;
    }
    for (int rc = RecFirst(kFilePlot, kKeyPlotName, p); rc == kDbOk;
         rc = RecNext(kFilePlot, kKeyPlotName, p))
        if (!Append(list, PlotLine(p), p.number, 0)) return -1;
    if (filter != kFilterGroups) return 0;
    CropGroup g;
    // The groups carry kFilterGroups as their type because plot and group numbers may coincide:
    // plot 5 is the pair (5, 0), group 5 the pair (5, kFilterGroups).
    for (int rc = RecFirst(kFileGroup, kKeyGroupName, g); rc == kDbOk;
         rc = RecNext(kFileGroup, kKeyGroupName, g))
        if (!Append(list, GroupLine(g), g.number, kFilterGroups)) return -1;
    return 0;
}

int FillGroups(StrNode** list) {
    CropGroup g;
    for (int rc = RecFirst(kFileGroup, kKeyGroupName, g); rc == kDbOk;
         rc = RecNext(kFileGroup, kKeyGroupName, g))
        if (!Append(list, GroupLine(g), g.number, 0)) return -1;
    return 0;
}

int FillFertilisers(StrNode** list) {
    Fertiliser f;
    for (int rc = RecFirst(kFileFertiliser, kKeyFertiliserName, f); rc == kDbOk;
         rc = RecNext(kFileFertiliser, kKeyFertiliserName, f))
        if (!Append(list, f.name, f.number, 0)) return -1;
    return 0;
}

int FillAgents(StrNode** list) {
    Agent a;
    for (int rc = RecFirst(kFileAgent, kKeyAgentName, a); rc == kDbOk;
         rc = RecNext(kFileAgent, kKeyAgentName, a))
        if (!Append(list, a.name, a.number, 0)) return -1;
    return 0;
}

// Walks all measures along the date key and keeps those of one kind, so the cost depends on the
// whole file and not on the number of hits.
int FillMeasures(StrNode** list, int kind) {
    Measure m;
    for (int rc = RecFirst(kFileMeasure, kKeyMeasureDate, m); rc == kDbOk;
         rc = RecNext(kFileMeasure, kKeyMeasureDate, m)) {
        const MeasureHead h = MeasureHeadGet(m);
        if (h.kind != kind) continue;
        if (!Append(list, MeasureLine(m), h.number, 0)) return -1;
    }
    return 0;
}

// Item 0 of a crop list filled by plot or group: a heading line with value 0.
bool SetHeading(StrNode** list, int text_id) {
    // On a list that is not empty this overwrites the text of item 0 whatever it is, so callers
    // must keep the heading in first place.
    if (!*list) return strl_add(list, -1, Text(text_id), 0, 0) == 0;
    return strl_set(*list, Text(text_id)) == 0;
}

// Entries with value 0 or less, such as the heading, do not count.
int CountCrops(const StrNode* list) {
    int n = 0;
    for (const StrNode* e = list; e; e = e->next)
        if (e->a > 0) ++n;
    return n;
}

// Works in one of three ways: a special number lists all, placed or unplaced crops; kFilterOneCrop
// lists a single crop; otherwise number names a plot or, with kFilterGroups, a crop group. Each
// way does its own clearing, since the third must keep the heading.
int FillCrops(StrNode** list, int mode, std::int32_t number, int filter) {
    Crop c;
    if (number == kCropsAll || number == kCropsPlaced || number == kCropsUnplaced) {
        if (mode == kFillReplace) strl_delete(list, -1);
        // Any other filter adds nothing and still counts as success, but under kFillReplace the
        // list has been emptied by then.
        if (filter != 0 && filter != kFilterPlacedCrops) return 0;
        for (int rc = RecFirst(kFileCrop, kKeyCropName, c); rc == kDbOk;
             rc = RecNext(kFileCrop, kKeyCropName, c)) {
            const bool placed = c.plot > 0;
            // Filter and number both apply: a crop with plot 0 passes for kCropsUnplaced with
            // filter 0, but is dropped once the filter is kFilterPlacedCrops.
            if (filter == kFilterPlacedCrops && !placed) continue;
            if ((number == kCropsPlaced && !placed) || (number == kCropsUnplaced && placed))
                continue;
            if (!Append(list, CropLine(c), c.number, 0)) return -1;
        }
        return 0;
    }
    if (filter == kFilterOneCrop) {
        if (mode == kFillReplace) strl_delete(list, -1);
        // A missing crop is reported to the user here and returned as -1, on which
        // MeasureSelectOpen gives up.
        if (RecFind(kKeyCropNumber, number, c) != kDbOk || c.number != number) {
            MessageBox(kTextCropGone, "", kBoxOk);
            return -1;
        }
        return Append(list, CropLine(c), c.number, kFilterOneCrop) ? 0 : -1;
    }
    // The crops of a plot, or of a crop group that stand on a plot, behind a heading line.
    if (!SetHeading(list, kTextAllCrops)) return -1;
    // Deletes item 1 until only the heading is left. SetHeading has made sure that there is an
    // item 0 to look behind.
    if (mode == kFillReplace)
        while ((*list)->next)
            strl_delete(list, 1);
    const bool by_group = filter == kFilterGroups;
    for (int rc = RecFirst(kFileCrop, kKeyCropName, c); rc == kDbOk;
         rc = RecNext(kFileCrop, kKeyCropName, c)) {
        // The test number > 0 keeps a plot number of 0 from matching the crops that stand on no
        // plot.
        const bool match =
            by_group ? (c.group == number && c.plot > 0) : (number > 0 && c.plot == number);
        // A crop reached through both its plot and its group gets one line only, and so can be
        // chosen for a measure only once.
        if (!match || HasValue(*list, c.number)) continue;
        std::string line;
        if (by_group) {
            Plot p;
            if (RecFind(kKeyPlotNumber, c.plot, p) == kDbOk && p.number == c.plot) {
                line = c.name + ", " + p.name;
            } else {
                line = c.name + ", " + kPlotMissing;
                Bell();
            }
        } else {
            line = CropLine(c);
        }
        // The filter is kept as the line's type, from which CropListRemove tells whether to
        // compare the crop's group or its plot.
        if (!Append(list, line, c.number, filter)) return -1;
    }
    // Counts the whole list, not just this call's lines: with kFillAppend, a plot without crops
    // leaves the "all crops" heading alone if earlier crops are listed.
    if (CountCrops(*list) == 0 && !SetHeading(list, kTextNoCrops)) return -1;
    return 0;
}

// Without an installed reader the fill succeeds and adds nothing.
int FillImport(StrNode** list, ImportLinesFn fn) {
    return fn ? fn(list) : 0;
}

// Also serves ListFillInto as the check for a known fill type, so a new type needs a case here as
// well as in the switch there.
StrNode** TargetOf(int fill_type) {
    switch (fill_type) {
    case kFillFertilisers:
    case kFillFertilisersAlt:
    case kFillImportFertilisers:
        return &g_lists[static_cast<int>(SelList::fertilisers)];
    case kFillAgents:
    case kFillAgentsAlt:
    case kFillImportAgents:
        return &g_lists[static_cast<int>(SelList::agents)];
    case kFillPlots:
    case kFillEvalPlots:
        return &g_lists[static_cast<int>(SelList::plots)];
    case kFillCrops:
        return &g_lists[static_cast<int>(SelList::crops)];
    case kFillGroups:
        return &g_lists[static_cast<int>(SelList::groups)];
    case kFillMeasures:
        return &g_lists[static_cast<int>(SelList::measures)];
    default:
        return nullptr;
    }
}

} // namespace

bool IsMeasureKind(int kind) {
    switch (kind) {
    case kMeasureFertilising:
    case kMeasureTreatment:
    case kMeasureSoilAnalysis:
    case kMeasureOtherWork:
    case kMeasureClearing:
    case kMeasureGrafting:
    case kMeasureHarvest:
    case kMeasurePlanting:
    case kMeasureTransplanting:
        return true;
    default:
        return false;
    }
}

StrNode*& SelectionList(SelList which) {
    return g_lists[static_cast<int>(which)];
}

void SelectionListClear(SelList which) {
    strl_delete(&SelectionList(which), -1);
}

void SelectionListsClear() {
    for (StrNode*& l : g_lists)
        strl_delete(&l, -1);
}

std::string PlotLine(const Plot& p) {
    return p.name + ", " + p.location;
}

// Pads the name with blanks to 68 bytes: a name of 8 bytes gets 60 blanks. Longer names are not
// cut.
std::string GroupLine(const CropGroup& g) {
    return Format("%-68s", g.name.c_str());
}

std::string CropLine(const Crop& c) {
    if (c.plot <= 0) return c.name + ", " + Text(kTextNoPlot);
    Plot p;
    if (RecFind(kKeyPlotNumber, c.plot, p) != kDbOk || p.number != c.plot)
        return c.name + ", " + kProblem;
    return c.name + ", " + p.name;
}

// The year is padded to two digits but not shortened, so 5 March 2024 reads "05:03:2024". A crop
// or plot that cannot be found leaves its place between the commas empty.
std::string MeasureLine(const Measure& m) {
    const MeasureHead h = MeasureHeadGet(m);
    const std::string date = Format("%02d:%02d:%02d", h.day, h.month, h.year);
    const std::string crop = CropName(h.crop);
    const std::string plot = PlotName(h.plot);
    switch (h.kind) {
    case kMeasureFertilising:
        return date + ", " + TrimRight(BlockGet(m, fertilising::fertiliser_name)) + ", " + crop +
               ", " + plot;
    case kMeasureTreatment:
        return date + ", " + TrimRight(BlockGet(m, treatment::agent_name)) + ", " + crop + ", " +
               plot;
    case kMeasureSoilAnalysis:
        return date + ", " + TrimRight(Laboratory(m)) + ", " + crop + ", " + plot;
    // The plot in the head is where the crop went; the origin comes from the block, giving for
    // instance "Bed 2 <- Bed 1" at the end.
    case kMeasureTransplanting:
        return date + ", " + crop + ", " + plot + " <- " +
               PlotName(BlockGet(m, planting::origin_plot));
    default:
        return date + ", " + crop + ", " + plot;
    }
}

// The list need not be one of the shared ones; the target lookup only checks the type. A null list
// or unknown type returns -1 before anything is deleted, while a failure later on leaves the lines
// added so far.
int ListFillInto(StrNode** list, int fill_type, int mode, std::int32_t number, int filter) {
    if (!list || !TargetOf(fill_type)) return -1;
    RemarkGuard keep;
    if (mode == kFillReplace && fill_type != kFillCrops) strl_delete(list, -1);
    switch (fill_type) {
    case kFillFertilisers:
    case kFillFertilisersAlt:
        return FillFertilisers(list);
    case kFillAgents:
    case kFillAgentsAlt:
        return FillAgents(list);
    case kFillPlots:
        return FillPlots(list, number, filter);
    case kFillEvalPlots:
        // Lists every plot without the groups; the caller's number and filter are ignored.
        return FillPlots(list, 0, 0);
    case kFillCrops:
        return FillCrops(list, mode, number, filter);
    case kFillGroups:
        return FillGroups(list);
    case kFillImportAgents:
        return FillImport(list, g_import_agents);
    case kFillImportFertilisers:
        return FillImport(list, g_import_fertilisers);
    case kFillMeasures:
        // For measures the filter argument carries the measure kind.
        return FillMeasures(list, filter);
    default:
        return -1;
    }
}

int ListFill(int fill_type, int mode, std::int32_t number, int filter) {
    return ListFillInto(TargetOf(fill_type), fill_type, mode, number, filter);
}

// Other fill types are ignored. Passing null takes a reader out again.
void ListFillInstallImport(int fill_type, ImportLinesFn fn) {
    if (fill_type == kFillImportAgents) g_import_agents = fn;
    if (fill_type == kFillImportFertilisers) g_import_fertilisers = fn;
}

// Removes the crops that one plot or group line brought in. Lines of another type stay, as do the
// heading and crops whose record cannot be read.
void CropListRemove(std::int32_t number, int type) {
    StrNode*& list = SelectionList(SelList::crops);
    int pos = 0;
    for (StrNode* e = list; e;) {
        // Fetched before the entry may be deleted. After a deletion pos stays put because the rest
        // moves up: once item 1 is gone, the former item 2 is at position 1.
        StrNode* next = e->next;
        bool gone = false;
        if (e->a > 0 && e->b == type) {
            Crop c;
            if (RecFind(kKeyCropNumber, e->a, c) == kDbOk)
                gone = (type == kFilterGroups ? c.group : c.plot) == number;
        }
        if (gone)
            strl_delete(&list, pos);
        else
            ++pos;
        e = next;
    }
    if (CountCrops(list) == 0) SetHeading(&list, kTextNoCrops);
}

// The first entry with the value decides, and a value not in the list counts as unmarked.
bool SelectionMarked(SelList which, std::int32_t value) {
    for (const StrNode* e = SelectionList(which); e; e = e->next)
        if (e->a == value) return strl_marked(e) != 0;
    return false;
}

bool InCropList(std::int32_t value) {
    return HasValue(SelectionList(SelList::crops), value);
}
