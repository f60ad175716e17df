// Base blocks: the stretches of code pieces that the same-code pass may
// compare.  The family walks (KX in in_devtb_basetbl_kx.cpp) cut a piece at
// every tracked instruction; the operations here split, isolate and mark
// within a piece's list, and a data table that addresses code through a
// section symbol starts a block at the address it takes.
#include <cstdlib>

#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_devtb_baseblk.h"
#include "OT/setup/in_devtb_basetbl_vn.h"
#include "OT/setup/in_devtb_basetbl_wz.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/in_devtb";

// A new block [start, end) behind block, with its position and the given mark.
BASEBLK* cutBehind(BASEBLK* block, uint32_t start, uint32_t end, uint8_t mark) {
    auto* b = oc_make<BASEBLK>(1);
    if (!b) return nullptr;
    b->base_sct_sub_posp = block->base_sct_sub_posp;
    b->base_sta_off = start;
    b->base_end_off = end;
    b->base_noopt = mark;
    b->base_nexttblp = block->base_nexttblp;
    block->base_nexttblp = b;
    block->base_end_off = start;
    return b;
}

uint32_t lastEnd(const BASEBLK* list) {
    uint32_t end = 0;
    for (; list; list = list->base_nexttblp) end = list->base_end_off;
    return end;
}
}  // namespace

void in_Make_Basictbl_Control(const OTPassContext& cx) {
    uint32_t cpu = cx.globals.m_cpuMode;
    if (cpu & 0x1000) return;
    // The WZ families' blocks come from their own builder.
    if (cpu & 0x18000) {
        in_Make_Basictbl_Other(cx);
        in_Separate_Basictbl_All(cx);
        return;
    }
    OBLinkModel* model = cx.tables.m_model;
    for (CMPosition f = model->m_objectFiles.m_files.getHeadPosition(); f; f = f->m_next) {
        oc_poll();
        if (cpu & 0x60)
            in_Make_Basictbl_KX(cx, f, OBF_AT(f));
        else if (cpu & 0x81F)
            in_Make_Basictbl_VN(cx, f, OBF_AT(f));
    }
    in_Separate_Basictbl_All(cx);
}

void in_Separate_Basictbl_All(const OTPassContext& cx) {
    OBRelocationList* list = cx.tables.m_relocations;
    if (!list || !cx.tables.m_model) return;
    // A relocation's object file, from one walk of the files' pieces: a
    // search per relocation walks every file before the piece's own.
    const OCPieceOwners owners(*cx.tables.m_model);
    for (uint32_t i = 0, n = list->getCount(); i < n; ++i) {
        oc_poll();
        OBRelocation r = list->get(i);
        const OBSectionSub* place = OBSectionSubList::at(r.piece());
        if (!place) continue;
        CMPosition file = owners.find(place, r.offset());
        const MDL_OPT* m = file ? oc_getMdlOpt(OBF_AT(file)) : nullptr;
        if (!m || !(m->mdl_inf & MDL_IOPINC)) continue;
        const SCT_SUB_OPT* own =
            oc_getSymOpt_bySubOffset(cx.tables, file, place, r.offset(), 0, "in_Separate_Basictbl_All");
        if (!own || (own->sub_opt_sctinf & SCTINF_PROGRAM)) continue;
        for (uint32_t k = 0, terms = r.termCount(); k < terms; ++k) {
            oc_poll();
            OBRelocationTerm t = r.term(k);
            if (!t.m_symbol || t.m_addend == 0) continue;
            const OBSymbol* s = SYM_AT(t.m_symbol);
            if (s->type() != STT_SECTION) continue;
            const OBSectionSub* code = OBSectionSubList::at(s->m_piece.get());
            if (!code) continue;
            uint32_t addend = static_cast<uint32_t>(t.m_addend);
            SCT_SUB_OPT* target =
                oc_getSymOpt_bySubOffset(cx.tables, nullptr, code, addend, 0, "in_Separate_Basictbl_All");
            if (!target || !(target->sub_opt_sctinf & SCTINF_PROGRAM) || (target->sub_opt_inf & SUBINF_FORBID))
                continue;
            const OBObjectSectionSub* piece = oc_getObObSub(target, "in_Separate_Basictbl_All");
            if (!piece) continue;
            in_Split_Baseblk(target, addend - piece->m_offset);
        }
    }
}

void in_Split_Baseblk(SCT_SUB_OPT* record, uint32_t offset) {
    for (BASEBLK* b = record ? record->sub_opt_baseblktopp : nullptr; b; b = b->base_nexttblp) {
        oc_poll();
        if (b->base_sta_off < offset && offset < b->base_end_off) {
            cutBehind(b, offset, b->base_end_off, b->base_noopt);
            return;
        }
    }
}

void in_Split_Blocks_At(BASEBLK* list, uint32_t offset, uint32_t length) {
    uint32_t p = offset + length;
    BASEBLK* b = list;
    while (b && b->base_end_off <= offset) {
        oc_poll();
        b = b->base_nexttblp;
    }
    if (b) {
        bool unchanged = p == b->base_sta_off || p == b->base_end_off || (!b->base_nexttblp && b->base_end_off <= p);
        // A cut outside the block would make its front end before it starts.
        if (!unchanged && b->base_sta_off < p && p < b->base_end_off) cutBehind(b, p, b->base_end_off, 0);
    }
    in_sameblk_chk(list);
}

int in_Isolate_Inst_Block(BASEBLK* list, uint32_t offset, uint32_t length) {
    uint32_t p = offset + length;
    for (BASEBLK* b = list; b; b = b->base_nexttblp) {
        oc_poll();
        uint32_t s = b->base_sta_off, e = b->base_end_off;
        if (s != offset && !(s < offset && offset < e)) {
            // An instruction that starts before this block and inside none
            // is none of this list's.
            if (s > offset) break;
            continue;
        }
        // An instruction that reaches past the block's end would leave a
        // block that ends before it starts: the caller forbids the piece.
        if (p > e) return 1;
        uint8_t mark = b->base_noopt;
        if (s == offset) {
            if (p < e) cutBehind(b, p, e, mark);
            b->base_noopt = 1;
        } else {
            BASEBLK* inner = cutBehind(b, offset, e, 1);
            if (inner && p < e) cutBehind(inner, p, e, mark);
        }
        break;
    }
    in_sameblk_chk(list);
    return 0;
}

int in_Mark_Range_Blocks(BASEBLK* list, uint32_t offset, uint32_t length) {
    uint32_t p = offset + length;
    // Nothing to mark; a cut at the head would empty the block the caller
    // holds as the list's head.
    if (length == 0 || !list) return 0;
    // A range that reaches past the last block names code that the list does
    // not hold: it is refused, and the list stays as it is.
    if (p > lastEnd(list)) return 1;
    BASEBLK* b = list;
    for (; b; b = b->base_nexttblp) {
        oc_poll();
        uint32_t s = b->base_sta_off, e = b->base_end_off;
        uint8_t mark = b->base_noopt;
        if (s == offset) {
            if (e == p) {
                b->base_noopt = 1;
                in_sameblk_chk(list);
                return 0;
            }
            if (e > p) {
                cutBehind(b, p, e, mark);
                b->base_noopt = 1;
                in_sameblk_chk(list);
                return 0;
            }
            b->base_noopt = 1;
            b = b->base_nexttblp;
            break;
        }
        if (s < offset) {
            if (e <= offset) continue;
            if (p <= e) {
                BASEBLK* inner = cutBehind(b, offset, e, 1);
                if (inner && p < e) cutBehind(inner, p, e, mark);
                in_sameblk_chk(list);
                return 0;
            }
            BASEBLK* inner = cutBehind(b, offset, e, 1);
            b = inner ? inner->base_nexttblp : nullptr;
            break;
        }
        // A block that starts inside the range with no block at its start.
        break;
    }
    for (; b; b = b->base_nexttblp) {
        oc_poll();
        uint32_t s = b->base_sta_off, e = b->base_end_off;
        if (e == p) {
            b->base_noopt = 1;
            break;
        }
        if (s >= p) break;
        if (s < p && p < e) {
            cutBehind(b, p, e, b->base_noopt);
            b->base_noopt = 1;
            break;
        }
        b->base_noopt = 1;
    }
    in_sameblk_chk(list);
    return 0;
}

void in_sameblk_chk(BASEBLK* list) {
    BASEBLK* before = nullptr;
    for (BASEBLK* b = list; b;) {
        oc_poll();
        if (b->base_sta_off > b->base_end_off) {
            oc_internal("8042", kSource, __LINE__, "BASEBLK Separate:base_start>base_end!", "in_sameblk_chk");
            return;
        }
        BASEBLK* next = b->base_nexttblp;
        if (b->base_sta_off != b->base_end_off) {
            before = b;
        } else if (before) {
            before->base_nexttblp = next;
            oc_freeRecord(b);
        } else if (next) {
            // The caller holds the head: an empty head takes its successor's
            // place instead of going.
            *b = *next;
            oc_freeRecord(next);
            continue;
        }
        b = next;
    }
}

namespace {
// Each SCT_SUB_OPT of the link's pieces, handed to f.
template <class F> void forEachSubOpt(const OBLinkModel* model, F f) {
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        for (SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(p)); r; r = r->sub_opt_nexttblp) {
            oc_poll();
            f(r);
        }
    }
}
}  // namespace

void in_Free_Baseblks_All(const OTPassContext& cx) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    // Where the pieces' lists hold every live block of the pool, and the C
    // library none of the kind, the pool gives its blocks back at once, as
    // the release of its last block one by one would: the lists are counted
    // and forgotten, not released block by block.  Blocks that anything else
    // holds (another link's model, a test's) leave the count short, and
    // every list is then released as it always was.
    OCRecordPool& pool = oc_poolOf<BASEBLK>();
    if (pool.holdsEveryRecordOfItsKind()) {
        size_t held = 0;
        forEachSubOpt(model, [&](SCT_SUB_OPT* r) {
            for (const BASEBLK* b = r->sub_opt_baseblktopp; b; b = b->base_nexttblp) ++held;
        });
        if (held == pool.live()) {
            forEachSubOpt(model, [](SCT_SUB_OPT* r) { r->sub_opt_baseblktopp = nullptr; });
            if (held) pool.releaseWhole();
            return;
        }
    }
    forEachSubOpt(model, [](SCT_SUB_OPT* r) {
        if (r->sub_opt_baseblktopp) oc_freeBaseblk(r);
    });
}
