// The PY relocation types (e_machine 117 and 120: PY, PQ and PV).  Every field
// narrower than its bytes is one byte long; the PY types check no alignment.
#include "OB/ob_calc.h"

namespace {
using Rc = OBRelocRecipe;
// The source and the code are what separate the two rows of a pair: PY expands one list of steps
// twice, on SA under the given code and on T under code + 64, so 4 also yields 68.
constexpr Rc::Source SA = Rc::S_A, T = Rc::TOP;

// The direct types 1 to 29 and their final forms 65 to 93 share their recipes.
#define PY(code, name, absName, size, width, shift, steps) \
    R(code, name, SA, size, width, shift) steps, R(code + 64, absName, T, size, width, shift) steps

// P_PLUS subtracts P plus the given number. Type 27 with a target of P + 9 gives 9 - 2 = 7, the
// largest value its three bits take, while P + 1 gives -1 and fails the unsigned check. Type 28
// subtracts P - 1, so a target of P + 10 gives 11. Type 20 checks 20 bits but fills a 24-bit
// field, so a value that passes leaves the top four bits zero. Type 3 passes an empty steps
// argument and has no check.
const Rc kPy[] = {
    PY(1, "R_PY_DIR16", "R_PY_ABS16", 2, 16, 0, .either(16)),
    PY(2, "R_PY_DIR24", "R_PY_ABS24", 3, 24, 0, .either(24)),
    PY(3, "R_PY_DIR32", "R_PY_ABS32", 4, 32, 0, ),
    PY(4, "R_PY_DIR_PCREL8", "R_PY_ABS_PCREL8", 1, 8, 0, .minus(Rc::P).sgn(8)),
    PY(5, "R_PY_DIR_PCREL16", "R_PY_ABS_PCREL16", 2, 16, 0, .minus(Rc::P).sgn(16)),
    PY(6, "R_PY_DIR8U", "R_PY_ABS8U", 1, 8, 0, .uns(8)),
    PY(7, "R_PY_DIR_LO16", "R_PY_ABS_LO16", 2, 16, 0, .post(Rc::AND_MASK, 0xFFFF)),
    PY(8, "R_PY_DIR_HI8", "R_PY_ABS_HI8", 1, 8, 0, .sar(16).post(Rc::AND_MASK, 0xFF)),
    PY(9, "R_PY_DIR_HI16", "R_PY_ABS_HI16", 2, 16, 0, .sar(16).post(Rc::AND_MASK, 0xFFFF)),
    PY(16, "R_PY_DIR8", "R_PY_ABS8", 1, 8, 0, .either(8)),
    PY(17, "R_PY_DIR8S", "R_PY_ABS8S", 1, 8, 0, .sgn(8)),
    PY(18, "R_PY_DIR16U", "R_PY_ABS16U", 2, 16, 0, .uns(16)),
    PY(19, "R_PY_DIR16S", "R_PY_ABS16S", 2, 16, 0, .sgn(16)),
    PY(20, "R_PY_DIR20U", "R_PY_ABS20U", 3, 24, 0, .uns(20)),
    PY(21, "R_PY_DIR24U", "R_PY_ABS24U", 3, 24, 0, .uns(24)),
    PY(22, "R_PY_DIR3", "R_PY_ABS3", 1, 3, 0, .post(Rc::AND_MASK, 7)),
    PY(23, "R_PY_DIR4S", "R_PY_ABS4S", 1, 4, 0, .sgn(4)),
    PY(24, "R_PY_DIR4SL4", "R_PY_ABS4SL4", 1, 4, 4, .sgn(4)),
    PY(25, "R_PY_DIR6U", "R_PY_ABS6U", 1, 6, 0, .uns(6)),
    PY(26, "R_PY_DIR6UL2", "R_PY_ABS6UL2", 1, 6, 2, .uns(6)),
    PY(27, "R_PY_DIR_PCREL3U", "R_PY_ABS_PCREL3U", 1, 3, 0, .minus(Rc::P_PLUS, 2).uns(3).before().post(Rc::AND_MASK, 7)),
    PY(28, "R_PY_DIR_PCREL8S1", "R_PY_ABS_PCREL8S1", 1, 8, 0, .minus(Rc::P_PLUS, -1).sgn(8)),
    PY(29, "R_PY_DIR_PCREL8S2", "R_PY_ABS_PCREL8S2", 1, 8, 0, .minus(Rc::P_PLUS, -2).sgn(8)),
};
#undef PY

// The closing 0 ends the list, which is handed over without a length.
const uint8_t kPyOperators[] = {128, 129, 130, 131, 132, 133, 134, 135, 136, 141, 144, 145, 146, 147, 148, 0};
}  // namespace

// The row count is taken from the array itself, and each PY line adds two rows to it.
const OBRelocFamily g_obPyFamily = {"R_PY_", kPy, sizeof kPy / sizeof kPy[0], nullptr, 0, kPyOperators, false, 1};
