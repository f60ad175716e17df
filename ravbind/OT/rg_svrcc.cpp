// The code-change records of a KX function's new save and restore code: old
// instructions changed or deleted (NOP in a delay slot), new ones inserted.
#include <cstring>

#include "OT/oc_psdtbl.h"
#include "OT/oc_serch.h"
#include "OT/oc_updat.h"
#include "OT/oc_updat_rgsave.h"
#include "OT/rg_main.h"

uint16_t rg_is_delayed_branch_kx(uint16_t op) {
    switch (op) {
        case 7: case 8: case 27: case 28: case 51: case 52: case 81: case 82: case 83: case 84:
            return 1;
        default:
            return 0;
    }
}

// Pairs one old instruction with the next new one. Called in turn for the old instructions with
// the same cursor, it uses the new list up one node a call; once the list is out, or with a null
// cursor, the old instruction is deleted. Four old and three new ones give three changes and one
// deletion.
void rg_svrcchg3_kx(CODCH* c, RG_SVRCOB** cursor, uint32_t size, uint32_t offset, uint32_t end, uint16_t mode,
                    uint16_t optimize) {
    c->chg_old_sz = size;
    RG_SVRCOB* r = cursor ? *cursor : nullptr;
    // A node of size 0 ends the list just as null does, and the cursor stays on it, so later calls
    // delete too.
    if (r && r->obsize == 0) r = nullptr;
    if (r) {
        c->chg_rg_flg = mode ? RG_RECOVER : RG_SAVE;
        std::memcpy(c->chg_code, mode ? r->recover : r->save, r->obsize);
        c->chg_new_sz = r->obsize;
        c->chg_flg = COD_CHG | (optimize ? COD_DELAY : 0);
        c->chg_rg_flg |= RG_CHANGE;
        *cursor = r->nx_svrcob;
    } else {
        c->chg_new_sz = 0;
        c->chg_flg = COD_DEL;
        c->chg_rg_flg = uint8_t((mode ? RG_RECOVER : RG_SAVE) | RG_DELETE);
    }
    c->ext_off = end - offset;
}

// Runs after rg_svrcchg3_kx, since it acts only on a record already marked COD_DEL. Deleting the
// instruction behind a delayed branch would let the following one slide into the delay slot, so a
// NOP takes its place.
void rg_changeNop_kx(CODCH* c, uint16_t previousOp, uint16_t bigEndian, uint16_t optimize) {
    if (!(c->chg_flg & COD_DEL) || !rg_is_delayed_branch_kx(previousOp)) return;
    c->chg_code[0] = bigEndian ? 0x00 : 0x09;
    c->chg_code[1] = bigEndian ? 0x09 : 0x00;
    c->chg_flg = COD_CHG | (optimize ? COD_DELAY : 0);
    c->chg_new_sz = 2;
    c->chg_rg_flg = uint8_t((c->chg_rg_flg & ~RG_DELETE) | RG_CHANGE | RG_CHGNOP);
}

// braTarget counts only when lastRestore is 0, and COD_DELAY is added for restores alone.
uint8_t rg_insert_flags_kx(uint16_t mode, uint16_t lastRestore, uint16_t braTarget, uint16_t optimize) {
    uint8_t f = COD_ADD | COD_LABEL;  // a save, or a restore inside the body
    if (mode == 1 && lastRestore) f = COD_ADD | COD_FUNCL;
    else if (mode == 1 && braTarget) f = COD_ADD | COD_FUNCL | FL_NOTMV;
    if (mode == 1 && optimize) f |= COD_DELAY;
    return f;
}

// Turns the new instructions left over by rg_svrcchg3_kx into insertions. They share the offset p,
// so the list order is the code order. The sizes are added to *total, not stored, and an exhausted
// cursor yields null.
CODCH* rg_svrcchg4_kx(RG_SVRCOB** cursor, uint16_t mode, uint32_t p, uint32_t end, uint8_t flags, int32_t* total) {
    CODCH* head = nullptr;
    CODCH** tail = &head;
    for (RG_SVRCOB* r = *cursor; r && r->obsize; r = r->nx_svrcob) {
        oc_poll();
        CODCH* c = oc_make<CODCH>();
        std::memcpy(c->chg_code, mode ? r->recover : r->save, r->obsize);
        c->chg_new_sz = r->obsize;
        c->chg_flg = flags;
        c->chg_rg_flg = uint8_t((mode ? RG_RECOVER : RG_SAVE) | RG_INSERT);
        c->chg_ob_off = p;
        c->ext_off = end - p;
        oc_rg_set_stackoff(c, int16_t(mode));
        *tail = c;
        tail = &c->chg_nexttblp;
        *total += int32_t(r->obsize);
        *cursor = r->nx_svrcob;
    }
    return head;
}

uint16_t rg_ch_regname_kx(const REGCHG* chain, PSDTBL* t, uint8_t* before, uint8_t* after) {
    uint16_t changed = 0;
    if (!t || !chain) return 0;
    for (int k = 0; k < 2; ++k) {
        oc_poll();
        auto* ea = static_cast<EA_TBL_KX*>(t->psd_eatbl[k]);
        if (!ea) break;
        switch (ea->ea_type) {
            case 1: case 2: case 3: case 4: case 6: case 7: case 8: case 9: case 20:
                break;
            default:
                continue;
        }
        const uint8_t b = ea->ea_reg;
        if (b == 0 || (b & 0xF0) != 0x10) continue;  // floating-point and system registers stay
        for (const REGCHG* r = chain; r; r = r->regc_nexttblp) {
            oc_poll();
            // The first matching entry decides and the loop ends there, so a swap 8 to 9, 9 to 8
            // turns 0x18 into 0x19 and not back.
            if ((r->sour_reg & 0x0F) != (b & 0x0F)) continue;
            ea->ea_reg = uint8_t(0x10 | (r->dest_reg & 0x0F));
            *before = r->sour_reg & 0x0F;
            *after = r->dest_reg & 0x0F;
            changed = 1;
            break;
        }
    }
    return changed;
}
