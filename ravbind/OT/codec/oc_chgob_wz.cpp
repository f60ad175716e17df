// The WZ codec: fields, the decode walk, the pseudo-instruction record in
// both directions, the relocations of an instruction, and its text.
#include "OT/codec/oc_chgob_wz.h"

#include <cstdio>
#include <cstring>

#include "OT/iop/in_cainf_access.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/oc_chgob_wz";

void fail(unsigned long line, const char* method, const char* text) { oc_internal("9300", kSource, line, method, text); }

const WZ_FLD kNoField{0, 0, 0};
const WZ_FLD& fieldOf(const WZ_FLD* f) { return f ? *f : kNoField; }

// The byte order of the wide little-endian fields, either way.
uint32_t swapped(uint32_t v, uint8_t width) {
    switch (width) {
    case 16: return ((v & 0xFF) << 8) | ((v >> 8) & 0xFF);
    case 24: return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
    case 32: return (v << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
    default: return v;
    }
}

// The scale of a displacement by the access size.
uint32_t scaleOf(const PSDTBL_WZ* r, const PSDTBL_WZ_EA* e) {
    if (r->wz_size == 3 || e->wz_memex == 3 || e->wz_memex == 4) return 2;
    if (r->wz_size == 5 || e->wz_memex == 5) return 4;
    return 1;
}

const char* const kSizeName[] = {"", ".S", ".B", ".W", ".A", ".L"};
const char* const kMemexName[] = {"", ".B", ".UB", ".W", ".UW", ".L"};
const char* const kCrName[] = {"PSW", "PC", "USP", "FPSW", "", "", "", "", "BPSW", "BPC", "ISP", "FINTV", "INTB"};
const char* const kFlagName[] = {"C", "Z", "S", "O", "", "", "", "", "I", "U"};
template <size_t N>
const char* nameOf(const char* const (&names)[N], unsigned i) {
    return i < N ? names[i] : "";
}
}  // namespace

uint32_t OTOCChangeObjWZ::getBits(const uint8_t* code, const WZ_FLD& f) {
    if (!f.pos) return 0;
    uint32_t v = 0;
    uint32_t byte = f.pos - 1u, bit = f.bit;
    for (uint32_t i = 0; i < f.width; ++i) {
        v = (v << 1) | ((code[byte] >> (7 - bit)) & 1u);
        if (++bit == 8) bit = 0, ++byte;
    }
    return v;
}

void OTOCChangeObjWZ::setBits(uint8_t* code, const WZ_FLD& f, uint32_t value) {
    if (!f.pos) return;
    uint32_t byte = f.pos - 1u, bit = f.bit;
    for (uint32_t i = 0; i < f.width; ++i) {
        if ((value >> (f.width - 1 - i)) & 1u) code[byte] = static_cast<uint8_t>(code[byte] | (0x80u >> bit));
        if (++bit == 8) bit = 0, ++byte;
    }
}

uint8_t OTOCChangeObjWZ::getReg(const uint8_t* code, const WZ_FLD& f, uint8_t pattern) {
    WZ_FLD half = f;
    if (pattern == 3) half.width = static_cast<uint8_t>(f.width / 2);
    return static_cast<uint8_t>(getBits(code, half));
}

void OTOCChangeObjWZ::setReg(uint8_t* code, const WZ_FLD& f, uint8_t pattern, uint8_t reg) {
    if (pattern != 3) {
        setBits(code, f, reg);
        return;
    }
    WZ_FLD half = f;
    half.width = static_cast<uint8_t>(f.width / 2);
    setBits(code, half, reg);
    uint32_t next = f.bit + half.width;
    setBits(code, WZ_FLD{static_cast<uint8_t>(f.pos + next / 8), static_cast<uint8_t>(next % 8), half.width}, reg);
}

uint32_t OTOCChangeObjWZ::getUImm(const uint8_t* code, const WZ_FLD& f) { return swapped(getBits(code, f), f.width); }

int32_t OTOCChangeObjWZ::getSImm(const uint8_t* code, const WZ_FLD& f) {
    uint32_t v = getUImm(code, f);
    if (f.width && f.width < 32 && (v >> (f.width - 1)) & 1u) v |= ~0u << f.width;
    return static_cast<int32_t>(v);
}

void OTOCChangeObjWZ::setUImm(uint8_t* code, const WZ_FLD& f, uint32_t value) {
    uint32_t v = f.width < 32 ? value & ((1u << f.width) - 1) : value;
    setBits(code, f, swapped(v, f.width));
}

void OTOCChangeObjWZ::setSImm(uint8_t* code, const WZ_FLD& f, int32_t value) {
    setUImm(code, f, static_cast<uint32_t>(value));
}

uint32_t OTOCChangeObjWZ::getDisp(const uint8_t* code, const WZ_FLD& f, uint8_t pattern) {
    uint32_t raw = getBits(code, f);
    switch (pattern) {
    case 0: return swapped(raw, f.width);
    case 1: return ((raw >> 7) & 1u) << 4 | (raw & 0x0F);
    case 2: return ((raw >> 4) & 0x0F) << 1 | (raw & 1u);
    default: fail(__LINE__, "OTOCChangeObjWZ::getDisp", "illigal EA pattern"); return 0;
    }
}

void OTOCChangeObjWZ::setDisp(uint8_t* code, const WZ_FLD& f, uint8_t pattern, uint32_t value) {
    switch (pattern) {
    case 0: setUImm(code, f, value); return;
    case 1: setBits(code, f, ((value >> 4) & 1u) << 7 | (value & 0x0F)); return;
    case 2: setBits(code, f, ((value >> 1) & 0x0F) << 4 | (value & 1u)); return;
    default: fail(__LINE__, "OTOCChangeObjWZ::setDisp", "illigal EA pattern"); return;
    }
}

uint16_t OTOCChangeObjWZ::lookupPattern(const uint8_t* code, uint32_t available) {
    m_sPatIdx = m_sEaIdx = -1;
    const WZ_DEC_T* node = oc_wz_dec_root;
    int16_t leaf = -1;
    while (leaf < 0) {
        oc_poll();
        if (!node || !node->pos) return 0xFFFF;
        if (node->pos > available) return 0xFFFF;
        if ((code[node->pos - 1] & node->mask) != node->value) {
            ++node;
            continue;
        }
        if (node->pat >= 0) leaf = node->pat;
        else node = node->child;
    }
    const WZ_PAT_T* p = oc_wz_pattern(leaf);
    if (!p) return 0xFFFF;
    m_sPatIdx = leaf;
    m_sEaIdx = p->m_sEaIdx;
    const WZ_FLD& second = fieldOf(oc_wz_ea[p->m_sEaIdx].m_tEa[1].ptDt);
    // The halves are read only from bytes that are there: a cut instruction is
    // no instruction either way.
    if (p->m_sPatIdx >= 0 && second.pos && uint32_t{second.pos} + (second.bit + second.width - 1u) / 8 <= available) {
        const WZ_FLD& f = second;
        uint8_t half = static_cast<uint8_t>(f.width / 2);
        uint32_t next = f.bit + half;
        uint32_t first = getBits(code, WZ_FLD{f.pos, f.bit, half});
        uint32_t last = getBits(code, WZ_FLD{static_cast<uint8_t>(f.pos + next / 8), static_cast<uint8_t>(next % 8), half});
        if (first != last) {
            if (const WZ_PAT_T* alt = oc_wz_pattern(p->m_sPatIdx)) {
                m_sPatIdx = p->m_sPatIdx;
                m_sEaIdx = alt->m_sEaIdx;
                p = alt;
            }
        }
    }
    return p->m_ubytOpSize > available ? 0xFFFF : p->m_ubytOpSize;
}

bool OTOCChangeObjWZ::readOperand(const uint8_t* code, const PSDTBL_WZ* r, const WZ_EA_T& ea, PSDTBL_WZ_EA* e,
                                  const char* where) {
    const WZ_FLD& dt = fieldOf(ea.ptDt);
    const WZ_FLD& dsp = fieldOf(ea.ptDsp);
    const uint8_t k = ea.ubytEaType;
    switch (k) {
    case 1: e->wz_uval = getUImm(code, dt) + 1; break;
    case 2: case 3: case 4: case 5: case 6: case 9: case 12: e->wz_uval = getUImm(code, dt); break;
    case 7: case 10: case 11: e->wz_sval = getSImm(code, dt); break;
    case 8: e->wz_uval = getUImm(code, dt) * (r->wz_op == WZOP_RTSD ? 4u : 1u); break;
    case 16: case 36: case 17: case 21: case 22: e->wz_reg = getReg(code, dt, ea.ubytEaSetPtn); break;
    case 18: case 19: case 20:
        e->wz_reg = getReg(code, dt, 0);
        e->wz_disp = getDisp(code, dsp, ea.ubytEaSetPtn) * scaleOf(r, e);
        break;
    case 23: e->wz_reg2 = static_cast<uint8_t>(getBits(code, dt)); break;
    case 24: e->wz_creg = static_cast<uint8_t>(getBits(code, dt)); break;
    case 25: e->wz_flag = static_cast<uint8_t>(getBits(code, dt)); break;
    case 32: {
        uint32_t v = getDisp(code, dsp, 0);
        e->wz_disp = v >= 3 ? v : v + 8;
        break;
    }
    case 33: case 34: case 35: e->wz_disp = getDisp(code, dsp, 0); break;
    default: fail(__LINE__, where, "illigal EA addressing"); return false;
    }
    return true;
}

void OTOCChangeObjWZ::objectToPsdtbl(const uint8_t* code, PSDTBL_WZ* r) {
    const WZ_PAT_T* p = oc_wz_pattern(m_sPatIdx);
    if (!p || m_sEaIdx < 0) return;
    const WZ_EAREC_T& rec = oc_wz_ea[m_sEaIdx];
    r->wz_op = p->m_ubytName;
    r->wz_eacnt = rec.m_ubytEaCnt;
    const WZ_OP_T* entry = oc_wz_op[p->m_ubytName];
    while (entry->m_sPatIdx >= 0 && entry->m_sPatIdx != m_sPatIdx) ++entry;
    if (entry->m_sPatIdx < 0) {
        fail(__LINE__, "OTOCChangeObjWZ::objectToPsdtbl", "illigal WZ_OP_T.m_sPatIdx");
        return;
    }
    r->wz_size = entry->m_ubytSize;
    if (r->wz_eacnt > 3) {
        fail(__LINE__, "OTOCChangeObjWZ::objectToPsdtbl", "illigal EA count");
        return;
    }
    for (uint8_t k = 0; k < r->wz_eacnt; ++k) {
        PSDTBL_WZ_EA* e = r->wz_ea[k];
        if (!e) continue;
        e->wz_type = rec.m_tEa[k].ubytEaType;
        e->wz_memex = entry->m_ubytMemex[k];
        if (!readOperand(code, r, rec.m_tEa[k], e, "OTOCChangeObjWZ::objectToPsdtbl")) return;
    }
}

uint32_t OTOCChangeObjWZ::searchRel(const OTPassContext& cx, CMPosition piecePos, uint32_t offset) {
    if (!piecePos) return 0;
    uint32_t place = in_Search_Reloc_Pos(cx, piecePos, offset);
    if (place) {
        if (!m_posRelFirst) m_posRelFirst = place;
        m_posRelLast = place;
    }
    return place;
}

void OTOCChangeObjWZ::searchRelPos(const OTPassContext& cx, CMPosition piecePos, uint32_t offset, PSDTBL_WZ* r) {
    const WZ_PAT_T* p = oc_wz_pattern(m_sPatIdx);
    if (!p || m_sEaIdx < 0) return;
    const WZ_EAREC_T& rec = oc_wz_ea[m_sEaIdx];
    for (uint32_t i = 0; i < p->m_ubytOpSize; ++i) {
        oc_poll();
        uint32_t place = searchRel(cx, piecePos, offset + i);
        if (!place) continue;
        struct Slot {
            uint8_t operand;
            const WZ_FLD* field;
        } slots[] = {{0, rec.m_tEa[0].ptDt}, {0, rec.m_tEa[0].ptDsp}, {1, rec.m_tEa[1].ptDt}, {1, rec.m_tEa[1].ptDsp}};
        const size_t usable = r->wz_eacnt >= 2 ? 4 : 2;
        bool attached = false;
        for (size_t s = 0; s < usable && !attached; ++s) {
            if (fieldOf(slots[s].field).pos != i + 1 || slots[s].operand >= r->wz_eacnt) continue;
            if (PSDTBL_WZ_EA* e = r->wz_ea[slots[s].operand]) e->wz_rel = place;
            attached = true;
        }
        if (!attached && r->wz_eacnt < 2) {
            fail(__LINE__, "OTOCChangeObjWZ::searchRelPos", "relocation not found");
            return;
        }
    }
}

void OTOCChangeObjWZ::searchPattbl(const PSDTBL_WZ* r) {
    m_sPatIdx = m_sEaIdx = -1;
    if (r->wz_op >= WZOP_COUNT) {
        fail(__LINE__, "OTOCChangeObjWZ::searchPattbl(2)", "operation is invalid");
        return;
    }
    if (r->wz_eacnt > 3) {
        fail(__LINE__, "OTOCChangeObjWZ::searchPattbl(2)", "EA count is invalid");
        return;
    }
    for (const WZ_OP_T* entry = oc_wz_op[r->wz_op]; entry->m_sPatIdx >= 0; ++entry) {
        oc_poll();
        const WZ_PAT_T* p = oc_wz_pattern(entry->m_sPatIdx);
        if (!p || entry->m_ubytSize != r->wz_size) continue;
        const WZ_EAREC_T& rec = oc_wz_ea[p->m_sEaIdx];
        if (rec.m_ubytEaCnt != r->wz_eacnt) continue;
        bool match = true;
        for (uint8_t k = 0; k < r->wz_eacnt && match; ++k) {
            const PSDTBL_WZ_EA* e = r->wz_ea[k];
            match = e && e->wz_type == rec.m_tEa[k].ubytEaType && e->wz_memex == entry->m_ubytMemex[k];
        }
        if (!match) continue;
        m_sPatIdx = entry->m_sPatIdx;
        m_sEaIdx = p->m_sEaIdx;
        return;
    }
    fail(__LINE__, "OTOCChangeObjWZ::searchPattbl(2)", "tblno is invalid");
}

bool OTOCChangeObjWZ::writeOperand(uint8_t* out, const PSDTBL_WZ* r, const WZ_EA_T& ea, PSDTBL_WZ_EA* e,
                                   const char* where) {
    const WZ_FLD& dt = fieldOf(ea.ptDt);
    const WZ_FLD& dsp = fieldOf(ea.ptDsp);
    switch (e->wz_type) {
    case 1: setUImm(out, dt, e->wz_uval - 1); break;
    case 2: case 3: case 4: case 5: case 6: case 9: case 12: setUImm(out, dt, e->wz_uval); break;
    case 7: case 10: case 11: setSImm(out, dt, e->wz_sval); break;
    case 8: setUImm(out, dt, r->wz_op == WZOP_RTSD ? e->wz_uval / 4 : e->wz_uval); break;
    case 16: case 36: case 17: case 21: case 22: setReg(out, dt, ea.ubytEaSetPtn, e->wz_reg); break;
    case 18: case 19: case 20:
        setReg(out, dt, 0, e->wz_reg);
        setDisp(out, dsp, ea.ubytEaSetPtn, e->wz_disp / scaleOf(r, e));
        break;
    case 23: setBits(out, dt, e->wz_reg2); break;
    case 24: setBits(out, dt, e->wz_creg); break;
    case 25: setBits(out, dt, e->wz_flag); break;
    case 32:
        if (e->wz_disp >= 8) e->wz_disp -= 8;
        setDisp(out, dsp, 0, e->wz_disp);
        break;
    case 33: case 34: case 35: setDisp(out, dsp, 0, e->wz_disp); break;
    default: fail(__LINE__, where, "illigal EA addressing"); return false;
    }
    return true;
}

void OTOCChangeObjWZ::psdtblToObject(PSDTBL_WZ* r, uint8_t* out) {
    const WZ_PAT_T* p = oc_wz_pattern(m_sPatIdx);
    if (!p || m_sEaIdx < 0) return;
    std::memcpy(out, p->m_pubytOpTbl, p->m_ubytOpSize);
    if (r->wz_eacnt > 3) {
        fail(__LINE__, "OTOCChangeObjWZ::psdtblToObject", "illigal EA count");
        return;
    }
    const WZ_EAREC_T& rec = oc_wz_ea[m_sEaIdx];
    for (uint8_t k = 0; k < r->wz_eacnt; ++k)
        if (r->wz_ea[k] && !writeOperand(out, r, rec.m_tEa[k], r->wz_ea[k], "OTOCChangeObjWZ::psdtblToObject")) return;
}

uint8_t OTOCChangeObjWZ::getEa1DtPos() const {
    if (m_sEaIdx < 0) return 0xFF;
    uint8_t pos = fieldOf(oc_wz_ea[m_sEaIdx].m_tEa[0].ptDt).pos;
    return pos ? static_cast<uint8_t>(pos - 1) : 0xFF;
}
uint8_t OTOCChangeObjWZ::getEa1DspPos() const {
    if (m_sEaIdx < 0) return 0xFF;
    uint8_t pos = fieldOf(oc_wz_ea[m_sEaIdx].m_tEa[0].ptDsp).pos;
    return pos ? static_cast<uint8_t>(pos - 1) : 0xFF;
}
uint8_t OTOCChangeObjWZ::getEa2DspPos() const {
    if (m_sEaIdx < 0) return 0xFF;
    uint8_t pos = fieldOf(oc_wz_ea[m_sEaIdx].m_tEa[1].ptDsp).pos;
    return pos ? static_cast<uint8_t>(pos - 1) : 0xFF;
}

// --- Text and dumps.

void OTOCChangeObjWZ::makeEaText(const PSDTBL_WZ_EA* e, char* text) const {
    const char* memex = nameOf(kMemexName, e->wz_memex);
    switch (e->wz_type) {
    case 1: std::sprintf(text, "#%d:1", static_cast<int>(e->wz_uval)); break;
    case 2: std::sprintf(text, "#%d:3", static_cast<int>(e->wz_uval)); break;
    case 3: case 4: std::sprintf(text, "#%d:4", static_cast<int>(e->wz_uval)); break;
    case 5: std::sprintf(text, "#%d:5", static_cast<int>(e->wz_uval)); break;
    case 6: case 8: std::sprintf(text, "#%d:8", static_cast<int>(e->wz_uval)); break;
    case 7: std::sprintf(text, "#%d:8", e->wz_sval); break;
    case 9: std::sprintf(text, "#%d:16", static_cast<int>(e->wz_uval)); break;
    case 10: std::sprintf(text, "#%d:16", e->wz_sval); break;
    case 11: std::sprintf(text, "#%d:24", e->wz_sval); break;
    case 12: std::sprintf(text, "#%d:32", static_cast<int>(e->wz_uval)); break;
    case 16: case 36: std::sprintf(text, "R%d", e->wz_reg); break;
    case 17: std::sprintf(text, "[R%d]%s", e->wz_reg, memex); break;
    case 18: std::sprintf(text, "%d:5[R%d]%s", static_cast<int>(e->wz_disp), e->wz_reg, memex); break;
    case 19: std::sprintf(text, "%d:8[R%d]%s", static_cast<int>(e->wz_disp), e->wz_reg, memex); break;
    case 20: std::sprintf(text, "%d:16[R%d]%s", static_cast<int>(e->wz_disp), e->wz_reg, memex); break;
    case 21: std::sprintf(text, "[R%d+]", e->wz_reg); break;
    case 22: std::sprintf(text, "[-R%d]", e->wz_reg); break;
    case 23: std::sprintf(text, "R%d", e->wz_reg2); break;
    case 24: std::sprintf(text, "%s", nameOf(kCrName, e->wz_creg)); break;
    case 25: std::sprintf(text, "%s", nameOf(kFlagName, e->wz_flag)); break;
    case 32: std::sprintf(text, "#%d:3", static_cast<int>(e->wz_disp)); break;
    case 33: std::sprintf(text, "#%d:8", static_cast<int>(e->wz_disp)); break;
    case 34: std::sprintf(text, "#%d:16", static_cast<int>(e->wz_disp)); break;
    case 35: std::sprintf(text, "#%d:24", static_cast<int>(e->wz_disp)); break;
    default: text[0] = 0; break;
    }
}

void OTOCChangeObjWZ::makeText(const PSDTBL_WZ* r, char* text) const {
    char head[32];
    std::snprintf(head, sizeof head, "%s%s", r->wz_op < WZOP_COUNT ? oc_wz_mnemonic[r->wz_op] : "",
                  nameOf(kSizeName, r->wz_size));
    std::sprintf(text, "%-10s", head);
    bool bracketOpen = false;
    for (uint8_t k = 0; k < r->wz_eacnt && k < 3; ++k) {
        const PSDTBL_WZ_EA* e = r->wz_ea[k];
        if (!e) continue;
        if (k) std::strcat(text, ",");
        char operand[64];
        makeEaText(e, operand);
        char* end = text + std::strlen(text);
        if (e->wz_type == 23 && !bracketOpen) {
            std::sprintf(end, "[%s", operand);
            bracketOpen = true;
        } else if (e->wz_type == 23) {
            std::sprintf(end, "%s]", operand);
            bracketOpen = false;
        } else {
            std::sprintf(end, "%s", operand);
        }
    }
}

void OTOCChangeObjWZ::dumpPat() const {
    std::printf("========== m_tWz_pat Dump ==========\n");
    std::printf("  m_sPatIdx = %d\n", m_sPatIdx);
    const WZ_PAT_T* p = m_sPatIdx >= 0 ? oc_wz_pattern(m_sPatIdx) : nullptr;
    if (!p) return;
    std::printf("------------------------------------\n");
    std::printf("    m_ubytName   = 0x%x\n", p->m_ubytName);
    std::printf("    m_ubytOpSize = 0x%x\n", p->m_ubytOpSize);
    std::printf("    m_sPatIdx    = %d\n", p->m_sPatIdx);
    std::printf("    m_sEaIdx     = %d\n", p->m_sEaIdx);
    std::printf("    m_pubytOpTbl = 0x");
    for (uint8_t i = 0; i < p->m_ubytOpSize; ++i) std::printf("%02x", p->m_pubytOpTbl[i]);
    std::printf("\n");
}

void OTOCChangeObjWZ::dumpEa() const {
    std::printf("========== m_tWz_ea Dump ===========\n");
    std::printf("  m_sEaIdx = %d\n", m_sEaIdx);
    if (m_sEaIdx < 0 || static_cast<size_t>(m_sEaIdx) >= oc_wz_ea_cnt) return;
    const WZ_EAREC_T& rec = oc_wz_ea[m_sEaIdx];
    std::printf("------------------------------------\n");
    std::printf("    m_ubytEaCnt  = %d\n", rec.m_ubytEaCnt);
    for (int k = 0; k < rec.m_ubytEaCnt && k < 3; ++k) {
        const WZ_EA_T& ea = rec.m_tEa[k];
        const WZ_FLD& dt = fieldOf(ea.ptDt);
        const WZ_FLD& dsp = fieldOf(ea.ptDsp);
        std::printf("     <<< EA%d >>>\n", k + 1);
        std::printf("       ubytEaType   = %d\n", ea.ubytEaType);
        std::printf("       ptDt         = %d - %d - %d\n", dt.pos, dt.bit, dt.width);
        std::printf("       ptDsp        = %d - %d - %d\n", dsp.pos, dsp.bit, dsp.width);
        std::printf("       ubytEaSetPtn = %d\n", ea.ubytEaSetPtn);
    }
}
