/* The parallel expansion's dump files. */
#ifndef BORVELKX_PARALLELEXPAND_PEXP_DUMP_H
#define BORVELKX_PARALLELEXPAND_PEXP_DUMP_H

void Pexp_PreDump(void);
void Pexp_PostDump(void);
/* The current function (an outlined section) into "pexp.postdump.<name>". */
void Pexp_PostDumpFunction(void);
void Pexp_DumpTables(int n);
void Pexp_DumpHashTables(int n);

#endif
