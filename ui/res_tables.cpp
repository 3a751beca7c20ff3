// The program's resource header. Each table lives in its own file (the strings in
// res_strings.cpp); a table that holds no records yet is defined here as its end record alone,
// and moves out when it is filled.
#include "ui/resources.h"

const ResButton res_push_button_table[] = {{RES_TABLE_END, nullptr, 0, -1, {0, 0, 0}}};
const ResButton res_radio_button_table[] = {{RES_TABLE_END, nullptr, 0, -1, {0, 0, 0}}};
const ResButton res_check_box_table[] = {{RES_TABLE_END, nullptr, 0, -1, {0, 0, 0}}};
const ResPrompter res_prompter_table[] = {
    {RES_TABLE_END, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, -1, {0, 0, 0}, 0}};
const ResListBox res_list_box_table[] = {
    {RES_TABLE_END, nullptr, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, {0, 0, 0}}};
const ResStatic res_static_table[] = {{RES_TABLE_END, nullptr, 0, 0, 0}};
const ResDialog res_dialog_table[] = {{RES_TABLE_END, 0, 0, 0, 0, 0, nullptr, nullptr}};
const ResEditor res_editor_table[] = {
    {RES_TABLE_END, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, {0, 0, 0}}};

const ResHeader res_program = {
    RES_MAGIC,          res_push_button_table, res_radio_button_table, res_check_box_table,
    res_prompter_table, res_list_box_table,    res_static_table,       res_string_table,
    res_menu_table,     res_dialog_table,      res_editor_table,
};
