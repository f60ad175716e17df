// The VN operand-form classifiers.  Before a VN pseudo-instruction is encoded
// its operation is checked against the operand count (oc_chkop_vn), and the
// changer of the operation asks one classifier per operand-kind pair which
// variant the entry is: a small form number that carries the size, the
// register classes, the width of an address or displacement and, where a form
// depends on it, the model.  The numbers of the absolute and displacement
// classifiers run across the sizes, so one number says both.
#include <algorithm>
#include <iterator>

#include "OT/codec/oc_chgob_vn.h"

namespace {

bool vn3(uint32_t cpumod) { return (cpumod & (CPUMOD_VN3L | CPUMOD_VN3)) != 0; }
bool vns(uint32_t cpumod) { return (cpumod & (CPUMOD_VNS6 | CPUMOD_VNS2)) != 0; }
bool vns6(uint32_t cpumod) { return (cpumod & CPUMOD_VNS6) != 0; }
bool vn3h(uint32_t cpumod) { return (cpumod & CPUMOD_VN3H) != 0; }

uint8_t cls(const EA_TBL_VN* ea) { return ea->ea_reg & 0xF8; }
bool isB(const EA_TBL_VN* ea) { return cls(ea) == VNR_BH || cls(ea) == VNR_BL; }
bool isW(const EA_TBL_VN* ea) { return cls(ea) == VNR_W || cls(ea) == VNR_E; }
bool isL(const EA_TBL_VN* ea) { return cls(ea) == VNR_L; }
bool isAddress(const EA_TBL_VN* ea) { return isL(ea) || isW(ea); }

const EA_TBL_VN* ea(const PSDTBL* t, int i) { return static_cast<const EA_TBL_VN*>(t->psd_eatbl[i]); }

// The operands when the entry has the kinds of the pair, else false.
bool kinds(const PSDTBL* t, uint16_t k1, uint16_t k2, const EA_TBL_VN** a, const EA_TBL_VN** b) {
    if (!t || !t->psd_eatbl[0]) return false;
    *a = ea(t, 0);
    if ((*a)->ea_type != k1) return false;
    if (k2 == 0) return true;
    if (!t->psd_eatbl[1]) return false;
    *b = ea(t, 1);
    return (*b)->ea_type == k2;
}

// The register of size n: B, W or L.
bool sized(const EA_TBL_VN* r, int size) {
    return (size == 1 && isB(r)) || (size == 2 && isW(r)) || (size == 4 && isL(r));
}

// The forms of an absolute operand of a register move: byte 1 to 4, word 5 to
// 7, long 8 to 10.
int16_t absForm(uint32_t cpumod, int size, const EA_TBL_VN* r, uint8_t width) {
    if (!sized(r, size)) return -1;
    int base = size == 1 ? 0 : size == 2 ? 4 : 7;
    if (size == 1 && width == VNW_8) return 1;
    if (width == VNW_16) return int16_t(base + (size == 1 ? 2 : 1));
    if (width == VNW_32 && vns(cpumod)) return int16_t(base + (size == 1 ? 3 : 2));
    if (width == VNW_24 && vn3h(cpumod)) return int16_t(base + (size == 1 ? 4 : 3));
    return -1;
}

// The forms of a displacement of a register move: byte 1 to 3, word 4 to 6,
// long 7 to 9.
int16_t dispForm(uint32_t cpumod, int size, const EA_TBL_VN* r, uint8_t width) {
    if (!sized(r, size)) return -1;
    if (size == 4 && vn3(cpumod)) return -1;
    int base = size == 1 ? 0 : size == 2 ? 3 : 6;
    if (width == VNW_16) return int16_t(base + 1);
    if (width == VNW_32 && vns(cpumod)) return int16_t(base + 2);
    if (width == VNW_24 && vn3h(cpumod)) return int16_t(base + 3);
    return -1;
}

// A control register with a memory operand of the width: CR 0 forms 1 to 3,
// CR 1 forms 4 and 5.
int16_t crMemory(uint32_t cpumod, const PSDTBL* t, uint8_t creg, uint8_t width) {
    if (vn3(cpumod) || t->psd_size != 2) return -1;
    if (creg == 0) {
        if (width == VNW_16) return 1;
        if (width == VNW_32 && vns(cpumod)) return 2;
        if (width == VNW_24 && vn3h(cpumod)) return 3;
    } else if (creg == 1 && vns(cpumod)) {
        if (width == VNW_16) return 4;
        if (width == VNW_32) return 5;
    }
    return -1;
}

int16_t crIndirect(uint32_t cpumod, const PSDTBL* t, const EA_TBL_VN* r, uint8_t creg) {
    if (vn3(cpumod) || t->psd_size != 2 || !isL(r)) return -1;
    if (creg == 0) return 1;
    if (creg == 1 && vns(cpumod)) return 2;
    return -1;
}

int16_t regCr(uint32_t cpumod, const PSDTBL* t, const EA_TBL_VN* r, uint8_t creg) {
    if (t->psd_size == 1 && isB(r)) {
        if (creg == 0) return 1;
        if (creg == 1 && vns(cpumod)) return 2;
    } else if (t->psd_size == 4 && isL(r) && vns6(cpumod)) {
        if (creg == 2) return 3;
        if (creg == 3) return 4;
    }
    return -1;
}

int16_t memoryRegister(uint32_t cpumod, const PSDTBL* t, const EA_TBL_VN* r) {
    if (t->psd_size == 1 && isB(r)) return 1;
    if (t->psd_size == 2 && isW(r)) return 2;
    if (t->psd_size == 4 && !vn3(cpumod) && isL(r)) return 3;
    return -1;
}

const uint16_t kOpEa0[] = {36, 43, 59, 69, 70, 75};
const uint16_t kOpEa1[] = {6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 32, 38, 39, 44,
                           45, 47, 48, 58, 60, 63, 64, 82, 83, 40, 46, 65, 66, 67, 68, 71, 72, 73, 74};
const uint16_t kOpEa2[] = {0,  1,  2,  3,  4,  5,  22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 33,
                           34, 35, 37, 41, 42, 49, 50, 51, 52, 53, 54, 55, 56, 57, 61, 62, 76,
                           77, 78, 79, 80, 81, 84, 85, 40, 46, 65, 66, 67, 68, 71, 72, 73, 74};
// The one-register operations whose two-operand form VN/3 lacks.
const uint16_t kNotVn3Ea2[] = {40, 46, 65, 66, 67, 68, 71, 72, 73, 74};

template <size_t N> bool listed(const uint16_t (&list)[N], uint16_t op) {
    return std::find(std::begin(list), std::end(list), op) != std::end(list);
}

}  // namespace

int16_t oc_chkop_vn(uint32_t cpumod, const PSDTBL* t) {
    if (!t) return -1;
    switch (t->psd_eacnt) {
    case 0: return listed(kOpEa0, t->psd_op) ? 0 : -1;
    case 1: return listed(kOpEa1, t->psd_op) ? 0 : -1;
    case 2:
        if (!listed(kOpEa2, t->psd_op)) return -1;
        if (vn3(cpumod) && listed(kNotVn3Ea2, t->psd_op)) return -1;
        return 0;
    default: return -1;
    }
}

int16_t oc_vnform_rn_rn(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_REG, VNEA_REG, &a, &b)) return -1;
    if (t->psd_size == 1 && isB(a) && isB(b)) return 1;
    if (t->psd_size == 1 && isB(a) && isW(b)) return 4;
    if (t->psd_size == 2 && isW(a) && isW(b)) return 2;
    if (t->psd_size == 2 && !vn3(cpumod) && isW(a) && isL(b)) return 5;
    if (t->psd_size == 4 && !vn3(cpumod) && isL(a) && isL(b)) return 3;
    return -1;
}

int16_t oc_vnform_imm_rn(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_IMM, VNEA_REG, &a, &b)) return -1;
    if (t->psd_size == 1 && a->ea_width == VNW_8 && isB(b)) return 1;
    if (t->psd_size == 2 && a->ea_width == VNW_16 && isW(b)) return 2;
    if (t->psd_size == 4 && !vn3(cpumod) && a->ea_width == VNW_32 && isL(b)) return 3;
    return -1;
}

int16_t oc_vnform_imm_cr(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_IMM, VNEA_CREG, &a, &b)) return -1;
    if (a->ea_width != VNW_8) return -1;
    if (b->ea_creg == 0) return 1;
    if (b->ea_creg == 1 && vns(cpumod)) return 2;
    return -1;
}

int16_t oc_vnform_bit_rn(uint32_t, const PSDTBL* t) {
    if (!t || !t->psd_eatbl[0] || !t->psd_eatbl[1]) return -1;
    const EA_TBL_VN *a = ea(t, 0), *b = ea(t, 1);
    if (a->ea_type != VNEA_IMM || (b->ea_type != VNEA_REG && b->ea_type != VNEA_IND)) return -1;
    if (t->psd_size != 1 || a->ea_width != VNW_BIT) return -1;
    if (b->ea_type == VNEA_REG) return isB(b) ? 1 : -1;
    return isAddress(b) && cls(b) != VNR_E ? 2 : -1;
}

int16_t oc_vnform_pcrel(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_PCREL, 0, &a, &b)) return -1;
    if (a->ea_width == VNW_8) return 1;
    if (a->ea_width == VNW_16 && !vn3(cpumod)) return 2;
    return -1;
}

int16_t oc_vnform_quick_rn(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_IMM, VNEA_REG, &a, &b)) return -1;
    switch (a->ea_value) {
    case 1:
        if (t->psd_size == 2 && isW(b)) return 1;
        if (t->psd_size == 4 && isL(b)) return 2;
        return -1;
    case 2:
        if (t->psd_size == 1 && isB(b)) return 3;
        if (t->psd_size == 2 && isW(b)) return 4;
        if (t->psd_size == 4 && isL(b)) return 5;
        return -1;
    case 4:
        return !vn3(cpumod) && t->psd_size == 4 && isL(b) ? 6 : -1;
    default: return -1;
    }
}

int16_t oc_vnform_bit_abs(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_IMM, VNEA_ABS, &a, &b)) return -1;
    if (t->psd_size != 1 || a->ea_width != VNW_BIT) return -1;
    if (b->ea_width == VNW_8) return 1;
    if (b->ea_width == VNW_16 && vns(cpumod)) return 2;
    if (b->ea_width == VNW_32 && vns(cpumod)) return 3;
    return -1;
}

int16_t oc_vnform_rn_ind(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_REG, VNEA_IND, &a, &b) || !isAddress(b)) return -1;
    return memoryRegister(cpumod, t, a);
}

int16_t oc_vnform_ind_rn(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_IND, VNEA_REG, &a, &b) || !isAddress(a)) return -1;
    return memoryRegister(cpumod, t, b);
}

int16_t oc_vnform_postinc_rn(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_POSTINC, VNEA_REG, &a, &b) || !(isL(a) || cls(a) == VNR_W)) return -1;
    return memoryRegister(cpumod, t, b);
}

int16_t oc_vnform_rn_predec(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_REG, VNEA_PREDEC, &a, &b) || !isAddress(b)) return -1;
    return memoryRegister(cpumod, t, a);
}

int16_t oc_vnform_rn_abs(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_REG, VNEA_ABS, &a, &b)) return -1;
    return absForm(cpumod, t->psd_size, a, b->ea_width);
}

int16_t oc_vnform_abs_rn(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_ABS, VNEA_REG, &a, &b)) return -1;
    return absForm(cpumod, t->psd_size, b, a->ea_width);
}

int16_t oc_vnform_disp_rn(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_DISP, VNEA_REG, &a, &b)) return -1;
    return dispForm(cpumod, t->psd_size, b, a->ea_width);
}

int16_t oc_vnform_rn_disp(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_REG, VNEA_DISP, &a, &b)) return -1;
    return dispForm(cpumod, t->psd_size, a, b->ea_width);
}

int16_t oc_vnform_rn_cr(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_REG, VNEA_CREG, &a, &b)) return -1;
    return regCr(cpumod, t, a, b->ea_creg);
}

int16_t oc_vnform_cr_rn(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_CREG, VNEA_REG, &a, &b)) return -1;
    return regCr(cpumod, t, b, a->ea_creg);
}

int16_t oc_vnform_cr_disp(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_CREG, VNEA_DISP, &a, &b)) return -1;
    return crMemory(cpumod, t, a->ea_creg, b->ea_width);
}

int16_t oc_vnform_disp_cr(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_DISP, VNEA_CREG, &a, &b)) return -1;
    return crMemory(cpumod, t, b->ea_creg, a->ea_width);
}

int16_t oc_vnform_abs_cr(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_ABS, VNEA_CREG, &a, &b)) return -1;
    return crMemory(cpumod, t, b->ea_creg, a->ea_width);
}

int16_t oc_vnform_cr_abs(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_CREG, VNEA_ABS, &a, &b)) return -1;
    return crMemory(cpumod, t, a->ea_creg, b->ea_width);
}

int16_t oc_vnform_ind_cr(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_IND, VNEA_CREG, &a, &b)) return -1;
    return crIndirect(cpumod, t, a, b->ea_creg);
}

int16_t oc_vnform_cr_ind(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_CREG, VNEA_IND, &a, &b)) return -1;
    return crIndirect(cpumod, t, b, a->ea_creg);
}

int16_t oc_vnform_postinc_cr(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_POSTINC, VNEA_CREG, &a, &b)) return -1;
    return crIndirect(cpumod, t, a, b->ea_creg);
}

int16_t oc_vnform_cr_predec(uint32_t cpumod, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_CREG, VNEA_PREDEC, &a, &b)) return -1;
    return crIndirect(cpumod, t, b, a->ea_creg);
}

int16_t oc_vnform_rn(uint32_t, const PSDTBL* t) {
    const EA_TBL_VN *a, *b;
    if (!kinds(t, VNEA_REG, 0, &a, &b)) return -1;
    if (t->psd_size == 1 && isB(a)) return 1;
    if (t->psd_size == 2 && isW(a)) return 2;
    if (t->psd_size == 4 && isL(a)) return 3;
    return -1;
}
