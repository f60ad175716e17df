// Release of the optimizer records.  The records hang on the linker's objects;
// oc_frtbl walks the link's lists in a fixed order (object files, sections,
// section pieces, symbols, relocations) and releases each object's records.
// The per-instruction records are released whatever the CPU mode word says: a
// link whose reader stopped before it set the word still built records.  At
// the end of a KX link the kinds whose pools made every record of theirs are
// not walked record by record: their pools give their blocks back whole.
#include "OT/setup/oc_frtbl.h"

#include <cstdlib>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_executor.h"
#include "CD/cd_commands.h"
#include "OB/ob_link.h"
#include "OB/ob_map.h"
#include "OT/setup/in_reader_state.h"
#include "OT/setup/in_offset_index.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"

// Whether a kind's pool holds every record of it in the link: the walk of
// its chains is then spared (see oc_frtbl.h).
OCWholePools oc_wholePools(const OTPassContext& cx) {
    const uint32_t cpu = cx.globals.m_cpuMode;
    OCWholePools w;
    if (!(cpu & 0x60) || (cpu & (0x1000 | 0x18000))) return w;
    w.cells = oc_poolOf<OFFINF_CELL>().holdsEveryRecordOfItsKind();
    w.baseBlocks = oc_poolOf<BASEBLK>().holdsEveryRecordOfItsKind();
    w.literals = w.cells && oc_poolOf<LITRINF>().holdsEveryRecordOfItsKind();
    w.loads = w.cells && oc_poolOf<MOVINF>().holdsEveryRecordOfItsKind();
    w.branches = oc_poolOf<JSRINF>().holdsEveryRecordOfItsKind();
    w.offsets = oc_poolOf<OFFINF_KX>().holdsEveryRecordOfItsKind();
    w.constants = oc_poolOf<SCONST>().holdsEveryRecordOfItsKind();
    return w;
}

void in_Free_LITRINF_List(SCT_SUB_OPT* sub, INReaderState* reader) {
    // The hint goes with the list that holds it.
    const LITRINF* hint = reader ? reader->m_litrHint : nullptr;
    OCRecordPool& pool = oc_poolOf<LITRINF>();
    OCRecordPool& cells = oc_poolOf<OFFINF_CELL>();
    for (LITRINF* l = static_cast<LITRINF*>(sub->sub_opt_litrtopp); l;) {
        LITRINF* next = l->litr_nexttblp;
        if (l == hint) reader->m_litrHint = nullptr;
        oc_freeCells(l->litr_movoffp, cells);
        oc_releasePooled(pool, l);
        l = next;
    }
    sub->sub_opt_litrtopp = sub->sub_opt_litrendp = nullptr;
}

void in_Free_MOVINF_List(SCT_SUB_OPT* sub, INReaderState* reader) {
    const MOVINF* hint = reader ? reader->m_movHint : nullptr;
    OCRecordPool& pool = oc_poolOf<MOVINF>();
    OCRecordPool& cells = oc_poolOf<OFFINF_CELL>();
    for (MOVINF* m = static_cast<MOVINF*>(sub->sub_opt_movtopp); m;) {
        MOVINF* next = m->mov_nexttblp;
        if (m == hint) reader->m_movHint = nullptr;
        oc_freeCells(m->mov_jmpoffp, cells);
        oc_releasePooled(pool, m);
        m = next;
    }
    sub->sub_opt_movtopp = sub->sub_opt_movendp = nullptr;
}

void in_Free_JSRINF_List(SCT_SUB_OPT* sub, INReaderState* reader) {
    // The hint lies in the list of the piece it was taken in.
    if (reader && reader->m_jsrHintPiece == sub) {
        reader->m_jsrHint = nullptr;
        reader->m_jsrHintPiece = nullptr;
    }
    oc_freeRecordChain(static_cast<JSRINF*>(sub->sub_opt_jsrtopp), [](JSRINF* j) { return j->jsr_nexttblp; });
    sub->sub_opt_jsrtopp = sub->sub_opt_jsrendp = nullptr;
}

namespace {
OCFunctionRecordRelease g_functionRecordRelease = nullptr;
}  // namespace

OCFunctionRecordRelease oc_registerFunctionRecordRelease(OCFunctionRecordRelease release) {
    OCFunctionRecordRelease replaced = g_functionRecordRelease;
    g_functionRecordRelease = release;
    return replaced;
}

namespace {
// A chain whose records link through their first word.
void freeChain(void*& head) {
    void* p = head;
    while (p) {
        void* next = *static_cast<void**>(p);
        std::free(p);
        p = next;
    }
    head = nullptr;
}

// After every chain: the pools of the kinds left unwalked go whole (the
// symbols beside the offset records are forgotten by oc_releaseAll whatever
// was walked), and every kind's count of records made elsewhere starts again
// from none, as no record of the link is left.
template <class T> void settlePool(bool whole) {
    OCRecordPool& pool = oc_poolOf<T>();
    if (whole) pool.releaseWhole();
    pool.countAfresh();
}

void settlePools(const OCWholePools& w) {
    settlePool<BASEBLK>(w.baseBlocks);
    settlePool<LITRINF>(w.literals);
    settlePool<MOVINF>(w.loads);
    settlePool<OFFINF_CELL>(w.cells);
    settlePool<JSRINF>(w.branches);
    settlePool<OFFINF_KX>(w.offsets);
    settlePool<SCONST>(w.constants);
}

// The literal and MOV records link through their last field; their lists are
// released by the literal readers, which forget the reader's insertion hints
// with them.  A kind its pool gives back whole only loses its chain's ends,
// and the reader its hint into the chain.
void freeSubOpt(SCT_SUB_OPT* r, const OCLinkTables* tables, INReaderState* reader, const OCWholePools& whole) {
    if (whole.baseBlocks)
        r->sub_opt_baseblktopp = nullptr;
    else
        oc_freeBaseblk(r);
    if (whole.literals) {
        r->sub_opt_litrtopp = r->sub_opt_litrendp = nullptr;
        if (reader) reader->m_litrHint = nullptr;
    } else {
        in_Free_LITRINF_List(r, reader);
    }
    if (whole.loads) {
        r->sub_opt_movtopp = r->sub_opt_movendp = nullptr;
        if (reader) reader->m_movHint = nullptr;
    } else {
        in_Free_MOVINF_List(r, reader);
    }
    if (whole.branches) {
        r->sub_opt_jsrtopp = r->sub_opt_jsrendp = nullptr;
        if (reader) {
            reader->m_jsrHint = nullptr;
            reader->m_jsrHintPiece = nullptr;
        }
    } else {
        in_Free_JSRINF_List(r, reader);
    }
    freeChain(r->sub_opt_gaptopp);
    if (whole.offsets) {
        r->sub_opt_offinftopp = nullptr;
        r->sub_opt_offinfendp = nullptr;
        if (tables) oc_forgetSearches(*tables);
        in_Offset_Index_Free(r);
        r->sub_opt_work[0] = nullptr;
    } else {
        oc_freeOffinf(r, tables);
    }
    freeChain(r->sub_opt_aligntopp);
    freeChain(r->sub_opt_orgtopp);
    freeChain(r->sub_opt_dataincodetopp);
    if (!whole.constants)
        oc_freeRecordChain(static_cast<SCONST*>(r->sub_opt_sconstptr), [](SCONST* c) { return c->sc_next; });
    r->sub_opt_sconstptr = nullptr;
    freeChain(r->sub_opt_or_al_topp);
    freeChain(r->sub_opt_codchgtopp);
    for (int w : {3, 5, 7, 13, 11}) {
        freeChain(r->sub_opt_work[w]);
        r->sub_opt_work[w + 1] = nullptr;
    }
    std::free(r);
}
}  // namespace

void oc_freeBaseblk(SCT_SUB_OPT* record) {
    if (!record) return;
    oc_freeRecordChain(record->sub_opt_baseblktopp, [](BASEBLK* b) { return b->base_nexttblp; });
    record->sub_opt_baseblktopp = nullptr;
}

void oc_freeOffinf(SCT_SUB_OPT* record, const OCLinkTables* tables) {
    if (!record) return;
    oc_freeRecordChain(record->sub_opt_offinftopp, [](OFFINF_KX* p) {
        oc_poll();
        return p->next;
    });
    record->sub_opt_offinftopp = nullptr;
    record->sub_opt_offinfendp = nullptr;
    if (tables) oc_forgetSearches(*tables);
    in_Offset_Index_Free(record);
    record->sub_opt_work[0] = nullptr;
}

void oc_freeObjOpt(OBObjectFile* file) {
    if (!file) return;
    MDL_OPT* m = oc_getMdlOpt(file);
    if (!m) return;
    std::free(m->mdl_name);
    std::free(m);
    oc_setMdlOpt(file, nullptr);
}

void oc_freeSctOpt(OBSection* section) {
    if (!section) return;
    std::free(oc_getSctOpt(section));
    oc_setSctOpt(section, nullptr);
}

namespace {
void freeSubOptChain(OBSectionSub* piece, const OCLinkTables* tables, INReaderState* reader,
                     const OCWholePools& whole = {}) {
    if (!piece) return;
    SCT_SUB_OPT* r = oc_subOptHead(piece);
    oc_setSubOptHead(piece, nullptr);
    while (r) {
        SCT_SUB_OPT* next = r->sub_opt_nexttblp;
        freeSubOpt(r, tables, reader, whole);
        r = next;
    }
}
}  // namespace

// The linker's release of a piece when no link runs: no tables and no reader.
void oc_freeSubOptChain(OBSectionSub* piece) { freeSubOptChain(piece, nullptr, nullptr); }

void oc_freeSubOptChain(OBSectionSub* piece, const OTPassContext& cx) {
    freeSubOptChain(piece, &cx.tables, &cx.reader);
}

void oc_free_all_gap_records(const OTPassContext& cx) {
    const OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next)
        for (SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(p)); r; r = r->sub_opt_nexttblp)
            freeChain(r->sub_opt_gaptopp);
}

void oc_freeSymOptRecord(SYM_OPT* record) {
    if (!record) return;
    for (LCONST* c = record->lconstptr; c;) {
        LCONST* next = c->lc_next;
        std::free(c);
        c = next;
    }
    record->lconstptr = nullptr;
    if ((record->sym_opt_attr & (SYM_FUNCTION | SYM_VARIABLE)) == SYM_FUNCTION)
        if (g_functionRecordRelease) g_functionRecordRelease(static_cast<PFUNC_OPT*>(record->persymp));
    oc_freePerSymRecord(record->persymp);
    oc_releaseSymOptBlock(record);
}

OBMapOptimizerFields oc_listFieldsOf(const SYM_OPT& o) {
    using F = OBMapOptimizerFields;
    F f;
    // A record that names both kinds describes a function, as everywhere else.
    const bool function = o.persymp && (o.sym_opt_attr & SYM_FUNCTION);
    const auto* v =
        o.persymp && !function && (o.sym_opt_attr & SYM_VARIABLE) ? static_cast<const PVARI_OPT*>(o.persymp) : nullptr;
    const auto* fn = function ? static_cast<const PFUNC_OPT*>(o.persymp) : nullptr;
    const uint8_t show = o.sym_opt_showinf;
    if (show & DEL_SYM)
        f.m_kind = F::KIND_DELETED;
    else if (v && (o.sym_opt_sizeinf & SYM_CHAR) && v->abs8_cnt)
        f.m_kind = F::KIND_ABS8;
    else if (v && v->sabs_cnt)
        f.m_kind = F::KIND_ABS16;
    else if (fn && fn->call_cnt)
        f.m_kind = F::KIND_CALL;
    f.m_count = o.ref_cnt;
    if (show & CRT_SYM) f.m_marks |= F::MARK_CREATED;
    if (show & CHG_SYM) f.m_marks |= F::MARK_CHANGED;
    if (show & (MOV_SYM_KX | SYM_MOVED_VARIABLE)) f.m_marks |= F::MARK_MOVED;
    if (f.m_kind == F::KIND_ABS8 && (show & ABS8_INF)) f.m_marks |= F::MARK_ABS8;
    if (f.m_kind == F::KIND_ABS16 && (show & ABS16_INF)) f.m_marks |= F::MARK_ABS16;
    if (f.m_kind == F::KIND_CALL && (show & IND_INF)) f.m_marks |= F::MARK_CALL;
    if (f.m_kind == F::KIND_DELETED) f.m_deletedSize = o.orgsize;
    if (f.m_kind == F::KIND_ABS8) f.m_accessCount = v->abs8_cnt;
    if (f.m_kind == F::KIND_ABS16) f.m_accessCount = v->sabs_cnt;
    if (fn) f.m_callCount = fn->call_cnt;
    return f;
}

void oc_keepListFields(const OTPassContext& cx) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    OBMapOptimizerRecords& records = model->optimizerRecords();
    auto& kept = records.m_symbols;
    kept.clear();
    // The list file reads a symbol's kind and marks (and with them the counts
    // and size of its kind), and its reference count where the list shows
    // references; the calls of a function of another kind only the developer's
    // dump of the list shows.  Only the symbols the file shows something of
    // are kept, but in a developer's run every symbol with anything recorded:
    // the records are at their height here, and a table of every symbol would
    // raise it.
    const bool all = cd_anyItem();
    const bool counts = all || (OBMapManage::showSet() & OBMapManage::SHOW_REFERENCE);
    auto keeps = [&](const OBSymbol* s, OBMapOptimizerFields& f) {
        const SYM_OPT* o = oc_findSymOpt(s);
        if (!o) return false;
        f = oc_listFieldsOf(*o);
        return f.m_kind || f.m_marks || (counts && f.m_count) || (all && f.m_callCount);
    };
    // Counted first, so that the table takes its room once, at the records'
    // height.
    size_t n = 0;
    OBMapOptimizerFields f;
    for (CMPosition p = model->m_symbols.getList().getHeadPosition(); p; p = p->m_next)
        n += keeps(OBSymbolList::at(p), f);
    kept.reserve(n);
    for (CMPosition p = model->m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSymbol* s = OBSymbolList::at(p);
        if (keeps(s, f)) kept.emplace_back(s, f);
    }
    records.order();
}

bool oc_frtbl(const OTPassContext& cx, uint16_t keep) {
    const INOptGlobals& g = cx.globals;
    CDCommand* jumpEntries = getCommandByID(CD_CMD_JUMP_ENTRIES_FOR_PIC);
    if (keep || g.m_mapFlag || g.m_mapInformationFlag || (jumpEntries && jumpEntries->m_stored == 1)) return false;
    oc_releaseAll(cx);
    return true;
}

void oc_releaseAll(const OTPassContext& cx) {
    OBLinkModel* model = cx.tables.m_model;
    // Every record of the link goes: the kinds whose pools hold them all are
    // given back with the pools, after the walks of the others.
    const OCWholePools whole = model ? oc_wholePools(cx) : OCWholePools();
    if (model) {
        for (CMPosition p = model->m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next) {
            oc_poll();
            oc_freeObjOpt(OBObjectFileList::at(p));
        }
        for (CMPosition p = model->m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
            oc_poll();
            oc_freeSctOpt(OBSectionList::at(p));
        }
        for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
            oc_poll();
            freeSubOptChain(OBSectionSubList::at(p), &cx.tables, &cx.reader, whole);
        }
    }
    oc_freeAllSymOpts();
    if (OBRelocationList* relocations = cx.tables.m_relocations) oc_freeRecordData(*relocations);
    // The offset records are gone, and with them the symbols held beside them.
    oc_forgetOffsetSymbols();
    if (model) settlePools(whole);
}

void oc_freeAllSymOpts() {
    oc_releaseAllSymOpts(oc_freeSymOptRecord);
}

OCSpareMapRecords& oc_spareMapRecords() {
    static OCSpareMapRecords spare;
    return spare;
}

void oc_freeMapTables(OC_MAPTBL* first) {
    while (first) {
        oc_poll();
        OC_MAPTBL* next = first->next;
        for (OC_MAPENT* e = first->entries; e;) {
            OC_MAPENT* n = e->next;
            std::free(e);
            e = n;
        }
        std::free(first);
        first = next;
    }
    OCSpareMapRecords& spare = oc_spareMapRecords();
    for (void* r = spare.head; r;) {
        oc_poll();
        void* n = static_cast<void**>(r)[4];
        std::free(r);
        r = n;
    }
    spare = OCSpareMapRecords();
}
