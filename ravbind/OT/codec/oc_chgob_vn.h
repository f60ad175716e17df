// The VN-family instruction codec.  Every form that the optimizer can read or
// write is one template (OBJTMPL_VN): its fixed code bytes with the operand
// fields zero, its length, its operand kinds, where each operand lies and on
// which models the form exists.  Encoding is a changer per operation code: it
// classifies the operands (oc_vnform_*), picks the one template of that form
// and model, and oc_chgobj_set_vn fills the fields.  Decoding sizes the
// instruction from its first bytes (oc_inst_size) and looks for the template
// of that length whose fixed bits the bytes carry.  A form without a template
// decodes as unknown (0xFFFF) and is declined by the encoder, so its code is
// left as loaded.
#pragma once
#include <cstddef>
#include <cstdint>

#include "OT/codec/oc_psdtbl.h"

// Model bits of the CPU mode word.
enum : uint32_t {
    CPUMOD_VN3L = 0x01,
    CPUMOD_VN3 = 0x02,
    CPUMOD_VN3H = 0x04,
    CPUMOD_VNS6 = 0x08,
    CPUMOD_VNS2 = 0x10,
    CPUMOD_VN = 0x1F,
    CPUMOD_MAXIMUM = 0x400,
    CPUMOD_VNQ = 0x800,
};

// Operand kinds (ea_type), one bit each.
enum : uint16_t {
    VNEA_REG = 1,
    VNEA_IND = 2,
    VNEA_PREDEC = 4,
    VNEA_POSTINC = 8,
    VNEA_IMM = 16,
    VNEA_ABS = 32,
    VNEA_MEMIND = 64,
    VNEA_DISP = 128,
    VNEA_CREG = 256,
    VNEA_RLIST = 512,
    VNEA_PCREL = 1024,
};
// Register classes (ea_reg bits 7 to 3; the number is in bits 2 to 0).
enum : uint8_t { VNR_BH = 8, VNR_BL = 16, VNR_W = 32, VNR_E = 64, VNR_L = 128 };
// Width classes (ea_width).
enum : uint8_t { VNW_BIT = 1, VNW_8 = 2, VNW_16 = 4, VNW_24 = 8, VNW_32 = 16, VNW_VECTOR = 32 };

// The operation codes that other code names.
enum : uint16_t {
    VNOP_ADDS = 1,
    VNOP_BRA = 6,
    VNOP_BLE = 21,
    VNOP_BSR = 32,
    VNOP_JMP = 47,
    VNOP_JSR = 48,
    VNOP_MOV = 53,
    VNOP_LAST = 85,
};

// Operand record of a VN table: a VN caller hands oc_obtopse and oc_psetoob
// two of these in psd_eatbl.
struct EA_TBL_VN {
    uint16_t ea_type;
    uint8_t ea_reg;
    uint8_t ea_creg;
    uint8_t ea_reglist;
    uint8_t ea_width;
    int32_t ea_value;  // VNQ: the operand's constant
    uint8_t ea_cdisp;  // VNQ: the width class of the value field, 0 to 9
    uint8_t ea_imm8;   // VNQ: the second value of an immediate-to-memory operand
};

// Operand storage that any family's decoder may fill: a caller that decodes
// code of a link whose family it does not fix hands oc_obtopse two of these
// (the VN record is the larger one).
union EA_TBL_ANY {
    EA_TBL_KX kx;
    EA_TBL_VN vn;
};

// Where an operand lies: 1-based byte, first bit from the byte's top bit,
// width in bits (0: the operand has no field), and a byte the codec does not
// read.
struct EAFLD_VN {
    uint8_t pos, bit, width, spare;
};

struct OBJTMPL_VN {
    uint16_t tm_op;
    uint8_t tm_len;
    uint8_t tm_size;  // 8: the quick add and subtract, whose register follows the model
    uint32_t tm_eacnt;
    const uint8_t* tm_code;
    uint16_t tm_eatype1, tm_eatype2;
    const EAFLD_VN* tm_fld1;
    const EAFLD_VN* tm_fld2;
    uint8_t tm_dpos;  // where a displacement begins (1-based)
    uint32_t tm_quick;
    uint32_t tm_cpu;
};

// The templates, in runs of equal length (2, 4, 6, 8, 10 bytes), each run in
// ascending operation code.
extern const OBJTMPL_VN oc_vn_objtmpl[];
extern const size_t oc_vn_objtmpl_cnt;
// The number of templates of a length (0 for a length no run has), and the
// template of a length and index within its run (null past the run).
size_t oc_vn_objtmpl_run(uint32_t length);
const OBJTMPL_VN* oc_vn_objtmpl_idx(uint32_t length, uint32_t index);
// The 2-byte branch templates of operations 6 to 21, then the 4-byte ones; a
// form whose row this linker does not hold is null.
extern const OBJTMPL_VN* const oc_vn_bcctmpl[32];

// The template of a length and index when its models cover the link's, else
// null.
const OBJTMPL_VN* oc_cmdsearch(uint32_t cpumod, uint32_t length, uint32_t index);

// 0 when the operation is valid with its operand count on the model, -1
// otherwise.
int16_t oc_chkop_vn(uint32_t cpumod, const PSDTBL* entry);

// The operand-form classifiers: a form number 1 to 10, -1 when the entry is
// not of the classifier's kinds or no rule fits.
int16_t oc_vnform_rn_rn(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_imm_rn(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_imm_cr(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_bit_rn(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_pcrel(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_quick_rn(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_bit_abs(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_rn_ind(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_ind_rn(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_postinc_rn(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_rn_predec(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_rn_abs(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_abs_rn(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_disp_rn(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_rn_disp(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_rn_cr(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_cr_rn(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_cr_disp(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_disp_cr(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_abs_cr(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_cr_abs(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_ind_cr(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_cr_ind(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_postinc_cr(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_cr_predec(uint32_t cpumod, const PSDTBL* entry);
int16_t oc_vnform_rn(uint32_t cpumod, const PSDTBL* entry);

// The changer of an operation code: copies its template into the buffer.  A
// form that exists but whose row this linker does not hold leaves the buffer
// zero (tm_len 0); an entry no form fits is internal error 8962.
// The changers, one per operation code or group (oc_changer_vn dispatches).
void oc_chgobjadd_vn(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjadds(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjaddx(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjand_vn(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjandc(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjband(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjbcc(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjbclr(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjbld(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjbnot(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjbor(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjbset(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjbsr_vn(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjbst(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjbtst(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjbxor(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjcmp(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjda(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjdec(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjdivx(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjeepmov(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjext(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjinc(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjj(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjldc_vn(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjldm(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjldmac(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjmac(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjmov_(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjmovb(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjmovl(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjmovw(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjmulx(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjneg_vn(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjnonea(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjnot_vn(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjor_vn(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjorc(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjpopu(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjrot(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjshal_vn(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjstc_vn(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjstm(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjstmac(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjsub_vn(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjsubs(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjsubx(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjtas(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjtrapa_vn(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
void oc_chgobjxor_vn(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
using OCChangerVN = void (*)(uint32_t cpumod, const PSDTBL* entry, OBJTMPL_VN* buffer);
OCChangerVN oc_changer_vn(uint16_t op, int8_t size);

// Table to object code, VN path of oc_psetoob: 0 when written, 0xFFFF when
// the form has no row here (nothing written).
uint16_t oc_psetoob_vn(uint32_t cpumod, PSDTBL* entry, OBJCODE* out);
uint16_t oc_chgobj_set_vn(const PSDTBL* entry, const OBJTMPL_VN* tmpl, OBJCODE* out);
// Object code to table, VN path of oc_obtopse: the length, 0xFFFF for
// unknown code.  The operand records are EA_TBL_VN.
uint16_t oc_obtopse_vn(const OCLinkTables& tables, uint32_t maxsiz, const uint8_t* bytes, PSDTBL* entry);

// The length of the VN-family instruction at code, 0xFFFF when none fits in
// the bytes available.
uint16_t oc_inst_size(const OCLinkTables& tables, const uint8_t* code, uint32_t available, uint32_t extra);
uint16_t oc_inst_size2(uint32_t cpumod, const uint8_t* code, uint32_t available);
uint16_t oc_inst_size3(uint32_t cpumod, const uint8_t* code, uint32_t available, uint32_t extra);
// The VN relocation type of an absolute call-target operand on the link's
// model and address-space limit.
struct INOptGlobals;
uint8_t oc_absCallRelType(const OCLinkTables& tables, const INOptGlobals& globals);
