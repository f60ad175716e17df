// The offset index of a piece: its offset records (of any family) by their
// offset from the piece's start.  Every reader, pass and update that asks
// for the record at an offset asks it here.
#pragma once
#include <cstdint>

struct SCT_SUB_OPT;
class OBLinkModel;

// The entry of one offset.  It stays where it is until its index goes; its
// value is null while no record is made for the offset, or after the record
// went.
struct INOffsetEntry {
    void* value;
};

// Makes the piece's index when it has none; false when no memory is left.
bool in_Offset_Index_Make(SCT_SUB_OPT* sub);
void in_Offset_Index_Free(SCT_SUB_OPT* sub);
// Gives back the index of every piece of the link: once the set-up has made
// its records, only a pass that keeps the indexes in step reads them.  A
// look-up then finds no entry; a step that needs a piece's index afterwards
// makes it and takes it anew from the chain (in_Offset_Index_Make, then
// in_Offset_Index_Rebuild), as the cache pass does.
void in_Offset_Index_Free_All(const OBLinkModel* model);
// A piece that has an index gets it anew from its chain of offset records,
// the first record of an offset winning.
void in_Offset_Index_Rebuild(SCT_SUB_OPT* sub);
// The entries the index holds, those without a record included.
uint32_t in_Offset_Index_Count(const SCT_SUB_OPT* sub);
// The entry of the offset; null when the piece has no index or the index no
// entry there.
INOffsetEntry* in_Offset_Find(const SCT_SUB_OPT* sub, uint32_t offset);
// The entry of the offset, a new one (value null) when there is none; null
// when the piece has no index or no memory is left.
INOffsetEntry* in_Offset_Find_Insert(SCT_SUB_OPT* sub, uint32_t offset);
