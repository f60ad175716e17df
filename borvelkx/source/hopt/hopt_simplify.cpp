/*
 * Simplification by constant folding and the algebra of the middle-level
 * optimizer.  The MAX/MIN/ABS conversion is in hopt_max_conversion.
 */
#include "hopt/hopt_simplify.h"

#include "ConstFold/constant_folding.h"
#include "MOPT/algebra.h"

ILNode* Hopt_SimplifyExp(ILNode* tree)
{
    if (!tree)
        return nullptr;
    ILNode* folded = ConstantFoldingOfTree(tree);
    const bool saved = FoldBeforeAlgebra;
    FoldBeforeAlgebra = false;
    ILNode* result = ApplyAlgebraToTree(folded);
    FoldBeforeAlgebra = saved;
    return result;
}

ILNode* Hopt_SimplifyDetachedExp(ILNode* tree)
{
    const bool saved = TreeIsDetached;
    TreeIsDetached = true;
    ILNode* result = Hopt_SimplifyExp(tree);
    TreeIsDetached = saved;
    return result;
}
