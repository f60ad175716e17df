/*
 * Multiply-add forming: a floating multiply t = a * b whose only use in its
 * block is one operand of a floating add e = t + c becomes one
 * e = FLOAT_MPY_ADDSUB(a, b, c).  The new statement stands at the multiply
 * when e and c are untouched up to the add, otherwise at the add when a and
 * b are.  Double products are not fused.  The blocks are walked from the
 * last statement to the first.
 *
 * A second phase makes multiply-adds accumulative, d = d + a * b, by giving
 * the destination and the addend one name (the destination renamed to the
 * addend, or the addend to the destination, where every reference that
 * changes takes the new operand); in a block that modulo scheduling is
 * expected to take, a multiply-add that cannot be renamed becomes d = c;
 * d = d + a * b, c = c + a * b; d = c, or is split back into its multiply
 * and its add.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/REDUCE/lopt_leaf_services.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_records.h"

// Works by moving existing operand nodes into new statements and keeping the dependence data in
// step. RestoreFmaddAfterSWPL drives both phases: tryMakeMultiplyAdd filters a statement and
// makeMultiplyAdd picks the place and does the fusing. After that, combineAccumulativeFmadd tries
// coalesceMaddDestAndAddend and falls back to forceAccumulativeMadd only where renaming returned
// 0. The tests read dependence lists and liveness, so a rewrite registers what it touched and the
// drivers call Reanalyze_Registered_Objects before they look at another statement. The renaming
// count is shared across calls and can stop further renaming.
bool tryMakeMultiplyAdd(ILNode* stmt);
ILNode* makeMultiplyAdd(ILNode* mul, ILNode* add, ILNode* use);
ILNode* makeMultiplyAddStmt(ILNode* a, ILNode* c, ILNode* b, ILNode* dest, int32_t madd_type);
int32_t getMaddTypeCase1(ILNode* addend, ILNode* add_or_sub);
void combineAccumulativeFmadd(void);
int32_t coalesceMaddDestAndAddend(ILNode* dest, ILNode* addend);
void forceAccumulativeMadd(ILNode* stmt);
int32_t isSwplCandidateBlock(BBlock* block);

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

/* The single use of a definition in its own block. */
ILNode* use_in_block(ILNode* d)
{
    // A use in another block yields null as well, because the position checks made later only
    // cover the stretch between two statements of one block.
    if (RP_Kind(RP(d)) != REF_DEFINE)
        return nullptr;
    ILNode* u = getUniqUseRefPoint(d);
    return u && IL_GetBBlockOfNode(u) == IL_GetBBlockOfNode(d) ? u : nullptr;
}

} // namespace

// Compares node identity, not variables, so addend must be the very node still hanging under op.
// With p as the product: p + c gives 0, p - c gives 1 and c - p gives 3.
int32_t getMaddTypeCase1(ILNode* addend, ILNode* op)
{
    if (!addend || !op)
        fail(__LINE__, LOPT_EXCUSE "getMaddTypeCase1 : input node is null.");
    if (IL_Kind(op) == IL_FLOAT_ADD)
        return 0;
    if (IL_Kind(op) == IL_FLOAT_SUB)
        return IL_Op(op, 1) == addend ? 3 : 1;
    fail(__LINE__, LOPT_EXCUSE "getMaddTypeCase1 : invaild op_node.");
}

// The addend is the second parameter but becomes operand 3; the product operands a and b become 1
// and 2. All four nodes are detached from their present trees and moved, not copied, so the old
// statements are incomplete afterwards and the caller has to delete them. The returned statement
// is not yet in a block.
ILNode* makeMultiplyAddStmt(ILNode* a, ILNode* c, ILNode* b, ILNode* dest, int32_t madd_type)
{
    if (!a || !b || !c || !dest)
        fail(__LINE__, LOPT_EXCUSE "makeMultiplyAddStmt : input node is null.");
    if (madd_type < 0 || madd_type > 3)
        fail(__LINE__, LOPT_EXCUSE "makeMultiplyAddStmt : invaild maddType.");
    ILNode* madd = IL_NewNode(IL_FLOAT_MPY_ADDSUB);
    // The type comes from the destination, read while that node is still in place.
    const TypePair t = IL_GetNodeType(dest);
    IL_SetNodeType(madd, t.Attribute, t.TypeCode);
    Lil_SetField(madd, LilField{3, 0, 2, 0}, madd_type);
    ILNode* ops[3] = {IL_DetachNode(a), IL_DetachNode(b), IL_DetachNode(c)};
    for (int i = 0; i < 3; ++i) {
        IL_SetOp(madd, i + 1, ops[i]);
        IL_SetParent(ops[i], madd);
    }
    ILNode* d = IL_DetachNode(dest);
    ILNode* s = IL_NewNode(IL_LIL_ASSIGN);
    IL_SetOp(s, 1, d);
    IL_SetParent(d, s);
    IL_SetOp(s, 2, madd);
    IL_SetParent(madd, s);
    return s;
}

// M is the multiply, A the add and U the operand of A that reads the product. Returns the new
// multiply-add node, or null with nothing changed, since all the refusals come before the first
// registration.
ILNode* makeMultiplyAdd(ILNode* M, ILNode* A, ILNode* U)
{
    if (!M || !A || !U)
        fail(__LINE__, LOPT_EXCUSE "makeMultiplyAddCase1 : input node is null.");
    ILNode* a = IL_Op(M, 1);
    ILNode* b = IL_Op(M, 2);
    // U is compared as a node, so the addend is whichever operand of A is not the product: for t +
    // c and for c + t it is c.
    ILNode* c = IL_Op(A, 1) == U ? IL_Op(A, 2) : IL_Op(A, 1);
    ILNode* mul_stmt = IL_ParentThroughLinks(M);
    ILNode* add_stmt = IL_ParentThroughLinks(A);
    if (!a || !b || !c || !add_stmt || IL_Kind(add_stmt) != IL_LIL_ASSIGN || IL_Op(add_stmt, 2) != A)
        return nullptr;
    ILNode* e = IL_Op(add_stmt, 1);
    for (const ILNode* x : {a, b, c, e})
        if (isSlideLeaf(x))
            return nullptr;
    ILNode* anchor = nullptr;
    // Standing at the multiply, the new statement reads c and writes e earlier than before, so
    // those two must be undisturbed on the way. The operands a and b are read where they always
    // were and need no test.
    if (isRefPointLeaf(e) && isRefPointLeaf(c) && !checkDefineUseExist(e, mul_stmt, add_stmt, 0) &&
        !checkDefineUseExist(c, mul_stmt, add_stmt, 1))
        anchor = mul_stmt;
    else if (isRefPointLeaf(a) && isRefPointLeaf(b) && !checkDefineUseExist(a, mul_stmt, add_stmt, 1) &&
             !checkDefineUseExist(b, mul_stmt, add_stmt, 1))
        anchor = add_stmt;
    else
        return nullptr;
    // Has to come before makeMultiplyAddStmt, which detaches c and would leave getMaddTypeCase1
    // nothing to compare with.
    const int32_t type = getMaddTypeCase1(c, A);
    BBlock* block = IL_GetBBlockOfNode(add_stmt);
    // Both old trees are registered while they still hold their operands; after the next step
    // those references belong to the new statement.
    registerTreeToReanalyze(mul_stmt);
    registerTreeToReanalyze(add_stmt);
    ILNode* madd_stmt = makeMultiplyAddStmt(a, c, b, e, type);
    if (IL_Kind(madd_stmt) != IL_LIL_ASSIGN)
        fail(__LINE__, LOPT_EXCUSE "makeMultiplyAdd : madd_stmt is invaild.");
    // The last argument 0 places the statement after the anchor. The anchor is one of the two
    // statements deleted next, so the insertion must come first.
    BBlock_InsertStmt(anchor, madd_stmt, block, 0);
    BBlock_DeleteStmt(IL_GetStmtHead(mul_stmt), 1);
    BBlock_DeleteStmt(IL_GetStmtHead(add_stmt), 1);
    Register_RefPoints_Of_Tree(madd_stmt);
    registerTreeToReanalyze(madd_stmt);
    return IL_Op(madd_stmt, 2);
}

// Returns true only if the block was changed; S and the statement of the add are then gone, so a
// caller walking the list must have saved its neighbour beforehand.
bool tryMakeMultiplyAdd(ILNode* S)
{
    if (!S || IL_Kind(S) != IL_LIL_ASSIGN || isCombineStmt(S))
        return false;
    ILNode* M = IL_Op(S, 2);
    // The low three attribute bits equal to 1 mark the double products that are left alone.
    if (!M || IL_Kind(M) != IL_FLOAT_MPY || (IL_GetNodeType(M).Attribute & 7u) == 1)
        return false;
    ILNode* d = IL_Op(S, 1);
    if (!isRefPointLeaf(d) || !isRefPointLeaf(IL_Op(M, 1)) || isSlideLeaf(d))
        return false;
    ILNode* U = use_in_block(d);
    // If U could also receive a value from outside the block, the product would not be its only
    // source and the add could not absorb it.
    if (!U || isCombineStmt(U) || isSlideLeaf(U) || RP_Is(RP(U), RF_HasDependenceFromOutside))
        return false;
    ILNode* A = IL_Parent(U);
    // Subtractions are turned away here, so multiply-adds formed on this path have type 0.
    if (!A || IL_Kind(A) != IL_FLOAT_ADD)
        return false;
    // With the option on, x = x * b + c is not fused. Its destination is also a factor, which
    // rules out the leading copy d = c that forceAccumulativeMadd would otherwise use.
    if (opt_lopt_combine_for_fmac_check_operand) {
        ILNode* as = stmtOfNode(A);
        ILNode* a = IL_Op(M, 1);
        ILNode* b = IL_Op(M, 2);
        if (as && IL_Kind(as) == IL_LIL_ASSIGN && isRefPointLeaf(a) && isRefPointLeaf(b) &&
            isRefPointLeaf(IL_Op(as, 1))) {
            ILNode* e = IL_Op(as, 1);
            if (isSameVariable(a, e) || isSameVariable(b, e))
                return false;
        }
    }
    return makeMultiplyAdd(M, A, U) != nullptr;
}


/* --- accumulative multiply-adds ----------------------------------------------- */

namespace {

/* Successful renamings of the whole compilation (lopt,combine_max_count). */
int32_t coalesce_count = 0;

// getMaddTypeCase1 does not return this type. forceAccumulativeMadd uses it to give up before
// splitting, as its add and subtract forms cover only 0, 1 and 3.
constexpr int32_t MADD_TYPE_REVERSED_SUB = 2;

void check_not_dummy(const ILNode* ref)
{
    if (RP(ref) && RP(ref)->Object && RP(ref)->Object->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
}

/* Not an alias reference, nor the memory operand of a call, load or store. */
bool renamable(const ILNode* ref)
{
    if (RP_Type(RP(ref)) == ALIAS_REF)
        return false;
    const ILNode* p = IL_ParentThroughLinks(ref);
    if (p && (IL_Kind(p) == IL_MACHINE_CALL || IL_Kind(p) == IL_LOAD || IL_Kind(p) == IL_STORE) &&
        IL_Shape(p) == IL_SHAPE_TERNARY && IL_Op(p, 3) == ref)
        return false;
    return true;
}

/* The next reference of the Object in the block, past definitions that are
 * no true references and address references, is a definition; or there is
 * none and the Object is dead at the block's end. */
bool last_reference_in_block(ILNode* use)
{
    for (ILNode* r = RP(use)->NextRef; r; r = RP(r)->NextRef) {
        if (RP(r)->RefBlock != RP(use)->RefBlock)
            break;
        const int32_t kind = RP_Kind(RP(r));
        // Such a definition does not count as ending the value, so the search goes on. In use c,
        // alias definition of c, use c, the first use is therefore not the last reference.
        if (kind == REF_ADDRESS || (kind == REF_DEFINE && RP_Type(RP(r)) != TRUE_REF))
            continue;
        return kind == REF_DEFINE;
    }
    return !Is_Object_Live_At_BBlock_Exit(IL_GetBBlockOfNode(use), RP(use)->Object);
}

bool unused_up_to(Object* o, ILNode* def, ILNode* use)
{
    // Where a true reference point is recorded, it stands in for the reference given, so the
    // positions compared are those of the true references.
    ILNode* d = RP(def)->TrueRefPoint ? RP(def)->TrueRefPoint : def;
    ILNode* u = RP(use)->TrueRefPoint ? RP(use)->TrueRefPoint : use;
    ILNode* us = stmtOfNode(u);
    if (!us || IL_NextStmt(stmtOfNode(d)) == us)
        return false;
    if (Is_Object_Referenced_In_Tree(o, us))
        return false;
    return !Use_Exists_Between_Nodes(o, d, u);
}

// Passing 0 as the last argument asks for the register, passing 1 sets it. The result 0 means
// unbound, which is also the answer for a constant addend.
int32_t reg_of(ILNode* ref) { return IL_IsLilRefLeaf(ref) ? setRequiredRegNo(ref, 0, 0) : 0; }

/* A copy of x as a reference of the kind given, bound to the register that
 * the replaced reference was bound to. */
ILNode* copy_as(ILNode* x, ILNode* replaced, int32_t kind)
{
    ILNode* n = Make_Ref_Node_Of_Object(RP(x)->Object, kind);
    // The type is that of the replaced reference, not of x, so the statement around it keeps
    // working on the type it had.
    const TypePair t = IL_GetNodeType(replaced);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    if (IL_Kind(n) != IL_OPT_REG && reg_of(replaced))
        setRequiredRegNo(n, reg_of(replaced), 1);
    return n;
}

// Frees old, so callers must fetch whatever they need from it, such as its Object, beforehand. The
// statement is looked up first because old is no longer in it after the swap.
void replace_ref(ILNode* old, ILNode* replacement)
{
    ILNode* s = stmtOfNode(old);
    IL_SwapNodes(old, replacement);
    IL_FreeTree(IL_DetachNode(old));
    if (s) {
        Register_RefPoints_Of_Tree(s);
        registerTreeToReanalyze(s);
    }
}

// A negative limit means no limit. With a limit of 2 the third renaming is refused, and with 0
// there is none.
bool may_count(void) { return opt_lopt_combine_max_count < 0 || coalesce_count < opt_lopt_combine_max_count; }

/* The first flow target (or reverse source) of the reference that stands
 * in a PAIR and is no alias, or null. */
ILNode* pair_partner(ILNode* ref, int32_t kind)
{
    for (Dependence* e = RP(ref)->DependenceList; e; e = e->Next) {
        if (Dep_Kind(e) != kind || RP_Type(RP(e->OppositeSide)) == ALIAS_REF)
            continue;
        ILNode* p = IL_ParentThroughLinks(e->OppositeSide);
        if (p && IL_Kind(p) == IL_PAIR)
            return e->OppositeSide;
    }
    return nullptr;
}

// Merging the names puts both in one register, so a pair that reads d and a pair that defines c
// must hold them in the same half. If d is the first element of its pair and c the second of its
// own, the answer is false; if either is in no pair, there is nothing to keep.
bool pair_parity_kept(ILNode* d, ILNode* c)
{
    if (!opt_lopt_combine_for_acc_fmadd_check_register_pair)
        return true;
    ILNode* x = pair_partner(d, FLOW_DEPENDENCE);
    ILNode* y = pair_partner(c, REVERSE_FLOW_DEPENDENCE);
    if (!x || !y)
        return true;
    return (IL_ListFirst(IL_ParentThroughLinks(x)) == x) == (IL_ListFirst(IL_ParentThroughLinks(y)) == y);
}

} // namespace

// Returns 1 after a renaming and 0 with the trees unchanged. Each direction first collects all
// references that must change and replaces them only when every one passed, so a name is never
// changed halfway. On success the node d or c passed in has been freed.
int32_t coalesceMaddDestAndAddend(ILNode* d, ILNode* c)
{
    check_not_dummy(d);
    if (isRefPointLeaf(c))
        check_not_dummy(c);
    /* the destination takes the addend's name */
    if (isRefPointLeaf(c) && last_reference_in_block(c) && isRefPointOfKind3(d) && replaceOperandInStmt(d, c) &&
        !RP_Is(RP(d), RF_HasDependenceToOutside) && pair_parity_kept(d, c)) {
        std::vector<ILNode*> uses;
        bool ok = true;
        for (Dependence* e = RP(d)->DependenceList; e && ok; e = e->Next) {
            if (Dep_Kind(e) != FLOW_DEPENDENCE)
                continue;
            ILNode* u = e->OppositeSide;
            // A definition of c between d and the use would make the renamed use read the wrong
            // value.
            ok = isCertainDependence(e) && isRefPointLeaf(u) && renamable(u) && isRefPointOfKind3(u) &&
                 replaceOperandInStmt(u, c) && !RP_Is(RP(u), RF_HasDependenceFromOutside) &&
                 !Def_Exists_Between_Nodes(RP(c)->Object, d, u);
            // The use may be fed by d alone; with a second definition reaching it, renaming would
            // cut it off from that one.
            for (Dependence* r = ok ? RP(u)->DependenceList : nullptr; r && ok; r = r->Next)
                if (Dep_Kind(r) == REVERSE_FLOW_DEPENDENCE)
                    ok = isCertainDependence(r) && r->OppositeSide == d;
            uses.push_back(u);
        }
        if (ok && may_count()) {
            // Both Objects are fetched now because replace_ref frees the nodes they are read from.
            Object* od = RP(d)->Object;
            Object* oc = RP(c)->Object;
            for (ILNode* u : uses)
                replace_ref(u, copy_as(c, u, REF_USE));
            replace_ref(d, copy_as(c, d, REF_DEFINE));
            RegisterObjectToReanalyze(od);
            RegisterObjectToReanalyze(oc);
            ++coalesce_count;
            return 1;
        }
    }
    /* the addend takes the destination's name */
    if (isRefPointLeaf(c) && isRefPointOfKind3(c) && replaceOperandInStmt(c, d) &&
        !RP_Is(RP(c), RF_HasDependenceFromOutside) && pair_parity_kept(d, c)) {
        std::vector<ILNode*> defs;
        bool ok = true;
        for (Dependence* e = RP(c)->DependenceList; e && ok; e = e->Next) {
            if (Dep_Kind(e) != REVERSE_FLOW_DEPENDENCE)
                continue;
            ILNode* w = e->OppositeSide;
            ok = isCertainDependence(e) && isRefPointLeaf(w) && renamable(w) && isRefPointOfKind3(w) &&
                 replaceOperandInStmt(w, d) && !RP_Is(RP(w), RF_HasDependenceToOutside);
            // Each definition may feed only this c, and d's Object must be free from there to the
            // multiply-add, or the earlier write to d would destroy a value still wanted.
            for (Dependence* f = ok ? RP(w)->DependenceList : nullptr; f && ok; f = f->Next)
                if (Dep_Kind(f) == FLOW_DEPENDENCE)
                    ok = isCertainDependence(f) && f->OppositeSide == c &&
                         !Def_Exists_Between_Nodes(RP(d)->Object, w, c) && unused_up_to(RP(d)->Object, w, c) &&
                         last_reference_in_block(c);
            defs.push_back(w);
        }
        // Without a definition to rename, c would read a d that nothing had set, so an empty list
        // is refused; in the other direction an empty list of uses is harmless.
        if (ok && !defs.empty() && may_count()) {
            Object* od = RP(d)->Object;
            Object* oc = RP(c)->Object;
            for (ILNode* w : defs)
                replace_ref(w, copy_as(d, w, REF_DEFINE));
            replace_ref(c, copy_as(d, c, REF_USE));
            RegisterObjectToReanalyze(oc);
            RegisterObjectToReanalyze(od);
            ++coalesce_count;
            return 1;
        }
    }
    return 0;
}

// Accepts only a loop without child loops that consists of this one block, has had no shuffle
// unrolling and holds no machine call, and only when the pipelining option is "modulo".
int32_t isSwplCandidateBlock(BBlock* bb)
{
    const char* swpl = opt_lopt_software_pipelining;
    if (!swpl || std::strcmp(swpl, "modulo") != 0 || !Cflow_Ext(bb))
        return 0;
    Loop* l = Cflow_Ext(bb)->BelongingLoop;
    if (!l || CflowIsDummyLoop(l) || l->FirstChildLoop || Hopt_CountBBlocksInLoopNest(l) != 1)
        return 0;
    const ExtendedLoopHopt* h = Hopt_ExtendedLoop(l);
    if (h && h->Nest.ShuffleUnrollApplied)
        return 0;
    for (ILNode* h = bb->Stmt ? IL_ListFirst(bb->Stmt) : nullptr; h; h = IL_NextElement(h))
        if (treeHasMachineCall(IL_Op(h, 1)))
            return 0;
    return 1;
}

// Expects an assignment of a FLOAT_MPY_ADDSUB that coalesceMaddDestAndAddend could not rename. The
// forms are tried from cheapest to dearest: one copy before, one copy after, then the split
// through a temporary.
void forceAccumulativeMadd(ILNode* S)
{
    ILNode* madd = IL_Op(S, 2);
    ILNode* d = IL_Op(S, 1);
    ILNode* a = IL_Op(madd, 1);
    ILNode* b = IL_Op(madd, 2);
    ILNode* c = IL_Op(madd, 3);
    const TypePair t = IL_GetNodeType(madd);
    BBlock* block = IL_GetBBlockOfNode(S);
    auto copy_stmt = [&](ILNode* dest, ILNode* src) {
        ILNode* fc = IL_NewNode(IL_FLOAT_COPY);
        IL_SetNodeType(fc, t.Attribute, t.TypeCode);
        IL_SetOp(fc, 1, src);
        IL_SetParent(src, fc);
        ILNode* s = IL_NewNode(IL_LIL_ASSIGN);
        IL_SetOp(s, 1, dest);
        IL_SetParent(dest, s);
        IL_SetOp(s, 2, fc);
        IL_SetParent(fc, s);
        return s;
    };
    if (!isRefPointLeaf(d))
        return;
    // If d is also a factor, as in d = d * b + c, a leading d = c would destroy the factor before
    // it is read.
    const bool d_in_product = (isRefPointLeaf(a) && isSameVariable(a, d)) || (isRefPointLeaf(b) &&
        isSameVariable(b, d));
    if (!d_in_product) {
        /* d = c; d = d + a * b */
        ILNode* use = copy_as(d, c, REF_USE);
        ILNode* old_c = c;
        // The swap takes the old addend out of the multiply-add so that the same node can become
        // the source of the copy. The type field stays as it was, so a subtracting form keeps its
        // meaning.
        IL_SwapNodes(old_c, use);
        ILNode* s = copy_stmt(copy_as(d, d, REF_DEFINE), old_c);
        // Here the last argument is 1, which puts the copy before S; the copy d = c below passes 0
        // to follow S.
        BBlock_InsertStmt(S, s, block, 1);
        Register_RefPoints_Of_Tree(s);
        Register_RefPoints_Of_Tree(S);
        registerTreeToReanalyze(s);
        RegisterObjectToReanalyze(RP(d)->Object);
        return;
    }
    // This form overwrites c, so it is allowed only when nothing later in the block or beyond
    // reads the old c.
    if (isRefPointLeaf(c) && last_reference_in_block(c)) {
        /* c = c + a * b; d = c */
        ILNode* def = copy_as(c, d, REF_DEFINE);
        ILNode* old_d = d;
        IL_SwapNodes(old_d, def);
        ILNode* s = copy_stmt(old_d, copy_as(c, c, REF_USE));
        BBlock_InsertStmt(S, s, block, 0);
        Register_RefPoints_Of_Tree(s);
        Register_RefPoints_Of_Tree(S);
        registerTreeToReanalyze(s);
        RegisterObjectToReanalyze(RP(c)->Object);
        return;
    }
    const int32_t type = Lil_GetField(madd, LilField{3, 0, 2, 0});
    if (type == MADD_TYPE_REVERSED_SUB)
        return;
    /* T = a * b; d = T + c (T - c, c - T) */
    Object* to = Create_Temp_Object(t);
    ILNode* mul = IL_NewNode(IL_FLOAT_MPY);
    IL_SetNodeType(mul, t.Attribute, t.TypeCode);
    ILNode* ma = IL_DetachNode(a);
    ILNode* mb = IL_DetachNode(b);
    IL_SetOp(mul, 1, ma);
    IL_SetParent(ma, mul);
    IL_SetOp(mul, 2, mb);
    IL_SetParent(mb, mul);
    ILNode* tdef = Make_Ref_Node_Of_Object(to, REF_DEFINE);
    IL_SetNodeType(tdef, t.Attribute, t.TypeCode);
    ILNode* ms = IL_NewNode(IL_LIL_ASSIGN);
    IL_SetOp(ms, 1, tdef);
    IL_SetParent(tdef, ms);
    IL_SetOp(ms, 2, mul);
    IL_SetParent(mul, ms);
    BBlock_InsertStmt(S, ms, block, 1);
    ILNode* tuse = Make_Ref_Node_Of_Object(to, REF_USE);
    IL_SetNodeType(tuse, t.Attribute, t.TypeCode);
    ILNode* cc = IL_DetachNode(c);
    ILNode* op = IL_NewNode(type == 0 ? IL_FLOAT_ADD : IL_FLOAT_SUB);
    IL_SetNodeType(op, t.Attribute, t.TypeCode);
    // Only type 3 puts the addend first: c - T. Types 0 and 1 give T + c and T - c.
    ILNode* x = type == 3 ? cc : tuse;
    ILNode* y = type == 3 ? tuse : cc;
    IL_SetOp(op, 1, x);
    IL_SetParent(x, op);
    IL_SetOp(op, 2, y);
    IL_SetParent(y, op);
    IL_SwapNodes(madd, op);
    // Freeing the old node is possible only now that a, b and c have all been detached from it and
    // live on in the new statements.
    IL_FreeTree(IL_DetachNode(madd));
    Register_RefPoints_Of_Tree(ms);
    Register_RefPoints_Of_Tree(S);
    registerTreeToReanalyze(ms);
    registerTreeToReanalyze(S);
    RegisterObjectToReanalyze(to);
}

void combineAccumulativeFmadd(void)
{
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        const bool in_loop = opt_lopt_combine_force_accumulative_fmadd_in_swpl_loop && !Lopt_PipelinedFmaddAsIs.held() &&
                             isSwplCandidateBlock(b);
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h;) {
            // Saved before any rewriting, so a copy inserted after the current statement is not
            // visited itself.
            ILNode* next = IL_NextElement(h);
            ILNode* s = IL_Op(h, 1);
            ILNode* madd = s && IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 2) : nullptr;
            if (madd && IL_Kind(madd) == IL_FLOAT_MPY_ADDSUB && isRefPointLeaf(IL_Op(s, 1)) && IL_Op(madd, 3) &&
                !(isRefPointLeaf(IL_Op(madd, 3)) && isSameVariable(IL_Op(s, 1), IL_Op(madd, 3)))) {
                if (coalesceMaddDestAndAddend(IL_Op(s, 1), IL_Op(madd, 3)))
                    Reanalyze_Registered_Objects();
                else if (in_loop) {
                    forceAccumulativeMadd(s);
                    Reanalyze_Registered_Objects();
                }
            }
            h = next;
        }
    }
}

// While this is held, combineAccumulativeFmadd adds no copies and splits nothing; renaming still
// takes place.
StretchSetting Lopt_PipelinedFmaddAsIs;

// Fusing is finished for all blocks before the accumulative phase begins, so a multiply and add
// split there are not fused again in the same run.
void RestoreFmaddAfterSWPL(void)
{
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        for (ILNode* h = IL_ListLast(b->Stmt); h;) {
            // Read first, because a successful fusion deletes the statement that h stands for.
            ILNode* prev = IL_PrevElement(h);
            if (tryMakeMultiplyAdd(IL_Op(h, 1)))
                Reanalyze_Registered_Objects();
            h = prev;
        }
    }
    if (opt_lopt_combine_use_accumulative_fmadd)
        combineAccumulativeFmadd();
}
