// The target's built-in functions.  Before the first source line is read
// each row of the table below is declared as an ordinary global function
// with a fixed prototype, so calls of a built-in are checked like any other
// call; the unit writer later recognises them by name and turns them into
// target operations.  The rows describe their types in a small descriptor
// language (basic types by specifier bits, pointers, arrays and functions)
// that the import turns into type blocks.
#include "frt/builtin.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "frt/decl.h"
#include "frt/lst_symdump.h"
#include "frt/parse.h"
#include "frt/symreg.h"

// imp_builtins zeroes all three before it walks the tables, and impSYM_com fills them in. The
// first two are set by the rows that carry the matching flag bit; bi_last_symno is overwritten by
// each row, so it ends as the number of the last one imported.
int32_t bi_asm_symno = 0;
int32_t bi_trapa_svc_symno = 0;
int32_t bi_last_symno = 0;

namespace {

// ---- type descriptors ------------------------------------------------------------
// kind 0: a basic type whose value holds the specifier bits; kind 1: a
// derived type of `code`: a pointer (value: qualifier bits, ptr: target),
// an array (value: element count, ptr: element) or a function (ptr: BiFunc).
struct BiType {
  uint8_t kind;
  uint16_t code;
  uint32_t value;
  // Untyped because the target depends on `code`: imp_type casts it to BiType for 0x80 and 0xA0
  // and to BiFunc for 0x82, so a descriptor whose code and pointer disagree is read as the wrong
  // structure.
  const void* ptr;
};
struct BiFunc {
  // How many entries of args imp_func reads. A (void) list counts as one argument of type void,
  // whereas 0 gives no argument list at all.
  uint8_t argc;
  uint8_t flags;  // bit 1: variadic
  const BiType* ret;
  const BiType* args[4];
};
// One row: the entry to create, its type and the CIL generation's data.
struct BiRow {
  const char* name;
  // impSYM_com stops the compiler on any value other than 2.
  uint8_t cls;    // 2 a function (1 would make an object)
  uint8_t mode;   // storage mode of the declaration
  uint8_t flags;  // bit 0: the inline-assembly built-in; bit 1: the trap-service built-in
  BiFunc type;
  const uint8_t* constraints;
  int32_t number;
};

constexpr BiType basic(uint32_t bits) { return BiType{0, 0, bits, nullptr}; }
constexpr BiType pointer(const BiType* to) { return BiType{1, 0x80, 0, to}; }

// Descriptors refer to one another by address, so each is a named object with static storage,
// declared before those that point to it. A temporary could not be kept in the tables this way.
constexpr BiType V = basic(BT_VOID), C = basic(BT_CHAR), CC = basic(BT_CONST | BT_CHAR),
                 UC = basic(BT_UNSIGNED | BT_CHAR), S = basic(BT_SHORT), US = basic(BT_UNSIGNED | BT_SHORT),
                 I = basic(BT_INT), UI = basic(BT_UNSIGNED | BT_INT), L = basic(BT_LONG),
                 UL = basic(BT_UNSIGNED | BT_LONG), F = basic(BT_FLOAT), D = basic(BT_DOUBLE),
                 FX = basic(BT_FIXED), LFX = basic(BT_LONG | BT_FIXED), AC = basic(BT_ACCUM),
                 LAC = basic(BT_LONG | BT_ACCUM), CXFX = basic(BT_CIRC | BT_XMEM | BT_FIXED),
                 CYFX = basic(BT_CIRC | BT_YMEM | BT_FIXED);
constexpr BiType PV = pointer(&V), PC = pointer(&C), PCC = pointer(&CC), PUC = pointer(&UC), PS = pointer(&S),
                 PI = pointer(&I), PF = pointer(&F), PCXFX = pointer(&CXFX), PCYFX = pointer(&CYFX);
// F4 is float[4], and PF4 below is float (*)[4]: the type a float[4][4] matrix has once it decays
// as an argument.
constexpr BiType F4{1, 0xA0, 4, &F};
constexpr BiType PF4 = pointer(&F4);

// The overloads take argc from the number of descriptors passed, up to the four that BiFunc has
// room for. This one still sets argc to 1, with void as the single argument.
constexpr BiFunc fn(const BiType* ret) { return BiFunc{1, 0, ret, {&V}}; }  // (void)
constexpr BiFunc fn(const BiType* ret, const BiType* a) { return BiFunc{1, 0, ret, {a}}; }
constexpr BiFunc fn(const BiType* ret, const BiType* a, const BiType* b) { return BiFunc{2, 0, ret, {a, b}}; }
constexpr BiFunc fn(const BiType* ret, const BiType* a, const BiType* b, const BiType* c) {
  return BiFunc{3, 0, ret, {a, b, c}};
}
constexpr BiFunc fn(const BiType* ret, const BiType* a, const BiType* b, const BiType* c, const BiType* d) {
  return BiFunc{4, 0, ret, {a, b, c, d}};
}
// argc 0 makes imp_func pass a null argument list. _builtin_trapa_svc needs this because it takes
// a varying number of arguments; the CIL generation checks their count and types itself.
constexpr BiFunc no_prototype(const BiType* ret) { return BiFunc{0, 0, ret, {}}; }

constexpr uint8_t kGbr1[] = {1, 1, 1, 2}, kGbr2[] = {1, 2, 1, 3}, kGbr3[] = {1, 3, 1, 4},
                  kGbrOp[] = {2, 1, 2, 2}, kBit[] = {2, 8, 4, 8}, kBitCopy[] = {4, 8, 0, 0},
                  kCs[] = {1, 6, 1, 7};

// ROW and ROWC fix the class and mode at 2 and the flags at 0. The two built-ins whose symbol
// numbers are recorded need a flag bit, so their rows are written out in full.
#define ROW(name, number, type) {name, 2, 2, 0, type, nullptr, number}
#define ROWC(name, number, type, cons) {name, 2, 2, 0, type, cons, number}

// The row with a null name ends the table; imp_builtins and row_named both loop until they meet
// it. The CIL generation finds its own rows by the same spelling, so a name changed here must be
// changed in cil_builtin.cpp too, or the call is compiled as an ordinary one.
const BiRow kMain[] = {
    {"_builtin_asm", 2, 2, 1, fn(&V, &UL), nullptr, 1},
    ROW("_builtin_strcmp", 2, fn(&I, &PCC, &PCC)),
    ROW("_builtin_strcpy", 3, fn(&PC, &PC, &PCC)),
    ROW("_builtin_fabs", 4, fn(&D, &D)),
    ROW("_builtin_fabsf", 5, fn(&F, &F)),
    ROW("_builtin_sqrt", 6, fn(&D, &D)),
    ROW("_builtin_sqrtf", 7, fn(&F, &F)),
    ROW("_builtin_fsca", 8, fn(&V, &L, &PF, &PF)),
    ROW("_builtin_fsrra", 9, fn(&F, &F)),
    ROW("_builtin_fsina", 10, fn(&F, &I)),
    ROW("_builtin_fcosa", 11, fn(&F, &I)),
    ROW("_builtin_set_cr", 101, fn(&V, &I)),
    ROW("_builtin_get_cr", 102, fn(&I)),
    ROW("_builtin_set_imask", 103, fn(&V, &I)),
    ROW("_builtin_get_imask", 104, fn(&I)),
    ROW("_builtin_set_vbr", 105, fn(&V, &PV)),
    ROW("_builtin_get_vbr", 106, fn(&PV)),
    ROW("_builtin_set_gbr", 107, fn(&V, &PV)),
    ROW("_builtin_get_gbr", 108, fn(&PV)),
    ROWC("_builtin_gbr_read_byte", 109, fn(&UC, &I), kGbr1),
    ROWC("_builtin_gbr_read_word", 110, fn(&US, &I), kGbr2),
    ROWC("_builtin_gbr_read_long", 111, fn(&UL, &I), kGbr3),
    ROWC("_builtin_gbr_write_byte", 112, fn(&V, &I, &UC), kGbr1),
    ROWC("_builtin_gbr_write_word", 113, fn(&V, &I, &US), kGbr2),
    ROWC("_builtin_gbr_write_long", 114, fn(&V, &I, &UL), kGbr3),
    ROWC("_builtin_gbr_and_byte", 115, fn(&V, &I, &UC), kGbrOp),
    ROWC("_builtin_gbr_or_byte", 116, fn(&V, &I, &UC), kGbrOp),
    ROWC("_builtin_gbr_xor_byte", 117, fn(&V, &I, &UC), kGbrOp),
    ROWC("_builtin_gbr_tst_byte", 118, fn(&I, &I, &UC), kGbrOp),
    ROW("_builtin_sleep", 119, fn(&V)),
    ROW("_builtin_tas", 120, fn(&I, &PC)),
    ROWC("_builtin_trapa", 121, fn(&I, &I), kGbr1),
    {"_builtin_trapa_svc", 2, 2, 2, no_prototype(&I), kGbr1, 122},
    ROW("_builtin_prefetch", 123, fn(&V, &PV)),
    ROW("_builtin_trace", 124, fn(&V, &L)),
    ROW("_builtin_dmulu_h", 142, fn(&UL, &UL, &UL)),
    ROW("_builtin_dmulu_l", 143, fn(&UL, &UL, &UL)),
    ROW("_builtin_dmuls_h", 144, fn(&L, &L, &L)),
    ROW("_builtin_dmuls_l", 145, fn(&UL, &L, &L)),
    ROW("_builtin_swapb", 146, fn(&US, &US)),
    ROW("_builtin_swapw", 147, fn(&UL, &UL)),
    ROW("_builtin_end_cnvl", 148, fn(&UL, &UL)),
    ROW("_builtin_ldtlb", 149, fn(&V)),
    ROW("_builtin_nop", 150, fn(&V)),
    ROW("_builtin_macw", 125, fn(&I, &PS, &PS, &UI)),
    ROW("_builtin_macwl", 126, fn(&I, &PS, &PS, &UI, &UI)),
    ROW("_builtin_macl", 127, fn(&I, &PI, &PI, &UI)),
    ROW("_builtin_macll", 128, fn(&I, &PI, &PI, &UI, &UI)),
    ROW("_builtin_set_fpscr", 129, fn(&V, &I)),
    ROW("_builtin_get_fpscr", 130, fn(&I)),
    ROW("_builtin_fipr", 131, fn(&F, &PF, &PF)),
    ROW("_builtin_ftrv", 132, fn(&V, &PF, &PF)),
    ROW("_builtin_ftrvadd", 133, fn(&V, &PF, &PF, &PF)),
    ROW("_builtin_ftrvsub", 134, fn(&V, &PF, &PF, &PF)),
    ROW("_builtin_add4", 135, fn(&V, &PF, &PF, &PF)),
    ROW("_builtin_sub4", 136, fn(&V, &PF, &PF, &PF)),
    ROW("_builtin_mtrx4mul", 137, fn(&V, &PF4, &PF4)),
    ROW("_builtin_mtrx4muladd", 138, fn(&V, &PF4, &PF4, &PF4)),
    ROW("_builtin_mtrx4mulsub", 139, fn(&V, &PF4, &PF4, &PF4)),
    ROW("_builtin_ld_ext", 140, fn(&V, &PF4)),
    ROW("_builtin_st_ext", 141, fn(&V, &PF4)),
    ROW("_builtin_icbi", 151, fn(&V, &PV)),
    ROW("_builtin_ocbi", 152, fn(&V, &PV)),
    ROW("_builtin_ocbp", 153, fn(&V, &PV)),
    ROW("_builtin_ocbwb", 154, fn(&V, &PV)),
    ROW("_builtin_prefi", 155, fn(&V, &PV)),
    ROW("_builtin_synco", 157, fn(&V)),
    ROW("_builtin_movt", 221, fn(&I)),
    ROW("_builtin_xtrct", 222, fn(&UL, &UL, &UL)),
    ROW("_builtin_addc", 223, fn(&L, &L, &L)),
    ROW("_builtin_ovf_addc", 224, fn(&I, &L, &L)),
    ROW("_builtin_addv", 225, fn(&L, &L, &L)),
    ROW("_builtin_ovf_addv", 226, fn(&I, &L, &L)),
    ROW("_builtin_subc", 227, fn(&L, &L, &L)),
    ROW("_builtin_unf_subc", 228, fn(&I, &L, &L)),
    ROW("_builtin_subv", 229, fn(&L, &L, &L)),
    ROW("_builtin_unf_subv", 230, fn(&I, &L, &L)),
    ROW("_builtin_negc", 231, fn(&L, &L)),
    ROW("_builtin_div1", 232, fn(&UL, &UL, &UL)),
    ROW("_builtin_div0s", 233, fn(&I, &L, &L)),
    ROW("_builtin_div0u", 234, fn(&V)),
    ROW("_builtin_rotl", 235, fn(&UL, &UL)),
    ROW("_builtin_rotr", 236, fn(&UL, &UL)),
    ROW("_builtin_rotcl", 237, fn(&UL, &UL)),
    ROW("_builtin_rotcr", 238, fn(&UL, &UL)),
    ROW("_builtin_shll", 239, fn(&UL, &UL)),
    ROW("_builtin_shlr", 241, fn(&UL, &UL)),
    ROW("_builtin_shar", 242, fn(&L, &L)),
    ROW("_builtin_clrt", 243, fn(&V)),
    ROW("_builtin_sett", 244, fn(&V)),
    ROW("_builtin_clipsb", 245, fn(&L, &L)),
    ROW("_builtin_clipsw", 246, fn(&L, &L)),
    ROW("_builtin_clipub", 247, fn(&UL, &UL)),
    ROW("_builtin_clipuw", 248, fn(&UL, &UL)),
    ROW("_builtin_set_tbr", 249, fn(&V, &PV)),
    ROW("_builtin_get_tbr", 250, fn(&PV)),
    ROW("_builtin_sr_jsr", 251, fn(&V, &PV, &I)),
    ROWC("_builtin_bset", 252, fn(&V, &PUC, &UC), kBit),
    ROWC("_builtin_bclr", 253, fn(&V, &PUC, &UC), kBit),
    ROWC("_builtin_bcopy", 254, fn(&V, &PUC, &UC, &PUC, &UC), kBitCopy),
    ROWC("_builtin_bnotcopy", 255, fn(&V, &PUC, &UC, &PUC, &UC), kBitCopy),
    {nullptr, 0, 0, 0, {}, nullptr, 0},
};

// Kept apart from kMain because these names exist only under the DSP option: declaring them and
// recognising them both depend on dsp_rows(). It ends with a null name as well.
const BiRow kDsp[] = {
    ROW("_builtin_pabs_lf", 201, fn(&LFX, &LFX)),
    ROW("_builtin_pabs_la", 202, fn(&LAC, &LAC)),
    ROW("_builtin_pdmsb_lf", 203, fn(&FX, &LFX)),
    ROW("_builtin_pdmsb_la", 204, fn(&FX, &LAC)),
    ROW("_builtin_psha_lf", 205, fn(&LFX, &LFX, &I)),
    ROW("_builtin_psha_la", 206, fn(&LAC, &LAC, &I)),
    ROW("_builtin_long_as_lfixed", 207, fn(&LFX, &L)),
    ROW("_builtin_lfixed_as_long", 208, fn(&L, &LFX)),
    ROW("_builtin_rndtoa", 209, fn(&AC, &LAC)),
    ROW("_builtin_rndtof", 210, fn(&FX, &LFX)),
    ROW("_builtin_set_circ_x", 211, fn(&V, &PCXFX, &UL)),
    ROW("_builtin_set_circ_y", 212, fn(&V, &PCYFX, &UL)),
    ROW("_builtin_clr_circ", 213, fn(&V)),
    ROWC("_builtin_set_cs", 214, fn(&V, &UI), kCs),
    {nullptr, 0, 0, 0, {}, nullptr, 0},
};

#undef ROW
#undef ROWC

// A missing record counts as the option being off. Bit 1 is tested, so a dsp_option of 1 leaves
// the table out while 2 or 3 brings it in.
bool dsp_rows() { return fe_cominf && (fe_cominf->dsp_option & 2); }

[[noreturn]] void bad_descriptor() {
  fe_msg_output(fe_cominf->filename.c_str(), 0, 4489, nullptr);
  frt_exit(5);
}

// Built-ins have no declaration in the source, so they all share this made-up position.
const SymPos kImported = [] {
  SymPos p;
  p.file = 1;
  p.line = 1;
  p.list = 1;
  return p;
}();

// Declared ahead because the two importers call each other: a function type contains argument
// types, and a type may be a function.
TyBlk* imp_func(const BiFunc* d);

// Builds the type from the inside out by recursion. For PF4 it goes from the pointer to the array
// to the basic type, so float is looked up first, then an array of 4 is made from it, then the
// pointer to that array.
TyBlk* imp_type(const BiType* d) {
  if (d->kind == 0) {
    TyBlk* t = btylook(d->value);
    // Checked here so that specifier bits without a matching basic type stop the import before a
    // null type gets into a pointer, array or prototype.
    if (!t) bad_descriptor();
    return t;
  }
  switch (d->code) {
    case 0x80:
      return ty_keep(mk_point(imp_type(static_cast<const BiType*>(d->ptr)), d->value, 1, 1));
    case 0x82:
      // imp_func has already passed its result through ty_keep, so it is returned as it is.
      return imp_func(static_cast<const BiFunc*>(d->ptr));
    case 0xA0:
      return ty_keep(mk_aryty(imp_type(static_cast<const BiType*>(d->ptr)), (int32_t)d->value, 1, 1));
    default:
      bad_descriptor();
  }
}

TyBlk* imp_func(const BiFunc* d) {
  ProtoArg* list = nullptr;
  // Arguments are added from first to last, each call taking the list built so far and returning
  // the new one.
  for (int i = 0; i < d->argc; ++i) list = mk_prtls(list, imp_type(d->args[i]), 0);
  return ty_keep(mk_prtty(imp_type(d->ret), list, (d->flags & 2) != 0, 1, 1));
}

void impSYM_com(const BiRow& row) {
  if (row.cls != 2) bad_descriptor();
  // The row holds a bare BiFunc, so it is wrapped in a function descriptor for imp_type. The
  // wrapper can live on the stack, because imp_type follows its pointer to the row and does not
  // store it.
  BiType ft{1, 0x82, 0, &row.type};
  TyBlk* type = imp_type(&ft);
  SymEntry* e = cat_prot(row.name, type, SC_NONE, kImported);
  if (!e) bad_descriptor();
  // The numbers are known only once cat_prot has made the entry, so they are recorded here, after
  // the null check.
  if (row.flags & 1) bi_asm_symno = e->vrsymtno;
  if (row.flags & 2) bi_trapa_svc_symno = e->vrsymtno;
  // Clears bit 0 and leaves the other bits alone: the cast cuts ~1u to 0xFE, so 0x03 becomes 0x02.
  e->vtdoutf &= static_cast<uint8_t>(~1u);
  bi_last_symno = e->vrsymtno;
  // The parser's declaration gets the same type and the entry just made, so this has to follow
  // cat_prot.
  sc_declare_builtin(row.name, type, e);
  if (frt_trace & 0x10) shw_sym(e, "impSYM_com():");
}

// The name comes with a length and need not end in a null. Comparing lengths first keeps a prefix
// from matching, as with _builtin_macw (13 characters) against _builtin_macwl (14), and keeps
// memcmp within the row's name.
bool row_named(const BiRow* rows, const char* name, long length) {
  for (const BiRow* r = rows; r->name; ++r)
    if ((long)std::strlen(r->name) == length && std::memcmp(r->name, name, (size_t)length) == 0) return true;
  return false;
}

}  // namespace

void imp_builtins() {
  // Reset first, so that a repeated import does not keep numbers from the one before. The DSP rows
  // follow the main ones, so bi_last_symno belongs to _builtin_bnotcopy without the option and to
  // _builtin_set_cs with it.
  bi_asm_symno = bi_trapa_svc_symno = bi_last_symno = 0;
  for (const BiRow* r = kMain; r->name; ++r) impSYM_com(*r);
  if (dsp_rows())
    for (const BiRow* r = kDsp; r->name; ++r) impSYM_com(*r);
}

int is_builtin(const char* name, long length) {
  // Turned away before the scan, because row_named reads the name and converts the length to an
  // unsigned size.
  if (!name || length <= 0) return 0;
  if (row_named(kMain, name, length)) return 1;
  // Same condition as in the import, so the answer matches what was declared: _builtin_set_cs
  // gives 0 while the DSP bit is clear.
  return dsp_rows() && row_named(kDsp, name, length) ? 1 : 0;
}
