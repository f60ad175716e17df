// The optimizer's developer dumps: byte dumps and the dumps of the linker's
// objects as the optimizer sees them, printed to standard output under the
// investigate items that ask for them.  They change nothing.  Pointers are
// printed as numbers, or as XXXXXXXX with the item LOG=1, so that a dump can
// be compared between runs.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"

struct OTPassContext;

class OBObject;
class OBSection;
class OBSectionSub;
class OBSymbolList;
struct MDL_OPT;
struct OBSymbol;

void ex_HexDump(const uint8_t* data, uint32_t length);
// WZ and PQ: every ORG and ALIGN gap still reaches its alignment or origin
// (ORAL_OK / ORAL_NG rows); a wrong one ends the run when raise is set, and a
// set skip passes over every record.
void ex_OR_AL_GAP_INF_SizeChk(const OTPassContext& cx, uint16_t raise, uint16_t skip);

// The listings of the optimizer's tables of every section sub, with their
// consistency checks (run in every mode; mode 0 prints nothing, 1 the short
// form, 2 the detailed one).  Kinds: 0 OFFINF, 1 MOVINF, 2 JSRINF, 3 LITRINF,
// 4 OR_AL_INF, 5 Relocation.
struct JSRINF;
struct OFFINF_KX;
struct LITRINF;
class OBSectionSub;
void ex_dump_OptTables(const OTPassContext& cx);
void ex_dump_AllSecSub(const OTPassContext& cx, int kind, int mode);
void ex_dump_inOBS(const OTPassContext& cx, const OBSectionSub* piece, int kind, int mode);
// The literal entries of a piece, then the loads that use them.
void ex_LiteralAccess_Dump(const OTPassContext& cx, const OBSectionSub* piece);
void ex_dump_Offinf_KX(const OFFINF_KX* record, int mode);
// The row of an offset record of the other families (OFFINF_VN).
struct OFFINF_VN;
void ex_dump_Offinf_Gen(const OTPassContext& cx, const OFFINF_VN* record, int mode);
void ex_dump_MOVINF(const OTPassContext& cx, const OFFINF_KX* record, int mode);
void ex_dump_JSRINF(const OTPassContext& cx, const OFFINF_KX* record, int mode);
void ex_dump_LITRINF(const OTPassContext& cx, const OFFINF_KX* record, int mode);
void ex_dump_Relocation_inSecSub(const OTPassContext& cx, CMPosition piecePos, int mode);
const char* ex_JsrKind_Name(const JSRINF* record);
const char* ex_DataKind_Name(const LITRINF* record, uint8_t flags);
void ex_OBObjectFile_Dump(const OTPassContext& cx);
void ex_MDL_OPT_Dump(uint32_t number, const MDL_OPT* record);
void ex_OBSymbol_1_Dump(CMPosition node);
void ex_OBSymbolClass_Dump(const OBSymbol* symbol);
void ex_OBSection_1_Dump(const OTPassContext& cx, const OBSection* section);
// A section sub's fields, its object code and its chain of records.
void ex_OBSectionSub_1_Dump(const OTPassContext& cx, const OBSectionSub* piece);
void ex_OBObjectSectionSub_Dump(const OTPassContext& cx);
// Every symbol of the list, in list order, each as ex_OBSymbol_1_Dump prints it.
void ex_OBSymbolList_Dump(const OBSymbolList& symbols);

// The codec's re-encode check over every code piece of the link ("...OK...."
// per instruction that comes back unchanged), and its parts.
void ex_PseudoCode_AllDump(const OTPassContext& cx);
void ex_KxPseudoCode_Dump(const OTPassContext& cx, const OBObject* object, CMPosition module, uint32_t unit);
void ex_KxEA_Print(uint16_t op, uint8_t kind, uint8_t reg, int32_t value, uint8_t field);
// The decode listing of one section sub ("Skip(2Byte)" for a word the codec
// does not know).
void ex_CodecCheck_Dump(const OTPassContext& cx, CMPosition piecePos);
// One decoded KX instruction: its mnemonic and operands, no line end.
struct PSDTBL;
void ex_KxInst_Print(const OTPassContext& cx, const PSDTBL* table);
// One decoded VN or VNS instruction (operands in EA_TBL_VN records), no line
// end; and the instruction of the link's family, by the family's printer.
void ex_VnPseudoInst_Print(const OTPassContext& cx, const PSDTBL* table);
void ex_Inst_Print(const OTPassContext& cx, const PSDTBL* table);
// An od-style dump of at most 255 bytes, two bytes a group.
void ex_ByteDump(const uint8_t* data, uint8_t length);

// The code listing of one section sub's offset records, and the line of each
// entry of a relocation (named by its place in the link's list, 0 for none).
struct SCT_SUB_OPT;
void ex_SctSubOpt_Listing(const OTPassContext& cx, const SCT_SUB_OPT* record);
void ex_RelocationLine_Print(const OTPassContext& cx, uint32_t relocation);

// The stack-information records, one each.
// The optimizer's records (ex_dump_records.cpp).
struct SYM_OPT;
struct PFUNC_OPT;
struct PVARI_OPT;
struct SCT_OPT;
struct REL_OPT;
struct OFFINF_KX;
struct MOVINF;
struct JSRINF;
struct LITRINF;
void ex_sym_opt_Dump(const SYM_OPT* record);
void ex_PFUNC_OPT_Dump(const PFUNC_OPT* record);
void ex_PVARI_OPT_Dump(const PVARI_OPT* record);
void ex_sct_sub_opt_Dump(const SCT_SUB_OPT* record);
void ex_sct_opt_Dump(const SCT_OPT* record);
void ex_rel_opt_Dump(const REL_OPT* record);
// One caller/callee pair of the profile with its call count.
struct CALLCNTINF;
void ex_CALLCNTINF_Dump(const CALLCNTINF* record);
// A candidate of the variable-access pass and a free area of a map table.
struct REFCNT;
struct ASSINF2;
void ex_REFCNT_Dump(const REFCNT* record);
void ex_ASSINF2_Dump(const ASSINF2* record);
// A relocation by its place in the link's list ("Non-Relocation" for none).
void ex_Relocation_Dump(const OTPassContext& cx, uint32_t relocation);
void ex_OFFINF_KX_Dump(const OFFINF_KX* record);
void ex_MOVINF_Dump(const MOVINF* record, uint32_t level);
void ex_JSRINF_Dump(const JSRINF* record, uint32_t level);
void ex_LITRINF_Dump(const OTPassContext& cx, const LITRINF* record, uint32_t level);
// A section-sub record with its offset records and what they point to.
void ex_SctSubOpt_Records_Dump(const OTPassContext& cx, const SCT_SUB_OPT* record);
// The lists from their first record: a function's stack accesses, a piece's
// ORG/ALIGN gaps.
struct STKACC;
struct OR_AL_INF;
void ex_STKACC_Dump(const STKACC* first);
void ex_OR_AL_INF_Dump(const OR_AL_INF* first);
// A VN offset record, its branch-kind word, and every VN offset record of
// every section sub (only "CPU TYPE is not VN" on a KX link).
struct OFFINF_VN;
void ex_OFFINF_VN_Dump(const OFFINF_VN* record);
void ex_VnBranchKind_Print(uint16_t kind);
void ex_RegisterOffinfVN_Dump(const OTPassContext& cx);

// The change requests of one edit (its caller's name, unit, section sub,
// symbol and first code-change record, which may be null), and the object
// pieces of every unit with the unit and section sub being updated marked.
struct CODCH;
void ex_CodeChangeRequest_Dump(const OTPassContext& cx, const char* caller, CMPosition objFilePos, CMPosition piecePos, CMPosition symbolPos,
                               const CODCH* first);
void ex_UpdateList_Dump(const OTPassContext& cx, CMPosition objFileNode, CMPosition piecePos);

struct SNI_CHILD;
struct SNI_OWN;
struct SNI_VAR;
void ex_SNI_CHILD_Dump(const SNI_CHILD* record);
void ex_SNI_OWN_Dump(const SNI_OWN* record);
void ex_SNI_VAR_Dump(const SNI_VAR* record);

// The cache pass's tables: a section record, a piece record (in full and
// short), the outline of the pieces with their functions, a group with its
// members, a member, a member's flag word, the sorted list and the outline of
// all members, and the lists that link functions and literal records.
struct RARNG_SCT;
struct RARNG_SUB;
struct RARNGMNGINF;
struct RARNGFNCINF;
void ex_RARNG_SCT_Dump(const OTPassContext& cx, const RARNG_SCT* record);
void ex_RARNG_SUB_Dump(const OTPassContext& cx, const RARNG_SUB* record);
void ex_RARNG_SUB_ShortDump(const OTPassContext& cx, const RARNG_SUB* record);
void ex_RARNG_SUB_OutlineDump(const OTPassContext& cx, const RARNG_SCT* first, const RARNGMNGINF* groups);
void ex_RARNGMNGINF_Dump(const RARNGMNGINF* record);
void ex_RARNGFNCINF_Dump(const RARNGFNCINF* record);
void ex_RarngFncInf_Print(uint32_t inf);
void ex_RARNGMNGINF_SortDump(const OTPassContext& cx, const RARNGMNGINF* first);
void ex_RARNGMNGINF_OutlineDump(const OTPassContext& cx, const RARNGMNGINF* first);
void ex_LTRTOFNC_Dump(const void* first);
void ex_FNCTOLTR_Dump(const void* first);
