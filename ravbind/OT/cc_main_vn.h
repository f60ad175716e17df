// The common-code pass on the VN family: a search block is compared with
// the blocks that follow it in its hash chain.  The first that matches fixes
// the length of the common code (the longest equal prefix, cut back to whole
// VN instructions and to what the relocations of both blocks allow); every
// later one must match that whole length.  The master is placed in the
// piece that holds most occurrences, and each occurrence's call gets an
// offset record of its own, with the reference counts of the called symbol.
#pragma once
#include <cstdint>

#include "OT/cc_main.h"

struct OFFINF_VN;
struct REL_OPT;

// The largest instruction boundary not beyond length, counted from the
// buffer's start.
uint32_t cc_blk_cmdszchk_vn(const uint8_t* buffer, uint32_t length, CMPosition objFilePos);
void cc_cmp_objcd_vn(CC_SRCHBLK* base);
// The receiving piece and relocations of a master the comparison gathered.
void cc_newinf_mkcced_vn(MSTCODE* master);
// The offset record of the call that replaces an occurrence (at offset in
// its section piece, through relocation r).
OFFINF_VN* cc_cdchg_makeoff_vn(const COMCODE* occurrence, uint32_t offset, OCRelPos r);
// Mode 1 counts one more reference of a symbol through a relocation, any
// other mode one less.
void cc_symref_incdec_vn(CMPosition symbolPos, uint16_t mode, const REL_OPT* relocation);
