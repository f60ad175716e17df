/*
 * Reads and edits debug relocations by position and keeps two indexes over them: the first
 * relocation of each piece, and the relocations under each symbol name. Both indexes grow from a
 * stored count, so a later pass enters only what was appended since. They hold positions, so reset
 * must drop them whenever the list is exchanged. When a usable paged form exists, it answers
 * searches by piece and offset instead, and it is told of every offset changed here. Edits copy a
 * term, change it and write it back through the list.
 */
#include "DW/dw_reloc.h"
#include <algorithm>

#include <cstdio>
#include <cstring>
#include <new>

#include "CD/cd_executor.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_rellistex.h"
#include "OB/ob_reloc.h"
#include "OB/ob_symbl.h"

namespace {
// The order is part of the interface: dw_getSectionIndex returns the place in this table, and the
// tests for .debug_loc and .debug_ranges compare with 3 and 7. The loop bound of 11 must match the
// number of names.
const char* const kSectionNames[] = {".debug_info",    ".debug_abbrev",  ".debug_line",  ".debug_loc",
                                     ".debug_pubnames", ".debug_aranges", ".debug_frame", ".debug_ranges",
                                     ".debug_pubtypes", ".debug_macinfo", ".debug_str"};
}

int dw_getSectionIndex(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < 11; ++i)
        if (strcmp(name, kSectionNames[i]) == 0) return i;
    return -1;
}

const char* dw_formatPosition(const void* value) {
    // One buffer serves all calls, so a result holds only until the next call and two results
    // cannot be used in the same printf.
    static char text[24];
    if (cd_checkItem("LOG", 1)) return "XXXXXXXX";
    snprintf(text, sizeof text, "%#08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(value)));
    return text;
}

DWRelocationList::DWRelocationList() {}

// Defined here because destroying m_paged needs the complete xxRelocationListEx, which the header
// only declares.
DWRelocationList::~DWRelocationList() {}

void DWRelocationList::attach(OBRelocationList* list) {
    // Attaching the same list again keeps the indexes and the paged form; a different one makes
    // every stored position meaningless.
    if (list != m_list) reset();
    m_list = list;
}

uint16_t DWRelocationList::replaceWithPagedForm(const CMList& pieces) {
    if (!m_list || m_paged) return 1;
    std::unique_ptr<xxRelocationListEx> paged(new (std::nothrow) xxRelocationListEx);
    if (!paged) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    OBRelocationList* list = paged->replaceOriginalRelList(*m_list, pieces);
    if (!list) return 0;
    // The same object: the main frame's pointer holds as it is.
    CMMainFrame::instance()->m_debugRelocations = list;
    // reset also clears m_paged, so the new paged form must be stored after it, not before.
    reset();
    m_list = list;
    m_paged = std::move(paged);
    return 1;
}

void DWRelocationList::reset() {
    m_paged.reset();
    m_firstOfPiece.clear();
    m_indexed = 0;
    m_symbolHash.clear();
    m_hashed = 0;
    m_status.clear();
    m_edited.clear();
}

void DWRelocationList::indexPieces() {
    if (!m_list) return;
    uint32_t n = m_list->getCount();
    for (uint32_t i = m_indexed; i < n; ++i) {
        CMPosition piece = m_list->get(i).piece();
        // The first entry wins, so a relocation appended later for a known piece does not displace
        // its start. Pieces A, A, B give A position 1 and B position 3.
        if (!m_firstOfPiece.count(piece)) m_firstOfPiece[piece] = i + 1;
    }
    m_indexed = n;
}

DWRelPos DWRelocationList::findFirstRelocation(CMPosition piece) {
    if (m_paged && m_paged->usable()) return m_paged->firstOfPiece(piece);
    indexPieces();
    auto it = m_firstOfPiece.find(piece);
    return it == m_firstOfPiece.end() ? 0 : it->second;
}

DWRelPos DWRelocationList::nextRelocationOfPiece(DWRelPos position) const {
    // A position is one above its index, so get(position) is already the following relocation. Of
    // two relocations, position 1 compares indexes 1 and 0, while position 2 reaches the count and
    // ends the walk.
    if (!position || !m_list || position >= m_list->getCount()) return 0;
    return m_list->get(position).piece() == m_list->get(position - 1).piece() ? position + 1 : 0;
}

DWRelPos DWRelocationList::findRelocationAt(uint32_t offset, DWRelPos start) const {
    if (start && m_paged && m_paged->usable()) {
        DWRelPos found = m_paged->findAt(pieceOf(start), offset);
        // The paged search covers the whole piece and may find a relocation before start. That one
        // does not count, so the forward walk below decides.
        if (!found || found >= start) return found;
    }
    for (DWRelPos p = start; p; p = nextRelocationOfPiece(p)) {
        cm_pollInterrupt();
        uint32_t at = offsetOf(p);
        if (at == offset) return p;
        // Offsets ascend within a piece, so nothing further on can match.
        if (at > offset) return 0;
    }
    return 0;
}

CMPosition DWRelocationList::pieceOf(DWRelPos position) const {
    return position && m_list ? m_list->get(position - 1).piece() : nullptr;
}

uint32_t DWRelocationList::offsetOf(DWRelPos position) const {
    return position && m_list ? m_list->get(position - 1).offset() : 0;
}

int32_t DWRelocationList::getAddend(DWRelPos position) const {
    return position && m_list ? m_list->get(position - 1).term(0).m_addend : 0;
}

void DWRelocationList::setAddend(DWRelPos position, int32_t value) {
    if (!position || !m_list) return;
    OBRelocationTerm t = m_list->get(position - 1).term(0);
    t.m_addend = value;
    m_list->setTerm(position - 1, 0, t);
}

void DWRelocationList::changeAddend(int add, DWRelPos position, uint32_t amount) {
    int32_t a = getAddend(position);
    // Computed unsigned so that overflow wraps: an addend of 4 less 8 becomes 0xFFFFFFFC, which is
    // -4 again as a signed value.
    setAddend(position, static_cast<int32_t>(add ? static_cast<uint32_t>(a) + amount : static_cast<uint32_t>(a) - amount));
}

CMPosition DWRelocationList::symbolOf(DWRelPos position) const {
    if (!position || !m_list) return nullptr;
    OBRelocation r = m_list->get(position - 1);
    for (uint32_t k = 0; k < r.termCount(); ++k)
        if (CMPosition s = r.term(k).m_symbol) return s;
    return nullptr;
}

// Changes the same term that symbolOf reports. A relocation without a symbol stays as it is.
void DWRelocationList::setSymbol(DWRelPos position, CMPosition symbol) {
    if (!position || !m_list) return;
    OBRelocation r = m_list->get(position - 1);
    for (uint32_t k = 0; k < r.termCount(); ++k) {
        OBRelocationTerm t = r.term(k);
        if (!t.m_symbol) continue;
        t.m_symbol = symbol;
        m_list->setTerm(position - 1, k, t);
        return;
    }
}

// The offset is held both in the first term and in the relocation itself, and the two must agree.
// The paged form searches by offset, so it has to hear of the change.
void DWRelocationList::setOffset(DWRelPos position, uint32_t offset) {
    if (!position || !m_list) return;
    OBRelocationTerm t = m_list->get(position - 1).term(0);
    t.m_offset = offset;
    m_list->setTerm(position - 1, 0, t);
    m_list->setOffset(position - 1, offset);
    if (m_paged) m_paged->offsetsChanged();
}

DWRelPos DWRelocationList::duplicate(DWRelPos position, uint32_t offset, int32_t addend) {
    if (!position || !m_list) return 0;
    OBRelocation r = m_list->get(position - 1);
    OBRelocationTerm t = r.term(0);
    CMPosition piece = r.piece();
    t.m_offset = offset;
    t.m_addend = addend;
    // The source may have several terms, but the copy is added with just this one.
    t.m_more = 0;
    if (m_list->add(piece, &t, 1) != 0) return 0;
    // The new relocation stands apart from its piece's others.
    if (m_paged) m_paged->offsetsChanged();
    // The new relocation is the last in the list, so the count is its position: added to a list of
    // 10, it becomes 11.
    return m_list->getCount();
}

bool DWRelocationList::isDebugLocRelocation(DWRelPos position) const {
    return dw_getSectionIndex(OBSymbolList::nameOf(symbolOf(position))) == 3;
}

bool DWRelocationList::isDebugRangesRelocation(DWRelPos position) const {
    return dw_getSectionIndex(OBSymbolList::nameOf(symbolOf(position))) == 7;
}

// Enters a relocation under the name of each of its terms, so one relocation can stand under
// several names. Positions under a name ascend.
uint16_t DWRelocationList::buildSymbolHash() {
    if (!m_list) return 1;
    uint32_t n = m_list->getCount();
    for (uint32_t i = m_hashed; i < n; ++i) {
        cm_pollInterrupt();
        OBRelocation r = m_list->get(i);
        for (uint32_t k = 0; k < r.termCount(); ++k) {
            const char* name = OBSymbolList::nameOf(r.term(k).m_symbol);
            if (!name || strcmp(name, ".debug_info") == 0) continue;
            m_symbolHash[name].push_back(i + 1);
        }
    }
    m_hashed = n;
    return 1;
}

// Needs buildSymbolHash to have run. The cursor indexes the positions stored under the symbol's
// name and is not itself a position, so start it at 0 and pass it back unchanged with the same
// symbol. If the name has 3, 7 and 12 and only 7 and 12 refer to this symbol, the first call
// returns 7 and leaves the cursor at 2, and the next returns 12.
DWRelPos DWRelocationList::findSymbolLoc(CMPosition symbol, const char* sectionName, uint32_t& cursor) const {
    if (!symbol) {
        CMMessage::instance().internalError("3580", "DW/dw_reloc", __LINE__, "Parameter is null.",
                                            "(DWRelocationList::findSymbolLoc)");
        return 0;
    }
    const char* name = OBSymbolList::nameOf(symbol);
    if (!name) return 0;
    auto it = m_symbolHash.find(name);
    if (it == m_symbolHash.end()) return 0;
    OBLinkModel& model = *CMMainFrame::instance()->m_model;
    for (; cursor < it->second.size(); ++cursor) {
        cm_pollInterrupt();
        DWRelPos p = it->second[cursor];
        // The hash names the relocations the list held when it was built.
        if (p > m_list->getCount()) {
            CMMessage::instance().internalError("3589", "DW/dw_reloc", __LINE__, "relocation class pointer is null.",
                                                "(DWRelocationList::findSymbolLoc)");
            return 0;
        }
        OBRelocation r = m_list->get(p - 1);
        if (sectionName) {
            const OBSectionSub* piece = OBSectionSubList::at(r.piece());
            const char* pieceName = piece ? model.m_sectionNames.getStringPtr(piece->m_name) : nullptr;
            if (!pieceName || strcmp(pieceName, sectionName) != 0) continue;
        }
        // Different symbols can share a name, so a hit in the hash counts only if a term refers to
        // this very symbol.
        for (uint32_t k = 0; k < r.termCount(); ++k)
            if (r.term(k).m_symbol == symbol) {
                ++cursor;
                return p;
            }
    }
    return 0;
}

// index counts from 0, hence the + 1 for symbolOf. number is only what gets printed: a count
// within the section for dumpSection, the position for dump.
void DWRelocationList::dumpRow(uint32_t index, uint32_t number, bool withSection) const {
    OBLinkModel& model = *CMMainFrame::instance()->m_model;
    OBRelocation r = m_list->get(index);
    const OBSectionSub* piece = OBSectionSubList::at(r.piece());
    const char* pieceName = piece ? model.m_sectionNames.getStringPtr(piece->m_name) : nullptr;
    const char* symbol = OBSymbolList::nameOf(symbolOf(index + 1));
    printf("  %4d   %s   ", static_cast<int>(number), dw_formatPosition(r.piece()));
    if (withSection) printf("%-16s ", pieceName ? pieceName : "");
    printf("0x%08x   0x%08x   %s\n", r.offset(), static_cast<uint32_t>(r.term(0).m_addend), symbol ? symbol : "(none)");
}

void DWRelocationList::dumpSection(const char* sectionName) const {
    if (!m_list) return;
    OBLinkModel& model = *CMMainFrame::instance()->m_model;
    printf("  No.    Piece        Offset       Addend       Symbol\n");
    uint32_t number = 0;
    for (uint32_t i = 0; i < m_list->getCount(); ++i) {
        cm_pollInterrupt();
        const OBSectionSub* piece = OBSectionSubList::at(m_list->get(i).piece());
        const char* pieceName = piece ? model.m_sectionNames.getStringPtr(piece->m_name) : nullptr;
        if (!pieceName || strcmp(pieceName, sectionName) != 0) continue;
        dumpRow(i, ++number, false);
    }
}

void DWRelocationList::dump(bool withHash) const {
    printf("\n//////// .rela.debug_xxxx Table\n");
    if (!m_list) return;
    printf("  No.    Piece        Section          Offset       Addend       Symbol\n");
    for (uint32_t i = 0; i < m_list->getCount(); ++i) {
        cm_pollInterrupt();
        dumpRow(i, i + 1, true);
    }
    if (!withHash) return;
    // The names in order, so that two runs print the same table.
    printf("\n   /////  HASH Table\n");
    // Pointers to the keys avoid copying the names and stay valid because the map does not change
    // while printing.
    std::vector<const std::string*> names;
    for (const auto& entry : m_symbolHash) names.push_back(&entry.first);
    std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    for (const std::string* name : names) {
        printf("   %s :", name->c_str());
        for (DWRelPos p : m_symbolHash.at(*name)) printf(" %d", static_cast<int>(p));
        printf("\n");
    }
}
