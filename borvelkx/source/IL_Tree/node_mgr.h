/*
 * The IL node and its manager.
 *
 * A node is addressed by its header word.  The operand slots lie before the
 * header, one machine pointer each, nearest the header first: parent, then the
 * operands (or, in a list node, its last and first element; in a link node, its
 * list node, element, next and previous element).  From the header on lies the
 * payload: payload word i (the header being word 1) sits at byte 8 * (i - 1), so
 * that any payload word can hold a host pointer.  The header holds the kind in
 * bits 0-9 and, for typed kinds, the TypeCode bits; a typed kind's second word
 * is its Attribute.
 *
 * Nodes are bump-allocated from the current function's tree section and
 * recycled through last-in-first-out free lists by 8-byte size class; list
 * links are allocated from the unit's static-initializer section.
 */
#ifndef BORVELKX_IL_TREE_NODE_MGR_H
#define BORVELKX_IL_TREE_NODE_MGR_H

#include <cstdint>

#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "MEM/mem_mgr.h"

struct ILNode; /* opaque: the header word of a node */
struct BBlock;
struct FunctionRecord;

typedef void (*ILVisitor)(ILNode* node);

/* What data flow does when the node manager frees, copies or detaches a node
 * of an optimizer kind, so that its reference points stay in step with the
 * tree.  Data flow installs these when its module is set up; the IL core
 * itself names nothing of data flow. */
struct IL_RefPointHooks {
    void (*unregister)(ILNode* node);                          /* a freed optimizer node */
    ILNode* (*copy_node)(ILNode* node);                        /* IL_CopyNode */
    ILNode* (*copy_with_info)(ILNode* node);                   /* IL_CopyNodeAlt */
    void (*copy_info)(ILNode* plain, ILNode* optimizer_node);  /* IL_CopyNodeToStatic */
    void (*detach_tree)(ILNode* tree);                         /* IL_DetachNode, IL_SwapNodes */
};
void IL_InstallRefPointHooks(const IL_RefPointHooks& hooks);

/* Size classes of the free lists: block bytes / 8 (slots plus payload words). */
enum { IL_SIZE_CLASS_COUNT = 16 };

extern MemSection* IL_StaticInitTreeMemSection;
extern int32_t IL_TempCounter;
extern void* IL_NodeFreeLists[IL_SIZE_CLASS_COUNT];
extern void* IL_LinkNodeFreeList;

/* The saved node state of a loaded unit, in this order. */
struct IL_NodeState {
    int32_t temp_counter;
    MemSection* static_init_tree_section;
    MemSection* tree_section;
    void* link_free_list;
    void* free_lists[IL_SIZE_CLASS_COUNT];
};

/* --- Raw layout ------------------------------------------------------------ */
inline uintptr_t* IL_Raw(ILNode* n) { return reinterpret_cast<uintptr_t*>(n); }
inline const uintptr_t* IL_Raw(const ILNode* n) { return reinterpret_cast<const uintptr_t*>(n); }
inline uint32_t IL_Header(const ILNode* n) { return (uint32_t)IL_Raw(n)[0]; }
inline void IL_SetHeader(ILNode* n, uint32_t h) { IL_Raw(n)[0] = h; }
inline int32_t IL_Kind(const ILNode* n) { return (int32_t)(IL_Header(n) & 0x3FF); }
inline int32_t IL_Shape(const ILNode* n) { return IL_KindTable[IL_Kind(n)].shape; }
inline int32_t IL_ShapeOfKind(int32_t kind) { return IL_KindTable[kind].shape; }
/* The information kind of an INFO_LIST statement (INFO_KIND_...). */
inline uint32_t IL_InfoKind(const ILNode* n) { return (IL_Header(n) >> 11) & 0xFu; }
inline void IL_SetInfoKind(ILNode* n, uint32_t kind)
{
    IL_SetHeader(n, (IL_Header(n) & ~(0xFu << 11)) | ((kind & 0xFu) << 11));
}
/* The operands a tree walk visits: up to three, none for a leaf or a list. */
inline int32_t IL_OperandCount(const ILNode* n)
{
    /* the count the toolkit's walks are built on */
    switch (IL_Shape(n)) {
    case IL_SHAPE_UNARY:
        return 1;
    case IL_SHAPE_BINARY:
        return 2;
    case IL_SHAPE_TERNARY:
        return 3;
    default:
        return 0;
    }
}
inline const char* IL_KindName(int32_t kind) { return kind >= 0 && kind < IL_KIND_COUNT ? IL_KindTable[kind].name : "?"; }
int32_t IL_SlotCount(int32_t kind);
int32_t IL_BlockBytes(int32_t kind); /* slot area plus host payload */

/* Slots, k = 1 the parent. */
inline ILNode* IL_Slot(const ILNode* n, int k) { return reinterpret_cast<ILNode*>(IL_Raw(n)[-k]); }
inline void IL_SetSlot(ILNode* n, int k, ILNode* v) { IL_Raw(n)[-k] = reinterpret_cast<uintptr_t>(v); }
inline ILNode* IL_Parent(const ILNode* n) { return IL_Slot(n, 1); }
inline void IL_SetParent(ILNode* n, ILNode* p) { IL_SetSlot(n, 1, p); }
inline ILNode* IL_Op(const ILNode* n, int i) { return IL_Slot(n, 1 + i); }  /* operand i of shapes 2-4 */
inline void IL_SetOp(ILNode* n, int i, ILNode* v) { IL_SetSlot(n, 1 + i, v); }
inline ILNode* IL_ListLast(const ILNode* n) { return IL_Slot(n, 2); }
inline ILNode* IL_ListFirst(const ILNode* n) { return IL_Slot(n, 3); }
inline void IL_SetListLast(ILNode* n, ILNode* v) { IL_SetSlot(n, 2, v); }
inline void IL_SetListFirst(ILNode* n, ILNode* v) { IL_SetSlot(n, 3, v); }
inline ILNode* IL_LinkList(const ILNode* l) { return IL_Slot(l, 1); }
inline ILNode* IL_LinkElement(const ILNode* l) { return IL_Slot(l, 2); }
inline ILNode* IL_LinkNext(const ILNode* l) { return IL_Slot(l, 3); }
inline ILNode* IL_LinkPrev(const ILNode* l) { return IL_Slot(l, 4); }
inline void IL_SetLinkList(ILNode* l, ILNode* v) { IL_SetSlot(l, 1, v); }
inline void IL_SetLinkElement(ILNode* l, ILNode* v) { IL_SetSlot(l, 2, v); }
inline void IL_SetLinkNext(ILNode* l, ILNode* v) { IL_SetSlot(l, 3, v); }
inline void IL_SetLinkPrev(ILNode* l, ILNode* v) { IL_SetSlot(l, 4, v); }

/* Payload word i (i >= 2; word 1 is the header). */
inline uintptr_t IL_Word(const ILNode* n, int i) { return IL_Raw(n)[i - 1]; }
inline void IL_SetWord(ILNode* n, int i, uintptr_t v) { IL_Raw(n)[i - 1] = v; }
inline int32_t IL_Word32(const ILNode* n, int i) { return (int32_t)(uint32_t)IL_Raw(n)[i - 1]; }
inline void IL_SetWord32(ILNode* n, int i, int32_t v) { IL_Raw(n)[i - 1] = (uint32_t)v; }
template <class T> inline T* IL_WordPtr(const ILNode* n, int i) { return reinterpret_cast<T*>(IL_Raw(n)[i - 1]); }
inline void IL_SetWordPtr(ILNode* n, int i, const void* p) { IL_Raw(n)[i - 1] = reinterpret_cast<uintptr_t>(p); }

/* List navigation: the link node that holds an element, and the element's neighbours. */
inline ILNode* IL_LinkOf(const ILNode* element) { return IL_Parent(element); }
inline bool IL_IsLink(const ILNode* n) { return n && IL_Kind(n) == IL_LINK_VARIABLE_CHILD; }
/* A list node (not null): its elements, not operands, are its children. */
inline bool IL_IsList(const ILNode* n) { return n && IL_Shape(n) == IL_SHAPE_LIST; }
inline bool IL_IsLilRefLeaf(const ILNode* n) { return IL_IsLilRefLeafKind(IL_Kind(n)); }
ILNode* IL_NextElement(const ILNode* element);
ILNode* IL_PrevElement(const ILNode* element);
ILNode* IL_ParentThroughLinks(const ILNode* n);
/* Appends (or prepends) an element to a list through a new static link node. */
void IL_ListAppend(ILNode* list, ILNode* element);
void IL_ListPrepend(ILNode* list, ILNode* element);
/* Links element just before / after the element pos of the same list. */
void IL_ListInsertBefore(ILNode* pos, ILNode* element);
void IL_ListInsertAfter(ILNode* pos, ILNode* element);
int32_t IL_ListLength(const ILNode* list);

/* --- Node manager (node_mgr) ------------------------------------------------ */
ILNode* IL_NewNode(int32_t kind);
ILNode* IL_NewStaticNode(int32_t kind);
void IL_FreeNode(ILNode* node);
ILNode* IL_CopyNode(const ILNode* node);
ILNode* IL_CopyNodeAlt(const ILNode* node);
ILNode* IL_CopyTree(const ILNode* root);
ILNode* IL_CopyTreeAlt(const ILNode* root);
ILNode* IL_CopyNodeToStatic(const ILNode* node);
ILNode* IL_CopyTreeToStatic(const ILNode* root);
ILNode* IL_DetachNode(ILNode* node);
void IL_SwapNodes(ILNode* a, ILNode* b);
void IL_MoveOperandsAndReplace(ILNode* old_node, ILNode* new_node);
void IL_WalkTreePreOrder(ILNode* root, ILVisitor visitor);
void IL_WalkTreePostOrder(ILNode* root, ILVisitor visitor);
TypePair IL_GetNodeType(const ILNode* node);
void IL_SetNodeType(ILNode* node, uint32_t attribute, uint32_t type_code);
BBlock* IL_GetBBlockOfNode(const ILNode* node);
ILNode* IL_GetStmtHead(const ILNode* node);
/* The statement after / before the one that holds the node, in its block;
 * none at the block's end / start or outside a statement. */
ILNode* IL_NextStmt(const ILNode* node);
ILNode* IL_PrevStmt(const ILNode* node);
FunctionRecord* IL_GetFunctionOfNode(const ILNode* node);
void IL_SaveNodeState(IL_NodeState* unit_record);
void IL_RestoreNodeState(const IL_NodeState* unit_record);
void IL_ResetTempCounter(void);
void IL_ClearNodeFreeLists(void);
/* Detaches a tree and frees every node of it (post-order). */
void IL_FreeTree(ILNode* root);

/* Kind-specific payload words used by the IR core. */
enum {
    IL_WORD_ATTRIBUTE = 2,
    IL_WORD_SYMBOL = 3,          /* ID, ARRAY_BASE; CONST: its Csym */
    IL_WORD_TEMP = 3,            /* TEMP */
    IL_WORD_LIL_TEMP = 4,        /* LIL_TEMP */
    IL_WORD_REFPOINT = 3,        /* optimizer kinds */
    IL_WORD_BYTE = 4,            /* BYTE_INDEX, ELEMENT, INDIRECT, SCALE_INDEX */
    IL_WORD_SHIFT = 3,           /* SCALE_INDEX */
    IL_WORD_BBLOCK = 2,          /* statement and label lists */
    IL_WORD_STMT_NO = 2,         /* statement heads */
    IL_WORD_STMT_ORDER = 3,      /* statement heads */
    IL_WORD_MIL_STMT_FLAG = 4,   /* STMT_HEAD */
    IL_WORD_LABEL_NO = 2,        /* LABEL_DEF, LIL_LABEL_DEF, CASE_LABEL, BRANCH_ENTRY */
    IL_WORD_CASE_DEFAULT = 3,    /* CASE_LIST */
    IL_WORD_BRANCH_DEFAULT = 2   /* BRANCH_ENTRY_LIST */
};

bool IL_IsOptimizerKind(int32_t kind);

#endif
