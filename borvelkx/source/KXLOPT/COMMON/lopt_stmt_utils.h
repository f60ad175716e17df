/*
 * Statement questions of the peephole passes: the operand a two-address
 * instruction overwrites, whether an assignment is in that form, the
 * required register of a reference leaf, stores, slide variables, and the
 * order of two statements in their block.
 */
#ifndef BORVELKX_KXLOPT_COMMON_LOPT_STMT_UTILS_H
#define BORVELKX_KXLOPT_COMMON_LOPT_STMT_UTILS_H

#include <cstdint>
#include <unordered_map>

struct BBlock;
struct ILNode;

/* Same Object, or the same nonzero required register. */
int32_t isSameVariableOrRegister(const ILNode* a, const ILNode* b);
/* The operand is the one its operation's two-address form overwrites, and it
 * names what the assignment's destination names. */
int32_t isFirstOperandSameAsDest(const ILNode* operand);
/* The assignment's source operation is in two-address form with its
 * destination. */
int32_t isTwoAddressAssign(const ILNode* statement);
/* The overwritten source operand of an assignment (the first, for a
 * multiply-add the third), or null for another operation or statement. */
ILNode* getFirstSourceOfAssign(const ILNode* statement);
/* The required register code of a LIL_OPT_ID, LIL_OPT_TEMP or OPT_REG leaf;
 * 0 for every other node (a plain REG leaf too). */
int32_t getRequiredRegNoOfOptLeaf(const ILNode* node);
/* The node hangs directly under an assignment whose destination is a STORE
 * (the stored value, or the STORE itself). */
int32_t isStoreAssignOperand(const ILNode* node, const ILNode* unused = nullptr);
/* A LIL_OPT_ID or LIL_OPT_TEMP that the software pipeliner placed in a slide
 * register.  No pass places variables in slide registers yet, so no leaf is
 * one. */
int32_t isSlideLeaf(const ILNode* leaf);
/* Some leaf of the tree (may be null) is a slide leaf. */
int32_t treeHasSlideVariable(const ILNode* tree);
/* The statement of node a comes before the statement of node b in their
 * block (false for one statement, or for statements of two blocks). */
bool isStmtBeforeInBlock(const ILNode* a, const ILNode* b);
/* The same question for a pass that asks it for many pairs of one long
 * block: a list is numbered once, when one of its heads is first asked
 * about, and the pass calls forget() before it inserts or deletes a
 * statement (the head of a deleted statement comes back from the node
 * allocator as the head of one inserted later, which would keep the old
 * statement's place). */
class StmtOrderIndex {
public:
    bool before(const ILNode* a, const ILNode* b);
    void forget() { places_.clear(); }

private:
    struct Place {
        const ILNode* first;
        int64_t index;
    };
    const Place& place_of(const ILNode* head);
    std::unordered_map<const ILNode*, Place> places_;
};
/* The statement (the operand of the statement head) that node n is part of;
 * null for a null node or one outside a statement. */
ILNode* stmtOfNode(const ILNode* n);
/* The first statement of a LIL block; null for an empty block or one whose
 * statements are not a LIL list. */
ILNode* firstStmtOf(const BBlock* b);

/* A new reference leaf of reg_model's OPT_REG register and part (a
 * definition when define), typed as type_model, or as reg_model when none. */
ILNode* newRegisterLeafLike(bool define, const ILNode* reg_model, const ILNode* type_model = nullptr);
/* Puts leaf in old's place, frees old and registers leaf's references; the
 * statement is marked for a new analysis. */
void replaceLeafForReanalysis(ILNode* old, ILNode* leaf);

#endif
