// The register-pair and fixed-register blocks of the $iop reader: per
// function, the register pairs it keeps and the registers it fixes, for the
// register pass.
#pragma once
#include <cstdint>

#include "OT/setup/oc_records.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;

struct REGPAIR_INF {
    REGPAIR_INF* next;
    uint16_t regpair;
    uint8_t value;
};
struct FIXREG_INF {
    FIXREG_INF* next;
    uint16_t fixreg;
};

int in_Cmplinfv5_RegPairDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start);
int in_Cmplinfv5_FuncFixRegDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start);
void in_Free_RegPair_List(void*& list);
void in_Free_FuncFixReg_List(void*& list);
