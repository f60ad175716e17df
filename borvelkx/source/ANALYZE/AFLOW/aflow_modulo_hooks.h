/*
 * What the array data-flow analysis asks of the loop optimizer's modulo
 * analysis, which stands above it: the periodic model of an outer loop whose
 * inner loops start at remainders of its index, and the alignment of an
 * array reference's element.  The modulo analysis installs them when the
 * back end starts, as the loop optimizer installs the loop analyses' hooks;
 * a question asked with none installed stops with an internal error.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_MODULO_HOOKS_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_MODULO_HOOKS_H

#include <cstdint>

struct BBlock;
struct ILNode;
struct Loop;

struct AFlow_ModuloHooks {
    /* 1 with the model loop in *model when a model of the loop was built,
     * else 0 and *model null. */
    int32_t (*create_model)(Loop* loop, Loop** model);
    /* The body copy of the model that holds the block; -1 for a block of no model. */
    int32_t (*copy_of_block)(const Loop* model, const BBlock* block);
    /* Removes a model create_model built. */
    void (*delete_model)(Loop* model);
    /* The element address of the reference modulo *unit is *offset; false
     * when it is not known. */
    bool (*boundary_info)(const ILNode* reference, int8_t* unit, int8_t* offset);
};
void AFlow_InstallModuloHooks(const AFlow_ModuloHooks& hooks);

int32_t AFlow_CreateModuloModel(Loop* loop, Loop** model);
int32_t AFlow_CopyOfModelBlock(const Loop* model, const BBlock* block);
void AFlow_DeleteModuloModel(Loop* model);
bool AFlow_BoundaryInfo(const ILNode* reference, int8_t* unit, int8_t* offset);

#endif
