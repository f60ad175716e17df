// The string pass on the families it does not serve: a PQ or WZ link that
// names string_unify and still reaches the pass is told that the system
// does not offer it there, and the run ends; without the named item the
// pass leaves the link alone.  And the links of equal entries its search
// follows.
#include <algorithm>
#include <string>
#include <vector>

#include "CD/tests/cd_test_util.h"
#include "OB/ob_link.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"
#include "OT/string/sr_main.h"

namespace {
class OTSRMainTest : public CDTest {
protected:
    void SetUp() override {
        CDTest::SetUp();
        savedGlobals = ot_testGlobals();
        savedModel = ot_testTables().m_model;
        ot_testTables().m_model = &model;
        writeElf("rel.obj", 1, 117);
    }
    void TearDown() override {
        ot_testTables().m_model = savedModel;
        ot_testGlobals() = savedGlobals;
        CDTest::TearDown();
    }
    INOptGlobals savedGlobals;
    OBLinkModel* savedModel = nullptr;
    OBLinkModel model;
};
}  // namespace

TEST_F(OTSRMainTest, NamedOnPqOrWzEndsTheRun) {
    ASSERT_EQ(analyze({"rel.obj", "-optimize=string_unify"}), 0) << m_output;
    ASSERT_EQ(next(), 0) << m_output;
    const struct {
        const char* family;
        uint32_t cpu;
    } cases[] = {{"PQ", 0x1000}, {"WZ6", 0x8000}, {"WZ7", 0x10000}};
    for (const auto& c : cases) {
        CMMessage::instance().reset();
        ot_testGlobals().m_cpuMode = c.cpu;
        auto [text, ended] = runCaptured([] { sr_main(ot_testPassContext()); });
        EXPECT_TRUE(ended) << c.family;
        EXPECT_NE(text.find("L3420"), std::string::npos) << c.family << text;
        EXPECT_NE(text.find("the string_unify pass of the link-time optimizer for this processor family is not "
                            "offered by this system, no output written"),
                  std::string::npos)
            << c.family << text;
        EXPECT_EQ(text.find("not built yet"), std::string::npos) << c.family << text;
    }
}

TEST_F(OTSRMainTest, UnnamedOnPqLeavesTheLink) {
    ASSERT_EQ(analyze({"rel.obj", "-optimize"}), 0) << m_output;
    ASSERT_EQ(next(), 0) << m_output;
    ot_testGlobals().m_cpuMode = 0x1000;
    auto [text, ended] = runCaptured([] { sr_main(ot_testPassContext()); });
    EXPECT_FALSE(ended);
    EXPECT_EQ(text.find("L3420"), std::string::npos) << text;
}

// The search's links from each literal to the next of an equal key give, for
// every entry, the entries a look at all the later ones finds equal, in
// order: keys that differ in one part only, entries without a key, runs of
// one key and keys that come back after others.
TEST(OTSRNextSameKey, MatchesAPlainLookAtEveryLaterKey) {
    using Key = OTSRLOpt::Key;
    CMListNode symbols[2] = {{nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr}};
    auto key = [&](bool relocated, uint32_t value, int symbol, int32_t addend, uint8_t type) {
        Key k;
        k.relocated = relocated;
        k.value = value;
        k.symbol = symbol < 0 ? nullptr : &symbols[symbol];
        k.addend = addend;
        k.type = type;
        return k;
    };
    std::vector<Key> kinds = {
        key(false, 7, -1, 0, 0), key(false, 8, -1, 0, 0), key(true, 7, -1, 0, 0), key(true, 0, 0, 0, 1),
        key(true, 0, 1, 0, 1),   key(true, 0, 0, 4, 1),   key(true, 0, 0, 0, 2),   key(true, 0, 0, -4, 1),
        key(false, 0x80000007u, -1, 0, 0),
    };
    // and many keys of their own, more than a small table holds
    for (uint32_t i = 0; i < 3000; ++i)
        kinds.push_back(key(i % 3 != 0, i * 2654435761u, int(i % 3) - 1, int32_t(i % 5) - 2, uint8_t(i % 2)));
    // and many of one value that differ in their symbol, addend or type only
    const uint32_t oneValue = uint32_t(kinds.size());
    for (uint32_t i = 0; i < 600; ++i) kinds.push_back(key(true, 0, int(i % 3) - 1, int32_t(i / 6) - 50, uint8_t(i / 3 % 2)));
    uint32_t seed = 31;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    struct Case {
        const char* name;
        size_t count;
        uint32_t kinds;  // how many of the kinds it draws from
        uint32_t unkeyed;  // one in this many has no key (0: none)
        uint32_t from = 0;  // the first kind it draws
        bool inTurn = false;  // the kinds in turn, not drawn
    } cases[] = {{"empty", 0, 1, 0}, {"one key", 40, 1, 0}, {"two keys of their own", 2, 2, 0, 0, true},
                 {"three keys, two equal", 3, 2, 0, 0, true}, {"all kinds", 300, 9, 0}, {"with unkeyed", 300, 9, 3},
                 {"two kinds, mostly unkeyed", 200, 2, 1}, {"many keys", 9000, 3009, 4},
                 {"one value, many symbols and addends", 3000, 600, 5, oneValue},
                 {"1,024 keys of their own, as many as a table of 1,024 slots", 1024, 1024, 0, 9, true}};
    for (const Case& c : cases) {
        // An entry without a key holds one of another kind: only its mark
        // keeps it out.
        std::vector<Key> keys;
        std::vector<uint8_t> keyed;
        for (size_t i = 0; i < c.count; ++i) {
            const bool unkeyed = c.unkeyed && next() % (c.unkeyed + 1) == 0;
            keys.push_back(kinds[c.from + (c.inTurn ? uint32_t(i) : next()) % c.kinds]);
            keyed.push_back(unkeyed ? 0 : 1);
        }
        std::vector<uint32_t> links = sr_nextSameKey(keys, keyed);
        ASSERT_EQ(links.size(), keys.size()) << c.name;
        for (size_t at = 0; at < keys.size(); ++at) {
            std::vector<size_t> plain, linked;
            if (keyed[at]) {
                for (size_t k = at + 1; k < keys.size(); ++k)
                    if (keyed[k] && keys[k] == keys[at]) plain.push_back(k);
            }
            for (uint32_t k = keyed[at] ? links[at] : sr_kNoNext; k != sr_kNoNext; k = links[k]) {
                ASSERT_LT(k, keys.size()) << c.name;
                linked.push_back(k);
            }
            EXPECT_EQ(linked, plain) << c.name << ", entry " << at;
            EXPECT_TRUE(keyed[at] || links[at] == sr_kNoNext) << c.name << ", entry " << at;
        }
        // The links made from a hash of each key, the keys taken again where
        // hashes meet: of the whole hash, of four bits (many meet) and of
        // none (all meet, one chain of every keyed entry).
        for (uint32_t mask : {UINT32_MAX, 0xFu, 0u}) {
            std::vector<uint32_t> takes(keys.size(), 0);
            auto take = [&](size_t k, Key& key) {
                ++takes[k];
                key = keys[k];
                return keyed[k] != 0;
            };
            std::vector<uint32_t> linked = {7};  // what it held before goes
            EXPECT_EQ(sr_nextSameKeyTaken(keys.size(), take, mask, &linked), links) << c.name << ", mask " << mask;
            // The entries whose hash a later one meets, in order: every entry
            // with a link, and with a key, is among them; with none of the
            // hash's bits, every keyed entry but the last.
            EXPECT_TRUE(std::is_sorted(linked.begin(), linked.end())) << c.name << ", mask " << mask;
            EXPECT_EQ(std::adjacent_find(linked.begin(), linked.end()), linked.end()) << c.name << ", mask " << mask;
            std::vector<uint8_t> listed(keys.size(), 0);
            for (uint32_t k : linked) {
                ASSERT_LT(k, keys.size()) << c.name << ", mask " << mask;
                EXPECT_TRUE(keyed[k]) << c.name << ", mask " << mask << ", entry " << k;
                listed[k] = 1;
            }
            size_t lastKeyed = keys.size();
            for (size_t k = 0; k < keys.size(); ++k) lastKeyed = keyed[k] ? k : lastKeyed;
            for (size_t k = 0; k < keys.size(); ++k) {
                EXPECT_TRUE(links[k] == sr_kNoNext || listed[k]) << c.name << ", mask " << mask << ", entry " << k;
                EXPECT_TRUE(mask != 0 || !keyed[k] || listed[k] == (k != lastKeyed)) << c.name << ", mask 0, entry " << k;
            }
            size_t keyedCount = 0;
            for (uint8_t m : keyed) keyedCount += m;
            for (size_t k = 0; k < keys.size(); ++k) {
                // An entry without a key is asked once; with none of the
                // hash's bits every keyed entry meets another when two are keyed.
                const uint32_t twice = keyed[k] && mask == 0 && keyedCount >= 2 ? 2 : takes[k];
                EXPECT_TRUE(takes[k] == 1 || (keyed[k] && takes[k] == 2)) << c.name << ", entry " << k;
                EXPECT_EQ(takes[k], twice) << c.name << ", mask 0, entry " << k;
            }
        }
    }
}

// Keys of their own, all different: each is taken once, and no link is made.
TEST(OTSRNextSameKey, TakesNoKeyAgainWhereNoHashMeetsAnother) {
    using Key = OTSRLOpt::Key;
    const size_t count = 5000;
    std::vector<uint32_t> takes(count, 0);
    auto take = [&](size_t k, Key& key) {
        ++takes[k];
        key.value = uint32_t(k);
        return true;
    };
    const std::vector<uint32_t> links = sr_nextSameKeyTaken(count, take);
    for (size_t k = 0; k < count; ++k) {
        EXPECT_EQ(links[k], sr_kNoNext) << k;
        EXPECT_EQ(takes[k], 1u) << k;
    }
}
