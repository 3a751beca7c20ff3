// Export, import of definitions, backup and restore: the menu commands with their dialogs. The
// files themselves are read and written by exchange_files.h and crop_export.h, which need no
// screen.
#pragma once

#include <array>
#include <string>

// ---- commands ----------------------------------------------------------------------------------

// Export (menu 1048): crop data for the cost-accounting program, or fertiliser or agent
// definitions into an exchange file. 0 when it ran, -1 when cancelled or refused.
int Export();
// Import of definitions (menu 1049). 0 when the file was processed, -1 when cancelled or the
// file was not usable (nothing then changed).
int Import();
// Backup (menu 1050) and restore (menu 1051). 0.
int Backup();
int Restore();
// The four for the menu dispatch, by command number (1048 to 1051); any other does nothing.
void ExchangeCommand(int command);

// ---- parts the commands are made of ------------------------------------------------------------

// Data kinds and selection modes of the exchange dialog.
enum : int {
    kExchangeCrops = 38,
    kExchangeFertilisers = 39,
    kExchangeAgents = 40,
    kSelectOverwriteAll = 41, // import: every definition
    kSelectConfirm = 42,      // "Einzeln bestätigen"
    kSelectAll = 43,          // export: every definition
};

// The user data of the exchange dialog (2035 export, 2036 import).
struct ExchangeChoice {
    std::string file_name; // code page 850
    int data_kind = kExchangeCrops;
    int selection = kSelectAll;
};
// Loads and runs the exchange dialog; true when it ended with "OK". The dialog stays open (its
// window index in *idx) until the caller destroys it.
bool ExchangeDialog(int dialog_id, ExchangeChoice& choice, int* idx);

// The question dialog of the import (2041): 3014 or 3015; the check box becomes the
// overwrite-without-asking flag when "Ja" or "Nein" is pressed.
int ImportQuestion(const std::string& name, int* overwrite_all);

// The six members of the backup selection dialog in backup order: plots, crops, crop groups,
// fertilisers, agents, measures.
using BackupFlags = std::array<int, 6>;
using BackupAvailable = std::array<bool, 6>;
// The dependency rules after member `changed` was ticked or unticked: measures ticked ticks the
// five others; crop groups ticked ticks crops; crops ticked ticks plots; any of the five others
// unticked unticks measures. Each box a rule changes applies its own rules in turn. A member
// whose backup file is missing is never ticked.
void BackupTickRule(BackupFlags& flags, int changed, const BackupAvailable& available);
// Runs the selection dialog (2043) in mode 1 (backup) or 2 (restore); true with OK.
bool BackupSelection(int mode, BackupFlags& flags);

// Text of the restore's notice that master data of an older backup was numbered anew.
inline constexpr int kTextRenumbered = 8100;
// The same when extra data of those records could not be matched and was left out.
inline constexpr int kTextRenumberedExtraSkipped = 8419;
