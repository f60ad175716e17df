// The first readers of a unit: the module block (the unit's MDL_OPT: date,
// flags, CPU code, name, stack kind), the map-file block, and the section and
// sub-opt forbid blocks, which classify each of the unit's pieces in its
// SCT_SUB_OPT and its output section's SCT_OPT.  Also the services that the
// later readers share: the unit's piece of a section by name, the stack-section
// list, forbidding all of a unit's pieces.
#include <cstdlib>
#include <cstring>

#include "CD/cd_access.h"
#include "CD/cd_executor.h"
#include "CD/cd_commands.h"
#include "CD/cd_table.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/in_cainf";

void stackSectionEntry(const OTPassContext& cx, OBSection* section, OBSectionSub* piece, CMPosition piecePos,
                       CMPosition objFilePos) {
    if (!section) {
        in_internal(cx.reader, "8012", __LINE__, "Stack Section(OBSection Class) Pointer is NULL",
                    "in_Stack_Section_Entry_Check");
        return;
    }
    STKSCT_ENTRY* e = oc_make<STKSCT_ENTRY>();
    if (!e) return;
    *e = {nullptr, section, piece, piecePos, objFilePos, 0};
    STKSCT_ENTRY** tail = &cx.reader.m_stackSections;
    while (*tail) {
        oc_poll();
        tail = &(*tail)->next;
    }
    *tail = e;
}

void setSectionAttribute(const OTPassContext& cx, SCT_SUB_OPT* r, uint8_t attribute, const char* section,
                         const char* name) {
    switch (attribute & 0xF0) {
    case 0x10: r->sub_opt_sctinf |= SCTINF_BSS; break;
    case 0x20: r->sub_opt_sctinf |= SCTINF_DATA; break;
    case 0x40: r->sub_opt_sctinf |= SCTINF_CONST; break;
    case 0x80: r->sub_opt_sctinf |= SCTINF_PROGRAM; break;
    default: {
        CMString text = CMString("IOP Section Attribute Bit duplicate or Not Set:") + section;
        in_internal(cx.reader, "8008", __LINE__, text.c_str(), name);
        return;
    }
    }
    if (!(r->sub_opt_sctinf & SCTINF_PROGRAM)) r->sub_opt_sctinf |= SCTINF_DATA_GROUP;
    uint8_t kind = attribute & 0x0F;
    if (kind == 14) {
        CMString text = CMString("IOP Section Attribute Illegagl Bit Number Inf.") + section;
        in_internal(cx.reader, "8008", __LINE__, text.c_str(), name);
        return;
    }
    if (kind == 15) r->sub_opt_sctinf |= SCTINF_KIND_ABSOLUTE;
    else if (kind) r->sub_opt_sctinf |= static_cast<uint16_t>(kind + 1);
}

void setSectionClass(const OTPassContext& cx, OBSectionSub* piece, const SCT_SUB_OPT* r) {
    OBSection* section = piece->m_owner;
    if (!section) return;
    SCT_OPT* s = oc_getSctOpt(section);
    if (!s) {
        s = oc_make<SCT_OPT>();
        if (!s) return;
        oc_setSctOpt(section, s);
    }
    if (r->sub_opt_sctinf & SCTINF_PROGRAM) s->sct_opt_class |= SCTCLASS_PROGRAM;
    else if (r->sub_opt_sctinf & (SCTINF_BSS | SCTINF_DATA | SCTINF_CONST)) s->sct_opt_class |= SCTCLASS_DATA;
    uint16_t kind = r->sub_opt_sctinf & SCTINF_KIND_MASK;
    if (kind == SCTINF_KIND_STACK) s->sct_opt_class = SCTCLASS_STACK;
    if (!(cx.globals.m_cpuMode & 0x60) && section->m_size != 0) {
        if (kind == SCTINF_KIND_ABS8) s->sct_opt_inf |= SCTOPT_KEEP_ABS8;
        else if (kind == SCTINF_KIND_ABS16) s->sct_opt_inf |= SCTOPT_KEEP_ABS16;
    }
}

// The section and sub-opt forbid blocks: runs of entries {u32 name, u8 attribute,
// reserved bytes} of `width` bytes.
int readSectionEntries(const OTPassContext& cx, OBObjectFile* unit, CMPosition position, const char* name,
                       const uint8_t* start, uint8_t kind, uint32_t width, bool compiled, bool forbid) {
    INBlockLocation b = in_blockLocation(cx.reader, kind);
    in_dumpBlock(forbid ? "in_Cmplinfv3_SubOptForbidDev" : "in_Cmplinfv3_SectionDev", start, b);
    const char* formatText = forbid ? "IOP: Illegal Sub-Opt Forbid Addition Information :Format!"
                                    : "IOP: Illegal Section Addition Information :Format!";
    for (uint32_t at = 0; at < b.m_size; at += width) {
        oc_poll();
        if (b.m_size - at < width) {
            in_internal(cx.reader, "8009", __LINE__, formatText, name);
            return -1;
        }
        const uint8_t* cursor = start + b.m_offset + at;
        uint32_t nameIndex = in_IOP_Get4(&cursor);
        uint8_t attribute = *cursor;
        const char* section = in_stringAt(cx.reader, nameIndex, formatText);
        if (!section) return -1;
        CMPosition piecePos = in_Search_OBJECTSecSub_Pos(cx, unit, section);
        const OBObjectSectionSub* piece = piecePos ? static_cast<const OBObjectSectionSub*>(piecePos->m_data) : nullptr;
        if (!piece) {
            CMString text = forbid ? CMString("IOP: Sub-Opt Forbid Addition Information:") + section + "):Section Not Found!"
                                   : CMString("IOP: Section Not Found:") + section;
            in_internal(cx.reader, "8011", __LINE__, text.c_str(), name);
            return -1;
        }
        OBSectionSub* sub = OBSectionSubList::at(piece->m_piece);
        if (!sub) {
            CMString text = CMString("IOP: Section Not Found:") + section;
            in_internal(cx.reader, "8010", __LINE__, text.c_str(), name);
            return -1;
        }
        SCT_SUB_OPT* r = in_Get_SCT_SUB_OPT_p(piecePos);
        if (!r) return -1;
        r->sub_opt_objfil_posp = position;
        setSectionAttribute(cx, r, attribute, section, name);
        if ((r->sub_opt_sctinf & SCTINF_KIND_MASK) == SCTINF_KIND_STACK)
            stackSectionEntry(cx, sub->m_owner, sub, piece->m_piece, position);
        if (compiled) r->sub_opt_inf |= SUBINF_COMPILER;
        setSectionClass(cx, sub, r);
        if (forbid) r->sub_opt_inf |= SUBINF_FORBID;
    }
    return 0;
}
}  // namespace

int in_Cmplinfv3_ModuleDev(const OTPassContext& cx, CMPosition position, OBObjectFile* unit, const char* name,
                           const uint8_t* start, const uint8_t* end) {
    (void)end;
    INReaderState& st = cx.reader;
    INOptGlobals& g = cx.globals;
    INBlockLocation b = in_blockLocation(cx.reader, IOP_MODULE);
    in_dumpBlock("in_Cmplinfv3_ModuleDev", start, b, 2102);
    if (b.m_size < 24) {
        in_internal(cx.reader, "8036", __LINE__,
                    "Minimum size of the Module Addition inf,for less than24byte(format is unjust)", name);
        return -1;
    }
    // The record is 28 bytes, 32 from version 4 on.
    uint32_t record = st.m_version >= 4 ? 32 : 28;
    if (b.m_size < record) {
        in_internal(cx.reader, "8009", __LINE__, "IOP: Illegal Module Addition Information :Format!", name);
        return -1;
    }
    MDL_OPT* m = oc_getMdlOpt(unit);
    if (!m) {
        m = oc_make<MDL_OPT>();
        if (!m) return -1;
        // Every optimization is allowed until the unit says otherwise.
        m->mdl_support_opt = 0xFFFF;
        oc_setMdlOpt(unit, m);
    }
    const uint8_t* p = start + b.m_offset;
    std::memcpy(m->mdl_date, p, 14);
    uint8_t flags = p[14];
    if ((flags & 0x08) && in_optionGiven(CD_CMD_MAP) && !st.m_warned1510) {
        CMMessage::instance().putMessage(1510);
        st.m_warned1510 = 1;
    }
    if (flags & 0x04) {
        m->mdl_inf |= MDL_RESERVED;
        m->mdl_cmpl_option |= 0x40;
    }
    if (flags & 0x02) {
        m->mdl_cmpl_switch |= 0x01;
        m->mdl_cmpl_option |= 0x20;
    }
    if (flags & 0x01) {
        m->mdl_inf |= MDL_OPT_ON;
        m->mdl_cmpl_option |= 0x10;
    }
    uint8_t cpu = p[15];
    unit->m_cpuKind = cpu;
    if (unit->m_language == 1 || unit->m_language == 2) {
        if (cpu >= 14 && cpu <= 17) st.m_featureMask |= st.m_version == 3 ? 0x04 : 0x10;
        else if (cpu >= 10 && cpu <= 13) st.m_featureMask |= 0x08;
    }
    uint8_t processor = p[16];
    unit->m_fpuKind = (processor & 0x08) ? 1 : 0;
    unit->m_dspKind = (processor & 0x04) ? 1 : 0;
    if (processor & 0x08) m->mdl_cmpl_option |= 0x08;
    if (processor & 0x04) m->mdl_cmpl_option |= 0x04;
    m->mdl_fpu_option = processor & 0x03;
    m->mdl_cmpl_option |= processor & 0x03;
    const uint8_t* cursor = p + 20;
    m->mdl_nameindex = in_IOP_Get4(&cursor);
    std::free(m->mdl_name);
    m->mdl_name = in_Name_Allocate(st, st.m_strings, m->mdl_nameindex, st.m_stringSize);
    uint8_t stackKind = *cursor;
    m->mdl_stack_kind = stackKind;
    // The kind in force is the strictest (smallest) of all units; a unit whose
    // kind differs from any seen before conflicts with it.
    if (stackKind) {
        if (g.m_stackKindFirst == -1) {
            g.m_stackKindFirst = g.m_stackKind = stackKind;
        } else if (stackKind != g.m_stackKindFirst || stackKind != g.m_stackKind) {
            if (!st.m_warned1502) {
                CMMessage::instance().putMessage(1502, m->mdl_name ? m->mdl_name : "");
                st.m_warned1502 = 1;
            }
            if (stackKind < g.m_stackKind) g.m_stackKind = stackKind;
        }
    }
    if (st.m_version >= 4) {
        cursor = p + 28;
        uint32_t file = in_IOP_Get4(&cursor);
        m->mdl_file_name =
            file ? in_stringAt(cx.reader, file, "IOP: Illegal Module Addition Information :Format!") : nullptr;
        if (file && !m->mdl_file_name) return -1;
    }
    if (unit->m_language == 1 || unit->m_language == 2) m->mdl_inf |= OBJ_C;
    m->mdl_objfil_posp = position;
    m->mdl_module_posp = unit->m_module;
    if (unit->m_optimizeKind == 2) return -1;
    return 0;
}

int in_Cmplinfv3_MapInfDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                           const uint8_t* end) {
    (void)end;
    INBlockLocation b = in_blockLocation(cx.reader, IOP_MAP_INFORMATION);
    if (!b.m_size) return 0;
    in_dumpBlock("in_Cmplinfv3_MapInfDev", start, b, 2126);
    INOptGlobals& g = cx.globals;
    g.m_mapInformationFlag = 1;
    g.m_mapInformationModule = 1;
    if (b.m_size != IOP_MAP_BLOCK_SIZE) {
        in_internal(cx.reader, "8009", __LINE__, "IOP: Illegal Map-File Addition Information :Format!", name);
        return -1;
    }
    const uint8_t* cursor = start + b.m_offset;
    uint32_t index = in_IOP_Get4(&cursor);
    MDL_OPT* m = oc_getMdlOpt(unit);
    if (!m) return 0;
    m->mdl_map_name = in_stringAt(cx.reader, index, "IOP: Illegal Map-File Addition Information :Format!");
    std::memcpy(m->mdl_map_date, cursor, 14);
    return m->mdl_map_name ? 0 : -1;
}

int in_Cmplinfv3_SectionDev(const OTPassContext& cx, OBObjectFile* unit, CMPosition position, const char* name,
                            const uint8_t* start, const uint8_t* end, bool compiled) {
    (void)end;
    return readSectionEntries(cx, unit, position, name, start, IOP_SECTION, 6, compiled, false);
}

int in_Cmplinfv3_SubOptForbidDev(const OTPassContext& cx, OBObjectFile* unit, CMPosition position, const char* name,
                                 const uint8_t* start, const uint8_t* end, bool compiled) {
    (void)end;
    return readSectionEntries(cx, unit, position, name, start, IOP_SUB_OPT_FORBID, 8, compiled, true);
}

void in_Free_Stack_Section_List(const OTPassContext& cx) {
    while (STKSCT_ENTRY* e = cx.reader.m_stackSections) {
        cx.reader.m_stackSections = e->next;
        std::free(e);
    }
    cx.globals.m_stackKindFirst = -1;
    cx.globals.m_stackKind = -1;
}

void in_Duplicate_Sym_to_SUB_FORBID(CMPosition objFilePos) {
    if (!objFilePos) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    const OBObjectFile* unit = OBObjectFileList::at(objFilePos);
    for (CMPosition r = unit->m_records.getHeadPosition(); r; r = r->m_next) {
        oc_poll();
        const auto* piece = static_cast<const OBObjectSectionSub*>(r->m_data);
        const OBSectionSub* sub = OBSectionSubList::at(piece->m_piece);
        // The piece's own record: the one made for this piece of this unit.
        for (SCT_SUB_OPT* s = oc_subOptHead(sub); s; s = s->sub_opt_nexttblp)
            if (s->sub_opt_obobsub_posp == r) s->sub_opt_inf |= SUBINF_FORBID;
    }
}

SCT_SUB_OPT* in_Get_SCT_SUB_OPT_p(CMPosition objPiecePos) {
    const auto* piece = objPiecePos ? static_cast<const OBObjectSectionSub*>(objPiecePos->m_data) : nullptr;
    for (SCT_SUB_OPT* r = piece ? oc_subOptHead(OBSectionSubList::at(piece->m_piece)) : nullptr; r;
         r = r->sub_opt_nexttblp) {
        oc_poll();
        if (r->sub_opt_obobsub_posp == objPiecePos) return r;
    }
    oc_internal("8016", kSource, __LINE__, "Parameter:Illegal Pointer to sct_sub_opt", "in_Get_SCT_SUB_OPT_p");
    return nullptr;
}
