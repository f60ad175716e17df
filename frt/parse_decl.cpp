// Declarations: external definitions (also old-style definitions with an
// identifier list and parameter declarations), declarations at file and
// block scope, declaration specifiers, declarators, parameter lists, type
// names, struct, union and enum specifiers, bit fields and initializers.
// The scopes of ordinary identifiers are kept here, since whether a name is
// a typedef name decides how a declaration or an expression is read.
// Every declaration builds its type as a chain of type blocks: the
// specifiers give the base type, and the declarator's derivations are
// applied from the base outwards.  Structures and unions are laid out as
// their members are read.  The types stay held until the unit ends.
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frt/builtin.h"
#include "frt/pragma.h"
#include "frt/decl.h"
#include "frt/inl_track.h"
#include "frt/parse.h"
#include "frt/symreg.h"
#include "frt/dbg_records.h"

namespace {

// One scope per block: each name is a typedef name or another ordinary
// identifier; enumeration constants keep their value.
struct ScopeName {
  bool is_typedef = false;
  CVal value;
  bool is_enum = false;    // an enumeration constant
  TyBlk* type = nullptr;   // held in the run's list
  bool initialized = false;
  bool defined = false;    // a function with its body
  SymEntry* ent = nullptr; // its symbol-table entry
};

// Every type the declarations keep is held once here and released when the
// unit ends; the structures defined are listed apart, since a member can
// point back at its own structure.
std::vector<TyBlk*> g_kept;
std::vector<TyBlk*> g_structs;
std::deque<NameBlk> g_nameblks;
// Parameter lists read but not yet given to a function block (a syntax
// error can leave a declarator half read).
std::vector<ProtoArg*> g_pending_args;

void args_taken(ProtoArg* list) {
  for (size_t i = g_pending_args.size(); i-- > 0;)
    if (g_pending_args[i] == list) {
      g_pending_args.erase(g_pending_args.begin() + (long)i);
      return;
    }
}

void release_types() {
  // Member lists are taken off every structure first, so that releasing one
  // structure's members never reaches into a structure already released.
  std::vector<MemBlk*> lists;
  for (TyBlk* st : g_structs) {
    lists.push_back(static_cast<MemBlk*>(st->tbnext));
    st->tbnext = nullptr;
  }
  for (MemBlk* m : lists)
    while (m) {
      MemBlk* nx = m->stnext;
      fre_ty(m->sttype);
      tb_freemem(m);
      m = nx;
    }
  for (auto it = g_kept.rbegin(); it != g_kept.rend(); ++it) {
    fre_ty(*it);
  }
  g_kept.clear();
  g_structs.clear();
  for (ProtoArg* list : g_pending_args) fre_prtls(list);
  g_pending_args.clear();
  g_nameblks.clear();
  tb_free_named_basics();
  st_reset();
}

std::vector<std::map<std::string, ScopeName>> g_scopes(1);

bool is_storage(const PTok& t) {
  return t.k == PK_KW && (t.s == "typedef" || t.s == "extern" || t.s == "static" || t.s == "auto" || t.s == "register");
}

// The specifier bit of a type word or qualifier, 0 for another token.
uint32_t spec_bit(const PTok& t) {
  static const struct {
    const char* word;
    uint32_t bit;
  } words[] = {{"char", BT_CHAR},       {"short", BT_SHORT},      {"int", BT_INT},        {"long", BT_LONG},
               {"signed", BT_SIGNED},   {"unsigned", BT_UNSIGNED}, {"float", BT_FLOAT},   {"double", BT_DOUBLE},
               {"void", BT_VOID},       {"enum", BT_ENUM},        {"struct", BT_STRUCT},  {"union", BT_UNION},
               {"__fixed", BT_FIXED},   {"__accum", BT_ACCUM},    {"const", BT_CONST},    {"volatile", BT_VOLATILE},
               {"__X", BT_XMEM},        {"__Y", BT_YMEM},         {"__sat", BT_SAT},      {"__circ", BT_CIRC}};
  if (t.k != PK_KW) return 0;
  for (const auto& w : words)
    if (t.s == w.word) return w.bit;
  return 0;
}

bool is_type_word(const PTok& t) {
  uint32_t b = spec_bit(t);
  return b && !(b & BT_QUALMASK);
}

bool is_qualifier(const PTok& t) { return (spec_bit(t) & BT_QUALMASK) != 0; }

struct Specifiers {
  uint32_t bits = 0;        // the specifier bits collected
  TyBlk* type = nullptr;    // the base type so far
  bool any_type = false;    // a type specifier was read
  bool any = false;         // anything was read
  bool is_typedef = false;
  bool tagged = false;      // a struct, union or enum specifier or a typedef name
  bool declares = false;    // a tag or enumeration constants are declared by the specifiers
  int storage = 0;          // number of storage classes
  std::string storage_word; // the first storage class
  PTok storage_at;
};

// A declaration that ends after its specifiers must declare a tag or
// enumeration constants: `int;`, `typedef int;`, a typedef name alone, or a
// structure or union without tag and declarator declares nothing.
void declared_nothing(const Specifiers& sp, const PTok& start) {
  if (!sp.declares) ps_msg(start, 1033, nullptr);
}

// The base type of finished specifiers: int when no type word was given.
TyBlk* base_type(const Specifiers& sp) { return sp.type ? sp.type : tb_basic(0x04); }

// In a parameter declaration only `register` may stand.
void check_param_storage(const Specifiers& sp) {
  if (sp.storage && sp.storage_word != "register") ps_msg(sp.storage_at, 2120, nullptr);
}

void parse_specifiers(Specifiers* sp, bool allow_storage);

// One derivation of a declarator.
struct Deriv {
  char k = 0;              // '*' pointer, '[' array, '(' function
  int32_t bound = 0;       // array: element count, 0 when not given
  uint32_t quals = 0;      // pointer: qualifier bits
  ProtoArg* args = nullptr;  // function: the parameter list
  bool ellipsis = false;
  PTok at;
};

struct Declarator {
  std::string name;
  PTok at;
  bool function = false;      // the name's own derivation is a function
  bool derived = false;       // pointers, arrays or functions were applied
  std::string chain;          // the derivations from the name outwards: '(' function, '[' array, '*' pointer
  std::vector<Deriv> derivs;  // the same, with their data
  bool ident_list = false;    // an old-style identifier list
  std::vector<std::string> params;  // names of the parameters (either form)
};
void parse_declarator(Declarator* d, bool abstract_ok);
void parse_initializer();

// The declared type: the derivations applied to the base from the one next
// to the base up to the name's own.  The parameter lists go into the type.
TyBlk* build_type(TyBlk* base, Declarator* d) {
  TyBlk* t = base;
  for (size_t i = d->derivs.size(); i-- > 0;) {
    Deriv& dv = d->derivs[i];
    if (dv.k == '*') t = mk_point(t, dv.quals, dv.at.file, dv.at.line);
    else if (dv.k == '[') t = mk_aryty(t, dv.bound, dv.at.file, dv.at.line);
    else {
      args_taken(dv.args);
      t = mk_prtty(t, dv.args, dv.ellipsis, dv.at.file, dv.at.line);
      dv.args = nullptr;
    }
  }
  return ty_keep(t);
}

// The object type that a base type describes: through arrays and functions.
TyBlk* object_base(TyBlk* t) {
  while (tb_isarray(t) || tb_isfunc(t)) t = tb_next(t);
  return t;
}

bool incomplete_struct(TyBlk* t) {
  TyBlk* b = object_base(t);
  if (!tb_isstruct(b)) return false;
  TyBlk* d = def_ty(b);
  return !mem_list(d) && d->tbstsize <= 0;
}

// The checks of a declared object or function type; a failing type becomes int.
TyBlk* check_object(const PTok& at, TyBlk* t, bool is_extern, bool is_typedef) {
  if (is_typedef) return t;
  if (tb_isfunc(t)) {
    if (incomplete_struct(tb_next(t)) && !tb_isptr(tb_next(t))) {
      // a function may be declared with an incomplete result: only its definition needs it
      return t;
    }
    return t;
  }
  if (!is_extern && incomplete_struct(t)) {
    ps_msg(at, 2105, nullptr);
    return tb_basic(0x04);
  }
  TyBlk* e = t;
  while (tb_isarray(e)) e = tb_next(e);
  if (tb_isvoid(e)) {
    ps_msg(at, 2142, nullptr);
    return tb_basic(0x04);
  }
  return t;
}

// The return type of a function type, or null.
TyBlk* result_of(TyBlk* f) { return tb_isfunc(f) ? tb_next(f) : nullptr; }

// A function declared again: the types must agree; a prototype given later
// completes a declaration without one.  0 when they agree.
int compare_function(ScopeName* old, TyBlk* now) {
  TyBlk* was = old->type;
  if (!tb_isfunc(was)) return 1;
  bool p_was = was->tbfunflg & TB_PROTO, p_now = now->tbfunflg & TB_PROTO;
  if (!cmp_ty(was, now)) {
    if (!cmp_ty(result_of(was), result_of(now))) return 1;
    if (p_was && p_now) return 1;
  }
  if (p_now && !p_was) old->type = now;  // the prototype is kept from here on
  return 0;
}

// A name declared again in the scope that has it: at block scope any second
// declaration without `extern`, at file scope one over a typedef name or an
// enumeration constant.  Objects and functions may be declared again at file
// scope when the types agree (2136 for an object, 2118 for a function).
ScopeName* declare_checked(const PTok& at, const std::string& name, bool is_typedef, bool is_extern, TyBlk* type) {
  auto& here = g_scopes.back();
  auto f = here.find(name);
  bool block = g_scopes.size() > 1;
  if (f != here.end()) {
    ScopeName& old = f->second;
    if ((block && !is_extern) || old.is_typedef || old.is_enum || is_typedef) {
      ps_msg(at, 2114, nullptr);
    } else if (old.type && type) {
      if (tb_isfunc(type) && tb_isfunc(old.type)) {
        if (compare_function(&old, type)) ps_msg(at, 2118, name.c_str());
      } else if (!cmp_ty(old.type, type)) {
        ps_msg(at, 2136, nullptr);
      }
      return &old;
    }
  }
  ScopeName& n = here[name];
  n = ScopeName{};
  n.is_typedef = is_typedef;
  n.type = type;
  return &n;
}

// The tags of each block: the kind ("struct", "union", "enum") and whether
// the block defines it.
struct TagEntry {
  std::string kind;
  bool defined = false;
  TyBlk* type = nullptr;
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

TagEntry* visible_tag(const std::string& name) {
  for (auto it = g_tags.rbegin(); it != g_tags.rend(); ++it) {
    auto f = it->find(name);
    if (f != it->end()) return &f->second;
  }
  return nullptr;
}

// A new structure, union or enumeration type held for the rest of the unit,
// with its tag entry (an anonymous one without a name).
TyBlk* new_tag_type(const std::string& kind, const std::string& name, const PTok& at) {
  TyBlk* t;
  if (kind == "enum") {
    t = mk_tyblk(0x04, nullptr);
  } else {
    t = st_new(kind == "union");
    g_structs.push_back(t);
  }
  ty_keep(t);
  SymPos p;
  p.file = at.file;
  p.line = at.line;
  cat_tag(t, name, kind == "enum" ? 2 : kind == "union" ? 1 : 0, p);
  return t;
}

// A constant of long long type where an int is wanted (bit-field width,
// array bound, enumerator value): its value is used, with information 5.
void note_long_long(const PTok& at, const CVal& v) {
  if ((v.kind == CV_INT || v.kind == CV_SIZE) && v.ty && !tb_isstruct(v.ty) && (ty_code(v.ty) & 0xFE) == 0x08)
    ps_msg(at, 5, nullptr);
}

void parse_enum_body(TyBlk* et) {
  // enum { A, B = 3, C, }: each value one above the one before unless given
  CVal next{CV_INT, 0};
  int64_t lowest = 0, highest = 0;
  std::vector<std::string> names;
  for (;;) {
    if (ps_is("}")) break;
    PTok t = ps_tok();
    if (t.k != PK_ID) ps_syntax();
    ps_next();
    CVal v = next;
    // one above INT_MAX is no value of an enumeration constant (which is an
    // int): it wraps, with the message of a constant out of its range
    if (!ps_is("=") && next.overflow) ps_msg(t, 1201, nullptr);
    if (ps_accept("=")) {
      PTok at = ps_tok();
      v = parse_cond_expr();
      // (an integer whose value is not known here, a quotient by zero say,
      // is no integer constant of C either)
      if (v.kind != CV_INT) {
        ps_msg(at, 2124, nullptr);
        v = CVal{CV_SIZE, 0};
      } else {
        note_long_long(at, v);
      }
    }
    if (v.kind == CV_INT) {
      // enumerator values are 32 bits wide and wrap
      v.v = (int32_t)(uint32_t)(uint64_t)v.v;
      if (v.v < lowest) lowest = v.v;
      if (v.v > highest) highest = v.v;
    }
    if (g_scopes.back().count(t.s)) ps_msg(t, 2114, nullptr);
    sc_declare_enum(t.s, v);
    g_scopes.back()[t.s].type = et;
    dbg_enumerator(et, t.s, v.kind == CV_INT ? v.v : 0, t.file, t.line);
    names.push_back(t.s);
    next = v.kind == CV_INT ? CVal{CV_INT, (int64_t)(int32_t)(uint32_t)((uint64_t)v.v + 1)} : CVal{CV_SIZE, 0};
    next.overflow = v.kind == CV_INT && v.v == INT32_MAX;
    if (!ps_accept(",")) break;
  }
  ps_expect("}");
  int code = enum_code(lowest, highest);
  et->tbtype = (uint16_t)((et->tbtype & 0xFF00) | code);
  et->tbemflg |= 1;
  dbg_enum_end(et);
}

// A bit-field width: a non-negative integer constant; 0 only without a name.
int bit_width(TyBlk* type, bool named) {
  PTok at = ps_tok();
  CVal w = parse_cond_expr();
  if (w.kind != CV_INT) {
    ps_msg(at, 2104, nullptr);
    return -1;
  }
  note_long_long(at, w);
  int width = w.v < -2 ? -2 : w.v > 4096 ? 4096 : (int)w.v;
  if (width == -1) width = -2;
  sm_dits(type, named, &width, at.file, at.line);
  return width;
}

// Structure and union bodies nested in one another; each level is a few
// frames of the parser and of the phases that walk the members.
int g_st_depth = 0;
constexpr int kMaxStructNesting = 4096;

void parse_member_list(TyBlk* st, bool is_union) {
  // { specifier-qualifier-list struct-declarator-list ; ... }
  if (++g_st_depth > kMaxStructNesting) {
    ps_msg(ps_last(), 3012, nullptr);  // at the opening brace
    frt_exit(4);
  }
  struct Leave {
    ~Leave() { --g_st_depth; }
  } leave;
  bool any = false;
  StLayout lay;
  st_begin(st);
  while (!ps_is("}")) {
    if (ps_tok().k == PK_EOF) ps_syntax();
    Specifiers sp;
    parse_specifiers(&sp, false);
    if (!sp.any) ps_syntax();
    TyBlk* base = ty_keep(base_type(sp));
    // a member declaration has a declarator (or a bit-field's width): the
    // `;` is a syntax error, and the next member is read
    if (ps_is(";")) {
      ps_msg(ps_tok(), 2500, ";");
      ps_next();
      any = true;
      continue;
    }
    for (;;) {
      if (ps_is(":")) {
        ps_next();
        int w = bit_width(base, false);  // unnamed bit field
        if (w == 0) st_close_unit(&lay);
        else if (w > 0) mk_member(st, base, nullptr, 0, &lay, w, is_union, ps_tok().file, ps_tok().line);
      } else {
        Declarator d;
        parse_declarator(&d, false);
        TyBlk* t = build_type(base, &d);
        int w = -1;
        if (ps_accept(":")) w = bit_width(t, true);
        mk_member(st, t, d.name.data(), (int32_t)d.name.size(), &lay, w, is_union, d.at.file, d.at.line);
      }
      if (!ps_accept(",")) break;
    }
    ps_expect(";");
    any = true;
  }
  PTok close = ps_tok();
  ps_next();
  st_finish(st, &lay, is_union, close.file, close.line);
  if (!any && !is_union) ps_msg(close, 2141, nullptr);
  else if (!any) ps_msg(close, 2141, nullptr);
}

TyBlk* parse_tag_specifier(Specifiers* sp) {
  std::string kind = ps_tok().s;
  bool is_enum = kind == "enum";
  ps_next();
  sp->tagged = true;
  bool tag = false;
  TyBlk* type = nullptr;
  PTok name = ps_tok();
  if (name.k == PK_ID) {
    tag = true;
    ps_next();
    bool body = ps_is("{");
    auto& here = g_tags.back();
    auto f = here.find(name.s);
    if (f != here.end()) {
      // the same block: the kind must agree, and one definition only
      if (f->second.kind != kind) {
        ps_msg(name, 2121, nullptr);
        if (body) type = new_tag_type(kind, name.s, name);
      } else if (body && f->second.defined) {
        ps_msg(name, 2115, nullptr);
        type = new_tag_type(kind, name.s, name);
      }
      if (!type) type = f->second.type;
      if (body && f->second.kind == kind) f->second.defined = true;
    } else {
      TagEntry* outer = body ? nullptr : visible_tag(name.s);
      if (outer && outer->kind != kind) {
        ps_msg(name, 2121, nullptr);
        type = new_tag_type(kind, name.s, name);
      } else if (outer) {
        // `struct s;` declares a new incomplete type in this block
        if (ps_is(";") && !is_enum && g_tags.size() > 1) {
          type = new_tag_type(kind, name.s, name);
          here[name.s] = TagEntry{kind, false, type};
        } else {
          type = outer->type;
        }
      } else {
        if (is_enum && !body) ps_msg(name, 2123, nullptr);  // an enumeration tag is defined before use
        type = new_tag_type(kind, name.s, name);
        here[name.s] = TagEntry{kind, body, type};
      }
    }
  }
  if (tag) dbg_tag_name(type, name.s, name.file, name.line);
  // `enum e;` of a known enumeration changes nothing (`struct s;` declares
  // a tag of this block)
  if (tag && is_enum && !ps_is("{") && ps_is(";") && type) ps_msg(name, 2, nullptr);
  sp->declares = sp->declares || tag || (is_enum && ps_is("{"));
  if (ps_accept("{")) {
    if (!type) type = new_tag_type(kind, std::string(), name);
    if (is_enum) parse_enum_body(type);
    else parse_member_list(type, kind == "union");
  } else if (!tag) {
    ps_syntax();
  }
  return type;
}

void parse_specifiers(Specifiers* sp, bool allow_storage) {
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
    } else if (uint32_t bit = spec_bit(t)) {
      PTok at = t;
      sp->any = true;
      if (!(bit & BT_QUALMASK)) sp->any_type = true;
      TyBlk* named = nullptr;
      if (bit & BT_TAGMASK) named = parse_tag_specifier(sp);
      else ps_next();
      if (!named && (bit & BT_TAGMASK)) continue;  // a broken tag is reported already
      if (sp->bits == 0 && !(bit & BT_TAGMASK) && !btylook(bit)) {
        // a word of an extension that is not switched on
        ps_msg(at, 2102, nullptr);
        continue;
      }
      // held at once: a syntax error further on leaves the specifiers unfinished
      sp->type = ty_keep(mk_btyp(&sp->bits, bit, sp->type, named, at.file, at.line));
    } else if (t.k == PK_ID && !sp->any_type && sc_is_typedef(t.s)) {
      PTok at = t;
      sp->any = sp->any_type = sp->tagged = true;
      TyBlk* named = sc_type(t.s);
      ps_next();
      sp->type = ty_keep(mk_btyp(&sp->bits, BT_TYPEDEF, sp->type, named ? named : tb_basic(0x04), at.file, at.line));
    } else {
      return;
    }
  }
}

// A parameter's type as the function sees it: an array is a pointer to its
// element, a function a pointer to the function.
TyBlk* adjust_param(TyBlk* t, const PTok& at) {
  if (tb_isarray(t)) return ty_keep(mk_point(tb_next(t), 0, at.file, at.line));
  if (tb_isfunc(t)) return ty_keep(mk_point(t, 0, at.file, at.line));
  return t;
}

// Parameters after `(`: a prototype list, an identifier list, or nothing.
// A parameter named twice in one list is 2133; only the first is defined.
void parse_params(Declarator* d, Deriv* fn) {
  if (ps_accept(")")) return;
  std::set<std::string> named;
  const PTok& first = ps_tok();
  if (first.k == PK_ID && !sc_is_typedef(first.s)) {
    d->ident_list = true;
    for (;;) {
      if (ps_tok().k != PK_ID) ps_syntax();
      if (!named.insert(ps_tok().s).second) ps_msg(ps_tok(), 2133, nullptr);
      d->params.push_back(ps_tok().s);
      ProtoArg* a = mk_prtls(nullptr, nullptr, 0);
      g_nameblks.emplace_back();
      a->ptargnp = &g_nameblks.back();
      ProtoArg** tail = &fn->args;
      while (*tail) tail = &(*tail)->ptnext;
      *tail = a;
      if (fn->args == a) g_pending_args.push_back(a);
      ps_next();
      if (ps_accept(")")) return;
      ps_expect(",");
    }
  }
  for (;;) {
    // `...` follows a named parameter: `f(...)` is no prototype of C
    if (ps_is("...") && !fn->args) ps_syntax();
    if (ps_accept("...")) {
      fn->ellipsis = true;
      ps_expect(")");
      return;
    }
    Specifiers sp;
    parse_specifiers(&sp, true);
    if (!sp.any) ps_syntax();
    check_param_storage(sp);
    Declarator pd;
    parse_declarator(&pd, true);
    if (!pd.name.empty() && !named.insert(pd.name).second) ps_msg(pd.at, 2133, nullptr);
    d->params.push_back(pd.name);
    PTok at = pd.name.empty() ? ps_tok() : pd.at;
    TyBlk* t = adjust_param(build_type(base_type(sp), &pd), at);
    bool first = !fn->args;
    fn->args = mk_prtls(fn->args, t, sp.storage_word == "register");
    if (first) g_pending_args.push_back(fn->args);
    if (!pd.name.empty()) {
      ProtoArg* a = fn->args;
      while (a->ptnext) a = a->ptnext;
      g_nameblks.emplace_back();
      a->ptargnp = &g_nameblks.back();
    }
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
  std::vector<Deriv> pointers;
  while (ps_is("*")) {
    Deriv p;
    p.k = '*';
    p.at = ps_tok();
    ps_next();
    while (is_qualifier(ps_tok())) {
      p.quals |= spec_bit(ps_tok());
      ps_next();
    }
    pointers.push_back(p);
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
  if (d->at.line == 0) d->at = ps_tok();
  // The suffixes bind tighter than the pointers: in `*f(void)` the name is
  // a function; in `(*f)(void)` the nested declarator made it a pointer first.
  bool suffixes = false, first_function = false;
  Declarator first_params;
  d->chain = inner.chain;
  d->derivs = inner.derivs;
  inner.derivs.clear();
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
      // A shape reported above is not built: the level is dropped.
      bool dropped = prev == '(' || (prev == '[' && k == '(');
      if (dropped) d->chain.pop_back();
      Deriv dv;
      dv.k = k;
      dv.at = at;
      if (ps_accept("[")) {
        if (!ps_is("]")) {
          // a bound is a positive integer constant
          PTok b = ps_tok();
          CVal n = parse_cond_expr();
          if (n.kind != CV_INT || n.v <= 0) {
            ps_msg(b, 2126, nullptr);
            dv.bound = 1;
          } else {
            note_long_long(b, n);
            if (n.v > 0x7FFFFFFF) {
              ps_msg(b, 3031, nullptr);
              frt_exit(4);
            }
            dv.bound = (int32_t)n.v;
          }
        }
        ps_expect("]");
      } else {
        ps_next();
        Declarator fd;
        parse_params(&fd, &dv);
        if (!suffixes) {
          first_function = true;
          first_params = fd;
        }
      }
      if (dropped) {
        args_taken(dv.args);
        fre_prtls(dv.args);
      }
      else d->derivs.push_back(dv);
    } else {
      break;
    }
    suffixes = true;
  }
  d->chain.append(pointers.size(), '*');
  for (size_t i = pointers.size(); i-- > 0;) d->derivs.push_back(pointers[i]);
  if (d->chain.size() > 16) {
    ps_msg(ps_tok(), 3023, nullptr);
    frt_exit(4);
  }
  d->derived = !pointers.empty() || suffixes || inner.derived;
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

// The checks before an initializer: 0 when the declared name may take one.
int sm_init(const PTok& at, ScopeName* n, const Specifiers& sp, TyBlk* type) {
  bool block = g_scopes.size() > 1;
  int bad = 0;
  if (!n) return -1;
  if (block && sp.storage_word == "extern") {
    ps_msg(at, 2106, nullptr);
    bad = -1;
  }
  if (n->initialized && !block) {
    ps_msg(at, 2135, nullptr);
    return -1;
  }
  if (tb_isfunc(type) || sp.is_typedef) {
    ps_msg(at, 2220, "=");
    return -1;
  }
  if (incomplete_struct(type)) {
    if (!block && sp.storage_word == "extern") ps_msg(at, 2105, nullptr);
    return -1;
  }
  return bad;
}

SymClass sym_class(const Specifiers& sp) {
  if (sp.storage_word == "extern") return SC_EXTERN;
  if (sp.storage_word == "static") return SC_STATIC;
  if (sp.storage_word == "auto") return SC_AUTO;
  if (sp.storage_word == "register") return SC_REGISTER;
  return SC_NONE;
}

SymPos sym_pos(const PTok& at) {
  SymPos p;
  p.file = at.file;
  p.line = at.line;
  return p;
}

// The entry a declared object or function gets: file-scope names one global
// entry each, block-scope objects a local one.
void register_name(ScopeName* n, const std::string& name, TyBlk* type, const Specifiers& sp, const PTok& at) {
  if (!n || sp.is_typedef) return;
  SymClass cls = sym_class(sp);
  if (g_scopes.size() == 1) {
    n->ent = tb_isfunc(type) ? cat_prot(name, type, cls, sym_pos(at)) : cat_sym(name, type, cls, sym_pos(at));
  } else if (!n->ent) {
    n->ent = tb_isfunc(type) ? cat_bext(name, type, true, sym_pos(at)) : cat_lsym(name, type, cls, sym_pos(at));
  }
}

// An object that this unit defines (an external definition, a static, an
// automatic or register variable) whose array bound is still missing, with
// no initial data to count one, has no size: the bound is missing (2127) and
// 1 is used, so that no object of size 0 reaches the output.  An external
// reference keeps its unknown bound.  At file scope a declaration without
// initializer is tentative: a later one of the unit may complete the type
// (`int a[]; int a[4];` is one object of the composite type int[4]), so the
// bound is wanted only at the unit's end; in a block at the declarator's end.
struct Tentative {
  std::string name;
  SymEntry* entry;
  PTok at;
};
std::vector<Tentative> g_tentative;

bool bound_missing(SymEntry* e) {
  const int mode = e->vrmode;
  if (mode != 1 && mode != 3 && mode != 4 && mode != 5 && mode != 6) return false;
  if (e->vrflag & 0x02) return false;
  TyBlk* t = static_cast<TyBlk*>(e->vttype);
  return t && tb_isarray(t) && t->tbeleno == 0;
}

void give_bound(SymEntry* e, ScopeName* n, const PTok& at) {
  ps_msg(at, 2127, nullptr);
  TyBlk* c = ty_keep(cpy_ty(static_cast<TyBlk*>(e->vttype)));
  c->tbeleno = 1;
  e->vttype = c;
  if (n) n->type = c;
}

// (An extern declaration in a block defines nothing, also when it names a
// global of this unit: the global's own declarations decide.)
void sm_cmplt(ScopeName* n, const std::string& name, bool is_extern, const PTok& at) {
  if (!n || !n->ent || is_extern || !bound_missing(n->ent)) return;
  if (g_scopes.size() == 1) g_tentative.push_back(Tentative{name, n->ent, at});
  else give_bound(n->ent, n, at);
}

// The unit's end: the tentative definitions that no declaration completed.
void complete_tentatives() {
  for (const Tentative& t : g_tentative) {
    if (!bound_missing(t.entry)) continue;
    auto f = g_scopes.front().find(t.name);
    give_bound(t.entry, f != g_scopes.front().end() && f->second.ent == t.entry ? &f->second : nullptr, t.at);
  }
  g_tentative.clear();
}

// The declarators of a declaration after its specifiers, up to the `;`.
void parse_init_declarators(const Specifiers& sp, Declarator* first) {
  Declarator* d = first;
  Declarator next;
  TyBlk* base = base_type(sp);
  for (;;) {
    ScopeName* n = nullptr;
    TyBlk* type = build_type(base, d);
    if (!d->name.empty()) {
      type = check_object(d->at, type, sp.storage_word == "extern", sp.is_typedef);
      n = declare_checked(d->at, d->name, sp.is_typedef, sp.storage_word == "extern", type);
      if (sp.is_typedef && g_scopes.size() == 1) prg_refuse_typedef(d->name, d->at.file, d->at.line);
      if (sp.is_typedef && n && !n->ent) {
        // later uses of the name get the copy that names the entry
        TyBlk* named = nullptr;
        n->ent = cat_tpdef(type, d->name, sym_pos(d->at), &named);
        if (named) n->type = ty_keep(named);
      }
      register_name(n, d->name, type, sp, d->at);
    }
    if (ps_is("=")) {
      PTok at = ps_tok();
      ps_next();
      bool ok = sm_init(d->name.empty() ? at : d->at, n, sp, type) == 0;
      if (ok) {
        // an external reference becomes a definition before its data is written
        if (n && n->ent) set_defn(n->ent);
        parse_init(&type, d->at, n ? n->ent : nullptr);
        if (n) {
          n->initialized = true;
          n->type = type;
          if (n->ent) n->ent->vttype = type;
        }
      } else {
        parse_initializer();
      }
    }
    if (!sp.is_typedef && !tb_isfunc(type)) sm_cmplt(n, d->name, sp.storage_word == "extern", d->at);
    if (sp.is_typedef && !d->name.empty()) dbg_typedef_decl(d->name, type, d->at.file, d->at.line, n ? n->ent : nullptr);
    else if (n && n->ent) outDSY(n->ent);
    if (!ps_accept(",")) break;
    next = Declarator();
    parse_declarator(&next, false);
    d = &next;
  }
  ps_expect(";");
}

// The float parameters of the old-style definition being read: what its
// body's start makes of each.
struct ParamCopy {
  std::string name;
  SymEntry* param = nullptr;  // the parameter as passed, a double
  TyBlk* type = nullptr;      // the declared type
  SymPos at;
};
std::vector<ParamCopy> g_param_copies;

// The parameters of a definition: each prototype entry needs a name, and an
// old-style entry takes the type of its declaration (int when none).  Its
// callers pass it by the default argument promotions: a char or short
// arrives as int, which the parameter's own type reads, and a float as a
// double, which a parameter of another name receives and the body's start
// converts into the declared object.
void define_params(TyBlk* f, const Declarator& d, const std::map<std::string, TyBlk*>& declared) {
  g_param_copies.clear();
  if (!tb_isfunc(f)) return;
  size_t i = 0;
  std::set<std::string> defined;  // a name given twice was reported with its list
  for (ProtoArg* a = f->tbargls; a; a = a->ptnext, ++i) {
    std::string name = i < d.params.size() ? d.params[i] : std::string();
    if (a->pttype && tb_isvoid(a->pttype) && !a->ptargnp && !a->ptnext) break;  // (void)
    if (!name.empty() && !defined.insert(name).second) continue;
    if (a->pttype && name.empty()) {
      ps_msg(d.at, 2137, nullptr);
      continue;
    }
    TyBlk* t = a->pttype;
    if (!t) {
      auto f2 = declared.find(name);
      t = f2 != declared.end() ? f2->second : tb_basic(0x04);
    }
    if (incomplete_struct(t) && !tb_isptr(t)) {
      ps_msg(d.at, 2105, nullptr);
      t = tb_basic(0x04);
    }
    if (!name.empty()) {
      ScopeName& sn = g_scopes.back()[name];
      sn.type = t;
      if (!a->pttype && (ty_code(t) & 0xFE) == 0x22) {
        TyBlk* passed = tb_basic(0x24);
        SymEntry* p = cat_parm(name + ".arg", passed, false, a, sym_pos(d.at));
        p->vrflag3 |= 0x01;  // used by the conversion
        g_param_copies.push_back(ParamCopy{name, p, t, sym_pos(d.at)});
        continue;
      }
      sn.ent = cat_parm(name, t, a->ptstrgc == 8, a, sym_pos(d.at));
    }
  }
}

void parse_external() {
  const PTok start = ps_tok();
  Specifiers sp;
  parse_specifiers(&sp, true);
  if (sp.storage_word == "auto" || sp.storage_word == "register") ps_msg(sp.storage_at, 2110, nullptr);
  if (!sp.any) {
    // No specifiers: an old-style definition or declaration with implicit int.
    const PTok& t = ps_tok();
    if (!(t.k == PK_ID || (t.k == PK_OP && (t.s == "*" || t.s == "(")))) ps_syntax();
  }
  if (ps_accept(";")) {
    declared_nothing(sp, start);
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
  TyBlk* ftype = build_type(base_type(sp), &d);
  if (tb_isfunc(ftype) && incomplete_struct(tb_next(ftype)) && !tb_isptr(tb_next(ftype))) ps_msg(d.at, 2105, nullptr);
  // A function definition: the name at file scope, a second body is 2136.
  {
    auto& here = g_scopes.back();
    auto f = here.find(d.name);
    if (f != here.end() && !f->second.is_typedef && !f->second.is_enum) {
      if (f->second.defined || !tb_isfunc(f->second.type)) ps_msg(d.at, 2136, nullptr);
      else if (compare_function(&f->second, ftype)) ps_msg(d.at, 2118, d.name.c_str());
      f->second.defined = true;
    } else {
      ScopeName* n = declare_checked(d.at, d.name, false, false, ftype);
      n->defined = true;
    }
  }
  SymEntry* fn_entry = cat_func(d.name, ftype, sym_class(sp), sym_pos(d.at));
  {
    ScopeName& sn = g_scopes.back()[d.name];
    sn.ent = fn_entry;
  }
  // The parameters live in the scope of the body.
  sc_push();
  for (const std::string& p : d.params)
    if (!p.empty()) sc_declare(p, false);
  if (ps_decl_start() && !d.ident_list) {
    // parameter declarations without an identifier list, or after a
    // prototype: reported, and passed over up to the body
    ps_msg(ps_tok(), d.params.empty() ? 2132 : 2133, nullptr);
    while (!ps_is("{") && ps_tok().k != PK_EOF) ps_next();
  }
  std::map<std::string, TyBlk*> declared;
  while (ps_decl_start()) {
    // old-style parameter declarations
    Specifiers ps;
    parse_specifiers(&ps, true);
    check_param_storage(ps);
    for (;;) {
      Declarator pd;
      parse_declarator(&pd, false);
      TyBlk* pt = adjust_param(build_type(base_type(ps), &pd), pd.at);
      pt = check_object(pd.at, pt, false, false);
      bool listed = false;
      for (const std::string& p : d.params) listed = listed || p == pd.name;
      if (!listed) ps_msg(pd.at, 2119, pd.name.c_str());
      else if (!declared.emplace(pd.name, pt).second) ps_msg(pd.at, 2133, nullptr);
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
  define_params(ftype, d, declared);
  inl_define(d.name, fn_entry);
  dbg_function_definition(fn_entry);
  try {
    parse_function_body(fn_entry, ftype, d.at);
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
  sym_mark_used(name);
  // a use of a static function: the name must reach the file-scope entry
  auto f = g_static_fns.find(name);
  if (f == g_static_fns.end()) return;
  for (size_t i = g_scopes.size(); i-- > 1;)
    if (g_scopes[i].count(name)) return;
  f->second.used = true;
}
int sc_level() { return (int)g_scopes.size() - 1; }
void sc_declare(const std::string& name, bool is_typedef) {
  ScopeName& n = g_scopes.back()[name];
  n = ScopeName{};
  n.is_typedef = is_typedef;
}
// A function called without a declaration: declared `extern int name()`
// in the current block and at file scope, with one entry whose number the
// call's reference carries.
SymEntry* sc_declare_implicit(const std::string& name, TyBlk* type, const PTok& at) {
  ScopeName& file = g_scopes.front()[name];
  if (!file.ent) {
    file = ScopeName{};
    file.type = type;
    file.ent = cat_implicit(name, type, sym_pos(at));
  }
  if (g_scopes.size() > 1) {
    ScopeName& here = g_scopes.back()[name];
    here = ScopeName{};
    here.type = type;
    here.ent = file.ent;
  }
  return file.ent;
}

SymEntry* sc_declare_extern_object(const std::string& name, TyBlk* type, const PTok& at) {
  ScopeName& file = g_scopes.front()[name];
  if (!file.ent) {
    file = ScopeName{};
    file.type = type;
    file.ent = cat_extern_object(name, type, sym_pos(at));
  }
  return file.ent;
}

void sc_declare_builtin(const std::string& name, TyBlk* type, SymEntry* entry) {
  ScopeName& n = g_scopes.front()[name];
  n = ScopeName{};
  n.type = type;
  n.ent = entry;
}

void sc_declare_enum(const std::string& name, CVal value) {
  ScopeName& n = g_scopes.back()[name];
  n = ScopeName{};
  n.value = value;
  n.is_enum = true;
}

TyBlk* ty_keep(TyBlk* t) {
  if (t && t->tbrefcnt >= 0) {
    ++t->tbrefcnt;
    g_kept.push_back(t);
  }
  return t;
}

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

TyBlk* sc_type(const std::string& name) {
  const ScopeName* n = find_name(name);
  return n ? n->type : nullptr;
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

TyBlk* parse_type_name() {
  Specifiers sp;
  parse_specifiers(&sp, false);
  if (!sp.any) ps_syntax();
  Declarator d;
  parse_declarator(&d, true);
  if (!d.name.empty()) ps_syntax();
  return build_type(base_type(sp), &d);
}

void ps_param_copies(const PTok& at) {
  std::vector<ParamCopy> copies;
  copies.swap(g_param_copies);
  for (const ParamCopy& c : copies) {
    SymEntry* e = cat_lsym(c.name, c.type, SC_AUTO, c.at);
    if (!e) continue;
    ScopeName& sn = g_scopes.back()[c.name];
    sn.type = c.type;
    sn.ent = e;
    put_param_copy(e, c.type, c.param, static_cast<TyBlk*>(c.param->vttype), at);
  }
}

void parse_block_decl() {
  const PTok start = ps_tok();
  Specifiers sp;
  parse_specifiers(&sp, true);
  if (ps_accept(";")) {
    declared_nothing(sp, start);
    return;
  }
  Declarator d;
  parse_declarator(&d, false);
  // a function declared in a block is extern: another class is an error
  bool fn_class = sp.storage_word == "static" || sp.storage_word == "auto" || sp.storage_word == "register";
  if (fn_class && !d.chain.empty() && d.chain[0] == '(') ps_msg(sp.storage_at, 2109, nullptr);
  parse_init_declarators(sp, &d);
}

void parse_file() {
  release_types();
  g_scopes.assign(1, {});
  g_tags.assign(1, {});
  g_static_fns.clear();
  g_tentative.clear();
  g_dr_depth = 0;
  g_st_depth = 0;
  symreg_reset();
  inl_reset();
  imp_builtins();
  while (ps_tok().k != PK_EOF) {
    long before = ps_consumed();
    try {
      parse_external();
    } catch (const ParseError&) {
      while (sc_level() > 0) sc_pop();
      sym_drop_func_locals();
      g_dr_depth = 0;
      ps_recover();
      // a `}` with no block open is passed over
      if (ps_consumed() == before) ps_next();
    }
  }
  // Assembly blocks after the last definition.
  put_asm_records(INT32_MAX);
  complete_tentatives();
  for (const auto& f : g_static_fns)
    if (f.second.used && !f.second.defined && !f.second.declared.s.empty()) ps_msg(f.second.declared, 2143, nullptr);
  // The globals are written while their types are still held.
  dbg_types_end();
  out_glbs();
  g_scopes.assign(1, {});
  g_tags.assign(1, {});
  release_types();
}
