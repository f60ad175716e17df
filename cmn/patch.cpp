// Patch list file of the defect check and avoidance passes.  Per source file
// a 1024-bit set of known defect numbers is kept in a record; records are
// found by file name through a small string hash table, and the file is text,
// one line "KXC-nnnn,level[,file]" per defect of a file.
#include "cmn/patch.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "cmn/cominf.h"
#include "cmn/fileio.h"
#include "cmn/message.h"

const DefectEntry Patch_BuiltinDefects[PATCH_DEFECT_COUNT] = {{"MIN_NUM ", 0, 0}};
const DefectEntry *Patch_DefectTable = Patch_BuiltinDefects;

namespace {
StrHash *record_table = nullptr;
StrHash *defect_table = nullptr;
PatchRecord *record_head = nullptr;
PatchRecord *record_tail = nullptr;

[[noreturn]] void Inconsistent() { Msg_Fatal("", 4899, nullptr, CMN_EXIT_FATAL); }
}  // namespace

void *Mem_Calloc(size_t count, size_t size) {
  void *p = std::calloc(count ? count : 1, size ? size : 1);
  if (p == nullptr)
    Msg_Fatal("", 3021, nullptr, CMN_EXIT_FATAL);
  return p;
}

// ---------------------------------------------------------------------------
// String hash table.

int StrHash_Hash(const char *key) {
  uint32_t h = 0;
  for (const char *p = key; p != nullptr && *p != '\0'; ++p)
    h = 137u * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
  return static_cast<int>(h % STRHASH_BUCKETS);
}

int StrHash_Compare(const char *key1, const char *key2) {
  return key1 != nullptr && key2 != nullptr && std::strcmp(key1, key2) == 0;
}

StrHash *StrHash_New() { return static_cast<StrHash *>(Mem_Calloc(1, sizeof(StrHash))); }

StrHashNode *StrHash_Find(StrHash *table, const char *key, StrHash_HashFn hash,
                          StrHash_EqualFn equal) {
  if (table == nullptr)
    return nullptr;
  for (StrHashNode *n = table->bucket[hash(key)]; n != nullptr; n = n->next)
    if (equal(n->key, key))
      return n;
  return nullptr;
}

StrHashNode *StrHash_Insert(StrHash *table, const char *key, void *value, StrHash_HashFn hash,
                            StrHash_EqualFn equal) {
  StrHashNode **link = &table->bucket[hash(key)];
  for (; *link != nullptr; link = &(*link)->next) {
    if (equal((*link)->key, key)) {
      (*link)->value = value;
      return nullptr;
    }
  }
  StrHashNode *n = static_cast<StrHashNode *>(Mem_Calloc(1, sizeof(StrHashNode)));
  n->key = key;
  n->value = value;
  *link = n;
  return n;
}

// ---------------------------------------------------------------------------
// Records.

const char *Patch_FileName() {
  const COMINF *c = Cominf_GetCurrent();
  return c ? c->patchlist_file : nullptr;
}

PatchRecord *Patch_FirstRecord() { return record_head; }

PatchRecord *Patch_FindRecord(const char *file_name) {
  StrHashNode *n = StrHash_Find(record_table, file_name, StrHash_Hash, StrHash_Compare);
  return n ? static_cast<PatchRecord *>(n->value) : nullptr;
}

PatchRecord *Patch_GetRecord(char *file_name) {
  if (file_name == nullptr || record_table == nullptr)
    Inconsistent();
  if (PatchRecord *r = Patch_FindRecord(file_name))
    return r;
  PatchRecord *r = static_cast<PatchRecord *>(Mem_Calloc(1, sizeof(PatchRecord)));
  r->file_name = file_name;
  if (StrHash_Insert(record_table, file_name, r, StrHash_Hash, StrHash_Compare) == nullptr)
    Inconsistent();
  if (record_tail != nullptr)
    record_tail->next = r;
  else
    record_head = r;
  record_tail = r;
  return r;
}

// The record of a name that the caller still owns.
static PatchRecord *RecordOf(const char *name) {
  if (PatchRecord *r = Patch_FindRecord(name))
    return r;
  return Patch_GetRecord(Cominf_StrDup(name));
}

void Patch_InitTables() {
  record_table = StrHash_New();
  defect_table = StrHash_New();
  record_head = record_tail = nullptr;
  for (int i = 1; i < PATCH_DEFECT_COUNT && Patch_DefectTable[i].name != nullptr; ++i) {
    const DefectEntry &e = Patch_DefectTable[i];
    if (e.number < 0 || e.number >= PATCH_DEFECT_COUNT || e.level < 0 || e.level > 3)
      Inconsistent();
    StrHash_Insert(defect_table, e.name, reinterpret_cast<void *>(static_cast<intptr_t>(i)),
                   StrHash_Hash, StrHash_Compare);
  }
}

void Patch_FreeTables() {
  if (record_table != nullptr) {
    for (StrHashNode *&head : record_table->bucket) {
      for (StrHashNode *n = head; n != nullptr;) {
        StrHashNode *next = n->next;
        PatchRecord *r = static_cast<PatchRecord *>(n->value);
        std::free(r->file_name);  // the node's key is the record's name
        std::free(r);
        std::free(n);
        n = next;
      }
      head = nullptr;
    }
    std::free(record_table);
  }
  if (defect_table != nullptr) {
    for (StrHashNode *head : defect_table->bucket)
      for (StrHashNode *n = head; n != nullptr;) {
        StrHashNode *next = n->next;
        std::free(n);
        n = next;
      }
    std::free(defect_table);
  }
  record_table = defect_table = nullptr;
  record_head = record_tail = nullptr;
}

void Patch_LoadEntries() {
  const COMINF *c = Cominf_GetCurrent();
  if (c == nullptr || c->avoid_bug_number == nullptr) {
    Patch_ReadFile();
    return;
  }
  for (const CominfPatch *e = c->avoid_bug_number; e != nullptr; e = e->next) {
    if (e->name == nullptr || e->number < 0 || e->number >= PATCH_DEFECT_COUNT)
      Inconsistent();
    PatchRecord *r = RecordOf(e->name);
    if (Patch_IsSet(r, e->number))
      Msg_Output(nullptr, 0, 1300, nullptr);
    Patch_Set(r, e->number);
  }
}

// ---------------------------------------------------------------------------
// The file.

int Patch_ReadLine(FILE *stream, char *buffer, int size) {
  int length = 0;
  bool any = false;
  for (;;) {
    int ch = std::fgetc(stream);
    if (ch == EOF) {
      if (!any)
        return 0;
      Inconsistent();  // a last line without its newline
    }
    any = true;
    if (ch == ' ' || ch == '\t')
      continue;
    if (length + 2 > size)
      Inconsistent();
    buffer[length++] = static_cast<char>(ch);
    if (ch == '\n') {
      buffer[length] = '\0';
      return 1;
    }
  }
}

// Reads a decimal number at *p; false when there is no digit.
static bool ParseNumber(const char *&p, long &value) {
  if (*p < '0' || *p > '9')
    return false;
  value = 0;
  while (*p >= '0' && *p <= '9') {
    if (value < 100000000)
      value = value * 10 + (*p - '0');
    ++p;
  }
  return true;
}

void Patch_ReadFile() {
  const char *name = Patch_FileName();
  if (name == nullptr)
    Inconsistent();
  FILE *f = File_Open(name, "r");
  if (f == nullptr)
    Msg_Fatal("", 3300, nullptr, CMN_EXIT_FATAL);
  int longest = 0, current = 0;
  for (int ch; (ch = std::fgetc(f)) != EOF;) {
    ++current;
    if (ch == '\n') {
      if (current > longest)
        longest = current;
      current = 0;
    }
  }
  if (current > longest)
    longest = current;  // a last line without newline; rejected when read
  File_Seek(f, 0, SEEK_SET);
  int size = longest + 2;
  char *buffer = static_cast<char *>(Mem_Calloc(1, static_cast<size_t>(size)));
  PatchRecord *record = nullptr;
  while (Patch_ReadLine(f, buffer, size) == 1) {
    if (buffer[0] == '#')
      continue;
    const char *p = buffer;
    for (int i = 0; i < 4; ++i, ++p)
      if (*p == '\n')
        Inconsistent();
    long number, level;
    if (!ParseNumber(p, number) || *p != ',')
      Inconsistent();
    ++p;
    if (!ParseNumber(p, level) || (*p != ',' && *p != '\n'))
      Inconsistent();
    if (number < 0 || number >= PATCH_DEFECT_COUNT)
      Inconsistent();
    if ((level & 0xff) != 1 && (level & 0xff) != 2)
      Inconsistent();
    if (*p == ',') {
      ++p;
      size_t n = std::strcspn(p, "\n");
      if (n > 0) {
        std::string file(p, n);
        record = RecordOf(file.c_str());
      }
    }
    if (record == nullptr || Patch_IsSet(record, static_cast<int>(number)))
      Inconsistent();
    Patch_Set(record, static_cast<int>(number));
  }
  std::free(buffer);
  if (std::fclose(f) != 0)
    Msg_Fatal(name, 3301, nullptr, CMN_EXIT_FATAL);
}

void Patch_WriteFile() {
  const char *name = Patch_FileName();
  FILE *f = name ? File_Open(name, "a") : nullptr;
  if (f == nullptr)
    Msg_Fatal("", 3300, nullptr, CMN_EXIT_FATAL);
  for (const PatchRecord *r = record_head; r != nullptr; r = r->next) {
    for (int n = 0; n < PATCH_DEFECT_COUNT; ++n) {
      if (!Patch_IsSet(r, n))
        continue;
      const DefectEntry *entry = nullptr;
      for (int i = 1; i < PATCH_DEFECT_COUNT && Patch_DefectTable[i].name != nullptr; ++i)
        if (Patch_DefectTable[i].number == n) {
          entry = &Patch_DefectTable[i];
          break;
        }
      if (entry == nullptr)
        Inconsistent();
      int rc;
      if (r->file_name != nullptr && r->file_name[0] != '\0')
        rc = std::fprintf(f, "KXC-%04d,%d,%s\n", n, entry->level, r->file_name);
      else
        rc = std::fprintf(f, "KXC-%04d,%d\n", n, entry->level);
      if (rc < 0)
        Msg_Fatal("", 3303, nullptr, CMN_EXIT_FATAL);
    }
  }
  if (std::fclose(f) != 0)
    Msg_Fatal(name, 3301, nullptr, CMN_EXIT_FATAL);
}
