// The WZ relocation types (e_machine 173).  A field is either one direct type on its
// own symbol (1 to 18) or an expression of SYM and operator terms closed by the
// final type of the same recipe (65 to 82) on the top of the stack.  PC-relative
// types of 8 to 24 bits count from the opcode byte before the field (P = field
// address - 1); the 3-bit type counts from the field itself.  The scaled types
// test the alignment before the range, and both before dividing.
#include "OB/ob_calc.h"

namespace {
using Rc = OBRelocRecipe;
constexpr Rc::Source SA = Rc::S_A, T = Rc::TOP;

#define WZ(code, name, absName, size, width, steps) \
    R(code, name, SA, size, width, 0) steps, R(code + 64, absName, T, size, width, 0) steps

const Rc kWz[] = {
    WZ(1, "R_WZ_DIR32", "R_WZ_ABS32", 4, 32, ),
    WZ(2, "R_WZ_DIR24S", "R_WZ_ABS24S", 3, 24, .sgn(24)),
    WZ(3, "R_WZ_DIR16", "R_WZ_ABS16", 2, 16, .either(16)),
    WZ(4, "R_WZ_DIR16U", "R_WZ_ABS16U", 2, 16, .uns(16)),
    WZ(5, "R_WZ_DIR16S", "R_WZ_ABS16S", 2, 16, .sgn(16)),
    WZ(6, "R_WZ_DIR8", "R_WZ_ABS8", 1, 8, .either(8)),
    WZ(7, "R_WZ_DIR8U", "R_WZ_ABS8U", 1, 8, .uns(8)),
    WZ(8, "R_WZ_DIR8S", "R_WZ_ABS8S", 1, 8, .sgn(8)),
    WZ(9, "R_WZ_DIR24S_PCREL", "R_WZ_ABS24S_PCREL", 3, 24, .minus(Rc::P_PLUS, -1).sgn(24)),
    WZ(10, "R_WZ_DIR16S_PCREL", "R_WZ_ABS16S_PCREL", 2, 16, .minus(Rc::P_PLUS, -1).sgn(16)),
    WZ(11, "R_WZ_DIR8S_PCREL", "R_WZ_ABS8S_PCREL", 1, 8, .minus(Rc::P_PLUS, -1).sgn(8)),
    WZ(12, "R_WZ_DIR16UL", "R_WZ_ABS16UL", 2, 16, .mult(4).uns(18).afterMultiple().div(4)),
    WZ(13, "R_WZ_DIR16UW", "R_WZ_ABS16UW", 2, 16, .mult(2).uns(17).afterMultiple().div(2)),
    WZ(14, "R_WZ_DIR8UL", "R_WZ_ABS8UL", 1, 8, .mult(4).uns(10).afterMultiple().div(4)),
    WZ(15, "R_WZ_DIR8UW", "R_WZ_ABS8UW", 1, 8, .mult(2).uns(9).afterMultiple().div(2)),
    WZ(16, "R_WZ_DIR32_REV", "R_WZ_ABS32_REV", 4, 32, .post(Rc::REVERSE32)),
    WZ(17, "R_WZ_DIR16_REV", "R_WZ_ABS16_REV", 2, 16, .either(16).before().post(Rc::REVERSE16)),
    WZ(18, "R_WZ_DIR3U_PCREL", "R_WZ_ABS3U_PCREL", 1, 3, .minus(Rc::P).range(3, 10).before().post(Rc::AND_MASK, 7)),
};

#undef WZ

const uint8_t kWzOperators[] = {128, 129, 130, 131, 132, 133, 134, 135, 136, 141, 144, 145, 146, 147, 148, 0};
}  // namespace

const OBRelocFamily g_obWzFamily = {"R_WZ_", kWz, sizeof kWz / sizeof kWz[0], nullptr, 0, kWzOperators, false, 0};
