// The timing model's classes: every form the decoder executes is timed by
// the class the back end gives the same operation, and a model without
// scheduling tables is refused.
#include <gtest/gtest.h>

#include "sim.h"
#include "timing.h"

namespace kxsim {
namespace {

TEST(TimingTest, ClassesOfForms) {
  const struct {
    const char* key;
    int cls;
  } cases[] = {
      {"MOV.L @Rn, Rn", 1},         {"MOV.L @(d,PC), Rn", 1},   {"MOV.B Rn, @-Rn", 21},   {"MOV.L Rn, Rn", 47},
      {"MOV.B #imm, Rn", 50},       {"ADD.L Rn, Rn", 38},       {"CMP/EQ.L #imm, Rn", 44}, {"TST.L Rn, Rn", 44},
      {"XOR.L Rn, Rn", 45},         {"EXTU.B Rn, Rn", 48},      {"SHLL2.L Rn", 49},        {"MUL.L Rn, Rn", 39},
      {"DMULS.L Rn, Rn", 40},       {"MAC.W @Rn+, @Rn+", 119},  {"MAC.L @Rn+, @Rn+", 120}, {"STS.L SYSREG|FPUL, Rn", 56},
      {"CLRMAC (none)", 68},        {"BT label", 95},           {"BRA label", 95},         {"RTS (none)", 97},
      {"JSR @Rn", 99},              {"FMOV @Rn, FRn", 8},       {"FMOV FRn, @Rn", 27},     {"FMUL FRn, FRn", 79},
      {"FDIV DRn, DRn", 80},        {"TRAPA.L #imm", 38},       {"NOP (none)", 38},
  };
  for (const auto& c : cases) EXPECT_EQ(Timing::classOf(c.key), c.cls) << c.key;
}

TEST(TimingTest, EveryModelOfTheSimulatorHasTables) {
  for (const char* m : {"kxa", "kxb", "kxd", "kxdsp", "kxe", "kxbf", "kxddsp", "kxmfpu", "kxgldsp", "kxg", "kxgl", "kxm"}) {
    Timing t;
    EXPECT_TRUE(t.init(m)) << m;
    EXPECT_EQ(t.cycles(), 0u) << m;
  }
  Timing none;
  EXPECT_FALSE(none.init("ppc601"));
}

}  // namespace
}  // namespace kxsim
