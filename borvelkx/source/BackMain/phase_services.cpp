/*
 * Stand-in entry points of the phases that the drivers run.  Each does nothing
 * (or the least its callers rely on) until its phase is built; the drivers and
 * the IR core already call them in their places.
 */
#include "BackMain/phase_services.h"

#include <cstring>

#include "IL_Tree/node_mgr.h"

int32_t Analyze_RefPointsActive;
HashTable* Profile_HashTable;
int32_t Mopt_OverflowFolding;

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


void SubscriptExpandInit(void) {}
void ComplexExpandInit(void) {}
void StorageStart(void) {}
void StorageEnd(void) {}
void VectorExpand(void) {}
void ComplexExpandInitForFunc(void) {}
void SubscriptExpand(void) {}
void ComplexExpand(void) {}
void ShortCircuitExpand(void) {}
void ParamExpand(void) {}
void Storage(void) {}
void StorageFuncEnd(void) {}

void Final_ResetUnit(void) {}
void orv_register_unloadable(const char*, uint32_t, const char*, const char*, int32_t) {}

void Hopt_ResetUnitTables(void) {}
void Hopt_AllocateToCombuf(void) {}
void Hopt_PhaseList(void) {}


void WriteCifUnit(const char*) {}
