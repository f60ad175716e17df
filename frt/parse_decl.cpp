// Declarations: external definitions (also old-style definitions with an
// identifier list and parameter declarations), declarations at file and
// block scope, declaration specifiers, declarators, parameter lists, type
// names, struct, union and enum specifiers, bit fields and initializers.
// The scopes of ordinary identifiers are kept here, since whether a name is
// a typedef name decides how a declaration or an expression is read.
#include <map>
#include <string>
#include <vector>

#include "frt/parse.h"

namespace {

// One scope per block: each name is a typedef name or another ordinary
// identifier; enumeration constants keep their value.
struct ScopeName {
  bool is_typedef = false;
  CVal value;
  bool is_enum = false;    // an enumeration constant
};

std::vector<std::map<std::string, ScopeName>> g_scopes(1);

// A name declared again in the scope that has it: at block scope any second
// declaration without `extern`, at file scope one over a typedef name or an
// enumeration constant (objects and functions may be declared again there).
void declare_checked(const PTok& at, const std::string& name, bool is_typedef, bool is_extern) {
  auto& here = g_scopes.back();
  auto f = here.find(name);
  if (f != here.end()) {
    bool block = g_scopes.size() > 1;
    if ((block && !is_extern) || f->second.is_typedef || f->second.is_enum || is_typedef) ps_msg(at, 2114, nullptr);
  }
  here[name] = ScopeName{is_typedef, CVal{}, false};
}

// The tags of each block: the kind ("struct", "union", "enum") and whether
// the block defines it.
struct TagEntry {
  std::string kind;
  bool defined = false;
};
std::vector<std::map<std::string, TagEntry>> g_tags(1);

// Static functions declared at file scope: whether defined, and where a
// use was seen (a used one that is never defined is an error at the end).
struct StaticFn {
  PTok declared;
  bool defined = false;
  bool used = false;
};
std::map<std::string, StaticFn> g_static_fns;

const TagEntry* visible_tag(const std::string& name) {
  for (auto it = g_tags.rbegin(); it != g_tags.rend(); ++it) {
    auto f = it->find(name);
    if (f != it->end()) return &f->second;
  }
  return nullptr;
}

bool is_storage(const PTok& t) {
  return t.k == PK_KW && (t.s == "typedef" || t.s == "extern" || t.s == "static" || t.s == "auto" || t.s == "register");
}

bool is_type_word(const PTok& t) {
  static const char* const words[] = {"char",   "short",    "int",   "long",  "signed",  "unsigned", "float",
                                      "double", "void",     "enum",  "struct", "union",  "__fixed",  "__accum"};
  if (t.k != PK_KW) return false;
  for (const char* w : words)
    if (t.s == w) return true;
  return false;
}

bool is_qualifier(const PTok& t) {
  return t.k == PK_KW && (t.s == "const" || t.s == "volatile" || t.s == "__X" || t.s == "__Y" || t.s == "__sat" || t.s == "__circ");
}

// The type words of one declaration, counted.
enum { TW_CHAR, TW_SHORT, TW_INT, TW_LONG, TW_SIGNED, TW_UNSIGNED, TW_FLOAT, TW_DOUBLE, TW_VOID, TW_FIXED, TW_ACCUM, TW_TAG, TW_COUNT };
const char* const kTypeWords[] = {"char", "short", "int", "long", "signed", "unsigned", "float", "double", "void", "__fixed", "__accum"};

// Whether the counted words form a type: each word once (long twice for
// long long), signed or unsigned with an integer type, long with int or
// double, short with int, a tag or typedef name alone.  The fixed-point
// words of the DSP extension take long and the sign words.
bool valid_words(const int* n) {
  for (int i = 0; i < TW_COUNT; ++i)
    if (n[i] > (i == TW_LONG ? 2 : 1)) return false;
  int total = 0;
  for (int i = 0; i < TW_COUNT; ++i) total += n[i];
  if (n[TW_TAG]) return total == 1;
  if (n[TW_SIGNED] && n[TW_UNSIGNED]) return false;
  bool sign = n[TW_SIGNED] || n[TW_UNSIGNED];
  if (n[TW_VOID] || n[TW_FLOAT]) return total == 1;
  if (n[TW_DOUBLE]) return total == 1 || (total == 2 && n[TW_LONG] == 1);
  if (n[TW_FIXED] || n[TW_ACCUM]) return !(n[TW_FIXED] && n[TW_ACCUM]) && !n[TW_CHAR] && !n[TW_SHORT] && !n[TW_INT] && n[TW_LONG] <= 1;
  if (n[TW_CHAR]) return total == 1 + (sign ? 1 : 0);
  if (n[TW_SHORT]) return !n[TW_LONG];
  return true;
}

struct Specs {
  int words[TW_COUNT] = {};
  bool any_type = false;    // a type specifier was read
  bool any = false;         // anything was read
  bool is_typedef = false;
  bool tagged = false;      // a struct, union or enum specifier or a typedef name
  int storage = 0;          // number of storage classes
  std::string storage_word; // the first storage class
  PTok storage_at;
};

// In a parameter declaration only `register` may stand.
void check_param_storage(const Specs& sp) {
  if (sp.storage && sp.storage_word != "register") ps_msg(sp.storage_at, 2120, nullptr);
}

void parse_specs(Specs* sp, bool allow_storage);
struct Declarator {
  std::string name;
  PTok at;
  bool function = false;      // the name's own derivation is a function
  bool derived = false;       // pointers, arrays or functions were applied
  std::string chain;          // the derivations from the name outwards: '(' function, '[' array, '*' pointer
  bool ident_list = false;    // an old-style identifier list
  std::vector<std::string> params;  // names of the parameters (either form)
};
void parse_declarator(Declarator* d, bool abstract_ok);
void parse_initializer();

void parse_enum_body() {
  // enum { A, B = 3, C, }: each value one above the one before unless given
  CVal next{CV_INT, 0};
  for (;;) {
    if (ps_is("}")) break;
    PTok t = ps_tok();
    if (t.k != PK_ID) ps_syntax();
    ps_next();
    CVal v = next;
    if (ps_accept("=")) {
      PTok at = ps_tok();
      v = parse_cond_expr();
      if (v.kind == CV_NONE || v.kind == CV_OTHER) {
        ps_msg(at, 2124, nullptr);
        v = CVal{CV_SIZE, 0};
      }
    }
    if (g_scopes.back().count(t.s)) ps_msg(t, 2114, nullptr);
    sc_declare_enum(t.s, v);
    next = v.kind == CV_INT ? CVal{CV_INT, (int64_t)((uint64_t)v.v + 1)} : CVal{CV_SIZE, 0};
    if (!ps_accept(",")) break;
  }
  ps_expect("}");
}

// A bit-field width: a non-negative integer constant; 0 only without a name.
void bit_width(bool named) {
  PTok at = ps_tok();
  CVal w = parse_cond_expr();
  if (w.kind == CV_NONE || w.kind == CV_OTHER || (w.kind == CV_INT && w.v < 0)) ps_msg(at, 2104, nullptr);
  else if (w.kind == CV_INT && w.v == 0 && named) ps_msg(at, 2122, nullptr);
}

void parse_member_list() {
  // { specifier-qualifier-list struct-declarator-list ; ... }
  bool any = false;
  std::map<std::string, bool> names;  // member names, each once
  while (!ps_is("}")) {
    if (ps_tok().k == PK_EOF) ps_syntax();
    Specs sp;
    parse_specs(&sp, false);
    if (!sp.any) ps_syntax();
    if (ps_accept(";")) {
      any = true;
      continue;
    }
    for (;;) {
      if (ps_is(":")) {
        ps_next();
        bit_width(false);  // unnamed bit field
      } else {
        Declarator d;
        parse_declarator(&d, false);
        if (!names.emplace(d.name, true).second) ps_msg(d.at, 2114, nullptr);
        if (ps_accept(":")) bit_width(true);
      }
      if (!ps_accept(",")) break;
    }
    ps_expect(";");
    any = true;
  }
  PTok close = ps_tok();
  ps_next();
  if (!any) ps_msg(close, 2141, nullptr);
}

void parse_tag_specifier(Specs* sp) {
  std::string kind = ps_tok().s;
  bool is_enum = kind == "enum";
  ps_next();
  sp->tagged = true;
  bool tag = false;
  PTok name = ps_tok();
  if (name.k == PK_ID) {
    tag = true;
    ps_next();
    bool body = ps_is("{");
    auto& here = g_tags.back();
    auto f = here.find(name.s);
    if (f != here.end()) {
      // the same block: the kind must agree, and one definition only
      if (f->second.kind != kind) ps_msg(name, 2121, nullptr);
      else if (body && f->second.defined) ps_msg(name, 2115, nullptr);
      if (body) f->second.defined = true;
    } else {
      const TagEntry* outer = body ? nullptr : visible_tag(name.s);
      if (outer && outer->kind != kind) ps_msg(name, 2121, nullptr);
      else if (!outer) here[name.s] = TagEntry{kind, body};
    }
  }
  if (ps_accept("{")) {
    if (is_enum) parse_enum_body();
    else parse_member_list();
  } else if (!tag) {
    ps_syntax();
  }
}

void parse_specs(Specs* sp, bool allow_storage) {
  for (;;) {
    const PTok& t = ps_tok();
    if (allow_storage && is_storage(t)) {
      if (++sp->storage > 1) ps_msg(t, 2100, nullptr);
      if (sp->storage == 1) {
        sp->storage_word = t.s;
        sp->storage_at = t;
      }
      if (t.s == "typedef") sp->is_typedef = true;
      sp->any = true;
      ps_next();
    } else if (is_qualifier(t)) {
      sp->any = true;
      ps_next();
    } else if (is_type_word(t)) {
      sp->any = sp->any_type = true;
      int w = TW_TAG;
      for (int i = 0; i < TW_TAG; ++i)
        if (t.s == kTypeWords[i]) w = i;
      ++sp->words[w];
      if (!valid_words(sp->words)) {
        // the word is dropped
        ps_msg(t, 2102, nullptr);
        --sp->words[w];
      }
      if (t.s == "struct" || t.s == "union" || t.s == "enum") parse_tag_specifier(sp);
      else ps_next();
    } else if (t.k == PK_ID && !sp->any_type && sc_is_typedef(t.s)) {
      sp->any = sp->any_type = sp->tagged = true;
      ++sp->words[TW_TAG];
      ps_next();
    } else {
      return;
    }
  }
}

// Parameters after `(`: a prototype list, an identifier list, or nothing.
void parse_params(Declarator* d) {
  if (ps_accept(")")) return;
  const PTok& first = ps_tok();
  if (first.k == PK_ID && !sc_is_typedef(first.s)) {
    d->ident_list = true;
    for (;;) {
      if (ps_tok().k != PK_ID) ps_syntax();
      d->params.push_back(ps_tok().s);
      ps_next();
      if (ps_accept(")")) return;
      ps_expect(",");
    }
  }
  for (;;) {
    if (ps_accept("...")) {
      ps_expect(")");
      return;
    }
    Specs sp;
    parse_specs(&sp, true);
    if (!sp.any) ps_syntax();
    check_param_storage(sp);
    Declarator pd;
    parse_declarator(&pd, true);
    d->params.push_back(pd.name);
    if (ps_accept(")")) return;
    ps_expect(",");
  }
}

int g_dr_depth = 0;

// A declarator; with abstract_ok the name may be missing (parameters and type names).
void parse_declarator(Declarator* d, bool abstract_ok) {
  // Nested parentheses without derivations are bounded too.
  if (++g_dr_depth > 512) {
    ps_msg(ps_tok(), 3023, nullptr);
    frt_exit(4);
  }
  int pointers = 0;
  while (ps_accept("*")) {
    ++pointers;
    while (is_qualifier(ps_tok())) ps_next();
  }
  bool nested = false;
  Declarator inner;
  const PTok& t = ps_tok();
  if (t.k == PK_ID) {
    d->name = t.s;
    d->at = t;
    ps_next();
  } else if (ps_is("(")) {
    // `(` opens a nested declarator unless, in an abstract declarator, it
    // opens a parameter list: `()`, or a list that starts with specifiers.
    const PTok& n = ps_tok(1);
    bool params = abstract_ok && ((n.k == PK_OP && (n.s == ")" || n.s == "...")) || is_storage(n) || is_type_word(n) ||
                                  is_qualifier(n) || (n.k == PK_ID && sc_is_typedef(n.s)));
    if (!params) {
      ps_next();
      parse_declarator(&inner, abstract_ok);
      ps_expect(")");
      nested = true;
      d->name = inner.name;
      d->at = inner.at;
    }
  } else if (!abstract_ok) {
    ps_syntax();
  }
  // The suffixes bind tighter than the pointers: in `*f(void)` the name is
  // a function; in `(*f)(void)` the nested declarator made it a pointer first.
  bool suffixes = false, first_function = false;
  Declarator first_params;
  d->chain = inner.chain;
  for (;;) {
    PTok at = ps_tok();
    if (ps_is("[") || ps_is("(")) {
      char k = at.s[0];
      char prev = d->chain.empty() ? 0 : d->chain.back();
      if (prev == '(' && k == '[') ps_msg(at, 2108, nullptr);
      if (prev == '(' && k == '(') ps_msg(at, 2125, nullptr);
      if (prev == '[' && k == '(') ps_msg(at, 2107, nullptr);
      d->chain += k;
      size_t run = 0;
      while (run < d->chain.size() && d->chain[d->chain.size() - 1 - run] == '[') ++run;
      if (run > 6) {
        ps_msg(at, 3024, nullptr);
        frt_exit(4);
      }
      if (d->chain.size() > 16) {
        ps_msg(at, 3023, nullptr);
        frt_exit(4);
      }
    }
    if (ps_accept("[")) {
      if (!ps_is("]")) {
        // a bound is a positive integer constant
        PTok b = ps_tok();
        CVal n = parse_cond_expr();
        if (n.kind == CV_NONE || n.kind == CV_OTHER || (n.kind == CV_INT && n.v <= 0)) ps_msg(b, 2126, nullptr);
      }
      ps_expect("]");
    } else if (ps_accept("(")) {
      Declarator fd;
      parse_params(&fd);
      if (!suffixes) {
        first_function = true;
        first_params = fd;
      }
    } else {
      break;
    }
    suffixes = true;
  }
  d->chain.append((size_t)pointers, '*');
  if (d->chain.size() > 16) {
    ps_msg(ps_tok(), 3023, nullptr);
    frt_exit(4);
  }
  d->derived = pointers > 0 || suffixes || inner.derived;
  const Declarator& own = nested && inner.derived ? inner : first_params;
  d->function = nested && inner.derived ? inner.function : first_function;
  d->ident_list = own.ident_list;
  d->params = own.params;
  --g_dr_depth;
}

void parse_initializer() {
  if (ps_accept("{")) {
    for (;;) {
      if (ps_is("}")) break;
      parse_initializer();
      if (!ps_accept(",")) break;
    }
    ps_expect("}");
    return;
  }
  parse_assign();
}

// The declarators of a declaration after its specifiers, up to the `;`.
void parse_init_declarators(const Specs& sp, Declarator* first) {
  Declarator* d = first;
  Declarator next;
  for (;;) {
    if (!d->name.empty()) declare_checked(d->at, d->name, sp.is_typedef, sp.storage_word == "extern");
    if (ps_accept("=")) parse_initializer();
    if (!ps_accept(",")) break;
    next = Declarator();
    parse_declarator(&next, false);
    d = &next;
  }
  ps_expect(";");
}

void parse_external() {
  const PTok start = ps_tok();
  Specs sp;
  parse_specs(&sp, true);
  if (sp.storage_word == "auto" || sp.storage_word == "register") ps_msg(sp.storage_at, 2110, nullptr);
  if (!sp.any) {
    // No specifiers: an old-style definition or declaration with implicit int.
    const PTok& t = ps_tok();
    if (!(t.k == PK_ID || (t.k == PK_OP && (t.s == "*" || t.s == "(")))) ps_syntax();
  }
  if (ps_accept(";")) {
    if (!sp.tagged) ps_msg(start, 2, nullptr);
    return;
  }
  Declarator d;
  parse_declarator(&d, false);
  bool body = ps_is("{") || (d.function && ps_decl_start());
  if (!body) {
    if (!sp.any) ps_msg(start, 2131, nullptr);
    if (sp.storage_word == "static" && d.function && !g_static_fns.count(d.name)) g_static_fns[d.name].declared = d.at;
    parse_init_declarators(sp, &d);
    return;
  }
  if (!d.function) ps_syntax();
  g_static_fns[d.name].defined = true;
  // A function definition: the parameters live in the scope of the body.
  sc_declare(d.name, false);
  sc_push();
  for (const std::string& p : d.params)
    if (!p.empty()) sc_declare(p, false);
  if (ps_decl_start() && !d.ident_list) {
    // parameter declarations without an identifier list, or after a
    // prototype: reported, and passed over up to the body
    ps_msg(ps_tok(), d.params.empty() ? 2132 : 2133, nullptr);
    while (!ps_is("{") && ps_tok().k != PK_EOF) ps_next();
  }
  std::map<std::string, bool> declared;
  while (ps_decl_start()) {
    // old-style parameter declarations
    Specs ps;
    parse_specs(&ps, true);
    check_param_storage(ps);
    for (;;) {
      Declarator pd;
      parse_declarator(&pd, false);
      bool listed = false;
      for (const std::string& p : d.params) listed = listed || p == pd.name;
      if (!listed) ps_msg(pd.at, 2119, pd.name.c_str());
      else if (!declared.emplace(pd.name, true).second) ps_msg(pd.at, 2133, nullptr);
      if (ps_is("=")) {
        ps_msg(ps_tok(), 2134, nullptr);
        ps_next();
        parse_initializer();
      }
      if (!ps_accept(",")) break;
    }
    ps_expect(";");
  }
  if (!ps_is("{")) {
    sc_pop();
    ps_syntax();
  }
  bool returns_void = sp.words[TW_VOID] == 1 && d.chain == "(";
  try {
    parse_function_body(returns_void);
  } catch (...) {
    sc_pop();
    throw;
  }
  sc_pop();
}

}  // namespace

void sc_push() {
  g_scopes.emplace_back();
  g_tags.emplace_back();
}
void sc_pop() {
  if (g_scopes.size() > 1) g_scopes.pop_back();
  if (g_tags.size() > 1) g_tags.pop_back();
}

void sc_use(const std::string& name) {
  // a use of a static function: the name must reach the file-scope entry
  auto f = g_static_fns.find(name);
  if (f == g_static_fns.end()) return;
  for (size_t i = g_scopes.size(); i-- > 1;)
    if (g_scopes[i].count(name)) return;
  f->second.used = true;
}
int sc_level() { return (int)g_scopes.size() - 1; }
void sc_declare(const std::string& name, bool is_typedef) { g_scopes.back()[name] = ScopeName{is_typedef, CVal{}}; }
void sc_declare_enum(const std::string& name, CVal value) { g_scopes.back()[name] = ScopeName{false, value, true}; }

namespace {
const ScopeName* find_name(const std::string& name) {
  for (auto it = g_scopes.rbegin(); it != g_scopes.rend(); ++it) {
    auto f = it->find(name);
    if (f != it->end()) return &f->second;
  }
  return nullptr;
}
}  // namespace

bool sc_is_typedef(const std::string& name) {
  const ScopeName* n = find_name(name);
  return n && n->is_typedef;
}

CVal sc_enum_value(const std::string& name) {
  const ScopeName* n = find_name(name);
  return n ? n->value : CVal{};
}

bool sc_known(const std::string& name) {
  for (auto it = g_scopes.rbegin(); it != g_scopes.rend(); ++it)
    if (it->count(name)) return true;
  return false;
}

bool ps_decl_start() {
  const PTok& t = ps_tok();
  return is_storage(t) || is_type_word(t) || is_qualifier(t) || (t.k == PK_ID && sc_is_typedef(t.s));
}

bool ps_type_name_start() {
  const PTok& t = ps_tok();
  return is_type_word(t) || is_qualifier(t) || (t.k == PK_ID && sc_is_typedef(t.s));
}

void parse_type_name() {
  Specs sp;
  parse_specs(&sp, false);
  if (!sp.any) ps_syntax();
  Declarator d;
  parse_declarator(&d, true);
  if (!d.name.empty()) ps_syntax();
}

void parse_block_decl() {
  Specs sp;
  parse_specs(&sp, true);
  if (ps_accept(";")) return;
  Declarator d;
  parse_declarator(&d, false);
  // a function declared in a block is extern: another class is an error
  bool fn_class = sp.storage_word == "static" || sp.storage_word == "auto" || sp.storage_word == "register";
  if (fn_class && !d.chain.empty() && d.chain[0] == '(') ps_msg(sp.storage_at, 2109, nullptr);
  parse_init_declarators(sp, &d);
}

void parse_file() {
  g_scopes.assign(1, {});
  g_tags.assign(1, {});
  g_static_fns.clear();
  g_dr_depth = 0;
  while (ps_tok().k != PK_EOF) {
    long before = ps_consumed();
    try {
      parse_external();
    } catch (const ParseError&) {
      while (sc_level() > 0) sc_pop();
      g_dr_depth = 0;
      ps_recover();
      // a `}` with no block open is passed over
      if (ps_consumed() == before) ps_next();
    }
  }
  for (const auto& f : g_static_fns)
    if (f.second.used && !f.second.defined && !f.second.declared.s.empty()) ps_msg(f.second.declared, 2143, nullptr);
}
