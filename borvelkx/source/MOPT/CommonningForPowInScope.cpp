/*
 * Power commonning: in a block of a loop, powers of one base whose exponents
 * differ by small integer constants (x to the v + c1, x to the v + c2, ...)
 * compute the one with the smallest constant once into a temporary; every
 * other becomes that temporary times the base as often as the constants
 * differ: pow(x, n) and pow(x, n + 2) are t = pow(x, n) and t * x * x.
 *
 * An exponent is a variable v, -v, v + c, v - c, c - v (or a temporary whose
 * one definition in the block is such a sum, v unchanged since), with |c| at
 * most const_part_range_for_power.  A change of the base or of v between two
 * statements ends a group; rarely executed blocks and blocks outside loops
 * are left alone.
 */
#include <cmath>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

// Replaces related powers in a block by products with one shared power. pow_commonning_in_loop
// goes down the loop tree and hands over the blocks, and pow_commonning_in_block works on each in
// two passes. First collect finds the powers and record files them in the file-wide groups by
// base, exponent variable and sign. Then each group is cut into runs over which base and variable
// keep their values, and rewrite treats the runs of two or more. The groups hold node pointers
// into the block, so they are set up afresh for each one.
constexpr int GROUPS = 10;
constexpr int MEMBERS = 10;

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/Pattern", line, 1, text, nullptr); }

bool is_var(const ILNode* n) { return n && (IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP) && RP(n); }
bool plain(const ILNode* n) { return !(IL_GetNodeType(n).TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE)); }

ILNode* statement_of(const ILNode* n)
{
    ILNode* head = IL_GetStmtHead(n);
    return head ? IL_Op(head, 1) : nullptr;
}

// The constant is what the exponent adds to the group's signed variable. A member is consumed once
// it has led or joined a run, so it is never looked at again after its node was replaced.
struct PowMember {
    ILNode* pow;
    int32_t constant;
    bool consumed;
};

// Exponents within one group differ only in their constants. The sign has to match too: x to the n
// + 1 and x to the 1 - n are not a fixed number of factors apart.
struct PowGroup {
    ILNode* base = nullptr; /* none: a free group */
    ILNode* variable = nullptr;
    bool negated = false;
    std::vector<PowMember> members;
};

std::vector<PowGroup> groups;

/* An integral constant within the range. */
bool pow_const_part(const ILNode* c, int32_t* value)
{
    if (!c || IL_Kind(c) != IL_CONST || !plain(c))
        return false;
    const double range = opt_mopt_const_part_range_for_power;
    const int32_t code = NodeAttrCode(c);
    if (code == ATTR_SIGNED_INT_4) {
        const int64_t v = GetIntValueOfConst(c);
        if ((double)v < -range || (double)v > range)
            return false;
        *value = (int32_t)v;
        return true;
    }
    if (code >= ATTR_FLOAT_4 && code <= ATTR_FLOAT_16) {
        double d = 0;
        // A fraction cannot be made up by whole multiplications, so 2.0 gives 2 and 2.5 is
        // refused. A NaN passes both range comparisons but is not equal to its floor, and is
        // refused by that.
        if (!Hopt_GetConstNodeAsDouble(c, &d) || d < -range || d > range || d != std::floor(d))
            return false;
        *value = (int32_t)d;
        return true;
    }
    return false;
}

// Reads the exponent as plus or minus a variable, plus a constant: n - 2 gives n and -2, 3 - n
// gives negated n and 3, -n + 1 gives negated n and 1. The outputs are written only on success.
bool split_exponent(ILNode* e, ILNode** variable, bool* negated, int32_t* constant)
{
    const int32_t k = IL_Kind(e);
    if (k == IL_ADD || k == IL_SUB) {
        ILNode* a = IL_Op(e, 1);
        ILNode* b = IL_Op(e, 2);
        const bool const_first = a && IL_Kind(a) == IL_CONST;
        ILNode* c = const_first ? a : b;
        ILNode* v = const_first ? b : a;
        if (!c || !v || IL_Kind(c) != IL_CONST)
            return false;
        bool neg = false;
        if (IL_Kind(v) == IL_MINUS) {
            neg = true;
            v = IL_Op(v, 1);
        }
        int32_t value = 0;
        if (!is_var(v) || !pow_const_part(c, &value))
            return false;
        // A constant minus the variable turns the sign, so 3 - (-n) comes back to plain n with 3.
        if (k == IL_SUB && const_first)
            neg = !neg;
        if (k == IL_SUB && !const_first)
            value = -value;
        *variable = v;
        *negated = neg;
        *constant = value;
        return true;
    }
    if (k == IL_MINUS && is_var(IL_Op(e, 1))) {
        *variable = IL_Op(e, 1);
        *negated = true;
        *constant = 0;
        return true;
    }
    if (k == IL_OPT_TEMP && is_var(e)) {
        *variable = e;
        *negated = false;
        *constant = 0;
        return true;
    }
    return false;
}

void record(ILNode* pow)
{
    ILNode* e = IL_Op(pow, 2);
    if (!e || !IL_Op(pow, 1))
        return;
    ILNode* variable = nullptr;
    bool negated = false;
    int32_t constant = 0;
    switch (IL_Kind(e)) {
    case IL_OPT_TEMP: {
        variable = e;
        ILNode* def = nullptr;
        // Looks through a temporary to the sum that defines it. If that fails, the temporary
        // itself serves as the variable, with constant 0.
        if (is_var(e) && Get_Flow_Dep_Chain(e, &def) && def) {
            ILNode* a = IL_ParentThroughLinks(def);
            ILNode* v = nullptr;
            bool n = false;
            int32_t c = 0;
            // The sum may stand for the temporary only if its variable still has the same value at
            // the power; the last test excludes a definition that itself sets that variable.
            if (a && IL_Kind(a) == IL_ASSIGN && IL_Op(a, 2) && split_exponent(IL_Op(a, 2), &v, &n, &c) &&
                IL_GetBBlockOfNode(a) == IL_GetBBlockOfNode(pow) && !IsTreeChangedBetween(a, statement_of(pow), v) &&
                !TreeHasVarDefinedInside(v, a)) {
                variable = v;
                negated = n;
                constant = c;
            }
        }
        if (!is_var(variable))
            return;
        break;
    }
    case IL_OPT_ID:
        if (!is_var(e))
            return;
        variable = e;
        break;
    case IL_ADD:
    case IL_SUB:
        if (!split_exponent(e, &variable, &negated, &constant))
            return;
        break;
    case IL_MINUS:
        if (!is_var(IL_Op(e, 1)))
            return;
        variable = IL_Op(e, 1);
        negated = true;
        break;
    default: return;
    }
    const Object* o = Get_Object_Of_Node(variable);
    if (!o)
        return;
    for (PowGroup& g : groups) {
        // Groups are taken in order, so reaching a free one means that no earlier group could
        // accept the power. A full group is passed over, and its eleventh member opens another
        // with the same key. When all 10 groups are taken, the power is left as it is.
        if (!g.base) {
            g.base = IL_Op(pow, 1);
            g.variable = variable;
            g.negated = negated;
            g.members.push_back({pow, constant, false});
            return;
        }
        if (Hopt_IsSameExp(g.base, IL_Op(pow, 1)) && Get_Object_Of_Node(g.variable) == o && g.negated == negated &&
            (int)g.members.size() < MEMBERS) {
            g.members.push_back({pow, constant, false});
            return;
        }
    }
}

void collect(ILNode* n)
{
    if (!n)
        return;
    if (IL_Kind(n) == IL_POW) {
        // Powers inside this one's base or exponent are not recorded. A rewritten power is freed
        // with its whole tree, which would leave such a member pointing to freed nodes.
        record(n);
        return;
    }
    if (!IL_HasWalkableShape(n)) fail(__LINE__, "不正な種別である。");
    IL_ForEachChildRightToLeft(n, [](ILNode* c) { collect(c); });
}

// For x to the n + 2 in the first statement and x to the n in a later one, t = pow(x, n) goes
// before the first; the two become t * x * x and t. The smallest power may thus move up, which the
// caller has checked.
void rewrite(BBlock* b, PowGroup& g, std::vector<size_t>& gathered)
{
    size_t min = gathered.front();
    for (size_t i : gathered)
        if (g.members[i].constant < g.members[min].constant)
            min = i;
    ILNode* s0 = statement_of(g.members[gathered.front()].pow);
    ILNode* m = g.members[min].pow;
    const TypePair type = IL_GetNodeType(m);
    /* t = M, before the first statement */
    ILNode* use_of_t = nullptr;
    {
        Object* temp = Create_Temp_Object(type);
        use_of_t = Make_Ref_Node_Of_Object(temp, REF_USE);
        // The swap leaves a use of the temporary in the statement and frees m to become the right
        // side of the assignment.
        IL_SwapNodes(m, use_of_t);
        ILNode* target = Make_Ref_Node_Of_Object(temp, REF_DEFINE);
        ILNode* assign = IL_NewNode(IL_ASSIGN);
        IL_SetOp(assign, 1, target);
        IL_SetParent(target, assign);
        IL_SetOp(assign, 2, m);
        IL_SetParent(m, assign);
        BBlock_InsertStmt(s0, assign, b, 1);
        Register_RefPoints_Of_Tree(assign);
        Register_RefPoints_Of_Tree(statement_of(use_of_t));
        RegisterObjectToReanalyze(temp);
    }
    Object* t = Get_Object_Of_Node(use_of_t);
    Object* base_temp = nullptr;
    for (size_t i : gathered) {
        if (i == min)
            continue;
        PowMember& p = g.members[i];
        // Never negative, since min has the smallest constant. At 0 the power becomes a bare use
        // of the temporary, and no temporary for the base is needed.
        const int32_t d = p.constant - g.members[min].constant;
        ILNode* r = Make_Ref_Node_Of_Object(t, REF_USE);
        if (d >= 1 && !base_temp && IL_Shape(IL_Op(m, 1)) != IL_SHAPE_LEAF) {
            /* a base that is no leaf goes into its own temporary first */
            ILNode* assign_of_t = IL_GetStmtHead(m) ? IL_Op(IL_GetStmtHead(m), 1) : s0;
            base_temp = AssignToTempBefore(IL_Op(m, 1), assign_of_t, b);
            ILNode* base_use = Make_Ref_Node_Of_Object(base_temp, REF_USE);
            IL_SetOp(m, 1, base_use);
            IL_SetParent(base_use, m);
            Register_RefPoints_Of_Tree(assign_of_t);
        }
        // Adds one factor per round: constants 5 and 2 give d = 3 and ((t * x) * x) * x.
        for (int32_t k = 0; k < d; ++k) {
            ILNode* factor = base_temp ? Make_Ref_Node_Of_Object(base_temp, REF_USE) : IL_CopyTree(IL_Op(m, 1));
            ILNode* x = IL_NewNode(IL_MUL);
            const TypePair rt = IL_GetNodeType(r);
            IL_SetNodeType(x, rt.Attribute, rt.TypeCode);
            IL_SetOp(x, 1, r);
            IL_SetParent(r, x);
            IL_SetOp(x, 2, factor);
            IL_SetParent(factor, x);
            r = x;
        }
        // The statement is looked up before the swap, while the power is still part of it.
        ILNode* stmt = statement_of(p.pow);
        IL_SwapNodes(p.pow, r);
        IL_FreeTree(p.pow);
        if (stmt)
            Register_RefPoints_Of_Tree(stmt);
        Hopt_RegisterTreeToReanalyze(r);
    }
}

void pow_commonning_in_block(BBlock* b)
{
    groups.assign(GROUPS, PowGroup{});
    for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h))
        if (ILNode* s = IL_Op(h, 1))
            collect(s);
    bool changed = false;
    for (PowGroup& g : groups) {
        if (g.members.size() < 2)
            continue;
        const Object* o = Get_Object_Of_Node(g.variable);
        // Each member not yet consumed starts a run and takes in later members as long as the
        // values hold.
        for (size_t lead = 0; lead < g.members.size(); ++lead) {
            if (g.members[lead].consumed)
                continue;
            g.members[lead].consumed = true;
            std::vector<size_t> gathered{lead};
            ILNode* s0 = statement_of(g.members[lead].pow);
            int32_t smallest = g.members[lead].constant;
            for (size_t j = lead + 1; j < g.members.size(); ++j) {
                PowMember& p = g.members[j];
                if (p.consumed)
                    continue;
                ILNode* sj = statement_of(p.pow);
                if (sj != s0) {
                    // The last condition covers a member that would become the smallest: its
                    // exponent is then evaluated before s0, so the whole exponent must be
                    // unchanged from there. The break ends the run instead of skipping one member;
                    // those left over are not consumed and can start a run of their own.
                    if (IsTreeChangedBetween(s0, sj, g.base) ||
                        Def_Exists_Between_Nodes(const_cast<Object*>(o), IL_GetStmtHead(s0), IL_GetStmtHead(sj)) ||
                        IsTreeChangedBetween(s0, sj, g.variable) ||
                        (p.constant < smallest && IsTreeChangedBetween(s0, sj, IL_Op(p.pow, 2))))
                        break;
                }
                p.consumed = true;
                gathered.push_back(j);
                if (p.constant < smallest)
                    smallest = p.constant;
            }
            if (gathered.size() >= 2) {
                rewrite(b, g, gathered);
                changed = true;
            }
        }
    }
    groups.clear();
    if (changed)
        Reanalyze_Registered_Objects();
}

void pow_commonning_in_loop(Loop* l, const Loop* root)
{
    for (Loop* c = l->FirstChildLoop; c; c = c->NextLoop)
        pow_commonning_in_loop(c, root);
    // The root is not a real loop here: its children are visited, its own blocks are not.
    if (l == root)
        return;
    for (BBlockListNode* n = l->BBlockList; n; n = n->next)
        if (n->block && !IsRarelyExecutedBlock(n->block))
            pow_commonning_in_block(n->block);
}

} // namespace

void Commonning_for_POW_in_Scope(void)
{
    if (!current_scope || !current_scope->RootLoop)
        return;
    pow_commonning_in_loop(current_scope->RootLoop, current_scope->RootLoop);
}
