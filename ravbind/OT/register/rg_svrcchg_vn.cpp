// The code change of a VN-family function's save and restore code: the old
// save code of the prologue and the old restore code of every epilogue are
// replaced, instruction by instruction, by the new save list, and the body's
// stack accesses follow the changed frame.  Every change is a record in the
// change chain of the piece; the pass's update applies them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CD/cd_executor.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_check.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/oc_updat_rgsave.h"
#include "OT/register/rg_main.h"
#include "OT/register/rg_stack_vn.h"
#include "OT/register/rg_svrcc_vn.h"

namespace {

const char kSource[] = "OT/rg_svrcc";
constexpr uint16_t kJmp = 0x2F, kJsr = 0x30, kRts = 0x46, kRteL = 0x6E, kRtsL = 0x6F;
// The constants above are psd_op values of decoded instructions; these two are the code bytes of
// RTS.
constexpr uint8_t kReturn[2] = {0x54, 0x70};

bool trace(uint32_t n) { return cd_checkItem("OPT_REGISTER", n) != 0; }
bool vnq(const OTPassContext& cx) { return oc_cpumod(cx) & CPUMOD_VNQ; }

void dump(const char* what, const CODCH* c) {
    if (!trace(101)) return;
    std::printf("%s", what);
    rg_dump_codch(c);
}

// One decoded instruction with its bytes.
struct Insn {
    PSDTBL t{};
    EA_TBL_VN e[2]{};
    uint8_t bytes[14]{};
    uint16_t length = 0xFFFF;
    // The operand entries live in the object itself, so a plain copy of an Insn would still point
    // into its source; pass it by reference.
    Insn() {
        t.psd_eatbl[0] = &e[0];
        t.psd_eatbl[1] = &e[1];
    }
    // False for code the codec does not know.
    bool decode(const OTPassContext& cx, const uint8_t* code, uint32_t have, CMPosition obf, CMPosition piecePos,
                uint32_t at) {
        std::memcpy(bytes, code, have < sizeof bytes ? have : sizeof bytes);
        // New code, not yet in a piece, is decoded without its relocations.
        length = piecePos ? oc_obtopse(cx, have, bytes, obf, piecePos, at, &t)
                          : oc_obtopse_without_eatbl__noopt(cx, have, bytes, 0, &t);
        return length != 0xFFFF;
    }
};

// What the function's code change works on.
struct Function {
    CMPosition symbolPos = nullptr;
    CMPosition piecePos = nullptr;
    CMPosition obf = nullptr;
    const OBObject* code = nullptr;
    uint8_t optimize = 0;
    uint8_t interrupt = 0;
    // Reads the instruction at c of the piece (false when the offset lies
    // outside the code or the code is unknown).
    bool read(const OTPassContext& cx, uint32_t c, Insn& i) const {
        const uint32_t size = code ? code->getSize() : 0;
        if (c >= size) return false;
        uint8_t b[14] = {};
        // Near the end of the code fewer than 14 bytes are left: with size 100 and c 92, 8 bytes
        // are read and the rest of the buffer stays zero.
        const uint32_t have = size - c < sizeof b ? size - c : uint32_t(sizeof b);
        code->getAt(c, b, have);
        return i.decode(cx, b, have, obf, piecePos, c);
    }
};

// The stack bytes an instruction saves or restores.
uint32_t stackBytes(const OTPassContext& cx, const Insn& i, uint8_t optimize) {
    const uint16_t op = i.t.psd_op;
    // Jumps and calls count as 0 here, whatever the routine they reach pushes or pops. RTS counts
    // as 0 only outside VNQ.
    if (op == kJmp || op == kJsr || (!vnq(cx) && op == kRts)) return 0;
    REGSAVE set;
    if (vnq(cx))
        oc_Set_Reg_Save_Rec_Info_vnq(op, i.bytes, &set);
    else
        oc_rg_reginf_get_vn(cx.tables, op, i.t.psd_size, optimize, uint8_t(cx.registers.ownRgpar3), i.bytes, &set);
    return set.regsize;
}

// Bit 0x20 puts the length in the low nibble of kind. A record rewritten by rg_chg_rtsl_vnq has
// kind 0x22 and so counts 2 bytes, although its obsize is still 4.
uint32_t codeLength(const RG_SVRCOB* r) { return (r->kind & 0x20) ? (r->kind & 0x0F) : r->obsize; }
const uint8_t* codeOf(const RG_SVRCOB* r, uint8_t mode) { return mode ? r->recover : r->save; }

// Code the codec does not know leaves the function as loaded: the pass is
// undone without the stack message.
void unknownCode(const OTPassContext& cx) {
    // rg_mk_codch_vn goes on to the stack accesses and the epilogues only while go is 1, so this
    // also stops its remaining steps.
    cx.registers.go = 0;
    cx.registers.quiet = 1;
}

// The end flags of a stretch of old restore code, and its stack bytes.
struct RestoreWalk {
    bool ok = true;
    bool jmpEnd = false;
    bool rtslEnd = false;
    int32_t bytes = 0;
};
// Reads the old code without making records, so bad code is found before the first change of the
// stretch is chained. The end flags are set only by an instruction that ends exactly at pos + len.
RestoreWalk walkRestore(const OTPassContext& cx, const Function& fn, uint32_t pos, int32_t len, const char* reason) {
    RestoreWalk w;
    // Compared in 64 bits, so a negative length gives an empty walk rather than a wrapped end
    // offset.
    for (uint32_t c = pos; int64_t(c) < int64_t(pos) + len;) {
        oc_poll();
        if (!fn.code || c >= fn.code->getSize()) {
            oc_internal("8422", kSource, __LINE__, "OBObject Size or SV/RC POSITION not Correct", "rg_svrcchg_vn");
            w.ok = false;
            return w;
        }
        Insn i;
        if (!fn.read(cx, c, i)) {
            unknownCode(cx);
            w.ok = false;
            return w;
        }
        // A length of 0 would never move c forward, and the loop would not end.
        if (i.length < 2) {
            oc_internal("8412", kSource, __LINE__, reason, "rg_svrcchg_vn");
            w.ok = false;
            return w;
        }
        if (int64_t(c) + i.length == int64_t(pos) + len) {
            if (vnq(cx) && (i.t.psd_op == kRtsL || i.t.psd_op == kRteL)) w.rtslEnd = true;
            if (!vnq(cx) && i.t.psd_op == kJmp) w.jmpEnd = true;
        }
        w.bytes += int32_t(stackBytes(cx, i, fn.optimize));
        c += i.length;
    }
    return w;
}

CODCH* newRecord(const Function& fn, uint32_t at, uint32_t areaEnd) {
    auto* c = oc_make<CODCH>();
    if (!c) return nullptr;
    c->chg_ob_off = at;
    c->obf_pos = fn.obf;
    c->sym_pos = fn.symbolPos;
    // Distance from the change to the end of the restore area: a change at 0x40 with the area
    // ending at 0x4A gets 10.
    c->ext_off = areaEnd - at;
    return c;
}

// The marks of a restore instruction inserted at c: a branch lands there, or
// a label is defined there.
void insertMarks(const OTPassContext& cx, const Function& fn, CODCH* c, uint32_t at, uint32_t pos) {
    // With no old code in the stretch there is nothing to mark. The bits are ORed in, so a caller
    // must assign chg_flg before the call; a plain assignment afterwards would drop the mark.
    if (at == pos) return;
    if (rg_Bra_Dest_Check(cx.tables, fn.symbolPos, at)) c->chg_flg |= FL_NOTMV;
    if (rg_Sym_Dest_Check(cx, fn.piecePos, at)) c->chg_rg_flg |= RG_LB_MV;
}

// The registers of a save list as a candidate's mask.
uint32_t registerMask(const RG_SVRCOB* l, uint8_t mode) {
    uint32_t mask = 0;
    for (const RG_SVRCOB* r = l; r; r = r->nx_svrcob) {
        const uint8_t* b = codeOf(r, mode);
        // Goes by obsize, not codeLength. 01 00 6D F4 sets bit 20 (ER4), 6D 75 bit 5 (R5), and 6D
        // 7D bit 13 (E5), since bit 3 of the register nibble selects the En half.
        if (r->obsize == 4) mask |= 1u << (16 + (b[3] & 7));
        else if (r->obsize == 2) mask |= (b[1] & 0x08) ? 1u << (8 + (b[1] & 7)) : 1u << (b[1] & 7);
    }
    return mask;
}

}  // namespace

uint16_t rg_Bra_Dest_Check(const OCLinkTables& tables, CMPosition symbolPos, uint32_t offset) {
    if (!symbolPos) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return 0;
    }
    const OBSymbol* s = OBSymbolList::at(symbolPos);
    const SYM_OPT* o = oc_getSymOpt_bySymPos(symbolPos, 1, "rg_Bra_Dest_Check");
    if (!s || !o) return 0;
    // Starts at the record that covers the function's first byte and follows the chain of its
    // pieces, comparing the addend of each section constant. One match is enough.
    for (const SCT_SUB_OPT* r =
             oc_getSymOpt_bySubPos(tables, o->objfil_posp, s->m_piece.get(), s->m_value, 1, "rg_Bra_Dest_Check");
         r; r = r->sub_opt_nexttblp) {
        oc_poll();
        for (const auto* k = static_cast<const SCONST*>(r->sub_opt_sconstptr); k; k = k->sc_next) {
            oc_poll();
            if (uint32_t(k->sc_addend) == offset) return 1;
        }
    }
    return 0;
}

// Works in stages: check the old code and total its stack bytes, pair old with new instructions,
// insert what is left of the list, settle the return of a restore stretch, then note a candidate.
// Nothing is patched here; the code read stays the old code throughout. A failure part way returns
// the sum of the records already chained, and these stay in the chain, so the caller must look at
// go as well as at the result.
int32_t rg_svrcchg_vn(const OTPassContext& cx, const OBObject* code, CMPosition symbolPos, RG_SVRCOB* first,
                      uint32_t pos, int16_t len, uint8_t mode) {
    // A first record with obsize 0 stands for an empty list, and then the old code is only
    // deleted.
    RG_SVRCOB* list = first && first->obsize != 0 ? first : nullptr;
    if (!symbolPos) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return 0;
    }
    const SYM_OPT* o = oc_getSymOpt_bySymPos(symbolPos, 1, "rg_svrcchg_vn-1");
    if (!o) return 0;
    if (!o->objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return 0;
    }
    const OBSymbol* s = OBSymbolList::at(symbolPos);
    const auto* f = static_cast<const PFUNC_OPT*>(o->persymp);
    Function fn;
    fn.symbolPos = symbolPos;
    fn.piecePos = s ? s->m_piece.get() : nullptr;
    fn.obf = o->objfil_posp;
    fn.code = code;
    fn.optimize = (o->sym_opt_attr2 & SYM_OPTIMIZE) ? 1 : 0;
    fn.interrupt = (o->sym_opt_attr & SYM_INTRUPT) ? 1 : 0;
    int32_t oldRun = 0, newRun = 0;
    bool jmpEnd = false, rtslEnd = false;
    uint32_t areaEnd = 0;

    if (mode == 1) {
        const RestoreWalk w = walkRestore(cx, fn, pos, len, "OBObject Table is not Correct(1)");
        if (!w.ok) return 0;
        jmpEnd = w.jmpEnd;
        rtslEnd = w.rtslEnd;
        // Restore offsets start at the bottom and climb to 0: two 4-byte pops start at -8, the
        // first is recorded at -8 and the second at -4.
        oldRun = -w.bytes;
        for (RG_SVRCOB* r = list; r; r = r->nx_svrcob) {
            oc_poll();
            // Must come before the decoding below and before the pairing, as it can shorten the
            // last record from 4 bytes to 2 and turn it into a return.
            if (!r->nx_svrcob) rg_chg_rtsl_vnq(cx, r, fn.interrupt);
            Insn i;
            if (!i.decode(cx, codeOf(r, 1), codeLength(r), fn.obf, nullptr, 0)) {
                unknownCode(cx);
                return 0;
            }
            if (i.length < 2) {
                oc_internal("8412", kSource, __LINE__, "OBObject Table is not Correct(2)", "rg_svrcchg_vn");
                return 0;
            }
            newRun -= int32_t(stackBytes(cx, i, fn.optimize));
        }
        // The area takes in the 2-byte return behind the old code unless that code returns by
        // itself. With pos 0x40 and length 8 it ends at 0x4A, or at 0x48 when a JMP or a combined
        // return closes it.
        areaEnd = pos + uint32_t(len) + (jmpEnd || rtslEnd ? 0 : 2);
    } else {
        uint32_t rc = f ? f->rc_off : 0;
        const auto* rcs = f ? static_cast<const uint32_t*>(f->rc_offp) : nullptr;
        // With several epilogues, the last entry of the table sets the end of the area for the
        // save records. The walk below serves for its checks and end flags; its byte total is not
        // used.
        if (f && f->sv_flag && rcs && f->rc_no) rc = rcs[f->rc_no - 1];
        rc += s ? s->m_value : 0;
        const int32_t rcLen = f ? f->rc_len : 0;
        const RestoreWalk w = walkRestore(cx, fn, rc, rcLen, "OBObject Table is not Correct(2)");
        if (!w.ok) return 0;
        areaEnd = rc + uint32_t(rcLen) + (w.jmpEnd || w.rtslEnd ? 0 : 2);
    }

    // One record per old instruction.
    RG_SVRCOB* r = list;
    bool hadJmp = false, jmpToRts = false;
    int32_t total = 0;
    CODCH* last = nullptr;
    uint32_t c = pos;
    while (int64_t(c) < int64_t(pos) + len) {
        oc_poll();
        Insn old;
        if (!fn.read(cx, c, old) || old.length < 2) {
            unknownCode(cx);
            return total;
        }
        CODCH* x = newRecord(fn, c, areaEnd);
        if (!x) return total;
        std::memcpy(x->chg_code_old, old.bytes, sizeof x->chg_code_old);
        const uint32_t k = old.length;
        const int32_t oldStk = int32_t(stackBytes(cx, old, fn.optimize));
        if (old.t.psd_op == kJsr || old.t.psd_op == kJmp) {
            OBRelocationList* rels = cx.tables.m_relocations;
            // psd_rel_posp counts from 1, and 0 means that no relocation belongs to the
            // instruction.
            if (!old.t.psd_rel_posp || !rels) {
                std::free(x);
                oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
                return total;
            }
            const CMPosition target = rels->get(old.t.psd_rel_posp - 1).term(0).m_symbol;
            if (!target) {
                std::free(x);
                oc_internal("8423", kSource, __LINE__, "Instruction is JSR/JMP But None Relocation Symbol",
                            "rg_svrcchg_vn");
                return total;
            }
            // The old call or jump disappears in every branch below, so the routine it names loses
            // one call. If the symbol is linked to another one, that one's counts drop too.
            rg_dec_spreg_vn(cx, target);
            if (oc_CheckSymbolAt(target, 0x100)) {
                const OBSymbol* t = OBSymbolList::at(target);
                if (t && t->m_link.get()) rg_dec_spreg_vn(cx, t->m_link.get());
            }
            if (old.t.psd_op == kJmp) {
                hadJmp = true;
                // The routine jumped to also made the return. With no new instruction left to
                // restore anything, the jump itself becomes RTS; deleting it would let control run
                // on past the epilogue. A 4-byte JMP changes the total by -2, and jmpToRts keeps a
                // second RTS from being added further down.
                if (!r) {
                    x->chg_flg = COD_CHG;
                    x->chg_rg_flg = RG_RECOVER | RG_CHANGE;
                    x->chg_old_sz = k;
                    x->chg_new_sz = 2;
                    std::memcpy(x->chg_code, kReturn, 2);
                    x->rg_oldstackoff = int16_t(oldRun);
                    total += 2 - int32_t(k);
                    rg_ChainCodeChg(cx.tables, x, fn.piecePos);
                    dump(" @@rg_svrcc/rg_svrcchg_vn Change JMP to RTS@@\n", x);
                    last = x;
                    jmpToRts = true;
                    break;
                }
            }
        }
        x->chg_old_sz = k;
        if (r) {
            // Pairs one old with one new instruction whatever their sizes. A new record of length
            // 0 deletes its partner.
            const uint32_t n = codeLength(r);
            x->chg_rg_flg = mode ? RG_RECOVER : RG_SAVE;
            std::memcpy(x->chg_code, codeOf(r, mode), n);
            x->chg_new_sz = n;
            int32_t newStk = 0;
            if (n > 0) {
                x->chg_flg = COD_CHG;
                x->chg_rg_flg |= RG_CHANGE;
                Insn i;
                if (!i.decode(cx, x->chg_code, n, fn.obf, nullptr, 0)) {
                    // Until rg_ChainCodeChg takes the record it belongs to this function, so an
                    // early return has to free it.
                    std::free(x);
                    unknownCode(cx);
                    return total;
                }
                newStk = int32_t(stackBytes(cx, i, fn.optimize));
            } else {
                x->chg_flg = COD_DEL;
                x->chg_rg_flg |= RG_DELETE;
            }
            if (mode == 1) {
                // The growth of this restore instruction: 4 new bytes in place of 2 old ones store
                // 2.
                if (n > k) r->extra = uint8_t(n - k);
                // A pop is recorded at the offset before it takes effect, so both running offsets
                // move after they are stored.
                x->rg_oldstackoff = int16_t(oldRun);
                oldRun += oldStk;
                if (n > 0) {
                    x->rg_newstackoff = int16_t(newRun);
                    newRun += newStk;
                }
            } else {
                x->rg_oldstackoff = int16_t(newRun - oldStk);
                if (n > 0) {
                    // A push is the other way round: the offset moves first and is then stored, so
                    // two 4-byte pushes are recorded at -4 and -8.
                    newRun -= newStk;
                    x->rg_newstackoff = int16_t(newRun);
                }
            }
            r = r->nx_svrcob;
        } else {
            // The list is used up, so the remaining old instructions are deleted. Their offsets
            // still advance as in the paired case.
            x->chg_new_sz = 0;
            x->chg_flg = COD_DEL;
            x->chg_rg_flg = uint8_t((mode ? RG_RECOVER : RG_SAVE) | RG_DELETE);
            if (mode == 0) {
                x->rg_oldstackoff = int16_t(newRun - oldStk);
            } else {
                x->rg_oldstackoff = int16_t(oldRun);
                oldRun += oldStk;
            }
        }
        rg_ChainCodeChg(cx.tables, x, fn.piecePos);
        dump(" @@rg_svrcc/rg_svrcchg_vn Del/Change Instruction@@\n", x);
        // Old code of 8 bytes replaced by one 4-byte instruction adds up to -4 over its records.
        total += int32_t(x->chg_new_sz) - int32_t(x->chg_old_sz);
        last = x;
        c += k;
    }

    // First offset behind the old code. The insertions and the RTS changes below all sit here.
    const uint32_t e = pos + uint32_t(len);
    if (!jmpToRts) {
        // The new instructions left are inserted behind the old code.
        for (; r; r = r->nx_svrcob) {
            oc_poll();
            CODCH* x = newRecord(fn, e, areaEnd);
            if (!x) return total;
            const uint32_t n = codeLength(r);
            std::memcpy(x->chg_code, codeOf(r, mode), n);
            x->chg_new_sz = n;
            if (mode == 0) {
                x->chg_flg = COD_ADD | COD_LABEL;
                x->chg_rg_flg = RG_SAVE;
            } else {
                x->chg_flg = COD_ADD;
                // Stands between the two flag steps so that the marks are kept: chg_flg is
                // assigned just before it, and the later bits are ORed in.
                insertMarks(cx, fn, x, e, pos);
                x->chg_flg |= COD_FUNCL;
                x->chg_rg_flg |= RG_RECOVER;
            }
            x->chg_rg_flg |= RG_INSERT;
            Insn i;
            if (!i.decode(cx, x->chg_code, n, fn.obf, nullptr, 0)) {
                std::free(x);
                unknownCode(cx);
                return total;
            }
            const int32_t stk = int32_t(stackBytes(cx, i, fn.optimize));
            // Same order as in the paired case: a push moves the offset before storing it, a pop
            // after.
            if (mode == 0) {
                newRun -= stk;
                x->rg_newstackoff = int16_t(newRun);
            } else {
                x->rg_newstackoff = int16_t(newRun);
                newRun += stk;
            }
            rg_ChainCodeChg(cx.tables, x, fn.piecePos);
            dump(" @@rg_svrcc/rg_svrcchg_vn Add Instruction@@\n", x);
            total += int32_t(n);
            last = x;
        }
    }

    // A restore stretch must still end in exactly one return. The old one may have been a JMP, a
    // combined VNQ return or a separate RTS behind the stretch, and the new last record may be a
    // return itself. The cases below add, make or delete an RTS to match.
    if (mode == 1) {
        const RG_SVRCOB* tail = list;
        while (tail && tail->nx_svrcob) tail = tail->nx_svrcob;
        bool makeRts = false, addRts = false, deleteRts = false;
        if (vnq(cx) && rtslEnd) {
            // The old code ended in a combined return and nothing is restored any more, so its
            // record, by now a deletion, has to become a plain RTS.
            if (!list) makeRts = true;
            else if (tail->kind & 0x10) addRts = true;
        } else if (vnq(cx) && tail && (tail->kind & 0x20)) {
            // The new last record returns by itself, so the separate RTS behind the old code is no
            // longer needed.
            deleteRts = true;
        }
        // A JMP that gave way to real restore instructions took the return with it, so an RTS goes
        // behind them.
        if ((!jmpToRts && hadJmp) || addRts) {
            CODCH* x = newRecord(fn, e, areaEnd);
            if (!x) return total;
            std::memcpy(x->chg_code, kReturn, 2);
            x->chg_new_sz = 2;
            x->chg_flg = COD_ADD | COD_FUNCL;
            insertMarks(cx, fn, x, e, pos);
            x->chg_rg_flg |= RG_RECOVER | RG_NORMAL | RG_INSERT;
            rg_ChainCodeChg(cx.tables, x, fn.piecePos);
            dump(" @@rg_svrcc/rg_svrcchg_vn Add RTS@@\n", x);
            total += 2;
        }
        // With an empty list, last is the deletion record of the final old instruction. It is
        // already chained and is changed in place; its new size goes from 0 to 2, hence the 2
        // added to the total.
        if (makeRts && last) {
            std::memcpy(last->chg_code, kReturn, 2);
            last->chg_flg = COD_CHG;
            last->chg_rg_flg = RG_RECOVER | RG_CHANGE;
            last->chg_new_sz = 2;
            total += 2;
        }
        if (deleteRts) {
            CODCH* x = newRecord(fn, e, areaEnd);
            if (!x) return total;
            x->chg_flg = COD_DEL;
            x->chg_rg_flg = RG_RECOVER | RG_DELETE;
            x->chg_old_sz = 2;
            x->chg_new_sz = 0;
            // Replaces the distance set by newRecord: this record covers just the 2 bytes of the
            // RTS.
            x->ext_off = 2;
            if (fn.code && e + 2 <= fn.code->getSize()) fn.code->getAt(e, x->chg_code_old, 2);
            total -= 2;
            rg_ChainCodeChg(cx.tables, x, fn.piecePos);
            dump(" @@rg_svrcc/rg_svrcchg_vn Delete RTS(VNQ)@@\n", x);
        }
    }

    // A candidate for a shared save or restore routine.
    const uint32_t cpu = oc_cpumod(cx);
    // Candidates are noted only for these CPU modes with the option bit on and a list that is not
    // empty. Functions with SYM_CMPL_REGI_ON are left out.
    if (!(cpu & (CPUMOD_VN3L | CPUMOD_VN3 | CPUMOD_VN3H)) || !(cx.globals.m_optimizeBits & 0x40) || !list ||
        (o->sym_opt_cmpl_option & SYM_CMPL_REGI_ON))
        return total;
    uint32_t size = 0;
    for (const RG_SVRCOB* q = list; q; q = q->nx_svrcob) size += q->obsize;
    const SCT_SUB_OPT* sub = oc_getSymOpt_bySubPos(cx.tables, nullptr, fn.piecePos, pos, 0, "rg_svrcchg_vn-1");
    // Reaching a routine costs 4 bytes per member in rg_mksvrc_judge_vn, so a save of 4 bytes or
    // less cannot gain. A restore of exactly 4 still can, because the return behind it may go too.
    // In advanced mode a save list that starts with a 2-byte push is not taken.
    if ((mode == 0 && size <= 4) || (mode == 1 && size < 4) || !sub ||
        (mode == 0 && (cpu & CPUMOD_ADV) && list->obsize == 2))
        return total;
    RG_SVRCPTN* g = rg_svrcptn_append(cx);
    if (!g) return total;
    g->svrcptn_ptn = registerMask(list, mode);
    uint8_t svrc = mode ? SVRCPTN_RESTORE : 0;
    // A JMP in the old code already stands for the return, so the instruction behind the stretch
    // is looked at only without one. That read sees the old code, as the changes are still mere
    // records.
    if (hadJmp) {
        svrc |= SVRCPTN_JUMP;
    } else {
        Insn next;
        if (fn.read(cx, e, next) && next.t.psd_op == kRts) svrc |= SVRCPTN_RETURN;
    }
    if (fn.optimize) svrc |= SVRCPTN_OPTIMIZE;
    g->svrcptn_svrc = int8_t(svrc);
    g->svrcptn_obf_posp = fn.obf;
    g->svrcptn_obs_posp = sub->sub_opt_obobsub_posp;
    g->svrcptn_sub_posp = fn.piecePos;
    g->svrcptn_sym_posp = symbolPos;
    g->svrcptn_same_nx = nullptr;
    if (trace(101)) std::printf(" @@rg_svrcc/rg_svrcchg_vn Selete as Same Pattern@@\n");
    return total;
}

// Runs the save code, then the body's stack accesses, then the epilogues. The order matters
// because the list is in push order for the first step and is reversed for the last. Whenever go
// is no longer 1, the following steps are skipped.
int16_t rg_mk_codch_vn(const OTPassContext& cx, int16_t delta, CMPosition symbolPos, RG_SVRCOB** listRef,
                       uint16_t optflg) {
    if (!symbolPos) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return 0;
    }
    const OBSymbol* s = OBSymbolList::at(symbolPos);
    const SYM_OPT* o = oc_getSymOpt_bySymPos(symbolPos, 1, "rg_mk_codch_vn-1");
    auto* f = o ? static_cast<PFUNC_OPT*>(o->persymp) : nullptr;
    if (!s || !f) return 0;
    const CMPosition piecePos = s->m_piece.get();
    if (!piecePos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return 0;
    }
    const OBSectionSub* piece = SUB_AT(piecePos);
    const OBObject* code = piece ? piece->m_object : nullptr;
    const uint32_t address = piece ? piece->m_address : 0;
    const uint32_t last = address + (code ? code->getSize() : 0) - 1;
    auto traceCall = [&](const char* what, uint32_t at, int32_t length) {
        if (!trace(71)) return;
        std::printf(" rg_svrcc/rg_mk_codch_vn : Call rg_svrcchg_vn() %s", what);
        std::printf(" rg_mk_codch_vn:OB 0x%08x-0x%08x push/pop:0x%08x len:0x%08x\n", unsigned(address),
                    unsigned(last), unsigned(at), unsigned(length));
    };
    RG_SVRCOB* list = listRef ? *listRef : nullptr;
    // Offsets in the function record count from the function's symbol; adding its value makes them
    // offsets in the piece.
    const uint32_t savePos = f->sv_off + s->m_value;
    traceCall("for Register SAVE code\n", savePos, f->sv_len);
    int32_t total = rg_svrcchg_vn(cx, code, symbolPos, list, savePos, f->sv_len, 0);
    if (delta != 0 && f->stkacctopp && cx.registers.go == 1) {
        if (vnq(cx)) {
            if (trace(71)) std::printf(" Call rg_chspcode_vnq(cx)\n");
            total += rg_chspcode_vnq(cx, symbolPos, piecePos, delta, optflg);
        } else {
            if (trace(71)) std::printf(" Call rg_chspcode_vn()\n");
            total += rg_chspcode_vn(cx, symbolPos, piecePos, delta, optflg);
        }
    }
    if (cx.registers.go != 1) return int16_t(total);
    // Registers are popped in the opposite order of the pushes. The caller's pointer is updated as
    // well, since its old head is now the tail and would show just one record.
    if (list && list->nx_svrcob) {
        list = rg_rev_svrcob(list);
        if (listRef) *listRef = list;
    }
    if (trace(71)) std::printf(" Call rg_svrcchg_vn() for Register RECOVER Code\n");
    const auto* rcs = static_cast<const uint32_t*>(f->rc_offp);
    if (!f->sv_flag || !rcs) {
        const uint32_t at = f->rc_off + s->m_value;
        traceCall("for Register RECOVER code\n", at, f->rc_len);
        total += rg_svrcchg_vn(cx, code, symbolPos, list, at, f->rc_len, 1);
    } else {
        // All epilogues share the list and the length rc_len and differ only in their offset.
        // Unknown code in one of them stops the loop before the next.
        for (uint32_t i = 0; i < f->rc_no && cx.registers.go == 1; ++i) {
            oc_poll();
            const uint32_t at = rcs[i] + s->m_value;
            traceCall("for Register RECOVER code\n", at, f->rc_len);
            total += rg_svrcchg_vn(cx, code, symbolPos, list, at, f->rc_len, 1);
        }
    }
    // All ones means that no stack size is known; adding delta to it would give a small,
    // plausible-looking number.
    if (f->stacksize == 0xFFFFFFFFu) {
        oc_internal("8421", kSource, __LINE__, "PFUNC_OPT pfunc_opt_stacksize is not Correct", "rg_mk_codch_vn");
        return int16_t(total);
    }
    // Widened with its sign first, so a negative delta subtracts through unsigned wrap-around: 12
    // with delta -4 becomes 8.
    f->stacksize += uint32_t(int32_t(delta));
    return int16_t(total);
}
