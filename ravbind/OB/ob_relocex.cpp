// Relocation solving.  For the loadable forms every relocation expression is
// evaluated by its family's calculator and the value written into the target
// piece's object code, in the output byte order; an abandoned relocation leaves
// its field as it was.  For sectrel the relocations are kept but made relative to
// the section symbols; for relocate only those naming deleted symbols are dropped.
#include <new>
#include <memory>

#include "CD/cd_command.h"
#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_calc.h"
#include "OB/ob_hash.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_sect_ul.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"

namespace {
OBLinkModel& model() { return *CMMainFrame::instance()->m_model; }

void internal(const char* code, unsigned long line, const char* reason, const char* function) {
    CMMessage::instance().internalError(code, "OB/ob_reloc_ul", line, reason, function);
}

int formOf() { return cd_formCommand()->m_form; }

}  // namespace

// Writes the top of the stack into the field the calculator described.
void ob_editObjectCode(const OBRelocation& r, OBCalculator& calc) {
    OBSectionSub* piece = OBSectionSubList::at(r.piece());
    OBObject* code = piece ? piece->m_object : nullptr;
    if (!code) {
        internal("7512", __LINE__, "Illegal pointer", "editObjectCode()");
        return;
    }
    uint32_t size = calc.m_fieldSize, width = calc.m_fieldWidth;
    if (size < 1 || size > 4) {
        internal("7510", __LINE__, "Illegal size", "editObjectCode()");
        return;
    }
    uint32_t value = calc.top();
    uint32_t mask = calc.m_mask;
    if (mask == 0) mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    bool big = calc.m_byteOrder == 2;
    // WZ code keeps its little-endian instructions in a big-endian link.
    if (calc.m_machine == EM_WZ && code->getEndian(calc.m_offset) == 1) big = false;
    uint8_t bytes[4] = {0, 0, 0, 0};
    uint32_t old = 0;
    // A 4-byte KX instruction is two halfwords, the first the high one, each
    // in the link's byte order: in a little-endian link its field is read
    // and written halfword by halfword.
    const bool halfwords = calc.m_machine == EM_KX && !big && size == 4 && width != 32;
    auto byteAt = [&](uint32_t i) { return halfwords ? (i < 2 ? 1 - i : 5 - i) : big ? i : size - 1 - i; };
    if (width != size * 8) {
        if (!big && (size == 3 || ((calc.m_machine == EM_PQ || calc.m_machine == EM_PY) && size != 1))) {
            internal("7511", __LINE__, "Illegal size", "editObjectCode()");
        } else if (code->getAt(calc.m_offset, bytes, size)) {
            for (uint32_t i = 0; i < size; ++i) old |= static_cast<uint32_t>(bytes[byteAt(i)]) << (8 * (size - 1 - i));
        }
    }
    uint32_t field = (old & ~(mask << calc.m_fieldShift)) | ((value & mask) << calc.m_fieldShift);
    if (calc.m_bitMode == 1)
        field = (field & ~(1u << calc.m_bitPosition)) | (static_cast<uint32_t>(~calc.m_other & 1) << calc.m_bitPosition);
    else if (calc.m_bitMode == 2)
        field = (field & ~(1u << calc.m_bitPosition)) | ((value & 1) << calc.m_bitPosition);
    for (uint32_t i = 0; i < size; ++i) bytes[byteAt(i)] = static_cast<uint8_t>(field >> (8 * (size - 1 - i)));
    if (!code->setAt(calc.m_offset, bytes, size)) internal("7513", __LINE__, "Illegal offset", "editObjectCode()");
}

// One relocation: its terms through the family's calculator, then the field.
uint16_t ob_solveRelocation(const OBRelocation& r, OBCalculator& calc, const OBRelocFamily& family) {
    const uint32_t count = r.termCount();
    const uint32_t offset = r.offset();
    const CMPosition piece = r.piece();
    for (uint32_t i = 0; i < count; ++i) {
        cm_pollInterrupt();
        const OBRelocationTerm t = r.term(i);
        if (!t.m_symbol) {
            internal("7514", __LINE__, "Illegal position", "solveRelocation()");
            return 0;
        }
        calc.m_type = t.m_type;
        calc.m_symbol = t.m_symbol;
        calc.m_symbol2 = t.m_symbol2;
        calc.m_addend = static_cast<uint32_t>(t.m_addend);
        calc.m_offset = offset;
        calc.m_piece = piece;
        if (!calc.calculate(family)) return 0;
        if (!t.m_more) break;
    }
    if (calc.m_fieldSize == 0) return 1;  // R_x_NONE: nothing to write
    ob_editObjectCode(r, calc);
    return 1;
}

namespace {

bool namesNoDeletedSymbol(const OBRelocation& r) {
    for (uint32_t i = 0, n = r.termCount(); i < n; ++i) {
        const OBSymbol* s = OBSymbolList::at(r.term(i).m_symbol);
        if (s && (s->m_status & 1) && !(s->m_status & 8)) return false;
    }
    return true;
}

// Sectrel: the offset becomes relative to the section, and every symbol term names
// the section symbol of the section that holds its definition.
void rewriteToSectionSymbols(OBRelocationList& list, uint32_t index) {
    const OBRelocation r = list.get(index);
    OBSectionSub* piece = OBSectionSubList::at(r.piece());
    if (piece && piece->m_owner) list.setOffset(index, r.offset() + piece->m_address - piece->m_owner->m_address);
    OBSymbolList& symbols = model().m_symbols;
    for (uint32_t i = 0, n = r.termCount(); i < n; ++i) {
        cm_pollInterrupt();
        OBRelocationTerm t = r.term(i);
        OBSymbol* s = OBSymbolList::at(t.m_symbol);
        if (!s || s->m_sectionIndex == SHN_ABS) continue;
        if (!((t.m_type >= 0x01 && t.m_type <= 0x2C) || t.m_type == 0x80)) continue;
        if (s->type() == STT_SECTION) {
            const OBSectionSub* own = OBSectionSubList::at(s->m_piece);
            if (own && own->m_owner) {
                t.m_addend += static_cast<int32_t>(own->m_address - own->m_owner->m_address);
                list.setTerm(index, i, t);
            }
            continue;
        }
        CMPosition definition = s->m_linkStatus == 1 && s->m_link ? s->m_link.get() : t.m_symbol;
        const OBSymbol* d = OBSymbolList::at(definition);
        const OBSectionSub* home = d ? OBSectionSubList::at(d->m_piece) : nullptr;
        if (!d || !home || !home->m_owner || d->m_sectionIndex == SHN_UNDEF || d->m_sectionIndex >= 0xFF00) continue;
        const char* name = model().m_sectionNames.getStringPtr(home->m_owner->m_name);
        OBSymbolHashSub e = symbols.findSymbol(3, name);
        if (!e) continue;
        t.m_symbol = e.position();
        t.m_symbol2 = nullptr;
        t.m_addend += static_cast<int32_t>(d->m_value);
        list.setTerm(index, i, t);
    }
}
}  // namespace

uint16_t OBRelocationList::solveForRelocatableForm() {
    for (uint32_t i = 0; i < getCount(); ++i) {
        cm_pollInterrupt();
        if (!namesNoDeletedSymbol(get(i))) drop(i);
    }
    return 1;
}

uint16_t OBRelocationList::solveRelocationList(uint16_t debug) {
    int form = formOf();
    const OBElfHeader& header = model().m_elfHeader;
    uint16_t machine = header.m_machine;
    if (ob_isLoadableForm(form)) {
        const OBRelocFamily* family = ob_relocFamily(machine);
        if (!family) {
            if (getCount() == 0) return 1;
            internal("7520", __LINE__, "Illegal cpu type", "solveRelocationList()");
            return 0;
        }
        std::unique_ptr<OBCalculator> calc(new (std::nothrow) OBCalculator);
        if (!calc) {
            CMMessage::instance().putMessage(3320);
            return 0;
        }
        for (uint32_t i = 0, n = getCount(); i < n; ++i) {
            cm_pollInterrupt();
            calc->reset();
            calc->m_debug = debug;
            calc->m_machine = machine;
            calc->m_flags = header.m_flags;
            calc->m_byteOrder = header.m_dataEncoding;
            ob_solveRelocation(get(i), *calc, *family);
        }
        return 1;
    }
    if (form == CD_FORM_RELOCATE) return solveForRelocatableForm();
    if (form == CD_FORM_SECTREL || form == CD_FORM_DOBJ) {
        if (machine != EM_KX) {
            const OBModule* first = OBModuleList::at(model().m_modules.m_modules.getHeadPosition());
            CMString cpu = OBElfHeader::getFamilyName(machine, header.m_flags);
            CMMessage::instance().putMessage(3110, cpu.c_str(), first ? first->m_name.c_str() : "");
            return 0;
        }
        for (uint32_t i = 0; i < getCount(); ++i) {
            cm_pollInterrupt();
            if (!namesNoDeletedSymbol(get(i))) {
                drop(i);
                continue;
            }
            rewriteToSectionSymbols(*this, i);
        }
    }
    return 1;
}
