/*
 * Literal pools in the assembly source.  The refiner has placed every pool
 * (a PS_LITDATA record with its 2-byte and 4-byte literal tables) within
 * reach of the loads that use it; here a load finds its literal in the pool
 * ahead and is written as the pool label plus the literal's offset, and the
 * pool itself becomes .DATA.W and .DATA.L lines: the word literals first,
 * then the long ones on a 4-byte boundary.  A literal that the current pool
 * does not hold is looked for in the later pools, whose label the load then
 * names.
 */
#include "KXfinal/orv_asm.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/orv_section_kind.h"

#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_text.h"
#include "KXfinal/insn_table.h"
#include "KXfinal/obj_pool.h"
#include "KXfinal/orv_data.h"
#include "KXfinal/label_table.h"
#include "KXrefine/refine.h"
#include "Option/kx_option.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// One generated label for a place in the program: the label-table entry of its symbol plus an
// offset. Records are found by entry and offset, not by the symbol pointer.
struct SymbolLabel {
    const DictSymbol* symbol;
    const LabelTableEntry* entry;
    int32_t label;
    int32_t offset;
    int32_t offset_high;
};
std::vector<SymbolLabel> symbol_labels;
// An index into symbol_labels, set by the last successful find or by the last new label, and read
// by orv_static_label_current.
size_t current_static_label;
/* The first label of each entry and offset, so that an initializer of many
 * addresses finds its labels without a walk over all of them. */
struct LabelKeyHash {
    size_t operator()(const std::pair<const void*, int32_t>& k) const
    {
        return std::hash<const void*>()(k.first) * 31u + std::hash<int32_t>()(k.second);
    }
};
// The value is an index and not a pointer, so it stays valid when symbol_labels grows and moves
// its elements.
std::unordered_map<std::pair<const void*, int32_t>, size_t, LabelKeyHash> first_symbol_label;

void put(const std::string& text, int16_t field) { FinalIo_PutText(Final.current_stream, text.c_str(), field); }
void end_line() { FinalIo_NewLine(Final.current_stream); }

std::string hex4(uint32_t v) { return Hex_Text(v, 4); }
std::string hex8(uint32_t v) { return Hex_Text(v, 8); }

// The number of units in a table, with 0 for a missing one. It gives the length of the word part,
// from which the start of the long literals is computed.
int32_t units(const RfLitTable* t) { return t ? (int32_t)t->size : 0; }
bool empty(const RfLitTable* t) { return !t || !t->head; }

bool is_constant_entry(const LabelTableEntry* e)
{
    // The test relies on the order of the enumeration: the kinds of constant pools must stay
    // together between these two.
    return e && e->kind >= LT_KIND_INT_POOL && e->kind <= LT_KIND_AGGREGATE_POOL;
}

/* The section-boundary form of an alt_label.  In an operand the assembler
 * ends the field at a blank outside parentheses, so there each section
 * function stands in parentheses of its own; a comment keeps the plain text. */
std::string boundary_name(const char* alt, bool operand)
{
    if (!alt)
        return "";
    // The first five characters choose the form and the rest is the section name. "_#endP" becomes
    // "(STARTOF P)+(SIZEOF P)" in an operand and "STARTOF P+SIZEOF P" in a comment.
    const std::string s(alt);
    const std::string name = s.size() > 5 ? s.substr(5) : "";
    auto fn = [&](const char* f) { return operand ? "(" + std::string(f) + " " + name + ")" : f + std::string(" ") + name; };
    if (s.compare(0, 5, "_#top") == 0)
        return fn("STARTOF");
    if (s.compare(0, 5, "_#end") == 0)
        return fn("STARTOF") + "+" + fn("SIZEOF");
    if (s.compare(0, 5, "_#siz") == 0)
        return fn("SIZEOF");
    // Text without one of the three prefixes is an ordinary name and is kept whole.
    return s;
}

/* The end of the stack section as a pool operand. */
const char* const StackEndOperand = "(STARTOF S)+(SIZEOF S)";

std::string static_name(const DictSymbol* s)
{
    return std::string("__$") + LabelTable_Ident(s) + orv_static_number_suffix(s);
}

/* The name by which a symbol stands in a pool line or a load's comment; a
 * section of the literal pools is named by the label of the constant at the
 * literal's addend. */
std::string pool_name(const void* object, bool comment, uint32_t addend)
{
    const LabelTableEntry* e = LabelTable_LookupSymbol(object);
    /* a function only declared has no label-table entry: it is named as
     * the object's relocation names it */
    if (!e)
        return obj_symbol_relocation_name(object);
    const DictSymbol* s = static_cast<const DictSymbol*>(object);
    switch (e->kind) {
    case LT_KIND_FUNCTION: case LT_KIND_EXTERN_FUNCTION: case LT_KIND_DATA: case LT_KIND_COMMON:
    case LT_KIND_BSS: case LT_KIND_PRIVATE_DATA:
        return e->label ? e->label : "";
    case LT_KIND_STATIC_FUNCTION: case LT_KIND_STATIC_BSS: case LT_KIND_STATIC_DATA: case LT_KIND_PRIVATE_STATIC:
        // The call is made for its effect, not its result: it makes sure that the variable has a
        // label record at offset 0. A comment must not cause that, and a static function does not
        // need it.
        if (!comment && e->kind != LT_KIND_STATIC_FUNCTION)
            orv_symbol_label(s);
        return static_name(s);
    case LT_KIND_EXTERN_DATA: case LT_KIND_LABEL: case LT_KIND_TOC_EXTERN_DATA:
        /* a section named only here is declared at the end of the unit */
        if (!comment && e->alt_label)
            Sec_NoteAddressOperator(e->alt_label);
        return boundary_name(e->alt_label, !comment);
    case LT_KIND_SECTION:
        if (opt_final_is_ddata) {
            // The addend is part of the label here, so equal addends in a section share one label.
            // The load's comment may already create the label, and the pool line then finds the
            // same one.
            const int32_t found = orv_find_static_label(e, (int32_t)addend, 0);
            return orv_label(
                (uint32_t)(found ? orv_static_label_current() : orv_new_static_label(s, (int32_t)addend, 0)));
        }
        return comment ? boundary_name(e->alt_label, false) : orv_label((uint32_t)orv_symbol_label(s));
    case LT_KIND_TOC_SECTION: case LT_KIND_UPPER_SECTION:
        return comment ? boundary_name(e->alt_label, false) : orv_label((uint32_t)orv_symbol_label(s));
    default: LOGICAL_ERROR(1, "the symbol kind in literal data is wrong");
    }
}

/* A symbol fixed by `#pragma address` is written as its address (with the
 * literal's offset) instead of its name. */
bool fixed_address(const RfLiteral* l, uint32_t* address)
{
    // The caller may pass no address to ask just whether the symbol is fixed. A literal without an
    // object is not.
    uint32_t a = 0;
    if (!l->object || !orv_fixed_address(static_cast<const DictSymbol*>(l->object), &a))
        return false;
    if (address)
        *address = a + l->value2;
    return true;
}

/* The value of a constant that a load names by its constant symbol. */
uint32_t constant_value(const void* object) { return Csym_Low(static_cast<const Csym*>(object)); }

// Sets the comment of the load that uses the literal. It is called by a successful lookup, before
// the pool itself is written, and kinds not listed leave the comment alone.
void literal_comment(const RfLiteral* l, bool is_long)
{
    std::string& c = Asm.line.comment;
    switch (l->kind) {
    case RFLIT_INT:
        c = " " + Hex_Text(l->value1, is_long ? 8 : 4);
        break;
    case RFLIT_LABEL: c = " " + orv_label(l->value1); break;
    case RFLIT_SYMBOL: {
        // A constant is shown by its value, because its symbol would tell the reader nothing.
        if (is_constant_entry(LabelTable_LookupSymbol(l->object))) {
            c = " " + hex8(constant_value(l->object));
            break;
        }
        const LabelTableEntry* e = LabelTable_LookupSymbol(l->object);
        uint32_t fixed = 0;
        if (is_long && fixed_address(l, &fixed)) {
            c = " " + hex8(fixed) + (l->value1 != 0 ? "-" + orv_label(l->value1) : std::string());
            break;
        }
        const std::string name = pool_name(l->object, true, l->value2);
        // With this option the name is a label that already includes the addend, so adding value2
        // would count it twice.
        if (e && e->kind == LT_KIND_SECTION && opt_final_is_ddata)
            c = " " + name;
        else if (l->value2 != 0 && l->value1 != 0)
            c = " " + hex8(l->value2) + "+" + name + "-" + orv_label(l->value1);
        else if (l->value2 != 0)
            c = " " + hex8(l->value2) + "+" + name;
        else if (l->value1 != 0)
            c = " " + name + "-" + orv_label(l->value1);
        else
            c = " " + name;
        break;
    }
    case RFLIT_SYMBOL_DIFF:
        // H'FFFFFFFC is -4 in 32 bits, so the text means the distance from the label less 4: for
        // 0x120 and 0x100 that is 0x1C.
        c = " H'FFFFFFFC+" + pool_name(l->object, true, l->value2) + "-" + orv_label(l->value2);
        break;
    case RFLIT_LABEL_DIFF:
        c = " H'FFFFFFFC+" + orv_label(l->value1) + "-" + orv_label(l->value2);
        break;
    case RFLIT_ENTRY: c = " STARTOF S+SIZEOF S"; break;
    case RFLIT_GBR16: case RFLIT_GBR32: {
        const std::string name = pool_name(l->object, true, l->value2) + "-(STARTOF $G0)";
        c = " " + (l->value2 != 0 ? (l->kind == RFLIT_GBR16 ? hex4(l->value2) : hex8(l->value2)) + "+" : "") + name;
        break;
    }
    case RFLIT_G0_16: c = " " + hex4(l->value1) + "-(STARTOF $G0)"; break;
    case RFLIT_ABS32: c = " " + hex8(l->value1) + "-(STARTOF $G0)"; break;
    default: break;
    }
}

// Returns the first literal of the wanted kind that agrees in the fields that matter for this
// kind, or null. It has no side effects; the comment and the offset are left to orv_literal_find.
const RfLiteral* find_in(const RfLitTable* table, uint32_t dataid, uint32_t value, uint32_t addend, const void* symbol)
{
    if (empty(table))
        return nullptr;
    for (const RfLiteral* l = table->head; l; l = l->next) {
        if (l->kind != dataid)
            continue;
        bool same = false;
        switch (dataid) {
        // For these kinds value1 is the whole identity, so the addend and symbol passed in are not
        // looked at.
        case RFLIT_INT: case RFLIT_LABEL: case RFLIT_G0_16: case RFLIT_ABS32: same = l->value1 == value; break;
        case RFLIT_FLOAT: same = l->object == symbol || l->value1 == value; break;
        case RFLIT_DOUBLE: same = l->object == symbol || (l->value1 == value && l->value2 == addend); break;
        case RFLIT_LABEL_DIFF: same = l->value1 == value && l->value2 == addend; break;
        // The end of the stack is a single value, so one literal of this kind serves whoever asks
        // for it.
        case RFLIT_ENTRY: same = true; break;
        default:
            // Symbol literals must agree in object, base and addend, since a difference in one of
            // them means another address.
            same = l->object == symbol && l->value1 == value && l->value2 == addend;
            break;
        }
        if (same)
            return l;
    }
    return nullptr;
}

// Writes one data line and moves the location on by its size. The byte count must match the
// directive, because the alignment at the end of a pool is decided from the location.
void put_data(const char* mnemonic, const std::string& operand, uint32_t bytes)
{
    put(mnemonic, FIELD_INSTRUCTION);
    put(operand, FIELD_OPERAND);
    end_line();
    orv_location() += bytes;
}

std::string word_operand(const RfLiteral* l)
{
    switch (l->kind) {
    case RFLIT_INT: return hex4(l->value1);
    case RFLIT_SYMBOL: {
        const LabelTableEntry* e = LabelTable_LookupSymbol(l->object);
        // A constant is written as its value, cut to the 4 digits of a word literal.
        if (is_constant_entry(e))
            return hex4(constant_value(l->object));
        // An absolute address has no 2-byte form here, so such a symbol is accepted among the long
        // literals alone.
        if (fixed_address(l, nullptr))
            LOGICAL_ERROR(1, "a #pragma address symbol arrived as a 2-byte literal");
        std::string s;
        if (e && e->kind != LT_KIND_SECTION && l->value2 != 0)
            s = hex4(l->value2) + "+";
        return s + pool_name(l->object, false, l->value2);
    }
    case RFLIT_ENTRY:
        // The operand names the stack section S, and these two marks record that it is in use. The
        // long form in write_long sets the same marks.
        Asm.stack_end_used = 1;
        Final.stack_needed = 1;
        return StackEndOperand;
    case RFLIT_GBR16: {
        if (fixed_address(l, nullptr))
            LOGICAL_ERROR(1, "a #pragma address symbol arrived as a 2-byte literal");
        const std::string s = l->value2 != 0 || l->value1 != 0 ? hex4(l->value2) + "+" : "";
        return s + pool_name(l->object, false, l->value2) + "-(STARTOF $G0)";
    }
    case RFLIT_G0_16: return hex4(l->value1) + "-(STARTOF $G0)";
    default: LOGICAL_ERROR(1, "literal data DATAID wrong");
    }
}

// Writes one long literal. A double takes two lines of 4 bytes, the others one, and the location
// advances with each line.
void write_long(const RfLiteral* l)
{
    switch (l->kind) {
    case RFLIT_INT: case RFLIT_FLOAT: put_data(".DATA.L", hex8(l->value1), 4); return;
    case RFLIT_DOUBLE: {
        const Csym* c = static_cast<const Csym*>(l->object);
        // The two halves go out as separate longs, the high one at the lower address.
        put_data(".DATA.L", hex8(c ? Csym_High(c) : l->value2), 4);
        put_data(".DATA.L", hex8(c ? Csym_Low(c) : l->value1), 4);
        return;
    }
    case RFLIT_SYMBOL: {
        const LabelTableEntry* e = LabelTable_LookupSymbol(l->object);
        if (is_constant_entry(e)) {
            put_data(".DATA.L", hex8(constant_value(l->object)), 4);
            return;
        }
        uint32_t fixed = 0;
        // A fixed address already contains value2, so just the PC base is left to subtract.
        if (fixed_address(l, &fixed)) {
            put_data(".DATA.L", hex8(fixed) + (l->value1 != 0 ? "-" + orv_label(l->value1) : std::string()), 4);
            return;
        }
        const std::string name = pool_name(l->object, false, l->value2);
        std::string s;
        if (e && e->kind != LT_KIND_SECTION && l->value2 != 0)
            s = hex8(l->value2) + "+";
        /* a distance from a PC base keeps the offset from its symbol too */
        put_data(".DATA.L", s + name + (l->value1 != 0 ? "-" + orv_label(l->value1) : std::string()), 4);
        return;
    }
    case RFLIT_SYMBOL_DIFF:
        // The distance is measured from a label, and label number 0 means that there is none.
        if (l->value2 == 0)
            LOGICAL_ERROR(1, "literal data LT_FCP wrong");
        put_data(".DATA.L", "H'FFFFFFFC+" + pool_name(l->object, false, l->value2) + "-" + orv_label(l->value2), 4);
        return;
    case RFLIT_LABEL: {
        std::string s = l->value2 ? hex8(l->value2) + "+" : "";
        put_data(".DATA.L", s + orv_label(l->value1), 4);
        return;
    }
    case RFLIT_LABEL_DIFF:
        if (l->value1 == 0 || l->value2 == 0)
            LOGICAL_ERROR(1, "literal data LT_LAP wrong");
        put_data(".DATA.L", "H'FFFFFFFC+" + orv_label(l->value1) + "-" + orv_label(l->value2), 4);
        return;
    case RFLIT_ENTRY:
        Asm.stack_end_used = 1;
        Final.stack_needed = 1;
        put_data(".DATA.L", StackEndOperand, 4);
        return;
    case RFLIT_GBR32: {
        const std::string name = pool_name(l->object, false, l->value2);
        put_data(".DATA.L", name + (l->value2 != 0 ? "+" + hex8(l->value2) : std::string()) + "-(STARTOF $G0)", 4);
        return;
    }
    case RFLIT_ABS32: put_data(".DATA.L", hex8(l->value1) + "-(STARTOF $G0)", 4); return;
    default: LOGICAL_ERROR(1, "literal data DATAID wrong");
    }
}

} // namespace

// Loads a pool's label and tables from its PS_LITDATA record into Asm.current. Asm.home is not
// touched, so a caller can look into another pool and come back.
void orv_make_pool_current(const PseudoCode* record)
{
    Asm.current.label = (uint32_t)record->Args[0];
    Asm.current.words = reinterpret_cast<const RfLitTable*>(record->Args[5]);
    Asm.current.longs = reinterpret_cast<const RfLitTable*>(record->Args[6]);
    // Args[2] packs two flags: bit 0 says that the pool starts 2 bytes off a 4-byte boundary, bit
    // 1 sets the reserved mark. A value of 3 sets both.
    Asm.current.odd_start = (record->Args[2] & 1) ? 1 : 0;
    Asm.current.reserved = (record->Args[2] & 2) ? 1 : 0;
    Asm.current.record = record;
}

// Returns the byte offset of a literal from its pool's label, or -1 if the pool does not hold it.
// Size 1 searches the words and anything else the longs. On success the line's comment is set too.
int32_t orv_literal_find(int32_t size, uint32_t dataid, uint32_t value, uint32_t addend, const void* symbol)
{
    // A pool chosen by the caller holds for one lookup, and it must set switch_mark just before.
    // Without the mark the search returns to the home pool, whatever the last load used.
    if (!Asm.switch_mark)
        Asm.current = Asm.home;
    Asm.switch_mark = 0;
    const RfLitTable* table = size == 1 ? Asm.current.words : Asm.current.longs;
    int32_t base = 0;
    if (size != 1) {
        const int32_t w = units(Asm.current.words);
        // The longs follow the words on a 4-byte boundary. Three words from an aligned start give
        // 6 + 2 = 8; with an odd start they end on the boundary and give 6 + 0.
        // orv_write_literal_pool must pad by the same rule.
        base = 2 * w + ((w + Asm.current.odd_start) * 2) % 4;
    }
    // This test stands after the mark is cleared, so a lookup that fails here does not carry its
    // pool choice over to the next one.
    if (Asm.stream_ended || !Asm.current.record)
        return -1;
    const RfLiteral* l = find_in(table, dataid, value, addend, symbol);
    if (!l)
        return -1;
    literal_comment(l, size != 1);
    // The position counts units within the table: the long at position 2 behind a base of 8 has
    // the offset 8 + 4 * 2 = 16.
    return base + (size == 1 ? 2 : 4) * (int32_t)l->position;
}

// Tries the home pool first and then the later pools in order. Those are searched among their long
// literals whatever size was asked for, so callers use this for size 2.
int32_t orv_literal_find_any(int32_t size, uint32_t dataid, uint32_t value, uint32_t addend, const void* symbol)
{
    const int32_t found = orv_literal_find(size, dataid, value, addend, symbol);
    if (found != -1)
        return found;
    for (int32_t i = Asm.ahead_first; i < Asm.ahead_count; ++i) {
        orv_make_pool_current(Asm.ahead[i]);
        Asm.switch_mark = 1;
        const int32_t offset = orv_literal_find(2, dataid, value, addend, symbol);
        // Asm.current stays on the pool just found, because the offset is counted from that pool's
        // label and the reference has to name it.
        if (offset != -1)
            return offset;
    }
    // After a failed search the last pool tried would still be current, so the home pool is put
    // back.
    Asm.current = Asm.home;
    return -1;
}

// Writes the whole operand of a load from a pool, with the record's address as the target and
// register A as the destination.
void orv_select_literal_load(void)
{
    const PseudoCode& r = Final.record;
    orv_put_pc_relative(r.Addr.AddrLabel, r.Reg1);
    /* the row's mnemonic already says the size the refiner chose */
    Asm.pending_load = 0;
}

int32_t orv_symbol_label(const DictSymbol* symbol)
{
    const LabelTableEntry* e = LabelTable_LookupSymbol(symbol);
    // The first label at offset 0 of the same entry is reused, so repeated references to a symbol
    // share one label; a new one is made if there is none.
    for (const SymbolLabel& s : symbol_labels)
        if (s.entry == e && s.label != -1 && s.offset == 0)
            return s.label;
    return orv_new_static_label(symbol, 0, 0);
}

uint32_t orv_label_address(uint32_t label)
{
    const RfLocation* l = RF_find_location(label);
    // A label without a recorded location gives 0, which a caller cannot tell from a real location
    // 0.
    return l ? l->location : 0;
}

// Writes the pool of the current record: label, words, padding, longs. The order and the padding
// must agree with the offsets that orv_literal_find gives to the loads.
void orv_write_literal_pool(void)
{
    // The first entry is dropped from the pools ahead, so that orv_literal_find_any does not look
    // at it again. This is done for an empty pool as well.
    if (Asm.ahead_first < Asm.ahead_count)
        ++Asm.ahead_first;
    Final.pool_current = 0;
    orv_make_pool_current(&Final.record);
    // Lookups without switch_mark copy home over current, so the new pool has to be entered in
    // both.
    Asm.home = Asm.current;
    const AsmPool& pool = Asm.current;
    if (empty(pool.words) && empty(pool.longs))
        return;
    Text_PutLabelDef(Final.current_stream, (int32_t)pool.label, FIELD_LABEL);
    end_line();
    for (const RfLiteral* l = pool.words ? pool.words->head : nullptr; l; l = l->next)
        put_data(".DATA.W", word_operand(l), 2);
    // An odd count of words, with the odd start counted as one more, ends 2 bytes off the
    // boundary. Without longs to follow, no filler is needed.
    if (!empty(pool.longs) && (units(pool.words) + pool.odd_start) % 2)
        put_data(".RES.W", "1", 2);
    for (const RfLiteral* l = pool.longs ? pool.longs->head : nullptr; l; l = l->next)
        write_long(l);
    // Imm 1 asks for a 4-byte boundary after the pool: a location of 0x1006 leaves 2 and gets one
    // filler word, up to 0x1008.
    if (Final.record.Imm == 1 && orv_location() % 4)
        put_data(".RES.W", "1", 2);
}

/* --- Local-static labels ------------------------------------------------------------- */

void orv_reset_static_labels(void)
{
    // The list and its index are cleared together, since an index entry left behind would point
    // past the end of the list.
    symbol_labels.clear();
    first_symbol_label.clear();
    current_static_label = 0;
}

// Returns 1 and makes the label current if the entry has one at this offset, otherwise 0 with the
// current label unchanged. Read the label with orv_static_label_current before another find or new
// label.
int32_t orv_find_static_label(const void* entry, int32_t offset_low, int32_t)
{
    const auto found = first_symbol_label.find({entry, offset_low});
    if (found == first_symbol_label.end())
        return 0;
    current_static_label = found->second;
    return 1;
}

size_t orv_static_label_count(void) { return symbol_labels.size(); }

// Drops the labels made since the count was taken with orv_static_label_count. The index entries
// go first, while the records that hold their keys still exist.
void orv_truncate_static_labels(size_t count)
{
    for (size_t i = count; i < symbol_labels.size(); ++i) {
        const auto found = first_symbol_label.find({symbol_labels[i].entry, symbol_labels[i].offset});
        // An entry that points to an earlier record with the same key is kept, because that record
        // survives. With records 2 and 7 alike and a count of 5, the key still leads to 2.
        if (found != first_symbol_label.end() && found->second == i)
            first_symbol_label.erase(found);
    }
    if (count < symbol_labels.size())
        symbol_labels.resize(count);
    current_static_label = 0;
}

int32_t orv_static_label_current(void)
{
    // With an empty list the index 0 is out of range and the answer is -1 instead of a label
    // number.
    return current_static_label < symbol_labels.size() ? symbol_labels[current_static_label].label : -1;
}

// Makes a new label without looking for an existing one, so callers that want to share labels
// search first. The new label becomes the current one.
int32_t orv_new_static_label(const DictSymbol* symbol, int32_t offset_low, int32_t offset_high)
{
    const int32_t number = (int32_t)RF_new_label();
    symbol_labels.push_back({symbol, LabelTable_LookupSymbol(symbol), number, offset_low, offset_high});
    current_static_label = symbol_labels.size() - 1;
    // emplace leaves an existing key alone, so the index keeps the first label of a place even if
    // a second one is made for it.
    first_symbol_label.emplace(std::make_pair((const void*)symbol_labels.back().entry, offset_low),
                               current_static_label);
    return number;
}
