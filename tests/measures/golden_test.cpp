// Golden screens of the measure editors as the program shows them: every dialog opened for a new
// measure over a small database, with its title, its lists and its fields filled. They live
// beside the dialog table's own golden screens (tests/dialogs/golden/editor_*.txt); regenerate
// them with GARTLING_UPDATE_GOLDEN=1 and review every changed file.
#include "measure_util.h"

#include "ui/desktop.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Rows 1 to 23 (between the menu bar and the status line), today's date in the date field
// written as a placeholder so that the screen does not change with the day.
std::string DialogRows() {
    std::string out;
    for (int r = 1; r <= 23; ++r)
        out += Row(r) + "\n";
    const auto at = out.find("Datum:[");
    if (at != std::string::npos) out.replace(at + 7, 10, "TT:MM:JJJJ");
    return out;
}

void Compare(const std::string& name) {
    const fs::path file =
        fs::path(GARTLING_SOURCE_DIR) / "tests/dialogs/golden" / ("editor_" + name + ".txt");
    const std::string screen = DialogRows();
    const char* update = std::getenv("GARTLING_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(file, std::ios::binary) << screen;
        return;
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file << " is missing; run with GARTLING_UPDATE_GOLDEN=1";
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(screen, want.str()) << name;
}

class EditorGoldenTest : public MeasureTest {};

} // namespace

TEST_F(EditorGoldenTest, EveryEditorDialogMatchesItsGoldenScreen) {
    struct Case {
        MenuItem item;
        const char* name;
        const char* detail; // the detail dialog's name, or null
        int list;           // the hot key of the fertiliser or agent list
    };
    static const Case kCases[] = {
        {kItemFertilising, "duengung", "dueng_detail", kAltN},
        {kItemTreatment, "behandlung", "behandl_detail", kAltI},
        {kItemSoil, "boduntersuchung", nullptr, 0},
        {kItemGrafting, "veredelung", nullptr, 0},
        {kItemClearing, "roden", nullptr, 0},
        {kItemHarvest, "ernten", nullptr, 0},
        {kItemOther, "andere_arbeit", nullptr, 0},
    };
    Seeded([] {
        const auto acker = AddPlot("Acker", "Nord");
        AddPlot("Beet", "Süd");
        AddGroup("Obst");
        AddCrop("Apfel", acker);
        AddCrop("Birne", acker);
        AddFertiliserWith("Blaukorn", {2.5f, 30, 12, 8, 16, 2, 1.5f, 1.5f, 0.5f, 46, 13, 11});
        AddAgent("Kupferkalk", 3.0f, 400.0f, kCodeKgPerHa, kCodeFieldSprayer, kCodeFungicide,
                 "Kupfer");
    });
    for (const Case& c : kCases) {
        Then([&c] { NewMeasure(c.item); });
        Then([&c] {
            Key(kAltG);
            Mark(); // "Acker": its crops come into the crop list
            if (c.list) {
                Key(c.list);
                Mark();
            }
            if (c.item == kItemTreatment) Key(kAltE); // "Definieren"
        });
        Then([&c] {
            Compare(c.name);
            Key(c.detail ? KEY_ENTER : KEY_ESC);
        });
        if (c.detail) {
            Then([] { Key(kAltG); }); // the plot list: OK is refused without a crop
            Then([] {
                Key(KEY_TAB);
                Mark(); // every crop
                Key(KEY_ENTER);
            });
            Then([&c] {
                Compare(c.detail);
                Key(KEY_ESC);
            });
            Then([] { Key(KEY_ESC); });
        }
    }
    Quit();
    RunProgram();
}
