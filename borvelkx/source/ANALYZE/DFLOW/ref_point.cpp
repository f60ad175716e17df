/*
 * Reference records and reference nodes.  A reference node is a leaf of one of
 * the five optimizer kinds whose reference word points to its RefPoint; it
 * stands in the place of the plain leaf it replaced, or hangs as operand 3 of
 * the memory access or call it belongs to.  Records are small fixed cells taken
 * from free lists that grow 100 cells at a time inside their memory section:
 * RefPoints in the function's reference section, Dependences and RefPoint lists
 * in the scope section, which is emptied as a whole when the scope ends.
 * A reference that belongs to no RefBlock waits on its Object's dangling list.
 */
#include <cstring>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_stat.h"
#include "Option/kx_option.h"

namespace {

void* dependence_free;
void* list_header_free;
void* list_cell_free;
ILNode* refpoint_free; /* a free RefPoint record, linked through NextRef */

/* Pops a cell of the given size from a free list, growing it by 100 cells. */
void* take_cell(void** free_list, int32_t size)
{
    if (!*free_list) {
        auto* block = static_cast<unsigned char*>(AllocSectionMem(DflowMemSectionForScope, size * 100));
        for (int i = 1; i < 100; ++i)
            *reinterpret_cast<void**>(block + i * size) = i < 99 ? block + (i + 1) * size : nullptr;
        *free_list = block + size;
        return block;
    }
    void* cell = *free_list;
    *free_list = *static_cast<void**>(cell);
    return cell;
}

void give_cell(void** free_list, void* cell)
{
    *static_cast<void**>(cell) = *free_list;
    *free_list = cell;
}

void check_list(const RefPointList* list)
{
    if (!list)
        DFLOW_ERROR("参照テーブルリストがNULL");
    if ((list->First && list->Count < 1) || (!list->First && list->Count != 0) || (!list->Last && list->Count != 0))
        DFLOW_ERROR("参照テーブルリストの長さが合わない");
}

} // namespace

void Dflow_ResetScopeFreeLists(void) { dependence_free = list_header_free = list_cell_free = nullptr; }
void Dflow_ResetRefPointFreeList(void)
{
    refpoint_free = nullptr;
    Dflow_ForgetDependenceHolders();
    Dflow_ForgetChainOrders();
}

int32_t RP_StmtNo(const ILNode* ref)
{
    const RefPoint* r = RP(ref);
    if (r->StmtInfo)
        return r->StmtInfo->Order;
    const ILNode* at = r->TrueRefPoint ? r->TrueRefPoint : ref;
    const ILNode* head = IL_GetStmtHead(at);
    const StmtNumber* s = head ? IL_WordPtr<StmtNumber>(head, IL_WORD_STMT_ORDER) : nullptr;
    return s ? s->Order : 0;
}

/* --- RefPoint lists ------------------------------------------------------------ */
RefPointListCell* Alloc_RefPoint_List_Cell(void)
{
    auto* c = static_cast<RefPointListCell*>(take_cell(&list_cell_free, (int32_t)sizeof(RefPointListCell)));
    if (opt_dflow_stat)
        ++Dflow_Stat_RefPointListNodeEntry;
    *c = RefPointListCell{};
    return c;
}

void Alloc_RefPoint_List(RefPointList** handle)
{
    auto* h = static_cast<RefPointList*>(take_cell(&list_header_free, (int32_t)sizeof(RefPointList)));
    if (opt_dflow_stat)
        ++Dflow_Stat_RefPointListEntry;
    *h = RefPointList{};
    *handle = h;
}

void Add_To_RefPoint_List(ILNode* node, RefPointList* list)
{
    check_list(list);
    RefPointListCell* c = Alloc_RefPoint_List_Cell();
    if (list->First) {
        list->First->PrevCell = c;
        c->NextCell = list->First;
    }
    c->RefNode = node;
    list->First = c;
    if (!list->Last)
        list->Last = c;
    ++list->Count;
}

void Remove_From_RefPoint_List(RefPointList* list, RefPointListCell* cell)
{
    check_list(list);
    if (cell->PrevCell)
        cell->PrevCell->NextCell = cell->NextCell;
    else
        list->First = cell->NextCell;
    if (cell->NextCell)
        cell->NextCell->PrevCell = cell->PrevCell;
    else
        list->Last = cell->PrevCell;
    --list->Count;
    give_cell(&list_cell_free, cell);
}

void Release_RefPoint_List_Cells(RefPointList* list)
{
    if (!list)
        DFLOW_ERROR("参照テーブルリストがNULL");
    if (list->Count > 0) {
        list->Last->NextCell = static_cast<RefPointListCell*>(list_cell_free);
        list_cell_free = list->First;
    }
    *list = RefPointList{};
}

void Free_RefPoint_List(RefPointList** handle)
{
    if (!handle || !*handle)
        DFLOW_ERROR("参照テーブルリストがNULL");
    Release_RefPoint_List_Cells(*handle);
    give_cell(&list_header_free, *handle);
    *handle = nullptr;
}

RefPointList* Concat_RefPoint_List(RefPointList** a, RefPointList** b)
{
    if (!a || !b || !*a || !*b)
        DFLOW_ERROR("参照テーブルリストがNULL");
    RefPointList* la = *a;
    RefPointList* lb = *b;
    if (la->Count == 0) {
        if (la->First)
            DFLOW_ERROR("参照テーブルリストの長さが変");
        Free_RefPoint_List(a);
        return lb;
    }
    if (lb->Count == 0) {
        if (lb->First)
            DFLOW_ERROR("参照テーブルリストの長さが変");
        Free_RefPoint_List(b);
        return la;
    }
    lb->Last->NextCell = la->First;
    la->First->PrevCell = lb->Last;
    lb->Last = la->Last;
    lb->Count += la->Count;
    *la = RefPointList{};
    give_cell(&list_header_free, la);
    *a = nullptr;
    return lb;
}

/* --- Dependence cells -------------------------------------------------------------- */
Dependence* Alloc_Dependence(int32_t kind)
{
    auto* d = static_cast<Dependence*>(take_cell(&dependence_free, (int32_t)sizeof(Dependence)));
    if (opt_dflow_stat)
        ++Dflow_Stat_DependenceEntry;
    *d = Dependence{};
    d->DependFlagWord = ((uint32_t)kind & DF_KindMask) | DF_IsSetByDflow | DF_IsCertain;
    return d;
}

void Free_Dependence(Dependence* d) { give_cell(&dependence_free, d); }

/* --- reference nodes -------------------------------------------------------------------- */
ILNode* Dflow_ParentAboveLinks(const ILNode* n)
{
    ILNode* p = IL_Parent(n);
    while (p && IL_IsLink(p))
        p = IL_LinkList(p);
    return p;
}

ILNode* New_Ref_Node(Object* o)
{
    int32_t kind;
    if (o->Kind == OBJ_REGISTER)
        kind = IL_OPT_REG;
    else if (Dflow_IsMilLevel)
        kind = Obj_Is(o, OF_IsTemp) ? IL_OPT_TEMP : IL_OPT_ID;
    else
        kind = Obj_Is(o, OF_IsTemp) ? IL_LIL_OPT_TEMP : IL_LIL_OPT_ID;
    ILNode* n = IL_NewNode(kind);
    RefPoint* r;
    if (refpoint_free) {
        r = reinterpret_cast<RefPoint*>(refpoint_free);
        refpoint_free = r->NextRef;
    } else {
        r = static_cast<RefPoint*>(AllocSectionMem(DflowMemSectionForRefPoint, (int32_t)sizeof(RefPoint)));
        if (opt_dflow_stat)
            ++Dflow_Stat_RefPointEntry;
    }
    *r = RefPoint{};
    r->Serial = Dflow_NextRefPointSerial();
    r->RefFlagWord = 1u << RF_CoalescingShift;
    r->LineNo = -1;
    IL_SetWordPtr(n, IL_WORD_REFPOINT, r);
    IL_SetNodeType(n, o->Type.Attribute, o->Type.TypeCode);
    r->Object = o;
    switch (kind) {
    case IL_OPT_ID: r->SymbolWord = reinterpret_cast<uintptr_t>(o->Symbol); break;
    case IL_OPT_TEMP: r->SymbolWord = (uint32_t)o->TempNo; break;
    case IL_LIL_OPT_ID:
        r->LilSymbol = reinterpret_cast<uintptr_t>(o->Symbol);
        r->SymbolWord = (uint32_t)DFLOW_WHOLE_REGISTER << 10;
        break;
    case IL_LIL_OPT_TEMP:
        r->SymbolWord = (1u << 10) | ((uint32_t)DFLOW_WHOLE_REGISTER << 13);
        r->LilSymbol = (uint32_t)o->TempNo;
        break;
    case IL_OPT_REG: r->SymbolWord = (uint32_t)Obj_Reg(o) | ((uint32_t)Obj_RegPart(o) << 10); break;
    default: DFLOW_ERROR("参照テーブルでない");
    }
    r->LineNo = Dflow_CurrentLine;
    r->NumInRefBlock = -1;
    return n;
}

ILNode* Make_Ref_Node_Of_Object(Object* o, int32_t kind)
{
    if (!o)
        DFLOW_ERROR("objectがNULL");
    ILNode* n = New_Ref_Node(o);
    RP_SetKind(RP(n), kind);
    if (kind == REF_DEFINE || kind == REF_DEFINE_AND_USE)
        o->ObjectFlags &= ~OF_NoDefsInFunc;
    Add_Dangling_RefPoint(n);
    return n;
}

ILNode* Make_RefPoint_Of_Node(ILNode* node, int32_t kind, int32_t type)
{
    Object* o = Create_Object_Of_Node(node);
    if (!o)
        return nullptr;
    ILNode* ref = Make_Ref_Node_Of_Object(o, kind);
    RefPoint* r = RP(ref);
    if (type == TRUE_REF && o->Kind == OBJ_ARRAY)
        type = PARTIAL_REF;
    RP_SetType(r, type);
    if (type == TRUE_REF && kind == REF_DEFINE)
        r->RefFlagWord |= RF_IsKillingDef;
    const TypePair t = IL_GetNodeType(node);
    IL_SetNodeType(ref, t.Attribute, t.TypeCode);
    if (opt_dflow_ansi_alias && ((IL_Header(node) >> 17) & 1))
        o->RefFlags |= ORF_IsCompatibleWithAnyType;
    switch (IL_Kind(node)) {
    case IL_ARRAY_BASE_MEMBER:
    case IL_ARRAY_CAST:
    case IL_BYTE_INDEX:
    case IL_INDIRECT:
    case IL_MEMBER:
    case IL_SCALE_INDEX:
    case IL_SUBSCRIPT_INDEX:
    case IL_LOAD:
    case IL_STORE:
        IL_SetOp(node, 3, ref);
        IL_SetParent(ref, node);
        return ref;
    case IL_ID:
    case IL_TEMP:
    case IL_LIL_ID:
    case IL_LIL_TEMP:
    case IL_REG:
        if (IL_Kind(node) == IL_REG) {
            const uint32_t h = IL_Header(node);
            r->SymbolWord = ((h >> 10) & 0x3FF) | (((h >> 20) & 0xF) << 10);
        } else if (IL_Kind(node) == IL_LIL_ID) {
            /* the register the leaf must live in, and its part */
            const uint32_t w = (uint32_t)IL_Word32(node, 4);
            r->SymbolWord = (w & 0x3FF) | (((w >> 10) & 0xF) << 10);
        } else if (IL_Kind(node) == IL_LIL_TEMP) {
            const uint32_t w = (uint32_t)IL_Word32(node, 5);
            const uint32_t reg = w & 0x3FF;
            r->SymbolWord = reg | (1u << 10) | (((w >> 10) & 0xF) << 13);
            if (Is_Stack_Pointer_Register((int32_t)reg))
                o->ObjectFlags |= OF_IsGlobalObject;
        }
        IL_SwapNodes(node, ref);
        IL_SetParent(node, nullptr);
        IL_FreeNode(node);
        return ref;
    default: DFLOW_ERROR("参照テーブルをつける位置がわからない");
    }
}

void Set_Alias_RefPoint(ILNode* t, ILNode* a, int32_t alias_kind)
{
    RefPoint* tr = RP(t);
    RefPoint* ar = RP(a);
    if (!tr->Object)
        DFLOW_ERROR("参照点にオブジェクトが付いていない");
    tr->Object->ObjectFlags |= OF_HasAlias;
    tr->RefFlagWord |= RF_HasAlias;
    RP_SetType(ar, RP_Type(tr) == DUMMY_REF ? DUMMY_REF : ALIAS_REF);
    if (alias_kind == 0 || alias_kind == 2)
        ar->RefFlagWord |= RF_IsMustAlias;
    else if (alias_kind == 1) {
        ar->RefFlagWord |= RF_IsMayAlias;
        tr->RefFlagWord |= RF_HasMayAlias;
    } else
        DFLOW_ERROR("不正な別名種別");
    ar->TrueRefPoint = t;
    ar->AliasChain = tr->AliasChain;
    if (tr->AliasChain)
        RP(tr->AliasChain)->PrevAlias = a;
    tr->AliasChain = a;
    ar->PrevAlias = t;
}

void Add_Dangling_RefPoint(ILNode* ref)
{
    RefPoint* r = RP(ref);
    Object* o = r->Object;
    r->NextRef = o->DanglingRefPoints;
    if (o->DanglingRefPoints)
        RP(o->DanglingRefPoints)->PrevRef = ref;
    r->PrevRef = nullptr;
    o->DanglingRefPoints = ref;
    /* a dangling list is in the order of its stamps, the latest first */
    r->Serial = Dflow_NextRefPointSerial();
}

void Remove_Dangling_RefPoint(ILNode* ref)
{
    RefPoint* r = RP(ref);
    if (r->RefBlock)
        DFLOW_ERROR("参照ブロックについたまま");
    Object* o = r->Object;
    if (r->PrevRef)
        RP(r->PrevRef)->NextRef = r->NextRef;
    else if (o->DanglingRefPoints == ref)
        o->DanglingRefPoints = r->NextRef;
    if (r->NextRef)
        RP(r->NextRef)->PrevRef = r->PrevRef;
    r->NextRef = r->PrevRef = nullptr;
}

void Free_RefPoint_Record(ILNode* ref)
{
    RefPoint* r = RP(ref);
    if (!r)
        return;
    if ((r->Object && r->Object->DanglingRefPoints == ref) || r->NextRef || r->PrevRef)
        DFLOW_ERROR("まだチェインされている");
    IL_SetWordPtr(ref, IL_WORD_REFPOINT, nullptr);
    r->Object = nullptr;
    r->NextRef = refpoint_free;
    refpoint_free = reinterpret_cast<ILNode*>(r);
}

void Set_Attached_Ref_Flag(ILNode* ref)
{
    RefPoint* r = RP(ref);
    if (RP_Type(r) == ALIAS_REF || RP_Type(r) == DUMMY_REF) {
        r->RefFlagWord |= RF_IsAttachedRef;
        return;
    }
    ILNode* direct = IL_Parent(ref);
    ILNode* p = Dflow_ParentAboveLinks(ref);
    bool attached = false;
    if (p) {
        switch (IL_Kind(p)) {
        case IL_BARRIER:
        case IL_FORK: attached = true; break;
        case IL_BYTE_INDEX:
        case IL_CALL:
        case IL_INDIRECT:
        case IL_LIB_CALL:
        case IL_MEMBER:
        case IL_SCALE_INDEX:
        case IL_SUBSCRIPT_INDEX:
        case IL_MACHINE_CALL:
        case IL_LOAD:
        case IL_STORE:
        case IL_PREFETCH:
            attached = direct == p && IL_Shape(p) == IL_SHAPE_TERNARY && IL_Op(p, 3) == ref;
            break;
        default: break;
        }
    }
    if (attached)
        r->RefFlagWord |= RF_IsAttachedRef;
    else
        r->RefFlagWord &= ~RF_IsAttachedRef;
}

void Register_Call_Site(ILNode* call)
{
    if (!IL_Op(call, 3)) {
        ILNode* anchor = Make_Ref_Node_Of_Object(Dflow_SideEffectObject(),
                                                 Call_Has_Side_Effect(call) ? REF_DEFINE_AND_USE : REF_USE);
        RP_SetType(RP(anchor), DUMMY_REF);
        IL_SetOp(call, 3, anchor);
        IL_SetParent(anchor, call);
    }
    if (IL_Op(call, 1))
        Make_Dummy_Refs_Of_Args(call, IL_Op(call, 1));
    Make_Dummy_Refs_Of_Base_Symbols(call);
    if (opt_dflow_flush_mem_section_after_register_call_site > 0 && DflowMemSectionForSideEffect)
        FlushMemSection(DflowMemSectionForSideEffect);
}

/* --- reference-node editing -------------------------------------------------------------- */

/* Takes a reference node out of the data flow before the node is freed: its
 * dependences, aliases and argument dummy go with it, then it leaves its
 * RefBlock or dangling list and its record is recycled. */
void Unregister_RefPoint(ILNode* ref)
{
    /* without a function's data flow no node carries a RefPoint */
    if (!Dflow_FirstObject())
        return;
    RefPoint* r = RP(ref);
    if (!r || !r->Object)
        return;
    Delete_Dependences_Of_Node(ref);
    auto leave_chain = [&]() {
        /* the true reference's Object lacks an alias reference now: its next
         * re-analysis makes its alias references again */
        if (r->TrueRefPoint && RP(r->TrueRefPoint) && RP(r->TrueRefPoint)->Object)
            RP(r->TrueRefPoint)->Object->RefFlags &= ~ORF_IsAliasFree;
        ILNode* prev = r->PrevAlias;
        if (!prev && r->TrueRefPoint)
            for (ILNode* p = r->TrueRefPoint; p && !prev; p = RP(p)->AliasChain)
                if (RP(p)->AliasChain == ref)
                    prev = p;
        if (prev && RP(prev) && RP(prev)->AliasChain == ref)
            RP(prev)->AliasChain = r->AliasChain;
        if (r->AliasChain)
            RP(r->AliasChain)->PrevAlias = prev;
        r->AliasChain = nullptr;
        r->PrevAlias = nullptr;
    };
    switch (RP_Type(r)) {
    case TRUE_REF:
    case PARTIAL_REF: {
        /* aliases going with their true reference leave no reference short */
        const uint32_t complete = r->Object->RefFlags & ORF_IsAliasFree;
        while (ILNode* a = r->AliasChain) {
            IL_FreeNode(a);
            if (r->AliasChain == a) /* an alias that would not leave: cut it off */
                r->AliasChain = RP(a) ? RP(a)->AliasChain : nullptr;
        }
        r->Object->RefFlags |= complete;
        if (ILNode* d = r->ArgToDummyLink) {
            if (!RP(d) || !RP_Is(RP(d), RF_IsDummyForArg))
                DFLOW_ERROR("参照渡し引数のダミー参照でない");
            r->ArgToDummyLink = nullptr;
            RP(d)->DummyToArgLink = nullptr;
            IL_FreeNode(d);
        }
        break;
    }
    case ALIAS_REF:
        if (r->TrueRefPoint)
            leave_chain();
        else if (r->AliasChain)
            DFLOW_ERROR("実名のない別名チェインにある");
        break;
    case DUMMY_REF:
        if (!r->TrueRefPoint) {
            while (ILNode* a = r->AliasChain) {
                r->AliasChain = RP(a)->AliasChain;
                RP(a)->TrueRefPoint = nullptr;
                RP(a)->AliasChain = nullptr;
                RP(a)->PrevAlias = nullptr;
                IL_FreeNode(a);
            }
        } else {
            if (r->PrevAlias == ref)
                DFLOW_ERROR("別名チェインが変");
            leave_chain();
        }
        if (ILNode* arg = r->DummyToArgLink) {
            if (RP(arg))
                RP(arg)->ArgToDummyLink = nullptr;
            r->DummyToArgLink = nullptr;
        }
        break;
    default: DFLOW_ERROR("参照の確度が変");
    }
    if (r->RefBlock)
        Detach_RefPoint_From_RefBlock(ref, Dflow_ImmediateUpdates);
    Remove_Dangling_RefPoint(ref);
    Free_RefPoint_Record(ref);
}

void Unregister_RefPoint_Of_Node(ILNode* node)
{
    if (Dflow_FirstObject() && Dflow_IsRefNode(node))
        Unregister_RefPoint(node);
}

ILNode* Copy_RefPoints_Of_Tree(ILNode* node)
{
    if (!Dflow_FirstObject() || !Dflow_IsRefNode(node) || !RP(node)) {
        ILNode* c = IL_NewNode(IL_Kind(node));
        std::memcpy(IL_Raw(c), IL_Raw(node), (size_t)(IL_BlockBytes(IL_Kind(node)) - 8 * IL_SlotCount(IL_Kind(node))));
        IL_SetWord(c, IL_WORD_REFPOINT, 0);
        return c;
    }
    return Copy_Ref_Node(node);
}

ILNode* Copy_Tree_With_Dflow_Info(ILNode* node)
{
    if (Dflow_FirstObject() && Dflow_IsRefNode(node) && RP(node))
        return Copy_Ref_Node_With_Dflow_Info(node);
    return Copy_RefPoints_Of_Tree(node);
}

namespace {

/* The node manager keeps the reference points in step through these; they
 * are installed before any unit is read, whatever phase runs first. */
[[maybe_unused]] const bool ref_point_hooks_installed = [] {
    IL_InstallRefPointHooks({Unregister_RefPoint, Copy_RefPoints_Of_Tree, Copy_Tree_With_Dflow_Info,
                             Copy_RefPoint_Info_Of_Node, Detach_RefPoints_Of_Tree});
    return true;
}();

} // namespace
