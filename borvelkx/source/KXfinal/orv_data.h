/*
 * Static data of a unit: the arrangement of every static-storage object by
 * section kind and alignment class, each object's heading (section, alignment,
 * label line, object symbol), its initial values as directives or object
 * bytes with relocations, and the storage of the objects without initial
 * values.  In object output the same walk runs first as a layout pass that
 * only measures.
 */
#ifndef BORVELKX_KXFINAL_ORV_DATA_H
#define BORVELKX_KXFINAL_ORV_DATA_H

#include <cstdint>
#include <string>

struct Csym;
struct DictSymbol;
struct InitRecord;
struct InitItem;

/* The writer state of the data walk. */
struct DataWriterState {
    int32_t unit_size;       /* bytes an address constant occupies */
    int32_t address_kind;    /* attribute code that cuts an address */
    int32_t cur_size, cur_attr;
    int32_t last_size, last_attr;
    int32_t item_count;      /* items of the open directive line */
    std::string directive;   /* pending directive of an address item */
    std::string item;        /* pending item text */
    int32_t packing;
    int32_t label_pending;
    int32_t narrowing;       /* 1 s8, 2 u8, 3 s16, 4 u16, 5.. 32 bits and wider */
};
extern DataWriterState DataW;

/* Text is wanted: assembly output, or object output with the object listing. */
bool orv_data_text_wanted(void);
bool orv_data_object_output(void);
/* The stream the data lines go to. */
int16_t orv_data_stream(void);
/* Raises the location counter of the current section by n where no byte goes
 * out: in the layout pass the sizing registry's, in assembly output the
 * output registry's. */
void orv_data_advance(uint32_t n);
void orv_data_end_line(void);

/* The section-change operation: makes kind current and writes the .SECTION
 * line (assembly) or selects the object section when the name changes.
 * mode 1 names the section of the current data symbol, mode 2 that of the
 * current constant. */
void orv_select_data_section(int32_t kind, int32_t mode);

/* Labels of the data: internal labels keyed by an owner and an offset. */
int32_t orv_find_data_label(const void* owner, int64_t offset);
int32_t orv_new_data_label(const void* owner, int64_t offset);
void orv_clear_data_labels(void);
/* The label of a constant of the literal pools: the label of its pool's
 * section at its offset, shared with the code's literals that load its
 * address.  Without a label yet: -1 when nothing refers to the constant
 * (it is then not written), else a new one. */
int32_t orv_constant_label(const Csym* constant, bool referenced);
/* Before the unit's instruction stream is let go: the symbols and constants
 * that its address operands name, which final,deleteNoReferData keeps. */
void orv_note_code_references(void);

/* Items (orv_data_write.cpp). */
int32_t orv_write_data_items(InitRecord* record);
int32_t orv_write_scalar(const uint8_t* value, int32_t size);
int32_t orv_write_byte_string(const uint8_t* bytes, int32_t length);
int32_t orv_write_zero_fill(uint32_t count);
void orv_flush_data_item(void);
int32_t orv_literal_label(InitRecord* record);
void orv_set_data_directive(int32_t size);
/* Item text of an address expression (kind 0 symbol, 1 start, 2 end, 3 size
 * of a section) and of one initial value for the current unit and narrowing. */
std::string orv_format_address_expr(const std::string& name, int32_t offset, int32_t kind, bool no_parentheses);
std::string orv_format_init_value(const std::string& name, int32_t offset, int32_t kind, uint32_t constant,
                                  bool is_constant);

/* Placement and headings (orv_data_place.cpp). */
void orv_build_data_tables(void);
void orv_write_all_data(void);
void orv_free_data_tables(void);
/* The assembler name of a variable ("_" or "__$" and the name, "$n" for a
 * numbered static). */
std::string orv_var_name(const DictSymbol* symbol);
/* "$" and the static number of a static declared in a block ("" for any
 * other symbol): block statics of the same name in two functions are two
 * symbols. */
std::string orv_static_number_suffix(const DictSymbol* symbol);
std::string orv_plain_name(const DictSymbol* symbol);
/* A runtime routine that the code generator calls: a function it made itself
 * whose name is already the assembler-level name ("_divls"), taken as it is
 * by every writer. */
bool orv_is_runtime_routine(const DictSymbol* symbol);
/* A builtin that LIL generation expanded into instructions: a name no call
 * or address refers to, imported by no unit and no function of a TBR table. */
bool orv_is_expanded_builtin(const DictSymbol* symbol);

/* Inline assembly and month numbers (orv_data_inline.cpp). */
void Asm_ResetInlineText(void);
/* Copies the inline-assembly block at offset of the side file into the source. */
void Asm_CopyInlineText(long offset);
/* The two digits and a terminator of the month whose name begins text. */
void Date_MonthNumber(char* out, const char* text);

#endif
