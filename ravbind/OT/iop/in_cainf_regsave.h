// The register save and recover blocks of the $iop reader: which registers a
// function saves on entry and restores on exit, and where those instructions
// are, for the register pass that drops saves no caller needs.  Also the
// registers each call uses, hung on the caller's record by the function-call
// reader.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;

// The registers one call uses.  callee is the defining symbol when the named
// one is linked to a definition; reference is the callee again for a call
// through an external reference.
struct CALL_REGINF {
    uint32_t reg1;
    uint32_t reg2;  // KX only
    CMPosition callee;
    CMPosition reference;
    CALL_REGINF* next;
};

// One per function with register information, on the link's list.
struct REGSAVE_INF {
    CMPosition symbol;
    uint32_t leaf;  // 1: the function makes no call that uses registers
    uint32_t reserved1;
    CALL_REGINF* calltopp;
    REGSAVE_INF* next;
    uint32_t reserved2[3];
    uint32_t save_regs[2];
    uint32_t recover_regs[2];
    // The register call graph's walk (in_RegSave_Control).
    uint32_t level;
    uint16_t in_cycle;
    uint16_t visited;
    REGSAVE_INF* bucket_next;
};

int in_Cmplinfv3_RegSaveRecDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                               const uint8_t* end);
int in_Cmplinfv3_RegSaveRecDev2(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                const uint8_t* end);
// Appends the function's record (null after internal error 8020 for a
// function that has one already).
REGSAVE_INF* in_Make_RegSave_Inf(const OTPassContext& cx, OBObjectFile* unit, const char* name, CMPosition piecePos,
                                 CMPosition symbolPos, PFUNC_OPT* function);
REGSAVE_INF* in_Search_RegSave_Inf(const INReaderState& reader, CMPosition symbolPos);
// Marks the instruction at function offset + offset of the piece as one the
// optimizer may delete: that piece offset, or -1 (nothing marked) for a piece
// without records or one no pass may touch, -2 after the internal error.
int64_t in_Mark_Free_Inst(const OTPassContext& cx, OBObjectFile* unit, const char* name, CMPosition piecePos,
                          uint32_t functionOffset, uint32_t offset);
// Marks the save and recover instructions of a KX function and takes the
// one further register's own instructions out of the lists (words: the four
// register words of the record).
int in_Trim_RegSave(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint32_t* words,
                    CMPosition piecePos, PFUNC_OPT* function, uint32_t functionOffset);
CALL_REGINF* in_Make_CALL_REGINF(const OTPassContext& cx, CMPosition calleePos, REGSAVE_INF* caller,
                                 const uint32_t* words, uint16_t attribute, uint32_t callOffset);

// The link's list: its ends, cutting it back to a tail (null: emptied) with
// the call records of what followed, and its release.
REGSAVE_INF* in_RegSave_Head(const INReaderState& reader);
REGSAVE_INF* in_RegSave_Tail(const INReaderState& reader);
void in_Cut_RegSave_List(INReaderState& reader, REGSAVE_INF* tail);
// Releases a function's save or recover list (sv_offp, rc_offp); null is taken.
void in_Free_RegSave_Words(void* words);
void in_Free_RegSave_List(INReaderState& reader);
