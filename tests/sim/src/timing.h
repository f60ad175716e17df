// The simulator's cycle count: an in-order timing model that reads the
// machine description's own tables for the chosen model.  Each executed
// instruction belongs to one of the description's instruction classes; it
// issues in program order, in the first cycle in which
//   - every register it reads is ready: a value written by an instruction of
//     class A that issued in cycle t is ready for an instruction of class B
//     in cycle t + max(1, result stage of A - read stage of B + 1);
//   - the resources of its class's reservation rows are free in the cycles
//     they are held (an exclusive use needs a unit of its own, shared uses
//     share one; the model's table says how many units a resource has, and
//     resource 1, the issue slot, is held by every class in its first row);
//   - after a taken branch, the branch's result stage has passed: the target
//     issues no earlier than the branch's cycle plus that stage, and a
//     delay-slot instruction issues in between as any other.
// The count is the cycle after the one in which the last instruction issued.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "MD/md_timing.h"

namespace kxsim {

struct Encoding;
struct Operands;

class Timing {
 public:
  // false when the model has no scheduling tables
  bool init(const std::string& model);
  void account(const Encoding& e, const Operands& o, uint32_t pc);
  // a statement of the DSP unit: a one-cycle operation on no tracked register
  void accountPlain(uint32_t pc, int len);
  uint64_t cycles() const { return issued_ ? last_ + 1 : 0; }
  uint64_t lastIssue() const { return last_; }
  // the class the model times an instruction by (for the tests)
  static int classOf(const std::string& key);

 private:
  enum { kRegisters = 40 };
  struct Use {
    int resource, value;
  };
  // what a cycle ahead holds, by resource; a slot of the ring whose cycle
  // is not the one asked for holds nothing
  struct Held {
    uint64_t cycle = ~uint64_t(0);
    uint8_t exclusive[64] = {0};
    uint8_t shared[64] = {0};
  };
  // what the model takes from a form's key, worked out once per form
  struct Form {
    int cls = 38;
    bool branch = false, noDestination = false, readsDestination = true;
    std::vector<std::string> shapes;
    std::vector<int> implicitReads, implicitWrites;
  };
  const Form& formOf(const Encoding& e);
  std::unordered_map<const Encoding*, Form> forms_;
  void issue(int cls, const std::vector<int>& reads, const std::vector<int>& writes, uint32_t pc, int len, bool branch);
  bool fits(int pattern, int finalStage, uint64_t t) const;
  void hold(int pattern, int finalStage, uint64_t t);
  int units(int resource) const;
  const std::vector<Use>& cell(int pattern, int k) const { return cells_[size_t(pattern) * MD_CYCLE_COUNT + size_t(k)]; }

  MD_ModelTiming tables_{};
  std::vector<std::vector<Use>> cells_;
  std::vector<Held> held_;  // a ring of the cycles ahead
  uint64_t written_[kRegisters] = {0};  // issue cycle of the register's last writer
  int writerClass_[kRegisters] = {0};   // and its class; 0 while nothing wrote it
  uint64_t last_ = 0;
  bool issued_ = false;
  uint32_t expectPC_ = 0;  // where the next instruction stands without a transfer
  uint64_t branchCycle_ = 0;
  int branchClass_ = 0;
  bool sawBranch_ = false;
};

}  // namespace kxsim
