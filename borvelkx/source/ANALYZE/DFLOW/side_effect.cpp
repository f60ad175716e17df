/*
 * Side effects of calls.  A call carries, as its third operand, a dummy
 * reference of the side-effect Object, and on that reference's alias chain one
 * dummy reference for every Object the call may touch: every Object visible
 * outside the function (externals, statics of wider scope, address-taken
 * variables, storage reached through pointers).  The dummy references are
 * definitions and uses at once for a call with side effects and uses only for
 * one without, so the reaching-definition and liveness analyses need no
 * special case for calls.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Option/kx_option.h"

namespace {

bool callee_named_in(char** list, const ILNode* call)
{
    const ILNode* callee = IL_Op(call, 2);
    if (!list || !callee)
        return false;
    const DictSymbol* s = nullptr;
    if (IL_Kind(callee) == IL_ID)
        s = IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL);
    else if (Dflow_IsRefNode(callee) && RP(callee) && RP(callee)->Object)
        s = RP(callee)->Object->Symbol;
    if (!s || !s->Ident)
        return false;
    for (; *list; ++list)
        if ((int32_t)std::strlen(*list) == s->Ident->length &&
            std::memcmp(*list, s->Ident->text, (size_t)s->Ident->length) == 0)
            return true;
    return false;
}

bool touched_by_calls(const Object* o)
{
    return o->Kind != OBJ_DUMMY && o->Kind != OBJ_REGISTER && !Obj_Is(o, OF_IsTemp) && Obj_Is(o, OF_IsGlobalObject);
}

void visit_calls(ILNode* t)
{
    if (!t)
        return;
    const int32_t k = IL_Kind(t);
    if (k == IL_CALL || k == IL_LIB_CALL || k == IL_MACHINE_CALL)
        Update_Side_Effects_Of_Call(t);
    switch (IL_Shape(t)) {
    case IL_SHAPE_UNARY:
    case IL_SHAPE_BINARY:
    case IL_SHAPE_TERNARY:
        for (int i = 1; i <= IL_Shape(t) - 1; ++i)
            if (!Dflow_IsRefNode(IL_Op(t, i)))
                visit_calls(IL_Op(t, i));
        break;
    case IL_SHAPE_LIST:
        for (ILNode* e = IL_ListFirst(t); e; e = IL_NextElement(e))
            visit_calls(e);
        break;
    default: break;
    }
}

} // namespace

int Call_Has_Side_Effect(const ILNode* call)
{
    switch (IL_Kind(call)) {
    case IL_CALL: {
        const bool named = callee_named_in(opt_dflow_no_side_effect_functions, call);
        return opt_dflow_no_side_effect ? named : !named;
    }
    case IL_LIB_CALL: return !(IL_Word32(call, 3) & 1) && !opt_dflow_no_side_effect_at_libcall;
    case IL_MACHINE_CALL: return !((IL_Word32(call, 3) >> 11) & 1);
    default: return 0;
    }
}

/* Arguments passed by address are taken as touched through the call's dummy
 * references of their (address-taken, hence global) Objects. */
void Make_Dummy_Refs_Of_Args(ILNode*, ILNode*) {}
void Make_Dummy_Refs_Of_Base_Symbols(ILNode*) {}
void Make_Dummy_Ref_Of_Ref_Arg(ILNode*) {}

void Update_Side_Effects_Of_Call(ILNode* call)
{
    ILNode* anchor = IL_Op(call, 3);
    if (!anchor || !Dflow_IsRefNode(anchor) || !RP(anchor))
        return;
    RefPoint* ar = RP(anchor);
    const int32_t kind = RP_Kind(ar) == REF_DEFINE_AND_USE ? REF_DEFINE_AND_USE : REF_USE;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (!touched_by_calls(o))
            continue;
        bool present = false;
        for (ILNode* a = ar->AliasChain; a && !present; a = RP(a)->AliasChain)
            present = RP(a)->Object == o;
        if (present)
            continue;
        ILNode* d = Make_Ref_Node_Of_Object(o, kind);
        Set_Alias_RefPoint(anchor, d, 1);
        o->RefFlags |= ORF_HasDummyRef;
    }
    if (Dflow_IsActive && ar->RefBlock)
        Register_Alias_RefPoints(anchor);
}

void Register_Side_Effects_Of_Scope(void)
{
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext->DFN_Next)
        if (b->Stmt)
            for (ILNode* h = IL_ListFirst(b->Stmt); h; h = IL_NextElement(h))
                visit_calls(IL_Op(h, 1));
}

/* --- machine-level nodes ----------------------------------------------------------
 * MEM_DIRECT, LIL_MAC and SYS_CODE may touch any memory variable referenced in
 * the function.  Each holds a reference of the side-effect (or GBR) Object as
 * its third operand, and on that reference's chain gets a DEFINE_AND_USE of
 * every such variable it does not reference itself. */
namespace {

bool is_machine_node(const ILNode* n)
{
    const int32_t k = n ? IL_Kind(n) : -1;
    return k == IL_MEM_DIRECT || k == IL_LIL_MAC || k == IL_SYS_CODE;
}

bool register_like(const Object* o) { return o->Kind == OBJ_TEMPORARY || o->Kind == OBJ_REGISTER || !o->RefBlocks; }

void machine_node_dummies(ILNode* u)
{
    if (!u || !RP(u))
        DFLOW_ERROR("MEM_DIRECTの第3子がNULL");
    std::vector<Object*> kept;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind == OBJ_DUMMY || register_like(o))
            continue;
        if (opt_dflow_no_dummy_ref_of_auto_var_for_mem_direct && o->Kind == OBJ_SCALAR && o->Symbol &&
            (Sym_Class(o->Symbol) == CLASS_AUTO || Sym_Class(o->Symbol) == CLASS_REGISTER) &&
            !Sym_Is(o->Symbol, TI_ADDRESS_IS_TAKEN))
            continue;
        bool on_chain = false;
        for (const ILNode* a = u; a && !on_chain; a = RP(a)->AliasChain)
            on_chain = RP(a)->Object == o;
        if (!on_chain)
            kept.push_back(o);
    }
    std::sort(kept.begin(), kept.end(), [](const Object* a, const Object* b) { return a->ObjectNo > b->ObjectNo; });
    for (Object* o : kept) {
        /* in number order along the chain: the last made goes to its head */
        ILNode* d = Make_Ref_Node_Of_Object(o, REF_DEFINE_AND_USE);
        RefPoint* r = RP(d);
        RP_SetType(r, DUMMY_REF);
        r->RefFlagWord |= RF_IsAttachedRef;
        r->TrueRefPoint = u;
        r->AliasChain = RP(u)->AliasChain;
        if (r->AliasChain)
            RP(r->AliasChain)->PrevAlias = d;
        RP(u)->AliasChain = d;
        r->PrevAlias = u;
        RP(u)->RefFlagWord |= RF_HasAlias;
        o->RefFlags |= ORF_HasDummyRef;
        o->RefFlags &= ~ORF_ReachingDefsAreValid;
    }
}

} // namespace

void Make_Side_Effects_Of_Machine_Nodes(void)
{
    Object* gbr = nullptr;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (Obj_Is(o, OF_IsOnGbr))
            gbr = o;
    for (Object* holder : {Dflow_SideEffectObject(), gbr}) {
        if (!holder)
            continue;
        std::vector<ILNode*> refs;
        for (RefBlock* rb = holder->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            if (RB_Is(rb, RBF_RefPointIsOmitted))
                DFLOW_ERROR("参照テーブルが省略されている");
            for (ILNode* u = rb->FirstRefPoint; u; u = RP(u)->NextRef)
                if (!RP(u)->TrueRefPoint && is_machine_node(Dflow_ParentAboveLinks(u)))
                    refs.push_back(u);
        }
        for (ILNode* u : refs) {
            machine_node_dummies(u);
            Register_Alias_RefPoints(u);
        }
    }
}
