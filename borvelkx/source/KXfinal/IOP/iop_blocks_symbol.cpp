/*
 * The symbol blocks of the $iop section: what the linker may assume, symbol
 * by symbol, when it moves, shortens or deletes code and data across units.
 * External references, global register variables, variable definitions,
 * functions, register save and restore points, stack accesses, restrictions
 * and absolute-address widths, each record closed by its own block header so
 * that the records of one kind form one table entry.
 *
 * The object symbol records carry their names as the symbol table has them
 * (prefix and number included), so a record's name is written as it stands;
 * its name class follows from its binding: a global symbol is external (2),
 * a local one plain (0).
 */
#include "KXfinal/IOP/iop_writer.h"

#include "BackMain/KXC_map.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/obj_records.h"
#include "KXfinal/orv_section_kind.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

#include <map>
#include <unordered_map>

namespace {

std::map<int32_t, const DictSymbol*> dict_by_number;
/* the number of the first function of each scope */
std::unordered_map<int32_t, int32_t> function_of_scope;

void index_dictionary()
{
    dict_by_number.clear();
    for (const DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict)
        dict_by_number.emplace(s->dict_no, s);
    function_of_scope.clear();
    for (const IopFunction& f : Iop_Functions())
        function_of_scope.emplace(f.scope, f.number);
}

const DictSymbol* dict_of(const ObjectSymbolRecord* s)
{
    if (s->number < 0)
        return nullptr;
    const auto it = dict_by_number.find(s->number);
    return it == dict_by_number.end() ? nullptr : it->second;
}

/* 2 external, 1 a static declared inside a function (its name carries its
 * number), 0 any other name. */
int32_t name_class(const ObjectSymbolRecord* s)
{
    if (s->binding)
        return 2;
    const DictSymbol* d = s->type == 2 || s->type == 14 ? nullptr : dict_of(s);
    return d && Sym_Class(d) == CLASS_STATIC && Sym_Kind(d) != KIND_FUNCTION && d->FuncNo != 0 ? 1 : 0;
}
bool is_function_type(const ObjectSymbolRecord* s) { return s->type == 2 || s->type == 14; }
bool is_external(const ObjectSymbolRecord* s) { return s->binding == 1 && s->type == 0; }
uint32_t kind_word(const DictSymbol* d) { return d ? d->TypeInfo : 0; }
uint32_t storage_word(const DictSymbol* d) { return d ? d->StorageFlags : 0; }
uint32_t second_word(const DictSymbol* d) { return d ? d->SymbolFlags : 0; }
int32_t address_width(const DictSymbol* d) { return d ? orv_address_width(d) : 0; }

void end_record(uint8_t kind, uint32_t start) { Iop_AddBlockHeader(kind, start, Iop_Position() - start); }

uint8_t alignment_byte(const DictSymbol* d)
{
    const uint32_t storage = storage_word(d);
    uint8_t b = (storage & (1u << 12)) ? 0x80 : (storage & (1u << 13)) ? 0x20 : 0;
    if (address_width(d) == 16)
        b |= 0x04;
    return b;
}

uint8_t option_byte(bool loop_only)
{
    const COMINF* c = KX_Cominf;
    uint8_t b = c->loop ? 0x04 : 0;
    if (loop_only)
        return b;
    if (c->block_copy_runtime == 1)
        b |= 0x80;
    if (c->inline_node_number != 0)
        b |= 0x10;
    return b;
}

const std::string& source_path()
{
    static std::string path;
    path = Iop_FullPath(KX_Cominf->filename ? KX_Cominf->filename : "");
    return path;
}

/* The name of the function that owns a file-local variable, or none. */
const ObjectSymbolRecord* owner_of(const DictSymbol* d)
{
    if (!d)
        return nullptr;
    const auto it = function_of_scope.find(d->FuncNo);
    return it == function_of_scope.end() ? nullptr : Iop_SymbolOfNumber(it->second);
}

void variable_record(const ObjectSymbolRecord* s, bool second_list)
{
    const DictSymbol* d = dict_of(s);
    const uint32_t start = Iop_Position();
    Iop_PutSymbolName(s);
    Iop_PutName(s->section.empty() ? nullptr : s->section.c_str());
    Iop_Put32(s->value);
    Iop_Put32(s->size);
    Iop_Put8(alignment_byte(d));
    uint8_t flags = s->padding == 1 ? 0x04 : 0;
    if (!second_list && (kind_word(d) & 0x80000000u))
        flags |= 0x02;
    if (s->binding == 0)
        flags |= 0x01;
    Iop_Put8(flags);
    Iop_Put16(d ? Iop_TypeClass(d) : 4);
    Iop_Put8(option_byte(false));
    const int32_t cls = name_class(s);
    uint8_t local = cls == 1 ? 2 : 0;
    if (cls == 0 || (d && d->FuncNo == 0 && (storage_word(d) & (1u << 15))))
        local = 1;
    Iop_Put8(local);
    Iop_PutName(source_path().c_str());
    const ObjectSymbolRecord* owner = cls == 1 ? owner_of(d) : nullptr;
    if (owner)
        Iop_PutSymbolName(owner);
    else
        Iop_Put32(0);
    end_record(0x45, start);
}

void data_item_record(const IopDataItem& item)
{
    const COMINF* c = KX_Cominf;
    const uint32_t start = Iop_Position();
    Iop_Put32(0);
    Iop_PutName(item.section.c_str());
    Iop_Put32(item.offset);
    Iop_Put32(item.size);
    Iop_Put8((c->string == 0 ? c->abs_c : c->abs_d) == 1 ? 0x04 : 0);
    Iop_Put8(0x01);
    Iop_Put16(0x0800);
    Iop_Put8(option_byte(true));
    Iop_Put8(1);
    Iop_PutName(source_path().c_str());
    Iop_Put32(0);
    end_record(0x45, start);
}

void external_record(const ObjectSymbolRecord* s)
{
    const DictSymbol* d = dict_of(s);
    const uint32_t start = Iop_Position();
    Iop_PutSymbolName(s);
    Iop_Put8(alignment_byte(d));
    Iop_Put8((uint8_t)(((kind_word(d) & 0x80000000u) ? 0x02 : 0) | (s->code ? 0x01 : 0)));
    Iop_Put16(s->code ? 0x400 : d ? Iop_TypeClass(d) : 4);
    end_record(0x40, start);
}

void global_register_record(const IopGlobalRegister& g)
{
    const uint32_t start = Iop_Position();
    if (g.name.empty())
        Iop_Put32(0);
    else
        Iop_PutName(("_" + g.name).c_str());
    const int32_t r = g.reg < 0 ? 0 : g.reg;
    Iop_Put8((uint32_t)(r < 16 ? 0x10 + r : r < 32 ? 0x20 + (r - 16) : r < 48 ? 0x40 + (r - 32) : 0x80 + (r - 48)));
    Iop_Put8(g.mode == 1 ? 1 : 0);
    Iop_Put32(g.size);
    Iop_Put16(g.symbol ? Iop_TypeClass(g.symbol) : 4);
    end_record(0x41, start);
}

void function_record(const ObjectSymbolRecord* s, const IopFunction& f)
{
    const DictSymbol* d = dict_of(s);
    const uint32_t first = Iop_FirstFlags(f.record), second = Iop_SecondFlags(f.record);
    const uint32_t start = Iop_Position();
    Iop_PutSymbolName(s);
    Iop_PutName(s->section.empty() ? nullptr : s->section.c_str());
    Iop_Put32(s->value);
    Iop_Put32(s->size);
    Iop_Put8((uint32_t)(((second & (1u << 7)) ? 0x04 : 0) | (address_width(d) == 16 ? 0x02 : 0) |
                        ((first & (1u << 4)) ? 0x01 : 0)));
    uint8_t b = 0;
    if (second & (1u << 21)) b |= 0x80;
    if (second & (1u << 20)) b |= 0x40;
    if (second & (1u << 22)) b |= 0x20;
    if (Iop_RegisterUse(f.record, 0) || Iop_RegisterUse(f.record, 1)) b |= 0x10;
    if (second & (1u << 5)) b |= 0x08;
    if (kind_word(d) & 0x80000000u) b |= 0x02;
    if (name_class(s) != 2) b |= 0x01;
    Iop_Put8(b);
    Iop_Put8((uint32_t)((KX_Cominf->optimize ? 0x20 : 0) | ((first & 1) ? 0x08 : 0) | ((first & 2) ? 0x04 : 0) |
                        ((first & 4) ? 0x02 : 0)));
    Iop_Put8(option_byte(false));
    const int32_t align = KX_Cominf->align16 ? 1 : KX_Cominf->align32 ? 2 : 0;
    Iop_Put8(align == 1 ? 2 : align == 2 ? 4 : 0);
    end_record(0x43, start);
}

void put_points(const std::vector<IopPoint>& points, uint8_t second, uint32_t base)
{
    for (const IopPoint& p : points)
        if (p.second == second)
            Iop_Put32(p.offset - base);
}

void register_save_record(const ObjectSymbolRecord* s, const IopFunction& f)
{
    const uint32_t first = Iop_FirstFlags(f.record), second = Iop_SecondFlags(f.record);
    const uint32_t v = s->value;
    const uint32_t use0 = Iop_RegisterUse(f.record, 0) & 0xFFFF, use1 = Iop_RegisterUse(f.record, 1) & 0x4000000u;
    uint32_t saves = (uint32_t)f.saves.size();
    if (!f.has_return && (first & 2))
        saves = 0;
    const uint32_t restores = (uint32_t)f.restores.size(), returns = (uint32_t)f.returns.size();
    const uint32_t start = Iop_Position();
    Iop_PutSymbolName(s);
    Iop_PutName(s->section.empty() ? nullptr : s->section.c_str());
    Iop_Put32(v);
    if (!opt_final_FnV8IopregOut) {
        if (first & 8) {
            Iop_Put32(f.has_save ? 1 : 0);
            Iop_Put32(0);
        } else {
            Iop_Put32(use0);
            Iop_Put32(use1);
        }
        const bool add = (second & (1u << 12)) != 0;
        Iop_Put32(f.saved[0] | (add ? use0 : 0));
        Iop_Put32(f.saved[1] | (add ? use1 : 0));
        uint8_t mode = 0;
        uint32_t count = 0;
        if (saves > 0) {
            mode = restores >= 2 && restores > saves && restores % saves == 0 ? 0x80 : 0;
            count = restores;
        } else if (returns >= 2) {
            mode = 0x80;
            count = returns;
        }
        Iop_Put8(2 * saves);
        Iop_Put8(2 * saves);
        Iop_Put8(saves);
        Iop_Put8(mode);
        Iop_Put16(0);
        Iop_Put32(count);
        if (saves > 0) {
            put_points(f.saves, 0, v);
            put_points(f.saves, 1, v);
            if (count != 0) {
                put_points(f.restores, 1, v);
                put_points(f.restores, 0, v);
            }
        } else if (f.has_return) {
            Iop_Put32(0);
            for (const IopPoint& p : f.returns)
                Iop_Put32(p.offset - v);
        } else if (count == 0) {
            Iop_Put32(0xFFFFFFFFu);
            Iop_Put32(0xFFFFFFFFu);
        }
        end_record(0x74, start);
        return;
    }
    Iop_Put32(use0);
    Iop_Put32(use1);
    Iop_Put32(f.saved[0]);
    Iop_Put32(f.saved[1]);
    bool overflow = false;
    uint32_t count = 0;
    if (restores >= 128) {
        overflow = true;
        saves = 0;
    } else if (saves > 0) {
        count = restores + (restores != saves ? 0x80 : 0);
    } else if (f.has_return) {
        if (returns >= 128)
            overflow = true;
        else if (returns >= 2)
            count = returns + 0x80;
    }
    if (overflow)
        Iop_MarkOverflow(s);
    Iop_Put8(saves);
    Iop_Put8(count);
    if (saves > 0) {
        put_points(f.saves, 0, v);
        put_points(f.saves, 1, v);
        if (count > 0) {
            put_points(f.restores, 1, v);
            put_points(f.restores, 0, v);
        }
    } else if (f.has_return && !overflow) {
        Iop_Put32(0);
        for (const IopPoint& p : f.returns)
            Iop_Put32(p.offset - v);
    } else if (count == 0) {
        Iop_Put32(0xFFFFFFFFu);
        Iop_Put32(0xFFFFFFFFu);
    }
    end_record(0x71, start);
}

void stack_access_record(const ObjectSymbolRecord* s)
{
    const std::vector<IopStackAccess>& list = Iop_StackAccessesOf(s);
    if (list.empty())
        return;
    const uint32_t start = Iop_Position();
    Iop_PutSymbolName(s);
    Iop_Put32((uint32_t)list.size());
    for (const IopStackAccess& a : list) {
        Iop_Put32(a.offset - s->value);
        Iop_Put32(a.size);
        Iop_Put8(a.kind);
    }
    end_record(0x60, start);
}

bool member_restricted(const DictSymbol* d, int32_t depth)
{
    if (!d || depth > 64)
        return false;
    if (second_word(d) & (1u << 13))
        return true;
    const int32_t kind = Sym_Type(d);
    if (kind == 5 || kind == 6) /* a structure or union: its members too */
        for (const DictSymbol* m = d->MemberList; m; m = m->Next)
            if (member_restricted(m, depth + 1))
                return true;
    return false;
}

void restriction_record(const ObjectSymbolRecord* s)
{
    const DictSymbol* d = dict_of(s);
    if (!d)
        return;
    const IopFunction* f = Iop_FindFunction(s->number);
    const bool needed = Iop_HasOverflow(s) || member_restricted(d, 0) ||
                        (f && (Iop_SecondFlags(f->record) & (1u << 12))) ||
                        (storage_word(d) & ((1u << 10) | (1u << 11))) ||
                        (Map_IsEnabled() && !Map_IsLoaded() && !s->code);
    if (!needed)
        return;
    const uint32_t start = Iop_Position();
    Iop_PutName(s->section.empty() ? nullptr : s->section.c_str());
    Iop_Put32(s->value);
    Iop_PutSymbolName(s);
    const bool typed = s->type == 1 || is_function_type(s);
    Iop_Put8(s->binding == 1 && s->type == 0 ? 0x40 : s->binding == 1 && typed ? 0x20 : s->binding == 0 && typed ? 0x80 : 0);
    end_record(0x44, start);
}

void abs_width_record(const ObjectSymbolRecord* s)
{
    const DictSymbol* d = dict_of(s);
    if (!d)
        return;
    int32_t width = address_width(d);
    if (width != 16) {
        if (second_word(d) & (1u << 15))
            width = 20;
        else if (second_word(d) & (1u << 16))
            width = 28;
    }
    uint8_t b = is_external(s) ? 0 : 0x80;
    if (s->code) b |= 0x40;
    if (s->binding == 0) b |= 0x20;
    if (second_word(d) & (1u << 12)) b |= 0x10;
    switch (width) {
    case 16: b |= 0x08; break;
    case 20: b |= 0x04; break;
    case 28: b |= 0x02; break;
    case 32: case 0: b |= 0x01; break;
    default: LOGICAL_ERROR(1, "getting the abs information failed");
    }
    const uint32_t start = Iop_Position();
    Iop_PutSymbolName(s);
    Iop_Put8(b);
    Iop_Put8(0);
    Iop_Put16(0);
    end_record(0x46, start);
}

} // namespace

void Iop_PutSymbolName(const ObjectSymbolRecord* symbol)
{
    if (!symbol || symbol->name.empty())
        Iop_Put32(0);
    else
        Iop_Put32(Iop_StringIndex(symbol->name.c_str()));
}

uint16_t Iop_TypeClass(const DictSymbol* symbol)
{
    const uint32_t kind = symbol->TypeInfo;
    /* an array is of the class of an untyped word whatever its elements */
    const int32_t attribute_kind = (kind & TI_IS_ARRAY) ? 0 : Sym_Type(symbol) & 0x1F;
    uint32_t value;
    switch (attribute_kind) {
    case 1: {
        const uint32_t size = (symbol->Attribute >> 20) & 0xFF;
        value = size == 8 ? 0x2000 : size;
        break;
    }
    case 5: value = symbol->ByteOrBitSize == 4 ? 8 : 16; break;
    case 6: value = (kind & (1u << 22)) ? 0x80 : (kind & (1u << 23)) ? 0x100 : 4; break;
    default: value = 4; break;
    }
    if (kind & (1u << 26))
        value += 0x40;
    if (((kind >> 10) & 0x1F) == 5)
        value = 0x20;
    return (uint16_t)value;
}

void Iop_WriteSymbolBlocks(void)
{
    index_dictionary();
    const bool gopt = KX_Cominf->goptimize != 0;
    if (gopt) {
        for (const ObjectSymbolRecord* s = ObjRec_FirstSymbol(); s; s = s->next)
            if (is_external(s))
                external_record(s);
        for (const IopGlobalRegister& g : Iop_GlobalRegisters())
            global_register_record(g);
    }
    for (const ObjectSymbolRecord* s = ObjRec_FirstSymbol(); s; s = s->next)
        if (!is_external(s) && !s->code)
            variable_record(s, false);
    for (const IopDataItem& item : Iop_DataItems())
        data_item_record(item);
    if (gopt) {
        for (const ObjectSymbolRecord* s = ObjRec_FirstSymbol(); s; s = s->next)
            if (s->code && s->type != 0)
                if (const IopFunction* f = Iop_FindFunction(s->number))
                    function_record(s, *f);
        for (const ObjectSymbolRecord* s = ObjRec_FirstSymbol(); s; s = s->next)
            if (is_function_type(s))
                if (const IopFunction* f = Iop_FindFunction(s->number))
                    register_save_record(s, *f);
        for (const ObjectSymbolRecord* s = ObjRec_FirstSymbol(); s; s = s->next)
            stack_access_record(s);
        for (const ObjectSymbolRecord* s = ObjRec_FirstSymbol(); s; s = s->next)
            restriction_record(s);
        if (!opt_final_FnV8IopregOut && Iop_AdvancedKx())
            for (const ObjectSymbolRecord* s = ObjRec_FirstSymbol(); s; s = s->next)
                abs_width_record(s);
    }
    dict_by_number.clear();
    function_of_scope.clear();
}
