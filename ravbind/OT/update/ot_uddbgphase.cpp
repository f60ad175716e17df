#include "OT/update/ot_uddbgphase.h"

#include <algorithm>
#include <vector>

#include "DW/dw_main.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_serch.h"

namespace {
OTURUdTreeSymNode* symAt(const OTTablePos& p) { return p.as<OTURUdTreeSymNode>(); }

}  // namespace

CMPosition OTUdDwarfPhase::piecePosition(const OTUdTree& tree, const OBSectionSub* piece) {
    if (const SCT_SUB_OPT* r = oc_subOptHead(piece); r && r->sub_opt_obsecsub_posp) return r->sub_opt_obsecsub_posp;
    const OBLinkModel* model = tree.context().tables.m_model;
    if (!model) return nullptr;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        if (p->m_data == piece) return p;
    }
    return nullptr;
}

bool OTUdDwarfPhase::isGone(const OTURUdTreeSymNode* n) { return n->flags & (UDSYM_DELETED | UDSYM_KEPT_PAD); }

namespace {

bool isFunction(CMPosition symbol) {
    const OBSymbol* s = OBSymbolList::at(symbol);
    return s && (s->type() == 2 || s->type() == 14);
}

// The function an edit at a section offset belongs to: the node's own
// symbol, or the function of a node before it that holds the offset (a label
// inside it); none outside every function.
CMPosition functionAt(const std::vector<OTURUdTreeSymNode*>& nodes, size_t k, uint32_t offset) {
    for (size_t j = k + 1; j-- > 0;) {
        const OTURUdTreeSymNode* n = nodes[j];
        if (!isFunction(n->symbol)) continue;
        return n->oldOffset <= offset && offset <= n->oldOffset + n->oldSize ? n->symbol : nullptr;
    }
    return nullptr;
}

// An edit a pass recorded inside a function: where, and the bytes that went
// and came.
struct Item {
    uint32_t position, oldSize, newSize;
    int order;  // at one position the deletions and changes are told before the insertions
};

void collectItems(const CMPoolList* list, int order, std::vector<Item>& out) {
    if (!list) return;
    for (CMPosition p = list->getHeadPosition(); p; p = p->m_next) {
        const auto* item = static_cast<const OTUdEditItem*>(p->m_data);
        out.push_back({item->oldPosition, item->oldSize, item->newSize, order});
    }
}

// Tells one change of size inside a function (symbol given) or outside any.
void tellResize(DWMain& dw, CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t offset,
                uint32_t oldSize, uint32_t newSize) {
    if (oldSize == newSize) return;
    if (!oldSize) {
        if (symbol) dw.optInsert(piece, symbol, subOffset, offset, newSize);
        else dw.optInsert(piece, subOffset, offset, newSize);
    } else if (!newSize) {
        if (symbol) dw.optDelete(piece, symbol, subOffset, offset, oldSize);
        else dw.optDelete(piece, subOffset, offset, oldSize);
    } else if (symbol) {
        dw.optChange(piece, symbol, subOffset, offset, oldSize, newSize);
    } else {
        dw.optChange(piece, subOffset, offset, oldSize, newSize);
    }
}
}  // namespace

void OTUdDwarfPhase::run(OTUdTree& tree) {
    DWMain* dw = oc_getDwarfManager(tree.context());
    if (!dw) return;
    tree.eachPieceNode([&](OTTablePos p) {
        const OTUdTreeSubNode* sub = p.as<OTUdTreeSubNode>();
        if (sub->symTable && sub->symTable->getCount()) updatePiece(*dw, tree, p);
        return true;
    });
}

void OTUdDwarfPhase::updatePiece(DWMain& dw, OTUdTree& tree, OTTablePos subPos) {
    OTUdTreeSubNode* sub = subPos.as<OTUdTreeSubNode>();
    CMPosition piece = piecePosition(tree, sub->piece);
    if (!piece) return;
    std::vector<OTURUdTreeSymNode*> nodes;
    for (OTTablePos q = sub->symTable->getHeadPosition(); q; q = sub->symTable->getNextPosition(q))
        nodes.push_back(symAt(q));
    // The start of each node's object piece; a node without a symbol of its
    // own (padding) lies in the object piece of the node before it, or of the
    // first node behind it.
    std::vector<uint32_t> bases(nodes.size(), 0);
    std::vector<bool> known(nodes.size(), false);
    for (size_t k = 0; k < nodes.size(); ++k)
        if (nodes[k]->symbol && nodes[k]->getSubOpt()) {
            bases[k] = nodes[k]->getObjectOffset();
            known[k] = true;
        }
    for (size_t k = 1; k < nodes.size(); ++k)
        if (!known[k] && known[k - 1]) {
            bases[k] = bases[k - 1];
            known[k] = true;
        }
    for (size_t k = nodes.size(); k-- > 1;)
        if (!known[k - 1] && known[k]) {
            bases[k - 1] = bases[k];
            known[k - 1] = true;
        }
    // The bytes between two nodes are copied as they were; a node that
    // reaches into the next one gives up the overlap to it, as the code is
    // rebuilt.  out follows the rebuilt code to learn the new tail.
    uint32_t out = nodes.front()->oldOffset, previousEnd = 0;
    for (size_t k = 0; k < nodes.size(); ++k) {
        const OTURUdTreeSymNode* n = nodes[k];
        if (k) out = n->oldOffset >= previousEnd ? out + (n->oldOffset - previousEnd) : out - (previousEnd - n->oldOffset);
        out += n->newSize;
        previousEnd = n->oldOffset + n->oldSize;
    }
    uint32_t oldTail = sub->oldSize > previousEnd ? sub->oldSize - previousEnd : 0;
    uint32_t newTail = sub->newSize > out ? sub->newSize - out : 0;
    if (newTail > oldTail) dw.optInsert(piece, bases.back(), previousEnd + oldTail, newTail - oldTail);
    else if (newTail < oldTail) dw.optDelete(piece, bases.back(), previousEnd + newTail, oldTail - newTail);

    for (size_t k = nodes.size(); k-- > 0;) {
        oc_poll();
        OTURUdTreeSymNode* n = nodes[k];
        uint32_t start = n->oldOffset, end = start + n->oldSize;
        uint32_t overlap = 0;
        if (k + 1 < nodes.size() && nodes[k + 1]->oldOffset < end) {
            uint32_t next = std::max(start, nodes[k + 1]->oldOffset);
            overlap = end - next;
            end = next;
        }
        const CMPosition symbol = n->symbol;
        if (isGone(n)) {
            // The symbol goes with everything that describes it; the room it
            // keeps, if any, is fill outside every function.
            uint32_t room = n->newSize > overlap ? n->newSize - overlap : 0;
            // The room stands where the symbol ended, in front of what
            // follows: only the bytes before it go, so that the addresses of
            // what follows come to rest behind it.  (Room inserted at the
            // symbol's start would leave them in front of it.)
            const uint32_t span = end > start ? end - start : 0;
            uint32_t gone = span;
            if (room && room < span) {
                gone = span - room;
                room = 0;
            }
            if (symbol && gone) dw.optDelete(piece, symbol, bases[k], start, gone, 1);
            else if (gone) dw.optDelete(piece, bases[k], start, gone);
            if (room) dw.optInsert(piece, bases[k], start, room);
            continue;
        }
        // The pass's own edits inside the symbol, last first; what the
        // node's size changed beyond them is told at its end.
        std::vector<Item> items;
        collectItems(n->deletedItems, 0, items);
        collectItems(n->changedItems, 0, items);
        collectItems(n->insertedItems, 1, items);
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return a.position != b.position ? a.position > b.position : a.order < b.order;
        });
        // The residue belongs to the symbol's end: told before the items,
        // which all lie in front of it.
        int64_t rest = static_cast<int64_t>(n->newSize) - n->oldSize;
        for (const Item& item : items) rest -= static_cast<int64_t>(item.newSize) - item.oldSize;
        if (rest > 0) {
            tellResize(dw, piece, functionAt(nodes, k, end), bases[k], end, 0, static_cast<uint32_t>(rest));
        } else if (rest < 0) {
            uint32_t cut = static_cast<uint32_t>(std::min<int64_t>(-rest, end - start));
            tellResize(dw, piece, functionAt(nodes, k, end - cut), bases[k], end - cut, cut, 0);
        }
        for (const Item& item : items) {
            oc_poll();
            if (item.position < start || item.position > end) continue;
            tellResize(dw, piece, functionAt(nodes, k, item.position), bases[k], item.position, item.oldSize,
                       item.newSize);
        }
    }
}
