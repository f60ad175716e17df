/*
 * Character arguments of the second language travel as an address and a
 * hidden length: calls get the hidden length arguments, functions and entries
 * the hidden length parameters, and character-valued results the hidden
 * result area and its length.  C units have none of these.
 */
#ifndef BORVELKX_PARAMEXPAND_STRING_PARAMS_H
#define BORVELKX_PARAMEXPAND_STRING_PARAMS_H

#include <cstdint>

struct ILNode;
struct DictSymbol;
struct FunctionRecord;

/* --- Character argument lengths -------------------------------------------- */
void ExpandCharacterArgLengths(ILNode* arg_list);
ILNode* CharacterArgLength(ILNode* arg);
void SetupCharacterDummyLengths(FunctionRecord* function);
/* 1 when the call is a _tk_conc call (stored into a variable unless a
 * STR_ASSIGN takes it directly), else 0. */
int32_t ExpandStringLibCall(ILNode* call);
bool IsLibCallOf(const ILNode* call, const char* name);
DictSymbol* NewLengthParamSymbol(void);

/* --- Character-valued function results ------------------------------------- */
void PE_ExpandStringFuncCall(ILNode* call);
bool PE_AssignStringFuncResult(ILNode* str_assign);
bool PE_SameStringLength(const ILNode* str_assign);
void PE_DropStringReturnValue(ILNode* ret);
void PE_StringResultToParams(FunctionRecord* function);

#endif
