// Symbol registration of declared objects, functions and parameters.  The
// parser has already checked the declaration against earlier ones and
// reported what conflicts; this module keeps the entries the symbol file
// needs: one global entry per file-scope name, one local entry per
// block-scope object and parameter.
#include "frt/symreg.h"

#include <cstdio>
#include <cstring>

#include "frt/pragma.h"
#include "frt/decl.h"
#include "frt/symfile.h"
#include "frt/tyblk.h"

bool symreg_inlasm_body = false;

namespace {

int32_t g_defno = 0;      // definitions numbered in the order they become definitions
uint32_t g_dname = 0;     // string-literal object names
uint32_t g_dnm = 0;       // internal data objects
SymEntry* g_function = nullptr;  // the function whose body is being read

SymEntry* as_entry(SymHdr* h) {
  return h && (h->vtidcode == 3 || h->vtidcode == 4) ? reinterpret_cast<SymEntry*>(h) : nullptr;
}

SymEntry* find(const std::string& name, int mask, int mode) {
  long len = static_cast<long>(name.size());
  return as_entry(lok_sym(sym_hash(name.data(), len), mask, name.data(), len, mode));
}

SymEntry* make(const std::string& name, int kind, int cls) {
  long len = static_cast<long>(name.size());
  return static_cast<SymEntry*>(ent_sym(sym_hash(name.data(), len), kind, name.data(), len, cls));
}

int32_t next_label() { return sym_next_label(); }

void set_line(SymEntry* e, SymPos at) {
  e->vtfileno = at.file;
  e->vtlineno = at.line;
  e->vtlistno = at.list;
}

bool is_defining_mode(int mode) { return mode == 1 || mode == 3 || mode == 4; }

void give_defno(SymEntry* e) {
  if (is_defining_mode(e->vrmode) && e->vrdefno == 0) e->vrdefno = ++g_defno;
}

// set_vart: a new object.
void set_vart(SymEntry* e, TyBlk* type, SymClass cls, bool block) {
  e->vrflag = 0;
  e->vrflag2 = 0;
  e->vttype = type;
  switch (cls) {
    case SC_REGISTER: e->vrmode = 6; break;
    case SC_STATIC: e->vrmode = block ? 4 : 3; break;
    case SC_EXTERN: e->vrmode = 2; break;
    default: e->vrmode = block ? 5 : 1; break;
  }
  e->vrintrno = cls == SC_STATIC ? next_label() : 0;
  if (is_defining_mode(e->vrmode)) e->vrsectno = sym_cur_section();
}

// The trace word gives defaults of the data pragmas.
void default_attributes(SymEntry* e, SymClass cls, bool block) {
  if (block ? cls == SC_STATIC : cls != SC_EXTERN) {
    if (frt_trace & 0x800) e->vrflag2 |= 0x04;
    else if (frt_trace & 0x1000) e->vrflag2 |= 0x08;
  }
  if (frt_trace & 0x4000) e->vrflag2 |= 0x40;
  if (frt_trace & 0x8000) e->vrflag3 |= 0x04;
  TyBlk* t = static_cast<TyBlk*>(e->vttype);
  bool simple = t && !tb_isstruct(t) && !tb_isfunc(t);
  if (simple && fe_cominf && (fe_cominf->offset10 & 1)) e->vrflag3 |= 0x10;
}

// A block-scope alias of a global: a local entry that carries the global's
// number and is never written itself.
SymEntry* make_alias(const std::string& name, SymEntry* global, TyBlk* type, bool function) {
  --fe_cominf->symbol;  // the alias is no symbol of its own
  SymEntry* a = make(name, 3, function ? 2 : 1);
  a->vrsymtno = global->vrsymtno;
  a->vrflag = function ? 0x04 : 0;
  a->vrflag2 = 0x01;
  a->vttype = type;
  a->vrmode = 2;
  a->vrintrno = 0;
  return a;
}

// Whether a declaration of the type agrees with the one the entry holds: of
// the same kind and compatible; a function declared with a parameter list
// and one without agree when their results do (as at file scope).
bool agrees(const SymEntry* e, TyBlk* type) {
  TyBlk* was = static_cast<TyBlk*>(e->vttype);
  if (!was || !type) return true;
  if (tb_isfunc(was) != tb_isfunc(type)) return false;
  if (cmp_ty_kept(was, type)) return true;
  return tb_isfunc(type) && cmp_ty_kept(tb_next(was), tb_next(type)) &&
         (!(was->tbfunflg & TB_PROTO) || !(type->tbfunflg & TB_PROTO));
}

// A block-scope extern declaration against the declaration of the name it
// refers to: a visible one conflicts with 2136 (a function's with 2118), one
// the reader cannot see (made in another block) with 2144.
void check_extern(const std::string& name, const SymEntry* e, TyBlk* type, bool visible, SymPos at) {
  if (agrees(e, type)) return;
  if (!visible) frt_msg(at.file, at.line, 2144, nullptr);
  else if (tb_isfunc(type) && tb_isfunc(static_cast<TyBlk*>(e->vttype))) frt_msg(at.file, at.line, 2118, name.c_str());
  else frt_msg(at.file, at.line, 2136, nullptr);
}

// `extern` in a block, for an object or a function: the global of the name
// is used, through an alias when a local of an outer block hides it; with no
// global yet, a hidden one is made, which a later file-scope declaration finds.
SymEntry* block_extern(const std::string& name, TyBlk* type, bool function, SymPos at) {
  SymEntry* local = find(name, 4, 0);
  if (local && local->vrmode == 2) {
    // an outer block's extern (the parser compares one of this block and
    // does not register it again)
    check_extern(name, local, type, true, at);
    return local;
  }
  SymEntry* g = find(name, 8, 0);
  if (g && g->vtnamec < 3 && !(local && g->vrmode == 3)) {
    check_extern(name, g, type, true, at);
    return local ? make_alias(name, g, type, function) : g;
  }
  SymEntry* hidden = find(name, 8, g ? 2 : 1);
  if (hidden && hidden->vtnamec < 3 && hidden->vrmode <= 2) {
    check_extern(name, hidden, type, false, at);
    return make_alias(name, hidden, type, function);
  }
  int32_t keep = sym_blklvl;
  sym_blklvl = 0;
  SymEntry* ng = make(name, 4, function ? 2 : 1);
  sym_blklvl = keep;
  ng->vrflag = function ? 0x04 : 0;
  ng->vttype = type;
  ng->vrmode = 2;
  ng->vrintrno = 0;
  ng->vrflag2 = 0x02;
  set_line(ng, at);
  if (!function) prg_object_attributes(ng, false, false);
  SymEntry* a = make_alias(name, ng, type, function);  // both share one number
  set_line(a, at);
  return a;
}

// A file-scope declaration of a name that only block-scope externs have
// declared: the global they made, whose type the declaration must agree
// with (2144).
SymEntry* hidden_global(const std::string& name, TyBlk* type, SymPos at) {
  SymEntry* h = find(name, 8, 1);
  if (!h || h->vtnamec > 2 || !(h->vrflag2 & 0x02)) return nullptr;
  if (!agrees(h, type)) frt_msg(at.file, at.line, 2144, nullptr);
  return h;
}

}  // namespace

int32_t sym_next_label() {
  FeCominf* c = fe_cominf;
  if (static_cast<uint32_t>(c->label) >= 0x7FFFFFFEu) {
    frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, 3016, nullptr);
    frt_exit(4);
  }
  return ++c->label;
}

SymEntry* cat_sym(const std::string& name, TyBlk* type, SymClass cls, SymPos at) {
  SymEntry* e = find(name, 8, 0);
  if (e && e->vtnamec >= 3) return nullptr;  // an enumeration constant or typedef name (2114)
  if (!e && cls != SC_STATIC) {
    // A global first declared by `extern` in a block becomes visible.
    SymEntry* h = hidden_global(name, type, at);
    if (h && h->vtnamec == 1) e = h;
  }
  bool fresh = !e;
  if (!e) {
    e = make(name, 4, 1);
    set_vart(e, type, cls, false);
    default_attributes(e, cls, false);
  } else if (!tb_isfunc(static_cast<TyBlk*>(e->vttype))) {
    // A tentative or external declaration met again.
    if (e->vrmode == 2 && cls == SC_NONE) {
      e->vrmode = 1;
      e->vrsectno = sym_cur_section();
    }
    e->vttype = type;
    e->vrflag2 &= static_cast<int8_t>(~0x02);
  } else {
    return nullptr;  // a function declared as an object (2136)
  }
  set_line(e, at);
  if (fresh) prg_object_attributes(e, false, true);
  if (cls != SC_EXTERN) prg_refuse_object(e);
  if (cls != SC_EXTERN) give_defno(e);
  return e;
}

SymEntry* cat_bext(const std::string& name, TyBlk* type, bool function, SymPos at) {
  return block_extern(name, type, function, at);
}

SymEntry* cat_implicit(const std::string& name, TyBlk* type, SymPos at) {
  SymEntry* e = block_extern(name, type, true, at);
  // Unlike `extern` written in a block, the implicit declaration holds at
  // file scope as well: a later function that calls the name finds it.
  if (!find(name, 8, 0)) {
    SymEntry* g = find(name, 8, 1);
    if (g && g->vrsymtno == e->vrsymtno) g->vrflag2 &= static_cast<int8_t>(~0x02);
  }
  return e;
}

SymEntry* cat_extern_object(const std::string& name, TyBlk* type, SymPos at) {
  int32_t keep = sym_blklvl;
  sym_blklvl = 0;  // entered at file scope wherever the first use is
  SymEntry* e = block_extern(name, type, false, at);
  sym_blklvl = keep;
  SymEntry* g = find(name, 8, 1);
  if (g && g->vrsymtno == e->vrsymtno) g->vrflag2 &= static_cast<int8_t>(~0x02);
  return e;
}

SymEntry* cat_lsym(const std::string& name, TyBlk* type, SymClass cls, SymPos at) {
  if (cls == SC_EXTERN) return block_extern(name, type, false, at);
  SymEntry* e = make(name, 3, 1);
  set_vart(e, type, cls, true);
  if (cls == SC_STATIC) default_attributes(e, cls, true);
  set_line(e, at);
  if (cls == SC_STATIC) prg_object_attributes(e, true, true);
  give_defno(e);
  return e;
}

SymEntry* cat_prot(const std::string& name, TyBlk* type, SymClass cls, SymPos at) {
  if (sym_blklvl > 0) return block_extern(name, type, true, at);
  SymEntry* e = find(name, 8, 0);
  if (!e && cls != SC_STATIC) {
    SymEntry* h = hidden_global(name, type, at);
    if (h && h->vtnamec == 2) {
      h->vrflag2 &= static_cast<int8_t>(~0x02);
      e = h;
    }
  }
  if (e) {
    if (e->vtnamec >= 3 || !tb_isfunc(static_cast<TyBlk*>(e->vttype))) return nullptr;
    TyBlk* old = static_cast<TyBlk*>(e->vttype);
    // A prototype given later completes a declaration without one.
    if (e->vtnamec == 2 && !(old->tbfunflg & TB_PROTO) && (type->tbfunflg & TB_PROTO)) e->vttype = type;
    set_line(e, at);
    return e;
  }
  e = make(name, 4, 2);
  e->vrflag = 0x04;
  e->vrflag2 = 0;
  e->vttype = type;
  if (cls == SC_STATIC) {
    e->vrmode = 3;
    e->vrintrno = next_label();
  } else {
    e->vrmode = 2;
    e->vrintrno = 0;
  }
  set_line(e, at);
  return e;
}

SymEntry* cat_func(const std::string& name, TyBlk* type, SymClass cls, SymPos at) {
  SymEntry* e = find(name, 8, 0);
  if (!e && cls != SC_STATIC) {
    SymEntry* h = hidden_global(name, type, at);
    if (h && h->vtnamec == 2) e = h;
  }
  if (e && (e->vtnamec != 2 || !tb_isfunc(static_cast<TyBlk*>(e->vttype)))) e = nullptr;  // 2136 given
  if (!e) {
    e = make(name, 4, 1);
    e->vrflag = 0;
    e->vttype = type;
    if (cls == SC_STATIC) {
      e->vrmode = 3;
      e->vrintrno = next_label();
    } else {
      e->vrmode = 1;
    }
    e->vrsectno = sym_cur_section();
  } else {
    // rst_fnct: the declaration gets its definition.
    TyBlk* old = static_cast<TyBlk*>(e->vttype);
    e->vtnamec = 1;
    if (e->vrmode == 2) e->vrmode = 1;
    e->vrsectno = sym_cur_section();
    type->tbpargno = old->tbpargno;
    bool void_proto = (old->tbfunflg & TB_PROTO) && old->tbargls && old->tbargls->pttype &&
                      tb_isvoid(old->tbargls->pttype) && !old->tbargls->ptnext;
    bool bare = !(type->tbfunflg & TB_PROTO) && !(type->tbfunflg & TB_VARARG) && type->tbargno == 0;
    if (!(void_proto && bare)) {
      type->tbfunflg |= old->tbfunflg & TB_PROTO;
      e->vttype = type;
    }
    e->vrflag2 &= static_cast<int8_t>(~0x02);
  }
  if (fe_cominf && (fe_cominf->ifunc & 1)) e->vrflag3 |= 0x40;
  give_defno(e);
  set_line(e, at);
  prg_function_attributes(e);
  g_function = e;
  return e;
}

SymEntry* cat_parm(const std::string& name, TyBlk* type, bool is_register, ProtoArg* arg, SymPos at) {
  int32_t keep = sym_blklvl;
  sym_blklvl = 1;
  SymEntry* e = make(name, 3, 1);
  sym_blklvl = keep;
  e->vrflag = 0;
  e->vrflag2 = 0;
  e->vttype = type;
  e->vrmode = is_register ? 8 : 7;
  e->vrintrno = 0;
  set_line(e, at);
  if (arg) arg->ptsymep = e;
  return e;
}

void set_defn(SymEntry* e) {
  if (!e) return;
  if (e->vrmode == 2) {
    e->vrmode = 1;
    e->vrsectno = sym_cur_section();
  }
  e->vrflag |= 0x02;
  give_defno(e);
}

void sym_mark_used(const std::string& name) {
  SymEntry* e = find(name, 4, 0);
  if (e) e->vrflag3 |= 0x01;
}

void sym_end_function(SymEntry* fn) {
  if (!fn) fn = g_function;
  if (!fn || (fn->vrflag2 & 0x01)) return;
  out_sym(&fn->h);
  fn->vrflag2 |= 0x01;
  if (fn == g_function) g_function = nullptr;
}

SymEntry* cat_tpdef(TyBlk* type, const std::string& name, SymPos at, TyBlk** named) {
  SymEntry* e = make(name, sym_blklvl > 0 ? 3 : 4, 5);
  e->vttype = type;
  set_line(e, at);
  TyBlk* copy = nullptr;
  if (type && (type->tbflag & TB_DERIVED || tb_isstruct(type) || tb_isenum(type))) {
    copy = dup_ty(type);
  } else if (type) {
    copy = tb_named_basic(type, e);  // the basic blocks are shared
  }
  if (copy) copy->tbtdsym = e;
  *named = copy;
  return e;
}

SymEntry* cat_tag(TyBlk* type, const std::string& name, int kind, SymPos at) {
  // an anonymous tag is named like an internal data object: no source name can meet it
  const bool anonymous = name.empty();
  SymEntry* e = make(anonymous ? mk_dnm(++g_dnm) : name, sym_blklvl > 0 ? 3 : 4, 3);
  e->vrflag = anonymous ? 0x08 : 0;
  e->vrmode = static_cast<int8_t>(kind);
  e->vttype = type;
  if (kind == 2) {
    if (TyBlk* d = enum_def(type)) d->tbemsymep = e;
  } else if (TyBlk* d = def_ty(type)) {
    d->tbsymptr = e;
  }
  set_line(e, at);
  return e;
}

int32_t cat_dsym(TyBlk* type, SymEntry** entry) {
  // the generated name begins with a digit: no source name can meet it
  std::string name = mk_dnm(++g_dnm);
  bool block = sym_blklvl > 0;
  SymEntry* e = make(name, block ? 3 : 4, 1);
  set_vart(e, type, SC_STATIC, block);
  e->vrmode = 4;
  e->vrflag = 0x02;
  e->vrflag2 = 0;
  if (block) e->vrflag3 |= 0x01;  // used by the copy: never reported unused
  e->vtdoutf &= static_cast<uint8_t>(~1u);
  if (wd) {
    e->vtfileno = wd->wdfile;
    e->vtlineno = wd->wdline;
  }
  give_defno(e);
  if (entry) *entry = e;
  return e->vrsymtno;
}

std::string mk_dnm(uint32_t n) {
  std::string s(8, '0');
  for (int i = 0; i < 8; ++i, n /= 10) s[static_cast<size_t>(i)] = static_cast<char>('0' + n % 10);
  return s;
}

std::string mk_dname() {
  char buf[16];
  std::snprintf(buf, sizeof buf, "__D%05u", ++g_dname);
  return buf;
}

void symreg_reset() {
  g_defno = 0;
  g_dname = 0;
  g_dnm = 0;
  g_function = nullptr;
  symreg_inlasm_body = false;
  sym_file_reset();
}
