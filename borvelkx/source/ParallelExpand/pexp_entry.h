/* The parallel expansion: explicit parallel sections into outlined
 * functions and one fork call per region. */
#ifndef BORVELKX_PARALLELEXPAND_PEXP_ENTRY_H
#define BORVELKX_PARALLELEXPAND_PEXP_ENTRY_H

struct FunctionRecord;

void ParallelExpand(void);

/* The passes between set-up and tear-down, public for the tests. */
bool Pexp_HasParallelSections(const FunctionRecord* f);

#endif
