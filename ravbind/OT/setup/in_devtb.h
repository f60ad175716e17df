// The set-up steps of the link-time optimizer and the state they share.  The
// driver (driver/in_driver.h) runs them once per link, after symbols are
// resolved and sections placed and before relocation: they build the
// optimizer's records and make every symbol value and section-sub offset
// relative for the passes, and after the passes make the addresses absolute
// again and release every record.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>
#include "OT/setup/ot_passctx.h"

#include "CM/cm_list.h"

struct SCT_SUB_OPT;
struct OBSymbol;
class OBSectionSub;
class OBSection;

// The optimizer's global state: each link makes one record, which the
// context refers to; the driver resets it at the start of the link and its
// tear-down leaves it reset.
struct INOptGlobals {
    uint32_t m_cpuMode = 0;         // the CPU mode word (set by the $iop reader)
    uint16_t m_machine = 0;         // the output's ELF machine number
    uint32_t m_elfFlags = 0;
    uint8_t m_little = 0;           // 1 when the output is little-endian
    uint16_t m_optimizeBits = 0;
    uint16_t m_mapFlag = 0;
    uint16_t m_mapInformationFlag = 0;
    uint16_t m_mapInformationModule = 0;
    uint32_t m_iopSummary = 0;      // the $iop reader's summary (feature) flags
    uint32_t m_spaceLimit = 0;
    uint16_t m_callNestFlag = 1;
    uint16_t m_profileLoaded = 0;
    uint16_t m_profileApplied = 0;
    uint32_t m_sameCodeMinimum = 0;
    uint32_t m_largestAlign = 4;
    int32_t m_stackKindFirst = -1;  // the $iop reader's two stack-size words
    int32_t m_stackKind = -1;
    uint8_t m_iopVersion = 3;
    uint8_t m_updateFlag = 1;       // a flag of the object-update phases
    uint8_t m_initDataFlags = 0;
    uint16_t m_trace = 0;           // the step trace (OPT_SETUP 1002)
    uint16_t m_controlTrace = 0;    // the pass control's trace: the step trace or CM 2
    void* m_wzRegisters = nullptr;  // the WZ register record, 40 bytes
    // The memory totals: the set-up's ("IN") and one per pass.
    enum { IN, UR, SR, RG, CC, VA, FA, CA, CF, SF, TOTALS };
    uint32_t m_totals[TOTALS] = {};
};
// Whether an option was given (and not in its no form).
bool in_optionGiven(uint32_t id);

// The step trace: "\t\t%s:[%s] " and the time, when the trace is on.
void in_traceStep(const INOptGlobals& globals, const char* function, const char* label);

// The piece walk and the section-sub records.
void in_OBJFile_OBSec_OBSecSub_Process(const OTPassContext& cx, int key);
// The record of one object file's piece, given the position of every
// section sub in the list and the section symbol of each.
void in_make_sct_sub_opt(CMPosition objFilePos, CMPosition piecePos, OBSectionSub* piece,
                         const std::unordered_map<const OBSectionSub*, CMPosition>& piecePositions,
                         const std::unordered_map<CMPosition, CMPosition>& sectionSymbols);
CMPosition in_Search_OBSecSub_to_OBSymbol(const OTPassContext& cx, CMPosition piecePos, uint8_t kind);
// The dummy relocations of the string pass's developer mode (keys 1 and 2):
// 1 when the piece has its record and lies in a program section.
struct OBObjectSectionSub;
int in_Check_Code_SectionSub(CMPosition piecePos, const OBObjectSectionSub* piece, SCT_SUB_OPT** record);
void in_Make_Dummy_Relocations(const OTPassContext& cx, CMPosition piecePos, const OBObjectSectionSub* piece,
                               OBSectionSub* sectionSub);
void in_Remove_Dummy_Relocations(const OTPassContext& cx, CMPosition piecePos, const OBObjectSectionSub* piece,
                                 OBSectionSub* sectionSub);
struct OFFINF_KX;
uint32_t in_make_dummy_relocation(const OTPassContext& cx, OFFINF_KX* entry, const OBObjectSectionSub* piece,
                                  OBSectionSub* sectionSub);
CMPosition in_Get_OBSectionSub_Pos(const OTPassContext& cx, const OBSectionSub* piece);
SCT_SUB_OPT* in_Search_sct_sub_opt(const OCLinkTables& tables, const void* objectFile, CMPosition objPiecePos);
void in_Clear_SCT_SUB_OPT_p_Cache(const OCLinkTables& tables);

// The address bookkeeping of the relative-address window.
void in_Copy_Sym_Original_Address(const OTPassContext& cx, int hashKind);
void in_Copy_Sec_Original_Address(const OTPassContext& cx);
void in_Change_Sym_Offset_Address(const OTPassContext& cx, int hashKind, int direction);
void in_Change_Sub_Offset_Address(const OTPassContext& cx, int direction);
void in_Setup_OBJFILE_POS_to_SYMOPT(const OTPassContext& cx, int hashKind);
// The object file of a module holding a symbol's value, given the object
// files of each module in list order.
CMPosition in_Search_OBJFILE_POS(const OTPassContext& cx, CMPosition module, CMPosition piecePos, uint32_t value,
                                 const std::unordered_map<CMPosition, std::vector<CMPosition>>& filesOfModule);
void in_SymOpt_Overlay(const OTPassContext& cx);

// The forbid marks and the entry-point marks.
// 1 for a reference: a symbol of type NOTYPE, OBJECT or FUNC in SHN_UNDEF.
uint16_t in_isUnresolvedSymbol(const OBSymbol* symbol);
void in_Check_Forbid_Symbol(const OTPassContext& cx);
void in_Set_Forbid_Information(const OTPassContext& cx);
// The later forbid steps: absolute_forbid areas, fsymbol sections and the
// constructor and destructor tables.
struct INAbsoluteForbidArea {
    uint32_t start;
    uint32_t end;
    INAbsoluteForbidArea* next;
};
INAbsoluteForbidArea* in_Absolute_Forbid_Areas(const OCLinkTables& tables);
void oc_freeAbsForbidList(const OCLinkTables& tables);
void in_Absolute_Forbid(const OTPassContext& cx);
void in_Add_Absolute_Forbid_Area(const OCLinkTables& tables, uint32_t start, uint32_t end);
void in_Absolute_Forbid_Section(const OTPassContext& cx, OBSection* section, uint32_t start, uint32_t end);
void in_FSYMBOL_Sec_Check(const OTPassContext& cx);
void in_FSYMBOL_Sym_Check(const OTPassContext& cx, const OBSection* section, int hashKind, int setFsymbol);
void in_Ctor_Dtor_Forbid(const OTPassContext& cx);
void in_Ctor_Dtor_Forbid_Sym(const OTPassContext& cx, CMPosition sectionSub, int hashKind);
void in_Check_Entry_Point(const OTPassContext& cx, uint16_t optimizeBits = 0);
CMPosition in_Search_Entry_Sub(uint32_t address, const OBSection* section, uint32_t& offset);
int in_Mark_Entry_Symbol(const OTPassContext& cx, const OBSection* section, CMPosition subPos, uint32_t offset,
                         int hashKind);
// The decoded C++ form of a mangled name (one buffer, valid until the next
// call), else the name itself.
const char* in_Decode_Symbol(const char* name, CMPosition objectFile);
const char* in_Symbol_Name(const OBSymbol* symbol);
// The names messages give a module and a section sub ("" for none).
const char* in_Module_Name(CMPosition module);
const char* in_SubSection_Name(const OTPassContext& cx, CMPosition sectionSub);

// The relocation scan: multi-label relocations forbid their pieces (phase 0),
// address constants are recorded (phase 1); after the passes the biased
// addends are given back.
struct OBRelocationTerm;
struct LCONST;
struct SCONST;
void in_Relocation_L_S(const OTPassContext& cx, int phase);
void in_Relocation_L_S_Sub(const OTPassContext& cx, uint32_t relocation, CMPosition objFilePos, CMPosition objPiecePos,
                           CMPosition sectionSub, int phase);
int in_isPlaceRelocation(const OTPassContext& cx, const OBRelocationTerm& term);
int in_Search_Piece_By_Offset(const OTPassContext& cx, CMPosition sectionSub, CMPosition* objFilePos,
                              CMPosition* objPiecePos, uint32_t offset);
LCONST* in_Make_Literal_Const(const OTPassContext& cx, uint32_t relocation, uint32_t term, CMPosition objFilePos,
                              CMPosition sectionSub, CMPosition objPiecePos);
SCONST* in_Make_Shared_Const(const OTPassContext& cx, CMPosition objFilePos, uint32_t relocation, uint32_t term);
void in_Forbid_Multi_Label_Sub(const OTPassContext& cx, CMPosition sectionSub);
void in_Forbid_Section_Term_Subs(const OTPassContext& cx, uint32_t relocation);
void in_Forbid_Section_Top_Symbols(const OTPassContext& cx, CMPosition symbol);
int in_Forbid_Symbols_At(const OTPassContext& cx, const OBSection* section, CMPosition sectionPiece, uint32_t offset,
                         int hashKind);
void in_Delete_Literal_Consts(const OTPassContext& cx, CMPosition objFilePos, CMPosition objPiecePos, int hashKind);
void in_Delete_Shared_Consts(const OTPassContext& cx, CMPosition objFilePos, CMPosition objPiecePos);
void in_Restore_Shared_Const_Addends(const OTPassContext& cx);
// While one lives, in_Search_Piece_By_Offset answers from an index of every
// piece of every section sub instead of walking the object files.
class INPieceIndex {
public:
    explicit INPieceIndex(const OTPassContext& cx);
    ~INPieceIndex();
    INPieceIndex(const INPieceIndex&) = delete;
    INPieceIndex& operator=(const INPieceIndex&) = delete;

private:
    const OCLinkTables& m_tables;
    void* m_index;
    void* m_previous;
};

// The forbid rules on whole section subs.
void in_Define_Forbid(const OTPassContext& cx);
void in_Define_Forbid_Address(const OTPassContext& cx, uint32_t address);
void in_Section_Forbid(const OTPassContext& cx);
uint16_t in_Section_Forbid_Subs(const OBSection* section, const char* module);
uint16_t in_Module_Exists(const OTPassContext& cx, const char* name);
void in_Check_SubOpt_Tiling(const OTPassContext& cx);
void in_Align_Forbid(const OTPassContext& cx);

// The reference counts of the symbols with records.
void in_Setup_Sym_Reference_Counts(const OTPassContext& cx);
// 1 when the record has a literal-pool entry at a section-sub offset.
uint16_t in_Literal_At_Offset_KX(const SCT_SUB_OPT* record, uint32_t offset);
// A unit with full information (the only kind whose pieces the passes change).
bool in_fullInformation(CMPosition objectFile);
// The section sub that stands for a piece: the ROM piece of a RAM copy.
const OBSectionSub* in_romTargetOf(const OTPassContext& cx, const OBSectionSub* piece);
void in_Mark_Entry_Blocks(const OTPassContext& cx, const OBSection* section, uint32_t entry, CMPosition subPos,
                          uint32_t offset);
