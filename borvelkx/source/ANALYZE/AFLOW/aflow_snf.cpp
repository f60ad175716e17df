/*
 * Subscript normal forms: every subscript of an array reference inside a
 * loop nest becomes a linear form over the nest's control variables and
 * loop-invariant symbolic terms.  A symbolic term belongs to the outermost
 * loop of the nest in which its expression is invariant and is unique
 * there: an equal expression reuses it.  A subscript that is neither gives
 * ENF_Unknown; a reference all of whose subscripts are unknown gets
 * SNF_Vector_Unknown.  The loop information that gives each control
 * variable its form is filled here as well, from the loop optimizer's
 * DO-loop queries.
 */
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/AFLOW/aflow_region.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/AFLOW/aflow_loop_precondition.h"
#include "ANALYZE/AFLOW/aflow_range.h"
#include "ANALYZE/AFLOW/aflow_util.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "ANALYZE/AFLOW/aflow_modulo_hooks.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_services.h"

// Working state shared by the whole normalisation. enf_of and its helpers read the current loop,
// statement, reference and substitution switch from here instead of passing them down, so a caller
// must set Current_Loop before it asks for a form. ENF_Of_Expression overwrites the statement and
// the switch. Code that starts a nested request must save and restore the whole record, as
// triplet_enf does.
SNF_Work_State SNF_Work;

namespace {
const char* const kSource = "ANALYZE/AFLOW/aflow_snf";
[[noreturn]] void fail(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }

// Signed integers of 1, 2 and 4 bytes are the types the forms are built for; any other code fails
// the test.
bool small_signed(int32_t code) { return code == ATTR_SIGNED_INT_1 || code == ATTR_SIGNED_INT_2 || code == ATTR_SIGNED_INT_4; }

// Whether an operand of type c may give a result of type t without narrowing: 1 byte into 2, any
// small type into 4, or equal types. A 4-byte operand with a 2-byte result is refused.
bool width_rule(int32_t t, int32_t c)
{
    return (t == ATTR_SIGNED_INT_2 && c == ATTR_SIGNED_INT_1) || (t == ATTR_SIGNED_INT_4 && small_signed(c)) || t == c;
}

// Compares the codes as numbers, so it depends on the signed codes growing with their width.
int32_t wider(int32_t a, int32_t b) { return a >= b ? a : b; }

bool int_const(const ILNode* n, int64_t* v) { return IL_Kind(n) == IL_CONST && Hopt_GetIntConstValue(n, v); }

const char* symbol_name(const ILNode* n)
{
    const RefPoint* r = RP(n);
    const DictSymbol* s = r && r->Object ? r->Object->Symbol : nullptr;
    return s ? Dflow_Name_Of_Sym_Entry(s) : nullptr;
}

/* The loops from the top of the nest inward to the current loop. */
int32_t nest_path(Loop* path[], int32_t capacity)
{
    // Collects from the current loop outward and then reverses. With a current loop L3 inside L2
    // inside the top L1, the array holds L3, L2, L1 first and L1, L2, L3 afterwards. If the
    // capacity runs out, the outermost loops are the ones left out.
    int32_t n = 0;
    for (Loop* l = SNF_Work.Current_Loop; l && n < capacity; l = l->ParentLoop) {
        path[n++] = l;
        if (l == AFLOW_Context.Top_Loop)
            break;
    }
    for (int32_t i = 0; i < n / 2; ++i)
        std::swap(path[i], path[n - 1 - i]);
    return n;
}

/* The trees a symbolic term may hold: operators over constants and
 * variable leaves. */
bool term_shape(const ILNode* n)
{
    // A missing operand makes the whole tree unfit, so callers may pass the result of IL_Op
    // without testing it.
    if (!n)
        return false;
    switch (IL_Kind(n)) {
    case IL_CONST:
    case IL_OPT_ID:
    case IL_OPT_TEMP: return true;
    case IL_ADD:
    case IL_SUB:
    case IL_MUL:
    case IL_DIV: return term_shape(IL_Op(n, 1)) && term_shape(IL_Op(n, 2));
    case IL_MINUS: return term_shape(IL_Op(n, 1));
    default: return false;
    }
}

/* Every variable leaf of a term that varies in the loop: not unoptimizable,
 * and an address, the control variable of the loop or of a loop around it
 * in the nest, or a scalar that the loop does not set. */
bool varying_leaves_taken(const ILNode* n, const Loop* loop)
{
    if (!n)
        return false;
    const int32_t kind = IL_Kind(n);
    if (kind == IL_CONST)
        return true;
    if (kind == IL_OPT_ID || kind == IL_OPT_TEMP) {
        const RefPoint* r = RP(n);
        const Object* o = r ? r->Object : nullptr;
        // A leaf without an Object, or with one the analysis gave up on, rules out the whole term.
        if (!o || o->AnalysisLevel == UNOPTIMIZABLE)
            return false;
        if (RP_Kind(r) == REF_ADDRESS)
            return true;
        // Control variables are accepted although they vary, because the loops of the nest
        // describe how they do. The walk stops at the top loop: an index from outside the nest
        // must pass the scalar test below.
        for (const Loop* l = SNF_Work.Current_Loop; l; l = l->ParentLoop) {
            const Loop_Info_Of_AFLOW* li = Loop_Info_Of(l);
            if (li && li->Control_Variable == o)
                return true;
            if (l == AFLOW_Context.Top_Loop)
                break;
        }
        // The reference must be alone in its alias chain, and its variable must be either
        // unchanged in the loop or have one value per iteration as Object_Is_Iteration_Local sees
        // it.
        return (!r->AliasChain || r->AliasChain == n) &&
               (Hopt_IsLoopInvariantExp(n, loop) || Object_Is_Iteration_Local(o, loop));
    }
    // Asks for a child that fails and negates the answer, so one bad leaf anywhere below is enough
    // to refuse the term. Empty operand places are passed over.
    return !IL_AnyChild(n, [&](const ILNode* c) { return c && !varying_leaves_taken(c, loop); });
}

// Declared early because the rules for variables call back into it for the values they substitute.
// The caller frees the result. ENF_Unknown, ENF_Zero and ENF_One are shared objects recognised by
// their address, so they must not be changed in place.
ENF* enf_of(const ILNode* n);

/* Where a statement lies against an update in the latch of the loop, within
 * one iteration: 0 before it, 1 after it, -1 when it cannot be told (the
 * same statement, or a statement outside the loop). */
int32_t side_of_update(const ILNode* statement, const ILNode* update, const Loop* loop)
{
    const ILNode* hs = statement ? IL_GetStmtHead(statement) : nullptr;
    const ILNode* hu = update ? IL_GetStmtHead(update) : nullptr;
    const BBlock* bs = hs ? IL_GetBBlockOfNode(hs) : nullptr;
    const BBlock* bu = hu ? IL_GetBBlockOfNode(hu) : nullptr;
    // The same statement gives no answer, because its reads and its write cannot be put in order
    // here.
    if (!bs || !bu || hs == hu || !Hopt_IsBBlockInLoop(bs, loop))
        return -1;
    if (bs != bu)
        return 0; /* every other block of a loop of one latch runs before it */
    // Both statements are in one block, so whichever head the scan meets first comes first.
    for (ILNode* head : IL_Stmts(bs)) {
        if (head == hs)
            return 0;
        if (head == hu)
            return 1;
    }
    return -1;
}

/* The value of an induction variable of the loop at the current statement:
 * its value in front of the loop plus its step times the iterations done,
 * and one step more behind its update.  Null when the loop or the variable
 * does not allow it. */
ENF* closed_form(Loop* loop, const Loop_Info_Of_AFLOW* li, const ILNode* update, const ILNode* use)
{
    // The starting value and the step go back through enf_of and may lead to further induction
    // variables. The counter allows three closed forms inside one another and refuses a fourth,
    // which ends chains of variables defined through each other.
    static int32_t depth;
    if (depth > 2 || !LI_Is(li, LI_Loop_Info_Is_Complete) || !Hopt_IsSimpleInductionLoop(loop) ||
        !Hopt_IsInitialValueInvariant(loop) || Hopt_NodeAttrCode(use) != ATTR_SIGNED_INT_4)
        return nullptr;
    const ILNode* stmt = SNF_Work.Current_Stmt;
    // Says whether the variable has already taken this iteration's step at the statement. The
    // index is checked separately, and the statement must lie before the index's update.
    const int32_t own = side_of_update(stmt, update, loop);
    /* behind the index's own update the index names the next iteration */
    if (own < 0 || side_of_update(stmt, Hopt_GetLoopUpdateStmt(loop), loop) != 0)
        return nullptr;
    const Object* o = RP(use)->Object;
    ILNode* init = Hopt_GetReachingInitDef(o, loop);
    ILNode* value = init ? IL_Op(init, 2) : nullptr;
    BBlock* entry = init ? Hopt_GetLoopEntryBBlock(loop) : nullptr;
    int32_t subtracts = 0;
    ILNode* step = Hopt_GetUpdateStepExp(update, &subtracts);
    // The starting value is read as if it stood at the use. It must therefore keep its value from
    // the assignment to the loop entry and also throughout the loop.
    if (!value || !entry || !step || !term_shape(value) || !Hopt_IsExpUnchangedBetween(value, init, 0, entry) ||
        !Hopt_IsLoopInvariantExp(value, loop))
        return nullptr;
    ++depth;
    ENF* v0 = enf_of(value);
    ENF* c = enf_of(step);
    --depth;
    // A variable that is decremented is handled as one with a negated step, so the sums below need
    // no second case.
    if (subtracts && c != ENF_Unknown) {
        ENF* negated = ENF_Add_Multiple(-1, c, ENF_Zero);
        Free_ENF(c);
        c = negated;
    }
    /* the iterations done, times the index step */
    ENF* done = ENF_Unknown;
    // What the index form moves by in one iteration. It stays 1 for a normalised index, which
    // already counts iterations from 0.
    int32_t s = 1;
    if (LI_Is(li, LI_Will_Be_Normalized))
        done = ENF_Of_Loop_Index(loop);
    else if (LI_Is(li, LI_Increment_Is_Const) && li->Increment->Constant != 0 && li->Lower_Bound != Loop_Bound_Exp_Unknown) {
        // Index minus lower bound is the iterations done times the increment, which the division
        // below removes. For i from 1 by 2 and k starting at 5 with step 4: 4*(i-1) is 4i-4,
        // divided by 2 gives 2i-2, and adding 5 gives 2i+3. At i = 3, after one iteration, that is
        // 9.
        s = li->Increment->Constant;
        done = ENF_Add_Multiple(-1, Single_ENF_Of_Bound(li->Lower_Bound), li->ENF_Of_RefPoint);
    }
    ENF* moved = ENF_Multiply(c, done);
    // The division must leave no remainder, since the forms hold integer coefficients. A step of 3
    // with an index increment of 2 gives 3i-3, which does not divide, and there is no closed form.
    if (moved != ENF_Unknown && !ENF_Divide_Exact(moved, s)) {
        Free_ENF(moved);
        moved = ENF_Unknown;
    }
    ENF* r = ENF_Add_Multiple(1, moved, v0);
    // Behind its own update the variable is one step ahead: in the example above 2i+3 becomes
    // 2i+7.
    if (own == 1 && r != ENF_Unknown) {
        ENF* next = ENF_Add_Multiple(1, c, r);
        Free_ENF(r);
        r = next;
    }
    Free_ENF(moved);
    Free_ENF(done);
    Free_ENF(c);
    Free_ENF(v0);
    // Null tells variable_rules that there is no substitute; enf_of then tries the variable itself
    // as a symbolic term.
    if (r == ENF_Unknown)
        return nullptr;
    return r;
}

/* The value of a variable whose one reaching definition assigns it an
 * expression that stays the same up to the use: the form of that
 * expression.  Only a use inside the statement being normalised is
 * followed, and a forwarded expression is not followed further. */
ENF* forwarded_value(const ILNode* use)
{
    static int32_t depth;
    const RefPoint* r = RP(use);
    // The counter stops after one substitution. The use must also belong to the statement being
    // normalised, since the current loop and statement describe that place and no other.
    if (depth > 0 || !r || RP_Kind(r) != REF_USE || RP_Type(r) != TRUE_REF || !SNF_Work.Current_Stmt ||
        IL_GetStmtHead(use) != SNF_Work.Current_Stmt)
        return nullptr;
    ILNode* def = Single_Reaching_Definition(use);
    const ILNode* head = def ? IL_GetStmtHead(def) : nullptr;
    const ILNode* s = head ? IL_Op(head, 1) : nullptr;
    // The definition must be the whole target of a plain assignment. A partial definition would
    // leave some of the old value in the variable.
    if (!s || IL_Kind(s) != IL_ASSIGN || IL_Op(s, 1) != def || !RP(def) || RP_Type(RP(def)) != TRUE_REF)
        return nullptr;
    const ILNode* value = IL_Op(s, 2);
    const BBlock* from = IL_GetBBlockOfNode(head);
    const BBlock* at = IL_GetBBlockOfNode(use);
    // Equal types on both sides mean that no conversion is lost when the value takes the
    // variable's place.
    if (!value || !from || !at || !term_shape(value) || Hopt_NodeAttrCode(value) != Hopt_NodeAttrCode(def))
        return nullptr;
    bool unchanged = true;
    // Operators are passed over and each variable leaf is checked for a definition between the
    // assignment and the use. For x = n + 1, a later change of n before the use makes the
    // substitution wrong.
    IL_VisitPreOrder(value, [&](const ILNode* n) {
        if (!unchanged || IL_Kind(n) == IL_CONST || IL_OperandCount(n) > 0)
            return;
        Object* o = RP(n) ? RP(n)->Object : nullptr;
        if (!o || Def_Exists_Between_Nodes(o, def, const_cast<ILNode*>(use)))
            unchanged = false;
    });
    // Covers the loops that hold the use but not the assignment. If x = n + 1 stands in front of a
    // loop that changes n, later iterations would read a new n while x keeps the old value, so the
    // expression must be invariant in each such loop.
    for (const Loop* l = at->Ext ? at->Ext->BelongingLoop : nullptr; unchanged && l && !Hopt_IsBBlockInLoop(from, l);
         l = l->ParentLoop)
        unchanged = Hopt_IsLoopInvariantExp(value, l);
    if (!unchanged)
        return nullptr;
    ++depth;
    ENF* e = enf_of(value);
    --depth;
    // An unknown form turns into null here, which still lets the variable be named as a symbolic
    // term of its own.
    return e == ENF_Unknown ? nullptr : e;
}

// Tries the rules from the most exact to the weakest: control variable of a loop in the nest,
// induction variable of such a loop, then the value of the single reaching definition. Null means
// that no rule applied, which differs from ENF_Unknown.
ENF* variable_rules(const ILNode* n)
{
    const char* name = IL_Kind(n) == IL_OPT_ID ? symbol_name(n) : nullptr;
    // This variable counts as the constant 0 in every form, so it adds nothing to a subscript.
    if (name && std::strcmp(name, "_tk_process_no") == 0)
        return ENF_Zero;
    const Object* o = RP(n) ? RP(n)->Object : nullptr;
    for (Loop* l = SNF_Work.Current_Loop; l && CflowNestLevelInScope(l) >= AFLOW_Context.Base_Level; l = l->ParentLoop) {
        const Loop_Info_Of_AFLOW* li = Loop_Info_Of(l);
        // A copy is handed out, because the caller frees its result while the loop keeps its own
        // form for the next reference.
        if (li && o && li->Control_Variable == o && li->ENF_Of_RefPoint != ENF_Unknown)
            return Copy_ENF(li->ENF_Of_RefPoint);
        if (l == AFLOW_Context.Top_Loop)
            break;
    }
    // With substitution off, a variable that is not a known loop index gets no further rule. The
    // stride of a section is read in this way.
    if (!SNF_Work.Substitute || !o)
        return nullptr;
    for (Loop* l = SNF_Work.Current_Loop; l && CflowNestLevelInScope(l) >= AFLOW_Context.Base_Level; l = l->ParentLoop) {
        const Loop_Info_Of_AFLOW* li = Loop_Info_Of(l);
        // The first loop outward that lists the variable decides. When its closed form fails,
        // neither an outer loop nor the forwarded value is tried.
        for (auto* c = li ? static_cast<const HoptInductionCell*>(li->Induction_Variables) : nullptr; c; c = c->next)
            if (c->object == o)
                return closed_form(l, li, c->update, n);
        if (l == AFLOW_Context.Top_Loop)
            break;
    }
    return forwarded_value(n);
}

/* Every loop of the form's linear part has a variable to name its index. */
bool indices_nameable(const ENF* e)
{
    // Levels with coefficient 0 need no name and are skipped; a form without a linear part passes.
    // The test comes before a form is turned back into a tree, where each index must appear as a
    // scalar or temporary.
    const ENF_Linear_Part* p = e->Linear_Part;
    for (int32_t k = 0; p && k <= p->High_Level - p->Low_Level; ++k) {
        const Loop_Info_Of_AFLOW* x = p->Entry[k].Coefficient ? Loop_Info_Of(p->Entry[k].Loop) : nullptr;
        const Object* o = x ? x->Control_Variable : nullptr;
        if (p->Entry[k].Coefficient && (!o || (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY)))
            return false;
    }
    return true;
}

ENF* enf_of_binary(const ILNode* n)
{
    const int32_t kind = IL_Kind(n);
    const ILNode* a = IL_Op(n, 1);
    const ILNode* b = IL_Op(n, 2);
    int64_t c = 0;
    if (kind == IL_LSHIFT) {
        // A shift by c is a multiplication by 2 to the c, so i << 3 becomes 8*i. Counts up to 30
        // keep the factor within a positive 32-bit integer; other shifts can only become a
        // symbolic term as a whole.
        if (!int_const(b, &c) || c < 0 || c > 30)
            return Make_Symbolic_ENF(n);
        ENF* left = enf_of(a);
        ENF* scale = Create_ENF_Constant((int32_t)(1 << c));
        ENF* r = ENF_Multiply(left, scale);
        Free_ENF(left);
        Free_ENF(scale);
        return r != ENF_Unknown || left == ENF_Unknown ? r : Make_Symbolic_ENF(n);
    }
    // Both operand forms are made first and freed at the end on every way through the switch. The
    // result is a separate form that owes nothing to them.
    ENF* left = enf_of(a);
    ENF* right = enf_of(b);
    ENF* r = ENF_Unknown;
    switch (kind) {
    // ENF_Add_Multiple(k, x, y) gives k*x + y, which is why the right operand comes first and
    // subtraction uses -1.
    case IL_ADD: r = ENF_Add_Multiple(1, right, left); break;
    case IL_SUB: r = ENF_Add_Multiple(-1, right, left); break;
    case IL_MUL:
        r = ENF_Multiply(left, right);
        // Both sides are known but their product is not linear, such as i*n. The product is then
        // tried as one symbolic term.
        if (r == ENF_Unknown && left != ENF_Unknown && right != ENF_Unknown) {
            // Read by vector_of_reference after the whole subscript is done, to decide whether to
            // attach a range record.
            SNF_Work.Nonlinear_Seen = 1;
            /* the range test reads the product over the operands' forms,
             * which name the loop indices an operand stands for */
            if (opt_aflow_range_test && indices_nameable(left) && indices_nameable(right)) {
                // The operands are replaced in a copy of the node, so the statement's own tree
                // stays as it is. Make_Symbolic_ENF still judges the original expression but
                // stores the prepared tree.
                ILNode* product = IL_CopyNode(n);
                ILNode* ops[] = { Make_Node_Of_ENF(left), Make_Node_Of_ENF(right) };
                for (int32_t k = 0; k < 2; ++k) {
                    IL_SetOp(product, k + 1, ops[k]);
                    IL_SetParent(ops[k], product);
                }
                Prepare_Term(product);
            }
            r = Make_Symbolic_ENF(n);
            // Make_Symbolic_ENF takes the prepared tree only when it creates or looks up a term. A
            // tree left behind must go now, or the next, unrelated term would pick it up.
            if (ILNode* unused = Take_Prepared_Term())
                IL_FreeTree(unused);
        }
        break;
    case IL_DIV:
        // An exact division by a constant stays linear: (4*i + 8) / 4 becomes i + 2. With (4*i +
        // 2) / 4 the division fails, and the quotient is tried as a symbolic term instead.
        if (ENF_Is_Constant(right) && left != ENF_Unknown && right->Constant != 0) {
            ENF* q = Copy_ENF(left);
            if (q != ENF_Unknown && ENF_Divide_Exact(q, right->Constant)) {
                r = q;
                break;
            }
            Free_ENF(q);
        }
        if (left != ENF_Unknown && right != ENF_Unknown) {
            SNF_Work.Nonlinear_Seen = 1;
            r = Make_Symbolic_ENF(n);
        }
        break;
    default: break;
    }
    Free_ENF(left);
    Free_ENF(right);
    return r;
}

/* A section subscript runs over the index of a dummy loop of its own: the
 * first of the reference under the reference's loop, each further one
 * under the previous one. */
ENF* triplet_enf(const ILNode* n)
{
    ILNode* reference = SNF_Work.Current_Ref;
    Loop* loop = SNF_Work.Current_Loop;
    if (!reference || !loop || !AFLOW_Hash_Table)
        return ENF_Unknown;
    // All section subscripts of one reference share one table entry, a chain in the order they
    // were met. For two sections the second dummy loop lies under the first, so each has a nest
    // level and an index of its own.
    auto* chain = reinterpret_cast<Triplet_Cell*>(HashLookup(AFLOW_Hash_Table, reinterpret_cast<HashWord>(reference)));
    Loop* parent = loop;
    Triplet_Cell* last = chain;
    while (last && last->Next)
        last = last->Next;
    if (last)
        parent = last->Dummy_Loop;
    // The dummy loop would lie one level deeper than the forms allow, so the subscript stays
    // unknown.
    if (CflowNestLevelInScope(parent) >= AFLOW_MAX_LEVEL)
        return ENF_Unknown;
    Triplet_Cell* cell = Create_Triplet_Cell();
    if (last)
        last->Next = cell;
    else
        HashInsert(AFLOW_Hash_Table, reinterpret_cast<HashWord>(reference), reinterpret_cast<HashWord>(cell));
    cell->Dummy_Loop = Create_Dummy_Loop(parent);
    // Filling the dummy loop's information normalises its bounds and stride through the same
    // shared state. The copy brings back the loop, statement, substitution switch and non-linear
    // mark for the rest of the subscript.
    const SNF_Work_State saved = SNF_Work;
    SNF_Work.Current_Loop = cell->Dummy_Loop;
    Set_Triplet_Loop_Info(cell->Dummy_Loop, n);
    SNF_Work = saved;
    // The dummy loop keeps its own index form; the subscript gets a copy it may change or free.
    return Copy_ENF(Loop_Info_Of(cell->Dummy_Loop)->ENF_Of_RefPoint);
}

ENF* enf_of(const ILNode* n)
{
    // Guards every level of the recursion, so an operand of unsuitable type makes its form
    // unknown.
    if (!n || !Is_Integer_Expression(n))
        return ENF_Unknown;
    ENF* r = ENF_Unknown;
    switch (IL_Kind(n)) {
    case IL_ADD:
    case IL_SUB:
    case IL_MUL:
    case IL_DIV:
    case IL_LSHIFT: r = enf_of_binary(n); break;
    case IL_MINUS: {
        ENF* x = enf_of(IL_Op(n, 1));
        r = ENF_Add_Multiple(-1, x, ENF_Zero);
        Free_ENF(x);
        break;
    }
    case IL_CONST: {
        int64_t v = 0;
        // Coefficients and constants are 32-bit. A larger value would be cut off, so it stays
        // unknown.
        if (Hopt_GetIntConstValue(n, &v) && v >= INT32_MIN && v <= INT32_MAX)
            r = Create_ENF_Constant((int32_t)v);
        break;
    }
    case IL_OPT_ID:
    case IL_OPT_TEMP:
        r = variable_rules(n);
        // Null from the variable rules means that the variable had no better description; it is
        // then tried as a term by itself.
        if (!r)
            r = Make_Symbolic_ENF(n);
        break;
    case IL_ID:
    case IL_TEMP:
    case IL_MAX:
    case IL_MIN: r = ENF_Unknown; break;
    case IL_TRIPLET: r = triplet_enf(n); break;
    // Indirect, member and array element nodes pass the type test but reach this case, where
    // Make_Symbolic_ENF refuses their shape and gives ENF_Unknown.
    default: r = Make_Symbolic_ENF(n); break;
    }
    // A form that cancelled out completely, as for i - i, is replaced by the shared zero, so that
    // a comparison with ENF_Zero recognises it.
    if (r && r != ENF_Unknown && r != ENF_Zero && r != ENF_One && r->Constant == 0 && !r->Linear_Part &&
        !r->Nonlinear_Part) {
        Free_ENF(r);
        r = ENF_Zero;
    }
    return r;
}

/* The subscript list under a SUBSCRIPT_INDEX that holds the reference. */
const ILNode* subscript_node_of(const ILNode* reference)
{
    const ILNode* p = IL_ParentThroughLinks(reference);
    return p && IL_Kind(p) == IL_SUBSCRIPT_INDEX ? p : nullptr;
}

SNF_Vector* vector_of_reference(const ILNode* reference)
{
    // A reference that is not under a subscript node, such as a whole array, has no subscripts to
    // describe.
    const ILNode* s = subscript_node_of(reference);
    if (!s)
        return SNF_Vector_Unknown;
    const ILNode* list = IL_Op(s, 2);
    if (!list)
        return SNF_Vector_Unknown;
    // A single subscript may hang directly under the node without a list; the loop below then runs
    // once.
    const bool is_list = IL_IsList(list);
    const int32_t n = is_list ? IL_ListLength(list) : 1;
    if (n < 1 || n > AFLOW_MAX_LEVEL)
        return SNF_Vector_Unknown;
    SNF_Vector* v = Create_SNF_Vector(n);
    bool known = false;
    SNF_Work.Current_Ref = const_cast<ILNode*>(reference);
    int32_t d = 0;
    for (const ILNode* e = is_list ? IL_ListFirst(list) : list; e && d < n; e = is_list ? IL_NextElement(e) : nullptr) {
        // Cleared for each dimension, so a product in the first subscript does not give the second
        // one a range record.
        SNF_Work.Nonlinear_Seen = 0;
        v->Element[d] = ENF_Of_Expression(e, 1);
        if (opt_aflow_range_test && SNF_Work.Nonlinear_Seen)
            Attach_NL_Range_Record(v->Element[d]);
        // One known dimension is enough to keep the vector. For A(i, B(j)) the first element is
        // known and the second is ENF_Unknown.
        known |= v->Element[d] != ENF_Unknown;
        ++d;
    }
    // A section met outside a reference must not be tied to this one; triplet_enf refuses to work
    // while this is null.
    SNF_Work.Current_Ref = nullptr;
    if (!known) {
        Free_SNF_Vector(v);
        return SNF_Vector_Unknown;
    }
    return v;
}

// Hands over RefBlocks, not single references, for the blocks in the loop's own list. With
// only_marked set, Objects that never got the vector flag are passed over.
template <class F> void for_each_own_reference(Loop* loop, bool only_marked, F f)
{
    for (BBlockListNode* b = loop->BBlockList; b; b = b->next) {
        if (!b->block || !b->block->Ext)
            continue;
        for (RefBlock* rb = static_cast<RefBlock*>(b->block->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB) {
            Object* o = rb->Object;
            if (!o || (only_marked && !Obj_Is(o, OF_HasSNFVector)))
                continue;
            f(rb);
        }
    }
}

void create_vectors_of_one_loop(Loop* loop)
{
    // Every reference below is read from the loop that directly holds it, and nest_path starts
    // from here.
    SNF_Work.Current_Loop = loop;
    for_each_own_reference(loop, false, [](RefBlock* rb) {
        if (rb->Object->Kind != OBJ_ARRAY || RB_Kind(rb) == DUMMY_REFBLOCK || RB_Kind(rb) == NO_REAL_REF)
            return;
        // The flag goes on the Object before the omitted RefBlock is left, so the Object counts as
        // having forms even if this block lists no references.
        rb->Object->ObjectFlags |= OF_HasSNFVector;
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            return;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            RefPoint* p = RP(r);
            const int32_t kind = (int32_t)(p->RefFlagWord & RF_KindMask);
            // Anything outside the known kinds points to damaged reference data and stops the
            // analysis.
            if (kind < REF_DEFINE || kind > REF_ADDRESS)
                fail(__LINE__, "参照の種類が不正");
            const int32_t type = (int32_t)((p->RefFlagWord & RF_TypeMask) >> RF_TypeShift);
            if (type != TRUE_REF && type != PARTIAL_REF)
                continue;
            // An existing vector is kept, so a second request over the same nest only fills what
            // is lacking.
            if (p->SNF_Vector)
                continue;
            SNF_Work.Current_Stmt = IL_GetStmtHead(r);
            SNF_Vector* v = vector_of_reference(r);
            /* the alignment is read from the reference's own form */
            p->SNF_Vector = v;
            if (v && v != SNF_Vector_Unknown && Boundary_Mode) {
                int8_t unit = 0, offset = 0;
                v->Boundary_Is_Set = AFlow_BoundaryInfo(r, &unit, &offset) ? 1 : 0;
                v->Boundary_Unit = unit;
                v->Boundary_Offset = offset;
            }
            // Also set when the result is SNF_Vector_Unknown: the mark says that the reference was
            // looked at, not that its subscripts are known.
            p->RefFlagWord |= RF_IsAnalyzedByAflow;
        }
    });
    if (Loop_Info_Of_AFLOW* li = Loop_Info_Of(loop))
        li->Flags |= LI_SNF_Vectors_Created;
}

void delete_vectors_of_one_loop(Loop* loop)
{
    // Goes by the Object flag set on creation and clears both the vector and the mark, so that a
    // later creation treats the reference as new.
    for_each_own_reference(loop, true, [](RefBlock* rb) {
        if (RB_Kind(rb) == DUMMY_REFBLOCK || RB_Is(rb, RBF_RefPointIsOmitted))
            return;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            RefPoint* p = RP(r);
            if (!p)
                fail(__LINE__, "refpoint == NULL");
            /* a vector may be shared by the parts a reference was split
             * into: it is not given back one by one but with its section */
            p->SNF_Vector = nullptr;
            p->RefFlagWord &= ~RF_IsAnalyzedByAflow;
        }
    });
}

void ensure_default_info(Loop* l)
{
    const int32_t level = CflowNestLevelInScope(l);
    // Existing information is left alone. Loops deeper than the limit get none, and the functions
    // that read it must expect null there.
    if (level >= 0 && level <= AFLOW_MAX_LEVEL && !Loop_Info_Of(l))
        Set_Loop_Info(l, Create_Default_Loop_Info());
}

// The pointer is cleared with the record, because a null result of Loop_Info_Of is what tells
// others to build it again.
void free_loop_info(Loop* l)
{
    Free_Loop_Info_Of_AFLOW(Loop_Info_Of(l));
    Set_Loop_Info(l, nullptr);
}
} // namespace

// Decides whether a form may be built for a tree: small signed integers all the way down, with no
// operator that narrows its operands. Pointers, other types and unlisted operators fail.
bool Is_Integer_Expression(const ILNode* n)
{
    if (!n)
        return false;
    const int32_t kind = IL_Kind(n);
    const TypePair t = IL_GetNodeType(n);
    const int32_t code = Hopt_NodeAttrCode(n);
    switch (kind) {
    case IL_ADD:
    case IL_SUB:
    case IL_MUL:
    case IL_DIV: {
        const ILNode* a = IL_Op(n, 1);
        const ILNode* b = IL_Op(n, 2);
        if (!Is_Integer_Expression(a) || !Is_Integer_Expression(b))
            return false;
        // The result is compared with the wider operand. A 2-byte plus a 4-byte value with a
        // 4-byte result passes; two 4-byte values with a 2-byte result do not, since the form
        // could not show the lost bits.
        const int32_t ca = Hopt_NodeAttrCode(a), cb = Hopt_NodeAttrCode(b);
        return small_signed(ca) && small_signed(cb) && width_rule(code, wider(ca, cb));
    }
    case IL_LSHIFT: {
        const ILNode* a = IL_Op(n, 1);
        const ILNode* b = IL_Op(n, 2);
        if (!Is_Integer_Expression(a) || !b)
            return false;
        // The shift count needs a suitable type but is not examined as an expression;
        // enf_of_binary later insists on a constant.
        const int32_t cs = Hopt_NodeAttrCode(b);
        return width_rule(code, Hopt_NodeAttrCode(a)) && (cs == ATTR_SIGNED_INT_2 || cs == ATTR_SIGNED_INT_4);
    }
    case IL_MINUS:
        return Is_Integer_Expression(IL_Op(n, 1)) && width_rule(code, Hopt_NodeAttrCode(IL_Op(n, 1)));
    case IL_CONST:
    case IL_INDIRECT:
    case IL_MEMBER:
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_SUBSCRIPT_INDEX: return !(t.TypeCode & TYPECODE_IS_POINTER) && small_signed(code);
    // A section has no single value to test here. Its bounds go through this test when its dummy
    // loop is set up.
    case IL_TRIPLET: return true;
    default: return false;
    }
}

// Tests whether all uses in the loop lie on one side of each definition, so that the variable's
// uses within an iteration agree on one value. With a definition in statement 10, uses in 12 and
// 15 pass. Uses in 8 and 12 fail, because 8 still reads the value of the previous iteration. A
// variable without definitions in the loop passes.
bool Object_Is_Iteration_Local(const Object* object, const Loop* loop)
{
    if (!object || !loop || !object->RefBlocks)
        return false;
    struct Ref {
        const BBlock* block;
        int32_t stmt;
        bool def, use;
    };
    std::vector<Ref> refs;
    for (const RefBlock* rb = object->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!Hopt_IsBBlockInLoop(rb->BBlock, loop))
            continue;
        // References that are not listed cannot be placed against the definitions, so the answer
        // must be no.
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            return false;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const RefPoint* p = RP(r);
            // A partial reference, a taken address or an unknown kind could change or read the
            // variable in ways the statement order does not show.
            if (RP_Type(p) != TRUE_REF || RP_Kind(p) == REF_ADDRESS || RP_Kind(p) == REF_UNKNOWN)
                return false;
            refs.push_back({ rb->BBlock, RP_StmtNo(r), RP_IsDef(p), RP_IsUse(p) });
        }
    }
    for (const Ref& d : refs) {
        if (!d.def)
            continue;
        /* a use in the definition's own statement may come on either side
         * of it, as may a use in another block */
        if (d.use)
            return false;
        bool before = false, after = false;
        for (const Ref& u : refs) {
            if (!u.use || &u == &d)
                continue;
            // No order is known for another block or the same statement, so the use counts as
            // being on both sides and the variable is refused.
            if (u.block != d.block || u.stmt == d.stmt) {
                before = after = true;
                break;
            }
            before |= u.stmt < d.stmt;
            after |= u.stmt > d.stmt;
        }
        if (before && after)
            return false;
    }
    return true;
}

// Entry for a whole expression: it sets the statement and the switch that the variable rules
// consult. Current_Loop and the context's top loop and base level must already be set.
ENF* ENF_Of_Expression(const ILNode* expression, int32_t substitute)
{
    SNF_Work.Current_Stmt = IL_GetStmtHead(expression);
    SNF_Work.Substitute = substitute;
    return enf_of(expression);
}

namespace {
// One place for handing a tree from enf_of_binary to Make_Symbolic_ENF without another parameter.
// It holds at most one tree and owns it.
ILNode* Prepared_Term;

/* The private tree of a new term: the prepared one when there is one. */
ILNode* new_term_tree(const ILNode* expression)
{
    // Taking the prepared tree also empties the slot, so it serves one term and no more. In both
    // cases the term gets a static copy, independent of the statement.
    ILNode* prepared = Take_Prepared_Term();
    if (!prepared)
        return IL_CopyTreeToStatic(expression);
    ILNode* copy = IL_CopyTreeToStatic(prepared);
    IL_FreeTree(prepared);
    return copy;
}

/* The term record among the loop's invariant terms, or null. */
bool holds_invariant_term(const Loop* loop, const Invariant_Term* t)
{
    // Compares record addresses and not expressions: the question is whether this very record was
    // registered with this loop.
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(loop);
    for (const Invariant_Term* x = li ? li->Invariant_Terms : nullptr; x; x = x->Next)
        if (x == t)
            return true;
    return false;
}

// Takes over the copy: it is freed when an equal expression exists, otherwise the new record keeps
// it. Equal expressions thus share one record in a loop, which lets their coefficients be
// combined.
Invariant_Term* intern_invariant_term(Loop_Info_Of_AFLOW* li, ILNode* copy)
{
    for (Invariant_Term* t = li->Invariant_Terms; t; t = t->Next)
        if (Hopt_IsSameExp(t->Tree, copy)) {
            IL_FreeTree(copy);
            return t;
        }
    auto* t = static_cast<Invariant_Term*>(AllocMemZero(SNF_Vector_Mem, (int32_t)sizeof(Invariant_Term)));
    t->Tree = copy;
    t->Next = li->Invariant_Terms;
    li->Invariant_Terms = t;
    return t;
}
} // namespace

void Prepare_Term(ILNode* tree)
{
    // A tree that nobody took is freed before the new one replaces it.
    if (Prepared_Term)
        IL_FreeTree(Prepared_Term);
    Prepared_Term = tree;
}

// Ownership passes to the caller and the slot is empty afterwards; null means that nothing was
// prepared.
ILNode* Take_Prepared_Term(void)
{
    ILNode* t = Prepared_Term;
    Prepared_Term = nullptr;
    return t;
}

ENF* Make_Product_Term_ENF(const Invariant_Term* a, int32_t la, const Invariant_Term* b, int32_t lb,
                           int32_t coefficient)
{
    if (!a || !b || !a->Tree || !b->Tree || coefficient == 0)
        return ENF_Unknown;
    /* each factor must be an invariant term of the loop of its level on
     * the way to the current loop: that loop answered for it on the
     * expression it came from */
    Loop* path[AFLOW_MAX_LEVEL + 2];
    const int32_t n = nest_path(path, AFLOW_MAX_LEVEL + 2);
    Loop *loop_a = nullptr, *loop_b = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t level = CflowNestLevelInScope(path[i]);
        // Level and list must both match. A record found at another level does not count, even if
        // its expression is the same.
        if (level == la && holds_invariant_term(path[i], a))
            loop_a = path[i];
        if (level == lb && holds_invariant_term(path[i], b))
            loop_b = path[i];
    }
    if (!loop_a || !loop_b)
        return ENF_Unknown;
    // The product is invariant only where both factors are, which is the deeper of the two loops.
    // Factors of levels 1 and 3 give a term of level 3.
    Loop* deeper = la >= lb ? loop_a : loop_b;
    Loop_Info_Of_AFLOW* li = Loop_Info_Of(deeper);
    const int32_t level = la >= lb ? la : lb;
    // The factors are copied because their records keep using their trees. The temporary product
    // is freed as soon as its static copy exists.
    ILNode* product = Make_Binary_Node(IL_MUL, IL_CopyTree(a->Tree), IL_CopyTree(b->Tree));
    ILNode* copy = IL_CopyTreeToStatic(product);
    IL_FreeTree(product);
    ENF* e = Create_ENF_Of_Term(intern_invariant_term(li, copy), level);
    // The new form has exactly one term, so this single entry carries the whole coefficient.
    e->Nonlinear_Part->Entry[0]->Entry[0].Coefficient = coefficient;
    return e;
}

// Looks for the outermost loop in which the expression does not change and registers it there. In
// a nest of i around j, n*m with both unchanged belongs to i; if m is set in the i loop but not in
// the j loop, it belongs to j. Failing that, it may become a varying term of the innermost loop.
ENF* Make_Symbolic_ENF(const ILNode* expression)
{
    if (!term_shape(expression))
        return ENF_Unknown;
    Loop* path[AFLOW_MAX_LEVEL + 2];
    const int32_t n = nest_path(path, AFLOW_MAX_LEVEL + 2);
    for (int32_t i = 0; i < n; ++i) {
        Loop* l = path[i];
        // The level 0 loop holds terms only when it is the top of the analysis and the scope has a
        // single entry.
        if (l == AFLOW_Context.Top_Loop && CflowNestLevelInScope(l) == 0 &&
            !(current_scope && current_scope->NumOfScopeEntries == 1))
            continue;
        Loop_Info_Of_AFLOW* li = Loop_Info_Of(l);
        const int32_t level = CflowNestLevelInScope(l);
        if (!li || level > AFLOW_MAX_LEVEL || !Hopt_IsLoopInvariantExp(expression, l))
            continue;
        // Searching from the top inward makes the first hit the outermost loop, so the term has
        // the same place for every reference in the nest.
        return Create_ENF_Of_Term(intern_invariant_term(li, new_term_tree(expression)), level);
    }
    /* a term that varies in the innermost loop of the reference, over the
     * control variables of its loops and variables the loop does not set */
    Loop* l = SNF_Work.Current_Loop;
    const int32_t level = l ? CflowNestLevelInScope(l) : -1;
    Loop_Info_Of_AFLOW* li = l ? Loop_Info_Of(l) : nullptr;
    // Varying terms exist for innermost loops alone, and the leaves must pass the test for what
    // may change.
    if (!li || level < 0 || level > AFLOW_MAX_LEVEL || !CflowIsInnerMostLoop(l) || !varying_leaves_taken(expression, l))
        return ENF_Unknown;
    // Made after the last refusal, so no copy has to be given back on a failing way out.
    ILNode* copy = new_term_tree(expression);
    for (Invariant_Term* t = li->Varying_Terms; t; t = t->Next)
        if (Hopt_IsSameExp(t->Tree, copy)) {
            IL_FreeTree(copy);
            return Create_ENF_Of_Term(t, level + 1);
        }
    auto* t = static_cast<Invariant_Term*>(AllocMemZero(SNF_Vector_Mem, (int32_t)sizeof(Invariant_Term)));
    t->Tree = copy;
    t->Next = li->Varying_Terms;
    li->Varying_Terms = t;
    // One level deeper than the loop marks the term as varying: in a loop of level 2 its invariant
    // terms have level 2 and its varying ones level 3. ENF_Max_Level then does not take it for an
    // invariant of the loop.
    return Create_ENF_Of_Term(t, level + 1);
}

// Takes sums and negations apart so that a bound made of several forms can be kept together, and
// leaves the rest to enf_of. The caller owns the result, except that the shared unknown bound
// stands for failure.
Loop_Bound_Exp* Make_Loop_Bound_Exp_Of_Node(const ILNode* n)
{
    if (!Is_Integer_Expression(n))
        return Loop_Bound_Exp_Unknown;
    switch (IL_Kind(n)) {
    case IL_ADD:
    case IL_SUB: {
        Loop_Bound_Exp* a = Make_Loop_Bound_Exp_Of_Node(IL_Op(n, 1));
        Loop_Bound_Exp* b = Make_Loop_Bound_Exp_Of_Node(IL_Op(n, 2));
        // A difference is handled as a sum with the negated right side, which leaves one case to
        // combine.
        if (IL_Kind(n) == IL_SUB) {
            Loop_Bound_Exp* nb = Negate_Bound(b);
            Free_Loop_Bound_Exp(b);
            b = nb;
        }
        Loop_Bound_Exp* r = Loop_Bound_Exp_Unknown;
        if (a != Loop_Bound_Exp_Unknown && b != Loop_Bound_Exp_Unknown) {
            // One side must be a single form that can be added to the other. Two compound bounds
            // cannot be merged here and give the unknown bound.
            if (b->Bound_OP_Kind == SINGLE_ENF)
                r = Add_Single_Bound(b, a);
            else if (a->Bound_OP_Kind == SINGLE_ENF)
                r = Add_Single_Bound(a, b);
        }
        Free_Loop_Bound_Exp(a);
        Free_Loop_Bound_Exp(b);
        return r;
    }
    case IL_MINUS: {
        Loop_Bound_Exp* a = Make_Loop_Bound_Exp_Of_Node(IL_Op(n, 1));
        Loop_Bound_Exp* r = Negate_Bound(a);
        Free_Loop_Bound_Exp(a);
        return r;
    }
    case IL_ID:
    case IL_TEMP:
    case IL_MAX:
    case IL_MIN: return Loop_Bound_Exp_Unknown;
    default: {
        /* CONST, MUL, DIV, shifts and variables: the entry of the form */
        ENF* e = enf_of(n);
        if (e == ENF_Unknown)
            return Loop_Bound_Exp_Unknown;
        // The shared constants are copied, so that the bound holds a form of its own that later
        // steps may adjust.
        if (e == ENF_Zero || e == ENF_One)
            e = Copy_ENF(e);
        return Make_Single_Bound(e, 1);
    }
    }
}

// Needs the loop information first: a loop within the level limit without it stops the analysis.
// The context set here tells the variable rules and nest_path how far outward they may look.
void Create_SNF_Vectors_Of_Loop(Loop* loop, Loop* top)
{
    const int32_t level = CflowNestLevelInScope(loop);
    if (level >= 0 && level <= AFLOW_MAX_LEVEL && !Loop_Info_Of(loop))
        fail(__LINE__, "ループ情報が設定されていない");
    AFLOW_Context.Top_Loop = top;
    AFLOW_Context.Base_Level = CflowNestLevelInScope(top);
    SNF_Work.Analysed_Loop = loop;
    // Inner loops come first, and each one handles just the references of its own blocks.
    Walk_Loops_Post_Order(loop, create_vectors_of_one_loop);
}

void Delete_SNF_Vectors_Of_Nest(Loop* top) { Walk_Loops_Post_Order(top, delete_vectors_of_one_loop); }
void Delete_SNF_Vectors_Of_Own_Blocks(Loop* loop) { delete_vectors_of_one_loop(loop); }

// Rewrites a form for an analysis that sees this loop alone. Indices of outer loops do not change
// inside it, so their sum becomes one symbolic term. For a loop of level 2, 4*i1 + i2 + 3 becomes
// the term (4*i1) plus i2 + 3. Null means that the form stays as it is; otherwise the result is a
// new form and the old one is untouched.
ENF* Localize_ENF_To_Loop(const ENF* e, Loop* loop)
{
    const int32_t level = CflowNestLevelInScope(loop);
    // The shared forms and forms without indices need nothing. A linear part that starts at this
    // level has no outer index to replace.
    if (!e || e == ENF_Unknown || e == ENF_Zero || e == ENF_One || !e->Linear_Part ||
        e->Linear_Part->Low_Level == level)
        return nullptr;
    Loop_Info_Of_AFLOW* li = Loop_Info_Of(loop);
    if (!li || level < 0 || level > AFLOW_MAX_LEVEL)
        return nullptr;
    const ENF_Linear_Part* p = e->Linear_Part;
    for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k) {
        const Loop_Info_Of_AFLOW* x = p->Entry[k].Coefficient ? Loop_Info_Of(p->Entry[k].Loop) : nullptr;
        const Object* o = x ? x->Control_Variable : nullptr;
        if (p->Entry[k].Coefficient && (!o || (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY)))
            return nullptr; /* a level without a variable to name stays as it is */
    }
    /* the loop's own level stays linear when it is the innermost of the part */
    const bool keep = p->High_Level == level;
    // A shallow copy on the stack that borrows the parts of the original. It must not be given to
    // Free_ENF; the part replaced below is freed separately.
    ENF outer = *e;
    outer.Constant = 0;
    outer.Nonlinear_Part = nullptr;
    outer.NL_Exp = nullptr;
    ENF_Linear_Part* trimmed = nullptr;
    if (keep) {
        const int32_t high = p->High_Level - 1;
        // Leaves out levels with coefficient 0 at the inner end of the outer part.
        int32_t last = high;
        while (last >= p->Low_Level && p->Entry[last - p->Low_Level].Coefficient == 0)
            --last;
        // Every outer coefficient is 0, so there is nothing to turn into a term.
        if (last < p->Low_Level)
            return nullptr;
        trimmed = Create_ENF_Linear_Part(p->Low_Level, last);
        for (int32_t l = p->Low_Level; l <= last; ++l)
            trimmed->Entry[l - p->Low_Level] = p->Entry[l - p->Low_Level];
        outer.Linear_Part = trimmed;
    }
    /* the outer control variables do not change inside the loop: their sum
     * is one symbolic term of it */
    ILNode* tree = Make_Node_Of_ENF_Linear_Part(&outer);
    Free_ENF_Linear_Part(trimmed);
    if (!tree)
        return nullptr;
    Invariant_Term* term = nullptr;
    for (Invariant_Term* t = li->Invariant_Terms; t && !term; t = t->Next)
        if (Hopt_IsSameExp(t->Tree, tree))
            term = t;
    // An equal sum from another subscript is used again, so that both subscripts hold the same
    // term and it can cancel when they are subtracted.
    if (term)
        IL_FreeTree(tree);
    else {
        term = static_cast<Invariant_Term*>(AllocMemZero(SNF_Vector_Mem, (int32_t)sizeof(Invariant_Term)));
        term->Tree = tree;
        term->Next = li->Invariant_Terms;
        li->Invariant_Terms = term;
    }
    ENF* symbolic = Create_ENF_Of_Term(term, level);
    // The remainder is the original without its outer levels: constant, symbolic terms and, when
    // kept, the entry of this loop. It borrows its parts in the same way.
    ENF rest = *e;
    rest.NL_Exp = nullptr;
    ENF_Linear_Part* own = nullptr;
    if (keep) {
        own = Create_ENF_Linear_Part(level, level);
        own->Entry[0] = p->Entry[level - p->Low_Level];
    }
    rest.Linear_Part = own;
    // Builds the separate result from the new term and the remainder. After that the two helper
    // parts can go.
    ENF* r = ENF_Add_Multiple(1, symbolic, &rest);
    Free_ENF(symbolic);
    Free_ENF_Linear_Part(own);
    return r;
}

void Localize_Subscripts_To_Loop(Loop* loop)
{
    AFLOW_Context.Top_Loop = loop;
    SNF_Work.Current_Loop = loop;
    // Hands the loop to the callback below; it is set anew on every call, so calls must not
    // overlap.
    static Loop* current;
    current = loop;
    for_each_own_reference(loop, true, [](RefBlock* rb) {
        if (RB_Kind(rb) == DUMMY_REFBLOCK || RB_Is(rb, RBF_RefPointIsOmitted))
            return;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            auto* v = static_cast<SNF_Vector*>(RP(r)->SNF_Vector);
            if (!v || v == SNF_Vector_Unknown)
                continue;
            // Null from Localize_ENF_To_Loop leaves the element as it was, but its loop pointers
            // are still cleared afterwards.
            for (int32_t d = 0; d < v->Dimension; ++d) {
                if (ENF* local = Localize_ENF_To_Loop(v->Element[d], current)) {
                    /* the old form may be shared by split parts: it goes with
                     * its section */
                    v->Element[d] = local;
                }
                /* the loop records end with the MIL scope, the vectors do
                 * not: a level keeps its place and coefficient, not its loop */
                ENF* e = v->Element[d];
                // From here on the entries no longer lead to loop information. Steps that name
                // indices through the loop, Localize_ENF_To_Loop among them, must be done before
                // this.
                if (e && e != ENF_Unknown && e != ENF_Zero && e != ENF_One && e->Linear_Part)
                    for (int32_t k = 0; k <= e->Linear_Part->High_Level - e->Linear_Part->Low_Level; ++k)
                        e->Linear_Part->Entry[k].Loop = nullptr;
            }
        }
    });
}

// Fills in one loop's bounds, increment, flags and index form. Outer loops must be done first,
// since the bounds may name their indices. Loops that leave early keep the default information and
// are not marked complete.
void Set_Loop_Info_Of_AFLOW(Loop* loop)
{
    Loop_Info_Of_AFLOW* li = Loop_Info_Of(loop);
    if (Loop_Height(loop) > opt_aflow_max_nest_depth_for_set_loop_lnfo_of_aflow)
        return;
    const int32_t level = CflowNestLevelInScope(loop);
    if (!li) {
        if (level >= 0 && level <= AFLOW_MAX_LEVEL)
            fail(__LINE__, "AFLOWのループ情報が設定されていない");
        return;
    }
    // A complete loop is not filled twice. Level 0 and loops not in DO form have no control
    // variable to describe.
    if (LI_Is(li, LI_Loop_Info_Is_Complete) || level == 0 || !Hopt_IsDoFormLoop(loop))
        return;
    li->Control_Variable = Hopt_GetLoopControlVar(loop);
    Free_Cell_Chain(li->Induction_Variables);
    li->Induction_Variables = Hopt_GetInductionVariableList(loop);
    // Bounds and increment are normalised from inside this loop, so that the search for variables
    // and terms starts here.
    SNF_Work.Current_Loop = loop;
    ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    // The lower bound stays unknown unless the starting value is unchanged in the loop, because
    // the form is read at places inside it.
    if (Hopt_IsSimpleInductionLoop(loop) && Hopt_IsInitialValueInvariant(loop)) {
        SNF_Work.Current_Stmt = update;
        Free_Loop_Bound_Exp(li->Lower_Bound);
        li->Lower_Bound = Make_Loop_Bound_Exp_Of_Node(Hopt_GetLoopInitialValue(loop));
    }
    if (ILNode* limit = Hopt_MakeLoopLimitExp(loop, 0)) {
        if (Hopt_IsLoopInvariantExp(limit, loop)) {
            SNF_Work.Current_Stmt = update;
            Free_Loop_Bound_Exp(li->Upper_Bound);
            li->Upper_Bound = Make_Loop_Bound_Exp_Of_Node(limit);
        }
        // The limit was built for this query alone. The bound keeps forms and terms of its own, so
        // the tree can be freed.
        IL_FreeTree(limit);
    }
    if (ILNode* step = Hopt_MakeStepExp(update, 0)) {
        Free_ENF(li->Increment);
        li->Increment = Hopt_IsLoopInvariantExp(step, loop) ? ENF_Of_Expression(step, 1) : ENF_Unknown;
        IL_FreeTree(step);
    }
    // These point into the bounds and are not copies. The flags below are worked out from them
    // before the bounds are adjusted or normalised.
    const ENF* lower = li->Lower_Bound == Loop_Bound_Exp_Unknown ? ENF_Unknown : Single_ENF_Of_Bound(li->Lower_Bound);
    const ENF* upper = li->Upper_Bound == Loop_Bound_Exp_Unknown ? ENF_Unknown : Single_ENF_Of_Bound(li->Upper_Bound);
    if (ENF_Is_Invariant_In_Nest(lower, AFLOW_Context.Base_Level))
        li->Flags |= LI_Lower_Bound_Is_INV;
    li->Lower_Bound_INV_Level = ENF_Max_Level(lower);
    Set_Increment_Flags(li);
    if (Hopt_IsLoopLengthConst(loop) && Hopt_GetConstLoopLength(loop) > 0)
        li->Flags |= LI_Loop_Length_Is_Positive;
    // With a step of 1 or -1 the index ends on the upper bound itself. With a larger step it also
    // depends on the start: up to 10 by 4, a start of 1 ends at 9 and a start of 2 at 10. That is
    // why other steps also need an invariant lower bound and increment.
    const bool unit_step = ENF_Is_Constant(li->Increment) && (li->Increment->Constant == 1 || li->Increment->Constant == -1);
    if (ENF_Is_Invariant_In_Nest(upper, AFLOW_Context.Base_Level) &&
        (unit_step ||
         (LI_Is(li, LI_Lower_Bound_Is_INV) && ENF_Is_Invariant_In_Nest(li->Increment, AFLOW_Context.Base_Level))))
        li->Flags |= LI_Final_Value_Is_INV;
    // The deepest level the final value depends on: the base level when it is invariant in the
    // nest, the upper bound's level for a unit step, and otherwise the largest level of all three
    // forms.
    if (LI_Is(li, LI_Final_Value_Is_INV))
        li->Final_Value_INV_Level = AFLOW_Context.Base_Level;
    else if (unit_step)
        li->Final_Value_INV_Level = ENF_Max_Level(upper);
    else
        li->Final_Value_INV_Level = std::max(std::max(li->Lower_Bound_INV_Level, ENF_Max_Level(upper)),
                                             ENF_Max_Level(li->Increment));
    li->Flags &= ~LI_Will_Be_Normalized;
    if (!LI_Is(li, LI_Already_Normalized)) {
        /* the middle-level optimizer's loops with more induction variables
         * than the index are described by an index from 0 by 1 */
        const bool other_step = LI_Is(li, LI_Increment_Is_Const) && li->Increment->Constant != 1 &&
                                li->Increment->Constant != -1;
        // The mode decides who chooses. In HOPT mode the separate rule is asked; otherwise there
        // must be induction variables and a constant step other than 1 or -1.
        if (AFLOW_Context.HOPT_Mode ? AFLOW_Should_Normalize_Loop(loop) : li->Induction_Variables && other_step)
            li->Flags |= LI_Will_Be_Normalized;
    }
    if (Hopt_NeedsPreCondition(loop))
        li->Flags &= ~LI_Pre_Conditioned;
    else
        li->Flags |= LI_Pre_Conditioned;
    li->Initialization_Stmt = Hopt_IsSimpleInductionLoop(loop) ? Hopt_GetLoopInitStmt(loop) : nullptr;
    li->Increment_Stmt = update;
    HoptLoopTest test {};
    // A descending loop turns both conditions round: its first value is the largest and its limit
    // the smallest.
    const bool ascending = Hopt_AnalyzeLoopTerminationTest(loop, &test) != 0;
    li->Lower_Bound_Condition = ascending ? INDEX_IS_GE_THAN : INDEX_IS_LE_THAN;
    li->Upper_Bound_Condition = ascending ? INDEX_IS_LE_THAN : INDEX_IS_GE_THAN;
    Adjust_Bound_For_Condition(li->Lower_Bound, li->Lower_Bound_Condition);
    Adjust_Bound_For_Condition(li->Upper_Bound, li->Upper_Bound_Condition);
    Free_ENF(li->ENF_Of_RefPoint);
    // Made after the normalisation flag is settled, because the loop's index form is what
    // references copy later.
    li->ENF_Of_RefPoint = ENF_Of_Loop_Index(loop);
    if (LI_Is(li, LI_Will_Be_Normalized))
        Normalize_Loop_Info(loop, li);
    if (opt_aflow_range_test)
        Set_Loop_Range_Info(loop, li);
    // Set last. Until then closed_form refuses this loop, so its own bounds are never described
    // through half-filled information.
    li->Flags |= LI_Loop_Info_Is_Complete;
}

void Set_Up_Loop_Info_Of_Nest(Loop* top)
{
    AFLOW_Context.Top_Loop = top;
    AFLOW_Context.Base_Level = CflowNestLevelInScope(top);
    // Two separate walks: every loop has a record before any is filled. The second goes outer
    // loops first, so that an inner bound such as i finds the form of i ready.
    Walk_Loops_Pre_Order(top, ensure_default_info);
    Walk_Loops_Pre_Order(top, Set_Loop_Info_Of_AFLOW);
}

void Create_All_Loop_Info_For_MOPT(Loop* loop)
{
    AFLOW_Context.HOPT_Mode = 0;
    Set_Up_Loop_Info_Of_Nest(loop);
}

void Create_All_SNF_Vectors_In_Loop_For_MOPT(Loop* loop)
{
    AFLOW_Context.HOPT_Mode = 0;
    // Supplies default records only for loops that have none; information filled by an earlier
    // call is kept and used by the forms.
    Walk_Loops_Pre_Order(loop, ensure_default_info);
    Create_SNF_Vectors_Of_Loop(loop, loop);
    Walk_Loops_Pre_Order(loop, [](Loop* l) { DUMP_SNF_Vectors_Of_All_RefPoint_In_A_Loop(l); });
}

// Undoes both the forms and the loop information of a nest. References let go of their vectors
// before the loop records go, and the dummy loops of sections are removed last.
void Delete_All_SNF_Vectors_In_Loop(Loop* loop)
{
    Reset_Region_Analysis(loop);
    Delete_SNF_Vectors_Of_Nest(loop);
    Walk_Loops_Post_Order(loop, free_loop_info);
    Free_Triplet_Dummy_Loops(loop);
}

void Set_Triplet_Loop_Info(Loop* loop, const ILNode* triplet)
{
    Loop_Info_Of_AFLOW* li = Create_Default_Loop_Info();
    Set_Loop_Info(loop, li);
    // The section has no index in the source, so a new temporary gives the dummy loop a control
    // variable that forms can name.
    li->Control_Variable = Hopt_NewIntTemp();
    const ILNode* low = IL_Op(triplet, 1);
    const ILNode* high = IL_Op(triplet, 2);
    const ILNode* stride = IL_Op(triplet, 3);
    Free_ENF(li->Increment);
    // A missing stride means 1. A given one is read without substitution, so its variables are not
    // replaced by closed forms or forwarded values.
    li->Increment = stride ? ENF_Of_Expression(stride, 0) : Create_ENF_Constant(1);
    Free_Loop_Bound_Exp(li->Lower_Bound);
    li->Lower_Bound = low ? Make_Loop_Bound_Exp_Of_Node(low) : Loop_Bound_Exp_Unknown;
    Free_Loop_Bound_Exp(li->Upper_Bound);
    const ENF* lower = li->Lower_Bound == Loop_Bound_Exp_Unknown ? ENF_Unknown : Single_ENF_Of_Bound(li->Lower_Bound);
    // Without an upper end the bound is lower + size * stride, with the size taken from the
    // option. A setting of 10, a lower end of 1 and a stride of 2 give 21. If either form is
    // unknown, so is the bound.
    if (high)
        li->Upper_Bound = Make_Loop_Bound_Exp_Of_Node(high);
    else {
        /* a section without an upper end runs over a fixed number of strides */
        ENF* end = ENF_Add_Multiple(opt_aflow_size_of_triplet, li->Increment, lower);
        li->Upper_Bound = end == ENF_Unknown ? Loop_Bound_Exp_Unknown : Make_Single_Bound(end, 1);
    }
    const ENF* upper = li->Upper_Bound == Loop_Bound_Exp_Unknown ? ENF_Unknown : Single_ENF_Of_Bound(li->Upper_Bound);
    Set_Increment_Flags(li);
    // A section is taken to have at least one element and to need no condition in front of it. It
    // is also marked as done with forms, since the dummy loop has no blocks to visit.
    li->Flags |= LI_Loop_Length_Is_Positive | LI_Pre_Conditioned | LI_SNF_Vectors_Created;
    li->Flags &= ~LI_Will_Be_Normalized;
    if (ENF_Is_Invariant_In_Nest(lower, AFLOW_Context.Base_Level))
        li->Flags |= LI_Lower_Bound_Is_INV;
    li->Lower_Bound_INV_Level = ENF_Max_Level(lower);
    // The final value follows the same rule as in Set_Loop_Info_Of_AFLOW: other steps also make it
    // depend on the lower end and the stride.
    const bool unit_step = ENF_Is_Constant(li->Increment) && (li->Increment->Constant == 1 || li->Increment->Constant == -1);
    if (ENF_Is_Invariant_In_Nest(upper, AFLOW_Context.Base_Level) &&
        (unit_step ||
         (LI_Is(li, LI_Lower_Bound_Is_INV) && ENF_Is_Invariant_In_Nest(li->Increment, AFLOW_Context.Base_Level))))
        li->Flags |= LI_Final_Value_Is_INV;
    if (LI_Is(li, LI_Final_Value_Is_INV))
        li->Final_Value_INV_Level = AFLOW_Context.Base_Level;
    else if (unit_step)
        li->Final_Value_INV_Level = ENF_Max_Level(upper);
    else
        li->Final_Value_INV_Level = std::max(std::max(li->Lower_Bound_INV_Level, ENF_Max_Level(upper)),
                                             ENF_Max_Level(li->Increment));
    // Sections are always described as ascending, so the conditions are fixed and not taken from a
    // termination test.
    li->Lower_Bound_Condition = INDEX_IS_GE_THAN;
    li->Upper_Bound_Condition = INDEX_IS_LE_THAN;
    Adjust_Bound_For_Condition(li->Lower_Bound, li->Lower_Bound_Condition);
    Adjust_Bound_For_Condition(li->Upper_Bound, li->Upper_Bound_Condition);
    Free_ENF(li->ENF_Of_RefPoint);
    // The index form comes last; triplet_enf copies it as the form of the subscript.
    li->ENF_Of_RefPoint = ENF_Of_Loop_Index(loop);
}
