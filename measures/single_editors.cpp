// The five measure kinds recorded with one dialog each: soil analysis, grafting, clearing,
// harvest and other work. They differ only in their dialog, block, title and help topic, in
// whether a list event reads the dialog back, and (grafting) in the crop list's first line being
// an ordinary line instead of "Alle Kulturen auswählen".
#include "measures/measures.h"

#include "measures/measure_editor.h"
#include "ui/res_ids.h"

namespace {

constexpr MeasureEditorDef Single(int kind, int dialog, int title, const char* topic,
                                   bool all_line, decltype(MeasureEditorDef::read_back) read) {
    return {kind,    dialog,  title,   topic,   all_line, read,
            nullptr, nullptr, nullptr, nullptr, nullptr,  nullptr};
}

using S = MeasureEditorDef;
const S kSoilAnalysis =
    Single(kMeasureSoilAnalysis, kDlgBodUntersBearbeiten, kTextTitleSoilAnalysis,
           "BodUntersBearbeiten", true, S::kReadOnButtons);
const S kGrafting = Single(kMeasureGrafting, kDlgVeredelungBearbeiten, kTextTitleGrafting,
                           "VeredelungBearbeiten", false, S::kReadOnEveryList);
const S kClearing = Single(kMeasureClearing, kDlgRodenBearbeiten, kTextTitleClearing,
                           "RodenBearbeiten", true, S::kReadOnEveryList);
const S kHarvest = Single(kMeasureHarvest, kDlgErntenBearbeiten, kTextTitleHarvest,
                          "ErntenBearbeiten", true, S::kReadOnEveryList);
const S kOtherWork = Single(kMeasureOtherWork, kDlgAndereArbBearbeiten, kTextTitleOtherWork,
                            "AndereArbBearbeiten", true, S::kReadOnPlotList);

} // namespace

int BodUntersBearbeiten(int mode, std::int32_t number) {
    return MeasureEdit(kSoilAnalysis, mode, number);
}
int VeredelungBearbeiten(int mode, std::int32_t number) {
    return MeasureEdit(kGrafting, mode, number);
}
int RodenBearbeiten(int mode, std::int32_t number) {
    return MeasureEdit(kClearing, mode, number);
}
int ErntenBearbeiten(int mode, std::int32_t number) {
    return MeasureEdit(kHarvest, mode, number);
}
int AndereArbBearbeiten(int mode, std::int32_t number) {
    return MeasureEdit(kOtherWork, mode, number);
}
