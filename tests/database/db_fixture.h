// A fresh working directory per test, the message recorder, and helpers that build records.
#pragma once

#include "records/messages.h"
#include "records/database.h"
#include "records/database_internal.h"
#include "records/measure_blocks.h"
#include "records/message_recorder.h"
#include "support/temp_dir.h"
#include "ui/cp850.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// Gives each test its own directory and a database state that starts from zero. SetUp enters the
// directory before it resets the database, and TearDown goes the other way: it closes and resets
// the database first and gives up the directory last. A test calls OpenNew before it touches
// records, and Reopen when it needs the data read from the files again.
class DbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::make_unique<TempDir>("db");
        cwd_ = std::make_unique<WorkingDir>(dir_->path());
        DbReset();
        // A fixed year keeps results that depend on today's year the same whenever the tests run.
        DbSetTodayYear(2024);
    }
    void TearDown() override {
        DbClose();
        DbReset();
        // The working directory is given up before the temporary directory it stands on.
        cwd_.reset();
        dir_.reset();
    }

    // Opens (and on the first call creates) the database in daten/ of the working directory.
    void OpenNew() {
        // The answer must be waiting before the open, because creating a missing database asks a
        // question.
        rec.Answer(kButtonYes);
        ASSERT_EQ(DbInitialise(), 0);
        DbOpen("");
        ASSERT_TRUE(DbIsOpen());
    }
    // Gives no answer in advance, so it suits a database that already exists.
    void Reopen() {
        DbClose();
        DbReset();
        ASSERT_EQ(DbInitialise(), 0);
        DbOpen("");
        ASSERT_TRUE(DbIsOpen());
    }

    std::filesystem::path Dir() const { return dir_->path(); }

    // As a member it exists before SetUp and until after TearDown, so tests can read the messages
    // of the whole run.
    MessageRecorder rec;

  private:
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<WorkingDir> cwd_;
};

// Texts inside the program are code page 850; the test sources are UTF-8.
inline std::string Cp(std::string_view utf8) {
    return utf8_to_cp850(utf8);
}

// In a dying child the message box writes its text to standard error, where the death test
// can see it.
inline int BoxToStderr(int id, std::string_view text, int kind) {
    // The view need not end in a zero byte, so its length is passed along with the text.
    std::fprintf(stderr, "box(%d):%.*s\n", id, static_cast<int>(text.size()), text.data());
    return kind == kBoxYesNo ? kButtonYes : kButtonOk;
}
inline void StatusNowhere(int, std::string_view) {}
inline void WaitNowhere(int) {}
inline void WaitCloseNowhere() {}
inline constexpr MessageFunctions kBoxesToStderr = {BoxToStderr, StatusNowhere, WaitNowhere,
                                                    WaitCloseNowhere, nullptr};

// Starts from PlotNew, so fields not set here keep the values of a new plot, such as 85 for
// usable_percent. A name with umlauts must go through Cp first.
inline Plot MakePlot(std::string name, float area = 1000.0f) {
    Plot p = PlotNew();
    p.name = std::move(name);
    p.area = area;
    p.soil_type = "Lehm";
    p.location = "Nord";
    return p;
}

// The plot and group are plain numbers and no such records need exist; group 0 means no group.
inline Crop MakeCrop(std::string name, std::int32_t plot, std::uint16_t year = 2020,
                     std::int32_t group = 0) {
    Crop c = CropNew();
    c.name = std::move(name);
    c.plot = plot;
    c.group = group;
    c.begin_day = 1;
    c.begin_month = 3;
    c.begin_year = year;
    c.plants = 250;
    return c;
}

inline CropGroup MakeGroup(std::string name) {
    CropGroup g = GroupNew();
    g.name = std::move(name);
    return g;
}

inline Fertiliser MakeFertiliser(std::string name) {
    Fertiliser f = FertiliserNew();
    f.name = std::move(name);
    f.nitrogen = 12.5f;
    return f;
}

inline Agent MakeAgent(std::string name) {
    Agent a = AgentNew();
    a.name = std::move(name);
    a.ingredient = "Kupfer";
    return a;
}

// Fills the head alone; a test that needs detail fields adds them afterwards with BlockSet.
inline Measure MakeMeasure(std::uint16_t kind, std::int32_t plot, std::int32_t crop,
                           std::uint16_t year = 2023, std::uint16_t month = 5,
                           std::uint16_t day = 17) {
    Measure m;
    MeasureHead h;
    h.plot = plot;
    h.crop = crop;
    h.year = year;
    h.month = month;
    h.day = day;
    h.kind = kind;
    MeasureHeadSet(m, h);
    return m;
}
