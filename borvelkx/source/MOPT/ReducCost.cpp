/*
 * Cost rules of the induction-variable reduction (see reduc_cost.h).
 */
#include "MOPT/reduc_cost.h"

#include "MOPT/calculate.h"
#include "MOPT/soft_float.h"
#include "Option/kx_option.h"

bool ReducConversionPays(const BasePoint* bp)
{
    const ILNode* to = bp->Expression;
    if (SoftFloatRegisters(to) > 0)
        return false;
    // Outside 64-bit mode a target wider than 4 bytes is refused, so an 8-byte integer pays only
    // with opt_back_mode64bit set.
    return opt_back_mode64bit || AttrByteSize(NodeAttrCode(to)) <= 4;
}

bool ReducVariableStays(const InductionVar* iv)
{
    // One reason is enough; the loop test is not among them, since Compares leaves it out.
    return iv->GivenUp || iv->Unreduced > 0 || iv->Followers > 0 || iv->Compares;
}
