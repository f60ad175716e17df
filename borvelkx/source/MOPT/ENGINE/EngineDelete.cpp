/*
 * Redundancy deletion and insertion (see engine_delete.h).
 *
 * An occurrence is an IL manager: a fixed operation, index, indirection or
 * library call over leaves is replaced whole by a read of the temporary; in
 * a sum, product, maximum or minimum chain only the candidate's two terms
 * (or its single reciprocal) leave the chain, the temporary joins it on the
 * side that keeps the chain's value, and the chain's tree is rebuilt from
 * its term lists.  The computation the temporary holds is canonical: for a
 * pair with one inverse term a - b (a / b), or b - a when most occurrences
 * carry the minus, so that one temporary serves a - b and b - a.
 */
#include "MOPT/ENGINE/engine_delete.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/ENGINE/engine_memory.h"
#include "MOPT/ENGINE/engine_table.h"
#include "MOPT/algebra.h"
#include "MOPT/mopt_utility.h"
#include "MilGen/bit_region.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

// Rewrites the occurrences of one numbered subexpression as reads of a temporary and puts the
// computation where the records ask for it. deleteSubexpression drives the work: the records
// choose the statements, deleteAddExpression or deleteSimpleExpression rewrites an occurrence and
// hands back its detached computation, and a stack keeps those trees for the saving and inserted
// assignments. Tags for the rewritten occurrences are collected meanwhile and taken out of the
// records at the end. Trees that were not reused move to this list, which outlives the single
// subexpression and is emptied by freeDeleteILlist.
LinkManager* deleteILlist = nullptr;

namespace {

ChainBody* chain_of(const ILmanager* m) { return (ChainBody*)m->body; }

// Links are set both ways, from operator to operand and back, so the operands should already be
// cut from their former tree. A null second operand makes a unary node, as for IL_MINUS.
ILNode* new_operation(int32_t kind, uint32_t attribute, uint32_t type_code, ILNode* first, ILNode* second)
{
    ILNode* n = IL_NewNode(kind);
    IL_SetNodeType(n, attribute, type_code);
    IL_SetOp(n, 1, first);
    IL_SetParent(first, n);
    if (second) {
        IL_SetOp(n, 2, second);
        IL_SetParent(second, n);
    }
    return n;
}

int32_t chain_kind(int32_t type, const char* text)
{
    switch (type) {
    case IL_TYPE_SUM:
        return IL_ADD;
    case IL_TYPE_PRODUCT:
        return IL_MUL;
    case IL_TYPE_MAX:
        return IL_MAX;
    case IL_TYPE_MIN:
        return IL_MIN;
    default:
        ENGINE_ERROR(text);
    }
}

bool float_kind(const ILNode* n) { return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_FLOAT; }

// The last list entry may be a statement head, whose first operand is the statement itself.
// Callers get the statement in either case, and null for an empty block.
ILNode* last_stmt_of(const BBlock* b)
{
    if (!b->Stmt || !IL_ListLast(b->Stmt)) return nullptr;
    ILNode* h = IL_ListLast(b->Stmt);
    return IL_Kind(h) == IL_STMT_HEAD || IL_Kind(h) == IL_LIL_STMT_HEAD ? IL_Op(h, 1) : h;
}

} // namespace

/* --- the subtree stack and the delete list ---------------------------------- */

SubtreeStack* newSubtreeStack(void)
{
    auto* s = (SubtreeStack*)MoptEngine::calloc(1, sizeof(SubtreeStack));
    s->subtrees = newLinkManager(nullptr);
    return s;
}

void pushSubtreeStack(SubtreeStack* stack, ILNode* subtree)
{
    if (!stack) ENGINE_ERROR("mopt pushSubtreeStack : stack is null.");
    if (!subtree) ENGINE_ERROR("mopt pushSubtreeStack : subtree is null.");
    addHeadLink(stack->subtrees, subtree);
    // The first tree pushed is remembered apart from the list, because popSubTreeStack copies it
    // once the list has run dry.
    if (!stack->first) stack->first = subtree;
}

ILNode* popSubTreeStack(SubtreeStack* stack)
{
    if (!stack) ENGINE_ERROR("mopt popSubTreeStack : stack is null. ");
    // A tree can stand in one place only. With two trees pushed and three pops, the first two pops
    // return the trees themselves, latest first, and the third returns a copy of the tree pushed
    // first, although that tree has been handed out by then.
    if (!stack->subtrees->head) {
        if (!stack->first) ENGINE_ERROR("mopt popSubTreeStack : orignali is null.");
        return IL_CopyTree(stack->first);
    }
    stack->subtrees->current = stack->subtrees->head;
    auto* t = (ILNode*)deleteLink(stack->subtrees);
    if (!t) ENGINE_ERROR("mopt popSubtreeStack :can not get subtree.");
    return t;
}

void moveSubtreeToDeleteList(SubtreeStack* stack)
{
    if (!stack) ENGINE_ERROR("mopt moveSubtreeToDeleteList : stack is null.:");
    // The remaining trees change owner to deleteILlist and stay alive; only the list and the stack
    // are released here, so the stack must not be used again.
    for (LinkElement* e = stack->subtrees->head; e; e = e->next) zz_addLink(deleteILlist, e->object);
    freeLink(stack->subtrees);
    MoptEngine::free(stack);
}

void freeDeleteILlist(void)
{
    if (!deleteILlist) ENGINE_ERROR("mopt freeDeleteILlist : deleteILlist is null.");
    for (LinkElement* e = deleteILlist->head; e; e = e->next) {
        auto* t = (ILNode*)e->object;
        // Dependences are dropped while the tree still exists, since the call takes the tree as
        // its input.
        Delete_Dependences_Of_Tree(t);
        IL_FreeTree(t);
    }
    clearLink(deleteILlist);
    freeLink(deleteILlist);
    deleteILlist = nullptr;
}

/* --- re-analysis --------------------------------------------------------------- */

void registerNodeToReanalyze(ILNode* n)
{
    // Kinds without a data-flow object, such as constants and operators, pass silently. An IL_TEMP
    // node is an error, so a tree handed over for re-analysis must not hold one.
    switch (IL_Kind(n)) {
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_OPT_REG:
        if (Object* o = Get_Object_Of_Node(n)) RegisterObjectToReanalyze(o);
        break;
    case IL_TEMP:
        ENGINE_ERROR("mopt registerNodeToReanalyze:invalid node");
    default:
        break;
    }
}

void moptRegisterTreeToReanalyze(ILNode* tree)
{
    if (!tree) ENGINE_ERROR("mopt registerTreeToReanalyze : tree is null.");
    IL_WalkTreePreOrder(tree, registerNodeToReanalyze);
}

/* --- records -------------------------------------------------------------------- */

bool minusIsMinority(int32_t number)
{
    const BBmanager* r = zz_subexpressionIDtoBB(number);
    // A tie counts as minority and the division rounds down: 2 minus occurrences of 4 still give
    // true, 2 of 3 give false. makeSubexpression and insertTmpILmanager both ask here, so the
    // temporary's orientation and its side in the chain agree only while these counts stay
    // unchanged.
    return r->minusCount <= r->occurrenceCount / 2;
}

Object* newTmpObjectForILmanager(const ILmanager* m) { return Create_Temp_Object(IL_GetNodeType(getOpNode(m))); }

// Must run before the occurrence leaves its tree, because the block and the statement head are
// looked up from the operation node. If an equal tag is already listed the new one is freed, so
// that the same occurrence is not subtracted twice.
void addDeleteTag(LinkManager* tags, ILmanager* m, uint8_t minus)
{
    ILNode* n = getOpNode(m);
    const BBlock* b = IL_GetBBlockOfNode(n);
    if (!b || !b->Ext) ENGINE_ERROR("mopt addDeleteTag : BBlock is null\n");
    InfoCarry* tag = newInfoCarry();
    tag->ilManager = m;
    tag->node = n;
    tag->stmtHead = IL_GetStmtHead(n);
    tag->dfn = b->Ext->DFN_No;
    tag->minus = minus;
    tag->kind = IL_Kind(n);
    if (findLink(tags, tag)) {
        freeInfoCarry(tag);
        return;
    }
    zz_addLink(tags, tag);
}

void subInfoFromBBmanager(int32_t number, LinkManager* tags)
{
    BBmanager* r = zz_subexpressionIDtoBB(number);
    for (LinkElement* e = tags->head; e; e = e->next) {
        auto* tag = (InfoCarry*)e->object;
        if (!subBBmanager(r, tag)) ENGINE_ERROR("mopt subInfoFromBBmanager:can not del.");
        freeInfoCarry(tag);
        // The link stays in the list, but no longer points to the freed carry.
        e->object = nullptr;
    }
}

/* --- chains ------------------------------------------------------------------------ */

ILNode* extractRefPointFromILmanager(ILmanager* chain, const ILNode* operand, uint8_t inverse)
{
    if (!chain) ENGINE_ERROR("mopt extractRefPointFromILmanager:ILmanager is null.");
    if (!operand) ENGINE_ERROR("mopt extractRefPointFromILmanager: RefPoint is null.");
    LinkManager* side = inverse ? chain_of(chain)->inverse : chain_of(chain)->plain;
    side->current = nullptr;
    if (!findLink(side, operand)) ENGINE_ERROR("mopt extractRefPointFromILmanager: not fount.");
    auto* leaf = (ILmanager*)deleteLink(side);
    // The operand node outlives its leaf manager: it is read out and cut from the tree before the
    // manager is disposed of, and then becomes an operand of the new computation.
    ILNode* n = getOpNode(leaf);
    IL_DetachNode(n);
    disposeILmanager(leaf);
    return n;
}

// Cuts the remaining terms loose so that the old operator tree can be freed without them. The
// candidate's own operands are extracted earlier, because that step detaches its node without the
// parent test made here.
void detachChainTerms(ILmanager* chain)
{
    for (LinkManager* side : { chain_of(chain)->plain, chain_of(chain)->inverse })
        for (LinkElement* e = side->head; e; e = e->next) {
            ILNode* n = getOpNode((ILmanager*)e->object);
            if (IL_Parent(n)) IL_DetachNode(n);
        }
}

// Builds the value the temporary will hold. The type comes from the chain's current operator node,
// so this runs before assembleSubexpression replaces that node.
ILNode* makeSubexpression(ILNode* first, ILNode* second, int32_t pattern, ILmanager* chain, int32_t number)
{
    const ILNode* op = chain_of(chain)->node;
    const TypePair t = IL_GetNodeType(op);
    // Without a second operand the candidate is a reciprocal: b turns into 1.0 / b, which needs a
    // floating type.
    if (!second) {
        if (!float_kind(op)) ENGINE_ERROR("mopt makeSubexpression : inverse not real.");
        ILNode* one = MakeFloatConstNode(NodeAttrCode(op), 1.0);
        return new_operation(IL_DIV, t.Attribute, t.TypeCode, one, first);
    }
    switch (pattern) {
    case 0:
    case 3:
        return new_operation(
            chain_kind(chain->type, "mopt makeSubexpression: invalid type."), t.Attribute, t.TypeCode, first, second);
    case 1:
    case 2: {
        int32_t kind;
        if (chain->type == IL_TYPE_SUM)
            kind = IL_SUB;
        else if (chain->type == IL_TYPE_PRODUCT)
            kind = IL_DIV;
        else
            ENGINE_ERROR("mopt makeSubexpression: invalid type.");
        // For the pair a, b the result is a - b, or b - a once the minus occurrences outnumber the
        // others. In a product where every occurrence divides by a and multiplies by b, a = 2 and
        // b = 6 give a temporary of 6 / 2 = 3.
        if (!minusIsMinority(number)) return new_operation(kind, t.Attribute, t.TypeCode, second, first);
        return new_operation(kind, t.Attribute, t.TypeCode, first, second);
    }
    default:
        ENGINE_ERROR("mopt makeSubxpression : invalid pattern.");
    }
}

// Picks the side on which the temporary reproduces the two removed terms. Take x - a + b, pattern
// 2, with x = 10, a = 3, b = 1 and minus in the minority: the temporary holds a - b = 2 and joins
// the inverse terms, and 10 - 2 = 8 as before. In pattern 3 both terms are inverse, so their sum
// or product is subtracted or divided out as a whole.
void insertTmpILmanager(ILmanager* chain, ILmanager* tmp, int32_t pattern, int32_t number)
{
    if (!chain) ENGINE_ERROR("mopt insertTmpILmanager : ILmanager null.");
    if (!tmp) ENGINE_ERROR("mopt insertTmpILmanager : tmp_manager null.");
    bool plain;
    switch (pattern) {
    case 0:
    case 4:
        plain = true;
        break;
    case 3:
        plain = false;
        break;
    case 1:
        plain = minusIsMinority(number);
        break;
    case 2:
        plain = !minusIsMinority(number);
        break;
    default:
        ENGINE_ERROR("mopt insertTmpILmanager : invalid pattern.");
    }
    zz_addLink(plain ? chain_of(chain)->plain : chain_of(chain)->inverse, tmp);
}

// Folds the terms from the left, so a, b, c becomes (a + b) + c. A single term comes back bare,
// without an operator, and an empty list gives null. The terms must have been detached before,
// since new operators become their parents here.
ILNode* assembleRefPoint(ILmanager* chain, LinkManager* terms, uint32_t attribute, uint32_t type_code)
{
    ILNode* top = nullptr;
    for (LinkElement* e = terms->head; e; e = e->next) {
        ILNode* n = getOpNode((ILmanager*)e->object);
        if (!top) {
            top = n;
            continue;
        }
        top = new_operation(
            chain_kind(chain->type, "mopt assembleRefPoint: invalid type."), attribute, type_code, top, n);
        chain_of(chain)->node = top;
    }
    return top;
}

ILNode* assembleSubexpression(ILmanager* chain)
{
    ChainBody* c = chain_of(chain);
    // The type is copied first, because assembleRefPoint overwrites the chain's node while it
    // folds.
    const TypePair t = IL_GetNodeType(c->node);
    ILNode* p = assembleRefPoint(chain, c->plain, t.Attribute, t.TypeCode);
    ILNode* n = assembleRefPoint(chain, c->inverse, t.Attribute, t.TypeCode);
    ILNode* top;
    const int32_t kind = chain->type == IL_TYPE_SUM ? IL_SUB : IL_DIV;
    if (p && n) {
        top = new_operation(kind, t.Attribute, t.TypeCode, p, n);
    } else if (p) {
        top = p;
    } else if (n) {
        // Only inverse terms are left: - b - c becomes -(b + c), and a product of divisors b and c
        // becomes 1.0 / (b * c).
        if (chain->type == IL_TYPE_SUM) {
            top = new_operation(IL_MINUS, t.Attribute, t.TypeCode, n, nullptr);
        } else {
            ILNode* one = MakeFloatConstNode(NodeAttrCode(c->node), 1.0);
            top = new_operation(IL_DIV, t.Attribute, t.TypeCode, one, n);
        }
    } else {
        ENGINE_ERROR("mopt assembleSubexpression: child is empty.");
    }
    c->node = top;
    return top;
}

/* --- rewriting one occurrence -------------------------------------------------------- */

ILNode* deleteSimpleExpression(ILmanager* m, Object* tmp, LinkManager* analysis, LinkManager* tags)
{
    ILNode* ref = Make_Ref_Node_Of_Object(tmp, REF_USE);
    ILNode* op = getOpNode(m);
    const TypePair t = IL_GetNodeType(op);
    IL_SetNodeType(ref, t.Attribute, t.TypeCode);
    addDeleteTag(tags, m, 0);
    // The swap puts the read into the tree and leaves op as a detached computation for the caller.
    // The tag had to be taken before it, while op still had its statement and block.
    IL_SwapNodes(op, ref);
    Register_RefPoints_Of_Tree(ref);
    makeLeafILmanager(m, ref);
    // m is a leaf from here on, so the parent is the next place where the rewritten expression can
    // be analyzed.
    addAnalyzeIL(analysis, m->parent);
    return op;
}

ILNode* deleteAddExpression(ILmanager* chain, int32_t number, Object* tmp, LinkManager* analysis, LinkManager* tags)
{
    // Such a chain has no other terms to rebuild, so it is replaced whole like a fixed operation.
    if (isSingleInverseChain(chain)) return deleteSimpleExpression(chain, tmp, analysis, tags);
    ChainBody* c = chain_of(chain);
    ILNode* ref = Make_Ref_Node_Of_Object(tmp, REF_USE);
    if (!c->candidates || !findSameNumCandidate(c->candidates, number))
        ENGINE_ERROR("mopt deleteAddExpression : candidate not found.");
    auto* cand = (Candidate*)deleteLink(c->candidates);
    /* the tag names the occurrence as the table knows it: the chain, its
     * statement and its block, before the chain changes */
    addDeleteTag(tags, chain, cand->firstInverse);
    // In a + x - b with the candidate a, b the plain terms a, x and the inverse term b shrink to
    // the plain term x. The temporary for a - b then joins x, and the chain is rebuilt as the sum
    // of the two.
    ILNode* first = extractRefPointFromILmanager(chain, cand->first, cand->firstInverse);
    ILNode* second = cand->second ? extractRefPointFromILmanager(chain, cand->second, cand->secondInverse) : nullptr;
    detachChainTerms(chain);
    const int32_t pattern = cand->second ? inversePattern(cand->firstInverse, cand->secondInverse) : 4;
    ILmanager* leaf = zz_newILmanager(chain, IL_TYPE_LEAF);
    ((LeafBody*)leaf->body)->node = ref;
    const TypePair t = IL_GetNodeType(c->node);
    IL_SetNodeType(ref, t.Attribute, t.TypeCode);
    insertTmpILmanager(chain, leaf, pattern, number);
    ILNode* computation = makeSubexpression(first, second, pattern, chain, number);
    // assembleSubexpression overwrites c->node, so the old top is kept here to be swapped out and
    // freed.
    ILNode* old = c->node;
    ILNode* rebuilt = assembleSubexpression(chain);
    IL_SwapNodes(old, rebuilt);
    IL_FreeTree(old); /* only operator nodes are left in it */
    Register_RefPoints_Of_Tree(rebuilt);
    // When the temporary is the only term left, the chain turns into a leaf and its parent is
    // analyzed instead. Otherwise the shortened chain is analyzed again, as it can still hold
    // pairs.
    if (!c->inverse->head && c->plain->head && c->plain->head == c->plain->tail) {
        makeLeafILmanager(chain, ref);
        addAnalyzeIL(analysis, chain->parent);
    } else {
        addAnalyzeIL(analysis, chain);
    }
    MoptEngine::free(cand);
    return computation;
}

/* --- insertion ---------------------------------------------------------------------- */

void setOutsideScopeDef(ILNode* n)
{
    if (!n) ENGINE_ERROR("mopt setOutsideScopeDef : node is null.");
    if (IL_Kind(n) != IL_OPT_ID && IL_Kind(n) != IL_OPT_TEMP) return;
    BBlock* b = IL_GetBBlockOfNode(n);
    if (!b) ENGINE_ERROR("mopt setOutsideScopeDef : bblock is null.");
    Object* o = Get_Object_Of_Node(n);
    if (!o) ENGINE_ERROR("mopt setOutsideScopeDef : object is null.");
    // The flag is taken from the state at the block's exit, which suits the nodes that insertStmt
    // places at the end of a block.
    if (RP(n) && Outside_Def_Reaches_BBlock_Exit(b, o)) RP(n)->RefFlagWord |= RF_HasDependenceFromOutside;
}

bool lastStmtIsIF(const BBlock* b)
{
    if (!b) ENGINE_ERROR("mopt lastStmtIsIF : BBlock is null.");
    const ILNode* s = last_stmt_of(b);
    if (!s) return false;
    switch (IL_Kind(s)) {
    case IL_IF:
    case IL_SWITCH:
    case IL_ASSIGNED_GOTO:
    case IL_INFO_LIST:
        return true;
    case IL_RETURN:
        ENGINE_ERROR("mopt lastStmtIsIF: invalid insert point.");
    case IL_WHERE:
        ENGINE_ERROR("mopt lastStmtIsIF: invalid node.");
    default:
        return false;
    }
}

// Answers 1 when the block does not end in a branching statement, an empty block included, so that
// no anchor is needed. Answers 2 when the assignment has to go ahead of that statement. Answers 0
// when the branching statement is itself recorded as a kill: a value computed ahead of it would be
// stale on leaving the block.
int32_t findInsertPosition(BBmanager* r, const BBlock* b)
{
    if (!r) ENGINE_ERROR("mopt findInsertPosition : bbmanager is null.");
    if (!b || !b->Ext) ENGINE_ERROR("mopt findInsertPosition : BBlock is null.");
    if (!lastStmtIsIF(b)) return 1;
    const BBinformation* info = findBBinformation(r, b->Ext->DFN_No);
    if (info && info->statements->tail) {
        const auto* last = (const stmtInformation*)info->statements->tail->object;
        const ILNode* s = last_stmt_of(b);
        if (last->kill && s && IL_GetStmtHead(s) == last->stmt) return 0;
    }
    return 2;
}

bool insertImpossible(BBmanager* r)
{
    if (!r) ENGINE_ERROR("mopt insertImpossible : BBmanager is null.");
    // Without partial redundancy deleteSubexpression inserts nothing, so no block can stand in the
    // way. With it, a true answer tells in advance that insertStmt would raise an error for
    // position 0.
    if (!opt_mopt_partial_redundancy) return false;
    for (LinkElement* e = r->blocks->head; e; e = e->next) {
        const auto* info = (const BBinformation*)e->object;
        if (info->insert && findInsertPosition(r, getBBlockFromDFN(info->dfn)) == 0) return true;
    }
    return false;
}

void insertStmt(BBmanager* r, Object* tmp, int32_t dfn, ILNode* subtree)
{
    if (!tmp) ENGINE_ERROR("mopt insertStmt : tmp_object is null.");
    if (!subtree) ENGINE_ERROR("mopt insertStmt : subtree is null.");
    BBlock* b = getBBlockFromDFN(dfn);
    ILNode* a = MakeAssignToObject(tmp, subtree);
    switch (findInsertPosition(r, b)) {
    case 1:
        BBlock_InsertStmt(nullptr, a, b, 0);
        break;
    case 2: {
        ILNode* last = last_stmt_of(b);
        if (!last) ENGINE_ERROR("mopt insertStmt : BBlock is empty.");
        BBlock_InsertStmt(last, a, b, 1);
        break;
    }
    default:
        ENGINE_ERROR("mopt insertStmt : invalid insertPosition.");
    }
    Register_RefPoints_Of_Tree(a);
    moptRegisterTreeToReanalyze(a);
    // Runs once the assignment is in its block, because setOutsideScopeDef raises an error for a
    // variable node that has none.
    IL_WalkTreePreOrder(subtree, setOutsideScopeDef);
}

/* --- the bit-field prohibitions ------------------------------------------------------ */

namespace {

const DictSymbol* bit_field_symbol(const ILNode* n)
{
    if (!n || IL_Kind(n) != IL_OPT_ID) return nullptr;
    const Object* o = Get_Object_Of_Node(n);
    const DictSymbol* s = o ? o->Symbol : nullptr;
    return s && (s->TypeInfo & TI_IS_BIT_FIELD) ? s : nullptr;
}

} // namespace

bool isOneBitFieldOfRegion(const ILNode* n)
{
    if (!n || IL_Kind(n) != IL_BITFIELD) return false;
    const DictSymbol* s = bit_field_symbol(IL_Op(n, 1));
    // The size can be read as a number of bits, because bit_field_symbol returns only symbols
    // marked as bit-fields.
    return s && s->ByteOrBitSize == 1;
}

bool isGlobalBitRegionLogicOp(const ILNode* n)
{
    if (!n || IL_Kind(n) != IL_BITFIELD || !IsBitRegion(n) || !bit_field_symbol(IL_Op(n, 1))) return false;
    const bool global = Hopt_TreeHasNodeWith(n, [](const ILNode* x) {
        if (!Dflow_IsRefNode(x)) return false;
        const Object* o = Get_Object_Of_Node(x);
        return o && Obj_Is(o, OF_IsGlobalObject);
    });
    if (!global) return false;
    const ILNode* p = IL_ParentThroughLinks(n);
    if (!p) return false;
    const int32_t k = IL_Kind(p);
    // The constant has to be the second operand, so the bit-field counts only as the first: field
    // & 4 qualifies, 4 & field does not.
    return (k == IL_BIT_AND || k == IL_BIT_OR || k == IL_BIT_XOR) && IL_Op(p, 2) && IL_Kind(IL_Op(p, 2)) == IL_CONST;
}

/* --- one subexpression ----------------------------------------------------------------- */

void deleteSubexpression(int32_t number, LinkManager* analysis)
{
    BBmanager* r = zz_subexpressionIDtoBB(number);
    if (opt_mopt_partial_redundancy_prohibit_1bitfield
        && !zz_findCommonParentOfSpecifiedPattern(r, isOneBitFieldOfRegion))
        return;
    if (opt_mopt_kxc_logic_gbr && opt_mopt_partial_redundancy_prohibit_global_bitregion
        && !zz_findCommonParentOfSpecifiedPattern(r, isGlobalBitRegionLogicOp))
        return;
    stmtOccurrence* o = nullptr;
    // Both searches must succeed, passing o along, before the temporary, the tags or the stack
    // exist, so returning here leaves nothing to undo.
    if (!findDelete1st(r, &o) || !findDelete(r, &o)) return;
    LinkManager* tags = newLinkManager(tagMatchFunc);
    SubtreeStack* stack = newSubtreeStack();
    Object* tmp = nullptr;
    ILNode* last = nullptr;
    for (LinkElement* e = r->blocks->head; e; e = e->next) {
        auto* info = (BBinformation*)e->object;
        for (LinkElement* f = info->statements->head; f; f = f->next) {
            auto* s = (stmtInformation*)f->object;
            if (!s->del) continue;
            for (LinkElement* g = s->occurrences->head; g; g = g->next) {
                auto* m = (ILmanager*)((stmtOccurrence*)g->object)->ilManager;
                // The temporary takes its type from the first occurrence rewritten and then serves
                // all the others.
                if (!tmp) tmp = newTmpObjectForILmanager(m);
                if (isChainILtype(m->type))
                    last = deleteAddExpression(m, number, tmp, analysis, tags);
                else if (m->type >= IL_TYPE_INDEX && m->type <= IL_TYPE_LIB_CALL)
                    last = deleteSimpleExpression(m, tmp, analysis, tags);
                else
                    ENGINE_ERROR("mopt deleteSubexpression:invalid type.");
                pushSubtreeStack(stack, last);
            }
            // A save is honoured only in a statement marked for deletion, after its occurrences
            // have been pushed. The pop therefore returns a tree taken from this very statement,
            // and the assignment is anchored on it.
            if (s->save) {
                ILNode* a = MakeAssignToObject(tmp, popSubTreeStack(stack));
                BBlock* b = getBBlockFromDFN(info->dfn);
                BBlock_InsertStmt(s->stmt, a, b, 1);
                Register_RefPoints_Of_Tree(a);
                moptRegisterTreeToReanalyze(a);
            }
        }
    }
    // One removed computation is enough, because occurrences sharing a number have matching leaves
    // and so name the same objects.
    if (last) moptRegisterTreeToReanalyze(last);
    if (opt_mopt_partial_redundancy)
        for (LinkElement* e = r->blocks->head; e; e = e->next) {
            auto* info = (BBinformation*)e->object;
            if (info->insert) insertStmt(r, tmp, info->dfn, popSubTreeStack(stack));
        }
    // The tags are subtracted only now, because the loops above, minusIsMinority and
    // findInsertPosition all rely on the same record while the code is being rewritten.
    subInfoFromBBmanager(number, tags);
    freeLink(tags);
    moveSubtreeToDeleteList(stack);
}
