// The small fixed database of the report tests and helpers to choose lines of the shared
// selection lists. Records go in through the database layer; texts are given in UTF-8.
#pragma once

#include "measures/measures.h"
#include "records/database.h"
#include "records/measure_blocks.h"
#include "reports/reports.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// Numbers of the fixed database's records.
struct Fixed {
    std::int32_t north, south;              // plots "Nord", "Süd"
    std::int32_t apple, pear, cherry, plum; // crops; cherry cleared (no plot), plum never placed
    std::int32_t fruit;                     // crop group "Obst"
    std::int32_t blue, lime;                // fertilisers "Blaukorn", "Kalk"
    std::int32_t fungex;                    // agent
};

// Adds the fixed database's records (the database open, inside a transaction).
Fixed FillFixedDatabase();

// A measure with a head and a detail block the caller fills.
std::int32_t AddMeasureWith(int kind, std::int32_t plot, std::int32_t crop, int year, int month,
                            int day, const std::function<void(Measure&)>& fill,
                            const std::string& remark_utf8 = "");

// Marks the line of a shared list whose record number is `number`.
void Mark(SelList list, std::int32_t number);
// The lists a measure evaluation's dialog starts with (every plot, the crops on plots), or those
// of a master-data evaluation.
void FillListsFor(int type);

// The report's lines as UTF-8 text, one line each, each ended by a line feed.
std::string ReportUtf8(const Report& r);

// A working directory of its own with the database open; the fixed records are in it.
class ReportTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    Report Build(int type, const Selection& sel = Selection{},
                 const DetailOptions& opt = DetailOptions{});
    Fixed fx{};
    std::filesystem::path dir, before;
};

// The date every report of the tests is made on.
inline constexpr ReportDate kReportDay{24, 12, 2026};
