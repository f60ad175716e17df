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

/* The ATTR code of a packed variable's access; ATTR_OTHER when it needs no packed handling. */
int32_t packedAccessAttrCode(int32_t var_no);
bool usePackedRuntime(int32_t attr, uint32_t kind_bits);
bool isDspTypeCompatible(const ILNode* x, const ILNode* y);
ILNode* makePackedMemcopy(ILNode* anchor, int32_t var_no, BBlock* block, const RA_Reference* ref, int32_t mode);
ILNode* makePackedStoreConst(ILNode* anchor, int32_t var_no, BBlock* block, const RA_Reference* ref, int32_t mode);

#endif
