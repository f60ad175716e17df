// The release of the optimizer's records: all of them at the end of an
// optimizer run (oc_frtbl), and those of one linker object when the linker
// destroys it.  Every operation takes a null argument and clears what it
// released, so that nothing is released twice.
#pragma once
#include <cstdint>
#include "OT/setup/ot_passctx.h"

class OBObjectFile;
class OBSection;
class OBSectionSub;
struct SCT_SUB_OPT;
struct SYM_OPT;
struct OBMapOptimizerFields;

// Releases every optimizer record of the link unless keep is set (the list's
// reference output still reads them) or the map and map-information flags
// keep them; kept records go with their linker objects.  True when they went
// (the reader's link-wide lists go then too, in_Free_Reader_Lists).
bool oc_frtbl(const OTPassContext& cx, uint16_t keep);
// Releases every record of the link's objects.  The kinds whose pools hold
// every record of theirs (oc_wholePools) go back with the pools' blocks, not
// one by one: their chains are not walked.
void oc_releaseAll(const OTPassContext& cx);
// The kinds whose chains the release of the whole link need not walk: in a
// KX link every record is of the KX kinds, and a kind whose pool counts no
// record of it made elsewhere has them all in the pool.  The cells go with
// the literals and loads that hold them, so those two ask the cells' pool
// as well.  Any other link walks every chain.
struct OCWholePools {
    bool baseBlocks = false;
    bool literals = false;
    bool loads = false;
    bool cells = false;
    bool branches = false;
    bool offsets = false;
    bool constants = false;
};
OCWholePools oc_wholePools(const OTPassContext& cx);
// Releases the symbols' records, which live beside the symbols (the linker's
// clearing of a job's symbols calls it; the other records go with their objects).
void oc_freeAllSymOpts();

void oc_freeObjOpt(OBObjectFile* file);
void oc_freeSctOpt(OBSection* section);
// The records of a piece and the offset records of a record; the link's
// tables and reader, where the caller has them, forget the searches and the
// insertion hints that point into what goes.  The linker destroys pieces
// with neither: no pass, and so no utility that remembers searches and no
// reader that inserts after a hint, is running then.
void oc_freeSubOptChain(OBSectionSub* piece);
void oc_freeSubOptChain(OBSectionSub* piece, const OTPassContext& cx);
void oc_freeOffinf(SCT_SUB_OPT* record, const OCLinkTables* tables);
// The literal and MOV lists of a piece, with their cells; the reader's hints
// into them go with them (no reader where the piece goes when no link reads).
void in_Free_LITRINF_List(SCT_SUB_OPT* sub, INReaderState* reader);
void in_Free_MOVINF_List(SCT_SUB_OPT* sub, INReaderState* reader);
// The branch list of a piece; the reader's hint into it goes with it (no
// reader where the piece goes when no link reads).
void in_Free_JSRINF_List(SCT_SUB_OPT* sub, INReaderState* reader);
void oc_freeBaseblk(SCT_SUB_OPT* record);
// Releases the gap records of every optimizer record of every section piece
// (the code they describe has moved: its gaps are found anew).
void oc_free_all_gap_records(const OTPassContext& cx);
void oc_freeSymOptRecord(SYM_OPT* record);
// What a function's record holds of the reader's making (its recursive and
// deleted calls, stack accesses, parameter registers, register-save words
// and pairs, fixed registers, forbidden ranges and jump tables) goes through
// the release the reader registers as the program starts, so that the
// release of the records calls no layer above it.  The registration gives
// back the release it replaces.
struct PFUNC_OPT;
using OCFunctionRecordRelease = void (*)(PFUNC_OPT* function);
OCFunctionRecordRelease oc_registerFunctionRecordRelease(OCFunctionRecordRelease release);

// What the linkage list reads of a symbol's record: the optimization kind
// (the first that holds: deleted; a variable with 8-bit absolute accesses
// that the compiler typed char; one with 16-bit ones; a function with
// counted calls), the reference count, the marks (created, changed, moved,
// and the kind's form applied), the size a deleted symbol had, the accesses
// of the kind and the function's calls.
OBMapOptimizerFields oc_listFieldsOf(const SYM_OPT& record);
// Hands the link model what the list reads of every symbol's record, for the
// list written after the records are released.
void oc_keepListFields(const OTPassContext& cx);

// The map tables of the object update: each table a chain of entries, the
// tables chained too; and the spare map records, linked through their fifth
// word, that the function-call optimization keeps (its reset empties the
// two ends).
struct OC_MAPENT {
    OC_MAPENT* next;
};
struct OC_MAPTBL {
    OC_MAPENT* entries;
    OC_MAPTBL* next;
};
struct OCSpareMapRecords {
    void* head = nullptr;
    void* tail = nullptr;
};
OCSpareMapRecords& oc_spareMapRecords();
// Frees the tables of the chain with their entries, then every spare record.
void oc_freeMapTables(OC_MAPTBL* first);
