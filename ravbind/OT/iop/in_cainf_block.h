// The KX instruction blocks, the offset records of KX code with their chain
// and offset index, and the module symbol index of the unit being read.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/iop/in_cainf.h"
#include "OT/setup/in_offset_index.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;
class OBObjectSectionSub;
struct OBSymbol;

// The hashed index form of the module symbol index (a piece's offset index
// is in_offset_index's).
void in_Init_Index_Entry(INIndexEntry* entry, uint32_t key, void* value);
// A zero-filled index (null when no memory is left); multiple: several entries
// per key; sorted: chains in ascending key order.
INIndex* in_Make_Index(uint8_t multiple, uint8_t sorted);
void in_Free_Index(INIndex* index);
INIndexEntry* in_Index_Find(const INIndex* index, uint32_t key);
// The entry of the key in a sorted index of unique keys; a new one (value
// null) when there is none; null when no memory is left.
INIndexEntry* in_Index_Find_Insert(INIndex* index, uint32_t key);

// Forgets the insertion hints of the record chains (whenever the section of
// the records being read changes).
void in_clearCurrentFunction(INReaderState& reader);

// What a reader's loop over one block knows of its records' pieces: the
// piece of the record before, the piece and record of the section name
// asked last (a block's records mostly name one section, and the unit's
// pieces and their records stay as they are while it is read), and the
// string index of that name.
struct INPieceLookup {
    CMPosition previous = nullptr;
    const char* section = nullptr;
    CMPosition piecePos = nullptr;
    SCT_SUB_OPT* sub = nullptr;
    uint32_t nameIndex = 0;
    const char* name = nullptr;
    // Whether the record before asked the piece of the name at nameIndex
    // through in_pieceOfNameAt and found it (the piece at piecePos, the one
    // at previous too): its answer holds for a record of the same index.
    bool answered = false;
};
// The section name at a record's string index, null after the internal error
// of in_stringAt: the unit's string block stays as it is while a block is
// read, so the index asked last is answered without a new look for its end.
inline const char* in_sectionNameAt(const OTPassContext& cx, INPieceLookup& lookup, uint32_t index,
                                    const char* reason) {
    if (lookup.name && lookup.nameIndex == index) return lookup.name;
    const char* name = in_stringAt(cx.reader, index, reason);
    if (name) {
        lookup.nameIndex = index;
        lookup.name = name;
    }
    return name;
}
// Searches the piece of the unit that a section name gives and its
// SCT_SUB_OPT into the lookup: 1, or -1 after the internal error (`code`
// and `missingText` when the unit has no such piece).
int in_searchPieceOf(const OTPassContext& cx, OBObjectFile* unit, const char* name, const char* section,
                     const char* missingText, const char* code, INPieceLookup& lookup);
// The answer for the piece the lookup holds now; its offset index is made
// (out of line) only for a piece that has none yet.
inline int in_lookedUpPiece(const OTPassContext& cx, INPieceLookup& lookup) {
    if (lookup.piecePos != lookup.previous) in_clearCurrentFunction(cx.reader);
    lookup.previous = lookup.piecePos;
    if (!lookup.sub || (lookup.sub->sub_opt_inf & SUBINF_FORBID)) return 0;
    if (!lookup.sub->sub_opt_offhashp && !in_Offset_Index_Make(lookup.sub)) return -1;
    return 1;
}
// The piece of the unit that a record's section name gives, with its
// SCT_SUB_OPT: 1 found, 0 for a piece that no pass may touch, -1 after an
// internal error.  Asked of every record a reader reads: the piece of the
// name asked last is taken inline, a search made only for another name.
inline int in_pieceOf(const OTPassContext& cx, OBObjectFile* unit, const char* name, const char* section,
                      const char* missingText, const char* code, INPieceLookup& lookup, CMPosition& piecePos,
                      const OBObjectSectionSub*& piece, SCT_SUB_OPT*& sub) {
    if (!lookup.section || lookup.section != section) {
        int searched = in_searchPieceOf(cx, unit, name, section, missingText, code, lookup);
        if (searched < 0) return searched;
    }
    piecePos = lookup.piecePos;
    piece = static_cast<const OBObjectSectionSub*>(piecePos->m_data);
    sub = lookup.sub;
    return in_lookedUpPiece(cx, lookup);
}

// The section name at a record's string index (into section) and the piece
// of the unit it gives, as in_sectionNameAt and in_pieceOf answer them in
// turn (-1 too when the name is not there), asked afresh.
int in_pieceOfNameAfresh(const OTPassContext& cx, OBObjectFile* unit, const char* name, uint32_t index,
                         const char* reason, const char* missingText, const char* code, INPieceLookup& lookup,
                         const char*& section, CMPosition& piecePos, const OBObjectSectionSub*& piece,
                         SCT_SUB_OPT*& sub);
// The same answer for every record a reader reads.  A block's records mostly
// name the section of the record before: a record of the index asked last
// takes that record's name and piece inline, asking only whether the piece
// may still be touched and has its offset index.
[[gnu::always_inline]] inline int in_pieceOfNameAt(const OTPassContext& cx, OBObjectFile* unit, const char* name,
                                                   uint32_t index, const char* reason, const char* missingText,
                                                   const char* code, INPieceLookup& lookup, const char*& section,
                                                   CMPosition& piecePos, const OBObjectSectionSub*& piece,
                                                   SCT_SUB_OPT*& sub) {
    if (!lookup.answered || lookup.nameIndex != index)
        return in_pieceOfNameAfresh(cx, unit, name, index, reason, missingText, code, lookup, section, piecePos, piece,
                                    sub);
    section = lookup.name;
    piecePos = lookup.piecePos;
    piece = static_cast<const OBObjectSectionSub*>(piecePos->m_data);
    sub = lookup.sub;
    if (!sub || (sub->sub_opt_inf & SUBINF_FORBID)) return 0;
    if (!sub->sub_opt_offhashp && !in_Offset_Index_Make(sub)) return -1;
    return 1;
}

void in_Make_Module_SymHash(INReaderState& reader, CMPosition module);
void in_Free_Module_SymHash(INReaderState& reader);
const INIndex* in_Module_SymHash(const INReaderState& reader);

OFFINF_KX* in_Make_Offtbl_KX(const OTPassContext& cx, OBObjectFile* unit, SCT_SUB_OPT* sub, CMPosition piecePos,
                             uint32_t offset, uint16_t kind);
// Chains a record of the piece at piecePos into the offset chain of sub, the
// piece's record (an internal error when there is none).
void in_Chain_Offtbl_KX(const OTPassContext& cx, SCT_SUB_OPT* sub, CMPosition piecePos, uint32_t offset,
                        OFFINF_KX* record);
OFFINF_KX* in_Search_Offtbl_KX(OBObjectFile* unit, CMPosition piecePos, uint32_t offset);
// The skip of an instruction type, its branch kind and whether it is the
// special label (type 11).
uint8_t in_Block_Inst_Kind(const OTPassContext& cx, OBObjectFile* unit, const char* name, uint8_t type,
                           uint32_t* branchKind, uint8_t* special);
void in_attachLabelSymbol(const OTPassContext& cx, OFFINF_KX* record);
JSRINF* in_Make_JSRINF(const OTPassContext& cx, OBObjectFile* unit, SCT_SUB_OPT* sub, CMPosition piecePos,
                       uint32_t offset, uint32_t kind);

// Block kinds 0xC1 and 0xC2: 0 when read to its end, -1 when reading stopped.
int in_Cmplinfv3_BlockDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, uint8_t kind,
                          const uint8_t* start, const uint8_t* end);
// The records of the KX branches that a 12-bit branch relocation names and
// the unit's information does not (each a live offset record with its
// branch record, so that it bounds its base blocks).
void in_Make_OFFINF_KX_Map_Bsr_Bra(const OTPassContext& cx);
