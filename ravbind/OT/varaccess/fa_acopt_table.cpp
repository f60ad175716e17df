// The table sections of the function-call optimization: one per area that
// received functions, at the area's start, with one piece per object file
// whose functions have entries there.
#include <cstdio>

#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_padding.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/varaccess/fa_acopt.h"
#include "OT/setup/oc_inopt.h"
#include "OT/setup/oc_serch.h"
#include "OT/iop/oc_sni.h"

namespace {
const char kSource[] = "OT/fa_acopt";
}  // namespace

OBSection* OTFAOpt::makeTableSection(const OTPassContext& cx, const char* name, uint32_t address) {
    OBLinkModel* model = cx.tables.m_model;
    int64_t nameOffset = model ? model->m_sectionNames.addString(name) : -1;
    OBSection* section = nullptr;
    if (nameOffset >= 0) {
        OBSectionInfo info;
        info.m_name = static_cast<uint32_t>(nameOffset);
        info.m_type = 1;
        info.m_attribute = 2;
        info.m_address = address;
        info.m_align = 2;
        info.m_romLink = 0xFFFFFFFFu;
        info.m_ramLink = 0xFFFFFFFFu;
        section = OBSectionList::at(model->m_sections.create(info, nullptr));
    }
    if (!section) {
        oc_internal("8872", kSource, __LINE__, "Position is NULL", "SCT_AT");
        return nullptr;
    }
    oc_setSctOpt(section, oc_make<SCT_OPT>());
    if (cd_getExecutor() && ob_paddingGiven()) section->m_paddingUnit = section->m_align;
    return section;
}

bool OTFAOpt::placeTableSection(OBSection* section, const char* name, uint32_t address) {
    OBStartList& starts = ob_startList();
    CMPosition above = nullptr;
    for (CMPosition g = starts.m_groups.getHeadPosition(); g && !above; g = g->m_next) {
        oc_poll();
        if (OBStartList::groupAt(g)->m_address > address) above = g;
    }
    if (!above) return false;
    CMPosition group = starts.insertBefore(above, name, address, 0, 0);
    if (!group) return false;
    OBStartManage* g = OBStartList::groupAt(group);
    OBStartManage::at(g->m_records.getHeadPosition())->m_section = section;
    section->m_placed = 1;
    const CDCpuCommand* cpu = oc_cpuOption();
    if (cpu && cpu->m_stored == 1 && cpu->m_stride) {
        const CDCpuArea* space = cpu->findSpace(address);
        if (OBStartContinue* c = OBStartList::continueAt(starts.getGrpupPos(g)); c && space) c->m_cpuType = space->m_kind;
    }
    return true;
}

CMPosition OTFAOpt::addTableSlot(const OTPassContext& cx, OBSection* section, CMPosition objFilePos, const char* name,
                                 uint32_t entrySize, uint16_t kind) {
    OBLinkModel* model = cx.tables.m_model;
    OBObjectFile* file = OBF_AT(objFilePos);
    if (!file || !section || !model) return nullptr;
    for (CMPosition p = section->m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        auto* piece = static_cast<OBSectionSub*>(p->m_data);
        for (SCT_SUB_OPT* r = oc_subOptHead(piece); r; r = r->sub_opt_nexttblp) {
            oc_poll();
            if (r->sub_opt_sctinf != kind || r->sub_opt_objfil_posp != objFilePos) continue;
            piece->m_size += entrySize;
            if (OBObjectSectionSub* o = oc_getObObSub(r, "OTFAOpt::addTableSlot")) o->m_size += entrySize;
            oc_cal_sctsze(section);
            return oc_search_vsub_pos(cx, section, p);
        }
    }
    OBSectionInfo info;
    info.m_name = section->m_name;
    info.m_type = 1;
    info.m_attribute = 2;
    info.m_address = section->m_size;
    info.m_size = entrySize;
    info.m_align = 2;
    info.m_romLink = 0xFFFFFFFFu;
    info.m_ramLink = 0xFFFFFFFFu;
    CMPosition piecePos = model->m_pieces.create(info);
    OBSectionSub* piece = SUB_AT(piecePos);
    if (!piece) return nullptr;
    if (!SYM_AT(oc_make_sym(cx.tables, objFilePos, piecePos, name, 3, 2))) return nullptr;
    section->m_pieces.addTail(piece);
    piece->m_owner = section;
    piece->m_order = OBSectionSub::kOptimizerPiece;
    auto* r = oc_make<SCT_SUB_OPT>();
    r->sub_opt_objfil_posp = objFilePos;
    r->sub_opt_obobsub_posp = file->setSectSub(piecePos, 0, entrySize);
    r->sub_opt_obsecsub_posp = piecePos;
    r->sub_opt_sctinf = kind;
    const MDL_OPT* m = oc_getMdlOpt(file);
    r->sub_opt_inf = m && (m->mdl_inf & OBJ_C) ? SUBINF_COMPILER : 0;
    oc_setSubOptHead(piece, r);
    piece->m_module = file->m_module;
    oc_cal_sctsze(section);
    oc_make_obtbl(cx.tables, objFilePos, piecePos);
    return piecePos;
}

void OTFAOpt::resetGlobals(const OCLinkTables& tables) {
    oc_sctNameCounter(tables) = 0;
    oc_madeSectionPiece(tables) = nullptr;
}

CMPosition OTFAOpt::makeLabelSymbol(CMPosition objFilePos, CMPosition piecePos, uint32_t offset) {
    OBLinkModel* model = m_cx.tables.m_model;
    if (!model) return nullptr;
    char name[32];
    do {
        ++m_labelCounter;
        std::snprintf(name, sizeof name, "%s%d", m_labelPrefix, static_cast<int>(m_labelCounter));
    } while (model->m_symbols.findSymbol(1, name));
    CMPosition made = oc_make_sym(m_cx.tables, objFilePos, piecePos, name, 0x12, 1);
    OBSymbol* s = SYM_AT(made);
    if (!s) return nullptr;
    s->m_value = offset;
    s->m_size = (m_cpuMode & 0x400) ? 6 : 4;
    if (SYM_OPT* o = oc_findSymOpt(s)) {
        o->sym_opt_attr |= SYM_FUNCTION;
        o->sym_opt_showinf = CRT_SYM;
    }
    return made;
}

void OTFAOpt::deleteLabelSymbols() {
    OBLinkModel* model = m_cx.tables.m_model;
    char name[32];
    for (; m_labelCounter > 0; --m_labelCounter) {
        oc_poll();
        if (!model) continue;
        std::snprintf(name, sizeof name, "%s%d", m_labelPrefix, static_cast<int>(m_labelCounter));
        OBSymbolHashSub e = model->m_symbols.findSymbol(1, name);
        OBSymbol* s = e ? OBSymbolList::at(e.position()) : nullptr;
        const SYM_OPT* o = s ? oc_findSymOpt(s) : nullptr;
        // The Delete status bit, the one every later step reads.
        if (o && (o->sym_opt_showinf & CRT_SYM)) s->m_status |= 0x01;
    }
}

CMPosition OTFAOpt::makeSymbol(CMPosition objFilePos, CMPosition sourcePos, CMPosition piecePos, const char* name,
                               uint8_t info, uint8_t isEntry) {
    CMPosition made = oc_make_sym(m_cx.tables, objFilePos, piecePos, name, info, isEntry);
    OBSymbol* s = SYM_AT(made);
    if (!s) return nullptr;
    SYM_OPT* o = oc_getSymOpt_bySymPos(made, 0, "OTFAOpt::makeSymbol(new)");
    if (!o) o = oc_findSymOpt(s);
    SYM_OPT* source = oc_getSymOpt_bySymPos(sourcePos, 0, "OTFAOpt::makeSymbol(old)");
    auto* f = oc_make<PFUNC_OPT>();
    if (!o || !f) return nullptr;
    o->persymp = f;
    o->sym_opt_attr |= SYM_FUNCTION;
    if (isEntry) {
        const uint32_t size = entrySize(m_cpuMode);
        const OBSectionSub* piece = SUB_AT(piecePos);
        s->m_size = size;
        s->m_value = piece && piece->m_size >= size ? piece->m_size - size : 0;
        o->sym_opt_sizeinf = SYM_POINTER;
        o->sym_opt_showinf |= CRT_SYM;
        if (source) ++source->ref_cnt;
        if (cd_getExecutor()) f->sni_own_p = oc_SNI_Own_Add(m_cx.reader, objFilePos, piecePos, made, 0x40);
    } else {
        o->sym_opt_sizeinf = SYM_FUNC;
        o->sym_opt_showinf = CRT_SYM;
    }
    return made;
}

void OTFAOpt::addCallCount(CMPosition symbolPos, uint32_t n) {
    SYM_OPT* o = oc_getSymOpt_bySymPos(symbolPos, 1, "OTFAOpt::addCallCount");
    if (!o) return;
    if (auto* f = static_cast<PFUNC_OPT*>(o->persymp)) f->call_cnt += n;
    o->ref_cnt += n;
}
