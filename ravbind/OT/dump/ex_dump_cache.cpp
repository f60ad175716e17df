// The dumps of the cache pass's tables: its section and piece records, its
// groups and their function records, the sorted list of all function records
// and the outlines of the groups and pieces.  They change nothing.
#include <cstdint>
#include <cstdio>

#include "CD/cd_executor.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/cache/ca_main.h"
#include "OT/dump/ex_dump.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"

namespace {
// Passed to oc_internal by pieceOf and named, the two helpers below that report a null position.
const char kSource[] = "OT/ex_dump_cache";
const char kOpen[] = "===vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv===\n";
const char kClose[] = "===^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^===\n";

// "%08lx" of a pointer, or XXXXXXXX under LOG=1 (null stays 00000000).
const char* pointer(const void* p) {
    // Eight slots in rotation let one printf take several pointer() results at once; the widest
    // calls here pass three. A ninth call reuses the first slot, so a result must be printed at
    // once and not kept. The shared static state also rules out use from two threads at the same
    // time.
    static char buffers[8][24];
    static int next = 0;
    char* b = buffers[next++ & 7];
    if (!p) std::snprintf(b, sizeof buffers[0], "00000000");
    else if (cd_checkItem("LOG", 1)) std::snprintf(b, sizeof buffers[0], "XXXXXXXX");
    else std::snprintf(b, sizeof buffers[0], "%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    return b;
}

// Looks the offset up in the section name table of the link model. A missing model or a failed
// lookup gives an empty string, so the result can go straight to a %s.
const char* sectionName(const OTPassContext& cx, uint32_t offset) {
    const OBLinkModel* model = cx.tables.m_model;
    const char* name = model ? model->m_sectionNames.getStringPtr(offset) : nullptr;
    return name ? name : "";
}

const char* symbolName(CMPosition p) {
    const char* name = p ? OBSymbolList::nameOf(p) : nullptr;
    return name ? name : "";
}

// Tests the bits one by one, so a record with several flags gets several labels in this fixed
// order, and one with none of them prints nothing. No newline is written; the caller ends the
// line.
void subFlags(uint32_t inf) {
    if (inf & RANG_SUB_RELNEW) printf("(RELNEW)");
    if (inf & RANG_SUB_NEWTBL) printf("(NEW)");
    if (inf & RANG_SUB_UPDATE) printf("(UPDATE)");
    if (inf & RANG_SUB_MODIFY) printf("(MODIFY)");
    if (inf & RANG_SUB_DIVIDE) printf("(DIVIDE)");
    if (inf & RANG_SUB_NO_ALL) printf("(NO ALL)");
    if (inf & RANG_SUB_SC_CHG) printf("(SC CHG)");
}

// The section piece of a piece record; 8874 without one.
const OBSectionSub* pieceOf(const RARNG_SUB* r) {
    // A null record and a record with a null position are treated alike: 8874 is reported and, if
    // oc_internal returns, the caller gets null. The outline of the pieces prints that null and
    // goes on, while the two group dumps leave at once.
    if (!r || !r->sub_pos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return nullptr;
    }
    return SUB_AT(r->sub_pos);
}

// Checked before a function record's symbol is printed. The callers test RARNGFNC_LITRTBL first,
// so a literal table without a symbol position does not raise 8878. On false they abandon the
// whole dump.
bool named(const RARNGFNCINF* f) {
    if (f->symtbl_posp) return true;
    oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
    return false;
}

// The view through which the untyped lists fnctoltr_tblp and ltrtofnc_tblp are read. They are cast
// from void pointers, so the compiler cannot check the match: order and types of these two fields
// must stay the same as in the nodes the lists are built from.
struct CALink {
    RARNGFNCINF* function;
    CALink* next;
};
}  // namespace

// Passes the piece on to ex_dump_inOBS twice, with 3 before 1; it makes no null check of its own.
void ex_LiteralAccess_Dump(const OTPassContext& cx, const OBSectionSub* piece) {
    ex_dump_inOBS(cx, piece, 3, 1);
    ex_dump_inOBS(cx, piece, 1, 1);
}

// Shows this one record. The next section and the piece list appear as addresses and are not
// followed, so a caller that wants the whole chain has to walk it. A null record prints nothing,
// not even the frame.
void ex_RARNG_SCT_Dump(const OTPassContext& cx, const RARNG_SCT* t) {
    if (!t) return;
    printf("%s", kOpen);
    printf("ex_RARNG_SCT_Dump\n  table addr = 0x%s", pointer(t));
    printf("  sct_name = %d[%s]\n", static_cast<int>(t->sct_name), sectionName(cx, t->sct_name));
    printf("  sct_inf    = 0x%08x", t->sct_inf);
    printf("%s", (t->sct_inf & RARNG_SCT_MAKING) ? "  Making Section(Bit0)ON" : "\n");
    printf("  sct_addr   sct_aln    sct_nexttblp org_sct_addr\n");
    printf("  0x%08x 0x%08x 0x%s   0x%08x\n", t->sct_addr, t->sct_aln, pointer(t->sct_nexttblp), t->org_sct_addr);
    printf("  sct_size   sct_clp    rangsub_tblp org_sct_size\n");
    printf("  0x%08x 0x%s 0x%s   0x%08x\n", t->sct_size, pointer(t->sct_clp), pointer(t->rangsub_tblp),
           t->org_sct_size);
    printf("%s", kClose);
}

// Prints no frame lines. The piece position is shown as a raw address without going through
// pieceOf, so a record that has no piece yet can be dumped without raising 8874.
void ex_RARNG_SUB_Dump(const OTPassContext& cx, const RARNG_SUB* r) {
    if (!r) return;
    printf("  ex_RARNG_SUB_Dump    table addr = 0x%s  ", pointer(r));
    printf("sub_name = %d[%s]\n", static_cast<int>(r->rang_sub_name), sectionName(cx, r->rang_sub_name));
    printf("    sub_inf    = 0x%08lx  ", static_cast<unsigned long>(r->rang_sub_inf));
    subFlags(r->rang_sub_inf);
    printf("\n");
    printf("    sub_off     sub_size   sub_aln    sub_pos    sub_rarngsct\n");
    printf("    0x%08x  0x%08x 0x%08x 0x%s 0x%s\n", r->rang_sub_off, r->rang_sub_size, r->rang_sub_aln,
           pointer(r->sub_pos), pointer(r->sub_rarngsct));
    printf("    sub_nexttblp\n");
    printf("    0x%s\n", pointer(r->sub_nexttblp));
}

// Leaves out the alignment and the link addresses that the full dump of a piece record shows.
void ex_RARNG_SUB_ShortDump(const OTPassContext& cx, const RARNG_SUB* r) {
    if (!r) return;
    printf("%s", kOpen);
    printf("  ex_RARNG_SUB_ShortDump  table addr = 0x%s  ", pointer(r));
    printf("rang_sub_name = %d[%s]\n", static_cast<int>(r->rang_sub_name), sectionName(cx, r->rang_sub_name));
    printf("  rang_sub_off = 0x%08lx  ", static_cast<unsigned long>(r->rang_sub_off));
    printf("  rang_sub_size = %10lx  ", static_cast<unsigned long>(r->rang_sub_size));
    subFlags(r->rang_sub_inf);
    printf("\n");
}

// Finds the functions of a piece by searching every group for records that point back to it, so
// the work grows with pieces times function records. Sections and pieces come out in the order of
// their links.
void ex_RARNG_SUB_OutlineDump(const OTPassContext& cx, const RARNG_SCT* first, const RARNGMNGINF* groups) {
    printf("%s", kOpen);
    printf("  ex_RARNG_SUB_OutlineDump\n");
    printf("OBSectionSubPtr  offset  size  (include-functions)\n");
    for (const RARNG_SCT* t = first; t; t = t->sct_nexttblp) {
        printf("[%s]Section\n", sectionName(cx, t->sct_name));
        for (const RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp) {
            const OBSectionSub* piece = pieceOf(r);
            printf(" 0x%s", pointer(piece));
            // A bit test, so a piece counts as new whatever other flags it has; the sort dump's
            // "@" mark is stricter.
            printf("%s", (r->rang_sub_inf & RANG_SUB_NEWTBL) ? "(new) " : "(old) ");
            printf("0x%lx 0x%lx (", static_cast<unsigned long>(r->rang_sub_off),
                   static_cast<unsigned long>(r->rang_sub_size));
            for (const RARNGMNGINF* g = groups; g; g = g->nexttblp)
                for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
                    // Membership is decided by the address of the piece record, so two pieces with
                    // the same name are kept apart. Literal tables are passed over because the
                    // brackets list functions by symbol name.
                    if (f->rarngfnc_rarngsub_tblp != r || (f->inf & RARNGFNC_LITRTBL)) continue;
                    // Leaves both loops and the function, so the output stops in the middle of a
                    // row and without the closing rule.
                    if (!named(f)) return;
                    printf("%s ", symbolName(f->symtbl_posp));
                }
            printf(") ");
            subFlags(r->rang_sub_inf);
            printf("\tsct_sub_opt %s", pointer(r->sct_sub_opt));
            printf("\n");
        }
    }
    printf("%s", kClose);
}

// The final three choices print one of two texts each, so the call ends the line whatever the
// flags are. A record with just RARNGFNC_CPLITR and RARNGFNC_LITRTBL set, for instance, reads
// CPYLTR, LTR, ASM and then the newline.
void ex_RarngFncInf_Print(uint32_t inf) {
    if (inf & RARNGFNC_CALLDEL) printf(" CALLDEL ");
    if (inf & RARNGFNC_ABS_GAP) printf(" ABSGAP ");
    if (inf & RARNGFNC_LTR_MDL) printf(" INMODL ");
    if (inf & RARNGFNC_EXTRACT) printf(" EXTRACT ");
    if (inf & RARNGFNC_ABS) printf(" ABS ");
    if (inf & RARNGFNC_CPLITR) printf(" CPYLTR ");
    printf("%s", (inf & RARNGFNC_LITRTBL) ? " LTR " : " FNC ");
    printf("%s", (inf & RARNGFNC_OBJ_C) ? " C/C++ " : " ASM ");
    printf("%s", (inf & RARNGFNC_NOT_MOVE) ? " UNMOVEABLE\n" : "\n");
}

// Takes a void pointer because the node type is private to this source. An opening rule is printed
// for every node but one closing rule for the whole list; an empty list prints nothing.
void ex_LTRTOFNC_Dump(const void* first) {
    if (!first) return;
    for (const CALink* n = static_cast<const CALink*>(first); n; n = n->next) {
        printf("%s", kOpen);
        printf("  ex_LTRTOFNC_Dump  table addr = 0x%s\n", pointer(n));
        printf("     RARNGFNC = 0x%s", pointer(n->function));
        printf("   NEXT = 0x%s\n", pointer(n->next));
    }
    printf("%s", kClose);
}

// Walks the opposite direction, from a function to its literal tables, with the same node layout
// and framing as ex_LTRTOFNC_Dump.
void ex_FNCTOLTR_Dump(const void* first) {
    if (!first) return;
    for (const CALink* n = static_cast<const CALink*>(first); n; n = n->next) {
        printf("%s", kOpen);
        printf("  ex_FNCTOLTR_Dump  table addr = 0x%s\n", pointer(n));
        printf("     RARNGFNC = 0x%s", pointer(n->function));
        printf("   NEXT = 0x%s\n", pointer(n->next));
    }
    printf("%s", kClose);
}

void ex_RARNGFNCINF_Dump(const RARNGFNCINF* f) {
    if (!f) return;
    printf("%s", kOpen);
    printf("ex_RARNGFNCINF_Dump  table addr = 0x%s  ", pointer(f));
    printf("inf = 0x%08lx\n", static_cast<unsigned long>(f->inf));
    ex_RarngFncInf_Print(f->inf);
    // A null position is not an error here, unlike in named: a record for which no symbol is found
    // is described as a literal table, whatever its RARNGFNC_LITRTBL bit says.
    const OBSymbol* s = f->symtbl_posp ? OBSymbolList::at(f->symtbl_posp) : nullptr;
    if (s) printf("  SymbolName = (0x%08x)[%s]\n", s->m_name, symbolName(f->symtbl_posp));
    else printf("  Literal table\n");
    printf("  symtbl_posp(OBSymbol*) = 0x%s(0x%s)\n", pointer(f->symtbl_posp), pointer(s));
    printf("  rarngsub_tblp prev_tblp  next_tblp  sub_posp   update_sub_posp\n");
    // The last two columns, sub_posp and update_sub_posp, are constant zeros and are not read from
    // the record.
    printf("  0x%s    0x%s 0x%s 0x%08x 0x%08x\n", pointer(f->rarngfnc_rarngsub_tblp), pointer(f->prev_tblp),
           pointer(f->next_tblp), 0u, 0u);
    printf("  fwd_gap_size\n");
    printf("  0x%08x\n", f->rarngfnc_fwd_gap_size);
    printf("  cache_top_no  cache_end_no org_offset org_size   offset     size\n");
    printf("  0x%08x    0x%08x   0x%08x 0x%08x 0x%08x 0x%08x\n", f->cache_top_no, f->cache_end_no,
           f->rarngfnc_org_offset, f->rarngfnc_org_size, f->rarngfnc_offset, f->rarngfnc_size);
    printf("  litr_tblp  fnctoltr_tblp ltrtofnc_tblp\n");
    printf("  0x%s 0x%s    0x%s\n", pointer(f->litr_tblp), pointer(f->fnctoltr_tblp), pointer(f->ltrtofnc_tblp));
    // The link lists are dumped inside this record's frame, so their own opening and closing rules
    // appear nested before the final one.
    if (f->fnctoltr_tblp) ex_FNCTOLTR_Dump(f->fnctoltr_tblp);
    if (f->ltrtofnc_tblp) ex_LTRTOFNC_Dump(f->ltrtofnc_tblp);
    printf("%s", kClose);
}

void ex_RARNGMNGINF_Dump(const RARNGMNGINF* g) {
    if (!g) return;
    printf("%s", kOpen);
    printf("ex_RARNGMNGINF_Dump  table addr[0x%s] -> ", pointer(g));
    printf("%s", (g->inf & RARNGMNG_MOVE_NG) ? "Move NG\n" : "Move OK\n");
    printf("  inf        sub_posp   rarngfnctblp prevtblp   nexttblp\n");
    printf("  0x%08x 0x%08x 0x%s   0x%s 0x%s\n", g->inf, 0u, pointer(g->rarngfnctblp), pointer(g->prevtblp),
           pointer(g->nexttblp));
    // Puts the full dump of each function record between the group's own rules. The next group is
    // shown as an address and not followed.
    for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) ex_RARNGFNCINF_Dump(f);
    printf("%s", kClose);
}

// Does no sorting: it follows the group links and, within a group, the record links, so the
// listing is in address order just when the lists are. The running number starts at 1 and goes on
// across group borders.
void ex_RARNGMNGINF_SortDump(const OTPassContext& cx, const RARNGMNGINF* first) {
    printf("%s", kOpen);
    printf("ex_RARNGMNGINF_SortDump\n");
    printf("tableNo (suboff,gap,fncsize)RaSctOff,RaSubSctOff,size  sect(sctoffs,OBSection*) sub(OBSectionSub*) "
           "FNC/LTR(symbol) link list\n");
    int number = 0;
    for (const RARNGMNGINF* g = first; g; g = g->nexttblp)
        for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
            const RARNG_SUB* r = f->rarngfnc_rarngsub_tblp;
            const OBSectionSub* piece = pieceOf(r);
            // This return also covers a null r, for which pieceOf gives null as well; the lines
            // below use r without testing it again.
            if (!piece) return;
            const OBSection* section = piece->m_owner;
            printf("No.%3d (0x%lx,0x%lx,0x%lx)0x%lx,0x%lx", ++number, static_cast<unsigned long>(f->rarngfnc_offset),
                   static_cast<unsigned long>(f->rarngfnc_fwd_gap_size), static_cast<unsigned long>(f->rarngfnc_size),
                   static_cast<unsigned long>(r->sub_rarngsct ? r->sub_rarngsct->sct_addr : 0),
                   static_cast<unsigned long>(r->rang_sub_off));
            // An equality, not a bit test: "@" appears when RANG_SUB_NEWTBL is the sole flag. A
            // new piece that also has RANG_SUB_UPDATE set gets no mark.
            if (r->rang_sub_inf == RANG_SUB_NEWTBL) printf("@");
            printf(",0x%lx  %s(0x%lx,0x%s)  ", static_cast<unsigned long>(r->rang_sub_size),
                   section ? sectionName(cx, section->m_name) : "",
                   static_cast<unsigned long>(r->sub_rarngsct ? r->sub_rarngsct->sct_addr : 0), pointer(section));
            if (f->inf & RARNGFNC_LITRTBL) {
                printf("%s(0x%s) ", sectionName(cx, piece->m_name), pointer(piece));
                if (f->inf & RARNGFNC_LTR_MDL) printf("*");
                printf("LTR");
                // Appends the names of the linked functions on the same row, for example
                // LTR-(f)-(g).
                for (const CALink* n = static_cast<const CALink*>(f->ltrtofnc_tblp); n; n = n->next)
                    printf("-(%s)", n->function ? symbolName(n->function->symtbl_posp) : "");
            } else {
                if (!named(f)) return;
                // The newline comes before the links, so a function takes two rows: the literal
                // offsets and flags follow on the second.
                printf("%s(0x%s) FNC(%s)\n", sectionName(cx, piece->m_name), pointer(piece), symbolName(f->symtbl_posp));
                for (const CALink* n = static_cast<const CALink*>(f->fnctoltr_tblp); n; n = n->next)
                    printf("-(0x%x)", n->function ? n->function->rarngfnc_offset : 0u);
            }
            // These three flags are shown for literal tables alone, whereas ex_RarngFncInf_Print
            // shows them for any record.
            if (f->inf & RARNGFNC_LITRTBL) {
                if (f->inf & RARNGFNC_CPLITR) printf(" CPY ");
                if (f->inf & RARNGFNC_LTR_MDL) printf(" INMODL ");
                if (f->inf & RARNGFNC_EXTRACT) printf(" EXTRACT ");
            }
            printf("%s", (f->inf & RARNGFNC_OBJ_C) ? " C/C++ " : " ASM ");
            if (f->inf & RARNGFNC_CALLDEL) printf(" CALLDEL ");
            if (f->inf & RARNGFNC_ABS) printf(" ABS ");
            if (f->inf & RARNGFNC_NOT_MOVE) printf(" UNMOVEABLE");
            if (f->inf & RARNGFNC_ABS_GAP) printf(" ABSGAP ");
            if (f->inf & RARNGFNC_ODDALIGN) printf(" ODDALIGN ");
            if (f->inf & RARNGFNC_LITRTBL) printf(" gapp:%s", pointer(f->gapp));
            printf("\n");
        }
}

// Draws one row per group and checks the back links on the way. A group of a movable C function f
// and an assembler literal table reads [Mng]---[F(f)/C]-[L/A]- and a "!" marks what must not move.
void ex_RARNGMNGINF_OutlineDump(const OTPassContext& cx, const RARNGMNGINF* first) {
    printf("%s", kOpen);
    printf("ex_RARNGMNGINF_OutlineDump\n");
    if (!first) {
        printf("\n");
        return;
    }
    const OBSection* section = nullptr;
    bool any = false;
    for (const RARNGMNGINF* g = first; g; g = g->nexttblp) {
        const RARNGFNCINF* head = g->rarngfnctblp;
        if (head) {
            const OBSectionSub* piece = pieceOf(head->rarngfnc_rarngsub_tblp);
            if (!piece) return;
            // The heading is printed when the owner differs from that of the last group that had
            // records; the group's first record decides. The any flag is needed because section
            // starts as null, which would otherwise hide the heading for a first piece without an
            // owner.
            if (!any || piece->m_owner != section)
                printf("\n---%s Section---", piece->m_owner ? sectionName(cx, piece->m_owner->m_name) : "");
            section = piece->m_owner;
            any = true;
            if (head->prev_tblp) printf("prev is not NULL!");
        }
        printf("\n[Mng");
        if (g->inf & RARNGMNG_MOVE_NG) printf("!");
        printf("]---");
        const RARNGFNCINF* before = nullptr;
        for (const RARNGFNCINF* f = head; f; f = f->next_tblp) {
            // Each record must point back to the one just visited, and the head to null. A head
            // with a stray back link therefore gives two messages, this one and the one above.
            if (f->prev_tblp != before) printf("Table Link Error! (<--)");
            // Marks the place where a group passes from one section piece to another. Positions
            // are compared, not piece records, so two records for the same piece give no mark.
            if (before && before->rarngfnc_rarngsub_tblp && f->rarngfnc_rarngsub_tblp &&
                before->rarngfnc_rarngsub_tblp->sub_pos != f->rarngfnc_rarngsub_tblp->sub_pos)
                printf("|-");
            printf("[");
            if (f->inf & RARNGFNC_LITRTBL) {
                printf("L");
            } else {
                if (!named(f)) return;
                printf("F(%s)", symbolName(f->symtbl_posp));
            }
            printf("%s", (f->inf & RARNGFNC_OBJ_C) ? "/C" : "/A");
            if (f->inf & RARNGFNC_NOT_MOVE) printf("!");
            printf("]-");
            before = f;
        }
    }
    printf("\n");
}
