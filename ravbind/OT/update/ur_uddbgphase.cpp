#include "OT/update/ur_uddbgphase.h"

#include <vector>

#include "CD/cd_executor.h"
#include "DW/dw_main.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "ur_uddbgphase.cpp";
const char kTag[] = "updateDebugLineOneObject";

OTURUdTreeSymNode* symAt(const OTTablePos& p) { return p.as<OTURUdTreeSymNode>(); }

// Whether the tree moves, shortens or removes anything of the piece: a piece
// whose nodes all stay as they were keeps its rows, and its programs are not
// read at all.
bool changes(const OTUdTreeSubNode* sub) {
    if (sub->newSize != sub->oldSize) return true;
    for (OTTablePos q = sub->symTable->getHeadPosition(); q; q = sub->symTable->getNextPosition(q)) {
        const OTURUdTreeSymNode* n = symAt(q);
        if (OTUdDwarfPhase::isGone(n) || n->newSize != n->oldSize || n->newOffset != n->oldOffset) return true;
    }
    return false;
}

enum Place { MOVED, GONE, UNKNOWN };

// The new offset of an old offset of the piece.  GONE for an offset inside
// bytes that left the output (a deleted node, or the code of one that keeps
// only its room as fill); UNKNOWN where the tree cannot tell, as for an offset
// behind the piece.
Place translate(OTUdTree& tree, OTTablePos sub, uint32_t offset, uint32_t& out) {
    const OTUdTreeSubNode* s = sub.as<OTUdTreeSubNode>();
    if (offset > s->oldSize) return UNKNOWN;
    if (OTTablePos q = s->symTable->findFloorPosition(offset)) {
        const OTURUdTreeSymNode* n = symAt(q);
        if (OTUdDwarfPhase::isGone(n) && offset < n->oldOffset + n->oldSize) return GONE;
    }
    int32_t direction = 0;
    uint32_t magnitude = 0;
    OTTablePos q = sub;
    // A row stands at the first byte of its code: the node it looks up is the
    // one that holds that byte, not the one that ends there.
    const int answer = tree.getShiftAtEx(q, direction, magnitude, offset, offset);
    if (answer == -1 || answer == -3) return GONE;
    if (!q) return UNKNOWN;
    if (direction < 0) {
        if (magnitude > offset) return UNKNOWN;
        out = offset - magnitude;
    } else {
        const uint64_t to = uint64_t(offset) + (direction > 0 ? magnitude : 0);
        if (to > 0xFFFFFFFFu) return UNKNOWN;
        out = static_cast<uint32_t>(to);
    }
    return MOVED;
}

// The tree's node of the piece a relocated symbol lies in; null when the
// piece is not in the tree or nothing of it was edited.
OTTablePos pieceNode(OTUdTree& tree, const OBSymbol* s) {
    const OBSectionSub* piece = s ? OBSectionSubList::at(s->m_piece.get()) : nullptr;
    OTTablePos sec = piece ? tree.findSectionNode(piece->m_owner) : OTTablePos();
    OTTablePos sub = sec ? tree.findSubNode(sec.as<OTUdTreeSecNode>(), piece) : OTTablePos();
    if (!sub || !sub.as<OTUdTreeSubNode>()->symTable || !sub.as<OTUdTreeSubNode>()->symTable->getCount())
        return OTTablePos();
    return sub;
}

// The symbol a relocation names: an external reference stands for its
// definition.
const OBSymbol* definitionOf(CMPosition position) {
    const OBSymbol* s = OBSymbolList::at(position);
    if (s && s->type() <= STT_FUNC && s->m_sectionIndex == 0 && s->m_link.get()) s = OBSymbolList::at(s->m_link.get());
    return s;
}
}  // namespace

void OTURUdDbgPhase::run(OTUdTree& tree) {
    DWMain* dw = oc_getDwarfManager(tree.context());
    if (!dw) return;
    updateObject(tree, *dw);
    DWMain::LinesKept kept(*dw);
    OTUdDwarfPhase::run(tree);
}

void OTURUdDbgPhase::updateObject(OTUdTree& tree, DWMain& dw) {
    std::vector<CMPosition> programs;
    const bool read = tree.eachPieceNode([&](OTTablePos p) -> bool {
        const OTUdTreeSubNode* sub = p.as<OTUdTreeSubNode>();
        if (!sub->symTable || !sub->symTable->getCount() || !changes(sub)) return true;
        CMPosition piece = piecePosition(tree, sub->piece);
        if (!piece) return true;
        std::vector<CMPosition> symbols;
        for (OTTablePos q = sub->symTable->getHeadPosition(); q; q = sub->symTable->getNextPosition(q))
            if (symAt(q)->symbol) symbols.push_back(symAt(q)->symbol);
        return dw.linePrograms(piece, symbols, programs);
    });
    if (!read) return;
    for (CMPosition p : programs) updateDebugLineOneObject(tree, DWLineList::at(p));
}

void OTURUdDbgPhase::updateDebugLineOneObject(OTUdTree& tree, DWLine* program) {
    if (!program) {
        oc_internal("8140", kSource, __LINE__, "Parameter is null ", kTag);
        return;
    }
    DWRelocationList& relocations = oc_getDwarfManager(tree.context())->m_relocations;
    // The rows of one set-address: the piece node of its code, the old and
    // new offsets of its operand, and whether its code went.
    struct Base {
        OTTablePos sub;
        uint32_t oldOffset = 0, newOffset = 0, operand = 0;
        DWRelPos relocation = 0;
        bool gone = false;
    } base;
    CMPosition self = nullptr;
    for (CMPosition p = program->DWlnOpcode_pos; p; p = p->m_next) {
        oc_poll();
        DWlnOpcode* row = DWlnOpcodeList::at(p);
        if (!self) self = row->Line_pos;
        if (row->Line_pos != self) break;
        const bool last = row->Status & DWLN_LAST;
        if (row->Status & (DWLN_REMOVED | DWLN_REMOVED_ALL)) {
            // The rows behind a set-address that went before have no base.
            if (row->SetAddr) base = Base();
            if (last) break;
            continue;
        }
        bool failed = false;
        if (row->SetAddr) {
            base = Base();
            const OBSymbol* s = row->RelPos ? definitionOf(relocations.symbolOf(row->RelPos)) : nullptr;
            OTTablePos sub = s ? pieceNode(tree, s) : OTTablePos();
            if (sub) {
                const int64_t at = int64_t(s->type() == STT_SECTION ? 0 : s->m_value) + relocations.getAddend(row->RelPos);
                base.sub = sub;
                base.relocation = row->RelPos;
                base.operand = row->SetAddrValue;
                base.oldOffset = static_cast<uint32_t>(at);
                if (at < 0 || at > 0xFFFFFFFFll) {
                    failed = true;
                } else {
                    Place place = translate(tree, sub, base.oldOffset, base.newOffset);
                    if (place == GONE) {
                        // The code the sequence starts at went: so do the
                        // set-address, its relocation and the rows behind it.
                        row->Status |= DWLN_REMOVED | DWLN_REMOVED_ALL;
                        relocations.markDeleted(row->RelPos);
                        base.gone = true;
                    }
                    failed = place == UNKNOWN;
                }
            }
        } else if (base.sub && base.gone) {
            row->Status |= DWLN_REMOVED;
        } else if (base.sub) {
            // An end of sequence marks the byte behind its code: the code's
            // last byte is translated and the end put behind it.
            const bool end = row->Status & DWLN_END_SEQUENCE;
            const int64_t at = int64_t(base.oldOffset) + (int64_t(row->Address) - base.operand) - (end ? 1 : 0);
            uint32_t to = 0;
            Place place = at < 0 || at > 0xFFFFFFFFll ? UNKNOWN : translate(tree, base.sub, static_cast<uint32_t>(at), to);
            if (place == GONE) {
                row->Status |= DWLN_REMOVED;
            } else if (place == MOVED) {
                const int64_t address = int64_t(base.operand) + (int64_t(to) + (end ? 1 : 0)) - base.newOffset;
                if (address < 0 || address > 0xFFFFFFFFll) failed = true;
                else row->Address = static_cast<uint32_t>(address);
            } else {
                failed = true;
            }
        }
        if (failed) {
            if (cd_checkItem("DW_ERROR_OUT", 0)) oc_internal("8141", kSource, __LINE__, "Illegal debug_line information", kTag);
            return;
        }
        if (last) break;
    }
}
