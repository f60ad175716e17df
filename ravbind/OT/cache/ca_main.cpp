// The cache pass's driver, its section and piece tables and its groups of
// functions.  The tables describe the sections of the start list as they lie
// before the pass; the steps that decide and make the moves work on them only.
#include "OT/cache/ca_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "CD/cd_access.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_check.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_serch.h"

namespace {
// The source name handed to oc_internal with each internal error raised here.
const char kSource[] = "OT/ca_main";


// The unit of a piece-information record; 8870 when it names none.
const MDL_OPT* moduleOf(const SCT_SUB_OPT* record) {
    // A missing position is reported and gives null, while a unit without a record gives null
    // silently. Callers that must tell the two apart test sub_opt_objfil_posp again after the
    // call.
    if (!record->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return nullptr;
    }
    const OBObjectFile* unit = OBF_AT(record->sub_opt_objfil_posp);
    return unit ? oc_getMdlOpt(unit) : nullptr;
}
// A compiled unit with its optimizer information.
bool compiled(const MDL_OPT* m) { return m && (m->mdl_inf & (MDL_IOPINC | OBJ_C)) == (MDL_IOPINC | OBJ_C); }

// The piece's own code: where the unit's code lies in the section piece.
const OBObjectSectionSub* codeOf(const SCT_SUB_OPT* record) { return oc_getObObSub(record, "ca_divide_sub()"); }

// Bit 0x4 is enough on either side: a piece without it still counts as code when its section
// carries it.
bool codePiece(const OBSectionSub* piece) {
    return ((piece->m_attribute | (piece->m_owner ? piece->m_owner->m_attribute : 0)) & 0x4) != 0;
}

// Frees the members together with their literal links and stoinf, then the group. The group is not
// taken out of its list, so a caller walking the list must read nexttblp first.
void freeGroup(const OTPassContext& cx, RARNGMNGINF* group) {
    for (RARNGFNCINF* f = group->rarngfnctblp; f;) {
        RARNGFNCINF* next = f->next_tblp;
        ca_free_literal_links(cx, f);
        ca_free_stoinf(f);
        std::free(f);
        f = next;
    }
    std::free(group);
}

// Takes a group out of the list, leaving its members alone.
void unlinkGroup(const OTPassContext& cx, RARNGMNGINF* group) {
    CAState& st = cx.cache;
    // A group without a predecessor changes the list head only when it really is the head, so a
    // group that was never linked leaves the list as it was.
    if (group->prevtblp) group->prevtblp->nexttblp = group->nexttblp;
    else if (st.groups == group) st.groups = group->nexttblp;
    if (group->nexttblp) group->nexttblp->prevtblp = group->prevtblp;
    group->prevtblp = group->nexttblp = nullptr;
}

// Appends the members of one group behind those of another.
void appendMembers(RARNGMNGINF* to, RARNGMNGINF* from) {
    // The source group ends up empty but stays allocated and linked; the callers unlink and free
    // it.
    RARNGFNCINF* first = from->rarngfnctblp;
    from->rarngfnctblp = nullptr;
    if (!first) return;
    RARNGFNCINF* last = ca_last_fnc_of_mng(to);
    if (last) last->next_tblp = first;
    else to->rarngfnctblp = first;
    first->prev_tblp = last;
    // Each moved member must name its new group. ca_find_fnc_by_symbol and the linking steps go
    // from member to group through this pointer, and the old group is about to be freed.
    for (RARNGFNCINF* f = first; f; f = f->next_tblp) {
        oc_poll();
        f->rarngfnc_mngp = to;
    }
}

// Answers for the whole group by its first member, and gives null for an empty group or a member
// without a piece record.
const RARNG_SCT* sectionRecordOf(const RARNGMNGINF* group) {
    const RARNGFNCINF* f = group->rarngfnctblp;
    return f && f->rarngfnc_rarngsub_tblp ? f->rarngfnc_rarngsub_tblp->sub_rarngsct : nullptr;
}

// The start group and the entry of a section; false when the start list does
// not place it.
bool startOf(const OBSection* section, const OBStartManage*& group, const OBStartSection*& entry) {
    // When the section is null or not found the outputs stay as the caller set them.
    // ca_fix_before_entry relies on that: it starts with a null group, so sections that are not
    // placed compare as one group.
    CMPosition g = nullptr, e = nullptr;
    if (!section || !ob_startList().findEntry(section, g, e)) return false;
    group = OBStartList::groupAt(g);
    entry = OBStartManage::at(e);
    return group && entry;
}

const char* pointerText(const void* p) { return ca_pointer_text(p); }

// A pointer for a column of the dumps: "0x" and pointerText.
std::string pointerLabel(const void* p) { return std::string("0x") + ca_pointer_text(p); }

const char* sectionNameOf(const OTPassContext& cx, const OBSection* section);
}  // namespace

// "%08lx" of a pointer, or XXXXXXXX under LOG=1 (null stays 00000000).
const char* ca_pointer_text(const void* p) {
    // The results rotate through four static buffers, so four of them can stand in one printf; a
    // fifth call overwrites the first. Text that must live longer has to be copied, as
    // pointerLabel does.
    static char buffers[4][24];
    static int next = 0;
    char* b = buffers[next++ % 4];
    if (!p) std::snprintf(b, sizeof buffers[0], "00000000");
    else if (cd_checkItem("LOG", 1)) std::snprintf(b, sizeof buffers[0], "XXXXXXXX");
    else std::snprintf(b, sizeof buffers[0], "%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    return b;
}

namespace {
// Gives an empty string rather than null when the model, the section or the name is missing, so
// the result can go straight to a %s.
const char* sectionNameOf(const OTPassContext& cx, const OBSection* section) {
    const OBLinkModel* model = cx.tables.m_model;
    const char* n = model && section ? model->m_sectionNames.getStringPtr(section->m_name) : nullptr;
    return n ? n : "";
}
}  // namespace

// --- The driver.

void ca_dump_tables(const OTPassContext& cx, const char* heading, uint32_t what) {
    // A table is printed only when two sides agree: the caller offers it in what, and the user
    // asks for its trace item. The heading is repeated in front of each table printed.
    CAState& st = cx.cache;
    if ((what & CA_DUMP_SORTED) && ca_traced(103)) {
        printf("%s", heading);
        ex_RARNGMNGINF_SortDump(cx, st.groups);
    }
    if ((what & CA_DUMP_OUTLINE) && ca_traced(104)) {
        printf("%s", heading);
        ex_RARNGMNGINF_OutlineDump(cx, st.groups);
    }
    if ((what & CA_DUMP_GROUPS) && ca_traced(101)) {
        printf("%s", heading);
        for (const RARNGMNGINF* g = st.groups; g; g = g->nexttblp) ex_RARNGMNGINF_Dump(g);
    }
    if ((what & CA_DUMP_PIECES) && ca_traced(105)) {
        printf("%s", heading);
        ex_RARNG_SUB_OutlineDump(cx, st.sections, st.groups);
    }
    if ((what & CA_DUMP_SECTIONS) && ca_traced(102)) {
        // CA_DUMP_AS_MADE replaces the heading for the section dump alone. In the call after
        // ca_arrange_mngtbl the sorted and piece dumps keep that call's heading, while the
        // sections come under the one of ca_make_cache_tbl.
        printf("%s", (what & CA_DUMP_AS_MADE) ? "\nafter ca_make_cache_tbl()\n" : heading);
        for (const RARNG_SCT* t = st.sections; t; t = t->sct_nexttblp) {
            ex_RARNG_SCT_Dump(cx, t);
            for (const RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp) ex_RARNG_SUB_ShortDump(cx, r);
        }
    }
}

// Describes the start list in section and piece records, makes one group for each function, lets
// ca_selectfnc and ca_arrange_mngtbl order and join the groups, and has ca_update carry out the
// result. After that it puts back what was set aside for the pass and frees the tables.
void ca_main(const OTPassContext& cx) {
    CAState& st = cx.cache;
    if (ca_traced(110)) {
        printf("---------- OBObjectSectionSub dump start (before CA) ----------\n");
        ex_OBObjectSectionSub_Dump(cx);
        printf("---------- OBObjectSectionSub dump end (before CA) ----------\n");
    }
    if (ca_traced(109)) ca_dump_offinf(cx);
    if (ca_traced(240))
        if (const OBLinkModel* model = cx.tables.m_model) ex_OBSymbolList_Dump(model->m_symbols);
    ca_init_tables(cx);
    // Nothing of a run that an error ended is taken for this one.
    ca_free_placement(cx);
    const CDCachesizeCommand* cachesize = cd_cachesizeCommand();
    // Leaves before any table is made, so there is nothing to undo. The dumps that follow the pass
    // are skipped on this path as well.
    if (!cachesize || cachesize->m_size == 0 || cachesize->m_alignment == 0 || cx.globals.m_mapFlag == 1) return;
    // The lists of a former run are emptied first. The revived records belong to the pieces and
    // are just dropped from the list, whereas the label objects are allocated by ca_make_mngtbl
    // and have to be deleted.
    st.revived.removeAll();
    st.fillers.removeAll();
    st.markedLoads.clear();
    ca_free_mov_links(cx);
    st.labels.deleteAllObjects<CALabelSymbol>();
    ca_make_cache_tbl(cx);
    ca_dump_tables(cx, "\nafter ca_make_cache_tbl()\n", CA_DUMP_SECTIONS);
    // The piece table must be complete here, since a symbol's group points to the piece record
    // that holds it. Labels follow in a step of their own because a label may come before its
    // function in the symbol list.
    ca_make_mngtbl(cx);
    ca_link_label_symbols(cx);
    ca_make_filler_fncs(cx, st.fillers, st.sections, st.groups);
    ca_selectfnc(cx);
    ca_dump_tables(cx, "\nafter ca_selectfnc()\n", CA_DUMP_SORTED | CA_DUMP_OUTLINE | CA_DUMP_SECTIONS);
    ca_arrange_mngtbl(cx);
    ca_dump_tables(cx, "\nafter ca_arrange_mngtbl()\n",
                   CA_DUMP_SORTED | CA_DUMP_PIECES | CA_DUMP_SECTIONS | CA_DUMP_AS_MADE);
    ca_update(cx);
    ca_free_mov_links(cx);
    // Must run before ca_free_tables, which deletes the list of set-aside records that this call
    // reads.
    ca_restore_sub_opts(cx);
    ca_free_tables(cx);
    ca_free_placement(cx);
    ca_redelete_offinf(cx);
    ca_drop_filler_symbols(st.fillers);
    if (ca_traced(109)) ca_dump_offinf(cx);
    if (ca_traced(110)) {
        printf("---------- OBObjectSectionSub dump start (after CA) ----------\n");
        ex_OBObjectSectionSub_Dump(cx);
        printf("---------- OBObjectSectionSub dump end (after CA) ----------\n");
    }
}

// Prints the literal accesses of the pieces that have optimizer records. It does nothing without a
// link model or for a CPU other than the KX target.
void ca_dbg_LiteralAccess(const OTPassContext& cx) {
    const OBLinkModel* model = cx.tables.m_model;
    if (!model || !ca_kx_target(cx)) return;
    for (CMPosition sp = model->m_sections.m_sections.getHeadPosition(); sp; sp = sp->m_next) {
        const OBSection* section = static_cast<const OBSection*>(sp->m_data);
        for (CMPosition pp = section ? section->m_pieces.getHeadPosition() : nullptr; pp; pp = pp->m_next) {
            oc_poll();
            const OBSectionSub* piece = static_cast<const OBSectionSub*>(pp->m_data);
            if (piece && oc_subOptHead(piece)) ex_LiteralAccess_Dump(cx, piece);
        }
    }
}

void ca_dbg_StartMng() {
    const OBStartList& starts = ob_startList();
    for (CMPosition g = starts.m_groups.getHeadPosition(); g; g = g->m_next) {
        oc_poll();
        const OBStartManage* group = OBStartList::groupAt(g);
        if (!group) continue;
        printf("StMngAddr,StMngSize[0x%08x][0x%08x]\n", group->m_address, group->m_size);
        for (CMPosition e = group->m_records.getHeadPosition(); e; e = e->m_next) {
            const OBStartSection* entry = OBStartManage::at(e);
            if (!entry) continue;
            printf("SctName:[%s]\n", entry->m_name.c_str());
            printf("    OBAddr,OBSize[0x%08x][0x%08x]\n", entry->m_address, entry->m_size);
            // An entry without a section shows just its name, address and size.
            const OBSection* s = entry->m_section;
            if (!s) continue;
            printf("    SctAddr,SctSize,ObjSiz[0x%08x][0x%08x][0x%08x]\n", s->m_address, s->m_size, s->m_objectSize);
            for (CMPosition p = s->m_pieces.getHeadPosition(); p; p = p->m_next) {
                const OBSectionSub* piece = static_cast<const OBSectionSub*>(p->m_data);
                if (!piece) continue;
                printf("        SubAddr,SubSize,ObjSiz[0x%08x][0x%08x][0x%08x]\n", piece->m_address, piece->m_size,
                       piece->m_object ? piece->m_object->getSize() : 0);
            }
        }
    }
}

// SUB(OLD) and SUB(NEW) start out equal, as ca_make_cache_tbl sets both positions from one lookup.
// They differ only once a later step has given the piece a new position.
void ca_dbg_RarngSctSub(const OTPassContext& cx) {
    printf("======= RARNG_SCT,SUB Dump =======\n");
    for (const RARNG_SCT* t = cx.cache.sections; t; t = t->sct_nexttblp) {
        oc_poll();
        printf("SECTION : %s\n", sectionNameOf(cx, t->sct_clp));
        printf("    OFFSET     SIZE       SUB(OLD)   SUB(NEW)   OBJ        FLAG\n");
        for (const RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp)
            printf("    0x%08x 0x%08x 0x%s 0x%s 0x%s 0x%08x\n", r->rang_sub_off, r->rang_sub_size,
                   pointerText(r->sub_pos), pointerText(r->sub_newpos), pointerText(r->sub_object), r->rang_sub_inf);
    }
}

void ca_dbg_OffInf(uint8_t inf) {
    // Names the set bits from the highest down, joined without spaces: 0x05 prints
    // /OFF_DEL_ON/DEL_ON.
    static const struct {
        uint8_t bit;
        const char* name;
    } kNames[] = {{0x80, "/DBL_LABEL"}, {0x40, "/OFF_DATAINCODE"}, {0x20, "/OFF_INDREG"}, {0x10, "/OFF_ABS"},
                  {0x08, "/OFF_UP_ON"}, {0x04, "/OFF_DEL_ON"},      {0x02, "/OFF_MAKE_ON"}, {0x01, "/DEL_ON"}};
    printf("  inf[%#02x]:", inf);
    for (const auto& n : kNames)
        if (inf & n.bit) printf("%s", n.name);
}

void ca_dbg_InstKind(const OFFINF_KX* r) {
    static const struct {
        uint16_t bit;
        const char* name;
    } kNames[] = {{0x100, "/INST_MOVI20"}, {0x080, "/INST_FREE"}, {0x040, "/INST_UNDEF"},
                  {0x020, "/INST_ALIGN"},  {0x010, "/INST_MVALBL"}, {0x008, "/INST_LABEL"},
                  {0x004, "/INST_JSR"},    {0x002, "/INST_MOV"},    {0x001, "/INST_LITR"}};
    printf("  inst_kind[%#04x]:", r->off_inst_kind);
    for (const auto& n : kNames)
        if (r->off_inst_kind & n.bit) printf("%s", n.name);
    // off_infptr may be read as a LITRINF only when the INST_LITR bit is set, hence the test of
    // both.
    if ((r->off_inst_kind & INST_LITR) && r->off_infptr) {
        // A gap literal only fills two bytes: no load reads it.
        const auto* l = static_cast<const LITRINF*>(r->off_infptr);
        // A literal with litr_size4 set is not a gap, so GAP always prints with 2. A two-byte
        // literal that has a reference count or an address flag prints as DATA 2.
        bool gap = !l->litr_size4 && !l->litr_refcnt && !l->litr_addrflag;
        printf(gap ? " (GAP %d)" : " (DATA %d)", l->litr_size4 ? 4 : 2);
    }
}

void ca_dbg_SubOffinf(const OTPassContext& cx) {
    const OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    // Decides how the one chain head of a record is read. The two record types link through
    // different fields, so walking a chain as the wrong type would follow a wrong pointer.
    const bool kx = ca_kx_target(cx);
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSectionSub* piece = OBSectionSubList::at(p);
        if (!piece) continue;
        const char* name = model->m_sectionNames.getStringPtr(piece->m_name);
        printf("sub_pos(0x%s) ", pointerText(p));
        printf("Name:'%s'\n", name ? name : "");
        for (const SCT_SUB_OPT* s = oc_subOptHead(piece); s; s = s->sub_opt_nexttblp) {
            printf("  pOptSub(0x%s)\n", pointerText(s));
            // Starts from null for the other families, as the loop below does for KX, so at most
            // one of the two runs for a record.
            for (const OFFINF_KX* r = kx ? s->sub_opt_offinftopp : nullptr; r; r = r->next) {
                printf("  OFFINF_KX_Ptr(0x%s) Secoffset[%#lx]", pointerText(r), static_cast<unsigned long>(r->secoffset));
                ca_dbg_OffInf(r->off_inf);
                ca_dbg_InstKind(r);
                printf("\n");
            }
            // The other families chain their own offset records here, with
            // no instruction kinds.
            for (auto* r = kx ? nullptr : reinterpret_cast<const OFFINF_VN*>(s->sub_opt_offinftopp); r;
                 r = r->nexttblp) {
                printf("  OFFINF_VN_Ptr(0x%s) Secoffset[%#lx]", pointerText(r), static_cast<unsigned long>(r->secoffset));
                ca_dbg_OffInf(r->off_inf);
                printf("\n");
            }
        }
    }
}

// Lists just the offsets of the four chains of each optimizer record, so that a missing or
// misplaced entry shows by comparing the rows.
void ca_dbg_SubRecords(const OTPassContext& cx) {
    const OBLinkModel* model = cx.tables.m_model;
    if (!model || !ca_kx_target(cx)) return;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSectionSub* piece = OBSectionSubList::at(p);
        if (!piece) continue;
        printf("sub_pos(0x%s)\n", pointerText(p));
        for (const SCT_SUB_OPT* s = oc_subOptHead(piece); s; s = s->sub_opt_nexttblp) {
            printf("  pOptSub(0x%s)\n", pointerText(s));
            printf("----OFFINF_KX ----\n");
            for (const OFFINF_KX* r = s->sub_opt_offinftopp; r; r = r->next) printf("off[0x%08x] ", r->secoffset);
            printf("\n----MOVINF ----\n");
            for (auto* r = static_cast<const MOVINF*>(s->sub_opt_movtopp); r; r = r->mov_nexttblp)
                printf("off[0x%08x] ", r->mov_secoffset);
            printf("\n----JSRINF ----\n");
            for (auto* r = static_cast<const JSRINF*>(s->sub_opt_jsrtopp); r; r = r->jsr_nexttblp)
                printf("off[0x%08x] ", r->jsr_secoffset);
            printf("\n----LITRINF ----\n");
            for (auto* r = static_cast<const LITRINF*>(s->sub_opt_litrtopp); r; r = r->litr_nexttblp)
                printf("off[0x%08x] ", r->litr_secoffset);
            printf("\n");
        }
    }
}

void ca_dbg_CopySubCheck(const OBSectionSub* o, const OBSectionSub* m) {
    printf("======= ca_dbg_CopySubCheck ======= start\n");
    const char kind[2] = {'O', 'M'};
    const OBSectionSub* pieces[2] = {o, m};
    for (int k = 0; k < 2; ++k) {
        const OBSectionSub* p = pieces[k];
        const char c = kind[k];
        if (!p) continue;
        printf("  %c_mdl_pos, p%cSectObj, p%cSct,     p%cRAM,     p%cROM,     p%cVoid,\n", k ? 'm' : 'o', c, c, c, c, c);
        // The pointerLabel strings are temporaries that last until printf returns, which keeps
        // their c_str pointers valid for the call.
        printf("  %-10s %-10s %-10s 0x%08x 0x%08x %-10s\n", pointerLabel(p->m_module).c_str(),
               pointerLabel(p->m_object).c_str(), pointerLabel(p->m_owner).c_str(), p->m_ramLink, p->m_romLink,
               pointerLabel(p->getOptimizeInfo()).c_str());
        printf("  ul%cName,   ul%cIndex,  b%cStat,    ul%cType,   ul%c_Over,  ul%c_OverNo,\n", c, c, c, c, c, c);
        // The cast to uint8_t keeps the status to one byte, so a value with its top bit set is not
        // widened to 0xffffffxx.
        printf("  0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x\n", p->m_name, p->m_order,
               static_cast<uint8_t>(p->m_status), p->m_type, p->m_overlayGroup, p->m_overlayNumber);
        printf("  b%c_AbsFlg, ul%cAlign,  ul%cFlags,  ul%cAddr,   ul%cSize\n", c, c, c, c, c);
        printf("  0x%08x 0x%08x 0x%08x 0x%08x 0x%08x\n", static_cast<uint8_t>(p->m_absolute), p->m_align,
               p->m_attribute, p->m_address, p->m_size);
    }
    printf("======= ca_dbg_CopySubCheck ======= end\n");
}

// Walks the pieces through their sections, so they come out in section order. KX pieces print
// their literal accesses between a start and an end line; the other families go to ex_dump_inOBS
// without these lines.
void ca_dump_offinf(const OTPassContext& cx) {
    const OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    const bool kx = ca_kx_target(cx);
    if (kx) printf("---------- OFFINF_KX dump start ----------\n");
    for (CMPosition sp = model->m_sections.m_sections.getHeadPosition(); sp; sp = sp->m_next) {
        const OBSection* section = static_cast<const OBSection*>(sp->m_data);
        for (CMPosition pp = section ? section->m_pieces.getHeadPosition() : nullptr; pp; pp = pp->m_next) {
            oc_poll();
            const OBSectionSub* piece = static_cast<const OBSectionSub*>(pp->m_data);
            if (!piece || !oc_subOptHead(piece)) continue;
            if (!kx) {
                ex_dump_inOBS(cx, piece, 0, 1);
                continue;
            }
            const char* name = model->m_sectionNames.getStringPtr(piece->m_name);
            printf("----- SubName : %s -----\n", name ? name : "");
            ex_LiteralAccess_Dump(cx, piece);
        }
    }
    if (kx) printf("---------- OFFINF_KX dump end ----------\n");
}

void ca_dump_calldel(const OTPassContext& cx) {
    printf("CALL_DEL dump Start! (before ca_link_asm_calld_func)\n");
    // The section, the piece and its number carry over from group to group, so a heading is
    // printed only when one of them changes. This needs the groups in address order; otherwise
    // headings would repeat. Piece numbers start at 0 and run on across sections.
    const OBSection* section = nullptr;
    CMPosition piecePos = nullptr;
    int pieceNo = -1;
    for (const RARNGMNGINF* g = cx.cache.groups; g; g = g->nexttblp) {
        oc_poll();
        const RARNGFNCINF* f = g->rarngfnctblp;
        if (!f) continue;
        // A group's first member without a symbol ends the whole dump, and the closing line is
        // then not printed.
        if (!f->symtbl_posp) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        const RARNG_SUB* r = f->rarngfnc_rarngsub_tblp;
        const OBSectionSub* piece = r && r->sub_pos ? SUB_AT(r->sub_pos) : nullptr;
        const OBSection* own = piece ? piece->m_owner : nullptr;
        if (own != section) {
            section = own;
            printf("--- Section(%s) Offset(0x%08x) Size(0x%08x) ---\n", sectionNameOf(cx, own),
                   own ? own->m_address : 0, own ? own->m_size : 0);
        }
        if (r && r->sub_pos != piecePos) {
            piecePos = r->sub_pos;
            printf("  --- Section Sub(%d) Offset(0x%08x) Size(0x%08x) ---\n", ++pieceNo, piece ? piece->m_address : 0,
                   piece ? piece->m_size : 0);
        }
        const OBSymbol* s = OBSymbolList::at(f->symtbl_posp);
        const char* name = OBSymbolList::nameOf(f->symtbl_posp);
        printf("    SymName %s SymPos %s SubPos 0x%s Offset 0x%08x Size 0x%08x ", name ? name : "",
               pointerText(f->symtbl_posp), pointerText(r ? r->sub_pos : nullptr), s ? s->m_value : 0,
               s ? s->m_size : 0);
        const SYM_OPT* o = s ? oc_findSymOpt(s) : nullptr;
        const PFUNC_OPT* pf = o && (o->sym_opt_attr & SYM_FUNCTION) ? static_cast<const PFUNC_OPT*>(o->persymp) : nullptr;
        // Just the first entry of the call chain is shown, and a null callee stands for a function
        // that has none.
        const auto* d = pf ? static_cast<const CALLDEL*>(pf->calldeltopp) : nullptr;
        printf("CallDelPos 0x%s\n", pointerText(d ? d->callee : nullptr));
    }
    printf("CALL_DEL dump Complete(before ca_link_asm_calld_func)\n");
}

// Drops the three list heads without freeing what hangs on them; releasing that memory is the task
// of ca_free_tables.
void ca_init_tables(const OTPassContext& cx) {
    CAState& st = cx.cache;
    st.sections = nullptr;
    st.groups = nullptr;
    st.literals = nullptr;
}

void ca_free_tables(const OTPassContext& cx) {
    cx.cache.markedLoads.clear();
    CAState& st = cx.cache;
    // Deletes the notes about set-aside records, after which ca_restore_sub_opts can no longer put
    // anything back.
    st.unlinked.deleteAllObjects<CAUnlinkedSubOpt>();
    for (RARNG_SCT* t = st.sections; t;) {
        RARNG_SCT* next = t->sct_nexttblp;
        for (RARNG_SUB* r = t->rangsub_tblp; r;) {
            RARNG_SUB* following = r->sub_nexttblp;
            std::free(r);
            r = following;
        }
        std::free(t);
        t = next;
    }
    for (RARNGMNGINF* g = st.groups; g;) {
        oc_poll();
        RARNGMNGINF* next = g->nexttblp;
        freeGroup(cx, g);
        g = next;
    }
    for (RARNGMNGINF* g = st.literals; g;) {
        RARNGMNGINF* next = g->nexttblp;
        freeGroup(cx, g);
        g = next;
    }
    // The map holds plain pointers to the members just freed, so it has to be emptied with them.
    st.functionOf.clear();
    st.sections = nullptr;
    st.groups = nullptr;
    st.literals = nullptr;
}

// Marks the records that were revived for the pass as deleted again. The list is emptied
// afterwards, so a second call changes nothing.
void ca_redelete_offinf(const OTPassContext& cx) {
    CAState& st = cx.cache;
    for (CMPosition p = st.revived.getHeadPosition(); p; p = p->m_next)
        if (OFFINF_KX* record = static_cast<OFFINF_KX*>(p->m_data)) record->off_inf |= DEL_ON;
    st.revived.removeAll();
}

// --- Section and piece tables.

void ca_make_cache_tbl(const OTPassContext& cx) {
    CAState& st = cx.cache;
    st.unlinked.deleteAllObjects<CAUnlinkedSubOpt>();
    // New records go behind whatever the list already holds. Section records follow the order of
    // the start list, group by group and entry by entry, and ca_insert_mngtbl sorts the groups by
    // the same order.
    RARNG_SCT** tail = &st.sections;
    while (*tail) tail = &(*tail)->sct_nexttblp;
    const OBStartList& starts = ob_startList();
    for (CMPosition g = starts.m_groups.getHeadPosition(); g; g = g->m_next) {
        oc_poll();
        const OBStartManage* group = OBStartList::groupAt(g);
        for (CMPosition e = group ? group->m_records.getHeadPosition() : nullptr; e; e = e->m_next) {
            OBSection* section = OBStartManage::at(e)->m_section;
            if (!section) continue;
            // The links of the new records are not set here, so the lists end properly only if
            // oc_make hands out records with null links.
            RARNG_SCT* t = oc_make<RARNG_SCT>();
            if (!t) return;
            t->sct_name = section->m_name;
            // The org_ fields keep the values from before the pass, so later steps can change the
            // others and still know where things lay.
            t->sct_addr = t->org_sct_addr = section->m_address;
            t->sct_size = t->org_sct_size = section->m_size;
            // An alignment of 0 is taken as 1, which keeps a remainder by it defined.
            t->sct_aln = section->m_align ? section->m_align : 1;
            t->sct_clp = section;
            *tail = t;
            // The section is linked before its pieces are made. If an allocation fails further
            // down, what exists so far can still be reached and freed by ca_free_tables.
            tail = &t->sct_nexttblp;
            RARNG_SUB* last = nullptr;
            for (CMPosition p = section->m_pieces.getHeadPosition(); p; p = p->m_next) {
                oc_poll();
                OBSectionSub* piece = static_cast<OBSectionSub*>(p->m_data);
                if (!piece) continue;
                RARNG_SUB* r = oc_make<RARNG_SUB>();
                if (!r) return;
                r->rang_sub_name = piece->m_name;
                // Piece offsets count from the start of the section; ca_fnc_address adds the
                // section's address to them.
                r->rang_sub_off = r->rang_sub_org_off = piece->m_address;
                r->rang_sub_size = r->rang_sub_org_size = piece->m_size;
                r->rang_sub_aln = piece->m_align ? piece->m_align : 1;
                r->sub_rarngsct = t;
                r->sub_object = piece->m_object;
                r->sct_sub_opt = oc_subOptHead(piece);
                r->sub_pos = r->sub_newpos = oc_search_vsub_pos(cx, section, p);
                if (last) last->sub_nexttblp = r;
                else t->rangsub_tblp = r;
                // ca_divide_sub returns the last record of the piece. Linking the next piece
                // behind r itself would cut off the records made by the division.
                last = codePiece(piece) ? ca_divide_sub(cx, r, piece) : r;
            }
        }
    }
}

void ca_collect_sub_opts(const OTPassContext& cx, std::vector<SCT_SUB_OPT*>& list, RARNG_SUB* record,
                         OBSectionSub* piece) {
    // Sorts the piece's chain by bit 0x01 of sub_opt_inf. Records without it go to the list in
    // chain order; those with it leave the chain and are remembered with their piece. From a chain
    // A, B, C where B has the bit, the list gets A and C, and A then links to C.
    CAState& st = cx.cache;
    SCT_SUB_OPT* prev = nullptr;
    for (SCT_SUB_OPT* s = oc_subOptHead(piece); s;) {
        oc_poll();
        SCT_SUB_OPT* next = s->sub_opt_nexttblp;
        if (!(s->sub_opt_inf & 0x01)) {
            list.push_back(s);
            // Moves on for kept records only, so that after several removals in a row the last
            // kept record is still the one to relink.
            prev = s;
            s = next;
            continue;
        }
        // Set aside until the pass ends.
        if (prev) {
            prev->sub_opt_nexttblp = next;
        } else {
            oc_setSubOptHead(piece, next);
            // The table record names the head of the chain, so it has to follow when the head
            // itself is taken out.
            if (record->sct_sub_opt == s) record->sct_sub_opt = next;
        }
        s->sub_opt_nexttblp = nullptr;
        CAUnlinkedSubOpt* kept = new (std::nothrow) CAUnlinkedSubOpt{s, piece};
        if (!kept || !st.unlinked.addTail(kept)) {
            delete kept;
            CMMessage::instance().putMessage(3320);
        }
        s = next;
    }
}

// Splits off the code of one unit. For a piece at offset 0x100 with code at 0x50 of size 0x30, the
// piece's record shrinks to size 0x50, and the new one lies at 0x150 with size 0x30 and
// rang_org_obs_off 0x50. Name, alignment, section and position are copied, so both still refer to
// the same piece.
RARNG_SUB* ca_make_divided_sub(RARNG_SUB* record, SCT_SUB_OPT* code) {
    const OBObjectSectionSub* c = codeOf(code);
    if (!c) return nullptr;
    record->rang_sub_inf = RANG_SUB_DIVIDE;
    record->rang_sub_size = c->m_offset;
    RARNG_SUB* n = oc_make<RARNG_SUB>();
    if (!n) return nullptr;
    *n = *record;
    n->rang_sub_inf = RANG_SUB_DIVIDE | RANG_SUB_RELNEW;
    // Counts from the original offset of the piece, because m_offset is relative to the whole
    // piece and not to what is left of it.
    n->rang_sub_off = record->rang_sub_org_off + c->m_offset;
    n->rang_sub_size = c->m_size;
    n->sct_sub_opt = code;
    n->rang_org_obs_off = c->m_offset;
    n->sub_nexttblp = nullptr;
    return n;
}

// Gives each compiled unit of a code piece its own record, where the units lie end to end. Take a
// piece at offset 0 of size 0x90 with units A at 0 of size 0x40 and B at 0x40 of size 0x50. B ends
// at 0x90 and is split off, so the end becomes 0x40. A is the first unit and starts at 0, so it
// stays in the piece's own record.
RARNG_SUB* ca_divide_sub(const OTPassContext& cx, RARNG_SUB* record, OBSectionSub* piece) {
    if (!record->sct_sub_opt) return record;
    CAState& st = cx.cache;
    std::vector<SCT_SUB_OPT*> work;
    ca_collect_sub_opts(cx, work, record, piece);
    uint32_t end = record->rang_sub_off + record->rang_sub_size;
    RARNG_SUB* first = nullptr;  // the records made, lowest offset first
    RARNG_SUB* last = nullptr;
    // Units arrive from the highest offset down. Putting each one in front gives ascending order,
    // and the first one chained stays the last of the list.
    auto chain = [&](RARNG_SUB* n) {
        n->sub_nexttblp = first;
        first = n;
        if (!last) last = n;
    };
    // From the last unit's code backwards, while each ends where the one
    // behind it begins.  The code of the first unit need not start the piece:
    // what lies in front of it stays with the piece's own record.
    for (size_t k = work.size(); k-- > 0;) {
        oc_poll();
        SCT_SUB_OPT* s = work[k];
        SCT_SUB_OPT* prev = k ? work[k - 1] : nullptr;
        const MDL_OPT* m = moduleOf(s);
        if (!s->sub_opt_objfil_posp) break;
        const OBObjectSectionSub* c = codeOf(s);
        if (!c) break;
        // A unit that is not compiled, is flagged, or leaves a gap in front of the one behind it
        // stops the division. Records already split off stay. What remains is marked, and
        // ca_make_mngtbl then makes its functions unmovable.
        if (!compiled(m) || (s->sub_opt_inf & 0x20) || record->rang_sub_off + c->m_offset + c->m_size != end ||
            (m->mdl_optflg & 0x100)) {
            record->rang_sub_inf |= RANG_SUB_NO_DIVIDE;
            break;
        }
        // The first unit is reached last. Starting at offset 0 it needs no record of its own;
        // otherwise the bytes in front of it stay in the piece's record, which then has no
        // optimizer record.
        if (s == record->sct_sub_opt) {
            if (c->m_offset == 0) break;
            if (RARNG_SUB* n = ca_make_divided_sub(record, s)) chain(n);
            record->sct_sub_opt = nullptr;
            break;
        }
        RARNG_SUB* n = ca_make_divided_sub(record, s);
        if (!n) break;
        chain(n);
        // Notes the unit in front of the one split off, so that ca_cut_divided_chains can end its
        // chain there. The links themselves stay whole for now, as the piece's chain may still be
        // walked.
        if (prev && !st.divisions.addTail(prev)) CMMessage::instance().putMessage(3320);
        end = n->rang_sub_off;
    }
    if (first) record->sub_nexttblp = first;
    return last ? last : record;
}

// After this each noted record ends its chain, so a divided table record sees just its own unit.
// The later units can then no longer be reached from the head of the piece, only through the table
// records that name them.
void ca_cut_divided_chains(const OTPassContext& cx) {
    CAState& st = cx.cache;
    for (CMPosition p = st.divisions.getHeadPosition(); p; p = p->m_next)
        if (SCT_SUB_OPT* s = static_cast<SCT_SUB_OPT*>(p->m_data)) s->sub_opt_nexttblp = nullptr;
    st.divisions.removeAll();
}

// Puts each set-aside record back at the head of its piece's chain, so several of one piece return
// in reverse order. The list keeps its entries, and a second call over the same list would link a
// record to itself. It may therefore run once, before ca_free_tables empties the list.
void ca_restore_sub_opts(const OTPassContext& cx) {
    CAState& st = cx.cache;
    for (CMPosition p = st.unlinked.getHeadPosition(); p; p = p->m_next) {
        const CAUnlinkedSubOpt* kept = static_cast<const CAUnlinkedSubOpt*>(p->m_data);
        if (!kept) continue;
        kept->record->sub_opt_nexttblp = oc_subOptHead(kept->piece);
        oc_setSubOptHead(kept->piece, kept->record);
    }
}

// --- The groups.

void ca_make_mngtbl(const OTPassContext& cx) {
    // Turns symbols into groups of one member each. It takes checked functions and entry points,
    // and in code pieces other labels too.
    CAState& st = cx.cache;
    const OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    for (CMPosition p = model->m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        OBSymbol* s = OBSymbolList::at(p);
        // Any one of the bits in 0x0D is enough to leave the symbol out, as is having no piece.
        if (!s || !s->m_piece || (s->m_status & 0x0D)) continue;
        const OBSectionSub* piece = OBSectionSubList::at(s->m_piece);
        if (!piece) continue;
        uint8_t type = s->type();
        bool function = false;
        if (type == STT_FUNC || type == STT_ENTRY_POINT) {
            if (!oc_CheckSymbol(s, 0x200)) continue;
            function = true;
        } else if (type == STT_SECTION || type == STT_FILE || type == STT_SECTIN_SIZE ||
                   type == MORDASK_STT_BIT_SYMBOL || !codePiece(piece)) {
            continue;
        }
        RARNG_SUB* first = ca_get_rarng_subp(cx, s->m_piece);
        if (!first) return;
        RARNG_SUB* r = first;
        // Finds the part of a divided piece that holds the symbol: the last one starting at or
        // before it. With parts at 0x100 and 0x150, a symbol of value 0x50 or 0x60 belongs to the
        // second, and one of value 0x4f to the first. The sub_pos test keeps the search inside the
        // piece.
        if (first->rang_sub_inf & RANG_SUB_DIVIDE)
            for (RARNG_SUB* n = first->sub_nexttblp;
                 n && n->sub_pos == first->sub_pos && n->rang_sub_off <= first->rang_sub_org_off + s->m_value;
                 n = n->sub_nexttblp)
                r = n;
        uint32_t flags = 0;
        if (r->sct_sub_opt) {
            const MDL_OPT* m = moduleOf(r->sct_sub_opt);
            if (!r->sct_sub_opt->sub_opt_objfil_posp) return;
            // A function of a compiled unit is marked as such. Another label there gets no group
            // but waits in st.labels for ca_link_label_symbols, unless the piece could not be
            // divided; then it gets a group of its own.
            if (compiled(m)) {
                if (function || !codePiece(piece)) {
                    flags |= RARNGFNC_OBJ_C;
                } else if (!(r->rang_sub_inf & RANG_SUB_NO_DIVIDE)) {
                    // A label of compiled code goes with the function that holds it.
                    CALabelSymbol* label = new (std::nothrow) CALabelSymbol{s, p, nullptr};
                    if (!label || !st.labels.addTail(label)) {
                        delete label;
                        CMMessage::instance().putMessage(3320);
                        return;
                    }
                    if (ca_traced(240)) {
                        const char* name = OBSymbolList::nameOf(p);
                        printf("Label Symbol Ignored : [%s]val:[0x%08x]siz:[0x%08x]\n", name ? name : "", s->m_value,
                               s->m_size);
                    }
                    continue;
                }
            }
        }
        // True when the symbol does not lie at the start of the record's code. For code at 0x50, a
        // symbol at 0x50 gives false and one at 0x58 gives true.
        bool gapKept = r->rang_org_obs_off < s->m_value;
        if (piece->m_absolute) flags |= RARNGFNC_NOT_MOVE | RARNGFNC_ABS | (gapKept ? uint32_t{RARNGFNC_ABS_GAP} : 0u);
        // Functions of a part that could not be divided are treated like assembler code: the
        // compiled mark goes, and they may not move.
        if (r->rang_sub_inf & RANG_SUB_NO_DIVIDE) {
            flags &= ~RARNGFNC_OBJ_C;
            flags |= RARNGFNC_NOT_MOVE | (gapKept ? uint32_t{RARNGFNC_ABS_GAP} : 0u);
        }
        if (!ca_create_mngtbl(cx, p, r, flags)) return;
    }
}

// Makes a group with one member and files it in the list. It returns 0 when the position is null
// or memory runs out, and ca_make_mngtbl then stops.
int ca_create_mngtbl(const OTPassContext& cx, CMPosition symbolPos, RARNG_SUB* record, uint32_t flags) {
    if (!symbolPos) {
        oc_internal("8800", kSource, __LINE__, "ca_create_mngtbl()", "sym_pos is NULL");
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return 0;
    }
    const OBSymbol* s = SYM_AT(symbolPos);
    if (s->m_sectionIndex == SHN_ABS) flags |= RARNGFNC_NOT_MOVE | RARNGFNC_ABS | RARNGFNC_ABS_GAP;
    // A compiled function whose record has no optimizer information stays where it is.
    if (!record->sct_sub_opt && (flags & RARNGFNC_OBJ_C)) flags |= RARNGFNC_NOT_MOVE;
    RARNGMNGINF* g = oc_make<RARNGMNGINF>();
    RARNGFNCINF* f = g ? oc_make<RARNGFNCINF>() : nullptr;
    if (!f) {
        std::free(g);
        return 0;
    }
    g->inf = flags;
    g->rarngfnctblp = f;
    f->inf = flags;
    f->symtbl_posp = symbolPos;
    f->rarngfnc_mngp = g;
    f->rarngfnc_rarngsub_tblp = record;
    f->rarngfnc_org_offset = s->m_value;
    // Both parts count from the whole piece, not from the divided record: a piece at 0x100 and a
    // symbol value of 0x60 give 0x160, even when the record itself starts at 0x150.
    f->rarngfnc_offset = record->rang_sub_org_off + s->m_value;
    f->rarngfnc_size = f->rarngfnc_org_size = s->m_size;
    const SYM_OPT* o = oc_findSymOpt(s);
    // Lets ca_find_fnc_by_symbol go from a function record to its member without a search. If two
    // symbols share one function record, the later one takes the entry.
    if (o && (o->sym_opt_attr & SYM_FUNCTION) && o->persymp) cx.cache.functionOf[o->persymp] = f;
    ca_insert_mngtbl(cx, g, s);
    return 1;
}

// Keeps the groups ordered by start list, then by address. The first loop finds where the group's
// section begins or would begin; the second finds the place inside it.
void ca_insert_mngtbl(const OTPassContext& cx, RARNGMNGINF* group, const OBSymbol* symbol) {
    CAState& st = cx.cache;
    RARNGFNCINF* f = group->rarngfnctblp;
    const RARNG_SCT* own = sectionRecordOf(group);
    if (!st.groups) {
        st.groups = group;
        return;
    }
    // The first group of the sections that come after the group's section in
    // the start list, or of the section itself.
    const OBStartManage* start = nullptr;
    const OBStartSection* entry = nullptr;
    bool placed = own && startOf(own->sct_clp, start, entry);
    RARNGMNGINF* from = nullptr;
    for (RARNGMNGINF* m = st.groups; m;) {
        oc_poll();
        const RARNG_SCT* t = sectionRecordOf(m);
        const OBStartManage* s = nullptr;
        const OBStartSection* e = nullptr;
        // Stops at the group's own section, at a later entry of the same start group, or at a
        // start group with a higher address. If either section is not placed in the start list,
        // the search stops there too.
        if (!placed || !t || !startOf(t->sct_clp, s, e) ||
            (s != start ? s->m_address > start->m_address : e == entry || e->m_address > entry->m_address)) {
            from = m;
            break;
        }
        // Steps over all groups of the section at once, so the start list is searched one time for
        // a run of them.
        do m = m->nexttblp;
        while (m && sectionRecordOf(m) == t);
    }
    // Then by address inside the section; a function of size 0 goes in front
    // of one at its address in its piece.
    uint32_t address = ca_symbol_address(symbol);
    RARNGMNGINF* before = nullptr;
    for (RARNGMNGINF* m = from; m; m = m->nexttblp) {
        oc_poll();
        // The section's groups have ended, or it had none, so the new group goes in front of the
        // first one of the next section.
        if (sectionRecordOf(m) != own) {
            before = m;
            break;
        }
        const RARNGFNCINF* g = m->rarngfnctblp;
        const OBSymbol* other = g && g->symtbl_posp ? SYM_AT(g->symtbl_posp) : nullptr;
        if (!other) continue;
        uint32_t at = ca_symbol_address(other);
        // With functions at 0x1000 and 0x1020, a new one at 0x1010 goes in front of the second. At
        // 0x1020 itself it goes behind, unless its size is 0 and both lie in the same piece
        // record.
        if (at > address || (at == address && f->rarngfnc_size == 0 &&
                             g->rarngfnc_rarngsub_tblp == f->rarngfnc_rarngsub_tblp)) {
            before = m;
            break;
        }
    }
    if (before) {
        group->nexttblp = before;
        group->prevtblp = before->prevtblp;
        if (before->prevtblp) before->prevtblp->nexttblp = group;
        else st.groups = group;
        before->prevtblp = group;
        return;
    }
    RARNGMNGINF* last = st.groups;
    while (last->nexttblp) {
        oc_poll();
        last = last->nexttblp;
    }
    last->nexttblp = group;
    group->prevtblp = last;
}

// Gives each waiting label to the function whose range holds it. Only the first member of a group
// is looked at, which covers everything while groups still have one member, as ca_make_mngtbl
// leaves them.
void ca_link_label_symbols(const OTPassContext& cx) {
    CAState& st = cx.cache;
    uint32_t total = st.labels.getCount();
    if (!total) return;
    for (RARNGMNGINF* g = st.groups; g; g = g->nexttblp) {
        oc_poll();
        RARNGFNCINF* f = g->rarngfnctblp;
        if (!f || !f->rarngfnc_rarngsub_tblp) continue;
        // Every label inside the function goes with it.
        uint32_t counted = 0;
        for (CMPosition p = st.labels.getHeadPosition(); p; p = p->m_next) {
            CALabelSymbol* label = static_cast<CALabelSymbol*>(p->m_data);
            // The first matching function in the list keeps the label.
            if (label->function) {
                ++counted;
                continue;
            }
            const OBSymbol* s = label->symbol;
            // The lower bound is tested first so that the subtraction cannot wrap. The end counts
            // as inside: for a function at 0x40 of size 0x20, labels from 0x40 to 0x60 are
            // accepted.
            if (s->m_piece.get() != f->rarngfnc_rarngsub_tblp->sub_pos || s->m_value < f->rarngfnc_org_offset ||
                s->m_value - f->rarngfnc_org_offset > f->rarngfnc_org_size)
                continue;
            label->function = f;
            ++counted;
            if (ca_traced(240)) {
                const char* name = OBSymbolList::nameOf(label->position);
                const char* owner = f->symtbl_posp ? OBSymbolList::nameOf(f->symtbl_posp) : nullptr;
                const OBSymbol* o = f->symtbl_posp ? SYM_AT(f->symtbl_posp) : nullptr;
                printf("Label Symbol linked : [%s]val:[0x%08x] ...> [%s]val:[0x%08x],size[0x%08x]\n",
                       name ? name : "", s->m_value, owner ? owner : "", o ? o->m_value : 0, o ? o->m_size : 0);
            }
        }
        // Once all labels are linked, the rest of the groups need no look.
        if (counted == total) return;
    }
}

// Tries the map of function records first, then searches all members for the symbol. The outputs
// are set only when 1 is returned. The group is read from the member, so the answer still holds
// after groups were joined.
int ca_find_fnc_by_symbol(const OTPassContext& cx, const OBSymbol* symbol, RARNGMNGINF** group,
                          RARNGFNCINF** function) {
    CAState& st = cx.cache;
    const SYM_OPT* o = symbol ? oc_findSymOpt(symbol) : nullptr;
    if (o && (o->sym_opt_attr & SYM_FUNCTION) && o->persymp) {
        auto it = st.functionOf.find(o->persymp);
        if (it != st.functionOf.end() && it->second) {
            *function = it->second;
            *group = it->second->rarngfnc_mngp;
            return 1;
        }
    }
    for (RARNGMNGINF* g = st.groups; g; g = g->nexttblp) {
        oc_poll();
        for (RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
            // A member without a symbol is an internal error and ends the search as not found.
            if (!f->symtbl_posp) {
                oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
                return 0;
            }
            if (OBSymbolList::at(f->symtbl_posp) == symbol) {
                *group = g;
                *function = f;
                return 1;
            }
        }
    }
    return 0;
}

RARNGFNCINF* ca_last_fnc_of_mng(const RARNGMNGINF* group) {
    RARNGFNCINF* f = group ? group->rarngfnctblp : nullptr;
    while (f && f->next_tblp) {
        oc_poll();
        f = f->next_tblp;
    }
    return f;
}

// Joins b into a and frees b, so the caller must not use b afterwards. The flags of b are added to
// a, which means that a group that may not move makes the joined one unmovable too. Null or equal
// arguments change nothing.
void ca_merge_mng(const OTPassContext& cx, RARNGMNGINF* a, RARNGMNGINF* b) {
    if (!a || !b || a == b) return;
    a->inf |= b->inf;
    unlinkGroup(cx, b);
    appendMembers(a, b);
    std::free(b);
}

// Uses the current section address in the table, not the original one, so the result follows a
// section that was given a new address.
uint32_t ca_fnc_address(const RARNGFNCINF* function) {
    return function->rarngfnc_rarngsub_tblp->sub_rarngsct->sct_addr + function->rarngfnc_offset;
}

// Measures to the next function of the same piece. Literal tables in between are passed over, so
// their bytes count with the function in front of them.
uint32_t ca_fnc_extent(const RARNGFNCINF* function) {
    const RARNG_SUB* piece = function->rarngfnc_rarngsub_tblp;
    for (const RARNGFNCINF* n = caGetNextFnc(function); n; n = caGetNextFnc(n)) {
        oc_poll();
        if (n->inf & RARNGFNC_LITRTBL) continue;
        if (n->rarngfnc_rarngsub_tblp == piece) return n->rarngfnc_offset - function->rarngfnc_offset;
        break;
    }
    return piece->rang_sub_size - function->rarngfnc_offset;
}

// The value of an SHN_ABS symbol already is an address; others are offsets into their piece and
// need converting.
uint32_t ca_symbol_address(const OBSymbol* symbol) {
    if (symbol->m_sectionIndex == SHN_ABS) return symbol->m_value;
    return oc_offset_to_abs2_2(symbol->m_piece, symbol->m_value);
}

// Joins neighbouring groups of one section. Groups A1, A2, A3, B1 become one group with A1 to A3
// and one with B1: the emptied group is removed at once, so the next one meets the same
// predecessor again. Groups that were empty from the start go as well.
void ca_arrange_mngtbl(const OTPassContext& cx) {
    CAState& st = cx.cache;
    for (RARNGMNGINF* g = st.groups; g;) {
        oc_poll();
        RARNGMNGINF* next = g->nexttblp;
        RARNGMNGINF* prev = g->prevtblp;
        if (g->rarngfnctblp && prev && prev->rarngfnctblp &&
            caGetFncSection(prev->rarngfnctblp) == caGetFncSection(g->rarngfnctblp))
            appendMembers(prev, g);
        if (!g->rarngfnctblp) {
            unlinkGroup(cx, g);
            std::free(g);
        }
        g = next;
    }
}

// --- Sizes, fixed functions and the groups that move together.

namespace {

// The function record of a member's symbol (null when it has none).
PFUNC_OPT* functionRecordOf(const RARNGFNCINF* f, bool required) {
    // persymp is read as a function record only when the symbol's record is marked SYM_FUNCTION.
    if (!f->symtbl_posp) return nullptr;
    const SYM_OPT* o = required ? oc_getSymOpt_bySymPos(f->symtbl_posp, 1, "ca_link_calldelfunc()")
                                : oc_findSymOpt(OBSymbolList::at(f->symtbl_posp));
    return o && (o->sym_opt_attr & SYM_FUNCTION) ? static_cast<PFUNC_OPT*>(o->persymp) : nullptr;
}

bool positionsGiven(const RARNGFNCINF* a, const RARNGFNCINF* b) {
    if (a->symtbl_posp && b->symtbl_posp) return true;
    oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
    return false;
}

// Takes a member out of its group's chain.
void detachMember(RARNGFNCINF* f) {
    // The group pointer of the member is left as it was, and an emptied group is not freed;
    // ca_link_calldelfunc takes care of both.
    RARNGMNGINF* g = f->rarngfnc_mngp;
    if (f->prev_tblp) f->prev_tblp->next_tblp = f->next_tblp;
    else if (g) g->rarngfnctblp = f->next_tblp;
    if (f->next_tblp) f->next_tblp->prev_tblp = f->prev_tblp;
    f->prev_tblp = f->next_tblp = nullptr;
}

// Puts a member behind another, in the other's group.
void insertBehind(RARNGFNCINF* at, RARNGFNCINF* f) {
    // The member must be detached first: its old links are overwritten, and its former neighbours
    // would still point to it.
    f->rarngfnc_mngp = at->rarngfnc_mngp;
    f->prev_tblp = at;
    f->next_tblp = at->next_tblp;
    if (at->next_tblp) at->next_tblp->prev_tblp = f;
    at->next_tblp = f;
}

RARNGFNCINF* firstRecord(const OTPassContext& cx) { return cx.cache.groups ? cx.cache.groups->rarngfnctblp : nullptr; }
}  // namespace

void ca_set_fnc_sizes(const OTPassContext& cx) {
    // A function reaches to the next one in its piece record, or to the end of that record. In a
    // piece from 0 to 0x60 with functions at 0 and 0x20 the sizes are 0x20 and 0x40. This replaces
    // the symbol sizes set by ca_create_mngtbl.
    for (RARNGFNCINF* f = firstRecord(cx); f; f = caGetNextFnc(f)) {
        oc_poll();
        const RARNGFNCINF* n = caGetNextFnc(f);
        const RARNG_SUB* piece = f->rarngfnc_rarngsub_tblp;
        f->rarngfnc_size = f->rarngfnc_org_size =
            n && n->rarngfnc_rarngsub_tblp == piece ? n->rarngfnc_offset - f->rarngfnc_offset
                                                    : piece->rang_sub_off + piece->rang_sub_size - f->rarngfnc_offset;
        // May lower rarngfnc_size afterwards; rarngfnc_org_size keeps the size with the pool.
        ca_cut_align_fill(cx, f);
    }
}

void ca_cut_align_fill(const OTPassContext& cx, RARNGFNCINF* f) {
    if (!ca_kx_target(cx)) return;
    const RARNG_SUB* piece = f->rarngfnc_rarngsub_tblp;
    // The working alignment is at least 4: a section alignment of 2 gives 4, and 16 stays 16.
    // Functions that do not begin and end on it are left uncut.
    uint32_t a = piece->sub_rarngsct->sct_aln <= 4 ? 4 : piece->sub_rarngsct->sct_aln;
    if (f->rarngfnc_size % a || f->rarngfnc_offset % a || !piece->sct_sub_opt) return;
    bool open = false;
    uint32_t cut = 0, end = f->rarngfnc_offset + f->rarngfnc_size;
    for (const OFFINF_KX* o = piece->sct_sub_opt->sub_opt_offinftopp; o; o = o->next) {
        oc_poll();
        if (o->off_inf & DEL_ON) continue;
        // The records' offsets count from the start of this part's code. Leaving the loop at the
        // function's end needs them in ascending order.
        uint32_t p = piece->rang_sub_off + o->secoffset;
        if (p < f->rarngfnc_offset) continue;
        if (p >= end) break;
        // Remembers where the current run of literals began; alignment fill does not end a run,
        // any other instruction does. With literals at 0x10, code at 0x18 and literals again from
        // 0x28 to the end, the cut is at 0x28, so a pool in the middle stays part of the function.
        if (o->off_inst_kind & INST_LITR) {
            if (!open) cut = p - f->rarngfnc_offset;
            open = true;
        } else if (!(o->off_inst_kind & INST_ALIGN)) {
            open = false;
        }
    }
    // The pool at the end is not counted in the function.
    if (open) f->rarngfnc_size = cut;
}

void ca_link_asm_calld_func(const OTPassContext& cx) {
    // Compares each group with the one behind it. After a join p stays, so the following group is
    // tried against the new last member.
    CAState& st = cx.cache;
    RARNGMNGINF* p = st.groups;
    const RARNGFNCINF* linked = nullptr;  // the end of the chain just linked
    while (p && p->nexttblp) {
        oc_poll();
        RARNGMNGINF* g = p->nexttblp;
        RARNGFNCINF* l = ca_last_fnc_of_mng(p);
        RARNGFNCINF* f = g->rarngfnctblp;
        if (!l || !f) {
            p = g;
            continue;
        }
        if (!positionsGiven(l, f)) return;
        if (!(l->inf & RARNGFNC_OBJ_C) && !(f->inf & RARNGFNC_OBJ_C) &&
            l->rarngfnc_rarngsub_tblp == f->rarngfnc_rarngsub_tblp) {
            // Assembler code of one piece stays together, in its order.
            uint32_t inf = f->inf;
            // The flags saved above do not hold this bit, so the gap is marked on the member and
            // not passed on to the joined group.
            if (f->rarngfnc_org_offset != f->rarngfnc_rarngsub_tblp->rang_org_obs_off) f->inf |= RARNGFNC_ABS_GAP;
            unlinkGroup(cx, g);
            appendMembers(p, g);
            p->inf |= inf;
            std::free(g);
            continue;
        }
        // The end of a chain just linked is not tried again. Its function may still have a call
        // record, and trying it would give the same result without ever moving on.
        const PFUNC_OPT* pf = l == linked ? nullptr : functionRecordOf(l, false);
        if (pf && pf->calldeltopp) {
            RARNGMNGINF* group = p;
            RARNGFNCINF* last = l;
            ca_link_calldelfunc(cx, &group, &last);
            p = group;
            linked = last;
            continue;
        }
        p = g;
    }
}

// Starting from *function, pulls the following functions of the same piece into one group for as
// long as the last linked one has a call record. On return the parameters name the chain's group
// and its last member.
void ca_link_calldelfunc(const OTPassContext& cx, RARNGMNGINF** group, RARNGFNCINF** function) {
    RARNGFNCINF* l = *function;
    l->inf |= RARNGFNC_CALLDEL;
    RARNGFNCINF* a = l;  // the anchor
    RARNGFNCINF* c = l;  // the chain's last linked record
    for (RARNGFNCINF* n = caGetNextFnc(l); n;) {
        oc_poll();
        if (n->rarngfnc_rarngsub_tblp != c->rarngfnc_rarngsub_tblp) break;
        if (!c->symtbl_posp) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        const PFUNC_OPT* cf = functionRecordOf(c, true);
        if (!cf || !cf->calldeltopp) break;
        // Read before n is moved, since its links change below.
        RARNGFNCINF* after = caGetNextFnc(n);
        n->inf |= RARNGFNC_CALLDEL | RARNGFNC_ABS_GAP;
        // The anchor stays while functions lie directly behind it. With the anchor at 0x100 of
        // size 0x20, a function at 0x120 keeps it; one at 0x130 leaves a gap, and the last linked
        // record becomes the anchor.
        if (n->rarngfnc_offset != a->rarngfnc_offset + a->rarngfnc_size) a = c;
        RARNGMNGINF* old = n->rarngfnc_mngp;
        if (old != a->rarngfnc_mngp) {
            detachMember(n);
            // A member of size 0 goes directly behind the anchor and does not become the end of
            // the chain, so the next round still asks the same function for its call record.
            if (n->rarngfnc_size == 0 && a->next_tblp != n) {
                insertBehind(a, n);
            } else {
                insertBehind(c, n);
                c = n;
            }
            // The member was the last of its old group, which would otherwise stay in the list
            // empty.
            if (!old->rarngfnctblp) {
                unlinkGroup(cx, old);
                std::free(old);
            }
        } else {
            c = n;
        }
        n = after;
    }
    *group = c->rarngfnc_mngp;
    *function = c;
}

void ca_mark_ltr_mdl(RARNGFNCINF* f) {
    // Literal tables that begin inside the function are already covered by its size. Setting their
    // own size and gap to 0 keeps those bytes from being counted twice.
    uint32_t end = f->rarngfnc_offset + f->rarngfnc_size;
    for (RARNGFNCINF* n = caGetNextFnc(f); n && (n->inf & RARNGFNC_LITRTBL) && n->rarngfnc_offset < end;
         n = caGetNextFnc(n)) {
        oc_poll();
        n->inf |= RARNGFNC_LTR_MDL;
        n->rarngfnc_size = 0;
        n->rarngfnc_fwd_gap_size = 0;
    }
}

// Works out the gap in front of each function and the sizes of assembler members anew. Literal
// tables are passed over; those inside a compiled function are marked by ca_mark_ltr_mdl.
void ca_recalc_func_size(const OTPassContext& cx) {
    oc_poll();
    RARNGFNCINF* f = firstRecord(cx);
    const RARNG_SUB* s = f ? f->rarngfnc_rarngsub_tblp : nullptr;
    while (f) {
        oc_poll();
        RARNGFNCINF* n = caGetNextFnc(f);
        if (f->inf & RARNGFNC_LITRTBL) {
            f = n;
            continue;
        }
        const RARNG_SUB* piece = f->rarngfnc_rarngsub_tblp;
        if (piece == s) {
            // Marked literal tables have size 0 and would give a wrong end, so the search goes
            // back to the member that holds them. If that one lies at 0x100 with size 0x1c, a
            // function at 0x120 gets a gap of 4.
            const RARNGFNCINF* q = caGetPrevFnc(f);
            while (q && (q->inf & RARNGFNC_LTR_MDL)) q = caGetPrevFnc(q);
            uint32_t end = q ? q->rarngfnc_offset + q->rarngfnc_size : 0;
            f->rarngfnc_fwd_gap_size = q && f->rarngfnc_offset > end ? f->rarngfnc_offset - end : 0;
        } else {
            // The first function of a new piece has nothing in front of it to measure from.
            s = piece;
            f->rarngfnc_fwd_gap_size = 0;
        }
        if (!(f->inf & RARNGFNC_OBJ_C)) {
            // Assembler records reach to the fill in front of the next one.
            while (n && n->rarngfnc_rarngsub_tblp == f->rarngfnc_rarngsub_tblp && !(n->inf & RARNGFNC_OBJ_C)) {
                oc_poll();
                // For a function at 0x40 and a next one at 0x60 with a gap of 4 this gives 0x1c.
                f->rarngfnc_size = n->rarngfnc_offset - n->rarngfnc_fwd_gap_size - f->rarngfnc_offset;
                f = n;
                n = caGetNextFnc(n);
            }
            const RARNG_SUB* own = f->rarngfnc_rarngsub_tblp;
            // The last of the run reaches to whatever follows it in the piece, or to the end of
            // the piece record.
            f->rarngfnc_size = n && n->rarngfnc_rarngsub_tblp == own ? n->rarngfnc_offset - f->rarngfnc_offset
                                                                     : own->rang_sub_off + own->rang_sub_size -
                                                                           f->rarngfnc_offset;
        } else if (n && (n->inf & RARNGFNC_LITRTBL)) {
            ca_mark_ltr_mdl(f);
        }
        f = n;
    }
}

// Maps an address inside a RAM section to its place in the linked ROM section: with RAM at 0x6000
// and ROM at 0x1000, 0x6010 becomes 0x1010. The end address of the RAM section still counts as
// inside. An address that fits no such pair is returned unchanged.
uint32_t ca_entry_rom_address(const OTPassContext& cx, uint32_t address) {
    const OBLinkModel* model = cx.tables.m_model;
    if (!model) return address;
    for (CMPosition p = model->m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSection* rom = OBSectionList::at(p);
        if (!rom || rom->m_romLink != 0xFFFFFFFEu || !rom->m_ramLink) continue;
        // m_ramLink counts from 1, with 0 meaning no link.
        const OBSection* ram =
            static_cast<const OBSection*>(model->m_sections.m_sections.getAtIndex(rom->m_ramLink - 1));
        if (ram && address >= ram->m_address && address - ram->m_address <= ram->m_size)
            return rom->m_address - ram->m_address + address;
    }
    return address;
}

// Pins functions by walking the members from the last to the first. With functions at 0x100, 0x200
// and 0x300 and the entry at 0x200, the last stays free, and the other two are fixed.
void ca_fix_before_entry(const OTPassContext& cx) {
    const OBLinkModel* model = cx.tables.m_model;
    uint32_t e = model && model->m_elfHeader.m_entrySet ? ca_entry_rom_address(cx, model->m_elfHeader.m_entry) : 0;
    RARNGFNCINF* r = firstRecord(cx);
    for (RARNGFNCINF* n = r ? caGetNextFnc(r) : nullptr; n; n = caGetNextFnc(n)) {
        oc_poll();
        r = n;
    }
    if (!r) return;
    const RARNG_SCT* section = r->rarngfnc_rarngsub_tblp->sub_rarngsct;
    const OBStartManage* start = nullptr;
    const OBStartSection* entry = nullptr;
    startOf(section->sct_clp, start, entry);
    bool inrange = e < ca_fnc_address(r);
    bool fixing = false;
    for (RARNGFNCINF* x = r; x;) {
        oc_poll();
        RARNGFNCINF* y = caGetPrevFnc(x);
        const RARNG_SCT* own = x->rarngfnc_rarngsub_tblp->sub_rarngsct;
        if (own != section) {
            section = own;
            const OBStartManage* group = nullptr;
            startOf(own->sct_clp, group, entry);
            // Start groups are judged separately: fixing in one does not carry over into the group
            // in front of it.
            if (group != start) {
                start = group;
                inrange = ca_fnc_address(x) >= e;
                fixing = false;
            }
        }
        const RARNG_SUB* piece = x->rarngfnc_rarngsub_tblp;
        // Marks the gap towards the function in front when the piece has no optimizer record or
        // neither of the two may move.
        if (y && y->rarngfnc_rarngsub_tblp == piece &&
            (!piece->sct_sub_opt || ((x->inf & RARNGFNC_NOT_MOVE) && (y->inf & RARNGFNC_NOT_MOVE))))
            x->inf |= RARNGFNC_ABS_GAP;
        // Once one function is fixed, all those in front of it in the start group are fixed as
        // well. A member marked absolute sets this off even without an entry address.
        if (fixing || (x->inf & RARNGFNC_ABS) || (inrange && ca_fnc_address(x) <= e)) {
            fixing = true;
            x->inf |= RARNGFNC_NOT_MOVE | RARNGFNC_ABS | RARNGFNC_ABS_GAP;
            x->rarngfnc_mngp->inf |= RARNGMNG_MOVE_NG;
        }
        x = y;
    }
}

// Joins a group with the following one when the two members that meet lie in one section and are
// fixed: either both are absolute, or both belong to the same optimizer record. A missing
// optimizer record does not count as the same.
void ca_merge_fixed(const OTPassContext& cx) {
    for (RARNGMNGINF* g = cx.cache.groups; g;) {
        oc_poll();
        const RARNGFNCINF* l = ca_last_fnc_of_mng(g);
        const RARNGFNCINF* n = l ? caGetNextFnc(l) : nullptr;
        if (!n) {
            g = g->nexttblp;
            continue;
        }
        const uint32_t fixed = RARNGFNC_NOT_MOVE | RARNGFNC_ABS;
        bool bothAbsolute = (l->inf & RARNGFNC_ABS) && (n->inf & RARNGFNC_ABS);
        bool sameCode = (l->inf & fixed) && (n->inf & fixed) && l->rarngfnc_rarngsub_tblp->sct_sub_opt &&
                        l->rarngfnc_rarngsub_tblp->sct_sub_opt == n->rarngfnc_rarngsub_tblp->sct_sub_opt;
        if (n->rarngfnc_mngp != g && caGetFncSection(n) == caGetFncSection(l) && (bothAbsolute || sameCode)) {
            ca_merge_mng(cx, g, n->rarngfnc_mngp);  // then with the new last member
            continue;
        }
        g = g->nexttblp;
    }
}

// A function whose offset in the piece does not fit the piece's alignment is tied to the one in
// front of it, which keeps their distance. With alignment 4, an offset of 0x12 leaves 2, so the
// function is marked and joined.
void ca_merge_misaligned(const OTPassContext& cx) {
    if (!ca_kx_target(cx)) return;
    for (RARNGMNGINF* g = cx.cache.groups; g;) {
        oc_poll();
        RARNGMNGINF* p = g->prevtblp;
        RARNGFNCINF* f = g->rarngfnctblp;
        const RARNG_SUB* piece = f ? f->rarngfnc_rarngsub_tblp : nullptr;
        uint32_t align = piece ? piece->rang_sub_aln : 1;
        // A function that starts its piece's code lies where the piece is
        // aligned: both offsets count from the section's start.
        if (!f || f->rarngfnc_offset == piece->rang_sub_off || align <= 1 || f->rarngfnc_org_offset % align == 0) {
            g = g->nexttblp;
            continue;
        }
        // Set even when the function then finds no group in front of it to join.
        if (align == 4) f->inf |= RARNGFNC_ODDALIGN;
        if (p && p->rarngfnctblp && p->rarngfnctblp->rarngfnc_rarngsub_tblp == piece) {
            f->inf |= RARNGFNC_ABS_GAP;
            ca_merge_mng(cx, p, g);
            // g has been freed by the join, so the walk goes on from the group that took its
            // members.
            g = p->nexttblp;
            continue;
        }
        g = g->nexttblp;
    }
}

// Either bit of 0x60 in the CPU mode is enough. The offset records may be read as OFFINF_KX only
// when this holds.
bool ca_kx_target(const OTPassContext& cx) { return (cx.globals.m_cpuMode & 0x60) != 0; }

bool ca_traced(uint32_t item) { return cd_checkItem("OPT_CACHE", item) != 0; }
