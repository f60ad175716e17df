#include "OT/cf_main.h"

#include <cstdlib>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_map.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/ex_dump.h"
#include "OT/in_devtb.h"
#include "OT/oc_psdtbl.h"
#include "OT/oc_records.h"
#include "OT/oc_relayout.h"
#include "OT/oc_serch.h"
#include "OT/ot_uddbgphase.h"
#include "OT/ot_util.h"

namespace {
const char kSource[] = "cf_main.cpp";
constexpr uint32_t kNoRomLink = 0xFFFFFFFFu;
constexpr uint16_t kAbsoluteSection = 0xFFF1, kCommonSection = 0xFFF2;
// The jumps that take their target from a register.
constexpr uint32_t kRegisterKinds = JSR_BSRF | JSR_BRAF | JSR_JSR | JSR_JMP | JSR_JSRN;
// The branches with a delay slot: an instruction behind one must stay where it is.
constexpr uint32_t kDelayedKinds = JSR_BTS | JSR_BFS | JSR_BSR | JSR_BRA | JSR_BSRF | JSR_BRAF | JSR_JSR | JSR_JMP |
                                   JSR_RTS | JSR_RTE;

OTURUdTreeSymNode* symAt(const OTTablePos& p) { return p.as<OTURUdTreeSymNode>(); }
OBLinkModel* model() { return oc_linkTables().m_model; }

bool live(const OFFINF_KX* r) { return r && !(r->off_inf & (DEL_ON | OFF_DEL_ON)); }
JSRINF* jumpOf(const OFFINF_KX* r) {
    return r && (r->off_inst_kind & INST_JSR) ? static_cast<JSRINF*>(r->off_infptr) : nullptr;
}

bool optimizedFile(CMPosition file) {
    const OBObjectFile* f = file ? OBObjectFileList::at(file) : nullptr;
    const MDL_OPT* m = f ? oc_getMdlOpt(f) : nullptr;
    return m && (m->mdl_inf & MDL_IOPINC);
}

uint16_t readHalf(const OBObject* code, uint32_t at) {
    uint8_t b[2] = {0, 0};
    code->getAt(at, b, 2);
    return cpulittle ? static_cast<uint16_t>(b[0] | b[1] << 8) : static_cast<uint16_t>(b[0] << 8 | b[1]);
}

void writeHalf(OBObject* code, uint32_t at, uint16_t v) {
    uint8_t b[2];
    if (cpulittle) {
        b[0] = static_cast<uint8_t>(v);
        b[1] = static_cast<uint8_t>(v >> 8);
    } else {
        b[0] = static_cast<uint8_t>(v >> 8);
        b[1] = static_cast<uint8_t>(v);
    }
    code->setAt(at, b, 2);
}

// The definition a symbol stands for; null when it is an unresolved reference.
OBSymbol* definitionOf(CMPosition& pos) {
    OBSymbol* s = pos ? OBSymbolList::at(pos) : nullptr;
    if (s && s->m_sectionIndex == 0) {
        CMPosition d = s->m_link.get();
        OBSymbol* def = d ? OBSymbolList::at(d) : nullptr;
        if (!def || def->m_sectionIndex == 0) return nullptr;
        pos = d;
        return def;
    }
    return s;
}

// The symbol of the function that holds a record, null when none does.
CMPosition functionOf(const OFFINF_KX* r) {
    const OBSectionSub* piece = SUB_AT(r->secsub_posp);
    if (!piece) return nullptr;
    CMPosition s = oc_Search_Target_Symbol(piece, oc_obtoseoff(r));
    const OBSymbol* sym = s ? OBSymbolList::at(s) : nullptr;
    uint32_t at = oc_obtoseoff(r);
    if (!sym || at < sym->m_value || at >= sym->m_value + sym->m_size) return nullptr;
    return s;
}

// The branch forbid of the function around a record.
bool branchForbidden(const OFFINF_KX* r) {
    CMPosition f = functionOf(r);
    const SYM_OPT* o = f ? oc_findSymOpt(OBSymbolList::at(f)) : nullptr;
    return !o || (o->sym_opt_forbid & SYM_BRA_FORBID);
}

// Whether the distance to a symbol is fixed by the placement: it lies in the
// call's own piece, section or start group.
bool isFarSymbol(CMPosition piecePos, CMPosition symbolPos) {
    const OBSymbol* s = OBSymbolList::at(symbolPos);
    if (!s || s->m_sectionIndex == kAbsoluteSection || s->m_sectionIndex == kCommonSection || !s->m_piece.get())
        return true;
    OTUtility* u = OTUtility::instance();
    return !u || !u->checkSameStartMng(piecePos, s->m_piece.get());
}

// A piece in which a later record holds absolute address accesses keeps its
// distances as they are.
bool absoluteAccessBehind(const OBSectionSub* piece) {
    const OBSection* section = piece ? piece->m_owner : nullptr;
    if (!section) return true;
    for (CMPosition p = section->m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSectionSub* other = static_cast<const OBSectionSub*>(p->m_data);
        if (!other || other->m_address < piece->m_address) continue;
        const SCT_SUB_OPT* first = oc_subOptHead(other);
        if (first && (first->sub_opt_inf & SUBINF_ABSOLUTE_ACCESS)) return true;
    }
    return false;
}

// Code whose loads or branches are at the edge of their reach keeps its
// layout: a pool realigned behind a deleted word may move its literal two
// bytes farther from a load, or a branch target two bytes farther.
bool nearReachLimit(const SCT_SUB_OPT* record) {
    for (const OFFINF_KX* r = record->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        if (!live(r) || !r->off_infptr) continue;
        if (r->off_inst_kind & INST_MOV) {
            if (static_cast<const MOVINF*>(r->off_infptr)->mov_disp >= 254) return true;
        } else if (const JSRINF* j = jumpOf(r)) {
            int32_t d = j->jsr_disp;
            if ((j->jsr_kind & (JSR_BT | JSR_BF | JSR_BTS | JSR_BFS)) && (d >= 126 || d <= -127)) return true;
            if ((j->jsr_kind & (JSR_BSR | JSR_BRA)) && (d >= 2046 || d <= -2047)) return true;
        }
    }
    return false;
}

// The records of an object piece describe every load and branch in it once
// this has run, or it answers false.  The update frame moves a literal and
// rewrites the displacements of the loads and branches it has records of;
// one without a record would keep a stale displacement once a word in front
// of its target is gone, and a literal it loads would count one load too
// few.  A load reaches into the pools of the functions behind it, so the
// whole piece is looked at.  The words that the literal and alignment
// records cover are data, every other word of a function without a jump
// table is an instruction: a load or branch without a record gets one, as
// the reader makes them; a load must name a literal of the piece, and a
// branch with a relocation needs none (the link fills it in).
bool describePiece(SCT_SUB_OPT* record) {
    const OBObjectSectionSub* objectPiece = oc_getObObSub(record, "describePiece");
    const OBSectionSub* piece = SUB_AT(record->sub_opt_obsecsub_posp);
    const OBObject* code = piece ? piece->m_object : nullptr;
    if (!objectPiece || !code || objectPiece->m_offset + objectPiece->m_size > code->getSize()) return false;
    const uint32_t base = objectPiece->m_offset;
    struct Missing {
        uint32_t at;
        uint32_t kind;
        OFFINF_KX* literal;
    };
    std::vector<Missing> missing;
    const OFFINF_KX* r = record->sub_opt_offinftopp;
    for (uint32_t at = 0; at + 2 <= objectPiece->m_size;) {
        oc_poll();
        while (r && r->secoffset < at) r = r->next;
        bool load = false, branch = false, data = false;
        uint32_t skip = 2;
        for (const OFFINF_KX* q = r; q && q->secoffset == at; q = q->next) {
            if (q->off_inf & DEL_ON) continue;
            if (q->off_inf & OFF_DATAINCODE) return false;
            if ((q->off_inst_kind & INST_LITR) && q->off_infptr) {
                data = true;
                skip = static_cast<const LITRINF*>(q->off_infptr)->litr_size4 ? 4 : 2;
            } else if (q->off_inst_kind & INST_ALIGN) {
                data = true;
                skip = q->off_skip ? 2u * q->off_skip : 2;
            }
            if (q->off_inst_kind & (INST_MOV | INST_MVALBL)) load = true;
            if (jumpOf(q)) branch = true;
        }
        if (!data) {
            uint8_t bytes[8] = {};
            uint32_t have = objectPiece->m_size - at < sizeof bytes ? objectPiece->m_size - at : sizeof bytes;
            code->getAt(base + at, bytes, have);
            EA_TBL_KX ea[2] = {};
            PSDTBL table{};
            table.psd_eatbl[0] = &ea[0];
            table.psd_eatbl[1] = &ea[1];
            uint16_t length = oc_obtopse(have, bytes, record->sub_opt_objfil_posp, record->sub_opt_obsecsub_posp,
                                         base + at, &table);
            // A word the codec does not know: data the records do not name.
            if (length == 0xFFFF || length < 2 || (length & 1)) return false;
            skip = length;
            uint16_t op = readHalf(code, base + at);
            bool isLoad = length == 2 && ea[0].ea_type == KXEA_DISPPC && (op & 0xB000) == 0x9000;
            bool isMova = ea[0].ea_type == KXEA_DISPPC && !isLoad;
            uint32_t kind = oc_kx_jsrkind(table.psd_op);
            bool isBranch = (kind & (JSR_BT | JSR_BF | JSR_BTS | JSR_BFS | JSR_BSR | JSR_BRA)) != 0;
            // A load record of an instruction that loads nothing from the
            // pool names no literal the frame could follow.
            if (load && ea[0].ea_type != KXEA_DISPPC) return false;
            if ((isLoad && !load) || (isMova && !load) || (isBranch && !branch)) {
                const OBSymbol* f = nullptr;
                if (CMPosition fp = oc_Search_Target_Symbol(piece, base + at)) f = OBSymbolList::at(fp);
                const SYM_OPT* o = f ? oc_findSymOpt(f) : nullptr;
                const auto* function = o && (o->sym_opt_attr & SYM_FUNCTION) ? static_cast<const PFUNC_OPT*>(o->persymp)
                                                                            : nullptr;
                if (!f || base + at < f->m_value || base + at >= f->m_value + f->m_size || !function ||
                    function->jmptbl_topp || isMova || length != 2)
                    return false;
                OFFINF_KX* literal = nullptr;
                if (isLoad) {
                    uint32_t pc = oc_offset_to_abs(record->sub_opt_obsecsub_posp, base + at) + 4;
                    uint32_t target = (op & 0x4000) ? (pc & ~3u) + 4u * (op & 0xFF) : pc + 2u * (op & 0xFF);
                    uint32_t t = target - oc_offset_to_abs(record->sub_opt_obsecsub_posp, base);
                    for (OFFINF_KX* q = record->sub_opt_offinftopp; q; q = q->next)
                        if (q->secoffset == t && !(q->off_inf & DEL_ON) && (q->off_inst_kind & INST_LITR) &&
                            q->off_infptr)
                            literal = q;
                    const LITRINF* e = literal ? static_cast<const LITRINF*>(literal->off_infptr) : nullptr;
                    if (!e || e->litr_size4 != ((op & 0x4000) ? 1 : 0)) return false;
                    missing.push_back({at, kind, literal});
                } else if (oc_search_reltbl(record->sub_opt_objfil_posp, record->sub_opt_obsecsub_posp, base + at) ==
                           OC_NOREL) {
                    missing.push_back({at, kind, nullptr});
                }
            }
        }
        at += skip;
    }
    for (const Missing& m : missing) {
        oc_poll();
        auto* n = oc_make<OFFINF_KX>();
        n->objfil_posp = record->sub_opt_objfil_posp;
        n->obsecsub_posp = record->sub_opt_obobsub_posp;
        n->secsub_posp = record->sub_opt_obsecsub_posp;
        n->secoffset = m.at;
        if (m.literal) {
            auto* mov = oc_make<MOVINF>();
            mov->mov_secoffset = m.at;
            mov->mov_litroffp = m.literal;
            n->off_inst_kind = INST_MOV;
            n->off_skip = 2;
            n->off_infptr = mov;
            oc_movanal(n);
            auto* e = static_cast<LITRINF*>(m.literal->off_infptr);
            auto* cell = oc_make<OFFINF_CELL>();
            cell->offinfp = n;
            cell->next = e->litr_movoffp;
            e->litr_movoffp = cell;
            ++e->litr_refcnt;
            MOVINF** link = reinterpret_cast<MOVINF**>(&record->sub_opt_movtopp);
            while (*link && (*link)->mov_secoffset < m.at) link = &(*link)->mov_nexttblp;
            mov->mov_nexttblp = *link;
            *link = mov;
            if (!mov->mov_nexttblp) record->sub_opt_movendp = mov;
        } else {
            auto* j = oc_make<JSRINF>();
            j->jsr_secoffset = m.at;
            n->off_inst_kind = INST_JSR;
            n->off_infptr = j;
            uint32_t kind = m.kind;
            n->off_skip = (kind & kDelayedKinds) ? 4 : 2;
            oc_jsranal(n, kind);
            j->jsr_kindc = j->jsr_kind;
            j->jsr_dispc = j->jsr_chdisp = j->jsr_disp;
            JSRINF** link = reinterpret_cast<JSRINF**>(&record->sub_opt_jsrtopp);
            while (*link && (*link)->jsr_secoffset < m.at) link = &(*link)->jsr_nexttblp;
            j->jsr_nexttblp = *link;
            *link = j;
            if (!j->jsr_nexttblp) record->sub_opt_jsrendp = j;
        }
        oc_offchain(record->sub_opt_objfil_posp, record->sub_opt_obsecsub_posp, base + m.at, n);
    }
    return true;
}

// The record before r in its chain.
const OFFINF_KX* previousLive(const SCT_SUB_OPT* record, const OFFINF_KX* r) {
    const OFFINF_KX* before = nullptr;
    for (const OFFINF_KX* q = record->sub_opt_offinftopp; q && q != r; q = q->next)
        if (live(q)) before = q;
    return before;
}

// An instruction in the delay slot of a branch may not go: what follows it
// would take its place in the slot.
bool inDelaySlot(const SCT_SUB_OPT* record, const OFFINF_KX* r) {
    const OFFINF_KX* before = previousLive(record, r);
    const JSRINF* j = before ? jumpOf(before) : nullptr;
    return j && before->secoffset + 2 == r->secoffset && (j->jsr_kind & kDelayedKinds);
}

void unlinkCell(OFFINF_CELL*& head, const OFFINF_KX* record) {
    for (OFFINF_CELL** c = &head; *c; c = &(*c)->next)
        if ((*c)->offinfp == record) {
            *c = (*c)->next;
            return;
        }
}

CFState g_state;
}  // namespace

bool cf_describePiece(SCT_SUB_OPT* record) { return describePiece(record); }
bool cf_nearReachLimit(const SCT_SUB_OPT* record) { return nearReachLimit(record); }
CMPosition cf_findFunctionSymbol(const OFFINF_KX* record) { return functionOf(record); }

CFState& cf_state() { return g_state; }
void cf_clear_state() { g_state = CFState(); }

uint16_t cf_kindchk_prs_2(uint32_t kind, int32_t d, uint32_t a, uint32_t& newKind) {
    newKind = kind;
    if (a < 2 || a > 4095 || d < -4096 || d > 4094) return 0;
    if (d < int32_t(a) - 4098 || d > 4096 - int32_t(a)) return 0;
    if (kind & JSR_JSR) {
        newKind = (kind & ~JSR_JSR) | JSR_BSR;
        return 1;
    }
    if (kind & JSR_JMP) {
        newKind = (kind & ~JSR_JMP) | JSR_BRA;
        return 2;
    }
    return 0;
}

// --- The tree.

int OTCFUdTreeKX::refineShiftInSymbol(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                                      OTTablePos node) {
    int answer = OTURUdTree::refineShiftInSymbol(sub, direction, magnitude, offset, node);
    if (answer != -3) return answer;
    OTURUdTreeSymNode* n = symAt(node);
    if (!n->deletedItems) return answer;
    for (CMPosition p = n->deletedItems->getHeadPosition(); p; p = p->m_next) {
        const OTUdEditItem* item = static_cast<const OTUdEditItem*>(p->m_data);
        if (item->oldPosition != offset || !item->oldSize) continue;
        return item->record && !(item->record->off_inst_kind & (INST_LITR | INST_ALIGN)) ? 1 : answer;
    }
    return answer;
}

// --- The walk.

void cf_forEachPlacedRecord(const char* source, const std::function<bool(OBStartManage*, SCT_SUB_OPT*)>& visit) {
    const OBStartList& starts = ob_startList();
    for (CMPosition g = starts.m_groups.getHeadPosition(); g; g = g->m_next) {
        oc_poll();
        OBStartManage* group = OBStartList::groupAt(g);
        for (CMPosition rp = group ? group->m_records.getHeadPosition() : nullptr; rp; rp = rp->m_next) {
            oc_poll();
            const OBSection* section = OBStartManage::at(rp)->m_section;
            if (!section) continue;
            for (CMPosition p = section->m_pieces.getHeadPosition(); p; p = p->m_next) {
                oc_poll();
                const OBSectionSub* piece = static_cast<const OBSectionSub*>(p->m_data);
                for (SCT_SUB_OPT* r = piece ? oc_subOptHead(piece) : nullptr; r; r = r->sub_opt_nexttblp) {
                    oc_poll();
                    if (!r->sub_opt_objfil_posp) {
                        oc_internal("8870", source, __LINE__, "Position is NULL", "OBF_AT");
                        return;
                    }
                    if (!visit(group, r)) return;
                }
            }
        }
    }
}

void OTCFOpt::optimize(OTUdTree& tree) {
    cf_forEachPlacedRecord(kSource, [&](OBStartManage*, SCT_SUB_OPT* r) {
        if (!r->sub_opt_obsecsub_posp) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return false;
        }
        if (optimizedFile(r->sub_opt_objfil_posp)) optimizeDepOnCpu_inOBS(tree, r);
        return true;
    });
}

// --- KX decisions.

void OTCFOptKX::optimizeDepOnCpu_inOBS(OTUdTree& tree, SCT_SUB_OPT* record) {
    OBSectionSub* piece = SUB_AT(record->sub_opt_obsecsub_posp);
    if (!piece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    if ((record->sub_opt_inf & (SUBINF_DELETED | SUBINF_ABSOLUTE_ACCESS | SUBINF_FORBID)) ||
        !(record->sub_opt_inf & SUBINF_COMPILER) || !record->sub_opt_obobsub_posp)
        return;
    // The code is rewritten in place before the update frame copies it: a
    // piece that another piece stands for is left as it is.
    if (piece->m_romLink != kNoRomLink || !piece->m_object || absoluteAccessBehind(piece) || !describePiece(record) ||
        nearReachLimit(record))
        return;
    const OBObjectSectionSub* objectPiece = oc_getObObSub(record, "OTCFOptKX::optimizeDepOnCpu_inOBS");
    if (!objectPiece) return;
    OFFINF_KX* r = record->sub_opt_offinftopp;
    while (r && oc_check_entry(record, objectPiece->m_offset + r->secoffset)) r = r->next;
    for (; r; r = r->next) {
        oc_poll();
        JSRINF* j = live(r) ? jumpOf(r) : nullptr;
        if (!j) continue;
        if (j->jsr_kind & (JSR_JSR | JSR_JMP)) shortenCall(tree, record, r, j);
        else if (j->jsr_kind & JSR_BRA) deleteBranchToNext(tree, record, r, j);
    }
}

bool OTCFOptKX::shortenCall(OTUdTree& tree, SCT_SUB_OPT* record, OFFINF_KX* r, JSRINF* j) {
    if (j->jsr_kind & (JSR_JSRN | JSR_BSRF | JSR_BRAF)) return false;
    OFFINF_KX* mov = j->jsr_movoffp;
    if (!live(mov) || !(mov->off_inst_kind & INST_MOV)) return false;
    MOVINF* m = static_cast<MOVINF*>(mov->off_infptr);
    OFFINF_KX* word = m ? m->mov_litroffp : nullptr;
    LITRINF* literal = word && (word->off_inst_kind & INST_LITR) ? static_cast<LITRINF*>(word->off_infptr) : nullptr;
    if (!m || !m->mov_jmprefcnt || m->mov_kind != 1 || !literal || !literal->litr_refcnt ||
        literal->litr_reltbl_posp == OC_NOREL || !literal->litr_size4)
        return false;
    if (branchForbidden(r)) return false;
    OBRelocationList* list = oc_linkTables().m_relocations;
    uint32_t index = oc_relIndex(literal->litr_reltbl_posp);
    if (!list || index >= list->getCount()) {
        oc_internal("8700", kSource, __LINE__, "Illgal Parameter(pLtr->litr_reltbl_posp", "cf_brlen()");
        return false;
    }
    OBRelocation rel = list->get(index);
    if (rel.dropped() || rel.termCount() != 1) return false;
    OBRelocationTerm term = rel.term(0);
    CMPosition target = term.m_symbol;
    if (!target) return false;
    OBSymbol* callee = definitionOf(target);
    if (!callee || isFarSymbol(r->secsub_posp, target)) return false;
    const SYM_OPT* co = oc_findSymOpt(callee);
    if (co && (co->sym_opt_forbid & SYM_BRA_FORBID)) return false;
    uint32_t call = oc_offset_to_abs(r->secsub_posp, oc_obtoseoff(r));
    uint32_t to = oc_offset_to_abs(callee->m_piece.get(), callee->m_value) + static_cast<uint32_t>(term.m_addend);
    if (to & 1) return false;
    int32_t d = static_cast<int32_t>(to - call - 4);
    uint32_t kind = 0;
    uint16_t form = cf_kindchk_prs_2(j->jsr_kind, d, in_globals().m_largestAlign, kind);
    if (!form) return false;
    OBSectionSub* piece = SUB_AT(r->secsub_posp);
    OBObject* code = piece ? piece->m_object : nullptr;
    uint32_t at = oc_obtoseoff(r);
    if (!code || at + 2 > code->getSize()) return false;
    uint16_t op = readHalf(code, at);
    uint16_t expected = form == 1 ? 0x400B : 0x402B;
    if ((op & 0xF0FF) != expected) return false;
    writeHalf(code, at, static_cast<uint16_t>((form == 1 ? 0xB000 : 0xA000) | ((d / 2) & 0x0FFF)));
    j->jsr_kind = j->jsr_kindc = kind;
    j->jsr_disp = j->jsr_dispc = j->jsr_chdisp = static_cast<int16_t>(d / 2);
    j->jsr_symtbl_posp = target;
    j->jsr_movoffp = nullptr;
    ++m_shortened;
    --m->mov_jmprefcnt;
    unlinkCell(m->mov_jmpoffp, r);
    if (!m->mov_jmprefcnt) releaseMove(tree, record, mov);
    return true;
}

void OTCFOptKX::releaseMove(OTUdTree& tree, SCT_SUB_OPT* record, OFFINF_KX* mov) {
    auto& t = static_cast<OTURUdTree&>(tree);
    const OBObjectSectionSub* objectPiece = oc_getObObSub(record, "OTCFOptKX::releaseMove");
    CMPosition function = functionOf(mov);
    // A load that is also a named label, or that sits in a delay slot, stays.
    if (!function || !objectPiece || ((mov->off_inst_kind & INST_LABEL) && mov->symtbl_posp) ||
        inDelaySlot(record, mov))
        return;
    if (!t.addDeletedInst(function, mov)) return;
    mov->off_inf |= DEL_ON;
    m_deletedBytes += 2;
    MOVINF* m = static_cast<MOVINF*>(mov->off_infptr);
    OFFINF_KX* word = m->mov_litroffp;
    LITRINF* literal = static_cast<LITRINF*>(word->off_infptr);
    if (literal->litr_refcnt) --literal->litr_refcnt;
    unlinkCell(literal->litr_movoffp, mov);
    if (literal->litr_refcnt) return;
    CMPosition holder = functionOf(word);
    if (!holder || !live(word) || !t.addDeletedInst(holder, word)) return;
    word->off_inf |= DEL_ON;
    m_deletedBytes += 4;
}

bool OTCFOptKX::deleteBranchToNext(OTUdTree& tree, SCT_SUB_OPT* record, OFFINF_KX* r, JSRINF* j) {
    if (j->jsr_disp != 0 || (r->off_inst_kind & ~INST_JSR) || branchForbidden(r)) return false;
    const OBObjectSectionSub* objectPiece = oc_getObObSub(record, "OTCFOptKX::deleteBranchToNext");
    OBSectionSub* piece = SUB_AT(r->secsub_posp);
    if (!objectPiece || !piece || !piece->m_object) return false;
    uint32_t at = oc_obtoseoff(r);
    // A branch to another piece carries a relocation and a displacement the
    // link has still to fill in.
    if (oc_search_reltbl(r->objfil_posp, r->secsub_posp, at) != OC_NOREL) return false;
    if (j->jsr_symtbl_posp) {
        const OBSymbol* s = OBSymbolList::at(j->jsr_symtbl_posp);
        if (!s || s->m_piece.get() != r->secsub_posp) return false;
    }
    if ((readHalf(piece->m_object, at) & 0xF000) != 0xA000 || inDelaySlot(record, r)) return false;
    CMPosition function = functionOf(r);
    if (!function || !static_cast<OTURUdTree&>(tree).addDeletedInst(function, r)) return false;
    r->off_inf |= DEL_ON | OFF_DEL_ON;
    m_deletedBytes += 2;
    return true;
}

// --- Reporting.

void cf_report_changed_calls() {
    if (!(g_state.savedCpuKind & 0x60) || !OBMapManage::wantsReferences()) return;
    OBLinkModel* m = model();
    if (!m) return;
    for (CMPosition p = m->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        for (const SCT_SUB_OPT* rec = oc_subOptHead(OBSectionSubList::at(p)); rec; rec = rec->sub_opt_nexttblp) {
            oc_poll();
            if (!rec->sub_opt_objfil_posp) {
                oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
                return;
            }
            const OBObjectSectionSub* objectPiece = rec->sub_opt_obobsub_posp ? oc_getObObSub(rec, "cf_report") : nullptr;
            if (!objectPiece) continue;
            for (const OFFINF_KX* r = rec->sub_opt_offinftopp; r; r = r->next) {
                const JSRINF* j = live(r) ? jumpOf(r) : nullptr;
                if (!j || !(j->jsr_kind & (JSR_BSR | JSR_BRA)) || !j->jsr_symtbl_posp) continue;
                if (!OBMapManage::addCallReference(p, objectPiece->m_offset + j->jsr_secoffset, j->jsr_symtbl_posp))
                    CMMessage::instance().putMessage(3320);
            }
        }
    }
}

// --- The pass.

namespace {
void dumpTables(uint16_t item) {
    if (cd_checkItem("OPT_BRANCH", item)) ex_dump_OptTables();
}

void cf_main_unit(uint8_t mode) {
    uint32_t cpu = g_state.savedCpuKind;
    // No unit told its family: there is nothing the pass could read.
    if (!cpu) return;
    if (!(cpu & 0x60)) {
        if (cpu & (0x18000 | 0x81F | 0x1000)) {
            // Only a link that names the pass asks for work not built yet;
            // the default item set keeps the code of these families.
            CDOptimizeCommand* optimize = cd_optimizeCommand();
            if (optimize && (optimize->m_named & 0x01))
                ob_stageNotBuilt(0, "the branch pass of the link-time optimizer for this processor family is");
            return;
        }
        oc_internal("8700", kSource, __LINE__, "Invalid Cpu kind ", "cf_main_unit");
        return;
    }
    OTURKXUpdate kx;
    OTUtility::getInstanceKX();
    {
        OTOptRunner runner;
        auto* optimizer = new OTCFOptKX;
        optimizer->m_mode = mode;
        kx.prepare(runner, new OTCFUdTreeKX(&kx.treeUtility), optimizer);
        runner.run();
        optimizer->finish();
    }
    delete OTUtility::instance();
}
}  // namespace

void cf_main(uint32_t first, uint32_t second) {
    if (cd_checkItem("OPT_BRANCH", 1000)) return;
    OBLinkModel* m = model();
    if (!m || !ob_isPassBuilt(0x01)) return;
    cf_clear_state();
    OBMapManage::callReferences().clear();
    CDOptimizeCommand* optimize = cd_optimizeCommand();
    g_state.speedSelected = optimize && optimize->m_speedNamed ? 1 : 0;
    g_state.savedCpuKind = in_globals().m_cpuMode;
    // A link with debugging information keeps its code unless it names the
    // pass; then the debugging-information phase makes the tables follow.
    if (m->hasDebugInformation() && !(optimize && (optimize->m_named & 0x01))) return;
    dumpTables(9999);
    // A second run finds the calls that the first run's deletions brought
    // within reach.
    if (first == 1) {
        cf_main_unit(1);
        dumpTables(9997);
        if (cd_checkItem("OPT_BRANCH", 31)) {
            cf_report_changed_calls();
            return;
        }
    }
    if (second == 1) cf_main_unit(2);
    cf_report_changed_calls();
    dumpTables(9998);
}
