/*
 * Merging of stores to adjacent memory in an innermost loop.  Two stores of
 * constants through one pointer variable, at displacements that differ by
 * their width, become one store of twice the width: two byte stores become a
 * halfword store, and in a second round two halfword stores become a word
 * store.  The pointer must start at the address of a variable aligned to the
 * wider width and advance once per iteration by a multiple of it, so every
 * merged access is aligned.
 *
 * During the loop walk a store through a pointer at a constant displacement
 * has two shapes: an INDIRECT of the pointer (its displacement in the node) and
 * a BYTE_INDEX of the pointer with a constant index (p[1]); both count as the
 * pointer's access at displacement plus index.  Only stores in statements that
 * follow each other are merged: the second store then moves up past nothing
 * that could read or write the memory it writes.
 */
#include <cstdint>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/merge_store.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/Pattern", line, 1, text, nullptr); }

MemSection* merge_mem;

MergePointerCell* mergePointerList;

int32_t width_of_phase(bool byte_phase) { return byte_phase ? 1 : 2; }

bool pointer_leaf(const ILNode* n)
{
    return n && (IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP) && RP(n) && RP(n)->Object;
}

/* The pointer variable of a store target reached through it at a constant
 * displacement (INDIRECT of the pointer, or BYTE_INDEX of the pointer with a
 * constant index or none), else null. */
ILNode* pointer_of_access(const ILNode* t)
{
    if (!t)
        return nullptr;
    if (IL_Kind(t) == IL_INDIRECT && !IL_Op(t, 2))
        return pointer_leaf(IL_Op(t, 1)) ? IL_Op(t, 1) : nullptr;
    if (IL_Kind(t) == IL_BYTE_INDEX && pointer_leaf(IL_Op(t, 1)) && NodeAttrCode(IL_Op(t, 1)) == ATTR_POINTER) {
        const ILNode* index = IL_Op(t, 2);
        if (!index || (IL_Kind(index) == IL_CONST && IsIntegerAttrCode(NodeAttrCode(index))))
            return IL_Op(t, 1);
    }
    return nullptr;
}

int64_t displacement_of(const ILNode* t)
{
    int64_t d = IL_Word32(t, IL_WORD_BYTE);
    if (IL_Kind(t) == IL_BYTE_INDEX && IL_Op(t, 2))
        d += GetInt4ValueOfConst(IL_Op(t, 2));
    return d;
}

/* The value of an integer constant or of a negation, sum or product of them
 * (folding runs after the loop walk: a pointer's step is still 2 * 1 there,
 * and -2 a negation). */
bool constant_value(const ILNode* n, int64_t* value)
{
    if (!n)
        return false;
    const int32_t code = NodeAttrCode(n);
    if (!IsIntegerAttrCode(code) && code != ATTR_POINTER)
        return false;
    if (IL_Kind(n) == IL_CONST) {
        *value = GetInt8ValueOfConst(n);
        return true;
    }
    int64_t a = 0, b = 0;
    if (IL_Kind(n) == IL_MINUS && constant_value(IL_Op(n, 1), &a)) {
        *value = -a;
        return true;
    }
    if ((IL_Kind(n) != IL_ADD && IL_Kind(n) != IL_SUB && IL_Kind(n) != IL_MUL) || !constant_value(IL_Op(n, 1), &a) ||
        !constant_value(IL_Op(n, 2), &b))
        return false;
    *value = IL_Kind(n) == IL_ADD ? a + b : IL_Kind(n) == IL_SUB ? a - b : a * b;
    return true;
}

/* The store's own reference: the whole object through the pointer, or a part
 * of the array the pointer is known to point into. */
bool real_store(const ILNode* ref) { return RP_Type(RP(ref)) == TRUE_REF || RP_Type(RP(ref)) == PARTIAL_REF; }

/* The access's known alignment (the wider store is aligned to its width):
 * the low byte of a BYTE_INDEX's third word, bits 4-11 of an INDIRECT's. */
void set_alignment(ILNode* access, int32_t bytes)
{
    uint32_t w = (uint32_t)IL_Word32(access, 3);
    if (IL_Kind(access) == IL_BYTE_INDEX)
        w = (w & ~0xFFu) | (uint32_t)bytes;
    else
        w = (w & ~(0xFFu << 4)) | ((uint32_t)bytes << 4);
    IL_SetWord32(access, 3, (int32_t)w);
}

bool is_volatile(const ILNode* n) { return (IL_GetNodeType(n).TypeCode & TYPECODE_IS_VOLATILE) != 0; }

} // namespace

int32_t mergedStoreTypeCode(int32_t code)
{
    switch (code) {
    case ATTR_SIGNED_INT_1: return ATTR_SIGNED_INT_2;
    case ATTR_UNSIGNED_INT_1: return ATTR_UNSIGNED_INT_2;
    case ATTR_SIGNED_INT_2: return ATTR_SIGNED_INT_4;
    case ATTR_UNSIGNED_INT_2: return ATTR_UNSIGNED_INT_4;
    default: fail(__LINE__, "統合できない型");
    }
}

bool isMergeStoreCandidate(ILNode* stmt, bool byte_phase, ILNode** target)
{
    if (!stmt || IL_Kind(stmt) != IL_ASSIGN)
        return false;
    ILNode* t = IL_Op(stmt, 1);
    ILNode* value = IL_Op(stmt, 2);
    if (!t || !value || !pointer_of_access(t) || is_volatile(t))
        return false;
    const int32_t code = NodeAttrCode(t);
    if (!IsIntegerAttrCode(code) || AttrByteSize(code) != width_of_phase(byte_phase))
        return false;
    const ILNode* ref = IL_Op(t, 3);
    if (!ref || IL_Kind(ref) != IL_OPT_ID || !RP(ref) || NodeAttrCode(ref) != code)
        return false;
    if (!real_store(ref) || RP_Is(RP(ref), RF_IsCombined) || !RP(ref)->Object || RP(ref)->Object->AnalysisLevel == UNOPTIMIZABLE)
        return false;
    /* the stored constant: the store keeps its low bytes (a constant of int
     * type is stored into a char as well) */
    int64_t constant = 0;
    if (!constant_value(value, &constant) || !IsIntegerAttrCode(NodeAttrCode(value)) ||
        AttrByteSize(NodeAttrCode(value)) > 4)
        return false;
    if (target)
        *target = t;
    return true;
}

void addMergePointer(Object* pointer, MergePointerCell** list)
{
    for (MergePointerCell* c = *list; c; c = c->Next)
        if (c->Pointer == pointer)
            return;
    auto* c = static_cast<MergePointerCell*>(AllocSectionMem(merge_mem, (int32_t)sizeof(MergePointerCell)));
    c->Pointer = pointer;
    c->Next = *list;
    *list = c;
}

bool areAdjacentStores(ILNode* t1, ILNode* t2, bool* first_is_lower, bool byte_phase)
{
    if (!t1 || !t2 || (IL_Kind(t1) != IL_INDIRECT && IL_Kind(t1) != IL_BYTE_INDEX) ||
        (IL_Kind(t2) != IL_INDIRECT && IL_Kind(t2) != IL_BYTE_INDEX))
        fail(__LINE__, "INDIRECT以外のノードが入力された");
    const ILNode* p1 = pointer_of_access(t1);
    const ILNode* p2 = pointer_of_access(t2);
    /* the same access but for its displacement: one pointer, one type */
    if (!p1 || !p2 || RP(p1)->Object != RP(p2)->Object || NodeAttrCode(t1) != NodeAttrCode(t2) ||
        IL_GetNodeType(t1).TypeCode != IL_GetNodeType(t2).TypeCode)
        return false;
    const int64_t d1 = displacement_of(t1), d2 = displacement_of(t2);
    *first_is_lower = d1 < d2;
    const int64_t low = d1 < d2 ? d1 : d2;
    const int64_t gap = d1 < d2 ? d2 - d1 : d1 - d2;
    if (gap != AttrByteSize(NodeAttrCode(t1)))
        return false;
    return low % (byte_phase ? 2 : 4) == 0;
}

ILNode* mergeStoreConstants(const ILNode* c1, const ILNode* c2, int32_t code, bool byte_phase)
{
    int64_t v1 = 0, v2 = 0;
    if (!constant_value(c1, &v1) || !constant_value(c2, &v2))
        fail(__LINE__, "CONST ノード以外が来た");
    const uint32_t w = byte_phase ? 8 : 16;
    const uint32_t mask = (1u << w) - 1;
    const uint32_t first = (uint32_t)v1 & mask;
    const uint32_t second = (uint32_t)v2 & mask;
    uint32_t v = KX_Option_Is_EndianLittle() ? (second << w) | first : (first << w) | second;
    if (byte_phase)
        v &= 0xFFFFu;
    int64_t value = v;
    /* a signed halfword keeps its sign */
    if (code == ATTR_SIGNED_INT_2 && (v & 0x8000u))
        value = (int64_t)v - 0x10000;
    else if (code == ATTR_SIGNED_INT_4)
        value = (int32_t)v;
    return MakeConstNodeOfAttr(code, value);
}

bool isMergeablePointer(Object* pointer, Loop* loop, bool byte_phase, ILNode** update)
{
    BBlock* pre = loop->LoopPreheader;
    if (!pre)
        fail(__LINE__, "ループプリヘッダがない");
    if (pointer->AnalysisLevel != FULL_DEPENDENCE)
        return false;
    /* the pointer starts at the address of a variable */
    if (Outside_Def_Reaches_BBlock_Exit(pre, pointer))
        return false;
    RefPointList* defs = ReachingDefs_At_BBlock_Exit(pre, pointer);
    if (!defs)
        return false;
    ILNode* def = defs->Count == 1 && defs->First ? defs->First->RefNode : nullptr;
    Free_RefPoint_List(&defs);
    if (!def || !RP(def) || RP_Kind(RP(def)) != REF_DEFINE || RP_Type(RP(def)) != TRUE_REF)
        return false;
    ILNode* stmt = IL_ParentThroughLinks(def);
    if (!stmt || IL_Kind(stmt) != IL_ASSIGN || IL_Op(stmt, 1) != def)
        return false;
    const ILNode* start = IL_Op(stmt, 2);
    if (!start || IL_Kind(start) != IL_ADDRESS || !IL_Op(start, 1) || IL_Kind(IL_Op(start, 1)) != IL_OPT_ID)
        return false;
    const ILNode* variable = IL_Op(start, 1);
    const DictSymbol* symbol = reinterpret_cast<const DictSymbol*>(RP(variable)->SymbolWord);
    const int32_t boundary = symbol ? symbol->Boundary : 0;
    if (boundary == 0 || boundary % (byte_phase ? 2 : 4) != 0)
        return false;
    /* ... and advances once per iteration, by an aligned constant */
    ILNode* e = nullptr;
    for (BBlockListNode* n = loop->BBlockList; n && !e; n = n->next) {
        RefBlock* rb = Get_RefBlock_Of_Object(pointer, n->block);
        if (!rb)
            continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            return false;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
            if (RP_Kind(RP(r)) == REF_DEFINE && RP_Type(RP(r)) == TRUE_REF) {
                e = r;
                break;
            }
    }
    if (!e || !IsAlwaysExecutedInLoop(IL_GetBBlockOfNode(e), loop) || !Is_Unique_Def_Of_Object_In_Loop(e, loop))
        return false;
    ILNode* u = IL_ParentThroughLinks(e);
    if (!u || IL_Kind(u) != IL_ASSIGN || IL_Op(u, 1) != e)
        return false;
    const ILNode* sum = IL_Op(u, 2);
    if (!sum || IL_Kind(sum) != IL_ADD)
        return false;
    const ILNode* c = nullptr;
    if (pointer_leaf(IL_Op(sum, 1)) && RP(IL_Op(sum, 1))->Object == pointer)
        c = IL_Op(sum, 2);
    else if (pointer_leaf(IL_Op(sum, 2)) && RP(IL_Op(sum, 2))->Object == pointer)
        c = IL_Op(sum, 1);
    int64_t step = 0;
    if (!constant_value(c, &step) || step % (byte_phase ? 2 : 4) != 0)
        return false;
    if (update)
        *update = u;
    return true;
}

void mergeStorePair(std::vector<MergePair>& pairs, Loop* loop, bool byte_phase)
{
    if (!loop->LoopPreheader)
        fail(__LINE__, "プリヘッダがない");
    for (const MergePair& pair : pairs) {
        ILNode* t1 = IL_Op(pair.First, 1);
        ILNode* t2 = IL_Op(pair.Second, 1);
        ILNode* r1 = IL_Op(t1, 3);
        ILNode* r2 = IL_Op(t2, 3);
        if (!real_store(r1) || !real_store(r2))
            fail(__LINE__, "TRUE REFでない");
        ILNode* low_value = pair.FirstIsLower ? IL_Op(pair.First, 2) : IL_Op(pair.Second, 2);
        ILNode* high_value = pair.FirstIsLower ? IL_Op(pair.Second, 2) : IL_Op(pair.First, 2);
        const int32_t code = mergedStoreTypeCode(NodeAttrCode(t1));
        ILNode* merged = mergeStoreConstants(low_value, high_value, code, byte_phase);
        TypePair type{0, 0};
        type.TypeCode = (uint32_t)Attr_FromAttrCode(&type.Attribute, code);
        /* the first store writes both places from the lower displacement */
        const int64_t low = pair.FirstIsLower ? displacement_of(t1) : displacement_of(t2);
        /* the displacement goes into the node's word, where the store reaches
         * it as an offset of the pointer's register */
        if (IL_Kind(t1) == IL_BYTE_INDEX && IL_Op(t1, 2)) {
            ILNode* index = IL_Op(t1, 2);
            IL_DetachNode(index);
            IL_WalkTreePostOrder(index, IL_FreeNode);
        }
        IL_SetWord32(t1, IL_WORD_BYTE, (int32_t)low);
        set_alignment(t1, AttrByteSize(code));
        IL_SetNodeType(t1, type.Attribute, type.TypeCode);
        IL_SetNodeType(r1, type.Attribute, type.TypeCode);
        ILNode* old_value = IL_Op(pair.First, 2);
        IL_SwapNodes(old_value, merged);
        IL_WalkTreePostOrder(old_value, IL_FreeNode);
        Object* o1 = RP(r1)->Object;
        Object* o2 = RP(r2)->Object;
        Object* p = RP(pointer_of_access(t1))->Object;
        BBlock_DeleteStmt(pair.Second, 1);
        /* the wider store also writes what the deleted one wrote */
        if (o1 != o2) {
            Add_Alias_Of_Object(o1, o2, 1);
            Copy_Alias_Info_Of_Object(o2, o1);
        }
        RegisterObjectToReanalyze(o1);
        if (o2 != o1)
            RegisterObjectToReanalyze(o2);
        RegisterObjectToReanalyze(p);
        Reanalyze_Registered_Objects();
        if (opt_back_logical_message)
            LogicalMsg_FormatLine(byte_phase ? "ストア統合(1→2byte)" : "ストア統合(2→4byte)", "KXC", "9.04", "03.55",
                                  nullptr, "mopt", 1);
    }
}

void mergeStoresOfPointer(Object* pointer, Loop* loop, bool byte_phase)
{
    ILNode* update = nullptr;
    if (!isMergeablePointer(pointer, loop, byte_phase, &update))
        return;
    std::vector<ILNode*> taken{update};
    auto is_taken = [&taken](const ILNode* s) {
        for (const ILNode* t : taken)
            if (t == s)
                return true;
        return false;
    };
    std::vector<MergePair> pairs;
    for (BBlockListNode* n = loop->BBlockList; n; n = n->next) {
        RefBlock* rb = Get_RefBlock_Of_Object(pointer, n->block);
        if (!rb || RB_Is(rb, RBF_RefPointIsOmitted))
            continue;
        /* the statements that reference the pointer, in order */
        ILNode* previous = nullptr;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            ILNode* h = IL_GetStmtHead(r);
            ILNode* stmt = h ? IL_Op(h, 1) : nullptr;
            if (!stmt || stmt == previous)
                continue;
            ILNode *t1 = nullptr, *t2 = nullptr;
            ILNode* before = previous;
            previous = stmt;
            if (!before || is_taken(before) || is_taken(stmt) || !isMergeStoreCandidate(before, byte_phase, &t1) ||
                !isMergeStoreCandidate(stmt, byte_phase, &t2))
                continue;
            /* statements next to each other: nothing between them touches memory */
            ILNode* bh = IL_GetStmtHead(before);
            if (!bh || IL_NextElement(bh) != h)
                continue;
            if (RP(pointer_of_access(t1))->Object != pointer || RP(pointer_of_access(t2))->Object != pointer)
                continue;
            bool first_is_lower = false;
            if (!areAdjacentStores(t1, t2, &first_is_lower, byte_phase))
                continue;
            pairs.push_back(MergePair{before, stmt, first_is_lower});
            taken.push_back(before);
            taken.push_back(stmt);
        }
    }
    if (!pairs.empty())
        mergeStorePair(pairs, loop, byte_phase);
}

void mergeStoreRound(Loop* loop, bool byte_phase)
{
    if (!CflowIsInnerMostLoop(loop))
        fail(__LINE__, "最内でないループが入力された");
    if (!loop->LoopPreheader || !loop->LoopExitList)
        return;
    for (BBlockListNode* n = loop->LoopExitList; n; n = n->next)
        if (BBlock_NumPred(n->block) != 1)
            return;
    mergePointerList = nullptr;
    int32_t count = 0;
    for (BBlockListNode* n = loop->BBlockList; n; n = n->next) {
        if (!n->block->Stmt)
            continue;
        for (ILNode* h = IL_ListFirst(n->block->Stmt); h && count < opt_mopt_max_count_of_merge_store_for_loop;
             h = IL_NextElement(h)) {
            ILNode* target = nullptr;
            if (!isMergeStoreCandidate(IL_Op(h, 1), byte_phase, &target))
                continue;
            Object* pointer = RP(pointer_of_access(target))->Object;
            if ((pointer->Kind == OBJ_SCALAR || pointer->Kind == OBJ_TEMPORARY) &&
                Attr_CodeOfType(pointer->Type) == ATTR_POINTER) {
                addMergePointer(pointer, &mergePointerList);
                ++count;
            }
        }
    }
    for (MergePointerCell* c = mergePointerList; c; c = c->Next)
        mergeStoresOfPointer(c->Pointer, loop, byte_phase);
    mergePointerList = nullptr;
}

void MergeStoreForLoop(Loop* loop)
{
    if (!loop || !CflowIsInnerMostLoop(loop))
        return;
    CreateMemSection(&merge_mem, "&mergeMemSection");
    mergeStoreRound(loop, true);
    mergeStoreRound(loop, false);
    DeleteMemSection(merge_mem);
    merge_mem = nullptr;
}
