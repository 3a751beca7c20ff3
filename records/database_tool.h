// The subcommands dump and load of gartling-db over the database layer.
//
//   dump DIR [KIND] [--format json|csv]   the records of one kind, or of all, on standard output
//   load DIR KIND FILE                    adds the records of a JSON file ("-": standard input)
//
// KIND is plots, crops, groups, fertilisers, agents or measures; load also takes "all" for a
// dump of every kind. Load adds each record in its own transaction, keeping its number, prints
// one line per committed record on standard output and reports every record it skips with its
// position in the file on standard error. Exit status 0 when everything went through, 1 when
// records were skipped or a database error ended the run, 2 for unusable arguments, a missing
// database or a file that is not JSON.
#pragma once

#include <string>
#include <vector>

int DbToolDump(const std::vector<std::string>& args);
int DbToolLoad(const std::vector<std::string>& args);
