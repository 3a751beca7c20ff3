/*
 * Holds one constant table that links each stored code to its text, dump name, permitted uses and
 * radio button, and answers lookups in either direction. Searches by code go through CodeFind, on
 * which the text and validity checks build, while the radio lookup scans the table itself because
 * it must also match the use. Nothing here changes at run time, so the calls need no set-up or
 * order, and returned pointers stay valid for the whole run.
 */
#include "records/codes.h"

#include "records/cp850_text.h"

namespace {

using recbytes::Cp850;

// The table keeps only pointers into these arrays, so they must be constants that outlive it; a
// temporary would leave the pointer dangling.
constexpr auto kDtHa = Cp850("dt/ha");
constexpr auto kKgCbm = Cp850("kg/cbm");
constexpr auto kKgHa = Cp850("kg/ha");
constexpr auto kGTopf = Cp850("g/Topf");
constexpr auto kGL = Cp850("g/l");
constexpr auto kLHa = Cp850("l/ha");
constexpr auto kVonHand = Cp850("Von Hand");
constexpr auto kKreisel = Cp850("Kreiselstreuer");
constexpr auto kFluessig = Cp850("Flüssig");
constexpr auto kPunkt = Cp850("Punkt-/Reihendg.");
constexpr auto kFlaeche = Cp850("Flächendüngung");
constexpr auto kPromille = Cp850("Promille");
constexpr auto kRuecken = Cp850("Rückenspritze");
constexpr auto kFeld = Cp850("Feldspritze");
constexpr auto kSonstiges = Cp850("Sonstiges");
constexpr auto kFungizid = Cp850("Fungizid");
constexpr auto kHerbizid = Cp850("Herbizid");
constexpr auto kAkarizid = Cp850("Akarizid");
constexpr auto kSaugend = Cp850("Saugende Insekten");
constexpr auto kSonstige = Cp850("Sonstige");
constexpr auto kKg1000 = Cp850("kg/1000qm");
constexpr auto kGQm = Cp850("g/qm");

constexpr std::uint8_t kBothUnits = kUseFertiliserUnit | kUseAgentUnit;

// Rows stay in ascending code order, which callers of Codes() are promised; the searches here do
// not depend on it. The radio ids follow no such order. The use bits must fit in eight bits.
constexpr CodeEntry kCodes[] = {
    {kCodeDtPerHa, kDtHa.s, "dt_per_ha", kUseFertiliserUnit, 4014},
    {kCodeKgPerCbm, kKgCbm.s, "kg_per_cbm", kBothUnits, 4015},
    {kCodeKgPerHa, kKgHa.s, "kg_per_ha", kUseAgentUnit, 4008},
    {kCodeGPerPot, kGTopf.s, "g_per_pot", kBothUnits, 4011},
    {kCodeGPerLitre, kGL.s, "g_per_litre", kBothUnits, 4022},
    {kCodeLitrePerHa, kLHa.s, "l_per_ha", kUseAgentUnit, 4010},
    {kCodeByHand, kVonHand.s, "by_hand", kUseFertiliserSpreading | kUseAgentMethod, 4006},
    {kCodeSpinnerSpreader, kKreisel.s, "spinner_spreader", kUseFertiliserSpreading, 4017},
    {kCodeLiquid, kFluessig.s, "liquid", kUseFertiliserSpreading, 4018},
    {kCodeSpotRow, kPunkt.s, "spot_row", kUseFertiliserPlacement, 4025},
    {kCodeBroadcast, kFlaeche.s, "broadcast", kUseFertiliserPlacement, 4026},
    {kCodePerMille, kPromille.s, "per_mille", kUseAgentUnit, 4027},
    {kCodeKnapsackSprayer, kRuecken.s, "knapsack_sprayer", kUseAgentMethod, 4004},
    {kCodeFieldSprayer, kFeld.s, "field_sprayer", kUseAgentMethod, 4005},
    {kCodeOtherMethod, kSonstiges.s, "other_method", kUseAgentMethod, 4007},
    {kCodeFungicide, kFungizid.s, "fungicide", kUseAgentGroup, 4000},
    {kCodeHerbicide, kHerbizid.s, "herbicide", kUseAgentGroup, 4001},
    {kCodeAcaricide, kAkarizid.s, "acaricide", kUseAgentGroup, 4002},
    {kCodeSuckingInsects, kSaugend.s, "sucking_insects", kUseAgentGroup, 4003},
    {kCodeOtherGroup, kSonstige.s, "other_group", kUseAgentGroup, 4037},
    {kCodeKgPer1000Qm, kKg1000.s, "kg_per_1000qm", kUseFertiliserUnit, 4059},
    {kCodeGPerQm, kGQm.s, "g_per_qm", kUseFertiliserUnit, 4016},
};

} // namespace

std::span<const CodeEntry> Codes() {
    return kCodes;
}

const CodeEntry* CodeFind(int code) {
    for (const CodeEntry& e : kCodes)
        if (e.code == code) return &e;
    return nullptr;
}

// An unknown code gives an empty text rather than a null pointer, so the result can be printed
// unchecked.
const char* CodeText(int code) {
    const CodeEntry* e = CodeFind(code);
    return e ? e->text : "";
}

// Code 9 has the use bits 2 and 16, together 18: asked for kUseAgentMethod, 18 & 16 is not zero
// and it is valid; for kUseAgentUnit, 18 & 8 is 0 and it is not.
bool CodeValidFor(int code, CodeUse use) {
    const CodeEntry* e = CodeFind(code);
    return e && (e->uses & use) != 0;
}

// The use must match as well as the button: 4006 gives 9 for kUseAgentMethod but -1 for
// kUseAgentUnit.
int CodeOfRadio(int radio_id, CodeUse use) {
    for (const CodeEntry& e : kCodes)
        if (e.radio_id == radio_id && (e.uses & use) != 0) return e.code;
    return -1;
}
