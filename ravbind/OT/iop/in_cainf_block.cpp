// The KX instruction blocks: every branch, return and label that the compiler
// or the assembler reports becomes an offset record of its section piece, one
// chain per piece in ascending offset, found by offset through the piece's
// offset index.  A PC-relative branch also gets its branch record and the
// offset record of its destination.  The module symbol index gives a label
// the symbol defined at its offset.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obj.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/iop/in_cainf_literal.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/setup/in_offset_index.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_devtb_baseblk.h"
#include "OT/setup/oc_serch.h"

namespace {

struct InstructionType {
    uint32_t branchKind;
    uint8_t skip;
};
const InstructionType kTypes[] = {
    {JSR_LABEL, 0}, {JSR_BT, 2},   {JSR_BF, 2},  {JSR_BTS, 4},   {JSR_BFS, 4},   {JSR_BSR, 4},   {JSR_BRA, 4},
    {JSR_RTS, 4},   {JSR_TRAPA, 4}, {JSR_RTE, 2}, {JSR_LABEL, 0}, {JSR_LABEL, 0}, {JSR_RTSN, 2}, {JSR_RTVN, 2},
};

// The entries of the indexes come from blocks of a pool and go back to its
// free list when their index is released: a reader makes one per offset
// record, and an allocation and a release each cost more than the entry's
// use.  No entry leaves an index before the index goes.  An entry made
// elsewhere (pooled clear) is released as it was allocated.
class INIndexEntryPool {
public:
    INIndexEntry* take() {
        oc_usedSize() += sizeof(INIndexEntry);
        if (!m_free) {
            m_blocks.emplace_back(new (std::nothrow) INIndexEntry[kBlock]);
            INIndexEntry* block = m_blocks.back().get();
            if (!block) {
                m_blocks.pop_back();
                return nullptr;
            }
            for (uint32_t i = kBlock; i-- > 0;) {
                block[i].next = m_free;
                m_free = &block[i];
            }
        }
        INIndexEntry* e = m_free;
        m_free = e->next;
        *e = INIndexEntry{};
        e->pooled = 1;
        return e;
    }
    void give(INIndexEntry* e) {
        if (!e->pooled) {
            std::free(e);
            return;
        }
        e->next = m_free;
        m_free = e;
    }

private:
    static constexpr uint32_t kBlock = 1024;
    std::vector<std::unique_ptr<INIndexEntry[]>> m_blocks;
    INIndexEntry* m_free = nullptr;
};
INIndexEntryPool& entryPool() {
    static auto* pool = new INIndexEntryPool;
    return *pool;
}

// Gives back an entry and the further entries of its key; the entry after
// it in its chain.
inline INIndexEntry* giveEntry(INIndexEntryPool& pool, INIndexEntry* e) {
    INIndexEntry* next = e->next;
    for (INIndexEntry* same = e->same; same;) {
        INIndexEntry* after = same->same;
        pool.give(same);
        same = after;
    }
    pool.give(e);
    return next;
}

// Releases the entries of all chains.  The chains are walked side by side, a
// step of each in turn (1024 chains at a time): a large index's entries lie
// scattered over the pool's blocks, and a walk of one chain to its end waits
// for each entry's load before it can ask for the next, where the steps of
// many chains overlap.
void freeChains(INIndexEntry* const* bucket, uint32_t buckets) {
    INIndexEntryPool& pool = entryPool();
    INIndexEntry* walks[IN_INDEX_BUCKETS];
    for (uint32_t from = 0; from < buckets; from += IN_INDEX_BUCKETS) {
        uint32_t live = 0;
        for (uint32_t b = from; b < from + IN_INDEX_BUCKETS && b < buckets; ++b)
            if (bucket[b]) walks[live++] = bucket[b];
        while (live) {
            for (uint32_t w = 0; w < live;) {
                if (INIndexEntry* next = giveEntry(pool, walks[w])) walks[w++] = next;
                else walks[w] = walks[--live];
            }
        }
    }
}

// The bucket of a key: key mod 1024 in a sorted index; in the others the
// top bits of the key times the golden ratio, as section offsets (a table's
// entries 4 or 8 bytes apart) would fill only every fourth or eighth bucket
// of key mod a power of two.
uint32_t bucketOf(const INIndex* index, uint32_t key) {
    if (index->sorted) return key % IN_INDEX_BUCKETS;
    return static_cast<uint32_t>(key * 0x9E3779B1u) >> (32 - __builtin_ctz(index->buckets));
}

// An index that is not sorted doubles its buckets once its keys are twice
// as many, each chain moving in its order (the keys of a chain are distinct,
// each with the entries of its key behind it).  An index that cannot grow
// keeps its buckets.
void growIfFull(INIndex* index) {
    if (index->sorted || index->count <= 2 * index->buckets || index->buckets >= (1u << 30)) return;
    const uint32_t buckets = 2 * index->buckets;
    auto** grown = static_cast<INIndexEntry**>(std::calloc(buckets, sizeof(INIndexEntry*)));
    if (!grown) return;
    std::vector<INIndexEntry*> tails(buckets, nullptr);
    INIndexEntry** old = index->bucket;
    const uint32_t oldBuckets = index->buckets;
    index->bucket = grown;
    index->buckets = buckets;
    for (uint32_t b = 0; b < oldBuckets; ++b) {
        for (INIndexEntry* e = old[b]; e;) {
            oc_poll();
            INIndexEntry* next = e->next;
            const uint32_t to = bucketOf(index, e->key);
            e->prev = tails[to];
            e->next = nullptr;
            if (tails[to]) tails[to]->next = e;
            else grown[to] = e;
            tails[to] = e;
            e = next;
        }
    }
    if (old != index->first) std::free(old);
}

// The chaining walks this many records before it asks the offset index for
// a record nearer below, and looks that many bytes below the offset: the
// records of code lie a few bytes apart, and a label or a literal is chained
// far from the insertion before it as often as near.
constexpr uint32_t kChainSteps = 8;
constexpr uint32_t kChainProbe = 16;

// The indexed record of the piece's chain nearest below offset and above
// from, within the probe window; null when there is none.  Any chained record
// below the offset is a sound start for the walk, which then passes over the
// rest of its offset's records and the ones up to this offset (the chain is
// sorted), so the chain comes out as a walk from its top makes it.
[[gnu::noinline]] OFFINF_KX* indexedBelow(const SCT_SUB_OPT* sub, CMPosition piecePos, uint32_t offset, uint32_t from) {
    if (!sub->sub_opt_offhashp || offset <= from + 1) return nullptr;
    uint32_t lowest = offset - from > kChainProbe ? offset - kChainProbe : from + 1;
    for (uint32_t key = offset; key-- > lowest;) {
        const INOffsetEntry* e = in_Offset_Find(sub, key);
        auto* r = e ? static_cast<OFFINF_KX*>(e->value) : nullptr;
        // an entry whose record is not made yet holds none
        if (r && r->obsecsub_posp == piecePos && r->secoffset == key) return r;
    }
    return nullptr;
}

// The record at an offset of the piece, made as a label when there is none.
OFFINF_KX* labelAt(const OTPassContext& cx, OBObjectFile* unit, SCT_SUB_OPT* sub, CMPosition piecePos,
                   uint32_t offset) {
    INOffsetEntry* e = in_Offset_Find_Insert(sub, offset);
    if (!e) return nullptr;
    OFFINF_KX* r = static_cast<OFFINF_KX*>(e->value);
    if (!r) {
        r = in_Make_Offtbl_KX(cx, unit, sub, piecePos, offset, INST_LABEL);
        e->value = r;
    } else {
        r->off_inst_kind |= INST_LABEL;
    }
    return r;
}
}  // namespace

void in_Init_Index_Entry(INIndexEntry* entry, uint32_t key, void* value) {
    entry->key = key;
    entry->value = value;
    entry->prev = entry->next = entry->same = nullptr;
}

INIndex* in_Make_Index(uint8_t multiple, uint8_t sorted) {
    INIndex* index = oc_make<INIndex>(0);
    if (!index) return nullptr;
    index->buckets = IN_INDEX_BUCKETS;
    index->bucket = index->first;
    index->multiple = multiple;
    index->sorted = sorted;
    return index;
}

void in_Free_Index(INIndex* index) {
    if (!index) return;
    freeChains(index->bucket, index->buckets);
    if (index->bucket != index->first) std::free(index->bucket);
    std::free(index);
}

INIndexEntry* in_Index_Find(const INIndex* index, uint32_t key) {
    if (!index) return nullptr;
    for (INIndexEntry* e = index->bucket[bucketOf(index, key)]; e; e = e->next) {
        if (e->key == key) return e;
        if (index->sorted && e->key > key) break;
    }
    return nullptr;
}

INIndexEntry* in_Index_Find_Insert(INIndex* index, uint32_t key) {
    if (!index) return nullptr;
    INIndexEntry** head = &index->bucket[bucketOf(index, key)];
    INIndexEntry* previous = nullptr;
    INIndexEntry* e = *head;
    for (; e; previous = e, e = e->next) {
        if (e->key == key) return e;
        if (e->key > key) break;
    }
    INIndexEntry* entry = entryPool().take();
    if (!entry) return nullptr;
    in_Init_Index_Entry(entry, key, nullptr);
    entry->prev = previous;
    entry->next = e;
    if (e) e->prev = entry;
    if (previous) previous->next = entry;
    else *head = entry;
    ++index->count;
    growIfFull(index);
    return entry;
}

void in_clearCurrentFunction(INReaderState& reader) {
    reader.m_chainHint = nullptr;
    reader.m_jsrHint = nullptr;
    reader.m_jsrHintPiece = nullptr;
    in_Clear_Literal_Hints(reader);
}

void in_Make_Module_SymHash(INReaderState& reader, CMPosition module) {
    in_Free_Module_SymHash(reader);
    const OBModule* m = OBModuleList::at(module);
    if (!m || !(reader.m_moduleIndex = in_Make_Index(1, 0))) return;
    for (CMPosition p = m->m_firstSymbol; p; p = p->m_next) {
        oc_poll();
        const OBSymbol* s = OBSymbolList::at(p);
        if (!s || s->m_module.get() != module) break;
        uint8_t t = s->type();
        if (!(t <= 2 || t == 14) || s->m_sectionIndex == 0 || s->m_sectionIndex == 0xFFF1 ||
            s->m_sectionIndex == 0xFFF2)
            continue;
        uint32_t key = in_Get_Sym_SecOffset(s);
        INIndexEntry* entry = entryPool().take();
        if (!entry) return;
        in_Init_Index_Entry(entry, key, p);
        INIndexEntry** link = &reader.m_moduleIndex->bucket[bucketOf(reader.m_moduleIndex, key)];
        INIndexEntry* previous = nullptr;
        while (*link && (*link)->key != key) {
            previous = *link;
            link = &(*link)->next;
        }
        if (INIndexEntry* old = *link) {
            // The newest symbol of a key stands in the chain; the older ones
            // hang from it.
            entry->prev = old->prev;
            entry->next = old->next;
            if (old->next) old->next->prev = entry;
            old->prev = old->next = nullptr;
            entry->same = old;
        } else {
            entry->prev = previous;
        }
        *link = entry;
        ++reader.m_moduleIndex->count;
        growIfFull(reader.m_moduleIndex);
    }
}

void in_Free_Module_SymHash(INReaderState& reader) {
    in_Free_Index(reader.m_moduleIndex);
    reader.m_moduleIndex = nullptr;
}

const INIndex* in_Module_SymHash(const INReaderState& reader) { return reader.m_moduleIndex; }

namespace {
// Chains a record into its piece's chain (sub) in ascending offset, before
// every record of its offset: at the end, or by a walk from the insertion
// hint or the top.  The parameters are checked by the caller.  It is made in
// place in the record maker, and the rare look-up in the offset index stays a
// call, so that the common insertion saves no registers.
[[gnu::always_inline]] inline void chainRecord(INReaderState& reader, SCT_SUB_OPT* sub, CMPosition piecePos,
                                               uint32_t offset, OFFINF_KX* record) {
    record->next = nullptr;
    if (!sub->sub_opt_offinftopp) {
        sub->sub_opt_offinftopp = sub->sub_opt_offinfendp = record;
        return;
    }
    if (offset > sub->sub_opt_offinfendp->secoffset) {
        sub->sub_opt_offinfendp->next = record;
        sub->sub_opt_offinfendp = record;
        return;
    }
    OFFINF_KX*& chainHint = reader.m_chainHint;
    OFFINF_KX* previous = nullptr;
    OFFINF_KX* at = sub->sub_opt_offinftopp;
    if (chainHint && chainHint->obsecsub_posp == piecePos && chainHint->secoffset < offset) {
        previous = chainHint;
        at = chainHint->next;
    } else if (chainHint && chainHint->obsecsub_posp != piecePos) {
        chainHint = nullptr;
    }
    for (uint32_t steps = 0; at && at->secoffset < offset; ++steps) {
        if (steps == kChainSteps) {
            if (OFFINF_KX* near = indexedBelow(sub, piecePos, offset, previous->secoffset)) {
                previous = near;
                at = near->next;
                continue;
            }
        }
        oc_poll();
        previous = at;
        at = at->next;
    }
    record->next = at;
    if (previous) {
        previous->next = record;
        chainHint = previous;
    } else {
        sub->sub_opt_offinftopp = record;
    }
    if (!at) sub->sub_opt_offinfendp = record;
}
}  // namespace

OFFINF_KX* in_Make_Offtbl_KX(const OTPassContext& cx, OBObjectFile* unit, SCT_SUB_OPT* sub, CMPosition piecePos,
                             uint32_t offset, uint16_t kind) {
    if (!sub || !sub->sub_opt_objfil_posp || !piecePos) {
        in_internal(cx.reader, "8033", __LINE__, "Illegal Parameter(OBSectionSub Ptr or Offset in SecSub)",
                    "in_Make_Offtbl_KX");
        return nullptr;
    }
    // Every record describes bytes of its piece (a label may stand at its
    // end): one past it contradicts the object.
    const auto* piece = static_cast<const OBObjectSectionSub*>(piecePos->m_data);
    if (!piece || offset > piece->m_size) {
        in_internal(cx.reader, "8011", __LINE__, "IOP: Offset past its Section", in_unitName(unit));
        return nullptr;
    }
    OFFINF_KX* r = oc_makeInPool<OFFINF_KX>();
    if (!r) return nullptr;
    // The piece's records take the number of its place the first record
    // looked up.
    INRecordPositions& positions = cx.reader.m_recordPositions;
    if (positions.piece != piecePos || positions.unit != sub->sub_opt_objfil_posp ||
        positions.section != sub->sub_opt_obsecsub_posp) {
        positions.unit = sub->sub_opt_objfil_posp;
        positions.piece = piecePos;
        positions.section = sub->sub_opt_obsecsub_posp;
        positions.place = oc_placeNumber({positions.unit, positions.piece, positions.section});
    }
    r->off_place = positions.place;
    r->secoffset = offset;
    r->off_inst_kind = kind;
    r->off_relflg = OFF_REL_NON;
    // The record the readers hand over is the piece's own: the search for it
    // is made only for one that names another piece.
    if (sub->sub_opt_obobsub_posp == piecePos) {
        chainRecord(cx.reader, sub, piecePos, offset, r);
    } else {
        in_Chain_Offtbl_KX(cx, in_Find_SCT_SUB_OPT(piecePos), piecePos, offset, r);
    }
    return r;
}

void in_Chain_Offtbl_KX(const OTPassContext& cx, SCT_SUB_OPT* sub, CMPosition piecePos, uint32_t offset,
                        OFFINF_KX* record) {
    if (!piecePos) {
        in_internal(cx.reader, "8002", __LINE__, "Parameter ERROR(OBObjectSectionSub==NULL)",
                    in_unitName(cx.reader.m_unit));
        return;
    }
    if (!sub) {
        in_internal(cx.reader, "8002", __LINE__, "Parameter ERROR(OBObjectSectionSub==NULL)",
                    in_unitName(cx.reader.m_unit));
        return;
    }
    chainRecord(cx.reader, sub, piecePos, offset, record);
}

OFFINF_KX* in_Search_Offtbl_KX(OBObjectFile*, CMPosition piecePos, uint32_t offset) {
    SCT_SUB_OPT* sub = in_Find_SCT_SUB_OPT(piecePos);
    for (OFFINF_KX* r = sub ? sub->sub_opt_offinftopp : nullptr; r; r = r->next) {
        oc_poll();
        if (r->secoffset >= offset) return r->secoffset == offset ? r : nullptr;
    }
    return nullptr;
}

uint8_t in_Block_Inst_Kind(const OTPassContext& cx, OBObjectFile*, const char* name, uint8_t type, uint32_t* branchKind,
                           uint8_t* special) {
    if (type > 13) {
        in_internal(cx.reader, "8050", __LINE__, "IOP: Block Addition Information:[Illegal Instruction Type]", name);
        return 0;
    }
    *branchKind = kTypes[type].branchKind;
    *special = type == 11 ? 1 : 0;
    return kTypes[type].skip;
}

namespace {
// in_attachLabelSymbol of a record without its symbol whose offset in its
// section sub the caller has.
void attachLabelSymbolAt(const OTPassContext& cx, OFFINF_KX* record, uint32_t sectionOffset) {
    if (!record->objfil_posp) {
        in_internal(cx.reader, "8870", __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    const OBObjectFile* unit = OBObjectFileList::at(record->objfil_posp);
    if (!oc_getMdlOpt(unit)) return;
    if (!unit->m_module) {
        in_internal(cx.reader, "8880", __LINE__, "Position is NULL", "MDL_AT");
        return;
    }
    if (!record->secsub_posp) {
        in_internal(cx.reader, "8874", __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    const INIndexEntry* e = in_Index_Find(cx.reader.m_moduleIndex, sectionOffset);
    for (; e; e = e->same) {
        oc_poll();
        CMPosition p = static_cast<CMPosition>(e->value);
        if (!p) {
            in_internal(cx.reader, "8878", __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        const OBSymbol* s = OBSymbolList::at(p);
        const SYM_OPT* r = oc_findSymOpt(s);
        if (r && r->objfil_posp != record->objfil_posp) continue;
        if (s->m_piece.get() != record->secsub_posp || in_Get_Sym_SecOffset(s) != sectionOffset || !s->m_size)
            continue;
        record->symtbl_posp = p;
        return;
    }
}
}  // namespace

void in_attachLabelSymbol(const OTPassContext& cx, OFFINF_KX* record) {
    if (!record || record->symtbl_posp) return;
    attachLabelSymbolAt(cx, record, oc_obtoseoff(record));
}

JSRINF* in_Make_JSRINF(const OTPassContext& cx, OBObjectFile*, SCT_SUB_OPT* sub, CMPosition piecePos, uint32_t offset,
                       uint32_t kind) {
    if (!kind) {
        in_internal(cx.reader, "8002", __LINE__, "Parameter ERROR(Branch Instruction Kind == 0)",
                    in_unitName(cx.reader.m_unit));
        return nullptr;
    }
    if (!sub || !piecePos) {
        in_internal(cx.reader, "8002", __LINE__, "Parameter ERROR(OBObjectSectionSub==NULL)",
                    in_unitName(cx.reader.m_unit));
        return nullptr;
    }
    JSRINF* j = oc_makeInPool<JSRINF>();
    if (!j) return nullptr;
    j->jsr_secoffset = offset;
    j->jsr_kind = kind & 0x43FF;
    JSRINF** head = reinterpret_cast<JSRINF**>(&sub->sub_opt_jsrtopp);
    JSRINF** tail = reinterpret_cast<JSRINF**>(&sub->sub_opt_jsrendp);
    if (!*head) {
        *head = *tail = j;
        return j;
    }
    if ((*tail)->jsr_secoffset < offset) {
        (*tail)->jsr_nexttblp = j;
        *tail = j;
        return j;
    }
    // The piece whose list holds the hint: the set-up's lists only grow until
    // they are freed (which drops the hint), so the hint is in a piece's list
    // exactly when it was taken there, and no walk of the list has to show it.
    INReaderState& reader = cx.reader;
    JSRINF* previous = nullptr;
    JSRINF* at = *head;
    if (reader.m_jsrHint && reader.m_jsrHintPiece == sub && reader.m_jsrHint->jsr_secoffset < offset) {
        // the hint counts only inside this piece's list
        previous = reader.m_jsrHint;
        at = reader.m_jsrHint->jsr_nexttblp;
    }
    while (at && at->jsr_secoffset < offset) {
        oc_poll();
        previous = at;
        at = at->jsr_nexttblp;
    }
    j->jsr_nexttblp = at;
    if (previous) {
        previous->jsr_nexttblp = j;
        reader.m_jsrHint = previous;
        reader.m_jsrHintPiece = sub;
    } else {
        *head = j;
    }
    return j;
}

int in_searchPieceOf(const OTPassContext& cx, OBObjectFile* unit, const char* name, const char* section,
                     const char* missingText, const char* code, INPieceLookup& lookup) {
    CMPosition piecePos = in_Search_OBJECTSecSub_Pos(cx, unit, section);
    const auto* piece = piecePos ? static_cast<const OBObjectSectionSub*>(piecePos->m_data) : nullptr;
    if (!piece) {
        in_internal(cx.reader, code, __LINE__, CMString(missingText) + section, name);
        return -1;
    }
    if (!OBSectionSubList::at(piece->m_piece)) {
        in_internal(cx.reader, "8002", __LINE__, CMString("IOP: Section Not Found:") + section, name);
        return -1;
    }
    lookup.section = section;
    lookup.piecePos = piecePos;
    lookup.sub = in_Find_SCT_SUB_OPT(piecePos);
    return 1;
}

int in_pieceOfNameAfresh(const OTPassContext& cx, OBObjectFile* unit, const char* name, uint32_t index,
                         const char* reason, const char* missingText, const char* code, INPieceLookup& lookup,
                         const char*& section, CMPosition& piecePos, const OBObjectSectionSub*& piece,
                         SCT_SUB_OPT*& sub) {
    lookup.answered = false;
    section = in_sectionNameAt(cx, lookup, index, reason);
    if (!section) return -1;
    int found = in_pieceOf(cx, unit, name, section, missingText, code, lookup, piecePos, piece, sub);
    // The piece held now is the name's, and the one the next record starts
    // from (in_lookedUpPiece took it as the piece before).
    lookup.answered = found >= 0 && lookup.name == section && lookup.nameIndex == index;
    return found;
}

int in_Cmplinfv3_BlockDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, uint8_t kind,
                          const uint8_t* start, const uint8_t*) {
    INBlockLocation b = in_blockLocation(cx.reader, kind);
    if (!b.m_size) return 0;
    in_dumpBlock("in_Cmplinfv3_BlockDev", start, b);
    const char* formatText = "IOP: Illegal Block Addition Information :Format!";
    INPieceLookup lookup;
    for (uint32_t at = 0; at < b.m_size; at += 13) {
        oc_poll();
        // A record that would run past the block is never read.
        if (b.m_size - at < 13) {
            in_internal(cx.reader, "8009", __LINE__, formatText, name);
            return -1;
        }
        const uint8_t* c = start + b.m_offset + at;
        uint32_t nameIndex = in_IOP_Get4(&c);
        uint32_t offset = in_IOP_Get4(&c);
        c += 4;
        uint8_t type = *c;
        const char* section;
        CMPosition piecePos;
        const OBObjectSectionSub* piece;
        SCT_SUB_OPT* sub;
        int found = in_pieceOfNameAt(cx, unit, name, nameIndex, formatText, "IOP: OBObjectSectionSub Not Found:", "8002",
                                     lookup, section, piecePos, piece, sub);
        if (found < 0) return -1;
        // A piece that no pass may touch gets no records; the pieces after
        // it in the block are read all the same.
        if (found == 0) continue;
        uint32_t branchKind = 0;
        uint8_t special = 0;
        uint8_t skip = in_Block_Inst_Kind(cx, unit, name, type, &branchKind, &special);
        if (type > 13) return -1;
        INOffsetEntry* e = in_Offset_Find_Insert(sub, offset);
        if (!e) return -1;
        OFFINF_KX* r = static_cast<OFFINF_KX*>(e->value);
        bool literal = false;
        if (!r) {
            r = in_Make_Offtbl_KX(cx, unit, sub, piecePos, offset, INST_LABEL);
            if (!r) return -1;
            e->value = r;
            r->off_skip = skip;
            if (type == 12 || type == 13) r->off_inst_kind |= INST_RTSN;
        } else {
            uint16_t k = r->off_inst_kind;
            if (k == INST_LITR || k == (INST_LITR | INST_LABEL)) {
                r->off_inst_kind |= INST_LABEL;
                literal = true;
            } else if (k == INST_LABEL) {
                if (r->off_skip == 0 || type == 7 || type == 8) r->off_skip = skip;
                if (type == 12 || type == 13) {
                    r->off_skip = skip;
                    r->off_inst_kind |= INST_RTSN;
                }
            } else if (k == INST_FREE || k == (INST_FREE | INST_LABEL)) {
                r->off_inst_kind = INST_LABEL;
                if (type == 7 || type == 8) r->off_skip = skip;
                if (type == 12 || type == 13) {
                    r->off_inst_kind = INST_LABEL | INST_RTSN;
                    r->off_skip = skip;
                }
            } else {
                in_internal(
                    cx.reader, "8002", __LINE__,
                    (CMString("IOP: Illegal Block Addition Information :(") + section + ")[Instruction Not Label]")
                        .c_str(),
                    name);
                return -1;
            }
        }
        if (!literal && type == 7) r->off_inst_kind |= INST_RTS;
        // The record hangs on the piece read: its section offset is the
        // piece's own offset on.
        if ((r->off_inst_kind & INST_LABEL) && !r->symtbl_posp)
            attachLabelSymbolAt(cx, r, piece->m_offset + offset);
        if (!literal) {
            if (type >= 1 && type <= 6) {
                // The codec decodes the instruction once: the check that it
                // is the reported kind of branch reads its displacement field.
                uint32_t field;
                if (!oc_isBranchKindAt(cx, r, branchKind, field)) {
                    in_Leave_Undescribed_Piece(unit, sub);
                    continue;
                }
                r->off_inst_kind |= INST_JSR;
                JSRINF* j = in_Make_JSRINF(cx, unit, sub, piecePos, offset, branchKind);
                if (!j) return -1;
                r->off_infptr = j;
                oc_jsranalOfField(cx, r, branchKind, field);
                int16_t displacement = j->jsr_disp;
                uint32_t destination = offset + 4 + 2 * static_cast<int32_t>(displacement);
                // A branch the information describes stays inside its piece;
                // one that leaves it is code the information does not describe.
                if (destination > piece->m_size) {
                    in_Leave_Undescribed_Piece(unit, sub);
                    continue;
                }
                OFFINF_KX* target = labelAt(cx, unit, sub, piecePos, destination);
                if (!target) return -1;
                j->jsr_branchoffp = target;
            }
            if (special) {
                r->off_inf2 |= OFF_SPECIAL_LABEL;
                uint32_t sectionOffset = oc_obtoseoff(r);
                for (const INIndexEntry* s = in_Index_Find(cx.reader.m_moduleIndex, sectionOffset); s; s = s->same) {
                    const OBSymbol* symbol = OBSymbolList::at(static_cast<CMPosition>(s->value));
                    if (!symbol || symbol->m_piece.get() != r->secsub_posp) continue;
                    if (SYM_OPT* so = oc_findSymOpt(symbol)) so->sym_opt_forbid |= 0x3FE;
                    break;
                }
            }
        }
    }
    return 0;
}

namespace {
// The relocation of a 12-bit PC-relative branch field.
constexpr uint8_t kRelocationInd12W = 4;
}  // namespace

void in_Make_OFFINF_KX_Map_Bsr_Bra(const OTPassContext& cx) {
    if (!(cx.globals.m_cpuMode & 0x60)) return;
    OBRelocationList* list = cx.tables.m_relocations;
    if (!list) return;
    in_clearCurrentFunction(cx.reader);
    INPieceIndex pieces(cx);
    CMPosition previous = nullptr;
    for (uint32_t i = 0, n = list->getCount(); i < n; ++i) {
        oc_poll();
        OBRelocation r = list->get(i);
        if (r.term(0).m_type != kRelocationInd12W) continue;
        CMPosition file = nullptr, piecePos = nullptr;
        if (!in_Search_Piece_By_Offset(cx, r.piece(), &file, &piecePos, r.offset())) continue;
        SCT_SUB_OPT* record = in_Find_SCT_SUB_OPT(piecePos);
        OBObjectFile* unit = OBF_AT(file);
        const MDL_OPT* m = oc_getMdlOpt(unit);
        if (!record || !m || !(m->mdl_inf & OBJ_C)) continue;
        const OBSectionSub* sectionSub = OBSectionSubList::at(r.piece());
        const OBObject* code = sectionSub ? sectionSub->m_object : nullptr;
        if (!code || r.offset() >= code->getSize()) continue;
        uint16_t op = in_Decode_KX_Op(cx, code, file, r.piece(), r.offset());
        uint32_t kind;
        if (op == KXOP_BRA) {
            kind = JSR_BRA;
        } else if (op == KXOP_BSR) {
            kind = JSR_BSR;
        } else {
            // A compiled unit's 12-bit branch relocation stands on its BRA or
            // BSR: one on other bytes contradicts the unit's code, which is
            // damaged (the link without the optimizer would write the field
            // into those bytes all the same).
            in_internal(cx.reader, "8009", __LINE__, "The type of the relocation in BRA/BSR is illegal",
                        in_unitName(unit));
            return;
        }
        if (r.piece() != previous) in_clearCurrentFunction(cx.reader);
        previous = r.piece();
        const auto* piece = static_cast<const OBObjectSectionSub*>(piecePos->m_data);
        uint32_t offset = r.offset() - piece->m_offset;
        // A branch the unit's own information tracks already keeps its
        // record: a second one at the same place would overlap it.  A new
        // record stays live, so that the branch bounds its base blocks and no
        // pass takes its bytes for plain code.
        if (!in_Offset_Index_Make(record)) return;
        INOffsetEntry* e = in_Offset_Find_Insert(record, offset);
        if (!e) return;
        if (e->value) continue;
        OFFINF_KX* made = in_Make_Offtbl_KX(cx, unit, record, piecePos, offset, INST_JSR);
        if (!made) return;
        e->value = made;
        made->off_skip = 2;
        made->off_infptr = in_Make_JSRINF(cx, unit, record, piecePos, offset, kind);
    }
}
