// The plant-protection record: the treatments of a period as record rows with what each lacks,
// the dialog that lists them ("Extra" → "Pflanzenschutz-Aufzeichnung ..."), the dialog that
// completes one treatment's record, and the export into a CSV or JSON file.
//
// The measure's own fields (date, plot, crop, agent, rate, unit, water) come from the treatment
// measure and are never changed here; what the record needs beyond them lives in the side
// container (records/extra.h) and is edited here: per treatment the user, start time, BBCH
// stage and a treated area differing from the crop's, per agent the authorisation number, per
// crop the EPPO code, per plot the parcel reference and the type of use, and the default user.
#pragma once

#include "dialogs/dialogs.h"
#include "measures/protection_export.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A period as the evaluation dialogs take it: all, or from and to date, both ends included.
struct ProtectionPeriod {
    bool all = true;
    CalendarDate from{0, 0, 0};
    CalendarDate to{0, 0, 0};
};

// Reads a date text of a period field ("dd:mm:yyyy", "dd:mm:yy"; blanks and a missing colon
// tolerated). A two-digit year follows YearFromClockCount. False for a text that is no date
// (too short, day not 1-31, month not 1-12).
bool ProtectionParseDate(std::string_view text, CalendarDate* out);

// The record rows of every treatment measure in the period, in date order (along the measure
// date key), with their lacks. `default_user` (code page 850) stands in for every treatment
// without a user of its own. The database must be open.
std::vector<ProtectionRow> ProtectionCollect(const ProtectionPeriod& period,
                                             const std::string& default_user);
// The default user as stored (code page 850; empty when none).
std::string ProtectionDefaultUser();

// Writes rows into `path` as CSV (json false) or JSON. False when the file could not be
// written completely (a partly written file is removed).
bool ProtectionWriteFile(const std::string& path, const std::vector<ProtectionRow>& rows,
                         bool json);

// The dialog PflanzenschutzAufzeichnung; returns when the user closes it.
int PflanzenschutzAufzeichnung();
// The same for the menu dispatch.
void ProtectionCommand(int);
// Completes the record of one treatment measure in its dialog; 0 when something was stored.
int PflanzenschutzSatz(std::int32_t measure);
