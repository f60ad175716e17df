/*
 * The trace-back table: six words of exit information per function, filled
 * while the function is generated and copied into its PS_EXIT record, from
 * where the final output takes it.
 */
#include "BackMain/commandline.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "MD/md_lil_fields.h"

// Collects a function's exit words in the static array trace_back. PG_trace_back_reset sets the
// starting values, PGSetTraceBackParams stores the register parameter counts and float marks, and
// PGSetTraceBackTable then merges in flags from the float-use word and PG_Facts.
// PG_trace_back_block returns the array itself, so its contents must be copied before the next
// reset.
#define PG_TRACEBACK_SOURCE "KXPseudoGen/pseudo_traceback"

enum { PG_FLOAT_USE_BIT = 1u << 0 };

static uint32_t trace_back[6];
uint32_t PG_RegisterUsageWord = 0;

[[noreturn]] static void TraceError(const char* text)
{
    LogicalError(PG_TRACEBACK_SOURCE, __LINE__, 1, text, nullptr);
}

void PG_trace_back_reset(void)
{
    for (uint32_t& w : trace_back)
        w = 0;
    const int32_t language = CmdLine_LanguageCode;
    if (language == 2 || language == 5)
        trace_back[0] |= 1u << 8;
    trace_back[2] = 0x204;
}

void PGNoteFloatUse(void) { PG_RegisterUsageWord |= PG_FLOAT_USE_BIT; }

void PGSetTraceBackParams(ILNode* entry_info)
{
    // position is a bit position for word 4, not a parameter number: the loop adds one and a
    // single-precision float adds another. An integer followed by a single float puts the float at
    // position 1, sets bit 30, and leaves the next parameter at position 3.
    uint32_t general = 0, floating = 0, position = 0;
    for (ILNode* p = entry_info ? IL_ListFirst(entry_info) : nullptr; p; p = IL_NextElement(p), ++position) {
        const int32_t kind = IL_Kind(p);
        if (kind == IL_REG || kind == IL_OPT_REG) {
            const int32_t reg = PGRequiredRegNo(p);
            switch (PG_RegisterClass(reg)) {
            case RCLASS_GENERAL:
                // R11 is left out of the count but still takes a position.
                if (reg != PSR_R11)
                    ++general;
                break;
            case RCLASS_SINGLE: {
                const int32_t part = kind == IL_REG ? Lil_GetField(p, LF_RegPart) : Lil_OptRegPart(p);
                if (part != 0 && part != 1 && part != 4)
                    TraceError("invalid register part of a parameter");
                ++floating;
                // Positions past 31 have no bit in the word, and the shift count would go
                // negative; such a float is still counted.
                if (position < 32)
                    trace_back[4] |= 1u << (31 - position);
                ++position;
                break;
            }
            case RCLASS_DOUBLE:
                break;
            default:
                TraceError("invalid register class of a parameter");
            }
            continue;
        }
        switch (Lil_TypeKind(p)) {
        case ATTR_KIND_INTEGER:
            if (PGRequiredRegNo(p) != PSR_R11)
                ++general;
            break;
        case ATTR_KIND_FLOAT: {
            const int32_t size = Attr_FloatClass((uint32_t)IL_Word(p, IL_WORD_ATTRIBUTE));
            if (size == 0) {
                if (position < 32)
                    trace_back[4] |= 1u << (31 - position);
                ++floating;
            } else if (size != 1) {
                TraceError("invalid float size of a parameter");
            }
            ++position;
            break;
        }
        default:
            TraceError("invalid type of a parameter");
        }
    }
    // Bit 15 is kept because PGSetTraceBackTable owns it. Three general and two floating
    // parameters give 0x203.
    trace_back[3] = (trace_back[3] & 0x8000u) | (general & 0xFF) | ((floating & 0x7F) << 8);
}

void PGSetTraceBackTable(const FunctionRecord* /*function*/)
{
    uint32_t flags = trace_back[2] | 0x204 | 0x20;
    if (PG_RegisterUsageWord & PG_FLOAT_USE_BIT)
        flags |= 0x40;
    // Exactly one of these two bits is added here. With a zero trace_back_word, no float use and
    // no dynamic stack, a freshly reset word 2 ends as 0x22C.
    flags |= PG_Facts.trace_back_word == 0 ? 0x8 : 0x10000;
    if (PG_Facts.flag_word_bit24)
        trace_back[3] |= 0x8000;
    if (PG_Facts.dynamic_stack) {
        flags |= 0x400;
        const uint32_t sp = PSR_R15;
        if (sp > 0xFF)
            TraceError(" PGSetTraceBackTable ERROR");
        trace_back[5] = (trace_back[5] & ~0xFFu) | sp;
    }
    trace_back[2] = flags;
}

const uint32_t* PG_trace_back_block(void) { return trace_back; }
