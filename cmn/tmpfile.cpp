// Temporary files of one process: a table of at most 8 open files, named from
// the KXC_TMP directory, the reading program's phase and a 16-bit counter, so
// that the programs of one compilation never collide.
#include "cmn/tmpfile.h"

#include <cstdlib>
#include <cstring>

#include "cmn/cominf.h"
#include "cmn/fileio.h"
#include "cmn/message.h"
#include "cmn/path.h"
#include "platform/cleanup.h"
#include "platform/fs.h"

namespace {
struct TmpEntry {
  char *name;
  FILE *stream;
  int slot = -1;  // the name in the host's registry of files to remove
};
TmpEntry tmp_entries[TMP_MAX_FILES];
int tmp_count = 0;
uint16_t tmp_counter = 0;
// Closes and removes one forgotten entry.  The host's registry keeps the name
// until the file is gone, so that an interrupt in between still removes it.
void CloseAndRemove(TmpEntry e) {
  const bool closed = std::fclose(e.stream) == 0;
  const bool removed = Plat_RemoveFile(e.name) == 0;
  Plat_CleanupForget(e.slot);
  // The message names the file (the record keeps its own copy of the text).
  if (!closed)
    Msg_Fatal(nullptr, 3301, e.name, CMN_EXIT_FATAL);
  if (!removed)
    Msg_Fatal(nullptr, 3304, e.name, CMN_EXIT_FATAL);
  std::free(e.name);
}
}  // namespace

char *Tmp_MakeName() {
  if (tmp_counter == 65535)
    Msg_Fatal(nullptr, 3300, nullptr, CMN_EXIT_FATAL);
  ++tmp_counter;
  const char *dir = Env_GetDirectory("KXC_TMP");
  if (dir == nullptr)
    Msg_Fatal(nullptr, 3321, "KXC_TMP", CMN_EXIT_FATAL);
  char stem[32];
  const COMINF *c = Cominf_GetCurrent();
  if (c != nullptr)
    std::snprintf(stem, sizeof stem, "%02x%04x", static_cast<unsigned>(c->phase) & 0xff,
                  tmp_counter);
  else
    std::snprintf(stem, sizeof stem, "%04x", tmp_counter);
  size_t n = std::strlen(dir) + std::strlen(stem) + 1;
  char *name = static_cast<char *>(std::malloc(n));
  if (name == nullptr)
    Msg_Fatal(nullptr, 3021, nullptr, CMN_EXIT_FATAL);
  std::snprintf(name, n, "%s%s", dir, stem);
  return name;
}

FILE *Tmp_Create() {
  if (tmp_count >= TMP_MAX_FILES)
    return nullptr;
  char *stem = Tmp_MakeName();
  size_t n = std::strlen(stem) + 5;
  char *name = static_cast<char *>(std::malloc(n));
  if (name == nullptr)
    Msg_Fatal(nullptr, 3021, nullptr, CMN_EXIT_FATAL);
  std::snprintf(name, n, "%s.tmp", stem);
  std::free(stem);
  // The name is registered before the file exists, so that an interrupt
  // between the two still finds the file to remove.
  const int slot = tmp_count;
  tmp_entries[slot] = TmpEntry{name, nullptr, Plat_CleanupAdd(name)};
  ++tmp_count;
  FILE *f = File_Open(name, "wb+");
  if (f == nullptr) {
    Plat_CleanupForget(tmp_entries[slot].slot);
    tmp_entries[slot] = TmpEntry{nullptr, nullptr};
    --tmp_count;
    Msg_Fatal(nullptr, 3300, name, CMN_EXIT_FATAL);
  }
  tmp_entries[slot].stream = f;
  return f;
}

FILE *Tmp_CreateNamed(const char *name) {
  if (tmp_count >= TMP_MAX_FILES || name == nullptr)
    return nullptr;
  char *copy = static_cast<char *>(std::malloc(std::strlen(name) + 1));
  if (copy == nullptr)
    Msg_Fatal(nullptr, 3021, nullptr, CMN_EXIT_FATAL);
  std::strcpy(copy, name);
  const int slot = tmp_count;
  tmp_entries[slot] = TmpEntry{copy, nullptr, Plat_CleanupAdd(copy)};
  ++tmp_count;
  FILE *f = File_Open(copy, "wb");
  if (f == nullptr) {
    Plat_CleanupForget(tmp_entries[slot].slot);
    tmp_entries[slot] = TmpEntry{nullptr, nullptr};
    --tmp_count;
    std::free(copy);
    return nullptr;
  }
  tmp_entries[slot].stream = f;
  return f;
}

int Tmp_Finish(FILE *stream, const char *final_name) {
  for (int i = 0; i < tmp_count; ++i) {
    if (stream == nullptr || tmp_entries[i].stream != stream)
      continue;
    TmpEntry e = tmp_entries[i];
    for (int j = i + 1; j < tmp_count; ++j)
      tmp_entries[j - 1] = tmp_entries[j];
    --tmp_count;
    tmp_entries[tmp_count] = TmpEntry{nullptr, nullptr};
    // A stream whose write failed earlier may close without an error once
    // its buffer is gone: it is no complete file either.
    bool ok = !std::ferror(e.stream);
    ok = std::fclose(e.stream) == 0 && ok;
    ok = ok && final_name != nullptr && Plat_RenameFile(e.name, final_name) == 0;
    Plat_CleanupForget(e.slot);
    if (!ok)
      Plat_RemoveFile(e.name);
    std::free(e.name);
    return ok ? 0 : -1;
  }
  return -1;
}

void Tmp_CloseAll() {
  // Each entry is forgotten before its close and removal, so that a failure
  // reported from here (which may come back through the message reporter)
  // never meets the same entry twice.
  int count = tmp_count;
  for (int i = 0; i < count; ++i) {
    TmpEntry e = tmp_entries[i];
    tmp_entries[i] = TmpEntry{nullptr, nullptr};
    if (e.name == nullptr)
      continue;
    if (e.stream == nullptr) {
      // interrupted while the file was being opened: it may exist already
      Plat_RemoveFile(e.name);
      Plat_CleanupForget(e.slot);
      std::free(e.name);
      continue;
    }
    CloseAndRemove(e);
  }
  tmp_count = 0;
}

int Tmp_Remove(FILE *stream) {
  for (int i = 0; i < tmp_count; ++i) {
    if (stream == nullptr || tmp_entries[i].stream != stream)
      continue;
    TmpEntry e = tmp_entries[i];
    for (int j = i + 1; j < tmp_count; ++j)
      tmp_entries[j - 1] = tmp_entries[j];
    --tmp_count;
    tmp_entries[tmp_count] = TmpEntry{nullptr, nullptr};
    CloseAndRemove(e);
    return 0;
  }
  return -1;
}

int Tmp_Count() { return tmp_count; }

const char *Tmp_EntryName(int index) {
  return (index >= 0 && index < tmp_count) ? tmp_entries[index].name : nullptr;
}

FILE *Tmp_EntryStream(int index) {
  return (index >= 0 && index < tmp_count) ? tmp_entries[index].stream : nullptr;
}
