/*
 * The BSS check of common symbols: of the several definitions of one common
 * object that a unit may make (tentative definitions, initialised common
 * definitions, in different scopes), one owns the storage; every other one
 * gets the Location -1 and is mapped to that target for the rest of the final
 * output.
 */
#ifndef BORVELKX_KXFINAL_BSS_CHECK_H
#define BORVELKX_KXFINAL_BSS_CHECK_H

#include <cstdint>

struct DictSymbol;
struct FunctionRecord;

void BssCheck_Reset(void);
/* Runs the check over the unit's function records, from the root. */
void BssCheck_Run(void);
void BssCheck_RunFrom(FunctionRecord* root);
DictSymbol* BssCheck_Target(const DictSymbol* symbol);
void BssCheck_Free(void);
/* The name key: the identifier's bytes summed as 32-bit little-endian words. */
uint32_t BssCheck_NameKey(const char* text, int32_t length);

#endif
