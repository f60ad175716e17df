// The #pragma dispatcher, the name-list pragmas and the line pragmas.
//
// A pragma line is read token by token from the directive text.  The pragma
// word selects a row of the dispatcher, which first checks that the pragma is
// available on the selected target.  The name-list pragmas share one reader:
// a list of names, plain or in parentheses, each optionally followed by a
// clause; every name is checked against the other lists and against what is
// already declared before its record is appended.  Value clauses may be
// written with macros: their text is expanded and read again as tokens.
#include "frt/pragma.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "cmn/demangle.h"
#include "frt/lexer.h"
#include "frt/symtab.h"
#include "frt/tyblk.h"

std::list<AsmBlockRec> prg_asm_blocks;

namespace {

// ---- the lists ----------------------------------------------------------------------
std::list<PrgInterrupt> g_interrupt;
std::list<PrgName> g_gbr, g_regsave, g_abs, g_globreg, g_align8, g_align32, g_off10, g_ifunc,
    g_isr, g_align4, g_inline, g_inlasm, g_address;
std::list<PrgEntry> g_entry;
std::list<PrgTbr> g_tbr;
std::list<TbrSection> g_tbrsec;

template <class T>
T* find_in(std::list<T>& l, const char* name, long length) {
  if (!name || length <= 0) return nullptr;
  for (T& r : l)
    if ((long)r.name.size() == length && memcmp(r.name.data(), name, (size_t)length) == 0) return &r;
  return nullptr;
}
template <class T>
T* find_in(std::list<T>& l, const std::string& n) {
  return find_in(l, n.data(), (long)n.size());
}

// ---- reading the line ------------------------------------------------------------
char* g_p = nullptr;      // read position in the directive text
char* g_start = nullptr;  // where the current token starts
Token g_t;

// The next token that is not white space.  Tokens are read in directive mode,
// which keeps every spelling in the line (no heap copies, no joined string
// literals); names are never macro-expanded.
void next(bool = false) {
  for (;;) {
    g_start = g_p;
    g_p = lex_buf(g_p, &g_t, 1, 1);
    if (g_t.sidc != 1) break;
  }
}

bool at_end() { return g_t.sidc == 2 || g_t.sidc == 3; }
// A pragma or directive word is an ordinary name here; a C keyword is not.
bool plain_word(const Token& t) {
  return t.sidc == 0 && (t.pcdc == 2 || t.pcdc == 3) && t.varc == 0 && t.clsc == 0 && t.typc == 0 &&
         t.ctrc == 0 && t.othc == 0 && t.delc == 0 && t.dclc == 0 && t.stac == 0 && t.expc == 0 && t.conc == 0;
}
bool is_name() { return g_t.sidc == 0 && (g_t.varc == 1 || g_t.varc == 2 || plain_word(g_t)); }
bool is_int() { return g_t.sidc == 0 && g_t.conc == 2; }
std::string spelling() { return std::string(g_start, (size_t)(g_p - g_start)); }
bool is_punct(const char* s) {
  size_t n = strlen(s);
  return g_t.sidc == 0 && g_t.varc == 0 && g_t.conc == 0 && (size_t)(g_p - g_start) == n &&
         memcmp(g_start, s, n) == 0;
}
bool is_word(const char* w) { return is_name() && spelling() == w; }

void msg(int no, const char* ins = nullptr) { pp_dmsg(no, ins); }
void msg(int no, const std::string& ins) { pp_dmsg(no, ins.c_str()); }

// The text of a value clause: the tokens up to `)` (and, when `comma` is
// set, `,`), macro names replaced by their expansions, white space as one
// blank, with a line feed at the end.  The closing token stays current.
// False when the line ends first and `comma` is not set.
bool collect_value(bool comma, std::string* out) {
  std::string text;
  for (;;) {
    char* from = g_p;
    g_start = g_p;
    g_p = lex_buf(g_p, &g_t, 0, 1);
    if (g_t.sidc == 2 || g_t.sidc == 3) {
      if (!comma) return false;
      break;
    }
    if (g_t.sidc == 0 && (is_punct(")") || (comma && is_punct(",")))) break;
    if (g_t.sidc == 1) {
      text += ' ';
      continue;
    }
    if (g_t.varc != 2) {
      text.append(from, (size_t)(g_p - from));
      continue;
    }
    lx_pos = g_p;
    Token o;
    if (mac_next(1, &g_t, &o) == 0) {
      do {
        const char* s = lx_last_start();
        if (o.sidc == 0) text.append(s, (size_t)(lx_p - s));
        text += ' ';
      } while (mac_next(1, nullptr, &o) == 0);
    }
    g_p = lx_pos;
  }
  text += '\n';
  *out = text;
  return true;
}

// A reader over a collected value text.
struct ValueReader {
  std::string text;
  char* p;
  char* start = nullptr;
  Token t{};
  explicit ValueReader(const std::string& s) : text(s), p(text.data()) { next(); }
  void next() {
    do {
      start = p;
      p = lex_buf(p, &t, 1, 1);
    } while (t.sidc == 1);
  }
  bool end() const { return t.sidc == 2 || t.sidc == 3; }
  bool integer() const { return t.sidc == 0 && t.conc == 2; }
  bool name() const { return t.sidc == 0 && (t.varc == 1 || t.varc == 2 || plain_word(t)); }
  std::string spelling() const { return std::string(start, (size_t)(p - start)); }
  bool punct(char c) const { return t.sidc == 0 && t.varc == 0 && t.conc == 0 && p - start == 1 && *start == c; }
  // An integer constant alone; false otherwise.
  bool lone_integer(uint32_t* v) {
    if (!integer()) return false;
    uint32_t value = (uint32_t)(uint64_t)t.wdival;
    next();
    if (!end()) return false;
    *v = value;
    return true;
  }
};

// Passes over a clause after a name already listed, up to its `)`; false at
// the line end.
bool skip_clause() {
  if (!is_punct("(")) return true;
  for (;;) {
    next();
    if (at_end()) return false;
    if (is_punct(")")) {
      next();
      return true;
    }
  }
}

// ---- targets -------------------------------------------------------------------------
FeCominf& rec() { return *fe_cominf; }
int cpu() { return rec().cpu_type; }
bool kxm() { return cpu() == 1 && (rec().advance_mode & 2); }

// ---- the name check and the symbol lookup ---------------------------------------------
SymEntry* global_of(const std::string& n) {
  long len = (long)n.size();
  SymHdr* h = lok_sym(sym_hash(n.data(), len), 8, n.data(), len, 0);
  return h && (h->vtidcode == 3 || h->vtidcode == 4) ? reinterpret_cast<SymEntry*>(h) : nullptr;
}

// A pragma comes before the definition of what it names: an undeclared
// name, a function declared without definition or an external reference.
bool name_ok(const std::string& n, bool class3, bool builtin_test) {
  SymEntry* e = global_of(n);
  bool ok = !e || e->vtnamec == 2 || (e->vtnamec == 1 && e->vrmode == 2) || (class3 && e->vtnamec == 3);
  if (ok && builtin_test && is_builtin(n.data(), (long)n.size())) ok = false;
  return ok;
}

// ---- the shared name-list procedure --------------------------------------------------------
// An item handler looks at the name (the token after it is current), reads
// its clause, and returns what to append once the separator is read; `stop`
// ends the pragma after a message.
struct Item {
  bool stop = false;
  std::function<void()> commit;
};
Item stop_item() {
  Item i;
  i.stop = true;
  return i;
}

void name_list(int syntax, const std::function<Item(const std::string&, const Token&)>& item,
               int first_syntax = 0) {
  next();
  bool paren = false;
  if (is_punct("(")) {
    paren = true;
    next();
  } else if (!is_name()) {
    msg(first_syntax ? first_syntax : syntax);
    return;
  }
  for (;;) {
    if (!is_name()) {
      msg(syntax);
      return;
    }
    std::string name = spelling();
    Token at = g_t;
    next();
    Item it = item(name, at);
    if (it.stop) return;
    if (is_punct(",")) {
      if (it.commit) it.commit();
      next();
      continue;
    }
    if (paren && is_punct(")")) {
      if (it.commit) it.commit();
      next();
      if (!at_end()) msg(syntax);
      return;
    }
    if (!paren && at_end()) {
      if (it.commit) it.commit();
      return;
    }
    msg(syntax);
    return;
  }
}

// ---- #pragma interrupt ---------------------------------------------------------------------
uint32_t prg_intword(const std::string& w) {
  if (w == "sp") return INT_SP;
  if (w == "tn") return INT_TN;
  const uint32_t none = 0;
  if (w == "resbank") return kxm() ? INT_RESBANK : none;
  bool de = cpu() == 2 || cpu() == 4;
  if (w == "bank") return de ? INT_BANK : none;
  if (w == "sr_rts") return de ? INT_SRRTS : none;
  if (w == "rts") return de ? INT_RTS : none;
  return 0;
}

// The words a word may not follow.
uint32_t int_refused(uint32_t f) {
  switch (f) {
    case INT_BANK: return INT_TN | INT_SRRTS | INT_RTS;
    case INT_SRRTS: return INT_TN | INT_SP | INT_BANK | INT_RTS;
    case INT_RTS: return INT_TN | INT_SP | INT_BANK | INT_SRRTS;
    case INT_TN: return INT_BANK | INT_SRRTS | INT_RTS;
    case INT_SP: return INT_SRRTS | INT_RTS;
    default: return 0;
  }
}

// The value of sp=: a constant, or a variable (its address with `&`, or an
// array) with an optional constant offset.
int int_stack(PrgInterrupt& r, const std::string& value) {
  ValueReader v(value);
  uint32_t k;
  if (v.integer()) {
    ValueReader w(value);
    if (!w.lone_integer(&k)) {
      msg(2703);
      return 1;
    }
    r.stack_value = (int32_t)k;
    r.flags |= INT_SP;
    return 0;
  }
  bool amp = v.punct('&');
  if (amp) v.next();
  if (!v.name()) {
    msg(2703);
    return 1;
  }
  SymEntry* e = global_of(v.spelling());
  if (!e || e->vtnamec != 1) {
    msg(2706);
    return 1;
  }
  TyBlk* t = static_cast<TyBlk*>(e->vttype);
  uint32_t f = INT_SP | INT_SPVAR;
  if (!amp) {
    if (!tb_isptr(t) && !tb_isarray(t)) {
      msg(2705);
      return 1;
    }
    if (tb_isarray(t)) f |= INT_SPADDR;
  } else {
    if (!t || tb_isfunc(t) || tb_isvoid(t)) {
      msg(2705);
      return 1;
    }
    f |= INT_SPADDR;
  }
  r.stack_var = e->vrsymtno;
  v.next();
  if (v.punct('+')) {
    v.next();
    if (!v.integer()) {
      msg(2703);
      return 1;
    }
    r.stack_value = (int32_t)(uint32_t)(uint64_t)v.t.wdival;
    f |= INT_SPOFF;
    v.next();
  }
  if (!v.end()) {
    msg(2703);
    return 1;
  }
  r.flags |= f;
  return 0;
}

// One list of interrupt words after its `(`; the token after `)` is current on success.
int prg_intspec(PrgInterrupt& r) {
  for (;;) {
    next(true);
    if (!is_name()) {
      msg(2703);
      return 1;
    }
    uint32_t f = prg_intword(spelling());
    if (!f) {
      msg(2703);
      return 1;
    }
    if (f == INT_SP || f == INT_TN) {
      next();
      if (g_t.assc != 1) {
        msg(2703);
        return 1;
      }
      std::string value;
      collect_value(true, &value);
      if (r.flags & f) {
        msg(2702);
        return 1;
      }
      if (r.flags & int_refused(f)) {
        msg(2806);
        return 1;
      }
      if (f == INT_TN) {
        ValueReader v(value);
        uint32_t k;
        if (!v.lone_integer(&k)) {
          msg(2703);
          return 1;
        }
        if (k >= 256) {
          msg(2707);
          return 1;
        }
        r.trap = (int32_t)k;
        r.flags |= INT_TN;
      } else if (int_stack(r, value)) {
        return 1;
      }
    } else {
      if (r.flags & f) {
        msg(2702);
        return 1;
      }
      if (r.flags & int_refused(f)) {
        msg(2806);
        return 1;
      }
      r.flags |= f;
      next();
    }
    if (is_punct(",")) continue;
    if (is_punct(")")) {
      next();
      return 0;
    }
    msg(2703);
    return 1;
  }
}

void prg_interrupt() {
  name_list(2703, [](const std::string& n, const Token&) -> Item {
    if (find_in(g_inline, n) || find_in(g_inlasm, n) || find_in(g_entry, n) || find_in(g_tbr, n)) {
      msg(2806);
      return stop_item();
    }
    if (!name_ok(n, false, true)) {
      msg(2700, n);
      return stop_item();
    }
    if (find_in(g_interrupt, n)) {
      msg(1031, n);
      if (!skip_clause()) {
        msg(2703);
        return stop_item();
      }
      return Item();
    }
    PrgInterrupt r;
    r.name = n;
    if (is_punct("(")) {
      if (prg_intspec(r)) return stop_item();
      PrgName* rs = find_in(g_regsave, n);
      if (rs && (rs->value & 4) && (r.flags & (INT_SRRTS | INT_RTS))) {
        msg(2806);
        return stop_item();
      }
    }
    Item it;
    it.commit = [r]() { g_interrupt.push_back(r); };
    return it;
  });
}

// ---- function pragmas --------------------------------------------------------------------------
void prg_regsave(int b) {
  name_list(2815, [b](const std::string& n, const Token&) -> Item {
    PrgName* r = find_in(g_regsave, n);
    PrgInterrupt* in = find_in(g_interrupt, n);
    bool conflict = (b == 16 && find_in(g_inline, n)) || find_in(g_inlasm, n) ||
                    (r && (((r->value & 4) && (b == 8 || b == 16)) || (b == 4 && (r->value & (8 | 16))))) ||
                    (b != 8 && find_in(g_entry, n)) || (b == 4 && in && (in->flags & (INT_SRRTS | INT_RTS)));
    if (conflict) {
      msg(2806);
      return stop_item();
    }
    if (!name_ok(n, true, true)) {
      msg(2814, n);
      return stop_item();
    }
    Item it;
    it.commit = [n, b]() {
      if (PrgName* x = find_in(g_regsave, n)) x->value |= b;
      else g_regsave.push_back(PrgName{n, b});
    };
    return it;
  });
}

// The number of a new section (TBR sections and #pragma section share the
// count), or 0 when every number is taken.
int32_t new_section_number() {
  if (rec().section_name_num >= 2048) return 0;
  return ++rec().section_name_num;
}

// The TBR sections live in the record's TBR list (the tbr option's own
// comes first); the unit's slot counts are kept beside them here.
bool g_tbrsec_loaded = false;
void tbrsec_load() {
  if (g_tbrsec_loaded) return;
  g_tbrsec_loaded = true;
  if (fe_cominf)
    for (const FeTbrSection& t : fe_cominf->tbr_sections) g_tbrsec.push_back(TbrSection{t.number, t.name, 0});
}
TbrSection* tbrsec_find(const std::string& name) {
  tbrsec_load();
  for (TbrSection& s : g_tbrsec)
    if (s.name == name) return &s;
  return nullptr;
}
TbrSection* tbrsec_add(const std::string& name, int32_t number) {
  tbrsec_load();
  g_tbrsec.push_back(TbrSection{number, name, 0});
  if (fe_cominf) fe_cominf->tbr_sections.push_back(FeTbrSection{number, name});
  return &g_tbrsec.back();
}

void prg_entry() {
  name_list(2828, [](const std::string& n, const Token& at) -> Item {
    PrgName* rs = find_in(g_regsave, n);
    if (find_in(g_inline, n) || find_in(g_inlasm, n) || find_in(g_interrupt, n) || find_in(g_tbr, n) ||
        find_in(g_abs, n) || find_in(g_globreg, n) || (rs && !(rs->value & 8)) || !name_ok(n, false, true)) {
      msg(2829, n);
      return stop_item();
    }
    PrgEntry r;
    r.name = n;
    r.file = at.wdfile;
    r.line = at.wdline;
    r.armed = 1;
    r.form = 1;
    if (is_punct("(")) {
      next();
      if (!is_word("sp")) {
        msg(2828);
        return stop_item();
      }
      next();
      if (g_t.assc != 1) {
        msg(2828);
        return stop_item();
      }
      std::string value;
      uint32_t k;
      if (!collect_value(false, &value) || !ValueReader(value).lone_integer(&k)) {
        msg(2828);
        return stop_item();
      }
      next();  // past `)`
      r.stack = (int32_t)(k & ~3u);
      r.form = 2;
    }
    if (!g_entry.empty()) {
      if (g_entry.front().name == n) return Item();
      msg(2831);
      return stop_item();
    }
    Item it;
    it.commit = [r]() { g_entry.push_back(r); };
    return it;
  });
}

// A section name: an identifier, or an integer constant joined with a name
// written right after it.
bool read_section_name(ValueReader& v, std::string* out) {
  if (v.name()) {
    *out = v.spelling();
    v.next();
    return true;
  }
  if (!v.integer()) return false;
  std::string s = v.spelling();
  char* after = v.p;
  v.next();
  if (v.start == after && v.t.sidc == 0 && (v.name() || v.t.varc == 0) && (v.name() || v.t.clsc || v.t.typc)) {
    s += v.spelling();
    v.next();
  }
  *out = s;
  return true;
}

void prg_tbr() {
  name_list(2847, [](const std::string& n, const Token&) -> Item {
    if (find_in(g_interrupt, n) || find_in(g_inlasm, n) || find_in(g_inline, n) || find_in(g_entry, n)) {
      msg(2806);
      return stop_item();
    }
    if (!name_ok(n, false, true)) {
      msg(2848, n);
      return stop_item();
    }
    if (find_in(g_tbr, n)) {
      msg(1031, n);
      if (!skip_clause()) {
        msg(2847);
        return stop_item();
      }
      return Item();
    }
    PrgTbr r;
    r.name = n;
    if (is_punct("(")) {
      next();
      bool sn = is_word("sn"), ov = is_word("ov");
      if (!sn && !ov) {
        msg(2847);
        return stop_item();
      }
      next();
      if (g_t.assc != 1) {
        msg(2847);
        return stop_item();
      }
      std::string value;
      if (!collect_value(false, &value)) {
        msg(2847);
        return stop_item();
      }
      next();  // past `)`
      ValueReader v(value);
      if (sn) {
        std::string sec;
        if (!read_section_name(v, &sec)) {
          msg(2847);
          return stop_item();
        }
        if (sec.size() > 8192) {
          msg(2710);
          return stop_item();
        }
        if (!v.end()) {
          msg(2847);
          return stop_item();
        }
        TbrSection* s = tbrsec_find(sec);
        if (!s) {
          int32_t no = new_section_number();
          if (!no) {
            msg(2711);
            return stop_item();
          }
          s = tbrsec_add(sec, no);
        }
        r.section = s;
        r.kind = 1;
      } else {
        uint32_t k;
        if (!v.lone_integer(&k) || k > 1020 || (k & 3)) {
          msg(2849);
          return stop_item();
        }
        r.kind = 2;
        r.offset = (int16_t)k;
      }
    }
    if (r.kind == 0) {
      TbrSection* s = tbrsec_find("");
      if (!s) {
        int32_t no = new_section_number();
        if (!no) {
          msg(2711);
          return stop_item();
        }
        s = tbrsec_add("", no);
      }
      r.section = s;
    }
    Item it;
    it.commit = [r]() { g_tbr.push_back(r); };
    return it;
  });
}

void prg_align4() {
  name_list(2859, [](const std::string& n, const Token&) -> Item {
    if (g_t.assc != 1) {
      msg(2859, "align4");
      return stop_item();
    }
    next();
    int mode = is_word("all") ? 1 : is_word("loop") ? 2 : is_word("inmostloop") ? 3 : 0;
    if (!mode) {
      msg(2859, "align4");
      return stop_item();
    }
    next();
    PrgName* r = find_in(g_align4, n);
    if (r && r->value != mode) {
      msg(2806);
      return stop_item();
    }
    if (!name_ok(n, false, false)) {
      msg(2857, n);
      return stop_item();
    }
    Item it;
    if (!r) it.commit = [n, mode]() { g_align4.push_back(PrgName{n, mode}); };
    return it;
  });
}

// The pragmas that only name functions or variables: each entry names the
// lists a name must not be on already (message `clash`), whether the name may
// be a variable and must be declared for name_ok, the message for a name it
// refuses, and the list the name joins (once, with its value).
struct NameRule {
  int syntax;
  std::vector<std::list<PrgName>*> exclusive;
  int clash;
  bool variable;
  bool declared;
  int refused;
  std::list<PrgName>* list;
  int64_t value;
};

// By the pragma's code.
const NameRule& name_rule(int code) {
  static const std::map<int, NameRule> rules = {
      {20, {2812, {&g_off10, &g_ifunc, &g_isr, &g_address, &g_globreg}, 2811, true, true, 2810, &g_gbr, 0}},
      {21, {2812, {&g_off10, &g_ifunc, &g_isr, &g_address, &g_globreg}, 2811, true, true, 2810, &g_gbr, 1}},
      {27, {2825, {&g_align32, &g_globreg}, 2811, true, true, 2827, &g_align8, 0}},
      {28, {2825, {&g_align8, &g_globreg}, 2811, true, true, 2827, &g_align32, 0}},
      {31, {2834, {&g_gbr}, 2811, false, true, 2836, &g_off10, 0}},
      {32, {2840, {}, 0, false, true, 2842, &g_ifunc, 0}},
      {33, {2837, {}, 0, false, true, 2839, &g_isr, 0}},
  };
  return rules.at(code);
}

void prg_names(int code) {
  const NameRule& rule = name_rule(code);
  name_list(rule.syntax, [&rule](const std::string& n, const Token&) -> Item {
    for (std::list<PrgName>* other : rule.exclusive)
      if (find_in(*other, n)) {
        msg(rule.clash);
        return stop_item();
      }
    if (!name_ok(n, rule.variable, rule.declared)) {
      msg(rule.refused, n);
      return stop_item();
    }
    Item it;
    std::list<PrgName>* list = rule.list;
    const int64_t value = rule.value;
    if (!find_in(*list, n)) it.commit = [list, n, value]() { list->push_back(PrgName{n, value}); };
    return it;
  });
}

// inline and inline_asm: the functions the back end expands or that are
// written in assembly.
void prg_inline() {
  name_list(2807, [](const std::string& n, const Token&) -> Item {
    PrgName* rs = find_in(g_regsave, n);
    if (find_in(g_interrupt, n) || find_in(g_inlasm, n) || find_in(g_tbr, n) || find_in(g_entry, n) ||
        (rs && (rs->value & 16))) {
      msg(2806);
      return stop_item();
    }
    if (!name_ok(n, false, true)) {
      msg(2805, n);
      return stop_item();
    }
    Item it;
    it.commit = [n]() {
      if (!find_in(g_inline, n)) g_inline.push_back(PrgName{n, 0});
    };
    return it;
  });
}

void prg_inlasm() {
  name_list(2807, [](const std::string& n, const Token&) -> Item {
    if (find_in(g_interrupt, n) || find_in(g_inline, n) || find_in(g_tbr, n) || find_in(g_entry, n) ||
        find_in(g_regsave, n)) {
      msg(2806);
      return stop_item();
    }
    if (!name_ok(n, false, true)) {
      msg(2805, n);
      return stop_item();
    }
    bool known = find_in(g_inlasm, n) != nullptr;
    int32_t size = 0;
    if (is_punct("(")) {
      if (known) {
        if (!skip_clause()) {
          msg(2703);
          return stop_item();
        }
      } else {
        lx_pos = g_p;
        if (rd_sizeopt(&size)) {
          msg(2807);
          return stop_item();
        }
        g_p = lx_pos;
        next();
      }
    }
    Item it;
    if (!known) it.commit = [n, size]() { g_inlasm.push_back(PrgName{n, size}); };
    return it;
  });
}

// ---- variable pragmas ---------------------------------------------------------------------------
void prg_abs(int w) {
  name_list(2819, [w](const std::string& n, const Token&) -> Item {
    if (find_in(g_globreg, n) || find_in(g_entry, n) || find_in(g_address, n)) {
      msg(2811);
      return stop_item();
    }
    if (!name_ok(n, true, true)) {
      msg(2817, n);
      return stop_item();
    }
    PrgName* r = find_in(g_abs, n);
    if (r && r->value != w) {
      msg(2818);
      return stop_item();
    }
    Item it;
    if (!r) it.commit = [n, w]() { g_abs.push_back(PrgName{n, w}); };
    return it;
  });
}

void prg_globreg() {
  name_list(2823, [](const std::string& n, const Token&) -> Item {
    if (g_t.assc != 1) {
      msg(2823);
      return stop_item();
    }
    next();
    if (!is_name()) {
      msg(2823);
      return stop_item();
    }
    std::string reg = spelling();
    next();
    if (find_in(g_abs, n) || find_in(g_gbr, n) || find_in(g_align32, n) || find_in(g_entry, n) ||
        find_in(g_address, n) || find_in(g_align8, n)) {
      msg(2811);
      return stop_item();
    }
    SymEntry* e = global_of(n);
    if (e && !name_ok(n, true, false)) {
      msg(2821, n);
      return stop_item();
    }
    if (e && e->vtnamec == 1 && (e->vrflag & 0x03)) {
      msg(2824);
      return stop_item();
    }
    int r = greg_no(reg.data(), (long)reg.size());
    if (r == 0xFF) {
      msg(2822, reg);
      return stop_item();
    }
    if (find_in(g_globreg, n)) return Item();
    if (e && !greg_fits(e, r)) {
      msg(2824);
      return stop_item();
    }
    Item it;
    it.commit = [n, r, e]() {
      g_globreg.push_back(PrgName{n, r});
      if (e) e->vrflag2 |= 0x20;  // an external reference declared before
    };
    return it;
  });
}

void addr_insert(const PrgName& r) {
  auto it = g_address.begin();
  while (it != g_address.end() && (uint32_t)it->value <= (uint32_t)r.value) ++it;
  g_address.insert(it, r);
}

void prg_address() {
  name_list(2854, [](const std::string& n, const Token&) -> Item {
    if (g_t.assc != 1) {
      msg(2854);
      return stop_item();
    }
    next();
    if (!is_int()) {
      msg(2854);
      return stop_item();
    }
    uint32_t a = (uint32_t)(uint64_t)g_t.wdival;
    next();
    if (find_in(g_gbr, n) || find_in(g_globreg, n) || find_in(g_abs, n)) {
      msg(2811);
      return stop_item();
    }
    if (!name_ok(n, true, false)) {
      msg(2852, n);
      return stop_item();
    }
    if (addr_byaddr(a)) {
      msg(2854);
      return Item();
    }
    if (find_in(g_address, n)) {
      msg(2818);
      return Item();
    }
    Item it;
    it.commit = [n, a]() { addr_insert(PrgName{n, (int64_t)a}); };
    return it;
  }, 2853);
}

// ---- line pragmas -------------------------------------------------------------------------------
void prg_section() {
  lx_dollar = true;
  next(true);
  int32_t number = 1;
  if (!at_end()) {
    std::string name;
    bool ok = true;
    if (is_name() || (g_t.sidc == 0 && g_t.varc == 0 && (g_t.clsc || g_t.typc || g_t.ctrc || g_t.pcdc))) {
      // A section may be named like a word of the language.
      name = spelling();
      next(true);
    } else if (is_int()) {
      name = spelling();
      char* after = g_p;
      next(true);
      if (g_start == after && g_t.sidc == 0 && !is_int() && g_t.conc == 0 &&
          (is_name() || g_t.clsc || g_t.typc || g_t.ctrc || g_t.pcdc)) {
        name += spelling();
        next(true);
      }
    } else {
      msg(2001);
      ok = false;
    }
    if (ok && name.size() > 8192) {
      msg(2710);
      ok = false;
    }
    if (ok && !at_end()) {
      msg(2001);
      ok = false;
    }
    if (ok) {
      number = 0;
      for (const FeSection& s : rec().sections)
        if (s.name == name) number = s.number;
      if (!number) {
        number = new_section_number();
        if (number) {
          rec().sections.push_back(FeSection{number, name});
        } else {
          msg(2711);
          number = 1;
        }
      }
    }
  }
  sym_set_section(number);
  lx_dollar = false;
}

void prg_stack() {
  next();
  if (!is_int()) {
    msg(2832);
    return;
  }
  uint32_t v = (uint32_t)(uint64_t)g_t.wdival;
  if (rec().stack_size != -1) {
    msg(2833);
    return;
  }
  next();
  if (!at_end()) {
    msg(2832);
    return;
  }
  rec().stack_size = (int32_t)(v & ~3u);
}

void prg_pack(bool pack) {
  next();
  if (pack) {
    if (!is_int() || (g_t.wdival != 1 && g_t.wdival != 4)) {
      msg(2844);
      return;
    }
    int value = (int)g_t.wdival;
    next();
    if (!at_end()) {
      msg(2844);
      return;
    }
    tb_curpack = value;
  } else {
    tb_curpack = -1;
    if (!at_end()) msg(2844);
  }
}

void prg_bitord() {
  next();
  if (at_end()) tb_curbitord = -1;
  else if (is_word("left")) tb_curbitord = 0;
  else if (is_word("right")) tb_curbitord = 1;
  else msg(2845);
}

// `_kx_asm`: the size clause and the line end are checked; with assembly
// output the block gets its record, and its lines go to the assembly-source
// file as they are read (the source input writes the comment lines it skips
// itself).  With an object file the block is 2708 and is read to its end
// without being written.
bool g_asm_read = false;   // the lines after this pragma are a block
bool g_asm_open = false;   // the block has a record and is written

void prg_kxasm() {
  next();
  int32_t size = 0;
  bool ok = true;
  if (is_punct("(")) {
    lx_pos = g_p;
    if (rd_sizeopt(&size)) ok = false;
    else {
      g_p = lx_pos;
      next();
    }
  }
  if (ok && !at_end()) ok = false;
  if (!ok) {
    msg(2001);
    return;
  }
  g_asm_read = true;
  if (rec().object_code == 2 && asl_buf->buffp) {
    buflsh(asl_buf);
    AsmBlockRec r;
    r.file = pp_dfile;
    r.line = pp_dline;
    r.list = pp_dlist;
    r.offset = (int32_t)ftell(asl_buf->buffp);
    r.size = size;
    prg_asm_blocks.push_back(r);
    g_asm_open = true;
    // On before the next line is read, so that a comment opening it is copied.
    src_asm_begin(SRC_ASM_BLOCK, r.file, r.line, r.list, 0, nullptr);
  } else if (rec().object_code == 1) {
    msg(2708);
  }
}

// The end of a block: its length word is patched; a block that wrote no text
// leaves no record.
void asm_close() {
  if (g_asm_open && src_asm_end() < 0) prg_asm_blocks.pop_back();
  g_asm_open = false;
}

// The lines of a block up to `#pragma _kx_endasm`; the current line is the
// first one.  Directive lines other than the end are text and are not run.
void prg_asm() {
  while (pp_status != -1) {
    if (pp_status == 1) {
      char* hash = lx_pos - 1;
      char* p = lx_pos;
      Token t;
      do p = lex_buf(p, &t, 1, 1); while (t.sidc == 1);
      if (t.pcdc == 2 && t.keyc == 11) {
        do p = lex_buf(p, &t, 1, 1); while (t.sidc == 1);
        if (t.pcdc == 2 && t.keyc == 16) {
          if (hash > src_linebuf && g_asm_open) {
            std::string text(src_linebuf, (size_t)(hash - src_linebuf));
            text += '\n';
            src_asm_write(text.data(), (long)text.size());
          }
          do p = lex_buf(p, &t, 1, 1); while (t.sidc == 1);
          if (t.sidc != 2 && t.sidc != 3) frt_msg(src_fileno(), src_cur_line(), 2001, nullptr);
          asm_close();
          pp_eol();
          return;
        }
        if (t.pcdc == 2 && t.keyc == 15) frt_msg(src_fileno(), pos_line(hash), 2001, nullptr);
      }
    }
    if (g_asm_open) src_asm_write(src_linebuf, (long)strlen(src_linebuf));
    pp_eol();
  }
  // The end of input inside the block: its length word is still patched,
  // and every block of the unit is dropped.
  frt_msg(src_fileno(), src_cur_line(), 2001, nullptr);
  if (g_asm_open) src_asm_end();
  g_asm_open = false;
  prg_asm_blocks.clear();
}

}  // namespace

// ---- dispatcher ---------------------------------------------------------------------------
void prg_dispatch() {
  g_p = lx_pos;
  next(true);
  int code = g_t.sidc == 0 && g_t.pcdc == 2 ? g_t.keyc : 0;
  if (code < 14 || code > 42) code = 0;  // a directive word is no pragma
  const bool asm_words = (frt_trace & 0x10000) != 0;
  if ((code == 15 || code == 16) && !asm_words) code = 0;
  const int c = cpu();
  bool run = true;
  switch (code) {
    case 14: run = c != 6 && c != 7; break;
    case 16:
      msg(2001);
      run = false;
      break;
    case 17:
      if (sym_blklvl != 0) {
        msg(2709);
        run = false;
      }
      break;
    case 18: run = rec().nest_inline != 0; break;
    case 19:
      if (rec().object_code == 1) {
        msg(2808);
        run = false;
      }
      break;
    case 20: case 21:
      if (!rec().gbr) {
        msg(1027);
        run = false;
      }
      break;
    case 22: case 23: case 24: case 26: run = c != 6 && c != 7; break;
    case 25:
      if (c == 6 && rec().pid == 1) {
        msg(1028, "abs16");
        run = false;
      }
      break;
    case 31:
      if (c == 7) msg(1028, "offset10");
      run = c == 6;
      break;
    case 32: run = (rec().fpu_type & 4) != 0; break;
    case 33:
      if (c == 7) msg(2837);
      run = c == 6;
      break;
    case 37: case 38:
      if (!kxm()) {
        msg(1028, code == 37 ? "abs20" : "abs28");
        run = false;
      }
      break;
    case 40:
      if (!kxm() || rec().pic != 0) {
        msg(1028, "tbr");
        run = false;
      }
      break;
    case 0:
      msg(1405);
      run = false;
      break;
    default: break;
  }
  if (run) {
    switch (code) {
      case 14: prg_interrupt(); break;
      case 15: prg_kxasm(); break;
      case 17: prg_section(); break;
      case 18: prg_inline(); break;
      case 19: prg_inlasm(); break;
      case 22: prg_regsave(4); break;
      case 23: prg_regsave(8); break;
      case 24: prg_regsave(16); break;
      case 25: prg_abs(8); break;
      case 26: prg_globreg(); break;
      case 29: prg_entry(); break;
      case 30: prg_stack(); break;
      case 20: case 21: case 27: case 28: case 31: case 32: case 33: prg_names(code); break;
      case 34: prg_pack(true); break;
      case 35: prg_pack(false); break;
      case 36: prg_bitord(); break;
      case 37: prg_abs(16); break;
      case 38: prg_abs(32); break;
      case 39: prg_abs(64); break;
      case 40: prg_tbr(); break;
      case 41: prg_address(); break;
      case 42: prg_align4(); break;
      default: break;
    }
  }
  pp_eol();
  if (g_asm_read) {
    g_asm_read = false;
    prg_asm();
  }
}

bool prg_pass_asm_block(void (*pragma_line)(int16_t, int32_t, const char*, long),
                        void (*text_line)(int16_t, int32_t, const char*, long)) {
  if (!(frt_trace & 0x10000)) return false;
  Token t;
  char* p = lx_pos;
  do p = lex_buf(p, &t, 1, 1); while (t.sidc == 1);
  if (!(t.pcdc == 2 && t.keyc == 15)) return false;
  const char* e = lx_pos;
  while (*e != '\n') ++e;
  pragma_line(pp_dfile, pp_dline, lx_pos, (long)(e - lx_pos));
  pp_eol();
  while (pp_status != -1) {
    if (pp_status == 1) {
      char* q = lx_pos;
      do q = lex_buf(q, &t, 1, 1); while (t.sidc == 1);
      if (t.pcdc == 2 && t.keyc == 11) {
        char* word = q;
        do q = lex_buf(q, &t, 1, 1); while (t.sidc == 1);
        if (t.pcdc == 2 && t.keyc == 16) {
          const char* end = word;
          while (*end != '\n') ++end;
          pragma_line(src_fileno(), src_cur_line(), word, (long)(end - word));
          pp_eol();
          return true;
        }
      }
    }
    long n = (long)strlen(src_linebuf);
    while (n > 0 && (src_linebuf[n - 1] == '\n' || src_linebuf[n - 1] == '\r')) --n;
    text_line(src_fileno(), src_cur_line(), src_linebuf, n);
    pp_eol();
  }
  return true;
}

void cxx_name(std::string* name) {
  char* text = nullptr;
  if (Demangle_Name(name->c_str(), &text) != 0 || !text) {
    free(text);
    return;
  }
  std::string d(text);
  free(text);
  // From the end: the "(" that balances the last ")" opens the parameter
  // list; a ":" met first (no parenthesis yet) means a name without one.
  int depth = 0;
  bool paren = false;
  for (size_t i = d.size(); i-- > 0;) {
    char ch = d[i];
    if (ch == ':' && depth == 0 && !paren) return;
    if (ch == ')') {
      ++depth;
      paren = true;
    } else if (ch == '(' && depth > 0 && --depth == 0) {
      *name = d.substr(0, i);
      return;
    }
  }
}

PrgInterrupt* find_interrupt(const char* n, long l) { return find_in(g_interrupt, n, l); }
PrgName* find_gbr(const char* n, long l) { return find_in(g_gbr, n, l); }
PrgName* find_regsave(const char* n, long l) { return find_in(g_regsave, n, l); }
PrgName* find_abs(const char* n, long l) { return find_in(g_abs, n, l); }
PrgName* find_globreg(const char* n, long l) { return find_in(g_globreg, n, l); }
PrgName* find_align8(const char* n, long l) { return find_in(g_align8, n, l); }
PrgName* find_align32(const char* n, long l) { return find_in(g_align32, n, l); }
PrgEntry* find_entry(const char* n, long l) { return find_in(g_entry, n, l); }
PrgName* find_off10(const char* n, long l) { return find_in(g_off10, n, l); }
PrgName* find_ifunc(const char* n, long l) { return find_in(g_ifunc, n, l); }
PrgName* find_isr(const char* n, long l) { return find_in(g_isr, n, l); }
PrgTbr* find_tbr(const char* n, long l) { return find_in(g_tbr, n, l); }
PrgName* find_align4(const char* n, long l) { return find_in(g_align4, n, l); }
PrgName* find_inline(const char* n, long l) { return find_in(g_inline, n, l); }
PrgName* find_inlasm(const char* n, long l) { return find_in(g_inlasm, n, l); }
PrgName* addr_byname(const char* n, long l) { return find_in(g_address, n, l); }
PrgName* addr_byaddr(uint32_t a) {
  for (PrgName& r : g_address)
    if ((uint32_t)r.value == a) return &r;
  return nullptr;
}
PrgName* addr_next(const PrgName* r) {
  for (auto it = g_address.begin(); it != g_address.end(); ++it)
    if (&*it == r) return ++it == g_address.end() ? nullptr : &*it;
  return nullptr;
}

bool prg_tbr_slot(PrgTbr* r, uint32_t* value) {
  if (r && r->kind == 2) {  // the offset given is the function's slot
    *value = (uint32_t)r->offset;
    return true;
  }
  // A function that only the tbr option puts in a table takes the option's
  // own section, the first of the list; without one, the default section.
  TbrSection* s = r ? r->section : nullptr;
  if (!r) {
    tbrsec_load();
    s = g_tbrsec.empty() ? tbrsec_find("") : &g_tbrsec.front();
  }
  if (!s) {
    int32_t no = new_section_number();
    if (!no) return false;
    s = tbrsec_add("", no);
  }
  if (s->slots >= frt_tbr_limit()) return false;
  ++s->slots;
  *value = (uint32_t)s->number;
  return true;
}

void prg_reset() {
  sym_set_section(1);
  tb_curpack = -1;
  tb_curbitord = -1;
  g_interrupt.clear();
  for (auto* l : {&g_gbr, &g_regsave, &g_abs, &g_globreg, &g_align8, &g_align32, &g_off10, &g_ifunc, &g_isr,
                  &g_align4, &g_inline, &g_inlasm, &g_address})
    l->clear();
  g_entry.clear();
  g_tbr.clear();
  g_tbrsec.clear();
  g_tbrsec_loaded = false;
  g_asm_read = g_asm_open = false;
  prg_asm_blocks.clear();
}
