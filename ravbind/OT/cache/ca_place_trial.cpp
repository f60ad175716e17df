// The cache pass's trial placement of pieces: a move of the arrangement is
// kept only when, laid out anew, every block of the pieces it touches stands
// at a place of its alignment and every PC-relative displacement between
// blocks is still in reach.  A block is a function with what follows it up
// to the next function (its literal pool and fill), so that the loads inside
// it keep their literals.  A move of whole pieces lays the section's pieces
// out again in the new order; a move that cuts a piece lays its runs of
// blocks out with the literals they copy.  The arrangement that asks is in
// ca_place.cpp, the update that carries a kept order out in
// ca_place_update.cpp.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CM/cm_message.h"
#include "DW/dw_main.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_sect_ul.h"
#include "OB/ob_symbl.h"
#include "OT/cache/ca_main.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_pro.h"
#include "OT/setup/oc_check.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_util.h"

#include "OT/cache/ca_place.h"

using namespace caplace;

namespace caplace {

// Whether the offset records name the branch at an offset by the symbol of
// its target at another offset of the piece: its displacement is then written
// anew from the two places when a cut separates them.
bool callBySymbol(const OFFINF_KX* q, uint32_t at, uint32_t target, CMPosition piece) {
    for (const OFFINF_KX* p = q; p && p->secoffset == at; p = p->next) {
        if ((p->off_inf & DEL_ON) || !(p->off_inst_kind & INST_JSR) || !p->off_infptr) continue;
        const auto* j = static_cast<const JSRINF*>(p->off_infptr);
        if (!(j->jsr_kind & (JSR_BSR | JSR_BRA)) || !j->jsr_symtbl_posp) continue;
        const OBSymbol* x = OBSymbolList::at(oc_definitionOf(j->jsr_symtbl_posp));
        return x && x->m_piece.get() == piece && x->m_value == target && x->type() == STT_FUNC;
    }
    return false;
}

OBSectionSub* pieceOf(const RARNG_SUB* r) { return r && r->sub_pos ? SUB_AT(r->sub_pos) : nullptr; }

const PFUNC_OPT* functionOptOf(const RARNGFNCINF* f) {
    const SYM_OPT* o = f->symtbl_posp ? oc_findSymOpt(OBSymbolList::at(f->symtbl_posp)) : nullptr;
    return o && (o->sym_opt_attr & SYM_FUNCTION) ? static_cast<const PFUNC_OPT*>(o->persymp) : nullptr;
}

// The members of a piece in arrangement order.
std::vector<RARNGFNCINF*> membersOf(const OTPassContext& cx, const RARNG_SUB* r) {
    std::vector<RARNGFNCINF*> out;
    RARNGMNGINF* g = cx.cache.groups;
    RARNGFNCINF* f = nullptr;
    for (caStepFnc(g, f); f; caStepFnc(g, f))
        if (f->rarngfnc_rarngsub_tblp == r) out.push_back(f);
    return out;
}

// Walks the code of the piece as its offset records describe it: the words
// the literal and alignment records cover are data, every other word is an
// instruction.  False when the code cannot be moved in blocks.
bool describe(const OTPassContext& cx, const RARNG_SUB* r, CAPieceInfo& info) {
    const SCT_SUB_OPT* s = r->sct_sub_opt;
    const OBSectionSub* piece = pieceOf(r);
    if (!s || !piece || !piece->m_object) return false;
    if (s->sub_opt_nexttblp || (s->sub_opt_inf & (SUBINF_DELETED | SUBINF_FORBID | SUBINF_ABSOLUTE_ACCESS |
                                                  SUBINF_ORIGIN)))
        return false;
    if (r->rang_sub_inf & (RANG_SUB_DIVIDE | RANG_SUB_NO_DIVIDE) || piece->m_absolute) return false;
    const OBObjectSectionSub* objectPiece = oc_getObObSub(s, "ca_checkfnc()");
    const OBObjectFile* unit = s->sub_opt_objfil_posp ? OBF_AT(s->sub_opt_objfil_posp) : nullptr;
    const MDL_OPT* m = unit ? oc_getMdlOpt(unit) : nullptr;
    if (!objectPiece || !m || (m->mdl_inf & (MDL_IOPINC | OBJ_C)) != (MDL_IOPINC | OBJ_C) || (m->mdl_optflg & 0x100))
        return false;
    const OBObject* code = piece->m_object;
    if (objectPiece->m_offset != 0 || objectPiece->m_size != piece->m_size || piece->m_size > code->getSize())
        return false;
    info.size = piece->m_size;
    const OFFINF_KX* q = s->sub_opt_offinftopp;
    bool slot = false;        // the word is the delay slot of a branch
    uint32_t slotTarget = 0;  // that branch's target
    bool dispatchSlot = false;  // the delay slot of a dispatch through a table
    // The starts of the last three instructions, nearest first.
    uint32_t before[3] = {UINT32_MAX, UINT32_MAX, UINT32_MAX};
    std::vector<CAJumpTable> tables;  // the jump tables met, never decoded
    for (uint32_t at = 0; at + 2 <= info.size;) {
        oc_poll();
        while (q && q->secoffset < at) q = q->next;
        auto jump = std::find_if(tables.begin(), tables.end(), [&](const CAJumpTable& t) { return t.table == at; });
        if (jump != tables.end()) {
            std::fill(std::begin(before), std::end(before), UINT32_MAX);
            at = jump->end;
            continue;
        }
        bool data = false, fill = false;
        uint32_t skip = 2;
        for (const OFFINF_KX* p = q; p && p->secoffset == at; p = p->next) {
            if (p->off_inf & DEL_ON) continue;
            if (p->off_inf & OFF_DATAINCODE) return false;
            if ((p->off_inst_kind & INST_LITR) && p->off_infptr) {
                data = true;
                skip = static_cast<const LITRINF*>(p->off_infptr)->litr_size4 ? 4 : 2;
            } else if (p->off_inst_kind & INST_ALIGN) {
                data = fill = true;
                skip = p->off_skip ? 2u * p->off_skip : 2;
            }
        }
        if (data) {
            info.wordAligned.push_back(at);
            if (fill) info.fills.push_back(at);
            slot = false;
            at += skip;
            continue;
        }
        uint8_t bytes[8] = {};
        uint32_t have = info.size - at < sizeof bytes ? info.size - at : static_cast<uint32_t>(sizeof bytes);
        code->getAt(at, bytes, have);
        KXDecodeTable decoded;
        auto& [table, ea] = decoded;
        uint16_t length = oc_obtopse(cx, have, bytes, s->sub_opt_objfil_posp, s->sub_opt_obsecsub_posp, at, &table);
        if (length == 0xFFFF || length < 2 || (length & 1)) return false;
        uint32_t kind = oc_kx_jsrkind(table.psd_op);
        // A PC-relative operand in the delay slot of a dispatch counts from
        // a target only the register knows.
        for (int k = 0; dispatchSlot && k < 2; ++k)
            if (ea[k].ea_type == KXEA_DISPPC || ea[k].ea_type == KXEA_PCREL8 || ea[k].ea_type == KXEA_PCREL12)
                return false;
        dispatchSlot = false;
        // A dispatch through one of the compiler's jump tables keeps its
        // table, base and targets in its block; any other BSRF or BRAF
        // counts from its own place to a target only its register knows.
        CAJumpTable found;
        if ((kind & (JSR_BSRF | JSR_BRAF | JSR_JMP)) &&
            jumpTableAt(cx.tables, code, s->sub_opt_offinftopp, info.size, before, at, found)) {
            for (uint32_t t : found.targets) info.refs.push_back({at, t, 0});
            tables.push_back(std::move(found));
            dispatchSlot = true;
        } else if (kind & (JSR_BSRF | JSR_BRAF)) {
            return false;
        }
        bool resolved = table.psd_rel_posp == 0;
        bool delayed = false;
        uint32_t target = 0;
        for (int k = 0; k < 2; ++k) {
            if (ea[k].ea_type == KXEA_PCREL8 || ea[k].ea_type == KXEA_PCREL12) {
                if (!resolved) continue;
                target = at + 4 + static_cast<uint32_t>(ea[k].ea_const * 2);
                if (target >= info.size) return false;
                bool call = ea[k].ea_type == KXEA_PCREL12 && callBySymbol(q, at, target, s->sub_opt_obsecsub_posp);
                info.refs.push_back({at, target, static_cast<uint8_t>(ea[k].ea_type == KXEA_PCREL8 ? 8 : 12), 0, call});
                delayed = (kind & (JSR_BSR | JSR_BRA | JSR_BTS | JSR_BFS)) != 0;
            } else if (ea[k].ea_type == KXEA_DISPPC) {
                info.wordAligned.push_back(at);
                if (!resolved) continue;
                uint16_t op = oc_readCodeHalf(cx.tables, code, at);
                uint32_t base = slot ? slotTarget + 2 : at + 4;
                uint32_t literal = (op & 0xF000) == 0x9000 ? base + static_cast<uint32_t>(ea[k].ea_const & 0xFF) * 2
                                                           : (base & ~3u) + static_cast<uint32_t>(ea[k].ea_const & 0xFF) * 4;
                if (literal >= info.size) return false;
                // A load in a delay slot counts from the branch's target: it
                // stays with its pool, as does any other PC-relative operand
                // the records do not name as a load of that literal.
                uint8_t width = (op & 0xF000) == 0x9000 ? 2 : (op & 0xF000) == 0xD000 ? 4 : 0;
                bool named = false;
                for (const OFFINF_KX* p = q; width && p && p->secoffset == at; p = p->next)
                    if (!(p->off_inf & DEL_ON) && (p->off_inst_kind & INST_MOV) && p->off_infptr) {
                        const auto* m = static_cast<const MOVINF*>(p->off_infptr);
                        named = m->mov_litroffp && m->mov_litroffp->secoffset == literal &&
                                (m->mov_kind ? 4 : 2) == width && m->mov_disp == (ea[k].ea_const & 0xFF);
                    }
                info.refs.push_back({at, literal, 0, static_cast<uint8_t>(slot || !named ? 0 : width)});
                if (slot) info.refs.push_back({at, slotTarget, 0});
            }
        }
        slot = delayed;
        slotTarget = target;
        before[2] = before[1];
        before[1] = before[0];
        before[0] = at;
        at += length;
    }
    return true;
}

// The blocks of a piece, once; the piece is not movable when it has none,
// when two functions share a place or one of them has a jump table.
CAPieceInfo& infoOf(const OTPassContext& cx, const RARNG_SUB* r) {
    auto& pieces = cx.cache.placement.pieces;
    auto it = pieces.find(r);
    if (it != pieces.end()) return it->second;
    CAPieceInfo& info = pieces[r];
    const OBLinkModel* model = cx.tables.m_model;
    if (!model || !ca_kx_target(cx) || !describe(cx, r, info)) return info;
    std::vector<RARNGFNCINF*> members = membersOf(cx, r);
    for (RARNGFNCINF* f : members) {
        // A literal record travels in the block of the function in front.
        if (f->inf & RARNGFNC_LITRTBL) continue;
        const PFUNC_OPT* pf = functionOptOf(f);
        if (pf && pf->jmptbl_topp) return info;
        if (f->rarngfnc_org_offset >= info.size) return info;
        info.blocks.push_back({f, f->rarngfnc_org_offset, 0, 2, f->rarngfnc_org_offset, 0});
    }
    if (info.blocks.empty()) return info;
    std::sort(info.blocks.begin(), info.blocks.end(),
              [](const CABlock& a, const CABlock& b) { return a.start < b.start; });
    uint32_t pieceAlign = r->rang_sub_aln < 4 ? 4 : r->rang_sub_aln;
    for (size_t k = 0; k < info.blocks.size(); ++k) {
        CABlock& b = info.blocks[k];
        b.end = k + 1 < info.blocks.size() ? info.blocks[k + 1].start : info.size;
        if (b.end == b.start) return info;
        for (uint32_t w : info.wordAligned)
            if (w >= b.start && w < b.end) b.align = std::max<uint32_t>(b.align, 4);
        for (uint32_t w : info.fills)
            if (w >= b.start && w < b.end) b.align = std::max(b.align, pieceAlign);
    }
    info.prefix = info.blocks.front().start;
    info.movable = true;
    return info;
}

// Which block holds an offset (null for the code in front of the first
// function and for offsets outside the code).
const CABlock* blockAt(const CAPieceInfo& info, uint32_t offset) {
    auto it = std::upper_bound(info.blocks.begin(), info.blocks.end(), offset,
                               [](uint32_t v, const CABlock& b) { return v < b.start; });
    if (it == info.blocks.begin()) return nullptr;
    --it;
    return offset < it->end ? &*it : nullptr;
}

uint32_t mapOffset(const CAPieceInfo& info, uint32_t offset) {
    const CABlock* b = blockAt(info, offset);
    return b ? offset - b->start + b->at : offset;
}

// The blocks of the piece in the current arrangement.
std::vector<CABlock*> blocksInOrder(const OTPassContext& cx, const RARNG_SUB* r, CAPieceInfo& info) {
    std::unordered_map<const RARNGFNCINF*, CABlock*> of;
    for (CABlock& b : info.blocks) of[b.function] = &b;
    std::vector<CABlock*> out;
    for (RARNGFNCINF* f : membersOf(cx, r)) {
        auto it = of.find(f);
        if (it != of.end()) out.push_back(it->second);
    }
    return out;
}

namespace {
// The fill a block needs in front of it at an offset to keep its place
// modulo its alignment.
uint32_t frontFill(const CABlock& b, uint32_t at) {
    const int64_t off = (int64_t{b.start} - at) % b.align;
    return static_cast<uint32_t>(off < 0 ? off + b.align : off);
}
}  // namespace

// Gives each block of the piece its place in the current arrangement, with
// no copies behind any.  A block that would come off its alignment gets the
// fill in front of it, laid as room behind the block in front (written as
// no-operation words, as the pass writes any fill), so that its code and its
// pool keep their alignment; the piece grows by the fill (in a link with
// debugging information the function in front grows by it there, as its
// entry, line rows and frame do).  The end of the last block is returned.
uint32_t placeBlocks(const OTPassContext& cx, const RARNG_SUB* r, CAPieceInfo& info) {
    uint32_t running = info.prefix;
    CABlock* front = nullptr;
    for (CABlock* b : blocksInOrder(cx, r, info)) {
        b->extra = 0;
        if (const uint32_t gap = frontFill(*b, running); gap && front) {
            front->extra += gap;
            running += gap;
        }
        b->at = running;
        running += b->end - b->start;
        front = b;
    }
    return running;
}

namespace {
// Whether a copy of a literal lies apart from it (in the room behind a
// block) where the records now stand, not on the literal.  The literal is
// the innermost record holding it: a literal record, or the function whose
// own pool holds it.
bool laidApart(const std::vector<RARNGFNCINF*>& members, const RARNGFNCINF* f) {
    if (!(f->inf & RARNGFNC_CPLITR)) return false;
    const RARNGFNCINF* literal = nullptr;
    for (const RARNGFNCINF* l : members)
        if (!(l->inf & RARNGFNC_CPLITR) && l->rarngfnc_org_offset <= f->rarngfnc_org_offset &&
            f->rarngfnc_org_offset < l->rarngfnc_org_offset + l->rarngfnc_size &&
            (!literal || l->rarngfnc_org_offset > literal->rarngfnc_org_offset))
            literal = l;
    return literal &&
           f->rarngfnc_offset != literal->rarngfnc_offset + (f->rarngfnc_org_offset - literal->rarngfnc_org_offset);
}
}  // namespace

// The records of a piece at their places in the current arrangement: each
// block's function, and each literal record where its block took it.
void setOffsets(const OTPassContext& cx, const RARNG_SUB* r, const CAPieceInfo& info) {
    const std::vector<RARNGFNCINF*> members = membersOf(cx, r);
    // A copy of a literal standing on the literal goes with it; one laid
    // apart stays where it lies.
    std::vector<const RARNGFNCINF*> apart;
    for (const RARNGFNCINF* f : members)
        if (laidApart(members, f)) apart.push_back(f);
    for (const CABlock& b : info.blocks) b.function->rarngfnc_offset = r->rang_sub_off + b.at;
    for (RARNGFNCINF* f : members)
        if ((f->inf & RARNGFNC_LITRTBL) && std::find(apart.begin(), apart.end(), f) == apart.end())
            f->rarngfnc_offset = r->rang_sub_off + mapOffset(info, f->rarngfnc_org_offset);
}

bool moved(const CAPieceInfo& info) {
    for (const CABlock& b : info.blocks)
        if (b.at != b.start) return true;
    return false;
}

std::vector<CAGrownPiece> grownPieces(const OTPassContext& cx, const RARNG_SCT* t) {
    std::vector<CAGrownPiece> out;
    for (const RARNG_SUB* x = t->rangsub_tblp; x; x = x->sub_nexttblp) {
        auto it = cx.cache.placement.pieces.find(x);
        if (it == cx.cache.placement.pieces.end() || !it->second.movable || !moved(it->second)) continue;
        CAInsidePlan plan;
        if (placementFits(cx, x, true, &plan) && plan.grow > 0) out.push_back({x, plan.grow});
    }
    return out;
}

// Whether a literal load at an address reaches a literal at another: the
// literal behind the load's base (rounded down to a word for a long
// load), on its width, within the 8-bit field.
bool literalReaches(int64_t load, int64_t literal, uint8_t unit) {
    int64_t base = load + 4;
    if (unit == 4) base &= ~int64_t{3};
    int64_t d = literal - base;
    return d >= 0 && d % unit == 0 && d / unit <= 255;
}

bool branchReaches(int64_t d, bool far) { return far ? d >= -4096 && d <= 4094 : d >= -256 && d <= 254; }

namespace {
// Whether the trailing-alignment step would delete, move or make a record
// for a function (decided on the ranges as they lie before the move: the
// blocks keep each run of a function and its literal tables together).
bool alignStepActs(RARNGFNCINF* e) {
    const SYM_OPT* o = oc_findSymOpt(OBSymbolList::at(e->symtbl_posp));
    if (!o || o->aligndata == 0) return false;
    RARNGFNCINF* out = nullptr;
    if (ca_update_Own_examines_INST_ALIGN(e) == 0) {
        if (ca_check_following_ltr(e) == 1) return false;
        const int s = ca_search_next_INST_ALIGN(e->rarngfnc_rarngsub_tblp, e, caGetNextFnc(e), &out);
        return s == 0 || s == 2;
    }
    return ca_search_next_INST_ALIGN(e->rarngfnc_rarngsub_tblp, e, caGetNextFnc(e), &out) != 0;
}

// The fill in front of a literal table once the update kept its gap
// literal with it (keepGapLiterals): 2 where the gap literal went with the
// table, directly in front, else the gap the arrangement reckoned.
uint32_t keptGap(const CAPieceInfo& info, const RARNGFNCINF* f) {
    return gapLiteralKept(info, f, mapOffset(info, f->rarngfnc_org_offset)) ? 2 : f->rarngfnc_fwd_gap_size;
}

template <class T, class Next, class Visit>
void eachInRange(const CASTOSEINF& range, Next next, Visit visit) {
    for (T* q = static_cast<T*>(range.pTop); q; q = next(q)) {
        visit(q, q == range.pEnd);
        if (q == range.pEnd) return;
    }
}

// A member of a rearranged piece while its layout is checked: its own
// ranges of the piece's chains (as the update's range step stores them),
// and what the check lends it and gives back.
struct CAHeldMember {
    RARNGFNCINF* f;
    void* ranges;
    uint32_t offset;
    uint32_t gap;
    int64_t shift;
    bool apart;  // a copy laid apart from its literal
    bool ranged;
    CASTOINF own{};
    CASTOSEINF off{}, jsr{}, mov{}, ltr{};
};
}  // namespace

// Whether the records' update takes a piece rearranged inside itself in
// its blocks' layout: each record of the piece lies in the range of one of
// its functions (the cut releases any other) and moves as far as its
// block, each alignment record among them keeps its fill at its new place,
// each literal table finds the fill in front of it as the update keeps it,
// each literal of a function's own pool moves with the record in front of
// it, every branch the update does not write anew reaches a place its move
// shifts as far as its own, and the trailing-alignment step finds nothing
// to do.  The piece has one record set whose offsets count from the piece.
bool pipelineTakes(const OTPassContext& cx, const RARNG_SUB* r, const CAPieceInfo& info) {
    SCT_SUB_OPT* s = r->sct_sub_opt;
    if (!s || s->sub_opt_nexttblp || r->rang_org_obs_off != 0) return false;
    const OBSectionSub* piece = SUB_AT(r->sub_newpos);
    const uint32_t align = piece && piece->m_align ? piece->m_align : 1;
    auto shiftAt = [&info](uint32_t at) { return int64_t{mapOffset(info, at)} - at; };
    const std::vector<RARNGFNCINF*> members = membersOf(cx, r);
    std::vector<CAHeldMember> held;
    for (RARNGFNCINF* f : members)
        held.push_back(
            {f, f->rarngfnc_stotblp, f->rarngfnc_offset, f->rarngfnc_fwd_gap_size, 0, laidApart(members, f), false});
    // Each member is lent its new offset in the piece, the gap the update
    // keeps in front of it and its ranges; the ranges are reckoned on the
    // offsets before the move.  What is lent goes back however the check
    // ends (an internal error of a step it asks ends the run).
    struct GiveBack {
        const std::vector<CAHeldMember>& held;
        ~GiveBack() {
            for (const CAHeldMember& m : held) {
                m.f->rarngfnc_stotblp = m.ranges;
                m.f->rarngfnc_offset = m.offset;
                m.f->rarngfnc_fwd_gap_size = m.gap;
            }
        }
    } giveBack{held};
    for (CAHeldMember& m : held) {
        RARNGFNCINF* f = m.f;
        const uint32_t at = mapOffset(info, f->rarngfnc_org_offset);
        m.shift = m.apart ? int64_t{f->rarngfnc_offset - r->rang_sub_off} - f->rarngfnc_org_offset
                          : int64_t{at} - f->rarngfnc_org_offset;
        f->rarngfnc_offset = static_cast<uint32_t>(f->rarngfnc_org_offset + m.shift);
        f->rarngfnc_fwd_gap_size = keptGap(info, f);
        m.ranged = ca_takes_part(cx, f) && (f->inf & RARNGFNC_OBJ_C);
        if (!m.ranged) continue;
        if (const CASTOINF* t = ca_ranges_of(f)) m.own.pSconst = t->pSconst;
        m.own.pOff = &m.off;
        m.own.pJsr = &m.jsr;
        m.own.pMov = &m.mov;
        m.own.pLtr = &m.ltr;
        m.own.ulStartOff = f->rarngfnc_org_offset;
        m.own.ulEndOff = f->rarngfnc_org_offset + f->rarngfnc_size;
        f->rarngfnc_stotblp = &m.own;
    }
    for (CAHeldMember& m : held)
        if (m.ranged)
            for (uint8_t kind = 2; kind <= 5; ++kind)
                ca_sto_staend_offinf(kind, m.f, s, m.own.ulStartOff, m.own.ulEndOff);
    std::unordered_set<const void*> ranged;
    for (const CAHeldMember& m : held) {
        const RARNGFNCINF* f = m.f;
        // A copy laid apart from its literal (in the room behind the
        // block of its load) gets its records from the literal steps.
        if (m.apart) continue;
        if (f->inf & RARNGFNC_LTR_MDL) {
            // Its literal (and the record in front of it) are rebased
            // with it.
            if (f->rarngfnc_org_offset >= 2 && m.shift != shiftAt(f->rarngfnc_org_offset - 2)) return false;
            continue;
        }
        if (ca_literal_table(f)) {
            // The gap step must find the fill in front of it as it is.
            const OFFINF_KX* g = f->gapp;
            if (!g && f->rarngfnc_fwd_gap_size != 0) return false;
            if (g && (g->off_inst_kind & INST_LITR) && f->rarngfnc_fwd_gap_size != 2) return false;
        }
        if (!m.ranged) continue;
        bool same = true;
        auto take = [&](const void* q, uint32_t at) {
            ranged.insert(q);
            same = same && shiftAt(at) == m.shift;
        };
        eachInRange<OFFINF_KX>(
            m.off, [](OFFINF_KX* q) { return q->next; },
            [&](OFFINF_KX* q, bool last) {
                take(q, q->secoffset);
                // An alignment record keeps its fill at its new place.
                if (q->off_inst_kind & INST_ALIGN)
                    same = same && ca_align_fill_at(f, static_cast<uint32_t>(q->secoffset + m.shift),
                                                    last || !q->next, align) == q->off_skip;
            });
        eachInRange<MOVINF>(
            m.mov, [](MOVINF* q) { return q->mov_nexttblp; }, [&](MOVINF* q, bool) { take(q, q->mov_secoffset); });
        eachInRange<JSRINF>(
            m.jsr, [](JSRINF* q) { return q->jsr_nexttblp; }, [&](JSRINF* q, bool) { take(q, q->jsr_secoffset); });
        eachInRange<LITRINF>(
            m.ltr, [](LITRINF* q) { return q->litr_nexttblp; },
            [&](LITRINF* q, bool) { take(q, q->litr_secoffset); });
        if (!same) return false;
    }
    // No record lies outside every range: the cut would release it.
    for (const OFFINF_KX* q = s->sub_opt_offinftopp; q; q = q->next)
        if (!ranged.count(q)) return false;
    for (auto* q = static_cast<const MOVINF*>(s->sub_opt_movtopp); q; q = q->mov_nexttblp)
        if (!ranged.count(q)) return false;
    for (auto* q = static_cast<const JSRINF*>(s->sub_opt_jsrtopp); q; q = q->jsr_nexttblp)
        if (!ranged.count(q)) return false;
    for (auto* q = static_cast<const LITRINF*>(s->sub_opt_litrtopp); q; q = q->litr_nexttblp)
        if (!ranged.count(q)) return false;
    // The displacement step gives only a BSR or BRA naming a symbol its
    // displacement: every other branch that reaches by its displacement
    // must reach a place its move shifts as far as its own (the branch
    // records without call information the caller refused).
    for (const OFFINF_KX* q = s->sub_opt_offinftopp; q; q = q->next) {
        const auto* j = (q->off_inst_kind & INST_JSR) ? static_cast<const JSRINF*>(q->off_infptr) : nullptr;
        if (!j) continue;
        const uint32_t kind = j->jsr_kind & ~uint32_t{JSR_FUNCTION_CALL};
        const bool relative = kind & (JSR_BT | JSR_BF | JSR_BTS | JSR_BFS | JSR_BSR | JSR_BRA);
        const bool stepWrites = (kind == JSR_BSR || kind == JSR_BRA) && j->jsr_symtbl_posp;
        if (!relative || stepWrites) continue;
        const int64_t target = int64_t{q->secoffset} + 4 + 2 * int64_t{j->jsr_disp};
        if (target < 0 || shiftAt(static_cast<uint32_t>(target)) != shiftAt(q->secoffset)) return false;
    }
    // The trailing-alignment step finds nothing to do, on the offsets
    // before the move.
    for (const CAHeldMember& m : held) m.f->rarngfnc_offset = m.f->rarngfnc_org_offset;
    for (const CAHeldMember& m : held)
        if (!ca_literal_table(m.f) && ca_takes_part(cx, m.f) && (!m.f->symtbl_posp || alignStepActs(m.f)))
            return false;
    return true;
}

// Whether the records of a piece rearranged inside itself account for the
// whole of its code in the blocks' layout, so that the update writes it
// record by record (recordLayout): each record where its block puts it, a
// copy the literal steps laid apart where it lies, and each copy of the
// plan a copy record in the room behind its block, as the update ties them
// (tieInsideCopies: the copy record the literal steps made of the literal
// for the load's function where there is one, else a new one).
bool recordsWrite(const OTPassContext& cx, const RARNG_SUB* r, const CAPieceInfo& info, const CAInsidePlan& plan) {
    const OBSectionSub* p = pieceOf(r);
    const OBObject* code = p ? p->m_object : nullptr;
    if (!code || code->getSize() < info.size) return false;
    std::vector<uint8_t> before(info.size);
    code->getAt(0, before.data(), info.size);
    const std::vector<RARNGFNCINF*> members = membersOf(cx, r);
    std::unordered_map<const RARNGFNCINF*, uint32_t> tied;  // the copy records the plan's copies take, and where
    std::unordered_set<const RARNGFNCINF*> taken;           // the same records
    std::vector<CARecordPlace> made;                        // the copies no copy record stands for yet
    std::unordered_set<uint32_t> laid;
    for (const CALiteralCopy& c : plan.copies) {
        if (!laid.insert(c.at).second) continue;  // another load the copy serves
        const CABlock* host = blockAt(info, c.load);
        if (RARNGFNCINF* copy = madeCopyRecord(members, host ? host->function : nullptr, c, taken)) {
            tied[copy] = c.at;
            taken.insert(copy);
        } else
            made.push_back({nullptr, c.literal, c.width, c.at, true});
    }
    std::vector<CARecordPlace> places;
    for (RARNGFNCINF* f : members) {
        const bool copy = (f->inf & RARNGFNC_CPLITR) != 0;
        const uint32_t at = mapOffset(info, f->rarngfnc_org_offset);
        uint32_t place = laidApart(members, f) ? f->rarngfnc_offset - r->rang_sub_off : at;
        if (auto it = tied.find(f); it != tied.end()) place = it->second;
        places.push_back({f, f->rarngfnc_org_offset, f->rarngfnc_size, place, copy});
    }
    places.insert(places.end(), made.begin(), made.end());
    CARecordLayout layout;
    return recordLayout(cx.tables, info, places, before, layout);
}

bool layOutInsideCopies(const OTPassContext& cx, const RARNG_SUB* r, CAPieceInfo& info,
                        const std::vector<const CARef*>& loads, CAInsidePlan& plan);
bool insideMoveFits(const OTPassContext& cx, const RARNG_SUB* r, const CAPieceInfo& info, uint32_t grow);

// The trial placement: every block where its alignment allows, every
// displacement between blocks in reach (and every branch but a BSR or BRA
// naming its target's symbol to a place its move shifts as far as its own),
// every reference that must stay inside its block inside it, and the
// relocations of the piece in reach; and a layout that moves its blocks
// only where the records' update takes it (pipelineTakes), the update's one
// way of writing it.
// With copies, a load that does not reach its literal gets a copy of it
// behind the last block of its function's group; the blocks behind the copy
// and the pieces behind the piece move on (planned into made when given).
bool placementFits(const OTPassContext& cx, const RARNG_SUB* r, bool copies, CAInsidePlan* made) {
    CAPieceInfo& info = infoOf(cx, r);
    if (!info.movable) return false;
    // The update writes the records of a piece rearranged inside itself
    // where they stand, in the piece that held them, and the displacement
    // of each call from its call information.
    if (!r->sub_pos || r->sub_pos != r->sub_newpos) return false;
    for (const OFFINF_KX* q = r->sct_sub_opt->sub_opt_offinftopp; q; q = q->next)
        if ((q->off_inst_kind & INST_JSR) && !q->off_infptr) return false;
    const uint32_t laid = placeBlocks(cx, r, info);
    const OBSectionSub* p = pieceOf(r);
    const int64_t base = int64_t(p->m_owner ? p->m_owner->m_address : 0) + p->m_address;
    // The loads that get copies only grow in number: each round lays the
    // copies out anew and looks again at every load.
    std::vector<const CARef*> far;
    CAInsidePlan plan;
    plan.grow = laid - info.size;
    for (;;) {
        oc_poll();
        for (const CABlock& b : info.blocks)
            if ((b.at - b.start) % b.align) return false;
        size_t had = far.size();
        for (const CARef& ref : info.refs) {
            const CABlock* from = blockAt(info, ref.at);
            const CABlock* to = blockAt(info, ref.target);
            if (from == to) continue;
            if (ref.load) {
                // A load parted from its pool gets its displacement written
                // anew, to its literal or to its copy (which the layout of
                // the copies found in reach).
                if (std::find(far.begin(), far.end(), &ref) != far.end()) continue;
                if (!literalReaches(base + mapOffset(info, ref.at), base + mapOffset(info, ref.target), ref.load)) {
                    if (!copies) return false;
                    far.push_back(&ref);
                }
                continue;
            }
            if (ref.width == 0) return false;
            // The update writes anew only the displacement of a BSR or BRA
            // that names its target's symbol (the record pipeline's
            // displacement step); any other branch keeps its field, so it
            // must reach a place the move shifts as far as its own.
            auto shift = [](const CABlock* b) { return b ? int64_t{b->at} - b->start : 0; };
            if (!ref.call && shift(from) != shift(to)) return false;
            int64_t d = (static_cast<int64_t>(mapOffset(info, ref.target)) - mapOffset(info, ref.at) - 4) / 2;
            int64_t reach = ref.width == 8 ? 128 : 2048;
            if (d < -reach || d >= reach) return false;
        }
        if (far.size() == had) break;
        if (!layOutInsideCopies(cx, r, info, far, plan)) return false;
    }
    if (!insideMoveFits(cx, r, info, plan.grow)) return false;
    // The update writes the piece by the records' own steps alone.
    if (moved(info) && (!pipelineTakes(cx, r, info) || !recordsWrite(cx, r, info, plan))) return false;
    if (made) *made = plan;
    return true;
}

// --- Moves of whole pieces.  A group that is all of one or more compiled
// pieces of a section (each piece undivided, every record of it in the
// group) may go next to a group of another piece of the section when that
// group ends (or begins) its own piece: the pieces are laid out again in the
// new order on their alignments, within the section's old extent, and every
// PC-relative field between pieces must stay in reach.  The code of a piece
// does not change; its new place is written into the link's pieces by the
// update.

// The places of pieces in an order: each on its alignment behind the one in
// front, as the link lays them out.
std::vector<uint32_t> layOut(uint32_t start, const std::vector<OBSectionSub*>& pieces) {
    std::vector<uint32_t> at;
    uint64_t a = start;
    for (const OBSectionSub* p : pieces) {
        if (p->m_align > 1 && p->m_size > 0) a = (a + p->m_align - 1) / p->m_align * p->m_align;
        at.push_back(static_cast<uint32_t>(a));
        a += p->m_size;
    }
    return at;
}

uint32_t endOf(const std::vector<OBSectionSub*>& pieces, const std::vector<uint32_t>& at) {
    return pieces.empty() ? 0 : at.back() + pieces.back()->m_size;
}

// The order of a section's pieces, once; not usable when the link's own
// layout of them cannot be made again (absolute pieces, ROM or RAM copies,
// pieces out of address order).
CASectionOrder& orderOf(const OTPassContext& cx, const RARNG_SCT* t) {
    auto& orders = cx.cache.placement.orders;
    auto it = orders.find(t);
    if (it != orders.end()) return it->second;
    CASectionOrder& o = orders[t];
    const OBSection* section = t->sct_clp;
    if (!section || section->m_absolute || section->m_romLink == 0xFFFFFFFEu) return o;
    for (CMPosition q = section->m_pieces.getHeadPosition(); q; q = q->m_next) {
        auto* p = static_cast<OBSectionSub*>(q->m_data);
        if (!p || p->m_absolute || p->m_romLink == 0xFFFFFFFEu) return o;
        if (!o.pieces.empty() && p->m_address < o.places.back()) return o;
        o.pieces.push_back(p);
        o.places.push_back(p->m_address);
    }
    if (o.pieces.empty()) return o;
    o.start = o.places.front();
    if (layOut(o.start, o.pieces) != o.places) return o;
    o.end = endOf(o.pieces, o.places);
    o.usable = true;
    return o;
}

size_t indexIn(const CASectionOrder& o, const OBSectionSub* p) {
    for (size_t k = 0; k < o.pieces.size(); ++k)
        if (o.pieces[k] == p) return k;
    return o.pieces.size();
}

// The pieces a group is all of, in their order; empty when it is not all of
// whole, undivided compiled pieces that follow one another.
std::vector<size_t> wholePiecesOf(const OTPassContext& cx, const RARNGMNGINF* g, const RARNG_SCT* t,
                                  const CASectionOrder& o) {
    std::vector<size_t> out;
    if (!g->rarngfnctblp || (g->inf & RARNGMNG_MOVE_NG)) return {};
    std::vector<const RARNG_SUB*> records;
    for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
        const RARNG_SUB* r = f->rarngfnc_rarngsub_tblp;
        if (!r || r->sub_rarngsct != t || (f->inf & (RARNGFNC_NOT_MOVE | RARNGFNC_ABS))) return {};
        if (std::find(records.begin(), records.end(), r) == records.end()) records.push_back(r);
    }
    for (const RARNG_SUB* r : records) {
        // A piece that holds several units' code goes whole only with the
        // records of all its units, each unit's code where it lies in it.
        const bool divided = (r->rang_sub_inf & RANG_SUB_DIVIDE) != 0;
        if (!r->sct_sub_opt || (r->rang_sub_inf & RANG_SUB_NO_DIVIDE) ||
            (!divided && (r->rang_sub_inf & RANG_SUB_RELNEW)))
            return {};
        for (const RARNG_SUB* x = t->rangsub_tblp; x; x = x->sub_nexttblp)
            if (x != r && x->sub_pos == r->sub_pos &&
                (!divided || !(x->rang_sub_inf & RANG_SUB_DIVIDE) ||
                 std::find(records.begin(), records.end(), x) == records.end()))
                return {};
        for (const RARNGFNCINF* f : membersOf(cx, r))
            if (f->rarngfnc_mngp != g) return {};
        size_t k = indexIn(o, pieceOf(r));
        if (k == o.pieces.size()) return {};
        out.push_back(k);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    for (size_t k = 1; k < out.size(); ++k)
        if (out[k] != out[k - 1] + 1) return {};
    return out;
}

// A PC-relative field of the KX relocation types and its reach: the lowest
// and highest displacement from its base, the unit it counts in, and whether
// the base is rounded down to a word.
struct CAReach {
    int64_t low, high, unit;
    bool word;
};

bool reachOf(uint8_t type, CAReach& r) {
    switch (type) {
        case 3: case 67: r = {-256, 254, 2, false}; return true;     // 8-bit branch
        case 4: case 68: r = {-4096, 4094, 2, false}; return true;   // 12-bit branch
        case 5: case 69: r = {0, 1020, 4, true}; return true;        // long literal load
        case 6: case 70: r = {0, 510, 2, false}; return true;        // word literal load
        default: return false;
    }
}

// The place of a piece in its section's order as the moves so far left it.
uint32_t committedPlace(const std::unordered_map<const RARNG_SCT*, CASectionOrder>& orders, const OBSectionSub* p) {
    for (const auto& entry : orders)
        if (entry.first->sct_clp == p->m_owner && entry.second.usable && entry.second.moved) {
            size_t k = indexIn(entry.second, p);
            if (k < entry.second.pieces.size()) return entry.second.places[k];
        }
    return p->m_address;
}

bool placeOf(const CATrialPlaces& t, const OBSectionSub* p, uint32_t offset, int64_t& before, int64_t& after) {
    if (!p || !p->m_owner) return false;
    int64_t base = p->m_owner->m_address;
    auto c = t.cut.find(p);
    if (c != t.cut.end()) {
        const CASegmentPlace* at = &c->second.front();
        for (const CASegmentPlace& s : c->second)
            if (offset >= s.lo) at = &s;
        before = base + at->before;
        after = base + at->after;
        return true;
    }
    auto it = t.places.find(p);
    if (it == t.places.end()) {
        before = after = base + committedPlace(t.committed, p);
        return true;
    }
    before = base + it->second.first;
    after = base + it->second.second;
    return true;
}

// Whether a load at an offset of one piece still reaches its literal at an
// offset of another (or the same) piece in the trial order.
bool loadFits(const CATrialPlaces& t, const OBSectionSub* from, uint32_t at, const OBSectionSub* to,
              uint32_t target, uint8_t unit) {
    int64_t b0 = 0, a0 = 0, b1 = 0, a1 = 0;
    if (!placeOf(t, from, at, b0, a0) || !placeOf(t, to, target, b1, a1)) return false;
    if (a0 == b0 && a1 == b1) return true;
    return literalReaches(a0 + at, a1 + target, unit);
}

// Whether a bsr or bra at an offset of one piece still reaches its target at
// an offset of another (or the same) piece in the trial order.
bool callFits(const CATrialPlaces& t, const OBSectionSub* from, uint32_t at, const OBSectionSub* to,
              uint32_t target) {
    int64_t b0 = 0, a0 = 0, b1 = 0, a1 = 0;
    if (!placeOf(t, from, at, b0, a0) || !placeOf(t, to, target, b1, a1)) return false;
    if (a1 - a0 == b1 - b0) return true;
    return branchReaches((a1 + target) - (a0 + at) - 4, true);
}

// The literal loads and the unit's own calls of one piece that a cut made
// whose literal or target lies in another piece: each must still reach it in
// the trial order.
bool ca_check_disp_kx(const CATrialPlaces& t, const SCT_SUB_OPT* s) {
    for (const OFFINF_KX* r = s->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        if (!(r->off_inf & DEL_ON) && (r->off_inst_kind & INST_JSR) && r->off_infptr && r->secsub_posp) {
            const auto* j = static_cast<const JSRINF*>(r->off_infptr);
            const OBSymbol* x = (j->jsr_kind & (JSR_BSR | JSR_BRA)) && j->jsr_symtbl_posp
                                    ? OBSymbolList::at(oc_definitionOf(j->jsr_symtbl_posp)) : nullptr;
            const OBSectionSub* from = SUB_AT(r->secsub_posp);
            if (x && x->m_piece.get() && x->m_piece.get() != r->secsub_posp && from->m_owner == t.section &&
                !callFits(t, from, r->secoffset, SUB_AT(x->m_piece.get()), x->m_value))
                return false;
        }
        if ((r->off_inf & DEL_ON) || !(r->off_inst_kind & INST_MOV) || !r->off_infptr) continue;
        const auto* m = static_cast<const MOVINF*>(r->off_infptr);
        const OFFINF_KX* l = m->mov_litroffp;
        if (!l || l->secsub_posp == r->secsub_posp || !r->secsub_posp || !l->secsub_posp) continue;
        const OBSectionSub* from = SUB_AT(r->secsub_posp);
        if (from->m_owner != t.section) continue;
        if (!loadFits(t, from, r->secoffset, SUB_AT(l->secsub_posp), l->secoffset, m->mov_kind ? 4 : 2))
            return false;
    }
    return true;
}

// Whether every branch and literal load of the section under trial stays in
// reach: those of the pieces cuts made, by their offset records, and every
// PC-relative field whose distance the trial order changes.
bool ca_check_disp_section(const OTPassContext& cx, const CATrialPlaces& t) {
    for (const SCT_SUB_OPT* s : cx.cache.placement.cutRecords)
        if (!ca_check_disp_kx(t, s)) return false;
    OBRelocationList* list = cx.tables.m_relocations;
    if (!list) return true;
    for (uint32_t i = 0; i < list->getCount(); ++i) {
        oc_poll();
        OBRelocation rel = list->get(i);
        if (rel.dropped() || !rel.piece()) continue;
        uint32_t n = rel.termCount();
        OBRelocationTerm last = rel.term(n - 1);
        CAReach reach{};
        if (!reachOf(last.m_type, reach)) continue;
        const OBSectionSub* from = SUB_AT(rel.piece());
        int64_t p0 = 0, p1 = 0;
        bool placed = placeOf(t, from, rel.offset(), p0, p1);
        // The place of each symbol the expression names, before and after.
        bool same = true, known = placed, named = false;
        int64_t s0 = 0, s1 = 0;
        for (uint32_t k = 0; k < n; ++k) {
            OBRelocationTerm term = rel.term(k);
            const OBSymbol* s = term.m_symbol ? OBSymbolList::at(oc_definitionOf(term.m_symbol)) : nullptr;
            if (!s) continue;
            named = true;
            // A field of a piece that cannot be placed must not name a moved one.
            if (!placed) {
                if (s && s->m_piece.get() && t.moved.count(SUB_AT(s->m_piece.get()))) return false;
                continue;
            }
            // An absolute symbol lies where it is; any other in its piece.
            int64_t a0 = 0, a1 = 0;
            if (!s || (s->m_sectionIndex != SHN_ABS &&
                       (!s->m_piece.get() || !placeOf(t, SUB_AT(s->m_piece.get()), s->m_value, a0, a1)))) {
                known = false;
                break;
            }
            if (a1 - a0 != p1 - p0) same = false;
            if (k == 0) {
                s0 = a0 + s->m_value;
                s1 = a1 + s->m_value;
            }
        }
        if (!placed) continue;
        if (!known) {
            if (p0 == p1) continue;
            return false;
        }
        if (!named && p0 != p1) return false;
        if (same) continue;
        // Only a symbol and an addend can be followed to the new distance.
        if (n != 1 || !rel.term(0).m_symbol) return false;
        const int32_t addend = rel.term(0).m_addend;
        auto fits = [&](int64_t target, int64_t place) {
            int64_t base = place + static_cast<int64_t>(rel.offset()) + 4;
            if (reach.word) base &= ~int64_t{3};
            int64_t d = target + addend - base;
            return d % reach.unit == 0 && d >= reach.low && d <= reach.high;
        };
        if (!fits(s0, p0) || !fits(s1, p1)) return false;
    }
    return true;
}

// Whether a section may end at an offset: within its size, or grown by the
// rest where its start group and memory space leave room.
bool sectionEndFits(const OTPassContext& cx, const RARNG_SCT* t, uint32_t end) {
    return end <= t->sct_size || ca_check_section_growth(cx, int64_t{end} - t->sct_size, t->sct_clp);
}

// A stretch of a piece where a trial lays it: its piece, its offsets in the
// piece and its new place in the section.
struct CATrialStretch {
    const OBSectionSub* piece;
    uint32_t lo, hi;
    uint32_t place;
};

void dumpTrialStretches(const OTPassContext& cx, const RARNG_SCT* t, const std::vector<CATrialStretch>& stretches);

// The order of a section with a run of pieces taken out and put behind
// (behind true) or in front of another piece.
std::vector<OBSectionSub*> reordered(const CASectionOrder& o, const std::vector<size_t>& run, size_t at, bool behind) {
    std::vector<OBSectionSub*> out, moving;
    for (size_t k : run) moving.push_back(o.pieces[k]);
    for (size_t k = 0; k < o.pieces.size(); ++k) {
        bool inRun = std::find(run.begin(), run.end(), k) != run.end();
        if (k == at && !behind) out.insert(out.end(), moving.begin(), moving.end());
        if (!inRun) out.push_back(o.pieces[k]);
        if (k == at && behind) out.insert(out.end(), moving.begin(), moving.end());
    }
    return out;
}

// The trial of a move of a group's whole pieces next to another group (code
// 1, 2: the callee's group in front of or behind the caller's; 4, 8: the
// caller's next to the callee's): the new order of the section, or none.
// The debugging information names the code of a piece by the piece's own
// symbols, so it follows a piece that moves whole.
bool pieceMoveFits(const OTPassContext& cx, int code, RARNGMNGINF* target, RARNGMNGINF* run, const RARNG_SCT* t,
                   std::vector<OBSectionSub*>& order, bool dump) {
    CASectionOrder& o = orderOf(cx, t);
    const OBLinkModel* model = cx.tables.m_model;
    if (!o.usable || o.split || !model || !ca_kx_target(cx)) return false;
    std::vector<size_t> pieces = wholePiecesOf(cx, run, t, o);
    if (pieces.empty()) return false;
    bool behind = code == 2 || code == 8;
    RARNGFNCINF* edge = behind ? ca_last_fnc_of_mng(target) : target->rarngfnctblp;
    if (!edge || !edge->rarngfnc_rarngsub_tblp || edge->rarngfnc_rarngsub_tblp->sub_rarngsct != t) return false;
    // The group must end (begin) its piece, so that no piece is cut.
    const RARNGFNCINF* beyond = behind ? caGetNextFnc(edge) : caGetPrevFnc(edge);
    if (beyond && beyond->rarngfnc_rarngsub_tblp == edge->rarngfnc_rarngsub_tblp) return false;
    const RARNG_SUB* er = edge->rarngfnc_rarngsub_tblp;
    if (er->rang_sub_inf & (RANG_SUB_DIVIDE | RANG_SUB_RELNEW)) return false;
    for (const RARNG_SUB* x = t->rangsub_tblp; x; x = x->sub_nexttblp)
        if (x != er && x->sub_pos == er->sub_pos) return false;
    size_t at = indexIn(o, pieceOf(er));
    if (at == o.pieces.size() || std::find(pieces.begin(), pieces.end(), at) != pieces.end()) return false;
    order = reordered(o, pieces, at, behind);
    if (order == o.pieces) return false;
    std::vector<uint32_t> places = layOut(o.start, order);
    if (dump) {
        std::vector<CATrialStretch> stretches;
        for (size_t k = 0; k < order.size(); ++k) stretches.push_back({order[k], 0, order[k]->m_size, places[k]});
        dumpTrialStretches(cx, t, stretches);
    }
    if (places.front() != o.start || endOf(order, places) > o.end) return false;
    CATrialPlaces trial{t->sct_clp, {}, {}, {}, cx.cache.placement.orders};
    for (size_t k = 0; k < order.size(); ++k) {
        size_t was = indexIn(o, order[k]);
        trial.places[order[k]] = {o.places[was], places[k]};
        if (o.places[was] == places[k]) continue;
        // A piece that no pass may change keeps its place.
        for (const SCT_SUB_OPT* s = oc_subOptHead(order[k]); s; s = s->sub_opt_nexttblp)
            if (s->sub_opt_inf & (SUBINF_FORBID | SUBINF_ABSOLUTE_ACCESS | SUBINF_ORIGIN)) return false;
        trial.moved.insert(order[k]);
    }
    return ca_check_disp_section(cx, trial);
}

// Carries out a move of whole pieces on the tables: the section's new order
// and the pieces' and their records' offsets.
void commitPieceOrder(const OTPassContext& cx, const RARNG_SCT* t, const std::vector<OBSectionSub*>& order) {
    CASectionOrder& o = orderOf(cx, t);
    std::vector<uint32_t> places = layOut(o.start, order);
    o.pieces = order;
    o.places = places;
    o.moved = true;
    // A section that the new order makes longer grows, and the sections
    // behind it in its start group move on.
    const uint32_t end = endOf(order, places);
    if (end > o.end) o.end = end;
    // One whose end the dropped literals bring forward shrinks, when its
    // pieces ended it.
    if (OBSection* section = t->sct_clp; section && end < o.end && o.end == t->sct_size) {
        CMPosition unit = nullptr;
        for (const OBSectionSub* p : order)
            if (const SCT_SUB_OPT* x = oc_subOptHead(p); x && !unit) unit = x->sub_opt_objfil_posp;
        oc_adjust_section(cx, unit, section, 1, o.end - end);
        o.end = end;
        for (RARNG_SCT* x = cx.cache.sections; x; x = x->sct_nexttblp)
            if (x->sct_clp) {
                x->sct_addr = x->sct_clp->m_address;
                x->sct_size = x->sct_clp->m_size;
            }
    }
    if (OBSection* section = t->sct_clp; section && end > t->sct_size) {
        CMPosition unit = nullptr;
        for (const OBSectionSub* p : order)
            if (const SCT_SUB_OPT* x = oc_subOptHead(p); x && !unit) unit = x->sub_opt_objfil_posp;
        oc_adjust_section(cx, unit, section, 0, end - t->sct_size);
        for (RARNG_SCT* x = cx.cache.sections; x; x = x->sct_nexttblp)
            if (x->sct_clp) {
                x->sct_addr = x->sct_clp->m_address;
                x->sct_size = x->sct_clp->m_size;
            }
    }
    // Each record of a piece moves with it; a unit's record of a piece of
    // several units' code keeps its place inside it.
    for (RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp) {
        size_t k = indexIn(o, pieceOf(r));
        const uint32_t inside = (r->rang_sub_inf & RANG_SUB_RELNEW) ? r->rang_org_obs_off : 0;
        if (k == o.pieces.size() || r->rang_sub_off == places[k] + inside) continue;
        uint32_t delta = places[k] + inside - r->rang_sub_off;
        for (RARNGFNCINF* f : membersOf(cx, r)) f->rarngfnc_offset += delta;
        r->rang_sub_off = places[k] + inside;
    }
}

// --- Moves that cut pieces.  When the moved group is a run of blocks inside
// a compiled piece, or the group it goes next to ends (begins) inside its
// piece, the pieces are cut at those block boundaries: each stretch becomes
// a piece of its own, of the same unit and section, and the stretches are
// then laid out as whole pieces are.  A cut is made only where no
// displacement the assembler resolved crosses it, where no relocation names
// the piece's section symbol and where each stretch lies on the alignment its
// code needs, so that cutting alone moves no byte.  A literal load that a cut
// parts from its literal gets a copy of the literal behind its own stretch
// where one may be made; the section may grow by the copies.

// The record of a section's piece.
RARNG_SUB* recordOf(const RARNG_SCT* t, const OBSectionSub* p) {
    for (RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp)
        if (pieceOf(r) == p) return r;
    return nullptr;
}

// Whether a piece may be cut: its blocks known and in their old places, and
// no record kind of it that a cut would have to divide beyond those the cut
// divides.
bool cuttable(const OTPassContext& cx, const RARNG_SUB* r) {
    if (!r || (r->rang_sub_inf & (RANG_SUB_DIVIDE | RANG_SUB_RELNEW | RANG_SUB_NO_DIVIDE))) return false;
    for (const RARNG_SUB* x = r->sub_rarngsct->rangsub_tblp; x; x = x->sub_nexttblp)
        if (x != r && x->sub_pos == r->sub_pos) return false;
    CAPieceInfo& info = infoOf(cx, r);
    if (!info.movable || moved(info)) return false;
    const SCT_SUB_OPT* s = r->sct_sub_opt;
    if (s->sub_opt_codchgtopp || s->sub_opt_gaptopp || s->sub_opt_aligntopp || s->sub_opt_orgtopp ||
        s->sub_opt_dataincodetopp || s->sub_opt_or_al_topp || s->sub_opt_symchaintopp)
        return false;
    const OBLinkModel* model = cx.tables.m_model;
    return model && model->m_symbols.findSectionSubName(r->sub_pos) != nullptr;
}

// The stretch of its piece that a group's records cover, when they are all
// of one cuttable piece and no block of another group lies between them.
bool runOf(const OTPassContext& cx, const RARNGMNGINF* g, const RARNG_SCT* t, RARNG_SUB*& r, uint32_t& lo,
           uint32_t& hi) {
    if (!g->rarngfnctblp || (g->inf & RARNGMNG_MOVE_NG)) return false;
    r = g->rarngfnctblp->rarngfnc_rarngsub_tblp;
    if (!r || r->sub_rarngsct != t || !cuttable(cx, r)) return false;
    const CAPieceInfo& info = infoOf(cx, r);
    lo = info.size;
    hi = 0;
    for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
        if (f->rarngfnc_rarngsub_tblp != r || (f->inf & (RARNGFNC_NOT_MOVE | RARNGFNC_ABS))) return false;
        const CABlock* b = blockAt(info, f->rarngfnc_org_offset);
        if (!b) return false;
        lo = std::min(lo, b->start);
        hi = std::max(hi, b->end);
    }
    for (const CABlock& b : info.blocks)
        if (b.start >= lo && b.start < hi && b.function->rarngfnc_mngp != g) return false;
    return lo < hi;
}

// Whether the words of a piece from an offset up to another are all data
// of its pool: literal entries and fill, as its offset records name them.
bool poolOnly(const SCT_SUB_OPT* s, uint32_t from, uint32_t to) {
    const OFFINF_KX* q = s ? s->sub_opt_offinftopp : nullptr;
    for (uint32_t at = from; at < to;) {
        while (q && q->secoffset < at) q = q->next;
        uint32_t skip = 0;
        for (const OFFINF_KX* p = q; p && p->secoffset == at; p = p->next) {
            if (p->off_inf & DEL_ON) continue;
            if ((p->off_inst_kind & INST_LITR) && p->off_infptr)
                skip = static_cast<const LITRINF*>(p->off_infptr)->litr_size4 ? 4 : 2;
            else if (p->off_inst_kind & INST_ALIGN)
                skip = p->off_skip ? 2u * p->off_skip : 2;
        }
        if (!skip) return false;
        at += skip;
    }
    return true;
}

// The alignment a stretch that begins at an offset of a piece needs: at a
// block's start the block's, at a literal entry of a block's closing pool
// (the pool's tail, which a move may leave behind) what its entries and
// fill need; 0 at any other offset or when its place does not have it.
uint32_t cutAlign(const OTPassContext& cx, const RARNG_SUB* r, uint32_t at) {
    const CAPieceInfo& info = infoOf(cx, r);
    const CABlock* b = blockAt(info, at);
    if (!b) return 0;
    uint32_t align = std::max<uint32_t>(b->align, 2);
    if (b->start != at) {
        if (!literalRecordAt(r->sct_sub_opt, at) || !poolOnly(r->sct_sub_opt, at, b->end)) return 0;
        const uint32_t pieceAlign = r->rang_sub_aln < 4 ? 4 : r->rang_sub_aln;
        align = 2;
        for (uint32_t w : info.wordAligned)
            if (w >= at && w < b->end) align = std::max<uint32_t>(align, 4);
        for (uint32_t w : info.fills)
            if (w >= at && w < b->end) align = std::max(align, pieceAlign);
    }
    const OBSectionSub* p = pieceOf(r);
    return (p->m_address + at) % align == 0 ? align : 0;
}

// Where the stretch of a moved run that the literal records staying behind
// keep at the run's old place begins: those records (literal records of the
// run's piece) are all of the run's pool from some entry of it up to the
// run's end, the run's code loads none of them, and the stretch from there
// may be cut off.  False when they are not such a tail.
bool stayingTail(const OTPassContext& cx, const RARNG_SUB* r, uint32_t lo, uint32_t hi,
                 const std::vector<RARNGFNCINF*>& stay, uint32_t& from) {
    if (stay.empty()) return false;
    from = hi;
    for (const RARNGFNCINF* f : stay) {
        if (f->rarngfnc_rarngsub_tblp != r || (f->inf & RARNGFNC_CPLITR) || !f->litr_tblp ||
            f->rarngfnc_org_offset < lo || f->rarngfnc_org_offset + f->rarngfnc_org_size > hi)
            return false;
        from = std::min(from, f->rarngfnc_org_offset);
    }
    if (from <= lo || !cutAlign(cx, r, from) || blockAt(infoOf(cx, r), from) != blockAt(infoOf(cx, r), hi - 1))
        return false;
    // Every entry of the tail that a load names is one that stays.
    const SCT_SUB_OPT* s = r->sct_sub_opt;
    for (const OFFINF_KX* q = s->sub_opt_offinftopp; q && q->secoffset < hi; q = q->next) {
        if (q->secoffset < from || (q->off_inf & DEL_ON) || !(q->off_inst_kind & INST_LITR) || !q->off_infptr) continue;
        const auto* l = static_cast<const LITRINF*>(q->off_infptr);
        if (!l->litr_refcnt && !l->litr_movoffp) continue;
        bool stays = false;
        for (const RARNGFNCINF* f : stay) stays = stays || f->litr_tblp == q;
        if (!stays) return false;
    }
    for (const CARef& ref : infoOf(cx, r).refs)
        if (ref.at >= lo && ref.at < from && ref.target >= from && ref.target < hi) return false;
    return true;
}

// Whether a cut at an offset leaves every resolved displacement of the piece
// on one side, but for literal loads: theirs are written anew once the
// pieces have their places.
bool cutClean(const OTPassContext& cx, const RARNG_SUB* r, uint32_t at) {
    for (const CARef& ref : infoOf(cx, r).refs)
        if (!ref.load && !ref.call && (ref.at < at) != (ref.target < at)) return false;
    return true;
}

// Whether the relocations leave the cut pieces alone: none names a cut
// piece's section symbol, and none reaches from a symbol of one into another
// of its stretches.
bool relocationsAllowCuts(const OTPassContext& cx,
                          const std::unordered_map<const OBSectionSub*, std::vector<uint32_t>>& cuts) {
    OBRelocationList* list = cx.tables.m_relocations;
    if (!list) return true;
    auto stretch = [](const std::vector<uint32_t>& at, uint32_t v) {
        return static_cast<size_t>(std::upper_bound(at.begin(), at.end(), v) - at.begin());
    };
    for (uint32_t i = 0; i < list->getCount(); ++i) {
        oc_poll();
        OBRelocation rel = list->get(i);
        for (uint32_t k = 0, n = rel.termCount(); k < n; ++k) {
            OBRelocationTerm term = rel.term(k);
            const OBSymbol* s = term.m_symbol ? OBSymbolList::at(term.m_symbol) : nullptr;
            if (!s || !s->m_piece.get()) continue;
            auto it = cuts.find(SUB_AT(s->m_piece.get()));
            if (it == cuts.end()) continue;
            if (s->type() == STT_SECTION) {
                // Named by the section symbol and an offset: the term is
                // given the symbol of the stretch that holds the place.
                const OBSectionSub* p = it->first;
                int64_t at = static_cast<int64_t>(s->m_value) + term.m_addend -
                             (static_cast<int64_t>(p->m_owner ? p->m_owner->m_address : 0) + p->m_address);
                if (at < 0 || at > p->m_size) return false;
                continue;
            }
            int64_t target = static_cast<int64_t>(s->m_value) + term.m_addend;
            if (target < 0) return false;
            // An address just behind a stretch still belongs to it.
            size_t a = stretch(it->second, s->m_value);
            size_t b = stretch(it->second, static_cast<uint32_t>(target));
            if (a != b && !(b == a + 1 && static_cast<uint32_t>(target) == it->second[a])) return false;
        }
    }
    return true;
}

// The places of stretches laid out in an order from a start.
std::vector<uint32_t> layOutSegments(uint32_t start, const std::vector<CASegment>& order) {
    return ca_layOutInOrder(start, order, [](const CASegment& s) { return s.hi - s.lo - s.drop + s.extra; });
}

// The live literal-entry record at an offset of a piece's records.
OFFINF_KX* literalRecordAt(const SCT_SUB_OPT* s, uint32_t at) {
    for (OFFINF_KX* q = s ? s->sub_opt_offinftopp : nullptr; q && q->secoffset <= at; q = q->next)
        if (q->secoffset == at && !(q->off_inf & DEL_ON) && (q->off_inst_kind & INST_LITR) && q->off_infptr) return q;
    return nullptr;
}

// The live literal-load record at an offset of a piece's records.
OFFINF_KX* loadRecordAt(const SCT_SUB_OPT* s, uint32_t at) {
    for (OFFINF_KX* q = s ? s->sub_opt_offinftopp : nullptr; q && q->secoffset <= at; q = q->next)
        if (q->secoffset == at && !(q->off_inf & DEL_ON) && (q->off_inst_kind & INST_MOV) && q->off_infptr) return q;
    return nullptr;
}

// The relocation that an address constant of a piece carries: one term of
// the absolute 32-bit kind by a named symbol (not a section symbol, whose
// constants the records follow by place), on the constant's first byte and
// with no instruction of its own; its index, or the list's count.
uint32_t addressRelocation(const OTPassContext& cx, const RARNG_SUB* r, const LITRINF* l, uint32_t at) {
    OBRelocationList* list = cx.tables.m_relocations;
    if (!list || l->litr_reltbl_posp == OC_NOREL || !l->litr_size4) return list ? list->getCount() : 0;
    const uint32_t i = oc_relIndex(cx, l->litr_reltbl_posp);
    if (i >= list->getCount()) return list->getCount();
    OBRelocation rel = list->get(i);
    const OBSymbol* x =
        rel.termCount() == 1 && rel.term(0).m_symbol ? OBSymbolList::at(rel.term(0).m_symbol) : nullptr;
    if (rel.dropped() || rel.piece() != r->sub_pos || rel.offset() != at || !x || rel.term(0).m_type != 1 ||
        rel.term(0).m_symbol2 || rel.term(0).m_offset != at || x->type() == STT_SECTION ||
        list->getInstructionTop(i) != OBRelocationList::NO_INSTRUCTION_TOP)
        return list->getCount();
    return i;
}

// Whether the literal a load of a piece uses may be copied: a constant that
// no relocation reaches into, or an address constant whose relocation goes
// with the copy; the load named by the records as its load and not in a
// delay slot.
bool literalCopyable(const OTPassContext& cx, const RARNG_SUB* r, const CARef& ref) {
    const SCT_SUB_OPT* s = r->sct_sub_opt;
    const OFFINF_KX* entry = literalRecordAt(s, ref.target);
    const OFFINF_KX* load = loadRecordAt(s, ref.at);
    if (!entry || !load || oc_isDelaySlotCode(load)) return false;
    const auto* l = static_cast<const LITRINF*>(entry->off_infptr);
    if ((l->litr_size4 ? 4 : 2) != ref.load) return false;
    if (static_cast<const MOVINF*>(load->off_infptr)->mov_litroffp != entry) return false;
    OBRelocationList* list = cx.tables.m_relocations;
    const uint32_t own =
        l->litr_reltbl_posp == OC_NOREL ? (list ? list->getCount() : 0) : addressRelocation(cx, r, l, ref.target);
    if (l->litr_reltbl_posp != OC_NOREL && (!list || own >= list->getCount())) return false;
    for (uint32_t i = 0; list && i < list->getCount(); ++i) {
        OBRelocation rel = list->get(i);
        if (i != own && !rel.dropped() && rel.piece() == r->sub_pos && rel.offset() + 4 > ref.target &&
            rel.offset() < ref.target + ref.load)
            return false;
    }
    return true;
}

// Lays out the copies that a move inside a piece gives the loads which no
// longer reach their literals, in the order of loads, and the blocks behind
// each copy anew.  A load's copy goes behind the last block of its
// function's group in the piece, into the pool of that block's function,
// whose symbol must reach the block's end; the loads of one group that use
// one literal share its copy.  Behind a block, a 4-byte copy lies on a word
// (a 2-byte copy or a fill word in front of it), and the copies take a
// multiple of 4 bytes (a fill word behind them), so that every block behind
// keeps its place modulo 4.  False when a load cannot have a copy or does
// not reach it.  With debugging information the function whose pool takes
// the copies grows by them, as its entry, line rows and frame do.
bool layOutInsideCopies(const OTPassContext& cx, const RARNG_SUB* r, CAPieceInfo& info,
                        const std::vector<const CARef*>& loads, CAInsidePlan& plan) {
    const OBSectionSub* p = pieceOf(r);
    if (!p || p->m_size != info.size ||
        (r->rang_sub_inf & (RANG_SUB_DIVIDE | RANG_SUB_RELNEW | RANG_SUB_NO_DIVIDE)))
        return false;
    const std::vector<CABlock*> order = blocksInOrder(cx, r, info);
    // The block behind which each load's copy goes: where a move made put
    // it, else behind the last block of the group.
    std::vector<const CABlock*> hosts;
    for (const CARef* ref : loads) {
        const CABlock* from = blockAt(info, ref->at);
        if (!from || !literalCopyable(cx, r, *ref) || (ref->load == 4 && p->m_align % 4)) return false;
        const CABlock* host = nullptr;
        auto made = info.copyHosts.find(ref->at);
        for (const CABlock* b : order)
            if (made != info.copyHosts.end() ? b->function == made->second
                                             : b->function->rarngfnc_mngp == from->function->rarngfnc_mngp)
                host = b;
        const OBSymbol* owner =
            host && host->function->symtbl_posp ? OBSymbolList::at(host->function->symtbl_posp) : nullptr;
        if (!owner || owner->m_value + owner->m_size != host->end) return false;
        hosts.push_back(host);
    }
    const int64_t base = int64_t(p->m_owner ? p->m_owner->m_address : 0) + p->m_address;
    plan = CAInsidePlan{};
    plan.copies.resize(loads.size());
    uint32_t running = info.prefix;
    CABlock* front = nullptr;
    for (CABlock* b : order) {
        b->extra = 0;
        // The fill in front of a block off its alignment, as placeBlocks
        // lays it; behind a room of copies it follows the room's own fill
        // words, the gap in front of the block's first record (no gap
        // literal of the room's).
        if (const uint32_t gap = frontFill(*b, running); gap && front) {
            front->extra += gap;
            running += gap;
        }
        front = b;
        b->at = running;
        running += b->end - b->start;
        // The literals its copies hold, by offset: the 4-byte ones first.
        std::vector<std::pair<uint32_t, uint8_t>> literals;
        for (size_t k = 0; k < loads.size(); ++k)
            if (hosts[k] == b && std::find(literals.begin(), literals.end(),
                                           std::make_pair(loads[k]->target, loads[k]->load)) == literals.end())
                literals.push_back({loads[k]->target, loads[k]->load});
        if (literals.empty()) continue;
        std::stable_sort(literals.begin(), literals.end(), [](const auto& x, const auto& y) {
            return x.second != y.second ? x.second > y.second : x.first < y.first;
        });
        const uint32_t start = running;
        std::vector<std::pair<uint32_t, uint32_t>> placed;  // literal, offset
        size_t twos = 0;
        while (twos < literals.size() && literals[twos].second == 4) ++twos;
        if (twos > 0 && (base + running) % 4) {
            if (twos < literals.size()) {
                placed.push_back({literals.back().first, running});
                literals.pop_back();
            } else {
                plan.fills.push_back(running);
            }
            running += 2;
        }
        for (const auto& l : literals) {
            placed.push_back({l.first, running});
            running += l.second;
        }
        if ((running - start) % 4) {
            plan.fills.push_back(running);
            running += 2;
        }
        b->extra = running - start;
        for (size_t k = 0; k < loads.size(); ++k)
            if (hosts[k] == b)
                for (const auto& x : placed)
                    if (x.first == loads[k]->target)
                        plan.copies[k] = {p, b->start, loads[k]->at, loads[k]->target, loads[k]->load, x.second, false};
    }
    plan.grow = running - info.size;
    for (const CALiteralCopy& c : plan.copies)
        if (!literalReaches(base + mapOffset(info, c.load), base + c.at, c.width)) return false;
    // The update gives a load the nearest record of its literal at or behind
    // its function: a copy laid for another function's load between the
    // load's block and its own copy would take the load from its own copy,
    // and the records could not say so.
    for (const CALiteralCopy& c : plan.copies) {
        const CABlock* b = blockAt(info, c.load);
        const uint32_t from = b ? b->at : 0;
        for (const CALiteralCopy& o : plan.copies)
            if (o.literal == c.literal && o.at >= from && o.at < c.at) return false;
    }
    return true;
}

// Whether a move inside a piece keeps the relocations of the piece in reach
// with its blocks in their new places, and, when the copies grow the piece,
// the pieces behind it (those a cut made among them) move on together, each
// by the same multiple of 4, with their relocations in reach, and the
// section may end where they do.  A piece grows so only when its section's
// pieces may be laid out again.
bool insideMoveFits(const OTPassContext& cx, const RARNG_SUB* r, const CAPieceInfo& info, uint32_t grow) {
    const RARNG_SCT* t = r->sub_rarngsct;
    const OBSectionSub* p = pieceOf(r);
    if (!t || !p) return false;
    CATrialPlaces trial{t->sct_clp, {}, {}, {}, cx.cache.placement.orders};
    const int64_t place = committedPlace(cx.cache.placement.orders, p);
    std::vector<CASegmentPlace>& stretches = trial.cut[p];
    stretches.push_back({0, info.prefix, place, place});
    for (const CABlock& b : info.blocks) {
        stretches.push_back({b.start, b.end, place, place + int64_t{b.at} - b.start});
        if (b.at != b.start) trial.moved.insert(p);
    }
    if (grow) {
        CASectionOrder& o = orderOf(cx, t);
        const size_t k = indexIn(o, p);
        if (!o.usable || o.split || k == o.pieces.size()) return false;
        for (const RARNG_SUB* x = t->rangsub_tblp; x; x = x->sub_nexttblp)
            if (x != r && x->sub_pos == r->sub_pos) return false;
        uint64_t at = o.places[k] + info.size + grow;
        int64_t shift = 0;
        for (size_t j = k + 1; j < o.pieces.size(); ++j) {
            const OBSectionSub* q = o.pieces[j];
            if (q->m_align > 1 && q->m_size > 0) at = (at + q->m_align - 1) / q->m_align * q->m_align;
            const int64_t by = static_cast<int64_t>(at) - o.places[j];
            if (j == k + 1) shift = by;
            if (by != shift || by % 4) return false;
            if (by) {
                for (const SCT_SUB_OPT* x = oc_subOptHead(q); x; x = x->sub_opt_nexttblp)
                    if (x->sub_opt_inf & (SUBINF_ABSOLUTE_ACCESS | SUBINF_ORIGIN)) return false;
                trial.places[q] = {o.places[j], static_cast<uint32_t>(at)};
                trial.moved.insert(q);
            }
            at += q->m_size;
        }
        if (!sectionEndFits(cx, t, static_cast<uint32_t>(at))) return false;
    }
    if (trial.moved.empty()) return true;
    // A PC-relative field named by the piece's section symbol and an offset
    // is not followed to its block.
    OBRelocationList* list = cx.tables.m_relocations;
    const OBLinkModel* model = cx.tables.m_model;
    const CMPosition section = model ? model->m_symbols.findSectionSubName(r->sub_pos) : nullptr;
    for (uint32_t i = 0; list && section && i < list->getCount(); ++i) {
        OBRelocation rel = list->get(i);
        CAReach reach{};
        if (rel.dropped() || !reachOf(rel.term(rel.termCount() - 1).m_type, reach)) continue;
        for (uint32_t k = 0; k < rel.termCount(); ++k)
            if (rel.term(k).m_symbol == section) return false;
    }
    return ca_check_disp_section(cx, trial);
}

// The literal copies of a cut: each load that the cut parts from its
// literal gets a copy of it behind its own stretch, when the literal may be
// copied and the copy is in the load's reach (a copy of a 4-byte literal
// needs a stretch aligned on 4, so that its place modulo 4 is known).  The
// stretches of the current order get the bytes appended; a load without a
// copy has its displacement written anew as before.
void planCopies(const OTPassContext& cx, CACutPlan& plan, std::vector<CASegment>& current, const RARNG_SCT* t) {
    plan.copies.clear();
    // With debugging information the function whose pool takes the copies
    // grows by them, as its entry, line rows, frame and its unit's address
    // ranges do.
    for (CASegment& seg : current) {
        auto c = plan.cuts.find(seg.piece);
        if (c == plan.cuts.end()) continue;
        const RARNG_SUB* r = recordOf(t, seg.piece);
        // The copies join the pool of the stretch's last function, whose
        // symbol must reach the stretch's end: the passes behind this one
        // keep a function's pool aligned when they take code out in front of
        // it, and drop the entries no load uses any more.
        const OBSymbol* last = nullptr;
        for (const CABlock& b : infoOf(cx, r).blocks)
            if (b.end == seg.hi && b.function->symtbl_posp) last = OBSymbolList::at(b.function->symtbl_posp);
        if (!last || last->m_value + last->m_size != seg.hi) continue;
        std::vector<CARef> loads;
        for (const CARef& ref : infoOf(cx, r).refs)
            if (ref.load && ref.at >= seg.lo && ref.at < seg.hi && (ref.target < seg.lo || ref.target >= seg.hi))
                loads.push_back(ref);
        std::stable_sort(loads.begin(), loads.end(),
                         [](const CARef& a, const CARef& b) { return a.target < b.target; });
        uint32_t size = seg.hi - seg.lo;
        std::vector<CALiteralCopy> made;
        for (const CARef& ref : loads) {
            if (!literalCopyable(cx, r, ref) || (ref.load == 4 && seg.align % 4)) continue;
            const CALiteralCopy* same = nullptr;
            for (const CALiteralCopy& m : made)
                if (m.literal == ref.target) same = &m;
            uint32_t at = same ? same->at : size;
            bool pad = !same && ref.load == 4 && at % 4;
            if (pad) at += 2;
            if (!literalReaches(ref.at - seg.lo, at, ref.load)) continue;
            made.push_back({seg.piece, seg.lo, ref.at, ref.target, ref.load, at, pad});
            if (!same) size = at + ref.load;
        }
        seg.extra = size - (seg.hi - seg.lo);
        plan.copies.insert(plan.copies.end(), made.begin(), made.end());
    }
}

CAStepCopy stepCopyOf(const RARNGFNCINF* copy, const RARNGFNCINF* host) {
    CAStepCopy c;
    if (!copy || !host) return c;
    c.piece = copy->rarngfnc_rarngsub_tblp;
    c.literal = copy->rarngfnc_org_offset;
    c.hostPiece = host->rarngfnc_rarngsub_tblp;
    c.host = host->rarngfnc_org_offset;
    for (const CALinkNode* n = static_cast<const CALinkNode*>(copy->ltrtofnc_tblp); n; n = n->next)
        if (const RARNGFNCINF* f = n->function; f && f->rarngfnc_rarngsub_tblp == c.piece)
            c.loads.push_back({f->rarngfnc_org_offset, f->rarngfnc_org_size});
    return c;
}

const CALiteralCopy* plannedCopyFor(const CACutPlan& plan, const RARNGFNCINF* copy, const RARNGFNCINF* host) {
    return plannedCopyFor(plan, stepCopyOf(copy, host));
}

const CALiteralCopy* plannedCopyFor(const CACutPlan& plan, const CAStepCopy& copy) {
    const RARNG_SUB* r = copy.hostPiece;
    if (!r || copy.piece != r) return nullptr;
    const OBSectionSub* piece = pieceOf(r);
    auto c = plan.cuts.find(piece);
    if (c == plan.cuts.end()) return nullptr;
    auto stretchAt = [&](uint32_t at) {
        auto k = std::upper_bound(c->second.begin(), c->second.end(), at);
        return k == c->second.begin() ? 0u : *(k - 1);
    };
    const uint32_t lo = stretchAt(copy.host);
    for (const CALiteralCopy& cp : plan.copies) {
        if (cp.piece != piece || cp.lo != lo || cp.literal != copy.literal) continue;
        for (const auto& f : copy.loads)
            if (f.first <= cp.load && cp.load < f.first + f.second) return &cp;
    }
    return nullptr;
}

bool tieCopyRecord(RARNGFNCINF* copy, const std::vector<CALaidCopy>& laid) {
    for (const CALaidCopy& l : laid)
        if (l.piece == copy->rarngfnc_rarngsub_tblp && l.entry == copy->litr_tblp) {
            copy->rarngfnc_org_offset = l.at;
            copy->rarngfnc_offset = l.piece->rang_sub_off + l.at;
            return true;
        }
    return false;
}

bool copiedLoad(const CACutPlan& plan, const OBSectionSub* piece, uint32_t at) {
    for (const CALiteralCopy& c : plan.copies)
        if (c.piece == piece && c.load == at) return true;
    return false;
}

// The literals of a stretch's closing pool whose loads all go to copies
// (with the gap literals among them), as offsets in its piece: the stretch
// ends that many bytes sooner and the entries behind them move up to close
// the gaps.  Only a pool the stretch ends with counts, whose entries nothing
// else reaches: no relocation names a place in it, no symbol lies there (nor
// at the piece's end when the stretch ends it), and the pool's other entries
// are reached only by loads the records name, in front of the pool, with
// each 4-byte entry moved by a multiple of 4.  With debugging information
// the function's entry, line rows, frame and location ranges shrink with
// it.
std::vector<uint32_t> droppedLiterals(const OTPassContext& cx, const RARNG_SUB* r, const CASegment& seg,
                                      const CACutPlan& plan, uint32_t& bytes) {
    bytes = 0;
    const SCT_SUB_OPT* s = r->sct_sub_opt;
    const OBSectionSub* piece = pieceOf(r);
    OBLinkModel* model = cx.tables.m_model;
    OBRelocationList* list = cx.tables.m_relocations;
    if (!s || !piece || !model) return {};
    const CAPieceInfo& info = infoOf(cx, r);
    // The closing pool: live entries back to back up to the stretch's end.
    std::vector<const OFFINF_KX*> pool;
    for (uint32_t end = seg.hi;;) {
        const OFFINF_KX* entry = nullptr;
        for (const OFFINF_KX* q = s->sub_opt_offinftopp; q && q->secoffset < end; q = q->next)
            if (!(q->off_inf & DEL_ON) && (q->off_inst_kind & INST_LITR) && q->off_infptr &&
                q->secoffset + (static_cast<const LITRINF*>(q->off_infptr)->litr_size4 ? 4 : 2) == end)
                entry = q;
        if (!entry || entry->secoffset < seg.lo) break;
        pool.insert(pool.begin(), entry);
        end = entry->secoffset;
    }
    if (pool.empty()) return {};
    const uint32_t start = pool.front()->secoffset;
    for (const OFFINF_KX* q = s->sub_opt_offinftopp; q; q = q->next)
        if (!(q->off_inf & DEL_ON) && q->secoffset >= start && q->secoffset < seg.hi && !(q->off_inst_kind & INST_LITR))
            return {};
    std::vector<uint32_t> dropped;
    std::vector<std::pair<uint32_t, uint32_t>> widths;  // of the dropped: width, copied loads
    uint32_t shift = 0, lastFour = 0;
    for (const OFFINF_KX* entry : pool) {
        const auto* l = static_cast<const LITRINF*>(entry->off_infptr);
        const uint32_t size = l->litr_size4 ? 4 : 2;
        uint32_t users = 0, cells = 0;
        bool kept = false;
        for (const CARef& ref : info.refs)
            if (ref.target >= entry->secoffset && ref.target < entry->secoffset + size) {
                if (ref.load && ref.target == entry->secoffset && copiedLoad(plan, seg.piece, ref.at)) ++users;
                else kept = true;
            }
        for (const OFFINF_CELL* c = l->litr_movoffp; c; c = c->next) ++cells;
        if (!kept && l->litr_reltbl_posp == OC_NOREL && users == l->litr_refcnt && cells == users) {
            dropped.push_back(entry->secoffset);
            widths.push_back({size, users});
            shift += size;
            continue;
        }
        if (!shift) continue;
        // A 4-byte entry keeps its place modulo 4: the last 2-byte literal
        // dropped behind the 4-byte entry kept before stays (unused) when
        // the gap would be 2 modulo 4.
        if (size == 4 && shift % 4) {
            size_t k = dropped.size();
            while (k > 0 && widths[k - 1].first != 2) --k;
            if (k == 0 || dropped[k - 1] < lastFour) return {};
            dropped.erase(dropped.begin() + static_cast<std::ptrdiff_t>(k - 1));
            widths.erase(widths.begin() + static_cast<std::ptrdiff_t>(k - 1));
            shift -= 2;
        }
        if (size == 4) lastFour = entry->secoffset;
        // An entry that moves up: the loads that keep it are named loads
        // in front of the pool (those of other stretches are tried where
        // the entry goes).
        for (const CARef& ref : info.refs)
            if (ref.target >= entry->secoffset && ref.target < entry->secoffset + size &&
                !(ref.load && copiedLoad(plan, seg.piece, ref.at)) &&
                (!ref.load || ref.target != entry->secoffset || ref.at >= dropped.front()))
                return {};
        for (const OFFINF_CELL* c = l->litr_movoffp; c; c = c->next)
            if (!c->offinfp || (!copiedLoad(plan, seg.piece, c->offinfp->secoffset) &&
                                (c->offinfp->secoffset >= dropped.front() || oc_isDelaySlotCode(c->offinfp))))
                return {};
    }
    bool copied = false;
    for (const auto& w : widths) copied = copied || w.second > 0;
    // A stretch keeps the code in front of its pool: none becomes empty.
    if (!copied || !shift || dropped.front() <= seg.lo) return {};
    const uint32_t first = dropped.front();
    const bool last = seg.hi == piece->m_size;
    auto inside = [&](int64_t at) { return at > first && (at < seg.hi || (last && at == seg.hi)); };
    for (CMPosition p = model->m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        const OBSymbol* x = OBSymbolList::at(p);
        if (!x || x->m_piece.get() != r->sub_pos || x->m_sectionIndex == SHN_ABS) continue;
        uint8_t type = x->type();
        if (type == STT_SECTION || type == STT_FILE || type == STT_SECTIN_SIZE) continue;
        if (x->m_value == first || inside(x->m_value)) return {};
    }
    CMPosition sectionSymbol = model->m_symbols.findSectionSubName(r->sub_pos);
    const OBSymbol* own = sectionSymbol ? OBSymbolList::at(sectionSymbol) : nullptr;
    const int64_t base = static_cast<int64_t>(piece->m_owner ? piece->m_owner->m_address : 0) + piece->m_address;
    for (uint32_t i = 0; list && i < list->getCount(); ++i) {
        OBRelocation rel = list->get(i);
        if (rel.dropped()) continue;
        // A relocation on a dropped entry, or one not on an entry's start.
        if (rel.piece() == r->sub_pos && rel.offset() + 4 > first && rel.offset() < seg.hi &&
            (std::find(dropped.begin(), dropped.end(), rel.offset()) != dropped.end() || !literalRecordAt(s, rel.offset())))
            return {};
        for (uint32_t k = 0, terms = rel.termCount(); k < terms; ++k) {
            OBRelocationTerm term = rel.term(k);
            const OBSymbol* x = term.m_symbol ? OBSymbolList::at(term.m_symbol) : nullptr;
            if (!x) continue;
            if (term.m_symbol == sectionSymbol && own) {
                int64_t at = static_cast<int64_t>(own->m_value) + term.m_addend - base;
                if (at == first || inside(at)) return {};
            } else if (x->m_piece.get() == r->sub_pos) {
                int64_t at = static_cast<int64_t>(x->m_value) + term.m_addend;
                if (at == first || inside(at)) return {};
            }
        }
    }
    bytes = shift;
    return dropped;
}

// How far the literals dropped from a stretch's closing pool move an entry
// of that pool up (an offset of the piece before the cuts).
uint32_t droppedInFront(const CACutPlan& plan, const RARNG_SCT* t, const OBSectionSub* piece, uint32_t at) {
    for (const CASegment& seg : plan.order) {
        if (seg.piece != piece || at < seg.lo || at >= seg.hi || seg.dropped.empty()) continue;
        const RARNG_SUB* r = recordOf(t, piece);
        uint32_t by = 0;
        for (uint32_t d : seg.dropped)
            if (d < at)
                if (const OFFINF_KX* q = r ? literalRecordAt(r->sct_sub_opt, d) : nullptr)
                    by += static_cast<const LITRINF*>(q->off_infptr)->litr_size4 ? 4 : 2;
        return by;
    }
    return 0;
}

void addCut(CACutPlan& plan, const RARNG_SUB* r, uint32_t at) {
    const OBSectionSub* p = pieceOf(r);
    if (at == 0 || at >= p->m_size) return;
    std::vector<uint32_t>& v = plan.cuts[p];
    if (std::find(v.begin(), v.end(), at) == v.end()) v.insert(std::upper_bound(v.begin(), v.end(), at), at);
}

// The trial of a move that cuts one or two pieces (code as pieceMoveFits').
// With copies, the loads the cuts part from their literals get copies of
// them where they may, and the section may grow by those.  The literal
// records the move's literal steps leave behind (stay) keep the tail of the
// run's stretch that holds them at the old place.
bool cutMoveFits(const OTPassContext& cx, int code, RARNGMNGINF* target, RARNGMNGINF* run, const RARNG_SCT* t,
                 CACutPlan& plan, bool dump, bool copies, const std::vector<RARNGFNCINF*>& stay) {
    plan = CACutPlan{};
    CASectionOrder& o = orderOf(cx, t);
    const OBLinkModel* model = cx.tables.m_model;
    if (!o.usable || o.split || !model || !ca_kx_target(cx)) return false;
    bool behind = code == 2 || code == 8;
    // The moved stretches: the run's pieces whole, or its stretch of one piece.
    std::vector<std::pair<const OBSectionSub*, uint32_t>> moving;  // piece and stretch start
    std::vector<size_t> whole = wholePiecesOf(cx, run, t, o);
    RARNG_SUB* rr = nullptr;
    if (!whole.empty()) {
        // A piece of several units' code moves whole only where no piece is cut.
        for (size_t k : whole)
            if (recordOf(t, o.pieces[k])->rang_sub_inf & RANG_SUB_DIVIDE) return false;
        for (size_t k : whole) moving.push_back({o.pieces[k], 0});
        // The literal records the steps leave behind are the tail of one of
        // the pieces' pools, which nothing in front of it loads: that tail
        // keeps its place as a piece of its own, and the rest of its piece
        // moves with the others.
        if (!stay.empty()) {
            rr = stay.front()->rarngfnc_rarngsub_tblp;
            uint32_t from = 0;
            if (!cuttable(cx, rr) || !stayingTail(cx, rr, 0, infoOf(cx, rr).size, stay, from)) return false;
            addCut(plan, rr, from);
        }
    } else {
        uint32_t lo = 0, hi = 0;
        if (!runOf(cx, run, t, rr, lo, hi)) return false;
        if (lo > 0 && !cutAlign(cx, rr, lo)) return false;
        if (hi < infoOf(cx, rr).size && !cutAlign(cx, rr, hi)) return false;
        addCut(plan, rr, lo);
        addCut(plan, rr, hi);
        // The literal records that stay behind keep their bytes at the old
        // place: the tail of the run's stretch that holds them is a stretch
        // of its own, which does not move.
        uint32_t from = hi;
        if (!stay.empty() && !stayingTail(cx, rr, lo, hi, stay, from)) return false;
        addCut(plan, rr, from);
        moving.push_back({pieceOf(rr), lo});
    }
    // Where the run goes: behind (in front of) the edge of the target group.
    RARNGFNCINF* edge = behind ? ca_last_fnc_of_mng(target) : target->rarngfnctblp;
    RARNG_SUB* er = edge ? edge->rarngfnc_rarngsub_tblp : nullptr;
    if (!er || er->sub_rarngsct != t || er == rr) return false;
    const RARNGFNCINF* beyond = behind ? caGetNextFnc(edge) : caGetPrevFnc(edge);
    uint32_t seam = behind ? pieceOf(er)->m_size : 0;
    if (beyond && beyond->rarngfnc_rarngsub_tblp == er) {
        if (!cuttable(cx, er) || (target->inf & RARNGMNG_MOVE_NG)) return false;
        const CABlock* b = blockAt(infoOf(cx, er), edge->rarngfnc_org_offset);
        if (!b) return false;
        seam = behind ? b->end : b->start;
        if (seam > 0 && seam < infoOf(cx, er).size && !cutAlign(cx, er, seam)) return false;
        addCut(plan, er, seam);
    } else {
        if (er->rang_sub_inf & (RANG_SUB_DIVIDE | RANG_SUB_RELNEW)) return false;
        for (const RARNG_SUB* x = t->rangsub_tblp; x; x = x->sub_nexttblp)
            if (x != er && x->sub_pos == er->sub_pos) return false;
    }
    if (plan.cuts.empty()) return false;  // a move of whole pieces
    for (const auto& c : plan.cuts)
        for (uint32_t at : c.second)
            if (!cutClean(cx, recordOf(t, c.first), at)) return false;
    if (!relocationsAllowCuts(cx, plan.cuts)) return false;
    // The section's stretches in their current order, and their places.
    std::vector<CASegment> current;
    std::vector<uint32_t> places;
    for (size_t k = 0; k < o.pieces.size(); ++k) {
        OBSectionSub* p = o.pieces[k];
        auto c = plan.cuts.find(p);
        std::vector<uint32_t> at{0};
        if (c != plan.cuts.end()) at.insert(at.end(), c->second.begin(), c->second.end());
        for (size_t j = 0; j < at.size(); ++j) {
            uint32_t hi = j + 1 < at.size() ? at[j + 1] : p->m_size;
            uint32_t align = j == 0 ? p->m_align : cutAlign(cx, recordOf(t, p), at[j]);
            current.push_back({p, at[j], hi, align, 0, 0, {}});
            places.push_back(o.places[k] + at[j]);
        }
    }
    if (layOutSegments(o.start, current) != places) return false;
    if (copies) {
        planCopies(cx, plan, current, t);
        for (CASegment& seg : current)
            if (plan.cuts.count(seg.piece) && !seg.extra)
                seg.dropped = droppedLiterals(cx, recordOf(t, seg.piece), seg, plan, seg.drop);
    }
    auto isMoving = [&](const CASegment& s) {
        for (const auto& m : moving)
            if (m.first == s.piece && m.second == s.lo) return true;
        return false;
    };
    const OBSectionSub* ep = pieceOf(er);
    auto isEdge = [&](const CASegment& s) { return s.piece == ep && (behind ? s.hi == seam : s.lo == seam); };
    std::vector<CASegment> taken, rest;
    for (const CASegment& s : current) (isMoving(s) ? taken : rest).push_back(s);
    if (taken.size() != moving.size()) return false;
    bool placed = false;
    for (const CASegment& s : rest) {
        if (isEdge(s) && !behind) {
            plan.order.insert(plan.order.end(), taken.begin(), taken.end());
            placed = true;
        }
        plan.order.push_back(s);
        if (isEdge(s) && behind) {
            plan.order.insert(plan.order.end(), taken.begin(), taken.end());
            placed = true;
        }
    }
    if (!placed) return false;
    // A piece that a move inside it grew keeps its blocks where that move
    // laid them, and what lies behind it lies further on by its growth,
    // before the cut as after it.
    const std::vector<CAGrownPiece> grown = grownPieces(cx, t);
    auto grownBy = [&](const OBSectionSub* p) {
        for (const CAGrownPiece& g : grown)
            if (pieceOf(g.record) == p) return &g;
        return static_cast<const CAGrownPiece*>(nullptr);
    };
    auto withGrowth = [&](std::vector<CASegment> order) {
        for (CASegment& seg : order)
            if (const CAGrownPiece* g = grownBy(seg.piece)) seg.extra += g->grow;
        return order;
    };
    auto endOf = [&](const std::vector<CASegment>& order, const std::vector<uint32_t>& at) {
        return at.back() + (order.back().hi - order.back().lo) - order.back().drop + order.back().extra;
    };
    const std::vector<CASegment> laid = withGrowth(plan.order), wasLaid = withGrowth(current);
    std::vector<uint32_t> after = layOutSegments(o.start, laid);
    if (dump) {
        std::vector<CATrialStretch> stretches;
        for (size_t k = 0; k < plan.order.size(); ++k)
            stretches.push_back({plan.order[k].piece, plan.order[k].lo, plan.order[k].hi, after[k]});
        dumpTrialStretches(cx, t, stretches);
    }
    plan.end = endOf(laid, after);
    // Where the growth alone puts the stretches: a piece it moves on is not
    // moved by the cut.
    const std::vector<uint32_t> grownPlaces = layOutSegments(o.start, wasLaid);
    const uint32_t end = grown.empty() ? o.end : endOf(wasLaid, grownPlaces);
    if (after.front() != o.start || (plan.end > end && (!copies || !sectionEndFits(cx, t, plan.end)))) return false;
    bool changed = false;
    CATrialPlaces trial{t->sct_clp, {}, {}, {}, cx.cache.placement.orders};
    // The pieces behind the last stretch the move lays out anew only shift
    // by what the copies added.
    size_t lastLaid = 0;
    for (size_t k = 0; k < plan.order.size(); ++k)
        if (plan.cuts.count(plan.order[k].piece) || isMoving(plan.order[k])) lastLaid = k;
    for (size_t k = 0; k < plan.order.size(); ++k) {
        const CASegment& s = plan.order[k];
        size_t was = 0;
        while (current[was].piece != s.piece || current[was].lo != s.lo) ++was;
        int64_t before = static_cast<int64_t>(places[was]) - s.lo;
        int64_t now = static_cast<int64_t>(after[k]) - s.lo;
        if (const CAGrownPiece* g = grownBy(s.piece)) {
            const CAPieceInfo& info = infoOf(cx, g->record);
            std::vector<CASegmentPlace>& stretches = trial.cut[s.piece];
            stretches.push_back({0, info.prefix, before, now});
            for (const CABlock& b : info.blocks)
                stretches.push_back({b.start, b.end, before, now + int64_t{b.at} - b.start});
            trial.moved.insert(s.piece);
        } else if (plan.cuts.count(s.piece)) {
            trial.cut[s.piece].push_back({s.lo, s.hi, before, now});
        } else {
            trial.places[s.piece] = {static_cast<uint32_t>(before), static_cast<uint32_t>(now)};
        }
        if (before == now) continue;
        const bool cutMoves = static_cast<int64_t>(grownPlaces[was]) - s.lo != now;
        changed = changed || cutMoves;
        const uint32_t fixed =
            (k > lastLaid || !cutMoves ? 0u : uint32_t{SUBINF_FORBID}) | SUBINF_ABSOLUTE_ACCESS | SUBINF_ORIGIN;
        for (const SCT_SUB_OPT* x = oc_subOptHead(s.piece); x; x = x->sub_opt_nexttblp)
            if (x->sub_opt_inf & fixed) return false;
        trial.moved.insert(s.piece);
    }
    for (auto& c : trial.cut)
        std::sort(c.second.begin(), c.second.end(),
                  [](const CASegmentPlace& a, const CASegmentPlace& b) { return a.lo < b.lo; });
    // The literal loads of the pieces cut: each must reach its literal where
    // the new order puts the two (their displacements are written anew).
    for (const auto& c : plan.cuts)
        for (const CARef& ref : infoOf(cx, recordOf(t, c.first)).refs)
            if ((ref.load && !copiedLoad(plan, c.first, ref.at) &&
                 !loadFits(trial, c.first, ref.at, c.first, ref.target - droppedInFront(plan, t, c.first, ref.target),
                           ref.load)) ||
                (ref.call && !callFits(trial, c.first, ref.at, c.first, ref.target)))
                return false;
    return changed && ca_check_disp_section(cx, trial);
}

// A move whose literal steps leave records of the moved group behind, as a
// cut that keeps their bytes at the old place: the run's group has a group
// in front of it (behind whose records they stay), the cut fits and the
// trial of the steps kept every load and branch of the section in reach
// and the section's growth fits.
bool stayCutFits(const OTPassContext& cx, int code, RARNGMNGINF* target, RARNGMNGINF* run, const RARNG_SCT* t,
                 const CAStepsOutcome& steps, bool dump, CACutPlan& plan) {
    return run->prevtblp && cutMoveFits(cx, code, target, run, t, plan, dump, false, steps.stay) && steps.reach &&
           (steps.growth == 0 || ca_check_section_growth(cx, steps.growth, t->sct_clp));
}

}  // namespace caplace

namespace caplace {
// The trial offset of a record of a piece: where its block puts it.
uint32_t trialOffset(const OTPassContext& cx, const RARNG_SUB* r, const RARNGFNCINF* f) {
    return r->rang_sub_off + mapOffset(infoOf(cx, r), f->rarngfnc_org_offset);
}

// The records of a section before a trial, with their offsets; those of
// the piece a trial rearranges inside (if any) where its blocks now lie.
void dumpTargetSection(const OTPassContext& cx, const RARNG_SCT* t, const RARNG_SUB* inside) {
    printf("target section RARNGFNCINF\n");
    RARNGMNGINF* g = cx.cache.groups;
    RARNGFNCINF* f = nullptr;
    for (caStepFnc(g, f); f; caStepFnc(g, f)) {
        const RARNG_SUB* x = f->rarngfnc_rarngsub_tblp;
        if (!x || x->sub_rarngsct != t) continue;
        ca_dump_record_name(f);
        printf("\t RARNG_V_OFFSET position : %08x\n", x == inside ? trialOffset(cx, x, f) : f->rarngfnc_offset);
    }
}

// Gives a record the offset a trial found for it in the virtual offset
// table, with the gap laid in front of it; false when the table is full.
bool enterVOff(const OTPassContext& cx, RARNGFNCINF* f, uint32_t offset, uint32_t gap) {
    CAVOffEntry* e = ca_voff_alloc(cx);
    if (!e) return false;
    e->record = f;
    e->offset = offset;
    e->gap = gap;
    f->rarngfnc_voffp = e;
    return true;
}

// The offsets a trial inside a piece gave its records.
void dumpPieceTrial(const OTPassContext& cx, const RARNG_SUB* r) {
    ca_voff_rewind(cx);
    for (RARNGFNCINF* f : membersOf(cx, r)) enterVOff(cx, f, trialOffset(cx, r, f), 0);
    caDumpVOff(cx);
}

// The offsets a trial that lays out the stretches of a section anew gives
// each of its records, in the new address order; the first record of a
// stretch carries the alignment gap laid in front of the stretch.
void dumpTrialStretches(const OTPassContext& cx, const RARNG_SCT* t, const std::vector<CATrialStretch>& stretches) {
    struct Placed {
        RARNGFNCINF* record;
        uint32_t gap, offset;
    };
    std::vector<Placed> entries;
    RARNGMNGINF* g = cx.cache.groups;
    RARNGFNCINF* f = nullptr;
    for (caStepFnc(g, f); f; caStepFnc(g, f)) {
        const RARNG_SUB* r = f->rarngfnc_rarngsub_tblp;
        if (!r || r->sub_rarngsct != t) continue;
        const OBSectionSub* p = pieceOf(r);
        uint32_t at = f->rarngfnc_offset - r->rang_sub_off;
        size_t best = stretches.size();
        for (size_t k = 0; k < stretches.size(); ++k)
            if (stretches[k].piece == p && stretches[k].lo <= at &&
                (best == stretches.size() || stretches[k].lo > stretches[best].lo))
                best = k;
        if (best == stretches.size()) continue;
        const CATrialStretch& s = stretches[best];
        uint32_t gap = 0;
        if (at == s.lo && best > 0)
            gap = s.place - (stretches[best - 1].place + (stretches[best - 1].hi - stretches[best - 1].lo));
        entries.push_back({f, gap, s.place + (at - s.lo)});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Placed& a, const Placed& b) { return a.offset < b.offset; });
    ca_voff_rewind(cx);
    for (const Placed& e : entries) enterVOff(cx, e.record, e.offset, e.gap);
    caDumpVOff(cx);
}
}  // namespace caplace
