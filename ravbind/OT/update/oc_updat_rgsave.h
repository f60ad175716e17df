// The registers that a save or restore instruction of the register pass moves,
// as the frame information names them, and the stack offsets the pass keeps
// in its code-change records.
#pragma once
#include <cstdint>

#include "DW/dw_main.h"

#include "CM/cm_list.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"

struct CODCH;
struct PSDTBL;
struct EA_TBL_KX;

// Register numbers: KX general registers are 0 to 15 and the procedure
// register 65; VN/VNQ 32-bit registers ERn are n, 16-bit Rn 24 + n and En
// 32 + n (on the VN/3 models a 16-bit register keeps n).
enum : uint32_t { RG_KX_PR = 65 };
// The longest list any decoded form gives: a KX MOVMU.L from R0 with the
// procedure register (17), a VNQ LDM/STM of 16.
enum : uint32_t { RG_REGTBL_MAX = 17 };
struct REGSAVE {
    DWRegisterEntry REGTBL[RG_REGTBL_MAX] = {};
    uint32_t regsize = 0;
    uint32_t regcnt = 0;
};

// 1 when the instruction is a KX MOVMU.L of the direction (restore: the pop
// form), with the number of registers it moves.
uint16_t oc_rg_movmu_count(const OCLinkTables& tables, const uint8_t* bytes, uint8_t* count, uint16_t restore);
// KX LDS.L/STS.L of the procedure register (32, 68) and MOVMU.L (119).
void oc_Set_Reg_Save_Rec_Info_kxm(const OCLinkTables& tables, uint16_t op, const uint8_t* bytes, REGSAVE* set,
                                  uint16_t restore);
void oc_rg_reginf_get_vn(const OCLinkTables& tables, uint16_t op, int8_t size, uint8_t optimize, uint8_t ownRgpar3,
                         const uint8_t* bytes, REGSAVE* set);
void oc_Set_Reg_Save_Rec_Info_vnq(uint16_t op, const uint8_t* bytes, REGSAVE* set);

// Gives the record its old and new stack offsets and advances the running
// ones of the update context (OCUpdateContext::runningStackOffsets); an
// offset that does not fit the record's 16 bits is refused.
void oc_rg_set_stackoff(const OCLinkTables& tables, CODCH* record, int16_t restore);

// KXM objects: 1 when the record's old (old = 1) or new code decodes, into
// the table and its two operand records, as MOVMU.L, STS.L or LDS.L.
uint16_t oc_rg_is_kxm_regsave(const OTPassContext& cx, CMPosition objFilePos, CMPosition piecePos, const CODCH* record,
                              PSDTBL* table, EA_TBL_KX* first, EA_TBL_KX* second, uint8_t old);
// The frame information after a record of the register pass: the registers
// its old and new code save or restore, told as a deleted, inserted or
// changed save; its other edits go to the general update.  Nothing without
// debugging information.  The record is left as it was found.
void oc_rg_update_debug(const OTPassContext& cx, CODCH* record, CMPosition piecePos);
