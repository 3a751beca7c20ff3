// The small fixed nursery of the plant-protection tests: two plots, three crops, two agents and
// four treatment measures (one outside the spring period, one without extra data), with the
// extra data of most of them, made through the database layer in the test's working directory.
#pragma once

#include "support/md_util.h"
#include "support/shell_fixture.h"

#include "records/extra.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

struct Nursery {
    std::int32_t acker = 0, haus = 0;        // plots
    std::int32_t kohl = 0, rosen = 0, eibe = 0; // crops
    std::int32_t fungi = 0, herbi = 0;       // agents
    std::int32_t m1 = 0, m2 = 0, m3 = 0, m4 = 0; // treatments by date
};

// Records only (inside the caller's transaction).
Nursery AddNurseryRecords();
// The extra data of the nursery; creates the side container (outside a transaction).
void AddNurseryExtras(const Nursery& n);

std::int32_t AddAgent(const std::string& name);
std::int32_t AddCropWithArea(const std::string& name, std::int32_t plot, float square_metres);
std::int32_t AddTreatment(std::int32_t plot, std::int32_t crop, std::int32_t agent,
                          const std::string& agent_name, int year, int month, int day, float rate,
                          std::int16_t unit, float water);

// Every file of a directory with its bytes.
std::map<std::string, std::string> FilesOf(const std::filesystem::path& dir);
std::string ReadFile(const std::filesystem::path& file);

// A test in a fresh working directory whose database is open while it runs.
class ProtectionTest : public ShellTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    void Reopen();
};
