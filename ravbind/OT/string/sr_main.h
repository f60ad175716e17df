// The string unification pass.  On the KX family equal literal-pool entries
// of a unit's code are merged: the loads of an entry that an equal entry
// farther on still reaches load that one, and the entry goes.  The pass
// rewrites the loads on the linked layout and records the deleted entries in
// the update tree; the update frame moves code and records and writes every
// load's displacement for the new layout.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OT/setup/ot_passctx.h"
#include "OT/update/ur_opt.h"

struct LITRINF;
struct OBObject;
struct OFFINF_KX;
struct SCT_SUB_OPT;

class OTSRLOpt : public OTOpt {
public:
    explicit OTSRLOpt(const OTPassContext& cx) : m_cx(cx) {}
    void optimize(OTUdTree& tree) override;
    void scanPiece(OTUdTree& tree, SCT_SUB_OPT* record, uint32_t largestAlign);
    uint32_t mergedCount() const { return m_merged; }
    // What an entry holds: its value, or the one term of its relocation with
    // the symbol a reference was bound to.
    struct Key {
        bool relocated = false;
        uint32_t value = 0;
        CMPosition symbol = nullptr;
        int32_t addend = 0;
        uint8_t type = 0;
        bool operator==(const Key& o) const {
            return relocated == o.relocated && value == o.value && symbol == o.symbol && addend == o.addend &&
                   type == o.type;
        }
    };

private:
    // The scan of a piece the description found editable: its literals'
    // links and the search from each.
    void searchPiece(OTUdTree& tree, SCT_SUB_OPT* record, uint32_t largestAlign);
    // What the search from every entry asks of the piece, taken as its scan
    // begins: the pass moves no piece, so a record's address is the piece's
    // address plus the record's offset.
    struct ScannedPiece {
        OBObject* code;
        uint32_t base;     // the object piece's offset in its code
        uint32_t address;  // the absolute address of the object piece's start
    };
    // Merges entry `at` of the piece's literal records with the equal ones
    // its loads reach; false when nothing merged.
    bool searchSameLtr(OTUdTree& tree, SCT_SUB_OPT* record, const ScannedPiece& scanned, size_t at,
                       uint32_t largestAlign);
    // What an entry's merge depends on beyond its count of loads and size, as
    // the search asks it of each entry in the window of every entry before:
    // taken once per entry until a merge rewrites loads and entries.  Its
    // key is the one taken as the scan began (m_keys), which no merge
    // changes: a candidate holds only its three marks, not a copy of it.
    struct Candidate {
        bool named = false;      // every load of it is a load record naming it
        bool forbidden = false;  // its function forbids the merge
        bool checked = false;    // the entry check stops it
    };
    // Of the piece's literal record k (at: its offset in the object code).
    const Candidate& candidate(SCT_SUB_OPT* record, uint32_t at, size_t k, LITRINF* e);
    void forgetCandidates();
    const OTPassContext m_cx;
    // The piece being scanned: its literal records, and the candidate of
    // each with the count of forgetCandidates it was taken in.
    std::vector<OFFINF_KX*> m_literals;
    std::vector<Candidate> m_candidates;
    std::vector<uint32_t> m_takenIn;
    // Of each literal record the next record of the piece with an equal key
    // (sr_kNoNext when none, or when it has no key), taken as the scan of a
    // piece begins: the search skips the entries of other contents.  With
    // them, in ascending order, the entries whose hash a later entry's meets
    // (linked): every entry with a link is among them, and the scan enters a
    // search from these alone.
    std::vector<uint32_t> sameKeyLinks(const SCT_SUB_OPT* record, const OBObject* code, uint32_t base,
                                       std::vector<uint32_t>& linked) const;
    std::vector<uint32_t> m_nextSame;
    // The entries one search found to merge, kept for the next search.
    std::vector<OFFINF_KX*> m_found;
    uint32_t m_taking = 1;
    uint32_t m_merged = 0;
    bool m_keepAtOnce = false;  // the run has merged: a piece's state is kept at once, not noted
};

// The records of a piece that hold a literal-pool entry, in chain order: the
// search for an equal entry walks these, not every load and branch between.
// The pass marks entries deleted and rewrites their loads but never changes
// which records hold a literal, so the list taken when a piece's scan starts
// holds, in the chain's order, every entry the chain does until it ends.
std::vector<OFFINF_KX*> sr_literalRecords(const SCT_SUB_OPT* record);

// Of each of the keys (keyed 0: an entry without one) the index of the next
// equal key, sr_kNoNext when there is none: an entry's search for an equal
// one goes only over these, in the order of the list.
constexpr uint32_t sr_kNoNext = UINT32_MAX;
std::vector<uint32_t> sr_nextSameKey(const std::vector<OTSRLOpt::Key>& keys, const std::vector<uint8_t>& keyed);
// The same links of count entries whose keys take gives (false: an entry
// without one), holding a hash of each key, not the key: take is asked again
// for the entries whose hashes (the bits of hashMask) another entry's meet.
// A template over take, which the links of a piece ask once or twice per
// entry: the question is made in place, not through a call.  linked, when
// given, receives in ascending order the entries whose hash a later entry's
// meets: every entry with a link is among them, so a walk of the entries
// with a link goes over these, not over every entry.
template <class Take>
std::vector<uint32_t> sr_nextSameKeyTaken(size_t count, Take&& take, uint32_t hashMask = UINT32_MAX,
                                          std::vector<uint32_t>* linked = nullptr);

// --- What sr_nextSameKeyTaken is made of.
// The four bytes of a key's hash that the links are made by first.
uint32_t sr_keyHash(const OTSRLOpt::Key& key);
// The links of the keyed entries by their hashes alone; linked, when given,
// receives the entries with a link in ascending order.
std::vector<uint32_t> sr_nextSameHash(const std::vector<uint32_t>& hashes, const std::vector<uint8_t>& keyed,
                                      std::vector<uint32_t>* linked = nullptr);
// The links of one hash's chain (its entries' places, members, and their
// keys) made by the keys, where the keys are not all one.
void sr_linkChainByKeys(std::vector<uint32_t>& next, const std::vector<uint32_t>& members,
                        const std::vector<OTSRLOpt::Key>& keys);

template <class Take>
std::vector<uint32_t> sr_nextSameKeyTaken(size_t count, Take&& take, uint32_t hashMask,
                                          std::vector<uint32_t>* linked) {
    // The keys of one piece were, at 24 bytes each, the largest block of the
    // pass's second run, made while the first run's records were still held:
    // the entries are linked by a hash of four bytes first, and only the
    // entries of a hash that another entry has too are taken again, a chain
    // at a time, and linked by their keys.
    std::vector<uint32_t> hashes(count);
    std::vector<uint8_t> keyed(count, 0);
    for (size_t k = 0; k < count; ++k) {
        OTSRLOpt::Key key;
        if (!take(k, key)) continue;
        keyed[k] = 1;
        hashes[k] = sr_keyHash(key) & hashMask;
    }
    std::vector<uint32_t> own;
    std::vector<uint32_t>& heads = linked ? *linked : own;
    std::vector<uint32_t> next = sr_nextSameHash(hashes, keyed, &heads);
    hashes = std::vector<uint32_t>();
    // A chain of one hash starts at its first entry; its entries are marked
    // (2) as they are taken, so that none starts a chain again.  Only an
    // entry with a link of its hash starts one, and those come in order.
    std::vector<uint32_t> members;
    std::vector<OTSRLOpt::Key> keys;
    for (uint32_t head : heads) {
        if (keyed[head] != 1) continue;
        members.clear();
        keys.clear();
        for (uint32_t k = uint32_t(head); k != sr_kNoNext; k = next[k]) {
            keyed[k] = 2;
            members.push_back(k);
            keys.emplace_back();
            take(k, keys.back());
        }
        sr_linkChainByKeys(next, members, keys);
    }
    return next;
}

// The entry (optimize item string_unify), called by the optimizer's driver.
void sr_main(const OTPassContext& cx);
