/*
 * The final phase of a unit: its output kinds, the per-unit state that the
 * writers share, and the entry points that the back end's main calls.
 */
#ifndef BORVELKX_KXFINAL_FINAL_MAIN_H
#define BORVELKX_KXFINAL_FINAL_MAIN_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "KXPseudoGen/pseudo_code.h"

enum { OUTPUT_NONE = 0, OUTPUT_MACHINE = 1, OUTPUT_ASSEMBLER = 2 };
enum { BYTE_ORDER_LITTLE = 1, BYTE_ORDER_BIG = 2 };

struct InsnTableEntry;
struct MemSection;

struct FinalUnitState {
    int16_t current_stream;          /* the text stream the writers put their lines on */
    PseudoCode record;               /* the record being written, without its links */
    const InsnTableEntry* row;       /* its instruction-table row */
    int16_t deferred_branch;         /* the deferred-branch counter */
    PseudoCode* saved_branch;        /* the branch record written again after its delay slot */
    int32_t pool_current;            /* literal-pool look-ahead: a pool is current */
    int32_t no_pool_remaining;       /* the look-ahead reached the end of the stream */
    int32_t g0_used;
    int32_t stack_written;
    int32_t stack_needed;
    int32_t preregistration;
    int32_t para_open;
    int32_t running;
    int32_t byte_order;
    std::string end_operand;         /* the operand of .END: the program's entry function */
    FILE* source_line_file;          /* the object list file merged into the listing */
    int32_t source_line_file_empty;
    uint8_t source_flag;
    uint16_t source_file;
    uint32_t source_line;
    FILE* inline_asm_file;
};
extern FinalUnitState Final;
extern MemSection* FinalPhaseMemSection;

/* The writer of one pseudo-code record, chosen by the output kind. */
typedef void (*FinalRecordWriter)(void);

int32_t Final_OutputKind(void);
bool Final_ObjectListing(void);

void orv_final_phase(void);
void orv_register_unit_sections(void);

/* Pieces of the driver, used by its steps and by the tests. */
void orv_reset_unit_state(void);
void orv_walk_stream(FinalRecordWriter writer);
void orv_write_file_directive(void);
void orv_write_section_directives(void);
void orv_write_stack_section(void);
/* The 14 digits yyyymmddhhmmss of a compile start time "dd-Mon-yyyy hh:mm:ss". */
std::string orv_date_digits(const char* start_time);

/* --- The phase's entries ---------------------------------------------------- */
void Final_Main(void);        /* the assembly source */
void Final_WriteObject(void); /* the object file */
void Final_PrepareAddressMap(void);
void Final_ResetUnit(void);

#endif
