// The access rewriting of the variable-access pass.  The search keeps only
// accesses the compiler counted as shortenable, in code that may be edited;
// each is decoded, given its short form, encoded and applied at once, so the
// next relocation of the walk sees the shifted offsets.
#include "OT/varaccess/va_rewrite.h"

#include <cstring>

#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_check.h"
#include "OT/codec/oc_chgob_nq.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/setup/oc_inopt.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_relayout.h"
#include "OT/update/oc_updat.h"
#include "OT/varaccess/va_acopt.h"

namespace {

const char kSource[] = "OT/va_acopt";

// VN operation numbers the rules name.
enum : uint16_t {
    OP_ADD = 0, OP_AND = 3, OP_BAND = 5, OP_BCLR = 22, OP_BIAND = 23, OP_BILD = 24, OP_BIOR = 25, OP_BIST = 26,
    OP_BIXOR = 27, OP_BLD = 28, OP_BNOT = 29, OP_BOR = 30, OP_BSET = 31, OP_BST = 33, OP_BTST = 34, OP_BXOR = 35,
    OP_CMP = 37, OP_EXTS = 44, OP_EXTU = 45, OP_LDC = 49, OP_MOV = 53, OP_NEG = 58, OP_NOT = 60, OP_OR = 61,
    OP_ROTL = 65, OP_ROTR = 66, OP_ROTXL = 67, OP_ROTXR = 68, OP_SHAL = 71, OP_SHAR = 72, OP_SHLL = 73,
    OP_SHLR = 74, OP_STC = 76, OP_SUB = 79, OP_XOR = 84, OP_BRA_BC = 87, OP_BRA_BS = 88, OP_BSR_BC = 89,
    OP_BSR_BS = 90, OP_BSTZ = 91, OP_BISTZ = 92, OP_BFST = 93, OP_BFLD = 94, OP_BSETEQ = 95, OP_BSETNE = 96,
    OP_BCLREQ = 97, OP_BCLRNE = 98, OP_MOVA_B = 101, OP_MOVA_W = 102, OP_MOVA_L = 103,
};
// VNQ operand kinds and field widths the rules name.
enum : uint16_t { NQ_REG = 1, NQ_IMM = 2, NQ_ABS = 12 };
enum : uint8_t { NQ_W8 = 6, NQ_W16 = 7, NQ_W32 = 9 };
// Relocation use of a VNQ entry (psd_relinfo).
enum : uint8_t { NQ_REL1 = 0x80, NQ_REL1_FIRST = 0x10, NQ_REL2 = 0x08, NQ_REL2_FIRST = 0x01 };
const uint8_t R_VN3_BPOS = 0x21;
const uint8_t R_VN3_SYM = 0x80, R_VN3_OPSUB = 0x83, R_VN3_ABS8U = 0x59;
// Covers bits 16 and 17 of off_bra_kind, which va_offinf_size_chg clears before storing a new
// length code.
const uint32_t kBitBranchLength = 0x30000;

// Slot 0 is the first operand and slot 1 the second. Both pointers must be set before use;
// va_objchg points them at its own local array.
const EA_TBL_VN& ea(const PSDTBL* t, int k) { return *static_cast<const EA_TBL_VN*>(t->psd_eatbl[k]); }
EA_TBL_VN& ea(PSDTBL* t, int k) { return *static_cast<EA_TBL_VN*>(t->psd_eatbl[k]); }

bool isVnq(const OTPassContext& cx) { return (cx.globals.m_cpuMode & CPUMOD_VNQ) != 0; }

bool isBitOp(uint16_t op) {
    switch (op) {
    case OP_BAND: case OP_BCLR: case OP_BIAND: case OP_BILD: case OP_BIOR: case OP_BIST: case OP_BIXOR:
    case OP_BLD: case OP_BNOT: case OP_BOR: case OP_BSET: case OP_BST: case OP_BTST: case OP_BXOR:
        return true;
    default:
        return false;
    }
}

bool hasMemory(const EA_TBL_VN& e) { return (e.ea_type & (VNEA_ABS | VNEA_DISP)) != 0; }

void notSupported(const char* tag) {
    oc_internal("8300", kSource, __LINE__, "PSDTBL OP Code is not Correct(Not Supported Code)", tag);
}

OBRelocationList* relocations(const OTPassContext& cx) { return cx.tables.m_relocations; }

// The relocation at a place; false (with 8876) when the place names none.
bool relocationAt(const OTPassContext& cx, OCRelPos q, uint32_t& index) {
    OBRelocationList* list = relocations(cx);
    // The index is computed inside the test, after the checks that make the lookup possible, so on
    // false it may be unset or out of range and must not be used.
    if (q == OC_NOREL || !list || (index = oc_relIndex(cx, q)) >= list->getCount()) {
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return false;
    }
    return true;
}

// The first term of a relocation gets a type and a field offset.
void retype(const OTPassContext& cx, OCRelPos q, uint8_t type, bool setType, uint32_t offset) {
    uint32_t i = 0;
    if (!relocationAt(cx, q, i)) return;
    OBRelocationList* list = relocations(cx);
    const uint32_t n = list->get(i).termCount();
    // The offset goes to each term while the type goes to the first alone, so an expression built
    // by va_rel_sbr_chg keeps its terms on one common field.
    for (uint32_t k = 0; k < n; ++k) {
        OBRelocationTerm t = list->get(i).term(k);
        if (k == 0 && setType) t.m_type = type;
        t.m_offset = offset;
        list->setTerm(i, k, t);
    }
}

uint32_t instructionTop(const OTPassContext& cx, OCRelPos q) {
    uint32_t i = 0;
    return relocationAt(cx, q, i) ? relocations(cx)->getInstructionTop(i) : 0;
}

// The field position (1-based byte) of an operand in the VNQ encoder's
// current pattern; 0 when it has none.
uint32_t nqFieldPosition(const OTPassContext& cx, int operand) {
    const OTOCChangeObjNQ* codec = cx.tables.m_nqCodec;
    // The pattern index belongs to the codec, so this has to run after oc_psetoob has encoded the
    // instruction and before another encoding replaces it.
    if (!codec || codec->m_sPatIdx < 0) return 0;
    const PATTBL_NQ& p = oc_nq_pattbl[codec->m_sPatIdx];
    const NQ_FLD* f = operand == 0 ? p.pt_dsp1 : p.pt_dsp2;
    return f ? f->pos : 0;
}

// The VNQ choice and encoding; false when nothing changes.
bool chooseNq(const OTPassContext& cx, PSDTBL* t, OCRelPos q, uint16_t k, const OBSectionSub* piece, CODCH& c) {
    uint16_t r1 = 0, r2 = 0;
    va_chk_operand_nq(t, k, &r1, &r2);
    // An operand is shortened only if its relocation is the one being processed. The other operand
    // may refer to a variable that was not moved, and its choice is withdrawn here.
    if (t->psd_rel_posp && t->psd_rel_posp != q) r1 = 0;
    if (t->psd_rel_posp2 && t->psd_rel_posp2 != q) r2 = 0;
    OCRelPos x1 = OC_NOREL, x2 = OC_NOREL;
    if (r1 && (t->psd_relinfo & NQ_REL1)) {
        // Narrows the decoded operand in place, 1 to the 8-bit and 2 to the 16-bit width. The flag
        // in psd_relinfo then tells which of the two relocation slots belongs to this operand.
        ea(t, 0).ea_cdisp = r1 == 1 ? NQ_W8 : NQ_W16;
        x1 = (t->psd_relinfo & NQ_REL1_FIRST) ? t->psd_rel_posp : t->psd_rel_posp2;
    }
    if (r2 && (t->psd_relinfo & NQ_REL2)) {
        ea(t, 1).ea_cdisp = r2 == 1 ? NQ_W8 : NQ_W16;
        x2 = (t->psd_relinfo & NQ_REL2_FIRST) ? t->psd_rel_posp : t->psd_rel_posp2;
    }
    if (x1 == OC_NOREL && x2 == OC_NOREL) return false;
    OBJCODE out{};
    // A form the codec holds no row for leaves the instruction as it is.
    if (oc_psetoob(cx.tables, t, &out) != 0 || out.objlen <= 0 || out.objlen > 14) return false;
    const uint32_t n = uint32_t(out.objlen);
    // The new code is split over two buffers: what does not fit into chg_code continues in
    // chg_code_fill.
    std::memcpy(c.chg_code, out.objdata, n < sizeof c.chg_code ? n : sizeof c.chg_code);
    if (n > sizeof c.chg_code) std::memcpy(c.chg_code_fill, out.objdata + sizeof c.chg_code, n - sizeof c.chg_code);
    c.chg_new_sz = n;
    const OCMapSettings s = oc_mapSettings(cx);
    struct Operand {
        OCRelPos changed;
        uint16_t r;
        bool relocated;
        OCRelPos existing;
    } ops[2] = {
        {x1, r1, (t->psd_relinfo & NQ_REL1) != 0,
         (t->psd_relinfo & NQ_REL1_FIRST) ? t->psd_rel_posp : t->psd_rel_posp2},
        {x2, r2, (t->psd_relinfo & NQ_REL2) != 0,
         (t->psd_relinfo & NQ_REL2_FIRST) ? t->psd_rel_posp : t->psd_rel_posp2},
    };
    // Visits both operands after encoding, because the field positions are known only from the new
    // form. A relocated operand that kept its width still gets its offset set again.
    for (int k2 = 0; k2 < 2; ++k2) {
        const Operand& o = ops[k2];
        OCRelPos x = o.changed;
        if (x == OC_NOREL) {
            // The other operand's change may have moved this one's field.
            if (!o.relocated || o.existing == OC_NOREL) continue;
            x = o.existing;
        } else if (!s.sbrUser && o.r == 1) {
            // Has to come before retype: it builds the four-term expression at the old offset, and
            // retype then moves those terms to the new field.
            va_rel_sbr_chg(cx, x);
        }
        const uint32_t top = instructionTop(cx, x);
        const uint32_t p = nqFieldPosition(cx, k2);
        uint8_t type = 0;
        // For an sbr-relative access the type stays untouched, since the first term now begins an
        // expression and a plain field type would destroy it.
        const bool setType = o.changed != OC_NOREL && !(!s.sbrUser && o.r == 1);
        if (setType) type = va_rel_type_chg(cx, o.r, 0);
        // The position counts from 1, so an instruction at 0x100 with its field at position 3
        // gives offset 0x102.
        retype(cx, x, type, setType, top + p - 1);
        // Bit branches also keep their length in a separate offset record, which must follow the
        // new size.
        if (k2 == 0 && o.changed != OC_NOREL &&
            (t->psd_op == OP_BRA_BC || t->psd_op == OP_BRA_BS || t->psd_op == OP_BSR_BC || t->psd_op == OP_BSR_BS))
            va_offinf_size_chg(static_cast<SCT_SUB_OPT*>(piece->getOptimizeInfo()), top, n);
    }
    return true;
}

// The VN and VNS choice and encoding; false when nothing changes.
bool chooseVn(const OTPassContext& cx, PSDTBL* t, OCRelPos q, uint16_t k, uint32_t top, CODCH& c) {
    const uint16_t r = va_chk_operand(cx, t, k);
    if (r == 0) return false;
    const uint8_t w = r == 1 ? VNW_8 : VNW_16;
    uint16_t d = 0;
    for (int i = 0; i < 2; ++i) {
        EA_TBL_VN& e = ea(t, i);
        // Every memory operand gets the chosen width, and a displacement operand is remembered in
        // d, since va_rel_type_chg has its own column for it.
        if (hasMemory(e)) e.ea_width = w;
        if (e.ea_type & VNEA_DISP) d = 1;
    }
    const uint8_t type = va_rel_type_chg(cx, r, d);
    // Reads the operand width, so it must come after the loop that sets the new one.
    const uint8_t at = va_codoffset(t);
    OBJCODE out{};
    // The relocation follows only an instruction that can be written.
    if (oc_psetoob(cx.tables, t, &out) != 0 || out.objlen <= 0 || out.objlen > 14) return false;
    const uint32_t n = uint32_t(out.objlen);
    std::memcpy(c.chg_code, out.objdata, n < sizeof c.chg_code ? n : sizeof c.chg_code);
    if (n > sizeof c.chg_code) std::memcpy(c.chg_code_fill, out.objdata + sizeof c.chg_code, n - sizeof c.chg_code);
    c.chg_new_sz = n;
    retype(cx, q, type, true, top + at);
    return true;
}

}  // namespace

// Picks the relocation type from the machine, the space limit and the wanted form. Machine 47 with
// limit 0xFFFFF uses row 2: an 8-bit address gives 0x1D and a 16-bit one 0x16. A nonzero d takes
// the displacement column whatever r is.
uint8_t va_rel_type_chg(const OTPassContext& cx, uint16_t r, uint16_t d) {
    struct Row {
        uint8_t b8, b16, disp;
    };
    static const Row kRows[9] = {
        {0x1E, 0x12, 0x11}, {0x1E, 0x17, 0x17}, {0x1D, 0x16, 0x16}, {0x1C, 0x15, 0x15}, {0x1E, 0x17, 0x17},
        {0x1D, 0x16, 0x16}, {0x1C, 0x15, 0x15}, {0x1B, 0x14, 0x14}, {0x1A, 0x13, 0x13},
    };
    const uint16_t machine = cx.globals.m_machine;
    const uint32_t top = cx.globals.m_spaceLimit;
    int row = -1;
    if (machine == 46) {
        row = 0;
    } else if (machine == 47) {
        row = top == 0xFFFF ? 1 : top == 0xFFFFF ? 2 : 3;
    } else if (machine == 48) {
        row = top == 0xFFFF ? 4 : top == 0xFFFFF ? 5 : top == 0xFFFFFF ? 6 : top == 0xFFFFFFF ? 7 : 8;
    }
    // An unknown machine or width is reported and yields 0.
    if (row < 0 || (r != 1 && r != 2)) {
        oc_internal("8319", kSource, __LINE__, "CPU Kind/Mode, Displacement, Reg Type is not Correct",
                    "va_rel_type_chg");
        return 0;
    }
    const Row& x = kRows[row];
    return d ? x.disp : r == 1 ? x.b8 : x.b16;
}

// Returns the form an access can take: 1 for 8-bit, 2 for 16-bit, 0 to leave it alone. k is the
// wish, with bit 0 for the 8-bit window and bit 1 for 16-bit reach, and the instruction may only
// allow something longer.
uint16_t va_chk_operand(const OTPassContext& cx, const PSDTBL* t, uint16_t k) {
    if (!t) {
        oc_internal("8301", kSource, __LINE__, "PSDTBL TBL PTR is NULL", "va_chk_operand");
        return 0;
    }
    const uint16_t op = t->psd_op;
    if (isBitOp(op)) {
        if (!(cx.globals.m_cpuMode & (CPUMOD_VNS6 | CPUMOD_VNS2))) {
            notSupported("va_chk_operand");
            return 0;
        }
        if (k & 1) return 1;
        if (k & 2) return 2;
        notSupported("va_chk_operand");
        return 0;
    }
    if (op == OP_LDC || op == OP_STC) {
        if (ea(t, op == OP_LDC ? 0 : 1).ea_width == VNW_8) {
            notSupported("va_chk_operand");
            return 0;
        }
        // These transfers have no 8-bit address form here, so a variable in the 8-bit window is
        // accessed with 16 bits instead.
        return (k & 3) ? 2 : 0;
    }
    if (op == OP_MOV) {
        const EA_TBL_VN &a = ea(t, 0), &b = ea(t, 1);
        // A move between two registers has no address to shorten, so arriving here with one is
        // reported as an error.
        if ((a.ea_type & VNEA_REG) && (b.ea_type & VNEA_REG)) {
            notSupported("va_chk_operand");
            return 0;
        }
        const EA_TBL_VN* m = hasMemory(b) ? &b : hasMemory(a) ? &a : nullptr;
        if (k & 1) {
            // Only a byte move can use the 8-bit address, and not with a displacement operand.
            // Word and long moves of a variable in the window get the 16-bit form.
            if (t->psd_size == 1) return m && (m->ea_type & VNEA_DISP) ? 2 : 1;
            return t->psd_size == 2 || t->psd_size == 4 ? 2 : 0;
        }
        if (k & 2) return 2;
        notSupported("va_chk_operand");
        return 0;
    }
    notSupported("va_chk_operand");
    return 0;
}

// Gives the distance in bytes from the start of the instruction to its address field in the new
// form, which chooseVn adds to the instruction offset. A byte move has it at 1 with an 8-bit
// address and at 2 with a 16-bit one; a long move has it at 4.
uint8_t va_codoffset(const PSDTBL* t) {
    const uint16_t op = t->psd_op;
    auto noOffset = [] {
        oc_internal("8327", kSource, __LINE__, "Can not Get Relocation Offset", "va_codoffset");
        return uint8_t{0};
    };
    if (isBitOp(op)) {
        const uint8_t w = ea(t, 1).ea_width;
        return w == VNW_8 ? 1 : w == VNW_16 ? 2 : noOffset();
    }
    if (op == OP_LDC || op == OP_STC) return ea(t, op == OP_LDC ? 0 : 1).ea_width == VNW_16 ? 4 : noOffset();
    if (op == OP_MOV) {
        // The memory operand is the one opposite the register, and the first operand is checked
        // for a register first.
        const EA_TBL_VN* m = (ea(t, 0).ea_type & VNEA_REG) ? &ea(t, 1) : (ea(t, 1).ea_type & VNEA_REG) ? &ea(t, 0)
                                                                                                        : nullptr;
        if (!m) {
            oc_internal("8325", kSource, __LINE__, "EA of MOV is not Register", "va_codoffset");
            return 0;
        }
        if (m->ea_width == VNW_8 && t->psd_size == 1) return 1;
        if (m->ea_width == VNW_16 && (t->psd_size == 1 || t->psd_size == 2)) return 2;
        if (m->ea_width == VNW_16 && t->psd_size == 4) return 4;
        return noOffset();
    }
    oc_internal("8326", kSource, __LINE__, "PSDTBL OP CODE is not Correct", "va_codoffset");
    return 0;
}

// --- VNQ operand rules.

namespace {
bool wide(const EA_TBL_VN& e) { return e.ea_cdisp == NQ_W32; }
}  // namespace

// Writes an output only where a shorter form applies, so the caller must start both at 0 as
// chooseNq does. A wish for 8 bits is met for byte moves between a register and an absolute
// address and is not downgraded to 16 bits.
void va_chk_nq_mov(const PSDTBL* t, uint16_t k, uint16_t* r1, uint16_t* r2) {
    const EA_TBL_VN &a = ea(t, 0), &b = ea(t, 1);
    if (k & 1) {
        if (t->psd_size != 1) return;
        if (a.ea_type == NQ_REG && b.ea_type == NQ_ABS) *r2 = 1;
        else if (a.ea_type == NQ_ABS && b.ea_type == NQ_REG) *r1 = 1;
        return;
    }
    // A 32-bit immediate as first operand is data, not an address, and must keep its width.
    if (wide(a) && a.ea_type != NQ_IMM) *r1 = 2;
    if (wide(b)) *r2 = 2;
}

// Adds one case to the move rules: a byte operation with an immediate and an absolute destination
// can use the 8-bit address. Register and absolute pairs, larger sizes and the 16-bit wish fall
// through to va_chk_nq_mov, which turns down 8 bits for sizes other than 1.
void va_chk_nq_alu(const PSDTBL* t, uint16_t k, uint16_t* r1, uint16_t* r2) {
    const EA_TBL_VN &a = ea(t, 0), &b = ea(t, 1);
    if ((k & 1) && t->psd_size == 1 && !(a.ea_type == NQ_REG && b.ea_type == NQ_ABS) &&
        !(a.ea_type == NQ_ABS && b.ea_type == NQ_REG)) {
        if (a.ea_type == NQ_IMM && b.ea_type == NQ_ABS) *r2 = 1;
        return;
    }
    va_chk_nq_mov(t, k, r1, r2);
}

// These operations keep their single operand in slot 0, so the answer goes to r1.
void va_chk_nq_neg(const PSDTBL* t, uint16_t k, uint16_t* r1) {
    const EA_TBL_VN& a = ea(t, 0);
    if (k & 1) {
        if (t->psd_size == 1 && a.ea_type == NQ_ABS) *r1 = 1;
    } else if (wide(a)) {
        *r1 = 2;
    }
}

// Same rule as for the one-operand group, but the shifted operand sits in slot 1 and the answer
// goes to r2.
void va_chk_nq_shift(const PSDTBL* t, uint16_t k, uint16_t* r2) {
    const EA_TBL_VN& b = ea(t, 1);
    if (k & 1) {
        if (t->psd_size == 1 && b.ea_type == NQ_ABS) *r2 = 1;
    } else if (wide(b)) {
        *r2 = 2;
    }
}

// The bit operand of these instructions is in slot 0. The 8-bit form is granted without looking at
// size or operand kind, whereas 16 bits need a 32-bit address to start from.
void va_chk_nq_brabit(const PSDTBL* t, uint16_t k, uint16_t* r1) {
    if (k & 1) *r1 = 1;
    else if (wide(ea(t, 0))) *r1 = 2;
}

void va_chk_nq_bit(const PSDTBL* t, uint16_t k, uint16_t* r2) {
    if (k & 1) *r2 = 1;
    else if (wide(ea(t, 1))) *r2 = 2;
}

// Reacts to the 16-bit wish alone, so on VNQ an 8-bit variable leaves this load unchanged, unlike
// the VN rule in va_chk_operand.
void va_chk_nq_ldc(const PSDTBL* t, uint16_t k, uint16_t* r1) {
    if ((k & 2) && wide(ea(t, 0))) *r1 = 2;
}

void va_chk_nq_stc(const PSDTBL* t, uint16_t k, uint16_t* r2) {
    if ((k & 2) && wide(ea(t, 1))) *r2 = 2;
}

// Both operands are judged independently, so r1 and r2 can both be set; chooseNq then drops the
// one that does not belong to its relocation.
void va_chk_nq_ext(const PSDTBL* t, uint16_t k, uint16_t* r1, uint16_t* r2) {
    if (!(k & 2)) return;
    if (wide(ea(t, 0))) *r1 = 2;
    if (wide(ea(t, 1))) *r2 = 2;
}

void va_chk_operand_nq(const PSDTBL* t, uint16_t k, uint16_t* r1, uint16_t* r2) {
    if (!t) {
        oc_internal("8301", kSource, __LINE__, "PSDTBL TBL PTR is NULL", "va_chk_operand_nq");
        return;
    }
    const EA_TBL_VN &a = ea(t, 0), &b = ea(t, 1);
    // Without a 16-bit or 32-bit operand there is nothing to shorten, and the function ends before
    // the operation is examined. An unsupported operation is therefore reported only when it has a
    // long operand.
    const bool long1 = (a.ea_cdisp == NQ_W16 || a.ea_cdisp == NQ_W32) && a.ea_type != NQ_IMM;
    const bool long2 = b.ea_cdisp == NQ_W16 || b.ea_cdisp == NQ_W32;
    if (!long1 && !long2) return;
    switch (t->psd_op) {
    case OP_MOV:
        va_chk_nq_mov(t, k, r1, r2);
        return;
    case OP_ADD: case OP_AND: case OP_CMP: case OP_OR: case OP_SUB: case OP_XOR:
        va_chk_nq_alu(t, k, r1, r2);
        return;
    case OP_NEG: case OP_NOT:
        va_chk_nq_neg(t, k, r1);
        return;
    case OP_ROTL: case OP_ROTR: case OP_ROTXL: case OP_ROTXR: case OP_SHAL: case OP_SHAR: case OP_SHLL:
    case OP_SHLR:
        va_chk_nq_shift(t, k, r2);
        return;
    case OP_BRA_BC: case OP_BRA_BS: case OP_BSR_BC: case OP_BSR_BS: case OP_BFLD:
        va_chk_nq_brabit(t, k, r1);
        return;
    case OP_BAND: case OP_BCLR: case OP_BIAND: case OP_BILD: case OP_BIOR: case OP_BIST: case OP_BIXOR:
    case OP_BLD: case OP_BNOT: case OP_BOR: case OP_BSET: case OP_BST: case OP_BTST: case OP_BXOR: case OP_BSTZ:
    case OP_BISTZ: case OP_BFST: case OP_BSETEQ: case OP_BSETNE: case OP_BCLREQ: case OP_BCLRNE:
        va_chk_nq_bit(t, k, r2);
        return;
    case OP_LDC:
        va_chk_nq_ldc(t, k, r1);
        return;
    case OP_STC:
        va_chk_nq_stc(t, k, r2);
        return;
    case OP_EXTS: case OP_EXTU: case OP_MOVA_B: case OP_MOVA_W: case OP_MOVA_L:
        va_chk_nq_ext(t, k, r1, r2);
        return;
    default:
        notSupported("va_chk_operand_nq");
        return;
    }
}

// Replaces a plain address by the expression variable minus sbr, because the 8-bit field holds the
// distance from the window's start. With sbr at 0xFFFF00, a variable at 0xFFFF12 is stored as
// 0x12.
void va_rel_sbr_chg(const OTPassContext& cx, OCRelPos x) {
    uint32_t i = 0;
    if (x == OC_NOREL || !relocationAt(cx, x, i)) {
        if (x == OC_NOREL) oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return;
    }
    OBRelocationList* list = relocations(cx);
    const OBRelocationTerm t = list->get(i).term(0);
    const OBLinkModel* model = cx.tables.m_model;
    // The terms that refer to no variable use the head position of the symbol list as their
    // symbol.
    CMPosition none = model ? model->m_symbols.getList().getHeadPosition() : nullptr;
    const OCMapSettings s = oc_mapSettings(cx);
    OBRelocationTerm terms[4];
    // The order of the terms matters: the variable with its addend, then sbr, then the subtraction
    // of the two, and last the type that stores the result.
    terms[0].m_type = R_VN3_SYM;
    terms[0].m_symbol = t.m_symbol;
    terms[0].m_addend = t.m_addend;
    terms[1].m_type = R_VN3_SYM;
    terms[1].m_symbol = none;
    terms[1].m_addend = static_cast<int32_t>(s.sbr);
    terms[2].m_type = R_VN3_OPSUB;
    terms[2].m_symbol = none;
    terms[3].m_type = R_VN3_ABS8U;
    terms[3].m_symbol = none;
    for (int k = 0; k < 4; ++k) {
        terms[k].m_offset = t.m_offset;
        // Marks that another term follows; the last one carries 0 and ends the expression.
        terms[k].m_more = k < 3 ? 1 : 0;
    }
    // The new expression takes the old one's place: its slot, its
    // instruction offset and its optimizer record stay.
    list->replace(i, terms, 4);
}

void va_offinf_size_chg(SCT_SUB_OPT* first, uint32_t offset, uint32_t n) {
    if (!first) return;
    for (auto* r = reinterpret_cast<OFFINF_VN*>(first->sub_opt_offinftopp); r; r = r->nexttblp) {
        oc_poll();
        // Deleted records may still carry an offset that matches, so they are passed over.
        if (r->off_inf & OFFVN_DEL_ON) continue;
        if (oc_obtoseoff_byPos(r->objfil_posp, r->obsecsub_posp, r->secoffset) != offset) continue;
        // The old code has to be cleared first, since the new one is OR-ed in. Lengths 4, 6, 8 and
        // 10 become 0, 1, 2 and 3 in bits 16 and 17; for 4 the cleared field is already right.
        r->off_bra_kind &= ~kBitBranchLength;
        switch (n) {
        case 4: break;
        case 6: r->off_bra_kind |= 0x10000; break;
        case 8: r->off_bra_kind |= 0x20000; break;
        case 10: r->off_bra_kind |= 0x30000; break;
        default: oc_internal("8310", kSource, __LINE__, "Instruction size is not correct", ""); break;
        }
        return;
    }
}

// --- The walk and the rewrite.

void va_objchg(const OTPassContext& cx, OCRelPos q, CMPosition f, uint16_t k) {
    uint32_t index = 0;
    if (!relocationAt(cx, q, index)) return;
    OBRelocationList* list = relocations(cx);
    const OBRelocation rel = list->get(index);
    CMPosition p = rel.piece();
    if (!p) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    OBSectionSub* u = OBSectionSubList::at(p);
    OBObject* b = u ? u->m_object : nullptr;
    if (!b) {
        oc_internal("8311", kSource, __LINE__, "OBObject Class is not Exist", "va_objchg");
        return;
    }
    const uint32_t top = list->getInstructionTop(index);
    const uint32_t size = b->getSize();
    // Reads at most 14 bytes and fewer at the end of the piece: with size 0x20 and top 0x1A it
    // takes 6. The comparison comes first because size - top would wrap for a top beyond the end.
    const uint32_t n = top < size ? (size - top < 14 ? size - top : 14) : 0;
    uint8_t bytes[14] = {};
    if (n == 0 || !b->getAt(top, bytes, n)) {
        oc_internal("8310", kSource, __LINE__, "OBJECT Code is not Correct", "va_objchg");
        return;
    }
    PSDTBL t{};
    // The decoded operands live on this stack frame, so t must not be kept beyond the call.
    EA_TBL_VN operands[2]{};
    t.psd_eatbl[0] = &operands[0];
    t.psd_eatbl[1] = &operands[1];
    const uint16_t length = oc_obtopse(cx, n, bytes, f, p, top, &t);
    if (length == 0xFFFF) {
        oc_internal("8310", kSource, __LINE__, "OBJECT Code is not Correct", "va_objchg");
        return;
    }
    const bool vnq = isVnq(cx);
    if (vnq) {
        // The operands' own relocations, as the VNQ decoder found them by
        // their fields.
        if (OTOCChangeObjNQ* codec = cx.tables.m_nqCodec) {
            codec->setRelPos(p, top, &t);
            t.psd_relinfo = codec->getRelInfo(top, t.psd_rel_posp, t.psd_rel_posp2);
        }
    }
    // Without a relocated operand there is no address to rewrite. On VNQ the relocation may sit in
    // the second slot alone.
    if (!t.psd_rel_posp && !(vnq && t.psd_rel_posp2)) {
        oc_internal("8310", kSource, __LINE__, "PSDTBL is not Correct", "va_objchg");
        return;
    }
    CODCH c{};
    // On success this has already given the relocation its new type and offset, so the updates
    // below must follow.
    if (!(vnq ? chooseNq(cx, &t, q, k, u, c) : chooseVn(cx, &t, q, k, top, c))) return;
    // The updates share this record, and the two lengths tell by how much the code shrinks. It
    // must be complete before the first of them runs.
    c.chg_old_sz = length;
    c.chg_flg = COD_CHG;
    c.chg_ob_off = top;
    c.obf_pos = f;
    c.chg_rel_posp = q;
    oc_Update_OR_AL_INF(cx.tables, f, p, top, &c);
    oc_update_offset(cx, f, p, top, &c);
    oc_basicblupdate(cx.tables, f, p, top, &c);
    oc_update_symoff(cx, f, p, top, &c);
    oc_codechg_obj(cx, p, b, &c);
    oc_update_secsub(cx, f, p, &c);
    oc_update_debug(cx, f, p, top, &c, 0);
}

// Walks the relocations and rewrites the accesses to one placed variable. It depends on the flag
// that va_set_abs8 or va_set_abs16 left in ref_sctinf; an entry without either is an error.
void va_prg_chg(const OTPassContext& cx, const REFCNT* e) {
    uint16_t k0;
    if (e->ref_sctinf & REF_ABS8) {
        k0 = 1;
    } else if (e->ref_sctinf & REF_ABS16) {
        k0 = 2;
    } else {
        oc_internal("8302", kSource, __LINE__, "REFCNT is not Correct", "va_prg_chg");
        return;
    }
    const OBSymbol* s = OBSymbolList::at(e->ref_symtbl_posp);
    if (!s) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    const char* name = OBSymbolList::nameOf(e->ref_symtbl_posp);
    const SYM_OPT* o = oc_getSymOpt_bySymPos(e->ref_symtbl_posp, 1, "va_prg_chg-1");
    if (!o) return;
    const bool isStatic = (o->sym_opt_attr & (SYM_STATIC | SYM_VARIABLE)) == (SYM_STATIC | SYM_VARIABLE);
    const bool vnq = isVnq(cx);
    OBRelocationList* list = relocations(cx);
    if (!list) return;
    // The index stays valid across a rewrite, because va_rel_sbr_chg puts its expression into the
    // slot of the old relocation.
    for (uint32_t i = 0; i < list->getCount(); ++i) {
        oc_poll();
        const OCRelPos q = oc_relPosAt(cx, i);
        const auto* ro = static_cast<const REL_OPT*>(list->getOptimizeInfo(i));
        // Most work is avoided here: a relocation without one of the two access marks is dropped
        // before the symbol lookups.
        if (!ro || !(ro->rel_opt_accinf & (ABS8_CNT | SABS_CNT))) continue;
        const OBRelocation r = list->get(i);
        if (r.termCount() == 0) continue;
        const OBRelocationTerm term = r.term(0);
        if (term.m_type == R_VN3_BPOS || !term.m_symbol) continue;
        const OBSymbol* rs = OBSymbolList::at(term.m_symbol);
        if (!rs || oc_CheckSymbol(rs, 0x80)) continue;
        const char* rname = OBSymbolList::nameOf(term.m_symbol);
        if (!name || !rname || std::strcmp(name, rname) != 0) continue;
        const CMPosition chain = rs->m_link.get();
        // An equal name is not enough. A symbol with a link must lead to this variable's position,
        // and one without a link must be the very same symbol.
        if (chain ? chain != e->ref_symtbl_posp : rs != s) continue;
        const SYM_OPT* ro2 = oc_getSymOpt_bySymbol(rs, 0, "va_prg_chg-3");
        // Static variables in different object files may share a name, so the reference has to
        // come from the variable's own file.
        if (!ro2 || (isStatic && ro2->objfil_posp != o->objfil_posp)) continue;
        const CMPosition piecePos = r.piece();
        if (!piecePos) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return;
        }
        const OBSectionSub* piece = OBSectionSubList::at(piecePos);
        if (!piece || oc_CheckSub(piece, 0x0F)) continue;
        // Code that belongs to a symbol marked SYM_VAR_FORBID keeps its accesses as they are.
        if (const OBSymbol* owner = OBSymbolList::at(oc_Search_Target_Symbol(cx, piece, term.m_offset))) {
            const SYM_OPT* oo = oc_getSymOpt_bySymbol(owner, 0, "va_prg_chg-4");
            if (oo && (oo->sym_opt_forbid & SYM_VAR_FORBID)) continue;
        }
        const uint32_t top = list->getInstructionTop(i);
        const SCT_SUB_OPT* cr = oc_getSymOpt_bySubOffset(cx.tables, nullptr, piece, top, 0, "va_prg_chg-2");
        if (!cr || (cr->sub_opt_inf & 0x25) || (cr->sub_opt_sctinf & 0x0800)) continue;
        if (!cr->sub_opt_objfil_posp) {
            oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
            return;
        }
        const OBObjectFile* file = OBObjectFileList::at(cr->sub_opt_objfil_posp);
        if (!file || oc_CheckObf(file, 1)) continue;
        const MDL_OPT* m = oc_getMdlOpt(file);
        if (!m || (m->mdl_inf & MDL_DEL_ON) || !(m->mdl_inf & MDL_IOPINC)) continue;
        const SCT_SUB_OPT* own =
            oc_getSymOpt_bySubOffset(cx.tables, cr->sub_opt_objfil_posp, piece, top, 0, "va_prg_chg-5");
        if (own && oc_check_entry(cx, own, top)) continue;
        // Starts from the variable's own form for each access, so a fallback to 16 bits for one
        // does not affect the next.
        uint16_t k = k0;
        if (term.m_addend != 0) {
            // The access reaches the variable's address plus the addend, and that place decides.
            // With the window at 0xFFFF00, a variable at 0xFFFF10 and an addend of -0x20 reach
            // 0xFFFEF0, which is outside the window but in the upper 16-bit range, so k becomes 2.
            const uint32_t x = oc_offset_to_abs(cx, s->m_piece.get(), s->m_value) + uint32_t(term.m_addend);
            const int c = va_area_kind(cx, x);
            if (k0 == 1) {
                if (c == 2) k = 2;
                else if (c != 1) continue;
            } else if (vnq) {
                // On VNQ the sbr window can lie outside 16-bit reach, so a result of 1 does not
                // settle the question and the 16-bit range is asked for separately. Elsewhere the
                // window is the top page, and 1 is accepted as it is.
                if (c == 1 ? va_area16_kind(cx, x) != 2 : c != 2) continue;
            } else if (c != 1 && c != 2) {
                continue;
            }
        }
        va_objchg(cx, q, cr->sub_opt_objfil_posp, k);
    }
}
