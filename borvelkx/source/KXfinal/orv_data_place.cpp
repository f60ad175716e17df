/*
 * Placement of the unit's static data.  Every static-storage object is
 * registered once per unit into groups by section kind, in a fixed group
 * order (program, constants, data, their X and Y variants, the constants and
 * literals, then the bss kinds), nodes by section number and sub-lists by
 * alignment class; the walk over that arrangement writes each object's
 * heading (section, alignment, label line, object symbol) and then its body,
 * or reserves the storage of an object without initial value.  In object
 * output the same walk runs first as the layout pass, which only measures,
 * and the labels it makes are made again with the same numbers afterwards.
 */
#include "KXfinal/orv_data.h"

#include "BackMain/KXC_map.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "Dict/init_data.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_pending.h"
#include "KXfinal/obj_records.h"
#include "KXfinal/obj_sink.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/orv_section_kind.h"
#include "KXfinal/label_table.h"
#include "KXfinal/orv_asm.h"
#include "KXfinal/final_text.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXPseudoGen/pseudo_code.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "KXrefine/refine.h"
#include "Storage/toc_support.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

enum : uint32_t { UNOWNED_FLAG = 0x10000000u };

struct DataEntry {
    InitRecord* record;   /* none: an object without initial value */
    DictSymbol* symbol;   /* none: a constant or literal */
};
struct SectionNode {
    int32_t number;
    std::vector<DataEntry> lists[3]; /* alignment classes 4, 2, 1 */
    bool extra;                      /* the symbols at fixed addresses */
};
struct DataGroup {
    uint32_t kind;
    int32_t order;
    bool stuffed;
    std::vector<SectionNode> nodes;  /* ascending section number */
    std::vector<SectionNode> extra;  /* none or one: appended after the nodes */
};

bool stuff_gbr() { return KX_Cominf && KX_Cominf->stuff_gbr == 1; }
bool is_gbr_number(int32_t number) { return number == 2 || number == 3; }

uint32_t fixed_address_of(const DictSymbol* s)
{
    uint32_t address = 0;
    orv_fixed_address(s, &address);
    return address;
}

std::vector<DataGroup> groups;
bool tables_built;

struct DataLabel {
    const void* owner;
    int64_t offset;
    int32_t number;
};
std::vector<DataLabel> labels;

int32_t order_of(uint32_t kind)
{
    static const uint32_t order[] = {0, 1, 2, 9, 11, 10, 12, 4, UNOWNED_FLAG | 1, UNOWNED_FLAG | 2, 3, 13, 14};
    for (int32_t i = 0; i < (int32_t)(sizeof order / sizeof order[0]); ++i)
        if (order[i] == kind)
            return i;
    LOGICAL_ERROR(1, "the kind is not in the section kind array");
}

bool group_is_stuffed(uint32_t kind)
{
    const uint32_t k = kind & ~UNOWNED_FLAG;
    const uint32_t stuff = KX_Cominf ? KX_Cominf->stuff : 0;
    /* the stuff option's values: const 1, data 2, bss 4 */
    if (k == 1 || k == 9 || k == 10)
        return (stuff & 1) != 0;
    if (k == 2 || k == 11 || k == 12)
        return (stuff & 2) != 0;
    if (k == 3 || k == 13 || k == 14)
        return (stuff & 4) != 0;
    if (k == 4)
        return KX_Cominf && KX_Cominf->stuff_gbr == 1;
    return false;
}

DataGroup& group_of(uint32_t kind)
{
    for (DataGroup& g : groups)
        if (g.kind == kind)
            return g;
    const int32_t order = order_of(kind);
    size_t at = 0;
    while (at < groups.size() && groups[at].order <= order)
        ++at;
    groups.insert(groups.begin() + (long)at, DataGroup{kind, order, group_is_stuffed(kind), {}, {}});
    return groups[at];
}

SectionNode& node_of(DataGroup& g, int32_t number)
{
    size_t at = 0;
    while (at < g.nodes.size() && g.nodes[at].number < number)
        ++at;
    if (at == g.nodes.size() || g.nodes[at].number != number)
        g.nodes.insert(g.nodes.begin() + (long)at, SectionNode{number, {}, false});
    return g.nodes[at];
}

/* The size class of a variable: 1, 2, or 4 for none. */
int32_t symbol_align_class(const DictSymbol* s)
{
    const int32_t boundary = s->Boundary;
    return boundary == 1 ? 1 : boundary == 2 ? 2 : 4;
}

void register_data(uint32_t kind, int32_t number, InitRecord* record, DictSymbol* symbol)
{
    if (record) {
        const SymtDictEntry* owner = record->entry;
        const bool symbol_owned = owner && owner->kind == SYMT_KIND_SYMBOL && owner->entry;
        if (symbol_owned && Sym_Class(static_cast<DictSymbol*>(owner->entry)) == CLASS_EXTERN_DECL)
            return;
        if (!symbol_owned)
            kind |= UNOWNED_FLAG;
    }
    DataGroup& g = group_of(kind);
    if (symbol && orv_fixed_address(symbol, nullptr)) {
        /* by ascending address, after the entries of an equal one */
        if (g.extra.empty())
            g.extra.push_back(SectionNode{0, {}, true});
        std::vector<DataEntry>& list = g.extra[0].lists[0];
        const uint32_t address = fixed_address_of(symbol);
        size_t at = 0;
        while (at < list.size() && fixed_address_of(list[at].symbol) <= address)
            ++at;
        list.insert(list.begin() + (long)at, DataEntry{record, symbol});
        return;
    }
    SectionNode& node = node_of(g, number);
    if (!record && kind != 3 && kind != 13 && kind != 14)
        return;
    int32_t list = 0;
    if (symbol && (g.stuffed || (is_gbr_number(number) && stuff_gbr()))) {
        const int32_t c = symbol_align_class(symbol);
        list = c == 2 ? 1 : c == 1 ? 2 : 0;
    }
    node.lists[list].push_back({record, symbol});
}

/* The GBR areas are written from the data group's nodes: it gets one for
 * each area that some group uses. */
void add_gbr_data_nodes()
{
    for (int32_t number = 2; number <= 3; ++number) {
        bool used = false;
        for (const DataGroup& g : groups)
            for (const SectionNode& n : g.nodes)
                used = used || n.number == number;
        if (used)
            node_of(group_of(2), number);
    }
}

/* With stuff_gbr the constant, data and bss parts of the GBR areas form one
 * group of their own, written after the data variants. */
void gather_gbr_group()
{
    if (!stuff_gbr())
        return;
    std::vector<SectionNode> moved;
    for (uint32_t kind = 1; kind <= 3; ++kind)
        for (DataGroup& g : groups) {
            if (g.kind != kind)
                continue;
            for (size_t ni = 0; ni < g.nodes.size();) {
                if (is_gbr_number(g.nodes[ni].number)) {
                    moved.push_back(std::move(g.nodes[ni]));
                    g.nodes.erase(g.nodes.begin() + (long)ni);
                } else {
                    ++ni;
                }
            }
        }
    for (SectionNode& m : moved) {
        SectionNode& into = node_of(group_of(4), m.number);
        for (int32_t l = 0; l < 3; ++l)
            into.lists[l].insert(into.lists[l].end(), m.lists[l].begin(), m.lists[l].end());
    }
}

int32_t referrer_section_number(const DictSymbol* s) { return s ? Sec_SymbolSectionNumber(s) : 0; }

uint32_t string_kind() { return KX_Cominf && KX_Cominf->string != 0 ? 2u : 1u; }

DictSymbol* owner_symbol(const InitRecord* r)
{
    const SymtDictEntry* owner = r ? r->entry : nullptr;
    return owner && owner->kind == SYMT_KIND_SYMBOL ? static_cast<DictSymbol*>(owner->entry) : nullptr;
}

/* A variable whose storage the data walk reserves: an object of the unit
 * with storage, not a storage-allocation TOC entry, not an external. */
bool is_unit_variable(const DictSymbol* s)
{
    if (Sym_Kind(s) != KIND_OBJECT || (s->StorageFlags & SYM_IS_TOC_SYMBOL) ||
        Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER))
        return false;
    const int32_t c = Sym_Class(s);
    if (c != CLASS_EXTERN_DEF && c != CLASS_STATIC && c != CLASS_COMMON_DEF && c != CLASS_FORMAL_EXTERN)
        return false;
    return s->Location != -1;
}

void classify_records()
{
    for (InitRecord* r = FnInitData_FirstRecord(); r; r = r->next) {
        const SymtDictEntry* owner = r->entry;
        if (owner && owner->kind == SYMT_KIND_SYMBOL && owner->entry) {
            DictSymbol* s = static_cast<DictSymbol*>(owner->entry);
            register_data((uint32_t)orv_section_kind(s, 0), Sec_SymbolSectionNumber(s), r, s);
        } else if (owner && owner->kind == SYMT_KIND_CONSTANT && owner->entry) {
            register_data(owner->constant_class == 3 ? string_kind() : 1u,
                          Sec_ConstantSectionNumber(static_cast<const Csym*>(owner->entry)), r, nullptr);
        } else {
            DictSymbol* referrer = owner_symbol(r->back_link);
            if (referrer && Sym_Class(referrer) != CLASS_EXTERN_DECL)
                register_data(string_kind(), referrer_section_number(referrer), r, referrer);
        }
    }
}

void register_uninitialized()
{
    for (DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict) {
        if (!is_unit_variable(s))
            continue;
        const SymtDictEntry* e = SymtDict_FindByDict(s->dict_no, SYMT_KIND_SYMBOL);
        if (e && e->record)
            continue;
        register_data((uint32_t)orv_section_kind(s, 0), Sec_SymbolSectionNumber(s), nullptr, s);
    }
}

/* final,deleteNoReferData, with optimization: the unit's static variables
 * that neither its code nor a written initial value names.  What the code
 * names is read from the unit's finished instruction stream; what the
 * initial values name, from the records of the variables kept, until no new
 * one is kept.  A unit whose data was laid out before its functions were
 * compiled (an address map no link has written yet) keeps every variable:
 * its code is compiled against that layout. */
struct Unreferenced {
    bool active = false;
    std::unordered_set<const void*> code_targets;  /* what the code's address operands name */
    std::unordered_set<const DictSymbol*> named;   /* outermost objects */
} unreferenced;

const DictSymbol* outermost_object(const DictSymbol* s)
{
    while (s && (s->TypeInfo & (TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER)) && s->Parent)
        s = s->Parent;
    return s;
}

bool is_static_variable(const DictSymbol* s) { return Sym_Class(s) == CLASS_STATIC && Sym_Kind(s) != KIND_FUNCTION; }

bool deletes_unreferenced()
{
    return opt_final_deleteNoReferData && KX_Cominf && KX_Cominf->optimize != 0 && Final.running &&
           !(Map_IsEnabled() && !Map_IsLoaded());
}

void find_unreferenced()
{
    unreferenced.active = deletes_unreferenced();
    unreferenced.named.clear();
    if (!unreferenced.active)
        return;
    /* an address operand names a symbol, or a constant whose address a
     * symbol gives; both are looked up by their address */
    const std::unordered_set<const void*>& targets = unreferenced.code_targets;
    for (const DictSymbol* d = Dict_FirstSymbol; d; d = d->next_dict)
        if (targets.count(d))
            unreferenced.named.insert(outermost_object(d));
    for (const Csym* c = Dict_FirstCsym; c; c = c->next_csym)
        if (c->BaseSymbol && targets.count(c))
            unreferenced.named.insert(outermost_object(c->BaseSymbol));
    /* the targets of the initial values that are written */
    for (bool grew = true; grew;) {
        grew = false;
        for (InitRecord* r = FnInitData_FirstRecord(); r; r = r->next) {
            const SymtDictEntry* owner = r->entry;
            const DictSymbol* o = owner && owner->kind == SYMT_KIND_SYMBOL ? static_cast<const DictSymbol*>(owner->entry)
                                                                           : nullptr;
            if (o && is_static_variable(o) && !unreferenced.named.count(outermost_object(o)))
                continue;
            for (const InitItem* item = r->first; item; item = item->next) {
                const SymtDictEntry* t = item->referenced_entry;
                if (item->core_type != INIT_CORE_ADDRESS || !t || !t->entry)
                    continue;
                const DictSymbol* target = t->kind == SYMT_KIND_SYMBOL ? static_cast<const DictSymbol*>(t->entry)
                                           : t->kind == SYMT_KIND_CONSTANT
                                               ? static_cast<const Csym*>(t->entry)->BaseSymbol
                                               : nullptr;
                if (target && unreferenced.named.insert(outermost_object(target)).second)
                    grew = true;
            }
        }
    }
}

/* Whether a variable's record or storage is written. */
bool must_emit_symbol(const DictSymbol* s)
{
    if (Sym_Class(s) != CLASS_STATIC && s->Location == -1)
        return false;
    /* a static variable that nothing names, unless it lies in the area that
     * GBR points at (#pragma gbr_base) */
    if (unreferenced.active && is_static_variable(s) && !(s->ExtraFlags & (EF_GBR_BASE | EF_GBR_BASE1)) &&
        !unreferenced.named.count(outermost_object(s)))
        return false;
    return Sym_Class(s) != CLASS_REGISTER;
}

void define_label_line(int32_t label)
{
    if (orv_data_text_wanted()) {
        if (Final_ObjectListing())
            orv_list_location(Sec_CurrentLocation());
        const std::string text = "L" + std::to_string(label) + ":";
        FinalIo_PutText(orv_data_stream(), text.c_str(), FIELD_LABEL);
        orv_data_end_line();
    }
}

/* The heading of a constant or literal: padding after the previous one, the
 * section, the label. */
void write_label_heading(int32_t label, int32_t kind)
{
    if (DataW.label_pending && Sec.current_kind > 0) {
        const int32_t a = Sec_DirectiveAlign();
        const uint32_t alignment = a == 8 ? 8u : a == 32 ? 32u : 4u;
        const uint32_t at = Sec_CurrentLocation();
        if (at % alignment)
            orv_write_zero_fill(alignment - at % alignment);
    }
    DataW.label_pending = 1;
    orv_select_data_section(kind, 2);
    if (Sec.sizing_pass) {
        if (SectionTableEntry* e = Sec_CurrentRecord(SECTION_TABLE_SIZING, Sec.current_kind))
            e->end = (e->end + 3) & ~3;
        return;
    }
    Sec_PadTo(4);
    define_label_line(label);
    if (orv_data_object_output()) {
        const std::string name = "L" + std::to_string(label);
        ObjRec_NewSymbol(name.c_str(), 6, 0, -1, 0, 0, 0);
        ObjRec_NewDefinition(-1, name.c_str(), 0);
    }
}

/* The data unit of a structure: its members' largest alignment, at most 4;
 * 1 when a member structure is packed. */
int32_t packed_unit_size(const DictSymbol* s)
{
    int32_t unit = 0;
    for (const DictSymbol* m = s->MemberList; m; m = m->Next) {
        if ((Sym_Is(m, TI_IS_STRUCT) || Sym_Is(m, TI_IS_UNION)) && Sym_PackValue(m) != 0)
            return 1;
        if (m->Boundary > unit)
            unit = m->Boundary;
    }
    return unit > 4 ? 4 : unit;
}

void set_data_alignment(const DictSymbol* s)
{
    DataW.packing = 0;
    DataW.unit_size = s->Boundary;
    if ((Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION)) && Sym_PackValue(s) != 0) {
        /* a packed structure's members lie at any byte: its data is written
         * in bytes */
        DataW.packing = Sym_PackValue(s);
        DataW.unit_size = packed_unit_size(s);
    }
    if (DataW.unit_size == 0)
        DataW.unit_size = 4;
    if (DataW.unit_size > 4)
        DataW.unit_size = 4;
    Sec_AlignForSymbol(s, DataW.unit_size - 1);
}

/* The label line, comment and object symbol of a variable. */
void write_variable_label(DictSymbol* s, uint32_t size)
{
    const bool is_static = Sym_Class(s) == CLASS_STATIC;
    const std::string name = orv_var_name(s);
    /* Code compiled against the layout made before the unit's functions
     * addresses the variable by the place recorded there, so the object's
     * own layout pass keeps that record and the writing pass checks it. */
    const bool compiled_against_layout = Map_IsEnabled() && !Map_IsLoaded();
    if (Sec.sizing_pass) {
        if (!(compiled_against_layout && Final.running))
            Sec_RecordSymbolPlace(s, Sec_CurrentLocation());
        return;
    }
    if (compiled_against_layout)
        Sec_CheckSymbolPlace(s, Sec_CurrentLocation());
    if (orv_data_text_wanted()) {
        if (Final_ObjectListing())
            orv_list_location(Sec_CurrentLocation());
        FinalIo_PutText(orv_data_stream(), (name + ":").c_str(), FIELD_LABEL);
        FinalIo_PutText(orv_data_stream(), ("; static: " + (is_static ? name : orv_plain_name(s))).c_str(),
                        FIELD_COMMENT);
        orv_data_end_line();
    }
    if (orv_data_object_output())
        ObjRec_NewSymbol(name.c_str(), is_static ? 6 : 4, size, s->dict_no, 0, 0, 0);
}

bool write_symbol_heading(DictSymbol* s)
{
    if (!must_emit_symbol(s))
        return false;
    Sec_SetDataSymbol(s);
    orv_select_data_section(orv_section_kind(s, 1), 1);
    set_data_alignment(s);
    write_variable_label(s, (uint32_t)s->ByteOrBitSize);
    DataW.label_pending = 0;
    return true;
}

bool write_record(InitRecord* r, uint32_t kind)
{
    Sec_SetDataSymbol(nullptr);
    bool written = false;
    const SymtDictEntry* owner = r->entry;
    if (owner && owner->kind == SYMT_KIND_SYMBOL && owner->entry) {
        written = write_symbol_heading(static_cast<DictSymbol*>(owner->entry));
    } else if (owner && owner->kind == SYMT_KIND_CONSTANT && owner->entry) {
        /* a constant is written only when something names it */
        const int32_t label = orv_constant_label(static_cast<const Csym*>(owner->entry), false);
        if (label >= 0) {
            Sec.has_constant_record = true;
            Sec.constant_section_number = Sec_ConstantSectionNumber(static_cast<const Csym*>(owner->entry));
            write_label_heading(label, (int32_t)(kind & ~UNOWNED_FLAG));
            Sec.has_constant_record = false;
            written = true;
        }
    } else {
        if (!owner && !r->back_link)
            LOGICAL_ERROR(1, "no dictionary and no reference from elsewhere");
        /* a literal lies in the section of the variable that it initialises */
        Sec.has_constant_record = true;
        Sec.constant_section_number = referrer_section_number(owner_symbol(r->back_link));
        write_label_heading(orv_literal_label(r), (int32_t)(kind & ~UNOWNED_FLAG));
        Sec.has_constant_record = false;
        written = true;
    }
    DataW.cur_size = DataW.cur_attr = DataW.last_size = DataW.last_attr = 0;
    return written;
}

/* Element code (0 byte, 1 halfword, 3 word) and count of a variable's storage. */
void storage_units(const DictSymbol* s, int32_t* code, int32_t* count)
{
    const int32_t size = s->ByteOrBitSize;
    if (Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION)) {
        int32_t a = s->Boundary;
        if (a <= 0 || a > 4)
            a = 4;
        if (a == 3)
            a = 2;
        *code = a - 1;
        *count = (size + a - 1) / a;
        return;
    }
    /* the units cover the whole variable: a char array of 15 bytes reserved
     * in words takes 4 of them, never 3 */
    int32_t e = orv_element_size(s);
    if (e == 8 || e == 0 || Sym_DeclaredType(s) == DT_POINTER) {
        *code = 3;
        *count = (size + 3) / 4;
        return;
    }
    *code = e - 1;
    *count = (size + e - 1) / e;
}

void reserve_variable(DictSymbol* s, int32_t kind)
{
    if (!must_emit_symbol(s))
        return;
    Sec_SetDataSymbol(s);
    orv_select_data_section(kind, 1);
    int32_t code = 3, count = 0;
    storage_units(s, &code, &count);
    const int32_t unit = code == 0 ? 1 : code == 1 ? 2 : 4;
    Sec_AlignForSymbol(s, code);
    write_variable_label(s, (uint32_t)(unit * count));
    if (Sec.sizing_pass) {
        orv_data_advance((uint32_t)(unit * count));
        return;
    }
    if (orv_data_text_wanted()) {
        static const char* const res[4] = {".RES.B", ".RES.W", ".RES", ".RES.L"};
        if (Final_ObjectListing()) {
            orv_list_location(Sec_CurrentLocation());
            orv_list_code_value(0, unit, 0);
        }
        FinalIo_PutText(orv_data_stream(), res[code], FIELD_INSTRUCTION);
        FinalIo_PutText(orv_data_stream(), std::to_string(count).c_str(), FIELD_OPERAND);
        orv_data_end_line();
    }
    if (orv_data_object_output())
        orv_obj_put_reserved_units(code, count);
    else
        orv_data_advance((uint32_t)(unit * count));
}

/* The nodes of a group in writing order: its section numbers, then the
 * symbols at fixed addresses. */
std::vector<SectionNode*> all_nodes_of(DataGroup& g)
{
    std::vector<SectionNode*> out;
    for (SectionNode& n : g.nodes)
        out.push_back(&n);
    for (SectionNode& n : g.extra)
        out.push_back(&n);
    return out;
}

std::vector<SectionNode> all_nodes(const DataGroup& g)
{
    std::vector<SectionNode> out = g.nodes;
    out.insert(out.end(), g.extra.begin(), g.extra.end());
    return out;
}

/* The constants that written initializers point to get their labels before
 * anything is written, so that a constant placed before its referrer is
 * written too. */
void label_constant_targets()
{
    for (const DataGroup& g : groups)
        for (const SectionNode& node : all_nodes(g))
            for (const std::vector<DataEntry>& list : node.lists)
                for (const DataEntry& e : list) {
                    if (!e.record)
                        continue;
                    const SymtDictEntry* owner = e.record->entry;
                    if (!owner)
                        continue;
                    if (owner->kind == SYMT_KIND_SYMBOL && owner->entry &&
                        !must_emit_symbol(static_cast<const DictSymbol*>(owner->entry)))
                        continue;
                    if (owner->kind == SYMT_KIND_CONSTANT &&
                        orv_constant_label(static_cast<const Csym*>(owner->entry), false) < 0)
                        continue;
                    for (const InitItem* item = e.record->first; item; item = item->next) {
                        const SymtDictEntry* t = item->referenced_entry;
                        if (item->core_type == INIT_CORE_ADDRESS && t && t->kind == SYMT_KIND_CONSTANT && t->entry)
                            orv_constant_label(static_cast<const Csym*>(t->entry), true);
                    }
                }
}

void write_list(const DataGroup& g, int32_t list_index, std::vector<DataEntry>& list)
{
    Sec.alignment_class = !g.stuffed ? 0 : list_index == 0 ? 4 : list_index == 1 ? 2 : 1;
    for (DataEntry& e : list) {
        if (!e.record) {
            reserve_variable(e.symbol, (int32_t)(g.kind & ~UNOWNED_FLAG));
            DataW.label_pending = 0;
        } else if (write_record(e.record, g.kind)) {
            orv_write_data_items(e.record);
        }
        DataW.packing = 0;
    }
    Sec.alignment_class = 0;
}

void write_node(const DataGroup& g, SectionNode& node)
{
    for (int32_t list = 0; list < 3; ++list)
        write_list(g, list, node.lists[list]);
}

} // namespace

bool orv_data_object_output(void) { return Final_OutputKind() == OUTPUT_MACHINE; }
bool orv_data_text_wanted(void) { return !Sec.sizing_pass && (!orv_data_object_output() || Final_ObjectListing()); }
int16_t orv_data_stream(void) { return orv_data_object_output() ? STREAM_LIST : STREAM_ASM; }

void orv_data_advance(uint32_t n)
{
    const int32_t table = Sec.sizing_pass ? SECTION_TABLE_SIZING : SECTION_TABLE_REAL;
    if (SectionTableEntry* e = Sec_CurrentRecord(table, Sec.current_kind))
        e->end += (int32_t)n;
}

void orv_data_end_line(void)
{
    if (orv_data_text_wanted())
        FinalIo_NewLine(orv_data_stream());
    DataW.item_count = 0;
}

void orv_select_data_section(int32_t kind, int32_t mode)
{
    if (kind != 5 || Sec.sizing_pass)
        Sec.current_kind = (int16_t)kind;
    if (mode == 2 && !Sec.sizing_pass)
        Sec_SetDataSymbol(nullptr);
    /* a variable at a fixed address that follows directly on the previous
     * one stays in its section */
    const bool absolute = mode == 1 && Sec.has_data_symbol && Sec.data_facts.absolute;
    if (absolute && ((kind >= 1 && kind <= 3) || (kind >= 9 && kind <= 14))) {
        const std::string prefix = std::string("$ADDRESS$") + orv_section_letter(kind);
        if (Sec.last_selected.compare(0, prefix.size(), prefix) == 0 &&
            Sec_CurrentLocation() == Sec.data_facts.address) {
            const int32_t table = Sec_ActiveTable();
            for (SectionTableEntry* e = SectionTable[table][kind]; e; e = e->next)
                if (Sec.last_selected == e->name)
                    Sec.current[table][kind] = e;
            return;
        }
    }
    std::vector<char> buffer(SEC_NAME_BUFFER, 0);
    const int32_t length = Sec_BuildName(buffer.data(), kind, mode);
    const std::string name = buffer.data();
    const int32_t effective = Sec.current_kind;
    if (name == Sec.last_selected) {
        if (orv_data_object_output())
            Sec_NoteObjectAlign(name.c_str(), effective);
        return;
    }
    Sec.last_selected = name;
    if (Sec.sizing_pass) {
        /* the object's layout reserves the sections with these alignments */
        if (orv_data_object_output())
            Sec_NoteObjectAlign(name.c_str(), effective);
        return;
    }
    Section_NoteUsedName(name.c_str());
    if (orv_data_object_output()) {
        Sec_NoteObjectAlign(name.c_str(), effective);
        if (Final_ObjectListing() && !Sec.sizing_pass)
            orv_list_marker(name.c_str(), length);
        return;
    }
    orv_data_end_line();
    Sec_NoteDirective(name.c_str());
    const bool code = effective == 0 || effective == 7 || effective == 8;
    std::string operand = name + (code ? ",CODE" : ",DATA");
    const int32_t code_member = KX_Cominf ? KX_Cominf->align_mode : 0;
    if (absolute) {
        operand += ",LOCATE=" + Hex_Text(Sec.data_facts.address, 0);
    } else if (code) {
        operand += code_member == 1 ? ",ALIGN=16" : code_member == 2 ? ",ALIGN=32" : ",ALIGN=4 ";
    } else {
        const int32_t declared = Sec_DirectiveAlign();
        if (declared == 32)
            operand += ",ALIGN=32";
        else if (declared == 8)
            operand += ",ALIGN=8 ";
        else if (Sec.alignment_class == 1)
            operand += ",ALIGN=1 ";
        else if (Sec.alignment_class == 2)
            operand += ",ALIGN=2 ";
        else
            operand += ",ALIGN=4 ";
    }
    FinalIo_PutText(STREAM_ASM, ".SECTION", FIELD_INSTRUCTION);
    FinalIo_PutText(STREAM_ASM, operand.c_str(), FIELD_OPERAND);
    FinalIo_NewLine(STREAM_ASM);
}

int32_t orv_find_data_label(const void* owner, int64_t offset)
{
    for (const DataLabel& l : labels)
        if (l.owner == owner && l.offset == offset)
            return l.number;
    return -1;
}

int32_t orv_new_data_label(const void* owner, int64_t offset)
{
    /* the code's labels and the pools' come from the same counter: one
     * number never names two places */
    const int32_t number = (int32_t)RF_new_label();
    labels.push_back({owner, offset, number});
    return number;
}

int32_t orv_constant_label(const Csym* constant, bool referenced)
{
    DictSymbol* anchor = constant ? Toc_GetSymbol(constant) : nullptr;
    const LabelTableEntry* entry = anchor ? LabelTable_LookupSymbol(anchor) : nullptr;
    if (!entry)
        LOGICAL_ERROR(1, "the internal label number of the CSYMBOL is not set");
    if (orv_find_static_label(entry, constant->Location, 0))
        return orv_static_label_current();
    if (opt_final_is_ddata && !referenced)
        return -1;
    return orv_new_static_label(anchor, constant->Location, 0);
}

void orv_clear_data_labels(void) { labels.clear(); }

void orv_note_code_references(void)
{
    unreferenced.code_targets.clear();
    if (!deletes_unreferenced())
        return;
    for (const PseudoCode* p = PS_mgr_get_top(); p; p = p->Next) {
        const uint8_t k = p->Addr.AddrKind;
        if (p->Code != PS_DELETED && (k == ADDR_SYMBOL || k == ADDR_SYMBOL_KIND5 || k == ADDR_SYMBOL_KIND6))
            unreferenced.code_targets.insert(reinterpret_cast<const void*>(p->Addr.AddrLabel));
    }
}

std::string orv_plain_name(const DictSymbol* s)
{
    return s && s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : std::string();
}

bool orv_is_runtime_routine(const DictSymbol* s)
{
    /* a function the compiler made with a body of its own (a parallel
     * function) is the unit's, named as its other functions are */
    return s && Sym_Kind(s) == KIND_FUNCTION && Sym_Is(s, TI_IS_COMPILER_GENERATED) && !s->Func && s->Ident &&
           s->Ident->length > 0 && s->Ident->text[0] == '_';
}

std::string orv_static_number_suffix(const DictSymbol* s)
{
    if (!s || Sym_Class(s) != CLASS_STATIC || Sym_Kind(s) != KIND_OBJECT || s->BlockNestLevel <= 0)
        return std::string();
    return "$" + std::to_string(s->Frt_No != 0 ? s->Frt_No : s->dict_no);
}

std::string orv_var_name(const DictSymbol* s)
{
    if (orv_is_runtime_routine(s))
        return orv_plain_name(s);
    return (Sym_Class(s) == CLASS_STATIC ? "__$" : "_") + orv_plain_name(s) + orv_static_number_suffix(s);
}

void orv_build_data_tables(void)
{
    if (tables_built)
        return;
    tables_built = true;
    find_unreferenced();
    classify_records();
    register_uninitialized();
    add_gbr_data_nodes();
    gather_gbr_group();
}

void orv_free_data_tables(void)
{
    groups.clear();
    tables_built = false;
}

void orv_write_all_data(void)
{
    DataW = DataWriterState{};
    label_constant_targets();
    for (DataGroup& g : groups) {
        const uint32_t kind = g.kind & ~UNOWNED_FLAG;
        const std::vector<SectionNode*> nodes = all_nodes_of(g);
        if (kind >= 9 && kind <= 14) {
            for (int32_t list = 0; list < 3; ++list)
                for (SectionNode* node : nodes)
                    write_list(g, list, node->lists[list]);
            continue;
        }
        for (SectionNode* node : nodes) {
            if (stuff_gbr() || node->extra || !is_gbr_number(node->number)) {
                write_node(g, *node);
                continue;
            }
            /* a GBR area is written once, where the data group reaches it,
             * with the parts of every group in group order */
            if (g.kind != 2)
                continue;
            for (DataGroup& other : groups)
                for (SectionNode& n : other.nodes)
                    if (n.number == node->number)
                        write_node(other, n);
        }
    }
    orv_data_end_line();
}

/* The driver's entries. */

void orv_clear_final_state(void)
{
    DataW = DataWriterState{};
    unreferenced = Unreferenced{};
    orv_free_data_tables();
    orv_clear_data_labels();
}

void orv_size_unit_data(void)
{
    if (!KX_Cominf)
        return;
    /* outside the final phase (the unit's sections registered before its
     * functions are compiled) the registries start empty */
    if (!Final.running)
        Sec_ResetUnit();
    const bool opened = !FnInitData_IsOpen();
    if (opened)
        FnInitData_Open(TocUsage_Collect);
    orv_build_data_tables();
    /* the labels of the layout pass are made again, with the same numbers */
    const int32_t saved_counter = KX_Cominf->label;
    const uint32_t saved_next = PG_get_label_counter();
    const size_t saved_static = orv_static_label_count();
    const std::vector<DataLabel> saved_labels = labels;
    const int16_t saved_kind = Sec.current_kind;
    Sec.sizing_pass = 1;
    Sec.layout_run = 1;
    Sec.last_selected.clear();
    orv_write_all_data();
    Sec.sizing_pass = 0;
    Sec.layout_run = 0;
    Sec.last_selected.clear();
    Sec.current_kind = saved_kind;
    KX_Cominf->label = saved_counter;
    PG_set_label_counter(saved_next);
    orv_truncate_static_labels(saved_static);
    labels = saved_labels;
    if (opened) {
        orv_free_data_tables();
        FnInitData_Close();
    }
}

void orv_write_init_data(void)
{
    if (!KX_Cominf)
        return;
    orv_build_data_tables();
    orv_write_all_data();
    orv_free_data_tables();
}
