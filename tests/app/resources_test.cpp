/*
 * Checks the program's built-in resources: the German string table, the lookup functions over a
 * resource header, and the conversion between UTF-8 and code page 850. Expected texts are kept
 * here in UTF-8, while res_string delivers code page 850 bytes, so comparisons go through the C
 * library's iconv as an independent judge. Lookup rules are tried on small tables built in the
 * test, which can hold duplicates and records behind the end mark. Damaged headers, missing ids
 * and malformed input must yield an error result instead of a text.
 */
#include "ui/res_cp850.h"
#include "ui/resources.h"

#include "app_test_util.h"

#include <cstring>
#include <set>
#include <string>

namespace {

// Every text of the string table: the ids and texts the program's descriptions quote, and the
// five ids they leave open, with texts of our own.
struct Text {
    int id;
    const char* utf8;
};
// Texts are compared whole, so leading and trailing blanks, double blanks and the printf
// placeholders count as content. A new string in the program's table needs a row here or in the
// table below, or the comparison of ids fails.
const Text kTexts[] = {
    {8000, "Hilfe - %s"},
    {8001, "Konnte Fenster nicht anlegen - zu wenig Speicher?"},
    {8002, "GARTLING - Version 1.0"},
    {8005, "Achtung"},
    {8006, "Bitte warten ..."},
    {8007, "Vorhandene Datei überschreiben?"},
    {8008, "HP_Deskjet/Laserjet"},
    {8009, "NEC_P6_oder_kompatibel"},
    {8010, "EPSON_FX80_od._kompatibel"},
    {8011, "Postscript-Drucker"},
    {8012, "selbst_definiert"},
    {8013, "LPT1"},
    {8014, "LPT2"},
    {8015, "LPT3"},
    {8016, "LPT4"},
    {8017, "Kann Ini-Datei nicht bearbeiten - Abbruch!"},
    {8018, "Ini-Datei nicht vorhanden, verwende Standardwerte!"},
    {8019, "Geänderte Systemeinstellungen speichern?"},
    {8020, "Ja"},
    {8021, "Nein"},
    {8022, "Suche passende Datensätze ..."},
    {8023, "Wirklich löschen?"},
    {8026, "Verschulen - Sind Sie sicher?"},
    {8027, "Der gesuchte Datensatz wurde gelöscht!"},
    {8028, "Überprüfe, ob Gartling verwendet wird ..."},
    {8029, "Überprüfe, ob Kultur verwendet wird ..."},
    {8030, "Kultur nicht löschbar, wird anderweitig verwendet."},
    {8031, "Gartling nicht löschbar, wird anderweitig verwendet."},
    {8032, "Ändern - Sind Sie sicher?"},
    {8033, "Aufschulen - Sind Sie sicher?"},
    {8034, "Fläche des Gartlings überschritten"},
    {8035, "Maßnahme vom %02d.%02d.%02d"},
    {8036, "Soviele Pflanzen sind nicht vorhanden"},
    {8037, "Maßnahme nicht löschbar, Gartling/Kultur werden verwendet."},
    {8038, "* Beginn der Liste *"},
    {8039, "* Ende der Liste *"},
    {8040, "Gesamtmengen in kg:"},
    {8041, "Maximal 4 Fenster möglich !"},
    {8042, "Drucker ist nicht betriebsbereit !"},
    {8043, "Ausdruck wird vorbereitet ..."},
    {8044, "Drucke Seite %d, Zeile %d ..."},
    {8045, "Auswertung%serstellt am %02d.%02d.%02d"},
    {8046, "Seite %d"},
    {8047, "Nicht genügend Arbeitsspeicher !"},
    {8048, "Fehler beim Laden der Hilfedatei!"},
    {8049, "Hilfetext %s ist noch nicht fertig."},
    {8050, "Fehler - Zugriff auf Datei ist nicht möglich!"},
    {8051, "Keine Gartlinge ausgewählt"},
    {8052, "Alle Kulturen auswählen"},
    {8053, "Fehler %d beim Öffnen von Datei %d"},
    {8054, "Fehler beim Schließen der Datenbank"},
    {8055, "Fehler %d beim Initialisieren der Datenbank"},
    {8056, "Datei ist nicht vorhanden. Neu anlegen?"},
    {8057, "Fehler %d beim Erstellen von Datei %d"},
    {8058, "Fehler %d beim Schließen von Datei %d"},
    {8059, "Fehler %d beim Hinzufügen zu Datei %d"},
    {8060, "Fehler %d beim Lesen von Datei %d"},
    {8061, "Fehler - Andere Bezeichnung wählen"},
    {8062, "Fehler %d beim Verändern in Datei %d"},
    {8063, "Fehler %d beim Löschen in Datei %d"},
    {8064, "Fehler %d beim Neuaufbau von Datei %d"},
    {8065, "* Gartling noch nicht  definiert *"},
    {8066, "Kulturgruppe für %s ändern?"},
    {8067, "Fehler: Datei ist beschädigt!"},
    {8068, "Fehler: Falscher Dateityp!"},
    {8069, "Datensicherung / -wiederherstellung läuft ..."},
    {8070, "Wiederherstellung nur bei leerer Datei möglich!"},
    {8071, "Gehalt (in kg):"},
    {8072, "Kultur:"},
    {8073, "Gartling:"},
    {8074, "Dünger:"},
    {8075, " Gartlinge "},
    {8076, " Kulturen "},
    {8077, " Kulturgruppen "},
    {8078, " Düngemittel "},
    {8079, " Behandlungsmittel "},
    {8080, " Düngung "},
    {8081, " Behandlung "},
    {8082, " Bodenuntersuchung "},
    {8083, " Veredelung "},
    {8084, " Aufschulen/-pflanzen "},
    {8085, " Auf-/Verschulen "},
    {8086, " Verschulen/Rücken "},
    {8087, " Roden "},
    {8088, " Ernten "},
    {8089, " Sonstige Arbeiten "},
    {8090, "auf Gartling:"},
    {8091, "von Gartling:"},
    {8092, "Gesamtkosten:"},
    {8093, "Behandlungsmittel"},
    {8094, "F1 Hilfe, TAB/SHIFT+TAB Felder, LEERTASTE Auswahl, RETURN Fertig, ESC Ende"},
    {8095, "CURSOR Wahl, RETURN Auswahl des Menüpunktes"},
    {8096, "F1 Hilfe, DEL Zeile löschen, RETURN Fertig, ESC Ende"},
    {8097, "F1 Hilfe, ESC Ende"},
    {8098, "Kann Datei HEADER.PS nicht finden"},
    {8100, "Alte Sicherung: Verweise können verloren sein!"},
    {8101, "Datenbank wird von einem anderen Programm benutzt!"},
    {8102, "Protokolldatei gehört nicht zu dieser Datenbank!"},
};

// The texts of the plant-protection record, in a range of their own.
const Text kProtectionTexts[] = {
    {8400, "Datei %s beschädigt (Fehler %d), nicht verwendet"},
    {8401, " Pflanzenschutz-Aufzeichnung "},
    {8402, " Behandlung vervollständigen "},
    {8403, "%d Zeilen exportiert, %d davon unvollständig"},
    {8404, "Unvollständig %d von %d:"},
    {8405, "Keine Behandlungen im Zeitraum"},
    {8406, "Datei kann nicht geschrieben werden"},
    {8407, "Bitte einen Dateinamen angeben"},
    {8408, "Alle Aufzeichnungen vollständig"},
    {8409, "Die Behandlung wurde inzwischen gelöscht!"},
    {8410, "Anwender"},
    {8411, "Verwendung"},
    {8412, "EPPO"},
    {8413, "Lage"},
    {8414, "Fläche"},
    {8415, "Zul.-Nr."},
    {8416, "Uhrzeit"},
    {8417, "BBCH"},
    {8418, "Menge"},
    {8419, "Alte Sicherung: Verweise können verloren sein, Zusatzdaten übergangen!"},
};

TEST(StringTable, ProtectionTextsAreTheirCodePage850Form) {
    for (const Text& t : kProtectionTexts) {
        char buf[RES_STRING_MAX];
        ASSERT_EQ(res_string(res_header, t.id, buf), 0) << t.id;
        // Compared in UTF-8, so a failure prints readable umlauts.
        EXPECT_EQ(apptest::to_utf8(buf), t.utf8) << t.id;
    }
}

TEST(StringTable, HoldsExactlyTheNinetyEightTexts) {
    // The ranges add up to 3 + 19 + 73 + 3 = 98. Array and set having the same size proves that no
    // id is listed twice here.
    EXPECT_EQ(std::size(kTexts), 98u);
    std::set<int> expected;
    for (const Text& t : kTexts)
        expected.insert(t.id);
    EXPECT_EQ(expected.size(), 98u);
    // 8000-8002, 8005-8023, 8026-8098, 8100-8102.
    for (int id = 8000; id <= 8098; ++id) {
        // The four gaps leave 95 ids in this loop; the remaining three lie above 8098, behind the
        // unused 8099.
        const bool gap = id == 8003 || id == 8004 || id == 8024 || id == 8025;
        EXPECT_EQ(expected.count(id), gap ? 0u : 1u) << id;
    }
    // A multiset keeps repeated ids. With a plain set, a second record for the same id would go
    // unnoticed, although a lookup could never reach it.
    std::multiset<int> in_table;
    for (const ResString* s = res_string_table; s->id != RES_TABLE_END; ++s)
        in_table.insert(s->id);
    // The program keeps both groups in one table, so the 20 protection texts join the expectation:
    // 118 records in all.
    for (const Text& t : kProtectionTexts)
        expected.insert(t.id);
    EXPECT_EQ(in_table, std::multiset<int>(expected.begin(), expected.end()));
}

TEST(StringTable, EveryTextIsItsCodePage850Form) {
    std::size_t longest = 0;
    for (const Text& t : kTexts) {
        char buf[RES_STRING_MAX];
        ASSERT_EQ(res_string(res_header, t.id, buf), 0) << t.id;
        // The byte comparison checks what the program really shows; the way back to UTF-8 below
        // makes a mismatch legible and confirms that nothing was lost in conversion.
        EXPECT_EQ(std::string(buf), apptest::to_cp850(t.utf8)) << t.id;
        EXPECT_EQ(apptest::to_utf8(buf), t.utf8) << t.id;
        longest = std::max(longest, std::strlen(buf));
    }
    // Code page 850 uses one byte per character, so strlen counts characters here. The longest
    // text is the key help of 8094; a longer one added to this list changes the number.
    EXPECT_EQ(longest, 74u);
    char buf[RES_STRING_MAX];
    ASSERT_EQ(res_string(res_header, 8005, buf), 0);
    EXPECT_STREQ(buf, "Achtung");
    ASSERT_EQ(res_string(res_header, 8074, buf), 0);
    // One expected value is written as a raw byte, independent of iconv: 0x81 is the u umlaut. The
    // escape ends at the "n", which is no hexadecimal digit.
    EXPECT_STREQ(buf, "D\x81nger:");
}

TEST(StringTable, MissingIdOrBadHeaderLeavesTheBufferUnchanged) {
    // This header carries the real string table, in which 8005 exists, so only the wrong magic
    // number can make the lookup fail.
    const ResHeader wrong_magic = {0x4650,  nullptr,          nullptr, nullptr, nullptr, nullptr,
                                   nullptr, res_string_table, nullptr, nullptr, nullptr};
    struct Case {
        const ResHeader* header;
        int id;
    };
    // The ids cover two gaps inside the table, the hole before 8100, a value just below the first
    // id, zero and a negative number.
    const Case cases[] = {{res_header, 8003}, {res_header, 8024},  {res_header, 8099},
                          {res_header, 7999}, {res_header, 0},     {res_header, -1},
                          {nullptr, 8005},    {&wrong_magic, 8005}};
    for (const Case& c : cases) {
        char buf[RES_STRING_MAX];
        // The fill pattern shows up even a single written byte. The buffer then has no terminator,
        // so the comparison below passes its length explicitly.
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(res_string(c.header, c.id, buf), -1) << c.id;
        EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '#')) << c.id;
        EXPECT_EQ(res_text(c.header, c.id), nullptr) << c.id;
    }
}

TEST(StringTable, SmallBufferIsCutAndTerminated) {
    char buf[8];
    ASSERT_EQ(res_string(res_header, 8001, buf, sizeof buf), 0);
    // Eight bytes hold seven characters and the terminator, so the text is cut after the blank.
    // With size 0 not even the terminator fits, which is reported as an error.
    EXPECT_STREQ(buf, "Konnte ");
    EXPECT_EQ(res_string(res_header, 8001, buf, 0), -1);
}

// The lookup rule on a table of our own: first record with the id, up to the end record.
TEST(Lookup, FirstRecordWinsAndTheScanStopsAtTheEnd) {
    // 8100 occurs twice to show which record wins, and 8102 stands behind the end record, where
    // the scan must not get to.
    const ResString strings[] = {{8100, "erste"},
                                 {8101, "x"},
                                 {8100, "zweite"},
                                 {RES_TABLE_END, nullptr},
                                 {8102, "hinter dem Ende"}};
    const ResButton push[] = {{3000, "OK", 0, 0, {0, 0, 0}}, {RES_TABLE_END, nullptr, 0, -1, {}}};
    const ResButton radio[] = {{4000, "R", 0, 0, {0, 0, 0}}, {RES_TABLE_END, nullptr, 0, -1, {}}};
    // Tables left null stand for empty ones, so a header need not supply every kind of resource.
    const ResHeader h = {RES_MAGIC, push,    radio,   nullptr, nullptr, nullptr,
                         nullptr,   strings, nullptr, nullptr, nullptr};
    EXPECT_STREQ(res_text(&h, 8100), "erste");
    EXPECT_EQ(res_find_string(&h, 8102), nullptr);
    // Addresses are compared, not contents: the result points into the caller's table, which must
    // therefore outlive it.
    EXPECT_EQ(res_find_button(&h, RES_PUSH_BUTTONS, 3000), &push[0]);
    // The two button tables are searched separately; an id from one must not turn up through the
    // other.
    EXPECT_EQ(res_find_button(&h, RES_RADIO_BUTTONS, 3000), nullptr);
    EXPECT_EQ(res_find_button(&h, RES_RADIO_BUTTONS, 4000), &radio[0]);
    EXPECT_EQ(res_find_button(&h, RES_CHECK_BOXES, 4000), nullptr); // null table: empty
    // A table kind of 3 selects nothing, although the id itself exists among the push buttons.
    EXPECT_EQ(res_find_button(&h, 3, 3000), nullptr);
    EXPECT_EQ(res_find_dialog(&h, 2000), nullptr);
    EXPECT_EQ(res_find_menu(&h, 1000), nullptr);
    EXPECT_EQ(res_find_prompter(&h, 7000), nullptr);
    EXPECT_EQ(res_find_list_box(&h, 6000), nullptr);
    EXPECT_EQ(res_find_static(&h, 9000), nullptr);
    EXPECT_EQ(res_find_editor(&h, 10000), nullptr);
    EXPECT_EQ(res_find_button(nullptr, RES_PUSH_BUTTONS, 3000), nullptr);
}

TEST(Lookup, ProgramHeaderAndLastError) {
    EXPECT_EQ(res_header, &res_program);
    EXPECT_EQ(res_program.magic, 0x4649);
    EXPECT_EQ(res_program.strings, res_string_table);
    const char* msg = "x";
    int line = 7;
    res_error(&msg, &line);
    EXPECT_STREQ(msg, "");
    EXPECT_EQ(line, 0);
}

TEST(Cp850, TableAgreesWithTheCLibrary) {
    // Only the upper half needs a table, since bytes below 0x80 are plain ASCII; hence the index b
    // - 0x80. For example 0x81 becomes the two bytes C3 BC in UTF-8, which decode to U+00FC, the
    // value expected at index 1. The counter is an int because an 8-bit one would wrap after 0xFF
    // and never end the loop.
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string utf8 = apptest::to_utf8(std::string(1, static_cast<char>(b)));
        std::size_t len = 0;
        ASSERT_FALSE(utf8.empty());
        const long cp = res_utf8_at(utf8.data(), utf8.size(), 0, len);
        EXPECT_EQ(len, utf8.size()) << b;
        EXPECT_EQ(cp, res_cp850_upper[b - 0x80]) << std::hex << b;
        // The reverse search must lead back to the same byte, so no code point may occur twice in
        // the table.
        EXPECT_EQ(res_cp850_byte(static_cast<uint32_t>(cp)), b);
    }
    EXPECT_EQ(res_cp850_byte(0x20AC), -1); // the euro sign has no place in code page 850
    // The text is a template argument and thus a compile-time constant. Each letter takes two
    // bytes in UTF-8 and one in the result.
    EXPECT_STREQ(res_cp850<"äöüÄÖÜß">, "\x84\x94\x81\x8e\x99\x9a\xe1");
}

TEST(Cp850, MalformedUtf8IsRefused) {
    struct Case {
        const char* bytes;
        std::size_t n;
    };
    // In order: a lead byte without its continuation, a wrong continuation byte, an overlong form
    // of "/", a three-byte sequence cut short, a continuation byte on its own, a five-byte form,
    // and U+110000, one past the last Unicode code point.
    const Case cases[] = {{"\xc3", 1},
                          {"\xc3\x28", 2},
                          {"\xc0\xaf", 2},
                          {"\xe2\x82", 2},
                          {"\x80", 1},
                          {"\xf8\x88\x80\x80\x80", 5},
                          {"\xf4\x90\x80\x80", 4}};
    for (const Case& c : cases) {
        std::size_t len = 0;
        // The error value is negative, so it cannot be confused with a decoded character, not even
        // with U+0000.
        EXPECT_EQ(res_utf8_at(c.bytes, c.n, 0, len), -1) << c.n;
    }
}

} // namespace
