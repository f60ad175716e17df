// The debugging information after an edit: every code-change record that the
// update applies is told to the DWARF manager as a deletion, an insertion or
// a replacement of another size, within the function it belongs to or outside
// any; a deletion that takes a whole symbol away says so.  On KX the record's
// alignment gaps follow as edits of their own, except where a gap only
// re-fills what the edit removed.  The fill changes of a piece's ORG and
// ALIGN gaps are told as well.
#include <cstdio>

#include "CD/cd_executor.h"
#include "DW/dw_main.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"

namespace {
const char kSource[] = "OT/oc_updat";

// Falls back to an empty string for a null position and for a symbol without a name, so the %s in
// traceHead never receives a null pointer.
const char* nameOf(CMPosition symbol) {
    const char* n = symbol ? OBSymbolList::nameOf(symbol) : nullptr;
    return n ? n : "";
}

// The list position of a symbol of the link; null when it is none of them.
CMPosition positionOf(const OTPassContext& cx, const OBSymbol* symbol) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model || !symbol) return nullptr;
    for (CMPosition p = model->m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        if (p->m_data == symbol) return p;
    }
    return nullptr;
}

// Prints the first part of a trace entry, and only while the OPT_COMMON trace item is on. The
// callers add the offset and size line themselves, under the same condition.
void traceHead(const char* operation, CMPosition function, CMPosition piece) {
    if (!cd_checkItem("OPT_COMMON", 101)) return;
    if (function) printf(" --oc_update_debug %s(Use Symbol)-- name[%s]", operation, nameOf(function));
    else printf(" --oc_update_debug %s(Non Use Symbol)--", operation);
    printf(" sub_pos=0x%08lx sym_pos=0x%08lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(piece)),
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(function)));
}

// Resets what an edit has used up, so that the next one does not inherit its function.
// symbolBeingDeleted is not touched here: oc_update_debug drops it as soon as a deletion has been
// handled.
void clearContext(const OTPassContext& cx) {
    OCUpdateContext& context = oc_updateContext(cx.tables);
    context.containingFunction = nullptr;
    context.symbolSizeChanged = 0;
}
}  // namespace

// Walks the piece's ORG and ALIGN records and tells the size change of each gap, positive as an
// insertion and negative as a deletion of that many bytes. With a base of 0x100, a gap offset of
// 0x20 and a change of -4, four bytes are deleted at 0x120. A change of zero tells nothing, and no
// function is named. The records themselves are only read.
void oc_update_debug_gap(DWMain* dw, const SCT_SUB_OPT* s) {
    if (!dw || !s || !s->sub_opt_or_al_topp) return;
    for (auto* r = static_cast<const OR_AL_INF*>(s->sub_opt_or_al_topp); r; r = r->or_al_nextp) {
        oc_poll();
        if (!(r->or_al_info & (OR_AL_ORG_ON | OR_AL_ALIGN_ON)) || !(r->or_al_info & OR_AL_GAPSIZ_UP)) continue;
        if (!s->sub_opt_objfil_posp) {
            oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
            return;
        }
        const OBObjectSectionSub* objectPiece = oc_getObObSub(s, "oc_update_debug_gap");
        const uint32_t base = objectPiece ? objectPiece->m_offset : 0;
        const uint32_t y = base + r->or_al_gap_secoffset;
        const int32_t u = r->or_gap_update_size;
        if (u > 0) dw->optInsert(s->sub_opt_obsecsub_posp, base, y, static_cast<uint32_t>(u));
        else if (u < 0) dw->optDelete(s->sub_opt_obsecsub_posp, base, y, static_cast<uint32_t>(-u));
    }
}

// Tells the record c first and then, on KX, turns the gaps chained to it one by one into edits
// that pass through the same loop. x is the section offset to tell, while the piece's record is
// looked up by the offset stored in c. Mode 1 turns on the test for a deletion that takes a whole
// symbol and the special rules for its gaps.
void oc_update_debug(const OTPassContext& cx, CMPosition ofp, CMPosition p, uint32_t x, const CODCH* c, uint8_t mode) {
    DWMain* dw = oc_getDwarfManager(cx);
    if (!dw) return;
    OCUpdateContext& context = oc_updateContext(cx.tables);
    // A working copy: the gap turns below change F, while the context keeps the function of the
    // edit itself for the comparisons near the end of the loop.
    CMPosition F = context.containingFunction;
    if (cd_checkItem("OC_DUMP", 30030) && p && c) ex_CodeChange_Dump(cx, p, SUB_AT(p)->m_object, c);
    if (!ofp || !p || !c) {
        oc_internal("8899", kSource, __LINE__, "Illgal Parameter(obf_pos, sub_pos or pCode NULL", "oc_update_debug()");
        return;
    }
    const uint32_t o0 = c->chg_ob_off;
    const OBSectionSub* piece = SUB_AT(p);
    SCT_SUB_OPT* s = oc_getSymOpt_bySubOffset(cx.tables, ofp, piece, o0, 1, "oc_update_debug");
    if (!s) return;
    if (!s->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    const OBObjectSectionSub* objectPiece = oc_getObObSub(s, "oc_update_debug");
    const uint32_t B = objectPiece ? objectPiece->m_offset : 0;
    const bool kx = (oc_cpumod(cx) & CPUMOD_KX) != 0;

    // inGap is 0 for the record itself and 1 for its gaps; whole means that the deletion takes the
    // symbol away; skip holds back the telling of a gap; absorbed remembers that a gap re-filled
    // the deleted bytes.
    uint8_t inGap = 0, whole = 0, skip = 0, absorbed = 0;
    const CODCH* r = c;
    CODCH fresh{};
    uint32_t told = x;  // the offset told in the previous turn
    const GAPINF* g = kx ? c->chg_gaptblp : nullptr;
    // A KX record with both sizes zero is no edit but may carry gaps, so the first turn goes
    // straight to fetching them, with told still at x.
    bool replayOnly = kx && c->chg_old_sz == 0 && c->chg_new_sz == 0;
    const uint16_t firstKind = oc_codetbl_check(c);
    if (!replayOnly && (firstKind == CODE_DEL || firstKind == CODE_ADD || firstKind == CODE_CHG_ADD ||
                        firstKind == CODE_CHG_SUB) &&
        (s->sub_opt_inf & SUBINF_ABSOLUTE_ACCESS)) {
        oc_internal("8996", kSource, __LINE__, "Parameter Error(This SCT_SUB_OPT is Absolute Area)",
                    "oc_update_debug()");
        return;
    }
    for (;;) {
        if (!replayOnly) {
            const uint16_t kind = oc_codetbl_check(r);
            // A replacement of the same size moves nothing.
            if (kind == CODE_CHG_EQ) return;
            const uint32_t oldSize = r->chg_old_sz, newSize = r->chg_new_sz;
            // The larger size minus the smaller keeps the unsigned difference from wrapping: 6 to
            // 2 and 2 to 6 both give 4. The kind tells the direction.
            const uint32_t n = newSize > oldSize ? newSize - oldSize : oldSize - newSize;
            whole = 0;
            uint32_t X = x;
            if (kind == CODE_DEL && mode == 1) {
                bool test = true;
                // Without a containing function, a BSS, data or constant piece can still name the
                // symbol being deleted. Elsewhere the deletion is told outside any function and
                // whole stays 0.
                if (!F) {
                    if ((s->sub_opt_sctinf & (SCTINF_BSS | SCTINF_DATA | SCTINF_CONST)) && context.symbolBeingDeleted)
                        F = context.symbolBeingDeleted;
                    else
                        test = false;
                }
                const OBSymbol* fs = test ? OBSymbolList::at(F) : nullptr;
                if (fs) {
                    const uint32_t V = fs->m_value, Z = fs->m_size;
                    // A deletion at the symbol's start is whole when it has the symbol's size and
                    // that size has not changed before: for V=0x40 and Z=0x10, n=0x10 is whole and
                    // n=8 is not. Z is already 0 once oc_MarkDelSym has run, so the size proves
                    // nothing then, and the position against the next gap decides.
                    if (x == V) {
                        whole = n == Z && !context.symbolSizeChanged;
                        if (Z == 0) whole = !g || x <= B + g->Gap_OBSOffset;
                    } else {
                        // The deletion starts elsewhere than the symbol, for instance in a gap in
                        // front of it. For a symbol already shrunk to zero it is told at the
                        // symbol's own start: x=0x3E with V=0x40 is told at 0x40.
                        if (Z == 0) {
                            whole = 1;
                            X = V;
                        }
                        if (const SYM_OPT* o = oc_findSymOpt(fs))
                            if ((o->sym_opt_attr & SYM_VARIABLE) && (o->aligndata || oldSize == Z)) whole = 1;
                    }
                }
            }
            const bool trace = cd_checkItem("OPT_COMMON", 101) != 0;
            if (kind == CODE_CHG_ADD || kind == CODE_CHG_SUB) {
                traceHead("optChange", F, p);
                if (trace)
                    printf(" Offset=0x%08x BeforeSize=0x%08x AfterSize=0x%08x\n", X, oldSize, newSize);
                if (F) dw->optChange(p, F, B, X, oldSize, newSize);
                else dw->optChange(p, B, X, oldSize, newSize);
            } else if (kind == CODE_DEL) {
                bool call = true;
                // Both reasons for silence need a function, and neither applies to a gap turn of a
                // whole deletion. Here g is the gap that comes next, not the one being told.
                if (F && !(whole && inGap)) {
                    if (g && g->Gap_update == GAP_ADD && B + g->Gap_OBSOffset == X &&
                        static_cast<uint32_t>(static_cast<int32_t>(g->Gap_Size)) == n) {
                        // The gap re-fills exactly what was deleted.
                        call = false;
                        absorbed = 1;
                    } else if (!whole && inGap && skip) {
                        call = false;
                    }
                }
                if (call) {
                    traceHead("optDelete", F, p);
                    if (trace) printf(" Offset=0x%08x Size=0x%08x Mode=0x%02x\n", X, n, whole);
                    // The whole flag travels only with the record itself. A gap turn of a whole
                    // deletion takes the call without it, and any other gap turn passes 0.
                    if (!F) dw->optDelete(p, B, X, n);
                    else if (whole && inGap) dw->optDelete(p, F, B, X, n);
                    else dw->optDelete(p, F, B, X, n, whole);
                }
                // Cleared even when the call was held back, so a later deletion cannot fall back
                // on the same symbol.
                context.symbolBeingDeleted = nullptr;
            } else if (kind == CODE_ADD && !skip) {
                traceHead("optInsert", F, p);
                if (trace) printf(" Offset=0x%08x Size=0x%08x\n", X, n);
                if (F) dw->optInsert(p, F, B, X, n);
                else dw->optInsert(p, B, X, n);
            }
            told = X;
            oc_update_debug_gap(dw, s);
            if (!kx) {
                clearContext(cx);
                return;
            }
        }
        replayOnly = false;
        // The next gap as an edit of its own.
        uint32_t y = 0;
        // fresh is filled anew for each gap and y receives its section offset. When no gap is
        // left, or none can be made of it, the context is reset and the work is done.
        if (!g || !oc_GetGapCode(ofp, p, &y, &fresh, g)) {
            clearContext(cx);
            return;
        }
        const bool firstGap = !inGap;
        const bool opened = g->Gap_update == GAP_ADD;
        const bool literal = g->Gap_kind == GAP_LITR;
        const bool code = g->Gap_kind == GAP_CODE;
        const uint32_t gapSize = static_cast<uint32_t>(static_cast<int32_t>(g->Gap_Size));
        skip = opened && whole;
        // While a displacement recheck is pending and filler is not allowed, position alone
        // decides, except for an opened code gap: after an edit told at 0x40, a gap at 0x44 is
        // skipped and one at 0x40 is not.
        if (!(code && opened) && !oc_codeFillerAllowed(cx.tables) && context.displacementRecheckPending) {
            skip = told >= y ? 0 : 1;
        } else if (skip && told >= y) {
            skip = 0;
        }
        // For a symbol's deletion a closed gap is skipped by default; the first gap is still told
        // if it lies behind the offset told last, or if it is a literal gap exactly there. An
        // opened literal gap at that offset is skipped instead.
        if (mode == 1) {
            if (!opened) {
                skip = 1;
                if (told < y && firstGap) skip = 0;
                if (literal && told == y && firstGap) skip = 0;
            } else {
                if (skip && told < y && firstGap) skip = 0;
                if (literal && told == y) skip = 1;
            }
        }
        x = y;
        const OBSymbol* covering = nullptr;
        // A closed gap that ends where the record begins is looked up one gap size lower: with
        // o0=0x104, y=0x100 and a size of 4, the search is made at 0xFC. A search without result
        // leaves F as the previous turn had it.
        if (o0 > y && y + gapSize == o0 && !opened && context.displacementRecheckPending)
            covering = oc_search_sym(ofp, p, y - gapSize);
        else
            covering = oc_search_sym(ofp, p, y);
        if (covering) {
            F = positionOf(cx, covering);
            if (skip && mode == 1 && firstGap &&
                ((covering->m_size >= gapSize && opened && literal) || (code && !opened)))
                skip = 0;
        }
        if (absorbed) skip = 1;
        // This overrules the decisions above: a skip survives only for a gap at the record's own
        // offset. The order matters, since absorbed is set just before and must not silence gaps
        // elsewhere.
        if (o0 != y) skip = 0;
        // A gap in front of the record that does not touch it and lies in another function than
        // the edit is told outside any function. The next line does the same for a closed literal
        // gap at the record's own offset.
        if (mode == 1 && o0 > y && F != context.containingFunction && y + gapSize != o0) F = nullptr;
        if (o0 == y && literal && !opened && F != context.containingFunction) F = nullptr;
        // Advance only now, because the tests above read this gap's fields, while the next turn
        // compares its deletion with the gap that follows.
        g = g->gap_next;
        r = &fresh;
        inGap = 1;
    }
}
