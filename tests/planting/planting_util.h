// Helpers of the planting tests: a database open in the test's working directory without a
// transaction around it (the code under test brackets its own), and planting measures built
// the way the editor leaves them.
#pragma once

#include "support/md_util.h"
#include "support/shell_fixture.h"

#include "records/measure_blocks.h"

// Plots with an area and usable share; crops with a count, a container flag and an area.
std::int32_t AddPlotSized(const std::string& name, float area, int usable_percent);
std::int32_t AddCropWith(const std::string& name, std::int32_t plot, float plants, float area = 0,
                         int container = 0);

struct Spacing {
    float plants, rows, in_row, extra_paths;
};
// A measure of `kind` as the editor hands it to the storing: head date and kind, the block's
// counts and spacing, crop and target plot.
Measure PlantingMeasure(int kind, std::int32_t crop, std::int32_t target, Spacing s, int day = 12,
                        int month = 4, int year = 1997);

// The one measure of a kind (number 0 when there is none or more than one).
Measure OnlyMeasure(int kind);

class PlantingDbTest : public ShellTest {
  protected:
    void SetUp() override;
    void TearDown() override;
};
