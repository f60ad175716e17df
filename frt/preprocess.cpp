// Preprocess-only run (see preprocess.h).
#include "frt/preprocess.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unistd.h>

#include "cmn/tmpfile.h"
#include "frt/frt.h"
#include "platform/fs.h"
#include "frt/lexer.h"
#include "frt/pragma.h"

namespace {

std::string g_out_tmp, g_out_path;
FILE* g_out = nullptr;

bool wordish(char c);
// Whether two tokens written side by side would read as something else.
// An exponent letter before a sign would make a number such as 0x1E and a
// following + read as one preprocessing number; a blank is harmless after a
// name that ends in such a letter.
bool would_join(char last, char first) {
  return last && ((wordish(last) && wordish(first)) || (std::strchr("eEpP", last) && (first == '+' || first == '-')) ||
         (std::strchr("+-<>&|=!*/%^#.:", last) && std::strchr("+-<>&|=*/#.:%", first)));
}

bool wordish(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' || c == '"' || c == '\''; }

// A file name as the body of a string literal: the compiler that reads the
// output must get the name back, backslashes of a Windows path included.
std::string quoted(const std::string& name) {
  std::string q;
  for (char c : name) {
    if (c == '\\' || c == '"') q += '\\';
    q += c;
  }
  return q;
}

struct PragmaLine {
  int16_t file;
  int32_t line;
  std::string text;
  bool raw = false;  // a line of an assembly block, written as it stands
};
std::deque<PragmaLine> g_pragmas;

void keep_pragma(int16_t fileno, int32_t line, const char* text, long length) {
  g_pragmas.push_back(PragmaLine{fileno, line, std::string(text, (size_t)length)});
}
void keep_text(int16_t fileno, int32_t line, const char* text, long length) {
  g_pragmas.push_back(PragmaLine{fileno, line, std::string(text, (size_t)length), true});
}

// Output position: the file and line the next output line stands for.
struct Out {
  long cur_line = 1;
  int cur_file = 1;
  bool at_bol = true;
  char last = 0;
  bool last_mac = false;         // the last token came from an expansion
  const char* last_end = nullptr;  // where the last token ended in the source

  // Moves the output to line `ln` of file `file`: blank lines for a short
  // step forward, a #line marker for anything else.
  void sync(int file, long ln) {
    if (file != cur_file || ln < cur_line || ln > cur_line + 8) {
      if (!at_bol) fputc('\n', g_out);
      std::string fn;
      for (FeFileInfo* e = fe_cominf->file_name_no_list; e; e = e->next)
        if (e->fileno == file) fn = e->name;
      fprintf(g_out, "#line %ld \"%s\"\n", ln, quoted(fn).c_str());
      cur_file = file;
      cur_line = ln;
      at_bol = true;
    }
    while (cur_line < ln) {
      fputc('\n', g_out);
      ++cur_line;
      at_bol = true;
    }
  }

  // A #pragma line stands on a line of its own.
  void pragma(const PragmaLine& p) {
    sync(p.file, (long)(uint32_t)p.line);
    if (!at_bol) {
      fputc('\n', g_out);
      ++cur_line;
    }
    fprintf(g_out, p.raw ? "%s\n" : "#pragma%s\n", p.text.c_str());
    ++cur_line;
    at_bol = true;
  }

  void flush_pragmas() {
    while (!g_pragmas.empty()) {
      pragma(g_pragmas.front());
      g_pragmas.pop_front();
    }
  }
};

void emit_tokens() {
  Out o;
  fprintf(g_out, "#line 1 \"%s\"\n", quoted(fe_cominf->filename).c_str());
  for (;;) {
    tok_release(wd);  // its bytes are written; only its address is kept
    get_tk();
    o.flush_pragmas();
    if (wd->wdeof) break;
    o.sync(wd->wdfile, (long)(uint32_t)wd->wdline);
    const char* text = wd->wdraw ? wd->wdraw : wd->wdtext;
    long len = wd->wdraw ? wd->wdrawlen : wd->wdlen;
    if (!text || len <= 0) continue;
    if (!o.at_bol) {
      // Tokens that stood side by side in the source stay so; any other pair
      // gets the blank it had, or one wherever the two would read as another
      // token (a macro's minus before a minus of the source, say).
      bool space;
      bool from_src = !wd->wdfrommac;
      if (from_src && !o.last_mac && text == o.last_end) {
        space = false;
      } else if (from_src) {
        char before = text > src_linebuf && text < src_linebuf + sizeof src_linebuf ? text[-1] : ' ';
        space = before == ' ' || before == '\t' || before == '\f' || before == '\v' || before == '/' || before == '\n' || before == 0 ||
                would_join(o.last, text[0]);
      } else {
        space = mx_space || would_join(o.last, text[0]);
      }
      if (space) fputc(' ', g_out);
    } else if (!wd->wdfrommac && text > src_linebuf && text < src_linebuf + sizeof src_linebuf) {
      // A line keeps its indentation: the text of an assembly block or of an
      // inline_asm body reads a line's first column as a label.
      const char* from = text;
      while (from > src_linebuf && (from[-1] == ' ' || from[-1] == '\t')) --from;
      if (from == src_linebuf || from[-1] == '\n') fwrite(from, 1, (size_t)(text - from), g_out);
    }
    fwrite(text, 1, len, g_out);
    o.last = text[len - 1];
    o.last_mac = wd->wdfrommac != 0;
    o.last_end = text + len;
    o.at_bol = false;
  }
  if (!o.at_bol) fputc('\n', g_out);
}

}  // namespace

int frt_preprocess(const char* cmn_path, const char* out_path) {
  static char* argv_store[3];
  argv_store[0] = const_cast<char*>("kxcfrt");
  argv_store[1] = const_cast<char*>(cmn_path);
  argv_store[2] = nullptr;
  frt_argv = argv_store;
  frt_state = 0;
  fe_sig_install();
  FeCominf* c = fe_cominf_read(cmn_path);
  c->label = 0;
  // Of the trace word only the bit that makes the assembly-block pragmas words.
  frt_trace = c->extra_option_f & 0x10000;
  lx_pp_only = true;
  pp_pragma_hook = keep_pragma;
  pp_text_hook = keep_text;
  if (!out_path || std::strcmp(out_path, "-") == 0) {
    g_out = stdout;
  } else {
    g_out_path = Plat_HostPath(out_path);
    g_out_tmp = g_out_path + ".tmp" + std::to_string((long)getpid());
    // Registered as a temporary file: a fatal end or an interrupt removes it.
    g_out = Tmp_CreateNamed(g_out_tmp.c_str());
    if (!g_out) {
      fe_msg_output(c->filename.c_str(), 0, 3300, g_out_path.c_str());
      exit(9);
    }
  }
  frt_lexer_setup();
  frt_state = 1;
  emit_tokens();
  frt_state = 2;
  pp_term(wd->wdfile, wd->wdline);
  bool ok = fflush(g_out) == 0 && !ferror(g_out);
  if (g_out != stdout) {
    if (Tmp_Finish(g_out, ok ? g_out_path.c_str() : nullptr) != 0) {
      fe_msg_output(c->filename.c_str(), 0, 3303, g_out_path.c_str());
      fe_cominf_write(cmn_path);
      return 4;
    }
  }
  fe_cominf_write(cmn_path);
  return c->error ? 3 : c->warning ? 2 : 0;
}

int frt_preprocess_main(int argc, char** argv) {
  const char* out = "-";
  const char* cmn = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) out = argv[++i];
    else cmn = argv[i];
  }
  if (!cmn) {
    fprintf(stderr, "usage: kxcfrt -E [-o <file>] <file.cmn>\n");
    return 9;
  }
  return 2 * frt_preprocess(cmn, out) + 1;
}

void frt_source_start() {
  pp_reset();
  prg_reset();
  pp_init();
  for (const std::string& d : fe_cominf->macro) pp_predefine(d);
  lex_reset();
  open_main();
  lx_pos = lx_p;
}

void frt_lexer_setup() {
  tok_init();
  sym_reset();
  reg_keywords();
  mac_reset();
  frt_source_start();
}
