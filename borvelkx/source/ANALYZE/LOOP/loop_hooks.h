/*
 * What the loop analyses ask of the optimizers that stand above them: the
 * simplification of a tree they have built, the folding of a condition, the
 * induction-variable substitution a nest's dependence vectors wait for, the
 * uniform reference sets of a nest, and the loop preparation the scope's
 * set-up runs for the interprocedural passes.  The loop optimizer installs
 * them when the back end starts, as data flow installs the IL core's
 * reference-point hooks; an analysis that asks for one not installed stops
 * with an internal error.
 */
#ifndef BORVELKX_ANALYZE_LOOP_LOOP_HOOKS_H
#define BORVELKX_ANALYZE_LOOP_LOOP_HOOKS_H

#include <cstdint>

struct ILNode;
struct Loop;
struct UniformSet;

struct Loop_OptimizerHooks {
    /* Folds the tree's constants and simplifies it; the node now in its place. */
    ILNode* (*simplify)(ILNode* tree);
    /* The same for a tree that hangs in no statement (no rewrite registers
     * reference points then). */
    ILNode* (*simplify_detached)(ILNode* tree);
    /* Nonzero when the condition folds, its truth value in *truth. */
    int32_t (*fold_condition)(ILNode* condition, int32_t* truth);
    void (*substitute_induction)(Loop* nest);
    UniformSet* (*compute_uniform_sets)(Loop* nest);
    void (*free_uniform_sets)(UniformSet* list);
    /* The loop conversions the interprocedural passes read their loops after. */
    void (*prepare_loops_for_ipa)(void);
};
void Loop_InstallOptimizerHooks(const Loop_OptimizerHooks& hooks);

ILNode* Loop_SimplifyExp(ILNode* tree);
ILNode* Loop_SimplifyDetachedExp(ILNode* tree);
int32_t Loop_FoldCondition(ILNode* condition, int32_t* truth);
void Loop_SubstituteInduction(Loop* nest);
UniformSet* Loop_ComputeUniformSets(Loop* nest);
void Loop_FreeUniformSets(UniformSet* list);
void Loop_PrepareLoopsForIPA(void);

#endif
