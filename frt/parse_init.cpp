// Initializers, read against the type of the object they initialize: a
// brace-enclosed list matches members and elements strictly in order, with
// brace elision (an aggregate element without its own braces takes as many
// values as it holds), a character array takes a string literal, and a
// union takes its first member.  The checks: too many initializers (2138),
// a value of the wrong type (2129), a static initializer that is no constant
// (2130), and an array of unknown bound takes its bound from the initializer.
//
// The values of an object with static storage are evaluated here into the
// records of the initial-value file: the object's symbol number, then its
// data between BEGIN and END marks, each value at its byte offset, the bytes
// nobody initialized as GAP records.  The writer keeps the offset it has
// accounted for and writes the gap up to each value, so padding, the rest of
// a short list and the tail of a union all come out as gaps.  Bit-fields
// that share a storage unit are gathered into one unit record.  An automatic
// scalar (or a structure given by an expression) is initialized at run time
// instead: its assignment goes to the IL stream.
#include <cstring>
#include <string>

#include "cmn/bytes.h"
#include "frt/decl.h"
#include "frt/fold.h"
#include "frt/ila.h"
#include "frt/ila_write.h"
#include "frt/parse.h"
#include "frt/symreg.h"
#include "frt/symtab.h"

void cil_noteAddressRef(int32_t symbol_no);

namespace {

enum : uint16_t { I_STRING = 0x00F0, I_GAP = 0x00F2, I_BEGIN = 0x00F4, I_END = 0x00F6 };

bool is_aggregate(TyBlk* t) { return tb_isstruct(t) || tb_isarray(t); }
bool is_union(TyBlk* t) { return tb_isstruct(t) && (def_ty(t)->tbflag & TB_TAGMASK) == TB_UNION; }
bool is_char(TyBlk* t) { return t && !tb_isstruct(t) && (ty_code(t) & 0xFE) == 0x00 && !tb_isenum(t); }
// wchar_t and the types a wide string may initialize an array of
bool is_wchar(TyBlk* t) { return t && !tb_isstruct(t) && (ty_code(t) & 0xFE) == (WCHAR_CODE & 0xFE) && !tb_isenum(t); }
bool is_arith_type(TyBlk* t) { return t && (ty_code(t) & 0xFF) < 0x50 && !tb_isstruct(t); }

// ---- the initial-value records ----

// The data of the object being initialized: on in data mode.  `cur` is the
// offset up to which the object's bytes are written or given as gaps.
struct DataOut {
  bool on = false;
  // the object's records, written to the file when the initializer ends:
  // a string literal that the expression parser makes a data object of
  // meanwhile writes its own records there first
  std::string* buf = nullptr;
  long cur = 0;
  // the bit-field storage unit being gathered
  bool unit = false;
  long unit_off = 0;
  long unit_size = 0;
  uint16_t unit_code = 0;
  uint64_t unit_bits = 0;
} D;

void put_le(std::string* b, uint64_t v, int width) {
  uint8_t bytes[8];
  Bytes_PutLE(bytes, v, width);
  b->append(reinterpret_cast<const char*>(bytes), (size_t)width);
}

void put_code(uint16_t code) { put_le(D.buf, code, 2); }

void put_gap_record(long n) {
  if (n <= 0) return;
  put_code(I_GAP);
  put_le(D.buf, (uint64_t)n, 4);
}

// The gathered bit-field unit as one record of its declared type.
void flush_unit() {
  if (!D.unit) return;
  D.unit = false;
  put_gap_record(D.unit_off - D.cur);
  if (D.unit_off > D.cur) D.cur = D.unit_off;
  put_code(D.unit_code);
  put_le(D.buf, D.unit_bits, 8);
  D.cur = D.unit_off + D.unit_size;
  D.unit_bits = 0;
}

// Accounts the bytes up to `off` as a gap.
void gap_to(long off) {
  if (!D.on) return;
  flush_unit();
  if (off > D.cur) {
    put_gap_record(off - D.cur);
    D.cur = off;
  }
}

void put_mark(uint16_t mark) {
  if (!D.on) return;
  flush_unit();
  put_code(mark);
}

// Floating codes as the target stores them: only float and double remain.
int stored_float_code(int code) {
  const FeCominf* c = fe_cominf;
  int fpu = c ? c->fpu : 0;
  bool dbl_is_float = c && (c->double_float & 1);
  int base = code & 0xFE;
  if (base == 0x26) return fpu == 1 ? 0x22 : 0x24;
  if (base == 0x24) return (fpu == 1 || dbl_is_float) ? 0x22 : 0x24;
  if (base == 0x22) return fpu == 2 ? 0x24 : 0x22;
  return code;
}

// One folded constant of type `code` at `off`.
void put_value(long off, int code, const FeIlaNode* n) {
  gap_to(off);
  int low = code & 0xFF;
  put_code((uint16_t)low);
  long size = 4;
  switch (low & 0xF0) {
    case 0x20:
      if ((low & 0xFE) == 0x22) {
        put_le(D.buf, nd_fval32(n), 4);
      } else {
        put_le(D.buf, nd_fval64(n), 8);
        size = 8;
      }
      break;
    case 0x30:
      put_le(D.buf, (uint32_t)nd_word(n, 0), 4);
      size = (low & 0xFE) == 0x34 ? 2 : 4;
      break;
    default:
      put_le(D.buf, (uint64_t)nd_ival(n), 8);
      size = (low & 0xFE) == 0x00 ? 1 : (low & 0xFE) == 0x02 ? 2 : (low & 0xFE) == 0x08 || (low & 0xFE) == 0x46 ? 8 : 4;
      break;
  }
  D.cur = off + size;
}

// An address constant: the symbol and byte offset; with `cast` the codes of
// the object's type and of the expression as written; `reloc` the
// relocation kind of position-independent code and data (0: none).
void put_address(long off, int32_t sym, int32_t offset, bool cast, int target, int expr, int reloc = 0) {
  gap_to(off);
  put_code(0x80);
  put_le(D.buf, (cast ? 1 : 0) | ((reloc & 0x0F) << 1), 1);
  long size = 4;
  if (cast) {
    put_le(D.buf, (uint16_t)(target & 0xFF), 2);
    put_le(D.buf, (uint16_t)(expr & 0xFF), 2);
    int b = target & 0xFE;
    size = b == 0x00 ? 1 : b == 0x02 ? 2 : b == 0x08 ? 8 : 4;
  }
  put_le(D.buf, (uint32_t)sym, 4);
  put_le(D.buf, (uint32_t)offset, 4);
  cil_noteAddressRef(sym);
  D.cur = off + size;
}

// A bit-field value ORed into its storage unit at the member's position
// (positions count from the most significant bit of the unit).
void put_bits(long unit_off, TyBlk* decl, const MemBlk* m, uint64_t value) {
  long size = ty_size(decl);
  if (D.unit && D.unit_off != unit_off) flush_unit();
  if (!D.unit) {
    D.unit = true;
    D.unit_off = unit_off;
    D.unit_size = size;
    D.unit_code = (uint16_t)(ty_code(decl) & 0xFF);
    D.unit_bits = 0;
  }
  int width = m->stbitsz;
  int shift = (int)(8 * size) - m->stbitoff - width;
  if (width <= 0 || shift < 0 || shift >= 64) return;
  uint64_t mask = width >= 64 ? ~0ULL : ((1ULL << width) - 1);
  D.unit_bits |= (value & mask) << shift;
}

// The bytes of a string literal given to a character array of `length`
// characters (0: as long as the string): BEGIN, the bytes, the rest of the
// array as a gap, END.
void put_string_data(std::string* b, long length, long n, const char* bytes) {
  long count = (length != 0 && length < n) ? length : n;
  put_le(b, I_BEGIN, 2);
  if (count > 0) {
    put_le(b, I_STRING, 2);
    put_le(b, (uint64_t)count, 2);
    b->append(bytes, (size_t)count);
  }
  if (length > n) {
    put_le(b, I_GAP, 2);
    put_le(b, (uint64_t)(length - n), 4);
  }
  put_le(b, I_END, 2);
}

void write_out(BufRec* rec, const std::string& bytes) {
  if (!bytes.empty()) bufwrt(rec, bytes.data(), (long)bytes.size());
}

// ---- the source ----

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

// The type check of one scalar value: false after 2129.
bool check_value(const PTok& at, TyBlk* target, const CVal& v) {
  TyBlk* vt = v.ty;
  if (!target || !vt) return true;
  bool t_ptr = tb_isptr(target);
  bool v_ptr = tb_isptr(vt) || tb_isarray(vt) || tb_isfunc(vt);
  bool t_arith = is_arith_type(target);
  bool v_arith = is_arith_type(vt);
  if (t_arith && v_arith) return true;
  if (tb_isstruct(target) || tb_isstruct(vt)) {
    if (!(tb_isstruct(target) && tb_isstruct(vt) && same_def(target, vt))) {
      ps_msg(at, 2129, nullptr);
      return false;
    }
    return true;
  }
  if (t_ptr && v_ptr) {
    // a function returning void for a void pointer: 1003, else as assigned
    TyBlk* pointed = tb_next(target);
    if (tb_isvoid(pointed) && tb_isfunc(vt) && tb_isvoid(tb_next(vt)) && !asg_ty(target, vt))
      ps_msg(at, 1003, nullptr);
    else
      ps_pointer_conversion(at, target, vt, 1000, nullptr);
    return true;
  }
  if (t_ptr && v_arith && (ty_code(vt) & 0xFF) < 0x10 && v.kind == CV_INT && v.v == 0) return true;
  if (t_ptr && v_arith && (ty_code(vt) & 0xFF) < 0x10 && v.kind != CV_INT) {
    // an integer into a pointer: only a constant expression (such as a
    // cast address) may stand in static data; checked when it is folded
    if (D.on) return true;
    ps_msg(at, 2129, nullptr);
    return false;
  }
  if (!t_ptr || !v_arith || (ty_code(vt) & 0xFF) >= 0x10 || v.v != 0) {
    ps_msg(at, 2129, nullptr);
    return false;
  }
  return true;
}

// A string literal that is the whole value: the literals up to a `,`, `}` or `;`.
bool whole_string() {
  if (ps_tok().k != PK_STR) return false;
  int i = 0;
  while (ps_tok(i).k == PK_STR) ++i;
  const PTok& t = ps_tok(i);
  return t.k == PK_OP && (t.s == "," || t.s == "}" || t.s == ";");
}

// The string literal at the current token is a wide one.
bool wide_string() {
  int i = 0;
  while (ps_tok(i + 1).k == PK_STR) ++i;
  return ps_tok(i).code == WCHAR_CODE;
}

// An array that the string literal at the current token initializes: of
// char by a narrow literal, of wchar_t by a wide one.
bool string_array(TyBlk* t) {
  if (!tb_isarray(t) || !whole_string()) return false;
  return wide_string() ? is_wchar(tb_next(t)) : is_char(tb_next(t));
}

// The bytes of the string literals at the current token (adjacent ones
// joined), NUL included.
std::string string_bytes() {
  std::string bytes;
  long n = 1;
  while (ps_tok().k == PK_STR) {
    n = ps_tok().ival;
    bytes = ps_tok().bytes;
    ps_next();
  }
  bytes.resize((size_t)(n > 0 ? n : 1));
  return bytes;
}

// A character array at `off` initialized by a string: 2138 when the
// characters (without the NUL) do not fit a known bound.  Returns the bound
// it needs.
long init_string(TyBlk* t, const PTok& at, long off) {
  const long unit = wide_string() ? 2 : 1;
  std::string bytes = string_bytes();
  long n = (long)bytes.size();
  long chars = n / unit;
  if (t->tbeleno != 0 && chars - 1 > t->tbeleno) ps_msg(at, 2138, nullptr);
  if (D.on) {
    gap_to(off);
    long length = t->tbeleno * (t->tbelesz > 0 ? t->tbelesz : 1);
    put_string_data(D.buf, length, n, bytes.data());
    D.cur = off + (length != 0 ? length : n);
  }
  return chars;
}

// A folded constant of class `code` (after `cal_cns`) that is an address.
bool is_address(const FeIlaNode* n) {
  int c = n->ndtype & 0xFF;
  return (c & 0xFE) == 0x80 || (c & 0xFE) == 0x82 || (c & 0xF0) == 0xA0 || (c & 0xF0) == 0x90;
}

// The relocation kind of an address constant on the CPU types with
// position-independent code (pic: a function's address) and data (pid: an
// object's address, another kind when what it points to is const), raised
// by the size of the object that holds it; 0 when none applies.
int reloc_kind(TyBlk* value, TyBlk* target) {
  const FeCominf* c = fe_cominf;
  if (!c || (c->cpu_type != 6 && c->cpu_type != 7) || !value) return 0;
  bool function = tb_isfunc(value) || (tb_isptr(value) && tb_isfunc(tb_next(value)));
  int kind = 0;
  if (function) {
    if (c->pic == 1) kind = 1;
  } else if (c->pid == 1) {
    TyBlk* pointed = tb_next(value);
    kind = pointed && (ty_code(pointed) & TY_CONST) ? 9 : 5;
  }
  if (!kind) return 0;
  long size = ty_size(target);
  return kind + (size == 2 ? 1 : size == 4 ? 2 : size == 8 ? 3 : 0);
}

// One scalar value of static data: a constant expression converted to the
// target's type and written at `off`; `m` is the member when it is one.
void data_value(const PTok& at, TyBlk* target, long off, const MemBlk* m, bool in_union) {
  if (whole_string() && tb_isptr(target)) {
    // a pointer to char or void takes the address of the string's data object
    TyBlk* e = tb_next(target);
    const bool wide = wide_string();
    std::string bytes = string_bytes();
    if (!((wide ? is_wchar(e) : is_char(e)) || tb_isvoid(e))) {
      ps_msg(at, 2129, nullptr);
      return;
    }
    int32_t sym = put_stre((long)bytes.size(), bytes.data(), wide);
    put_address(off, sym, 0, false, 0, 0);
    return;
  }
  CVal v = parse_assign_tree();
  FeIlaNode* tree = v.nd;
  if (tree && is_aggregate(target) && check_value(at, target, v)) {
    // a structure given by an expression is no constant
    ps_msg(at, 2130, nullptr);
    fre_tree(0, tree);
    return;
  }
  if (!check_value(at, target, v) || !tree) {
    if (tree) fre_tree(0, tree);
    return;
  }
  if (!chk_addrcns(&tree)) {
    ps_msg(at, 2130, nullptr);
    fre_tree(0, tree);
    return;
  }
  int expr_code = tree->ndtype & 0xFF;
  bool was_cast = tree->ndname == 0x20;
  cal_cns(tree);
  int tcode = ty_code(target) & 0xFF;
  if (is_address(tree)) {
    bool to_pointer = tb_isptr(target);
    if ((!to_pointer && (tcode & 0xF0) != 0x00) || (m && m->stbitflg)) {
      ps_msg(at, 2129, nullptr);
    } else {
      int reloc = reloc_kind(v.ty, target);
      if (reloc && (ty_code(target) & TY_CONST)) ps_msg(at, 2129, nullptr);
      put_address(off, nd_ptrsym(tree), nd_ptroff(tree), was_cast || !to_pointer, tcode, expr_code, reloc);
    }
    fre_tree(0, tree);
    return;
  }
  int vcode = tree->ndtype & 0xFF;
  // information 5: an integer, fixed-point or accumulator target that
  // cannot hold the value exactly
  int tcls = tcode & 0xF0;
  if (!tb_isptr(target) && (tcls == 0x00 || tcls == 0x30 || tcls == 0x40) && (vcode & 0xF0) <= 0x40) {
    uint64_t u = (vcode & 0xF0) == 0x00 ? (uint64_t)nd_ival(tree) : 0;
    if (cns_notInWidth(tcode, vcode, (uint32_t)u, (uint32_t)(u >> 32))) ps_msg(at, 5, nullptr);
  }
  // the value in the target's class: pointers hold an unsigned int
  int want = tb_isptr(target) ? 0x07 : tcode;
  if ((want & 0xF0) == 0x20) want = stored_float_code(want);
  // a __sat target narrows with saturation
  if ((want & 0xF0) == 0x30 && (ty_code(target) & TY_SAT)) want |= TY_SAT;
  if (vcode != want) {
    tree = mk_cnv(want, tree);
    cal_cns(tree);
  }
  // a bit-field takes its bits of the storage unit, also as the member of a
  // union that the union's initializer gives (the whole value would lie
  // across the other bits of the unit)
  (void)in_union;
  if (m && m->stbitflg) {
    put_bits(off, m->sttype, m, (uint64_t)nd_ival(tree));
  } else {
    put_value(off, want, tree);
  }
  fre_tree(0, tree);
}

// A scalar value at `off`: evaluated in data mode, else only checked.
void scalar_value(const PTok& at, TyBlk* target, long off, const MemBlk* m, bool in_union) {
  if (D.on) {
    data_value(at, target, off, m, in_union);
    return;
  }
  check_value(at, target, parse_assign());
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
    if (!started) {
      started = true;
      member = mem_list(agg);
    } else if (member) {
      member = is_union(agg) ? nullptr : member->stnext;
    }
    if (!member) return nullptr;
    ++index;
    return member->sttype;
  }
  // The offset of the slot last returned, from the aggregate's start.
  long offset() const {
    if (tb_isarray(agg)) return (index - 1) * (agg->tbelesz > 0 ? agg->tbelesz : 0);
    return member ? member->ststroff : 0;
  }
  const MemBlk* mem() const { return tb_isarray(agg) ? nullptr : member; }
};

// The size an aggregate's data covers: an array of unknown bound as far as
// its elements were given.
long covered(TyBlk* agg, long count) {
  if (tb_isarray(agg) && agg->tbeleno == 0) return count * (agg->tbelesz > 0 ? agg->tbelesz : 0);
  return ty_size(agg);
}

// After a `{` of an initializer: a list holds at least one initializer, so
// `{}` is a syntax error at its `}` (the object is then zero, as an empty
// list would leave it, and the run goes on).
void open_brace() {
  ps_next();
  if (ps_is("}")) ps_msg(ps_tok(), 2500, "}");
}

// The elements of an aggregate at `base`; braced: the list's `{` was read
// and ends at `}`; else (brace elision) it takes values until it is full.
// Returns the number of elements or members consumed.
long init_elements(TyBlk* agg, bool braced, long base) {
  Slots slots(agg);
  bool in_union = is_union(agg);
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
    long off = base + slots.offset();
    if (ps_is("{")) {
      if (is_aggregate(e)) {
        open_brace();
        gap_to(off);
        put_mark(I_BEGIN);
        long n = 0;
        if (string_array(e)) {
          init_string(e, at, off);
          ps_accept(",");
        } else {
          n = init_elements(e, true, off);
        }
        gap_to(off + covered(e, n));
        put_mark(I_END);
        ps_expect("}");
      } else {
        // a scalar in its own braces
        open_brace();
        if (starts_value()) scalar_value(ps_tok(), e, off, slots.mem(), in_union);
        ps_accept(",");
        ps_expect("}");
      }
    } else if (string_array(e)) {
      init_string(e, at, off);
    } else if (is_aggregate(e)) {
      init_elements(e, false, off);
    } else {
      scalar_value(at, e, off, slots.mem(), in_union);
    }
    if (!ps_is(",")) break;
    // a `,` ends an unbraced level only when the level is full: the next
    // value is taken there if there is room
    if (!braced) {
      bool full = tb_isarray(agg) ? (agg->tbeleno != 0 && slots.index >= agg->tbeleno)
                                  : (!slots.member || !slots.member->stnext || in_union);
      if (full) break;
    }
    ps_next();
  }
  return slots.index;
}

// The initializer of an object of type t after `=`; returns the bound an
// array of unknown bound takes from it (0 when none).
long initializer(TyBlk* t, const PTok& at) {
  long bound = 0;
  if (ps_is("{")) {
    open_brace();
    put_mark(I_BEGIN);
    if (is_aggregate(t)) {
      if (string_array(t)) {
        bound = init_string(t, at, 0);
        ps_accept(",");
      } else {
        bound = init_elements(t, true, 0);
      }
    } else if (starts_value()) {
      scalar_value(ps_tok(), t, 0, nullptr, false);
      ps_accept(",");
    }
    gap_to(is_aggregate(t) ? covered(t, bound) : ty_size(t));
    put_mark(I_END);
    ps_expect("}");
  } else if (string_array(t)) {
    bound = init_string(t, at, 0);
  } else if (tb_isarray(t)) {
    CVal v = parse_assign();
    (void)v;
    ps_msg(at, 2129, nullptr);
  } else if (is_union(t) && D.on) {
    // a union given one value without braces: its first member takes it
    put_mark(I_BEGIN);
    bound = init_elements(t, false, 0);
    gap_to(ty_size(t));
    put_mark(I_END);
    bound = 0;
  } else {
    put_mark(I_BEGIN);
    scalar_value(at, t, 0, nullptr, false);
    gap_to(ty_size(t));
    put_mark(I_END);
  }
  return bound;
}

// The assignment of an automatic object's initial value, built as the
// expression parser builds `=`: arithmetic values converted to the
// object's type.
FeIlaNode* mk_assp(FeIlaNode* dest, FeIlaNode* value) {
  FeIlaNode* n = Ila_NewNode(0x5F);
  n->ndtype = dest->ndtype;
  n->ndattr = dest->ndattr;
  n->ndfile = value->ndfile;
  n->ndline = value->ndline;
  n->ndlist = value->ndlist;
  int dc = dest->ndtype & 0xFF, vc = value->ndtype & 0xFF;
  TyBlk* dt = static_cast<TyBlk*>(dest->ndattr);
  if (dc < 0x50 && vc < 0x50 && !tb_isstruct(dt) &&
      (dc != vc || (dest->ndtype & 0x8000) != (value->ndtype & 0x8000)))
    value = mk_cnv(dc, value);
  set_kids(2, n, dest, value, nullptr);
  return n;
}

FeIlaNode* symbol_nd(SymEntry* e, TyBlk* t, const PTok& at);

// An automatic object initialized by an expression: `object = value` in the
// IL stream, where the block's statements will follow it.
void init_at_run_time(SymEntry* ent, TyBlk* t, const PTok& at) {
  PTok vat = ps_tok();
  CVal v = parse_assign_tree();
  bool ok = check_value(vat, t, v);
  if (!v.nd) return;
  if (!ok || !ent) {
    fre_tree(0, v.nd);
    return;
  }
  FeIlaNode* a = mk_assp(symbol_nd(ent, t, at), v.nd);
  out_tree(a);
  fre_tree(0, a);
}

FeIlaNode* symbol_nd(SymEntry* e, TyBlk* t, const PTok& at) {
  FeIlaNode* d = Ila_NewNode(0x70);
  d->ndfile = at.file;
  d->ndline = (uint32_t)at.line;
  d->ndlist = (uint32_t)at.list;
  d->ndtype = (uint16_t)ty_code(t);
  d->ndattr = t;
  nd_setnumber(d, e->vrsymtno);
  nd_setsymentry(d, e);
  return d;
}

// `variable = internal object` in the IL stream.
void copy_at_run_time(SymEntry* var, SymEntry* data, TyBlk* t, const PTok& at) {
  FeIlaNode* a = mk_assp(symbol_nd(var, t, at), symbol_nd(data, t, at));
  out_tree(a);
  fre_tree(0, a);
}

bool static_storage(const SymEntry* e) { return e && (e->vrmode == 1 || e->vrmode == 3 || e->vrmode == 4); }

}  // namespace

void put_param_copy(SymEntry* copy, TyBlk* copy_type, SymEntry* param, TyBlk* param_type, const PTok& at) {
  FeIlaNode* a = mk_assp(symbol_nd(copy, copy_type, at), symbol_nd(param, param_type, at));
  out_tree(a);
  fre_tree(0, a);
}

int32_t put_stre(long length, const char* bytes, bool wide) {
  int32_t number = 0;
  const FeCominf* c = fe_cominf;
  int code = (wide ? 0xA2 : 0xA0) | ((c && c->string == 1) ? 0 : TY_CONST);
  if (ent_str(length, bytes, code, &number) == 1) put_strobj(number, length, bytes);
  return number;
}

void put_strobj(int32_t number, long length, const char* bytes) {
  if (!tmp_buf->buffp) return;
  std::string rec;
  put_le(&rec, (uint32_t)number, 4);
  put_string_data(&rec, 0, length, bytes);
  write_out(tmp_buf, rec);
}

void put_istr(long length, long string_length, const char* bytes) {
  std::string rec;
  put_string_data(&rec, length, string_length, bytes);
  write_out(int_buf, rec);
}

// One initializer of an object of type *type after `=`.  An array of
// unknown bound gets its bound (the type is copied first: it may be shared
// with a typedef).
void parse_init(TyBlk** type, const PTok& at, SymEntry* ent) {
  TyBlk* t = *type;
  D = DataOut{};
  // an automatic structure or union given by an expression is assigned too
  bool run_time = ent && !static_storage(ent) && (!is_aggregate(t) || (tb_isstruct(t) && !ps_is("{")));
  if (run_time) {
    init_at_run_time(ent, t, at);
    return;
  }
  // An automatic aggregate: its values go to an internal data object,
  // which is copied to the variable at run time.
  SymEntry* data = nullptr;
  if (ent && !static_storage(ent) && int_buf->buffp) {
    cat_dsym(t, &data);
    if (!(ty_code(t) & TY_CONST)) data->vrflag |= 0x20;
  }
  SymEntry* holder = data ? data : static_storage(ent) ? ent : nullptr;
  if (holder == ent && ent && (ent->vrflag2 & 0x20)) {
    // a register holds no initial data: the object stays in memory, an
    // ordinary one, rather than a register nothing ever set
    ps_msg(at, 2824, nullptr);
    ent->vrflag2 &= (int8_t)~0x20;
  }
  std::string records;
  if (holder && int_buf->buffp) {
    D.on = true;
    D.buf = &records;
    holder->vrflag |= 0x02;
    put_le(D.buf, (uint32_t)holder->vrsymtno, 4);
  }
  long bound = initializer(t, at);
  if (D.on) {
    flush_unit();
    write_out(int_buf, records);
    buflsh(int_buf);
  }
  D = DataOut{};
  if (tb_isarray(t) && t->tbeleno == 0 && bound > 0) {
    if (bound > 0x7FFFFFFFL / (t->tbelesz > 0 ? t->tbelesz : 1)) {
      ps_msg(at, 3031, nullptr);
      frt_exit(4);
    }
    TyBlk* c = ty_keep(cpy_ty(t));
    c->tbeleno = (int32_t)bound;
    *type = c;
    t = c;
  }
  if (data) {
    data->vttype = t;
    copy_at_run_time(ent, data, t, at);
  }
}
