/*
 * CIL nodes in memory: allocation with size-class free lists, copies, edits
 * and a children-first walk, the twin of the IL node manager.
 */
#include "CIL_Tree/cil_mgr.h"

#include <cstdlib>
#include <cstring>

#include "BackMain/logical_error.h"
#include "cmn/message.h"

MemSection* CIL_TreeMemSection;
MemSection* CIL_StaticInitTreeMemSection;
// Heads of the chains of freed blocks, indexed by block size in 8-byte units. The first word of a
// freed block links to the next.
void* CIL_NodeFreeLists[CIL_SIZE_CLASS_COUNT];
int32_t CIL_SerialCounter;

namespace {

// Every started 4 bytes of payload take one 8-byte header word: a payload of 8 gives 16 bytes, 32
// gives 64.
int32_t header_bytes(int32_t code) { return 8 * ((CIL_PayloadSizeTable[code] + 3) / 4); }

/* Header word 4 of a code-71 node is its serial number. */
const int kSerialWord = 4;

// Steps over the slots to the header, then overwrites word 1 with the code alone, so the type bits
// there start at zero.
CILNode* node_of_block(void* block, int32_t code)
{
    CILNode* n = reinterpret_cast<CILNode*>(static_cast<char*>(block) + 16 * CIL_SlotCount(code));
    CIL_Raw(n)[0] = (uint32_t)code;
    return n;
}

} // namespace

int32_t CIL_SlotCount(int32_t code)
{
    // Indexed by arity, whose values start at 1. Each count includes the parent and list-link
    // slots, so a leaf has 2; a list has 4, its two operands being the last and first elements.
    static const int32_t slots[6] = {0, 2, 3, 4, 5, 4};
    return slots[CIL_ArityTable[code]];
}

int32_t CIL_BlockBytes(int32_t code) { return 16 * CIL_SlotCount(code) + header_bytes(code); }

CILNode* CIL_NewNode(int32_t code)
{
    const int32_t size = CIL_BlockBytes(code);
    // Block sizes are multiples of 8, so a class holds blocks of exactly one size, and any code of
    // that size may reuse them. A leaf with payload 8 takes 32 + 16 = 48 bytes, class 6.
    void** list = &CIL_NodeFreeLists[(size + 7) / 8];
    void* block = *list;
    if (block) {
        *list = *static_cast<void**>(block);
        // The free-list link still sits in the first word, which in a leaf is the previous-element
        // link.
        std::memset(block, 0, (size_t)size);
    } else {
        block = AllocSectionMemZero(CIL_TreeMemSection, size);
    }
    CILNode* n = node_of_block(block, code);
    if (code == CIL_SERIAL_CODE) {
        // Serials stop at the largest int32_t; the run ends here rather than let the counter
        // overflow.
        if (CIL_SerialCounter == 2147483647) {
            Msg_Output(nullptr, 0, 3015, nullptr);
            std::exit(9);
        }
        CIL_SetWord(n, kSerialWord, (uint32_t)++CIL_SerialCounter);
    }
    return n;
}

// Bypasses the free lists and gives no serial, even to a node of the serial code.
CILNode* CIL_NewStaticNode(int32_t code)
{
    return node_of_block(AllocSectionMemZero(CIL_StaticInitTreeMemSection, CIL_BlockBytes(code)), code);
}

void CIL_FreeNode(CILNode* node)
{
    // The code determines the block's start and size, so it is read before the block is wiped.
    // Only this one node is freed: its operands, and links to it from elsewhere, are left as they
    // are.
    const int32_t code = CIL_Code(node);
    const int32_t size = CIL_BlockBytes(code);
    void* block = reinterpret_cast<char*>(node) - 16 * CIL_SlotCount(code);
    std::memset(block, 0, (size_t)size);
    void** list = &CIL_NodeFreeLists[(size + 7) / 8];
    *static_cast<void**>(block) = *list;
    *list = block;
}

// Forgets the blocks without releasing them. Needed whenever the tree section is deleted, because
// the chains point into it.
void CIL_ClearNodeFreeLists(void)
{
    for (void*& l : CIL_NodeFreeLists)
        l = nullptr;
}

CILNode* CIL_CopyNode(const CILNode* node)
{
    const int32_t code = CIL_Code(node);
    CILNode* c = CIL_NewNode(code);
    // Only the header is copied, with its type and payload words; the slots stay zero, so the copy
    // has no parent, neighbours or operands.
    std::memcpy(CIL_Raw(c), CIL_Raw(node), (size_t)header_bytes(code));
    if (code == CIL_SERIAL_CODE)
        --CIL_SerialCounter; /* the copy keeps the old serial and consumes none */
    return c;
}

void CIL_ListAppend(CILNode* list, CILNode* element)
{
    CILNode* last = CIL_ListLast(list);
    CIL_SetPrev(element, last);
    CIL_SetNext(element, nullptr);
    if (last)
        CIL_SetNext(last, element);
    else
        CIL_SetOp(list, 2, element);
    CIL_SetOp(list, 1, element);
    CIL_SetParent(element, list);
}

CILNode* CIL_CopyTree(const CILNode* node)
{
    CILNode* c = CIL_CopyNode(node);
    const int32_t arity = CIL_Arity(node);
    switch (arity) {
    case CIL_LEAF:
        break;
    case CIL_UNARY:
    case CIL_BINARY:
    case CIL_TERNARY:
        // The arity value is one more than the operand count: CIL_BINARY is 3, so i takes 1 and 2.
        // Null operands stay null in the copy.
        for (int i = 1; i < arity; ++i)
            if (const CILNode* op = CIL_Op(node, i)) {
                CILNode* oc = CIL_CopyTree(op);
                CIL_SetOp(c, i, oc);
                CIL_SetParent(oc, c);
            }
        break;
    case CIL_LIST:
        for (const CILNode* e = CIL_ListFirst(node); e;) {
            const CILNode* next = CIL_Next(e);
            CIL_ListAppend(c, CIL_CopyTree(e));
            e = next;
        }
        break;
    default:
        LogicalError(__FILE__, __LINE__, 1, "ノードコード不正", nullptr);
    }
    return c;
}

// Puts new_node in old_node's place under its parent, or for a list just unlinks old_node when
// new_node is null. Neither node's parent field changes, which callers must settle themselves, and
// old_node is not freed. Without a parent nothing happens.
void CIL_ReplaceNode(CILNode* old_node, CILNode* new_node)
{
    CILNode* p = CIL_Parent(old_node);
    if (!p)
        return;
    const int32_t arity = CIL_Arity(p);
    if (arity >= CIL_UNARY && arity <= CIL_TERNARY) {
        for (int i = 1; i < arity; ++i)
            if (CIL_Op(p, i) == old_node) {
                CIL_SetOp(p, i, new_node);
                return;
            }
        return;
    }
    if (arity != CIL_LIST)
        return;
    // The neighbours are saved first, because old_node's links are cleared before new_node is
    // joined between them.
    CILNode* prev = CIL_Prev(old_node);
    CILNode* next = CIL_Next(old_node);
    if (prev) CIL_SetNext(prev, next); else CIL_SetOp(p, 2, next);
    if (next) CIL_SetPrev(next, prev); else CIL_SetOp(p, 1, prev);
    CIL_SetNext(old_node, nullptr);
    CIL_SetPrev(old_node, nullptr);
    if (!new_node)
        return;
    CIL_SetPrev(new_node, prev);
    CIL_SetNext(new_node, next);
    if (prev) CIL_SetNext(prev, new_node); else CIL_SetOp(p, 2, new_node);
    if (next) CIL_SetPrev(next, new_node); else CIL_SetOp(p, 1, new_node);
}

CILNode* CIL_DetachNode(CILNode* node)
{
    // The parent is cleared only afterwards, since the replacement finds the place through it.
    CIL_ReplaceNode(node, nullptr);
    CIL_SetParent(node, nullptr);
    return node;
}

void CIL_SwapNodes(CILNode* a, CILNode* b)
{
    CILNode* pa = CIL_Parent(a);
    CILNode* pb = CIL_Parent(b);
    if (pa != pb) {
        CIL_ReplaceNode(a, b);
        CIL_ReplaceNode(b, a);
    } else {
        // Under one parent a placeholder holds a's place, so that no node stands in two places at
        // once. Swapping the ends of a, m, b goes t, m, b, then t, m, a, then b, m, a. It needs
        // the parent set for the last step to find it.
        CILNode* t = CIL_NewNode(CIL_PLACEHOLDER_CODE);
        CIL_SetParent(t, pa);
        CIL_ReplaceNode(a, t);
        CIL_ReplaceNode(b, a);
        CIL_ReplaceNode(t, b);
        CIL_SetParent(t, nullptr);
        CIL_DetachNode(t);
        CIL_WalkTreePostOrder(t, CIL_FreeNode);
    }
    // The replacements left the parent fields alone, so they are crossed here.
    CIL_SetParent(a, pb);
    CIL_SetParent(b, pa);
}

TypePair CIL_GetNodeType(const CILNode* node)
{
    const uint32_t w = (uint32_t)CIL_Raw(node)[0];
    TypePair t;
    t.Attribute = (uint32_t)CIL_Word(node, 3);
    // The 17-bit type code lies in bits 8 to 24 of the first header word, above the node code:
    // 0x25 is held as 0x2500.
    t.TypeCode = ((w >> 8) & 0x1Fu) | (((w >> 13) & 0xFFFu) << 5);
    return t;
}

void CIL_SetNodeType(CILNode* node, TypePair t)
{
    CIL_SetWord(node, 3, t.Attribute);
    uint32_t w = (uint32_t)CIL_Raw(node)[0];
    // Keeps the node code and the top seven bits; type code bits above the 17th are dropped.
    w = (w & (0xFFu | 0xFE000000u)) | ((t.TypeCode & 0x1Fu) << 8) | (((t.TypeCode >> 5) & 0xFFFu) << 13);
    CIL_Raw(node)[0] = w;
}

void CIL_WalkTreePostOrder(CILNode* node, CILVisitor visitor)
{
    if (!node)
        return;
    const int32_t arity = CIL_Arity(node);
    switch (arity) {
    case CIL_LEAF:
        break;
    case CIL_UNARY:
    case CIL_BINARY:
    case CIL_TERNARY:
        for (int i = 1; i < arity; ++i)
            CIL_WalkTreePostOrder(CIL_Op(node, i), visitor);
        break;
    case CIL_LIST:
        for (CILNode* e = CIL_ListFirst(node); e;) {
            // Read before the visit, because the visitor may free the element, as CIL_FreeNode
            // does, and so wipe its links.
            CILNode* next = CIL_Next(e);
            CIL_WalkTreePostOrder(e, visitor);
            e = next;
        }
        break;
    default:
        LogicalError(__FILE__, __LINE__, 1, "ノードコード不正", nullptr);
    }
    visitor(node);
}
