// Temporary files: uniquely named files in the directory of KXC_TMP, removed
// at the end of a run and when the run is cut short.  At most 8 are open.
#pragma once
#include <cstdio>

inline constexpr int TMP_MAX_FILES = 8;

// A new heap string holding a unique temporary name without extension:
// KXC_TMP directory, then "%02x%04x" of COMINF `phase` and the counter (only
// "%04x" before a record is loaded).  The caller frees it (free()).
char *Tmp_MakeName();
// A stream open "wb+" on a new registered temporary file (name + ".tmp");
// null when 8 files are already registered.
FILE *Tmp_Create();
// Closes, removes and forgets every registered temporary file.
void Tmp_CloseAll();
// Closes, removes and forgets the one registered file of `stream`: 0, or -1
// when the stream is not registered.  Failures are fatal like Tmp_CloseAll's.
int Tmp_Remove(FILE *stream);
// Entries in use, and the name and stream of entry `index` (null outside).
int Tmp_Count();
const char *Tmp_EntryName(int index);
FILE *Tmp_EntryStream(int index);
