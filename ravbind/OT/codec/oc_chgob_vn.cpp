// The VN changers and the two directions of the VN codec.  A changer serves
// one or a few operation codes: it checks the entry, classifies its operands
// and names the template of the form by its operation, size, operand kinds,
// length and quick value; where two templates share all of that they differ
// in the model (the row whose mask covers the link's is taken) or are the
// numbered variants of one form (control register 0 or 1, the register count
// of a multiple load).  The encoder fills the chosen template's fields; the
// decoder sizes the code and finds the template whose fixed bits it carries.
#include <cstring>

#include "OT/codec/oc_chgob_vn.h"
#include "OT/setup/oc_serch.h"

namespace {

const char kSource[] = "OT/oc_chgob_vn";

bool vn3(uint32_t cpumod) { return (cpumod & (CPUMOD_VN3L | CPUMOD_VN3)) != 0; }
bool vns(uint32_t cpumod) { return (cpumod & (CPUMOD_VNS6 | CPUMOD_VNS2)) != 0; }
bool vns6(uint32_t cpumod) { return (cpumod & CPUMOD_VNS6) != 0; }
bool vn3h(uint32_t cpumod) { return (cpumod & CPUMOD_VN3H) != 0; }

const EA_TBL_VN* ea(const PSDTBL* t, int i) {
    return i < t->psd_eacnt ? static_cast<const EA_TBL_VN*>(t->psd_eatbl[i]) : nullptr;
}
uint16_t kind(const PSDTBL* t, int i) {
    const EA_TBL_VN* e = ea(t, i);
    return e ? e->ea_type : 0;
}
uint8_t cls(const EA_TBL_VN* e) { return e ? e->ea_reg & 0xF8 : 0; }
bool isB(const EA_TBL_VN* e) { return cls(e) == VNR_BH || cls(e) == VNR_BL; }

void fail(const char* changer, const char* text) { oc_internal("8962", kSource, __LINE__, changer, text); }

// The template named by the form; a form whose row is not held leaves the
// buffer zero.
struct Want {
    uint16_t op;
    uint8_t size;
    uint16_t k1, k2;
    uint8_t len;
    uint32_t quick = 0;
    int variant = 0;
};

void pick(uint32_t cpumod, const Want& w, OBJTMPL_VN* buffer) {
    std::memset(buffer, 0, sizeof *buffer);
    const OBJTMPL_VN* chosen = nullptr;
    bool chosenCovers = false;
    const uint8_t* code = nullptr;
    int variant = -1;
    for (size_t k = 0; k < oc_vn_objtmpl_cnt; ++k) {
        const OBJTMPL_VN& r = oc_vn_objtmpl[k];
        if (r.tm_op != w.op || r.tm_size != w.size || r.tm_eatype1 != w.k1 || r.tm_eatype2 != w.k2 ||
            r.tm_len != w.len || r.tm_quick != w.quick)
            continue;
        if (!code || std::memcmp(code, r.tm_code, r.tm_len) != 0) {
            code = r.tm_code;
            ++variant;
        }
        if (variant != w.variant) continue;
        // Of the model split, the row whose mask covers the model; failing
        // that the first, which the encoder then refuses.
        bool covers = !(cpumod & CPUMOD_VN & ~r.tm_cpu);
        if (!chosen || (covers && !chosenCovers)) {
            chosen = &r;
            chosenCovers = covers;
        }
    }
    if (chosen) *buffer = *chosen;
}

// The common check of an entry: non-null and of an operation the changer
// serves.
bool entry(const PSDTBL* t, const char* name, bool served) {
    if (!t || !served) {
        fail(name, "invalid parameter");
        return false;
    }
    return true;
}

bool between(uint16_t op, uint16_t lo, uint16_t hi) { return op >= lo && op <= hi; }

// Register-to-register and immediate forms of the arithmetic and logic
// operations: lengths by size (byte, word, long) of each kind pair.
struct ArithForms {
    uint8_t rr[3];   // 0: no form
    uint8_t imm[3];
    bool wordImmOnVn3;  // the word immediate exists on VN/3 too
    bool wordOnVn3;     // the word register form exists on VN/3
};

void arith(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b, const char* name, const ArithForms& f) {
    int form;
    if (kind(t, 0) == VNEA_REG && kind(t, 1) == VNEA_REG) {
        form = oc_vnform_rn_rn(cpumod, t);
        int size = form == 1 ? 0 : form == 2 ? 1 : form == 3 ? 2 : -1;
        if (size < 0 || !f.rr[size] || (size == 1 && !f.wordOnVn3 && vn3(cpumod))) return fail(name, "oc_chgob_vn");
        return pick(cpumod, {t->psd_op, uint8_t(size == 0 ? 1 : size == 1 ? 2 : 4), VNEA_REG, VNEA_REG, f.rr[size]}, b);
    }
    if (kind(t, 0) == VNEA_IMM && kind(t, 1) == VNEA_REG) {
        form = oc_vnform_imm_rn(cpumod, t);
        int size = form - 1;
        if (form < 1 || !f.imm[size]) return fail(name, "oc_chgob_vn");
        if (vn3(cpumod) && (size == 2 || (size == 1 && !f.wordImmOnVn3) || (size == 1 && !f.wordOnVn3)))
            return fail(name, "oc_chgob_vn");
        return pick(cpumod,
                    {t->psd_op,
                     uint8_t(size == 0   ? 1
                             : size == 1 ? 2
                                         : 4),
                     VNEA_IMM, VNEA_REG, f.imm[size]},
                    b);
    }
    fail(name, "oc_chgob_vn");
}

// A single register by size: lengths of byte, word and long (0: none); on
// VN/3 the forms from refusedFrom on (2 word, 3 long, 4 none) are refused.
void single(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b, const char* name, const uint8_t (&len)[3],
            int refusedFrom) {
    int form = oc_vnform_rn(cpumod, t);
    if (form < 1 || !len[form - 1] || (form >= refusedFrom && vn3(cpumod))) return fail(name, "oc_chgob_vn");
    pick(cpumod, {t->psd_op, uint8_t(form == 1 ? 1 : form == 2 ? 2 : 4), VNEA_REG, 0, len[form - 1]}, b);
}

// The length of an absolute bit-operation form by the address width.
uint8_t bitAbsLength(int form) { return form == 1 ? 4 : form == 2 ? 6 : form == 3 ? 8 : 0; }

void bitOperation(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b, const char* name, bool registerNumber) {
    if (t->psd_size != 1) return fail(name, "invalid parameter");
    uint16_t k1 = kind(t, 0), k2 = kind(t, 1);
    if (k1 == VNEA_IMM) {
        if (k2 == VNEA_REG || k2 == VNEA_IND) {
            int form = oc_vnform_bit_rn(cpumod, t);
            if (form < 1) return fail(name, "oc_chgob_vn");
            return pick(cpumod, {t->psd_op, 1, k1, k2, uint8_t(form == 1 ? 2 : 4)}, b);
        }
        if (k2 == VNEA_ABS) {
            int form = oc_vnform_bit_abs(cpumod, t);
            if (form < 1) return fail(name, "oc_chgob_vn");
            return pick(cpumod, {t->psd_op, 1, k1, k2, bitAbsLength(form)}, b);
        }
    } else if (registerNumber && k1 == VNEA_REG && isB(ea(t, 0))) {
        const EA_TBL_VN* d = ea(t, 1);
        if (k2 == VNEA_REG && isB(d)) return pick(cpumod, {t->psd_op, 1, k1, k2, 2}, b);
        if (k2 == VNEA_IND && (cls(d) == VNR_L || cls(d) == VNR_W)) return pick(cpumod, {t->psd_op, 1, k1, k2, 4}, b);
        if (k2 == VNEA_ABS) {
            int form = d->ea_width == VNW_8                   ? 1
                       : d->ea_width == VNW_16 && vns(cpumod) ? 2
                       : d->ea_width == VNW_32 && vns(cpumod) ? 3
                                                              : 0;
            if (form) return pick(cpumod, {t->psd_op, 1, k1, k2, bitAbsLength(form)}, b);
        }
    }
    fail(name, "oc_chgob_vn");
}

// The moves of one size: the lengths of each form, by the classifier's form
// number relative to the first form of the size.
struct MoveForms {
    uint8_t size;
    int regForm;  // the form of rn_rn, ind, postinc, imm, predec of the size
    int absFirst, absLast;    // the absolute forms of the size
    int dispFirst, dispLast;  // the displacement forms
    uint8_t rr, ind, imm;     // lengths
    uint8_t absLen[4];        // by absolute form - absFirst
    uint8_t dispLen[3];       // by displacement form - dispFirst
};

void move(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b, const char* name, const MoveForms& m) {
    if (t->psd_op != VNOP_MOV) return fail(name, "invalid parameter");
    uint16_t k1 = kind(t, 0), k2 = kind(t, 1);
    auto want = [&](uint8_t len) { pick(cpumod, {VNOP_MOV, m.size, k1, k2, len}, b); };
    auto absolute = [&](int form) {
        if (form < m.absFirst || form > m.absLast) return fail(name, "oc_chgob_vn");
        want(m.absLen[form - m.absFirst]);
    };
    auto displacement = [&](int form) {
        if (form < m.dispFirst || form > m.dispLast) return fail(name, "oc_chgob_vn");
        want(m.dispLen[form - m.dispFirst]);
    };
    if (k2 == VNEA_REG) {
        switch (k1) {
            case VNEA_REG:
                return oc_vnform_rn_rn(cpumod, t) == m.regForm ? want(m.rr) : fail(name, "oc_chgob_vn");
            case VNEA_IND:
                return oc_vnform_ind_rn(cpumod, t) == m.regForm ? want(m.ind) : fail(name, "oc_chgob_vn");
            case VNEA_POSTINC:
                return oc_vnform_postinc_rn(cpumod, t) == m.regForm ? want(m.ind) : fail(name, "oc_chgob_vn");
            case VNEA_IMM:
                return oc_vnform_imm_rn(cpumod, t) == m.regForm ? want(m.imm) : fail(name, "oc_chgob_vn");
            case VNEA_ABS:
                return absolute(oc_vnform_abs_rn(cpumod, t));
            case VNEA_DISP:
                return displacement(oc_vnform_disp_rn(cpumod, t));
            default:
                return fail(name, "oc_chgob_vn");
        }
    }
    if (k1 != VNEA_REG) return fail(name, "oc_chgob_vn");
    switch (k2) {
        case VNEA_IND:
            return oc_vnform_rn_ind(cpumod, t) == m.regForm ? want(m.ind) : fail(name, "oc_chgob_vn");
        case VNEA_PREDEC:
            return oc_vnform_rn_predec(cpumod, t) == m.regForm ? want(m.ind) : fail(name, "oc_chgob_vn");
        case VNEA_ABS:
            return absolute(oc_vnform_rn_abs(cpumod, t));
        case VNEA_DISP:
            return displacement(oc_vnform_rn_disp(cpumod, t));
        default:
            return fail(name, "oc_chgob_vn");
    }
}

const MoveForms kMoveB{1, 1, 1, 4, 1, 3, 2, 2, 2, {2, 4, 6, 6}, {4, 8, 8}};
const MoveForms kMoveW{2, 2, 5, 7, 4, 6, 2, 2, 4, {4, 6, 6, 0}, {4, 8, 8}};
const MoveForms kMoveL{4, 3, 8, 10, 7, 9, 2, 4, 6, {6, 8, 8, 0}, {6, 10, 10}};

// Control-register loads (toCr) and stores: the form and its length.
void controlRegister(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b, const char* name, bool toCr) {
    const int crIndex = toCr ? 1 : 0, other = toCr ? 0 : 1;
    if (kind(t, crIndex) != VNEA_CREG) return fail(name, "oc_chgob_vn");
    uint16_t k1 = kind(t, 0), k2 = kind(t, 1), memory = kind(t, other);
    auto want = [&](uint8_t size, uint8_t len, int variant) {
        pick(cpumod, {t->psd_op, size, k1, k2, len, 0, variant}, b);
    };
    int form = -1;
    switch (memory) {
    case VNEA_IMM:
        if (!toCr) break;
        form = oc_vnform_imm_cr(cpumod, t);
        if (form == 1 || form == 2) return want(1, form == 1 ? 2 : 4, 0);
        break;
    case VNEA_REG:
        form = toCr ? oc_vnform_rn_cr(cpumod, t) : oc_vnform_cr_rn(cpumod, t);
        if (form == 1 || form == 2) return want(1, 2, form - 1);
        break;
    case VNEA_IND: case VNEA_POSTINC: case VNEA_PREDEC:
        if (memory == VNEA_IND)
            form = toCr ? oc_vnform_ind_cr(cpumod, t) : oc_vnform_cr_ind(cpumod, t);
        else if (memory == VNEA_POSTINC && toCr)
            form = oc_vnform_postinc_cr(cpumod, t);
        else if (memory == VNEA_PREDEC && !toCr)
            form = oc_vnform_cr_predec(cpumod, t);
        if (form == 1 || form == 2) return want(2, 4, form - 1);
        break;
    case VNEA_ABS:
        form = toCr ? oc_vnform_abs_cr(cpumod, t) : oc_vnform_cr_abs(cpumod, t);
        if (form >= 1) return want(2, form == 1 || form == 4 ? 6 : 8, form >= 4 ? 1 : 0);
        break;
    case VNEA_DISP:
        form = toCr ? oc_vnform_disp_cr(cpumod, t) : oc_vnform_cr_disp(cpumod, t);
        if (form >= 1) return want(2, form == 1 || form == 4 ? 6 : 10, form >= 4 ? 1 : 0);
        break;
    default: break;
    }
    fail(name, "oc_chgob_vn");
}

// The quick add and subtract: #1 and #2 on the model's register, #4 on a
// long register of the later models.
void quick(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b, const char* name) {
    int form = oc_vnform_quick_rn(cpumod, t);
    uint32_t value = 0;
    if ((form == 1 || form == 4) && vn3(cpumod)) value = form == 1 ? 1 : 2;
    if ((form == 2 || form == 5) && !vn3(cpumod)) value = form == 2 ? 1 : 2;
    if (form == 6) value = 4;
    if (!value) return fail(name, "oc_chgob_vn");
    pick(cpumod, {t->psd_op, 8, VNEA_IMM, VNEA_REG, 2, value}, b);
}

void incdec(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b, const char* name) {
    if (t->psd_size == 1) {
        if (t->psd_eacnt == 1 && oc_vnform_rn(cpumod, t) == 1) return pick(cpumod, {t->psd_op, 1, VNEA_REG, 0, 2}, b);
        return fail(name, "oc_chgob_vn");
    }
    if (vn3(cpumod)) return fail(name, "oc_chgob_vn");
    int form = oc_vnform_quick_rn(cpumod, t);
    if (form != 1 && form != 2 && form != 4 && form != 5) return fail(name, "oc_chgob_vn");
    pick(cpumod, {t->psd_op, uint8_t(t->psd_size), VNEA_IMM, VNEA_REG, 2, uint32_t(form <= 2 ? 1 : 2)}, b);
}

void shift(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b, const char* name) {
    if (t->psd_eacnt == 1) return single(cpumod, t, b, name, {2, 2, 2}, 2);
    int form = oc_vnform_quick_rn(cpumod, t);
    if (form < 3 || form > 5 || !vns(cpumod)) return fail(name, "oc_chgob_vn");
    pick(cpumod, {t->psd_op, uint8_t(form == 3 ? 1 : form == 4 ? 2 : 4), VNEA_IMM, VNEA_REG, 2, 2}, b);
}

// The register-list variant of a list mask (two, three or four registers).
int listVariant(uint8_t mask) {
    switch (mask) {
    case 3: case 12: case 48: case 192: return 0;
    case 7: case 112: return 1;
    case 15: case 240: return 2;
    default: return -1;
    }
}
bool stackPointer(const EA_TBL_VN* e) { return e && e->ea_reg == (VNR_L | 7); }

}  // namespace

void oc_chgobjadd_vn(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (entry(t, "oc_chgobjadd_vn()", t && t->psd_op == 0))
        arith(cpumod, t, b, "oc_chgobjadd_vn()", {{2, 2, 2}, {2, 4, 6}, false, true});
}
void oc_chgobjsub_vn(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (!entry(t, "oc_chgobjsub_vn()", t && t->psd_op == 79)) return;
    if (kind(t, 0) == VNEA_IMM && vn3(cpumod)) return fail("oc_chgobjsub_vn()", "oc_chgob_vn");
    arith(cpumod, t, b, "oc_chgobjsub_vn()", {{2, 2, 2}, {0, 4, 6}, false, true});
}
void oc_chgobjcmp(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (entry(t, "oc_chgobjcmp()", t && t->psd_op == 37))
        arith(cpumod, t, b, "oc_chgobjcmp()", {{2, 2, 2}, {2, 4, 6}, true, true});
}
static void logic(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b, const char* name, uint16_t op) {
    if (entry(t, name, t && t->psd_op == op)) arith(cpumod, t, b, name, {{2, 2, 4}, {2, 4, 6}, false, false});
}
void oc_chgobjand_vn(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) { logic(cpumod, t, b, "oc_chgobjand_vn()", 3); }
void oc_chgobjor_vn(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) { logic(cpumod, t, b, "oc_chgobjor_vn()", 61); }
void oc_chgobjxor_vn(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) { logic(cpumod, t, b, "oc_chgobjxor_vn()", 84); }
static void extended(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b, const char* name, uint16_t op) {
    if (!entry(t, name, t && t->psd_op == op)) return;
    if (kind(t, 0) == VNEA_REG && oc_vnform_rn_rn(cpumod, t) == 1)
        return pick(cpumod, {op, 1, VNEA_REG, VNEA_REG, 2}, b);
    if (kind(t, 0) == VNEA_IMM && oc_vnform_imm_rn(cpumod, t) == 1)
        return pick(cpumod, {op, 1, VNEA_IMM, VNEA_REG, 2}, b);
    fail(name, "oc_chgob_vn");
}
void oc_chgobjaddx(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) { extended(cpumod, t, b, "oc_chgobjaddx()", 2); }
void oc_chgobjsubx(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) { extended(cpumod, t, b, "oc_chgobjsubx()", 81); }
void oc_chgobjadds(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (entry(t, "oc_chgobjadds()", t && t->psd_op == 1)) quick(cpumod, t, b, "oc_chgobjadds()");
}
void oc_chgobjsubs(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (entry(t, "oc_chgobjsubs()", t && t->psd_op == 80)) quick(cpumod, t, b, "oc_chgobjsubs()");
}
void oc_chgobjinc(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (entry(t, "oc_chgobjinc()", t && t->psd_op == 46)) incdec(cpumod, t, b, "oc_chgobjinc()");
}
void oc_chgobjdec(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (entry(t, "oc_chgobjdec()", t && t->psd_op == 40)) incdec(cpumod, t, b, "oc_chgobjdec()");
}
void oc_chgobjneg_vn(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (entry(t, "oc_chgobjneg_vn()", t && t->psd_op == 58)) single(cpumod, t, b, "oc_chgobjneg_vn()", {2, 2, 2}, 2);
}
void oc_chgobjnot_vn(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (entry(t, "oc_chgobjnot_vn()", t && t->psd_op == 60)) single(cpumod, t, b, "oc_chgobjnot_vn()", {2, 2, 2}, 2);
}
void oc_chgobjext(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (!entry(t, "oc_chgobjext()", t && (t->psd_op == 44 || t->psd_op == 45))) return;
    if (vn3(cpumod)) return fail("oc_chgobjext()", "oc_chgob_vn");
    single(cpumod, t, b, "oc_chgobjext()", {0, 2, 2}, 4);
}
void oc_chgobjda(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (entry(t, "oc_chgobjda()", t && (t->psd_op == 38 || t->psd_op == 39)))
        single(cpumod, t, b, "oc_chgobjda()", {2, 0, 0}, 4);
}
void oc_chgobjrot(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (entry(t, "oc_chgobjrot()", t && between(t->psd_op, 65, 68))) shift(cpumod, t, b, "oc_chgobjrot()");
}
void oc_chgobjshal_vn(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (entry(t, "oc_chgobjshal_vn()", t && between(t->psd_op, 71, 74))) shift(cpumod, t, b, "oc_chgobjshal_vn()");
}
static void multiply(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b, const char* name, uint16_t shortOp,
                     uint16_t longOp) {
    if (!entry(t, name, t && (t->psd_op == shortOp || t->psd_op == longOp))) return;
    int form = oc_vnform_rn_rn(cpumod, t);
    if (form != 4 && form != 5) return fail(name, "oc_chgob_vn");
    pick(cpumod, {t->psd_op, uint8_t(form == 4 ? 1 : 2), VNEA_REG, VNEA_REG, uint8_t(t->psd_op == shortOp ? 2 : 4)}, b);
}
void oc_chgobjdivx(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    multiply(cpumod, t, b, "oc_chgobjdivx()", 42, 41);
}
void oc_chgobjmulx(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    multiply(cpumod, t, b, "oc_chgobjmulx()", 57, 56);
}
void oc_chgobjmovb(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (entry(t, "oc_chgobjmovb()", t && t->psd_op == VNOP_MOV)) move(cpumod, t, b, "oc_chgobjmovb()", kMoveB);
}
void oc_chgobjmovw(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (entry(t, "oc_chgobjmovw()", t && t->psd_op == VNOP_MOV)) move(cpumod, t, b, "oc_chgobjmovw()", kMoveW);
}
void oc_chgobjmovl(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (!entry(t, "oc_chgobjmovl()", t && t->psd_op == VNOP_MOV)) return;
    if (vn3(cpumod)) return fail("oc_chgobjmovl()", "oc_chgob_vn");
    move(cpumod, t, b, "oc_chgobjmovl()", kMoveL);
}
void oc_chgobjmov_(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (!entry(t, "oc_chgobjmov_()", t && (t->psd_op == 54 || t->psd_op == 55) && t->psd_size == 1)) return;
    int form = t->psd_op == 54 ? oc_vnform_abs_rn(cpumod, t) : oc_vnform_rn_abs(cpumod, t);
    if (form != 2) return fail("oc_chgobjmov_()", "oc_chgob_vn");
    pick(cpumod, {t->psd_op, 1, kind(t, 0), kind(t, 1), 4}, b);
}
void oc_chgobjpopu(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (entry(t, "oc_chgobjpopu()", t && (t->psd_op == 63 || t->psd_op == 64)))
        single(cpumod, t, b, "oc_chgobjpopu()", {0, 2, 4}, 3);
}
void oc_chgobjldm(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (!entry(t, "oc_chgobjldm()", t && t->psd_op == 50 && vns(cpumod))) return;
    const EA_TBL_VN *a = ea(t, 0), *l = ea(t, 1);
    int variant = l && l->ea_type == VNEA_RLIST ? listVariant(l->ea_reglist) : -1;
    if (!a || a->ea_type != VNEA_POSTINC || !stackPointer(a) || variant < 0) return fail("oc_chgobjldm()", "oc_chgob_vn");
    pick(cpumod, {50, 4, VNEA_POSTINC, VNEA_RLIST, 4, 0, variant}, b);
}
void oc_chgobjstm(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (!entry(t, "oc_chgobjstm()", t && t->psd_op == 77 && vns(cpumod))) return;
    const EA_TBL_VN *l = ea(t, 0), *a = ea(t, 1);
    int variant = l && l->ea_type == VNEA_RLIST ? listVariant(l->ea_reglist) : -1;
    if (!a || a->ea_type != VNEA_PREDEC || !stackPointer(a) || variant < 0) return fail("oc_chgobjstm()", "oc_chgob_vn");
    pick(cpumod, {77, 4, VNEA_RLIST, VNEA_PREDEC, 4, 0, variant}, b);
}
void oc_chgobjldc_vn(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (entry(t, "oc_chgobjldc_vn()", t && t->psd_op == 49)) controlRegister(cpumod, t, b, "oc_chgobjldc_vn()", true);
}
void oc_chgobjstc_vn(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (entry(t, "oc_chgobjstc_vn()", t && t->psd_op == 76)) controlRegister(cpumod, t, b, "oc_chgobjstc_vn()", false);
}
static void macRegister(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b, const char* name, uint16_t op) {
    if (!entry(t, name, t && t->psd_op == op && vns6(cpumod))) return;
    int form = op == 51 ? oc_vnform_rn_cr(cpumod, t) : oc_vnform_cr_rn(cpumod, t);
    if (form != 3 && form != 4) return fail(name, "oc_chgob_vn");
    pick(cpumod, {op, 4, kind(t, 0), kind(t, 1), 2, 0, form - 3}, b);
}
void oc_chgobjldmac(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    macRegister(cpumod, t, b, "oc_chgobjldmac()", 51);
}
void oc_chgobjstmac(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    macRegister(cpumod, t, b, "oc_chgobjstmac()", 78);
}
static void ccrImmediate(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b, const char* name, bool served) {
    if (!entry(t, name, served && t->psd_size == 1)) return;
    int form = oc_vnform_imm_cr(cpumod, t);
    if (form != 1 && form != 2) return fail(name, "invalid pattern");
    pick(cpumod, {t->psd_op, 1, VNEA_IMM, VNEA_CREG, uint8_t(form == 1 ? 2 : 4)}, b);
}
void oc_chgobjandc(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    ccrImmediate(cpumod, t, b, "oc_chgobjandc()", t && t->psd_op == 4);
}
void oc_chgobjorc(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    ccrImmediate(cpumod, t, b, "oc_chgobjorc()", t && (t->psd_op == 62 || t->psd_op == 85));
}
#define VN_BIT_CHANGER(fn, opA, opB, registerNumber)                             \
    void fn(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {                   \
        if (entry(t, #fn "()", t && (t->psd_op == (opA) || t->psd_op == (opB)))) \
            bitOperation(cpumod, t, b, #fn "()", registerNumber);                \
    }
VN_BIT_CHANGER(oc_chgobjband, 5, 23, false)
VN_BIT_CHANGER(oc_chgobjbld, 24, 28, false)
VN_BIT_CHANGER(oc_chgobjbor, 25, 30, false)
VN_BIT_CHANGER(oc_chgobjbst, 26, 33, false)
VN_BIT_CHANGER(oc_chgobjbxor, 27, 35, false)
VN_BIT_CHANGER(oc_chgobjbclr, 22, 22, true)
VN_BIT_CHANGER(oc_chgobjbnot, 29, 29, true)
VN_BIT_CHANGER(oc_chgobjbset, 31, 31, true)
VN_BIT_CHANGER(oc_chgobjbtst, 34, 34, true)
#undef VN_BIT_CHANGER
void oc_chgobjbcc(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (!entry(t, "oc_chgobjbcc()", t && between(t->psd_op, VNOP_BRA, VNOP_BLE))) return;
    int form = oc_vnform_pcrel(cpumod, t);
    if (form != 1 && form != 2) return fail("oc_chgobjbcc()", "invalid pattern");
    const OBJTMPL_VN* r = oc_vn_bcctmpl[(form == 1 ? 0 : 16) + t->psd_op - VNOP_BRA];
    std::memset(b, 0, sizeof *b);
    if (r) *b = *r;
}
void oc_chgobjbsr_vn(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (!entry(t, "oc_chgobjbsr_vn()", t && t->psd_op == VNOP_BSR)) return;
    int form = oc_vnform_pcrel(cpumod, t);
    if (form != 1 && form != 2) return fail("oc_chgobjbsr_vn()", "oc_chgob_vn");
    pick(cpumod, {VNOP_BSR, 0, VNEA_PCREL, 0, uint8_t(form == 1 ? 2 : 4)}, b);
}
void oc_chgobjj(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (!entry(t, "oc_chgobjj()", t && (t->psd_op == VNOP_JMP || t->psd_op == VNOP_JSR))) return;
    const EA_TBL_VN* a = ea(t, 0);
    uint16_t k = kind(t, 0);
    if (k == VNEA_IND && (cls(a) == VNR_L || cls(a) == VNR_W)) return pick(cpumod, {t->psd_op, 0, k, 0, 2}, b);
    if (k == VNEA_MEMIND && a->ea_width == VNW_8) return pick(cpumod, {t->psd_op, 0, k, 0, 2}, b);
    if (k == VNEA_ABS && (a->ea_width == VNW_16 || (!vn3(cpumod) && a->ea_width == VNW_24)))
        return pick(cpumod, {t->psd_op, 0, k, 0, 4}, b);
    fail("oc_chgobjj()", "oc_chgob_vn");
}
void oc_chgobjeepmov(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (!entry(t, "oc_chgobjeepmov()", t && t->psd_op == 43)) return;
    if (t->psd_size != 1 && (t->psd_size != 2 || vn3(cpumod))) return fail("oc_chgobjeepmov()", "oc_chgob_vn");
    pick(cpumod, {43, uint8_t(t->psd_size), 0, 0, 4}, b);
}
void oc_chgobjmac(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (!entry(t, "oc_chgobjmac()", t && t->psd_op == 52 && vns6(cpumod))) return;
    const EA_TBL_VN *a = ea(t, 0), *c = ea(t, 1);
    if (kind(t, 0) != VNEA_POSTINC || kind(t, 1) != VNEA_POSTINC || cls(a) != VNR_L || cls(c) != VNR_L)
        return fail("oc_chgobjmac()", "oc_chgob_vn");
    pick(cpumod, {52, uint8_t(t->psd_size), VNEA_POSTINC, VNEA_POSTINC, 4}, b);
}
void oc_chgobjtas(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (!entry(t, "oc_chgobjtas()", t && t->psd_op == 82 && t->psd_size == 1 && vns(cpumod))) return;
    if (kind(t, 0) != VNEA_IND || cls(ea(t, 0)) != VNR_L) return fail("oc_chgobjtas()", "oc_chgob_vn");
    pick(cpumod, {82, 1, VNEA_IND, 0, 4}, b);
}
void oc_chgobjtrapa_vn(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    if (!entry(t, "oc_chgobjtrapa_vn()", t && t->psd_op == 83 && !vn3(cpumod))) return;
    if (kind(t, 0) != VNEA_IMM || ea(t, 0)->ea_width != VNW_VECTOR) return fail("oc_chgobjtrapa_vn()", "oc_chgob_vn");
    pick(cpumod, {83, 0, VNEA_IMM, 0, 2, 2}, b);
}
void oc_chgobjnonea(uint32_t cpumod, const PSDTBL* t, OBJTMPL_VN* b) {
    bool served = t && (t->psd_op == 36 || t->psd_op == 59 || t->psd_op == 69 || t->psd_op == 70 || t->psd_op == 75);
    if (entry(t, "oc_chgobjnonea()", served)) pick(cpumod, {t->psd_op, 0, 0, 0, 2}, b);
}

OCChangerVN oc_changer_vn(uint16_t op, int8_t size) {
    static const OCChangerVN kByOp[86] = {
        oc_chgobjadd_vn,  oc_chgobjadds,  oc_chgobjaddx,    oc_chgobjand_vn, oc_chgobjandc,    // 0
        oc_chgobjband,    oc_chgobjbcc,   oc_chgobjbcc,     oc_chgobjbcc,    oc_chgobjbcc,     // 5
        oc_chgobjbcc,     oc_chgobjbcc,   oc_chgobjbcc,     oc_chgobjbcc,    oc_chgobjbcc,     // 10
        oc_chgobjbcc,     oc_chgobjbcc,   oc_chgobjbcc,     oc_chgobjbcc,    oc_chgobjbcc,     // 15
        oc_chgobjbcc,     oc_chgobjbcc,   oc_chgobjbclr,    oc_chgobjband,   oc_chgobjbld,     // 20
        oc_chgobjbor,     oc_chgobjbst,   oc_chgobjbxor,    oc_chgobjbld,    oc_chgobjbnot,    // 25
        oc_chgobjbor,     oc_chgobjbset,  oc_chgobjbsr_vn,  oc_chgobjbst,    oc_chgobjbtst,    // 30
        oc_chgobjbxor,    oc_chgobjnonea, oc_chgobjcmp,     oc_chgobjda,     oc_chgobjda,      // 35
        oc_chgobjdec,     oc_chgobjdivx,  oc_chgobjdivx,    oc_chgobjeepmov, oc_chgobjext,     // 40
        oc_chgobjext,     oc_chgobjinc,   oc_chgobjj,       oc_chgobjj,      oc_chgobjldc_vn,  // 45
        oc_chgobjldm,     oc_chgobjldmac, oc_chgobjmac,     nullptr,         oc_chgobjmov_,    // 50
        oc_chgobjmov_,    oc_chgobjmulx,  oc_chgobjmulx,    oc_chgobjneg_vn, oc_chgobjnonea,   // 55
        oc_chgobjnot_vn,  oc_chgobjor_vn, oc_chgobjorc,     oc_chgobjpopu,   oc_chgobjpopu,    // 60
        oc_chgobjrot,     oc_chgobjrot,   oc_chgobjrot,     oc_chgobjrot,    oc_chgobjnonea,   // 65
        oc_chgobjnonea,   oc_chgobjshal_vn, oc_chgobjshal_vn, oc_chgobjshal_vn, oc_chgobjshal_vn,  // 70
        oc_chgobjnonea,   oc_chgobjstc_vn, oc_chgobjstm,    oc_chgobjstmac,  oc_chgobjsub_vn,  // 75
        oc_chgobjsubs,    oc_chgobjsubx,  oc_chgobjtas,     oc_chgobjtrapa_vn, oc_chgobjxor_vn,  // 80
        oc_chgobjorc,                                                                          // 85
    };
    if (op > VNOP_LAST) return nullptr;
    if (op == VNOP_MOV) return size == 1 ? oc_chgobjmovb : size == 2 ? oc_chgobjmovw : size == 4 ? oc_chgobjmovl : nullptr;
    return kByOp[op];
}

namespace {

// The bits of a field in instruction order: put and get.
void putField(uint8_t* code, const EAFLD_VN& f, uint32_t value) {
    for (int k = 0; k < f.width; ++k) {
        int bit = (f.pos - 1) * 8 + f.bit + k;  // from the top of byte 1
        uint8_t mask = uint8_t(0x80 >> (bit % 8));
        if ((value >> (f.width - 1 - k)) & 1) code[bit / 8] |= mask;
        else code[bit / 8] &= uint8_t(~mask);
    }
}
uint32_t getField(const uint8_t* code, const EAFLD_VN& f) {
    uint32_t v = 0;
    for (int k = 0; k < f.width; ++k) {
        int bit = (f.pos - 1) * 8 + f.bit + k;
        v = (v << 1) | ((code[bit / 8] >> (7 - bit % 8)) & 1);
    }
    return v;
}

// The displacement of a template: from tm_dpos to the end.
EAFLD_VN displacementField(const OBJTMPL_VN& r) { return {r.tm_dpos, 0, uint8_t((r.tm_len - r.tm_dpos + 1) * 8), 0}; }

uint8_t registerField(const EA_TBL_VN& e, const EAFLD_VN& f) {
    uint8_t number = e.ea_reg & 7;
    if (f.width == 4 && (cls(&e) == VNR_BH || cls(&e) == VNR_E)) number |= 8;
    return number;
}

// Whether a kind has its register in the template's field.
bool hasRegister(uint16_t k) {
    return k == VNEA_REG || k == VNEA_IND || k == VNEA_PREDEC || k == VNEA_POSTINC || k == VNEA_DISP;
}

}  // namespace

uint16_t oc_chgobj_set_vn(const PSDTBL* t, const OBJTMPL_VN* r, OBJCODE* out) {
    std::memset(out->objdata, 0, sizeof out->objdata);
    std::memcpy(out->objdata, r->tm_code, r->tm_len);
    const EAFLD_VN* fields[2] = {r->tm_fld1, r->tm_fld2};
    for (uint32_t i = 0; i < r->tm_eacnt && i < 2; ++i) {
        const EA_TBL_VN& e = *static_cast<const EA_TBL_VN*>(t->psd_eatbl[i]);
        const EAFLD_VN& f = *fields[i];
        if (e.ea_type == VNEA_RLIST) {
            if (listVariant(e.ea_reglist) < 0) {
                oc_internal("8961", "OT/oc_chgob_vn", __LINE__, "oc_chgobj_set_vn()", "invalid register list");
                return 0xFFFF;
            }
            continue;
        }
        if (hasRegister(e.ea_type) && f.width) putField(out->objdata, f, registerField(e, f));
        if (e.ea_type == VNEA_DISP) {
            putField(out->objdata, displacementField(*r), uint32_t(e.ea_value));
        } else if (!hasRegister(e.ea_type) && f.width) {
            uint32_t value = uint32_t(e.ea_value);
            // A 24-bit address fills the low three bytes of a 32-bit field.
            if (e.ea_width == VNW_24 && f.width == 32) value &= 0xFFFFFF;
            putField(out->objdata, f, value);
        }
    }
    out->objlen = r->tm_len;
    return 0;
}

uint16_t oc_psetoob_vn(uint32_t cpumod, PSDTBL* t, OBJCODE* out) {
    if (!t || !out || t->psd_op > VNOP_LAST || oc_chkop_vn(cpumod, t) != 0) {
        oc_internal("8961", kSource, __LINE__, "oc_psetoob()", "invalid parameter");
        return 0xFFFF;
    }
    out->objlen = 0;
    OCChangerVN changer = oc_changer_vn(t->psd_op, t->psd_size);
    if (!changer) {
        oc_internal("8966", kSource, __LINE__, "oc_psetoob()", "psetblptr->psd_size is invalid");
        return 0xFFFF;
    }
    OBJTMPL_VN chosen{};
    changer(cpumod, t, &chosen);
    if (chosen.tm_len == 0) return 0xFFFF;  // a form this linker holds no row of
    if (cpumod & CPUMOD_VN & ~chosen.tm_cpu) {
        oc_internal("8952", kSource, __LINE__, "oc_psetoob()", "cpumod is invalid");
        return 0xFFFF;
    }
    return oc_chgobj_set_vn(t, &chosen, out);
}

namespace {

bool matches(const OBJTMPL_VN& r, const uint8_t* code) {
    uint8_t fixed[10];
    std::memset(fixed, 0xFF, sizeof fixed);
    const EAFLD_VN* fields[2] = {r.tm_fld1, r.tm_fld2};
    uint16_t kinds[2] = {r.tm_eatype1, r.tm_eatype2};
    for (int i = 0; i < 2; ++i) {
        if (fields[i]->width) putField(fixed, *fields[i], 0);
        if (kinds[i] == VNEA_DISP) putField(fixed, displacementField(r), 0);
    }
    for (int k = 0; k < r.tm_len; ++k)
        if ((code[k] & fixed[k]) != (r.tm_code[k] & fixed[k])) return false;
    return true;
}

int32_t signExtend(uint32_t value, int bits) {
    if (bits >= 32) return int32_t(value);
    uint32_t sign = 1u << (bits - 1);
    return int32_t((value ^ sign) - sign);
}

uint8_t widthOf(uint32_t cpumod, uint16_t k, int bits) {
    switch (bits) {
    case 3: return VNW_BIT;
    case 2: return VNW_VECTOR;
    case 8: return VNW_8;
    case 16: return VNW_16;
    case 24: return VNW_24;
    default:
        return (k == VNEA_ABS || k == VNEA_DISP) && vn3h(cpumod) ? VNW_24 : VNW_32;
    }
}

// The register class an operand's field names.
uint8_t classOf(uint32_t cpumod, uint16_t k, uint8_t size, const EAFLD_VN& f, uint32_t value) {
    if (k != VNEA_REG) return vn3(cpumod) ? VNR_W : VNR_L;
    if (size == 8) size = vn3(cpumod) ? 2 : 4;
    switch (size) {
    case 1: return f.width == 4 && (value & 8) ? VNR_BH : VNR_BL;
    case 2: return f.width == 4 && (value & 8) ? VNR_E : VNR_W;
    default: return VNR_L;
    }
}

void readOperand(uint32_t cpumod, const OBJTMPL_VN& r, int i, const uint8_t* code, EA_TBL_VN* e) {
    std::memset(e, 0, sizeof *e);
    const EAFLD_VN& f = i == 0 ? *r.tm_fld1 : *r.tm_fld2;
    e->ea_type = i == 0 ? r.tm_eatype1 : r.tm_eatype2;
    if (hasRegister(e->ea_type)) {
        uint32_t v = f.width ? getField(code, f) : 0;
        e->ea_reg = uint8_t(classOf(cpumod, e->ea_type, r.tm_size, f, v) | (v & 7));
        if (e->ea_type == VNEA_DISP) {
            EAFLD_VN d = displacementField(r);
            e->ea_value = signExtend(getField(code, d), d.width);
            e->ea_width = widthOf(cpumod, VNEA_DISP, d.width);
        }
        return;
    }
    if (e->ea_type == VNEA_IMM && !f.width) {
        e->ea_value = int32_t(r.tm_quick);
        return;
    }
    if (!f.width) return;
    uint32_t v = getField(code, f);
    e->ea_width = widthOf(cpumod, e->ea_type, f.width);
    e->ea_value = e->ea_type == VNEA_PCREL ? signExtend(v, f.width) : int32_t(v);
}

}  // namespace

uint16_t oc_obtopse_vn(const OCLinkTables& tables, uint32_t maxsiz, const uint8_t* bytes, PSDTBL* t) {
    const uint32_t cpumod = oc_cpumod(tables);
    uint16_t len = oc_inst_size(tables, bytes, maxsiz, 0);
    if (int16_t(len) < 2) return 0xFFFF;
    for (uint32_t k = 0; k < oc_vn_objtmpl_run(len); ++k) {
        const OBJTMPL_VN* r = oc_cmdsearch(cpumod, len, k);
        if (!r || !matches(*r, bytes)) continue;
        t->psd_op = r->tm_op;
        t->psd_size = int8_t(r->tm_size == 8 ? (vn3(cpumod) ? 2 : 4) : r->tm_size);
        t->psd_eacnt = uint8_t(r->tm_eacnt);
        for (int i = 0; i < 2; ++i) {
            auto* e = static_cast<EA_TBL_VN*>(t->psd_eatbl[i]);
            if (i < t->psd_eacnt)
                readOperand(cpumod, *r, i, bytes, e);
            else std::memset(e, 0, sizeof *e);
        }
        return len;
    }
    return 0xFFFF;
}
