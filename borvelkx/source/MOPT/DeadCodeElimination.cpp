/*
 * Dead-code elimination and forward substitution.
 *
 * Every block of the scope is walked from its last statement to its first.
 * Statements whose effect nobody can observe go: assignments to a scalar
 * whose value is never read (or read only by the assignment itself),
 * assignments of a variable to itself, stores into a local array that nothing
 * reads again, expression statements whose value is discarded (their
 * side-effecting operands stay as statements of their own) and lone constants
 * or variables.  An assignment whose value has exactly one use, later in the
 * same block, is folded into that use.  The pass works on the scope's data
 * flow as it finds it; what it moves is registered again.
 */
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/algebra.h"
#include "MOPT/deadcode.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/DeadCode", line, 1, text, nullptr); }

bool is_var(const ILNode* n) { return n && (IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP); }
bool is_access(int32_t k)
{
    return k == IL_BYTE_INDEX || k == IL_SCALE_INDEX || k == IL_INDIRECT || k == IL_SUBSCRIPT_INDEX;
}
bool volatile_node(const ILNode* n) { return (IL_GetNodeType(n).TypeCode & TYPECODE_IS_VOLATILE) != 0; }
bool global_object(const Object* o) { return (o->ObjectFlags & OF_IsGlobalObject) != 0; }
int32_t size_of(const ILNode* n) { return Attr_ByteSize(IL_GetNodeType(n)); }
bool int_kind(const ILNode* n) { return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_INTEGER; }
bool float_kind(const ILNode* n) { return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_FLOAT; }
/* The operation `reader` takes its operand `u` in a narrower type of the same
 * kind than u's own. */
bool narrower_read(const ILNode* reader, const ILNode* u)
{
    const bool ints = int_kind(reader) && int_kind(u);
    const bool floats = float_kind(reader) && float_kind(u);
    return (ints || floats) && size_of(reader) < size_of(u);
}

void report(const char* scalar_text, const char* structure_text, bool structure)
{
    if (!opt_back_logical_message)
        return;
    if (structure)
        LogicalMsg_FormatLine(structure_text, "WZC", "01.00", "04.04", nullptr, "mopt", 1);
    else
        LogicalMsg_FormatLine(scalar_text, nullptr, nullptr, nullptr, nullptr, "mopt", 1);
}

/* The flow dependences of a definition: its uses, in order. */
std::vector<ILNode*> uses_of(const ILNode* def)
{
    std::vector<ILNode*> uses;
    for (Dependence* d = RP(def)->DependenceList; d; d = d->Next)
        if (Dep_Kind(d) == FLOW_DEPENDENCE && d->OppositeSide)
            uses.push_back(d->OppositeSide);
    return uses;
}

/* The definitions that reach a use. */
std::vector<ILNode*> defs_of(const ILNode* use)
{
    std::vector<ILNode*> defs;
    for (Dependence* d = RP(use)->DependenceList; d; d = d->Next)
        if (Dep_Kind(d) == REVERSE_FLOW_DEPENDENCE && d->OppositeSide)
            defs.push_back(d->OppositeSide);
    return defs;
}

bool unoptimizable_for_call(const ILNode* tree)
{
    if (!tree)
        return false;
    if (IL_Kind(tree) == IL_CALL)
        return unoptimizable_for_call(IL_Op(tree, 1)) || unoptimizable_for_call(IL_Op(tree, 2));
    if (!IL_HasWalkableShape(tree)) return true;
    if (IL_Shape(tree) == IL_SHAPE_LEAF) return TreeHasUnoptimizableRef(tree);
    return IL_AnyChild(tree, unoptimizable_for_call);
}

/* Calls f on every node of the tree; stops at the first true. */
template <class F> bool any_node(const ILNode* tree, F f)
{
    if (!tree)
        return false;
    if (f(tree))
        return true;
    if (!IL_HasWalkableShape(tree)) fail(__LINE__, "子の数が不正か，種類が不正である。");
    return IL_AnyChild(tree, [&](const ILNode* c) { return any_node(c, f); });
}

/* The value reads memory or a variable that a call may change. */
bool reads_memory(const ILNode* e)
{
    return any_node(e, [](const ILNode* n) {
        const int32_t k = IL_Kind(n);
        if (is_access(k) || k == IL_MEMBER || k == IL_ID)
            return true;
        if (Hopt_IsOptVarNode(n)) {
            const Object* o = Get_Object_Of_Node(n);
            return !o || global_object(o) || (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY);
        }
        return false;
    });
}

const Object* outermost(const Object* o)
{
    while (o->Parent)
        o = o->Parent;
    return o;
}

/* Two Objects of one outermost structure or union share bytes: one holds
 * the other, or their places overlap (the members of a union).  A bit region
 * counts its place in bits: it is taken to share bytes with every member. */
bool shares_bytes(const Object* a, const Object* b)
{
    if (a == b)
        return true;
    for (const Object* p = a->Parent; p; p = p->Parent)
        if (p == b)
            return true;
    for (const Object* p = b->Parent; p; p = p->Parent)
        if (p == a)
            return true;
    if (!a->Parent || !b->Parent || outermost(a) != outermost(b))
        return false;
    if (Obj_Is(a, OF_IsBitRegion) || Obj_Is(b, OF_IsBitRegion) || a->ObjectSize <= 0 || b->ObjectSize <= 0)
        return true;
    return a->Offset < b->Offset + b->ObjectSize && b->Offset < a->Offset + a->ObjectSize;
}

/* A store to the structure or union w as a whole lies between the nodes a
 * and b.  Within one block only w's own definitions count: the references a
 * store to one of its members leaves on w (or, when w has none, the data
 * flow's answer through its members) would make every member look changed.
 * Across blocks the data flow's answer stands. */
bool whole_defined_between(Object* w, ILNode* a, ILNode* b)
{
    if (!w->RefBlocks)
        return false;
    BBlock* block = IL_GetBBlockOfNode(a);
    const RefBlock* rb = block && IL_GetBBlockOfNode(b) == block ? Get_RefBlock_In_BBlock(block, w) : nullptr;
    if (!block || IL_GetBBlockOfNode(b) != block || (rb && RB_Is(rb, RBF_RefPointIsOmitted)))
        return Def_Exists_Between_Nodes(w, a, b) != 0;
    const int32_t from = Get_StmtNo_Of_Node(a);
    const int32_t to = Get_StmtNo_Of_Node(b);
    for (ILNode* r = rb ? rb->FirstRefPoint : nullptr; r; r = RP(r)->NextRef) {
        const int32_t at = RP_StmtNo(r);
        if (at < from)
            continue;
        if (at >= to)
            break;
        const int32_t kind = RP_Kind(RP(r));
        const int32_t type = RP_Type(RP(r));
        if ((kind == REF_DEFINE || kind == REF_DEFINE_AND_USE || kind == REF_UNKNOWN) &&
            (type == TRUE_REF || type == PARTIAL_REF))
            return true;
    }
    return false;
}

/* A variable the value reads is (re)defined by the tree. */
bool tree_defines_read_object(const ILNode* tree, const ILNode* e)
{
    return any_node(tree, [e](const ILNode* d) {
        if (!Hopt_IsOptVarNode(d) || !RP(d) || !RP_IsDef(RP(d)))
            return false;
        const Object* o = Get_Object_Of_Node(d);
        return any_node(e, [o](const ILNode* r) {
            if (!Hopt_IsOptVarNode(r))
                return false;
            const Object* x = Get_Object_Of_Node(r);
            return x == o || (x && o && shares_bytes(x, o));
        });
    });
}

ILNode* next_statement(ILNode* stmt)
{
    ILNode* head = IL_GetStmtHead(stmt);
    ILNode* next = head ? IL_NextElement(head) : nullptr;
    return next ? IL_Op(next, 1) : nullptr;
}

} // namespace

/* A store to o, to a structure or union that holds it, or to a member that
 * overlaps it (another member of a union; a member of o when o is a
 * structure) lies between the nodes a and b: each of them changes o's bytes,
 * while the data flow of one of these Objects says nothing of the others. */
bool BytesDefinedBetween(Object* o, ILNode* a, ILNode* b)
{
    if (Def_Exists_Between_Nodes(o, a, b))
        return true;
    Object* root = o;
    for (; root->Parent; root = root->Parent)
        if (whole_defined_between(root->Parent, a, b))
            return true;
    for (Object* x = root->SameStructChain; x; x = x->SameStructChain)
        if (x != o && x->RefBlocks && shares_bytes(x, o) && Def_Exists_Between_Nodes(x, a, b))
            return true;
    return false;
}

bool TreeHasCall(const ILNode* tree)
{
    if (!tree)
        return false;
    if (IL_Kind(tree) == IL_CALL)
        return true;
    if (!IL_HasWalkableShape(tree)) LogicalError("MOPT/DeadCode", __LINE__, 1, "不正な種類である。", nullptr);
    return IL_AnyChild(tree, TreeHasCall);
}

bool IsSameSimpleType(const ILNode* a, const ILNode* b)
{
    const int32_t c = NodeAttrCode(a);
    return c == NodeAttrCode(b) && ((c >= 1 && c <= 11) || (c >= 18 && c <= 22));
}

bool IsLowBitPreservingOp(int32_t kind)
{
    switch (kind) {
    case IL_ADD:
    case IL_BIT_AND:
    case IL_BIT_NOT:
    case IL_BIT_OR:
    case IL_BIT_XOR:
    case IL_CONV:
    case IL_MINUS:
    case IL_MUL:
    case IL_SUB: return true;
    default: return false;
    }
}

bool IsTreeKilledBeforeUse(ILNode* start, ILNode* use, const ILNode* tree)
{
    return any_node(tree, [start, use](const ILNode* n) {
        const int32_t k = IL_Kind(n);
        if (k == IL_CALL)
            return true;
        if (k == IL_ARRAY_BASE || k == IL_CONST || !Hopt_IsOptVarNode(n))
            return false;
        Object* o = Get_Object_Of_Node(n);
        if (!o || o->AnalysisLevel == UNOPTIMIZABLE)
            return true;
        return start ? BytesDefinedBetween(o, start, use) : false;
    });
}

static ILNode* ConvertTo(ILNode* e, const ILNode* like)
{
    if (IsSameSimpleType(e, like))
        return e;
    ILNode* conv = IL_NewNode(IL_CONV);
    const TypePair t = IL_GetNodeType(like);
    IL_SetNodeType(conv, t.Attribute, t.TypeCode);
    IL_SetOp(conv, 1, e);
    IL_SetParent(e, conv);
    return conv;
}

static bool is_unsigned(const ILNode* n) { return (IL_GetNodeType(n).Attribute & ATTRIB_IS_SIGNED) == 0; }

/* The other operand of u's parent, or null. */
static const ILNode* sibling_of(const ILNode* p, const ILNode* u)
{
    if (IL_OperandCount(p) != 2)
        return nullptr;
    return IL_Op(p, 1) == u ? IL_Op(p, 2) : IL_Op(p, 2) == u ? IL_Op(p, 1) : nullptr;
}

/* Integer e of another simple type than v may take u's place as it is where
 * the parent reads it as v's conversion would give it: an assignment of u's
 * type converts it itself; a parent of v's type whose low bits are those of
 * its operands reads e widened in its own signedness, the same value; an
 * addition or subtraction of v's type whose result type e and the other
 * operand decide the same; a comparison whose operands are compared in the
 * same signedness (unless deadcode_with_convert_to_comp_conservatively, which
 * converts for a comparison always). */
static bool reads_as_converted(const ILNode* e, const ILNode* v, const ILNode* u)
{
    if (!int_kind(e) || !int_kind(v) || !IsSameSimpleType(u, v) || size_of(e) > size_of(v))
        return false;
    const ILNode* p = IL_ParentThroughLinks(u);
    if (!p)
        return false;
    const int32_t k = IL_Kind(p);
    if (k == IL_ASSIGN)
        return IL_Op(p, 2) == u && IL_Op(p, 1) && IsSameSimpleType(IL_Op(p, 1), u);
    if (is_unsigned(e) == is_unsigned(v))
        return IsSameSimpleType(p, v) && IsLowBitPreservingOp(k);
    const ILNode* other = sibling_of(p, u);
    if (!other || !int_kind(other))
        return false;
    if ((k == IL_ADD || k == IL_SUB) && IsSameSimpleType(p, v))
        return DecideResultType(e, other) == NodeAttrCode(p);
    if (k == IL_COMP && !opt_mopt_deadcode_with_convert_to_comp_conservatively)
        return WiderOperandIsSigned(e, other) == WiderOperandIsSigned(u, other);
    return false;
}

/* The value the variable held (e converted to the variable's type), read as
 * the use reads it: a use may read the variable in a narrower type (the low
 * word of a long long read as an int), and the expression put in its place
 * must give that type, not the variable's. */
ILNode* ConvertForSubstitution(ILNode* e, const ILNode* v, const ILNode* u)
{
    if (!IsSameSimpleType(e, v) && reads_as_converted(e, v, u))
        return e;
    return ConvertTo(ConvertTo(e, v), u);
}

bool CanForwardSubstitute(ILNode* s, ILNode* u)
{
    ILNode* v = IL_Op(s, 1);
    ILNode* e = IL_Op(s, 2);
    if (!opt_mopt_deadcode_for_fixedpoint_node && Hopt_TreeHasNodeWith(s, Hopt_IsFixedPointExpNode))
        return false;
    if (IL_Kind(s) == IL_STR_ASSIGN) {
        if (!opt_mopt_deadcode_for_structure)
            fail(__LINE__, "構造体はオプション指定時のみである。");
        if (NodeAttrCode(v) != ATTR_STRUCTURE || NodeAttrCode(e) != ATTR_STRUCTURE || NodeAttrCode(u) != ATTR_STRUCTURE)
            return false;
    } else if (IL_Kind(s) == IL_ASSIGN) {
        if (!opt_mopt_deadcode_with_convert && (!IsSameSimpleType(v, e) || !IsSameSimpleType(u, v)))
            return false;
    } else {
        fail(__LINE__, "ここに来るはずがない。");
    }
    if (int_kind(v) && int_kind(e) && NodeAttrCode(v) != NodeAttrCode(e) && size_of(v) < 4 && size_of(v) == size_of(e))
        return false;
    if (RP(v)->RefFlagWord & RF_OptimizerMark)
        return false;
    if (IL_Kind(e) == IL_OPT_ID) {
        const Object* o = Get_Object_Of_Node(e);
        const BBlock* b = IL_GetBBlockOfNode(s);
        if (o && (o->ObjectFlags & OF_IsParameter) && b && (b->Kind == BB_FUNC_PRO || b->Kind == BB_ENTRY_PRO))
            return false;
    }
    const bool v_lil = IL_Kind(v) == IL_OPT_TEMP && RP(v)->LilSymbol;
    const bool e_lil = IL_Kind(e) == IL_OPT_TEMP && RP(e) && RP(e)->LilSymbol;
    if (v_lil && (!e_lil || ((IL_GetNodeType(v).TypeCode ^ IL_GetNodeType(e).TypeCode) & TYPECODE_IS_ARRAY)))
        return false;
    if (!v_lil && e_lil)
        return false;
    ILNode* p = IL_Parent(u);
    if (IL_IsLink(p))
        p = IL_LinkList(p);
    if (!p || IL_Kind(p) == IL_MIL_PAIR || (IL_Kind(p) == IL_INDIRECT && !opt_mopt_deadcode_for_indirect_node) ||
        (IL_Kind(p) == IL_IF && IL_Op(p, 1) == u))
        return false;
    /* A variable may be read in a narrower type than its own without a
     * conversion (the low word of a long long as an operand of an int
     * operation): the read takes the right part of the variable, but an
     * expression put in its place would hand over the whole value.  Such a
     * use keeps its variable.  A comparison's own type is that of its truth
     * value: its operand is read in the type of the other one. */
    if (IL_Kind(e) != IL_OPT_ID && IL_Kind(e) != IL_CONST && IL_Kind(p) != IL_CONV && IL_Kind(p) != IL_STR_ASSIGN) {
        const ILNode* reader = p;
        if (IL_Kind(p) == IL_ASSIGN)
            reader = IL_Op(p, 2) == u ? IL_Op(p, 1) : nullptr;
        else if (IL_Kind(p) == IL_COMP)
            reader = IL_Op(p, 1) == u ? IL_Op(p, 2) : IL_Op(p, 1);
        if (reader && narrower_read(reader, u))
            return false;
    }
    BBlock* block = IL_GetBBlockOfNode(s);
    if (!block || IL_GetBBlockOfNode(u) != block || !CflowIsStmtBefore(s, u))
        return false;
    ILNode* use_stmt = IL_Op(IL_GetStmtHead(u), 1);
    const bool call_exception = opt_mopt_forward_substitution_of_call_node && IL_Kind(e) == IL_CALL &&
                                next_statement(s) == use_stmt && IL_Kind(use_stmt) == IL_ASSIGN &&
                                IL_Op(use_stmt, 2) == u && is_var(u);
    if (!call_exception) {
        ILNode* start = opt_mopt_forward_substitution_of_self_update ? next_statement(s) : s;
        if (IsTreeKilledBeforeUse(start, u, e))
            return false;
    }
    ILNode* def = nullptr;
    if (!Get_Flow_Dep_Chain(u, &def))
        return false;
    /* nothing between the assignment and the use, the use's statement
     * included, changes what the value reads: a call changes memory */
    if (!call_exception && reads_memory(e))
        for (ILNode* t = next_statement(s); t; t = next_statement(t)) {
            if (TreeHasCall(t))
                return false;
            if (t == use_stmt)
                break;
        }
    if (tree_defines_read_object(use_stmt, e))
        return false;
    return true;
}

void DeleteSelfAssign(ILNode* s)
{
    ILNode* v = IL_Op(s, 1);
    ILNode* w = IL_Op(s, 2);
    if (Get_Object_Of_Node(w) == Dflow_SideEffectObject())
        fail(__LINE__, "ダミー変数には依存はない。");
    /* the uses the assignment reached are reached by what reached w */
    const std::vector<ILNode*> defs = defs_of(w);
    const std::vector<ILNode*> uses = uses_of(v);
    for (ILNode* u : uses) {
        if (u == w)
            continue;
        for (ILNode* d : defs)
            if (d != v)
                Add_Dependence(d, u, FLOW_DEPENDENCE);
    }
    /* what v's value reached outside the scope (a global's value at the
     * function's exit) is now reached by the definitions of w: they keep
     * their stores */
    const uint32_t outward = RP(v)->RefFlagWord & (RF_HasDependenceToOutside | RF_PartOfDependenceIsOmitted);
    if (outward)
        for (ILNode* d : defs)
            if (d != v && RP(d))
                RP(d)->RefFlagWord |= outward;
    if (RP(w)->RefFlagWord & (RF_HasDependenceFromOutside | RF_PartOfDependenceIsOmitted)) {
        if (Get_Object_Of_Node(v) == Dflow_SideEffectObject())
            fail(__LINE__, "ダミー変数には依存はない。");
        for (ILNode* u : uses)
            if (u != w)
                RP(u)->RefFlagWord |= RF_HasDependenceFromOutside;
    }
    BBlock_DeleteStmt(s, 1);
}

namespace {

bool expression_statement_kind(int32_t k, int* operands)
{
    switch (k) {
    case IL_COMP:
        *operands = 2;
        return true;
    case IL_ADD:
    case IL_BIT_AND:
    case IL_BIT_OR:
    case IL_BIT_XOR:
    case IL_DIV:
    case IL_LSHIFT:
    case IL_MOD:
    case IL_MUL:
    case IL_RSHIFT:
    case IL_SUB:
        *operands = 2;
        return opt_mopt_deadcode_for_no_result_exp != 0;
    case IL_BIT_NOT:
    case IL_MINUS:
        *operands = 1;
        return opt_mopt_deadcode_for_no_result_exp != 0;
    default:
        return false;
    }
}

/* An expression statement goes; its side-effecting operands stay. */
void drop_expression(ILNode* s, BBlock* b, int operands)
{
    for (int i = 1; i <= operands; ++i) {
        ILNode* op = IL_Op(s, i);
        if (!op)
            continue;
        if (Hopt_TreeHasDefOrUnoptVar(op) || (!opt_mopt_deadcode_for_unoptimizable_node && TreeHasUnoptimizableRef(op))) {
            IL_DetachNode(op);
            BBlock_InsertStmt(s, op, b, 1);
            Register_RefPoints_Of_Tree(op);
        }
    }
    BBlock_DeleteStmt(s, 1);
}

/* The assignment s of block b; true when it changed something. */
bool assignment(ILNode* s, BBlock* b)
{
    const bool structure = IL_Kind(s) == IL_STR_ASSIGN;
    ILNode* v = IL_Op(s, 1);
    ILNode* e = IL_Op(s, 2);
    if (!v || !e)
        return false;
    if (!opt_mopt_deadcode_for_unoptimizable_node &&
        (opt_mopt_forward_substitution_of_call_node ? unoptimizable_for_call(s) : TreeHasUnoptimizableRef(s)))
        return false;
    if (opt_mopt_deadcode_only_for_temp_generated_by_milgen &&
        !(IL_Kind(v) == IL_OPT_TEMP && (IL_Word32(v, 4) & 2)))
        return false;
    const bool local_only = opt_mopt_deadcode_only_for_local_variable_inter_bb != 0;
    if (is_access(IL_Kind(v))) {
        Object* o = IL_Op(v, 3) ? Get_Object_Of_Node(IL_Op(v, 3)) : nullptr;
        if (!o || o->AnalysisLevel != PARTIAL_DEPENDENCE || Is_Object_Live_At_BBlock_Exit(b, o) ||
            (global_object(o) && local_only) || TreeHasCall(e))
            return false;
        ILNode* head = IL_GetStmtHead(s);
        ILNode* next = head ? IL_NextElement(head) : nullptr;
        if (next && Use_Exists_Between_Node_And_BBlock(o, next, b))
            return false;
        report("delete unused assignment at DeadCode", "delete unused structure assignment at DeadCode", structure);
        BBlock_DeleteStmt(s, 1);
        return true;
    }
    if (!is_var(v))
        return false;
    Object* o = Get_Object_Of_Node(v);
    if (!o || o->AnalysisLevel != FULL_DEPENDENCE)
        return false;
    if (is_var(e) && Get_Object_Of_Node(e) == o) {
        report("delete self assignment at DeadCode", "delete self structure assignment at DeadCode", structure);
        DeleteSelfAssign(s);
        return true;
    }
    if (RP(v)->RefFlagWord & (RF_HasDependenceToOutside | RF_PartOfDependenceIsOmitted))
        return false;
    if (o == Dflow_SideEffectObject())
        fail(__LINE__, "ダミー変数には依存はない。");
    const bool may_go = !global_object(o) || !local_only;
    const std::vector<ILNode*> uses = uses_of(v);
    if (uses.empty()) {
        ILNode* next = RP(v)->NextRef;
        const bool killed_in_block = next && RP_Kind(RP(next)) == REF_DEFINE;
        if ((may_go || killed_in_block) && !TreeHasCall(e)) {
            report("delete unused assignment at DeadCode", "delete unused structure assignment at DeadCode", structure);
            BBlock_DeleteStmt(s, 1);
            return true;
        }
        return false;
    }
    if (uses.size() != 1)
        return false;
    ILNode* u = uses[0];
    if (RP_Type(RP(u)) != TRUE_REF || (RP(u)->RefFlagWord & RF_PartOfDependenceIsOmitted))
        return false;
    if (CflowIsSameStmt(u, v)) {
        if (may_go && !TreeHasCall(e)) {
            report("delete assignment used only by itself at DeadCode",
                   "delete structure assignment used only by itself at DeadCode", structure);
            BBlock_DeleteStmt(s, 1);
            return true;
        }
        return false;
    }
    if (local_only && global_object(o) && IL_GetBBlockOfNode(u) != b)
        return false;
    if (!CanForwardSubstitute(s, u))
        return false;
    report("forward substitution at DeadCode", "structure forward substitution at DeadCode", structure);
    IL_DetachNode(e);
    if (!structure && opt_mopt_deadcode_with_convert)
        e = ConvertForSubstitution(e, v, u);
    IL_SwapNodes(u, e);
    IL_FreeTree(u);
    Register_RefPoints_Of_Tree(e);
    BBlock_DeleteStmt(s, 1);
    ILNode* holder = IL_Op(IL_GetStmtHead(e), 1);
    if (holder && IL_Kind(holder) == IL_ASSIGN) {
        if (IL_Op(holder, 2))
            ApplyAlgebraToTree(IL_Op(holder, 2));
        if (IL_Op(holder, 1))
            ApplyAlgebraToTree(IL_Op(holder, 1));
    }
    return true;
}

} // namespace

void DeadCodeInBBlock(BBlock* b)
{
    bool changed;
    do {
        changed = false;
        if (!b || !b->Stmt)
            return;
        for (ILNode* head = IL_ListLast(b->Stmt); head;) {
            ILNode* prev = IL_PrevElement(head);
            ILNode* s = IL_Op(head, 1);
            const int32_t k = s ? IL_Kind(s) : -1;
            int operands = 0;
            if (!s) {
                /* an empty statement head */
            } else if (expression_statement_kind(k, &operands)) {
                drop_expression(s, b, operands);
                changed = true;
            } else if (k == IL_CONST) {
                if (opt_mopt_deadcode_for_unoptimizable_node || !volatile_node(s)) {
                    BBlock_DeleteStmt(s, 1);
                    changed = true;
                }
            } else if (k == IL_OPT_ID || k == IL_OPT_TEMP) {
                const Object* o = Get_Object_Of_Node(s);
                if (opt_mopt_deadcode_for_unoptimizable_node ||
                    (o && o->AnalysisLevel != UNOPTIMIZABLE && !volatile_node(s))) {
                    BBlock_DeleteStmt(s, 1);
                    changed = true;
                }
            } else if (k == IL_ASSIGN || (k == IL_STR_ASSIGN && opt_mopt_deadcode_for_structure)) {
                if (assignment(s, b))
                    changed = true;
            }
            /* the block may have lost its last statement */
            if (!b->Stmt)
                break;
            head = prev;
        }
    } while (opt_mopt_repeat_deadcode && changed);
}

void DeadCodeElimination(void)
{
    if (!current_scope)
        return;
    for (BBlock* b = current_scope->DFN_LastBB; b;) {
        BBlock* prev = b->Ext ? b->Ext->DFN_Prev : nullptr;
        DeadCodeInBBlock(b);
        b = prev;
    }
}
