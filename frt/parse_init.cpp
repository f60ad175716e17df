// Initializers, read against the type of the object they initialize: a
// brace-enclosed list matches members and elements strictly in order, with
// brace elision (an aggregate element without its own braces takes as many
// values as it holds), a character array takes a string literal, and a
// union takes its first member.  The checks: too many initializers (2138),
// a value of the wrong type (2129), and an array of unknown bound takes its
// bound from the initializer.
#include <string>

#include "frt/decl.h"
#include "frt/parse.h"

namespace {

bool is_aggregate(TyBlk* t) { return tb_isstruct(t) || tb_isarray(t); }
bool is_char(TyBlk* t) { return t && !tb_isstruct(t) && (ty_code(t) & 0xFE) == 0x00 && !tb_isenum(t); }
bool is_char_array(TyBlk* t) { return tb_isarray(t) && is_char(tb_next(t)); }

bool starts_value() {
  const PTok& t = ps_tok();
  if (t.k == PK_EOF) return false;
  if (t.k == PK_OP) return t.s == "(" || t.s == "-" || t.s == "+" || t.s == "!" || t.s == "~" || t.s == "*" ||
                           t.s == "&" || t.s == "++" || t.s == "--";
  return true;
}

// Skips the rest of a list whose elements are in excess, up to its `}`.
void skip_elements() {
  int depth = 0;
  while (ps_tok().k != PK_EOF) {
    if (ps_is("{") || ps_is("(") || ps_is("[")) ++depth;
    else if (ps_is(")") || ps_is("]")) --depth;
    else if (ps_is("}")) {
      if (depth == 0) return;
      --depth;
    } else if (ps_is(";") && depth <= 0) return;
    ps_next();
  }
}

// The type check of one scalar value: 0 when it may initialize the target.
void check_value(const PTok& at, TyBlk* target, const CVal& v) {
  TyBlk* vt = v.ty;
  if (!target || !vt) return;
  bool t_ptr = tb_isptr(target);
  bool v_ptr = tb_isptr(vt) || tb_isarray(vt) || tb_isfunc(vt);
  bool t_arith = (ty_code(target) & 0xFF) < 0x50 && !tb_isstruct(target);
  bool v_arith = (ty_code(vt) & 0xFF) < 0x50 && !tb_isstruct(vt);
  if (t_arith && v_arith) return;
  if (tb_isstruct(target) || tb_isstruct(vt)) {
    if (!(tb_isstruct(target) && tb_isstruct(vt) && same_def(target, vt))) ps_msg(at, 2129, nullptr);
    return;
  }
  if (t_ptr && v_ptr) return;  // pointer conversions are checked with the expressions
  if (t_ptr && v_arith && (ty_code(vt) & 0xFF) < 0x10 && v.kind == CV_INT && v.v == 0) return;
  if (t_ptr && v_arith && (ty_code(vt) & 0xFF) < 0x10 && v.kind != CV_INT) {
    ps_msg(at, 2129, nullptr);
    return;
  }
  if (!t_ptr || !v_arith || (ty_code(vt) & 0xFF) >= 0x10 || v.v != 0) ps_msg(at, 2129, nullptr);
}

// The bytes of the string literals at the current token (adjacent ones
// joined), without the terminating NUL.
long string_bytes() {
  long n = 1;
  while (ps_tok().k == PK_STR) {
    n = ps_tok().ival;
    ps_next();
  }
  return n - 1;
}

// A character array initialized by a string: 2138 when the characters
// (without the NUL) do not fit a known bound.  Returns the bound it needs.
long init_string(TyBlk* t, const PTok& at) {
  long n = string_bytes();
  if (t->tbeleno != 0 && n > t->tbeleno) ps_msg(at, 2138, nullptr);
  return n + 1;
}


// The slots of an aggregate: the next member or element type, or null.
struct Slots {
  TyBlk* agg;
  MemBlk* member = nullptr;
  long index = 0;
  bool started = false;
  explicit Slots(TyBlk* t) : agg(t) {}
  TyBlk* next() {
    if (tb_isarray(agg)) {
      if (agg->tbeleno != 0 && index >= agg->tbeleno) return nullptr;
      ++index;
      return tb_next(agg);
    }
    bool is_union = (def_ty(agg)->tbflag & TB_TAGMASK) == TB_UNION;
    if (!started) {
      started = true;
      member = mem_list(agg);
    } else if (member) {
      member = is_union ? nullptr : member->stnext;
    }
    if (!member) return nullptr;
    ++index;
    return member->sttype;
  }
};

// The elements of an aggregate; braced: the list's `{` was read and ends
// at `}`; else (brace elision) it takes values until it is full.  Returns
// the number of elements or members consumed.
long init_elements(TyBlk* agg, bool braced) {
  Slots slots(agg);
  for (;;) {
    if (braced && ps_is("}")) break;
    if (!ps_is("{") && !starts_value()) break;
    PTok at = ps_tok();
    TyBlk* e = slots.next();
    if (!e) {
      if (braced) {
        ps_msg(at, 2138, nullptr);
        skip_elements();
      }
      // unbraced: the outer level takes the value
      return slots.index;
    }
    if (ps_is("{")) {
      if (is_aggregate(e)) {
        ps_next();
        long n = init_elements(e, true);
        (void)n;
        ps_expect("}");
      } else {
        // a scalar in its own braces
        ps_next();
        if (starts_value()) check_value(ps_tok(), e, parse_assign());
        ps_accept(",");
        ps_expect("}");
      }
    } else if (ps_tok().k == PK_STR && is_char_array(e)) {
      init_string(e, at);
    } else if (is_aggregate(e)) {
      init_elements(e, false);
    } else {
      check_value(at, e, parse_assign());
    }
    if (!ps_is(",")) break;
    // a `,` ends an unbraced level only when the level is full: the next
    // value is taken there if there is room
    if (!braced) {
      bool full = tb_isarray(agg) ? (agg->tbeleno != 0 && slots.index >= agg->tbeleno)
                                  : (!slots.member || !slots.member->stnext ||
                                     (def_ty(agg)->tbflag & TB_TAGMASK) == TB_UNION);
      if (full) break;
    }
    ps_next();
  }
  return slots.index;
}

}  // namespace

// One initializer of an object of type *type after `=`.  An array of
// unknown bound gets its bound (the type is copied first: it may be shared
// with a typedef).
void parse_init(TyBlk** type, const PTok& at) {
  TyBlk* t = *type;
  long bound = 0;
  if (ps_is("{")) {
    ps_next();
    if (is_aggregate(t)) {
      if (tb_isarray(t) && is_char_array(t) && ps_tok().k == PK_STR) {
        bound = init_string(t, at);
        ps_accept(",");
      } else {
        bound = init_elements(t, true);
      }
    } else if (starts_value()) {
      check_value(ps_tok(), t, parse_assign());
      ps_accept(",");
    }
    ps_expect("}");
  } else if (is_char_array(t) && ps_tok().k == PK_STR) {
    bound = init_string(t, at);
  } else if (tb_isarray(t)) {
    CVal v = parse_assign();
    (void)v;
    ps_msg(at, 2129, nullptr);
  } else {
    check_value(at, t, parse_assign());
  }
  if (tb_isarray(t) && t->tbeleno == 0 && bound > 0) {
    if (bound > 0x7FFFFFFFL / (t->tbelesz > 0 ? t->tbelesz : 1)) {
      ps_msg(at, 3031, nullptr);
      frt_exit(4);
    }
    TyBlk* c = ty_keep(cpy_ty(t));
    c->tbeleno = (int32_t)bound;
    *type = c;
  }
}
