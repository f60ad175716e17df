// The KX instruction records follow an edit of their object piece: a literal
// entry, literal load or branch inside deleted code is marked deleted (unless
// the update itself made it), one behind the edit moves by the size change,
// and a PC-relative branch whose span the edit changed gets the field that
// still reaches its target.  The fields are only recomputed here; writing them
// into the code and checking them against their reach is the displacement
// passes' work.
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "CD/cd_executor.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"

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
bool frameOf(const OCLinkTables& tables, CMPosition f, CMPosition q, uint32_t o, const CODCH* c, const char* code,
             const char* reason, const char* caller, Frame& frame) {
    if (!f || !q || !c) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", caller);
        return false;
    }
    frame.owner = oc_getSymOpt_bySubPos(tables, f, q, o, 1, caller);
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
void moveKind(const OCLinkTables& tables, CMPosition f, CMPosition q, uint32_t o, const CODCH* c, uint16_t instKind,
              const char* code, const char* caller, Offset offsetOf) {
    Frame frame;
    if (!frameOf(tables, f, q, o, c, code, "This SCT_SUB_OPT is Absolute Area", caller, frame)) return;
    for (OFFINF_KX* r = frame.owner->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        if ((r->off_inf & DEL_ON) || !(r->off_inst_kind & instKind) || !r->off_infptr) continue;
        moveRecord(frame, r, offsetOf(static_cast<Kind*>(r->off_infptr)));
    }
}
}  // namespace

OCUpdateContext& oc_updateContext(const OCLinkTables& tables) { return tables.m_updateContext; }

void oc_update_litr(const OCLinkTables& tables, CMPosition f, CMPosition q, uint32_t o, const CODCH* c) {
    moveKind<LITRINF>(tables, f, q, o, c, INST_LITR, "1705", "oc_update_litr",
                      [](LITRINF* l) -> uint32_t& { return l->litr_secoffset; });
}

void oc_update_mov(const OCLinkTables& tables, CMPosition f, CMPosition q, uint32_t o, const CODCH* c) {
    moveKind<MOVINF>(tables, f, q, o, c, INST_MOV, "1704", "oc_update_mov",
                     [](MOVINF* m) -> uint32_t& { return m->mov_secoffset; });
}

void oc_update_jsr(const OCLinkTables& tables, CMPosition f, CMPosition q, uint32_t o, const CODCH* c) {
    Frame frame;
    if (!frameOf(tables, f, q, o, c, "1703", "This Symbol is Absolute Area", "oc_update_jsr", frame)) return;
    const bool first = oc_updateContext(tables).insertAtSymbolStart != 0;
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

namespace {
// Rewrites the displacement operand of the instruction at a section offset;
// a field its encoding cannot hold is the pass's fault and ends the run.
void setDisplacement(const OTPassContext& cx, CMPosition f, CMPosition q, uint32_t off, int32_t v, bool literalLoad,
                     const char* code, const char* caller) {
    OBSectionSub* piece = SUB_AT(q);
    OBObject* object = piece ? piece->m_object : nullptr;
    if (!object || off >= object->getSize()) return;
    uint8_t bytes[14] = {};
    uint32_t count = object->getSize() - off < 14 ? object->getSize() - off : 14;
    object->getAt(off, bytes, count);
    KXDecodeTable decoded;
    auto& [table, ea] = decoded;
    if (oc_obtopse(cx, count, bytes, f, q, off, &table) == 0xFFFF) return;
    auto qualifies = [](uint8_t type) {
        return type == KXEA_DISP4 || type == KXEA_DISPGBR || type == KXEA_DISPPC || type == KXEA_PCREL8 ||
               type == KXEA_PCREL12;
    };
    EA_TBL_KX* operand = nullptr;
    if (!literalLoad) operand = qualifies(ea[0].ea_type) ? &ea[0] : nullptr;
    else operand = qualifies(ea[0].ea_type) ? &ea[0] : qualifies(ea[1].ea_type) ? &ea[1] : nullptr;
    if (!operand) return;
    // The decoder gives the literal loads' 8-bit field sign-extended.
    int32_t value = literalLoad ? static_cast<int8_t>(v) : v;
    if (operand->ea_const == value) return;
    operand->ea_const = value;
    OBJCODE out{};
    if (oc_psetoob(cx.tables, &table, &out) != 0 || out.objlen <= 0) {
        oc_internal(code, kSource, __LINE__, "This lDisp is Limit Over", caller);
        return;
    }
    // A same-size replacement, applied as every edit is: the relocation of
    // the instruction stays with it, nothing moves.
    CODCH change{};
    std::memcpy(change.chg_code, out.objdata, static_cast<size_t>(out.objlen));
    change.chg_flg = COD_CHG;
    change.chg_old_sz = change.chg_new_sz = static_cast<uint32_t>(out.objlen);
    change.chg_ob_off = off;
    change.obf_pos = f;
    change.chg_rel_posp = table.psd_rel_posp;
    oc_codechg_obj(cx, q, object, &change);
}

uint32_t pieceBase(const SCT_SUB_OPT* r) {
    const OBObjectSectionSub* p = r->sub_opt_obobsub_posp ? oc_getObObSub(r, "oc_update_dsp") : nullptr;
    return p ? p->m_offset : 0;
}
}  // namespace

void oc_set_jsrdsp(const OTPassContext& cx, CMPosition f, CMPosition q, uint32_t off, int32_t v) {
    if (cd_checkItem("OC_DUMP", 30015))
        printf("jsrdsp:SubPos=%#lx Offset=%#lx lDisp=%#lx : ObjDisp=%#lx\n",
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(q)), static_cast<unsigned long>(off),
               static_cast<unsigned long>(v), static_cast<unsigned long>(v));
    setDisplacement(cx, f, q, off, v, false, "1703", "oc_set_jsrdsp()");
}

void oc_set_movdsp(const OTPassContext& cx, CMPosition f, CMPosition q, uint32_t off, int32_t v) {
    setDisplacement(cx, f, q, off, v, true, "1704", "oc_set_movdsp()");
}

void oc_update_jsrdsp(const OTPassContext& cx) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    const uint32_t shortKinds = JSR_BT | JSR_BF | JSR_BTS | JSR_BFS, longKinds = JSR_BSR | JSR_BRA;
    for (CMPosition q = model->m_pieces.m_pieces.getHeadPosition(); q; q = q->m_next) {
        oc_poll();
        const OBSectionSub* piece = SUB_AT(q);
        for (SCT_SUB_OPT* s = oc_subOptHead(piece); s; s = s->sub_opt_nexttblp) {
            oc_poll();
            if (s->sub_opt_inf & SUBINF_DELETED) continue;
            const uint32_t base = pieceBase(s);
            for (OFFINF_KX* r = s->sub_opt_offinftopp; r; r = r->next) {
                oc_poll();
                if ((r->off_inf & DEL_ON) || !(r->off_inst_kind & INST_JSR) || !r->off_infptr) continue;
                auto* j = static_cast<JSRINF*>(r->off_infptr);
                if (!(j->jsr_kind & (shortKinds | longKinds))) continue;
                const uint32_t S = base + j->jsr_secoffset;
                if ((j->jsr_kind & longKinds) && j->jsr_symtbl_posp) {
                    const OBSymbol* target = SYM_AT(j->jsr_symtbl_posp);
                    if (target && target->m_sectionIndex == 0) {
                        CMPosition definition = target->m_link.get();
                        if (!definition) oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
                        target = SYM_AT(definition);
                    }
                    const OBSectionSub* targetPiece = SUB_AT(target->m_piece.get());
                    CMPosition owner = oc_getObfPos_bySubOffset(cx.tables, targetPiece, target->m_value, 0, "oc_update_jsrdsp()");
                    if (owner != s->sub_opt_objfil_posp || targetPiece != piece) {
                        // Addresses, as the two pieces may lie in different sections.
                        int64_t src = oc_offset_to_abs_2(cx, piece, S),
                                tgt = oc_offset_to_abs_2(cx, targetPiece, target->m_value);
                        int64_t field = (tgt - src - 4) / 2;
                        if (field < -2048 || field > 2047) {
                            oc_internal("1703", kSource, __LINE__, "This lDisp is Limit Over", "oc_update_jsrdsp()");
                            return;
                        }
                        j->jsr_disp = static_cast<int16_t>(field);
                    }
                }
                if ((j->jsr_kind & shortKinds) && (j->jsr_disp < -128 || j->jsr_disp > 127)) {
                    oc_internal("1703", kSource, __LINE__, "Wrong JSRINF in JSR->KIND", "oc_update_jsrdsp()");
                    return;
                }
                if ((j->jsr_kind & longKinds) && (j->jsr_disp < -2048 || j->jsr_disp > 2047)) {
                    oc_internal("1703", kSource, __LINE__, "This lDisp is Limit Over", "oc_update_jsrdsp()");
                    return;
                }
                oc_set_jsrdsp(cx, s->sub_opt_objfil_posp, q, S, j->jsr_disp);
            }
        }
    }
}

void oc_update_movdsp(const OTPassContext& cx) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    for (CMPosition q = model->m_pieces.m_pieces.getHeadPosition(); q; q = q->m_next) {
        oc_poll();
        const OBSectionSub* piece = SUB_AT(q);
        for (SCT_SUB_OPT* s = oc_subOptHead(piece); s; s = s->sub_opt_nexttblp) {
            oc_poll();
            if (s->sub_opt_inf & SUBINF_DELETED) continue;
            const uint32_t base = pieceBase(s);
            for (OFFINF_KX* r = s->sub_opt_offinftopp; r; r = r->next) {
                oc_poll();
                if ((r->off_inf & DEL_ON) || !(r->off_inst_kind & INST_MOV) || !r->off_infptr) continue;
                auto* m = static_cast<MOVINF*>(r->off_infptr);
                const OFFINF_KX* lit = m->mov_litroffp;
                if (!lit || !(lit->off_inst_kind & INST_LITR) || !lit->off_infptr) {
                    oc_internal("1704", kSource, __LINE__, "Parameter Error(NULL)", "oc_update_movdsp()");
                    return;
                }
                const auto* entry = static_cast<const LITRINF*>(lit->off_infptr);
                const auto* litPiece = static_cast<const OBObjectSectionSub*>(lit->obsecsub_posp ? lit->obsecsub_posp->m_data : nullptr);
                int64_t M = int64_t(base) + m->mov_secoffset;
                int64_t L = int64_t(litPiece ? litPiece->m_offset : 0) + entry->litr_secoffset;
                if (lit->obsecsub_posp != r->obsecsub_posp || lit->secsub_posp != q) {
                    const OBSectionSub* other = SUB_AT(lit->secsub_posp);
                    M += piece->m_address;
                    L += other ? other->m_address : 0;
                }
                int64_t field = m->mov_kind == 0 ? (L - M - 4) / 2 : (L - ((M + 4) & ~int64_t(3))) / 4;
                if (field < 0 || field > 255) {
                    oc_internal("1704", kSource, __LINE__, "This lDisp is Limit Over", "oc_update_movdsp()");
                    return;
                }
                if (field == m->mov_disp) continue;
                m->mov_disp = static_cast<uint8_t>(field);
                oc_set_movdsp(cx, s->sub_opt_objfil_posp, q, uint32_t(base + m->mov_secoffset), int32_t(field));
            }
        }
    }
}

namespace {
// Calls handle(edit, gap) for the record and then for each gap of its chain
// as a record of its own (gap null for the record itself); a deletion is
// first reduced by its leading opened gaps when reduce is set.  A same-size
// edit ends the walk after it is handled; handle answers false to end it.
template <class Handle> void forEachEdit(CMPosition f, CMPosition q, const CODCH* c, bool reduce, Handle handle) {
    CODCH current = *c;
    const GAPINF* gap = c->chg_gaptblp;
    if (reduce && oc_codetbl_check(c) == CODE_DEL) {
        // The filler opened where deleted code was stays: so much less goes.
        while (gap && gap->Gap_update == GAP_ADD) {
            uint32_t opened = static_cast<uint8_t>(gap->Gap_Size);
            current.chg_old_sz = opened < current.chg_old_sz ? current.chg_old_sz - opened : 0;
            gap = gap->gap_next;
        }
        if (current.chg_old_sz == 0) return;
    }
    if (!handle(current, static_cast<const GAPINF*>(nullptr)) || oc_codetbl_check(&current) == CODE_CHG_EQ) return;
    for (; gap; gap = gap->gap_next) {
        oc_poll();
        uint32_t at = 0;
        CODCH edit{};
        if (!oc_GetGapCode(f, q, &at, &edit, gap)) return;
        if (edit.chg_flg & COD_ADD) edit.chg_flg |= c->chg_flg & (COD_LABEL | COD_FUNCL);
        if (!handle(edit, gap) || oc_codetbl_check(&edit) == CODE_CHG_EQ) return;
    }
}

// The KX record rules of one edit of the object piece, and the literal
// entries of an opened pool gap.
// atEditPoint carries over from one gap edit of the call to the next.
void kxRecords(const OCUpdateContext& context, CMPosition f, CMPosition q, SCT_SUB_OPT* owner, uint32_t base,
               const CODCH& c, const GAPINF* gap, bool& atEditPoint) {
    const uint16_t kind = oc_codetbl_check(&c);
    uint32_t p = c.chg_ob_off, d = 0;
    const bool shrinking = oc_codetbl_range(kind, &p, &d, &c) == 1;
    OFFINF_KX* lastBefore = nullptr;
    LITRINF* lastLiteral = nullptr;
    OFFINF_KX* prev = nullptr;
    std::vector<std::pair<OFFINF_KX*, OFFINF_KX*>> aligns;  // an alignment record and the record before it
    for (OFFINF_KX* r = owner->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        if (r->off_inf & DEL_ON) continue;
        const uint32_t at = base + r->secoffset;
        const bool align = r->off_inst_kind & INST_ALIGN;
        if (align) aligns.push_back({r, prev});
        if (at < p) {
            lastBefore = r;
            if ((r->off_inst_kind & INST_LITR) && r->off_infptr) lastLiteral = static_cast<LITRINF*>(r->off_infptr);
            prev = r;
            continue;
        }
        bool passed = false;  // not a record before the next alignment
        if (shrinking && align) {
            if (p + d <= at) {
                r->secoffset -= d;
            } else if (p + d <= at + 2u * r->off_skip) {
                // The deletion ends inside the filler: what is left starts at the edit.
                r->off_skip = static_cast<uint8_t>((2 * int32_t(r->off_skip) - int32_t(p + d - at)) / 2);
                r->secoffset = p - base;
            } else if (p < at) {
                r->off_inf |= DEL_ON;
            }
        } else if (shrinking) {
            if (at <= p + d - 1) {
                if (r->off_inf & OFF_MAKE_ON) {
                    // made by this update: it stays
                } else if (!r->off_infptr && at == p && !context.symbolDeletion) {
                    passed = true;  // the label at the edit stays where it is
                } else {
                    r->off_inf |= DEL_ON;
                    passed = true;
                }
            } else {
                r->secoffset -= d;
                if (!r->off_infptr && base + r->secoffset == p) atEditPoint = true;
            }
        } else if (!r->off_infptr && !align && at == p) {
            if (atEditPoint || r->symtbl_posp != c.sym_pos) r->secoffset += d;
            else passed = true;  // the label of the inserted code's symbol stays before it
        } else {
            r->secoffset += d;
        }
        if (!passed) prev = r;
    }
    // Each alignment filler is recomputed from the record in front of it, in
    // section offsets (the piece, not the object piece, is aligned).
    const OBSectionSub* piece = SUB_AT(q);
    const uint32_t a = piece && piece->m_align ? piece->m_align : 1;
    for (auto& [r, before] : aligns) {
        if (!before) continue;
        uint32_t from = before->secoffset + ((before->off_inst_kind & INST_ALIGN) ? 2u * before->off_skip : before->off_skip);
        r->secoffset = from;
        uint32_t m = (base + from) % a;
        r->off_skip = m ? static_cast<uint8_t>((a - m) / 2) : 0;
    }
    if (!gap || gap->Gap_update != GAP_ADD || gap->Gap_kind != GAP_LITR) return;
    // An opened pool gap becomes pool entries of 2 bytes.
    for (uint32_t k = 0; k + 2 <= d; k += 2) {
        OFFINF_KX* r = oc_make<OFFINF_KX>(1);
        LITRINF* l = oc_make<LITRINF>(1);
        r->objfil_posp = f;
        r->obsecsub_posp = owner->sub_opt_obobsub_posp;
        r->secsub_posp = q;
        r->secoffset = p + k - base;
        r->off_inst_kind = INST_LITR;
        r->off_relflg = OFF_REL_NON;
        r->off_infptr = l;
        l->litr_secoffset = r->secoffset;
        OFFINF_KX*& link = lastBefore ? lastBefore->next : owner->sub_opt_offinftopp;
        r->next = link;
        link = r;
        if (!r->next) owner->sub_opt_offinfendp = r;
        if (lastLiteral) {
            l->litr_nexttblp = lastLiteral->litr_nexttblp;
            lastLiteral->litr_nexttblp = l;
        } else {
            l->litr_nexttblp = static_cast<LITRINF*>(owner->sub_opt_litrtopp);
            owner->sub_opt_litrtopp = l;
        }
        if (!l->litr_nexttblp) owner->sub_opt_litrendp = l;
        lastBefore = r;
        lastLiteral = l;
    }
}

// The other families: the records behind the edit move, as far as the
// first one behind an origin.
void otherRecords(const OTPassContext& cx, const OBSectionSub* piece, SCT_SUB_OPT* owner, uint32_t base,
                  const CODCH& c) {
    const uint16_t kind = oc_codetbl_check(&c);
    if (kind == CODE_CHG_EQ) return;
    uint32_t p = c.chg_ob_off, d = 0;
    const bool shrinking = oc_codetbl_range(kind, &p, &d, &c) == 1;
    const uint32_t e = p + d - 1;
    const bool trace = cd_checkItem("OC_DUMP", 30000);
    // A record's line: its place and the symbol its relocation names.
    auto traceRecord = [&](const char* moment, const OFFINF_KX* r) {
        const char* name = cx.tables.m_model ? cx.tables.m_model->m_sectionNames.getStringPtr(piece->m_name) : nullptr;
        printf("%s", moment);
        printf("sect[%s],", name ? name : "");
        printf("offset[0x%08x],", base + r->secoffset);
        const OCRelPos rel = piece->m_object ? oc_search_reltbl_byObj(cx, piece->m_object, base + r->secoffset) : OC_NOREL;
        const CMPosition symbol = rel != OC_NOREL ? cx.tables.m_relocations->get(oc_relIndex(cx, rel)).term(0).m_symbol : nullptr;
        if (symbol) printf("-> %s\n", OBSymbolList::nameOf(symbol));
        else printf("-> REL NULL\n");
    };
    for (OFFINF_KX* r = owner->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        if (r->off_inf & DEL_ON) continue;
        const uint32_t at = base + r->secoffset;
        if (p > at) continue;
        uint32_t amount = d;
        uint16_t direction = shrinking ? 1 : 0;
        if (oc_or_al_shift(owner, p, at, &amount, &direction) == 1) return;
        if (trace) traceRecord("OFFSET BEFORE ==== ", r);
        if (shrinking && at <= e) r->off_inf |= DEL_ON;
        else if (direction == 1) r->secoffset -= amount;
        else r->secoffset += amount;
        if (trace) traceRecord("OFFSET AFTER  ========= ", r);
    }
}
}  // namespace

void oc_update_offset(const OTPassContext& cx, CMPosition f, CMPosition q, uint32_t o, const CODCH* c) {
    if (!f || !q || !c) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_update_offset()");
        return;
    }
    oc_unitsubposchk(f, q);
    const OBSectionSub* piece = SUB_AT(q);
    SCT_SUB_OPT* owner = oc_getSymOpt_bySubOffset(cx.tables, f, piece, o, 1, "oc_update_offset");
    if (!owner) return;
    if (owner->sub_opt_inf & SUBINF_ABSOLUTE_ACCESS) {
        oc_internal("8996", kSource, __LINE__, "This Symbol is Absolute Area", "oc_update_offset()");
        return;
    }
    const OBObjectSectionSub* objectPiece = oc_getObObSub(owner, "oc_update_offset");
    const uint32_t base = objectPiece ? objectPiece->m_offset : 0;
    if (cd_checkItem("OC_DUMP", 30004)) {
        const uint16_t kind = oc_codetbl_check(c);
        uint32_t p = c->chg_ob_off, d = 0;
        const bool shrinking = kind != CODE_CHG_EQ && oc_codetbl_range(kind, &p, &d, c) == 1;
        printf("oc_update_offset(): kind[%d] position[0x%08x] size[0x%08x] %s flags[0x%02x]\n", kind, p, d,
               shrinking ? "down" : "up", c->chg_flg);
    }
    if (!(oc_cpumod(cx) & CPUMOD_KX)) {
        otherRecords(cx, piece, owner, base, *c);
        return;
    }
    if (oc_codetbl_check(c) == CODE_CHG_EQ) return;
    bool atEditPoint = false;
    forEachEdit(f, q, c, false, [&](const CODCH& e, const GAPINF* gap) {
        oc_update_litr(cx.tables, f, q, e.chg_ob_off, &e);
        if (oc_codetbl_check(&e) == CODE_CHG_EQ) return false;
        kxRecords(oc_updateContext(cx.tables), f, q, owner, base, e, gap, atEditPoint);
        return true;
    });
    forEachEdit(f, q, c, true, [&](const CODCH& e, const GAPINF*) {
        oc_update_mov(cx.tables, f, q, e.chg_ob_off, &e);
        oc_update_jsr(cx.tables, f, q, e.chg_ob_off, &e);
        return true;
    });
    if (!oc_updateContext(cx.tables).displacementRecheckPending) {
        oc_update_movdsp(cx);
        oc_update_jsrdsp(cx);
    }
    for (OFFINF_KX* r = owner->sub_opt_offinftopp; r; r = r->next)
        if (!(r->off_inf & DEL_ON)) r->off_inf &= static_cast<uint8_t>(~OFF_MAKE_ON);
}
