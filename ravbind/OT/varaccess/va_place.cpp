// Placement of the variable-access candidates in the free areas: greedy and
// first fit in list order, so the most used variables take the space first.
// An 8-bit candidate gets its own address; of a 16-bit area only the first
// entry gets one, the others follow in the section made for the area.
#include <cstdlib>

#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_check.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_inopt.h"
#include "OT/setup/oc_serch.h"
#include "OT/varaccess/va_acopt.h"

namespace {

const char kSource[] = "OT/va_acopt";

// The size of the entry's variable; 8878 for an entry without a symbol.
bool sizeOf(const REFCNT* e, uint32_t& size) {
    const OBSymbol* s = OBSymbolList::at(e->ref_symtbl_posp);
    if (!s) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return false;
    }
    size = s->m_size;
    return true;
}

// Gives null when the variable has no optimizer record, so two entries without one compare as
// belonging to the same file. The caller string is handed to the lookup as a tag.
CMPosition fileOf(const REFCNT* e, const char* caller) {
    const SYM_OPT* o = oc_getSymOpt_bySymPos(e->ref_symtbl_posp, 1, caller);
    return o ? o->objfil_posp : nullptr;
}

// Rounds up to an even number: 5 gives 6, and 6 stays 6. va_set_abs16 charges this amount to an
// area, so what follows an odd-sized variable starts on an even offset.
uint32_t even(uint32_t n) { return (n + 1) & ~1u; }

// The 8-bit window's first address: the top page of the space, or sbr on VNQ.
bool byteWindow(const OTPassContext& cx, uint32_t& base) {
    if (cx.globals.m_cpuMode & 0x800) {
        OCMapSettings s = oc_mapSettings(cx);
        // With sbrUser set there is no window to offer, and va_mk_abs8_area then returns an empty
        // list.
        if (s.sbrUser) return false;
        base = s.sbr;
        return true;
    }
    // The last 256 bytes of a space of 16, 20, 24, 28 or 32 address bits: 0xFF00 + 0xFF is 0xFFFF.
    // An index past the table falls back to the first row instead of reading beyond it.
    static const uint32_t kBase[5] = {0xFF00u, 0xFFF00u, 0xFFFF00u, 0xFFFFF00u, 0xFFFFFF00u};
    uint32_t index = oc_mem_check(cx.globals.m_spaceLimit);
    base = index < 5 ? kBase[index] : kBase[0];
    return true;
}

}  // namespace

VACandidateLists& va_lists(const OTPassContext& cx) { return cx.varAccess; }
// Hands back the list head by reference, so the placement loops can unlink the first entry through
// the same pointer-to-link step as a later one. Kind 1 selects ROM, another value RAM.
REFCNT*& va_list8(const OTPassContext& cx, int kind) { return kind == 1 ? cx.varAccess.rom8 : cx.varAccess.ram8; }
REFCNT*& va_list16(const OTPassContext& cx, int kind) { return kind == 1 ? cx.varAccess.rom16 : cx.varAccess.ram16; }

// The link is read before the entry is freed. Entries go back through std::free, so they must come
// from the malloc family, not from new.
void va_free_refcnt(REFCNT* chain) {
    while (chain) {
        REFCNT* next = chain->ref_nexttblp;
        std::free(chain);
        chain = next;
    }
}

// Releases the entries hung on an area together with the area, so a placed REFCNT must not be used
// once its area list is gone. Entries still in the candidate lists are not touched.
void va_free_assinf(ASSINF2* list) {
    while (list) {
        ASSINF2* next = list->ass2_nxasstp;
        va_free_refcnt(list->ass2_reftblp);
        std::free(list);
        list = next;
    }
}

// Compares the object file of e with that of its list neighbour: 0xFFFF for no neighbour, 1 for
// the same file, 0 for another. It reads e's own link, so va_set_abs8 has to call it before
// unlinking e.
uint16_t va_nxabs8_chk(const REFCNT* e) {
    if (!e->ref_nexttblp) return 0xFFFF;
    CMPosition next = fileOf(e->ref_nexttblp, "va_nxabs8_chk-1");
    return next == fileOf(e, "va_nxabs8_chk-2") ? 1 : 0;
}

// Copies the parts of the free areas that overlap the 8-bit window into a new list, which the
// caller owns; the source list stays as it is. With the window 0xFF00 to 0xFFFF, an area 0xFE00 to
// 0xFF7F becomes 0xFF00 to 0xFF7F with size 0x80.
ASSINF2* va_mk_abs8_area(const OTPassContext& cx, int kind) {
    uint32_t base = 0;
    if (!byteWindow(cx, base)) return nullptr;
    // Held in 64 bits, because a window starting above 0xFFFFFF00 would wrap to a small end
    // address and the overlap test would drop areas that belong to it.
    uint64_t top = uint64_t{base} + 0xFF;
    ASSINF2* head = nullptr;
    ASSINF2** tail = &head;
    for (const ASSINF2* a = kind == 1 ? oc_constAreaList(cx.tables) : oc_varAreaList(cx.tables); a; a = a->ass2_nxasstp) {
        oc_poll();
        if (a->ass2_endadr < base || a->ass2_stadr > top) continue;
        auto* n = oc_make<ASSINF2>();
        // On a failed allocation the areas made so far are still returned. The loop does not set a
        // new node's link or entry list, so it relies on oc_make delivering them as null.
        if (!n) break;
        n->ass2_stadr = a->ass2_stadr > base ? a->ass2_stadr : base;
        n->ass2_endadr = a->ass2_endadr < top ? a->ass2_endadr : static_cast<uint32_t>(top);
        n->ass2_size = n->ass2_endadr - n->ass2_stadr + 1;
        *tail = n;
        tail = &n->ass2_nxasstp;
    }
    return head;
}

// Moves entries from the candidate list to the areas: a placed entry leaves the list and hangs on
// ass2_reftblp in address order. While an area is being filled, ass2_size holds the bytes still
// free in it.
void va_set_abs8(const OTPassContext& cx, ASSINF2* areas, int kind) {
    REFCNT*& list = va_list8(cx, kind);
    for (ASSINF2* a = areas; a && list; a = a->ass2_nxasstp) {
        oc_poll();
        REFCNT** link = &list;
        REFCNT* prev = nullptr;
        uint32_t occupied = 0;
        while (a->ass2_size > 0 && *link) {
            oc_poll();
            REFCNT* e = *link;
            uint32_t size = 0;
            if (!sizeOf(e, size)) return;
            // An entry too large for what is left stays in the list for a later area, and smaller
            // ones behind it still get their chance here.
            if (size > a->ass2_size) {
                link = &e->ref_nexttblp;
                continue;
            }
            if (!prev) {
                e->ref_stadr = a->ass2_stadr;
                e->ref_st_flag = 1;
                a->ass2_reftblp = e;
            } else {
                prev->ref_nexttblp = e;
                // At this point occupied still belongs to the previous entry, including its
                // padding byte; it is overwritten for e only after this address is set.
                e->ref_stadr = prev->ref_stadr + occupied;
            }
            e->ref_sctinf = static_cast<uint8_t>((e->ref_sctinf & 0xF2) | REF_ABS8);
            occupied = size;
            // The next object file's variables, and what follows the last one, start even.
            bool endsEven = ((e->ref_stadr + size - 1) & 1) == 0;
            // An entry of size 1 at 0xFF00 ends on an even address. If the next candidate is from
            // another file or there is none, occupied becomes 2 and the following address is
            // 0xFF02; a neighbour of the same file goes to 0xFF01. Without room for the extra byte
            // the padding is dropped.
            if (endsEven && va_nxabs8_chk(e) != 1 && occupied + 1 <= a->ass2_size) ++occupied;
            *link = e->ref_nexttblp;
            e->ref_nexttblp = nullptr;
            prev = e;
            a->ass2_size -= occupied;
        }
        // Splits the unused tail off as an area of its own. For 0xFF00 to 0xFF7F with 0x30 bytes
        // used, ass2_size is 0x50, so the rest starts at 0xFF7F - 0x50 + 1 = 0xFF30 and the filled
        // area shrinks to 0xFF00 to 0xFF2F.
        if (a->ass2_size >= 2 && a->ass2_reftblp) {
            auto* rest = oc_make<ASSINF2>();
            if (!rest) return;
            rest->ass2_endadr = a->ass2_endadr;
            rest->ass2_stadr = a->ass2_endadr - a->ass2_size + 1;
            rest->ass2_size = rest->ass2_endadr - rest->ass2_stadr + 1;
            rest->ass2_nxasstp = a->ass2_nxasstp;
            a->ass2_nxasstp = rest;
            a->ass2_endadr = rest->ass2_stadr - 1;
            a->ass2_size = a->ass2_endadr - a->ass2_stadr + 1;
            // Stepping onto the tail makes the loop go on behind it. Trying it again would gain
            // nothing, since the remaining candidates were already found too large for this area.
            a = rest;  // the free tail waits for a later placement
        }
    }
    // What was rewritten in place and found no slot here stays where it is.
    for (REFCNT** link = &list; *link;) {
        oc_poll();
        REFCNT* e = *link;
        const SYM_OPT* o = oc_getSymOpt_bySymPos(e->ref_symtbl_posp, 1, "va_set_abs8-1");
        // va_set_abs16 also draws on this list, so an entry left here could still be moved to a
        // 16-bit area.
        if (o && (o->sym_opt_forbid & SYM_ACCS_OPT)) {
            *link = e->ref_nexttblp;
            std::free(e);
        } else {
            link = &e->ref_nexttblp;
        }
    }
}

// Merges the 8-bit leftovers and the 16-bit candidates into the empty areas and tells whether at
// least one entry was placed. Both lists are walked anew for each area, so an entry skipped for
// its size is tried again in the next one.
bool va_set_abs16(const OTPassContext& cx, ASSINF2* areas, int kind) {
    REFCNT*& list8 = va_list8(cx, kind);
    REFCNT*& list16 = va_list16(cx, kind);
    bool placed = false;
    for (ASSINF2* a = areas; a; a = a->ass2_nxasstp) {
        oc_poll();
        // An area that already carries entries, such as one filled by va_set_abs8, is left alone;
        // a split-off tail has no entries and can be used.
        if (a->ass2_reftblp) continue;
        REFCNT** link8 = &list8;
        REFCNT** link16 = &list16;
        REFCNT* last = nullptr;
        while ((*link8 || *link16) && a->ass2_size > 0) {
            oc_poll();
            REFCNT* e8 = *link8;
            REFCNT* e16 = *link16;
            bool from8;
            // With both lists at hand, an entry counted from the profile (ref_type 1) beats one
            // that is not, whatever their counts. Between equals the higher count wins, and a tie
            // goes to the 8-bit list.
            if (!e8 || !e16) from8 = e8 != nullptr;
            else if (e8->ref_type != e16->ref_type) from8 = e8->ref_type == 1;
            else from8 = e8->ref_symcnt >= e16->ref_symcnt;
            REFCNT* e = from8 ? e8 : e16;
            REFCNT* partner = nullptr;
            uint32_t size = 0;
            if (!sizeOf(e, size)) return placed;
            uint32_t need = even(size);
            if (need > a->ass2_size) {
                (from8 ? link8 : link16) = &e->ref_nexttblp;
                continue;
            }
            if (from8) {
                *link8 = e->ref_nexttblp;
                if (size & 1) {
                    // An odd-sized variable shares its even pair with one of its object file.
                    CMPosition file = fileOf(e, "va_set_abs16-1");
                    // The search starts behind e, which is already unlinked. For sizes 3 and 5 the
                    // pair needs 8 bytes, where padding them singly would take 4 + 6 = 10. If no
                    // partner fits, need keeps the padded size.
                    for (REFCNT** f = link8; *f; f = &(*f)->ref_nexttblp) {
                        oc_poll();
                        uint32_t fsize = 0;
                        if (!sizeOf(*f, fsize)) return placed;
                        if (!(fsize & 1) || size + fsize > a->ass2_size) continue;
                        if (fileOf(*f, "va_set_abs16-2") != file) continue;
                        partner = *f;
                        *f = partner->ref_nexttblp;
                        need = size + fsize;
                        break;
                    }
                }
            } else {
                *link16 = e->ref_nexttblp;
            }
            // The partner follows e directly, so the two odd sizes add up to an even end. The
            // links are cut first, because both entries still point into the candidate list.
            for (REFCNT* r : {e, partner}) {
                if (!r) continue;
                r->ref_sctinf = static_cast<uint8_t>((r->ref_sctinf & 0xF4) | REF_ABS16);
                r->ref_nexttblp = nullptr;
                if (!last) {
                    r->ref_st_flag = 1;
                    r->ref_stadr = a->ass2_stadr;
                    a->ass2_reftblp = r;
                } else {
                    last->ref_nexttblp = r;
                }
                last = r;
            }
            placed = true;
            // Unlike va_set_abs8, this leaves the area's start and end as they were; ass2_size
            // ends up as the unused remainder.
            a->ass2_size -= need;
        }
    }
    return placed;
}

// Gives 2 for an address in the low or high range that a sign-extended 16-bit address reaches,
// otherwise 0. With spaceLimit 0xFFFFFF, upper is 0xFF8000, so 0xFF9000 gives 2 and 0x9000 gives
// 0.
int va_area16_kind(uint32_t a, const OCMapSettings& s) {
    if (oc_mem_check(s.spaceLimit) == 0) return 0;
    uint32_t upper = s.spaceLimit - 0x7FFFu;
    if ((a >= upper && a < s.spaceLimit) || a < 0x7FFF) return 2;
    return 0;
}

// The 8-bit window is tested first, so an address that lies in both ranges reports 1. A caller
// that needs to know about 16-bit reach has to ask va_area16_kind, as va_prg_chg does.
int va_area_kind(uint32_t a, const OCMapSettings& s) {
    if (s.cpuMode & 0x800) {
        if (!s.sbrUser && a >= s.sbr && uint64_t{a} <= uint64_t{s.sbr} + 0xFF) return 1;
    } else {
        uint32_t base = s.spaceLimit & ~0xFFu;
        if (a >= base && uint64_t{a} <= uint64_t{base} + 0xFF) return 1;
    }
    return va_area16_kind(a, s);
}

// Answers true without a test when the sbr window is not in use; otherwise the window's first
// address decides.
bool va_sbr_in_abs16(const OCMapSettings& s) {
    if (!(s.cpuMode & 0x800) || s.sbrUser) return true;
    return va_area16_kind(s.sbr, s) == 2;
}

int va_area_kind(const OTPassContext& cx, uint32_t a) { return va_area_kind(a, oc_mapSettings(cx)); }
int va_area16_kind(const OTPassContext& cx, uint32_t a) { return va_area16_kind(a, oc_mapSettings(cx)); }
bool va_sbr_in_abs16(const OTPassContext& cx) { return va_sbr_in_abs16(oc_mapSettings(cx)); }

// Odd numbers are ROM lists and even ones RAM; adding 4 to a plain list's number gives its profile
// list. For another number the caller gets a shared dummy, cleared on each such call so that an
// earlier write cannot show through.
REFCNT*& va_refList(const OTPassContext& cx, int k) {
    static REFCNT* none = nullptr;
    switch (k) {
    case 1: return cx.varAccess.rom8;
    case 2: return cx.varAccess.ram8;
    case 3: return cx.varAccess.rom16;
    case 4: return cx.varAccess.ram16;
    case 5: return cx.varAccess.rom8Profile;
    case 6: return cx.varAccess.ram8Profile;
    case 7: return cx.varAccess.rom16Profile;
    case 8: return cx.varAccess.ram16Profile;
    default: none = nullptr; return none;
    }
}

void va_make_tbl(const OTPassContext& cx, REFCNT* e, int k) {
    if (k < 1 || k > 8) {
        oc_internal("8303", kSource, __LINE__, "kind_flg(PROFILE ON/OFF,ABS16/8,RAM/ROM) is not Correct", "va_make_tbl");
        return;
    }
    REFCNT** link = &va_refList(cx, k);
    // Keeps the list in descending count. The >= puts a newcomer behind its equals: a 5 added to
    // 9, 5, 3 lands between 5 and 3, so ties stay in symbol order.
    while (*link && (*link)->ref_symcnt >= e->ref_symcnt) {
        oc_poll();
        link = &(*link)->ref_nexttblp;
    }
    e->ref_nexttblp = *link;
    *link = e;
}

// Appends b without sorting and without copying. The two chains must be distinct, or the result
// would be a loop.
REFCNT* va_join_tbl(REFCNT* a, REFCNT* b) {
    if (!a) return b;
    if (!b) return a;
    REFCNT* last = a;
    while (last->ref_nexttblp) {
        oc_poll();
        last = last->ref_nexttblp;
    }
    last->ref_nexttblp = b;
    return a;
}

// Decides whether a variable may be a candidate; mode 1 adds the tests for moving it. Missing link
// data is reported through oc_internal, while a variable that is merely unsuitable is turned down
// silently.
bool va_sym_sel(const OTPassContext& cx, CMPosition p, int mode) {
    if (!p) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return false;
    }
    const OBSymbol* s = OBSymbolList::at(p);
    if (!s || oc_CheckSymbolAt(p, 0x80) || s->type() != STT_OBJECT) return false;
    const SYM_OPT* o = oc_getSymOpt_bySymPos(p, 0, "va_sym_sel-1");
    if (!o) return false;
    const auto* v = static_cast<const PVARI_OPT*>(o->persymp);
    if (!v) {
        oc_internal("8318", kSource, __LINE__, "sym_opt_persymp is NULL", "va_sym_sel");
        return false;
    }
    if (!oc_CheckSymbolAt(p, 0x200) || !(o->sym_opt_attr & SYM_VARIABLE)) return false;
    if (v->abs8_cnt == 0 && v->sabs_cnt == 0) return false;
    if (!(o->sym_opt_sizeinf & (SYM_CHAR | SYM_SHORT | SYM_LONG | SYM_FLOAT))) return false;
    if (o->sym_opt_forbid & (SYM_LOCAT_ABS8 | SYM_VAR_FORBID)) return false;
    // A variable whose access is already optimized stays eligible only if it has 8-bit accesses
    // left to gain and the sbr window, where one is used, lies in 16-bit reach.
    if ((o->sym_opt_forbid & SYM_ACCS_OPT) && (!va_sbr_in_abs16(cx) || v->abs8_cnt == 0)) return false;
    if (mode == 1 && (o->overlayno != 0 || o->fsymbol == 1)) return false;
    CMPosition modulePos = s->m_module.get();
    if (!modulePos) {
        oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
        return false;
    }
    const OBModule* module = OBModuleList::at(modulePos);
    if (!module || oc_CheckMdl(module, 1)) return false;
    if (!o->objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return false;
    }
    const OBObjectFile* file = OBObjectFileList::at(o->objfil_posp);
    if (!file || oc_CheckObf(file, 1)) return false;
    const MDL_OPT* m = oc_getMdlOpt(file);
    if (!m || (m->mdl_inf & MDL_DEL_ON) || !(m->mdl_inf & OBJ_C) || !(m->mdl_inf & MDL_IOPINC)) return false;
    if (m->mdl_optflg & 0x4) return false;
    CMPosition piecePos = s->m_piece.get();
    if (!piecePos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return false;
    }
    const OBSectionSub* piece = OBSectionSubList::at(piecePos);
    if (!piece || oc_CheckSub(piece, 0x0F)) return false;
    const SCT_SUB_OPT* r = oc_getSymOpt_bySubOffset(cx.tables, nullptr, piece, s->m_value, 0, "va_sym_sel-2");
    if (!r || (r->sub_opt_inf & SUBINF_DELETED) || !(r->sub_opt_inf & SUBINF_COMPILER)) return false;
    const uint16_t kind = r->sub_opt_sctinf & 0x0F;
    if (mode == 1) {
        if (kind == 3 || kind == 2 || kind == 13) return false;
        if ((kind == 4 || (o->sym_opt_attr2 & SYM_PRG_ABS16)) && !va_sbr_in_abs16(cx)) return false;
    }
    if (!(r->sub_opt_sctinf & 0x7000)) return false;
    if (piece->m_romLink == 0xFFFFFFFEu) return false;
    if (r->sub_opt_inf & SUBINF_ABSOLUTE_ACCESS) return false;
    if (mode == 1) {
        if (r->sub_opt_inf & SUBINF_FORBID) return false;
        const SCT_SUB_OPT* own =
            oc_getSymOpt_bySubOffset(cx.tables, o->objfil_posp, piece, s->m_value, 0, "va_sym_sel-3");
        if (own && oc_check_entry(cx, own, s->m_value)) return false;
        // A relocation found for the variable's own offset rules out moving it.
        if (oc_search_reltbl(cx, o->objfil_posp, piecePos, s->m_value) != OC_NOREL) return false;
    }
    return true;
}

// Builds the sorted candidate lists that the placement functions consume. The heads are simply set
// to null, so entries of an earlier run must have been freed or handed on before this call.
void va_mkreftbl(const OTPassContext& cx) {
    for (int k = 1; k <= 8; ++k) va_refList(cx, k) = nullptr;
    cx.varAccess.count8Rom = cx.varAccess.count8Ram = 0;
    const OBLinkModel* model = cx.tables.m_model;
    const OBRelocationList* relocations = cx.tables.m_relocations;
    if (!model) return;
    const bool profileLoaded = cx.globals.m_profileLoaded == 1;
    uint32_t cursor = UINT32_MAX;  // the first relocation of the piece last scanned
    for (CMPosition p = model->m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        if (!va_sym_sel(cx, p, 1)) continue;
        const OBSymbol* s = OBSymbolList::at(p);
        const SYM_OPT* o = oc_getSymOpt_bySymPos(p, 1, "va_mkreftbl-1");
        CMPosition piecePos = s->m_piece.get();
        const SCT_SUB_OPT* r = o ? oc_getSymOpt_bySubOffset(cx.tables, nullptr, OBSectionSubList::at(piecePos),
                                                            s->m_value, 1, "va_mkreftbl-2")
                                 : nullptr;
        if (!r) return;
        const auto* v = static_cast<const PVARI_OPT*>(o->persymp);
        const bool initialised = (r->sub_opt_sctinf & 0x6000) != 0;
        if (initialised && relocations) {
            // A relocation inside an aggregate's initial bytes keeps it where it is.
            uint32_t n = relocations->getCount();
            // Symbols of the same piece reuse the remembered start; for another piece the scan
            // begins at 0 again.
            uint32_t i = cursor < n && relocations->get(cursor).piece() == piecePos ? cursor : 0;
            bool skip = false, first = true;
            for (; i < n; ++i) {
                oc_poll();
                OBRelocation q = relocations->get(i);
                if (q.piece() != piecePos || q.termCount() == 0) continue;
                if (first) {
                    cursor = i;
                    first = false;
                }
                uint32_t at = q.term(0).m_offset;
                // The first relocation at or behind the variable decides, which relies on
                // ascending offsets within a piece. For an array at 0x10 with size 8, one at 0x0C
                // is passed over and one at 0x14 lies below 0x18, so the array is skipped.
                if (at < s->m_value) continue;
                skip = uint64_t{at} < uint64_t{s->m_value} + s->m_size &&
                       (o->sym_opt_sizeinf & (SYM_ARRY | SYM_STRUCT | SYM_UNION));
                break;
            }
            if (skip) continue;
        }
        uint32_t c8 = v->abs8_cnt, c16 = v->sabs_cnt;
        bool profile = false;
        // Profile counts replace both static counts together, even if one of them is 0, so the two
        // sources are not mixed in one entry.
        if (profileLoaded && (v->pro8_cnt || v->spro_cnt)) {
            c8 = v->pro8_cnt;
            c16 = v->spro_cnt;
            profile = true;
        }
        int k = 0;
        if (c8 && (o->sym_opt_sizeinf & SYM_CHAR)) {
            if (initialised) {
                k = 1;
                ++cx.varAccess.count8Rom;
            } else if (r->sub_opt_sctinf & 0x1000) {
                k = 2;
                ++cx.varAccess.count8Ram;
            }
        }
        if (k == 0) {
            if (c8 == 0 && c16 == 0) continue;
            if (initialised) k = 3;
            else if (r->sub_opt_sctinf & 0x1000) k = 4;
            else continue;
        }
        auto* e = oc_make<REFCNT>();
        if (!e) return;
        e->ref_symtbl_posp = p;
        // The 8-bit lists are ranked by the same count as the 16-bit ones, which makes the
        // comparison in va_set_abs16 meaningful.
        e->ref_symcnt = c16;
        // Moves the top four bits of the section word into the high half of a byte, so 0x1000
        // becomes 0x10. The placement masks 0xF2 and 0xF4 preserve that half.
        uint8_t cls = static_cast<uint8_t>((r->sub_opt_sctinf >> 8) & 0xF0);
        if (cls & REF_DSECT) cls = static_cast<uint8_t>((cls & ~REF_DSECT) | REF_CSECT);
        e->ref_sctinf = cls;
        e->ref_type = profile ? 1 : 0;
        va_make_tbl(cx, e, profile ? k + 4 : k);
    }
    // Profile entries go ahead of the others regardless of count. The profile heads still point
    // into the joined chains afterwards, so a chain must be freed through one head alone.
    cx.varAccess.rom8 = va_join_tbl(cx.varAccess.rom8Profile, cx.varAccess.rom8);
    cx.varAccess.ram8 = va_join_tbl(cx.varAccess.ram8Profile, cx.varAccess.ram8);
    cx.varAccess.rom16 = va_join_tbl(cx.varAccess.rom16Profile, cx.varAccess.rom16);
    cx.varAccess.ram16 = va_join_tbl(cx.varAccess.ram16Profile, cx.varAccess.ram16);
}
