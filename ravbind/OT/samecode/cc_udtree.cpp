/*
 * Files code-change records under the symbol nodes of a piece and derives from them how far old
 * offsets move and what the new code looks like. addEdit comes first, while nodes still carry
 * their old places. updateNode then turns the records into new starts and sizes, in table order,
 * because a start is taken from the node in front. The shift queries read those results: they pick
 * a node, take its own move, and let refineShiftInSymbol add the edits inside it. rebuildCode
 * needs just the records and the old bytes.
 */
#include "OT/samecode/cc_udtree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "CM/cm_list.h"
#include "CM/cm_message.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"

namespace {
OTURUdTreeSymNode* symAt(const OTTablePos& p) { return p.as<OTURUdTreeSymNode>(); }
const CODCH* recordAt(CMPoolList* list, CMPosition& p) { return static_cast<const CODCH*>(list->getNextValue(p)); }

// The offsets are unsigned, so the smaller is taken from the larger and the sign goes into
// direction: 256 moved to 240 gives -1 and 16.
void nodeShift(const OTURUdTreeSymNode* n, int32_t& direction, uint32_t& magnitude) {
    if (n->newOffset == n->oldOffset) {
        direction = 0;
        magnitude = 0;
    } else if (n->newOffset > n->oldOffset) {
        direction = 1;
        magnitude = n->newOffset - n->oldOffset;
    } else {
        direction = -1;
        magnitude = n->oldOffset - n->newOffset;
    }
}
}  // namespace

OTTablePos OTCCUdTree::addMasterNode(CMPosition symPos, const OBSymbol& symbol, OTUdTreeSubNode* sub) {
    // Masters of one piece share their key (the piece's old end): each goes
    // behind those made before it, in the order their code is appended.
    OTURUdTreeSymNode node(sub, context().tables);
    node.oldOffset = node.newOffset = symbol.m_value;
    node.oldSize = node.newSize = symbol.m_size;
    node.symbol = symPos;
    OTTablePos at;
    sub->symTable->insertSorted(at, &node, node.oldOffset);
    if (!at) throw CMBlockErr(3320);
    sub->noteSymbolNode(at);
    return at;
}

OTTablePos OTCCUdTree::addEdit(CMPosition symPos, const OBSymbol& symbol, OTUdTreeSubNode* sub, CODCH* record,
                               uint32_t value, uint32_t kind) {
    // A record refused here has not been filed or freed, so it is still the caller's.
    if (!sub || !record) return OTTablePos();
    if (!sub->symTable) sub->createSymbolTable();
    OTTablePos at;
    // The search goes by symbol, not by offset, because masters of one piece share a key and an
    // offset could not tell them apart.
    for (OTTablePos q = sub->symTable->getHeadPosition(); q && !at; q = sub->symTable->getNextPosition(q))
        if (symAt(q)->symbol == symPos) at = q;
    if (!at) {
        at = (kind & CCUD_MASTER) ? addMasterNode(symPos, symbol, sub) : insertSymbolNode(symbol, symPos, sub);
        if (!at) return at;
        symAt(at)->createEditLists();
    }
    OTURUdTreeSymNode* n = symAt(at);
    // Kinds accumulate over several filings, while the value word is replaced, so the last filing
    // decides what valueOf returns.
    n->flags |= kind;
    m_values[n] = value;
    if (!n->changeList) n->changeList = new CMPoolList(50);
    // The walk from the tail stops at the first record that is not behind the new one. With 10,
    // 20, 20 filed, another 20 goes last; a 5 runs off the front, leaves p null and becomes the
    // head.
    CMPosition p = n->changeList->getTailPosition();
    while (p && static_cast<const CODCH*>(n->changeList->getAt(p))->chg_ob_off > record->chg_ob_off)
        n->changeList->getPrev(p);
    if (p) n->changeList->insertAfter(p, record);
    else n->changeList->addHead(record);
    return at;
}

// A result of 0 can mean a stored 0 or a node that was never filed.
uint32_t OTCCUdTree::valueOf(const OTURUdTreeSymNode* node) const {
    auto it = m_values.find(node);
    return it == m_values.end() ? 0 : it->second;
}

uint32_t cc_placementOffset(const OTUdTreeSubNode* sub, uint32_t objectSize, uint32_t align, bool startOfMaster) {
    int64_t at = objectSize;
    CMPagedTable* t = sub ? sub->symTable : nullptr;
    for (OTTablePos q = t ? t->getHeadPosition() : OTTablePos(); q; q = t->getNextPosition(q)) {
        const OTURUdTreeSymNode* n = symAt(q);
        if (n->flags & CCUD_MASTER) at += OTUdTree::growthOf(n);
        // The rounding runs at function nodes too, not just at masters. With size 100, alignment
        // 16, one function node and then a master that grows by 10, the sum goes 100, 112, 122,
        // and to 128 with startOfMaster.
        if ((t->getNextPosition(q) || startOfMaster) && align > 4) at = (at + align - 1) / align * align;
    }
    return static_cast<uint32_t>(at);
}

uint32_t OTCCUdTree::getPlacementOffset(const OTUdTreeSubNode* sub, uint32_t objectSize, uint32_t align,
                                        bool startOfMaster) const {
    return cc_placementOffset(sub, objectSize, align, startOfMaster);
}

int OTCCUdTree::getShift(OTTablePos& subPos, int32_t& direction, uint32_t& magnitude, uint32_t offset) {
    OTUdTreeSubNode* sub = subPos.as<OTUdTreeSubNode>();
    // An offset equal to oldSize is still accepted, as the end of the piece. The cleared position
    // tells this 0 from a 0 that refineShiftInSymbol returns.
    if (offset > sub->oldSize) {
        subPos.setNull();
        direction = 0;
        magnitude = 0;
        return 0;
    }
    OTTablePos q = sub->symTable ? sub->symTable->findFloorPosition(offset) : OTTablePos();
    // At the old end of the piece the floor search can land on a master, whose move says nothing
    // about old code. Looking one byte lower finds the node in front: with masters keyed at 64,
    // offset 64 is looked up as 63.
    if (q && (symAt(q)->flags & CCUD_MASTER))
        q = offset ? sub->symTable->findFloorPosition(offset - 1) : OTTablePos();
    if (!q) {
        direction = 0;
        magnitude = 0;
        return 1;
    }
    nodeShift(symAt(q), direction, magnitude);
    return refineShiftInSymbol(subPos, direction, magnitude, offset, q);
}

// Here offsets count nodes without an old size as if they already took up their new size; extra is
// the room of those passed so far. Two such masters at 64, sized 8 and 12, cover 64 to 71 and 72
// to 83. Offset 74 picks the second; if that now starts at 88, the shift is 88 - 64 - 8 = 16,
// giving 90, again two bytes in.
int OTCCUdTree::shiftAtOffset(OTTablePos& subPos, int32_t& direction, uint32_t& magnitude, uint32_t offset) {
    OTUdTreeSubNode* sub = subPos.as<OTUdTreeSubNode>();
    CMPagedTable* t = sub ? sub->symTable : nullptr;
    // Direction and magnitude are left untouched here, so the caller must set them beforehand.
    if (!t || !t->getHeadPosition()) return 1;
    uint32_t extra = 0;
    OTTablePos at;
    for (OTTablePos q = t->getHeadPosition(); q; q = t->getNextPosition(q)) {
        const OTURUdTreeSymNode* n = symAt(q);
        // The sum is made in 64 bits so that a range ending near the top of the 32-bit space does
        // not wrap and miss the offset.
        uint64_t end = n->oldSize ? uint64_t(n->oldOffset) + n->oldSize : uint64_t(n->oldOffset) + n->newSize + extra;
        if (end > offset) {
            at = q;
            break;
        }
        if (!n->oldSize) extra += n->newSize;
    }
    // An offset behind every node moves with the last one.
    if (!at) at = t->getTailPosition();
    const OTURUdTreeSymNode* n = symAt(at);
    if (uint64_t(n->oldOffset) + extra < n->newOffset) {
        direction = 1;
        magnitude = n->newOffset - n->oldOffset - extra;
    } else {
        // An unmoved node also comes here and gets direction -1 with magnitude 0, so test the
        // magnitude, not the direction.
        direction = -1;
        magnitude = n->oldOffset - n->newOffset + extra;
    }
    return refineShiftInSymbol(subPos, direction, magnitude, offset, at);
}

void OTCCUdTree::snapIntoCall(uint32_t offset, int32_t& direction, uint32_t& magnitude,
                              const OTURUdTreeSymNode* node) const {
    if (!node || !(node->flags & CCUD_CALLS) || !node->changeList) return;
    for (CMPosition p = node->changeList->getHeadPosition(); p;) {
        const CODCH* r = recordAt(node->changeList, p);
        // The list ascends, so no later record can cover the offset; one exactly at a call's start
        // needs no correction.
        if (offset <= r->chg_ob_off) return;
        if (offset < r->chg_ob_off + r->chg_old_sz) {
            // With a record at 20 replacing 8 bytes, offset 26 and a shift of +10, adding -6
            // leaves +4: 26 lands on 30, where the call now starts.
            addSigned(direction, magnitude, -int64_t(offset - r->chg_ob_off));
            return;
        }
    }
}

int OTCCUdTree::relocationFate(OTTablePos sub, uint32_t offset, uint32_t relPos, uint32_t& newOffset) {
    newOffset = offset;
    const OTUdTreeSubNode* s = sub.as<OTUdTreeSubNode>();
    OTTablePos q = s && s->symTable ? s->symTable->findFloorPosition(offset) : OTTablePos();
    const OTURUdTreeSymNode* n = q ? symAt(q) : nullptr;
    if (n && !(n->flags & CCUD_MASTER) && (n->flags & CCUD_CALLS) && n->changeList)
        for (CMPosition p = n->changeList->getHeadPosition(); p;) {
            const CODCH* r = recordAt(n->changeList, p);
            if (offset < r->chg_ob_off) break;
            if (offset < r->chg_ob_off + r->chg_old_sz) {
                // The relocation that belongs to the record survives inside its region; a relPos
                // of 0 never counts as the record's own.
                if (!relPos || r->chg_rel_posp != relPos) return -1;
                break;
            }
        }
    int32_t direction = 0;
    uint32_t magnitude = 0;
    OTTablePos at = sub;
    // The result is ignored on purpose: for the record's own relocation it may report a replaced
    // region, yet the shift is still that of the region's start.
    shiftAtOffset(at, direction, magnitude, offset);
    newOffset = direction < 0 ? offset - magnitude : offset + magnitude;
    return 1;
}

// Offsets are relative to the piece, so oldCode must point to the start of the piece, not of the
// node. A node from 10 to 30 whose record at 20 turns 4 bytes into 2 yields 10 + 2 + 6 = 18 bytes.
// Without oldCode just the record bytes come out.
std::vector<uint8_t> OTCCUdTree::rebuildCode(const OTURUdTreeSymNode* node, const uint8_t* oldCode) const {
    std::vector<uint8_t> out;
    auto put = [&](const CODCH* r) {
        const uint8_t* code = r->chg_code;  // the filler bytes continue it
        uint32_t n = std::min<uint32_t>(r->chg_new_sz, sizeof r->chg_code + sizeof r->chg_code_fill);
        out.insert(out.end(), code, code + n);
    };
    const bool master = node->flags & CCUD_MASTER;
    uint32_t cur = node->oldOffset;
    if (node->changeList)
        for (CMPosition p = node->changeList->getHeadPosition(); p;) {
            const CODCH* r = recordAt(node->changeList, p);
            if (!master && oldCode && r->chg_ob_off > cur) out.insert(out.end(), oldCode + cur, oldCode + r->chg_ob_off);
            put(r);
            // The maximum keeps cur from stepping back when a record at the same offset replaces
            // less, which would copy replaced bytes again.
            if (!master) cur = std::max(cur, r->chg_ob_off + r->chg_old_sz);
        }
    const uint32_t end = node->oldOffset + node->oldSize;
    if (!master && oldCode && cur < end) out.insert(out.end(), oldCode + cur, oldCode + end);
    return out;
}

int OTCCUdTreeKX::refineShiftInSymbol(OTTablePos& /*sub*/, int32_t& direction, uint32_t& magnitude,
                                      uint32_t offset, OTTablePos node) {
    // The flag serves one query and is cleared before the master exit, so it cannot leak into the
    // next one.
    const bool inclusive = m_inclusiveEnd != 0;
    m_inclusiveEnd = 0;
    const OTURUdTreeSymNode* n = symAt(node);
    if (n->flags & CCUD_MASTER) return 1;
    int result = 1;
    int64_t s = 0;
    if ((n->flags & CCUD_CALLS) && n->changeList)
        for (CMPosition p = n->changeList->getHeadPosition(); p;) {
            const CODCH* r = recordAt(n->changeList, p);
            if (r->chg_ob_off >= offset && !(inclusive && r->chg_ob_off == offset)) break;
            if (offset < r->chg_ob_off + r->chg_old_sz) {
                result = 0;
                break;
            }
            s += int64_t(r->chg_new_sz) - int64_t(r->chg_old_sz);
        }
    // The sum is applied even when the result is 0. With records at 20 and 40, each turning 8
    // bytes into 2, offset 44 gets -6 and 0, offset 60 gets -12 and 1.
    addSigned(direction, magnitude, s);
    return result;
}

// Needs the node's final newOffset, and each call that pads adds another gap item, so a master is
// to be sized once. A size of 20 at alignment 16 gets 12 bytes of fill, an off_skip of 6 and a new
// size of 32. The last master gets no fill.
void OTCCUdTreeKX::sizeMasterNode(OTTablePos node, uint32_t align) {
    OTURUdTreeSymNode* n = symAt(node);
    n->newSize = static_cast<uint32_t>(int64_t(n->oldSize) + growthOf(n));
    OTTablePos next = n->subNode->symTable->getNextPosition(node);
    if (align > 4 && next && n->newSize % align && (symAt(next)->flags & CCUD_MASTER)) {
        const uint32_t pad = align - n->newSize % align;
        // The fill between two masters is an alignment record of its own, so
        // that whoever cuts the code into blocks again sees fill, not code.
        // The master's own records are made once its code has its place
        // (OTCCOptKX::completeMaster), and the record joins the chain behind
        // them there; until then the node's gap item holds it.
        auto* fill = oc_make<OFFINF_KX>();
        fill->off_inst_kind = INST_ALIGN;
        fill->off_skip = static_cast<uint8_t>(pad / 2);
        fill->off_inf = 0;
        if (!n->insertedItems && !n->createEditLists()) return;
        auto* gap = static_cast<OTUdEditItem*>(malloc(sizeof(OTUdEditItem)));
        if (!gap) throw CMBlockErr(3320);
        gap->record = fill;
        gap->oldPosition = n->oldOffset + n->newSize;
        gap->oldSize = 0;
        gap->newPosition = n->newOffset + n->newSize;
        gap->newSize = pad;
        n->insertedItems->addTail(gap);
        n->padding = pad;
        n->newSize += pad;
    }
}

OFFINF_KX* OTCCUdTreeKX::masterFill(const OTURUdTreeSymNode* node) {
    if (!node || !(node->flags & CCUD_MASTER) || !node->padding || !node->insertedItems) return nullptr;
    for (CMPosition p = node->insertedItems->getHeadPosition(); p; p = p->m_next) {
        const auto* item = static_cast<const OTUdEditItem*>(p->m_data);
        // Other inserted items may share the list, so the fill is recognised by its kind and by a
        // size equal to the padding noted in sizeMasterNode.
        if (item->record && (item->record->off_inst_kind & INST_ALIGN) && item->newSize == node->padding)
            return item->record;
    }
    return nullptr;
}

void OTCCUdTreeKX::updateNode(OTTablePos node, uint32_t align) {
    // The start must be settled first, because sizeMasterNode places the fill relative to
    // newOffset.
    updateNodeGap(node);
    OTURUdTreeSymNode* n = symAt(node);
    if (n->flags & CCUD_MASTER) sizeMasterNode(node, align);
    else n->newSize = static_cast<uint32_t>(int64_t(n->oldSize) + growthOf(n));
    n->flags |= CCUD_UPDATED;
}

// Computed in 64 bits so backward calls come out negative: target 256 from source 128 gives (256 -
// 132) / 2 = 62. The displacement is stored even when the result is false.
bool cc_bsrDisplacement(uint32_t target, uint32_t source, int32_t& displacement) {
    const int64_t d = (int64_t(target) - (int64_t(source) + 4)) / 2;
    displacement = static_cast<int32_t>(d);
    return d >= -2048 && d <= 2047;
}

// Keeps the upper four bits of the opcode byte and just the low 12 bits of the displacement, so
// the range has to be checked first. For -2 the high part is 0xF and the low byte 0xFE.
void cc_patchBsr(uint8_t bytes[2], int32_t displacement, bool littleEndian) {
    const uint8_t low = static_cast<uint8_t>(displacement & 0xFF);
    const uint8_t high = static_cast<uint8_t>((displacement >> 8) & 0x0F);
    uint8_t& op = littleEndian ? bytes[1] : bytes[0];
    uint8_t& lo = littleEndian ? bytes[0] : bytes[1];
    op = static_cast<uint8_t>((op & 0xF0) | high);
    lo = low;
}
