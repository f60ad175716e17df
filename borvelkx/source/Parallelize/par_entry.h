/* Automatic parallelization's entry, not built: a stand-in in par_entry.cpp. */
#ifndef BORVELKX_PARALLELIZE_PAR_ENTRY_H
#define BORVELKX_PARALLELIZE_PAR_ENTRY_H

void Parallelize(void);

#endif
