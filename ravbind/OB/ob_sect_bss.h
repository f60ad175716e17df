// The table of uninitialized data that the start-up clears ("C$BSEC") and the
// division parts of the sections it covers.
#pragma once
#include <cstdint>
#include <vector>

class OBLinkModel;
class OBRelocationList;
class OBSection;

// Fills the section list's initialized-BSS list from the table, when the link has
// one.  Always true.
bool ob_followInitialBss(OBLinkModel& model, const OBRelocationList& relocations);
// Gives every division part of a covered section its {start, end} entry: the table
// grows by a piece of the linker's module and its start group is placed again.
// True when every part has its entry or nothing had to be done; false after
// warning 1192 for the parts left out (or for the PQ and PY families, which have no
// table).  flags: the table-format bits 2 (4-byte) and 4 (2-byte fields).
bool ob_followDivideBssInitial_Phase2(OBLinkModel& model, OBRelocationList& relocations, int form, uint8_t flags,
                                      uint16_t replace);
// Warning 1192 for each section of the list.
void ob_putL1192Message(const OBLinkModel& model, const std::vector<OBSection*>& sections);
