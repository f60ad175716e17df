// The names and sizes of the sections the optimizer's passes create in the
// short absolute areas and for the memory-indirect call tables.
#include <cstdio>
#include <cstring>

#include "CD/cd_access.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_optcmds.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_inopt.h"
#include "OB/ob_obfil.h"
#include "OB/ob_padding.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_serch.h"

namespace {

const char kSource[] = "OT/oc_inopt_sct";

char g_name[64];

bool sectionExists(const OTPassContext& cx, const char* name) {
    const OBLinkModel* model = cx.tables.m_model;
    if (!model) return false;
    for (CMPosition p = model->m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSection* s = OBSectionList::at(p);
        const char* n = s ? model->m_sectionNames.getStringPtr(s->m_name) : nullptr;
        if (n && std::strcmp(n, name) == 0) return true;
    }
    return false;
}

}  // namespace

uint32_t& oc_sctNameCounter(const OCLinkTables& tables) { return tables.m_sectionNameCounter; }

const char* oc_mksctname(const OTPassContext& cx, uint8_t f) {
    bool kx = (cx.globals.m_cpuMode & 0x60) != 0;
    bool valid = (kx ? (f & 0x04) != 0 : (f & 0x0F) != 0) && !(f & 0x80) && !(f & 0x20);
    const char* letter = (f & 0xF0) == 0x10 ? "B" : (f & 0xF0) == 0x40 ? "C" : "P";
    for (;;) {
        unsigned long n = static_cast<unsigned long>(cx.tables.m_sectionNameCounter) + 1;
        if (valid && (f & 0x04)) {
            std::snprintf(g_name, sizeof g_name, "ABS16%s_OPT%lu", letter, n);
        } else if (valid && !kx && (f & 0x02)) {
            std::snprintf(g_name, sizeof g_name, "ABS8%s_OPT%lu", letter, n);
        } else if (valid && !kx && (f & 0x09) && (f & 0x40)) {
            std::snprintf(g_name, sizeof g_name, "INDIRECT_OPT%lu", n);
        } else {
            oc_internal("8900", kSource, __LINE__, "oc_mksctname", "sctinf is invalid");
            return nullptr;
        }
        if (!sectionExists(cx, g_name)) return g_name;
        ++cx.tables.m_sectionNameCounter;
    }
}

void oc_cal_sctsze(OBSection* section) {
    CMPosition p = section ? section->m_pieces.getHeadPosition() : nullptr;
    if (!p) {
        oc_internal("8915", kSource, __LINE__, "oc_cal_sctsze", "sub_pos is NULL");
        SUB_AT(nullptr);
        return;
    }
    uint32_t offset = static_cast<OBSectionSub*>(p->m_data)->m_address;
    uint32_t total = 0;
    for (; p; p = p->m_next) {
        oc_poll();
        auto* piece = static_cast<OBSectionSub*>(p->m_data);
        uint32_t size = piece->m_size;
        if (p->m_next) size = (size + 1) & ~1u;
        piece->m_address = offset;
        offset += size;
        total += size;
    }
    section->m_size = total;
    CMPosition group = nullptr, record = nullptr;
    if (!ob_startList().findEntry(section, group, record)) {
        oc_internal("8915", kSource, __LINE__, "oc_cal_sctsze", "New Section not Found in OBStart Class");
        return;
    }
    OBStartManage* g = OBStartList::groupAt(group);
    OBStartSection* member = OBStartManage::at(record);
    g->m_size = g->m_size - member->m_size + total;
    member->m_size = total;
}

namespace {
// The first address of the upper 16-bit window and of the 8-bit window.
uint32_t upperWindowStart(uint32_t limit) { return limit == 0xFFFFu ? 0 : limit - 0x7FFFu; }
uint32_t byteWindowStart(const OTPassContext& cx, uint32_t limit) {
    if ((cx.globals.m_cpuMode & 0x800) != 0) {
        const CDSbrCommand* sbr = oc_sbrOption();
        if (sbr && !(sbr->m_stored == 1 && sbr->m_user)) return sbr->m_address.m_low;
        return 0xFFFFFFFFu;  // no 8-bit window at a fixed place
    }
    return limit == 0xFFFFu ? 0 : limit - 0xFFu;
}
}  // namespace

int oc_placeNewSection(const OTPassContext& cx, OBSection* section, const char* name, uint32_t address,
                       uint16_t writable) {
    OBStartList& starts = ob_startList();
    const CDCpuCommand* cpu = oc_cpuOption();
    bool stride = cpu && cpu->m_stored == 1 && cpu->m_stride;
    CMPosition best = nullptr, above = nullptr;
    int64_t bestEnd = 0;
    for (CMPosition g = starts.m_groups.getHeadPosition(); g; g = g->m_next) {
        oc_poll();
        const OBStartManage* group = OBStartList::groupAt(g);
        if (group->m_address > address) {
            above = g;
            break;
        }
        for (CMPosition r = group->m_records.getHeadPosition(); r; r = r->m_next) {
            const OBStartSection* m = OBStartManage::at(r);
            int64_t end = int64_t{m->m_address} + m->m_size - 1;
            if (!best || end > bestEnd) {
                best = g;
                bestEnd = end;
            }
        }
        if (!best) best = g;  // a group without records: its address stands for its end
    }
    CMPosition group = nullptr, record = nullptr;
    bool own = true;
    if (best) {
        OBStartManage* g = OBStartList::groupAt(best);
        if (stride && g->m_records.isEmpty()) {
            oc_internal("8904", kSource, __LINE__, "oc_make_sct", "OBStart table is not correct  ");
            return 0;
        }
        uint32_t limit = cx.globals.m_spaceLimit;
        bool windowStart = address == upperWindowStart(limit) || address == byteWindowStart(cx, limit);
        bool continues = int64_t{address} == bestEnd || int64_t{address} == bestEnd + 1;
        bool sameSpace = !stride || cpu->findSpace(address) == cpu->findSpace(g->m_address);
        if (!windowStart && g->m_overlayGroup == 0 && g->m_overlayNumber == 0 && continues && sameSpace && writable) {
            own = false;
            group = best;
            record = g->addTailData(name, address, 0);
        }
    }
    if (own) {
        group = above ? starts.insertBefore(above, name, address, 0, 0) : starts.addTail(name, address, 0, 0);
        if (group) record = OBStartList::groupAt(group)->m_records.getHeadPosition();
    }
    if (!record) return 0;
    OBStartManage::at(record)->m_section = section;
    section->m_placed = 1;
    if (own && stride) {
        const CDCpuArea* space = cpu->findSpace(address);
        CMPosition head = starts.getGrpupPos(OBStartList::groupAt(group));
        if (OBStartContinue* c = OBStartList::continueAt(head); c && space) c->m_cpuType = space->m_kind;
    }
    return own ? 2 : 1;
}

namespace {
const OBObjectFile* fileOfPiece(const OBSectionSub* piece) {
    const SCT_SUB_OPT* r = piece ? oc_subOptHead(piece) : nullptr;
    return r && r->sub_opt_objfil_posp ? static_cast<const OBObjectFile*>(r->sub_opt_objfil_posp->m_data) : nullptr;
}

uint8_t compiledBit(const OBObjectFile* file) {
    const MDL_OPT* m = oc_getMdlOpt(file);
    return m && (m->mdl_inf & OBJ_C) ? SUBINF_COMPILER : 0;
}

// The head of a new section or piece: program bits unless writable and not
// constant; writable and allocated, or allocated.
void describe(OBSectionInfo& info, uint32_t name, uint32_t address, uint32_t size, uint8_t flags, uint16_t writable) {
    info.m_name = name;
    info.m_type = writable == 0 || (flags & 0x40) ? 1 : 8;
    info.m_attribute = writable ? 3 : 2;
    info.m_address = address;
    info.m_size = size;
    info.m_align = 2;
    info.m_romLink = 0xFFFFFFFFu;
    info.m_ramLink = 0xFFFFFFFFu;
}

// A new piece of the section at `offset` for the object file.
CMPosition makePiece(const OTPassContext& cx, OBSection* section, CMPosition objFilePos, CMPosition tableSymPos,
                     uint32_t offset, uint32_t size, int create, uint8_t flags, uint16_t writable) {
    OBLinkModel* model = cx.tables.m_model;
    OBObjectFile* file = OBF_AT(objFilePos);
    if (!file) return nullptr;
    OBSectionInfo info;
    describe(info, section->m_name, offset, size, flags, writable);
    CMPosition piecePos = model->m_pieces.create(info);
    OBSectionSub* piece = SUB_AT(piecePos);
    if (!piece) return nullptr;
    section->m_pieces.addTail(piece);
    piece->m_owner = section;
    piece->m_order = OBSectionSub::kOptimizerPiece;
    CMPosition record = file->setSectSub(piecePos, 0, size);
    const char* name = model->m_sectionNames.getStringPtr(section->m_name);
    CMPosition symPos = oc_make_sym(cx.tables, objFilePos, piecePos, name, 3, 2);
    OBSymbol* sym = SYM_AT(symPos);
    if (!sym) return nullptr;
    sym->m_value = section->m_address + offset;
    sym->m_size = 0;
    auto* r = oc_make<SCT_SUB_OPT>();
    r->sub_opt_objfil_posp = objFilePos;
    r->sub_opt_obobsub_posp = record;
    r->sub_opt_obsecsub_posp = piecePos;
    r->sub_opt_sctinf = oc_sctinfOf(flags);
    r->sub_opt_inf = compiledBit(file);
    oc_setSubOptHead(piece, r);
    piece->m_module = file->m_module;
    if (create == 1) cx.tables.m_madeSectionPiece = piecePos;
    oc_cal_sctsze(section);
    if (flags & 0x40) oc_make_obtbl(cx.tables, objFilePos, piecePos);
    if (create == 1 && oc_bsecSection(cx.tables) && (flags & 0x10))
        oc_make_init_bssdata(cx, oc_bsecSection(cx.tables), tableSymPos, symPos);
    return piecePos;
}

// The existing piece takes the space, behind a padding byte when an even
// ABS16 size would start odd.
CMPosition growPiece(OBSection* section, OBSectionSub* piece, CMPosition result, CMPosition objFilePos,
                     uint32_t size, uint8_t flags, uint16_t* padding) {
    OBObjectFile* file = OBF_AT(objFilePos);
    if (!file) return nullptr;
    uint32_t pad = (piece->m_size & 1) && !(size & 1) && (flags & 0x04) ? 1 : 0;
    *padding = static_cast<uint16_t>(pad);
    uint32_t oldSize = piece->m_size;
    piece->m_size += pad + size;
    SCT_SUB_OPT* own = nullptr;
    SCT_SUB_OPT* last = nullptr;
    for (SCT_SUB_OPT* r = oc_subOptHead(piece); r; r = r->sub_opt_nexttblp) {
        oc_poll();
        last = r;
        if (r->sub_opt_objfil_posp == objFilePos && !own) own = r;
    }
    if (own) {
        if (OBObjectSectionSub* o = oc_getObObSub(own, "oc_make_sct")) o->m_size += pad + size;
    } else {
        auto* r = oc_make<SCT_SUB_OPT>();
        r->sub_opt_objfil_posp = objFilePos;
        r->sub_opt_obobsub_posp = file->setSectSub(result, oldSize + pad, size);
        r->sub_opt_obsecsub_posp = result;
        r->sub_opt_sctinf = oc_sctinfOf(flags);
        r->sub_opt_inf = compiledBit(file);
        if (last) last->sub_opt_nexttblp = r;
        else oc_setSubOptHead(piece, r);
    }
    oc_cal_sctsze(section);
    return result;
}
}  // namespace

CMPosition& oc_madeSectionPiece(const OCLinkTables& tables) { return tables.m_madeSectionPiece; }

uint16_t oc_sctinfOf(uint8_t flags) {
    static const uint16_t kValues[8] = {0x0002, 0x0003, 0x0004, 0x000D, 0x1000, 0x2000, 0x4000, 0x8000};
    uint16_t v = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (flags & (1u << bit)) v |= kValues[bit];
    return v;
}

CMPosition oc_make_sct(const OTPassContext& cx, CMPosition objFilePos, CMPosition tableSymPos, const char* name,
                       uint32_t address, uint32_t size, int create, uint8_t flags, uint16_t* padding,
                       uint16_t writable) {
    OBLinkModel* model = cx.tables.m_model;
    if (!objFilePos || (create != 0 && create != 1) || flags == 0 || size == 0 || !padding || !model || !name) {
        oc_internal("8904", kSource, __LINE__, "oc_make_sct", "invalid parameter");
        return nullptr;
    }
    *padding = 0;
    if (create == 1) {
        OBSectionInfo info;
        int64_t nameOffset = model->m_sectionNames.addString(name);
        if (nameOffset < 0) return nullptr;
        describe(info, static_cast<uint32_t>(nameOffset), address, size, flags, writable);
        CMPosition sectionPos = model->m_sections.create(info, nullptr);
        OBSection* section = OBSectionList::at(sectionPos);
        if (!section) {
            oc_internal("8872", kSource, __LINE__, "Position is NULL", "SCT_AT");
            return nullptr;
        }
        auto* record = oc_make<SCT_OPT>();
        record->sct_opt_inf = (flags & 0x02) && !(flags & 0x04) ? 0x10 : 0x08;
        oc_setSctOpt(section, record);
        if (cd_getExecutor() && ob_paddingGiven()) section->m_paddingUnit = section->m_align;
        int placed = oc_placeNewSection(cx, section, name, address, writable);
        if (!placed) return nullptr;
        if (placed == 2) record->sct_opt_inf |= 0x02;
        return makePiece(cx, section, objFilePos, tableSymPos, 0, size, create, flags, writable);
    }
    OBSectionSub* made = SUB_AT(cx.tables.m_madeSectionPiece);
    if (!made) return nullptr;
    OBSection* section = made->m_owner;
    const OBObjectFile* caller = OBF_AT(objFilePos);
    if (!caller || !section) return nullptr;
    const OBObjectFile* madeFile = fileOfPiece(made);
    if (madeFile && madeFile->m_module == caller->m_module)
        return growPiece(section, made, cx.tables.m_madeSectionPiece, objFilePos, size, flags, padding);
    for (CMPosition p = section->m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        auto* piece = static_cast<OBSectionSub*>(p->m_data);
        const OBObjectFile* f = fileOfPiece(piece);
        if (f && f->m_module == caller->m_module)
            return growPiece(section, piece, oc_search_vsub_pos(cx, section, p), objFilePos, size, flags, padding);
    }
    uint32_t offset = (section->m_size + 1) & ~1u;
    return makePiece(cx, section, objFilePos, tableSymPos, offset, size, create, flags, writable);
}
