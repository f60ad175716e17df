// The dumps of the cache pass's working tables: section and piece records,
// the groups of functions that move together and their members, and the
// outline and sorted listings of the whole arrangement.  Pointers print as
// XXXXXXXX under LOG=1.  They change nothing.
#include <cstdio>

#include "CD/cd_executor.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/ca_main.h"
#include "OT/ex_dump.h"
#include "OT/in_devtb.h"
#include "OT/oc_serch.h"

namespace {
// Prints the rearrangement tables to standard output in two styles: field-by-field dumps of a
// record, and listings that walk whole chains with one short entry per element. The tables form
// two linked structures, sections holding pieces and groups holding functions, and the pointer
// from a function record to its piece record joins them; the listings cross that join to put
// names, offsets and sizes side by side. The helpers in the unnamed namespace turn pointers and
// string offsets into printable text and report a null position as an internal error. A listing
// that cannot resolve a piece ends there.
const char kSource[] = "OT/ex_dump";
const char kOpen[] = "===vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv===\n";
const char kClose[] = "===^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^===\n";

// A pointer as eight hex digits (padded) or as "%lx" (not), or XXXXXXXX under
// LOG=1; null is 0 either way.
const char* pointer(const void* p, bool padded = true) {
    // The result points into one of eight buffers used in turn, so several calls can stand in one
    // printf; the calls here need at most three. The ninth call overwrites the text of the first,
    // so a caller must print the result at once and not keep it.
    static char buffers[8][24];
    static int next = 0;
    char* b = buffers[next++ & 7];
    if (!p) std::snprintf(b, sizeof buffers[0], padded ? "00000000" : "0");
    else if (cd_checkItem("LOG", 1)) std::snprintf(b, sizeof buffers[0], "XXXXXXXX");
    else
        std::snprintf(b, sizeof buffers[0], padded ? "%08lx" : "%lx",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    return b;
}

// Keeps a null away from printf's %s, for which the C standard defines no result; a missing name
// prints as nothing.
const char* text(const char* s) { return s ? s : ""; }

// Looks the offset up in the link model's section name strings. Without a model, or with no string
// at that offset, the name is empty and the dump goes on.
const char* sectionName(uint32_t offset) {
    OBLinkModel* m = oc_linkTables().m_model;
    return text(m ? m->m_sectionNames.getStringPtr(offset) : nullptr);
}

// The section sub of a piece record; 8874 for a null position.
const OBSectionSub* pieceAt(CMPosition p) {
    if (!p) {
        // Reporting does not replace the caller's own test: null still comes back, and the
        // listings end on it.
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return nullptr;
    }
    return OBSectionSubList::at(p);
}

// The name of a function record's symbol; 8878 for a null position.
const char* functionName(const RARNGFNCINF* f) {
    // Callers rule out RARNGFNC_LITRTBL records first, because a literal table has no symbol and
    // would raise 8878 for a normal record. f itself must not be null.
    if (!f->symtbl_posp) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return "";
    }
    return text(OBSymbolList::nameOf(f->symtbl_posp));
}

// Prints the names of the set bits in table order with nothing between them, so RANG_SUB_NO_ALL
// together with RANG_SUB_NEWTBL gives "(NEW)(NO ALL)". Bits outside the table leave no trace, and
// the caller ends the line.
void subFlags(uint32_t inf) {
    static const struct {
        uint32_t bit;
        const char* name;
    } kFlags[] = {{RANG_SUB_RELNEW, "(RELNEW)"}, {RANG_SUB_NEWTBL, "(NEW)"},    {RANG_SUB_UPDATE, "(UPDATE)"},
                  {RANG_SUB_MODIFY, "(MODIFY)"}, {RANG_SUB_DIVIDE, "(DIVIDE)"}, {RANG_SUB_NO_ALL, "(NO ALL)"},
                  {RANG_SUB_SC_CHG, "(SC CHG)"}};
    for (const auto& f : kFlags)
        if (inf & f.bit) printf("%s", f.name);
}

// The %lx conversions take an unsigned long, which can be wider than uint32_t; passing the field
// bare would break the match between format and argument.
unsigned long number(uint32_t v) { return static_cast<unsigned long>(v); }
}  // namespace

// Stays on this one record: sct_nexttblp and rangsub_tblp are shown as addresses and not followed,
// so whoever wants the chain has to walk it.
void ex_RARNG_SCT_Dump(const RARNG_SCT* t) {
    if (!t) return;
    printf("%s", kOpen);
    printf("ex_RARNG_SCT_Dump\n  table addr = 0x%s", pointer(t));
    printf("  sct_name = %d[%s]\n", static_cast<int>(t->sct_name), sectionName(t->sct_name));
    printf("  sct_inf    = 0x%08x", t->sct_inf);
    printf("%s", (t->sct_inf & RARNG_SCT_MAKING) ? "  Making Section(Bit0)ON" : "\n");
    printf("  sct_addr   sct_aln    sct_nexttblp org_sct_addr\n");
    printf("  0x%08x 0x%08x 0x%s   0x%08x\n", t->sct_addr, t->sct_aln, pointer(t->sct_nexttblp), t->org_sct_addr);
    printf("  sct_size   sct_clp    rangsub_tblp org_sct_size\n");
    printf("  0x%08x 0x%s 0x%s   0x%08x\n", t->sct_size, pointer(t->sct_clp), pointer(t->rangsub_tblp),
           t->org_sct_size);
    printf("%s", kClose);
}

// Prints no frame lines of its own, and sub_nexttblp is shown but not followed.
void ex_RARNG_SUB_Dump(const RARNG_SUB* r) {
    if (!r) return;
    printf("  ex_RARNG_SUB_Dump    table addr = 0x%s  ", pointer(r));
    printf("sub_name = %d[%s]\n", static_cast<int>(r->rang_sub_name), sectionName(r->rang_sub_name));
    printf("    sub_inf    = 0x%08lx  ", number(r->rang_sub_inf));
    subFlags(r->rang_sub_inf);
    printf("\n");
    printf("    sub_off     sub_size   sub_aln    sub_pos    sub_rarngsct\n");
    printf("    0x%08x  0x%08x 0x%08x 0x%s 0x%s\n", r->rang_sub_off, r->rang_sub_size, r->rang_sub_aln,
           pointer(r->sub_pos), pointer(r->sub_rarngsct));
    printf("    sub_nexttblp\n");
    printf("    0x%s\n", pointer(r->sub_nexttblp));
}

void ex_RARNG_SUB_ShortDump(const RARNG_SUB* r) {
    if (!r) return;
    printf("%s", kOpen);
    printf("  ex_RARNG_SUB_ShortDump  table addr = 0x%s  ", pointer(r));
    printf("rang_sub_name = %d[%s]\n", static_cast<int>(r->rang_sub_name), sectionName(r->rang_sub_name));
    printf("  rang_sub_off = 0x%08lx  ", number(r->rang_sub_off));
    printf("  rang_sub_size = %10lx  ", number(r->rang_sub_size));
    subFlags(r->rang_sub_inf);
    printf("\n");
}

// Walks sections, then the pieces of each, and names in parentheses the functions that lie in the
// piece. With null groups the parentheses stay empty; with a null first only the heading and the
// frame appear.
void ex_RARNG_SUB_OutlineDump(const RARNG_SCT* first, const RARNGMNGINF* groups) {
    printf("%s", kOpen);
    printf("  ex_RARNG_SUB_OutlineDump\n");
    printf("OBSectionSubPtr  offset  size  (include-functions)\n");
    for (const RARNG_SCT* t = first; t; t = t->sct_nexttblp) {
        printf("[%s]Section\n", sectionName(t->sct_name));
        for (const RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp) {
            const OBSectionSub* piece = pieceAt(r->sub_pos);
            // Ends the whole listing, not just this line: later pieces and sections are not shown.
            if (!piece) return;
            printf(" 0x%s", pointer(piece, false));
            printf("%s", (r->rang_sub_inf & RANG_SUB_NEWTBL) ? "(new) " : "(old) ");
            printf("0x%lx 0x%lx (", number(r->rang_sub_off), number(r->rang_sub_size));
            // Membership is read from the function's side, through rarngfnc_rarngsub_tblp, so all
            // groups are scanned again for each piece. The names therefore come in group order,
            // not by offset, and literal tables are left out because they have no name to print.
            for (const RARNGMNGINF* g = groups; g; g = g->nexttblp)
                for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp)
                    if (f->rarngfnc_rarngsub_tblp == r && !(f->inf & RARNGFNC_LITRTBL)) printf("%s ", functionName(f));
            printf(") ");
            subFlags(r->rang_sub_inf);
            printf("\tsct_sub_opt %s\n", pointer(r->sct_sub_opt));
        }
    }
    printf("%s", kClose);
}

// Set flags come first, then exactly one word from each pair (LTR or FNC, C/C++ or ASM), then the
// end of the line. For RARNGFNC_ABS, RARNGFNC_LITRTBL and RARNGFNC_NOT_MOVE the line reads " ABS
// LTR  ASM  UNMOVEABLE". RARNGFNC_ODDALIGN is not shown here, only in the sorted listing.
void ex_RarngFncInf_Print(uint32_t inf) {
    static const struct {
        uint32_t bit;
        const char* name;
    } kFlags[] = {{RARNGFNC_CALLDEL, " CALLDEL "}, {RARNGFNC_ABS_GAP, " ABSGAP "}, {RARNGFNC_LTR_MDL, " INMODL "},
                  {RARNGFNC_EXTRACT, " EXTRACT "}, {RARNGFNC_ABS, " ABS "},        {RARNGFNC_CPLITR, " CPYLTR "}};
    for (const auto& f : kFlags)
        if (inf & f.bit) printf("%s", f.name);
    printf("%s", (inf & RARNGFNC_LITRTBL) ? " LTR " : " FNC ");
    printf("%s", (inf & RARNGFNC_OBJ_C) ? " C/C++ " : " ASM ");
    printf("%s", (inf & RARNGFNC_NOT_MOVE) ? " UNMOVEABLE\n" : "\n");
}

void ex_RARNGFNCINF_Dump(const RARNGFNCINF* f) {
    if (!f) return;
    printf("%s", kOpen);
    printf("ex_RARNGFNCINF_Dump  table addr = 0x%s  ", pointer(f));
    printf("inf = 0x%08lx\n", number(f->inf));
    ex_RarngFncInf_Print(f->inf);
    // A literal table has no symbol: its symbol line shows two nulls.
    const OBSymbol* s = f->symtbl_posp ? OBSymbolList::at(f->symtbl_posp) : nullptr;
    // The choice rests on the symbol being found, not on RARNGFNC_LITRTBL, so this line can be
    // held against the LTR or FNC word printed just above it.
    if (s) printf("  SymbolName = (0x%08x)[%s]\n", s->m_name, text(OBSymbolList::nameOf(f->symtbl_posp)));
    else printf("  Literal table\n");
    printf("  symtbl_posp(OBSymbol*) = 0x%s(0x%s)\n", pointer(f->symtbl_posp), pointer(s));
    printf("  rarngsub_tblp prev_tblp  next_tblp  sub_posp   update_sub_posp\n");
    printf("  0x%s    0x%s 0x%s 0x%08x 0x%08x\n", pointer(f->rarngfnc_rarngsub_tblp), pointer(f->prev_tblp),
           pointer(f->next_tblp), 0u, 0u);
    printf("  fwd_gap_size\n");
    printf("  0x%08x\n", f->rarngfnc_fwd_gap_size);
    printf("  cache_top_no  cache_end_no org_offset org_size   offset     size\n");
    printf("  0x%08x    0x%08x   0x%08x 0x%08x 0x%08x 0x%08x\n", f->cache_top_no, f->cache_end_no,
           f->rarngfnc_org_offset, f->rarngfnc_org_size, f->rarngfnc_offset, f->rarngfnc_size);
    printf("  litr_tblp  fnctoltr_tblp ltrtofnc_tblp\n");
    printf("  0x%s 0x%s    0x%s\n", pointer(f->litr_tblp), pointer(f->fnctoltr_tblp), pointer(f->ltrtofnc_tblp));
    printf("%s", kClose);
}

// Dumps one group with its members; each member brings its own frame inside the group's. The next
// group is shown as an address only.
void ex_RARNGMNGINF_Dump(const RARNGMNGINF* g) {
    if (!g) return;
    printf("%s", kOpen);
    printf("ex_RARNGMNGINF_Dump  table addr[0x%s] -> ", pointer(g));
    printf("%s", (g->inf & RARNGMNG_MOVE_NG) ? "Move NG\n" : "Move OK\n");
    printf("  inf        sub_posp   rarngfnctblp prevtblp   nexttblp\n");
    printf("  0x%08x 0x%08x 0x%s   0x%s 0x%s\n", g->inf, 0u, pointer(g->rarngfnctblp), pointer(g->prevtblp),
           pointer(g->nexttblp));
    for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) ex_RARNGFNCINF_Dump(f);
    printf("%s", kClose);
}

// Does no sorting itself: rows follow the group chain and, within a group, the member chain, so
// the order seen is the order the lists have at the time of the call.
void ex_RARNGMNGINF_SortDump(const RARNGMNGINF* first) {
    printf("%s", kOpen);
    printf("ex_RARNGMNGINF_SortDump\n");
    printf("tableNo (suboff,gap,fncsize)RaSctOff,RaSubSctOff,size  sect(sctoffs,OBSection*) sub(OBSectionSub*) "
           "FNC/LTR(symbol) link list\n");
    // Counts on across groups: if the first group has three members, the second starts at No.  4.
    int n = 0;
    for (const RARNGMNGINF* g = first; g; g = g->nexttblp) {
        for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
            const RARNG_SUB* r = f->rarngfnc_rarngsub_tblp;
            // Section address and piece offset are reached through the piece record, so a member
            // without one shows 0 in both columns before the row is given up below.
            const RARNG_SCT* t = r ? r->sub_rarngsct : nullptr;
            printf("No.%3d (0x%lx,0x%lx,0x%lx)0x%lx,0x%lx", ++n, number(f->rarngfnc_offset),
                   number(f->rarngfnc_fwd_gap_size), number(f->rarngfnc_size), number(t ? t->sct_addr : 0),
                   number(r ? r->rang_sub_off : 0));
            if (r && r->rang_sub_inf == RANG_SUB_NEWTBL) printf("@");
            const OBSectionSub* piece = pieceAt(r ? r->sub_pos : nullptr);
            // A null r has made pieceAt return null, so past this point r is known to be set and
            // is used without a test.
            if (!piece) return;
            // A piece without an owning section is listed under its own name with address 0.
            const OBSection* section = piece->m_owner;
            printf(",0x%lx  %s(0x%lx,0x%s)  ", number(r->rang_sub_size),
                   sectionName(section ? section->m_name : piece->m_name), number(section ? section->m_address : 0),
                   pointer(section, false));
            if (f->inf & RARNGFNC_LITRTBL) {
                printf("%s(0x%s) ", sectionName(piece->m_name), pointer(piece, false));
                if (f->inf & RARNGFNC_LTR_MDL) printf("*");
                printf("LTR");
                if (f->inf & RARNGFNC_CPLITR) printf(" CPY ");
                if (f->inf & RARNGFNC_LTR_MDL) printf(" INMODL ");
                if (f->inf & RARNGFNC_EXTRACT) printf(" EXTRACT ");
            } else {
                printf("%s(0x%s) FNC(%s)\n", sectionName(piece->m_name), pointer(piece, false), functionName(f));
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
}

// Draws each group as one line of linked boxes, F with the name or L, then /C or /A, and ! for
// what may not move. Two movable C functions f and g in different pieces give
// "[Mng]---[F(f)/C]-|-[F(g)/C]-". The links are checked on the way, and a broken one is marked in
// the text.
void ex_RARNGMNGINF_OutlineDump(const RARNGMNGINF* first) {
    printf("%s", kOpen);
    printf("ex_RARNGMNGINF_OutlineDump\n");
    if (!first) {
        printf("\n");
        return;
    }
    const OBSection* previousSection = nullptr;
    bool any = false;
    for (const RARNGMNGINF* g = first; g; g = g->nexttblp) {
        const RARNGFNCINF* head = g->rarngfnctblp;
        // A group without members still gets its "[Mng]---", but has no piece to take a section
        // from, so the remembered section stays as it was.
        if (head) {
            const RARNG_SUB* r = head->rarngfnc_rarngsub_tblp;
            const OBSectionSub* piece = pieceAt(r ? r->sub_pos : nullptr);
            if (!piece) return;
            // The flag any is needed for the first group: its owner may be null, which equals the
            // starting value of previousSection, and the heading would be lost. Only the head's
            // piece decides the section of a group.
            if (!any || piece->m_owner != previousSection)
                printf("\n---%s Section---", sectionName(piece->m_owner ? piece->m_owner->m_name : piece->m_name));
            previousSection = piece->m_owner;
            any = true;
            // The head of a member list must have no predecessor.
            if (head->prev_tblp) printf("prev is not NULL!");
        }
        printf("\n[Mng%s]---", (g->inf & RARNGMNG_MOVE_NG) ? "!" : "");
        const RARNGFNCINF* before = nullptr;
        // before takes the old f ahead of the advance; swapped, it would equal f and the back-link
        // test would compare a record with itself.
        for (const RARNGFNCINF* f = head; f; before = f, f = f->next_tblp) {
            if (before && f->prev_tblp != before) printf("Table Link Error! (<--)");
            // Marks the point where neighbouring members lie in different pieces.
            if (before && f->rarngfnc_rarngsub_tblp != before->rarngfnc_rarngsub_tblp) printf("|-");
            printf("[");
            if (f->inf & RARNGFNC_LITRTBL) printf("L");
            else printf("F(%s)", functionName(f));
            printf("%s", (f->inf & RARNGFNC_OBJ_C) ? "/C" : "/A");
            if (f->inf & RARNGFNC_NOT_MOVE) printf("!");
            printf("]-");
        }
    }
    printf("\n");
}
