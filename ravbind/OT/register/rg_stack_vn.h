// The stack-access fix-up of the VN register pass (VN/3L, VN/3, VN/3H,
// VNS).  When a function's save area changes size by delta bytes, the
// instructions its stack-access records name must follow: a displacement
// from the stack pointer that no longer fits its width is widened where the
// model allows it; a stack address formed in a register (the stack pointer
// copied, then one or two additions) gets the new constant.  Whatever
// cannot follow refuses the pass (the go flag is cleared).
//
// Direction 0: a displacement moves by -delta, else by +delta.
#pragma once
#include <cstdint>
#include "OT/setup/ot_passctx.h"

#include "CM/cm_list.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"

class OBObject;
struct STKACC;

// One VN instruction decoded from a piece's code: its table entry, its two
// operand records and its length.
struct RgDecodedVN {
    PSDTBL t{};
    EA_TBL_VN e[2]{};
    uint16_t length = 0xFFFF;
    RgDecodedVN() {
        t.psd_eatbl[0] = &e[0];
        t.psd_eatbl[1] = &e[1];
    }
    // 0 past the code, else the length (0xFFFF for code the codec does not
    // know).
    uint16_t decodeAt(const OTPassContext& cx, const OBObject* code, CMPosition objFilePos, CMPosition piecePos,
                      uint32_t at);
    // An instruction of two bytes or more that the codec knows.
    bool read(const OTPassContext& cx, const OBObject* code, CMPosition objFilePos, CMPosition piecePos, uint32_t at) {
        const uint16_t n = decodeAt(cx, code, objFilePos, piecePos, at);
        return n != 0xFFFF && n >= 2;
    }
};

// The sum of new minus old bytes of the records made for a function.
int32_t rg_chspcode_vn(const OTPassContext& cx, CMPosition symbolPos, CMPosition piecePos, int16_t delta,
                       uint16_t direction);
// 1 when the operand was widened (value and width rewritten); may clear go.
uint16_t rg_AdjustRegDisp_vn(const OTPassContext& cx, EA_TBL_VN* operand, uint16_t direction, int16_t delta,
                             uint16_t* go);
int32_t rg_make_chg_inst_vn(const OTPassContext& cx, const OBObject* code, PSDTBL* first, STKACC* record,
                            uint32_t address, uint32_t length, CMPosition objFilePos, CMPosition piecePos,
                            CMPosition symbolPos, int16_t delta, uint16_t direction);
int32_t rg_chg_imm_vns(const OTPassContext& cx, const OBObject* code, PSDTBL* first, STKACC* record, uint32_t address,
                       uint32_t length, CMPosition objFilePos, CMPosition piecePos, CMPosition symbolPos, int16_t delta,
                       uint16_t* changed, uint16_t direction);
// A change record re-encoding an instruction in place: new minus old length.
int32_t rg_make_codch_vn(const OTPassContext& cx, PSDTBL* entry, const OBObject* code, CMPosition objFilePos,
                         CMPosition piecePos, CMPosition symbolPos, uint32_t address, uint32_t oldLength);

// The rewrites themselves, on decoded instructions (1 done, 0 refused; the
// immediate form answers 2 when the instruction is not one it rewrites):
// an instruction carrying the constant; the VN/3 copy of the stack pointer
// and its addition, which become a load of the constant and an addition of
// the stack pointer; the addition (with the second one folded in) that
// takes the new constant.
uint16_t rg_stack_imm_vn(PSDTBL& entry, int16_t delta, uint16_t direction);
uint16_t rg_stack_move_vn3(PSDTBL& copy, PSDTBL& add, int16_t delta);
uint16_t rg_stack_add_vn(PSDTBL& add, const PSDTBL* second, int16_t delta);

// The VNQ fix-up: operands carry their kind number (ea_type) and width code
// (ea_cdisp: 1 a short displacement scaled by the operand size, 2 a 3-bit
// constant, 6 8 bits, 7 16 bits, 9 32 bits); a displacement or constant
// that leaves its form takes a wider one.  stkacc_eainf names the operand
// that reaches the stack (1 the first, 2 the second, 3 both).
int32_t rg_chspcode_vnq(const OTPassContext& cx, CMPosition symbolPos, CMPosition piecePos, int16_t delta,
                        uint16_t direction);
uint16_t rg_AdjustRegDisp_vnq(const OTPassContext& cx, PSDTBL& entry, EA_TBL_VN* operand, uint16_t direction,
                              int16_t delta, uint16_t* go);
struct CODCH;
void rg_UpdateRelocation_vnq(const OTPassContext& cx, CODCH* change, CMPosition objFilePos, CMPosition piecePos,
                             const STKACC* record);
int32_t rg_make_chg_inst_vnq(const OTPassContext& cx, const OBObject* code, PSDTBL* first, STKACC* record,
                             uint32_t address, uint32_t length, CMPosition objFilePos, CMPosition piecePos,
                             CMPosition symbolPos, int16_t delta);
// The rewrites: an instruction carrying the constant (0 when it does not),
// and the addition of an address sequence with the second one folded in.
uint16_t rg_stack_imm_vnq(PSDTBL& entry, int16_t delta);
void rg_stack_add_vnq(PSDTBL& add, const PSDTBL* second, int16_t delta);
