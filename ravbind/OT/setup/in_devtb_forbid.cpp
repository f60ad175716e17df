// The forbid marks of the set-up.  Before the $iop information is read:
// symbols the linker changed itself (rename, define, delete) and references
// that were never linked are left alone by every pass, and the forbid options
// add their one bit to the symbols they name.  After the relocation scan: the
// code and data at or below an absolute_forbid area, the symbols of fsymbol
// sections and the constructor and destructor tables.
#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_optcmds.h"
#include <cstdlib>

#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_command.h"
#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OT/dump/ex_dump.h"
#include "OB/ob_symbl_edit.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/in_devtb";

template <class F>
void forEachSymbol(const OTPassContext& cx, int kind, F f) {
    OBSymbolList& symbols = cx.tables.m_model->m_symbols;
    OBSymbolHash* hash = symbols.getHash(kind == 2 ? 1 : 2);
    if (!hash) return;
    hash->forEachGroup([&](OBSymbolHashSub head) {
        for (OBSymbolHashSub e = head; e; e = e.next()) {
            oc_poll();
            if (OBSymbol* s = SYM_AT(e.position())) f(s);
        }
    });
}

void forbidAll(const OBSymbol* s) {
    SYM_OPT*& r = oc_symOptOf(s);
    if (!r) r = oc_make<SYM_OPT>();
    if (r) r->sym_opt_forbid |= SYM_ALL_FORBID;
}
}  // namespace

uint16_t in_isUnresolvedSymbol(const OBSymbol* s) {
    if (!s) return 0;
    uint8_t t = s->type();
    return (t == STT_NOTYPE || t == STT_OBJECT || t == STT_FUNC) && s->m_sectionIndex == SHN_UNDEF ? 1 : 0;
}

void in_Check_Forbid_Symbol(const OTPassContext& cx) {
    forEachSymbol(cx, 2, [](const OBSymbol* s) {
        if (s->m_status & 0x09) return;
        if (s->m_status & 0x06) forbidAll(s);
        if (in_isUnresolvedSymbol(s) && s->m_linkStatus == 0) forbidAll(s);
    });
    forEachSymbol(cx, 1, [](const OBSymbol* s) {
        if (s->m_status & 0x09) return;
        if (s->m_status & 0x16) forbidAll(s);
    });
}

void in_Set_Forbid_Information(const OTPassContext& cx) {
    struct Option {
        CDCommand* command;
        CDValueList* values;
        uint16_t bit;
    };
    CDSymbolListForbidCommand* symbol = cd_symbolForbidCommand();
    CDSymbolListForbidCommand* samecode = cd_samecodeForbidCommand();
    CDSymbolListForbidCommand* variable = cd_variableForbidCommand();
    CDFunctionForbidCommand* function = cd_functionForbidCommand();
    const Option options[] = {{symbol, symbol, SYM_DEL_FORBID},
                              {samecode, samecode, SYM_SAM_FORBID},
                              {variable, variable, SYM_VAR_FORBID},
                              {function, function, SYM_FUN_FORBID}};
    const OBSymbolList& symbols = cx.tables.m_model->m_symbols;
    for (const Option& o : options) {
        if (!o.command || o.command->m_stored != 1) continue;
        for (CMPosition p = o.values->m_values.getHeadPosition(); p; p = p->m_next) {
            oc_poll();
            const auto* item = static_cast<const CDTextItem*>(p->m_data);
            if (!item || item->m_text.isEmpty()) {
                oc_internal("8003", kSource, __LINE__, "Target Forbid Symbol Name is NULL!", "in_Set_Forbid_Information");
                continue;
            }
            OBSymbolHashSub chain = ob_findDecodeSymbol(symbols, item->m_text.c_str());
            if (!chain) {
                CMMessage::instance().putMessage(2133, item->m_text.c_str(), o.command->getName());
                continue;
            }
            for (OBSymbolHashSub e = chain; e; e = e.next()) {
                oc_poll();
                if (SYM_OPT* r = oc_findSymOpt(SYM_AT(e.position()))) r->sym_opt_forbid |= o.bit;
            }
        }
    }
}

namespace {
SCT_OPT* sectOptOf(OBSection* section, bool make) {
    SCT_OPT* o = oc_getSctOpt(section);
    if (!o && make && (o = oc_make<SCT_OPT>())) oc_setSctOpt(section, o);
    return o;
}

const OBObjectSectionSub* objectPieceOf(const SCT_SUB_OPT* r) {
    return r->sub_opt_obobsub_posp ? static_cast<const OBObjectSectionSub*>(r->sub_opt_obobsub_posp->m_data) : nullptr;
}

bool definedHere(const OBSymbol* s) {
    uint8_t t = s->type();
    return (t == STT_NOTYPE || t == STT_OBJECT || t == STT_FUNC || t == STT_ENTRY_POINT) &&
           s->m_sectionIndex != SHN_UNDEF && s->m_sectionIndex != SHN_COMMON && s->m_sectionIndex != SHN_ABS;
}
}  // namespace

INAbsoluteForbidArea* in_Absolute_Forbid_Areas(const OCLinkTables& tables) { return tables.m_forbidAreas; }

void oc_freeAbsForbidList(const OCLinkTables& tables) {
    INAbsoluteForbidArea*& areas = tables.m_forbidAreas;
    while (areas) {
        INAbsoluteForbidArea* next = areas->next;
        std::free(areas);
        areas = next;
    }
}

void in_Add_Absolute_Forbid_Area(const OCLinkTables& tables, uint32_t start, uint32_t end) {
    auto* a = oc_make<INAbsoluteForbidArea>();
    if (!a) return;
    a->start = start;
    a->end = end;
    INAbsoluteForbidArea** link = &tables.m_forbidAreas;
    while (*link) {
        oc_poll();
        link = &(*link)->next;
    }
    *link = a;
}

void in_Absolute_Forbid_Section(const OTPassContext& cx, OBSection* section, uint32_t, uint32_t end) {
    if (!section || section->m_address > end) return;
    if (SCT_OPT* o = sectOptOf(section, true)) o->sct_opt_inf |= ST_ABS_ON;
    if (cd_checkItem("OPT_SETUP", 870)) ex_OBSection_1_Dump(cx, section);
    for (CMPosition q = section->m_pieces.getHeadPosition(); q; q = q->m_next) {
        oc_poll();
        const auto* sub = static_cast<const OBSectionSub*>(q->m_data);
        uint64_t subStart = static_cast<uint64_t>(section->m_address) + sub->m_address;
        if (subStart > end) continue;
        for (SCT_SUB_OPT* r = oc_subOptHead(sub); r; r = r->sub_opt_nexttblp) {
            oc_poll();
            const OBObjectSectionSub* piece = objectPieceOf(r);
            if (subStart + (piece ? piece->m_offset : 0) <= end) r->sub_opt_inf |= SUBINF_FORBID | SUBINF_ABSOLUTE_ACCESS;
        }
        if (cd_checkItem("OPT_SETUP", 900)) ex_OBSectionSub_1_Dump(cx, sub);
    }
}

void in_Absolute_Forbid(const OTPassContext& cx) {
    CDAbsoluteForbidCommand* option = cd_absoluteForbidCommand();
    if (!option || option->m_stored != 1) return;
    for (CMPosition p = option->m_values.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const auto* v = static_cast<const CDRangeItem*>(p->m_data);
        if (!v) continue;
        uint32_t start = v->m_start, end = v->m_start + v->m_size;
        in_Add_Absolute_Forbid_Area(cx.tables, start, end);
        for (CMPosition g = ob_startList().m_groups.getHeadPosition(); g; g = g->m_next) {
            oc_poll();
            const OBStartManage* group = OBStartList::groupAt(g);
            if (!group || static_cast<uint64_t>(group->m_address) + group->m_size <= start || group->m_address > end)
                continue;
            for (CMPosition q = group->m_records.getHeadPosition(); q; q = q->m_next) {
                oc_poll();
                const OBStartSection* placed = OBStartManage::at(q);
                if (placed && placed->m_section && placed->m_address <= end)
                    in_Absolute_Forbid_Section(cx, placed->m_section, start, end);
            }
        }
    }
}

void in_FSYMBOL_Sym_Check(const OTPassContext& cx, const OBSection* section, int hashKind, int setFsymbol) {
    forEachSymbol(cx, hashKind == 2 ? 2 : 1, [&](OBSymbol* s) {
        if (!definedHere(s)) return;
        const OBSectionSub* piece = OBSectionSubList::at(s->m_piece.get());
        if (!piece || piece->m_owner != section) return;
        SYM_OPT* o = oc_findSymOpt(s);
        if (!o) return;
        if (setFsymbol == 1) o->fsymbol = 1;
        o->sym_opt_forbid |= SYM_DEL_FORBID;
        if (cd_checkItem("OPT_SETUP", 852)) ex_OBSymbolClass_Dump(s);
    });
}

void in_FSYMBOL_Sec_Check(const OTPassContext& cx) {
    CDFsymbolCommand* option = cd_fsymbolCommand();
    if (!option || option->m_stored != 1) return;
    OBSectionList& sections = cx.tables.m_model->m_sections;
    for (CMPosition p = option->m_values.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const auto* item = static_cast<const CDTextItem*>(p->m_data);
        OBSection* section = item ? OBSectionList::at(sections.findListNoAster(item->m_text.c_str())) : nullptr;
        if (!section) continue;
        if (SCT_OPT* o = sectOptOf(section, false)) o->sct_opt_inf |= FSYMBOL_ON;
        if (cd_checkItem("OPT_SETUP", 872)) ex_OBSection_1_Dump(cx, section);
        for (CMPosition q = section->m_pieces.getHeadPosition(); q; q = q->m_next) {
            oc_poll();
            const auto* sub = static_cast<const OBSectionSub*>(q->m_data);
            for (SCT_SUB_OPT* r = oc_subOptHead(sub); r; r = r->sub_opt_nexttblp) r->sub_opt_inf |= SUBINF_FSYMBOL;
            if (cd_checkItem("OPT_SETUP", 901)) ex_OBSectionSub_1_Dump(cx, sub);
        }
        in_FSYMBOL_Sym_Check(cx, section, 2, 1);
        in_FSYMBOL_Sym_Check(cx, section, 1, 1);
    }
}

void in_Ctor_Dtor_Forbid_Sym(const OTPassContext& cx, CMPosition sectionSub, int hashKind) {
    forEachSymbol(cx, hashKind == 2 ? 2 : 1, [&](OBSymbol* s) {
        if (s->m_piece.get() != sectionSub) return;
        if (in_isUnresolvedSymbol(s) && s->m_linkStatus == 0) return;
        if (SYM_OPT* o = oc_findSymOpt(s)) o->sym_opt_forbid |= SYM_ALL_FORBID;
    });
}

void in_Ctor_Dtor_Forbid(const OTPassContext& cx) {
    OBLinkModel* model = cx.tables.m_model;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        OBSectionSub* sub = OBSectionSubList::at(p);
        for (SCT_SUB_OPT* r = oc_subOptHead(sub); r; r = r->sub_opt_nexttblp) {
            oc_poll();
            uint16_t kind = r->sub_opt_sctinf & SCTINF_KIND_MASK;
            if (kind < 8 || kind > 11) continue;
            r->sub_opt_inf |= SUBINF_FORBID;
            if (SCT_OPT* o = sub->m_owner ? sectOptOf(sub->m_owner, false) : nullptr) o->sct_opt_inf |= ST_CTOR_DTOR;
            in_Ctor_Dtor_Forbid_Sym(cx, p, 2);
            in_Ctor_Dtor_Forbid_Sym(cx, p, 1);
        }
    }
}
