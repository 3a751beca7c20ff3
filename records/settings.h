// The twelve settings kept in gartling.ini in the working directory: printer type, port and
// control sequences, the print file, lines per page. Values are code page 850 texts of at most
// kSettingMax characters; the control sequences are raw bytes.
//
// The file holds one "key=value" line per setting in index order and nothing else. Reading is by
// whitespace-separated tokens (at most twelve, so a thirteenth line is ignored); a token that
// begins with ';' starts a comment that runs to the end of its line. Keys are compared
// case-sensitively; DosDisk and unknown keys are ignored.
#pragma once

enum : int {
    kSetDosDisk = 0,         // "C:"; written, never read back
    kSetWorkDir = 1,         // "./Daten"
    kSetDatDir = 2,          // the working directory at load time
    kSetTextDrucker = 3,     // printer type, one of the texts 8008-8012
    kSetAnschluss = 4,       // printer port, one of the texts 8013-8016
    kSetEngEin = 5,          // narrow print on
    kSetEngAus = 6,          // narrow print off
    kSetFettEin = 7,         // bold on
    kSetFettAus = 8,         // bold off
    kSetDruckDatei = 9,      // file that reports are appended to
    kSetDruckInDatei = 10,   // "Ja": print into that file; anything else: to the port
    kSetZeilenProZeile = 11, // lines per page, decimal
    kSettingCount = 12,
};

inline constexpr int kSettingMax = 127;

// Results of SettingsLoad and SettingSet.
enum : int {
    kSettingsOk = 0,
    kSettingsMissing = 98, // no gartling.ini: defaults in place, message 8018 shown
    kSettingsFailed = 99,  // the file cannot be read, or cannot be written
};

// Fills the defaults and reads gartling.ini over them. Without a file shows 8018 (message box,
// kind OK) and returns 98; a file that exists but cannot be read gives 99 (defaults in place).
int SettingsLoad();

// The value of setting 0-11 (valid until that setting changes); "" for any other index.
const char* SettingGet(int index);

// Sets setting index (0-11) to value, cut to kSettingMax characters, and fits the four control
// sequences to the printer type (the four named types force their sequences, "selbst_definiert"
// keeps what was set). Another index changes nothing. Values are written as they are: one with
// white space or '=' in it does not read back whole, so the dialogs that take them from the user
// must not let those characters in.
// With save == 1 the file is written: the old one is kept as gartling.sik and the new one
// replaces it in one step, so a failure at any point leaves the previous file in place.
// 0, or 99 when the file cannot be written.
int SettingSet(int index, const char* value, int save);

// The key of setting 0-11 as it appears in the file; "" for any other index.
const char* SettingKey(int index);
