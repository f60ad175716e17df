/*
 * The hooks through which the array data-flow analysis reaches the modulo
 * analysis above it (see aflow_modulo_hooks.h): each entry hands its call
 * on, or stops when nothing was installed, so that a missing analysis is
 * never taken for a loop without a model or an alignment not known.
 */
#include "ANALYZE/AFLOW/aflow_modulo_hooks.h"

#include "BackMain/logical_error.h"

namespace {

AFlow_ModuloHooks hooks;

template <typename F> F installed(F f, const char* name)
{
    if (!f)
        LogicalError("ANALYZE/AFLOW/aflow_modulo_hooks", __LINE__, 1, "modulo analysis hook not installed:", name);
    return f;
}

} // namespace

void AFlow_InstallModuloHooks(const AFlow_ModuloHooks& h) { hooks = h; }

int32_t AFlow_CreateModuloModel(Loop* loop, Loop** model)
{
    return installed(hooks.create_model, "create_model")(loop, model);
}

int32_t AFlow_CopyOfModelBlock(const Loop* model, const BBlock* block)
{
    return installed(hooks.copy_of_block, "copy_of_block")(model, block);
}

void AFlow_DeleteModuloModel(Loop* model) { installed(hooks.delete_model, "delete_model")(model); }

bool AFlow_BoundaryInfo(const ILNode* reference, int8_t* unit, int8_t* offset)
{
    return installed(hooks.boundary_info, "boundary_info")(reference, unit, offset);
}
