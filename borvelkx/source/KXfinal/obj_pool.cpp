/*
 * Literal pools of the object code.  The refiner collects every constant and
 * address that an instruction cannot hold into the pool that follows it and
 * settles the pool's place; here a load finds its literal again by the same
 * key the refiner filed it under (kind and two values, and the symbol for
 * address literals), measures the distance to it, and the pool writer puts
 * the entries in the order the refiner numbered them: the 2-byte entries, a
 * zero halfword when the 4-byte entries would otherwise start off a 4-byte
 * boundary, then the 4-byte entries.  Address entries are zero bytes with a
 * relocation, or with a relocation expression whose terms come first.
 */
#include "KXfinal/obj_pool.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/orv_section_kind.h"
#include "KXfinal/orv_data.h"

#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXPseudoGen/pseudo_code.h"
#include "KXfinal/byte_encode.h"
#include "KXfinal/elf_writer.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_sections.h"
#include "KXfinal/IOP/iop_writer.h"
#include "KXfinal/insn_format.h"
#include "KXfinal/label_table.h"
#include "KXfinal/orv_asm.h"
#include "KXfinal/obj_records.h"
#include "KXfinal/orv_objout.h"
#include "Option/kx_option.h"
#include "KXrefine/refine.h"
#include "cmn/cominf.h"
#include "BackMain/back_cominf.h"

#include <string>

namespace {

enum : uint32_t {
    R_KX_DIR32 = 0x01, R_KX_DIR16S = 0x35, R_KX_ABS32 = 0x41, R_KX_ABS16S = 0x75, R_KX_SYM = 0x80,
    R_KX_OPadd = 0x82, R_KX_OPsub = 0x83, R_KX_OPsctsize = 0x88, R_KX_OPscttop = 0x8D
};

/* The pool that the last look-up found and the literal's offset in it; the
 * loads measure to it. */
const PseudoCode* found_pool;
int32_t found_offset = -1;
std::string name_buffer;

const RfLitTable* table_of(const PseudoCode* pool, int32_t size)
{
    return reinterpret_cast<const RfLitTable*>(pool->Args[size == POOL_2BYTE ? 5 : 6]);
}

uint32_t count16(const PseudoCode* pool)
{
    const RfLitTable* t = table_of(pool, POOL_2BYTE);
    return t ? t->size : 0;
}

bool odd_start(const PseudoCode* pool) { return (pool->Args[2] & 1) != 0; }

/* Where the 4-byte entries start in the pool. */
uint32_t base4(const PseudoCode* pool)
{
    const uint32_t n = count16(pool);
    return 2 * n + (((odd_start(pool) ? 1 : 0) + n) % 2 ? 2 : 0);
}

/* The pools that the current instruction's loads can read: the next one in
 * the stream, then the later ones.  The refiner may place a function's
 * literals in a pool after a later function when that pool is still in
 * reach, as the assembly source shows. */
const PseudoCode* next_pool(const PseudoCode* from)
{
    for (const PseudoCode* p = from; p; p = p->Next)
        if (PS_IsPseudoOp(p, PS_LITDATA))
            return p;
    return nullptr;
}

int32_t find_in(const PseudoCode* pool, int32_t size, uint32_t kind, uint32_t val1, uint32_t val2,
                const void* symbol)
{
    const RfLitTable* t = table_of(pool, size);
    if (!t || !t->head)
        return -1;
    const RfLiteral* l = RF_find_literal(t, kind, val1, val2, symbol);
    if (!l)
        return -1;
    found_pool = pool;
    found_offset = size == POOL_2BYTE ? (int32_t)(2 * l->position) : (int32_t)(base4(pool) + 4 * l->position);
    return found_offset;
}

/* A literal tells the records of its uses where it stands: a frame-corrected
 * constant its stack-access records, a call target (an address of a symbol
 * or a label) the call-group records of its loads. */
void note_call_value(const RfLiteral& l, int32_t pool_label, int32_t offset)
{
    if (!KX_Cominf || !KX_Cominf->goptimize)
        return;
    /* a use of the literal that the stack-access records reported */
    Iop_SetStackAccessOffset(pool_label, offset, obj_location());
    if (l.kind != RFLIT_SYMBOL && l.kind != RFLIT_LABEL)
        return;
    if (opt_final_jsr_info_from_lopt)
        Iop_NoteLoptCallReturn(pool_label, offset);
    else
        Iop_SetJsrValue(pool_label, offset, (int32_t)obj_location());
}

void relocate(const char* name, int32_t addend, uint32_t type, int32_t form)
{
    obj_select_relocation_section();
    Elf_AddRelocation(name, addend, type, form, -1, nullptr);
}

void put_value(uint32_t value, int32_t n)
{
    uint8_t b[4];
    for (int32_t i = 0; i < n; ++i)
        b[i] = (uint8_t)(value >> (Target_IsLittle() ? 8 * i : 8 * (n - 1 - i)));
    obj_code_sink(b, n);
}

const char* current_section_name() { return Elf_CurrentSection ? Elf_CurrentSection->name : ""; }

/* A code label that a literal subtracts: the assembler names it by a local
 * symbol of its own, so the object written directly does too. */
std::string code_label_symbol(uint32_t label)
{
    const std::string name = "L" + std::to_string(label);
    for (const ObjectSymbolRecord* s = ObjRec_FirstSymbol(); s; s = s->next)
        if (s->name == name)
            return name;
    ObjectSymbolRecord* s = ObjRec_NewSymbol(name.c_str(), 3, 0, -1, 0, 0, 0);
    s->section = current_section_name();
    s->value = obj_label_address(label);
    return name;
}

/* The distance of a symbol (plus its offset) from the PC base label of a
 * position-independent address sequence, as the assembler makes it of
 * "symbol-label": both terms pushed, their difference stored. */
void put_distance_from_base(const RfLiteral& l, int32_t n)
{
    if (n != 4)
        LOGICAL_ERROR(1, "a position-independent address literal of 2 bytes");
    uint32_t fixed = 0;
    std::string name;
    if (orv_fixed_address(static_cast<const DictSymbol*>(l.object), &fixed)) {
        relocate(nullptr, (int32_t)(fixed + l.value2), R_KX_SYM, 1);
    } else if (obj_constant_pool_label(l.object, l.value2, &name)) {
        relocate(name.c_str(), 0, R_KX_SYM, 1);
    } else {
        if (const LabelTableEntry* e = LabelTable_LookupSymbol(l.object))
            if (LabelTable_IsStaticVariableKind(e->kind))
                orv_symbol_label(static_cast<const DictSymbol*>(l.object));
        name = obj_symbol_relocation_name(l.object);
        relocate(name.c_str(), (int32_t)l.value2, R_KX_SYM, 1);
    }
    relocate(code_label_symbol(l.value1).c_str(), 0, R_KX_SYM, 1);
    relocate(nullptr, 0, R_KX_OPsub, 1);
    relocate(nullptr, 0, R_KX_ABS32, 0);
    put_value(0, 4);
}

/* An address literal of a symbol, 2 or 4 bytes, with its relocations. */
void put_symbol_address(const RfLiteral& l, int32_t n)
{
    if (!l.object)
        LOGICAL_ERROR(1, "symbol in literal data is wrong");
    if (l.value1 != 0) {
        put_distance_from_base(l, n);
        return;
    }
    if (obj_is_constant_literal(l.object)) {
        /* a constant named by its constant symbol: its value, as the
         * assembly source writes it */
        put_value(Csym_Low(static_cast<const Csym*>(l.object)), n);
        return;
    }
    uint32_t fixed = 0;
    if (orv_fixed_address(static_cast<const DictSymbol*>(l.object), &fixed)) {
        /* a symbol fixed by `#pragma address` is its address, with no relocation */
        if (n == 2)
            LOGICAL_ERROR(1, "a #pragma address symbol arrived as a 2-byte literal");
        put_value(fixed + l.value2, 4);
        return;
    }
    std::string name;
    if (obj_constant_pool_label(l.object, l.value2, &name)) {
        relocate(name.c_str(), 0, n == 2 ? R_KX_DIR16S : R_KX_DIR32, 0);
        put_value(0, n);
        return;
    }
    /* a static takes its internal label number here, as in the assembly
     * source, so that both paths number the later labels alike */
    if (const LabelTableEntry* e = LabelTable_LookupSymbol(l.object))
        if (LabelTable_IsStaticVariableKind(e->kind))
            orv_symbol_label(static_cast<const DictSymbol*>(l.object));
    name = obj_symbol_relocation_name(l.object);
    const uint32_t store = n == 2 ? R_KX_ABS16S : R_KX_ABS32;
    const int32_t addend = (int32_t)l.value2;
    const std::string head = name.substr(0, 5);
    if (head == "_#top" || head == "_#end" || head == "_#siz") {
        const std::string section = name.substr(5);
        Sec_NoteAddressOperator(name.c_str());
        if (head == "_#top" || head == "_#end")
            relocate(section.c_str(), 0, R_KX_OPscttop, 1);
        if (head == "_#end" || head == "_#siz")
            relocate(section.c_str(), 0, R_KX_OPsctsize, 1);
        /* as the assembler writes an expression: only the section functions
         * name the section, the operators and the closing store none */
        if (head == "_#end")
            relocate(nullptr, 0, R_KX_OPadd, 1);
        if (addend) {
            relocate(nullptr, addend, R_KX_SYM, 1);
            relocate(nullptr, 0, R_KX_OPadd, 1);
        }
        relocate(nullptr, 0, store, 0);
    } else {
        relocate(name.c_str(), addend, n == 2 ? R_KX_DIR16S : R_KX_DIR32, 0);
    }
    put_value(0, n);
}

/* The offset from the start of $G0 of a variable (kinds 11, 12) or of a
 * fixed address (13, 14): the linker subtracts the section's start, and a
 * word, which MOV.W sign-extends, takes the signed check. */
void put_gbr_offset(const RfLiteral& l, int32_t n)
{
    const uint32_t store = n == 2 ? R_KX_ABS16S : R_KX_ABS32;
    auto put_address_offset = [&](uint32_t address) {
        relocate(nullptr, (int32_t)address, R_KX_SYM, 1);
        relocate("$G0", 0, R_KX_OPscttop, 1);
        relocate(nullptr, 0, R_KX_OPsub, 1);
        relocate(nullptr, 0, store, 0);
        put_value(0, n);
        Final.g0_used = 1;
    };
    if (l.kind == RFLIT_G0_16 || l.kind == RFLIT_ABS32) {
        put_address_offset(l.value1);
        return;
    }
    if (!l.object)
        LOGICAL_ERROR(1, "symbol in literal data is wrong");
    /* a variable of #pragma address (under -logic_gbr): its address, with
     * the literal's offset, less the start of $G0, as the assembly source's
     * name of it gives */
    uint32_t fixed = 0;
    if (orv_fixed_address(static_cast<const DictSymbol*>(l.object), &fixed)) {
        put_address_offset(fixed + l.value2);
        return;
    }
    if (const LabelTableEntry* e = LabelTable_LookupSymbol(l.object))
        if (LabelTable_IsStaticVariableKind(e->kind))
            orv_symbol_label(static_cast<const DictSymbol*>(l.object));
    const std::string name = obj_symbol_relocation_name(l.object);
    /* the addend rides on the symbol's term, as the assembler folds
     * H'0004+sym into sym+4: both objects carry one expression */
    relocate(name.c_str(), (int32_t)l.value2, R_KX_SYM, 1);
    relocate("$G0", 0, R_KX_OPscttop, 1);
    relocate(nullptr, 0, R_KX_OPsub, 1);
    relocate(nullptr, 0, store, 0);
    put_value(0, n);
    Final.g0_used = 1;
}

void put_stack_address(int32_t n)
{
    relocate("S", 0, R_KX_OPscttop, 1);
    relocate("S", 0, R_KX_OPsctsize, 1);
    relocate(nullptr, 0, R_KX_OPadd, 1);
    relocate(nullptr, 0, n == 2 ? R_KX_ABS16S : R_KX_ABS32, 0);
    put_value(0, n);
}

void put_entry2(const RfLiteral& l)
{
    switch (l.kind) {
    case RFLIT_INT: put_value(l.value1 & 0xFFFF, 2); break;
    case RFLIT_SYMBOL: put_symbol_address(l, 2); break;
    case RFLIT_ENTRY: put_stack_address(2); break;
    case RFLIT_GBR16: case RFLIT_G0_16: put_gbr_offset(l, 2); break;
    default: LOGICAL_ERROR(1, "literal data (DATAID) is wrong");
    }
}

void put_entry4(const RfLiteral& l)
{
    const char* section = current_section_name();
    switch (l.kind) {
    case RFLIT_INT:
        put_value(l.value1, 4);
        break;
    case RFLIT_DICT_INT:
    case RFLIT_DICT_OTHER:
    case RFLIT_DICT_INT2: {
        const char* area = l.kind == RFLIT_DICT_INT      ? "_Sec_Int_Literal_RW"
                           : l.kind == RFLIT_DICT_OTHER ? "_Sec_String_Literal_RW"
                                                        : "_Sec_Aggregate_Literal_RW";
        relocate(area, (int32_t)l.value2, R_KX_DIR32, 0);
        put_value(0, 4);
        break;
    }
    case RFLIT_SYMBOL:
        put_symbol_address(l, 4);
        break;
    case RFLIT_LABEL:
        relocate(section, (int32_t)obj_label_address(l.value1), R_KX_DIR32, 0);
        put_value(0, 4);
        break;
    case RFLIT_LABEL_DIFF:
        relocate(nullptr, -4, R_KX_SYM, 1);
        relocate(section, (int32_t)obj_label_address(l.value1), R_KX_SYM, 1);
        relocate(nullptr, 0, R_KX_OPadd, 1);
        relocate(section, (int32_t)obj_label_address(l.value2), R_KX_SYM, 1);
        relocate(nullptr, 0, R_KX_OPsub, 1);
        relocate(nullptr, 0, R_KX_ABS32, 0);
        put_value(0, 4);
        break;
    case RFLIT_SYMBOL_DIFF: {
        if (!l.object)
            LOGICAL_ERROR(1, "literal data (LT_FCP) is wrong");
        const std::string name = obj_symbol_relocation_name(l.object);
        relocate(name.c_str(), -4, R_KX_SYM, 1);
        relocate(code_label_symbol(l.value2).c_str(), 0, R_KX_SYM, 1);
        relocate(nullptr, 0, R_KX_OPsub, 1);
        relocate(nullptr, 0, R_KX_ABS32, 0);
        put_value(0, 4);
        break;
    }
    case RFLIT_ENTRY:
        put_stack_address(4);
        break;
    case RFLIT_FLOAT:
        put_value(l.value1, 4);
        break;
    case RFLIT_DOUBLE: {
        /* the high word first in either byte order, as the FPU pair loads it */
        const Csym* c = static_cast<const Csym*>(l.object);
        if (opt_final_Is_Output_IOP_Literal2)
            Iop_NoteLiteral2Pool(&l, (int32_t)l.uses);
        put_value(c ? Csym_High(c) : l.value2, 4);
        Iop_NoteLiteral(1, 1, 0);
        put_value(c ? Csym_Low(c) : l.value1, 4);
        break;
    }
    case RFLIT_GBR32:
    case RFLIT_ABS32:
        put_gbr_offset(l, 4);
        break;
    default:
        LOGICAL_ERROR(1, "literal data (DATAID) is wrong");
    }
}

} // namespace

bool obj_is_constant_literal(const void* symbol)
{
    const LabelTableEntry* e = LabelTable_LookupSymbol(symbol);
    return e && e->kind >= LT_KIND_INT_POOL && e->kind <= LT_KIND_AGGREGATE_POOL;
}

bool obj_constant_pool_label(const void* symbol, uint32_t addend, std::string* name)
{
    const LabelTableEntry* e = LabelTable_LookupSymbol(symbol);
    if (!e || e->kind != LT_KIND_SECTION || !opt_final_is_ddata)
        return false;
    const int32_t label = orv_find_static_label(e, (int32_t)addend, 0)
                              ? orv_static_label_current()
                              : orv_new_static_label(static_cast<const DictSymbol*>(symbol), (int32_t)addend, 0);
    *name = "L" + std::to_string(label);
    return true;
}

const char* obj_symbol_relocation_name(const void* symbol)
{
    const DictSymbol* s = static_cast<const DictSymbol*>(symbol);
    if (!s || !s->Ident)
        LOGICAL_ERROR(1, "symbol in literal data is wrong");
    name_buffer = orv_is_runtime_routine(s) ? "" : Sym_Class(s) == CLASS_STATIC ? "__$" : "_";
    name_buffer.append(s->Ident->text, (size_t)s->Ident->length);
    name_buffer += orv_static_number_suffix(s);
    return name_buffer.c_str();
}

int32_t obj_find_literal(int32_t size, uint32_t kind, uint32_t val1, uint32_t val2, const void* symbol)
{
    const PseudoCode* pool = next_pool(PS_mgr_get_current());
    return pool ? find_in(pool, size, kind, val1, val2, symbol) : -1;
}

int32_t obj_find_literal_any(int32_t size, uint32_t kind, uint32_t val1, uint32_t val2, const void* symbol)
{
    for (const PseudoCode* pool = next_pool(PS_mgr_get_current()); pool; pool = next_pool(pool->Next)) {
        const int32_t at = find_in(pool, size, kind, val1, val2, symbol);
        if (at >= 0)
            return at;
    }
    return -1;
}

uint32_t obj_pool_disp(int32_t scale, int32_t offset, uint32_t mask)
{
    if (!found_pool)
        LOGICAL_ERROR(1, "referenced data is not in the literal pool");
    const uint32_t target = (uint32_t)found_pool->Args[4] + (uint32_t)offset;
    uint32_t base = obj_location() + 4;
    base &= scale == 1 ? ~1u : ~3u;
    const int32_t distance = (int32_t)(target - base);
    if (distance < 0 || (scale == 1 && distance >= 511) || (scale == 2 && distance >= 1021))
        LOGICAL_ERROR(1, "disp value exceeds the allowed range");
    return (uint32_t)(distance >> scale) & mask;
}

uint32_t obj_load_address_word(uint32_t kind, uint32_t val1, uint32_t val2, const void* symbol, uint32_t reg)
{
    const int32_t at = obj_find_literal_any(POOL_4BYTE, kind, val1, val2, symbol);
    if (at < 0)
        LOGICAL_ERROR(1, "referenced data is not in the literal pool");
    Iop_NoteLiteralLoad(0);
    return 0xD000 | obj_pool_disp(2, at, 0xFF) | obj_reg_field(reg, 8);
}

void obj_emit_literal_pool(void)
{
    const PseudoCode& p = Final.record;
    const RfLitTable* t16 = reinterpret_cast<const RfLitTable*>(p.Args[5]);
    const RfLitTable* t32 = reinterpret_cast<const RfLitTable*>(p.Args[6]);
    if ((!t16 || !t16->head) && (!t32 || !t32->head))
        return;
    /* the loads before it measured to the place the refiner gave it */
    if (obj_location() != (uint32_t)p.Args[4])
        LogicalErrorf(__FILE__, __LINE__, 1, "literal pool at offset 0x%X, laid out for 0x%X", obj_location(),
                      (uint32_t)p.Args[4]);
    uint32_t n16 = 0;
    for (const RfLiteral* l = t16 ? t16->head : nullptr; l; l = l->next, ++n16) {
        Iop_NoteLiteral(1, 0, (uint16_t)l->uses);
        note_call_value(*l, (int32_t)p.Args[0], (int32_t)(2 * n16));
        if (opt_final_Is_Output_IOP_Literal2 && l->uses == 0)
            Iop_NoteLiteral2Pool(nullptr, 0);
        put_entry2(*l);
    }
    if (t32 && t32->head && ((p.Args[2] & 1) + n16) % 2) {
        Iop_NoteLiteral(0, 0, 0);
        put_value(0, 2);
    }
    uint32_t n32 = 0;
    for (const RfLiteral* l = t32 ? t32->head : nullptr; l; l = l->next, ++n32) {
        Iop_NoteLiteral(1, 1, (uint16_t)l->uses);
        note_call_value(*l, (int32_t)p.Args[0], (int32_t)(base4(&p) + 4 * n32));
        put_entry4(*l);
    }
}

void obj_last_literal(int32_t* pool_label, int32_t* offset)
{
    *pool_label = found_pool ? (int32_t)found_pool->Args[0] : -1;
    *offset = found_offset;
}
