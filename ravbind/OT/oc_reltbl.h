// Relocations the optimizer's passes add.  The link's relocation list keeps the
// relocations of one section piece in ascending offset order; a pass that makes
// a new relocation puts it into its piece's run at its offset and gives it a
// zeroed REL_OPT, as every relocation the optimizer describes has one.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"

struct OBRelocationTerm;
class OBRelocationList;
struct REL_OPT;

// No position: the insertion failed after its message.
constexpr uint32_t OC_NO_RELOCATION = 0xFFFFFFFFu;

// Inserts one relocation of count terms (symbol, type, addend and offset are
// taken from each description) in piece at offset and returns its position in
// the link's relocation list.  afterEqual 0 puts it before the piece's
// relocations at the same offset, any other value after them.
uint32_t oc_make_reltbl(CMPosition module, CMPosition piece, uint32_t offset, const OBRelocationTerm* terms,
                        uint32_t count, uint8_t afterEqual);
uint32_t oc_make_reltbl_before(CMPosition module, CMPosition piece, uint32_t offset, const OBRelocationTerm* terms,
                               uint32_t count);
// The same on a given list (the link's list is the optimizer's).
uint32_t oc_make_reltbl_in(OBRelocationList& list, CMPosition module, CMPosition piece, uint32_t offset,
                           const OBRelocationTerm* terms, uint32_t count, uint8_t afterEqual);

// The REL_OPT of the relocation at a position, or null.
REL_OPT* oc_getRelOpt(const OBRelocationList& list, uint32_t position);
// Releases the REL_OPT of every relocation of the list.
void oc_freeRecordData(OBRelocationList& list);
