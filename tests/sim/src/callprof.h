// The call profile and the instruction-cache miss counter of kxsim.
//
// The call profile is the optimizer's profile input: a file in the container
// of the stack information file (magic H'7F 'P' 'R' 'O', little-endian
// numbers, a table of typed blocks) that holds the date and time of the run,
// the names, and for every function that made calls the number of times each
// of its callees was called from it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kxsim {

struct CodeSymbol {
  uint32_t addr = 0, size = 0;
  std::string name;
};

// Executed calls, by (caller, callee) index into the symbol list.
using CallCounts = std::map<std::pair<size_t, size_t>, uint64_t>;

// Lays the profile out: `stamp` is the 14 digits of the run's date and time,
// `big` the module's byte order (recorded in the header only).
std::vector<uint8_t> Sim_callProfile(const std::vector<CodeSymbol>& symbols, const CallCounts& calls,
                                     const std::string& stamp, bool big);
// The local date and time as 14 digits: year, month, day, hours, minutes, seconds.
std::string Sim_stampNow();

// A direct-mapped instruction cache of `bytes` bytes in lines of `line`
// bytes; it counts the fetches that find their line absent.
class ICache {
 public:
  ICache(uint32_t bytes, uint32_t line) : line_(line), tags_(bytes / line, kEmpty) {}
  void fetch(uint32_t addr, uint32_t len) {
    for (uint64_t l = addr / line_, last = (uint64_t(addr) + len - 1) / line_; l <= last; l++) {
      uint64_t& tag = tags_[l % tags_.size()];
      if (tag != l) {
        tag = l;
        misses_++;
      }
    }
  }
  uint64_t misses() const { return misses_; }

 private:
  static constexpr uint64_t kEmpty = ~uint64_t(0);
  uint32_t line_;
  std::vector<uint64_t> tags_;
  uint64_t misses_ = 0;
};

}  // namespace kxsim
