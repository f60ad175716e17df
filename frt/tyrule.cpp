// Type rules on front-end type codes and type blocks: ranks, the usual
// arithmetic conversions, the conversion-need table, sizes and alignments by
// target option, the effective code of a block, the accessors that go
// through alias copies to the defining block, and the type predicates.
// The tables are data; the routines only index them.
#include "frt/frt.h"
#include "frt/ila.h"
#include "frt/tyblk.h"

#include <cstring>

namespace {

// Rank order: c uc s us i ui l ul ll ull f d ld fx lfx ac lac
const int kCodeOfRank[17] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                             0x09, 0x22, 0x24, 0x26, 0x34, 0x36, 0x44, 0x46};

// 0 or 1: the left type; 2: the right type; -1: none.
const signed char kBal[17][17] = {
    {0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, -1, -1, -1, -1},
    {1, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, -1, -1, -1, -1},
    {1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, -1, -1, -1, -1},
    {1, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, -1, -1, -1, -1},
    {1, 1, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2, -1, -1, -1, -1},
    {1, 1, 1, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, -1, -1, -1, -1},
    {1, 1, 1, 1, 1, 1, 0, 2, 2, 2, 2, 2, 2, -1, -1, -1, -1},
    {1, 1, 1, 1, 1, 1, 1, 0, 2, 2, 2, 2, 2, -1, -1, -1, -1},
    {1, 1, 1, 1, 1, 1, 1, 1, 0, 2, 2, 2, 2, -1, -1, -1, -1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 2, 2, 2, -1, -1, -1, -1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 2, 2, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 2, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 2, 2, 0, 2, 2, 2},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 2, 2, 1, 0, -1, 2},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 2, 2, 1, -1, 0, 2},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 2, 2, 1, 1, 1, 0},
};

const unsigned char kNeed[17][17] = {
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 0, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1},
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1},
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0},
};

int rank_of(int code) {
  for (int i = 0; i < 17; ++i)
    if (kCodeOfRank[i] == code) return i;
  return -1;
}

}  // namespace

int ar_rank(int code) {
  int r = rank_of(code);
  return r < 0 ? code : r;
}

// The codes may carry attribute bits (bal_ty passes the __sat bit); the
// chosen side's code is returned with them.
int bal_code(int a, int b) {
  int ra = rank_of(a & 0xFF), rb = rank_of(b & 0xFF);
  if (ra < 0 || rb < 0) return -1;
  int pick = kBal[ra][rb];
  if (pick < 0) return -1;
  int code = pick == 2 ? b : a;
  if (rank_of(code & 0xFF) < 4) code = 0x04;
  return code;
}

int cv_rank(int code) {
  FeCominf* c = fe_cominf;
  code &= 0xFF;
  if (c && (code & 0xF0) == 0x20) {
    if (c->fpu == 2 && code == 0x22) code = 0x24;
    else if (c->fpu == 1 && (code == 0x24 || code == 0x26)) code = 0x22;
    else if ((c->double_float & 1) && code == 0x24) code = 0x22;
  }
  int r = rank_of(code);
  return r < 0 ? 0 : r;
}

int cv_need(int a, int b) { return kNeed[cv_rank(a)][cv_rank(b)]; }

// Sizes by type code, indexed by class (code bits 4-7) and code bits 1-3;
// the unsigned bit shares its signed partner's entry.  The floating entries
// are replaced by the target's floating options when a size is asked.
namespace {
const signed char kSize[11][8] = {
    {1, 2, 4, 4, 8, 0, 0, 0},  // char short int long long-long
    {1, 0, 0, 0, 0, 0, 0, 0},  // 0x10
    {0, 4, 8, 8, 0, 0, 0, 0},  // float double long-double
    {0, 0, 2, 4, 0, 0, 0, 0},  // __fixed, long __fixed
    {0, 0, 4, 8, 0, 0, 0, 0},  // __accum, long __accum
    {0}, {0}, {0},
    {4, 0, 0, 0, 0, 0, 0, 0},  // pointer
    {0}, {0},
};
}  // namespace

int ty_basic_size(int code) {
  int cls = (code >> 4) & 0xF, sub = (code >> 1) & 7;
  if (cls > 0xA) return 0;
  if (cls == 2 && sub >= 1 && sub <= 3) {
    FeCominf* c = fe_cominf;
    int fsz = 4, dsz = 8, ldsz = 8;
    if (c) {
      if (c->phase == 1) { fsz = 4; dsz = 8; ldsz = 8; }
      else if (c->double_float & 1) dsz = 4;
      else if (c->fpu == 1) { dsz = 4; ldsz = 4; }
      else if (c->fpu == 2) fsz = 8;
    }
    return sub == 1 ? fsz : sub == 2 ? dsz : ldsz;
  }
  return kSize[cls][sub];
}

int ty_align(int code) {
  FeCominf* c = fe_cominf;
  int cpu = c ? c->cpu_type : 0;
  code &= 0xFF;
  switch (code) {
    case 0x00: case 0x01: case 0x90: case 0xA0: return 1;
    case 0x02: case 0x03: case 0x34: case 0x35: case 0x92: case 0xA2: return 2;
    case 0x04: case 0x05: case 0x06: case 0x07: case 0x36: case 0x37: case 0x44: case 0x45:
    case 0x46: case 0x47: case 0x80: case 0x81: case 0x94: case 0xA4: return 4;
    case 0x96: case 0xA6: return 8;
    case 0x08: case 0x09: return (cpu == 6 || cpu == 7) ? 8 : 4;
    case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27: {
      if (cpu != 6 && cpu != 7) return 4;
      int base = code & 0xFE;
      if (c && c->phase == 1) return base == 0x22 ? 4 : 8;
      if (base == 0x22) return (c && c->fpu == 2) ? 8 : 4;
      if (base == 0x24) return (c && ((c->double_float & 1) || c->fpu == 1)) ? 4 : 8;
      return (c && c->fpu == 1) ? 4 : 8;
    }
    default: return 0;
  }
}

int pad_len(long offset, int code) {
  int a = ty_align(code);
  if (a == 0 || offset % a == 0) return 0;
  return (int)(a - offset % a);
}

// ---- type blocks -------------------------------------------------------------

namespace {

[[noreturn]] void internal_here(int msgno) {
  frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, msgno, nullptr);
  frt_exit(5);
}

TyBlk* innermost(TyBlk* b) {
  while (tb_isarray(b)) b = tb_next(b);
  return b;
}

// A structure or union that has no size yet (declared, not yet defined).
bool incomplete_struct(TyBlk* b) {
  if (!tb_isstruct(b)) return false;
  TyBlk* d = def_ty(b);
  return !d || d->tbstsize <= 0;
}

TyBlk* node_ty(FeIlaNode* n) { return n ? static_cast<TyBlk*>(n->ndattr) : nullptr; }

bool is_intcns(FeIlaNode* n) { return n && n->ndname == 0x71 && (n->ndtype & 0xFF) < 0x10; }

int64_t cns_value(FeIlaNode* n) {
  int64_t v;
  memcpy(&v, n->payload, sizeof v);
  return v;
}

// The integer constant that a node stands for when its zero-ness is known
// without folding: a constant, possibly under integer conversions and unary
// plus or minus, none of which changes whether the value is 0.
FeIlaNode* zero_candidate(FeIlaNode* n) {
  while (n && (n->ndname == 0x20 || n->ndname == 0x24 || n->ndname == 0x25) &&
         (n->ndtype & 0xFF) < 0x10 && n->ndchild && !n->ndchild->ndbrother)
    n = n->ndchild;
  return n;
}

}  // namespace

int ty_code(TyBlk* b) {
  if (!b) return 0;
  if (tb_isstruct(b)) {
    TyBlk* d = def_ty(b);
    return ((d ? d->tbtype : b->tbtype) & 0xFF) | (b->tbtype & TY_ATTRMASK);
  }
  if (tb_isarray(b)) {
    // The element structure may have been completed (and aligned) after the
    // array was made, so its class is taken from the structure now.
    TyBlk* e = innermost(b);
    if (tb_isstruct(e)) {
      int cls;
      switch (ty_align(ty_code(e))) {
        case 1: cls = 0xA0; break;
        case 2: cls = 0xA2; break;
        case 4: cls = 0xA4; break;
        case 8: cls = 0xA6; break;
        default: internal_here(4501);
      }
      return cls | (b->tbtype & TY_ATTRMASK);
    }
  }
  return b->tbtype;
}

long ty_size(TyBlk* b) {
  if (!b) internal_here(4401);
  int code = ty_code(b);
  int s = ty_basic_size(code);
  if (s > 0) return s;
  if (tb_isstruct(b)) {
    TyBlk* d = def_ty(b);
    return d ? d->tbstsize : 0;
  }
  if (tb_isarray(b)) {
    TyBlk* e = tb_next(b);
    long n = (long)b->tbeleno * (e ? ty_size(e) : b->tbelesz);
    return n == 0 ? 4 : n;  // count not known: it stands for a pointer
  }
  internal_here(4401);
}

TyBlk* def_ty(TyBlk* b) {
  if (!b || !(b->tbflag & TB_ALIAS)) return b;
  return static_cast<TyBlk*>(tb_isenum(b) ? b->tbemls : b->tbnext);
}

MemBlk* mem_list(TyBlk* b) {
  TyBlk* d = def_ty(b);
  return tb_isstruct(d) && !(d->tbflag & TB_ALIAS) ? static_cast<MemBlk*>(d->tbnext) : nullptr;
}

SymEntry* tag_of(TyBlk* b) {
  TyBlk* d = def_ty(b);
  return d ? d->tbsymptr : nullptr;
}

TyBlk* enum_def(TyBlk* b) {
  if (tb_isenum(b) && (b->tbflag & TB_ALIAS)) return static_cast<TyBlk*>(b->tbemls);
  return b;
}

EnumNode* enum_lst(TyBlk* b) {
  TyBlk* d = enum_def(b);
  return tb_isenum(d) && !(d->tbflag & TB_ALIAS) ? static_cast<EnumNode*>(d->tbemls) : nullptr;
}

SymEntry* enum_tag(TyBlk* b) {
  TyBlk* d = enum_def(b);
  return d ? d->tbemsymep : nullptr;
}

int is_drvcd(int code) {
  return (code & 0xFE) == 0x80 || (code & 0xFE) == 0x82 || (code & 0xF0) == 0xA0;
}

int is_incty(TyBlk* b) {
  if (!tb_isarray(b)) return 0;
  if (b->tbeleno == 0) return 1;
  return incomplete_struct(innermost(b)) ? 1 : 0;
}

int is_xymem(TyBlk* b) {
  if (!b) return 0;
  TyBlk* e = innermost(b);
  return ((b->tbtype & (TY_XMEM | TY_YMEM)) || (e && (e->tbtype & (TY_XMEM | TY_YMEM)))) ? 1 : 0;
}

int same_def(TyBlk* a, TyBlk* b) { return a && b && def_ty(a) == def_ty(b) ? 1 : 0; }

// A pointer node carries its pointer block in ndattr; the pointed-to type
// is the block below it.
int is_incptr(FeIlaNode* n) {
  if (!n || (n->ndtype & 0xFE) != 0x80) return 0;
  TyBlk* p = tb_next(node_ty(n));
  return p && (incomplete_struct(p) || is_incty(p)) ? 1 : 0;
}

int is_objref(FeIlaNode* n) {
  if (!n) return 0;
  TyBlk* t = node_ty(n);
  if ((n->ndtype & 0xF0) == 0xA0) return incomplete_struct(innermost(t)) ? 0 : 1;
  if ((n->ndtype & 0xFE) != 0x80) return 0;
  TyBlk* p = tb_next(t);
  if (!p || tb_isvoid(p) || tb_isfunc(p)) return 0;
  return is_incptr(n) ? 0 : 1;
}

int is_vdptr(FeIlaNode* n) {
  if (!n || (n->ndtype & 0xFE) != 0x80) return 0;
  return tb_isvoid(tb_next(node_ty(n))) ? 1 : 0;
}

int is_zero(FeIlaNode* n) {
  FeIlaNode* c = zero_candidate(n);
  return is_intcns(c) && cns_value(c) == 0 ? 1 : 0;
}

int is_nullp(FeIlaNode* n) {
  if (!is_vdptr(n) || Ila_NumChildren(n) != 1) return 0;
  return is_zero(n->ndchild);
}
