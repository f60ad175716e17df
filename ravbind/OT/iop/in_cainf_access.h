// The absolute-access and relocation-access blocks of the $iop reader and the
// relocation records they make.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;

int in_Cmplinfv3_ABS_AccessDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                               const uint8_t* end);
int in_Cmplinfv3_RelAccessDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                              const uint8_t* end);
// The relocation of a linker section sub at an offset of it: its place in the
// link's list (index + 1), 0 none.  It resumes from its last hit for offsets
// that ascend in one section sub.
uint32_t in_Search_Reloc_Pos(const OTPassContext& cx, CMPosition piece, uint32_t offset);
void in_Clear_Reloc_Search(INReaderState& reader);
// Hangs a REL_OPT of the access flags on the relocation at a place and counts
// the accesses it names.
// The instruction's offset in the piece, when given, becomes the relocation's
// instruction top.
void in_Make_Rel_Opt(const OTPassContext& cx, uint32_t place, uint8_t flags, uint32_t instructionTop = 0xFFFFFFFFu);
// Counts the accesses of the relocation at a place on the symbols it names.
void in_Count_Symbol_Access(const OTPassContext& cx, uint32_t place);
