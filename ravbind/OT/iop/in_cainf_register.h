// The global-register declarations of all units and the control-register
// block of the $iop reader.
#pragma once
#include <cstdint>

#include "OT/setup/ot_passctx.h"

#include "CM/cm_list.h"

class OBObjectFile;

struct GREG_INF {
    CMPosition objfil_posp;
    char* name;  // owned copy of the variable's name
    uint8_t reg;
    uint8_t second;
    uint8_t flags;  // bit 0: the conflict has been told
    uint8_t reserved;
    uint32_t value;
    GREG_INF* next;
};

int in_Cmplinfv3_GlbRegDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                           const uint8_t* end);
int in_Cmplinfv3_CtrGreInfDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                              const uint8_t* end);
// The register's name for messages (text holds 16 bytes); false after the
// internal error of a byte that names no register.
bool in_Reg_Name_KX(const OTPassContext& cx, char* text, uint8_t reg, const char* name);
bool in_Reg_Name_KXN(const OTPassContext& cx, char* text, uint8_t reg, const char* name);
bool in_Reg_Name_VN(const OTPassContext& cx, char* text, uint8_t reg, const char* name);
void in_Report_Global_Register(const OTPassContext& cx, GREG_INF* record);
GREG_INF* in_cmplinf_greg_entry(const OTPassContext& cx, OBObjectFile* unit, CMPosition unitPos, GREG_INF* last,
                                const char* variable, bool conflict, uint8_t reg, uint8_t second, uint32_t value);
// The list of the link, in declaration order, and its release.
const GREG_INF* in_Global_Registers(const INReaderState& reader);
void in_Free_Global_Registers(INReaderState& reader);
