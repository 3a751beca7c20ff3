// The program's resource header. Each table lives in its own file (the strings in
// res_strings.cpp); a table that holds no records yet is defined here as its end record alone,
// and moves out when it is filled.
#include "ui/resources.h"

const ResHeader res_program = {
    RES_MAGIC,          res_push_button_table, res_radio_button_table, res_check_box_table,
    res_prompter_table, res_list_box_table,    res_static_table,       res_string_table,
    res_menu_table,     res_dialog_table,      res_editor_table,
};
