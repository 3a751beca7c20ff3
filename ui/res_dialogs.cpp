// The dialog table: every dialog of the program with its client rectangle (desktop
// coordinates, row 0 below the menu bar) and its control list. Positions in a control list are
// relative to the client area: a prompter's position is its title's, a list box's and an
// editor's is the top-left cell of the list or text area (frame and title lie around it), a
// static box's is its frame corner, a boxed heading's is the heading text (its frame one row
// above and two columns left). Labels stand right-aligned before their fields, radio groups in
// frames, and the push buttons in one row at the bottom.
#include "ui/res_ids.h"
#include "ui/resources.h"
#include "ui/ui.h"

namespace {

// 2000 help viewer, 78 x 21
const ResControl dlg_2000[] = {
    {9007, CTL_STATIC, 3, 19}, {3005, CTL_PUSH, 12, 20}, {3006, CTL_PUSH, 26, 20},
    {3007, CTL_PUSH, 41, 20},  {3008, CTL_PUSH, 55, 20}, {RES_LIST_END, 0, 0, 0},
};

// 2001 message box: OK, 57 x 4
const ResControl dlg_2001[] = {
    {3000, CTL_PUSH, 25, 3},
    {RES_LIST_END, 0, 0, 0},
};

// 2002 message box: OK, Abbrechen, 57 x 4
const ResControl dlg_2002[] = {
    {3000, CTL_PUSH, 17, 3},
    {3001, CTL_PUSH, 27, 3},
    {RES_LIST_END, 0, 0, 0},
};

// 2003 message box: Ja, Nein, 57 x 4
const ResControl dlg_2003[] = {
    {3014, CTL_PUSH, 19, 3},
    {3015, CTL_PUSH, 29, 3},
    {RES_LIST_END, 0, 0, 0},
};

// 2004 DruckerSetup, 62 x 18
const ResControl dlg_2004[] = {
    {6002, CTL_LISTBOX, 3, 2}, {6007, CTL_LISTBOX, 39, 2},   {7062, CTL_PROMPTER, 3, 9},
    {5000, CTL_CHECK, 2, 11},  {7014, CTL_PROMPTER, 12, 12}, {3020, CTL_PUSH, 1, 17},
    {3000, CTL_PUSH, 30, 17},  {3001, CTL_PUSH, 37, 17},     {3009, CTL_PUSH, 51, 17},
    {RES_LIST_END, 0, 0, 0},
};

// 2005 BearbeitenDialog, 74 x 21
const ResControl dlg_2005[] = {
    {6003, CTL_LISTBOX, 2, 1}, {3016, CTL_PUSH, 1, 20},  {3004, CTL_PUSH, 16, 20},
    {3003, CTL_PUSH, 30, 20},  {3001, CTL_PUSH, 47, 20}, {3009, CTL_PUSH, 63, 20},
    {RES_LIST_END, 0, 0, 0},
};

// 2006 DuengungBearbeiten, 74 x 19
const ResControl dlg_2006[] = {
    {6004, CTL_LISTBOX, 2, 2},    {9100, CTL_STATIC, 1, 8},     {6005, CTL_LISTBOX, 2, 10},
    {6006, CTL_LISTBOX, 40, 2},   {7015, CTL_PROMPTER, 48, 10}, {7020, CTL_PROMPTER, 40, 11},
    {7022, CTL_PROMPTER, 39, 12}, {3033, CTL_PUSH, 4, 18},      {3036, CTL_PUSH, 19, 18},
    {3000, CTL_PUSH, 37, 18},     {3001, CTL_PUSH, 45, 18},     {3009, CTL_PUSH, 60, 18},
    {RES_LIST_END, 0, 0, 0},
};

// 2007 SteuerZeichen, 59 x 12
const ResControl dlg_2007[] = {
    {7017, CTL_PROMPTER, 4, 1}, {7016, CTL_PROMPTER, 4, 3}, {7019, CTL_PROMPTER, 3, 5},
    {7018, CTL_PROMPTER, 3, 7}, {3000, CTL_PUSH, 12, 11},   {3001, CTL_PUSH, 21, 11},
    {3009, CTL_PUSH, 37, 11},   {RES_LIST_END, 0, 0, 0},
};

// 2008 BehandlungBearbeiten, 73 x 20
const ResControl dlg_2008[] = {
    {6004, CTL_LISTBOX, 2, 2},    {9100, CTL_STATIC, 1, 8},    {6005, CTL_LISTBOX, 2, 10},
    {6008, CTL_LISTBOX, 40, 2},   {7015, CTL_PROMPTER, 48, 9}, {7020, CTL_PROMPTER, 40, 10},
    {7022, CTL_PROMPTER, 39, 11}, {9101, CTL_STATIC, 41, 14},  {4023, CTL_RADIO_GROUP, 41, 15},
    {4024, CTL_RADIO, 41, 16},    {3033, CTL_PUSH, 4, 19},     {3037, CTL_PUSH, 19, 19},
    {3000, CTL_PUSH, 37, 19},     {3001, CTL_PUSH, 45, 19},    {3009, CTL_PUSH, 60, 19},
    {RES_LIST_END, 0, 0, 0},
};

// 2009 DuengDetailBearbeiten, 62 x 19
const ResControl dlg_2009[] = {
    {7010, CTL_PROMPTER, 2, 1},     {7050, CTL_PROMPTER, 3, 2},      {9102, CTL_STATIC, 2, 4},
    {7004, CTL_PROMPTER, 4, 5},     {7005, CTL_PROMPTER, 4, 6},      {7006, CTL_PROMPTER, 4, 7},
    {7007, CTL_PROMPTER, 3, 8},     {7008, CTL_PROMPTER, 3, 9},      {9103, CTL_STATIC, 35, 2},
    {4015, CTL_RADIO_GROUP, 35, 3}, {4059, CTL_RADIO, 35, 4},        {4022, CTL_RADIO, 35, 5},
    {4014, CTL_RADIO, 35, 6},       {4011, CTL_RADIO, 35, 7},        {4016, CTL_RADIO, 35, 8},
    {9104, CTL_STATIC, 35, 12},     {4006, CTL_RADIO_GROUP, 35, 13}, {4017, CTL_RADIO, 35, 14},
    {4018, CTL_RADIO, 35, 15},      {9105, CTL_STATIC, 2, 12},       {4025, CTL_RADIO_GROUP, 4, 13},
    {4026, CTL_RADIO, 4, 14},       {3000, CTL_PUSH, 14, 18},        {3001, CTL_PUSH, 23, 18},
    {3009, CTL_PUSH, 39, 18},       {RES_LIST_END, 0, 0, 0},
};

// 2010 GartlingDefinieren, 44 x 8
const ResControl dlg_2010[] = {
    {7001, CTL_PROMPTER, 9, 1}, {7002, CTL_PROMPTER, 2, 2}, {7003, CTL_PROMPTER, 2, 3},
    {7030, CTL_PROMPTER, 5, 4}, {7000, CTL_PROMPTER, 5, 5}, {3000, CTL_PUSH, 5, 7},
    {3001, CTL_PUSH, 14, 7},    {3009, CTL_PUSH, 30, 7},    {RES_LIST_END, 0, 0, 0},
};

// 2011 BehandlDetBearbeiten, 64 x 15
const ResControl dlg_2011[] = {
    {7010, CTL_PROMPTER, 10, 1}, {7049, CTL_PROMPTER, 9, 2},     {7050, CTL_PROMPTER, 11, 3},
    {9106, CTL_STATIC, 10, 6},   {4027, CTL_RADIO_GROUP, 10, 7}, {4015, CTL_RADIO, 10, 8},
    {4008, CTL_RADIO, 10, 9},    {4011, CTL_RADIO, 10, 10},      {4022, CTL_RADIO, 10, 11},
    {4010, CTL_RADIO, 10, 12},   {9107, CTL_STATIC, 33, 6},      {4004, CTL_RADIO_GROUP, 33, 7},
    {4005, CTL_RADIO, 33, 8},    {4006, CTL_RADIO, 33, 9},       {4007, CTL_RADIO, 33, 10},
    {3000, CTL_PUSH, 15, 14},    {3001, CTL_PUSH, 24, 14},       {3009, CTL_PUSH, 40, 14},
    {RES_LIST_END, 0, 0, 0},
};

// 2012 DuengerDefinieren, 68 x 19
const ResControl dlg_2012[] = {
    {7023, CTL_PROMPTER, 5, 1},     {7010, CTL_PROMPTER, 4, 2},     {7050, CTL_PROMPTER, 5, 3},
    {7020, CTL_PROMPTER, 3, 4},     {7022, CTL_PROMPTER, 2, 5},     {9102, CTL_STATIC, 2, 7},
    {7004, CTL_PROMPTER, 4, 8},     {7005, CTL_PROMPTER, 4, 9},     {7006, CTL_PROMPTER, 4, 10},
    {7007, CTL_PROMPTER, 3, 11},    {7008, CTL_PROMPTER, 3, 12},    {9108, CTL_STATIC, 22, 8},
    {4015, CTL_RADIO_GROUP, 22, 9}, {4059, CTL_RADIO, 22, 10},      {4022, CTL_RADIO, 22, 11},
    {4014, CTL_RADIO, 22, 12},      {4011, CTL_RADIO, 22, 13},      {4016, CTL_RADIO, 22, 14},
    {9104, CTL_STATIC, 43, 8},      {4006, CTL_RADIO_GROUP, 43, 9}, {4017, CTL_RADIO, 43, 10},
    {4018, CTL_RADIO, 43, 11},      {9105, CTL_STATIC, 41, 13},     {4025, CTL_RADIO_GROUP, 43, 14},
    {4026, CTL_RADIO, 43, 15},      {3010, CTL_PUSH, 11, 18},       {3000, CTL_PUSH, 22, 18},
    {3001, CTL_PUSH, 31, 18},       {3009, CTL_PUSH, 47, 18},       {RES_LIST_END, 0, 0, 0},
};

// 2013 BehandlungDefinieren, 72 x 20
const ResControl dlg_2013[] = {
    {7023, CTL_PROMPTER, 5, 1},      {7009, CTL_PROMPTER, 7, 2}, {7010, CTL_PROMPTER, 4, 3},
    {7049, CTL_PROMPTER, 3, 4},      {7050, CTL_PROMPTER, 5, 5}, {7020, CTL_PROMPTER, 3, 6},
    {7022, CTL_PROMPTER, 2, 7},      {9108, CTL_STATIC, 4, 10},  {4027, CTL_RADIO_GROUP, 4, 11},
    {4015, CTL_RADIO, 4, 12},        {4008, CTL_RADIO, 4, 13},   {4011, CTL_RADIO, 4, 14},
    {4022, CTL_RADIO, 4, 15},        {4010, CTL_RADIO, 4, 16},   {9109, CTL_STATIC, 24, 10},
    {4004, CTL_RADIO_GROUP, 24, 11}, {4005, CTL_RADIO, 24, 12},  {4006, CTL_RADIO, 24, 13},
    {4007, CTL_RADIO, 24, 14},       {9110, CTL_STATIC, 47, 10}, {4000, CTL_RADIO_GROUP, 47, 11},
    {4001, CTL_RADIO, 47, 12},       {4002, CTL_RADIO, 47, 13},  {4003, CTL_RADIO, 47, 14},
    {4037, CTL_RADIO, 47, 15},       {3010, CTL_PUSH, 13, 19},   {3000, CTL_PUSH, 24, 19},
    {3001, CTL_PUSH, 33, 19},        {3009, CTL_PUSH, 49, 19},   {RES_LIST_END, 0, 0, 0},
};

// 2014 KulturDefinieren, 56 x 16
const ResControl dlg_2014[] = {
    {7023, CTL_PROMPTER, 6, 1},  {7027, CTL_PROMPTER, 2, 2}, {7026, CTL_PROMPTER, 8, 3},
    {5019, CTL_CHECK, 18, 5},    {7024, CTL_PROMPTER, 5, 7}, {7025, CTL_PROMPTER, 7, 8},
    {6013, CTL_LISTBOX, 18, 12}, {3000, CTL_PUSH, 11, 15},   {3001, CTL_PUSH, 20, 15},
    {3009, CTL_PUSH, 36, 15},    {RES_LIST_END, 0, 0, 0},
};

// 2015 BodUntersBearbeiten, 78 x 21
const ResControl dlg_2015[] = {
    {6004, CTL_LISTBOX, 2, 2},    {9100, CTL_STATIC, 1, 8},     {6005, CTL_LISTBOX, 2, 10},
    {7015, CTL_PROMPTER, 47, 1},  {7020, CTL_PROMPTER, 39, 2},  {7022, CTL_PROMPTER, 38, 3},
    {7050, CTL_PROMPTER, 41, 4},  {7031, CTL_PROMPTER, 47, 5},  {7032, CTL_PROMPTER, 45, 6},
    {7030, CTL_PROMPTER, 44, 7},  {7034, CTL_PROMPTER, 41, 8},  {7052, CTL_PROMPTER, 45, 9},
    {7053, CTL_PROMPTER, 41, 10}, {7054, CTL_PROMPTER, 47, 11}, {9102, CTL_STATIC, 39, 13},
    {7064, CTL_PROMPTER, 40, 14}, {7065, CTL_PROMPTER, 40, 15}, {7066, CTL_PROMPTER, 40, 16},
    {7067, CTL_PROMPTER, 39, 17}, {7068, CTL_PROMPTER, 39, 18}, {9111, CTL_STATIC, 55, 13},
    {7004, CTL_PROMPTER, 57, 14}, {7005, CTL_PROMPTER, 57, 15}, {7006, CTL_PROMPTER, 57, 16},
    {7007, CTL_PROMPTER, 56, 17}, {7008, CTL_PROMPTER, 56, 18}, {3033, CTL_PUSH, 14, 20},
    {3000, CTL_PUSH, 30, 20},     {3001, CTL_PUSH, 39, 20},     {3009, CTL_PUSH, 55, 20},
    {RES_LIST_END, 0, 0, 0},
};

// 2016 VeredelungBearbeiten, 74 x 21
const ResControl dlg_2016[] = {
    {6004, CTL_LISTBOX, 2, 2},    {9100, CTL_STATIC, 1, 8},     {6005, CTL_LISTBOX, 2, 10},
    {7015, CTL_PROMPTER, 47, 1},  {7020, CTL_PROMPTER, 39, 2},  {7022, CTL_PROMPTER, 38, 3},
    {7051, CTL_PROMPTER, 41, 4},  {7035, CTL_PROMPTER, 46, 5},  {9112, CTL_STATIC, 39, 7},
    {7036, CTL_PROMPTER, 43, 8},  {7037, CTL_PROMPTER, 46, 9},  {7038, CTL_PROMPTER, 44, 10},
    {7039, CTL_PROMPTER, 42, 11}, {9113, CTL_STATIC, 39, 13},   {7040, CTL_PROMPTER, 48, 14},
    {7041, CTL_PROMPTER, 44, 15}, {7042, CTL_PROMPTER, 42, 16}, {7043, CTL_PROMPTER, 43, 17},
    {3033, CTL_PUSH, 12, 20},     {3000, CTL_PUSH, 28, 20},     {3001, CTL_PUSH, 37, 20},
    {3009, CTL_PUSH, 53, 20},     {RES_LIST_END, 0, 0, 0},
};

// 2017 PflanzenBearbeiten, 73 x 19
const ResControl dlg_2017[] = {
    {6004, CTL_LISTBOX, 2, 2},    {9100, CTL_STATIC, 1, 8},     {6005, CTL_LISTBOX, 2, 10},
    {7015, CTL_PROMPTER, 51, 1},  {7020, CTL_PROMPTER, 43, 2},  {7022, CTL_PROMPTER, 42, 3},
    {7035, CTL_PROMPTER, 50, 5},  {7051, CTL_PROMPTER, 45, 6},  {7045, CTL_PROMPTER, 41, 8},
    {7046, CTL_PROMPTER, 43, 9},  {7047, CTL_PROMPTER, 39, 10}, {7048, CTL_PROMPTER, 39, 11},
    {7069, CTL_PROMPTER, 43, 13}, {3023, CTL_PUSH, 4, 18},      {3033, CTL_PUSH, 21, 18},
    {3000, CTL_PUSH, 36, 18},     {3001, CTL_PUSH, 44, 18},     {3009, CTL_PUSH, 59, 18},
    {RES_LIST_END, 0, 0, 0},
};

// 2019 KultGruppeDefinieren, 54 x 15
const ResControl dlg_2019[] = {
    {7063, CTL_PROMPTER, 2, 1}, {9100, CTL_STATIC, 2, 3}, {6005, CTL_LISTBOX, 3, 5},
    {3000, CTL_PUSH, 10, 14},   {3001, CTL_PUSH, 19, 14}, {3009, CTL_PUSH, 35, 14},
    {RES_LIST_END, 0, 0, 0},
};

// 2020 RodenBearbeiten, 76 x 20
const ResControl dlg_2020[] = {
    {6004, CTL_LISTBOX, 2, 2},   {9100, CTL_STATIC, 1, 8},    {6005, CTL_LISTBOX, 2, 10},
    {7015, CTL_PROMPTER, 47, 1}, {7020, CTL_PROMPTER, 39, 2}, {7022, CTL_PROMPTER, 38, 3},
    {7050, CTL_PROMPTER, 41, 5}, {7035, CTL_PROMPTER, 46, 6}, {7051, CTL_PROMPTER, 41, 7},
    {7055, CTL_PROMPTER, 44, 9}, {3033, CTL_PUSH, 13, 19},    {3000, CTL_PUSH, 29, 19},
    {3001, CTL_PUSH, 38, 19},    {3009, CTL_PUSH, 54, 19},    {RES_LIST_END, 0, 0, 0},
};

// 2021 ErntenBearbeiten, 76 x 19
const ResControl dlg_2021[] = {
    {6004, CTL_LISTBOX, 2, 2},   {9100, CTL_STATIC, 1, 8},    {6005, CTL_LISTBOX, 2, 10},
    {7015, CTL_PROMPTER, 47, 1}, {7020, CTL_PROMPTER, 39, 2}, {7022, CTL_PROMPTER, 38, 3},
    {7050, CTL_PROMPTER, 41, 5}, {7057, CTL_PROMPTER, 39, 6}, {7058, CTL_PROMPTER, 44, 7},
    {7055, CTL_PROMPTER, 44, 9}, {3033, CTL_PUSH, 13, 18},    {3000, CTL_PUSH, 29, 18},
    {3001, CTL_PUSH, 38, 18},    {3009, CTL_PUSH, 54, 18},    {RES_LIST_END, 0, 0, 0},
};

// 2022 AndereArbBearbeiten, 76 x 18
const ResControl dlg_2022[] = {
    {6004, CTL_LISTBOX, 2, 2},    {9100, CTL_STATIC, 39, 0},   {6005, CTL_LISTBOX, 40, 2},
    {7015, CTL_PROMPTER, 11, 11}, {7020, CTL_PROMPTER, 3, 12}, {7022, CTL_PROMPTER, 2, 13},
    {7050, CTL_PROMPTER, 5, 14},  {7070, CTL_PROMPTER, 3, 15}, {3033, CTL_PUSH, 13, 17},
    {3000, CTL_PUSH, 29, 17},     {3001, CTL_PUSH, 38, 17},    {3009, CTL_PUSH, 54, 17},
    {RES_LIST_END, 0, 0, 0},
};

// 2023 DuengerAuswert (Düngung), 78 x 21
const ResControl dlg_2023[] = {
    {6009, CTL_LISTBOX, 2, 2},       {6010, CTL_LISTBOX, 2, 10}, {9114, CTL_STATIC, 39, 12},
    {4048, CTL_RADIO_GROUP, 41, 13}, {4049, CTL_RADIO, 41, 14},  {9115, CTL_STATIC, 1, 16},
    {4040, CTL_RADIO_GROUP, 3, 17},  {4041, CTL_RADIO, 3, 18},   {7011, CTL_PROMPTER, 32, 17},
    {7012, CTL_PROMPTER, 32, 18},    {6006, CTL_LISTBOX, 40, 2}, {9116, CTL_STATIC, 39, 8},
    {4038, CTL_RADIO_GROUP, 41, 9},  {4039, CTL_RADIO, 41, 10},  {3019, CTL_PUSH, 14, 20},
    {3000, CTL_PUSH, 29, 20},        {3001, CTL_PUSH, 38, 20},   {3009, CTL_PUSH, 54, 20},
    {RES_LIST_END, 0, 0, 0},
};

// 2024 AuswertEditor, 78 x 21
const ResControl dlg_2024[] = {
    {3017, CTL_PUSH, 1, 20},  {3018, CTL_PUSH, 8, 20},  {3031, CTL_PUSH, 15, 20},
    {3030, CTL_PUSH, 21, 20}, {3021, CTL_PUSH, 27, 20}, {3022, CTL_PUSH, 34, 20},
    {3026, CTL_PUSH, 41, 20}, {3001, CTL_PUSH, 53, 20}, {3009, CTL_PUSH, 67, 20},
    {RES_LIST_END, 0, 0, 0},
};

// 2025 BehandlungAuswert, 78 x 21
const ResControl dlg_2025[] = {
    {6009, CTL_LISTBOX, 2, 2},       {6010, CTL_LISTBOX, 2, 10}, {9114, CTL_STATIC, 39, 12},
    {4048, CTL_RADIO_GROUP, 41, 13}, {4049, CTL_RADIO, 41, 14},  {9115, CTL_STATIC, 1, 16},
    {4040, CTL_RADIO_GROUP, 3, 17},  {4041, CTL_RADIO, 3, 18},   {7011, CTL_PROMPTER, 32, 17},
    {7012, CTL_PROMPTER, 32, 18},    {6008, CTL_LISTBOX, 40, 2}, {9116, CTL_STATIC, 39, 8},
    {4042, CTL_RADIO_GROUP, 41, 9},  {4043, CTL_RADIO, 41, 10},  {3019, CTL_PUSH, 14, 20},
    {3000, CTL_PUSH, 29, 20},        {3001, CTL_PUSH, 38, 20},   {3009, CTL_PUSH, 54, 20},
    {RES_LIST_END, 0, 0, 0},
};

// 2026 BodUntersAuswert, 78 x 21
const ResControl dlg_2026[] = {
    {6009, CTL_LISTBOX, 2, 2},       {6010, CTL_LISTBOX, 2, 10}, {9114, CTL_STATIC, 39, 12},
    {4048, CTL_RADIO_GROUP, 41, 13}, {4049, CTL_RADIO, 41, 14},  {9115, CTL_STATIC, 1, 16},
    {4040, CTL_RADIO_GROUP, 3, 17},  {4041, CTL_RADIO, 3, 18},   {7011, CTL_PROMPTER, 32, 17},
    {7012, CTL_PROMPTER, 32, 18},    {3019, CTL_PUSH, 14, 20},   {3000, CTL_PUSH, 29, 20},
    {3001, CTL_PUSH, 38, 20},        {3009, CTL_PUSH, 54, 20},   {RES_LIST_END, 0, 0, 0},
};

// 2027 GartlingAuswert, 72 x 10
const ResControl dlg_2027[] = {
    {6009, CTL_LISTBOX, 2, 2}, {9118, CTL_STATIC, 39, 1}, {4044, CTL_RADIO_GROUP, 41, 2},
    {4045, CTL_RADIO, 41, 3},  {3000, CTL_PUSH, 19, 9},   {3001, CTL_PUSH, 28, 9},
    {3009, CTL_PUSH, 44, 9},   {RES_LIST_END, 0, 0, 0},
};

// 2028 ArbeitAuswert, 78 x 21
const ResControl dlg_2028[] = {
    {6009, CTL_LISTBOX, 2, 2},       {6010, CTL_LISTBOX, 2, 10},  {9114, CTL_STATIC, 39, 12},
    {4048, CTL_RADIO_GROUP, 41, 13}, {4049, CTL_RADIO, 41, 14},   {9115, CTL_STATIC, 1, 16},
    {4040, CTL_RADIO_GROUP, 3, 17},  {4041, CTL_RADIO, 3, 18},    {7011, CTL_PROMPTER, 32, 17},
    {7012, CTL_PROMPTER, 32, 18},    {7056, CTL_PROMPTER, 39, 1}, {3019, CTL_PUSH, 14, 20},
    {3000, CTL_PUSH, 29, 20},        {3001, CTL_PUSH, 38, 20},    {3009, CTL_PUSH, 54, 20},
    {RES_LIST_END, 0, 0, 0},
};

// 2029 DruckDialog, 65 x 16
const ResControl dlg_2029[] = {
    {9122, CTL_STATIC, 2, 0},      {7059, CTL_PROMPTER, 3, 3}, {9123, CTL_STATIC, 4, 6},
    {4063, CTL_RADIO_GROUP, 4, 7}, {4047, CTL_RADIO, 4, 8},    {7060, CTL_PROMPTER, 28, 7},
    {7061, CTL_PROMPTER, 28, 8},   {3029, CTL_PUSH, 3, 15},    {3009, CTL_PUSH, 28, 15},
    {3000, CTL_PUSH, 40, 15},      {3001, CTL_PUSH, 49, 15},   {RES_LIST_END, 0, 0, 0},
};

// 2030 BodUntersAuswert (Veredelung, Roden, Ernten), 78 x 21
const ResControl dlg_2030[] = {
    {6009, CTL_LISTBOX, 2, 2},       {6010, CTL_LISTBOX, 2, 10}, {9114, CTL_STATIC, 39, 12},
    {4048, CTL_RADIO_GROUP, 41, 13}, {4049, CTL_RADIO, 41, 14},  {9115, CTL_STATIC, 1, 16},
    {4040, CTL_RADIO_GROUP, 3, 17},  {4041, CTL_RADIO, 3, 18},   {7011, CTL_PROMPTER, 32, 17},
    {7012, CTL_PROMPTER, 32, 18},    {3019, CTL_PUSH, 14, 20},   {3000, CTL_PUSH, 29, 20},
    {3001, CTL_PUSH, 38, 20},        {3009, CTL_PUSH, 54, 20},   {RES_LIST_END, 0, 0, 0},
};

// 2031 AuswertDruckOptionen, 62 x 9
const ResControl dlg_2031[] = {
    {9124, CTL_STATIC, 2, 1}, {5002, CTL_CHECK, 3, 3},  {5010, CTL_CHECK, 3, 4},
    {5005, CTL_CHECK, 3, 5},  {5004, CTL_CHECK, 3, 6},  {5003, CTL_CHECK, 28, 3},
    {5008, CTL_CHECK, 28, 4}, {5009, CTL_CHECK, 28, 5}, {5007, CTL_CHECK, 28, 6},
    {3000, CTL_PUSH, 14, 8},  {3001, CTL_PUSH, 23, 8},  {3009, CTL_PUSH, 39, 8},
    {RES_LIST_END, 0, 0, 0},
};

// 2032 BemerkungInfoDlg, 77 x 14
const ResControl dlg_2032[] = {
    {10000, CTL_EDITOR, 2, 1}, {3000, CTL_PUSH, 21, 13}, {3001, CTL_PUSH, 30, 13},
    {3009, CTL_PUSH, 46, 13},  {RES_LIST_END, 0, 0, 0},
};

// 2033 KulturAuswert, 72 x 10
const ResControl dlg_2033[] = {
    {6010, CTL_LISTBOX, 2, 2}, {9118, CTL_STATIC, 39, 1}, {4048, CTL_RADIO_GROUP, 41, 2},
    {4049, CTL_RADIO, 41, 3},  {3000, CTL_PUSH, 19, 9},   {3001, CTL_PUSH, 28, 9},
    {3009, CTL_PUSH, 44, 9},   {RES_LIST_END, 0, 0, 0},
};

// 2034 Kultur für den Export, 74 x 21
const ResControl dlg_2034[] = {
    {6011, CTL_LISTBOX, 2, 1}, {3000, CTL_PUSH, 20, 20}, {3001, CTL_PUSH, 29, 20},
    {3009, CTL_PUSH, 45, 20},  {RES_LIST_END, 0, 0, 0},
};

// 2035 ImExportSichern (Export), 50 x 17
const ResControl dlg_2035[] = {
    {9071, CTL_STATIC, 5, 1},      {9072, CTL_STATIC, 5, 2},       {9125, CTL_STATIC, 2, 4},
    {4051, CTL_RADIO_GROUP, 4, 5}, {4052, CTL_RADIO, 4, 6},        {4053, CTL_RADIO, 4, 7},
    {9126, CTL_STATIC, 2, 9},      {4056, CTL_RADIO_GROUP, 4, 10}, {4055, CTL_RADIO, 4, 11},
    {7044, CTL_PROMPTER, 4, 14},   {3000, CTL_PUSH, 8, 16},        {3001, CTL_PUSH, 17, 16},
    {3009, CTL_PUSH, 33, 16},      {RES_LIST_END, 0, 0, 0},
};

// 2036 ImExportSichern (Import), 50 x 17
const ResControl dlg_2036[] = {
    {9127, CTL_STATIC, 5, 1},       {9072, CTL_STATIC, 5, 2}, {9126, CTL_STATIC, 2, 4},
    {4052, CTL_RADIO_GROUP, 4, 5},  {4053, CTL_RADIO, 4, 6},  {9128, CTL_STATIC, 2, 9},
    {4054, CTL_RADIO_GROUP, 4, 10}, {4055, CTL_RADIO, 4, 11}, {7044, CTL_PROMPTER, 4, 14},
    {3000, CTL_PUSH, 8, 16},        {3001, CTL_PUSH, 17, 16}, {3009, CTL_PUSH, 33, 16},
    {RES_LIST_END, 0, 0, 0},
};

// 2037 Definitionen auswählen, 74 x 21
const ResControl dlg_2037[] = {
    {6012, CTL_LISTBOX, 2, 1}, {3000, CTL_PUSH, 20, 20}, {3001, CTL_PUSH, 29, 20},
    {3009, CTL_PUSH, 45, 20},  {RES_LIST_END, 0, 0, 0},
};

// 2038 KultGrpAuswert, 72 x 12
const ResControl dlg_2038[] = {
    {9119, CTL_STATIC, 1, 0},       {6005, CTL_LISTBOX, 2, 2}, {9118, CTL_STATIC, 39, 1},
    {4057, CTL_RADIO_GROUP, 41, 2}, {4058, CTL_RADIO, 41, 3},  {3000, CTL_PUSH, 19, 11},
    {3001, CTL_PUSH, 28, 11},       {3009, CTL_PUSH, 44, 11},  {RES_LIST_END, 0, 0, 0},
};

// 2039 DuengerAuswert (Düngemittel), 72 x 12
const ResControl dlg_2039[] = {
    {9120, CTL_STATIC, 1, 0},       {6005, CTL_LISTBOX, 2, 2}, {9118, CTL_STATIC, 39, 1},
    {4038, CTL_RADIO_GROUP, 41, 2}, {4039, CTL_RADIO, 41, 3},  {3019, CTL_PUSH, 11, 11},
    {3000, CTL_PUSH, 26, 11},       {3001, CTL_PUSH, 35, 11},  {3009, CTL_PUSH, 51, 11},
    {RES_LIST_END, 0, 0, 0},
};

// 2040 MittelAuswert, 72 x 12
const ResControl dlg_2040[] = {
    {9121, CTL_STATIC, 1, 0},       {6005, CTL_LISTBOX, 2, 2}, {9118, CTL_STATIC, 39, 1},
    {4042, CTL_RADIO_GROUP, 41, 2}, {4043, CTL_RADIO, 41, 3},  {3019, CTL_PUSH, 11, 11},
    {3000, CTL_PUSH, 26, 11},       {3001, CTL_PUSH, 35, 11},  {3009, CTL_PUSH, 51, 11},
    {RES_LIST_END, 0, 0, 0},
};

// 2041 Überschreiben?, 56 x 6
const ResControl dlg_2041[] = {
    {9129, CTL_STATIC, 1, 0}, {9130, CTL_STATIC, 12, 2}, {5018, CTL_CHECK, 9, 3},
    {3014, CTL_PUSH, 19, 5},  {3015, CTL_PUSH, 29, 5},   {RES_LIST_END, 0, 0, 0},
};

// 2042 BodUntersAuswert (Auf-/Verschulen), 78 x 21
const ResControl dlg_2042[] = {
    {6009, CTL_LISTBOX, 2, 2},       {6010, CTL_LISTBOX, 2, 10}, {9114, CTL_STATIC, 39, 12},
    {4048, CTL_RADIO_GROUP, 41, 13}, {4049, CTL_RADIO, 41, 14},  {9115, CTL_STATIC, 1, 16},
    {4040, CTL_RADIO_GROUP, 3, 17},  {4041, CTL_RADIO, 3, 18},   {7011, CTL_PROMPTER, 32, 17},
    {7012, CTL_PROMPTER, 32, 18},    {9117, CTL_STATIC, 39, 1},  {4060, CTL_RADIO_GROUP, 41, 2},
    {4061, CTL_RADIO, 41, 3},        {4062, CTL_RADIO, 41, 4},   {3019, CTL_PUSH, 14, 20},
    {3000, CTL_PUSH, 29, 20},        {3001, CTL_PUSH, 38, 20},   {3009, CTL_PUSH, 54, 20},
    {RES_LIST_END, 0, 0, 0},
};

// 2043 BackupRestore, 45 x 15
const ResControl dlg_2043[] = {
    {9131, CTL_STATIC, 2, 1}, {9132, CTL_STATIC, 2, 2}, {9133, CTL_STATIC, 12, 4},
    {5020, CTL_CHECK, 14, 5}, {5021, CTL_CHECK, 14, 6}, {5024, CTL_CHECK, 14, 7},
    {5022, CTL_CHECK, 14, 8}, {5023, CTL_CHECK, 14, 9}, {5025, CTL_CHECK, 14, 10},
    {3000, CTL_PUSH, 5, 14},  {3001, CTL_PUSH, 14, 14}, {3009, CTL_PUSH, 30, 14},
    {RES_LIST_END, 0, 0, 0},
};

// 2090 PflanzenschutzAufzeichnung, 78 x 21
const ResControl dlg_2090[] = {
    {9115, CTL_STATIC, 1, 0},        {4040, CTL_RADIO_GROUP, 3, 1},  {4041, CTL_RADIO, 3, 2},
    {7011, CTL_PROMPTER, 32, 1},     {7012, CTL_PROMPTER, 32, 2},    {6400, CTL_LISTBOX, 2, 6},
    {7408, CTL_PROMPTER, 2, 17},     {7409, CTL_PROMPTER, 8, 18},    {9404, CTL_STATIC, 62, 16},
    {4401, CTL_RADIO_GROUP, 64, 17}, {4402, CTL_RADIO, 64, 18},      {3402, CTL_PUSH, 1, 20},
    {3401, CTL_PUSH, 22, 20},        {3403, CTL_PUSH, 35, 20},       {3000, CTL_PUSH, 46, 20},
    {3001, CTL_PUSH, 53, 20},        {3009, CTL_PUSH, 67, 20},       {RES_LIST_END, 0, 0, 0},
};

// 2091 PflanzenschutzSatz, 78 x 21: the measure's own fields read-only above, the extra fields
// of the treatment, then those of its agent, crop and plot.
const ResControl dlg_2091[] = {
    {7410, CTL_PROMPTER, 18, 0},     {7411, CTL_PROMPTER, 15, 1},    {7412, CTL_PROMPTER, 17, 2},
    {7413, CTL_PROMPTER, 17, 3},     {7414, CTL_PROMPTER, 11, 4},    {7415, CTL_PROMPTER, 12, 5},
    {7416, CTL_PROMPTER, 6, 6},      {9401, CTL_STATIC, 1, 7},       {7401, CTL_PROMPTER, 15, 8},
    {7402, CTL_PROMPTER, 9, 9},      {7403, CTL_PROMPTER, 11, 10},   {7404, CTL_PROMPTER, 1, 11},
    {9403, CTL_STATIC, 50, 7},       {9405, CTL_STATIC, 50, 8},      {4403, CTL_RADIO_GROUP, 52, 9}, {4404, CTL_RADIO, 52, 10},
    {4405, CTL_RADIO, 52, 11},       {9402, CTL_STATIC, 1, 12},      {7406, CTL_PROMPTER, 7, 13},
    {5401, CTL_CHECK, 4, 14},        {5402, CTL_CHECK, 4, 15},       {7405, CTL_PROMPTER, 14, 16},
    {7407, CTL_PROMPTER, 0, 17},     {3000, CTL_PUSH, 30, 20},       {3001, CTL_PUSH, 37, 20},
    {3009, CTL_PUSH, 51, 20},        {RES_LIST_END, 0, 0, 0},
};

} // namespace

// The four numbers are left, top, right and bottom, with both ends included: kDlgBoxOk spans
// columns 10 to 66 and rows 8 to 11, which gives the 57 x 4 noted at dlg_2001. Push buttons sit in
// the last client row, height minus 1 (row 3 there), so a changed top or bottom means moving them
// in the control list too. The control arrays have internal linkage and carry no length, so other
// files reach them through these pointers and their end is the RES_LIST_END entry. The
// RES_TABLE_END row closes this table and must stay last; its text and list pointers are null.
const ResDialog res_dialog_table[] = {
    {kDlgHelp, 1, 1, 78, 21, RES_DLG_BORDER, "", dlg_2000},
    {kDlgBoxOk, 10, 8, 66, 11, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2001},
    {kDlgBoxOkCancel, 10, 8, 66, 11, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2002},
    {kDlgBoxYesNo, 10, 8, 66, 11, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2003},
    {kDlgDruckerSetup, 9, 2, 70, 19, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2004},
    {kDlgBearbeitenDialog, 3, 1, 76, 21, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2005},
    {kDlgDuengungBearbeiten, 3, 2, 76, 20, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2006},
    {kDlgSteuerZeichen, 10, 5, 68, 16, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2007},
    {kDlgBehandlungBearbeiten, 3, 1, 75, 20, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2008},
    {kDlgDuengDetailBearbeiten, 9, 2, 70, 20, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2009},
    {kDlgGartlingDefinieren, 18, 7, 61, 14, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2010},
    {kDlgBehandlDetBearbeiten, 8, 4, 71, 18, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2011},
    {kDlgDuengerDefinieren, 6, 2, 73, 20, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2012},
    {kDlgBehandlungDefinieren, 4, 1, 75, 20, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2013},
    {kDlgKulturDefinieren, 12, 3, 67, 18, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2014},
    {kDlgBodUntersBearbeiten, 1, 1, 78, 21, RES_DLG_BORDER, "", dlg_2015},
    {kDlgVeredelungBearbeiten, 3, 1, 76, 21, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2016},
    {kDlgPflanzenBearbeiten, 3, 2, 75, 20, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2017},
    {kDlgKultGruppeDefinieren, 13, 4, 66, 18, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2019},
    {kDlgRodenBearbeiten, 1, 1, 76, 20, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2020},
    {kDlgErntenBearbeiten, 1, 2, 76, 20, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2021},
    {kDlgAndereArbBearbeiten, 1, 2, 76, 19, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2022},
    {kDlgDuengungAuswert, 1, 1, 78, 21, RES_DLG_BORDER, "", dlg_2023},
    {kDlgAuswertEditor, 1, 1, 78, 21, RES_DLG_BORDER, "", dlg_2024},
    {kDlgBehandlungAuswert, 1, 1, 78, 21, RES_DLG_BORDER, "", dlg_2025},
    {kDlgBodUntersAuswert, 1, 1, 78, 21, RES_DLG_BORDER, "", dlg_2026},
    {kDlgGartlingAuswert, 4, 6, 75, 15, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2027},
    {kDlgArbeitAuswert, 1, 1, 78, 21, RES_DLG_BORDER, "", dlg_2028},
    {kDlgDruckDialog, 7, 3, 71, 18, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2029},
    {kDlgVeredelungAuswert, 1, 1, 78, 21, RES_DLG_BORDER, "", dlg_2030},
    {kDlgAuswertDruckOptionen, 9, 7, 70, 15, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2031},
    {kDlgBemerkungInfoDlg, 1, 4, 77, 17, RES_DLG_BORDER, "", dlg_2032},
    {kDlgKulturAuswert, 4, 6, 75, 15, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2033},
    {kDlgKulturExport, 3, 1, 76, 21, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2034},
    {kDlgExport, 15, 3, 64, 19, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2035},
    {kDlgImport, 15, 3, 64, 19, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2036},
    {kDlgDefinitionenAuswahl, 3, 1, 76, 21, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2037},
    {kDlgKultGrpAuswert, 4, 5, 75, 16, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2038},
    {kDlgDuengerAuswert, 4, 5, 75, 16, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2039},
    {kDlgMittelAuswert, 4, 5, 75, 16, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2040},
    {kDlgUeberschreiben, 11, 7, 66, 12, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2041},
    {kDlgPflanzenAuswert, 1, 1, 78, 21, RES_DLG_BORDER, "", dlg_2042},
    {kDlgBackupRestore, 14, 4, 58, 18, RES_DLG_BORDER | RES_DLG_SHADOW, "", dlg_2043},
    {kDlgPflanzenschutz, 1, 1, 78, 21, RES_DLG_BORDER, "", dlg_2090},
    {kDlgPflanzenschutzSatz, 1, 1, 78, 21, RES_DLG_BORDER, "", dlg_2091},
    {RES_TABLE_END, 0, 0, 0, 0, 0, nullptr, nullptr},
};
