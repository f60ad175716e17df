// The register save and restore pass: its records and the KX steps that do
// not need the object code, each usable on its own — the save and restore
// instruction lists, the renaming tables, the save-set arithmetic, the
// grouping of a function's restore instructions per exit, the reach checks of
// branches, literal loads and stack displacements after the save area moved,
// and the dump of one code-change record.
#pragma once
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "CM/cm_list.h"
#include "OT/setup/ot_passctx.h"

struct CODCH;

// One save and restore pair of the new code; the first record of a list that
// holds no pair has obsize 0.
struct RG_SVRCOB {
    RG_SVRCOB* nx_svrcob;
    uint8_t save[4];
    uint8_t recover[4];
    uint8_t obsize;  // bytes of each instruction: 2 or 4
    uint8_t kind;
    uint8_t extra;
};
enum : uint8_t { RG_SVRCOB_PR = 0x10 };  // the pair saves the procedure register

// One register move of the renaming (KX codes: 0x10 plus the register number).
struct REGCHG {
    uint8_t sour_reg;
    uint8_t dest_reg;
    REGCHG* regc_nexttblp;
};

// The register words of one function as the decision sees them.
struct INPUTINF {
    CMPosition inp_crsct_sub_posp;  // the function's section piece
    int16_t inp_optflg;
    uint32_t own[2];   // registers the function itself uses
    uint32_t son[2];   // registers its callees clobber
    uint32_t call[2];  // registers its callers need preserved
};

// The size change of one function's save code.
struct RG_RENEW {
    int16_t ch_regsz;   // new bytes minus old bytes
    int16_t old_regsz;  // minus the old bytes
};

// KX register ranges: R8-R14 are callee-saved, R0-R7 scratch.
enum : uint32_t { RG_KX_CALLEE_SAVED = 0x7F00, RG_KX_SCRATCH = 0x00FF, RG_KX_R15 = 0x8000 };

// --- Save and restore lists.
// Fills the list from the empty first record: one 2-byte pair per register of
// R0-R14 in the set, ascending, then the procedure-register pair when asked;
// returns the registers saved.  The spare record is freed.
uint32_t rg_mk_svrcob_kx(uint32_t save, RG_SVRCOB* first, uint16_t savePR, uint16_t bigEndian);
void rg_free_svrcob(RG_SVRCOB* first);  // frees the records after the first
uint16_t rg_svrcob_count(const RG_SVRCOB* first);
uint16_t rg_svrcob_hasPR(const RG_SVRCOB* first);

// --- Save-set arithmetic.
// 2 bytes per register of R8-R14 in each set; new bytes minus old.
int32_t rg_svrc_sz_kx(uint32_t newSet, uint32_t oldSet, int32_t* oldSize);
// The procedure-register correction of the KXM models: -2, 0 or +2.
int32_t rg_check_svrc_PR_kxm(uint16_t oldPR, uint16_t savesPR, const RG_SVRCOB* list);
// The function's words for the decision: R15 and the scratch registers out,
// the low 16 bits only; mode 1 (callers known) adds the global registers to
// the callees' set and takes them from the callers'; mode 0 removes them.
void rg_setinf_kx(const uint32_t own[2], const uint32_t son[2], INPUTINF* in, uint16_t mode, uint32_t* callmask,
                  const uint8_t* globals, uint32_t globalCount);
// The registers the global-register bytes of the link claim (KX codes, 0x10
// plus the number), as a register set.
uint32_t rg_claimed_kx(const uint8_t* globals, uint32_t globalCount);
// The save set after the renaming (own' returned through own).
uint32_t rg_svrc_after_chg_kx(const INPUTINF& in, const REGCHG* renames, uint32_t* own);

// --- Renaming tables: registers the callers need that the callees do not
// clobber move to registers nobody uses; none when nothing pairs.  The KXM
// models take both lists in descending order.
REGCHG* rg_mk_regchg_kx(const INPUTINF& in, uint16_t kxm);
void rg_free_regchg(REGCHG* list);

// --- The decision for a function whose callers are all known: its renaming,
// its new save list and set, and the registers handed to its callers.
struct RGDecisionKX {
    REGCHG* renames = nullptr;
    uint32_t saved = 0;  // the new save set (outside R8-R14 as it was)
    uint32_t give = 0;   // registers of R8-R14 no longer saved here
    uint16_t changed = 0;
};
// A claimed register the function saves now is a value of its own (its unit
// does not bind the register, another unit of the link does): it stays saved.
RGDecisionKX rg_optimize_kx(const INPUTINF& in, uint32_t present, RG_SVRCOB* first, uint16_t savePR,
                            uint16_t bigEndian, uint16_t kxm, uint32_t claimed = 0);
// The decision when the callers cannot be analysed: keep what it and its
// callees use.
RGDecisionKX rg_asm_kx(const INPUTINF& in, uint32_t present, RG_SVRCOB* first, uint16_t savePR,
                       uint16_t bigEndian);

// --- Restore grouping: 1 when restore instruction j (of rcNo) is the last of
// its exit, so that it takes the new restore sequence.  A function that
// records restores but no saves is one group.
uint16_t rg_restore_group_end(uint32_t j, int32_t svNo, uint32_t rcNo);

// --- Reach checks after the save code changed size.
// The growth rounded up to the next alignment step (a full step when it is
// already a multiple), signed by the direction; 0 stays 0.
int32_t rg_align_growth(int32_t growth, uint32_t alignment, int32_t sign);
// 1 when a PC-relative branch of the kind (BSR/BRA bits 0x30: 12-bit reach)
// with displacement disp (units of two bytes) still reaches after growth.
uint16_t rg_branch_fits_kx(uint8_t jsrKind, int16_t disp, int32_t growth);
// 1 when a PC-relative literal load at m still reaches its literal at l
// (movKind 0 a word load, else a long-word load).
uint16_t rg_literal_fits_kx(uint8_t movKind, uint32_t m, uint32_t l);

// --- Stack displacements of the body after the save area moved by delta.
// The operand kinds: 6 @(disp:4,Rn), 5 #imm8, 20 @(disp:12,Rn), 18 #imm20.
// Gives the new field (scaled by the access size s for displacements), or 0
// when it cannot be encoded: above the field's reach, below zero for a
// displacement, or outside the signed range for an immediate.
uint16_t rg_stack_disp_kx(uint8_t operandKind, int32_t field, uint32_t accessSize, int32_t delta, int32_t* out);
// A 2-byte literal holding a stack offset: 1 with the new value when it still
// fits 16 signed bits.
uint16_t rg_stack_litr16_kx(uint16_t value, int32_t delta, uint16_t* out);

// --- Dump of one code-change record.
void rg_dump_codch(const CODCH* record, FILE* out = stdout);

// --- KX code-change records of the save and restore code.
// 1 for the delayed branches (BRA, BSR, JMP, JSR, RTE, RTS, BF/S, BT/S, BRAF,
// BSRF), whose delay slot a deleted restore cannot leave empty.
uint16_t rg_is_delayed_branch_kx(uint16_t op);
// One old 2-byte instruction at offset: it takes the pair at the cursor (the
// save half in mode 0, the restore half in mode 1) and the cursor moves on,
// or it is deleted when the list is used up.
void rg_svrcchg3_kx(CODCH* record, RG_SVRCOB** cursor, uint32_t size, uint32_t offset, uint32_t end, uint16_t mode,
                    uint16_t optimize);
// A deleted instruction in the delay slot of the instruction before it
// becomes a NOP.
void rg_changeNop_kx(CODCH* record, uint16_t previousOp, uint16_t bigEndian, uint16_t optimize);
// The marks of an inserted instruction: a save; a restore at the function's
// last restore position; a restore at a BRA target (kept where the branch
// lands); any other restore.
uint8_t rg_insert_flags_kx(uint16_t mode, uint16_t lastRestore, uint16_t braTarget, uint16_t optimize);
// The records the list has left, inserted at p in order with their stack
// offsets; the chain is returned and total grows by their bytes.
CODCH* rg_svrcchg4_kx(const OCLinkTables& tables, RG_SVRCOB** cursor, uint16_t mode, uint32_t p, uint32_t end,
                      uint8_t flags, int32_t* total);

// --- Source and destination lists of the renaming.
struct RG_SOUR {
    RG_SOUR* nx_sour;
    uint8_t sour_no;
    int8_t sour_sz;
};
struct RG_DEST {
    RG_DEST* nx_dest;
    uint8_t dest_no;
    int8_t dest_sz;
};

// --- Dumps of the pass's tables (developer traces); a null record prints
// its title and " Not Maked".  kx selects the register names of the KX family.
void ex_RegSet_Print(uint32_t set, uint16_t kx, FILE* out = stdout);
const char* ex_RegSize_Name(int code);
void ex_INPUTINF_Dump(const INPUTINF* in, FILE* out = stdout);
void ex_RG_SVRCOB_Dump(const RG_SVRCOB* r, FILE* out = stdout);
void ex_RG_RENEW_Dump(const RG_RENEW* r, FILE* out = stdout);
void ex_RG_SOUR_Dump(const RG_SOUR* first, FILE* out = stdout);
void ex_RG_DEST_Dump(const RG_DEST* first, FILE* out = stdout);
// Both lists of a renaming from (register number, class) pairs (OPT_REGISTER 41).
void ex_RG_SourDest_Dump(const std::vector<std::pair<uint8_t, int8_t>>& sources,
                         const std::vector<std::pair<uint8_t, int8_t>>& destinations, FILE* out = stdout);
struct RG_PATINF;
struct RG_NUM;
struct CHREGNO;
void ex_RG_PATINF_Dump(const RG_PATINF* p, FILE* out = stdout);
void ex_RG_NUM_Dump(const RG_NUM* num, FILE* out = stdout);
void ex_CHREGNO_Dump(const CHREGNO* first, FILE* out = stdout);

// --- Whole-program check: 1 when one of the stack-access records from
// `after` on, not yet changed and with a register, names the address (the
// function starting at start).
struct STKACC;
uint16_t rg_Overlap_STKACC_Check_Own(const STKACC* after, uint32_t start, uint32_t address);

// --- Renaming of one decoded KX instruction: each general-register operand
// (register, @Rn, @-Rn, @Rn+, @(disp,Rn), @(R0,Rn), GBR forms, 12-bit
// displacement) takes the destination of the first pair naming its register;
// each operand changes at most once.  1 when an operand changed, with the
// debug pair (register numbers) of the last change.
struct PSDTBL;
uint16_t rg_ch_regname_kx(const REGCHG* chain, PSDTBL* decoded, uint8_t* before, uint8_t* after);

// --- Literal pools of KX code (the offset-record chain of a piece part that
// starts at base in the piece).
struct OFFINF_KX;
// The literal record at address a, passing alignment records; none when
// another instruction stands there.
OFFINF_KX* rg_litr_at_kx(OFFINF_KX* chain, uint32_t base, uint32_t a);
// Moves *o past a literal pool that starts there (a 4-byte literal by its
// size, 2-byte literals up to the first record that is not one); a final
// alignment record below *o sets *e.
void rg_skip_litr_kx(OFFINF_KX* chain, uint32_t base, CMPosition piece, uint32_t* o, uint32_t* e);
// A literal of w bytes holding a stack offset, in the objects' byte order,
// moved by delta: mode 1 tests (0 when a 2-byte value leaves 16 signed
// bits), mode 0 writes.
uint16_t rg_update_litr_kx(uint8_t* bytes, uint32_t w, uint16_t bigEndian, int32_t delta, uint16_t mode);

// --- Per-function records of the pass, in call-level order (callees first).
struct REGINF;
struct FATHFUNC {
    uint32_t call_usereg[2];  // registers the caller needs preserved at the call
    CMPosition fath_sym_pos;
    REGINF* fath_reginfp;
    FATHFUNC* fath_nexttblp;
};
struct REGINF {
    CMPosition reg_sym_pos;
    uint32_t reg_svrc_reg[2];    // saved and restored now
    uint32_t reg_own_usereg[2];  // used by the function itself
    uint32_t reg_son_usereg[2];  // clobbered by its callees
    REGCHG* reg_regchgp;
    FATHFUNC* reg_fathctp;
    REGINF* reg_nxregtp;
    RG_RENEW* reg_renewtp;
    uint8_t reg_flag;  // 0x01 shares a stack-offset literal, 0x02 also with plain loads
};

// ORs the set into the callee set of every caller; 0 for a function
// without callers.
/* A function of the pass with its symbol, records, piece, code and object
 * file; flags are the change flags its code edits take. */
struct SYM_OPT;
struct PFUNC_OPT;
struct OBSymbol;
struct OBObject;
struct RgFunction {
    const OBSymbol* symbol = nullptr;
    SYM_OPT* record = nullptr;
    PFUNC_OPT* function = nullptr;
    CMPosition piecePos = nullptr;
    OBObject* code = nullptr;
    CMPosition objFile = nullptr;
    uint8_t flags = 0;
};
/* The function of a register record; false when it is no function with code. */
bool rg_function_of_record(const REGINF* f, const char* tag, RgFunction* fn);
// Hands set up to every caller of f (internal error 8402 when f has none).
uint16_t rg_set_son(REGINF* f, uint32_t set);
// The registers the callers need: the union of their call words.
uint32_t rg_callmask(const REGINF* f);
// The size record of a changed save set (with the KXM procedure-register
// correction when kxm is set).
RG_RENEW* rg_mk_renew_kx(REGINF* f, uint32_t newSet, const RG_SVRCOB* list, uint16_t kxm, uint16_t savesPR);
// The three actions on a function's records; the save list stays with the
// caller (empty when nothing changed).
void rg_startup_kx(REGINF* f, RG_SVRCOB* first, uint16_t savesPR, uint16_t bigEndian, uint16_t kxm);
void rg_optimize_reginf_kx(REGINF* f, const INPUTINF& in, RG_SVRCOB* first, uint16_t savesPR, uint16_t bigEndian,
                           uint16_t kxm, uint32_t claimed = 0);
void rg_asm_reginf_kx(REGINF* f, const INPUTINF& in, RG_SVRCOB* first, uint16_t savesPR, uint16_t bigEndian,
                      uint16_t kxm);
// Frees the pass's records of the list (renamings, size records, callers).
void rg_free_reginf_list(REGINF* head);

// --- The pass over the link.
// Its state for one run (the context's): the go flag (cleared by any step that finds the
// changes unsafe; at the end all or nothing is committed), the quiet flag (a
// step gave up for a reason of its own: no message 1400), the flags of the
// current function and the records of the run.
struct RG_SVRCPTN;
struct RG_DELSPREG;
struct RGSvrcPtnList {
    RG_SVRCPTN* head = nullptr;
    RG_SVRCPTN* tail = nullptr;
};
struct RGState {
    uint16_t go = 1;
    uint16_t quiet = 0;
    uint16_t ownRgpar3 = 0;
    uint16_t childRgpar3 = 0;
    uint16_t parentRgpar3 = 0;
    uint16_t kxm = 0;
    uint8_t cpuKind = 0;
    REGINF* head = nullptr;
    // The VN family's lists of the run (rg_svrcc_vn.h): the candidates for a
    // shared save or restore routine, and the calls of such routines that the
    // code change removes.  They own their records, so whoever resets this
    // state frees them first (rg_free_vn_lists).
    RGSvrcPtnList candidates{};
    RG_DELSPREG* released = nullptr;
};
void rg_clear_state(const OTPassContext& cx);
// The pass's entry from the optimizer's driver.
void rg_main(const OTPassContext& cx);
// The records of the functions the call graph hands over, callees first,
// with their callers; none when there is nothing to treat.
struct REGOUT_INF;
REGINF* rg_make_reginf_list(const REGOUT_INF* out);
// 1 when an output section is aligned to 16 or 32 (the pass is not run).
uint16_t rg_check_align_kx(const OTPassContext& cx);
// 1 when two stack-access records of one input piece name one instruction.
uint16_t rg_STKACC_Overlap_Control(const OTPassContext& cx);
struct PFUNC_OPT;
uint16_t rg_get_stkacc_func(CMPosition symbolPos, PFUNC_OPT** function);
// Marks the functions whose stack-offset literals are shared with other code.
void rg_chkMovType_kx(const OTPassContext& cx);

// --- Code change of one function's save and restore code (the records are
// chained, nothing is applied yet): the sum of new minus old bytes.
int16_t rg_mk_codch_kx(const OTPassContext& cx, CMPosition symbolPos, RG_SVRCOB** list);
// Chains a record on its piece part in offset order; among records of one
// offset those of a final restore come first.
struct SCT_SUB_OPT;
void rg_ChainCodeChg(const OCLinkTables& tables, CODCH* record, CMPosition piecePos);
RG_SVRCOB* rg_rev_svrcob(RG_SVRCOB* first);
uint16_t rg_Bra_Dest_Check_kx(const SCT_SUB_OPT* record, CMPosition symbolPos, uint32_t address);

// --- Reach of branches and literal loads over the recorded changes.
int32_t rg_offdisp_kx(const OCLinkTables& tables, CMPosition piecePos, uint32_t a, uint32_t b);
void rg_off_check_kx(const OTPassContext& cx);

// --- Commit or release of the recorded work.
void rg_update(const OTPassContext& cx);
void rg_release_reginf(const OTPassContext& cx);
// Frees one function's record with its renaming, size record and callers.
void rg_free_reginf_record(REGINF* r);
// Renames the registers of a function's body after the changes were applied.
void rg_chusereg(const OTPassContext& cx, REGINF* f);
// The stack accesses of a function after its save area changed: mode 1
// tests (clears the go flag when one cannot follow), mode 0 writes.
void rg_chsprel_kx(const OTPassContext& cx, REGINF* f, uint8_t mode);
OFFINF_KX* rg_isLitrPool_kx(const OCLinkTables& tables, CMPosition piecePos, uint32_t address);
void rg_updateLitr_kx(const OTPassContext& cx, OFFINF_KX* literal, CMPosition piecePos, uint32_t address, int16_t delta, uint8_t mode);
void rg_skipLitrPool_kx(const OCLinkTables& tables, CMPosition piecePos, uint32_t* offset, uint32_t* end);
// 1 when the function's body reaches its save area or what lies above it
// (its stack parameters) through the stack pointer, or a copy of it in R14,
// by an access that no stack-access record names: its save area cannot
// change size.  1 as well for a body that does not decode.
uint16_t rg_frame_untracked_kx(const OTPassContext& cx, CMPosition symbolPos);

// --- Dump of a function's record with its callers and renamings.
void ex_RegInfo_Dump(const OTPassContext& cx, const REGINF* record, FILE* out = stdout);
