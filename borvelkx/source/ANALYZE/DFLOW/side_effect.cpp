/*
 * Side effects of calls.  A call carries, as its third operand, a dummy
 * reference of the side-effect Object, and on that reference's alias chain one
 * DEFINE_AND_USE dummy reference for every Object the call may touch: for a
 * call with side effects, the globals the function references (externals,
 * statics of wider scope, address-taken variables) and the
 * multiply-and-accumulate registers; for every call, whatever the Objects its
 * own dummy references name may alias.  No interprocedural summaries are
 * consulted, so every call is taken at this conservative worst.  The
 * reaching-definition and liveness analyses then need no special case for
 * calls.
 */
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IP_DFLOW/ipd_ref_analysis.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "Dict/attr_mgr.h"
#include "MD/gra_reg_effect.h"
#include "MD/md_neighbours.h"
#include "MD/register_table.h"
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
    return Dflow_SymbolNamedIn(list, s);
}

/* The operand of a holder that carries its side-effect reference: a call's
 * third; a FORK has two operands and carries it as its second (whose chain
 * also names what the forked region touches); a barrier node its only one. */
int anchor_operand(const ILNode* h)
{
    switch (IL_Kind(h)) {
    case IL_FORK: return 2;
    case IL_BARRIER:
    case IL_SET_BARRIER:
    case IL_WAIT_BARRIER: return 1;
    default: return 3;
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

namespace {

enum { ARG_IS_PASSED_BY_REF = 1u, ARG_IS_USED = 2u, ARG_IS_DEFD = 4u, ARG_DEFER = 32u };

/* The routines that synchronize parallel tasks and the intrinsic routines of
 * inline assembly, each in byte order for a binary search. */
const char* const kParallelSyncRoutines[] = {"_psim_dsp", "_tk_dsp", "_tk_lock", "_tk_post", "_tk_unlock", "_tk_wait"};
const char* const kAsmIntrinsicRoutines[] = {"_i_ldarx", "_i_lhbrx", "_i_lwarx",  "_i_lwbrx", "_i_mfcr",
                                             "_i_mfspr", "_i_mfsr",  "_i_mfsrin", "_i_mftb"};

const DictSymbol* callee_symbol(const ILNode* call)
{
    const ILNode* callee = IL_Op(call, 2);
    if (callee && IL_Kind(callee) == IL_ID)
        return IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL);
    return nullptr;
}

bool callee_is(const ILNode* call, const char* name)
{
    const DictSymbol* s = callee_symbol(call);
    return s && s->Ident && (size_t)s->Ident->length == std::strlen(name) &&
           std::memcmp(s->Ident->text, name, (size_t)s->Ident->length) == 0;
}

template <size_t N> bool callee_in(const ILNode* call, const char* const (&table)[N])
{
    const DictSymbol* s = callee_symbol(call);
    if (!s || !s->Ident)
        return false;
    const std::string name(s->Ident->text, (size_t)s->Ident->length);
    return std::binary_search(std::begin(table), std::end(table), name,
                              [](const auto& a, const auto& b) { return std::string(a) < std::string(b); });
}

bool is_call(const ILNode* n)
{
    const int32_t k = IL_Kind(n);
    return k == IL_CALL || k == IL_LIB_CALL || k == IL_MACHINE_CALL;
}

int32_t kind_of_arg_flags(uint32_t f)
{
    if ((f & ARG_IS_DEFD) && (f & ARG_IS_USED))
        return REF_DEFINE_AND_USE;
    return (f & ARG_IS_DEFD) ? REF_DEFINE : REF_USE;
}

/* A dummy that stands for the argument whose reference is ref. */
ILNode* make_argument_dummy(ILNode* call, ILNode* ref, Object* o, int32_t kind)
{
    ILNode* d = Make_Dummy_Ref_Node_For_Call(call, o, kind);
    RP(d)->RefFlagWord |= RF_IsDummyForArg;
    RP(d)->DummyToArgLink = ref;
    RP(ref)->ArgToDummyLink = d;
    return d;
}

DictSymbol* base_of_parameter(const Object* o)
{
    const DictSymbol* s = o->Symbol;
    if (s && Sym_Kind(s) == KIND_PARAMETER && (s->StorageFlags & SYM_HAS_BASE_SYMBOL))
        return s->BaseSymbol;
    return nullptr;
}

void params_of_list(ILNode* call, ILNode* list)
{
    for (ILNode* e = IL_ListFirst(list); e; e = IL_NextElement(e)) {
        if (IL_Kind(e) == IL_PARAM_LIST) {
            params_of_list(call, e);
            continue;
        }
        if (IL_Kind(e) != IL_PARAM)
            continue;
        const uint32_t f = IL_Word32(e, 3);
        if (!(f & ARG_IS_PASSED_BY_REF))
            continue;
        ILNode* r = Get_RefPoint_Node_Of_Exp(IL_Op(e, 1));
        if (!r || !RP(r) || RP(r)->ArgToDummyLink)
            continue;
        Object* o = RP(r)->Object;
        make_argument_dummy(call, r, o, kind_of_arg_flags(f));
        const DictSymbol* s = o->Symbol;
        if (s && Sym_Is(s, TI_IS_ARRAY) && (s->StorageFlags & SYM_HAS_BASE_SYMBOL)) {
            Object* base = s->BaseSymbol ? static_cast<Object*>(s->BaseSymbol->OptInfo) : nullptr;
            if (!base)
                DFLOW_ERROR("ベースシンボルのオブジェクトがない");
            Make_Dummy_Ref_Node_For_Call(call, base, REF_USE);
        }
    }
}

bool library_call_mode(const ILNode* call)
{
    return opt_dflow_no_side_effect_at_libcall || (IL_Kind(call) == IL_LIB_CALL && (IL_Word32(call, 3) & 1));
}

/* A global passed by reference may also be reached through the parameters of
 * the callee, so its argument dummy does not stand for that. */
bool argument_reaches_global(const ILNode* call, const RefPoint* r)
{
    return RP_Is(r, RF_IsDummyForArg) && Obj_Is(r->Object, OF_IsGlobalObject) && !opt_dflow_no_params_overlap &&
           !library_call_mode(call);
}

/* Takes out of `set` the Objects the call's chain from `anchor` shows already,
 * except a global passed by reference, which may also be reached through the
 * parameters. */
void remove_shown_by_chain(const ILNode* call, ILNode* anchor, BitSet* set)
{
    for (ILNode* d = anchor; d; d = RP(d)->AliasChain) {
        const RefPoint* r = RP(d);
        if (argument_reaches_global(call, r))
            continue;
        if ((uint32_t)r->Object->ObjectNo >= BitSet_Size(set))
            DFLOW_ERROR("ビット集合の要素ではない");
        BitSet_Remove(set, (uint32_t)r->Object->ObjectNo);
    }
}

} // namespace

/* The dummies of the arguments passed by reference: each stands for what the
 * callee may do with the argument's storage. */
void Make_Dummy_Refs_Of_Args(ILNode* call, ILNode* list)
{
    if (!call || !list)
        return;
    const bool sync = callee_in(call, kParallelSyncRoutines);
    const bool intrinsic = opt_dflow_inline_asm && callee_in(call, kAsmIntrinsicRoutines);
    const bool autofree = opt_dflow_detect_tk_autofree && IL_Kind(call) == IL_LIB_CALL && callee_is(call, "_tk_autofree");
    switch (IL_Kind(list)) {
    case IL_ARG_LIST: {
        int32_t number = 0;
        for (ILNode* e = IL_ListFirst(list); e;) {
            ILNode* next = IL_NextElement(e);
            ++number;
            if (IL_Kind(e) != IL_ARG) {
                e = next;
                continue;
            }
            const uint32_t f = IL_Word32(e, 3);
            ILNode* r = Get_RefPoint_Node_Of_Exp(IL_Op(e, 1));
            const bool by_ref = (f & ARG_IS_PASSED_BY_REF) != 0;
            const bool deferred = (f & ARG_DEFER) && (f & ARG_IS_USED) && !(f & ARG_IS_DEFD);
            if (!by_ref || deferred) {
                const bool value_touched = !by_ref && ((number == 1 && intrinsic) || (autofree && number % 2 == 0));
                if (value_touched && r && RP(r))
                    make_argument_dummy(call, r, RP(r)->Object, REF_DEFINE_AND_USE);
            } else if (r && RP(r) && !RP(r)->ArgToDummyLink) {
                if (!sync) {
                    make_argument_dummy(call, r, RP(r)->Object, kind_of_arg_flags(f));
                } else {
                    /* a synchronization routine only orders the tasks: the
                     * argument is dropped, its storage stays touched */
                    Make_Dummy_Ref_Node_For_Call(call, RP(r)->Object, kind_of_arg_flags(f));
                    IL_DetachNode(e);
                    IL_FreeTree(e);
                }
            }
            e = next;
        }
        break;
    }
    case IL_PARAM_LIST: params_of_list(call, list); break;
    case IL_ARG_REG_LIST: break;
    default: DFLOW_ERROR("<ARG＿LIST>クラスでないノード");
    }
}

/* The call touches the base storage of the parameters its dummies name, and
 * a global passed by reference also as a global. */
void Make_Dummy_Refs_Of_Base_Symbols(ILNode* call)
{
    ILNode* anchor = IL_Op(call, 3);
    if (!anchor || !Dflow_IsRefNode(anchor) || !RP(anchor) || !Dflow_IsSideEffectRef(anchor))
        DFLOW_ERROR("ダミー変数の参照テーブルがない");
    std::vector<uint32_t> touched;
    for (ILNode* d = RP(anchor)->AliasChain; d; d = RP(d)->AliasChain) {
        Object* o = RP(d)->Object;
        touched.push_back((uint32_t)o->ObjectNo);
        if (DictSymbol* base = base_of_parameter(o)) {
            Object* b = Get_Object_Of_Symbol(base);
            if (!b)
                DFLOW_ERROR("共通ベースシンボルのオブジェクトがない");
            touched.push_back((uint32_t)b->ObjectNo);
        }
    }
    if (touched.empty())
        return;
    BitSet* set = BitSet_New((uint32_t)Dflow_NumOfObjects, DflowMemSectionForSideEffect);
    for (uint32_t n : touched)
        if (n < BitSet_Size(set))
            BitSet_Add(set, n);
    remove_shown_by_chain(call, anchor, set);
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if ((uint32_t)o->ObjectNo < BitSet_Size(set) && BitSet_Contains(set, (uint32_t)o->ObjectNo)) {
            BitSet_Remove(set, (uint32_t)o->ObjectNo);
            Make_Dummy_Ref_Node_For_Call(call, o, REF_DEFINE_AND_USE);
        }
}

/* A reference registered inside a by-reference argument of a call that is
 * already registered gets its argument dummy. */
ILNode* Make_Dummy_Ref_Of_Ref_Arg(ILNode* ref)
{
    int32_t kind = REF_UNKNOWN;
    for (ILNode* p = IL_Parent(ref); p; p = IL_Parent(p)) {
        const int32_t k = IL_Kind(p);
        if (k == IL_LINK_VARIABLE_CHILD)
            continue;
        if (k == IL_ARG || k == IL_PARAM) {
            const uint32_t f = IL_Word32(p, 3);
            if (!(f & ARG_IS_PASSED_BY_REF))
                DFLOW_ERROR("参照渡し引数ではない");
            kind = kind_of_arg_flags(f);
            continue;
        }
        if (!is_call(p))
            continue;
        ILNode* anchor = IL_Op(p, 3);
        if (!anchor || !Dflow_IsRefNode(anchor) || !RP(anchor) || !Dflow_IsSideEffectRef(anchor))
            return nullptr;
        if (kind == REF_UNKNOWN)
            DFLOW_ERROR("参照の種類が不明");
        return make_argument_dummy(p, ref, RP(ref)->Object, kind);
    }
    DFLOW_ERROR("CALLノードが見つからない");
}

/* Arguments that LIL generation lowered: a by-reference argument that is only
 * read gets its dummy now. */
void Make_Dummy_Refs_Of_Lowered_Args(ILNode* call, ILNode* list)
{
    if (!call || !list || IL_Kind(list) != IL_ARG_LIST)
        return;
    for (ILNode* e = IL_ListFirst(list); e; e = IL_NextElement(e)) {
        if (IL_Kind(e) != IL_ARG)
            continue;
        const uint32_t f = IL_Word32(e, 3);
        if (!(f & ARG_IS_PASSED_BY_REF) || !(f & ARG_DEFER) || !(f & ARG_IS_USED) || (f & ARG_IS_DEFD))
            continue;
        ILNode* x = IL_Op(e, 1);
        if (!x || IL_Kind(x) != IL_OPT_ID || !RP(x) || RP(x)->ArgToDummyLink)
            continue;
        ILNode* d = Make_Dummy_Ref_Node_For_Call(call, RP(x)->Object, REF_USE);
        RP(d)->RefFlagWord |= RF_IsDummyForArg;
    }
}

namespace {

/* The builtins whose inline expansion is a full barrier: every local value
 * is taken as used and changed there. */
const char* const kBarrierBuiltins[] = {
    "_builtin_set_fpscr", "_builtin_set_cr", "_builtin_get_cr", "_builtin_set_vbr", "_builtin_set_gbr",
    "_builtin_set_circ_x", "_builtin_set_circ_y", "_builtin_clr_circ", "_builtin_set_cs", "_builtin_movt",
    "_builtin_addc", "_builtin_ovf_addc", "_builtin_addv", "_builtin_ovf_addv", "_builtin_subc",
    "_builtin_unf_subc", "_builtin_subv", "_builtin_unf_subv", "_builtin_negc", "_builtin_div1",
    "_builtin_div0s", "_builtin_div0u", "_builtin_rotl", "_builtin_rotr", "_builtin_rotcl",
    "_builtin_rotcr", "_builtin_shll", "_builtin_shlr", "_builtin_shar", "_builtin_clrt",
    "_builtin_sett", "_builtin_set_tbr", "_builtin_get_tbr", "_builtin_bcopy", "_builtin_bnotcopy",
};
enum { CALL_FLAG_IS_INLINE = 1u << 4 };

bool is_barrier_builtin(const ILNode* call)
{
    if (IL_Kind(call) != IL_CALL || !(IL_Word32(call, 3) & CALL_FLAG_IS_INLINE))
        return false;
    for (const char* name : kBarrierBuiltins)
        if (callee_is(call, name))
            return true;
    return false;
}

bool referenced(const Object* o) { return Obj_Ref(o, ORF_HasDef) || Obj_Ref(o, ORF_HasUseAtEntry) || Obj_Ref(o, ORF_HasUseAtExit); }

/* A LIL temporary that must live in the status register: a call changes the
 * T bit. */
bool temp_in_status_register(const Object* o)
{
    enum { KX_SR = 18 };
    const ILNode* first = o->RefBlocks ? o->RefBlocks->FirstRefPoint : nullptr;
    return first && IL_Kind(first) == IL_LIL_OPT_TEMP && RP(first) && (RP(first)->SymbolWord & 0x3FF) == KX_SR;
}

/* What any call with side effects may touch: the globals referenced in the
 * function, a temporary held in the status register, and the
 * multiply-and-accumulate registers unless the compilation saves them around
 * calls. */
void default_side_effects(BitSet* set)
{
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if ((o->Kind != OBJ_DUMMY && o->Kind != OBJ_REGISTER && Obj_Is(o, OF_IsGlobalObject) && referenced(o)) ||
            temp_in_status_register(o))
            BitSet_Add(set, (uint32_t)o->ObjectNo);
    if (KX_Option_Is_MacSave() != 1)
        for (int32_t reg : {19, 20})
            if (Object* r = Dflow_RegisterObjects[reg][DFLOW_WHOLE_REGISTER])
                BitSet_Add(set, (uint32_t)r->ObjectNo);
}

/* Both add and say whether they added an Object. */
bool add_alias_walk(BitSet* set, const Object* o)
{
    bool added = false;
    for (Object* a = Get_First_Alias(o); a; a = Get_Next_Alias(a))
        if ((uint32_t)a->ObjectNo < BitSet_Size(set)) {
            BitSet_Add(set, (uint32_t)a->ObjectNo);
            added = true;
        }
    return added;
}

bool add_list(BitSet* set, const AliasEntry* list)
{
    bool added = false;
    for (const AliasEntry* e = list; e; e = e->Next)
        if ((uint32_t)e->Object->ObjectNo < BitSet_Size(set)) {
            BitSet_Add(set, (uint32_t)e->Object->ObjectNo);
            added = true;
        }
    return added;
}

/* The reach of a side effect on each Object, made once per pass: what a
 * pointer's target may alias, and the Object's own aliases (or the any-list
 * it stands on). */
struct ReachSets {
    std::vector<BitSet*> of; /* by ObjectNo; none for a number no Object has or that reaches nothing */
};

void make_side_effect_alias_sets(ReachSets& reach, MemSection* section)
{
    const uint32_t width = (uint32_t)Dflow_NumOfObjects;
    reach.of.assign(width, nullptr);
    BitSet* any = BitSet_New(width, section);
    BitSet* global = BitSet_New(width, section);
    BitSet* indirect = BitSet_New(width, section);
    /* the whole lists: the sets also stand for references made later */
    const bool any_has = add_list(any, Dflow_Whole_Any_List(1));
    const bool global_has = add_list(global, Dflow_Whole_Any_List(2));
    const bool indirect_has = add_list(indirect, Dflow_Whole_Any_List(3));
    /* Each set is made in one work set and kept only when it holds an
     * Object, an empty one as none, which adds nothing where it is used:
     * a set of every Object's width for each Object is quadratic in the
     * Objects, and most of them (the temporaries of a long function) reach
     * nothing. */
    BitSet* work = BitSet_New(width, section);
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if ((uint32_t)o->ObjectNo >= width)
            continue;
        bool added = Obj_Is(o, OF_IsPointer) && o->PointTo && add_alias_walk(work, o->PointTo);
        if (o->LocationFlags & OLF_IsAliasWithAny) {
            if (any_has)
                BitSet_Union(work, any);
            added |= any_has;
        } else if (o->LocationFlags & OLF_IsAliasWithGlobal) {
            if (global_has)
                BitSet_Union(work, global);
            added |= global_has;
        } else if (o->LocationFlags & OLF_IsAliasWithIndirect) {
            if (indirect_has)
                BitSet_Union(work, indirect);
            added |= indirect_has;
        } else {
            added |= add_list(work, o->AliasObjects);
        }
        if (!added)
            continue;
        BitSet*& kept = reach.of[(size_t)o->ObjectNo];
        if (kept)
            BitSet_Union(kept, work);
        else
            kept = BitSet_Copy(work, section);
        BitSet_Clear(work);
    }
}

/* A loop directive may name variables that the calls of the loop leave as
 * they are: they are not among the calls' default side effects there. */
void drop_directive_symbols(const ILNode* call, BitSet* affected)
{
    const BBlock* b = IL_GetBBlockOfNode(call);
    const Loop* l = b && b->Ext ? CflowBelongingLoop(b) : nullptr;
    if (!l || CflowIsDummyLoop(l) || !l->LoopOptimizeOptions_ || !l->LoopOptimizeOptions_->option_set[0])
        return;
    const HashTable* t = l->LoopOptimizeOptions_->option_set[0];
    for (uint32_t i = 0; i < t->bucket_count; ++i)
        for (const HashEntry* e = static_cast<const HashEntry*>(t->buckets[i]); e; e = e->next)
            if (const DictSymbol* s = reinterpret_cast<const DictSymbol*>(e->key); s && s->OptInfo) {
                const Object* o = static_cast<const Object*>(s->OptInfo);
                if ((uint32_t)o->ObjectNo < BitSet_Size(affected))
                    BitSet_Remove(affected, (uint32_t)o->ObjectNo);
            }
}

/* The block of the call whose side effects are being made, and the
 * side-effect Object's RefBlock there (the call's anchor is in it). */
BBlock* current_block = nullptr;
RefBlock* current_dummy_refblock = nullptr;

/* An omitted RefBlock stands for a DEFINE_AND_USE of its Object on every
 * holder of a side-effect reference in its block: its summary is that of
 * such references, a use live on entry and a definition that kills nothing. */
void make_omitted_refblock(Object* o)
{
    Mark_RefBlock_Omitted(New_RefBlock(o, current_block), current_dummy_refblock);
}

/* One side effect: none for an Object that cannot be optimized or that the
 * function never references.  Under dflow,save_memory the DEFINE_AND_USE
 * dummies of an Object with no references of its own in the block are one
 * omitted RefBlock for all the calls there. */
ILNode* add_side_effect_of_call(ILNode* call, Object* o, int32_t kind = REF_DEFINE_AND_USE)
{
    if (o->AnalysisLevel == UNOPTIMIZABLE || (!o->RefBlocks && !o->DanglingRefPoints))
        return nullptr;
    o->RefFlags |= ORF_HasDummyRef;
    if (opt_dflow_save_memory && kind == REF_DEFINE_AND_USE) {
        if (!current_dummy_refblock || !current_block)
            DFLOW_ERROR("ダミー変数の参照ブロックがわからない");
        RefBlock* rb = Get_RefBlock_In_BBlock(current_block, o);
        if (!rb) {
            make_omitted_refblock(o);
            return nullptr;
        }
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            return nullptr; /* it stands for this call too */
    }
    return Make_Dummy_Ref_Node_For_Call(call, o, kind);
}

/* The reach of what the call's own references name, by the reach sets of
 * the pass: each dummy's Object and whatever a side effect on it reaches. */
void reach_by_sets(const RefPoint* ar, BitSet* affected, const ReachSets& reach, MemSection* section)
{
    for (ILNode* d = ar->AliasChain; d; d = RP(d)->AliasChain)
        if ((uint32_t)RP(d)->Object->ObjectNo < BitSet_Size(affected))
            BitSet_Add(affected, (uint32_t)RP(d)->Object->ObjectNo);
    BitSet* before = BitSet_Copy(affected, section);
    for (uint32_t i = 0; i < BitSet_Size(before) && i < reach.of.size(); ++i)
        if (BitSet_Contains(before, i) && reach.of[i])
            BitSet_Union(affected, reach.of[i]);
}

/* The same reach by the alias closure of the dummies' Objects, with the base
 * storage of a parameter and the target of a pointer. */
void reach_by_closure(const RefPoint* ar, BitSet* affected)
{
    for (ILNode* d = ar->AliasChain; d; d = RP(d)->AliasChain) {
        const RefPoint* r = RP(d);
        if (RP_Is(r, RF_IsImplicitRef))
            continue;
        const Object* o = r->Object;
        BitSet_Add(affected, (uint32_t)o->ObjectNo);
        if (!Obj_Is(o, OF_IsPointer)) {
            if (DictSymbol* base = base_of_parameter(o)) {
                const Object* b = static_cast<const Object*>(base->OptInfo);
                if (!b)
                    DFLOW_ERROR("共通ベースシンボルのオブジェクトがない");
                BitSet_Add(affected, (uint32_t)b->ObjectNo);
                add_alias_walk(affected, b);
            }
        } else if (o->PointTo) {
            add_alias_walk(affected, o->PointTo);
        }
    }
    Add_Aliases_To_Object_Set(affected);
}

void make_side_effects_of_call(ILNode* call, MemSection* section, const ReachSets* reach)
{
    ILNode* anchor = IL_Op(call, anchor_operand(call));
    if (!anchor || !Dflow_IsRefNode(anchor) || !RP(anchor) || !Dflow_IsSideEffectRef(anchor))
        DFLOW_ERROR("ダミー変数の参照テーブルがない");
    RefPoint* ar = RP(anchor);
    current_block = IL_GetBBlockOfNode(call);
    current_dummy_refblock = ar->RefBlock;
    if (!current_dummy_refblock && current_block)
        current_dummy_refblock = Get_RefBlock_In_BBlock(current_block, Dflow_SideEffectObject());
    BitSet* affected = BitSet_New((uint32_t)Dflow_NumOfObjects, section);
    if (RP_Kind(ar) == REF_DEFINE_AND_USE)
        default_side_effects(affected);
    drop_directive_symbols(call, affected);
    /* a variable the callee's known reach leaves alone, only reads, or
     * only writes (perhaps always); what the call's own references reach
     * below stays cautious */
    BitSet* read_only = BitSet_New((uint32_t)Dflow_NumOfObjects, section);
    BitSet* write_only = BitSet_New((uint32_t)Dflow_NumOfObjects, section);
    BitSet* killed = BitSet_New((uint32_t)Dflow_NumOfObjects, section);
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->IP_Object && (uint32_t)o->ObjectNo < BitSet_Size(affected) &&
            BitSet_Contains(affected, (uint32_t)o->ObjectNo)) {
            const int effect = IPD_Call_Effect_On_Object(call, o);
            const int kind = effect & ~IPD_CALL_KILLS;
            if (kind == REF_DEFINE_AND_USE)
                continue;
            BitSet_Remove(affected, (uint32_t)o->ObjectNo);
            if (kind == REF_USE)
                BitSet_Add(read_only, (uint32_t)o->ObjectNo);
            if (kind == REF_DEFINE)
                BitSet_Add(write_only, (uint32_t)o->ObjectNo);
            if (kind == REF_DEFINE && (effect & IPD_CALL_KILLS))
                BitSet_Add(killed, (uint32_t)o->ObjectNo);
        }
    /* a call whose references the summaries narrowed names its site, so
     * that registering it again takes them from the summaries and not from
     * the cautious rule */
    if (RP_Kind(ar) == REF_DEFINE_AND_USE && !ar->CG_CallSite)
        ar->CG_CallSite = IPD_Call_Site_To_Record(call);
    if (reach)
        reach_by_sets(ar, affected, *reach, section);
    else
        reach_by_closure(ar, affected);
    if (is_barrier_builtin(call))
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            if (o->Kind != OBJ_DUMMY && o->Kind != OBJ_REGISTER && !Obj_Is(o, OF_IsGlobalObject) && referenced(o))
                BitSet_Add(affected, (uint32_t)o->ObjectNo);
    /* what the chain shows already stays as it is */
    remove_shown_by_chain(call, anchor, affected);
    remove_shown_by_chain(call, anchor, read_only);
    remove_shown_by_chain(call, anchor, write_only);
    std::vector<std::pair<Object*, int32_t>> objects;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        const uint32_t n = (uint32_t)o->ObjectNo;
        if (n < BitSet_Size(affected) && BitSet_Contains(affected, n))
            objects.emplace_back(o, REF_DEFINE_AND_USE);
        else if (n < BitSet_Size(read_only) && BitSet_Contains(read_only, n))
            objects.emplace_back(o, REF_USE);
        else if (n < BitSet_Size(write_only) && BitSet_Contains(write_only, n))
            objects.emplace_back(o, REF_DEFINE);
    }
    std::sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) { return a.first->ObjectNo < b.first->ObjectNo; });
    for (const auto& [o, kind] : objects) {
        ILNode* d = add_side_effect_of_call(call, o, kind);
        /* the call always overwrites the whole variable: what was stored
         * before it does not reach past it */
        if (d && kind == REF_DEFINE && BitSet_Contains(killed, (uint32_t)o->ObjectNo))
            RP(d)->RefFlagWord |= RF_IsKillingDef;
    }
    /* what an analysed callee does through its formals; an argument it
     * leaves alone takes what the call does to the variable otherwise */
    IPD_Ref_Arguments_Of_Call(call);
}

/* The reach sets of the scope-wide pass, while it runs. */
const ReachSets* scope_pass_reach = nullptr;
bool in_scope_pass = false;

} // namespace

/* The side effects of one call without its callee's summary (narrowed only
 * by what the callee's known reach allows); the scope-wide pass shares its
 * reach sets and section between its calls. */
void Make_Cautious_Side_Effects_Of_Call(ILNode* call)
{
    if (in_scope_pass) {
        make_side_effects_of_call(call, DflowMemSectionForSideEffect, scope_pass_reach);
        return;
    }
    ReachSets reach;
    if (opt_dflow_improve_update_side_effect_objects)
        make_side_effect_alias_sets(reach, DflowMemSectionForSideEffect);
    make_side_effects_of_call(call, DflowMemSectionForSideEffect,
                              opt_dflow_improve_update_side_effect_objects ? &reach : nullptr);
    FlushMemSection(DflowMemSectionForSideEffect);
}

namespace {

/* The side effects of one registered call. */
void side_effects_of_registered_call(ILNode* call)
{
    ILNode* anchor = IL_Op(call, 3);
    if (!anchor)
        return; /* not registered yet: its registration makes the reference */
    if (!Dflow_IsRefNode(anchor) || !RP(anchor) || !Dflow_IsSideEffectRef(anchor))
        DFLOW_ERROR("ダミー変数の参照テーブルではない");
    RefPoint* ar = RP(anchor);
    if (RP_Kind(ar) == REF_USE && !ar->AliasChain)
        return;
    if (Dflow_InterprocInfo() == 1 && opt_ip_dflow_ref_analysis > 0 && RP_Kind(ar) == REF_DEFINE_AND_USE &&
        ar->CG_CallSite) {
        Make_Side_Effects_From_Summary(call);
        if (Dflow_IsActive && ar->RefBlock)
            Register_Alias_RefPoints(anchor);
        return;
    }
    Make_Cautious_Side_Effects_Of_Call(call);
    if (Dflow_IsActive && ar->RefBlock)
        Register_Alias_RefPoints(anchor);
}

} // namespace

/* A dummy reference of the Object on the call: the newest goes first on the
 * chain of the call's side-effect reference (or becomes that reference when
 * the call has none yet). */
ILNode* Make_Dummy_Ref_Node_For_Call(ILNode* call, Object* object, int32_t kind)
{
    object->RefFlags |= ORF_HasDummyRef;
    ILNode* d = Make_Ref_Node_Of_Object(object, kind);
    ILNode* anchor = call ? IL_Op(call, anchor_operand(call)) : nullptr;
    if (anchor && Dflow_IsRefNode(anchor) && RP(anchor)) {
        Set_Alias_RefPoint(anchor, d, 1);
        RP_SetType(RP(d), DUMMY_REF);
    } else {
        RP_SetType(RP(d), DUMMY_REF);
        if (call) {
            IL_SetOp(call, anchor_operand(call), d);
            IL_SetParent(d, call);
        }
    }
    return d;
}

void Update_Side_Effects_Of_Call(ILNode* call)
{
    const int32_t k = call ? IL_Kind(call) : -1;
    if (k != IL_CALL && k != IL_LIB_CALL && k != IL_MACHINE_CALL)
        DFLOW_ERROR("関数呼び出しではない");
    side_effects_of_registered_call(call);
}

/* The dummies an omitted RefBlock stands for are made: one DEFINE_AND_USE of
 * its Object on each holder of a side-effect reference in the block that
 * has no DEFINE_AND_USE of it yet, attached to the RefBlock, which is
 * omitted no longer. */
void Restore_Omitted_Dummy_Refs_Of_RefBlock(RefBlock* rb)
{
    if (!opt_dflow_save_memory)
        DFLOW_ERROR("参照テーブルは省略されないはず");
    if (!rb || !RB_Is(rb, RBF_RefPointIsOmitted))
        return;
    RefBlock* dummy = rb->RefBlockOfDummy;
    if (!dummy || RB_Is(dummy, RBF_RefPointIsOmitted))
        DFLOW_ERROR("参照テーブルが省略されている");
    Object* o = rb->Object;
    std::vector<ILNode*> made;
    for (ILNode* u = dummy->FirstRefPoint; u; u = RP(u)->NextRef) {
        /* only a DEFINE_AND_USE covers what the omitted RefBlock stands
         * for: a call with a USE or DEFINE of o still gets the dummy */
        bool has = false;
        for (ILNode* d = RP(u)->AliasChain; d && !has; d = RP(d)->AliasChain)
            has = RP(d)->Object == o && RP_Kind(RP(d)) == REF_DEFINE_AND_USE;
        if (!has)
            made.push_back(Make_Dummy_Ref_Node_For_Call(Dflow_ParentAboveLinks(u), o, REF_DEFINE_AND_USE));
    }
    rb->RefBlockOfDummy = nullptr;
    rb->RefBlockFlags &= ~RBF_RefPointIsOmitted;
    for (ILNode* d : made)
        Connect_Restored_RefPoint_To_RefBlock(d, rb);
    Update_RefBlock_Fully(rb);
}

/* A call gets the dummies that the omitted RefBlocks of its block stand for.
 * Those RefBlocks are made after the call's anchor joined the block, so the
 * whole chain of the block is searched, not only what follows the anchor's
 * RefBlock. */
void Restore_Omitted_Dummy_Refs_Of_Call(ILNode* call)
{
    if (!opt_dflow_save_memory)
        DFLOW_ERROR("参照テーブルは省略されないはず");
    ILNode* anchor = call ? IL_Op(call, 3) : nullptr;
    if (!anchor || !Dflow_IsRefNode(anchor) || !RP(anchor) || !Dflow_IsSideEffectRef(anchor) || !RP(anchor)->RefBlock)
        return;
    const RefBlock* dummy = RP(anchor)->RefBlock;
    for (RefBlock* rb = static_cast<RefBlock*>(dummy->BBlock->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB)
        if (RB_Is(rb, RBF_RefPointIsOmitted) && rb->RefBlockOfDummy == dummy)
            Make_Dummy_Ref_Node_For_Call(call, rb->Object, REF_DEFINE_AND_USE);
}

namespace {

/* With dflow,reduce_dummy_ref_for_barrier the barriers of the parallelizer
 * that order nothing in memory get no side effects: a BARRIER, a
 * SET_BARRIER of type 2 and a WAIT_BARRIER of type 2 or 3 (bits 10 to 12 of
 * the node's type). */
bool barrier_without_side_effects(const ILNode* h)
{
    const uint32_t type = (IL_Header(h) >> 10) & 7u;
    switch (IL_Kind(h)) {
    case IL_BARRIER: return true;
    case IL_SET_BARRIER: return type == 2;
    case IL_WAIT_BARRIER: return type == 2 || type == 3;
    default: return false;
    }
}

/* Whether u sits in h's side-effect operand (h has that many operands). */
bool holds_as_anchor(const ILNode* h, const ILNode* u)
{
    const int shape = IL_Shape(h);
    const int count = shape == IL_SHAPE_UNARY ? 1 : shape == IL_SHAPE_BINARY ? 2 : shape == IL_SHAPE_TERNARY ? 3 : 0;
    const int at = anchor_operand(h);
    return at <= count && IL_Op(h, at) == u;
}

/* The side effects of one holder of a side-effect reference u in the
 * scope-wide pass. */
void scope_side_effects_of_holder(ILNode* h, ILNode* u)
{
    const RefPoint* ur = RP(u);
    if (Dflow_InterprocInfo() == 1 && opt_ip_dflow_ref_analysis > 0 && RP_Kind(ur) == REF_DEFINE_AND_USE &&
        ur->CG_CallSite) {
        Make_Side_Effects_From_Summary(h);
        Register_Alias_RefPoints(u);
        return;
    }
    if (opt_dflow_reduce_dummy_ref_for_barrier && barrier_without_side_effects(h))
        return;
    if (IL_Kind(h) == IL_FORK)
        Make_Side_Effects_Of_Fork(h);
    make_side_effects_of_call(h, DflowMemSectionForSideEffect, scope_pass_reach);
    Register_Alias_RefPoints(u);
}

} // namespace

/* Every holder of a side-effect reference in the scope, found through the
 * side-effect Object's RefBlocks, gets its side effects.  Single-call
 * updates are off meanwhile: the pass makes them itself. */
void Register_Side_Effects_Of_Scope(void)
{
    const int32_t saved_immediate = Dflow_SideEffectsRegistered;
    Dflow_SideEffectsRegistered = 0;
    /* the parameters' base storage is touched through them */
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (DictSymbol* base = base_of_parameter(o))
            Get_Object_Of_Symbol(base);
    ReachSets reach;
    if (opt_dflow_improve_analyze_side_effect_objects)
        make_side_effect_alias_sets(reach, DflowMemSectionForSideEffect);
    scope_pass_reach = opt_dflow_improve_analyze_side_effect_objects ? &reach : nullptr;
    in_scope_pass = true;
    for (RefBlock* rb = Dflow_SideEffectObject()->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!rb->BBlock || !rb->BBlock->Ext || rb->BBlock->Ext->BelongingScope != current_scope)
            continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            DFLOW_ERROR("参照テーブルが省略されている");
        for (ILNode* u = rb->FirstRefPoint; u;) {
            ILNode* next = RP(u)->NextRef;
            ILNode* h = Dflow_ParentAboveLinks(u);
            if (h && !RP(u)->TrueRefPoint && holds_as_anchor(h, u))
                scope_side_effects_of_holder(h, u);
            u = next;
        }
    }
    in_scope_pass = false;
    scope_pass_reach = nullptr;
    FlushMemSection(DflowMemSectionForSideEffect);
    Dflow_SideEffectsRegistered = saved_immediate;
}

/* The Objects that alias a complex variable touched in a forked region are
 * touched by the FORK too, each as the variable is.  Only in a function
 * whose record carries its first flag. */
void Make_Side_Effects_Of_Fork(ILNode* fork)
{
    if (!current_function || !(current_function->Flags1 & 1u))
        return;
    ILNode* anchor = fork ? IL_Op(fork, anchor_operand(fork)) : nullptr;
    if (!anchor || !Dflow_IsRefNode(anchor) || !RP(anchor))
        DFLOW_ERROR("ダミー変数の参照テーブルがない");
    current_block = IL_GetBBlockOfNode(fork);
    current_dummy_refblock = RP(anchor)->RefBlock;
    if (!current_dummy_refblock && current_block)
        current_dummy_refblock = Get_RefBlock_In_BBlock(current_block, Dflow_SideEffectObject());
    MemSection* work = nullptr;
    CreateMemSection(&work, "&mem_section");
    const uint32_t width = (uint32_t)Dflow_NumOfObjects;
    BitSet* sets[3] = {BitSet_New(width, work), BitSet_New(width, work), BitSet_New(width, work)};
    const int32_t kinds[3] = {REF_USE, REF_DEFINE, REF_DEFINE_AND_USE};
    for (ILNode* d = RP(anchor)->AliasChain; d; d = RP(d)->AliasChain) {
        const RefPoint* r = RP(d);
        for (int i = 0; i < 3; ++i)
            if (RP_Kind(r) == kinds[i] && (uint32_t)r->Object->ObjectNo < width)
                BitSet_Add(sets[i], (uint32_t)r->Object->ObjectNo);
    }
    std::vector<Object*> by_number((size_t)width, nullptr);
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if ((uint32_t)o->ObjectNo < width)
            by_number[(size_t)o->ObjectNo] = o;
    for (int i = 0; i < 3; ++i) {
        BitSet* aliases = BitSet_New(width, work);
        for (uint32_t n = 0; n < width; ++n) {
            const Object* o = by_number[n];
            if (!o || !BitSet_Contains(sets[i], n) || o->AnalysisLevel != FULL_DEPENDENCE)
                continue;
            const int32_t code = Attr_CodeOfType(o->Type);
            if (code != ATTR_COMPLEX_8 && code != ATTR_COMPLEX_16 && code != ATTR_COMPLEX_32)
                continue;
            for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
                if (e->Object && (uint32_t)e->Object->ObjectNo < width)
                    BitSet_Add(aliases, (uint32_t)e->Object->ObjectNo);
        }
        for (uint32_t n = 0; n < width; ++n)
            if (BitSet_Contains(sets[i], n))
                BitSet_Remove(aliases, n);
        sets[i] = aliases;
    }
    for (uint32_t n = 0; n < width; ++n)
        for (int i = 0; i < 3; ++i)
            if (by_number[n] && BitSet_Contains(sets[i], n))
                add_side_effect_of_call(fork, by_number[n], kinds[i]);
    DeleteMemSection(work);
}

/* --- side effects from the callee's summary ---------------------------------------
 * A call registered again after its references were narrowed for a call of
 * an analysed procedure names its call site: its references come from the
 * callee's summary, the call's own dummies and what its first registration
 * gave the variables any call may touch. */
namespace {

void add_to(BitSet* set, const Object* o)
{
    if ((uint32_t)o->ObjectNo >= BitSet_Size(set))
        DFLOW_ERROR("ビット集合の要素ではない");
    BitSet_Add(set, (uint32_t)o->ObjectNo);
}

bool in(const BitSet* set, const Object* o)
{
    return (uint32_t)o->ObjectNo < BitSet_Size(set) && BitSet_Contains(set, (uint32_t)o->ObjectNo);
}

MemSection* summary_work_section(void)
{
    static MemSection* section;
    if (!section)
        CreateMemSection(&section, "&side_Effect_Work");
    return section;
}

} // namespace

void Make_Side_Effects_From_Summary(ILNode* call)
{
    ILNode* anchor = call ? IL_Op(call, 3) : nullptr;
    if (!anchor || !Dflow_IsRefNode(anchor) || !RP(anchor))
        DFLOW_ERROR("手続き呼び出しのダミー参照がない");
    void* site = RP(anchor)->CG_CallSite;
    if (!site)
        DFLOW_ERROR("コールサイトテーブルがない");
    current_block = IL_GetBBlockOfNode(call);
    current_dummy_refblock = RP(anchor)->RefBlock;
    if (!current_dummy_refblock && current_block)
        current_dummy_refblock = Get_RefBlock_In_BBlock(current_block, Dflow_SideEffectObject());
    const uint32_t width = (uint32_t)Dflow_NumOfObjects;
    MemSection* work = summary_work_section();
    BitSet* defined = BitSet_New(width, work);
    BitSet* used = BitSet_New(width, work);
    BitSet* killed = BitSet_New(width, work);
    /* what the callee's summary names */
    for (Object* p = Dflow_FirstObject(); p; p = p->Next)
        if (p->IP_Object && (uint32_t)p->ObjectNo < width) {
            const int kind = IPD_Summary_Effect_On_Object(site, p);
            if (kind & REF_DEFINE)
                add_to(defined, p);
            if (kind & REF_USE)
                add_to(used, p);
        }
    /* what the call's dummies already show, and what their Objects alias */
    for (ILNode* d = RP(anchor)->AliasChain; d; d = RP(d)->AliasChain) {
        const RefPoint* r = RP(d);
        const Object* o = r->Object;
        switch (RP_Kind(r)) {
        case REF_DEFINE: add_to(defined, o); break;
        case REF_USE: add_to(used, o); break;
        case REF_DEFINE_AND_USE:
            add_to(defined, o);
            add_to(used, o);
            break;
        default: DFLOW_ERROR("ダミー参照の種別が変");
        }
        if (RP_Is(r, RF_IsKillingDef))
            add_to(killed, o);
        for (const AliasEntry* e = o->AliasObjects; e; e = e->Next) {
            if (e->AliasFlags2 & ALIAS_IMPLICIT)
                add_to(used, o);
            if (e->AliasFlags & (ALIAS_MAY | ALIAS_MUST | ALIAS_STATIC)) {
                if (in(defined, o))
                    add_to(defined, e->Object);
                if (in(used, o))
                    add_to(used, e->Object);
            }
        }
    }
    /* The summary lists leave out what the callee reaches through pointers
     * and what code outside the run does: the call first gets what its
     * registration without the summary gives it (the cautious definition
     * and use of what any call may touch and of what its own references
     * reach, or what the callee's known reach narrows that to), and the
     * summary and the call's own dummies only add to that. */
    Make_Cautious_Side_Effects_Of_Call(call);
    std::vector<ILNode*> chain_of(width, nullptr);
    for (ILNode* d = RP(anchor)->AliasChain; d; d = RP(d)->AliasChain)
        if ((uint32_t)RP(d)->Object->ObjectNo < width && !chain_of[(size_t)RP(d)->Object->ObjectNo])
            chain_of[(size_t)RP(d)->Object->ObjectNo] = d;
    for (Object* p = Dflow_FirstObject(); p; p = p->Next) {
        if (p->Kind == OBJ_DUMMY || p->Kind == OBJ_REGISTER || (uint32_t)p->ObjectNo >= width || !p->IP_Object)
            continue;
        if (ILNode* d = chain_of[(size_t)p->ObjectNo]) {
            RefPoint* r = RP(d);
            switch (RP_Kind(r)) {
            case REF_DEFINE:
                if (in(used, p))
                    RP_SetKind(r, REF_DEFINE_AND_USE);
                break;
            case REF_USE:
                if (in(defined, p))
                    RP_SetKind(r, REF_DEFINE_AND_USE);
                break;
            case REF_DEFINE_AND_USE: break;
            default: DFLOW_ERROR("ダミー参照の参照種別が変");
            }
            /* a call that may read the value it finds does not end what
             * reaches it */
            if (RP_Kind(r) == REF_DEFINE_AND_USE)
                r->RefFlagWord &= ~RF_IsKillingDef;
            else if (in(killed, p))
                r->RefFlagWord |= RF_IsKillingDef;
        } else if (p->RefBlocks && (in(defined, p) || in(used, p))) {
            Make_Dummy_Ref_Node_For_Call(call, p,
                                         in(defined, p) ? (in(used, p) ? REF_DEFINE_AND_USE : REF_DEFINE) : REF_USE);
        }
    }
    FlushMemSection(work);
}

/* --- register effects of calls ------------------------------------------------------
 * While the data flow tracks registers (before global register allocation)
 * a call reads and writes the registers its register effect names, and
 * every callee-saved register the function uses (a single-precision
 * register as the pair it belongs to). */
void Make_Register_Side_Effects_Of_Call(ILNode* call)
{
    if (!Dflow_RegistersTracked)
        return;
    ILNode* anchor = call ? IL_Op(call, 3) : nullptr;
    if (!anchor || !Dflow_IsRefNode(anchor) || !RP(anchor) || !Dflow_IsSideEffectRef(anchor))
        DFLOW_ERROR("ダミー変数の参照テーブルがない");
    RefPoint* ar = RP(anchor);
    if (RP_Is(ar, RF_CallRegisterMark))
        return;
    GraRegEffect* effect = graGetCallRegEffect(call);
    BitSet* all = BitSet_New(DFLOW_REGISTER_COUNT, DflowMemSectionForSideEffect);
    BitSet_Union(all, effect->Read);
    BitSet_Union(all, effect->Written);
    BitSet_Union(all, effect->Third);
    /* a register that holds a global register variable is read and written
     * by any callee, as the variable is */
    for (int32_t r = 1; r <= 101; ++r)
        if (isCalleeSavedRegUsed(r) || isCalleeSavedRegClaimed(r)) {
            const uint32_t n = (uint32_t)(r < 68 || r > 83 ? r : 60 + (r - 68) / 2);
            for (BitSet* set : {all, effect->Read, effect->Written, effect->Third})
                BitSet_Add(set, n);
        }
    current_block = IL_GetBBlockOfNode(call);
    current_dummy_refblock = ar->RefBlock;
    for (uint32_t r = 1; r <= 101; ++r) {
        if (!BitSet_Contains(all, r))
            continue;
        const bool read = BitSet_Contains(effect->Read, r), written = BitSet_Contains(effect->Written, r);
        if (!read && !written)
            DFLOW_ERROR("このレジスタのダミー参照は不要");
        const int32_t kind = read && written ? REF_DEFINE_AND_USE : read ? REF_USE : REF_DEFINE;
        if (Object* whole = Dflow_RegisterObjects[r][DFLOW_WHOLE_REGISTER])
            add_side_effect_of_call(call, whole, kind);
        for (int32_t part = 0; part < DFLOW_WHOLE_REGISTER; ++part)
            if (Object* o = Dflow_RegisterObjects[r][part])
                add_side_effect_of_call(call, o, kind);
    }
    ar->RefFlagWord |= RF_CallRegisterMark;
    FlushMemSection(DflowMemSectionForSideEffect);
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
            /* an omitted RefBlock of the base register's variable stands
             * for call dummies only, none a reference of its own */
            if (RB_Is(rb, RBF_RefPointIsOmitted)) {
                if (holder == Dflow_SideEffectObject())
                    DFLOW_ERROR("参照テーブルが省略されている");
                continue;
            }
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
