// The WZ common-code search and the reach budgets of its master functions.
// The search cuts the code at every instruction boundary and compares each
// block with the blocks of its hash chain.  Each occurrence calls its
// master by a BSR.A with a 24-bit displacement; masters go to the ends of
// code pieces, so a master placed later can lengthen the way between an
// earlier master and its calls.  A master keeps the longest call distance on
// each side with the occurrence that sets it; a new master that would push
// one of them out of reach is refused, and the budgets change only when
// every master stays in reach.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"
#include "OT/samecode/cc_compare.h"
#include "OT/samecode/cc_main.h"

// The length of the longest run of whole WZ instructions at the start of
// code that fits in length bytes.
uint32_t cc_blk_cmdszchk_wz(const uint8_t* code, uint32_t length);

// The WZ search blocks.  A base block's range [start, end) of a piece record
// (offsets of the record's object piece) yields a block at every instruction
// boundary from its start while at least the least common-code size
// remains, each as long as the rest of the range; the first is base_top of
// them all.  The hash table files the blocks of every base block of the
// link's eligible code, and the search hands each free block, largest first,
// to the comparison.
void cc_make_srchblk_wz(const OTPassContext& cx, CMPosition piecePos, SCT_SUB_OPT* record, uint32_t start, uint32_t end);
void cc_make_hashtbl_wz(const OTPassContext& cx);
class CCWzReach;
void cc_search_phase_wz(const OTPassContext& cx, CCWzReach& reach);

class CCWzReach : public CCCompare {
public:
    explicit CCWzReach(const OTPassContext& cx) : CCCompare(cx, cc_rules_wz) {}
    // The master list (cc_state's when not set).
    MSTCODE* m_masters = nullptr;

    // The bytes a master takes at the end of its piece: its code and the
    // return, rounded up to the piece's alignment.
    uint32_t insertedSize(const MSTCODE* master);
    uint32_t cc_wz_masters_between(const MSTCODE* master, CMPosition piece, const CC_SRCHBLK* block);
    void cc_wz_note_reach(MSTCODE* master, COMCODE* comcode, uint32_t growth);
    uint16_t checkAndUpdateCommonDispWz(CMPosition piece, uint32_t msize);
    // 1 when a BSR.A at the block's offset reaches a master of msize bytes
    // appended at the end of the piece, with growth bytes of masters between.
    uint16_t cc_wz_call_reach(CMPosition piece, uint32_t msize, const CC_SRCHBLK* block, uint32_t growth);
    // 1 when every BRA and BSR of the link whose displacement is fixed keeps
    // it in range after msize bytes are appended at the end of the piece.
    virtual uint16_t cc_wz_branch_room(CMPosition piece, uint32_t msize);
    // The master of two equal blocks of size bytes, appended at the end of
    // the first piece of the range between the blocks that every occurrence
    // and every existing branch and master still reaches; none when no piece
    // qualifies.
    MSTCODE* cc_newinf_mkcced_wz(CC_SRCHBLK* block1, CC_SRCHBLK* block2, uint32_t size);
    // The same for one branch of displacement class cls from address i to
    // address t, with gap bytes of instruction-alignment gaps between.
    uint16_t branchRoom(uint8_t cls, uint32_t i, uint32_t t, CMPosition piece, uint32_t msize, uint32_t gap);

    // The comparison of a search block with the free blocks of its hash
    // chain.  The first match fixes the common length: the longest equal
    // prefix from the least common-code size on, cut back to whole WZ
    // instructions and to what the relocations of both allow; it places the
    // master.  Every later match is compared over that length, and every
    // occurrence updates the master's reach budgets.
    void cc_cmp_objcd_wz(CC_SRCHBLK* base);

    // What the budgets ask of the link: the address of a piece offset after
    // placement (a ROM piece stands for its RAM copy) and its own address,
    // a piece's ROM-section word, overlay, alignment and size, whether two
    // pieces hold the same kind of data, and the instruction-alignment gaps
    // between two points.
    virtual uint32_t address(CMPosition piece, uint32_t offset);
    virtual uint32_t ownAddress(CMPosition piece, uint32_t offset);
    virtual int32_t romWord(CMPosition piece);
    virtual void overlayOf(CMPosition piece, uint32_t* group, uint32_t* number);
    virtual uint32_t alignOf(CMPosition piece);
    virtual uint32_t sizeOf(CMPosition piece);
    virtual bool sameData(CMPosition piece1, CMPosition piece2);
    virtual uint32_t calcInstAlignGapSize(uint32_t offset1, uint32_t offset2, CMPosition piece1, CMPosition piece2);
    // The link's pieces in order; whether a piece may take the master of
    // the blocks (its status, overlay, data kind and first record); the new
    // master record.
    virtual std::vector<CMPosition> pieceList();
    virtual bool pieceMayTakeMaster(CMPosition piece, const CC_SRCHBLK* block1, const CC_SRCHBLK* block2);
    virtual MSTCODE* newMaster(uint32_t size, CMPosition piece);

protected:
    // The WZ family description of the comparison.
    bool prepareBase(CC_SRCHBLK* base) override;
    Admit admit(const CC_SRCHBLK* base, const CC_SRCHBLK* c, const MSTCODE* master, uint32_t length) override;
    bool fits(const CC_SRCHBLK* base, const CC_SRCHBLK* c, uint32_t length) override;
    uint32_t cutToInstructions(const uint8_t* code, uint32_t length, const CC_SRCHBLK*) override;
    MSTCODE* placeMaster(CC_SRCHBLK* base, CC_SRCHBLK* c, uint32_t length) override;
    void keptBase(MSTCODE* master, CC_SRCHBLK* base, COMCODE* occurrence, uint32_t length) override;
    void keptCandidate(MSTCODE* master, CC_SRCHBLK* c, COMCODE* occurrence, uint32_t length) override;
    void adoptBase(MSTCODE* master) override;
    void closed(MSTCODE* master) override;

private:
    uint32_t rounded(CMPosition piece, uint32_t size);
    uint8_t m_fsymbol = 0;
    uint32_t m_group = 0, m_number = 0;
    MSTCODE* masters() const { return m_masters ? m_masters : m_cx.sameCode.mstHead; }
};

struct OFFINF_WZ;
struct LCONST;
class OTCCUdTreeWZ;
struct OTURUdTreeSymNode;

// The WZ edits of a master's occurrences: each becomes a 4-byte BSR.A.  The
// master is its code, instruction by instruction, and a 1-byte RTS, filed
// as a node of its own behind its piece's old code; the update writes both
// and moves what lies behind them, and the pass then gives each master its
// place, its size and its label records.
class OTCCOptWZ : public OTCCOpt {
public:
    explicit OTCCOptWZ(const OTPassContext& cx, bool pq = false) : OTCCOpt(cx), m_pq(pq) {}
    // The pass on a WZ or PQ link.
    void run();
    // The search and the filing of every master and its calls in the tree.
    void decideWZ(OTCCUdTreeWZ& tree);
    void makeFunction() override;
    void makeFunctionCall() override;
    void finish() override;
    // The master's label record and return record behind the piece's last
    // offset record, at the master's place in the updated layout (node).
    void createOffinf(const OTURUdTreeSymNode* node);
    // A relocation copied into the master takes its place there: its field
    // moves with its instruction to newOffset, it counts one more reference
    // of each symbol it names, takes a copy of its literal-constant record
    // and gets a shared-constant record of its own.
    void moveRelocationWZ(OCRelPos relPos, uint32_t newOffset);
    // The copy of a master's relocation in the master's piece: its field at
    // the provisional place behind the piece's current end, its instruction
    // start fieldInInstruction bytes in front (where the codec found the
    // instruction; a unit need not tell it), and the source's optimizer
    // words.  OC_NOREL after the internal fault when it cannot be made.
    OCRelPos copyRelocation(OCRelPos source, uint32_t fieldInInstruction);

    // The offset record of the call at a section offset of the piece record,
    // with its branch record (BSR, class .A) naming the call's relocation:
    // the offset record goes in front of the first live record behind the
    // offset (behind deleted ones there), the branch record behind the last
    // live branch in front of it.
    static OFFINF_WZ* makeCallOffinfWZ(const OTPassContext& cx, SCT_SUB_OPT* record, uint32_t offset,
                                       uint32_t relocation);
    // The new relocation of an occurrence's call: one R_WZ_DIR24S_PCREL item
    // naming the occurrence's master symbol, at the byte behind the BSR.A's
    // operation byte, in the occurrence's piece after its relocations at that
    // offset; its instruction starts at the occurrence.  OC_NOREL after the
    // internal fault when it cannot be made.
    static OCRelPos makeCallRelocationWZ(const OTPassContext& cx, const COMCODE* comcode);

    OTCCUdTreeWZ* m_tree = nullptr;
    CODCH* m_edit = nullptr;

private:
    bool m_pq;
};

// One more reference of every symbol a relocation names (its definition for
// a resolved external reference).
void addSymbolReferences(OBRelocationList* list, OCRelPos relPos);
