// The relocation search by object code answers from an index of each object
// code's relocations; these cases hold it against the walk it replaces (from
// the cached first relocation of the object code, in list order, the first
// relocation of the object code at or past the offset decides) while the list
// is edited between searches: removals announced by oc_forgetRelPos,
// insertions, moved offsets, a piece given new object code.  So is the search
// of a section piece's first relocation.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_regsave.h"
#include "OT/setup/oc_relcursor.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"

namespace {
// Each test may point the tables at a relocation list of its own and set
// their family; both are put back behind it.
class OTSearchIndexTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        m_savedCpu = ot_testTables().m_cpumod;
        m_savedList = ot_testTables().m_relocations;
    }
    void TearDown() override {
        ot_testTables().m_relocations = m_savedList;
        ot_testTables().m_cpumod = m_savedCpu;
        RBTest::TearDown();
    }

private:
    uint32_t m_savedCpu = 0;
    OBRelocationList* m_savedList = nullptr;
};

// The walk as the optimizer defines it, with its own one-entry cache.
struct Walk {
    const OBObject* code = nullptr;
    OCRelPos first = OC_NOREL;

    OCRelPos search(const OBRelocationList& list, const OBObject* want, uint32_t offset, bool kx) {
        uint32_t count = list.getCount();
        uint32_t i = 0;
        if (code == want && first != OC_NOREL) {
            uint32_t at = list.indexOfSlot(first - 1);
            i = at < count ? at : 0;
        }
        bool cached = false;
        for (; i < count; ++i) {
            OBRelocation r = list.get(i);
            const OBSectionSub* piece = OBSectionSubList::at(r.piece());
            if (!piece || piece->m_object != want) continue;
            if (!cached) {
                code = want;
                first = list.slotAt(i) + 1;
                cached = true;
            }
            uint32_t at = kx ? r.offset() : list.getInstructionTop(i);
            if (!kx && at == OBRelocationList::NO_INSTRUCTION_TOP) continue;
            if (at < offset) continue;
            return at == offset ? list.slotAt(i) + 1 : OC_NOREL;
        }
        return OC_NOREL;
    }
    void forget(const OBRelocationList& list, OCRelPos p) {
        if (first != p) return;
        uint32_t i = list.indexOfSlot(p - 1);
        first = i ? list.slotAt(i - 1) + 1 : OC_NOREL;
    }
};

struct Piece {
    OBSectionInfo info;
    OBSectionSub sub{info};
    CMListNode node{nullptr, nullptr, &sub};
};

// Three pieces that own their object code, the third none until late, and
// the link's relocation list, empty, its caches cleared.
struct ThreePieces {
    Piece pieces[3];
    const OBObject* codes[3] = {new OBObject(nullptr, 0), new OBObject(nullptr, 0), new OBObject(nullptr, 0)};
    OBRelocationList list;
    ThreePieces() {
        pieces[0].sub.m_object = const_cast<OBObject*>(codes[0]);
        pieces[1].sub.m_object = const_cast<OBObject*>(codes[1]);
        ot_testTables().m_relocations = &list;
        oc_clearRelocationCaches(ot_testTables());
    }
    // The codes go with the pieces (the edits of a test may hand them from
    // piece to piece: each goes once); the caches forget them first.
    ~ThreePieces() {
        oc_clearRelocationCaches(ot_testTables());
        for (Piece& p : pieces) p.sub.m_object = nullptr;
        for (const OBObject* c : codes) delete c;
    }
};

TEST_F(OTSearchIndexTest, AnswersAsTheWalkWhileTheListChanges) {
    struct Case {
        const char* name;
        uint32_t family;
        bool shuffled;  // offsets of a piece out of order in the list
    } cases[] = {
        {"KX, ascending runs", CPUMOD_KX1, false},
        {"KX, offsets out of order", CPUMOD_KX1, true},
        {"other family, instruction offsets", 0, false},
        {"other family, out of order", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ot_testTables().m_cpumod = c.family;
        bool kx = c.family != 0;
        std::mt19937 random(7);
        ThreePieces three;
        auto& [pieces, codes, list] = three;
        // Runs of each piece in ascending offsets, interleaved.
        for (uint32_t run = 0; run < 12; ++run) {
            Piece& p = pieces[run % 3];
            for (uint32_t k = 0; k < 8; ++k) {
                OBRelocationTerm t;
                t.m_offset = run * 64 + k * 4 + (c.shuffled && k == 3 ? 200 : 0);
                ASSERT_EQ(list.add(&p.node, &t, 1), 0u);
                uint32_t i = list.getCount() - 1;
                if (!kx && k != 5) list.setInstructionTop(i, t.m_offset & ~3u);
            }
        }
        Walk walk;
        auto searchAll = [&](const char* step) {
            SCOPED_TRACE(step);
            for (uint32_t round = 0; round < 40; ++round) {
                const OBObject* code = codes[random() % 3];
                uint32_t offset = random() % 900;
                if (round % 5 == 0 && list.getCount()) offset = list.get(random() % list.getCount()).offset();
                OCRelPos want = walk.search(list, code, offset, kx);
                ASSERT_EQ(oc_search_reltbl_byObj(ot_testPassContext(), code, offset), want) << "offset " << offset;
            }
            // Every relocation's own offset, and the one past it, in each code.
            for (uint32_t i = 0; i < list.getCount(); ++i)
                for (const OBObject* code : codes)
                    for (uint32_t offset : {list.get(i).offset(), list.get(i).offset() + 1}) {
                        OCRelPos want = walk.search(list, code, offset, kx);
                        ASSERT_EQ(oc_search_reltbl_byObj(ot_testPassContext(), code, offset), want)
                            << "offset " << offset;
                    }
        };
        searchAll("as loaded");
        for (uint32_t n = 0; n < 10; ++n) {
            OCRelPos p = list.slotAt(random() % list.getCount()) + 1;
            walk.forget(list, p);
            oc_remove_reltbl(ot_testPassContext(), p);
            searchAll("after a removal");
        }
        OBRelocationTerm t;
        t.m_offset = 70;
        ASSERT_EQ(list.insert(2, &pieces[0].node, &t, 1), 0u);
        searchAll("after an insertion");
        list.setOffset(5, 3);
        if (!kx) list.setInstructionTop(6, 0);
        searchAll("after moved offsets");
        // A removal the index is not told of.
        list.remove(0);
        searchAll("after an unannounced removal");
        // The piece without code gets some; the index is told.
        pieces[2].sub.m_object = const_cast<OBObject*>(codes[2]);
        oc_forgetRelocationIndex(ot_testTables());
        searchAll("after new object code");
        oc_clearRelocationCaches(ot_testTables());
    }
}
}  // namespace

namespace {
// The offsets the cursor tests ask, all below 840 (the span of the fixture's
// relocations): rising by a stride, falling, each twice, or at random.
std::vector<uint32_t> risingBy(uint32_t stride) {
    std::vector<uint32_t> v;
    for (uint32_t o = 0; o < 840; o += stride) v.push_back(o);
    return v;
}
std::vector<uint32_t> falling() {
    std::vector<uint32_t> v;
    for (uint32_t o = 840; o-- > 0;) v.push_back(o);
    return v;
}
std::vector<uint32_t> eachTwice() {
    std::vector<uint32_t> v;
    for (uint32_t o = 0; o < 840; ++o) v.insert(v.end(), {o, o});
    return v;
}
std::vector<uint32_t> atRandom(unsigned seed) {
    std::vector<uint32_t> v;
    std::mt19937 random(seed);
    for (int n = 0; n < 600; ++n) v.push_back(random() % 840);
    return v;
}

// A reader's cursor carries the place of its last answer from one question to
// the next; whatever order the offsets come in, whichever object code is
// asked, and whatever the list and its index went through between two
// questions, its answer is a fresh walk's.  Each order is asked of each
// family with each edit made halfway through.
TEST_F(OTSearchIndexTest, CursorAnswersAsTheWalkInEveryOrder) {
    struct Order {
        const char* name;
        bool twoCodes;       // the questions go to two object codes in turn
        bool othersBetween;  // the search by object code asks another code between them
        std::vector<uint32_t> (*offsets)();
    } orders[] = {
        {"rising", false, false, [] { return risingBy(1); }},
        {"falling", false, false, falling},
        {"rising by long strides", false, false,
         [] {
             std::vector<uint32_t> v = risingBy(61);
             v.push_back(764);
             return v;
         }},
        {"mixed, another code asked between", false, true, [] { return atRandom(3); }},
        {"each offset twice, two codes in turn", true, false, eachTwice},
    };
    enum Edit { None, Rebuilt, Removed, RemovedUntold, Inserted, Moved, NewCode, CodeReplaced };
    const std::pair<Edit, const char*> edits[] = {
        {None, "no edit"},
        {Rebuilt, "the index forgotten and built again"},
        {Removed, "an announced removal"},
        {RemovedUntold, "an unannounced removal"},
        {Inserted, "an insertion ahead"},
        {Moved, "a moved offset"},
        {NewCode, "a piece given the asked code"},
        {CodeReplaced, "the asked code's piece given other code, untold"},
    };
    for (uint32_t family : {uint32_t(CPUMOD_KX1), 0u})
        for (const Order& order : orders)
            for (auto [edit, editName] : edits) {
                SCOPED_TRACE(std::string(family ? "KX, " : "other family, ") + order.name + ", " + editName);
                ot_testTables().m_cpumod = family;
                const bool kx = family != 0;
                ThreePieces three;
                auto& [pieces, codes, list] = three;
                // Runs of each piece in rising offsets, interleaved, two
                // relocations at one offset in each of the first piece's runs.
                for (uint32_t run = 0; run < 12; ++run) {
                    Piece& p = pieces[run % 3];
                    for (uint32_t k = 0; k < 8; ++k) {
                        OBRelocationTerm t;
                        t.m_offset = run * 64 + k * 6 - (run % 3 == 0 && k == 4 ? 6 : 0);
                        ASSERT_EQ(list.add(&p.node, &t, 1), 0u);
                        if (!kx && k != 5) list.setInstructionTop(list.getCount() - 1, t.m_offset & ~3u);
                    }
                }
                const std::vector<uint32_t> offsets = order.offsets();
                Walk walk;
                OCRelocationCursor cursor;
                for (size_t n = 0; n < offsets.size(); ++n) {
                    if (n == offsets.size() / 2) switch (edit) {
                            case None: break;
                            case Rebuilt:
                                oc_forgetRelocationIndex(ot_testTables());
                                ASSERT_EQ(oc_search_reltbl_byObj(ot_testPassContext(), codes[1], 70),
                                          walk.search(list, codes[1], 70, kx));
                                break;
                            case Removed: {
                                // One of the asked code's, past the place of the half.
                                OCRelPos p = OC_NOREL;
                                for (uint32_t i = 0; i < list.getCount() && p == OC_NOREL; ++i)
                                    if (list.get(i).piece() == &pieces[0].node && list.get(i).offset() > 400)
                                        p = list.slotAt(i) + 1;
                                ASSERT_NE(p, OC_NOREL);
                                walk.forget(list, p);
                                oc_remove_reltbl(ot_testPassContext(), p);
                                break;
                            }
                            case RemovedUntold: list.remove(5); break;
                            case Inserted: {
                                OBRelocationTerm t;
                                t.m_offset = 130;
                                ASSERT_EQ(list.insert(0, &pieces[0].node, &t, 1), 0u);
                                if (!kx) list.setInstructionTop(0, 128);
                                break;
                            }
                            case Moved:
                                list.setOffset(3, 500);
                                if (!kx) list.setInstructionTop(3, 500);
                                break;
                            case NewCode:
                                pieces[2].sub.m_object = const_cast<OBObject*>(codes[0]);
                                oc_forgetRelocationIndex(ot_testTables());
                                break;
                            case CodeReplaced: pieces[0].sub.m_object = const_cast<OBObject*>(codes[2]); break;
                        }
                    const OBObject* code = order.twoCodes && n % 2 ? codes[1] : codes[0];
                    const uint32_t offset = offsets[n];
                    // A fresh walk, from the code's first relocation: the one
                    // a search gives once the caches are cleared, as an
                    // insertion ahead of a start clears them.
                    OCRelPos want = Walk{}.search(list, code, offset, kx);
                    ASSERT_EQ(cursor.ofCode(ot_testPassContext(), code, offset), want)
                        << "question " << n << ", offset " << offset;
                    // Another search between two of the cursor's moves the
                    // search's own caches, never the cursor's answers.
                    if (order.othersBetween && n % 7 == 0) {
                        ASSERT_EQ(oc_search_reltbl_byObj(ot_testPassContext(), codes[1], offset),
                                  walk.search(list, codes[1], offset, kx));
                    }
                }
            }
}

// A section piece's question goes to the piece's object code; a piece with
// no position or the offset of none is an internal error, as in
// oc_search_reltbl.
TEST_F(OTSearchIndexTest, CursorOfAPieceAsksItsCode) {
    ot_testTables().m_cpumod = CPUMOD_KX1;
    Piece pieces[2];
    pieces[0].sub.m_object = new OBObject(nullptr, 0);
    pieces[1].sub.m_object = new OBObject(nullptr, 0);
    OBRelocationList list;
    ot_testTables().m_relocations = &list;
    oc_clearRelocationCaches(ot_testTables());
    for (auto [piece, offset] : {std::pair{&pieces[0], 0x10u}, {&pieces[1], 0x10u}, {&pieces[0], 0x20u}}) {
        OBRelocationTerm t;
        t.m_offset = offset;
        ASSERT_EQ(list.add(&piece->node, &t, 1), 0u);
    }
    OCRelocationCursor cursor;
    const OTPassContext& cx = ot_testPassContext();
    EXPECT_EQ(cursor.inPiece(cx, &pieces[0].node, 0x10), list.slotAt(0) + 1);
    EXPECT_EQ(cursor.inPiece(cx, &pieces[1].node, 0x10), list.slotAt(1) + 1);
    EXPECT_EQ(cursor.inPiece(cx, &pieces[1].node, 0x20), OC_NOREL);
    EXPECT_EQ(cursor.inPiece(cx, &pieces[0].node, 0x20), list.slotAt(2) + 1);
    for (auto [piece, offset] : {std::pair{static_cast<CMPosition>(nullptr), 0x10u},
                                 {static_cast<CMPosition>(&pieces[0].node), 0xFFFFFFFFu}}) {
        auto [printed, ended] = runCaptured([&] { cursor.inPiece(cx, piece, offset); });
        EXPECT_TRUE(ended);
        EXPECT_NE(printed.find("8947"), std::string::npos) << printed;
    }
    oc_clearRelocationCaches(ot_testTables());
}
}  // namespace

namespace {
// A walk that edits nothing asks through inPieceUnedited as it goes from
// section piece to section piece and back (as the base tables' walk meets
// the records of several section pieces in one chain): every answer is that
// of a fresh question of the piece's code.
TEST_F(OTSearchIndexTest, AnUneditedWalkOverSeveralPiecesAnswersEachPiecesCode) {
    ot_testTables().m_cpumod = CPUMOD_KX1;
    {
        ThreePieces three;
        auto& [pieces, codes, list] = three;
        // Relocations at 4k in the first piece, 4k + 2 in the second.
        for (uint32_t k = 0; k < 40; ++k)
            for (uint32_t p = 0; p < 2; ++p) {
                OBRelocationTerm t;
                t.m_offset = 4 * k + 2 * p;
                ASSERT_EQ(list.add(&pieces[p].node, &t, 1), 0u);
            }
        // (piece, offset): runs of one piece, single steps between the two,
        // a return to a piece at an offset below its last one.
        std::vector<std::pair<int, uint32_t>> asked;
        for (uint32_t k = 0; k < 10; ++k) asked.push_back({0, 4 * k});
        for (uint32_t k = 0; k < 10; ++k) asked.push_back({k % 2, 40 + 4 * k + 2 * (k % 2)});
        for (uint32_t k = 0; k < 6; ++k) asked.push_back({1, 100 + 4 * k + 2});
        asked.push_back({0, 8});
        asked.push_back({0, 84});
        asked.push_back({0, 20});
        asked.push_back({1, 86});
        asked.push_back({0, 88});
        OCRelocationCursor cursor;
        const OTPassContext& cx = ot_testPassContext();
        cursor.startUneditedWalk();
        for (size_t n = 0; n < asked.size(); ++n) {
            const auto [p, offset] = asked[n];
            for (uint32_t at : {offset, offset + 2}) {
                const OCRelPos want = Walk{}.search(list, codes[p], at, true);
                if (at == offset) {
                    ASSERT_NE(want, OC_NOREL) << "question " << n;
                }
                ASSERT_EQ(cursor.inPieceUnedited(cx, &pieces[p].node, at), want)
                    << "question " << n << ", piece " << p << ", offset " << at;
            }
        }
    }
}

// A walk that edits nothing between its questions asks the first of the
// cursor and the later ones without its checks: every answer is a fresh
// walk's, in every order of offsets, for relocations of one code in rising
// offset and out of it (a KX list whose run of a piece steps back), and for a
// code with no relocation at all.
TEST_F(OTSearchIndexTest, UneditedQuestionsAnswerAsTheWalk) {
    struct Order {
        const char* name;
        std::vector<uint32_t> (*offsets)();
    } orders[] = {
        {"rising", [] { return risingBy(1); }},
        {"falling", falling},
        {"rising by long strides", [] { return risingBy(64); }},
        {"rising by two", [] { return risingBy(2); }},
        {"each offset twice", eachTwice},
        {"mixed", [] { return atRandom(5); }},
    };
    struct Shape {
        const char* name;
        uint32_t family;
        bool outOfOrder;  // one relocation of each run of the asked code's piece stands behind the run
        bool codeless;    // the asked code has no relocation
        uint32_t apart = 6;  // the offsets of a run this far apart
    } shapes[] = {
        {"KX", CPUMOD_KX1, false, false},
        {"KX, out of order", CPUMOD_KX1, true, false},
        {"KX, a run at every offset", CPUMOD_KX1, false, false, 1},
        {"other family", 0, false, false},
        {"other family, out of order", 0, true, false},
        {"a code without relocations", CPUMOD_KX1, false, true},
    };
    for (const Shape& shape : shapes)
        for (const Order& order : orders) {
            SCOPED_TRACE(std::string(shape.name) + ", " + order.name);
            ot_testTables().m_cpumod = shape.family;
            const bool kx = shape.family != 0;
            ThreePieces three;
            auto& [pieces, codes, list] = three;
            for (uint32_t run = 0; run < 12; ++run) {
                Piece& p = pieces[run % 2];
                for (uint32_t k = 0; k < 8; ++k) {
                    OBRelocationTerm t;
                    // Two relocations at one offset in each run of the first piece.
                    t.m_offset = run * 64 + k * shape.apart - (run % 2 == 0 && k == 4 ? shape.apart : 0) +
                                 (shape.outOfOrder && k == 2 ? 300 : 0);
                    ASSERT_EQ(list.add(&p.node, &t, 1), 0u);
                    if (!kx && k != 5) list.setInstructionTop(list.getCount() - 1, t.m_offset & ~3u);
                }
            }
            // The third piece's code has no relocation.
            pieces[2].sub.m_object = const_cast<OBObject*>(codes[2]);
            const OBObject* code = shape.codeless ? codes[2] : codes[0];
            const std::vector<uint32_t> offsets = order.offsets();
            OCRelocationCursor cursor;
            for (size_t n = 0; n < offsets.size(); ++n) {
                const OCRelPos want = Walk{}.search(list, code, offsets[n], kx);
                const OCRelPos got = n == 0 ? cursor.ofCode(ot_testPassContext(), code, offsets[n])
                                            : cursor.ofCodeUnedited(offsets[n]);
                ASSERT_EQ(got, want) << "question " << n << ", offset " << offsets[n];
            }
            if (!shape.codeless) {
                // The walk found relocations: a question of no edit answered them.
                size_t found = 0;
                OCRelocationCursor again;
                for (size_t n = 0; n < offsets.size(); ++n)
                    found += (n == 0 ? again.ofCode(ot_testPassContext(), code, offsets[n])
                                     : again.ofCodeUnedited(offsets[n])) != OC_NOREL;
                EXPECT_GT(found, 0u);
            }
        }
}
}  // namespace

namespace {
// A reader's walk over records of one section sub after another asks a
// section sub's later questions without the cursor's checks: every answer is
// a fresh walk's of that section sub's code, whether the questions stay on
// one section sub, go back and forth between two, come back to one after
// another, repeat an offset or step down, or name a section sub whose code
// has no relocation.
TEST_F(OTSearchIndexTest, AReadersWalkOverSectionSubsAnswersAsTheWalk) {
    struct Question {
        int piece;
        uint32_t offset;
    };
    struct Case {
        const char* name;
        std::vector<Question> questions;
    } cases[] = {
        {"one section sub, rising", {{0, 0}, {0, 6}, {0, 12}, {0, 64}, {0, 70}}},
        {"back and forth at the same offsets", {{0, 6}, {1, 6}, {0, 12}, {1, 12}, {0, 70}, {1, 70}}},
        {"a run of each in turn", {{0, 0}, {0, 6}, {1, 64}, {1, 70}, {1, 76}, {0, 128}, {0, 134}}},
        {"repeated and stepping down", {{1, 70}, {1, 70}, {1, 64}, {1, 6}, {0, 70}, {0, 0}}},
        {"through a code without relocations", {{0, 6}, {2, 6}, {2, 12}, {0, 12}, {2, 70}, {1, 70}}},
    };
    for (uint32_t family : {uint32_t(CPUMOD_KX1), 0u})
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(family ? "KX, " : "other family, ") + k.name);
            ot_testTables().m_cpumod = family;
            ThreePieces three;
            auto& [pieces, codes, list] = three;
            // Runs of the first two pieces in turn, at the same offsets.
            for (uint32_t run = 0; run < 6; ++run)
                for (uint32_t k = 0; k < 4; ++k) {
                    OBRelocationTerm t;
                    t.m_offset = (run / 2) * 64 + k * 6;
                    ASSERT_EQ(list.add(&pieces[run % 2].node, &t, 1), 0u);
                    if (!family) list.setInstructionTop(list.getCount() - 1, t.m_offset & ~3u);
                }
            pieces[2].sub.m_object = const_cast<OBObject*>(codes[2]);
            OCRelocationCursor walk;
            size_t found = 0;
            for (size_t n = 0; n < k.questions.size(); ++n) {
                const Question& q = k.questions[n];
                const OCRelPos want = Walk{}.search(list, codes[q.piece], q.offset, family != 0);
                ASSERT_EQ(walk.inPieceUnedited(ot_testPassContext(), &pieces[q.piece].node, q.offset), want)
                    << "question " << n << ", piece " << q.piece << ", offset " << q.offset;
                found += want != OC_NOREL;
            }
            EXPECT_GT(found, 0u);
        }
}
}  // namespace

namespace {
// A question the cursor turns down (the offset of no place) between two of
// one section sub, after another section sub's: it ends the run, takes no
// object code's entry, and the section sub's next question is answered from
// its own code, not from the code asked before it.
TEST_F(OTSearchIndexTest, AReadersWalkAsksAgainWithChecksAfterAQuestionTurnedDown) {
    ot_testTables().m_cpumod = CPUMOD_KX1;
    {
        ThreePieces three;
        auto& [pieces, codes, list] = three;
        for (uint32_t p = 0; p < 2; ++p)
            for (uint32_t k = 0; k < 4; ++k) {
                OBRelocationTerm t;
                t.m_offset = k * 6;
                ASSERT_EQ(list.add(&pieces[p].node, &t, 1), 0u);
            }
        const OTPassContext cx = ot_testPassContext();
        OCRelocationCursor walk;
        ASSERT_EQ(walk.inPieceUnedited(cx, &pieces[0].node, 6), Walk{}.search(list, codes[0], 6, true));
        auto [printed, ended] = runCaptured([&] { walk.inPieceUnedited(cx, &pieces[1].node, 0xFFFFFFFFu); });
        EXPECT_TRUE(ended);
        EXPECT_NE(printed.find("8947"), std::string::npos) << printed;
        const OCRelPos want = Walk{}.search(list, codes[1], 6, true);
        ASSERT_NE(want, OC_NOREL);
        EXPECT_EQ(walk.inPieceUnedited(cx, &pieces[1].node, 6), want);
        EXPECT_EQ(walk.inPieceUnedited(cx, &pieces[1].node, 12), Walk{}.search(list, codes[1], 12, true));
    }
}
}  // namespace

namespace {
// The search starts again and again from one object code's cached first
// relocation, and the places its binary searches reached are kept while
// nothing moves.  Edits that leave the start's index where it was (a removal
// and an insertion ahead of it, an edit behind it) must still be seen.
TEST_F(OTSearchIndexTest, RepeatedSearchesOfOneCodeAsTheWalkWhileTheListChanges) {
    ot_testTables().m_cpumod = CPUMOD_KX1;
    Piece pieces[2];
    const OBObject* codes[] = {new OBObject(nullptr, 0), new OBObject(nullptr, 0)};
    pieces[0].sub.m_object = const_cast<OBObject*>(codes[0]);
    pieces[1].sub.m_object = const_cast<OBObject*>(codes[1]);
    OBRelocationList list;
    ot_testTables().m_relocations = &list;
    oc_clearRelocationCaches(ot_testTables());
    // Two of the other code first, then the code's own in ascending offsets.
    for (uint32_t k = 0; k < 2; ++k) {
        OBRelocationTerm t;
        t.m_offset = k * 4;
        ASSERT_EQ(list.add(&pieces[1].node, &t, 1), 0u);
    }
    for (uint32_t k = 0; k < 20; ++k) {
        OBRelocationTerm t;
        t.m_offset = 100 + k * 8;
        ASSERT_EQ(list.add(&pieces[0].node, &t, 1), 0u);
    }
    Walk walk;
    const OBObject* code = codes[0];
    auto sweep = [&](const char* step) {
        SCOPED_TRACE(step);
        for (uint32_t offset = 0; offset < 300; ++offset) {
            OCRelPos want = walk.search(list, code, offset, true);
            ASSERT_EQ(oc_search_reltbl_byObj(ot_testPassContext(), code, offset), want) << "offset " << offset;
        }
    };
    sweep("as loaded");
    for (uint32_t n = 0; n < 2; ++n) {
        // One of the other code ahead of the start leaves, one of the code's
        // own with a lower offset comes ahead of it: the start keeps its index.
        OCRelPos other = list.slotAt(0) + 1;
        walk.forget(list, other);
        oc_remove_reltbl(ot_testPassContext(), other);
        OBRelocationTerm t;
        t.m_offset = 90 - n * 8;
        ASSERT_EQ(list.insert(0, &pieces[0].node, &t, 1), 0u);
        sweep("after a removal and an insertion ahead of the start");
    }
    // One behind the start leaves, announced.
    OCRelPos behind = list.slotAt(list.getCount() - 3) + 1;
    walk.forget(list, behind);
    oc_remove_reltbl(ot_testPassContext(), behind);
    sweep("after a removal behind the start");
    oc_clearRelocationCaches(ot_testTables());
}
}  // namespace

namespace {
// A piece's first relocation is searched from a cached relocation, in list
// order and then from the head; the index must give the walk's answer for
// every piece and every starting place while relocations are removed one by
// one (as the update of a section does), dropped, inserted and moved to
// another piece.
OCRelPos firstOfPieceWalk(const OBRelocationList& list, CMPosition piece, OCRelPos from) {
    uint32_t count = list.getCount();
    uint32_t start = from == OC_NOREL ? 0 : list.indexOfSlot(from - 1);
    if (start >= count) start = 0;
    for (uint32_t i = start; i < count; ++i)
        if (list.get(i).piece() == piece && !list.get(i).dropped()) return list.slotAt(i) + 1;
    for (uint32_t i = 0; i < start; ++i)
        if (list.get(i).piece() == piece && !list.get(i).dropped()) return list.slotAt(i) + 1;
    return OC_NOREL;
}

TEST_F(OTSearchIndexTest, FirstRelocationOfAPieceAsTheWalkWhileTheListChanges) {
    std::mt19937 random(11);
    Piece pieces[4];
    OBRelocationList list;
    ot_testTables().m_relocations = &list;
    oc_clearRelocationCaches(ot_testTables());
    // Runs of three pieces, each piece in several runs; the fourth has none.
    for (uint32_t run = 0; run < 15; ++run) {
        Piece& p = pieces[(run * 7) % 3];
        for (uint32_t k = 0; k <= run % 4; ++k) {
            OBRelocationTerm t;
            t.m_offset = run * 16 + k * 4;
            ASSERT_EQ(list.add(&p.node, &t, 1), 0u);
        }
    }
    uint32_t highestSlot = list.getCount() + 4;
    auto searchAll = [&](const char* step) {
        SCOPED_TRACE(step);
        for (const Piece& p : pieces)
            for (OCRelPos from = 0; from <= highestSlot; ++from) {
                CMPosition piece = const_cast<CMListNode*>(&p.node);
                ASSERT_EQ(oc_firstRelocationOfPiece(ot_testTables(), piece, from),
                          firstOfPieceWalk(list, piece, from))
                    << "piece " << (&p - pieces) << ", from " << from;
            }
    };
    searchAll("as loaded");
    list.drop(3);
    list.drop(list.getCount() - 1);
    searchAll("after drops");
    // Removal of every relocation of a piece from its first on, each searched
    // for again after each removal, as the section update does.
    for (CMPosition piece : {static_cast<CMPosition>(&pieces[1].node), static_cast<CMPosition>(&pieces[0].node)})
        for (int n = 0; n < 6; ++n) {
            OCRelPos first = oc_firstRelocationOfPiece(ot_testTables(), piece, OC_NOREL);
            if (first == OC_NOREL) break;
            oc_remove_reltbl(ot_testPassContext(), first);
            searchAll("after a piece's first relocation went");
        }
    for (int n = 0; n < 6; ++n) {
        oc_remove_reltbl(ot_testPassContext(), list.slotAt(random() % list.getCount()) + 1);
        searchAll("after a removal");
    }
    OBRelocationTerm t;
    t.m_offset = 8;
    ASSERT_EQ(list.insert(1, &pieces[3].node, &t, 1), 0u);
    searchAll("after an insertion");
    oc_remove_reltbl(ot_testPassContext(), list.slotAt(4) + 1);
    searchAll("after a removal behind an insertion");
    list.setPiece(2, &pieces[2].node);
    searchAll("after a relocation moved to another piece");
    list.remove(0);
    searchAll("after an unannounced removal");
    oc_clearRelocationCaches(ot_testTables());
}
}  // namespace

namespace {
// What the relocation searches learn of a list (where a piece's and an object
// code's relocations start, the indexes over the list) is the searched
// tables' own: a copy of the tables learns afresh, and the tables forget it
// when they are told that a piece has new code or a relocation goes in ahead
// of a start.
TEST_F(OTSearchIndexTest, WhatTheRelocationSearchesLearnIsTheSearchedTablesOwn) {
    Piece pieces[2];
    const OBObject* codes[] = {new OBObject(nullptr, 0), new OBObject(nullptr, 0)};
    pieces[0].sub.m_object = const_cast<OBObject*>(codes[0]);
    CMPosition first = &pieces[0].node, second = &pieces[1].node;
    OBRelocationList list;
    for (auto [piece, offset] : {std::pair{first, 0x10u}, {first, 0x20u}, {second, 0x30u}}) {
        OBRelocationTerm t;
        t.m_offset = offset;
        ASSERT_EQ(list.add(piece, &t, 1), 0u);
    }
    OCLinkTables searched;
    searched.m_relocations = &list;
    searched.m_cpumod = CPUMOD_KX1;
    OTPassStates passes;
    INReaderState reader;
    auto context = [&](OCLinkTables& tables) { return ot_passContext(tables, ot_testGlobals(), passes, reader); };
    const OTPassContext cx = context(searched);
    ASSERT_EQ(oc_relIndex(cx, oc_search_toprel_pos(cx, first)), 0u);
    ASSERT_EQ(oc_relIndex(cx, oc_search_reltbl_byObj(cx, codes[0], 0x20)), 1u);
    ASSERT_EQ(oc_search_reltbl_byObj(cx, codes[1], 0x30), OC_NOREL);
    ASSERT_EQ(oc_relIndex(cx, oc_firstRelocationOfPiece(searched, first, OC_NOREL)), 0u);
    // The second piece is given code; two copies are taken before the
    // searched tables are told.
    pieces[1].sub.m_object = const_cast<OBObject*>(codes[1]);
    OCLinkTables copy = searched, other = searched;
    oc_forgetRelocationIndex(searched);
    auto each = [&](std::initializer_list<OCLinkTables*> tables, auto check) {
        for (OCLinkTables* t : tables) {
            SCOPED_TRACE(t == &searched ? "the searched tables" : "a copy");
            check(*t, context(*t));
        }
    };
    each({&searched, &copy}, [&](const OCLinkTables&, const OTPassContext& c) {
        EXPECT_EQ(oc_relIndex(c, oc_search_reltbl_byObj(c, codes[1], 0x30)), 2u);
    });
    ASSERT_EQ(oc_relIndex(cx, oc_search_reltbl_byObj(cx, codes[0], 0x20)), 1u);
    // A relocation goes in ahead of the first piece's first relocation, where
    // the searches of the first piece and its code started: the searched
    // tables are told by the insertion, the other copy learnt nothing before.
    CMListNode module{nullptr, nullptr, nullptr};
    OBRelocationTerm t;
    t.m_type = 1;
    const OCRelPos made = oc_make_reltbl_in(searched, list, &module, first, 0x08, &t, 1, 0);
    ASSERT_EQ(oc_relIndex(cx, made), 0u);
    each({&searched, &other}, [&](const OCLinkTables& tables, const OTPassContext& c) {
        EXPECT_EQ(oc_search_toprel_pos(c, first), made);
        EXPECT_EQ(oc_search_reltbl_byObj(c, codes[0], 0x08), made);
        EXPECT_EQ(oc_firstRelocationOfPiece(tables, first, OC_NOREL), made);
        EXPECT_EQ(oc_relIndex(c, oc_search_reltbl_byObj(c, codes[1], 0x30)), 3u);
    });
    oc_freeRecordData(list);
}
}  // namespace

namespace {
// The register save records are found by their function symbol through a
// table kept with the list: a record cut off the list is no longer found, and
// the symbol may be given a record again.
TEST_F(OTSearchIndexTest, RegisterSaveRecordsFollowTheirList) {
    in_Free_RegSave_List(ot_testPassContext().reader);
    CMListNode symbols[4] = {};
    std::vector<REGSAVE_INF*> made;
    for (CMListNode& s : symbols)
        made.push_back(in_Make_RegSave_Inf(ot_testPassContext(), nullptr, "u", nullptr, &s, nullptr));
    for (size_t k = 0; k < 4; ++k) {
        ASSERT_NE(made[k], nullptr);
        EXPECT_EQ(in_Search_RegSave_Inf(ot_testPassContext().reader, &symbols[k]), made[k]);
    }
    auto [printed, ended] =
        runCaptured([&] { in_Make_RegSave_Inf(ot_testPassContext(), nullptr, "u", nullptr, &symbols[2], nullptr); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("8020"), std::string::npos) << printed;
    in_Cut_RegSave_List(ot_testPassContext().reader, made[1]);
    EXPECT_EQ(in_RegSave_Tail(ot_testPassContext().reader), made[1]);
    EXPECT_EQ(in_Search_RegSave_Inf(ot_testPassContext().reader, &symbols[0]), made[0]);
    EXPECT_EQ(in_Search_RegSave_Inf(ot_testPassContext().reader, &symbols[1]), made[1]);
    EXPECT_EQ(in_Search_RegSave_Inf(ot_testPassContext().reader, &symbols[2]), nullptr);
    EXPECT_EQ(in_Search_RegSave_Inf(ot_testPassContext().reader, &symbols[3]), nullptr);
    REGSAVE_INF* again = in_Make_RegSave_Inf(ot_testPassContext(), nullptr, "u", nullptr, &symbols[3], nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(made[1]->next, again);
    EXPECT_EQ(in_Search_RegSave_Inf(ot_testPassContext().reader, &symbols[3]), again);
    in_Free_RegSave_List(ot_testPassContext().reader);
    for (CMListNode& s : symbols) EXPECT_EQ(in_Search_RegSave_Inf(ot_testPassContext().reader, &s), nullptr);
    EXPECT_EQ(in_RegSave_Head(ot_testPassContext().reader), nullptr);
}
}  // namespace

namespace {
// What the index by object code holds of one code, as a fresh build makes it.
struct CodeEntry {
    std::vector<uint32_t> all, compared, at;
    std::vector<CMPosition> pieces;
    bool ascending;
    bool operator==(const CodeEntry& o) const {
        return all == o.all && compared == o.compared && at == o.at && pieces == o.pieces && ascending == o.ascending;
    }
};
std::vector<uint32_t> slotsOf(const OCSlots& s) { return std::vector<uint32_t>(s.begin(), s.end()); }

// Told that pieces may hold other code, the index keeps itself when the list
// held still and each piece still holds its code, takes a new key for an
// entry whose only piece took new code no entry names, and is built anew
// otherwise; whichever it does, it holds what a fresh build holds, and the
// cursor answers as a fresh walk (a removal it followed makes it build anew,
// since a piece it names may have gone).  Each edit is made to a list of five
// pieces: two alone on their codes, one without code, two sharing a code.
TEST_F(OTSearchIndexTest, IndexKeptOverAnEditHoldsWhatAFreshBuildHolds) {
    enum Keeps { Kept, Built };
    struct Case {
        const char* name;
        Keeps keeps;
        // The edit, made with the codes A, B, C (C shared) and two spare ones.
        void (*edit)(OBRelocationList& list, CMListNode** nodes, OBSectionSub** subs, OBObject** spare);
    } cases[] = {
        {"forgotten, nothing edited", Kept, [](OBRelocationList&, CMListNode**, OBSectionSub**, OBObject**) {}},
        {"a piece alone on its code given new code", Kept,
         [](OBRelocationList&, CMListNode**, OBSectionSub** subs, OBObject** spare) { subs[0]->m_object = spare[0]; }},
        {"both lone pieces given new code", Kept,
         [](OBRelocationList&, CMListNode**, OBSectionSub** subs, OBObject** spare) {
             subs[0]->m_object = spare[0];
             subs[1]->m_object = spare[1];
         }},
        {"two lone pieces exchange their codes", Built,
         [](OBRelocationList&, CMListNode**, OBSectionSub** subs, OBObject**) {
             std::swap(subs[0]->m_object, subs[1]->m_object);
         }},
        {"two lone pieces given one new code", Built,
         [](OBRelocationList&, CMListNode**, OBSectionSub** subs, OBObject** spare) {
             subs[0]->m_object = spare[0];
             subs[1]->m_object = spare[0];
         }},
        {"a lone piece given the shared code", Built,
         [](OBRelocationList&, CMListNode**, OBSectionSub** subs, OBObject**) {
             subs[0]->m_object = subs[3]->m_object;
         }},
        {"a lone piece's code taken away", Built,
         [](OBRelocationList&, CMListNode**, OBSectionSub** subs, OBObject**) { subs[1]->m_object = nullptr; }},
        {"the piece without code given some", Built,
         [](OBRelocationList&, CMListNode**, OBSectionSub** subs, OBObject** spare) { subs[2]->m_object = spare[0]; }},
        {"the first of two sharing pieces given new code", Built,
         [](OBRelocationList&, CMListNode**, OBSectionSub** subs, OBObject** spare) { subs[3]->m_object = spare[0]; }},
        {"the second of two sharing pieces given new code", Built,
         [](OBRelocationList&, CMListNode**, OBSectionSub** subs, OBObject** spare) { subs[4]->m_object = spare[0]; }},
        {"an insertion", Built,
         [](OBRelocationList& list, CMListNode** nodes, OBSectionSub**, OBObject**) {
             OBRelocationTerm t;
             t.m_offset = 9;
             list.insert(1, nodes[1], &t, 1);
         }},
        {"a relocation moved to another piece", Built,
         [](OBRelocationList& list, CMListNode** nodes, OBSectionSub**, OBObject**) { list.setPiece(2, nodes[0]); }},
        {"an announced removal and new code", Built,
         [](OBRelocationList& list, CMListNode**, OBSectionSub** subs, OBObject** spare) {
             oc_remove_reltbl(ot_testPassContext(), list.slotAt(4) + 1);
             subs[1]->m_object = spare[0];
         }},
        {"a moved offset and new code", Kept,
         [](OBRelocationList& list, CMListNode**, OBSectionSub** subs, OBObject** spare) {
             list.setOffset(0, 3);
             subs[0]->m_object = spare[0];
         }},
    };
    ot_testTables().m_cpumod = CPUMOD_KX1;
    const OCRelocationIndex& index = ot_testTables().m_lookups.relocationIndex;
    for (const Case& c : cases)
        for (bool byAnswers : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byAnswers ? ", the answers cleared" : ", the index forgotten"));
            Piece pieces[5];
            OBObject* codes[] = {new OBObject(nullptr, 0), new OBObject(nullptr, 0), new OBObject(nullptr, 0),
                                 new OBObject(nullptr, 0), new OBObject(nullptr, 0)};
            pieces[0].sub.m_object = codes[0];
            pieces[1].sub.m_object = codes[1];
            pieces[3].sub.m_object = codes[2];
            pieces[4].sub.m_object = codes[2];
            CMListNode* nodes[5];
            OBSectionSub* subs[5];
            for (int k = 0; k < 5; ++k) nodes[k] = &pieces[k].node, subs[k] = &pieces[k].sub;
            OBRelocationList list;
            ot_testTables().m_relocations = &list;
            oc_clearRelocationCaches(ot_testTables());
            for (uint32_t run = 0; run < 10; ++run)
                for (uint32_t k = 0; k < 3; ++k) {
                    OBRelocationTerm t;
                    t.m_offset = run * 32 + k * 4;
                    ASSERT_EQ(list.add(nodes[run % 5], &t, 1), 0u);
                }
            auto askAll = [&](const char* step) {
                SCOPED_TRACE(step);
                for (const OBObject* code : codes) {
                    OCRelocationCursor cursor;
                    for (uint32_t offset = 0; offset < 330; ++offset)
                        ASSERT_EQ(cursor.ofCode(ot_testPassContext(), code, offset),
                                  Walk{}.search(list, code, offset, true))
                            << "code " << (std::find(codes, codes + 5, code) - codes) << ", offset " << offset;
                }
            };
            auto entries = [&] {
                std::vector<std::pair<const OBObject*, CodeEntry>> held;
                for (const auto& [code, e] : index.byCode)
                    held.push_back(
                        {code, {slotsOf(e.m_all), slotsOf(e.m_compared), slotsOf(e.m_at), e.m_pieces, e.m_ascending}});
                std::sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
                return held;
            };
            askAll("as loaded");
            c.edit(list, nodes, subs, codes + 3);
            if (byAnswers)
                oc_clearRelocationAnswers(ot_testTables());
            else
                oc_forgetRelocationIndex(ot_testTables());
            uint64_t buildsBefore = index.builds;
            askAll("after the edit");
            // A forgetting counts one; a build after it one more.
            EXPECT_EQ(index.builds - buildsBefore, c.keeps == Kept ? 0u : 1u);
            const auto kept = entries();
            oc_clearRelocationCaches(ot_testTables());
            askAll("built afresh");
            EXPECT_TRUE(kept == entries()) << "the index kept differs from the one built afresh";
            oc_clearRelocationCaches(ot_testTables());
            // The pieces would delete the codes they hold: each goes once.
            for (OBSectionSub* sub : subs) sub->m_object = nullptr;
            for (OBObject* code : codes) delete code;
        }
}
}  // namespace
