// The driver of the link-time optimizer, on top of its set-up steps and its
// passes.  in_main runs once per link, after symbols are resolved and sections
// placed and before relocation: it builds the optimizer's records, makes every
// symbol value and section-sub offset relative for the passes, runs them
// through in_Opt_Control, makes the addresses absolute again and releases
// every record.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "OT/setup/ot_passctx.h"

struct OFFINF_KX;
struct SCT_SUB_OPT;
class OBLinkModel;
class OBRelocationList;

// The context of the link being optimized, made from the link's own records:
// the optimizer's tables and global state, the passes' states (OTPassStates)
// and the $iop reader's record.  The linker's core makes them once per link
// and hands the context down.
struct OTPassStates;
OTPassContext ot_passContext(OCLinkTables& tables, INOptGlobals& globals, OTPassStates& passes,
                             INReaderState& reader);

// The link's run of the optimizer over the model and its relocation list,
// with the context the linker's core made for the link.
void in_main(const OTPassContext& cx, OBLinkModel& model, OBRelocationList* relocations);
void in_Init_Opt_Globals(const OTPassContext& cx);
void in_Opt_Control(const OTPassContext& cx, uint16_t optimizeBits);
// Whether a pass of the control reads the pieces' offset indexes: the cache
// pass alone, which runs with a profile applied.  Without it the set-up gives
// the indexes back once the records of the branches' targets are made.
bool in_Passes_Read_Offset_Index(const INOptGlobals& globals);
// The test seam of the control: a tool that makes edits by hand sets it, and
// it then runs once after the set-up in place of the passes, with the link's
// context, what it deleted going as after the passes.  The shipped program never sets it.
std::function<void(const OTPassContext&)>& in_passesForTests();
void in_Del_Free_Control(const OTPassContext& cx);
// The KX clean-up; kept gets the deleted records it un-deleted instead.
void in_Del_Free_KX(const OTPassContext& cx, std::vector<OFFINF_KX*>& kept);
void in_Del_Free_VN(const OTPassContext& cx);
// The WZ and PQ clean-up of one section sub's first record: its offset
// records and the elements of its jump, MOV, label and PQ jump lists whose
// delete bit is set are freed.  A null record, or one without offset
// records, is left as it is.  True when anything was freed.
bool in_Del_Free_SctSubOpt(SCT_SUB_OPT* record);
// The table dumps of the developer items: object files, sections, section subs,
// symbol hashes, symbol list, symbols with their records, relocations.
void in_Dump_Opt_Tables(const OTPassContext& cx, const uint32_t items[7]);
