// The KX decisions of the register pass that work on register words alone:
// the save and restore lists, the renaming, the save-set arithmetic and the
// two per-function actions built from them.
#include <cstdio>
#include <cstdlib>

#include "CD/cd_executor.h"
#include "OT/setup/oc_serch.h"
#include "OT/register/rg_main.h"

namespace {

// Decides for one KX function which registers to save, which to rename and how its save area
// grows, using words whose bit n stands for Rn. rg_setinf_kx fills the INPUTINF words,
// rg_optimize_kx or rg_asm_kx turns them into a save list and a decision, and the two reginf
// wrappers hang the outcome on the REGINF. Registers a function stops saving go up through
// rg_set_son, so callees must be decided before their callers. The first save record belongs to
// the caller; the records behind it are heap memory that rg_free_svrcob releases.
RG_SVRCOB* nextRecord(RG_SVRCOB* r) {
    if (r->obsize == 0) return r;  // the empty first record takes the first pair
    RG_SVRCOB* n = oc_make<RG_SVRCOB>();
    r->nx_svrcob = n;
    return n;
}

// Stores both instruction words in the target's byte order: 0x2F86 becomes 2F 86 on a big-endian
// link and 86 2F otherwise. Setting obsize also marks the record as used, which nextRecord and the
// counting loops test.
void putPair(RG_SVRCOB* r, uint16_t save, uint16_t recover, uint16_t bigEndian) {
    auto put = [&](uint8_t* b, uint16_t w) {
        b[0] = bigEndian ? uint8_t(w >> 8) : uint8_t(w);
        b[1] = bigEndian ? uint8_t(w) : uint8_t(w >> 8);
    };
    put(r->save, save);
    put(r->recover, recover);
    r->obsize = 2;
}

}  // namespace

uint32_t rg_mk_svrcob_kx(uint32_t save, RG_SVRCOB* first, uint16_t savePR, uint16_t bigEndian) {
    uint32_t saved = 0;
    RG_SVRCOB* last = first;
    // Bit 15 is left out because R15 is the stack pointer these instructions go through. For n = 8
    // the pair comes out as 0x2F86 and 0x68F6.
    for (uint32_t n = 0; n < 15; ++n) {
        oc_poll();
        if (!(save & (1u << n))) continue;
        last = nextRecord(last);
        // MOV.L Rn,@-R15 and MOV.L @R15+,Rn.
        putPair(last, uint16_t(0x2F06 | (n << 4)), uint16_t(0x60F6 | (n << 8)), bigEndian);
        saved |= 1u << n;
    }
    if (savePR) {
        // STS.L PR,@-R15 and LDS.L @R15+,PR.
        last = nextRecord(last);
        putPair(last, 0x4F22, 0x4F26, bigEndian);
        last->kind |= RG_SVRCOB_PR;
    }
    return saved;
}

void rg_free_svrcob(RG_SVRCOB* first) {
    if (!first) return;
    for (RG_SVRCOB* r = first->nx_svrcob; r;) {
        RG_SVRCOB* n = r->nx_svrcob;
        std::free(r);
        r = n;
    }
    first->nx_svrcob = nullptr;
}

uint16_t rg_svrcob_count(const RG_SVRCOB* first) {
    uint16_t n = 0;
    for (const RG_SVRCOB* r = first; r && r->obsize; r = r->nx_svrcob) ++n;
    return n;
}

uint16_t rg_svrcob_hasPR(const RG_SVRCOB* first) {
    for (const RG_SVRCOB* r = first; r && r->obsize; r = r->nx_svrcob)
        if (r->kind & RG_SVRCOB_PR) return 1;
    return 0;
}

namespace {
int32_t calleeSavedBytes(uint32_t set) { return 2 * __builtin_popcount(set & RG_KX_CALLEE_SAVED); }
}  // namespace

// Each callee-saved register counts for one 2-byte instruction. With three such registers before
// and one after, oldSize takes 6 and the result is 2 - 6 = -4.
int32_t rg_svrc_sz_kx(uint32_t newSet, uint32_t oldSet, int32_t* oldSize) {
    const int32_t o = calleeSavedBytes(oldSet);
    if (oldSize) *oldSize = o;
    return calleeSavedBytes(newSet) - o;
}

int32_t rg_check_svrc_PR_kxm(uint16_t oldPR, uint16_t savesPR, const RG_SVRCOB* list) {
    bool newPR = rg_svrcob_hasPR(list);
    // Without a PR record in the list, the outcome depends on who saved PR. If the multiple save
    // held it (savesPR), PR is gone and an old save gives -2; otherwise a separate instruction
    // holds it, it stays as it was and the change is 0.
    if (!newPR) newPR = savesPR ? false : oldPR != 0;
    return (newPR ? 2 : 0) - (oldPR ? 2 : 0);
}

uint32_t rg_claimed_kx(const uint8_t* globals, uint32_t globalCount) {
    uint32_t claimed = 0;
    for (uint32_t k = 0; k < globalCount; ++k) {
        oc_poll();
        if ((globals[k] & 0xF0) == 0x10) claimed |= 1u << (globals[k] & 0x0F);
    }
    return claimed;
}

void rg_setinf_kx(const uint32_t own[2], const uint32_t son[2], INPUTINF* in, uint16_t mode, uint32_t* callmask,
                  const uint8_t* globals, uint32_t globalCount) {
    const uint32_t keep = 0xFFFFu & ~RG_KX_R15 & ~RG_KX_SCRATCH;
    in->own[0] = own[0] & keep;
    in->own[1] = 0;
    in->son[0] = son[0] & keep;
    in->son[1] = 0;
    // A claimed register counts as clobbered below the function, so that it
    // is never a free register to move a value to.
    const uint32_t claimed = rg_claimed_kx(globals, globalCount);
    // With callers known, a claimed register leaves the call mask too, so the new save set does
    // not pick it up for the callers' sake. In the other mode it drops out of both use words
    // instead.
    if (mode == 1) {
        in->son[0] |= claimed;
        *callmask &= ~claimed;
    } else {
        in->son[0] &= ~claimed;
        in->own[0] &= ~claimed;
    }
    in->call[0] = *callmask;
    in->call[1] = 0;
}

uint32_t rg_svrc_after_chg_kx(const INPUTINF& in, const REGCHG* renames, uint32_t* own) {
    uint32_t o = in.own[0];
    auto bit = [](uint8_t code) { return (code & 0xF0) == 0x10 ? 1u << (code & 0x0F) : 0u; };
    // All sources are cleared before any destination is set, so the result does not depend on the
    // order of the pairs even if one pair's destination is another's source.
    for (const REGCHG* r = renames; r; r = r->regc_nexttblp) {
        oc_poll();
        o &= ~bit(r->sour_reg);
    }
    for (const REGCHG* r = renames; r; r = r->regc_nexttblp) {
        oc_poll();
        o |= bit(r->dest_reg);
    }
    if (own) *own = o;
    return (in.son[0] | o) & in.call[0];
}

REGCHG* rg_mk_regchg_kx(const INPUTINF& in, uint16_t kxm) {
    oc_poll();
    const uint32_t call = in.call[0], own = in.own[0], son = in.son[0];
    const uint32_t freeSet = ~(call | own | son) & RG_KX_CALLEE_SAVED;
    // A register is worth moving when the function uses it, a caller needs it and no callee
    // clobbers it. If a callee clobbers it as well, it must be saved anyway and renaming would
    // gain nothing.
    const uint32_t need = ((own & call) & ~(call & son)) & RG_KX_CALLEE_SAVED;
    if (!freeSet || !need) return nullptr;
    uint8_t sources[16], dests[16];
    uint32_t ns = 0, nd = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        // The direction decides who gets a scarce free register. If R8 and R9 need a move and just
        // R10 is free, R8 moves to R10 in rising order, but with kxm set R9 does.
        const uint32_t n = kxm ? 15 - k : k;
        if (need & (1u << n)) sources[ns++] = uint8_t(0x10 + n);
        if (freeSet & (1u << n)) dests[nd++] = uint8_t(0x10 + n);
    }
    if (cd_checkItem("OPT_REGISTER", 41)) {
        std::vector<std::pair<uint8_t, int8_t>> s, d;
        for (uint32_t k = 0; k < ns; ++k) s.push_back({sources[k], 0});
        for (uint32_t k = 0; k < nd; ++k) d.push_back({dests[k], 0});
        ex_RG_SourDest_Dump(s, d);
    }
    REGCHG* head = nullptr;
    REGCHG** tail = &head;
    for (uint32_t k = 0; k < ns && k < nd; ++k) {
        oc_poll();
        REGCHG* r = oc_make<REGCHG>();
        r->sour_reg = sources[k];
        r->dest_reg = dests[k];
        *tail = r;
        tail = &r->regc_nexttblp;
    }
    return head;
}

void rg_free_regchg(REGCHG* list) {
    while (list) {
        REGCHG* n = list->regc_nexttblp;
        std::free(list);
        list = n;
    }
}

namespace {

bool trace(uint32_t n) { return cd_checkItem("OPT_REGISTER", n) != 0; }

// The list and the registers it saves; with nothing to save, the procedure
// register alone when the function keeps it.
uint32_t buildList(uint32_t save, RG_SVRCOB* first, uint16_t savePR, uint16_t bigEndian) {
    if (save) return rg_mk_svrcob_kx(save, first, savePR, bigEndian);
    if (savePR) rg_mk_svrcob_kx(0, first, 1, bigEndian);
    return 0;
}

}  // namespace

RGDecisionKX rg_optimize_kx(const INPUTINF& in, uint32_t present, RG_SVRCOB* first, uint16_t savePR,
                            uint16_t bigEndian, uint16_t kxm, uint32_t claimed) {
    RGDecisionKX d;
    d.renames = rg_mk_regchg_kx(in, kxm);
    uint32_t own = 0;
    // The claimed registers saved today are added back, since rg_setinf_kx took them out of the
    // call mask and they would otherwise lose their save.
    const uint32_t save = rg_svrc_after_chg_kx(in, d.renames, &own) | (present & claimed & RG_KX_CALLEE_SAVED);
    uint32_t saved = buildList(save, first, savePR, bigEndian);
    // Uses the renamed own set, so callers hear of the destination registers and not of the
    // sources. Whatever is changed here or below and not saved becomes the callers' concern.
    d.give = ((in.son[0] | own) & ~saved) & RG_KX_CALLEE_SAVED;
    // Saved registers outside the callee-saved set are carried over, so that they alone do not
    // make the decision look changed.
    saved |= present & ~RG_KX_CALLEE_SAVED;
    d.saved = saved;
    d.changed = saved != present;
    if (!d.changed) rg_free_svrcob(first);
    return d;
}

RGDecisionKX rg_asm_kx(const INPUTINF& in, uint32_t present, RG_SVRCOB* first, uint16_t savePR,
                       uint16_t bigEndian) {
    if (trace(21)) ex_INPUTINF_Dump(&in);
    RGDecisionKX d;
    // There is no mask by the callers' needs here, because they are not known: the set can grow
    // but not shrink, and nothing is renamed.
    const uint32_t save = in.son[0] | in.own[0] | present;
    if (trace(21)) std::printf(" rg_asm: sav_rec_rg        [0x%08x]\n", unsigned(save));
    const uint32_t listed = buildList(save, first, savePR, bigEndian);
    if (trace(21)) std::printf(" rg_asm: svrc_lst          [0x%08x, 0x%08x]\n", unsigned(listed), 0u);
    d.saved = listed | present;
    d.changed = d.saved != present;
    if (!d.changed) rg_free_svrcob(first);
    return d;
}

uint16_t rg_restore_group_end(uint32_t j, int32_t svNo, uint32_t rcNo) {
    // Without save instructions there is nothing to group by: the function's
    // restores are one exit, ended by the last of them.
    if (svNo <= 0) return j + 1 == rcNo;
    // With 3 saves and 6 restores, j = 2 and j = 5 each end an exit.
    return (j + 1) % uint32_t(svNo) == 0;
}

uint16_t rg_set_son(REGINF* f, uint32_t set) {
    // Only a function whose callers are all known hands registers up.
    if (!f->reg_fathctp) {
        oc_internal("8402", "OT/rg_asm", __LINE__, "Father Func must be Exist", "rg_set_son");
        return 0;
    }
    for (FATHFUNC* p = f->reg_fathctp; p; p = p->fath_nexttblp) {
        oc_poll();
        // The caller's own decision reads this word later, when the walk reaches it. A caller
        // without a record is passed over.
        if (p->fath_reginfp) p->fath_reginfp->reg_son_usereg[0] |= set;
    }
    return 1;
}

uint32_t rg_callmask(const REGINF* f) {
    uint32_t m = 0;
    for (const FATHFUNC* p = f->reg_fathctp; p; p = p->fath_nexttblp) {
        oc_poll();
        m |= p->call_usereg[0];
    }
    return m;
}

RG_RENEW* rg_mk_renew_kx(REGINF* f, uint32_t newSet, const RG_SVRCOB* list, uint16_t kxm, uint16_t savesPR) {
    RG_RENEW* r = oc_make<RG_RENEW>();
    int32_t old = 0;
    int32_t size = rg_svrc_sz_kx(newSet, f->reg_svrc_reg[0], &old);
    // Bit 26 of the second save word tells whether PR was saved before; its 2 bytes count for kxm
    // functions alone.
    if (kxm) size += rg_check_svrc_PR_kxm(uint16_t((f->reg_svrc_reg[1] >> 26) & 1), savesPR, list);
    r->ch_regsz = int16_t(size);
    r->old_regsz = int16_t(-old);
    f->reg_renewtp = r;
    return r;
}

void rg_startup_kx(REGINF* f, RG_SVRCOB* first, uint16_t savesPR, uint16_t bigEndian, uint16_t kxm) {
    f->reg_regchgp = nullptr;
    f->reg_renewtp = nullptr;
    if (!f->reg_svrc_reg[0] && !f->reg_svrc_reg[1]) return;
    // It never returns: nothing but the procedure register stays saved.
    if (savesPR) rg_mk_svrcob_kx(0, first, 1, bigEndian);
    rg_mk_renew_kx(f, 0, first, kxm, savesPR);
}

void rg_optimize_reginf_kx(REGINF* f, const INPUTINF& in, RG_SVRCOB* first, uint16_t savesPR, uint16_t bigEndian,
                           uint16_t kxm, uint32_t claimed) {
    RGDecisionKX d = rg_optimize_kx(in, f->reg_svrc_reg[0], first, savesPR, bigEndian, kxm, claimed);
    f->reg_regchgp = d.renames;
    if (d.give) rg_set_son(f, d.give);
    f->reg_renewtp = d.changed ? rg_mk_renew_kx(f, d.saved, first, kxm, savesPR) : nullptr;
}

void rg_asm_reginf_kx(REGINF* f, const INPUTINF& in, RG_SVRCOB* first, uint16_t savesPR, uint16_t bigEndian,
                      uint16_t kxm) {
    RGDecisionKX d = rg_asm_kx(in, f->reg_svrc_reg[0], first, savesPR, bigEndian);
    f->reg_regchgp = nullptr;
    f->reg_renewtp = d.changed ? rg_mk_renew_kx(f, d.saved, first, kxm, savesPR) : nullptr;
}

// Frees what hangs on the records, not the REGINF records themselves, and clears each pointer so
// that a second call finds nothing to free.
void rg_free_reginf_list(REGINF* head) {
    for (REGINF* r = head; r; r = r->reg_nxregtp) {
        oc_poll();
        rg_free_regchg(r->reg_regchgp);
        r->reg_regchgp = nullptr;
        std::free(r->reg_renewtp);
        r->reg_renewtp = nullptr;
        for (FATHFUNC* p = r->reg_fathctp; p;) {
            FATHFUNC* n = p->fath_nexttblp;
            std::free(p);
            p = n;
        }
        r->reg_fathctp = nullptr;
    }
}
