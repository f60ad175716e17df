// The VN decisions of the register pass that work on register words alone.
#include "OT/register/rg_asm_vn.h"

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "CD/cd_executor.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/register/rg_pattern_vn.h"

namespace {

constexpr uint32_t kWhole = 0x10101, kR = 0x101, kE = 0x10000;
constexpr uint32_t kER01 = 0x030303, kER2 = 0x040404, kER6 = 0x404040, kER456 = 0x707070;

uint32_t globalParts(uint8_t b) {
    const uint32_t n = b & 7;
    if (b & 0x80) return kWhole << n;
    if (b & 0x40) return kE << n;
    return kR << n;
}

// The bytes of the pieces of register n in a set; -1 for pieces no push
// saves on their own.
int32_t partBytes(uint32_t set, uint32_t n) {
    const uint32_t p = (set >> n) & kWhole;
    if (p == 0) return 0;
    if (p == kR || p == kE) return 2;
    if (p == kWhole) return 4;
    return -1;
}

RG_SVRCOB* nextRecord(RG_SVRCOB* r) {
    if (r->obsize == 0) return r;  // the empty first record takes the first pair
    RG_SVRCOB* n = oc_make<RG_SVRCOB>();
    r->nx_svrcob = n;
    return n;
}

// The list being built and the registers it saves.
struct Builder {
    RG_SVRCOB* last;
    uint32_t set;
    uint32_t group;
    bool ownE;  // En alone is pushed as En
    uint32_t saved = 0;

    RGRegKindVN kind(uint32_t n) const { return rg_reg_kind_vn(set, n, group); }
    uint32_t size(uint32_t n) const { return kind(n).size; }

    void pair(const uint8_t* save, const uint8_t* recover, uint8_t len) {
        last = nextRecord(last);
        for (uint8_t i = 0; i < len; ++i) {
            last->save[i] = save[i];
            last->recover[i] = recover[i];
        }
        last->obsize = len;
    }
    // Single pushes and pops over ERa..ERb, ascending.
    void singles(uint32_t a, uint32_t b) {
        for (uint32_t n = a; n <= b; ++n) {
            const RGRegKindVN k = kind(n);
            if (k.size == 4) {
                const uint8_t s[4] = {0x01, 0x00, 0x6D, uint8_t(0xF0 + n)};
                const uint8_t r[4] = {0x01, 0x00, 0x6D, uint8_t(0x70 + n)};
                pair(s, r, 4);
                saved |= kWhole << n;
            } else if (k.size == 2 && k.kind == 'E' && ownE) {
                const uint8_t s[2] = {0x6D, uint8_t(0xF8 + n)};
                const uint8_t r[2] = {0x6D, uint8_t(0x78 + n)};
                pair(s, r, 2);
                saved |= kE << n;
            } else if (k.size == 2) {
                const uint8_t s[2] = {0x6D, uint8_t(0xF0 + n)};
                const uint8_t r[2] = {0x6D, uint8_t(0x70 + n)};
                pair(s, r, 2);
                saved |= kR << n;
            }
        }
    }
    // One multiple save and restore of ERa..ERb (two to four registers).
    void multiple(uint32_t a, uint32_t b) {
        const uint8_t count = uint8_t((b - a) << 4);
        const uint8_t s[4] = {0x01, count, 0x6D, uint8_t(0xF0 + a)};
        const uint8_t r[4] = {0x01, count, 0x6D, uint8_t(0x70 + b)};
        pair(s, r, 4);
        for (uint32_t n = a; n <= b; ++n) saved |= kWhole << n;
    }
    uint32_t cost(uint32_t a, uint32_t b) const {
        uint32_t c = 0;
        for (uint32_t n = a; n <= b; ++n) c += size(n) == 4 ? 5 : size(n) == 2 ? 3 : 0;
        return c;
    }
    // ER0-ER3 of the multiple-save models.
    void lowGroup() {
        const uint32_t s0 = size(0), s1 = size(1), s2 = size(2), s3 = size(3);
        if ((s0 || s1) && s3) {
            if (cost(0, 3) >= 11) multiple(0, 3); else singles(0, 3);
        } else if ((s0 || s1) && s2) {
            if (cost(0, 2) >= 9) multiple(0, 2); else singles(0, 2);
        } else if (s0 + s1 > 4) {
            multiple(0, 1);
        } else if (s2 + s3 > 4) {
            multiple(2, 3);
        } else if (s0 || s1 || s2 || s3) {
            singles(0, 3);
        }
    }
};

}  // namespace

uint32_t rg_regcode_parts_vn(uint8_t code) {
    const uint32_t n = code & 7;
    uint32_t m = 0;
    if (code & 0x08) m = 0x1;
    else if (code & 0x10) m = 0x100;
    else if (code & 0x20) m = kR;
    else if (code & 0x40) m = kE;
    else if (code & 0x80) m = kWhole;
    return m << n;
}

void rg_setinf_vn(const uint32_t own[2], const uint32_t son[2], const RGSetinfVN& facts, INPUTINF* in,
                  uint16_t mode, uint32_t callmask, const uint8_t* globals, uint32_t globalCount) {
    in->inp_optflg = int16_t(facts.optflg ? 1 : 0);
    for (int i = 0; i < 2; ++i) {
        in->own[i] = own[i];
        in->son[i] = son[i];
        in->call[i] = 0;
    }
    const uint32_t notOwn = kER01 | (facts.ownRgpar3 ? kER2 : 0);
    in->own[0] &= ~notOwn;
    in->son[0] &= ~notOwn;
    if (mode == 1) {
        if (!facts.optflg) {
            in->son[0] |= kER6;
            callmask &= ~kER6;
        }
        if (facts.parentRgpar3) callmask |= kER2;
        for (uint32_t i = 0; i < globalCount; ++i) {
            in->son[0] |= globalParts(globals[i]);
            callmask &= ~globalParts(globals[i]);
        }
        in->call[0] = callmask;
        if (facts.eepmov) in->son[0] |= kER456;
        if (facts.regParam & 0x80) in->son[0] |= kER2;
        else if (facts.regParam & 0x20) in->son[0] |= 0x404;
        if (facts.group & RG_VN_NO_E) in->son[0] |= 0xFF0000;
    } else {
        in->call[0] = callmask;
        uint32_t out = 0;
        if (!facts.optflg) out |= kER6;
        for (uint32_t i = 0; i < globalCount; ++i) out |= globalParts(globals[i]);
        in->son[0] &= ~out;
        in->own[0] &= ~out;
    }
}

uint32_t rg_claimed_vn(const uint8_t* globals, uint32_t globalCount) {
    uint32_t claimed = 0;
    for (uint32_t i = 0; i < globalCount; ++i) claimed |= globalParts(globals[i]);
    return claimed;
}

uint32_t rg_svrc_after_chg_vn(const INPUTINF& in, const REGCHG* renames, uint32_t* own) {
    uint32_t o = in.own[0];
    for (const REGCHG* r = renames; r; r = r->regc_nexttblp) o &= ~rg_regcode_parts_vn(r->sour_reg);
    for (const REGCHG* r = renames; r; r = r->regc_nexttblp) o |= rg_regcode_parts_vn(r->dest_reg);
    if (own) *own = o;
    return (in.son[0] | o) & in.call[0];
}

int32_t rg_svrc_sz_vn(uint32_t newSet, uint32_t oldSet, int32_t* oldSize, uint16_t optflg, uint32_t group) {
    const uint32_t last = optflg ? 6 : 5;
    int32_t newBytes = 0, oldBytes = 0;
    for (uint32_t n = 0; n <= last; ++n) {
        const int32_t a = partBytes(newSet, n);
        const int32_t b = partBytes(oldSet, n);
        if (a < 0) {
            oc_internal("8400", "OT/rg_asm", __LINE__, "New Register Size is not Correct", "rg_svrc_sz_vn");
            return 0;
        }
        if (b < 0) {
            oc_internal("8401", "OT/rg_asm", __LINE__, "Old Register Size is not Correct", "rg_svrc_sz_vn");
            return 0;
        }
        newBytes += a;
        oldBytes += b;
    }
    const int32_t result = newBytes - oldBytes;
    if (!optflg) oldBytes += (group & RG_VN_WIDE_PC) ? 4 : 2;
    if (oldSize) *oldSize = oldBytes;
    return result;
}

RGRegKindVN rg_reg_kind_vn(uint32_t set, uint32_t n, uint32_t group) {
    const bool e = !(group & RG_VN_NO_E) && (set >> n & kE);
    const bool bytes = (set >> n) & kR;
    if (e && bytes) return {4, 'W'};
    if (e) return {2, 'E'};
    if (bytes) return {2, 'R'};
    return {0, 0};
}

uint32_t rg_mk_svrcob_vn(uint32_t save, RG_SVRCOB* first, uint32_t group, uint32_t globalCount) {
    oc_poll();
    Builder b{first, save, group, (group & 0x1F) > 2};
    if (!(group & RG_VN_MULTI)) {
        if (save) b.singles(0, 6);
        return b.saved;
    }
    b.lowGroup();
    if (globalCount) {
        b.singles(4, 6);
    } else if (b.size(6)) {
        if (b.cost(4, 6) >= 9) b.multiple(4, 6); else b.singles(4, 6);
    } else if (b.size(4) + b.size(5) > 4) {
        b.multiple(4, 5);
    } else {
        b.singles(4, 6);
    }
    return b.saved;
}

uint32_t rg_mk_svrcob_vnq(uint32_t save, RG_SVRCOB* first, uint32_t group, uint32_t globalCount) {
    oc_poll();
    Builder b{first, save, group, true};
    if (globalCount) {
        b.lowGroup();
        b.singles(4, 6);
        return b.saved;
    }
    auto counted = [&](uint32_t n) { return n <= 6 && b.size(n) != 0; };
    uint32_t r = 0;
    while (r <= 6 && !counted(r)) ++r;
    if (r > 6) return b.saved;
    if (!counted(r + 1) && !counted(r + 2)) {
        b.singles(r, 6);
        return b.saved;
    }
    for (uint32_t n = r; n <= 6;) {
        if (!counted(n)) {
            ++n;
            continue;
        }
        uint32_t end = n;
        while (end + 1 <= 6 && counted(end + 1) && end + 1 - n < 4) ++end;
        if (end == n) b.singles(n, n); else b.multiple(n, end);
        n = end + 1;
    }
    return b.saved;
}

// --- Renaming.

namespace {

struct Slot {
    uint8_t no;
    uint8_t cls;
};
struct Pair {
    uint8_t src, cls, dst, part;
};

uint32_t regParts(uint32_t n) { return kWhole << n; }

void sortByClass(std::vector<Slot>& v) {
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        size_t best = i;
        for (size_t j = i + 1; j < v.size(); ++j)
            if (v[j].cls < v[best].cls) best = j;
        if (best != i) std::swap(v[i], v[best]);
    }
}

// The space a source of class c takes in a destination of class d: the
// pair's part and what is left (0: the destination is used up); part 0 when
// it does not fit.
Slot fit(uint8_t c, uint8_t d) {
    switch (c) {
        case 1:
        case 2:
            if (d == 6) return {0, 0};
            if (d == 4) return {2, 1};
            if (d == 17) return {2, 8};
            if (d == 8) return {1, 6};
            if (d == 9) return {2, 6};
            return {d, 0};
        case 4:
            if (d == 4) return {4, 0};
            if (d == 17) return {4, 6};
            return {0, 0};
        case 6:
            if (d < 4) return {0, 0};
            if (d == 9) return {6, 2};
            if (d == 17) return {6, 4};
            if (d == 8) return {6, 1};
            return {d, 0};
        case 17:
            return d == 17 ? Slot{17, 0} : Slot{0, 0};
        case 8:
        case 9:
            if (d < 8) return {0, 0};
            if (d == 17) return {8, 2};
            return {d, 0};
        default:
            return {0, 0};
    }
}

void matchReg(const Slot& s, std::vector<Slot>& dests, std::vector<Pair>& pairs) {
    for (size_t i = 0; i < dests.size(); ++i) {
        const Slot f = fit(s.cls, dests[i].cls);
        if (!f.no) continue;
        pairs.push_back({s.no, s.cls, dests[i].no, f.no});
        if (f.cls) {
            dests[i].cls = f.cls;
            sortByClass(dests);
        } else {
            dests.erase(dests.begin() + long(i));
        }
        return;
    }
}

void append(REGCHG**& tail, uint8_t s, uint8_t d) {
    REGCHG* r = oc_make<REGCHG>();
    r->sour_reg = s;
    r->dest_reg = d;
    *tail = r;
    tail = &r->regc_nexttblp;
}

void regchgParts(REGCHG**& tail, uint8_t s, uint8_t d, uint8_t cls, uint8_t part) {
    const uint8_t L = 0x08, H = 0x10, W = 0x20, EN = 0x40, ER = 0x80;
    const uint8_t byteDest = part == 2 ? H : L;
    switch (cls) {
        case 1: append(tail, uint8_t(L | s), uint8_t(byteDest | d)); break;
        case 2: append(tail, uint8_t(H | s), uint8_t(byteDest | d)); break;
        case 4:
            append(tail, uint8_t(W | s), uint8_t(W | d));
            append(tail, uint8_t(H | s), uint8_t(H | d));
            append(tail, uint8_t(L | s), uint8_t(L | d));
            break;
        case 6: append(tail, uint8_t(EN | s), uint8_t((part == 6 ? EN : W) | d)); break;
        case 8:
        case 9:
            append(tail, uint8_t(EN | s), uint8_t(EN | d));
            append(tail, uint8_t((cls == 8 ? L : H) | s), uint8_t((part == 9 ? H : L) | d));
            break;
        case 17:
            append(tail, uint8_t(ER | s), uint8_t(ER | d));
            append(tail, uint8_t(EN | s), uint8_t(EN | d));
            append(tail, uint8_t(W | s), uint8_t(W | d));
            append(tail, uint8_t(H | s), uint8_t(H | d));
            append(tail, uint8_t(L | s), uint8_t(L | d));
            break;
        default: break;
    }
}

}  // namespace

uint8_t rg_part_class_vn(uint32_t set, uint32_t n) {
    const bool l = set >> n & 1, h = set >> (8 + n) & 1, e = set >> (16 + n) & 1;
    if (l && h && e) return 17;
    if (e && l) return 8;
    if (e && h) return 9;
    if (e) return 6;
    if (l && h) return 4;
    if (h) return 2;
    if (l) return 1;
    return 0;
}

REGCHG* rg_mk_regchg_vn(const INPUTINF& in, const RG_NUM* num, uint16_t ownRgpar3, uint16_t childRgpar3) {
    oc_poll();
    std::vector<Pair> moves;  // the pattern's moves, as register numbers
    if (num)
        for (const CHREGNO* c = num->chregno; c; c = c->nx_chregno) moves.push_back({c->sour_reg_no, 0, c->dest_reg_no, 0});
    uint32_t own = in.own[0];
    for (const Pair& m : moves) {
        const uint32_t moved = own & regParts(m.src);
        own = ((own | ((moved >> m.src) << m.dst)) & ~regParts(m.src));
    }
    const uint32_t mask = (ownRgpar3 || childRgpar3) ? 0x787878 : 0x7C7C7C;
    const uint32_t freeSet = ~(in.son[0] | in.call[0] | own) & mask;
    uint32_t need = 0;
    for (uint32_t n = 2; n <= 6; ++n)
        if ((own & in.call[0] & regParts(n)) && !(own & in.son[0] & regParts(n))) need |= own & regParts(n);
    need &= mask;
    std::vector<Pair> pairs;
    if (freeSet && need) {
        std::vector<Slot> sources, dests;
        for (uint8_t n = 2; n <= 6; ++n) {
            if (need & regParts(n)) sources.push_back({n, rg_part_class_vn(need, n)});
            if (freeSet & regParts(n)) dests.push_back({n, rg_part_class_vn(freeSet, n)});
        }
        sortByClass(sources);
        sortByClass(dests);
        if (cd_checkItem("OPT_REGISTER", 41)) {
            std::vector<std::pair<uint8_t, int8_t>> s, d;
            for (const Slot& x : sources) s.push_back({x.no, static_cast<int8_t>(x.cls)});
            for (const Slot& x : dests) d.push_back({x.no, static_cast<int8_t>(x.cls)});
            ex_RG_SourDest_Dump(s, d);
        }
        const uint8_t kind = num ? num->sav_rec_kind : uint8_t(RG_SAV_PUSH);
        std::vector<Slot> order;
        auto take = [&](uint8_t lo, uint8_t hi) {
            for (const Slot& s : sources)
                if (s.no >= lo && s.no <= hi) order.push_back(s);
        };
        if (kind == RG_SAV_STM23) {
            take(4, 6);
            take(2, 3);
        } else if (kind == RG_SAV_STM45) {
            take(2, 3);
            take(4, 6);
        } else if (kind == RG_SAV_PUSH) {
            order = sources;
        } else {
            take(2, 3);
            take(6, 6);
            take(4, 5);
        }
        for (const Slot& s : order) {
            if (dests.empty()) break;
            matchReg(s, dests, pairs);
        }
    }
    if (!num && pairs.empty()) return nullptr;
    REGCHG* head = nullptr;
    REGCHG** tail = &head;
    for (Pair& p : pairs) {
        for (size_t i = 0; i < moves.size(); ++i) {
            if (moves[i].dst != p.src) continue;
            p.src = moves[i].src;
            moves.erase(moves.begin() + long(i));
            break;
        }
        regchgParts(tail, p.src, p.dst, p.cls, p.part);
    }
    for (const Pair& m : moves) {
        const uint8_t cls = rg_part_class_vn(in.own[0], m.src);
        regchgParts(tail, m.src, m.dst, cls, cls);
    }
    return head;
}

// --- The actions.
namespace {

bool trace(uint32_t n) { return cd_checkItem("OPT_REGISTER", n) != 0; }

uint32_t buildList(uint32_t save, RG_SVRCOB* first, const RGFunctionVN& facts) {
    if (!save) return 0;
    return (facts.group & RG_VN_VNQ) ? rg_mk_svrcob_vnq(save, first, facts.group, facts.globalCount)
                                          : rg_mk_svrcob_vn(save, first, facts.group, facts.globalCount);
}

// The size record when the set changes, else the list is given up.
void settle(REGINF* f, uint32_t saved, RG_SVRCOB* first, const RGFunctionVN& facts) {
    if (saved != f->reg_svrc_reg[0]) {
        rg_mk_renew_vn(f, saved, facts);
        return;
    }
    rg_free_svrcob(first);
    *first = RG_SVRCOB{};
    f->reg_renewtp = nullptr;
}

}  // namespace

RG_RENEW* rg_mk_renew_vn(REGINF* f, uint32_t newSet, const RGFunctionVN& facts) {
    RG_RENEW* r = oc_make<RG_RENEW>();
    int32_t old = 0;
    r->ch_regsz = int16_t(rg_svrc_sz_vn(newSet, f->reg_svrc_reg[0], &old, facts.optflg, facts.group));
    r->old_regsz = int16_t(-old);
    f->reg_renewtp = r;
    return r;
}

void rg_startup_vn(REGINF* f, RG_SVRCOB* first, const RGFunctionVN& facts) {
    (void)first;
    f->reg_regchgp = nullptr;
    f->reg_renewtp = nullptr;
    // It never returns to a caller: it saves nothing.
    if (f->reg_svrc_reg[0] || f->reg_svrc_reg[1]) rg_mk_renew_vn(f, 0, facts);
}

void rg_asm_vn(REGINF* f, const INPUTINF& in, RG_SVRCOB* first, const RGFunctionVN& facts) {
    if (trace(21)) ex_INPUTINF_Dump(&in);
    f->reg_regchgp = nullptr;
    uint32_t save = in.son[0] | in.own[0];
    save |= f->reg_svrc_reg[0] & (kER01 | (facts.ownRgpar3 ? kER2 : 0) | facts.claimed);
    if (trace(21)) std::printf(" <sav_rec_rg> = 0x%x\n", unsigned(save));
    const uint32_t saved = buildList(save, first, facts);
    if (trace(21)) std::printf(" rg_asm: svrc_lst          [0x%08x, 0x%08x]\n", unsigned(saved), 0u);
    settle(f, saved, first, facts);
}

void rg_optimize_vn(REGINF* f, const INPUTINF& in, RG_SVRCOB* first, const RGFunctionVN& facts) {
    RG_NUM* num = (facts.group & RG_VN_PATTERN) ? rg_pattern_vn(in, facts.ownRgpar3, facts.childRgpar3) : nullptr;
    f->reg_regchgp = rg_mk_regchg_vn(in, num, facts.ownRgpar3, facts.childRgpar3);
    rg_free_rgnum(num);
    uint32_t own = 0;
    uint32_t save = rg_svrc_after_chg_vn(in, f->reg_regchgp, &own) | (f->reg_svrc_reg[0] & facts.claimed);
    if (facts.ownRgpar3) save &= ~kER2;
    const uint32_t saved = buildList(save, first, facts);
    const uint32_t give = (in.son[0] | own) & ~saved & (facts.ownRgpar3 ? 0x787878u : 0x7C7C7Cu);
    if (give) rg_set_son(f, give);
    settle(f, saved, first, facts);
}

// --- Renaming and stack displacements of decoded instructions.
namespace {

bool oneOf(uint16_t v, std::initializer_list<uint16_t> l) {
    for (uint16_t x : l)
        if (v == x) return true;
    return false;
}

EA_TBL_VN* operand(PSDTBL* t, int k) {
    return k < t->psd_eacnt ? static_cast<EA_TBL_VN*>(t->psd_eatbl[k]) : nullptr;
}

}  // namespace

uint8_t rg_debug_regno_vn(uint8_t code, uint32_t group) {
    const uint8_t n = code & 7;
    if (code & 0x08) return uint8_t(8 + n);
    if (code & 0x10) return uint8_t(16 + n);
    if (!(group & RG_VN_VNQ) && (group & RG_VN_NO_E)) return n;
    if (code & 0x20) return uint8_t(24 + n);
    if (code & 0x40) return uint8_t(32 + n);
    return n;
}

uint16_t rg_ch_regname_vn(const REGCHG* chain, PSDTBL* t, uint32_t group, uint8_t* before, uint8_t* after) {
    if (!t || !chain) return 0;
    const bool vnq = group & RG_VN_VNQ;
    uint16_t changed = 0;
    for (int k = 0; k < 2; ++k) {
        EA_TBL_VN* ea = operand(t, k);
        if (!ea) break;
        const uint16_t kind = ea->ea_type;
        if (vnq ? oneOf(kind, {2, 12, 13, 14, 15, 16, 17, 18, 20, 33}) : !(kind & 0x8F)) continue;
        const uint8_t b = ea->ea_reg;
        if (b == 0) continue;
        const bool addressRule =
            vnq ? !(group & RG_VN_WIDE_PC) && oneOf(kind, {3, 8, 9, 10, 11, 19, 24, 25, 26, 27, 28, 29, 30, 31, 32})
                : (group & 0x1C) && !(group & 0x100) && (kind == 0x02 || kind == 0x80);
        for (const REGCHG* r = chain; r; r = r->regc_nexttblp) {
            oc_poll();
            if (addressRule && (r->sour_reg & 7) == (b & 7) && (r->sour_reg & 0x20)) {
                ea->ea_reg = uint8_t(0x80 | (r->dest_reg & 7));
                *before = uint8_t(24 + (r->sour_reg & 7));
                *after = r->dest_reg & 7;
                changed = 1;
                break;
            }
            if (r->sour_reg == b) {
                ea->ea_reg = r->dest_reg;
                *before = rg_debug_regno_vn(r->sour_reg, group);
                *after = rg_debug_regno_vn(r->dest_reg, group);
                changed = 1;
                break;
            }
        }
    }
    return changed;
}

int16_t rg_stack_delta_vn(int16_t chRegsz, uint16_t optflg) { return optflg ? chRegsz : int16_t(-chRegsz); }

uint16_t rg_chsprel_operands_vn(PSDTBL* t, uint32_t group, uint8_t eainf, int16_t delta) {
    EA_TBL_VN* a = operand(t, 0);
    EA_TBL_VN* b = operand(t, 1);
    if (group & RG_VN_VNQ) {
        uint16_t changed = 0;
        if (a && (eainf == 1 || eainf == 3) && oneOf(a->ea_type, {2, 8, 9, 10, 11, 17, 29, 30, 31, 32})) {
            a->ea_value += delta;
            changed = 1;
        }
        if (b && (eainf == 2 || eainf == 3) && (oneOf(b->ea_type, {8, 9, 10, 11}) || (a && a->ea_type == 24))) {
            b->ea_value += delta;
            changed = 1;
        }
        return changed;
    }
    EA_TBL_VN* e = a && (a->ea_type & 0x80) ? a : b && (b->ea_type & 0x80) ? b : a && (a->ea_type & 0x10) ? a : nullptr;
    if (!e) return 0;
    e->ea_value += delta;
    return 1;
}
