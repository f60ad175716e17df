// The VN relocation types (e_machine 46 VN/3, 47 VN/3H, 48 VNS and VNQ).  Most names
// carry the field width and the address bits the check allows; the 8Z types
// address the top 256 bytes of an address space of the given width.
#include "OB/ob_calc.h"

namespace {
using Rc = OBRelocRecipe;
// The source decides where a row's value comes from; the steps after it work the same way on
// either one.
constexpr Rc::Source SA = Rc::S_A, T = Rc::TOP;

// D: a direct type on its own symbol (S + A); F: a final type on the top of the stack.
constexpr Rc D(uint8_t code, const char* name, uint8_t size, uint8_t width, uint8_t shift) {
    // The row comes back by value, so the steps chained to a call in the table below shape that
    // one row and no other. A call without steps, as for type 1 or type 34, gives a row that has
    // no range or alignment check of its own.
    return R(code, name, SA, size, width, shift);
}
constexpr Rc F(uint8_t code, const char* name, uint8_t size, uint8_t width, uint8_t shift) {
    // In the table F is called with the code of its D row plus 64 and the same size, width, shift
    // and steps. Both rows of a pair are written out by hand here, so a change to one has to be
    // repeated in the other: 20 goes with 84, 44 with 108.
    return R(code, name, T, size, width, shift);
}

// Type 28 turns 0xFFFF40 into 0xFFFF40 - 0xFFFF00 = 0x40; an address below the top 256 bytes goes
// negative and fails. For type 26 the constant is -256 as an int32_t, so 0xFFFFFF40 also gives
// 0x40 in 32-bit arithmetic. Type 21 extends the sign from 24 bits first, which makes 0xFF8000 the
// value -0x8000 that fits 16 signed bits. Type 42 maps 256 to 0 and 510 to 255 - 128 = 127. Type
// 44 with a target of P + 11 gives 10, halved to 5, in a field that starts at bit 1.
const Rc kVn[] = {
    D(1, "R_VN3_DIR32", 4, 32, 0),            F(65, "R_VN3_ABS32", 4, 32, 0),
    D(2, "R_VN3_DIR32_28", 4, 32, 0).either(28), F(66, "R_VN3_ABS32_28", 4, 32, 0).either(28),
    D(3, "R_VN3_DIR32_24", 4, 32, 0).either(24), F(67, "R_VN3_ABS32_24", 4, 32, 0).either(24),
    D(4, "R_VN3_DIR32_20", 4, 32, 0).either(20), F(68, "R_VN3_ABS32_20", 4, 32, 0).either(20),
    D(5, "R_VN3_DIR32_16", 4, 32, 0).either(16), F(69, "R_VN3_ABS32_16", 4, 32, 0).either(16),
    D(6, "R_VN3_DIR32U", 4, 32, 0),           F(70, "R_VN3_ABS32U", 4, 32, 0),
    D(7, "R_VN3_DIR32U_28", 4, 32, 0).uns(28),   F(71, "R_VN3_ABS32U_28", 4, 32, 0).uns(28),
    D(8, "R_VN3_DIR32U_24", 4, 32, 0).uns(24),   F(72, "R_VN3_ABS32U_24", 4, 32, 0).uns(24),
    D(9, "R_VN3_DIR32U_20", 4, 32, 0).uns(20),   F(73, "R_VN3_ABS32U_20", 4, 32, 0).uns(20),
    D(10, "R_VN3_DIR32U_16", 4, 32, 0).uns(16),  F(74, "R_VN3_ABS32U_16", 4, 32, 0).uns(16),
    D(11, "R_VN3_DIR24", 3, 24, 0).either(24),   F(75, "R_VN3_ABS24", 3, 24, 0).either(24),
    D(12, "R_VN3_DIR24_20", 3, 24, 0).either(20), F(76, "R_VN3_ABS24_20", 3, 24, 0).either(20),
    D(13, "R_VN3_DIR24_16", 3, 24, 0).either(16), F(77, "R_VN3_ABS24_16", 3, 24, 0).either(16),
    D(14, "R_VN3_DIR24U", 3, 24, 0).uns(24),     F(78, "R_VN3_ABS24U", 3, 24, 0).uns(24),
    D(15, "R_VN3_DIR24U_20", 3, 24, 0).uns(20),  F(79, "R_VN3_ABS24U_20", 3, 24, 0).uns(20),
    D(16, "R_VN3_DIR24U_16", 3, 24, 0).uns(16),  F(80, "R_VN3_ABS24U_16", 3, 24, 0).uns(16),
    D(17, "R_VN3_DIR16", 2, 16, 0).either(16),   F(81, "R_VN3_ABS16", 2, 16, 0).either(16),
    D(18, "R_VN3_DIR16U", 2, 16, 0).uns(16),     F(82, "R_VN3_ABS16U", 2, 16, 0).uns(16),
    D(19, "R_VN3_DIR16S_32", 2, 16, 0).sgn(16),  F(83, "R_VN3_ABS16S_32", 2, 16, 0).sgn(16),
    D(20, "R_VN3_DIR16S_28", 2, 16, 0).sext(28).sgn(16), F(84, "R_VN3_ABS16S_28", 2, 16, 0).sext(28).sgn(16),
    D(21, "R_VN3_DIR16S_24", 2, 16, 0).sext(24).sgn(16), F(85, "R_VN3_ABS16S_24", 2, 16, 0).sext(24).sgn(16),
    D(22, "R_VN3_DIR16S_20", 2, 16, 0).sext(20).sgn(16), F(86, "R_VN3_ABS16S_20", 2, 16, 0).sext(20).sgn(16),
    D(23, "R_VN3_DIR16S", 2, 16, 0).sext(16).sgn(16), F(87, "R_VN3_ABS16S", 2, 16, 0).sext(16).sgn(16),
    D(24, "R_VN3_DIR8", 1, 8, 0).either(8),      F(88, "R_VN3_ABS8", 1, 8, 0).either(8),
    D(25, "R_VN3_DIR8U", 1, 8, 0).uns(8),        F(89, "R_VN3_ABS8U", 1, 8, 0).uns(8),
    D(26, "R_VN3_DIR8Z_32", 1, 8, 0).minus(Rc::CONSTANT, int32_t(0xFFFFFF00u)).uns(8),
    F(90, "R_VN3_ABS8Z_32", 1, 8, 0).minus(Rc::CONSTANT, int32_t(0xFFFFFF00u)).uns(8),
    D(27, "R_VN3_DIR8Z_28", 1, 8, 0).minus(Rc::CONSTANT, 0x0FFFFF00).uns(8),
    F(91, "R_VN3_ABS8Z_28", 1, 8, 0).minus(Rc::CONSTANT, 0x0FFFFF00).uns(8),
    D(28, "R_VN3_DIR8Z_24", 1, 8, 0).minus(Rc::CONSTANT, 0xFFFF00).uns(8),
    F(92, "R_VN3_ABS8Z_24", 1, 8, 0).minus(Rc::CONSTANT, 0xFFFF00).uns(8),
    D(29, "R_VN3_DIR8Z_20", 1, 8, 0).minus(Rc::CONSTANT, 0xFFF00).uns(8),
    F(93, "R_VN3_ABS8Z_20", 1, 8, 0).minus(Rc::CONSTANT, 0xFFF00).uns(8),
    D(30, "R_VN3_DIR8Z_16", 1, 8, 0).minus(Rc::CONSTANT, 0xFF00).uns(8),
    F(94, "R_VN3_ABS8Z_16", 1, 8, 0).minus(Rc::CONSTANT, 0xFF00).uns(8),
    D(31, "R_VN3_PCREL16", 2, 16, 0).minus(Rc::P_PLUS, 2).sgn(16),
    F(95, "R_VN3_ABSpcrel16", 2, 16, 0).minus(Rc::P_PLUS, 2).sgn(16),
    D(32, "R_VN3_PCREL8", 1, 8, 0).minus(Rc::P_PLUS, 1).sgn(8).post(Rc::VNQ_ODD),
    F(96, "R_VN3_ABSpcrel8", 1, 8, 0).minus(Rc::P_PLUS, 1).sgn(8).post(Rc::VNQ_ODD),
    D(33, "R_VN3_BPOS", 1, 3, 4).uns(3),         F(97, "R_VN3_ABSbpos", 1, 3, 4).uns(3),
    D(34, "R_VN3_DIR4U0", 1, 4, 0),              F(98, "R_VN3_ABS4U0", 1, 4, 0),
    D(35, "R_VN3_DIR4U4", 1, 4, 4),              F(99, "R_VN3_ABS4U4", 1, 4, 4),
    D(36, "R_VN3_DIR2UB0", 1, 2, 0),             F(100, "R_VN3_ABS2UB0", 1, 2, 0),
    D(37, "R_VN3_DIR2UW0", 1, 2, 0).mult(2).div(2), F(101, "R_VN3_ABS2UW0", 1, 2, 0).mult(2).div(2),
    D(38, "R_VN3_DIR2UL0", 1, 2, 0).mult(4).div(4), F(102, "R_VN3_ABS2UL0", 1, 2, 0).mult(4).div(4),
    D(39, "R_VN3_DIR2UB4", 1, 2, 4),             F(103, "R_VN3_ABS2UB4", 1, 2, 4),
    D(40, "R_VN3_DIR2UW4", 1, 2, 4).mult(2).div(2), F(104, "R_VN3_ABS2UW4", 1, 2, 4).mult(2).div(2),
    D(41, "R_VN3_DIR2UL4", 1, 2, 4).mult(4).div(4), F(105, "R_VN3_ABS2UL4", 1, 2, 4).mult(4).div(4),
    D(42, "R_VN3_VEC7UW", 1, 7, 0).range(256, 511).onSource().mult(2).div(2).sub(128),
    F(106, "R_VN3_ABSvec7uw", 1, 7, 0).range(256, 511).onSource().mult(2).div(2).sub(128),
    D(43, "R_VN3_VEC7UL", 1, 7, 0).range(512, 1023).onSource().mult(4).div(4).sub(128),
    F(107, "R_VN3_ABSvec7ul", 1, 7, 0).range(512, 1023).onSource().mult(4).div(4).sub(128),
    D(44, "R_VN3_PCREL7", 1, 7, 1).minus(Rc::P_PLUS, 1).mult(2).sgn(8).before().div(2),
    F(108, "R_VN3_ABSpcrel7", 1, 7, 1).minus(Rc::P_PLUS, 1).mult(2).sgn(8).before().div(2),
};

// Codes 137 to 140 are accepted here and not in the PT and PY lists, while 144 and 145, which both
// of those have, are absent. The 0 ends the list and has to stay last.
const uint8_t kVnOperators[] = {128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 0};
}  // namespace

// The row count follows the array, so a new pair needs no change here. The flag before the last
// value is true for this family and false for PT and PY.
const OBRelocFamily g_obVnFamily = {"R_VN3_", kVn, sizeof kVn / sizeof kVn[0], nullptr, 0, kVnOperators, true, 0};
