// Shared save and restore routines of the VN register pass.  The code change
// notes every new save code and every new restore code as a candidate; once
// the pass has applied its changes, candidates that push or pop the same
// registers in the same overlay are grouped, and a group gets one shared
// routine when the routine and the calls of it are smaller than the copies.
#pragma once
#include <cstdint>
#include <vector>
#include "OT/setup/ot_passctx.h"

#include "CM/cm_list.h"

// svrcptn_svrc.
enum : uint8_t {
    SVRCPTN_RESTORE = 0x01,   // restore code (clear: save code)
    SVRCPTN_RETURN = 0x02,    // a return (RTS) follows the old code
    SVRCPTN_JUMP = 0x04,      // the old code held a JMP
    SVRCPTN_GROUPED = 0x08,   // the record belongs to a group
    SVRCPTN_OPTIMIZE = 0x10,  // the function has SYM_OPTIMIZE
};

struct RG_SVRCPTN {
    uint32_t svrcptn_ptn;  // bit n Rn, bit 8+n En, bit 16+n ERn
    int8_t svrcptn_svrc;
    CMPosition svrcptn_obf_posp;
    CMPosition svrcptn_obs_posp;
    CMPosition svrcptn_sub_posp;
    CMPosition svrcptn_sym_posp;
    RG_SVRCPTN* svrcptn_same_nx;
    RG_SVRCPTN* svrcptn_nx;
};

// The pass's candidate list is the run's (RGState::candidates).
// A new zeroed candidate at the list's end (null after message 3320).
RG_SVRCPTN* rg_svrcptn_append(const OTPassContext& cx);
void rg_svrcptn_free_all(const OTPassContext& cx);

// The code bytes of the pushes or pops of a register mask, and the width of
// its first register's push (4 for a whole ERn, else 2).
uint32_t rg_svrcptn_bytes(uint32_t mask);
uint32_t rg_svrcptn_first_width(uint32_t mask);

// The first member of the next group (its mode: 0 save, 1 restore), null
// when every candidate is grouped.
RG_SVRCPTN* rg_mksvrc_group_vn(const OTPassContext& cx, uint8_t& mode);
// 1 when one shared routine (of the size given back) pays for the group.
uint16_t rg_mksvrc_judge_vn(const OTPassContext& cx, const RG_SVRCPTN* first, uint8_t mode, uint32_t& size);
// The member whose section piece receives the routine.
RG_SVRCPTN* rg_mksvrc_place_vn(RG_SVRCPTN* first);

// The calls of save and restore routines that the code change removes: per
// routine symbol its reference and call counts less the calls removed, for
// the update step.  The list is the run's (RGState::released).
struct RG_DELSPREG {
    CMPosition sym_pos;
    uint32_t ref_cnt;
    uint32_t call_cnt;
    RG_DELSPREG* next;
};
// One call of the routine at a symbol less (nothing for a symbol without
// its function record).
void rg_dec_spreg_vn(const OTPassContext& cx, CMPosition symbolPos);
// Frees the release list.
void rg_free_released(const OTPassContext& cx);
// Frees the release list and the candidate list.
void rg_free_vn_lists(const OTPassContext& cx);

// VNQ: the last restore record as a return that restores the same
// registers (2), a single 16-bit pop marked (1), or nothing (0).
struct RG_SVRCOB;
uint16_t rg_chg_rtsl_vnq(const OTPassContext& cx, RG_SVRCOB* last, uint16_t interrupt);

// 1 when a code label the optimizer tracks is defined at an offset of a
// section piece.
uint16_t rg_Sym_Dest_Check(const OTPassContext& cx, CMPosition piecePos, uint32_t offset);

// The code change of a function's save and restore code for a save area
// that changes size by delta bytes: the old save code and the old restore
// code of every epilogue become the list's instructions (the restore code in
// reverse order; the list is reversed in place), the body's stack accesses
// follow.  The sum of new minus old bytes of the records made.
class OBObject;
int16_t rg_mk_codch_vn(const OTPassContext& cx, int16_t delta, CMPosition symbolPos, RG_SVRCOB** list, uint16_t optflg);
// One stretch of old save (mode 0) or restore (mode 1) code at pos of the
// piece against the list, one old instruction for one new one; what is left
// over is deleted or inserted behind the old code.
int32_t rg_svrcchg_vn(const OTPassContext& cx, const OBObject* code, CMPosition symbolPos, RG_SVRCOB* first,
                      uint32_t pos, int16_t len, uint8_t mode);
// 1 when a section constant of the function's pieces names the offset.
uint16_t rg_Bra_Dest_Check(const OCLinkTables& tables, CMPosition symbolPos, uint32_t offset);

// Applies one change at once: symbol offsets, the code, offset records,
// blocks and the piece's size.
struct CODCH;
void rg_svrc_update(const OTPassContext& cx, CMPosition objFilePos, CMPosition piecePos, uint32_t offset,
                    CODCH* record);
// Writes the release list's counts back and deletes every routine no call
// and no reference reaches any more (the whole routine), with message 4.
void rg_del_spreg_vn(const OTPassContext& cx);

// --- The routines themselves, once the pass's changes are applied.
// Groups the candidates and gives every group that pays a routine.
void rg_mksvrc_cnt_vn(const OTPassContext& cx);
// The routine's symbol ("_opt_regsvpat"/"_opt_regldpat" and a number)
// behind the last input piece of the chosen member's section piece.
CMPosition rg_mksvrc_funcsym_make_vn(const OTPassContext& cx, RG_SVRCPTN* chosen, const char* name, uint32_t size);
// One register of a copy: its nibble (number, plus 8 for an En) and whether
// it is pushed or popped whole (32 bits).
struct RGRoutineReg {
    uint8_t nibble;
    bool wide;
};
// The routine's instructions for a copy's registers in order (mode 0: the
// pushes, the first of them moved behind the return address; mode 1: the
// pops, then the frame pointer's unless optimize), ending with RTS; with the
// trace text of each.
std::vector<std::vector<uint8_t>> rg_mksvrc_body_vn(const OTPassContext& cx, const std::vector<RGRoutineReg>& regs,
                                                    uint8_t mode, uint8_t optimize, std::vector<const char*>* steps);
// Writes the routine behind its symbol from the chosen member's new code.
void rg_mksvrc_funcdef_make_vn(const OTPassContext& cx, RG_SVRCPTN* chosen, CMPosition routine, uint8_t mode);
// Every member's copy becomes a call (save) or jump (restore) of the routine.
void rg_mksvrc_funccall_make_vn(const OTPassContext& cx, RG_SVRCPTN* first, CMPosition routineFile, CMPosition routine,
                                uint8_t mode);
struct OFFINF_VN;
OFFINF_VN* rg_mksvrc_offinf_make(CMPosition target, CMPosition piecePos, uint32_t relocation, CMPosition objFilePos,
                                 CMPosition inputPiece, uint32_t offset, uint8_t mode);
// The candidate (all of the run's list for null).
void ex_RG_SVRCPTN_Dump(const OTPassContext& cx, const RG_SVRCPTN* record);
