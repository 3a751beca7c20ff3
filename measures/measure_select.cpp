// The plot and crop lists of the measure editors. The crop list follows the plot list by
// difference: `applied` remembers which plot-list lines brought their crops in, so a changed
// selection (by key or mouse, one line or several) adds exactly the new lines' crops and removes
// exactly those of the lines no longer chosen.
#include "measures/measure_select.h"

#include "dialogs/dialogs.h"
#include "measures/measures.h"
#include "records/messages.h"
#include "ui/controls.h"
#include "ui/res_ids.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

StrNode*& Plots() {
    return SelectionList(SelList::plots);
}
StrNode*& Crops() {
    return SelectionList(SelList::crops);
}

// Shows the crop list again after lines came or went.
void CropListChanged(int idx) {
    lb_replace_list(idx, kListMeasureCrops, Crops());
    ctl_draw(idx, kListMeasureCrops);
}

// Brings the crop list in line with the plot list's selection: the crops of newly chosen lines
// come in, those of lines no longer chosen go.
void FollowPlotList(MeasureSelect& s) {
    std::vector<std::pair<std::int32_t, int>> chosen;
    for (const StrNode* e = strl_first_marked(Plots()); e; e = strl_next_marked(e))
        if (e->a > 0) chosen.emplace_back(e->a, e->b);
    std::vector<std::pair<std::int32_t, int>> gone, added;
    for (const auto& line : s.applied)
        if (std::find(chosen.begin(), chosen.end(), line) == chosen.end()) gone.push_back(line);
    for (const auto& line : chosen)
        if (std::find(s.applied.begin(), s.applied.end(), line) == s.applied.end())
            added.push_back(line);
    if (gone.empty() && added.empty()) return;
    WaitShow(kTextWait);
    for (const auto& [value, type] : gone)
        CropListRemove(value, type);
    for (const auto& [value, type] : added)
        if (ListFill(kFillCrops, kFillAppend, value, type) != 0)
            MessageBox(kTextOutOfMemory, "", kBoxOk);
    WaitClose();
    s.applied = std::move(chosen);
    CropListChanged(s.idx);
}

// The heading line chosen: every crop line is selected and the cursor goes to the first crop.
void SelectEveryCrop(const MeasureSelect& s) {
    StrNode* head = Crops();
    if (!strl_marked(head) || std::strcmp(head->text, ResTextOrExit(kTextAllCrops)) != 0) return;
    strl_mark(head, 0);
    for (StrNode* e = head->next; e; e = e->next)
        if (e->a > 0) strl_mark(e, 1);
    lb_set_cursor(s.idx, kListMeasureCrops, 1);
}

} // namespace

bool MeasureSelectOpen(MeasureSelect& s, int idx, int mode, const MeasureHead& head,
                       bool all_line) {
    s.idx = idx;
    s.mode = mode;
    s.all_line = all_line;
    s.applied.clear();
    SelectionListClear(SelList::plots);
    SelectionListClear(SelList::crops);
    if (mode == kEditChange) {
        ListFill(kFillPlots, kFillReplace, head.plot, kFilterOnePlot);
        if (ListFill(kFillCrops, kFillReplace, head.crop, kFilterOneCrop) != 0) return false;
        MeasureListSingle(idx, kListMeasureCrops);
    } else {
        ListFill(kFillPlots, kFillReplace, 0, kFilterGroups);
        strl_add(&Crops(), -1, ResTextOrExit(kTextNoCrops), 0, 0);
    }
    lb_set_list(idx, kListMeasurePlots, Plots());
    lb_set_list(idx, kListMeasureCrops, Crops());
    if (mode == kEditChange) {
        lb_select(idx, kListMeasureCrops, 0);
        ctl_disable(idx, kListMeasurePlots, 1, 1);
        ctl_disable(idx, kListMeasureCrops, 1, 1);
    }
    return true;
}

bool MeasureSelectEvent(MeasureSelect& s, const Event& ev) {
    if (ev[0] != EVT_LIST) return false;
    const int id = ev[2];
    if (id != kListMeasurePlots && id != kListMeasureCrops) return false;
    if (s.mode != kEditNew || !(ev[5] & LB_NOTE_MARK)) return true;
    if (id == kListMeasurePlots)
        FollowPlotList(s);
    else if (s.all_line && ev[4] == 0)
        SelectEveryCrop(s);
    return true;
}

std::vector<std::int32_t> MeasureSelectedCrops() {
    std::vector<std::int32_t> crops;
    for (const StrNode* e = strl_first_marked(Crops()); e; e = strl_next_marked(e))
        if (e->a > 0) crops.push_back(e->a);
    return crops;
}

void MeasureSelectClose() {
    SelectionListClear(SelList::plots);
    SelectionListClear(SelList::crops);
}

void MeasureListSingle(int idx, int list_id) {
    if (Control* c = ctl_find(idx, list_id)) static_cast<LbData*>(c->data)->multiple = 0;
}

std::string MeasureDateText(int day, int month, int year) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%04d", day, month, year);
    return buf;
}

void MeasureDateShow(int idx, const MeasureHead& head) {
    prm_set(idx, kPromptMeasureDate, MeasureDateText(head.day, head.month, head.year).c_str());
}

bool MeasureDateRead(int idx, MeasureHead& head) {
    char text[64] = {};
    if (prm_get(idx, kPromptMeasureDate, text) != 0) return false;
    int parts[3] = {0, 0, 0};
    const char* year_text = "";
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        parts[i] = std::atoi(p);
        if (i == 2) year_text = p;
        p = std::strchr(p, ':');
        if (!p) break;
        ++p;
    }
    // "99" is 1999 and "05" is 2005, not the years 99 and 5.
    if (std::strlen(year_text) == 2) parts[2] = YearFromClockCount(parts[2]);
    head.day = static_cast<std::uint16_t>(std::clamp(parts[0], 0, 0xFFFF));
    head.month = static_cast<std::uint16_t>(std::clamp(parts[1], 0, 0xFFFF));
    head.year = static_cast<std::uint16_t>(std::clamp(parts[2], 0, 0xFFFF));
    return std::strlen(text) >= 8 && parts[0] <= 31 && parts[1] <= 12;
}

void MeasureDateRefuse(int idx) {
    Bell();
    ctl_focus(idx, kPromptMeasureDate, 1);
}
