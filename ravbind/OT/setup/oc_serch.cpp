// The optimizer's service layer.  Every optimizer record comes from one counted
// allocator and every access to the linker's lists goes through an accessor
// that refuses a null position with its own internal code; the lookups from a
// section piece or a symbol to its optimizer record keep their last answer in
// one-entry caches of the link's tables, because the readers and passes ask
// for the same piece many times in a row.
#include "OT/setup/oc_serch.h"
#include "OT/setup/oc_relayout.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CM/cm_demangle.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "DW/dw_main.h"
#include "OB/ob_link.h"
#include "OB/ob_start.h"
#include "OT/setup/in_error.h"
#include "OT/setup/oc_fieldtable.h"
#include "OT/setup/oc_pool.h"

namespace {
// Makes and finds the optimizer's records and answers the questions between section pieces, object
// files, symbols and offsets. A run begins with in_getLinkTables, which drops the remembered state
// and sets the model that many lookups here read. From then on a section piece leads to its chain
// of SCT_SUB_OPT records, one of which is picked by object file or by offset, and that record
// leads on to the object piece and its offset. The remembered answers hold plain pointers, so they
// must be cleared when the records or lists behind them change.
const char kSource[] = "OT/oc_serch";

// SYM_OPT records beside the symbols: a symbol record is one fixed slot of the
// symbol list, so its optimizer record is kept here, by the symbol's address.
// The table outlives every link model (whose destructor releases the records
// through it, also at the program's exit), so it is never destroyed.
OCFieldTable<OBSymbol, SYM_OPT>& symOpts() {
    static auto* table = new OCFieldTable<OBSymbol, SYM_OPT>;
    return *table;
}

// True for offsets from m_offset up to, but not including, its end: a part at 0x10 of size 8
// covers 0x10 to 0x17. The start is compared first so that the subtraction can't wrap, and no sum
// is formed that could overflow near the top of the range.
bool covers(const OBObjectSectionSub* p, uint32_t offset) {
    return p->m_size != 0 && p->m_offset <= offset && offset - p->m_offset < p->m_size;
}
}  // namespace

// Stores the value with its highest byte first, whatever the host's byte order, and moves the
// caller's cursor on by four: 0x12345678 becomes 12 34 56 78. The caller must have room for four
// bytes.
void in_IOP_Put4(uint8_t** cursor, uint32_t value) {
    uint8_t* p = *cursor;
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
    *cursor = p + 4;
}

void in_resetOptLists(const OCLinkTables& tables) {
    // The record lists of the readers not built yet have no state here; the
    // lookup caches are the lists' companions and go with them.
    oc_clearLookupCaches(tables);
    // The tables come in as const, yet these fields are run state that is written through the
    // reference.
    for (uint32_t& c : tables.m_nameCounters) c = 0;
    tables.m_sectionNameCounter = 0;
    tables.m_madeSectionPiece = nullptr;
    tables.m_updateContext = {};
}

// The reset comes first, so that nothing remembered from an earlier model is met under the new
// one. Both pointers are set even when the answer is 0, which means no model or a model without
// object files.
int in_getLinkTables(const OTPassContext& cx, OBLinkModel* model, OBRelocationList* relocations) {
    in_resetOptLists(cx.tables);
    cx.tables.m_model = model;
    cx.tables.m_relocations = relocations;
    return model && model->m_objectFiles.getCount() != 0 ? 1 : 0;
}

// Gives a zeroed block from the C library. A failed allocation returns null in both modes, but
// only mode 1 puts out message 3320; with mode 0 the caller has to deal with it alone. A size of 0
// or a mode above 1 is an internal error and isn't counted.
void* oc_maketbl(uint32_t size, uint16_t mode) {
    if (size == 0 || mode > 1) {
        oc_internal("8921", kSource, __LINE__, "oc_maketbl", "invalid parameter");
        return nullptr;
    }
    // Counted before the allocation: a failed request is counted too.
    oc_usedSize() += size;
    void* block = std::calloc(1, size);
    if (!block && mode == 1) CMMessage::instance().putMessage(3320);
    return block;
}

namespace {
// The pool is made at the first request and never destroyed, so symbol records can still be given
// back while the program exits.
OCRecordPool& symOptPool() {
    static auto* pool = new OCRecordPool(sizeof(SYM_OPT), alignof(SYM_OPT));
    return *pool;
}
OCRecordPool& functionPool() {
    static auto* pool = new OCRecordPool(sizeof(PFUNC_OPT), alignof(PFUNC_OPT));
    return *pool;
}
}  // namespace

// The pooled counterpart of oc_maketbl, with the same modes and messages. The size given is used
// only for the check and the count, as the pool has its record size fixed; the caller must pass
// the size the pool was made with.
void* oc_makePooled(OCRecordPool& pool, uint32_t size, uint16_t mode) {
    if (size == 0 || mode > 1) {
        oc_internal("8921", kSource, __LINE__, "oc_maketbl", "invalid parameter");
        return nullptr;
    }
    oc_usedSize() += size;
    void* record = pool.make();
    if (!record && mode == 1) CMMessage::instance().putMessage(3320);
    return record;
}

// The specialisations from here on give one record type each a pool of its own, made at first use
// with that type's size and alignment. A record has to go back to the pool it came from.
template <> OCRecordPool& oc_poolOf<OFFINF_KX>() {
    static auto* pool = new OCRecordPool(sizeof(OFFINF_KX), alignof(OFFINF_KX));
    return *pool;
}

template <> OCRecordPool& oc_poolOf<LITRINF>() {
    static auto* pool = new OCRecordPool(sizeof(LITRINF), alignof(LITRINF));
    return *pool;
}

template <> OCRecordPool& oc_poolOf<MOVINF>() {
    static auto* pool = new OCRecordPool(sizeof(MOVINF), alignof(MOVINF));
    return *pool;
}

template <> OCRecordPool& oc_poolOf<BASEBLK>() {
    static auto* pool = new OCRecordPool(sizeof(BASEBLK), alignof(BASEBLK));
    return *pool;
}

template <> OCRecordPool& oc_poolOf<OFFINF_CELL>() {
    static auto* pool = new OCRecordPool(sizeof(OFFINF_CELL), alignof(OFFINF_CELL));
    return *pool;
}

template <> OCRecordPool& oc_poolOf<JSRINF>() {
    static auto* pool = new OCRecordPool(sizeof(JSRINF), alignof(JSRINF));
    return *pool;
}

template <> OCRecordPool& oc_poolOf<SCONST>() {
    static auto* pool = new OCRecordPool(sizeof(SCONST), alignof(SCONST));
    return *pool;
}

// Requests for SYM_OPT go to the pool through this specialisation, so such a record must be given
// back with oc_releaseSymOptBlock and not with free.
template <> SYM_OPT* oc_make<SYM_OPT>(uint16_t mode) {
    return static_cast<SYM_OPT*>(oc_makePooled(symOptPool(), sizeof(SYM_OPT), mode));
}

template <> PFUNC_OPT* oc_make<PFUNC_OPT>(uint16_t mode) {
    return static_cast<PFUNC_OPT*>(oc_makePooled(functionPool(), sizeof(PFUNC_OPT), mode));
}

void oc_releaseSymOptBlock(SYM_OPT* record) { oc_releasePooled(symOptPool(), record); }

// Takes an untyped pointer, so the compiler can't check it: only records made by
// oc_make<PFUNC_OPT> belong here.
void oc_freePerSymRecord(void* record) { oc_releasePooled(functionPool(), record); }

void oc_internal(const char* code, const char* source, unsigned long line, const char* reason, const char* caller) {
    CMMessage::instance().internalError(code, source, line, reason, caller);
}

// A null position is reported, but the call doesn't end there: it is still handed to the list's
// accessor. Callers that may hold a null position therefore test it before they come here. SUB_AT
// and SYM_AT work the same way.
OBObjectFile* OBF_AT(CMPosition p) {
    if (!p) oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
    return OBObjectFileList::at(p);
}

OBSectionSub* SUB_AT(CMPosition p) {
    if (!p) oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
    return OBSectionSubList::at(p);
}

OBSymbol* SYM_AT(CMPosition p) {
    if (!p) oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
    return OBSymbolList::at(p);
}

// The piece's untyped optimizer field holds the first record of a chain linked by
// sub_opt_nexttblp. A null piece gives an empty chain, so callers can loop without a test of their
// own.
SCT_SUB_OPT* oc_subOptHead(const OBSectionSub* piece) {
    return piece ? static_cast<SCT_SUB_OPT*>(piece->getOptimizeInfo()) : nullptr;
}

// Replaces the head and releases nothing. The lookup caches aren't touched either, so after
// records have left a chain oc_clearLookupCaches has to run before the next lookup by file or
// offset.
void oc_setSubOptHead(OBSectionSub* piece, SCT_SUB_OPT* head) { piece->setOptimizeInfo(head); }

SCT_OPT* oc_getSctOpt(const OBSection* section) { return static_cast<SCT_OPT*>(section->getOptimizeInfo()); }
void oc_setSctOpt(OBSection* section, SCT_OPT* record) { section->setOptimizeInfo(record); }
MDL_OPT* oc_getMdlOpt(const OBObjectFile* file) { return static_cast<MDL_OPT*>(file->m_moduleOpt); }
void oc_setMdlOpt(OBObjectFile* file, MDL_OPT* record) { file->m_moduleOpt = record; }

// Returns the table's field itself, so a record can be stored or replaced through it;
// oc_findSymOpt serves the callers that only read.
SYM_OPT*& oc_symOptOf(const OBSymbol* symbol) { return symOpts().field(symbol); }

SYM_OPT* oc_findSymOpt(const OBSymbol* symbol) { return symOpts().find(symbol); }

void oc_releaseAllSymOpts(void (*release)(SYM_OPT*)) { symOpts().releaseAll(release); }

// The two modes differ in more than their messages. Without strict, a record counts only if it is
// marked as variable or function, and its absence is silent. With strict, a missing record is
// reported, but one with neither mark is still returned. A null symbol is reported in both modes.
SYM_OPT* oc_getSymOpt_bySymbol(const OBSymbol* symbol, uint8_t strict, const char* caller) {
    if (!symbol) {
        oc_internal("8899", kSource, __LINE__, caller, "pSym is NULL");
        return nullptr;
    }
    SYM_OPT* record = oc_findSymOpt(symbol);
    bool described = record && (record->sym_opt_attr & (SYM_VARIABLE | SYM_FUNCTION));
    if (!strict) return described ? record : nullptr;
    if (!record) {
        oc_internal("8899", kSource, __LINE__, caller, "pOptSym is NULL");
        return nullptr;
    }
    // A record marked as variable or function must have its persymp record; callers of the strict
    // form may rely on it for such symbols.
    if (described && !record->persymp) {
        oc_internal("8899", kSource, __LINE__, caller, "sym_opt_attr or sym_opt_persymp is invalid");
        return nullptr;
    }
    return record;
}

SYM_OPT* oc_getSymOpt_bySymPos(CMPosition symbolPos, uint8_t strict, const char* caller) {
    if (!symbolPos) {
        oc_internal("8899", kSource, __LINE__, caller, "sym_pos is NULL");
        return nullptr;
    }
    return oc_getSymOpt_bySymbol(OBSymbolList::at(symbolPos), strict, caller);
}

// Leads from a record to the object file's part of the section piece. The record must carry both
// its object file and its object piece position; otherwise the failure is reported under the
// caller's name and null comes back.
OBObjectSectionSub* oc_getObObSub(const SCT_SUB_OPT* record, const char* caller) {
    if (!record || !record->sub_opt_objfil_posp || !record->sub_opt_obobsub_posp) {
        oc_internal("8899", kSource, __LINE__, caller, "invalid parameter");
        return nullptr;
    }
    auto* piece = static_cast<OBObjectSectionSub*>(record->sub_opt_obobsub_posp->m_data);
    if (!piece) oc_internal("8899", kSource, __LINE__, caller, "pObObSub is NULL");
    return piece;
}

// Finds the record of a section piece in one of two ways. With an object file the first record of
// that file answers and the offset isn't looked at; without one, the record whose object piece
// covers the offset answers. Strict adds reports and refuses a record that lacks one of its three
// positions.
SCT_SUB_OPT* oc_getSymOpt_bySubOffset(const OCLinkTables& tables, CMPosition objFilePos, const OBSectionSub* piece,
                                      uint32_t sectionOffset, uint8_t strict, const char* caller) {
    OCLookupCaches& caches = tables.m_lookups;
    if (!piece) {
        oc_internal("8899", kSource, __LINE__, caller, "pSub is NULL");
        return nullptr;
    }
    SCT_SUB_OPT* found = nullptr;
    if (objFilePos) {
        // Both keys must match, since one section piece can have records of several object files.
        if (caches.unitByFile.piece == piece && caches.unitByFile.objFile == objFilePos) {
            found = caches.unitByFile.record;
        } else {
            for (SCT_SUB_OPT* r = oc_subOptHead(piece); r; r = r->sub_opt_nexttblp) {
                oc_poll();
                if (r->sub_opt_objfil_posp == objFilePos) {
                    found = r;
                    // Only a hit is remembered; a search that failed walks the chain again next
                    // time.
                    caches.unitByFile = {piece, objFilePos, r};
                    break;
                }
            }
        }
    } else {
        // The piece of a record must be one of this section piece's: a record
        // of another piece in the chain is a broken chain.
        auto belongs = [&](const SCT_SUB_OPT* r, const char* text) -> OBObjectSectionSub* {
            OBObjectSectionSub* p = oc_getObObSub(r, caller);
            if (p && OBSectionSubList::at(p->m_piece) != piece) {
                oc_internal("8899", kSource, __LINE__, caller, text);
                return nullptr;
            }
            return p;
        };
        // This cache is keyed by the piece alone, so the remembered record must still be tested
        // against the offset. With records covering 0 to 0x3F and 0x40 to 0x7F and the first one
        // cached, offset 0x50 fails the test, and the walk below finds the second and remembers it
        // instead.
        if (caches.unitByOffset.piece == piece && caches.unitByOffset.record) {
            OBObjectSectionSub* p = belongs(caches.unitByOffset.record, "invalid relation pSub and pObSub-2");
            if (p && covers(p, sectionOffset)) found = caches.unitByOffset.record;
        }
        // Starting from null when the cache has answered skips the walk.
        for (SCT_SUB_OPT* r = found ? nullptr : oc_subOptHead(piece); r; r = r->sub_opt_nexttblp) {
            oc_poll();
            OBObjectSectionSub* p = belongs(r, "invalid relation pSub and pObSub");
            if (p && covers(p, sectionOffset)) {
                found = r;
                caches.unitByOffset = {piece, r};
                break;
            }
        }
    }
    if (strict) {
        // Nothing found is reported here, and the null then goes out through the last return.
        if (!found) {
            oc_internal("8899", kSource, __LINE__, caller, "pOptSub is NULL");
        } else if (!found->sub_opt_objfil_posp || !found->sub_opt_obobsub_posp || !found->sub_opt_obsecsub_posp) {
            oc_internal("8899", kSource, __LINE__, caller, "pOptSub is invalid");
            return nullptr;
        }
    }
    return found;
}

SCT_SUB_OPT* oc_getSymOpt_bySubPos(const OCLinkTables& tables, CMPosition objFilePos, CMPosition piecePos,
                                   uint32_t sectionOffset, uint8_t strict, const char* caller) {
    if (!piecePos) {
        oc_internal("8899", kSource, __LINE__, caller, "sub_pos is NULL");
        return nullptr;
    }
    return oc_getSymOpt_bySubOffset(tables, objFilePos, OBSectionSubList::at(piecePos), sectionOffset, strict, caller);
}

// The offset at which the object piece covering the given place, or belonging to the given file,
// starts in the section piece. A failure also gives 0, which is a valid start too, so the result
// alone doesn't tell them apart.
uint32_t oc_get_OBS_Offset(const OCLinkTables& tables, CMPosition objFilePos, const OBSectionSub* piece,
                           uint32_t sectionOffset) {
    SCT_SUB_OPT* r = oc_getSymOpt_bySubOffset(tables, objFilePos, piece, sectionOffset, 1, "oc_get_OBS_Offset");
    OBObjectSectionSub* p = r ? oc_getObObSub(r, "oc_get_OBS_Offset") : nullptr;
    return p ? p->m_offset : 0;
}

// Finds the object file whose part of the section piece covers the offset, by the table of an open
// OCFixedOwnersScope or else by a walk over the files. The model must be set. An offset that no
// part covers gives null without a message.
CMPosition oc_getObfPos_bySubOffset(const OCLinkTables& tables, const OBSectionSub* piece, uint32_t sectionOffset, uint8_t,
                                    const char* caller) {
    if (!piece || !caller) {
        oc_internal("8899", kSource, __LINE__, caller ? caller : "", "invalid parameter");
        return nullptr;
    }
    const OBObjectFileList& files = tables.m_model->m_objectFiles;
    auto& firstOwner = tables.m_lookups.firstOwner;
    const auto& fixedOwners = tables.m_lookups.fixedOwners;
    // Files before the remembered one contribute nothing to this piece, so the search can start
    // there.
    CMPosition start = firstOwner.piece == piece ? firstOwner.objFile : files.m_files.getHeadPosition();
    if (fixedOwners.depth > 0) {
        // The walk below over the table: from the cached file, the first
        // object piece of the section piece is cached, the first that gives
        // the offset answers.
        if (!start) return nullptr;
        // A start file that the table doesn't know sends the question on to the walk over the
        // lists.
        auto order = fixedOwners.fileOrder.find(start);
        if (order != fixedOwners.fileOrder.end()) {
            auto found = fixedOwners.owners.find(piece);
            if (found == fixedOwners.owners.end()) return nullptr;
            bool cachedHere = false;
            for (const OCFixedOwner& o : found->second) {
                // The owners are stored in file order, so this passes over those in front of the
                // start file.
                if (o.fileOrder < order->second) continue;
                if (!cachedHere) {
                    firstOwner = {piece, o.file};
                    cachedHere = true;
                }
                if (covers(o.part, sectionOffset)) return o.file;
            }
            return nullptr;
        }
    }
    bool cached = false;
    for (CMPosition f = start; f; f = f->m_next) {
        oc_poll();
        const OBObjectFile* file = OBObjectFileList::at(f);
        for (CMPosition r = file->m_records.getHeadPosition(); r; r = r->m_next) {
            const auto* p = static_cast<const OBObjectSectionSub*>(r->m_data);
            if (OBSectionSubList::at(p->m_piece) != piece) continue;
            if (!cached) {
                // What is remembered is the first file with a part of the piece, not the file that
                // answers. If A covers 0 to 0x1F and B covers 0x20 to 0x3F, a question for 0x24
                // remembers A and answers B; a later one for 8 still starts at A. Remembering B
                // would lose it.
                firstOwner = {piece, f};
                cached = true;
            }
            if (covers(p, sectionOffset)) return f;
        }
    }
    return nullptr;
}

// Goes once over the object files and groups their parts by section piece, in file order and then
// record order. It is a picture of that moment: files or parts added later aren't in it, and the
// parts it points to must outlive it.
OCPieceOwners::OCPieceOwners(const OBLinkModel& model) {
    for (CMPosition f = model.m_objectFiles.m_files.getHeadPosition(); f; f = f->m_next) {
        oc_poll();
        const OBObjectFile* file = OBObjectFileList::at(f);
        for (CMPosition r = file->m_records.getHeadPosition(); r; r = r->m_next) {
            const auto* p = static_cast<const OBObjectSectionSub*>(r->m_data);
            m_owners[OBSectionSubList::at(p->m_piece)].push_back(Owner{f, p});
        }
    }
}

// Scopes may nest: depth counts them and only the outermost builds the table. While one is open,
// the files, their parts and the parts' section pieces must stay as they are. Offsets and sizes
// may change, because they are read through the part at the time of the question.
OCFixedOwnersScope::OCFixedOwnersScope(const OCLinkTables& tables) : m_caches(tables.m_lookups) {
    auto& fixedOwners = m_caches.fixedOwners;
    if (fixedOwners.depth++ > 0) return;
    uint32_t order = 0;
    for (CMPosition f = tables.m_model->m_objectFiles.m_files.getHeadPosition(); f; f = f->m_next, ++order) {
        oc_poll();
        fixedOwners.fileOrder[f] = order;
        const OBObjectFile* file = OBObjectFileList::at(f);
        for (CMPosition r = file->m_records.getHeadPosition(); r; r = r->m_next) {
            const auto* p = static_cast<const OBObjectSectionSub*>(r->m_data);
            fixedOwners.owners[OBSectionSubList::at(p->m_piece)].push_back({order, f, p});
        }
    }
}

OCFixedOwnersScope::~OCFixedOwnersScope() {
    auto& fixedOwners = m_caches.fixedOwners;
    // An inner scope leaves the table to the outer ones; the last to close empties it, so the next
    // outermost scope builds it afresh.
    if (--fixedOwners.depth > 0) return;
    fixedOwners.owners.clear();
    fixedOwners.fileOrder.clear();
}

// Gives the first owner that covers the offset, in the order of the lists. A null or unknown piece
// gives null without a message.
CMPosition OCPieceOwners::find(const OBSectionSub* piece, uint32_t sectionOffset) const {
    auto it = piece ? m_owners.find(piece) : m_owners.end();
    if (it == m_owners.end()) return nullptr;
    for (const Owner& o : it->second)
        if (covers(o.part, sectionOffset)) return o.file;
    return nullptr;
}

// Finds the list position of the part that an object file has in a section piece. Parts are
// matched by the position they store, so piecePos must come from the same list as m_piece. The
// first match is returned; finding none is an internal error, not a normal answer.
CMPosition oc_unitsubposchk(CMPosition objFilePos, CMPosition piecePos) {
    if (!objFilePos || !piecePos) {
        oc_internal("8899", kSource, __LINE__, "oc_unitsubposchk", "invalid parameter");
        return nullptr;
    }
    const OBObjectFile* file = OBObjectFileList::at(objFilePos);
    if (!file) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return nullptr;
    }
    for (CMPosition r = file->m_records.getHeadPosition(); r; r = r->m_next) {
        oc_poll();
        if (static_cast<const OBObjectSectionSub*>(r->m_data)->m_piece == piecePos) return r;
    }
    oc_internal("8943", kSource, __LINE__, "oc_unitsubposchk", "pObSub not found");
    return nullptr;
}

// Turns an offset in an object file's part into one in the section piece: a part that starts at
// 0x40 takes offset 0x0C to 0x4C. Without a part the offset comes back unchanged. The file
// position is only checked for null.
uint32_t oc_obtoseoff_byPos(CMPosition objFilePos, CMPosition objPiecePos, uint32_t objectOffset) {
    if (!objFilePos) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return 0;
    }
    const auto* p = objPiecePos ? static_cast<const OBObjectSectionSub*>(objPiecePos->m_data) : nullptr;
    return p ? p->m_offset + objectOffset : objectOffset;
}

uint32_t oc_obtoseoff(const OFFINF_KX* offinf) {
    if (!offinf) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_obtoseoff()");
        return 0;
    }
    // The record's obsecsub_posp is used here as the position of an object piece, unlike
    // sub_opt_obsecsub_posp of SCT_SUB_OPT, which leads to a section piece.
    return oc_obtoseoff_byPos(offinf->objfil_posp, offinf->obsecsub_posp, offinf->secoffset);
}

// Looks the section up by name in the start list and gives the overlay number and group of the
// first entry that matches. Both outputs are set to 0 first, so a section that isn't listed reads
// as 0 and 0; after a null section they are left as they were.
void oc_getOverLay_2(const OCLinkTables& tables, const OBSection* section, uint32_t* overlayNo, uint32_t* overlayGroup) {
    if (!section) {
        oc_internal("8899", kSource, __LINE__, "oc_getOverLay", "invalid parameter");
        return;
    }
    *overlayNo = 0;
    *overlayGroup = 0;
    const OBString& names = tables.m_model->m_sectionNames;
    const char* name = names.getStringPtr(section->m_name);
    if (!name) return;
    for (CMPosition g = ob_startList().m_groups.getHeadPosition(); g; g = g->m_next) {
        oc_poll();
        const OBStartManage* group = OBStartList::groupAt(g);
        for (CMPosition r = group->m_records.getHeadPosition(); r; r = r->m_next) {
            const OBStartSection* entry = OBStartManage::at(r);
            if (std::strcmp(entry->m_name.c_str(), name) == 0) {
                *overlayNo = group->m_overlayNumber;
                *overlayGroup = group->m_overlayGroup;
                return;
            }
        }
    }
}

// The search memory is optional, and without one there is nothing to forget.
void oc_forgetSearches(const OCLinkTables& tables) {
    if (OCSearchMemory* searches = tables.m_lookups.searches) searches->forgetRememberedSearches();
}

// The owner table of OCFixedOwnersScope isn't cleared here; it belongs to the open scopes and goes
// with the last of them.
void oc_clearLookupCaches(const OCLinkTables& tables) {
    oc_clearRelocationCaches(tables);
    oc_forgetSearches(tables);
    tables.m_lookups.unitByFile = {};
    tables.m_lookups.unitByOffset = {};
    tables.m_lookups.firstOwner = {};
}

// --- Section-piece positions and the entry's object piece.

CMPosition oc_search_vsub_pos(const OTPassContext& cx, const OBSection* section, CMPosition localPos) {
    // Translates a position in a section's own piece list into the position of the same piece in
    // the model's list. The two are different nodes that share their data, so one can't stand in
    // for the other.
    if (!localPos) {
        oc_internal("8899", kSource, __LINE__, "oc_search_vsub_pos", "Illgal NULL Pointer (sctsub_pos)");
        return nullptr;
    }
    (void)section;
    const OBSectionSub* piece = static_cast<const OBSectionSub*>(localPos->m_data);
    // A piece with a record has its position stored there, which saves the walk over the whole
    // model below.
    if (const SCT_SUB_OPT* r = oc_subOptHead(piece)) return r->sub_opt_obsecsub_posp;
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return nullptr;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        if (p->m_data == piece) return p;
    }
    return nullptr;
}

// Answers 1 for a place in front of the program's entry point, provided that the record is flagged
// as having the entry inside. The comparison is strict: with the entry at 0x8010, 0x800C gives 1
// and 0x8010 gives 0.
uint16_t oc_check_entry(const OTPassContext& cx, const SCT_SUB_OPT* record, uint32_t sectionOffset) {
    if (!record) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_check_entry()");
        return 0;
    }
    if (!(record->sub_opt_inf & SUBINF_ENTRY_INSIDE)) return 0;
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return 0;
    return oc_offset_to_abs(cx, record->sub_opt_obsecsub_posp, sectionOffset) < model->m_elfHeader.m_entry ? 1 : 0;
}

DWMain* oc_getDwarfManager(const OTPassContext& cx) {
    // debug is in force when given, or, not given, when the inputs carry
    // debugging information; sdebug only stays stored while debug is.  A run
    // without commands (the update routines on their own) writes none.
    if (!cd_getExecutor()) return nullptr;
    const CDGenericCommand* debug = cd_debugCommand();
    const CDGenericCommand* sdebug = cd_sdebugCommand();
    OBLinkModel* model = cx.tables.m_model;
    bool on = debug->m_stored ? !debug->m_negated : model && model->hasDebugInformation();
    // A stored sdebug switches the output on even when the inputs carry no debugging information;
    // only a debug command given in its negated form holds it back.
    if (sdebug->m_stored && !(debug->m_stored && debug->m_negated)) on = true;
    return on ? &dw_main() : nullptr;
}

// Goes from an object piece to its section piece and along that piece's chain to the record made
// for this very list position. Finding none is a normal answer and gives null without a message.
SCT_SUB_OPT* in_Find_SCT_SUB_OPT(CMPosition objPiecePos) {
    const auto* piece = objPiecePos ? static_cast<const OBObjectSectionSub*>(objPiecePos->m_data) : nullptr;
    for (SCT_SUB_OPT* r = piece ? oc_subOptHead(OBSectionSubList::at(piece->m_piece)) : nullptr; r;
         r = r->sub_opt_nexttblp) {
        oc_poll();
        if (r->sub_opt_obobsub_posp == objPiecePos) return r;
    }
    return nullptr;
}

// Turns a symbol's absolute address into an offset in the piece that contains it. Section 0x1000
// with a piece at 0x200 of size 0x80 makes 0x1234 into 0x34. The symbol's own piece only supplies
// the section; the piece used is the one whose range holds the address. A symbol without one of
// the tested status bits or without a piece keeps its value.
uint32_t in_Get_Sym_SecOffset(const OBSymbol* symbol) {
    if (!(symbol->m_status & 0x09) || !symbol->m_piece.get()) return symbol->m_value;
    const OBSectionSub* own = OBSectionSubList::at(symbol->m_piece.get());
    const OBSection* section = own ? own->m_owner : nullptr;
    if (!section) return symbol->m_value;
    for (CMPosition p = section->m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const auto* piece = static_cast<const OBSectionSub*>(p->m_data);
        if (!piece || !piece->m_size) continue;
        uint32_t start = section->m_address + piece->m_address;
        if (symbol->m_value >= start && symbol->m_value - start < piece->m_size) return symbol->m_value - start;
    }
    // A value outside the section's non-empty pieces, such as a label just past the last one,
    // comes back as it is, still an address.
    return symbol->m_value;
}

// The unit as the user gave it: the file the link read (or the library and
// member), not the path its information records, which names the object as
// the compiler wrote it and may be another file, or bytes of the damage.
const char* in_unitName(const OBObjectFile* unit) {
    // The text lives in one shared buffer, so a result holds only until the next call; two names
    // for one message need a copy of the first.
    static CMString text;
    text = "";
    const OBModule* module = unit ? OBModuleList::at(unit->m_module) : nullptr;
    const char* name = unit ? OBSymbolList::nameOfOffset(unit->m_name) : nullptr;
    // A library member reads as library(member). The later choices apply in turn when the names
    // before them are empty, and a null unit leaves the text empty.
    if (module && !module->m_libraryFileName.isEmpty()) {
        text = module->m_libraryFileName;
        text += "(";
        text += module->m_name;
        text += ")";
    } else if (module && !module->m_fileName.isEmpty()) {
        text = module->m_fileName;
    } else if (name) {
        text = name;
    } else if (module) {
        text = module->m_name;
    }
    return text.c_str();
}

uint32_t oc_cpumod(const OCLinkTables& tables) { return tables.m_cpumod; }
uint32_t oc_cpulittle(const OCLinkTables& tables) { return tables.m_cpulittle; }

void in_Leave_Undescribed_Piece(const OBObjectFile* unit, SCT_SUB_OPT* sub) {
    // The flag doubles as the mark that the piece has been dealt with, so the message appears at
    // most once for a piece, and not at all for one that was forbidden earlier.
    if (!sub || (sub->sub_opt_inf & SUBINF_FORBID)) return;
    sub->sub_opt_inf |= SUBINF_FORBID;
    // Named as the information check names a module without information.
    const OBModule* module = unit ? OBModuleList::at(unit->m_module) : nullptr;
    CMMessage::instance().putMessage(100, module ? module->m_name.c_str() : in_unitName(unit));
}

// Gives the position of the unit's first part that lies in a section of the given name. Bad
// parameters are reported through the reader, but a unit without such a section is a normal case
// and gives null silently.
CMPosition in_Search_OBJECTSecSub_Pos(const OTPassContext& cx, const OBObjectFile* unit, const char* sectionName) {
    if (!unit || !sectionName || !*sectionName) {
        in_internal(cx.reader, "8003", __LINE__,
                    !unit          ? "Illegal pointer to parameter(OBObjectFile) NULL!"
                    : !sectionName ? "Illegal pointer to parameter(section name) NULL!"
                                   : "Illegal parameter section name is 0",
                    "in_Search_OBJECTSecSub_Pos");
        return nullptr;
    }
    const OBLinkModel* model = cx.tables.m_model;
    for (CMPosition r = unit->m_records.getHeadPosition(); r; r = r->m_next) {
        oc_poll();
        const auto* piece = static_cast<const OBObjectSectionSub*>(r->m_data);
        const OBSectionSub* sub = OBSectionSubList::at(piece->m_piece);
        // Parts whose section piece or owning section is missing are passed over, as they have no
        // section name to compare.
        if (sub && sub->m_owner && model->m_sectionNames.equalsAt(sub->m_owner->m_name, sectionName)) return r;
    }
    return nullptr;
}

OBSectionSub* in_Search_OBJECTSecSub(const OTPassContext& cx, const OBObjectFile* unit, const char* sectionName) {
    CMPosition p = in_Search_OBJECTSecSub_Pos(cx, unit, sectionName);
    return p ? OBSectionSubList::at(static_cast<const OBObjectSectionSub*>(p->m_data)->m_piece) : nullptr;
}

const char* in_Decode_Symbol(const char* name, CMPosition) {
    if (!name) {
        oc_internal("8003", kSource, __LINE__, "Decode Symbol Name Pointer(NULL)", "in_Decode_Symbol");
        return "";
    }
    // Set to the raw name beforehand, so a name that the demangler leaves alone comes back
    // unchanged.
    const char* out = name;
    demangleSymbolName(name, &out);
    return out ? out : name;
}

const char* in_Symbol_Name(const OBSymbol* symbol) {
    if (!symbol) return "";
    // The symbol's own link node serves as its list position. The cast is there because nameOf is
    // given a node that isn't const; nothing is written here.
    const char* name = OBSymbolList::nameOf(&const_cast<OBSymbol*>(symbol)->m_links);
    return name ? name : "";
}

const char* in_Module_Name(CMPosition module) {
    const OBModule* m = module ? OBModuleList::at(module) : nullptr;
    return m && m->m_name.c_str() ? m->m_name.c_str() : "";
}

const char* in_SubSection_Name(const OTPassContext& cx, CMPosition sectionSub) {
    // Tested before SUB_AT, so a null position yields an empty name and not an internal error.
    const OBSectionSub* piece = sectionSub ? SUB_AT(sectionSub) : nullptr;
    if (!piece) return "";
    const char* name = cx.tables.m_model->m_sectionNames.getStringPtr(piece->m_name);
    return name ? name : "";
}
