// The listings of the optimizer's per-instruction tables of every section sub
// (offset records, literal loads, branches, literals, ORG/ALIGN gaps and the
// relocation groups), a line per record, with the consistency checks the
// walk makes whether or not it prints: the first inconsistency ends the run.
#include <cstdio>
#include <cstring>
#include <string>

#include "CM/cm_mainframe.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "CD/cd_executor.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"
#include "OT/update/oc_updat.h"

namespace {
const char kSource[] = "OT/ex_dump3";

// Decides how the offset records of a section sub are read: as OFFINF_KX when either bit is set,
// otherwise as OFFINF_VN. The casts in listRecord and the early returns of the MOVINF, JSRINF and
// LITRINF listings depend on this answer.
bool kxLink(const OTPassContext& cx) { return (cx.globals.m_cpuMode & 0x60) != 0; }

// The line number reported is that of this helper whichever check failed, so the reason and the
// tag have to tell the checks apart. Callers return straight after it and do not count on the call
// ending the run by itself.
void fault(const char* reason, const char* tag) { oc_internal("xxxx", kSource, __LINE__, reason, tag); }

// Passing a null pointer to printf for %s is undefined, so names that may be missing go through
// here first.
const char* text(const char* s) { return s ? s : "(null)"; }

// The name of the owning section comes first, and the piece's own name is used when it has no
// owner. The result is null without a model or a piece, so callers wrap it in text before
// printing.
const char* sectionNameOf(const OTPassContext& cx, const OBSectionSub* piece) {
    OBLinkModel* m = cx.tables.m_model;
    if (!m || !piece) return nullptr;
    return m->m_sectionNames.getStringPtr(piece->m_owner ? piece->m_owner->m_name : piece->m_name);
}

// Goes from the object file to its module and gives null as soon as a step is missing, which
// callers turn into printable text.
const char* moduleNameOf(CMPosition file) {
    const OBObjectFile* f = OBObjectFileList::at(file);
    const OBModule* m = f ? OBModuleList::at(f->m_module) : nullptr;
    return m && m->m_name ? static_cast<const char*>(m->m_name) : nullptr;
}

const char* symbolNameAt(CMPosition p) { return p ? OBSymbolList::nameOf(p) : nullptr; }

// A null position is reported here as error 8874, so a caller that gets null back can return
// without a message of its own.
const OBSectionSub* pieceOf(CMPosition p) {
    if (!p) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return nullptr;
    }
    return OBSectionSubList::at(p);
}

void separator() { printf("  ---------+-------------------------------------------\n"); }

// A count of zero or less gives an empty string. Without the clamp a negative count would turn
// into a huge unsigned length and the string constructor would throw, which matters where callers
// subtract a name's length from the line width.
std::string repeat(char c, int n) { return std::string(n > 0 ? n : 0, c); }

// A title of 76 characters: "=" and "[ Dump/<name> ]==".
void title(const char* name) {
    // The tail is built first because its length decides the number of "=" signs. For OFFINF it
    // has 17 characters, so 59 signs go before it.
    std::string tail = std::string("[ Dump/") + name + " ]==";
    printf("%s%s \n", repeat('=', 76 - int(tail.size())).c_str(), tail.c_str());
}
}  // namespace

const char* ex_JsrKind_Name(const JSRINF* j) {
    static const struct {
        uint32_t value;
        const char* name;
    } kNames[] = {{0x0001, "JSR<bt @(disp8,PC)> "},  {0x0002, "JSR<bf @(disp8,PC)> "},   {0x0004, "JSR<bts @(disp8,PC)> "},
                  {0x0008, "JSR<bfs @(disp8,PC)> "}, {0x0010, "JSR<bsr @(disp12,PC)> "}, {0x0020, "JSR<bra @(disp12,PC)> "},
                  {0x0040, "JSR<bsrf @Rn> "},        {0x0080, "JSR<braf @Rn> "},         {0x0100, "JSR<jsr @Rn> "},
                  {0x0200, "JSR<jmp @Rn> "},         {0x0400, "JSR<rts> "},              {0x0800, "JSR<trapa> "},
                  {0x1000, "JSR<rte> "},             {0x2000, "JSR<label> "},            {0x4000, "JSR<jsr/n @Rn> "},
                  {0x10000, "JSR<rts/n> "},          {0x20000, "JSR<rtv/n> "}};
    if (!j) return "";
    // Bit 0x8000 is a mark beside the kind, which ex_dump_Offinf_KX shows as F_CALL, so it is
    // cleared before the lookup: 0x8010 is still found as the bsr form. The rest must equal one
    // table value exactly, and two kind bits set together give the unknown name.
    uint32_t kind = j->jsr_kind & ~0x8000u;
    for (const auto& n : kNames)
        if (kind == n.value) return n.name;
    return "JSR<Un-Known> ";
}

// Only litr_addrflag 0 and 1 have names, the second split further by litr_size4. The flags come
// from the offset record, not from the literal, and turn a 4-byte literal into the low half of an
// 8-byte one. Other combinations give an empty string, which is still printable.
const char* ex_DataKind_Name(const LITRINF* l, uint8_t flags) {
    if (!l) return "";
    if (l->litr_addrflag == 0) return "Gap";
    if (l->litr_addrflag == 1) {
        if (l->litr_size4 == 0) return "Data-2";
        if (l->litr_size4 == 1) return (flags & OFFKX_DBL_LOW) ? "Data-8L" : "Data-4";
    }
    return "";
}

// Both results are reset before any test, so a caller's default text is lost once it calls this.
// They stay empty and 0 when there is no relocation, no list or an index past its end. An
// expression of several terms gives a fixed text with addend 0, since one symbol and addend could
// not describe it.
void ex_StackRelocation_Eval(const OTPassContext& cx, uint32_t index, bool has, std::string& out, int32_t& addend) {
    out.clear();
    addend = 0;
    OBRelocationList* list = cx.tables.m_relocations;
    if (!has || !list || index >= list->getCount()) return;
    OBRelocation rel = list->get(index);
    if (rel.termCount() > 1) {
        out = "<Stack Relocation Operation}";
        return;
    }
    OBRelocationTerm t = rel.term(0);
    if (!t.m_symbol) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    addend = t.m_addend;
    out = text(symbolNameAt(t.m_symbol));
}

// The relocation and its symbol are looked up in all modes, so a missing position is reported even
// when nothing is printed.
void ex_dump_Offinf_Gen(const OTPassContext& cx, const OFFINF_VN* r, int mode) {
    if (!pieceOf(r->secsub_posp)) return;
    // The relocation: none, an expression of several terms, or one symbol
    // and its addend.
    std::string relocation = "No-Relocation";
    const char* symbol = nullptr;
    int32_t addend = 0;
    OBRelocationList* list = cx.tables.m_relocations;
    // Index 0 is also a valid place in the relocation list, so it cannot stand for "no
    // relocation". That is why the next test looks at reltblp_posp again instead of at the index.
    uint32_t index = r->reltblp_posp ? oc_relIndex(cx, r->reltblp_posp) : 0;
    if (r->reltblp_posp && list && index < list->getCount()) {
        OBRelocation rel = list->get(index);
        if (rel.termCount() > 1) {
            relocation = "Multi-StackRelocation";
        } else {
            OBRelocationTerm t = rel.term(0);
            if (!t.m_symbol) {
                oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
                return;
            }
            // From here a non-null symbol means that a single term was found, and the print at the
            // end chooses its form by that. Going through text keeps this true for a symbol
            // without a name.
            symbol = text(symbolNameAt(t.m_symbol));
            addend = t.m_addend;
        }
    }
    static const char* const kFlags[] = {"Double-Label", "Data-In-Code", "Indirect-Access",
                                         "Abs-Call",     "OFF_UP_ON?",   "INST-Deleted"};
    const char* flag = "";
    // The bits are tried from 7 down to 2 and the highest one set wins, with bit b naming entry 7
    // - b. A value of 0x90 prints Double-Label and says nothing of bit 4, while 0x04 alone reaches
    // the last entry.
    for (int b = 7; b >= 2; --b)
        if (r->off_inf & (1u << b)) {
            flag = kFlags[7 - b];
            break;
        }
    static const char* const kForms[] = {"", "BRA/S", "BRA/BC", "BRA/BS", "BSR/BC", "BSR/BS", "UnKnown", "UnKnown"};
    static const char* const kConditions[] = {"BRA(BT)", "BRN(BF)", "BHI", "BLS", "BCC", "BCS(BLO)", "BNE", "BEQ",
                                              "BVC",     "BVS",     "BPL", "BMI", "BGE", "BLT",      "BGT", "BLE"};
    const uint32_t k = r->off_bra_kind;
    // The order of the tests is the priority: 0x40, 0x20, the three-bit form from bit 10 up, 0x10,
    // and last the condition in the low four bits. So 0x0C00 gives form 3, BRA/BS, and 0x0007
    // gives BEQ. A value of 0 falls through to BRA(BT), and form 0 is passed over, so the empty
    // first entry of kForms is not reached.
    const char* branch = (k & 0x40)             ? "JMP"
                         : (k & 0x20)           ? "JSR"
                         : ((k >> 10) & 7) != 0 ? kForms[(k >> 10) & 7]
                         : (k & 0x10)           ? "BSR"
                                                : kConditions[k & 0xF];
    if (mode == 1) printf("  %.8x | ", r->secoffset);
    else if (mode == 2)
        printf("  %.8x (0x%.8lx) | ", r->secoffset, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(r)));
    else return;
    if (symbol) printf("%s   Kind:%s  (Symbol:%s  Addend:%d)", branch, flag, symbol, static_cast<int>(addend));
    else printf("%s   Kind:%s  (%s)", branch, flag, relocation.c_str());
    printf("\n");
}

// Works out the kind, size and displacement of one record, then makes its checks, and only after
// them looks at the mode. A record with several kind bits is shown as the first one in the chain
// of tests.
void ex_dump_Offinf_KX(const OFFINF_KX* r, int mode) {
    const OBSectionSub* piece = pieceOf(r->secsub_posp);
    if (!piece) return;
    const char* kind = "";
    std::string suffix;
    uint32_t size = r->off_skip;
    int32_t disp = 0;
    uint16_t k = r->off_inst_kind;
    // What off_infptr points to depends on the instruction kind, so it is cast only under the
    // matching bit. The checks further down rely on lit being null for every record that is not a
    // literal.
    const LITRINF* lit = (k & INST_LITR) ? static_cast<const LITRINF*>(r->off_infptr) : nullptr;
    if (k & INST_LITR) {
        kind = "LITR";
        if (lit) suffix = ex_DataKind_Name(lit, r->off_relflg);
    } else if (k & INST_MOV) {
        const auto* m = static_cast<const MOVINF*>(r->off_infptr);
        kind = !m ? "MOV" : m->mov_kind == 0 ? "MOV.W" : m->mov_kind == 1 ? "MOV.L" : "MOV";
        if (m) {
            suffix = m->mov_stackacc ? "Stack-Ref" : "Litr-Ref";
            // The stored displacement counts units of the access size, and 4 is added for the
            // program counter's lead over the instruction. A MOV.L with mov_disp 3 shows 3 * 4 + 4
            // = 16. A stored 0 leaves disp at 0, and the line then has no displacement.
            if (m->mov_disp && m->mov_kind <= 1) disp = m->mov_disp * (m->mov_kind == 0 ? 2 : 4) + 4;
        }
    } else if (k & INST_JSR) {
        const auto* j = static_cast<const JSRINF*>(r->off_infptr);
        kind = ex_JsrKind_Name(j);
        if (j && (j->jsr_kind & 0x8000)) suffix = "F_CALL";
        // Branch displacements count 2-byte units, so a jsr_disp of 5 shows as 5 * 2 + 4 = 14.
        if (j) disp = j->jsr_disp * 2 + 4;
    } else if (k & INST_LABEL) {
        kind = "LABEL";
        if (const char* n = symbolNameAt(r->symtbl_posp)) suffix = n;
    } else if (k & INST_MVALBL) {
        kind = "MVALBL";
    } else if (k & INST_ALIGN) {
        kind = piece->m_align == 16 ? "ALIGN-16" : piece->m_align == 32 ? "ALIGN-32" : "";
        // Fill records count off_skip in 2-byte units, so it is doubled for the listing: a skip of
        // 3 is shown as 6 bytes. The fill check below doubles it in the same way before comparing
        // it with the alignment.
        size = r->off_skip * 2u;
    } else if (k & INST_UNDEF) {
        kind = "UNDEF";
    } else if (k & INST_FREE) {
        kind = "FREE";
    }
    // A literal record that is only a gap must have a skip of exactly 2.
    if (lit && lit->litr_addrflag == 0 && r->off_skip != 2) fault("Illega Gap Size", "ex_dump_Offinf_KX");
    // A 4-byte literal must lie on a 4-byte boundary: offset 0x1006 leaves 2 and is a fault,
    // 0x1008 passes.
    if (lit && lit->litr_addrflag == 1 && lit->litr_size4 == 1 && r->secoffset % 4)
        fault("Illegal Alignment", "ex_dump_Offinf_KX");
    // Fill records belong to pieces aligned on 16 or 32.  A piece aligned on
    // another alignment above 4 bytes gets fill only up to that alignment
    // (between two common-code masters); smaller alignments never need one.
    if ((k & INST_ALIGN) && piece->m_align != 16 && piece->m_align != 32 &&
        (piece->m_align <= 4 || 2u * r->off_skip >= piece->m_align))
        fault("Illegal INST_ALIGN Generate", "ex_dump_Offinf_KX");
    // The mode is tested after the checks on purpose: a walk in mode 0 prints nothing but still
    // finds bad gaps, literals and fill records.
    if (mode != 1 && mode != 2) return;
    if (mode == 1) printf("  %.8x | %s", r->secoffset, kind);
    else printf("  %.8x (0x%.8lx) | %s", r->secoffset, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(r)), kind);
    if (suffix.empty()) printf("  ");
    else if (k & INST_LABEL) printf(" (Symbol:%s)", suffix.c_str());
    else printf(" (%s)", suffix.c_str());
    if (disp) printf("  size=0x%x  disp=%d", size, disp);
    else printf("  size=0x%x", size);
    printf("\n");
}

void ex_dump_MOVINF(const OTPassContext& cx, const OFFINF_KX* r, int mode) {
    if (!kxLink(cx) || !(r->off_inst_kind & INST_MOV)) return;
    const auto* m = static_cast<const MOVINF*>(r->off_infptr);
    if (!m || mode == 0) return;
    printf("  %.8x | %s(%s)\n", m->mov_secoffset, m->mov_kind == 0 ? "MOV.W" : m->mov_kind == 1 ? "MOV.L" : "",
           m->mov_stackacc ? "STACK ACCESS" : "LITERAL ACCESS");
    // Mode 1 is done after its one line. Following the literal and the branches, with the checks
    // on them, belongs to mode 2.
    if (mode == 1) return;
    // A stack access has no literal behind it, so there is no reference to follow.
    if (m->mov_stackacc) {
        separator();
        return;
    }
    // The tests on the literal go from the pointer to its contents: it must exist, be live and be
    // a literal record before its off_infptr may be read as LITRINF. Last, it must hold data and
    // not be a gap.
    const OFFINF_KX* l = m->mov_litroffp;
    if (!l) return fault("Reference NULL", "ex_dump_MOVINF");
    if (l->off_inf & DEL_ON) return fault("Reference DEL_ON LITR", "ex_dump_MOVINF");
    if (!(l->off_inst_kind & INST_LITR)) return fault("Reference Not LITR", "ex_dump_MOVINF");
    const auto* e = static_cast<const LITRINF*>(l->off_infptr);
    if (!e || e->litr_addrflag != 1) return fault("Reference Not DATA", "ex_dump_MOVINF");
    printf("    <Relative LITERAL>                        \n");
    printf("     ** Offset(OBSBase):%.8x  Section:%s \n", l->secoffset,
           text(sectionNameOf(cx, OBSectionSubList::at(l->secsub_posp))));
    printf("        Module:%s \n", text(moduleNameOf(l->objfil_posp)));
    printf("        Literal-Size:%d \n", e->litr_size4 == 0 ? 2 : e->litr_size4 == 1 ? 4 : 0);
    printf("        Literal-Offinf-Ptr:%.8lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(l)));
    if (m->mov_jmprefcnt) {
        printf("    <Relative JSR/JMP>                        \n");
        // Counts the live branches that use the loaded address. Empty cells and deleted branches
        // are passed over, and the total must equal mov_jmprefcnt: with three cells and one branch
        // deleted, the count has to be 2. A pass that deletes a branch must therefore lower the
        // count too.
        uint32_t count = 0;
        for (const OFFINF_CELL* c = m->mov_jmpoffp; c; c = c->next) {
            const OFFINF_KX* b = c->offinfp;
            if (!b || (b->off_inf & DEL_ON)) continue;
            if (!(b->off_inst_kind & INST_JSR)) return fault("Not Branch", "ex_dump_MOVINF");
            printf("     ** Offset(OBSBase):%.8x  Section:%s \n", b->secoffset,
                   text(sectionNameOf(cx, OBSectionSubList::at(b->secsub_posp))));
            printf("        Module:%s \n", text(moduleNameOf(b->objfil_posp)));
            printf("        Inst_kind : %s \n", ex_JsrKind_Name(static_cast<const JSRINF*>(b->off_infptr)));
            printf("        Literal-Offinf-Ptr:%.8lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(b)));
            ++count;
        }
        if (count != m->mov_jmprefcnt) return fault("Illegal Branch Count", "ex_dump_MOVINF");
    }
    separator();
}

// Branches with a displacement get their target from the instruction itself. For register forms
// the target is found backwards: from the branch to the MOV that loads the register, from there to
// its literal, and from the literal to its relocation.
void ex_dump_JSRINF(const OTPassContext& cx, const OFFINF_KX* r, int mode) {
    if (!kxLink(cx) || !(r->off_inst_kind & INST_JSR)) return;
    const auto* j = static_cast<const JSRINF*>(r->off_infptr);
    if (!j) return;
    const char* kind = ex_JsrKind_Name(j);
    uint32_t source = oc_offset_to_abs(cx, r->secsub_posp, oc_obtoseoff(r));
    // The mask picks the kinds that jump through a register: bsrf and braf (0x00C0), jsr and jmp
    // (0x0300) and jsr/n (0x4000). All other kinds, rts among them, take the displacement path.
    bool registerForm = (j->jsr_kind & (0x00C0 | 0x4300)) != 0;
    if (!registerForm) {
        if (mode != 1 && mode != 2) return;
        printf("  %.8x |  %s  (TargetSym:%s) disp:%d\n", j->jsr_secoffset, kind,
               j->jsr_symtbl_posp ? text(symbolNameAt(j->jsr_symtbl_posp)) : "", j->jsr_disp);
        if (mode == 2) {
            // The target is the source address plus twice the displacement plus 4: from 0x1000
            // with displacement 5 it is 0x100e.
            printf("              Sour.Addr:%.8x ==> Disp.Addr:%.8x\n", source, source + 2 * j->jsr_disp + 4);
            separator();
        }
        return;
    }
    std::string target;
    int32_t addend = 0;
    uint32_t destination = 0;
    const OFFINF_KX* mov = j->jsr_movoffp;
    bool viaMov = mov && (mov->off_inst_kind & INST_MOV);
    if (viaMov) {
        const auto* m = static_cast<const MOVINF*>(mov->off_infptr);
        const OFFINF_KX* l = m ? m->mov_litroffp : nullptr;
        const auto* e = l ? static_cast<const LITRINF*>(l->off_infptr) : nullptr;
        // A register loaded from a literal gets its target through that literal's relocation. A
        // missing literal or relocation position is reported in every mode, since this comes
        // before the mode test.
        if (!e || !e->litr_reltbl_posp) {
            oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
            return;
        }
        uint32_t index = oc_relIndex(cx, e->litr_reltbl_posp);
        // Gives the name and addend of a single-term relocation. The loop over the terms after it
        // may replace the name with a fixed text when several symbols take part.
        ex_StackRelocation_Eval(cx, index, true, target, addend);
        CMPosition held = nullptr;
        OBRelocation rel = cx.tables.m_relocations->get(index);
        for (uint32_t t = 0; t < rel.termCount(); ++t) {
            CMPosition s = rel.term(t).m_symbol;
            if (s && held) target = "<Multiple Target Symbol>";
            else held = s;
        }
        // The symbol's value is fetched in mode 2 alone, the one mode that prints the destination
        // address.
        if (!held) target = "<Unknown Target Symbol>";
        else if (mode == 2) destination = OBSymbolList::getValue(*OBSymbolList::at(held));
    } else {
        // Without a MOV record there is no literal to follow, so only a fixed text is shown and
        // destination keeps its 0.
        target = "<Address Set with MOVI20orMOVI20S>";
    }
    if (mode != 1 && mode != 2) return;
    printf("  %.8x |  %s  (TargetSym:%s Addend:%d)\n", j->jsr_secoffset, kind, target.c_str(), addend);
    if (mode != 2) return;
    printf("              Sour.Addr:%.8x ==> Disp.Addr:%.8x  (length:%d)\n", source, destination,
           int(destination - source + 4));
    if (viaMov) {
        if (mov->off_inf & DEL_ON) return fault("Reference DEL_ON MOV", "ex_dump_JSRINF");
        const auto* m = static_cast<const MOVINF*>(mov->off_infptr);
        printf("    <Relative MOV-instruction>\n");
        printf("     ** Offset(OBSBase):%.8x  Section:%s \n", mov->secoffset,
               text(sectionNameOf(cx, OBSectionSubList::at(mov->secsub_posp))));
        printf("        Module:%s \n", text(moduleNameOf(mov->objfil_posp)));
        printf("        Inst_kind : %s \n", m && m->mov_kind == 0 ? "MOV.W" : m && m->mov_kind == 1 ? "MOV.L" : "");
        printf("        MOV-Offinf-Ptr:%.8lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(mov)));
    }
    separator();
}

void ex_dump_LITRINF(const OTPassContext& cx, const OFFINF_KX* r, int mode) {
    if (!kxLink(cx) || !(r->off_inst_kind & INST_LITR)) return;
    const auto* l = static_cast<const LITRINF*>(r->off_infptr);
    if (!l) return;
    std::string symbol = "--------";
    int32_t addend = 0;
    // The relocation is evaluated before the mode is looked at, so a term without a symbol is
    // reported in mode 0 as well. A literal without a relocation keeps the dashes as its symbol.
    if (l->litr_reltbl_posp) ex_StackRelocation_Eval(cx, oc_relIndex(cx, l->litr_reltbl_posp), true, symbol, addend);
    if (mode != 1 && mode != 2) return;
    printf("  %.8x |  %s  Sym:%s Addend:%d\n", l->litr_secoffset, ex_DataKind_Name(l, r->off_relflg), symbol.c_str(),
           addend);
    if (mode != 2) return;
    if (l->litr_movoffp) {
        printf("    <Relative MOV-instruction>\n");
        // The reverse of the check in ex_dump_MOVINF: here the literal counts the live MOVs that
        // load it. Deleted ones stay in the chain but are left out, so litr_refcnt must go down
        // when a MOV is deleted.
        uint32_t count = 0;
        for (const OFFINF_CELL* c = l->litr_movoffp; c; c = c->next) {
            const OFFINF_KX* m = c->offinfp;
            if (!m || (m->off_inf & DEL_ON)) continue;
            const auto* mi = static_cast<const MOVINF*>(m->off_infptr);
            printf("     ** Offset(OBSBase):%.8x  Section:%s \n", m->secoffset,
                   text(sectionNameOf(cx, OBSectionSubList::at(m->secsub_posp))));
            printf("        Module:%s \n", text(moduleNameOf(m->objfil_posp)));
            printf("        Inst_kind : %s \n", mi && mi->mov_kind == 0 ? "MOV.W" : mi && mi->mov_kind == 1 ? "MOV.L" : "");
            printf("        MOV-Offinf-Ptr:%.8lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m)));
            ++count;
        }
        if (count != l->litr_refcnt) return fault("Illegal MOV Count", "ex_dump_LITRINF");
    }
    separator();
}

namespace {
// The header of a record's listing and its rows.
void listRecord(const OTPassContext& cx, const SCT_SUB_OPT* record, int kind, int mode) {
    // Indexed by kind. The range test in ex_dump_inOBS keeps kind between 0 and 4, so a new
    // listing needs both an entry here and a wider range there.
    static const char* const kNames[] = {"OFFINF", "MOVINF", "JSRINF", "LITRINF", "OR_AL_INF"};
    bool kx = kxLink(cx);
    // MOVINF, JSRINF and LITRINF records are listed for KX links only, and the ORG/ALIGN gaps for
    // the other families only. Kind 0 goes on for both, with a record layout for each.
    if ((kind >= 1 && kind <= 3 && !kx) || (kind == 4 && kx)) return;
    if (!record->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    const OBSectionSub* piece = pieceOf(record->sub_opt_obsecsub_posp);
    if (!piece) return;
    // The object piece is optional. Without one, its offset and size are taken as 0 in the header
    // and in the gap arithmetic below.
    const OBObjectSectionSub* objectPiece =
        record->sub_opt_obobsub_posp ? static_cast<const OBObjectSectionSub*>(record->sub_opt_obobsub_posp->m_data)
                                     : nullptr;
    if (mode) {
        if (kind == 4) printf("\n\n");
        title(kNames[kind]);
        printf("   Module Name  : %s \n", text(moduleNameOf(record->sub_opt_objfil_posp)));
        printf("   Section Name : %s \n", text(sectionNameOf(cx, piece)));
        printf(" \n");
        printf("     - OBS-Offset : %.8x \n", objectPiece ? objectPiece->m_offset : 0);
        printf("     - OBS-Size   : %.8x \n", objectPiece ? objectPiece->m_size : 0);
        printf("%s \n", repeat('=', 76).c_str());
        if (kind == 4) {
            printf("      GAP Offset      |            \n");
            printf("  Sub-Base  OBS-Base  | <info-kind>\n");
            printf("  --------------------+%s \n", repeat('-', 51).c_str());
        } else {
            printf(" \n");
        }
    }
    if (kind == 4) {
        // Gap offsets must not go down along the chain. Equal ones pass: 0x10 after 0x10 is
        // accepted, 0x0C after 0x10 is a fault. A value of 0 means that there is nothing to
        // compare with yet.
        uint32_t previous = 0;
        for (const auto* g = static_cast<const OR_AL_INF*>(record->sub_opt_or_al_topp); g; g = g->or_al_nextp) {
            oc_poll();
            if (previous && g->or_al_gap_secoffset < previous)
                return fault("Illegal OR_AL_INF Offset", "ex_dump_OR_AL_INF_inOBS");
            previous = g->or_al_gap_secoffset;
            // The stored offset is relative to the object's piece, while the section sub's bytes
            // are read from the sub's own start, so the piece's offset is added: 0x10 in a piece
            // at 0x200 gives 0x210.
            uint32_t start = g->or_al_gap_secoffset + (objectPiece ? objectPiece->m_offset : 0);
            for (uint32_t i = 0; i < g->or_al_gap_size;) {
                uint8_t bytes[2] = {1, 1};
                // The gap must read as zero, two bytes at a time. A sub without object data, or a
                // read that fails, is treated like a nonzero gap and ends the listing with a
                // fault.
                bool two = piece->m_object && piece->m_object->getAt(start + i, bytes, 2);
                if (!two || bytes[0] || bytes[1]) return fault("Illegal Gap Code", "ex_dump__OR_AL_INF");
                i += 2;
            }
            // The low two bits tell the gap's form. An ORG gap is checked in piece offsets: from
            // 0x10 with size 6 it must lead to 0x16. An ALIGN gap is checked in section sub
            // offsets: from 0x20A with size 6 it ends at 0x210, which fits an alignment of 16. An
            // alignment of 0 skips the check and so avoids a division by zero.
            uint32_t form = g->or_al_info & 3;
            if (form == 1 && g->or_al_secoffset != g->or_al_gap_secoffset + g->or_al_gap_size)
                return fault("Illegal Gap(ORG) Size", "ex_dump__OR_AL_INF");
            if (form == 2 && g->or_al_align_value && (start + g->or_al_gap_size) % g->or_al_align_value)
                return fault("Illegal Gap(ALIGN) Size", "ex_dump__OR_AL_INF");
            // In mode 0 the gap is now fully checked, and the loop goes to the next one without
            // printing.
            if (!mode) continue;
            if (form == 1)
                printf("   %.8x  %.8x | <.ORG (%.8x)>  gap:%d\n", start, g->or_al_gap_secoffset, g->or_al_secoffset,
                       g->or_al_gap_size);
            else if (form == 2)
                printf("   %.8x  %.8x | <.ALIGN (%d-byte)> gap:%d  gap-end(SubBase):%.8x\n", start,
                       g->or_al_gap_secoffset, g->or_al_align_value, g->or_al_gap_size,
                       (objectPiece ? objectPiece->m_offset : 0) + g->or_al_secoffset);
        }
        return;
    }
    if (kind == 0 && !kx) {
        // The other families chain their own offset records here.
        for (auto* r = reinterpret_cast<const OFFINF_VN*>(record->sub_opt_offinftopp); r; r = r->nexttblp) {
            oc_poll();
            // Deleted records stay in the chain, so they are passed over before the owner test.
            // Each live one must name the same section sub as the record that chains it.
            if (r->off_inf & OFFVN_DEL_ON) continue;
            if (r->secsub_posp != record->sub_opt_obsecsub_posp)
                return fault("Illegal OFFINF Sub", "ex_dump_Offinf_inOBS");
            ex_dump_Offinf_Gen(cx, r, mode);
        }
        if (mode) printf(" \n \n");
        return;
    }
    for (const OFFINF_KX* r = record->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        if (r->off_inf & DEL_ON) continue;
        if (kind == 0) {
            // The owner of each record is tested for kind 0 only. ex_dump_OptTables runs that
            // listing before the ones that read the same chain for MOVs, branches and literals.
            if (r->secsub_posp != record->sub_opt_obsecsub_posp)
                return fault("Illegal OFFINF Sub", "ex_dump_Offinf_inOBS");
            ex_dump_Offinf_KX(r, mode);
        } else if (kind == 1) {
            ex_dump_MOVINF(cx, r, mode);
        } else if (kind == 2) {
            ex_dump_JSRINF(cx, r, mode);
        } else if (kind == 3) {
            ex_dump_LITRINF(cx, r, mode);
        }
    }
    if (mode) printf(" \n \n");
}
}  // namespace

// A section sub may have several optimizer records, each listed with its own header. Kind 5, the
// relocations, is not taken here because they are kept in one list for the whole link and not in
// these records.
void ex_dump_inOBS(const OTPassContext& cx, const OBSectionSub* piece, int kind, int mode) {
    if (kind < 0 || kind > 4) return;
    for (const SCT_SUB_OPT* r = oc_subOptHead(piece); r; r = r->sub_opt_nexttblp) listRecord(cx, r, kind, mode);
}

// Goes through the link's whole relocation list and picks the entries of one section sub by
// comparing positions, so piecePos must be the same position that the relocations hold. The cost
// grows with the full list for each sub.
void ex_dump_Relocation_inSecSub(const OTPassContext& cx, CMPosition piecePos, int mode) {
    const OBSectionSub* piece = pieceOf(piecePos);
    if (!piece) return;
    const OBModule* module = OBModuleList::at(piece->m_module);
    if (!module) {
        oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
        return;
    }
    OBLinkModel* model = cx.tables.m_model;
    if (mode) {
        title("Relocation");
        const char* file = module->m_fileName;
        printf("   Module Name  : %s \n", file ? file : "");
        printf("   Section Name : %s \n", text(sectionNameOf(cx, piece)));
        printf(" \n");
        printf("     - Sub-Offset : %.8x \n", piece->m_address);
        printf("     - Sub-Size   : %.8x \n", piece->m_size);
        printf("%s \n", repeat('=', 76).c_str());
        printf(" \n");
    }
    OBRelocationList* list = cx.tables.m_relocations;
    uint32_t previous = 0;
    // These two flags check that the relocations of a sub stand together in the list. inRun is set
    // at the first match and ended at the next entry of another sub. For subs A, A, B, A, a walk
    // for A faults at the fourth entry.
    bool inRun = false, ended = false;
    uint16_t machine = model ? model->m_elfHeader.m_machine : 0;
    for (uint32_t i = 0; list && i < list->getCount(); ++i) {
        oc_poll();
        OBRelocation rel = list->get(i);
        // Dropped entries are passed over before the sub is compared, so one that lies inside a
        // group does not break it.
        if (rel.dropped()) continue;
        if (rel.piece() != piecePos) {
            if (inRun) ended = true;
            continue;
        }
        if (ended) return fault("Illegal Relocation Group", "ex_dump_Relocation_inSecSub");
        inRun = true;
        // An entry without terms still counts as part of the group, but it has nothing to print
        // and does not move the offset that the next entry is compared with.
        if (!rel.termCount()) continue;
        // Offsets must rise strictly within the group, so two entries at the same nonzero offset
        // are a fault. The terms of one expression share a single entry and are not affected. A
        // previous offset of 0 counts as none, so the comparison starts after the first nonzero
        // offset.
        if (previous && rel.offset() <= previous)
            return fault("Illegal Relocation Offset", "ex_dump_Relocation_inSecSub");
        previous = rel.offset();
        for (uint32_t t = 0; t < rel.termCount(); ++t) {
            oc_poll();
            OBRelocationTerm term = rel.term(t);
            const char* type = OBRelocationList::getTypeName(machine, term.m_type);
            const char* sym = term.m_symbol && oc_findSymOpt(OBSymbolList::at(term.m_symbol))
                                  ? text(symbolNameAt(term.m_symbol))
                                  : term.m_symbol ? text(symbolNameAt(term.m_symbol)) : "";
            // The offset is printed with the first term only, and further terms leave that column
            // blank to show that they belong to the same expression. Mode 2 adds the entry's index
            // in the relocation list and a rule above each term.
            if (mode == 1) {
                if (t == 0)
                    printf("  %.8x | %s <0x%.2x>  ( Sym:%s  Addend:%d )\n", rel.offset(), type ? type : "????",
                           term.m_type, sym, term.m_addend);
                else
                    printf("           | %s <0x%.2x>  ( Sym:%s  Addend:%d )\n", type ? type : "????", term.m_type, sym,
                           term.m_addend);
            } else if (mode == 2) {
                if (t == 0) {
                    printf("  -------------------+%s\n", repeat('-', 54).c_str());
                    printf("  %.8x(%.8x) | %s <0x%.2x>  ( Sym:%s  Addend:%d )\n", rel.offset(), i,
                           type ? type : "????", term.m_type, sym, term.m_addend);
                } else {
                    printf("%s+%s\n", repeat(' ', 21).c_str(), repeat('-', 54).c_str());
                    printf("          (%.8x) | %s <0x%.2x>  ( Sym:%s  Addend:%d )\n", i, type ? type : "????",
                           term.m_type, sym, term.m_addend);
                }
            }
        }
    }
    printf("\n");
}

// Visits the section subs by way of the start list: groups, then their records, then the pieces of
// each record's section. A section that no start record names is not reached, and neither listed
// nor checked.
void ex_dump_AllSecSub(const OTPassContext& cx, int kind, int mode) {
    for (CMPosition g = ob_startList().m_groups.getHeadPosition(); g; g = g->m_next) {
        oc_poll();
        OBStartManage* group = OBStartList::groupAt(g);
        for (CMPosition rp = group->m_records.getHeadPosition(); rp; rp = rp->m_next) {
            oc_poll();
            OBSection* section = OBStartManage::at(rp)->m_section;
            if (!section) continue;
            for (CMPosition p = section->m_pieces.getHeadPosition(); p; p = p->m_next) {
                oc_poll();
                auto* piece = static_cast<OBSectionSub*>(p->m_data);
                // p is a node of the section's own piece list, while the relocation listing
                // compares against the positions stored in the relocations. The position is
                // therefore looked up first; the other kinds need just the piece itself.
                if (kind == 5)
                    ex_dump_Relocation_inSecSub(cx, oc_search_vsub_pos(cx, section, p), mode);
                else ex_dump_inOBS(cx, piece, kind, mode);
            }
        }
    }
}

void ex_dump_OptTables(const OTPassContext& cx) {
    // Pairs each listing with the option items that ask for its short and its detailed form. A
    // detailItem of 0 means that there is no detailed form, as with the ORG/ALIGN gaps. The
    // listings run in the order of this table, not by kind number.
    static const struct {
        int kind;
        const char* name;
        uint32_t shortItem, detailItem;
    } kListings[] = {{0, "OFFINF", 9999, 9998},   {2, "JSRINF", 9997, 9996},  {1, "MOVINF", 9995, 9994},
                     {3, "LITRINF", 9993, 9992},  {4, "OR_AL_INF", 9991, 0},   {5, "Relocation", 9990, 9989}};
    // Without a main frame the items are not asked for, and all listings run in mode 0.
    bool frame = CMMainFrame::instance() != nullptr;
    for (const auto& l : kListings) {
        int mode = 0;
        // The short form is asked for first, so it wins when both items of a listing are chosen.
        if (frame && cd_checkItem("OPT_SETUP", l.shortItem)) mode = 1;
        else if (frame && l.detailItem && cd_checkItem("OPT_SETUP", l.detailItem)) mode = 2;
        if (mode) {
            // The opening text is padded on the right to 76 characters: for OFFINF it has 23, so
            // 53 blanks follow. The closing text is padded on the left instead, which puts its
            // "##" at the right edge of the frame.
            std::string start = std::string("##  Start : ") + l.name + "-Dump";
            printf("%s\n%s%s\n##%s\n", repeat('#', 76).c_str(), start.c_str(),
                   repeat(' ', 76 - int(start.size())).c_str(), repeat(' ', 74).c_str());
        }
        // The walk is made even when no item was chosen. Mode 0 leaves out the banners and the
        // record lines, but the checks placed before the mode tests still run.
        ex_dump_AllSecSub(cx, l.kind, mode);
        if (mode) {
            std::string end = std::string(l.name) + "-Dump : End ##";
            printf("%s##\n%s%s\n%s\n\n\n", repeat(' ', 74).c_str(), repeat(' ', 76 - int(end.size())).c_str(),
                   end.c_str(), repeat('#', 76).c_str());
        }
    }
}
