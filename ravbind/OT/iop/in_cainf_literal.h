// The literal records of KX code: every literal word of a piece, every
// PC-relative MOV that loads one and every call or jump through the loaded
// register, cross-linked through the offset records they hang on.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;

LITRINF* in_Make_LITRINF(const OTPassContext& cx, SCT_SUB_OPT* sub, CMPosition piecePos, uint32_t offset, uint8_t flags,
                         uint16_t count);
MOVINF* in_Make_MOVINF(const OTPassContext& cx, SCT_SUB_OPT* sub, CMPosition piecePos, uint32_t offset,
                       uint8_t stackAccess);
void in_Make_Dummy_MOVINF(const OTPassContext& cx, OBObjectFile* unit, const char* name, SCT_SUB_OPT* sub,
                          LITRINF* literal, uint32_t movOffset, bool literal2);

int in_Cmplinfv3_LiteralDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                            const uint8_t* end);
int in_Cmplinfv3_JSRGroupDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, uint8_t kind,
                             const uint8_t* start, const uint8_t* end);
int in_Cmplinfv3_LiteralMOVDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                               const uint8_t* end);
void in_Cmplinfv3_MakeDummyMOVINFDev(const OTPassContext& cx, CMPosition position, OBObjectFile* unit,
                                     const char* name);

// Forgets the lists' insertion hints.
void in_Clear_Literal_Hints(INReaderState& reader);
