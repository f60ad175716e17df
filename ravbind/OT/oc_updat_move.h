// A symbol's removal from its object piece after a pass moved it elsewhere,
// for the families other than KX: the bytes go, the records behind them
// follow, and the debugging information learns of the move.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"

struct OBSymbol;

// Where a moved symbol was and where it is now.
struct SYMMOVE_INF {
    CMPosition p_SymPos;
    CMPosition p_BeforeSecPos;
    CMPosition p_BeforeSecSubPos;
    uint32_t p_BeforeAddr;
    uint32_t p_BeforeSize;
    CMPosition p_AfterSecPos;
    CMPosition p_AfterSecSubPos;
    uint32_t p_AfterAddr;
    uint32_t p_AfterSize;
};

// Deletes the symbol's bytes from its piece.  With a move record the symbol
// is not marked deleted and the debugging information is told of the move;
// without one a deletion marks it.  Debug mode 0: no debug update of the
// deletion itself.  The KX family is not handled here.
void oc_DelSymbol(OBSymbol* symbol, SYMMOVE_INF* move, uint32_t debugMode);
