/*
 * Builds the common-code edits of the WZ update tree and translates offsets in old and in appended
 * code to their new places. addEdit takes over the records and hangs them on symbol nodes,
 * creating master nodes at the key of their first record. Offsets in old code go through
 * refineShiftInSymbol, which steps back over masters. Offsets in appended code go through
 * masterOffset, which relies on m_placement already holding where each master was put.
 */
#include "OT/samecode/cc_udtree_wz.h"

#include <cstdlib>
#include <new>

#include "CM/cm_list.h"
#include "CM/cm_message.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_util.h"

namespace {
OTURUdTreeSymNode* symAt(const OTTablePos& p) { return p.as<OTURUdTreeSymNode>(); }
}  // namespace

// A null piece, an unknown section and an unknown piece all give null, which addEdit accepts and
// turns into a null position.
OTUdTreeSubNode* OTCCUdTreeWZ::subNodeOf(OTUdTree& tree, const OBSectionSub* piece) {
    OTTablePos sec = piece ? tree.findSectionNode(piece->m_owner) : OTTablePos();
    OTTablePos sub = sec ? tree.findSubNode(sec.as<OTUdTreeSecNode>(), piece) : OTTablePos();
    return sub ? sub.as<OTUdTreeSubNode>() : nullptr;
}

OTTablePos OTCCUdTreeWZ::addMasterNode(CMPosition symPos, uint32_t key, OTUdTreeSubNode* sub) {
    // Masters of one piece share their key: each goes behind those made
    // before it, in the order their code is appended.
    OTURUdTreeSymNode node(sub, context().tables);
    node.oldOffset = node.newOffset = key;
    // A master has no old code, so both sizes start at zero and its size has to come from its
    // records.
    node.oldSize = node.newSize = 0;
    node.symbol = symPos;
    OTTablePos at;
    sub->symTable->insertSorted(at, &node, key);
    if (!at) throw CMBlockErr(3320);
    sub->noteSymbolNode(at);
    return at;
}

OTTablePos OTCCUdTreeWZ::addEdit(CMPosition symPos, OTUdTreeSubNode* sub, CODCH* record, uint32_t value,
                                 uint32_t kind) {
    if (!record) return OTTablePos();
    try {
        // Ownership is taken before anything else can throw, so a failure in addMasterNode leaves
        // the record in m_owned. If the list itself cannot grow, the record is freed here.
        m_owned.push_back(record);
    } catch (const std::bad_alloc&) {
        std::free(record);
        throw CMBlockErr(3320);
    }
    const OBSymbol* symbol = symPos ? OBSymbolList::at(symPos) : nullptr;
    if (!sub || !symbol) {
        // The record is still the last entry, so popping it removes exactly this one before it is
        // freed. The caller must not touch the record after a null result.
        m_owned.pop_back();
        std::free(record);
        return OTTablePos();
    }
    if (!sub->symTable) sub->createSymbolTable();
    OTTablePos at = OTUtility::findEntryByKey(sub, symPos);
    if (!at) {
        // The first record's offset becomes the master's key; later records find the node by
        // symbol and do not change it.
        at = (kind & CCUD_MASTER) ? addMasterNode(symPos, record->chg_ob_off, sub)
                                  : insertSymbolNode(*symbol, symPos, sub);
        if (!at || !symAt(at)->createEditLists()) {
            m_owned.pop_back();
            std::free(record);
            return OTTablePos();
        }
    }
    OTURUdTreeSymNode* n = symAt(at);
    fileEdit(at, record);
    n->flags |= kind;
    m_values[n] = value;
    return at;
}

uint32_t OTCCUdTreeWZ::valueOf(const OTURUdTreeSymNode* node) const {
    auto it = m_values.find(node);
    return it == m_values.end() ? 0 : it->second;
}

uint32_t OTCCUdTreeWZ::getPlacementOffset(const OTUdTreeSubNode* sub, uint32_t objectSize, uint32_t align,
                                          bool startOfMaster) const {
    return cc_placementOffset(sub, objectSize, align, startOfMaster);
}

CMPosition OTCCUdTreeWZ::getSymbolPosition(const OTPassContext& cx, CMPosition piecePos, CMPosition objFilePos,
                                           uint32_t offset) {
    if (!objFilePos) {
        oc_internal("8870", "OT/cc_main", __LINE__, "Position is NULL", "OBF_AT");
        return nullptr;
    }
    const OBObjectFile* file = OBF_AT(objFilePos);
    if (!file || !file->m_module) {
        oc_internal("8880", "OT/cc_main", __LINE__, "Position is NULL", "MDL_AT");
        return nullptr;
    }
    OTUtility* u = OTUtility::instance(cx);
    CMPosition f = u ? u->findSymbolAtOffset(piecePos, objFilePos, offset) : nullptr;
    const OBSymbol* s = f ? OBSymbolList::at(f) : nullptr;
    // The symbol must really cover the offset: value 16 and size 8 accept 16 to 23, and size 0
    // accepts nothing. Testing the lower bound first keeps the unsigned subtraction from wrapping.
    if (!s || offset < s->m_value || offset - s->m_value >= s->m_size) return nullptr;
    const SYM_OPT* o = oc_getSymOpt_bySymbol(s, 0, "OTCCUdTree::getSymbolPosition");
    // A symbol whose option record names another object file is refused, even though it covers the
    // offset.
    return o && o->objfil_posp == objFilePos ? f : nullptr;
}

int OTCCUdTreeWZ::refineShiftInSymbol(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                                      OTTablePos node) {
    if (!(symAt(node)->flags & CCUD_MASTER)) return OTUdTreeWZ::refineShiftInSymbol(sub, direction, magnitude, offset, node);
    CMPagedTable* t = symAt(node)->subNode->symTable;
    OTTablePos q = node;
    while (q && (symAt(q)->flags & CCUD_MASTER)) q = t->getPrevPosition(q);
    // The shift passed in came from the master's own move, which does not apply to old code. It is
    // dropped and rebuilt from the nearest function node in front; with none there, the offset
    // stays put.
    direction = 0;
    magnitude = 0;
    if (!q) return 1;
    addSigned(direction, magnitude, int64_t(symAt(q)->newOffset) - int64_t(symAt(q)->oldOffset));
    return OTUdTreeWZ::refineShiftInSymbol(sub, direction, magnitude, offset, q);
}

// Picks the master with the highest placement not above the offset; with placements 64 and 80,
// offset 90 gives the second. There is no upper bound, so an offset behind the last master still
// belongs to it.
const OTURUdTreeSymNode* OTCCUdTreeWZ::masterAt(const OTUdTreeSubNode* sub, uint32_t offset) const {
    const OTURUdTreeSymNode* found = nullptr;
    uint32_t best = 0;
    CMPagedTable* t = sub ? sub->symTable : nullptr;
    for (OTTablePos q = t ? t->getHeadPosition() : OTTablePos(); q; q = t->getNextPosition(q)) {
        const OTURUdTreeSymNode* n = symAt(q);
        auto it = m_placement.find(n);
        if (!(n->flags & CCUD_MASTER) || it == m_placement.end() || it->second > offset) continue;
        // On equal placements the later node wins, so a master without length gives way to the one
        // that follows it.
        if (!found || it->second >= best) {
            found = n;
            best = it->second;
        }
    }
    return found;
}

bool OTCCUdTreeWZ::masterOffset(OTTablePos sub, uint32_t offset, uint32_t& newOffset) const {
    const OTURUdTreeSymNode* n = masterAt(sub.as<OTUdTreeSubNode>(), offset);
    if (!n) return false;
    // The distance into the master is kept: placed at 80 and now starting at 96, offset 90 becomes
    // 106. The lookup cannot fail, since masterAt returns just nodes found in m_placement.
    newOffset = n->newOffset + (offset - m_placement.at(n));
    return true;
}
