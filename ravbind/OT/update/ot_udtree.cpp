#include "OT/update/ot_udtree.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <new>

#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_util.h"

namespace {
const char kSource[] = "ot_udtree.cpp";

constexpr uint32_t kPage = 50;
constexpr uint32_t kOrder = 8;

CMPagedTable* newTable(uint32_t recordSize) {
    CMPagedTable* t = new (std::nothrow) CMPagedTable(kPage, kOrder, recordSize);
    if (!t) throw CMBlockErr(3320);
    return t;
}

OTUdTreeSecNode* secAt(const OTTablePos& p) { return p.as<OTUdTreeSecNode>(); }
OTUdTreeSubNode* subAt(const OTTablePos& p) { return p.as<OTUdTreeSubNode>(); }
OTURUdTreeSymNode* symAt(const OTTablePos& p) { return p.as<OTURUdTreeSymNode>(); }

// new - old as a direction and a magnitude.
void shiftOf(uint32_t now, uint32_t was, int32_t& direction, uint32_t& magnitude) {
    if (now > was) {
        direction = 1;
        magnitude = now - was;
    } else if (now < was) {
        direction = -1;
        magnitude = was - now;
    } else {
        direction = 0;
        magnitude = 0;
    }
}

// The ROM piece a RAM piece of the rom option is copied from: the RAM half
// names it by its 1-based place in the link's piece list; the ROM half (and
// a piece of no pair) has none.
OBSectionSub* romCounterpart(const OBLinkModel* model, const OBSectionSub* piece) {
    constexpr uint32_t kNoRomLink = 0xFFFFFFFFu, kRomSide = 0xFFFFFFFEu;
    if (!piece || !model || !piece->m_romLink || piece->m_romLink == kNoRomLink || piece->m_romLink == kRomSide)
        return nullptr;
    return static_cast<OBSectionSub*>(model->m_pieces.m_pieces.getAtIndex(piece->m_romLink - 1));
}

uint32_t roundUp(uint32_t value, uint32_t align) {
    if (align == 0) align = 4;
    return (value + align - 1) / align * align;
}

}  // namespace

int64_t OTUdTree::growthOf(const OTURUdTreeSymNode* node) {
    int64_t g = 0;
    if (!node || !node->changeList) return 0;
    for (CMPosition p = node->changeList->getHeadPosition(); p;) {
        const auto* r = static_cast<const CODCH*>(node->changeList->getNextValue(p));
        g += int64_t(r->chg_new_sz) - int64_t(r->chg_old_sz);
    }
    return g;
}

void OTUdTree::addSigned(int32_t& direction, uint32_t& magnitude, int64_t amount) {
    int64_t net = (direction < 0 ? -int64_t(magnitude) : direction > 0 ? int64_t(magnitude) : 0) + amount;
    direction = net > 0 ? 1 : net < 0 ? -1 : 0;
    magnitude = static_cast<uint32_t>(net < 0 ? -net : net);
}

void OTUdTreeSubNode::createSymbolTable() { symTable = newTable(sizeof(OTURUdTreeSymNode)); }

// A piece's symbol nodes are only ever added to, never taken out nor given
// another symbol, so the index holds while the table's count is the one it
// was made at.
struct OTUdSymbolIndex {
    uint32_t m_count = 0;
    std::unordered_map<CMPosition, OTTablePos> m_first;
};

// A piece of fewer symbol nodes is searched by a walk.
constexpr uint32_t kIndexedSymbolNodes = 16;

void OTUdTreeSubNode::freeSymbolIndex() {
    delete symIndex;
    symIndex = nullptr;
}

void OTUdTreeSubNode::noteSymbolNode(OTTablePos at) {
    if (!symIndex) return;
    if (symIndex->m_count + 1 != symTable->getCount() || !symIndex->m_first.try_emplace(symAt(at)->symbol, at).second) {
        freeSymbolIndex();
        return;
    }
    ++symIndex->m_count;
}

OTUdTree::OTUdTree(const OTPassContext& cx, OTUdTreeUtility* utility)
    : m_cx(cx), m_sections(kPage, kOrder, sizeof(OTUdTreeSecNode)), m_utility(utility) {}

OTUdTree::~OTUdTree() {
    for (OTTablePos s = m_sections.getHeadPosition(); s; s = m_sections.getNextPosition(s)) {
        CMPagedTable* subs = secAt(s)->subTable;
        if (!subs) continue;
        for (OTTablePos p = subs->getHeadPosition(); p; p = subs->getNextPosition(p)) {
            CMPagedTable* syms = subAt(p)->symTable;
            if (!syms) continue;
            for (OTTablePos q = syms->getHeadPosition(); q; q = syms->getNextPosition(q)) {
                OTURUdTreeSymNode* n = symAt(q);
                n->freeEditLists();
                delete n->changeList;
            }
            delete syms;
            subAt(p)->freeSymbolIndex();
        }
        delete subs;
    }
}

void OTUdTree::freeGapChanges() {
    for (OTTablePos s = m_sections.getHeadPosition(); s; s = m_sections.getNextPosition(s)) {
        const CMPagedTable* subs = secAt(s)->subTable;
        for (OTTablePos p = subs ? subs->getHeadPosition() : OTTablePos(); p; p = subs->getNextPosition(p)) {
            const CMPagedTable* syms = subAt(p)->symTable;
            for (OTTablePos q = syms ? syms->getHeadPosition() : OTTablePos(); q; q = syms->getNextPosition(q)) {
                CMPoolList* changes = symAt(q)->changeList;
                for (CMPosition c = changes ? changes->getHeadPosition() : nullptr; c; c = c->m_next) {
                    auto* r = static_cast<CODCH*>(c->m_data);
                    if (!r || !(r->chg_genflg & CHG_GEN_GAP)) continue;
                    std::free(r);
                    c->m_data = nullptr;
                }
            }
        }
    }
}

void OTUdTree::build(const OBStartList& starts) {
    uint32_t number = 0;
    for (CMPosition g = starts.m_groups.getHeadPosition(); g; g = g->m_next) {
        const OBStartManage* group = OBStartList::groupAt(g);
        uint16_t follows = 0;
        for (CMPosition r = group->m_records.getHeadPosition(); r; r = r->m_next) {
            const OBStartSection* rec = OBStartManage::at(r);
            if (!rec->m_section) continue;
            OTUdTreeSecNode node{};
            node.newAddress = node.oldAddress = rec->m_address;
            node.newSize = node.oldSize = rec->m_section->m_size;
            node.section = rec->m_section;
            node.overlayGroup = group->m_overlayGroup;
            node.overlayNumber = group->m_overlayNumber;
            node.follows = follows;
            follows = 1;
            OTTablePos at;
            if (!m_sections.insertSorted(at, &node, number++)) throw CMBlockErr(3320);
            buildSubNodes(at);
        }
    }
}

void OTUdTree::buildSubNodes(OTTablePos secPos) {
    OTUdTreeSecNode* sec = secAt(secPos);
    sec->subTable = newTable(sizeof(OTUdTreeSubNode));
    for (CMPosition p = sec->section->m_pieces.getHeadPosition(); p; p = p->m_next) {
        OBSectionSub* piece = OBSectionSubList::at(p);
        OTUdTreeSubNode node{};
        node.newOffset = node.oldOffset = piece->m_address;
        node.newSize = node.oldSize = piece->m_size;
        node.piece = piece;
        node.secNode = sec;
        node.cx = &m_cx;
        node.createSymbolTable();
        OTTablePos at;
        if (!sec->subTable->insertSorted(at, &node, node.oldOffset)) {
            delete node.symTable;
            throw CMBlockErr(3320);
        }
        // A piece listed twice has one offset: its first node comes first.
        m_pieceNodes.try_emplace(PieceKey{sec->subTable, piece}, at);
    }
}

OTTablePos OTUdTree::findSectionNode(const OBSection* section) const {
    for (OTTablePos s = m_sections.getHeadPosition(); s; s = m_sections.getNextPosition(s))
        if (secAt(s)->section == section) return s;
    return OTTablePos();
}

OTTablePos OTUdTree::findSubNode(const OTUdTreeSecNode* sec, const OBSectionSub* piece) const {
    if (!sec || !sec->subTable) return OTTablePos();
    auto found = m_pieceNodes.find(PieceKey{sec->subTable, piece});
    return found == m_pieceNodes.end() ? OTTablePos() : found->second;
}

uint16_t OTUdTree::hasSymbolNodes() const {
    for (OTTablePos s = m_sections.getHeadPosition(); s; s = m_sections.getNextPosition(s)) {
        const CMPagedTable* subs = secAt(s)->subTable;
        if (!subs) continue;
        for (OTTablePos p = subs->getHeadPosition(); p; p = subs->getNextPosition(p))
            if (subAt(p)->symTable && subAt(p)->symTable->getCount()) return 1;
    }
    return 0;
}

OTTablePos OTUdTree::insertSymbolNode(const OBSymbol& symbol, CMPosition symbolPos, OTUdTreeSubNode* sub) {
    OTURUdTreeSymNode node(sub, m_cx.tables);
    node.oldOffset = node.newOffset = symbol.m_value;
    node.oldSize = node.newSize = symbol.m_size;
    node.symbol = symbolPos;
    m_utility->fillSymbolNode(&node);
    OTTablePos at;
    if (node.oldSize == 0) sub->symTable->insert(at, &node, node.oldOffset);
    else sub->symTable->insertSorted(at, &node, node.oldOffset);
    if (!at) throw CMBlockErr(3320);
    sub->noteSymbolNode(at);
    return at;
}

int OTUdTree::getShift(OTTablePos& subPos, int32_t& direction, uint32_t& magnitude, uint32_t offset) {
    OTUdTreeSubNode* sub = subAt(subPos);
    if (offset > sub->oldSize) {
        subPos.setNull();
        direction = 0;
        magnitude = 0;
        return 0;
    }
    uint32_t lookup = m_utility->m_endInclusive && offset ? offset - 1 : offset;
    OTTablePos q = sub->symTable->findFloorPosition(lookup);
    if (!q) {
        direction = 0;
        magnitude = 0;
        return 1;
    }
    shiftOf(symAt(q)->newOffset, symAt(q)->oldOffset, direction, magnitude);
    return refineShiftInSymbol(subPos, direction, magnitude, offset, q);
}

int OTUdTree::shiftToCarry(OTTablePos& subPos, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                           OTUdCarriedShift& carried, bool rootShift) {
    const OTTablePos asked = subPos;
    const int r = rootShift ? OTUdTree::getShift(subPos, direction, magnitude, offset)
                            : getShift(subPos, direction, magnitude, offset);
    uint32_t from, to;
    if (r == 1 && !m_utility->m_endInclusive && shiftStretch(asked, offset, from, to))
        carried.keep({subAt(asked), from, to, direction, magnitude});
    return r;
}

int OTUdTree::getShiftAtEx(OTTablePos& subPos, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                           uint32_t lookup) {
    OTUdTreeSubNode* sub = subAt(subPos);
    if (offset > sub->oldSize) {
        subPos.setNull();
        direction = 0;
        magnitude = 0;
        return 0;
    }
    OTTablePos q = sub->symTable->findFloorPosition(lookup);
    if (!q) {
        direction = 0;
        magnitude = 0;
        return 1;
    }
    shiftOf(symAt(q)->newOffset, symAt(q)->oldOffset, direction, magnitude);
    return refineShiftInSymbol(subPos, direction, magnitude, offset, q);
}

bool OTUdTree::walkNodes(OTTablePos pos, OFFINF_KX* record, uint32_t base) {
    for (OTTablePos q = pos; q; q = symAt(q)->subNode->symTable->getPrevPosition(q)) {
        oc_poll();
        OTURUdTreeSymNode* n = symAt(q);
        for (CMPoolList* list : {n->changedItems, n->insertedItems}) {
            if (!list) continue;
            for (CMPosition p = list->getHeadPosition(); p; p = p->m_next) {
                const OTUdEditItem* item = static_cast<const OTUdEditItem*>(p->m_data);
                if (item->record != record) continue;
                record->secoffset = item->newPosition - base;
                if (record->off_inst_kind & INST_ALIGN) record->off_skip = static_cast<uint8_t>(item->newSize / 2);
                else if (record->off_infptr) *static_cast<uint32_t*>(record->off_infptr) = record->secoffset;
                return true;
            }
        }
    }
    return false;
}

int OTUdTree::searchPlace(const OTUdTreeSecNode* s0, uint32_t address, OTUdCarriedShift::Place& place) const {
    auto oldEnd = [](const OTUdTreeSecNode* s) { return uint64_t(s->oldAddress) + s->oldSize; };
    const OTTablePos first = findSectionNode(s0->section);
    OTTablePos sp = first;
    if (!sp) return 0;
    // Back to the section that starts at or below the address; one that ends
    // before it on the way means the address lies in a hole.
    while (secAt(sp)->oldAddress > address) {
        oc_poll();
        sp = m_sections.getPrevPosition(sp);
        if (!sp || oldEnd(secAt(sp)) < address) return 0;
    }
    // Every address the first node of the asker's section holds ends the
    // search there, without a step.
    const bool inFirst = sp == first && oldEnd(secAt(sp)) > address;
    // Forward to the section that holds the address; failing that, to one that
    // ends exactly at it (the address just behind its last byte).
    if (oldEnd(secAt(sp)) <= address) {
        OTTablePos hit, atEnd = oldEnd(secAt(sp)) == address ? sp : OTTablePos();
        for (OTTablePos n = m_sections.getNextPosition(sp); n; n = m_sections.getNextPosition(n)) {
            oc_poll();
            if (secAt(n)->oldAddress > address) continue;
            if (oldEnd(secAt(n)) > address) {
                hit = n;
                break;
            }
            if (!atEnd && oldEnd(secAt(n)) == address) atEnd = n;
        }
        if (hit) sp = hit;
        else if (atEnd) sp = atEnd;
        else return 0;
    }
    OTUdTreeSecNode* s = secAt(sp);
    if (s != s0 && s->overlayGroup != 0 && s->overlayGroup != s0->overlayGroup) return -2;
    OTTablePos p = s->subTable ? s->subTable->findFloorPosition(address - s->oldAddress) : OTTablePos();
    if (!p) return 0;
    place = {};
    place.section = s;
    place.piece = place.shifts = p;
    // A RAM copy's code is edited in its ROM piece, whose nodes hold the shifts.
    if (OBSectionSub* rom = romCounterpart(m_cx.tables.m_model, subAt(p)->piece)) {
        OTTablePos romSec = findSectionNode(rom->m_owner);
        OTTablePos romSub = romSec ? findSubNode(secAt(romSec), rom) : OTTablePos();
        if (romSub) place.shifts = romSub;
    }
    // The floor of each offset from the piece's key up to the next key is
    // the piece (the last of its key): in the first node, the search answers
    // the same for every address of that stretch, however many nodes the
    // sections have.
    if (inFirst) {
        const OTTablePos next = s->subTable->getNextPosition(p);
        const uint64_t to = next ? std::min(oldEnd(s), uint64_t(s->oldAddress) + CMPagedTable::keyAt(next)) : oldEnd(s);
        place.asker = s0;
        place.from = s->oldAddress + CMPagedTable::keyAt(p);
        place.to = static_cast<uint32_t>(to - 1);
    }
    return 1;
}

int OTUdTree::translateAfresh(OTTablePos& subPos, int32_t& direction, uint32_t& magnitude, uint32_t base,
                              int32_t displacement, OTUdCarriedShift* carried) {
    auto fail = [&](int answer) {
        subPos.setNull();
        direction = 0;
        magnitude = 0;
        return answer;
    };
    OTUdTreeSubNode* sub0 = subAt(subPos);
    OTUdTreeSecNode* s0 = sub0->secNode;
    uint64_t wide = uint64_t(sub0->oldOffset) + s0->oldAddress + base + int64_t(displacement);
    if (int64_t(wide) < 0 || wide > 0xFFFFFFFFu) return fail(0);
    uint32_t address = static_cast<uint32_t>(wide);

    OTUdCarriedShift::Place found;
    const OTUdCarriedShift::Place* place = carried ? carried->findPlace(s0, address) : nullptr;
    if (!place) {
        int searched = searchPlace(s0, address, found);
        if (searched != 1) return fail(searched);
        if (carried && found.asker) carried->keepPlace(found);
        place = &found;
    }
    const OTUdTreeSecNode* s = place->section;
    const OTTablePos p = place->piece;
    uint32_t newBase = s->newAddress + subAt(p)->newOffset;
    uint32_t inner = address - subAt(p)->oldOffset - s->oldAddress;
    subPos = place->shifts;
    const int r = carried ? carriedShift(subPos, direction, magnitude, inner, *carried, false)
                          : getShift(subPos, direction, magnitude, inner);
    if (r != 1) return r;
    uint32_t moved = newBase + inner;
    moved = direction < 0 ? moved - magnitude : moved + magnitude;
    shiftOf(moved, address, direction, magnitude);
    return 1;
}

uint32_t OTUdTree::getNewOffset(const OTUdTreeSubNode* sub, uint32_t offset) const {
    OTTablePos q = sub->symTable->findFloorPosition(offset);
    if (!q) return offset;
    const OTURUdTreeSymNode* n = symAt(q);
    if (n->oldOffset == offset) return n->newOffset;
    return offset + (n->newOffset - n->oldOffset) + (n->newSize - n->oldSize);
}

uint32_t OTUdTree::getNewLength(const OTUdTreeSubNode* sub, uint32_t start, uint32_t length,
                                uint32_t newStart) const {
    uint32_t end = start + length;
    if (end == sub->oldSize) return sub->newSize - newStart;
    OTTablePos q = end ? sub->symTable->findFloorPosition(end - 1) : OTTablePos();
    if (!q) return length;
    const OTURUdTreeSymNode* n = symAt(q);
    return end + (n->newOffset - n->oldOffset) + (n->newSize - n->oldSize) - newStart;
}

int OTUdTree::addDelta(int32_t& direction, uint32_t& magnitude, uint32_t a, uint32_t b) {
    uint64_t plus = a, minus = b;
    if (direction < 0) minus += magnitude;
    else plus += magnitude;  // a zero direction carries a zero magnitude
    if (plus > minus) {
        direction = 1;
        magnitude = static_cast<uint32_t>(plus - minus);
    } else if (plus < minus) {
        direction = -1;
        magnitude = static_cast<uint32_t>(minus - plus);
    } else {
        direction = 0;
        magnitude = 0;
    }
    return 1;
}

void OTUdTree::updateNodeGap(OTTablePos pos) {
    OTURUdTreeSymNode* n = symAt(pos);
    OTTablePos prev = n->subNode->symTable->getPrevPosition(pos);
    if (!prev) return;
    const OTURUdTreeSymNode* q = symAt(prev);
    n->newOffset = n->oldOffset + (q->newOffset - q->oldOffset) + (q->newSize - q->oldSize);
}

void OTUdTree::recalcSubSize(OTTablePos subPos) {
    OTUdTreeSubNode* p = subAt(subPos);
    p->newSize = p->oldSize;
    OTTablePos last = p->symTable->getTailPosition();
    if (last) {
        const OTURUdTreeSymNode* l = symAt(last);
        p->newSize += (l->newOffset + l->newSize) - (l->oldOffset + l->oldSize);
    }
    OTTablePos next = p->secNode->subTable->getNextPosition(subPos);
    if (next && !subAt(next)->piece->m_absolute)
        subAt(next)->newOffset = roundUp(p->newOffset + p->newSize, subAt(next)->piece->m_align);
}

void OTUdTree::recalcSectionSize(OTUdTreeSecNode* s) {
    CMPagedTable* subs = s->subTable;
    OTTablePos tail = subs->getTailPosition();
    OTTablePos last = tail;
    while (last && subAt(last)->newSize == 0) last = subs->getPrevPosition(last);
    if (!last) {
        s->newSize = 0;
        for (OTTablePos p = subs->getHeadPosition(); p; p = subs->getNextPosition(p)) subAt(p)->newOffset = 0;
        return;
    }
    if (m_wzBigEndian && subAt(tail)->newSize == 0) {
        s->newSize = subAt(tail)->newOffset;
        return;
    }
    s->newSize = subAt(last)->newOffset + subAt(last)->newSize;
    for (OTTablePos p = subs->getNextPosition(last); p; p = subs->getNextPosition(p)) subAt(p)->newOffset = s->newSize;
}

void OTUdTree::placeNextSection(OTTablePos secPos) {
    const OTUdTreeSecNode* s = secAt(secPos);
    uint32_t end = s->newAddress + s->newSize;
    OTTablePos next = m_sections.getNextPosition(secPos);
    if (!next) return;
    OTUdTreeSecNode* r = secAt(next);
    if (r->section->m_absolute || r->follows != 1) return;
    r->newAddress = roundUp(end, r->section->m_align);
    m_utility->sectionPlaced(next);
}

void OTUdTree::recalcRunBefore(OTTablePos pos) {
    if (!pos || (symAt(pos)->flags & UDSYM_CREATED)) return;
    CMPagedTable* t = symAt(pos)->subNode->symTable;
    OTTablePos from = pos;
    for (OTTablePos prev = t->getPrevPosition(from); prev && !(symAt(prev)->flags & UDSYM_CREATED);
         prev = t->getPrevPosition(from))
        from = prev;
    for (OTTablePos p = from;; p = t->getNextPosition(p)) {
        recalcSymbolNode(p);
        if (p == pos) break;
    }
}

void OTUdTree::recalcCreatedRun(OTTablePos pos) {
    if (!pos) return;
    CMPagedTable* t = symAt(pos)->subNode->symTable;
    for (OTTablePos p = pos; p && (symAt(p)->flags & UDSYM_CREATED); p = t->getNextPosition(p)) recalcSymbolNode(p);
}

uint32_t OTUdTree::getAlignPadding(const OTURUdTreeSymNode* n) const {
    uint32_t a = n->subNode->piece->m_align;
    if (a == 0) a = 4;
    uint32_t oldEnd = n->oldOffset + n->oldSize, newEnd = n->newOffset + n->newSize;
    return ((oldEnd % a) + a - (newEnd % a)) % a;
}

CMPagedTable::CMPosition OTUtility::findEntryByKey(const OTUdTreeSubNode* owner, CMPosition symbol) {
    if (!owner || !owner->symTable) return OTTablePos();
    const CMPagedTable* t = owner->symTable;
    if (t->getCount() < kIndexedSymbolNodes && !owner->symIndex) {
        for (OTTablePos p = t->getHeadPosition(); p;) {
            OTTablePos at = t->postIncrement(p);
            if (symAt(at)->symbol == symbol) return at;
        }
        return OTTablePos();
    }
    // A search per symbol of a piece would walk the piece's nodes each time.
    auto* sub = const_cast<OTUdTreeSubNode*>(owner);
    if (!sub->symIndex || sub->symIndex->m_count != t->getCount()) {
        auto made = std::make_unique<OTUdSymbolIndex>();
        made->m_count = t->getCount();
        for (OTTablePos p = t->getHeadPosition(); p;) {
            OTTablePos at = t->postIncrement(p);
            made->m_first.try_emplace(symAt(at)->symbol, at);
        }
        sub->freeSymbolIndex();
        sub->symIndex = made.release();
    }
    auto found = sub->symIndex->m_first.find(symbol);
    return found == sub->symIndex->m_first.end() ? OTTablePos() : found->second;
}

CMPagedTable::CMPosition OTUtility::findOffsetEntry(const OTUdTreeSubNode* owner, uint32_t offset) {
    if (!owner || !owner->symTable) return OTTablePos();
    return owner->symTable->findFloorPosition(offset);
}

const OBSection* OTUtility::getOwnerKey(const OBSectionSub* piece) { return piece ? piece->m_owner : nullptr; }

CMPagedTable::CMPosition OTUtility::findEntryForObject(const OTUdTree& tree, const OBSectionSub* piece,
                                                       CMPosition symbol) {
    OTTablePos sec = tree.findSectionNode(getOwnerKey(piece));
    if (!sec) return OTTablePos();
    OTTablePos sub = tree.findSubNode(secAt(sec), piece);
    if (!sub) return OTTablePos();
    return findEntryByKey(subAt(sub), symbol);
}

namespace {
// A literal's size is its entry's; an alignment's its fill.  Other records'
// information is not a literal entry, so it is never read as one.
uint32_t literalOrAlignSize(const OFFINF_KX* r) {
    if (r->off_inst_kind & INST_ALIGN) return 2u * r->off_skip;
    if ((r->off_inst_kind & INST_LITR) && r->off_infptr)
        return static_cast<const LITRINF*>(r->off_infptr)->litr_size4 ? 4 : 2;
    return 2;
}
}  // namespace

uint16_t OTURUdTreeSymNode::createEditLists() {
    CMPoolList** lists[3] = {&deletedItems, &changedItems, &insertedItems};
    for (CMPoolList** l : lists) {
        *l = new (std::nothrow) CMPoolList(10);
        if (!*l) {
            freeEditLists();
            CMMessage::instance().putMessage(3320);
            return 0;
        }
    }
    return 1;
}

void OTURUdTreeSymNode::freeEditLists() {
    CMPoolList** lists[3] = {&deletedItems, &changedItems, &insertedItems};
    for (CMPoolList** l : lists) {
        if (*l) (*l)->freeAll();
        delete *l;
        *l = nullptr;
    }
}

static OTUdEditItem* newItem(OTURUdTreeSymNode* n, OFFINF_KX* r, uint32_t oldSize, uint32_t newSize) {
    OTUdEditItem* item = static_cast<OTUdEditItem*>(malloc(sizeof(OTUdEditItem)));
    if (!item) throw CMBlockErr(3320);
    item->record = r;
    item->oldPosition = item->newPosition = n->getObjectOffset() + r->secoffset;
    item->oldSize = oldSize;
    item->newSize = newSize;
    return item;
}

OTUdEditItem* OTURUdTreeSymNode::addDeletedItem(OFFINF_KX* record) {
    OTUdEditItem* item = newItem(this, record, literalOrAlignSize(record), 0);
    flags |= UDSYM_DELETES;
    // In old position, and at one position in old size, each behind those
    // that equal it.  The deletions mostly come in the order of the code: the
    // place is looked for from the tail, not from the head for every one.
    for (CMPosition p = deletedItems->getTailPosition(); p; p = p->m_prev) {
        const OTUdEditItem* at = static_cast<const OTUdEditItem*>(p->m_data);
        if (at->oldPosition < item->oldPosition ||
            (at->oldPosition == item->oldPosition && at->oldSize <= item->oldSize)) {
            deletedItems->insertAfter(p, item);
            return item;
        }
    }
    deletedItems->addHead(item);
    return item;
}

OTUdEditItem* OTURUdTreeSymNode::addChangedItem(OFFINF_KX* record) {
    uint32_t size = record->off_inst_kind & (INST_LITR | INST_ALIGN) ? literalOrAlignSize(record)
                                                                     : 2u * record->off_skip;
    OTUdEditItem* item = newItem(this, record, size, size);
    flags |= UDSYM_CHANGES;
    CMPosition last = changedItems->getTailPosition();
    if (last && !(record->off_inst_kind & INST_ALIGN) &&
        (static_cast<const OTUdEditItem*>(last->m_data)->record->off_inst_kind & INST_ALIGN))
        changedItems->insertBefore(last, item);
    else changedItems->addTail(item);
    return item;
}

OTUdEditItem* OTURUdTreeSymNode::addInsertedItem(OFFINF_KX* record) {
    OTUdEditItem* item = newItem(this, record, 0, literalOrAlignSize(record));
    flags |= UDSYM_INSERTS;
    insertedItems->addTail(item);
    return item;
}

// --- The optimizer references of a symbol node.

void OTURUdTreeSymNode::initOptInfoRefs() {
    if (!symbol) return;
    const OBSymbol* s = OBSymbolList::at(symbol);
    SYM_OPT* o = oc_getSymOpt_bySymbol(s, 1, "initOptInfoRefs");
    if (!o) return;
    SCT_SUB_OPT* record =
        oc_getSymOpt_bySubOffset(*tables, o->objfil_posp, subNode->piece, oldOffset, 1, "initOptInfoRefs");
    if (!record || !record->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    const OBObjectSectionSub* objectPiece = oc_getObObSub(record, "initOptInfoRefs");
    if (!objectPiece) return;
    objectOffset = objectPiece->m_offset;
    objectSize = objectPiece->m_size;
    subOpt = record;
    if (o->sym_lbl_offinfp) firstOffinf = o->sym_lbl_offinfp;
    else if (OTUtility* u = OTUtility::instance(subNode))
        firstOffinf = u->findOffinf(record, oldOffset - objectOffset, nullptr);
}

void* OTURUdTreeSymNode::getFirstOffinf() {
    if (!subOpt) initOptInfoRefs();
    return firstOffinf;
}

SCT_SUB_OPT* OTURUdTreeSymNode::getSubOpt() {
    if (!subOpt) initOptInfoRefs();
    return subOpt;
}

uint32_t OTURUdTreeSymNode::getObjectOffset() {
    if (!subOpt) initOptInfoRefs();
    return objectOffset;
}

uint32_t OTURUdTreeSymNode::getObjectSize() {
    if (!subOpt) initOptInfoRefs();
    return objectSize;
}

// --- Symbol nodes found or made from linker symbols.

namespace {
CMPosition pieceOfSymbol(CMPosition symbolPos) {
    const OBSymbol* s = OBSymbolList::at(symbolPos);
    if (!s) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return nullptr;
    }
    CMPosition piece = s->m_piece.get();
    if (!piece) oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
    return piece;
}
}  // namespace

OTTablePos OTUdTree::addSymbolNode(CMPosition symbolPos) {
    CMPosition piecePos = pieceOfSymbol(symbolPos);
    if (!piecePos) return OTTablePos();
    const OBSectionSub* piece = OBSectionSubList::at(piecePos);
    OTTablePos sec = findSectionNode(piece->m_owner);
    OTTablePos sub = sec ? findSubNode(secAt(sec), piece) : OTTablePos();
    if (!sub) return OTTablePos();
    return insertSymbolNode(*OBSymbolList::at(symbolPos), symbolPos, subAt(sub));
}

OTTablePos OTUdTree::addPrevSymbolNode(uint32_t offset, OTUdTreeSubNode* sub) {
    CMPosition objFile = nullptr;
    for (SCT_SUB_OPT* r = oc_subOptHead(sub->piece); r; r = r->sub_opt_nexttblp) {
        oc_poll();
        if (r->sub_opt_inf & SUBINF_DELETED) continue;
        const OBObjectSectionSub* objectPiece = oc_getObObSub(r, "addPrevSymbolNode");
        if (!objectPiece || objectPiece->m_offset > offset) break;
        objFile = r->sub_opt_objfil_posp;
    }
    if (!objFile) return OTTablePos();
    OTUtility* u = OTUtility::instance(m_cx);
    CMPosition prev = u ? u->getPrevSymbol(objFile, offset, sub->piece) : nullptr;
    if (!prev) return OTTablePos();
    return insertSymbolNode(*OBSymbolList::at(prev), prev, sub);
}

CMPosition OTUdTree::getPrevUnmarkedSymbol(OTUdTreeSubNode* sub, CMPosition objFilePos, uint32_t offset) {
    OTUtility* u = OTUtility::instance(m_cx);
    if (!u) return nullptr;
    CMPosition s = u->getPrevSymbol(objFilePos, offset, sub->piece);
    while (s) {
        oc_poll();
        OTTablePos n = OTUtility::findEntryByKey(sub, s);
        if (!n || !(symAt(n)->flags & UDSYM_DELETED)) return s;
        s = u->getPrevSymbol(objFilePos, symAt(n)->oldOffset, sub->piece);
    }
    return nullptr;
}

OTTablePos OTUdTree::skipMarkedNodes(OTTablePos n, CMPosition& symbol) {
    OTUtility* u = OTUtility::instance(m_cx);
    while (n && symAt(n)->symbol == symbol && (symAt(n)->flags & UDSYM_DELETED)) {
        oc_poll();
        OTURUdTreeSymNode* node = symAt(n);
        SCT_SUB_OPT* record = node->getSubOpt();
        symbol = u && record ? u->getPrevSymbol(record->sub_opt_objfil_posp, node->oldOffset, node->subNode->piece)
                             : nullptr;
        n = node->subNode->symTable->getPrevPosition(n);
    }
    while (n && (symAt(n)->flags & UDSYM_DELETED)) {
        oc_poll();
        n = symAt(n)->subNode->symTable->getPrevPosition(n);
    }
    return n;
}

int OTUdTree::getShiftBySymbolChain(OTTablePos& subPos, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                                    CMPosition symbolPos) {
    direction = 0;
    magnitude = 0;
    if (!(m_cx.reader.m_cpuKind & 0x18000) || !symbolPos || !subPos) return 0;
    OTUdTreeSubNode* sub = subAt(subPos);
    CMPosition live = nullptr;
    bool found = false;
    for (SCT_SUB_OPT* r = oc_subOptHead(sub->piece); r && !found; r = r->sub_opt_nexttblp) {
        for (const OT_SYMCHAIN* e = r->sub_opt_symchaintopp; e; e = e->next) {
            oc_poll();
            if (e->symbol == symbolPos) {
                found = true;
                break;
            }
            if (!(e->flags & 1)) live = e->symbol;
        }
    }
    if (!found || !live) return 0;
    OTTablePos n = OTUtility::findEntryByKey(sub, live);
    if (!n) return 0;
    shiftOf(symAt(n)->newOffset, symAt(n)->oldOffset, direction, magnitude);
    return refineShiftInSymbol(subPos, direction, magnitude, offset, n);
}

void OTUdTree::insertAlignPadding(OTTablePos pos, uint32_t padding) {
    OTURUdTreeSymNode* n = symAt(pos);
    OTUdTreeSubNode* sub = n->subNode;
    OTUtility* u = OTUtility::instance(m_cx);
    CMPosition last = u ? u->getNextSymbol_2(sub->piece, n->getSubOpt()) : nullptr;
    OTTablePos p = skipMarkedNodes(pos, last);
    bool made = false;
    OTTablePos m = p;
    if (!p || symAt(p)->symbol != last) {
        if (!last) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        m = insertSymbolNode(*OBSymbolList::at(last), last, sub);
        if (!symAt(m)->createEditLists()) return;
        updateNodeGap(m);
        made = true;
    }
    OTURUdTreeSymNode* mn = symAt(m);
    auto* first = static_cast<OFFINF_KX*>(mn->getFirstOffinf());
    OFFINF_KX* r = u ? u->getLastOffinfBefore(mn->oldOffset + mn->oldSize - mn->getObjectOffset(), first) : nullptr;
    const OTUdEditItem* lastChange =
        mn->changedItems && mn->changedItems->getTailPosition()
            ? static_cast<const OTUdEditItem*>(mn->changedItems->getTailPosition()->m_data)
            : nullptr;
    bool hasChanges = mn->changedItems && mn->changedItems->getCount();
    if (lastChange && lastChange->newSize && (lastChange->record->off_inst_kind & INST_ALIGN)) {
        const_cast<OTUdEditItem*>(lastChange)->newSize += padding;
        lastChange->record->off_skip = static_cast<uint8_t>(lastChange->record->off_skip + padding / 2);
        mn->newSize += padding;
        mn->padding = 0;
    } else {
        uint32_t amount = padding;
        bool filler = r && (r->off_inst_kind & INST_LITR) && r->off_infptr &&
                      static_cast<const LITRINF*>(r->off_infptr)->litr_addrflag == 0 &&
                      static_cast<const LITRINF*>(r->off_infptr)->litr_refcnt == 0;
        if (!hasChanges && r && ((r->off_inst_kind & INST_ALIGN) || filler)) {
            r->off_inf |= DEL_ON;
            if (!mn->deletedItems && !mn->createEditLists()) return;
            OTUdEditItem* item = mn->addDeletedItem(r);
            item->newPosition = mn->newOffset + mn->newSize;
            mn->newSize -= item->oldSize;
            amount = item->oldSize + padding;
        }
        if (amount) {
            mn->padding = amount;
            mn->newSize += amount;
            mn->flags |= UDSYM_PAD_PENDING;
        }
    }
    for (OTTablePos q = sub->symTable->getNextPosition(m); q; q = sub->symTable->getNextPosition(q)) {
        oc_poll();
        symAt(q)->newOffset += padding;
    }
    if (made) mn->flags |= UDSYM_CREATED;
}

OTTablePos OTUdTree::addDeletedInst(CMPosition symbolPos, OFFINF_KX* record) {
    CMPosition piecePos = pieceOfSymbol(symbolPos);
    if (!piecePos) return OTTablePos();
    const OBSectionSub* piece = OBSectionSubList::at(piecePos);
    OTTablePos sec = findSectionNode(piece->m_owner);
    OTTablePos sub = sec ? findSubNode(secAt(sec), piece) : OTTablePos();
    if (!sub) return OTTablePos();
    OTTablePos n = OTUtility::findEntryByKey(subAt(sub), symbolPos);
    if (!n) {
        n = insertSymbolNode(*OBSymbolList::at(symbolPos), symbolPos, subAt(sub));
        symAt(n)->flags |= UDSYM_DELETES;
        if (!symAt(n)->createEditLists()) return OTTablePos();
        symAt(n)->addDeletedItem(record);
    } else if (symAt(n)->deletedItems) {
        symAt(n)->addDeletedItem(record);
    }
    return n;
}

bool OTUdTree::eachPieceNode(const std::function<bool(OTTablePos)>& visit) const {
    for (OTTablePos s = m_sections.getHeadPosition(); s; s = m_sections.getNextPosition(s)) {
        oc_poll();
        const CMPagedTable* subs = s.as<OTUdTreeSecNode>()->subTable;
        if (!subs) continue;
        for (OTTablePos p = subs->getHeadPosition(); p; p = subs->getNextPosition(p)) {
            oc_poll();
            if (!visit(p)) return false;
        }
    }
    return true;
}
