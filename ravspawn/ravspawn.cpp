// The launcher's run: the whole command list is built from every subcommand
// file first, then run one command at a time.  Commands start from their
// argument words, never through a shell.  The launcher reports only whether
// each command could be run; the commands' own exit codes never change its
// result.
#include "ravspawn.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "platform/fs.h"
#include "platform/process.h"
#include "platform/redirect.h"
#include "platform/signals.h"

const AfxStringEntry *rs_string_table();

namespace {

// Console events of the original host and the signals that carry them here.
struct ControlEvent {
  int code;
  const char *name;
  int signal_number;
};
const ControlEvent control_events[] = {
    {0, "CTRL_C_EVENT", SIGINT},      {1, "CTRL_BREAK_EVENT", PLAT_SIGBREAK},
    {2, "CTRL_CLOSE_EVENT", SIGHUP},  {5, "CTRL_LOGOFF_EVENT", SIGTERM},
    {6, "CTRL_SHUTDOWN_EVENT", SIGTERM},
};

// Set by a hang-up or a request to stop: the command under way is let finish
// (the terminal's process group has the signal too), its temporary files go,
// and no further command starts.
volatile std::sig_atomic_t ending = 0;

void on_control_signal(int number) {
  if (number == SIGHUP || number == SIGTERM)
    ending = 1;
  for (const ControlEvent &e : control_events)
    if (e.signal_number == number) {
      rs_ctrlhandler(e.code);
      break;
    }
}

// Copies a collected output file to the standard output; false when it
// cannot be opened.
bool copy_to_stdout(const CString &name) {
  FILE *f = std::fopen(Plat_HostPath(name.str()).c_str(), "r");
  if (f == nullptr)
    return false;
  int c;
  while ((c = std::fgetc(f)) != EOF)
    std::fputc(c, stdout);
  std::fclose(f);
  std::fflush(stdout);
  return true;
}

// The launcher's own directory: the directory part of the program path it
// was started under, or, when started through PATH, of its own file.
CString own_directory(const char *argv0) {
  CString path = argv0;
  int cut = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
  if (cut < 0) {
    path = Plat_SelfPath();
    cut = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
  }
  return cut < 0 ? CString() : path.Left(cut + 1);
}

}  // namespace

std::vector<std::string> rs_split(const std::string &line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
      ++i;
    if (i >= line.size())
      break;
    std::string word;
    bool quoted = false;
    for (; i < line.size(); ++i) {
      char c = line[i];
      if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
        word += '"';
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && (c == ' ' || c == '\t')) {
        break;
      } else {
        word += c;
      }
    }
    words.push_back(word);
  }
  return words;
}

void rs_message(unsigned id, const char *argument) {
  CString text;
  if (!text.LoadString(id))
    return;
  if (text.Find("%s") >= 0)
    text.Replace("%s", argument ? argument : "");
  else if (argument != nullptr)
    text += argument;
  std::fputs(text, stdout);
  std::fflush(stdout);
}

bool rs_ctrlhandler(int event) {
  for (const ControlEvent &e : control_events)
    if (e.code == event)
      return true;  // handled: the child receives the event itself
  return false;
}

bool rs_tempname(const char *prefix, CString &name) {
  std::string made = Plat_UniqueFile(Plat_TempDirectory(), prefix, ".tmp");
  if (made.empty())
    made = Plat_UniqueFile(".", prefix, ".tmp");
  if (made.empty())
    return false;
  name = made;
  return true;
}

int rs_execute(const CString &command_line, const CString &in, const CString &out, const CString &err,
               int &exit_code) {
  std::vector<std::string> argv = rs_split(command_line.str());
  for (const ControlEvent &e : control_events)
    if (Plat_SignalInstall(e.signal_number, on_control_signal) != 0)
      return 2;
  int status = 0;
  Plat_RedirectResult r = Plat_RunRedirected(argv, in, out, err, status);
  for (const ControlEvent &e : control_events)
    Plat_SignalDefault(e.signal_number);
  exit_code = status;
  return static_cast<int>(r);
}

bool rs_commands(CStringArray &commands, const CString &own_dir, const CString &file_name) {
  CStdioFile file;
  if (!file.Open(file_name, CStdioFile::modeRead | CStdioFile::shareDenyWrite | CStdioFile::typeText)) {
    rs_message(IDS_CANNOT_OPEN, nullptr);
    return false;
  }
  CString line;
  while (file.ReadString(line)) {
    line.MakeLower();
    if (line.Left(8) == CString(";command"))
      commands.Add(own_dir + line.Mid(9));
  }
  if (file.HadError()) {
    rs_message(IDS_CANNOT_READ, nullptr);
    return false;
  }
  file.Close();
  return true;
}

bool ravspawn_run(CStringArray &commands, int argc, char **argv) {
  if (argc <= 1)
    return true;
  CString own_dir = own_directory(argv[0]);
  for (int i = 1; i < argc; ++i) {
    CString arg = argv[i];
    CString lowered = arg;
    lowered.MakeLower();
    if (lowered.Left(12) != CString("-subcommand=")) {
      rs_message(IDS_BAD_ARGUMENT, argv[i]);
      return false;
    }
    CString file_name = arg.Mid(12);
    CString link;
    link.Format("\"%sravbind\" -subcommand=\"%s\"", own_dir.GetString(), file_name.GetString());
    commands.Add(link);
    // The file is read under the name given: this host's file names are
    // case-sensitive, and ravbind reads it under that name too.
    if (!rs_commands(commands, own_dir, file_name))
      return false;
  }
  return true;
}

bool rs_runall(const CStringArray &commands) {
  bool ok = true;
  for (int i = 0; i < commands.GetSize(); ++i) {
    const CString &command = commands[i];
    CString in, out, err;
    if (!rs_tempname("in", in) || !rs_tempname("out", out) || !rs_tempname("err", err)) {
      rs_message(IDS_CANNOT_EXECUTE, command);
      return false;
    }
    int exit_code = 0;
    int step = rs_execute(command, in, out, err, exit_code);
    if (!copy_to_stdout(out) || !copy_to_stdout(err)) {
      rs_message(IDS_CANNOT_OPEN, nullptr);
      return false;
    }
    if (step == 1) {
      rs_message(IDS_CANNOT_REDIRECT, nullptr);
      ok = false;
    } else if (step != 0) {
      rs_message(IDS_CANNOT_EXECUTE, command);
      ok = false;
    }
    Plat_RemoveFile(in);
    Plat_RemoveFile(out);
    Plat_RemoveFile(err);
    if (ending)
      return false;
  }
  return ok;
}

int rs_main(int argc, char **argv) {
  AfxSetStringTable(rs_string_table());
  if (!AfxWinInit(argc, argv)) {
    rs_message(IDS_INIT_FAILED, nullptr);
    return 1;
  }
  CStringArray commands;
  if (!ravspawn_run(commands, argc, argv))
    return 1;
  if (commands.GetSize() == 0)
    return 0;
  return rs_runall(commands) ? 0 : 1;
}
