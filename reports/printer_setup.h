// The printer setup: printer type, port, output into a text file and its name, lines per page
// (dialog DruckerSetup), and the four control sequences of the user-defined printer type
// (dialog SteuerZeichen). Everything lives in the settings (app/settings.h), written only when it
// changed and saved after the question 8019.
//
// Control sequences are stored as raw bytes and shown in a display form: a byte of 32 or more
// stands for itself, a byte below 32 is "\<decimal> " (with a blank in front when it follows a
// printable byte). The settings file separates values by white space and ends them at '=', so a
// sequence the dialogs accept holds neither those bytes nor Ctrl+Z (which ends a DOS text file);
// nor does the print file's name hold a blank.
#pragma once

#include <string>
#include <string_view>

// The display form of a stored control sequence.
std::string ControlDisplay(std::string_view stored);
// The stored form of a display form: the text is split at blanks; in each piece a leading
// backslash becomes a blank, and a piece that is a decimal number from 1 to 31 (after that
// blank) becomes that byte; every other piece is taken as text. The pieces are joined.
std::string ControlStored(std::string_view display);
// Whether a stored sequence reads back unchanged from the settings file.
bool ControlStorable(std::string_view stored);

// Runs the control-sequence editor on EngEin, EngAus, FettEin and FettAus and stores the fields
// the user changed; with own_type set the printer type becomes "selbst_definiert" before they are
// stored, so that the printer type's own sequences do not replace them. Asks 8019 when anything
// was stored. 0 when confirmed, -1 when cancelled.
int SteuerZeichen(bool own_type = false);

// Runs the printer setup and stores what changed (question 8019, message 8017 when the settings
// file cannot be written).
void DruckerSetup();

// The menu command "Druckereinrichtung ..." (the argument is unused).
void PrinterSetupCommand(int);
