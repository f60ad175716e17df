// The services that give the variable-access and function-call passes room of
// their own: the free address maps of the short absolute areas (the 8-bit and
// 16-bit absolute windows that short instructions reach), and the names of
// the sections the passes create there.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "CM/cm_list.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"

struct ASSINF2;
class OBSection;

// A used or free address range, both ends inclusive; lists ascend.
struct OCMapRange {
    uint32_t start;
    uint32_t end;
    OCMapRange* next;
};

// A memory space of the cpu option, as the maps read it.
struct OCMapSpace {
    uint32_t start;
    uint32_t end;
    uint16_t kind;
};

// The facts of the link that cut the free areas to the short windows.
struct OCMapSettings {
    uint32_t cpuMode = 0;
    uint32_t spaceLimit = 0xFFFF;
    uint16_t optimizeBits = 0;
    bool cpuGiven = false;
    bool sbrUser = false;
    uint32_t sbr = 0xFFFFFF00u;  // the sbr option's address when it is not given
};
class CDCpuCommand;
class CDSbrCommand;
// The cpu and sbr options of the run (null when no option processing runs).
CDCpuCommand* oc_cpuOption();
CDSbrCommand* oc_sbrOption();
// The settings of the running link: CPU mode word, space limit, optimize bits,
// the cpu and sbr options.
OCMapSettings oc_mapSettings(const OTPassContext& cx);
// The memory spaces of the cpu option, in their order (none when not given).
std::vector<OCMapSpace> oc_mapSpaces();

// The two area lists of the optimizer state: free ROM/EEPROM (constants) and
// free internal RAM (variables) inside the short windows.
ASSINF2*& oc_constAreaList(const OCLinkTables& tables);
ASSINF2*& oc_varAreaList(const OCLinkTables& tables);
OCReservedRange& oc_bssReservedRange(const OCLinkTables& tables);

// Builds both area lists anew (area set 1; VNQ flag 1 on a VNQ CPU).
void oc_mkmaptbl(const OTPassContext& cx, int areaSet, int vnq);
// Adds the range of every start group of non-zero size to the used list.
void oc_addStartRanges(OCMapRange*& used, int areaSet);
// Adds one used range, keeping the list sorted and merged (ranges that only
// touch stay apart); 0 after the internal error of a bad parameter.
int oc_cmp_sctadr(OCMapRange*& used, const OCMapRange* range, int areaSet);
// The complement of the used ranges within 0..limit.
OCMapRange* oc_freeRangesOf(const OCMapRange* used, uint32_t limit);
void oc_freeRangeList(OCMapRange* list);
// 0..4 for the space limits 0xFFFF .. 0xFFFFFFFF; another limit is 8910 and 0xFFFF.
uint32_t oc_mem_check(uint32_t limit);
// The free ranges inside the spaces of one kind: 1 ROM and EEPROM, 2 RAM; each
// entry starts even and ends odd.
ASSINF2* oc_mkAreaList(int kind, const OCMapRange* freeRanges, const std::vector<OCMapSpace>& spaces);
// Cuts a list to the short windows: 0 constants, 1 variables, 2 and 3 the
// same on VNQ (with the 8-bit window at sbr first).  Takes the list and
// returns the new one.
ASSINF2* oc_cutArea(int operation, ASSINF2* list, const OCMapSettings& settings);
void oc_cutAreaLists(const OTPassContext& cx, int areaSet, int vnq);
void oc_freeMapList(ASSINF2* entry);

// The name of a new optimizer section of the given kind flags (static buffer):
// "ABS16%s_OPT%ld", "ABS8%s_OPT%ld" or "INDIRECT_OPT%ld" with a number no
// section of the link has yet.
const char* oc_mksctname(const OTPassContext& cx, uint8_t flags);
uint32_t& oc_sctNameCounter(const OCLinkTables& tables);
// Lays the section's pieces out anew (each but the last even-sized), stores its
// size and carries the change into its start group.
void oc_cal_sctsze(OBSection* section);

// C$BSEC, the table of the data areas that start-up clears: the section the
// variable-access pass remembers (null when the link has none).
CMPosition& oc_bsecSection(const OCLinkTables& tables);
// The position of C$BSEC in the link's section list, or null; marks the
// module record of every unit with a piece of it.
CMPosition oc_findBsecSection(const OTPassContext& cx);
// Keeps the free RAM range right behind C$BSEC's start group for its growth
// (when it lies in a 16-bit absolute window); whether free variable space is
// left.  True at once for a null position.
bool oc_getemp_init_bss(const OTPassContext& cx, CMPosition bsec);

// Places a new optimizer section at `address` in the start table: it joins
// the group it directly continues when it is writable and lies at the start
// of neither short window, else it gets a group of its own in address
// order.  1 when it joined a group, 2 when it got its own, 0 after the
// internal error of a stride link's empty group.
int oc_placeNewSection(const OTPassContext& cx, OBSection* section, const char* name, uint32_t address,
                       uint16_t writable);

// Creates a new optimizer section (create 1) at `address`, or adds `size`
// bytes for the given object file to the section made last (create 0), with
// its piece, section symbol and optimizer records; the position of the
// piece that received the space.  `padding` receives 1 when a padding byte
// came before the space.  A new uninitialised-data section gets its entry
// in C$BSEC.
CMPosition oc_make_sct(const OTPassContext& cx, CMPosition objFilePos, CMPosition tableSymPos, const char* name,
                       uint32_t address, uint32_t size, int create, uint8_t flags, uint16_t* padding,
                       uint16_t writable);
// The piece oc_make_sct made with its last create call (null after a reset).
CMPosition& oc_madeSectionPiece(const OCLinkTables& tables);
// The sub_opt_sctinf value of a new piece of the given kind flags.
uint16_t oc_sctinfOf(uint8_t flags);
// Adds the C$BSEC entry (start and end words with their relocations) of the
// table symbol's section to a C$BSEC piece of the owner symbol's module.
void oc_make_init_bssdata(const OTPassContext& cx, CMPosition bsec, CMPosition ownerSymPos, CMPosition tableSymPos);
// The relocation of word 0 (the start) or 1 (the end) of a C$BSEC entry at
// `offset` of the piece, for the section of the table symbol.
uint32_t oc_make_init_bssrel(const OTPassContext& cx, int word, CMPosition module, CMPosition piecePos,
                             CMPosition tableSymPos, uint32_t offset);
// The object update's growth of a C$BSEC piece by the two words of an
// entry: each put at the piece's end with the relocation `relocationAt`
// makes for its index and offset, the code, symbols, offset records, piece
// and debugging information following.  The update registers it as the
// program starts, so that the table's maker calls no layer above it.
using OCAddBssWords = void (*)(const OTPassContext& cx, CMPosition filePos, CMPosition piecePos, uint32_t wordSize,
                               const std::function<uint32_t(int index, uint32_t offset)>& relocationAt);
bool oc_registerAddBssWords(OCAddBssWords add);
// The width of a C$BSEC word (4 or 2) and its store relocation type.
uint32_t oc_bssWordSize(const OTPassContext& cx);
uint8_t oc_bssStoreType(const OTPassContext& cx);
