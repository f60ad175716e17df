// The cache pass's walks in arrangement order (the groups in list order, the
// members of each in theirs) and its lookups of the section and piece records.
#include "OB/ob_sect.h"
#include "OT/ca_main.h"
#include "OT/oc_serch.h"

namespace {
const char kSource[] = "OT/ca_mvfnc";
}

// Falls through from the last member of a group to the first member of the group behind it. Null
// marks the end of the walk, which also comes when the group behind has no member.
RARNGFNCINF* caGetNextFnc(const RARNGFNCINF* function) {
    if (function->next_tblp) return function->next_tblp;
    const RARNGMNGINF* group = function->rarngfnc_mngp;
    return group && group->nexttblp ? group->nexttblp->rarngfnctblp : nullptr;
}

// Mirror of caGetNextFnc: a group's first member leads back to the last member of the group in
// front.
RARNGFNCINF* caGetPrevFnc(const RARNGFNCINF* function) {
    if (function->prev_tblp) return function->prev_tblp;
    const RARNGMNGINF* group = function->rarngfnc_mngp;
    return group && group->prevtblp ? ca_last_fnc_of_mng(group->prevtblp) : nullptr;
}

// First means first in the present arrangement, not lowest in offset. A section without a function
// gives null and no message.
RARNGFNCINF* caGetFirstFncOfSection(const OBSection* section) {
    for (RARNGMNGINF* g = ca_state().groups; g; g = g->nexttblp)
        for (RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) {
            oc_poll();
            const RARNG_SUB* piece = f->rarngfnc_rarngsub_tblp;
            if (piece && piece->sub_rarngsct && piece->sub_rarngsct->sct_clp == section) return f;
        }
    return nullptr;
}

// Records of a divided piece share one position, so the first of them in list order is returned. A
// miss is an internal error, and a record without a position ends the whole search.
RARNG_SUB* ca_get_rarng_subp(CMPosition piecePos) {
    for (RARNG_SCT* t = ca_state().sections; t; t = t->sct_nexttblp)
        for (RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp) {
            oc_poll();
            if (!r->sub_pos) {
                oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
                return nullptr;
            }
            if (r->sub_pos == piecePos) return r;
        }
    oc_internal("8803", kSource, __LINE__, "ca_get_rarng_subp()", "RARNG_SUB table not found");
    return nullptr;
}

// A miss is reported as an internal error, unlike in caGetFirstFncOfSection.
RARNG_SCT* ca_get_rarng_sctp(const OBSection* section) {
    for (RARNG_SCT* t = ca_state().sections; t; t = t->sct_nexttblp)
        if (t->sct_clp == section) return t;
    oc_internal("8804", kSource, __LINE__, "ca_get_rarng_sctp()", "RARNG_SCT table not found");
    return nullptr;
}

// Takes the owner from the piece itself, reached through its position, and not from the section
// record that sub_rarngsct names.
OBSection* caGetFncSection(const RARNGFNCINF* function) {
    const RARNG_SUB* piece = function->rarngfnc_rarngsub_tblp;
    if (!piece || !piece->sub_pos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return nullptr;
    }
    const OBSectionSub* sub = SUB_AT(piece->sub_pos);
    return sub ? sub->m_owner : nullptr;
}
