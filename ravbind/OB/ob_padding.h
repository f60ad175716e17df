// The padding option: every initialized section is filled with zero bytes up to a
// multiple of its alignment, and the section placed after it starts on such a
// multiple.  The alignments are kept as the sections' padding units while the
// placement raises alignments for the padding, and are given back afterwards.
#pragma once
#include <cstdint>

class OBSection;
class OBSectionList;

// Whether the padding option was given.
bool ob_paddingGiven();
// The link step before placement: each section's alignment becomes its padding unit.
void ob_saveAlignForPadding(OBSectionList& sections);
// The link step after the padding: each section's padding unit back into its alignment.
void ob_restoreAlignForPadding(OBSectionList& sections);
// The padding unit that a section placed after s must start on, 0 for none: s's
// unit when s is initialized (with the padding option only).
uint32_t ob_paddingUnitAfter(const OBSection& s);
// The bytes that round end up to a multiple of unit (a unit of 0 or 1 rounds nothing).
uint32_t ob_paddingTo(uint64_t end, uint32_t unit);
