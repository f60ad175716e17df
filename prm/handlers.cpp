// Value checkers and special handlers of the option table: the options whose
// effect is more than storing a number or a constant (lists, file names,
// section names, message ranges, pass-through texts).
#include <cctype>
#include <cstring>
#include <map>

#include "cmn/bytes.h"
#include "cmn/fileio.h"
#include "cmn/path.h"
#include "cnt/drvlib.h"
#include "prm/prm.h"
#include "platform/fs.h"

namespace {

// Which field a keyword sub-option's value goes to, chosen by its hook.
char **g_pending_string = nullptr;
// Set by the Hook_Extra* functions and read by Opt_ExtraWord. It points into the record that was
// bound when the hook ran, so a later change of Prm.bound does not move it, and it stays set after
// use.
uint32_t *g_pending_word = nullptr;
// 1 to 4, set by Hook_Abs16 through Hook_Abs32 and copied into the abs_* fields by Opt_AbsArea,
// which reads 0 in a field as "not set yet".
int g_pending_abs = 0;
// True from Hook_Stuff until the first sub-option is stored, so that stuff_bit clears the old mask
// just once.
bool g_stuff_first = true;

// Refuses the empty text, signs and blanks, so a caller may hand an accepted text to strtol
// without meeting a negative number. The cast is needed because isdigit is undefined for negative
// char values.
bool all_digits(const char *t) {
  if (!*t) return false;
  for (; *t; ++t)
    if (!std::isdigit(static_cast<unsigned char>(*t))) return false;
  return true;
}

// With `dollar` set, '$' counts as a letter even in first place: "$G0" passes then and fails
// without it. The empty text is never an identifier.
bool identifier(const char *t, bool dollar) {
  auto first = [&](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (dollar && c == '$'); };
  auto rest = [&](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (dollar && c == '$'); };
  if (!*t || !first(*t)) return false;
  for (++t; *t; ++t)
    if (!rest(*t)) return false;
  return true;
}


// Does `word` agree with `full` over the shorter of the two?
bool agrees(const std::string &word, const char *full) {
  // Both abbreviations and overlong words agree: "inl" and "inlinexyz" both fit "inline". An empty
  // word would agree with everything, hence the test for n > 0.
  size_t n = std::min(word.size(), std::strlen(full));
  return n > 0 && word.compare(0, n, full, n) == 0;
}

// Kind-3 (option) entries stand first in the include list; their count is
// kept per record so that a later -include replaces only them.
std::map<const COMINF *, int> g_option_includes;

// Parses a message list "n[-m],..." into ranges; false on a syntax error.
bool parse_ranges(const std::string &text, std::vector<std::pair<int32_t, int32_t>> &out,
                  std::vector<std::string> *items = nullptr) {
  // Results are appended to `out` as they are found, so after a failure it may hold the ranges
  // before the error. "3,10-7" gives {3,3} and {7,10}, while `items` keeps the text as written,
  // "3" and "10-7".
  if (text.empty() || text[0] == '-') return false;
  size_t i = 0;
  while (i <= text.size()) {
    size_t start = i;
    int32_t lo = -1, hi = -1;
    bool range = false;
    std::string num;
    while (i < text.size() && text[i] != ',') {
      char c = text[i];
      if (std::isdigit(static_cast<unsigned char>(c))) {
        num.push_back(c);
      } else if (c == '-') {
        // A second '-' in one item, as in "1-2-3", or a '-' without a number before it is an
        // error.
        if (range || num.empty()) return false;
        range = true;
        lo = static_cast<int32_t>(std::strtol(num.c_str(), nullptr, 10));
        num.clear();
      } else {
        return false;
      }
      ++i;
    }
    if (num.empty()) return false;  // "-" at the end, or an empty item
    int32_t v = static_cast<int32_t>(std::strtol(num.c_str(), nullptr, 10));
    if (range) hi = v;
    else lo = hi = v;
    // Bounds may be given in either order; code that uses the ranges can rely on first <= second.
    if (lo > hi) std::swap(lo, hi);
    out.emplace_back(lo, hi);
    if (items) items->push_back(text.substr(start, i - start));
    if (i >= text.size()) break;
    ++i;  // the ','
    if (i >= text.size()) return false;  // a list may not end in ','
  }
  return true;
}

}  // namespace

// ---- checkers ----

bool Chk_Decimal(const char *text, int mode, int32_t min, int32_t max, int32_t extra) {
  // Shared decimal checker for the table rows and Chk_Tab. Leading zeros are dropped before the
  // length is tested, so "00000012" is read as 12 and not refused for its eight digits.
  if (!all_digits(text)) return false;
  while (*text == '0' && text[1]) ++text;
  // Seven digits at most, so the largest value is 9999999 and the cast to int32_t cannot overflow.
  if (std::strlen(text) > 7) return false;
  int32_t v = static_cast<int32_t>(std::strtol(text, nullptr, 10));
  bool ok;
  // Mode 1 wants exactly `min`, mode 2 the inclusive range, mode 3 the range or the single value
  // `extra`; other modes take whatever passed the tests above.
  switch (mode) {
    case 1: ok = v == min; break;
    case 2: ok = v >= min && v <= max; break;
    case 3: ok = (v >= min && v <= max) || v == extra; break;
    default: ok = true; break;
  }
  // Opt_Number keeps its earlier value when the text is refused.
  if (ok) Opt_Number = v;
  return ok;
}

// The 32-bit pattern is kept in the signed Opt_Number, so FFFFFFFF is held as -1; Opt_ExtraWord
// casts it back to unsigned.
bool Chk_Hex(const char *text, int, int32_t, int32_t, int32_t) {
  if (!*text) return false;
  uint32_t v = 0;
  if (!Hex_FromString(text, &v)) return false;
  Opt_Number = static_cast<int32_t>(v);
  return true;
}

bool Chk_Any(const char *, int, int32_t, int32_t, int32_t) { return true; }

// Only the length is judged, 1 to 1024 bytes; whether the file exists is not looked at here.
bool Chk_FileName(const char *text, int, int32_t, int32_t, int32_t) {
  size_t n = std::strlen(text);
  return n > 0 && n <= 1024;
}

bool Chk_Identifier(const char *text, int, int32_t, int32_t, int32_t) { return identifier(text, false); }

// '$' is allowed in names, but three names are refused outright. Excess length is treated
// differently from Chk_TbrName: it raises message 2710 here instead of making the checker return
// false.
bool Chk_SectionName(const char *text, int, int32_t, int32_t, int32_t) {
  if (!identifier(text, true)) return false;
  if (!std::strcmp(text, "$G0") || !std::strcmp(text, "$G1") || !std::strcmp(text, "$")) return false;
  if (std::strlen(text) > 8192) prm_msg(2710);
  return true;
}

// Unlike a section name, the empty text is accepted.
bool Chk_TbrName(const char *text, int, int32_t, int32_t, int32_t) {
  if (std::strlen(text) > 8192) return false;
  return !*text || identifier(text, true);
}

// With min and max both 4 and 8 as the extra value, mode 3 accepts exactly 4 and 8.
bool Chk_Tab(const char *text, int, int32_t, int32_t, int32_t) {
  return Chk_Decimal(text, 3, 4, 4, 8);
}

// Case is ignored and abbreviations count, so "INL" stores 4. Opt_DivisionMode then copies
// Opt_Number into the record.
bool Chk_DivisionMode(const char *text, int, int32_t, int32_t, int32_t) {
  std::string w = text;
  for (char &c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Only the first characters, up to the keyword's length, are compared.
  if (agrees(w, "inline")) Opt_Number = 4;
  else if (agrees(w, "runtime")) Opt_Number = 5;
  else return false;
  return true;
}

// Stores the area's index, 0 to 5. The order of `areas`, of `letters` and of the field table in
// Opt_AbsArea must stay the same, with "all" last as 5.
bool Chk_AbsArea(const char *text, int, int32_t, int32_t, int32_t) {
  static const char *const areas[] = {"prog", "cons", "data", "bss", "run", "all"};
  std::string w = text;
  for (char &c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Needed before strchr: for an empty word w[0] is '\0', which strchr finds at the end of
  // `letters`, giving index 6, outside `areas`.
  if (w.empty()) return false;
  const char *letters = "pcdbra";
  // The areas all begin with different letters, so the first letter leaves one candidate and
  // agrees() checks the rest: "co" gives 1, "cx" is refused.
  const char *p = std::strchr(letters, w[0]);
  if (!p) return false;
  int area = static_cast<int>(p - letters);
  if (!agrees(w, areas[area])) return false;
  Opt_Number = area;
  return true;
}

// Checks the syntax only and drops the ranges; Opt_NoMessageList parses the same text again to
// store them.
bool Chk_MessageList(const char *text, int, int32_t, int32_t, int32_t) {
  std::vector<std::pair<int32_t, int32_t>> r;
  return parse_ranges(text, r);
}

// A subcommand option that itself stands in inserted text is refused, so files do not nest. The
// insertion comes last, after the name has passed, and its result decides the check.
bool Chk_SubcommandFile(const char *text, int, int32_t, int32_t, int32_t) {
  if (prm_inside_inserted(Opt_OptionStart)) return false;
  if (!Chk_FileName(text, 0, 0, 0, 0)) return false;
  return prm_insertsubcommand(text);
}

// ---- output, listing, source and message options ----

void Opt_ListFileName() { prm_setstring(Prm.bound->original_list_file, Opt_Value); }
void Opt_ObjectFileName() { prm_setstring(Prm.bound->object_file_name, Opt_Value); }

// Empties the macro list, so that the names appended next do not join those of an earlier option.
// Nodes and strings are released with free, so whatever fills the list must allocate with malloc.
// `next` is read before its node is freed.
void Hook_Define() {
  COMINF *r = Prm.bound;
  for (CominfString *n = r->macro; n;) {
    CominfString *next = n->next;
    std::free(n->string);
    std::free(n);
    n = next;
  }
  r->macro = nullptr;
}

// A name given without a value is defined as 1, as a host compiler's -DNAME
// is: build systems pass a bare definition that way (CMake's
// target_compile_definitions does), and sources test it with #if NAME.  The
// empty value stays for the target macros, which are only tested with #ifdef.
void Opt_DefineName() { Cominf_AppendString(&Prm.bound->macro, (Opt_Value + "=1").c_str()); }

// Completes the entry that Opt_DefineName has just appended, so it must run after it. The text up
// to and including the first '=' is kept and the default 1 replaced: "SIZE=1" with the value 20
// becomes "SIZE=20".
void Opt_DefineValue() {
  CominfString *last = Prm.bound->macro;
  while (last && last->next) last = last->next;
  // The lines below dereference `last`, so they rely on this message not returning.
  if (!last) prm_msg(4033);
  const char *equals = std::strchr(last->string, '=');
  std::string text = std::string(last->string, equals ? equals + 1 - last->string : std::strlen(last->string)) + Opt_Value;
  // The old string is freed only now because the new text was copied out of it.
  std::free(last->string);
  last->string = Cominf_StrDup(text.c_str());
}

// Removes the first n nodes, which are those that Opt_IncludeDir added; directories from elsewhere
// stand behind them and stay. A record not yet in the map counts as 0.
void Hook_Include() {
  COMINF *r = Prm.bound;
  int n = g_option_includes[r];
  for (int i = 0; i < n && r->include_dir; ++i) {
    CominfIncludeDir *d = r->include_dir;
    r->include_dir = d->next;
    std::free(d->string);
    std::free(d);
  }
  g_option_includes[r] = 0;
}

void Opt_IncludeDir() {
  COMINF *r = Prm.bound;
  int &n = g_option_includes[r];
  CominfIncludeDir **at = &r->include_dir;
  // Steps past the option entries to insert behind them and before the rest: with A and B from
  // options and X from elsewhere, a new C gives A, B, C, X and the count becomes 3.
  for (int i = 0; i < n && *at; ++i) at = &(*at)->next;
  CominfIncludeDir *d = prm_node(CominfIncludeDir{*at, Cominf_StrDup(Plat_WithSeparator(Opt_Value).c_str())});
  *at = d;
  ++n;
}

// The count lives outside the record, keyed by its address, so copying a COMINF does not carry it
// along. Without this call Hook_Include would remove too few or too many entries from the copy.
void prm_copyincludecount(const COMINF *from, const COMINF *to) { g_option_includes[to] = g_option_includes[from]; }
int prm_includecount(const COMINF *r) { return g_option_includes[r]; }
void prm_setincludecount(const COMINF *r, int n) { g_option_includes[r] = n; }

void Opt_PreInclude() {
  // The limit also keeps the length within the int16_t field of the node.
  if (Opt_Value.size() > 1024) prm_msg(3305, Opt_Value);
  CominfPreInclude **at = &Prm.bound->pre_include_file_name;
  while (*at) at = &(*at)->next;
  *at = prm_node(CominfPreInclude{nullptr, Cominf_StrDup(Opt_Value.c_str()), static_cast<int16_t>(Opt_Value.size())});
}

void Opt_PreprocessorFile() { prm_setstring(Prm.bound->cpp->preprocess_file, Opt_Value); }

// The ranges join those already in the list, so several options add up.
void Opt_NoMessageList() {
  std::vector<std::pair<int32_t, int32_t>> ranges;
  if (!parse_ranges(Opt_Value, ranges)) prm_msg(3305, Opt_Value);
  Prm.bound->information = 1;
  for (auto &r : ranges) Cominf_AppendRange(&Prm.bound->nomessage, r.first, r.second);
}

void Opt_LogFile() { prm_setstring(Prm.bound->log_file_name, Opt_Value); }
void Opt_LibmkFile() { prm_setstring(Prm.bound->libmk_file, Opt_Value); }

// -dependfile alone asks for the rule beside the object (its name resolved
// with the object's, as an empty name); -dependfile=<file> names the file.
void Opt_DependFile() {
  if (!Prm.bound->dependency_file) prm_setstring(Prm.bound->dependency_file, "");
}
void Opt_DependFileName() { prm_setstring(Prm.bound->dependency_file, Opt_Value); }

// -prefix_map=<old>=<new>: every entry is kept, in the given order (the
// first that fits a path maps it).
void Opt_PrefixMap() {
  size_t eq = Opt_Value.find('=');
  // The old part may not be empty, but the new one may: "/src=" is kept.
  if (eq == std::string::npos || eq == 0 || Opt_Value.size() > 1024) prm_msg(3305, Opt_Value);
  Cominf_AppendString(&Prm.bound->prefix_map, Opt_Value.c_str());
}

void Opt_Help() { prm_exit(32); }

// Puts the listing fields back to fixed values, so that sub-options start from the same state each
// time.
void Hook_Show() {
  COMINF *r = Prm.bound;
  r->list_file_info = 6;
  r->list_file_width = 0;
  r->list_file_length = 0;
  r->tab_clum_number = 8;
}

void Hook_Lang() {
  if (Prm.cxx_mode) prm_msg(3305, "lang");
}

// change_message: reads the command text itself (its syntax has levels,
// numbers and ranges that the generic rows cannot express).
static bool catalogue_index(std::vector<int32_t> &numbers) {
  // Collects the message numbers of the catalogue into `numbers` in file order. The four bytes at
  // the start must be readable but are not used.
  if (Prm.system_dir.empty()) prm_msg(3321, "KXC_LIB");
  std::string name = Prm.system_dir + "kxcerr.off";
  FILE *f = File_Open(name.c_str(), "rb");
  if (!f) prm_msg(3300, name);
  unsigned char b[8];
  if (std::fread(b, 1, 4, f) != 4) {
    std::fclose(f);
    prm_msg(3302);
  }
  // Each record is eight bytes, of which only the first four, the number, are kept. A short read
  // ends the loop, and ferror then tells a read error from the end of the file.
  while (std::fread(b, 1, 8, f) == 8)
    numbers.push_back(static_cast<int32_t>(Bytes_Get32(b)));
  if (std::ferror(f)) prm_msg(3302);
  if (std::fclose(f) != 0) prm_msg(3301);
  return true;
}

static void check_change_item(int32_t lo, int32_t hi, const std::string &item, std::vector<int32_t> &index,
                              bool &index_read) {
  // Numbers from 5001 to 6064 are accepted without consulting the catalogue.
  bool inside_lo = lo >= 5001 && lo <= 6064, inside_hi = hi >= 5001 && hi <= 6064;
  if (inside_lo && inside_hi) return;
  // The item overlaps that block without lying inside it, as 5000-5003 does.
  if ((lo <= 6064 && hi >= 5001)) prm_msg(2022, item);
  // The catalogue is read at most once per option, and only when an item outside the block needs
  // it.
  if (!index_read) {
    catalogue_index(index);
    index_read = true;
  }
  if (lo != hi) {
    // A range is compared only with the first and last catalogue numbers, which relies on the file
    // being in ascending order; gaps inside are accepted. A single number must be present itself.
    if (index.empty() || lo < index.front() || hi > index.back()) prm_msg(2021, item);
    if (hi >= 2000) prm_msg(2022, item);
  } else {
    bool found = false;
    for (int32_t n : index) found = found || n == lo;
    if (!found) prm_msg(2021, item);
    if (lo >= 2000) prm_msg(2022, item);
  }
}

// Takes the rest of the line from the current position. For "=w=1-5,8,error" the first round reads
// level 2 with the list "1-5,8" and appends {1,5} and {8,8}; the second reads the bare word
// "error" and appends an entry for level 3 without numbers.
void Opt_ChangeMessage() {
  const std::string &text = prm_text();
  size_t pos = prm_position();
  size_t end = text.find('\n', pos);
  if (end == std::string::npos) end = text.size();
  std::string s = text.substr(pos, end - pos);
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The lower-cased copy is for comparing; messages quote the text as the user wrote it.
  std::string whole = text.substr(pos, end - pos);
  if (s.empty() || s[0] != '=') prm_msg(3305, whole);
  COMINF *r = Prm.bound;
  std::vector<int32_t> index;
  bool index_read = false;
  size_t i = 1;
  for (;;) {
    size_t w_end = s.find_first_of("=,", i);
    if (w_end == std::string::npos) w_end = s.size();
    std::string word = s.substr(i, w_end - i);
    uint16_t level;
    const char *full;
    if (word.empty()) prm_msg(3305, whole);
    switch (word[0]) {
      case 'i': level = 1; full = "information"; break;
      case 'w': level = 2; full = "warning"; break;
      case 'e': level = 3; full = "error"; break;
      default: prm_msg(3305, whole); return;
    }
    if (!agrees(word, full)) prm_msg(3305, whole);
    i = w_end;
    // A level word without a list. What follows its comma must be another level word, so "w,5" and
    // a trailing comma are errors.
    if (i >= s.size() || s[i] == ',') {
      if (i < s.size() && (i + 1 >= s.size() || !std::strchr("eiw", s[i + 1]))) prm_msg(3305, whole);
      // An entry without numbers carries its level in the last argument and 0 in the place used by
      // listed entries, which is how the overlap test below can pass over it.
      Cominf_AppendChangeMessage(&r->change_message_list, 0, 0, 0, level);
      if (i >= s.size()) break;
      ++i;
      continue;
    }
    ++i;  // the '='
    size_t cut = s.size();
    // A comma may separate two numbers or end the list; the character after it decides. A letter
    // e, i or w starts the next level word, a digit continues the list, and anything else, the end
    // of the text included, is an error.
    for (size_t k = i; k < s.size(); ++k) {
      if (s[k] != ',') continue;
      char next = k + 1 < s.size() ? s[k + 1] : '\0';
      if (next && std::strchr("eiw", next)) {
        cut = k;
        break;
      }
      if (!std::isdigit(static_cast<unsigned char>(next))) prm_msg(3305, whole);
    }
    std::string list = s.substr(i, cut - i);
    std::vector<std::pair<int32_t, int32_t>> ranges;
    std::vector<std::string> items;
    if (list.empty() || !std::isdigit(static_cast<unsigned char>(list[0])) || !parse_ranges(list, ranges, &items))
      prm_msg(3305, whole);
    for (size_t k = 0; k < ranges.size(); ++k) {
      check_change_item(ranges[k].first, ranges[k].second, items[k], index, index_read);
      // Runs before the append, so an item is not compared with itself. Earlier items and options
      // still in the list are: after 1-5 a later 3 overlaps, since 3 <= 5 and 3 >= 1. One message
      // per item is enough, hence the break.
      for (CominfChangeMessage *e = r->change_message_list; e; e = e->next)
        if (e->level != 0 && ranges[k].first <= e->to && ranges[k].second >= e->from) {
          prm_msg(1308, items[k]);
          break;
        }
      Cominf_AppendChangeMessage(&r->change_message_list, ranges[k].first, ranges[k].second, level, 0);
    }
    if (cut >= s.size()) break;
    i = cut + 1;
  }
  r->change_message = 1;
  // Moves the reading position past the text handled here, so that the general parser does not
  // read it again.
  prm_setposition(end);
}

// ---- target, floating point, sections and addressing ----

void Opt_DivisionMode() { Prm.bound->division = static_cast<int8_t>(Opt_Number); }

// All four names return to their defaults first, so a sub-option that is not given leaves its
// default and not a name from an earlier option.
void Hook_Section() {
  COMINF *r = Prm.bound;
  prm_setstring(r->p_section_name, "P");
  prm_setstring(r->c_section_name, "C");
  prm_setstring(r->d_section_name, "D");
  prm_setstring(r->b_section_name, "B");
}
void Hook_SectionP() { g_pending_string = &Prm.bound->p_section_name; }
void Hook_SectionC() { g_pending_string = &Prm.bound->c_section_name; }
void Hook_SectionD() { g_pending_string = &Prm.bound->d_section_name; }
void Hook_SectionB() { g_pending_string = &Prm.bound->b_section_name; }
// Writes to the field chosen by the latest hook and does nothing if none has run. The -zemgen
// hooks set the same pointer, so the matching hook must run directly before this.
void Opt_SectionName() {
  if (g_pending_string) prm_setstring(*g_pending_string, Opt_Value);
}

void Hook_Abs16() { g_pending_abs = 1; }
void Hook_Abs20() { g_pending_abs = 2; }
void Hook_Abs28() { g_pending_abs = 3; }
void Hook_Abs32() { g_pending_abs = 4; }

void Opt_AbsArea() {
  COMINF *r = Prm.bound;
  // Indexed by the area number from Chk_AbsArea: 0 to 4 pick one field, and 5 stands for all of
  // them.
  uint8_t *fields[5] = {&r->abs_p, &r->abs_c, &r->abs_d, &r->abs_b, &r->abs_r};
  int area = Opt_Number;
  if (area == 5) {
    bool any = false;
    for (uint8_t *f : fields) any = any || *f != 0;
    // Message 1300 is given once, however many areas were set before, ahead of the new value being
    // stored in every field.
    if (any) prm_msg(1300);
    for (uint8_t *f : fields) *f = static_cast<uint8_t>(g_pending_abs);
    return;
  }
  if (*fields[area] != 0) prm_msg(1300);
  *fields[area] = static_cast<uint8_t>(g_pending_abs);
}

void Opt_TbrName() {
  COMINF *r = Prm.bound;
  // Only one name is allowed. A node that exists without a text is filled in rather than replaced.
  if (r->tbr_list && r->tbr_list->text) prm_msg(3305, Opt_Value);
  if (!r->tbr_list) r->tbr_list = prm_node(CominfTbr{nullptr, 4, 0, nullptr, {0, 0}});
  r->tbr_list->text = Cominf_StrDup(Opt_Value.c_str());
  r->tbr_list->length = static_cast<int16_t>(Opt_Value.size());
}

// Arms the reset only; the mask itself is untouched until a sub-option arrives.
void Hook_Stuff() { g_stuff_first = true; }
static void stuff_bit(uint8_t bit) {
  COMINF *r = Prm.bound;
  // The first sub-option discards the earlier mask and later ones add to it: const and bss
  // together give 1 | 4 = 5.
  if (g_stuff_first) r->stuff = 0;
  g_stuff_first = false;
  r->stuff = static_cast<uint8_t>(r->stuff | bit);
}
void Opt_StuffConst() { stuff_bit(1); }
void Opt_StuffData() { stuff_bit(2); }
void Opt_StuffBss() { stuff_bit(4); }

void Opt_NoAlign16() {
  Prm.bound->align16 = 0;
  Prm.bound->align_mode = 0;
}

// ---- code generation, DSP and patches ----

void Opt_Dspc() { Prm.bound->dsp_option |= 2; }
// The DSP options are separate bits of one field and are OR-ed in, so their order does not matter
// and none clears another.
void Opt_FixedMax() { Prm.bound->dsp_option |= 4; }
void Opt_FixedNoround() { Prm.bound->dsp_option |= 8; }
void Opt_FixedConst() { Prm.bound->dsp_option |= 16; }

void Opt_PatchListFile() { prm_setstring(Prm.bound->patchlist_file, Opt_Value); }

// Drops the patches of an earlier option before new ones are appended.
void Hook_AvoidBug() {
  COMINF *r = Prm.bound;
  for (CominfPatch *p = r->avoid_bug_number; p;) {
    CominfPatch *next = p->next;
    std::free(p->name);
    std::free(p);
    p = next;
  }
  r->avoid_bug_number = nullptr;
}
// Stores nothing: the list entry needs name and number together, and Opt_AvoidBugNumber appends it
// with the name from Opt_SubText.
void Opt_AvoidBugName() {}
void Opt_AvoidBugNumber() { Cominf_AppendPatch(&Prm.bound->avoid_bug_number, Opt_SubText.c_str(), Opt_Number); }

// ---- optimization ----

void Hook_Map() { Prm.bound->map_only = 1; }
void Opt_MapFile() { prm_setstring(Prm.bound->map_file, Opt_Value); }

void Opt_FileInline() {
  CominfFileInline **at = &Prm.bound->file_inline;
  while (*at) at = &(*at)->next;
  *at = prm_node(CominfFileInline{nullptr, Cominf_StrDup(Opt_Value.c_str()), nullptr, 0});
}

// Kept in Prm itself and not in the bound record, unlike the file names of Opt_FileInline.
void Opt_FileInlinePath() { Prm.file_inline_path.push_back(Plat_WithSeparator(Opt_Value)); }

// ---- C++, MISRA, pass-through and internal ----

void Opt_We() {
  // The negative form only clears the flag and is not passed on. The two positive forms set the
  // flag and, like any other text, also go to the front end's list.
  CominfCpp *c = Prm.bound->cpp;
  if (Opt_Value == "--no_auto_instantiation") {
    c->flag = 0;
    return;
  }
  if (Opt_Value == "--auto_instantiation" || Opt_Value == "-T") c->flag = 1;
  Cominf_AppendString(&c->cpp_front_end_options, Opt_Value.c_str());
}

void Opt_Wb() { Cominf_AppendString(&Prm.bound->back_end_options, Opt_Value.c_str()); }

void Opt_Wm() {
  const std::string &v = Opt_Value;
  size_t start = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    // '=' separates the options, but one at the very end belongs to the last item: "a=b=" gives
    // "a" and "b=". An empty value adds nothing.
    if (v[i] == '=' && i + 1 < v.size()) {
      Cominf_AppendString(&Prm.bound->rule_checker_options, v.substr(start, i - start).c_str());
      start = i + 1;
    }
  }
  if (start < v.size()) Cominf_AppendString(&Prm.bound->rule_checker_options, v.substr(start).c_str());
}

void Opt_Wx() { Cominf_AppendString(&Prm.bound->prepass_options, Opt_Value.c_str()); }

void Hook_ZemgenMem0() { g_pending_string = &Prm.bound->prepass_mem0; }
void Hook_ZemgenMem1() { g_pending_string = &Prm.bound->prepass_mem1; }
void Hook_ZemgenTarget() { g_pending_string = &Prm.bound->prepass_target; }
void Opt_ZemgenText() {
  if (g_pending_string) prm_setstring(*g_pending_string, Opt_Value);
}

// Adds one more option to a single command string. With "-misra all" stored, the tag -ruledef and
// the value "a=b" give "-misra all -ruledef a b"; only the first '=' becomes a blank.
static void misra_text(const char *tag) {
  COMINF *r = Prm.bound;
  std::string old = Str_OrEmpty(r->misra_option);
  std::string text = old.empty() ? std::string(tag) + " " : old + " " + tag + " ";
  std::string value = Opt_Value;
  size_t eq = value.find('=');
  if (eq != std::string::npos) value[eq] = ' ';
  prm_setstring(r->misra_option, text + value);
}
void Opt_Misra() { misra_text("-misra"); }
void Opt_Misra1998() { misra_text("-misra1998"); }
void Opt_Misra2004() { misra_text("-misra2004"); }
void Opt_MisraGroup() { misra_text("-ruledef"); }
void Opt_ReportMisraFile() { prm_setstring(Prm.bound->misra_file, Opt_Value); }

void Opt_IgnoreFilesMisra() {
  COMINF *r = Prm.bound;
  // `old` is a copy, so it stays valid while the field is replaced. Repeated options join their
  // lists with a comma.
  std::string old = Str_OrEmpty(r->ignore_files_misra);
  prm_setstring(r->ignore_files_misra, old.empty() ? Opt_Value : old + "," + Opt_Value);
}

void Hook_Extra() {
  COMINF *r = Prm.bound;
  r->extra_option_c = r->extra_option_f = r->extra_option_m = r->extra_option_b = 0;
  r->extra_option_g = r->extra_option_p = r->extra_option_a = 0;
  std::free(r->extra_option_t);
  // Cleared after the free so that the record does not keep a dangling pointer for Opt_ExtraTemp
  // to find.
  r->extra_option_t = nullptr;
}
void Hook_ExtraC() { g_pending_word = &Prm.bound->extra_option_c; }
void Hook_ExtraF() { g_pending_word = &Prm.bound->extra_option_f; }
void Hook_ExtraM() { g_pending_word = &Prm.bound->extra_option_m; }
void Hook_ExtraB() { g_pending_word = &Prm.bound->extra_option_b; }
void Hook_ExtraG() { g_pending_word = &Prm.bound->extra_option_g; }
void Hook_ExtraP() { g_pending_word = &Prm.bound->extra_option_p; }
void Hook_ExtraA() { g_pending_word = &Prm.bound->extra_option_a; }
void Opt_ExtraWord() {
  if (g_pending_word) *g_pending_word = static_cast<uint32_t>(Opt_Number);
}
void Opt_ExtraTemp() { prm_setstring(Prm.bound->extra_option_t, Opt_Value); }

// -ws is the driver's way of passing a whole command line in a file: it must
// be the only argument, so it may not follow an option or operand, nor stand
// in inserted text.
void Hook_Ws() {
  // The count must not yet include -ws itself when this runs, or the option would refuse itself.
  if (prm_inside_inserted(Opt_OptionStart) || Prm.option_count > 0) prm_msg(3305, "ws");
}

// The value of -ws is the rest of the command text; an option that starts
// before the start of any argument position has arguments after it.  The
// positions are needed only for this one check.
bool Chk_Ws(const char *text, int, int32_t, int32_t, int32_t) {
  bool refused = false;
  for (const auto &entry : Prm.arg_positions) refused = refused || Opt_OptionStart < entry.second;
  // The positions are dropped whether the check passes or not, so nothing after this may depend on
  // them.
  Prm.arg_positions.clear();
  if (refused) return false;
  // Because the value runs to the end of the command text, blanks or a line end may follow the
  // name; they are cut before the length check.
  std::string name = text;
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
  if (!Chk_FileName(name.c_str(), 0, 0, 0, 0)) return false;
  return prm_insertsubcommand(name);
}

// Goes to the same list as the -We texts, so their order on the command line is kept.
void Opt_NoLine() { Cominf_AppendString(&Prm.bound->cpp->cpp_front_end_options, "-P"); }
