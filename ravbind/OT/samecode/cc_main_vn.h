// The common-code pass on the VN family: code is cut into search blocks at
// every instruction boundary of the stretches that may run as a called
// function, and a search block is compared with
// the blocks that follow it in its hash chain.  The first that matches fixes
// the length of the common code (the longest equal prefix, cut back to whole
// VN instructions and to what the relocations of both blocks allow); every
// later one must match that whole length.  The master is placed in the
// piece that holds most occurrences, and each occurrence's call gets an
// offset record of its own, with the reference counts of the called symbol.
//
// The master goes behind the end of its piece: its instructions and RTS
// (54 70), each relocation of its code copied with it.  Every occurrence
// becomes an absolute call of the master (JSR @aa:24, 5E aa aa aa, or
// @aa:16 on the 16-bit models, or the 6-byte JSR @aa:32 on the VNQ maximum
// mode) through a relocation of its own; the relocations of the replaced
// code go, with the references they counted.
#pragma once
#include <cstdint>

#include "OT/samecode/cc_main.h"

struct LCONST;
struct OFFINF_VN;
struct REL_OPT;
struct OTURUdTreeSymNode;
class OTUdTreeVN;

// Cuts the range [start, end) of a piece record into search blocks: the
// stretches of instructions that may run as a called function (no branch,
// call or return, nothing relative to the program counter, no use of the
// stack pointer, nothing the codec cannot read) are cut at every
// instruction boundary while SAMESize bytes remain, each block at most the
// VN block limit long.
void cc_make_srchblk_vn(const OTPassContext& cx, CMPosition piecePos, SCT_SUB_OPT* record, uint32_t start, uint32_t end);
// The length of the instruction at code when it may run as a called
// function, 0 when it may not (or cannot be read).
uint16_t cc_movable_inst_vn(const OCLinkTables& tables, const uint8_t* code, uint32_t available);
// Where the instruction holding a relocated field at fieldOffset starts,
// decoding from a block's start; false when the field is not inside a
// readable instruction.
bool cc_inst_top_vn(const OCLinkTables& tables, const uint8_t* code, uint32_t size, uint32_t fieldOffset,
                    uint32_t& top);

// The largest instruction boundary not beyond length, counted from the
// buffer's start.
uint32_t cc_blk_cmdszchk_vn(const OCLinkTables& tables, const uint8_t* buffer, uint32_t length, CMPosition objFilePos);
void cc_cmp_objcd_vn(const OTPassContext& cx, CC_SRCHBLK* base);
// The receiving piece and relocations of a master the comparison gathered.
void cc_newinf_mkcced_vn(MSTCODE* master);
// A copy of the literal constant that relocation r of the master's common
// code carries, for the master's own copy of r: not reset, unchained, its
// place in the master's piece.  Null when r carries none; a relocation that
// is not one of the master's is internal error 8547.
LCONST* cc_copy_lconst(const OTPassContext& cx, const MSTCODE* master, OCRelPos r);
// Frees the masters of a VN or WZ run, their occurrences and their
// relocation tables, and empties the list.
void cc_free_masters(CCState& st);
// The offset record of the call that replaces an occurrence (at offset in
// its section piece, through relocation r).
OFFINF_VN* cc_cdchg_makeoff_vn(const OTPassContext& cx, const COMCODE* occurrence, uint32_t offset, OCRelPos r);
// Mode 1 counts one more reference of a symbol through a relocation, any
// other mode one less.
void cc_symref_incdec_vn(CMPosition symbolPos, uint16_t mode, const REL_OPT* relocation);

// The call that replaces an occurrence on the link's model: its code, its
// length and where its address field lies.
struct CCCallVN {
    uint8_t code[6];
    uint32_t size;
    uint32_t field;
};
CCCallVN cc_call_form_vn(uint32_t cpu);
// The stack a master uses: the size of the return address on the model.
uint32_t cc_master_stack_vn(uint32_t cpu);

// The optimizer of the pass on the VN family.  Its decisions go into the
// VN update tree as edit records: a master's instructions and return as
// insertions in a node of its own at its piece's end, each call as the
// replacement of its occurrence in the node of the function that holds it.
class OTCCOptVN : public OTCCOpt {
public:
    using OTCCOpt::OTCCOpt;
    void run();
    void decideVN(OTUdTreeVN& tree);
    void makeFunction() override;
    void makeFunctionCall() override;
    void finish() override;
    // What the section phase asks of the pass: the new place of a relocation
    // the pass made (1, at newOffset), or -2 when the pass did not make it.
    int placeOwnRelocation(uint32_t relPos, uint32_t& newOffset);
    // The constants of the master's copy made of relocation source: a
    // literal constant on its symbol, and a section constant of its own
    // beside the source's, so that the update keeps the copy's addend
    // naming the place that the source's named.
    void makeLconst(OCRelPos made, OCRelPos source);
    void makeSconst(OCRelPos made, OCRelPos source);
    OTUdTreeVN* m_tree = nullptr;
};
