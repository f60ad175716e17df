// The KX relocation types (e_machine 42).  Types 52 and 54 to 58 and their final
// forms 116 and 118 to 122 have a second reading for objects whose e_flags is 3
// (16-bit immediates); the table of that reading is searched first for such links.
#include "OB/ob_calc.h"

namespace {
using Rc = OBRelocRecipe;
constexpr Rc::Source SA = Rc::S_A, SA8 = Rc::S_A8_S2, SAS2 = Rc::S_A_S2, T = Rc::TOP;

const Rc kKx[] = {
    R(1, "R_KX_DIR32", SA, 4, 32, 0),
    R(2, "R_KX_REL32", SA, 4, 32, 0).minus(Rc::P),
    R(3, "R_KX_DIR8WPN", SA, 1, 8, 0).minus(Rc::PC34).mult(2).div(2).sgn(8),
    R(4, "R_KX_IND12W", SA, 2, 12, 0).minus(Rc::P_PLUS, 4).mult(2).div(2).sgn(12),
    R(5, "R_KX_DIR8WPL", SA, 1, 8, 0).minus(Rc::PC34_AND4).mult(4).div(4).uns(8),
    R(6, "R_KX_DIR8WPZ", SA, 1, 8, 0).minus(Rc::PC34).mult(2).div(2).uns(8),
    R(7, "R_KX_DIR8BP", SA, 1, 8, 0).minus(Rc::GBR).uns(8),
    R(8, "R_KX_DIR8W", SA, 1, 8, 0).minus(Rc::GBR).mult(2).div(2).uns(8),
    R(9, "R_KX_DIR8L", SA, 1, 8, 0).minus(Rc::GBR).mult(4).div(4).uns(8),
    R(33, "R_KX_DIR16", SA, 2, 16, 0).either(16),
    R(34, "R_KX_DIR8", SA, 1, 8, 0).either(8),
    R(35, "R_KX_DIR8UL", SA, 1, 8, 0).mult(4).div(4).uns(8),
    R(36, "R_KX_DIR8UW", SA, 1, 8, 0).mult(2).div(2).uns(8),
    R(37, "R_KX_DIR8U", SA, 1, 8, 0).uns(8),
    R(38, "R_KX_DIR8SW", SA, 1, 8, 0).mult(2).div(2).sgn(8),
    R(39, "R_KX_DIR8S", SA, 1, 8, 0).sgn(8),
    R(40, "R_KX_DIR4UL", SA, 1, 4, 0).mult(4).div(4).uns(4),
    R(41, "R_KX_DIR4UW", SA, 1, 4, 0).mult(2).div(2).uns(4),
    R(42, "R_KX_DIR4U", SA, 1, 4, 0).uns(4),
    R(43, "R_KX_PSHA", SA, 2, 7, 4).range(-32, 32),
    R(44, "R_KX_PSHL", SA, 2, 7, 4).range(-16, 16),
    R(45, "R_KX_DIR5U", SA8, 4, 6, 10).uns(5),
    R(46, "R_KX_DIR6U", SA8, 4, 6, 10).uns(6),
    R(47, "R_KX_DIR6S", SA8, 4, 6, 10).sgn(6),
    R(48, "R_KX_DIR10S", SA8, 4, 10, 10).sgn(10),
    R(49, "R_KX_DIR10SW", SA8, 4, 10, 10).mult(2).div(2).sgn(10),
    R(50, "R_KX_DIR10SL", SAS2, 4, 10, 10).mult(4).div(4).sgn(10),
    R(51, "R_KX_DIR10SQ", SAS2, 4, 10, 10).mult(8).div(8).sgn(10),
    R(52, "R_KX_DIR12U", SA, 2, 12, 0).uns(12),
    R(53, "R_KX_DIR16S", SA, 2, 16, 0).sgn(16),
    R(54, "R_KX_DIR12UW", SA, 2, 12, 0).mult(2).div(2).range(0, 4095),
    R(55, "R_KX_DIR12UL", SA, 2, 12, 0).mult(4).div(4).range(0, 4095),
    R(56, "R_KX_DIR12UQ", SA, 2, 12, 0).mult(8).div(8).range(0, 4095),
    R(57, "R_KX_DIR20S", SA, 4, 24, 0).range(-524288, 524287).before().post(Rc::SPLIT20).mask(0xF0FFFF),
    R(58, "R_KX_DIR20SH", SA, 4, 24, 0).range(-134217728, 134217727).before().post(Rc::SPLIT20_SHIFT8).mask(0xF0FFFF),
    R(65, "R_KX_ABS32", T, 4, 32, 0),
    R(66, "R_KX_ABSREL32", T, 4, 32, 0).minus(Rc::P),
    R(67, "R_KX_ABS8WPN", T, 1, 8, 0).minus(Rc::PC34).mult(2).div(2).sgn(8),
    R(68, "R_KX_ABSIND12W", T, 2, 12, 0).minus(Rc::P_PLUS, 4).mult(2).div(2).sgn(12),
    R(69, "R_KX_ABS8WPL", T, 1, 8, 0).minus(Rc::PC34_AND4).mult(4).div(4).uns(8),
    R(70, "R_KX_ABS8WPZ", T, 1, 8, 0).minus(Rc::PC34).mult(2).div(2).uns(8),
    R(71, "R_KX_ABS8BP", T, 1, 8, 0).minus(Rc::GBR).uns(8),
    R(72, "R_KX_ABS8W", T, 1, 8, 0).minus(Rc::GBR).mult(2).div(2).uns(8),
    R(73, "R_KX_ABS8L", T, 1, 8, 0).minus(Rc::GBR).mult(4).div(4).uns(8),
    R(97, "R_KX_ABS16", T, 2, 16, 0).either(16),
    R(98, "R_KX_ABS8", T, 1, 8, 0).either(8),
    R(99, "R_KX_ABS8UL", T, 1, 8, 0).mult(4).div(4).uns(8),
    R(100, "R_KX_ABS8UW", T, 1, 8, 0).mult(2).div(2).uns(8),
    R(101, "R_KX_ABS8U", T, 1, 8, 0).uns(8),
    R(102, "R_KX_ABS8SW", T, 1, 8, 0).mult(2).div(2).sgn(8),
    R(103, "R_KX_ABS8S", T, 1, 8, 0).sgn(8),
    R(104, "R_KX_ABS4UL", T, 1, 4, 0).mult(4).div(4).uns(4),
    R(105, "R_KX_ABS4UW", T, 1, 4, 0).mult(2).div(2).uns(4),
    R(106, "R_KX_ABS4U", T, 1, 4, 0).uns(4),
    R(107, "R_KX_ABSpsha", T, 2, 7, 4).range(-32, 32),
    R(108, "R_KX_ABSpshl", T, 2, 7, 4).range(-16, 16),
    R(109, "R_KX_ABS5U", T, 4, 6, 10).uns(5),
    R(110, "R_KX_ABS6U", T, 4, 6, 10).uns(6),
    R(111, "R_KX_ABS6S", T, 4, 6, 10).sgn(6),
    R(112, "R_KX_ABS10S", T, 4, 10, 10).sgn(10),
    R(113, "R_KX_ABS10SW", T, 4, 10, 10).mult(2).div(2).sgn(10),
    R(114, "R_KX_ABS10SL", T, 4, 10, 10).mult(4).div(4).sgn(10),
    R(115, "R_KX_ABS10SQ", T, 4, 10, 10).mult(8).div(8).sgn(10),
    R(116, "R_KX_ABS12U", T, 2, 12, 0).uns(12),
    R(117, "R_KX_ABS16S", T, 2, 16, 0).sgn(16),
    R(118, "R_KX_ABS12UW", T, 2, 12, 0).mult(2).div(2).uns(12),
    R(119, "R_KX_ABS12UL", T, 2, 12, 0).mult(4).div(4).uns(12),
    R(120, "R_KX_ABS12UQ", T, 2, 12, 0).mult(8).div(8).uns(12),
    R(121, "R_KX_ABS20S", T, 4, 24, 0).range(-524288, 524287).before().post(Rc::SPLIT20).mask(0xF0FFFF),
    R(122, "R_KX_ABS20SH", T, 4, 24, 0).range(-134217728, 134217727).before().post(Rc::SPLIT20_SHIFT8).mask(0xF0FFFF),
};

// The e_flags 3 reading.
const Rc kKxFlags3[] = {
    R(52, "R_KX_DIR16X", SAS2, 4, 16, 10).either(16),
    R(54, "R_KX_DIR16HI", SAS2, 4, 16, 10).sar(16).sgn(16),
    R(55, "R_KX_DIR16LO", SAS2, 4, 16, 10).uns(16).post(Rc::AND_MASK_OR_OTHER, 0xFFFF),
    R(56, "R_KX_IND16L", SA, 4, 16, 10).minus(Rc::P).mult(4).div(4).sgn(16),
    R(57, "R_KX_IND16LM", SA, 4, 16, 10).minus(Rc::P).mult(4).div(4).sgn(16).bit(1, 26),
    R(58, "R_KX_DIR32M", SAS2, 4, 32, 0).post(Rc::OR_OTHER),
    R(116, "R_KX_ABS16X", T, 4, 16, 10).either(16),
    R(118, "R_KX_ABS16HI", T, 4, 16, 10).sar(16).either(16),
    R(119, "R_KX_ABS16LO", T, 4, 16, 10).post(Rc::AND_MASK, 0xFFFF).uns(16),
    R(120, "R_KX_ABSIND16L", T, 4, 16, 10).minus(Rc::P).div(4).sgn(16),
    R(121, "R_KX_ABSIND16LM", T, 4, 16, 10).minus(Rc::P).div(4).sgn(16).bit(1, 26),
    R(122, nullptr, T, 4, 32, 0),
};

const uint8_t kKxOperators[] = {128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 0};
}  // namespace

const OBRelocFamily g_obKxFamily = {"R_KX_", kKx, sizeof kKx / sizeof kKx[0], kKxFlags3,
                                    sizeof kKxFlags3 / sizeof kKxFlags3[0], kKxOperators, true, 0};
