// ravspawn, the launcher through which the development environment runs the
// linkage editor: for each subcommand file it runs ravbind from the
// launcher's own directory and then the commands that the file announces in
// ";command" lines, one after another, each with its output collected and
// shown once it has ended.
#pragma once
#include <string>
#include <vector>

#include "platform/mfcstr.h"

// String-table identifiers of the launcher's messages.
enum : unsigned {
  IDS_ERROR_NONE = 10000,
  IDS_INIT_FAILED = 10001,
  IDS_BAD_ARGUMENT = 10002,  // no text: a rejected argument prints nothing
  IDS_CANNOT_OPEN = 10003,
  IDS_CANNOT_READ = 10004,
  IDS_CANNOT_EXECUTE = 10005,
  IDS_CANNOT_REDIRECT = 10006,
};

int rs_main(int argc, char **argv);
bool ravspawn_run(CStringArray &commands, int argc, char **argv);
bool rs_commands(CStringArray &commands, const CString &own_directory, const CString &file_name);
bool rs_runall(const CStringArray &commands);
int rs_execute(const CString &command_line, const CString &in, const CString &out, const CString &err,
               int &exit_code);
bool rs_tempname(const char *prefix, CString &name);
void rs_message(unsigned id, const char *argument);
bool rs_ctrlhandler(int event);
// The words of a command line: blanks separate words, double quotes group
// them and are removed (a backslash before a quote makes it a plain quote).
std::vector<std::string> rs_split(const std::string &command_line);
