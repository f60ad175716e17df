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
// A stream open "wb" on a file of the caller's own name, registered like the
// others so that an interrupt or a fatal end removes it; null when 8 files
// are registered already or the file cannot be created.
FILE *Tmp_CreateNamed(const char *name);
// Closes the registered file of `stream` and renames it to `final_name`:
// the output is complete and no longer temporary.  0; -1 when the stream is
// not registered or the close or the rename fails (the file is then removed
// and forgotten).
int Tmp_Finish(FILE *stream, const char *final_name);
// Closes, removes and forgets every registered temporary file.
void Tmp_CloseAll();
// Closes, removes and forgets the one registered file of `stream`: 0, or -1
// when the stream is not registered.  Failures are fatal like Tmp_CloseAll's.
int Tmp_Remove(FILE *stream);
// Entries in use, and the name and stream of entry `index` (null outside).
int Tmp_Count();
const char *Tmp_EntryName(int index);
FILE *Tmp_EntryStream(int index);
