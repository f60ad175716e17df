/*
 * The CIL node manager: the front end's trees held in the back end before MIL
 * generation, and made again by the interprocedural unit writer.  A node is one
 * block: its slots, then its header words.  The node pointer addresses the
 * header.  Every slot is two machine words wide, nearest the header first:
 * parent; the list links of a list element (next in the word nearer the header,
 * previous in the other); operand 1 (a list node's last element); operand 2 (a
 * list node's first element); operand 3.  Header word i sits at byte 8 * (i - 1).
 * A CIL list holds its elements directly, without link nodes.
 */
#ifndef BORVELKX_CIL_TREE_CIL_MGR_H
#define BORVELKX_CIL_TREE_CIL_MGR_H

#include <cstdint>

#include "Dict/attr_mgr.h"
#include "cmn/cif_format.h"
#include "MEM/mem_mgr.h"

struct CILNode; /* opaque: the header of a node */

enum { CIL_CODE_COUNT = 110, CIL_SIZE_CLASS_COUNT = 20, CIL_SERIAL_CODE = 71, CIL_PLACEHOLDER_CODE = 69 };
enum { CIL_LEAF = 1, CIL_UNARY = 2, CIL_BINARY = 3, CIL_TERNARY = 4, CIL_LIST = 5 };

/* The node tables are those of the unit file, shared with the front end's
 * node writers (cmn/cif_format.h). */
static_assert((uint32_t)CIL_CODE_COUNT == (uint32_t)CIF_NODE_CODES, "one node-code range for reader and writer");
inline constexpr const uint8_t (&CIL_ArityTable)[CIL_CODE_COUNT] = Cif_NodeShape;
inline constexpr const uint8_t (&CIL_PayloadSizeTable)[CIL_CODE_COUNT] = Cif_NodeSize;

extern MemSection* CIL_TreeMemSection;
extern MemSection* CIL_StaticInitTreeMemSection;
extern void* CIL_NodeFreeLists[CIL_SIZE_CLASS_COUNT];
extern int32_t CIL_SerialCounter;

inline uintptr_t* CIL_Raw(CILNode* n) { return reinterpret_cast<uintptr_t*>(n); }
inline const uintptr_t* CIL_Raw(const CILNode* n) { return reinterpret_cast<const uintptr_t*>(n); }
inline int32_t CIL_Code(const CILNode* n) { return (int32_t)(CIL_Raw(n)[0] & 0xFF); }
inline int32_t CIL_Arity(const CILNode* n) { return CIL_ArityTable[CIL_Code(n)]; }
int32_t CIL_SlotCount(int32_t code);
int32_t CIL_BlockBytes(int32_t code);

inline CILNode* CIL_Get(const CILNode* n, int raw_index) { return reinterpret_cast<CILNode*>(CIL_Raw(n)[raw_index]); }
inline void CIL_Put(CILNode* n, int raw_index, const CILNode* v) { CIL_Raw(n)[raw_index] = reinterpret_cast<uintptr_t>(v); }
inline CILNode* CIL_Parent(const CILNode* n) { return CIL_Get(n, -2); }
inline void CIL_SetParent(CILNode* n, CILNode* p) { CIL_Put(n, -2, p); }
inline CILNode* CIL_Next(const CILNode* n) { return CIL_Get(n, -3); }
inline void CIL_SetNext(CILNode* n, CILNode* v) { CIL_Put(n, -3, v); }
inline CILNode* CIL_Prev(const CILNode* n) { return CIL_Get(n, -4); }
inline void CIL_SetPrev(CILNode* n, CILNode* v) { CIL_Put(n, -4, v); }
inline CILNode* CIL_Op(const CILNode* n, int i) { return CIL_Get(n, -2 * (i + 2)); }
inline void CIL_SetOp(CILNode* n, int i, CILNode* v) { CIL_Put(n, -2 * (i + 2), v); }
inline CILNode* CIL_ListLast(const CILNode* n) { return CIL_Op(n, 1); }
inline CILNode* CIL_ListFirst(const CILNode* n) { return CIL_Op(n, 2); }
inline uintptr_t CIL_Word(const CILNode* n, int i) { return CIL_Raw(n)[i - 1]; }
inline void CIL_SetWord(CILNode* n, int i, uintptr_t v) { CIL_Raw(n)[i - 1] = v; }

/* Appends an element to a list node (sets its parent). */
void CIL_ListAppend(CILNode* list, CILNode* element);

typedef void (*CILVisitor)(CILNode* node);

CILNode* CIL_NewNode(int32_t code);
CILNode* CIL_NewStaticNode(int32_t code);
CILNode* CIL_CopyNode(const CILNode* node);
CILNode* CIL_CopyTree(const CILNode* node);
CILNode* CIL_DetachNode(CILNode* node);
void CIL_ReplaceNode(CILNode* old_node, CILNode* new_node);
void CIL_SwapNodes(CILNode* a, CILNode* b);
void CIL_FreeNode(CILNode* node);
void CIL_ClearNodeFreeLists(void);
TypePair CIL_GetNodeType(const CILNode* node);
void CIL_SetNodeType(CILNode* node, TypePair type);
void CIL_WalkTreePostOrder(CILNode* node, CILVisitor visitor);

#endif
