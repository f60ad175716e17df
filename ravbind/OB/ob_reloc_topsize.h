// The relocations that compute a section's start address or size (the operators
// OPscttop and OPsctsize, and on KX the GBR-relative forms): when a start group is
// cut between memory spaces, such a relocation on the cut section no longer sees
// the section it meant, and the linker warns (1194).  The table of uninitialized
// data that the start-up clears, "C$BSEC", is a run of {start, end} pairs made of
// such relocations; a divided section needs a pair of its own.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"

class OBLinkModel;
class OBRelocationList;
class OBSection;
class OBSectionSub;

// Warns with 1194 for each relocation of the piece's module whose first named
// symbol is named like the piece's section.  True (false after an internal error).
bool ob_isContainSecTopEnd(const OBLinkModel& model, const OBRelocationList& relocations, const OBSectionSub& piece);
// The sections whose top and size the relocations of the table section (C$BSEC)
// use, each once, in the order of the relocations.  True (false after an internal
// error).
bool ob_createInitialBss(const OBLinkModel& model, const OBRelocationList& relocations, std::vector<OBSection*>& list,
                         const OBSection& table);
// Appends the relocations of one {start, end} entry of width-byte fields at offset
// of the table's piece: the top of the section of the section symbol, and its top
// plus its size.  1, or 0 for a machine without such a table (or out of memory).
int ob_makeInitBssRel(OBLinkModel& model, OBRelocationList& relocations, CMPosition piece, uint32_t offset,
                      CMPosition sectionSymbol, uint32_t width);
