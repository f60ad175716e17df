// Tokenizer and table-driven parser of kxcprm.  The command text holds every
// user argument after a newline; the tokenizer cuts it into words and
// one-character separators, and the parser matches words against the three
// levels of the option table (opttable.cpp), performing each row's action on
// the COMINF record the targets are bound to.  Abbreviations follow the rows'
// minimum and significant lengths; the first row that fits wins.
#include <cctype>
#include <cstdint>
#include <cstring>

#include "cmn/fileio.h"
#include "cnt/drvlib.h"
#include "platform/fs.h"
#include "prm/opttypes.h"
#include "prm/prm.h"

std::string Opt_Value;
int32_t Opt_Number = 0;
std::vector<std::string> Opt_GivenNames;
std::string Opt_SubText;
size_t Opt_OptionStart = 0;

namespace {

std::string g_text;
size_t g_pos = 0;
Token g_tok;
Token g_prev[2];
// Inserted subcommand texts: [start, end) ranges in the command text.
std::vector<std::pair<size_t, size_t>> g_inserted;

std::vector<bool> g_given;      // given flags of option word rows (row index or group)
bool g_optimize_given = false;  // -optimize given in the current option run

// Options are introduced by '-' only: on this host an argument that begins
// with '/' is a path.
bool is_delimiter(char c) { return c == '\n' || c == '=' || c == ',' || c == '-'; }

bool is_space(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 0x80 && std::isspace(u);
}

std::string lower_of(const std::string &s) {
  std::string l(s);
  for (char &c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l;
}

void fail(const std::string *word = nullptr) {
  if (word) prm_msg(3305, *word);
  prm_msg(3305);
}

// The option as written, from after its '-' to the end of its argument.
std::string option_as_written() {
  size_t from = Opt_OptionStart + 1 <= g_text.size() ? Opt_OptionStart + 1 : g_text.size();
  size_t end = g_text.find('\n', from);
  return g_text.substr(from, (end == std::string::npos ? g_text.size() : end) - from);
}

// A value that is refused: when the token is no value of this option at all
// (its argument ended after the '=', so the token is the next argument or the
// end of the command), the message names the option, not the source file or
// option that happens to follow.
void fail_value(const Token &t) {
  bool next_argument = t.kind == TK_END;
  for (size_t i = t.start - static_cast<size_t>(t.skipped); !next_argument && i < t.start; ++i)
    next_argument = g_text[i] == '\n';
  if (next_argument) {
    const std::string option = option_as_written();
    fail(&option);
  }
  fail();
}

}  // namespace

void prm_settext(const std::string &text) {
  g_text = text;
  g_pos = 0;
  g_inserted.clear();
  g_tok = Token{};
}
const std::string &prm_text() { return g_text; }
size_t prm_position() { return g_pos; }
Token &prm_token() { return g_tok; }
bool prm_tokens_remain() { return g_tok.kind != TK_END; }
void prm_setposition(size_t position) { g_pos = position; }

bool prm_inside_inserted(size_t position) {
  for (auto &r : g_inserted)
    if (position >= r.first && position < r.second) return true;
  return false;
}

Token prm_next(int mode) {
  g_prev[1] = g_prev[0];
  g_prev[0] = g_tok;
  Token t;
  int skipped = 0;
  while (g_pos < g_text.size() && is_space(g_text[g_pos])) {
    ++g_pos;
    ++skipped;
  }
  t.skipped = skipped;
  t.start = g_pos;
  if (g_pos >= g_text.size()) {
    t.kind = TK_END;
  } else if (g_text[g_pos] == '"') {
    size_t close = g_text.find('"', g_pos + 1);
    size_t end = close == std::string::npos ? g_text.size() : close;
    t.kind = TK_WORD;
    t.text = g_text.substr(g_pos + 1, end - g_pos - 1);
    g_pos = close == std::string::npos ? end : close + 1;
  } else if (is_delimiter(g_text[g_pos]) && !(mode == 2 && g_text[g_pos] == '=')) {
    t.kind = TK_SEP;
    t.text = g_text.substr(g_pos, 1);
    ++g_pos;
  } else {
    const char *stops = mode == 1 ? "=,\n" : mode == 2 ? ",\n" : mode == 3 ? "\n" : "";
    size_t end = g_pos;
    while (end < g_text.size() && (mode == 4 || !std::strchr(stops, g_text[end]))) ++end;
    t.kind = TK_WORD;
    t.text = g_text.substr(g_pos, end - g_pos);
    g_pos = end;
  }
  t.lower = lower_of(t.text);
  g_tok = t;
  return t;
}

// The word a message names: the current token, else the two before it.
std::string prm_currentword() {
  if (!g_tok.text.empty()) return g_tok.text;
  if (!g_prev[0].text.empty()) return g_prev[0].text;
  return g_prev[1].text;
}

// ---- actions ----

static void store(const OptionEntry &a, int32_t value) {
  uint8_t *base;
  if (a.target.record == TGT_CMN) {
    base = reinterpret_cast<uint8_t *>(Prm.bound) + a.target.offset;
  } else if (a.target.record == TGT_CPP) {
    CominfCpp *c = Prm.bound->cpp;
    uint8_t *bytes[8] = {&c->preprocess_only, &c->browser_only, &c->ecpp, &c->reserved,
                         &c->flag, &c->template_mode, &c->exception, &c->rtti};
    *bytes[a.target.offset & 7] = static_cast<uint8_t>(value);
    return;
  } else {
    prm_msg(4033);
    return;
  }
  switch (a.width) {
    case 4: { int32_t v = value; std::memcpy(base, &v, 4); break; }
    case 2: { int16_t v = static_cast<int16_t>(value); std::memcpy(base, &v, 2); break; }
    default: { int8_t v = static_cast<int8_t>(value); std::memcpy(base, &v, 1); break; }
  }
}

static void perform(const OptionEntry &a, int level, int index) {
  switch (a.kind) {
    case ACT_NONE: break;
    case ACT_NUMBER: store(a, Opt_Number); break;
    case ACT_CONST: store(a, a.constant); break;
    case ACT_BITS: {
      if (level == 3) {
        store(a, Opt_Number);
        break;
      }
      if (level != 2 || a.target.record != TGT_CMN) prm_msg(4032);
      uint16_t *p = reinterpret_cast<uint16_t *>(reinterpret_cast<uint8_t *>(Prm.bound) + a.target.offset);
      if (index % 2 == 0) *p = static_cast<uint16_t>(*p | a.constant);
      else *p = static_cast<uint16_t>(*p & ~a.constant);
      break;
    }
    case ACT_CALL:
      if (a.handler) a.handler();
      break;
  }
}

// Does the token match a row name over m (exactly) and up to n (as far as the
// token reaches)?  Characters beyond n are checked by the caller.
static bool prefix_matches(const std::string &tok, const char *name, int m, int n) {
  int len = static_cast<int>(std::strlen(name));
  if (static_cast<int>(tok.size()) < m) return false;
  for (int i = 0; i < m; ++i)
    if (i >= len || tok[i] != name[i]) return false;
  for (int i = m; i < n && i < static_cast<int>(tok.size()); ++i)
    if (i >= len || tok[i] != name[i]) return false;
  return true;
}

static bool tail_ok(const std::string &tok, int n) {
  for (size_t i = static_cast<size_t>(n); i < tok.size(); ++i)
    if (!Char_IsAlnum(tok[i])) return false;
  return true;
}

static bool check_value(ValueChecker check, const Token &t, int mode, int32_t lo, int32_t hi, int32_t ex) {
  if (t.kind != TK_WORD) return false;
  Opt_Value = t.text;
  return !check || check(t.text.c_str(), mode, lo, hi, ex);
}

// Step 6: the value of a sub-option.
static void process_value(const OptionWord &word, const SubOption &sub) {
  Token t;
  if (std::strcmp(word.name, "define") == 0) {
    // A macro value runs to the next ',' or newline and may hold '=', '-'.
    size_t end = g_pos;
    while (end < g_text.size() && g_text[end] != ',' && g_text[end] != '\n') ++end;
    t.kind = end > g_pos ? TK_WORD : TK_END;
    t.text = g_text.substr(g_pos, end - g_pos);
    t.lower = lower_of(t.text);
    t.start = g_pos;
    g_pos = end;
    g_tok = t;
  } else {
    t = prm_next(1);
  }
  const OptionValue &v = sub.values[0];
  if (!check_value(v.check, t, v.mode, v.min, v.max, v.extra)) fail_value(t);
  perform(v.action, 3, 0);
  prm_next(2);
}

static int sub_mode(const OptionWord &word) {
  const char *n = word.name;
  if (std::strcmp(n, "ws") == 0) return 4;
  if (std::strcmp(n, "nomessage") == 0 || std::strncmp(n, "misra", 5) == 0 || std::strncmp(n, "ig", 2) == 0) return 3;
  if (word.nsubs == 1 && (word.subs[0].kind == VK_FILE || word.subs[0].kind == VK_DIRECTORY)) return 2;
  return 1;
}

// Step 5: the sub-options of an option word.
static void process_subs(const OptionWord &word) {
  int mode = sub_mode(word);
  std::vector<bool> given(word.nsubs + 8, false);
  for (;;) {
    Token t = prm_next(mode);
    int index = 0;
    const SubOption *sub = nullptr;
    if (word.subs[0].kind == VK_KEYWORD) {
      if (t.kind != TK_WORD) fail_value(t);
      for (int i = 0; i < word.nsubs; ++i) {
        const SubOption &s = word.subs[i];
        if (t.lower.size() >= s.m && std::strncmp(t.lower.c_str(), s.name, s.m) == 0) {
          if (!prefix_matches(t.lower, s.name, s.m, s.n) || !tail_ok(t.lower, s.n)) fail_value(t);
          sub = &s;
          index = i;
          break;
        }
      }
      if (!sub) fail_value(t);
      Opt_Value = t.text;
    } else {
      sub = &word.subs[0];
      if (!check_value(sub->check, t, sub->mode, sub->min, sub->max, sub->extra)) fail_value(t);
      if (std::strcmp(word.name, "map") == 0 && !File_Exists(t.text)) fail();
    }
    Opt_SubText = t.text;
    if (sub->hook) sub->hook();
    switch (sub->rowkind) {
      case 1:
        perform(sub->action, 2, index);
        prm_next(2);
        break;
      case 3:
        perform(sub->action, 2, index);
        if (prm_next(1).kind == TK_SEP && g_tok.text == "=") process_value(word, *sub);
        break;
      case 5:
        perform(sub->action, 2, index);
        [[fallthrough]];
      case 2:
        if (!(prm_next(1).kind == TK_SEP && g_tok.text == "=")) fail_value(g_tok);
        process_value(word, *sub);
        break;
      default:
        break;
    }
    // Keyword sub-options may be given once per option word; the items of a
    // value list (file names, directories, macros) are each new.
    if (word.subs[0].kind == VK_KEYWORD) {
      int flag = sub->group >= 0 ? word.nsubs + sub->group : index;
      if (given[flag]) prm_msg(1300);
      else given[flag] = true;
    }
    if (!(g_tok.kind == TK_SEP && g_tok.text == "," && word.list)) break;
  }
}

// Steps 3 and 4: one option word after its '-'.
static void process_option() {
  Token t = prm_next(1);
  if (t.kind != TK_WORD) fail();
  int row = -1;
  for (int i = 0; i < Opt_TableSize; ++i) {
    const OptionWord &w = Opt_Table[i];
    if (prefix_matches(t.lower, w.name, w.m, w.n)) {
      row = i;
      break;
    }
  }
  if (row < 0 || !tail_ok(t.lower, Opt_Table[row].n)) fail();
  const OptionWord &w = Opt_Table[row];
  if (w.hook) w.hook();
  if (std::strcmp(w.name, "optimize") == 0) g_optimize_given = true;
  Opt_GivenNames.insert(Opt_GivenNames.begin(), w.name);
  switch (w.kind) {
    case 1:
      perform(w.action, 1, 0);
      prm_next(2);
      break;
    case 2:
      if (!(prm_next(1).kind == TK_SEP && g_tok.text == "=")) fail_value(g_tok);
      process_subs(w);
      break;
    case 3:
      perform(w.action, 1, 0);
      if (prm_next(1).kind == TK_SEP && g_tok.text == "=") process_subs(w);
      break;
    case 4: {
      if (!(prm_next(1).kind == TK_SEP && g_tok.text == "=")) fail_value(g_tok);
      Token rest;
      size_t end = g_text.find('\n', g_pos);
      if (end == std::string::npos) end = g_text.size();
      if (end == g_pos) fail();
      Opt_Value = g_text.substr(g_pos, end - g_pos);
      g_pos = end;
      perform(w.subs[0].action, 2, 0);
      prm_next(1);
      break;
    }
  }
  int flag = w.group >= 0 ? w.group : row;
  if (g_given[flag] && !w.repeat) prm_msg(1300);
  else if (!w.repeat) g_given[flag] = true;
}

static std::string recorded_text(size_t from, size_t to) {
  std::string s = g_text.substr(from, to > from ? to - from : 0);
  for (char &c : s)
    if (c == '\n') c = ' ';
  while (!s.empty() && is_space(s.back())) s.pop_back();
  return s;
}

// End-of-options fixes that tie options of one run together.
static void end_of_options() {
  COMINF *r = Prm.bound;
  if (r->libmk_file) r->logo = 0;
  if (r->language == 2) r->out_code = 2;
  if (r->extra_option_a & 0x2000) r->btpatch = 1;
  if (r->patch_k155 == 1) {
    r->fdivpatch = 1;
    r->btpatch = 1;
  }
  // Only an -optimize of this option run decides the debug-only flag, so a
  // leading -optimize=debug_only survives the source's own option run.
  if (r->optimize == 2) {
    r->optimize = 0;
    r->debug_only = 1;
  } else if (g_optimize_given && (r->optimize == 0 || r->optimize == 1)) {
    r->debug_only = 0;
  }
  g_optimize_given = false;
  if (r->cpp && r->cpp->ecpp && r->cpp->exception) prm_msg(3305, "exception");
  r->patch_pass = r->patch_mode == 1 ? 1 : 0;
  r->patch_pass_value = r->patch_mode == 2 ? 1 : 0;
  if (r->cpu_type == 3) {
    prm_msg(1304, "kxdf");
    r->cpu_type = 2;
  }
}

void prm_options() {
  if (g_given.size() < static_cast<size_t>(Opt_GroupCount > Opt_TableSize ? Opt_GroupCount : Opt_TableSize) + 1)
    g_given.assign(static_cast<size_t>(std::max(Opt_GroupCount, Opt_TableSize)) + 1, false);
  Token t = prm_next(2);
  while (t.kind == TK_SEP && t.skipped > 0 && t.text == "-") {
    size_t start = t.start;
    Opt_OptionStart = start;
    process_option();
    Prm.recorded.push_back(recorded_text(start, g_tok.kind == TK_END ? g_text.size() : g_tok.start));
    Prm.option_count++;
    t = g_tok;
  }
  std::fill(g_given.begin(), g_given.end(), false);
  end_of_options();
}

// ---- operand ----

static bool readable(const std::string &name) {
  FILE *f = File_Open(name.c_str(), "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}

static void banner_once() {
  COMINF *r = Prm.bound;
  if (r && r->logo && !Prm.banner_printed) {
    Banner_PrintLines();
    Prm.banner_printed = true;
  }
}

void prm_operand() {
  Token &t = g_tok;
  if (t.kind == TK_END) {
    banner_once();
    prm_msg(3025);
  }
  if (t.kind == TK_SEP || t.text.size() > 1024 || t.skipped == 0) fail();
  Prm.recorded.push_back(recorded_text(t.start, g_pos));  // as written, quotes included
  std::string name = t.text;
  std::string part = name.substr(Path_FileNameOffset(name));
  if (part.empty()) fail();
  COMINF *r = Prm.bound;
  Prm.operand_suffix.clear();
  Prm.operand_language = Prm.cxx_mode ? 1 : 0;
  auto cxx_suffix = [&]() {
    Prm.operand_language = 1;
    if (r->lang != 2) r->compiler = 1;
  };
  if (part.find('.') != std::string::npos) {
    prm_setstring(r->filename, name);
    if (!readable(name)) {
      banner_once();
      prm_msg(3019, name);
    }
    std::string suffix = name.substr(name.rfind('.'));
    if (suffix == ".cpp" || suffix == ".cc" || suffix == ".cp" || suffix == ".CC") cxx_suffix();
  } else {
    static const char *const cxx_first[] = {".cpp", ".cc", ".C", ".cp", ".c"};
    static const char *const c_first[] = {".c", ".cpp", ".cc", ".cp", ".CC"};
    const char *const *list = Prm.cxx_mode ? cxx_first : c_first;
    bool found = false;
    for (int i = 0; i < 5 && !found; ++i) {
      if (!readable(name + list[i])) continue;
      found = true;
      Prm.operand_suffix = list[i];
      if (!Prm.cxx_mode) {
        if (i == 0) r->compiler = 0;
        else cxx_suffix();
      }
    }
    prm_setstring(r->filename, name + Prm.operand_suffix);
    if (!found) {
      banner_once();
      prm_msg(3019, name);
    }
  }
  if (Str_OrEmpty(r->filename).size() > 1024) fail();
  Prm.option_count++;
}

// ---- subcommand files ----

// Index in Prm.args of the argument that holds a command-text offset: the
// newlines before it, less those of inserted texts, less the two that open
// the text and the one before the driver's blank element.
static size_t argument_at(size_t offset) {
  size_t newlines = 0;
  for (size_t i = 0; i < offset && i < g_text.size(); ++i)
    if (g_text[i] == '\n' && !prm_inside_inserted(i)) ++newlines;
  return newlines >= 3 ? newlines - 3 : SIZE_MAX;
}

bool prm_insertsubcommand(const std::string &name) {
  FILE *f = File_Open(name.c_str(), "r");
  if (!f) return false;
  if (Plat_OpenFileSize(f) > 2147483646) {
    std::fclose(f);
    prm_msg(3021);
  }
  std::string body;
  int c;
  while ((c = std::fgetc(f)) != EOF && c != 0xFF) body.push_back(static_cast<char>(c));
  // A name that opens but cannot be read (a directory) is no subcommand file.
  bool unreadable = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || unreadable) return false;
  std::string text;
  if (body.compare(0, 15, "#_USE_RECOMPILE") == 0) {
    size_t nl = body.find('\n');
    text = nl == std::string::npos ? std::string() : body.substr(nl + 1);
  } else {
    bool quoted = false;
    for (char ch : body) {
      if (ch == '"') quoted = !quoted;
      text.push_back(!quoted && (ch == ' ' || ch == '\t') ? '\n' : ch);
    }
  }
  // In the argument list the file's text takes the place of the argument
  // that named it (the C++ recompile files repeat the text, not the option).
  size_t arg = argument_at(Opt_OptionStart);
  if (arg < Prm.args.size()) Prm.args[arg] = {text, true};
  std::string inserted = "\n" + text;
  g_text.insert(g_pos, inserted);
  for (auto &r : g_inserted)
    if (r.first >= g_pos) {
      r.first += inserted.size();
      r.second += inserted.size();
    }
  g_inserted.emplace_back(g_pos, g_pos + inserted.size());
  Prm.subcommand_files.push_back(Path_FileName(name.c_str()));
  return true;
}
