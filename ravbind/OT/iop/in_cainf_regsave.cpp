// The register save and recover blocks.  Every function the compiler reports
// gets a REGSAVE_INF on the link's list with the registers it saves and
// restores, and in KX code each save and recover instruction is marked as one
// the optimizer may delete.  A function that saves one further register with
// its own instructions (the return register) keeps those out of its lists,
// so that the lists pair each saved register with its restore.
#include "OT/iop/in_cainf_regsave.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/setup/in_offset_index.h"
#include "OT/setup/oc_pool.h"
#include "OT/setup/oc_serch.h"

namespace {
// The list's record of each function symbol is kept with the list where a
// record is appended or cut off, so that neither the search nor the
// duplicate check walks the list.

// Every function has a record: they come from a pool of their own, and only
// the cut of the list releases them.
OCRecordPool& recordPool() {
    // Built on first use and never deleted, so the pool stays valid for a list released as late as
    // program exit.
    static auto* pool = new OCRecordPool(sizeof(REGSAVE_INF), alignof(REGSAVE_INF));
    return *pool;
}

// A function's save and recover lists are mostly one word each (its entry
// and exit): those come from a pool of their own.
OCRecordPool& wordPool() {
    static auto* pool = new OCRecordPool(sizeof(uint32_t), alignof(uint32_t));
    return *pool;
}

const char kDuplicate[] = "IOP: Illegal Register-Save/Recoverly Addition Information :";
// Read as an entry or exit offset, this value means there is none. It counts only when both
// offsets carry it: if just one does, both one-word lists are still built and one of them holds
// 0xFFFFFFFF.
const uint32_t kNone = 0xFFFFFFFFu;

// Releases the calls hung on a record. Each next pointer is read before its node is freed, and the
// emptied head keeps a second call harmless.
void freeCalls(REGSAVE_INF* r) {
    for (CALL_REGINF* c = r->calltopp; c;) {
        CALL_REGINF* next = c->next;
        std::free(c);
        c = next;
    }
    r->calltopp = nullptr;
}


// Takes count words at the cursor and advances it; the caller has already checked that they lie
// inside the block. A single word comes from the word pool and a longer list from oc_maketbl, yet
// both go back through in_Free_RegSave_Words.
uint32_t* readOffsets(const uint8_t*& c, uint32_t count) {
    uint32_t* words = static_cast<uint32_t*>(count == 1 ? oc_makePooled(wordPool(), 4, 1) : oc_maketbl(4 * count, 1));
    if (!words) return nullptr;
    for (uint32_t i = 0; i < count; ++i) words[i] = in_IOP_Get4(&c);
    return words;
}

uint32_t* single(uint32_t value) {
    uint32_t* word = static_cast<uint32_t*>(oc_makePooled(wordPool(), 4, 1));
    if (word) *word = value;
    return word;
}

// One record of either kind, read whole before anything is built.
struct Record {
    uint32_t function, section;
    // In KX code words 0 and 1 are the saved registers and 2 and 3 the restored ones. Otherwise
    // word 0 is the saved set, word 1 the restored set, and the last two stay zero.
    uint32_t words[4];
    int8_t svLen, rcLen;
    uint32_t saves, recovers;
    bool flag;
    uint32_t* saveOffsets;
    uint32_t* recoverOffsets;
};

// Reads one record at the cursor (advanced): 1, 0 when it runs past the
// block, -1 when no memory is left.
int readRecord(const uint8_t*& c, const uint8_t* end, bool second, bool kx, Record& r) {
    // Clearing the record first leaves both array pointers null, so the caller can release them
    // after any early return.
    r = Record();
    // The fixed part is 12 bytes of indexes, 16 of register words and a tail: 2 bytes in the first
    // kind, giving 30, and 6 + 4 in the second, giving 38.
    if (!in_IOP_Fits(c, end, second ? 38 : 30)) return 0;
    r.function = in_IOP_Get4(&c);
    r.section = in_IOP_Get4(&c);
    c += 4;
    if (kx) {
        for (uint32_t& w : r.words) w = in_IOP_Get4(&c);
    } else {
        r.words[0] = in_IOP_Get4(&c);
        r.words[1] = in_IOP_Get4(&c);
        // Outside KX the first kind keeps its two lengths in the eight bytes behind the register
        // words; the second kind has them in its tail for every processor.
        if (!second) {
            r.svLen = static_cast<int8_t>(c[0]);
            r.rcLen = static_cast<int8_t>(c[1]);
        }
        c += 8;
    }
    if (second) {
        r.svLen = static_cast<int8_t>(c[0]);
        r.rcLen = static_cast<int8_t>(c[1]);
        r.saves = c[2];
        r.flag = (c[3] & 0x80) != 0;
        c += 6;
        r.recovers = in_IOP_Get4(&c);
    } else {
        r.saves = c[0];
        // The second byte is shared: 0x83 means three restores with the flag set. The second kind
        // has a full word for the restore count and a separate byte for the flag.
        r.recovers = c[1] & 0x7F;
        r.flag = (c[1] & 0x80) != 0;
        c += 2;
    }
    // A set flag puts one save word in the block even when the count is zero, so it must be read
    // to keep the cursor in step. With no saves, no restores and the flag set, 4 + 8 = 12 bytes
    // follow.
    uint32_t saveWords = r.saves ? r.saves : r.flag ? 1 : 0;
    bool pair = r.saves == 0 && r.recovers == 0;
    // The sum is made in 64 bits: a restore count of 0x40000000 would come to 0 bytes in 32 bits
    // and pass the check.
    if (!in_IOP_Fits(c, end, 4ull * saveWords + 4ull * r.recovers + (pair ? 8 : 0))) return 0;
    if (saveWords && !(r.saveOffsets = readOffsets(c, saveWords))) return -1;
    if (r.recovers && !(r.recoverOffsets = readOffsets(c, r.recovers))) return -1;
    if (pair) {
        // The function's entry and exit when it saves nothing; both none: no lists.
        uint32_t save = in_IOP_Get4(&c), recover = in_IOP_Get4(&c);
        // Only the flag's extra word can be here, since the save count is zero; the entry offset
        // takes its place.
        in_Free_RegSave_Words(r.saveOffsets);
        r.saveOffsets = nullptr;
        if (save != kNone || recover != kNone) {
            if (!(r.saveOffsets = single(save)) || !(r.recoverOffsets = single(recover))) return -1;
        }
    }
    return 1;
}

// Each round clears the lowest set bit, so 0x7100 takes four rounds.
int countBits(uint32_t w) {
    int n = 0;
    for (; w; w &= w - 1) ++n;
    return n;
}

int readBlock(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start, bool second) {
    INReaderState& st = cx.reader;
    uint8_t kind = second ? 0x74 : 0x71;
    const char* reader = second ? "in_Cmplinfv3_RegSaveRecDev2" : "in_Cmplinfv3_RegSaveRecDev";
    const char* endText = second ? "IOP: Illegal Register-Save/Recoverly2 Addition Information :"
                                 : "IOP: Illegal Register-Save/Recoverly Addition Information :";
    INBlockLocation b = in_blockLocation(cx.reader, kind);
    in_dumpBlock(reader, start, b);
    if (!second && unit->m_cpuKind >= 14 && unit->m_cpuKind <= 17) return 0;
    bool kx = (st.m_cpuKind & 0x60) != 0;
    const uint8_t* c = start + b.m_offset;
    const uint8_t* end = c + b.m_size;
    CMPosition previousPiece = nullptr;
    // Carries the last name read into the error text: a record cut short is reported with the
    // function before it, or with no name if it is the first.
    const char* function = "";
    while (c < end) {
        oc_poll();
        Record r;
        int read = readRecord(c, end, second, kx, r);
        if (read <= 0) {
            in_Free_RegSave_Words(r.saveOffsets);
            in_Free_RegSave_Words(r.recoverOffsets);
            // Only a record that runs past the block is reported here; running out of memory just
            // ends the read with -1.
            if (read == 0) in_internal(cx.reader, "8009", __LINE__, CMString(endText) + function, name);
            return -1;
        }
        // The arrays belong to the record until the function's record takes them.
        auto drop = [&r]() {
            in_Free_RegSave_Words(r.saveOffsets);
            in_Free_RegSave_Words(r.recoverOffsets);
            return -1;
        };
        const char* section = nullptr;
        if (!(function = in_stringAt(cx.reader, r.function, endText)) ||
            !(section = in_stringAt(cx.reader, r.section, endText)))
            return drop();
        CMPosition piecePos = in_Search_OBJECTSecSub_Pos(cx, unit, section);
        const auto* piece = piecePos ? static_cast<const OBObjectSectionSub*>(piecePos->m_data) : nullptr;
        if (!piece) {
            in_internal(cx.reader, "8029", __LINE__,
                        CMString("IOP: Register-Save/Recoverly Addition Section Not Found:") + section, name);
            return drop();
        }
        if (!OBSectionSubList::at(piece->m_piece)) {
            in_internal(cx.reader, "8010", __LINE__, CMString("IOP: Section Not Found:") + section, name);
            return drop();
        }
        // The reader's current function belongs to one piece, so it is cleared whenever a record
        // moves to another, and for the first record too.
        if (piecePos != previousPiece) in_clearCurrentFunction(cx.reader);
        previousPiece = piecePos;
        CMPosition symbolPos = in_Target_Search_Symbol(cx, unit->m_module, function, 2);
        // Kind 1 is searched only when kind 2 finds nothing, so a name present in both resolves to
        // kind 2.
        if (!symbolPos) symbolPos = in_Target_Search_Symbol(cx, unit->m_module, function, 1);
        if (!symbolPos) {
            in_Duplicate_Sym_to_SUB_FORBID(st.m_current);
            return drop();
        }
        OBSymbol* s = SYM_AT(symbolPos);
        SYM_OPT* o = oc_findSymOpt(s);
        if (!o) {
            in_internal(cx.reader, "8027", __LINE__, "IOP Register-Save/Recoverly Symbol sym_opt table Not Found ",
                        name);
            return drop();
        }
        if (!in_Check_Sym_Kind(cx, s, 2)) return drop();
        auto* f = static_cast<PFUNC_OPT*>(o->persymp);
        if (!f) {
            in_internal(cx.reader, "8027", __LINE__, "IOP Register-Save/Recoverly Symbol PFUNC_OPT table not exist! ",
                        name);
            return drop();
        }
        // A second record of the function replaces the lists of the first.
        in_Free_RegSave_Words(f->sv_offp);
        in_Free_RegSave_Words(f->rc_offp);
        // From here the function's table owns both arrays, so the failures below return -1
        // directly; calling drop would release arrays that f still points to.
        f->sv_offp = r.saveOffsets;
        f->rc_offp = r.recoverOffsets;
        // These two keep the first offsets relative to the function's start. They are copied
        // before the KX lists are rebased at the end of the loop, and stay relative after it.
        f->sv_off = r.saveOffsets ? r.saveOffsets[0] : 0;
        f->rc_off = r.recoverOffsets ? r.recoverOffsets[0] : 0;
        f->sv_len = kx && !second ? 0 : r.svLen;
        f->rc_len = kx && !second ? 0 : r.rcLen;
        f->sv_no = static_cast<int8_t>(r.saves);
        f->rc_no = r.recovers;
        f->sv_multi = 0;
        // Set when either list is missing, or when the first save and the first restore name the
        // same offset.
        if (!f->sv_offp || !f->rc_offp || f->sv_off == f->rc_off) o->sym_opt_attr |= SYM_PRG_NONSAVE;
        // A symbol that already has a record on the list ends the block here with error 8020, by
        // which time its offset lists have been replaced.
        REGSAVE_INF* record = in_Make_RegSave_Inf(cx, unit, name, piecePos, symbolPos, f);
        if (!record) return -1;
        if (!kx) {
            record->save_regs[0] = r.words[0];
            record->recover_regs[0] = r.words[1];
            if (r.flag) f->sv_flag = 1;
            // Outside KX no instruction is marked, and the lists keep offsets relative to the
            // function.
            continue;
        }
        record->save_regs[0] = r.words[0];
        record->save_regs[1] = r.words[1];
        record->recover_regs[0] = r.words[2];
        record->recover_regs[1] = r.words[3];
        uint32_t symbolOffset = in_Get_Sym_SecOffset(s);
        // Marks are placed by piece offset: a function at 0x1200 of the section, in a piece that
        // starts at 0x1000, gives 0x200.
        uint32_t functionOffset = symbolOffset - piece->m_offset;
        bool multiple = false;
        if (second && (unit->m_cpuKind == 21 || unit->m_cpuKind == 22)) {
            // Counts the registers named by bits 8 to 14 of word 0 and bit 26 of word 1. Word 0 of
            // 0x0300 with bit 26 set makes three; against two save instructions, at least one must
            // save more than one register.
            uint32_t registers = static_cast<uint32_t>(countBits(r.words[0] & 0x7F00)) + ((r.words[1] >> 26) & 1);
            multiple = registers != r.saves;
        }
        if (multiple) {
            // One instruction saves several registers: only the first save
            // and the first restore are known to be whole instructions.
            f->sv_multi = 1;
            // Only -2 ends the read. A -1 means that the piece has no records or may not be
            // touched, and the function is kept without marks. The lists are not trimmed on this
            // path.
            if (f->sv_offp && in_Mark_Free_Inst(cx, unit, name, piecePos, functionOffset, f->sv_off) == -2) return -1;
            if (f->rc_offp && in_Mark_Free_Inst(cx, unit, name, piecePos, functionOffset, f->rc_off) == -2) return -1;
        } else if (in_Trim_RegSave(cx, unit, name, r.words, piecePos, f, functionOffset) != 0) {
            return -1;
        }
        // Fetched again from f because in_Trim_RegSave may have released a list or lowered its
        // count.
        auto* saves = static_cast<uint32_t*>(f->sv_offp);
        auto* recovers = static_cast<uint32_t*>(f->rc_offp);
        // Turns the listed offsets into section offsets. The entry and exit words of a function
        // that saves nothing have counts of zero, so they are not rebased.
        for (int i = 0; saves && i < f->sv_no; ++i) saves[i] += symbolOffset;
        for (uint32_t i = 0; recovers && i < f->rc_no; ++i) recovers[i] += symbolOffset;
    }
    return 0;
}
}  // namespace

int in_Cmplinfv3_RegSaveRecDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                               const uint8_t*) {
    return readBlock(cx, unit, name, start, false);
}

int in_Cmplinfv3_RegSaveRecDev2(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                const uint8_t*) {
    return readBlock(cx, unit, name, start, true);
}

REGSAVE_INF* in_Make_RegSave_Inf(const OTPassContext& cx, OBObjectFile*, const char* name, CMPosition,
                                 CMPosition symbolPos, PFUNC_OPT*) {
    oc_poll();
    INReaderState& st = cx.reader;
    // Checked before anything is allocated, so a duplicate leaves the list and the map as they
    // were.
    if (st.m_regSaveBySymbol.count(symbolPos)) {
        in_internal(cx.reader, "8020", __LINE__, CMString(kDuplicate) + " Duplicate Symbol Definition", name);
        return nullptr;
    }
    auto* r = static_cast<REGSAVE_INF*>(oc_makePooled(recordPool(), sizeof(REGSAVE_INF), 1));
    if (!r) return nullptr;
    r->symbol = symbolPos;
    if (st.m_regSaveTail) st.m_regSaveTail->next = r;
    else st.m_regSaveHead = r;
    st.m_regSaveTail = r;
    // The map must follow the list exactly: the search and the duplicate check look only here, and
    // in_Cut_RegSave_List erases what it releases.
    st.m_regSaveBySymbol.emplace(symbolPos, r);
    return r;
}

REGSAVE_INF* in_Search_RegSave_Inf(const INReaderState& reader, CMPosition symbolPos) {
    oc_poll();
    auto found = reader.m_regSaveBySymbol.find(symbolPos);
    return found == reader.m_regSaveBySymbol.end() ? nullptr : found->second;
}

int64_t in_Mark_Free_Inst(const OTPassContext& cx, OBObjectFile* unit, const char* name, CMPosition piecePos,
                          uint32_t functionOffset, uint32_t offset) {
    uint32_t at = functionOffset + offset;
    SCT_SUB_OPT* sub = in_Find_SCT_SUB_OPT(piecePos);
    if (!sub || (sub->sub_opt_inf & SUBINF_FORBID)) return -1;
    // The index has to exist before an entry can be found or inserted in it.
    if (!in_Offset_Index_Make(sub)) return -2;
    INOffsetEntry* e = in_Offset_Find_Insert(sub, at);
    if (!e) return -2;
    auto* r = static_cast<OFFINF_KX*>(e->value);
    if (!r) {
        if (!(r = in_Make_Offtbl_KX(cx, unit, sub, piecePos, at, INST_FREE))) return -2;
        r->off_skip = 2;
        e->value = r;
    } else if (r->off_inst_kind != INST_FREE) {
        in_internal(cx.reader, "8002", __LINE__, CMString(kDuplicate) + " Duplicate OFFINF_KX Same Address", name);
        return -2;
    }
    // The 64-bit result keeps offsets of 0x80000000 and above apart from the negative codes.
    return at;
}

int in_Trim_RegSave(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint32_t* words,
                    CMPosition piecePos, PFUNC_OPT* f, uint32_t functionOffset) {
    auto* saves = static_cast<uint32_t*>(f->sv_offp);
    auto* recovers = static_cast<uint32_t*>(f->rc_offp);
    // The save count is a signed byte; zero or a negative value is taken as no saves.
    uint32_t n = f->sv_no > 0 ? static_cast<uint32_t>(f->sv_no) : 0, m = f->rc_no;
    auto mark = [&](uint32_t* list, uint32_t count) {
        for (uint32_t i = 0; list && i < count; ++i)
            if (in_Mark_Free_Inst(cx, unit, name, piecePos, functionOffset, list[i]) == -2) return false;
        return true;
    };
    // Marking comes before trimming, so the further register's own instructions are marked too,
    // although they then leave the lists.
    if (!mark(saves, n) || !mark(recovers, m)) return -1;
    // Bit 26 of word 1 says that the further register is saved; without it the lists stay whole.
    if (!(words[1] & (1u << 26))) return 0;
    // The further register's save is the last of the list and its restores
    // come first, one for each exit.
    uint32_t kept = n ? n - 1 : 0;
    // The only save was the further register's, so no list remains. A longer list is not
    // reallocated: the lower count alone hides its last entry.
    if (n == 1) {
        in_Free_RegSave_Words(f->sv_offp);
        f->sv_offp = nullptr;
        f->sv_off = 0;
    }
    if (recovers && m > 0) {
        if (kept == 0) {
            in_Free_RegSave_Words(f->rc_offp);
            f->rc_offp = nullptr;
            f->rc_off = 0;
            f->rc_no = 0;
        } else {
            // Each exit restores every saved register once, so m / n is the number of exits. With
            // three saves and six restores, kept is 2 and k is 2: the first two restores go and
            // four remain.
            uint32_t k = m / (kept + 1);
            // The ranges can overlap, which memcpy does not allow.
            std::memmove(recovers, recovers + k, 4ull * (m - k));
            f->rc_no = m - k;
            // The first restore has changed, so its copy must follow; sv_off needs no such step
            // because the save list loses its last entry.
            f->rc_off = recovers[0];
        }
    }
    f->sv_no = static_cast<int8_t>(kept);
    return 0;
}

CALL_REGINF* in_Make_CALL_REGINF(const OTPassContext& cx, CMPosition calleePos, REGSAVE_INF* caller,
                                 const uint32_t* words, uint16_t attribute, uint32_t) {
    if (!calleePos) {
        in_internal(cx.reader, "8878", __LINE__, "Position is NULL", "SYM_AT");
        return nullptr;
    }
    CALL_REGINF* c = oc_make<CALL_REGINF>();
    if (!c) return nullptr;
    c->reg1 = words[0];
    // The second word is read for KX only, so other callers need to supply just one.
    if (cx.reader.m_cpuKind & 0x60) c->reg2 = words[1];
    const OBSymbol* callee = SYM_AT(calleePos);
    // A symbol linked to a definition is replaced by that definition, while reference keeps the
    // position the call named.
    CMPosition linked = callee ? callee->m_link.get() : nullptr;
    c->callee = linked ? linked : calleePos;
    if (attribute & 0x2000) c->reference = calleePos;
    // Walks to the end so that calls stay in the order they were added.
    CALL_REGINF** link = &caller->calltopp;
    while (*link) link = &(*link)->next;
    *link = c;
    return c;
}

void in_Free_RegSave_Words(void* words) { oc_releasePooled(wordPool(), words); }

REGSAVE_INF* in_RegSave_Head(const INReaderState& reader) { return reader.m_regSaveHead; }
REGSAVE_INF* in_RegSave_Tail(const INReaderState& reader) { return reader.m_regSaveTail; }

// Releases every record after tail, which must itself be on the list, and takes each out of the
// map; a null tail clears the map in one step. The save and restore offset lists hang on PFUNC_OPT
// and are not released here.
void in_Cut_RegSave_List(INReaderState& reader, REGSAVE_INF* tail) {
    REGSAVE_INF* r = tail ? tail->next : reader.m_regSaveHead;
    if (!tail) reader.m_regSaveBySymbol.clear();
    while (r) {
        REGSAVE_INF* next = r->next;
        if (tail) reader.m_regSaveBySymbol.erase(r->symbol);
        freeCalls(r);
        oc_releasePooled(recordPool(), r);
        r = next;
    }
    if (tail) tail->next = nullptr;
    else reader.m_regSaveHead = nullptr;
    reader.m_regSaveTail = tail;
}

void in_Free_RegSave_List(INReaderState& reader) { in_Cut_RegSave_List(reader, nullptr); }
