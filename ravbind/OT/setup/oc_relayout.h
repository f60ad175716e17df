// Section layout after the passes changed piece sizes, and the conversion
// of a piece offset into an absolute address.  While the optimizer runs a
// piece's address field is its offset in its section and the section's is
// absolute, so an absolute address is section + piece + offset.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/ot_passctx.h"

class OBSection;
class OBSectionSub;
struct SCT_SUB_OPT;

// Lays the pieces of the record's section out anew, each on its alignment;
// `size` receives the section's new size, which the object update applies
// (oc_add_subaln).  False after the internal error of a record without a
// section.
bool oc_layOutPieces(const OTPassContext& cx, const SCT_SUB_OPT* record, uint32_t& size);
// Recomputes the section's size with its alignment gaps; moves nothing.
void oc_add_sctaln(const OCLinkTables& tables, OBSection* section);
// The absolute address of an offset in a piece; the first two follow a ROM
// piece to its RAM twin, the last two never do.
uint32_t oc_offset_to_abs(const OTPassContext& cx, CMPosition piecePos, uint32_t offset);
uint32_t oc_offset_to_abs_2(const OTPassContext& cx, const OBSectionSub* piece, uint32_t offset);
uint32_t oc_offset_to_abs2_2(CMPosition piecePos, uint32_t offset);
uint32_t oc_offset_to_abs2(const OBSectionSub* piece, uint32_t offset);
