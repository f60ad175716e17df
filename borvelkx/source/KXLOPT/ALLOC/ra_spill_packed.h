/*
 * Members of structures packed to bytes in the spill code: which accesses
 * need the packed handling, whether the runtime routines carry them, and the
 * byte-by-byte structure copy and constant store.  The expansions return the
 * spill target.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_RA_SPILL_PACKED_H
#define BORVELKX_KXLOPT_ALLOC_RA_SPILL_PACKED_H

#include <cstdint>

struct BBlock;
struct ILNode;
struct RA_Reference;
struct Object;

struct DictSymbol;

/* The statements of one expansion, placed together: the first by mode (0 the
 * head of the block, 1 its end, 2 and 3 before or after the anchor as the
 * kind bits say), each later one after the one before; with walk set each is
 * walked as it comes. */
struct PackedSequence {
    ILNode* first = nullptr;
    ILNode* last = nullptr;
    ILNode* anchor = nullptr;
    BBlock* block = nullptr;
    uint32_t kind_bits = 0;
    int32_t mode = 0;
    bool walk = false;
    ILNode* expansion = nullptr; /* the first statement after the preparation */
    void add(ILNode* stmt);
};
/* One statement of such a list: after `after` when given, else by mode; the
 * statement is registered with the data flow. */
ILNode* insertByMode(ILNode* anchor, BBlock* block, uint32_t kind_bits, ILNode* stmt, ILNode* after, int32_t mode);

/* Where a packed variable lies: a base temporary, the offset from it and the
 * displacement's revision kind. */
struct PackedPlace {
    ILNode* base;
    int32_t offset;
    int32_t revise;
};
PackedPlace packedStackBase(int32_t var_no, DictSymbol* s, PackedSequence& seq);
PackedPlace packedStaticBase(int32_t var_no, DictSymbol* s, PackedSequence& seq);

/* The block at whose end the statements that LIL generation emits for the
 * allocator go, and the sink that puts them there. */
extern BBlock* RA_InsertionBlock;
void appendToInsertionBlock(ILNode* stmt);

/* The load (kind bit 2) or store of a packed member of ATTR code `attr` at
 * `offset` from `base`: the variable's spill access (var_no -1 for an access
 * of the statement walk, whose memory reference `ref` is given).  Returns the
 * last statement built. */
ILNode* makePackedAccess(ILNode* anchor, int32_t var_no, BBlock* block, uint32_t kind_bits, int32_t attr, ILNode* base,
                         int32_t offset, int32_t revise, int32_t mode, bool walk, ILNode* ref = nullptr,
                         PackedSequence* prepared = nullptr);
/* The call of _pack1_ld64 or _pack1_st64 for a double of the double-precision
 * unit, with the stack area the value passes through. */
void makePackedRuntimeAccess(ILNode* address, Object* object, bool store);
/* SP -= 4 and the store of the value at the new stack top, as one pre-decrement store. */
ILNode* pushRegister(ILNode* value);
/* The spill access of a packed variable of a frame slot or a static symbol;
 * null when the variable needs no packed handling. */
ILNode* makePackedSpillAccess(ILNode* anchor, int32_t var_no, BBlock* block, uint32_t kind_bits, ILNode* base,
                              int32_t offset, int32_t revise, int32_t mode);

/* The ATTR code of a packed variable's access; ATTR_OTHER when it needs no packed handling. */
int32_t packedAccessAttrCode(int32_t var_no);
bool usePackedRuntime(int32_t attr, uint32_t kind_bits);
bool isDspTypeCompatible(const ILNode* x, const ILNode* y);
ILNode* makePackedMemcopy(ILNode* anchor, int32_t var_no, BBlock* block, const RA_Reference* ref, int32_t mode);
ILNode* makePackedStoreConst(ILNode* anchor, int32_t var_no, BBlock* block, const RA_Reference* ref, int32_t mode);

#endif
