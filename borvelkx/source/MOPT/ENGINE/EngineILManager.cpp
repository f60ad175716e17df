/*
 * IL managers and the IL walk (see engine_ilmanager.h).
 */
#include "MOPT/ENGINE/engine_ilmanager.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "ConstFold/constant_folding.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/ENGINE/engine_memory.h"
#include "MOPT/ENGINE/engine_table.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

// Turns IL expression trees into trees of ILmanager records that describe how the values are
// built. ILwalk classifies a node with getILtype, allocates a manager with zz_newILmanager, walks
// the operands with that manager as parent, and lets flattenChain merge nested chains of the same
// kind. Managers without a parent are roots and are kept in ILmanagerList; the others are reached
// through their parent's body. The list has to exist before a walk if its roots are to be
// recorded, and ILmanagerListTraverse and makeAnalyzeILlist raise an error without it.
// ILmanagerWalk and the list builders then read the finished trees.
LinkManager* ILmanagerList = nullptr;
// Rises at the end of ILwalk and is not lowered when flattenChain frees a merged chain, so it can
// exceed the number of live managers. For a + (b + c) merged into one sum it grows by 5, three
// leaves and two sums, while 4 managers remain. The placeholders made for IL_TYPE_NONE operands
// are not counted.
int32_t ILwalkManagerCount = 0;

namespace {

int32_t type_kind(const ILNode* n) { return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode); }

const Object* ref_object(const ILNode* n) { return n && Dflow_IsRefNode(n) ? Get_Object_Of_Node(n) : nullptr; }

// Null, a node that is no reference, and a reference without an Object all give false, so
// getILtype refuses an index or indirect access whose third operand does not resolve to an Object.
bool optimizable(const ILNode* ref)
{
    const Object* o = ref_object(ref);
    return o && o->AnalysisLevel > UNOPTIMIZABLE;
}

/* An optimizer variable whose Object may not be optimized, or a global
 * one, somewhere in the tree. */
bool tree_has(const ILNode* n, bool global)
{
    if (!n) return false;
    if (Dflow_IsRefNode(n)) {
        const Object* o = Get_Object_Of_Node(n);
        // A reference without an Object answers yes to both questions. The callers use a yes to
        // refuse a manager, so an unknown variable counts against the node.
        if (!o) return true;
        return global ? Obj_Is(o, OF_IsGlobalObject) : o->AnalysisLevel == UNOPTIMIZABLE;
    }
    return IL_AnyChild(n, [&](const ILNode* c) { return tree_has(c, global); });
}

// Tells whether the place where an index or indirect node is used allows it to be managed; other
// kinds pass at once. The answer depends on the parent, so the node must already be linked into
// its tree, and a missing parent is a logical error.
bool isIndexCandidate(const ILNode* n)
{
    const int32_t k = IL_Kind(n);
    if (k != IL_BYTE_INDEX && k != IL_INDIRECT && k != IL_SCALE_INDEX) return true;
    const ILNode* p = IL_ParentThroughLinks(n);
    if (!p) LOGICAL_ERROR(1, "親ノードがない。");
    if (IL_Kind(p) == IL_BITFIELD) return false;
    // Both sides of the assignment are tested, so an access is refused whether it is itself the
    // pair's partner as source or as destination.
    if (IL_Kind(p) == IL_ASSIGN
        && ((IL_Op(p, 1) && IL_Kind(IL_Op(p, 1)) == IL_MIL_PAIR)
            || (IL_Op(p, 2) && IL_Kind(IL_Op(p, 2)) == IL_MIL_PAIR)))
        return false;
    const ILNode* third = IL_Op(n, 3);
    // An access whose third operand is a REF_ADDRESS reference is accepted in one place: as an
    // argument of a library call with bit 0 of word 3 set. That is the same bit getILtype requires
    // before it manages the call itself. The climb goes from the access to IL_ARG, to IL_ARG_LIST,
    // to the call.
    if (third && RP(third) && RP_Kind(RP(third)) == REF_ADDRESS) {
        if (IL_Kind(p) != IL_ARG) return false;
        const ILNode* list = IL_ParentThroughLinks(p);
        if (!list) LOGICAL_ERROR(1, "ARG_LISTノードがない。");
        if (IL_Kind(list) != IL_ARG_LIST) LOGICAL_ERROR(1, "ARGの親がARG_LISTノードでない。");
        const ILNode* call = IL_ParentThroughLinks(list);
        return call && IL_Kind(call) == IL_LIB_CALL && (IL_Word(call, 3) & 1u);
    }
    return true;
}

// Picks between a chain, whose operands may be regrouped, and IL_TYPE_OPERATION, which keeps them
// in their slots. A float addition is an operation at permutation levels 0 and 1 and a sum at
// level 2; an integer addition is a sum from level 1 on.
int32_t chain_type_of(const ILNode* n, int32_t chain)
{
    if (!isNumericalType(n)) return IL_TYPE_NONE;
    /* an address keeps its shape: regrouped, its integer terms would come
     * before the pointer, and the address would no longer be known to be
     * based on it (the data flow's alias answers are made from that base) */
    if (NodeAttrCode(n) == ATTR_POINTER) return IL_TYPE_OPERATION;
    switch (FoldPermutationLevel()) {
    case 0:
        return IL_TYPE_OPERATION;
    case 1:
        return type_kind(n) == ATTR_KIND_INTEGER ? chain : IL_TYPE_OPERATION;
    case 2:
        return chain;
    default:
        ENGINE_ERROR("mopt getILtype:invalid PermutationLevel.");
    }
}

// Passing no parent makes the managers built for the children roots of their own, so n itself gets
// none here. n must not be null.
void walk_operands_as_roots(ILNode* n)
{
    if (!IL_HasWalkableShape(n)) ENGINE_ERROR("mopt ILwalkSon: inconsistent node children.");
    IL_ForEachChild(n, [](ILNode* c) { ILwalk(c, nullptr); });
}

ChainBody* chain_of(const ILmanager* m) { return (ChainBody*)m->body; }

void free_manager_tree(ILmanager* m);

// Releases what the manager owns, without descending into child managers. flattenChain depends on
// this, because by then the children of a merged chain are linked into another chain and must
// outlive it.
void free_body(ILmanager* m)
{
    switch (m->type) {
    case IL_TYPE_SUM:
    case IL_TYPE_PRODUCT:
    case IL_TYPE_MAX:
    case IL_TYPE_MIN: {
        ChainBody* c = chain_of(m);
        freeLink(c->plain);
        freeLink(c->inverse);
        MoptEngine::free(c);
        break;
    }
    // The body of this type is the IL node itself, which belongs to the IL tree, so it must not be
    // freed here.
    case IL_TYPE_NONE:
        break;
    default:
        MoptEngine::free(m->body);
        break;
    }
}

void free_manager_tree(ILmanager* m)
{
    free_body(m);
    MoptEngine::free(m);
}

} // namespace

// Works from the kind of the type code, and getILtype uses it to turn away values that cannot be
// managed. Fixed, string, bit string, accum and void values are valid but refused, while a kind
// outside both groups is an error.
bool isNumericalType(const ILNode* n)
{
    switch (type_kind(n)) {
    case ATTR_KIND_INTEGER:
    case ATTR_KIND_FLOAT:
    case ATTR_KIND_COMPLEX:
        return true;
    case ATTR_KIND_VOID:
    case ATTR_KIND_BIT_STRING:
    case ATTR_KIND_STRING:
    case ATTR_KIND_FIXED:
    case ATTR_KIND_ACCUM:
        return false;
    default:
        ENGINE_ERROR("mopt isNumericalType : invalid type.");
    }
}

// Allocates a manager and the body that fits its type. Memory is zeroed, so the node and operand
// fields stay null until the caller fills them, and for IL_TYPE_NONE the body itself is null. The
// parent pointer is set, but the new manager is not entered in the parent's body or in
// ILmanagerList; that is left to the caller.
ILmanager* zz_newILmanager(ILmanager* parent, int32_t type)
{
    auto* m = (ILmanager*)MoptEngine::calloc(1, sizeof(ILmanager));
    m->type = type;
    m->parent = parent;
    switch (type) {
    case IL_TYPE_SUM:
    case IL_TYPE_PRODUCT:
    case IL_TYPE_MAX:
    case IL_TYPE_MIN: {
        auto* c = (ChainBody*)MoptEngine::calloc(1, sizeof(ChainBody));
        // The match function compares a manager with an IL node, so these lists can be searched by
        // a leaf node instead of by a manager pointer.
        c->plain = newLinkManager(ILmanagerAndRefpoinMatch);
        c->inverse = newLinkManager(ILmanagerAndRefpoinMatch);
        m->body = c;
        break;
    }
    case IL_TYPE_INDEX:
        m->body = MoptEngine::calloc(1, sizeof(IndexBody));
        break;
    case IL_TYPE_INDIRECT:
        m->body = MoptEngine::calloc(1, sizeof(IndirectBody));
        break;
    case IL_TYPE_OPERATION: {
        auto* o = (OperationBody*)MoptEngine::calloc(1, sizeof(OperationBody));
        o->operands = newArray(3);
        m->body = o;
        break;
    }
    case IL_TYPE_LIB_CALL: {
        auto* o = (OperationBody*)MoptEngine::calloc(1, sizeof(OperationBody));
        o->operands = newArray(5);
        m->body = o;
        break;
    }
    case IL_TYPE_LEAF:
        m->body = MoptEngine::calloc(1, sizeof(LeafBody));
        break;
    case IL_TYPE_NONE:
        break;
    default:
        ENGINE_ERROR("func zz_newILmanager : ILtype is invalid.");
    }
    return m;
}

namespace {

bool pointer_typed(const ILNode* n)
{
    return (IL_GetNodeType(n).TypeCode & TYPECODE_IS_POINTER) || NodeAttrCode(n) == ATTR_POINTER;
}

} // namespace

// True for a constant pointer used as the base of an access whose displacement does not fit a
// signed 16-bit offset: 32767 gives false, 32768 gives true. getILtype then refuses the constant
// as a leaf if opt_mopt_partial_redundancy_prohibit_struct_const_base is on.
bool isFarStructConstBase(const ILNode* n)
{
    if (!n || IL_Kind(n) != IL_CONST || !pointer_typed(n))
        return false;
    const ILNode* base = n;
    const ILNode* access = IL_ParentThroughLinks(base);
    // One pointer conversion between the constant and the access is stepped over. base moves along
    // with it, because the operand test below must compare against the node directly under the
    // access.
    if (access && IL_Kind(access) == IL_CONV && pointer_typed(access)) {
        base = access;
        access = IL_ParentThroughLinks(base);
    }
    if (!access || IL_Op(access, 1) != base)
        return false;
    int64_t displacement;
    if (IL_Kind(access) == IL_BYTE_INDEX) {
        displacement = IL_Word32(access, IL_WORD_BYTE);
    } else if (IL_Kind(access) == IL_INDIRECT) {
        const ILNode* member = IL_Op(access, 2);
        const DictSymbol* s = member && IL_Kind(member) == IL_ID ? IL_WordPtr<DictSymbol>(member, IL_WORD_SYMBOL) : nullptr;
        if (!s)
            return false;
        // The sum is made in 64 bits, so a large Location plus the byte offset cannot wrap back
        // into the 16-bit range.
        displacement = (int64_t)s->Location + IL_Word32(access, IL_WORD_BYTE);
    } else {
        return false;
    }
    return displacement < -32768 || displacement > 32767;
}

// Chooses the manager type for a node. IL_TYPE_NONE means the node gets no description of its own;
// ILwalk then treats its operands as separate roots. The result depends on options and on the
// permutation level as well as on the node, and for index, indirect and constant nodes also on the
// parent.
int32_t getILtype(const ILNode* n)
{
    if (!n) ENGINE_ERROR("mopt getILtype : node is null.");
    switch (IL_Kind(n)) {
    case IL_ADD:
    case IL_SUB:
    case IL_MINUS:
        return chain_type_of(n, IL_TYPE_SUM);
    case IL_MUL:
        return chain_type_of(n, IL_TYPE_PRODUCT);
    case IL_DIV: {
        if (!isNumericalType(n)) return IL_TYPE_NONE;
        // A division joins a product chain if approximation is on, the level is 2 and the type is
        // float. Then a / b / c can become plain a with inverse b and c. Otherwise it stays an
        // operation with fixed dividend and divisor.
        if (!opt_mopt_approx || FoldPermutationLevel() != 2 || type_kind(n) != ATTR_KIND_FLOAT)
            return IL_TYPE_OPERATION;
        // With this option on, a division by something other than a constant node gets no manager
        // of its own, rather than falling back to an operation.
        if (opt_mopt_approx_constonly && (!IL_Op(n, 2) || IL_Kind(IL_Op(n, 2)) != IL_CONST)) return IL_TYPE_NONE;
        return IL_TYPE_PRODUCT;
    }
    case IL_MAX:
        return isNumericalType(n) ? IL_TYPE_MAX : IL_TYPE_NONE;
    case IL_MIN:
        return isNumericalType(n) ? IL_TYPE_MIN : IL_TYPE_NONE;
    case IL_BYTE_INDEX:
    case IL_SCALE_INDEX:
        // The third operand must name an optimizable variable, and then the whole access is
        // searched as well, so an unoptimizable variable inside the base or the subscript also
        // rules it out.
        if (isNumericalType(n) && isIndexCandidate(n) && optimizable(IL_Op(n, 3)) && !tree_has(n, false)
            && !(opt_mopt_partial_redundancy_only_for_local_variable_inter_bb && tree_has(n, true)))
            return IL_TYPE_INDEX;
        return IL_TYPE_NONE;
    case IL_INDIRECT:
        if (isNumericalType(n) && isIndexCandidate(n) && optimizable(IL_Op(n, 3))
            && !(opt_mopt_partial_redundancy_only_for_local_variable_inter_bb && tree_has(n, true)))
            return IL_TYPE_INDIRECT;
        return IL_TYPE_NONE;
    case IL_LIB_CALL:
        if (isNumericalType(n) && (IL_Word(n, 3) & 1u) && (!IL_Op(n, 1) || IL_Kind(IL_Op(n, 1)) == IL_ARG_LIST))
            return IL_TYPE_LIB_CALL;
        return IL_TYPE_NONE;
    case IL_ID:
    case IL_ARRAY_BASE:
        if (opt_mopt_partial_redundancy_only_for_local_variable_inter_bb && ((IL_Header(n) >> 15) & 1u))
            return IL_TYPE_NONE;
        return isNumericalType(n) ? IL_TYPE_LEAF : IL_TYPE_NONE;
    case IL_OPT_ID:
    case IL_OPT_TEMP: {
        const Object* o = ref_object(n);
        if (!o || o->AnalysisLevel == UNOPTIMIZABLE) return IL_TYPE_NONE;
        if (opt_mopt_partial_redundancy_only_for_local_variable_inter_bb && Obj_Is(o, OF_IsGlobalObject))
            return IL_TYPE_NONE;
        return isNumericalType(n) ? IL_TYPE_LEAF : IL_TYPE_NONE;
    }
    case IL_CONST:
        if (!isNumericalType(n))
            return IL_TYPE_NONE;
        return opt_mopt_partial_redundancy_prohibit_struct_const_base && isFarStructConstBase(n) ? IL_TYPE_NONE
                                                                                                 : IL_TYPE_LEAF;
    case IL_ABS:
    case IL_ADDRESS:
    case IL_BITFIELD:
    case IL_BIT_AND:
    case IL_BIT_COMP:
    case IL_BIT_CONV:
    case IL_BIT_NOT:
    case IL_BIT_OR:
    case IL_BIT_XOR:
    case IL_COMP:
    case IL_CONV:
    case IL_LSHIFT:
    case IL_MOD:
    case IL_POW:
    case IL_ROUND:
    case IL_RSHIFT:
    case IL_SQUARE_ROOT:
    case IL_TYPE_CAST:
        return isNumericalType(n) ? IL_TYPE_OPERATION : IL_TYPE_NONE;
    case IL_TEMP:
        ENGINE_ERROR("mopt getILtype: invalid node exist.");
    default:
        return IL_TYPE_NONE;
    }
}

// Gives the IL node a manager stands for, whatever its body type. For IL_TYPE_NONE the body
// pointer is the node, with no structure around it.
ILNode* getOpNode(const ILmanager* m)
{
    switch (m->type) {
    case IL_TYPE_SUM:
    case IL_TYPE_PRODUCT:
    case IL_TYPE_MAX:
    case IL_TYPE_MIN:
        return chain_of(m)->node;
    case IL_TYPE_INDEX:
        return ((IndexBody*)m->body)->node;
    case IL_TYPE_INDIRECT:
        return ((IndirectBody*)m->body)->node;
    case IL_TYPE_OPERATION:
    case IL_TYPE_LIB_CALL:
        return ((OperationBody*)m->body)->node;
    case IL_TYPE_LEAF:
        return ((LeafBody*)m->body)->node;
    case IL_TYPE_NONE:
        return (ILNode*)m->body;
    default:
        ENGINE_ERROR("mopt getOpNode : invalid ILmanager.");
    }
}

// The two arguments are of different kinds: the first is a list element, an ILmanager, and the
// second is the IL node searched for. Managers other than leaves do not match.
int32_t ILmanagerAndRefpoinMatch(const void* manager, const void* leaf)
{
    if (!manager) ENGINE_ERROR("mopt ILmanagerAndRefpoinMatch:manager null.");
    if (!leaf) ENGINE_ERROR("mopt ILmanagerAndRefpoinMatch : point null.");
    const auto* m = (const ILmanager*)manager;
    return m->type == IL_TYPE_LEAF && scalarVarMatch(getOpNode(m), (const ILNode*)leaf);
}

// Recognizes a chain such as -a, with no plain term and exactly one inverse term. The body is cast
// without a check, so m must be of a chain type.
bool isSingleInverseChain(const ILmanager* m)
{
    const ChainBody* c = chain_of(m);
    return !c->plain->head && c->inverse->head && c->inverse->head == c->inverse->tail;
}

// Does nothing for a manager with a parent or if no list exists, so ILwalk can call it without
// testing either.
void addRootILmanager(ILmanager* m)
{
    if (m && !m->parent && ILmanagerList) zz_addLink(ILmanagerList, m);
}

void deleteILmanagerFromList(ILmanager* m)
{
    if (!m) ENGINE_ERROR("mopt deleteILmanagerFromList : il_manager is null.");
    if (m->parent || !ILmanagerList) return;
    // findLink has to come right before deleteLink, which is given the list but not the element to
    // remove.
    ILmanagerList->current = nullptr;
    if (findLink(ILmanagerList, m)) deleteLink(ILmanagerList);
}

// Visits a manager before its operands, and for sums and products the inverse terms before the
// plain ones. func runs first and m is read afterwards, so the callback must not free the manager
// it is handed.
void ILmanagerWalk(ILmanager* m, ILmanagerFunc func, void* argument)
{
    if (!func) ENGINE_ERROR("mopt ILmanagerWalk : func pointer is null.");
    func(m, argument);
    switch (m->type) {
    case IL_TYPE_SUM:
    case IL_TYPE_PRODUCT:
        for (LinkElement* e = chain_of(m)->inverse->head; e; e = e->next)
            ILmanagerWalk((ILmanager*)e->object, func, argument);
        // Maximum and minimum have no inverse operand, so they join here and share the loop over
        // the plain terms.
        [[fallthrough]];
    case IL_TYPE_MAX:
    case IL_TYPE_MIN:
        for (LinkElement* e = chain_of(m)->plain->head; e; e = e->next)
            ILmanagerWalk((ILmanager*)e->object, func, argument);
        break;
    case IL_TYPE_INDEX: {
        auto* b = (IndexBody*)m->body;
        if (b->op1) ILmanagerWalk(b->op1, func, argument);
        if (b->op2) ILmanagerWalk(b->op2, func, argument);
        break;
    }
    case IL_TYPE_INDIRECT:
        if (((IndirectBody*)m->body)->op1) ILmanagerWalk(((IndirectBody*)m->body)->op1, func, argument);
        break;
    case IL_TYPE_OPERATION:
    case IL_TYPE_LIB_CALL: {
        ArrayManager* a = ((OperationBody*)m->body)->operands;
        // Slots can hold null, for example slot 0 of a library call without a second operand, so
        // they are tested before the descent.
        for (int32_t i = 0; i <= a->last; ++i)
            if (auto* c = (ILmanager*)retrieveArray(a, i)) ILmanagerWalk(c, func, argument);
        break;
    }
    case IL_TYPE_LEAF:
    case IL_TYPE_NONE:
        break;
    default:
        ENGINE_ERROR("mopt ILmanagerWalk : invalid typw.");
    }
}

void ILmanagerListTraverse(ILmanagerFunc func, void* argument)
{
    if (!ILmanagerList) ENGINE_ERROR("mopt ILmanagerListTraverse : list pointer is null.");
    if (!func) ENGINE_ERROR("mopt ILmanagerListTraverse : func pointer is null.");
    // The next link is read after the callback has seen the whole tree, so the callback must not
    // remove the current root from the list.
    for (LinkElement* e = ILmanagerList->head; e; e = e->next) ILmanagerWalk((ILmanager*)e->object, func, argument);
}

// Collects managers from all root trees, nested ones included, into a new list that matches by
// pointer. ILmanagerList itself is not changed.
LinkManager* makeAnalyzeILlist(void)
{
    LinkManager* list = newLinkManager(pointerMatchFunc);
    ILmanagerListTraverse(
        [](ILmanager* m, void* arg) {
            if (m->type < 0 || m->type > 9) ENGINE_ERROR("mopt makeAnalyzeILlistFunc: invalid type.");
            // Types 8 and 9 are valid but left out of the result, so this test relies on the
            // numeric order of the IL_TYPE constants.
            if (m->type <= 7) zz_addLink((LinkManager*)arg, m);
        },
        list);
    return list;
}

// Adds m unless it is null or already present, and returns true if the list grew. Repeated calls
// therefore do not create duplicates.
bool addAnalyzeIL(LinkManager* list, ILmanager* m)
{
    if (!list) ENGINE_ERROR("mopt addAnalyzeIL :list manager is NULL.");
    if (!m || findLink(list, m)) return false;
    zz_addLink(list, m);
    return true;
}

/* --- the IL walk ------------------------------------------------------------- */

bool canMergeChain(const ILmanager* m, const ILmanager* c)
{
    const ILNode* cn = getOpNode(c);
    const ILNode* mn = getOpNode(m);
    // Such a child keeps its own manager, and its terms stay grouped, unless opt_mopt_disbracket
    // is on.
    if (((IL_Header(cn) >> 20) & 1u) && !opt_mopt_disbracket) return false;
    if (c->type != m->type || !isChainILtype(m->type)) return false;
    // A divisor is kept as one term. (a * b) / c can become plain a and b with inverse c, but in a
    // / (b * c) the product b * c stays a single inverse term.
    if (IL_Kind(mn) == IL_DIV) {
        const ILNode* p = IL_ParentThroughLinks(cn);
        if (p && (IL_Shape(p) == IL_SHAPE_BINARY || IL_Shape(p) == IL_SHAPE_TERNARY) && IL_Op(p, 2) == cn) return false;
    }
    const int32_t code = NodeAttrCode(cn);
    if (NodeAttrCode(mn) != code) return false;
    /* the operands' types one level down; a ternary node or a list is no chain */
    if (!IL_HasWalkableShape(cn) || IL_IsList(cn) || IL_OperandCount(cn) > 2)
        return false;
    return !IL_AnyChild(cn, [code](const ILNode* op) { return NodeAttrCode(op) != code; });
}

// Rebuilds both lists of m, replacing a mergeable child chain by its own terms. ILwalk calls this
// after the operands are walked, so the children are already flat and one level of merging is
// enough. New lists are filled so that the old ones do not change while they are read.
void flattenChain(ILmanager* m)
{
    ChainBody* body = chain_of(m);
    LinkManager* plain = newLinkManager(ILmanagerAndRefpoinMatch);
    LinkManager* inverse = newLinkManager(ILmanagerAndRefpoinMatch);
    const auto take = [m, plain, inverse](LinkManager* from, bool inverted) {
        for (LinkElement* e = from->head; e; e = e->next) {
            auto* c = (ILmanager*)e->object;
            if (canMergeChain(m, c)) {
                ChainBody* cb = chain_of(c);
                // Under an inverse child the two lists change places. For a - (b - c) the child
                // holds plain b and inverse c, so m ends up with plain a and c and inverse b.
                for (LinkElement* f = cb->plain->head; f; f = f->next)
                    zz_addLink(inverted ? inverse : plain, f->object);
                for (LinkElement* f = cb->inverse->head; f; f = f->next)
                    zz_addLink(inverted ? plain : inverse, f->object);
                deleteILmanagerFromList(c);
                // The child's terms are already linked into the new lists, so just its manager and
                // body go.
                free_manager_tree(c);
            } else {
                zz_addLink(inverted ? inverse : plain, c);
            }
        }
    };
    take(body->plain, false);
    take(body->inverse, true);
    freeLink(body->plain);
    freeLink(body->inverse);
    // Terms taken from a merged child still point to the freed manager as their parent. They must
    // be given m, since the parent also decides whether a manager counts as a root.
    for (LinkElement* e = plain->head; e; e = e->next) ((ILmanager*)e->object)->parent = m;
    for (LinkElement* e = inverse->head; e; e = e->next) ((ILmanager*)e->object)->parent = m;
    body->plain = plain;
    body->inverse = inverse;
}

// Builds the manager tree for n and returns its top manager, or null for a null node. A parent of
// null asks for a root. A node that cannot be managed yields null as a root, but a placeholder
// under a parent, so that the parent still has an entry for that operand.
ILmanager* ILwalk(ILNode* n, ILmanager* parent)
{
    if (!n) return nullptr;
    const int32_t type = getILtype(n);
    ILmanager* m = nullptr;
    switch (type) {
    case IL_TYPE_SUM:
    case IL_TYPE_PRODUCT:
    case IL_TYPE_MAX:
    case IL_TYPE_MIN: {
        m = zz_newILmanager(parent, type);
        ChainBody* c = chain_of(m);
        c->node = n;
        switch (IL_Kind(n)) {
        case IL_ADD:
        case IL_MAX:
        case IL_MIN:
        case IL_MUL:
            // The null test covers a missing operand; an existing one gives a manager here,
            // because m is passed as its parent.
            if (ILmanager* a = ILwalk(IL_Op(n, 1), m)) zz_addLink(c->plain, a);
            if (ILmanager* b = ILwalk(IL_Op(n, 2), m)) zz_addLink(c->plain, b);
            break;
        case IL_SUB:
        case IL_DIV:
            if (ILmanager* a = ILwalk(IL_Op(n, 1), m)) zz_addLink(c->plain, a);
            if (ILmanager* b = ILwalk(IL_Op(n, 2), m)) zz_addLink(c->inverse, b);
            break;
        // Negation becomes a sum with no plain term and one inverse term, the form
        // isSingleInverseChain looks for, provided flattenChain does not merge the operand.
        case IL_MINUS:
            if (ILmanager* a = ILwalk(IL_Op(n, 1), m)) zz_addLink(c->inverse, a);
            break;
        default:
            ENGINE_ERROR("mopt ILwalk : this is not add&mul.");
        }
        flattenChain(m);
        break;
    }
    case IL_TYPE_INDEX: {
        m = zz_newILmanager(parent, type);
        auto* b = (IndexBody*)m->body;
        b->op1 = ILwalk(IL_Op(n, 1), m);
        b->op2 = ILwalk(IL_Op(n, 2), m);
        b->third = IL_Op(n, 3);
        b->node = n;
        break;
    }
    case IL_TYPE_INDIRECT: {
        m = zz_newILmanager(parent, type);
        auto* b = (IndirectBody*)m->body;
        b->op1 = ILwalk(IL_Op(n, 1), m);
        b->third = IL_Op(n, 3);
        b->node = n;
        break;
    }
    case IL_TYPE_OPERATION: {
        m = zz_newILmanager(parent, type);
        auto* b = (OperationBody*)m->body;
        b->node = n;
        if (!IL_HasWalkableShape(n)) ENGINE_ERROR("zz_ILwalk : inconsistent node children.");
        int32_t i = 0;
        // The slot number follows the order of the children, so it identifies the operand's
        // position.
        IL_ForEachChild(n, [&](ILNode* c) { writeArray(b->operands, i++, ILwalk(c, m)); });
        break;
    }
    case IL_TYPE_LIB_CALL: {
        m = zz_newILmanager(parent, type);
        auto* b = (OperationBody*)m->body;
        b->node = n;
        // Slot 0 is reserved for the call's second operand and the arguments start at slot 1. A
        // call with arguments x and y fills slots 1 and 2 with them, even if slot 0 is null.
        writeArray(b->operands, 0, ILwalk(IL_Op(n, 2), m));
        ILNode* args = IL_Op(n, 1);
        if (!args) return m;
        if (IL_Kind(args) != IL_ARG_LIST) ENGINE_ERROR("mopt ILwalk: invalid node code.");
        int32_t i = 1;
        for (ILNode* arg = IL_ListFirst(args); arg; arg = IL_NextElement(arg))
            writeArray(b->operands, i++, ILwalk(IL_Op(arg, 1), m));
        break;
    }
    case IL_TYPE_LEAF:
        m = zz_newILmanager(parent, type);
        ((LeafBody*)m->body)->node = n;
        break;
    case IL_TYPE_NONE:
        switch (IL_Kind(n)) {
        case IL_ASSIGN:
            // The destination is written, not computed, so it gets no manager itself. Its
            // operands, such as the address parts of an indexed store, are still walked as roots,
            // and so is the assigned value.
            if (IL_Op(n, 1)) walk_operands_as_roots(IL_Op(n, 1));
            ILwalk(IL_Op(n, 2), nullptr);
            break;
        case IL_IF:
            // The condition node gets no manager of its own; its operands become roots.
            if (IL_Op(n, 1)) walk_operands_as_roots(IL_Op(n, 1));
            break;
        case IL_PARAM_LIST:
            break;
        default:
            walk_operands_as_roots(n);
            break;
        }
        if (!parent) return nullptr;
        // The placeholder holds just the node. Whatever could be managed below it is already
        // registered as separate roots, so it has no child managers.
        m = zz_newILmanager(parent, IL_TYPE_NONE);
        m->body = n;
        return m;
    default:
        ENGINE_ERROR("mopt ILwalk : invalid type.");
    }
    // This comes after the operands are walked, so roots found beneath an unmanaged operand enter
    // the list before the root that encloses them.
    addRootILmanager(m);
    ++ILwalkManagerCount;
    return m;
}
