// The VN register pass's last update step: the save and restore routines
// whose calls the code change removed get their new counts, and a routine
// nothing calls any more leaves the program.
#include <cstdio>
#include <cstdlib>

#include "CD/cd_executor.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/in_cainf_function.h"
#include "OT/oc_check.h"
#include "OT/oc_delsym.h"
#include "OT/oc_records.h"
#include "OT/oc_serch.h"
#include "OT/oc_updat.h"
#include "OT/rg_main.h"
#include "OT/rg_svrcc_vn.h"

namespace {

const char kSource[] = "OT/rg_updat";

bool trace(uint32_t n) { return cd_checkItem("OPT_REGISTER", n) != 0; }

}  // namespace

// Applies one code change to a piece and to the tables that describe it. All the steps take the
// same record, so it has to stay unchanged until the last one is done; a null piece is reported
// and nothing is touched.
void rg_svrc_update(CMPosition objFilePos, CMPosition piecePos, uint32_t offset, CODCH* record) {
    OBSectionSub* piece = piecePos ? SUB_AT(piecePos) : nullptr;
    if (!piece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    oc_update_symoff(objFilePos, piecePos, offset, record);
    oc_codechg_obj(piecePos, piece->m_object, record);
    oc_update_offset(objFilePos, piecePos, offset, record);
    oc_basicblupdate(objFilePos, piecePos, offset, record);
    oc_update_secsub(objFilePos, piecePos, record);
}

// Works in two passes over the counts collected earlier. The first stores the new counts and files
// the routines nobody refers to on the deletion list; the second cuts their code out of the
// pieces. Both lists are used up at the end.
void rg_del_spreg_vn() {
    // A reference to the shared head, so the entries oc_MakeDelSym files show up in the second
    // pass.
    DELSYM*& deleted = oc_delsymHead();
    deleted = nullptr;
    for (RG_DELSPREG* n = rg_delspreg_list(); n; n = n->next) {
        oc_poll();
        if (!n->sym_pos) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        OBSymbol* s = OBSymbolList::at(n->sym_pos);
        SYM_OPT* o = s ? oc_getSymOpt_bySymbol(s, 0, "rg_del_spreg_vn-1") : nullptr;
        if (!o) continue;
        // The counts replace the old ones; they are totals, not differences.
        o->ref_cnt = n->ref_cnt;
        if (auto* f = static_cast<PFUNC_OPT*>(o->persymp)) f->call_cnt = n->call_cnt;
        if (n->ref_cnt != 0) continue;
        // Such a symbol is only marked with 0x08; its code stays in the piece.
        if (oc_CheckSymbolAt(n->sym_pos, 0x100)) {
            s->m_status |= 0x08;
            continue;
        }
        const SCT_SUB_OPT* r = oc_getSymOpt_bySubPos(nullptr, s->m_piece.get(), s->m_value, 0, "rg_del_spreg_vn-2");
        if (!r) continue;
        if (!o->objfil_posp) {
            oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
            return;
        }
        const OBObjectFile* file = OBObjectFileList::at(o->objfil_posp);
        if (file && oc_getMdlOpt(file) && !oc_CheckObfAt(o->objfil_posp, 1) && !(r->sub_opt_sctinf & 0x0800))
            oc_MakeDelSym(n->sym_pos);
    }
    for (DELSYM* d = deleted; d; d = d->delsym_nextp) {
        oc_poll();
        if (!d->delsym_posp) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        // The symbol's place is read afresh for each deletion, because removing an earlier routine
        // of the same piece shifts those behind it.
        OBSymbol* s = OBSymbolList::at(d->delsym_posp);
        const CMPosition piecePos = s ? s->m_piece.get() : nullptr;
        if (!piecePos) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return;
        }
        const OBObject* code = SUB_AT(piecePos)->m_object;
        const SYM_OPT* o = oc_getSymOpt_bySymbol(s, 0, "rg_del_spreg_vn-2");
        if (!o) continue;
        if (!o->objfil_posp) {
            oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
            return;
        }
        // The whole routine goes, every exit of it: its symbol's extent, in
        // one deletion.
        const uint32_t off = s->m_value;
        // The sum is formed in 64 bits so that it cannot wrap. A routine at 0x100 of 0x20 bytes
        // needs an object of at least 0x120 bytes.
        if (!code || s->m_size < 2 || uint64_t(off) + s->m_size > code->getSize()) {
            oc_internal("8438", kSource, __LINE__, "OBObject Size not Correct", "rg_del_spreg_vn");
            return;
        }
        auto* c = oc_make<CODCH>();
        if (!c) return;
        c->chg_flg = COD_DEL;
        c->chg_old_sz = s->m_size;
        c->chg_new_sz = 0;
        c->chg_ob_off = off;
        c->obf_pos = o->objfil_posp;
        if (trace(101)) {
            std::printf(" @@rg_update/rg_del_spreg_vn@@ ");
            std::printf("DEL $sp_regsv$,$sp_regld$,$fpregsv$,$fpregld$\n");
            rg_dump_codch(c);
        }
        rg_svrc_update(o->objfil_posp, piecePos, off, c);
        // The record serves this one update; the next routine gets its own.
        std::free(c);
        s->m_status |= 0x08;
    }
    // The messages read the list, so they come before it is freed.
    if (deleted) {
        oc_delmsg(deleted);
        oc_FreeDelSym(deleted);
    }
    deleted = nullptr;
    for (RG_DELSPREG* n = rg_delspreg_list(); n;) {
        RG_DELSPREG* next = n->next;
        std::free(n);
        n = next;
    }
    rg_delspreg_list() = nullptr;
}
