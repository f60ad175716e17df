// The code listing of a section sub as the KX offset records describe it:
// one line per record in an assembly-like form (literal loads with their pool
// labels, branches and calls with their targets, pool entries with their
// relocations, alignment gaps, labels, deleted records), and between two
// records the stretch of plain code that the same-code pass may compare.
// Labels are named by their offsets: "L%04x" for code, "_ltr%04x" for a pool
// entry.
#include <cstdio>

#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"

namespace {
// The source name given to oc_internal for the null piece report in ex_RelocationLine_Print.
const char kSource[] = "OT/ex_dump1";

// The offset of a record within its section sub.
unsigned long sectionOffset(const OFFINF_KX* r) {
    // Adds the start of the object piece to the record's own offset: a piece at 0x200 and a record
    // at 0x1c give 0x21c, which prints as L021c or _ltr021c. Without a piece the record's offset
    // stands alone.
    const auto* piece = r->obsecsub_posp ? static_cast<const OBObjectSectionSub*>(r->obsecsub_posp->m_data) : nullptr;
    return (piece ? piece->m_offset : 0) + r->secoffset;
}

// True for a literal record that is present and not deleted; null is allowed, so callers need no
// test of their own.
bool liveLiteral(const OFFINF_KX* r) { return r && (r->off_inst_kind & INST_LITR) && !(r->off_inf & DEL_ON); }

const char* jsrKindName(uint32_t kind) {
    static const struct {
        uint32_t bit;
        const char* name;
    } kNames[] = {{JSR_BT, "BT"},     {JSR_BF, "BF"},     {JSR_BTS, "BTS"}, {JSR_BFS, "BFS"},
                  {JSR_BSR, "BSR"},   {JSR_BRA, "BRA"},   {JSR_BSRF, "BSRF"}, {JSR_BRAF, "BRAF"},
                  {JSR_JSR, "JSR"},   {JSR_JMP, "JMP"},   {JSR_JSRN, "JSR/N"}};
    kind &= ~static_cast<uint32_t>(JSR_FUNCTION_CALL);
    for (const auto& n : kNames)
        if (kind == n.bit) return n.name;
    return "????";
}

const char* symbolNameAt(CMPosition p) {
    const char* name = p ? OBSymbolList::nameOf(p) : nullptr;
    return name ? name : "";
}
}  // namespace

// Prints one line per term of the relocation, or nothing if the number is 0, there is no
// relocation list or the index lies outside it. Each line ends itself, so a caller's text after it
// begins a new row.
void ex_RelocationLine_Print(const OTPassContext& cx, uint32_t relocation) {
    const OCLinkTables& tables = cx.tables;
    if (!relocation || !tables.m_relocations) return;
    uint32_t index = oc_relIndex(cx, relocation);
    if (index >= tables.m_relocations->getCount()) return;
    OBRelocation r = tables.m_relocations->get(index);
    if (!r.piece()) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    const OBModule* module = OBModuleList::at(r.module());
    const OBSectionSub* piece = OBSectionSubList::at(r.piece());
    const char* section = tables.m_model ? tables.m_model->m_sectionNames.getStringPtr(piece->m_name) : nullptr;
    uint16_t machine = tables.m_model ? tables.m_model->m_elfHeader.m_machine : 0;
    for (uint32_t k = 0, n = r.termCount(); k < n; ++k) {
        OBRelocationTerm t = r.term(k);
        printf("  %s %s %#08x %s(%s+%#x)\n", module ? module->m_name.c_str() : "", section ? section : "",
               static_cast<unsigned>(r.offset()), OBRelocationList::getTypeName(machine, t.m_type),
               symbolNameAt(t.m_symbol), static_cast<unsigned>(t.m_addend));
        // The terms form a chain: one without m_more is the last, even if termCount would allow
        // further ones.
        if (!t.m_more) break;
    }
}

// Goes through the offset records in link order. Each record starts with its flags and offset,
// then one branch completes the row by kind, and at the end the distance to the next record is
// looked at.
void ex_SctSubOpt_Listing(const OTPassContext& cx, const SCT_SUB_OPT* record) {
    if (!record) return;
    OBObjectFile* unit = OBF_AT(record->sub_opt_objfil_posp);
    if (!unit) return;
    printf("[%s]\n", in_unitName(unit));
    const INOptGlobals& g = cx.globals;
    bool sameCode = g.m_optimizeBits & 0x40;
    // A minimum of 0 counts as not set and becomes 8 bytes.
    uint32_t minimum = g.m_sameCodeMinimum ? g.m_sameCodeMinimum : 8;
    CMPosition lastPiece = nullptr;
    bool first = true;
    for (const OFFINF_KX* r = record->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        unsigned long at = sectionOffset(r);
        bool deleted = r->off_inf & DEL_ON;
        if (r->symtbl_posp) printf("Sym_Name:'%s'\n", symbolNameAt(r->symtbl_posp));
        // The first flag is needed because lastPiece starts as null: a first record with a null
        // position would otherwise get no heading.
        if (first || r->secsub_posp != lastPiece)
            printf("Current OBSectionSub POSITION 0x%08lx\n",
                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(CMPosition(r->secsub_posp))));
        first = false;
        lastPiece = r->secsub_posp;
        // These records are data entries: W or L gives their width and the Mov list names the
        // loads that refer to them. The continue also skips the plain-code check at the end of the
        // loop.
        if (r->off_relflg & OFF_REL_OFF) {
            printf("%02x\t0x%08lx _ltr%04lx .DATA.%c\t", r->off_inf, at, at, (r->off_relflg & OFF_REL_WORD) ? 'W' : 'L');
            if (const auto* l = static_cast<const LITRINF*>(r->off_infptr)) {
                ex_RelocationLine_Print(cx, l->litr_reltbl_posp);
                printf(";Mov=>");
                for (const OFFINF_CELL* c = l->litr_movoffp; c; c = c->next)
                    if (c->offinfp) printf("[L%04lx]", sectionOffset(c->offinfp));
            }
            printf("\n");
            continue;
        }
        printf("%02x\t0x%08lx", r->off_inf, at);
        // Strips the label and MOVA bits so that the chain below sees the main kinds. If several
        // are set the first test wins, in the order load, branch, literal, alignment; a record
        // with none is listed as a plain label.
        uint16_t kind = r->off_inst_kind & (INST_LITR | INST_MOV | INST_JSR | INST_ALIGN);
        // Serves as a yes or no: the empty string means the record is a label, null that it is
        // not.
        const char* label = (r->off_inst_kind & INST_LABEL) ? "" : nullptr;
        if (kind & INST_MOV) {
            const auto* mov = static_cast<const MOVINF*>(r->off_infptr);
            const OFFINF_KX* literal = mov ? mov->mov_litroffp : nullptr;
            // A load whose live literal is the low half of a double is printed in full, with the
            // fmov.s note, even when the load itself is marked deleted; other deleted loads end
            // after the deleted text.
            bool doubleLow = liveLiteral(literal) && (literal->off_relflg & OFFKX_DBL_LOW);
            if (deleted) printf("\t 'Deleted table (Mov)");
            if (deleted && !doubleLow) {
                printf("\n");
            } else {
                if (label) printf(" L%04lx:", at);
                else printf("      ");
                if (mov) {
                    printf(mov->mov_kind == 1 ? "\tMOV.L\t" : "\tMOV.W\t");
                    if (literal && literal->off_infptr)
                        printf("_ltr%04lx\t\t;jmprefcnt %+ld", sectionOffset(literal),
                               static_cast<long>(mov->mov_jmprefcnt));
                }
                if (r->off_inst_kind & INST_MVALBL) printf("\t;MOVA label");
                if (doubleLow) printf("\t;fmov.s");
                printf("\n");
            }
        } else if (kind & INST_JSR) {
            if (r->off_inst_kind & INST_MVALBL) printf("***MOVA label\n");
            const auto* jsr = static_cast<const JSRINF*>(r->off_infptr);
            if (deleted) {
                printf("\t 'Deleted table (Jsr)\n");
            } else {
                if (label) printf(" L%04lx:", at);
                else printf("       ");
                if (!jsr) {
                    printf("\n");
                } else {
                    // The call bit has to go before the comparisons below, which depend on the
                    // numeric order of the kinds: those under JSR_BSRF are treated as branches
                    // with a displacement, the others as going through a register.
                    uint32_t k = jsr->jsr_kind & ~static_cast<uint32_t>(JSR_FUNCTION_CALL);
                    printf(" %-4s\t", jsrKindName(k));
                    if (k < JSR_BSRF) {
                        if (const OFFINF_KX* target = jsr->jsr_branchoffp) {
                            // A target with a symbol is shown by name. Otherwise the label is
                            // computed from the branch: an offset of 0x100 and a displacement of 6
                            // give 0x100 + 12 + 4, so L0110.
                            if (target->symtbl_posp) printf("Sym_Name:'%s'\n", symbolNameAt(target->symtbl_posp));
                            else printf("L%04lx\t", static_cast<unsigned long>(jsr->jsr_secoffset + 2 * jsr->jsr_disp + 4));
                        }
                    } else if (k == JSR_BSRF || k == JSR_BRAF) {
                        printf("Rn\t\t");
                    } else {
                        printf("@Rn\t\t");
                    }
                    // For a branch through a register this leads back to the load that set it and
                    // on to that load's literal; a missing link prints as "?".
                    if (const OFFINF_KX* m = jsr->jsr_movoffp) {
                        printf(";Mov=>0x%04lx,", sectionOffset(m));
                        const auto* mov = static_cast<const MOVINF*>(m->off_infptr);
                        if (mov && mov->mov_litroffp) printf("Literal=>_ltr%04lx\n", sectionOffset(mov->mov_litroffp));
                        else printf("Literal=>?\n");
                    } else {
                        printf(";Mov=>?,Literal=>?\n");
                    }
                }
            }
        } else if (kind & INST_LITR) {
            if (r->off_inst_kind & INST_MVALBL) printf("***MOVA label\n");
            if (deleted) {
                printf("\t 'Deleted table (Ltr)\n");
            } else {
                printf(" _ltr%04lx", at);
                const auto* l = static_cast<const LITRINF*>(r->off_infptr);
                // A gap entry reserves space and has no value, so it gets neither a size nor a
                // relocation.
                if (r->off_relflg & OFF_REL_GAP) {
                    printf(" .res.w\n");
                } else {
                    // Without a literal record the entry is shown as a word.
                    printf(l && l->litr_size4 ? " .data.l" : " .data.w");
                    if (l && l->litr_reltbl_posp) ex_RelocationLine_Print(cx, l->litr_reltbl_posp);
                    else printf("\t'non relocation'");
                    if (r->off_relflg & OFFKX_DBL_LOW) printf(" constant double value's low 4 bytes literal.");
                    printf("\n");
                }
            }
        } else if (kind & INST_ALIGN) {
            if (r->off_inst_kind & INST_MVALBL) printf("***MOVA label\n");
            if (deleted) printf("\t 'Deleted table (Aln)\n");
            else printf(" Alignment-GapSize(%ld nop instructions)\n", static_cast<long>(r->off_skip));
        } else {
            if (r->off_inst_kind & INST_MVALBL) printf("***MOVA label\n");
            if (deleted) {
                printf(" L%04lx:\t'Deleted table\n", at);
            } else {
                printf(" L%04lx:\t\t\t\t", at);
                // For a plain label off_skip selects the remark: 0, 2 or anything else.
                if (r->off_skip == 0) printf(";Label\n");
                else if (r->off_skip == 2) printf(";Label with Stack access or trapa or RTS/N or RTV/N\n");
                else printf(";Label with RTS | RTE\n");
            }
        }
        if (r->off_inst_kind & INST_MOVI20) printf(";;MOVI20 Inst\n");
        const OFFINF_KX* next = r->next;
        // Looks for plain code between this record and the next. At 0x40 with a skip of 2 the
        // stretch starts at 0x42; a next record at 0x50 leaves 14 bytes and is reported, one at
        // 0x48 leaves 6 and is not, with a minimum of 8.
        if (next && !(kind & INST_ALIGN) && sameCode) {
            unsigned long end = at + r->off_skip, nextAt = sectionOffset(next);
            // The first comparison protects the second: the offsets are unsigned, so a next record
            // before the end would turn the difference into a huge number.
            if (nextAt >= end && nextAt - end >= minimum) {
                printf("%02x\t0x%08lx\n", r->off_inf, end);
                printf("%02x\t0x%08lx", next->off_inf, nextAt);
                printf(" BaseBlock (%ld bytes)\n", static_cast<long>(nextAt - end));
            }
        }
    }
}
