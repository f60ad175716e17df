// Edits of the parsed debugging information entries: deletion of entries and
// their locations and public names, external flags, code ranges and locations
// that follow code edits, function sizes, register renames and swapped code
// blocks; and the relocation updates that the edits make.
//
// The compilers write the addresses of code as the section symbol of the code
// piece plus an offset.  DWRelocationList::updateSectionRelAddend moves every
// such address behind an edit; the addends that the tables move for the same
// edit (editAddend) are left to them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "CD/cd_executor.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "DW/dw_dwarf.h"
#include "DW/dw_locexpr.h"
#include "DW/dw_main.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"

namespace {
void internal(const char* code, unsigned long line, const char* reason, const char* routine) {
    dw_internal(code, "DW/dw_edit", line, reason, routine);
}

DWRelocationList& relocations() { return dw_main().m_relocations; }

uint32_t machineOf() { return dw_model().m_elfHeader.m_machine; }


bool isLocationAttribute(uint32_t name) {
    return name == DW_AT_location || name == DW_AT_return_addr || name == DW_AT_data_member_location ||
           name == DW_AT_frame_base || name == DW_AT_use_location || name == DW_AT_vtable_elem_location;
}

bool isBlockForm(uint32_t form) {
    return form == DW_FORM_block1 || form == DW_FORM_block2 || form == DW_FORM_block4 || form == DW_FORM_block;
}

// Walks the subtree of an entry: the entry and those after it while they are
// deeper; entries passed over for their status count as not handled, and
// until one is handled the following entries are taken whatever their depth.
// f gives 1 handled, 0 passed over, -1 stop with failure, 2 stop after it.
template <class F>
uint16_t walkSubtree(CMPosition start, F f) {
    const DWInformation* top = DWInformationList::at(start);
    if (!top) return 0;
    uint32_t depth = top->Child;
    bool handled = false;
    for (CMPosition p = start; p; p = p->m_next) {
        cm_pollInterrupt();
        DWInformation* e = DWInformationList::at(p);
        if (handled && e->Child <= depth && p != start) break;
        if (e->TAGentry != 0) {
            int r = f(p, e);
            if (r < 0) return 0;
            if (r > 0) handled = true;
            if (r == 2) break;
        }
        if (!(e->Continue & DWC_PIECE)) break;
    }
    return 1;
}

// The bytes of a location block of the entry at a value offset as they stand
// (a replacement recorded for it, or the stored block), with its length field;
// false for a form that is no block.
bool currentBlock(const DWInformation& e, uint32_t form, uint32_t value, std::vector<uint8_t>& bytes, uint8_t& width,
                  const char* routine) {
    const OBObject* o = e.object();
    switch (form) {
    case DW_FORM_block1: width = 1; break;
    case DW_FORM_block2: width = 2; break;
    case DW_FORM_block4: width = 4; break;
    case DW_FORM_block: width = 0; break;
    default: internal("3563", __LINE__, "Block size error.", routine); return false;
    }
    const DWManager* m = e.manager();
    uint32_t newSize = 0;
    const uint8_t* replaced = nullptr;
    if (m && m->findReplacementBlock(&e, value - e.SecondContents, newSize, replaced)) {
        bytes.assign(replaced, replaced + newSize);
        return true;
    }
    uint32_t at = value, length;
    if (width == 0) {
        length = dw_readULEB128(o, at);
        width = static_cast<uint8_t>(at - value);
    } else {
        length = dw_read(o, value, width);
    }
    bytes.resize(width + length);
    if (!o || !o->getAt(value, bytes.data(), width + length)) bytes.clear();
    return true;
}

// Puts a rewritten block back: over the stored one when its length stayed,
// as the entry's replacement for the value otherwise.
uint16_t storeBlock(DWInformation& e, uint32_t value, uint32_t oldSize, const std::vector<uint8_t>& bytes) {
    DWManager* m = e.manager();
    OBObject* o = e.object();
    if (!m || !o) return 0;
    uint32_t key = value - e.SecondContents;
    uint32_t stored = oldSize;
    {
        // The size of the block as it stands in the object code.
        uint32_t newSize = 0;
        const uint8_t* replaced = nullptr;
        if (m->findReplacementBlock(&e, key, newSize, replaced)) {
            const DWBlockGroup* g = m->findGroup(&e);
            for (const DWBlockRecord* r = g ? g->m_first : nullptr; r; r = r->m_next)
                if (r->m_key == key) stored = r->m_oldSize;
        }
    }
    if (bytes.size() == stored) {
        if (!cd_checkItem("DWI", 1)) m->removeReplacementBlock(&e, key);
        o->setAt(value, bytes.data(), static_cast<uint32_t>(bytes.size()));
        return 1;
    }
    return m->setReplacementBlock(&e, key, stored, static_cast<uint32_t>(bytes.size()), bytes.data()) ? 1 : 0;
}

}  // namespace

// ---- relocations ----

uint8_t DWRelocationList::getStatus(DWRelPos position) const {
    return position && position <= m_status.size() ? m_status[position - 1] : 0;
}

void DWRelocationList::setStatus(DWRelPos position, uint8_t status) {
    if (!position) return;
    if (m_status.size() < position) m_status.resize(m_list ? std::max<size_t>(m_list->getCount(), position) : position);
    m_status[position - 1] = status;
}

void DWRelocationList::markDeleted(DWRelPos position) {
    if (!position || !m_list) return;
    setStatus(position, static_cast<uint8_t>(getStatus(position) | DELETED));
    m_list->drop(position - 1);
}

bool dw_isSectionSymbol(CMPosition symbol) {
    const OBSymbol* s = OBSymbolList::at(symbol);
    return s && s->type() == STT_SECTION;
}

uint32_t dw_symbolAddress(CMPosition symbol) {
    const OBSymbol* s = OBSymbolList::at(symbol);
    if (!s) return 0;
    const OBSectionSub* piece = OBSectionSubList::at(s->m_piece);
    if (s->type() == STT_SECTION) return piece ? piece->m_address : s->m_value;
    uint32_t value = OBSymbolList::getValue(*s);
    if (s->m_sectionIndex == SHN_ABS || dw_model().m_symbols.m_absoluteValues || !piece) return value;
    return value + piece->m_address;
}

uint32_t DWRelocationList::getTargetAddress(DWRelPos position) const {
    if (!position) return 0;
    return dw_symbolAddress(symbolOf(position)) + static_cast<uint32_t>(getAddend(position));
}

uint16_t DWRelocationList::updateSectionRelAddend(int mode, CMPosition piece, uint32_t start, uint32_t address,
                                                  uint32_t size) {
    if (!piece) {
        CMMessage::instance().internalError("3591", "DW/dw_reloc", __LINE__, "Parameter is null.",
                                            "(DWRelocationList::updateSectionRelAddend)");
        return 0;
    }
    if (!size || !m_list) return 1;
    CMPosition section = dw_model().m_symbols.findSectionSubName(piece);
    if (!section) return 1;
    uint32_t cursor = 0;
    std::sort(m_edited.begin(), m_edited.end());
    for (DWRelPos r = findSymbolLoc(section, nullptr, cursor); r; r = findSymbolLoc(section, nullptr, cursor)) {
        cm_pollInterrupt();
        if (std::binary_search(m_edited.begin(), m_edited.end(), r) || (getStatus(r) & DELETED)) continue;
        uint32_t v = static_cast<uint32_t>(getAddend(r));
        if (mode == 1) {
            if (v > address || (v == address && start < address)) setAddend(r, static_cast<int32_t>(v + size));
        } else if (v > address) {
            // An address inside the removed bytes comes to where they were.
            uint64_t end = static_cast<uint64_t>(address) + size;
            setAddend(r, static_cast<int32_t>(v >= end ? v - size : address));
        }
    }
    return 1;
}

void DWRelocationList::editAddend(int add, DWRelPos position, uint32_t amount) {
    if (!position) return;
    changeAddend(add, position, amount);
    m_edited.push_back(position);
}

void DWRelocationList::editSetAddend(DWRelPos position, int32_t value) {
    if (!position) return;
    setAddend(position, value);
    m_edited.push_back(position);
}

uint16_t DWRelocationList::updateEquRel(CMPosition symbol, int32_t before, int32_t after) {
    if (!symbol) {
        CMMessage::instance().internalError("3592", "DW/dw_reloc", __LINE__, "Parameter is null.",
                                            "(DWRelocationList::updateEquRel)");
        return 0;
    }
    if (!m_list) return 1;
    uint32_t cursor = 0;
    for (DWRelPos r = findSymbolLoc(symbol, ".debug_info", cursor); r; r = findSymbolLoc(symbol, ".debug_info", cursor)) {
        cm_pollInterrupt();
        OBRelocation x = m_list->get(r - 1);
        for (uint32_t k = 0; k < x.termCount(); ++k) {
            OBRelocationTerm t = x.term(k);
            if (t.m_addend != before) continue;
            t.m_addend = after;
            m_list->setTerm(r - 1, k, t);
            break;
        }
    }
    return 1;
}

// ---- lookups ----

CMPosition DWInformationList::findEntryAt(CMPosition piece, uint32_t offset) {
    const DWManager* m = dw_managerAt(piece);
    for (CMPosition p = m ? m->m_entryList : nullptr; p; p = p->m_next) {
        cm_pollInterrupt();
        const DWInformation* e = at(p);
        if (e->Contents <= offset && offset < e->Contents + e->Size) return p;
        if (!(e->Continue & DWC_PIECE)) break;
    }
    return nullptr;
}

CMPosition DWInformationList::getUnitEntry(CMPosition position) {
    CMPosition p = position;
    while (p && p->m_prev) {
        cm_pollInterrupt();
        const DWInformation* previous = at(p->m_prev);
        if (!previous || !(previous->Continue & DWC_UNIT)) break;
        p = p->m_prev;
    }
    return p;
}

DWRelPos DWInformation::relocationOf(uint32_t attribute) const {
    if (!m_relocations) return 0;
    for (const DWRelocationLink& l : *m_relocations)
        if (l.Attribute == attribute) return l.RelPos;
    return 0;
}

int DWInformation::compareName(const char* name) const {
    int result = -1;
    const OBObject* o = object();
    dw_forEachAttribute(*this, [&](uint32_t attribute, uint32_t form, uint32_t value) {
        if (attribute != DW_AT_name) return true;
        if (form != DW_FORM_string) {
            internal("3566", __LINE__,
                     "When DW_AT_name is specified, it is supporting only the format of DW_FORM_string.",
                     "(DWInformation::compareName)");
            return false;
        }
        uint32_t length = 0;
        int c = strcmp(dw_readString(o, value, length), name ? name : "");
        result = c < 0 ? -1 : c > 0 ? 1 : 0;
        return false;
    });
    return result;
}

// ---- deletion ----

uint16_t DWInformationList::editDeleteInfo(CMPosition position, uint16_t flag) {
    if (!position) {
        internal("3553", __LINE__, "p_InfoPos is null.", "(DWInformationList::editDeleteInfo)");
        return 0;
    }
    bool first = true;
    return walkSubtree(position, [&](CMPosition p, DWInformation* e) {
        e->deleteEntry(first ? flag : 0, p);
        first = false;
        return 1;
    });
}

void DWInformation::deleteEntry(uint16_t flag, CMPosition self) {
    if (TAGentry == DW_TAG_variable && flag == 1) {
        Status |= DWS_NOLOCATION;
    } else {
        Status |= DWS_REMOVED;
        if (m_relocations)
            for (const DWRelocationLink& l : *m_relocations) relocations().markDeleted(l.RelPos);
    }
    deletePubname(self, self);
    deleteLocations(flag);
}

void DWInformation::deleteLocations(uint16_t flag) {
    if (!m_locations) return;
    for (DWLocationLink& l : *m_locations) {
        if (l.loc_type == 0) Status |= flag == 1 ? DWS_NOLOCATION : DWS_REMOVED;
        else if (l.loc_pos) dw_main().dwarf_loc.deleteLocation(reinterpret_cast<CMPosition>(l.loc_pos));
    }
}

void DWInformation::deletePubname(CMPosition self, CMPosition origin) {
    const OBObject* o = object();
    const char* name = nullptr;
    bool external = false;
    dw_forEachAttribute(*this, [&](uint32_t attribute, uint32_t form, uint32_t value) {
        if (attribute == DW_AT_name && form == DW_FORM_string) {
            uint32_t length = 0;
            name = dw_readString(o, value, length);
        } else if (attribute == DW_AT_external) {
            external = true;
        } else if (attribute == DW_AT_specification) {
            const DWRelocationLink* l = relocationAt(value);
            const OBSymbol* s = l ? OBSymbolList::at(relocations().symbolOf(l->RelPos)) : nullptr;
            CMPosition target = s ? DWInformationList::findEntryAt(
                                        s->m_piece, static_cast<uint32_t>(relocations().getAddend(l->RelPos)))
                                  : nullptr;
            DWInformation* declaration = DWInformationList::at(target);
            if (declaration && declaration != this) declaration->deletePubname(target, origin);
        }
        return true;
    });
    (void)self;
    if (external && name && origin) dw_main().dwarf_pubnames.deletePubnames1(name, origin);
}

uint16_t DWInformation::setLocal(CMPosition origin) {
    dw_forEachAttribute(*this, [&](uint32_t attribute, uint32_t, uint32_t value) {
        if (attribute == DW_AT_external) {
            Status |= DWS_NOEXTERNAL;
        } else if (attribute == DW_AT_specification) {
            const DWRelocationLink* l = relocationAt(value);
            const OBSymbol* s = l ? OBSymbolList::at(relocations().symbolOf(l->RelPos)) : nullptr;
            DWInformation* declaration = DWInformationList::at(
                s ? DWInformationList::findEntryAt(s->m_piece, static_cast<uint32_t>(relocations().getAddend(l->RelPos)))
                  : nullptr);
            if (declaration && declaration != this) declaration->setLocal(origin);
        }
        return true;
    });
    return 1;
}

uint16_t DWInformation::deleteSymbol(uint16_t flag, const char* name) {
    if (!name) {
        internal("3565", __LINE__, "Parameter error.", "(DWInformation::deleteSymbol)");
        return 0;
    }
    if (TAGentry != DW_TAG_label && TAGentry != DW_TAG_subprogram && TAGentry != DW_TAG_variable) return 1;
    if (TAGentry != DW_TAG_variable) flag = 0;
    if (compareName(name) != 0) return 1;
    if (flag == 1) {
        Status |= DWS_NOLOCATION;
    } else {
        Status |= DWS_REMOVED;
        if (m_relocations)
            for (const DWRelocationLink& l : *m_relocations) relocations().markDeleted(l.RelPos);
    }
    return 1;
}

uint16_t DWInformationList::deleteInfo(uint16_t flag, CMPosition position, const char* name) {
    if (!position || !name) {
        internal("3564", __LINE__, "Parameter error.", "(DWInformationList::deleteInfo)");
        return 0;
    }
    return at(position)->deleteSymbol(flag, name);
}

uint16_t DWInformation::rename(const char* name) {
    DWManager* m = manager();
    if (!m || !name) return 0;
    uint16_t result = 1;
    dw_forEachAttribute(*this, [&](uint32_t attribute, uint32_t form, uint32_t value) {
        if (attribute != DW_AT_name) return true;
        if (form != DW_FORM_string) return false;
        uint32_t length = 0;
        dw_readString(object(), value, length);
        uint32_t key = value - SecondContents;
        size_t size = strlen(name) + 1;
        result = m->setReplacementBlock(this, key, length + 1, static_cast<uint32_t>(size),
                                        reinterpret_cast<const uint8_t*>(name))
                     ? 1
                     : 0;
        return false;
    });
    return result;
}

// ---- public names ----

uint16_t DWPubnameList::deletePubnames1(const char* name, CMPosition entry) {
    if (!name || !entry) {
        internal("3650", __LINE__, "Illegal parameter", "(DWPubnameList::deletePubnames1)");
        return 0;
    }
    // The compilers name the pairs by the symbol, the entries by the source
    // name: either designates the entry.
    std::string forms[3] = {name, std::string("_") + name, name[0] == '_' ? std::string(name + 1) : std::string()};
    for (const std::string& form : forms) {
        if (form.empty()) continue;
        auto it = m_hash.find(form);
        if (it == m_hash.end()) continue;
        for (CMPosition p : it->second) {
            cm_pollInterrupt();
            DWNamePair* pair = pairAt(p);
            if (!pair->Info_pos) {
                internal("3651", __LINE__, ".debug_info POSITION is null.", "(DWPubnameList::deletePubnames1)");
                return 0;
            }
            if (!(pair->Status & 1) && pair->Info_pos == entry) {
                pair->Status |= 1;
                return 1;
            }
        }
    }
    return 1;
}

uint16_t DWPubnameList::deletePubnames2(const char* name, CMPosition module) {
    if (!name || !module) {
        internal("3652", __LINE__, "Illegal parameter", "(DWPubnameList::deletePubnames2)");
        return 0;
    }
    std::string forms[3] = {name, std::string("_") + name, name[0] == '_' ? std::string(name + 1) : std::string()};
    for (const std::string& form : forms) {
        if (form.empty()) continue;
        auto it = m_hash.find(form);
        if (it == m_hash.end()) continue;
        for (CMPosition p : it->second) {
            cm_pollInterrupt();
            DWNamePair* pair = pairAt(p);
            if (!pair->Info_pos) {
                internal("3651", __LINE__, ".debug_info POSITION is null.", "(DWPubnameList::deletePubnames2)");
                return 0;
            }
            const DWNameSet* set = at(pair->Pubname_pos);
            const DWManager* m = set ? set->Manager_p : nullptr;
            if ((pair->Status & 1) || !m || m->m_piece->m_module != module) continue;
            pair->Status |= 1;
            DWInformation* e = DWInformationList::at(pair->Info_pos);
            // The entry carries the source name: it goes by its own name.
            const char* own = e ? e->getNameString() : nullptr;
            if (!dw_main().dwarf_info.deleteInfo(0, pair->Info_pos, own ? own : form.c_str())) return 0;
        }
    }
    return 1;
}

uint16_t DWPubnameList::renamePubnames(CMPosition entry, const char* oldSymbol, const char* newSymbol,
                                       const char* sourceName) {
    if (!entry || !oldSymbol || !newSymbol || !sourceName) return 0;
    for (const std::string& key : m_names) {
        cm_pollInterrupt();
        for (CMPosition p : m_hash[key]) {
            DWNamePair* pair = pairAt(p);
            if ((pair->Status & 1) || pair->Info_pos != entry) continue;
            const DWNameSet* set = at(pair->Pubname_pos);
            OBObject* o = set && set->Manager_p ? set->Manager_p->object() : nullptr;
            if (!o) return 0;
            // The pair is written from new bytes after the piece's own: its
            // offset (set by the size pass) and the new name, in the form the
            // pair had.
            const char* name = pair->Name == oldSymbol ? newSymbol : sourceName;
            std::vector<uint8_t> bytes(4, 0);
            bytes.insert(bytes.end(), name, name + strlen(name) + 1);
            uint32_t end = o->getSize();
            if (!o->insert(end, bytes.data(), static_cast<uint32_t>(bytes.size()))) {
                CMMessage::instance().putMessage(3320);
                return 0;
            }
            pair->Contents = end;
            pair->Size = static_cast<uint32_t>(bytes.size());
            pair->Name = name;
        }
    }
    return 1;
}

// ---- code changes ----

uint16_t DWInformationList::updateObjectSize(int kind, CMPosition position, CMPosition piece, CMPosition symbol,
                                             uint32_t address, uint32_t size, int32_t stackOffset, uint32_t stackSize,
                                             uint32_t rtsOffset, uint16_t stackMode, DWRelPos relocation) {
    if (!position || !piece || !symbol || !relocation) {
        internal("3557", __LINE__, "parameter is null.", "(DWInformationList::updateObjectSize)");
        return 0;
    }
    DWRelocationList& r = relocations();
    uint8_t status = r.getStatus(relocation);
    if (status & (DWRelocationList::DELETED | DWRelocationList::HANDLED)) {
        r.setStatus(relocation, status & 0x07);
        return 1;
    }
    return walkSubtree(position, [&](CMPosition p, DWInformation* e) {
        if (e->Status & (DWS_REMOVED | DWS_NOLOCATION)) return 0;
        if (!e->updateObjectSize(kind, symbol, address, size, stackOffset, stackSize, rtsOffset, stackMode, relocation))
            return -1;
        if (e->Status & DWS_REMOVED) {
            e->Status &= static_cast<uint8_t>(~DWS_REMOVED);
            if (!editDeleteInfo(p, 1)) return -1;
        }
        return 1;
    });
}

uint16_t DWInformation::updateObjectSize(int kind, CMPosition symbol, uint32_t address, uint32_t size,
                                         int32_t stackOffset, uint32_t stackSize, uint32_t rtsOffset,
                                         uint16_t stackMode, DWRelPos relocation) {
    DWRelocationList& r = relocations();
    DWRelPos low = relocationOf(DW_AT_low_pc), high = relocationOf(DW_AT_high_pc);
    // Step 1: the code range.
    if (low || high) {
        uint64_t lo = low ? r.getTargetAddress(low) : 0, hi = high ? r.getTargetAddress(high) : 0;
        uint64_t e = address, s = size;
        bool changed = false;
        auto change = [&](DWRelPos x, bool add, uint64_t amount) {
            r.editAddend(add ? 1 : 0, x, static_cast<uint32_t>(amount));
            changed = true;
        };
        switch (TAGentry) {
        case DW_TAG_lexical_block: case DW_TAG_compile_unit: case DW_TAG_catch_block: case DW_TAG_try_block: {
            int c = dw_classifyRange(lo, hi, e, e + s);
            if (kind == 0) {
                switch (c) {
                case DWRANGE_COVERS_START: change(low, false, lo - e); change(high, false, s); break;
                case DWRANGE_COVERS_ALL:
                    if (TAGentry != DW_TAG_compile_unit) {
                        Status |= DWS_REMOVED;
                        r.markDeleted(low);
                        r.markDeleted(high);
                    }
                    changed = true;
                    break;
                case DWRANGE_BEFORE: change(low, false, s); change(high, false, s); break;
                case DWRANGE_INSIDE: change(high, false, s); break;
                case DWRANGE_COVERS_END: change(high, false, hi - e); break;
                default: break;
                }
            } else {
                switch (c) {
                case DWRANGE_COVERS_START: case DWRANGE_COVERS_ALL:
                    // The code went in at or before the range's start.
                    if (e < lo) {
                        change(low, true, s);
                        change(high, true, s);
                    } else {
                        change(high, true, s);
                    }
                    break;
                case DWRANGE_BEFORE: change(low, true, s); change(high, true, s); break;
                case DWRANGE_INSIDE: case DWRANGE_COVERS_END: change(high, true, s); break;
                default: break;
                }
            }
            break;
        }
        case DW_TAG_subprogram: case DW_TAG_inlined_subroutine: {
            uint64_t h = hi < lo ? hi + 0x100000000ull : hi;
            if (lo <= e && e <= h) change(high, kind == 1, s);
            break;
        }
        default: break;
        }
        if (changed && low && high) {
            DWRelPos other = relocation == low ? high : low;
            r.setStatus(other, static_cast<uint8_t>(r.getStatus(other) | DWRelocationList::HANDLED));
        }
    }
    // Step 2: the locations.
    if (m_locations) {
        for (DWLocationLink& l : *m_locations) {
            if (l.loc_type == 0) {
                if (stackMode != 0) continue;
                std::vector<uint8_t> bytes;
                uint8_t width = 0;
                if (!currentBlock(*this, l.form, static_cast<uint32_t>(l.loc_pos), bytes, width,
                                  "(DWInformation::updateObjectSize)"))
                    return 0;
                if (bytes.empty() || width == 0 || width > 2) continue;
                DWLocationExpression x(machineOf(), bytes.data(), static_cast<uint32_t>(bytes.size()),
                                       unit() ? unit()->addressSize : 4, width);
                uint32_t newSize = 0;
                x.updateStackOffset(0, 0, stackOffset, static_cast<int32_t>(stackSize), newSize);
                if (!x.hasOutput()) continue;
                x.setBlockSize();
                if (!storeBlock(*this, static_cast<uint32_t>(l.loc_pos), static_cast<uint32_t>(bytes.size()),
                                x.output()))
                    return 0;
            } else if (l.loc_pos) {
                if (!dw_main().dwarf_loc.updateObjectSize(l, kind, address, size, stackOffset, stackSize, rtsOffset,
                                                          stackMode))
                    return 0;
            }
        }
    }
    // Step 3: the range lists.
    if (DWRelPos ranges = relocationOf(DW_AT_ranges)) {
        const OBSymbol* s = OBSymbolList::at(relocations().symbolOf(ranges));
        const OBSectionSub* rp = s ? OBSectionSubList::at(s->m_piece) : nullptr;
        CMPosition first = rp && rp->m_dwarf ? rp->m_dwarf->m_entryList : nullptr;
        if (first)
            dw_main().dwarf_ranges.updateRangeList(symbol, kind, address, size, first,
                                                   static_cast<uint32_t>(relocations().getAddend(ranges)));
    }
    return 1;
}

uint16_t DWInformationList::updateFuncSize(CMPosition position, CMPosition symbol, uint32_t size) {
    if (!position || !symbol) {
        internal("3557", __LINE__, "parameter is null.", "(DWInformationList::updateFuncSize)");
        return 0;
    }
    return walkSubtree(position, [&](CMPosition, DWInformation* e) {
        if (e->Status & (DWS_REMOVED | DWS_NOLOCATION)) return 0;
        return e->updateFuncSize(symbol, size) ? 2 : 1;
    });
}

uint16_t DWInformation::updateFuncSize(CMPosition symbol, uint32_t size) {
    if (TAGentry != DW_TAG_subprogram && TAGentry != DW_TAG_inlined_subroutine) return 0;
    if (!m_relocations) return 0;
    DWRelocationList& r = relocations();
    for (const DWRelocationLink& l : *m_relocations) {
        if (l.Attribute != DW_AT_high_pc) continue;
        CMPosition s = r.symbolOf(l.RelPos);
        if (s == symbol) {
            r.editSetAddend(l.RelPos, static_cast<int32_t>(size));
            return 1;
        }
        // A high address against the section symbol: the function's start in
        // its piece plus its new size.
        DWRelPos low = relocationOf(DW_AT_low_pc);
        if (low && dw_isSectionSymbol(s) && r.symbolOf(low) == s) {
            r.editSetAddend(l.RelPos, r.getAddend(low) + static_cast<int32_t>(size));
            return 1;
        }
    }
    return 0;
}

// ---- registers ----

uint16_t DWInformationList::changeRegister(CMPosition position, uint32_t before, uint32_t after) {
    if (!position) {
        internal("3567", __LINE__, "p_InfoPos is null.", "(DWInformationList::changeRegister)");
        return 0;
    }
    return walkSubtree(position, [&](CMPosition, DWInformation* e) { return e->changeRegister(before, after) ? 1 : -1; });
}

uint16_t DWInformation::changeRegister(uint32_t before, uint32_t after) {
    uint16_t ok = 1;
    std::vector<std::pair<uint32_t, uint32_t>> blocks;  // value offset, form
    dw_forEachAttribute(*this, [&](uint32_t attribute, uint32_t form, uint32_t value) {
        if (isLocationAttribute(attribute) && form != DW_FORM_data4) {
            if (!isBlockForm(form)) {
                internal("3563", __LINE__, "Block size error.", "(DWInformation::changeRegister)");
                ok = 0;
                return false;
            }
            blocks.push_back({value, form});
        }
        return true;
    });
    if (!ok) return 0;
    for (const auto& b : blocks) {
        std::vector<uint8_t> bytes;
        uint8_t width = 0;
        if (!currentBlock(*this, b.second, b.first, bytes, width, "(DWInformation::changeRegister)")) return 0;
        if (bytes.size() <= 1 || width == 0 || width > 2) continue;
        DWLocationExpression x(machineOf(), bytes.data(), static_cast<uint32_t>(bytes.size()),
                               unit() ? unit()->addressSize : 4, width);
        uint32_t newSize = 0;
        x.changeRegister(before, after, newSize);
        if (!x.hasOutput()) continue;
        x.setBlockSize();
        if (!storeBlock(*this, b.first, static_cast<uint32_t>(bytes.size()), x.output())) return 0;
    }
    if (m_locations) {
        for (DWLocationLink& l : *m_locations) {
            if (l.loc_type != 1) continue;
            if (l.loc_attr != DW_AT_location && l.loc_attr != DW_AT_return_addr && l.loc_attr != DW_AT_frame_base) {
                char reason[40];
                snprintf(reason, sizeof reason, "target AT error : %x", l.loc_attr);
                internal("3561", __LINE__, reason, "(DWInformation::changeRegister)");
                return 0;
            }
            if (l.loc_pos) dw_main().dwarf_loc.changeRegister(l, before, after);
        }
    }
    return 1;
}

// ---- swapped blocks ----

uint16_t DWInformationList::orderChange(CMPosition position, CMPosition piece, CMPosition symbol, uint32_t subOffset,
                                        uint32_t first, uint32_t second) {
    return walkSubtree(position, [&](CMPosition, DWInformation* e) {
        if (e->Status & (DWS_REMOVED | DWS_NOLOCATION)) return 0;
        return e->orderChange(piece, symbol, subOffset, first, second) ? 1 : -1;
    });
}

uint16_t DWInformation::orderChange(CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t first,
                                    uint32_t second) {
    if (!m_locations) return 1;
    for (DWLocationLink& l : *m_locations)
        if (l.loc_type == 1 && l.loc_pos && !dw_main().dwarf_loc.insertStack(l, piece, symbol, subOffset, first, second))
            return 0;
    return 1;
}
