/*
 * Turns code that occurs more than once into one function, the master, and the occurrences into
 * calls to it. For KX, optimize runs the update frame, which calls decide: blocks are cut, hashed
 * and compared from the longest down, then masters and calls are filed as edits. The first phase
 * rebuilds the code, the section phase moves records and writes each BSR, and finish completes
 * symbols, labels and relocations. The search keeps its state in cx.sameCode, the edits in
 * cx.sameCodeKX; masters and occurrences must outlive the search blocks and stay until optimize
 * ends.
 */
#include "OT/samecode/cc_main.h"
#include "OT/samecode/cc_compare.h"
#include "OT/samecode/cc_main_wz.h"

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/branch/cf_main.h"
#include "OT/dump/ex_dump.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_check.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/iop/oc_sni.h"
#include "OT/update/oc_symname.h"
#include "OT/update/oc_updat.h"
#include "OT/samecode/cc_udtree.h"
#include "OT/samecode/cc_main_vn.h"
#include "OT/samecode/cc_kx_state.h"
#include "OB/ob_start.h"
#include "OT/update/ot_util.h"
#include "OT/update/ur_opt.h"

namespace {
const char kSource[] = "OT/cc_main";
// A piece whose m_romLink holds another value is neither searched nor given a master.
constexpr uint32_t kNoRomLink = 0xFFFFFFFFu;
// BSR is kept with displacement 0 here; the section phase fills in its low 12 bits once both ends
// have their final addresses.
constexpr uint16_t kOpRts = 0x000B, kOpNop = 0x0009, kOpStsPr = 0x4F22, kOpBsr = 0xB000, kOpLdsPr = 0x4F26;
// A call is four words: save PR, BSR, the NOP in its delay slot, restore PR. A return is two, RTS
// and its NOP.
constexpr uint32_t kCallSize = 8, kReturnSize = 4;

bool little(const OTPassContext& cx) { return oc_cpulittle(cx) != 0; }
bool trace(uint32_t n) { return cd_checkItem("OPT_SAME_CODE", n) != 0; }
// Shortens a pointer to its low 32 bits for the trace output; the result must not be used as a
// pointer.
unsigned long p32(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p) & 0xFFFFFFFFu); }

uint16_t getWord(const uint8_t* b, bool le) {
    return le ? static_cast<uint16_t>(b[0] | b[1] << 8) : static_cast<uint16_t>(b[0] << 8 | b[1]);
}
void putWord(const OTPassContext& cx, uint8_t* b, uint16_t w) {
    if (little(cx)) {
        b[0] = static_cast<uint8_t>(w);
        b[1] = static_cast<uint8_t>(w >> 8);
    } else {
        b[0] = static_cast<uint8_t>(w >> 8);
        b[1] = static_cast<uint8_t>(w);
    }
}

// The result is at least 1, also for a null piece, so callers may divide by it.
uint32_t alignOf(const OBSectionSub* piece) { return piece && piece->m_align > 1 ? piece->m_align : 1; }
// Works for alignments that are no power of two as well: 10 rounded to 4 gives 12, and an
// alignment of 0 or 1 leaves v alone.
uint32_t roundUp(uint32_t v, uint32_t a) { return a > 1 ? (v + a - 1) / a * a : v; }

// The address of an offset of a piece; a piece placed through another takes
// that piece's address.
// The address of an offset of a piece: a piece's place counts from its
// section's start, and the reach of a call between sections counts both.
uint32_t addressOf(CMPosition piecePos, uint32_t offset) {
    const OBSectionSub* piece = SUB_AT(piecePos);
    // Without a piece there is no base to add, and the bare offset comes back.
    if (!piece) return offset;
    return (piece->m_owner ? piece->m_owner->m_address : 0) + piece->m_address + offset;
}

// A piece without a section gives 0 for both values. Callers treat two pieces as callable from one
// another only if group and number both agree.
void overlayOf(const OCLinkTables& tables, CMPosition piecePos, uint32_t& group, uint32_t& number) {
    const OBSectionSub* piece = SUB_AT(piecePos);
    group = number = 0;
    if (piece && piece->m_owner) oc_getOverLay_2(tables, piece->m_owner, &number, &group);
}

bool sameData(const OTPassContext& cx, CMPosition a, CMPosition b) {
    OTUtility* u = OTUtility::instance(cx);
    return a == b || (u && u->checkSameStartMng(a, b));
}

// A call, and a master with its RTS and NOP, come to a multiple of 4 bytes.
uint32_t callSizeFor(uint32_t codeSize) { return (codeSize - kCallSize) % 4 ? kCallSize + 2 : kCallSize; }
// Code of 30 bytes needs 34 with its return and so takes 36; the last two bytes become one more
// NOP.
uint32_t masterSizeFor(uint32_t codeSize) { return roundUp(codeSize + kReturnSize, 4); }

// The room a master takes in a piece: its code, RTS and NOP.
uint32_t roomOf(uint32_t codeSize, CMPosition piecePos) {
    // In a piece aligned to 16, a master of 30 code bytes counts as 48: 36 for code and return,
    // rounded up so that the next master starts aligned.
    uint32_t room = masterSizeFor(codeSize);
    uint32_t a = alignOf(SUB_AT(piecePos));
    return a >= 4 ? roundUp(room, a) : room;
}

// The offset a new master of a piece takes: behind the piece's code and the
// masters placed there before it.
uint32_t nextMasterOffset(const OTPassContext& cx, CMPosition piecePos) {
    // The piece keeps its old size while masters are only planned, so the rooms of those planned
    // before are added by hand. Creating a master therefore changes the answer of the next call.
    const OBSectionSub* piece = SUB_AT(piecePos);
    uint32_t at = piece ? piece->m_size : 0;
    for (const MSTCODE* m = cx.sameCode.mstHead; m; m = m->mst_nextp)
        if (m->mst_sctsub_pos == piecePos) at += roomOf(m->mst_codsize, piecePos);
    return at;
}

uint32_t masterAddress(const MSTCODE* m) { return addressOf(m->mst_sctsub_pos, m->mst_secoffset); }

// Deleted records count too, since the result serves as the point where new records are linked in.
OFFINF_KX* lastRecord(SCT_SUB_OPT* r) {
    OFFINF_KX* last = nullptr;
    for (OFFINF_KX* e = r->sub_opt_offinftopp; e; e = e->next) last = e;
    return last;
}

// The field adjustment of a KX relocation type: where the instruction that
// holds the field starts.
uint32_t relocFieldOffset(uint8_t type) {
    // The result is taken off a relocation's offset to get the instruction's start, and added
    // again when the master's relocation is made. Type 0x34 with its field at 0x112 belongs to the
    // instruction at 0x110. Both uses have to go through this table, or the new field lands beside
    // the old one.
    switch (type) {
    case 0x34: case 0x36: case 0x37: case 0x38: case 0x74: case 0x76: case 0x78: case 0x79: return 2;
    case 0x39: case 0x3A: case 0x7A: return 0;
    default: return 1;
    }
}

// A link of the VN family: none of the KX, WZ or PQ bits.
bool vnFamily(uint32_t cpu) { return cpu && !(cpu & (0x60 | 0x18000 | 0x1000)); }
bool vnLink(const OTPassContext& cx) { return vnFamily(cx.globals.m_cpuMode); }

}  // namespace


const OBObjectSectionSub* cc_objectPieceOf(const SCT_SUB_OPT* r) {
    return r && r->sub_opt_obobsub_posp ? static_cast<const OBObjectSectionSub*>(r->sub_opt_obobsub_posp->m_data)
                                        : nullptr;
}

// Finds the record that new code at the end of a piece would belong to, or null if the piece
// cannot take any. It must be the last record and a live program one, because the master is
// appended behind it and filed under its unit.
SCT_SUB_OPT* cc_receivingRecord(const OBSectionSub* piece, bool offsetRecords) {
    SCT_SUB_OPT* last = nullptr;
    for (SCT_SUB_OPT* r = oc_subOptHead(piece); r; r = r->sub_opt_nexttblp) last = r;
    if (!last || !last->sub_opt_objfil_posp || (last->sub_opt_inf & SUBINF_DELETED) ||
        !(last->sub_opt_sctinf & SCTINF_PROGRAM) || (offsetRecords && !last->sub_opt_offinftopp))
        return nullptr;
    // The update of the code it receives reads its unit's information.
    const OBObjectFile* file = OBF_AT(last->sub_opt_objfil_posp);
    const MDL_OPT* unit = file ? oc_getMdlOpt(file) : nullptr;
    if (!unit || !(unit->mdl_inf & MDL_IOPINC) || oc_CheckObf(file, 1)) return nullptr;
    const OBObjectSectionSub* o = cc_objectPieceOf(last);
    // The record's code has to reach exactly to the end of the piece: at offset 0x40 with 0x60
    // bytes the piece must be 0xA0 long. Otherwise appended code would not adjoin the code it is
    // filed with.
    if (!o || o->m_offset + o->m_size != piece->m_size || !piece->m_object ||
        piece->m_object->getSize() != piece->m_size)
        return nullptr;
    return last;
}

// --- Search blocks, hash table and search order.

uint16_t cc_same_section_wanted(const OTPassContext& cx) {
    const INOptGlobals& g = cx.globals;
    if (!(g.m_cpuMode & 0x60)) return 0;
    const CDCachesizeCommand* cache = cd_cachesizeCommand();
    // A cache size command counts only when it was stored with both a size and an alignment; even
    // then sections are kept apart only with a profile loaded.
    if (!cache || cache->m_stored != 1 || !cache->m_size || !cache->m_alignment) return 0;
    return g.m_profileLoaded == 1 ? 1 : 0;
}

// Zeroes the pointers without freeing what they point to, so lists of an earlier run must be gone
// before this is called.
void cc_clear_tables(const OTPassContext& cx) {
    std::memset(&cx.sameCode, 0, sizeof cx.sameCode);
}

// Keeps each bucket sorted by falling size, which the search phase relies on when it stops at the
// first block that is too small.
void cc_hashing_entry(const OTPassContext& cx, uint32_t key, CC_SRCHBLK* block) {
    uint32_t bucket = key % CC_HASH_SIZE;
    if (trace(4))
        printf("CC:hashing_entry hash[%04X,%ld]={unit=%08lx,subno=%08lx,offset=%08X,size=%08X}\n", bucket,
               static_cast<long>(bucket), p32(block->objfil_pos), p32(block->sub_pos), block->offset, block->size);
    // The >= puts a new block behind those of its own size: 32 entered into 40, 32, 24 becomes the
    // third.
    CC_SRCHBLK** link = &cx.sameCode.hashtop[bucket];
    while (*link && (*link)->size >= block->size) link = &(*link)->hashnext;
    block->hashnext = *link;
    *link = block;
}

// Orders larger blocks first and, at equal size, those with the higher piece address, then the
// higher offset. A negative result means a comes first.
int cc_cmp_srchtop(const CC_SRCHBLK* a, const CC_SRCHBLK* b) {
    if (a->size != b->size) return a->size > b->size ? -1 : 1;
    const OBSectionSub* sa = SUB_AT(a->sub_pos);
    const OBSectionSub* sb = SUB_AT(b->sub_pos);
    uint32_t pa = sa ? sa->m_address : 0, pb = sb ? sb->m_address : 0;
    if (pa != pb) return pa > pb ? -1 : 1;
    if (a->offset != b->offset) return a->offset > b->offset ? -1 : 1;
    return 0;
}

// start and end count from the object piece, so its offset is added to get a place in the linked
// piece. Each call begins a new base list, which keeps cc_optblk_check from reaching into other
// ranges.
void cc_make_srchblk(const OTPassContext& cx, CMPosition piecePos, SCT_SUB_OPT* record, uint32_t start, uint32_t end) {
    if (!record->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    const OBSectionSub* piece = SUB_AT(piecePos);
    if (!piece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    const OBObjectSectionSub* o = cc_objectPieceOf(record);
    // A KX range is one block.
    CC_SRCHBLK* top = nullptr;
    CC_SRCHBLK* previous = nullptr;
    cc_file_srchblk(cx, piecePos, record, piece, start + o->m_offset, end - start, top, previous);
}

// Makes one block and hangs it into two lists: the hash chain by its first bytes, and the list of
// blocks cut from the same range. top and previous carry that second list from call to call, so a
// caller that cuts several blocks passes the same two variables in rising order of offset.
CC_SRCHBLK* cc_file_srchblk(const OTPassContext& cx, CMPosition piecePos, SCT_SUB_OPT* record,
                            const OBSectionSub* piece, uint32_t offset, uint32_t size, CC_SRCHBLK*& top,
                            CC_SRCHBLK*& previous) {
    const uint32_t total = piece->m_object ? piece->m_object->getSize() : 0;
    // The key needs eight bytes. The size is tested first, because total - 8 would wrap for a
    // smaller object.
    if (total < 8 || offset > total - 8) {
        oc_internal("8540", kSource, __LINE__, "w is not Correct", "cc_make_srchblk");
        return nullptr;
    }
    uint8_t b[8];
    piece->m_object->getAt(offset, b, 8);
    uint32_t key = 0;
    // The first byte weighs 128 and the eighth 1, so the order of the bytes matters. Equal code
    // gives equal keys, while different code may share one; the byte comparison later decides. The
    // largest key is 255 * 255, far from overflowing.
    for (uint8_t v : b) key = key * 2 + v;
    auto* block = oc_make<CC_SRCHBLK>();
    if (!block) return nullptr;
    block->objfil_pos = record->sub_opt_objfil_posp;
    block->sub_pos = piecePos;
    block->offset = offset;
    block->size = size;
    block->owner = record;
    if (!top) top = block;
    block->base_top = top;
    if (previous) previous->basenext = block;
    previous = block;
    cc_hashing_entry(cx, key, block);
    return block;
}

// Collects the candidates: pieces, then their records, then the basic blocks of each record.
// sameSize must be set before, as shorter stretches are dropped here. On the way out the buckets
// are turned into the sorted list the search walks.
void cc_make_hashtbl(const OTPassContext& cx) {
    OBLinkModel* m = cx.tables.m_model;
    const uint32_t minimum = cx.sameCode.sameSize;
    for (CMPosition p = m->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        OBSectionSub* piece = SUB_AT(p);
        if (!piece) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return;
        }
        // A piece without an object has no bytes to compare, and one that is excluded or linked
        // elsewhere keeps its code.
        if (oc_CheckSub(piece, 15) || piece->m_excluded || piece->m_romLink != kNoRomLink || !piece->m_object)
            continue;
        for (SCT_SUB_OPT* r = oc_subOptHead(piece); r; r = r->sub_opt_nexttblp) {
            oc_poll();
            if (r->sub_opt_inf & (SUBINF_DELETED | SUBINF_FORBID | SUBINF_ABSOLUTE_ACCESS)) continue;
            if (!(r->sub_opt_sctinf & SCTINF_PROGRAM) || !r->sub_opt_baseblktopp) continue;
            if (!r->sub_opt_objfil_posp) {
                oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
                continue;
            }
            OBObjectFile* file = OBF_AT(r->sub_opt_objfil_posp);
            if (!file || oc_CheckObf(file, 1)) continue;
            if (file->m_cpuKind == 3 && file->m_fpuKind == 1) continue;
            if (!file->m_module) {
                oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
                continue;
            }
            if (oc_CheckMdlAt(file->m_module, 1)) continue;
            const OBObjectSectionSub* o = cc_objectPieceOf(r);
            // The record's range must lie inside the object's bytes, as blocks are read from there
            // by offset.
            if (!o || o->m_offset + o->m_size > piece->m_object->getSize()) continue;
            if (vnLink(cx)) {
                // VN code is cut at its instruction boundaries.
                for (const BASEBLK* b = r->sub_opt_baseblktopp; b; b = b->base_nexttblp) {
                    oc_poll();
                    if (trace(2))
                        printf("CC:make_hashtbl base{sub_pos=%08lx,start=%08X,end=%08X,size=%08x,noopt=%d}\n",
                               p32(p), b->base_sta_off, b->base_end_off, b->base_end_off - b->base_sta_off,
                               b->base_noopt);
                    if (b->base_noopt || b->base_end_off <= b->base_sta_off ||
                        b->base_end_off - b->base_sta_off < minimum ||
                        oc_check_entry(cx, r, o->m_offset + b->base_sta_off))
                        continue;
                    cc_make_srchblk_vn(cx, p, r, b->base_sta_off, b->base_end_off);
                }
                continue;
            }
            // The code the pass edits must have every load and branch
            // recorded, or the update could not keep their displacements.
            bool described = false;
            // Looks for one long enough block first, so that describing the piece is not done for
            // records that can yield no candidate.
            for (const BASEBLK* b = r->sub_opt_baseblktopp; b && !described; b = b->base_nexttblp)
                described = !b->base_noopt && b->base_end_off - b->base_sta_off >= minimum;
            if (!described || !cf_describeEditablePiece(cx, r)) continue;
            for (const BASEBLK* b = r->sub_opt_baseblktopp; b; b = b->base_nexttblp) {
                oc_poll();
                if (trace(2))
                    printf("CC:make_hashtbl base{sub_pos=%08lx,start=%08X,end=%08X,size=%08x,noopt=%d}\n", p32(p),
                           b->base_sta_off, b->base_end_off, b->base_end_off - b->base_sta_off, b->base_noopt);
                // The order test comes before the subtraction, whose unsigned result would be huge
                // for a block that ends before it starts.
                if (b->base_noopt || b->base_end_off <= b->base_sta_off || b->base_end_off - b->base_sta_off < minimum)
                    continue;
                // The records that describing the piece made cut the block
                // again: its stretches between them are the candidates.
                uint32_t from = b->base_sta_off;
                // Files the stretch from the current start up to the given end, if it is long
                // enough. It reads from at the time of the call, so the loop below moves from only
                // after cutting.
                auto cut = [&](uint32_t to) {
                    // The start-up code in front of the entry point stays as it is.
                    if (to > from && to - from >= minimum && !oc_check_entry(cx, r, o->m_offset + from))
                        cc_make_srchblk(cx, p, r, from, to);
                };
                // Relies on the records standing in rising order of offset. In a block from 0x100
                // to 0x180 a record at 0x120 that skips 4 bytes leaves 0x100 to 0x120 and 0x124 to
                // 0x180.
                for (const OFFINF_KX* e = r->sub_opt_offinftopp; e; e = e->next) {
                    if ((e->off_inf & DEL_ON) || e->secoffset < from || e->secoffset >= b->base_end_off) continue;
                    cut(e->secoffset);
                    // An alignment record counts its skip in words, the others in bytes. The
                    // maximum keeps the start from moving back when one record's skip reaches past
                    // the next.
                    from = std::max(from, e->secoffset + ((e->off_inst_kind & INST_ALIGN) ? 2u * e->off_skip : e->off_skip));
                }
                if (from < b->base_end_off) cut(b->base_end_off);
            }
        }
    }
    cc_sort_tops(cx);
}

// Gathers the heads of the chains that are in use, sorts them and links them through topnext.
// hashtop then holds the sorted heads and no longer buckets, so no block may be entered after
// this.
void cc_sort_tops(const OTPassContext& cx) {
    std::vector<CC_SRCHBLK*> tops;
    for (CC_SRCHBLK* t : cx.sameCode.hashtop)
        if (t) tops.push_back(t);
    std::stable_sort(tops.begin(), tops.end(),
                     [](const CC_SRCHBLK* a, const CC_SRCHBLK* b) { return cc_cmp_srchtop(a, b) < 0; });
    std::memset(cx.sameCode.hashtop, 0, sizeof cx.sameCode.hashtop);
    cx.sameCode.topCount = static_cast<uint32_t>(tops.size());
    for (uint32_t i = 0; i < cx.sameCode.topCount; ++i) {
        cx.sameCode.hashtop[i] = tops[i];
        tops[i]->topnext = i + 1 < cx.sameCode.topCount ? tops[i + 1] : nullptr;
    }
    cx.sameCode.srchtopp = cx.sameCode.topCount ? cx.sameCode.hashtop[0] : nullptr;
    if (trace(2)) {
        printf("CC:Last of make_hashtbl sorted searching blocks\n");
        int n = 0;
        for (CC_SRCHBLK* t = cx.sameCode.srchtopp; t; t = t->topnext) {
            printf("CC:  srchtopp=%08lx,\n", p32(t));
            for (CC_SRCHBLK* e = t; e; e = e->hashnext)
                printf("CC:  srchp=%08lx,block#%d={objfil_pos=%08lx,sub_pos=%08lx,offset=%08X,size=%08X}\n"
                       "CC:  hashnext=%08lx,base_top=%08lx,basenext=%08lx,topnext=%08lx\n",
                       p32(e), n++, p32(e->objfil_pos), p32(e->sub_pos), e->offset, e->size, p32(e->hashnext),
                       p32(e->base_top), p32(e->basenext), p32(e->topnext));
        }
    }
}

// The VN comparison goes before trace item 7, which therefore has an effect on KX links only.
void cc_search_phase(const OTPassContext& cx) {
    const bool literEnd = trace(7);
    const bool vn = vnLink(cx);
    cc_search_phase_with(cx, [&cx, literEnd, vn](CC_SRCHBLK* e) {
        if (vn)
            cc_cmp_objcd_vn(cx, e);
        else if (literEnd)
            cc_cmp_objcd_kx_literend(cx, e);
        else
            cc_cmp_objcd_kx(cx, e);
    });
}

// Visits the blocks of all chains from the largest down, so that the longest common code claims
// its bytes first. With one chain of 64 and 24 and another of 48, the order is 64, 48, 24.
void cc_search_phase_with(const OTPassContext& cx, const std::function<void(CC_SRCHBLK*)>& compare) {
    const bool traced = trace(4);
    if (traced) printf("CC:----- Search phase Start!! -----\n");
    for (CC_SRCHBLK* t = cx.sameCode.srchtopp; t; t = t->topnext) {
        oc_poll();
        uint32_t nextSize = t->topnext ? t->topnext->size : 0;
        for (CC_SRCHBLK* e = t; e; e = e->hashnext) {
            oc_poll();
            // Blocks already used are passed over without this test, so a rest that is set aside
            // begins with a free block.
            if (e->state == 0 && e->size < nextSize) {
                // The rest of the chain waits for its turn by size.
                CC_SRCHBLK* at = t;
                while (at->topnext && at->topnext->size > e->size) at = at->topnext;
                // The block goes in front of any heads of its own size. Only topnext is changed:
                // the block also stays linked in its old chain, which is what allows the chains to
                // be freed from hashtop.
                e->topnext = at->topnext;
                at->topnext = e;
                break;
            }
            if (e->state != 0) continue;
            if (traced)
                printf("CC:search(%08lx){obf_pos=%08lx,sub_pos=%08lx,offset=%08x,size=%08x}\n", p32(e),
                       p32(e->objfil_pos), p32(e->sub_pos), e->offset, e->size);
            compare(e);
        }
    }
    if (traced) printf("CC:----- Search phase END  !! -----\n");
}

void cc_free_srchblks(const OTPassContext& cx) {
    // Every block stands in exactly one bucket chain; the set-aside
    // remainders are tails of those chains.
    std::vector<CC_SRCHBLK*> heads;
    // The heads come from hashtop and not from the topnext list, where set-aside rests stand as
    // well and would be freed a second time.
    for (uint32_t i = 0; i < cx.sameCode.topCount; ++i) heads.push_back(cx.sameCode.hashtop[i]);
    for (CC_SRCHBLK* h : heads)
        for (CC_SRCHBLK* e = h; e;) {
            CC_SRCHBLK* n = e->hashnext;
            std::free(e);
            e = n;
        }
    std::memset(cx.sameCode.hashtop, 0, sizeof cx.sameCode.hashtop);
    cx.sameCode.topCount = 0;
    cx.sameCode.srchtopp = nullptr;
}

// --- Block extraction and relocation tables.

void cc_free_setrls(CC_SETRLS* table) {
    if (!table) return;
    std::free(table->entries);
    std::free(table);
}

// Lists the relocations inside a block, each by its instruction's offset from the block's start,
// so that two blocks can be compared whatever their places. It depends on the relocations being
// sorted by piece and offset. Null stands for a block without any; otherwise the caller owns the
// table.
CC_SETRLS* highspeed_cc_extract_objrl(const OTPassContext& cx, CMPosition piecePos, uint32_t size, uint32_t offset) {
    OBRelocationList* list = cx.tables.m_relocations;
    OCRelPos first = oc_search_toprel_pos(cx, piecePos);
    if (!list || first == OC_NOREL) return nullptr;
    CC_SETRLS* table = nullptr;
    const uint32_t end = offset + size;
    std::vector<uint8_t> code;
    for (uint32_t i = oc_relIndex(cx, first), n = list->getCount(); i < n; ++i) {
        oc_poll();
        OBRelocation rel = list->get(i);
        // The relocations of one piece stand together, so the first one of another piece ends the
        // walk.
        if (rel.piece() != piecePos) break;
        if (rel.dropped()) continue;
        uint32_t at = rel.offset();
        if (vnLink(cx)) {
            // A VN entry names the instruction that holds the field; the
            // first look finds it from the block's start and keeps it.
            if (rel.offset() < offset || rel.offset() >= end) {
                if (rel.offset() >= end) break;
                continue;
            }
            uint32_t top = list->getInstructionTop(i);
            if (top == OBRelocationList::NO_INSTRUCTION_TOP) {
                const OBSectionSub* piece = SUB_AT(piecePos);
                // The code is read once, and only if some entry's instruction is not known yet;
                // later entries of the block reuse the copy.
                if (code.empty() && piece && piece->m_object) {
                    const uint32_t have = piece->m_object->getSize() > offset ? piece->m_object->getSize() - offset : 0;
                    code.assign(std::min(have, size), 0);
                    if (!code.empty()) piece->m_object->getAt(offset, code.data(), static_cast<uint32_t>(code.size()));
                }
                uint32_t start = 0;
                if (cc_inst_top_vn(cx.tables, code.data(), static_cast<uint32_t>(code.size()), rel.offset() - offset,
                                   start)) {
                    top = offset + start;
                    list->setInstructionTop(i, top);
                }
            }
            // If no instruction was found, the field's own offset has to serve, which still pairs
            // equal fields with each other.
            at = top == OBRelocationList::NO_INSTRUCTION_TOP ? rel.offset() : top;
        } else {
            if (rel.offset() < offset) continue;
            if (rel.offset() >= end) break;
        }
        if (!table) table = oc_make<CC_SETRLS>();
        if (table->count == table->capacity) {
            uint32_t grown = table->capacity + 32;
            auto* entries = static_cast<CC_SETRLS_ENTRY*>(std::realloc(table->entries, grown * sizeof(CC_SETRLS_ENTRY)));
            if (!entries) throw CMBlockErr(3320);
            table->entries = entries;
            table->capacity = grown;
        }
        // For a block at 0x100, a type 0x34 field at 0x112 gives 0x112 - 0x100 - 2 = 0x10. VN
        // entries already name the instruction and take no adjustment.
        const uint32_t adjust = vnLink(cx) ? 0 : relocFieldOffset(rel.term(0).m_type);
        table->entries[table->count++] = {oc_relPosAt(cx, i), at - offset - adjust};
    }
    return table;
}

namespace {
// Whether the code of a block may run elsewhere as a called function: no
// record of the optimizer lies inside it, it does not start in a delay slot,
// a function holds it, and no instruction of it branches, loads relative to
// its own address, touches the return-address register or is one the codec
// cannot tell.
bool movableBlock(const OTPassContext& cx, const CC_SRCHBLK* block) {
    const SCT_SUB_OPT* r = block->owner;
    const OBObjectSectionSub* o = cc_objectPieceOf(r);
    const OBSectionSub* piece = SUB_AT(block->sub_pos);
    if (!o || !piece || !piece->m_object) return false;
    // The optimizer's records count from the object piece, while the block's offset counts from
    // the linked piece.
    const uint32_t start = block->offset - o->m_offset, end = start + block->size;
    const OFFINF_KX* before = nullptr;
    for (const OFFINF_KX* e = r->sub_opt_offinftopp; e; e = e->next) {
        if (e->off_inf & DEL_ON) continue;
        if (e->secoffset >= start && e->secoffset < end) return false;
        if (e->secoffset < start) before = e;
    }
    // The last live record in front is a branch that covers just its own two bytes and ends where
    // the block starts, so the block's first instruction would be in its slot. Moving it away
    // would put the call's first instruction there instead.
    if (before && (before->off_inst_kind & INST_JSR) && before->off_infptr && before->off_skip == 2 &&
        before->secoffset + 2 == start) {
        const auto* j = static_cast<const JSRINF*>(before->off_infptr);
        if (j->jsr_kind & (JSR_BTS | JSR_BFS | JSR_BSR | JSR_BRA | JSR_BSRF | JSR_BRAF | JSR_JSR | JSR_JMP | JSR_RTS |
                           JSR_RTE))
            return false;
    }
    OTUtility* u = OTUtility::instance(cx);
    CMPosition f = u ? u->findSymbolAtOffset(block->sub_pos, block->objfil_pos, block->offset) : nullptr;
    const OBSymbol* fs = f ? OBSymbolList::at(f) : nullptr;
    // The whole block must lie within one function symbol: the call that replaces it is filed
    // under that function.
    if (!fs || fs->m_value > block->offset || block->offset + block->size > fs->m_value + fs->m_size) return false;
    const SYM_OPT* so = oc_findSymOpt(fs);
    if (!so || (so->sym_opt_forbid & SYM_SAM_FORBID)) return false;
    // The 14 spare zero bytes keep a look past the last instruction inside the buffer.
    std::vector<uint8_t> code(block->size + 14, 0);
    piece->m_object->getAt(block->offset, code.data(), block->size);
    for (uint32_t at = 0; at < block->size;) {
        KXDecodeTable decoded;
        auto& [table, ea] = decoded;
        uint32_t have = std::min<uint32_t>(14, block->size - at);
        uint16_t length =
            oc_obtopse(cx, have, code.data() + at, block->objfil_pos, block->sub_pos, block->offset + at, &table);
        // An unknown instruction, an odd length or one that crosses the block's end rules the
        // block out. The minimum of 2 also makes sure that the loop moves on.
        if (length == 0xFFFF || length < 2 || (length & 1) || at + length > block->size) return false;
        if (table.psd_op == 7 || table.psd_op == 8 || oc_kx_jsrkind(table.psd_op) != JSR_LABEL) return false;
        for (const EA_TBL_KX& x : ea)
            if (x.ea_type == KXEA_DISPPC || x.ea_type == KXEA_PCREL8 || x.ea_type == KXEA_PCREL12 ||
                x.ea_type == KXEA_PCREG || x.ea_type == KXEA_TBRIND)
                return false;
        // The mask used below drops the register number: 0x4F22 becomes 0x4022, STS.L PR,@-Rn.
        // Code that reads or writes PR cannot move, because the BSR to the master puts another
        // return address there.
        uint16_t w = getWord(code.data() + at, little(cx));
        // STS PR,Rn / STS.L PR,@-Rn / LDS Rm,PR / LDS.L @Rm+,PR
        if ((w & 0xF0FF) == 0x002A || (w & 0xF0FF) == 0x4022 || (w & 0xF0FF) == 0x402A || (w & 0xF0FF) == 0x4026)
            return false;
        at += length;
    }
    return true;
}
}  // namespace

// Fills one of the two slots with a block's bytes and relocations. As a side effect a KX block
// that may not move gets state 1, which the callers test afterwards. The slot's old pointers are
// overwritten, so it has to be empty at the call.
void cc_extract_objcd(const OTPassContext& cx, CC_SRCHBLK* block, uint16_t mode) {
    if (!block) {
        oc_internal("8507", kSource, __LINE__, "srchp(CC_SETRLS TBL PTR) is NULL", "cc_extract_objcd");
        return;
    }
    const OBSectionSub* piece = SUB_AT(block->sub_pos);
    if (!piece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    // An empty block still gets one byte, since a null buffer means an empty slot to
    // cc_srch_blk_free.
    auto* buffer = static_cast<uint8_t*>(oc_maketbl(block->size ? block->size : 1, 1));
    // A block may claim more bytes than the object has. The slot's size records what was really
    // copied, and candidateFits checks a candidate's against the common length.
    uint32_t have = piece->m_object && piece->m_object->getSize() > block->offset ? piece->m_object->getSize() - block->offset : 0;
    piece->m_object->getAt(block->offset, buffer, std::min(have, block->size));
    CC_SETRLS* table = highspeed_cc_extract_objrl(cx, block->sub_pos, block->size, block->offset);
    // Which VN and WZ blocks may move is settled when they are cut; the
    // test below reads KX code.
    if (!(oc_cpumod(cx) & (CPUMOD_VN | CPUMOD_VNQ | 0x18000)) && !movableBlock(cx, block)) block->state = 1;
    if (mode == CC_SRCH_BASE) {
        cx.sameCode.cc_base_buffptr = buffer;
        cx.sameCode.cc_base_size = std::min(have, block->size);
        cx.sameCode.cc_base_rls = table;
    } else {
        cx.sameCode.cc_next_buffptr = buffer;
        cx.sameCode.cc_next_size = std::min(have, block->size);
        cx.sameCode.cc_next_rls = table;
    }
}

// Frees the code and the relocation table of a slot together. It is only for copies nobody took
// over: after a match, compareChain hands the table to the occurrence and clears the slot itself.
// Releasing an empty slot is reported.
void cc_srch_blk_free(const OTPassContext& cx, uint16_t mode) {
    if (mode == CC_SRCH_BASE) {
        if (!cx.sameCode.cc_base_buffptr) {
            oc_internal("8511", kSource, __LINE__, "cc_base_buffptr is NULL", "cc_srch_blk_free");
            return;
        }
        std::free(cx.sameCode.cc_base_buffptr);
        cc_free_setrls(cx.sameCode.cc_base_rls);
        cx.sameCode.cc_base_buffptr = nullptr;
        cx.sameCode.cc_base_rls = nullptr;
        cx.sameCode.cc_base_size = 0;
    } else if (mode == CC_SRCH_NEXT) {
        if (!cx.sameCode.cc_next_buffptr) {
            oc_internal("8511", kSource, __LINE__, "cc_next_buffptr is NULL", "cc_srch_blk_free");
            return;
        }
        std::free(cx.sameCode.cc_next_buffptr);
        cc_free_setrls(cx.sameCode.cc_next_rls);
        cx.sameCode.cc_next_buffptr = nullptr;
        cx.sameCode.cc_next_rls = nullptr;
        cx.sameCode.cc_next_size = 0;
    } else {
        oc_internal("8511", kSource, __LINE__, "Mode is not CC_SRCH_BASE & CC_SRCH_NEXT", "cc_srch_blk_free");
    }
}

// --- Relocation comparison.

namespace {
// Tells whether two relocations would write the same value, term by term. Names are compared first
// and definitions only where a name alone is not enough. Any doubt, including the internal errors,
// answers false, which merely costs a match.
bool sameRelocation(const OBRelocationList* list, OCRelPos a, OCRelPos b) {
    if (!list || a == OC_NOREL || b == OC_NOREL) {
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return false;
    }
    uint32_t ia = oc_relIndex(list, a), ib = oc_relIndex(list, b);
    const auto* oa = static_cast<const REL_OPT*>(list->getOptimizeInfo(ia));
    const auto* ob = static_cast<const REL_OPT*>(list->getOptimizeInfo(ib));
    // The negations reduce the pointers to present or absent; one record without the other is an
    // error, two absent ones are fine.
    if (!oa != !ob) {
        oc_internal("8544", kSource, __LINE__, "REL_OPT Table Exist Unmatch", "cc_cmp_reltbl");
        return false;
    }
    if (oa && (oa->rel_opt_accinf & REL_CALL_CNT)) {
        oc_internal("8545", kSource, __LINE__, "REL_OPT(1) Call Count Information not Correct", "cc_cmp_reltbl");
        return false;
    }
    if (ob && (ob->rel_opt_accinf & REL_CALL_CNT)) {
        oc_internal("8545", kSource, __LINE__, "REL_OPT(2) Call Count Information not Correct", "cc_cmp_reltbl");
        return false;
    }
    OBRelocation ra = list->get(ia), rb = list->get(ib);
    if (ra.termCount() != rb.termCount()) return false;
    for (uint32_t k = 0; k < ra.termCount(); ++k) {
        OBRelocationTerm ta = ra.term(k), tb = rb.term(k);
        if (!ta.m_symbol && !tb.m_symbol) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return false;
        }
        if (!ta.m_symbol || !tb.m_symbol) return false;
        const char* na = OBSymbolList::nameOf(ta.m_symbol);
        const char* nb = OBSymbolList::nameOf(tb.m_symbol);
        if (!na || !nb || std::strcmp(na, nb) != 0) return false;
        const OBSymbol* sa = OBSymbolList::at(ta.m_symbol);
        const OBSymbol* sb = OBSymbolList::at(tb.m_symbol);
        const SYM_OPT* xa = oc_findSymOpt(sa);
        const SYM_OPT* xb = oc_findSymOpt(sb);
        if (!xa != !xb) return false;
        // Two units may each have a local symbol of the same name. Equal names therefore count
        // only for symbols visible outside; for local or static ones both sides must lead to the
        // same definition.
        bool local = sa->binding() == 0 || sb->binding() == 0 || (xa && ((xa->sym_opt_attr & SYM_STATIC) ||
                                                                          (xb->sym_opt_attr & SYM_STATIC)));
        if (local && oc_definitionOf(ta.m_symbol) != oc_definitionOf(tb.m_symbol)) return false;
        if ((sa->type() == 3 || sb->type() == 3) && sa->m_piece.get() != sb->m_piece.get()) return false;
        if (ta.m_type != tb.m_type || ta.m_addend != tb.m_addend || ta.m_more != tb.m_more) return false;
        if (ta.m_symbol2 != tb.m_symbol2 &&
            oc_definitionOf(ta.m_symbol2) != oc_definitionOf(tb.m_symbol2))
            return false;
    }
    return true;
}
}  // namespace

// Finds how far the relocations of both copies agree. With a length of 64, a minimum of 30 and the
// first difference at 40, a first match returns 1 and shortens the length to 40, while a later one
// returns 0. A difference at 20 returns 0 in both cases. The length is written only on success.
uint16_t cc_cmp_reltbl(const OTPassContext& cx, uint32_t* length, uint16_t first) {
    const CC_SETRLS* a = cx.sameCode.cc_base_rls;
    const CC_SETRLS* b = cx.sameCode.cc_next_rls;
    const uint32_t L = *length;
    uint32_t R = L;
    const uint32_t na = a ? a->count : 0, nb = b ? b->count : 0;
    // Every relocation inside the common length is paired with the one at
    // the same place of the other table; one without a partner differs.
    for (uint32_t k = 0; k < na || k < nb; ++k) {
        oc_poll();
        // Entries at or behind the common length are treated as absent. As the tables are in
        // rising order, the loop can stop once both sides have run out.
        const CC_SETRLS_ENTRY* ea = k < na && a->entries[k].offset < L ? &a->entries[k] : nullptr;
        const CC_SETRLS_ENTRY* eb = k < nb && b->entries[k].offset < L ? &b->entries[k] : nullptr;
        if (!ea && !eb) break;
        if (!ea || !eb) {
            R = ea ? ea->offset : eb->offset;
            break;
        }
        if (ea->offset != eb->offset) {
            R = std::min(ea->offset, eb->offset);
            break;
        }
        if (!sameRelocation(cx.tables.m_relocations, ea->rel, eb->rel)) {
            R = ea->offset;
            break;
        }
    }
    if (R < cx.sameCode.sameSize) return 0;
    if (!first && R != L) return 0;
    *length = R;
    return 1;
}

// --- Stack-access test.

uint16_t cc_stackcode_check_bytes(const uint8_t* code, uint32_t length, bool le) {
    // Answers 1 for code that uses R15, the stack pointer. The call sequence pushes PR before it
    // enters the master, so the code would find R15 lower by 4 than at its old place, and stack
    // accesses would miss their data. skip holds the size of the instruction being passed, 2 or 4.
    uint32_t skip = 2;
    const bool traced = trace(4);
    if (traced) printf("CC: Chack Stack Code or Not\n");
    for (uint32_t at = 0; at + 1 < length; at += 2) {
        oc_poll();
        uint16_t w = getWord(code + at, le);
        uint8_t H = static_cast<uint8_t>(w >> 8), L = static_cast<uint8_t>(w);
        if (traced) printf("        Check Code      --> %02X%02X\n", H, L);
        // This word is the second half of a four-byte instruction. It is data and must not be read
        // as an instruction of its own; skip drops back to 2 for the next one.
        if (skip > 2) {
            skip -= 2;
            continue;
        }
        // The nibbles of the word 0x2F86 are 2 for the group, n = 15, m = 8 and d = 6. Group 2
        // tests n and m, so this store through R15 counts as a stack access.
        uint8_t n = H & 0xF, m = L >> 4, d = L & 0xF;
        bool stack = false;
        switch (H >> 4) {
        case 0x0:
            stack = n == 15 || ((L & 0x4) && m == 15);
            // These two forms take a second word, which the next round passes over.
            if (d == 0 || d == 1) skip = 4;
            break;
        case 0x1: case 0x2: case 0x5: case 0x6: case 0xF: stack = n == 15 || m == 15; break;
        case 0x3:
            stack = n == 15 || m == 15;
            if (d == 1 || d == 9) skip = 4;
            break;
        case 0x4:
            if (m == 15 && (d == 0 || d == 1 || d == 4 || d == 5)) stack = true;
            else if (d == 12 || d == 13 || d == 15) stack = n == 15 || m == 15;
            else stack = n == 15;
            break;
        case 0x7: case 0x9: case 0xD: case 0xE: stack = n == 15; break;
        case 0x8: stack = n <= 7 && m == 15; break;
        default: break;
        }
        if (stack) return 1;
    }
    return 0;
}

// Only the base's copy is looked at. That is enough for both sides, since candidateFits asks after
// it has found the bytes equal.
uint16_t cc_stackcode_check(const OTPassContext& cx, uint32_t length) {
    if (!cx.sameCode.cc_base_buffptr) return 0;
    return cc_stackcode_check_bytes(cx.sameCode.cc_base_buffptr, std::min(length, cx.sameCode.cc_base_size),
                                    little(cx));
}

// --- Masters and occurrences.

MSTCODE* cc_new_mstcode(const OTPassContext& cx, uint32_t length) {
    // The new master takes the pointer in the base slot, not a copy, and goes to the end of the
    // list. From now on the base slot must not be released, only cleared.
    auto* m = oc_make<MSTCODE>();
    m->mst_codsize = length;
    m->mst_objbufptr = cx.sameCode.cc_base_buffptr;
    if (cx.sameCode.mstTail) cx.sameCode.mstTail->mst_nextp = m;
    else cx.sameCode.mstHead = m;
    cx.sameCode.mstTail = m;
    return m;
}

// Adds an occurrence at the end of the master's list. compareChain makes the base's first, which
// adoptBase counts on. The table passes to the occurrence and is freed with it.
COMCODE* cc_make_common(const OTPassContext& cx, MSTCODE* master, CC_SRCHBLK* block, CC_SETRLS* table) {
    if (!master) {
        oc_internal("8514", kSource, __LINE__, "masterp(MSTCODE TBL PTR) is NULL", "cc_make_common");
        return nullptr;
    }
    if (!block) {
        oc_internal("8514", kSource, __LINE__, "srchp(CC_SRCHBLK TBL PTR) is NULL", "cc_make_common");
        return nullptr;
    }
    auto* c = oc_make<COMCODE>();
    c->cmn_unitno = block->objfil_pos;
    c->cmn_subtblno = block->sub_pos;
    c->cmn_secoffset = block->offset;
    c->cmn_rlstblp = table;
    c->cmn_msttblp = master;
    c->cmn_owner = block->owner;
    COMCODE** link = &master->mst_cmntblp;
    while (*link) link = &(*link)->cmn_nextp;
    *link = c;
    cx.sameCode.cmnTail = c;
    if (trace(5))
        printf("CC:COMCODE ( Adr=%08x )\n    cmn_unitno   =0x%08lx\n    cmn_subtblno =0x%08lx\n"
               "    cmn_secoffset=0x%08X\n    cmn_rlstblp  =0x%08lx\n    cmn_msttblp  =0x%08lx\n",
               addressOf(block->sub_pos, block->offset), p32(c->cmn_unitno), p32(c->cmn_subtblno), c->cmn_secoffset,
               p32(c->cmn_rlstblp), p32(master));
    return c;
}

// Marks as used the blocks of the same range that begin before the end of the given length,
// including those in front of the block. The list must be in rising order, as the walk stops at
// the first one beyond. A KX range is a single block, so there it marks just that one.
void cc_optblk_check(CC_SRCHBLK* block, uint32_t length) {
    if (!block) {
        oc_internal("8506", kSource, __LINE__, "srchp(CC_SRCHBLK TBL PTR) is NULL", "cc_optblk_check");
        return;
    }
    if (!block->base_top) {
        oc_internal("8506", kSource, __LINE__, "srch_base_top is NULL", "cc_optblk_check");
        return;
    }
    for (CC_SRCHBLK* b = block->base_top; b && b->offset < block->offset + length; b = b->basenext) b->state = 1;
}

// Finds the relocation at exactly this offset. The entries are in rising order, so the first one
// not below the offset settles the answer.
OCRelPos cc_relrls_offchk(const MSTCODE* master, uint32_t offset) {
    if (!master) {
        oc_internal("8517", kSource, __LINE__, "MSTCODE Table Pointer is NULL", "cc_relrls_offchk");
        return OC_NOREL;
    }
    const CC_SETRLS* t = master->mst_rlstblp;
    for (uint32_t k = 0; t && k < t->count; ++k)
        if (t->entries[k].offset >= offset) return t->entries[k].offset == offset ? t->entries[k].rel : OC_NOREL;
    return OC_NOREL;
}

// Finds a second relocation at the same instruction, other than the one already known: with A and
// B both at offset 8, passing A gives B. If A stands alone, the result is OC_NOREL.
OCRelPos cc_relrls_offchk_2(OCRelPos first, const MSTCODE* master, uint32_t offset) {
    if (!master) {
        oc_internal("8517", kSource, __LINE__, "MSTCODE Table Pointer is NULL", "cc_relrls_offchk_2");
        return OC_NOREL;
    }
    const CC_SETRLS* t = master->mst_rlstblp;
    if (!t || first == OC_NOREL) return OC_NOREL;
    for (uint32_t k = 0; k < t->count; ++k) {
        if (t->entries[k].offset < offset) continue;
        if (t->entries[k].offset > offset) return OC_NOREL;
        if (t->entries[k].rel != first) return t->entries[k].rel;
    }
    return OC_NOREL;
}

// --- Master placement and call reach.

bool cc_kx_place_room(const OTPassContext& cx, CMPosition piecePos, uint32_t room) {
    // Callers pass the code size plus the return; as roomOf adds the return itself, it is taken
    // off first.
    room = roomOf(room - kReturnSize, piecePos);
    uint32_t group, number;
    overlayOf(cx.tables, piecePos, group, number);
    uint32_t P = addressOf(piecePos, nextMasterOffset(cx, piecePos));
    for (const MSTCODE* m = cx.sameCode.mstHead; m; m = m->mst_nextp) {
        uint32_t g2, n2;
        overlayOf(cx.tables, m->mst_sctsub_pos, g2, n2);
        if (g2 != group || n2 != number) continue;
        uint32_t M = masterAddress(m);
        // The new master would lie between an earlier one and its farthest call and push them
        // apart. mst_bsr_bk is the distance of calls in front of their master, mst_bsr_fw of those
        // behind. At a distance of 4080 a room of 36 makes 4116, beyond 4094, and the place is
        // refused.
        if (m->mst_bsr_bk && M - m->mst_bsr_bk < P && P < M && m->mst_bsr_bk + room > 4094) return false;
        if (m->mst_bsr_fw && M <= P && P < M + m->mst_bsr_fw && m->mst_bsr_fw + room > 4096) return false;
    }
    return true;
}

// Adds the room to the distances of the masters whose calls the new one will push apart. It must
// run before the new master joins the list: nextMasterOffset would otherwise give the place behind
// it.
void cc_kx_add_master_room(const OTPassContext& cx, CMPosition piecePos, uint32_t room) {
    room = roomOf(room - kReturnSize, piecePos);
    uint32_t group, number;
    overlayOf(cx.tables, piecePos, group, number);
    uint32_t P = addressOf(piecePos, nextMasterOffset(cx, piecePos));
    for (MSTCODE* m = cx.sameCode.mstHead; m; m = m->mst_nextp) {
        uint32_t g2, n2;
        overlayOf(cx.tables, m->mst_sctsub_pos, g2, n2);
        if (g2 != group || n2 != number) continue;
        uint32_t M = masterAddress(m);
        if (M - m->mst_bsr_bk <= P && P < M) m->mst_bsr_bk += room;
        else if (M <= P && P < M + m->mst_bsr_fw) m->mst_bsr_fw += room;
    }
}

// Sums the room of planned masters that will lie between a block and the next free place of a
// piece. The addresses in use are those before the update and do not contain that code yet, so the
// reach tests add the sum.
uint32_t cc_kx_masters_between(const OTPassContext& cx, const MSTCODE* skip, CMPosition piecePos, const CC_SRCHBLK* block) {
    uint32_t A = addressOf(block->sub_pos, block->offset);
    uint32_t T = addressOf(piecePos, nextMasterOffset(cx, piecePos));
    uint32_t group, number;
    overlayOf(cx.tables, block->sub_pos, group, number);
    uint32_t sum = 0;
    for (const MSTCODE* m = cx.sameCode.mstHead; m; m = m->mst_nextp) {
        if (m == skip) continue;
        uint32_t g2, n2;
        overlayOf(cx.tables, m->mst_sctsub_pos, g2, n2);
        if (g2 != group || n2 != number) continue;
        uint32_t M = masterAddress(m);
        // The range runs from the lower of the two addresses to the higher, whichever way the call
        // goes.
        bool counts = T > A ? (A <= M && M <= T) : (T < M && M <= A);
        if (counts) sum += roomOf(m->mst_codsize, m->mst_sctsub_pos);
    }
    return sum;
}

namespace {
// Tests a BSR against its 12-bit reach. The BSR stands 2 bytes into the call and counts from 4
// bytes further, hence the 6. A block at 0x1000 with a master at 0x1800 gives 0x7FA, or 2042,
// within 4092 for an alignment of 4. When the call lies behind the master, the master's own room
// comes in between and is added.
bool reaches(uint32_t E, const CC_SRCHBLK* c, uint32_t room, uint32_t extra, uint32_t A) {
    uint32_t C = addressOf(c->sub_pos, c->offset) + 6;
    if (E > C) return E - C + extra <= 4096 - A;
    return C - E + room + extra <= 4098 - A;
}
}  // namespace

// Checks the next free place of the piece against one or two blocks, each with its own room of
// masters in between. A null d leaves only c to test.
bool cc_kx_call_reach(const OTPassContext& cx, CMPosition piecePos, const CC_SRCHBLK* c, const CC_SRCHBLK* d,
                      uint32_t xc, uint32_t xd) {
    uint32_t A = cx.globals.m_largestAlign;
    // The alignment is the slack kept for fills that the update may add on the way. Its upper
    // bound keeps the differences in reaches above zero.
    if (A < 4) A = 4;
    if (A < 2 || A > 4095) return false;
    uint32_t E = addressOf(piecePos, nextMasterOffset(cx, piecePos));
    if (!reaches(E, c, roomOf(c->size, piecePos), xc, A)) return false;
    return !d || reaches(E, d, roomOf(d->size, piecePos), xd, A);
}

// Records the farthest call on each side of the master, with the same arithmetic as reaches. Later
// placements read these values, so an occurrence that is not noted could end up out of reach.
void cc_kx_note_reach(MSTCODE* m, const COMCODE* occurrence, uint32_t extra) {
    uint32_t M = masterAddress(m);
    uint32_t C = addressOf(occurrence->cmn_subtblno, occurrence->cmn_secoffset) + 6;
    uint32_t room = roomOf(m->mst_codsize, m->mst_sctsub_pos);
    if (M > C) m->mst_bsr_bk = std::max(m->mst_bsr_bk, M - C + extra);
    else m->mst_bsr_fw = std::max(m->mst_bsr_fw, C + room - M + extra);
}

// Tells whether code put at an address would stretch one of the record's displacement branches.
// Branches through a register are passed over, as they hold no displacement that counts here.
// Broken records answer 1, which refuses the place.
uint16_t cc_branch_span_check(const SCT_SUB_OPT* record, uint32_t point) {
    for (const OFFINF_KX* r = record->sub_opt_offinftopp; r; r = r->next) {
        oc_poll();
        if ((r->off_inf & DEL_ON) || !r->off_infptr || !(r->off_inst_kind & INST_JSR)) continue;
        const auto* j = static_cast<const JSRINF*>(r->off_infptr);
        if (j->jsr_kind & (JSR_BSRF | JSR_BRAF | JSR_JSR | JSR_JMP | JSR_JSRN)) continue;
        if (!(j->jsr_kind & (JSR_BT | JSR_BF | JSR_BTS | JSR_BFS | JSR_BSR | JSR_BRA))) continue;
        if (!r->secsub_posp) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return 1;
        }
        if (!r->objfil_posp) {
            oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
            return 1;
        }
        uint32_t i = addressOf(r->secsub_posp, oc_obtoseoff(r));
        // The displacement counts words from 4 bytes behind the branch: at 0x100 with 0x10 the
        // target is 0x124. A point at 0x124 still counts as spanned, because code inserted there
        // moves the target; one at 0x100 does not.
        uint32_t t = i + 4 + 2 * static_cast<int32_t>(j->jsr_disp);
        if ((i < point && point <= t) || (t < point && point <= i)) return 1;
    }
    return 0;
}

// Looks for a piece near the two blocks that can take the master and takes the first that passes.
// Nothing is changed until all tests are done. On null, compareChain drops this candidate and
// tries the next with the same base.
MSTCODE* cc_newinf_mkcced_kx(const OTPassContext& cx, CC_SRCHBLK* b, CC_SRCHBLK* c) {
    const OBSectionSub* cp = SUB_AT(c->sub_pos);
    if (!cp || !SUB_AT(b->sub_pos)) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return nullptr;
    }
    uint32_t cg, cn;
    overlayOf(cx.tables, c->sub_pos, cg, cn);
    const uint8_t cFsym = c->owner->sub_opt_inf & SUBINF_FSYMBOL;
    // The pieces around the two blocks: the one before the first of them up
    // to the later of them.
    CMList& pieces = cx.tables.m_model->m_pieces.m_pieces;
    CMPosition F = nullptr, before = nullptr;
    for (CMPosition p = pieces.getHeadPosition(); p; before = p, p = p->m_next) {
        oc_poll();
        if (p == b->sub_pos || p == c->sub_pos) {
            F = p;
            break;
        }
    }
    if (!F) return nullptr;
    // F is whichever block's piece comes first in the list, so the other one is the later; if both
    // blocks share a piece, the two are the same.
    CMPosition later = F == b->sub_pos ? c->sub_pos : b->sub_pos;
    CMPosition stop = later->m_next;
    for (CMPosition q = before ? before : F; q && q != stop; q = q->m_next) {
        oc_poll();
        const OBSectionSub* Q = SUB_AT(q);
        if (!Q) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return nullptr;
        }
        if (oc_CheckSub(Q, 15) || Q->m_excluded || Q->m_romLink != kNoRomLink || Q->m_absolute) continue;
        if (cx.sameCode.cc_same_section_only && Q->m_owner != cp->m_owner) continue;
        uint32_t qg, qn;
        overlayOf(cx.tables, q, qg, qn);
        if (qg != cg || qn != cn) continue;
        if (!(Q->m_attribute & 4) || !sameData(cx, q, b->sub_pos)) continue;
        // The master goes behind the piece's last object piece; a piece
        // without a live program record there is passed over.
        SCT_SUB_OPT* s = cc_receivingRecord(Q, true);
        if (!s || (s->sub_opt_inf & (SUBINF_DELETED | SUBINF_ABSOLUTE_ACCESS | SUBINF_FORBID)) ||
            (s->sub_opt_inf & SUBINF_FSYMBOL) != cFsym)
            continue;
        if (!cc_kx_place_room(cx, q, b->size + kReturnSize)) continue;
        uint32_t xc = cc_kx_masters_between(cx, nullptr, q, c), xb = cc_kx_masters_between(cx, nullptr, q, b);
        if (!cc_kx_call_reach(cx, q, c, b, xc, xb)) continue;
        if (cc_branch_span_check(s, addressOf(q, nextMasterOffset(cx, q)))) continue;
        // The place is read before the master exists, since the new list entry would shift it by
        // its own room.
        uint32_t at = nextMasterOffset(cx, q);
        cc_kx_add_master_room(cx, q, b->size + kReturnSize);
        MSTCODE* m = cc_new_mstcode(cx, b->size);
        m->mst_objfil_pos = s->sub_opt_objfil_posp;
        m->mst_bfroffinf = lastRecord(s);
        m->mst_sctsub_pos = q;
        m->mst_secoffset = at;
        m->mst_owner = s;
        return m;
    }
    return nullptr;
}

// --- The KX comparison.

namespace {
// What fillBase notes about the base for candidateFits to compare each candidate with: overlay,
// section and the FSYMBOL bit.
struct BaseInfo {
    uint32_t group = 0, number = 0;
    const OBSection* section = nullptr;
    uint8_t fsymbol = 0;
};

// Blocks at 0x100 and 0x110 of one piece overlap for a length of 0x20 but not for 0x10, where the
// second begins just as the first ends.
bool overlaps(const CC_SRCHBLK* a, const CC_SRCHBLK* b, uint32_t length) {
    return a->sub_pos == b->sub_pos && a->offset < b->offset + length && b->offset < a->offset + length;
}

// The checks both KX comparisons make once the candidate's code is
// extracted: 0 when the candidate is to be rejected.
bool candidateFits(const OTPassContext& cx, const CC_SRCHBLK* base, const BaseInfo& bi, const CC_SRCHBLK* c, uint32_t length) {
    // The state is tested first because extracting the code may just have set it, and the size
    // before memcmp because the copy may be shorter than the block.
    if (c->state != 0 || cx.sameCode.cc_next_size < length) return false;
    if (overlaps(base, c, length)) return false;
    if (std::memcmp(cx.sameCode.cc_base_buffptr, cx.sameCode.cc_next_buffptr, length) != 0) return false;
    if (cc_stackcode_check(cx, length)) {
        if (trace(4)) printf("    This Code is Stuck Access Code and Not Optimize!!\n");
        return false;
    }
    const OBSectionSub* cp = SUB_AT(c->sub_pos);
    if (!cp) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return false;
    }
    if (cx.sameCode.cc_same_section_only && cp->m_owner != bi.section) return false;
    if ((c->owner->sub_opt_inf & SUBINF_FSYMBOL) != bi.fsymbol) return false;
    uint32_t g, n;
    overlayOf(cx.tables, c->sub_pos, g, n);
    return g == bi.group && n == bi.number;
}

// The state is looked at after the extraction, which is what finds out whether the block may move.
// An unfit base has its copy released here, so compareChain can simply return.
bool fillBase(const OTPassContext& cx, CC_SRCHBLK* base, BaseInfo& bi) {
    overlayOf(cx.tables, base->sub_pos, bi.group, bi.number);
    const OBSectionSub* bp = SUB_AT(base->sub_pos);
    if (!bp) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return false;
    }
    bi.section = bp->m_owner;
    bi.fsymbol = base->owner->sub_opt_inf & SUBINF_FSYMBOL;
    cc_extract_objcd(cx, base, CC_SRCH_BASE);
    if (base->state) {
        cc_srch_blk_free(cx, CC_SRCH_BASE);
        return false;
    }
    return true;
}

// The masters so far, each at its estimated place with its calls' reach and
// the distance of every occurrence's call.
void traceMasterReach(const OTPassContext& cx, const MSTCODE* made) {
    printf(" Check Common_disp :  _com_opt%d (%x)\n", int(cx.sameCode.masterCount), unsigned(uintptr_t(made)));
    int n = 0;
    for (const MSTCODE* m = cx.sameCode.mstHead; m; m = m->mst_nextp, ++n) {
        oc_poll();
        const uint32_t M = masterAddress(m);
        printf("  [%4d](0x%x) Addr:%8x ++++ bsr(fw):%d, bsr(bk):%d\n", n, unsigned(uintptr_t(m)), unsigned(M),
               int(m->mst_bsr_fw), int(m->mst_bsr_bk));
        int k = 0;
        for (const COMCODE* o = m->mst_cmntblp; o; o = o->cmn_nextp, ++k) {
            const uint32_t C = addressOf(o->cmn_subtblno, o->cmn_secoffset);
            printf("      +------ Cmn[%2d] (0x%x)  Addr:%8x (Disp_to_mst:%4d)\n", k, unsigned(uintptr_t(o)),
                   unsigned(C), int(int64_t(M) - int64_t(C)));
        }
    }
}

// The KX family description of the comparison: blocks of one size, the
// master placed when the first match is found, and the reach of every
// call to it kept.  Literal-end placement (trace item 7) puts the master
// behind a piece's literal pool and lets the relocations shorten it.
class CCCompareKX : public CCCompare {
public:
    CCCompareKX(const OTPassContext& cx, bool literEnd)
        : CCCompare(cx, literEnd ? cc_rules_kx_literend : cc_rules_kx), m_literEnd(literEnd) {}

protected:
    bool prepareBase(CC_SRCHBLK* base) override { return fillBase(m_cx, base, m_base); }
    Admit admit(const CC_SRCHBLK* base, const CC_SRCHBLK* c, const MSTCODE* master, uint32_t length) override {
        if (!master) {
            // The offsets are each their own piece's: two pieces of a start
            // group lie apart by the pieces' addresses.
            uint32_t from = addressOf(base->sub_pos, base->offset), to = addressOf(c->sub_pos, c->offset);
            // 0x1FFE is about twice the reach of a BSR. Two blocks farther apart cannot both reach
            // a master between them, so the candidate's code need not be read.
            uint32_t d = to > from ? to - from : from - to;
            return !sameData(m_cx, base->sub_pos, c->sub_pos) || d > 0x1FFE ? Admit::Skip : Admit::Take;
        }
        if (!sameData(m_cx, master->mst_sctsub_pos, c->sub_pos)) return Admit::Skip;
        if (m_literEnd) {
            // Both addresses are taken before the update, with at being the BSR's. For a length of
            // 64, a master may lie up to 4154 bytes ahead of the call or 4028 behind it.
            uint32_t a = masterAddress(master), at = addressOf(c->sub_pos, c->offset) + 2;
            const bool far = a > at ? a - at > length + 4090 : at - a > uint32_t(4092 - length);
            return far ? Admit::Skip : Admit::Take;
        }
        uint32_t x = cc_kx_masters_between(m_cx, master, master->mst_sctsub_pos, c);
        // The master's place is fixed: its own room does not move it.
        uint32_t A = std::max<uint32_t>(m_cx.globals.m_largestAlign, 4);
        return reaches(masterAddress(master), c, roomOf(c->size, master->mst_sctsub_pos), x, A) ? Admit::Take
                                                                                                : Admit::Skip;
    }
    bool fits(const CC_SRCHBLK* base, const CC_SRCHBLK* c, uint32_t length) override {
        return candidateFits(m_cx, base, m_base, c, length);
    }
    MSTCODE* placeMaster(CC_SRCHBLK* base, CC_SRCHBLK* c, uint32_t length) override {
        if (!m_literEnd) return cc_newinf_mkcced_kx(m_cx, base, c);
        MSTCODE* master = cc_newinf_mkcced_kx_literend(m_cx, base, c, length);
        if (trace(4)) printf("%37s --> %s\n", "", master ? "Insert this Point" : "Not found Insert Point");
        return master;
    }
    void keptBase(MSTCODE* master, CC_SRCHBLK* base, COMCODE* first, uint32_t length) override {
        if (m_literEnd) {
            if (trace(4))
                printf("CC:  matched Srchbk1{unit=0x%08lx,subno=0x%08lx,offset=%08X,size=%08X(%08X)}\n",
                       p32(base->objfil_pos), p32(base->sub_pos), base->offset, base->size, length);
            return;
        }
        if (first) cc_kx_note_reach(master, first, cc_kx_masters_between(m_cx, master, master->mst_sctsub_pos, base));
    }
    void keepingCandidate(const CC_SRCHBLK* c, uint32_t length) override {
        if (m_literEnd && trace(4))
            printf("CC:  matched Srchbk0{unit=0x%08lx,subno=0x%08lx,offset=%08X,size=%08X(%08X)}\n", p32(c->objfil_pos),
                   p32(c->sub_pos), c->offset, c->size, length);
    }
    void keptCandidate(MSTCODE* master, CC_SRCHBLK* c, COMCODE* occurrence, uint32_t) override {
        if (occurrence) cc_kx_note_reach(master, occurrence, cc_kx_masters_between(m_cx, master, master->mst_sctsub_pos, c));
    }
    // Master and first occurrence share one table; it is freed through the occurrence alone.
    void adoptBase(MSTCODE* master) override {
        // The master's relocations are those of its first occurrence (the base).
        master->mst_rlstblp = master->mst_cmntblp ? master->mst_cmntblp->cmn_rlstblp : nullptr;
    }
    void closed(MSTCODE* master) override {
        if (trace(17)) traceMasterReach(m_cx, master);
    }

private:
    const bool m_literEnd;
    BaseInfo m_base;
};
}  // namespace

void cc_cmp_objcd_kx(const OTPassContext& cx, CC_SRCHBLK* base) {
    CCCompareKX family(cx, false);
    family.compareChain(base);
}

// --- Literal-end placement.

uint16_t cc_master_span_check(const OTPassContext& cx, uint32_t point, CMPosition piecePos, uint32_t call) {
    // Refuses a place that would put a new master in conflict with those already made, in either
    // of two ways: one lies between the place and the call, or the place lies between one and its
    // own calls. Errors refuse as well.
    uint32_t group, number;
    overlayOf(cx.tables, piecePos, group, number);
    for (const MSTCODE* m = cx.sameCode.mstHead; m; m = m->mst_nextp) {
        oc_poll();
        if (!m->mst_sctsub_pos) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return 1;
        }
        uint32_t g, n;
        overlayOf(cx.tables, m->mst_sctsub_pos, g, n);
        if (g != group || n != number) continue;
        uint32_t M = masterAddress(m);
        // An existing master exactly at the place counts, one exactly at a call behind the place
        // does not.
        if ((point <= M && M < call) || (call <= M && M < point)) return 1;
        for (const COMCODE* o = m->mst_cmntblp; o; o = o->cmn_nextp) {
            if (!o->cmn_subtblno) {
                oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
                return 1;
            }
            uint32_t og, on;
            overlayOf(cx.tables, o->cmn_subtblno, og, on);
            if (og != group || on != number) continue;
            uint32_t x = addressOf(o->cmn_subtblno, o->cmn_secoffset);
            // Code put here would push an existing call away from its master; a place equal to the
            // higher end counts too.
            if ((M < point && point <= x) || (x < point && point <= M)) return 1;
        }
    }
    return 0;
}

MSTCODE* cc_newinf_mkcced_kx_literend(const OTPassContext& cx, CC_SRCHBLK* base, CC_SRCHBLK* candidate,
                                      uint32_t length) {
    // Unlike cc_newinf_mkcced_kx, this goes through all pieces and not only those around the two
    // blocks. The code may be shorter than the blocks here, hence the separate length.
    const OBSectionSub* cp = SUB_AT(candidate->sub_pos);
    if (!cp) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return nullptr;
    }
    uint32_t cg, cn;
    overlayOf(cx.tables, candidate->sub_pos, cg, cn);
    const uint8_t cFsym = candidate->owner->sub_opt_inf & SUBINF_FSYMBOL;
    const bool traced = trace(4);
    for (CMPosition q = cx.tables.m_model->m_pieces.m_pieces.getHeadPosition(); q; q = q->m_next) {
        oc_poll();
        OBSectionSub* S = SUB_AT(q);
        if (!S || oc_CheckSub(S, 15) || S->m_absolute || S->m_romLink != kNoRomLink) continue;
        if (cx.sameCode.cc_same_section_only && S->m_owner != cp->m_owner) continue;
        uint32_t g, n;
        overlayOf(cx.tables, q, g, n);
        if (g != cg || n != cn || !(S->m_attribute & 4) || !sameData(cx, q, base->sub_pos)) continue;
        SCT_SUB_OPT* R = cc_receivingRecord(S, true);
        if (!R || (R->sub_opt_inf & 0x25) || (R->sub_opt_inf & SUBINF_FSYMBOL) != cFsym) continue;
        OFFINF_KX* E = nullptr;
        for (OFFINF_KX* e = R->sub_opt_offinftopp; e; e = e->next)
            if (!(e->off_inf & DEL_ON)) E = e;
        if (!E) continue;
        // Masters already placed at this piece's end come first.
        if (nextMasterOffset(cx, q) != S->m_size) continue;
        uint32_t a = alignOf(S);
        uint32_t P = addressOf(q, roundUp(S->m_size, a));
        // The master starts at the piece's next aligned address. With a size of 0x4A and an
        // alignment of 4 that is 0x4C, behind a fill of 2 bytes.
        uint32_t pad = roundUp(S->m_size, a) - S->m_size;
        if (traced) printf("CC:  InsertCandidacy (LiterEnd) {\n      sub_pos=%08lx, point=%08X }\n", p32(q), P);
        // A fill of an odd count cannot be made of NOP words.
        if (pad & 1) continue;
        uint32_t a0 = addressOf(base->sub_pos, base->offset) + 2, a1 = addressOf(candidate->sub_pos, candidate->offset) + 2;
        // Both calls have to reach the place. With a length of 64 it may lie up to 4150 bytes
        // ahead of a call or 4026 behind it, a little less than admit allows later candidates.
        bool near = true;
        for (uint32_t at : {a0, a1})
            near = near && (P > at ? P - at <= length + 4086 : at - P <= uint32_t(4090 - length));
        if (!near) continue;
        if (traced) printf("%37s --> Distance  is O.K.\n", "");
        uint16_t m0 = cc_master_span_check(cx, P, q, a0), m1 = cc_master_span_check(cx, P, q, a1);
        uint16_t br = cc_branch_span_check(R, P);
        if (traced) {
            printf("%37s --> Jump(BSR) is %s\n", "", br ? "ERR" : "O.K.");
            printf("%37s --> Jump(MST) is %s\n", "", m0 + m1 ? "ERR" : "O.K.");
        }
        if (m0 || m1 || br) continue;
        MSTCODE* m = cc_new_mstcode(cx, length);
        m->mst_bfroffinf = E;
        m->mst_objfil_pos = R->sub_opt_objfil_posp;
        m->mst_sctsub_pos = q;
        m->mst_owner = R;
        if (pad) {
            // The fill goes in at once, in records of at most 10 bytes.
            CODCH** link = reinterpret_cast<CODCH**>(&R->sub_opt_codchgtopp);
            while (*link) link = &(*link)->chg_nexttblp;
            // A fill of 14 bytes makes two records, 10 and 4. Each is filed at the offset where
            // the one before it ends.
            for (uint32_t done = 0; done < pad;) {
                uint32_t part = std::min<uint32_t>(10, pad - done);
                auto* c = oc_make<CODCH>();
                for (uint32_t k = 0; k < part; k += 2) putWord(cx, c->chg_code + k, kOpNop);
                c->chg_flg = COD_ADD;
                c->chg_new_sz = part;
                c->chg_ob_off = S->m_size + done;
                c->obf_pos = m->mst_objfil_pos;
                c->sym_pos = E->symtbl_posp ? E->symtbl_posp : oc_Search_Target_Symbol(cx, S, S->m_size - 1);
                *link = c;
                link = &c->chg_nexttblp;
                done += part;
            }
            oc_update_allcodch(cx, 0);
            oc_free_allcodch(cx);
            // Tells decide that pieces have moved since the update tree was built.
            cx.sameCode.layoutMoved = 1;
        }
        // Read only after the fill has been applied, so that the master stands behind it: at 0x4C
        // in the example above, not at 0x4A.
        m->mst_secoffset = S->m_size;
        return m;
    }
    return nullptr;
}

void cc_cmp_objcd_kx_literend(const OTPassContext& cx, CC_SRCHBLK* base) {
    CCCompareKX family(cx, true);
    family.compareChain(base);
}

// --- Overlay check.

uint16_t cc_overlay_check(const OTPassContext& cx, CMPosition piecePos, const COMCODE* first) {
    // Answers 0 if any occurrence lies in another overlay than the master, or in another section
    // when sections are kept apart. decide then leaves the whole master unmade, and its
    // occurrences keep their code.
    const OBSectionSub* P = SUB_AT(piecePos);
    if (!P) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return 0;
    }
    uint32_t g, n;
    overlayOf(cx.tables, piecePos, g, n);
    uint16_t result = 1;
    for (const COMCODE* o = first; o; o = o->cmn_nextp) {
        oc_poll();
        const OBSectionSub* q = SUB_AT(o->cmn_subtblno);
        if (!q) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return 0;
        }
        uint32_t og, on;
        overlayOf(cx.tables, o->cmn_subtblno, og, on);
        // One misfit settles the result, but the loop goes on, so a broken position further on is
        // still reported.
        if ((cx.sameCode.cc_same_section_only && q->m_owner != P->m_owner) || og != g || on != n) result = 0;
    }
    if (!result && trace(4)) printf("CC:     OverLay Section!!(cc_overlay_check)\n");
    return result;
}

// --- The optimizer.

namespace {
// The function symbol of the module of an object file that holds an offset
// of a piece; null when none does.
CMPosition functionAt(const OTPassContext& cx, CMPosition piecePos, CMPosition objFilePos, uint32_t offset) {
    // A symbol that holds the offset but is not marked as a function does not count; the call
    // needs a function whose stack size it can raise.
    OTUtility* u = OTUtility::instance(cx);
    CMPosition f = u ? u->findSymbolAtOffset(piecePos, objFilePos, offset) : nullptr;
    const OBSymbol* s = f ? OBSymbolList::at(f) : nullptr;
    const SYM_OPT* o = s ? oc_findSymOpt(s) : nullptr;
    return o && (o->sym_opt_attr & SYM_FUNCTION) ? f : nullptr;
}

// Makes a fresh symbol record into a function's. The attribute is overwritten, not added to, so
// this is for symbols the pass has just made. References in other modules pass a code size of 0.
PFUNC_OPT* newFunctionRecord(SYM_OPT* o, uint32_t codeSize) {
    o->sym_opt_sizeinf = SYM_FUNC;
    o->sym_opt_attr = SYM_FUNCTION;
    auto* f = oc_make<PFUNC_OPT>();
    auto* sv = static_cast<uint32_t*>(oc_maketbl(sizeof(uint32_t), 1));
    auto* rc = static_cast<uint32_t*>(oc_maketbl(sizeof(uint32_t), 1));
    *sv = codeSize;
    *rc = 0;
    f->sv_offp = sv;
    f->rc_offp = rc;
    o->persymp = f;
    return f;
}

// Goes from the piece's section to the piece's node in the tree. The result is null once optimize
// has cleared the tree pointer, or if the tree does not hold the piece.
OTTablePos subNodeOf(const CCKXState& state, CMPosition piecePos) {
    const OBSectionSub* piece = SUB_AT(piecePos);
    OTTablePos sec = state.tree && piece ? state.tree->findSectionNode(piece->m_owner) : OTTablePos();
    return sec ? state.tree->findSubNode(sec.as<OTUdTreeSecNode>(), piece) : OTTablePos();
}

// Files a record in the node of its symbol; a master's node has the piece's
// old end as its key and no size of its own.  False when the piece is not
// one the tree places: the record then stays unmade.
bool fileEdit(CCKXState& state, CMPosition piecePos, CMPosition symPos, CODCH* c, uint32_t value, uint32_t kind) {
    // Takes the record over in any case. On success it goes into state.records and is freed when
    // optimize ends; on failure it is freed here, so the caller must not touch it again.
    const OBSymbol* symbol = symPos ? SYM_AT(symPos) : nullptr;
    OTTablePos sub = symbol ? subNodeOf(state, piecePos) : OTTablePos();
    // A master's symbol still has size 0 and lies behind the old code, so an empty key with only
    // the old end stands in for it.
    OBSymbol key;
    if (symbol && (kind & CCUD_MASTER)) key.m_value = c->chg_ob_off;
    if (!sub || !state.tree->addEdit(symPos, (kind & CCUD_MASTER) ? key : *symbol, sub.as<OTUdTreeSubNode>(), c,
                                     value, kind)) {
        std::free(c);
        return false;
    }
    state.records.push_back(c);
    return true;
}

// The node of a symbol in a piece after the update, or null.
const OTURUdTreeSymNode* nodeOf(const CCKXState& state, CMPosition piecePos, CMPosition symPos) {
    // Walks the nodes of the piece one by one and compares symbol positions.
    OTTablePos sub = subNodeOf(state, piecePos);
    CMPagedTable* t = sub ? sub.as<OTUdTreeSubNode>()->symTable : nullptr;
    for (OTTablePos q = t ? t->getHeadPosition() : OTTablePos(); q; q = t->getNextPosition(q))
        if (q.as<OTURUdTreeSymNode>()->symbol == symPos) return q.as<OTURUdTreeSymNode>();
    return nullptr;
}
}  // namespace

namespace {
// Copies the sections' and pieces' present places into the tree. Old and new are set alike, so the
// tree starts with no movement before the edits are filed.
void refreshLayout(OTUdTree& tree) {
    CMPagedTable& sections = tree.sections();
    for (OTTablePos s = sections.getHeadPosition(); s; s = sections.getNextPosition(s)) {
        OTUdTreeSecNode* sec = s.as<OTUdTreeSecNode>();
        sec->newAddress = sec->oldAddress = sec->section->m_address;
        sec->newSize = sec->oldSize = sec->section->m_size;
        CMPagedTable* subs = sec->subTable;
        for (OTTablePos p = subs ? subs->getHeadPosition() : OTTablePos(); p; p = subs->getNextPosition(p)) {
            OTUdTreeSubNode* sub = p.as<OTUdTreeSubNode>();
            sub->newOffset = sub->oldOffset = sub->piece->m_address;
            sub->newSize = sub->oldSize = sub->piece->m_size;
        }
    }
}

// The pass as the update frame's optimizer.
class OTCCOptStep : public OTOpt {
public:
    explicit OTCCOptStep(OTCCOpt* pass) : m_pass(pass) {}
    void optimize(OTUdTree& tree) override { m_pass->decide(static_cast<OTCCUdTreeKX&>(tree)); }

private:
    OTCCOpt* m_pass;
};
}  // namespace

// Makes all decisions of the pass and files them as edits, without touching the code itself. The
// order is fixed: tables cleared, limits set, blocks collected, compared and freed, and only then
// edits filed, with the tree knowing the current layout.
void OTCCOpt::decide(OTCCUdTreeKX& tree) {
    m_cx.sameCodeKX.tree = &tree;
    cc_clear_tables(m_cx);
    const INOptGlobals& g = m_cx.globals;
    // Set after cc_clear_tables, which would wipe it, and before cc_make_hashtbl, which drops
    // shorter blocks. Without an option the minimum is 30 bytes.
    m_cx.sameCode.sameSize = g.m_sameCodeMinimum ? g.m_sameCodeMinimum : 30;
    m_cx.sameCode.cc_same_section_only = cc_same_section_wanted(m_cx);
    oc_clearRelocationAnswers(m_cx.tables);
    cc_make_hashtbl(m_cx);
    cc_search_phase(m_cx);
    // The blocks can go now: an occurrence has its own copy of the position, offset and record it
    // needs.
    cc_free_srchblks(m_cx);
    oc_clearRelocationAnswers(m_cx.tables);
    // A fill put in front of a master at a piece's end moved what follows:
    // the tree takes the layout the edits are filed against.
    if (m_cx.sameCode.layoutMoved) refreshLayout(tree);
    for (m_current = m_cx.sameCode.mstHead; m_current; m_current = m_current->mst_nextp) {
        oc_poll();
        // Marked as made before the work starts, so finish and the messages also test for the
        // symbol.
        if (m_current->mst_made || !cc_overlay_check(m_cx, m_current->mst_sctsub_pos, m_current->mst_cmntblp)) continue;
        m_current->mst_made = 1;
        makeFunctionSymbol();
        if (!m_current->mst_sym_pos) continue;
        // The master has to be filed before its calls, since makeFunctionCall does nothing without
        // mst_change.
        makeFunction();
        makeFunctionCall();
    }
}

// Runs the whole KX pass. The runner calls decide through OTCCOptStep and then the update phases;
// after that the results are completed, reported and the lists freed.
void OTCCOpt::optimize() {
    m_cx.sameCodeKX = CCKXState();
    {
        OTURKXUpdate kx;
        OTOptRunner runner;
        auto* tree = new OTCCUdTreeKX(m_cx, &kx.treeUtility);
        auto* sections = new OTCCUdSecPhaseKX(&kx.secUtility);
        sections->m_treeForLabels = tree;
        sections->m_relocations = m_cx.tables.m_relocations;
        kx.prepare(runner, tree, new OTCCOptStep(this), new OTCCUdPhase1KX(m_cx.tables, &kx.phase1Utility), sections);
        runner.run();
        // Inside the block because completing a master looks up its node, and the tree must still
        // be there for that.
        finish();
        m_cx.sameCodeKX.tree = nullptr;
    }
    for (m_current = m_cx.sameCode.mstHead; m_current; m_current = m_current->mst_nextp)
        if (m_current->mst_made && m_current->mst_sym_pos) outputInformationMessages();
    // The records of the pass go; the relocation tables of the occurrences
    // (the first of which the master shares) with them.
    for (MSTCODE* m = m_cx.sameCode.mstHead; m;) {
        MSTCODE* next = m->mst_nextp;
        for (COMCODE* o = m->mst_cmntblp; o;) {
            COMCODE* n = o->cmn_nextp;
            cc_free_setrls(o->cmn_rlstblp);
            std::free(o);
            o = n;
        }
        std::free(m->mst_objbufptr);
        std::free(m);
        m = next;
    }
    m_cx.sameCode.mstHead = m_cx.sameCode.mstTail = nullptr;
    m_current = nullptr;
    for (CODCH* c : m_cx.sameCodeKX.records) std::free(c);
    m_cx.sameCodeKX = CCKXState();
}

// Makes the master's symbol in the unit that receives the code, and a reference in every other
// module with an occurrence. If no symbol can be made, mst_sym_pos stays null and decide files
// nothing for this master.
void OTCCOpt::makeFunctionSymbol() {
    MSTCODE* m = m_current;
    if (!m->mst_objfil_pos) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    if (!m->mst_sctsub_pos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    // The return appended to the master: one byte on the WZ family.
    const uint32_t returnSize = (m_cx.globals.m_cpuMode & 0x18000) ? 1 : kReturnSize;
    // Added in 64 bits, where a 32-bit sum would wrap and pass the test.
    if (uint64_t(m->mst_codsize) + returnSize > 0xFFFFFFFFull) {
        oc_internal("8550", kSource, __LINE__, "Master size overflow", "OTCCOpt::makeFunctionSymbol");
        return;
    }
    const char* name = oc_mk_symname(m_cx, 2);
    CMPosition made = oc_make_sym(m_cx.tables, m->mst_objfil_pos, m->mst_sctsub_pos, name, 0x12, 1);
    if (!made) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    m->mst_sym_pos = made;
    OBSymbol* s = SYM_AT(made);
    // The symbol takes its place and size once the code is in: the master's
    // code and the RTS with its NOP.
    s->m_value = m->mst_secoffset;
    s->m_size = 0;
    SYM_OPT* o = oc_getSymOpt_bySymbol(s, 1, "OTCCOpt::makeFunctionSymbol-1");
    if (!o) return;
    PFUNC_OPT* f = newFunctionRecord(o, m->mst_codsize);
    f->sni_own_p = oc_SNI_Own_Add(m_cx.reader, m->mst_objfil_pos, m->mst_sctsub_pos, made, 0);
    const OBObjectFile* home = OBF_AT(m->mst_objfil_pos);
    for (COMCODE* c = m->mst_cmntblp; c; c = c->cmn_nextp) {
        if (!c->cmn_unitno) {
            oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
            return;
        }
        // An occurrence in the master's own module can name the definition itself.
        if (OBF_AT(c->cmn_unitno)->m_module == home->m_module) {
            c->cmn_symset = 1;
            c->cmn_sym_pos = made;
        }
    }
    // Each further module gets one reference, shared by its occurrences. With the master in module
    // A and occurrences in A, B, B and C, references are made for B and C only.
    for (COMCODE* c = m->mst_cmntblp; c; c = c->cmn_nextp) {
        oc_poll();
        if (c->cmn_symset) continue;
        CMPosition ref = oc_make_sym(m_cx.tables, c->cmn_unitno, nullptr, name, 0x12, 0);
        const OBSymbol* r = ref ? SYM_AT(ref) : nullptr;
        // The new reference must already lead to the definition; otherwise the calls would be
        // bound to something else.
        if (!r || r->m_link.get() != made) {
            oc_internal("8519", kSource, __LINE__, "MSTCODE Symbol != ER Symbol,Symbol TBL Error",
                        "OTCCOpt::makeFunctionSymbol");
            return;
        }
        if (SYM_OPT* ro = oc_getSymOpt_bySymbol(r, 0, "OTCCOpt::makeFunctionSymbol-2")) newFunctionRecord(ro, 0);
        const CMPosition module = OBF_AT(c->cmn_unitno)->m_module;
        for (COMCODE* d = c; d; d = d->cmn_nextp)
            if (!d->cmn_symset && OBF_AT(d->cmn_unitno)->m_module == module) {
                d->cmn_symset = 1;
                d->cmn_sym_pos = ref;
            }
    }
}

void OTCCOpt::outputInformationMessages() {
    const OBSymbol* s = SYM_AT(m_current->mst_sym_pos);
    if (!s) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    if (SYM_OPT* o = oc_getSymOpt_bySymbol(s, 0, "OTCCOpt::outputInformationMessages")) o->sym_opt_showinf |= CRT_SYM;
    CMMessage::instance().putMessage(2, OBSymbolList::nameOf(m_current->mst_sym_pos), "same_code");
}

void OTCCOptKX::makeFunction() {
    // Files the master's code as insertions at the end of its piece and saves the relocations it
    // needs. The bytes are not written yet; that happens when the first phase rebuilds the node.
    MSTCODE* m = m_current;
    const OBSectionSub* piece = SUB_AT(m->mst_sctsub_pos);
    if (!piece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    // The master's code with RTS and NOP, in records of at most 10 bytes at
    // the piece's end: applied in order, each lands behind the one before.
    std::vector<uint8_t> code(m->mst_objbufptr, m->mst_objbufptr + m->mst_codsize);
    // Code of 30 bytes grows to 36: RTS at 30 and NOPs at 32 and 34, filed as records of 10, 10,
    // 10 and 6 bytes. The tail is filled with NOPs first, then the RTS overwrites the first of
    // them.
    code.resize(masterSizeFor(m->mst_codsize));
    for (uint32_t k = m->mst_codsize; k < code.size(); k += 2) putWord(m_cx, code.data() + k, kOpNop);
    putWord(m_cx, code.data() + m->mst_codsize, kOpRts);
    const uint32_t at = piece->m_size;
    for (uint32_t done = 0; done < code.size();) {
        oc_poll();
        uint32_t part = std::min<uint32_t>(10, static_cast<uint32_t>(code.size()) - done);
        auto* c = oc_make<CODCH>();
        std::memcpy(c->chg_code, code.data() + done, part);
        c->chg_flg = COD_ADD;
        c->chg_new_sz = part;
        c->chg_ob_off = at;
        c->obf_pos = m->mst_objfil_pos;
        c->sym_pos = m->mst_sym_pos;
        if (!fileEdit(m_cx.sameCodeKX, m->mst_sctsub_pos, m->mst_sym_pos, c, 0, CCUD_MASTER)) {
            // A piece the update does not place receives no master.
            m->mst_change = nullptr;
            return;
        }
        // The first record doubles as the sign that the master was filed; makeFunctionCall and
        // completeMaster both ask for it.
        if (!done) m->mst_change = c;
        done += part;
    }
    m_cx.sameCodeKX.filed = true;
    // The relocations of the code the master takes over.
    std::vector<CCKXState::MasterRelocation> kept;
    OBRelocationList* list = m_cx.tables.m_relocations;
    // The table may cover more than the common code if the length was shortened. The entries are
    // in rising order, so the first one behind the code ends the loop.
    for (uint32_t k = 0; list && m->mst_rlstblp && k < m->mst_rlstblp->count; ++k) {
        const CC_SETRLS_ENTRY& e = m->mst_rlstblp->entries[k];
        if (e.offset >= m->mst_codsize) break;
        uint32_t i = oc_relIndex(m_cx, e.rel);
        OBRelocation rel = list->get(i);
        CCKXState::MasterRelocation r;
        // Back from the instruction to the field: an entry at 0x10 of type 0x34 has its field at
        // 0x12 of the master.
        r.at = e.offset + relocFieldOffset(rel.term(0).m_type);
        for (uint32_t t = 0; t < rel.termCount(); ++t) r.terms.push_back(rel.term(t));
        if (const auto* ro = static_cast<const REL_OPT*>(list->getOptimizeInfo(i))) {
            r.copy = *ro;
            r.hasCopy = true;
        }
        kept.push_back(std::move(r));
    }
    m_cx.sameCodeKX.masterRelocations.emplace_back(m, std::move(kept));
}

void OTCCOptKX::makeFunctionCall() {
    MSTCODE* m = m_current;
    // No call may be filed for a master that found no place, or the code would be replaced by a
    // jump to nothing.
    if (!m->mst_change) return;
    std::vector<CMPosition> counted;
    for (COMCODE* c = m->mst_cmntblp; c; c = c->cmn_nextp) {
        oc_poll();
        if (!SUB_AT(c->cmn_subtblno)) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return;
        }
        CMPosition function = functionAt(m_cx, c->cmn_subtblno, c->cmn_unitno, c->cmn_secoffset);
        if (!function) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        auto* r = oc_make<CODCH>();
        // PR is saved first because the BSR overwrites it, and restored after the master returns.
        // The NOP fills the BSR's delay slot, so the restore does not run before the jump.
        putWord(m_cx, r->chg_code, kOpStsPr);
        putWord(m_cx, r->chg_code + 2, kOpBsr);
        putWord(m_cx, r->chg_code + 4, kOpNop);
        putWord(m_cx, r->chg_code + 6, kOpLdsPr);
        // The code behind keeps its phase on 4 bytes (its literal pools
        // their alignment): the call takes a NOP behind it when the code it
        // replaces is not a multiple of 4 longer.
        const uint32_t callSize = callSizeFor(m->mst_codsize);
        // Replacing 30 bytes by 8 would shift the code behind by 22; with the extra NOP it is 20.
        // Code of 32 bytes keeps the plain call of 8 and shifts by 24.
        if (callSize > kCallSize) putWord(m_cx, r->chg_code + kCallSize, kOpNop);
        r->chg_flg = COD_CHG;
        r->chg_new_sz = callSize;
        r->chg_old_sz = m->mst_codsize;
        r->chg_ob_off = c->cmn_secoffset;
        r->obf_pos = c->cmn_unitno;
        r->sym_pos = function;
        const OBSymbol* fs = SYM_AT(function);
        // An occurrence in a piece the update does not place keeps its code.
        if (!fileEdit(m_cx.sameCodeKX, c->cmn_subtblno, function, r, fs ? fs->m_size : 0, CCUD_CALLS)) continue;
        // Both links are needed later: the edit leads the first phase to the occurrence, and the
        // occurrence leads the section phase back to the filed bytes.
        c->cmn_change = r;
        m_cx.sameCodeKX.callOf[r] = c;
        // The relocations of the replaced code go with it, and with them a
        // reference to each symbol they name (the master's copies count
        // theirs).
        OBRelocationList* list = m_cx.tables.m_relocations;
        for (uint32_t k = 0; list && c->cmn_rlstblp && k < c->cmn_rlstblp->count; ++k) {
            // Relocations behind the replaced code belong to code that stays and keep their
            // references.
            if (c->cmn_rlstblp->entries[k].offset >= m->mst_codsize) break;
            OBRelocation rel = list->get(oc_relIndex(list, c->cmn_rlstblp->entries[k].rel));
            for (uint32_t t = 0; t < rel.termCount(); ++t)
                if (CMPosition sp = rel.term(t).m_symbol)
                    if (SYM_OPT* so = oc_findSymOpt(OBSymbolList::at(oc_definitionOf(sp))); so && so->ref_cnt) --so->ref_cnt;
        }
        // The call pushes the return address once more, once per function.
        if (std::find(counted.begin(), counted.end(), function) == counted.end()) {
            counted.push_back(function);
            const SYM_OPT* o = oc_findSymOpt(OBSymbolList::at(function));
            auto* f = o && (o->sym_opt_attr & SYM_FUNCTION) ? static_cast<PFUNC_OPT*>(o->persymp) : nullptr;
            // The value 0xFFFFFFFF is left alone, since adding 4 would wrap it to a small size.
            // Several calls in one function add 4 only once, because each has popped PR again
            // before the next one pushes.
            if (f && f->stacksize != 0xFFFFFFFFu) f->stacksize += 4;
        }
    }
    m_cx.sameCodeKX.filed = true;
}

// Gives a master its final place after the update and makes what hangs on it: labels, relocations,
// reference counts. It needs the rebuilt code and the calls the section phase has placed, so it
// runs from finish only.
void OTCCOptKX::completeMaster(MSTCODE* m) {
    OBSymbol* s = SYM_AT(m->mst_sym_pos);
    OBSectionSub* mp = SUB_AT(m->mst_sctsub_pos);
    const OTURUdTreeSymNode* node = nodeOf(m_cx.sameCodeKX, m->mst_sctsub_pos, m->mst_sym_pos);
    if (!s || !mp || !m->mst_change || !node) return;
    const uint32_t start = node->newOffset;
    uint8_t head[4] = {};
    // Compares up to four bytes at the new place with the master's own code. A mismatch means the
    // node and the piece disagree, and nothing is recorded for it.
    if (mp->m_object) mp->m_object->getAt(start, head, std::min<uint32_t>(4, m->mst_codsize));
    if (!mp->m_object || std::memcmp(head, m->mst_objbufptr, std::min<uint32_t>(4, m->mst_codsize)) != 0) {
        oc_internal("8546", kSource, __LINE__, "Master code is not at its place", "OTCCOptKX::completeMaster");
        return;
    }
    s->m_value = start;
    // Any NOP added for rounding is left out: code of 30 bytes gives a symbol of 34, though 36
    // bytes were filed.
    s->m_size = m->mst_codsize + kReturnSize;
    m->mst_secoffset = start;
    SCT_SUB_OPT* owner = m->mst_owner;
    const OBObjectSectionSub* o = cc_objectPieceOf(owner);
    // The label record of the new function, behind the piece's last record.
    auto* label = oc_make<OFFINF_KX>();
    label->objfil_posp = owner->sub_opt_objfil_posp;
    label->obsecsub_posp = owner->sub_opt_obobsub_posp;
    label->secsub_posp = m->mst_sctsub_pos;
    label->secoffset = start - (o ? o->m_offset : 0);
    label->off_inst_kind = INST_LABEL;
    label->symtbl_posp = m->mst_sym_pos;
    // A second label, without symbol, at the return: the RTS and its NOP
    // are skipped by whoever cuts the code into blocks again.
    auto* ret = oc_make<OFFINF_KX>();
    *ret = *label;
    // For code of 30 bytes this label lies 30 behind the first, and its skip of 4 covers RTS and
    // NOP.
    ret->secoffset = label->secoffset + m->mst_codsize;
    ret->off_skip = 4;
    ret->symtbl_posp = nullptr;
    label->next = ret;
    // The fill that brings the next master to the piece's alignment.
    OFFINF_KX* tail = ret;
    if (OFFINF_KX* fill = OTCCUdTreeKX::masterFill(node)) {
        fill->objfil_posp = label->objfil_posp;
        fill->obsecsub_posp = label->obsecsub_posp;
        fill->secsub_posp = label->secsub_posp;
        // The fill sits behind the node's own bytes: with a new size of 48, of which 12 are
        // padding, it is at 36 from the label.
        fill->secoffset = label->secoffset + node->newSize - node->padding;
        ret->next = fill;
        tail = fill;
    }
    if (OFFINF_KX* last = lastRecord(owner)) {
        // The new chain takes over what followed the last record before that record is linked to
        // it; the other way round the rest would be lost.
        tail->next = last->next;
        last->next = label;
    } else {
        owner->sub_opt_offinftopp = label;
    }
    if (!tail->next) owner->sub_opt_offinfendp = tail;
    // The master's own relocations.
    for (auto& [master, kept] : m_cx.sameCodeKX.masterRelocations) {
        if (master != m) continue;
        for (CCKXState::MasterRelocation& r : kept) {
            // The saved terms still hold the offset in the base's old code and are set to the
            // field's place in the master.
            for (OBRelocationTerm& t : r.terms) t.m_offset = start + r.at;
            OCRelPos made = oc_make_reltbl(m_cx, mp->m_module, m->mst_sctsub_pos, start + r.at, r.terms.data(),
                                           static_cast<uint32_t>(r.terms.size()), 1);
            if (made == OC_NOREL) {
                oc_internal("8541", kSource, __LINE__, "New OBRelocation can not Added", "cc_make_setrls");
                return;
            }
            if (REL_OPT* ro = oc_getRelOpt(*m_cx.tables.m_relocations, made)) {
                // The copy comes first and the resets after it, as it would bring back the old
                // relocation's search position and constant pointer.
                if (r.hasCopy) *ro = r.copy;
                ro->rel_srchtbl_posp = 0;
                ro->rel_opt_sconstptr = nullptr;
                ro->rel_opt_accinf |= 0x20;
            }
            for (const OBRelocationTerm& t : r.terms)
                if (t.m_symbol)
                    if (SYM_OPT* so = oc_findSymOpt(OBSymbolList::at(oc_definitionOf(t.m_symbol)))) ++so->ref_cnt;
        }
    }
    // Every call: the section phase placed its record and wrote its BSR.
    for (COMCODE* c = m->mst_cmntblp; c; c = c->cmn_nextp) {
        oc_poll();
        if (!c->cmn_change) continue;
        // A call enters placedCalls only after its BSR was written, so an absent one was never
        // completed.
        if (!m_cx.sameCodeKX.placedCalls.count(c)) {
            oc_internal("8546", kSource, __LINE__, "Call sequence is not at its place", "OTCCOptKX::completeMaster");
            return;
        }
        if (SYM_OPT* so = oc_findSymOpt(s)) ++so->ref_cnt;
        oc_SNI_Child_Add(c->cmn_unitno, c->cmn_subtblno, c->cmn_sym_pos, c->cmn_secoffset);
    }
}

// Runs after the update phases and only if an edit was filed. With nothing filed, the symbols and
// caches are as they were.
void OTCCOptKX::finish() {
    if (!m_cx.sameCodeKX.filed) return;
    for (MSTCODE* m = m_cx.sameCode.mstHead; m; m = m->mst_nextp) {
        oc_poll();
        if (m->mst_made && m->mst_sym_pos) completeMaster(m);
    }
    // The links to the edits are cleared in a second round, because completeMaster reads them. The
    // edits themselves are freed later by optimize.
    for (MSTCODE* m = m_cx.sameCode.mstHead; m; m = m->mst_nextp) {
        m->mst_change = nullptr;
        for (COMCODE* c = m->mst_cmntblp; c; c = c->cmn_nextp) c->cmn_change = nullptr;
    }
    oc_clearLookupCaches(m_cx.tables);
}

// --- The update phases.

void OTCCUdPhase1KX::updateSymbolNode(OTUdTree& tree, OTTablePos node) {
    const OTURUdTreeSymNode* n = node.as<OTURUdTreeSymNode>();
    // The piece's alignment goes in so that the node's padding can be worked out before the code
    // is rebuilt.
    static_cast<OTCCUdTreeKX&>(tree).updateNode(node, alignOf(n->subNode->piece));
}

void OTCCUdPhase1KX::rebuildCode(OTUdTree& tree, OTTablePos node, uint32_t& out, OBObject* oldCode,
                                 OBObject* newCode) {
    const OTURUdTreeSymNode* n = node.as<OTURUdTreeSymNode>();
    std::vector<uint8_t> old;
    // The old bytes go into the buffer at their own offset, so the tree can address them by piece
    // offsets: a node at 0x200 with 0x40 bytes gets a buffer of 0x240. A master has no old bytes.
    if (!(n->flags & CCUD_MASTER) && oldCode) {
        old.assign(size_t(n->oldOffset) + n->oldSize, 0);
        oldCode->getAt(n->oldOffset, old.data() + n->oldOffset, n->oldSize);
    }
    std::vector<uint8_t> code = static_cast<OTCCUdTreeKX&>(tree).rebuildCode(n, old.empty() ? nullptr : old.data());
    // The node's size was fixed earlier and the nodes behind it were placed by it. Rebuilt code of
    // another size would overlap or leave a gap, so it is not written.
    if (code.size() + n->padding != n->newSize) {
        oc_internal("8546", kSource, __LINE__, "Rebuilt code differs from the node's size",
                    "OTCCUdPhase1KX::rebuildCode");
        return;
    }
    if (newCode && !code.empty()) newCode->setAt(out, code.data(), static_cast<uint32_t>(code.size()));
    out += static_cast<uint32_t>(code.size());
    if (n->padding && newCode) m_utility->writeFill(newCode, out, n->padding);
    out += n->padding;
    if (OTCCUdTreeKX::hasCallEdits(n)) makeCallRecords(tree.context().sameCodeKX, n);
}

void OTCCUdPhase1KX::makeCallRecords(CCKXState& state, const OTURUdTreeSymNode* n) {
    // Each call's record, at the old offset of its BSR: the section phase
    // moves it with the code and writes the BSR's displacement.
    for (CMPosition p = n->changeList ? n->changeList->getHeadPosition() : nullptr; p;) {
        oc_poll();
        const auto* edit = static_cast<const CODCH*>(n->changeList->getNextValue(p));
        // Only edits of this pass that replace an occurrence are in callOf; the rest get no call
        // record.
        auto it = state.callOf.find(edit);
        if (it == state.callOf.end()) continue;
        COMCODE* c = it->second;
        // The BSR is the second word of the call, hence the 2. The offset is the old one, as the
        // records are moved in the next phase.
        OFFINF_KX* r = oc_CreateOff(*n->tables, c->cmn_unitno, c->cmn_subtblno, edit->chg_ob_off + 2,
                                    JSR_BSR | JSR_FUNCTION_CALL, 0);
        if (!r) {
            CMMessage::instance().putMessage(3320);
            return;
        }
        // The record covers the BSR and the NOP in its delay slot.
        r->off_skip = 4;
        static_cast<JSRINF*>(r->off_infptr)->jsr_symtbl_posp = c->cmn_sym_pos;
        state.callRecords[r] = c;
    }
}

// Sends the pass's own call records one way and all others through the tree's usual walk. The own
// ones lie inside replaced code, where that walk has no old instruction to follow.
void OTCCUdSecPhaseKX::updateLabelRecord(OTTablePos node, void* record, uint32_t base) {
    auto* r = static_cast<OFFINF_KX*>(record);
    if (!m_treeForLabels || !node) return;
    const CCKXState& state = m_treeForLabels->context().sameCodeKX;
    auto call = state.callRecords.find(r);
    if (call != state.callRecords.end()) {
        // A call of the pass: it moves as the code at its old offset moves,
        // the call's own start counting as inside the replaced code.
        auto& tree = static_cast<OTCCUdTreeKX&>(*m_treeForLabels);
        OTTablePos sub(node.as<OTURUdTreeSymNode>()->subNode);
        const uint32_t oldOffset = call->second->cmn_change->chg_ob_off + 2;
        int32_t direction = 0;
        uint32_t magnitude = 0;
        // Must come before the shift is asked for, as it changes how the end of an edit is counted
        // there.
        setInclusiveEnd(tree);
        tree.shiftAtOffset(sub, direction, magnitude, oldOffset);
        sub = OTTablePos(node.as<OTURUdTreeSymNode>()->subNode);
        // If an earlier call in the piece turned 30 bytes into 10, a BSR with the old offset 0x202
        // moves down by 20 to 0x1EE.
        const uint32_t newOffset = direction < 0 ? oldOffset - magnitude : oldOffset + magnitude;
        r->secoffset = newOffset - base;
        updateJsrDepOnCC(tree, r, newOffset, base, oldOffset, sub);
        return;
    }
    m_treeForLabels->walkNodes(node, r, base);
}

void OTCCUdSecPhaseKX::setInclusiveEnd(OTCCUdTreeKX& tree) { tree.setInclusiveEnd(); }

// Sets a call's new place and writes its BSR displacement, with both ends taken from the tree's
// new layout. Each failure returns before the call is entered in placedCalls, which completeMaster
// then reports.
void OTCCUdSecPhaseKX::updateJsrDepOnCC(OTCCUdTreeKX& tree, OFFINF_KX* record, uint32_t newOffset, uint32_t base,
                                        uint32_t /*oldOffset*/, OTTablePos sub) {
    if (!(record->off_inst_kind & INST_JSR) || !record->off_infptr) return;
    auto* j = static_cast<JSRINF*>(record->off_infptr);
    j->jsr_secoffset = newOffset - base;
    CCKXState& state = tree.context().sameCodeKX;
    auto call = state.callRecords.find(record);
    if (call == state.callRecords.end()) return;
    COMCODE* c = call->second;
    if (!j->jsr_symtbl_posp) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    // An occurrence in another module names a reference; the node in the tree belongs to the
    // definition.
    const CMPosition target = oc_definitionOf(j->jsr_symtbl_posp);
    const OBSymbol* ts = SYM_AT(target);
    if (!ts || !ts->m_piece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    const OTURUdTreeSymNode* master = nodeOf(state, ts->m_piece.get(), target);
    const OTUdTreeSubNode* from = sub.as<OTUdTreeSubNode>();
    if (!master || !from || !from->piece->m_object) {
        oc_internal("8546", kSource, __LINE__, "Master code is not at its place", "OTCCUdSecPhaseKX::updateJsrDepOnCC");
        return;
    }
    const OTUdTreeSubNode* to = master->subNode;
    OTTablePos toPos(const_cast<OTUdTreeSubNode*>(to));
    const uint32_t targetAddress =
        toTwinAddress(tree, to->secNode->newAddress + to->newOffset + master->newOffset, toPos);
    const uint32_t sourceAddress = toTwinAddress(tree, from->secNode->newAddress + from->newOffset + newOffset, sub);
    // The first phase must have left the call where the record says.
    uint8_t now[kCallSize] = {};
    // The call begins one word before its BSR. The comparison has to come before the patch, while
    // the bytes still equal the filed ones with displacement 0.
    from->piece->m_object->getAt(newOffset - 2, now, kCallSize);
    if (std::memcmp(now, c->cmn_change->chg_code, kCallSize) != 0) {
        oc_internal("8546", kSource, __LINE__, "Call sequence is not at its place", "OTCCUdSecPhaseKX::updateJsrDepOnCC");
        return;
    }
    int32_t d = 0;
    // The reach was only estimated when the master was placed; this checks the final distance.
    if (!cc_bsrDisplacement(targetAddress, sourceAddress, d)) {
        oc_internal("8152", kSource, __LINE__, "This lDisp Limit Over <MIN_DISP12 || >MAX_DISP12",
                    "OTCCUdSecPhaseKX::updateJsrDepOnCC");
        return;
    }
    // If the record already has this displacement, neither the code nor the record is written.
    // Otherwise the three copies in the record are kept equal.
    if (d != j->jsr_disp) {
        uint8_t b[2];
        from->piece->m_object->getAt(newOffset, b, 2);
        cc_patchBsr(b, d, little(tree.context()));
        from->piece->m_object->setAt(newOffset, b, 2);
        j->jsr_disp = j->jsr_dispc = j->jsr_chdisp = static_cast<int16_t>(d);
    }
    // Last, so that only calls whose code and record are complete count as placed.
    state.placedCalls[c] = record;
}

// Moves one relocation with its code. A result of -1 says that its code was replaced and it has to
// go; 1 keeps it. The fate is settled before the list is written, so a dropped one is left
// unchanged.
int OTCCUdSecPhaseKX::updateOBRelocationDepOnOpt3(OTUdTree& tree, OTTablePos& sub, uint32_t index) {
    OBRelocationList* list = m_relocations;
    if (!list || !sub) return 1;
    const uint32_t offset = list->get(index).offset();
    uint32_t moved = offset;
    if (static_cast<OTCCUdTree&>(tree).relocationFate(sub, offset, 0, moved) < 0) return -1;
    list->setOffset(index, moved);
    const uint32_t top = list->getInstructionTop(index);
    // The instruction moves as far as its field: from 0x112 to 0x102 takes a start of 0x110 to
    // 0x100. The unsigned difference wraps, and adding it wraps back to the right value.
    if (top != OBRelocationList::NO_INSTRUCTION_TOP) list->setInstructionTop(index, top + (moved - offset));
    return 1;
}

// Picks the family from the CPU bits and runs its optimizer between the making and the release of
// the utility object. Without a model or a CPU mode there is nothing to do.
void cc_main(const OTPassContext& cx) {
    OBLinkModel* m = cx.tables.m_model;
    if (!m) return;
    uint32_t cpu = cx.globals.m_cpuMode;
    if (!cpu) return;
    if (!(cpu & 0x60)) {
        if (!vnFamily(cpu)) {
            // A PQ or WZ link asks for this work only when it names the
            // pass; the default item set keeps its code.
            const CDOptimizeCommand* optimize = cd_optimizeCommand();
            // A KX link never gets here and a VN link is held back by nothing; this test concerns
            // the 0x1000 and 0x18000 bits alone.
            if ((cpu & (0x1000 | 0x18000)) && !(optimize && (optimize->m_named & 0x40))) return;
            if (cpu & 0x18000) {
                if (trace(9999)) ex_dump_OptTables(cx);
                OTUtility::getInstanceWZ(cx);
                {
                    OTCCOptWZ optimizer(cx);
                    optimizer.run();
                }
                OTUtility::release(cx);
                if (trace(9998)) ex_dump_OptTables(cx);
                return;
            }
        }
        // VN and PQ links share the VN objects of the pass.
        if (trace(9999)) ex_dump_OptTables(cx);
        OTUtility::getInstanceVN(cx);
        {
            OTCCOptVN optimizer(cx);
            optimizer.run();
        }
        OTUtility::release(cx);
        if (trace(9998)) ex_dump_OptTables(cx);
        return;
    }
    if (trace(9999)) ex_dump_OptTables(cx);
    // The utility object must exist before the optimizer runs, since sameData, functionAt and
    // movableBlock ask for it. The inner block ends the optimizer's life before the object is
    // released.
    OTUtility::getInstanceKX(cx);
    {
        OTCCOptKX optimizer(cx);
        optimizer.optimize();
    }
    OTUtility::release(cx);
    if (trace(9998)) ex_dump_OptTables(cx);
}

