/*
 * The argument-list dump of the parameter expansion ("dump0.param", option
 * dump of group param).
 */
#ifndef BORVELKX_PARAMEXPAND_PARAM_LIST_DUMP_H
#define BORVELKX_PARAMEXPAND_PARAM_LIST_DUMP_H

struct ILNode;

/* Opens "dump0.param" for appending; opening it twice is an internal error.
 * When the file cannot be opened nothing is dumped. */
void PE_OpenParamDump(void);
/* Closes the dump; closing it when it is not open is an internal error. */
void PE_CloseParamDump(void);
bool PE_ParamDumpIsOpen(void);
/* Writes the argument list of one CALL or LIB_CALL while the dump is open. */
void PE_DumpCallArgs(const ILNode* call);

#endif
