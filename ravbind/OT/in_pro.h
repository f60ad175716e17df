// The profile input of the optimizer: a file of execution counts of calls and
// of variable accesses, in the container of the stack information file with
// the magic 0x7F 'P' 'R' 'O'.  The first check opens it, checks the header,
// the block table and the time stamp against every module's compile date;
// the second adds the counts to the optimizer's records.
#pragma once
#include <cstdint>

class IOFile;

// Mode 1 the first check, any other mode the second.
void in_PRO_All_Inpt_Control(int mode);

// The blocks the first check found, by kind; the file stays open between the
// checks.
struct INProfileBlocks {
    struct Slot {
        bool present = false;
        uint32_t offset = 0;
        uint32_t size = 0;
    };
    Slot stamp, names, modules, functions, variables;  // kinds 0, 1, 2, 80, 66
    char date[14] = {};
};
const INProfileBlocks& in_PRO_Blocks();
// The open file of an accepted first check, or none.
IOFile* in_PRO_File();
// Closes the file and forgets it (message 3301 when closing fails).
void in_PRO_Release();
