/*
 * Moves from the T bit in place of branches.
 *
 * A conditional branch whose arms only give one variable two constants that
 * T decides (1 and 0, 0 and 1, -1 and 0) becomes a copy of T into the
 * variable: MOVT (d = T), MOVT followed by an exclusive-or with 1 (d = !T),
 * or SUBC of the variable with itself (d = -T).  The same holds for the
 * one-armed form d = k0; if (c) d = k1;, and for a block entered only on one
 * value of T that starts by giving a variable 0 or 1.  On the KXM models a
 * branch whose arms set and clear one bit becomes a store of T into that bit
 * (BST).
 *
 * In LIL the move from T is a SPECIAL_COPY of a reference to the compare's
 * flag; the SUBC form is that copy marked [Not] with the pair of the variable
 * and T as destination (the instruction writes T as well).
 */
#include "KXLOPT/COMBINE/loptfsel.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/loptcom_stmt.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

// Does not return, so callers use what they have just checked for null without another test.
[[noreturn]] void fail(int line, const char* text) { LogicalError("KXLOPT/COMBINE/loptfsel", line, 1, text, nullptr); }

constexpr int32_t CAT_INTEGER = 0;
constexpr int32_t BIT_BCLR = 4, BIT_BSET = 5, BIT_BST = 6;

// Sets both directions of the tree edge, operand and parent. A null child only leaves the operand
// empty. The child is not detached from an older parent here, so a node taken from another tree
// has to be detached first.
ILNode* link(ILNode* parent, int i, ILNode* child)
{
    IL_SetOp(parent, i, child);
    if (child)
        IL_SetParent(child, parent);
    return parent;
}

ILNode* assign(ILNode* destination, ILNode* source)
{
    ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
    link(a, 1, destination);
    return link(a, 2, source);
}

void type_like(ILNode* n, const ILNode* model)
{
    const TypePair t = IL_GetNodeType(model);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
}

int32_t attr_of(const ILNode* n) { return lilGetNodeAttr(n); }
bool integer_category(const ILNode* n) { return lilGetTypeCategory(attr_of(n)) == CAT_INTEGER; }

/* The plain integer value of a constant operand (no stack offset, no
 * address, no value still to be revised). */
bool unsigned_value(const ILNode* n, uint64_t* value)
{
    if (!n)
        return false;
    if (IL_Kind(n) == IL_IMMEDIATE) {
        if (((IL_Header(n) >> 10) & 0x1F) != 0 || Lil_GetField(n, LF_NeedRevise) != 0 ||
            ((IL_Word(n, LIL_WORD_IMMEDIATE_FLAGS) >> 4) & 7u) != 0)
            return false;
        *value = (uint64_t)Lil_ImmediateValue(n);
        return true;
    }
    // A LIL_CONST counts only when it names no dictionary symbol and is of integer category, since
    // a symbol's address has no value to compare with 0, 1 or -1.
    if (IL_Kind(n) == IL_LIL_CONST && lilGetConstValueKind(n) && !lilGetConstDictField(n) && integer_category(n)) {
        *value = (uint64_t)lilGetUnsignedIntConst(n);
        return true;
    }
    return false;
}

/* The blocks's branch and the compare that feeds it, both outside combined
 * statements. */
struct Branch {
    ILNode* cond = nullptr;
    ILNode* comp = nullptr;
    ILNode* flag_def = nullptr; /* the compare's destination */
};

// Fills out and returns true only for a block that ends in a plain conditional whose compare was
// found in the block. The flag definition must carry a reference record because flag_ref reads the
// object and the symbol word from it.
bool branch_of(BBlock* bb, Branch* out)
{
    if (!isOptimizableBBlock(bb))
        return false;
    ILNode* cond = getConditionalNode(bb);
    if (!cond || IL_Kind(cond) != IL_CONDITIONAL || isCombineStmt(cond))
        return false;
    ILNode* comp = loptcomGetCompFromConditionalInBB(cond);
    if (!comp || isCombineStmt(comp))
        return false;
    out->cond = cond;
    out->comp = comp;
    // The compare is the source of an assignment, so operand 1 of its parent statement is the flag
    // it writes.
    out->flag_def = IL_Op(IL_ParentThroughLinks(comp), 1);
    return out->flag_def && RP(out->flag_def);
}

// True when the taken edge is the one for T = 1. Callers combine this with the edge kinds to turn
// taken and not taken into T set and T clear.
bool branches_on_t(const ILNode* cond) { return Lil_GetField(cond, LF_IsBranchFalse) == 0; }

/* A reference of the compare's flag, bound like its definition (T). */
ILNode* flag_ref(const ILNode* flag_def, int32_t kind)
{
    // Each call makes a fresh node, so a statement that both reads and writes T needs two calls,
    // one with REF_USE and one with REF_DEFINE. The symbol word, which holds the binding, is
    // copied only between leaves of the same kind.
    ILNode* n = Make_Ref_Node_Of_Object_With_Alias(RP(flag_def)->Object, kind);
    if (IL_Kind(n) == IL_Kind(flag_def))
        RP(n)->SymbolWord = RP(flag_def)->SymbolWord;
    type_like(n, flag_def);
    return n;
}

ILNode* temp_def_like(const ILNode* d)
{
    Object* t = Create_Temp_Object(IL_GetNodeType(d));
    ILNode* n = Make_Ref_Node_Of_Object(t, REF_DEFINE);
    type_like(n, d);
    return n;
}

ILNode* use_of(const ILNode* def)
{
    ILNode* n = Make_Ref_Node_Of_Object(RP(def)->Object, REF_USE);
    if (IL_Kind(n) == IL_Kind(def))
        RP(n)->SymbolWord = RP(def)->SymbolWord;
    type_like(n, def);
    return n;
}

void append(BBlock* bb, ILNode* stmt)
{
    // Callers append statements in the order they must run, and add dependences afterwards, when
    // the tree's reference points have been registered.
    BBlock_InsertStmt(nullptr, stmt, bb, 0);
    Register_RefPoints_Of_Tree(stmt);
    registerTreeToReanalyze(stmt);
}

/* d = t ^ k: the negation of a move from T into the temporary t. */
ILNode* negation(ILNode* d, const ILNode* t_def, int32_t k)
{
    // k has to match the two values t can hold. For MOVT they are 1 and 0, and k = 1 swaps them;
    // for SUBC they are -1 and 0, and k = -1 swaps those: -1 ^ -1 = 0 and 0 ^ -1 = -1.
    ILNode* x = IL_NewNode(IL_EXCLUSIVE_OR);
    type_like(x, d);
    link(x, 1, use_of(t_def));
    link(x, 2, makeIntImmediate(k));
    return assign(d, x);
}

/* The arms are gone: bb falls through into j, and takes it over when it is
 * j's only way in. */
void join(BBlock* bb, BBlock* j)
{
    // The edge is made before the predecessors are counted, so a count of 1 means bb itself is the
    // only one. Callers must already have removed the arms and any older edge from bb to j.
    BBlock_Connect(bb, j, EDGE_UNCOND);
    if (BBlock_NumPred(j) == 1 && isOptimizableBBlock(j))
        BBlock_MergeWithSucc(bb, j);
}

/* The source of a LIL_ASSIGN of a LOAD_CONSTANT of integer category, or null. */
ILNode* constant_load(const ILNode* s)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN)
        return nullptr;
    ILNode* src = IL_Op(s, 2);
    return src && IL_Kind(src) == IL_LOAD_CONSTANT && integer_category(src) ? src : nullptr;
}

// Decides whether the variable may be rewritten. to_unoptimizable widens the choice from reference
// points to any LIL reference leaf with a record that is not DUMMY_REF; local_only then turns down
// global objects and treats a missing object as an internal error.
bool destination_fits(const ILNode* d, int32_t to_unoptimizable, int32_t local_only, const char* no_object)
{
    if (!d)
        return false;
    if (to_unoptimizable) {
        if (!IL_IsLilRefLeaf(d) || !RP(d) || RP_Type(RP(d)) == DUMMY_REF)
            return false;
    } else if (!isRefPoint(d)) {
        return false;
    }
    if (!integer_category(d))
        return false;
    if (local_only) {
        if (!RP(d)->Object)
            fail(__LINE__, no_object);
        if (Obj_Is(RP(d)->Object, OF_IsGlobalObject))
            return false;
    }
    return true;
}

/* The two arms of a branch by the value of T, both falling into one block
 * that they alone lead from bb to. */
bool arms_of(BBlock* bb, const ILNode* cond, BBlock** on_set, BBlock** on_clear, BBlock** j, const char* no_arm)
{
    BBlock* taken = getBranchBBlock(bb, EDGE_TAKEN);
    BBlock* not_taken = getBranchBBlock(bb, EDGE_NOT_TAKEN);
    if (!taken || !not_taken)
        fail(__LINE__, no_arm);
    *on_set = branches_on_t(cond) ? taken : not_taken;
    *on_clear = branches_on_t(cond) ? not_taken : taken;
    // Both arms must have the same single successor. With a branch on T false, the taken block is
    // on_clear and the not-taken block is on_set.
    BBlock* js = getUniqSuccBBlock(*on_set);
    if (!js || js != getUniqSuccBBlock(*on_clear) || *on_set == *on_clear)
        return false;
    // The callers delete both arms, so bb must be the only way into each; another predecessor
    // would lose its target.
    for (BBlock* a : {*on_set, *on_clear})
        if (!isOptimizableBBlock(a) || BBlock_NumPred(a) != 1)
            return false;
    *j = js;
    return true;
}

} // namespace

/* --- statement builders ------------------------------------------------------- */

ILNode* makeFselStmt(ILNode* d, ILNode* use)
{
    // Unlike zx_makeSubcStmt, this does not detach d, so a caller that reuses a node from an
    // existing statement detaches it first.
    if (!d || !use)
        fail(__LINE__, LOPT_EXCUSE "makeFselStmt: arg node is null.");
    ILNode* copy = IL_NewNode(IL_SPECIAL_COPY);
    lilSetNodeAttr(copy, ATTR_SIGNED_INT_4);
    link(copy, 1, use);
    return assign(d, copy);
}

ILNode* zx_makeSubcStmt(ILNode* d, ILNode* def, ILNode* use)
{
    if (!d || !def || !use)
        fail(__LINE__, LOPT_EXCUSE "zx_makeSubcStmt: arg node is null.");
    if (IL_Parent(d))
        IL_DetachNode(d);
    // SUBC computes d - d - T, which is -1 for T = 1 and 0 for T = 0. It also writes T, so the
    // flag stands in the destination pair as a second definition, and def must be a different node
    // from use.
    ILNode* pair = IL_NewNode(IL_PAIR);
    IL_ListAppend(pair, d);
    IL_ListAppend(pair, def);
    ILNode* copy = IL_NewNode(IL_SPECIAL_COPY);
    lilSetNodeAttr(copy, ATTR_SIGNED_INT_4);
    // MakeMOVTForMultipleCondition sets the same field on a copy with a plain destination, where
    // it means d = !T. The pair destination is what marks this statement as the SUBC form.
    Lil_SetField(copy, LF_SpecialCopyInvertsResult, 1);
    link(copy, 1, use);
    return assign(pair, copy);
}

/* --- two-way constant assignments -------------------------------------------- */

int32_t blockHasOnlyFloatCopy(BBlock* bb, ILNode** dest, int32_t value)
{
    // Despite the name, only integer constants pass, because constant_load checks the category.
    // dest is written only on success.
    if (!bb)
        fail(__LINE__, LOPT_EXCUSE "blockHasOnlyFloatCopy: bb is null.");
    if (numOfStmtInBB(bb) != 1)
        return 0;
    ILNode* s = BBlock_GetEndStmt(bb, 0);
    ILNode* src = constant_load(s);
    if (!src)
        return 0;
    ILNode* d = IL_Op(s, 1);
    if (!destination_fits(d, opt_lopt_use_fsel_to_unoptimizable_node, opt_lopt_use_fsel_only_for_local_variable,
                          LOPT_EXCUSE "zx_blockHasOnlyFloatCopy: object is null."))
        return 0;
    uint64_t v = 0;
    // The wanted value is sign-extended to 64 bits before the comparison, so -1 is matched as a
    // constant with all 64 bits set.
    if (!unsigned_value(IL_Op(src, 1), &v) || v != (uint64_t)(int64_t)value)
        return 0;
    *dest = d;
    return 1;
}

// Handles the two-armed form. All checks come first; after them the new statement is built from
// the destination of the T = 1 arm, the branch and both arms are removed, and bb is joined to the
// common successor.
int32_t makeFsel(BBlock* bb)
{
    if (!bb)
        fail(__LINE__, LOPT_EXCUSE "makeFsel; bblock is null.");
    Branch br;
    if (!branch_of(bb, &br))
        return 0;
    BBlock *on_set, *on_clear, *j;
    if (!arms_of(bb, br.cond, &on_set, &on_clear, &j, LOPT_EXCUSE "makeFsel: can not get next bblock."))
        return 0;
    // The form follows from the constants for T = 1 and T = 0: (1, 0) is MOVT, (0, 1) is NEGATED
    // and (-1, 0) is SUBC. Other pairs, (0, -1) among them, leave the branch as it is. An attempt
    // that fails halfway may have set d, but the next match overwrites it.
    enum { MOVT, NEGATED, SUBC } form;
    ILNode *d = nullptr, *other = nullptr;
    if (blockHasOnlyFloatCopy(on_set, &d, 1) && blockHasOnlyFloatCopy(on_clear, &other, 0))
        form = MOVT;
    else if (blockHasOnlyFloatCopy(on_set, &d, 0) && blockHasOnlyFloatCopy(on_clear, &other, 1))
        form = NEGATED;
    else if (blockHasOnlyFloatCopy(on_set, &d, -1) && blockHasOnlyFloatCopy(on_clear, &other, 0))
        form = SUBC;
    else
        return 0;
    // Equal constants are not enough: if the arms write different variables, one assignment cannot
    // replace both.
    if (!isSameVariable(d, other))
        return 0;
    // No check after this point gives up, so the tree is changed only once the whole rewrite is
    // known to be possible.
    ILNode* use = flag_ref(br.flag_def, REF_USE);
    ILNode* stmt;
    ILNode* t = nullptr;
    // d moves from its arm into the new statement, so it must be out of the arm before the arm is
    // deleted.
    IL_DetachNode(d);
    if (form == MOVT) {
        stmt = makeFselStmt(d, use);
    } else if (form == NEGATED) {
        t = temp_def_like(d);
        stmt = makeFselStmt(t, use);
    } else {
        stmt = zx_makeSubcStmt(d, flag_ref(br.flag_def, REF_DEFINE), use);
    }
    BBlock_DeleteStmt(br.cond, 1);
    append(bb, stmt);
    // The new read of T is tied to the compare's definition by hand, as the use did not exist when
    // the dependences were computed.
    Add_Dependence(br.flag_def, use, FLOW_DEPENDENCE);
    if (form == NEGATED)
        append(bb, negation(d, t, 1));
    // The arms are registered while their statements still exist, so that the objects they mention
    // can be analyzed again after the deletion.
    registerBBlockToReanalyze(on_set);
    registerBBlockToReanalyze(on_clear);
    BBlock_Delete(on_set);
    BBlock_Delete(on_clear);
    join(bb, j);
    return 1;
}

int32_t UseFSEL(void)
{
    int32_t changed = 0;
    for (BBlock* b = current_scope->DFN_LastBB; b;) {
        // The previous block is fetched first because makeFsel may delete the arms of b and merge
        // its successor into it.
        BBlock* prev = b->Ext->DFN_Prev;
        changed |= makeFsel(b);
        b = prev;
    }
    return changed;
}

/* --- one-armed branches ------------------------------------------------------- */

int32_t zx_makeMovtOrSubc(BBlock* bb)
{
    if (!bb)
        fail(__LINE__, LOPT_EXCUSE "BBLOCKが存在しない");
    Branch br;
    if (!branch_of(bb, &br))
        return 0;
    BBlock* taken = getBranchBBlock(bb, EDGE_TAKEN);
    BBlock* not_taken = getBranchBBlock(bb, EDGE_NOT_TAKEN);
    if (!taken || !not_taken)
        fail(__LINE__, LOPT_EXCUSE "分岐先ブロックが取得できない");
    BBlock *arm, *j;
    // Exactly one side does work here: the arm's only successor is the block that the other edge
    // reaches directly. Either the fall-through or the taken block may be the arm.
    if (getUniqSuccBBlock(not_taken) == taken) {
        arm = not_taken;
        j = taken;
    } else if (getUniqSuccBBlock(taken) == not_taken) {
        arm = taken;
        j = not_taken;
    } else {
        return 0;
    }
    // The arm is deleted later, so it may hold nothing but the one load and may be entered only
    // from bb.
    if (!isOptimizableBBlock(arm) || BBlock_NumPred(arm) != 1 || numOfStmtInBB(arm) != 1)
        return 0;
    ILNode* as = BBlock_GetEndStmt(arm, 0);
    ILNode* asrc = constant_load(as);
    if (!asrc)
        return 0;
    ILNode* d = IL_Op(as, 1);
    if (!destination_fits(d, 0, opt_lopt_use_movt_or_subc_only_for_local_variable,
                          LOPT_EXCUSE "zx_makeMovtOrSubc: object is null."))
        return 0;
    uint64_t k1 = 0, k0 = 0;
    if (!unsigned_value(IL_Op(asrc, 1), &k1))
        return 0;
    /* the earlier constant load into the same variable */
    ILNode* comp_stmt = IL_ParentThroughLinks(br.comp);
    ILNode* s = nullptr;
    // Walks back through the block from the statement before the compare and stops at the nearest
    // constant load into the same variable. That load gives k0, the value d keeps when the arm is
    // skipped.
    for (ILNode* h = IL_PrevElement(IL_GetStmtHead(comp_stmt)); h && !s; h = IL_PrevElement(h)) {
        ILNode* c = IL_Op(h, 1);
        ILNode* src = constant_load(c);
        ILNode* cd = src ? IL_Op(c, 1) : nullptr;
        if (cd && isRefPoint(cd) && integer_category(cd) && isSameVariable(cd, d))
            s = c;
    }
    if (!s || !unsigned_value(IL_Op(IL_Op(s, 2), 1), &k0))
        return 0;
    Object* o = Get_Object_Of_Node(d);
    if (!o)
        return 0;
    /* from the statement after S up to the branch (the compare included) */
    ILNode* after_s = IL_Op(IL_NextElement(IL_GetStmtHead(s)), 1);
    // S is deleted and d is set only at the end of bb. A definition in between would make k0 out
    // of date, and a use in between, such as the compare testing d itself, would lose the value it
    // reads.
    if (Def_Exists_Between_Nodes(o, after_s, br.cond) || Use_Exists_Between_Nodes(o, after_s, br.cond))
        return 0;
    // True when the arm runs for T = 1. The arm then gives k1 for T = 1, and k0 stays for T = 0;
    // otherwise the two are the other way round.
    const bool arm_on_t = branches_on_t(br.cond) ? arm == taken : arm == not_taken;
    const uint64_t ones = ~(uint64_t)0;
    bool subc, negated;
    // The constants choose MOVT or SUBC, and the sense of the arm chooses whether the result is
    // negated. For k0 = -1 and k1 = 0 with the arm run on T = 0, d is -1 for T = 1 and 0 for T =
    // 0, which is SUBC alone. With the arm run on T = 1 the values swap, and the negation is
    // needed.
    if (k1 == ones && k0 == 0) {
        subc = true;
        negated = !arm_on_t;
    } else if (k1 == 0 && k0 == 1) {
        subc = false;
        negated = arm_on_t;
    } else if (k1 == 0 && k0 == ones) {
        subc = true;
        negated = arm_on_t;
    } else if (k1 == 1 && k0 == 0) {
        subc = false;
        negated = !arm_on_t;
    } else {
        return 0;
    }
    ILNode* use = flag_ref(br.flag_def, REF_USE);
    IL_DetachNode(d);
    // A negated result goes through a temporary, and d is written only by the exclusive-or that
    // follows.
    ILNode* t = negated ? temp_def_like(d) : nullptr;
    ILNode* target = negated ? t : d;
    ILNode* stmt = subc ? zx_makeSubcStmt(target, flag_ref(br.flag_def, REF_DEFINE), use) : makeFselStmt(target, use);
    registerTreeToReanalyze(s);
    BBlock_DeleteStmt(br.cond, 1);
    BBlock_DeleteStmt(s, 1);
    append(bb, stmt);
    Add_Dependence(br.flag_def, use, FLOW_DEPENDENCE);
    if (negated) {
        ILNode* x = negation(d, t, subc ? -1 : 1);
        append(bb, x);
        // x is d = t ^ k, so this path leads to the read of t inside the exclusive-or.
        Add_Dependence(t, IL_Op(IL_Op(x, 2), 1), FLOW_DEPENDENCE);
    }
    registerBBlockToReanalyze(arm);
    BBlock_Delete(arm);
    // bb already reaches j through the branch's other edge. That edge is removed before join adds
    // the unconditional one, so bb is not counted twice among j's predecessors and the merge stays
    // possible.
    BBlock_DeleteEdge(bb, j);
    join(bb, j);
    return 1;
}

int32_t UseMOVTorSUBC(void)
{
    int32_t changed = 0;
    for (BBlock* b = current_scope->DFN_LastBB; b;) {
        BBlock* prev = b->Ext->DFN_Prev;
        changed |= zx_makeMovtOrSubc(b);
        b = prev;
    }
    return changed;
}

/* --- blocks entered on one value of T ------------------------------------------ */

int32_t hasEntrySense(BBlock* bb, int32_t sense)
{
    // A block without predecessors has no known value of T, so the loop below must not accept it
    // by default.
    if (!bb->HeadPredList)
        return 0;
    for (const BBlockEdge* e = bb->HeadPredList; e; e = e->Next) {
        BBlock* p = e->BBlock_;
        ILNode* cond = getConditionalNode(p);
        if (!cond || IL_Kind(cond) != IL_CONDITIONAL || isCombineStmt(cond))
            return 0;
        // Picks the edge followed when T equals sense. For sense 0 and a branch on T false both
        // sides of the comparison are false, so it is the taken edge. One predecessor that arrives
        // any other way makes the answer 0.
        const int32_t kind = (sense == 1) == branches_on_t(cond) ? EDGE_TAKEN : EDGE_NOT_TAKEN;
        if (getBranchBBlock(p, kind) != bb)
            return 0;
    }
    return 1;
}

int32_t hasEnoughConstPredsOfJoin(BBlock* bb)
{
    BBlock* j = getUniqSuccBBlock(bb);
    if (!j)
        return 0;
    // bb is itself a predecessor of j and is counted if it qualifies. Blocks with another
    // successor besides j, or with no statements, are passed over.
    int32_t count = 0;
    for (const BBlockEdge* e = j->HeadPredList; e; e = e->Next) {
        const BBlock* p = e->BBlock_;
        if (getUniqSuccBBlock(p) != j || !p->Stmt)
            continue;
        const ILNode* s = BBlock_GetEndStmt(p, 1);
        const ILNode* src = IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 2) : nullptr;
        if (!src)
            continue;
        uint64_t v = 2;
        // A SPECIAL_COPY counts like a constant 0 or 1, so predecessors that already hold a move
        // from T still add to the total.
        if (IL_Kind(src) == IL_SPECIAL_COPY ||
            (IL_Kind(src) == IL_LOAD_CONSTANT && IL_Op(src, 1) && IL_Kind(IL_Op(src, 1)) == IL_IMMEDIATE &&
             unsigned_value(IL_Op(src, 1), &v) && v <= 1))
            ++count;
    }
    return count >= opt_lopt_threshold_make_movt_for_multiple_condition;
}

// Replaces the constant by T inside the block and leaves the control flow alone. It walks forward
// and rewrites only the block's last statement, and only if enough other paths into the join also
// end in 0, 1 or a move from T.
void MakeMOVTForMultipleCondition(void)
{
    for (BBlock* bb = current_scope->DFN_FirstBB; bb;) {
        BBlock* next = bb->Ext->DFN_Next;
        ILNode* s = bb->Stmt ? BBlock_GetEndStmt(bb, 1) : nullptr;
        ILNode* src = s && IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 2) : nullptr;
        uint64_t v = 2;
        if (src && IL_Kind(src) == IL_LOAD_CONSTANT && IL_Op(src, 1) && IL_Kind(IL_Op(src, 1)) == IL_IMMEDIATE &&
            unsigned_value(IL_Op(src, 1), &v) && v <= 1 && isRefPoint(IL_Op(s, 1)) &&
            hasEnoughConstPredsOfJoin(bb)) {
            const int32_t want = (int32_t)v;
            bool movrt;
            bool apply = true;
            // If T equals the constant on every entry, d = T gives the same value: d = 1 entered
            // on T = 1, or d = 0 entered on T = 0. If T is the opposite on every entry, the copy
            // has to be inverted, which is done on the KXM models only.
            if (hasEntrySense(bb, want))
                movrt = false;
            else if (hasEntrySense(bb, 1 - want) && MD_CpuIsKxm())
                movrt = true;
            else
                apply = false;
            if (apply) {
                // hasEntrySense has shown that each predecessor ends in a conditional, so the
                // first one can supply the flag operand. It is copied, as the branch itself stays.
                ILNode* cond = getConditionalNode(bb->HeadPredList->BBlock_);
                ILNode* flag = IL_CopyNode(IL_Op(cond, 1));
                ILNode* d = IL_DetachNode(IL_Op(s, 1));
                ILNode* stmt = makeFselStmt(d, flag);
                if (movrt)
                    Lil_SetField(IL_Op(stmt, 2), LF_SpecialCopyInvertsResult, 1);
                // The new statement is placed relative to S, so S is deleted only after the
                // insertion.
                BBlock_InsertStmt(s, stmt, bb, 1);
                Register_RefPoints_Of_Tree(stmt);
                BBlock_DeleteStmt(s, 1);
                // The flag is now read in bb as well as in the predecessors, so its object has to
                // be analyzed again.
                if (RP(flag) && RP(flag)->Object)
                    RegisterObjectToReanalyze(RP(flag)->Object);
                registerTreeToReanalyze(stmt);
                if (opt_back_logical_message)
                    LogicalMsg_FormatLine("複数条件分岐に対するMOVT/MOVRT化", "KXC", "9.02", "06.68", "01", "lopt", 1);
            }
        }
        bb = next;
    }
}

/* --- bit store from T ---------------------------------------------------------- */

int32_t blockHasOnlyBitAccsess(BBlock* bb, ILNode** dest, int32_t* bit, int32_t set)
{
    if (!bb)
        fail(__LINE__, LOPT_EXCUSE "blockHasOnlyBitAccsess: bb is null.");
    if (numOfStmtInBB(bb) != 1)
        return 0;
    ILNode* s = BBlock_GetEndStmt(bb, 0);
    ILNode* op = IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 2) : nullptr;
    // A different statement or the wrong bit operation is an ordinary mismatch and returns 0. A
    // matching operation whose bit number is not a constant is an internal error instead.
    if (!op || IL_Kind(op) != IL_BIT_OP || Lil_GetField(op, LF_BitOpCode) != (set ? BIT_BSET : BIT_BCLR))
        return 0;
    if (!IL_Op(op, 2) || !isIntConstOrImmediate(IL_Op(op, 2), bit))
        fail(__LINE__, LOPT_EXCUSE "zx_blockHasOnlyBitAccsess: bit_op SecondChild is not imm or const.");
    *dest = IL_Op(s, 1);
    return 1;
}

// Two memory operands match when type, byte size, base variable, constant displacement and
// accessed object all agree. Differences return 0, while a missing or malformed operand stops with
// an error; the kinds are compared first, so the operand checks apply to LIL_MEM nodes only.
int32_t zx_isSameLilmem(const ILNode* m1, const ILNode* m2)
{
    if (!m1 || !m2)
        fail(__LINE__, LOPT_EXCUSE "zx_isSameLilmem: null.");
    if (IL_Kind(m1) != IL_LIL_MEM || IL_Kind(m2) != IL_LIL_MEM || attr_of(m1) != attr_of(m2) ||
        Lil_GetField(m1, LF_LilMemByteSize) != Lil_GetField(m2, LF_LilMemByteSize))
        return 0;
    if (!IL_Op(m1, 1) || !isRefPoint(IL_Op(m1, 1)))
        fail(__LINE__, LOPT_EXCUSE "zx_isSameLilmem: lil_mem (1) FirstChild is null.");
    if (!IL_Op(m2, 1) || !isRefPoint(IL_Op(m2, 1)))
        fail(__LINE__, LOPT_EXCUSE "zx_isSameLilmem: lil_mem (2) FirstChild is null.");
    if (!IL_Op(m1, 3))
        fail(__LINE__, LOPT_EXCUSE "zx_isSameLilmem: lil_mem (1) ThirdChild is null.");
    if (!IL_Op(m2, 3))
        fail(__LINE__, LOPT_EXCUSE "zx_isSameLilmem: lil_mem (2) ThirdChild is null.");
    if (!isSameVariable(IL_Op(m1, 1), IL_Op(m2, 1)))
        return 0;
    int32_t d1 = 0, d2 = 0;
    if (!IL_Op(m1, 2) || !isIntConstOrImmediate(IL_Op(m1, 2), &d1))
        fail(__LINE__, LOPT_EXCUSE "zx_isSameLilmem: lil_mem (1) SecondChild is not imm or const.");
    if (!IL_Op(m2, 2) || !isIntConstOrImmediate(IL_Op(m2, 2), &d2))
        fail(__LINE__, LOPT_EXCUSE "zx_isSameLilmem: lil_mem (2) SecondChild is not imm or const.");
    const ILNode* v1 = IL_Op(m1, 3);
    const ILNode* v2 = IL_Op(m2, 3);
    if (d1 != d2 || !RP(v1) || !RP(v2) || RP(v1)->Object != RP(v2)->Object)
        return 0;
    // With this option set, bits of global objects keep their branch even when both arms address
    // the same place.
    if (opt_lopt_combine_bitaccess_only_for_local_variable && IL_IsLilRefLeaf(v1) && RP(v1)->Object &&
        Obj_Is(RP(v1)->Object, OF_IsGlobalObject))
        return 0;
    return 1;
}

namespace {

int32_t bit_store(BBlock* bb, bool memory, const char* null_text, const char* no_arm)
{
    if (!bb)
        fail(__LINE__, null_text);
    /* BST is an instruction of the KXM models only */
    if (!MD_CpuIsKxm()) return 0;
    Branch br;
    if (!branch_of(bb, &br))
        return 0;
    BBlock *on_set, *on_clear, *j;
    if (!arms_of(bb, br.cond, &on_set, &on_clear, &j, no_arm))
        return 0;
    // The two modes exclude each other: one wants LIL_MEM on both sides, the other wants it on
    // neither and needs integer reference points. A mixed pair fits neither.
    auto same_place = [memory](const ILNode* a, const ILNode* b) {
        if (memory)
            return IL_Kind(a) == IL_LIL_MEM && IL_Kind(b) == IL_LIL_MEM && zx_isSameLilmem(a, b);
        return IL_Kind(a) != IL_LIL_MEM && IL_Kind(b) != IL_LIL_MEM && isRefPoint(a) && isRefPoint(b) &&
               integer_category(a) && integer_category(b) && isSameVariable(a, b);
    };
    ILNode *d1 = nullptr, *d2 = nullptr;
    int32_t b1 = 0, b2 = 0;
    bool negated;
    if (blockHasOnlyBitAccsess(on_set, &d1, &b1, 1) && blockHasOnlyBitAccsess(on_clear, &d2, &b2, 0) && b1 == b2 &&
        same_place(d1, d2))
        negated = false;
    else if (blockHasOnlyBitAccsess(on_set, &d1, &b1, 0) && blockHasOnlyBitAccsess(on_clear, &d2, &b2, 1) &&
             b1 == b2 && same_place(d1, d2))
        negated = true;
    else
        return 0;
    if (!isRefPoint(br.flag_def))
        return 0;
    /* T = NOT(T) changes the flag for the code after the join too */
    if (negated && Is_Object_Live_At_BBlock_Entry(j, RP(br.flag_def)->Object))
        return 0;
    // The definition of T that the bit store will read: the compare, or the inverted flag when one
    // is put in between.
    ILNode* reaching = br.flag_def;
    // BST stores T as it is, so when the arm for T = 1 clears the bit, T is inverted first. T = 1
    // becomes 0 and the bit is cleared; T = 0 becomes 1 and the bit is set.
    if (negated) {
        ILNode* tuse = flag_ref(br.flag_def, REF_USE);
        ILNode* n = IL_NewNode(IL_NOT);
        type_like(n, br.flag_def);
        link(n, 1, tuse);
        reaching = flag_ref(br.flag_def, REF_DEFINE);
        append(bb, assign(reaching, n));
        Add_Dependence(br.flag_def, tuse, FLOW_DEPENDENCE);
    }
    // The T = 1 arm supplies the operands whether it sets or clears the bit. Both arms were shown
    // to name the same place and bit, and the operation code is replaced by BST.
    ILNode* set_stmt = BBlock_GetEndStmt(on_set, 0);
    ILNode* set_op = IL_Op(set_stmt, 2);
    ILNode* use = flag_ref(br.flag_def, REF_USE);
    ILNode* bst = IL_NewNode(IL_BIT_OP);
    type_like(bst, set_op);
    Lil_SetField(bst, LF_BitOpCode, BIT_BST);
    // Operands and destination are moved rather than copied, so they are detached before the arms
    // are deleted.
    link(bst, 1, IL_DetachNode(IL_Op(set_op, 1)));
    link(bst, 2, IL_DetachNode(IL_Op(set_op, 2)));
    link(bst, 3, use);
    ILNode* d = IL_DetachNode(IL_Op(set_stmt, 1));
    append(bb, assign(d, bst));
    BBlock_DeleteStmt(br.cond, 1);
    Add_Dependence(reaching, use, FLOW_DEPENDENCE);
    registerBBlockToReanalyze(on_set);
    registerBBlockToReanalyze(on_clear);
    BBlock_Delete(on_set);
    BBlock_Delete(on_clear);
    join(bb, j);
    return 1;
}

} // namespace

int32_t zx_makeFselForCmod(BBlock* bb)
{
    return bit_store(bb, false, LOPT_EXCUSE "zx_makeFselForCmod; bblock is null.",
                     LOPT_EXCUSE "zx_makeFselForCmod: can not get next bblock.");
}

int32_t zx_makeFselExtForCmod(BBlock* bb)
{
    return bit_store(bb, true, LOPT_EXCUSE "zx_makeFselExtForCmod; bblock is null.",
                     LOPT_EXCUSE "zx_makeFselExtForCmod: can not get next bblock.");
}

// Tries the variable form first and the memory form only if that changed nothing, so a block just
// rewritten is not examined again in the same step. The previous block is read beforehand because
// a rewrite deletes the arms and may merge the join into b.
int32_t CombineBitaccess2nd(void)
{
    int32_t changed = 0;
    for (BBlock* b = current_scope->DFN_LastBB; b;) {
        BBlock* prev = b->Ext->DFN_Prev;
        if (zx_makeFselForCmod(b) || zx_makeFselExtForCmod(b))
            changed = 1;
        b = prev;
    }
    return changed;
}
