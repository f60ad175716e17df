// kxcprm main sequence.  The driver hands over the whole command line in an
// argument-vector file; kxcprm parses the options before the first operand
// into a global record, and for every operand copies that record, parses the
// operand's own options, settles them and writes one .cmn file, whose name
// goes into the output list file.  The exit status is 2 x level + 1, or the
// help (32) or summary-only (16) request.
#include <cstdlib>
#include <cstring>

#include "platform/fs.h"
#include "cmn/fileio.h"
#include "cmn/cmnfile.h"
#include "cmn/product.h"
#include "cmn/signals.h"
#include "cnt/drvlib.h"
#include "prm/prm.h"

PrmState Prm;

namespace {

int g_warnings = 0;

// The command text (every argument after a newline), the argument list and
// the argument positions that -ws is checked against.
void start_text(const ArgVector &v) {
  std::string text = "\n";
  for (size_t i = 5; i < v.size(); ++i) text += "\n" + v[i];
  prm_settext(text);
  for (size_t i = 6; i < v.size(); ++i) Prm.args.push_back({v[i], false});
  Prm.arg_positions.assign(1, {5, 0});
  size_t start = 1;
  for (size_t i = 6; i < v.size(); ++i) {
    Prm.arg_positions.emplace_back(static_cast<int>(i), start);
    start += v[i].size() + 1;
  }
}

void add_include(COMINF *r, const std::string &dir) { Cominf_AppendString(&r->include_dir, dir.c_str()); }

// The template: the defaults every source starts from.
COMINF *make_template() {
  COMINF *r = prm_newrecord();
  if (const char *inc = std::getenv("KXC_INC"); inc && *inc) {
    std::string s = inc, piece;
    for (size_t i = 0; i <= s.size(); ++i) {
      if (i == s.size() || s[i] == ',' || s[i] == ';') {
        if (!piece.empty() && piece.back() != '/' && piece.back() != '\\') piece += "/";
        add_include(r, piece);
        piece.clear();
      } else {
        piece.push_back(s[i]);
      }
    }
  }
  add_include(r, Prm.system_dir);
  r->optimize = 1;
  r->list_file_info = 6;
  r->object_code = 1;
  r->object_file = 1;
  r->cpu_type = 32767;
  r->section_name_num = 3;
  for (int i = 3; i >= 1; --i) {
    CominfSection *s = prm_node(CominfSection{});
    s->number = i;
    s->next = r->section_name_list;
    r->section_name_list = s;
  }
  r->language = 1;
  r->division = 3;
  r->inline_node_number = 20;
  r->machl_save = 1;
  r->logo = 1;
  r->phase = 6;
  prm_setstring(r->version, CMN_VERSION_TEXT);
  prm_setstring(r->copyright, CMN_COPYRIGHT_TEXT);
  r->extra_register = 8;
  r->nest_inline_number = 1;
  r->out_code = 2;
  r->loop = 2;
  r->compiler = Prm.cxx_mode ? 1 : 0;
  r->tab_clum_number = 8;
  r->pack = 4;
  r->saved_cont_register = 1;
  r->const_var_propagate = r->global_alloc = r->schedule = r->struct_alloc = 2;
  r->const_load = 4;
  r->opt_range = 3;
  r->scope = 1;
  r->stuff = 0;
  r->bss_order = 255;
  prm_setstring(r->spare_file_name, Prm.list_stem);
  prm_setstring(r->p_section_name, "P");
  prm_setstring(r->c_section_name, "C");
  prm_setstring(r->d_section_name, "D");
  prm_setstring(r->b_section_name, "B");
  r->cpp->flag = 1;
  r->cpp->template_mode = 5;
  return r;
}

void prm_start(int argc, char **argv) {
  Drv_Fatal = [](int number) { prm_msg(number); };
  // The .cmn writer's failures are printed like every other message here:
  // no later program reads this run's message file when kxcprm fails.
  Cominf_FailHandler = [](int number) {
    prm_msg(number);
    if (Prm.saved_level < 4) Prm.saved_level = 4;
    prm_exit(0);
  };
  Sig_Install(0);
  ArgVector v(argv, argv + argc);
  if (int status = prm_readargs(v); status != 0) prm_msg(status);
  if (v.size() < 5) prm_msg(4031);
  Prm.list_file = v[1];
  Prm.list_stream = File_Open(v[1].c_str(), "w");
  if (!Prm.list_stream) prm_msg(3300, v[1]);
  for (int i : {3, 4})
    for (char &c : v[i])
      if (c == '_') c = ' ';
  Prm.cxx_mode = v[2] == "_kxcplusplus_";
  if (v[3] != CMN_VERSION_TEXT || v[4] != CMN_COPYRIGHT_TEXT) prm_msg(3307);
  start_text(v);
  std::string stem = v[1].substr(Path_FileNameOffset(v[1]));
  Prm.list_stem = stem.substr(0, stem.find('.'));
}

// The library description file of -libmk: the model and the options that
// select a library variant, one per line.
void write_libmk(COMINF *r) {
  std::string name = Str_OrEmpty(r->libmk_file);
  if (File_Exists(name)) return;
  // Written under a sibling name and renamed when complete, so that a failed
  // run never leaves a half-written description for the next one to keep.
  std::string part = name + ".new";
  FILE *f = File_Open(part.c_str(), "w");
  if (!f) prm_msg(3308, name);
  bool fpu = r->fpu_type & 4, kxm = r->advance_mode & 2, av = r->advance_mode & 1;
  int model;
  switch (r->cpu_type) {
    case 0: model = 1; break;
    case 1: model = kxm ? (fpu ? 8 : 7) : (fpu ? 3 : 2); break;
    case 2: model = fpu ? 5 : 4; break;
    default: model = 6; break;
  }
  bool ok = std::fprintf(f, "%d\n%d\n%d\n", model, r->pic == 1 ? 1 : 0, r->endian == 1 && r->cpu_type != 0 ? 2 : 1) >= 0;
  if (r->cpu_type == 4 || (kxm && fpu))
    ok = ok && std::fprintf(f, "%d\n%d\n%d\n0\n", r->denormal == 1 && r->cpu_type == 4 ? 1 : 0,
                            r->round_to_near == 1 ? 1 : 0, r->fpu) >= 0;
  else
    ok = ok && std::fprintf(f, "0\n0\n0\n%d\n", r->double_float == 1 ? 1 : 0) >= 0;
  std::string sections;
  const char *defaults[] = {"P", "C", "D", "B"};
  const char *names[] = {r->p_section_name, r->c_section_name, r->d_section_name, r->b_section_name};
  for (int i = 0; i < 4; ++i)
    if (names[i] && std::strcmp(names[i], defaults[i]) != 0)
      sections += (sections.empty() ? "" : ",") + std::string(defaults[i]) + "=" + names[i];
  ok = ok && std::fprintf(f, "%s\n%d\n%d\n%d\n", sections.c_str(), (r->dsp_option & 2) ? 1 : 0, av ? 1 : 0,
                          kxm ? 1 : 0) >= 0;
  ok = ok && std::fflush(f) == 0;
  bool closed = std::fclose(f) == 0;
  if (!ok || !closed || Plat_RenameFile(part.c_str(), name.c_str()) != 0) {
    Plat_RemoveFile(part.c_str());
    prm_msg(!closed ? 3301 : !ok ? 3303 : 3308, name);
  }
}

void reset_for_library(COMINF *r) {
  for (int n = prm_includecount(r); n > 0 && r->include_dir; --n) {
    CominfIncludeDir *d = r->include_dir;
    r->include_dir = d->next;
    std::free(d->string);
    std::free(d);
  }
  prm_setincludecount(r, 0);
  r->information = 0;
  r->cpp->preprocess_only = 0;
  r->debug = 0;
  r->list_file = 0;
  r->list_file_info = 0;
  r->comment_nest = 0;
  r->logo = 0;
  r->change_message = 0;
  r->misra = 0;
  std::free(r->misra_file);
  r->misra_file = nullptr;
  std::free(r->misra_option);
  r->misra_option = nullptr;
  r->tbr = 0;
  for (CominfTbr *t = r->tbr_list; t; t = t->next) {
    std::free(t->text);
    t->text = nullptr;
    t->length = 0;
  }
  r->alias = 0;
  r->restrain_copy_prop = 0;
  r->ifunc = 0;
  r->object_code = 1;
  r->cpp->template_mode = 1;
  r->machl_save = 1;
  r->language = 1;
  r->out_code = 1;
  std::free(r->cpp->els_file);
  r->cpp->els_file = nullptr;
  prm_clearrecompileflags();
}

void prm_run() {
  if (!Drv_EnvDirectory("KXC_LIB", Prm.system_dir)) prm_msg(3321, "KXC_LIB");
  COMINF *templ = make_template();
  Prm.global = prm_copyrecord(templ);
  prm_freerecord(templ);
  Prm.bound = Prm.global;
  prm_options();
  do {
    prm_freerecord(Prm.source);
    Prm.source = nullptr;
    Prm.source = prm_copyrecord(Prm.global);
    Prm.bound = Prm.source;
    Cominf_SetCurrent(Prm.source);
    prm_operand();
    prm_options();
    if (Prm.source->logo && !Prm.banner_printed) {
      Banner_PrintLines();
      Prm.banner_printed = true;
    }
    prm_resolve();
    prm_macros();
    prm_tempnames();
    prm_fileinline();
    prm_writecmn();
    if (Prm.source->extra_option_c & 0x10000) prm_exit(16);
  } while (prm_tokens_remain());
  prm_writeechofiles();
  prm_writerecompile();
}

}  // namespace

void prm_writecmn() {
  COMINF *r = Prm.source;
  if (r->libmk_file) {
    reset_for_library(r);
    write_libmk(r);
  }
  prm_addrecompile();
  std::string path = Path_InWorkDir(".cmn");
  if (std::fprintf(Prm.list_stream, "%s\n", path.c_str()) < 0 || std::fflush(Prm.list_stream) != 0) prm_msg(3303);
  Cominf_SetCurrent(r);
  Cominf_Write(CMN_PHASE_DRIVER, path.c_str());
}

void prm_writeechofiles() {
  for (const std::string &name : Prm.echo_files) {
    FILE *f = File_Open(name.c_str(), "wb");
    if (!f) prm_msg(3300, name);
    for (const std::string &text : Prm.recorded)
      if (std::fprintf(f, "%s\n", text.c_str()) < 0) prm_msg(3303, name);
    if (int failed = File_CloseWritten(f)) prm_msg(failed, name);
  }
}

void prm_countwarning() { ++g_warnings; }

void prm_exit(int request) {
  if (Prm.list_stream) std::fclose(Prm.list_stream);
  Prm.list_stream = nullptr;
  int c;
  if (Prm.saved_level >= 3) c = Prm.saved_level;
  else if (request != 0) c = request;
  else c = g_warnings > 0 ? 2 : Prm.saved_level;
  std::fflush(stdout);
  std::exit(2 * c + 1);
}

int main(int argc, char **argv) {
  prm_start(argc, argv);
  prm_run();
  prm_exit(0);
}
