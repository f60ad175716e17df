/*
 * The outgoing argument area of the function being expanded: register and
 * stack placement of every call's arguments, and the running maximum.
 */
#ifndef BORVELKX_PARAMEXPAND_MAX_ARG_AREA_H
#define BORVELKX_PARAMEXPAND_MAX_ARG_AREA_H

#include <cstdint>

struct ILNode;

extern int32_t PE_RuntimeCallFlag;

bool PE_IsTargetPPC(void);
bool PE_IsTargetPA(void);
void PE_InitArgArea(void);
void PE_RecordArgAreaNeed(ILNode* node);
void PE_LayoutArgList(ILNode* arg_list);
void PE_AllocStackArg(ILNode* arg);
uint8_t PE_ArgBoundary(const ILNode* arg);
int32_t PE_GetMaxArgAreaSize(void);

#endif
