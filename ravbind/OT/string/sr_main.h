// The string unification pass.  On the KX family equal literal-pool entries
// of a unit's code are merged: the loads of an entry that an equal entry
// farther on still reaches load that one, and the entry goes.  The pass
// rewrites the loads on the linked layout and records the deleted entries in
// the update tree; the update frame moves code and records and writes every
// load's displacement for the new layout.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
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
    // The piece being scanned: its literal records, their addresses, and the
    // candidate of each with the count of forgetCandidates it was taken in.
    std::vector<OFFINF_KX*> m_literals;
    std::vector<uint32_t> m_addresses;
    std::vector<Candidate> m_candidates;
    std::vector<uint32_t> m_takenIn;
    // Of each literal record the next record of the piece with an equal key
    // (sr_kNoNext when none, or when it has no key), taken as the scan of a
    // piece begins: the search skips the entries of other contents.
    std::vector<uint32_t> sameKeyLinks(const SCT_SUB_OPT* record, const OBObject* code, uint32_t base) const;
    std::vector<uint32_t> m_nextSame;
    uint32_t m_taking = 1;
    uint32_t m_merged = 0;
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
std::vector<uint32_t> sr_nextSameKeyTaken(size_t count, const std::function<bool(size_t, OTSRLOpt::Key&)>& take,
                                          uint32_t hashMask = UINT32_MAX);

// The entry (optimize item string_unify), called by the optimizer's driver.
void sr_main(const OTPassContext& cx);
