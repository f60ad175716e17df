// The relocation scan before the passes.  Code that moves changes the
// distance between labels, so a relocation whose value depends on a label
// plus a constant must be known before any pass runs: where the optimizer can
// keep the value right it records the constant (a literal constant on the
// function it points into, a shared constant on the piece a section symbol
// names) so that the passes correct the addend when code moves; where it
// cannot (a place-type term with an addend and no label), the pieces
// involved are forbidden.  Phase 0 forbids over all relocations first, so
// that phase 1 records only for the pieces that stay optimizable.
#include <bitset>
#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/in_devtb";

constexpr uint8_t R_KX_DIR20SH = 58;
constexpr uint8_t R_SYM = 128, OP_SCTSIZE = 136, OP_SCTTOP = 141;

OBRelocationList& relocations(const OTPassContext& cx) { return *cx.tables.m_relocations; }

// The pieces of every section sub with the object file that gives each, in
// the order of the object files: the scan looks one up per relocation.
using PiecePlace = INPiecePlace;
using PiecePlaces = std::unordered_map<CMPosition, std::vector<PiecePlace>>;

void forgetPiece(const OCLinkTables& tables) {
    tables.m_setupAnswers.pieceSectionSub = nullptr;
    tables.m_setupAnswers.piece = {};
}

bool isCodeOrData(uint8_t type) {
    return type == STT_NOTYPE || type == STT_OBJECT || type == STT_FUNC || type == STT_ENTRY_POINT;
}
bool isUnresolved(const OBSymbol* s) {
    uint8_t t = s->type();
    return (t == STT_NOTYPE || t == STT_OBJECT || t == STT_FUNC) && s->m_sectionIndex == SHN_UNDEF &&
           s->m_linkStatus == 0;
}
const OBSymbol* definitionOf(const OBSymbol* s) {
    CMPosition d = s->m_link.get();
    return d ? SYM_AT(d) : s;
}

// Gives the relocation at an index of the list (r names it) its REL_OPT (the
// scan leaves none without one) and names the relocation in it.
REL_OPT* relOptOf(OBRelocationList& list, OCRelPos r, uint32_t index) {
    auto* opt = static_cast<REL_OPT*>(list.getOptimizeInfo(index));
    if (!opt) {
        opt = oc_make<REL_OPT>(1);
        if (!opt) return nullptr;
        list.setOptimizeInfo(index, opt);
    }
    if (opt->rel_srchtbl_posp == 0) opt->rel_srchtbl_posp = r;
    return opt;
}

// The term types that in_isPlaceRelocation takes as a place's, for the link's
// processor: the answer hangs on the type and the mode alone, so a scan asks
// it once for each of the 256 types and then of the table for every term.
class PlaceTypes {
public:
    explicit PlaceTypes(const OTPassContext& cx) {
        OBRelocationTerm term;
        for (uint32_t t = 0; t < m_place.size(); ++t) {
            term.m_type = static_cast<uint8_t>(t);
            m_place[t] = in_isPlaceRelocation(cx, term) != 0;
        }
    }
    bool operator()(const OBRelocationTerm& term) const { return m_place[term.m_type]; }

private:
    std::bitset<256> m_place;
};

// The unit's piece a shared constant's section names, and that piece's
// record, as the last search of a scan found them: the scan changes neither a
// unit's pieces nor their records, so a constant of the same unit naming the
// same section piece takes them as they are.
struct SharedConstPlace {
    CMPosition file = nullptr;
    const OBSectionSub* symbolPiece = nullptr;
    CMPosition objPiece = nullptr;
    SCT_SUB_OPT* owner = nullptr;
};

void scanRelocation(const OTPassContext& cx, uint32_t relocation, uint32_t index, const OBRelocation& rel,
                    CMPosition objFilePos, CMPosition objPiecePos, CMPosition sectionSub, int phase,
                    SCT_SUB_OPT* record, SharedConstPlace* shared, const PlaceTypes* placeTypes);
SCONST* makeSharedConst(const OTPassContext& cx, CMPosition objFilePos, uint32_t relocation,
                        const OBRelocationTerm& term, uint32_t termNo, SharedConstPlace* shared);

void report1410(const OTPassContext& cx, CMPosition module, CMPosition sectionSub) {
    CMMessage::instance().putMessage(1410, in_Module_Name(module), in_SubSection_Name(cx, sectionSub));
}

void forbidAll(const OBSectionSub* piece) {
    for (SCT_SUB_OPT* r = oc_subOptHead(piece); r; r = r->sub_opt_nexttblp) {
        oc_poll();
        r->sub_opt_inf |= SUBINF_FORBID;
    }
}
}  // namespace

int in_isPlaceRelocation(const OTPassContext& cx, const OBRelocationTerm& term) {
    uint8_t t = term.m_type;
    if (t == R_SYM || t == OP_SCTSIZE || t == OP_SCTTOP) return 1;
    uint32_t cpu = cx.globals.m_cpuMode;
    if (cpu & 0x60) return (t >= 1 && t <= 9) || (t >= 33 && t <= 58) || t == 66;
    if (cpu & 0x18000) return t >= 1 && t <= 18;
    if (cpu & 0x1000) return (t >= 1 && t <= 9) || (t >= 16 && t <= 29);
    return t >= 1 && t <= 44;
}

int in_Search_Piece_By_Offset(const OTPassContext& cx, CMPosition sectionSub, CMPosition* objFilePos,
                              CMPosition* objPiecePos, uint32_t offset) {
    auto answer = [&](const PiecePlace& p) {
        *objFilePos = p.file;
        *objPiecePos = p.piece;
        return 1;
    };
    INSetupAnswers& last = cx.tables.m_setupAnswers;
    if (last.pieceSectionSub && last.pieceSectionSub == sectionSub && last.piece.start <= offset &&
        offset - last.piece.start < last.piece.size)
        return answer(last.piece);
    *objFilePos = *objPiecePos = nullptr;
    auto look = [&](const PiecePlace& p) {
        if (p.size == 0 || offset < p.start || offset - p.start >= p.size) return false;
        last.pieceSectionSub = sectionSub;
        last.piece = p;
        return true;
    };
    if (const auto* places = static_cast<const PiecePlaces*>(cx.tables.m_pieceIndex)) {
        auto it = places->find(sectionSub);
        if (it == places->end()) return 0;
        for (const PiecePlace& p : it->second) {
            oc_poll();
            if (look(p)) return answer(p);
        }
        return 0;
    }
    OBLinkModel* model = cx.tables.m_model;
    for (CMPosition f = model->m_objectFiles.m_files.getHeadPosition(); f; f = f->m_next) {
        oc_poll();
        for (CMPosition r = OBF_AT(f)->m_records.getHeadPosition(); r; r = r->m_next) {
            oc_poll();
            const auto* piece = static_cast<const OBObjectSectionSub*>(r->m_data);
            if (piece->m_piece != sectionSub) continue;
            PiecePlace p{f, r, piece->m_offset, piece->m_size};
            if (look(p)) return answer(p);
        }
    }
    return 0;
}

INPieceIndex::INPieceIndex(const OTPassContext& cx)
    : m_tables(cx.tables), m_index(nullptr), m_previous(cx.tables.m_pieceIndex) {
    auto* places = new PiecePlaces();
    OBLinkModel* model = cx.tables.m_model;
    for (CMPosition f = model ? model->m_objectFiles.m_files.getHeadPosition() : nullptr; f; f = f->m_next) {
        oc_poll();
        for (CMPosition r = OBF_AT(f)->m_records.getHeadPosition(); r; r = r->m_next) {
            const auto* piece = static_cast<const OBObjectSectionSub*>(r->m_data);
            (*places)[piece->m_piece].push_back({f, r, piece->m_offset, piece->m_size});
        }
    }
    m_index = places;
    m_tables.m_pieceIndex = places;
    forgetPiece(m_tables);
}

INPieceIndex::~INPieceIndex() {
    m_tables.m_pieceIndex = m_previous;
    forgetPiece(m_tables);
    delete static_cast<PiecePlaces*>(m_index);
}

void in_Relocation_L_S(const OTPassContext& cx, int phase) {
    OBLinkModel* model = cx.tables.m_model;
    OBRelocationList* list = cx.tables.m_relocations;
    if (!model || !list) return;
    INPieceIndex index(cx);
    // The scan adds no relocation, so the count holds, and each relocation
    // keeps the index it is scanned at.  It makes and removes no piece or
    // piece record and changes no unit's marks either: a relocation in the
    // object piece of the one before takes that piece, its unit's answer and
    // its record, which are looked up again only where the piece changes.
    CMPosition placeOf = nullptr;  // the section sub of the carried place
    INPiecePlace place;
    bool optimized = false;
    SCT_SUB_OPT* record = nullptr;
    SharedConstPlace shared;
    const PlaceTypes placeTypes(cx);
    for (uint32_t i = 0, n = list->getCount(); i < n; ++i) {
        oc_poll();
        OBRelocation r = list->get(i);
        const uint32_t offset = r.offset();
        // (An offset below the place's start leaves a difference past its size.)
        if (!placeOf || r.piece() != placeOf || offset - place.start >= place.size) {
            CMPosition file = nullptr, piece = nullptr;
            placeOf = nullptr;
            if (!in_Search_Piece_By_Offset(cx, r.piece(), &file, &piece, offset)) continue;
            // The search's answer, with the range it holds for: every answer
            // of the search is the last one it keeps.
            place = cx.tables.m_setupAnswers.piece;
            placeOf = r.piece();
            const MDL_OPT* m = oc_getMdlOpt(OBF_AT(file));
            optimized = m && (m->mdl_inf & MDL_IOPINC);
            record = optimized ? in_Find_SCT_SUB_OPT(piece) : nullptr;
        }
        if (!optimized) continue;
        scanRelocation(cx, list->slotAt(i) + 1, i, r, place.file, place.piece, r.piece(), phase, record, &shared,
                       &placeTypes);
    }
}

void in_Relocation_L_S_Sub(const OTPassContext& cx, uint32_t relocation, CMPosition objFilePos, CMPosition objPiecePos,
                           CMPosition sectionSub, int phase) {
    SCT_SUB_OPT* record = in_Find_SCT_SUB_OPT(objPiecePos);
    if (!record || (phase == 0 && (record->sub_opt_inf & SUBINF_FORBID))) return;
    const uint32_t index = oc_relIndex(cx, relocation);
    if (index >= relocations(cx).getCount()) {
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return;
    }
    scanRelocation(cx, relocation, index, relocations(cx).get(index), objFilePos, objPiecePos, sectionSub, phase,
                   record, nullptr, nullptr);
}

namespace {
void scanRelocation(const OTPassContext& cx, uint32_t relocation, uint32_t index, const OBRelocation& rel,
                    CMPosition objFilePos, CMPosition objPiecePos, CMPosition sectionSub, int phase,
                    SCT_SUB_OPT* record, SharedConstPlace* shared, const PlaceTypes* placeTypes) {
    if (!record) return;
    if (phase == 0 && (record->sub_opt_inf & SUBINF_FORBID)) return;
    OBRelocationList& list = relocations(cx);
    // The relocation's REL_OPT, asked of the list once.
    REL_OPT* opt = nullptr;
    auto ownOpt = [&] { return opt ? opt : (opt = relOptOf(list, relocation, index)); };
    const bool kxa = (cx.globals.m_cpuMode & 0x20) != 0;
    bool reported = false;
    uint32_t symbolTerms = 0;
    for (uint32_t k = 0, n = rel.termCount(); k < n; ++k) {
        oc_poll();
        OBRelocationTerm term = rel.term(k);
        bool sectionTerm = false, symbolTerm = false, addendTerm = false;
        CMPosition target = nullptr;
        if (placeTypes ? (*placeTypes)(term) : in_isPlaceRelocation(cx, term) != 0) {
            if (term.m_symbol) {
                const OBSymbol* s = SYM_AT(term.m_symbol);
                if (s->type() == STT_SECTION) {
                    sectionTerm = true;
                    if (phase == 0 && term.m_type == OP_SCTTOP) in_Forbid_Section_Top_Symbols(cx, term.m_symbol);
                } else if (isCodeOrData(s->type()) && !isUnresolved(s)) {
                    symbolTerm = true;
                    ++symbolTerms;
                    target = definitionOf(s)->m_piece.get();
                }
            }
            addendTerm = term.m_addend > 0 && !(kxa && term.m_type == R_KX_DIR20SH && term.m_addend == 0x80);
        }
        if (!sectionTerm && !symbolTerm && addendTerm && !(record->sub_opt_inf & SUBINF_FORBID)) {
            if (phase == 0) {
                if (!(record->sub_opt_inf2 & 0x40)) report1410(cx, rel.module(), sectionSub);
                record->sub_opt_inf2 |= 0x40;
                reported = true;
            }
            record->sub_opt_inf |= SUBINF_FORBID;
            if (phase == 1) {
                in_Delete_Literal_Consts(cx, objFilePos, objPiecePos, 2);
                in_Delete_Literal_Consts(cx, objFilePos, objPiecePos, 1);
                in_Delete_Shared_Consts(cx, objFilePos, objPiecePos);
                continue;
            }
        } else if (phase == 1) {
            if (addendTerm && (sectionTerm || symbolTerm)) {
                if (!ownOpt()) return;
                if (symbolTerm)
                    in_Make_Literal_Const(cx, relocation, k, objFilePos, sectionSub, objPiecePos);
                else
                    opt->rel_opt_sconstptr = makeSharedConst(cx, objFilePos, relocation, term, k, shared);
            }
            continue;
        }
        if (phase == 0 && reported) {
            if (symbolTerm)
                in_Forbid_Multi_Label_Sub(cx, target);
            else
                in_Forbid_Section_Term_Subs(cx, relocation);
        }
    }
    if (symbolTerms >= 2) {
        if (ownOpt()) opt->rel_opt_accinf |= DBL_LABEL;
    }
    ownOpt();
}
}  // namespace

LCONST* in_Make_Literal_Const(const OTPassContext& cx, uint32_t relocation, uint32_t termNo, CMPosition objFilePos,
                              CMPosition sectionSub, CMPosition objPiecePos) {
    OBRelocationList& list = relocations(cx);
    OBRelocationTerm term = list.get(oc_relIndex(cx, relocation)).term(termNo);
    if (!term.m_symbol) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return nullptr;
    }
    const OBSymbol* s = SYM_AT(term.m_symbol);
    if (isUnresolved(s)) return nullptr;
    const OBSymbol* d = definitionOf(s);
    if (term.m_addend < 0 || static_cast<uint32_t>(term.m_addend) > d->m_size) return nullptr;
    if (d->type() != STT_FUNC && d->type() != STT_ENTRY_POINT) return nullptr;
    const MDL_OPT* m = objFilePos ? oc_getMdlOpt(OBF_AT(objFilePos)) : nullptr;
    if (m && !(m->mdl_inf & OBJ_C)) return nullptr;
    SYM_OPT*& owner = oc_symOptOf(d);
    if (!owner) owner = oc_make<SYM_OPT>();
    if (!owner) return nullptr;
    auto* c = oc_make<LCONST>();
    if (!c) return nullptr;
    c->lc_flg = LC_MADE;
    c->lc_termno = termNo;
    // The constant's offset from its symbol is the addend; the two stay equal.
    c->lc_addend = c->lc_offset = term.m_addend;
    c->lc_secsub_posp = sectionSub;
    c->lc_obsecsub_posp = objPiecePos;
    c->lc_relpos = relocation;
    INSetupAnswers& answers = cx.tables.m_setupAnswers;
    LCONST* last = answers.literalOwner == owner ? answers.literalLast : owner->lconstptr;
    while (last && last->lc_next) last = last->lc_next;
    (last ? last->lc_next : owner->lconstptr) = c;
    answers.literalOwner = owner;
    answers.literalLast = c;
    return c;
}

SCONST* in_Make_Shared_Const(const OTPassContext& cx, CMPosition objFilePos, uint32_t relocation, uint32_t termNo) {
    return makeSharedConst(cx, objFilePos, relocation, relocations(cx).get(oc_relIndex(cx, relocation)).term(termNo),
                           termNo, nullptr);
}

namespace {
SCONST* makeSharedConst(const OTPassContext& cx, CMPosition objFilePos, uint32_t relocation,
                        const OBRelocationTerm& term, uint32_t termNo, SharedConstPlace* shared) {
    if (!term.m_symbol) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return nullptr;
    }
    const OBSymbol* s = SYM_AT(term.m_symbol);
    const OBSectionSub* symbolPiece = OBSectionSubList::at(s->m_piece.get());
    CMPosition objPiece = nullptr;
    SCT_SUB_OPT* owner = nullptr;
    if (shared && shared->objPiece && shared->file == objFilePos && shared->symbolPiece == symbolPiece) {
        objPiece = shared->objPiece;
        owner = shared->owner;
    } else {
        const char* name = symbolPiece ? cx.tables.m_model->m_sectionNames.getStringPtr(symbolPiece->m_name) : nullptr;
        objPiece = name ? in_Search_OBJECTSecSub_Pos(cx, OBF_AT(objFilePos), name) : nullptr;
        // A section of another unit has no piece of this one: nothing holds the
        // constant, and the relocation stays as it is.
        owner = objPiece ? in_Find_SCT_SUB_OPT(objPiece) : nullptr;
        // Only a piece found is kept: a search that finds none may have
        // reported a name it could not take, and does so for every constant.
        if (shared && objPiece) *shared = {objFilePos, symbolPiece, objPiece, owner};
    }
    if (!owner) return nullptr;
    auto* c = oc_makeInPool<SCONST>();
    if (!c) return nullptr;
    c->sc_flg = SC_MADE;
    c->sc_termno = termNo;
    c->sc_addend = term.m_addend;
    if ((cx.globals.m_cpuMode & 0x20) && term.m_type == R_KX_DIR20SH) {
        c->sc_addend -= 0x80;
        c->sc_flg |= SC_BIASED;
    }
    c->sc_secsub_posp = s->m_piece.get();
    c->sc_obsecsub_posp = objPiece;
    c->sc_relpos = relocation;
    INSetupAnswers& answers = cx.tables.m_setupAnswers;
    SCONST* last = answers.sharedOwner == owner ? answers.sharedLast : static_cast<SCONST*>(owner->sub_opt_sconstptr);
    while (last && last->sc_next) last = last->sc_next;
    if (last)
        last->sc_next = c;
    else
        owner->sub_opt_sconstptr = c;
    answers.sharedOwner = owner;
    answers.sharedLast = c;
    return c;
}
}  // namespace

void in_Forbid_Multi_Label_Sub(const OTPassContext& cx, CMPosition sectionSub) {
    const OBSectionSub* piece = sectionSub ? SUB_AT(sectionSub) : nullptr;
    if (!piece) return;
    for (SCT_SUB_OPT* r = oc_subOptHead(piece); r; r = r->sub_opt_nexttblp) {
        oc_poll();
        if (!(r->sub_opt_inf & SUBINF_FORBID) && !(r->sub_opt_inf2 & 0x40)) report1410(cx, piece->m_module, sectionSub);
        r->sub_opt_inf2 |= 0x40;
        r->sub_opt_inf |= SUBINF_FORBID;
    }
}

void in_Forbid_Section_Term_Subs(const OTPassContext& cx, uint32_t relocation) {
    OBRelocation rel = relocations(cx).get(oc_relIndex(cx, relocation));
    for (uint32_t k = 0, n = rel.termCount(); k < n; ++k) {
        oc_poll();
        OBRelocationTerm term = rel.term(k);
        if (!term.m_symbol) continue;
        const OBSymbol* s = SYM_AT(term.m_symbol);
        if (s->type() == STT_SECTION) forbidAll(OBSectionSubList::at(s->m_piece.get()));
    }
}

void in_Forbid_Section_Top_Symbols(const OTPassContext& cx, CMPosition symbol) {
    const OBSymbol* s = SYM_AT(symbol);
    const OBSectionSub* piece = OBSectionSubList::at(s->m_piece.get());
    const OBSection* section = piece ? piece->m_owner : nullptr;
    if (!section) return;
    uint32_t offset = 0;
    CMPosition sub = in_Search_Entry_Sub(section->m_address, section, offset);
    if (!sub) return;
    in_Forbid_Symbols_At(cx, section, sub, 0, 2);
    in_Forbid_Symbols_At(cx, section, sub, 0, 1);
}

int in_Forbid_Symbols_At(const OTPassContext& cx, const OBSection*, CMPosition sectionPiece, uint32_t offset,
                         int hashKind) {
    const auto* given = sectionPiece ? static_cast<const OBSectionSub*>(sectionPiece->m_data) : nullptr;
    if (!given) return 0;
    const OBSectionSub* target = in_romTargetOf(cx, given);
    uint32_t sought = offset - given->m_address;
    OBSymbolHash* hash = cx.tables.m_model->m_symbols.getHash(hashKind == 2 ? 1 : 2);
    if (!hash) return 0;
    int marked = 0;
    hash->forEachGroup([&](OBSymbolHashSub head) {
        for (OBSymbolHashSub e = head; e; e = e.next()) {
            oc_poll();
            const OBSymbol* s = SYM_AT(e.position());
            if (!isCodeOrData(s->type())) continue;
            if (s->m_sectionIndex == SHN_UNDEF || s->m_sectionIndex == SHN_COMMON || s->m_sectionIndex == SHN_ABS)
                continue;
            if (OBSectionSubList::at(s->m_piece.get()) != target || s->m_value != sought) continue;
            SYM_OPT* r = oc_findSymOpt(s);
            if (!r || !in_fullInformation(r->objfil_posp)) continue;
            r->sym_opt_forbid |= SYM_DEL_FORBID;
            marked = 1;
        }
    });
    return marked;
}

void in_Delete_Literal_Consts(const OTPassContext& cx, CMPosition, CMPosition objPiecePos, int hashKind) {
    OBSymbolHash* hash = cx.tables.m_model->m_symbols.getHash(hashKind == 2 ? 1 : 2);
    cx.tables.m_setupAnswers.literalOwner = nullptr;
    cx.tables.m_setupAnswers.literalLast = nullptr;
    if (!hash) return;
    hash->forEachGroup([&](OBSymbolHashSub head) {
        for (OBSymbolHashSub e = head; e; e = e.next()) {
            oc_poll();
            const OBSymbol* s = SYM_AT(e.position());
            if (!isCodeOrData(s->type())) continue;
            SYM_OPT* o = oc_findSymOpt(s);
            if (!o) continue;
            LCONST** link = &o->lconstptr;
            while (*link && (*link)->lc_obsecsub_posp != objPiecePos) link = &(*link)->lc_next;
            LCONST* c = *link;
            *link = nullptr;
            while (c) {
                LCONST* next = c->lc_next;
                std::free(c);
                c = next;
            }
        }
    });
}

void in_Delete_Shared_Consts(const OTPassContext& cx, CMPosition, CMPosition objPiecePos) {
    cx.tables.m_setupAnswers.sharedOwner = nullptr;
    cx.tables.m_setupAnswers.sharedLast = nullptr;
    const auto* place = objPiecePos ? static_cast<const OBObjectSectionSub*>(objPiecePos->m_data) : nullptr;
    if (!place) return;
    OBRelocationList& list = relocations(cx);
    for (SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(place->m_piece)); r; r = r->sub_opt_nexttblp) {
        oc_poll();
        for (auto* c = static_cast<SCONST*>(r->sub_opt_sconstptr); c;) {
            SCONST* next = c->sc_next;
            if (c->sc_relpos != OC_NOREL)
                if (REL_OPT* opt = oc_getRelOpt(list, c->sc_relpos); opt && opt->rel_opt_sconstptr == c)
                    opt->rel_opt_sconstptr = nullptr;
            oc_freeRecord(c);
            c = next;
        }
        r->sub_opt_sconstptr = nullptr;
        r->sub_opt_inf |= SUBINF_FORBID;
    }
}

void in_Restore_Shared_Const_Addends(const OTPassContext& cx) {
    OBLinkModel* model = cx.tables.m_model;
    OBRelocationList* list = cx.tables.m_relocations;
    if (!model || !list) return;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        for (SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(p)); r; r = r->sub_opt_nexttblp) {
            oc_poll();
            for (auto* c = static_cast<SCONST*>(r->sub_opt_sconstptr); c; c = c->sc_next) {
                oc_poll();
                if (!(c->sc_flg & SC_BIASED) || (c->sc_flg & SC_DONE)) continue;
                c->sc_addend += 0x80;
                uint32_t i = oc_relIndex(cx, c->sc_relpos);
                if (i >= list->getCount()) continue;
                OBRelocationTerm term = list->get(i).term(c->sc_termno);
                term.m_addend = c->sc_addend;
                list->setTerm(i, c->sc_termno, term);
                // Given back once: the flag keeps a second call from adding again.
                c->sc_flg |= SC_DONE;
            }
        }
    }
}
