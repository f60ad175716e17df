// Decoding the register lists of save and restore instructions for the frame
// information, and the stack offsets of the register pass's records.
#include "OT/update/oc_updat_rgsave.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "CD/cd_executor.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"

namespace {
// Turns the bytes of one register save or restore into a REGSAVE list and hands it to the debug
// information manager. oc_rg_update_debug drives this: fillSet decodes the old code, the new code
// or both, picks one of three family decoders by the CPU model bits, and the list goes out as a
// deleted, inserted or changed stack save. oc_rg_set_stackoff works on the stack offsets that such
// a report carries; it advances running totals in the update context, so its result depends on the
// records handled before. Some working storage is static and shared between calls, so these
// functions must not be entered twice at once.
const char kSource[] = "oc_updat_rgsave.cpp";

void clear(REGSAVE* set) { *set = REGSAVE{}; }

// Past RG_REGTBL_MAX entries nothing more is stored, yet regcnt and regsize go on growing. regcnt
// may therefore exceed the table, and a reader has to clamp it before using it as an entry count.
void add(REGSAVE* set, uint32_t reg, uint32_t size) {
    if (set->regcnt < RG_REGTBL_MAX) set->REGTBL[set->regcnt] = {reg, size};
    ++set->regcnt;
    set->regsize += size;
}

// A 16-bit register of the VN family.
uint32_t vn16(const OCLinkTables& tables, uint32_t n, bool high) {
    // On these models the number stays as it is. Otherwise register 3 becomes 27, or 35 when the
    // high bit of its field is set.
    if (oc_cpumod(tables) & 0x03) return n;
    return high ? 32 + n : 24 + n;
}
}  // namespace

// The low nibble of the opcode's high byte is the first register m, and the count 16 - m covers Rm
// to R14 plus the procedure register. 0x48F0 gives m = 8 and count 8: seven general registers and
// PR. When the pattern does not match, count is left untouched, so a caller must preset it.
uint16_t oc_rg_movmu_count(const OCLinkTables& tables, const uint8_t* bytes, uint8_t* count, uint16_t restore) {
    uint16_t w = oc_cpulittle(tables) ? uint16_t(bytes[1] << 8 | bytes[0]) : uint16_t(bytes[0] << 8 | bytes[1]);
    if ((w & 0xF0FF) != (restore ? 0x40F4 : 0x40F0)) return 0;
    *count = uint8_t(16 - ((w >> 8) & 0x0F));
    return 1;
}

// Only the three operations that oc_rg_is_kxm_regsave accepts are valid here; another one raises
// an internal error and leaves the set empty. For a MOVMU.L the list order depends on the
// direction, PR first on a restore and last on a save.
void oc_Set_Reg_Save_Rec_Info_kxm(const OCLinkTables& tables, uint16_t op, const uint8_t* bytes, REGSAVE* set,
                                  uint16_t restore) {
    clear(set);
    switch (op) {
    case 32:
    case 68:
        add(set, RG_KX_PR, 4);
        return;
    case 119: {
        // The nibble sits in the opcode's high byte, which is the second byte in memory on a
        // little-endian target.
        const uint32_t m = (oc_cpulittle(tables) ? bytes[1] : bytes[0]) & 0x0F;
        if (restore) {
            add(set, RG_KX_PR, 4);
            // r is unsigned, so for m = 0 the step below 0 wraps to the largest value, and the
            // bounds end the loop there. With m = 12 the list is PR, 14, 13, 12 and 16 bytes; with
            // m = 15 it is PR alone.
            for (uint32_t r = 14; r + 1 > m && r <= 14; --r) add(set, r, 4);
        } else {
            for (uint32_t r = m; r <= 14; ++r) add(set, r, 4);
            add(set, RG_KX_PR, 4);
        }
        return;
    }
    default:
        oc_internal("8957", kSource, __LINE__, "OBObject Data is not Correct", "oc_Set_Reg_Save_Rec_Info_kxm");
    }
}

// The set is cleared first, so each path that returns early or reports an error leaves an empty
// list. optimize and ownRgpar3 matter only for operations 47 and 48, whose registers are not read
// from the instruction bytes.
void oc_rg_reginf_get_vn(const OCLinkTables& tables, uint16_t op, int8_t size, uint8_t optimize, uint8_t ownRgpar3,
                         const uint8_t* bytes, REGSAVE* set) {
    clear(set);
    switch (op) {
    case 48:
    case 47: {
        // The full list is registers 2 to 6. Without optimization 6 drops out, and with ownRgpar3
        // equal to 1 register 2 does. Operation 48 lists them upwards and 47 downwards: with both
        // reductions k is 3, giving 3, 4, 5 or 5, 4, 3.
        int k = 5 - (optimize == 0 ? 1 : 0) - (ownRgpar3 == 1 ? 1 : 0);
        const uint32_t width = (oc_cpumod(tables) & 0x04) ? 4 : 2;
        if (k <= 0) return;
        const uint32_t first = op == 48 ? 2u + (ownRgpar3 == 1 ? 1u : 0u) : 6u - (optimize == 0 ? 1u : 0u);
        for (int i = 0; i < k; ++i) add(set, op == 48 ? first + uint32_t(i) : first - uint32_t(i), width);
        return;
    }
    case 53:
    case 63:
    case 64: {
        // In the 4-byte form the register field is in the last byte, in the shorter form in the
        // second. Bits 6-4 of that byte must all be set, or the bytes are refused as bad data.
        const uint8_t b = size == 4 ? bytes[3] : bytes[1];
        if ((b & 0x70) != 0x70) {
            oc_internal("8956", kSource, __LINE__, "OBObject Data is not Correct", "oc_rg_reginf_get_vn");
            return;
        }
        const uint32_t n = b & 0x07;
        if (size == 4)
            add(set, n, 4);
        else
            add(set, vn16(tables, n, (b & 0x08) != 0), 2);
        return;
    }
    case 77:
    case 50: {
        const uint32_t n = bytes[3] & 0x07;
        // The high nibble is one less than the number of registers, so 1 to 3 stand for lists of
        // two to four. Other values leave the set empty without an error.
        const uint32_t kind = bytes[1] >> 4;
        if (kind < 1 || kind > 3) return;
        const uint32_t k = kind + 1;
        // The first register of a valid list: STM ascends from an aligned
        // register, LDM descends from the last of one.
        const uint32_t step = kind == 1 ? 2 : 4;
        // Pairs start on a multiple of 2, lists of three or four on a multiple of 4. For three
        // registers the last one has remainder 2: operation 50 with n = 6 is valid and lists 6, 5,
        // 4, while n = 7 is not.
        const uint32_t last = kind == 2 ? 2 : step - 1;
        const bool valid = op == 77 ? n % step == 0 : n % step == last;
        for (uint32_t i = 0; i < k; ++i) {
            if (valid) {
                add(set, op == 77 ? n + i : n - i, 4);
            } else {
                // A misaligned list still counts its registers and bytes, so the size stays known,
                // but its table entries keep register 0 and size 0.
                ++set->regcnt;
                set->regsize += 4;
            }
        }
        return;
    }
    case 70:
        return;
    default:
        oc_internal("8957", kSource, __LINE__, "OBObject Data is not Correct", "oc_rg_reginf_get_vn");
    }
}

// Unlike the VN decoder it takes no decoded size: for single registers the bytes themselves tell
// the 16-bit form from the 32-bit one.
void oc_Set_Reg_Save_Rec_Info_vnq(uint16_t op, const uint8_t* bytes, REGSAVE* set) {
    clear(set);
    switch (op) {
    case 50:
    case 110:
    case 111:
    case 77: {
        // The nibble is one less than the register count. With bytes[1] = 0x20 and a register
        // field of 4, operation 77 lists 4, 5, 6, which is 12 bytes. Operations 110 and 111 hold
        // count and register in the same byte, and only 77 counts upwards.
        const uint32_t k = (bytes[1] >> 4) + 1u;
        const uint32_t first = (op == 50 || op == 77 ? bytes[3] : bytes[1]) & 0x07;
        for (uint32_t i = 0; i < k; ++i) add(set, op == 77 ? first + i : first - i, 4);
        return;
    }
    case 53:
    case 63:
    case 64:
        // Without the prefix 01 00 the register is 16 bits wide: 6D F9 has n = 1 and bit 3 set,
        // hence number 33. With the prefix the same field names a 32-bit register, numbered n.
        if (bytes[0] == 0x6D && (bytes[1] & 0x70) == 0x70) {
            const uint32_t n = bytes[1] & 0x07;
            add(set, (bytes[1] & 0x08) ? 32 + n : 24 + n, 2);
        } else if (bytes[0] == 0x01 && bytes[1] == 0x00 && bytes[2] == 0x6D && (bytes[3] & 0x70) == 0x70) {
            add(set, bytes[3] & 0x07, 4);
        } else {
            oc_internal("8956", kSource, __LINE__, "OBObject Data is not Correct", "oc_Set_Reg_Save_Rec_Info_vnq");
        }
        return;
    case 69:
    case 70:
        return;
    default:
        oc_internal("8957", kSource, __LINE__, "OBObject Data is not Correct", "oc_Set_Reg_Save_Rec_Info_vnq");
    }
}

// A save lowers the running offset and records the result; a restore records the current offset
// and then raises it. Starting from 0, saving four registers records -16, and the restore that
// matches it records -16 again and returns to 0. Records must therefore come in the order in which
// the offsets are to add up.
void oc_rg_set_stackoff(const OCLinkTables& tables, CODCH* c, int16_t restore) {
    if (!c) {
        oc_internal("8899", kSource, __LINE__, "Illegal Parameter(NULL)", "oc_rg_set_stackoff()");
        return;
    }
    OCRunningStackOffsets& run = oc_updateContext(tables).runningStackOffsets;
    auto count = [&](const uint8_t* bytes) {
        // Code that is not a MOVMU.L of this direction counts as a single 4-byte register.
        uint8_t n = 1;
        if (!oc_rg_movmu_count(tables, bytes, &n, uint16_t(restore != 0))) n = 1;
        return int32_t(n);
    };
    // The record holds 16 bits; a larger frame is refused before anything
    // is stored, never cut to a wrong offset.
    auto store = [&](int16_t& field, int64_t value) {
        if (value < INT16_MIN || value > INT16_MAX) {
            oc_internal("8899", kSource, __LINE__, "Stack offset out of range", "oc_rg_set_stackoff()");
            return false;
        }
        field = int16_t(value);
        return true;
    };
    // A side that the record lacks, or whose offset is refused, keeps this 0.
    c->rg_newstackoff = 0;
    c->rg_oldstackoff = 0;
    const uint8_t rg = c->chg_rg_flg;
    const bool save = rg & RG_SAVE, recover = rg & RG_RECOVER;
    // The old code moves the old offset, the new code the new one: a change
    // has both, a deletion (or a no-operation word in its place) the old
    // one, an insertion the new one.  A record that says none of these is
    // old code when it names a side, new code otherwise.
    const bool hasOld = (rg & (RG_DELETE | RG_CHANGE)) ? true : (rg & RG_INSERT) ? false : (save || recover);
    // RG_CHGNOP has to be tested first, because such a record can carry RG_CHANGE as well: its old
    // code moves the old offset, but the no-operation word saves nothing.
    const bool hasNew = (rg & RG_CHGNOP)                  ? false
                        : (rg & (RG_INSERT | RG_CHANGE)) ? true
                        : (rg & RG_DELETE)               ? false
                                                         : !save;
    auto oldSide = [&] {
        const int32_t n = count(c->chg_code_old);
        if (restore) {
            if (!store(c->rg_oldstackoff, run.oldOffset)) return false;
            run.oldOffset += 4 * n;
        } else {
            // The sum is formed in 64 bits so that the range test sees the true value. The running
            // offset moves only after the store has succeeded.
            if (!store(c->rg_oldstackoff, int64_t(run.oldOffset) - 4 * n)) return false;
            run.oldOffset -= 4 * n;
        }
        return true;
    };
    auto newSide = [&] {
        const int32_t n = count(c->chg_code);
        if (restore) {
            if (!store(c->rg_newstackoff, run.newOffset)) return false;
            run.newOffset += 4 * n;
        } else {
            if (!store(c->rg_newstackoff, int64_t(run.newOffset) - 4 * n)) return false;
            run.newOffset -= 4 * n;
        }
        return true;
    };
    // When the old side is refused the new side is not tried, so both running offsets stay as they
    // were.
    if (hasOld && !oldSide()) return;
    if (hasNew) newSide();
}

// For a null position or another CPU kind it returns 0 before touching the outputs, so the table
// may be read only after a result of 1.
uint16_t oc_rg_is_kxm_regsave(const OTPassContext& cx, CMPosition ofp, CMPosition p, const CODCH* c, PSDTBL* table,
                              EA_TBL_KX* first, EA_TBL_KX* second, uint8_t old) {
    const OBObjectFile* file = ofp ? OBObjectFileList::at(ofp) : nullptr;
    if (!file || (file->m_cpuKind != 21 && file->m_cpuKind != 22)) return 0;
    *table = PSDTBL{};
    *first = EA_TBL_KX{};
    *second = EA_TBL_KX{};
    // The operand records are linked after the table is cleared, since clearing would drop the
    // links, and before the decoder gets the table.
    table->psd_eatbl[0] = first;
    table->psd_eatbl[1] = second;
    if (old)
        oc_obtopse(cx, c->chg_old_sz, c->chg_code_old, ofp, p, 0, table);
    else
        oc_obtopse(cx, c->chg_new_sz, c->chg_code, ofp, p, 0, table);
    return table->psd_op == 119 || table->psd_op == 68 || table->psd_op == 32 ? 1 : 0;
}

namespace {
// The registers of the old (old = 1) or new code of a register record.
void fillSet(const OTPassContext& cx, CMPosition ofp, CMPosition p, const CODCH* c, uint8_t old, uint16_t restore,
             uint8_t optimize, uint8_t rgpar3, REGSAVE* set) {
    // These are shared by successive calls and reset before each decoding, so nothing is carried
    // from one record to the next.
    static PSDTBL table;
    static EA_TBL_KX operands[2];
    const uint8_t* bytes = old ? c->chg_code_old : c->chg_code;
    if (oc_cpumod(cx) & CPUMOD_KX) {
        if (oc_rg_is_kxm_regsave(cx, ofp, p, c, &table, &operands[0], &operands[1], old)) {
            oc_Set_Reg_Save_Rec_Info_kxm(cx.tables, table.psd_op, bytes, set, restore);
            return;
        }
        // The no-operation word moves no register, so the set stays as the caller left it; the
        // caller has to clear it beforehand.
        if (!old && (c->chg_rg_flg & RG_CHGNOP)) return;
        // A single push (MOV.L Rm,@-R15: m in bits 7-4 of the second byte)
        // or pop (MOV.L @R15+,Rn: n in bits 3-0 of the first byte).
        uint8_t n = (c->chg_rg_flg & RG_SAVE) ? uint8_t(bytes[oc_cpulittle(cx) ? 0 : 1] >> 4)
                                              : uint8_t(bytes[oc_cpulittle(cx) ? 1 : 0] & 0x0F);
        clear(set);
        add(set, n, 4);
        return;
    }
    table = PSDTBL{};
    operands[0] = EA_TBL_KX{};
    operands[1] = EA_TBL_KX{};
    table.psd_eatbl[0] = &operands[0];
    table.psd_eatbl[1] = &operands[1];
    oc_obtopse(cx, old ? c->chg_old_sz : c->chg_new_sz, bytes, ofp, p, 0, &table);
    if (oc_cpumod(cx) & 0x800)
        oc_Set_Reg_Save_Rec_Info_vnq(table.psd_op, bytes, set);
    else
        oc_rg_reginf_get_vn(cx.tables, table.psd_op, table.psd_size, optimize, rgpar3, bytes, set);
}

void traceStack(const char* operation, CMPosition symbol, uint32_t base, uint32_t offset, uint32_t size,
                const REGSAVE& set, int32_t stackOffset) {
    if (!cd_checkItem("OPT_REGISTER", 102)) return;
    const char* name = symbol ? OBSymbolList::nameOf(symbol) : nullptr;
    printf(" -------oc_rg_update_debug %s------- name[%s]\n", operation, name ? name : "");
    printf(" base=0x%08x offset=0x%08x size=0x%08x stack=%d regsize=0x%08x\n", base, offset, size, stackOffset,
           set.regsize);
    // Eight rows are printed whatever the length of the list: unused ones show zeros, and entries
    // after the eighth are not shown.
    for (uint32_t k = 0; k < 8; ++k)
        printf("  REGTBL[%u] regNo=%u regSiz=%u\n", k, k < RG_REGTBL_MAX ? set.REGTBL[k].regNo : 0,
               k < RG_REGTBL_MAX ? set.REGTBL[k].regSiz : 0);
}
}  // namespace

// The steps depend on their order: a closed gap is reported and the record's offset lowered, then
// the registers are decoded, the save is reported at that offset, and an opened gap comes last.
// The offset is raised again at the end.
void oc_rg_update_debug(const OTPassContext& cx, CODCH* c, CMPosition p) {
    DWMain* dw = oc_getDwarfManager(cx);
    if (!dw || !c) return;
    static REGSAVE oldSet, newSet;
    clear(&oldSet);
    clear(&newSet);
    CMPosition ofp = c->obf_pos, sp = c->sym_pos;
    const SYM_OPT* f = sp ? oc_getSymOpt_bySymPos(sp, 1, "oc_rg_update_debug") : nullptr;
    // Without an option record for the symbol both values are 0, which for the VN operations 47
    // and 48 means registers 2 to 5.
    const uint8_t optimize = f && (f->sym_opt_attr2 & SYM_OPTIMIZE) ? 1 : 0;
    const uint8_t rgpar3 = f && (f->sym_opt_attr & SYM_OWN_RGPAR3) ? 1 : 0;
    if (!p) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    // KX: a closed first gap goes before the record, an opened one after
    // it; the record is told at its offset without the closed gap.
    const GAPINF* g = (oc_cpumod(cx) & CPUMOD_KX) ? c->chg_gaptblp : nullptr;
    uint32_t total = 0, b = 0, lowered = 0;
    if (g) {
        // The whole chain is reported as one edit at the place of its first gap, so the sizes are
        // summed here.
        for (const GAPINF* q = g; q; q = q->gap_next) total += uint32_t(int32_t(q->Gap_Size));
        if (!g->gap_owner || !g->gap_owner->sub_opt_objfil_posp) {
            oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
            return;
        }
        const OBObjectSectionSub* objectPiece = oc_getObObSub(g->gap_owner, "oc_rg_update_debug");
        b = objectPiece ? objectPiece->m_offset : 0;
        if (g->Gap_update == GAP_DEL) {
            CODCH d{};
            d.chg_flg = COD_DEL;
            d.chg_old_sz = total;
            d.chg_ob_off = b + g->Gap_OBSOffset;
            d.obf_pos = c->obf_pos;
            d.sym_pos = c->sym_pos;
            oc_update_debug(cx, ofp, p, b + g->Gap_OBSOffset, &d, 0);
            // The gap's own object offset, as the gap adjustment compares it.
            if (c->chg_ob_off >= g->Gap_OBSOffset) {
                // Only the first gap's size is taken off, and only from a record at or behind that
                // gap. The amount is kept so that it can be added back.
                lowered = uint32_t(int32_t(g->Gap_Size));
                c->chg_ob_off -= lowered;
            }
        }
    }
    const OBSymbol* s = sp ? OBSymbolList::at(sp) : nullptr;
    if (!s) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    // Counted from the function's symbol: an ext_off of 0x100, a record offset of 0x24 and a
    // symbol value of 0x110 give 0x14. It uses the offset already lowered by a closed gap.
    const uint32_t functionOffset = c->ext_off + c->chg_ob_off - s->m_value;
    const uint16_t restore = (c->chg_rg_flg & RG_SAVE) ? 0 : 1;
    // A change passes both this test and the next, so both sets are filled; a deletion fills only
    // the old one and an insertion only the new one.
    if (c->chg_rg_flg & (RG_DELETE | RG_CHANGE)) fillSet(cx, ofp, p, c, 1, restore, optimize, rgpar3, &oldSet);
    if (c->chg_rg_flg & (RG_INSERT | RG_CHANGE)) fillSet(cx, ofp, p, c, 0, restore, optimize, rgpar3, &newSet);
    if (!ofp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    SCT_SUB_OPT* r = oc_getSymOpt_bySubOffset(cx.tables, ofp, SUB_AT(p), c->chg_ob_off, 1, "oc_rg_update_debug");
    const OBObjectSectionSub* objectPiece = r ? oc_getObObSub(r, "oc_rg_update_debug") : nullptr;
    const uint32_t base = objectPiece ? objectPiece->m_offset : 0;
    // regcnt can run past the table, so the count passed on is limited to the entries that exist.
    // regsize is passed unclamped.
    const uint32_t oldCount = std::min<uint32_t>(oldSet.regcnt, RG_REGTBL_MAX);
    const uint32_t newCount = std::min<uint32_t>(newSet.regcnt, RG_REGTBL_MAX);
    // The order of the tests matters: a change into a no-operation word must be caught before the
    // plain change, or it would be reported as a change to an empty register list.
    if (c->chg_rg_flg & RG_DELETE) {
        traceStack("optDeleteStack", sp, base, c->chg_ob_off, c->chg_old_sz, oldSet, c->rg_oldstackoff);
        dw->optDeleteStack(p, sp, base, c->chg_ob_off, c->chg_old_sz, oldSet.REGTBL, oldCount, c->rg_oldstackoff,
                           oldSet.regsize, functionOffset, restore);
    } else if (c->chg_rg_flg & RG_INSERT) {
        traceStack("optInsertStack", sp, base, c->chg_ob_off, c->chg_new_sz, newSet, c->rg_newstackoff);
        dw->optInsertStack(p, sp, base, c->chg_ob_off, c->chg_new_sz, newSet.REGTBL, newCount, c->rg_newstackoff,
                           newSet.regsize, functionOffset, restore);
    } else if ((c->chg_rg_flg & RG_CHANGE) && (c->chg_rg_flg & RG_CHGNOP)) {
        traceStack("optDeleteStack", sp, base, c->chg_ob_off, c->chg_old_sz, oldSet, c->rg_oldstackoff);
        dw->optDeleteStack(p, sp, base, c->chg_ob_off, c->chg_old_sz, oldSet.REGTBL, oldCount, c->rg_oldstackoff,
                           oldSet.regsize, functionOffset, restore);
        // The no-operation word that takes the place of the save.
        CODCH n{};
        // The save has just been reported as deleted with its old size, so the two bytes that now
        // stand there are told as an ordinary insertion at the same place.
        n.chg_flg = COD_ADD;
        n.chg_new_sz = 2;
        n.chg_ob_off = c->chg_ob_off + base;
        n.obf_pos = c->obf_pos;
        n.sym_pos = c->sym_pos;
        oc_update_debug(cx, ofp, p, c->chg_ob_off + base, &n, 0);
    } else if (c->chg_rg_flg & RG_CHANGE) {
        static DWRegisterEntry oldTable[RG_REGTBL_MAX], newTable[RG_REGTBL_MAX];
        std::copy(std::begin(oldSet.REGTBL), std::end(oldSet.REGTBL), oldTable);
        std::copy(std::begin(newSet.REGTBL), std::end(newSet.REGTBL), newTable);
        DWStackChange change;
        // Both descriptions point into the static tables rather than holding entries, so the next
        // change record overwrites what they refer to. The tables are copied whole, and the counts
        // tell how many entries are in use.
        change.before = {c->chg_old_sz, oldTable, oldCount, c->rg_oldstackoff, oldSet.regsize};
        change.after = {c->chg_new_sz, newTable, newCount, c->rg_newstackoff, newSet.regsize};
        traceStack("optChangeStack", sp, base, c->chg_ob_off, c->chg_new_sz, newSet, c->rg_newstackoff);
        dw->optChangeStack(p, sp, base, &change, c->chg_ob_off, functionOffset, restore);
    } else if (c->chg_rg_flg & RG_NORMAL) {
        if (cd_checkItem("OPT_REGISTER", 81)) printf(" -------oc_rg_update_debug oc_update_debug-------\n");
        oc_update_debug(cx, ofp, p, c->chg_ob_off, c, 0);
    }
    if (g && g->Gap_update == GAP_ADD) {
        CODCH a{};
        a.chg_flg = COD_ADD;
        a.chg_new_sz = total;
        a.chg_ob_off = b + g->Gap_OBSOffset;
        a.obf_pos = c->obf_pos;
        a.sym_pos = c->sym_pos;
        oc_update_debug(cx, ofp, p, b + g->Gap_OBSOffset, &a, 0);
    }
    // lowered is 0 unless a closed gap moved the record, so other records keep their offset.
    c->chg_ob_off += lowered;
}
