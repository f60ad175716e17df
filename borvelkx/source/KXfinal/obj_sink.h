/*
 * The object byte sink and the listing's code columns.  Every byte of code and
 * data that goes into a section of the object passes through
 * orv_obj_put_bytes, which keeps the section's location counter and the list
 * of section pieces (runs of bytes put into one section without a change of
 * section in between).  The listing's object-code column is a stack of rows
 * of ten characters (five bytes); a relocatable placeholder is written in
 * angle brackets.  Also the small text writers of the assembly source and the
 * listing, and the reference marks of static data and global registers.
 */
#ifndef BORVELKX_KXFINAL_OBJ_SINK_H
#define BORVELKX_KXFINAL_OBJ_SINK_H

#include <cstdint>
#include <string>


struct SectionPiece {
    std::string name;   /* empty: the section has no name */
    bool has_name;
    uint32_t start;     /* the section record's write position when the piece began */
    uint32_t length;
    SectionPiece* next;
};

/* Set by the data writer around strings: 2- and 4-byte puts are not converted. */
extern int32_t ObjSink_Raw;

void ObjSink_Reset(void);
SectionPiece* ObjSink_FirstPiece(void);
/* Bytes already written into a section's place of the object (its write position). */
uint32_t ObjSink_WritePosition(const char* name);

void orv_obj_put_bytes(const void* bytes, int32_t n);
void orv_obj_put_zero_units(int32_t unit_code, int32_t count);
/* The zeros of a reserved area (.RES): a GBR section of reserved areas
 * alone becomes one without contents, as the assembler makes it. */
void orv_obj_put_reserved_units(int32_t unit_code, int32_t count);
int32_t orv_obj_put_byte(uint8_t value);
int32_t orv_obj_put_word(uint16_t value);
int32_t orv_obj_put_long(uint32_t value);

/* Listing columns: the object-code column is the listing's code-piece queue
 * (final_io.h), one ten-character row per piece. */
void orv_list_code_value(uint64_t value, int32_t n, int32_t bracketed);
void orv_list_code_byte(int32_t value, int32_t bracketed);
void orv_list_code_word(int32_t value, int32_t bracketed);
void orv_list_code_long(int32_t value, int32_t bracketed);
/* The address column; suppressed for the current listing line while the flag is set. */
extern int32_t ListSuppressAddress;
void orv_list_location(uint32_t location);
void orv_list_marker(const char* text, int32_t n);
void orv_hex_digits(uint64_t value, int32_t n, char* buffer);

/* ".B", ".W" or ".L" for index 0, 1, 2 into a field of a stream (the other
 * text writers are those of final_text.h). */
void orv_put_size_suffix(int16_t stream, int32_t index, int16_t field);

/* Marks. */
extern uint32_t GlobalRegisterSet[2];
void orv_mark_global_register(int32_t number);

#endif
