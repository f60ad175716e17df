// Per-source work files and output names: every intermediate file that the
// later phases exchange gets a unique name in the private temporary directory
// (or beside the source in the source-following mode), and every output name
// is proven creatable and distinct from the inputs before any phase runs.
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "cmn/fileio.h"
#include "platform/dir.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "cnt/drvlib.h"
#include "prm/prm.h"

namespace {

bool follow_source() { return (Prm.source->extra_option_c & 4) != 0; }

std::string work_name(const char *suffix) {
  if (follow_source()) {
    std::string s = Str_OrEmpty(Prm.source->filename);
    size_t dot = s.rfind('.');
    size_t part = Path_FileNameOffset(s);
    return (dot == std::string::npos || dot < part ? s : s.substr(0, dot)) + suffix;
  }
  return Path_InWorkDir(suffix);
}

void set_work(char *&slot, const char *suffix) { prm_setstring(slot, work_name(suffix)); }

std::string file_part(const std::string &s) { return s.substr(Path_FileNameOffset(s)); }

std::string with_suffix(const std::string &given, const char *suffix) {
  std::string src = file_part(Str_OrEmpty(Prm.source->filename));
  if (given.empty()) {
    size_t dot = src.rfind('.');
    return (dot == std::string::npos ? src : src.substr(0, dot)) + suffix;
  }
  return file_part(given).find('.') == std::string::npos ? given + suffix : given;
}

void make_dir_under(const std::string &path, const char *dir) {
  std::string d = path.substr(0, Path_FileNameOffset(path)) + dir;
  if (!Plat_FileExists(d.c_str())) Plat_MakeDirectory(d.c_str());
}

// Proves that an output name can be created and does not name an input.
void check_output(const std::string &name) {
  if (name.empty()) return;
  std::string part = file_part(name);
  bool clash = part == file_part(Str_OrEmpty(Prm.source->filename));
  for (const std::string &s : Prm.subcommand_files) clash = clash || part == s;
  for (const CominfPreInclude *p = Prm.source->pre_include_file_name; p; p = p->next)
    clash = clash || part == file_part(Str_OrEmpty(p->string));
  if (clash) prm_msg(3308, name);
  bool existed = File_Exists(name);
  FILE *f = File_Open(name.c_str(), existed ? "a" : "w");
  if (!f) prm_msg(3308, name);
  if (std::fclose(f) != 0) prm_msg(3301, name);
  // Only a file created for the check is removed; an existing output is the
  // user's until a phase replaces it.
  if (!existed && Plat_RemoveFile(name.c_str()) != 0) prm_msg(3304, name);
}

}  // namespace

void prm_tempnames() {
  COMINF *r = Prm.source;
  // Every name below is made in KXC_TMP; without it there is nothing to do.
  std::string tmp;
  if (!Drv_EnvDirectory("KXC_TMP", tmp)) prm_msg(3321, "KXC_TMP");
  CominfCpp *cpp = r->cpp;
  struct { char *COMINF::*slot; const char *suffix; } names[] = {
      {&COMINF::message_file_name, ".msg"}, {&COMINF::il_file_name_frt, ".ila"}, {&COMINF::il_file_name_mdl, ".ilb"},
      {&COMINF::symbol_file_name, ".sym"},  {&COMINF::switch_file_name, ".swi"}, {&COMINF::initial_file_name, ".int"},
      {&COMINF::debug_file_name_1, ".db1"}, {&COMINF::debug_file_name_2, ".db2"}, {&COMINF::register_file_name, ".reg"},
      {&COMINF::pseudo_file_name_1, ".sua"}, {&COMINF::pseudo_file_name_2, ".sub"}, {&COMINF::pseudo_data_file, ".sud"},
      {&COMINF::offset_info_file, ".ofa"},  {&COMINF::offset_code_file, ".ofb"},  {&COMINF::asm_symbol_file_1, ".asa"},
      {&COMINF::asm_symbol_file_2, ".asb"}, {&COMINF::asm_source_file, ".asl"},   {&COMINF::literal_pool_file, ".lit"},
      {&COMINF::unit_file_name, ".cif"},    {&COMINF::csy_file_name, ".csy"},     {&COMINF::blk_file_name, ".blk"},
      {&COMINF::cis_file_name, ".cis"}};
  for (auto &n : names) set_work(r->*n.slot, n.suffix);
  set_work(cpp->ic_file, ".ic");
  if (r->list_file == 1) {
    set_work(r->object_list_file, ".obl");
    set_work(cpp->els_file, ".els");
    set_work(r->esf_file_name, ".esf");
    Prm.echo_files.push_back(Str_OrEmpty(r->esf_file_name));
    set_work(r->list_file_name, Lst_Suffix());
  }
  if (r->compiler == 1) {
    set_work(cpp->tkn_file, ".tkn");
    set_work(cpp->id_file, ".id");
    set_work(cpp->ti_file, ".ti");
    set_work(cpp->ii_file, ".ii");
    set_work(cpp->pi_file, ".pi");
    set_work(cpp->td_file, ".td");
    if (r->debug == 1) set_work(cpp->eds_file, ".eds");
    if (!follow_source()) {
      make_dir_under(Str_OrEmpty(r->object_file_name), "tpldir");
      // The debug work file of a C++ source lies in its own directory beside
      // the object; without it the output check below could never pass.
      if (r->debug == 1) make_dir_under(Str_OrEmpty(r->object_file_name), "cppdtb");
      if (cpp->template_mode != 0 && cpp->template_mode != 5) cpp->flag = 0;
    }
  }
  if (r->dwarf) {
    set_work(r->dwarf_info_file, ".dwi");
    if (!follow_source()) make_dir_under(Str_OrEmpty(r->filename), "dwfinf");
  }
  // The compile time is written into the listing, the object's $iop and the
  // debugging information: SOURCE_DATE_EPOCH fixes it for reproducible
  // objects, and a value that is no count of seconds stops the compilation.
  std::time_t when;
  bool utc;
  if (!Plat_BuildTime(&when, &utc)) prm_msg(3323);
  std::snprintf(r->compile_start_time, sizeof r->compile_start_time, "%s", Time_Stamp());
  prm_setstring(r->prepass_source, Str_OrEmpty(r->filename));
  if (cpp->preprocess_only)
    prm_setstring(cpp->preprocess_file, with_suffix(Str_OrEmpty(cpp->preprocess_file), r->compiler == 1 ? ".pp" : ".p"));
  if (r->misra == 1) prm_setstring(r->misra_file, with_suffix(Str_OrEmpty(r->misra_file), ".csv"));
  if (r->extra_option_a == 4096) r->goptimize = 0;

  // The work directory must be writable: create and remove the message file.
  std::string msg = Str_OrEmpty(r->message_file_name);
  FILE *f = File_Open(msg.c_str(), "wb");
  if (!f) prm_msg(3300, msg);
  if (std::fclose(f) != 0) prm_msg(3301, msg);
  if (Plat_RemoveFile(msg.c_str()) != 0) prm_msg(3304, msg);

  if (r->list_file == 1) check_output(Str_OrEmpty(r->original_list_file));
  if (!cpp->preprocess_only) check_output(Str_OrEmpty(r->object_file_name));
  if (r->misra == 1) check_output(Str_OrEmpty(r->misra_file));
  check_output(Str_OrEmpty(r->log_file_name));
  check_output(Str_OrEmpty(cpp->preprocess_file));
  if (r->compiler == 1) {
    std::string ti = follow_source() ? Str_OrEmpty(cpp->ti_file) : Path_CxxWorkFile(r, 4);
    if (cpp->flag) check_output(ti);
    else if (cpp->template_mode != 0 && File_Exists(ti) && Plat_RemoveFile(ti.c_str()) != 0) prm_msg(3304, ti);
    std::string base = ti.size() >= 2 ? ti.substr(0, ti.size() - 2) : ti;
    check_output(base + "td");
    if (cpp->flag) {
      check_output(base + "ii");
      check_output(base + "pi");
    }
    prm_setstring(cpp->work_file_2, base + "pi");
    if (r->debug == 1) check_output(Path_CxxWorkFile(r, 1));
  }
  if (r->dwarf) check_output(follow_source() ? Str_OrEmpty(r->dwarf_info_file) : Path_CxxWorkFile(r, 2));
  if (r->patch_mode == 1 || r->patch_mode == 3) check_output(Str_OrEmpty(r->patchlist_file));

  std::string cis = Str_OrEmpty(r->cis_file_name);
  f = File_Open(cis.c_str(), "wb");
  if (!f) prm_msg(3300, cis);
  if (std::fclose(f) != 0) prm_msg(3301, cis);
}

void prm_fileinline() {
  COMINF *r = Prm.source;
  Plat_FileIdentity src;
  bool have_src = Plat_FileIdentityOf(Str_OrEmpty(r->filename).c_str(), &src);
  auto same_as_source = [&](const std::string &path) {
    Plat_FileIdentity st;
    if (!Plat_FileIdentityOf(path.c_str(), &st)) prm_msg(3019, path);
    return have_src && st == src;
  };
  CominfFileInline **at = &r->file_inline;
  while (*at) {
    CominfFileInline *e = *at;
    if (e->second) break;  // already has its unit file
    std::string name = Str_OrEmpty(e->name), found;
    for (const std::string &dir : Prm.file_inline_path)
      if (File_Exists(dir + name)) {
        found = dir + name;
        break;
      }
    bool drop = false;
    if (!found.empty()) {
      if (same_as_source(found)) drop = true;
      else prm_setstring(e->name, found);
    } else {
      if (name.empty() || !File_Exists(name)) prm_msg(3305, name);
      if (same_as_source(name)) drop = true;
    }
    if (drop) {
      prm_msg(1315, name);
      *at = e->next;
      std::free(e->name);
      std::free(e->second);
      std::free(e);
      continue;
    }
    prm_setstring(e->second, Path_InWorkDir(".cif"));
    at = &e->next;
  }
}
