// Patch mode of the debugging-information file: in a C++ compilation the
// C++ front end writes the file and an index of the places that wait for a
// symbol number; this front end, writing the symbol file, puts each
// symbol's number into the places recorded under its name.
#include <deque>
#include <string>
#include <vector>

#include "cmn/bytes.h"
#include "cmn/fileio.h"
#include "frt/dbg_dwarf.h"
#include "frt/frt.h"
#include "frt/symtab.h"
#include "frt/tyblk.h"

namespace {

struct DwPatchRecord {
  std::string name;
  uint32_t position;
  const DwPatchRecord* predecessor;  // the record read just before
  bool taken = false;
};

std::deque<DwPatchRecord> g_records;
std::vector<std::vector<DwPatchRecord*>> g_buckets;
std::string g_last_function;  // the function the symbol-file writer wrote last

[[noreturn]] void out_of_memory() {
  frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, 3021, nullptr);
  frt_exit(4);
}

bool read_u32(FILE* f, uint32_t* v) {
  uint8_t b[4];
  if (fread(b, 1, 4, f) != 4) return false;
  *v = Bytes_Get32(b);
  return true;
}

std::string name_of(const NameRec* n) { return n && n->nmtext ? std::string(n->nmtext, (size_t)n->nmlen) : ""; }

}  // namespace

void dw_read_patch_index() {
  g_records.clear();
  g_buckets.assign(1024, {});
  g_last_function.clear();
  const FeCominf* c = fe_cominf;
  FILE* f = c && !c->cpp_debug_index.empty() ? File_Open(c->cpp_debug_index.c_str(), "rb") : nullptr;
  if (!f) {
    fe_msg_output(c ? c->filename.c_str() : "", 0, 3300, nullptr);
    frt_exit(4);
  }
  try {
    const DwPatchRecord* before = nullptr;
    uint32_t length = 0;
    // Records {length, name, position} up to a length of 0; a record cut
    // short by the end of the file ends the index as well.
    while (read_u32(f, &length) && length != 0) {
      std::string name(length < 4096 ? length : 4096, '\0');
      if (length > name.size() || fread(&name[0], 1, length, f) != length) break;
      uint32_t position = 0;
      if (!read_u32(f, &position)) break;
      DwPatchRecord& r = g_records.emplace_back(DwPatchRecord{name, position, before});
      g_buckets[(size_t)sym_hash(name.data(), (long)name.size())].push_back(&r);
      before = &r;
    }
  } catch (const std::bad_alloc&) {
    fclose(f);
    out_of_memory();
  }
  if (fclose(f) != 0) {
    fe_msg_output(c->filename.c_str(), 0, 3301, nullptr);
    frt_exit(4);
  }
}

void dw_patch_symbol(uint32_t value, long length, const char* name, int all) {
  if (g_buckets.empty() || !db1_buf || !db1_buf->buffp || length <= 0) return;
  const std::string key(name, (size_t)length);
  std::vector<DwPatchRecord*>& chain = g_buckets[(size_t)sym_hash(name, length)];
  for (size_t i = 0; i < chain.size();) {
    DwPatchRecord* r = chain[i];
    if (r->name != key || (key == "this" && !(r->predecessor && r->predecessor->name == g_last_function))) {
      ++i;
      continue;
    }
    uint8_t b[4];
    Bytes_Put32(b, value, fe_cominf->endian != 0 ? Bytes_Order::Little : Bytes_Order::Big);
    FILE* f = db1_buf->buffp;
    File_Seek(f, (long)r->position, SEEK_SET);
    if (fwrite(b, 1, 4, f) != 4 || fflush(f) != 0) {
      frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, 3303, nullptr);
      frt_exit(4);
    }
    r->taken = true;
    chain.erase(chain.begin() + (long)i);
    if (!all) break;
  }
}

void dbg_patch_written(SymHdr* item) {
  const FeCominf* c = fe_cominf;
  if (!item || !c || c->cpp_debug != 1 || g_buckets.empty()) return;
  if (item->vtidcode == 5) {
    LabelEntry* l = reinterpret_cast<LabelEntry*>(item);
    const std::string n = name_of(l->ltnamsp ? l->ltnamsp : item->name);
    dw_patch_symbol((uint32_t)l->ltsymtno, (long)n.size(), n.data(), 0);
    return;
  }
  if (item->vtidcode != 3 && item->vtidcode != 4) return;
  SymEntry* e = reinterpret_cast<SymEntry*>(item);
  const std::string n = name_of(e->vtnamsp);
  if (tb_isfunc(static_cast<TyBlk*>(e->vttype))) g_last_function = n;
  dw_patch_symbol((uint32_t)e->vrsymtno, (long)n.size(), n.data(), 1);
}
