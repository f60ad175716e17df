// The address-space, information, SBR, stack and near-area checks of the
// set-up (in_devtb_space.cpp).
#pragma once
#include <cstdint>
#include "OT/setup/ot_passctx.h"

struct OBSymbol;

// The address-space limit of a CPU mode word and ELF flags word, with the
// highest end address of the cpu option's spaces when it gives any.
uint32_t in_Space_Limit(uint32_t cpuMode, uint32_t elfFlags, bool cpuGiven, uint32_t highestEnd);
void in_Max_Space_Entry(const OTPassContext& cx);
// 5 when the address is none of the five SBR addresses; else it becomes the
// top 256 bytes of the present space and the answer is its index.
uint32_t in_SBR_Normalize(const OTPassContext& cx, uint32_t& address);
void in_SBR_Check(const OTPassContext& cx, int withInformation);
void in_Stack_Size_Check(const OTPassContext& cx);
void in_near8_near16_Check(const OTPassContext& cx);
void in_near_Check_Hash(const OTPassContext& cx, int hashKind);
uint16_t in_near_Check_Symbol(uint32_t value, uint32_t size, int mode, const OBSymbol* symbol);
