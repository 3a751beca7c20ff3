// The plant-protection record in the whole program, on the in-memory console, through real
// keys: "Extra" → "Pflanzenschutz-Aufzeichnung ...", a treatment completed, the export written
// and read back.
#include "protection/protection_fixture.h"

#include "measures/protection.h"

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

// Alt and a letter: 0x1000 + the letter's scan code on the US layout.
int Alt(char c) {
    const char* rows[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const int first[3] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; rows[r][k]; ++k)
            if (rows[r][k] == c) return 0x1000 + first[r] + k;
    return 0;
}

void Press(char hot) {
    Key(Alt(hot));
    Key(KEY_ENTER);
}

void OpenRecordDialog() {
    Key(Alt('x')); // menu "Extra"
    Keys("p");     // "Pflanzenschutz-Aufzeichnung ..."
}

class ProtectionScenario : public ShellTest {
  protected:
    void Seeded() {
        ShellTest::Seeded([this] { n = AddNurseryRecords(); });
    }
    Nursery n;
};

} // namespace

TEST_F(ProtectionScenario, ATreatmentIsCompletedAndExported) {
    Seeded();
    Then([] { OpenRecordDialog(); });
    Then([] {
        ASSERT_TRUE(OnScreen(" Pflanzenschutz-Aufzeichnung ")) << Screen();
        // Nothing was recorded yet: every treatment lacks something.
        EXPECT_TRUE(OnScreen("Unvollständig 4 von 4: Anwender 4 Verwendung 4 EPPO 4 Lage 4"))
            << Screen();
        EXPECT_TRUE(OnScreen("* 15.03.2027 Kohl")) << Screen();
        EXPECT_TRUE(OnScreen("* 01.09.2027 Kohl")) << Screen();
        EXPECT_FALSE(OnScreen("01.04.2027")) << "the fertilising is no treatment";
        Press('l'); // "Vervollständigen" on the first treatment
    });
    Then([] {
        ASSERT_TRUE(OnScreen(" Behandlung vervollständigen ")) << Screen();
        EXPECT_TRUE(OnScreen("Datum:[15.03.2027")) << Screen();
        EXPECT_TRUE(OnScreen("Mittel:[Fungizid X")) << Screen();
        EXPECT_TRUE(OnScreen("Kulturfläche (qm):[2500.00")) << Screen();
        Keys("Max Muster"); // the user field has the focus
        Key(Alt('u'));
        Keys("0815");
        Key(Alt('b'));
        Keys("12");
        Key(Alt('z'));
        Keys("007654-00");
        Key(Alt('r')); // the time of day is limited by the authorisation
        Keys(" ");
        Key(Alt('e'));
        Keys("brsoo");
        Key(Alt('l'));
        Keys("DEBBLI0368009999");
        Key(Alt('i')); // "Freiland"
        Keys(" ");
    });
    Then([] {
        EXPECT_TRUE(OnScreen("Uhrzeit Beginn:[08:15]")) << Screen();
        EXPECT_TRUE(OnScreen("EPPO-Code:[BRSOO")) << Screen();
        Press('o');
    });
    Then([] {
        ASSERT_TRUE(OnScreen(" Pflanzenschutz-Aufzeichnung ")) << Screen();
        // The crop and plot data now count for the other treatment of Kohl on Acker Süd too;
        // the agent's authorisation for the other one of Fungizid X.
        EXPECT_TRUE(OnScreen("  15.03.2027 Kohl")) << Screen();
        EXPECT_TRUE(OnScreen("Unvollständig 3 von 4: Anwender 3 Verwendung 1 EPPO 2 Lage 1"))
            << Screen();
        Key(Alt('s')); // default user
        Keys("Grete");
        Key(Alt('x'));
        Keys("aufz.csv");
        Press('p'); // "Export"
    });
    Then([] {
        EXPECT_TRUE(OnScreen("4 Zeilen exportiert, 3 davon unvollständig")) << Screen();
        Key(KEY_ENTER);
    });
    Then([] {
        Key(Alt('j')); // JSON
        Keys(" ");
        Key(Alt('x'));
        Keys("aufz.json");
        Press('p');
    });
    Then([] {
        EXPECT_TRUE(OnScreen("4 Zeilen exportiert, 3 davon unvollständig")) << Screen();
        Key(KEY_ENTER);
    });
    Then([] { Press('o'); }); // "OK" keeps the default user
    Then([] {
        ASSERT_TRUE(OnScreen("GARTLING - Version 1.0")) << Screen();
        Key(KEY_ESC);
    });
    RunProgram();

    const std::string csv = ReadFile(dir / "aufz.csv");
    const std::string first = csv.substr(csv.find("\r\n") + 2, csv.find("\r\n", csv.find("\r\n") + 2) - csv.find("\r\n") - 2);
    EXPECT_EQ(first, "Max Muster;Freiland;2027-03-15;08:15;Kohl;BRSOO;12;Acker Süd;"
                     "DEBBLI0368009999;0,25;Fungizid X;007654-00;1,2;l/ha;300");
    const nlohmann::json j = nlohmann::json::parse(ReadFile(dir / "aufz.json"));
    ASSERT_EQ(j.size(), 4u);
    EXPECT_EQ(j[1]["Anwender"], "Grete"); // the default user stands in
    EXPECT_EQ(j[1]["Zulassungsnummer"], "007654-00");
    EXPECT_EQ(j[3]["EPPO_Code"], "BRSOO");

    // What was stored: the side container beside the database, the default user with it.
    DbInitialise();
    DbOpen("");
    ExtraSettings s;
    EXPECT_TRUE(ExtraGet(0, s));
    EXPECT_EQ(s.default_user, "Grete");
    MeasureExtra m;
    ASSERT_TRUE(ExtraGet(n.m1, m));
    EXPECT_EQ(m.user, "Max Muster");
    EXPECT_EQ(m.start_time, "08:15");
    EXPECT_EQ(m.bbch, "12");
    AgentExtra a;
    ASSERT_TRUE(ExtraGet(n.fungi, a));
    EXPECT_EQ(a.time_limited, 1);
    DbClose();
}

TEST_F(ProtectionScenario, APeriodNarrowsTheListAndABadDateRings) {
    Seeded();
    Then([] { OpenRecordDialog(); });
    Then([] {
        ASSERT_TRUE(OnScreen(" Pflanzenschutz-Aufzeichnung ")) << Screen();
        Key(Alt('e')); // "Bestimmte Zeiträume"
        Keys(" ");
        Key(Alt('v'));
        Keys("01042027");
        Key(Alt('d'));
        Keys("31052027");
        Press('n'); // "Anzeigen"
    });
    Then([] {
        EXPECT_TRUE(OnScreen("Unvollständig 2 von 2:")) << Screen();
        EXPECT_FALSE(OnScreen("15.03.2027")) << Screen();
        EXPECT_TRUE(OnScreen("02.04.2027")) << Screen();
        EXPECT_TRUE(OnScreen("20.05.2027")) << Screen();
        Key(Alt('d'));
        Keys("31132027");
        Press('n');
    });
    Then([] {
        // The month 13 is refused: the list stays as it was.
        EXPECT_TRUE(OnScreen("Unvollständig 2 von 2:")) << Screen();
        Press('a'); // "Abbrechen"
    });
    Then([] {
        ASSERT_TRUE(OnScreen("GARTLING - Version 1.0")) << Screen();
        Key(KEY_ESC);
    });
    RunProgram();
    // Nothing was stored: no side container.
    EXPECT_FALSE(fs::exists(dir / "daten" / "gartling.ext"));
}
