// Type construction: the basic-type table that turns the specifier bits of
// a declaration into shared basic blocks, the combination rules of the
// specifiers, qualified copies, and the pointer, array and function blocks
// of a declarator.  A declarator's derivations are applied from the base
// type outwards, so each constructor wraps the type built so far (the
// element, pointed-to or return type) in one more block; the block on top
// is what the declared name is.  Blocks are shared and counted: linking a
// block under another takes a reference, and a chain is copied before it is
// changed.
#include <map>
#include <vector>

#include "frt/decl.h"
#include "frt/frt.h"

namespace {

[[noreturn]] void fatal_at(int16_t file, int32_t line, int msgno, int level) {
  frt_msg(file, line, msgno, nullptr);
  frt_exit(level);
}

// The standard combinations: specifier bits, type code and basic flags.
struct BtyRow {
  uint32_t bits;
  uint16_t code;
  uint8_t flag;
};
const BtyRow kStdRows[] = {
    {BT_CHAR, 0x00, 0},
    {BT_SIGNED | BT_CHAR, 0x00, TB_SIGNED},
    {BT_UNSIGNED | BT_CHAR, 0x01, 0},
    {BT_SHORT, 0x02, 0},
    {BT_SHORT | BT_INT, 0x02, 0},
    {BT_SIGNED | BT_SHORT, 0x02, TB_SIGNED},
    {BT_SIGNED | BT_SHORT | BT_INT, 0x02, TB_SIGNED},
    {BT_UNSIGNED | BT_SHORT, 0x03, 0},
    {BT_UNSIGNED | BT_SHORT | BT_INT, 0x03, 0},
    {BT_INT, 0x04, 0},
    {BT_SIGNED, 0x04, TB_SIGNED},
    {BT_SIGNED | BT_INT, 0x04, TB_SIGNED},
    {BT_UNSIGNED, 0x05, 0},
    {BT_UNSIGNED | BT_INT, 0x05, 0},
    {BT_LONG, 0x06, 0},
    {BT_LONG | BT_INT, 0x06, 0},
    {BT_SIGNED | BT_LONG, 0x06, TB_SIGNED},
    {BT_SIGNED | BT_LONG | BT_INT, 0x06, TB_SIGNED},
    {BT_UNSIGNED | BT_LONG, 0x07, 0},
    {BT_UNSIGNED | BT_LONG | BT_INT, 0x07, 0},
    {BT_LLONG, 0x08, 0},
    {BT_LLONG | BT_INT, 0x08, 0},
    {BT_SIGNED | BT_LLONG, 0x08, TB_SIGNED},
    {BT_SIGNED | BT_LLONG | BT_INT, 0x08, TB_SIGNED},
    {BT_UNSIGNED | BT_LLONG, 0x09, 0},
    {BT_UNSIGNED | BT_LLONG | BT_INT, 0x09, 0},
    {BT_FLOAT, 0x22, 0},
    {BT_DOUBLE, 0x24, 0},
    {BT_LONG | BT_DOUBLE, 0x26, 0},
    {BT_VOID, 0x84, 0},
    {0, 0x04, 0},  // qualifiers alone: int
};
// The fixed-point types of the DSP extension.
const BtyRow kFixRows[] = {
    {BT_FIXED, 0x34, 0},
    {BT_LONG | BT_FIXED, 0x36, 0},
    {BT_ACCUM, 0x44, 0},
    {BT_LONG | BT_ACCUM, 0x46, 0},
};
// `__circ`, `__sat` and both, on the types that take them.
const BtyRow kModRows[] = {
    {BT_CIRC, 0x04 | TY_CIRC, 0},
    {BT_CIRC | BT_FIXED, 0x34 | TY_CIRC, 0},
    {BT_CIRC | BT_VOID, 0x84 | TY_CIRC, 0},
    {BT_SAT, 0x04 | TY_SAT, 0},
    {BT_SAT | BT_LONG, 0x06 | TY_SAT, 0},
    {BT_SAT | BT_FIXED, 0x34 | TY_SAT, 0},
    {BT_SAT | BT_LONG | BT_FIXED, 0x36 | TY_SAT, 0},
    {BT_SAT | BT_VOID, 0x84 | TY_SAT, 0},
    {BT_SAT | BT_CIRC, 0x04 | TY_SAT | TY_CIRC, 0},
    {BT_SAT | BT_CIRC | BT_FIXED, 0x34 | TY_SAT | TY_CIRC, 0},
    {BT_SAT | BT_CIRC | BT_VOID, 0x84 | TY_SAT | TY_CIRC, 0},
};

struct BtyTable {
  std::map<uint32_t, TyBlk*> std_entries, dsp_entries;
};

void add_quals(std::map<uint32_t, TyBlk*>& to, uint32_t bits, uint16_t code, uint8_t flag) {
  static const struct {
    uint32_t bits;
    uint16_t attr;
    uint8_t flag;
  } quals[] = {{0, 0, 0},
               {BT_CONST, TY_CONST, TB_CONST},
               {BT_VOLATILE, TY_VOLATILE, TB_VOLATILE},
               {BT_CONST | BT_VOLATILE, TY_CONST | TY_VOLATILE, TB_CONST | TB_VOLATILE}};
  for (const auto& q : quals) {
    uint32_t b = bits | q.bits;
    if (b == 0) continue;  // no specifier at all is no entry
    to.emplace(b, tb_basic(code | q.attr, flag | q.flag));
  }
}

const BtyTable& table() {
  static BtyTable* t = nullptr;
  if (t) return *t;
  t = new BtyTable;
  for (const BtyRow& r : kStdRows) add_quals(t->std_entries, r.bits, r.code, r.flag);
  for (const BtyRow& r : kFixRows) add_quals(t->dsp_entries, r.bits, r.code, r.flag);
  // every standard and fixed-point combination with __X and, apart, __Y
  for (uint32_t mem : {BT_XMEM, BT_YMEM}) {
    uint16_t attr = mem == BT_XMEM ? TY_XMEM : TY_YMEM;
    for (const BtyRow& r : kStdRows) add_quals(t->dsp_entries, r.bits | mem, r.code | attr, r.flag);
    for (const BtyRow& r : kFixRows) add_quals(t->dsp_entries, r.bits | mem, r.code | attr, r.flag);
  }
  for (const BtyRow& r : kModRows) {
    add_quals(t->dsp_entries, r.bits, r.code, r.flag);
    add_quals(t->dsp_entries, r.bits | BT_XMEM, r.code | TY_XMEM, r.flag);
    add_quals(t->dsp_entries, r.bits | BT_YMEM, r.code | TY_YMEM, r.flag);
  }
  return *t;
}

bool dsp_on() { return fe_cominf && (fe_cominf->dsp_option & 2); }

void hold(TyBlk* b) {
  if (b && b->tbrefcnt >= 0) ++b->tbrefcnt;
}

uint16_t attr_of(uint32_t qbit) {
  switch (qbit) {
    case BT_CONST: return TY_CONST;
    case BT_VOLATILE: return TY_VOLATILE;
    case BT_XMEM: return TY_XMEM;
    case BT_YMEM: return TY_YMEM;
    case BT_SAT: return TY_SAT;
    case BT_CIRC: return TY_CIRC;
    default: return 0;
  }
}

// Counts the pointer, array and function levels of a chain.
int levels(TyBlk* t) {
  int n = 0;
  for (; t && (t->tbflag & TB_DERIVED); t = tb_next(t)) ++n;
  return n;
}

void check_levels(TyBlk* t, int16_t file, int32_t line) {
  if (levels(t) > 16) fatal_at(file, line, 3023, 4);
}

// A derived block over `next` with the given code.
TyBlk* derived(int code, TyBlk* next) {
  TyBlk* b = mk_tyblk(code & 0xFFFE, next);
  b->tbtype = (uint16_t)code;
  return b;
}

}  // namespace

TyBlk* btylook(uint32_t bits) {
  const BtyTable& t = table();
  auto f = t.std_entries.find(bits);
  if (f != t.std_entries.end() && f->second) return f->second;
  if (dsp_on()) {
    f = t.dsp_entries.find(bits);
    if (f != t.dsp_entries.end()) return f->second;
  }
  return nullptr;
}

TyBlk* alc_bty(uint32_t bits) {
  TyBlk* b = btylook(bits);
  if (!b) fatal_at(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, 4202, 5);
  return b;
}

int sm_btyp(uint32_t a, uint32_t n, TyBlk* cur, TyBlk* named) {
  if (a == 0) return 0;
  if (a & n) return -1;
  uint32_t all = a | n;
  if ((all & BT_XMEM) && (all & BT_YMEM)) return -1;
  bool ta = a & BT_TAGMASK, tn = n & BT_TAGMASK;
  if (!ta && !tn) return btylook(all) ? 0 : -1;
  if (ta && tn) return -1;
  uint32_t other = ta ? n : a;
  uint32_t kind = ta ? a & BT_TAGMASK : n & BT_TAGMASK;
  if (!(other & BT_QUALMASK)) return -1;
  if (kind != BT_TYPEDEF) return (other & (BT_SAT | BT_CIRC)) ? -1 : 0;
  TyBlk* td = ta ? cur : named;
  int code = td ? ty_code(td) : 0x04;
  if ((other & (BT_XMEM | BT_YMEM)) && (code & (TY_XMEM | TY_YMEM))) return -1;
  if ((other & BT_SAT) && (code & 0xF0) != 0x30) return -1;
  if ((other & BT_CIRC) && (code & 0xFE) != 0x34) return -1;
  return 0;
}

TyBlk* mk_btyp(uint32_t* bits, uint32_t nbit, TyBlk* cur, TyBlk* named, int16_t file, int32_t line) {
  if ((*bits & BT_LONG) && !(*bits & (BT_DOUBLE | BT_FIXED | BT_ACCUM)) && nbit == BT_LONG) {
    nbit = BT_LLONG;
    *bits &= ~BT_LONG;
  }
  if (sm_btyp(*bits, nbit, cur, named) != 0) {
    if (nbit == BT_LLONG) *bits |= BT_LONG;  // the first long stays
    frt_msg(file, line, 2102, nullptr);
    return cur;
  }
  TyBlk* t;
  if (*bits == 0) {
    t = (nbit & BT_TAGMASK) ? named : alc_bty(nbit);
  } else if (!(*bits & BT_TAGMASK)) {
    if (!(nbit & BT_TAGMASK)) {
      t = btylook(*bits | nbit);
      if (!t) fatal_at(file, line, 4205, 5);
    } else {
      t = cpy_ty(named);
      for (uint32_t q : {BT_CONST, BT_VOLATILE, BT_XMEM, BT_YMEM, BT_SAT, BT_CIRC})
        if (*bits & q) t = add_ty(t, q);
    }
  } else {
    t = add_ty(cpy_ty(cur), nbit);
  }
  *bits |= nbit;
  return t;
}

TyBlk* dup_ty(TyBlk* b) {
  if (!b) return nullptr;
  TyBlk* n;
  if (tb_isstruct(b)) {
    TyBlk* d = def_ty(b);
    n = mk_tyblk(d->tbtype & 0xFF, d);
    n->tbflag = (uint8_t)(TB_ALIAS | (d->tbflag & TB_TAGMASK) | (b->tbflag & (TB_CONST | TB_VOLATILE)));
    n->tbtype = (uint16_t)((d->tbtype & 0xFF) | (b->tbtype & TY_ATTRMASK));
    n->tbstflg = d->tbstflg;
  } else if (tb_isenum(b)) {
    TyBlk* d = enum_def(b);
    n = mk_tyblk(d->tbtype & 0xFF, d);
    n->tbflag = (uint8_t)(TB_ALIAS | TB_ENUM | (b->tbflag & (TB_CONST | TB_VOLATILE)));
    n->tbtype = b->tbtype;
  } else if (b->tbflag & TB_DERIVED) {
    n = tb_alloc();
    *n = *b;
    n->tbrefcnt = 0;
    hold(static_cast<TyBlk*>(b->tbnext));
    if (tb_isfunc(b)) n->tbargls = cpy_prtls(b->tbargls);
  } else {
    // Basic copies are the shared static blocks of their code and flags.
    return tb_basic(b->tbtype, b->tbflag);
  }
  n->tbtdsym = b->tbtdsym;
  return n;
}

TyBlk* add_ty(TyBlk* b, uint32_t qbit) {
  if (!b) return b;
  uint16_t attr = attr_of(qbit);
  uint8_t flag = qbit == BT_CONST ? TB_CONST : qbit == BT_VOLATILE ? TB_VOLATILE : 0;
  int code = ty_code(b) | attr;
  if (!(b->tbflag & TB_DERIVED)) {
    // A shared block is never changed in place: the qualified type is a copy
    // (a basic type is its static block with the attribute).
    if (!tb_isstruct(b) && !tb_isenum(b)) {
      TyBlk* q = tb_basic(code, b->tbflag | flag);
      if (!b->tbtdsym) return q;
      return tb_named_basic(q, b->tbtdsym);  // the typedef's name is kept
    }
    TyBlk* c = dup_ty(b);
    if (b->tbrefcnt == 0) fre_ty(b);  // an unheld copy made for this step
    b = c;
  }
  b->tbtype = (uint16_t)(tb_isstruct(b) ? ((b->tbtype & 0xFF) | (code & TY_ATTRMASK)) : code);
  b->tbflag |= flag;
  return b;
}

TyBlk* cpy_ty(TyBlk* b) {
  if (!b || !(b->tbflag & TB_DERIVED)) return b;
  TyBlk* top = nullptr;
  TyBlk* last = nullptr;
  for (TyBlk* t = b; t && (t->tbflag & TB_DERIVED); t = tb_next(t)) {
    TyBlk* c = tb_alloc();
    *c = *t;
    c->tbnext = nullptr;
    c->tbrefcnt = top ? 1 : 0;
    if (tb_isfunc(t)) c->tbargls = cpy_prtls(t->tbargls);
    if (last) last->tbnext = c;
    else top = c;
    last = c;
    TyBlk* nx = tb_next(t);
    if (!nx || !(nx->tbflag & TB_DERIVED)) {
      last->tbnext = nx;
      hold(nx);
    }
  }
  return top;
}

ProtoArg* cpy_prtls(ProtoArg* list) {
  ProtoArg* head = nullptr;
  ProtoArg** tail = &head;
  for (ProtoArg* p = list; p; p = p->ptnext) {
    ProtoArg* c = tb_newarg();
    c->ptargnp = p->ptargnp;
    c->ptarg = p->ptarg;
    c->ptstrgc = p->ptstrgc;
    c->pttype = p->pttype;
    hold(c->pttype);
    c->ptsymep = p->ptsymep;
    *tail = c;
    tail = &c->ptnext;
  }
  return head;
}

void fre_prtls(ProtoArg* list) {
  while (list) {
    ProtoArg* nx = list->ptnext;
    fre_ty(list->pttype);
    tb_freearg(list);
    list = nx;
  }
}

TyBlk* mk_point(TyBlk* chain, uint32_t q, int16_t file, int32_t line) {
  int code = 0x80;
  for (uint32_t b : {BT_CONST, BT_VOLATILE, BT_XMEM, BT_YMEM, BT_CIRC})
    if (q & b) code |= attr_of(b);
  if (q & BT_SAT) frt_msg(file, line, 2102, nullptr);
  TyBlk* p = derived(code, chain);
  if (q & BT_CONST) p->tbflag |= TB_CONST;
  if (q & BT_VOLATILE) p->tbflag |= TB_VOLATILE;
  check_levels(p, file, line);
  return p;
}

TyBlk* mk_aryty(TyBlk* chain, int32_t bound, int16_t file, int32_t line) {
  if (tb_isfunc(chain)) {
    frt_msg(file, line, 2107, nullptr);  // an array of functions
    return chain;
  }
  if (tb_isvoid(chain)) {
    frt_msg(file, line, 2142, nullptr);
    chain = tb_basic(0x04);
  }
  int dims = 1;
  if (tb_isarray(chain)) {
    // Only the outermost bound may be left out.
    if (chain->tbeleno == 0) {
      frt_msg(file, line, 2127, nullptr);
      chain->tbeleno = 1;
    }
    if (chain->tbdmno >= 6) fatal_at(file, line, 3024, 4);
    dims = chain->tbdmno + 1;
  }
  long esize = chain ? get_size(chain) : 1;
  if (bound > 0 && esize > 0 && 0x7FFFFFFFL / bound < esize) fatal_at(file, line, 3031, 4);
  int cls;
  switch (chain ? ty_align(ty_code(chain)) : 1) {
    case 2: cls = 0xA2; break;
    case 4: cls = 0xA4; break;
    case 8: cls = 0xA6; break;
    default: cls = 0xA0; break;
  }
  TyBlk* a = derived(cls, chain);
  a->tbeleno = bound;
  a->tbelesz = (int32_t)esize;
  a->tbdmno = (int8_t)dims;
  check_levels(a, file, line);
  return a;
}

TyBlk* mk_prtty(TyBlk* chain, ProtoArg* list, int ellipsis, int16_t file, int32_t line) {
  if (tb_isfunc(chain)) {
    frt_msg(file, line, 2125, nullptr);  // a function returning a function
    fre_prtls(list);
    return chain;
  }
  if (tb_isarray(chain)) {
    frt_msg(file, line, 2108, nullptr);  // a function returning an array
    fre_prtls(list);
    return chain;
  }
  // A parameter list of one entry is checked only when it is named or
  // followed by `...`, so `(void)` stays the empty prototype.
  int count = 0;
  for (ProtoArg* p = list; p; p = p->ptnext) ++count;
  for (ProtoArg* p = list; p; p = p->ptnext) {
    bool checked = count > 1 || ellipsis || p->ptargnp;
    if (checked && p->pttype && tb_isvoid(p->pttype)) {
      frt_msg(file, line, 2142, nullptr);
      p->pttype = tb_basic(0x04);
    }
  }
  TyBlk* f = derived(0x82, chain);
  f->tbargls = list;
  f->tbfunflg = (uint8_t)((list && list->pttype ? TB_PROTO : 0) | (ellipsis ? TB_VARARG : 0));
  f->tbargno = count;
  f->tbpargno = list && list->pttype ? count : 0;
  check_levels(f, file, line);
  return f;
}

ProtoArg* mk_prtls(ProtoArg* list, TyBlk* type, int regclass) {
  ProtoArg* p = tb_newarg();
  p->ptarg = 2;
  p->ptstrgc = regclass ? 8 : 7;
  p->pttype = type;
  hold(type);
  if (!list) return p;
  ProtoArg* e = list;
  while (e->ptnext) e = e->ptnext;
  e->ptnext = p;
  return list;
}

long get_size(TyBlk* t) {
  if (!t || tb_isvoid(t)) return 0;
  if (tb_isfunc(t)) return 0;
  return ty_size(t);
}

TyBlk* strip_xy(TyBlk* t) {
  if (!t) return nullptr;
  const int xy = TY_XMEM | TY_YMEM;
  if (tb_isarray(t)) {
    TyBlk* e = t;
    while (tb_isarray(e)) e = tb_next(e);
    if (!e || !(ty_code(e) & xy)) return nullptr;
    TyBlk* top = cpy_ty(t);
    TyBlk* last = top;
    while (tb_isarray(tb_next(last))) last = tb_next(last);
    TyBlk* clear = dup_ty(e);
    clear->tbtype = (uint16_t)(clear->tbtype & ~xy);
    hold(clear);
    fre_ty(static_cast<TyBlk*>(last->tbnext));
    last->tbnext = clear;
    return top;
  }
  if (!(ty_code(t) & xy)) return nullptr;
  TyBlk* c = dup_ty(t);
  if (c->tbrefcnt == -1) return tb_basic(c->tbtype & ~xy, c->tbflag);
  c->tbtype = (uint16_t)(c->tbtype & ~xy);
  return c;
}
