// The one code table of units, application methods, placements and agent groups that
// fertilisers, agents and measures store as small integers, with the texts of their radio
// buttons (code page 850).
#pragma once

#include <cstdint>
#include <span>

enum : std::int16_t {
    kCodeDtPerHa = 3,
    kCodeKgPerCbm = 4,
    kCodeKgPerHa = 5,
    kCodeGPerPot = 6,
    kCodeGPerLitre = 7,
    kCodeLitrePerHa = 8,
    kCodeByHand = 9,
    kCodeSpinnerSpreader = 10,
    kCodeLiquid = 11,
    kCodeSpotRow = 12,
    kCodeBroadcast = 13,
    kCodePerMille = 17,
    kCodeKnapsackSprayer = 18,
    kCodeFieldSprayer = 19,
    kCodeOtherMethod = 20,
    kCodeFungicide = 21,
    kCodeHerbicide = 22,
    kCodeAcaricide = 23,
    kCodeSuckingInsects = 24,
    kCodeOtherGroup = 25,
    kCodeKgPer1000Qm = 46,
    kCodeGPerQm = 48,
};

// Where a code may stand; one code can serve several uses.
enum CodeUse : std::uint8_t {
    kUseFertiliserUnit = 1 << 0,
    kUseFertiliserSpreading = 1 << 1,
    kUseFertiliserPlacement = 1 << 2,
    kUseAgentUnit = 1 << 3,
    kUseAgentMethod = 1 << 4,
    kUseAgentGroup = 1 << 5,
};

struct CodeEntry {
    std::int16_t code;
    const char* text;  // code page 850, as on the radio button
    const char* name;  // snake_case English, for dumps
    std::uint8_t uses; // CodeUse bits
    int radio_id;      // the radio button that stands for the code in the dialogs
};

// All codes in ascending order.
std::span<const CodeEntry> Codes();
// The entry of a code; nullptr for an unknown code.
const CodeEntry* CodeFind(int code);
// The text of a code; "" for an unknown code.
const char* CodeText(int code);
// True when the code may stand in a field of that use.
bool CodeValidFor(int code, CodeUse use);
// The code of a radio button within one use; -1 when the button stands for none.
int CodeOfRadio(int radio_id, CodeUse use);
