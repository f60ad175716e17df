// The rename rewrite.  The old string stays where it is; the new name goes to
// the end of the string block, every string index of the request's name kind
// that named the old string is pointed at it, and everything behind the
// string block moves up by the new name's length.  Fields of the other kind
// keep their index, so a section and a symbol that share a name stay apart;
// after a symbol rename the old characters are blanked unless a field of the
// other kind still names them.  Every block is checked against the image
// before it is walked, every field against its block before it is read; a
// damaged image ends the link, a valid one never half-rewritten.
#include "OT/iop/in_rename.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/in_rename";
const char kOverflow[] = ": Buffer Pointer Overflow!";

struct IOP_REN_BLKHEAD {
    uint8_t iop_blkhead_changed;
    uint8_t iop_blkhead_item;
    uint32_t iop_blkhead_top_posi;
    uint32_t iop_blkhead_offset;
    uint32_t iop_blkhead_size;
    uint32_t iop_blkhead_org_offset;
    uint32_t iop_blkhead_org_size;
};

struct IOP_REN_STRIDX {
    uint32_t iop_stridx_old;
    uint32_t iop_stridx_new;
    uint32_t iop_stridx_used;
    uint32_t shared;  // a field of the other name kind names it too
};

struct RenameState {
    const char* oldName = nullptr;
    const char* newName = nullptr;
    uint32_t nameKind = 0;
    bool rtsFile = false;
    const char* object = "";
    uint8_t* data = nullptr;
    uint64_t size = 0;
    uint8_t version = 0, language = 0;
    uint16_t entrySize = 0;
    uint32_t tableOffset = 0, entryCount = 0;
    uint8_t moduleFlags = 0;
    uint32_t cpuMode = 0;
    uint32_t stringOffset = 0, stringSize = 0, stringEnd = 0, growth = 0;
    bool changed = false;
    std::vector<IOP_REN_BLKHEAD> heads;
    std::vector<IOP_REN_STRIDX> strings;
};

void fail(const char* code, unsigned long line, const std::string& reason, const char* insert) {
    oc_internal(code, kSource, line, reason.c_str(), insert);
}

uint32_t get4(const uint8_t* p) {
    const uint8_t* c = p;
    return in_IOP_Get4(&c);
}

void put4(uint8_t* p, uint32_t v) { in_IOP_Put4(&p, v); }

void dump(const RenameState& st, uint32_t item, const char* rewriter, uint32_t offset, uint32_t size) {
    if (!item || !cd_checkItem("OPT_SETUP", item)) return;
    printf("%s():IOP Dump\n", rewriter);
    printf("IOP:Information_Offset = %#x Information_Size = %#x\n", offset, size);
    ex_HexDump(st.data + offset, size);
}

// The string-index change of one field at the cursor.
void changeIndex(RenameState& st, uint32_t kind, uint8_t* field) {
    uint32_t index = get4(field);
    for (IOP_REN_STRIDX& r : st.strings) {
        oc_poll();
        if (r.iop_stridx_old != index) continue;
        if (kind != st.nameKind) {
            r.shared = 1;
        } else {
            put4(field, r.iop_stridx_new);
            r.iop_stridx_used = 1;
            st.changed = true;
        }
        return;
    }
}

// A walk over one block's records; a record that would run past the block
// stops the walk before anything of it is read.
struct Walker {
    RenameState& st;
    uint8_t* c;
    uint8_t* end;
    bool ok = true;
    bool need(uint64_t n) {
        if (ok && static_cast<uint64_t>(end - c) < n) ok = false;
        return ok;
    }
    void skip(uint64_t n) {
        if (need(n)) c += n;
    }
    void name(uint32_t kind) {
        if (!need(4)) return;
        changeIndex(st, kind, c);
        c += 4;
    }
    void sym() { name(IOP_REN_SYMBOL); }
    void sec() { name(IOP_REN_SECTION); }
    uint32_t u32() {
        if (!need(4)) return 0;
        uint32_t v = get4(c);
        c += 4;
        return v;
    }
    uint8_t byte() {
        if (!need(1)) return 0;
        return *c++;
    }
    // N items of a fixed size, checked as one run.
    void items(uint32_t n, uint64_t size) { skip(static_cast<uint64_t>(n) * size); }
};

struct Rewriter {
    uint8_t kind;
    const char* name;
    const char* reason;
    uint32_t trace;
    std::function<void(Walker&)> record;
};

void saveList(Walker& w, uint32_t saves, uint8_t flags, uint32_t recovers) {
    if (saves) w.items(saves, 4);
    else if (flags & 0x80) w.skip(4);
    w.items(recovers, 4);
    if (!saves && !recovers) w.skip(8);
}

void registerList(Walker& w) {
    uint8_t n = w.byte();
    for (uint8_t i = 0; i < n && w.ok; ++i) {
        oc_poll();
        w.skip(1);
        w.items(w.byte(), 8);
    }
}

void blockTail(Walker& w, bool wz) {
    w.sec();
    w.skip(4);
    uint8_t t = w.byte();
    if (t == 5) {
        w.skip(4);
        w.sec();
        w.skip(4);
    } else if (t == 6) {
        w.sym();
        w.skip(8);
    } else if (t == 9 && wz) {
        w.skip(8);
        w.sym();
    } else {
        w.skip(12);
    }
}

const std::vector<Rewriter>& rewriters() {
    static const std::vector<Rewriter> table = {
        {17, "in_IOP_REN_VectorDev", "IOP: Illegal Vector Addition Information :", 0, [](Walker& w) { w.sym(); w.skip(12); }},
        {32, "in_IOP_REN_OrignAlignDev", "IOP: Illegal ORG/ALIGN Addition Information :", 2216,
         [](Walker& w) {
             w.sec();
             uint32_t a = w.u32(), b = w.u32();
             w.items(a, 4);
             w.items(b, 8);
         }},
        {48, "in_IOP_REN_SectionDev", "IOP: Illegal Section Addition Information :", 2203, [](Walker& w) { w.sec(); w.skip(2); }},
        {49, "in_IOP_REN_SubOptForbidDev", "IOP: Illegal Sub-Opt Forbid Addition Information :", 2227,
         [](Walker& w) { w.sec(); w.skip(4); }},
        {50, "in_IOP_REN_DataEndianDev", "IOP: Illegal Data Endian Addition Information :", 0, [](Walker& w) { w.sec(); w.skip(9); }},
        {51, "in_IOP_REN_JumpTableDev", "IOP: Illegal Jump table Information :", 0,
         [](Walker& w) {
             w.sec();
             uint32_t n = w.u32();
             for (uint32_t i = 0; i < n && w.ok; ++i) {
                 oc_poll();
                 w.skip(8);
                 w.sym();
             }
         }},
        {53, "in_IOP_REN_InitDataSectionDev", "IOP: Illegal Initial Data Section Addition Information :", 0,
         [](Walker& w) { w.sec(); w.sec(); }},
        {64, "in_IOP_REN_SymRefDev", "IOP: Illegal Symbol Reference Addition Information :", 0, [](Walker& w) { w.sym(); w.skip(4); }},
        {66, "in_IOP_REN_SymVarDev", "IOP: Illegal Symbol Variable Addition Information :", 2205,
         [](Walker& w) { w.sym(); w.sec(); w.skip(14); }},
        {67, "in_IOP_REN_SymFunDev", "IOP: Illegal Symbol Function Addition Information :", 2206,
         [](Walker& w) { w.sym(); w.sec(); w.skip(13); }},
        {68, "in_IOP_REN_OptForbidDev", "IOP: Illegal Symbol Forbid Addition Information :", 2217,
         [](Walker& w) { w.sec(); w.skip(4); w.sym(); w.skip(1); }},
        {69, "in_IOP_REN_SymVarDefDev", "IOP: Illegal Symbol Variable Definition Position Addition Information :", 2225,
         [](Walker& w) {
             w.sym();
             w.sec();
             w.skip(13);
             uint8_t f = w.byte();
             w.skip(4);
             if ((f & 3) == 2) w.sym();
             else w.skip(4);
         }},
        {70, "in_IOP_REN_kx_abs16_32Dev", "IOP: Illegal Symbol Arrangement Addition Information :", 2230,
         [](Walker& w) { w.sym(); w.skip(4); }},
        {71, "in_IOP_REN_OptForbidDev", "IOP: Illegal Symbol Align Keeped Addition Information :", 2217,
         [](Walker& w) { w.sec(); w.skip(4); w.sym(); w.skip(1); }},
        {72, "in_IOP_REN_OptForbidRangeDev", "IOP: Illegal Optimize Forbid Range Addition Information :", 0,
         [](Walker& w) {
             w.sec();
             w.sym();
             w.skip(1);
             w.items(w.u32(), 8);
         }},
        {73, "in_IOP_REN_RegPairDev", "IOP: Illegal Register Pair Addition Information :", 0, [](Walker& w) { w.sym(); w.skip(5); }},
        {74, "in_IOP_REN_FixedRegDev", "IOP: Illegal Fixed Register Addition Information :", 0, [](Walker& w) { w.sym(); w.skip(5); }},
        {80, "in_IOP_REN_FunctionCallDev", "IOP: Illegal Function-Call Addition Information :", 2207,
         [](Walker& w) {
             w.sym();
             w.sec();
             w.skip(8);
             uint32_t n = w.u32();
             for (uint32_t i = 0; i < n && w.ok; ++i) {
                 oc_poll();
                 w.skip(14);
                 w.sym();
             }
         }},
        {81, "in_IOP_REN_RecurcibCallDev", "IOP: Illegal Recurcib-Call Addition Information :", 2208,
         [](Walker& w) {
             w.sym();
             w.items(w.u32(), 4);
         }},
        {82, "in_IOP_REN_CallDeleteDev", "IOP: Illegal Call-Delete Addition Information :", 2209, [](Walker& w) { w.sym(); w.sym(); }},
        {83, "in_IOP_REN_StackSizeDev", "IOP: Illegal .Stack Size Addition Information :", 2228, [](Walker& w) { w.sym(); w.skip(8); }},
        {84, "in_IOP_REN_FunctionRtsDev", "IOP: Illegal Function Rts Addition Information :", 0,
         [](Walker& w) {
             w.sym();
             w.sec();
             w.skip(4);
             w.items(w.u32(), 8);
         }},
        {85, "in_IOP_REN_FunctionCall2Dev", "IOP: Illegal Function-Call Addition Information2 :", 2238,
         [](Walker& w) {
             w.sym();
             w.sec();
             w.skip(8);
             uint32_t n = w.u32();
             for (uint32_t i = 0; i < n && w.ok; ++i) {
                 oc_poll();
                 w.skip(2);
                 uint8_t k = w.byte();
                 w.skip(static_cast<uint64_t>(k) + 17);
                 if (k != 1) w.sym();
                 else w.skip(4);
             }
         }},
        {96, "in_IOP_REN_StackAccessDev", "IOP: Illegal Stack-Access Addition Information :", 2210,
         [](Walker& w) {
             w.sym();
             w.items(w.u32(), 9);
         }},
        {97, "in_IOP_REN_StackAccessDev", "IOP: Illegal Stack-Access Addition Information :", 2234,
         [](Walker& w) {
             w.sym();
             w.items(w.u32(), 10);
         }},
        {112, "in_IOP_REN_RegParameterDev", "IOP: Illegal Register-Parameter Addition Information :", 2214,
         [](Walker& w) {
             w.sym();
             registerList(w);
             registerList(w);
         }},
        {113, "in_IOP_REN_RegSaveRecDev", "IOP: Illegal Register-Save/Recoverly Addition Information :", 2211,
         [](Walker& w) {
             w.sym();
             w.sec();
             w.skip(20);
             uint8_t c = w.byte(), d = w.byte();
             saveList(w, c, d, d & 0x7F);
         }},
        {116, "in_IOP_REN_RegSaveRecDev2", "IOP: Illegal Register-Save/Recoverly2 Addition Information :", 2233,
         [](Walker& w) {
             w.sym();
             w.sec();
             w.skip(22);
             uint8_t c = w.byte(), d = w.byte();
             w.skip(2);
             uint32_t e = w.u32();
             saveList(w, c, d, e);
         }},
        {160, "in_IOP_REN_DataInCodeDev", "IOP: Illegal Data in Code Addition Information :", 2218, [](Walker& w) { w.sec(); w.skip(9); }},
        {161, "in_IOP_REN_LiteralDev", "IOP: Illegal Literal Addition Information :", 2219, [](Walker& w) { w.sec(); w.skip(11); }},
        {162, "in_IOP_REN_JSRGroupDev", "IOP: Illegal JSR Group Addition Information :", 2220, [](Walker& w) { w.sec(); w.skip(13); }},
        {163, "in_Cmplinfv3_LiteralMOVDev", "IOP: Illegal Literal Reference MOV Addition Information :", 2121,
         [](Walker& w) { w.sec(); w.skip(5); }},
        {164, "in_IOP_REN_JSRGroupDev", "IOP: Illegal JSR Group Addition Information :", 2232, [](Walker& w) { w.sec(); w.skip(13); }},
        {165, "in_IOP_REN_LiteralDev2", "IOP: Illegal Literal2 Addition Information :", 2237,
         [](Walker& w) {
             w.sec();
             w.items(w.u32(), 9);
         }},
        {176, "in_IOP_REN_RelAccessDev", "IOP: Illegal Relocation Access Addition Information :", 2212,
         [](Walker& w) { w.sec(); w.skip(6); }},
        {177, "in_IOP_REN_ABS_AccessDev", "IOP: Illegal ABS Access Addition Information :", 2229, [](Walker& w) { w.sec(); w.skip(8); }},
        {192, "in_IOP_REN_BranchSrcDestDev", "IOP: Illegal Branch Source/Destination Addition Information :", 2213,
         [](Walker& w) { w.sec(); w.skip(10); }},
        {193, "in_IOP_REN_BlockDev", "IOP: Illegal Block Addition Information :", 2224, [](Walker& w) { w.sec(); w.skip(9); }},
        {194, "in_IOP_REN_BlockDev", "IOP: Illegal Block Addition Information :", 2231, [](Walker& w) { w.sec(); w.skip(9); }},
        {195, "in_IOP_REN_BlockWZDev", "IOP: Illegal Block Addition Information (for WZ) :", 0,
         [](Walker& w) { blockTail(w, true); }},
        {196, "in_IOP_REN_BlockPQDev", "IOP: Illegal Block Addition Information (for PQ) :", 0,
         [](Walker& w) { blockTail(w, false); }},
        {224, "in_IOP_REN_Align16_32Dev", "IOP: Illegal Align16_32 Addition Information :", 2235,
         [](Walker& w) {
             w.sec();
             w.items(w.u32(), 8);
         }},
        {225, "in_IOP_REN_PtrSizeDev", "IOP: Illegal PtrSize Addition Information :", 2236, [](Walker& w) { w.sec(); w.skip(1); }},
    };
    return table;
}

// Every block of the kind, in table order: a kind given twice is rewritten
// in both its blocks, so neither keeps the old name.
void rewrite(RenameState& st, uint8_t kind) {
    const Rewriter* r = nullptr;
    for (const Rewriter& candidate : rewriters())
        if (candidate.kind == kind) r = &candidate;
    if (!r) return;
    // Record 0 is the table's own.
    for (size_t i = 1; i < st.heads.size(); ++i) {
        oc_poll();
        const IOP_REN_BLKHEAD& h = st.heads[i];
        if (h.iop_blkhead_item != kind) continue;
        dump(st, r->trace, r->name, h.iop_blkhead_org_offset, h.iop_blkhead_org_size);
        Walker w{st, st.data + h.iop_blkhead_org_offset, st.data + h.iop_blkhead_org_offset + h.iop_blkhead_org_size};
        while (w.c < w.end) {
            oc_poll();
            r->record(w);
            if (!w.ok) {
                fail("8853", __LINE__, std::string(r->reason) + kOverflow, st.object);
                return;
            }
        }
    }
}

uint32_t cpuMode(uint8_t kind) {
    if ((kind >= 1 && kind <= 4) || (kind >= 18 && kind <= 22)) return 0x120;
    static const uint32_t kModes[] = {0x140, 0x001, 0x002, 0x004, 0x104, 0x008, 0x108,
                                      0x010, 0x110, 0x800, 0xA00, 0x900, 0xC00};
    if (kind >= 5 && kind <= 17) return kModes[kind - 5];
    if (kind >= 28 && kind <= 30) return 0x1000;
    if (kind >= 31 && kind <= 34) return 0x8000;
    if (kind >= 35 && kind <= 38) return 0x10000;
    return 0;
}

int headDev(RenameState& st) {
    if (st.size < 16) {
        fail("8852", __LINE__, "Illegal: minimum size of addition information header", st.object);
        return -1;
    }
    st.version = st.data[4];
    st.language = st.data[5];
    const uint8_t* c = st.data + 6;
    st.entrySize = in_IOP_Get2(&c);
    st.tableOffset = in_IOP_Get4(&c);
    st.entryCount = in_IOP_Get4(&c);
    static const uint8_t kMagic[4] = {0x7F, 'O', 'P', 'T'};
    if (std::memcmp(st.data, kMagic, 4) != 0) {
        fail("8852", __LINE__, "Illegal IOP Format(Bad Magic Number)", st.object);
        return -1;
    }
    if (st.version < 3) {
        fail("8852", __LINE__, "version number in the IOP header part is unjust.", "in_IOP_REN_HeadDev");
        return -1;
    }
    if (st.language < 1 || st.language > 3) {
        fail("8852", __LINE__, "Illegal Language of IOP information header part.", "in_IOP_REN_HeadDev");
        return -1;
    }
    return 0;
}

int blockHeadDev(RenameState& st, OBObjectFile* unit) {
    uint64_t table = static_cast<uint64_t>(st.entryCount) * st.entrySize;
    // An entry shorter than the 10 bytes that are read would read into the next.
    if (st.tableOffset > st.size || table > st.size - st.tableOffset || (st.entryCount && st.entrySize < 10)) {
        fail("8853", __LINE__, std::string("Illegal: termination position of the IOP information.") + kOverflow,
             st.object);
        return -1;
    }
    st.heads.push_back({0, 0xFF, st.tableOffset, st.tableOffset, static_cast<uint32_t>(table), st.tableOffset,
                       static_cast<uint32_t>(table)});
    for (uint32_t i = 0; i < st.entryCount; ++i) {
        oc_poll();
        uint32_t at = st.tableOffset + i * st.entrySize;
        const uint8_t* entry = st.data + at;
        if (entry[0] != 0xFF) {
            fail("8854", __LINE__, "IOP information block header value (0xFF) is unjust.", st.object);
            return -1;
        }
        uint8_t kind;
        uint32_t offset, size;
        if (in_getBlockHeaderInfo(entry, unit, &kind, &offset, &size) != 0) return -1;
        // A block past the image is refused as one of no size is.
        if (size == 0 || offset > st.size || size > st.size - offset) {
            fail("8853", __LINE__,
                 std::string("IOP information block head position and the termination position contradict.") +
                     kOverflow,
                 st.object);
            return -1;
        }
        st.heads.push_back({0, kind, at, offset, size, offset, size});
        if (cd_checkItem("OPT_SETUP", 2005)) {
            printf("in_IOP_REN_Search_BLKHeader_TBL_Entry():Entry\n");
            printf("Entry:iop_blkhead_item=%#x\n", kind);
            printf("Entry:iop_blkhead_top_posi=%#x\n", at);
            printf("Entry:iop_blkhead_offset=%#x\n", offset);
            printf("Entry:iop_blkhead_org_size=%#x\n\n", size);
        }
    }
    return 0;
}

const IOP_REN_BLKHEAD* lastOf(const RenameState& st, uint8_t kind) {
    const IOP_REN_BLKHEAD* last = nullptr;
    for (size_t i = 1; i < st.heads.size(); ++i)
        if (st.heads[i].iop_blkhead_item == kind) last = &st.heads[i];
    return last;
}

// 1 when the string block names the old string, 0 when it does not (the
// image stays as it is), -1 after the internal error.
int stringDev(RenameState& st) {
    const IOP_REN_BLKHEAD* b = lastOf(st, IOP_STRING);
    if (!b || b->iop_blkhead_org_size <= 1) return 0;
    dump(st, 2201, "in_IOP_REN_StringDev", b->iop_blkhead_org_offset, b->iop_blkhead_org_size);
    const uint8_t* block = st.data + b->iop_blkhead_org_offset;
    uint32_t size = b->iop_blkhead_org_size;
    if (block[size - 1] != 0) {
        fail("8853", __LINE__, std::string("IOP: Illegal String Addition Information :") + kOverflow, st.object);
        return -1;
    }
    for (uint32_t at = 1; at < size;) {
        oc_poll();
        const char* s = reinterpret_cast<const char*>(block + at);
        size_t length = std::strlen(s);
        if (std::strcmp(s, st.oldName) == 0) st.strings.push_back({at, size, 0, 0});
        at += static_cast<uint32_t>(length) + 1;
    }
    if (st.strings.empty()) return 0;
    st.stringOffset = b->iop_blkhead_org_offset;
    st.stringSize = size;
    st.stringEnd = st.stringOffset + size;
    st.growth = static_cast<uint32_t>(std::strlen(st.newName) + 1);
    return 1;
}

int moduleDev(RenameState& st) {
    const IOP_REN_BLKHEAD* b = lastOf(st, IOP_MODULE);
    uint32_t size = b ? b->iop_blkhead_org_size : 0;
    if (size < 24) {
        fail("8856", __LINE__, "Minimum size of the Module Addition Inf,for less than24byte(format is unjust)",
             st.object);
        return -1;
    }
    dump(st, 2202, "in_IOP_REN_ModuleDev", b->iop_blkhead_org_offset, size);
    const uint8_t* m = st.data + b->iop_blkhead_org_offset;
    st.moduleFlags = m[14];
    if (!(st.cpuMode = cpuMode(m[15]))) {
        fail("8857", __LINE__, "Not Set CPU Mode!(IOP: Module Addition Information)", "in_Rename_Set_CPUKIND");
        return -1;
    }
    if (cd_checkItem("OPT_SETUP", 2006)) in_Dump_CPU_Kind(st.cpuMode);
    if ((st.version > 3 ? 32u : 28u) > size) {
        fail("8853", __LINE__, std::string("IOP: Illegal Module Addition Information :") + kOverflow, st.object);
        return -1;
    }
    return 0;
}

int mapInfDev(const RenameState& st) {
    for (size_t i = 1; i < st.heads.size(); ++i) {
        const IOP_REN_BLKHEAD& h = st.heads[i];
        if (h.iop_blkhead_item != IOP_MAP_INFORMATION) continue;
        dump(st, 2226, "in_IOP_REN_MapInfDev", h.iop_blkhead_org_offset, h.iop_blkhead_org_size);
        if (h.iop_blkhead_org_size < 18) {
            fail("8853", __LINE__, std::string("IOP: Illegal Map-File Addition Information :") + kOverflow, st.object);
            return -1;
        }
    }
    return 0;
}

bool present(const RenameState& st, uint8_t kind) { return lastOf(st, kind) != nullptr; }

void clearOldStrings(RenameState& st) {
    uint8_t* block = st.data + st.stringOffset;
    for (const IOP_REN_STRIDX& r : st.strings) {
        oc_poll();
        if (!r.iop_stridx_used || r.shared) continue;
        std::memset(block + r.iop_stridx_old, 0, std::strlen(reinterpret_cast<char*>(block + r.iop_stridx_old)));
    }
}

int offsetUpdate(RenameState& st, OBObjectFile* unit) {
    for (size_t i = 1; i < st.heads.size(); ++i) {
        oc_poll();
        IOP_REN_BLKHEAD& h = st.heads[i];
        uint8_t* entry = st.data + h.iop_blkhead_top_posi;
        auto write = [&](uint32_t at, uint32_t value) {
            if (cd_checkItem("OPT_SETUP", 2003)) {
                printf("in_Rename_BlockHead_Offset_Update():Header Before[%#x]\n", h.iop_blkhead_top_posi + at);
                ex_HexDump(entry + at, 4);
            }
            put4(entry + at, value);
            if (cd_checkItem("OPT_SETUP", 2003)) {
                printf("in_Rename_BlockHead_Offset_Update():Header After[%#x]\n", h.iop_blkhead_top_posi + at);
                ex_HexDump(entry + at, 4);
            }
        };
        if (h.iop_blkhead_org_offset >= st.stringEnd) {
            h.iop_blkhead_offset += st.growth;
            write(2, h.iop_blkhead_offset);
            h.iop_blkhead_changed = 1;
        }
        if (h.iop_blkhead_item == IOP_STRING && h.iop_blkhead_org_offset == st.stringOffset) {
            h.iop_blkhead_size += st.growth;
            write(6, h.iop_blkhead_size);
            h.iop_blkhead_changed = 1;
        }
    }
    if (st.tableOffset >= st.stringEnd) {
        if (cd_checkItem("OPT_SETUP", 2002)) {
            printf("in_Rename_BlockHead_Offset_Update():Updated Dump\n");
            printf("Old-> BH_OFF=%#x : New->BH_OFF=%#x (Update Size=%#x)\n", st.tableOffset,
                   st.tableOffset + st.growth, st.growth);
        }
        put4(st.data + 8, st.tableOffset + st.growth);
    }
    const uint8_t* name = reinterpret_cast<const uint8_t*>(st.newName);
    // A string block at the very end of the image takes the name as well as
    // one with blocks behind it.
    if (st.stringEnd < unit->m_information.size()) {
        if (!unit->insertData(st.stringEnd, st.growth, name)) return -1;
    } else {
        unit->m_information.insert(unit->m_information.end(), name, name + st.growth);
    }
    return 0;
}

int run(RenameState& st, OBObjectFile* unit) {
    if (headDev(st) != 0) return -1;
    unit->m_language = st.language;
    if (blockHeadDev(st, unit) != 0) return -1;
    int strings = stringDev(st);
    if (strings <= 0) return -1;
    if (moduleDev(st) != 0 || mapInfDev(st) != 0) return -1;
    for (uint8_t kind : {50, 17, 53, 85, 82}) rewrite(st, kind);
    bool kx = st.cpuMode & 0x60;
    bool compiled = st.language == 1 || st.language == 2;
    if (!(st.moduleFlags & 0x80)) {
        if (compiled) {
            if (!kx)
                for (uint8_t kind : {64, 66, 67}) rewrite(st, kind);
            for (uint8_t kind : {80, 225}) rewrite(st, kind);
        }
        rewrite(st, 83);
    } else if (compiled) {
        for (uint8_t kind : {48, 64, 66, 67, 81, 195, 196, 96, 97, 113}) rewrite(st, kind);
        if (present(st, 113) && present(st, 116)) {
            fail("8064", __LINE__, "Both similar addition information was inputted", st.object);
            return -1;
        }
        for (uint8_t kind : {116, 80, 112, 225}) rewrite(st, kind);
    } else if (st.language == 3) {
        for (uint8_t kind : {195, 196, 48, 83}) rewrite(st, kind);
    }
    if (kx) {
        for (uint8_t kind : {161, 193, 194, 162, 164, 163, 165}) rewrite(st, kind);
        if (st.rtsFile) rewrite(st, 84);
        rewrite(st, 70);
    } else {
        for (uint8_t kind : {192, 176, 160}) rewrite(st, kind);
    }
    for (uint8_t kind : {68, 71, 32, 69, 177, 49, 73, 74, 72, 224, 51}) rewrite(st, kind);
    if (st.nameKind == IOP_REN_SYMBOL) clearOldStrings(st);
    if (st.changed && offsetUpdate(st, unit) != 0) return -1;
    return 0;
}
}  // namespace

int in_Rename_IOP_Object(OBObjectFile* unit, const char* name, const char* oldName, const char* newName,
                         uint32_t nameKind, bool rtsFile) {
    // The state of one rename lives for the call: nothing of it is left for
    // the next rename or the next link.
    RenameState st;
    st.rtsFile = rtsFile;
    st.oldName = oldName;
    st.newName = newName;
    st.nameKind = nameKind;
    st.object = name ? name : "";
    st.data = unit->m_information.data();
    st.size = unit->m_information.size();
    return run(st, unit);
}

void in_Rename_IOP_Control(CMPosition module, const char* oldName, const char* newName, uint32_t nameKind) {
    CMMainFrame* frame = CMMainFrame::instance();
    OBLinkModel* model = frame ? frame->m_model : nullptr;
    if (!model || !module || !oldName || !newName) return;
    bool rtsFile = in_optionGiven(CD_CMD_RTS_FILE);
    for (CMPosition p = model->m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        OBObjectFile* unit = OBObjectFileList::at(p);
        if (!unit || unit->m_module != module || unit->m_information.empty()) continue;
        in_Rename_IOP_Object(unit, in_unitName(unit), oldName, newName, nameKind, rtsFile);
    }
}
