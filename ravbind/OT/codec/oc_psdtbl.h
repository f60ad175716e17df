// The optimizer's view of one instruction.  A pass never looks at KX object
// bytes directly: oc_obtopse turns them into a PSDTBL (operation code, size,
// operand records, place in the link) and oc_psetoob turns an edited PSDTBL
// back into bytes.  The instruction-information records (EAPAT_KX, one per
// encoding) tie the two directions together: decoding finds the record whose
// fixed bits match the word, encoding finds the record whose operand shapes
// match the table and fills its fields.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/ot_passctx.h"


// KX operand types (ea_type).
enum : uint8_t {
    KXEA_NONE = 0, KXEA_REG = 1, KXEA_IND = 2, KXEA_PREDEC = 3, KXEA_POSTINC = 4, KXEA_IMM = 5, KXEA_DISP4 = 6,
    KXEA_R0IDX = 7, KXEA_DISPGBR = 8, KXEA_R0GBR = 9, KXEA_DISPPC = 10, KXEA_PCREL8 = 11, KXEA_PCREL12 = 12,
    KXEA_PCREG = 13, KXEA_SYSREG = 14, KXEA_DSPREG = 15, KXEA_DSPIND = 16, KXEA_IMM7 = 17, KXEA_IMM20 = 18,
    KXEA_IMM3 = 19, KXEA_DISP12 = 20, KXEA_TBRIND = 21, KXEA_LAST = 21
};
// Operand types whose code holds a register number (decoded from and encoded
// into a field of the instruction word).
inline bool oc_kxEaHasRegister(uint8_t type) {
    switch (type) {
    case KXEA_REG: case KXEA_IND: case KXEA_PREDEC: case KXEA_POSTINC: case KXEA_DISP4: case KXEA_R0IDX:
    case KXEA_PCREG: case KXEA_DSPREG: case KXEA_DSPIND: case KXEA_DISP12:
        return true;
    default:
        return false;
    }
}
// Register classes (high nibble of ea_reg).
enum : uint8_t {
    KXR_RN = 0x10, KXR_FR = 0x20, KXR_XF = 0x30, KXR_DR = 0x40, KXR_XD = 0x50, KXR_FV = 0x60, KXR_XMTRX = 0x70,
    KXR_BANK0 = 0x80, KXR_BANK1 = 0x90, KXR_DSP = 0xA0, KXR_CTL = 0xB0
};
// System-register numbers of type 14.
enum : uint8_t {
    KXS_MACH = 0, KXS_MACL = 1, KXS_PR = 2, KXS_SR = 3, KXS_GBR = 4, KXS_VBR = 5, KXS_SSR = 6, KXS_SPC = 7,
    KXS_FPUL = 8, KXS_FPSCR = 9, KXS_SGR = 10, KXS_DBR = 11, KXS_TBR = 12
};
// The KX operation codes that other code names.
enum : uint16_t {
    KXOP_BF = 6, KXOP_BRA = 7, KXOP_BSR = 8, KXOP_BT = 9, KXOP_JMP = 27, KXOP_JSR = 28, KXOP_MOV_L = 36,
    KXOP_NOP = 43, KXOP_RTE = 51, KXOP_RTS = 52, KXOP_TRAPA = 75, KXOP_BF_S = 81, KXOP_BT_S = 82, KXOP_BRAF = 83,
    KXOP_BSRF = 84, KXOP_JSR_N = 131, KXOP_RTS_N = 132, KXOP_RTV_N = 133, KXOP_FPU = 0x4000, KXOP_DSP = 0x8000,
    KXOP_MOVS_W = 32768, KXOP_MOVS_L = 32769, KXOP_MOVX_W = 32770, KXOP_MOVX_L = 32771, KXOP_MOVY_W = 32772,
    KXOP_MOVY_L = 32773, KXOP_NOPX = 32774, KXOP_NOPY = 32775, KXOP_PABS = 32776, KXOP_PADD = 32777,
    KXOP_PADDC = 32778, KXOP_PAND = 32779, KXOP_PCLR = 32780, KXOP_PCMP = 32781, KXOP_PCOPY = 32782,
    KXOP_PDEC = 32783, KXOP_PDMSB = 32784, KXOP_PINC = 32785, KXOP_PLDS = 32786, KXOP_PMULS = 32787,
    KXOP_PNEG = 32788, KXOP_POR = 32789, KXOP_PRND = 32790, KXOP_PSHA = 32791, KXOP_PSHL = 32792,
    KXOP_PSTS = 32793, KXOP_PSUB = 32794, KXOP_PSUBC = 32795, KXOP_PSWAP = 32796, KXOP_PXOR = 32797
};
inline bool oc_kxIsDsp(uint16_t op) { return (op & 0xF000) == 0x8000; }

// Effective-address record, KX layout.
struct EA_TBL_KX {
    uint8_t ea_type;
    uint8_t ea_reg;  // class in the high nibble, number in the low nibble
    uint8_t ea_spare[2];
    int32_t ea_const;
};

struct PSDDSPFLD {
    uint8_t kind;
    uint8_t type;
};

struct PSDTBL {
    CMPosition psd_sct_sub_posp;
    uint32_t psd_sec_off;
    uint16_t psd_op;
    int8_t psd_size;
    uint8_t psd_eacnt;
    uint8_t psd_relmap;
    void* psd_eatbl[2];
    uint32_t psd_rel_posp;  // the relocation's place in the link's list (OCRelPos), 0 for none
    uint32_t psd_rel_posp2;
    PSDTBL* psd_nxpsdtp;
    uint8_t psd_dspreg[6];
    PSDDSPFLD psd_dspfld[6];
    uint8_t psd_afield[2];
    uint16_t psd_afregs;
    uint8_t psd_dcmode;
    uint8_t psd_relinfo;  // VNQ: which relocation belongs to which operand
};

// A cleared decode table with the two operand tables it points to, as
// oc_obtopse fills them.  A copy points to its own operand tables.
struct KXDecodeTable {
    PSDTBL table{};
    EA_TBL_KX ea[2]{};
    KXDecodeTable() { point(); }
    KXDecodeTable(const KXDecodeTable& other) : table(other.table) {
        ea[0] = other.ea[0];
        ea[1] = other.ea[1];
        point();
    }
    KXDecodeTable& operator=(const KXDecodeTable& other) {
        table = other.table;
        ea[0] = other.ea[0];
        ea[1] = other.ea[1];
        point();
        return *this;
    }
    void point() {
        table.psd_eatbl[0] = &ea[0];
        table.psd_eatbl[1] = &ea[1];
    }
};

// Field descriptor: 1-based byte number (0: the encoding has no field, the
// operand is implied), offset of the first bit from the byte's top bit, width.
struct KX_FLD {
    uint8_t pos, off, wid;
};

// Instruction-information record of one KX encoding.  kx_cls is the register
// class of each operand (the encoding decides whether a field names an Rn, an
// FRn or a DRn), so decoding and encoding agree without a rule per operation.
struct EAPAT_KX {
    uint16_t kx_op;
    uint8_t kx_size;
    uint8_t kx_eacnt;
    uint8_t kx_code[4];  // big-endian, all fields zero
    uint16_t kx_type[2];
    KX_FLD kx_fld[2];
    uint8_t kx_group;
    uint8_t kx_reg[2];  // a system register, else 0x0F; an implied register (no field): its number
    uint8_t kx_cls[2];
    const char* kx_name;  // the mnemonic as asmkx writes it, for dumps and tests
};

// The tables: 16-bit records indexed by code (record 0 is none), 32-bit ones
// by code - 4000.
extern const EAPAT_KX oc_kx16tbl[];
extern const size_t oc_kx16cnt;
extern const EAPAT_KX oc_kx32tbl[];
extern const size_t oc_kx32cnt;
// The record of a KX code, null for 0 or a code no table holds.
const EAPAT_KX* oc_kxrecord(uint16_t code);

struct OBJCODE {
    uint8_t objdata[20];
    int32_t objlen;
};

// The record of the last KX instruction the link's codec analysed (a record
// of no operands before any), and its change.
const EAPAT_KX& oc_lastKxRecord(const OCLinkTables& tables);
inline const EAPAT_KX& oc_lastKxRecord(const OTPassContext& cx) { return oc_lastKxRecord(cx.tables); }
void oc_setLastKxRecord(const OCLinkTables& tables, const EAPAT_KX& record);

// --- Analysis (oc_lyz).
uint16_t oc_comanalyz(const OTPassContext& cx, uint16_t* op, uint8_t* eacnt, uint32_t maxsiz, const uint8_t* objdata,
                      CMPosition objPos);
uint16_t oc_comanalyz_2(const OTPassContext& cx, PSDTBL* table, uint32_t maxsiz, const uint8_t* objdata,
                        CMPosition objPos);
uint16_t oc_searchmap_kx(const OTPassContext& cx, uint16_t* code, const uint8_t* objdata, CMPosition objPos);
// The map's code of a word (16 bits, or 32 for the wide forms) by a walk of
// its records, without the kept answers oc_searchmap_kx uses and without its
// DSP register check: what those answers are compared with.
uint16_t oc_searchmap_kx_walk(uint32_t word, bool dsp, bool wide);
uint8_t oc_is32bit_kx(const OTPassContext& cx, CMPosition objPos);
// The record of a 16-bit word (in instruction order) on a model with neither
// the 32-bit nor the DSP forms, as oc_searchmap_kx and oc_kxrecord find it;
// null for a word the map does not know.
const EAPAT_KX* oc_narrowRecord_kx(uint32_t word);
// What oc_obtoshape answers for that word on such a model, kept once found:
// the record (null: unknown), whether an operand type the codec does not know
// sends it to the whole decode, the operation, the first operand's type and
// the operation's jump kind (oc_kx_jsrkind).
struct OCNarrowShape {
    const EAPAT_KX* record;
    uint32_t jumpKind;
    uint16_t op;
    uint8_t firstType;
    bool whole;
};
const OCNarrowShape& oc_narrowShape_kx(uint32_t word);
// The shapes kept so far, by half-word, each with whether it is found yet.  A
// walk that asks every word of a piece reads its slot in place, and asks
// oc_narrowShape_kx only of a word not found yet.
struct OCNarrowSlot {
    OCNarrowShape shape;
    bool known;
};
const OCNarrowSlot* oc_narrowShapes_kx();
// Whether the link's model is a DSP one: its 0xF... words are the DSP forms,
// not the floating-point ones.
uint8_t oc_kxdsp_model(const OTPassContext& cx);
// The DSP register-field kind of operand `index` of a DSP encoding (0xFF: the
// operand has no register field), from the operation, the operand's type, the
// operand count and the instruction bytes in big-endian order.
uint8_t oc_dspkind_kx(uint16_t op, int index, uint8_t type, int eacnt, const uint8_t* bytes);
// The register a field value of a kind selects (0xFF: the value is not
// allowed), and the field value that names a register (-1: none does).
uint8_t oc_dspkindreg_kx(uint8_t kind, unsigned value);
int oc_dspkindvalue_kx(uint8_t kind, uint8_t reg);
// Where the field of a kind sits: byte (0-based, instruction order), shift of
// its lowest bit, width.
void oc_dspkindplace_kx(uint8_t kind, int* byte, int* shift, int* width);
uint8_t oc_dcmode_kx(uint16_t code);
// The jump kind (JSRINF bit) of a KX operation code; LABEL for every other code.
uint32_t oc_kx_jsrkind(uint16_t op);

// --- Object code to table (oc_obtps).
uint16_t oc_obtopse(const OTPassContext& cx, uint32_t maxsiz, const uint8_t* bytes, CMPosition objPos,
                    CMPosition subPos, uint32_t offset, PSDTBL* table);
void oc_comgetinf_kx(const OTPassContext& cx, const uint8_t* bytes, PSDTBL* table);
uint8_t oc_dspregno_kx(PSDTBL* table, int index, uint8_t type, const uint8_t* bytes);
void oc_dspafield_kx(const uint8_t* bytes, PSDTBL* table);
// The same table without the search for the relocation of the word
// (psd_rel_posp is OC_NOREL): for a walk over every instruction of a piece
// that asks the relocation of only a few of them.
uint16_t oc_obtopse_norel(const OTPassContext& cx, uint32_t maxsiz, const uint8_t* bytes, CMPosition objPos,
                          CMPosition subPos, uint32_t offset, PSDTBL* table);
// The length, operation and first operand's type of the instruction at bytes,
// as oc_obtopse_norel decodes them (0xFFFF for a word it does not know), for
// a walk over every instruction of a piece that asks no more of most of them.
uint16_t oc_obtoshape(const OTPassContext& cx, uint32_t maxsiz, const uint8_t* bytes, CMPosition objPos,
                      CMPosition subPos, uint32_t offset, uint16_t* op, uint8_t* firstType);
// The same for a walk that asked once whether the analysis trace is on.
uint16_t oc_obtoshape(const OTPassContext& cx, uint32_t maxsiz, const uint8_t* bytes, CMPosition objPos,
                      CMPosition subPos, uint32_t offset, uint16_t* op, uint8_t* firstType, bool analysisTrace);
// The same decode for the developer's checks, which have no positions.
uint16_t oc_obtopse_without_eatbl__noopt(const OTPassContext& cx, uint32_t maxsiz, const uint8_t* bytes,
                                         uint32_t offset, PSDTBL* table);

// --- Table to object code (oc_pstob).  Answers 0 when the bytes are written,
// 0xFFFF when a displacement, immediate or register of the table does not fit
// the field of any encoding of its shape: nothing is written (objlen 0) and
// the caller keeps its old code.  An operation or shape that no encoding has
// is internal error 8961/8962.
uint16_t oc_psetoob(const OCLinkTables& tables, PSDTBL* table, OBJCODE* out);
uint16_t oc_chgobj_set_kx(const PSDTBL* table, const EAPAT_KX* record, OBJCODE* out);
// Puts one DSP register into the field of its kind (bytes in big-endian
// order); false when the kind has no value naming it.
bool oc_dspregset_kx(uint8_t kind, uint8_t reg, uint8_t* bytes);
// Whether the value of one operand fits its field of the record.
bool oc_kx_fits(const EA_TBL_KX* ea, const EAPAT_KX* record, int index);

// The branch record of a KX record from the decode of its word: the kind the
// information names checked against the word (an internal error when they
// differ) and the displacement field kept.
struct OFFINF_KX;
void oc_jsranal(const OTPassContext& cx, OFFINF_KX* record, uint32_t expectedKind);
// Whether the word at the record is a branch of the kind, with the word's
// displacement field; and oc_jsranal of a record whose word it found of the
// kind, from that field: a reader that asks both of a branch decodes its
// word once.
bool oc_isBranchKindAt(const OTPassContext& cx, const OFFINF_KX* record, uint32_t expectedKind, uint32_t& field);
void oc_jsranalOfField(const OTPassContext& cx, OFFINF_KX* record, uint32_t expectedKind, uint32_t field);
// The branch kind of the instruction at `bytes` (JSR_LABEL for a word the
// codec does not know) and a word whose low bits are its displacement field
// (the low 8 of a conditional branch, the low 12 of BRA and BSR), as the whole
// decode finds them; on the KX family from the instruction's shape alone.
uint32_t oc_branchKindOfWord(const OTPassContext& cx, const uint8_t* bytes, uint32_t have, CMPosition objPos,
                             CMPosition piecePos, uint32_t offset, uint32_t& field);
