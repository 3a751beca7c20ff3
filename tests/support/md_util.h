// Database helpers of the master-data tests: records put in and read back through the database
// layer while the program is not running, in the test's working directory ("daten/").
#pragma once

#include "records/database.h"
#include "records/measure_blocks.h"
#include "records/records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Texts are given in UTF-8 and stored in code page 850.
// Opens the database of the working directory (creating it without asking), runs fn inside one
// transaction and closes the database again.
void WithDatabase(const std::function<void()>& fn);

std::int32_t AddPlot(const std::string& name, const std::string& location = "");
std::int32_t AddCrop(const std::string& name, std::int32_t plot, std::int32_t group = 0,
                     std::int32_t origin = 0);
std::int32_t AddGroup(const std::string& name);
std::int32_t AddFertiliser(const std::string& name);
// A measure with the kind's detail block; `text` goes into the name field of kinds 1 and 2, the
// laboratory of kind 3; kinds 26 and 27 get the crop (and origin plot) in their block.
std::int32_t AddMeasure(int kind, std::int32_t plot, std::int32_t crop, int year, int month,
                        int day, const std::string& text = "", std::int32_t origin = 0);

// Reads back (after WithDatabase opened the database).
Plot GetPlot(std::int32_t number);
Crop GetCrop(std::int32_t number);
CropGroup GetGroup(std::int32_t number);
bool MeasureExists(std::int32_t number);
template <class R> std::vector<R> All(int file, int key) {
    std::vector<R> out;
    R r;
    for (int rc = RecFirst(file, key, r); rc == kDbOk; rc = RecNext(file, key, r))
        out.push_back(r);
    return out;
}
