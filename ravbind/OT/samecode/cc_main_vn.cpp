/*
 * Finds stretches of movable VN instructions that occur more than once, puts one copy followed by
 * a return at the end of a piece, and replaces the occurrences by calls of it. OTCCOptVN::run
 * drives the pass through the update frame: its optimizer step calls decideVN, which searches,
 * picks a place for the masters and files change records in the tree without writing code. The
 * frame then lays the code out, and OTCCUdSecPhaseVN asks the pass where the relocations it made
 * belong. Only then can finish read the new offsets and complete the symbols and call records. The
 * steps share CCState (masters and occurrences) and CCVNState (change records, own relocations,
 * calls and master nodes), so both must live until the messages are out.
 */
#include "OT/samecode/cc_main_vn.h"
#include "OT/samecode/cc_compare.h"
#include "OT/samecode/cc_vn_state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "CD/cd_executor.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_check.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/iop/oc_sni.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_udphase_vn.h"
#include "OT/update/ot_util.h"

namespace {

const char kSource[] = "OT/cc_main";

bool trace(uint32_t n) { return cd_checkItem("OPT_SAME_CODE", n) != 0; }
unsigned long p32(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p) & 0xFFFFFFFFu); }

// Group and number both stay 0 for a piece without an owner section, so such pieces compare equal
// to one another in fits. The callee takes the number before the group, the reverse of this
// function's order.
void overlayOf(const OCLinkTables& tables, CMPosition piecePos, uint32_t& group, uint32_t& number) {
    group = number = 0;
    const OBSectionSub* piece = piecePos ? SUB_AT(piecePos) : nullptr;
    if (piece && piece->m_owner) oc_getOverLay_2(tables, piece->m_owner, &number, &group);
}

// c's range against the base's in one piece: its start inside the base's
// [start, start + L), or its end inside (start, start + L].
bool overlapsBase(const CC_SRCHBLK* base, const CC_SRCHBLK* c, uint32_t L) {
    if (c->sub_pos != base->sub_pos) return false;
    // The sums are 64-bit so that an end near the top of the range cannot wrap. With the base at
    // 0x100 and L = 0x20, a block at 0xF0 ends at 0x110 and overlaps, while blocks at 0xE0 and
    // 0x120 only touch the base and pass.
    const uint64_t b = base->offset, s = c->offset, e = uint64_t(c->offset) + L;
    return (s >= b && s < b + L) || (e > b && e <= b + L);
}

void traceMatch(const char* what, const CC_SRCHBLK* block, uint32_t length) {
    if (!trace(4)) return;
    printf("%s  match{unit=0x%08lx,subno=0x%08lx,", what, p32(block->objfil_pos), p32(block->sub_pos));
    printf("offset=%08x,size=%08x(%08x)}\n", unsigned(block->offset), unsigned(length), unsigned(block->size));
}

// The first record of the unit in the piece's chain wins; null means that the unit has no record
// there, which cc_cdchg_makeoff_vn treats as an error.
SCT_SUB_OPT* recordOf(CMPosition unit, CMPosition piecePos) {
    const OBSectionSub* piece = piecePos ? SUB_AT(piecePos) : nullptr;
    for (SCT_SUB_OPT* r = oc_subOptHead(piece); r; r = r->sub_opt_nexttblp) {
        oc_poll();
        if (r->sub_opt_objfil_posp == unit) return r;
    }
    return nullptr;
}

}  // namespace

// Cuts a length down to whole instructions by walking from the start and returning the last
// boundary reached. Two blocks can agree in bytes up to the middle of an instruction, and a master
// must not end there. With 4-byte instructions and a length of 10, the walk stops at 8.
uint32_t cc_blk_cmdszchk_vn(const OCLinkTables& tables, const uint8_t* buffer, uint32_t length, CMPosition) {
    if (!buffer) {
        oc_internal("8512", kSource, __LINE__, "buf is NULL", "cc_blk_cmdszchk_vn");
        return 0;
    }
    uint32_t pos = 0, rest = length;
    while (pos < length) {
        oc_poll();
        uint16_t n = oc_inst_size(tables, buffer + pos, rest, 0);
        if (n == 0xFFFF || n < 2 || n > rest) {
            // With fewer than 14 bytes left, a failed decode counts as an instruction cut off by
            // the end of the length and is no error. With 14 or more it is reported, but the
            // boundary reached so far is returned in both cases.
            if (rest < 14) return pos;
            oc_internal("8513", kSource, __LINE__, "cmdsize Less Than 2, OBJECT is not Correct", "cc_blk_cmdszchk_vn");
            return pos;
        }
        pos += n;
        rest -= n;
    }
    return pos;
}

namespace {
// The VN family description of the comparison: the master stays in the
// piece that holds most occurrences, chosen once they are all known.
class CCCompareVN : public CCCompare {
public:
    explicit CCCompareVN(const OTPassContext& cx) : CCCompare(cx, cc_rules_vn) {}

protected:
    // Takes the base's byte copy, overlay and SUBINF_FSYMBOL bit once. fits compares candidates
    // against these saved values, so this has to succeed before any candidate is looked at.
    bool prepareBase(CC_SRCHBLK* base) override {
        if (!base->sub_pos || !base->owner) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return false;
        }
        fillCopy(base, CC_SRCH_BASE);
        overlayOf(m_cx.tables, base->sub_pos, m_group, m_number);
        m_fsymbol = base->owner->sub_opt_inf & SUBINF_FSYMBOL;
        return true;
    }
    // fits reads the candidate's record without a test of its own, so a candidate lacking a piece
    // or a record has to be turned away here.
    Admit admit(const CC_SRCHBLK*, const CC_SRCHBLK* c, const MSTCODE*, uint32_t) override {
        if (c->sub_pos && c->owner) return Admit::Take;
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return Admit::Stop;
    }
    bool fits(const CC_SRCHBLK* base, const CC_SRCHBLK* c, uint32_t length) override {
        const CCState& st = m_cx.sameCode;
        uint32_t g = 0, n = 0;
        overlayOf(m_cx.tables, c->sub_pos, g, n);
        // Both sizes are tested before the memcmp, which would otherwise read past the end of a
        // copy. Overlapping ranges are refused because the same bytes cannot be replaced by two
        // calls. The overlay and the SUBINF_FSYMBOL bit must match the base's as well.
        return st.cc_next_size >= length && st.cc_base_size >= length && !overlapsBase(base, c, length) &&
               std::memcmp(st.cc_base_buffptr, st.cc_next_buffptr, length) == 0 &&
               (c->owner->sub_opt_inf & SUBINF_FSYMBOL) == m_fsymbol && g == m_group && n == m_number;
    }
    uint32_t cutToInstructions(const uint8_t* code, uint32_t length, const CC_SRCHBLK* c) override {
        return cc_blk_cmdszchk_vn(m_cx.tables, code, length, c->objfil_pos);
    }
    // The two blocks are ignored: the master starts without a piece, and cc_newinf_mkcced_vn sets
    // mst_sctsub_pos later from the list of occurrences.
    MSTCODE* placeMaster(CC_SRCHBLK*, CC_SRCHBLK*, uint32_t length) override { return cc_new_mstcode(m_cx, length); }
    void keptBase(MSTCODE*, CC_SRCHBLK* base, COMCODE*, uint32_t length) override {
        traceMatch("CC MAST:", base, length);
    }
    void keptCandidate(MSTCODE*, CC_SRCHBLK* c, COMCODE*, uint32_t length) override {
        traceMatch("CC NEXT:", c, length);
    }
    void adoptBase(MSTCODE* master) override { cc_newinf_mkcced_vn(master); }

private:
    uint8_t m_fsymbol = 0;
    uint32_t m_group = 0, m_number = 0;
};
}  // namespace

void cc_cmp_objcd_vn(const OTPassContext& cx, CC_SRCHBLK* base) {
    if (!base) return;
    CCCompareVN family(cx);
    family.compareChain(base);
}

// Gives a master its piece and its own relocation table, both taken from one winning occurrence.
// It needs the finished occurrence list, because the choice rests on how many occurrences each
// piece holds.
void cc_newinf_mkcced_vn(MSTCODE* m) {
    if (!m) {
        oc_internal("8505", kSource, __LINE__, "masterp(MSTCODE TBL PTR) is NULL", "cc_newinf_mkcced_vn");
        return;
    }
    if (!m->mst_cmntblp) {
        oc_internal("8505", kSource, __LINE__, "mst_cmntblp(COMMON CODE TBL PTR) is NULL", "cc_newinf_mkcced_vn");
        return;
    }
    const COMCODE* winner = nullptr;
    uint32_t best = 0;
    // Each occurrence counts itself and the later ones in its piece, so the first one of a piece
    // sees the full number. For pieces A B A B B the counts begin with A = 2 and B = 3, and B
    // wins. The strict comparison keeps the earlier piece on a tie, and a list that is not empty
    // yields a winner because a count is at least 1.
    for (const COMCODE* o = m->mst_cmntblp; o; o = o->cmn_nextp) {
        oc_poll();
        uint32_t count = 0;
        for (const COMCODE* q = o; q; q = q->cmn_nextp)
            if (q->cmn_subtblno == o->cmn_subtblno) ++count;
        if (count > best) {
            best = count;
            winner = o;
        }
    }
    m->mst_sctsub_pos = winner->cmn_subtblno;
    if (!m->mst_sctsub_pos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    // The unit is taken from the last record of the chain, the one nearest the piece's end where
    // the master will go. decideVN overwrites it with the receiving record's unit once it accepts
    // the master.
    const SCT_SUB_OPT* last = nullptr;
    for (const SCT_SUB_OPT* r = oc_subOptHead(SUB_AT(m->mst_sctsub_pos)); r; r = r->sub_opt_nexttblp) {
        oc_poll();
        last = r;
    }
    if (last) m->mst_objfil_pos = last->sub_opt_objfil_posp;
    m->mst_rlstblp = nullptr;
    const CC_SETRLS* table = winner->cmn_rlstblp;
    // Counts the leading entries that lie inside the common code, which relies on the table being
    // in ascending offset order. Offsets 2, 8 and 20 with a code size of 12 give k = 2. The
    // winner's block may be longer than the code finally shared, hence the cut.
    uint32_t k = 0;
    while (table && k < table->count && table->entries[k].offset < m->mst_codsize) ++k;
    if (!k) return;
    // A copy of the winner's relocations within the common code.
    auto* copy = oc_make<CC_SETRLS>();
    if (!copy) return;
    // The entries need memory of their own: cc_free_masters releases the master's table and the
    // occurrence's table separately, so sharing them would free the same block twice.
    copy->entries = static_cast<CC_SETRLS_ENTRY*>(oc_maketbl(k * sizeof(CC_SETRLS_ENTRY), 1));
    if (!copy->entries) {
        std::free(copy);
        return;
    }
    std::memcpy(copy->entries, table->entries, k * sizeof(CC_SETRLS_ENTRY));
    copy->count = copy->capacity = k;
    m->mst_rlstblp = copy;
}

// Moves a symbol's reference count by one, up for mode 1 and down for any other mode, together
// with the access counters named in the relocation's rel_opt_accinf. Without a relocation record
// nothing is counted, not even the plain reference.
void cc_symref_incdec_vn(CMPosition s, uint16_t mode, const REL_OPT* ro) {
    if (!s || !ro) return;
    const OBSymbol* symbol = OBSymbolList::at(s);
    if (!symbol || oc_CheckSymbol(symbol, 15)) return;
    SYM_OPT* o = oc_findSymOpt(symbol);
    if (!o) return;
    const int d = mode == 1 ? 1 : -1;
    auto step = [d](uint32_t& count) { count = static_cast<uint32_t>(static_cast<int64_t>(count) + d); };
    // SYM_FUNCTION decides what persymp points to, a PFUNC_OPT or a PVARI_OPT, so the bit has to
    // be tested before the cast.
    if (o->sym_opt_attr & SYM_FUNCTION) {
        if ((ro->rel_opt_accinf & REL_CALL_CNT) && o->persymp) step(static_cast<PFUNC_OPT*>(o->persymp)->call_cnt);
    } else if (auto* v = static_cast<PVARI_OPT*>(o->persymp)) {
        if (ro->rel_opt_accinf & ABS8_CNT) step(v->abs8_cnt);
        if (ro->rel_opt_accinf & SABS_CNT) step(v->sabs_cnt);
    }
    step(o->ref_cnt);
}

// The masters of a VN or WZ run and their occurrences, each with a
// relocation table of its own, go when the run ends.
void cc_free_masters(CCState& st) {
    for (MSTCODE* m = st.mstHead; m;) {
        MSTCODE* next = m->mst_nextp;
        for (COMCODE* o = m->mst_cmntblp; o;) {
            // The link is read before the occurrence is freed, as with the master's link above.
            // The change records that cmn_change and mst_change point to are not freed here; run
            // frees them from its own list.
            COMCODE* n = o->cmn_nextp;
            cc_free_setrls(o->cmn_rlstblp);
            std::free(o);
            o = n;
        }
        cc_free_setrls(m->mst_rlstblp);
        std::free(m->mst_objbufptr);
        std::free(m);
        m = next;
    }
    st.mstHead = st.mstTail = nullptr;
}

// Returns a new, unchained record that the caller owns, or null when the relocation has no
// constant. The copy still names the source relocation; makeLconst sets lc_relpos and chains it.
LCONST* cc_copy_lconst(const OTPassContext& cx, const MSTCODE* m, OCRelPos r) {
    if (!m) {
        oc_internal("8517", kSource, __LINE__, "MSTCODE Table Pointer is NULL", "cc_copy_lconst");
        return nullptr;
    }
    const CC_SETRLS* t = m->mst_rlstblp;
    bool mine = false;
    for (uint32_t k = 0; t && k < t->count && !mine; ++k) mine = t->entries[k].rel == r;
    if (r == OC_NOREL) return nullptr;
    // A relocation that is none of the master's would leave its copy without
    // the constant that keeps its addend right.
    if (!mine) {
        oc_internal("8547", kSource, __LINE__, "MSTCODE table is not correct ", "cc_copy_lconst");
        return nullptr;
    }
    const LCONST* source = oc_search_lconst(cx, r);
    if (!source) return nullptr;
    auto* copy = oc_make<LCONST>();
    if (!copy) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    *copy = *source;
    // The copy starts with LC_RESET off and without a successor; keeping lc_next would tie it into
    // the source's chain.
    copy->lc_flg &= static_cast<uint8_t>(~LC_RESET);
    copy->lc_next = nullptr;
    // The copy is placed in the master's piece and its receiving object piece, so decideVN must
    // have set mst_owner before makeFunction leads here.
    copy->lc_secsub_posp = m->mst_sctsub_pos;
    copy->lc_obsecsub_posp = m->mst_owner ? m->mst_owner->sub_opt_obobsub_posp : nullptr;
    return copy;
}

// Builds the offset record of a placed call and also counts the call as a reference to the
// master's symbol. It is therefore meant to run once per call, which finish does after the layout
// is known.
OFFINF_VN* cc_cdchg_makeoff_vn(const OTPassContext& cx, const COMCODE* o, uint32_t offset, OCRelPos r) {
    if (!o) {
        oc_internal("8522", kSource, __LINE__, "COMCODE TBL PTR is NULL", "cc_cdchg_makeoff_vn");
        return nullptr;
    }
    if (r == OC_NOREL) {
        oc_internal("8522", kSource, __LINE__, "RELINF TBL PTR is NULL", "cc_cdchg_makeoff_vn");
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return nullptr;
    }
    OBRelocationList* list = cx.tables.m_relocations;
    const REL_OPT* ro = list ? oc_getRelOpt(*list, r) : nullptr;
    cc_symref_incdec_vn(o->cmn_sym_pos, 1, ro);
    const OBSymbol* symbol = o->cmn_sym_pos ? OBSymbolList::at(o->cmn_sym_pos) : nullptr;
    // Such a symbol links to a second one through m_link, and the call counts as a reference to
    // both.
    if (symbol && oc_CheckSymbol(symbol, 0x100)) {
        CMPosition second = symbol->m_link.get();
        if (!second) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return nullptr;
        }
        cc_symref_incdec_vn(second, 1, ro);
    }
    auto* rec = oc_make<OFFINF_VN>();
    if (!rec) return nullptr;
    rec->objfil_posp = o->cmn_unitno;
    const SCT_SUB_OPT* s = recordOf(o->cmn_unitno, o->cmn_subtblno);
    rec->obsecsub_posp = s ? s->sub_opt_obobsub_posp : nullptr;
    rec->secsub_posp = o->cmn_subtblno;
    if (!rec->objfil_posp || !s || !s->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        std::free(rec);
        return nullptr;
    }
    const auto* objectPiece =
        rec->obsecsub_posp ? static_cast<const OBObjectSectionSub*>(rec->obsecsub_posp->m_data) : nullptr;
    // The offset comes in relative to the section piece, but the record wants it relative to the
    // unit's object piece. A call at 0x240 in a unit whose object piece starts at 0x200 is
    // recorded at 0x40.
    rec->secoffset = offset - (objectPiece ? objectPiece->m_offset : 0);
    rec->reltblp_posp = r;
    const bool wide = (oc_cpumod(cx) & CPUMOD_VNQ) && (oc_cpumod(cx) & CPUMOD_MAXIMUM);
    rec->off_bra_kind = rec->off_bra_kindc = wide ? 0x4220 : 0x220;
    return rec;
}

// --- Search blocks of VN code.

namespace {
// This is an operation number as the decoder returns it in psd_op, not the instruction's code
// bytes.
constexpr uint16_t kOpRts = 70;
// Caps the size of a search block, and with it the bytes compared at one go. A 2000-byte stretch
// is filed as 512-byte blocks until less than that remains.
constexpr uint32_t kVnBlockLimit = 512;

// Files the blocks of one stretch of movable code: one at every instruction
// boundary while SAMESize bytes remain.
void cutStretch(const OTPassContext& cx, CMPosition piecePos, SCT_SUB_OPT* record, const OBSectionSub* piece, uint32_t offset,
                const std::vector<uint8_t>& lengths) {
    CCState& st = cx.sameCode;
    // The cap is raised to the minimum size if that is larger, since blocks shorter than the
    // minimum could never qualify.
    const uint32_t limit = st.sameSize > kVnBlockLimit ? st.sameSize : kVnBlockLimit;
    uint32_t size = 0;
    for (uint8_t n : lengths) size += n;
    // Both start null for each stretch, so the blocks cut from it form one chain and are not mixed
    // with those of another stretch.
    CC_SRCHBLK* top = nullptr;
    CC_SRCHBLK* last = nullptr;
    // Each block runs from its boundary to the end of the stretch, up to the cap. With a minimum
    // of 30 and nine 4-byte instructions, blocks of 36 and 32 bytes are filed and the loop ends at
    // 28.
    for (size_t k = 0; size >= st.sameSize && k < lengths.size(); ++k) {
        oc_poll();
        if (!cc_file_srchblk(cx, piecePos, record, piece, offset, std::min(size, limit), top, last)) return;
        if (size == st.sameSize) break;
        offset += lengths[k];
        size -= lengths[k];
    }
}
}  // namespace

// Returns the instruction's length when it works the same inside a called function, and 0 when it
// must stay where it is or cannot be decoded. Callers therefore have to size a refused instruction
// separately.
uint16_t cc_movable_inst_vn(const OCLinkTables& tables, const uint8_t* code, uint32_t available) {
    EA_TBL_VN ea[2] = {};
    PSDTBL t{};
    t.psd_eatbl[0] = &ea[0];
    t.psd_eatbl[1] = &ea[1];
    const uint16_t n = oc_obtopse_vn(tables, available, code, &t);
    if (n == 0xFFFF || n < 2 || n > available) return 0;
    // Control goes elsewhere, or the code depends on where it stands.
    const uint16_t op = t.psd_op;
    if ((op >= VNOP_BRA && op <= VNOP_BLE) || op == VNOP_BSR || op == VNOP_JMP || op == VNOP_JSR || op == kOpRts)
        return 0;
    for (uint32_t i = 0; i < t.psd_eacnt && i < 2; ++i) {
        const EA_TBL_VN& e = ea[i];
        if (e.ea_type & (VNEA_PCREL | VNEA_RLIST)) return 0;
        // In a called function the stack holds the return address on top.
        const uint16_t registerKinds = VNEA_REG | VNEA_IND | VNEA_PREDEC | VNEA_POSTINC | VNEA_DISP | VNEA_MEMIND;
        // Only the low three bits of the register number are compared, so 7 and 15 are refused
        // alike. The code would find the return address of the call in the way of its stack
        // accesses.
        if ((e.ea_type & registerKinds) && (e.ea_reg & 7) == 7) return 0;
    }
    return n;
}

// Finds the start of the instruction that contains a given byte by walking from the beginning of
// the code. With lengths 2, 4 and 6, a field at offset 4 gives top = 2. When it returns false, for
// a field past the end or code that cannot be sized, top is left untouched.
bool cc_inst_top_vn(const OCLinkTables& tables, const uint8_t* code, uint32_t size, uint32_t fieldOffset,
                    uint32_t& top) {
    for (uint32_t pos = 0; pos < size;) {
        oc_poll();
        const uint16_t n = oc_inst_size(tables, code + pos, size - pos, 0);
        if (n == 0xFFFF || n < 2 || n > size - pos) return false;
        if (fieldOffset < pos + n) {
            top = pos;
            return fieldOffset >= pos;
        }
        pos += n;
    }
    return false;
}

void cc_make_srchblk_vn(const OTPassContext& cx, CMPosition piecePos, SCT_SUB_OPT* record, uint32_t start, uint32_t end) {
    if (!record->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    const OBSectionSub* piece = piecePos ? SUB_AT(piecePos) : nullptr;
    if (!piece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    const OBObjectSectionSub* o = cc_objectPieceOf(record);
    if (!o || !piece->m_object || end <= start) return;
    // The range arrives relative to the unit's object piece, while blocks are filed with offsets
    // in the section piece. A start of 0x10 in an object piece at 0x200 gives 0x210.
    const uint32_t from = start + o->m_offset;
    // The range is cut to the bytes the piece's object really holds, and a start beyond its end
    // leaves a size of 0 instead of a wrapped difference.
    const uint32_t have = piece->m_object->getSize() > from ? piece->m_object->getSize() - from : 0;
    const uint32_t size = std::min(end - start, have);
    std::vector<uint8_t> code(size);
    if (size) piece->m_object->getAt(from, code.data(), size);
    // Stretches of movable instructions, cut apart by the others.
    std::vector<uint8_t> lengths;
    uint32_t stretch = from;
    for (uint32_t pos = 0; pos < size;) {
        oc_poll();
        const uint16_t n = cc_movable_inst_vn(cx.tables, code.data() + pos, size - pos);
        if (n) {
            lengths.push_back(static_cast<uint8_t>(n));
            pos += n;
            continue;
        }
        // The stretch collected so far is filed before the unmovable instruction is sized, so it
        // is kept even if the walk has to give up on the next step.
        cutStretch(cx, piecePos, record, piece, stretch, lengths);
        lengths.clear();
        const uint16_t skip = oc_inst_size(cx.tables, code.data() + pos, size - pos, 0);
        // Code the codec cannot size ends the range.
        if (skip == 0xFFFF || skip < 2 || skip > size - pos) return;
        pos += skip;
        // The next stretch begins behind the unmovable instruction, so no block ever spans one.
        stretch = from + pos;
    }
    // A stretch that runs up to the end of the range meets no instruction that would cut it, so it
    // is filed here.
    cutStretch(cx, piecePos, record, piece, stretch, lengths);
}

// --- The call that replaces an occurrence.

CCCallVN cc_call_form_vn(uint32_t cpu) {
    // Both mode bits, 0x800 and 0x400, are needed for the 6-byte form; otherwise the call takes 4
    // bytes. field is where the address relocation goes inside the instruction, and the address
    // bytes stay zero for it to fill.
    CCCallVN f{};
    if ((cpu & 0x800) && (cpu & 0x400)) {
        const uint8_t code[6] = {0x5D, 0x08, 0, 0, 0, 0};
        std::memcpy(f.code, code, 6);
        f.size = 6;
        f.field = 2;
    } else {
        f.code[0] = 0x5E;
        f.size = 4;
        f.field = (cpu & 0x3) ? 2 : 1;
    }
    return f;
}

// The master uses no stack of its own, as cc_movable_inst_vn refuses code that works on register
// 7, so its stack size is just the return address: 4 or 2 bytes by CPU mode.
uint32_t cc_master_stack_vn(uint32_t cpu) { return (cpu & 0x700) ? 4 : 2; }

// --- The optimizer.

namespace {

// An empty result means that the update tree does not hold the piece. decideVN then gives the
// master up, because neither a master nor a call could be placed there.
OTTablePos subNodeOf(OTUdTreeVN& tree, CMPosition piecePos) {
    const OBSectionSub* piece = piecePos ? SUB_AT(piecePos) : nullptr;
    OTTablePos sec = piece ? tree.findSectionNode(piece->m_owner) : OTTablePos();
    return sec ? tree.findSubNode(sec.as<OTUdTreeSecNode>(), piece) : OTTablePos();
}

// The function of an occurrence's unit that holds all of its code, or null.
CMPosition functionHolding(const OTPassContext& cx, const COMCODE* c, uint32_t length) {
    OTUtility* u = OTUtility::instance(cx);
    CMPosition f = u ? u->findSymbolAtOffset(c->cmn_subtblno, c->cmn_unitno, c->cmn_secoffset) : nullptr;
    const OBSymbol* s = f ? OBSymbolList::at(f) : nullptr;
    const SYM_OPT* o = s ? oc_findSymOpt(s) : nullptr;
    if (!o || !(o->sym_opt_attr & SYM_FUNCTION)) return nullptr;
    // The whole occurrence must end within the function, not just start there. In a function at
    // 0x100 of size 0x40, 16 bytes at 0x130 end exactly at 0x140 and pass, while 18 bytes do not.
    if (uint64_t(c->cmn_secoffset) + length > uint64_t(s->m_value) + s->m_size) return nullptr;
    return f;
}

// A copy of a relocation of the common code for the master: its terms at
// offset of the piece, and its optimizer record's words.
OCRelPos copyRelocation(const OTPassContext& cx, OBRelocationList* list, OCRelPos source, CMPosition module,
                        CMPosition piecePos, uint32_t offset) {
    if (!list || source == OC_NOREL) {
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return OC_NOREL;
    }
    const OBRelocation rel = list->get(oc_relIndex(cx, source));
    std::vector<OBRelocationTerm> terms;
    for (uint32_t t = 0; t < rel.termCount(); ++t) terms.push_back(rel.term(t));
    // The terms and the optimizer words are copied out first, so nothing here depends on data
    // inside the list while oc_make_reltbl adds to it.
    REL_OPT words{};
    const bool hasWords = oc_getRelOpt(*list, source) != nullptr;
    if (hasWords) words = *oc_getRelOpt(*list, source);
    if (terms.empty()) return OC_NOREL;
    OCRelPos made = oc_make_reltbl(cx, module, piecePos, offset, terms.data(), static_cast<uint32_t>(terms.size()), 1);
    if (made == OC_NOREL) {
        oc_internal("8541", kSource, __LINE__, "New OBRelocation can not Added", "cc_make_setrls");
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return OC_NOREL;
    }
    REL_OPT* ro = oc_getRelOpt(*list, made);
    if (ro) {
        // The words are copied before the links are cleared; the other way round, the new
        // relocation would point at the source's shared constant again. The 0x20 bit makes the
        // section phase ask the pass about this relocation.
        if (hasWords) *ro = words;
        ro->rel_srchtbl_posp = 0;
        ro->rel_opt_sconstptr = nullptr;
        ro->rel_opt_accinf |= 0x20;
    }
    // The master's code refers to each symbol once more.
    for (const OBRelocationTerm& t : terms)
        if (t.m_symbol) cc_symref_incdec_vn(oc_definitionOf(t.m_symbol), 1, ro);
    return made;
}

// The pass as the update frame's optimizer.
class OTCCOptStepVN : public OTOpt {
public:
    explicit OTCCOptStepVN(OTCCOptVN* pass) : m_pass(pass) {}
    void optimize(OTUdTree& tree) override { m_pass->decideVN(static_cast<OTUdTreeVN&>(tree)); }

private:
    OTCCOptVN* m_pass;
};

// The section phase of the pass: the relocations it made take the place of
// the code that holds them; one that goes with replaced code takes its
// references with it.
class OTCCUdSecPhaseVN : public OTUdSecPhaseVN {
public:
    OTCCUdSecPhaseVN(OTUdSecPhaseUtilityVN* utility, OTUdTreeVN* tree, OTCCOptVN* pass)
        : OTUdSecPhaseVN(utility, tree), m_pass(pass) {}
    int updateOBRelocationDepOnOpt3(OTUdTree& tree, OTTablePos& sub, uint32_t index) override {
        OBRelocationList* list = m_pass->m_cx.tables.m_relocations;
        if (!list) return -1;
        uint32_t to = 0;
        // 1 means that the relocation belongs to the pass and has a new place, and -1 that it
        // belongs to the pass but its record was not placed, so it goes. Any other answer leaves
        // it to the frame's own rule.
        const int own = m_pass->placeOwnRelocation(oc_relPosAt(list, index), to);
        if (own == 1) {
            const uint32_t offset = list->get(index).offset();
            // The old instruction top is read first and then moved by the same distance as the
            // field. Moving back works too, because the unsigned difference wraps and the sum
            // wraps back: offset 0x102, top 0x100 and new offset 0xF2 give top 0xF0.
            const uint32_t top = list->getInstructionTop(index);
            list->setOffset(index, to);
            if (top != OBRelocationList::NO_INSTRUCTION_TOP) list->setInstructionTop(index, top + (to - offset));
            return 1;
        }
        if (own == -1) return -1;
        return OTUdSecPhaseVN::updateOBRelocationDepOnOpt3(tree, sub, index);
    }
    // A relocation that goes takes its references with it: one of every
    // symbol it names, and its access or call of the first.
    void updateOBRelocationDepOnOpt2(uint32_t index, int decision) override {
        OBRelocationList* list = m_pass->m_cx.tables.m_relocations;
        if (!list || decision != -1) return;
        const OBRelocation rel = list->get(index);
        const auto* ro = static_cast<const REL_OPT*>(list->getOptimizeInfo(index));
        // Stays true until a term whose symbol has an optimizer record is met. Later terms give up
        // only their plain reference, since the access bits describe the relocation once and not
        // once per term.
        bool first = true;
        for (uint32_t t = 0; t < rel.termCount(); ++t) {
            const CMPosition s = rel.term(t).m_symbol;
            SYM_OPT* o = s ? oc_findSymOpt(OBSymbolList::at(oc_definitionOf(s))) : nullptr;
            if (!o) continue;
            if (o->ref_cnt) --o->ref_cnt;
            if (!first) continue;
            first = false;
            if (!ro) {
                oc_internal("8151", kSource, __LINE__, "Parameter Error(REL_OPT pointer is NULL)",
                            "updateOBRelocationDepOnOpt2()");
                return;
            }
            // These counters stop at zero rather than wrapping to a huge count.
            auto less = [](uint32_t& count) {
                if (count) --count;
            };
            if (o->sym_opt_attr & SYM_FUNCTION) {
                if ((ro->rel_opt_accinf & REL_CALL_CNT) && o->persymp) less(static_cast<PFUNC_OPT*>(o->persymp)->call_cnt);
            } else if (auto* v = static_cast<PVARI_OPT*>(o->persymp)) {
                if (ro->rel_opt_accinf & ABS8_CNT) less(v->abs8_cnt);
                if (ro->rel_opt_accinf & SABS_CNT) less(v->sabs_cnt);
            }
        }
    }

private:
    OTCCOptVN* m_pass;
};
}  // namespace

// Answers for a relocation made by the pass: 1 with its new offset, -1 when its change record has
// no place in the new layout, and -2 when the pass did not make it or no tree is active. The new
// offset is the record's start plus the field, so a record at 0x300 with field 2 gives 0x302.
int OTCCOptVN::placeOwnRelocation(uint32_t relPos, uint32_t& newOffset) {
    auto it = m_cx.sameCodeVN.own.find(relPos);
    if (it == m_cx.sameCodeVN.own.end() || !m_tree) return -2;
    uint32_t start = 0;
    if (!m_tree->newOffsetOfRecord(OTTablePos(it->second.sub), it->second.record, start)) return -1;
    newOffset = start + it->second.field;
    return 1;
}

void OTCCOptVN::makeLconst(OCRelPos made, OCRelPos source) {
    LCONST* l = cc_copy_lconst(m_cx, m_current, source);
    if (!l) return;
    OBRelocationList* list = m_cx.tables.m_relocations;
    const OBRelocation rel = list->get(oc_relIndex(m_cx, made));
    // On the chain of the symbol that the source's constant hangs from.
    const CMPosition symbol = rel.termCount() ? rel.term(0).m_symbol : nullptr;
    if (!symbol) {
        std::free(l);
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    // The copy still carries the source's relocation position, so it is corrected before the
    // record is handed to the symbol's chain. Until that hand-over the record belongs to this
    // method, which is why the path without a symbol frees it.
    l->lc_relpos = made;
    // The source's constant tells of the change to the place they share.
    if (REL_OPT* ro = oc_getRelOpt(*list, made)) ro->rel_opt_accinf |= REL_LCONST_SHOWN;
    oc_newlconst_set(symbol, l);
}

void OTCCOptVN::makeSconst(OCRelPos made, OCRelPos source) {
    if (made == OC_NOREL || source == OC_NOREL) {
        oc_internal("8522", kSource, __LINE__, "Null Pointer", "(OTCCOpt::makeSconst)");
        return;
    }
    OBRelocationList* list = m_cx.tables.m_relocations;
    const REL_OPT* from = oc_getRelOpt(*list, source);
    REL_OPT* to = oc_getRelOpt(*list, made);
    auto* last = from ? static_cast<SCONST*>(from->rel_opt_sconstptr) : nullptr;
    if (!last || !to) return;
    const OBRelocation rel = list->get(oc_relIndex(m_cx, made));
    // The constant names one term by number, so the new relocation must have that term and a
    // symbol in it; otherwise no copy is made.
    if (last->sc_termno >= rel.termCount() || !rel.term(last->sc_termno).m_symbol) return;
    auto* c = oc_make<SCONST>();
    if (!c) return;
    // The copy names the same place: it goes into the chain of the piece
    // that holds that place, behind the source's.
    *c = *last;
    c->sc_next = nullptr;
    c->sc_relpos = made;
    SCONST* tail = last;
    while (tail->sc_next) {
        oc_poll();
        tail = tail->sc_next;
    }
    tail->sc_next = c;
    // copyRelocation cleared this pointer, so makeSconst has to run after it for the link to last.
    to->rel_opt_sconstptr = c;
}

// Searches first, then decides master by master. Whatever is rejected here is simply skipped with
// mst_made at 0, and its occurrences keep their code.
void OTCCOptVN::decideVN(OTUdTreeVN& tree) {
    m_tree = &tree;
    cc_clear_tables(m_cx);
    CCState& st = m_cx.sameCode;
    INOptGlobals& g = m_cx.globals;
    // Without a given minimum, stretches of 30 bytes and more are considered.
    st.sameSize = g.m_sameCodeMinimum ? g.m_sameCodeMinimum : 30;
    st.cc_same_section_only = 0;
    // The relocation caches are dropped both before and after the search, so neither the search
    // nor the editing below works with entries cached by an earlier step.
    oc_clearRelocationCaches(m_cx.tables);
    cc_make_hashtbl(m_cx);
    cc_search_phase(m_cx);
    cc_free_srchblks(m_cx);
    oc_clearRelocationCaches(m_cx.tables);
    for (m_current = st.mstHead; m_current; m_current = m_current->mst_nextp) {
        oc_poll();
        MSTCODE* m = m_current;
        if (m->mst_made || !cc_overlay_check(m_cx, m->mst_sctsub_pos, m->mst_cmntblp)) continue;
        // A piece whose end no unit's code reaches, or one the update does
        // not place, receives no master.
        const OBSectionSub* piece = m->mst_sctsub_pos ? SUB_AT(m->mst_sctsub_pos) : nullptr;
        SCT_SUB_OPT* owner = piece ? cc_receivingRecord(piece, false) : nullptr;
        if (!owner || !subNodeOf(tree, m->mst_sctsub_pos)) continue;
        // Every occurrence must lie inside a function of its unit.
        bool held = true;
        // One occurrence outside a function, or in a piece the tree does not hold, gives up the
        // whole master and not only that occurrence.
        for (const COMCODE* c = m->mst_cmntblp; c && held; c = c->cmn_nextp)
            held = functionHolding(m_cx, c, m->mst_codsize) && subNodeOf(tree, c->cmn_subtblno);
        if (!held) continue;
        m->mst_made = 1;
        m->mst_objfil_pos = owner->sub_opt_objfil_posp;
        m->mst_owner = owner;
        // This is only the old end of the piece, and several masters in one piece share it. finish
        // replaces it with the real offset.
        m->mst_secoffset = piece->m_size;
        makeFunctionSymbol();
        if (!m->mst_sym_pos) continue;
        // The order matters: makeFunctionCall does nothing unless makeFunction has set mst_change,
        // so no call is filed to a master that was left incomplete.
        makeFunction();
        makeFunctionCall();
    }
}

void OTCCOptVN::makeFunction() {
    MSTCODE* m = m_current;
    const OBSectionSub* piece = SUB_AT(m->mst_sctsub_pos);
    if (!piece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    OBSymbol* s = SYM_AT(m->mst_sym_pos);
    if (!s) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    OTTablePos sub = subNodeOf(*m_tree, m->mst_sctsub_pos);
    // The master's node: no code before, all of it inserted at the piece's
    // end, behind the masters made before it.
    const uint32_t at = piece->m_size;
    OTUdTreeSubNode* subNode = sub.as<OTUdTreeSubNode>();
    if (!subNode->symTable) subNode->createSymbolTable();
    OTURUdTreeSymNode made(subNode, m_cx.tables);
    made.oldOffset = made.newOffset = at;
    made.symbol = m->mst_sym_pos;
    OTTablePos node;
    subNode->symTable->insertSorted(node, &made, at);
    if (!node) throw CMBlockErr(3320);
    subNode->noteSymbolNode(node);
    if (!node.as<OTURUdTreeSymNode>()->createEditLists()) return;
    m_cx.sameCodeVN.masterNodes[m] = node;
    const CMPosition module = OBF_AT(m->mst_objfil_pos) ? OBF_AT(m->mst_objfil_pos)->m_module : nullptr;
    const uint32_t cpu = m_cx.globals.m_cpuMode;
    // Each record is known in two places: the tree applies it, and the records list lets run free
    // it afterwards.
    auto file = [&](CODCH* c) {
        m_cx.sameCodeVN.records.push_back(c);
        m_tree->fileEdit(node, c);
    };
    // One record is filed per instruction, all naming the same old offset because the master has
    // no old code; they are therefore filed in code order. A 12-byte master of lengths 4, 2 and 6
    // takes three records, and the return brings it to 14 bytes.
    for (uint32_t off = 0; off < m->mst_codsize;) {
        oc_poll();
        const uint16_t n = oc_inst_size(m_cx.tables, m->mst_objbufptr + off, m->mst_codsize - off, 0);
        // The last test guards the fixed chg_code array, into which the instruction is copied
        // next.
        if (n == 0xFFFF || n < 2 || n > m->mst_codsize - off || n > sizeof(CODCH{}.chg_code)) {
            oc_internal("8521", kSource, __LINE__, "Instruction size less than 2", "OTCCOptVN::makeFunction");
            return;
        }
        auto* c = oc_make<CODCH>();
        std::memcpy(c->chg_code, m->mst_objbufptr + off, n);
        c->chg_flg = COD_ADD | COD_FUNCL;
        c->chg_new_sz = n;
        c->chg_ob_off = at;
        c->obf_pos = m->mst_objfil_pos;
        c->sym_pos = m->mst_sym_pos;
        // The relocations of the instruction go with it.
        OCRelPos first = cc_relrls_offchk(m, off);
        OCRelPos second = first != OC_NOREL && (cpu & 0x800) ? cc_relrls_offchk_2(first, m, off) : OC_NOREL;
        for (OCRelPos r : {first, second}) {
            if (r == OC_NOREL) continue;
            OBRelocationList* list = m_cx.tables.m_relocations;
            const uint32_t i = oc_relIndex(list, r);
            const uint32_t top = list->getInstructionTop(i);
            // The distance of the relocated field from its instruction's start is kept. A field at
            // 0x122 in an instruction at 0x120 gives 2, and without a known instruction top the
            // field counts as 0.
            const uint32_t field = top == OBRelocationList::NO_INSTRUCTION_TOP ? 0 : list->get(i).offset() - top;
            OCRelPos made = copyRelocation(m_cx, m_cx.tables.m_relocations, r, module, m->mst_sctsub_pos, at + field);
            if (made == OC_NOREL) continue;
            makeLconst(made, r);
            makeSconst(made, r);
            m_cx.tables.m_relocations->setInstructionTop(oc_relIndex(m_cx, made), at);
            // The record has room for one relocation and takes the first; a second one of the same
            // instruction is known only through the own table, which serves both in the section
            // phase.
            if (c->chg_rel_posp == OC_NOREL) c->chg_rel_posp = made;
            m_cx.sameCodeVN.own[made] = {sub.as<OTUdTreeSubNode>(), c, field};
        }
        file(c);
        off += n;
    }
    auto* ret = oc_make<CODCH>();
    ret->chg_code[0] = 0x54;
    ret->chg_code[1] = 0x70;
    ret->chg_flg = COD_ADD;
    ret->chg_new_sz = 2;
    ret->chg_ob_off = at;
    ret->obf_pos = m->mst_objfil_pos;
    ret->sym_pos = m->mst_sym_pos;
    file(ret);
    // Set only once the whole master is filed. The early returns above leave it null, which tells
    // makeFunctionCall and the closing messages to pass this master by.
    m->mst_change = ret;
    const SYM_OPT* o = oc_findSymOpt(s);
    if (auto* f = o && (o->sym_opt_attr & SYM_FUNCTION) ? static_cast<PFUNC_OPT*>(o->persymp) : nullptr)
        f->stacksize = cc_master_stack_vn(cpu);
}

void OTCCOptVN::makeFunctionCall() {
    MSTCODE* m = m_current;
    if (!m->mst_change) return;
    const CCCallVN form = cc_call_form_vn(m_cx.globals.m_cpuMode);
    for (COMCODE* c = m->mst_cmntblp; c; c = c->cmn_nextp) {
        oc_poll();
        const OBSectionSub* piece = c->cmn_subtblno ? SUB_AT(c->cmn_subtblno) : nullptr;
        if (!piece) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return;
        }
        const OBObjectFile* file = c->cmn_unitno ? OBF_AT(c->cmn_unitno) : nullptr;
        if (!file) {
            oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
            return;
        }
        if (!c->cmn_sym_pos) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        const CMPosition function = functionHolding(m_cx, c, m->mst_codsize);
        if (!function) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        OBRelocationTerm term;
        term.m_symbol = c->cmn_sym_pos;
        term.m_type = oc_absCallRelType(m_cx.tables, m_cx.globals);
        // The relocation is made at the call's place in the old layout and moved later through the
        // own table. With the 6-byte form, an occurrence at 0x400 gets its field at 0x402 and its
        // instruction top at 0x400.
        OCRelPos rel =
            oc_make_reltbl(m_cx, file->m_module, c->cmn_subtblno, c->cmn_secoffset + form.field, &term, 1, 1);
        if (rel == OC_NOREL) {
            oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
            return;
        }
        m_cx.tables.m_relocations->setInstructionTop(oc_relIndex(m_cx, rel), c->cmn_secoffset);
        // Marked, so that the section phase asks the pass where it goes.
        if (REL_OPT* ro = oc_getRelOpt(*m_cx.tables.m_relocations, rel)) ro->rel_opt_accinf = 0x0C | 0x20;
        auto* r = oc_make<CODCH>();
        std::memcpy(r->chg_code, form.code, form.size);
        r->chg_flg = COD_CHG;
        r->chg_new_sz = form.size;
        // The record replaces the full common length by the call. For 40 common bytes and a 6-byte
        // call, two occurrences shrink from 80 to 12 bytes, and the master adds 42, so 54 remain.
        r->chg_old_sz = m->mst_codsize;
        r->chg_ob_off = c->cmn_secoffset;
        r->obf_pos = c->cmn_unitno;
        r->chg_rel_posp = rel;
        // The edit is filed under the function that contains the occurrence, not under the master
        // it calls.
        r->sym_pos = function;
        OTTablePos sub = subNodeOf(*m_tree, c->cmn_subtblno);
        if (!m_tree->addEdit(sub.as<OTUdTreeSubNode>(), r)) {
            // The update cannot place it: the occurrence keeps its code.
            std::free(r);
            // The relocation was made before the edit was tried, so it must be taken out again, or
            // it would stay on code that is not replaced. The other occurrences of the master go
            // on.
            oc_forgetRelPos(m_cx, rel);
            oc_remove_reltbl(m_cx, rel);
            continue;
        }
        // From here on the records list owns the change record; a refused one never gets here and
        // is freed once, above.
        m_cx.sameCodeVN.records.push_back(r);
        m_cx.sameCodeVN.own[rel] = {sub.as<OTUdTreeSubNode>(), r, form.field};
        // The relocations of the replaced code go with it: marked, the
        // section phase decides on them instead of moving them.
        OBRelocationList* list = m_cx.tables.m_relocations;
        for (uint32_t k = 0; c->cmn_rlstblp && k < c->cmn_rlstblp->count; ++k) {
            // The table is in offset order, so the first entry past the common code ends the work;
            // entries behind it belong to code that stays.
            if (c->cmn_rlstblp->entries[k].offset >= m->mst_codsize) break;
            const uint32_t i = oc_relIndex(m_cx, c->cmn_rlstblp->entries[k].rel);
            auto* ro = static_cast<REL_OPT*>(list->getOptimizeInfo(i));
            if (!ro) {
                // The mark lives in the optimizer record, so a relocation without one gets it
                // here.
                ro = oc_make<REL_OPT>(1);
                if (!ro) return;
                list->setOptimizeInfo(i, ro);
            }
            ro->rel_opt_accinf |= 0x20;
        }
        // finish looks up placed calls in this table and skips an occurrence that has no entry.
        m_cx.sameCodeVN.calls[c] = {r, rel};
        c->cmn_change = r;
    }
}

// Runs after the frame has written the code but while the tree still exists, because the new
// offsets of masters and calls are asked from it.
void OTCCOptVN::finish() {
    CCState& st = m_cx.sameCode;
    for (MSTCODE* m = st.mstHead; m; m = m->mst_nextp) {
        oc_poll();
        auto node = m_cx.sameCodeVN.masterNodes.find(m);
        if (!m->mst_made || !m->mst_sym_pos || node == m_cx.sameCodeVN.masterNodes.end()) continue;
        const OTURUdTreeSymNode* n = node->second.as<OTURUdTreeSymNode>();
        OBSymbol* s = SYM_AT(m->mst_sym_pos);
        OBSectionSub* piece = SUB_AT(m->mst_sctsub_pos);
        // The buffer starts as zeros, so when the object is too short to be read, the test for the
        // return bytes fails and the error below is raised.
        std::vector<uint8_t> now(m->mst_codsize + 2);
        if (piece && piece->m_object && piece->m_object->getSize() >= n->newOffset + now.size())
            piece->m_object->getAt(n->newOffset, now.data(), static_cast<uint32_t>(now.size()));
        // The node must have grown to the common code plus the 2-byte return, and the return must
        // stand at its end. This catches a layout that does not match before symbols and calls are
        // pointed at it.
        if (!s || n->newSize != m->mst_codsize + 2 || now[m->mst_codsize] != 0x54 || now[m->mst_codsize + 1] != 0x70) {
            oc_internal("8546", kSource, __LINE__, "Master code is not at its place", "OTCCOptVN::finish");
            return;
        }
        s->m_value = n->newOffset;
        s->m_size = n->newSize;
        m->mst_secoffset = n->newOffset;
        // Each call: its offset record at its new place, and the callee of
        // the stack information.
        for (COMCODE* c = m->mst_cmntblp; c; c = c->cmn_nextp) {
            oc_poll();
            auto call = m_cx.sameCodeVN.calls.find(c);
            if (call == m_cx.sameCodeVN.calls.end()) continue;
            uint32_t at = 0;
            if (!m_tree->newOffsetOfRecord(subNodeOf(*m_tree, c->cmn_subtblno), call->second.first, at)) {
                oc_internal("8546", kSource, __LINE__, "Call is not at its place", "OTCCOptVN::finish");
                return;
            }
            OFFINF_VN* record = cc_cdchg_makeoff_vn(m_cx, c, at, call->second.second);
            if (!record) return;
            record->symtbl_posp = c->cmn_sym_pos;
            // The offset record is chained by its offset in the object piece, while the stack
            // information below takes the offset in the section piece.
            in_Chain_Offtbl_VN(m_cx, OBF_AT(c->cmn_unitno), "OTCCOptVN::makeFunctionCall", record->obsecsub_posp,
                               record->secoffset, record);
            oc_SNI_Child_Add(c->cmn_unitno, c->cmn_subtblno, oc_definitionOf(c->cmn_sym_pos), at);
        }
    }
    // Symbol values and offset records have changed, so earlier lookup results can no longer be
    // relied on.
    oc_clearLookupCaches(m_cx.tables);
}

void OTCCOptVN::run() {
    m_cx.sameCodeVN = CCVNState();
    // Declared outside the inner block so that its utilities outlive the runner, the tree and the
    // section phase that use them.
    OTVNUpdate vn;
    {
        OTOptRunner runner;
        auto* tree = new OTUdTreeVN(m_cx, &vn.treeUtility);
        m_tree = tree;
        vn.prepare(runner, tree, new OTCCOptStepVN(this), nullptr, new OTCCUdSecPhaseVN(&vn.secUtility, tree, this));
        runner.run();
        // Has to stay inside the block, as it still reads the tree. Clearing m_tree afterwards
        // makes placeOwnRelocation answer -2 instead of using the old tree.
        finish();
        m_tree = nullptr;
    }
    CCState& st = m_cx.sameCode;
    // The message step works on m_current, which is why the member itself walks the list. It must
    // come before the masters are freed.
    for (m_current = st.mstHead; m_current; m_current = m_current->mst_nextp)
        if (m_current->mst_made && m_current->mst_sym_pos && m_current->mst_change) outputInformationMessages();
    cc_free_masters(st);
    m_current = nullptr;
    // The tree's edit lists held these same pointers, so they are freed only after the runner's
    // block has ended. The state is then emptied, because its tables are keyed by masters and
    // occurrences that are gone.
    for (CODCH* c : m_cx.sameCodeVN.records) std::free(c);
    m_cx.sameCodeVN = CCVNState();
}
