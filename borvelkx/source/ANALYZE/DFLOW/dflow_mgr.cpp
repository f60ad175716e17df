/*
 * Registration of references.  Whenever a statement tree is built or changed,
 * Register_RefPoints_Of_Tree walks it, decides from each node's context whether
 * it names storage and how (defined, used, both, address taken; whole or part),
 * turns plain leaves into reference nodes, hangs reference nodes on memory
 * accesses and calls, and puts every reference into the RefBlock of its Object
 * in its block, with its alias references.  References already registered are
 * only re-decided, so registering a tree twice connects nothing twice.
 */
#include <algorithm>
#include <cstdlib>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_stat.h"
#include "BackMain/commandline.h"
#include "IL_Tree/il_walk.h"
#include "MD/gra_reg_effect.h"
#include "MilGen/bit_region.h"
#include "Option/kx_option.h"


// Keeps the reference records of a function in step with its trees, from the first registration
// until after register allocation. Registration walks down a tree, and at each leaf or access
// Get_Ref_Kind_Of_Node climbs back up to see how the value is used; detaching takes the opposite
// way and leaves references dangling until they are registered again. The globals here steer both:
// while Dflow_IsActive is 0, references are made but not put into RefBlocks. The Update_Dflow
// functions are steps tied to phases, run around LIL generation and then before, inside and after
// allocation.
int32_t Dflow_IsActive;
int32_t Dflow_IsMilLevel = 1;
int32_t Dflow_SideEffectsRegistered;
int32_t Dflow_RegistersTracked;
int32_t Dflow_ImmediateUpdates = 1;
int32_t Dflow_InitialConnectionDone;
int32_t Dflow_InSetUp;
int32_t Dflow_InSetUpWalk;
int32_t Dflow_RegisterAllocationPhase;
int32_t Dflow_CurrentLine = -1;

namespace {

// These two carry state between functions. Get_Ref_Kind_Of_Node resets by_reference_argument_seen
// at every call and sets it for an argument passed by address, so it must be read before the next
// call. The other one is off while operand 1 of a call is walked.
int32_t by_reference_dummies_on = 1;
int32_t by_reference_argument_seen;
/* between the start and the end of a deferred update */
bool deferred_update;

// Bits of word 3 of an argument node, tested together when the kind of reference is decided.
enum { ARG_IS_PASSED_BY_REF = 1, ARG_IS_USED = 2, ARG_IS_DEFD = 4, ARG_DEFER = 32 };

// Tells whether C is the given operand of P. The operand count comes from the node's shape, so
// asking for operand 3 of a binary node gives false and does not read a word that is no operand.
bool at(const ILNode* p, int operand, const ILNode* c)
{
    const int shape = IL_Shape(p);
    const int count = shape == IL_SHAPE_UNARY ? 1 : shape == IL_SHAPE_BINARY ? 2 : shape == IL_SHAPE_TERNARY ? 3 : 0;
    return operand <= count && IL_Op(p, operand) == c;
}

// An alias reference takes its block from the true reference it belongs to; a true reference is
// looked up by its own node.
BBlock* block_of_ref(ILNode* n)
{
    const RefPoint* r = RP(n);
    return IL_GetBBlockOfNode(r->TrueRefPoint ? r->TrueRefPoint : n);
}

// Does nothing, without an error, when the analysis is inactive or the node's block is outside the
// current scope. Callers therefore test RefBlock afterwards to learn whether the reference was
// connected.
void connect_in_block(ILNode* ref)
{
    if (!Dflow_IsActive)
        return;
    BBlock* b = block_of_ref(ref);
    if (!b || !b->Ext || b->Ext->BelongingScope != current_scope)
        return;
    Connect_RefPoint_To_RefBlock(ref, Get_RefBlock_Of_Object(RP(ref)->Object, b));
}

void register_children(ILNode* t)
{
    if (!IL_HasWalkableShape(t))
        DFLOW_ERROR("ILツリーが壊れている");
    IL_ForEachChild(t, [](ILNode* c) { Register_RefPoints_Of_Tree(c); });
}

/* A plain leaf or an access without reference: makes and connects its reference. */
void register_new(ILNode* t)
{
    int32_t kind, partial;
    // A zero result means that the context names no storage, such as a member name or the function
    // symbol of a direct call, so no reference is made.
    if (!Get_Ref_Kind_Of_Node(t, &kind, &partial))
        return;
    ILNode* r = Make_RefPoint_Of_Node(t, kind, partial ? PARTIAL_REF : TRUE_REF);
    if (!r)
        return;
    if (IL_Kind(r) == IL_LIL_OPT_TEMP)
        Mark_LIL_Temp_Object(r);
    connect_in_block(r);
    // The aliases follow only when the true reference got a RefBlock, because
    // Register_Alias_RefPoints stops with an error without one.
    if (RP(r)->RefBlock)
        Register_Alias_RefPoints(r);
}

/* An existing reference node: its kind is decided again and it is connected. */
void register_ref(ILNode* t)
{
    RefPoint* r = RP(t);
    if (!r)
        return;
    if (IL_Kind(t) == IL_LIL_OPT_TEMP)
        Mark_LIL_Temp_Object(t);
    // An alias reference has TrueRefPoint set, while a true reference stands for itself.
    ILNode* true_ref = r->TrueRefPoint ? r->TrueRefPoint : t;
    // Only an explicit true reference is decided from its context. Side-effect, implicit and alias
    // references keep the kind they were given, since their place in the tree does not tell it.
    if (RP(true_ref)->Object != Dflow_SideEffectObject() && !RP_Is(r, RF_IsImplicitRef) && !r->TrueRefPoint) {
        // A reference hung on an access sits below that access, so the climb has to start at the
        // access. A reference that replaced a leaf starts at itself.
        ILNode* d = RP_Is(RP(true_ref), RF_IsAttachedRef) ? Dflow_ParentAboveLinks(true_ref) : true_ref;
        if (!d)
            DFLOW_ERROR("参照点となるノードがない");
        int32_t k, partial;
        if (Get_Ref_Kind_Of_Node(d, &k, &partial)) {
            RP_SetKind(r, k);
            // The aliases name storage touched by the same access, so they take over its kind.
            for (ILNode* a = r->AliasChain; a; a = RP(a)->AliasChain)
                RP_SetKind(RP(a), k);
            // A definition of the whole object kills earlier definitions and one of a part does
            // not. A use or an address never kills, so a flag left from an earlier kind is taken
            // off; for define-and-use it stays as it was.
            switch (k) {
            case REF_DEFINE:
                if (RP_Type(r) == TRUE_REF)
                    r->RefFlagWord |= RF_IsKillingDef;
                else if (RP_Type(r) == PARTIAL_REF)
                    r->RefFlagWord &= ~RF_IsKillingDef;
                break;
            case REF_USE:
            case REF_ADDRESS: r->RefFlagWord &= ~RF_IsKillingDef; break;
            case REF_DEFINE_AND_USE: break;
            default: DFLOW_ERROR("参照の種類が変");
            }
            // The flag was set by the Get_Ref_Kind_Of_Node call above. The test of ArgToDummyLink
            // keeps a second registration from making a second dummy for the same argument.
            if (by_reference_argument_seen && by_reference_dummies_on && !r->ArgToDummyLink)
                Make_Dummy_Ref_Of_Ref_Arg(t);
        }
    }
    // An alias reference connects itself alone; walking its AliasChain is left to the registration
    // of its true reference.
    if (r->TrueRefPoint) {
        connect_in_block(t);
        return;
    }
    connect_in_block(t);
    if (r->RefBlock)
        Register_Alias_RefPoints(t);
}

} // namespace

// Climbs from the node until an ancestor settles how the value is used. Returns 1 with kind set,
// or 0 when there is no reference. Partial is collected on the way: for an ID under a BITFIELD
// that is operand 1 of a BIT_ASSIGN, the BITFIELD sets partial and climbs on, and the BIT_ASSIGN
// answers REF_DEFINE.
int Get_Ref_Kind_Of_Node(ILNode* node, int32_t* kind, int32_t* partial)
{
    *kind = REF_UNKNOWN;
    *partial = 0;
    by_reference_argument_seen = 0;
    ILNode* c = node;
    for (;;) {
        ILNode* p = Dflow_ParentAboveLinks(c);
        // The top of the tree was reached and no ancestor uses the value, so there is no
        // reference.
        if (!p)
            return 0;
        const int32_t pk = IL_Kind(p);
        switch (pk) {
        case IL_ADDRESS:
        case IL_BASE_ADDRESS: *kind = REF_ADDRESS; return 1;
        case IL_ARG: {
            const int32_t flags = IL_Word32(p, 3);
            // Flags 35 (1 + 2 + 32) mean by reference, used and deferred, and give REF_USE. Flags
            // 39 add the defined bit 4 and give REF_ADDRESS, as do flags 3, where the deferred bit
            // is missing.
            if (flags & ARG_IS_PASSED_BY_REF) {
                if ((flags & ARG_DEFER) && (flags & ARG_IS_USED) && !(flags & ARG_IS_DEFD)) {
                    *kind = REF_USE;
                } else {
                    *kind = REF_ADDRESS;
                    by_reference_argument_seen = 1;
                }
            } else {
                *kind = REF_USE;
            }
            return 1;
        }
        case IL_PARAM:
            if (IL_Word32(p, 3) & ARG_IS_PASSED_BY_REF) {
                *kind = REF_ADDRESS;
                by_reference_argument_seen = 1;
            } else {
                *kind = REF_USE;
            }
            return 1;
        case IL_ARRAY_BASE_MEMBER:
            // Operand 2 yields no reference here; the other operands count as taking the address.
            if (at(p, 2, c))
                return 0;
            *kind = REF_ADDRESS;
            return 1;
        case IL_ARRAY_CAST:
        case IL_INDIRECT:
        case IL_MEMBER:
            // Operand 1 is evaluated to find the storage, so it is a use even when the access as a
            // whole is being stored to.
            if (at(p, 1, c)) {
                *kind = REF_USE;
                return 1;
            }
            // Operand 2 names no storage of its own. Operand 3, the reference of the access, falls
            // through to the climb and gets its kind from what is done with the access.
            if (at(p, 2, c))
                return 0;
            break;
        case IL_BYTE_INDEX:
        case IL_SCALE_INDEX:
        case IL_SUBSCRIPT_INDEX:
        case IL_LIL_MEM:
            // Base and index are read to form the address whatever happens to the element. Only
            // operand 3, the reference of the element, climbs on.
            if (at(p, 1, c) || at(p, 2, c)) {
                *kind = REF_USE;
                return 1;
            }
            break;
        case IL_ASSIGN:
        case IL_STR_ASSIGN:
        // The left side is defined and the right side is used.
        case IL_LIL_ASSIGN: *kind = at(p, 1, c) ? REF_DEFINE : REF_USE; return 1;
        case IL_BIT_ASSIGN:
            *kind = at(p, 1, c) ? REF_DEFINE : REF_USE;
            *partial = 1;
            return 1;
        case IL_BITFIELD: *partial = 1; break;
        case IL_SUBSTR:
            // Operand 1 is the string itself, so the access covers part of it and the climb goes
            // on to find whether it is read or written. The other operands are values that are
            // merely read.
            if (at(p, 1, c)) {
                *partial = 1;
                break;
            }
            *kind = REF_USE;
            return 1;
        // A store defines what its operand 3 refers to; its other operands, such as the address
        // and the value, are read.
        case IL_STORE:
        case IL_POSTSTORE:
            *kind = IL_Shape(p) == IL_SHAPE_TERNARY && at(p, 3, c) ? REF_DEFINE : REF_USE;
            return 1;
        // What such a node does to the storage at operand 3 is taken as both reading and writing,
        // so no definition before it looks dead.
        case IL_MEM_DIRECT:
        case IL_SYS_CODE:
            *kind = IL_Shape(p) == IL_SHAPE_TERNARY && at(p, 3, c) ? REF_DEFINE_AND_USE : REF_USE;
            return 1;
        case IL_CALL:
        case IL_LIB_CALL:
        case IL_MACHINE_CALL:
            if (at(p, 2, c)) {
                if ((IL_Kind(c) == IL_OPT_ID || IL_Kind(c) == IL_LIL_OPT_ID || IL_Kind(c) == IL_ID) ) {
                    // A plain ID carries its symbol itself, while a reference node is asked
                    // through its Object. A missing record or Object gives null, and the callee
                    // then counts as a use.
                    const DictSymbol* s = IL_Kind(c) == IL_ID ? IL_WordPtr<DictSymbol>(c, IL_WORD_SYMBOL)
                                                              : RP(c) && RP(c)->Object ? RP(c)->Object->Symbol
                                                                                       : nullptr;
                    // A function called by its name is not storage. A variable that holds the
                    // address of a function is read, and falls to REF_USE below.
                    if (s && Sym_Kind(s) == KIND_FUNCTION)
                        return 0;
                }
                *kind = REF_USE;
                return 1;
            }
            DFLOW_ERROR("参照の種類がわからない");
        case IL_ENTRY_INFO:
            if (opt_dflow_ppc && Dflow_IsRefNode(c)) {
                *kind = REF_DEFINE;
                return 1;
            }
            return 0;
        case IL_CASE_LABEL:
        case IL_CASE_LIST:
        case IL_LABEL_REF:
        case IL_BRANCH_ENTRY_LIST:
        case IL_LIL_LABEL_DEF:
        case IL_STMT_HEAD:
        case IL_LIL_STMT_HEAD:
            // The statement heads share the case list with the label nodes but differ in the
            // answer, so they are picked out here.
            if (pk == IL_STMT_HEAD || pk == IL_LIL_STMT_HEAD) {
                *kind = REF_USE; /* a bare expression statement reads its value */
                return 1;
            }
            return 0;
        // These nodes only group or convert a value, so its use is decided by what stands above
        // them.
        case IL_MIL_PAIR:
        case IL_TYPE_CAST:
        case IL_PAIR:
        case IL_COMBINE:
        case IL_MULTIPLE: break;
        // A node not listed above is taken to read its operands, so a new node kind that writes an
        // operand needs its own case here.
        default: *kind = REF_USE; return 1;
        }
        // The node just passed becomes the child for the next round, so the operand tests above
        // always ask about a direct child of P.
        c = p;
    }
}

// Sets properties of the Object that follow from the register number of a LIL temporary. It may
// run more than once on a node, since each branch gives the same result again.
void Mark_LIL_Temp_Object(ILNode* ref)
{
    if (IL_Kind(ref) != IL_LIL_OPT_TEMP)
        return;
    RefPoint* r = RP(ref);
    Object* o = r->Object;
    // The register number is in the low ten bits of the symbol word.
    const int32_t reg = (int32_t)(r->SymbolWord & 0x3FF);
    if (reg == 16)
        o->ObjectFlags |= OF_IsGlobalObject;
    else if ((reg >= 52 && reg <= 55) || (reg >= 57 && reg <= 59) || (reg == 56 && opt_dflow_unoptimizable_for_gbr_temp))
        o->AnalysisLevel = UNOPTIMIZABLE;
    else if (reg == 19 || reg == 20)
        o->LocationFlags = (o->LocationFlags & ~OLF_RegMask) | (uint32_t)reg;
}

void Register_Alias_RefPoints(ILNode* true_ref)
{
    if (!Dflow_IsActive)
        return;
    RefPoint* r = RP(true_ref);
    if (!r->RefBlock)
        DFLOW_ERROR("実名参照テーブルが参照ブロックに接続されていない");
    // The aliases go into RefBlocks of the block of the true reference, each into the one of its
    // own Object.
    BBlock* b = r->RefBlock->BBlock;
    /* the next alias is taken first: a dummy an omitted RefBlock stands for
     * is freed when it is connected */
    for (ILNode* a = r->AliasChain; a;) {
        ILNode* next = RP(a)->AliasChain;
        Connect_RefPoint_To_RefBlock(a, Get_RefBlock_Of_Object(RP(a)->Object, b));
        a = next;
    }
}

// Connects a call with what it may touch. The operand 3 list is registered first so that its
// references are in place for the updates, and again at the end so that references the updates
// added are connected too. Registering it twice is harmless, because references already there are
// only decided again.
void Register_Call_References(ILNode* call)
{
    Register_Call_Site(call);
    if (Dflow_SideEffectsRegistered && IL_GetBBlockOfNode(call)) {
        Register_RefPoints_Of_Tree(IL_Op(call, 3));
        if (Dflow_IsActive)
            Update_Side_Effects_Of_Call(call);
        if (Dflow_RegistersTracked)
            Make_Register_Side_Effects_Of_Call(call);
    }
    Register_RefPoints_Of_Tree(IL_Op(call, 3));
}

namespace {

/* An access carries its reference at operand 3: the function's set-up walk
 * asks it of every access of memory, a later registration of the loads
 * and stores. */
void check_access_reference(const ILNode* t)
{
    if (IL_Op(t, 3))
        return;
    const int32_t k = IL_Kind(t);
    if (Dflow_InSetUpWalk)
        DFLOW_ERROR(k == IL_LOAD || k == IL_STORE || k == IL_LIL_MEM ? "参照テーブルのないLD/ST/LIL_MEM"
                                                                     : "参照テーブルのないMEM_DIRECT/LIL_MAC/SYS_CODE");
    if (k == IL_LOAD || k == IL_STORE)
        DFLOW_ERROR("参照テーブルのないLD/ST");
}

/* The registrations under way: the nodes of a tree are in its root's block,
 * which is checked once for the tree rather than by a climb to the
 * statement from every node (n * n steps for a tree n deep). */
int trees_registering;

// Counts the registrations in progress for as long as it lives, so the count also falls on an
// early return. Copying is ruled out because a copy would lower the count once more than it was
// raised.
struct TreeRegistering {
    TreeRegistering() { ++trees_registering; }
    ~TreeRegistering() { --trees_registering; }
    TreeRegistering(const TreeRegistering&) = delete;
    TreeRegistering& operator=(const TreeRegistering&) = delete;
};

} // namespace

// Registers a tree from this node down. Access nodes get their operands registered before their
// own reference, calls and forks have side effects to add, and nodes without a case only pass the
// walk on to their children. May be called again on a tree that is already registered.
void Register_RefPoints_Of_Tree(ILNode* t)
{
    // The call is a no-op without an active function analysis, without a tree, or before the first
    // Object exists, so callers may pass an empty operand.
    if (!function_analysis_active || !t || !Dflow_FirstObject())
        return;
    // Only the outermost call makes this check; nested calls find the counter above 0. A tree not
    // yet in any block passes.
    if (Dflow_IsActive && trees_registering == 0) {
        BBlock* b = IL_GetBBlockOfNode(t);
        if (b && (!b->Ext || !b->Ext->BelongingScope))
            DFLOW_ERROR("スコープ外の基本ブロック");
    }
    const TreeRegistering registering;
    switch (IL_Kind(t)) {
    case IL_BYTE_INDEX:
    case IL_INDIRECT:
    case IL_MEMBER:
    case IL_SCALE_INDEX:
    case IL_SUBSCRIPT_INDEX:
        // During the set-up walk a subscripted element may be replaced by another node. That node
        // is connected and the walk ends here, so the old subtree's operands are not registered.
        if (Dflow_InSetUpWalk && IL_Kind(t) == IL_SUBSCRIPT_INDEX && Dflow_Common_Element_Replacement_On())
            if (ILNode* r = Dflow_Replace_Common_Element(t)) {
                connect_in_block(r);
                return;
            }
        Register_RefPoints_Of_Tree(IL_Op(t, 1));
        Register_RefPoints_Of_Tree(IL_Op(t, 2));
        if (!IL_Op(t, 3)) {
            register_new(t);
        } else {
            ILNode* r = IL_Op(t, 3);
            // Only a reference node or a pair of them may stand at operand 3; anything else means
            // the tree is damaged.
            if (IL_Kind(r) != IL_OPT_ID && IL_Kind(r) != IL_LIL_OPT_ID && IL_Kind(r) != IL_MIL_PAIR)
                DFLOW_ERROR("参照テーブルでない");
            Register_RefPoints_Of_Tree(r);
        }
        return;
    case IL_CALL:
    case IL_LIB_CALL:
    case IL_MACHINE_CALL:
        // With dummies switched off, register_ref makes no dummy reference for by-reference
        // arguments found while operand 1 is walked. The switch goes back on before the callee at
        // operand 2 is walked.
        by_reference_dummies_on = 0;
        Register_RefPoints_Of_Tree(IL_Op(t, 1));
        by_reference_dummies_on = 1;
        Register_RefPoints_Of_Tree(IL_Op(t, 2));
        Register_Call_References(t);
        return;
    case IL_CONST:
        // A constant kept in memory needs an Object but gets no reference; other constants need
        // neither.
        if (Is_Memory_Constant(t))
            Create_Object_Of_Node(t);
        return;
    case IL_FORK:
        // As with a call, the list at operand 2 is registered before the side effects are made,
        // and again to connect what they added.
        if (Dflow_SideEffectsRegistered) {
            Register_RefPoints_Of_Tree(IL_Op(t, 2));
            if (Dflow_IsActive) {
                Make_Side_Effects_Of_Fork(t);
                Register_RefPoints_Of_Tree(IL_Op(t, 2));
            }
        }
        return;
    case IL_ID:
    case IL_LIL_ID:
        // A symbol that stands for no Object is passed over without a reference.
        if (Is_Object_Symbol(IL_WordPtr<DictSymbol>(t, IL_WORD_SYMBOL)))
            register_new(t);
        return;
    case IL_TEMP:
    case IL_LIL_TEMP: register_new(t); return;
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_OPT_REG: register_ref(t); return;
    case IL_COMBINE:
        // The first pass makes sure the children have references to mark. Marking detaches them
        // from their RefBlocks, and the second pass connects them again with the combine flags
        // set.
        register_children(t);
        Mark_Combine_Children(t);
        register_children(t);
        return;
    case IL_LOAD:
    case IL_STORE:
    case IL_LIL_MEM:
    case IL_MEM_DIRECT:
    case IL_LIL_MAC:
    case IL_SYS_CODE:
        check_access_reference(t);
        register_children(t);
        return;
    default: register_children(t); return;
    }
}

// Registers the references of the current scope that wait outside any RefBlock. The two Object
// callbacks are empty because only the references matter here.
void RegisterRefBlock(void)
{
    const Dflow_ScopeRefs in_scope(current_scope);
    in_scope.ForEachDangling([](Object*) {}, [](ILNode* n, BBlock*) { Register_RefPoints_Of_Tree(n); },
                             [](Object*) {});
}

namespace {
// Passes the position from Mark_Combine_Children to the walk's callback, which receives nothing
// but the node; nonzero while the first child is walked.
int combine_mark;
void mark_combined(ILNode* n)
{
    const int32_t k = IL_Kind(n);
    if (k != IL_LIL_OPT_ID && k != IL_LIL_OPT_TEMP && k != IL_OPT_REG)
        return;
    // Detaching comes first because it clears both combine flags; marks set before it would be
    // lost.
    Detach_Ref_Node_And_Aliases(n);
    // The chain starts at the node itself, so the reference and its aliases get the same marks.
    for (ILNode* a = n; a; a = RP(a)->AliasChain) {
        RP(a)->RefFlagWord |= RF_IsCombined;
        if (combine_mark)
            RP(a)->RefFlagWord |= RF_IsFirstExpOfCombine;
        else
            RP(a)->RefFlagWord &= ~RF_IsFirstExpOfCombine;
    }
}
} // namespace

void Mark_Combine_Children(ILNode* k)
{
    int i = 0;
    for (ILNode* e = IL_ListFirst(k); e; e = IL_NextElement(e), ++i) {
        // Four children are the limit: the check fails at index 4, before the fifth is marked.
        if (i >= 4)
            DFLOW_ERROR("COMBINEの子が5個以上ある");
        combine_mark = i == 0;
        IL_WalkTreePostOrder(e, mark_combined);
    }
}

// Takes a reference out of its RefBlock, and with a true reference its aliases as well. A node
// without a record is left alone, so plain leaves may be passed.
void Detach_Ref_Node_And_Aliases(ILNode* ref)
{
    RefPoint* r = RP(ref);
    if (!r)
        return;
    // While the dataflow is fragile the Object is noted for a new analysis before its reference
    // leaves.
    if (Dflow_DataflowIsFragile())
        RegisterObjectToReanalyze(r->Object);
    /* a call leaving its block takes the dummies its block's omitted
     * RefBlocks stand for along */
    if (opt_dflow_save_memory && r->Object == Dflow_SideEffectObject())
        if (ILNode* call = Dflow_ParentAboveLinks(r->TrueRefPoint ? r->TrueRefPoint : ref))
            if (IL_Kind(call) == IL_CALL || IL_Kind(call) == IL_LIB_CALL || IL_Kind(call) == IL_MACHINE_CALL)
                Restore_Omitted_Dummy_Refs_Of_Call(call);
    Detach_RefPoint_From_RefBlock(ref, 1);
    // An alias reference goes out alone. The chain is followed only from the true reference, which
    // owns it.
    if (!r->TrueRefPoint)
        for (ILNode* a = r->AliasChain; a; a = RP(a)->AliasChain)
            Detach_RefPoint_From_RefBlock(a, 1);
}

namespace {
void detach_true_ref(ILNode* n)
{
    // Alias references are skipped, as they leave together with their true reference.
    if (Dflow_IsRefNode(n) && RP(n) && !RP(n)->TrueRefPoint)
        Detach_Ref_Node_And_Aliases(n);
}
} // namespace

/* A statement about to move to another block: its references leave their
 * RefBlocks and wait, with their records, until registration connects them in
 * the new block. */
void Detach_RefPoints_Of_Tree(ILNode* tree)
{
    if (tree && Dflow_FirstObject())
        IL_WalkTreePostOrder(tree, detach_true_ref);
}

// Unlinks one reference and puts it on the dangling list. With update set, the RefBlock is brought
// up to date or deleted when empty; with update 0 it stays marked changed, and the caller has to
// refresh it later, as Refresh_RefBlocks_Of_Object does.
void Detach_RefPoint_From_RefBlock(ILNode* ref, int update)
{
    if (opt_dflow_test)
        Dflow_Test_Check_RefPoint_Chains();
    RefPoint* r = RP(ref);
    // The statement and the combine marks belong to the old place, so they are dropped even for a
    // reference that is in no RefBlock.
    r->StmtInfo = nullptr;
    r->RefFlagWord &= ~(RF_IsCombined | RF_IsFirstExpOfCombine);
    RefBlock* b = r->RefBlock;
    if (!b)
        return;
    // Asked before anything is unlinked, since the changes below mark the RefBlock as changed.
    // Only a summary that was current can be corrected by the small update further down.
    const bool was_current = RefBlock_Summary_Is_Current(b);
    // The neighbours are kept because the reference's own links are cleared below, while the small
    // update still needs the place it had.
    ILNode* const prev = r->PrevRef;
    ILNode* const next = r->NextRef;
    if (b->FirstRefPoint == ref) {
        if (r->NextRef == ref)
            DFLOW_ERROR("参照テーブルチェインが巡回している");
        b->FirstRefPoint = r->NextRef;
    }
    if (b->LastRefPoint == ref)
        b->LastRefPoint = r->PrevRef;
    if (b->LatestRefPoint == ref)
        b->LatestRefPoint = nullptr;
    if (r->PrevRef) {
        if (RP(r->PrevRef)->NextRef != ref)
            DFLOW_ERROR("参照テーブルチェインが変");
        RP(r->PrevRef)->NextRef = r->NextRef;
    }
    if (r->NextRef) {
        if (RP(r->NextRef)->PrevRef != ref)
            DFLOW_ERROR("参照テーブルチェインが変");
        RP(r->NextRef)->PrevRef = r->PrevRef;
    }
    // Both links must be empty before the reference goes on the dangling list, which is chained
    // through NextRef as well.
    r->NextRef = r->PrevRef = nullptr;
    r->RefBlock = nullptr;
    Dflow_Note_RefPoint_Left_RefBlock(b, ref);
    Add_Dangling_RefPoint(ref);
    b->RefBlockFlags |= RBF_IsChanged;
    Mark_RefBlock_Changed(b);
    // The reaching definitions of the Object were worked out with this reference in place, so they
    // no longer hold.
    r->Object->RefFlags &= ~ORF_ReachingDefsAreValid;
    if (update) {
        // An empty RefBlock is deleted. Otherwise the small update is tried when the old summary
        // was current, and the full one runs when it was not or when the small one reports
        // failure.
        if (!b->FirstRefPoint)
            Delete_RefBlock(b);
        else if (!was_current || !Update_RefBlock_By_Change(b, r, -1, prev, next))
            Update_RefBlock_Fully(b);
        if (opt_dflow_test)
            Dflow_Test_Check_RefPoint_Chains();
    }
}

// Takes an empty RefBlock out of two chains, that of its Object and that of its basic block, and
// frees it. Does nothing for null or while the analysis is inactive; a RefBlock that still has
// references is an error.
void Delete_RefBlock(RefBlock* b)
{
    if (!b || !Dflow_IsActive)
        return;
    if (b->FirstRefPoint)
        DFLOW_ERROR("参照テーブルのある参照ブロックを削除しようとした");
    Object* o = b->Object;
    if (b->PrevRefBlockOfObject)
        b->PrevRefBlockOfObject->NextRefBlockOfObject = b->NextRefBlockOfObject;
    else if (o->RefBlocks == b)
        o->RefBlocks = b->NextRefBlockOfObject;
    if (b->NextRefBlockOfObject)
        b->NextRefBlockOfObject->PrevRefBlockOfObject = b->PrevRefBlockOfObject;
    ExtendedBBlock* x = b->BBlock->Ext;
    if (b->PrevRefBlockInBB)
        b->PrevRefBlockInBB->NextRefBlockInBB = b->NextRefBlockInBB;
    else if (x->RefBlockChain == b)
        x->RefBlockChain = b->NextRefBlockInBB;
    if (b->NextRefBlockInBB)
        b->NextRefBlockInBB->PrevRefBlockInBB = b->PrevRefBlockInBB;
    // RefBlocks marked as omitted stand for dummies of the block's side effects, so they go when
    // the side-effect RefBlock goes. B is already off the chain here, and next is read before the
    // nested call can free the entry.
    if (o == Dflow_SideEffectObject())
        for (auto* rb = static_cast<RefBlock*>(x->RefBlockChain); rb;) {
            RefBlock* next = rb->NextRefBlockInBB;
            if (RB_Is(rb, RBF_RefPointIsOmitted))
                Delete_RefBlock(rb);
            rb = next;
        }
    Free_RefBlock(b);
}

// Rebuilds the summaries of an Object's RefBlocks and deletes dummy ones that have become empty.
// With register_flag set, the Object is noted for a new analysis, but only if one of its RefBlocks
// was marked changed.
void Refresh_RefBlocks_Of_Object(Object* o, int register_flag)
{
    // Set on the assumption that there are no definitions; the dangling references below can take
    // it back.
    o->ObjectFlags |= OF_NoDefsInFunc;
    bool changed = false;
    for (RefBlock* b = o->RefBlocks; b;) {
        // Read first, because the RefBlock may be freed in this round.
        RefBlock* next = b->NextRefBlockOfObject;
        if (RB_Is(b, RBF_IsChanged)) {
            b->RefBlockFlags &= ~RBF_IsChanged;
            changed = true;
        }
        if (RB_Kind(b) == DUMMY_REFBLOCK && !b->FirstRefPoint)
            Delete_RefBlock(b);
        else
            Update_RefBlock_Fully(b);
        b = next;
    }
    // References outside any RefBlock are missed by the loop above, yet a definition among them
    // still counts. The loop stops at the first one.
    for (ILNode* n = o->DanglingRefPoints; n && Obj_Is(o, OF_NoDefsInFunc); n = RP(n)->NextRef)
        if (RP_IsDef(RP(n)))
            o->ObjectFlags &= ~OF_NoDefsInFunc;
    if (changed && register_flag)
        RegisterObjectToReanalyze(o);
}

bool Dflow_DataflowIsFragile(void) { return opt_dflow_dataflow_is_fragile || deferred_update; }

// Opens a stretch in which updates are put off and the dataflow counts as fragile. It is a plain
// switch and not a counter, so pairs do not nest: the first end closes the stretch.
void Dflow_Begin_Deferred_Update(void)
{
    Dflow_ImmediateUpdates = 0;
    deferred_update = true;
}

void Dflow_End_Deferred_Update(void)
{
    // Both switches go back before the refresh, so that the functions it calls work under normal
    // conditions again.
    deferred_update = false;
    Dflow_ImmediateUpdates = 1;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        Refresh_RefBlocks_Of_Object(o, 1);
}

// Also refreshes the RefBlock, whose summary depends on the kinds of its references. A dangling
// reference has no summary to refresh.
void Set_RefPoint_Kind(ILNode* ref, int32_t kind)
{
    RP_SetKind(RP(ref), kind);
    if (RP(ref)->RefBlock)
        Update_RefBlock_Fully(RP(ref)->RefBlock);
}

// Leaves the RefBlock's summary as it is, for a caller that refreshes it itself. A definition
// still takes off the no-definitions flag of the Object, since that flag would otherwise be wrong
// until then.
void Set_RefPoint_Kind_Only(ILNode* ref, int32_t kind)
{
    RP_SetKind(RP(ref), kind);
    if (kind == REF_DEFINE || kind == REF_DEFINE_AND_USE)
        RP(ref)->Object->ObjectFlags &= ~OF_NoDefsInFunc;
}

// Finds the RefBlock of an Object in a block, or null. The hash is used when its option is on and
// the block has one; otherwise the block's chain is searched.
RefBlock* Get_RefBlock_In_BBlock(BBlock* b, const Object* o)
{
    if (!b->Ext)
        return nullptr;
    const auto* d = static_cast<BBlockDflow*>(b->Ext->Ext_Analyze);
    if (opt_dflow_find_refblock_with_object_hash && d && d->ObjectHash) {
        auto* rb = reinterpret_cast<RefBlock*>(HashLookup(d->ObjectHash, (HashWord)o));
        // The check searches the chain as well and compares, so it costs the time the hash saves.
        // A RefBlock missing from the hash is found this way too.
        if (opt_dflow_check_object_hash) {
            RefBlock* w = static_cast<RefBlock*>(b->Ext->RefBlockChain);
            while (w && w->Object != o)
                w = w->NextRefBlockInBB;
            if (w != rb)
                DFLOW_ERROR("オブジェクトハッシュの内容が不正");
        }
        return rb;
    }
    for (auto* rb = static_cast<RefBlock*>(b->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB)
        if (rb->Object == o)
            return rb;
    return nullptr;
}

// Weighs the references of a tree by the size of their type instead of counting nodes. An 8-byte
// integer counts 1 in 64-bit mode and 2 otherwise, and a COMPLEX_32 counts 4. Dummy references add
// nothing, but their children are still visited.
int32_t Count_RefPoints_Of_Tree(const ILNode* t)
{
    if (!t)
        return 0;
    int32_t n = 0;
    if (Dflow_IsRefNode(t) && RP(t) && RP_Type(RP(t)) != DUMMY_REF) {
        switch (Attr_CodeOfType(IL_GetNodeType(t))) {
        case ATTR_SIGNED_INT_8:
        case ATTR_UNSIGNED_INT_8: n = opt_dflow_mode64bit ? 1 : 2; break;
        case ATTR_FLOAT_16:
        case ATTR_COMPLEX_8:
        case ATTR_COMPLEX_16:
        case ATTR_SIGNED_INT_16: n = 2; break;
        case ATTR_COMPLEX_32: n = 4; break;
        default: n = 1; break;
        }
    }
    if (!IL_HasWalkableShape(t))
        DFLOW_ERROR("ILツリーが壊れている");
    IL_ForEachChild(t, [&](const ILNode* c) { n += Count_RefPoints_Of_Tree(c); });
    return n;
}

/* Calls and barriers of a statement tree: the scope division weighs a block by
 * how much of it is calls. */
int32_t Count_Calls_Of_Tree(const ILNode* t)
{
    // Null is accepted so that an empty statement counts 0. Calls nested in the arguments of a
    // call are counted too, as the walk goes on below it.
    if (!t)
        return 0;
    int32_t n = 0;
    switch (IL_Kind(t)) {
    case IL_CALL:
    case IL_LIB_CALL:
    case IL_MACHINE_CALL:
    case IL_SET_BARRIER:
    case IL_WAIT_BARRIER: n = 1; break;
    default: break;
    }
    IL_ForEachChild(t, [&](const ILNode* c) { n += Count_Calls_Of_Tree(c); });
    return n;
}

/* The stack pointer is register 16 (R15); the register allocator's own test is
 * not there to ask under dflow,ppc, and it names the same register. */
int Is_Stack_Pointer_Register(int32_t reg) { return reg == 16; }

// An empty list gives 0. Objects are compared by address, not by what storage they cover.
int Is_In_Object_List(const Object* object, const AliasEntry* list)
{
    for (const AliasEntry* e = list; e; e = e->Next)
        if (e->Object == object)
            return 1;
    return 0;
}

namespace {

/* A symbol's ATTR code as the bit-region lookup compares it. */
int32_t attr_code_of_symbol(const DictSymbol* s)
{
    // A pointer is tested before the structure flags, so a pointer symbol that also carries one of
    // them counts as a pointer. Structures and unions share one code.
    if (Sym_DeclaredType(s) == DT_POINTER)
        return ATTR_POINTER;
    if (Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION))
        return ATTR_STRUCTURE;
    return Attr_CodeOfType(Dict_GetSymbolType(&s->Attribute));
}

bool is_region_of(const Object* o, int32_t offset, int32_t size)
{
    // Offset and size must both match: a region at offset 4 with size 4 is not the one at offset 4
    // with size 2.
    return Obj_Is(o, OF_IsBitRegion) && o->Offset == offset && o->ObjectSize == size;
}

bool has_array_member_flag(const ILNode* n)
{
    const ILNode* m = IL_Op(n, 2);
    return m && (IL_GetNodeType(m).TypeCode & TYPECODE_IS_ARRAY);
}

} // namespace

/* The Object of the storage unit a bit-field region stands for: a member of
 * a variable by its owner's chain of pieces, an access through a pointer or
 * to an element's member by its name among the members or arrays. */
Object* Get_Object_Of_Bitfield(const DictSymbol* symbol, const ILNode* bitfield)
{
    // Null is a normal answer here: the node is missing or is no bit region.
    if (!bitfield || !IsBitRegion(bitfield))
        return nullptr;
    const int32_t offset = GetBitRegionOffset(bitfield);
    const int32_t size = GetBitRegionSize(bitfield);
    const ILNode* op = IL_Op(bitfield, 1);
    if (!op)
        DFLOW_ERROR("BITFIELDの1子がない");
    switch (IL_Kind(op)) {
    case IL_ID: {
        if (!symbol || !symbol->Parent)
            return nullptr;
        // The search starts behind the owner, on its chain of pieces. A parent without an Object
        // gives an empty loop and null.
        const Object* owner = static_cast<const Object*>(symbol->Parent->OptInfo);
        const int32_t code = attr_code_of_symbol(symbol);
        for (Object* x = owner ? owner->SameStructChain : nullptr; x; x = x->SameStructChain)
            if (is_region_of(x, offset, size) && x->Symbol && x->Symbol->Parent == symbol->Parent &&
                attr_code_of_symbol(x->Symbol) == code)
                return x;
        return nullptr;
    }
    case IL_INDIRECT: {
        if (IL_Op(op, 1) && IL_Kind(IL_Op(op, 1)) == IL_SUBSCRIPT_INDEX)
            DFLOW_ERROR("ポインタ配列がきた");
        if (has_array_member_flag(op))
            DFLOW_ERROR("配列メンバがきた");
        // Accesses through pointers are searched forward from the array end sentinel, and element
        // members backward from it. The next dummy Object ends either search, so each stays in its
        // own stretch of the list.
        for (Object* x = Dflow_Sentinels[SENT_ARRAY_END]->Next; x && x->Kind != OBJ_DUMMY; x = x->Next)
            if (is_region_of(x, offset, size) && Is_Name_Of_Object(op, x))
                return x;
        return nullptr;
    }
    case IL_MEMBER: {
        if (!IL_Op(op, 1) || IL_Kind(IL_Op(op, 1)) != IL_SUBSCRIPT_INDEX)
            DFLOW_ERROR("親構造体が配列でない");
        if (has_array_member_flag(op))
            DFLOW_ERROR("配列メンバがきた");
        for (Object* x = Dflow_Sentinels[SENT_ARRAY_END]->Prev; x && x->Kind != OBJ_DUMMY; x = x->Prev)
            if (is_region_of(x, offset, size) && Is_Name_Of_Object(op, x))
                return x;
        return nullptr;
    }
    default: DFLOW_ERROR("ノードコードが変");
    }
}

/* Storage made by an optimizer that calls may touch: the Object becomes
 * global, and every side-effect reference of the scope gets a dummy definition
 * of it chained behind that reference. */
void Add_Side_Effect_Refs_Of_Object(Object* object)
{
    // The flags are set even if there is no side-effect Object yet, so the storage counts as
    // global in any case.
    object->ObjectFlags |= OF_IsGlobalObject;
    object->RefFlags |= ORF_HasDummyRef;
    Object* side_effect = Dflow_SideEffectObject();
    if (!side_effect)
        return;
    for (RefBlock* rb = side_effect->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        // An omitted RefBlock has no reference to chain the dummy behind, so the omitted ones must
        // have been restored before this call.
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            DFLOW_ERROR("参照テーブルが省略されている");
        for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
            // The dummy is chained behind the side-effect reference before it is registered,
            // because its block is found through the true reference it belongs to.
            ILNode* d = Make_Ref_Node_Of_Object(object, REF_DEFINE);
            Set_Alias_RefPoint(n, d, 1);
            RP_SetType(RP(d), DUMMY_REF);
            Register_RefPoints_Of_Tree(d);
        }
    }
}

/* A node's Object that stands for the same storage as O for the loop
 * optimizer: it gets O and every alias of O as may aliases, once. */
Object* Make_Object_With_Aliases_Of(ILNode* node, Object* o)
{
    Object* p = Create_Object_Of_Node(node);
    if (!p)
        DFLOW_ERROR("変数情報テーブルを作れない");
    // An Object that already has aliases is returned unchanged, which keeps a second call from
    // adding them again.
    if (p->AliasObjects)
        return p;
    Add_Alias_Of_Object(p, o, 1);
    p->RefFlags &= ~ORF_IsAliasFree;
    // Both sides lose the alias-free mark, since the relation now holds for O as much as for the
    // new Object.
    o->RefFlags &= ~ORF_IsAliasFree;
    for (Object* a = Get_First_Alias(o); a; a = Get_Next_Alias(a))
        if (a != p) {
            Add_Alias_Of_Object(p, a, 1);
            a->RefFlags &= ~ORF_IsAliasFree;
        }
    return p;
}

/* --- updates around LIL generation ------------------------------------------------- */
namespace {

// Registers every statement of the function in block sequence. Blocks without a statement list are
// skipped.
void register_all_statements(void)
{
    for (BBlock* b : IL_SequenceBlocks(current_function))
        if (b->Stmt)
            for (ILNode* h : IL_Stmts(b)) Register_RefPoints_Of_Tree(IL_Op(h, 1));
}

/* An argument and its dummy reference are linked both ways until LIL
 * generation; afterwards the arguments are gone, so both links are cut. */
void cut_argument_link(ILNode* ref)
{
    RefPoint* r = RP(ref);
    ILNode* arg = r->DummyToArgLink;
    if (!arg)
        return;
    // The two links must point at each other; cutting only one would leave the other pointing at a
    // reference that is no longer its partner.
    if (RP(arg)->ArgToDummyLink != ref)
        DFLOW_ERROR("引数とダミーのリンクが変");
    RP(arg)->ArgToDummyLink = nullptr;
    r->DummyToArgLink = nullptr;
}

void function_dump(const char* banner)
{
    if (opt_dflow_dump <= 0 || !Dflow_DumpFile)
        return;
    // The banner must hold exactly one %s, for the function name.
    std::fprintf(Dflow_DumpFile, banner, Dflow_Name_Of_Symbol(current_function));
    Dflow_Dump_Function(Dflow_DumpFile);
    Dump_All_Tables(Dflow_DumpFile);
}

/* An implicit alias with no other flag only ties a variable to the symbols
 * that describe it in MIL; LIL has no such symbols. */
bool bare_implicit(const AliasEntry* e)
{
    return (e->AliasFlags2 & ALIAS_IMPLICIT) && !(e->AliasFlags & (ALIAS_MAY | ALIAS_MUST | ALIAS_STATIC));
}

void drop_bare_implicit_aliases(void)
{
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        // The walk holds the address of the link and not the entry, so the first entry is removed
        // like any other. After a removal that link already holds the next entry and must not be
        // advanced.
        for (AliasEntry** at = &o->AliasObjects; *at;) {
            AliasEntry* e = *at;
            if (!bare_implicit(e)) {
                at = &e->Next;
                continue;
            }
            Object* other = e->Object;
            *at = e->Next;
            // The relation is stored in both Objects. The opposite entry is removed too, but only
            // if it is bare as well; one with another alias flag stays.
            for (AliasEntry** back = &other->AliasObjects; *back; back = &(*back)->Next)
                if ((*back)->Object == o && bare_implicit(*back)) {
                    AliasEntry* b = *back;
                    *back = b->Next;
                    Free_Alias_Entry(b);
                    break;
                }
            // OF_HasAlias has to agree with the list, so it goes when the last entry does, here
            // for the other Object and below for this one.
            if (!other->AliasObjects)
                other->ObjectFlags &= ~OF_HasAlias;
            Free_Alias_Entry(e);
        }
        if (!o->AliasObjects)
            o->ObjectFlags &= ~OF_HasAlias;
    }
}

void lower_schedule_level(void)
{
    // The current options are frozen before the retry option is set.
    CmdLine_FreezeOptions();
    CmdLine_SetRetryOptions("-Oischedule=1", 0);
}

} // namespace

// Last registration on the MIL trees. With the analysis inactive, new references are made but stay
// dangling. Objects that appear during it take over the aliases of their parent, and the argument
// links are cut before the level switches to LIL.
void Update_Dflow_Before_LilGen(void)
{
    if (!Dflow_FirstObject() || !current_function)
        return;
    // Taken before the registration, so an Object with this number or a higher one was made by the
    // steps below. With 120 Objects before, those from number 120 on are new.
    const int32_t first_new = Dflow_NumOfObjects;
    Dflow_NumOfMilObjects = first_new;
    Dflow_IsActive = 0;
    register_all_statements();
    Dflow_Alias_Param_Lists();
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->ObjectNo >= first_new && o->Parent)
            Inherit_Alias_Of_Object(o->Parent, o);
    if (Object* se = Dflow_SideEffectObject())
        for (ILNode* n = se->DanglingRefPoints; n; n = RP(n)->NextRef) {
            cut_argument_link(n);
            for (ILNode* a = RP(n)->AliasChain; a; a = RP(a)->AliasChain)
                cut_argument_link(a);
        }
    // Switched only after the work on the trees, which still needs the MIL level.
    Dflow_IsMilLevel = 0;
    if (opt_dflow_dump_all_pre_lil_gen)
        function_dump("\n\n\n ========  MIL of Function %s (before LIL-GEN) =======\n\n\n");
}

/* The Object-count test after LIL generation: true (with its messages) when
 * the table, sentinels included, holds more records than
 * dflow,max_object_after_lilgen allows; never under ignore_limit,
 * ORVEL_IGNORE_MAXREF or with the option at 0. */
int Dflow_Too_Many_Objects_After_LilGen(void)
{
    // With one of these settings the Objects are not even counted.
    if (EnhancedSwitchTable[ENHANCED_IGNORE_LIMIT].flag || opt_dflow_max_object_after_lilgen == 0 ||
        std::getenv("ORVEL_IGNORE_MAXREF"))
        return 0;
    int32_t count = 0;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        ++count;
    // The limit itself is still allowed: with a limit of 1000, 1000 Objects pass and 1001 do not.
    if (count <= opt_dflow_max_object_after_lilgen)
        return 0;
    if (opt_back_print_error)
        std::printf("max_object_after_lilgen(%d) < %d\n", (int)opt_dflow_max_object_after_lilgen, (int)count);
    if (EnhancedSwitchTable[ENHANCED_PRINT_LIMIT].flag)
        std::printf("opt-level changed\n");
    return 1;
}

// Brings the tables over to the LIL trees. The aliases that only served MIL are dropped before the
// statements are registered, so that new references do not get them.
void Update_Dflow_After_LilGen(void)
{
    if (!Dflow_FirstObject() || !current_function)
        return;
    Dflow_IsActive = 0;
    drop_bare_implicit_aliases();
    register_all_statements();
    Add_Scope_Crossing_Temps_To_Exits();
    if (CmdLine_PicModel == 2)
        lower_schedule_level();
    if (Dflow_Too_Many_Objects_After_LilGen())
        lower_schedule_level();
    if (opt_dflow_dump_all_post_lil_gen)
        function_dump("\n\n\n ========  MIL of Function %s (after LIL-GEN) =======\n\n\n");
}

/* --- the update before register allocation ----------------------------------------------- */

namespace {

/* The parts a register has besides its whole: all four for SR, the two
 * single halves for a double register and for a single one. */
int32_t register_part_count(int32_t reg)
{
    // Both ends belong to the range. A number outside it would be a register this table knows
    // nothing about.
    if (reg < 0 || reg > 102)
        DFLOW_ERROR("レジスタの範囲外");
    if (reg == 18)
        return 4;
    // Registers 60 to 83 give 2, so the loop of the caller asks for parts 1 and 0; others give 0
    // and have only the whole.
    return reg >= 60 && reg <= 83 ? 2 : 0;
}

} // namespace

// Makes an Object for each register and its parts before the live variables are updated, so that
// the update finds all of them. From here on register tracking is on, and registering a call adds
// its register side effects.
void Update_Dflow_Before_Alloc(void)
{
    Dflow_RegisterAllocationPhase = 1;
    Dflow_RegistersTracked = 1;
    for (int32_t reg = 1; reg <= 101; ++reg) {
        Get_Object_Of_Register(reg, DFLOW_WHOLE_REGISTER);
        for (int32_t part = register_part_count(reg) - 1; part >= 0; --part)
            Get_Object_Of_Register(reg, part);
    }
    Update_Live_Vars_Before_Alloc(graGetReturnRegSet(current_function, 0, 0));
    if (opt_dflow_dump > 0 && opt_dflow_dump_all_pre_alloc && Dflow_DumpFile) {
        std::fprintf(Dflow_DumpFile, "\n\n\n ========  LIL of Function %s Scope %d (pre ALLOC) =======\n\n\n",
                     Dflow_Name_Of_Symbol(current_function), current_scope ? current_scope->ScopeNumber : 0);
        Dflow_Dump_Scope(Dflow_DumpFile);
        Dump_All_Tables(Dflow_DumpFile);
        /* a stop later in allocation must not lose it */
        std::fflush(Dflow_DumpFile);
    }
}

/* --- the updates inside and after register allocation ------------------------------------ */

namespace {

/* Each call anchored on a RefBlock of the side-effect Object gets its register
 * dummies again, from the registers the allocation gave it; with clear set the
 * mark that they were made goes first. */
void remake_call_register_effects(bool clear)
{
    Object* se = Dflow_SideEffectObject();
    if (!se)
        return;
    for (RefBlock* rb = se->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        // The call is reached through a reference of the side-effect Object, so a RefBlock without
        // its references would hide calls.
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            DFLOW_ERROR("参照テーブルが省略されている");
        for (ILNode* n = rb->FirstRefPoint; n;) {
            // The next reference is read before the remaking below changes references.
            ILNode* next = RP(n)->NextRef;
            ILNode* call = Dflow_ParentAboveLinks(n);
            if (!call)
                DFLOW_ERROR("CALLノードがない");
            const int32_t k = IL_Kind(call);
            /* barriers and machine-level nodes hold side-effect references
             * too; they have no register effect to remake */
            if (k == IL_CALL || k == IL_LIB_CALL || k == IL_MACHINE_CALL) {
                if (clear)
                    RP(n)->RefFlagWord &= ~RF_CallRegisterMark;
                Make_Register_Side_Effects_Of_Call(call);
                // The new dummies are on the reference's alias chain, and this puts them into
                // RefBlocks.
                Register_Alias_RefPoints(n);
            }
            n = next;
        }
    }
}

void scope_dump(const char* banner)
{
    if (opt_dflow_dump <= 0 || !Dflow_DumpFile)
        return;
    // The banner must hold a %s and then a %d, for the function name and the scope number.
    std::fprintf(Dflow_DumpFile, banner, Dflow_Name_Of_Symbol(current_function),
                 current_scope ? current_scope->ScopeNumber : 0);
    Dflow_Dump_Scope(Dflow_DumpFile);
    Dump_All_Tables(Dflow_DumpFile);
    std::fflush(Dflow_DumpFile);
}

/* The Objects the prologue blocks name in their first statements' lists: they
 * are live wherever the scope is entered. */
void add_prologue_set_to_entries(void)
{
    if (!current_function || !current_function->FirstBBlock || !current_scope)
        return;
    BitSet* prologue = BitSet_New((uint32_t)Dflow_NumOfObjects, DflowMemSectionForFunction);
    for (BBlockEdge* e = current_function->FirstBBlock->HeadSuccList; e; e = e->Next) {
        const BBlock* b = e->BBlock_;
        // Only function and entry prologues with statements are of interest; other successors of
        // the first block are passed over.
        if (!b || (b->Kind != BB_FUNC_PRO && b->Kind != BB_ENTRY_PRO) || !b->Stmt)
            continue;
        const ILNode* first = IL_ListFirst(b->Stmt);
        const ILNode* stmt = first ? IL_Op(first, 1) : nullptr;
        // The shape is checked before operand 2 is read, so a missing statement, or one without
        // such an operand, ends as a null list and is skipped.
        const int32_t shape = stmt ? (int32_t)IL_KindTable[IL_Kind(stmt)].shape : (int32_t)IL_SHAPE_NONE;
        const ILNode* list = shape == IL_SHAPE_BINARY || shape == IL_SHAPE_TERNARY ? IL_Op(stmt, 2) : nullptr;
        if (!list || IL_KindTable[IL_Kind(list)].shape != IL_SHAPE_LIST)
            continue;
        for (ILNode* x = IL_ListFirst(list); x; x = IL_NextElement(x)) {
            // An element may be a link node around the item, in which case the item is its operand
            // 1.
            const ILNode* item = IL_KindTable[IL_Kind(x)].shape == IL_SHAPE_LINK ? IL_Op(x, 1) : x;
            if (const Object* o = Get_Object_Of_Node(item))
                BitSet_Add(prologue, (uint32_t)o->ObjectNo);
        }
    }
    for (BBlockListNode* c = current_scope->EntryList; c; c = c->next) {
        if (!c->LiveSet)
            DFLOW_ERROR("ビット集合がNULL");
        // The live set may have another size than the prologue set, so the prologue set is first
        // copied into one of matching size and then united with it.
        BitSet* sized = BitSet_New(BitSet_Size(c->LiveSet), DflowMemSectionForFunction);
        Dflow_ResizeCopy(sized, prologue);
        BitSet_Union(c->LiveSet, sized);
    }
}

} // namespace

void Remake_Register_Side_Effects_Of_Calls(void) { remake_call_register_effects(true); }

void Update_Dflow_Before_MOPT_In_Alloc(void)
{
    // The marks stay here, unlike in Remake_Register_Side_Effects_Of_Calls, which clears them
    // first. The effects must be in place before the reaching references are set up and the
    // Objects analyzed again.
    remake_call_register_effects(false);
    Init_ReachingRefs_For_Scope();
    Reanalyze_Registered_Objects();
    if (opt_dflow_dump_all_in_alloc)
        scope_dump("\n\n\n ========  LIL of Function %s Scope %d (in ALLOC) =======\n\n\n");
}

void Update_Dflow_After_Alloc(void)
{
    // The prologue's Objects are added before the reaching references are set up, since they count
    // as live at the scope's entries.
    if (!opt_dflow_ppc) {
        add_prologue_set_to_entries();
        Init_ReachingRefs_For_Scope();
    }
    // Only register Objects are noted for a new analysis, and they no longer count as free of
    // aliases.
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind == OBJ_REGISTER) {
            RegisterObjectToReanalyze(o);
            o->RefFlags &= ~ORF_IsAliasFree;
        }
    Reanalyze_Registered_Objects();
    if (opt_dflow_dump_all_post_alloc)
        scope_dump("\n\n\n ========  LIL of Function %s Scope %d (in ALLOC) =======\n\n\n");
}

namespace {

std::vector<DictSymbol*> new_symbols;

struct IoParamTables {
    // A table has one initializer, where a later registration replaces the earlier, but may have
    // many assignments, which are kept in the order they came.
    std::unordered_map<const DictSymbol*, ILNode*> initializers;
    std::unordered_map<const DictSymbol*, std::vector<ILNode*>> assignments;
};

// Made at the first registration; until then it is null and the lookups answer null.
IoParamTables* io_param_tables;

} // namespace

void DFLOW_NoteNewSymbol(DictSymbol* symbol)
{
    // Null and symbols already noted are ignored, so each symbol is in the list once, in the order
    // of first notice.
    if (symbol && !Dflow_IsNewSymbol(symbol))
        new_symbols.push_back(symbol);
}

bool Dflow_IsNewSymbol(const DictSymbol* symbol)
{
    // A linear search, so the cost of noting symbols grows with the length of the list.
    return std::find(new_symbols.begin(), new_symbols.end(), symbol) != new_symbols.end();
}

// The caller gets the list itself and not a copy, so noting a symbol during a walk over it can
// invalidate the walk.
const std::vector<DictSymbol*>& Dflow_NewSymbols(void) { return new_symbols; }

// Takes either a table or an assignment to one of its elements; if a table is given, the
// assignment is not looked at. A table without an initializer tree gets no entry here but still
// goes to the parameter lists.
void Dflow_RegisterIoParamTable(DictSymbol* table, ILNode* assignment)
{
    if (!io_param_tables)
        io_param_tables = new IoParamTables();
    /* The run-time library reaches what a table names through the table's
     * address, so the tables also go to the parameter lists that become the
     * table's may aliases before LIL generation. */
    if (table) {
        if (ILNode* init = static_cast<ILNode*>(table->Init_IL_Tree))
            io_param_tables->initializers[table] = init;
        Register_Param_List(table, nullptr);
        return;
    }
    if (!assignment)
        DFLOW_ERROR("入出力パラメタテーブルの登録に表も代入文もない");
    const ILNode* target = IL_Op(assignment, 1);
    // The left side must be a byte index on an array base, because the symbol of that base tells
    // which table the assignment belongs to.
    const ILNode* base = target && IL_Kind(target) == IL_BYTE_INDEX ? IL_Op(target, 1) : nullptr;
    if (!base || IL_Kind(base) != IL_ARRAY_BASE)
        DFLOW_ERROR("入出力パラメタテーブルへの代入の左辺がテーブルの要素でない");
    const auto* owner = IL_WordPtr<DictSymbol>(base, IL_WORD_SYMBOL);
    io_param_tables->assignments[owner].push_back(assignment);
    Register_Param_List(nullptr, assignment);
}

ILNode* Dflow_IoParamTableInitializer(const DictSymbol* table)
{
    if (!io_param_tables)
        return nullptr;
    const auto it = io_param_tables->initializers.find(table);
    return it == io_param_tables->initializers.end() ? nullptr : it->second;
}

// Null means that nothing was assigned to the table. The result points into the map, and a later
// assignment to the same table makes that vector grow, so iterators into it must not be kept
// across a registration.
const std::vector<ILNode*>* Dflow_IoParamTableAssignments(const DictSymbol* table)
{
    if (!io_param_tables)
        return nullptr;
    const auto it = io_param_tables->assignments.find(table);
    return it == io_param_tables->assignments.end() ? nullptr : &it->second;
}
