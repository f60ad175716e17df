// The profile input of the optimizer: a file of execution counts of calls and
// of variable accesses, in the container of the stack information file with
// the magic 0x7F 'P' 'R' 'O'.  The first check opens it, checks the header,
// the block table and the time stamp against every module's compile date;
// the second adds the counts to the optimizer's records.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/ot_passctx.h"

// The little-endian readers and writers of the profile and stack information
// files, at a cursor, which they advance.
uint16_t in_SNIPRO_B2toUS(const uint8_t** cursor);
void in_SNIPRO_UStoB2(uint8_t** cursor, uint16_t value);
int32_t in_SNIPRO_B4toSL(const uint8_t** cursor);
void in_SNIPRO_SLtoB4(uint8_t** cursor, int32_t value);

class IOFile;

// Mode 1 the first check, any other mode the second.
void in_PRO_All_Inpt_Control(const OTPassContext& cx, int mode);
// Two dates of 14 characters (YYYYMMDDhhmmss): -1 when the first is less than
// the second as a byte string, else 0.
int in_Date_Compare(const char* first, const char* second);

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
// Closes the file and forgets it (message 3301 when closing fails); the name
// buffer of the second check goes with it.
void in_PRO_Release();

// The second check's readers of the name, function and variable blocks: true
// on success.  A read failure is fatal (3303), a damaged block an internal
// error (8048, 8049).
bool in_PRO_Str_Inpt_Control(IOFile* file);
bool in_PRO_Fun_Inpt_Control(const OTPassContext& cx, IOFile* file);
bool in_PRO_Var_Inpt_Control(const OTPassContext& cx, IOFile* file);

// One caller-callee pair of the profile: the symbols' positions in the symbol
// list and the number of times the call was executed.
struct CALLCNTINF {
    CALLCNTINF* callcnt_nextp;
    CMPosition callcnt_own_posp;
    CMPosition callcnt_child_posp;
    uint32_t callcnt_call_cnt;
};
// The pairs, highest count first (among equal counts the one read later comes
// first); they live until the optimizer's tear-down.
CALLCNTINF* in_PRO_CallPairs();
void in_PRO_Free_CallPairs();
// Puts a list of pairs in place of the profile's (whose records are freed).
void in_PRO_Set_CallPairs(CALLCNTINF* head);

// The profile's symbol lookup: the first defined symbol of the name in the
// static hash (attribute bit 4, and then of the given module only) or the
// global hash; kind 1 looks the name up as a decoded name.  Null when none.
CMPosition in_PRO_Search_Symbol(const OTPassContext& cx, const char* name, const char* module, uint8_t attribute,
                                int kind);
