// The variable-access pass: accesses of variables that already lie in a short
// area are rewritten in place; the other candidates are placed into the free
// memory of the short areas, RAM first and ROM after it, moved there and
// their accesses rewritten.
#include <cstdio>

#include "CD/cd_executor.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/dump/ex_dump.h"
#include "OT/setup/in_devtb.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/setup/oc_inopt.h"
#include "OT/setup/oc_serch.h"
#include "OT/varaccess/va_acopt.h"

namespace {

const char kSource[] = "OT/va_acopt";
const char kTrace[] = "OPT_VARIABLE_ACCESS";

// Returns a reference to the list head, so that va_control can clear it once the areas are freed.
// Kind 1 selects the ROM areas and every other value the RAM areas, which is why callers check the
// kind before they rely on it.
ASSINF2*& mapTable(const OTPassContext& cx, int kind) {
    return kind == 1 ? oc_constAreaList(cx.tables) : oc_varAreaList(cx.tables);
}

int vnqFlag(const OTPassContext& cx) { return (cx.globals.m_cpuMode & CPUMOD_VNQ) ? 1 : 0; }

// An entry without a symbol position is reported as internal error 8878 and gives null, which the
// dumps print as "(null)".
const char* symbolName(const REFCNT* e) {
    if (!e->ref_symtbl_posp) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return nullptr;
    }
    return OBSymbolList::nameOf(e->ref_symtbl_posp);
}

// The link's lists, as trace 1 shows them at the start and at the end.
void dumpLists(const OTPassContext& cx, const char* when, const char* startHeading) {
    const OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    printf(">> VA %s OBObjectFile data <<\n", when);
    ex_OBObjectFile_Dump(cx);
    printf(">> VA %s OBString data(getSectionName) <<\n", when);
    printf(">> VA %s OBSection data <<\n", when);
    model->m_sections.dump("");
    printf(">> VA %s OBSectionSub data <<\n", when);
    model->m_pieces.dump("");
    printf(">> VA %s OBSymbol data <<\n", when);
    ex_OBSymbolList_Dump(model->m_symbols);
    printf(">> VA %s OBRelocation data <<\n", when);
    if (const OBRelocationList* r = cx.tables.m_relocations) r->dump("");
    printf("%s", startHeading);
    ob_startList().dumpStartList();
}

}  // namespace

// Overwrites the list heads without freeing what they point to, so it has to run before
// va_mkreftbl fills them. va_main frees the lists at its end.
void va_init_work(const OTPassContext& cx) {
    oc_sctNameCounter(cx.tables) = 0;
    va_lists(cx) = VACandidateLists();
    va_bsecPosition(cx) = nullptr;
}

// The section maker reads the same place: a new section of uninitialised
// data gets its clearing entry there.
CMPosition& va_bsecPosition(const OTPassContext& cx) { return oc_bsecSection(cx.tables); }

void va_dump_reflist(const REFCNT* e) {
    for (; e; e = e->ref_nexttblp) {
        oc_poll();
        const char* name = symbolName(e);
        printf("** Ref_symname(%s) ***\n", name ? name : "(null)");
        ex_REFCNT_Dump(e);
    }
}

void va_dump_reftbl(const OTPassContext& cx) {
    // The order follows the list numbers of va_refList: list k has heading k - 1, so list 3 is
    // printed as ROM_16.
    static const char* const kHeadings[8] = {
        "** ROM_8 table **\n",        "** RAM_8 table **\n",        "** ROM_16 table **\n",
        "** RAM_16 table **\n",       "** ROM_8 (PRO)table **\n",   "** RAM_8 (PRO)table **\n",
        "** ROM_16 (PRO)table **\n",  "** RAM_16 (PRO)table **\n",
    };
    for (int k = 1; k <= 8; ++k) {
        const REFCNT* list = va_refList(cx, k);
        if (!list) continue;
        printf("%s", kHeadings[k - 1]);
        va_dump_reflist(list);
    }
}

void va_dump_maptbl(const OTPassContext& cx, int kind) {
    printf("** Map table start **\n");
    // A kind other than 1 or 2 selects no table, and only the start and end lines are printed.
    const ASSINF2* table = kind == 1 || kind == 2 ? mapTable(cx, kind) : nullptr;
    if (table) {
        printf("** rom(1)ram(2)...[%d] **\n", kind);
        for (const ASSINF2* a = table; a; a = a->ass2_nxasstp) {
            oc_poll();
            ex_ASSINF2_Dump(a);
            for (const REFCNT* e = a->ass2_reftblp; e; e = e->ref_nexttblp) {
                const char* name = symbolName(e);
                printf("** Ref_symname(%s) ***", name ? name : "(null)");
                ex_REFCNT_Dump(e);
            }
        }
    }
    printf("** Map table END **\n");
}

void va_refcnt(const OTPassContext& cx, ASSINF2* byteAreas, int kind) {
    // byteAreas is null when va_control counted no 8-bit candidates. Otherwise va_set_abs8 must
    // come first, since va_mk_area_sct makes sections only of areas that already hold entries.
    if (byteAreas) {
        va_set_abs8(cx, byteAreas, kind);
        va_mk_area_sct(cx, byteAreas);
    }
    const uint32_t mode = cx.globals.m_cpuMode & 0x700;
    // With these two values of the mode field the work ends after the 8-bit window; a field of
    // 0x100, for example, goes on to the 16-bit areas.
    if (mode == 0 || mode == 0x200) return;
    // Each round turns the filled areas into sections, which changes the free memory, so the map
    // tables are built anew before the next placement. The list head is fetched again through
    // mapTable after each rebuild, and the loop ends with the first round that places nothing.
    for (;;) {
        oc_poll();
        oc_mkmaptbl(cx, 1, 0);
        if (cd_checkItem(kTrace, 2)) {
            printf("== Map table (After oc_mkmaptbl in va_refcnt) ==\n");
            va_dump_maptbl(cx, 1);
            va_dump_maptbl(cx, 2);
        }
        if (!va_set_abs16(cx, mapTable(cx, kind), kind)) break;
        va_mk_area_sct(cx, mapTable(cx, kind));
    }
}

// The 8-bit areas are a list separate from the map table, so both are freed here. The candidate
// entries stay with va_lists, which va_main releases.
void va_control(const OTPassContext& cx, int kind) {
    if (kind != 1 && kind != 2) {
        oc_internal("8314", kSource, __LINE__, "mem_flg(ROM/RAM Flag) is not Correct", "va_control");
        return;
    }
    ASSINF2* byteAreas = nullptr;
    if ((kind == 1 ? va_lists(cx).count8Rom : va_lists(cx).count8Ram) != 0) byteAreas = va_mk_abs8_area(cx, kind);
    va_refcnt(cx, byteAreas, kind);
    va_free_assinf(byteAreas);
    va_free_assinf(mapTable(cx, kind));
    // Clearing the head keeps the final cleanup in va_main from freeing the same areas again.
    mapTable(cx, kind) = nullptr;
}

void va_main(const OTPassContext& cx) {
    const bool trace1 = cd_checkItem(kTrace, 1) != 0;
    const bool trace2 = cd_checkItem(kTrace, 2) != 0;
    if (trace1) dumpLists(cx, "Start", ">> VA Start OBStart data <<\n");
    va_init_work(cx);
    oc_bssReservedRange(cx.tables) = OCReservedRange{};
    // Must precede va_mkreftbl: variables that can stay where they are get marked here, and the
    // candidate phase relies on those marks.
    va_accs_opt(cx);
    oc_mkmaptbl(cx, 1, vnqFlag(cx));
    if (trace2) {
        printf("====== Map table (After oc_mkmaptbl) ======\n");
        va_dump_maptbl(cx, 1);
        va_dump_maptbl(cx, 2);
    }
    va_mkreftbl(cx);
    if (trace2) {
        printf("====== REFCNT table (After va_mkreftbl) ======\n");
        va_dump_reftbl(cx);
    }
    const uint8_t gaps = cx.globals.m_initDataFlags;
    // RAM placement is refused when bit 0x4 is set together with at least one of the two low bits:
    // 0x5 and 0x6 refuse it, while 0x4 alone or 0x3 does not. ROM placement does not depend on
    // this.
    const bool gapRefused = (gaps & 0x4) && (gaps & 0x3);
    if (!gapRefused && oc_varAreaList(cx.tables) && (va_lists(cx).ram8 || va_lists(cx).ram16)) {
        va_bsecPosition(cx) = oc_findBsecSection(cx);
        // The section position has to be set before this call, which takes it as an argument. A
        // false result leaves the RAM variables where they are, but ROM is still tried.
        const bool ok = oc_getemp_init_bss(cx, va_bsecPosition(cx));
        if (trace2) {
            printf("====== va_main After oc_getemp_init_bss ======\n");
            printf(" canopt_flg(%d)\n", ok ? 1 : 0);
            va_dump_maptbl(cx, 2);
        }
        if (ok) va_control(cx, 2);
    }
    // The RAM step may have made new sections, and va_control has freed its area table, so the
    // free areas are worked out again before ROM is placed.
    oc_mkmaptbl(cx, 1, vnqFlag(cx));
    if (oc_constAreaList(cx.tables) && (va_lists(cx).rom8 || va_lists(cx).rom16)) va_control(cx, 1);
    if (trace1) {
        dumpLists(cx, "End", ">> VA end OBStart data <<\n");
        const OBLinkModel* model = cx.tables.m_model;
        for (CMPosition p = model ? model->m_symbols.getList().getHeadPosition() : nullptr; p; p = p->m_next)
            ex_OBSymbol_1_Dump(p);
    }
    // Both tables need this even after a ROM placement: va_control releases only the table of its
    // own kind, and the rebuild before it can have filled the RAM table again.
    va_free_assinf(oc_constAreaList(cx.tables));
    oc_constAreaList(cx.tables) = nullptr;
    va_free_assinf(oc_varAreaList(cx.tables));
    oc_varAreaList(cx.tables) = nullptr;
    // The profile lists were joined into these.
    VACandidateLists& lists = va_lists(cx);
    // Freeing the profile heads as well would release the same entries twice.
    for (REFCNT* list : {lists.rom8, lists.ram8, lists.rom16, lists.ram16}) va_free_refcnt(list);
    lists = VACandidateLists();
}
