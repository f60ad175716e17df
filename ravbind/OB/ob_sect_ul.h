// Section-level services of placement: the layout of a section's pieces at
// addresses, the span and overlap check of a section, the address sort of its
// pieces, the passes that give the sections outside the start option their
// addresses, and the ".bss" pieces that hold the commons nobody defines.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"

class OBSection;
class OBSectionList;
class OBSectionSub;
class OBSectionSubList;
class OBSymbolList;
class OBElfHeader;

// With the total_size option, the report of the program, ROM-data and RAM-data totals.
void ob_calcTotalSize(const OBSectionList& sections);
// The three totals of the sections: without contents, other data, code.
void ob_totalSizes(const OBSectionList& sections, uint32_t& ramData, uint32_t& romData, uint32_t& program);

// Highest address of the output's processor; false for a processor not in the table.
bool ob_getFieldSize(const OBElfHeader& header, uint32_t& highest);

// Fill that a written image cannot justify by its contents: more than 16 MiB of it,
// and more than 64 times the bytes it lies between.  A real layout with a distant
// section (a table in external memory, a vector at the top of the space) keeps
// within that; a damaged boundary or address makes gigabytes of fill.
bool ob_fillOutOfProportion(uint64_t fill, uint64_t contents);
// A section written with contents whose holes between pieces are out of proportion
// with the pieces: false after 2322 naming the first such section.
bool ob_checkSectionHoles(const OBSectionList& sections);

class OBSectionLayout {
public:
    // Pieces by address: the candidates (all, or the absolute ones) in front.
    static bool addrSort(OBSection& section, uint16_t all);
    // Lays the pieces out from a running address; false after 3100.
    static bool allocSubAddress(OBSection& section, uint32_t& address, uint8_t& wrap);
    static bool allocSubAddressFromZero(OBSection& section);
    // The span in mode 0 (relocatable pieces), 1 (absolute pieces) or 2 (all).
    static uint32_t getSubSpan(const OBSection& section, int mode);
    static bool checkOverlapAbsSub(OBSection& section);
    static bool solveAbsSub(OBSection& section, uint32_t& end, uint8_t& wrap);
    static bool isInitialized(const OBSection& section);
    static const char* nameOf(const OBSection& section);
};

// WZ word mode: a big-endian WZ link to a form other than relocate and library,
// whose code is written in byte-swapped words.
bool ob_isWzWordMode();
// A piece of allocated and executable contents only (the code of the word rules).
bool ob_isCodePiece(const OBSectionSub& piece);
// Loadable forms (absolute, hexadecimal, stype, binary) follow the start option.
inline bool ob_isLoadableForm(int form) { return form == 0 || form == 4 || form == 5 || form == 6; }
inline bool ob_isRelocatableForm(int form) { return form == 1 || form == 3 || form == 7 || form == 8; }

bool solveAbsSection(OBSectionList& sections, uint8_t& wrap);
bool solveRelSection(OBSectionList& sections, uint32_t start, uint8_t& wrap, int form);
bool solveDebugSection(OBSectionList& debugSections);
bool addrSort(OBSectionList& sections);

// Gives ".bss" pieces to the modules that hold commons without a definition; true
// when the global hash is empty.
bool allocateCommonToBss(OBSectionSubList& pieces, OBSectionList& sections, OBSymbolList& symbols,
                         uint16_t machine);
// A new ".bss" piece of a module, at the end of the output section ".bss", which is
// made (with the piece's section symbol) where there is none; null after 3320.
// allocateCommonToBss makes the section through it too.
OBSectionSub* addModuleBssPiece(OBSectionSubList& pieces, OBSectionList& sections, OBSymbolList& symbols,
                                CMPosition module, uint16_t machine);
