// The code-change records of a KX function's new save and restore code: old
// instructions changed or deleted (NOP in a delay slot), new ones inserted.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CD/cd_executor.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/oc_updat_rgsave.h"
#include "OT/register/rg_main.h"

// Takes the decoder's psd_op number. A 1 means the instruction behind this one sits in a delay
// slot and runs as part of the branch: it cannot simply vanish, and code put behind it is not
// reached when the branch is taken.
uint16_t rg_is_delayed_branch_kx(uint16_t op) {
    switch (op) {
        case 7: case 8: case 27: case 28: case 51: case 52: case 81: case 82: case 83: case 84:
            return 1;
        default:
            return 0;
    }
}

// Takes one record off the list per call and moves the cursor on. A null cursor, a null record or
// one with obsize 0 means the list is used up, and the old instruction is deleted instead. With
// size 2, a 2-byte record changes the length by 0 and a deletion by -2. Mode 0 takes the save
// code, any other mode the restore code.
void rg_svrcchg3_kx(CODCH* c, RG_SVRCOB** cursor, uint32_t size, uint32_t offset, uint32_t end, uint16_t mode,
                    uint16_t optimize) {
    c->chg_old_sz = size;
    RG_SVRCOB* r = cursor ? *cursor : nullptr;
    if (r && r->obsize == 0) r = nullptr;
    if (r) {
        c->chg_rg_flg = mode ? RG_RECOVER : RG_SAVE;
        std::memcpy(c->chg_code, mode ? r->recover : r->save, r->obsize);
        c->chg_new_sz = r->obsize;
        c->chg_flg = COD_CHG | (optimize ? COD_DELAY : 0);
        // The assignment above already set RG_SAVE or RG_RECOVER, so this must add its bit and not
        // overwrite them.
        c->chg_rg_flg |= RG_CHANGE;
        *cursor = r->nx_svrcob;
    } else {
        c->chg_new_sz = 0;
        c->chg_flg = COD_DEL;
        c->chg_rg_flg = uint8_t((mode ? RG_RECOVER : RG_SAVE) | RG_DELETE);
    }
    // Distance from the instruction to the end the caller chose. Both are unsigned, so end must
    // not lie before offset.
    c->ext_off = end - offset;
}

// Acts on a record already marked as a deletion, so it has to run after rg_svrcchg3_kx. Deleting
// the instruction in a delay slot would pull the next one into the slot; a 2-byte NOP keeps it
// filled, and the net change becomes 0 instead of -2.
void rg_changeNop_kx(CODCH* c, uint16_t previousOp, uint16_t bigEndian, uint16_t optimize) {
    if (!(c->chg_flg & COD_DEL) || !rg_is_delayed_branch_kx(previousOp)) return;
    // The NOP is the halfword 0x0009, stored in the byte order of the target.
    c->chg_code[0] = bigEndian ? 0x00 : 0x09;
    c->chg_code[1] = bigEndian ? 0x09 : 0x00;
    c->chg_flg = COD_CHG | (optimize ? COD_DELAY : 0);
    c->chg_new_sz = 2;
    // RG_DELETE has to go, or the record would count as both deleted and changed; the save or
    // restore bit stays.
    c->chg_rg_flg = uint8_t((c->chg_rg_flg & ~RG_DELETE) | RG_CHANGE | RG_CHGNOP);
}

// COD_FUNCL matters beyond the record itself: rg_ChainCodeChg puts records that carry it ahead of
// the others at the same offset. The last restore wins over a branch target, so FL_NOTMV is set
// just for a branch target that is not the last restore.
uint8_t rg_insert_flags_kx(uint16_t mode, uint16_t lastRestore, uint16_t braTarget, uint16_t optimize) {
    uint8_t f = COD_ADD | COD_LABEL;  // a save, or a restore inside the body
    if (mode == 1 && lastRestore) f = COD_ADD | COD_FUNCL;
    else if (mode == 1 && braTarget) f = COD_ADD | COD_FUNCL | FL_NOTMV;
    if (mode == 1 && optimize) f |= COD_DELAY;
    return f;
}

// Turns what is left of the list into insertions that all share offset p. Appending at the tail
// keeps the list order, which is the order the instructions will run in. The records come back
// unchained and without symbol or file position; insertRest fills those in. Adds the inserted
// bytes to *total and leaves *cursor behind the last record used.
CODCH* rg_svrcchg4_kx(const OCLinkTables& tables, RG_SVRCOB** cursor, uint16_t mode, uint32_t p, uint32_t end,
                      uint8_t flags, int32_t* total) {
    CODCH* head = nullptr;
    CODCH** tail = &head;
    // An empty record ends the list just as a null pointer does.
    for (RG_SVRCOB* r = *cursor; r && r->obsize; r = r->nx_svrcob) {
        oc_poll();
        CODCH* c = oc_make<CODCH>();
        std::memcpy(c->chg_code, mode ? r->recover : r->save, r->obsize);
        c->chg_new_sz = r->obsize;
        c->chg_flg = flags;
        c->chg_rg_flg = uint8_t((mode ? RG_RECOVER : RG_SAVE) | RG_INSERT);
        c->chg_ob_off = p;
        c->ext_off = end - p;
        oc_rg_set_stackoff(tables, c, int16_t(mode));
        *tail = c;
        tail = &c->chg_nexttblp;
        *total += int32_t(r->obsize);
        *cursor = r->nx_svrcob;
    }
    return head;
}

// Renames the registers of one decoded instruction by the pairs in chain. Returns 1 when an
// operand matched; before and after then hold the last pair applied, and otherwise are left
// untouched. For example, operand register 0x18 with a pair 8 to 10 becomes 0x1A, with before 8
// and after 10.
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
        // General registers are coded 0x10 to 0x1F, the number in the low four bits.
        if (b == 0 || (b & 0xF0) != 0x10) continue;  // floating-point and system registers stay
        for (const REGCHG* r = chain; r; r = r->regc_nexttblp) {
            oc_poll();
            if ((r->sour_reg & 0x0F) != (b & 0x0F)) continue;
            ea->ea_reg = uint8_t(0x10 | (r->dest_reg & 0x0F));
            *before = r->sour_reg & 0x0F;
            *after = r->dest_reg & 0x0F;
            changed = 1;
            // The first matching pair ends the search. Going on would rename twice: with pairs 8
            // to 9 and 9 to 8, register 8 would end up as 8 again.
            break;
        }
    }
    return changed;
}

// --- The records of one function over its object code.

namespace {
const char kSource[] = "OT/rg_svrcc";

bool trace(uint32_t n) { return cd_checkItem("OPT_REGISTER", n) != 0; }

// The operand pointers in t are set by decodeAt to this object's own ea array, so a copied Decoded
// would still point into its source. Decode into the place where the result is to stay. A length
// of -1 means nothing was decoded.
struct Decoded {
    PSDTBL t{};
    EA_TBL_KX ea[2]{};
    uint8_t bytes[14]{};
    int32_t length = -1;
};

// Decodes the instruction at a piece offset.
bool decodeAt(const OTPassContext& cx, const OBObject* code, CMPosition objFile, CMPosition piecePos, uint32_t offset,
              Decoded* d) {
    *d = Decoded{};
    // This test also keeps the subtraction below from wrapping.
    if (!code || offset >= code->getSize()) return false;
    // Near the end of the piece fewer than 14 bytes remain, and the decoder is told how many it
    // may use.
    const uint32_t n = std::min<uint32_t>(14, code->getSize() - offset);
    if (!code->getAt(offset, d->bytes, n)) return false;
    d->t.psd_eatbl[0] = &d->ea[0];
    d->t.psd_eatbl[1] = &d->ea[1];
    const uint16_t k = oc_obtopse(cx, n, d->bytes, objFile, piecePos, offset, &d->t);
    d->length = k == 0xFFFF ? -1 : int32_t(k);
    return d->length >= 2;
}

bool isR15(const EA_TBL_KX& e) { return e.ea_reg == 0x1F; }
// MOV.L Rm,@-R15 and MOV.L @R15+,Rn, the single save and restore forms.
bool isPush(const Decoded& d) {
    // Saves and restores share one psd_op; the operand forms tell them apart, here a plain
    // register stored through R15 with predecrement.
    return d.t.psd_op == 0x24 && d.ea[0].ea_type == KXEA_REG && d.ea[1].ea_type == KXEA_PREDEC && isR15(d.ea[1]);
}
bool isPop(const Decoded& d) {
    return d.t.psd_op == 0x24 && d.ea[0].ea_type == KXEA_POSTINC && isR15(d.ea[0]) && d.ea[1].ea_type == KXEA_REG;
}
// Accepted as a save as well as a restore, since no operand is looked at.
bool isMultiple(const Decoded& d) { return d.t.psd_op == 0x77; }
// An instruction that names R15 in any operand (or moves the stack itself).
bool touchesStack(const Decoded& d) {
    for (const EA_TBL_KX& e : d.ea)
        if (e.ea_type != KXEA_NONE && (e.ea_reg & 0x0F) == 0x0F && (e.ea_reg & 0xF0) == 0x10) return true;
    return isMultiple(d);
}

// The code change gives up: the function's records stay unmade and the pass
// is undone without message 1400.
int16_t giveUp(const OTPassContext& cx, const char* why, const OBSymbol* s) {
    // The calls all come before the function's first record is chained, so giving up leaves none
    // of its changes on the piece's list.
    if (trace(71)) std::printf(" rg_mk_codch: left as loaded (%s) value[0x%08x]\n", why, s ? unsigned(s->m_value) : 0u);
    cx.registers.go = 0;
    cx.registers.quiet = 1;
    return 0;
}

// What rg_mk_codch_kx found out about the function, handed to the helpers so that they need not
// look it up again. The pointers are borrowed; nothing here frees them.
struct FunctionCode {
    CMPosition symbolPos = nullptr;
    const OBSymbol* symbol = nullptr;
    const SYM_OPT* record = nullptr;
    const PFUNC_OPT* function = nullptr;
    CMPosition piecePos = nullptr;
    OBObject* code = nullptr;
    CMPosition objFile = nullptr;
    uint16_t optimize = 0;
    uint16_t bigEndian = 1;
};

// The records left on the list, inserted at p.
int32_t insertRest(const OCLinkTables& tables, const FunctionCode& fc, RG_SVRCOB* cursor, uint16_t mode, uint32_t p,
                   uint32_t end) {
    if (!cursor || cursor->obsize == 0) return 0;
    const SCT_SUB_OPT* x = oc_getSymOpt_bySubPos(tables, nullptr, fc.piecePos, p, 0, "rg_svrcchg4_kx");
    uint16_t last = 0, bra = 0;
    if (mode == 1) {
        // The last restore position is just behind the last old restore instruction: with restores
        // at 0x40 and 0x80 it is 0x82. If the function has no recorded restores, its end is used
        // instead.
        const auto* rc = static_cast<const uint32_t*>(fc.function->rc_offp);
        const uint32_t lastPosition = fc.function->rc_no > 0 && rc ? rc[fc.function->rc_no - 1] + 2
                                                                     : fc.symbol->m_value + fc.symbol->m_size;
        last = p == lastPosition;
        // The branch scan is needed only when the position is not the last restore, which takes
        // precedence anyway.
        if (!last) bra = rg_Bra_Dest_Check_kx(x, fc.symbolPos, p);
    }
    const uint8_t flags = rg_insert_flags_kx(mode, last, bra, fc.optimize);
    int32_t total = 0;
    CODCH* chain = rg_svrcchg4_kx(tables, &cursor, mode, p, end, flags, &total);
    while (chain) {
        // rg_ChainCodeChg overwrites the link, so the next record must be read first. Chaining
        // them one by one in list order keeps that order, because a later record goes behind
        // earlier ones with the same offset and flags.
        CODCH* next = chain->chg_nexttblp;
        chain->chg_nexttblp = nullptr;
        chain->sym_pos = fc.symbolPos;
        chain->obf_pos = fc.objFile;
        rg_ChainCodeChg(tables, chain, fc.piecePos);
        if (trace(101)) {
            std::printf(" @@rg_svrcc/rg_svrcchg4_kx Add Instruction@@\n");
            rg_dump_codch(chain);
        }
        chain = next;
    }
    return total;
}

// Old instructions from p (n bytes) take the list's pairs, or go; what the
// list has left is inserted behind them.
int32_t svrcchg(const OTPassContext& cx, const FunctionCode& fc, RG_SVRCOB* list, uint32_t p, int32_t n,
                const uint8_t* old, uint16_t mode, uint32_t end) {
    // Returns the net change in bytes. With n = 2 and a list of three 2-byte records, the first
    // replaces the old instruction and the other two are inserted at p + 2, giving +4. With n = 0
    // everything is inserted at p; with a null list the old instructions are deleted.
    if (list && list->obsize == 0) list = nullptr;
    // The cursor is a local copy, so the caller's list stays whole and can be used again for the
    // next exit.
    RG_SVRCOB* cursor = list;
    int32_t total = 0;
    // Old instructions are taken two bytes at a time, an odd n being rounded up.
    const int32_t count = n > 0 ? (n + 1) / 2 : 0;
    for (int32_t k = 0; k < count; ++k) {
        oc_poll();
        const uint32_t offset = p + 2 * uint32_t(k);
        if (offset >= fc.code->getSize()) {
            oc_internal("8424", kSource, __LINE__, "OBObject Size or SAVE/RECOVER POSITION not Correct",
                        "rg_svrcchg_kx");
            return total;
        }
        CODCH* c = oc_make<CODCH>();
        c->sym_pos = fc.symbolPos;
        c->obf_pos = fc.objFile;
        c->chg_ob_off = offset;
        c->chg_code_old[0] = old[2 * k];
        c->chg_code_old[1] = old[2 * k + 1];
        rg_svrcchg3_kx(c, &cursor, 2, offset, end, mode, fc.optimize);
        // Only a deleted restore can need the NOP. The test on offset keeps offset - 2 from
        // wrapping at the start of the piece.
        if (mode == 1 && (c->chg_flg & COD_DEL) && offset >= 2) {
            Decoded before;
            // A length of 2 means the decoded instruction ends exactly where the deleted one
            // begins.
            if (decodeAt(cx, fc.code, fc.objFile, fc.piecePos, offset - 2, &before) && before.length == 2)
                rg_changeNop_kx(c, before.t.psd_op, fc.bigEndian, fc.optimize);
        }
        oc_rg_set_stackoff(cx.tables, c, int16_t(mode));
        rg_ChainCodeChg(cx.tables, c, fc.piecePos);
        // The sizes are cast before subtracting so that a deletion counts as -2 and not as a huge
        // unsigned number.
        total += int32_t(c->chg_new_sz) - int32_t(c->chg_old_sz);
        if (trace(101)) {
            std::printf(" @@rg_svrcc/rg_svrcchg_kx CHG/DEL Instruction@@\n");
            rg_dump_codch(c);
        }
    }
    return total + insertRest(cx.tables, fc, cursor, mode, p + 2 * uint32_t(count), end);
}

// A copy of the list in reverse order (the restores undo the saves).
RG_SVRCOB* reversedCopy(const RG_SVRCOB* first) {
    // Saves A, B, C give restores C, B, A. The list is copied because the saves and the caller
    // still use the original order. An empty end record is not copied; the copy ends in a null
    // pointer, and freeList has to release it.
    RG_SVRCOB* head = nullptr;
    for (const RG_SVRCOB* r = first; r && r->obsize; r = r->nx_svrcob) {
        RG_SVRCOB* c = oc_make<RG_SVRCOB>();
        *c = *r;
        c->nx_svrcob = head;
        head = c;
    }
    return head;
}
void freeList(RG_SVRCOB* r) {
    while (r) {
        RG_SVRCOB* n = r->nx_svrcob;
        std::free(r);
        r = n;
    }
}
}  // namespace

// Links the record into its piece's list, kept in ascending order of chg_ob_off. When no piece
// record is found, c stays unlinked.
void rg_ChainCodeChg(const OCLinkTables& tables, CODCH* c, CMPosition piecePos) {
    if (!piecePos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    SCT_SUB_OPT* r = oc_getSymOpt_bySubPos(tables, c->obf_pos, piecePos, c->chg_ob_off, 1, "rg_ChainCodeChg-1");
    if (!r) return;
    // Working on the address of the link, not on the record, makes an insertion at the head the
    // same as one in the middle.
    auto** link = reinterpret_cast<CODCH**>(&r->sub_opt_codchgtopp);
    const bool pop = c->chg_flg & COD_FUNCL;
    while (CODCH* e = *link) {
        oc_poll();
        // At equal offsets a new record goes behind those already there, except that one with
        // COD_FUNCL stops before the first without it. With F1 and N1 at one offset, a new F2
        // gives F1, F2, N1, and a new N2 then goes last.
        if (e->chg_ob_off > c->chg_ob_off || (e->chg_ob_off == c->chg_ob_off && pop && !(e->chg_flg & COD_FUNCL)))
            break;
        link = &e->chg_nexttblp;
    }
    c->chg_nexttblp = *link;
    *link = c;
}

// Reverses in place by turning the links round, so the old first pointer afterwards names the last
// record. obsize is not looked at: an empty end record would come out first and make the list look
// empty to the loops that stop there.
RG_SVRCOB* rg_rev_svrcob(RG_SVRCOB* first) {
    RG_SVRCOB* previous = nullptr;
    while (first) {
        RG_SVRCOB* n = first->nx_svrcob;
        first->nx_svrcob = previous;
        previous = first;
        first = n;
    }
    return previous;
}

// Answers 1 when a branch inside the function, one without a symbol, lands on a.
uint16_t rg_Bra_Dest_Check_kx(const SCT_SUB_OPT* x, CMPosition symbolPos, uint32_t a) {
    const OBSymbol* s = symbolPos ? OBSymbolList::at(symbolPos) : nullptr;
    if (!x || !s) return 0;
    if (!x->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return 0;
    }
    const OBObjectSectionSub* ob = oc_getObObSub(x, "rg_Bra_Dest_Check_kx");
    const uint32_t base = ob ? ob->m_offset : 0;
    for (const OFFINF_KX* e = x->sub_opt_offinftopp; e; e = e->next) {
        oc_poll();
        const uint32_t at = base + e->secoffset;
        if ((e->off_inf & DEL_ON) || at < s->m_value) continue;
        // Leaving here relies on the entries being in ascending offset order.
        if (at >= s->m_value + s->m_size) break;
        if (!(e->off_inst_kind & INST_JSR)) continue;
        const auto* j = static_cast<const JSRINF*>(e->off_infptr);
        // The displacement counts halfwords from the branch address plus 4. A branch at 0x100 with
        // displacement -8 reaches 0x100 + 4 - 16 = 0xF4; the unsigned sum wraps correctly for
        // backward branches.
        if (j && (j->jsr_kind & JSR_BRA) && !j->jsr_symtbl_posp && at + 4 + 2 * int32_t(j->jsr_disp) == a) return 1;
    }
    return 0;
}

// Works in two stages: first the old code is located and checked, and any doubt gives up; then the
// records are made, saves before restores. Returns the net change in bytes, narrowed to 16 bits.
int16_t rg_mk_codch_kx(const OTPassContext& cx, CMPosition P, RG_SVRCOB** listRef) {
    OCRunningStackOffsets& run = oc_updateContext(cx.tables).runningStackOffsets;
    // The running offsets are shared through the update context, so they must start fresh for this
    // function.
    run = OCRunningStackOffsets{};
    if (!P) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return 0;
    }
    FunctionCode fc;
    fc.symbolPos = P;
    fc.symbol = OBSymbolList::at(P);
    fc.record = fc.symbol ? oc_getSymOpt_bySymbol(fc.symbol, 1, "rg_mk_codch_kx-1") : nullptr;
    // persymp is read as a function record only when the attribute says it is one.
    fc.function = fc.record && (fc.record->sym_opt_attr & SYM_FUNCTION)
                      ? static_cast<const PFUNC_OPT*>(fc.record->persymp)
                      : nullptr;
    if (!fc.function) return giveUp(cx, "no function record", fc.symbol);
    fc.piecePos = fc.symbol->m_piece.get();
    if (!fc.piecePos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return 0;
    }
    const SCT_SUB_OPT* t =
        oc_getSymOpt_bySubPos(cx.tables, nullptr, fc.piecePos, fc.symbol->m_value, 0, "rg_mk_codch_kx-2");
    if (!t) return giveUp(cx, "no piece record", fc.symbol);
    if (!t->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return 0;
    }
    fc.objFile = fc.record->objfil_posp;
    fc.code = SUB_AT(fc.piecePos) ? SUB_AT(fc.piecePos)->m_object : nullptr;
    if (!fc.code) return giveUp(cx, "no code", fc.symbol);
    fc.optimize = (fc.record->sym_opt_attr2 & SYM_OPTIMIZE) ? 1 : 0;
    fc.bigEndian = oc_cpulittle(cx) ? 0 : 1;
    const uint32_t value = fc.symbol->m_value, size = fc.symbol->m_size;
    const OBObjectSectionSub* ob = oc_getObObSub(t, "rg_mk_codch_kx");
    const uint32_t base = ob ? ob->m_offset : 0;

    // The entry and the restore points (the ends of the function's blocks).
    uint32_t entry = value;
    struct Point {
        uint32_t address;
        uint32_t skip;
    };
    std::vector<Point> points;
    for (const OFFINF_KX* e = t->sub_opt_offinftopp; e; e = e->next) {
        oc_poll();
        const uint32_t a = base + e->secoffset;
        if ((e->off_inf & DEL_ON) || a < value) continue;
        // The last place a 2-byte instruction can start is value + size - 2; testing size first
        // keeps that from wrapping.
        if (size < 2 || a > value + size - 2) break;
        const OBSymbol* es = e->symtbl_posp ? OBSymbolList::at(e->symtbl_posp) : nullptr;
        // The entry can lie behind the symbol's own address; if several entries match, the last
        // one counts.
        if (es && (es->type() == 2 || es->type() == 0xE)) entry = a;
        if (e->off_inst_kind & (INST_RTSN | INST_RTS)) points.push_back({a, e->off_skip});
    }
    const PFUNC_OPT* f = fc.function;
    RG_SVRCOB* list = listRef ? *listRef : nullptr;
    const bool pairs = list && list->obsize != 0;
    const auto* sv = static_cast<const uint32_t*>(f->sv_offp);
    const auto* rc = static_cast<const uint32_t*>(f->rc_offp);
    const uint32_t svNo = f->sv_no > 0 && sv ? uint32_t(f->sv_no) : 0;
    const uint32_t rcNo = rc ? f->rc_no : 0;
    int32_t total = 0;
    Decoded d;

    if (svNo == 0) {
        // Nothing saved yet: the new code is inserted at the entry and
        // before every return, whose delay slot must not touch the stack the
        // inserted restores give back.  A function with restore
        // instructions but no saves is not one the compiler writes.
        if (pairs && points.empty()) return giveUp(cx, "no return", fc.symbol);
        for (uint32_t j = 0; j < rcNo; ++j)
            if (decodeAt(cx, fc.code, fc.objFile, fc.piecePos, rc[j], &d) && (isPop(d) || isMultiple(d)))
                return giveUp(cx, "restores without saves", fc.symbol);
        // The restores go in front of the return, so its delay slot runs after them, with the
        // stack pointer already moved back. A slot that cannot be decoded is refused as well.
        for (const Point& r : points) {
            if (!decodeAt(cx, fc.code, fc.objFile, fc.piecePos, r.address, &d)) return giveUp(cx, "return", fc.symbol);
            if (rg_is_delayed_branch_kx(d.t.psd_op) &&
                (!decodeAt(cx, fc.code, fc.objFile, fc.piecePos, r.address + 2, &d) || touchesStack(d)))
                return giveUp(cx, "stack in the delay slot", fc.symbol);
        }
        const uint32_t end = points.empty() ? value + size : points.back().address + points.back().skip;
        if (trace(71)) std::printf(" rg_mk_codch: call rg_svrcchg for SAVE   (2) svrc_stat[%d]\n", int(entry));
        static const uint8_t zero[2] = {0, 0};
        // With n = 0 no old bytes are read; the zero array just fills the parameter.
        total = svrcchg(cx, fc, list, entry, 0, zero, 0, end);
        // Each exit starts from the state the saves left, so it is kept here and put back after
        // every exit; otherwise the second exit would carry on from the first one's restores.
        const OCRunningStackOffsets kept = run;
        RG_SVRCOB* reversed = reversedCopy(list);
        for (const Point& r : points) {
            oc_poll();
            if (trace(71))
                std::printf(" rg_mk_codch: call rg_svrcchg for RECOVER(2) svrc_stat[%d]\n", int(r.address));
            total += svrcchg(cx, fc, reversed, r.address, 0, zero, 1, r.address + r.skip);
            run = kept;
        }
        freeList(reversed);
        return int16_t(total);
    }

    // The old code is known by its offsets: every one must hold a save or
    // restore instruction, one exit per group of svNo restores.
    if (rcNo == 0 || rcNo % svNo != 0) return giveUp(cx, "restore groups", fc.symbol);
    // Sized once and decoded in place, which keeps the operand pointers inside each element valid.
    std::vector<Decoded> saves(svNo), restores(rcNo);
    for (uint32_t i = 0; i < svNo; ++i)
        if (!decodeAt(cx, fc.code, fc.objFile, fc.piecePos, sv[i], &saves[i]) ||
            !(isPush(saves[i]) || isMultiple(saves[i])))
            return giveUp(cx, "save offset", fc.symbol);
    for (uint32_t j = 0; j < rcNo; ++j)
        if (!decodeAt(cx, fc.code, fc.objFile, fc.piecePos, rc[j], &restores[j]) ||
            !(isPop(restores[j]) || isMultiple(restores[j])))
            return giveUp(cx, "restore offset", fc.symbol);
    // The restores that take the new sequence: when one sits in a delay
    // slot, what is inserted behind it needs the slot exchanged first.
    const bool inserts = rg_svrcob_count(list) > 1;
    for (uint32_t j = 0; j < rcNo; ++j) {
        // A list of one record only replaces the old restore, so the delay slot does no harm then.
        // The test on rc[j] guards the subtraction below.
        if (!rg_restore_group_end(j, int32_t(svNo), rcNo) || !inserts || fc.optimize || rc[j] < 2) continue;
        // Code inserted at rc[j] + 2 would lie behind the branch and its slot and be skipped when
        // the branch is taken.
        if (decodeAt(cx, fc.code, fc.objFile, fc.piecePos, rc[j] - 2, &d) && d.length == 2 &&
            rg_is_delayed_branch_kx(d.t.psd_op))
            return giveUp(cx, "restore in a delay slot", fc.symbol);
    }
    size_t point = 0;
    uint32_t end = points.empty() ? value + size : points.back().address + points.back().skip;
    // The first save takes the whole new list and the others are deleted. Three old saves and two
    // new 2-byte ones give 0 + 2 - 2 - 2 = -2.
    for (uint32_t i = 0; i < svNo; ++i) {
        oc_poll();
        if (trace(71)) {
            std::printf("rg_mk_codch: OB 0x%08x - 0x%08x push/pop:0x%08x\n", unsigned(value),
                        unsigned(value + size - 1), unsigned(sv[i]));
            std::printf(" rg_mk_codch: call rg_svrcchg for SAVE    sv_sctoff[%d]\n", int(sv[i]));
        }
        total += svrcchg(cx, fc, i == 0 ? list : nullptr, sv[i], 2, saves[i].bytes, 0, end);
    }
    const OCRunningStackOffsets kept = run;
    // When go is no longer 1 the restores are not recorded, and the result covers the saves alone.
    if (cx.registers.go != 1) return int16_t(total);
    RG_SVRCOB* reversed = reversedCopy(list);
    if (!points.empty()) end = points[0].address + points[0].skip;
    for (uint32_t j = 0; j < rcNo; ++j) {
        oc_poll();
        if (trace(71)) std::printf(" rg_mk_codch: call rg_svrcchg for RECOVER rc_sctoff[%d]\n", int(rc[j]));
        // One restore per group takes the whole reversed list; the others are deleted or become a
        // NOP in a delay slot.
        if (rg_restore_group_end(j, int32_t(svNo), rcNo)) {
            total += svrcchg(cx, fc, reversed, rc[j], 2, restores[j].bytes, 1, end);
            // Moves to the next return after each group, so the restore groups must follow the
            // order of the returns. If there are fewer returns than groups, the last end stays in
            // use.
            if (point + 1 < points.size()) {
                ++point;
                end = points[point].address + points[point].skip;
            }
            run = kept;
        } else {
            total += svrcchg(cx, fc, nullptr, rc[j], 2, restores[j].bytes, 1, end);
        }
    }
    freeList(reversed);
    return int16_t(total);
}
