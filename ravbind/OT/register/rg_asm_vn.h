// The VN decisions of the register pass that work on register words alone:
// the function's words for the decision, the save set after the renaming,
// the size arithmetic of the save code and the save and restore lists of
// the VN models (single pushes and pops, and the multiple-register saves of
// VNS and VNQ).
//
// A VN register set has bit n for the low byte of Rn, bit 8+n for its high
// byte and bit 16+n for En (the upper half of ERn), n = 0..7.
#pragma once
#include <cstdint>

#include "OT/register/rg_main.h"

// The model bits of the link's processor mode.
enum : uint32_t {
    RG_VN_NO_E = 0x003,     // VN/3L, VN/3: no E registers
    RG_VN_MULTI = 0x018,    // VNS: multiple-register saves
    RG_VN_PATTERN = 0x818,  // VNS and VNQ: the sharing patterns apply
    RG_VN_WIDE_PC = 0x700,  // Advanced, Middle, Maximum: 4-byte frame pointer save
    RG_VN_VNQ = 0x800,
};

// The parts of one register code: number in bits 0-2, 0x08 low byte, 0x10
// high byte, 0x20 Rn, 0x40 En, 0x80 ERn.
uint32_t rg_regcode_parts_vn(uint8_t code);

// The function's facts rg_setinf_vn reads besides its register words.
struct RGSetinfVN {
    uint16_t optflg = 0;        // the function was compiled with optimization
    uint16_t ownRgpar3 = 0;     // it takes three register parameters
    uint16_t parentRgpar3 = 0;  // a caller passes three register parameters
    uint16_t eepmov = 0;        // it uses the block move
    uint8_t regParam = 0;       // its register-parameter byte
    uint32_t group = 0;         // the model bits
};
// Fills the decision's words: ER0 and ER1 (and ER2 with three register
// parameters) are not the function's to save; mode 1 (callers known) adds
// what the callers cannot count on, mode 0 takes out the frame pointer and
// the global registers.  A global-register byte holds the number in bits
// 0-2 and the width in bits 6-7 (0x80 ERn, 0x40 En, neither Rn).
void rg_setinf_vn(const uint32_t own[2], const uint32_t son[2], const RGSetinfVN& facts, INPUTINF* in,
                  uint16_t mode, uint32_t callmask, const uint8_t* globals, uint32_t globalCount);
// The register parts the global-register bytes of the link claim.
uint32_t rg_claimed_vn(const uint8_t* globals, uint32_t globalCount);
// The save set after the renaming (own' returned through own).
uint32_t rg_svrc_after_chg_vn(const INPUTINF& in, const REGCHG* renames, uint32_t* own);
// New bytes of the save code minus old bytes over ER0-ER6 (ER0-ER5 without
// optimization); oldSize takes the old bytes plus, without optimization, the
// frame pointer's save.  A set that holds a register in pieces no push
// saves is an internal fault.
int32_t rg_svrc_sz_vn(uint32_t newSet, uint32_t oldSet, int32_t* oldSize, uint16_t optflg, uint32_t group);

// One register of a save set: 4 for a whole ERn, 2 for Rn or En alone (kind
// 'E' for En), 0 for none.
struct RGRegKindVN {
    uint8_t size;
    char kind;  // 'W', 'E', 'R' or 0
};
RGRegKindVN rg_reg_kind_vn(uint32_t set, uint32_t n, uint32_t group);

// The save and restore lists from the empty first record; they return the
// registers saved (a multiple save saves whole registers).
uint32_t rg_mk_svrcob_vn(uint32_t save, RG_SVRCOB* first, uint32_t group, uint32_t globalCount);
uint32_t rg_mk_svrcob_vnq(uint32_t save, RG_SVRCOB* first, uint32_t group, uint32_t globalCount);

// --- Renaming: registers of ER2-ER6 the function uses and its callers need,
// which its callees do not clobber, move to register parts nobody uses; a
// pattern's proposed moves (num, may be null) come first and order the
// pairing by its save group.  None when nothing moves.
struct RG_NUM;
REGCHG* rg_mk_regchg_vn(const INPUTINF& in, const RG_NUM* num, uint16_t ownRgpar3, uint16_t childRgpar3);
// The part class of register n in a set: 1 RnL, 2 RnH, 4 Rn, 6 En, 8 En and
// RnL, 9 En and RnH, 17 ERn, 0 none.
uint8_t rg_part_class_vn(uint32_t set, uint32_t n);

// --- The three actions on a VN function's records.  Each leaves the new
// save list in first (empty when the save set stays) and, when the set
// changes, the size record on f; the code change of the object code is the
// caller's.  rg_startup_vn and rg_asm_vn leave no renaming; rg_optimize_vn
// hangs its renaming on f and hands the registers it stops saving for its
// callees to its callers.
struct RGFunctionVN {
    uint32_t group = 0;
    uint16_t optflg = 0;
    uint16_t ownRgpar3 = 0;
    uint16_t childRgpar3 = 0;
    uint32_t globalCount = 0;
    // the parts global registers claim: a claimed part the function saves
    // now is a value of its own (its unit does not bind the register, another
    // unit of the link does), and it stays saved
    uint32_t claimed = 0;
};
RG_RENEW* rg_mk_renew_vn(REGINF* f, uint32_t newSet, const RGFunctionVN& facts);
void rg_startup_vn(REGINF* f, RG_SVRCOB* first, const RGFunctionVN& facts);
void rg_asm_vn(REGINF* f, const INPUTINF& in, RG_SVRCOB* first, const RGFunctionVN& facts);
void rg_optimize_vn(REGINF* f, const INPUTINF& in, RG_SVRCOB* first, const RGFunctionVN& facts);

// --- Renaming of one decoded VN instruction (group: the model bits; VNQ
// links take their codec's operand kinds).  Each register operand takes the
// destination of the first pair naming it; on VN/3H and VNS in Normal mode
// (VNQ: any model in Normal mode) a 16-bit pair also renames the register an
// operand addresses memory through, which becomes the whole new register.
// 1 when an operand changed, with the debug numbers of the last change.
struct PSDTBL;
uint16_t rg_ch_regname_vn(const REGCHG* chain, PSDTBL* decoded, uint32_t group, uint8_t* before, uint8_t* after);
// The debug number of a register code.
uint8_t rg_debug_regno_vn(uint8_t code, uint32_t group);
// The change of a stack displacement: the size change itself for an
// optimized function, else its negation (the frame pointer's side).
int16_t rg_stack_delta_vn(int16_t chRegsz, uint16_t optflg);
// Moves the stack displacement of one decoded instruction by delta (eainf:
// which operands hold it, VNQ only); 1 when an operand changed.
uint16_t rg_chsprel_operands_vn(PSDTBL* decoded, uint32_t group, uint8_t eainf, int16_t delta);

// --- The commit on VN links.
// 1 when every instruction of a function's body behind its save code
// decodes (the renaming rewrites it after the changes are applied).
uint16_t rg_body_decodes_vn(const OTPassContext& cx, const REGINF* f);
// The renaming of a function's body, once the changes are applied.
void rg_chusereg_vn(const OTPassContext& cx, REGINF* f);
// The stack accesses of a function that kept their size, moved with its save
// area (VNQ: the operands stkacc_eainf names).
void rg_chsprel_vn(const OTPassContext& cx, REGINF* f);
// Applies the recorded changes, renames and moves the stack accesses of each
// function, frees the records and removes the routines nothing calls.
void rg_update_vn(const OTPassContext& cx);
