/*
 * Call frame information (.debug_frame): one common information entry per
 * frame style and one frame description per function, whose instructions a
 * recognizer derives from the instructions the object writer encodes: every
 * change of the stack pointer R15 moves the CFA, every push of a register
 * with the frame-related mark saves it, every pop restores it.
 */
#ifndef BORVELKX_KXFINAL_DWARF_DWF_FRAME_H
#define BORVELKX_KXFINAL_DWARF_DWF_FRAME_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KXPseudoGen/pseudo_code.h"

struct InsnTableEntry;

/* Frame instruction opcodes as DwfCfaOp takes them. */
enum {
    CFA_NOP = 0, CFA_SET_LOC = 1, CFA_ADVANCE = 64, CFA_OFFSET = 128, CFA_RESTORE = 192, CFA_UNDEFINED = 7,
    CFA_SAME_VALUE = 8, CFA_REGISTER = 9, CFA_REMEMBER_STATE = 10, CFA_RESTORE_STATE = 11, CFA_DEF_CFA = 12,
    CFA_DEF_CFA_REGISTER = 13, CFA_DEF_CFA_OFFSET = 14
};
/* Frame columns. */
enum { CFA_COLUMN_RETURN = 64, CFA_COLUMN_PR = 65, CFA_COLUMN_SPC = 66, CFA_COLUMN_NONE = -1 };

/* Appends one frame instruction; returns the size of the buffer after it. */
size_t DwfCfaOp(std::vector<uint8_t>& buffer, int32_t opcode, int32_t operand, int32_t operand2);
/* The frame column of a pseudo-code register, CFA_COLUMN_NONE when it has none. */
int32_t DwfFrameColumn(uint32_t reg);

/* The frame program of the unit. */
void DwfFrame_Reset(void);
/* Starts a function's frame description at start (style 0 ordinary, 1 interrupt). */
void DwfBeginFunction(uint32_t start, int32_t style);
/* Shows the recognizer one encoded instruction; address is the location
 * after it, where what it changes takes effect; frame_related is the
 * instruction's frame-related mark. */
void DwfFrameInstruction(const PseudoCode& record, const InsnTableEntry& row, uint32_t address, bool frame_related);
/* Ends the last frame description and fills the address ranges. */
void DwfFinishFrames(uint32_t unit_end);
const std::vector<uint8_t>& DwfFrame_Contents(void);
/* The offset events of the function being described: {address, CfaOffset}. */
struct DwfOffsetEvent {
    uint32_t address;
    int32_t offset;
};
const std::vector<DwfOffsetEvent>& DwfFrame_OffsetEvents(void);
/* The points where the place of the return address changes: kind 0 stored on
 * the stack at value, 1 loaded back, 2 the function returns. */
struct DwfReturnEvent {
    uint32_t address;
    int32_t value;
    int32_t kind;
};
/* One frame description of the unit, with the events of its function. */
struct DwfFrameDescription {
    size_t position;      /* in the frame program */
    uint32_t cie;         /* offset of its common information entry */
    uint32_t start;
    int32_t style;
    std::vector<DwfOffsetEvent> offsets;
    std::vector<DwfReturnEvent> returns;
    int32_t body_offset;  /* the CFA's distance from R15 in the body, after the prologue */
    bool body_seen;
};
const std::vector<DwfFrameDescription>& DwfFrame_Descriptions(void);

/* Fills a 4-byte field of the program in place (the value its relocation also gives). */
void DwfFrame_Patch32(size_t at, uint32_t value);

#endif
