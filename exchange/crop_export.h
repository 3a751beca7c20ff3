// The crop export for the cost-accounting program: one semicolon-separated line per measure of
// a crop, in date order, computed from the open database without any screen.
//
// Running values across the lines: the current plant count (set by every planting and
// transplanting, reduced by clearings and by the yearly loss, which applies once per standing
// year from September on), the crop area figure (plants x row distance x plant distance / 10000)
// and the yearly loss of the last planting. Texts stay in code page 850, as the database holds
// them and as the other program reads them.
#pragma once

#include "records/records.h"

#include <cstdint>
#include <string>
#include <vector>

// What the computation keeps from one line to the next.
struct CropExportState {
    double plants = 0;
    double area = 0;        // crop area figure
    double yearly_loss = 0; // percent
    int loss_year = 0;      // last standing year the loss was applied in
    int first_year = 0;     // year of the crop's first measure
};

// The line of one measure (without line end), advancing the running values. `plot_name`
// gives the name of a plot by number, empty when it cannot be read.
std::string CropExportLine(const Measure& m, CropExportState& state,
                           std::string (*plot_name)(std::int32_t number));

// The lines of every measure of `crop` from the open database, along the crop-date key. False
// when the database holds no measure at or after the crop's first key (the caller's message
// 8050); true with no lines when the measures found belong to other crops.
bool CropExportLines(std::int32_t crop, std::vector<std::string>* lines);

// The name of a plot from the open database; empty when it cannot be read.
std::string CropExportPlotName(std::int32_t number);
