// The compiled menu table through menu_load: every bar item and item with its id, text, hot
// position and flags, the hot keys, and the failure rules of the loader.
#include "menu_fixture.h"

#include <cstring>

namespace {

// One expected row of a drop-down. hot counts from 0, and -1 means that no character is marked, as
// for separators and for "Kulturgruppen ..." in menu 1024.
struct ExpectedItem {
    int id;
    const char* text; // UTF-8; nullptr = separator
    int hot;
};

// hot and key are separate expectations: "Fenster" marks its first letter but has no hot key, and
// "Hilfe" marks its first letter but opens with F1.
struct ExpectedMenu {
    int id;
    const char* title;
    int hot;
    int key; // 0 none, 'F' for F1, else the letter of Alt+letter
    std::vector<ExpectedItem> items;
};

// Written out by hand instead of being read from res_header, so a change in the compiled table
// fails the test until it is repeated here. Order matters, because items are compared by index.
// Ids need not run on: 1400 follows 1051 under "Extra", since 1052 is the next bar item.
const std::vector<ExpectedMenu>& program_menus() {
    static const std::vector<ExpectedMenu> m = {
        {1000,
         "Datei",
         0,
         'd',
         {{1001, "Druckereinrichtung ...", 7},
          {1002, nullptr, -1},
          {1003, "Beenden         ALT-F4", 0}}},
        {1004,
         "Neu",
         0,
         'n',
         {{1005, "Düngung ...", 0},
          {1006, "Behandlungen ...", 0},
          {1007, "Bodenuntersuchung ...", 1},
          {1008, "Veredelung ...", 0},
          {1009, "Aufschulen/-pflanzen ...", 0},
          {1010, "Verschulen/Rücken ...", 2},
          {1011, "Roden ...", 0},
          {1012, "Ernten ...", 2},
          {1013, "Sonstige Arbeiten ...", 0}}},
        {1014,
         "Bearbeiten",
         0,
         'b',
         {{1015, "Düngung ...", 0},
          {1016, "Behandlungen ...", 0},
          {1017, "Bodenuntersuchung ...", 1},
          {1018, "Veredelung ...", 0},
          {1019, "Aufschulen/-pflanzen ...", 0},
          {1020, "Verschulen/Rücken ...", 2},
          {1021, "Roden ...", 0},
          {1022, "Ernten ...", 2},
          {1023, "Sonstige Arbeiten ...", 0}}},
        {1024,
         "Definieren",
         1,
         'e',
         {{1025, "Gartlinge ...", 0},
          {1026, nullptr, -1},
          {1027, "Düngemittel ...", 0},
          {1028, "Behandlungsmittel ...", 0},
          {1029, nullptr, -1},
          {1030, "Kulturen ...", 0},
          {1031, "Kulturgruppen ...", -1}}},
        {1032,
         "Auswerten",
         0,
         'a',
         {{1033, "Gartlinge ...", 0},
          {1034, "Kulturen ...", 0},
          {1035, "Kulturgruppen ...", 6},
          {1036, "Düngemittel ...", 1},
          {1037, "Behandlungsmittel ...", -1},
          {1038, nullptr, -1},
          {1039, "Düngung ...", 0},
          {1040, "Behandlungen ...", 0},
          {1041, "Bodenuntersuchungen ...", 1},
          {1042, "Veredelungen ...", 0},
          {1043, "Auf-/Verschulen ...", 0},
          {1044, "Roden ...", 0},
          {1045, "Ernten ...", 0},
          {1046, "andere Arbeiten ...", 0}}},
        {1047,
         "Extra",
         1,
         'x',
         {{1048, "Datenexport ...", 0},
          {1049, "Import Dünger/Mittel ...", 0},
          {1050, "Datensicherung", 5},
          {1051, "Datenwiederherstellen", 5},
          {1400, "Pflanzenschutz-Aufzeichnung ...", 0}}},
        {1052,
         "Fenster",
         0,
         0,
         {{1053, "Anordnen", 2},
          {1054, "Hintereinander", 0},
          {1055, "Vollbild", 0},
          {1056, nullptr, -1},
          {1057, "Schließen", 0}}},
        {1058,
         "Hilfe",
         0,
         'F',
         {{1059, "Hilfe über Hilfe", 0},
          {1060, "Inhaltsverzeichnis", 0},
          {1061, nullptr, -1},
          {1062, "Info", 1}}},
    };
    return m;
}

// Loads each menu and compares it field by field with the handwritten table. The nested traces
// name the menu id and the item id in a failure message.
TEST(MenuLoad, EveryMenuOfTheProgramAsWritten) {
    for (const ExpectedMenu& m : program_menus()) {
        SCOPED_TRACE(m.id);
        MenuDef d{};
        ASSERT_EQ(menu_load(res_header, m.id, &d), 0);
        ASSERT_NE(d.bar, nullptr);
        EXPECT_EQ(utf8(d.bar->text), m.title);
        EXPECT_EQ(d.bar->command, m.id);
        EXPECT_EQ(d.bar->hot_pos, m.hot);
        EXPECT_EQ(d.bar->disabled, 0); // "Fenster" is disabled by whoever builds the bar
        // Capital 'F' is a marker for F1 and cannot clash with a letter key, because those are
        // written in lower case.
        const int want_key = m.key == 0 ? 0 : m.key == 'F' ? KEY_F1 : key_alt_letter(m.key);
        EXPECT_EQ(d.hot_keys[0], want_key);
        EXPECT_EQ(d.hot_keys[1], 0);
        EXPECT_EQ(d.hot_keys[2], 0);
        // The items end at the first null pointer. The bound is tested first, since a full array
        // would have no null to stop at.
        size_t n = 0;
        while (n < MENU_ITEMS && d.sub[n])
            ++n;
        // Has to stop the test on a mismatch, because the loop below uses n to index m.items as
        // well.
        ASSERT_EQ(n, m.items.size());
        // Nothing may follow the first null, otherwise an item would be out of reach for code that
        // stops there.
        for (int i = n; i < MENU_ITEMS; ++i)
            EXPECT_EQ(d.sub[i], nullptr);
        for (size_t i = 0; i < n; ++i) {
            const MenuItem* it = d.sub[i];
            const ExpectedItem& s = m.items[i];
            SCOPED_TRACE(s.id);
            EXPECT_EQ(it->command, s.id);
            EXPECT_EQ(it->hot_pos, s.hot);
            EXPECT_EQ(it->separator, s.text ? 0 : 1);
            // A separator comes out of the loader with a single blank as its text, not with a null
            // pointer, so the text of any item can be read without a check.
            EXPECT_EQ(utf8(it->text), s.text ? s.text : " ");
            EXPECT_EQ(it->disabled, 0);
            EXPECT_EQ(it->checkable, 0);
            EXPECT_EQ(it->checked, 0);
            EXPECT_EQ(it->action, nullptr);
            // Hot positions count code page 850 characters: "Verschulen/Rücken" has its 'r' at 2.
            if (s.hot >= 0) {
                // strlen is the right limit because the text has one byte per character. The
                // comparison is strict, as the position must fall on a character and not on the
                // terminator.
                EXPECT_LT(s.hot, static_cast<int>(std::strlen(it->text)));
            }
        }
        menu_free_def(&d);
    }
}

// Separators take up places in the array like other items: five commands and two lines make the
// seven entries.
TEST(MenuLoad, DefiniereHasSevenItemsTwoOfThemSeparatorsAndAltE) {
    MenuDef d{};
    ASSERT_EQ(menu_load(res_header, 1024, &d), 0);
    int items = 0, lines = 0;
    for (MenuItem* it : d.sub) {
        if (!it) break;
        ++items;
        // Adding the flag counts the lines because it is 0 or 1.
        lines += it->separator;
    }
    EXPECT_EQ(items, 7);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(d.hot_keys[0], 0x1012);
    menu_free_def(&d);
}

TEST(MenuLoad, TextsAreCodePage850AndPrivateCopies) {
    MenuDef d{};
    ASSERT_EQ(menu_load(res_header, 1004, &d), 0);
    // "Düngung ...": ü is 0x81 in code page 850, one byte.
    EXPECT_EQ(static_cast<unsigned char>(d.sub[0]->text[1]), 0x81);
    // Seven letters, a blank and three dots make 11 bytes; in UTF-8 the "ü" would make it 12.
    EXPECT_EQ(std::strlen(d.sub[0]->text), 11u);
    const ResMenu* rec = res_find_menu(res_header, 1004);
    ASSERT_NE(rec, nullptr);
    // The casts make this a comparison of addresses, which are also what a failure prints, instead
    // of the characters behind them.
    EXPECT_NE(static_cast<const void*>(d.sub[0]->text),
              static_cast<const void*>(rec->sub[0]->text));
    EXPECT_NE(static_cast<const void*>(d.bar->text), static_cast<const void*>(rec->bar.text));
    // Writing into the first copy and loading the menu again shows that the change did not reach
    // the table: the new text still starts with 'D'.
    d.sub[0]->text[0] = 'X'; // the table itself stays as it is
    MenuDef again{};
    ASSERT_EQ(menu_load(res_header, 1004, &again), 0);
    EXPECT_EQ(again.sub[0]->text[0], 'D');
    menu_free_def(&d);
    menu_free_def(&again);
    EXPECT_EQ(d.bar, nullptr);
    EXPECT_EQ(d.sub[0], nullptr);
    menu_free_def(&d); // a cleared definition may be freed again
}

// The first five cases use a good header with ids that name no menu; 1001 does exist, but as an
// item of menu 1000. The last two ask for the valid id 1000, so only the header can cause the
// failure.
TEST(MenuLoad, MissingIdNullHeaderOrWrongMagicGiveMinusOneAndLeaveTheOutputAlone) {
    // A copy, so that the header shared with the other tests keeps its magic.
    ResHeader wrong = *res_header;
    wrong.magic = 0x1234;
    struct Case {
        const ResHeader* h;
        int id;
    } cases[] = {{res_header, 1001}, {res_header, 999}, {res_header, 2000}, {res_header, 0},
                 {res_header, -1},   {nullptr, 1000},   {&wrong, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        MenuDef d{};
        // Its address serves as a recognisable pointer that is compared but never followed. d owns
        // nothing here, so it must not be passed to menu_free_def.
        int marker = 0;
        d.hot_keys[0] = 4711;
        d.bar = reinterpret_cast<MenuItem*>(&marker);
        EXPECT_EQ(menu_load(c.h, c.id, &d), -1);
        EXPECT_EQ(d.hot_keys[0], 4711);
        EXPECT_EQ(d.bar, reinterpret_cast<MenuItem*>(&marker));
    }
    EXPECT_EQ(menu_load(res_header, 1000, nullptr), -1);
}

TEST(MenuLoad, ARecordWithAnItemWithoutTextIsRefused) {
    const ResMenuItem good{"Eins", 1101, 0, 0, 0, 0, 0, 0};
    const ResMenuItem bad{nullptr, 1102, -1, 0, 0, 0, 0, 0};
    // Menu 1100 fails at its second item, after a good first one, and 1200 fails at the bar item
    // itself. The closing record with RES_TABLE_END marks the end of the table.
    const ResMenu menus[] = {
        {1100, {"Test", 1100, 0, 0, 0, 0, 0, 0}, {&good, &bad}, {0, 0, 0}},
        {1200, {nullptr, 1200, 0, 0, 0, 0, 0, 0}, {&good}, {0, 0, 0}},
        {RES_TABLE_END, {nullptr, 0, -1, 0, 0, 0, 0, 0}, {}, {0, 0, 0}},
    };
    // Starts from the real header so that its magic stays valid and only the table differs.
    ResHeader h = *res_header;
    h.menus = menus;
    MenuDef d{};
    EXPECT_EQ(menu_load(&h, 1100, &d), -1);
    EXPECT_EQ(menu_load(&h, 1200, &d), -1);
    // Holds even for 1100, where the bar item and the first item were usable: a refused record
    // leaves no partly filled definition to free.
    EXPECT_EQ(d.bar, nullptr);
}

TEST(MenuLoad, BarItemWordsThatAreNeverSetAreNotRead) {
    // Offsets 16 (separator) and 24 (value 6) of a bar item hold arbitrary values.
    const ResMenuItem sub{"Eins", 1101, 0, 0, 0, 0, 0, 0};
    // The bar item carries 0x5A5A and 0x7777 where the other records have 0. The load must still
    // succeed and yield 0 for both flags checked below, so the values are not passed on.
    const ResMenu menus[] = {
        {1100, {"Test", 1100, 0, 0, 0x5A5A, 0, 0x7777, 0}, {&sub}, {0, 0, 0}},
        {RES_TABLE_END, {nullptr, 0, -1, 0, 0, 0, 0, 0}, {}, {0, 0, 0}},
    };
    ResHeader h = *res_header;
    h.menus = menus;
    MenuDef d{};
    ASSERT_EQ(menu_load(&h, 1100, &d), 0);
    EXPECT_EQ(d.bar->separator, 0);
    EXPECT_EQ(d.bar->checked, 0);
    menu_free_def(&d);
}

// Checks separate storage at each level: the bar item, its text and an item of the drop-down.
TEST(MenuLoad, CopyIsDeep) {
    MenuDef d{}, c{};
    ASSERT_EQ(menu_load(res_header, 1058, &d), 0);
    ASSERT_EQ(menu_copy_def(&d, &c), 0);
    EXPECT_NE(c.bar, d.bar);
    EXPECT_NE(c.bar->text, d.bar->text);
    // Index 3 is the fourth entry of "Hilfe", because the separator before "Info" counts too.
    EXPECT_STREQ(c.sub[3]->text, "Info");
    EXPECT_NE(c.sub[3], d.sub[3]);
    EXPECT_EQ(c.hot_keys[0], KEY_F1);
    menu_free_def(&d);
    // Read after the source has been freed: the copy has to live on its own, and each definition
    // needs its own menu_free_def.
    EXPECT_STREQ(c.sub[3]->text, "Info");
    menu_free_def(&c);
    // A null source is reported as -1. c was released just before, so nothing is left in it to
    // lose.
    EXPECT_EQ(menu_copy_def(nullptr, &c), -1);
}

} // namespace
