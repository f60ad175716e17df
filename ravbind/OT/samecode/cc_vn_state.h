// What the VN family's common-code pass keeps over one run: the records it
// made, the relocations it made with the records that hold them, each
// occurrence's call and each master's node.  It lives in the link's pass
// states and the pass clears it as it starts and as it ends.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "DW/dw_pgtbl.h"
#include "OT/setup/oc_serch.h"

struct CODCH;
struct COMCODE;
struct MSTCODE;
struct OTUdTreeSubNode;

struct CCVNState {
    // A relocation the pass made: the record whose code holds it and where
    // its field lies in that code.
    struct OwnRelocation {
        OTUdTreeSubNode* sub;
        const CODCH* record;
        uint32_t field;
    };
    std::vector<CODCH*> records;
    std::unordered_map<uint32_t, OwnRelocation> own;
    // The call of each occurrence and its relocation.
    std::unordered_map<const COMCODE*, std::pair<CODCH*, OCRelPos>> calls;
    std::unordered_map<const MSTCODE*, CMPagedTable::CMPosition> masterNodes;
};
