// The table areas of the function-call optimization.  The areas keep the
// order of the cpu option's memory spaces through every step; the chosen
// functions are distributed over them in that order.
#include <new>

#include "CD/cd_access.h"
#include "CD/cd_linkopts.h"
#include "OB/ob_start.h"
#include "OT/varaccess/fa_acopt.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OT/setup/oc_reltbl.h"
#include "OB/ob_obfil.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_check.h"
#include "OT/update/oc_updat.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_inopt.h"
#include "OT/setup/oc_serch.h"

// The mode read here is replaced by the one in the input as soon as makeAreaList runs.
OTFAOpt::OTFAOpt(const OTPassContext& cx) : m_cx(cx) {
    m_cpuMode = m_cx.globals.m_cpuMode;
    m_profile = m_cx.globals.m_profileLoaded != 0;
}

// Candidates and areas belong to this object. m_callSites borrows records of the pieces' tables
// and m_chosen borrows candidates, so these two are only emptied.
OTFAOpt::~OTFAOpt() {
    m_callSites.removeAll();
    m_chosen.removeAll();
    m_candidates.deleteAllObjects<FA_CAND>();
    freeAreas();
}

void OTFAOpt::freeAreas() {
    m_areas.deleteAllObjects<FA_AREA>();
    m_totalSlots = 0;
}

FA_AREA* OTFAOpt::newArea(uint32_t start, uint32_t end) {
    auto* a = new (std::nothrow) FA_AREA;
    if (!a) return nullptr;
    a->fa_stadr = start;
    a->fa_endadr = end;
    a->fa_slots = 0;
    a->fa_used = 0;
    a->fa_kind = 0;
    a->fa_name[0] = '\0';
    return a;
}

// Cutting [0x100, 0x200) out of [0, 0x400) shortens that area to [0, 0x100) and puts [0x200,
// 0x400) right behind it, so the order is kept. Emptied areas stay in the list with equal bounds
// until makeAreaList sweeps them out.
void OTFAOpt::removeArea(uint32_t low, uint32_t high) {
    for (CMPosition p = m_areas.getHeadPosition(); p;) {
        oc_poll();
        CMPosition next = p->m_next;  // an area split off below is not visited again
        auto* a = static_cast<FA_AREA*>(p->m_data);
        uint32_t s = a->fa_stadr, e = a->fa_endadr;
        // Both ranges are half open, so an area that only touches the cut stays whole.
        if (s == e || e <= low || (high != 0 && high <= s)) {
            p = next;
            continue;
        }
        bool cutsInside = high != 0 && high < e;
        // The area starts at or before the cut and from now on ends at low; if it starts exactly
        // at low, it becomes empty.
        if (s <= low) {
            if (cutsInside) {
                if (FA_AREA* rest = newArea(high, e)) m_areas.insertAfter(p, rest);
            }
            a->fa_endadr = low;
        } else if (cutsInside) {
            a->fa_stadr = high;
        } else {
            a->fa_stadr = a->fa_endadr = 0;
        }
        p = next;
    }
}

// The order of the steps matters: one area per usable space, then the cuts for reach, forbidden
// ranges and placed sections, and alignment last, because a cut can leave odd bounds. Slots are
// counted on the final bounds.
void OTFAOpt::makeAreaList(const FAAreaInput& in) {
    freeAreas();
    m_cpuMode = in.cpuMode;
    bool vnq = (in.cpuMode & 0x800) != 0;
    bool normal = (in.cpuMode & 0x700) == 0;
    for (const FAAreaInput::Space& space : in.spaces) {
        oc_poll();
        if (space.kind != CD_CPU_ROM && space.kind != CD_CPU_RAM && space.kind != CD_CPU_TEMP4) continue;
        // The input's end is inclusive, the area's is not. 0xFFFFFFFF stays as it is, since adding
        // 1 would wrap it to 0.
        uint32_t end = space.end == 0xFFFFFFFFu ? space.end : space.end + 1;
        // The instruction form and the section kind are chosen from an area's start alone, so no
        // area may cross 0x100. A space from 0 to 0x1FF becomes [0, 0x100) and [0x100, 0x200). In
        // the other modes the cuts below have the same effect.
        if (vnq && normal && space.start < 0x100 && end > 0x100) {
            if (FA_AREA* a = newArea(space.start, 0x100)) m_areas.addTail(a);
            if (FA_AREA* a = newArea(0x100, end)) m_areas.addTail(a);
        } else if (FA_AREA* a = newArea(space.start, end)) {
            m_areas.addTail(a);
        }
    }
    uint32_t limit = 0x100;
    if (!vnq) {
        removeArea(0x100, 0);
    } else if (normal) {
        removeArea(0x200, 0);
        limit = 0x200;
    } else {
        removeArea(0x400, 0);
        removeArea(0x100, 0x200);
        limit = 0x400;
    }
    for (const FAAreaInput::Range& r : in.forbidden) {
        oc_poll();
        removeArea(r.address, r.address + r.size);
    }
    uint64_t highest = 0;
    for (const FAAreaInput::Range& r : in.placed) {
        oc_poll();
        // An empty section takes no room, and at address 0 it would pass a high of 0, which
        // removeArea reads as no bound.
        if (r.size) removeArea(r.address, r.address + r.size);
        if (uint64_t{r.address} + r.size > highest) highest = uint64_t{r.address} + r.size;
    }
    // Free memory behind the last placed section is given up, because a table needs a start group
    // above it. With the last section ending at 0x80, nothing from 0x80 on remains; with no
    // section at all, every area goes.
    if (highest < limit) removeArea(static_cast<uint32_t>(highest), 0);
    uint32_t size = entrySize(in.cpuMode);
    m_totalSlots = 0;
    for (CMPosition p = m_areas.getHeadPosition(); p;) {
        oc_poll();
        CMPosition next = p->m_next;
        auto* a = static_cast<FA_AREA*>(p->m_data);
        // The start is rounded up and the end down, so each slot lies wholly in free memory. With
        // 4-byte entries [0x0E, 0x1F) becomes [0x10, 0x1C) and holds 3 slots. A range without room
        // for one aligned entry fails the next test and is deleted.
        a->fa_stadr = (a->fa_stadr + size - 1) / size * size;
        a->fa_endadr = a->fa_endadr / size * size;
        if (a->fa_stadr < a->fa_endadr) {
            a->fa_kind = a->fa_stadr < 0x100 ? 0x4002 : 0x400d;
            a->fa_slots = (a->fa_endadr - a->fa_stadr) / size;
            m_totalSlots += a->fa_slots;
        } else {
            delete a;
            m_areas.removeAt(p);
        }
        p = next;
    }
}

// Without a stored cpu option no spaces are collected, so no area arises and optimize stops early.
FAAreaInput OTFAOpt::linkAreaInput(const OTPassContext& cx) {
    FAAreaInput in;
    in.cpuMode = cx.globals.m_cpuMode;
    if (const CDCpuCommand* cpu = oc_cpuOption(); cpu && cpu->m_stored == 1) {
        for (CMPosition p = cpu->getTopSpace(); p;) {
            oc_poll();
            const CDCpuArea* a = cpu->getNextSpace(p);
            if (a && CDCpuCommand::isSpaceKind(a->m_kind)) in.spaces.push_back({a->start(), a->end(), a->m_kind});
        }
    }
    for (const INAbsoluteForbidArea* a = in_Absolute_Forbid_Areas(cx.tables); a; a = a->next) {
        oc_poll();
        in.forbidden.push_back({a->start, a->end - a->start});
    }
    OBStartList& starts = ob_startList();
    for (CMPosition g = starts.m_groups.getHeadPosition(); g; g = g->m_next) {
        const OBStartManage* group = OBStartList::groupAt(g);
        for (CMPosition r = group ? group->m_records.getHeadPosition() : nullptr; r; r = r->m_next) {
            oc_poll();
            const OBStartSection* s = OBStartManage::at(r);
            if (s && s->m_section) in.placed.push_back({s->m_address, s->m_size});
        }
    }
    return in;
}

void OTFAOpt::makeAreaList() { makeAreaList(linkAreaInput(m_cx)); }

// makeSymbolList tests definitions with this, and collectCallSites tests the targets of calls. A
// site can thus be collected for a function that makeSymbolList's further checks refuse; it then
// matches no candidate in assignCallSites.
bool OTFAOpt::isCandidateFunction(CMPosition symbolPos) const {
    if (!symbolPos) {
        oc_internal("8879", "OT/fa_acopt", __LINE__, "Position is NULL", "SYM_NEXT");
        return false;
    }
    const OBSymbol* s = OBSymbolList::at(symbolPos);
    if (!s || (s->m_status & 0x0B)) return false;  // Delete, Rename, Optimize delete
    const SYM_OPT* o = oc_findSymOpt(s);
    if (!o || !(o->sym_opt_attr & SYM_FUNCTION) || (o->sym_opt_forbid & SYM_FUN_FORBID)) return false;
    if (o->overlayno != 0) return false;
    const auto* f = static_cast<const PFUNC_OPT*>(o->persymp);
    // The recorded count is a first filter: 2-byte entries ask for at least 2 calls, 4-byte ones
    // for 3. rankFunctions applies the same limit to the sites really found.
    return f && f->call_cnt > minimumCalls(m_cpuMode);
}

// Applied to the function's file, which receives the table entry, and to the caller's file, whose
// code is rewritten.
bool OTFAOpt::checkModule(CMPosition objFilePos) {
    const OBObjectFile* file = OBObjectFileList::at(objFilePos);
    if (!file || file->m_optimizeKind != OB_GOPTIMIZE) return false;
    const MDL_OPT* m = oc_getMdlOpt(file);
    if (!m || !(m->mdl_inf & MDL_IOPINC) || (m->mdl_inf & (MDL_DEL_ON | MDL_RENCMDINC | MDL_DELCMDINC))) return false;
    if (!file->m_module) {
        oc_internal("8880", "OT/fa_acopt", __LINE__, "Position is NULL", "MDL_AT");
        return false;
    }
    const OBModule* module = OBModuleList::at(file->m_module);
    return module && !oc_CheckMdl(module, 1) && !(m->mdl_optflg & 0x8);
}

// Gaps are recorded relative to the unit's part, but the offset counts from the start of the
// piece, so the part's start is added. With a part at 0x40 and a gap at 0x10, offsets below 0x50
// are refused and 0x50 passes. A null record passes too.
bool OTFAOpt::isAfterOrgAlign(const SCT_SUB_OPT* record, uint32_t offset) {
    const auto* part = record && record->sub_opt_obobsub_posp
                           ? static_cast<const OBObjectSectionSub*>(record->sub_opt_obobsub_posp->m_data)
                           : nullptr;
    uint64_t start = part ? part->m_offset : 0;
    for (const auto* a = record ? static_cast<const OR_AL_INF*>(record->sub_opt_or_al_topp) : nullptr; a;
         a = a->or_al_nextp) {
        oc_poll();
        if (offset < a->or_al_gap_secoffset + start) return false;
    }
    return true;
}

bool OTFAOpt::checkOBSectionSub(const OBSymbol* symbol, const SYM_OPT* o) const {
    CMPosition piecePos = symbol->m_piece.get();
    const OBSectionSub* piece = SUB_AT(piecePos);
    if (!piece || oc_CheckSub(piece, 0x0F)) return false;
    const SCT_SUB_OPT* r =
        oc_getSymOpt_bySubOffset(m_cx.tables, o->objfil_posp, piece, symbol->m_value, 0, "OTFAOpt::checkOBSectionSub");
    return r && !(r->sub_opt_inf & (SUBINF_DELETED | SUBINF_ABSOLUTE_ACCESS | SUBINF_FORBID));
}

void OTFAOpt::makeSymbolList() {
    const OBLinkModel* model = m_cx.tables.m_model;
    if (!model) return;
    for (CMPosition p = model->m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        if (!isCandidateFunction(p)) continue;
        const OBSymbol* s = OBSymbolList::at(p);
        // Index 0 marks a reference; calls through it are matched to the defining symbol by
        // m_link.
        if (s->m_sectionIndex == 0) continue;
        const SYM_OPT* o = oc_getSymOpt_bySymbol(s, 1, "makeSymbolList");
        if (!o || !checkModule(o->objfil_posp) || !checkOBSectionSub(s, o)) continue;
        // A function in front of the entry point, in a piece flagged for the check.
        const SCT_SUB_OPT* r = oc_getSymOpt_bySubOffset(m_cx.tables, o->objfil_posp, SUB_AT(s->m_piece.get()),
                                                        s->m_value, 0, "makeSymbolList");
        if (r && oc_check_entry(m_cx, r, s->m_value)) continue;
        auto* c = new FA_CAND{};
        c->fa_func_posp = p;
        c->fa_objfil_posp = o->objfil_posp;
        if (m_profile) c->fa_pro_cnt = static_cast<const PFUNC_OPT*>(o->persymp)->pro_call_cnt;
        m_candidates.addTail(c);
    }
}

// The list keeps pointers into the units' record tables, so those must stay in place until the
// calls are rewritten. An internal error ends the walk, and the sites found so far remain listed.
void OTFAOpt::collectCallSites() {
    const OBLinkModel* model = m_cx.tables.m_model;
    const OBRelocationList* relocations = m_cx.tables.m_relocations;
    if (!model || !relocations) return;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        if (oc_CheckSubAt(p, 0x0F)) continue;
        for (SCT_SUB_OPT* table = oc_subOptHead(SUB_AT(p)); table; table = table->sub_opt_nexttblp) {
            oc_poll();
            if (table->sub_opt_inf & (SUBINF_DELETED | SUBINF_ABSOLUTE_ACCESS | SUBINF_FORBID)) continue;
            for (auto* r = reinterpret_cast<OFFINF_VN*>(table->sub_opt_offinftopp); r; r = r->nexttblp) {
                oc_poll();
                if (!checkModule(r->objfil_posp) || (r->off_inf & (DEL_ON | OFF_DATAINCODE))) continue;
                if (r->reltblp_posp == OC_NOREL) continue;
                const REL_OPT* ro = oc_getRelOpt(*relocations, r->reltblp_posp);
                OBRelocation rel = relocations->get(oc_relIndex(m_cx, r->reltblp_posp));
                if (!ro || !(ro->rel_opt_accinf & REL_CALL_CNT) || rel.termCount() == 0) continue;
                OBRelocationTerm first = rel.term(0);
                CMPosition target = first.m_symbol;
                const OBSymbol* named = OBSymbolList::at(target);
                if (!named) {
                    oc_internal("8878", "OT/fa_acopt", __LINE__, "Position is NULL", "SYM_AT");
                    return;
                }
                // A reference that another module's definition resolves.
                if (named->m_sectionIndex == 0 && named->m_link.get()) target = named->m_link.get();
                if (!isCandidateFunction(target)) continue;
                if (oc_check_entry(m_cx, table, first.m_offset) || !isAfterOrgAlign(table, first.m_offset)) continue;
                m_callSites.addTail(r);
                if (!(table->sub_opt_inf & SUBINF_COMPILER)) {
                    const auto* part = static_cast<const OBObjectSectionSub*>(
                        table->sub_opt_obobsub_posp ? table->sub_opt_obobsub_posp->m_data : nullptr);
                    // secoffset counts from the unit's part, while the label needs the offset in
                    // the piece.
                    makeLabelSymbol(r->objfil_posp, r->secsub_posp, (part ? part->m_offset : 0) + r->secoffset);
                }
            }
        }
    }
}

// Compares each call site with each candidate. The link is followed again here, because
// collectCallSites resolved it only in a local variable.
void OTFAOpt::assignCallSites() {
    for (CMPosition p = m_candidates.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        auto* c = static_cast<FA_CAND*>(p->m_data);
        for (CMPosition q = m_callSites.getHeadPosition(); q; q = q->m_next) {
            oc_poll();
            auto* r = static_cast<OFFINF_VN*>(q->m_data);
            const OBSymbol* named = OBSymbolList::at(r->symtbl_posp);
            if (r->symtbl_posp == c->fa_func_posp || (named && named->m_link.get() == c->fa_func_posp))
                c->fa_calls.addTail(r);
        }
    }
}

// An insertion sort cut to m_totalSlots entries. With 2 slots and functions of 5 and 3 sites
// listed, one with 4 goes between them and the one with 3 drops off the tail.
void OTFAOpt::rankFunctions() {
    m_chosen.removeAll();
    uint32_t minimum = minimumCalls(m_cpuMode);
    for (CMPosition p = m_candidates.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        auto* c = static_cast<FA_CAND*>(p->m_data);
        uint32_t n = c->fa_calls.getCount();
        if (n <= minimum) continue;
        CMPosition stop = m_chosen.getTailPosition();
        uint32_t place = m_chosen.getCount();
        for (; stop; stop = stop->m_prev, --place) {
            oc_poll();
            const auto* e = static_cast<const FA_CAND*>(stop->m_data);
            uint32_t en = e->fa_calls.getCount();
            // At equal site counts the earlier candidate stays in front, unless a profile was
            // read: then the function with the lower profile count moves ahead.
            bool pass = n > en || (m_profile && n == en && e->fa_pro_cnt > c->fa_pro_cnt);
            if (!pass) break;
        }
        // No stop means that the list was empty or the new function passed all of it. Otherwise
        // place counts the entries up to and including stop.
        if (!stop) m_chosen.addHead(c);
        else if (place >= m_totalSlots) continue;
        else m_chosen.insertAfter(stop, c);
        if (m_chosen.getCount() > m_totalSlots) m_chosen.removeTail();
    }
}

// Each area is filled before the next, so areas behind the last function stay empty, which
// makeTables relies on. Five functions over areas of 3 and 4 slots are dealt out as 3 and 2, which
// is 6 and 4 bytes with 2-byte entries.
void OTFAOpt::distributeFunctions() {
    uint32_t size = entrySize(m_cpuMode);
    CMPosition next = m_chosen.getHeadPosition();
    for (CMPosition p = m_areas.getHeadPosition(); p && next; p = p->m_next) {
        oc_poll();
        auto* a = static_cast<FA_AREA*>(p->m_data);
        uint32_t taken = 0;
        for (; next && taken < a->fa_slots; next = next->m_next, ++taken) a->fa_functions.addTail(next->m_data);
        a->fa_used = taken * size;
    }
}
