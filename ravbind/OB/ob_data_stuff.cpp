// Data-section packing (option data_stuff).
//
// Inside a writable data piece aligned on the machine word, small objects (bytes,
// half-words, odd-sized arrays) leave gaps before the word-aligned objects that
// follow them.  The piece is split at object boundaries: each run of objects that
// needs less than a word goes to a new piece of its own, with the alignment the run
// needs, and the gap bytes behind the run are dropped, so that placement can pack
// the pieces tightly.  The objects are found through the symbols of type OBJECT of
// the piece's module, and through the offsets that relocations reach by the
// section symbol plus an addend.  Every reference into the piece is carried over
// through the list of symbol moves: the relocations (where they lie and what they
// refer to) and the symbols.
#include "OB/ob_data_stuff.h"

#include <algorithm>
#include <new>
#include <vector>

#include "CD/cd_executor.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"

namespace {
// A division point: a symbol of type OBJECT of the piece, or (symbol null) an
// offset that a relocation reaches through the section symbol.
struct StuffPoint {
    CMPosition m_symbol = nullptr;
    uint32_t m_value = 0;
    uint32_t m_size = 0;
};

// Where a point of an analyzed piece went.
struct SymbolMove {
    StuffPoint m_point;
    CMPosition m_oldPiece = nullptr;
    CMPosition m_newPiece = nullptr;
    uint32_t m_oldValue = 0;
    uint32_t m_newValue = 0;
};

// The offsets of one packable piece that section-symbol relocations reach.
struct ReferencePoints {
    CMPosition m_piece;
    std::vector<uint32_t> m_offsets;  // ascending, no duplicates
};

// The splits of a piece along its points: each run of objects that needs less than
// the piece's alignment goes to a new piece, the gap behind it is dropped.
struct StuffSplit {
    uint32_t m_runStart;   // offset of the run in the piece as it was
    uint32_t m_runLength;  // bytes of the run
    uint32_t m_next;       // offset of the point that ends the run
    uint32_t m_align;
    size_t m_pointsBefore;  // points below m_next
};

class OBDataStuff {
public:
    OBDataStuff(OBLinkModel& model, OBRelocationList& program, OBRelocationList* debug)
        : m_model(model), m_program(program), m_debug(debug) {}
    void execDataStuff();

private:
    void collectSectionReferences();
    void stuffDataSections();
    bool collectDivisionPoints(OBSectionSub& piece, CMPosition position, std::vector<StuffPoint>& points);
    bool gapsAreEmpty(const OBSectionSub& piece, CMPosition position, const std::vector<StuffPoint>& points,
                      const std::vector<StuffSplit>& splits);
    bool analyzeDataSecSub(OBSectionSub& piece, CMPosition position, std::vector<StuffPoint>& points);
    CMPosition splitOff(OBSectionSub& piece, CMPosition position, uint32_t runLength, uint32_t drop,
                        uint32_t align);
    void remapDividedPieces(OBRelocationList& list, bool debug);
    void restoreSymbolPositions();
    void clearDataStuffWork() {
        m_references.clear();
        m_moves.clear();
    }
    bool relocationUsesDir20Shift(const OBRelocation& r) const {
        return m_model.m_elfHeader.m_machine == EM_KX && m_model.m_elfHeader.m_flags != 3 && r.term(0).m_type == 0x3a;
    }
    const SymbolMove* findMove(CMPosition piece, uint32_t offset, bool exact) const;
    CMPosition sectionSymbolOf(CMPosition piece) const;

    OBLinkModel& m_model;
    OBRelocationList& m_program;
    OBRelocationList* m_debug;
    std::vector<ReferencePoints> m_references;
    std::vector<std::vector<SymbolMove>> m_moves;  // one entry per analyzed piece
};

bool isLive(const OBSymbol& s) { return (s.m_status & 9) == 0; }

uint32_t wordAlign(uint16_t machine) {
    switch (machine) {
        case EM_KX:
        case EM_WZ: return 4;
        case EM_VN3:
        case EM_VN3H:
        case EM_VNS: return 2;
        default: return 0;
    }
}

uint32_t naturalAlign(const StuffPoint& x, uint32_t align) {
    if ((x.m_size & 1) || (x.m_value & 1)) return 1;
    if (x.m_size % align == 0 && x.m_value % align == 0) return align;
    return 2;
}

void OBDataStuff::collectSectionReferences() {
    for (uint32_t i = 0; i < m_program.getCount(); ++i) {
        cm_pollInterrupt();
        const OBRelocation r = m_program.get(i);
        for (uint32_t t = 0, n = r.termCount(); t < n; ++t) {
            const OBRelocationTerm term = r.term(t);
            const OBSymbol* s = OBSymbolList::at(term.m_symbol);
            if (term.m_addend == 0 || !s || s->type() != STT_SECTION) continue;
            const OBSectionSub* piece = OBSectionSubList::at(s->m_piece);
            if (!piece || piece->m_attribute != 3) continue;
            uint32_t offset = static_cast<uint32_t>(term.m_addend);
            if (relocationUsesDir20Shift(r)) offset -= 0x80;
            auto group = std::find_if(m_references.begin(), m_references.end(),
                                      [&](const ReferencePoints& g) { return g.m_piece == s->m_piece; });
            if (group == m_references.end()) {
                m_references.push_back({s->m_piece, {}});
                group = m_references.end() - 1;
            }
            auto at = std::lower_bound(group->m_offsets.begin(), group->m_offsets.end(), offset);
            if (at == group->m_offsets.end() || *at != offset) group->m_offsets.insert(at, offset);
        }
    }
}

bool addPoint(std::vector<StuffPoint>& points, const StuffPoint& point) {
    auto at = std::lower_bound(points.begin(), points.end(), point.m_value,
                               [](const StuffPoint& p, uint32_t v) { return p.m_value < v; });
    if (at != points.end() && at->m_value == point.m_value) return false;
    points.insert(at, point);
    return true;
}

bool OBDataStuff::collectDivisionPoints(OBSectionSub& piece, CMPosition position, std::vector<StuffPoint>& points) {
    points.clear();
    const OBModule* module = OBModuleList::at(piece.m_module);
    if (!module) return false;
    for (CMPosition q = module->m_firstSymbol; q; q = q->m_next) {
        cm_pollInterrupt();
        const OBSymbol* s = OBSymbolList::at(q);
        if (!s || s->m_module != piece.m_module) break;
        if (s->m_piece != position || !isLive(*s) || s->type() == STT_SECTION) continue;
        // A label without size, or a sized symbol that is not an object, marks
        // bytes whose extent is unknown: such a piece is left as it is.
        if (s->m_size == 0 || s->type() != STT_OBJECT) return false;
        addPoint(points, {q, s->m_value, s->m_size});
    }
    if (piece.m_objectRecords.getCount() != 1) return false;
    const OBObjectSectionSub* record = static_cast<OBObjectSectionSub*>(piece.m_objectRecords.getHeadPosition()->m_data);
    if (!record || record->m_size != piece.m_size) return false;
    if (points.empty() || points.front().m_value != 0) return false;
    for (const ReferencePoints& g : m_references)
        if (g.m_piece == position)
            for (uint32_t offset : g.m_offsets) addPoint(points, {nullptr, offset, 0});
    return true;
}

// The bytes that packing drops lie between objects (alignment fill); a relocation
// there would show that they hold data after all, and a relocation that lies in
// no object would not follow the bytes that move.  Such a piece is left unpacked.
bool OBDataStuff::gapsAreEmpty(const OBSectionSub& piece, CMPosition position, const std::vector<StuffPoint>& points,
                               const std::vector<StuffSplit>& splits) {
    if (splits.empty()) return true;
    std::vector<std::pair<uint32_t, uint32_t>> dropped;
    for (const StuffSplit& split : splits)
        if (split.m_runStart + split.m_runLength < split.m_next)
            dropped.push_back({split.m_runStart + split.m_runLength, split.m_next});
    for (const auto& gap : dropped)
        if (gap.second > piece.m_size) return false;
    for (uint32_t i = 0; i < m_program.getCount(); ++i) {
        const OBRelocation r = m_program.get(i);
        if (r.piece() != position) continue;
        uint32_t at = r.offset();
        bool inObject = false;
        for (const StuffPoint& p : points)
            if (p.m_size && at >= p.m_value && static_cast<uint64_t>(at) < static_cast<uint64_t>(p.m_value) + p.m_size)
                inObject = true;
        if (!inObject) return false;
    }
    return true;
}

CMPosition OBDataStuff::sectionSymbolOf(CMPosition piece) const {
    const OBSectionSub* p = OBSectionSubList::at(piece);
    const OBModule* module = p ? OBModuleList::at(p->m_module) : nullptr;
    if (!module) return nullptr;
    for (CMPosition q = module->m_firstSymbol; q; q = q->m_next) {
        const OBSymbol* s = OBSymbolList::at(q);
        if (!s || s->m_module != p->m_module) break;
        if (s->type() == STT_SECTION && s->m_piece == piece && isLive(*s)) return q;
    }
    return nullptr;
}

// Moves the first runLength bytes of the piece to a new piece placed before it and
// drops the next drop - runLength bytes; the new piece's position, or null.
CMPosition OBDataStuff::splitOff(OBSectionSub& piece, CMPosition position, uint32_t runLength, uint32_t drop,
                                 uint32_t align) {
    OBSectionInfo info = piece.headInfo();
    info.m_size = runLength;
    info.m_align = align;
    OBSectionSub* n = new (std::nothrow) OBSectionSub(info);
    if (!n) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    if (piece.m_type != 8 && piece.m_object) {
        std::vector<uint8_t> bytes(runLength);
        if (runLength && !piece.m_object->getAt(0, bytes.data(), runLength)) {
            delete n;
            CMMessage::instance().internalError("7580", "OB/ob_data_stuff", __LINE__, "Illegal object code",
                                                "analyzeDataSecSub()");
            return nullptr;
        }
        n->m_object = new (std::nothrow) OBObject(bytes.data(), runLength, piece.m_object->getMode());
        if (!n->m_object) {
            delete n;
            CMMessage::instance().putMessage(3320);
            return nullptr;
        }
        piece.m_object->remove(0, drop);
    }
    n->m_module = piece.m_module;
    n->m_owner = piece.m_owner;
    n->m_notCode = piece.m_notCode;
    CMPosition made = m_model.m_pieces.m_pieces.insertBefore(position, n);
    OBSection* owner = piece.m_owner;
    CMPosition inOwner = owner ? owner->m_pieces.find(&piece) : nullptr;
    if (!made || !inOwner || !owner->m_pieces.insertBefore(inOwner, n)) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    piece.m_size -= drop;
    owner->subSize(drop - runLength);
    if (piece.m_type == 1 && owner->m_objectSize >= drop - runLength) owner->m_objectSize -= drop - runLength;
    // The optimization-information record of the bytes that moved.
    const OBObjectSectionSub* record = static_cast<OBObjectSectionSub*>(piece.m_objectRecords.getHeadPosition()->m_data);
    for (CMPosition f = m_model.m_objectFiles.m_files.getHeadPosition(); f; f = f->m_next) {
        OBObjectFile* file = OBObjectFileList::at(f);
        if (!file->m_records.find(record)) continue;
        CMPosition r = file->setSectSub(made, 0, runLength);
        if (!r) return nullptr;
        static_cast<OBObjectSectionSub*>(r->m_data)->m_sectionName = record->m_sectionName;
        break;
    }
    if (!m_model.m_symbols.insertSymbolBefore(sectionSymbolOf(position), made, piece.m_module, piece.m_name))
        return nullptr;
    return made;
}

bool OBDataStuff::analyzeDataSecSub(OBSectionSub& piece, CMPosition position, std::vector<StuffPoint>& points) {
    const uint32_t align = piece.m_align;
    uint32_t run = 0;       // alignment of the open run, 0 for none
    uint32_t runStart = 0;
    StuffPoint first, previous;
    bool stopped = false;
    std::vector<StuffSplit> splits;
    for (size_t i = 0; i < points.size(); ++i) {
        cm_pollInterrupt();
        const StuffPoint x = points[i];
        uint32_t natural = naturalAlign(x, align);
        if (run == 0) {
            if (x.m_size == 0 || natural >= align) {
                stopped = true;
                break;
            }
            run = natural;
            first = x;
        } else if (!(x.m_size != 0 && natural <= run)) {
            uint64_t runEnd = static_cast<uint64_t>(previous.m_value) + previous.m_size;
            // A point inside the run (a reference into the middle of an object)
            // cannot end it: the piece stays as it is.
            if (runEnd > x.m_value) return true;
            splits.push_back({runStart, static_cast<uint32_t>(runEnd - first.m_value), x.m_value, run, i});
            runStart = x.m_value;
            if (x.m_size == 0 || natural >= align) {
                stopped = true;
                break;
            }
            first = x;
            run = std::max(run, natural);
        }
        previous = x;
    }
    if (!gapsAreEmpty(piece, position, points, splits)) return true;
    // Apply the splits; the piece loses the bytes of each run and its gap.
    std::vector<SymbolMove> moves;
    size_t taken = 0;
    for (const StuffSplit& split : splits) {
        CMPosition made = splitOff(piece, position, split.m_runLength, split.m_next - split.m_runStart, split.m_align);
        if (!made) return false;
        for (; taken < split.m_pointsBefore; ++taken)
            moves.push_back({points[taken], position, made, points[taken].m_value,
                             points[taken].m_value - split.m_runStart});
    }
    if (!stopped && run != 0) piece.m_align = run;
    if (!splits.empty()) {
        for (; taken < points.size(); ++taken)
            moves.push_back({points[taken], position, position, points[taken].m_value,
                             points[taken].m_value - runStart});
        static_cast<OBObjectSectionSub*>(piece.m_objectRecords.getHeadPosition()->m_data)->m_size = piece.m_size;
        m_moves.push_back(std::move(moves));
    }
    return true;
}

void OBDataStuff::stuffDataSections() {
    const uint32_t word = wordAlign(m_model.m_elfHeader.m_machine);
    if (word == 0) return;
    std::vector<StuffPoint> points;
    for (CMPosition p = m_model.m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSectionSub* piece = OBSectionSubList::at(p);
        if (piece->m_objectRecords.getCount() >= 2 || piece->m_attribute != 3 || piece->m_align != word) continue;
        if (!piece->m_owner || piece->m_owner->m_pieces.getHeadPosition() == nullptr ||
            piece->m_owner->m_pieces.getHeadPosition()->m_data == piece)
            continue;
        if (!collectDivisionPoints(*piece, p, points)) continue;
        if (!analyzeDataSecSub(*piece, p, points)) return;
    }
}

const SymbolMove* OBDataStuff::findMove(CMPosition piece, uint32_t offset, bool exact) const {
    for (const std::vector<SymbolMove>& moves : m_moves) {
        if (moves.empty() || moves.front().m_oldPiece != piece) continue;
        for (const SymbolMove& m : moves) {
            if (exact ? m.m_oldValue == offset
                      : m.m_oldValue <= offset && static_cast<uint64_t>(m.m_oldValue) + m.m_point.m_size > offset)
                return &m;
        }
    }
    return nullptr;
}

// Relocations that lie in a split piece move with the object that holds them;
// section-symbol terms that reach a moved point refer to its new piece.  In the
// debug list (whose DWARF is not rewritten here) a term may reach any byte of an
// object.
void OBDataStuff::remapDividedPieces(OBRelocationList& list, bool debug) {
    for (uint32_t i = 0; i < list.getCount(); ++i) {
        cm_pollInterrupt();
        const OBRelocation r = list.get(i);
        if (!debug) {
            if (const SymbolMove* m = findMove(r.piece(), r.offset(), false)) {
                list.setOffset(i, r.offset() - m->m_oldValue + m->m_newValue);
                list.setPiece(i, m->m_newPiece);
            }
        }
        const uint32_t shift = relocationUsesDir20Shift(r) ? 0x80 : 0;
        for (uint32_t t = 0, n = r.termCount(); t < n; ++t) {
            OBRelocationTerm term = r.term(t);
            const OBSymbol* s = OBSymbolList::at(term.m_symbol);
            if (!s || s->type() != STT_SECTION) continue;
            uint32_t offset = static_cast<uint32_t>(term.m_addend) - shift;
            const SymbolMove* m = findMove(s->m_piece, offset, true);
            if (!m && debug) m = findMove(s->m_piece, offset, false);
            if (!m) continue;
            uint32_t value = m->m_newValue + (offset - m->m_oldValue);
            if (m->m_newPiece != s->m_piece) {
                CMPosition symbol = sectionSymbolOf(m->m_newPiece);
                if (!symbol) continue;
                term.m_symbol = symbol;
            }
            term.m_addend = static_cast<int32_t>(value + shift);
            list.setTerm(i, t, term);
        }
    }
}

void OBDataStuff::restoreSymbolPositions() {
    for (const std::vector<SymbolMove>& moves : m_moves)
        for (const SymbolMove& m : moves) {
            OBSymbol* s = OBSymbolList::at(m.m_point.m_symbol);
            if (!s) continue;
            s->m_piece = m.m_newPiece;
            s->m_value = m.m_newValue;
        }
}

void OBDataStuff::execDataStuff() {
    m_model.m_objectFiles.clearOptimizeKinds();
    clearDataStuffWork();
    collectSectionReferences();
    stuffDataSections();
    if (!m_moves.empty()) {
        remapDividedPieces(m_program, false);
        if (m_debug) remapDividedPieces(*m_debug, true);
        restoreSymbolPositions();
    }
    clearDataStuffWork();
}
}  // namespace

void ob_execDataStuff(OBLinkModel& model) {
    CMMainFrame* frame = CMMainFrame::instance();
    if (!frame || !frame->m_programRelocations) return;
    OBDataStuff(model, *frame->m_programRelocations, frame->m_debugRelocations).execDataStuff();
}
