// The register sharing patterns of the VNS and VNQ register pass.  Where one
// multiple-register instruction saves several registers, how the registers
// ER2-ER6 of a function are shared with its callers and callees picks one of
// five patterns; each proposes register pairs (a register of the function
// to be moved to another one) and the multiple-save group the new prologue
// should favour.  The renaming step turns the proposal into the function's
// renaming list.
//
// The sets are bytes with bit n for ERn, n = 2..6.
#pragma once
#include <cstdint>

#include "OT/register/rg_main.h"

enum : uint8_t { RG_ER2 = 0x04, RG_ER3 = 0x08, RG_ER4 = 0x10, RG_ER5 = 0x20, RG_ER6 = 0x40 };
constexpr uint8_t RG_ER23 = 0x0C, RG_ER45 = 0x30, RG_ER456 = 0x70, RG_ER2_6 = 0x7C;

// The save group a proposal favours (sav_rec_kind).
enum : uint8_t { RG_SAV_NONE = 0, RG_SAV_STM23 = 3, RG_SAV_STM45 = 4, RG_SAV_STM456 = 5, RG_SAV_PUSH = 6 };

// One proposed pair: register numbers once the pattern has run.
struct CHREGNO {
    uint8_t sour_reg_no;
    uint8_t dest_reg_no;
    CHREGNO* nx_chregno;
};

struct RG_NUM {
    CHREGNO* chregno;  // null: no pairs
    uint8_t sav_rec_kind;
};

struct RG_PATINF {
    uint8_t pat_own_reg;       // O
    uint8_t pat_parent_reg;    // P
    uint8_t pat_son_reg;       // S
    uint8_t pat_free_reg;      // F
    uint8_t pat_son_pare_reg;  // SP
    uint8_t pat_sour_reg;      // SR
    uint8_t pat_dest_reg;      // D
    uint8_t pat_free_reg_num;
    uint8_t pat_son_pare_num;
    uint8_t pat_sour_reg_num;
    uint8_t pat_dest_reg_num;
};

// The proposal of a function (freed with rg_free_rgnum); the flags are the
// function's own and its callees' REGPARAM3 marks.
RG_NUM* rg_pattern_vn(const INPUTINF& in, bool ownRegparam3, bool childRegparam3);
void rg_free_rgnum(RG_NUM* num);

// The registers of ER2-ER6 present in a set of the function's register
// words (any part of a register counts), their count, and the save group
// of a set of count registers.
uint8_t rg_regbyte_vn(uint32_t set);
uint8_t rg_regcount_vn(uint8_t set);
uint8_t rg_set_savkind_vn(uint8_t set, uint8_t count);
