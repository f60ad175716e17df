// What the KX family's common-code pass keeps over one run: the update tree
// it files its records in, every record filed (freed once the pass is
// complete), each call edit's occurrence and the call records made for them,
// and the relocations of each master's code.  It lives in the link's pass
// states, apart from CCState, which the pass clears wholesale as it searches;
// the pass clears this record as it starts and as it ends.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OB/ob_reloc.h"
#include "OT/setup/oc_records.h"

struct CODCH;
struct COMCODE;
struct MSTCODE;
struct OFFINF_KX;
class OTCCUdTreeKX;

struct CCKXState {
    // The terms of a master's relocation, kept before the update removes the
    // relocations of the replaced code.
    struct MasterRelocation {
        uint32_t at;  // field offset in the master
        std::vector<OBRelocationTerm> terms;
        REL_OPT copy{};
        bool hasCopy = false;
    };
    // The frame's tree while the pass runs.
    OTCCUdTreeKX* tree = nullptr;
    // Whether any record went into the tree: the pass completes nothing
    // otherwise.
    bool filed = false;
    std::vector<CODCH*> records;
    // The occurrence each call edit replaces, and the call records the first
    // phase made for them (their BSR displacement is written when the section
    // phase places them).
    std::unordered_map<const CODCH*, COMCODE*> callOf;
    std::unordered_map<const OFFINF_KX*, COMCODE*> callRecords;
    std::unordered_map<const COMCODE*, OFFINF_KX*> placedCalls;
    std::vector<std::pair<MSTCODE*, std::vector<MasterRelocation>>> masterRelocations;
};
