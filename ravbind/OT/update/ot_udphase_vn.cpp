#include "OT/update/ot_udphase_vn.h"

#include <algorithm>
#include <new>

#include "CM/cm_list.h"
#include "CM/cm_message.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_uddbgphase.h"
#include "OT/update/ot_util.h"

namespace {
const char kSource[] = "ot_udphase_vn.cpp";

OTURUdTreeSymNode* symAt(const OTTablePos& p) { return p.as<OTURUdTreeSymNode>(); }
OTUdTreeSubNode* subAt(const OTTablePos& p) { return p.as<OTUdTreeSubNode>(); }
const CODCH* recordAt(CMPoolList* list, CMPosition& p) { return static_cast<const CODCH*>(list->getNextValue(p)); }

void shiftOf(const OTURUdTreeSymNode* n, int32_t& direction, uint32_t& magnitude) {
    if (n->newOffset >= n->oldOffset) {
        direction = n->newOffset > n->oldOffset ? 1 : 0;
        magnitude = n->newOffset - n->oldOffset;
    } else {
        direction = -1;
        magnitude = n->oldOffset - n->newOffset;
    }
}

uint32_t moved(uint32_t value, int32_t direction, uint32_t magnitude) {
    return direction < 0 ? value - magnitude : direction > 0 ? value + magnitude : value;
}

// The growth of the records of a node in front of an old offset, and where
// the offset stands among them: 1 in front of or between records, 0 inside a
// replaced instruction (within says how far in), -1 inside a deleted one.
// Records that lie wholly in front count; an insertion at the offset counts
// unless stopAtInsert names it.
int walkRecords(const OTURUdTreeSymNode* n, uint32_t offset, int64_t& growth, uint32_t& within,
                const CODCH* stopAtInsert = nullptr, const CODCH** inside = nullptr) {
    growth = 0;
    within = 0;
    if (!n || !(n->flags & VNUD_EDITS) || !n->changeList) return 1;
    for (CMPosition p = n->changeList->getHeadPosition(); p;) {
        oc_poll();
        const CODCH* r = recordAt(n->changeList, p);
        if (r == stopAtInsert) return 1;
        if (r->chg_ob_off > offset) return 1;
        if (r->chg_old_sz == 0) {
            if (r->chg_ob_off == offset && stopAtInsert) continue;
            growth += r->chg_new_sz;
            continue;
        }
        if (r->chg_ob_off == offset) return 1;
        if (offset < r->chg_ob_off + r->chg_old_sz) {
            if (r->chg_new_sz == 0) return -1;
            within = std::min(offset - r->chg_ob_off, r->chg_new_sz);
            if (inside) *inside = r;
            growth -= offset - r->chg_ob_off;
            growth += within;
            return 0;
        }
        growth += int64_t(r->chg_new_sz) - int64_t(r->chg_old_sz);
    }
    return 1;
}
// The end of a bit test's operand (@aa:8 in byte 1, @aa:16 and @aa:32 from
// byte 2) in a record's new code, 0 for other code.
uint32_t bitTestOperandEnd(const CODCH* r) {
    if (r->chg_new_sz < 4) return 0;
    if (r->chg_code[0] == 0x7E) return 2;
    if (r->chg_code[0] == 0x6A && r->chg_code[1] == 0x10) return 4;
    if (r->chg_code[0] == 0x6A && r->chg_code[1] == 0x30) return 6;
    return 0;
}
}  // namespace

// --- The tree.

OTTablePos OTUdTreeVN::addEdit(OTUdTreeSubNode* sub, CODCH* record) {
    if (!sub || !record) return OTTablePos();
    OTUtility* u = OTUtility::instance(m_cx);
    if (!u) return OTTablePos();
    if (!sub->symTable) sub->createSymbolTable();
    // The unit whose object piece holds the edit names the symbols to look in.
    CMPosition objFile = nullptr, piecePos = nullptr;
    for (SCT_SUB_OPT* r = oc_subOptHead(sub->piece); r; r = r->sub_opt_nexttblp) {
        oc_poll();
        if (r->sub_opt_inf & SUBINF_DELETED) continue;
        const OBObjectSectionSub* objectPiece = r->sub_opt_obobsub_posp ? oc_getObObSub(r, "OTUdTreeVN::addEdit") : nullptr;
        if (!objectPiece || objectPiece->m_offset > record->chg_ob_off) break;
        objFile = r->sub_opt_objfil_posp;
        piecePos = r->sub_opt_obsecsub_posp;
    }
    if (!objFile) return OTTablePos();
    CMPosition symbol = u->findSymbolAtOffset(piecePos, objFile, record->chg_ob_off);
    const OBSymbol* s = symbol ? OBSymbolList::at(symbol) : nullptr;
    if (!s || uint64_t(record->chg_ob_off) + record->chg_old_sz > uint64_t(s->m_value) + s->m_size)
        return OTTablePos();
    OTTablePos at = OTUtility::findEntryByKey(sub, symbol);
    if (!at) {
        at = insertSymbolNode(*s, symbol, sub);
        if (!at || !symAt(at)->createEditLists()) return OTTablePos();
    }
    fileEdit(at, record);
    return at;
}

void OTUdTreeVN::fileEdit(OTTablePos at, CODCH* record) {
    OTURUdTreeSymNode* n = symAt(at);
    n->flags |= VNUD_EDITS;
    if (!n->changeList) {
        n->changeList = new (std::nothrow) CMPoolList(50);
        if (!n->changeList) throw CMBlockErr(3320);
    }
    CMPosition p = n->changeList->getTailPosition();
    while (p && static_cast<const CODCH*>(n->changeList->getAt(p))->chg_ob_off > record->chg_ob_off)
        n->changeList->getPrev(p);
    if (p) n->changeList->insertAfter(p, record);
    else n->changeList->addHead(record);
}

OTTablePos OTUdTreeVN::addEdit(const OBSectionSub* piece, CODCH* record) {
    if (!piece) return OTTablePos();
    OTTablePos sec = findSectionNode(piece->m_owner);
    OTTablePos sub = sec ? findSubNode(sec.as<OTUdTreeSecNode>(), piece) : OTTablePos();
    return sub ? addEdit(subAt(sub), record) : OTTablePos();
}

int OTUdTreeVN::refineShiftInSymbol(OTTablePos&, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                                    OTTablePos node) {
    const OTURUdTreeSymNode* n = symAt(node);
    // An offset behind the node moves with the node's end.
    if (offset >= n->oldOffset + n->oldSize && n->oldSize) {
        addSigned(direction, magnitude, growthOf(n));
        return 1;
    }
    int64_t growth = 0;
    uint32_t within = 0;
    int where = walkRecords(n, offset, growth, within);
    if (where < 0) return -1;
    addSigned(direction, magnitude, growth);
    return 1;
}

int OTUdTreeVN::newOffsetOf(OTTablePos sub, uint32_t offset, uint32_t& newOffset) {
    int32_t direction = 0;
    uint32_t magnitude = 0;
    OTTablePos q = sub;
    int result = OTUdTree::getShift(q, direction, magnitude, offset);
    if (result != 1) return -1;
    newOffset = moved(offset, direction, magnitude);
    return 1;
}

bool OTUdTreeVN::newOffsetOfRecord(OTTablePos sub, const CODCH* record, uint32_t& newOffset) {
    const OTUdTreeSubNode* s = subAt(sub);
    if (!s || !s->symTable || !record) return false;
    for (OTTablePos q = s->symTable->getHeadPosition(); q; q = s->symTable->getNextPosition(q)) {
        oc_poll();
        const OTURUdTreeSymNode* n = symAt(q);
        if (!(n->flags & VNUD_EDITS) || !n->changeList) continue;
        bool here = false;
        for (CMPosition p = n->changeList->getHeadPosition(); p && !here;) here = recordAt(n->changeList, p) == record;
        if (!here) continue;
        int64_t growth = 0;
        uint32_t within = 0;
        walkRecords(n, record->chg_ob_off, growth, within, record);
        int32_t direction = 0;
        uint32_t magnitude = 0;
        shiftOf(n, direction, magnitude);
        addSigned(direction, magnitude, growth);
        newOffset = moved(record->chg_ob_off, direction, magnitude);
        return true;
    }
    return false;
}

const CODCH* OTUdTreeVN::recordCarrying(OTTablePos sub, uint32_t relPos) const {
    const OTUdTreeSubNode* s = subAt(sub);
    if (!s || !s->symTable || relPos == OC_NOREL) return nullptr;
    for (OTTablePos q = s->symTable->getHeadPosition(); q; q = s->symTable->getNextPosition(q)) {
        const OTURUdTreeSymNode* n = symAt(q);
        if (!(n->flags & VNUD_EDITS) || !n->changeList) continue;
        for (CMPosition p = n->changeList->getHeadPosition(); p;) {
            const CODCH* r = recordAt(n->changeList, p);
            if (r->chg_rel_posp == relPos) return r;
            if ((r->chg_genflg & CHG_SECOND_REL) && r->chg_rel_posp != OC_NOREL &&
                oc_relPosAt(m_cx, oc_relIndex(m_cx, r->chg_rel_posp) + 1) == relPos)
                return r;
        }
    }
    return nullptr;
}

bool OTUdTreeVN::insideEdit(OTTablePos sub, uint32_t offset, uint32_t relPos) const {
    if (offset == 0xFFFFFFFFu) return false;
    if (const CODCH* own = recordCarrying(sub, relPos))
        if (own->chg_old_sz && offset >= own->chg_ob_off &&
            offset < own->chg_ob_off + std::max(own->chg_old_sz, own->chg_new_sz))
            return true;
    const OTUdTreeSubNode* s = subAt(sub);
    OTTablePos q = s && s->symTable ? s->symTable->findFloorPosition(offset) : OTTablePos();
    if (!q) return false;
    int64_t growth = 0;
    uint32_t within = 0;
    return walkRecords(symAt(q), offset, growth, within) == 0;
}

int OTUdTreeVN::relocationFate(OTTablePos sub, uint32_t offset, uint32_t relPos, uint32_t& newOffset) {
    newOffset = offset;
    const CODCH* own = recordCarrying(sub, relPos);
    uint32_t start = 0;
    if (own && (offset == 0xFFFFFFFFu || own->chg_old_sz == 0)) {
        // Made for an inserted instruction: its operand's place in the code.
        if (!newOffsetOfRecord(sub, own, start)) return -1;
        newOffset = start + ot_vnOperandPlace(own);
        return 1;
    }
    if (offset == 0xFFFFFFFFu) return -1;
    if (own && offset >= own->chg_ob_off && offset < own->chg_ob_off + std::max(own->chg_old_sz, own->chg_new_sz)) {
        // The relocation of the replaced instruction, already at its place
        // in the new form.
        if (!newOffsetOfRecord(sub, own, start)) return -1;
        newOffset = start + (offset - own->chg_ob_off);
        return 1;
    }
    const OTUdTreeSubNode* s = subAt(sub);
    OTTablePos q = s && s->symTable ? s->symTable->findFloorPosition(offset) : OTTablePos();
    if (q) {
        int64_t growth = 0;
        uint32_t within = 0;
        const CODCH* inside = nullptr;
        const int where = walkRecords(symAt(q), offset, growth, within, nullptr, &inside);
        // Inside a rewritten instruction only a bit test's memory operand
        // stays: the new form keeps the operand's bytes in front of its
        // branch.  Anything else there goes with the old code.
        if (where < 0 || (where == 0 && (!inside || offset - inside->chg_ob_off >= bitTestOperandEnd(inside))))
            return -1;
    }
    return newOffsetOf(sub, offset, newOffset) == 1 ? 1 : -1;
}

bool OTUdTreeVN::writeNodeCode(const OTURUdTreeSymNode* n, uint32_t& out, OBObject* oldCode, OBObject* newCode) {
    std::vector<uint8_t> old;
    if (oldCode) {
        old.assign(size_t(n->oldOffset) + n->oldSize, 0);
        oldCode->getAt(n->oldOffset, old.data() + n->oldOffset, n->oldSize);
    }
    std::vector<uint8_t> code = rebuildCode(n, old.empty() ? nullptr : old.data());
    if (code.size() != n->newSize) return false;
    if (newCode && !code.empty()) newCode->setAt(out, code.data(), static_cast<uint32_t>(code.size()));
    out += static_cast<uint32_t>(code.size());
    return true;
}

std::vector<uint8_t> OTUdTreeVN::rebuildCode(const OTURUdTreeSymNode* node, const uint8_t* oldCode) {
    std::vector<uint8_t> out;
    uint32_t cur = node->oldOffset;
    if ((node->flags & VNUD_EDITS) && node->changeList)
        for (CMPosition p = node->changeList->getHeadPosition(); p;) {
            const CODCH* r = recordAt(node->changeList, p);
            if (oldCode && r->chg_ob_off > cur) out.insert(out.end(), oldCode + cur, oldCode + r->chg_ob_off);
            cur = std::max(cur, r->chg_ob_off);
            uint32_t n = std::min<uint32_t>(r->chg_new_sz, sizeof r->chg_code + sizeof r->chg_code_fill);
            out.insert(out.end(), r->chg_code, r->chg_code + n);
            cur = std::max(cur, r->chg_ob_off + r->chg_old_sz);
        }
    const uint32_t end = node->oldOffset + node->oldSize;
    if (oldCode && cur < end) out.insert(out.end(), oldCode + cur, oldCode + end);
    return out;
}

uint32_t ot_vnOperandPlace(const CODCH* record) {
    if (!record) return 1;
    // A 16-bit branch (58 cc dd dd, 5C 00 dd dd) and the 32-bit jumps carry
    // their operand behind a second code byte.
    const uint8_t op = record->chg_code[0];
    return record->chg_new_sz == 6 || (record->chg_new_sz == 4 && (op == 0x58 || op == 0x5C)) ? 2 : 1;
}

// --- The first phase.

void OTUdPhase1VN::onSymbolNode(OTUdTree& tree, OTTablePos node) {
    OTURUdTreeSymNode* n = symAt(node);
    tree.updateNodeGap(node);
    if (n->flags & UDSYM_DELETED) return;
    int64_t size = int64_t(n->oldSize) + OTUdTreeVN::growthOf(n);
    if (size < 0) {
        oc_internal("8546", kSource, __LINE__, "Edits remove more than the symbol holds", "OTUdPhase1VN::onSymbolNode");
        return;
    }
    n->newSize = static_cast<uint32_t>(size);
}

void OTUdPhase1VN::updateObjDepOnOpt(OTTablePos node, uint32_t& out, OBObject* oldCode, OBObject* newCode,
                                     OTUdTree&) {
    if (!OTUdTreeVN::writeNodeCode(symAt(node), out, oldCode, newCode))
        oc_internal("8546", kSource, __LINE__, "Rebuilt code differs from the node's size",
                    "OTUdPhase1VN::updateObjDepOnOpt");
}

// --- The section phase.

void OTUdSecPhaseVN::updateLabelRecord(OTTablePos node, void* record, uint32_t base) {
    // A record made for an inserted or moved instruction stands at the old
    // offset of the insertion that holds its code.
    auto* r = static_cast<OFFINF_VN*>(record);
    if (!node || !m_tree) return;
    const OTURUdTreeSymNode* n = symAt(node);
    OTTablePos sub(n->subNode);
    const uint32_t off = oc_obtoseoff_byPos(r->objfil_posp, r->obsecsub_posp, r->secoffset);
    if (n->changeList)
        for (CMPosition p = n->changeList->getHeadPosition(); p;) {
            const CODCH* c = recordAt(n->changeList, p);
            if (c->chg_ob_off != off || c->chg_old_sz != 0) continue;
            uint32_t at = 0;
            if (m_tree->newOffsetOfRecord(sub, c, at)) r->secoffset = at - base;
            return;
        }
    uint32_t at = 0;
    if (m_tree->newOffsetOf(sub, off, at) == 1) r->secoffset = at - base;
}

int OTUdSecPhaseVN::updateOBRelocationDepOnOpt3(OTUdTree& tree, OTTablePos& sub, uint32_t index) {
    OBRelocationList* list = tree.context().tables.m_relocations;
    if (!list || !sub || !m_tree) return -1;
    const uint32_t offset = list->get(index).offset();
    uint32_t to = offset;
    if (m_tree->relocationFate(sub, offset, oc_relPosAt(list, index), to) < 0) return -1;
    list->setOffset(index, to);
    const uint32_t top = list->getInstructionTop(index);
    if (top != OBRelocationList::NO_INSTRUCTION_TOP && offset != 0xFFFFFFFFu)
        list->setInstructionTop(index, top + (to - offset));
    return 1;
}

bool OTUdSecPhaseVN::editDecides(OTUdTree& tree, OTTablePos sub, uint32_t index) {
    const OBRelocationList* list = tree.context().tables.m_relocations;
    return list && sub && m_tree && m_tree->insideEdit(sub, list->get(index).offset(), oc_relPosAt(list, index));
}

// --- The update.

void OTVNUpdate::prepare(OTOptRunner& runner, OTUdTreeVN* tree, OTOpt* optimizer, OTUdPhase1* phase1,
                         OTUdSecPhase* sections, OTUdDwarfPhase* dwarf, OTUdSymPhase* symbols) {
    if (!phase1) phase1 = new OTUdPhase1VN(tree->context().tables, &phase1Utility);
    if (!dwarf) dwarf = new OTUdDwarfPhase;
    if (!symbols) symbols = new OTUdSymPhase(&symUtility);
    if (!sections) sections = new OTUdSecPhaseVN(&secUtility, tree);
    // The set-up's address space and target word.
    const INOptGlobals& g = tree->context().globals;
    treeUtility.m_addressMask = g.m_spaceLimit ? g.m_spaceLimit : 0xFFFFFFFFu;
    treeUtility.m_targetKind = g.m_cpuMode;
    treeUtility.init();
    tree->initialize();
    runner.prepare(tree, optimizer, {phase1, dwarf, symbols, sections});
}
