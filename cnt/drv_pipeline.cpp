// Per-source phase pipeline of the driver.  For every .cmn file that kxcprm
// wrote, the driver runs, in order, the outside front end kxcppfrt (for C it
// only preprocesses), the C front end kxcfrt, the rule checker vorlint when a
// MISRA option is set, and the back end borvelkx; with the pre-pass option
// the source goes through zemgen first.  kxctil runs last for every source,
// also after a failure, so that the messages and "Object not created" appear.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cmn/text.h"
#include "cmn/fileio.h"
#include "cmn/cmnfile.h"
#include "cnt/drv.h"
#include "cnt/drvlib.h"
#include "platform/cleanup.h"
#include "platform/process.h"

namespace {

enum Program { P_CPPFRT = 8, P_FRT = 2, P_BACK = 9 };
const Program kAllPrograms[] = {P_CPPFRT, P_FRT, P_BACK};
const Program kFrontEnds[] = {P_CPPFRT, P_FRT};

uint32_t g_completion = 0;  // 65536 when the whole program list ran
int16_t g_failed_phase = 0;
bool g_tmpdir_set = false;

std::string program_path(Program p) {
  switch (p) {
    case P_CPPFRT: return Drv.sysdir + "kxcppfrt";
    case P_FRT: return Drv.sysdir + "kxcfrt";
    default: return Drv.sysdir + "borvelkx";
  }
}

// A child's exit status, with an interrupt that reached the driver while the
// child ran counted as the child's interrupt.
int run_child(const std::string &path, const ArgVector &v) {
  int status = drv_spawn(path, v);
  if (status >= 0 && Drv.interrupted && (status >> 1) < 6) status = 2 * 6 + 1;
  return status;
}

// The inner separators of a -P option value of the back end.
std::string drv_escape(const std::string &s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case ' ': out.push_back('\x04'); break;
      case ',': out.push_back('\x06'); break;
      case ';': out.push_back('\x03'); break;
      case '@': out.push_back('\x05'); break;
      case '^': out.push_back('\x07'); break;
      default: out.push_back(c);
    }
  }
  return out;
}

void drv_settmpdir() {
  if (g_tmpdir_set) return;
  g_tmpdir_set = true;
  std::string t = Drv.tmpdir;
  if (Plat_SetEnv("TMPDIR", t.c_str()) != 0) drv_fatal(3321, "TMPDIR");
}

// The argument-vector file of the C++ front end.
std::string drv_cppargs(const std::string &cmn) {
  COMINF *r = Drv.cmn;
  CominfCpp *c = r->cpp;
  if (Drv.edgfile.empty()) Drv.edgfile = Path_InWorkDir(".edg");
  ArgVector lines{cmn, Drv.args.empty() ? std::string("kxc") : Drv.args[0]};
  bool pp_only = c && c->preprocess_only;
  if (r->compiler == 1 && c && c->ic_file) {
    lines.push_back("--gen_c_file_name");
    lines.push_back(c->ic_file);
  } else if (r->compiler == 0 && !pp_only) {
    for (const char *a : {"-m", "-E", "-o"}) lines.push_back(a);
    lines.push_back(c ? Str_OrEmpty(c->ic_file) : "");
  }
  for (CominfString *m = r->macro; m; m = m->next) lines.push_back(std::string("-D") + m->string);
  for (CominfIncludeDir *d = r->include_dir; d; d = d->next) lines.push_back(std::string("-I") + d->string);
  for (CominfPreInclude *p = r->pre_include_file_name; p; p = p->next) {
    lines.push_back("--preinclude");
    lines.push_back(p->string);
  }
  if (c && c->els_file) {
    lines.push_back("-L");
    lines.push_back(c->els_file);
  }
  if (c && c->ecpp) lines.push_back("--embedded_c++");
  if (pp_only) {
    if (r->compiler == 0) lines.push_back("-m");
    lines.push_back("-E");
    lines.push_back("-o");
    lines.push_back(Str_OrEmpty(c->preprocess_file));
  }
  if (r->log_file_name && *r->log_file_name) {
    lines.push_back("--error_output");
    lines.push_back(r->log_file_name);
    drv_closelog();
  }
  if (c && c->exception == 1) lines.push_back("-x");
  if (c && c->rtti == 1) lines.push_back("--rtti");
  if (r->information == 1) lines.push_back("-r");
  if (r->compiler == 1 && r->cpp_noinline == 1) lines.push_back("--no_inlining");
  for (CominfString *o = c ? c->cpp_front_end_options : nullptr; o; o = o->next) {
    std::string text = o->string;
    if (!pp_only && text == "-P") continue;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == ',' && i + 1 < text.size()) {
        lines.push_back(text.substr(start, i - start));
        start = i + 1;
      }
    lines.push_back(text.substr(start));
  }
  lines.push_back(Str_OrEmpty(r->filename));
  int status = Argv_WriteFile(Drv.edgfile, lines);
  if (status != 0) drv_fatal(status);
  return Drv.edgfile;
}

void drv_zemgen() {
  COMINF *r = Drv.cmn;
  std::string path = Drv.sysdir + "zemgen";
  ArgVector v{"zemgen", r->cpp ? Str_OrEmpty(r->cpp->preprocess_file) : "", "-o", Str_OrEmpty(r->prepass_output)};
  const char *names[] = {"-mem0", "-mem1", "-target"};
  const char *values[] = {r->prepass_mem0, r->prepass_mem1, r->prepass_target};
  for (int i = 0; i < 3; ++i)
    if (values[i]) {
      v.push_back(names[i]);
      v.push_back(values[i]);
    }
  for (CominfString *o = r->prepass_options; o; o = o->next) v.push_back(o->string);
  int status = run_child(path, v);
  if (status < 0) drv_fatal(errno == ENOENT || errno == EINVAL ? 3342 : 4601);
  if (status >= 1 && status <= 4) drv_fatal(3341);
}

void drv_vorlint() {
  COMINF *r = Drv.cmn;
  std::string path = Drv.sysdir + "vorlint";
  ArgVector v{path, r->cpp ? Str_OrEmpty(r->cpp->ic_file) : ""};
  std::string misra = Str_OrEmpty(r->misra_option), piece;
  for (size_t i = 0; i <= misra.size(); ++i) {
    if (i == misra.size() || misra[i] == ' ') {
      if (!piece.empty()) v.push_back(piece);
      piece.clear();
    } else {
      piece.push_back(misra[i]);
    }
  }
  v.push_back("-vorlintdir");
  v.push_back(Drv.sysdir.substr(0, Drv.sysdir.size() - 1));
  if (r->misra) {
    v.push_back("-r");
    v.push_back(Str_OrEmpty(r->misra_file));
  }
  auto pair = [&](const char *a, const char *b) {
    v.push_back(a);
    v.push_back(b);
  };
  if (r->auto_enum == 1) pair("-N", "auto_enum");
  if (r->double_float & 1) pair("-N", "dsisfs");
  if (r->fpu == 1) pair("-N", "fpu_single");
  if (r->fpu == 2) pair("-N", "fpu_double");
  if (r->pack == 1) pair("-N", "pack");
  pair("-KIN", r->language == 1 ? "sjis" : r->language != 0 ? "latin1" : "euc");
  if (r->out_code == 0 || r->out_code == 1) pair("-KOUT", r->out_code == 1 ? "sjis" : "euc");
  for (CominfString *o = r->rule_checker_options; o; o = o->next) v.push_back(o->string);
  if (r->ignore_files_misra) pair("-ignore_files", r->ignore_files_misra);
  if (r->check_language_extension == 1) pair("-f", "complain_language_extension");
  if (r->check_no_prototype_extension == 1) pair("-f", "complain_no_prototype_for_extension");
  drv_signals(2);
  int status = run_child(path, v);
  drv_signals(0);
  if (status < 0) drv_fatal(errno == ENOENT || errno == EINVAL ? 3327 : errno == ENOMEM ? 3021 : 3331);
  if (status == 4) drv_fatal(3330);
}

// Copies the temporary listing to the user's listing before an abort.
void drv_savelist() {
  if (!Drv.cmn) return;
  std::string tmp = Str_OrEmpty(Drv.cmn->list_file_name), dest = Str_OrEmpty(Drv.cmn->original_list_file);
  if (tmp.empty() || dest.empty() || !File_Exists(tmp)) return;
  if (File_Copy(tmp.c_str(), dest.c_str()) != 0) drv_fatal(3304, dest);
}

void stop_on_signal_levels(int level) {
  if (level == 6 || level == 7) {
    drv_savelist();
    drv_prmresult(level);
  }
}

template <size_t N>
int16_t drv_runphases(const Program (&programs)[N], const std::string &cmn) {
  COMINF *r = Drv.cmn;
  g_completion = 0;
  int16_t running = 0;
  for (Program p : programs) {
    std::string path = program_path(p);
    ArgVector v;
    if (p == P_BACK) {
      v = {path, "-S", r->optimize != 0 ? "-Oopt_level=6" : "-Oopt_level=0", "-f", Str_OrEmpty(r->unit_file_name)};
      for (CominfString *o = r->back_end_options; o; o = o->next) v.push_back(o->string);
      v.push_back(cmn);
      if (r->misra_option) drv_vorlint();
    } else if (p == P_CPPFRT) {
      if (r->compiler == 1) drv_settmpdir();
      v = {path, drv_cppargs(cmn)};
    } else {
      v = {path, cmn};
    }
    Drv.phase = p;
    drv_signals(2);
    int status;
    if ((p == P_CPPFRT && (Drv.debug & 0x2000)) || (p == P_FRT && (Drv.debug & 0x80))) {
      status = drv_dbxhook(path, v);
    } else {
      status = run_child(path, v);
      if (status >= 0 && (status >> 1) < 3 && r->prepass) drv_zemgen();
    }
    drv_signals(0);
    drv_timing(p + 1);
    // The C++ front end has finished writing its messages into the log: the
    // driver's own messages and the status line go there again until kxctil.
    if (p == P_CPPFRT) drv_openlog('a');
    if (status < 0) drv_fatal(3021);
    int16_t word = static_cast<int16_t>(status >> 1);
    if (word < 3) {
      if (p == P_FRT && r->cpp && running > 2) return running;
      if (word > running) running = word;
      if (p == P_FRT && r->driver_pass_state == 0 && r->file_inline) {
        COMINF *saved = Drv.cmn;
        COMINF *fresh = drv_readrecord(cmn);
        std::string text = "-Pinline,cif=";
        for (CominfFileInline *e = fresh->file_inline; e; e = e->next) {
          std::string unit = Str_OrEmpty(e->second);
          if (unit.empty()) continue;
          text += drv_escape(unit.size() >= 4 ? unit.substr(0, unit.size() - 4) : unit) + ";";
        }
        Cominf_SetCurrent(saved);
        Cominf_Free(fresh);
        Cominf_AppendString(&saved->back_end_options, text.c_str());
      }
      if (p == P_CPPFRT && r->cpp && r->cpp->preprocess_only == 1) return running;
      continue;
    }
    if (status & 0x20) {
      Drv.child_reported = true;
      word &= 0xF;
    } else {
      Drv.child_reported = false;
    }
    g_failed_phase = p;
    if (p != P_CPPFRT || word > 4 || r->list_file == 0 || Drv.child_reported) return word;
    // A failed C++ front end with a listing requested: kxcfrt still runs so
    // that the listing is made, unless only preprocessing was asked for.  Not
    // after a failure the front end had to print itself (its message file
    // could not be written, as on a full disk): no listing can be made then,
    // and kxcfrt would only report the same failure again.
    if (word > running) running = word;
    if (r->cpp && r->cpp->preprocess_only == 1) return running;
  }
  g_completion = 65536;
  return running;
}

// File-level inlining: the named files go through the front ends first, and
// their unit files are handed to the back end of the main source.
int16_t drv_fileinline() {
  COMINF *r = Drv.cmn;
  const std::string head = Drv.sources.front();
  std::string filename = Str_OrEmpty(r->filename), unit = Str_OrEmpty(r->unit_file_name);
  std::string tmpcmn = Path_InWorkDir(".cmn");
  uint8_t prepass = r->prepass;
  r->prepass = 0;
  int16_t marker = 1;
  // The file-number lists of the inlined files, chained in entry order, so
  // that messages against those files keep their names.
  CominfFileNo *files = nullptr, **files_tail = &files;
  for (CominfFileInline *e = r->file_inline; e; e = e->next) {
    std::free(r->filename);
    r->filename = Cominf_StrDup(Str_OrEmpty(e->name).c_str());
    std::free(r->unit_file_name);
    r->unit_file_name = Cominf_StrDup(Str_OrEmpty(e->second).c_str());
    r->driver_pass = marker;
    r->driver_pass_state = marker == 1 ? 1 : 3;
    Cominf_SetCurrent(r);
    Cominf_Write(CMN_PHASE_DRIVER, tmpcmn.c_str());
    int16_t level = drv_runphases(kFrontEnds, tmpcmn);
    if (level > 2) {
      Drv.sources.front() = tmpcmn;
      drv_remove(head);
      return level;
    }
    COMINF *back = drv_readrecord(tmpcmn);
    r->symbol = back->symbol;
    e->value = static_cast<int32_t>(back->global_register);
    marker = back->driver_pass;
    *files_tail = back->file_name_no_list;
    back->file_name_no_list = nullptr;
    while (*files_tail) files_tail = &(*files_tail)->next;
    Cominf_SetCurrent(r);
    Cominf_Free(back);
  }
  r->prepass = prepass;
  std::free(r->filename);
  r->filename = Cominf_StrDup(filename.c_str());
  std::free(r->unit_file_name);
  r->unit_file_name = Cominf_StrDup(unit.c_str());
  r->driver_pass = marker;
  r->driver_pass_state = 0;
  if (files) {
    for (CominfFileNo *n = r->file_name_no_list, *next; n; n = next) {
      next = n->next;
      std::free(n->name);
      std::free(n);
    }
    r->file_name_no_list = files;
  }
  Cominf_SetCurrent(r);
  Cominf_Write(CMN_PHASE_DRIVER, head.c_str());
  drv_remove(tmpcmn);
  return 0;
}

void drv_readcmn() {
  Drv.cmn = drv_readrecord(Drv.sources.front());
  if (!Drv.cmn) drv_fatal(4001);
  Drv.level = 0;
  Drv.debug = Drv.cmn->extra_option_c;
  drv_openlog('w');
  if ((Drv.debug & 0x4) && Drv.cmn->message_file_name) {
    if (FILE *f = File_Open(Drv.cmn->message_file_name, "wb")) std::fclose(f);
  }
}

}  // namespace

int drv_runtil() {
  std::string path = Drv.sysdir + "kxctil";
  ArgVector v = drv_fixedargs(path, Drv.sources.empty() ? std::string() : Drv.sources.front(),
                              std::to_string(g_completion));
  // A phase that failed fatally and printed why (a full disk: its messages
  // could not reach the message file) leaves kxctil nothing to add; that the
  // disk is still full for the .til is the same failure, not a second one.
  drv_writeargs(v, 2, Drv.child_reported && Drv.level > 2);
  Drv.phase = 7;
  drv_signals(2);
  drv_closelog();
  int status = (Drv.debug & 0x1000) ? drv_dbxhook(path, v) : run_child(path, v);
  drv_signals(0);
  drv_timing(8);
  if (status < 0) drv_fatal(3021);
  drv_openlog('a');
  return status >> 1;
}

void drv_compile() {
  Plat_ReleaseEndingSignals();
  drv_readcmn();
  COMINF *r = Drv.cmn;
  const std::string head = Drv.sources.front();
  bool pp_only = r->cpp && r->cpp->preprocess_only;
  if (r->prepass && (pp_only || r->patch_mode == 3)) drv_fatal(4601);
  // The object an earlier run left is set aside until this compilation ends:
  // a make file must never link it in place of this run's.
  if (!pp_only) drv_setobjectaside(r->object_file_name);
  int passes = (r->prepass == 1 || r->patch_mode == 3) ? 2 : 1;
  std::string copy, user_filename;
  bool prepass_failed = false;
  g_completion = 0;
  for (int pass = 0; pass < passes; ++pass) {
    r = Drv.cmn;
    if (r->prepass == 1 && pass == 0) {
      std::string t = Drv.tmpdir.substr(0, Drv.tmpdir.size() >= 8 ? Drv.tmpdir.size() - 8 : 0);
      std::string obj = Str_OrEmpty(r->object_file_name);
      std::string stem = t + obj.substr(Path_FileNameOffset(obj));
      size_t dot = stem.rfind('.');
      if (dot != std::string::npos && dot >= t.size()) stem.erase(dot);
      bool cxx = r->compiler == 1;
      std::free(r->cpp->preprocess_file);
      r->cpp->preprocess_file = Cominf_StrDup((stem + (cxx ? ".pp_in" : ".p_in")).c_str());
      std::free(r->prepass_output);
      r->prepass_output = Cominf_StrDup((stem + (cxx ? ".pp_out" : ".p_out")).c_str());
      r->cpp->preprocess_only = 1;
      copy = Path_InWorkDir(".cmn");
      Cominf_SetCurrent(r);
      Cominf_Write(CMN_PHASE_DRIVER, copy.c_str());
      Cominf_Write(CMN_PHASE_DRIVER, head.c_str());
    } else if (r->prepass == 1 && pass == 1) {
      Cominf_Free(Drv.cmn);
      Drv.cmn = nullptr;
      Drv.cmn = r = drv_readrecord(copy);
      drv_remove(copy);
      copy.clear();
      r->prepass = 0;
      r->cpp->preprocess_only = 0;
      r->pre_include_file_name = nullptr;
      r->macro = r->prepass_macro;
      r->prepass_macro = nullptr;
      user_filename = Str_OrEmpty(r->filename);
      std::free(r->filename);
      r->filename = Cominf_StrDup(Str_OrEmpty(r->prepass_output).c_str());
      Cominf_Write(CMN_PHASE_DRIVER, head.c_str());
    } else if (r->patch_mode == 3 && pass == 0) {
      copy = Path_InWorkDir(".cmn");
      r->patch_pass = 1;
      r->patch_pass_value = 0;
      Cominf_SetCurrent(r);
      Cominf_Write(CMN_PHASE_DRIVER, copy.c_str());
      Cominf_Write(CMN_PHASE_DRIVER, head.c_str());
    } else if (r->patch_mode == 3 && pass == 1) {
      Cominf_Free(Drv.cmn);
      Drv.cmn = nullptr;
      Drv.cmn = r = drv_readrecord(copy);
      drv_remove(copy);
      copy.clear();
      r->patch_pass = 0;
      r->patch_pass_value = 1;
      Cominf_Write(CMN_PHASE_DRIVER, head.c_str());
    }
    int16_t level = 0;
    if (r->file_inline) level = drv_fileinline();
    g_failed_phase = 0;
    if (level < 3) level = drv_runphases(kAllPrograms, Drv.sources.front());
    if (level >= Drv.level) {
      Drv.level = level;
      if (level > 2) {
        if (r->cpp && r->cpp->preprocess_only == 1) drv_remove(Str_OrEmpty(r->cpp->preprocess_file));
        if (g_failed_phase == P_BACK) {
          drv_remove(Str_OrEmpty(r->list_file_name));
          drv_remove(Str_OrEmpty(r->object_file_name));
        }
      }
      stop_on_signal_levels(level);
    }
    if (level > 2) {
      prepass_failed = passes == 2 && r->prepass_output;
      break;
    }
  }
  r = Drv.cmn;
  if (!user_filename.empty() || prepass_failed) {
    if (!user_filename.empty()) {
      std::free(r->filename);
      r->filename = Cominf_StrDup(user_filename.c_str());
    }
  }
  if (r->prepass_output || (r->cpp && r->cpp->preprocess_file && passes == 2 && !pp_only)) {
    std::string in = r->cpp ? Str_OrEmpty(r->cpp->preprocess_file) : "", out = Str_OrEmpty(r->prepass_output);
    if (Drv.debug & 0x4) {
      bool cxx = r->compiler == 1;
      if (File_Exists(in)) drv_keepfile(in, Str_OrEmpty(r->object_file_name), cxx ? ".pp_in" : ".p_in");
      if (File_Exists(out)) drv_keepfile(out, Str_OrEmpty(r->object_file_name), cxx ? ".pp_out" : ".p_out");
    }
    drv_remove(in);
    drv_remove(out);
  }
  if (!copy.empty()) drv_remove(copy);
  int16_t til = static_cast<int16_t>(drv_runtil());
  if (til > Drv.level) {
    Drv.level = til;
    stop_on_signal_levels(til);
  }
  // An object put in place stays this run's: a request to end that comes
  // while it is settled or the source's record is put away is taken at the
  // next source (or dropped with the process after the last), never reported
  // as an interrupt over the new object.
  if (Drv.level <= 2) Plat_HoldEndingSignals();
  drv_settleobject(Drv.level > 2 ? DRV_OBJECT_FAILED : DRV_OBJECT_MADE);
  drv_endsource();
  Cominf_Free(Drv.cmn);
  Drv.cmn = nullptr;
  Drv.sources.pop_front();
}
