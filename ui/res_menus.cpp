// The menu table: the program's whole menu bar, one record per bar item. Texts are written in
// UTF-8 and turned into code page 850 when the program is compiled (ui/res_cp850.h).
#include "ui/res_cp850.h"
#include "ui/resources.h"

// Builds the menu bar as constant records in three layers: texts converted by RES_T, arrays of
// drop-down items, and res_menu_table, whose records point at those items one by one. The header
// in ui/res_tables.cpp refers to res_menu_table, and res_find_menu scans it by record id up to the
// end record. Only bar ids such as 1000 or 1004 can be found that way; an item id such as 1001 is
// reached through its menu's sub list. An item added to an array therefore stays out of the menu
// until its address is also entered in the table.
#define RES_T(text) res_cp850<text>

namespace {

// Alt+letter is 0x1000 + the letter's scan code on the US layout.
enum : int32_t {
    // The low byte is the scan code: A has 0x1E, giving 0x101E. F1 follows the same pattern with
    // 0x3B.
    ALT_A = 0x101E,
    ALT_B = 0x1030,
    ALT_D = 0x1020,
    ALT_E = 0x1012,
    ALT_N = 0x1031,
    ALT_X = 0x102D,
    KEY_F1_CODE = 0x103B,
};

// `hot` is a zero-based index into the converted text, where an umlaut is a single byte. In
// "Düngemittel ..." index 1 is therefore the whole "ü", and -1 highlights nothing.
constexpr ResMenuItem item(const char* text, int32_t id, int32_t hot) {
    return ResMenuItem{text, id, hot, 0, 0, 0, 0, 0};
}
// A separator line: the text " ", no hot character.
constexpr ResMenuItem line(int32_t id) {
    // The fifth value is the separator flag. Separators take an id from the same sequence as the
    // items, so 1002 sits between 1001 and 1003.
    return ResMenuItem{" ", id, -1, 0, 1, 0, 0, 0};
}

// "ALT-F4" is only part of the label; an item record has no field for a key.
const ResMenuItem datei[] = {
    item(RES_T("Druckereinrichtung ..."), 1001, 7),
    line(1002),
    item(RES_T("Beenden         ALT-F4"), 1003, 0),
};

const ResMenuItem neu[] = {
    item(RES_T("Düngung ..."), 1005, 0),
    item(RES_T("Behandlungen ..."), 1006, 0),
    item(RES_T("Bodenuntersuchung ..."), 1007, 1),
    item(RES_T("Veredelung ..."), 1008, 0),
    item(RES_T("Aufschulen/-pflanzen ..."), 1009, 0),
    item(RES_T("Verschulen/Rücken ..."), 1010, 2),
    item(RES_T("Roden ..."), 1011, 0),
    item(RES_T("Ernten ..."), 1012, 2),
    item(RES_T("Sonstige Arbeiten ..."), 1013, 0),
};

// Same entries in the same order as `neu`, each id higher by 10: 1005 becomes 1015.
const ResMenuItem bearbeiten[] = {
    item(RES_T("Düngung ..."), 1015, 0),
    item(RES_T("Behandlungen ..."), 1016, 0),
    item(RES_T("Bodenuntersuchung ..."), 1017, 1),
    item(RES_T("Veredelung ..."), 1018, 0),
    item(RES_T("Aufschulen/-pflanzen ..."), 1019, 0),
    item(RES_T("Verschulen/Rücken ..."), 1020, 2),
    item(RES_T("Roden ..."), 1021, 0),
    item(RES_T("Ernten ..."), 1022, 2),
    item(RES_T("Sonstige Arbeiten ..."), 1023, 0),
};

const ResMenuItem definieren[] = {
    item(RES_T("Gartlinge ..."), 1025, 0),
    line(1026),
    item(RES_T("Düngemittel ..."), 1027, 0),
    item(RES_T("Behandlungsmittel ..."), 1028, 0),
    line(1029),
    item(RES_T("Kulturen ..."), 1030, 0),
    item(RES_T("Kulturgruppen ..."), 1031, -1),
};

const ResMenuItem auswerten[] = {
    item(RES_T("Gartlinge ..."), 1033, 0),
    item(RES_T("Kulturen ..."), 1034, 0),
    item(RES_T("Kulturgruppen ..."), 1035, 6),
    item(RES_T("Düngemittel ..."), 1036, 1),
    item(RES_T("Behandlungsmittel ..."), 1037, -1),
    line(1038),
    item(RES_T("Düngung ..."), 1039, 0),
    item(RES_T("Behandlungen ..."), 1040, 0),
    item(RES_T("Bodenuntersuchungen ..."), 1041, 1),
    item(RES_T("Veredelungen ..."), 1042, 0),
    item(RES_T("Auf-/Verschulen ..."), 1043, 0),
    item(RES_T("Roden ..."), 1044, 0),
    item(RES_T("Ernten ..."), 1045, 0),
    item(RES_T("andere Arbeiten ..."), 1046, 0),
};

const ResMenuItem extra[] = {
    item(RES_T("Datenexport ..."), 1048, 0),
    item(RES_T("Import Dünger/Mittel ..."), 1049, 0),
    item(RES_T("Datensicherung"), 1050, 5),
    item(RES_T("Datenwiederherstellen"), 1051, 5),
    item(RES_T("Pflanzenschutz-Aufzeichnung ..."), 1400, 0),
};

const ResMenuItem fenster[] = {
    item(RES_T("Anordnen"), 1053, 2),  item(RES_T("Hintereinander"), 1054, 0),
    item(RES_T("Vollbild"), 1055, 0),  line(1056),
    item(RES_T("Schließen"), 1057, 0),
};

const ResMenuItem hilfe[] = {
    item(RES_T("Hilfe über Hilfe"), 1059, 0),
    item(RES_T("Inhaltsverzeichnis"), 1060, 0),
    line(1061),
    item(RES_T("Info"), 1062, 1),
};

} // namespace

// The highlighted letter and the opening key are separate values, so change them together:
// "Definieren" highlights index 1, the "e", and opens with ALT_E. Unused places in a sub list are
// filled with null, which ends the list; the longest here has 14 of 16 entries.
const ResMenu res_menu_table[] = {
    {1000, item(RES_T("Datei"), 1000, 0), {&datei[0], &datei[1], &datei[2]}, {ALT_D, 0, 0}},
    {1004,
     item(RES_T("Neu"), 1004, 0),
     {&neu[0], &neu[1], &neu[2], &neu[3], &neu[4], &neu[5], &neu[6], &neu[7], &neu[8]},
     {ALT_N, 0, 0}},
    {1014,
     item(RES_T("Bearbeiten"), 1014, 0),
     {&bearbeiten[0], &bearbeiten[1], &bearbeiten[2], &bearbeiten[3], &bearbeiten[4],
      &bearbeiten[5], &bearbeiten[6], &bearbeiten[7], &bearbeiten[8]},
     {ALT_B, 0, 0}},
    {1024,
     item(RES_T("Definieren"), 1024, 1),
     {&definieren[0], &definieren[1], &definieren[2], &definieren[3], &definieren[4],
      &definieren[5], &definieren[6]},
     {ALT_E, 0, 0}},
    {1032,
     item(RES_T("Auswerten"), 1032, 0),
     {&auswerten[0], &auswerten[1], &auswerten[2], &auswerten[3], &auswerten[4], &auswerten[5],
      &auswerten[6], &auswerten[7], &auswerten[8], &auswerten[9], &auswerten[10], &auswerten[11],
      &auswerten[12], &auswerten[13]},
     {ALT_A, 0, 0}},
    {1047,
     item(RES_T("Extra"), 1047, 1),
     {&extra[0], &extra[1], &extra[2], &extra[3], &extra[4]},
     {ALT_X, 0, 0}},
    {1052,
     item(RES_T("Fenster"), 1052, 0),
     {&fenster[0], &fenster[1], &fenster[2], &fenster[3], &fenster[4]},
     {0, 0, 0}},
    {1058,
     item(RES_T("Hilfe"), 1058, 0),
     {&hilfe[0], &hilfe[1], &hilfe[2], &hilfe[3]},
     {KEY_F1_CODE, 0, 0}},
    {RES_TABLE_END, {nullptr, 0, -1, 0, 0, 0, 0, 0}, {}, {0, 0, 0}},
};
