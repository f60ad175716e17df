/*
 * Compiler variables that hold values for the parameter expansion, and the
 * temporaries that must live in memory.
 */
#ifndef BORVELKX_PARAMEXPAND_TEMP_VARS_H
#define BORVELKX_PARAMEXPAND_TEMP_VARS_H

#include <cstdint>

struct ILNode;
struct DictSymbol;
struct MemSection;

/* --- Compiler variables for values ------------------------------------------ */
extern MemSection* expandMemSection;
void PE_OpenExpandSection(void);
void PE_CloseExpandSection(void);
void PE_AssignToTemp(ILNode* expr, int32_t storage_class, int32_t chain);
void PE_AssignToTempEx(ILNode* expr, const ILNode* type_node, int32_t storage_class, int32_t chain, int32_t section);
ILNode* PE_ReuseTemp(const ILNode* expr, ILNode* type_node, int32_t storage_class, int32_t chain, int32_t section);
void PE_RecordTemp(DictSymbol* symbol, int32_t chain, ILNode* statement_head);
void PE_AssignToTempNode(ILNode* node, int32_t code);
/* The length constant n: a CONST of ATTR_SIGNED_INT_8 under param,mode64bit, else 4 bytes. */
ILNode* PE_LengthConst(int64_t n);

/* --- Character lengths -------------------------------------------------------- */
ILNode* PE_StringLength(const ILNode* expr);
ILNode* PE_StringArrayElementLength(const ILNode* expr);
ILNode* PE_NameStringLength(const ILNode* name);
ILNode* PE_NameStringArrayElementLength(const ILNode* name);
ILNode* PE_LengthOfSymbol(const DictSymbol* symbol);

/* --- Long and address-taken temporaries -------------------------------------- */
void LongTemp_Init(void);
void LongTemp_Term(void);
int32_t ReplaceLongTemp(ILNode* node);
bool IsLongTemp(const ILNode* node);
int32_t TempNumberOf(const ILNode* node);
void NoteTempReference(ILNode* node);
void ReplaceAddressTakenTemps(void);

#endif
