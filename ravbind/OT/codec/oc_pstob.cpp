// Pseudo-instruction table to object code, KX family.  The encoding is the
// first record of the table's operation whose operand shapes (type, register
// class, fixed register) and size match the table and whose fields hold every
// value: a displacement, immediate or register number is checked against its
// field before a byte is written, so that a pass which moved a branch target
// out of reach is told (0xFFFF) and keeps its old code instead of getting
// truncated bytes.
#include <cstring>

#include "OT/codec/oc_chgob_nq.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"

namespace {

const char kSource[] = "OT/oc_pstob";

bool inRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

bool sameShape(const PSDTBL* t, const EAPAT_KX& r, uint16_t code) {
    if (r.kx_op != t->psd_op || r.kx_eacnt != t->psd_eacnt || r.kx_size != uint8_t(t->psd_size)) return false;
    if (oc_kxIsDsp(r.kx_op)) {
        // The DC condition is a fixed part of the encoding.
        if (oc_dcmode_kx(code) != t->psd_dcmode) return false;
        if (r.kx_eacnt > 2) return true;  // every operand a DSP register, checked by its field
    }
    for (int i = 0; i < r.kx_eacnt; ++i) {
        const auto* ea = static_cast<const EA_TBL_KX*>(t->psd_eatbl[i]);
        if (!ea || ea->ea_type != r.kx_type[i]) return false;
        if ((ea->ea_reg & 0xF0) != r.kx_cls[i]) return false;
        if (r.kx_type[i] == KXEA_SYSREG && (ea->ea_reg & 0x0F) != (r.kx_reg[i] == 0x0F ? 0 : r.kx_reg[i]))
            return false;
        // An implied register is named by its number itself.
        if (r.kx_type[i] != KXEA_SYSREG && !r.kx_fld[i].pos && oc_kxEaHasRegister(uint8_t(r.kx_type[i])) &&
            (ea->ea_reg & 0x0F) != r.kx_reg[i])
            return false;
    }
    return true;
}

bool isWide(const EAPAT_KX& r) { return &r >= oc_kx32tbl && &r < oc_kx32tbl + oc_kx32cnt; }

uint16_t codeOf(const EAPAT_KX& r) {
    return isWide(r) ? uint16_t(4000 + (&r - oc_kx32tbl)) : uint16_t(&r - oc_kx16tbl);
}

// The register byte of DSP operand i of a table, 0xFF when it has none.
uint8_t dspRegister(const PSDTBL* t, int i) {
    if (t->psd_eacnt > 2) return t->psd_dspreg[i];
    const auto* ea = static_cast<const EA_TBL_KX*>(t->psd_eatbl[i]);
    return ea ? ea->ea_reg : 0xFF;
}

uint8_t dspType(const PSDTBL* t, const EAPAT_KX& r, int i) {
    return t->psd_eacnt > 2 ? uint8_t(KXEA_DSPREG) : uint8_t(r.kx_type[i]);
}

// Whether every register of a DSP table has a value in its field: the field
// tables name only some registers, and one they do not name is declined
// rather than written as another.
bool dspFits(const PSDTBL* t, const EAPAT_KX& r) {
    for (int i = 0; i < r.kx_eacnt && i < 6; ++i) {
        uint8_t type = dspType(t, r, i);
        uint8_t kind = oc_dspkind_kx(r.kx_op, i, type, r.kx_eacnt, r.kx_code);
        if (kind == 0xFF) continue;
        if (oc_dspkindvalue_kx(kind, dspRegister(t, i) & 0x0F) < 0) return false;
    }
    return true;
}

uint16_t encodeDsp(const PSDTBL* t, const EAPAT_KX& r, OBJCODE* out) {
    if (!dspFits(t, r)) return 0xFFFF;
    if (r.kx_eacnt <= 2)
        for (int i = 0; i < r.kx_eacnt; ++i)
            if (r.kx_type[i] == KXEA_IMM7 && !oc_kx_fits(static_cast<const EA_TBL_KX*>(t->psd_eatbl[i]), &r, i))
                return 0xFFFF;
    int length = isWide(r) ? 4 : 2;
    uint8_t* b = out->objdata;
    std::memcpy(b, r.kx_code, size_t(length));
    if (length == 4) {
        // The A field: the parallel transfers as found, within its ten bits.
        b[0] |= uint8_t(t->psd_afield[0] & 0x03);
        b[1] |= t->psd_afield[1];
    }
    for (int i = 0; i < r.kx_eacnt && i < 6; ++i) {
        uint8_t type = dspType(t, r, i);
        if (type == KXEA_IMM7) {
            uint32_t c = uint32_t(static_cast<const EA_TBL_KX*>(t->psd_eatbl[i])->ea_const);
            b[2] |= uint8_t((c >> 4) & 7);
            b[3] |= uint8_t((c & 0x0F) << 4);
            continue;
        }
        uint8_t kind = oc_dspkind_kx(r.kx_op, i, type, r.kx_eacnt, r.kx_code);
        if (kind != 0xFF) oc_dspregset_kx(kind, dspRegister(t, i) & 0x0F, b);
    }
    out->objlen = length;
    return 0;
}

}  // namespace

bool oc_dspregset_kx(uint8_t kind, uint8_t reg, uint8_t* b) {
    int value = oc_dspkindvalue_kx(kind, reg);
    if (value < 0) return false;
    int byte, shift, width;
    oc_dspkindplace_kx(kind, &byte, &shift, &width);
    b[byte] = uint8_t((b[byte] & ~(((1u << width) - 1) << shift)) | uint32_t(value) << shift);
    return true;
}

bool oc_kx_fits(const EA_TBL_KX* ea, const EAPAT_KX* record, int i) {
    const KX_FLD& f = record->kx_fld[i];
    int32_t c = ea->ea_const;
    bool fits = true;
    switch (ea->ea_type) {
    // The decoder gives these fields sign-extended, the hardware reads the
    // GBR and PC displacements unsigned: both readings of the byte fit.
    case KXEA_DISPGBR: case KXEA_DISPPC: fits = inRange(c, -128, 255); break;
    case KXEA_IMM: case KXEA_PCREL8: fits = inRange(c, -128, 127); break;
    case KXEA_DISP4: fits = inRange(c, 0, 15); break;
    case KXEA_PCREL12: fits = inRange(c, -2048, 2047); break;
    case KXEA_IMM7: fits = inRange(c, 0, 127); break;
    case KXEA_IMM20: fits = inRange(c, 0, 0xFFFFF); break;
    case KXEA_IMM3: fits = inRange(c, 0, 7); break;
    case KXEA_DISP12: fits = inRange(c, 0, 4095); break;
    case KXEA_TBRIND: fits = inRange(c, 0, 255); break;
    default: break;
    }
    if (fits && f.pos && oc_kxEaHasRegister(ea->ea_type)) {
        unsigned n = ea->ea_reg & 0x0F;
        uint8_t cls = ea->ea_reg & 0xF0;
        if (cls == KXR_DR || cls == KXR_XD) fits = n % 2 == 0 && n / 2 < (1u << f.wid);
        else if (cls == KXR_FV) fits = n % 4 == 0 && n / 4 < (1u << f.wid);
        else fits = n < (1u << f.wid);
    }
    return fits;
}

uint16_t oc_chgobj_set_kx(const PSDTBL* t, const EAPAT_KX* r, OBJCODE* out) {
    std::memset(out->objdata, 0, 14);
    out->objlen = 0;
    if (oc_kxIsDsp(r->kx_op)) return encodeDsp(t, *r, out);
    for (int i = 0; i < r->kx_eacnt; ++i)
        if (!oc_kx_fits(static_cast<const EA_TBL_KX*>(t->psd_eatbl[i]), r, i)) return 0xFFFF;
    int length = isWide(*r) ? 4 : 2;
    std::memcpy(out->objdata, r->kx_code, size_t(length));
    uint8_t* b = out->objdata;
    for (int i = 0; i < r->kx_eacnt; ++i) {
        const auto* ea = static_cast<const EA_TBL_KX*>(t->psd_eatbl[i]);
        const KX_FLD& f = r->kx_fld[i];
        uint32_t c = static_cast<uint32_t>(ea->ea_const);
        switch (ea->ea_type) {
        case KXEA_IMM: case KXEA_DISPGBR: case KXEA_DISPPC: case KXEA_PCREL8: b[1] = uint8_t(c); break;
        case KXEA_PCREL12: b[0] |= uint8_t((c >> 8) & 0x0F); b[1] = uint8_t(c); break;
        case KXEA_IMM7: b[2] |= uint8_t((c >> 4) & 7); b[3] |= uint8_t((c & 0x0F) << 4); break;
        case KXEA_IMM20:
            b[1] |= uint8_t(((c >> 16) & 0x0F) << 4);
            b[2] = uint8_t(c >> 8);
            b[3] = uint8_t(c);
            break;
        case KXEA_IMM3: b[1] |= f.off == 1 ? uint8_t((c & 7) << 4) : f.off == 5 ? uint8_t(c & 7) : 0; break;
        case KXEA_DISP12: b[2] |= uint8_t((c >> 8) & 0x0F); b[3] = uint8_t(c); break;
        case KXEA_TBRIND: b[1] = uint8_t(c); break;
        case KXEA_NONE: case KXEA_R0GBR: case KXEA_SYSREG: break;
        default:
            if (ea->ea_type > KXEA_LAST) {
                oc_internal("8961", kSource, __LINE__, "oc_chgobj_set_kx()", "ea_type is invalid");
                return 0xFFFF;
            }
            break;
        }
        if (ea->ea_type == KXEA_DISP4) b[1] |= uint8_t(c & 0x0F);
        if (f.pos && oc_kxEaHasRegister(ea->ea_type)) {
            unsigned n = ea->ea_reg & 0x0F;
            uint8_t cls = ea->ea_reg & 0xF0;
            if (cls == KXR_DR || cls == KXR_XD) n /= 2;
            else if (cls == KXR_FV) n /= 4;
            b[f.pos - 1] |= uint8_t(uint8_t(n << (8 - f.wid)) >> f.off);
        }
    }
    out->objlen = length;
    return 0;
}

uint16_t oc_psetoob(const OCLinkTables& tables, PSDTBL* t, OBJCODE* out) {
    if (!t || !out) {
        oc_internal("8961", kSource, __LINE__, "oc_psetoob()", "invalid parameter");
        return 0xFFFF;
    }
    out->objlen = 0;
    // The VN family has its changers, VNQ its pattern codec; the tables of a
    // family whose codec this linker does not hold are declined (the caller
    // keeps its code), as their decoding answers unknown.
    const uint32_t mode = oc_cpumod(tables);
    if (mode & CPUMOD_VNQ) return oc_psetoob_nq(tables, t, out);
    if (!(mode & CPUMOD_KX)) return (mode & CPUMOD_VN) ? oc_psetoob_vn(mode, t, out) : 0xFFFF;
    bool known = false, shaped = false;
    auto tryTable = [&](const EAPAT_KX* table, size_t count) -> bool {
        for (size_t k = 0; k < count; ++k) {
            const EAPAT_KX& r = table[k];
            if (r.kx_op != t->psd_op || !r.kx_name) continue;
            known = true;
            if (!sameShape(t, r, codeOf(r))) continue;
            shaped = true;
            if (oc_chgobj_set_kx(t, &r, out) == 0) return true;
        }
        return false;
    };
    bool done = tryTable(oc_kx16tbl, oc_kx16cnt) || tryTable(oc_kx32tbl, oc_kx32cnt);
    if (!known) {
        oc_internal("8961", kSource, __LINE__, "oc_psetoob()", "psetblptr->psd_op is invalid");
        return 0xFFFF;
    }
    if (!shaped) {
        oc_internal("8962", kSource, __LINE__, "oc_psetoob()", "invalid pattern");
        return 0xFFFF;
    }
    if (!done) {
        std::memset(out->objdata, 0, 14);
        out->objlen = 0;
        return 0xFFFF;
    }
    if (oc_cpulittle(tables) == 1) {
        std::swap(out->objdata[0], out->objdata[1]);
        if (out->objlen == 4) std::swap(out->objdata[2], out->objdata[3]);
    }
    return 0;
}
