// The offset records of the VN, VNS and VNQ families: one OFFINF_VN per
// branch or call the branch source/destination block names, and one per
// stretch of data that the data-in-code block places inside code, chained in
// ascending offset on the piece's offset chain.  The data-in-code block also
// gives the gaps that .ORG and .ALIGN leave, which the ORG/ALIGN block claims.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/oc_position.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_records_vn.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;
struct SCT_SUB_OPT;

// The record of the branch at a section offset (the offset in the linker
// section sub), checked against its instruction and chained; null when it
// could not be made.  A check byte that asks for an instruction check has
// the instruction decoded and compared with the record: code that does not
// decode ends the link with 8060, an instruction other than the record says
// with 8061, a target relocation off its field with 8062.
OFFINF_VN* in_Make_Offtbl_VN_Branch(const OTPassContext& cx, OBObjectFile* unit, const char* name, SCT_SUB_OPT* record,
                                    CMPosition piecePos, uint32_t sectionOffset, uint32_t displacement,
                                    uint8_t attribute, uint8_t check);
// Inserts the record before the first one of the piece whose offset is not
// below the offset; a second record at an offset is 8032 unless it is data.
void in_Chain_Offtbl_VN(const OTPassContext& cx, OBObjectFile* unit, const char* name, CMPosition piecePos,
                        uint32_t offset, OFFINF_VN* record);
OFFINF_VN* in_Search_Offtbl_VN(const OTPassContext& cx, OBObjectFile* unit, const char* name, CMPosition piecePos,
                               uint32_t offset);
// The first symbol of a relocation's expression (by place), or null.
CMPosition in_Get_Reloc_Symbol(const OTPassContext& cx, uint32_t place);

// The blocks (kinds 0xC0 and 0xA0) of units of the families other than KX.
int in_Cmplinfv3_BranchSrcDestDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                  const uint8_t* end);
int in_Cmplinfv3_DataInCodeDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                               const uint8_t* end);
