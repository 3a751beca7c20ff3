// The planting and transplanting editor (measure kinds 26 and 27) and the rules it keeps the
// crop records in step with: the room a planting takes on its plot, the free-area check and
// the storing of a measure together with the crop changes it stands for.
//
// A planting (26) puts a crop without plot onto a plot; a transplanting (27) moves a crop that
// stands on a plot. When only part of a crop's plants move, the plants moved become a new crop
// record on the target plot (the split); the measure keeps naming the crop that kept the rest.
// The measure's block carries the crop (offset 36), the target plot (40) and, for kind 27, the
// plot the crop stood on when the measure was stored (44); deleting the measure undoes the
// placement from these (measures/delete.cpp).
#pragma once

#include "records/records.h"

#include <cstdint>
#include <optional>

// The square metres the measure's plants take on a plot with that usable share: rows distance
// x 100 x distance in the row x number of plants / usable share, times (extra paths + 100) / 100
// when there are extra paths. None when the plot has no usable share: it has no room at all.
std::optional<double> PlantingArea(const Measure& m, int usable_percent);

// The sum of the occupied areas of every crop standing on the plot (0 when none); the crop
// `except` is left out (a crop that is placed again does not take its old room twice).
double PlotOccupiedArea(std::int32_t plot, std::int32_t except = kNoRecord);

// Whether the planting fits: its area plus what is occupied stays within the plot's area. A plot
// without usable share never fits. `area` receives the planting's area when there is one.
bool PlantingFits(const Measure& m, const Plot& plot, double occupied, double* area = nullptr);

// Stores the measure (head date, kind and the 48-byte block as the editor left them) and
// changes the crops, in one transaction:
//  - mode 2, crop without plot: the crop goes onto the target plot with the measure's plants, its
//    start date becomes the measure's date (today's when a part of it is 0), origin plot 0;
//  - mode 2, crop on a plot: the origin plot of the block becomes the crop's plot; when fewer
//    plants move than the crop has, the crop keeps its plot and the rest of its plants and a new
//    crop (origin plot -1, started on the measure's date) takes the plants moved; otherwise the
//    whole crop moves and remembers its plot as origin;
//  - mode 1, kind 26: the crop stands on the target plot with the measure's plants, unless it
//    has been moved on from the plot the planting put it on;
//  - mode 1, kind 27: only the measure is rewritten; the move it records was carried out when it
//    was stored, and the origin plot it remembers stays.
// The plants moved or planted take the planting's area on the target plot. 0 when stored; -1
// when the crop or the target plot cannot be read (message 8050 shown, nothing stored).
int PlantingStore(int mode, Measure& m);

// The menu's "Aufschulen/-pflanzen ..." (26) and "Verschulen/Rücken ..." (27): the editor in
// its new mode.
void PlantingCommand(int kind);
