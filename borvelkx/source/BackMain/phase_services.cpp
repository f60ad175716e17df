/*
 * Stand-in entry points and state of the analyses that the drivers run and the
 * IR core calls, and of the parameter expansion.  Each does nothing (or the
 * least its callers rely on) until its phase is built; the stand-ins of the
 * other phases live in their components' own folders.
 */
#include "BackMain/phase_services.h"

#include <cstring>

#include "IL_Tree/node_mgr.h"

int32_t Analyze_RefPointsActive;
HashTable* Profile_HashTable;

/* Without data-flow analysis no node carries a reference point. */
void Unregister_RefPoint(ILNode*) {}
void Unregister_RefPoint_Of_Node(ILNode*) {}

ILNode* Copy_RefPoints_Of_Tree(ILNode* node)
{
    ILNode* c = IL_NewNode(IL_Kind(node));
    std::memcpy(IL_Raw(c), IL_Raw(node), (size_t)(IL_BlockBytes(IL_Kind(node)) - 8 * IL_SlotCount(IL_Kind(node))));
    IL_SetWord(c, IL_WORD_REFPOINT, 0);
    return c;
}

ILNode* Copy_Tree_With_Dflow_Info(ILNode* node) { return Copy_RefPoints_Of_Tree(node); }

void Copy_RefPoint_Info_Of_Node(ILNode* plain, ILNode* optimizer_node)
{
    if (IL_Kind(plain) != IL_REG) {
        const TypePair t = IL_GetNodeType(optimizer_node);
        IL_SetNodeType(plain, t.Attribute, t.TypeCode);
    }
}

void Register_RefPoints_Of_Tree(ILNode*) {}


