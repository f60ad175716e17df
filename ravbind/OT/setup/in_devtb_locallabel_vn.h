// The owners of local labels in VN-family code: a label inside a function (a
// branch target, a loop head, a label of assembler code) is a symbol of its
// own without type and size; the passes that move or delete code learn from
// its record which function holds it.
#pragma once
#include <cstdint>
#include "OT/setup/ot_passctx.h"

struct OBSymbol;

// 1 when the symbol is a code label the optimizer tracks, else 0.
uint16_t in_isOptimizableSymbol(const OBSymbol* symbol);
// Links every tracked label to the function that holds it; only for links of
// the VN family (another family is internal error 8104).
void in_LocalSym_Chain(const OTPassContext& cx);
