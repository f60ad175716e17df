// Object code to pseudo-instruction table, KX family: the word is put into
// big-endian instruction order, analysed, and each operand read from the
// field that the encoding's record names.  Constants are kept as the raw
// field values (displacements unscaled), so that an unchanged table encodes
// back to the same bytes.
#include <algorithm>
#include <cstring>

#include "CD/cd_executor.h"
#include "OB/ob_obj.h"

#include "OT/codec/oc_chgob_nq.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/in_devtb_baseblk.h"
#include "OT/setup/oc_serch.h"

namespace {

const char kSource[] = "OT/oc_obtps";

// Flips the sign bit and subtracts it again: the 12-bit field 0xFFE becomes 0x7FE, less 0x800 is
// -2, while 5 comes back as 5. The value must have no bits set above the field's width.
int32_t signExtend(uint32_t value, int bits) {
    uint32_t sign = 1u << (bits - 1);
    return static_cast<int32_t>((value ^ sign) - sign);
}

// Copies up to four bytes into instruction order; the rest stays zero.
void instructionOrder(const OTPassContext& cx, const uint8_t* bytes, uint32_t maxsiz, uint8_t out[4]) {
    if (maxsiz >= 4) {
        std::memcpy(out, bytes, 4);
    } else {
        // The zero fill means a word cut off by the end of the code can still match a record; the
        // length checks against maxsiz reject it afterwards.
        for (uint32_t i = 0; i < 4; ++i) out[i] = i < maxsiz ? bytes[i] : 0;
    }
    // Only the bytes inside each half-word change places; the first half-word stays first, so 2B
    // 00 becomes 00 2B.
    if (oc_cpulittle(cx) == 1) {
        std::swap(out[0], out[1]);
        std::swap(out[2], out[3]);
    }
}

// Answers the length in bytes, or 0xFFFF before the table's place and relocation are written. On
// the KX family both psd_eatbl pointers must be set, as they are cleared without a check.
uint16_t decode(const OTPassContext& cx, uint32_t maxsiz, const uint8_t* bytes, CMPosition objPos, CMPosition subPos,
                uint32_t offset, PSDTBL* table, bool findRelocation = true) {
    uint16_t length;
    if (oc_cpumod(cx) & CPUMOD_KX) {
        uint8_t word[4];
        instructionOrder(cx, bytes, maxsiz, word);
        // Operands the encoding lacks are not written later, so a reused table would otherwise
        // keep those of its previous instruction.
        for (void* ea : table->psd_eatbl) std::memset(ea, 0, sizeof(EA_TBL_KX));
        // This sets the operation and operand count and leaves the matched record as the link's
        // last KX record. oc_comgetinf_kx reads all three, so no other word may be analysed in
        // between.
        length = oc_comanalyz_2(cx, table, maxsiz, word, objPos);
        if (length == 0xFFFF) return length;
        table->psd_sct_sub_posp = subPos;
        table->psd_sec_off = offset;
        oc_comgetinf_kx(cx, word, table);
    } else if ((oc_cpumod(cx) & CPUMOD_VN) && !(oc_cpumod(cx) & CPUMOD_VNQ)) {
        length = oc_obtopse_vn(cx.tables, maxsiz, bytes, table);
        if (length == 0xFFFF) return length;
    } else if (oc_cpumod(cx) & CPUMOD_VNQ) {
        length = oc_obtopse_nq(cx.tables, maxsiz, bytes, subPos, offset, table);
        if (length == 0xFFFF) return length;
    } else {
        return 0xFFFF;  // a family whose codec this linker does not hold
    }
    // oc_obtopse_vn is not given the place, so it is stored here.
    table->psd_sct_sub_posp = subPos;
    table->psd_sec_off = offset;
    // The developer's checks decode bytes of no section piece.
    if (!findRelocation) {
        table->psd_rel_posp = OC_NOREL;
    } else if (subPos) {
        // With a null subPos neither branch runs, and this step leaves psd_rel_posp as it was.
        oc_search_obtbl(objPos, subPos);
        table->psd_rel_posp = oc_search_reltbl(cx, objPos, subPos, offset);
    }
    return length;
}

}  // namespace

// Fills the operands from the last analysed record, not from a search of its own. The bytes must
// be in instruction order and four long, since some operand types read the fourth.
void oc_comgetinf_kx(const OTPassContext& cx, const uint8_t* b, PSDTBL* table) {
    if (!b || !table) {
        oc_internal("8968", kSource, __LINE__, "oc_comgetinf_kx()", "invalid parameter");
        return;
    }
    const EAPAT_KX& r = oc_lastKxRecord(cx);
    table->psd_size = static_cast<int8_t>(r.kx_size);
    bool dsp = oc_kxIsDsp(r.kx_op);
    if (dsp) {
        std::memset(table->psd_dspreg, 0, sizeof table->psd_dspreg);
        std::memset(table->psd_dspfld, 0, sizeof table->psd_dspfld);
        oc_dspafield_kx(b, table);
    }
    if (dsp && r.kx_eacnt > 2) {
        // These operands go to psd_dspreg alone; the two operand tables stay cleared, with type 0.
        for (int i = 0; i < r.kx_eacnt && i < 6; ++i)
            table->psd_dspreg[i] = uint8_t(oc_dspregno_kx(table, i, KXEA_DSPREG, b) + KXR_DSP);
        return;
    }
    for (int i = 0; i < r.kx_eacnt && i < 2; ++i) {
        auto* ea = static_cast<EA_TBL_KX*>(table->psd_eatbl[i]);
        const KX_FLD& f = r.kx_fld[i];
        ea->ea_type = static_cast<uint8_t>(r.kx_type[i]);
        // Positions count from 1, and 0 means no field, so the test also keeps the index from
        // going below the array.
        uint8_t p = f.pos ? b[f.pos - 1] : 0;
        switch (ea->ea_type) {
        // The byte is kept signed for displacements too: 0xF0 is stored as -16, and its low eight
        // bits are still the field.
        case KXEA_IMM: case KXEA_DISPGBR: case KXEA_DISPPC: case KXEA_PCREL8: ea->ea_const = int8_t(p); break;
        // The record's descriptor names this operand's register, so the displacement's place is
        // fixed here.
        case KXEA_DISP4: ea->ea_const = b[1] & 0x0F; break;
        case KXEA_PCREL12: ea->ea_const = signExtend(uint32_t(b[0] & 0x0F) << 8 | b[1], 12); break;
        // The field straddles two bytes, the low three bits of one and the high four of the next:
        // 0x02 and 0x50 give 0x25.
        case KXEA_IMM7: ea->ea_const = (p & 7) << 4 | b[f.pos] >> 4; break;
        // The top four bits sit in the second byte's high nibble: 10 23 45 gives 0x12345. No sign
        // is extended.
        case KXEA_IMM20: ea->ea_const = int32_t(uint32_t(b[1] & 0xF0) << 12 | uint32_t(b[2]) << 8 | b[3]); break;
        // The descriptor's offset tells which half of the byte holds the value: 0x35 gives 3 at
        // offset 1 and 5 at offset 5.
        case KXEA_IMM3: ea->ea_const = f.off == 1 ? (b[1] >> 4) & 7 : f.off == 5 ? b[1] & 7 : 0; break;
        case KXEA_DISP12: ea->ea_const = int32_t(uint32_t(b[2] & 0x0F) << 8 | b[3]); break;
        case KXEA_TBRIND: ea->ea_const = b[1]; break;
        default:
            // Types without a constant also arrive here and keep the cleared 0; only a type past
            // the last known one is an error.
            if (ea->ea_type > KXEA_LAST) {
                oc_internal("8967", kSource, __LINE__, "oc_comgetinf_kx()", "ea_tbl->ea_type is invalid");
                return;
            }
            break;
        }
        uint8_t number = 0;
        if (dsp) {
            uint8_t type = ea->ea_type, cls = 0;
            if (type == KXEA_SYSREG) cls = KXR_CTL;
            else if (type == KXEA_DSPREG) cls = KXR_DSP;
            else if (oc_kxEaHasRegister(type) || type == KXEA_R0GBR) cls = KXR_RN;
            // Asked even when the record will name the register, because the call also notes the
            // operand's field kind in psd_dspfld.
            number = oc_dspregno_kx(table, i, type, b);
            if (number == 0xFF) number = 0;
            // The record's number replaces the field's for control registers and for DSP registers
            // without a field; 0x0F there stands for none and becomes 0.
            if (cls == KXR_CTL || (cls == KXR_DSP && !f.pos)) number = r.kx_reg[i] == 0x0F ? 0 : r.kx_reg[i];
            ea->ea_reg = uint8_t(cls + (number & 0x0F));
            continue;
        }
        if (ea->ea_type == KXEA_SYSREG) {
            number = r.kx_reg[i] == 0x0F ? 0 : r.kx_reg[i];
        } else if (!f.pos) {
            // An implied register (R0, the R15 of the stack forms) is named
            // by its number itself.
            number = oc_kxEaHasRegister(ea->ea_type) ? r.kx_reg[i] : 0;
        } else if (oc_kxEaHasRegister(ea->ea_type)) {
            // The left shift, cut to a byte, drops the bits above the field and the right shift
            // those below: 0x3A at offset 4, width 4, gives 10.
            number = uint8_t(uint8_t(p << f.off) >> (8 - f.wid));
            // These fields count in twos, and FV fields in fours: a DR field of 3 is stored as 6,
            // an FV field of 2 as 8.
            if (r.kx_cls[i] == KXR_DR || r.kx_cls[i] == KXR_XD) number = uint8_t(number * 2);
            else if (r.kx_cls[i] == KXR_FV) number = uint8_t(number * 4);
        }
        // The mask keeps the number from spilling into the class nibble: class 0x10 with number 10
        // gives 0x1A.
        ea->ea_reg = uint8_t(r.kx_cls[i] + (number & 0x0F));
    }
}

// Answers 0xFF for an operation or index out of range, an operand without a register field, or a
// value that names no register. In the last case psd_dspfld has already been written. The table's
// operation and operand count must be set first.
uint8_t oc_dspregno_kx(PSDTBL* table, int i, uint8_t type, const uint8_t* b) {
    if (!oc_kxIsDsp(table->psd_op) || table->psd_op > KXOP_PXOR || i < 0 || i >= 6) return 0xFF;
    uint8_t kind = oc_dspkind_kx(table->psd_op, i, type, table->psd_eacnt, b);
    if (kind == 0xFF) return 0xFF;
    table->psd_dspfld[i] = PSDDSPFLD{kind, type};
    int byte, shift, width;
    oc_dspkindplace_kx(kind, &byte, &shift, &width);
    return oc_dspkindreg_kx(kind, (b[byte] >> shift) & ((1u << width) - 1));
}

// Keeps the first two bytes as they are and derives a bit mask from them. Operations outside PABS
// to PXOR leave all these fields untouched.
void oc_dspafield_kx(const uint8_t* b, PSDTBL* table) {
    if (table->psd_op < KXOP_PABS || table->psd_op > KXOP_PXOR) return;
    table->psd_afield[0] = b[0];
    table->psd_afield[1] = b[1];
    uint16_t regs = 0;
    unsigned x = (b[1] >> 2) & 3, y = b[1] & 3;
    if (x == 3) regs |= 1u << 8;
    if (y == 3) regs |= 1u << 9;
    if (x && y) {
        // With both parts present each has one selecting bit: a first byte ending in binary 01
        // sets bits 7 and 4, mask 0x90.
        regs |= 1u << (b[0] & 1 ? 7 : 6);
        regs |= 1u << (b[0] & 2 ? 5 : 4);
    } else if (x) {
        // A part standing alone uses both low bits as an index: x = 3 with low bits 2 sets bit 5
        // beside bit 8, mask 0x120.
        static const uint8_t kX[] = {4, 0, 5, 1};
        regs |= 1u << kX[b[0] & 3];
    } else if (y) {
        static const uint8_t kY[] = {6, 7, 2, 3};
        regs |= 1u << kY[b[0] & 3];
    }
    table->psd_afregs = regs;
}

uint16_t oc_obtopse(const OTPassContext& cx, uint32_t maxsiz, const uint8_t* bytes, CMPosition objPos,
                    CMPosition subPos, uint32_t offset, PSDTBL* table) {
    if (!table || !bytes || !objPos || !subPos || maxsiz == 0) {
        oc_internal("8954", kSource, __LINE__, "oc_obtopse()", "invalid parameter");
        return 0xFFFF;
    }
    // Both are required even for an instruction without operands, since decode clears them before
    // it knows the count.
    if (!table->psd_eatbl[0] || !table->psd_eatbl[1]) {
        oc_internal("8966", kSource, __LINE__, "oc_obtopse()", "psetbp->psd_eatbl is NULL");
        return 0xFFFF;
    }
    return decode(cx, maxsiz, bytes, objPos, subPos, offset, table);
}

uint16_t oc_obtopse_norel(const OTPassContext& cx, uint32_t maxsiz, const uint8_t* bytes, CMPosition objPos,
                          CMPosition subPos, uint32_t offset, PSDTBL* table) {
    if (!table || !bytes || !objPos || !subPos || maxsiz == 0 || !table->psd_eatbl[0] || !table->psd_eatbl[1]) {
        oc_internal("8954", kSource, __LINE__, "oc_obtopse()", "invalid parameter");
        return 0xFFFF;
    }
    return decode(cx, maxsiz, bytes, objPos, subPos, offset, table, false);
}

uint16_t oc_obtoshape(const OTPassContext& cx, uint32_t maxsiz, const uint8_t* bytes, CMPosition objPos,
                      CMPosition subPos, uint32_t offset, uint16_t* op, uint8_t* firstType) {
    return oc_obtoshape(cx, maxsiz, bytes, objPos, subPos, offset, op, firstType,
                        cd_checkItem("OPT_COMMON", 10000) != 0);
}

// Takes the cheapest path that gives the full decode's answer: the kept narrow shape, else the
// map, else the whole decode. Both outputs are 0 whenever the answer is 0xFFFF.
uint16_t oc_obtoshape(const OTPassContext& cx, uint32_t maxsiz, const uint8_t* bytes, CMPosition objPos,
                      CMPosition subPos, uint32_t offset, uint16_t* op, uint8_t* firstType, bool analysisTrace) {
    *op = 0;
    *firstType = 0;
    if (!bytes || !objPos || !subPos || maxsiz == 0) {
        oc_internal("8954", kSource, __LINE__, "oc_obtopse()", "invalid parameter");
        return 0xFFFF;
    }
    const EAPAT_KX* r = nullptr;
    uint16_t code = 0;
    uint8_t word[4];
    // The analysis trace, the other families' codecs and a record of an
    // operand type the codec does not know (its message) take the whole
    // decode.
    bool whole = !(oc_cpumod(cx) & CPUMOD_KX) || analysisTrace;
    if (!whole) {
        instructionOrder(cx, bytes, maxsiz, word);
        // Without the wide and DSP forms a word's first half-word alone
        // names its record (a narrow code, of length 2).
        if (!oc_is32bit_kx(cx, objPos) && !oc_kxdsp_model(cx)) {
            const OCNarrowShape& s = oc_narrowShape_kx(uint32_t(word[0]) << 8 | word[1]);
            if (!s.record) return 0xFFFF;
            if (!s.whole) {
                // A single byte was padded with zero and may have matched a record by that alone.
                if (maxsiz < 2) return 0xFFFF;
                // The full decode changes the last record as well, so a later reader finds the
                // same one whichever path ran.
                oc_setLastKxRecord(cx.tables, *s.record);
                *op = s.op;
                *firstType = s.firstType;
                return 2;
            }
            r = s.record;
        } else {
            // An unknown word leaves code 0, for which oc_kxrecord answers null.
            oc_searchmap_kx(cx, &code, word, objPos);
            r = oc_kxrecord(code);
        }
        if (!r) return 0xFFFF;
        whole = r->kx_eacnt >= 1 && r->kx_type[0] > KXEA_LAST;
    }
    if (whole) {
        EA_TBL_ANY ea[2] = {};
        PSDTBL table{};
        table.psd_eatbl[0] = &ea[0];
        table.psd_eatbl[1] = &ea[1];
        uint16_t length = decode(cx, maxsiz, bytes, objPos, subPos, offset, &table, false);
        if (length == 0xFFFF) return length;
        *op = table.psd_op;
        *firstType = ea[0].kx.ea_type;
        return length;
    }
    // Codes from 4000 belong to the 32-bit table; the narrow path left code at 0, which gives 2. A
    // 32-bit form with only two bytes left is refused.
    uint16_t length = code >= 4000 ? 4 : 2;
    if (length > maxsiz) return 0xFFFF;
    oc_setLastKxRecord(cx.tables, *r);
    *op = r->kx_op;
    // A DSP operation of more than two operands keeps them as registers only.
    if (r->kx_eacnt >= 1 && !(oc_kxIsDsp(r->kx_op) && r->kx_eacnt > 2)) *firstType = uint8_t(r->kx_type[0]);
    return length;
}

uint16_t oc_obtopse_without_eatbl__noopt(const OTPassContext& cx, uint32_t maxsiz, const uint8_t* bytes,
                                         uint32_t offset, PSDTBL* table) {
    if (!table || !bytes || maxsiz == 0 || !table->psd_eatbl[0] || !table->psd_eatbl[1]) {
        oc_internal("8954", kSource, __LINE__, "oc_obtopse()", "invalid parameter");
        return 0xFFFF;
    }
    // The null piece position makes decode skip the relocation search.
    return decode(cx, maxsiz, bytes, nullptr, nullptr, offset, table);
}

namespace {
// The set-up's question of the operation at an offset of a piece's code.
uint16_t kxOperationAt(const OTPassContext& cx, const OBObject* code, CMPosition objFilePos, CMPosition sectionSub,
                       uint32_t offset) {
    KXDecodeTable decoded;
    PSDTBL& table = decoded.table;
    uint8_t bytes[14] = {};
    // The offset must not lie past the end, as the subtraction is unsigned. At the end itself
    // nothing is available, and oc_obtopse reports an invalid parameter.
    uint32_t available = std::min<uint32_t>(14, code->getSize() - offset);
    code->getAt(offset, bytes, available);
    // The length is not looked at: a KX word that is unknown leaves the cleared operation, 0, as
    // the answer.
    oc_obtopse(cx, available, bytes, objFilePos, sectionSub, offset, &table);
    return table.psd_op;
}
// Registration runs as a side effect of initialising this constant at program start; nothing reads
// its value.
[[maybe_unused]] const bool g_kxOperationDecoderRegistered = (in_registerKxOperationDecoder(kxOperationAt), true);
}  // namespace
