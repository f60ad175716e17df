// The address-space, information, SBR, stack and near-area checks of the
// set-up (in_devtb_space.cpp).
#pragma once
#include <cstdint>

struct OBSymbol;

// The address-space limit of a CPU mode word and ELF flags word, with the
// highest end address of the cpu option's spaces when it gives any.
uint32_t in_Space_Limit(uint32_t cpuMode, uint32_t elfFlags, bool cpuGiven, uint32_t highestEnd);
void in_Max_Space_Entry();
void in_Cmplinf_Inf_Check();
// 5 when the address is none of the five SBR addresses; else it becomes the
// top 256 bytes of the present space and the answer is its index.
uint32_t in_SBR_Normalize(uint32_t& address);
void in_SBR_Check(int withInformation);
void in_Stack_Size_Check();
void in_near8_near16_Check();
void in_near_Check_Hash(int hashKind);
uint16_t in_near_Check_Symbol(uint32_t value, uint32_t size, int mode, const OBSymbol* symbol);
