// The one place where the passes read whether a linker record may be touched:
// a small flag vocabulary over the type, section index and edit-status bits
// of symbols, pieces, modules and object files; the look-ups of a symbol's
// literal-constant records; the literal bytes of a code range; and the
// in-place sort of the same-code tables.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/oc_serch.h"

class OBModule;
class OBObjectFile;
class OBSectionSub;
struct LCONST;
struct OBSymbol;
struct SCT_SUB_OPT;

uint8_t oc_CheckSymbol(const OBSymbol* symbol, uint16_t flg);
uint8_t oc_CheckSymbolAt(CMPosition symbolPos, uint16_t flg);
uint8_t oc_CheckSub(const OBSectionSub* piece, uint16_t flg);
uint8_t oc_CheckSubAt(CMPosition piecePos, uint16_t flg);
uint8_t oc_CheckMdl(const OBModule* module, uint16_t flg);
uint8_t oc_CheckMdlAt(CMPosition modulePos, uint16_t flg);
uint8_t oc_CheckObf(const OBObjectFile* file, uint16_t flg);
uint8_t oc_CheckObfAt(CMPosition objFilePos, uint16_t flg);

// The literal-constant record that carries the relocation, or null.
LCONST* oc_search_lconst(const OTPassContext& cx, OCRelPos relocation);
// Chains the record at the end of the symbol's literal constants.
void oc_newlconst_set(CMPosition symbolPos, LCONST* record);
// The literal bytes of [from, to) of the piece (section offsets), when one of
// them may carry an address; 0 otherwise.
uint32_t oc_getLitrSizeInRange(const SCT_SUB_OPT* record, uint32_t from, uint32_t to);
// Sorts count elements of size bytes in place.
void oc_qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));
