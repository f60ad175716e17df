// The PT relocation types (e_machine 88): single-term types that mask the value into
// the field without checks (33 to 42), and the checked expression set (direct 160
// to 170, final 208 to 218).  PC-relative types count 4-byte units from P AND -4.
#include "OB/ob_calc.h"

namespace {
using Rc = OBRelocRecipe;
// SA rows start from the entry's own symbol plus addend, T rows from the value that earlier terms
// left on the stack. Rows 208 to 218 repeat 160 to 170 in the same order, 48 codes higher, with
// only this source changed, so a check altered in one half belongs in the other too.
constexpr Rc::Source SA = Rc::S_A, T = Rc::TOP;

// For 168, with P = 0x1002 and a target of 0x1010, P AND -4 is 0x1000 and the distance 0x10 passes
// the range and the multiple-of-4 test, so 4 is stored. The range is in bytes, before the shift:
// -512 to 511 is ten bits, eight once two are dropped. Type 36 takes the same distance unchecked,
// so 0x1000 becomes 0x400 and the mask leaves 0.
const Rc kPt[] = {
    R(33, "R_PT_16_RELA", SA, 2, 16, 0).post(Rc::AND_MASK, 0xFFFF),
    R(34, "R_PT_32_RELA", SA, 4, 32, 0),
    R(35, "R_PT_24_RELA", SA, 4, 24, 0).post(Rc::AND_MASK, 0xFFFFFF).mask(0xFFFFFF),
    R(36, "R_PT_10_PCREL_RELA", SA, 2, 8, 0).minus(Rc::P_AND4).sar(2).post(Rc::AND_MASK, 0xFF).mask(0xFF),
    R(37, "R_PT_18_PCREL_RELA", SA, 4, 16, 0).minus(Rc::P_AND4).sar(2).post(Rc::AND_MASK, 0xFFFF).mask(0xFFFF),
    R(38, "R_PT_26_PCREL_RELA", SA, 4, 24, 0).minus(Rc::P_AND4).sar(2).post(Rc::AND_MASK, 0xFFFFFF).mask(0xFFFFFF),
    R(39, "R_PT_HI16_ULO_RELA", SA, 4, 16, 0).sar(16).mask(0xFFFF),
    R(40, "R_PT_HI16_SLO_RELA", SA, 4, 16, 0).post(Rc::HI16_SLO).mask(0xFFFF),
    R(41, "R_PT_LO16_RELA", SA, 4, 16, 0).post(Rc::AND_MASK, 0xFFFF).mask(0xFFFF),
    R(42, "R_PT_SDA16_RELA", SA, 4, 16, 0).minus(Rc::SDA).post(Rc::AND_MASK, 0xFFFF).mask(0xFFFF),
    R(160, "R_PT_DIR8", SA, 1, 8, 0).either(8),
    R(161, "R_PT_DIR8S", SA, 1, 8, 0).sgn(8),
    R(162, "R_PT_DIR16", SA, 2, 16, 0).either(16),
    R(163, "R_PT_DIR16S", SA, 2, 16, 0).sgn(16),
    R(164, "R_PT_DIR16U", SA, 2, 16, 0).uns(16),
    R(165, "R_PT_DIR24S", SA, 3, 24, 0).sgn(24),
    R(166, "R_PT_DIR24U", SA, 3, 24, 0).uns(24),
    R(167, "R_PT_DIR32", SA, 4, 32, 0),
    R(168, "R_PT_PCREL8S_10", SA, 1, 8, 0).minus(Rc::P_AND4).range(-512, 511).before().mult(4).sar(2),
    R(169, "R_PT_PCREL16S_18", SA, 2, 16, 0).minus(Rc::P_AND4).range(-131072, 131071).before().mult(4).sar(2),
    R(170, "R_PT_PCREL24S_26", SA, 3, 24, 0).minus(Rc::P_AND4).range(-33554432, 33554431).onSource().mult(4).sar(2),
    R(208, "R_PT_ABS8", T, 1, 8, 0).either(8),
    R(209, "R_PT_ABS8S", T, 1, 8, 0).sgn(8),
    R(210, "R_PT_ABS16", T, 2, 16, 0).either(16),
    R(211, "R_PT_ABS16S", T, 2, 16, 0).sgn(16),
    R(212, "R_PT_ABS16U", T, 2, 16, 0).uns(16),
    R(213, "R_PT_ABS24S", T, 3, 24, 0).sgn(24),
    R(214, "R_PT_ABS24U", T, 3, 24, 0).uns(24),
    R(215, "R_PT_ABS32", T, 4, 32, 0),
    R(216, "R_PT_ABSpcrel8S_10", T, 1, 8, 0).minus(Rc::P_AND4).range(-512, 511).before().mult(4).sar(2),
    R(217, "R_PT_ABSpcrel16S_18", T, 2, 16, 0).minus(Rc::P_AND4).range(-131072, 131071).before().mult(4).sar(2),
    R(218, "R_PT_ABSpcrel24S_26", T, 3, 24, 0).minus(Rc::P_AND4).range(-33554432, 33554431).onSource().mult(4).sar(2),
};

// No count goes with this list into the family below; the closing 0 marks its end and has to stay
// last.
const uint8_t kPtOperators[] = {128, 129, 130, 131, 132, 133, 134, 135, 136, 141, 143, 144, 145, 0};
}  // namespace

// A const object at namespace scope is local to its file unless an earlier declaration makes it
// extern, so that declaration has to be visible here.
const OBRelocFamily g_obPtFamily = {"R_PT_", kPt, sizeof kPt / sizeof kPt[0], nullptr, 0, kPtOperators, false, 0};
