// The detail blocks' field descriptions against the editors' dialogs: every field a description
// puts into a dialog has its control there, a number's display format fills its prompter's mask
// exactly, a typed text fits its field, and every input field of the dialogs is some field of the
// block.
#include "measures/measure_editor.h"
#include "ui/console_headless.h"
#include "ui/res_ids.h"
#include "ui/resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace {

struct KindDialogs {
    int kind;
    std::vector<int> dialogs;
};

const KindDialogs kEditors[] = {
    {kMeasureFertilising, {kDlgDuengungBearbeiten, kDlgDuengDetailBearbeiten}},
    {kMeasureTreatment, {kDlgBehandlungBearbeiten, kDlgBehandlDetBearbeiten}},
    {kMeasureSoilAnalysis, {kDlgBodUntersBearbeiten}},
    {kMeasureGrafting, {kDlgVeredelungBearbeiten}},
    {kMeasureClearing, {kDlgRodenBearbeiten}},
    {kMeasureHarvest, {kDlgErntenBearbeiten}},
    {kMeasureOtherWork, {kDlgAndereArbBearbeiten}},
};

class BlockDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        headless_install(25, true, 3);
        ASSERT_EQ(ui_open(nullptr), 0);
        ui_register_controls();
    }
    void TearDown() override { ui_close(); }
};

} // namespace

TEST_F(BlockDialogs, EveryShownFieldHasItsControlAndItsMask) {
    for (const KindDialogs& k : kEditors) {
        const MeasureBlock* block = MeasureBlockOf(k.kind);
        ASSERT_NE(block, nullptr);
        SCOPED_TRACE(block->name);
        std::set<int> described; // prompters the block's fields name
        std::size_t in_dialogs = 0;
        for (const int dialog : k.dialogs) {
            int w = -1;
            ASSERT_EQ(dlg_load(res_header, dialog, &w), 0) << dialog;
            for (const FieldDesc& f : MeasureFieldsIn(w, block->fields)) {
                ++in_dialogs;
                if (f.codes != 0) continue;
                described.insert(f.control);
                const ResPrompter* p = res_find_prompter(res_header, f.control);
                ASSERT_NE(p, nullptr) << f.name;
                const std::size_t mask = std::strlen(p->mask);
                if (FieldIsNumber(f)) {
                    ASSERT_NE(f.format, nullptr) << f.name;
                    char shown[64];
                    std::snprintf(shown, sizeof shown, f.format, 0.0);
                    EXPECT_EQ(std::strlen(shown), mask) << f.name << " " << f.format;
                } else {
                    // Typed texts fit the field with its zero byte ("Stärke:" takes 18 of 60).
                    EXPECT_LE(mask, f.size - 1u) << f.name;
                }
            }
            // Every input field but the date belongs to the block.
            for (const Control* c = ctl_first(w); c; c = c->next) {
                if (c->kind == CTL_PROMPTER && c->id != kPromptMeasureDate) {
                    EXPECT_TRUE(described.count(c->id)) << "prompter " << c->id << " of " << dialog;
                }
            }
            vp_destroy(w);
        }
        std::size_t shown = 0;
        for (const FieldDesc& f : block->fields)
            shown += FormShows(f) ? 1 : 0;
        EXPECT_EQ(in_dialogs, shown) << "a described field is in none of its dialogs";
    }
}
