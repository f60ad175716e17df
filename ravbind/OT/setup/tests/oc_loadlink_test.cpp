// The four-byte links of a load record (its literal's offset record, the
// head of its cells and its list's own link), of a literal record (the head
// of its cells) and of a cell (its offset record and its list's link), held
// against the records each was given: loads and literals made from their
// pools, copied, released and made again, their cells pushed, moved and
// taken out, and the splices by address that the passes make over a list
// whose head is a pointer and whose records' links are four-byte ones (and a
// cell list, whose head is the link).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "OT/setup/oc_recordref.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
// What a load should read back.
struct Load {
    MOVINF* record = nullptr;
    uint32_t offset = 0;
    uint8_t kind = 0, disp = 0, stack = 0;
    uint32_t count = 0;
    OFFINF_KX* literal = nullptr;
    std::vector<OFFINF_KX*> cells;  // the cells' records, head first
    MOVINF* next = nullptr;
};

void expectLoad(const Load& e) {
    const MOVINF* m = e.record;
    EXPECT_EQ(m->mov_secoffset, e.offset);
    EXPECT_EQ(m->mov_kind, e.kind);
    EXPECT_EQ(m->mov_disp, e.disp);
    EXPECT_EQ(m->mov_stackacc, e.stack);
    EXPECT_EQ(m->mov_jmprefcnt, e.count);
    EXPECT_EQ(static_cast<OFFINF_KX*>(m->mov_litroffp), e.literal);
    EXPECT_EQ(static_cast<MOVINF*>(m->mov_nexttblp), e.next);
    std::vector<OFFINF_KX*> cells;
    for (const OFFINF_CELL* c = m->mov_jmpoffp; c && cells.size() <= e.cells.size(); c = c->next)
        cells.push_back(c->offinfp);
    EXPECT_EQ(cells, e.cells);
    EXPECT_EQ(bool(m->mov_jmpoffp), !e.cells.empty());
}

void pushCell(Load& e, OFFINF_KX* r) {
    auto* c = oc_makeInPool<OFFINF_CELL>();
    c->offinfp = r;
    c->next = e.record->mov_jmpoffp;
    e.record->mov_jmpoffp = c;
    e.cells.insert(e.cells.begin(), r);
}

void freeCells(MOVINF* m) {
    while (OFFINF_CELL* c = m->mov_jmpoffp) {
        m->mov_jmpoffp = c->next;
        oc_freeRecord(c);
    }
}

TEST(OCLoadLinks, EveryFieldReadsBackOverLoadsMadeCopiedReleasedAndMadeAgain) {
    static_assert(sizeof(MOVINF) == 24);
    static_assert(sizeof(OCRecordRef<MOVINF>) == 4 && sizeof(OCRecordRef<OFFINF_CELL>) == 4);
    // Enough offset records and loads for their pools' blocks to lie in
    // several windows of the links.
    std::vector<OFFINF_KX*> offsets;
    for (int k = 0; k < 40000; ++k) offsets.push_back(oc_makeInPool<OFFINF_KX>());
    std::vector<Load> loads(30000);
    for (uint32_t k = 0; k < loads.size(); ++k) {
        Load& e = loads[k];
        e.record = oc_makeInPool<MOVINF>();
        ASSERT_NE(e.record, nullptr);
        expectLoad(e);
    }
    // How each load takes its fields: words before links, links before
    // words, a link set twice, a link set back to null, its list's link to a
    // load far off (another block) and to the one just made, and no cells.
    enum Way { WordsFirst, LinksFirst, Twice, BackToNull, FarNext, NoCells, Ways };
    for (uint32_t k = 0; k < loads.size(); ++k) {
        Load& e = loads[k];
        MOVINF* m = e.record;
        e.offset = 2 * k;
        e.kind = k & 1;
        e.disp = static_cast<uint8_t>(k * 7);
        e.stack = static_cast<uint8_t>(k % 3 == 0);
        e.count = k * 0x10001u;
        e.literal = offsets[(k * 7919) % offsets.size()];
        e.next = k + 1 < loads.size() ? loads[k + 1].record : nullptr;
        auto words = [&] {
            m->mov_secoffset = e.offset;
            m->mov_kind = e.kind;
            m->mov_disp = e.disp;
            m->mov_stackacc = e.stack;
            m->mov_jmprefcnt = e.count;
        };
        auto links = [&] {
            m->mov_litroffp = e.literal;
            m->mov_nexttblp = e.next;
            for (uint32_t c = 0; c < k % 4 + 1; ++c) pushCell(e, offsets[(k + 13 * c) % offsets.size()]);
        };
        switch (k % Ways) {
            case WordsFirst: words(); links(); break;
            case LinksFirst: links(); words(); break;
            case Twice:
                m->mov_nexttblp = loads[0].record;
                m->mov_litroffp = offsets[0];
                words();
                links();
                break;
            case BackToNull:
                words();
                links();
                m->mov_litroffp = nullptr;
                e.literal = nullptr;
                break;
            case FarNext:
                words();
                links();
                e.next = loads[(k * 104729) % loads.size()].record;
                m->mov_nexttblp = e.next;
                break;
            case NoCells:
                words();
                m->mov_litroffp = e.literal;
                m->mov_nexttblp = e.next;
                break;
        }
    }
    for (uint32_t k = 0; k < loads.size(); ++k) {
        SCOPED_TRACE(k);
        expectLoad(loads[k]);
    }

    // A link from another load's link, and whole loads copied, made and
    // assigned: the copy reads as its source, the source as before.
    for (uint32_t k = 1; k < loads.size(); k += 11) {
        loads[k].record->mov_nexttblp = loads[k - 1].record->mov_nexttblp;
        loads[k].next = loads[k - 1].next;
        loads[k].record->mov_litroffp = loads[k - 1].record->mov_litroffp;
        loads[k].literal = loads[k - 1].literal;
    }
    for (uint32_t k : {0u, 1u, 5u, 12u, 29999u}) {
        SCOPED_TRACE(k);
        MOVINF made(*loads[k].record);
        Load copy = loads[k];
        copy.record = &made;
        expectLoad(copy);
        MOVINF assigned{};
        assigned = *loads[(k + 3) % loads.size()].record;
        copy = loads[(k + 3) % loads.size()];
        copy.record = &assigned;
        expectLoad(copy);
        expectLoad(loads[k]);
    }

    // Every second load released with its cells, and made again: a load
    // handed out again reads zero-filled, and takes new links as a new one;
    // the loads kept read as before (their list's links name the addresses
    // they were given, made again or not).
    for (uint32_t k = 0; k < loads.size(); k += 2) {
        freeCells(loads[k].record);
        oc_freeRecord(loads[k].record);
        loads[k].record = nullptr;
    }
    for (uint32_t k = 0; k < loads.size(); k += 2) {
        Load& e = loads[k];
        e = Load{};
        e.record = oc_makeInPool<MOVINF>();
        expectLoad(e);
        e.offset = k;
        e.record->mov_secoffset = e.offset;
        e.next = loads[(k + 1) % loads.size()].record;
        e.record->mov_nexttblp = e.next;
        e.literal = offsets[k % offsets.size()];
        e.record->mov_litroffp = e.literal;
        pushCell(e, offsets[(k + 1) % offsets.size()]);
    }
    for (uint32_t k = 0; k < loads.size(); ++k) {
        SCOPED_TRACE(k);
        expectLoad(loads[k]);
    }
    for (Load& e : loads) {
        freeCells(e.record);
        oc_freeRecord(e.record);
    }
    for (OFFINF_KX* r : offsets) oc_freeRecord(r);
}

// What a literal should read back.
struct Literal {
    LITRINF* record = nullptr;
    uint32_t offset = 0;
    uint8_t address = 0, size4 = 0;
    uint16_t count = 0;
    uint32_t relocation = 0;
    std::vector<OFFINF_KX*> cells;  // the cells' records, head first
    LITRINF* next = nullptr;
};

void expectLiteral(const Literal& e) {
    const LITRINF* l = e.record;
    EXPECT_EQ(l->litr_secoffset, e.offset);
    EXPECT_EQ(l->litr_addrflag, e.address);
    EXPECT_EQ(l->litr_size4, e.size4);
    EXPECT_EQ(l->litr_refcnt, e.count);
    EXPECT_EQ(l->litr_reltbl_posp, e.relocation);
    EXPECT_EQ(l->litr_nexttblp, e.next);
    std::vector<OFFINF_KX*> cells;
    for (const OFFINF_CELL* c = l->litr_movoffp; c && cells.size() <= e.cells.size(); c = c->next)
        cells.push_back(c->offinfp);
    EXPECT_EQ(cells, e.cells);
    EXPECT_EQ(bool(l->litr_movoffp), !e.cells.empty());
}

TEST(OCLiteralLinks, EveryFieldReadsBackOverLiteralsAndCellsMadeCopiedMovedReleasedAndMadeAgain) {
    static_assert(sizeof(LITRINF) == 24 && sizeof(OFFINF_CELL) == 8);
    std::vector<OFFINF_KX*> offsets;
    for (int k = 0; k < 40000; ++k) offsets.push_back(oc_makeInPool<OFFINF_KX>());
    // Cells made as the reader makes them, of a pool the caller asked for,
    // and as the passes do, one at a time.
    OCRecordPool& cellPool = oc_poolOf<OFFINF_CELL>();
    auto push = [&](Literal& e, OFFINF_KX* r, bool inPool) {
        OFFINF_CELL* c = inPool ? oc_makeInPool<OFFINF_CELL>(cellPool) : oc_makeInPool<OFFINF_CELL>();
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->offinfp);
        EXPECT_FALSE(c->next);
        c->offinfp = r;
        c->next = e.record->litr_movoffp;
        e.record->litr_movoffp = c;
        e.cells.insert(e.cells.begin(), r);
    };
    auto release = [](LITRINF* l) {
        while (OFFINF_CELL* c = l->litr_movoffp) {
            l->litr_movoffp = c->next;
            oc_freeRecord(c);
        }
        oc_freeRecord(l);
    };
    std::vector<Literal> literals(20000);
    for (uint32_t k = 0; k < literals.size(); ++k) {
        Literal& e = literals[k];
        e.record = oc_makeInPool<LITRINF>();
        ASSERT_NE(e.record, nullptr);
        expectLiteral(e);
    }
    // The words before the cells or after them, a cell's record set twice
    // or set back to null, and literals with no cells.
    for (uint32_t k = 0; k < literals.size(); ++k) {
        Literal& e = literals[k];
        LITRINF* l = e.record;
        e.offset = 4 * k;
        e.address = k & 1;
        e.size4 = (k >> 1) & 1;
        e.count = static_cast<uint16_t>(k * 3);
        e.relocation = k * 0x10003u;
        e.next = literals[(k * 104729 + 1) % literals.size()].record;
        auto words = [&] {
            l->litr_secoffset = e.offset;
            l->litr_addrflag = e.address;
            l->litr_size4 = e.size4;
            l->litr_refcnt = e.count;
            l->litr_reltbl_posp = e.relocation;
            l->litr_nexttblp = e.next;
        };
        const uint32_t cells = k % 5;  // 0 to 4
        switch (k % 4) {
            case 0:
                words();
                for (uint32_t c = 0; c < cells; ++c) push(e, offsets[(k * 7 + c) % offsets.size()], c & 1);
                break;
            case 1:
                for (uint32_t c = 0; c < cells; ++c) push(e, offsets[(k * 11 + c) % offsets.size()], true);
                words();
                break;
            case 2:
                words();
                for (uint32_t c = 0; c < cells; ++c) push(e, offsets[(k + c) % offsets.size()], false);
                if (cells) {
                    l->litr_movoffp->offinfp = offsets[0];
                    l->litr_movoffp->offinfp = offsets[(k * 13) % offsets.size()];
                    e.cells[0] = offsets[(k * 13) % offsets.size()];
                }
                break;
            case 3:
                words();
                for (uint32_t c = 0; c < cells; ++c) push(e, offsets[(k + 5 * c) % offsets.size()], true);
                if (cells) {
                    l->litr_movoffp->offinfp = nullptr;
                    e.cells[0] = nullptr;
                }
                break;
        }
    }
    for (uint32_t k = 0; k < literals.size(); ++k) {
        SCOPED_TRACE(k);
        expectLiteral(literals[k]);
    }
    // Whole literals and cells copied, made and assigned: the copy reads as
    // its source; a head taken from another literal's head names its cells.
    for (uint32_t k : {0u, 1u, 4u, 9u, 19999u}) {
        SCOPED_TRACE(k);
        LITRINF made(*literals[k].record);
        Literal copy = literals[k];
        copy.record = &made;
        expectLiteral(copy);
        LITRINF assigned{};
        assigned = *literals[(k + 3) % literals.size()].record;
        copy = literals[(k + 3) % literals.size()];
        copy.record = &assigned;
        expectLiteral(copy);
        if (const OFFINF_CELL* c = literals[(k + 3) % literals.size()].record->litr_movoffp) {
            OFFINF_CELL cell(*c);
            EXPECT_EQ(cell.offinfp, c->offinfp);
            EXPECT_EQ(cell.next, c->next);
        }
        expectLiteral(literals[k]);
    }
    // The cells of every third literal moved, one by one, onto the head of
    // the next literal's, as the string pass moves a deleted entry's loads to
    // the entry kept: the moved read in front, last moved first.
    for (uint32_t k = 0; k + 1 < literals.size(); k += 3) {
        Literal &from = literals[k], &to = literals[k + 1];
        for (OFFINF_CELL* c = from.record->litr_movoffp; c;) {
            OFFINF_CELL* next = c->next;
            c->next = to.record->litr_movoffp;
            to.record->litr_movoffp = c;
            c = next;
        }
        from.record->litr_movoffp = nullptr;
        for (OFFINF_KX* r : from.cells) to.cells.insert(to.cells.begin(), r);
        from.cells.clear();
    }
    // Every second literal released with its cells, and made again: it reads
    // zero-filled and takes new fields and cells, the others as before.
    for (uint32_t k = 0; k < literals.size(); k += 2) {
        release(literals[k].record);
        literals[k] = Literal{};
    }
    for (uint32_t k = 0; k < literals.size(); k += 2) {
        Literal& e = literals[k];
        e.record = oc_makeInPool<LITRINF>();
        expectLiteral(e);
        e.offset = k + 1;
        e.record->litr_secoffset = e.offset;
        e.next = literals[(k + 1) % literals.size()].record;
        e.record->litr_nexttblp = e.next;
        for (uint32_t c = 0; c < k % 3; ++c) push(e, offsets[(k * 5 + c) % offsets.size()], c == 0);
    }
    for (uint32_t k = 0; k < literals.size(); ++k) {
        SCOPED_TRACE(k);
        expectLiteral(literals[k]);
    }
    for (Literal& e : literals) release(e.record);
    for (OFFINF_KX* r : offsets) oc_freeRecord(r);
}

// A splice as the passes make it: the link in front of a place found from a
// list's head, a record put there, the record there taken out.
template <class T, class Link>
OCLinkAt<T> linkAt(OCLinkAt<T> link, size_t steps, Link next) {
    for (; steps && link.get(); --steps) link = OCLinkAt<T>{next(link.get())};
    return link;
}

TEST(OCLinkAt, SplicesByAddressFromAPointerHeadIntoFourByteLinksAndBack) {
    // Put (at a place, 0 the head) or take out (at a place), over a list of
    // loads from a piece's untyped head and over a load's cells.
    struct Splice {
        bool put;
        size_t at;
    };
    const Splice cases[] = {{true, 0}, {true, 0}, {true, 1}, {true, 3}, {true, 2}, {false, 0},
                            {true, 4}, {false, 3}, {false, 1}, {true, 0}, {false, 2}, {false, 0},
                            {false, 0}, {false, 0}, {true, 0}, {false, 0}};
    void* head = nullptr;
    MOVINF owner{};
    std::vector<MOVINF*> loads, loadsExpected;
    std::vector<OFFINF_CELL*> cells, cellsExpected;
    std::vector<OFFINF_KX> targets(32);
    auto loadNext = [](MOVINF* m) -> auto& { return m->mov_nexttblp; };
    auto cellNext = [](OFFINF_CELL* c) -> auto& { return c->next; };
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        const Splice& s = cases[k];
        const OCLinkAt<MOVINF> load = linkAt(OCLinkAt<MOVINF>::head(head), s.at, loadNext);
        const OCLinkAt<OFFINF_CELL> cell = linkAt(OCLinkAt<OFFINF_CELL>{owner.mov_jmpoffp}, s.at, cellNext);
        if (s.put) {
            auto* m = oc_makeInPool<MOVINF>();
            m->mov_secoffset = static_cast<uint32_t>(k);
            load.put(m, m->mov_nexttblp);
            loadsExpected.insert(loadsExpected.begin() + s.at, m);
            auto* c = oc_makeInPool<OFFINF_CELL>();
            c->offinfp = &targets[k];
            cell.put(c, c->next);
            cellsExpected.insert(cellsExpected.begin() + s.at, c);
        } else {
            MOVINF* m = load.get();
            ASSERT_TRUE(m && m == loadsExpected[s.at]);
            load.set(m->mov_nexttblp);
            loadsExpected.erase(loadsExpected.begin() + s.at);
            oc_freeRecord(m);
            OFFINF_CELL* c = cell.get();
            ASSERT_TRUE(c && c == cellsExpected[s.at]);
            cell.set(c->next);
            cellsExpected.erase(cellsExpected.begin() + s.at);
            oc_freeRecord(c);
        }
        loads.clear();
        for (auto* m = static_cast<MOVINF*>(head); m && loads.size() <= loadsExpected.size(); m = m->mov_nexttblp)
            loads.push_back(m);
        EXPECT_EQ(loads, loadsExpected);
        cells.clear();
        for (OFFINF_CELL* c = owner.mov_jmpoffp; c && cells.size() <= cellsExpected.size(); c = c->next)
            cells.push_back(c);
        EXPECT_EQ(cells, cellsExpected);
        // The address one step past the list's end reads null and is no
        // other link's.
        const OCLinkAt<MOVINF> end = linkAt(OCLinkAt<MOVINF>::head(head), loadsExpected.size(), loadNext);
        EXPECT_EQ(end.get(), nullptr);
        if (!loadsExpected.empty()) {
            EXPECT_FALSE(end == OCLinkAt<MOVINF>::head(head));
        }
    }
    EXPECT_EQ(head, nullptr);
    EXPECT_FALSE(owner.mov_jmpoffp);
}
}  // namespace
