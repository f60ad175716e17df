// C++ template options and recompile files.  For a C++ source the template
// mode becomes options of the C++ front end; with automatic instantiation a
// recompile file (a subcommand file) repeats the command line for that one
// source so that a later step can compile it again to instantiate templates.
#include <cctype>
#include <cstring>

#include "cmn/fileio.h"
#include "prm/prm.h"

namespace {

struct Recompile {
  bool flag;
  std::string source;
  std::string file;  // the recompile file (.pi work name)
  std::string ti, ii;
  std::string suffix;
};
// One record per source in source order.  A C source has a record without
// flag: its operand ends the preceding C++ source's arguments, so that no
// recompile file repeats another source.
std::vector<Recompile> g_records;

bool names_source(const std::string &arg, const Recompile &r) {
  if (arg.empty() || arg[0] == ' ' || arg[0] == '-') return false;
  std::string a = arg;
  if (a[0] == '"') {
    a.erase(0, 1);
    size_t q = a.find('"');
    if (q != std::string::npos) a.erase(q);
  }
  return a + r.suffix == r.source;
}

// -we=-T and -we=--auto_instantiation would undo the recompile file's own
// -We=--no_auto_instantiation.
bool is_instantiation_option(std::string arg) {
  while (!arg.empty() && std::isspace(static_cast<unsigned char>(arg.back()))) arg.pop_back();
  if (arg.size() < 3 || arg[0] != '-' || std::tolower(static_cast<unsigned char>(arg[1])) != 'w' ||
      std::tolower(static_cast<unsigned char>(arg[2])) != 'e')
    return false;
  std::string rest = arg.substr(3);
  return rest == "=-T" || rest == "=--auto_instantiation";
}

bool blank(const std::string &s) {
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

// The arguments as the recompile files repeat them: the text of a subcommand
// file is split into its lines (one argument each), so that the sources it
// names and the options after each of them fall to the right file; the
// instantiation options are left out.
std::vector<std::string> recompile_arguments() {
  std::vector<std::string> out;
  for (const PrmState::Arg &a : Prm.args) {
    if (!a.replaced) {
      if (!is_instantiation_option(a.text)) out.push_back(a.text);
      continue;
    }
    size_t from = 0;
    while (from <= a.text.size()) {
      size_t nl = a.text.find('\n', from);
      if (nl == std::string::npos) nl = a.text.size();
      std::string line = a.text.substr(from, nl - from);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!blank(line) && !is_instantiation_option(line)) out.push_back(line);
      from = nl + 1;
    }
  }
  return out;
}

}  // namespace

void prm_addrecompile() {
  COMINF *r = Prm.source;
  CominfCpp *c = r->cpp;
  if (r->compiler != 1) {
    g_records.push_back({false, Str_OrEmpty(r->filename), "", "", "", Prm.operand_suffix});
    return;
  }
  if (!c->work_file_2) return;
  const char *option;
  switch (c->template_mode) {
    case 1: option = "-tnone"; break;
    case 2: option = "-tused"; break;
    case 3: option = "-tall"; break;
    case 4: option = "-tlocal"; break;
    case 5: option = r->object_code == 2 ? "-tlocal" : "-T"; break;
    default: prm_msg(4046); return;
  }
  Recompile rec{c->flag != 0, Str_OrEmpty(r->filename), Str_OrEmpty(c->pi_file), "", "", Prm.operand_suffix};
  std::vector<std::string> front;
  if (std::strcmp(option, "-T") == 0) {
    std::string base = Str_OrEmpty(c->work_file_2);
    rec.ti = base;
    rec.ii = base;
    if (base.size() >= 2) {
      rec.ti[base.size() - 2] = 't';
      rec.ii[base.size() - 2] = 'i';
    }
    front = {option, "--template_info_file", rec.ti, "--ii_file", rec.ii};
  } else {
    front = {option, "--no_auto_instantiation"};
    c->flag = 0;
    rec.flag = false;
  }
  CominfString *old = c->cpp_front_end_options;
  c->cpp_front_end_options = nullptr;
  for (const std::string &f : front) Cominf_AppendString(&c->cpp_front_end_options, f.c_str());
  CominfString **tail = &c->cpp_front_end_options;
  while (*tail) tail = &(*tail)->next;
  *tail = old;
  g_records.push_back(rec);
}

void prm_clearrecompileflags() {
  for (Recompile &r : g_records) r.flag = false;
}

void prm_writerecompile() {
  bool any = false;
  for (const Recompile &r : g_records) any = any || r.flag;
  if (!any) return;
  std::vector<std::string> args = recompile_arguments();
  size_t first = 0;
  while (first < args.size() && !names_source(args[first], g_records[0])) ++first;
  if (first == args.size()) return;
  FILE *out = nullptr;
  std::string name;
  auto put = [&](const std::string &line) {
    if (std::fprintf(out, "%s\n", line.c_str()) < 0) prm_msg(3303, name);
  };
  auto open_file = [&](const Recompile &r) {
    name = r.file;
    out = File_Open(r.file.c_str(), "w");
    if (!out) prm_msg(3300, r.file);
    put("#_USE_RECOMPILE");
    if (!r.ti.empty()) put("-We=--template_info_file=" + r.ti);
    if (!r.ii.empty()) put("-We=--ii_file=" + r.ii);
    put("-We=--no_auto_instantiation");
    for (size_t i = 0; i < first; ++i) put(args[i]);
  };
  auto close_file = [&](const Recompile &r) {
    if (!out) return;
    put(r.source);
    if (int failed = File_CloseWritten(out)) prm_msg(failed, name);
    out = nullptr;
  };
  // A source whose record has no flag gets no file, but the walk goes on past
  // it so that the sources after it still get theirs.
  size_t pending = 0;
  if (g_records[0].flag) open_file(g_records[0]);
  for (size_t i = first + 1; i < args.size(); ++i) {
    if (pending + 1 < g_records.size() && names_source(args[i], g_records[pending + 1])) {
      close_file(g_records[pending]);
      ++pending;
      if (g_records[pending].flag) open_file(g_records[pending]);
      continue;
    }
    if (out) put(args[i]);
  }
  close_file(g_records[pending]);
}
