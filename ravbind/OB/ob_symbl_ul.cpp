// Symbol resolution, symbol values and the output numbering of the symbol list.
// Resolution works name group by name group of the global hash: every symbol of
// one name hangs below one head in load order, so "first" always means "from the
// earliest input".  A reference is bound by its ED/ER link to exactly one
// definition, and every reader of values follows that link one step.
#include "OB/ob_symbl.h"
#include "CD/cd_access.h"

#include <new>
#include <cstring>
#include <vector>

#include "CD/cd_command.h"
#include "CD/cd_export.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_demangle.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_modul.h"
#include "OB/ob_sect.h"
#include "OB/ob_sect_ul.h"
#include "OB/ob_str.h"

namespace {
bool live(const OBSymbol* s) { return s && (s->m_status & 9) == 0; }
bool isDefined(const OBSymbol* s) { return s->m_sectionIndex != SHN_UNDEF && s->m_sectionIndex != SHN_COMMON; }
bool isCode(const OBSymbol* s) { return s->type() == STT_FUNC || s->type() == STT_ENTRY_POINT; }

CMString moduleName(const OBSymbol* s) {
    const OBModule* m = OBModuleList::at(s->m_module);
    return m ? m->getDisplayName() : CMString("");
}

// The positions of one name group, taken before a walk that may change the group.
// The walks over all groups hand in one buffer, so that no group costs an allocation.
std::vector<CMPosition>& groupOf(OBSymbolHashSub head, std::vector<CMPosition>& out) {
    out.clear();
    for (OBSymbolHashSub e = head; e; e = e.next()) out.push_back(e.position());
    return out;
}

template <class F>
void forEachGroup(OBSymbolHash* hash, F f) {
    if (hash) hash->forEachGroup(f);
}

OBLinkModel& model() { return *CMMainFrame::instance()->m_model; }
}  // namespace

bool OBSymbolHash::isEmpty() const {
    for (uint32_t b : m_buckets)
        if (b != kNone) return false;
    return true;
}

bool OBSymbolHash::removeSymbol(const char* name, CMPosition position) {
    if (!name) return false;
    changed();
    uint32_t bucket = calcHash(name);
    uint32_t key = nameKey(name);
    uint32_t before = kNone;
    for (uint32_t h = m_buckets[bucket]; h != kNone; before = h, h = m_heads[h].m_nextHead) {
        Head& head = m_heads[h];
        if (head.m_key != key) continue;
        const char* s = m_table->getStringPtr(head.m_name);
        if (!s || strcmp(s, name) != 0) continue;
        if (head.m_position == position) {
            uint32_t heir = firstMember(head);
            if (heir != kNone) {
                // The first member becomes the head in the head's place.
                head.m_name = m_members[heir].m_name;
                head.m_position = m_members[heir].m_position;
                unlinkMember(head, kNone, heir);
                return true;
            }
            uint32_t after = head.m_nextHead;
            if (before != kNone) m_heads[before].m_nextHead = after;
            else m_buckets[bucket] = after;
            if (m_tails[bucket] == h) m_tails[bucket] = before;
            replaceHead(h);
            m_heads.release(h, &Head::m_nextHead);
            return true;
        }
        for (uint32_t prev = kNone, m = firstMember(head); m != kNone; prev = m, m = m_members[m].m_next) {
            if (m_members[m].m_position == position) {
                unlinkMember(head, prev, m);
                return true;
            }
            if (m == head.m_last) break;
        }
        return false;
    }
    return false;
}

bool OBSymbolList::addBssSymbol(CMPosition piece, CMPosition module, uint32_t sectionName) {
    return insertSymbolBefore(nullptr, piece, module, sectionName, ".bss") != nullptr;
}

bool OBSymbolList::createRamSectionSymbol(CMPosition ramPiece, CMPosition module, const char* romName,
                                          uint32_t ramName) {
    for (OBSymbolHashSub e = findSymbol(3, romName); e; e = e.next()) {
        OBSymbol* rom = at(e.position());
        if (!rom || rom->m_module != module) continue;
        CMPosition made = insertSymbolBefore(e.position()->m_next, ramPiece, module, ramName);
        if (!made) return false;
        at(made)->m_info = rom->m_info;
        at(made)->m_other = rom->m_other;
        // The symbol lies inside its module's run of symbols.
        if (OBModule* m = OBModuleList::at(module)) ++m->m_symbolCount;
        return true;
    }
    return true;
}

CMPosition OBSymbolList::insertSymbolBefore(CMPosition before, CMPosition piece, CMPosition module,
                                            uint32_t sectionName, const char* nameless) {
    if (!ensureTables()) return nullptr;
    OBSymbol* s = newSymbol();
    if (!s) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    const char* name = model().m_sectionNames.getStringPtr(sectionName);
    int64_t offset = m_names->addString(name ? name : nameless);
    if (offset < 0) {
        freeSymbol(s);
        return nullptr;
    }
    s->m_name = static_cast<uint32_t>(offset);
    s->m_info = STT_SECTION;
    s->m_sectionIndex = 1;
    s->m_piece = piece;
    s->m_module = module;
    CMPosition p = before ? m_symbols.insertBefore(before, s) : m_symbols.addTail(s);
    if (!p) {
        freeSymbol(s);
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    if (!m_hash[3]->setSymbol(s->m_name, p)) return nullptr;
    return p;
}

CMPosition OBSymbolList::insertBeforeSymbol(CMPosition pos, const char* name, uint8_t info, CMPosition module,
                                            CMPosition piece, bool after) {
    if (!ensureTables()) return nullptr;
    OBSymbol* s = newSymbol();
    if (!s) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    int64_t offset = m_names->addString(name ? name : "");
    if (offset < 0) {
        freeSymbol(s);
        return nullptr;
    }
    s->m_name = static_cast<uint32_t>(offset);
    s->m_info = info;
    s->m_piece = piece;
    s->m_module = module;
    CMPosition before = after && pos ? pos->m_next : pos;
    CMPosition p = before ? m_symbols.insertBefore(before, s) : m_symbols.addTail(s);
    if (!p) {
        freeSymbol(s);
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    if (!m_hash[s->getHashKind()]->setSymbol(s->m_name, p)) return nullptr;
    return p;
}

OBSectionSub* OBSymbolList::findModuleBssPiece(const OBSymbol& symbol, const OBSection& bss) const {
    for (CMPosition q = bss.m_pieces.getHeadPosition(); q; q = q->m_next) {
        OBSectionSub* piece = static_cast<OBSectionSub*>(q->m_data);
        if (piece->m_module == symbol.m_module) return piece;
    }
    return nullptr;
}

bool OBSymbolList::clearUndefSymbolList() {
    m_undefined.removeAll();
    return true;
}

bool OBSymbolList::allocateCommonSymbol(OBSymbol& symbol) {
    OBLinkModel& m = model();
    OBSection* bss = OBSectionList::at(m.m_sections.findListNoAster(".bss"));
    OBSectionSub* piece = bss ? findModuleBssPiece(symbol, *bss) : nullptr;
    // allocateCommonToBss gave the module its piece; one it could not give is
    // given here, since a common outside any piece would be written as defined in
    // whatever section comes first.
    if (!piece) piece = addModuleBssPiece(m.m_pieces, m.m_sections, *this, symbol.m_module, m.m_elfHeader.m_machine);
    if (!piece) return false;
    CMPosition position = m.m_pieces.m_pieces.find(piece);
    if (!position) {
        CMMessage::instance().internalError("7590", "OB/ob_symbl_ul", __LINE__, "Illegal position",
                                            "allocateCommonSymbol()");
        return false;
    }
    uint32_t unit = symbol.m_size ? symbol.m_size : 1;
    uint64_t value = (static_cast<uint64_t>(piece->m_size) + unit - 1) / unit * unit;
    // The piece's size refuses to wrap, as a section's does when a piece joins
    // it: a common that would run its piece past the address range is the
    // section's overflow, the common left unplaced.
    if (value + symbol.m_size > 0xFFFFFFFFull) {
        CMMessage::instance().putMessage(3100, m.m_sectionNames.getStringPtr(piece->m_name));
        return false;
    }
    symbol.m_piece = position;
    symbol.m_sectionKind = 0;
    symbol.m_sectionIndex = 1;
    symbol.m_value = static_cast<uint32_t>(value);
    piece->m_size = symbol.m_value + symbol.m_size;
    return true;
}

bool OBSymbolList::linkEDERSymbol(int form, uint16_t machine) {
    if (!m_hash[1] || m_hash[1]->isEmpty()) return true;
    if (form != CD_FORM_RELOCATE) {
        OBLinkModel& m = model();
        allocateCommonToBss(m.m_pieces, m.m_sections, *this, machine);
    }
    bool ok = true;
    std::vector<CMPosition> buffer;
    forEachGroup(m_hash[1], [&](OBSymbolHashSub head) {
        if (!ok) return;
        std::vector<CMPosition>& group = groupOf(head, buffer);
        CMPosition openRef = nullptr, common = nullptr, data = nullptr, function = nullptr, target = nullptr;
        OBSymbol* first = at(group.front());
        if (live(first) && isDefined(first)) target = group.front();
        for (CMPosition p : group) {
            OBSymbol* s = at(p);
            if (!live(s)) continue;
            if (s->m_sectionIndex == SHN_UNDEF) {
                if (!openRef) openRef = p;
            } else if (s->m_sectionIndex == SHN_COMMON) {
                if (!common) common = p;
            } else if (isCode(s)) {
                function = p;
                target = p;
            } else if (!data) {
                data = p;
                target = p;
            }
        }
        CMPosition chosen = data;
        if (!data && common) {
            if (form != CD_FORM_RELOCATE && !allocateCommonSymbol(*at(common))) {
                ok = false;
                return;
            }
            if (!function) target = common;
            chosen = common;
        }
        if (live(first) && isDefined(first) && group.front() != common) {
            if (!isCode(first)) chosen = group.front();
            target = group.front();
        }
        if (!data && !function && !common) {
            if (openRef && !m_undefined.addTail(at(openRef))) {
                CMMessage::instance().putMessage(3320);
                ok = false;
            }
            return;
        }
        uint32_t chosenSize = chosen ? at(chosen)->m_size : 0;
        std::vector<OBSymbol*> mismatch;
        for (CMPosition p : group) {
            OBSymbol* s = at(p);
            if (!live(s)) continue;
            if (s->m_sectionIndex == SHN_COMMON && form == CD_FORM_RELOCATE && p != common) {
                if (s->m_size != at(common)->m_size) {
                    mismatch.push_back(s);
                    s->m_size = at(common)->m_size;
                }
                s->m_linkStatus = 1;
                s->m_link = common;
            } else if (s->m_sectionIndex == SHN_COMMON && form != CD_FORM_RELOCATE && p != chosen) {
                if (s->m_size != chosenSize) {
                    mismatch.push_back(s);
                    s->m_size = chosenSize;
                }
                s->m_sectionIndex = SHN_UNDEF;
                s->m_linkStatus = 1;
                s->m_link = chosen;
            } else if (s->m_sectionIndex == SHN_UNDEF && s->m_linkStatus == 0 && target) {
                s->m_linkStatus = 1;
                s->m_link = target;
            }
            if (s->m_sectionIndex != SHN_UNDEF && s->binding() == STB_WEAK && openRef && p == chosen)
                s->m_info = static_cast<uint8_t>((STB_GLOBAL << 4) | s->type());
        }
        for (OBSymbol* s : mismatch)
            CMMessage::instance().putMessage(1324, m_names->getStringPtr(s->m_name), moduleName(s).c_str());
    });
    return ok;
}

void OBSymbolList::makeLocal(CMPosition position) {
    OBSymbol* s = at(position);
    if (!s) return;
    s->m_info = static_cast<uint8_t>((STB_LOCAL << 4) | s->type());
    const char* name = m_names->getStringPtr(s->m_name);
    if (m_hash[1]) m_hash[1]->removeSymbol(name, position);
    if (m_hash[2]) m_hash[2]->setSymbol(s->m_name, position);
}

bool OBSymbolList::checkDuplicateSymbol() {
    CMMessage& msg = CMMessage::instance();
    // Duplicates are errors that are collected: the link ends after the check of
    // undefined symbols, once every duplicate has been reported.
    msg.setErrorStop(0);
    std::vector<CMPosition> buffer;
    forEachGroup(m_hash[1], [&](OBSymbolHashSub head) {
        std::vector<CMPosition>& group = groupOf(head, buffer);
        uint32_t commons = 0, globals = 0, weaks = 0, codes = 0;
        for (CMPosition p : group) {
            OBSymbol* s = at(p);
            if (!live(s) || s->m_sectionIndex == SHN_UNDEF) continue;
            if (s->m_sectionIndex == SHN_COMMON) ++commons;
            else if (s->binding() == STB_GLOBAL) ++globals;
            else if (s->binding() == STB_WEAK) ++weaks;
            else continue;
            if (s->m_sectionIndex != SHN_COMMON && isCode(s)) ++codes;
        }
        bool firstGlobal = true;
        std::vector<CMPosition> demote;
        for (CMPosition p : group) {
            OBSymbol* s = at(p);
            if (!live(s) || s->m_sectionIndex == SHN_UNDEF) continue;
            const char* name = m_names->getStringPtr(s->m_name);
            // The module's name is only made for a message: most symbols have none.
            auto module = [&] { return moduleName(s); };
            if (s->m_sectionIndex == SHN_COMMON) {
                if (codes > 0 || globals > 1) msg.putMessage(2300, name, module().c_str());
            } else if (s->binding() == STB_WEAK) {
                if (globals > 0 || commons > 0 || weaks > 1) msg.putMessage(1320, name, module().c_str());
            } else if (s->binding() == STB_GLOBAL && globals > 1) {
                msg.putMessage(2300, name, module().c_str());
                if (!firstGlobal) demote.push_back(p);
                firstGlobal = false;
            } else if (s->binding() == STB_GLOBAL) {
                if (commons > 0 && codes > 0) msg.putMessage(2300, name, module().c_str());
                else if (weaks > 0) msg.putMessage(1320, name, module().c_str());
            }
        }
        for (CMPosition p : demote) makeLocal(p);
    });
    return true;
}

bool OBSymbolList::checkUndefSymbol(int form) {
    CMMessage& msg = CMMessage::instance();
    if (m_undefined.isEmpty()) return true;
    // A dynamic object leaves the names that an import list gives (all of them,
    // without import) to the modules it is linked with later.
    CDImportCommand* imports = cd_importCommand();
    if (form == CD_FORM_DOBJ && imports->loadSymbolList() != 0) return false;
    msg.setErrorStop(0);
    for (CMPosition u = m_undefined.getHeadPosition(); u; u = u->m_next) {
        cm_pollInterrupt();
        OBSymbol* record = static_cast<OBSymbol*>(u->m_data);
        if (record->type() == MORDASK_STT_BIT_SYMBOL) continue;
        const char* name = m_names->getStringPtr(record->m_name);
        if (form == CD_FORM_RELOCATE) {
            msg.putMessage(1160, name);
            continue;
        }
        CDImportItem* entry = nullptr;
        if (form == CD_FORM_DOBJ && imports->findSymbol(name, entry) >= 0) continue;
        OBSymbolHashSub head = m_hash[1] ? m_hash[1]->findSymbol(name) : OBSymbolHashSub();
        // The message shows the name as the source wrote it, as the lists do.
        const char* shown = nullptr;
        demangleSymbolName(name, &shown);
        const CMString text(shown ? shown : name);
        for (OBSymbolHashSub e = head; e; e = e.next()) {
            OBSymbol* s = at(e.position());
            if (!live(s)) continue;
            msg.putMessage(2310, text.c_str(), moduleName(s).c_str());
        }
    }
    return true;
}

void OBSymbolList::solveUndefSymbol(int form) {
    if (form != CD_FORM_ABSOLUTE) return;
    for (CMPosition u = m_undefined.getHeadPosition(); u; u = u->m_next) {
        cm_pollInterrupt();
        OBSymbol* record = static_cast<OBSymbol*>(u->m_data);
        OBSymbolHashSub head = m_hash[1] ? m_hash[1]->findSymbol(m_names->getStringPtr(record->m_name)) : OBSymbolHashSub();
        for (OBSymbolHashSub e = head; e; e = e.next()) {
            OBSymbol* s = at(e.position());
            if (!live(s)) continue;
            s->m_sectionIndex = SHN_ABS;
            s->m_value = 0;
        }
    }
}

void OBSymbolList::changeWeakToGlobal(int form) {
    if (!ob_isLoadableForm(form) && form != CD_FORM_DOBJ) return;
    std::vector<CMPosition> buffer;
    forEachGroup(m_hash[1], [&](OBSymbolHashSub head) {
        std::vector<CMPosition>& group = groupOf(head, buffer);
        bool weak = false, global = false;
        for (CMPosition p : group) {
            OBSymbol* s = at(p);
            if (!live(s) || !isDefined(s)) continue;
            if (s->binding() == STB_WEAK) weak = true;
            if (s->binding() == STB_GLOBAL) global = true;
        }
        if (!weak) return;
        std::vector<CMPosition> demote;
        for (CMPosition p : group) {
            OBSymbol* s = at(p);
            if (!s || !isDefined(s) || s->binding() != STB_WEAK) continue;
            if (!global) {
                s->m_info = static_cast<uint8_t>((STB_GLOBAL << 4) | s->type());
                global = true;
            } else {
                demote.push_back(p);
            }
        }
        for (CMPosition p : demote) makeLocal(p);
    });
}

void OBSymbolList::solveSymbolValue(int kind, int form, const OBSectionSubList* pieces) {
    if (!m_hash[kind]) return;
    bool absolute = ob_isLoadableForm(form);
    bool relocatable = form == CD_FORM_RELOCATE || form == CD_FORM_SECTREL || form == CD_FORM_DOBJ;
    if (!absolute && !relocatable) return;
    // RAM copies are named by their 1-based place in the piece list.
    std::vector<const OBSectionSub*> byIndex;
    if (pieces)
        for (CMPosition p = pieces->m_pieces.getHeadPosition(); p; p = p->m_next)
            byIndex.push_back(OBSectionSubList::at(p));
    bool ok = true;
    forEachGroup(m_hash[kind], [&](OBSymbolHashSub head) {
        for (OBSymbolHashSub e = head; e && ok; e = e.next()) {
            OBSymbol* s = at(e.position());
            if (!s) continue;
            if (s->m_sectionIndex == SHN_UNDEF) {
                if (kind == 1) continue;
                CMMessage::instance().internalError("7580", "OB/ob_symbl_ul", __LINE__, "Illegal symbol", "solveSymbolValue()");
                ok = false;
                return;
            }
            if (s->m_sectionIndex == SHN_COMMON || s->m_sectionIndex == SHN_ABS || (s->m_status & 9)) continue;
            const OBSectionSub* piece = OBSectionSubList::at(s->m_piece);
            if (!piece) continue;
            if (piece->m_romLink == 0xFFFFFFFEu && s->m_sectionKind == 0 && s->type() != STT_SECTION &&
                piece->m_ramLink >= 1 && piece->m_ramLink <= byIndex.size() && byIndex[piece->m_ramLink - 1])
                piece = byIndex[piece->m_ramLink - 1];
            if (absolute) s->m_value += piece->m_address;
            else if (piece->m_owner) s->m_value += piece->m_address - piece->m_owner->m_address;
        }
    });
}

bool OBSymbolList::restoreRelFormValues() {
    if (!m_relocatableValues) return true;
    for (int kind = 1; kind <= 3; ++kind)
        forEachGroup(m_hash[kind], [&](OBSymbolHashSub head) {
            for (OBSymbolHashSub e = head; e; e = e.next()) {
                OBSymbol* s = at(e.position());
                if (!s || s->m_sectionIndex == SHN_UNDEF || s->m_sectionIndex == SHN_ABS || s->m_sectionIndex == SHN_COMMON)
                    continue;
                if ((s->m_status & 1) && !(s->m_status & 8)) continue;
                const OBSectionSub* piece = OBSectionSubList::at(s->m_piece);
                if (piece && piece->m_owner) s->m_value += piece->m_owner->m_address - piece->m_address;
            }
        });
    m_relocatableValues = 0;
    return true;
}

bool OBSymbolList::prepareSymbolsForRel() {
    const bool solved = m_relocatableValues != 0;
    if (!restoreRelFormValues()) return false;
    if (!solved) return true;
    for (CMPosition p = m_symbols.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSymbol* s = at(p);
        if ((s->m_status & 0x19) != 0x11 || s->m_sectionIndex == SHN_UNDEF || s->m_sectionIndex == SHN_ABS ||
            s->m_sectionIndex == SHN_COMMON)
            continue;
        const OBSectionSub* piece = OBSectionSubList::at(s->m_piece);
        if (piece && piece->m_owner) s->m_value += piece->m_owner->m_address - piece->m_address;
    }
    return true;
}

void OBSymbolList::finishSymbolsForRel() {
    for (CMPosition p = m_symbols.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        at(p)->m_outputIndex = 0;
    }
}

void OBSymbolList::solveDebugSectionSymbolValue(int kind) {
    forEachGroup(m_hash[kind], [&](OBSymbolHashSub head) {
        for (OBSymbolHashSub e = head; e; e = e.next()) {
            OBSymbol* s = at(e.position());
            if (!live(s) || s->m_sectionKind != 1) continue;
            if (const OBSectionSub* piece = OBSectionSubList::at(s->m_piece)) s->m_value = piece->m_address;
        }
    });
}

uint32_t OBSymbolList::getValue(const OBSymbol& symbol) {
    if (symbol.m_linkStatus == 1 && symbol.m_link) {
        const OBSymbol* d = at(symbol.m_link);
        return d ? d->m_value : 0;
    }
    return symbol.m_value;
}

OBSection* OBSymbolList::getSection(const OBSymbol& symbol) {
    const OBSymbol* d = symbol.m_linkStatus == 1 && symbol.m_link ? at(symbol.m_link) : &symbol;
    const OBSectionSub* piece = d ? OBSectionSubList::at(d->m_piece) : nullptr;
    return piece ? piece->m_owner : nullptr;
}

uint8_t OBSymbolList::getOther(const OBSymbol& symbol) {
    const OBSymbol* d = symbol.m_linkStatus == 1 && symbol.m_link ? at(symbol.m_link) : &symbol;
    return d ? d->m_other : 0;
}
