/*
 * The hooks through which the loop analyses reach the optimizers above them
 * (see loop_hooks.h): each entry hands its call on, or stops when nothing
 * was installed, so a missing optimizer is never mistaken for a tree that
 * did not simplify.
 */
#include "ANALYZE/LOOP/loop_hooks.h"

#include "BackMain/logical_error.h"

namespace {

Loop_OptimizerHooks hooks;

template <typename F> F installed(F f, const char* name)
{
    if (!f)
        LogicalError("ANALYZE/LOOP/loop_hooks", __LINE__, 1, "loop analysis hook not installed:", name);
    return f;
}

} // namespace

void Loop_InstallOptimizerHooks(const Loop_OptimizerHooks& h) { hooks = h; }

ILNode* Loop_SimplifyExp(ILNode* tree) { return installed(hooks.simplify, "simplify")(tree); }

ILNode* Loop_SimplifyDetachedExp(ILNode* tree)
{
    return installed(hooks.simplify_detached, "simplify_detached")(tree);
}

int32_t Loop_FoldCondition(ILNode* condition, int32_t* truth)
{
    return installed(hooks.fold_condition, "fold_condition")(condition, truth);
}

void Loop_SubstituteInduction(Loop* nest) { installed(hooks.substitute_induction, "substitute_induction")(nest); }

UniformSet* Loop_ComputeUniformSets(Loop* nest)
{
    return installed(hooks.compute_uniform_sets, "compute_uniform_sets")(nest);
}

void Loop_FreeUniformSets(UniformSet* list) { installed(hooks.free_uniform_sets, "free_uniform_sets")(list); }

void Loop_PrepareLoopsForIPA(void) { installed(hooks.prepare_loops_for_ipa, "prepare_loops_for_ipa")(); }
