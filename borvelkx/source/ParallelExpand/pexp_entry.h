/* The parallel expansion's entry, not built: a stand-in in pexp_entry.cpp. */
#ifndef BORVELKX_PARALLELEXPAND_PEXP_ENTRY_H
#define BORVELKX_PARALLELEXPAND_PEXP_ENTRY_H

void ParallelExpand(void);

#endif
