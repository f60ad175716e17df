// The patch list file of the defect check and defect avoidance passes: per
// source file, the set of known compiler defects that the file triggers, kept
// between the two passes as text lines "KXC-nnnn,level[,file]".
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr int PATCH_DEFECT_COUNT = 1024;
inline constexpr int STRHASH_BUCKETS = 149;

// One known defect; a null name ends the table.  Entry 0 is a placeholder.
struct DefectEntry {
  const char *name;
  int16_t number;   // 0 to 1023
  int8_t level;     // 0 to 3, written to the patch list file
};
// The known-defect table in use (the built-in one unless replaced).
extern const DefectEntry *Patch_DefectTable;
// The built-in table of this release: only the placeholder "MIN_NUM ".
extern const DefectEntry Patch_BuiltinDefects[PATCH_DEFECT_COUNT];

// One source file that has defects.
struct PatchRecord {
  char *file_name;                          // owned
  uint8_t defects[PATCH_DEFECT_COUNT / 8];  // defect n: bit 0x80 >> (n % 8) of byte n / 8
  PatchRecord *next;
};

// String-keyed hash table of 149 chains.
struct StrHashNode {
  StrHashNode *next;
  const char *key;
  void *value;
};
struct StrHash {
  StrHashNode *bucket[STRHASH_BUCKETS];
};
typedef int (*StrHash_HashFn)(const char *key);
typedef int (*StrHash_EqualFn)(const char *key1, const char *key2);

StrHash *StrHash_New();
StrHashNode *StrHash_Find(StrHash *table, const char *key, StrHash_HashFn hash,
                          StrHash_EqualFn equal);
// Replaces the value of an existing key and returns null, or appends a node.
StrHashNode *StrHash_Insert(StrHash *table, const char *key, void *value,
                            StrHash_HashFn hash, StrHash_EqualFn equal);
int StrHash_Compare(const char *key1, const char *key2);
int StrHash_Hash(const char *key);

// Zero-filled memory; exhaustion is fatal (message 3021, status 9).
void *Mem_Calloc(size_t count, size_t size);

void Patch_InitTables();
void Patch_LoadEntries();
void Patch_ReadFile();
void Patch_WriteFile();
void Patch_FreeTables();
// The record of a file (the name is owned by the record afterwards; it must
// come from malloc), created empty and appended when new.
PatchRecord *Patch_GetRecord(char *file_name);
const char *Patch_FileName();
int Patch_ReadLine(FILE *stream, char *buffer, int size);

// The records in creation order, and the defect-set bit operations.
PatchRecord *Patch_FirstRecord();
PatchRecord *Patch_FindRecord(const char *file_name);
inline bool Patch_IsSet(const PatchRecord *r, int n) {
  return (r->defects[n / 8] & (0x80 >> (n % 8))) != 0;
}
inline void Patch_Set(PatchRecord *r, int n) { r->defects[n / 8] |= (0x80 >> (n % 8)); }

// The front end knows the patch list file as its message-information file and
// runs it by these names, selected by the same two COMINF flags (patch_pass,
// patch_pass_value): the tables, the entries of this source, the file
// written at a clean end of a check pass, the tables freed.
inline void MsgFile_InitTables() { Patch_InitTables(); }
inline void MsgFile_WriteEntry() { Patch_LoadEntries(); }
inline void MsgFile_Write() { Patch_WriteFile(); }
inline void MsgFile_FreeTables() { Patch_FreeTables(); }
