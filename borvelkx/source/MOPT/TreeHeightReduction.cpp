/*
 * Tree height reduction.  In every statement of the scope each maximal chain
 * of one associative operation (addition and subtraction, multiplication,
 * maximum, minimum) is flattened into its operands, each with its sign, and,
 * when the chain has at least min_height_for_height_reduction + 1 operands,
 * rebuilt by always joining the two lowest operands: a balanced tree of least
 * height (the default), two chains joined at the root (has_two_branches), or
 * groups of height_of_tree whose partial results go to new temporaries
 * (divide_branch).  permutation_level says which types may be re-associated:
 * 1 integers and pointers, 2 also floating and complex types.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "ConstFold/constant_folding.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/ENGINE/engine_memory.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"

namespace {

// The kinds are the chain families. Subtraction and negation belong to TH_ADDITIVE because each
// operand carries its own sign; TH_OTHER marks a node that is never flattened and serves as an
// operand only.
enum { TH_ADDITIVE = 0, TH_MULTIPLICATIVE = 1, TH_MAXIMUM = 2, TH_MINIMUM = 3, TH_OTHER = 4 };
// Height given to the use of a group's temporary. As long as real operands stay lower than this,
// pickMinStepTreeHeight hands them all out before any temporary, so the first groups consist of
// original operands.
constexpr int32_t kTemporaryHeight = 10000;

// One record per visited node. After merging, children holds the operands of the whole chain, not
// just the two of node. height counts operation steps from the leaves, and minus says that the
// parent subtracts this operand. The child pointers do not own anything.
struct TreeHeight {
    int32_t kind;
    ILNode* node;
    int32_t height = 0;
    std::vector<TreeHeight*> children;
    bool minus = false;
};

// Owns every record. The unique_ptr keeps a record's address fixed while the vector grows, which
// the raw pointers in children and in the recursion depend on.
std::vector<std::unique_ptr<TreeHeight>> records; /* released at the end of a statement */
bool treeHeightChanged = false;

[[noreturn]] void plain_error(int line, const char* text) { LogicalError("MOPT/HeightReduction", line, 1, text, nullptr); }

bool ableToChange(const ILNode* n)
{
    if (!n)
        ENGINE_ERROR("mopt ableToChange : node is null.");
    if (FoldPermutationLevel() <= 0)
        return false;
    /* Address arithmetic keeps its shape: LIL generation takes the first
     * operand of a pointer sum as its base, and a pointer difference is not
     * a sum of its operands.  Nor is an operation of operands of another
     * type than its own re-associated. */
    const int32_t code = NodeAttrCode(n);
    if (code == ATTR_POINTER)
        return false;
    // Negation has a single operand, so only that one is compared; a missing operand also rules
    // the node out.
    for (int32_t i = 1; i <= (IL_Kind(n) == IL_MINUS ? 1 : 2); ++i)
        if (!IL_Op(n, i) || NodeAttrCode(IL_Op(n, i)) != code)
            return false;
    switch (Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode)) {
    case 1:
        return true;
    case 5:
    case 7:
        return FoldPermutationLevel() >= 2;
    default:
        /* void, strings, structures, fixed point and accumulators keep
         * their order */
        return false;
    }
}

int32_t getTreeHeightType(const ILNode* n)
{
    if (!n)
        ENGINE_ERROR("mopt getTreeHeightType : il node is empty.");
    int32_t kind;
    switch (IL_Kind(n)) {
    case IL_ADD:
    case IL_SUB:
    case IL_MINUS:
        kind = TH_ADDITIVE;
        break;
    case IL_MUL:
        kind = TH_MULTIPLICATIVE;
        break;
    case IL_MAX:
        kind = TH_MAXIMUM;
        break;
    case IL_MIN:
        kind = TH_MINIMUM;
        break;
    default:
        return TH_OTHER;
    }
    return ableToChange(n) ? kind : TH_OTHER;
}

// Height that a node adds to its highest child. Argument and parameter nodes merely pass a height
// through, whereas anything else counts one step, even a leaf, so a plain variable has height 1.
int32_t getOperationStep(const ILNode* n)
{
    if (!n)
        ENGINE_ERROR("mopt getOperationStep: node null.");
    switch (IL_Kind(n)) {
    case IL_ARG:
    case IL_ARG_LIST:
    case IL_PARAM:
    case IL_PARAM_LIST:
        return 0;
    default:
        return 1;
    }
}

TreeHeight* newTreeHeight(ILNode* n)
{
    if (!n)
        ENGINE_ERROR("mopt newTreeHeight : tree is null.");
    records.push_back(std::make_unique<TreeHeight>());
    TreeHeight* t = records.back().get();
    t->kind = getTreeHeightType(n);
    t->node = n;
    return t;
}

bool parenthesized(const ILNode* n) { return (IL_GetNodeType(n).TypeCode & TYPECODE_PARENTHESIZED) != 0; }

bool ableToMergeTreeHeight(const TreeHeight* parent, const TreeHeight* son)
{
    if (!parent)
        ENGINE_ERROR("mopt ableToMergeTreeHeight : parent is null.");
    if (!son)
        ENGINE_ERROR("mopt ableToMergeTreeHeight : son is null.");
    return son->kind == parent->kind && son->kind != TH_OTHER &&
           (MoptDisbracketAt(parent->node) || !parenthesized(parent->node));
}

// Pushes a minus sign down to the operands when a subtracted chain is dissolved: in a - (b - c)
// the son holds b and -c, which become -b and c, giving a - b + c.
void changeTreeHeightMinus(TreeHeight* t)
{
    if (!t)
        ENGINE_ERROR("mopt changeTreeHeightMinus : parent is null.");
    for (TreeHeight* c : t->children)
        c->minus = !c->minus;
}

// Takes the operands of mergeable sons into the parent's list, in their old order. One level is
// enough because the walk works bottom up and each son has already absorbed its own sons. Returns
// whether anything was merged.
bool mergeTreeHeight(TreeHeight* parent)
{
    if (!parent)
        ENGINE_ERROR("mopt mergeTreeHeight : parent is null.");
    std::vector<TreeHeight*> merged;
    bool any = false;
    for (TreeHeight* c : parent->children) {
        if (!c)
            ENGINE_ERROR("mopt mergeTreeHeight : child is null.");
        if (ableToMergeTreeHeight(parent, c)) {
            if (c->minus)
                changeTreeHeightMinus(c);
            merged.insert(merged.end(), c->children.begin(), c->children.end());
            c->children.clear();
            any = true;
        } else {
            merged.push_back(c);
        }
    }
    parent->children = std::move(merged);
    return any;
}

// Least height reachable for the chain, computed on numbers alone so that the tree stays untouched
// if nothing can be gained. Four operands of height 1 with step 1 go from {1,1,1,1} to {2,1,1},
// {2,2} and {3}, while the chain ((a+b)+c)+d has height 4.
int32_t calculateTreeHeight(const TreeHeight* t)
{
    if (!t)
        ENGINE_ERROR("mopt calculateTreeHeight : parent is null.");
    if (t->children.size() <= 2)
        ENGINE_ERROR("mopt calculateTreeHeight: few child.");
    std::vector<int32_t> h;
    for (const TreeHeight* c : t->children) {
        if (!c)
            ENGINE_ERROR("mopt calculateTreeHeight : child is null.");
        h.push_back(c->height);
    }
    const int32_t step = getOperationStep(t->node);
    while (h.size() > 1) {
        std::sort(h.begin(), h.end());
        // After sorting, h[1] is the higher of the two lowest, so it determines the height of
        // their join. The last entry fills the freed slot, and the next round sorts again.
        h[0] = h[1] + step;
        h[1] = h.back();
        h.pop_back();
    }
    return h[0];
}

// Cuts the operands loose from the old operation nodes. This has to precede the rebuild: the
// operands get new parents, and replaceTree frees the old tree, which must no longer contain them.
void extracTreeHeightChild(TreeHeight* t)
{
    if (!t)
        ENGINE_ERROR("mopt extracTreeHeightChild : parent is null.");
    for (TreeHeight* c : t->children) {
        if (!c)
            ENGINE_ERROR("mopt extracTreeHeightChild : child is null.");
        if (!c->node)
            ENGINE_ERROR("mopt extractTreeHeight:son null.");
        IL_DetachNode(c->node);
    }
}

// Removes and returns the lowest record, or null once the list is empty, which ends the callers'
// loops. The strict comparison gives ties to the earliest entry, so operands of equal height leave
// in list order.
TreeHeight* pickMinStepTreeHeight(std::vector<TreeHeight*>* list)
{
    if (list->empty())
        return nullptr;
    size_t best = 0;
    for (size_t i = 1; i < list->size(); ++i) {
        if (!(*list)[i])
            ENGINE_ERROR("mopt pickMinStepTreeHeight : child is null.");
        if ((*list)[i]->height < (*list)[best]->height)
            best = i;
    }
    TreeHeight* t = (*list)[best];
    list->erase(list->begin() + (std::ptrdiff_t)best);
    return t;
}

// The new node takes the type of the old one without the parenthesis bit, since the brackets of
// the source do not describe the regrouped operation.
ILNode* newOperationNodeLike(int32_t kind, const ILNode* like)
{
    ILNode* n = IL_NewNode(kind);
    const TypePair t = IL_GetNodeType(like);
    IL_SetNodeType(n, t.Attribute, t.TypeCode & ~TYPECODE_PARENTHESIZED);
    return n;
}

// Joins two operands and returns a record for the result, whose sign may still be pending. With a
// and b both negative the node is a + b and minus stays set for the next join; with only a
// negative the operands are swapped to form b - a, and the sign is used up.
TreeHeight* makeOperationNode(TreeHeight* a, TreeHeight* b, const TreeHeight* chain)
{
    int32_t kind = IL_Kind(chain->node);
    bool minus = false;
    TreeHeight* first = a;
    TreeHeight* second = b;
    if (chain->kind == TH_ADDITIVE) {
        if (a->minus == b->minus) {
            kind = IL_ADD;
            minus = a->minus;
        } else {
            kind = IL_SUB;
            if (a->minus)
                std::swap(first, second);
        }
    } else if (a->minus || b->minus) {
        ENGINE_ERROR("mopt makeOperationNode : son minus is true.");
    }
    ILNode* n = newOperationNodeLike(kind, chain->node);
    IL_SetOp(n, 1, first->node);
    IL_SetParent(first->node, n);
    IL_SetOp(n, 2, second->node);
    IL_SetParent(second->node, n);
    TreeHeight* r = newTreeHeight(n);
    r->kind = chain->kind;
    // Same formula as in calculateTreeHeight, so the default rebuild reaches the height computed
    // there.
    r->height = std::max(a->height, b->height) + getOperationStep(chain->node);
    r->minus = minus;
    return r;
}

// Joins the two lowest operands and returns the result to the list until one record remains. For
// a, b, c, d of equal height this makes a+b, then c+d, then (a+b)+(c+d).
TreeHeight* assembleTreeHeightChild(TreeHeight* t)
{
    TreeHeight* a = pickMinStepTreeHeight(&t->children);
    if (!a)
        ENGINE_ERROR("mopt assembleTreeHeightChild : invalid.");
    while (TreeHeight* b = pickMinStepTreeHeight(&t->children)) {
        t->children.push_back(makeOperationNode(a, b, t));
        a = pickMinStepTreeHeight(&t->children);
    }
    return a;
}

// Deals the operands alternately to two chains, lowest first. Five operands p, q, r, s, u of equal
// height give (p+r)+u and q+s, which the last join combines. At least two operands are required.
TreeHeight* assembleTreeHeightChildForFpppp(TreeHeight* t)
{
    TreeHeight* a = pickMinStepTreeHeight(&t->children);
    TreeHeight* b = pickMinStepTreeHeight(&t->children);
    if (!a || !b)
        ENGINE_ERROR("mopt assembleTreeHeightChildForFpppp : invalid.");
    while (TreeHeight* c = pickMinStepTreeHeight(&t->children)) {
        a = makeOperationNode(a, c, t);
        if (TreeHeight* d = pickMinStepTreeHeight(&t->children))
            b = makeOperationNode(b, d, t);
    }
    return makeOperationNode(a, b, t);
}

TreeHeight* divideTreeHeight(TreeHeight* t)
{
    const int32_t h = opt_mopt_height_of_tree;
    if (h <= 0)
        plain_error(__LINE__, "演算木の高さの指定が不正。");
    const int32_t n = (int32_t)t->children.size();
    // Rounded up, so that no group needs more than height_of_tree joins. With 10 operands and a
    // height of 2 there are 4 groups, of 3, 3, 2 and 2 operands, that is 2, 2, 1 and 1 joins.
    const int32_t groups = (n + h) / (h + 1);
    const int32_t per = n / groups;
    const int32_t extra = n % groups;
    // The group number wraps around, so later rounds, which join the temporaries themselves, reuse
    // the same sizes.
    auto joins_of = [&](int32_t group) { return (group % groups < extra ? per + 1 : per) - 1; };
    // The old root still hangs in the statement until replaceTree runs, so it can locate the
    // statement although its operands are already detached.
    ILNode* at = t->node; /* the temporaries go before its statement */
    BBlock* block = IL_GetBBlockOfNode(at);
    TreeHeight* a = pickMinStepTreeHeight(&t->children);
    if (!a)
        plain_error(__LINE__, "演算木が見つからない。");
    int32_t group = 0;
    int32_t joins = 0;
    while (TreeHeight* b = pickMinStepTreeHeight(&t->children)) {
        a = makeOperationNode(a, b, t);
        // The group is not full yet and a keeps growing. If the operands run out here, the
        // unfinished group is returned as an expression without a temporary.
        if (++joins < joins_of(group))
            continue;
        Object* temp = Create_Temp_Object(IL_GetNodeType(a->node));
        ILNode* assign = MakeAssignToObject(temp, a->node);
        BBlock_InsertStmt(at, assign, block, 1);
        Register_RefPoints_Of_Tree(assign);
        TreeHeight* use = newTreeHeight(Make_Ref_Node_Of_Object(temp, REF_USE));
        use->kind = TH_OTHER;
        use->height = kTemporaryHeight;
        // The temporary holds the group's value without its pending sign, so the sign moves to the
        // use: for -a - b it stores a + b and the use is subtracted.
        use->minus = a->minus;
        t->children.push_back(use);
        a = pickMinStepTreeHeight(&t->children);
        if (!a)
            plain_error(__LINE__, "演算木が見つからない。");
        ++group;
        joins = 0;
    }
    return a;
}

/* The rebuilt tree f takes the place of the chain's old root. */
void replaceTree(TreeHeight* t, TreeHeight* f)
{
    ILNode* root = f->node;
    // The sign survives to the root only when every operand was negative, as in -a - b - c, which
    // becomes -(a + b + c).
    if (f->minus) {
        ILNode* neg = newOperationNodeLike(IL_MINUS, t->node);
        IL_SetOp(neg, 1, root);
        IL_SetParent(root, neg);
        root = neg;
    }
    ILNode* old = t->node;
    // The new root must be in place before the old one is freed. With its operands detached, the
    // old tree consists only of the chain's former operation nodes.
    IL_SwapNodes(old, root);
    IL_FreeTree(old);
    t->node = root;
    t->children.clear();
}

// Rebuilds the chain if the options and its size call for it, and returns whether the tree
// changed. Two operands allow only one grouping. A rebuilt record is left with an empty list, so a
// second call on it does nothing.
bool reconstructTreeHeight(TreeHeight* t)
{
    if (!t)
        ENGINE_ERROR("mopt reconstructTreeHeight : table is null.");
    if (t->kind == TH_OTHER || t->children.size() <= 2)
        return false;
    const int32_t n = (int32_t)t->children.size();
    if (n - 1 < opt_mopt_min_height_for_height_reduction)
        return false;
    TreeHeight* f;
    if (opt_mopt_divide_branch) {
        if (opt_mopt_height_of_tree <= 0)
            plain_error(__LINE__, "演算木の高さの指定が不正。");
        extracTreeHeightChild(t);
        f = divideTreeHeight(t);
    } else if (opt_mopt_has_two_branches) {
        extracTreeHeightChild(t);
        f = assembleTreeHeightChildForFpppp(t);
    } else {
        const int32_t ideal = calculateTreeHeight(t);
        // The chain already has its least height and keeps its present shape.
        if (ideal == t->height)
            return false;
        if (ideal > t->height)
            ENGINE_ERROR("mopt reconstructTreeHeight:real step less than ideal.");
        extracTreeHeightChild(t);
        f = assembleTreeHeightChild(t);
        // Enclosing operations compute their own height from this value, so they must see the
        // reduced one.
        t->height = ideal;
    }
    replaceTree(t, f);
    treeHeightChanged = true;
    return true;
}

TreeHeight* zz_treeHeightWalk(ILNode* n);

// Handles a node that cannot belong to a chain. A chain below it cannot merge any further upward,
// so each child is rebuilt here, and its height is read only afterwards.
TreeHeight* treeHeightWalkOther(ILNode* n)
{
    if (!n)
        ENGINE_ERROR("mopt treeHeightWalkOther : current is null.");
    int32_t highest = 0;
    auto visit = [&highest](ILNode* c) {
        if (!c)
            return;
        TreeHeight* r = zz_treeHeightWalk(c);
        reconstructTreeHeight(r);
        highest = std::max(highest, r->height);
    };
    if (!IL_HasWalkableShape(n)) ENGINE_ERROR("zz_treeHeightWalk : inconsistent node children.");
    /* a list's next element is fetched first: a rebuild replaces the current one */
    IL_ForEachChild(n, visit);
    TreeHeight* t = newTreeHeight(n);
    t->kind = TH_OTHER;
    t->height = highest + getOperationStep(n);
    return t;
}

// Walks the tree bottom up and returns the record of n, or null for a null node. A chain is
// returned flattened but not rebuilt, because only the caller knows whether it continues in the
// parent.
TreeHeight* zz_treeHeightWalk(ILNode* n)
{
    if (!n)
        return nullptr;
    if (getTreeHeightType(n) == TH_OTHER)
        return treeHeightWalkOther(n);
    TreeHeight* t = newTreeHeight(n);
    TreeHeight* l = zz_treeHeightWalk(IL_Op(n, 1));
    if (!l)
        plain_error(__LINE__, "node is NULL.");
    // An operand of another kind ends its own chain here and is rebuilt before its height is used.
    // One of the same kind is left alone so that its operands can still merge into t.
    if (l->kind != t->kind)
        reconstructTreeHeight(l);
    t->children.push_back(l);
    int32_t height = l->height;
    if (IL_Kind(n) == IL_MINUS) {
        l->minus = true;
    } else {
        TreeHeight* r = zz_treeHeightWalk(IL_Op(n, 2));
        if (!r)
            plain_error(__LINE__, "node is NULL.");
        if (r->kind != t->kind)
            reconstructTreeHeight(r);
        if (IL_Kind(n) == IL_SUB)
            r->minus = true;
        t->children.push_back(r);
        height = std::max(height, r->height);
    }
    t->height = height + getOperationStep(n);
    // The signs must be set by now, since merging distributes a son's minus over its operands.
    mergeTreeHeight(t);
    return t;
}

// Processes one statement. Reference points are registered again only if some chain was rebuilt,
// and clearing the records invalidates every TreeHeight pointer of this statement.
void treeHeightReductionForStmt(ILNode* stmt)
{
    treeHeightChanged = false;
    TreeHeight* t = zz_treeHeightWalk(stmt);
    if (!t)
        plain_error(__LINE__, "table is NULL.");
    reconstructTreeHeight(t);
    if (treeHeightChanged)
        Register_RefPoints_Of_Tree(stmt);
    records.clear();
}

} // namespace

void TreeHeightReduction(void)
{
    if (!current_scope)
        return;
    // The deferred update and the engine's memory block enclose the whole pass and are closed in
    // reverse order.
    Dflow_Begin_Deferred_Update();
    MoptEngine::initialMemoryBlock();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        if (!b->Stmt)
            continue;
        for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
            // Fetched before the statement is processed, because the rebuild may insert
            // assignments to temporaries into the same list.
            ILNode* next = IL_NextElement(h);
            if (ILNode* s = IL_Op(h, 1))
                treeHeightReductionForStmt(s);
            h = next;
        }
    }
    MoptEngine::deleteMemoryBlock();
    Dflow_End_Deferred_Update();
}

// Entry point for a single statement, with the same bracketing as the pass over the scope; a null
// statement is ignored.
void TreeHeightReductionOfStmt(ILNode* stmt)
{
    if (!stmt)
        return;
    Dflow_Begin_Deferred_Update();
    MoptEngine::initialMemoryBlock();
    treeHeightReductionForStmt(stmt);
    MoptEngine::deleteMemoryBlock();
    Dflow_End_Deferred_Update();
}
