/*
 * Rerolling of loops unrolled by hand.  The statements of the body, in
 * order, are s copies of m statements; copy t + 1 is copy t with the control
 * variable c advanced by one.  The loop that runs the first copy with step 1
 * up to the last value the unrolled loop reached runs the same statements in
 * the same order, so only the first copy stays, the update adds 1 and the
 * test's limit becomes the value c has after the last round.  Only the
 * innermost loop is rerolled (an outer one needs the permutability of its
 * band).  A single statement that adds s terms to an accumulator scalar,
 * copy t + 1 of each term the one before it advanced by one, keeps its first
 * term: ((v + t0) + t1) + ... adds them one at a time in the order the
 * rerolled loop does, so it is taken for every type (with subtractions as
 * well); v + ((t0 + t1) + ...) and v + (t0 + (t1 + ...)) regroup the sum,
 * which only integers allow exactly.  The accumulator may also be an array
 * element that stays put, read by no term.
 *
 * A body that holds an inner loop laid out by hand (k copies of the same
 * statements, or k terms of one sum, some word constants one higher from
 * copy to copy) gets that inner loop back: j runs from 1 to k around the
 * first copy, whose growing constants count with j.  The statements run in
 * the order they ran before, so this form takes any type.
 */
#include "hopt/hopt_reroll.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_message.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "hopt/hopt_induction.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_report.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "hopt/hopt_unroll.h"

namespace {

bool is_control(const ILNode* n, const Object* c)
{
    return n && Hopt_IsOptVarNode(n) && RP(n) && RP(n)->Object == c;
}

bool const_value(const ILNode* n, int64_t* v) { return n && Hopt_GetIntConstValue(n, v); }

/* c + k, k + c or c - k as c and the signed k. */
bool offset_of(const ILNode* n, const Object* c, int64_t* k)
{
    if (!n || (IL_Kind(n) != IL_ADD && IL_Kind(n) != IL_SUB))
        return false;
    int64_t v = 0;
    if (is_control(IL_Op(n, 1), c) && const_value(IL_Op(n, 2), &v)) {
        *k = IL_Kind(n) == IL_ADD ? v : -v;
        return true;
    }
    if (IL_Kind(n) == IL_ADD && is_control(IL_Op(n, 2), c) && const_value(IL_Op(n, 1), &v)) {
        *k = v;
        return true;
    }
    return false;
}

/* The same node where the loop optimizer's comparison does not know the
 * kind: an assignment, an array element and its subscript list, with all
 * their words but the header. */
bool same_node(const ILNode* a, const ILNode* b)
{
    const int32_t k = IL_Kind(a);
    if (k != IL_ASSIGN && k != IL_SUBSCRIPT_INDEX && k != IL_SUBSCRIPT_LIST)
        return Hopt_IsSameNode(a, b);
    if (IL_Kind(b) != k)
        return false;
    for (int w = 2; w <= IL_KindTable[k].payload / 4; ++w)
        if (IL_Word(a, w) != IL_Word(b, w))
            return false;
    return true;
}

/* b is a with the control variable advanced by one. */
bool next_copy(const ILNode* a, const ILNode* b, const Object* c)
{
    if (!a || !b)
        return a == b;
    if (IL_IsLink(a) || IL_IsLink(b))
        return IL_IsLink(a) && IL_IsLink(b) && next_copy(IL_LinkElement(a), IL_LinkElement(b), c);
    if (Hopt_NodeAttrCode(a) != Hopt_NodeAttrCode(b))
        return false;
    int64_t ka = 0, kb = 0;
    if (is_control(a, c))
        return offset_of(b, c, &kb) && kb == 1;
    if (offset_of(a, c, &ka)) {
        if (ka == -1 && is_control(b, c))
            return true;
        return offset_of(b, c, &kb) && kb == ka + 1 && ka + 1 != 0;
    }
    /* k - c, then (k - 1) - c */
    if (IL_Kind(a) == IL_SUB && is_control(IL_Op(a, 2), c) && const_value(IL_Op(a, 1), &ka))
        return IL_Kind(b) == IL_SUB && is_control(IL_Op(b, 2), c) && const_value(IL_Op(b, 1), &kb) &&
               kb == ka - 1 && IsValueInIntRange(kb, Hopt_NodeAttrCode(IL_Op(a, 1)));
    if (!same_node(a, b) || IL_Shape(a) != IL_Shape(b))
        return false;
    return IL_AllChildPairs(a, b, [&](const ILNode* x, const ILNode* y) { return next_copy(x, y, c); });
}

/* No scalar or temporary of the optimizer other than the control variable;
 * an array's own leaf under its element is not one. */
bool only_control_variable(const ILNode* s, const Object* c)
{
    return !IL_AnyNode(s, [&](const ILNode* n) {
        if (!Hopt_IsOptVarNode(n) || is_control(n, c))
            return false;
        const Object* o = RP(n) ? RP(n)->Object : nullptr;
        return !o || o->Kind == OBJ_SCALAR || o->Kind == OBJ_TEMPORARY;
    });
}

/* The loop allows regrouping a sum: its DISBRACKET directive, else the
 * option. */
bool disbracket_allowed(const Loop* loop)
{
    const LoopOptimizeOptions* o = loop->LoopOptimizeOptions_;
    if (o && o->disbracket.given)
        return o->disbracket.value == 1;
    return opt_hopt_disbracket != 0;
}

/* Any reference of v in the tree, of a scalar or of an array. */
bool mentions(const ILNode* tree, const Object* v)
{
    return IL_AnyNode(tree, [&](const ILNode* n) { return Dflow_IsRefNode(n) && RP(n) && RP(n)->Object == v; });
}

/* The accumulator's Object: an optimizer scalar, or the array of an element
 * that every round adds into.  The element stays where it is in all rounds:
 * its subscripts do not read the control variable, and its parts hold no
 * other element, no indirection or part-word access, no definition and
 * nothing the optimizer may not look into. */
const Object* accumulator_of(const ILNode* v, const Object* c)
{
    if (!v)
        return nullptr;
    if (Hopt_IsOptVarNode(v)) {
        const Object* o = RP(v) ? RP(v)->Object : nullptr;
        return o && (o->Kind == OBJ_SCALAR || o->Kind == OBJ_TEMPORARY) ? o : nullptr;
    }
    if (IL_Kind(v) != IL_SUBSCRIPT_INDEX)
        return nullptr;
    const Object* array = nullptr;
    for (int32_t i = 1; i <= IL_OperandCount(v); ++i) {
        const ILNode* part = IL_Op(v, i);
        if (!part)
            continue;
        const bool plain = !IL_AnyNode(part, [&](const ILNode* n) {
            const int32_t k = IL_Kind(n);
            return k == IL_SUBSCRIPT_INDEX || k == IL_INDIRECT || k == IL_BIT_INDEX || k == IL_BYTE_INDEX ||
                   k == IL_SCALE_INDEX || k == IL_SUBSTR || k == IL_ELEMENT || is_control(n, c);
        });
        /* the array's own leaf carries the element's definition */
        const bool own = IL_Shape(part) == IL_SHAPE_LEAF && Dflow_IsRefNode(part) && RP(part) && RP_IsDef(RP(part));
        if (!plain || (!own && Hopt_TreeHasDefOrUnoptVar(part)) || TreeHasUnoptimizableRef(part))
            return nullptr;
    }
    IL_AnyNode(v, [&](const ILNode* n) {
        const RefPoint* r = Dflow_IsRefNode(n) ? RP(n) : nullptr;
        if (r && RP_IsDef(r) && r->Object)
            array = r->Object;
        return array != nullptr;
    });
    return array && array->Kind == OBJ_ARRAY ? array : nullptr;
}

/* The terms, first to last, of the chain of nodes of the kind and code
 * leaning left from the node: ((t0 + t1) + t2) gives t0, t1, t2; the
 * leftmost operand is left in *rest. */
std::vector<ILNode*> left_chain(ILNode* node, int32_t kind, int32_t code, ILNode** rest)
{
    std::vector<ILNode*> terms;
    while (node && IL_Kind(node) == kind && Hopt_NodeAttrCode(node) == code) {
        terms.insert(terms.begin(), IL_Op(node, 2));
        node = IL_Op(node, 1);
    }
    *rest = node;
    return terms;
}

/* The chain leaning right: t0 + (t1 + t2) gives t0, t1, t2. */
std::vector<ILNode*> right_chain(ILNode* node, int32_t code)
{
    std::vector<ILNode*> terms;
    while (node && IL_Kind(node) == IL_ADD && Hopt_NodeAttrCode(node) == code) {
        terms.push_back(IL_Op(node, 1));
        node = IL_Op(node, 2);
    }
    terms.push_back(node);
    return terms;
}

/* Three consecutive copies of a fully unrolled body: integer constants
 * that grow by one from a to b and on to c, or stay as they are; otherwise
 * the same nodes with consecutive operands.  Without c (b is the last
 * copy) only a and b are compared. */
bool consecutive(const ILNode* a, const ILNode* b, const ILNode* c, bool third)
{
    if (!a || !b || (third && !c))
        return !a && !b && (!third || !c);
    const bool links = IL_IsLink(a);
    if (links != IL_IsLink(b) || (third && links != IL_IsLink(c)))
        return false;
    if (links)
        return consecutive(IL_LinkElement(a), IL_LinkElement(b), third ? IL_LinkElement(c) : nullptr, third);
    const int32_t code = Hopt_NodeAttrCode(a);
    if (Hopt_NodeAttrCode(b) != code || (third && Hopt_NodeAttrCode(c) != code))
        return false;
    int64_t ka = 0, kb = 0, kc = 0;
    if (IL_Kind(a) == IL_CONST && const_value(a, &ka)) {
        if (IL_Kind(b) != IL_CONST || !const_value(b, &kb) || (third && (IL_Kind(c) != IL_CONST || !const_value(c, &kc))))
            return false;
        if (kb == ka)
            return !third || kc == kb;
        /* a growing constant becomes the new control variable, a word */
        return code == ATTR_SIGNED_INT_4 && kb == ka + 1 && (!third || kc == kb + 1) && IsValueInIntRange(ka - 1, code);
    }
    if (!same_node(a, b) || IL_Shape(a) != IL_Shape(b) || (third && (!same_node(a, c) || IL_Shape(a) != IL_Shape(c))))
        return false;
    std::vector<const ILNode*> xs, ys, zs;
    IL_ForEachChild(a, [&](const ILNode* x) { xs.push_back(x); });
    IL_ForEachChild(b, [&](const ILNode* y) { ys.push_back(y); });
    if (third)
        IL_ForEachChild(c, [&](const ILNode* z) { zs.push_back(z); });
    if (xs.size() != ys.size() || (third && xs.size() != zs.size()))
        return false;
    for (size_t i = 0; i < xs.size(); ++i)
        if (!consecutive(xs[i], ys[i], third ? zs[i] : nullptr, third))
            return false;
    return true;
}

/* The terms, in order, are copies: each the one before it with the control
 * variable advanced by one (c given), or, for a fully unrolled body (c
 * null), with its growing constants one higher, taken three at a time. */
bool copies_follow(const std::vector<ILNode*>& terms, const Object* c)
{
    for (size_t k = 1; k < terms.size(); ++k) {
        const bool follows = c ? next_copy(terms[k - 1], terms[k], c)
                               : consecutive(terms[k - 1], terms[k], k + 1 < terms.size() ? terms[k + 1] : nullptr,
                                             k + 1 < terms.size());
        if (!follows)
            return false;
    }
    return true;
}

/* Each term a copy of the one before it, none reading the accumulator or
 * another scalar of the optimizer; s terms (any number from 2 when s is 0). */
bool terms_follow(const std::vector<ILNode*>& terms, int64_t s, const Object* v, const Object* c, const Object* control)
{
    if (s ? (int64_t)terms.size() != s : terms.size() < 2)
        return false;
    for (ILNode* t : terms)
        if (!t || mentions(t, v) || !only_control_variable(t, control) || Hopt_TreeHasDefOrUnoptVar(t) ||
            TreeHasUnoptimizableRef(t))
            return false;
    return copies_follow(terms, c);
}

/* v = v + the s terms of one round, in one of the three chain shapes: the
 * node whose place the first term's sum takes and that sum (the statement
 * then adds the first term alone).  With c null the terms are those of a
 * fully unrolled loop over control, as many as there are; they are
 * returned in order. */
bool match_sum_chain(Loop* loop, ILNode* statement, int64_t s, const Object* c, ILNode** old_value,
                     ILNode** new_value, const Object* control = nullptr, std::vector<ILNode*>* matched = nullptr)
{
    if (c)
        control = c;
    ILNode* v = IL_Op(statement, 1);
    ILNode* e = IL_Op(statement, 2);
    const Object* acc = IL_Kind(statement) == IL_ASSIGN ? accumulator_of(v, control) : nullptr;
    if (!acc || acc == control || acc->AnalysisLevel == UNOPTIMIZABLE || !e ||
        (IL_Kind(e) != IL_ADD && IL_Kind(e) != IL_SUB))
        return false;
    const int32_t code = Hopt_NodeAttrCode(e);
    /* ((v + t0) + t1) + ..., or with subtractions */
    ILNode* rest = nullptr;
    std::vector<ILNode*> terms = left_chain(e, IL_Kind(e), code, &rest);
    if (rest && Hopt_IsSameAccess(rest, v) && terms_follow(terms, s, acc, c, control)) {
        *old_value = e;
        *new_value = IL_Parent(terms[0]);
        if (matched)
            *matched = terms;
        return true;
    }
    /* v + (chain of the terms): a regrouped sum, exact for integers alone */
    ILNode* sum = IL_Op(e, 2);
    if (IL_Kind(e) != IL_ADD || !Hopt_IsSameAccess(IL_Op(e, 1), v) || !Hopt_IsIntegerTypeKind(code) ||
        !sum || IL_Kind(sum) != IL_ADD || !disbracket_allowed(loop))
        return false;
    auto marked = [](const ILNode* n) { return (IL_GetNodeType(n).TypeCode & TYPECODE_PARENTHESIZED) != 0; };
    terms = left_chain(sum, IL_ADD, code, &rest);
    terms.insert(terms.begin(), rest);
    if (!terms_follow(terms, s, acc, c, control)) {
        terms = right_chain(sum, code);
        if (!terms_follow(terms, s, acc, c, control))
            return false;
    }
    for (ILNode* n = sum; n && IL_Kind(n) == IL_ADD && Hopt_NodeAttrCode(n) == code;) {
        if (marked(n) && !opt_hopt_disbracket)
            return false;
        n = IL_Op(n, 1) == terms[0] ? IL_Op(n, 2) : IL_Op(n, 1);
    }
    *old_value = sum;
    *new_value = terms[0];
    if (matched)
        *matched = terms;
    return true;
}

/* The statements of a loop's body block before its update, which must end
 * the block; false when it does not. */
bool statements_before_update(BBlock* body, const ILNode* update, std::vector<ILNode*>& stmts)
{
    for (ILNode* head : IL_Stmts(body))
        stmts.push_back(IL_Op(head, 1));
    if (stmts.empty() || stmts.back() != update)
        return false;
    stmts.pop_back();
    return true;
}

void report(Loop* loop)
{
    const int32_t line = Hopt_LoopSourceLine(loop);
    if (opt_hopt_diag && line > 0)
        std::printf("loop is rerolled, line = %d.\n", (int)line);
    if (opt_hopt_loop_diag && line > 0) {
        LoopMessageInfo info{};
        info.serial = loop->SerialNumber;
        info.do_label = loop->DoLoopNumber;
        info.statement_num = loop->StatementNum;
        info.statement_line = line;
        info.is_innermost = loop->FirstChildLoop ? 0 : 1;
        info.is_copied = (loop->LoopFlags & LOOP_IS_COPIED) ? 1 : 0;
        LogicalMsg_WriteLow(25, line, &info, nullptr);
    }
    Hopt_ReportTransformation("ループ巻き戻し", true, loop, nullptr);
}

/* The constants of a that grow by one in b, its next copy. */
void growing_constants(ILNode* a, const ILNode* b, std::vector<ILNode*>* out)
{
    if (!a || !b)
        return;
    if (IL_IsLink(a)) {
        growing_constants(IL_LinkElement(a), IL_LinkElement(b), out);
        return;
    }
    int64_t ka = 0, kb = 0;
    if (IL_Kind(a) == IL_CONST && const_value(a, &ka) && const_value(b, &kb)) {
        if (kb == ka + 1)
            out->push_back(a);
        return;
    }
    std::vector<ILNode*> xs;
    std::vector<const ILNode*> ys;
    IL_ForEachChild(a, [&](ILNode* x) { xs.push_back(x); });
    IL_ForEachChild(b, [&](const ILNode* y) { ys.push_back(y); });
    for (size_t i = 0; i < xs.size() && i < ys.size(); ++i)
        growing_constants(xs[i], ys[i], out);
}

/* The first copy's growing constants k become j (k = 1) or j + (k - 1). */
void count_with(const std::vector<ILNode*>& constants, Object* j)
{
    for (ILNode* k : constants) {
        int64_t v = 0;
        const_value(k, &v);
        ILNode* use = Hopt_MakeTrueRefOfObject(j, REF_USE);
        ILNode* value = v == 1 ? use : Hopt_MakeBinaryNode(IL_ADD, use, MakeConstNodeOfAttr(ATTR_SIGNED_INT_4, v - 1));
        IL_ReplaceNode(k, value);
        Register_RefPoints_Of_Tree(value);
    }
}

/* A fully unrolled loop inside the innermost one: its body is k copies of
 * m statements (or one statement adding k terms to an accumulator), copy
 * t + 1 being copy t with some word constants one higher.  The first copy
 * goes into a new loop over j = 1 .. k, those constants counted by j; the
 * statements run in the same order as before. */
int reroll_resolved(Loop* loop)
{
    if (!opt_hopt_reroll_resolved_loop || !loop || loop->FirstChildLoop ||
        Hopt_CountStmtsInBBlock(loop->LoopHeader) != 1)
        return 0;
    BBlock* body = Hopt_GetLoopBodyFirstBBlock(loop);
    int32_t blocks = 0;
    for (const BBlockListNode* b = loop->BBlockList; b; b = b->next)
        ++blocks;
    ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    Object* c = Hopt_GetLoopControlVar(loop);
    if (!body || body == loop->LoopHeader || blocks != 2 || !update || !c || BBlock_NumSucc(body) != 1 ||
        body->HeadSuccList->Kind != EDGE_UNCOND || body->HeadSuccList->BBlock_ != loop->LoopHeader)
        return 0;
    std::vector<ILNode*> stmts;
    if (!statements_before_update(body, update, stmts))
        return 0;
    for (ILNode* st : stmts)
        if (!st || !only_control_variable(st, c))
            return 0;
    const size_t n = stmts.size();
    int64_t count = 0;
    size_t m = 0;
    ILNode* old_value = nullptr;
    ILNode* new_value = nullptr;
    std::vector<ILNode*> terms;
    if (n == 1) {
        if (!match_sum_chain(loop, stmts[0], 0, nullptr, &old_value, &new_value, c, &terms))
            return 0;
        count = (int64_t)terms.size();
    } else {
        const size_t most = std::min(n, (size_t)std::max(opt_hopt_resolution_max_step_for_rerolling, 0));
        for (size_t k = 2; k <= most && !count; ++k) {
            if (n % k)
                continue;
            const size_t per = n / k;
            bool copies = true;
            for (size_t p = 0; p < per && copies; ++p) {
                std::vector<ILNode*> round;
                for (size_t t = 0; t < k; ++t)
                    round.push_back(stmts[p + t * per]);
                copies = copies_follow(round, nullptr);
            }
            if (copies) {
                count = (int64_t)k;
                m = per;
            }
        }
        if (!count)
            return 0;
    }
    if (count > 0x7FFFFFFF)
        return 0;

    /* one copy left, the constants it counts with noted first */
    std::vector<ILNode*> constants;
    if (n == 1) {
        growing_constants(terms[0], terms[1], &constants);
        Detach_RefPoints_Of_Tree(old_value);
        IL_DetachNode(new_value);
        IL_ReplaceNode(old_value, new_value);
        Register_RefPoints_Of_Tree(new_value);
    } else {
        for (size_t p = 0; p < m; ++p)
            growing_constants(stmts[p], stmts[p + m], &constants);
        for (size_t k = m; k < n; ++k)
            BBlock_DeleteStmt(stmts[k], 1);
    }

    /* the new loop: j = 1 on the way into the body, the test in a block of
     * its own, L's update after the last round */
    Object* j = Hopt_NewIntTemp();
    count_with(constants, j);
    BBlock* header = loop->LoopHeader;
    BBlock* pre = BBlock_New();
    BBlock* test_block = BBlock_New();
    BBlock* after = BBlock_New();
    Hopt_RedirectEdge(header, body, pre);
    ILNode* init = Hopt_MakeAssignToObject(j, MakeConstNodeOfAttr(ATTR_SIGNED_INT_4, 1));
    Hopt_AppendStmtToBBlock(init, pre);
    BBlock_Connect(pre, test_block, EDGE_UNCOND);
    ILNode* test = IL_NewNode(IL_IF);
    IL_SetOperand(test, 1, Hopt_MakeCompNode(Hopt_MakeTrueRefOfObject(j, REF_USE),
                                             MakeConstNodeOfAttr(ATTR_SIGNED_INT_4, count), COND_LE));
    Hopt_AppendStmtToBBlock(test, test_block);
    BBlock_Connect(test_block, body, EDGE_TAKEN);
    BBlock_Connect(test_block, after, EDGE_NOT_TAKEN);
    ILNode* moved = IL_CopyTree(update);
    BBlock_DeleteStmt(update, 1);
    Hopt_AppendStmtToBBlock(moved, after);
    BBlock_Connect(after, header, EDGE_UNCOND);
    Hopt_RedirectEdge(body, header, test_block);
    ILNode* step = Hopt_MakeAssignToObject(
        j, Hopt_MakeBinaryNode(IL_ADD, Hopt_MakeTrueRefOfObject(j, REF_USE), MakeConstNodeOfAttr(ATTR_SIGNED_INT_4, 1)));
    Hopt_AppendStmtToBBlock(step, body);
    for (ILNode* t : {init, test, moved, step})
        Register_RefPoints_Of_Tree(t);
    Hopt_RegisterTreeToReanalyze(stmts[0]);

    Hopt_FreeNestDepVectorSets(loop);
    Hopt_FreeUniformSets(loop);
    Hopt_SetSubscriptInfoUsable(loop, 0);
    Hopt_InvalidateLoopInfo(loop);
    Hopt_ResetLoopNestInfo(loop);
    Register_All_Objects_To_Reanalyze();
    CflowUpdateLoop(loop->ParentLoop ? loop->ParentLoop : loop, 16);
    /* the new loop runs under the directives of the loop it came from */
    if (Loop* inner = test_block->Ext ? test_block->Ext->BelongingLoop : nullptr; inner && inner != loop) {
        Hopt_SetPerfectlyNestedInParent(inner, 1);
        inner->LoopOptimizeOptions_ = loop->LoopOptimizeOptions_;
        inner->PseudoVecDirective_ = loop->PseudoVecDirective_;
        inner->StatementNum = loop->StatementNum;
    }
    return 1;
}

/* The unrolled-loop form: the loop's own step undone. */
int reroll_unrolled(Loop* top, Loop* loop)
{
    const LoopOptimizeOptions* o = loop ? loop->LoopOptimizeOptions_ : nullptr;
    const bool directed = o && o->reroll.given && o->reroll.value != 0;
    if (!loop || (!directed && !opt_hopt_reroll_unrolled_loop))
        return 0;
    if (loop != Hopt_GetDeepestInnerLoop(top) || loop->FirstChildLoop)
        return 0;
    /* a counting loop of constant trip whose body is one block */
    int64_t s = 0;
    if (!Hopt_CanLayOutLoop(loop) || !Hopt_GetLoopConstStep(loop, &s) || s < 2 ||
        !Hopt_CheckLoopControlVarUse(loop))
        return 0;
    Object* c = Hopt_GetLoopControlVar(loop);
    ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    int32_t subtracts = 0;
    ILNode* step = Hopt_GetUpdateStepExp(update, &subtracts);
    HoptLoopTest parts{};
    Hopt_AnalyzeLoopTerminationTest(loop, &parts);
    if (!c || !step || subtracts || !parts.ascending || !parts.limit)
        return 0;

    /* the body's statements before the update, which ends it */
    BBlock* body = nullptr;
    for (const BBlockListNode* b = loop->BBlockList; b; b = b->next)
        if (b->block && b->block != loop->LoopHeader)
            body = b->block;
    std::vector<ILNode*> stmts;
    if (!statements_before_update(body, update, stmts))
        return 0;
    const size_t n = stmts.size();
    ILNode* old_value = nullptr;
    ILNode* new_value = nullptr;
    if (n == 1) {
        if (!match_sum_chain(loop, stmts[0], s, c, &old_value, &new_value))
            return 0;
    } else {
        if (n < 2 || n % (size_t)s != 0)
            return 0;
        const size_t m = n / (size_t)s;
        for (ILNode* st : stmts)
            if (!only_control_variable(st, c))
                return 0;
        for (size_t p = 0; p < m; ++p)
            for (size_t t = 0; t + 1 < (size_t)s; ++t)
                if (!next_copy(stmts[p + t * m], stmts[p + (t + 1) * m], c))
                    return 0;
    }

    /* the value c has after the last round is the new limit */
    int64_t a = 0, last = 0;
    ILNode* limit = Hopt_MakeLoopLimitExp(loop, 0);
    const bool known = const_value(Hopt_GetLoopInitialValue(loop), &a) && const_value(limit, &last);
    if (limit)
        IL_FreeTree(limit);
    if (!known)
        return 0;
    const int64_t rounds = (last - a + s) / s;
    if (rounds <= 0)
        return 0;
    const int64_t after = a + rounds * s;
    const bool strict = parts.condition == COND_LT;
    const int32_t code = Hopt_NodeAttrCode(parts.control);
    if (!IsValueInIntRange(after, code))
        return 0;

    if (old_value) {
        /* the sum keeps its first term */
        Detach_RefPoints_Of_Tree(old_value);
        IL_DetachNode(new_value);
        IL_ReplaceNode(old_value, new_value);
        Register_RefPoints_Of_Tree(new_value);
        Hopt_RegisterTreeToReanalyze(stmts[0]);
    } else {
        for (size_t k = n / (size_t)s; k < n; ++k)
            BBlock_DeleteStmt(stmts[k], 1);
    }
    IL_ReplaceNode(parts.limit, MakeConstNodeOfAttr(Hopt_NodeAttrCode(parts.limit), strict ? after : after - 1));
    IL_ReplaceNode(step, MakeConstNodeOfAttr(Hopt_NodeAttrCode(step), 1));
    Hopt_InvalidateLoopInfo(loop);
    Hopt_ResetLoopNestInfo(loop);
    Register_All_Objects_To_Reanalyze();
    return 1;
}

} // namespace

int Hopt_RerollLoop(Loop* top, Loop* loop)
{
    return reroll_unrolled(top, loop) || reroll_resolved(loop);
}

int Loop_Rerolling(Loop* nest, Loop** out)
{
    *out = nest;
    Loop* top = Hopt_GetPerfectNestTop(nest);
    Loop* directed = top ? Hopt_FindRerollDirectiveLoop(top) : nullptr;
    if (!top || (!directed && !opt_hopt_rerolling))
        return 0;
    Hopt_Timer_Start("Loop_Rerolling");
    Induction_Variable_Substitution(top);
    const int32_t depth = Hopt_GetNestDepth(top);
    const int32_t directed_level = directed ? Hopt_GetLevelInNest(top, directed) : 0;
    for (int32_t level = depth; level >= 1; --level) {
        Loop* l = Hopt_GetNestLoopAtLevel(top, level);
        if (!l)
            continue;
        const LoopOptimizeOptions* o = l->LoopOptimizeOptions_;
        if (o && o->reroll.given && o->reroll.value == 0) {
            const int32_t line = Hopt_LoopSourceLine(l);
            if (opt_hopt_loop_diag && line > 0)
                LogicalMsg_WriteLow(36, line, nullptr, nullptr);
            continue;
        }
        if (!Hopt_RerollLoop(top, l))
            continue;
        report(l);
        if (!directed || directed_level >= level)
            break;
    }
    Hopt_Timer_Stop("Loop_Rerolling");
    return 0;
}
