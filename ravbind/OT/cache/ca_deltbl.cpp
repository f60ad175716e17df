// The deletion sweep of marked offset records (see ca_deltbl.h).  Besides the
// chains themselves, the sweep keeps what points into them sound: a chain's
// tail, the piece's offset index, the literal readers' insertion hints and the
// cached searches never name a released record.
#include "OT/cache/ca_deltbl.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CD/cd_executor.h"
#include "OB/ob_link.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/iop/in_cainf_literal.h"
#include "OT/setup/in_offset_index.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/ot_util.h"

namespace {
const uint32_t kKxFamily = 0x60;


// Unlinks r (after p, or at the head) from the piece's offset chain.
void unlinkOffinf(SCT_SUB_OPT* o, OFFINF_KX* p, OFFINF_KX* r) {
    (p ? p->next : o->sub_opt_offinftopp) = r->next;
    if (o->sub_opt_offinfendp == r) o->sub_opt_offinfendp = p;
}
// Releases an unlinked record; the index entry that named it is cleared.
void releaseOffinf(SCT_SUB_OPT* o, OFFINF_KX* r) {
    if (INOffsetEntry* i = in_Offset_Find(o, r->secoffset))
        if (i->value == r) i->value = nullptr;
    oc_freeRecord(r);
}
void dropOffinf(SCT_SUB_OPT* o, OFFINF_KX* p, OFFINF_KX* r) {
    unlinkOffinf(o, p, r);
    releaseOffinf(o, r);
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

// A literal loses its references of deleted loads.
void dropDeletedLoads(LITRINF* l) {
    for (OCRecordRef<OFFINF_CELL>* link = &l->litr_movoffp; OFFINF_CELL* c = *link;) {
        if (const OFFINF_KX* load = c->offinfp; load && (load->off_inf & DEL_ON)) {
            *link = c->next;
            oc_freeRecord(c);
        } else {
            link = &c->next;
        }
    }
}

// A deleted literal record's literal leaves the piece's list and goes.
void dropLiteral(SCT_SUB_OPT* o, LITRINF* l) {
    dropFromList(o->sub_opt_litrtopp, o->sub_opt_litrendp, l,
                 [](LITRINF* e) -> LITRINF*& { return e->litr_nexttblp; });
    oc_freeCells(l->litr_movoffp);
    oc_freeRecord(l);
}

// A load's or a call's record of a record that goes leaves its list and goes.
void dropWhatHangsOn(SCT_SUB_OPT* o, OFFINF_KX* r) {
    if ((r->off_inst_kind & INST_MOV) && r->off_infptr) {
        auto* m = static_cast<MOVINF*>(r->off_infptr);
        dropFromList(o->sub_opt_movtopp, o->sub_opt_movendp, m,
                     [](MOVINF* e) -> auto& { return e->mov_nexttblp; });
        oc_freeCells(m->mov_jmpoffp);
        oc_freeRecord(m);
    } else if ((r->off_inst_kind & INST_JSR) && r->off_infptr) {
        auto* j = static_cast<JSRINF*>(r->off_infptr);
        dropFromList(o->sub_opt_jsrtopp, o->sub_opt_jsrendp, j,
                     [](JSRINF* e) -> JSRINF*& { return e->jsr_nexttblp; });
        oc_freeRecord(j);
    }
}

// An alignment record that touches the alignment record kept before it
// merges into that one.
bool mergesInto(const OFFINF_KX* p, const OFFINF_KX* r) {
    return p && (p->off_inst_kind & INST_ALIGN) && (r->off_inst_kind & INST_ALIGN) &&
           p->secoffset + 2u * p->off_skip == r->secoffset;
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

// The two steps of the KX sweep as two walks of the chain: the traced run
// takes them, as its dump of what the first step left shows the chain between
// the two.
void deltblInTwoWalks(SCT_SUB_OPT* o) {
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
        if (l) dropDeletedLoads(l);
        if (r->off_inf & DEL_ON) {
            if (l) dropLiteral(o, l);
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
        if (!(r->off_inf & DEL_ON) && mergesInto(p, r)) {
            p->off_skip = static_cast<uint8_t>(p->off_skip + r->off_skip);
            r->off_inf |= DEL_ON;
        }
        if (r->off_inf & DEL_ON) {
            dropWhatHangsOn(o, r);
            dropOffinf(o, p, r);
        } else {
            p = r;
        }
        r = next;
    }
    traceLeftovers(o);
}

// Both steps in one walk.  A record that goes is unlinked where the walk meets
// it but released only after the walk: a literal met later still reads the
// mark of a load the walk has passed, as the first of the two walks reads it.
// The records are released in the order of the two walks (the literal ones,
// then the others, each in chain order), so each pool takes back the same
// records in the same order and hands them out again as before.  A literal
// record's own literal and cells go at once, as in the first walk.
void deltblInOneWalk(SCT_SUB_OPT* o, std::vector<OFFINF_KX*>& goneLiterals, std::vector<OFFINF_KX*>& goneOthers) {
    OFFINF_KX* p = nullptr;
    for (OFFINF_KX* r = o->sub_opt_offinftopp; r;) {
        oc_poll();
        OFFINF_KX* next = r->next;
        // Most records are neither marked, literals nor alignments: they stay.
        if (!(r->off_inf & DEL_ON) && !(r->off_inst_kind & (INST_LITR | INST_ALIGN))) {
            p = r;
            r = next;
            continue;
        }
        bool gone = r->off_inf & DEL_ON;
        if (r->off_inst_kind & INST_LITR) {
            auto* l = static_cast<LITRINF*>(r->off_infptr);
            if (l) dropDeletedLoads(l);
            if (gone) {
                if (l) dropLiteral(o, l);
                goneLiterals.push_back(r);
                unlinkOffinf(o, p, r);
                r = next;
                continue;
            }
        }
        // From here the second walk's view: p is the record kept before r.
        if (!gone && mergesInto(p, r)) {
            p->off_skip = static_cast<uint8_t>(p->off_skip + r->off_skip);
            gone = true;
        }
        if (gone) {
            goneOthers.push_back(r);
            unlinkOffinf(o, p, r);
        } else {
            p = r;
        }
        r = next;
    }
    for (OFFINF_KX* r : goneLiterals) releaseOffinf(o, r);
    for (OFFINF_KX* r : goneOthers) {
        dropWhatHangsOn(o, r);
        releaseOffinf(o, r);
    }
}
}  // namespace

void ca_deltbl_OFFINF_KX(SCT_SUB_OPT* o) {
    if (!o) return;
    if (cd_checkItem("OPT_CACHE", 230)) {
        deltblInTwoWalks(o);
        return;
    }
    std::vector<OFFINF_KX*> goneLiterals, goneOthers;
    deltblInOneWalk(o, goneLiterals, goneOthers);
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
