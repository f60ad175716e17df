/*
 * The object listing of a literal pool: its label, each 2-byte literal as a
 * .DATA.W line, the fill that puts the 4-byte literals on a 4-byte boundary,
 * and each 4-byte literal as a .DATA.L line, in the order in which the object
 * pass wrote them.  A constant shows its bytes in the code column; a value
 * that the linker fills in (an address, a distance) shows the bracketed
 * zero, or its addend in brackets, and its expression as the operand, so that
 * the pool label and offsets of the loads can be read off the listing.
 */
#include "KXfinal/LISTING/obj_listing.h"

#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/pseudo_code.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/obj_pool.h"
#include "KXfinal/obj_sink.h"
#include "KXfinal/orv_asm.h"
#include "KXfinal/final_text.h"
#include "KXrefine/refine.h"

#include <cstdio>
#include <string>

namespace {

void put(const std::string& text, int16_t field) { FinalIo_PutText(STREAM_LIST, text.c_str(), field); }
void end_line() { FinalIo_NewLine(STREAM_LIST); }

std::string hex4(uint32_t v) { return Hex_Text(v, 4); }
std::string hex8(uint32_t v) { return Hex_Text(v, 8); }

/* The name of a literal's symbol: a section-boundary name as its section
 * expression, any other as the object's relocations name it. */
std::string symbol_text(const void* object)
{
    if (!object)
        LOGICAL_ERROR(1, "symbol in literal data is wrong");
    const std::string name = obj_symbol_relocation_name(object);
    const std::string head = name.substr(0, 5), rest = name.size() > 5 ? name.substr(5) : "";
    if (head == "_#top")
        return "STARTOF " + rest;
    if (head == "_#end")
        return "STARTOF " + rest + "+SIZEOF " + rest;
    if (head == "_#siz")
        return "SIZEOF " + rest;
    return name;
}

bool is_boundary(const void* object)
{
    const std::string name = obj_symbol_relocation_name(object);
    const std::string head = name.substr(0, 5);
    return head == "_#top" || head == "_#end" || head == "_#siz";
}

/* One literal line: the location, the code, the directive and its operand. */
void literal_line(int32_t size, const char* directive, const std::string& operand, bool relocated, uint32_t shown)
{
    lis_put_location();
    const uint32_t bytes = lis_take_code(size, true);
    const uint32_t value = relocated ? shown : bytes;
    if (size == 4)
        orv_list_code_long((int32_t)value, relocated ? 1 : 0);
    else
        orv_list_code_word((int32_t)value, relocated ? 1 : 0);
    put(directive, FIELD_INSTRUCTION);
    put(operand, FIELD_OPERAND);
    Lis.location += (uint32_t)size;
    end_line();
}

void fill_line()
{
    lis_put_location();
    lis_take_code(2, true);
    orv_list_code_long(2, 0);
    put(".RES.W", FIELD_INSTRUCTION);
    put("1", FIELD_OPERAND);
    Lis.location += 2;
    end_line();
}

void list_word(const RfLiteral& l)
{
    switch (l.kind) {
    case RFLIT_INT: literal_line(2, ".DATA.W", hex4(l.value1), false, 0); break;
    case RFLIT_SYMBOL: case RFLIT_GBR16: {
        std::string text;
        if (l.kind == RFLIT_SYMBOL && obj_is_constant_literal(l.object)) {
            literal_line(2, ".DATA.W", hex4(Csym_Low(static_cast<const Csym*>(l.object))), false, 0);
            break;
        }
        if (l.kind == RFLIT_SYMBOL && obj_constant_pool_label(l.object, l.value2, &text)) {
            literal_line(2, ".DATA.W", text, true, 0);
            break;
        }
        if ((!is_boundary(l.object) && l.value2 != 0) || (l.kind == RFLIT_GBR16 && l.value1 != 0))
            text = hex4(l.value2) + "+";
        text += symbol_text(l.object);
        if (l.kind == RFLIT_GBR16)
            text += "-(STARTOF $G0)";
        literal_line(2, ".DATA.W", text, true, 0);
        break;
    }
    case RFLIT_ENTRY: literal_line(2, ".DATA.W", "STARTOF S+SIZEOF S", true, 0); break;
    case RFLIT_G0_16: literal_line(2, ".DATA.W", hex4(l.value1) + "-(STARTOF $G0)", true, 0); break;
    default: LOGICAL_ERROR(1, "literal data is wrong (DATAID)");
    }
}

void list_long(const RfLiteral& l)
{
    switch (l.kind) {
    case RFLIT_INT: case RFLIT_FLOAT: literal_line(4, ".DATA.L", hex8(l.value1), false, 0); break;
    case RFLIT_DOUBLE: {
        const Csym* c = static_cast<const Csym*>(l.object);
        literal_line(4, ".DATA.L", hex8(c ? Csym_High(c) : l.value2), false, 0);
        literal_line(4, ".DATA.L", hex8(c ? Csym_Low(c) : l.value1), false, 0);
        break;
    }
    case RFLIT_DICT_INT: case RFLIT_DICT_OTHER: case RFLIT_DICT_INT2: {
        /* an address in a constant area */
        const char* area = l.kind == RFLIT_DICT_INT      ? "_Sec_Int_Literal_RW"
                           : l.kind == RFLIT_DICT_OTHER ? "_Sec_String_Literal_RW"
                                                        : "_Sec_Aggregate_Literal_RW";
        std::string text = area;
        if (l.value2 != 0)
            text += "+" + hex8(l.value2);
        literal_line(4, ".DATA.L", text, true, 0);
        break;
    }
    case RFLIT_SYMBOL: {
        std::string label;
        if (obj_is_constant_literal(l.object)) {
            literal_line(4, ".DATA.L", hex8(Csym_Low(static_cast<const Csym*>(l.object))), false, 0);
            break;
        }
        if (obj_constant_pool_label(l.object, l.value2, &label)) {
            literal_line(4, ".DATA.L", label, true, 0);
            break;
        }
        const std::string name = symbol_text(l.object);
        if (l.value1 != 0) {
            literal_line(4, ".DATA.L", name + "-" + orv_label(l.value1), true, 0);
        } else if (!is_boundary(l.object) && l.value2 != 0) {
            literal_line(4, ".DATA.L", hex8(l.value2) + "+" + name, true, l.value2);
        } else {
            literal_line(4, ".DATA.L", name, true, 0);
        }
        break;
    }
    case RFLIT_SYMBOL_DIFF:
        if (l.value2 == 0)
            LOGICAL_ERROR(1, "literal data is wrong (LT_FCP)");
        literal_line(4, ".DATA.L", "H'FFFFFFFC+" + symbol_text(l.object) + "-" + orv_label(l.value2), true, 0);
        break;
    case RFLIT_GBR32: {
        std::string text = symbol_text(l.object);
        if (l.value2 != 0)
            text += "+" + hex8(l.value2);
        literal_line(4, ".DATA.L", text + "-(STARTOF $G0)", true, 0);
        break;
    }
    case RFLIT_LABEL: {
        const std::string text = (l.value2 ? hex8(l.value2) + "+" : std::string()) + orv_label(l.value1);
        literal_line(4, ".DATA.L", text, true, l.value2);
        break;
    }
    case RFLIT_LABEL_DIFF:
        if (l.value1 == 0 || l.value2 == 0)
            LOGICAL_ERROR(1, "literal data is wrong (LT_LAP)");
        literal_line(4, ".DATA.L", "H'FFFFFFFC+" + orv_label(l.value1) + "-" + orv_label(l.value2), true, 0);
        break;
    case RFLIT_ENTRY: literal_line(4, ".DATA.L", "STARTOF S+SIZEOF S", true, 0); break;
    case RFLIT_ABS32: literal_line(4, ".DATA.L", hex8(l.value1) + "-(STARTOF $G0)", true, 0); break;
    default: LOGICAL_ERROR(1, "literal data is wrong (DATAID)");
    }
}

} // namespace

void lis_literal_pool(void)
{
    const PseudoCode& p = Final.record;
    /* the loads after this pool read the next one */
    if (Asm.ahead_first < Asm.ahead_count)
        ++Asm.ahead_first;
    Final.pool_current = 0;
    orv_make_pool_current(&p);
    Asm.home = Asm.current;

    const RfLitTable* t16 = reinterpret_cast<const RfLitTable*>(p.Args[5]);
    const RfLitTable* t32 = reinterpret_cast<const RfLitTable*>(p.Args[6]);
    const bool words = t16 && t16->head, longs = t32 && t32->head;
    if (!words && !longs)
        return;
    lis_label_line(orv_label((uint32_t)p.Args[0]) + ":");
    uint32_t n16 = 0;
    for (const RfLiteral* l = words ? t16->head : nullptr; l; l = l->next, ++n16)
        list_word(*l);
    if (longs && ((p.Args[2] & 1) + n16) % 2)
        fill_line();
    for (const RfLiteral* l = longs ? t32->head : nullptr; l; l = l->next)
        list_long(*l);
    if (p.Imm == 1 && Lis.location % 4 && lis_code_left() >= 2)
        fill_line();
}
