/*
 * The initial values of the unit's static data, item by item: scalars as
 * .DATA.B/.W/.L lines of up to 212 items (or object bytes in the target's
 * byte order), strings as .SDATA runs of printable characters and .DATA.B runs
 * of the others, zero fills as .DATAB.B, and address constants as symbol or
 * label expressions (or 4 zero bytes with their relocation).  Each item also
 * keeps the location counter exact in every pass: the layout pass only counts.
 */
#include "KXfinal/orv_data.h"
#include "KXfinal/orv_section_kind.h"

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "Dict/init_data.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/obj_records.h"
#include "KXfinal/obj_sink.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/final_text.h"
#include "cmn/cominf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Carries each initial value from its record to the output through state that the functions below
// share. orv_write_data_items sets the current size, attribute, unit and narrowing, then calls the
// writer for the item's type. Scalars, strings and zero fills put their text out directly, while
// address items leave theirs in directive and item. orv_flush_data_item must follow each item: it
// writes what was left, completes the relocations and copies cur_size and cur_attr to last_size
// and last_attr. Those two decide whether the next item may join the open line.
DataWriterState DataW;

namespace {

// SDATA_CHARS counts characters as written between the quotes, so a doubled quote takes two of
// them.
enum { LINE_ITEMS = 212, SDATA_CHARS = 230, STAGE_BYTES = 33000 };
// Apart from R_KX_DIR32 these codes form a postfix expression: operands are pushed first,
// operators work on what was pushed, and a store code ends the sequence.
enum { R_KX_DIR32 = 1, RELOC_PUSH = 0x80, RELOC_SECTION_SIZE = 0x88, RELOC_ADD = 0x82, RELOC_SHIFT_LEFT = 0x86,
       RELOC_SHIFT_RIGHT = 0x87, RELOC_LOW16 = 0x8A, RELOC_LOW8 = 0x8C, RELOC_SECTION_START = 0x8D,
       RELOC_STORE32 = 0x41, RELOC_STORE16 = 0x61, RELOC_STORE8 = 0x62 };

// Without a KX_Cominf record the target counts as big-endian.
bool big_endian() { return !(KX_Cominf && KX_Cominf->endian); }

void put(const char* text, int16_t field) { FinalIo_PutText(orv_data_stream(), text, field); }

std::string hex_text(uint32_t value, int32_t unit) { return Hex_Text(value, unit == 1 ? 2 : unit == 2 ? 4 : 8); }

const char* directive_of(int32_t unit) { return unit == 1 ? ".DATA.B" : unit == 2 ? ".DATA.W" : ".DATA.L"; }

/* One unit of data to the object: the sink takes the host value and writes
 * it in the target's byte order. */
void put_object_unit(uint32_t value, int32_t unit)
{
    uint8_t b[4];
    if (unit == 2) {
        // The value is narrowed before the copy: taking the first two bytes of the 32-bit value
        // would pick its high half on a big-endian host.
        const uint16_t h = (uint16_t)value;
        std::memcpy(b, &h, 2);
    } else if (unit == 1) {
        b[0] = (uint8_t)value;
    } else {
        std::memcpy(b, &value, 4);
    }
    orv_obj_put_bytes(b, unit);
}

/* An address item starts a line of its own size and kind; the listing shows
 * its code value (marked when a relocation completes it). */
void open_address_item(uint32_t value, int32_t unit, int32_t marked)
{
    // last_size and last_attr stay unchanged here, so orv_flush_data_item still sees the change of
    // size or kind and keeps the directive for the new line.
    if (DataW.cur_size != DataW.last_size || DataW.cur_attr != DataW.last_attr)
        orv_data_end_line();
    if (Final_ObjectListing()) {
        if (DataW.item_count == 0)
            orv_list_location(Sec_CurrentLocation());
        orv_list_code_value(value, unit, marked);
    }
    orv_set_data_directive(unit);
}

/* One unit of a scalar into the open line. */
void put_scalar_unit(uint32_t value, int32_t unit)
{
    // A full line is closed before the item is added, so the location listed below is that of the
    // new line's first item.
    if (DataW.item_count >= LINE_ITEMS)
        orv_data_end_line();
    if (Final_ObjectListing() && DataW.item_count == 0)
        orv_list_location(Sec_CurrentLocation());
    if (Final_ObjectListing())
        orv_list_code_value(value, unit, 0);
    const std::string item = hex_text(value, unit);
    if (DataW.item_count == 0) {
        put(directive_of(unit), FIELD_INSTRUCTION);
        put(item.c_str(), FIELD_OPERAND);
    } else {
        put(("," + item).c_str(), FIELD_OPERAND);
    }
    ++DataW.item_count;
}

/* The staged bytes of a string run and their text. */
struct StringRun {
    // Holds either the characters for .SDATA, with quotes already doubled, or the comma-separated
    // items for .DATA.B, but not a mixture: a run is written out before the other form begins.
    std::string text;
    std::vector<uint8_t> staged;
    // Stays 0 in a printable run. In a hex run it decides both whether a comma is due and when the
    // line is full.
    int32_t hex_items = 0;
};

void hand_over(StringRun& run)
{
    if (orv_data_object_output() && !run.staged.empty()) {
        // String bytes have no byte order to convert, so the sink must pass them on as they stand.
        // The flag is cleared right after, because scalar units rely on the sink's conversion.
        ObjSink_Raw = 1;
        orv_obj_put_bytes(run.staged.data(), (int32_t)run.staged.size());
        ObjSink_Raw = 0;
    }
    run.staged.clear();
}

void write_sdata(StringRun& run)
{
    if (orv_data_text_wanted()) {
        if (Final_ObjectListing())
            orv_list_location(Sec_CurrentLocation());
        put(".SDATA", FIELD_INSTRUCTION);
        put(("\"" + run.text + "\"").c_str(), FIELD_OPERAND);
        orv_data_end_line();
    }
    // The bytes follow the text, so that the location listed above is still where the run starts
    // when object output is on.
    hand_over(run);
    run.text.clear();
}

void write_hex_run(StringRun& run)
{
    if (orv_data_text_wanted()) {
        if (Final_ObjectListing())
            orv_list_location(Sec_CurrentLocation());
        put(".DATA.B", FIELD_INSTRUCTION);
        put(run.text.c_str(), FIELD_OPERAND);
        orv_data_end_line();
    }
    hand_over(run);
    run.text.clear();
    run.hex_items = 0;
}

/* Address constants: the item text in text output, 4 (or unit) bytes with
 * their relocation in the object. */
void put_address(const std::string& name, int32_t offset, int32_t kind)
{
    // kind selects what the name stands for: 0 the symbol itself, 1 the start of a section, 2 its
    // end (start plus size), 3 its size.
    const int32_t unit = DataW.unit_size;
    if (Sec.sizing_pass) {
        orv_data_advance((uint32_t)unit);
        return;
    }
    if (orv_data_text_wanted()) {
        open_address_item(0, unit, 1);
        DataW.item = orv_format_init_value(name, offset, kind, 0, false);
    }
    if (orv_data_object_output()) {
        // Only a whole 4-byte address of a plain symbol fits the single direct relocation. An
        // uncast address has narrowing 7 and comes this way; a narrower unit, a narrowing of 1 to
        // 4 or a section operator needs the expression form.
        if (unit == 4 && DataW.narrowing != 1 && DataW.narrowing != 2 && DataW.narrowing != 3 &&
            DataW.narrowing != 4 && kind == 0) {
            ObjRec_QueueRelocation(name.c_str(), offset, R_KX_DIR32, 0, -1);
        } else {
            /* a relocation expression: the base, the cut, the store */
            if (kind == 0) {
                ObjRec_QueueRelocation(name.c_str(), offset, RELOC_PUSH, 1, -1);
            } else {
                // For section operators the offset is not part of the first entry but is added
                // afterwards. Kind 2 with offset 4 gives start, size, add, push 4, add. Kind 0
                // carries its offset in the push itself.
                ObjRec_QueueRelocation(name.c_str(), 0, kind == 3 ? RELOC_SECTION_SIZE : RELOC_SECTION_START, 1, -1);
                if (kind == 2) {
                    ObjRec_QueueRelocation(name.c_str(), 0, RELOC_SECTION_SIZE, 1, -1);
                    ObjRec_QueueRelocation(nullptr, 0, RELOC_ADD, 1, -1);
                }
                if (offset != 0) {
                    ObjRec_QueueRelocation(nullptr, offset, RELOC_PUSH, 1, -1);
                    ObjRec_QueueRelocation(nullptr, 0, RELOC_ADD, 1, -1);
                }
            }
            const int32_t n = DataW.narrowing;
            // The counterpart of the <<H'18>>H'18 and <<H'10>>H'10 that orv_format_init_value
            // writes: by is 24 or 16, and each shift finds its count pushed just before it. The
            // two functions must cut alike, or text and object output would differ.
            auto shift_pair = [](int32_t by) {
                ObjRec_QueueRelocation(nullptr, by, RELOC_PUSH, 1, -1);
                ObjRec_QueueRelocation(nullptr, 0, RELOC_SHIFT_LEFT, 1, -1);
                ObjRec_QueueRelocation(nullptr, by, RELOC_PUSH, 1, -1);
                ObjRec_QueueRelocation(nullptr, 0, RELOC_SHIFT_RIGHT, 1, -1);
            };
            // A 1-byte unit keeps the low byte whatever the narrowing is, just as the text form
            // tests the unit first.
            if (unit == 1) {
                ObjRec_QueueRelocation(nullptr, 0, RELOC_LOW8, 1, -1);
            } else if (unit == 2) {
                if (n == 1) {
                    shift_pair(24);
                    ObjRec_QueueRelocation(nullptr, 0, RELOC_LOW16, 1, -1);
                } else {
                    ObjRec_QueueRelocation(nullptr, 0, n == 2 ? RELOC_LOW8 : RELOC_LOW16, 1, -1);
                }
            } else if (n == 1 || n == 3) {
                shift_pair(n == 1 ? 24 : 16);
            } else if (n == 2 || n == 4) {
                ObjRec_QueueRelocation(nullptr, 0, n == 2 ? RELOC_LOW8 : RELOC_LOW16, 1, -1);
            }
            // The store ends the expression: the entries before it pass 1 as the fourth argument,
            // and this one passes 0, as the single direct relocation does.
            ObjRec_QueueRelocation(nullptr, 0, unit == 1 ? RELOC_STORE8 : unit == 2 ? RELOC_STORE16 : RELOC_STORE32, 0,
                                   -1);
        }
        // The first argument is the unit size less one, so the zero placeholder is as wide as the
        // store that fills it.
        orv_obj_put_zero_units(unit == 1 ? 0 : unit == 2 ? 1 : 3, 1);
    } else {
        orv_data_advance((uint32_t)unit);
    }
}

/* The address of a symbol fixed by `#pragma address`: a number, with no
 * relocation, cut like any other address item. */
void put_fixed_address(uint32_t address, int32_t offset)
{
    const int32_t unit = DataW.unit_size;
    if (Sec.sizing_pass) {
        orv_data_advance((uint32_t)unit);
        return;
    }
    // The number is read back from its own text, past the two characters of H', so the listing,
    // the assembly text and the object share one cut. Address H'FFFF8012 with offset 4 in a 1-byte
    // unit gives H'16 in all three.
    const std::string text = orv_format_init_value(std::string(), offset, 0, address, true);
    const uint32_t value = (uint32_t)std::strtoul(text.c_str() + 2, nullptr, 16);
    if (orv_data_text_wanted()) {
        open_address_item(value, unit, 0);
        DataW.item = text;
    }
    if (orv_data_object_output()) {
        put_object_unit(value, unit);
    } else {
        orv_data_advance((uint32_t)unit);
    }
}

void write_symbol_address(DictSymbol* s, int32_t offset)
{
    uint32_t fixed = 0;
    // Tested before the symbol's class, since a fixed address needs neither a label nor a
    // relocation, even for a static.
    if (orv_fixed_address(s, &fixed)) {
        put_fixed_address(fixed, offset);
        return;
    }
    const int32_t kind = Sym_Kind(s);
    const int32_t cls = Sym_Class(s);
    if (cls == CLASS_STATIC && kind != KIND_FUNCTION && kind != KIND_ENTRY) {
        /* a static has its label; the address names the static itself, as
         * the assembly source does, since the object defines no symbol for
         * the label */
        int32_t label = orv_find_data_label(s, 0);
        // The lookup comes first so that a static keeps one label number however many items refer
        // to it.
        if (label < 0)
            label = orv_new_data_label(s, 0);
        if (Sec.sizing_pass)
            put_address("L" + std::to_string(label), offset, 0);
        else
            put_address(orv_var_name(s), offset, 0);
        return;
    }
    const std::string name = orv_var_name(s);
    if (cls == CLASS_EXTERN_DECL) {
        for (const char* prefix : {"_#top", "_#end", "_#siz"})
            if (name.compare(0, 5, prefix) == 0) {
                // The operator is noted under its full name, but the address uses only the section
                // name after the five-character prefix: _#endD becomes section D with kind 2.
                Sec_NoteAddressOperator(name.c_str());
                put_address(name.substr(5), offset, prefix[2] == 't' ? 1 : prefix[2] == 'e' ? 2 : 3);
                return;
            }
    }
    put_address(name, offset, 0);
}

} // namespace

void orv_set_data_directive(int32_t size) { DataW.directive = directive_of(size); }

// Builds the operand text without regard to unit or narrowing. Kind 2 on section D with offset 8
// gives ((STARTOF D)+(SIZEOF D)+8), and a symbol _x with offset -4 gives (_x-4). The outer pair
// keeps a sum together when the caller applies an operator to it, and is left out when
// no_parentheses is set or there is only one term.
std::string orv_format_address_expr(const std::string& name, int32_t offset, int32_t kind, bool no_parentheses)
{
    std::string e;
    switch (kind) {
    case 0: e = name; break;
    /* the assembler ends an operand at a blank outside parentheses, so each
     * section function stands in parentheses of its own, as in the pools */
    case 1: e = "(STARTOF " + name + ")"; break;
    case 2: e = "(STARTOF " + name + ")+(SIZEOF " + name + ")"; break;
    case 3: e = "(SIZEOF " + name + ")"; break;
    default: LOGICAL_ERROR(1, "invalid section operator class");
    }
    if (offset != 0) {
        // The longest result is a sign, ten digits and the terminator, 12 bytes.
        char b[16];
        std::snprintf(b, sizeof b, "%+d", offset);
        e += b;
    }
    if (!no_parentheses && (kind == 2 || offset != 0))
        e = "(" + e + ")";
    return e;
}

// Reads the unit and the narrowing from DataW, so both must be set for the current item before the
// call. A narrowing of 1 means a sign-extended byte, 2 a zero-extended byte, 3 a sign-extended
// halfword and 4 a zero-extended halfword.
std::string orv_format_init_value(const std::string& name, int32_t offset, int32_t kind, uint32_t constant,
                                  bool is_constant)
{
    const int32_t unit = DataW.unit_size;
    const int32_t n = DataW.narrowing;
    // Unsigned arithmetic lets a negative offset wrap to the right sum: H'1000 with offset -4
    // gives H'FFC.
    const uint32_t v = constant + (uint32_t)offset;
    if (is_constant) {
        // For a 4-byte unit, v = H'00018080 becomes H'FFFFFF80 with narrowing 1, H'80 with 2,
        // H'FFFF8080 with 3 and H'8080 with 4.
        uint32_t x;
        if (unit == 1)
            x = v & 0xFF;
        else if (n == 1)
            x = (uint32_t)(int32_t)(int8_t)(v & 0xFF);
        else if (n == 2)
            x = v & 0xFF;
        else if (n == 3 && unit == 4)
            x = (uint32_t)(int32_t)(int16_t)(v & 0xFFFF);
        else if (unit == 2 || n == 4)
            x = v & 0xFFFF;
        else
            x = v;
        return hex_text(x, unit);
    }
    // The outer parentheses are needed even for kind 2: (STARTOF D)+(SIZEOF D) alone already
    // begins with a parenthesis, so the test below would leave it as it is and LOW would take only
    // the first term.
    const std::string expr = orv_format_address_expr(name, offset, kind, false);
    /* the assembler ends an operand at a blank outside parentheses, so LOW
     * and LWORD take their operand in parentheses, which a plain name lacks */
    const std::string operand = expr.compare(0, 1, "(") == 0 ? expr : "(" + expr + ")";
    const std::string low = "LOW" + operand;
    const std::string lword = "LWORD" + operand;
    if (unit == 1)
        return low;
    if (unit == 2) {
        if (n == 1)
            return "LWORD(" + expr + "<<H'18>>H'18)";
        if (n == 2)
            return low;
        return lword;
    }
    switch (n) {
    case 1: return expr + "<<H'18>>H'18";
    case 2: return low;
    case 3: return expr + "<<H'10>>H'10";
    case 4: return lword;
    default: return orv_format_address_expr(name, offset, kind, true);
    }
}

void orv_flush_data_item(void)
{
    if (Sec.sizing_pass)
        return;
    if (orv_data_object_output()) {
        // The item's bytes have been placed by now, so its queued relocations can be completed.
        // Without a listing the text is dropped, but the last size and attribute are still
        // recorded.
        ObjRec_FlushRelocations();
        if (!Final_ObjectListing()) {
            DataW.directive.clear();
            DataW.item.clear();
            DataW.last_size = DataW.cur_size;
            DataW.last_attr = DataW.cur_attr;
            return;
        }
    }
    int32_t units = 0;
    if (DataW.directive.compare(0, 6, ".DATA.") == 0) {
        units = 1;
        // Packing writes wider units as bytes: the directive turns into .DATA.B, and one long
        // counts as four items towards the line limit.
        if (DataW.packing != 0) {
            const char letter = DataW.directive.back();
            units = letter == 'W' ? 2 : letter == 'L' ? 4 : 1;
            DataW.directive.back() = 'B';
        }
    }
    // An item of the same size and attribute joins the open line: its directive is dropped and a
    // comma takes its place. Scalars and strings arrive here with no item text, so nothing is
    // added for them.
    if (DataW.cur_size == DataW.last_size && DataW.cur_attr == DataW.last_attr) {
        if (DataW.item_count > 0 && units > 0 && !DataW.item.empty()) {
            DataW.directive.clear();
            put(",", FIELD_OPERAND);
        }
    } else {
        orv_data_end_line();
    }
    if (!DataW.directive.empty())
        put(DataW.directive.c_str(), FIELD_INSTRUCTION);
    if (!DataW.item.empty()) {
        // Only a number can be split into bytes; a symbol or label expression is written whole.
        // H'12345678 becomes H'12,H'34,H'56,H'78 on a big-endian target and the reverse on a
        // little-endian one.
        if (DataW.packing != 0 && (units == 2 || units == 4) && DataW.item.compare(0, 2, "H'") == 0) {
            const uint32_t value = (uint32_t)std::strtoul(DataW.item.c_str() + 2, nullptr, 16);
            std::string text;
            for (int32_t i = 0; i < units; ++i) {
                const int32_t byte = big_endian() ? units - 1 - i : i;
                text += (i ? "," : "") + hex_text((value >> (8 * byte)) & 0xFF, 1);
            }
            put(text.c_str(), FIELD_OPERAND);
        } else {
            put(DataW.item.c_str(), FIELD_OPERAND);
        }
        DataW.item_count += units;
    }
    // The test is not for equality, because a packed item adds up to four at once and can step
    // over the limit.
    if (DataW.item_count >= LINE_ITEMS)
        orv_data_end_line();
    DataW.last_size = DataW.cur_size;
    DataW.last_attr = DataW.cur_attr;
    DataW.item.clear();
    DataW.directive.clear();
}

// value holds the number least significant byte first, whatever the host or the target. The result
// is the number of bytes the item occupies, the same in the layout pass as in the writing passes.
int32_t orv_write_scalar(const uint8_t* value, int32_t size)
{
    if (Sec.sizing_pass) {
        orv_data_advance((uint32_t)size);
        return size;
    }
    // An 8-byte value is written as two longs, and packing reduces any size to single bytes.
    const int32_t unit = DataW.packing != 0 ? 1 : size == 8 ? 4 : size;
    if (orv_data_text_wanted() && (DataW.cur_size != DataW.last_size || DataW.cur_attr != DataW.last_attr)) {
        orv_data_end_line();
        // Recorded before the units are written: otherwise orv_flush_data_item would still see a
        // change and close the line that this scalar has just opened.
        DataW.last_size = DataW.cur_size;
        DataW.last_attr = DataW.cur_attr;
    }
    const int32_t count = size / unit;
    // For H'1122334455667788 in two longs, a big-endian target starts with index 1 and writes
    // H'11223344, then H'55667788; a little-endian target writes them the other way round.
    for (int32_t i = 0; i < count; ++i) {
        /* units in target order: the most significant first on big-endian targets */
        const int32_t index = big_endian() ? count - 1 - i : i;
        uint32_t v = 0;
        for (int32_t k = 0; k < unit; ++k)
            v |= (uint32_t)value[index * unit + k] << (8 * k);
        // Text goes first because the listing reads the current location, which the object write
        // or the advance then moves.
        if (orv_data_text_wanted())
            put_scalar_unit(v, unit);
        if (orv_data_object_output()) {
            put_object_unit(v, unit);
        } else {
            orv_data_advance((uint32_t)unit);
        }
    }
    // The units are already in the line; item text left here would be written again by the flush.
    DataW.item.clear();
    return size;
}

int32_t orv_write_byte_string(const uint8_t* bytes, int32_t length)
{
    if (Sec.sizing_pass) {
        orv_data_advance((uint32_t)length);
        return length;
    }
    // A string starts on a line of its own, whatever scalar line was open. An empty string writes
    // nothing and leaves the open line alone.
    if (length > 0 && orv_data_text_wanted())
        orv_data_end_line();
    StringRun run;
    bool hex = false;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t c = bytes[i];
        // The tilde (H'7E), control characters and bytes from H'80 up count as not printable and
        // go out as hex items.
        const bool printable = c >= 0x20 && c <= 0x7D;
        if (!printable) {
            // The change to hex closes the .SDATA run, if there is one: the bytes A, B, H'0A give
            // .SDATA "AB" and then .DATA.B H'0A. A string that begins with a hex byte has no run
            // to close.
            if (!hex && (!run.text.empty() || !run.staged.empty()))
                write_sdata(run);
            hex = true;
            if (run.hex_items >= LINE_ITEMS)
                write_hex_run(run);
            run.text += (run.hex_items ? "," : "") + hex_text(c, 1);
            ++run.hex_items;
        } else {
            if (hex)
                write_hex_run(run);
            hex = false;
            const int32_t chars = (int32_t)run.text.size();
            // A quote takes two characters, so at 229 it already needs a new line; this keeps the
            // text within 230 and never splits a doubled quote.
            if (chars >= SDATA_CHARS || (chars >= SDATA_CHARS - 1 && c == '"'))
                write_sdata(run);
            run.text += c == '"' ? "\"\"" : std::string(1, (char)c);
        }
        // With object output the bytes wait in the run, and the location moves only when they are
        // handed over after their line. Otherwise the counter is advanced byte by byte here.
        if (orv_data_object_output()) {
            run.staged.push_back(c);
            if ((int32_t)run.staged.size() >= STAGE_BYTES)
                hand_over(run);
        } else {
            orv_data_advance(1);
        }
    }
    if (hex)
        write_hex_run(run);
    else if (!run.text.empty() || !run.staged.empty())
        write_sdata(run);
    return length;
}

int32_t orv_write_zero_fill(uint32_t count)
{
    // A gap of no bytes must not produce a directive or end the open line.
    if (count == 0)
        return 0;
    if (Sec.sizing_pass) {
        orv_data_advance(count);
        return (int32_t)count;
    }
    if (orv_data_text_wanted()) {
        orv_data_end_line();
        if (Final_ObjectListing()) {
            orv_list_location(Sec_CurrentLocation());
            orv_list_code_value(0, 1, 0);
        }
        put(".DATAB.B", FIELD_INSTRUCTION);
        // The operand is the repeat count and then the value, so 16 zero bytes read .DATAB.B 16,0.
        put((std::to_string(count) + ",0").c_str(), FIELD_OPERAND);
        orv_data_end_line();
    }
    if (orv_data_object_output())
        orv_obj_put_zero_units(0, (int32_t)count);
    else
        orv_data_advance(count);
    return (int32_t)count;
}

int32_t orv_literal_label(InitRecord* record)
{
    // Looked up before one is made, so a literal referenced from several items, or before its own
    // data is written, has a single label.
    int32_t label = orv_find_data_label(record, 0);
    if (label < 0)
        label = orv_new_data_label(record, 0);
    return label;
}

int32_t orv_write_data_items(InitRecord* record)
{
    int32_t total = 0;
    for (InitItem* item = record->first; item; item = item->next) {
        const uint16_t type = item->core_type;
        DataW.cur_size = InitData_CoreTypeSize(type);
        DataW.cur_attr = InitData_CoreTypeAttr(type);
        DataW.address_kind = DataW.cur_attr;
        DataW.unit_size = DataW.cur_size;
        int32_t size = 0;
        switch (type & 0xFF) {
        case INIT_CORE_ADDRESS: {
            // With this flag the address is stored through a cast: data_type gives the width of
            // the stored unit and cast_type the narrowing applied to the address. Without it, the
            // attribute 7 matches none of the narrowings 1 to 4, so the full 4 bytes are kept.
            if (item->flags & 1) {
                DataW.cur_size = DataW.unit_size = InitData_CoreTypeSize(item->data_type);
                DataW.cur_attr = InitData_CoreTypeAttr(item->data_type);
                DataW.address_kind = InitData_CoreTypeAttr(item->cast_type);
            } else {
                DataW.cur_attr = DataW.address_kind = 7;
                DataW.cur_size = DataW.unit_size = 4;
            }
            DataW.narrowing = DataW.address_kind;
            const SymtDictEntry* target = item->referenced_entry;
            if (target && target->kind == SYMT_KIND_SYMBOL && target->entry) {
                write_symbol_address(static_cast<DictSymbol*>(target->entry), item->offset);
            } else if (target && target->kind == SYMT_KIND_CONSTANT && target->entry) {
                put_address("L" + std::to_string(orv_constant_label(static_cast<const Csym*>(target->entry), true)),
                            item->offset, 0);
            } else if (item->referenced) {
                put_address("L" + std::to_string(orv_literal_label(item->referenced)), item->offset, 0);
            } else {
                LOGICAL_ERROR(1, "the information on the reference target is unknown");
            }
            size = DataW.unit_size;
            break;
        }
        case INIT_CORE_STRING & 0xFF:
            size = orv_write_byte_string(item->bytes, item->length);
            break;
        case INIT_CORE_GAP & 0xFF:
            size = orv_write_zero_fill(item->value[0]);
            break;
        default: {
            // A width given in the item overrides the size of its type; only 1, 2, 4 and 8 can be
            // written.
            const int32_t n = item->width ? item->width : DataW.cur_size;
            if (n != 1 && n != 2 && n != 4 && n != 8)
                LogicalErrorf(__FILE__, __LINE__, 1, "the type (%02X) is invalid", type);
            uint8_t bytes[8];
            // value[0] is the low word and value[1] the high one. Shifting them out gives the
            // least-significant-first order that orv_write_scalar expects, independent of the
            // host's byte order.
            for (int32_t k = 0; k < 8; ++k)
                bytes[k] = (uint8_t)(item->value[k / 4] >> (8 * (k % 4)));
            size = orv_write_scalar(bytes, n);
            break;
        }
        }
        orv_flush_data_item();
        total += size;
    }
    // The last line is closed here, so that whatever is written next cannot join it; the layout
    // pass has written no text to close.
    if (!Sec.sizing_pass)
        orv_data_end_line();
    return total;
}
