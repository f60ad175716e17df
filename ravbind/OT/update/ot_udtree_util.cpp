#include "OT/update/ot_udtree_util.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "CM/cm_message.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_util.h"

namespace {
const char kSource[] = "ot_udtree_util.cpp";

bool isAlign(const OFFINF_KX* r) { return r && (r->off_inst_kind & INST_ALIGN); }
bool isLiteral(const OFFINF_KX* r) { return r && (r->off_inst_kind & INST_LITR); }
bool live(const OFFINF_KX* r) { return r && !(r->off_inf & DEL_ON); }
bool made(const OFFINF_KX* r) { return r && (r->off_inf & OFF_MAKE_ON); }
const LITRINF* entryOf(const OFFINF_KX* r) {
    return isLiteral(r) ? static_cast<const LITRINF*>(r->off_infptr) : nullptr;
}
// A pool filler: a literal nothing loads and that is no address.  A
// constant that code loads is data like an address literal: the pool repairs
// may move it, never drop it.
bool isFiller(const OFFINF_KX* r) {
    const LITRINF* e = entryOf(r);
    return isLiteral(r) && (!e || (!e->litr_addrflag && !e->litr_refcnt));
}
// Asked of every literal of a run the first phase settles: in the asker's loop.
[[gnu::always_inline]] inline bool isData(const OFFINF_KX* r) { return isLiteral(r) && !isFiller(r); }
[[gnu::always_inline]] inline bool isData4(const OFFINF_KX* r) {
    return isData(r) && entryOf(r) && entryOf(r)->litr_size4;
}

uint32_t pieceAlign(const OTURUdTreeSymNode* n) {
    uint32_t a = n->subNode->piece->m_align;
    return a ? a : 4;
}

template <class F> void eachItem(CMPoolList* list, F f) {
    if (!list) return;
    for (CMPosition p = list->getHeadPosition(); p;) {
        oc_poll();
        CMPosition next = p->m_next;
        if (!f(p, static_cast<OTUdEditItem*>(p->m_data))) return;
        p = next;
    }
}

OTUdEditItem* lastItem(CMPoolList* list) {
    CMPosition t = list ? list->getTailPosition() : nullptr;
    return t ? static_cast<OTUdEditItem*>(t->m_data) : nullptr;
}

OFFINF_KX* recordAtEnd(OTURUdTreeSymNode* n) {
    OTUtility* u = OTUtility::instance(n->subNode);
    if (!u) return nullptr;
    return u->getLastOffinfBefore(n->oldOffset + n->oldSize - n->getObjectOffset(),
                                  static_cast<OFFINF_KX*>(n->getFirstOffinf()));
}
}  // namespace

// --- The shift of an offset inside a KX symbol.

OTUdShiftSums otUdShiftSumsByWalk(const OTURUdTreeSymNode* n, uint32_t offset) {
    OTUdShiftSums z;
    eachItem(n->insertedItems, [&](CMPosition, OTUdEditItem* item) {
        if (item->oldPosition > offset) return false;
        z.inserted += item->newSize;
        return true;
    });
    eachItem(n->deletedItems, [&](CMPosition, OTUdEditItem* item) {
        if (item->oldPosition > offset) return false;
        if (item->oldPosition == offset) {
            if (item->oldSize) z.atDeletion = true;
            return false;
        }
        z.deleted += item->oldSize;
        return true;
    });
    return z;
}

void OTUdShiftIndex::Table::build(const CMPoolList* from, bool newSizes) {
    list = from;
    count = from ? from->getCount() : 0;
    pastHint = atHint = 0;
    highest.clear();
    sizeBefore.assign(1, 0);
    items.clear();
    if (!from) return;
    uint32_t high = 0;
    for (CMPosition p = from->getHeadPosition(); p; p = p->m_next) {
        const OTUdEditItem* item = static_cast<const OTUdEditItem*>(p->m_data);
        high = items.empty() ? item->oldPosition : std::max(high, item->oldPosition);
        highest.push_back(high);
        sizeBefore.push_back(sizeBefore.back() + (newSizes ? item->newSize : item->oldSize));
        items.push_back(item);
    }
}

size_t OTUdShiftIndex::Table::searchPast(uint32_t offset, bool atToo, size_t lo, size_t hi) const {
    auto before = [&](uint32_t high) { return atToo ? high < offset : high <= offset; };
    auto past = std::partition_point(highest.begin() + static_cast<std::ptrdiff_t>(lo),
                                     highest.begin() + static_cast<std::ptrdiff_t>(hi), before);
    return (atToo ? atHint : pastHint) = static_cast<size_t>(past - highest.begin());
}

void OTUdShiftIndex::build(const OTURUdTreeSymNode* node) {
    m_node = node;
    m_inserted.build(node->insertedItems, true);
    m_deleted.build(node->deletedItems, false);
}

int OTUdTreeUtilityKX::refineShift(OTURUdTreeSymNode* n, int32_t& direction, uint32_t& magnitude,
                                   uint32_t offset) {
    if (offset >= n->oldOffset + n->oldSize) {
        OTUdTree::addDelta(direction, magnitude, n->newSize, n->oldSize);
        return 1;
    }
    OTUdShiftSums z;
    size_t edits = (n->insertedItems ? n->insertedItems->getCount() : 0) +
                   (n->deletedItems ? n->deletedItems->getCount() : 0);
    if (m_frozen && edits >= kIndexedEdits) {
        oc_poll();
        if (!m_shiftIndex.holds(n)) m_shiftIndex.build(n);
        z = m_shiftIndex.sums(offset);
    } else {
        z = otUdShiftSumsByWalk(n, offset);
    }
    OTUdTree::addDelta(direction, magnitude, z.inserted, z.deleted);
    return z.atDeletion ? -3 : 1;
}

bool OTUdTreeUtilityKX::shiftStretch(const OTURUdTreeSymNode* n, uint32_t offset, uint32_t& from,
                                     uint32_t& to) const {
    const uint32_t end = n->oldOffset + n->oldSize;
    if (offset >= end) {
        from = end;
        to = UINT32_MAX;
        return true;
    }
    // A node walked has no tables to read the stretch from.
    if (!m_frozen || !m_shiftIndex.holds(n) || !m_shiftIndex.stretch(offset, from, to)) return false;
    to = std::min(to, end - 1);
    return true;
}

// --- Node filling and the padding behind a symbol.

void OTUdTreeUtilityKX::fillSymbolNode(OTURUdTreeSymNode* p) {
    OTUtility* u = OTUtility::instance(p->subNode);
    if (!u || !p->symbol) return;
    uint32_t e = p->oldOffset + p->oldSize - p->getObjectOffset();
    OFFINF_KX* r = u->getLastOffinfBefore(e, static_cast<OFFINF_KX*>(p->getFirstOffinf()));
    if (!isAlign(r) || r->secoffset != e || !r->off_skip) return;
    uint32_t grow = 2u * r->off_skip;
    p->oldSize += grow;
    p->newSize += grow;
    if (OBSymbol* s = OBSymbolList::at(p->symbol)) s->m_size += grow;
    OTUdTreeSubNode* sub = p->subNode;
    if (p->oldOffset + p->oldSize > sub->oldSize) {
        sub->oldSize = sub->newSize = p->oldOffset + p->oldSize;
        OTUdTreeSecNode* sec = sub->secNode;
        if (sec && sub->oldOffset + sub->oldSize > sec->oldSize)
            sec->oldSize = sec->newSize = sub->oldOffset + sub->oldSize;
    }
}

void OTUdTreeUtilityKX::materializePadding(OTURUdTreeSymNode* n) {
    OTUtility* u = n ? OTUtility::instance(n->subNode) : nullptr;
    if (!n || !u) return;
    OFFINF_KX* r = recordAtEnd(n);
    if (OTUdEditItem* last = lastItem(n->changedItems)) r = last->record;
    if (!r) return;
    if (!n->changedItems && !n->createEditLists()) return;
    uint32_t oldEnd = n->oldOffset + n->oldSize;
    OFFINF_KX* made;
    OTUdEditItem* item;
    if (pieceAlign(n) > 4) {
        made = u->makeAlignOffinf(r, n->getSubOpt());
        made->off_skip = static_cast<uint8_t>(n->padding / 2);
        item = n->addChangedItem(made);
        item->oldSize = item->newSize = n->padding;
        item->newPosition = n->newOffset + n->newSize - n->padding;
    } else {
        made = u->makeLiteralOffinf(r, n->getSubOpt());
        item = n->addChangedItem(made);
        item->newPosition = n->newOffset + n->newSize - 2;
        item->oldSize = 0;
        item->newSize = 2;
    }
    item->oldPosition = oldEnd;
    made->secoffset = r->secoffset + 1;
    n->padding = 0;
    n->flags &= ~UDSYM_PAD_PENDING;
}

void OTUdTreeUtilityKX::padBeforeNode(OTUdTree& tree, OTTablePos pos) {
    OTURUdTreeSymNode* n = pos.as<OTURUdTreeSymNode>();
    OTTablePos prev = n->subNode->symTable->getPrevPosition(pos);
    if (!prev) return;
    OTURUdTreeSymNode* p = prev.as<OTURUdTreeSymNode>();
    if (p->getSubOpt() == n->getSubOpt()) return;
    if (uint32_t pad = tree.getAlignPadding(p)) tree.insertAlignPadding(prev, pad);
}

void OTUdTreeUtilityKX::padAfterNode(OTUdTree& tree, OTTablePos pos) {
    OTURUdTreeSymNode* n = pos.as<OTURUdTreeSymNode>();
    SCT_SUB_OPT* r = n->getSubOpt();
    if (!r || !r->sub_opt_nexttblp) return;
    OTTablePos next = n->subNode->symTable->getNextPosition(pos);
    if (next) {
        SCT_SUB_OPT* q = next.as<OTURUdTreeSymNode>()->getSubOpt();
        if (q == r || q == r->sub_opt_nexttblp) return;
    }
    if (uint32_t pad = tree.getAlignPadding(n)) tree.insertAlignPadding(pos, pad);
}

// --- The new size of a symbol.

uint32_t OTUdTreeUtilityKX::newPosition(const Sizes& z, const OFFINF_KX* r) const {
    return r->secoffset - z.deleted - z.node->oldOffset + z.objectOffset + z.inserted + z.node->newOffset;
}

OTUdEditItem* OTUdTreeUtilityKX::deleteRecord(Sizes& z, OFFINF_KX* r, uint32_t at) {
    OTUdEditItem* item = z.node->addDeletedItem(r);
    item->newPosition = at;
    r->off_inf |= DEL_ON;
    z.deleted += item->oldSize;
    z.placed.insert(item);
    return item;
}

OTUdEditItem* OTUdTreeUtilityKX::insertRecord(Sizes& z, OFFINF_KX* r, uint32_t at, uint32_t oldPosition) {
    OTUdEditItem* item = z.node->addInsertedItem(r);
    item->newPosition = at;
    item->oldPosition = oldPosition;
    z.inserted += item->newSize;
    return item;
}

void OTUdTreeUtilityKX::settleItems(Sizes& z, const OFFINF_KX* upTo) {
    OTURUdTreeSymNode* n = z.node;
    uint32_t limit = upTo ? z.objectOffset + upTo->secoffset : 0xFFFFFFFFu;
    // The deleted items ascend by old position, and what the walk of the
    // chain deletes lies at or behind the limit it settled to: the items go on
    // from the last one passed, not from the head, each passed once.
    CMPosition p = z.passed ? z.passed->m_next : n->deletedItems ? n->deletedItems->getHeadPosition() : nullptr;
    for (; p; p = p->m_next) {
        oc_poll();
        OTUdEditItem* item = static_cast<OTUdEditItem*>(p->m_data);
        if (item->oldPosition >= limit) break;
        if (!z.placed.count(item)) {
            item->newPosition = item->oldPosition + n->newOffset - n->oldOffset - z.deleted + z.inserted;
            z.deleted += item->oldSize;
        }
        z.passed = p;
    }
    uint32_t to = upTo ? z.objectOffset + upTo->secoffset - n->oldOffset : n->oldSize;
    if (to > z.settledTo) {
        uint32_t d = 0, i = 0;
        z.tree->getPassChangeSizes(n, z.settledTo, to, d, i);
        z.deleted += d;
        z.inserted += i;
        z.settledTo = to;
    }
}

void OTUdTreeUtilityKX::settleRun(Sizes& z, OFFINF_KX* run, OFFINF_KX* before, OFFINF_KX* stop, bool head) {
    OTUtility* u = OTUtility::instance(z.tree->context());
    uint32_t alignment = z.align > 4 && head ? z.align : 4;
    // Look through the run for the record that keeps its literals aligned.
    OFFINF_KX* found = nullptr;
    OFFINF_KX* runHead = run;
    OFFINF_KX* cursor = nullptr;
    if (isData(run)) {
        if (!isData4(run)) {
            OFFINF_KX* prev = run;
            for (OFFINF_KX* c = run->next;; c = c->next) {
                oc_poll();
                if (c == stop || !c) return;  // no 4-byte literal behind: nothing to keep aligned
                if (!live(c)) {
                    prev = c;
                    continue;
                }
                if (isAlign(c) || isFiller(c)) {
                    found = c;
                    cursor = c->next;
                    break;
                }
                if (isData4(c)) {
                    runHead = c;
                    before = prev;
                    break;
                }
                prev = c;
            }
        }
    } else {
        found = run;
        cursor = run->next;
    }
    while (cursor && cursor != stop && !live(cursor)) cursor = cursor->next;
    if (found && isLiteral(found) && cursor == stop) {
        // A filler with nothing behind it in the run is not needed.
        settleItems(z, found);
        for (OFFINF_KX* r = found; r && r != stop; r = r->next) {
            oc_poll();
            if (live(r) && !made(r)) deleteRecord(z, r, newPosition(z, r));
        }
        settleItems(z, stop);
        return;
    }
    OFFINF_KX* h = found ? found : runHead;
    settleItems(z, h);
    uint32_t x = newPosition(z, h);
    // Only an alignment run can pad to the piece's boundary; a 2-byte filler
    // or a literal with none keeps the 4-byte literals behind it on the word.
    if (!found || !isAlign(found)) alignment = 4;
    uint32_t pad = (alignment - x % alignment) % alignment;
    if (pad) {
        if (found && (!isAlign(found) || 2u * found->off_skip == pad)) {
            // in place already
        } else if (found && made(found)) {
            found->off_skip = static_cast<uint8_t>(pad / 2);
            OTUdEditItem* item = nullptr;
            for (CMPosition p = z.node->changedItems ? z.node->changedItems->getTailPosition() : nullptr; p;
                 p = p->m_prev)
                if (static_cast<OTUdEditItem*>(p->m_data)->record == found) {
                    item = static_cast<OTUdEditItem*>(p->m_data);
                    break;
                }
            if (!item)
                eachItem(z.node->insertedItems, [&](CMPosition, OTUdEditItem* i) {
                    if (i->record == found) item = i;
                    return !item;
                });
            if (item) {
                z.deleted += item->newSize;
                item->newSize = pad;
                z.inserted += pad;
            }
        } else if (found) {
            deleteRecord(z, found, x);
            OFFINF_KX* r = u->makeAlignOffinf(found, z.owner);
            r->off_skip = static_cast<uint8_t>(pad / 2);
            insertRecord(z, r, x, z.objectOffset + r->secoffset);
        } else {
            OFFINF_KX* r;
            if (before) {
                r = u->makeLiteralOffinf(before, z.owner);
            } else {
                // The 4-byte literal opens the chain: the filler goes in front of it.
                r = u->makeLiteralOffinf(runHead, z.owner);
                runHead->next = r->next;
                if (z.owner->sub_opt_offinfendp == r) z.owner->sub_opt_offinfendp = runHead;
                r->next = runHead;
                if (z.owner->sub_opt_offinftopp == runHead) z.owner->sub_opt_offinftopp = r;
            }
            r->secoffset = runHead->secoffset;
            if (r->off_infptr) static_cast<LITRINF*>(r->off_infptr)->litr_secoffset = r->secoffset;
            OTUdEditItem* item = insertRecord(z, r, x, z.objectOffset + runHead->secoffset);
            item->newSize = 2;
        }
    } else if (found && (!isAlign(found) || found->off_skip)) {
        deleteRecord(z, found, x);
        if (isAlign(found)) {
            OFFINF_KX* r = u->makeAlignOffinf(found, z.owner);
            r->secoffset = found->secoffset + 2u * found->off_skip;
            insertRecord(z, r, x, z.objectOffset + r->secoffset);
        }
    }
    settleItems(z, stop);
}

void OTUdTreeUtilityKX::computeEditSizes(OTUdTree& tree, OTURUdTreeSymNode* n, uint32_t& deleted,
                                         uint32_t& inserted) {
    deleted = inserted = 0;
    auto sumInserted = [&] {
        eachItem(n->insertedItems, [&](CMPosition, OTUdEditItem* i) {
            inserted += i->newSize;
            return true;
        });
    };
    bool noDeletions = !n->deletedItems || !n->deletedItems->getCount();
    if (noDeletions && !tree.hasPassChanges(n)) {
        sumInserted();
        return;
    }
    if (n->flags & UDSYM_SUMS_DONE) {
        eachItem(n->deletedItems, [&](CMPosition, OTUdEditItem* i) {
            deleted += i->oldSize;
            return true;
        });
        sumInserted();
        uint32_t d = 0, i = 0;
        tree.getPassChangeSizes(n, 0, n->oldSize, d, i);
        deleted += d;
        inserted += i;
        return;
    }
    n->flags |= UDSYM_SUMS_DONE;
    OTUtility* u = OTUtility::instance(tree.context());
    Sizes z{&tree, n, n->getSubOpt(), n->getObjectOffset(), pieceAlign(n), 0, 0, 0, nullptr, {}};
    // What an optimizer inserted counts in the sum, not in the walk's places.
    sumInserted();
    uint32_t optimizerInserted = inserted;
    uint32_t end = n->oldOffset + n->oldSize - z.objectOffset;
    OFFINF_KX* run = nullptr;
    OFFINF_KX* runBefore = nullptr;
    OFFINF_KX* prev = nullptr;
    OFFINF_KX* looked = nullptr;
    bool head = true, stopped = false;
    for (OFFINF_KX* r = static_cast<OFFINF_KX*>(n->getFirstOffinf()); r; prev = r, r = r->next) {
        oc_poll();
        if (!live(r)) continue;
        if (r->secoffset >= end) {
            if (run) settleRun(z, run, runBefore, r, head);
            run = nullptr;
            stopped = true;
            break;
        }
        looked = r;
        if (isAlign(r)) {
            if (!run) {
                run = r;
                runBefore = prev;
                continue;
            }
            settleRun(z, run, runBefore, r, head);
            run = nullptr;
            head = true;
            OFFINF_KX* after = u ? u->getNextLiveOffinf(r) : nullptr;
            if (z.align > 4 && after && after->secoffset < end && live(r)) {
                settleItems(z, r);
                uint32_t x = z.objectOffset + (n->newOffset - n->oldOffset - z.deleted) + r->secoffset + z.inserted;
                uint32_t pad = (z.align - x % z.align) % z.align;
                if (pad != 2u * r->off_skip) {
                    deleteRecord(z, r, x);
                    OFFINF_KX* fresh = u->makeAlignOffinf(r, z.owner);
                    fresh->off_skip = static_cast<uint8_t>(pad / 2);
                    insertRecord(z, fresh, x, z.objectOffset + r->secoffset);
                    prev = r;
                    r = fresh;  // the walk goes on behind the new record
                }
            }
            continue;
        }
        // Most records are code: only a literal asks what kind of data it is.
        if (isLiteral(r)) {
            if (isData(r) && !isData4(r)) {
                if (run) settleRun(z, run, runBefore, r, head);
                run = r;
                runBefore = prev;
                head = false;
            } else if (!run) {
                run = r;
                runBefore = prev;
            }
            continue;
        }
        if (run) settleRun(z, run, runBefore, r, head);
        run = nullptr;
        head = true;
    }
    if (!stopped && run && !(run == looked && isAlign(run))) settleRun(z, run, runBefore, nullptr, head);
    settleItems(z, nullptr);
    deleted = z.deleted;
    inserted = z.inserted + optimizerInserted;
}

uint32_t OTUdTreeUtilityKX::settleChangeItems(OTURUdTreeSymNode* n, uint32_t a, uint32_t deleted,
                                             uint32_t inserted) {
    if (!n->changedItems) return 0;
    uint32_t p = n->newOffset + n->oldSize - deleted + inserted;
    uint32_t extra = 0;
    eachItem(n->changedItems, [&](CMPosition at, OTUdEditItem* item) {
        item->newPosition = p;
        OFFINF_KX* r = item->record;
        if (isAlign(r)) {
            item->newSize = (a - p % a) % a;
            p += item->newSize;
            extra += item->newSize - item->oldSize;
        } else if (isData(r)) {
            p += item->newSize;
            extra += item->newSize;
        } else if (p % 4) {
            item->newSize = 2;
            p += 2;
            extra += 2;
        } else {
            r->off_inf |= DEL_ON;
            n->changedItems->removeAt(at);
            std::free(item);
        }
        return true;
    });
    return extra;
}

void OTUdTreeUtilityKX::recalcSymbolNode(OTUdTree& tree, OTURUdTreeSymNode* n) {
    OTUtility* u = OTUtility::instance(tree.context());
    uint32_t deleted = 0, inserted = 0;
    computeEditSizes(tree, n, deleted, inserted);
    uint32_t a = pieceAlign(n);
    inserted += settleChangeItems(n, a, deleted, inserted);
    uint32_t padding = 0;
    if (a > 4 && u) [&] {
        OFFINF_KX* r = recordAtEnd(n);
        if (isAlign(r) && !made(r) && live(r)) {
            if (!n->deletedItems && !n->createEditLists()) return;
            OTUdEditItem* item = n->addDeletedItem(r);
            r->off_inf |= DEL_ON;
            deleted += item->oldSize;
        } else if (!isAlign(r) && !made(r)) {
            return;
        }
        uint32_t oldEnd = n->oldOffset + n->oldSize;
        uint32_t x = n->newOffset + n->oldSize - deleted + inserted;
        padding = (oldEnd % a + a - x % a) % a;
        OTUdEditItem* last = lastItem(n->changedItems);
        if (last && isAlign(last->record)) {
            last->newSize += padding;
            last->record->off_skip = static_cast<uint8_t>(last->newSize / 2);
            inserted += padding;
            padding = 0;
            return;
        }
        // Place the padding behind a node: its end record when that is an
        // alignment, else a new alignment record there.
        // Nothing left to place leaves the end record as it is: its skip may
        // be the pool repair's.
        auto placeBehind = [&](OTURUdTreeSymNode* m, uint32_t amount) {
            OFFINF_KX* end = amount ? recordAtEnd(m) : nullptr;
            if (!end) return;
            OFFINF_KX* rec = isAlign(end) ? end : u->makeAlignOffinf(end, m->getSubOpt());
            rec->off_inf |= OFF_MAKE_ON;
            rec->off_skip = static_cast<uint8_t>(amount / 2);
            rec->secoffset = m->oldOffset + m->oldSize - m->getObjectOffset();
            if (!n->changedItems && !n->createEditLists()) return;
            OTUdEditItem* item = n->addChangedItem(rec);
            item->newPosition = x;
            item->oldSize = 0;
            item->newSize = amount;
            item->oldPosition = m->oldOffset + m->oldSize;
            inserted += amount;
        };
        bool endsWithAddress4 = isData4(recordAtEnd(n));
        CMPagedTable* t = n->subNode->symTable;
        OTTablePos self;
        for (OTTablePos q = t->getHeadPosition(); q; q = t->getNextPosition(q))
            if (q.as<OTURUdTreeSymNode>() == n) {
                self = q;
                break;
            }
        OTURUdTreeSymNode* lastOfRun = n;
        for (OTTablePos q = self ? t->getNextPosition(self) : OTTablePos(); q; q = t->getNextPosition(q)) {
            oc_poll();
            OTURUdTreeSymNode* d = q.as<OTURUdTreeSymNode>();
            if (!(d->flags & UDSYM_DELETED) || d->getSubOpt() != n->getSubOpt() ||
                d->oldOffset != lastOfRun->oldOffset + lastOfRun->oldSize)
                break;
            if (!last && padding && !endsWithAddress4) {
                uint32_t dEnd = d->oldOffset + d->oldSize - d->getObjectOffset();
                for (OFFINF_KX* r2 = static_cast<OFFINF_KX*>(d->getFirstOffinf()); r2 && r2->secoffset < dEnd;
                     r2 = r2->next) {
                    oc_poll();
                    const LITRINF* e = entryOf(r2);
                    if (isLiteral(r2) && e && e->litr_addrflag &&
                        (e->litr_refcnt || u->getDoubleLiteralHalf(r2) == 2)) {
                        placeBehind(n, padding);
                        padding = 0;
                        break;
                    }
                }
            }
            lastOfRun = d;
        }
        placeBehind(lastOfRun, padding);
        padding = 0;
    }();
    n->newSize = padding + n->oldSize - deleted + inserted;
}

// --- VN absolute areas.

void OTUdTreeUtilityVN::init() {
    m_abs16Start = m_addressMask & ~0x7FFFu;
    m_abs8Start = m_addressMask & ~0xFFu;
    if (m_targetKind & 0x800) m_abs16Start = m_abs8Start = m_sbrGiven ? m_sbr : 0;
}

void OTUdTreeUtilityVN::sectionPlaced(OTTablePos& secPos) {
    OTUdTreeSecNode* s = secPos.as<OTUdTreeSecNode>();
    const SCT_OPT* o = s && s->section ? oc_getSctOpt(s->section) : nullptr;
    if (!o) return;
    auto keep = [&](uint32_t start) {
        if (s->newAddress < start && s->oldAddress >= start) s->newAddress = start;
    };
    if (o->sct_opt_inf & SCTOPT_KEEP_ABS16) keep(m_abs16Start);
    else if (o->sct_opt_inf & SCTOPT_KEEP_ABS8) keep(m_abs8Start);
}

// --- WZ and PQ: offsets moved by a function's code changes.

int OTUdTreeUtility::getAdjSizeForEditCode(int32_t& direction, uint32_t& magnitude, uint32_t offset,
                                           CMPoolList* changes, OTTablePos /*node*/, int insideCheck) {
    if (!changes) {
        oc_internal("8190", kSource, __LINE__, "Parameter is Null ", "getAdjSizeForEditCode");
        return 0;
    }
    CMPosition p = changes->getHeadPosition();
    if (!p || offset < static_cast<const CODCH*>(p->m_data)->chg_ob_off) return 1;
    int answer = 1;
    uint32_t grown = 0, shrunk = 0;
    void* current = getCurrentRecord();
    for (; p; p = p->m_next) {
        oc_poll();
        const CODCH* c = static_cast<const CODCH*>(p->m_data);
        uint32_t oldEnd = c->chg_ob_off + c->chg_old_sz;
        if (insideCheck && offset >= c->chg_ob_off && offset < oldEnd) {
            if (!c->chg_new_sz) answer = -1;
            break;
        }
        // A gap change at the offset counts only for a record behind the gap.
        // (The WZ and PQ offset records share the KX record's head.)
        if (c->chg_ob_off == offset && c->chg_new_sz && (c->chg_genflg & CHG_GEN_GAP) && c->chg_gaprecp && current &&
            OTUtility::compareOffinfWithChain(static_cast<OFFINF_KX*>(current), static_cast<OFFINF_KX*>(c->chg_gaprecp)) != 1)
            break;
        if (offset < oldEnd) break;
        if (c->chg_new_sz > c->chg_old_sz) grown += c->chg_new_sz - c->chg_old_sz;
        else shrunk += c->chg_old_sz - c->chg_new_sz;
    }
    OTUdTree::addDelta(direction, magnitude, grown, shrunk);
    return answer;
}

int OTURUdTreeUtilityWZ::refineShift(OTURUdTreeSymNode* n, int32_t& direction, uint32_t& magnitude,
                                     uint32_t offset) {
    if (!(n->flags & UDSYM_HEAD_ALIGN)) return 0;
    if (!n->changeList) {
        n->changeList = new (std::nothrow) CMPoolList(50);
        if (!n->changeList) throw CMBlockErr(3320);
    }
    return getAdjSizeForEditCode(direction, magnitude, offset, n->changeList, OTTablePos(), 0);
}
