/* The vector expansion's entry, not built: a stand-in in vexp_entry.cpp. */
#ifndef BORVELKX_VECTOREXPAND_VEXP_ENTRY_H
#define BORVELKX_VECTOREXPAND_VEXP_ENTRY_H

void VectorExpand(void);

#endif
