// Constant folding of IL expression trees.  A tree is evaluated bottom-up on
// a small value stack: every leaf is a constant or the address of a symbol,
// every operator pops its operands and leaves its result, computed with the
// target's constant arithmetic (the Cns routines) in the form the node's
// type has on the target.  Integer values are held in 64 bits and cut to
// their type's width after every operation that can leave bits above it;
// floating values are computed in single or double precision as COMINF's
// floating-point settings give the type, and stored back in the node in
// its own width (float 4 bytes, double and long double 8); `__fixed` and
// `__accum` values in the target's fixed-point routines.  An address
// constant is a symbol number (0 for a plain number) with a byte offset.
// The checks ask whether a tree is a constant expression of the sort a
// context needs before it is folded.
#include "frt/fold.h"

#include <cstring>

#include "cmn/arith.h"
#include "cmn/fixed.h"
#include "frt/frt.h"
#include "frt/ila.h"
#include "frt/ila_write.h"
#include "frt/symtab.h"

// Cuts an integer to the width of its type code and extends it back to 64 bits. Codes 0x00 to 0x07
// hold signedness in the low bit, even for signed. For 0x1FF, code 0x00 keeps 0xFF, finds bit 7
// set and gives -1, while code 0x01 gives 255. Other codes return the value unchanged, so bits
// never reaches 64 and the mask shift stays defined.
int64_t cut_int(int64_t value, int code) {
  int bits;
  switch (code & 0xFF) {
    case 0x00: case 0x01: bits = 8; break;
    case 0x02: case 0x03: bits = 16; break;
    case 0x04: case 0x05: case 0x06: case 0x07: bits = 32; break;
    default: return value;
  }
  uint64_t mask = (1ULL << bits) - 1;
  uint64_t u = static_cast<uint64_t>(value) & mask;
  if (!(code & 1) && ((u >> (bits - 1)) & 1)) u |= ~mask;
  return static_cast<int64_t>(u);
}

namespace {

// Value forms of the target.
enum Form { F_INT, F_UINT, F_SINGLE, F_DOUBLE, F_FIXED, F_ACCUM, F_ADDR };

// One evaluated operand. The form says which of the other fields count; a __fixed value keeps its
// 32-bit pattern in i, sign-extended.
struct Val {
  Form form = F_INT;
  int64_t i = 0;          // integers, __accum; the offset of an address
  uint32_t cell[2] = {0, 0};  // floating: the single word, or the double cell (high first)
  int32_t sym = 0;        // address: the symbol number (0 for a plain number)
  int code = 0;           // __fixed and __accum: the type code (short or long form)
};

bool is_float_class(int type) { return (type & 0xF0) == 0x20; }

// The floating form of a floating type code under COMINF's settings.
Form float_form(int type) {
  // The low bit plays no part in choosing the precision. Without a COMINF record fpu counts as 0,
  // so 0x22 is single and the other floating codes are double.
  int base = type & 0xFE;
  int fpu = fe_cominf ? fe_cominf->fpu : 0;
  bool dbl_is_float = fe_cominf && (fe_cominf->double_float & 1);
  if (base == 0x22) return fpu == 2 ? F_DOUBLE : F_SINGLE;
  if (base == 0x26) return fpu == 1 ? F_SINGLE : F_DOUBLE;
  return (fpu != 1 && !dbl_is_float) ? F_DOUBLE : F_SINGLE;
}

// Chooses the form from the high digit of the type code. Whatever is not integer, floating,
// __fixed or __accum counts as an address, including codes 0x80, 0x90 and 0xA0.
Form form_of(int type) {
  int low = type & 0xFF, cls = low & 0xF0;
  if (cls == 0x00) return (low & 1) ? F_UINT : F_INT;
  if (cls == 0x20) return float_form(low);
  if (cls == 0x30) return F_FIXED;
  if (cls == 0x40) return F_ACCUM;
  return F_ADDR;
}

// Reports an internal error at the current source position and ends the run with status 5. The
// callers have no path for a return: push would go on to write beyond the stack.
void internal(int msgno) {
  frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, msgno, nullptr);
  frt_exit(5);
}

// Places the message at the node's own file and line, where internal and status_msg use the
// current position in wd.
void msg_at(const FeIlaNode* n, int msgno) { frt_msg(n->ndfile, static_cast<int32_t>(n->ndline), msgno, nullptr); }

// Turns the status of an arithmetic routine into a message: 1201 for an invalid operation, 1200
// and 1501 for floating and integer division by zero. Any other status is passed over in silence.
void status_msg(const_status st) {
  int no = st == CNS_INVALID ? 1201 : st == CNS_DIVZERO_FP ? 1200 : st == CNS_DIVZERO_INT ? 1501 : 0;
  if (no) frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, no, nullptr);
}

// ---- reading and writing a constant node ----

void to_double(Val* v) {
  // Values of any other form pass through untouched, so callers need not test the form first.
  if (v->form != F_SINGLE) return;
  uint32_t out[2];
  Cns_FloatToDouble(v->cell, out);
  v->cell[0] = out[0];
  v->cell[1] = out[1];
  v->form = F_DOUBLE;
}

void to_single(Val* v) {
  if (v->form != F_DOUBLE) return;
  uint32_t out[2] = {0, 0};
  Cns_DoubleToFloat(v->cell, out);
  // A single lives in cell[0] alone; clearing the second word keeps the old low half of the double
  // from lingering there.
  v->cell[0] = out[0];
  v->cell[1] = 0;
  v->form = F_SINGLE;
}

// Reads a constant node into a stack value. The node stores a floating value in the width of its
// type, while the evaluation may use another precision, so the stored bits are read first and
// converted afterwards.
Val read_const(const FeIlaNode* n) {
  Val v;
  int type = n->ndtype & 0xFF;
  v.form = form_of(type);
  if (is_float_class(type)) {
    // The wanted form is put aside because v.form must first describe the bits as stored. With fpu
    // 2, a 0x22 node is read as a single and then widened to double.
    Form want = v.form;
    if ((type & 0xFE) == 0x22) {
      v.form = F_SINGLE;
      v.cell[0] = nd_fval32(n);
    } else {
      uint64_t bits = nd_fval64(n);
      v.form = F_DOUBLE;
      v.cell[0] = static_cast<uint32_t>(bits >> 32);
      v.cell[1] = static_cast<uint32_t>(bits);
    }
    if (want == F_SINGLE) to_single(&v);
    else to_double(&v);
  } else if (v.form == F_FIXED) {
    // Only word 0 holds a __fixed value; the cast extends its sign so that later signed
    // comparisons of i work.
    v.i = static_cast<int32_t>(nd_word(n, 0));
    v.code = type;
  } else if (v.form == F_ACCUM) {
    v.i = nd_ival(n);
    v.code = type;
  } else if (v.form == F_ADDR) {
    v.sym = nd_ptrsym(n);
    v.i = nd_ptroff(n);
  } else {
    v.i = nd_ival(n);
  }
  return v;
}

// Turns the node into a constant (kind 0x71) holding v. The layout follows the node's type and not
// the form of v, so a caller that must keep an address has to give the node an address type first.
void write_const(FeIlaNode* n, Val v) {
  int type = n->ndtype & 0xFF;
  n->ndname = 0x71;
  // The payload is cleared first because the narrower types fill just part of it.
  std::memset(n->payload, 0, sizeof n->payload);
  if (is_float_class(type)) {
    if ((type & 0xFE) == 0x22) {
      to_single(&v);
      nd_setword(n, 0, static_cast<int32_t>(v.cell[0]));
    } else {
      // The double goes back with cell[0] as the high half, matching the split in read_const.
      to_double(&v);
      nd_setival(n, static_cast<int64_t>((static_cast<uint64_t>(v.cell[0]) << 32) | v.cell[1]));
    }
  } else if ((type & 0xF0) == 0x30) {
    nd_setword(n, 0, static_cast<int32_t>(v.i));
  } else if ((type & 0xF0) == 0x00 || (type & 0xF0) == 0x40) {
    nd_setival(n, v.i);
  } else {
    // An address constant keeps its offset in word 2 and its symbol number in word 3.
    nd_setword(n, 2, static_cast<int32_t>(v.i));
    nd_setword(n, 3, v.sym);
  }
}

// ---- the value stack ----

Val g_stack[256];
// Number of values on the stack. It is shared by the whole evaluation and set back to 0 at the
// start of cal_cns, so one fold must finish before another begins.
int g_depth = 0;

void push(const Val& v) {
  // Siblings are all pushed before their parent pops them, so both deep and wide trees use up the
  // 256 places.
  if (g_depth >= 256) internal(4424);
  g_stack[g_depth++] = v;
}

Val pop() {
  if (g_depth <= 0) internal(4425);
  return g_stack[--g_depth];
}

// ---- operations ----

// The truth of a value as 0 or 1; an address is true.
int truth(const Val& v) {
  // The Cns_Not routines return the logical negation, so their result is turned round. An address
  // is false only with symbol 0 and offset 0.
  int64_t r = 0;
  switch (v.form) {
    case F_SINGLE: Cns_NotFloat(v.cell, &r); return r ? 0 : 1;
    case F_DOUBLE: Cns_NotDouble(v.cell, &r); return r ? 0 : 1;
    case F_ADDR: return v.sym != 0 || v.i != 0;
    default: return v.i != 0;
  }
}

// ---- __fixed and __accum ----

bool is_long_code(int code) { return (code & 0x02) != 0; }  // 0x36 and 0x46

// A __fixed or __accum value converted to another such type, to a floating
// form or to an integer, or a floating or integer value converted to a
// __fixed or __accum type, by the target's routines; `sat` selects the
// saturating narrowing.  False when no routine converts the pair.
bool fixed_convert(const Val& v, Form to, int to_code, bool sat, Val* r, const_status* st) {
  // Both views of the raw value are prepared: the low 32 bits for a __fixed source, all 64 for an
  // __accum one. v.code has a meaning only for these two forms.
  uint32_t w = static_cast<uint32_t>(v.i);
  int64_t acc = v.i;
  bool from_long = is_long_code(v.code);
  // The form and code of r are set before it is known whether the pair can be converted, so r must
  // not be used after a false return.
  r->form = to;
  r->code = to_code;
  if (to == F_FIXED) {
    uint32_t out = 0;
    bool to_long = is_long_code(to_code);
    switch (v.form) {
      case F_SINGLE: *st = to_long ? Cns_FloatToLongFixed(v.cell, &out) : Cns_FloatToFixed(v.cell, &out); break;
      case F_DOUBLE: *st = to_long ? Cns_DoubleToLongFixed(v.cell, &out) : Cns_DoubleToFixed(v.cell, &out); break;
      case F_INT: *st = to_long ? Cns_IntToLongFixed(&v.i, &out) : Cns_IntToFixed(&v.i, &out); break;
      case F_UINT: {
        uint64_t u = static_cast<uint64_t>(v.i);
        *st = to_long ? Cns_UIntToLongFixed(&u, &out) : Cns_UIntToFixed(&u, &out);
        break;
      }
      // Between two __fixed types a routine is needed only when the length changes; with equal
      // lengths the bits are copied and the status stays as the caller set it.
      case F_FIXED:
        if (to_long && !from_long) *st = Cns_FixedToLongFixed(&w, &out);
        else if (!to_long && from_long) *st = sat ? Cns_LongFixedToFixedSat(&w, &out) : Cns_LongFixedToFixed(&w, &out);
        else out = w;
        break;
      case F_ACCUM:
        if (to_long) *st = sat ? Cns_AccumToLongFixedSat(&acc, &out) : Cns_AccumToFixed(&acc, &out);
        else if (from_long) *st = sat ? Cns_LongAccumToFixedSat(&acc, &out) : Cns_LongAccumToFixed(&acc, &out);
        else *st = sat ? Cns_AccumToFixedSat(&acc, &out) : Cns_AccumToFixed(&acc, &out);
        break;
      default: return false;
    }
    // The result is sign-extended, as read_const does, so that i has the same shape wherever a
    // __fixed value comes from.
    r->i = static_cast<int32_t>(out);
    return true;
  }
  if (to == F_ACCUM) {
    int64_t out = 0;
    bool to_long = is_long_code(to_code);
    switch (v.form) {
      case F_SINGLE: *st = to_long ? Cns_FloatToLongAccum(v.cell, &out) : Cns_FloatToAccum(v.cell, &out); break;
      case F_DOUBLE: *st = to_long ? Cns_DoubleToLongAccum(v.cell, &out) : Cns_DoubleToAccum(v.cell, &out); break;
      case F_INT:
      case F_UINT: *st = to_long ? Cns_IntToLongAccum(&v.i, &out) : Cns_IntToAccum(&v.i, &out); break;
      case F_FIXED:
        *st = (to_long || !from_long) ? Cns_FixedToAccum(&w, &out) : Cns_LongFixedToAccum(&w, &out);
        break;
      // Only the step from long to short __accum needs a routine; the other pairs carry the 64-bit
      // value over as it is.
      case F_ACCUM:
        if (!to_long && from_long) *st = Cns_LongAccumToAccum(&acc, &out);
        else out = acc;
        break;
      default: return false;
    }
    r->i = out;
    return true;
  }
  // The targets left are floating and integer types, and here only __fixed and __accum sources are
  // converted; convert handles the ordinary pairs itself.
  if (v.form != F_FIXED && v.form != F_ACCUM) return false;
  bool fixed = v.form == F_FIXED;
  switch (to) {
    case F_SINGLE:
      *st = fixed ? (from_long ? Cns_LongFixedToFloat(&w, r->cell) : Cns_FixedToFloat(&w, r->cell))
                  : (from_long ? Cns_LongAccumToFloat(&acc, r->cell) : Cns_AccumToFloat(&acc, r->cell));
      return true;
    case F_DOUBLE:
      *st = fixed ? (from_long ? Cns_LongFixedToDouble(&w, r->cell) : Cns_FixedToDouble(&w, r->cell))
                  : (from_long ? Cns_LongAccumToDouble(&acc, r->cell) : Cns_AccumToDouble(&acc, r->cell));
      return true;
    case F_INT:
      *st = fixed ? (from_long ? Cns_LongFixedToInt(&w, &r->i) : Cns_FixedToInt(&w, &r->i))
                  : (from_long ? Cns_LongAccumToInt(&acc, &r->i) : Cns_AccumToInt(&acc, &r->i));
      return true;
    // A __fixed source uses the signed integer routine even for an unsigned target. The cut to
    // width in convert then settles the value: -1 becomes 255 for code 0x01. An __accum source has
    // unsigned routines of its own.
    case F_UINT: {
      if (fixed) {
        *st = from_long ? Cns_LongFixedToInt(&w, &r->i) : Cns_FixedToInt(&w, &r->i);
      } else {
        uint64_t u = 0;
        *st = from_long ? Cns_LongAccumToUInt(&acc, &u) : Cns_AccumToUInt(&acc, &u);
        r->i = static_cast<int64_t>(u);
      }
      return true;
    }
    default: return false;
  }
}

// A value converted to the form of a type code.
Val convert(const FeIlaNode* n, Val v, int type) {
  // The node n supplies the message position, the saturation bit and the test for a parent. The
  // result can still be an address although another form was asked for, so callers must look at
  // its form.
  Form to = form_of(type);
  Val r;
  r.form = to;
  // Conversion statuses are collected but not turned into messages; only arith passes a status on
  // to status_msg.
  const_status st = CNS_OK;
  switch (to) {
    case F_INT:
    case F_UINT:
      if (v.form == F_SINGLE) {
        if (to == F_UINT) {
          uint64_t u;
          st = Cns_FloatToUInt(v.cell, &u);
          r.i = static_cast<int64_t>(u);
        } else {
          st = Cns_FloatToInt(v.cell, &r.i);
        }
      } else if (v.form == F_DOUBLE) {
        if (to == F_UINT) {
          uint64_t u;
          st = Cns_LongDoubleToUInt(v.cell, &u);
          r.i = static_cast<int64_t>(u);
        } else {
          st = Cns_DoubleToInt(v.cell, &r.i);
        }
      } else if (v.form == F_FIXED || v.form == F_ACCUM) {
        fixed_convert(v, to, type, false, &r, &st);
      } else if (v.form == F_ADDR) {
        // An address without a symbol is a plain number. It is taken as unsigned 32 bits and then
        // cut to the type: offset -1 becomes 0xFFFFFFFF, which code 0x05 keeps as 4294967295 and
        // code 0x04 turns into -1.
        if (v.sym == 0) {
          r.i = static_cast<int64_t>(static_cast<uint32_t>(v.i));
        } else {
          // an address kept as it is: at the root it is the value itself
          if (n->ndfather) msg_at(n, 2237);
          return v;
        }
      } else {
        r.i = v.i;
      }
      // The routines deliver up to 64 bits, so the result is narrowed here: 300 converted to code
      // 0x01 becomes 44.
      r.i = cut_int(r.i, type);
      (void)st;
      return r;
    case F_SINGLE:
    case F_DOUBLE: {
      // An address has no floating value. After the message it is returned unchanged, and the cast
      // case in cal_node gives the node its operand's type so that the symbol is not lost.
      if (v.form == F_ADDR) {
        msg_at(n, 2235);
        return v;
      }
      if (v.form == F_FIXED || v.form == F_ACCUM) {
        fixed_convert(v, to, type, false, &r, &st);
        return r;
      }
      // Signed and unsigned sources need separate routines, since a 64-bit pattern with its top
      // bit set stands for different numbers in the two.
      if (v.form == F_INT) {
        if (to == F_SINGLE) Cns_IntToFloat(&v.i, r.cell);
        else Cns_IntToDouble(&v.i, r.cell);
      } else if (v.form == F_UINT) {
        uint64_t u = static_cast<uint64_t>(v.i);
        if (to == F_SINGLE) Cns_UIntToFloat(&u, r.cell);
        else Cns_UIntToDouble(&u, r.cell);
      } else {
        r = v;
        if (to == F_SINGLE) to_single(&r);
        else to_double(&r);
      }
      return r;
    }
    case F_ADDR:
      if (v.form == F_ADDR) return v;
      // A floating value becomes an unsigned integer first, and its low 32 bits then form an
      // address without a symbol.
      if (v.form == F_SINGLE || v.form == F_DOUBLE) {
        uint64_t u = 0;
        if (v.form == F_SINGLE) Cns_FloatToUInt(v.cell, &u);
        else Cns_LongDoubleToUInt(v.cell, &u);
        r.i = static_cast<int64_t>(static_cast<uint32_t>(u));
        r.sym = 0;
        return r;
      }
      // Integers become 32-bit unsigned addresses without a symbol, so -1 turns into 0xFFFFFFFF.
      r.i = static_cast<int64_t>(static_cast<uint32_t>(v.i));
      r.sym = 0;
      return r;
    default:
      // __fixed and __accum targets; the saturation bit of the node's type
      // selects the saturating narrowing
      if (v.form == F_ADDR || !fixed_convert(v, to, type, (n->ndtype & 0x200) != 0, &r, &st)) {
        msg_at(n, 2235);
        return v;
      }
      return r;
  }
}

// Compares two values by operator kind and gives 0 or 1; the default branches serve 0x67, greater
// or equal. The form of a alone selects the kind of comparison, so both operands must belong to
// the same class.
int64_t compare(const Val& a, const Val& b, int kind) {
  int64_t r = 0;
  if (a.form == F_SINGLE || a.form == F_DOUBLE) {
    Val x = a, y = b;
    if (x.form == F_SINGLE && y.form == F_SINGLE) {
      switch (kind) {
        case 0x60: Cns_EqFloat(x.cell, y.cell, &r); break;
        case 0x61: Cns_NeFloat(x.cell, y.cell, &r); break;
        case 0x64: Cns_LtFloat(x.cell, y.cell, &r); break;
        case 0x65: Cns_LeFloat(x.cell, y.cell, &r); break;
        case 0x66: Cns_GtFloat(x.cell, y.cell, &r); break;
        default: Cns_GeFloat(x.cell, y.cell, &r); break;
      }
      return r;
    }
    // When the precisions differ both sides are widened to double, which loses nothing; narrowing
    // could make unequal values look equal.
    to_double(&x);
    to_double(&y);
    switch (kind) {
      case 0x60: Cns_EqDouble(x.cell, y.cell, &r); break;
      case 0x61: Cns_NeDouble(x.cell, y.cell, &r); break;
      case 0x64: Cns_LtDouble(x.cell, y.cell, &r); break;
      case 0x65: Cns_LeDouble(x.cell, y.cell, &r); break;
      case 0x66: Cns_GtDouble(x.cell, y.cell, &r); break;
      default: Cns_GeDouble(x.cell, y.cell, &r); break;
    }
    return r;
  }
  if (a.form == F_UINT) {
    uint64_t x = static_cast<uint64_t>(a.i), y = static_cast<uint64_t>(b.i);
    switch (kind) {
      case 0x60: return x == y;
      case 0x61: return x != y;
      case 0x64: return x < y;
      case 0x65: return x <= y;
      case 0x66: return x > y;
      default: return x >= y;
    }
  }
  // Signed integers are compared here, and also the raw numbers of __fixed and __accum values,
  // which presumes that both sides have the same scale.
  switch (kind) {
    case 0x60: return a.i == b.i;
    case 0x61: return a.i != b.i;
    case 0x64: return a.i < b.i;
    case 0x65: return a.i <= b.i;
    case 0x66: return a.i > b.i;
    default: return a.i >= b.i;
  }
}

// A binary arithmetic operation in the node's form.
Val arith(FeIlaNode* n, int kind, Val a, Val b) {
  int type = n->ndtype & 0xFF;
  Val r;
  r.form = form_of(type);
  const_status st = CNS_OK;
  if (r.form == F_SINGLE || r.form == F_DOUBLE) {
    // Operands are brought to the node's own precision first, because each Cns routine expects
    // both cells in one format.
    a = convert(n, a, type);
    b = convert(n, b, type);
    bool single = r.form == F_SINGLE;
    switch (kind) {
      case 0x40: st = single ? Cns_AddFloat(a.cell, b.cell, r.cell) : Cns_AddDouble(a.cell, b.cell, r.cell); break;
      case 0x41: st = single ? Cns_SubFloat(a.cell, b.cell, r.cell) : Cns_SubDouble(a.cell, b.cell, r.cell); break;
      case 0x44: st = single ? Cns_MulFloat(a.cell, b.cell, r.cell) : Cns_MulDouble(a.cell, b.cell, r.cell); break;
      case 0x46: st = single ? Cns_DivFloat(a.cell, b.cell, r.cell) : Cns_DivDouble(a.cell, b.cell, r.cell); break;
      default: break;
    }
    status_msg(st);
    return r;
  }
  if (r.form == F_ADDR) {
    // pointer arithmetic on the offset; the address's symbol stays
    if (a.form == F_ADDR && b.form != F_ADDR) {
      // The number is added to the offset as it stands, with no scaling by an object size here,
      // and the sum is cut to a signed 32-bit offset.
      r = a;
      r.i = static_cast<int32_t>(kind == 0x41 ? a.i - b.i : a.i + b.i);
    } else if (b.form == F_ADDR && a.form != F_ADDR && kind == 0x40) {
      r = b;
      r.i = static_cast<int32_t>(a.i + b.i);
    } else {
      // With no single address to build on, the result is a plain 32-bit number: 4 - 8 gives
      // 4294967292. Changing the low byte of the node's type to 0x05 makes write_const store it as
      // an integer, and read_const then returns it as F_UINT whatever form is set here.
      int64_t v = kind == 0x41 ? a.i - b.i : a.i + b.i;
      n->ndtype = static_cast<uint16_t>((n->ndtype & 0xFF00) | 0x05);
      r.form = F_ADDR;
      r.sym = 0;
      r.i = static_cast<int64_t>(static_cast<uint32_t>(v));
    }
    return r;
  }
  if (r.form == F_FIXED || r.form == F_ACCUM) {
    // Both operands take the node's length before the operation, since one long or short routine
    // serves the pair.
    a = convert(n, a, type);
    b = convert(n, b, type);
    r.code = type;
    bool sat = (n->ndtype & 0x200) != 0;
    bool lng = is_long_code(type);
    if (r.form == F_FIXED) {
      uint32_t x = static_cast<uint32_t>(a.i), y = static_cast<uint32_t>(b.i), out = 0;
      switch (kind) {
        case 0x40: st = lng ? (sat ? Cns_AddLongFixedSat(&x, &y, &out) : Cns_AddLongFixed(&x, &y, &out))
                            : (sat ? Cns_AddFixedSat(&x, &y, &out) : Cns_AddFixed(&x, &y, &out)); break;
        case 0x41: st = lng ? (sat ? Cns_SubLongFixedSat(&x, &y, &out) : Cns_SubLongFixed(&x, &y, &out))
                            : (sat ? Cns_SubFixedSat(&x, &y, &out) : Cns_SubFixed(&x, &y, &out)); break;
        case 0x44: st = lng ? (sat ? Cns_MulLongFixedSat(&x, &y, &out) : Cns_MulLongFixed(&x, &y, &out))
                            : (sat ? Cns_MulFixedSat(&x, &y, &out) : Cns_MulFixed(&x, &y, &out)); break;
        case 0x46: st = lng ? (sat ? Cns_DivLongFixedSat(&x, &y, &out) : Cns_DivLongFixed(&x, &y, &out))
                            : (sat ? Cns_DivFixedSat(&x, &y, &out) : Cns_DivFixed(&x, &y, &out)); break;
        default: out = x; break;
      }
      r.i = static_cast<int32_t>(out);
    } else {
      int64_t x = a.i, y = b.i;
      switch (kind) {
        case 0x40: st = lng ? Cns_AddLongAccum(&x, &y, &r.i) : Cns_AddAccum(&x, &y, &r.i); break;
        case 0x41: st = lng ? Cns_SubLongAccum(&x, &y, &r.i) : Cns_SubAccum(&x, &y, &r.i); break;
        case 0x44: st = lng ? Cns_MulLongAccum(&x, &y, &r.i) : Cns_MulAccum(&x, &y, &r.i); break;
        case 0x46: st = lng ? Cns_DivLongAccum(&x, &y, &r.i) : Cns_DivAccum(&x, &y, &r.i); break;
        default: r.i = x; break;
      }
    }
    status_msg(st);
    return r;
  }
  // The node's type is an integer here. The difference is in bytes, so offsets 12 and 4 of one
  // symbol give 8; addresses of different symbols have no constant distance and yield 0 after
  // message 1020.
  if (a.form == F_ADDR && b.form == F_ADDR && kind == 0x41) {
    // the distance between two addresses of one object
    if (a.sym != b.sym) {
      msg_at(n, 1020);
      r.i = 0;
    } else {
      r.i = cut_int(a.i - b.i, type);
    }
    return r;
  }
  // Integer operations run in 64 bits and are cut afterwards. For 200 + 100 the sum 300 becomes 44
  // under code 0x01; 100 + 100 becomes -56 under code 0x00.
  int64_t x = a.i, y = b.i;
  bool unsig = r.form == F_UINT;
  switch (kind) {
    case 0x40: st = Cns_AddInt64(&x, &y, &r.i); break;
    case 0x41: st = Cns_SubInt64(&x, &y, &r.i); break;
    case 0x44: st = Cns_MulInt64(&x, &y, &r.i); break;
    case 0x46:
    case 0x47:
      if (unsig) {
        uint64_t ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y), ur = 0;
        st = kind == 0x46 ? Cns_DivUInt64(&ux, &uy, &ur) : Cns_RemUInt64(&ux, &uy, &ur);
        r.i = static_cast<int64_t>(ur);
      } else {
        st = kind == 0x46 ? Cns_DivInt64(&x, &y, &r.i) : Cns_RemInt64(&x, &y, &r.i);
      }
      // A division by zero folds to 0, so evaluation can go on; message 1501 follows from
      // status_msg below.
      if (st == CNS_DIVZERO_INT) r.i = 0;
      break;
    case 0x48:
    case 0x49: {
      int64_t count = y;
      bool left = kind == 0x48;
      // A negative count gives 0 for an unsigned type. A signed left shift turns into a right
      // shift by the opposite count, so 16 shifted left by -2 becomes 16 >> 2 = 4.
      if (count < 0) {
        if (unsig) {
          r.i = 0;
          return r;
        }
        if (left) {
          left = false;
          count = -count;
        }
      }
      // Counts of 64 and more are settled without the shift routines: a negative signed value
      // shifted right leaves -1, everything else 0.
      if (count >= 64) {
        r.i = (!left && !unsig && x < 0) ? -1 : 0;
      } else if (unsig) {
        uint64_t ux = static_cast<uint64_t>(x), ur = 0;
        if (left) Cns_ShlUInt64(&ux, &count, &ur);
        else Cns_ShrUInt64(&ux, &count, &ur);
        r.i = static_cast<int64_t>(ur);
      } else if (left) {
        Cns_ShlInt64(&x, &count, &r.i);
      } else {
        Cns_ShrInt64(&x, &count, &r.i);
      }
      // Counts from the type's width up to 63 need no special case: 1 << 40 is computed in 64
      // bits, and the cut to a 32-bit type leaves 0.
      r.i = cut_int(r.i, type);
      return r;
    }
    // The bit operations skip the final cut: two operands already extended in the same way for the
    // type give a result extended in that way too.
    case 0x4C: Cns_AndInt64(&x, &y, &r.i); return r;
    case 0x4D: Cns_XorInt64(&x, &y, &r.i); return r;
    case 0x4E: Cns_OrInt64(&x, &y, &r.i); return r;
    default: break;
  }
  status_msg(st);
  r.i = cut_int(r.i, type);
  return r;
}

// Declared ahead because cal_node and cal_tree call each other.
void cal_tree(FeIlaNode* list);

// Folds one node. Its children are folded first and leave their values on the stack; the node pops
// them, becomes a constant itself and pushes its own value.
void cal_node(FeIlaNode* n) {
  int type = n->ndtype & 0xFF;
  // These codes become the address code 0x80 before anything else, with the high byte kept. A
  // parent cast that takes over its operand's type therefore copies 0x80.
  if ((type & 0xFE) == 0x82 || (type & 0xF0) == 0xA0 || (type & 0xF0) == 0x90)
    n->ndtype = static_cast<uint16_t>((n->ndtype & 0xFF00) | 0x80);
  // Children are pushed in sibling order, so the cases below pop the rightmost operand first.
  cal_tree(n->ndchild);
  const int kind = n->ndname;
  Val r;
  switch (kind) {
    case 0x70:
      r.form = F_ADDR;
      // The symbol number is taken before the payload is overwritten. The node is filled in
      // directly rather than by write_const, so the symbol is kept whatever type the node has.
      r.sym = nd_number(n);
      r.i = 0;
      n->ndname = 0x71;
      std::memset(n->payload, 0, sizeof n->payload);
      nd_setword(n, 3, r.sym);
      push(r);
      return;
    case 0x71:
      push(read_const(n));
      return;
    case 0x20: {
      Val a = pop();
      r = convert(n, a, n->ndtype & 0xFF);
      // an address that stays an address keeps the operand's type
      if (r.form == F_ADDR && form_of(n->ndtype) != F_ADDR && n->ndchild)
        n->ndtype = n->ndchild->ndtype;
      else if (a.form == F_ADDR && is_float_class(n->ndtype) && n->ndchild)
        n->ndtype = n->ndchild->ndtype;
      break;
    }
    case 0x24: r = pop(); break;
    case 0x25: {
      Val a = pop();
      r = a;
      if (a.form == F_SINGLE) Cns_NegFloat(a.cell, r.cell);
      else if (a.form == F_DOUBLE) Cns_NegDouble(a.cell, r.cell);
      else if (a.form == F_INT || a.form == F_UINT) r.i = cut_int(static_cast<int64_t>(0 - static_cast<uint64_t>(a.i)), n->ndtype);
      else if (a.form == F_ACCUM) Cns_NegInt64(&a.i, &r.i);
      else if (a.form == F_FIXED) {
        uint32_t w = static_cast<uint32_t>(a.i), out = 0;
        bool sat = (n->ndtype & 0x200) != 0;
        // Without saturation one routine serves both lengths; the saturating ones depend on the
        // length because the limits differ.
        if (!sat) Cns_NegFixed(&w, &out);
        else if (is_long_code(a.code)) Cns_NegLongFixedSat(&w, &out);
        else Cns_NegFixedSat(&w, &out);
        r.i = static_cast<int32_t>(out);
      }
      break;
    }
    case 0x2D: {
      Val a = pop();
      r = a;
      // The complement sets the bits above the type as well, so it is cut: ~0 under code 0x01
      // gives 255.
      if (a.form == F_INT || a.form == F_UINT) r.i = cut_int(~a.i, n->ndtype);
      break;
    }
    case 0x2C: {
      Val a = pop();
      r.form = F_INT;
      r.i = a.form == F_ADDR ? 0 : !truth(a);
      break;
    }
    case 0x28:
    // No memory is read or addressed here: the location passes through unchanged, and only an
    // address-typed node marks the value as an address.
    case 0x29: {
      Val a = pop();
      r = a;
      r.form = form_of(n->ndtype);
      if (r.form != F_ADDR) r = a;
      break;
    }
    case 0x34: {
      Val a = pop();
      r = a;
      // The member's offset is added in unsigned 32 bits, so the sum wraps instead of overflowing;
      // the object's symbol comes along from a.
      r.i = static_cast<int32_t>(static_cast<uint32_t>(a.i) + static_cast<uint32_t>(nd_stroff(n)));
      r.form = F_ADDR;
      if (form_of(n->ndtype) != F_ADDR) {
        // a member of scalar or structure type: the node's own type holds no
        // address, so the location (the object and the offset) is kept as
        // written and goes up the stack as it is
        n->ndname = 0x71;
        std::memset(n->payload, 0, sizeof n->payload);
        nd_setword(n, 2, static_cast<int32_t>(r.i));
        nd_setword(n, 3, r.sym);
        push(r);
        return;
      }
      break;
    }
    case 0x40: case 0x41: case 0x44: case 0x46: case 0x47: case 0x48: case 0x49: case 0x4C: case 0x4D:
    case 0x4E: {
      // The right operand lies on top, so it is popped first; the other order would turn a - b
      // into b - a.
      Val b = pop();
      Val a = pop();
      r = arith(n, kind, a, b);
      break;
    }
    case 0x60: case 0x61: case 0x64: case 0x65: case 0x66: case 0x67: {
      Val b = pop();
      Val a = pop();
      r.form = F_INT;
      const FeIlaNode* left = n->ndchild;
      const FeIlaNode* right = left ? left->ndbrother : nullptr;
      if (a.form == F_ADDR || b.form == F_ADDR) {
        if (kind == 0x60 || kind == 0x61) {
          // Two addresses are equal when both the symbol and the low 32 bits of the offset agree.
          bool eq = a.sym == b.sym && static_cast<uint32_t>(a.i) == static_cast<uint32_t>(b.i);
          r.i = kind == 0x60 ? eq : !eq;
        } else if (a.sym != b.sym) {
          msg_at(n, 1019);
          r.i = 0;
        } else {
          Val x = a, y = b;
          // Both sides are marked unsigned because compare chooses by form; within one symbol the
          // offsets alone decide, so 4 < 8 gives 1.
          x.form = y.form = F_UINT;
          r.i = compare(x, y, kind);
        }
      } else if ((kind == 0x60 || kind == 0x61) && left && right && left->ndtype != right->ndtype) {
        r.i = kind == 0x61;
      } else {
        r.i = compare(a, b, kind);
      }
      break;
    }
    case 0x68:
    case 0x69: {
      Val b = pop();
      Val a = pop();
      r.form = F_INT;
      // Both operands were folded before this point, so messages from the right one have already
      // been given even when the left one decides the result.
      if (kind == 0x68) r.i = truth(a) ? truth(b) : 0;
      else r.i = truth(a) ? 1 : truth(b);
      break;
    }
    case 0x7F: {
      Val c = pop();  // the operands were pushed in order: condition, then, else
      Val b = pop();
      Val a = pop();
      Val chosen = truth(a) ? b : c;
      r = chosen;
      // A plain number chosen in an address-typed conditional is kept as an unsigned 32-bit
      // integer; the new type 0x05 makes write_const store it that way.
      if (form_of(n->ndtype) == F_ADDR && chosen.form != F_ADDR) {
        r.form = F_ADDR;
        r.sym = 0;
        r.i = static_cast<int64_t>(static_cast<uint32_t>(chosen.i));
        n->ndtype = static_cast<uint16_t>((n->ndtype & 0xFF00) | 0x05);
      }
      break;
    }
    default:
      // Reached by any node kind without a case above. The checks further down must keep such
      // trees out, because this ends the run.
      internal(4423);
  }
  write_const(n, r);
  // The value is read back rather than pushed as computed, so the parent sees it in the node's own
  // width. A 0x22 result computed in double under fpu 2 is thus rounded to single first.
  push(read_const(n));
}

// Leaves one value on the stack for each sibling, in list order.
void cal_tree(FeIlaNode* list) {
  for (FeIlaNode* n = list; n; n = n->ndbrother) cal_node(n);
}

// Applies a test to the listed nodes and all their descendants, stopping at the first hit. An
// empty list gives false, so the checks built on it accept a null tree.
bool any_of(const FeIlaNode* list, bool (*bad)(const FeIlaNode*)) {
  for (const FeIlaNode* n = list; n; n = n->ndbrother)
    if (bad(n) || any_of(n->ndchild, bad)) return true;
  return false;
}

// Node kinds that keep a tree from being constant; a single one anywhere below is enough for
// chk_cns to refuse it.
bool side_effect(const FeIlaNode* n) {
  int k = n->ndname;
  return k == 0x30 || (k >= 0x38 && k <= 0x3D) || (k >= 0x50 && k <= 0x5F) || k == 0x6C;
}

bool not_arith(const FeIlaNode* n) {
  int k = n->ndname;
  // A leaf must be a constant of integer type. A floating constant is refused even below a cast to
  // an integer, since the leaf itself is tested.
  if (!n->ndchild) return !(k == 0x71 && (n->ndtype & 0xFF) < 0x10);
  if (k == 0x34 || k == 0x35 || k == 0x28 || k == 0x29) return true;
  if (k == 0x20 && (n->ndtype & 0xFF) >= 0x10) return true;
  return false;
}

// Lists the kinds cal_node can fold, apart from 0x70, so trees that name a symbol are refused by
// the checks using it. A kind added here needs a case in cal_node as well, or folding ends in
// message 4423.
bool is_operator(int k) {
  switch (k) {
    case 0x20: case 0x24: case 0x25: case 0x28: case 0x29: case 0x2C: case 0x2D: case 0x34: case 0x40:
    case 0x41: case 0x44: case 0x46: case 0x47: case 0x48: case 0x49: case 0x4C: case 0x4D: case 0x4E:
    case 0x60: case 0x61: case 0x64: case 0x65: case 0x66: case 0x67: case 0x68: case 0x69: case 0x7F:
    case 0x71:
      return true;
    default:
      return false;
  }
}

bool not_operator(const FeIlaNode* n) { return !is_operator(n->ndname); }
bool not_operator_or_ind(const FeIlaNode* n) { return !is_operator(n->ndname) || n->ndname == 0x28; }

// The address rule over a node list; `under` is set below an address-of.
bool addr_ok(const FeIlaNode* list, bool under) {
  for (const FeIlaNode* n = list; n; n = n->ndbrother) {
    // Each sibling starts from the caller's state; an address-of changes the flag only for the
    // nodes below it.
    bool flag = under;
    int k = n->ndname, type = n->ndtype & 0xFF;
    const FeIlaNode* parent = n->ndfather;
    bool parent_member = parent && parent->ndname == 0x34;
    bool child_array = n->ndchild && ((n->ndchild->ndtype & 0xF0) == 0xA0 || (n->ndchild->ndtype & 0xFE) == 0x82);
    switch (k) {
      case 0x35:
        return false;
      case 0x34:
        // A member is accepted when its type is in the 0xA0 group, when it lies below an
        // address-of, or when it is a 0x90 type inside another member access.
        if (!((type & 0xF0) == 0xA0 || flag || ((type & 0xF0) == 0x90 && parent_member))) return false;
        break;
      case 0x29:
        flag = true;
        break;
      case 0x28:
        if ((type & 0xF0) != 0xA0) {
          // An indirection through anything but a 0xA0 or 0x82 operand would need a stored
          // pointer's value, so an enclosing address-of no longer helps. Directly nested pairs are
          // accepted only because chk_addrcns has cut_ref remove them first.
          if (!child_array) flag = false;
          if (!((type & 0xFE) == 0x82 || ((type & 0xF0) == 0x90 && parent_member)) && !flag && !child_array)
            return false;
        }
        break;
      case 0x70:
        if ((type & 0xFE) != 0x82) {
          SymEntry* e = nd_symentry(n);
          // a string literal is an object of static storage with no entry of its own
          bool literal = !e && (n->ndflag & 0x02) && nd_number(n) != 0;
          // With neither an entry nor the literal mark the mode is 0 and the node is refused;
          // modes 1 to 4 are accepted, and a literal counts as 3.
          int mode = e ? e->vrmode : literal ? 3 : 0;
          if (mode < 1 || mode > 4) return false;
          // The right mode is not enough: naming the symbol must give its location and not its
          // stored value, which takes a 0xA0 type, a 0x90 type under a member access, or an
          // enclosing address-of.
          if (!((type & 0xF0) == 0xA0 || ((type & 0xF0) == 0x90 && parent_member) || flag)) return false;
        }
        break;
      default:
        break;
    }
    if (!addr_ok(n->ndchild, flag)) return false;
  }
  return true;
}

}  // namespace

// Folds the tree in place, so the result is the node itself; the value left on the stack is not
// used. The tree should have passed one of the checks below, as an unknown node kind ends the run.
void cal_cns(FeIlaNode* n) {
  if (!n) return;
  g_depth = 0;
  FeIlaNode* after = n->ndbrother;
  n->ndbrother = nullptr;  // the node alone: its siblings belong to its parent
  cal_tree(n);
  n->ndbrother = after;
  int type = n->ndtype & 0xFF;
  // A result of address type without a symbol is just a number, so the root is changed to integer
  // type 0x07 with the offset as an unsigned 32-bit value. An offset of -1 is stored as
  // 4294967295.
  if (((type & 0xFE) == 0x80 || (type & 0xFE) == 0x82 || (type & 0xF0) == 0xA0) && nd_ptrsym(n) == 0) {
    // The offset must be read before the payload is cleared.
    int64_t off = static_cast<uint32_t>(nd_ptroff(n));
    n->ndtype = static_cast<uint16_t>((n->ndtype & 0xFF00) | 0x07);
    std::memset(n->payload, 0, sizeof n->payload);
    nd_setival(n, off);
  }
  // This comes last because cal_node still reads the types of the children while folding.
  fre_tree(1, n);
}

// Gives 1 when nothing in the list or below it has a side effect. Siblings of the first node are
// examined too, and an empty list passes.
int chk_cns(FeIlaNode* list) { return !any_of(list, side_effect); }
int chk_ari(FeIlaNode* list) { return !any_of(list, not_arith); }
// Both tests are needed: not_arith does not look for the side-effect kinds, and side_effect does
// not look at types.
int chk_icns(FeIlaNode* n) { return chk_cns(n) && chk_ari(n); }
// Stricter than chk_cnsops by one kind: an indirection (0x28) is refused too.
int chk_cnsnoind(FeIlaNode* list) { return !any_of(list, not_operator_or_ind); }
int chk_cnsops(FeIlaNode* list) { return !any_of(list, not_operator); }
int chk_addrexp(FeIlaNode* list) { return addr_ok(list, false); }

// Removes each indirection directly above an address-of, and the reverse, since the two cancel
// out. It works on the link to the node, so the parent's pointer or the caller's root is updated
// when a node goes.
void cut_ref(FeIlaNode** at) {
  FeIlaNode* n = *at;
  if (!n) return;
  // Repeats because a removal can bring a new pair together: in 0x29, 0x28, 0x29, 0x28 above x,
  // the first pass removes two nodes and the second the other two.
  for (;;) {
    n = *at;
    FeIlaNode* c = n ? n->ndchild : nullptr;
    if (!n || !c) break;
    bool pair = (n->ndname == 0x28 && c->ndname == 0x29) || (n->ndname == 0x29 && c->ndname == 0x28);
    if (!pair) break;
    // The node below is fetched before the deletions, while c can still be read.
    FeIlaNode* below = c->ndchild;
    if (Ila_DeleteNode(n) != 0) internal(4426);
    if (Ila_DeleteNode(c) != 0) internal(4427);
    *at = below;
  }
  // The link is read again because the loop may have replaced the node, possibly with null.
  n = *at;
  if (!n) return;
  // Children and siblings are handled through the addresses of their links for the same reason as
  // the root.
  if (n->ndchild) cut_ref(&n->ndchild);
  if (n->ndbrother) cut_ref(&n->ndbrother);
}

int chk_addrcns(FeIlaNode** root) {
  // This test comes first, so a tree with side effects is left as it was. After it the tree may be
  // shortened even when the answer is 0, and the caller must use *root again rather than an older
  // copy of the pointer.
  if (!chk_cns(*root)) return 0;
  cut_ref(root);
  return chk_addrexp(*root);
}
