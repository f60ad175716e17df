/*
 * The string pool of the interprocedural data flow: one copy of every
 * distinct name for the whole run, so that records keep names valid after
 * their unit is unloaded, and equal names are equal addresses.  Also two
 * small predicates kept beside it.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_STRING_H
#define BORVELKX_IP_DFLOW_IPD_STRING_H

#include <cstdint>

struct ILNode;
struct TypePair;

void IPD_Init_String_Pool(void);
const char* IPD_Intern_String(const char* text, int32_t length);
void IPD_Term_String_Pool(void);
int32_t IPD_String_Hash(const char* text, int32_t length);
int IPD_Same_Attr_Code(const TypePair& a, const TypePair& b);
int IPD_Is_Call_Node(const ILNode* node);

#endif
