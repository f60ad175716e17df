// The KX instruction records follow an edit of their object piece: a literal
// entry, literal load or branch inside deleted code is marked deleted (unless
// the update itself made it), one behind the edit moves by the size change,
// and a PC-relative branch whose span the edit changed gets the field that
// still reaches its target.  The fields are only recomputed here; writing them
// into the code and checking them against their reach is the displacement
// passes' work.
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/oc_serch.h"
#include "OT/oc_updat.h"

namespace {
const char kSource[] = "OT/oc_updat";

struct Frame {
    SCT_SUB_OPT* owner = nullptr;
    uint32_t base = 0;
    uint16_t kind = CODE_NONE;
    bool shrinking = false;
    uint32_t p = 0, d = 0;
};

// The object piece of the edit and the edit's size change; false when
// nothing moves.
bool frameOf(CMPosition f, CMPosition q, uint32_t o, const CODCH* c, const char* code, const char* reason,
             const char* caller, Frame& frame) {
    if (!f || !q || !c) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", caller);
        return false;
    }
    frame.owner = oc_getSymOpt_bySubPos(f, q, o, 1, caller);
    if (!frame.owner) return false;
    if (frame.owner->sub_opt_inf & SUBINF_ABSOLUTE_ACCESS) {
        oc_internal(code, kSource, __LINE__, reason, caller);
        return false;
    }
    const OBObjectSectionSub* piece = oc_getObObSub(frame.owner, caller);
    frame.base = piece ? piece->m_offset : 0;
    frame.kind = oc_codetbl_check(c);
    if (frame.kind == CODE_CHG_EQ || frame.kind == CODE_NONE) return false;
    frame.p = o;
    frame.shrinking = oc_codetbl_range(frame.kind, &frame.p, &frame.d, c) == 1;
    return true;
}

// Moves the object offset of a kind record at section offset at; false when
// the record lies in the deleted code (its offset record is then deleted).
bool moveRecord(const Frame& frame, OFFINF_KX* r, uint32_t& objectOffset) {
    uint32_t at = frame.base + objectOffset;
    if (at < frame.p) return true;
    if (frame.shrinking) {
        if (at <= frame.p + frame.d - 1) {
            if (!(r->off_inf & OFF_MAKE_ON)) r->off_inf |= DEL_ON;
            return false;
        }
        objectOffset -= frame.d;
    } else {
        objectOffset += frame.d;
    }
    return true;
}

template <class Kind, class Offset>
void moveKind(CMPosition f, CMPosition q, uint32_t o, const CODCH* c, uint16_t instKind, const char* code,
              const char* caller, Offset offsetOf) {
    Frame frame;
    if (!frameOf(f, q, o, c, code, "This SCT_SUB_OPT is Absolute Area", caller, frame)) return;
    for (OFFINF_KX* r = frame.owner->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        if ((r->off_inf & DEL_ON) || !(r->off_inst_kind & instKind) || !r->off_infptr) continue;
        moveRecord(frame, r, offsetOf(static_cast<Kind*>(r->off_infptr)));
    }
}
}  // namespace

OCUpdateContext& oc_updateContext() {
    static OCUpdateContext context;
    return context;
}

void oc_update_litr(CMPosition f, CMPosition q, uint32_t o, const CODCH* c) {
    moveKind<LITRINF>(f, q, o, c, INST_LITR, "1705", "oc_update_litr",
                      [](LITRINF* l) -> uint32_t& { return l->litr_secoffset; });
}

void oc_update_mov(CMPosition f, CMPosition q, uint32_t o, const CODCH* c) {
    moveKind<MOVINF>(f, q, o, c, INST_MOV, "1704", "oc_update_mov",
                     [](MOVINF* m) -> uint32_t& { return m->mov_secoffset; });
}

void oc_update_jsr(CMPosition f, CMPosition q, uint32_t o, const CODCH* c) {
    Frame frame;
    if (!frameOf(f, q, o, c, "1703", "This Symbol is Absolute Area", "oc_update_jsr", frame)) return;
    const bool first = oc_updateContext().insertAtSymbolStart != 0;
    const uint32_t shortKinds = JSR_BT | JSR_BF | JSR_BTS | JSR_BFS, longKinds = JSR_BSR | JSR_BRA;
    for (OFFINF_KX* r = frame.owner->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        if ((r->off_inf & DEL_ON) || !(r->off_inst_kind & INST_JSR) || !r->off_infptr) continue;
        auto* j = static_cast<JSRINF*>(r->off_infptr);
        const int64_t S = int64_t(frame.base) + j->jsr_secoffset;
        if (!moveRecord(frame, r, j->jsr_secoffset)) continue;
        const uint32_t kind = j->jsr_kind;
        if (!(kind & (shortKinds | longKinds))) continue;  // register kinds have no field
        if ((kind & longKinds) && j->jsr_symtbl_posp) {
            // A branch to a symbol of another section piece gets its field
            // from addresses, once the pieces are placed again.
            const OBSymbol* target = SYM_AT(j->jsr_symtbl_posp);
            if (target && target->m_sectionIndex == 0 && target->m_link.get()) target = SYM_AT(target->m_link.get());
            if (!target || target->m_piece.get() != q) continue;
        }
        const int64_t T = S + 4 + 2 * int64_t(j->jsr_disp), p = frame.p, N = frame.d;
        int64_t span = 2 * int64_t(j->jsr_disp);
        if (j->jsr_disp >= 0) {
            if (S < p && p < T) span += frame.shrinking ? -N : N;
            else if (T == p && !frame.shrinking) {
                bool stays = first || ((kind & JSR_BRA) && (c->chg_flg & COD_FUNCL) && (c->chg_flg & FL_NOTMV));
                if (!stays) span += N;
            }
        } else {
            if (T < p && p <= S) span += frame.shrinking ? N : -N;
            else if (T == p) {
                if (frame.shrinking) span += N;
                else if ((kind & longKinds) && (c->chg_flg & COD_LABEL)) span -= N;
            }
        }
        j->jsr_disp = static_cast<int16_t>(static_cast<int16_t>(span) / 2);
    }
}
