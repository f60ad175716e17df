/*
 * The object code emitter: turns each pseudo-instruction of the refined
 * stream into machine code in the current object section, with the delay-slot
 * rules and the relocations of the code.  The driver copies a record into
 * Final.record and calls obj_emit_code once per record; the encoders share the
 * state below.
 */
#ifndef BORVELKX_KXFINAL_ORV_OBJOUT_H
#define BORVELKX_KXFINAL_ORV_OBJOUT_H

#include <cstdint>

struct InstrFormatEntry;
struct PseudoCode;

/* Branch-form bits of a record (set by the refiner). */
enum {
    OBJ_BRANCH_SLOT_FILLED = 2,  /* the next instruction fills the delay slot */
    OBJ_BRANCH_POOL_JUMP = 4,    /* through a pool literal and JMP */
    OBJ_BRANCH_CONDITIONAL = 8,  /* a plain conditional branch */
    OBJ_BRANCH_SHORT_CALL = 16,  /* BSR or BRA with a 12-bit displacement */
    OBJ_BRANCH_LONG_CALL = 32    /* through a PC-relative pool offset */
};

struct ObjEmitterState {
    int32_t format_index;   /* the current instruction's format record */
    int32_t pass;           /* 1 object, 2 listing */
    int32_t delayed_branch; /* the instruction just written has a delay slot to fill */
    int32_t in_delay_slot;  /* the current instruction fills a delay slot */
    int32_t flow_ends;      /* after BRA, RTS, RTE: control does not fall through */
    int32_t dsp_group;      /* inside a DSP parallel group */
    int32_t nop_fill;       /* PS_ALIGN is writing NOPs */
    int32_t four_byte_form; /* the instruction being written is a 4-byte immediate load */
    int32_t saved_branch_state;
};
extern ObjEmitterState ObjEmit;

/* Where the emitter's bytes go: the object byte sink of the current section.
 * The unit tests put a collector of their own here. */
typedef void (*ObjCodeSink)(const uint8_t* bytes, int32_t count);
extern ObjCodeSink obj_code_sink;

/* The byte offset in the current section at which the next code byte goes; 0
 * when no section is current. */
uint32_t obj_location(void);
/* Makes the current code section the one that relocations are recorded
 * for, before its first byte is written. */
void obj_select_relocation_section(void);

/* The address of a local label (its offset in the code section). */
uint32_t obj_label_address(uint32_t label);

const InstrFormatEntry& obj_current_entry(void);
void obj_emit_code(void);
void obj_emit_word(uint32_t value);
void obj_emit_pseudo_op(void);
void obj_emit_control(void);

/* PC-relative fields: (distance >> scale) & mask from the location's base. */
uint32_t obj_label_disp(int32_t scale, uint32_t label, uint32_t mask);
uint32_t obj_symbol_disp(int32_t scale, const void* function, uint32_t mask);

/* Encoders of the pool loads, the 20-bit immediate and the call through
 * the TBR table; a literal missing from the pool, a distance out of reach or
 * an operand of the wrong kind ends the compilation with an internal error
 * that names it. */
uint32_t obj_imm_pool_load(int32_t imm, uint32_t word);
uint32_t obj_imm20_operand_bits(void);
uint32_t obj_literal_load_word(void);
uint32_t obj_emit_tbr_call(void);

/* Before the object's places are reserved: the code sizes that the refiner
 * settled go into the parameter record's section list, and from there into
 * the sizing registry. */
void obj_preset_code_sizes(void);

/* The DSP encoder: encodes the current DSP instruction into the pending DSP
 * word (written at once outside a parallel group); writes the pending word. */
void obj_emit_dsp(void);
void obj_flush_dsp(void);
void obj_reset_dsp(void);

/* Clears the emitter's state at the start of a unit's object output. */
void obj_reset_emitter(void);

#endif
