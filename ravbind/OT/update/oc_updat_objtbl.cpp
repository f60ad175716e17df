// Applying a code-change record: the edit is written into the object code of
// its section piece with one object-code operation, and the piece's
// relocations, delay slots, alignment gaps and ORG/ALIGN fillers are brought
// into agreement with it.  On the KX family the gap edits that the record
// carries are replayed behind it, each as an edit of its own.
#include <cstdio>
#include <cstring>

#include "CD/cd_executor.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_inopt.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"

namespace {
const char kSource[] = "OT/oc_updat_objtbl";

bool isKx(const OTPassContext& cx) { return (oc_cpumod(cx) & CPUMOD_KX) != 0; }
bool isVnq(const OTPassContext& cx) { return (oc_cpumod(cx) & 0x800) != 0; }
bool sizeChanging(uint16_t k) { return k == CODE_DEL || k == CODE_ADD || k == CODE_CHG_ADD || k == CODE_CHG_SUB; }

// A size change inside an absolute section would move what is placed by
// address.
bool inAbsoluteArea(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos, const OBSectionSub* piece,
                    uint32_t offset, const char* caller) {
    if (!piece->m_absolute) return false;
    const SCT_SUB_OPT* s = oc_getSymOpt_bySubPos(tables, objFilePos, piecePos, offset, 1, caller);
    return s && (s->sub_opt_sctinf & SCTINF_KIND_MASK) == SCTINF_KIND_ABSOLUTE;
}

OBRelocationList* relocations(const OTPassContext& cx) { return cx.tables.m_relocations; }

// The relocation to drop leaves the searches first and tells its section
// constant that it is gone.
void dropRelocation(const OTPassContext& cx, OCRelPos r) {
    OBRelocationList* list = relocations(cx);
    if (!list || r == OC_NOREL) return;
    if (REL_OPT* opt = oc_getRelOpt(*list, r); opt && opt->rel_opt_sconstptr)
        *static_cast<uint8_t*>(opt->rel_opt_sconstptr) |= 0x01;
    oc_remove_reltbl(cx, r);
}

uint32_t instructionTop(const OTPassContext& cx, OCRelPos r) {
    OBRelocationList* list = relocations(cx);
    uint32_t i = oc_relIndex(cx, r);
    return list && i < list->getCount() ? list->getInstructionTop(i) : OBRelocationList::NO_INSTRUCTION_TOP;
}

// The piece's relocations in list order, from its first, while they are
// its own: calls visit(place, index) until it answers false; a relocation
// without a piece is 8874.
template <class Visit>
void forPieceRelocations(const OTPassContext& cx, CMPosition piecePos, Visit visit) {
    OBRelocationList* list = relocations(cx);
    OCRelPos first = oc_search_toprel_pos(cx, piecePos);
    if (!list || first == OC_NOREL) return;
    for (uint32_t i = oc_relIndex(cx, first); i < list->getCount(); ++i) {
        oc_poll();
        CMPosition owner = list->get(i).piece();
        if (!owner) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return;
        }
        if (owner != piecePos) return;
        if (!visit(oc_relPosAt(cx, i), i)) return;
    }
}

// Replaces old bytes at offset by the count new ones: same size in place,
// otherwise the difference is removed behind the new bytes or inserted.
bool changeBytes(OBObject* obj, uint32_t offset, uint32_t oldSize, const uint8_t* bytes, uint32_t newSize) {
    if (newSize <= oldSize) {
        if (newSize && !obj->setAt(offset, bytes, newSize)) return false;
        return oldSize == newSize || obj->remove(offset + newSize, oldSize - newSize);
    }
    if (oldSize && !obj->setAt(offset, bytes, oldSize)) return false;
    return obj->insert(offset + oldSize, bytes + oldSize, newSize - oldSize);
}

void traceEdit(uint16_t kind, const CODCH* c) {
    uint32_t n = 0, o = c->chg_ob_off;
    oc_codetbl_range(kind, &o, &n, c);
    switch (kind) {
    case CODE_CHG_EQ: printf("CODE_CHG_EQ: CHG_size = %#lx\n", static_cast<unsigned long>(c->chg_new_sz)); break;
    case CODE_DEL: printf("CODE_DEL: DEL_size = %#lx\n", static_cast<unsigned long>(n)); break;
    case CODE_CHG_SUB: printf("CODE_CHG_SUB: CHG_SUB_size = %#lx\n", static_cast<unsigned long>(n)); break;
    case CODE_ADD: printf("CODE_ADD: ADD_size = %#lx\n", static_cast<unsigned long>(n)); break;
    case CODE_CHG_ADD: printf("CODE_CHG_ADD: CHG_ADD_size = %#lx\n", static_cast<unsigned long>(n)); break;
    default: break;
    }
}

bool tracing() {
    for (int n : {30000, 30002, 30010, 30013, 30014, 30015})
        if (cd_checkItem("OC_DUMP", n)) return true;
    return false;
}

// The relocation that a deletion on the other families leaves without the
// item it relocated (an item the deletion did not cover exactly).
void consumeRemovalRequest(const OTPassContext& cx, CMPosition objFilePos, CMPosition piecePos, const CODCH* c) {
    OCRelocationRemovalRequest& q = oc_updateContext(cx.tables).relocationRemovalRequest;
    if (q.active && (c->chg_old_sz - c->chg_new_sz < q.length || q.odd == 1)) {
        OCRelPos r = oc_search_reltbl(cx, objFilePos, piecePos, q.start + q.length - 1);
        if (r != OC_NOREL) dropRelocation(cx, r);
    }
    q = OCRelocationRemovalRequest{};
}
}  // namespace

void oc_update_reloff(const OTPassContext& cx, CMPosition piecePos, OBObject* obj, const CODCH* c) {
    if (!piecePos || !obj || !c) {
        oc_internal("8899", kSource, __LINE__, "Illgal parameter(NULL) - oc_update_reloff", "oc_update_reloff()");
        return;
    }
    OBSectionSub* piece = SUB_AT(piecePos);
    const uint32_t o = c->chg_ob_off, oldSize = c->chg_old_sz, newSize = c->chg_new_sz;
    const uint16_t k = oc_codetbl_check(c);
    if (sizeChanging(k) && inAbsoluteArea(cx.tables, c->obf_pos, piecePos, piece, o, "oc_update_reloff")) {
        oc_internal("8899", kSource, __LINE__, "Parameter Error(Wrong Update Mode)", "oc_update_reloff()");
        return;
    }
    const OCRelPos own = c->chg_rel_posp;
    // The relocation of the old instruction goes unless the record keeps it.
    if (k != CODE_ADD) {
        OCRelPos r0 = oc_search_reltbl_byObj(cx, obj, o);
        if (r0 != OC_NOREL && r0 != own) {
            bool stays = !isKx(cx) && own != OC_NOREL && isVnq(cx) && k != CODE_DEL &&
                         instructionTop(cx, r0) == instructionTop(cx, own);
            if (!stays) dropRelocation(cx, r0);
        }
    }
    if (k == CODE_CHG_EQ || k == CODE_NONE) return;
    const bool down = k == CODE_DEL || k == CODE_CHG_SUB;
    const uint32_t d = down ? oldSize - newSize : newSize - oldSize;
    const uint32_t e = o + oldSize;
    OBRelocationList* list = relocations(cx);
    if (!list) return;
    // The relocations that lay inside the removed code go; after each drop the
    // walk starts again at the piece's first relocation.
    if (down) {
        for (bool again = true; again;) {
            again = false;
            forPieceRelocations(cx, piecePos, [&](OCRelPos r, uint32_t i) {
                uint32_t x = list->get(i).offset();
                if (x <= o) return true;
                if (x > e) return false;
                if (x == e || r == own) return true;
                if (isVnq(cx) && k == CODE_CHG_SUB && x <= o + newSize) return true;
                dropRelocation(cx, r);
                again = true;
                return false;
            });
        }
    }
    // The relocations behind the edit move, up to an origin that keeps them.
    const SCT_SUB_OPT* s = oc_getSymOpt_bySubOffset(cx.tables, c->obf_pos, piece, o, 1, "oc_update_reloff()");
    const bool trace = cd_checkItem("OC_DUMP", 30000);
    const char* pieceName = cx.tables.m_model ? cx.tables.m_model->m_sectionNames.getStringPtr(piece->m_name) : nullptr;
    auto traceRelocation = [&](const char* moment, uint32_t i) {
        const CMPosition symbol = list->get(i).term(0).m_symbol;
        if (!symbol) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        printf("%s", moment);
        printf("sect[%s],", pieceName ? pieceName : "");
        printf("getOffset[0x%08x],", list->get(i).offset());
        printf(" -> %s\n", OBSymbolList::nameOf(symbol));
    };
    forPieceRelocations(cx, piecePos, [&](OCRelPos r, uint32_t i) {
        uint32_t x = list->get(i).offset();
        if (x < o || r == own) return true;
        if (isVnq(cx) && ((k == CODE_CHG_SUB && x <= o + newSize) || (k == CODE_CHG_ADD && x <= o + oldSize)))
            return true;
        if (trace) traceRelocation("REL    BEFORE ==== ", i);
        uint32_t amount = d;
        uint16_t direction = down ? 1 : 0;
        if (oc_or_al_shift(s, o, x, &amount, &direction) == 1) return false;
        uint32_t top = list->getInstructionTop(i);
        if (top != OBRelocationList::NO_INSTRUCTION_TOP) list->setInstructionTop(i, down ? top - amount : top + amount);
        list->setOffset(i, down ? x - amount : x + amount);
        if (trace) traceRelocation("REL    AFTER  ======== ", i);
        return true;
    });
}

void oc_codechg_obj(const OTPassContext& cx, CMPosition piecePos, OBObject* obj, CODCH* record) {
    if (!piecePos || !obj || !record) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_codechg_obj()");
        return;
    }
    OBSectionSub* piece = SUB_AT(piecePos);
    const CMPosition ofp = record->obf_pos;
    uint32_t off = record->chg_ob_off;
    const bool kx = isKx(cx);
    const GAPINF* gap = kx ? record->chg_gaptblp : nullptr;
    uint16_t gapCode = 0;
    CODCH made{};  // the record of a replayed gap
    CODCH* c = record;
    bool replayOnly = kx && record->chg_old_sz == 0 && record->chg_new_sz == 0;
    if (!replayOnly) {
        oc_unitsubposchk(ofp, piecePos);
        if (!kx && record->chg_rel_posp != OC_NOREL) {
            uint32_t top = instructionTop(cx, record->chg_rel_posp);
            if (top != OBRelocationList::NO_INSTRUCTION_TOP && top != record->chg_ob_off) {
                oc_internal("8996", kSource, __LINE__, "pCode->CHG_OB_OFF is different from REL->InstTop.",
                            "oc_codechg_obj()");
                return;
            }
        }
    }
    for (;;) {
        if (!replayOnly) {
            const uint16_t k = oc_codetbl_check(c);
            if (sizeChanging(k) && inAbsoluteArea(cx.tables, ofp, piecePos, piece, c->chg_ob_off, "oc_codechg_obj")) {
                oc_internal("8996", kSource, __LINE__, "This SCT_SUB_OPT is Absolute Area", "oc_codechg_obj()");
                return;
            }
            const bool trace = tracing();
            if (trace) {
                ex_CodeChange_Dump(cx, piecePos, obj, c);
                traceEdit(k, c);
            }
            const uint8_t* bytes = c->chg_code;
            bool written = true;
            switch (k) {
            case CODE_CHG_EQ: written = changeBytes(obj, c->chg_ob_off, c->chg_old_sz, bytes, c->chg_new_sz); break;
            case CODE_DEL: case CODE_CHG_SUB:
                if (!kx) consumeRemovalRequest(cx, ofp, piecePos, c);
                written = changeBytes(obj, c->chg_ob_off, c->chg_old_sz, bytes, c->chg_new_sz);
                break;
            case CODE_ADD: case CODE_CHG_ADD:
                if (c->chg_ob_off > obj->getSize()) {
                    oc_internal("8997", kSource, __LINE__, "pCode->CHG_OB_OFF is bigger than Object Size.",
                                "oc_codechg_obj()");
                    return;
                }
                // (at the end of the code the insertion appends)
                if (k == CODE_ADD)
                    written = obj->insert(c->chg_ob_off, bytes, c->chg_new_sz, 1);
                else
                    written = changeBytes(obj, c->chg_ob_off, c->chg_old_sz, bytes, c->chg_new_sz);
                break;
            default: break;
            }
            if (!written) {
                // The edit reaches past the object code: the record does not
                // describe this piece.
                oc_internal("8997", kSource, __LINE__, "pCode->CHG_OB_OFF is bigger than Object Size.",
                            "oc_codechg_obj()");
                return;
            }
            if (trace) ex_CodeChange_Dump(cx, piecePos, obj, c);
            oc_update_reloff(cx, piecePos, obj, c);
            if (kx && k != CODE_CHG_EQ && (c->chg_flg & COD_DELAY) && off >= 4) {
                const OBSymbol* s = oc_search_sym(ofp, piecePos, off);
                if (!s || (s->m_value == off && (c->chg_flg & COD_FUNCL))) s = oc_search_sym(ofp, piecePos, off - 2);
                if (s && off - s->m_value >= 4) oc_update_delay(cx, ofp, piecePos, c->sym_pos, off - 4);
            }
            obj = piece->m_object;
            if (!kx) {
                if (!obj || obj->getSize() == 0) return;
                off = c->chg_ob_off;
                oc_Update_OBObject_OR_AL_INF(cx.tables, ofp, piecePos, obj, off);
                return;
            }
            oc_update_subgap(cx.tables, ofp, piecePos, off, c, gapCode);
        }
        replayOnly = false;
        // The gaps the record carries, in chain order, each as an edit.
        if (!gap || !oc_GetGapCode(ofp, piecePos, &off, &made, gap)) return;
        gapCode = gap->Gap_kind == GAP_CODE && gap->Gap_update == GAP_ADD ? 1 : 0;
        made.chg_ob_off = piece->m_object ? off : 0;
        gap = gap->gap_next;
        c = &made;
        if (!obj) return;
    }
}

void oc_update_objtbl(const OTPassContext& cx, CMPosition objFilePos, CMPosition piecePos, uint32_t offset,
                      const CODCH* c) {
    if (!objFilePos || !piecePos || !c) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_update_objtbl()");
        return;
    }
    OBSectionSub* piece = SUB_AT(piecePos);
    if (oc_codetbl_check(c) == CODE_DEL) {
        // The deletion alone first, then a record that carries only its gaps.
        CODCH L{};
        L.chg_flg = COD_DEL;
        L.chg_old_sz = c->chg_old_sz;
        L.chg_ob_off = offset;
        L.obf_pos = objFilePos;
        oc_codechg_obj(cx, piecePos, piece->m_object, &L);
        if (c->chg_gaptblp) {
            CODCH G{};
            G.chg_flg = COD_CHG;
            G.chg_ob_off = offset;
            G.obf_pos = objFilePos;
            G.chg_gaptblp = c->chg_gaptblp;
            oc_codechg_obj(cx, piecePos, piece->m_object, &G);
        }
        return;
    }
    CODCH L = *c;
    oc_codechg_obj(cx, piecePos, piece->m_object, &L);
}

namespace {
// The words of a C$BSEC entry go in through the same update as every code
// change, one change record carried over both.
void addBssWords(const OTPassContext& cx, CMPosition filePos, CMPosition piecePos, uint32_t wordSize,
                 const std::function<uint32_t(int index, uint32_t offset)>& relocationAt) {
    OBSectionSub* piece = SUB_AT(piecePos);
    if (!piece) return;
    CODCH change{};
    change.chg_flg = COD_ADD;
    change.chg_new_sz = wordSize;
    change.chg_old_sz = 0;
    change.obf_pos = filePos;
    for (int index = 0; index < 2; ++index) {
        const uint32_t offset = piece->m_size;
        change.chg_ob_off = offset;
        change.chg_rel_posp = relocationAt(index, offset);
        change.chg_flg = COD_ADD;
        oc_codechg_obj(cx, piecePos, piece->m_object, &change);
        oc_update_symoff(cx, filePos, piecePos, offset, &change);
        oc_update_offset(cx, filePos, piecePos, offset, &change);
        oc_update_secsub(cx, filePos, piecePos, &change);
        oc_update_debug(cx, filePos, piecePos, offset, &change, 0);
    }
}
[[maybe_unused]] const bool g_addBssWordsRegistered = oc_registerAddBssWords(addBssWords);
}  // namespace
