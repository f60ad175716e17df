/*
 * Parallel-function generation, the code before and after a divided loop:
 * the initial values of private copies and inductions, the publishing of
 * each processor's results in its COMRT slots, the final values taken from
 * the processor that ran the last iteration, and the combination of the
 * reductions' per-processor parts.
 */
#include "Parallelize/par_gen_local.h"

using namespace par_gen;

namespace par_gen {

/* The identity of a reduction's operation, typed like the variable. */
ILNode* identity(const ParVarInfo* v, TypePair type)
{
    const int32_t code = Attr_CodeOfType(type);
    const int64_t one = v->var_type == REDUCTION_PRODUCT || v->var_type == REDUCTION_ALL;
    if (v->var_type == REDUCTION_ALL || v->var_type == REDUCTION_ANY)
        return cst(one);
    if ((code >= ATTR_SIGNED_INT_1 && code <= ATTR_UNSIGNED_INT_4) || code == ATTR_SIGNED_INT_8 ||
        code == ATTR_UNSIGNED_INT_8 || (one && code == ATTR_POINTER))
        return Par_MakeIntConstNode(one, code);
    if (code >= ATTR_FLOAT_4 && code <= ATTR_COMPLEX_32)
        return Par_MakeFloatConstNode(one ? 1.0 : 0.0, code);
    gen_error(__LINE__, "リダクションの属性がおかしい");
}

BBlock* Par_GenInductionInit(Loop* l, BBlock* b);

} // namespace par_gen

/* Pre-loop code: the private copies' initial values. */
bool Par_GenVarInit(Loop* l, BBlock** first, BBlock** last)
{
    BBlock* b = nullptr;
    BBlock* first_block = nullptr;
    bool deferred = false;
    /* the block the next statement goes into */
    auto current = [&]() {
        if (!b)
            b = BBlock_New();
        if (!first_block)
            first_block = b;
        return b;
    };
    /* blocks lf to ll run next, and a new block follows them */
    auto splice = [&](BBlock* lf, BBlock* ll) {
        BBlock* before = current();
        BBlock* after = BBlock_New();
        BBlock_Connect(before, lf, EDGE_UNCOND);
        BBlock_Connect(ll, after, EDGE_UNCOND);
        b = after;
    };
    for (const ParVarInfo* v = info(l)->variables; v; v = v->next) {
        const Object* o = static_cast<const Object*>(v->object);
        if (o == Hopt_GetLoopControlVar(l))
            continue;
        if (is_private_array(v) || is_private_element(v)) {
            /* the elements read before the iteration writes them start from
             * the shared array's */
            if (conditional_array(v)) {
                /* no element is assigned yet */
                BBlock *lf = nullptr, *ll = nullptr;
                region_loops(
                    v, v->def_region,
                    [&](BBlock* in, const std::vector<ILNode*>& sub) {
                        std::vector<ILNode*> all;
                        for (ILNode* e : sub)
                            all.push_back(IL_CopyTree(e));
                        if (rows_of_processors(v)) {
                            all.insert(all.begin(), Par_ProcNoRef());
                            put_end(in, assign(array_element(Par_GetProcMask(v, l), index_type(), all), cst(0)));
                        } else {
                            put_end(in, assign(array_element(own_mask(v), index_type(), all), cst(0)));
                        }
                        return in;
                    },
                    &lf, &ll);
                splice(lf, ll);
            }
            if (!(v->flags & ParVarInfo::need_init_value))
                continue;
            if (is_private_element(v)) {
                put_end(current(), assign(Par_PrivateTemp(v, nullptr), Par_SharedArrayRef(v, true)));
                continue;
            }
            BBlock *lf = nullptr, *ll = nullptr;
            region_loops(
                v, v->exposed_use_region,
                [&](BBlock* in, const std::vector<ILNode*>& sub) {
                    put_end(in, assign(Par_PrivateElementRef(v, sub), Par_SharedElementRef(v, sub)));
                    return in;
                },
                &lf, &ll);
            splice(lf, ll);
            continue;
        }
        if (is_array_reduction(v)) {
            /* every element of this processor's copy starts from the
             * identity, or from the shared element for a selection */
            BBlock *lf = nullptr, *ll = nullptr;
            Par_MakeElementLoops(
                v, false,
                [&](BBlock* in, const std::vector<ILNode*>& sub) {
                    ILNode* value = v->var_type <= REDUCTION_ANY ? identity(v, element_type(v)) : Par_SharedElementRef(v, sub);
                    put_end(in, assign(Par_CopyRefOfProc(v, Par_ProcNoRef(), &sub), value));
                    return in;
                },
                &lf, &ll);
            splice(lf, ll);
            continue;
        }
        ILNode* stmt = nullptr;
        switch (v->var_type) {
        case PRIVATE:
            if (v->flags & ParVarInfo::need_init_value)
                stmt = assign(Par_PrivateTemp(v, nullptr), Par_SharedArrayRef(v, false));
            if (conditional_final(v)) {
                BBlock* into = current();
                if (stmt)
                    put_end(into, stmt);
                stmt = assign(masks_set_in_place() ? Par_MaskRefOfProc(v, Par_ProcNoRef(), nullptr, l)
                                                   : Par_AssignedFlagTemp(v),
                              cst(0));
            }
            break;
        case INDUCTION:
            if (v->induction_value) {
                ILNode* inc = Par_TranslateExp(static_cast<ILNode*>(v->induction_value));
                stmt = assign(Par_PrivateTemp(v, nullptr),
                              bin(IL_ADD, Par_SharedArrayRef(v, false), bin(IL_MUL, bin(IL_MUL, inc, Par_SavedChunkExp()),
                                                            Par_ProcNoRef())));
            } else {
                /* its start depends on the iterations of the processors
                 * before this one: counted after the walk */
                current();
                deferred = true;
            }
            break;
        case REDUCTION_SUM:
        case REDUCTION_PRODUCT:
        case REDUCTION_ALL:
        case REDUCTION_ANY: stmt = assign(Par_PrivateTemp(v, nullptr), identity(v, object_type(o))); break;
        case REDUCTION_MAX:
        case REDUCTION_MIN:
        case REDUCTION_ABS_MAX:
        case REDUCTION_ABS_MIN:
        case REDUCTION_MAX_MIN_LOC: stmt = assign(Par_PrivateTemp(v, nullptr), Par_SharedArrayRef(v, false)); break;
        default: break;
        }
        if (!stmt)
            continue;
        put_end(current(), stmt);
    }
    if (deferred)
        b = Par_GenInductionInit(l, b);
    *first = first_block;
    *last = b;
    return b != nullptr;
}

namespace par_gen {

/* An assignment of one of the loop's induction variables whose step some
 * iterations skip. */
bool Par_IsInductionDef(const ILNode* stmt, const Loop* l)
{
    ILNode *left = nullptr, *right = nullptr;
    if (!stmt || !Hopt_GetAssignOperands(stmt, &left, &right) || !left || !Dflow_IsRefNode(left))
        return false;
    const ParVarInfo* v = Par_FindVarInfo(RP_Object(left), l);
    return v && v->var_type == INDUCTION && !v->induction_value;
}

/* The block runs in every iteration of m: it dominates the source of each
 * back edge.  The serial function's dominators, computed before its copy
 * began, still hold for its blocks: asking for them anew would analyse
 * the function being built. */
bool runs_every_iteration(const BBlock* k, const Loop* m)
{
    for (const EdgeListNode* e = m->BackEdgeList; e; e = e->next)
        if (!CflowIsDominator(k, e->second))
            return false;
    return true;
}

/* The definitions of l's conditional inductions in loop m (l itself, then
 * its inner loops), each under the test that decides whether it runs, and
 * the inner loops around them: the steps one iteration of m takes. */
bool Par_CopyInductionDefs(Loop* l, Loop* m, BBlock** first, BBlock** last)
{
    Chain c;
    for (BBlock* k = m->LoopHeader; k && Hopt_IsBBlockInLoop(k, m); k = k->Sequence) {
        if (!k->Ext || k->Ext->BelongingLoop != m)
            continue;
        BBlock* n = nullptr;
        for (ILNode* h : IL_Stmts(k)) {
            const ILNode* stmt = IL_Op(h, 1);
            if (!Par_IsInductionDef(stmt, l))
                continue;
            if (!n)
                n = BBlock_New();
            Par_CopyStatement(stmt, n);
        }
        if (!n)
            continue;
        if (runs_every_iteration(k, m)) {
            c.append(n, n);
            continue;
        }
        /* the branch that decides it: the block reaches it through blocks
         * of one predecessor each */
        const BBlock* below = k;
        const BBlock* up = nullptr;
        const BBlockEdge* taken = nullptr;
        while (below->HeadPredList && !below->HeadPredList->Next) {
            up = below->HeadPredList->BBlock_;
            if (BBlock_NumSucc(up) > 1) {
                for (const BBlockEdge* e = up->HeadSuccList; e; e = e->Next)
                    if (e->BBlock_ == below && (e->Kind == EDGE_TAKEN || e->Kind == EDGE_NOT_TAKEN))
                        taken = e;
                break;
            }
            below = up;
        }
        const ILNode* branch = taken ? last_branch(up) : nullptr;
        if (!branch || IL_Kind(branch) != IL_IF)
            gen_error(__LINE__, "インダクション変数定義文の条件がおかしい");
        BBlock* test = BBlock_New();
        Par_CopyStatement(branch, test);
        BBlock* join = BBlock_New();
        BBlock_Connect(test, n, taken->Kind);
        BBlock_Connect(test, join, taken->Kind == EDGE_TAKEN ? EDGE_NOT_TAKEN : EDGE_TAKEN);
        BBlock_Connect(n, join, EDGE_UNCOND);
        c.append(test, join);
    }
    for (Loop* inner = m->FirstChildLoop; inner; inner = inner->NextLoop) {
        BBlock *bf = nullptr, *bl = nullptr;
        if (!Par_CopyInductionDefs(l, inner, &bf, &bl))
            continue;
        /* its control variable as the copied statements read it: l's copy */
        const ParVarInfo* index = Par_FindVarInfo(Hopt_GetLoopControlVar(inner), l);
        if (!index || index->var_type < PRIVATE || index->var_type > REDUCTION_MAX_MIN_LOC)
            gen_error(__LINE__, "変数情報テーブルが無い");
        BBlock *df = nullptr, *dl = nullptr;
        Par_MakeDoLoop(Par_PrivateTemp(index, nullptr), Par_LoopLowerExp(inner), Par_LoopUpperExp(inner),
                       Par_LoopStepExp(inner), Par_LoopCompareCode(inner), bf, bl, &df, &dl);
        c.append(df, dl);
    }
    *first = c.first;
    *last = c.last;
    return c.first != nullptr;
}

/* The start of each processor's conditional inductions: it counts the
 * steps of its own iterations, and after a barrier adds the counts of
 * the processors before it to the shared value.  b is the block before;
 * the result is the last block. */
BBlock* Par_GenInductionInit(Loop* l, BBlock* b)
{
    std::vector<const ParVarInfo*> vars;
    for (const ParVarInfo* v = info(l)->variables; v; v = v->next)
        if (v->var_type == INDUCTION && !v->induction_value)
            vars.push_back(v);
    for (const ParVarInfo* v : vars)
        put_end(b,
                assign(Par_PrivateTemp(v, nullptr),
                       Par_MakeIntConstNode(0, Attr_CodeOfType(object_type(static_cast<const Object*>(v->object))))));
    BBlock *df = nullptr, *dl = nullptr;
    Par_PushLoop(l);
    const bool copied = Par_CopyInductionDefs(l, l, &df, &dl);
    Par_PopLoop();
    if (!copied)
        gen_error(__LINE__, "インダクション変数初期化ループが作成できない");
    BBlock *lf = nullptr, *e = nullptr;
    Par_MakeDoLoop(Par_LoopIndexRef(l), Par_SavedLowerExp(), Par_SavedUpperExp(), Par_SavedStepExp(),
                   Par_LoopCompareCode(l), df, dl, &lf, &e);
    BBlock_Connect(b, lf, EDGE_UNCOND);
    for (const ParVarInfo* v : vars)
        put_end(e, assign(element_of(Par_GetReductionArray(v), Par_ProcNoRef()), Par_PrivateTemp(v, nullptr)));
    put_end(e, full_barrier());
    ILNode* t = Par_NewIndexTemp();
    BBlock* y = BBlock_New();
    for (const ParVarInfo* v : vars)
        put_end(y, assign(Par_PrivateTemp(v, nullptr), bin(IL_ADD, Par_PrivateTemp(v, nullptr),
                                                           element_of(Par_GetReductionArray(v), IL_CopyTree(t)))));
    BBlock *pf = nullptr, *px = nullptr;
    Par_MakeDoLoop(t, cst(0), Par_ProcNoRef(), cst(1), 1, y, y, &pf, &px);
    for (const ParVarInfo* v : vars)
        put_end(pf, assign(Par_PrivateTemp(v, nullptr), Par_SharedArrayRef(v, false)));
    BBlock_Connect(e, pf, EDGE_UNCOND);
    return px;
}

/* The symbol of a COMRT slot: the variable's, as an array of one value
 * per processor 128 bytes apart, in no list (the slot's address comes from
 * the options, not from a definition). */
DictSymbol* Par_MakeComrtSymbol(const ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    DictSymbol* s = nullptr;
    if (o->Symbol) {
        s = Dict_CopySymbol(o->Symbol);
    } else if (o->Kind == OBJ_TEMPORARY) {
        s = new_symbol(nullptr);
        Dict_SetSymbolType(&s->Attribute, o->Type);
        Sym_SetKind(s, KIND_OBJECT);
        s->Boundary = 8;
    } else {
        gen_error(__LINE__, "変数のシンボルが無い");
    }
    Sym_SetClass(s, CLASS_EXTERN_DECL);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED | TI_IS_ARRAY;
    s->TypeInfo &= ~(TI_ADDRESS_IS_TAKEN | TI_HAS_INIT_VALUE);
    s->Next = nullptr;
    s->Init_IL_Tree = nullptr;
    s->DebugInfo = nullptr;
    s->Frt_No = 0;
    s->ByteOrBitSize = opt_par_proc_num * 128;
    s->Array = one_dim_array(opt_par_proc_num, 128);
    return s;
}

/* A scalar reduction's per-processor values in a COMRT slot, when the
 * option asks for them and a slot of the value's size is free. */
bool Par_AssignComrtSlot(ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    if (!opt_par_comrt || o->Kind == OBJ_ARRAY || (v->slot_flags & PAR_SLOT_COMRE))
        return false;
    const TypePair type = o->Symbol ? Par_SymbolTypePair(o->Symbol) : o->Type;
    const int32_t e = Par_TakeComrtSlot(Attr_CodeOfType(type));
    if (e < 0)
        return false;
    ILNode* pointer = Par_NewTempNode(Par_TypePairOfAttr(ATTR_POINTER));
    Par_DeferFreeTree(pointer);
    G.comrt[e] = {Par_MakeComrtSymbol(v), pointer, Par_ComrtSlotAddress(e / 2, e % 2)};
    v->comrt_index = e;
    v->slot_flags |= PAR_SLOT_COMRT;
    return true;
}

/* The reference names the executing processor. */
bool is_proc_no(const ILNode* p)
{
    return p && IL_Kind(p) == IL_ID && IL_WordPtr<DictSymbol>(p, IL_WORD_SYMBOL) == G.proc_no;
}

/* An element of a copy or mask of the executing processor's own (the
 * subscripts copied). */
ILNode* own_element(DictSymbol* array, TypePair type, const std::vector<ILNode*>& subscripts)
{
    std::vector<ILNode*> all;
    for (ILNode* e : subscripts)
        all.push_back(IL_CopyTree(e));
    return array_element(array, type, all);
}

/* Processor p's copy of the variable (p taken over, the subscripts
 * copied): of a private array assigned in some elements only, through the
 * address p left; of a reduction array, p's part of the result array; of
 * a scalar, its element of the COMRT slot or of the result array. */
ILNode* Par_CopyRefOfProc(const ParVarInfo* v, ILNode* p, const std::vector<ILNode*>* subscripts)
{
    if (conditional_array(v) && Par_IsAllocatable(v) && is_proc_no(p)) {
        /* the executing processor reaches its own copy through its base */
        IL_FreeTree(p);
        return own_element(Par_GetBasedCopy(v), element_type(v), *subscripts);
    }
    if (conditional_array(v) && !rows_of_processors(v))
        return element_of_proc(Par_CopyPointerElem(v, p), own_copy(v), element_type(v), *subscripts);
    if (is_array_reduction(v) || rows_of_processors(v)) {
        std::vector<ILNode*> all{p};
        for (ILNode* e : *subscripts)
            all.push_back(IL_CopyTree(e));
        return array_element(Par_GetReductionArray(v), element_type(v), all);
    }
    if (!(v->slot_flags & PAR_SLOT_COMRT))
        return element_of(Par_GetReductionArray(v), p);
    const G_t::ComrtEntry& c = G.comrt[v->comrt_index];
    ILNode* cast = Par_NewArrayCastNode(IL_CopyTree(c.pointer), Par_NewIdNode(c.symbol));
    return Par_NewSubscriptIndexNode(Par_SymbolTypePair(c.symbol), cast, Par_NewSubscriptListNode(p));
}

/* Processor p's mask (p taken over, the subscripts copied): whether it
 * assigned the scalar, or each element of the private array. */
ILNode* Par_MaskRefOfProc(const ParVarInfo* v, ILNode* p, const std::vector<ILNode*>* subscripts, const Loop* loop)
{
    if (conditional_array(v) && Par_IsAllocatable(v) && is_proc_no(p)) {
        IL_FreeTree(p);
        return own_element(Par_GetBasedMask(v), index_type(), *subscripts);
    }
    if (rows_of_processors(v)) {
        std::vector<ILNode*> all{p};
        for (ILNode* e : *subscripts)
            all.push_back(IL_CopyTree(e));
        return array_element(Par_GetProcMask(v, loop), index_type(), all);
    }
    if (conditional_array(v))
        return element_of_proc(Par_MaskPointerElem(v, p), own_mask(v), index_type(), *subscripts);
    return element_of(Par_GetProcMask(v, loop), p);
}

} // namespace par_gen

bool Par_IsPublishedConditionalArray(const ParVarInfo* v) { return par_gen::published_conditional_array(v); }

ILNode* Par_ElementMaskOfProc(const ParVarInfo* v, ILNode* p, const std::vector<ILNode*>& subscripts, const Loop* loop)
{
    return par_gen::Par_MaskRefOfProc(v, p, &subscripts, loop);
}

namespace par_gen {

/* Each processor's partial result goes to its element of the result array,
 * or of its COMRT slot. */
void Par_GenPublish(Loop* l, BBlock* b)
{
    if (opt_par_comrt) {
        Par_ClearComrtTable();
        for (ParVarInfo* v = info(l)->variables; v; v = v->next)
            v->slot_flags &= ~PAR_SLOT_COMRT;
    }
    for (ParVarInfo* v = info(l)->variables; v; v = v->next) {
        /* a reduction by element publishes its locations only */
        const bool published = Par_IsReduction(v->var_type) && !is_array_reduction(v) &&
                               !(v->flags & ParVarInfo::element_reduction);
        if (published && Par_AssignComrtSlot(v)) {
            const G_t::ComrtEntry& c = G.comrt[v->comrt_index];
            put_end(b, assign(IL_CopyTree(c.pointer), address_const(c.address)));
        }
        if (published || conditional_final(v))
            put_end(b, assign(Par_CopyRefOfProc(v, Par_ProcNoRef(), nullptr), Par_PrivateRef(v, nullptr)));
        /* where the others find this processor's copy and mask (an
         * allocated one's, once allocated) */
        if (conditional_array(v) && !rows_of_processors(v) && !Par_IsAllocatable(v)) {
            put_end(b, assign(Par_CopyPointerElem(v, Par_ProcNoRef()), Par_NewAddressNode(Par_NewIdNode(Par_GetPrivateCopy(v)))));
            put_end(b, assign(Par_MaskPointerElem(v, Par_ProcNoRef()), Par_NewAddressNode(Par_NewIdNode(Par_GetLocalMask(v)))));
        }
        if (conditional_final(v))
            if (!masks_set_in_place())
                put_end(b, assign(Par_MaskRefOfProc(v, Par_ProcNoRef(), nullptr, l), Par_AssignedFlagTemp(v)));
    }
}

/* Each processor's copy of a global that the procedures the loop calls
 * reach by name goes to its row of the result area, where the combination
 * finds it. */
bool Par_GenPublishCopies(Loop* l, BBlock** first, BBlock** last)
{
    Chain c;
    for (const ParVarInfo* v = info(l)->variables; v; v = v->next) {
        if (!published_conditional_array(v))
            continue;
        BBlock *lf = nullptr, *ll = nullptr;
        region_loops(
            v, v->def_region,
            [&](BBlock* in, const std::vector<ILNode*>& sub) {
                put_end(in, assign(Par_CopyRefOfProc(v, Par_ProcNoRef(), &sub), Par_PrivateElementRef(v, sub)));
                return in;
            },
            &lf, &ll);
        c.append(lf, ll);
    }
    *first = c.first;
    *last = c.last;
    return c.first != nullptr;
}

/* The processor that ran the last iteration stores the final values. */
bool Par_GenFinalValues(Loop* l, BBlock** first, BBlock** last)
{
    BBlock* b = nullptr;
    BBlock* first_block = nullptr;
    for (const ParVarInfo* v = info(l)->variables; v; v = v->next) {
        if (static_cast<const Object*>(v->object) == Hopt_GetLoopControlVar(l))
            continue;
        const bool priv = v->var_type == PRIVATE && (v->flags & ParVarInfo::need_final_value) &&
                          !(v->flags & ParVarInfo::need_conditional_final_value);
        const bool ind = v->var_type == INDUCTION && (v->flags & ParVarInfo::need_final_value);
        if (!priv && !ind)
            continue;
        if (!b)
            b = first_block = BBlock_New();
        if (is_private_element(v)) {
            put_end(b, assign(Par_SharedArrayRef(v, true), Par_PrivateTemp(v, nullptr)));
        } else if (is_private_array(v)) {
            /* every element that the last iteration wrote */
            BBlock *lf = nullptr, *ll = nullptr;
            region_loops(
                v, v->def_region,
                [&](BBlock* in, const std::vector<ILNode*>& sub) {
                    put_end(in, assign(Par_SharedElementRef(v, sub), Par_PrivateElementRef(v, sub)));
                    return in;
                },
                &lf, &ll);
            BBlock* after = BBlock_New();
            BBlock_Connect(b, lf, EDGE_UNCOND);
            BBlock_Connect(ll, after, EDGE_UNCOND);
            b = after;
        } else {
            put_end(b, assign(Par_SharedArrayRef(v, true), Par_PrivateRef(v, nullptr)));
        }
    }
    if (!b)
        return false;
    Chain c;
    c.append(first_block, b);
    c.guard(Par_FinalProcTest());
    *first = c.first;
    *last = c.last;
    return true;
}

/* A loop over the processors 0 .. P-1 around the body. */
void processor_loop(ILNode** counter, BBlock* bf, BBlock* bl, BBlock** first, BBlock** last)
{
    *counter = Par_NewIndexTemp();
    Par_MakeDoLoop(IL_CopyTree(*counter), cst(0), Par_LastProcExp(), cst(1), 5, bf, bl, first, last);
}

/* The blocks of a selection over the processors: the test block, where
 * processor T's side is compared with the shared one, runs the keep
 * block when T's side wins. */
struct SelectionLoop {
    ILNode* t;
    BBlock* test;
    BBlock* keep;
};

SelectionLoop selection_loop(BBlock** first, BBlock** last)
{
    SelectionLoop l{nullptr, BBlock_New(), BBlock_New()};
    BBlock* e = BBlock_New();
    BBlock_Connect(l.test, l.keep, EDGE_TAKEN);
    BBlock_Connect(l.test, e, EDGE_NOT_TAKEN);
    BBlock_Connect(l.keep, e, EDGE_UNCOND);
    processor_loop(&l.t, l.test, e, first, last);
    return l;
}

/* The test of a selection: processor T's side a against the shared side
 * b, both through ABS for the ABS kinds. */
void put_selection_test(const ParVarInfo* v, int32_t code, BBlock* test, ILNode* a, ILNode* b)
{
    if (v->var_type == REDUCTION_ABS_MAX || v->var_type == REDUCTION_ABS_MIN) {
        a = Par_NewTypedUnaryNode(IL_ABS, a);
        b = Par_NewTypedUnaryNode(IL_ABS, b);
    }
    put_end(test, if_stmt(Par_NewCompNode(a, b, code)));
}

/* The blocks of a conditional final value: from the highest processor
 * down, the test block asks the processor's mark, and the keep block
 * takes its value and leaves the loop. */
SelectionLoop highest_marked_loop(BBlock** first, BBlock** last)
{
    SelectionLoop l{nullptr, BBlock_New(), BBlock_New()};
    BBlock* e = BBlock_New();
    BBlock_Connect(l.test, l.keep, EDGE_TAKEN);
    BBlock_Connect(l.test, e, EDGE_NOT_TAKEN);
    l.t = Par_NewIndexTemp();
    Par_MakeDoLoop(IL_CopyTree(l.t), Par_LastProcExp(), cst(0), cst(-1), 4, l.test, e, first, last);
    BBlock_Connect(l.keep, *last, EDGE_UNCOND);
    return l;
}

/* A private scalar assigned in some iterations only: the highest
 * processor that assigned the variable gives its value; when none did,
 * the variable keeps its own. */
void Par_CondFinalScalar(const ParVarInfo* v, SharedRefOf shared, BBlock** first, BBlock** last)
{
    const SelectionLoop l = highest_marked_loop(first, last);
    put_end(l.test, if_stmt(comp(Par_MaskRefOfProc(v, IL_CopyTree(l.t), nullptr, nullptr), cst(0), 2)));
    put_end(l.keep, assign(shared(v, true), Par_CopyRefOfProc(v, IL_CopyTree(l.t), nullptr)));
}

/* A scalar reduction accumulated with every processor's published result
 * by the operation op, as a loop over the processors. */
void accumulate_scalar(const ParVarInfo* v, SharedRefOf shared, int32_t op, BBlock** first, BBlock** last)
{
    ILNode* t = nullptr;
    BBlock* y = BBlock_New();
    processor_loop(&t, y, y, first, last);
    ILNode* other = Par_CopyRefOfProc(v, IL_CopyTree(t), nullptr);
    put_end(y, assign(shared(v, true), bin(op, shared(v, false), other)));
}

void Par_CombineSumScalar(const ParVarInfo* v, SharedRefOf shared, BBlock** first, BBlock** last)
{
    accumulate_scalar(v, shared, IL_ADD, first, last);
}

void Par_CombineProductScalar(const ParVarInfo* v, SharedRefOf shared, BBlock** first, BBlock** last)
{
    accumulate_scalar(v, shared, IL_MUL, first, last);
}

void Par_CombineAllScalar(const ParVarInfo* v, SharedRefOf shared, BBlock** first, BBlock** last)
{
    accumulate_scalar(v, shared, IL_BIT_AND, first, last);
}

void Par_CombineAnyScalar(const ParVarInfo* v, SharedRefOf shared, BBlock** first, BBlock** last)
{
    accumulate_scalar(v, shared, IL_BIT_OR, first, last);
}

/* The comparison by which a processor's value wins a selection: ties keep
 * the lower processor unless the comparison is inclusive. */
int32_t selection_code(const ParVarInfo* v)
{
    if (v->var_type < REDUCTION_MAX || v->var_type > REDUCTION_ABS_MIN)
        gen_error(__LINE__, "リダクションの属性がおかしい");
    const bool incl = (v->flags & ParVarInfo::inclusive_comparison) != 0;
    const bool max = v->var_type == REDUCTION_MAX || v->var_type == REDUCTION_ABS_MAX;
    return max ? (incl ? 4 : 0) : (incl ? 5 : 1);
}

/* A scalar selection: processor T's value wins over the shared one when
 * it compares so, and brings its locations (the variables set beside the
 * value) with it. */
void Par_CombineMaxMinScalar(const ParVarInfo* v, SharedRefOf shared, BBlock** first, BBlock** last)
{
    const int32_t code = selection_code(v);
    const SelectionLoop l = selection_loop(first, last);
    ILNode* a = Par_CopyRefOfProc(v, IL_CopyTree(l.t), nullptr);
    put_selection_test(v, code, l.test, a, shared(v, false));
    put_end(l.keep, assign(shared(v, true), Par_CopyRefOfProc(v, IL_CopyTree(l.t), nullptr)));
    for (const ParVarInfo* c = v->location_link; c; c = c->location_link)
        put_end(l.keep, assign(shared(c, true), Par_CopyRefOfProc(c, IL_CopyTree(l.t), nullptr)));
}

/* A selection by element: the shared array's element at processor T's
 * locations wins over its element at the shared locations when it
 * compares so, and the locations themselves are what the processor
 * brings; the array's elements are never stored. */
void Par_CombineMaxMinByElement(const ParVarInfo* v, SharedRefOf shared, BBlock** first, BBlock** last)
{
    const int32_t code = selection_code(v);
    const SelectionLoop l = selection_loop(first, last);
    std::vector<ILNode*> copies, shareds;
    for (const ParVarInfo* c = v->location_link; c; c = c->location_link) {
        copies.push_back(Par_CopyRefOfProc(c, IL_CopyTree(l.t), nullptr));
        shareds.push_back(shared(c, false));
    }
    ILNode* a = Par_SharedElementRef(v, copies);
    ILNode* b = Par_SharedElementRef(v, shareds);
    for (ILNode* n : copies)
        IL_FreeTree(n);
    for (ILNode* n : shareds)
        IL_FreeTree(n);
    put_selection_test(v, code, l.test, a, b);
    for (const ParVarInfo* c = v->location_link; c; c = c->location_link)
        put_end(l.keep, assign(shared(c, true), Par_CopyRefOfProc(c, IL_CopyTree(l.t), nullptr)));
}

/* One scalar combined with every processor's published result, by its
 * kind. */
void combine_scalar(const ParVarInfo* v, SharedRefOf shared, BBlock** first, BBlock** last)
{
    if (conditional_final(v)) {
        Par_CondFinalScalar(v, shared, first, last);
        return;
    }
    switch (v->var_type) {
    case REDUCTION_SUM: Par_CombineSumScalar(v, shared, first, last); break;
    case REDUCTION_PRODUCT: Par_CombineProductScalar(v, shared, first, last); break;
    case REDUCTION_ALL: Par_CombineAllScalar(v, shared, first, last); break;
    case REDUCTION_ANY: Par_CombineAnyScalar(v, shared, first, last); break;
    default:
        if (v->flags & ParVarInfo::element_reduction)
            Par_CombineMaxMinByElement(v, shared, first, last);
        else
            Par_CombineMaxMinScalar(v, shared, first, last);
        break;
    }
}

/* The elements of a reduction array accumulated by the operation op with
 * every processor's copy: the processors share out the elements, each
 * walking the processors' copies in turn. */
void accumulate_array(const ParVarInfo* v, int32_t op, BBlock** first, BBlock** last, bool divided)
{
    Par_MakeElementLoops(
        v, divided,
        [&](BBlock* in, const std::vector<ILNode*>& sub) {
            ILNode* t = nullptr;
            BBlock *lf = nullptr, *ll = nullptr;
            BBlock* y = BBlock_New();
            processor_loop(&t, y, y, &lf, &ll);
            put_end(y, assign(Par_SharedElementRef(v, sub),
                              bin(op, Par_SharedElementRef(v, sub), Par_CopyRefOfProc(v, IL_CopyTree(t), &sub))));
            BBlock_Connect(in, lf, EDGE_UNCOND);
            return ll;
        },
        first, last);
}

void Par_CombineSumArray(const ParVarInfo* v, BBlock** first, BBlock** last, bool divided)
{
    accumulate_array(v, IL_ADD, first, last, divided);
}

void Par_CombineProductArray(const ParVarInfo* v, BBlock** first, BBlock** last, bool divided)
{
    accumulate_array(v, IL_MUL, first, last, divided);
}

void Par_CombineAllArray(const ParVarInfo* v, BBlock** first, BBlock** last, bool divided)
{
    accumulate_array(v, IL_BIT_AND, first, last, divided);
}

void Par_CombineAnyArray(const ParVarInfo* v, BBlock** first, BBlock** last, bool divided)
{
    accumulate_array(v, IL_BIT_OR, first, last, divided);
}

/* The elements of a selection array: each element of every processor's
 * copy in turn wins over the shared element when it compares so. */
void Par_CombineMaxMinArray(const ParVarInfo* v, BBlock** first, BBlock** last, bool divided)
{
    const int32_t code = selection_code(v);
    Par_MakeElementLoops(
        v, divided,
        [&](BBlock* in, const std::vector<ILNode*>& sub) {
            BBlock *lf = nullptr, *ll = nullptr;
            const SelectionLoop l = selection_loop(&lf, &ll);
            ILNode* a = Par_CopyRefOfProc(v, IL_CopyTree(l.t), &sub);
            put_selection_test(v, code, l.test, a, Par_SharedElementRef(v, sub));
            put_end(l.keep, assign(Par_SharedElementRef(v, sub), Par_CopyRefOfProc(v, IL_CopyTree(l.t), &sub)));
            BBlock_Connect(in, lf, EDGE_UNCOND);
            return ll;
        },
        first, last);
}

/* One reduction array combined with every processor's copy, by its kind
 * (divided: the processors share out the elements). */
void combine_array(const ParVarInfo* v, BBlock** first, BBlock** last, bool divided)
{
    switch (v->var_type) {
    case REDUCTION_SUM: Par_CombineSumArray(v, first, last, divided); break;
    case REDUCTION_PRODUCT: Par_CombineProductArray(v, first, last, divided); break;
    case REDUCTION_ALL: Par_CombineAllArray(v, first, last, divided); break;
    case REDUCTION_ANY: Par_CombineAnyArray(v, first, last, divided); break;
    default: Par_CombineMaxMinArray(v, first, last, divided); break;
    }
}

/* A private array assigned in some elements only: each element takes the
 * value of the highest processor that assigned it, the processors sharing
 * out the elements. */
void Par_CondFinalArray(const ParVarInfo* v, BBlock** first, BBlock** last)
{
    region_loops(
        v, v->def_region,
        [&](BBlock* in, const std::vector<ILNode*>& sub) {
            BBlock *lf = nullptr, *ll = nullptr;
            const SelectionLoop l = highest_marked_loop(&lf, &ll);
            put_end(l.test, if_stmt(comp(Par_MaskRefOfProc(v, IL_CopyTree(l.t), &sub, nullptr), cst(0), 2)));
            put_end(l.keep, assign(Par_SharedElementRef(v, sub), Par_CopyRefOfProc(v, IL_CopyTree(l.t), &sub)));
            BBlock_Connect(in, lf, EDGE_UNCOND);
            return ll;
        },
        first, last, true);
}

/* A variable whose processors' results the combination brings together. */
bool combined_reduction(const ParVarInfo* v)
{
    return (Par_IsReduction(v->var_type) && v->var_type != REDUCTION_MAX_MIN_LOC) || conditional_final(v);
}

} // namespace par_gen

/* The reductions combined: each scalar's combination goes to the bucket of
 * one processor, so that they run at the same time. */
bool Par_GenCombine(Loop* l, BBlock** first, BBlock** last)
{
    const int32_t n = opt_par_dynamic_proc_num ? 1 : opt_par_proc_num;
    std::vector<Chain> buckets((size_t)n);
    /* every processor combines its share of each array's elements */
    Chain arrays;
    int32_t counter = 0;
    for (const ParVarInfo* v = info(l)->variables; v; v = v->next) {
        if (conditional_array(v)) {
            BBlock *lf = nullptr, *ll = nullptr;
            Par_CondFinalArray(v, &lf, &ll);
            arrays.append(lf, ll);
            continue;
        }
        if (!combined_reduction(v))
            continue;
        BBlock *lf = nullptr, *ll = nullptr;
        /* a reduction by element combines its locations, as a scalar does */
        const bool by_element = (v->flags & ParVarInfo::element_reduction) != 0;
        if (is_frame_array_reduction(v) && !by_element)
            continue;
        if (is_array_reduction(v) && !by_element) {
            combine_array(v, &lf, &ll);
            arrays.append(lf, ll);
            continue;
        }
        combine_scalar(v, Par_SharedArrayRef, &lf, &ll);
        /* a value in a COMRT slot is combined by the processor of its row */
        const bool slot = (v->slot_flags & PAR_SLOT_COMRT) != 0;
        Chain& bucket = buckets[(size_t)(slot ? v->comrt_index / 2 % n : counter++ % n)];
        bucket.append(lf, ll);
    }
    Chain result = arrays;
    for (int32_t i = 0; i < n; ++i) {
        if (!buckets[(size_t)i].first)
            continue;
        buckets[(size_t)i].guard(Par_ProcNoTest(i));
        result.append(buckets[(size_t)i].first, buckets[(size_t)i].last);
    }
    *first = result.first;
    *last = result.last;
    return result.first != nullptr;
}

namespace par_gen {

/* Whether the loop's reductions may be combined after the FORK, in the
 * serial function: the FORK's end then stands for the barrier before the
 * combination.  Not with run-time versions or a run-time processor count,
 * whose result tables the serial function cannot size, and not for a
 * closed-form induction, whose start needs the division.  A reduction the
 * serial function names by no symbol of its own keeps the combination
 * inside. */
bool Par_CanMoveFinalOut(const Loop* l)
{
    /* the COMRT slots' addresses are held in the parallel function */
    if (!opt_par_move_final_val_set || opt_par_multiversion || opt_par_dynamic_proc_num || opt_par_comrt)
        return false;
    for (const ParVarInfo* v = info(l)->variables; v; v = v->next) {
        const Object* o = static_cast<const Object*>(v->object);
        if (v->var_type == INDUCTION || is_array_reduction(v) ||
            (is_private_array(v) && (v->flags & (ParVarInfo::need_init_value | ParVarInfo::need_final_value))))
            return false;
        if (combined_reduction(v) && (!o || !o->Symbol))
            return false;
    }
    return true;
}

/* The loop's record says so when the control variable's use after the
 * loop is known; else the data flow tells whether anything reads it
 * there. */
bool needs_control_var_final(const Loop* l)
{
    return (info(l)->flags & IntraParLoopInfo::control_var_final_value) ||
           Par_IsLiveAfterLoop(Hopt_GetLoopControlVar(l), l);
}

/* The control variable of the loop as the parallel function names it
 * when it stores the variable's value (a frame scalar's carrier then
 * comes back after the FORK). */
ILNode* Par_ControlVarId(const Loop* l) { return shared_var(Hopt_GetLoopControlVar(l), true); }

/* Processor 0 stores the control variable's value after the loop. */
BBlock* Par_GenControlVarFinal(Loop* l, BBlock* x)
{
    put_end(x, Par_ProcNoTest(0));
    BBlock* k = BBlock_New();
    BBlock* j = BBlock_New();
    ILNode* count = bin(IL_MAX, Par_LoopCountExp(l), cst(0));
    put_end(k, assign(Par_ControlVarId(l),
                      bin(IL_ADD, Par_LoopLowerExp(l), bin(IL_MUL, Par_LoopStepExp(l), count))));
    BBlock_Connect(x, k, EDGE_TAKEN);
    BBlock_Connect(x, j, EDGE_NOT_TAKEN);
    BBlock_Connect(k, j, EDGE_UNCOND);
    return j;
}

/* Every result of the loop sits in a COMRT slot: then the publishing needs
 * no barrier of its own kind. */
int32_t Par_AllResultsInComrt(const Loop* l)
{
    for (const ParVarInfo* v = info(l)->variables; v; v = v->next) {
        if ((v->var_type == PRIVATE || v->var_type == INDUCTION) && (v->flags & ParVarInfo::need_final_value))
            return 0;
        if (v->var_type >= REDUCTION_SUM && v->var_type <= REDUCTION_ABS_MIN && !(v->slot_flags & PAR_SLOT_COMRT))
            return 0;
    }
    return 1;
}

} // namespace par_gen
