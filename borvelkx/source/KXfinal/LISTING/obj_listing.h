/*
 * The object listing of a unit's code: beside the relocatable object, one
 * listing line for every machine instruction, label and literal that the
 * object code emitter writes, with the section marker, the location, the code
 * and the instruction spelled as the assembly source spells it, and the
 * program's source lines merged in before the code they produced.
 *
 * The emitter lists each pseudo-instruction right after it has written it:
 * it calls lis_begin_instruction before its object pass and lis_list_record
 * after it.  The words that the object pass writes for the record are kept on
 * the way to the object, and every listing line takes its code from them in
 * order, so that the listing shows the object's own code and the object
 * pass's stateful work (relocations, literal and label counts) happens once.
 * A record whose listing lines do not use up its object code exactly is an
 * internal error: the two would disagree.
 */
#ifndef BORVELKX_KXFINAL_LISTING_OBJ_LISTING_H
#define BORVELKX_KXFINAL_LISTING_OBJ_LISTING_H

#include <cstdint>
#include <string>
#include <vector>

struct FunctionRecord;

struct ListingState {
    uint32_t location;         /* the listing's own location counter of the code section */
    int32_t move_size_index;   /* 0, or 1 ".W" / 2 ".L" for the next line's MOV */
    int32_t long_item;         /* the item just built is 4 bytes long */
    int32_t whole_value;       /* the item is a data value, not instruction halves */
    int32_t dsp_group;         /* between PS_START_OF_PARA and PS_END_OF_PARA */
    std::string pending_label; /* a label line printed before the next item */
    std::string section;       /* the code section named last in the SCT column */
    const FunctionRecord* function;
    /* the object code of the current record, as the object pass wrote it */
    std::vector<uint8_t> code;
    size_t taken;
    uint32_t code_start;
    int32_t capturing;
};
extern ListingState Lis;

/* Emitter hooks. */
void lis_reset_unit(void);
void lis_begin_instruction(void);
void lis_list_record(void);
/* The NOP that the emitter adds after a delayed branch with an empty slot. */
void lis_list_delay_nop(void);

/* The listing writers of one record. */
void lis_line_dump(void);
void lis_instruction(void);
void lis_operands(void);
void lis_put_line(void);
void lis_literal_pool(void);

/* Pieces shared by the writers. */
/* Takes the next n bytes of the record's object code as a value: instruction
 * halves in the target order (a 32-bit instruction high half first), or, for
 * a data item, one value in the target order. */
uint32_t lis_take_code(int32_t n, bool whole);
/* Bytes of the record's object code not yet listed. */
int32_t lis_code_left(void);
/* Puts the listing location into the OFFSET column. */
void lis_put_location(void);
/* A label line: the location and the text in the LABEL column. */
void lis_label_line(const std::string& text);
/* 2, or 4 for a record that the object writes as 4-byte words. */
int32_t lis_instruction_size(void);

#endif
