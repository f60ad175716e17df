// The simulator's decoder against the assembler's instruction table: every
// form the assembler can encode is executed or named here as left out, and no
// opcode of a model decodes two ways (where two forms share an opcode, the
// one of fewer models is taken).
#include <gtest/gtest.h>

#include <set>

#include "sim.h"

namespace kxsim {
namespace {

// Forms that no program for the simulator needs: debug and TLB control, the
// register banks of the extended models, and the literal variant of MOVA
// whose encoding is that of MOVA @(d,PC).
const std::set<std::string> kLeftOut = {
    "BRK (none)",         "RTB (none)",         "LDTLB (none)",           "TRACE Rn",
    "LDBANK.L @Rn, Rn",   "STBANK.L Rn, @Rn",   "RESBANK (none)",         "MOVA.L #imm, Rn",
    "LDC.L Rn, DBG",      "LDC.L @Rn+, DBG",    "STC.L DBG, Rn",          "STC.L DBG, @-Rn",
};

TEST(Decoder, EveryFormOfTheAssemblerIsExecutedOrNamedAsLeftOut) {
  Decoder d;
  d.build();
  for (const std::string& k : d.unsupported) EXPECT_TRUE(kLeftOut.count(k)) << "no execution routine for " << k;
  std::set<std::string> keys;
  for (const Encoding& e : d.encodings) keys.insert(e.key);
  for (const char* k : {"ADD.L Rn, Rn", "MOV.L @(d,PC), Rn", "FADD DRn, DRn", "MAC.W @Rn+, @Rn+", "MOVI20.L #imm, Rn"})
    EXPECT_TRUE(keys.count(k)) << k;
}

TEST(Decoder, NoOpcodeOfAModelDecodesTwoWays) {
  Decoder d;
  d.build();
  for (int kind : {1, 2, 3, 4, 6, 7, 8, 10, 11, 12, 13, 14}) {
    uint32_t bit = 1u << (kind - 1);
    for (uint32_t w = 0; w < 65536; w++) {
      // candidates of the first halfword; 32-bit forms are compared on their first half only
      int best = -1;
      std::set<std::string> bestKeys;
      for (uint32_t i : d.byFirst[w]) {
        const Encoding& e = d.encodings[i];
        if (!(e.cpu & bit) || e.len != 2 || (w & e.mask) != e.value) continue;
        int bits = __builtin_popcount(e.mask) * 64 + (32 - __builtin_popcount(e.cpu & 0x3FFF));
        if (bits > best) {
          best = bits;
          bestKeys.clear();
        }
        if (bits == best) bestKeys.insert(e.key + (e.fp == 'D' ? " [pair]" : ""));
      }
      // a single and a pair form may share an opcode: FPSCR chooses between them
      std::set<std::string> singles;
      for (auto& k : bestKeys)
        if (k.find(" [pair]") == std::string::npos) singles.insert(k);
      EXPECT_LE(singles.size(), 1u) << "opcode " << Sim_hex(w, 4) << " of kind " << kind << ": " << *singles.begin()
                                    << " / " << *singles.rbegin();
      if (singles.size() > 1) return;
    }
  }
}

}  // namespace
}  // namespace kxsim
