/*
 * Proposes which registers among ER2-ER6 a function should exchange for others, and which save
 * group its prologue should favour. rg_pattern_vn reduces the register words of the function, its
 * callees and its callers to byte sets and picks a pattern by how far the sources outnumber the
 * free registers. The chosen Pattern method fills Pairs with bit masks and writes the save group
 * straight into the result. After that the masks become register numbers, linked as CHREGNO
 * records. When no register is free, the patterns are skipped and the result carries a save group
 * alone.
 */
#include "OT/register/rg_pattern_vn.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CD/cd_executor.h"
#include "OT/setup/oc_serch.h"

namespace {

bool trace() { return cd_checkItem("OPT_REGISTER", 31) != 0; }
void say(const char* name) {
    if (trace()) std::printf(" Call %s()\n", name);
}

// True only when the whole group is present, while a plain & in the patterns asks for at least one
// register of it. For set 0x14 (ER2, ER4), holds(set, RG_ER23) is false although set & RG_ER23 is
// not 0.
bool holds(uint8_t set, uint8_t all) { return (set & all) == all; }

// The pairs while a pattern works: each byte may hold several register bits.
struct Pairs {
    struct Rec {
        uint8_t sour = 0, dest = 0;
    };
    std::vector<Rec> recs = std::vector<Rec>(1);  // one empty record to start with
    bool dropped = false;

    void drop() {
        recs.clear();
        dropped = true;
    }
    // One pair in the first record.
    void pair(uint8_t sour, uint8_t dest) {
        if (recs.empty()) recs.resize(1);
        recs[0] = {sour, dest};
    }
    // Writes the registers of set within range, ascending, one a record:
    // create makes the records, fill writes the ones there are from `from`.
    void write(uint8_t Rec::*field, uint8_t set, uint8_t range, bool create, size_t from = 0) {
        // Creating throws away earlier records, so the side that decides the number of pairs has
        // to be written first. Set 0x54 with range RG_ER456 gives two records, 0x10 and 0x40; ER2
        // falls outside the range.
        if (create) {
            std::vector<Rec> made;
            for (int n = 2; n <= 6; ++n) {
                const uint8_t bit = uint8_t(1u << n);
                if (!(range & set & bit)) continue;
                Rec r;
                r.*field = bit;
                made.push_back(r);
            }
            recs = made;
            return;
        }
        size_t k = from;
        // Filling stops at the last record, so surplus registers are left out. If the registers
        // run out first, the remaining records keep what they had in this field, which is 0 for
        // new ones.
        for (int n = 2; n <= 6 && k < recs.size(); ++n) {
            const uint8_t bit = uint8_t(1u << n);
            if (!(range & set & bit)) continue;
            recs[k++].*field = bit;
        }
    }
    void sources(uint8_t set, uint8_t range, bool create) { write(&Rec::sour, set, range, create); }
    void destinations(uint8_t set, bool create) { write(&Rec::dest, set, RG_ER2_6, create); }
    void destinationsAfterFree(uint8_t free, uint8_t set, uint8_t range) {
        size_t from = 0;
        // The free registers go first, as one byte into record 0, and the rest of set starts at
        // record 1. Taking free out of set below keeps a register from being proposed as a
        // destination twice.
        if (free & RG_ER2_6) {
            if (recs.empty()) recs.resize(1);
            recs[0].dest = free;
            from = 1;
        }
        write(&Rec::dest, set & uint8_t(~free), range, false, from);
    }
    void firstDestination(uint8_t set) {
        if (recs.empty()) recs.resize(1);
        recs[0].dest = set;
    }
    void firstSource(uint8_t set) {
        if (recs.empty()) recs.resize(1);
        recs[0].sour = set;
    }
};

// Holds references to locals of rg_pattern_vn and to sav_rec_kind of the result, so it must not
// outlive that call, and an assignment to kind needs no copying back.
struct Pattern {
    RG_PATINF& p;
    Pairs& pairs;
    uint8_t& kind;
    bool own3;

    uint8_t O() const { return p.pat_own_reg; }
    uint8_t P() const { return p.pat_parent_reg; }
    uint8_t S() const { return p.pat_son_reg; }
    uint8_t F() const { return p.pat_free_reg; }
    uint8_t SP() const { return p.pat_son_pare_reg; }
    uint8_t SR() const { return p.pat_sour_reg; }
    uint8_t D() const { return p.pat_dest_reg; }
    // A row that would propose ER2 drops its pairs with the own REGPARAM3
    // mark; its save group stays.
    void er2Pair(uint8_t dest) {
        pairs.pair(RG_ER2, dest);
        if (own3) pairs.drop();
    }

    // There are no more sources than free registers here, so each source finds one: SR 0x14 with F
    // 0x28 gives ER2 to ER3 and ER4 to ER5. The save group then depends on SP alone, the shared
    // registers that stay where they are.
    void p0() {
        say("rg_pattern0_vn");
        if (SR()) {
            pairs.sources(SR(), RG_ER2_6, true);
            pairs.destinations(F(), false);
        } else {
            pairs.drop();
        }
        kind = rg_set_savkind_vn(SP(), rg_regcount_vn(SP()));
    }
    // There is one source more than free registers, so the records are made from F and the highest
    // source gets none. SR 0x0C with F 0x20 gives ER2 to ER5 and leaves ER3 in place.
    void p1() {
        say("rg_pattern1_vn");
        pairs.destinations(F(), true);
        pairs.sources(SR(), RG_ER2_6, false);
        kind = RG_SAV_PUSH;
    }

    // ER2 and ER3 stay as the group and the third source goes to the free register: SR 0x2C with F
    // 0x10 gives ER5 to ER4.
    void p2_1() {
        say("rg_pattern2_1_vn");
        if (SR() & RG_ER456) pairs.pair(SR() & RG_ER456, F());
        else pairs.drop();
        kind = RG_SAV_STM23;
    }
    // The mirror of p2_1: ER4 and ER5 stay, and whichever of ER2, ER3 or ER6 is the third source
    // moves.
    void p2_2() {
        say("rg_pattern2_2_vn");
        const uint8_t rest = SR() & (RG_ER23 | RG_ER6);
        if (rest) pairs.pair(rest, F());
        else pairs.drop();
        kind = RG_SAV_STM45;
    }
    // Moves sources out of ER4-ER6, first to the free register and then to the half of ER2/ER3
    // that D still offers. SR 0x54, F 0x20 and D 0x28 give ER4 to ER5 and ER6 to ER3, so the
    // sources end up in ER2, ER3 and ER5 with the ER2/ER3 group complete.
    void pairs2_3() {
        pairs.sources(SR(), RG_ER456, true);
        pairs.destinationsAfterFree(F(), D(), RG_ER23);
    }
    void p2_3() {
        say("rg_pattern2_3_vn");
        pairs2_3();
        kind = RG_SAV_STM23;
    }
    // Does the same for the ER4/ER5 group: SR 0x54, F 0x08 and D 0x28 give ER2 to ER3 and ER6 to
    // ER5, which leaves ER3, ER4 and ER5 in use.
    void pairs2_4() {
        const uint8_t rest = SR() & (RG_ER23 | RG_ER6);
        if (!rest) {
            pairs.drop();
            return;
        }
        pairs.sources(rest, RG_ER2_6, true);
        pairs.destinationsAfterFree(F(), D() & RG_ER45, RG_ER45);
    }
    void p2_4() {
        say("rg_pattern2_4_vn");
        pairs2_4();
        kind = RG_SAV_STM45;
    }
    void p2_5() {
        say("rg_pattern2_5_vn");
        pairs2_5();
        kind = RG_SAV_STM456;
    }
    // Clears ER2/ER3 in favour of ER4-ER6: SR 0x54 with D 0x20 gives ER2 to ER5. The bytes go in
    // whole, and rg_pattern_vn later takes the lowest register of each.
    void pairs2_5() {
        if (SR() & RG_ER23) pairs.pair(SR() & RG_ER23, D());
        else pairs.drop();
    }
    // SP holds one of ER2/ER3. Unless P holds the other as well there is no group to complete, so
    // one source of ER4-ER6 moves to F and the push group is favoured.
    void p2_6() {
        say("rg_pattern2_6_vn");
        if (!holds(P(), RG_ER23)) {
            if (F()) {
                pairs.firstDestination(F());
                pairs.sources(SR(), RG_ER456, false);
            } else {
                pairs.drop();
            }
            kind = RG_SAV_PUSH;
            return;
        }
        if (SR() & RG_ER456) pairs2_3();
        else pairs.drop();
        kind = RG_SAV_STM23;
    }
    // The last two rows of the ER4/ER5 case.
    void er2ToFree() {
        if (F()) er2Pair(F());
        else pairs.drop();
        kind = RG_SAV_PUSH;
    }
    void p2_7() {
        say("rg_pattern2_7_vn");
        if (holds(P(), RG_ER45)) {
            pairs2_4();
            kind = RG_SAV_STM45;
        } else if (P() & RG_ER6) {
            // Gathers the registers in ER4-ER6: SP 0x10, SR 0x0C, F 0x20 and D 0x60 give ER2 to
            // ER5 and ER3 to ER6.
            if (SR() & RG_ER23) {
                pairs.sources(SR() & RG_ER23, RG_ER23, true);
                pairs.destinationsAfterFree(F(), D() & RG_ER456, RG_ER456);
            } else {
                pairs.drop();
            }
            kind = RG_SAV_STM456;
        } else {
            er2ToFree();
        }
    }
    // SP is ER6 alone here, so SR cannot contain ER6 and pairs2_4 moves just ER2 and ER3. Since
    // ER6 stays in use, the group is ER4-ER6 and not ER4/ER5 as in p2_4.
    void p2_8() {
        say("rg_pattern2_8_vn");
        if (P() & RG_ER45) {
            pairs2_4();
            kind = RG_SAV_STM456;
        } else {
            er2ToFree();
        }
    }
    // SR, SP and F do not overlap, F is not empty, and the caller has found the size of SR plus SP
    // minus F to be 2. Within five registers this means that F has exactly one register and SR and
    // SP together have three.
    void p2() {
        say("rg_pattern2_vn");
        const uint8_t nSP = p.pat_son_pare_num;
        if (nSP == 0) {
            // The order matters: a group that the sources already hold is kept whole before one is
            // considered that P holds only with the help of a register outside SR.
            if (holds(SR(), RG_ER23)) p2_1();
            else if (holds(SR(), RG_ER45)) p2_2();
            else if (holds(P(), RG_ER23)) p2_3();
            else if (holds(P(), RG_ER45)) p2_4();
            else p2_5();
        } else if (nSP == 1) {
            if (SP() & RG_ER23) p2_6();
            else if (SP() & RG_ER45) p2_7();
            else p2_8();
        } else {
            pairs.drop();
        }
    }

    void p3_1() {
        say("rg_pattern3_1_vn");
        if (D() & RG_ER456) {
            pairs.sources(SR(), RG_ER23, true);
            pairs.destinationsAfterFree(F(), D(), RG_ER456);
        } else if (F()) {
            pairs.pair(SR() & RG_ER23, F());
        } else {
            pairs.drop();
        }
        kind = RG_SAV_STM456;
    }
    void p3_2() {
        say("rg_pattern3_2_vn");
        if (holds(O(), RG_ER23 | RG_ER45)) {
            // P holds ER2 to ER5 here, so the free register can be no other than ER6 and the pair
            // can be constant.
            pairs.pair(RG_ER4, RG_ER6);
            kind = RG_SAV_STM23;
        } else {
            pairs.drop();
            kind = holds(O(), RG_ER23) ? RG_SAV_STM23 : RG_SAV_STM45;
        }
    }
    // Keeps ER2/ER3 as the group. A lone source in ER4-ER6 is left where it is; otherwise the
    // lowest goes to D, so SR 0x5C with D 0x20 gives ER4 to ER5.
    void p3_3() {
        say("rg_pattern3_3_vn");
        if (rg_regcount_vn(SR() & RG_ER456) == 1) {
            pairs.drop();
        } else {
            pairs.firstDestination(D());
            pairs.sources(SR() & RG_ER456, RG_ER2_6, false);
        }
        kind = RG_SAV_STM23;
    }
    // P lacks one of ER2/ER3 and therefore holds all of ER4-ER6. Moving ER6 into that gap leaves
    // ER4/ER5 as the group.
    void p3_4() {
        say("rg_pattern3_4_vn");
        if (SR() & RG_ER6) pairs.pair(RG_ER6, D());
        else pairs.drop();
        kind = RG_SAV_STM45;
    }
    void p3_5() {
        say("rg_pattern3_5_vn");
        if (SR() & RG_ER456) pairs.pair(SR() & RG_ER456, D());
        else pairs.drop();
        kind = RG_SAV_STM23;
    }
    void p3_6() {
        say("rg_pattern3_6_vn");
        if (holds(P(), RG_ER456)) {
            pairs2_5();
            kind = RG_SAV_STM456;
            return;
        }
        if (p.pat_sour_reg_num == 1) pairs.drop();
        else er2Pair(D());
        kind = (P() & RG_ER6) ? RG_SAV_STM456 : RG_SAV_STM45;
    }
    void p3_7() {
        say("rg_pattern3_7_vn");
        if (SR() & RG_ER6) {
            pairs.firstSource(RG_ER6);
            pairs.destinationsAfterFree(F(), D(), RG_ER2_6);
            // The save group is worked out for what remains once ER6 has moved: two SP registers
            // and the other source, hence the count of 3. SP 0x14 with SR 0x48 gives x 0x1C and so
            // RG_SAV_STM23.
            uint8_t x = (SP() | SR()) & uint8_t(~RG_ER6);
            if (!F() && !pairs.recs.empty()) x |= pairs.recs[0].dest;
            kind = rg_set_savkind_vn(x, 3);
        } else if (p.pat_sour_reg_num == 2) {
            pairs.firstDestination(F());
            pairs.sources(SR(), RG_ER23, false);
            kind = RG_SAV_STM45;
        } else {
            pairs.drop();
            kind = (SR() & RG_ER23) ? RG_SAV_STM23 : RG_SAV_STM45;
        }
    }
    // Serves SP sets of ER6 with ER2 or with ER3. The value of exact is that SP register plus
    // ER4-ER6; a P equal to it already holds the whole ER4-ER6 group, and no move is proposed.
    void p3_8or9(const char* name, uint8_t exact) {
        say(name);
        if ((P() & RG_ER2_6) == exact) {
            pairs.drop();
            kind = RG_SAV_STM456;
        } else if (SR() & RG_ER45) {
            pairs.firstSource(SR() & RG_ER45);
            pairs.destinationsAfterFree(F(), D(), RG_ER2_6);
            kind = RG_SAV_STM23;
        } else {
            pairs.drop();
            kind = RG_SAV_STM23;
        }
    }
    // The size of SR plus SP minus F is 3 here, so SR and SP fill four registers and F is the
    // fifth. No register is left that P alone holds, which makes D equal to F.
    void p3() {
        say("rg_pattern3_vn");
        const uint8_t nSP = p.pat_son_pare_num;
        if (nSP == 0) {
            if (holds(P(), RG_ER456)) p3_1();
            else if (holds(P(), RG_ER23 | RG_ER45)) p3_2();
            else p3_3();
        } else if (nSP == 1) {
            if (SP() & RG_ER23) {
                if (holds(P(), RG_ER23)) p3_3();
                else p3_4();
            } else if (holds(P(), RG_ER456)) {
                p3_1();
            } else {
                p3_5();
            }
        } else if (holds(SP(), RG_ER23)) {
            p3_3();
        } else if (rg_regcount_vn(SP() & RG_ER456) == 2) {
            p3_6();
        } else if (!(SP() & RG_ER6)) {
            p3_7();
        } else if (holds(SP(), RG_ER2 | RG_ER6)) {
            p3_8or9("rg_pattern3_8_vn", RG_ER2 | RG_ER456);
        } else if (holds(SP(), RG_ER3 | RG_ER6)) {
            p3_8or9("rg_pattern3_9_vn", RG_ER3 | RG_ER456);
        } else {
            pairs.drop();
            kind = RG_SAV_NONE;
        }
    }

    void p4_1() {
        say("rg_pattern4_1_vn");
        pairs.pair(RG_ER6, D());
        kind = RG_SAV_STM45;
    }
    void p4() {
        say("rg_pattern4_vn");
        const uint8_t os = (O() | S()) & RG_ER2_6;
        if (os != (RG_ER23 | RG_ER4 | RG_ER6) && os != (RG_ER23 | RG_ER5 | RG_ER6)) {
            pairs.drop();
            kind = (D() & RG_ER6) ? RG_SAV_STM456 : RG_SAV_STM45;
            return;
        }
        switch (p.pat_son_pare_num) {
        case 0: p4_1(); break;
        case 1:
            say("rg_pattern4_2_vn");
            if (SP() == RG_ER6) {
                er2Pair(D());
                kind = RG_SAV_STM456;
            } else {
                p4_1();
            }
            break;
        case 2:
            say("rg_pattern4_3_vn");
            if (!(SP() & RG_ER6)) {
                p4_1();
            } else if (holds(SR(), RG_ER23)) {
                er2Pair(D());
                kind = RG_SAV_STM456;
            } else {
                pairs.pair(SR() & RG_ER23, D());
                kind = RG_SAV_STM456;
            }
            break;
        case 3:
            say("rg_pattern4_4_vn");
            if (holds(SP(), RG_ER23 | RG_ER6)) {
                pairs.drop();
                kind = RG_SAV_STM456;
            } else {
                pairs.pair(SR(), D());
                kind = SR() == RG_ER6 ? RG_SAV_STM45 : RG_SAV_STM456;
            }
            break;
        default:
            pairs.drop();
            kind = RG_SAV_NONE;
            break;
        }
    }
};

// The number of the lowest register of ER2-ER6 in a byte; a byte without
// any stays as it is.
uint8_t lowestNumber(uint8_t byte) {
    for (int n = 2; n <= 6; ++n)
        if (byte & (1u << n)) return uint8_t(n);
    return byte;
}

}  // namespace

// Folds the four bytes of a word into one: 0x04000010 gives 0x14, that is ER2 and ER4.
uint8_t rg_regbyte_vn(uint32_t set) { return uint8_t((set | set >> 8 | set >> 16 | set >> 24) & RG_ER2_6); }

uint8_t rg_regcount_vn(uint8_t set) {
    uint8_t n = 0;
    for (int k = 2; k <= 6; ++k) n = uint8_t(n + ((set >> k) & 1));
    return n;
}

// The count is taken as given and not checked against set. 0x24 with count 2 gives RG_SAV_PUSH, as
// ER2 and ER5 form no group; 0x4C with 3 gives RG_SAV_STM23; 0x3C with 4 gives RG_SAV_STM45.
uint8_t rg_set_savkind_vn(uint8_t set, uint8_t count) {
    set &= RG_ER2_6;
    switch (count) {
    case 0:
    case 1: return RG_SAV_PUSH;
    case 2:
        if (set == RG_ER23) return RG_SAV_STM23;
        if (set == RG_ER45) return RG_SAV_STM45;
        if (set == (RG_ER4 | RG_ER6) || set == (RG_ER5 | RG_ER6)) return RG_SAV_STM456;
        return RG_SAV_PUSH;
    case 3:
        if (holds(set, RG_ER23)) return RG_SAV_STM23;
        if (holds(set, RG_ER45) && !(set & RG_ER6)) return RG_SAV_STM45;
        return RG_SAV_STM456;
    case 4: return set == (RG_ER23 | RG_ER45) ? RG_SAV_STM45 : RG_SAV_STM456;
    default: return RG_SAV_STM456;
    }
}

// Null means that the result could not be allocated; a function without pairs still gets an
// RG_NUM.
RG_NUM* rg_pattern_vn(const INPUTINF& in, bool own3, bool child3) {
    oc_poll();
    auto* num = oc_make<RG_NUM>();
    if (!num) return nullptr;
    const bool regparam3 = own3 || child3;
    const uint8_t keep = regparam3 ? uint8_t(~RG_ER2) : 0xFF;
    RG_PATINF p{};
    p.pat_own_reg = rg_regbyte_vn(in.own[0]) & keep;
    p.pat_son_reg = rg_regbyte_vn(in.son[0]) & keep;
    p.pat_parent_reg = rg_regbyte_vn(in.call[0]) & keep;
    // A REGPARAM3 mark takes ER2 out of O, S and P, which would make it look unused to the
    // complements below. This mask keeps it out of F and D as well.
    const uint8_t mask = regparam3 ? uint8_t(RG_ER2_6 & ~RG_ER2) : RG_ER2_6;
    const uint8_t O = p.pat_own_reg, S = p.pat_son_reg, P = p.pat_parent_reg;
    p.pat_free_reg = uint8_t(~(P | S | O)) & mask;
    p.pat_son_pare_reg = P & S;
    p.pat_sour_reg = P & O & uint8_t(~p.pat_son_pare_reg) & (own3 ? uint8_t(~RG_ER2) : 0xFF);
    p.pat_dest_reg = uint8_t(~(S | O)) & mask;
    p.pat_free_reg_num = rg_regcount_vn(p.pat_free_reg);
    p.pat_son_pare_num = rg_regcount_vn(p.pat_son_pare_reg);
    p.pat_sour_reg_num = rg_regcount_vn(p.pat_sour_reg);
    p.pat_dest_reg_num = rg_regcount_vn(p.pat_dest_reg);
    if (!p.pat_free_reg) {
        num->sav_rec_kind = rg_set_savkind_vn(P, rg_regcount_vn(P));
        return num;
    }
    Pairs pairs;
    Pattern pattern{p, pairs, num->sav_rec_kind, own3};
    const int d = int(p.pat_sour_reg_num) - int(p.pat_free_reg_num);
    if (d <= 0) {
        pattern.p0();
    } else if (d == 1 && !p.pat_son_pare_reg) {
        pattern.p1();
    } else {
        // SP registers count as unplaced too: three sources, one free register and no SP give 2,
        // and so do two sources, one free register and one SP register.
        switch (d + p.pat_son_pare_num) {
        case 2: pattern.p2(); break;
        case 3: pattern.p3(); break;
        case 4: pattern.p4(); break;
        default: pairs.drop(); break;
        }
    }
    // link points at the field that takes the next record, so the list keeps the order of recs. If
    // an allocation fails, the pairs linked so far remain.
    CHREGNO** link = &num->chregno;
    for (const Pairs::Rec& r : pairs.recs) {
        // A record that names no register on one side is no pair.
        if (!(r.sour & RG_ER2_6) || !(r.dest & RG_ER2_6)) continue;
        auto* c = oc_make<CHREGNO>();
        if (!c) break;
        c->sour_reg_no = lowestNumber(r.sour);
        c->dest_reg_no = lowestNumber(r.dest);
        *link = c;
        link = &c->nx_chregno;
    }
    if (trace()) {
        ex_RG_PATINF_Dump(&p);
        ex_RG_NUM_Dump(num);
    }
    return num;
}

void rg_free_rgnum(RG_NUM* num) {
    if (!num) return;
    for (CHREGNO* c = num->chregno; c;) {
        // The next pointer has to be read before its record is freed.
        CHREGNO* next = c->nx_chregno;
        std::free(c);
        c = next;
    }
    std::free(num);
}
