// in_Opt_Control: the passes of the link-time optimizer in their one fixed
// order.  Each pass is gated by its bit of the optimize option, by the CPU
// mode of the link and by state the set-up left, and runs inside the same
// frame: its trace labels, the memory totals, the clean-up of what earlier
// passes deleted, and the developer dumps after it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_optcmds.h"
#include "CD/cd_table.h"
#include "CM/cm_message.h"
#include "OT/cache/ca_deltbl.h"
#include "OT/setup/in_offset_index.h"
#include "OT/samecode/cc_main.h"
#include "OT/branch/cf_main.h"
#include "OT/string/sr_main.h"
#include "OT/update/ur_opt.h"
#include "OB/ob_link.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/iop/in_cainf_wz.h"
#include "OT/driver/in_driver.h"
#include "OT/setup/in_devtb.h"
#include "OT/iop/in_cainf_regsave.h"
#include "OT/iop/in_cainf_rts.h"
#include "OT/setup/in_devtb_baseblk.h"
#include "OT/register/in_devtb_regsave.h"
#include "OT/cache/ca_main.h"
#include "OT/varaccess/sf_main_wz.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_util.h"
#include "OT/register/rg_main.h"
#include "OT/varaccess/fa_acopt.h"
#include "OT/varaccess/va_acopt.h"

namespace {
enum : uint16_t {
    OPT_BRANCH = 0x01,
    OPT_STRING_UNIFY = 0x02,
    OPT_SYMBOL_DELETE = 0x04,
    OPT_VARIABLE_ACCESS = 0x08,
    OPT_FUNCTION_CALL = 0x10,
    OPT_REGISTER = 0x20,
    OPT_SAME_CODE = 0x40,
    OPT_SHORT_FORMAT = 0x80,
};
const uint32_t kKx = 0x60, kWz = 0x18000, kVnq = 0x800, kVnFamily = 0x81F, kPq = 0x1000;

void controlTrace(const OTPassContext& cx, const char* label) {
    INOptGlobals& g = cx.globals;
    if (!g.m_controlTrace) return;
    uint16_t saved = g.m_trace;
    g.m_trace = 1;
    in_traceStep(g, "in_Opt_Control", label);
    g.m_trace = saved;
}

// The table dumps after a pass: the base items plus the pass's number.
void dumpTables(const OTPassContext& cx, uint32_t add) {
    static const uint32_t kBase[] = {950, 880, 910, 810, 710, 840, 410};
    uint32_t items[7];
    for (int i = 0; i < 7; ++i) items[i] = kBase[i] + add;
    in_Dump_Opt_Tables(cx, items);
}

bool cpuGiven() {
    CDCommand* c = getCommandByID(CD_CMD_CPU);
    return c && c->m_stored == 1;
}

// One pass inside the frame: the memory of the pass is its own total.
template <class Pass>
void frame(const OTPassContext& cx, const char* start, const char* end, int total, uint32_t dumpAdd, Pass pass) {
    INOptGlobals& g = cx.globals;
    controlTrace(cx, start);
    g.m_totals[INOptGlobals::IN] += oc_usedSize();
    oc_usedSize() = 0;
    in_Del_Free_Control(cx);
    pass();
    g.m_totals[total] += oc_usedSize();
    oc_usedSize() = 0;
    controlTrace(cx, end);
    dumpTables(cx, dumpAdd);
}
// The code of every section sub as its records describe it, between the
// lines that name the moment (the cache pass's OPT_SETUP 314).
void listSectionSubs(const OTPassContext& cx, const char* moment) {
    printf("============CACHE %s ====>\n", moment);
    for (CMPosition p = cx.tables.m_model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        for (const SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(p)); r; r = r->sub_opt_nexttblp)
            ex_SctSubOpt_Listing(cx, r);
    }
    printf("============CACHE %s ======<\n", moment);
}
}  // namespace

void in_Dump_Opt_Tables(const OTPassContext& cx, const uint32_t items[7]) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    if (cd_checkItem("OPT_SETUP", items[0])) ex_OBObjectFile_Dump(cx);
    if (cd_checkItem("OPT_SETUP", items[1]))
        for (CMPosition p = model->m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
            oc_poll();
            ex_OBSection_1_Dump(cx, OBSectionList::at(p));
        }
    if (cd_checkItem("OPT_SETUP", items[2])) {
        ex_OBObjectSectionSub_Dump(cx);
        for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
            oc_poll();
            for (const SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(p)); r; r = r->sub_opt_nexttblp)
                ex_SctSubOpt_Records_Dump(cx, r);
        }
    }
    if (cd_checkItem("OPT_SETUP", items[4])) ex_OBSymbolList_Dump(model->m_symbols);
    if (cd_checkItem("OPT_SETUP", items[5]))
        for (CMPosition p = model->m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
            oc_poll();
            const SYM_OPT* o = oc_findSymOpt(OBSymbolList::at(p));
            if (!o) continue;
            ex_OBSymbol_1_Dump(p);
            ex_sym_opt_Dump(o);
        }
    if (cd_checkItem("OPT_SETUP", items[6]))
        if (OBRelocationList* list = cx.tables.m_relocations)
            for (uint32_t i = 0, n = list->getCount(); i < n; ++i) {
                oc_poll();
                ex_Relocation_Dump(cx, oc_relPosAt(cx, i));
            }
}

std::function<void(const OTPassContext&)>& in_passesForTests() {
    static std::function<void(const OTPassContext&)> passes;
    return passes;
}

bool in_Passes_Read_Offset_Index(const INOptGlobals& globals) {
    return globals.m_profileLoaded == 1 && globals.m_profileApplied == 1;
}

void in_Opt_Control(const OTPassContext& cx, uint16_t optimizeBits) {
    INOptGlobals& g = cx.globals;
    uint16_t bits = optimizeBits & 0xFF;
    uint32_t cpu = g.m_cpuMode;
    bool kx = cpu & kKx, wz = cpu & kWz;
    g.m_controlTrace = (g.m_trace || cd_checkItem("CM", 2)) ? 1 : 0;
    controlTrace(cx, "START");
    if (cd_checkItem("OPT_SETUP", 170)) ex_OBObjectFile_Dump(cx);
    // The constant updates read whether the unreferenced-symbol pass runs.
    OCUpdateContext& update = oc_updateContext(cx.tables);
    update.unrefPassRunning = 0;
    dumpTables(cx, 0);
    if (cd_checkItem("OPT_SETUP", 3000)) return;
    if (std::function<void(const OTPassContext&)>& passes = in_passesForTests()) {
        in_Del_Free_Control(cx);
        passes(cx);
        if (kx) ca_check_DEL_ON_tbl(cx);
        controlTrace(cx, "END");
        return;
    }

    // The string pass runs first for every family but KX, which runs it after
    // the other passes (and only without map).
    if (!kx && (bits & OPT_STRING_UNIFY)) frame(cx, "SR_START", "SR_END  ", INOptGlobals::SR, 7, [&] { sr_main(cx); });
    if ((bits & OPT_SYMBOL_DELETE) && cx.tables.m_model->m_elfHeader.m_entrySet)
        frame(cx, "UR_START", "UR_END  ", INOptGlobals::UR, 1, [&] {
            update.unrefPassRunning = 1;
            ur_main(cx);
            update.unrefPassRunning = 0;
        });
    if (bits && wz) frame(cx, "CF_START", "CF_END  ", INOptGlobals::CF, 8, [&] { cf_main(cx, 1, 0); });
    bool registerGate = (kx && g.m_iopSummary == 2) ||
                        ((cpu & kVnq) && !(g.m_iopSummary & 0x04) && (g.m_iopSummary & 0x18) != 0x18) ||
                        (!kx && !(cpu & kVnq));
    if ((bits & OPT_REGISTER) && registerGate) {
        controlTrace(cx, "RG_START");
        in_RegSave_Control(cx, in_RegSave_Head(cx.reader));
        g.m_totals[INOptGlobals::IN] += oc_usedSize();
        oc_usedSize() = 0;
        if (g.m_callNestFlag == 1) {
            in_Del_Free_Control(cx);
            rg_main(cx);
        } else {
            CMMessage::instance().putMessage(1401);
        }
        g.m_totals[INOptGlobals::RG] += oc_usedSize();
        oc_usedSize() = 0;
        controlTrace(cx, "RG_END  ");
        dumpTables(cx, 2);
    } else if (!(bits & OPT_REGISTER)) {
        in_Free_RegSave_List(cx.reader);
    }
    if (bits & OPT_SAME_CODE) {
        CDSameSizeCommand* samesize = cd_samesizeCommand();
        uint32_t size = samesize && samesize->m_stored == 1 ? samesize->m_size : 0;
        g.m_sameCodeMinimum = size ? size : 30;
        frame(cx, "CC_START", "CC_END  ", INOptGlobals::CC, 3, [&] { cc_main(cx); });
    }
    // The base blocks serve the same-code pass alone.
    in_Free_Baseblks_All(cx);
    if (!kx && (bits & OPT_VARIABLE_ACCESS) && cpuGiven())
        frame(cx, "VA_START", "VA_END  ", INOptGlobals::VA, 4, [&] { va_main(cx); });
    if (!kx && (bits & OPT_FUNCTION_CALL) && cpuGiven())
        frame(cx, "FA_START", "FA_END  ", INOptGlobals::FA, 5, [&] { fa_main(cx); });
    if (in_Passes_Read_Offset_Index(g))
        frame(cx, "CA_START", "CA_END  ", INOptGlobals::CA, 6, [&] {
            oc_clearLookupCaches(cx.tables);
            const bool listing = cd_checkItem("OPT_SETUP", 314);
            if (listing) listSectionSubs(cx, "Before");
            ca_main(cx);
            if (listing) listSectionSubs(cx, "After");
            oc_clearLookupCaches(cx.tables);
        });
    if (kx && (bits & OPT_STRING_UNIFY) && !g.m_mapFlag)
        frame(cx, "SR_START", "SR_END  ", INOptGlobals::SR, 7, [&] {
            in_Clear_SCT_SUB_OPT_p_Cache(cx.tables);
            if (cd_checkItem("OPT_SETUP", 4000)) in_OBJFile_OBSec_OBSecSub_Process(cx, 1);
            static const uint32_t kItems[7] = {959, 889, 919, 819, 719, 849, 419};
            in_Dump_Opt_Tables(cx, kItems);
            sr_main(cx);
            in_Clear_SCT_SUB_OPT_p_Cache(cx.tables);
            if (cd_checkItem("OPT_SETUP", 4000)) in_OBJFile_OBSec_OBSecSub_Process(cx, 2);
        });
    if ((cpu & (kWz | kVnq)) && (bits & OPT_SHORT_FORMAT))
        frame(cx, "SF_START", "SF_END  ", INOptGlobals::SF, 10, [&] { sf_main(cx); });
    if (cd_checkItem("OPT_SETUP", 3010)) return;
    // The branch pass always runs last.
    if (bits)
        frame(cx, "CF_START", "CF_END  ", INOptGlobals::CF, 8, [&] {
            cf_main(cx, wz ? 0 : 1, 1);
            cf_forgetDescriptions(cx);
            in_Rts_Del_Free(cx.reader);
        });
    // What the passes marked deleted goes for good, with what hangs on it (the
    // records of the other families are swept by their own clean-up).
    if (kx) ca_check_DEL_ON_tbl(cx);
    if (cd_checkItem("OPT_SETUP", 5000)) ex_OR_AL_GAP_INF_SizeChk(cx, 1, 1);
    controlTrace(cx, "END");
}

void in_Del_Free_Control(const OTPassContext& cx) {
    uint32_t cpu = cx.globals.m_cpuMode;
    if (cpu & kVnFamily) {
        in_Del_Free_VN(cx);
        return;
    }
    if (cpu & (kWz | kPq)) {
        OBLinkModel* model = cx.tables.m_model;
        if (!model) return;
        bool freed = false;
        for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
            oc_poll();
            freed |= in_Del_Free_SctSubOpt(oc_subOptHead(SUB_AT(p)));
        }
        // The searches that remember a record must not give a freed one.
        if (freed) OTUtility::forgetSearches(cx);
        return;
    }
    in_Rts_Del_Free(cx.reader);
    // The records the clean-up un-deleted are this sweep's alone.
    std::vector<OFFINF_KX*> kept;
    in_Del_Free_KX(cx, kept);
}

namespace {
// One list of a WZ or PQ record: the elements whose delete bit is set are
// unlinked and freed, the list's ends staying on the first and last element
// kept.  The element types differ only in where they keep the bit.
template <typename Element, typename Deleted>
bool in_Del_Free_SubList(WZList list, Deleted deleted) {
    bool freed = false;
    Element* previous = nullptr;
    auto** link = reinterpret_cast<Element**>(list.head);
    while (Element* e = *link) {
        oc_poll();
        if (!deleted(*e)) {
            previous = e;
            link = &e->next;
            continue;
        }
        *link = e->next;
        if (*list.tail == e) *list.tail = previous;
        std::free(e);
        freed = true;
    }
    // An emptied list has no last element either.
    if (!*list.head) *list.tail = nullptr;
    return freed;
}
}  // namespace

bool in_Del_Free_SctSubOpt(SCT_SUB_OPT* r) {
    if (!r || !r->sub_opt_offinftopp) return false;
    WZList offsets{reinterpret_cast<void**>(&r->sub_opt_offinftopp), reinterpret_cast<void**>(&r->sub_opt_offinfendp)};
    bool freed = in_Del_Free_SubList<OFFINF_WZ>(offsets, [](const OFFINF_WZ& e) { return e.off_flg & 0x01; });
    freed |= in_Del_Free_SubList<JSRINF_WZ>(in_WZ_JSR_List(r), [](const JSRINF_WZ& e) { return e.jsr_spare[0] & 0x01; });
    freed |= in_Del_Free_SubList<MOVINF_WZ>(in_WZ_MOV_List(r), [](const MOVINF_WZ& e) { return e.mov_spare & 0x01; });
    freed |= in_Del_Free_SubList<VALUEINF_WZ>(in_WZ_LBL_List(r), [](const VALUEINF_WZ& e) { return e.val_spare & 0x01; });
    freed |= in_Del_Free_SubList<JSRINF_QC>(in_PQ_JSR_List(r), [](const JSRINF_QC& e) { return e.jsr_spare[0] & 0x01; });
    return freed;
}

// Drops the VN records that the passes deleted: a deleted branch or data
// record names code that is gone, and nothing keeps one.
void in_Del_Free_VN(const OTPassContext& cx) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    bool freed = false;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        for (SCT_SUB_OPT* r = oc_subOptHead(SUB_AT(p)); r; r = r->sub_opt_nexttblp) {
            OFFINF_VN* previous = nullptr;
            OFFINF_VN** link = reinterpret_cast<OFFINF_VN**>(&r->sub_opt_offinftopp);
            while (OFFINF_VN* e = *link) {
                oc_poll();
                if (!(e->off_inf & OFFVN_DEL_ON)) {
                    previous = e;
                    link = &e->nexttblp;
                    continue;
                }
                *link = e->nexttblp;
                if (r->sub_opt_offinfendp == reinterpret_cast<OFFINF_KX*>(e))
                    r->sub_opt_offinfendp = reinterpret_cast<OFFINF_KX*>(previous);
                if (INOffsetEntry* i = in_Offset_Find(r, e->secoffset))
                    if (i->value == e) i->value = nullptr;
                std::free(e);
                freed = true;
            }
        }
    }
    // The searches that remember a record must not give a freed one.
    if (freed) OTUtility::forgetSearches(cx);
}

// Drops the KX records that the passes deleted.  A move of a label address
// stays, and so does a literal move that loads the second word of a pair (the
// set-up's stand-in load of that word): the code that holds them is still
// there.  Any other deleted load went with its code; kept, it would name
// whatever code the re-layout moved to its place.  A record that stays keeps
// its own offset, the offset of its code; an offset made from its
// neighbour's would name no instruction.
void in_Del_Free_KX(const OTPassContext& cx, std::vector<OFFINF_KX*>& kept) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    const bool trace = cd_checkItem("OPT_SETUP", 315);
    // One record chain between the lines of its moment.
    auto dumpChain = [&](const char* moment, const OBSectionSub* piece, const SCT_SUB_OPT* r) {
        printf("vvv=== Del_free %s ===vvv\n", moment);
        const char* name = model->m_sectionNames.getStringPtr(piece->m_name);
        printf("=== '%s' OBSectionSub\n", name ? name : "");
        for (const OFFINF_KX* e = r->sub_opt_offinftopp; e; e = e->next) ex_OFFINF_KX_Dump(e);
        printf("^^^=== Del_free %s ===^^^\n", moment);
    };
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        for (SCT_SUB_OPT* r = oc_subOptHead(SUB_AT(p)); r; r = r->sub_opt_nexttblp) {
            if (trace) dumpChain("Before", SUB_AT(p), r);
            OFFINF_KX* previous = nullptr;
            OFFINF_KX** link = &r->sub_opt_offinftopp;
            while (OFFINF_KX* e = *link) {
                oc_poll();
                // Asked of the deleted records only: the load's look at its
                // literal is a record more to read.
                const bool deleted = e->off_inf & DEL_ON;
                bool stays = deleted && ((e->off_inst_kind & INST_MVALBL) ||
                                         ((e->off_inst_kind & INST_MOV) && oc_isDelaySlotCode(e) == 1));
                if (deleted && !stays) {
                    *link = e->next;
                    if (r->sub_opt_offinfendp == e) r->sub_opt_offinfendp = previous;
                    // the offset index must not lead to a freed record
                    if (INOffsetEntry* i = in_Offset_Find(r, e->secoffset))
                        if (i->value == e) i->value = nullptr;
                    oc_freeRecord(e);
                    continue;
                }
                if (deleted) {
                    e->off_inf = static_cast<uint8_t>(e->off_inf & ~DEL_ON);
                    kept.push_back(e);
                }
                previous = e;
                link = &e->next;
            }
            if (trace) dumpChain("After", SUB_AT(p), r);
        }
    }
}
