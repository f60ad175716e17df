// The deletion sweep of marked offset records (see ca_deltbl.h).  Besides the
// chains themselves, the sweep keeps what points into them sound: a chain's
// tail, the piece's offset index, the literal readers' insertion hints and the
// cached searches never name a released record.
#include "OT/cache/ca_deltbl.h"

#include <cstdio>
#include <cstdlib>

#include "CD/cd_executor.h"
#include "OB/ob_link.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/iop/in_cainf_literal.h"
#include "OT/iop/in_offset_index.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/ot_util.h"

namespace {
const uint32_t kKxFamily = 0x60;

// A literal's cells and a load's hang on a four-byte link.
void freeCells(OCRecordRef<OFFINF_CELL>& head) {
    while (OFFINF_CELL* c = head) {
        head = c->next;
        oc_freeRecord(c);
    }
}

// Unlinks r (after p, or at the head) from the piece's offset chain and
// releases it; the index entry that named it is cleared.
void dropOffinf(SCT_SUB_OPT* o, OFFINF_KX* p, OFFINF_KX* r) {
    (p ? p->next : o->sub_opt_offinftopp) = r->next;
    if (o->sub_opt_offinfendp == r) o->sub_opt_offinfendp = p;
    if (INOffsetEntry* i = in_Offset_Find(o, r->secoffset))
        if (i->value == r) i->value = nullptr;
    oc_freeRecord(r);
}

// Unlinks one record from a list linked through next(), keeping its tail.
template <class T, class Next>
void dropFromList(void*& head, void*& tail, T* record, Next next) {
    T* p = nullptr;
    for (T* e = static_cast<T*>(head); e; p = e, e = next(e)) {
        if (e != record) continue;
        if (p) next(p) = next(e);
        else head = next(e);
        if (tail == e) tail = p;
        return;
    }
}

void traceLeftovers(const SCT_SUB_OPT* o) {
    if (!cd_checkItem("OPT_CACHE", 230)) return;
    std::printf("Not Deleted Table !!\n");
    for (const OFFINF_KX* r = o->sub_opt_offinftopp; r; r = r->next)
        if (r->off_inf & DEL_ON) ex_OFFINF_KX_Dump(r);
}

// The other families: only the offset records are swept.  Their records share
// the first fields of the KX record, the deletion mark among them.
void deltblOther(SCT_SUB_OPT* o) {
    OFFINF_KX* p = nullptr;
    for (OFFINF_KX* r = o->sub_opt_offinftopp; r;) {
        oc_poll();
        OFFINF_KX* next = r->next;
        if (r->off_inf & DEL_ON)
            dropOffinf(o, p, r);
        else
            p = r;
        r = next;
    }
}
}  // namespace

void ca_deltbl_OFFINF_KX(SCT_SUB_OPT* o) {
    if (!o) return;
    // 1. The literal records: their references of deleted loads go, and a
    // deleted literal takes its literal record with it.
    OFFINF_KX* p = nullptr;
    for (OFFINF_KX* r = o->sub_opt_offinftopp; r;) {
        oc_poll();
        OFFINF_KX* next = r->next;
        if (!(r->off_inst_kind & INST_LITR)) {
            p = r;
            r = next;
            continue;
        }
        auto* l = static_cast<LITRINF*>(r->off_infptr);
        if (l)
            for (OCRecordRef<OFFINF_CELL>* link = &l->litr_movoffp; OFFINF_CELL* c = *link;) {
                if (const OFFINF_KX* load = c->offinfp; load && (load->off_inf & DEL_ON)) {
                    *link = c->next;
                    oc_freeRecord(c);
                } else {
                    link = &c->next;
                }
            }
        if (r->off_inf & DEL_ON) {
            if (l) {
                dropFromList(o->sub_opt_litrtopp, o->sub_opt_litrendp, l,
                             [](LITRINF* e) -> LITRINF*& { return e->litr_nexttblp; });
                freeCells(l->litr_movoffp);
                oc_freeRecord(l);
            }
            dropOffinf(o, p, r);
        } else {
            p = r;
        }
        r = next;
    }
    traceLeftovers(o);
    // 3. Every other marked record, and the merge of alignment records that
    // touch (a merged record is removed like a marked one).
    p = nullptr;
    for (OFFINF_KX* r = o->sub_opt_offinftopp; r;) {
        oc_poll();
        OFFINF_KX* next = r->next;
        if (!(r->off_inf & DEL_ON) && p && (p->off_inst_kind & INST_ALIGN) && (r->off_inst_kind & INST_ALIGN) &&
            p->secoffset + 2u * p->off_skip == r->secoffset) {
            p->off_skip = static_cast<uint8_t>(p->off_skip + r->off_skip);
            r->off_inf |= DEL_ON;
        }
        if (r->off_inf & DEL_ON) {
            if ((r->off_inst_kind & INST_MOV) && r->off_infptr) {
                auto* m = static_cast<MOVINF*>(r->off_infptr);
                dropFromList(o->sub_opt_movtopp, o->sub_opt_movendp, m,
                             [](MOVINF* e) -> auto& { return e->mov_nexttblp; });
                freeCells(m->mov_jmpoffp);
                oc_freeRecord(m);
            } else if ((r->off_inst_kind & INST_JSR) && r->off_infptr) {
                auto* j = static_cast<JSRINF*>(r->off_infptr);
                dropFromList(o->sub_opt_jsrtopp, o->sub_opt_jsrendp, j,
                             [](JSRINF* e) -> JSRINF*& { return e->jsr_nexttblp; });
                oc_freeRecord(j);
            }
            dropOffinf(o, p, r);
        } else {
            p = r;
        }
        r = next;
    }
    traceLeftovers(o);
}

void ca_check_DEL_ON_tbl(const OTPassContext& cx) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    // Nothing that remembers a record may outlive the sweep.
    in_Clear_Literal_Hints(cx.reader);
    OTUtility::forgetSearches(cx);
    bool kx = cx.globals.m_cpuMode & kKxFamily;
    for (CMPosition pos = model->m_pieces.m_pieces.getHeadPosition(); pos; pos = pos->m_next) {
        for (SCT_SUB_OPT* o = oc_subOptHead(SUB_AT(pos)); o; o = o->sub_opt_nexttblp) {
            if (kx)
                ca_deltbl_OFFINF_KX(o);
            else
                deltblOther(o);
        }
    }
}
