// Runs the whole program in-process on the in-memory console, in a fresh working directory.
//
// A test queues steps; each step runs when the program waits for input and none is queued (the
// screen is then up to date), looks at the screen and queues the next keys. When the steps are
// used up while the program still waits, the test fails and the program is ended.
#pragma once

#include "ui/console_headless.h"
#include "ui/desktop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct ProgramRun {
    int status;
    std::string out; // standard output (UTF-8)
    int steps_left;  // steps that never ran
};

// Screen helpers (UTF-8, as the console shows it).
std::string Screen();
std::string Row(int row);
// n characters of a row from col.
std::string Cells(int row, int col, int n);
bool OnScreen(const std::string& text);
// The attribute byte the console shows at a cell (colour element).
int Attr(int row, int col);
// Screen and attributes together, with the clock (row 0, last five columns) blanked out so that
// a minute passing between two shots does not count.
std::string Shot();

void Keys(const char* utf8);
void Key(int code);

// Queues a step.
void Then(std::function<void()> step);
// Steps queued that have not run yet.
int StepsLeft();
// Installs the in-memory console with the step runner in front of it and returns it.
const struct Console* ScriptedConsole(int lines = 25, bool colour = true);

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the program with the arguments behind the program name.
    ProgramRun Run(const std::vector<std::string>& args = {}, int lines = 25, bool colour = true);
    // The steps of a first start up to the main screen: "OK" on the ini message, "Ja" on the
    // question.
    void FirstStartSteps();
    // The database made by `fill` before the run (WithDatabase), then the step past the only
    // message such a start shows: the missing settings file.
    void Seeded(const std::function<void()>& fill);
    // Runs the program; its steps must end it normally, every step taken.
    void RunProgram();

    // Names in the working directory.
    std::vector<std::string> Entries() const;

    std::filesystem::path dir;

  private:
    std::filesystem::path before_;
};
