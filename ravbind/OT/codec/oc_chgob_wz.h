// The WZ instruction codec.  Every instruction form is a pattern record (its
// operation, length, fixed code bytes and operand record); an operand record
// says where each operand's data and displacement fields lie.  Decoding walks
// a tree of byte tests to a pattern; encoding takes the first candidate of
// the operation whose size code, operand kinds and access sizes match.  Code
// that no leaf of the tree recognises is unknown (0xFFFF), never an error: it
// is left as loaded.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CM/cm_list.h"

// A field: 1-based byte (0 none), first bit from the byte's top, width.
struct WZ_FLD {
    uint8_t pos, bit, width;
};

struct WZ_EA_T {
    uint8_t ubytEaType;
    const WZ_FLD* ptDt;
    const WZ_FLD* ptDsp;
    uint8_t ubytEaSetPtn;
};
struct WZ_EAREC_T {
    uint8_t m_ubytEaCnt;
    WZ_EA_T m_tEa[3];
};
struct WZ_PAT_T {
    uint8_t m_ubytName;
    uint8_t m_ubytOpSize;
    int16_t m_sPatIdx;  // the alternative, -1 none
    int16_t m_sEaIdx;
    const uint8_t* m_pubytOpTbl;
};
struct WZ_OP_T {
    uint8_t m_ubytSize;
    uint8_t m_ubytMemex[3];
    int16_t m_sPatIdx;  // -1 ends the list
};
struct WZ_DEC_T {
    uint8_t pos, mask, value;  // pos 0 ends the list
    const WZ_DEC_T* child;
    int16_t pat;  // -1 an inner node
};

// The pseudo-instruction record of the WZ family.
struct PSDTBL_WZ_EA {
    uint8_t wz_type;
    uint8_t wz_reg;
    uint8_t wz_reg2;
    uint8_t wz_creg;
    uint32_t wz_rel;  // the relocation's place (index + 1), 0 none
    uint8_t wz_flag;
    int32_t wz_sval;
    uint32_t wz_uval;
    uint32_t wz_disp;
    uint8_t wz_memex;
};
struct PSDTBL_WZ {
    uint8_t wz_op;
    uint8_t wz_size;
    uint8_t wz_eacnt;
    PSDTBL_WZ_EA* wz_ea[3];
};

// Operation codes the tables name.
enum : uint8_t { WZOP_ADC = 1, WZOP_ADD = 2, WZOP_BRA = 34, WZOP_BRK = 35, WZOP_MOV = 59, WZOP_RTSD = 93, WZOP_COUNT = 129 };

// The tables.  A pattern index names a record of the full numbering; only
// the forms listed in the table are present (null for the others).
const WZ_PAT_T* oc_wz_pattern(int16_t index);
extern const WZ_EAREC_T oc_wz_ea[];
extern const size_t oc_wz_ea_cnt;
extern const WZ_OP_T* const oc_wz_op[WZOP_COUNT];
extern const WZ_DEC_T oc_wz_dec_root[];
extern const char* const oc_wz_mnemonic[WZOP_COUNT];

struct OTPassContext;

class OTOCChangeObjWZ {
public:
    int16_t m_sPatIdx = -1;
    int16_t m_sEaIdx = -1;
    uint32_t m_posRelLast = 0;
    uint32_t m_posRelFirst = 0;

    // The instruction's length, or 0xFFFF when no pattern is found or the
    // pattern is longer than the bytes available.
    uint16_t lookupPattern(const uint8_t* code, uint32_t available);
    void objectToPsdtbl(const uint8_t* code, PSDTBL_WZ* record);
    // The relocations of the link the record's code belongs to, attached to
    // the operands whose fields they patch.
    void searchRelPos(const OTPassContext& cx, CMPosition piecePos, uint32_t offset, PSDTBL_WZ* record);
    void searchPattbl(const PSDTBL_WZ* record);
    void psdtblToObject(PSDTBL_WZ* record, uint8_t* out);
    uint8_t getEa1DtPos() const;
    uint8_t getEa1DspPos() const;
    uint8_t getEa2DspPos() const;

    static uint32_t getBits(const uint8_t* code, const WZ_FLD& f);
    static void setBits(uint8_t* code, const WZ_FLD& f, uint32_t value);
    static uint8_t getReg(const uint8_t* code, const WZ_FLD& f, uint8_t pattern);
    static void setReg(uint8_t* code, const WZ_FLD& f, uint8_t pattern, uint8_t reg);
    static uint32_t getUImm(const uint8_t* code, const WZ_FLD& f);
    static int32_t getSImm(const uint8_t* code, const WZ_FLD& f);
    static void setUImm(uint8_t* code, const WZ_FLD& f, uint32_t value);
    static void setSImm(uint8_t* code, const WZ_FLD& f, int32_t value);
    static uint32_t getDisp(const uint8_t* code, const WZ_FLD& f, uint8_t pattern);
    static void setDisp(uint8_t* code, const WZ_FLD& f, uint8_t pattern, uint32_t value);
    static uint32_t getCode(const uint8_t* code, const WZ_FLD& f) { return getBits(code, f); }
    static void setCode(uint8_t* code, const WZ_FLD& f, uint32_t value) { setBits(code, f, value); }

    // The text of a record and of one operand; the dumps of the current
    // pattern and operand record.
    void makeText(const PSDTBL_WZ* record, char* text) const;
    void makeEaText(const PSDTBL_WZ_EA* ea, char* text) const;
    void dumpPat() const;
    void dumpEa() const;

private:
    uint32_t searchRel(const OTPassContext& cx, CMPosition piecePos, uint32_t offset);
    bool readOperand(const uint8_t* code, const PSDTBL_WZ* record, const WZ_EA_T& ea, PSDTBL_WZ_EA* e,
                     const char* where);
    bool writeOperand(uint8_t* out, const PSDTBL_WZ* record, const WZ_EA_T& ea, PSDTBL_WZ_EA* e, const char* where);
};

class OBLinkModel;
// The code-dump self-check (developer item CODE_DMP_DEBUG on a WZ link): each
// instruction of the code sections decoded, shown and encoded back, "[OK]"
// when the bytes come back the same, "[NG]" and the piece left otherwise.
void oc_wz_checkObjectCode(const OBLinkModel& model);
