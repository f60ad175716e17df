// Type compatibility at three strictness levels and the memory-attribute
// check of pointer assignments.  All walk two type chains level by level,
// following the next block while a block is derived; both chains must end
// together.  The levels differ only in how a level is compared:
//   same  - identical types (a function without prototype list matches any);
//   cmp   - compatible types; an unknown array count takes the other side's
//           (the composite type is formed in place);
//   kept  - cmp without forming the composite: an unknown count matches any;
//   asg   - assignment: like cmp without the composite, the memory
//           attributes ignored, and an array or function at the top compared
//           as the pointer it decays to.  const and volatile are ignored on
//           the pointers and on what they point to, whose qualifiers the
//           conversion may add (dropping them is `qual_lost`'s); below that
//           they are part of the type: a function returning volatile int is
//           no function returning int.
// Plain char, signed char and unsigned char are three types.
// An enumerated type is compatible with the integer type that represents it
// (int, or the smaller type the auto-enum option chose: its class code), but
// two enumerations only when they are one.
#include "frt/frt.h"
#include "frt/tyblk.h"

namespace {

enum Mode { kSame, kCmp, kKept, kAsg };

// `loose`: the levels from the top whose const and volatile an assignment
// ignores.
int chain_eq(TyBlk* a, TyBlk* b, Mode m, int top_ignored = 0, int loose = 0);

const int kQualifiers = TY_CONST | TY_VOLATILE;

TyBlk* first_param_type(const TyBlk* f) { return f->tbargls ? f->tbargls->pttype : nullptr; }

int params_eq(TyBlk* a, TyBlk* b, Mode m) {
  ProtoArg* p = a->tbargls;
  ProtoArg* q = b->tbargls;
  // A parameter's own qualifiers are not part of the function's type: a
  // declaration with `const size_t n` agrees with a definition with `size_t n`.
  for (; p && q; p = p->ptnext, q = q->ptnext)
    if (!chain_eq(p->pttype, q->pttype, m, TY_CONST | TY_VOLATILE)) return 0;
  return p == q;  // both lists end together
}

// A function type with a parameter type list against one declared without:
// compatible when no parameter is one that the default argument promotions
// change (char, short, float and the narrow enumerations) and the list has
// no `...`, since a call without prototype passes each argument promoted.
bool passed_as_declared(const TyBlk* proto) {
  if (proto->tbfunflg & TB_VARARG) return false;
  for (const ProtoArg* p = proto->tbargls; p; p = p->ptnext) {
    if (!p->pttype) continue;
    const int c = ty_code(p->pttype) & 0xFF;
    if (c < 0x04 || (c & 0xFE) == 0x22) return false;
  }
  return true;
}

int funcs_eq(TyBlk* a, TyBlk* b, Mode m) {
  if (m == kSame) {
    if (!a->tbargls) return 1;
    if (tb_isvoid(first_param_type(a)) && !b->tbargls && !(b->tbfunflg & TB_VARARG)) return 1;
    return params_eq(a, b, m) && (a->tbfunflg & TB_VARARG) == (b->tbfunflg & TB_VARARG);
  }
  if ((a->tbfunflg ^ b->tbfunflg) & TB_PROTO) return passed_as_declared((a->tbfunflg & TB_PROTO) ? a : b);
  if ((a->tbfunflg ^ b->tbfunflg) & TB_VARARG) return 0;
  return (a->tbfunflg & TB_PROTO) ? params_eq(a, b, m) : 1;
}

int level_eq(TyBlk* a, TyBlk* b, Mode m, int ignored) {
  int ca = ty_code(a) & ~ignored, cb = ty_code(b) & ~ignored;
  if (m == kAsg) {
    ca &= ~(TY_ATTRMASK & ~kQualifiers);
    cb &= ~(TY_ATTRMASK & ~kQualifiers);
  }
  if (ca != cb) return 0;
  if ((a->tbflag & TB_TAGMASK) != (b->tbflag & TB_TAGMASK)) {
    // an enumeration against a plain integer of its class code
    const bool enum_int = (tb_isenum(a) && !(b->tbflag & TB_TAGMASK)) || (tb_isenum(b) && !(a->tbflag & TB_TAGMASK));
    return enum_int && (ca & 0xF0) == 0x00;
  }
  // plain char holds the values of signed char, yet the two are distinct
  // types (as unsigned char is a third): `signed` decides at this code alone
  if (!(a->tbflag & (TB_DERIVED | TB_TAGMASK)) && (ca & 0xFF) == 0x00 && ((a->tbflag ^ b->tbflag) & TB_SIGNED))
    return 0;
  if (tb_isfunc(a)) return funcs_eq(a, b, m);
  if (tb_isstruct(a)) return def_ty(a) == def_ty(b);
  if (tb_isarray(a)) {
    if (m == kCmp) {
      if (a->tbeleno == 0) a->tbeleno = b->tbeleno;
      else if (b->tbeleno == 0) b->tbeleno = a->tbeleno;
    }
    if (m == kKept && (a->tbeleno == 0 || b->tbeleno == 0)) return a->tbelesz == b->tbelesz;
    return a->tbeleno == b->tbeleno && a->tbelesz == b->tbelesz;
  }
  if (tb_isenum(a)) return enum_def(a) == enum_def(b);
  return 1;
}

int chain_eq(TyBlk* a, TyBlk* b, Mode m, int top_ignored, int loose) {
  for (int level = 0;; ++level) {
    if (!a || !b) return a == b;
    int ignored = level == 0 ? top_ignored : 0;
    if (m == kAsg && level < loose) ignored |= kQualifiers;
    if (!level_eq(a, b, m, ignored)) return 0;
    bool da = a->tbflag & TB_DERIVED, db = b->tbflag & TB_DERIVED;
    if (da != db) return 0;
    if (!da) return 1;
    a = tb_next(a);
    b = tb_next(b);
  }
}

// One pointer level and every array level off the top.
TyBlk* pointee(TyBlk* t) {
  if (tb_isptr(t)) t = tb_next(t);
  while (tb_isarray(t)) t = tb_next(t);
  return t;
}

int mem_bits(TyBlk* a, TyBlk* b);

int func_mem_bits(TyBlk* a, TyBlk* b) {
  TyBlk* ra = tb_next(a);
  TyBlk* rb = tb_next(b);
  if (ra && rb) {
    int r = mem_bits(ra, rb);
    if (r != 1) return r;
  }
  if ((a->tbfunflg & TB_PROTO) && (b->tbfunflg & TB_PROTO)) {
    for (ProtoArg *p = a->tbargls, *q = b->tbargls; p && q; p = p->ptnext, q = q->ptnext) {
      if (!p->pttype || !q->pttype) continue;
      int r = mem_bits(p->pttype, q->pttype);
      if (r != 1) return r;
    }
  }
  return 1;
}

int mem_bits(TyBlk* a, TyBlk* b) {
  if (!is_drvcd(ty_code(a)) || !is_drvcd(ty_code(b))) return 1;
  a = pointee(a);
  b = pointee(b);
  if (!a || !b) return 1;
  if (tb_isfunc(a) && tb_isfunc(b)) return func_mem_bits(a, b);
  const int xy = TY_XMEM | TY_YMEM;
  int ca = ty_code(a), cb = ty_code(b);
  int r = 1;
  if (!(ca & TY_CIRC) && (cb & TY_CIRC)) r = 3;
  if (((ca & TY_XMEM) && (cb & TY_YMEM)) || ((ca & TY_YMEM) && (cb & TY_XMEM))) r += 8;
  if ((ca & xy) && !(cb & xy) && !tb_isvoid(b)) r += 4;
  return r;
}

}  // namespace

int same_ty(TyBlk* a, TyBlk* b) { return chain_eq(a, b, kSame); }

int cmp_ty(TyBlk* a, TyBlk* b) { return chain_eq(a, b, kCmp); }

int cmp_ty_kept(TyBlk* a, TyBlk* b) { return chain_eq(a, b, kKept); }

int asg_ty(TyBlk* a, TyBlk* b) {
  if (!a || !b) return a == b;
  // A function is assigned as the pointer it decays to, in either order.
  if ((tb_isarray(a) && tb_isptr(b)) || (tb_isptr(a) && tb_isarray(b)))
    return chain_eq(tb_next(a), tb_next(b), kAsg, 0, 1);
  if (tb_isfunc(a) && tb_isptr(b)) return chain_eq(a, tb_next(b), kAsg, 0, 1);
  if (tb_isptr(a) && tb_isfunc(b)) return chain_eq(tb_next(a), b, kAsg, 0, 1);
  return chain_eq(a, b, kAsg, 0, 2);
}

int asg_pointee(TyBlk* a, TyBlk* b) {
  if (!a || !b) return a == b;
  return chain_eq(tb_isfunc(a) ? a : tb_next(a), tb_isfunc(b) ? b : tb_next(b), kAsg, 0, 1);
}

int qual_lost(TyBlk* to, TyBlk* from) {
  if (!to || !from || !is_drvcd(ty_code(to)) || !is_drvcd(ty_code(from))) return 0;
  TyBlk* a = pointee(to);
  TyBlk* b = tb_isfunc(from) ? from : pointee(from);
  if (!a || !b) return 0;
  const int cv = TY_CONST | TY_VOLATILE;
  return ty_code(b) & cv & ~ty_code(a);
}

int chk_mem(TyBlk* a, TyBlk* b) {
  if (!a || !b) {
    fe_msg_output("", 0, 4099, nullptr);
    frt_exit(5);
  }
  return mem_bits(a, b);
}
