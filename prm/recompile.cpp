// C++ template options and recompile files.  For a C++ source the template
// mode becomes options of the C++ front end; with automatic instantiation a
// recompile file (a subcommand file) repeats the command line for that one
// source so that a later step can compile it again to instantiate templates.
#include <cctype>
#include <cstring>

#include "prm/prm.h"

namespace {

struct Recompile {
  bool flag;
  std::string source;
  std::string file;  // the recompile file (.pi work name)
  std::string ti, ii;
  std::string suffix;
};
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

bool is_instantiation_option(const std::string &arg) {
  if (arg.size() < 3 || arg[0] != '-' || std::tolower(static_cast<unsigned char>(arg[1])) != 'w' ||
      std::tolower(static_cast<unsigned char>(arg[2])) != 'e')
    return false;
  std::string rest = arg.substr(3);
  return rest == "=-T" || rest == "=--auto_instantiation";
}

}  // namespace

void prm_addrecompile() {
  COMINF *r = Prm.source;
  CominfCpp *c = r->cpp;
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
  Recompile rec{c->flag != 0, prm_str(r->filename), prm_str(c->pi_file), "", "", Prm.operand_suffix};
  std::vector<std::string> front;
  if (std::strcmp(option, "-T") == 0) {
    std::string base = prm_str(c->work_file_2);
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

void prm_writerecompile() {
  bool any = false;
  for (const Recompile &r : g_records) any = any || r.flag;
  if (!any) return;
  std::vector<std::string> args;
  for (const std::string &a : Prm.args)
    if (!is_instantiation_option(a)) args.push_back(a);
  size_t first = 0;
  while (first < args.size() && !names_source(args[first], g_records[0])) ++first;
  if (first == args.size()) return;
  FILE *out = nullptr;
  auto open_file = [&](const Recompile &r) {
    out = std::fopen(r.file.c_str(), "w");
    if (!out) prm_msg(3300);
    std::fprintf(out, "#_USE_RECOMPILE\n");
    if (!r.ti.empty()) std::fprintf(out, "-We=--template_info_file=%s\n", r.ti.c_str());
    if (!r.ii.empty()) std::fprintf(out, "-We=--ii_file=%s\n", r.ii.c_str());
    std::fprintf(out, "-We=--no_auto_instantiation\n");
    for (size_t i = 0; i < first; ++i) std::fprintf(out, "%s\n", args[i].c_str());
  };
  size_t pending = 0;
  if (g_records[0].flag) open_file(g_records[0]);
  for (size_t i = first + 1; i < args.size(); ++i) {
    if (pending + 1 < g_records.size() && names_source(args[i], g_records[pending + 1])) {
      if (out) {
        std::fprintf(out, "%s\n", g_records[pending].source.c_str());
        std::fclose(out);
        out = nullptr;
      }
      ++pending;
      if (g_records[pending].flag) open_file(g_records[pending]);
      continue;
    }
    if (out) std::fprintf(out, "%s\n", args[i].c_str());
  }
  if (out) {
    std::fprintf(out, "%s\n", g_records[pending].source.c_str());
    std::fclose(out);
  }
}
