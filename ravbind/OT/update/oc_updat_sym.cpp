// The symbols of the edited module after an edit: symbols behind it move,
// symbols that hold it change their size, and a resized function keeps its
// register save and restore points, stack accesses and call records right.
// On the KX family the alignment gaps the edit caused are replayed behind it.
#include <cstdio>
#include <cstring>

#include "CD/cd_executor.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/oc_relayout.h"
#include "OT/update/oc_updat.h"

namespace {
const char kSource[] = "OT/oc_updat_sym";

bool isKx(const OTPassContext& cx) { return (oc_cpumod(cx) & CPUMOD_KX) != 0; }

// Defined: no-type, object, function or entry point, with a section that is
// neither undefined nor common.
bool defined(const OBSymbol* s) {
    uint8_t t = s->type();
    return (t == 0 || t == 1 || t == 2 || t == 14) && s->m_sectionIndex != 0 && s->m_sectionIndex != 0xFFF2;
}

// Sets *modulePos and returns the module it names. When the object file is not found or has no
// module, it reports 8880 and returns null, so a caller tests the result before using it.
const OBModule* moduleOf(CMPosition objFilePos, CMPosition* modulePos) {
    const OBObjectFile* file = OBObjectFileList::at(objFilePos);
    *modulePos = file ? file->m_module : nullptr;
    if (!*modulePos) {
        oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
        return nullptr;
    }
    return OBModuleList::at(*modulePos);
}

// visit(position, symbol) for the module's symbols in list order, up to the
// first symbol of another module.
template <class Visit> void forModule(CMPosition objFilePos, Visit visit) {
    // The visitor returns true to go on and false to end the walk early. m_symbolCount also bounds
    // the walk, and an unreadable symbol ends it just like one of another module. The visitor may
    // change the symbol's value and size, since the order of the list does not depend on them
    // here.
    CMPosition modulePos = nullptr;
    const OBModule* module = moduleOf(objFilePos, &modulePos);
    if (!module) return;
    uint32_t left = module->m_symbolCount;
    for (CMPosition p = module->m_firstSymbol; p && left; p = p->m_next, --left) {
        oc_poll();
        OBSymbol* s = OBSymbolList::at(p);
        if (!s || s->m_module.get() != modulePos) return;
        if (!visit(p, s)) return;
    }
}

// The KX save or restore points of a function after a size change at p.
void movePoints(void* array, uint32_t& count, uint32_t p, uint32_t d, bool shrink) {
    auto* points = static_cast<uint32_t*>(array);
    if (!points) return;
    uint32_t kept = 0;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t v = points[k];
        if (shrink) {
            if (v >= p && v < p + d) continue;
            if (v >= p + d) v -= d;
        } else if (v >= p) {
            v += d;
        }
        points[kept++] = v;
    }
    count = kept;
}

// Here p is an offset in the section piece, as symbol values are, not one from the function's
// start. The save count is a signed byte, so a negative one is taken as zero and written back as
// zero.
void correctPoints(PFUNC_OPT* f, uint32_t p, uint32_t d, bool shrink) {
    if (!f) return;
    uint32_t sv = f->sv_no > 0 ? uint32_t(f->sv_no) : 0;
    movePoints(f->sv_offp, sv, p, d, shrink);
    f->sv_no = int8_t(sv);
    movePoints(f->rc_offp, f->rc_no, p, d, shrink);
}

// The save and recover code of a function of the other families, whose
// offsets count from the function's start.
void correctSaveRecover(PFUNC_OPT* f, uint32_t r, uint32_t d, bool shrink, bool f10, bool f20) {
    auto by = [&](uint32_t v) { return shrink ? v - d : v + d; };
    auto byLen = [&](int8_t v) { return int8_t(shrink ? v - int32_t(d) : v + int32_t(d)); };
    // An edit before the save code moves it, and one inside it changes its length. At exactly its
    // end only a growth with f10 belongs to it: with sv_off 8 and sv_len 12, inserting 4 at 20
    // gives length 16 with f10 and changes nothing without it.
    if (r < f->sv_off) f->sv_off = by(f->sv_off);
    else if (r < f->sv_off + uint32_t(f->sv_len)) f->sv_len = byLen(f->sv_len);
    else if (!shrink && f10 && r == f->sv_off + uint32_t(f->sv_len)) f->sv_len = byLen(f->sv_len);
    auto* rc = static_cast<uint32_t*>(f->rc_offp);
    // The edit lies in front of the recover code, so its places move and its length stays. A count
    // of zero still moves the first entry, because rc_off is taken from it.
    if (r < f->rc_off) {
        if (rc) {
            uint32_t n = f->rc_no ? f->rc_no : 1;
            for (uint32_t k = 0; k < n; ++k) rc[k] = by(rc[k]);
            f->rc_off = rc[0];
        }
        return;
    }
    for (uint32_t k = 0; rc && k < f->rc_no; ++k) {
        // The length is corrected once, at the last entry. The test reads rc_off, which still
        // holds its old value because it is refreshed from rc[0] only after the loop.
        if (k + 1 == f->rc_no) {
            if (r < f->rc_off + uint32_t(f->rc_len)) f->rc_len = byLen(f->rc_len);
            else if (!shrink && f20 && r == f->rc_off + uint32_t(f->rc_len)) f->rc_len = byLen(f->rc_len);
        }
        if (r < rc[k]) rc[k] = by(rc[k]);
    }
    if (rc) f->rc_off = rc[0];
    if (f->rc_no == 0) f->rc_len = byLen(f->rc_len);
}

PFUNC_OPT* functionOf(const OBSymbol* s, const SYM_OPT* o) {
    (void)s;
    // persymp is read as a function record only when SYM_FUNCTION is set; every other symbol gives
    // null, which callers take as "not a function".
    return o && (o->sym_opt_attr & SYM_FUNCTION) ? static_cast<PFUNC_OPT*>(o->persymp) : nullptr;
}
}  // namespace

// Relies on the access list being sorted by rising stkacc_offset: the walk stops at the first
// entry at or behind r, and everything from there on is removed or moved. The offset r counts from
// the function's start.
void oc_adjust_stack(OBSymbol* symbol, uint32_t r, uint16_t shrink, uint32_t d) {
    SYM_OPT* o = oc_getSymOpt_bySymbol(symbol, 1, "oc_adjust_stack");
    PFUNC_OPT* f = functionOf(symbol, o);
    if (!f) return;
    // Holding the address of the link rather than the entry lets the head of the list and an inner
    // entry be unlinked in the same way.
    STKACC** link = reinterpret_cast<STKACC**>(&f->stkacctopp);
    while (*link && (*link)->stkacc_offset < r) {
        oc_poll();
        link = &(*link)->stkacc_nexttblp;
    }
    if (shrink) {
        // r + d - 1 is the last deleted byte. With r = 8 and d = 4 the accesses at 8 to 11 are
        // freed, and one at 12 becomes 8.
        while (*link && (*link)->stkacc_offset <= r + d - 1) {
            oc_poll();
            STKACC* gone = *link;
            *link = gone->stkacc_nexttblp;
            std::free(gone);
        }
        for (STKACC* a = *link; a; a = a->stkacc_nexttblp) a->stkacc_offset -= d;
    } else {
        // An access exactly at r moves too, as the new bytes come in front of it.
        for (STKACC* a = *link; a; a = a->stkacc_nexttblp) a->stkacc_offset += d;
    }
}

// Corrects the call offsets a function keeps for its callees. Both loops go through the whole
// list, so unlike the stack accesses the records need no order.
void oc_Update_Offset_SNI(OBSymbol* symbol, uint32_t r, uint16_t shrink, uint32_t d, uint16_t kind) {
    SYM_OPT* o = oc_getSymOpt_bySymbol(symbol, 1, "oc_Update_Offset_SNI()");
    PFUNC_OPT* f = functionOf(symbol, o);
    auto* own = f ? static_cast<SNI_OWN*>(f->sni_own_p) : nullptr;
    if (!own) return;
    if (kind == CODE_DEL) {
        // The call at the start of the deletion is gone.
        for (SNI_CHILD** link = &own->sni_own_child_p; *link;) {
            oc_poll();
            // The search goes on after a hit, so several records with the same call offset are all
            // removed.
            if ((*link)->sni_child_call_offset == r) {
                SNI_CHILD* gone = *link;
                *link = gone->sni_child_next_p;
                std::free(gone);
            } else {
                link = &(*link)->sni_child_next_p;
            }
        }
    }
    for (SNI_CHILD* c = own->sni_own_child_p; c; c = c->sni_child_next_p) {
        oc_poll();
        // Adding 0u - d is a subtraction in wrapping unsigned arithmetic: 0x20 with d = 4 becomes
        // 0x1C. A record exactly at r keeps its offset.
        if (c->sni_child_call_offset > r) c->sni_child_call_offset += shrink ? 0u - d : d;
    }
}

namespace {
// The trace lines of OC_DUMP 30000 and 30003.
void traceSymbol(const OTPassContext& cx, const char* moment, const OBSectionSub* piece, const OBSymbol* s) {
    const char* name = cx.tables.m_model ? cx.tables.m_model->m_sectionNames.getStringPtr(piece->m_name) : nullptr;
    printf("%ssect[%s],", moment, name ? name : "");
    printf("offset[0x%08x], abs[0x%08x]\n", s->m_value, oc_offset_to_abs(cx, s->m_piece.get(), s->m_value));
}

void traceSymbolRecord(CMPosition p, const OBSymbol* s) {
    printf("  '%s' value[0x%08x] size[0x%08x]", OBSymbolList::nameOf(p), s->m_value, s->m_size);
    if (const PFUNC_OPT* f = functionOf(s, oc_findSymOpt(s)))
        printf(" sv_off[0x%08x] sv_len[%d] sv_no[%d] rc_off[0x%08x] rc_len[%d] rc_no[%u]", f->sv_off, f->sv_len,
               f->sv_no, f->rc_off, f->rc_len, static_cast<unsigned>(f->rc_no));
    printf("\n");
}
}  // namespace

// The first round of the loop applies the edit itself, and on KX each later round applies one of
// its gaps. A round finds the containing function, turns the record into a place p, a size d and a
// direction, checks that the area may be edited, lets the literal constants react, and then
// updates the symbols of the piece.
void oc_update_symoff(const OTPassContext& cx, CMPosition obf, CMPosition piecePos, uint32_t o, const CODCH* record) {
    OCUpdateContext& context = oc_updateContext(cx.tables);
    // Cleared before the parameters are checked, so a call that fails early does not leave the
    // answer of the previous one.
    context.symbolSizeChanged = 0;
    if (!obf || !piecePos || !record) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_update_symoff()");
        return;
    }
    oc_unitsubposchk(obf, piecePos);
    const bool kx = isKx(cx);
    const uint8_t flags = record->chg_flg;
    const GAPINF* gap = kx ? record->chg_gaptblp : nullptr;
    // A working copy: the deletion size may be reduced and later rounds hold a gap, while the
    // caller's record stays as it was.
    CODCH current = *record;
    const bool trace = cd_checkItem("OC_DUMP", 30000), detail = cd_checkItem("OC_DUMP", 30003);
    const bool changes = cd_checkItem("OC_DUMP", 30031);
    for (bool first = true;; first = false) {
        const CODCH* c = &current;
        uint16_t kind = oc_codetbl_check(c);
        // The function that holds the edit.
        forModule(obf, [&](CMPosition p, const OBSymbol* s) {
            if (!defined(s) || s->m_piece.get() != piecePos) return true;
            if (!oc_getSymOpt_bySymbol(s, 0, "oc_update_symoff()")) return true;
            // With COD_FUNCL the edit belongs to the function that ends there, otherwise to the
            // one that starts there. For a function at 0x100 of size 0x20, offset 0x120 is inside
            // and 0x100 outside with the flag, and the reverse without it.
            bool holds = (c->chg_flg & COD_FUNCL) ? s->m_value < o && o <= s->m_value + s->m_size
                                                  : s->m_value <= o && o < s->m_value + s->m_size;
            if (!holds) return true;
            context.containingFunction = p;
            return false;
        });
        // The containing function is already noted at this point; no symbol moves, and the gaps
        // are not replayed.
        if (kind == CODE_CHG_EQ) return;
        // A deletion whose first gaps are opened filler leaves that much of
        // the deleted room in place.
        if (kx && first && kind == CODE_DEL) {
            uint32_t opened = 0;
            while (gap && gap->Gap_update == GAP_ADD) {
                opened += uint32_t(int32_t(gap->Gap_Size));
                gap = gap->gap_next;
            }
            // A deletion of 8 with 2 bytes of opened filler acts as a deletion of 6; with 8 or
            // more opened, nothing moves. The gaps counted here are passed over, so they are not
            // replayed as insertions later.
            if (opened >= current.chg_old_sz) return;
            current.chg_old_sz -= opened;
        }
        uint32_t p = o, d = 0;
        const bool shrink = oc_codetbl_range(kind, &p, &d, c) == 1;
        const bool f10 = (c->chg_flg & COD_LABEL) || kind == CODE_CHG_ADD;
        const bool f20 = (c->chg_flg & COD_FUNCL) || kind == CODE_CHG_ADD;
        // Must come before q is formed, since p - 1 would wrap round at zero.
        if (f20 && p == 0) {
            oc_internal("8930", kSource, __LINE__, "Wrong Symbol Infomation(Size ZERO)", "oc_update_symoff()");
            return;
        }
        // q is the byte that decides which symbol is hit. Inserting at 0x120 behind a symbol at
        // 0x100 of size 0x20 gives q = 0x11F with f20, its last byte, so it grows; without f20, q
        // = 0x120 and it stays as it is.
        const uint32_t q = f20 ? p - 1 : p;
        const MDL_OPT* module = oc_getMdlOpt(OBObjectFileList::at(obf));
        if (!module || !(module->mdl_inf & MDL_IOPINC)) {
            oc_internal("8996", kSource, __LINE__, "Illegal Infomation(pOptMdl is NULL or Not MDL_IOPINC)",
                        "oc_update_symoff()");
            return;
        }
        OBSectionSub* piece = SUB_AT(piecePos);
        const SCT_SUB_OPT* owner = oc_getSymOpt_bySubOffset(cx.tables, obf, piece, p, 1, "oc_update_symoff");
        if (owner && (owner->sub_opt_inf & SUBINF_ABSOLUTE_ACCESS)) {
            oc_internal("8996", kSource, __LINE__, "This Symbol is Absolute Area", "oc_update_symoff()");
            return;
        }
        if (!kx && owner && (owner->sub_opt_inf & SUBINF_FORBID)) {
            oc_internal("8983", kSource, __LINE__, "This Symbol is Forbid Area", "oc_update_symoff()");
            return;
        }
        // The literal constants record their addresses before the symbols
        // move; a deletion between a symbol and its place is applied now.
        OCConstantEdit& edit = context.literalConstantEdit;
        edit = OCConstantEdit{piecePos, p, oc_offset_to_abs(cx, piecePos, p), d, kind, c->chg_flg, record};
        oc_update_lc1(cx);
        if (detail)
            printf("EDIT : kind[%d] offset[0x%08x] size[0x%08x] %s\n", kind, p, d, shrink ? "shrink" : "grow");
        // One symbol brought into agreement with the edit.
        auto update = [&](OBSymbol* s) {
            uint32_t amount = d;
            uint16_t direction = shrink ? 1 : 0;
            // The amount and direction can be altered for this one symbol, and a result of 1
            // leaves it alone. They affect only its value; its size and the function's records
            // follow d and shrink.
            if (oc_or_al_shift(owner, c->chg_ob_off, s->m_value, &amount, &direction) == 1) return;
            auto moved = [&](uint32_t v) { return direction == 1 ? v - amount : v + amount; };
            const uint32_t v = s->m_value, size = s->m_size;
            SYM_OPT* so = oc_getSymOpt_bySymbol(s, 0, "oc_update_symoff()");
            PFUNC_OPT* f = functionOf(s, so);
            const bool fn = f != nullptr;
            const bool at = p == v;
            // A symbol without size cannot hold an edit, so it only moves or stays. The doubtful
            // case is an edit exactly at its place, which the flags and the kind of symbol decide.
            if (size == 0) {
                bool move = false;
                if (kx) {
                    move = p < v || (at && ((!shrink && !f10 && !f20) || (!fn && f10) || (fn && f20)));
                } else {
                    uint32_t o0 = record->chg_ob_off;
                    move = o0 < v || (o0 == v && !(record->chg_rg_flg & RG_SAVE) &&
                                      (record->chg_rg_flg & RG_RECOVER) && fn);
                }
                if (move) s->m_value = moved(v);
                if (kx && fn) correctPoints(f, p, d, shrink);
                return;
            }
            if (v + size - 1 < q) return;  // ends before the edit
            // The last byte touched. A deletion of 8 at 0x10 ends at 0x17, so a symbol at 0x18
            // lies wholly behind it and moves to 0x10 with its size kept.
            uint32_t last = shrink ? q + d - 1 : q;
            if (last < v) {
                s->m_value = moved(v);
                // KX points are offsets in the piece and must move along with the function. The
                // save and recover offsets of the other families count from its start and stay
                // valid.
                if (kx && fn) correctPoints(f, p, d, shrink);
                return;
            }
            // Keeps the unsigned size from wrapping below zero when the deletion is larger than
            // the symbol.
            if (shrink && kx && d > size) {
                s->m_size = 0;
            } else {
                s->m_size = shrink ? size - d : size + d;
                context.symbolSizeChanged = 1;
            }
            if (fn) {
                // Stack accesses and call records take this offset from the function's start,
                // while the KX points take p itself.
                const uint32_t r = p - v;
                if (kx) {
                    if (so->sym_opt_inf & SYM_STACK_ACC) oc_adjust_stack(s, r, shrink, d);
                    oc_Update_Offset_SNI(s, r, shrink, d, kind);
                    correctPoints(f, p, d, shrink);
                } else {
                    correctSaveRecover(f, r, d, shrink, f10, f20);
                    if (so->sym_opt_inf & SYM_STACK_ACC) oc_adjust_stack(s, r, shrink, d);
                    oc_Update_Offset_SNI(s, r, shrink, d, kind);
                }
            }
        };
        forModule(obf, [&](CMPosition sp, OBSymbol* s) {
            if (!defined(s) || s->m_piece.get() != piecePos || (s->m_status & 0x08)) return true;
            // Kept from before the update so that the change trace can compare and print both
            // states.
            const uint32_t value = s->m_value, size = s->m_size;
            if (trace) traceSymbol(cx, "SYMBOL BEFORE ==== ", piece, s);
            if (detail) traceSymbolRecord(sp, s);
            update(s);
            if (trace) traceSymbol(cx, "SYMBOL AFTER  ======== ", piece, s);
            if (changes && (s->m_value != value || s->m_size != size))
                printf("Symbol_Changed:'%s' value[0x%08x]->[0x%08x] size[0x%08x]->[0x%08x]\n", OBSymbolList::nameOf(sp),
                       value, s->m_value, size, s->m_size);
            return true;
        });
        // The gaps of the edit, each as an edit of its own.
        if (!gap || !oc_GetGapCode(obf, piecePos, &o, &current, gap)) break;
        // A gap that adds bytes takes over the edit's label and function-end flags, so at a
        // boundary it counts to the same symbol as the edit did.
        if (current.chg_flg & COD_ADD) current.chg_flg |= flags & (COD_LABEL | COD_FUNCL);
        gap = gap->gap_next;
    }
    if (cd_checkItem("OC_DUMP", 30031)) printf("Symbol_Updated!\n");
}
