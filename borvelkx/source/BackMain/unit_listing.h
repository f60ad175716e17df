/*
 * The listing of a directory of unit files, one listing open at a time: the
 * unit driver scans the interprocedural run's directory with it, and the unit
 * step reads the units it names.
 */
#ifndef BORVELKX_BACKMAIN_UNIT_LISTING_H
#define BORVELKX_BACKMAIN_UNIT_LISTING_H

struct CifDirEntry {
    void* reserved;
    char* name;
};
/* Opens the listing of the directory: 1, or 0 when it is no directory. */
int CIF_FindFirstFile(const char* directory);
/* The next entry (its name in "&BackMainMemSection"), null at the end. */
CifDirEntry* CIF_FindNextFile(void);
void CIF_FindClose(void);

#endif
