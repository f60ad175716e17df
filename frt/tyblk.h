// Type blocks of the C front end: every type is a chain of blocks, one per
// pointer, array or function derivation, linked through `tbnext` down to a
// basic, structure, union or enumeration block.  Blocks are shared and
// reference counted (`tbrefcnt`); a chain is copied before it is changed and
// released with `fre_ty`.  The basic blocks are static and never released
// (count -1).  Records are recycled through free lists, never returned to
// the system while the front end runs.
#pragma once
#include <cstdint>

struct SymEntry;
struct SymHdr;
struct FeIlaNode;
struct MemBlk;
struct ProtoArg;
struct EnumNode;

// tbflag bits.
enum : uint8_t {
  TB_DERIVED = 0x01,   // pointer, array or function block that owns its chain
  TB_ALIAS = 0x02,     // copy that refers to the defining block
  TB_TAGMASK = 0x0C,   // tag kind:
  TB_ENUM = 0x04,      //   enumeration
  TB_STRUCT = 0x08,    //   structure
  TB_UNION = 0x0C,     //   union
  TB_SIGNED = 0x10,    // `signed` was written (basic blocks)
  TB_CONST = 0x20,     // const copy
  TB_VOLATILE = 0x40,  // volatile copy
};

// Attribute bits of a type code (high byte).
enum : uint16_t {
  TY_CIRC = 0x0100,
  TY_SAT = 0x0200,
  TY_XMEM = 0x0400,
  TY_YMEM = 0x0800,
  TY_CONST = 0x2000,
  TY_VOLATILE = 0x4000,
  TY_ATTRMASK = 0x7F00,
};

// tbfunflg bits.
enum : uint8_t {
  TB_PROTO = 0x01,     // has a parameter type list
  TB_VARARG = 0x02,    // the list ends with `...`
  TB_BUILTINS = 0x04,  // the body calls only built-in and inline-assembly functions
  TB_TRAPSVC = 0x20,   // the body calls the trap-service built-in
  TB_INLASM = 0x80,    // the body calls an inline-assembly function
};

// tbstflg bits.
enum : uint32_t { TB_PACKED = 0x01, TB_REVBITS = 0x02 };

// One type block.  A basic block uses only the first five fields; the other
// groups belong to one kind each.  An alias copy takes every field beyond the
// first five from its defining block, so readers go through `def_ty` or
// `enum_def`.
struct TyBlk {
  uint8_t tbflag;
  uint16_t tbtype;
  int16_t tbrefcnt;
  SymEntry* tbtdsym;   // typedef through which this copy was named
  void* tbnext;        // next type; first member of a defining structure;
                       // the defining block of a structure alias
  // array
  int32_t tbeleno;     // element count, 0 when not known
  int32_t tbelesz;     // size of one element
  int8_t tbdmno;       // array levels from here down (1 innermost)
  // function
  int32_t tbargno;
  int32_t tbpargno;
  uint8_t tbfunflg;
  ProtoArg* tbargls;
  // structure or union
  int32_t tbstsize;
  SymEntry* tbsymptr;  // tag symbol
  uint32_t tbstflg;
  // enumeration
  void* tbemls;        // first enumerator; the defining block of an alias
  SymEntry* tbemsymep; // tag symbol
  uint32_t tbemflg;    // 0x01: the enumerator list is complete
};

struct MemBlk {
  const char* stnamep;  // not terminated
  int32_t stnamel;
  int8_t stbitflg, stbitoff, stbitsz;
  int32_t ststroff;
  TyBlk* sttype;        // one reference held
  MemBlk* stnext;
  int32_t stsymtno;
  int16_t stfileno;
  int32_t stlineno, stlistno;
};

// Name block of a declarator.
struct NameBlk {
  uint32_t nblen;
  const char* nbname;
  SymHdr* nbsym;
  int16_t nbfile;
  int32_t nbline;
  uint8_t nbcopy;   // bit 0: the spelling lies in a transient buffer
  uint32_t nblist;
};

struct ProtoArg {
  NameBlk* ptargnp;
  int8_t ptarg;     // always 2
  int8_t ptstrgc;   // 7 parameter, 8 register parameter
  TyBlk* pttype;    // one reference; null for an identifier-list entry
  SymEntry* ptsymep;
  ProtoArg* ptnext;
};

struct EnumNode {
  SymEntry* SYB_POINT;
  EnumNode* NEXT_POINT;
};

// Current structure packing (1 pack, 4 unpack) and bit order (1 reversed,
// 0 normal) set by the pragmas; -1 means "as COMINF says".
extern int tb_curpack;
extern int tb_curbitord;

// ---- records (tyblk.cpp) ---------------------------------------------------
// The static basic block of a type code (attribute bits and tbflag included).
TyBlk* tb_basic(int code, int flag = 0);
// A zeroed block, count 0; out of memory is message 3021 and level 4.
TyBlk* tb_alloc();
// Returns one block to its free list (the chain below is not touched).
void tb_free(TyBlk* b);
// A basic type named by a typedef: a copy of the shared block of its own
// that carries the typedef's entry.  Like the shared blocks it is not
// counted; all of them are given back together when the unit's types go.
TyBlk* tb_named_basic(const TyBlk* basic, SymEntry* typedef_entry);
void tb_free_named_basics();
MemBlk* tb_newmem();
ProtoArg* tb_newarg();
EnumNode* tb_newenum();
void tb_freemem(MemBlk* m);
void tb_freearg(ProtoArg* p);
void tb_freeenum(EnumNode* e);
// Blocks of each record kind in use (handed out and not yet returned).
long tb_inuse();

// A block's next type (null for a defining structure, whose tbnext is a member).
TyBlk* tb_next(const TyBlk* b);
inline bool tb_isstruct(const TyBlk* b) { return b && (b->tbtype & 0xF0) == 0x90; }
inline bool tb_isarray(const TyBlk* b) { return b && (b->tbtype & 0xF0) == 0xA0; }
inline bool tb_isptr(const TyBlk* b) { return b && (b->tbtype & 0xFE) == 0x80; }
inline bool tb_isfunc(const TyBlk* b) { return b && (b->tbtype & 0xFE) == 0x82; }
inline bool tb_isvoid(const TyBlk* b) { return b && (b->tbtype & 0xFF) == 0x84; }
inline bool tb_isenum(const TyBlk* b) {
  return b && (b->tbflag & TB_TAGMASK) == TB_ENUM && (b->tbtype & 0xF0) == 0x00;
}

// ---- type-block rules (tyrule.cpp) -----------------------------------------
long ty_size(TyBlk* b);
int ty_code(TyBlk* b);
TyBlk* def_ty(TyBlk* b);
MemBlk* mem_list(TyBlk* b);
SymEntry* tag_of(TyBlk* b);
TyBlk* enum_def(TyBlk* b);
EnumNode* enum_lst(TyBlk* b);
SymEntry* enum_tag(TyBlk* b);
int is_incty(TyBlk* b);
int is_xymem(TyBlk* b);
int same_def(TyBlk* a, TyBlk* b);
int is_drvcd(int code);
int is_objref(FeIlaNode* n);
int is_incptr(FeIlaNode* n);
int is_nullp(FeIlaNode* n);
int is_zero(FeIlaNode* n);
int is_vdptr(FeIlaNode* n);

// ---- compatibility (tycompat.cpp) ------------------------------------------
int same_ty(TyBlk* a, TyBlk* b);
int cmp_ty(TyBlk* a, TyBlk* b);
// Compatible as cmp_ty says, with both types left as they are (no bound is
// filled in): a declaration in another scope forms no composite type.
int cmp_ty_kept(TyBlk* a, TyBlk* b);
int asg_ty(TyBlk* a, TyBlk* b);
int chk_mem(TyBlk* a, TyBlk* b);
// Whether two pointers (arrays, functions: what they decay to) point to
// compatible types, qualifiers ignored: the operands of a pointer
// difference or comparison.
int asg_pointee(TyBlk* a, TyBlk* b);
// The const and volatile of what `from` points to (or of its elements) that
// what `to` points to lacks: what a pointer conversion as by assignment
// would drop.  0 when either is no pointer, array or function.
int qual_lost(TyBlk* to, TyBlk* from);

// ---- derived blocks (tyblk.cpp) --------------------------------------------
TyBlk* mk_tyblk(int code, TyBlk* base);
TyBlk* re_tyblk(int code, TyBlk* block);
void cpy_next(TyBlk* from, TyBlk* to);
void fre_ty(TyBlk* b);

// ---- nodes over type blocks (convert.cpp) ----------------------------------
FeIlaNode* mk_cast(TyBlk* type, FeIlaNode* operand);
FeIlaNode* mk_tysz(FeIlaNode* node);
