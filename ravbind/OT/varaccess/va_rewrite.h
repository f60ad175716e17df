// The access rewriting of the variable-access pass: once a variable lies in a
// short area, every instruction that reaches it through a relocated absolute
// address, and that the compiler marked as shortenable, is rewritten to the
// short form; its relocation gets the short type and the new field offset,
// and the object update moves everything behind it.
#pragma once
#include <cstdint>
#include "OT/setup/ot_passctx.h"

#include "CM/cm_list.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/va_records.h"

struct PSDTBL;
struct SCT_SUB_OPT;

// Every access of the entry's variable (REF_ABS8: the 8-bit area, REF_ABS16:
// the 16-bit area) gets the short form where it can.
void va_prg_chg(const OTPassContext& cx, const REFCNT* entry);
// Rewrites the instruction that holds the relocation, asking for form k
// (bit 0: @aa:8 allowed, bit 1: @aa:16 allowed).
void va_objchg(const OTPassContext& cx, OCRelPos relocation, CMPosition objFilePos, uint16_t k);

// VN and VNS: the form an instruction may take (0 none, 1 @aa:8, 2 @aa:16),
// where the address field starts in the new encoding, and the relocation
// type of a width (1 8-bit, 2 16-bit) with or without a displacement.
uint16_t va_chk_operand(const OTPassContext& cx, const PSDTBL* entry, uint16_t k);
uint8_t va_codoffset(const PSDTBL* entry);
uint8_t va_rel_type_chg(const OTPassContext& cx, uint16_t width, uint16_t displacement);

// VNQ: the form of each operand separately (the caller zeroes r1 and r2).
void va_chk_operand_nq(const PSDTBL* entry, uint16_t k, uint16_t* r1, uint16_t* r2);
void va_chk_nq_mov(const PSDTBL* entry, uint16_t k, uint16_t* r1, uint16_t* r2);
void va_chk_nq_alu(const PSDTBL* entry, uint16_t k, uint16_t* r1, uint16_t* r2);
void va_chk_nq_ldc(const PSDTBL* entry, uint16_t k, uint16_t* r1);
void va_chk_nq_ext(const PSDTBL* entry, uint16_t k, uint16_t* r1, uint16_t* r2);
void va_chk_nq_neg(const PSDTBL* entry, uint16_t k, uint16_t* r1);
void va_chk_nq_shift(const PSDTBL* entry, uint16_t k, uint16_t* r2);
void va_chk_nq_brabit(const PSDTBL* entry, uint16_t k, uint16_t* r1);
void va_chk_nq_bit(const PSDTBL* entry, uint16_t k, uint16_t* r2);
void va_chk_nq_stc(const PSDTBL* entry, uint16_t k, uint16_t* r2);
// The relocation at the place becomes (symbol + addend) - SBR, stored as an
// unsigned byte; it keeps its place, instruction offset and record.
void va_rel_sbr_chg(const OTPassContext& cx, OCRelPos relocation);
// The bit-branch record at a section offset of the piece learns the
// instruction's new length (4, 6, 8 or 10 bytes).
void va_offinf_size_chg(SCT_SUB_OPT* first, uint32_t offset, uint32_t length);
