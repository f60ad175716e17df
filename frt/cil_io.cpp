// Fail-stop operations of the unit writer.
#include "frt/cil_io.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmn/fileio.h"
#include "platform/memory.h"
#include "frt/cil_tab.h"
#include "frt/frt.h"

namespace {
FILE* g_unit_fp = nullptr;
std::string g_unit_path;
}

void cil_unitBegin(FILE* fp, const char* path) {
  g_unit_fp = fp;
  g_unit_path = path ? path : "";
}

void cil_unitEnd() {
  g_unit_fp = nullptr;
  g_unit_path.clear();
}

void cil_stop(int msgno) { cil_stopAt(msgno, ""); }

void cil_stopAt(int msgno, const char* file) {
  fe_msg_output(file ? file : "", 0, msgno, nullptr);
  if (g_unit_fp) {
    // A half-written unit would be read by the back end as a damaged unit:
    // close it and remove it.
    if (cif_buf && cif_buf->buffp == g_unit_fp) cif_buf->buffp = nullptr;
    fclose(g_unit_fp);
    if (!g_unit_path.empty()) std::remove(g_unit_path.c_str());
    cil_unitEnd();
  }
  frt_exit(4);
}

void cil_readExact(void* buffer, size_t n, FILE* fp) {
  if (n == 0) return;
  if (!fp || fread(buffer, 1, n, fp) != n) cil_stop(4111);
}

size_t cil_readOrEnd(void* buffer, size_t n, FILE* fp) {
  if (n == 0) return 0;
  if (!fp) cil_stop(4111);
  size_t got = fread(buffer, 1, n, fp);
  if (ferror(fp) || (got != 0 && got != n)) cil_stop(4111);
  return got;
}

void cil_writeAs(const void* buffer, size_t n, FILE* fp, int msgno) {
  if (n == 0) return;
  if (!fp) cil_stop(msgno);
  // A write the host refuses (a full disk) is the output error, no fault of
  // the program.
  if (fwrite(buffer, 1, n, fp) != n || ferror(fp)) cil_stop(3303);
}

void cil_write(const void* buffer, size_t n, FILE* fp) { cil_writeAs(buffer, n, fp, 4112); }

void cil_seek(FILE* fp, long offset, int origin) {
  if (!fp || fseek(fp, offset, origin) != 0) cil_stop(3303);
}

long cil_tell(FILE* fp) {
  long at = fp ? ftell(fp) : -1;
  if (at < 0) cil_stop(3303);
  return at;
}

// The unit writer's tables are a great many small records (symbols, type
// records, names, positions) that live until the unit's tables are
// released.  They come from large blocks of the host layer in size classes
// of 8-byte steps, each class with a list of the records given back, so
// that the records lie densely and a released table is reused by the next
// unit.  A record carries one 8-byte word before it: its class, or kLarge
// for a record beyond the classes, which comes from the C heap.
namespace {
constexpr size_t kGrain = 8;
constexpr size_t kClasses = 128;  // records up to 1 KB
constexpr uint64_t kLarge = ~uint64_t(0);

struct Zone {
  unsigned char* next = nullptr;  // unused part of the current block
  size_t left = 0;
  uint64_t* free_list[kClasses + 1] = {};  // a freed record's word holds the link
} g_zone;

void* zone_take(size_t cls) {
  if (uint64_t* w = g_zone.free_list[cls]) {
    g_zone.free_list[cls] = reinterpret_cast<uint64_t*>(*w);
    *w = cls;
    memset(w + 1, 0, cls * kGrain);
    return w + 1;
  }
  const size_t need = (cls + 1) * kGrain;
  if (g_zone.left < need) {
    // the rest of the old block (less than one record) stays unused
    g_zone.next = static_cast<unsigned char*>(Plat_ZeroedBlock(kPlatBlockStep));
    if (!g_zone.next) cil_stop(3021);
    g_zone.left = kPlatBlockStep;
  }
  uint64_t* w = reinterpret_cast<uint64_t*>(g_zone.next);
  g_zone.next += need;
  g_zone.left -= need;
  *w = cls;
  return w + 1;
}
}  // namespace

void* cil_alloc(size_t count, size_t size) {
  if (count == 0 || size == 0) count = size = 1;
  if (count > SIZE_MAX / size) cil_stop(3021);
  const size_t total = count * size;
  if (total <= kClasses * kGrain) return zone_take((total + kGrain - 1) / kGrain);
  if (total > SIZE_MAX - kGrain) cil_stop(3021);
  uint64_t* w = static_cast<uint64_t*>(calloc(1, total + kGrain));
  if (!w) cil_stop(3021);
  *w = kLarge;
  return w + 1;
}

void cil_free(void* block) {
  if (!block) return;
  *static_cast<unsigned char*>(block) = 0xFF;
  uint64_t* w = static_cast<uint64_t*>(block) - 1;
  if (*w == kLarge) {
    free(w);
    return;
  }
  const size_t cls = (size_t)*w;
  *w = reinterpret_cast<uint64_t>(g_zone.free_list[cls]);
  g_zone.free_list[cls] = w;
}

uint16_t cil_mapFloatType(uint16_t type, int fpu, int double_float) {
  const unsigned low = type & 0xFF;
  unsigned to;
  switch (low) {
    case 0x22: to = fpu == 2 ? 0x24 : 0x22; break;
    case 0x24: to = (fpu == 1 || double_float) ? 0x22 : 0x24; break;
    case 0x26: to = fpu == 1 ? 0x22 : 0x24; break;
    default: return type;
  }
  return (uint16_t)(((type & 0xFF00) & ~0x8000u) | to);
}

void cil_adjustFloatTypes(TypeRecord* first, int fpu, int double_float) {
  for (TypeRecord* r = first; r; r = r->next) {
    // a shared member list is reached from every record that holds it
    if (r->float_mapped) continue;
    r->float_mapped = true;
    r->type = cil_mapFloatType(r->type, fpu, double_float);
    r->ptr_type = cil_mapFloatType(r->ptr_type, fpu, double_float);
    cil_adjustFloatTypes(r->members, fpu, double_float);
    cil_adjustFloatTypes(r->sub, fpu, double_float);
  }
}
