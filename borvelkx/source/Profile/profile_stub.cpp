/*
 * Stand-ins of the profile feedback until the profile reader is built: the
 * unit and function steps do nothing, and no function has a profile table, so
 * every look-up reports its count or probability as absent.
 */
#include <cstdio>

#include "BackMain/phase_entries.h"
#include "Profile/profile.h"

void Profile_CheckOptions(void) {}
void Profile_InitUnit(void) {}
void Profile_ReadForFunction(void) {}
void dumpProfile_PreDump(int) {}
void Profile_Apply_To_Unit(void) {}

namespace {

float absent(HashTable* table)
{
    if (!table)
        std::fputs("プロファイルが異なるためプロファイルの情報を無視します\n", stderr);
    return -1.0f;
}

} // namespace

float Profile_Get_BBlock_Count(int32_t, HashTable* table) { return absent(table); }
float Profile_Get_Edge_Probability(int32_t, int32_t, HashTable* table) { return absent(table); }
