// The common machine of the relocation calculator: the value stack, the operand
// sources (symbol values, location counter, section addresses), the operator terms
// and the evaluation of one type recipe.  Checks never stop an evaluation: a value
// out of range is reported and still written, truncated to its field.
#include "OB/ob_calc.h"

#include <cstdio>
#include <cstring>

#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_head.h"
#include "OB/ob_modul.h"
#include "OB/ob_sect.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"

namespace {
OBLinkModel& model() { return *CMMainFrame::instance()->m_model; }

void internal(const char* code, unsigned long line, const char* reason, const char* function) {
    CMMessage::instance().internalError(code, "OB/ob_calc", line, reason, function);
}

int32_t sx(uint32_t v) { return static_cast<int32_t>(v); }

// Signed division toward zero; the one quotient that does not fit keeps its dividend.
uint32_t divide(uint32_t a, uint32_t b) {
    if (sx(b) == -1 && a == 0x80000000u) return a;
    return static_cast<uint32_t>(sx(a) / sx(b));
}
uint32_t remainder(uint32_t a, uint32_t b) {
    if (sx(b) == -1) return 0;
    return static_cast<uint32_t>(sx(a) % sx(b));
}
uint32_t shiftRight(uint32_t v, uint32_t n) { return static_cast<uint32_t>(sx(v) >> n); }

const OBSection* sectionNamed(const char* name) {
    return OBSectionList::at(model().m_sections.findListNoAster(name));
}
}  // namespace

OBCalculator::OBCalculator() { m_stack.reserve(100); }

void OBCalculator::reset() {
    m_type = 0;
    m_symbol = m_symbol2 = nullptr;
    m_addend = m_offset = 0;
    m_location = m_pc = m_symbolValue = m_secondValue = 0;
    m_other = 0;
    m_sectionAddress = m_pieceAddress = 0;
    m_fieldSize = m_fieldWidth = m_fieldShift = 0;
    m_bitMode = 0;
    m_bitPosition = 0;
    m_mask = 0;
    m_stack.clear();
}

void OBCalculator::push(uint32_t v) {
    try {
        m_stack.push_back(v);
    } catch (...) {
        CMMessage::instance().putMessage(3320);
    }
}

uint32_t OBCalculator::pop() {
    if (m_stack.empty()) return 0;
    uint32_t v = m_stack.back();
    m_stack.pop_back();
    return v;
}

CMString OBCalculator::editSectionName() const {
    const OBSectionSub* piece = OBSectionSubList::at(m_piece);
    const char* name = piece ? model().m_sectionNames.getStringPtr(piece->m_name) : nullptr;
    return CMString(name ? name : "");
}

CMString OBCalculator::editModuleName() const {
    // The module the relocation was read from is its piece's.
    const OBModule* m = OBModuleList::at(OBSectionSubList::moduleOf(m_piece));
    return m ? m->m_name : CMString("");
}

void OBCalculator::putMessage(uint32_t number) {
    if (number < 2330 || number > 2332) {
        internal("7630", __LINE__, "Undefined error number", "putMessage()");
        return;
    }
    char offset[16];
    snprintf(offset, sizeof offset, "%08x", m_offset);
    CMMessage::instance().putMessage(number, editModuleName().c_str(), editSectionName().c_str(), offset);
}

bool OBCalculator::checkSymbolOverLaySymbol(CMPosition position) {
    if (m_debug) return true;
    const OBSymbol* s = OBSymbolList::at(position);
    if (!s) {
        internal("7610", __LINE__, "Illegal pointer", "checkSymbolOverLaySymbol()");
        return false;
    }
    if (s->m_linkStatus == 1) {
        s = OBSymbolList::at(s->m_link);
        if (!s) {
            internal("7611", __LINE__, "Illegal position", "checkSymbolOverLaySymbol()");
            return false;
        }
    }
    if (s->m_sectionIndex == SHN_UNDEF || s->m_sectionIndex >= 0xFF00 || s->m_sectionKind != 0) return true;
    const OBSectionSub* target = OBSectionSubList::at(s->m_piece);
    const OBSectionSub* here = OBSectionSubList::at(m_piece);
    if (!target || !here) return true;
    if (target->m_overlayGroup == 0 || here->m_overlayGroup == 0 || target->m_overlayGroup != here->m_overlayGroup ||
        target->m_overlayNumber == here->m_overlayNumber)
        return true;
    const char* targetName = model().m_sectionNames.getStringPtr(target->m_name);
    const char* name = OBSymbolList::nameOf(position);
    CMMessage::instance().putMessage(2311, editSectionName().c_str(), targetName ? targetName : "", name ? name : "");
    return false;
}

bool OBCalculator::fetchSymbolValue() {
    const OBSymbol* s = OBSymbolList::at(m_symbol);
    if (!s) {
        internal("7610", __LINE__, "Illegal pointer", "fetchSymbolValue()");
        return false;
    }
    if (s->m_status & 9) {
        m_symbolValue = 0;
        m_other = 0;
        return true;
    }
    checkSymbolOverLaySymbol(m_symbol);
    if (s->type() == STT_SECTION) {
        const OBSectionSub* piece = OBSectionSubList::at(s->m_piece);
        m_symbolValue = piece ? piece->m_address : 0;
        m_other = s->m_other;
    } else {
        m_symbolValue = OBSymbolList::getValue(*s);
        m_other = OBSymbolList::getOther(*s);
    }
    return true;
}

bool OBCalculator::fetchSecondValue() {
    m_secondValue = 0;
    const OBSymbol* s = OBSymbolList::at(m_symbol2);
    if (!s || (s->m_status & 9)) return true;
    checkSymbolOverLaySymbol(m_symbol2);
    if (s->type() == STT_SECTION) {
        const OBSectionSub* piece = OBSectionSubList::at(s->m_piece);
        m_secondValue = piece ? piece->m_address : 0;
    } else {
        m_secondValue = OBSymbolList::getValue(*s);
    }
    return true;
}

bool OBCalculator::editLocationCounter() {
    const OBSectionSub* piece = OBSectionSubList::at(m_piece);
    if (!m_symbol || !piece) {
        internal("7610", __LINE__, "Illegal pointer", "editLocationCounter()");
        return false;
    }
    m_location = piece->m_address + m_offset;
    return true;
}

bool OBCalculator::editSectionAddr() {
    const OBSymbol* s = OBSymbolList::at(m_symbol);
    const OBSection* section = s ? OBSymbolList::getSection(*s) : nullptr;
    if (!section) {
        internal("7610", __LINE__, "Illegal pointer", "editSectionAddr()");
        return false;
    }
    m_sectionAddress = section->m_address;
    return true;
}

bool OBCalculator::editSectionSize(uint32_t& size) {
    const OBSymbol* s = OBSymbolList::at(m_symbol);
    const OBSection* section = s ? OBSymbolList::getSection(*s) : nullptr;
    if (!section) {
        internal("7610", __LINE__, "Illegal pointer", "editSectionSize()");
        return false;
    }
    size = section->m_size;
    return true;
}

bool OBCalculator::editSectionSubAddr() {
    const OBSymbol* s = OBSymbolList::at(m_symbol);
    if (!s) {
        internal("7610", __LINE__, "Illegal pointer", "editSectionSubAddr()");
        return false;
    }
    if (s->m_sectionIndex == SHN_UNDEF) {
        internal("7611", __LINE__, "Illegal position", "editSectionSubAddr()");
        return false;
    }
    const OBSectionSub* piece = OBSectionSubList::at(s->m_piece);
    if (!piece) {
        internal("7610", __LINE__, "Illegal pointer", "editSectionSubAddr()");
        return false;
    }
    m_pieceAddress = piece->m_address;
    return true;
}

bool OBCalculator::editGbrSectionAddr(uint32_t& base) {
    const OBSection* s = sectionNamed("$G0");
    if (!s) s = sectionNamed("$G1");
    if (!s) {
        // Only a damaged or foreign object carries a GBR-relative type without the
        // GBR area it counts from: the type is invalid in this link, as one the
        // family does not know.
        CMMessage::instance().putMessage(3112, editModuleName().c_str());
        return false;
    }
    base = s->m_address;
    return true;
}

bool OBCalculator::getSdaSectionAddr(uint32_t& base) {
    const OBSection* s = sectionNamed("_SDA_BASE_");
    if (!s) {
        CMMessage::instance().putMessage(3112, editModuleName().c_str());
        return false;
    }
    base = s->m_address;
    return true;
}

bool OBCalculator::operatorTerm(uint8_t code, const OBRelocFamily& family) {
    uint32_t a, b;
    switch (code) {
    case 128:  // SYM
        if (!fetchSymbolValue()) return false;
        push(m_symbolValue + m_addend);
        return true;
    case 129: push(0u - pop()); return true;
    case 130: b = pop(); a = pop(); push(a + b); return true;
    case 131: b = pop(); a = pop(); push(a - b); return true;
    case 132: b = pop(); a = pop(); push(a * b); return true;
    case 133:
    case 148:
        b = pop();
        a = pop();
        if (b == 0) {
            push(0);
            putMessage(2331);
        } else {
            push(code == 133 ? divide(a, b) : remainder(a, b));
        }
        return true;
    case 134: b = pop(); a = pop(); push(sx(b) >= 0 && sx(b) <= 31 ? a << b : 0); return true;
    case 135:
        b = pop();
        a = pop();
        if (family.m_shraModulo) push(shiftRight(a, b & 31));
        else push(sx(b) >= 0 && sx(b) <= 31 ? shiftRight(a, b) : (sx(a) < 0 ? 0xFFFFFFFFu : 0));
        return true;
    case 136: {
        uint32_t size = 0;
        if (!editSectionSize(size)) return false;
        push(size);
        return true;
    }
    case 137: push(pop() >> 16); return true;
    case 138: push(pop() & 0xFFFF); return true;
    case 139: push((pop() >> 8) & 0xFF); return true;
    case 140: push(pop() & 0xFF); return true;
    case 141:
        if (!editSectionAddr()) return false;
        push(m_sectionAddress);
        return true;
    case 142:
        if (!fetchSymbolValue()) return false;
        push(m_symbolValue | m_other);
        return true;
    case 143: a = pop(); push(a); push(a); return true;
    case 144: b = pop(); a = pop(); push(a & b); return true;
    case 145: b = pop(); a = pop(); push(a | b); return true;
    case 146: b = pop(); a = pop(); push(a ^ b); return true;
    case 147: push(~pop()); return true;
    default: return false;
    }
}

bool OBCalculator::check(const OBRelocRecipe& r, uint32_t v) {
    bool ok = true;
    if (r.m_check == OBRelocRecipe::SIGNED_RANGE) ok = sx(v) >= r.m_low && sx(v) <= r.m_high;
    else if (r.m_check == OBRelocRecipe::UNSIGNED_MAX) ok = static_cast<int64_t>(v) <= r.m_high;
    if (!ok) putMessage(2330);
    return ok;
}

bool OBCalculator::recipeTerm(const OBRelocRecipe& r) {
    uint32_t v;
    if (r.m_source == OBRelocRecipe::TOP) {
        v = pop();
    } else {
        if (!fetchSymbolValue()) return false;
        if (r.m_source == OBRelocRecipe::S_A8_S2) {
            if (!fetchSecondValue()) return false;
            v = m_symbolValue + (m_addend & 0xFF) - m_secondValue;
        } else if (r.m_source == OBRelocRecipe::S_A_S2) {
            if (!fetchSecondValue()) return false;
            v = m_symbolValue + m_addend - m_secondValue;
        } else {
            v = m_symbolValue + m_addend;
        }
    }
    if (r.m_signExtend) v = shiftRight(v << (32 - r.m_signExtend), 32 - r.m_signExtend);
    uint32_t source = v;
    uint32_t base = 0;
    switch (r.m_minus) {
    case OBRelocRecipe::NONE: break;
    case OBRelocRecipe::P:
    case OBRelocRecipe::P_PLUS:
    case OBRelocRecipe::P_AND4:
        if (!editLocationCounter()) return false;
        if (r.m_minus == OBRelocRecipe::P_AND4) v -= m_location & ~3u;
        else v -= m_location + static_cast<uint32_t>(r.m_minusConstant);
        break;
    case OBRelocRecipe::PC34:
    case OBRelocRecipe::PC34_AND4:
        if (!editLocationCounter()) return false;
        m_pc = m_location + (m_byteOrder == 2 ? 3 : 4);
        v -= r.m_minus == OBRelocRecipe::PC34 ? m_pc : (m_pc & ~3u);
        break;
    case OBRelocRecipe::GBR:
        if (!editGbrSectionAddr(base)) return false;
        v -= base;
        break;
    case OBRelocRecipe::CONSTANT: v -= static_cast<uint32_t>(r.m_minusConstant); break;
    case OBRelocRecipe::SDA:
        if (!getSdaSectionAddr(base)) return false;
        v -= base;
        break;
    }
    if (r.m_rangeOn == OBRelocRecipe::ON_SOURCE) check(r, source);
    if (r.m_rangeOn == OBRelocRecipe::BEFORE_DIVISION) check(r, v);
    if (r.m_multiple && sx(v) % r.m_multiple != 0) putMessage(2332);
    if (r.m_rangeOn == OBRelocRecipe::AFTER_MULTIPLE) check(r, v);
    if (r.m_division == OBRelocRecipe::DIVIDE) v = divide(v, r.m_divisor);
    else if (r.m_division == OBRelocRecipe::SHIFT_RIGHT) v = shiftRight(v, r.m_divisor);
    v -= static_cast<uint32_t>(r.m_subtract);
    // The value is complete before its range is checked, except where the check
    // is on an earlier stage (BEFORE_DIVISION, ON_SOURCE) or on the VNQ odd rule.
    switch (r.m_post) {
    case OBRelocRecipe::NO_POST:
    case OBRelocRecipe::VNQ_ODD: break;
    case OBRelocRecipe::AND_MASK: v &= r.m_postMask; break;
    case OBRelocRecipe::OR_OTHER: v |= m_other; break;
    case OBRelocRecipe::AND_MASK_OR_OTHER: v = (v & r.m_postMask) | m_other; break;
    case OBRelocRecipe::SPLIT20: v = ((v & 0xF0000u) << 4) | (v & 0xFFFFu); break;
    case OBRelocRecipe::SPLIT20_SHIFT8: {
        uint32_t w = shiftRight(v, 8);
        v = ((w & 0xF0000u) << 4) | (w & 0xFFFFu);
        break;
    }
    case OBRelocRecipe::REVERSE32:
        v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
        break;
    case OBRelocRecipe::REVERSE16: v = ((v >> 8) & 0xFFu) | ((v & 0xFFu) << 8); break;
    case OBRelocRecipe::HI16_SLO: v = ((v & 0x8000u) ? shiftRight(v + 0x10000u, 16) : shiftRight(v, 16)) & 0xFFFFu; break;
    }
    if (r.m_rangeOn == OBRelocRecipe::AFTER) check(r, v);
    if (r.m_post == OBRelocRecipe::VNQ_ODD && m_machine == EM_VNS && m_flags >= 16 && (v & 1)) {
        putMessage(2332);
        v &= ~1u;
    }
    push(v);
    m_fieldSize = r.m_size;
    m_fieldWidth = r.m_width;
    m_fieldShift = r.m_shift;
    m_mask = r.m_mask;
    m_bitMode = r.m_bitMode;
    m_bitPosition = r.m_bitPosition;
    return true;
}

int OBCalculator::calculate(const OBRelocFamily& family) {
    if (m_type == 0) return 1;
    if (m_type >= 128) {
        for (const uint8_t* op = family.m_operators; *op; ++op)
            if (*op == m_type) return operatorTerm(m_type, family) ? 1 : 0;
    }
    if (const OBRelocRecipe* r = ob_findRecipe(family, m_type, m_flags)) return recipeTerm(*r) ? 1 : 0;
    if (family.m_silentFrom224 && m_type >= 224) return 0;
    CMMessage::instance().putMessage(3112, editModuleName().c_str());
    return 0;
}

const OBRelocRecipe* ob_findRecipe(const OBRelocFamily& family, uint8_t type, uint32_t flags) {
    if (flags == 3)
        for (uint32_t i = 0; i < family.m_alternateCount; ++i)
            if (family.m_alternate[i].m_type == type) return &family.m_alternate[i];
    for (uint32_t i = 0; i < family.m_typeCount; ++i)
        if (family.m_types[i].m_type == type) return &family.m_types[i];
    return nullptr;
}

const char* ob_relocTypeName(uint16_t machine, uint32_t flags, uint8_t type) {
    const OBRelocFamily* family = ob_relocFamily(machine);
    if (!family) return nullptr;
    const OBRelocRecipe* r = ob_findRecipe(*family, type, flags);
    return r ? r->m_name : nullptr;
}

const OBRelocFamily* ob_relocFamily(uint16_t machine) {
    switch (machine) {
    case EM_KX: return &g_obKxFamily;
    case EM_VN3:
    case EM_VN3H:
    case EM_VNS: return &g_obVnFamily;
    case EM_PT: return &g_obPtFamily;
    case EM_PQ:
    case EM_PY: return &g_obPyFamily;
    case EM_WZ: return &g_obWzFamily;
    default: return nullptr;
    }
}
