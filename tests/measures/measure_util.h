// Helpers of the measure editor scenarios: master data with the values the editors copy, the
// menu and dialog keys, and the stored measures read back.
#pragma once

#include "support/md_util.h"
#include "support/shell_fixture.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum : int {
    kAltA = 0x101E,        // "Abbrechen"
    kAltB = 0x1030,        // menu "Bearbeiten"; the buttons "Bemerkung" and "Bearbeiten"
    kAltD = 0x1020,        // "Datum:"
    kAltE = 0x1012,        // "Neuer Dünger", "Definieren"
    kAltG = 0x1022,        // "Gartling/Kulturgruppe:"
    kAltI = 0x1017,        // "Mittel:"
    kAltN = 0x1031,        // menu "Neu"; "Dünger:"
    kAltO = 0x1018,        // "OK"
    kAltS = 0x1F + 0x1000, // "Std. feste AK:"
    kAltU = 0x1016,        // "Aufwandmenge:"
};

// The menu "Neu" and "Bearbeiten" list the kinds in this order.
enum MenuItem : int {
    kItemFertilising = 0,
    kItemTreatment,
    kItemSoil,
    kItemGrafting,
    kItemPlanting,
    kItemTransplanting,
    kItemClearing,
    kItemHarvest,
    kItemOther,
};
void NewMeasure(MenuItem item);   // "Neu" -> the kind's editor
void ListMeasures(MenuItem item); // "Bearbeiten" -> the kind's list dialog
// A button: its hot key gives it the focus, ENTER presses it.
void Press(int hot_key);
// Marks (toggles) the line under the cursor of the focused list box.
void Mark();
// Replaces the text of the field with this hot key (the focus must be elsewhere: the first key
// typed into a field that gets the focus replaces its text).
void Type(int hot_key, const char* utf8);

struct FertiliserValues {
    float rate, cost, n, p, k, mg, ca, hours_permanent, hours_seasonal;
    std::int16_t unit, placement, spreading;
};
std::int32_t AddFertiliserWith(const std::string& name, const FertiliserValues& v);
std::int32_t AddAgent(const std::string& name, float rate, float water, std::int16_t unit,
                      std::int16_t method, std::int16_t group, const std::string& ingredient);

// Every stored measure in number order, with its remark.
struct StoredMeasure {
    Measure m;
    MeasureHead head;
    std::string remark;
};
std::vector<StoredMeasure> StoredMeasures();
// The block's bytes of a stored measure.
std::vector<std::uint8_t> BlockBytes(const StoredMeasure& s);

class MeasureTest : public ShellTest {
  protected:
    // Ends the program from the main screen.
    void Quit();
};
