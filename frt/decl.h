// Declaration support of the C front end: the type constructors that turn
// specifiers and declarators into type-block chains (tyconst.cpp), the small
// declaration helpers and constant range checks (dclhelp.cpp), and the
// layout of structures, unions and enumerations (stlayout.cpp).
#pragma once
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "frt/tyblk.h"

// Specifier bits of one declaration (`btybit`).
enum : uint32_t {
  BT_CHAR = 0x1,
  BT_INT = 0x2,
  BT_SHORT = 0x4,
  BT_LONG = 0x8,
  BT_LLONG = 0x10,
  BT_SIGNED = 0x20,
  BT_UNSIGNED = 0x40,
  BT_FLOAT = 0x80,
  BT_DOUBLE = 0x100,
  BT_CONST = 0x200,
  BT_VOLATILE = 0x400,
  BT_VOID = 0x800,
  BT_STRUCT = 0x1000,
  BT_UNION = 0x2000,
  BT_ENUM = 0x4000,
  BT_TYPEDEF = 0x8000,
  BT_TAGMASK = 0xF000,
  BT_FIXED = 0x10000,
  BT_ACCUM = 0x20000,
  BT_XMEM = 0x40000,
  BT_YMEM = 0x80000,
  BT_SAT = 0x100000,
  BT_CIRC = 0x200000,
  BT_QUALMASK = 0x3C0600,
};

// ---- type construction (tyconst.cpp) ----------------------------------------
TyBlk* btylook(uint32_t bits);
TyBlk* alc_bty(uint32_t bits);
// `named` is the type a tag or typedef name brings (null for a basic type word).
// 0 valid, -1 invalid combination of the accumulated bits and a new one.
int sm_btyp(uint32_t bits, uint32_t nbit, TyBlk* cur, TyBlk* named);
TyBlk* mk_btyp(uint32_t* bits, uint32_t nbit, TyBlk* cur, TyBlk* named, int16_t file, int32_t line);
TyBlk* add_ty(TyBlk* type, uint32_t qbit);
TyBlk* dup_ty(TyBlk* type);
TyBlk* cpy_ty(TyBlk* type);
ProtoArg* cpy_prtls(ProtoArg* list);
// The constructors below wrap `chain` (the type derived so far, element or
// return type) in one more block; messages go to the given position.
TyBlk* mk_point(TyBlk* chain, uint32_t qbits, int16_t file, int32_t line);
TyBlk* mk_aryty(TyBlk* chain, int32_t bound, int16_t file, int32_t line);
TyBlk* mk_prtty(TyBlk* chain, ProtoArg* list, int ellipsis, int16_t file, int32_t line);
ProtoArg* mk_prtls(ProtoArg* list, TyBlk* type, int regclass);
long get_size(TyBlk* type);
TyBlk* strip_xy(TyBlk* type);
// Releases a parameter list with the references its entries hold.
void fre_prtls(ProtoArg* list);

// ---- helpers and range checks (dclhelp.cpp) ----------------------------------
int16_t get_mods(TyBlk* type);
int16_t intTYPE(int code);
void cpy_blk(void* dst, const void* src, int16_t n);
ProtoArg* chg_prot(TyBlk* function_type, ProtoArg* arg);
void mk_emmem(TyBlk* enum_type, SymEntry* symbol);
int cns_notInWidth(int target, int source, uint32_t lo, uint32_t hi);
int cns_notInRange(int target, int source, uint32_t lo, uint32_t hi);
// 1 when some value the expression can yield may not fit the integer type
// `target` by `check`: comparisons and logical operators yield 0 or 1, a
// comma its right operand, a conditional either branch; a constant is
// checked; any other value is taken as not fitting.
int cns_eachValue(int target, const FeIlaNode* n, int (*check)(int, int, uint32_t, uint32_t));
// The same for a value of type `source` with cns_notInRange; 1 whenever a
// type other than an integer type is involved.
int cns_exprNotInRange(int target, int source, const FeIlaNode* n);

// ---- structure layout (stlayout.cpp) ------------------------------------------
// Layout state of one structure being defined.
struct StLayout {
  long offset = 0;   // bytes so far
  int bitpos = 0;    // bits used in the open storage unit
  int unitbits = 0;  // size of the open unit in bits, 0 when none is open
  // The end of the member list and the names on it, so that a structure of
  // many members is read in time linear in their number.
  MemBlk** tail = nullptr;
  std::unordered_set<std::string_view> member_names;
};
// A new structure (is_union false) or union block with the packing and bit
// order in force.
TyBlk* st_new(bool is_union);
// Marks the structure as being defined (between its braces).
void st_begin(TyBlk* st);
// Places one member of type `type` (width -1: not a bit-field).  With a
// name, a member block is appended (2114 for a name used twice); without
// one, only the bits are taken.  The member's type is checked first (2103,
// 2105, 2111, 2127, 2142) and becomes int when it fails.
void mk_member(TyBlk* st, TyBlk* type, const char* name, int32_t namelen, StLayout* lay, int width, bool is_union,
               int16_t file, int32_t line);
// An unnamed bit-field of width 0: the open unit is closed.
void st_close_unit(StLayout* lay);
// Completes the structure: its size, rounded to its alignment unless packed.
void st_finish(TyBlk* st, StLayout* lay, bool is_union, int16_t file, int32_t line);
// Checks a bit-field width against the member type: 2104 negative, 2112 not
// an integer type, 2113 wider than the type, 2122 0 with a name; a failing
// width becomes -1.
void sm_dits(TyBlk* type, bool named, int* width, int16_t file, int32_t line);
// The member with this name, or null.
MemBlk* st_member(TyBlk* st, const char* name, int32_t namelen);
// The enumeration's integer type with the auto-enum option: the smallest
// type that holds every value.
int enum_code(int64_t lowest, int64_t highest);
// Forgets the member names kept for the structures of an earlier run.
void st_reset();
