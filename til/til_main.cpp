// kxctil main sequence.  It runs last for every source, also when a phase
// failed: prints the recorded messages, completes the listing, moves the C++
// template work files to their place, deletes the intermediate files and
// tells whether an object was created.  Its own failures end it with status
// 9 (fatal) or 11 (internal), which the driver counts as levels 4 and 5.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cmn/text.h"
#include "cmn/fileio.h"
#include "platform/fs.h"
#include "cmn/cmnfile.h"
#include "cmn/message.h"
#include "cmn/signals.h"
#include "cnt/drvlib.h"
#include "til/til.h"

TilState Til;

namespace {

const struct { int number; const char *text; } kTilMessages[] = {
    {3021, " (F) Memory overflow\n"},
    {3306, " (F) Interrupt in compiler\n"},
    {3308, " (F) Cannot create file "},
    {3321, " (F) Illegal environment variable\n"},
    {3324, " (F) Cannot write dependency file "},
    {4000, " Internal error\n"},
};

// The text of one of kxctil's own messages (with its leading blank); ""
// for a number it does not print.
std::string til_text(int number) {
  if (const char *text = Msg_InternalFileText(number)) return std::string(" ") + text;
  for (auto &m : kTilMessages)
    if (m.number == number) return m.text;
  return "";
}

// A failure inside the clean-up that til_fatal runs reports itself and ends
// the program; it must not start the clean-up again.
bool g_cleaning = false;

void remove_if(const char *name) {
  if (!name || !*name || !File_Exists(name)) return;
  if (Plat_RemoveFile(name) != 0) til_fatal(3304, name);
}

void til_openlog() {
  if (!Til.cmn || !Til.cmn->log_file_name || !*Til.cmn->log_file_name) return;
  Til.log = File_Open(Til.cmn->log_file_name, "a");
  if (!Til.log) til_fatal(3300, Til.cmn->log_file_name);
}

void til_closelog() {
  if (!Til.log) return;
  FILE *f = Til.log;
  Til.log = nullptr;
  if (int failed = File_CloseWritten(f)) til_fatal(failed);
}

void til_cleanup() {
  COMINF *r = Til.cmn;
  if (!r) return;
  g_cleaning = true;
  uint32_t debug = r->extra_option_c;
  if (debug & 0x4) {
    for (CominfFileInline *e = r->file_inline; e; e = e->next) {
      // A unit whose front end failed left no unit file: nothing to keep.
      if (!e->second || !*e->second || !File_Exists(e->second)) continue;
      std::string src = Str_OrEmpty(e->name);
      size_t dot = src.rfind('.');
      std::string target = (dot == std::string::npos ? src : src.substr(0, dot)) + ".cif";
      FILE *in = File_Open(e->second, "rb");
      if (!in) til_fatal(3300, e->second);
      FILE *out = File_Open(target.c_str(), "wb");
      if (!out) {
        std::fclose(in);
        til_fatal(3300, target);
      }
      int c;
      while ((c = std::fgetc(in)) != EOF) std::fputc(c, out);
      bool in_closed = std::fclose(in) == 0;
      if (std::fclose(out) != 0 || !in_closed) til_fatal(3301, target);
    }
    return;
  }
  for (char *s : {r->message_file_name, r->il_file_name_frt, r->il_file_name_mdl, r->symbol_file_name,
                  r->switch_file_name, r->initial_file_name, r->register_file_name, r->pseudo_file_name_1,
                  r->pseudo_file_name_2, r->pseudo_data_file, r->debug_file_name_1, r->debug_file_name_2,
                  r->asm_symbol_file_1, r->asm_symbol_file_2, r->offset_info_file, r->offset_code_file,
                  r->asm_source_file, r->literal_pool_file, r->unit_file_name, r->csy_file_name, r->blk_file_name,
                  r->object_list_file})
    remove_if(s);
  if (r->cpp) {
    if (r->list_file == 1) remove_if(r->cpp->els_file);
    remove_if(r->cpp->ic_file);
    remove_if(r->cpp->eds_file);
  }
  remove_if(r->cis_file_name);
  remove_if(r->esf_file_name);
  for (CominfFileInline *e = r->file_inline; e; e = e->next) remove_if(e->second);
}

}  // namespace

// Puts a finished work file under its final name.  Within one file system it
// is renamed; otherwise it is copied to a name beside the target and renamed
// when complete, so that an interrupted copy never leaves a half-written file
// under the final name.  Returns 0, 3300 or 3301 like File_Copy.
int til_replace(const char *source, const std::string &target) {
  if (target.empty()) return 3300;
  if (Plat_RenameFile(source, target.c_str()) == 0) return 0;
  std::string partial = target + "~kx";
  int status = File_Copy(source, partial.c_str());
  if (status == 0 && Plat_RenameFile(partial.c_str(), target.c_str()) != 0) status = 3300;
  if (status != 0) Plat_RemoveFile(partial.c_str());
  return status;
}

// Whether two names reach one file (then deleting the one loses the other).
bool til_samefile(const std::string &a, const std::string &b) {
  return Plat_SameFile(a.c_str(), b.c_str());
}

namespace {

void til_movecxx(const char *temporary, int kind) {
  if (!temporary || !*temporary || !File_Exists(temporary)) return;
  std::string target = Path_CxxWorkFile(Til.cmn, kind);
  if (til_samefile(temporary, target)) return;
  if (File_Exists(target) && !File_IsWritable(target)) {
    Plat_RemoveFile(temporary);
    Til.failed_name = target;
    til_fatal(3308);
  }
  Plat_RemoveFile(target.c_str());
  if (til_replace(temporary, target) != 0 && !Til.fatal_seen) til_fatal(3300, target);
  Plat_RemoveFile(temporary);
}

void object_message(const char *text) {
  bool logo = Til.cmn ? Til.cmn->logo == 1 : true;
  FILE *out = til_openout();
  if (logo) std::fputs(text, out);
  if (Til.log) std::fputs(text, Til.log);
  std::fflush(out);
  til_closeout(out);
}

// Every phase ended well and the unit was to give an object.
bool object_made() {
  bool pp_only = Til.cmn && Til.cmn->cpp && Til.cmn->cpp->preprocess_only == 1;
  return Til.completed && !Til.error_seen && !pp_only;
}

void til_objmsg() {
  bool created = object_made();
  // Every phase ended well, but that alone is no object: a phase that wrote
  // nothing must not be reported as a success.
  std::string object = Til.cmn ? Str_OrEmpty(Til.cmn->object_file_name) : "";
  if (created && !File_Exists(object)) {
    Til.failed_name = object;
    til_fatal(3308);
  }
  object_message(created ? "Object created\n" : "Object not created\n");
}

}  // namespace

void til_puts(const std::string &text, FILE *stream) {
  std::fputs(text.c_str(), stream);
  if (Til.log) std::fputs(text.c_str(), Til.log);
}

FILE *til_openout() {
  if (Til.cmn && Til.cmn->extra_option_t && *Til.cmn->extra_option_t) {
    FILE *f = File_Open(Til.cmn->extra_option_t, "a");
    if (!f) til_fatal(3300, Til.cmn->extra_option_t);
    return f;
  }
  return stdout;
}

void til_closeout(FILE *f) {
  if (f == stdout) {
    std::fflush(stdout);
    return;
  }
  if (int failed = File_CloseWritten(f)) til_fatal(failed);
}

// The file or variable of the message under way, taken by til_fatal as it
// starts, so that a failure met during its clean-up never shows it.
static std::string g_fatal_name;

void til_fatal(int number, const std::string &name) {
  if (number == 3308 || number == 3324) Til.failed_name = name;
  else g_fatal_name = name;
  til_fatal(number);
}

void til_fatal(int number) {
  const std::string object = g_fatal_name;
  g_fatal_name.clear();
  // An output of kxctil's own that cannot be written after a failure the
  // failing phase printed itself (the full disk that kept that phase from
  // recording its message), or after a recorded failure to write an output
  // that was just shown, meets the same failure: one failure, one message.
  if (number >= 3300 && number <= 3304 && (Til.failure_printed || Til.output_failure_relayed)) number = -1;
  if (number != 3304 && !g_cleaning) til_cleanup();
  std::string name = Til.cmn ? Str_OrEmpty(Til.cmn->filename) : "";
  FILE *out = stdout;
  if (Til.cmn && Til.cmn->extra_option_t && *Til.cmn->extra_option_t) {
    out = File_Open(Til.cmn->extra_option_t, "a");
    if (!out) {
      std::printf("  %s(0) : C3300 %s", name.c_str(), Msg_InternalFileText(3300));
      std::fflush(stdout);
      std::exit(9);
    }
  }
  int digit = number / 1000;
  int status = 11;
  bool object_line = true;
  if (digit == 3 || digit == 7) {
    if (std::string text = til_text(number); !text.empty()) {
      std::string line = "  " + name + "(0) : C" + std::to_string(number) + text;
      if (number == 3308 || number == 3324) {
        line += "\"" + Til.failed_name + "\"\n";
      } else if (((number >= 3300 && number <= 3304) || number == 3321) && !object.empty() &&
                 line.back() == '\n') {
        line.insert(line.size() - 1, " \"" + object + "\"");
      }
      til_puts(line, out);
    }
    status = 9;
  } else if (digit == 4 || digit == 6) {
    til_puts("  " + name + "(0) : C" + std::to_string(number) + " Internal error\n", out);
    status = 11;
  } else if (number == -1) {
    status = 9;
  } else {
    object_line = false;
  }
  if (object_line) {
    bool logo = Til.cmn ? Til.cmn->logo == 1 : true;
    if (logo) std::fputs("Object not created\n", out);
    if (Til.log) std::fputs("Object not created\n", Til.log);
  }
  if (out != stdout && std::fclose(out) != 0) {
    std::printf("  %s(0) : C3301 %s", name.c_str(), Msg_InternalFileText(3301));
    status = 9;
  }
  if (Til.cmn && Til.cmn->dwarf && Til.cmn->dwarf_info_file) std::remove(Til.cmn->dwarf_info_file);
  std::fflush(stdout);
  std::exit(status);
}

namespace {

// The driver's word (the vector's third entry): every phase before kxctil
// ended without a fatal error.
constexpr int32_t kPhasesCompleted = 0x10000;
// extra_option_c: the C++ template work files stay where the phases left them.
constexpr int32_t kKeepTemplateFiles = 0x4;

// The .til vector: the program, the record's .cmn file and the driver's word.
// Reads the record the vector names; false when there is none to read.
bool read_record(int argc, char **argv) {
  ArgVector v(argv, argv + argc);
  if (int status = prm_readargs(v); status != 0) til_fatal(status);
  v.resize(std::max<size_t>(v.size(), 3));
  int32_t word = 0;
  Int_FromString(v[2].c_str(), &word);
  Til.completed = (word & kPhasesCompleted) != 0;
  if (v[1].empty() || !File_Exists(v[1])) return false;
  Til.cmn = Cominf_Read(CMN_PHASE_DRIVER, v[1].c_str());
  // a record that names no source file was not filled in by a phase
  if (!Til.cmn->file_name_no_list) Til.completed = false;
  return true;
}

void move_template_files() {
  if (Til.cmn->compiler != 1 || !Til.cmn->cpp || (Til.cmn->extra_option_c & kKeepTemplateFiles)) return;
  til_movecxx(Til.cmn->cpp->ti_file, 4);
  til_movecxx(Til.cmn->cpp->ii_file, 5);
  til_movecxx(Til.cmn->cpp->pi_file, 6);
  til_movecxx(Til.cmn->cpp->td_file, 7);
}

}  // namespace

int main(int argc, char **argv) {
  Drv_Fatal = [](int number) { til_fatal(number); };
  Sig_Install(0);
  if (!read_record(argc, argv)) return 1;
  til_openlog();                                // the record's log file
  til_msgcat();                                 // the recorded messages with the catalogue's texts
  Til.failure_printed = !Til.completed && !Til.error_seen;
  if (Til.cmn->list_file == 1) til_listing();  // statistics appended, the listing moved to its name
  move_template_files();                        // the C++ template work files into tpldir
  til_cleanup();                                // the intermediate files deleted
  if (object_made()) til_dependfile();          // the make rule of the unit
  til_objmsg();                                 // "Object created" or "Object not created"
  til_closelog();
  std::fflush(stdout);
  return 1;
}
