// The command line: subcommand files, banner and log pre-scans, the input
// file list, the options and their values, the output names.  Options begin
// with '-'; on this host an argument that begins with '/' is a path.
// Command-line errors print their numbered line and end the run with 4.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "run.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace asmkx {

namespace {

// Turns the arguments of the command line into the run's options in A->opt, in several scans over
// one argument list. As_cmdline first replaces subcommand files by their items, then settles the
// banner, opens the log, finds the single input argument and at last hands the remaining arguments
// to parseOption from left to right. An argument dealt with by an early scan is emptied, so that
// the later scans pass over it. The helpers throw CmdError on bad input; As_cmdline catches it,
// prints the message for its number and returns 4, while 0 lets the run go on.
const char* kVersion = "7.01.02.000";

// Thrown by the helpers and turned into a message in As_cmdline. The number picks the text, with
// 30 as the general case; the name is printed with number 20 alone and may be empty otherwise.
struct CmdError {
  int number;
  std::string name;
};

// The banner: the version line and the notice lines, as standard output and
// the log file show them.
std::string bannerText() {
  std::string b = "KX SERIES ASSEMBLER V.";
  b += kVersion;
  b += "\nKestrix RISC engine assembler for the KX family of processors\n";
  b += "Two-pass assembler writing relocatable ELF objects\n";
  b += "\n";
  return b;
}

// The printed mark is set before the logo option is looked at, so a banner suppressed by NOLOGO
// also counts as done and later calls add nothing. The logo option therefore has to be settled
// before the first call.
void banner() {
  if (A->bannerPrinted) return;
  A->bannerPrinted = true;
  if (!A->opt.logo) return;
  A->out += bannerText();
}

// The text is collected in A->out like other output. Each table row has the option form, its
// meaning and, where the value needs explaining, a second line.
void help() {
  banner();
  std::string dashes(56, '-');
  char buf[256];
  std::snprintf(buf, sizeof buf, "           %s\n", dashes.c_str());
  A->out += buf;
  std::snprintf(buf, sizeof buf, "               %s\n", "HELP INFORMATION of Kestrix RISC engine ASSEMBLER");
  A->out += buf;
  std::snprintf(buf, sizeof buf, "           %s\n", dashes.c_str());
  A->out += buf;
  A->out += "1. Assembler specification:\n";
  A->out += "   asmkx [-option [...]] <filename> [-option [...]]\n";
  A->out += "2. Assembler options:\n";
  static const char* kHelp[][3] = {
      {"CPU=<cpu-type>", "Selects target CPU", "<cpu-type>:=={kxa|kxb|kxbf|kxd|kxe|kxdsp|kxddsp|kxg|kxgldsp|kxm|kxmfpu}"},
      {"Object[=<object-file-name>]", "Generates object file", nullptr},
      {"NOObject", "Doesn't generates object file", nullptr},
      {"[NO]Debug", "Generates debugging information", nullptr},
      {"ENdian={Big|Little}", "Selects object endian", nullptr},
      {"LISt[=<list-file-name>]", "Generates listing file", nullptr},
      {"NOLISt", "Doesn't generates listing file", nullptr},
      {"[NO]SOurce", "Outputs source program list", nullptr},
      {"[NO]CRoss_reference", "Outputs cross reference list", nullptr},
      {"[NO]SEction", "Outputs section data list", nullptr},
      {"[NO]SHow[=<output-item>[,[...]]]", "Specifies output item",
       "<output-item>:=={CONditionals|Definitions|CAlls|Expansions|CODe|TAB={4|8}}"},
      {"LINes=<line-number>", "Specifies listing page lines", nullptr},
      {"COlumns=<column-number>", "Specifies listing page columns", nullptr},
      {"Include=<include-path>[,[...]]", "Specifies include file directory", nullptr},
      {"ASsignA=<sub-option>[,[...]]", "Defines preprocessor variable", "<sub-option>:==<symbol>=<constant>"},
      {"ASsignC=<sub-option>[,[...]]", "Defines preprocessor variable", "<sub-option>:==<symbol>=<string>"},
      {"DEFine=<sub-option>[,[...]]", "Defines replacement symbol", "<sub-option>:==<symbol>=<string>"},
      {"EXPand[=<expanded-file-name>]", "Generates preprocessor output file", nullptr},
      {"ABort={Warning|Error}", "Selects abort error level", nullptr},
      {"SJIS|EUC|LATIN1", "Selects input character code", nullptr},
      {"OUtcode={SJIS|EUC}", "Selects output character code", nullptr},
      {"AUTO_literal", "Selects Auto-literal mode", nullptr},
      {"LITERAL={Pool|Branch|Jump|Return}", "Specifies literal pool output point", nullptr},
      {"SUBcommand=<sub-file-name>", "Specifies subcommand file name", nullptr},
      {"Round={Nearest|Zero}", "Selects round mode", nullptr},
      {"DENormalize={ON|OFF}", "Treats denormalized number", nullptr},
      {"[NO]LOGO", "Displays invocation message", nullptr},
      {"CHKMd", "Checks privileged instructions", nullptr},
      {"CHKTlb", "Checks LDTLB instruction", nullptr},
      {"CHKCache", "Checks cache instructions", nullptr},
      {"CHKDsp", "Checks DSP instructions", nullptr},
      {"CHKFpu", "Checks FPU instructions", nullptr},
      {"[NO]Exclude", "Delete unused import symbol", nullptr},
      {"CHKALIGN8", "Checks 8-byte alignment of .FDATA.D", nullptr},
      {"DIspsize={4|12}", "Selects displacement size", nullptr},
  };
  for (auto& h : kHelp) {
    std::snprintf(buf, sizeof buf, "  -%-37s%s\n", h[0], h[1]);
    A->out += buf;
    if (h[2]) {
      std::snprintf(buf, sizeof buf, "      %s\n", h[2]);
      A->out += buf;
    }
  }
}

// One accepted spelling. A word matches when its length lies between shortest and longest and it
// is a prefix of the name, so longest must not exceed the length of the name.
struct OptName {
  int shortest, longest;
  const char* name;
  int id;
};
// The ids are the case labels of parseOption, apart from 34, which expandSubcommands consumes, and
// 35, 48 and 49, which As_cmdline consumes. The first match wins, so the shortest lengths and the
// order keep abbreviations apart: D and DE mean DEBUG, DEF means DEFINE.
const OptName kOptions[] = {
    {1, 6, "OBJECT", 1},        {3, 8, "NOOBJECT", 2},       {3, 4, "LIST", 3},           {5, 6, "NOLIST", 4},
    {1, 5, "DEBUG", 5},         {3, 7, "NODEBUG", 6},        {2, 15, "CROSS_REFERENCE", 7}, {4, 17, "NOCROSS_REFERENCE", 8},
    {2, 6, "SOURCE", 11},       {4, 8, "NOSOURCE", 12},      {2, 7, "SECTION", 13},       {4, 9, "NOSECTION", 14},
    {2, 4, "SHOW", 15},         {4, 6, "NOSHOW", 16},        {3, 5, "LINES", 17},         {2, 7, "COLUMNS", 18},
    {2, 3, "CPU", 23},          {1, 7, "INCLUDE", 26},       {7, 7, "ASSIGNA", 27},       {3, 3, "ASA", 27},
    {7, 7, "ASSIGNC", 28},      {3, 3, "ASC", 28},           {3, 3, "EUC", 29},           {4, 4, "SJIS", 30},
    {3, 6, "EXPAND", 31},       {13, 13, "SECRET_OPTION", 32}, {2, 6, "ENDIAN", 33},      {3, 10, "SUBCOMMAND", 34},
    {3, 3, "LOG", 35},          {2, 5, "ABORT", 36},         {3, 6, "DEFINE", 37},        {4, 12, "AUTO_LITERAL", 38},
    {2, 7, "OUTCODE", 39},      {1, 5, "ROUND", 40},         {3, 11, "DENORMALIZE", 41},  {7, 7, "PRIVATE", 42},
    {9, 9, "EMULATION", 43},    {3, 9, "ERRORPATH", 44},     {7, 7, "LITERAL", 45},       {2, 10, "CHGINCPATH", 46},
    {6, 6, "LATIN1", 47},       {4, 4, "LOGO", 48},          {6, 6, "NOLOGO", 49},        {3, 10, "DEPENDENCY", 50},
    {4, 6, "CHKTLB", 51},       {4, 8, "CHKCACHE", 52},      {4, 5, "CHKMD", 53},         {4, 6, "CHKFPU", 54},
    {4, 6, "CHKDSP", 55},       {1, 7, "EXCLUDE", 56},       {3, 9, "NOEXCLUDE", 57},     {4, 9, "CHKALIGN8", 58},
    {2, 8, "DISPSIZE", 59},
};

// Expects a word already in upper case. Ids start at 1, which leaves 0 free to say that nothing
// matched.
int matchIn(const OptName* table, size_t n, const std::string& word) {
  for (size_t i = 0; i < n; i++) {
    const OptName& o = table[i];
    int len = int(word.size());
    if (len >= o.shortest && len <= o.longest && std::strncmp(o.name, word.c_str(), size_t(len)) == 0) return o.id;
  }
  return 0;
}

std::string upper(std::string s) {
  for (auto& c : s) c = char(std::toupper((unsigned char)c));
  return s;
}

// Splits an option argument into its word and what follows it.
void optWord(const std::string& arg, std::string* word, std::string* rest) {
  // Counting starts behind the '-'. The character that ends the word stays at the front of rest,
  // so callers can insist on '=': "-obj=a.obj" gives the word OBJ and the rest "=a.obj".
  size_t i = 1;
  while (i < arg.size() && arg[i] != ' ' && arg[i] != '-' && arg[i] != '/' && arg[i] != '=') i++;
  *word = upper(arg.substr(1, i - 1));
  *rest = arg.substr(i);
  // This applies in each scan that splits the argument, even in those that skip words they do not
  // know.
  if (word->size() > 21) throw CmdError{30, ""};
}

// Adds the default suffix to a file name that has none: with ".src", "prog" and "prog." both
// become "prog.src", while "prog.asm" stays as it is. Dots are counted in the last path component
// alone, so a dot in a directory name does no harm; two or more there are refused with 20.
std::string withSuffix(std::string name, const char* suffix) {
  size_t slash = name.find_last_of("/\\:");
  std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  size_t dots = 0;
  for (char c : last) dots += c == '.';
  if (dots > 1) throw CmdError{20, name};
  // The name already ends in the dot, so the suffix is added without its own.
  if (!last.empty() && last.back() == '.') return name + (suffix + 1);
  if (dots == 0) return name + suffix;
  return name;
}

// Takes off one enclosing pair of quotes. A quote at one end alone, or a string that is a single
// quote, is refused with 20.
std::string unquote(std::string s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  if (!s.empty() && (s.front() == '"' || s.back() == '"')) throw CmdError{20, s};
  return s;
}

// A value may be shortened down to one letter, so "l" selects LITTLE. The first entry that matches
// wins, and 0 means no match, so table values must not be 0.
int valueOf(const std::string& v, std::initializer_list<std::pair<const char*, int>> table) {
  std::string u = upper(v);
  for (auto& e : table) {
    std::string n = e.first;
    if (!u.empty() && u.size() <= n.size() && n.compare(0, u.size(), u) == 0) return e.second;
  }
  return 0;
}

// The limit of six digits keeps the sum inside an int; the range, with both ends included, is
// tested after that. Signs and blanks are refused like other non-digits.
int decimal(const std::string& v, int lo, int hi) {
  if (v.empty() || v.size() > 6) throw CmdError{30, ""};
  int n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') throw CmdError{30, ""};
    n = n * 10 + (c - '0');
  }
  if (n < lo || n > hi) throw CmdError{30, ""};
  return n;
}

// The constant of an ASSIGNA value: an optional radix prefix B', Q', D' or
// H', then at least one digit of the radix; the value must fit in 32 bits.
// Gives the value as the signed decimal text of its 32-bit two's complement.
std::string assignaConstant(const std::string& v) {
  if (v.size() > 255) throw CmdError{30, ""};
  unsigned radix = 10;
  size_t i = 0;
  // A quote in the second place marks a radix prefix; without one the text is read as decimal.
  if (v.size() >= 2 && v[1] == '\'') {
    switch (std::toupper((unsigned char)v[0])) {
      case 'B': radix = 2; break;
      case 'Q': radix = 8; break;
      case 'D': radix = 10; break;
      case 'H': radix = 16; break;
      default: throw CmdError{30, ""};
    }
    i = 2;
  }
  // Catches an empty value as well as a prefix with no digit behind it, such as H'.
  if (i >= v.size()) throw CmdError{30, ""};
  uint64_t n = 0;
  for (; i < v.size(); i++) {
    int c = std::toupper((unsigned char)v[i]);
    // A character that is no digit at all becomes 99, so the one comparison with the radix refuses
    // it together with digits too large for the radix.
    unsigned d = c >= '0' && c <= '9' ? unsigned(c - '0') : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10) : 99;
    if (d >= radix) throw CmdError{30, ""};
    n = n * radix + d;
    // Testing after each digit keeps n at 32 bits before the next multiplication, so the 64-bit
    // sum cannot wrap however long the text is.
    if (n > 0xFFFFFFFFull) throw CmdError{30, ""};
  }
  // H'FFFFFFFF becomes "-1" and H'7FFFFFFF becomes "2147483647".
  return std::to_string(int32_t(uint32_t(n)));
}

// Commas inside quotes do not split, and the quotes stay in the items for unquote to remove. The
// result has at least one item: an empty string gives one empty item, and a comma at the end gives
// an empty last one, which callers test for.
std::vector<std::string> splitCommas(const std::string& s) {
  std::vector<std::string> r;
  std::string cur;
  bool q = false;
  for (char c : s) {
    if (c == '"') q = !q;
    if (c == ',' && !q) {
      r.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  r.push_back(cur);
  return r;
}

// A file that can be opened for reading is accepted without opening it for writing, which would
// truncate it. Otherwise the name is tried by creating the file, and the empty file is removed
// again.
bool probeWritable(const std::string& name) {
  if (FILE* f = std::fopen(name.c_str(), "rb")) {
    std::fclose(f);
    return true;
  }
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  std::fclose(f);
  std::remove(name.c_str());
  return true;
}

// Applies one option to A->opt. Options are handled in the order given, so a later setting of the
// same field replaces an earlier one unless its case says otherwise.
void parseOption(const std::string& arg) {
  std::string word, rest;
  optWord(arg, &word, &rest);
  int id = matchIn(kOptions, sizeof kOptions / sizeof kOptions[0], word);
  if (!id) throw CmdError{30, ""};
  Options& o = A->opt;
  // Demands '=' with at least one character after it, and empties rest to show that the value was
  // taken. Cases with an optional value call it when rest is not empty.
  auto needValue = [&]() {
    if (rest.size() < 2 || rest[0] != '=') throw CmdError{30, ""};
    std::string v = rest.substr(1);
    rest.clear();
    return v;
  };
  auto noValue = [&]() {
    if (!rest.empty()) throw CmdError{30, ""};
  };
  switch (id) {
    case 1:
      o.object = 1;
      if (!rest.empty()) {
        std::string n = unquote(needValue());
        n = withSuffix(n, ".obj");
        if (!probeWritable(n)) throw CmdError{20, n};
        o.objectName = n;
      }
      // Preprocessor output switches the object off whichever option comes first: EXPAND sets 2
      // itself, and an OBJECT after it ends up at 2 here.
      if (o.expand) o.object = 2;
      break;
    case 2: noValue(); o.object = 2; break;
    case 3:
      o.list = 1;
      if (!rest.empty()) o.listName = withSuffix(unquote(needValue()), ".lis");
      break;
    case 4: noValue(); o.list = 2; break;
    case 5: noValue(); o.debug = 1; break;
    case 6: noValue(); o.debug = 2; break;
    case 7: noValue(); o.xref = 1; break;
    case 8: noValue(); o.xref = 2; break;
    case 11: noValue(); o.source = 1; break;
    case 12: noValue(); o.source = 2; break;
    case 13: noValue(); o.section = 1; break;
    case 14: noValue(); o.section = 2; break;
    // SHOW stores 1 and NOSHOW stores 2. Without a value the setting goes to entries 1 to 6; with
    // one, it goes to the named items and leaves the others alone.
    case 15: case 16: {
      uint8_t val = id == 15 ? 1 : 2;
      if (rest.empty()) {
        for (int i = 1; i <= 6; i++) o.show[i] = val;
        break;
      }
      std::string v = needValue();
      std::vector<std::string> items;
      // Several items need parentheses, as in (CODE,CALLS). The length test refuses an empty pair.
      if (!v.empty() && v[0] == '(') {
        if (v.back() != ')' || v.size() < 3) throw CmdError{30, ""};
        items = splitCommas(v.substr(1, v.size() - 2));
      } else {
        if (v.find(',') != std::string::npos && v.rfind("TAB", 0) != 0) throw CmdError{30, ""};
        items.push_back(v);
      }
      for (auto& it : items) {
        std::string u = upper(it);
        // TAB carries a width instead of an on or off state, so it is stored apart and treated
        // alike under SHOW and NOSHOW.
        if (u.rfind("TAB=", 0) == 0) {
          std::string n = u.substr(4);
          if (n == "4") o.showTab = 1;
          else if (n == "8") o.showTab = 2;
          else throw CmdError{30, ""};
          continue;
        }
        static const OptName kItems[] = {{3, 12, "CONDITIONALS", 1}, {2, 5, "CALLS", 3}, {1, 11, "DEFINITIONS", 4},
                                         {1, 10, "EXPANSIONS", 5},   {3, 4, "CODE", 6}};
        int item = matchIn(kItems, 5, u);
        if (!item) throw CmdError{30, ""};
        o.show[item] = val;
      }
      break;
    }
    // Besides the value, the given mark is set, which makes the .FORM directive leave the command
    // line's page size alone.
    case 17: o.lines = uint16_t(decimal(needValue(), 20, 255)); o.linesGiven = true; break;
    case 18: o.columns = uint16_t(decimal(needValue(), 79, 255)); o.columnsGiven = true; break;
    case 23: {
      std::string v = upper(needValue());
      // Processor names must be written in full, and several names may share one number. The same
      // numbers are used by the .CPU directive, so both tables have to agree.
      static const struct {
        const char* n;
        int k;
      } kCpu[] = {{"KXA", 1},   {"K100", 1}, {"KXB", 2},     {"K160", 2},    {"KXD", 3},  {"KXDF", 3},
                  {"KXDSP", 4}, {"KXE", 6},  {"KXBF", 7},    {"KXDDSP", 8},  {"KXMFPU", 10}, {"KXGLDSP", 11},
                  {"KXG", 12},  {"KXGL", 13}, {"KXM", 14}};
      int k = 0;
      for (auto& c : kCpu)
        if (v == c.n) k = c.k;
      if (!k) throw CmdError{30, ""};
      if (v == "KXDF") {
        banner();
        Ms_print("(0) : 884 (W) \"KXDF\" IS INTERPRETED AS \"KXD\"\n");
      }
      o.cpu = k;
      break;
    }
    case 26:
      for (auto& d : splitCommas(needValue())) {
        std::string dir = unquote(d);
        if (dir.empty()) throw CmdError{30, ""};
        o.includeDirs.push_back(dir);
      }
      break;
    case 27: case 28: case 37:
      for (auto& d : splitCommas(needValue())) {
        // The name is what precedes the first '=', from 1 to 32 characters; later '=' signs belong
        // to the value. "-ASA=N=H'10" defines N with the text "16".
        size_t eq = d.find('=');
        if (eq == std::string::npos || eq == 0 || eq > 32) throw CmdError{30, ""};
        std::string name = d.substr(0, eq);
        std::string val = id == 27 ? assignaConstant(d.substr(eq + 1)) : unquote(d.substr(eq + 1));
        // A name starts with a letter, '$' or '_' and goes on with these or digits; a single '$'
        // is refused.
        bool okName = std::isalpha((unsigned char)name[0]) || name[0] == '$' || name[0] == '_';
        for (char c : name) okName = okName && (std::isalnum((unsigned char)c) || c == '$' || c == '_');
        if (!okName || name == "$" || val.size() > 255) throw CmdError{30, ""};
        (id == 27 ? o.assignA : id == 28 ? o.assignC : o.defines).push_back({name, val});
      }
      break;
    case 29: case 30: case 47: {
      noValue();
      uint8_t c = id == 29 ? 2 : id == 30 ? 3 : 4;
      // Two different input codes contradict each other and are refused, while naming the same one
      // twice is accepted. The value 1 stands for no choice so far.
      if (o.inputCode != 1 && o.inputCode != c) throw CmdError{30, ""};
      o.inputCode = c;
      break;
    }
    case 31:
      o.expand = 1;
      o.object = 2;
      if (!rest.empty()) o.expandName = withSuffix(unquote(needValue()), ".exp");
      break;
    case 32:
      if (upper(needValue()) != "OBJECT") throw CmdError{30, ""};
      o.keepObject = true;
      break;
    case 33: {
      int v = valueOf(needValue(), {{"BIG", 1}, {"LITTLE", 2}});
      if (!v) throw CmdError{30, ""};
      o.endian = uint8_t(v);
      break;
    }
    case 36: {
      int v = valueOf(needValue(), {{"WARNING", 1}, {"ERROR", 2}});
      if (!v) throw CmdError{30, ""};
      o.abortLevel = uint8_t(v);
      break;
    }
    case 38: noValue(); o.autoLiteral = 1; break;
    case 39: {
      std::string v = upper(needValue());
      if (v == "EUC") o.outputCode = 1;
      else if (v == "SJIS") o.outputCode = 2;
      else throw CmdError{30, ""};
      break;
    }
    case 40: {
      int v = valueOf(needValue(), {{"ZERO", 1}, {"NEAREST", 2}});
      if (!v) throw CmdError{30, ""};
      o.round = uint8_t(v);
      break;
    }
    case 41: {
      std::string v = upper(needValue());
      if (v == "ON") o.denormalize = 1;
      else if (v == "OFF") o.denormalize = 2;
      else throw CmdError{30, ""};
      break;
    }
    case 42: noValue(); o.privateOpt = true; break;
    case 43: noValue(); o.emulation = true; break;
    case 44: noValue(); o.errorpath = true; break;
    case 45: {
      // The first LITERAL option drops the default points, and further ones add to the set.
      // POOL,JUMP gives 1 | 4 = 5, and Lp_afterBranch tests these bits.
      if (!o.literalGiven) o.literalPoints = 0;
      o.literalGiven = true;
      for (auto& v : splitCommas(needValue())) {
        int b = valueOf(v, {{"POOL", 1}, {"BRANCH", 2}, {"JUMP", 4}, {"RETURN", 8}});
        if (!b) throw CmdError{30, ""};
        o.literalPoints |= uint32_t(b);
      }
      break;
    }
    case 46: noValue(); o.chgincpath = true; break;
    case 50: {
      std::string n = unquote(needValue());
      // The file is created empty here, so a name that cannot be written is reported before
      // assembly starts.
      FILE* f = std::fopen(n.c_str(), "w");
      if (!f) throw CmdError{20, n};
      std::fclose(f);
      o.dependencyName = n;
      break;
    }
    case 51: noValue(); o.chktlb = true; break;
    case 52: noValue(); o.chkcache = true; break;
    case 53: noValue(); o.chkmd = true; break;
    case 54: noValue(); o.chkfpu = true; break;
    case 55: noValue(); o.chkdsp = true; break;
    case 56: noValue(); o.exclude = 1; break;
    case 57: noValue(); o.exclude = 2; break;
    case 58: noValue(); o.chkalign8 = true; break;
    case 59: {
      std::string v = needValue();
      if (v == "4") o.dispsize = 1;
      else if (v == "12") o.dispsize = 2;
      else throw CmdError{30, ""};
      break;
    }
    default:
      throw CmdError{30, ""};
  }
  // A backstop that refuses an option whose case left part of the argument unread.
  if (!rest.empty()) throw CmdError{30, ""};
}

// Replaces every SUBCOMMAND=file argument by the items of the file.
std::vector<std::string> expandSubcommands(int argc, char** argv) {
  // Arguments keep their order, and items from a subcommand file take the place of the option that
  // named it. The program name in argv[0] is skipped.
  std::vector<std::string> out;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a.size() > 1 && a[0] == '-') {
      std::string word, rest;
      optWord(a, &word, &rest);
      if (matchIn(kOptions, sizeof kOptions / sizeof kOptions[0], word) == 34) {
        if (rest.size() < 2 || rest[0] != '=') throw CmdError{30, ""};
        std::string name = unquote(rest.substr(1));
        Plat_FileContents contents;
        if (!contents.load(name.c_str())) throw CmdError{20, name};
        if (contents.size() > 65531) throw CmdError{40, ""};
        std::string text(contents.data(), contents.size());
        // Consecutive lines with file names are joined by commas into one argument, because
        // As_cmdline accepts a single input argument. The lines a.src, b.src and -debug become
        // "a.src,b.src" and "-debug".
        std::string files;
        size_t p = 0;
        // The end position is included so that a last line without a newline is still read; the
        // empty line after a final newline is skipped below.
        while (p <= text.size()) {
          size_t e = text.find('\n', p);
          if (e == std::string::npos) e = text.size();
          std::string line = text.substr(p, e - p);
          p = e + 1;
          while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
          size_t s = 0;
          while (s < line.size() && (line[s] == ' ' || line[s] == '\t')) s++;
          line = line.substr(s);
          if (line.empty()) continue;
          // one item per line: quotes group, nothing may follow the item
          std::string item;
          bool q = false;
          size_t k = 0;
          for (; k < line.size(); k++) {
            char c = line[k];
            if (c == '"') {
              // The quotes themselves are dropped; their effect is that blanks between them stay
              // in the item.
              q = !q;
              continue;
            }
            if (!q && (c == ' ' || c == '\t')) break;
            item += c;
          }
          for (; k < line.size(); k++)
            if (line[k] != ' ' && line[k] != '\t') throw CmdError{30, ""};
          if (item[0] == '-') {
            std::string w2, r2;
            optWord(item, &w2, &r2);
            // A subcommand file cannot name another one, so the expansion never nests.
            if (matchIn(kOptions, sizeof kOptions / sizeof kOptions[0], w2) == 34) throw CmdError{30, ""};
            // The names gathered so far go out before the option, which keeps the order of the
            // file.
            if (!files.empty()) {
              out.push_back(files);
              files.clear();
            }
            out.push_back(item);
          } else {
            if (!files.empty()) files += ',';
            files += item;
          }
        }
        if (!files.empty()) out.push_back(files);
        continue;
      }
    }
    out.push_back(a);
  }
  return out;
}

}  // namespace

// Fills A->opt and returns 0, or returns 4 when the run should end here, which includes a call
// without arguments. The scans depend on their order: the logo choice must precede the first
// banner, and the inputs are settled before the options are parsed.
int As_cmdline(int argc, char** argv) {
  Options& o = A->opt;
  try {
    std::vector<std::string> args = expandSubcommands(argc, argv);
    if (args.empty()) {
      help();
      return 4;
    }
    // banner choice
    for (auto& a : args) {
      if (a.size() < 2 || a[0] != '-') continue;
      std::string word, rest;
      optWord(a, &word, &rest);
      int id = matchIn(kOptions, sizeof kOptions / sizeof kOptions[0], word);
      if (id == 48 || id == 49) {
        if (!rest.empty()) throw CmdError{30, ""};
        // When both forms are given the last one counts.
        o.logo = id == 48;
        a.clear();
      }
    }
    banner();
    // log file
    for (auto& a : args) {
      if (a.size() < 2 || a[0] != '-') continue;
      std::string word, rest;
      optWord(a, &word, &rest);
      if (word == "LOG") {
        if (rest.size() < 2 || rest[0] != '=') throw CmdError{30, ""};
        std::string name = rest.substr(1);
        // These names denote a directory, so they are refused before the open is tried.
        if (name == "." || (name.size() >= 2 && name.substr(name.size() - 2) == "/.")) throw CmdError{20, name};
        A->log = std::fopen(name.c_str(), "w");
        if (!A->log) throw CmdError{20, name};
        // The log receives the banner text even under NOLOGO, which governs standard output alone.
        std::string b = bannerText();
        // The flush brings a write failure to light at once. The stream is closed and the pointer
        // cleared before the fatal error, so that nothing later writes to it.
        if (std::fwrite(b.data(), 1, b.size(), A->log) != b.size() || std::fflush(A->log) != 0) {
          std::fclose(A->log);
          A->log = nullptr;
          Er_fatal(934);
        }
        o.logName = name;
        a.clear();
      }
    }
    // the input-file argument
    int found = -1;
    for (size_t i = 0; i < args.size(); i++) {
      if (args[i].empty() || args[i][0] == '-') continue;
      // A second argument without '-' is refused; several input files have to be joined by commas
      // in one argument.
      if (found >= 0) throw CmdError{30, ""};
      found = int(i);
    }
    if (found < 0) throw CmdError{10, ""};
    for (auto& n : splitCommas(args[size_t(found)])) {
      std::string name = unquote(n);
      if (name.empty()) throw CmdError{30, ""};
      name = withSuffix(name, ".src");
      o.inputs.push_back(name);
    }
    {
      // splitCommas gives at least one item and empty names were refused, so the first input
      // exists. Its name without the suffix is the base for output names: "dir.d/prog.src" gives
      // "dir.d/prog", and a dot in the directory part alone cuts nothing.
      const std::string& first = o.inputs[0];
      size_t slash = first.find_last_of("/\\:");
      size_t dot = first.rfind('.');
      o.baseName = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? first.substr(0, dot) : first;
    }
    for (size_t i = 0; i < args.size(); i++) {
      if (int(i) == found || args[i].empty()) continue;
      parseOption(args[i]);
    }
    // character codes
    static const int kCode[5][3] = {{0, 0, 0}, {1, 2, 1}, {0, 0, 3}, {1, 2, 1}, {4, -1, -1}};
    // The row is the input code and the column the output code, 0 when none was given. A negative
    // entry is a pair that cannot be combined: LATIN1 input, row 4, allows no output code.
    int cm = kCode[o.inputCode][o.outputCode];
    if (cm < 0) throw CmdError{30, ""};
    o.codeMode = uint8_t(cm);
    // The preprocessor output must not overwrite an input. Resolved paths are compared when both
    // files exist, which also finds two spellings of one file; the plain names are compared in
    // each case, without regard to letter case.
    if (o.expand) {
      std::string e = o.expandName.empty() ? o.baseName + ".exp" : o.expandName;
      for (auto& in : o.inputs) {
        char a[4096], b[4096];
        if (realpath(in.c_str(), a) && realpath(e.c_str(), b) && strcasecmp(a, b) == 0) throw CmdError{30, ""};
        if (strcasecmp(in.c_str(), e.c_str()) == 0) throw CmdError{30, ""};
      }
    }
    // SOURCE_DATE_EPOCH, when set, is the time of the listing and the object
    std::time_t now;
    bool utc;
    if (!Plat_BuildTime(&now, &utc)) throw CmdError{50, ""};
    std::tm parts{};
    // The text is 14 digits, year to second. The preset value remains when the time cannot be
    // split into its parts.
    char dt[32] = "19700101000000";
    if (Plat_BuildTimeParts(now, utc, &parts)) std::strftime(dt, sizeof dt, "%Y%m%d%H%M%S", &parts);
    o.dateTime = dt;
    return 0;
  } catch (const CmdError& e) {
    // Prints the banner ahead of the message if the error came before the regular call; otherwise
    // this does nothing.
    banner();
    std::string line;
    switch (e.number) {
      case 10: line = "(0) : 10 (E) NO INPUT FILE SPECIFIED"; break;
      case 20: line = "(0) : 20 (E) CANNOT OPEN FILE " + e.name.substr(0, 260); break;
      case 40: line = "(0) : 40 (E) CANNOT ALLOCATE MEMORY"; break;
      case 50: line = "(0) : 50 (E) SOURCE_DATE_EPOCH IS NOT A DECIMAL NUMBER OF SECONDS"; break;
      default: line = "(0) : 30 (E) INVALID COMMAND PARAMETER"; break;
    }
    Ms_print(line + "\n");
    return 4;
  }
}

}  // namespace asmkx
