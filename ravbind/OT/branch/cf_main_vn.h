// The branch pass on the VN, VNS and VNQ families.  After placement every
// relative branch, call and absolute jump of a piece is measured: a branch
// to the instruction behind it goes, one whose target came near takes a
// shorter form (an 8-bit displacement, a relative form for an absolute
// jump), and one whose target moved out of reach takes a longer one (a
// 16-bit displacement, an absolute jump, or the inverted short branch over
// an inserted jump).  The reference counts of the targets and the absolute
// call counts of the functions follow each decision.
//
// The branch kind word (off_bra_kind): the condition in bits 0-3, 0x10 BSR,
// 0x20 JSR, 0x40 JMP, 0x80 a function call, 0x100 the short form, 0x200 a
// relocated target, the 0x1C00 field for BRA/S and the bit-test branches,
// 0x4000 a 32-bit address, 0x8000 a register-indirect bit-test operand and
// bits 16-17 the bit-test operand's address size.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "OT/branch/cf_main.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/ot_udtree.h"

struct OFFINF_VN;
struct OBRelocationTerm;
class OBSectionSub;

constexpr uint32_t VNBRA_FIELD = 0x1C00, VNBRA_BRAS = 0x0400, VNBRA_BRA_BC = 0x0800, VNBRA_BRA_BS = 0x0C00,
                   VNBRA_BSR_BC = 0x1000, VNBRA_BSR_BS = 0x1400, VNBRA_ADDR32 = 0x4000, VNBRA_BIT_REGISTER = 0x8000,
                   VNBRA_BIT_SIZE = 0x30000;

// The PC offset of a branch of a kind: what its displacement counts from.
uint32_t cf_pcAdjust(uint32_t kind);
// The reach of an 8-bit and a 16-bit displacement (126 and 32766 forward).
bool cf_fits8(int32_t d);
bool cf_fits16(int32_t d);

// The next form of a branch that needs displacement d: a shorter one
// (shortening ids 1-16) or a longer one (widening ids 1-54), 0 for none.
// The new kind starts as the record's kind; the new displacement is d.
uint16_t cf_kindchk_prs(const OTPassContext& cx, const OFFINF_VN* record, int32_t d, uint32_t& newKind, int32_t& newDisp);
uint16_t cf_kindchk_exp(const OTPassContext& cx, const OFFINF_VN* record, int32_t d, uint32_t& newKind,
                        int32_t& newDisp);
uint16_t cf_kindchk_exp_abs(const OTPassContext& cx, const OFFINF_VN* record, uint32_t kind, int32_t d,
                            uint32_t& newKind, int32_t& newDisp);
uint16_t cf_kindchk_exp_bras(const OTPassContext& cx, const OFFINF_VN* record, uint32_t kind, int32_t d, uint32_t& newKind, int32_t& newDisp);
uint16_t cf_kindchk_exp_bcbs(const OFFINF_VN* record, uint32_t kind, int32_t d, uint32_t& newKind, int32_t& newDisp);
uint16_t cf_exp_bsr_bcbs(const OFFINF_VN* record, uint32_t kind, int32_t d, uint32_t& newKind, int32_t& newDisp);
uint16_t cf_kindchk_exp_bsr(const OTPassContext& cx, const OFFINF_VN* record, uint32_t kind, int32_t d, uint32_t& newKind, int32_t& newDisp);
uint16_t cf_kindchk_exp_bcc(const OTPassContext& cx, const OFFINF_VN* record, uint32_t kind, int32_t d, uint32_t& newKind, int32_t& newDisp);
uint16_t cf_kindchk_exp_bra(const OTPassContext& cx, const OFFINF_VN* record, uint32_t kind, int32_t d, uint32_t& newKind, int32_t& newDisp);

// 1 when the function around the record forbids branch changes.
uint16_t cf_forbid_check(const OTPassContext& cx, const OFFINF_VN* record);
// 1 when the distance to the branch's target is not fixed by placement.
uint16_t cf_checkRelocTarget(const OTPassContext& cx, const OFFINF_VN* record);
// The displacement and target address of a branch: 0 when it may change,
// 1 when not.
uint16_t cf_brlen(const OTPassContext& cx, OFFINF_VN* record, int32_t& d, uint32_t& target);
// The change a branch needs for displacement d: 0 none, 1 shorten, 2 expand,
// 3 delete, with its id, new kind and new displacement; the counts of the
// target follow.
enum : uint16_t { CF_CHG_NONE = 0, CF_CHG_SHORTEN = 1, CF_CHG_EXPAND = 2, CF_CHG_DELETE = 3 };
uint16_t cf_lenchk(const OTPassContext& cx, OFFINF_VN* record, int32_t d, uint32_t target, uint32_t& id,
                   uint32_t& newKind, int32_t& newDisp);

// The branch templates: the kind word's key (masked with 0x3DD7F), the code
// bytes with the operand fields zero and the length.  Bit tests take their
// operand bytes from the instruction they replace.
struct CFTemplateVN {
    uint32_t key;
    uint8_t code[10];
    uint8_t size;
};
const std::vector<CFTemplateVN>& cf_templates_vn();
const CFTemplateVN* cf_findTemplate_vn(uint32_t kind);
// The length of a bit-test branch of a kind: 4, 6, 8 or 10 bytes.
uint32_t cf_bitbra_len(uint32_t kind);
// Whether the instruction behind a BRA/S, its delay slot, can move in front
// of it: a 2-byte instruction the decoder knows, decoded into decoded (whose
// operand entries the caller gives).
bool cf_movableDelaySlot(const OTPassContext& cx, const OFFINF_VN* record, PSDTBL& decoded);
// The (new, old) sizes of a shortening (mode 1) or widening (mode 2) id;
// false for any other mode or an id outside the tables.
bool cf_changeSizes(uint16_t mode, uint32_t id, uint32_t& newSize, uint32_t& oldSize);
// The change records of a branch: cf_codtblmk1 rewrites it in its new kind
// (off_bra_kind; off_bra_kindc the kind its code holds), cf_codtblmk2 in mode
// 2 inserts the jump or call of its kind, in mode 3 deletes it.  0 after an
// internal error.
uint16_t cf_codtblmk1(uint16_t mode, uint32_t id, const OFFINF_VN* record, int32_t displacement, CODCH& change);
uint16_t cf_codtblmk2(uint16_t mode, const OFFINF_VN* record, CODCH& change);
// The relocation type of a branch operand: relative (operand 1 an 8-bit, any
// other a 16-bit displacement) or absolute (operand 3 a 24-bit, 4 a 32-bit
// address, any other 16 bits) under the address-space mask.
uint8_t cf_reltype(bool absolute, uint32_t operand, uint32_t mask);
// The branch's relocation retyped and placed for the record's kind.
uint16_t cf_relrawchg(const OTPassContext& cx, const OFFINF_VN* record);

// The direct form on the VN family (developer switch 7 of OPT_BRANCH): two
// walks over the placed pieces; each branch that cf_lenchk changes is
// rewritten at once by cf_tblcom (mode 3 deletes it, 1 and 2 change it in
// place through cf_chgcode, and a conditional branch out of reach goes
// through cf_chgcode_exp10_11 and cf_expand_bccjmp to the opposite short
// branch over an inserted jump, the walk stepping over the jump's record).
// cf_chgcode gives 1 when the change went through its first update steps.
void cf_branch_direct_vn(const OTPassContext& cx);
void cf_tblcom(const OTPassContext& cx, OFFINF_VN* record, int32_t displacement, uint32_t target, uint16_t mode,
               uint32_t id, uint32_t newKind);
uint16_t cf_chgcode(const OTPassContext& cx, OFFINF_VN* record, int32_t displacement, uint16_t mode, uint32_t id,
                    uint32_t newKind, CODCH& change);
void cf_chgcode_exp10_11(const OTPassContext& cx, OFFINF_VN* record, int32_t displacement, uint32_t target,
                         uint16_t mode, uint32_t id, uint32_t newKind);
void cf_expand_bccjmp(const OTPassContext& cx, OFFINF_VN* record, int32_t displacement, uint32_t target,
                      uint16_t mode, uint32_t id, uint32_t newKind);
// A BRA/S out of reach (ids 18-20): its 2-byte delay-slot instruction moves
// in front of it, with its relocation, and the branch is widened behind it;
// 1 when changed, 0 when the branch has no such instruction behind it.
uint16_t cf_chgcode_exp18_20(const OTPassContext& cx, OFFINF_VN* record, int32_t displacement, uint16_t mode,
                             uint32_t id, uint32_t newKind);
// A bit-test branch out of reach (ids 29-52) becomes the opposite short bit
// test over an inserted JMP (JSR for the calling ones); the walk steps over
// the jump's record.  Without an absolute jump of the CPU that reaches the
// target nothing changes.
void cf_chgcode_exp_bra_bc_bs(const OTPassContext& cx, OFFINF_VN* record, int32_t displacement, uint32_t target,
                              uint16_t mode, uint32_t id, uint32_t newKind);

// The symbol of the function that holds a VN record, null when none does.
CMPosition cf_findFunctionSymbol_vn(const OTPassContext& cx, const OFFINF_VN* record);

class OTCFOptVN : public OTCFOpt {
public:
    explicit OTCFOptVN(const OTPassContext& cx);
    ~OTCFOptVN() override;
    void optimizeDepOnCpu_inOBS(OTUdTree& tree, SCT_SUB_OPT* record) override;
    // Moves the cursor to the next candidate and fills the candidate's
    // fields; null (fields cleared) when none is left.
    OFFINF_VN* findNextCandidate();
    // The edits of the candidate, filed in the tree; 1 when they were built.
    // A deletion, a change in place and the inverted branch over a jump are
    // built; a widened bit test or BRA/S is not, and a candidate whose code
    // no symbol covers is refused: the decision's counts are undone.
    virtual uint16_t makeCodeEditInfo();
    uint16_t makeCodeEdit_OptPre();
    // A conditional branch out of reach becomes the inverted 8-bit branch
    // over an inserted jump (ids 10, 11, 16, 17): the branch takes the
    // jump's length as its constant displacement, and its relocation goes
    // to the jump.
    uint16_t makeCodeEdit_OptExpBcc();
    // VNQ: a BRA/S out of reach leaves its place to its delay-slot
    // instruction and comes back, widened, behind it.
    uint16_t makeCodeEdit_OptExpBraS();
    // VNQ: a bit test out of reach becomes the other bit test over an
    // inserted jump (a call for the bit tests that called).
    uint16_t makeCodeEdit_OptExpBxxBCBS();
    // The piece of an expanded branch and the place of its relocation in the
    // link's list; false (an internal error) when either is missing.
    bool expansionPlace(const OFFINF_VN* record, const OBSectionSub*& piece, uint32_t& index);
    // An expanded branch keeps the displacement it was given as a constant:
    // no later run measures it.
    void keepConstantDisplacement(OFFINF_VN* record, uint32_t displacement);
    // The inserted record that carries the branch's duty from now on gets a
    // new relocation with the terms of the branch's (at index), filed behind
    // the relocation at after, and joins the branch's chain; the branch's
    // own relocation goes.  The two changes are the pass's edits.  Gives 1,
    // 0 when the relocation cannot be made.
    uint16_t handOverRelocation(OFFINF_VN* record, OFFINF_VN* carrier, uint32_t index, std::unique_ptr<CODCH> edit,
                                std::unique_ptr<CODCH> insert, uint32_t after);
    // The counts a decision changed, back as they were.
    void undoDecision();
    // A function symbol over the code a change edits, for a branch of an
    // assembler piece that no symbol covers; null when none could be made.
    CMPosition makeSymbolInAsmObj(const OFFINF_VN* record, const CODCH& change);
    // The symbols made are marked deleted once the update has run.
    void finish() override;
    // The node the change went into; null when it was refused.
    OTTablePos fileChange(const OFFINF_VN* record, const OBSectionSub* piece, CODCH* change);
    uint32_t editCount() const { return static_cast<uint32_t>(m_records.size()); }

    void setCursor(OFFINF_VN* record) { m_cursor = record; }
    OFFINF_VN* candidate() const { return m_candidate; }
    uint16_t changeKind() const { return m_changeKind; }
    uint32_t changeId() const { return m_changeId; }
    uint32_t newKind() const { return m_newKind; }
    int32_t newDisp() const { return m_newDisp; }
    uint32_t target() const { return m_target; }

protected:
    const OTPassContext m_cx;
    OFFINF_VN* m_cursor = nullptr;
    OFFINF_VN* m_candidate = nullptr;
    uint16_t m_changeKind = 0;
    uint32_t m_changeId = 0;
    uint32_t m_newKind = 0;
    int32_t m_newDisp = 0;
    uint32_t m_target = 0;
    CODCH* m_edit = nullptr;
    CODCH* m_edit2 = nullptr;
    OTUdTree* m_tree = nullptr;
    uint32_t m_labelCount = 0;
    // The edit records the optimizer filed; they live as long as it.
    std::vector<std::unique_ptr<CODCH>> m_records;
};

// A new relocation of a piece at offset, right behind the relocation after
// (at the place offset takes in the piece's run when after is none), whose
// terms are copies of the given ones; it gets a zeroed REL_OPT.  OC_NOREL,
// with 8876, when it cannot be made.
OCRelPos cf_makeRelocation(const OTPassContext& cx, OCRelPos after, CMPosition module, CMPosition piecePos,
                           uint32_t offset, const OBRelocationTerm* terms, uint32_t count);

// Whether the distance from a piece to a symbol is not fixed by placement
// (the family-independent test of the branch pass).
bool cf_isFarSymbol(const OTPassContext& cx, CMPosition piecePos, CMPosition symbolPos);
