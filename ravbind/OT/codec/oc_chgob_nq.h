// The VNQ instruction codec.  Every instruction form is a pattern (length,
// two discriminating byte tests, operand kinds and where their fields lie);
// every operation record gives the operation code, the size, the fixed code
// bytes and its chain of patterns.  Decoding walks a tree of byte tests to an
// operation and tries its patterns; encoding tries the patterns of the
// operation's candidate records until one fits the operands' kinds and
// widths.  Code no tree leaf and no pattern recognises is unknown (0xFFFF),
// never an error: it is left as loaded.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/ot_passctx.h"

// A field: 1-based byte (0 none), first bit from the byte's top, width.
struct NQ_FLD {
    uint8_t pos, bit, width;
};

struct PATTBL_NQ {
    uint16_t pt_type1, pt_type2;
    int8_t pt_len;
    uint8_t pt_eacnt;
    uint8_t pt_val1, pt_pos1, pt_mask1;
    uint8_t pt_val2, pt_pos2, pt_mask2;
    const NQ_FLD* pt_reg1;
    const NQ_FLD* pt_dsp1;
    const NQ_FLD* pt_reg2;
    const NQ_FLD* pt_dsp2;
    int8_t pt_key;
    uint8_t pt_reserved;
    int16_t pt_next;
};

struct OPTBL_NQ {
    uint8_t op_code;
    uint8_t op_size;
    uint8_t op_reserved[2];
    const uint8_t* op_bytes;
    int16_t op_first;
    int16_t op_next;
};

struct DECTREE_NQ {
    int16_t dt_op;  // the operation record of a leaf, -1 for an inner node
    uint16_t dt_reserved;
    const DECTREE_NQ* dt_child;
    uint8_t dt_val, dt_pos, dt_mask, dt_reserved2;
};

// The register lists: (key, field, mask), closed by (255, 127, 63).
struct REGLIST_NQ {
    uint8_t key, field, mask;
};

extern const PATTBL_NQ oc_nq_pattbl[];
extern const size_t oc_nq_pattbl_cnt;
extern const OPTBL_NQ oc_nq_optbl[];
extern const size_t oc_nq_optbl_cnt;
extern const DECTREE_NQ oc_nq_dectree[];  // the root list
const REGLIST_NQ* oc_nq_reglist();
// The candidate operation records of an operation code and size (0 or 1,
// 2, 4), ended by -1; null for a code or size without candidates.
const int16_t* oc_nq_enclist(uint16_t op, int8_t size);

class OTOCChangeObjNQ {
public:
    // The codec reads the relocations of the link it is made for.
    explicit OTOCChangeObjNQ(const OTPassContext& cx) : m_cx(cx) {}
    // Decoding: the length of the instruction, -1 when it does not fit in
    // the bytes available or is not recognised.
    int16_t searchPattbl(const uint8_t* code, uint32_t available);
    void objectToPsdtbl(const uint8_t* code, PSDTBL* entry) const;
    // The relocations in the operands' value fields (places, 0 none), and
    // which operand each belongs to.
    void setRelPos(CMPosition piecePos, uint32_t offset, PSDTBL* entry);
    uint8_t getRelInfo(uint32_t offset, uint32_t first, uint32_t second) const;
    uint32_t searchRel(CMPosition piecePos, uint32_t offset);
    // Encoding: the pattern of an edited entry (internal error 8953 when none
    // fits, 8961 for a damaged entry), then its bytes; false after the error.
    bool searchPattbl(const PSDTBL* entry);
    bool psdtblToObject(const PSDTBL* entry, uint8_t out[14]) const;
    int8_t patternLength() const { return m_sPatIdx < 0 ? 0 : oc_nq_pattbl[m_sPatIdx].pt_len; }
    // Where the operand extensions of the form matched last lie: each the
    // extension's byte in the instruction plus one, 0 for none.
    void extensionPositions(uint8_t& first, uint8_t& second) const;
    // The entry as one line of text, with its relocations.
    void printPsdtbl(const PSDTBL* entry) const;

    static uint32_t getBits(const uint8_t* code, const NQ_FLD& f);
    static void setBits(uint8_t* code, const NQ_FLD& f, uint32_t value);
    static uint8_t widthClass(uint8_t width);
    static uint8_t widthOfClass(uint8_t cdisp);
    static uint8_t getRegList(uint8_t key, uint8_t field);
    static uint8_t setRegList(uint8_t key, uint8_t mask);

    int16_t m_sOpIdx = -1;
    int16_t m_sPatIdx = -1;

private:
    uint8_t operandSize(const PSDTBL* entry, int operand) const;
    const OTPassContext m_cx;
};

// The VNQ paths of oc_obtopse and oc_psetoob, by the codec object of the
// link whose tables are handed (OCLinkTables::m_nqCodec: made by the
// optimizer's entry for links of machine 48, VNS and VNQ, null otherwise).
uint16_t oc_obtopse_nq(const OCLinkTables& tables, uint32_t maxsiz, const uint8_t* bytes, CMPosition piecePos,
                       uint32_t offset, PSDTBL* entry);
uint16_t oc_psetoob_nq(const OCLinkTables& tables, PSDTBL* entry, OBJCODE* out);
