// The object update: an optimizer pass describes every edit of object code in
// a code-change record (CODCH): where it starts, how many bytes go and come,
// the new bytes and the records it touches.  The update routines classify a
// record into its edit kind and bring the piece's records into agreement with
// the edited code.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"

class OBObject;

// chg_flg.
enum : uint8_t {
    COD_DEL = 0x01,
    COD_CHG = 0x02,
    COD_ADD = 0x04,
    FL_NOTMV = 0x08,   // an insertion that does not move what points exactly at it
    COD_LABEL = 0x10,  // an insertion at a boundary belongs to what starts there
    COD_FUNCL = 0x20,  // ... to the function that ends there
    COD_DELAY = 0x40,  // the function's delay-slot records follow the edit
    COD_SUMI = 0x80,   // applied
};
// chg_rg_flg (the register pass).
enum : uint8_t {
    RG_SAVE = 0x01, RG_RECOVER = 0x02, RG_NORMAL = 0x04, RG_DELETE = 0x08, RG_INSERT = 0x10, RG_CHANGE = 0x20,
    RG_CHGNOP = 0x40, RG_LB_MV = 0x80
};
// The edit kinds.
enum : uint16_t { CODE_NONE = 0, CODE_DEL = 1, CODE_ADD = 2, CODE_CHG_EQ = 3, CODE_CHG_ADD = 4, CODE_CHG_SUB = 5 };

// A gap record of the KX family: one alignment gap that an edit opened,
// closed or changed, in the object piece of its owner.  Chained through its
// first word, as the object piece's gap chain is released.
enum : uint8_t { GAP_LITR = 0, GAP_CODE = 1 };
enum : uint8_t { GAP_DEL = 0, GAP_ADD = 1 };
struct GAPINF {
    GAPINF* gap_next;
    SCT_SUB_OPT* gap_owner;
    uint32_t Gap_OBSOffset;
    int8_t Gap_Size;
    uint8_t Gap_kind;
    uint8_t Gap_update;
};

struct CODCH {
    uint8_t chg_code[10];
    uint8_t chg_code_fill[4];  // continues chg_code for the filler of a record made from a gap
    uint8_t chg_code_old[4];
    uint8_t chg_flg;
    uint8_t chg_rg_flg;
    uint32_t chg_new_sz;
    uint32_t chg_old_sz;
    uint32_t chg_ob_off;  // section offset of the edit
    int16_t rg_newstackoff;
    int16_t rg_oldstackoff;
    CMPosition obf_pos;
    uint32_t chg_rel_posp;  // the kept relocation's place in the link's list, 0 for none
    CMPosition sym_pos;
    CODCH* chg_nexttblp;
    GAPINF* chg_gaptblp;
    uint32_t ext_off;
    // A change the update phases generate for a gap: the gap's offset record
    // (OFFINF_WZ or OFFINF_QC) and bit 0 of the flag word.
    void* chg_gaprecp;
    uint32_t chg_genflg;
};
// CHG_SECOND_REL: a replaced instruction with two relocated operands; the
// record carries chg_rel_posp and the relocation after it in the link's list.
enum : uint32_t { CHG_GEN_GAP = 0x1, CHG_SECOND_REL = 0x2 };

uint16_t oc_codetbl_check(const CODCH* record);
// 1 when the edit removes bytes, 0 when it adds or keeps them; the place and
// size of what goes or comes.
uint16_t oc_codetbl_range(uint16_t kind, uint32_t* offset, uint32_t* size, const CODCH* record);
// KX: the gap chain of the object piece after an edit at a section offset;
// gapCode set when the inserted bytes are themselves alignment filler.
void oc_update_subgap(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos, uint32_t offset,
                      const CODCH* record, uint16_t gapCode);
// Frees every code-change record of the program and empties the chains.
void oc_free_allcodch(const OTPassContext& cx);
// Carries a section's change of size (the record: old and new size of the
// section) into the section and its RAM copy; the sections behind it in its
// start group move on their alignment.  Gives the section.
class OBSection;
OBSection* oc_update_secsct(const OTPassContext& cx, CMPosition objFilePos, CMPosition piecePos, const CODCH* record);
// Lays the pieces of the record's section out anew, each on its alignment
// (oc_layOutPieces), and applies the section's change of size.
void oc_add_subaln(const OTPassContext& cx, const SCT_SUB_OPT* record);
// The section grows or shrinks by n bytes; an emptied one has no bits left.
// The later sections of its start group are placed again behind it, on
// their alignment (KX: on the most aligned function of the edited unit in
// them), those of the absolute areas not below the area's start, and their
// pieces' section symbols with them.  A section no start group places is
// left as it is.
void oc_adjust_section(const OTPassContext& cx, CMPosition objFilePos, OBSection* section, uint16_t shrink, uint32_t n);

// --- Literal constants after an edit (oc_updat_lconst).
// The constant updates read the edit of the update context
// (OCUpdateContext::literalConstantEdit, sectionConstantEdit) and its marks
// of the unreferenced-symbol pass and of the symbol-deletion driver.
// Records every literal constant's addresses before the edit and applies a
// deletion; oc_update_lc2 applies an insertion and the movement of the piece
// that holds the place, from the addresses the symbols have now.
void oc_update_lc1(const OTPassContext& cx);
void oc_update_lc2(const OTPassContext& cx);
void oc_update_lc_del(const OTPassContext& cx, CMPosition symbolPos, LCONST* constant);
void oc_update_lc_add(const OTPassContext& cx, CMPosition symbolPos, LCONST* constant, uint32_t symbolAddress);
// The section constants of every object piece of the section piece follow
// the edit published for them: their piece address and place are recorded,
// and a deletion or insertion between the piece's start and the place
// changes the offset and the relocation's addend.  A place that no object
// piece of the constant's unit holds is left alone from then on.
void oc_update_sc1(const OTPassContext& cx, CMPosition piecePos);
void oc_update_sc_del(const OTPassContext& cx, SCONST* constant);
// A section constant whose place was deleted while the unreferenced-symbol
// pass runs names its piece's start from then on (the offset 0, written
// into the relocation's addend) and is passed over by every later update.
void oc_sconst_reset(const OTPassContext& cx, SCONST* constant);
void oc_update_sc_add(const OTPassContext& cx, SCONST* constant, uint32_t pieceAddress);
// The distance the place moves relative to its symbol: an ORG or ALIGN
// directive behind the place takes its own change instead of the edit's size.
uint32_t oc_update_lcsc_getupsize(const OTPassContext& cx, uint8_t section, uint8_t afterInsertion,
                                  const LCONST* literal, const SCONST* shared, uint32_t size);
// The piece (list position) that holds an absolute address, preferring the
// start group of the symbol's piece; null, start and end 0xFFFFFFFF, when no
// single piece holds it.
CMPosition oc_dest_search(const OTPassContext& cx, const OBSectionSub* symbolPiece, uint32_t address, uint32_t* start,
                          uint32_t* end);
uint16_t oc_lconst_updatable(const LCONST* constant);
// Message 5 for a changed constant, once per relocation.
void oc_Put_LCONST_Message(const OTPassContext& cx, LCONST* constant, int32_t offset);
// Writes the constant's offset into its relocation's addend: kind 0 a
// literal constant, 1 a shared one.
void oc_update_addend(const OTPassContext& cx, uint16_t kind, void* constant);

// --- Alignment gaps of KX edits (oc_updat_gap).
// The link's flag: alignment filler opened by an edit may be code
// (no-operation words); 0 while a function is deleted, when it is pool filler.
uint8_t& oc_codeFillerAllowed(const OCLinkTables& tables);
void oc_freeGapChain(CODCH* record);
// The unit a KX code edit keeps the code and pools behind it on: the piece's
// alignment, never less than the word, as the 4-byte literals and the loads
// that count their displacement in words need the word in a piece of 2 too.
// A piece without alignment (1) is kept on nothing, as before.
uint32_t oc_codeEditUnit(const OBSectionSub* piece);
// Gives a KX code edit the chain of gap records that keep the code behind it
// aligned: filler closed between the fixed points around the edit, or opened.
void oc_AdjustCode(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos, uint32_t offset,
                   CODCH* record);
// Widens the deletion of a KX literal entry into the pool's gap slots around
// it, or gives it the pool filler that refills the freed bytes.
void oc_AdjustLitr(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos, uint32_t offset,
                   CODCH* record);
// Fills the record as the deletion of a symbol, reaching to its neighbours and
// kept a multiple of the alignment; always 0.
struct OBSymbol;
uint32_t oc_AdjustGap(const OCLinkTables& tables, const OBSymbol* symbol, CODCH* record);
// --- The update context: what the update routines hand each other within
// an edit and from one edit to the next (OCUpdateContext), the link's own
// (OCLinkTables::m_updateContext).
OCUpdateContext& oc_updateContext(const OCLinkTables& tables);

// --- KX instruction records after an edit (oc_updat_records): literal
// entries, literal loads and branches move with the code; a branch's field
// keeps it reaching its target.
void oc_update_litr(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos, uint32_t offset,
                    const CODCH* record);
void oc_update_mov(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos, uint32_t offset,
                   const CODCH* record);
void oc_update_jsr(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos, uint32_t offset,
                   const CODCH* record);
// The instruction records of the edited object piece (on KX with the gaps the
// edit carries), then, outside the update driver, every displacement of the
// program.
void oc_update_offset(const OTPassContext& cx, CMPosition objFilePos, CMPosition piecePos, uint32_t offset,
                      const CODCH* record);

// The whole-program displacement passes: every KX branch and literal-load
// field is recomputed, checked against its reach (out of reach is an internal
// error, never a truncated field) and written into the code where it changed.
void oc_update_jsrdsp(const OTPassContext& cx);
void oc_update_movdsp(const OTPassContext& cx);
void oc_set_jsrdsp(const OTPassContext& cx, CMPosition objFilePos, CMPosition piecePos, uint32_t offset,
                   int32_t displacement);
void oc_set_movdsp(const OTPassContext& cx, CMPosition objFilePos, CMPosition piecePos, uint32_t offset,
                   int32_t displacement);

// --- ORG and ALIGN gaps of the families other than KX (oc_updat_oral).
// One record per .ORG or .ALIGN directive of an object piece, chained from
// sub_opt_or_al_topp in ascending offset; the offsets are object offsets.
enum : uint32_t { OR_AL_ORG_ON = 0x1, OR_AL_ALIGN_ON = 0x2, OR_AL_ALISIZ_UP = 0x4, OR_AL_GAPSIZ_UP = 0x8 };
struct OR_AL_INF {
    OR_AL_INF* or_al_nextp;
    uint32_t or_al_info;
    uint32_t or_al_gap_secoffset;
    uint32_t or_al_gap_size;
    int32_t or_gap_update_size;
    uint32_t or_al_secoffset;
    int32_t or_al_change_value;
    uint32_t or_al_align_value;
};
void oc_Update_OR_AL_INF(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos, uint32_t offset,
                         const CODCH* record);
void oc_Update_OBObject_OR_AL_INF(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos,
                                  OBObject* object, uint32_t offset);
OR_AL_INF* oc_search_or_al(const SCT_SUB_OPT* record, uint32_t objectOffset, int32_t* gapChange, int mode);
uint16_t oc_or_al_shift(const SCT_SUB_OPT* record, uint32_t editOffset, uint32_t itemOffset, uint32_t* amount,
                        const uint16_t* direction);
void oc_add_or_al_gapsize(const SCT_SUB_OPT* record, uint16_t* direction, uint32_t* amount);

// --- Applying a record (oc_updat_objtbl).
// Writes the edit into the object code of the section piece and brings its
// relocations, delay slots, gaps and ORG/ALIGN fillers into agreement; on KX
// the record's gap edits follow, each as an edit of its own.  The caller's
// record and its gap chain stay as they are.
void oc_codechg_obj(const OTPassContext& cx, CMPosition piecePos, OBObject* object, CODCH* record);
// The same on the section piece's own object code, through a copy; a
// deletion goes first without its gaps, which a record of their own replays.
void oc_update_objtbl(const OTPassContext& cx, CMPosition objFilePos, CMPosition piecePos, uint32_t offset,
                      const CODCH* record);
// The piece's relocations after an edit: those of the removed code go, those
// behind it move by the size change up to an origin that keeps them.
void oc_update_reloff(const OTPassContext& cx, CMPosition piecePos, OBObject* object, const CODCH* record);

// --- Delay slots (oc_updat_delay).
struct JSRINF;
struct MOVINF;
struct LITRINF;
struct STKACC;
// Exchanges the delayed branch at a section offset with the two-byte
// instruction of its slot, bytes and records together; nothing changes when
// the code there is no such pair.
void oc_update_delay(const OTPassContext& cx, CMPosition objFilePos, CMPosition piecePos, CMPosition symbolPos,
                     uint32_t offset);
OFFINF_KX* oc_unlink_offinf(SCT_SUB_OPT* owner, uint32_t sectionOffset);
void oc_insert_offinf(SCT_SUB_OPT* owner, OFFINF_KX* record);
JSRINF* oc_unlink_jsrinf(SCT_SUB_OPT* owner, uint32_t sectionOffset);
void oc_insert_jsrinf(SCT_SUB_OPT* owner, JSRINF* record);
MOVINF* oc_unlink_movinf(SCT_SUB_OPT* owner, uint32_t sectionOffset);
void oc_insert_movinf(SCT_SUB_OPT* owner, MOVINF* record);
LITRINF* oc_unlink_litrinf(SCT_SUB_OPT* owner, uint32_t sectionOffset);
void oc_insert_litrinf(SCT_SUB_OPT* owner, LITRINF* record);
// Moves a branch record by an amount and keeps its target.
void oc_update_jsroff(SCT_SUB_OPT* owner, JSRINF* record, int32_t amount);
STKACC* oc_unlink_stk(CMPosition objFilePos, CMPosition piecePos, uint32_t sectionOffset);
void oc_insert_stk(CMPosition objFilePos, CMPosition piecePos, uint32_t sectionOffset, STKACC* item);
void oc_update_delay_blk(CMPosition objFilePos, CMPosition piecePos, uint32_t offset);

// --- Symbols after an edit (oc_updat_sym).
struct OBSymbol;
// The symbols of the edited module in the edited piece: those behind the
// edit move, those holding it change size (functions with their save and
// restore points, stack accesses and call records).
void oc_update_symoff(const OTPassContext& cx, CMPosition objFilePos, CMPosition piecePos, uint32_t offset,
                      const CODCH* record);
void oc_adjust_stack(OBSymbol* symbol, uint32_t functionOffset, uint16_t shrink, uint32_t size);
void oc_Update_Offset_SNI(OBSymbol* symbol, uint32_t functionOffset, uint16_t shrink, uint32_t size, uint16_t kind);

// --- Object pieces and the section piece after an edit (oc_updat_sub).
class OBSectionSub;
OBSectionSub* oc_update_secsub(const OTPassContext& cx, CMPosition objFilePos, CMPosition piecePos,
                               const CODCH* record);

// --- Jump records made by passes, basic blocks, filler (oc_updat_blk).
// The offset and jump records of a branch a pass inserts at a section offset.
OFFINF_KX* oc_CreateOff(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos, uint32_t offset,
                        uint32_t kind, uint16_t disp);
// The basic blocks of the edited object piece after an edit.
void oc_basicblupdate(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos, uint32_t offset,
                      const CODCH* record);
void oc_adjust_basic(const OCLinkTables& tables, CMPosition objFilePos, OBSectionSub* piece, uint32_t offset,
                     uint16_t shrink, uint32_t size);
// n bytes of KX no-operation words in the linker's byte order (a trailing odd
// byte 0); the caller frees it.
uint8_t* oc_make_nopcode(uint32_t n);
// The bytes of the live literal entries at section offsets [start, end) of
// the object piece, when one of them is a constant or an address; else 0.
uint32_t oc_litr_bytes_inrange(const SCT_SUB_OPT* record, uint32_t start, uint32_t end);
// Moves the records from first down by n bytes, up to the first live one at
// or beyond the section offset limit; a literal entry's relocation moves with
// it.  Gives the record behind which a moved record is chained (the last
// deleted or moved one, an entry with a relocation excepted), or null.
OFFINF_KX* oc_move_offinf(const OTPassContext& cx, OFFINF_KX* first, uint32_t n, uint32_t limit);
// The literal pool that a deleted function leaves behind, from its first
// record lit up to the section offset end, becomes part of the function in
// front of it; the alignment filler between the two moves behind the pool.
struct OBSymbol;
void oc_Adjust_Ltr_in_delfnc(const OTPassContext& cx, SCT_SUB_OPT* record, OBSymbol* function, uint32_t end,
                             OFFINF_KX* lit);

// --- The debugging information after an edit (oc_updat_debug).
class DWMain;
// Tells the DWARF manager of one applied record (and on KX of its gaps), at
// the section offset where it starts; mode 1 from the KX update driver and
// the symbol-deletion driver, 0 from the other callers.  Nothing without
// debugging information.  Consumes the update context's containing function
// and symbol-size-changed mark, except after a same-size replacement.
void oc_update_debug(const OTPassContext& cx, CMPosition objFilePos, CMPosition piecePos, uint32_t offset,
                     const CODCH* record, uint8_t mode);
// The fill changes of the object piece's ORG and ALIGN gaps.
void oc_update_debug_gap(DWMain* dwarf, const SCT_SUB_OPT* record);

// --- The services of a symbol's deletion (oc_updat_delsym).
// The symbol's position in the link's symbol list (walking its module's
// symbols); null for none.
CMPosition oc_getSymPos(const OBSymbol* symbol);
// The symbols of the deleted symbol's unit that lie inside its range and
// nothing refers to are marked deleted by optimization and lose their size
// (on KX only symbols with a size inside one with a size, or the symbol
// itself when both have none); the update context's symbol being deleted and
// containing function name the last of them.
void oc_MarkDelSym(const OCLinkTables& tables, OBSymbol* symbol);
// The functions of the unit in the piece that hold the section offset are
// marked updated (an offset at a function's end is not in it).
void oc_MarkAdjustSym(CMPosition objFilePos, CMPosition piecePos, uint32_t offset);
// The live literal entries and alignment records of a section-offset range
// of the object piece: gap kinds (0x01 pool gap slots, 0x02 alignment
// filler), literal kinds (0x01 constants or addresses) and their bytes; the
// first record counted, or null.
OFFINF_KX* oc_countLitrGap(const SCT_SUB_OPT* record, uint32_t start, uint32_t end, uint32_t* gapKinds,
                           uint32_t* literalKinds, uint32_t* size);

// KX: the literal-pool entry of a live literal record leaves the pool, the
// pool keeping its alignment (gap slots go with it, or filler takes its
// place), with every record the deletion moves; debugMode is handed to the
// debugging-information update.  Anything else is left alone.
void oc_DelLiteral(const OTPassContext& cx, OFFINF_KX* literal, uint32_t debugMode);
// Where a symbol that a pass moved to another section was and where it is
// now: the section and section piece, value and size of each place.
struct SYMMOVE_INF {
    CMPosition p_SymPos = nullptr;
    CMPosition p_BeforeSecPos = nullptr;
    CMPosition p_BeforeSecSubPos = nullptr;
    uint32_t p_BeforeAddr = 0;
    uint32_t p_BeforeSize = 0;  // may be rewritten by the deletion
    CMPosition p_AfterSecPos = nullptr;
    CMPosition p_AfterSecSubPos = nullptr;
    uint32_t p_AfterAddr = 0;
    uint32_t p_AfterSize = 0;
};
// Removes a symbol's code or data from its object piece and brings every
// record into agreement with the shorter piece.  A KX function takes the
// literals that only it used with it; those that other code reads stay, in
// the function in front of it.  On the families other than KX a move record
// (the symbol's old and new place) tells the debugging information of the
// move instead of marking the symbol deleted; debugMode is handed to the
// debugging update (0: the other families do none, and their literal
// constants keep their offsets).  A symbol with no bytes to remove changes
// nothing.
void oc_DelSymbol(const OTPassContext& cx, OBSymbol* symbol, SYMMOVE_INF* move, uint32_t debugMode);

// --- The update driver (oc_updat_all): every pending record of every
// object piece, in the family's order; registerMode 1 for the register pass.
void oc_update_allcodch(const OTPassContext& cx, uint8_t registerMode);

// The code-change record that replays one gap record; 0 for no gap.
uint16_t oc_GetGapCode(CMPosition objFilePos, CMPosition piecePos, uint32_t* offset, CODCH* record,
                       const GAPINF* gap);

// The before/after line of one code change (investigate OC_DUMP 30002 and
// 30010, tagged with OC_DUMP 100).
void ex_CodeChange_Dump(const OTPassContext& cx, CMPosition piecePos, const OBObject* object, const CODCH* record);
