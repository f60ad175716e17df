/*
 * The spill code of global allocation: the memory accesses that reload a
 * variable allocation left in memory before a use and store it after a
 * definition, and the save and restore of a physical register in a frame slot.
 * Every builder assigns to or from the spill target and places its statements
 * by mode: 0 at the head of the block, 1 at its end, 2 and 4 before the
 * anchor, 3 after it (with a reference's kind bits, a use goes before and a
 * definition after).
 */
#ifndef BORVELKX_KXLOPT_ALLOC_RA_SPILL_H
#define BORVELKX_KXLOPT_ALLOC_RA_SPILL_H

#include <cstdint>

struct BBlock;
struct ILNode;

/* The register leaf a spill access loads or stores. */
extern ILNode* RA_SpillTarget;
/* The leaf of the reference whose spill code is being built (null when none). */
extern ILNode* RA_CurrentMemLeaf;
/* The frame offset of the temporary slot being accessed; -1 otherwise. */
extern int32_t RA_CurrentSpillOffset;
extern BBlock* RA_CurrentSpillBlock;

/* The access of a variable for a reference of the given kind bits (2 a use);
 * the spill target, or null when nothing was built. */
ILNode* makeSpillAccess(ILNode* anchor, int32_t var_no, BBlock* block, uint32_t kind_bits, int32_t mode);
ILNode* makeStackAccess(ILNode* anchor, int32_t var_no, BBlock* block, uint32_t kind_bits, int32_t offset, int32_t mode);
int32_t getParameterLocation(int32_t var_no);
void makeRegisterSaveRestore(int32_t reg_no, int32_t reg_class, int32_t location, int32_t store, ILNode* anchor,
                             BBlock* block, int32_t var_no);

/* Whether a symbol (a member through its outermost aggregate) is placed by
 * `#pragma address`, or by `#pragma gbr_base` or `gbr_base1`. */
bool raSymbolAtFixedAddress(const struct DictSymbol* s);
bool raSymbolGbrBased(const struct DictSymbol* s);
/* The ATTR code of a spill access, as the address map sizes displacements. */
int32_t raSpillAccessAttr(const struct RA_Variable& v);

/* The rewriting of references after physical allocation and its builders. */
extern int32_t RA_ExtendInserted, RA_ZeroExtendInserted;
/* Whether the moves of the variable's type have a GBR-relative form. */
bool canUseGbrAccess(int32_t var_no);
/* Whether an aggregate must take its frame slot as a whole rather than a
 * slot per member. */
bool needsWholeAggregateSlot(const struct DictSymbol* s);
ILNode* makeStaticAccess(ILNode* anchor, int32_t var_no, BBlock* block, uint32_t kind_bits, struct DictSymbol* symbol,
                         int32_t offset, int32_t mode);
ILNode* makeAddressLoadOfSymbol(ILNode* assignment, struct DictSymbol* symbol, int32_t whole);
/* With lopt,common_base_for_struct_or_union, the displacement at which an
 * access reaches a member through its outermost aggregate's address (the
 * address makeAddressLoadOfSymbol then loads); -1 where the member's own
 * address is loaded. */
int32_t raAggregateBaseDisplacement(const struct DictSymbol* s, int32_t whole, int32_t attr_code);
/* The assignment loads the value (a fixed address) into a new 32-bit
 * temporary as a constant of the ATTR code; the temporary is the result. */
ILNode* makeAddressLoadOfValue(ILNode* assignment, uint64_t value, int32_t attr);
/* The address #pragma address gives a variable: its outermost aggregate's,
 * with a member's offset in it. */
uint32_t raFixedAddressOf(const struct DictSymbol* s);
/* An integer constant into the spill target: as it is, or synthesised from
 * short immediates, or from the literal pool. */
ILNode* loadSmallIntConst(ILNode* anchor, int32_t value, BBlock* block, int32_t mode, uint32_t kind_bits,
                          int32_t frame_relative);
ILNode* expandIntConst(ILNode* anchor, int32_t value, BBlock* block, int32_t mode, uint32_t kind_bits);
/* The same in the type of the constant variable's own leaf, where extensions
 * are left out unless needed. */
ILNode* expandIntConstTyped(ILNode* anchor, int32_t value, BBlock* block, int32_t mode, uint32_t kind_bits,
                            int32_t var_no);
/* The explicit extension of a narrow integer copied into a wider destination. */
/* copy_attr: the copy's type before the walk widened it to its register's
 * (0: the copy's type as it stands) */
void adjustCopyExtension(ILNode* copy, int32_t copy_attr = 0);
void adjustCopyExtensionReduced(ILNode* copy);
uint32_t typeCodeOfNode(const ILNode* node);
/* The memory-direct form (AND.B, OR.B, XOR.B, TST.B #imm,@(R0,GBR)) of a byte
 * logical operation whose first operand is a static byte, with R0 loaded
 * before the statement; null, and nothing inserted, when it cannot be made. */
struct DictSymbol;
ILNode* makeGbrMemDirect(ILNode* stmt, ILNode* operation, DictSymbol* symbol, int32_t value, int32_t gbr_auto = 0);
ILNode* makeZeroExtend(int32_t width, uint32_t type_code);
ILNode* makeSignExtend(int32_t width, uint32_t type_code);
/* With a source operand the extension reads it and nothing is returned to
 * fill in: registering the new statement may replace a placeholder leaf, so
 * a pointer to one would not stay valid. */
ILNode* extendAfterLoad(ILNode* leaf, ILNode* anchor, int32_t var_no, uint32_t produced, ILNode* source = nullptr);
ILNode* zeroExtendAfterLoad(ILNode* leaf, ILNode* anchor, int32_t var_no);
/* 2 with the statement before which block-end code goes, 1 (anchor null)
 * when it goes at the very end of the block. */
int32_t blockExitAnchor(BBlock* block, ILNode** anchor);
void insertStmtKeepLine(ILNode* anchor, ILNode* stmt, BBlock* block, int32_t before);

/* Recomputation instead of spilling.  A variable that holds an address (a
 * stack address, an address constant, a pointer stepped before a loop) and
 * found no register gets its expression computed again before each use, and
 * its definition goes; both give false (0) when the variable must be spilled
 * after all. */
struct RA_VarLayer;
struct RA_Variable;
int32_t rematerialize(int32_t var_no, uint32_t var_attr, RA_VarLayer* layer_record);
bool rematerializeAddress(int32_t var_no, RA_VarLayer* layer_record);
/* The definition statement of another piece of the divided variable, the one
 * that begins with a real definition; null when none does. */
ILNode* dividedSiblingDef(int32_t var_no);
/* A recomputed address load may share its base with the other loads of the
 * same address. */
void noteRematerializedAddress(const RA_Variable& v, ILNode* stmt, BBlock* block);

#endif
