// Literal constants: a relocation written as a function plus an offset that
// points inside it stays right only while the distance from the function to
// the place does.  An edit between the function's start (or the near end of
// the piece that holds the place) and the place changes the offset, and the
// relocation's addend with it.  Every address compared here is absolute: the
// symbol, the place and the edit are never mixed with section or object
// offsets.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "CM/cm_demangle.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_check.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"

namespace {
const char kSource[] = "oc_updat_lconst.cpp";

OBRelocationList* relocationList(const OTPassContext& cx) { return cx.tables.m_relocations; }

// A ROM piece whose contents run from RAM is addressed through its twin.
OBSectionSub* runPiece(const OTPassContext& cx, OBSectionSub* piece) {
    OBLinkModel* model = cx.tables.m_model;
    if (!piece || !model || piece->m_romLink != 0xFFFFFFFEu || !piece->m_ramLink) return piece;
    auto* twin = static_cast<OBSectionSub*>(model->m_pieces.m_pieces.getAtIndex(piece->m_ramLink - 1));
    return twin ? twin : piece;
}

bool sameStartGroup(const OBSectionSub* a, const OBSectionSub* b) {
    if (!a || !b) return false;
    return oc_search_startgrp(a->m_owner) == oc_search_startgrp(b->m_owner);
}

OBSectionSub* editedPiece(const OTPassContext& cx) {
    const OCConstantEdit& e = oc_updateContext(cx.tables).literalConstantEdit;
    return e.piece ? runPiece(cx, SUB_AT(e.piece)) : nullptr;
}

// The first and last byte of a piece now (the first alone when it is empty).
void pieceEnds(const OTPassContext& cx, const OBSectionSub* piece, uint32_t* first, uint32_t* last) {
    *first = oc_offset_to_abs_2(cx, piece, 0);
    *last = piece->m_size ? *first + piece->m_size - 1 : *first;
}

bool deletedPiece(const OBSectionSub* piece) {
    const SCT_SUB_OPT* r = oc_subOptHead(piece);
    return r && (r->sub_opt_inf & 0x01);
}

// The new magnitude of an offset that moves by n towards (shrink) or away
// from its symbol.
int32_t resized(int32_t offset, uint32_t n, bool shrink) {
    int32_t d = static_cast<int32_t>(n);
    return (offset >= 0) == shrink ? offset - d : offset + d;
}

// The reader keeps the constant's offset as the relocation's addend; the two
// stay equal.
void changeOffset(const OTPassContext& cx, LCONST* l, int32_t offset) {
    l->lc_addend = l->lc_offset = offset;
    oc_update_addend(cx, 0, l);
}

void symbolsWithConstants(const OTPassContext& cx, const char* caller,
                          void (*visit)(const OTPassContext&, CMPosition, OBSymbol*, SYM_OPT*)) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    for (CMPosition p = model->m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        auto* s = static_cast<OBSymbol*>(p->m_data);
        SYM_OPT* o = s ? oc_getSymOpt_bySymbol(s, 0, caller) : nullptr;
        if (!o || !o->lconstptr || oc_CheckSymbol(s, 0x80)) continue;
        visit(cx, p, s, o);
    }
}
}  // namespace

uint16_t oc_lconst_updatable(const LCONST* l) { return l && !(l->lc_flg & (LC_FROZEN1 | LC_FROZEN2)) ? 1 : 0; }

void oc_update_addend(const OTPassContext& cx, uint16_t kind, void* constant) {
    if (!constant) {
        oc_internal("8899", kSource, __LINE__, "Illgal Parameter(obf_pos, sub_pos or pCode NULL",
                    "oc_update_addend()");
        return;
    }
    OBRelocationList* list = relocationList(cx);
    if (!list) return;
    uint32_t position = 0, termNo = 0;
    int32_t addend = 0;
    if (kind == 0) {
        auto* l = static_cast<LCONST*>(constant);
        position = l->lc_relpos, termNo = l->lc_termno, addend = l->lc_addend;
    } else {
        auto* c = static_cast<SCONST*>(constant);
        position = c->sc_relpos, termNo = c->sc_termno, addend = c->sc_addend;
    }
    if (position == OC_NOREL) {
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return;
    }
    // A constant whose relocation has left the list (a pass removed it with
    // the code that held it) has no term left to write: its index is then
    // the list's count, and reading or writing there would reach past the
    // list's last relocation.
    uint32_t index = oc_relIndex(cx, position);
    if (index >= list->getCount()) return;
    OBRelocationTerm term = list->get(index).term(termNo);
    term.m_addend = addend;
    list->setTerm(index, termNo, term);
}

void oc_Put_LCONST_Message(const OTPassContext& cx, LCONST* l, int32_t offset) {
    if (!l || !oc_lconst_updatable(l)) return;
    OBRelocationList* list = relocationList(cx);
    if (l->lc_relpos == OC_NOREL || !list) {
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return;
    }
    REL_OPT* opt = oc_getRelOpt(*list, l->lc_relpos);
    if (opt && (opt->rel_opt_accinf & REL_LCONST_SHOWN)) return;
    const uint32_t index = oc_relIndex(cx, l->lc_relpos);
    const OBRelocationTerm term = list->get(index).term(l->lc_termno);
    if (!term.m_symbol) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    const OBSymbol* s = SYM_AT(term.m_symbol);
    if (!oc_getSymOpt_bySymbol(s, 0, "oc_Put_LCONST_Message")) return;
    const char* name = OBSymbolList::nameOfOffset(s->m_name);
    const char* shown = name ? name : "";
    if (name) demangleSymbolName(name, &shown);
    CMPosition piecePos = list->get(index).piece();
    const OBSectionSub* piece = piecePos ? SUB_AT(piecePos) : nullptr;
    if (!piece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    CMPosition file = oc_getObfPos_bySubOffset(cx.tables, piece, list->get(index).offset(), 1, "oc_Put_LCONST_Message");
    if (!file) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    const OBModule* module = OBModuleList::at(OBF_AT(file)->m_module);
    if (!module) {
        oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
        return;
    }
    const char* moduleName = module->m_name ? static_cast<const char*>(module->m_name) : "";
    OBLinkModel* model = cx.tables.m_model;
    const char* section = model ? model->m_sectionNames.getStringPtr(piece->m_owner ? piece->m_owner->m_name
                                                                                      : piece->m_name)
                                : nullptr;
    char magnitude[24];
    const long m = offset >= 0 ? long(offset) : -long(offset);
    std::snprintf(magnitude, sizeof magnitude, "%#08lx", m);
    const std::string text = std::string(shown) + (offset >= 0 ? "+" : "-") + magnitude;
    CMMessage::instance().putMessage(5, moduleName, section ? section : "", text.c_str());
    if (opt) opt->rel_opt_accinf |= REL_LCONST_SHOWN;
}

CMPosition oc_dest_search(const OTPassContext& cx, const OBSectionSub* symbolPiece, uint32_t x, uint32_t* start,
                          uint32_t* end) {
    *start = *end = 0xFFFFFFFFu;
    OBLinkModel* model = cx.tables.m_model;
    if (!model || !symbolPiece) return nullptr;
    const CMPosition g0 = oc_search_startgrp(symbolPiece->m_owner);
    CMPosition found = nullptr;
    uint32_t holders = 0, first = 0, last = 0;
    for (CMPosition sp = model->m_sections.m_sections.getHeadPosition(); sp; sp = sp->m_next) {
        oc_poll();
        const OBSection* section = OBSectionList::at(sp);
        if (!section) {
            oc_internal("8872", kSource, __LINE__, "Position is NULL", "SCT_AT");
            return nullptr;
        }
        const SCT_OPT* so = oc_getSctOpt(section);
        if (!so || (so->sct_opt_inf & 0x01) || section->m_size == 0) continue;
        if (x < section->m_address || x - section->m_address > section->m_size - 1) continue;
        const CMPosition g = oc_search_startgrp(section);
        ++holders;
        uint32_t address = section->m_address;
        bool firstPiece = true;
        for (CMPosition pp = section->m_pieces.getHeadPosition(); pp; pp = pp->m_next) {
            oc_poll();
            const auto* piece = static_cast<const OBSectionSub*>(pp->m_data);
            if (!piece || piece->m_owner != section || piece->m_size == 0) continue;
            if (!firstPiece) {
                const uint32_t a = piece->m_align ? piece->m_align : 1;
                address = (address + a - 1) / a * a;
            }
            firstPiece = false;
            if (x >= address && x - address <= piece->m_size - 1) {
                found = oc_search_vsub_pos(cx, section, pp);
                first = address, last = address + piece->m_size - 1;
                if (g == g0) {
                    *start = first, *end = last;
                    return found;
                }
            }
            address += piece->m_size;
        }
    }
    if (holders == 1 && found) {
        *start = first, *end = last;
        return found;
    }
    return nullptr;
}

void oc_update_lc_del(const OTPassContext& cx, CMPosition symbolPos, LCONST* l) {
    (void)symbolPos;
    const OCUpdateContext& context = oc_updateContext(cx.tables);
    const OCConstantEdit& e = context.literalConstantEdit;
    const uint32_t first = e.start, lastByte = e.start + e.size - 1;
    OBSectionSub* edited = editedPiece(cx);
    if (context.unrefPassRunning) {
        if (sameStartGroup(l->lc_dstpiece, edited) && first <= l->lc_target && l->lc_target <= lastByte) {
            if (oc_lconst_updatable(l)) {
                oc_Put_LCONST_Message(cx, l, l->lc_addend);
                l->lc_flg |= LC_RESET;
                changeOffset(cx, l, 0);
            }
            return;
        }
    }
    if (l->lc_dstpiece != edited) return;
    uint32_t s = l->lc_symaddr;
    const bool forward = l->lc_symaddr <= l->lc_target;
    if (l->lc_sympiece != l->lc_dstpiece) s = forward ? l->lc_dststart : l->lc_dstend;
    const bool affected = s <= l->lc_target ? s <= first && lastByte < l->lc_target
                                            : l->lc_target < first && lastByte < s;
    if (context.deletionDriverMark == 1 || !affected || !sameStartGroup(l->lc_dstpiece, edited)) return;
    const uint32_t n = oc_update_lcsc_getupsize(cx, 0, 0, l, nullptr, e.size);
    if (n != 0) oc_Put_LCONST_Message(cx, l, l->lc_addend);
    if (oc_lconst_updatable(l)) changeOffset(cx, l, resized(l->lc_addend, n, true));
}

void oc_update_lc1(const OTPassContext& cx) {
    const OCConstantEdit& e = oc_updateContext(cx.tables).literalConstantEdit;
    if (e.kind == CODE_CHG_EQ || e.size == 0) return;
    symbolsWithConstants(cx, "oc_update_lc1", [](const OTPassContext& cx, CMPosition p, OBSymbol* s, SYM_OPT* o) {
        CMPosition piecePos = s->m_piece.get();
        if (!piecePos) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return;
        }
        const uint32_t a = oc_offset_to_abs(cx, piecePos, s->m_value);
        OBSectionSub* piece = runPiece(cx, SUB_AT(piecePos));
        const uint16_t kind = oc_updateContext(cx.tables).literalConstantEdit.kind;
        for (LCONST* l = o->lconstptr; l; l = l->lc_next) {
            oc_poll();
            if (l->lc_flg & (LC_RESET | LC_NOPIECE)) continue;
            l->lc_symaddr = a;
            l->lc_sympiece = piece;
            l->lc_target = a + static_cast<uint32_t>(l->lc_addend);
            CMPosition q = oc_dest_search(cx, piece, l->lc_target, &l->lc_dststart, &l->lc_dstend);
            if (!q) {
                l->lc_flg |= LC_NOPIECE;
                l->lc_dstpiece = nullptr;
                continue;
            }
            l->lc_dstpiece = runPiece(cx, SUB_AT(q));
            if (kind == CODE_DEL || kind == CODE_CHG_SUB) oc_update_lc_del(cx, p, l);
        }
    });
}

void oc_update_lc_add(const OTPassContext& cx, CMPosition symbolPos, LCONST* l, uint32_t symbolNow) {
    (void)symbolPos;
    const OCConstantEdit& e = oc_updateContext(cx.tables).literalConstantEdit;
    OBSectionSub* edited = editedPiece(cx);
    if (l->lc_dstpiece != edited) return;
    const uint32_t t = symbolNow + static_cast<uint32_t>(l->lc_addend);
    uint32_t s = symbolNow;
    if (l->lc_sympiece != l->lc_dstpiece) {
        uint32_t a = 0, z = 0;
        pieceEnds(cx, l->lc_dstpiece, &a, &z);
        s = symbolNow > t ? z : a;
    }
    bool affected;
    if (s <= t) {
        affected = s <= e.start && e.start <= t;
        if (e.start == t && (e.flags & COD_FUNCL) && !(e.flags & FL_NOTMV)) affected = false;
    } else {
        affected = t < e.start && e.start < s;
    }
    if (!affected || !sameStartGroup(l->lc_dstpiece, edited)) return;
    const uint32_t n = oc_update_lcsc_getupsize(cx, 0, 1, l, nullptr, e.size);
    if (n != 0) oc_Put_LCONST_Message(cx, l, l->lc_addend);
    if (oc_lconst_updatable(l)) changeOffset(cx, l, resized(l->lc_addend, n, false));
}

void oc_update_lc2(const OTPassContext& cx) {
    const OCConstantEdit& e = oc_updateContext(cx.tables).literalConstantEdit;
    if (e.kind == CODE_CHG_EQ || e.size == 0) return;
    symbolsWithConstants(cx, "oc_update_lc2", [](const OTPassContext& cx, CMPosition p, OBSymbol* s, SYM_OPT* o) {
        CMPosition piecePos = s->m_piece.get();
        if (!piecePos) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return;
        }
        // Where the symbol is now, not where the last edit recorded it.
        const uint32_t now = oc_offset_to_abs2_2(piecePos, s->m_value);
        const uint16_t kind = oc_updateContext(cx.tables).literalConstantEdit.kind;
        for (LCONST* l = o->lconstptr; l; l = l->lc_next) {
            oc_poll();
            if ((l->lc_flg & (LC_RESET | LC_NOPIECE)) || !l->lc_dstpiece) continue;
            if ((l->lc_sympiece && deletedPiece(l->lc_sympiece)) || deletedPiece(l->lc_dstpiece)) continue;
            if (kind == CODE_ADD || kind == CODE_CHG_ADD) oc_update_lc_add(cx, p, l, now);
            if (l->lc_sympiece == l->lc_dstpiece) continue;
            const bool forward = l->lc_symaddr <= l->lc_target;
            const int64_t ds = int64_t(now) - int64_t(l->lc_symaddr);
            uint32_t a = 0, z = 0;
            pieceEnds(cx, l->lc_dstpiece, &a, &z);
            const int64_t dd = forward ? int64_t(a) - int64_t(l->lc_dststart) : int64_t(z) - int64_t(l->lc_dstend);
            if (ds == dd || !sameStartGroup(l->lc_dstpiece, editedPiece(cx))) continue;
            const int32_t diff = static_cast<int32_t>(forward ? dd - ds : ds - dd);
            if (diff != 0) oc_Put_LCONST_Message(cx, l, l->lc_addend);
            if (oc_lconst_updatable(l))
                changeOffset(cx, l, l->lc_addend >= 0 ? l->lc_addend + diff : l->lc_addend - diff);
        }
    });
    // The recorded addresses stay those of the last edit: a second re-layout
    // before the next edit would move every constant twice.
    oc_updateContext(cx.tables).literalConstantEdit.size = 0;
}

uint32_t oc_update_lcsc_getupsize(const OTPassContext& cx, uint8_t section, uint8_t afterInsertion, const LCONST* l,
                                  const SCONST* c, uint32_t size) {
    OBSectionSub* const holder = section ? (c ? c->sc_dstpiece : nullptr) : (l ? l->lc_dstpiece : nullptr);
    if (!holder) return size;
    const uint32_t target = section ? c->sc_target : l->lc_target;
    OBSectionSub* piece = holder;
    OBLinkModel* model = cx.tables.m_model;
    if (model && piece->m_romLink != 0xFFFFFFFFu && piece->m_romLink != 0xFFFFFFFEu && piece->m_romLink)
        if (auto* rom = static_cast<OBSectionSub*>(model->m_pieces.m_pieces.getAtIndex(piece->m_romLink - 1)))
            piece = rom;
    // The place as an offset within its own piece, then within the object
    // piece that holds it: one offset kind per lookup.
    const uint32_t pieceOffset = target - oc_offset_to_abs2(holder, 0);
    CMPosition file = oc_getObfPos_bySubOffset(cx.tables, piece, pieceOffset, 1, "oc_update_lcsc_getupsize");
    if (!file) return size;
    const SCT_SUB_OPT* r = oc_getSymOpt_bySubOffset(cx.tables, file, piece, pieceOffset, 0, "oc_update_lcsc_deladd-1");
    if (!r) return size;
    const OBObjectSectionSub* objectPiece = oc_getObObSub(r, "oc_update_lcsc_deladd-2");
    if (!objectPiece) return size;
    int32_t gapChange = 0;
    const OR_AL_INF* g =
        oc_search_or_al(r, pieceOffset - objectPiece->m_offset, &gapChange, afterInsertion ? 1 : 0);
    if (!g || !g->or_al_nextp) return size;
    return static_cast<uint32_t>(g->or_al_change_value);
}

// --- Section constants: a relocation written as a piece's start plus an
// offset.

namespace {
OBSectionSub* editedSectionPiece(const OTPassContext& cx) {
    const OCConstantEdit& e = oc_updateContext(cx.tables).sectionConstantEdit;
    return e.piece ? runPiece(cx, SUB_AT(e.piece)) : nullptr;
}

void changeSectionOffset(const OTPassContext& cx, SCONST* c, int32_t offset) {
    c->sc_addend = offset;
    oc_update_addend(cx, 1, c);
}
}  // namespace

void oc_sconst_reset(const OTPassContext& cx, SCONST* c) {
    // The mark also says that the addend holds the relocation's own value: a
    // biased addend gets its 0x80 back here, where the driver's restore at
    // the end of the passes would pass over it and leave the piece's start
    // 0x80 below what the relocation means.
    const int32_t start = (c->sc_flg & (SC_BIASED | SC_DONE)) == SC_BIASED ? 0x80 : 0;
    c->sc_flg |= SC_DONE;
    changeSectionOffset(cx, c, start);
}

void oc_update_sc_del(const OTPassContext& cx, SCONST* c) {
    const OCUpdateContext& context = oc_updateContext(cx.tables);
    const OCConstantEdit& e = context.sectionConstantEdit;
    const uint32_t first = e.start, lastByte = e.start + e.size - 1;
    OBSectionSub* edited = editedSectionPiece(cx);
    if (context.unrefPassRunning && sameStartGroup(c->sc_dstpiece, edited) && first <= c->sc_target &&
        c->sc_target <= lastByte) {
        // The place itself went: the constant names the piece's start.
        oc_sconst_reset(cx, c);
        return;
    }
    if (c->sc_dstpiece != edited) return;
    uint32_t s = c->sc_pieceaddr;
    if (c->sc_piece != c->sc_dstpiece) s = c->sc_pieceaddr <= c->sc_target ? c->sc_dststart : c->sc_dstend;
    const bool affected = s <= c->sc_target ? s <= first && lastByte < c->sc_target
                                            : c->sc_target < first && lastByte < s;
    if (!affected || !sameStartGroup(c->sc_dstpiece, edited)) return;
    const uint32_t n = oc_update_lcsc_getupsize(cx, 1, 0, nullptr, c, e.size);
    changeSectionOffset(cx, c, resized(c->sc_addend, n, true));
}

void oc_update_sc_add(const OTPassContext& cx, SCONST* c, uint32_t pieceAddress) {
    const OCConstantEdit& e = oc_updateContext(cx.tables).sectionConstantEdit;
    OBSectionSub* edited = editedSectionPiece(cx);
    if (c->sc_dstpiece != edited) return;
    const uint32_t t = pieceAddress + static_cast<uint32_t>(c->sc_addend);
    uint32_t s = pieceAddress;
    if (c->sc_piece != c->sc_dstpiece) {
        uint32_t a = 0, z = 0;
        pieceEnds(cx, c->sc_dstpiece, &a, &z);
        s = pieceAddress > t ? z : a;
    }
    bool affected;
    if (s > t) {
        affected = t < e.start && e.start < s;
    } else {
        if (!(s <= e.start && e.start <= t)) return;
        if (e.start == t && (e.flags & COD_FUNCL) && !(e.flags & FL_NOTMV)) return;
        if (!e.record) {
            oc_internal("8985", kSource, __LINE__, "CODCH pointer is not correct", "oc_update_sc_add");
            return;
        }
        affected = true;
        // An insertion that labels the place belongs to the code there only
        // when the constant's instruction lies in the inserting symbol.
        if ((e.record->chg_flg & COD_LABEL) && e.record->chg_ob_off == static_cast<uint32_t>(c->sc_addend)) {
            OBRelocationList* list = relocationList(cx);
            if (c->sc_relpos == OC_NOREL || !list) {
                oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
                return;
            }
            if (!e.record->sym_pos) {
                oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
                return;
            }
            const OBSymbol* sym = SYM_AT(e.record->sym_pos);
            const uint32_t top = list->getInstructionTop(oc_relIndex(cx, c->sc_relpos));
            affected = sym->m_size && sym->m_value <= top && top <= sym->m_value + sym->m_size - 1;
        }
    }
    if (!affected || !sameStartGroup(c->sc_dstpiece, edited)) return;
    const uint32_t n = oc_update_lcsc_getupsize(cx, 1, 1, nullptr, c, e.size);
    changeSectionOffset(cx, c, resized(c->sc_addend, n, false));
}

void oc_update_sc1(const OTPassContext& cx, CMPosition piecePos) {
    const OCConstantEdit& e = oc_updateContext(cx.tables).sectionConstantEdit;
    if (e.kind == CODE_CHG_EQ || e.size == 0) return;
    if (!piecePos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    OBSectionSub* piece = SUB_AT(piecePos);
    for (SCT_SUB_OPT* r = oc_subOptHead(piece); r; r = r->sub_opt_nexttblp) {
        oc_poll();
        if ((r->sub_opt_inf & SUBINF_DELETED) || !r->sub_opt_sconstptr) continue;
        const uint32_t a = oc_offset_to_abs(cx, piecePos, 0);
        for (auto* c = static_cast<SCONST*>(r->sub_opt_sconstptr); c; c = c->sc_next) {
            oc_poll();
            if (c->sc_flg & (SC_DONE | SC_NOPIECE)) continue;
            c->sc_pieceaddr = a;
            c->sc_piece = runPiece(cx, piece);
            c->sc_target = a + static_cast<uint32_t>(c->sc_addend);
            if (c->sc_addend < 0 || static_cast<uint32_t>(c->sc_addend) > piece->m_size) {
                c->sc_flg |= SC_NOPIECE;
                continue;
            }
            uint32_t o = static_cast<uint32_t>(c->sc_addend);
            if ((e.kind == CODE_ADD || e.kind == CODE_CHG_ADD) && o == piece->m_size && o) --o;
            CMPosition f = oc_getObfPos_bySubOffset(cx.tables, piece, o, 0, "oc_update_sc1-1");
            if (!f || OBObjectFileList::at(f) != OBObjectFileList::at(r->sub_opt_objfil_posp)) {
                c->sc_flg |= SC_NOPIECE;
                continue;
            }
            c->sc_dstpiece = runPiece(cx, piece);
            c->sc_subopt = r;
            if (e.kind == CODE_DEL || e.kind == CODE_CHG_SUB)
                oc_update_sc_del(cx, c);
            else if (e.kind == CODE_ADD || e.kind == CODE_CHG_ADD)
                oc_update_sc_add(cx, c, a);
        }
    }
}
