/*
 * Rewrites of the CIL-to-MIL lowering under mil_gen options: conditional
 * folding (optimize_cond_exp), power expansion (power_convert_exp) and the
 * external-function table (ppc).
 */
#ifndef BORVELKX_MILGEN_CIL_REWRITES_H
#define BORVELKX_MILGEN_CIL_REWRITES_H

#include <cstdint>

#include "CIL_Tree/cil_mgr.h"
#include "Dict/dict_mgr.h"

/* The item flag of a function record with external linkage. */
enum : uint32_t { FR_ITEM_EXTERNAL = 1u << 18 };

/* The node to use in place of a conditional expression that yields 1 or 0. */
CILNode* MilGen_FoldCondToOne(CILNode* node);
/* A CNST of a 1-, 2- or 4-byte integer: its value, zero-extended. */
bool MilGen_IntConstValue(const CILNode* node, int32_t* out);
/* A POW of two floating-point operands. */
bool MilGen_IsFloatPow(const CILNode* node);
/* Replaces the POW by _tk_exp(b * _tk_log(a)); returns the new call. */
CILNode* MilGen_ExpandPow(CILNode* node);
/* Name order of the table: bytes as unsigned characters, then length. */
int MilGen_CompareFunctionNames(const DictSymbol* a, const DictSymbol* b);
void MilGen_BuildExternFuncTable(void);
void MilGen_ClearExternFuncTable(void);
/* Replaces the address of a function by the ID of a new static variable
 * initialized with it; returns the ID. */
CILNode* MilGen_MakeAddressStatic(CILNode* amper, DictSymbol* function);
/* The unit's definition of a function the unit only declares, or the symbol. */
DictSymbol* MilGen_LookupExternFunc(DictSymbol* symbol);

#endif
