/*
 * Storage allocation's entries: the unit's start and end, and each function
 * and its end.
 */
#ifndef BORVELKX_STORAGE_STORAGE_MAIN_H
#define BORVELKX_STORAGE_STORAGE_MAIN_H

void StorageStart(void);
void StorageEnd(void);
void Storage(void);
void StorageFuncEnd(void);

#endif
