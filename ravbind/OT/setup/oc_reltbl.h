// Relocations the optimizer's passes add.  The link's relocation list keeps the
// relocations of one section piece in ascending offset order; a pass that makes
// a new relocation puts it into its piece's run at its offset and gives it a
// zeroed REL_OPT, as every relocation the optimizer describes has one.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/oc_serch.h"

struct OBRelocationTerm;
class OBRelocationList;
struct REL_OPT;

// Inserts one relocation of count terms (symbol, type, addend and offset are
// taken from each description) in piece at offset and returns its place
// (OCRelPos, the same kind of place the searches answer; OC_NOREL when the
// insertion failed after its message).  afterEqual 0 puts it before the
// piece's relocations at the same offset, any other value after them.
OCRelPos oc_make_reltbl(const OTPassContext& cx, CMPosition module, CMPosition piece, uint32_t offset,
                        const OBRelocationTerm* terms, uint32_t count, uint8_t afterEqual);
OCRelPos oc_make_reltbl_before(const OTPassContext& cx, CMPosition module, CMPosition piece, uint32_t offset,
                               const OBRelocationTerm* terms, uint32_t count);
// The same on a given list (the link's list is the optimizer's); the searches
// of the tables forget the positions they knew.
OCRelPos oc_make_reltbl_in(const OCLinkTables& tables, OBRelocationList& list, CMPosition module, CMPosition piece,
                           uint32_t offset, const OBRelocationTerm* terms, uint32_t count, uint8_t afterEqual);

// The REL_OPT of the relocation at a place, or null.
REL_OPT* oc_getRelOpt(const OBRelocationList& list, OCRelPos relocation);
// Releases the REL_OPT of every relocation of the list.
void oc_freeRecordData(OBRelocationList& list);
