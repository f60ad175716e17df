/*
 * Turns the call counts of a run into the bytes of the call profile and supplies the time stamp
 * for it. Function records and names grow in two buffers side by side, because a record refers to
 * a name by its offset. The blocks then follow a 16-byte header, and the table that locates them
 * comes last, so its offset is patched into the header at the end.
 */
#include "callprof.h"

#include <ctime>

#include "cmn/bytes.h"

namespace kxsim {
namespace {

void put8(std::vector<uint8_t>& b, uint32_t v) { b.push_back(uint8_t(v)); }
void put16(std::vector<uint8_t>& b, uint32_t v) {
  uint8_t t[2];
  Bytes_Put16(t, v);
  b.insert(b.end(), t, t + 2);
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  uint8_t t[4];
  Bytes_Put32(t, v);
  b.insert(b.end(), t, t + 4);
}
// Counts have 64 bits but their field has 32: a larger one saturates, where a plain cast would
// turn 0x100000001 into 1.
uint32_t clamp32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v); }

}  // namespace

std::string Sim_stampNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[16] = {0};
  if (!localtime_r(&now, &local) || std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local) != 14)
    return std::string(14, '0');
  return text;
}

std::vector<uint8_t> Sim_callProfile(const std::vector<CodeSymbol>& symbols, const CallCounts& calls,
                                     const std::string& stamp, bool big) {
  // names: offset 0 holds the empty string, each name once
  std::vector<uint8_t> names(1, 0);
  std::map<std::string, uint32_t> nameAt;
  auto name = [&](const std::string& n) -> uint32_t {
    auto it = nameAt.find(n);
    if (it != nameAt.end()) return it->second;
    // After the leading zero byte, a first name "main" gets offset 1 and the next new name 6.
    uint32_t at = uint32_t(names.size());
    names.insert(names.end(), n.begin(), n.end());
    names.push_back(0);
    nameAt.emplace(n, at);
    return at;
  };
  // functions: per caller a 32-byte record, then a 28-byte record per callee
  std::vector<uint8_t> funcs;
  // The map sorts by caller first, so the callees of one caller are adjacent. They are counted
  // before being written because the count precedes them: keys (2,5), (2,7), (4,2) give a record
  // with 2 callees, then one with 1.
  for (auto it = calls.begin(); it != calls.end();) {
    size_t caller = it->first.first;
    auto end = it;
    uint32_t n = 0;
    while (end != calls.end() && end->first.first == caller) ++end, ++n;
    const CodeSymbol& f = symbols[caller];
    put32(funcs, name(f.name));
    put32(funcs, 0);            // second name
    put32(funcs, 0);            // module
    put32(funcs, f.addr);
    put32(funcs, 0xFFFFFFFFu);  // stack size unknown
    put32(funcs, f.size);
    put8(funcs, 0);             // global function
    put8(funcs, 0);
    put16(funcs, 0);
    put32(funcs, n);
    for (; it != end; ++it) {
      const CodeSymbol& g = symbols[it->first.second];
      put16(funcs, 0);  // call attribute: a global callee
      put16(funcs, 0);
      put32(funcs, 0);  // call position
      put32(funcs, clamp32(it->second));
      put32(funcs, g.addr);
      put32(funcs, name(g.name));
      put32(funcs, 0);  // second name
      put32(funcs, 0);  // module
    }
  }
  while (names.size() % 4) names.push_back(0);

  std::vector<uint8_t> out{0x7F, 'P', 'R', 'O'};
  put8(out, 2);           // version
  put8(out, big ? 2 : 1);  // data encoding of the module
  put16(out, 12);         // block-table entry size
  put32(out, 0);          // table offset, patched below
  // Must equal the number of block() calls below.
  put32(out, 5);          // entries
  struct Block { uint8_t kind; uint32_t at, size; };
  std::vector<Block> blocks;
  auto block = [&](uint8_t kind, const std::vector<uint8_t>& bytes) {
    // The offset is taken before the bytes are appended. An empty block still gets an entry:
    // modules and functions both start at 36.
    blocks.push_back({kind, uint32_t(out.size()), uint32_t(bytes.size())});
    out.insert(out.end(), bytes.begin(), bytes.end());
  };
  std::vector<uint8_t> time(20, 0);
  for (size_t i = 0; i < 14 && i < stamp.size(); i++) time[i] = uint8_t(stamp[i]);
  block(0, time);
  block(2, {});  // modules
  block(80, funcs);
  block(66, {});  // variables
  block(1, names);
  uint32_t table = uint32_t(out.size());
  for (const Block& b : blocks) {
    put8(out, 0xFF);
    put8(out, b.kind);
    put16(out, 0);
    put32(out, b.at);
    put32(out, b.size);
  }
  Bytes_Put32(&out[8], table);
  return out;
}

}  // namespace kxsim
