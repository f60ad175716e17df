#include "OT/string/srs_opt_vn.h"

#include <algorithm>

#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_map.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_symname.h"
#include "OT/update/ot_util.h"

namespace {
const char kSource[] = "srs_opt_vn.cpp";
constexpr uint32_t kNoRomLink = 0xFFFFFFFFu, kRomSide = 0xFFFFFFFEu;
constexpr uint16_t kCommonSection = 0xFFF2;

bool optimizedFile(CMPosition file) {
    const OBObjectFile* f = file ? OBObjectFileList::at(file) : nullptr;
    const MDL_OPT* m = f ? oc_getMdlOpt(f) : nullptr;
    return m && (m->mdl_inf & MDL_IOPINC);
}
}  // namespace

// --- The first phase.

void OTSRUdPhase1VN::onSymbolNode(OTUdTree& tree, OTTablePos pos) {
    if (static_cast<OTSRUdTreeVN&>(tree).copyOf(pos.as<OTURUdTreeSymNode>())) tree.recalcSymbolNode(pos);
    else OTUdPhase1VN::onSymbolNode(tree, pos);
}

void OTSRUdPhase1VN::updateObjDepOnOpt(OTTablePos pos, uint32_t& out, OBObject* oldCode, OBObject* newCode,
                                       OTUdTree& tree) {
    const OTURUdTreeSymNode* n = pos.as<OTURUdTreeSymNode>();
    const OTSRCopy* c = static_cast<OTSRUdTreeVN&>(tree).copyOf(n);
    if (!c) {
        OTUdPhase1VN::updateObjDepOnOpt(pos, out, oldCode, newCode, tree);
        return;
    }
    uint8_t bytes[4] = {};
    const OBSymbol* member = OBSymbolList::at(c->member);
    if (newCode) {
        for (uint32_t k = 0; k < c->fill; ++k) newCode->setAt(out + k, bytes, 1);
        if (oldCode && member->m_size <= sizeof bytes && oldCode->getAt(member->m_value, bytes, member->m_size))
            newCode->setAt(out + c->fill, bytes, member->m_size);
    }
    out += c->fill + n->newSize;
}

// --- The selection.

uint16_t OTSRSOptVN::checkFamily(const SCT_SUB_OPT* record) {
    const uint16_t kind = record->sub_opt_sctinf & SCTINF_KIND_MASK;
    return kind == 2 || kind == SCTINF_KIND_ABS8 || kind == SCTINF_KIND_ABS16 ? 0 : 1;
}

bool OTSRSOptVN::candidate(CMPosition symbolPos, uint32_t& value) {
    const OBSymbol* s = OBSymbolList::at(symbolPos);
    if (!s || (s->m_status & 0x0F)) return false;
    uint8_t type = s->type();
    if (type != 0 && type != 1 && type != 2 && type != 14) return false;
    if (s->m_sectionIndex == 0 || s->m_sectionIndex == kCommonSection) return false;
    const SYM_OPT* o = oc_findSymOpt(s);
    if (!o || !(o->sym_opt_inf & SYMINF_OBJ_C) || !(o->sym_opt_sizeinf & SYM_TEISU) ||
        (o->sym_opt_forbid & SYM_STR_FORBID))
        return false;
    CMPosition piecePos = s->m_piece.get();
    if (!piecePos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return false;
    }
    const OBSectionSub* piece = OBSectionSubList::at(piecePos);
    const SCT_SUB_OPT* first = oc_subOptHead(piece);
    const SCT_SUB_OPT* rec = oc_getSymOpt_bySubOffset(o->objfil_posp, piece, s->m_value, 0, "OTSRSOpt::run");
    if (!first || !rec) return false;
    for (const SCT_SUB_OPT* r : {first, rec})
        if ((r->sub_opt_inf & (SUBINF_DELETED | SUBINF_ABSOLUTE_ACCESS | SUBINF_FORBID | SUBINF_FSYMBOL)) ||
            !optimizedFile(r->sub_opt_objfil_posp) || !(r->sub_opt_sctinf & SCTINF_CONST))
            return false;
    if (oc_check_entry(m_cx, rec, s->m_value)) return false;
    if (piece->m_romLink != kNoRomLink && piece->m_romLink != kRomSide) return false;
    if (!checkFamily(rec)) return false;
    if (m_cursor.isConstDataInRelocation(m_cx.tables.m_relocations, symbolPos, m_firsts)) return false;
    uint32_t size = s->m_size;
    if (size != 1 && size != 2 && size != 4) return false;
    // Bytes the piece does not hold are not read: the constant stays.
    const OBObject* code = piece->m_object;
    uint8_t b[4] = {};
    if (!code || s->m_value + size > code->getSize() || !code->getAt(s->m_value, b, size)) return false;
    value = 0;
    for (uint32_t i = 0; i < size; ++i) value |= uint32_t(b[i]) << (cpulittle ? 8 * i : 8 * (size - 1 - i));
    return true;
}

// The VN family passes the references and the 8-bit and short absolute
// counts to the survivor; it has no protected-area counts to move.
void OTSRSOptVN::resolve(OTSRUdTreeVN& tree, std::vector<Group>& list) {
    const OTSRMergeTree merge{
        [&](CMPosition survivor) { return !!tree.markKept(survivor); },
        [&](CMPosition first, uint32_t align, CMPosition& copy) { return !!tree.addAlignedCopy(first, align, copy); },
        [&](CMPosition member, CMPosition survivor) { return !!tree.markDeleted(member, survivor); }};
    m_merged += sr_mergeGroups(merge, list, false);
}

void OTSRSOptVN::optimize(OTUdTree& tree) {
    OBLinkModel* m = m_cx.tables.m_model;
    OBRelocationList* relocations = m_cx.tables.m_relocations;
    if (!m) return;
    m_firsts.clear();
    m_cursor.reset();
    CMPosition last = nullptr;
    for (uint32_t i = 0, n = relocations ? relocations->getCount() : 0; i < n; ++i) {
        oc_poll();
        CMPosition piecePos = relocations->get(i).piece();
        if (i && piecePos == last) continue;
        last = piecePos;
        if (!piecePos) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return;
        }
        for (const SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(piecePos)); r; r = r->sub_opt_nexttblp)
            if (r->sub_opt_sctinf & SCTINF_CONST) {
                m_firsts.push_back({piecePos, i});
                break;
            }
    }
    std::vector<Group> lists[3];
    for (CMPosition p = m->m_symbols.symbols().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        uint32_t value = 0;
        if (!candidate(p, value)) continue;
        uint32_t size = OBSymbolList::at(p)->m_size;
        sr_enterConstant(lists[size == 1 ? 0 : size == 2 ? 1 : 2], value, p);
    }
    auto& t = static_cast<OTSRUdTreeVN&>(tree);
    for (auto& list : lists) resolve(t, list);
    t.redirectRelocations();
    m_firsts.clear();
}
