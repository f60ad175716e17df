// The forbid marks of code that must not move and the branch-reach limits
// (in_devtb_branch.cpp).
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;
struct SCT_SUB_OPT;

void in_Forbid_Entry_Referrers(const OTPassContext& cx);
void in_Forbid_Vector_Sections(const OTPassContext& cx);
void in_Forbid_Asm_Blocks_PQ(const OTPassContext& cx);
void in_Jump_Entries_For_Pic_Sec_Check(const OTPassContext& cx);
void in_Check_Branch_Reach_Control(const OTPassContext& cx);
void in_Check_Branch_Reach_KX(SCT_SUB_OPT* record);
// WZ and PQ: a piece with a branch in its own piece that may lose its reach
// when gaps open is forbidden.
void in_Check_Branch_Reach_WZ(const OTPassContext& cx, SCT_SUB_OPT* record);
void in_Check_Branch_Reach_PQ(const OTPassContext& cx, SCT_SUB_OPT* record);
// 1 when a WZ branch of the size code cannot reach over distance once gaps of
// the alignment are inserted; 1 when a PQ branch is exactly at its limit.
uint16_t in_Out_Of_Reach_WZ(int backward, uint32_t distance, uint8_t sizeCode, uint32_t align);
uint16_t in_At_Reach_Limit_PQ(int backward, uint32_t distance, uint8_t sizeCode);
// The absolute address a relocation names and the section sub it lies in.
int in_Get_Relocation_Target(const OTPassContext& cx, uint32_t relocation, uint32_t* address, CMPosition* sectionSub);
