/*
 * The DWARF output of a unit.  At the start of the final output the front
 * end's debug file is read and the line program's header is written; while
 * the code is encoded every instruction adds its line entry and passes the
 * frame recognizer; at the end of the code the last function's rows are
 * written; before the object is laid out the frames get their address
 * ranges, the functions their frame base and return address, and the entry
 * tree its addresses, locations and pruning; the ELF writer registers the
 * debug sections with the object's own and has them written last, after the
 * $iop section, with their relocations.
 */
#include "KXfinal/DWARF/dwf_output.h"

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/byte_encode.h"
#include "KXfinal/DWARF/dwf_frame.h"
#include "BackMain/source_position.h"
#include "KXfinal/DWARF/dwf_line.h"
#include "KXfinal/DWARF/dwf_locations.h"
#include "KXfinal/DWARF/dwf_tree.h"
#include "KXfinal/elf_writer.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_pending.h"
#include "KXfinal/final_sections.h"
#include "KXfinal/insn_table.h"
#include "KXfinal/obj_records.h"
#include "KXfinal/orv_data.h"
#include "KXfinal/orv_section.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

// The order is that of the flags in program[] in Dwf_RegisteredSections, and also the order in
// which Dwf_FinishOutput writes the sections. An entry added or moved here must be moved in
// program[] as well, and the loop bound of 8 there must follow.
const char* const debug_names[] = {".debug_info", ".debug_abbrev", ".debug_loc", ".debug_line",
                                   ".debug_macinfo", ".debug_frame", ".debug_pubnames", ".debug_aranges"};
// Indexed by the LIST_ values below and parallel to rela[] in Dwf_RegisteredSections.
// .debug_abbrev and .debug_macinfo are absent because nothing here puts a relocation into them.
const char* const relocated_names[] = {".debug_info", ".debug_loc", ".debug_line",
                                       ".debug_frame", ".debug_pubnames", ".debug_aranges"};
enum { LIST_INFO, LIST_LOC, LIST_LINE, LIST_FRAME, LIST_PUBNAMES, LIST_ARANGES, LIST_COUNT };

// One list per relocated section, kept in ascending offset by Dwf_AddRelocation.
// Dwf_BuildRelocations fills them from empty, and Dwf_FinishOutput turns them into .rela sections.
std::vector<DwarfRelocation> relocations[LIST_COUNT];
// The line writer reaches this record through DwfCurrentFunction. It is a separate object, not an
// element of DwfFunctions(), so the pointer stays good when that vector grows.
DwfFunctionRecord current_record;
bool epilogue_region;
// Set by DwfLine_BuildUnit and read by Dwf_WriteUnitSections for the frames and the block ranges,
// so the former has to run first.
uint32_t code_end;

// DWF_ACTIVE is set only after the front end's debug file was read. Without it the entry points
// that test this return without doing anything.
bool active() { return (DwarfSectionFlags & DWF_ACTIVE) != 0; }

void put8(std::vector<uint8_t>& b, uint8_t v) { b.push_back(v); }
void put16(std::vector<uint8_t>& b, uint32_t v)
{
    uint8_t t[2];
    PutTarget16(t, v);
    b.insert(b.end(), t, t + 2);
}
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    uint8_t t[4];
    PutTarget32(t, v);
    b.insert(b.end(), t, t + 4);
}
void put_uleb(std::vector<uint8_t>& b, uint32_t v)
{
    // A 32-bit value needs at most five ULEB128 bytes of seven bits each, so eight are enough.
    uint8_t t[8];
    b.insert(b.end(), t, t + EncodeULEB128(t, v));
}

/* Closes the function being written at end: its range, its line rows. */
void close_function(uint32_t end)
{
    if (DwfFunctions().empty())
        return;
    DwfFunction& f = DwfFunctions().back();
    // high == 0 marks a function that is still open. One already closed is left alone, so its line
    // rows are not emitted a second time.
    if (f.high != 0 || f.low > end)
        return;
    f.high = end;
    DwfLine_EmitFunction();
    // Fetched only after DwfLine_EmitFunction, which can fill the field through
    // DwfCurrentFunction. It is then set back to -1, so that the position belongs to this function
    // alone.
    f.line_address_pos = current_record.set_address_field;
    current_record.set_address_field = -1;
}

// Starts the record of a new function at start and makes it the current one. A function without a
// symbol gets dictionary number -1 and an empty name. The caller must have closed the previous
// function, since close_function looks at the last record only.
void open_function(const PseudoCode& r, uint32_t start)
{
    const FunctionRecord* fr = reinterpret_cast<const FunctionRecord*>(r.Args[0]);
    DwfFunction f{};
    f.record = fr;
    f.symbol = fr ? fr->Symbol : nullptr;
    f.dict_no = f.symbol ? f.symbol->dict_no : -1;
    f.name = f.symbol ? orv_var_name(f.symbol) : "";
    f.entry = Dwf_FindEntryBySymbol(f.dict_no);
    f.section = Sec_CurrentRecord(SECTION_TABLE_REAL, SECTION_KIND_P)
                    ? Sec_CurrentRecord(SECTION_TABLE_REAL, SECTION_KIND_P)->name
                    : "";
    f.low = start;
    // Zero means open until close_function sets the real end.
    f.high = 0;
    f.line_address_pos = -1;
    f.fde = (size_t)-1;
    if (fr && (fr->RegAttrFlags & FRA_INTERRUPT))
        f.flags |= 1;
    if (f.entry < 0) {
        // Without a debugging entry there is nothing to hang frame attributes on, so no frame
        // description is begun and fde stays -1. The same bit is handed on in current_record.
        f.flags |= 4;
    } else {
        DwfBeginFunction(start, (int32_t)(f.flags & 1));
        // Relies on the description begun just above being the last in the list.
        f.fde = DwfFrame_Descriptions().size() - 1;
    }
    // The push may move the earlier records, so pointers into DwfFunctions() must not be held
    // across the opening of a function. framed_functions is filled only once all functions are
    // recorded.
    DwfFunctions().push_back(f);
    current_record = DwfFunctionRecord{f.symbol, f.flags & 4, -1};
    DwfCurrentFunction = &current_record;
}

/* The functions whose frame attributes are written. */
std::vector<const DwfFunction*> framed_functions;

/* DW_AT_frame_base and DW_AT_return_addr of one function with frame
 * information.  Written when its entry is completed, before the locations of
 * its variables, so that the location lists follow the entries' order. */
void add_frame_attributes_of(DwfFunction& f)
{
    const bool relocated = Dwf_RelocatedMode();
    {
        if (f.fde == (size_t)-1 || f.entry < 0)
            return;
        // The function may already have been handled through Dwf_AddFrameAttributesOfFunction. A
        // second pass would add both attributes and their lists again.
        for (const DwfFunction* g : framed_functions)
            if (g == &f)
                return;
        framed_functions.push_back(&f);
        const DwfFrameDescription& d = DwfFrame_Descriptions()[f.fde];
        auto add_list = [&](uint32_t attribute, const std::vector<std::pair<std::pair<uint32_t, uint32_t>,
                                                                            std::vector<uint8_t>>>& list) {
            // The attribute's value is where the list will begin, so the size is taken before the
            // first entry is written. If the attribute is not accepted, nothing goes into
            // .debug_loc and no orphan list is left.
            const uint32_t at = (uint32_t)DwfLoc_Contents().size();
            uint8_t offset[4];
            PutTarget32(offset, at);
            if (Dwf_AddSymbolAttribute(f.dict_no, attribute, DW_FORM_data4, offset, 4) <= 0)
                return;
            const int32_t e = Dwf_FindEntryBySymbol(f.dict_no);
            for (const auto& [range, expr] : list) {
                if (relocated) {
                    // Remembers where the entry's two address words will lie, before they are
                    // written. Dwf_BuildRelocations later relocates offset and offset + 4 against
                    // the function's symbol.
                    Dwf.entries[(size_t)e].loc_relocs.push_back(
                        {(uint32_t)DwfLoc_Contents().size(), range.first, range.second});
                }
                {
                    DwfWriteLocEntry(range.first, range.second, expr.data(), (uint32_t)expr.size());
                }
            }
            // A pair of zeros ends a location list.
            DwfWriteLocEntry(0, 0, nullptr, 0);
        };
        // Gives one expression for the whole function. In relocated mode it becomes a list with
        // the single range [low, high). Otherwise it is a block with a length byte in front:
        // register 96 is 90 60 as an expression and 02 90 60 as a block.
        auto add_block = [&](uint32_t attribute, const std::vector<uint8_t>& expr) {
            if (relocated) {
                add_list(attribute, {{{f.low, f.high}, expr}});
                return;
            }
            std::vector<uint8_t> block{(uint8_t)expr.size()};
            block.insert(block.end(), expr.begin(), expr.end());
            Dwf_AddSymbolAttribute(f.dict_no, attribute, DW_FORM_block1, block.data(), (uint32_t)block.size());
        };
        auto breg15 = [](int32_t offset) {
            // 0x7F is DW_OP_breg15: the contents of R15 plus a signed LEB128 offset. An offset of
            // 8 gives 7F 08.
            std::vector<uint8_t> b{0x7F};
            uint8_t t[8];
            b.insert(b.end(), t, t + EncodeSLEB128(t, offset));
            return b;
        };
        auto regx = [](uint32_t reg) {
            // 0x90 is DW_OP_regx, which names a register by an unsigned LEB128 number and so says
            // the value is in the register, not in memory.
            std::vector<uint8_t> b{0x90};
            uint8_t t[8];
            b.insert(b.end(), t, t + EncodeULEB128(t, reg));
            return b;
        };
        bool saved_in_frame = false;
        // Kinds 0 and 3 are the events that tell of a return address held in the frame. Any one of
        // them means a location list for DW_AT_return_addr further down.
        for (const DwfReturnEvent& e : d.returns)
            saved_in_frame = saved_in_frame || e.kind == 0 || e.kind == 3;
        /* the frame base: the CFA, R15 less the CFA offset of each stretch.
         * When the return address needs a location list of its own (it is
         * saved in the frame, or every location is a list) the frame base
         * is told as the CFA itself (DW_OP_call_frame_cfa, which the frame
         * description defines at every address): the host's readers take
         * one location list per entry, not two. */
        if (saved_in_frame || relocated) {
            // A block of length 1 holding only DW_OP_call_frame_cfa, 0x9C.
            const uint8_t cfa[2] = {1, 0x9C};
            Dwf_AddSymbolAttribute(f.dict_no, DW_AT_frame_base, DW_FORM_block1, cfa, 2);
        } else if (d.offsets.empty()) {
            add_block(DW_AT_frame_base, breg15(0));
        } else {
            std::vector<std::pair<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>>> list;
            uint32_t start = f.low;
            int32_t previous = 0;
            // Each event closes the stretch before it, which still has the previous offset. With
            // low 0x100, high 0x120 and one event at 0x104 with offset -8, the list is [0x100,
            // 0x104) with R15+0 and [0x104, 0x120) with R15+8. Of two events at one address the
            // later wins, as the stretch between them is empty.
            for (const DwfOffsetEvent& e : d.offsets) {
                // For style 1 with the second style flag, stretches whose offset is still 0 get no
                // entry at all.
                if (e.address > start && !(d.style == 1 && (f.flags & 2) && previous == 0))
                    list.push_back({{start, e.address}, breg15(-previous)});
                previous = e.offset;
                start = e.address;
            }
            if (start < f.high)
                list.push_back({{start, f.high}, breg15(-previous)});
            add_list(DW_AT_frame_base, list);
        }
        /* the return address: in the return register until the prologue
         * stores it in the frame, there (relative to the frame base) until
         * an epilogue loads it back, in the register again up to the return */
        const uint32_t return_register = d.style == 0 ? 96 : 97;
        const int32_t cpu = KX_Cominf ? KX_Cominf->cpu_type : 0;
        auto fbreg = [](int32_t offset) { return DwfLocationExpr(false, offset); };
        // Reads the word at frame base - 4 and adds 4 to it. The result is the address of the
        // return address, which is thus found through a saved pointer and not at a fixed frame
        // offset.
        auto saved_at_entry = []() {
            std::vector<uint8_t> b = DwfLocationExpr(false, -4);
            b.push_back(0x06); /* DW_OP_deref */
            b.push_back(0x23); /* DW_OP_plus_uconst 4 */
            b.push_back(4);
            return b;
        };
        const DwfReturnEvent* first = nullptr;
        for (const DwfReturnEvent& e : d.returns)
            if (!first && (e.kind == 0 || e.kind == 3))
                first = &e;
        // The return address was never saved, so one location serves the whole function: the
        // return register, or frame base + 0 for a style other than 0 on cpu types 0 and 1. A
        // missing KX_Cominf counts as cpu type 0.
        if (!first) {
            if (d.style == 0 || !(cpu == 0 || cpu == 1))
                add_block(DW_AT_return_addr, regx(return_register));
            else
                add_block(DW_AT_return_addr, fbreg(0));
            return;
        }
        // When the first saving event is of kind 3, later kind 2 events are ignored, and a
        // remaining tail is found through R15 or the saved pointer, not in the return register.
        const bool entry_save = first->kind == 3;
        std::vector<std::pair<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>>> list;
        auto add_entry = [&](uint32_t begin, uint32_t end, std::vector<uint8_t> expr) {
            /* an empty stretch is left out: with begin and end both 0 it
             * would read as the end of the list */
            if (begin < end)
                list.push_back({{begin, end}, std::move(expr)});
        };
        uint32_t start = f.low;
        int32_t saved = 0;
        int32_t last_kind = -1;
        // An event's kind tells where the return address was up to its address, not after it. Take
        // low 0, high 0x40 and events kind 0 at 4 with value -4, kind 1 at 0x38 and kind 2 at
        // 0x3C. The list is then [0, 4) register, [4, 0x38) frame base - 4 and [0x38, 0x40)
        // register.
        for (size_t k = 0; k < d.returns.size(); ++k) {
            const DwfReturnEvent& e = d.returns[k];
            // Events past the end of the function are cut to it, so no range reaches into the next
            // function.
            uint32_t end = e.address < f.high ? e.address : f.high;
            switch (e.kind) {
            case 0:
                add_entry(start, end, regx(return_register));
                // The new offset holds from here on. It must be set after the entry above, which
                // describes the stretch before the save.
                saved = e.value;
                break;
            case 1: add_entry(start, end, fbreg(saved)); break;
            case 2:
                if (entry_save)
                    continue;
                if (k + 1 == d.returns.size())
                    end = f.high;
                add_entry(start, end, regx(return_register));
                break;
            case 3: add_entry(start, end, saved_at_entry()); break;
            // Kind 4 ends a stretch in which the return address lay at R15 - saved. The new value
            // is taken over only for what follows.
            default: {
                std::vector<uint8_t> b{0x7F};
                uint8_t t[8];
                b.insert(b.end(), t, t + EncodeSLEB128(t, -saved));
                add_entry(start, end, b);
                saved = e.value;
                break;
            }
            }
            last_kind = e.kind;
            // start moves forward only, which keeps the ranges ascending and disjoint even if an
            // event's address lies behind the previous one.
            start = end > start ? end : start;
        }
        // The stretch after the last event has no event to close it, so its location follows from
        // the kind of the last one taken: after kind 4 through the saved pointer, after kind 0 in
        // the frame.
        if (start < f.high) {
            if (last_kind == 4) {
                add_entry(start, f.high, saved_at_entry());
            } else if (last_kind == 0) {
                add_entry(start, f.high, fbreg(saved));
            } else if (entry_save) {
                std::vector<uint8_t> b{0x7F};
                uint8_t t[8];
                b.insert(b.end(), t, t + EncodeSLEB128(t, -saved));
                add_entry(start, f.high, b);
            } else {
                add_entry(start, f.high, regx(return_register));
            }
        }
        add_list(DW_AT_return_addr, list);
    }
}

/* The functions whose entries were not completed get theirs last. */
void add_frame_attributes()
{
    for (DwfFunction& f : DwfFunctions())
        add_frame_attributes_of(f);
    // The pointers belong to this unit's functions and must not be compared with those of the next
    // unit.
    framed_functions.clear();
}

/* The symbol index of a relocation's symbol in the written symbol table. */
uint32_t symbol_index(const DwarfRelocation& r, int32_t* addend)
{
    *addend = r.addend;
    // Tries the symbol itself first. If it has no index in the table, the section's symbol is used
    // and the symbol's offset is added: addend 8 for a function at 0x40 becomes section + 0x48. An
    // index of 0 is the null symbol of ELF and counts as not found.
    if (r.dict_no >= 0) {
        const ElfSymbolRec* s = Obj_FindSymbolByDictNo(r.dict_no);
        if (s && s->index != 0)
            return s->index;
        *addend = r.addend + r.fallback_addend;
        const ElfSymbolRec* section = Obj_FindSymbolByName(r.fallback_section.c_str());
        if (!r.fallback_section.empty() && section && section->index != 0)
            return section->index;
        /* an object the unit declares but does not define: against its own
         * (undefined) symbol, which the linker settles */
        *addend = r.addend;
        const ElfSymbolRec* global = Obj_FindGlobalSymbolByDictNo(r.dict_no);
        if (global && global->index != 0)
            return global->index;
        LOGICAL_ERROR(1, "relocation information could not be generated");
    }
    const ElfSymbolRec* s = Obj_FindSymbolByName(r.section_symbol.c_str());
    if (!s || s->index == 0)
        LOGICAL_ERROR(1, "the specified section is not registered");
    return s->index;
}

void add_section_reloc(int32_t list, uint32_t offset, const char* section, int32_t addend)
{
    Dwf_AddRelocation(list, DwarfRelocation{offset, section, -1, "", 0, addend});
}

/* A relocation against a function's or object's own symbol; returns the
 * symbol's section offset, the value the field holds in place. */
int32_t add_symbol_reloc(int32_t list, uint32_t offset, int32_t dict_no, int32_t addend)
{
    std::string section;
    int32_t address = 0;
    if (const DwfFunction* f = DwfFindFunctionByDict(dict_no)) {
        section = f->section;
        address = (int32_t)f->low;
    } else if (const ObjectSymbolRecord* o = ObjRec_FindSymbol(dict_no)) {
        section = o->section;
        address = (int32_t)o->value;
    }
    Dwf_AddRelocation(list, DwarfRelocation{offset, "", dict_no, section, address, addend});
    return address;
}

std::vector<uint8_t> info_bytes()
{
    std::vector<uint8_t> b;
    put32(b, Dwf.unit_length);
    // Seven bytes follow the length: the version, the offset of the abbreviations and the address
    // size. The first entry therefore starts at offset 11.
    b.insert(b.end(), Dwf.header + 4, Dwf.header + 11);
    for (const DwarfEntry& e : Dwf.entries) {
        if (e.mark == DWF_MARK_DROPPED)
            continue;
        // A code of 0 ends a list of children and has no data after it. Dropped entries are left
        // out here just as Dwf_BuildRelocations leaves them out, so the output offsets agree.
        put_uleb(b, (uint32_t)e.code);
        if (e.code != 0)
            b.insert(b.end(), e.data.begin(), e.data.end());
    }
    return b;
}

std::vector<uint8_t> abbrev_bytes()
{
    std::vector<uint8_t> b;
    // in_use holds the abbreviations that were given a code, so unused ones are not written. Two
    // zero bytes end each attribute list and one more zero ends the table.
    for (int32_t index : Dwf.in_use) {
        const DwarfAbbrev& a = Dwf.abbrevs[(size_t)index];
        put_uleb(b, (uint32_t)a.code);
        put_uleb(b, a.tag);
        put8(b, a.children);
        for (const auto& [attribute, form] : a.attrs) {
            put_uleb(b, attribute);
            put_uleb(b, form);
        }
        put8(b, 0);
        put8(b, 0);
    }
    put8(b, 0);
    return b;
}

std::vector<uint8_t> pubnames_bytes()
{
    std::vector<uint8_t> b;
    // The 10 bytes are version, unit offset and unit length, the 4 the closing zero; the length
    // field does not count itself. With the single name "main" the length is 14 + 4 + 4 + 1 = 23.
    uint32_t length = 10 + 4;
    for (const DwarfPubName& p : Dwf.pubnames)
        length += 4 + (uint32_t)p.name.size() + 1;
    put32(b, length);
    put16(b, 2);
    put32(b, 0);
    // The size of the whole unit in .debug_info, whose own length field does not count its 4
    // bytes.
    put32(b, Dwf.unit_length + 4);
    for (const DwarfPubName& p : Dwf.pubnames) {
        put32(b, p.offset);
        b.insert(b.end(), p.name.begin(), p.name.end());
        put8(b, 0);
    }
    put32(b, 0);
    return b;
}

std::vector<uint8_t> aranges_bytes()
{
    std::vector<uint8_t> b;
    /* the pairs begin at a multiple of their own size, 16, after the 12-byte header */
    put32(b, 8 * (uint32_t)Dwf.aranges.size() + 20);
    put16(b, 2);
    put32(b, 0);
    put8(b, 4);
    put8(b, 0);
    put32(b, 0);
    for (const DwarfArange& a : Dwf.aranges) {
        // The address stays 0 in place. The relocation at 16 + 8 * i, added in
        // Dwf_BuildRelocations, supplies the start of the section.
        put32(b, 0);
        put32(b, a.length);
    }
    put32(b, 0);
    put32(b, 0);
    return b;
}

bool registered(const char* name)
{
    for (const DwfSectionSpec& s : Dwf_RegisteredSections())
        if (s.name == name)
            return true;
    return false;
}

} // namespace

// Lets the completion of the entries place one function's lists at the right point of .debug_loc.
// An unknown dictionary number is ignored, and add_frame_attributes passes over functions done
// here.
void Dwf_AddFrameAttributesOfFunction(int32_t dict_no)
{
    if (DwfFunction* f = DwfFindFunctionByDict(dict_no))
        add_frame_attributes_of(*f);
}

/* The entry points of the final-output driver and the ELF writer. */

void Dwf_ResetUnit(void)
{
    Dwf_FreeAll();
    DwfLine_Reset();
    DwfFrame_Reset();
    DwfLoc_Reset();
    for (std::vector<DwarfRelocation>& l : relocations)
        l.clear();
    // Clearing the flags also makes the unit inactive until Dwarf_OpenWorkFiles has read a debug
    // file.
    DwarfSectionFlags = 0;
    current_record = DwfFunctionRecord{nullptr, 0, -1};
    DwfCurrentFunction = nullptr;
    epilogue_region = false;
    code_end = 0;
}

void Dwarf_OpenWorkFiles(void)
{
    Dwf_ResetUnit();
    if (!Dwf_ReadFrontEndFile())
        return;
    DwarfSectionFlags |= DWF_ACTIVE;
    DwfLine_BuildFileTable();
    DwfLine_WriteHeader();
}

void Dwf_ObjInstruction(uint32_t start, uint32_t end, bool in_delay_slot, bool has_delay_slot)
{
    if (!active())
        return;
    const PseudoCode& r = Final.record;
    /* final,is_line_dump: the line decisions on standard output */
    const bool trace = opt_final_is_line_dump != 0;
    if (PS_IsPseudoOp(&r, PS_PROC)) {
        // PS_PROC both ends the previous function and begins the next at the same address, so the
        // old one must be closed before the new record becomes the last.
        close_function(end);
        open_function(r, end);
        epilogue_region = false;
        /* the function's own position, as the assembly source announces it */
        const DwfFunction& f = DwfFunctions().back();
        if (trace) {
            uint16_t file = 0;
            uint32_t line = 0;
            SourcePosition_OfStatement(r.LineNo, &file, &line);
            std::printf("obj_line_dump:(st=%08lX ed=%08lX stmtno=%d fl=%d ln=%ld)\n", (unsigned long)start,
                        (unsigned long)end, (int)r.LineNo, (int)file, (long)line);
            std::printf("obj_line_dump: [PS_PROC] fl=%d ln=%ld\n", f.record ? (int)f.record->SourceFileIndex : 0,
                        f.record ? (long)f.record->SourceLine : 0L);
            std::fflush(stdout);
        }
        // The row is at address 0 because rows count from the function's own start.
        if (f.record && f.record->SourceLine >= 1)
            DwfLine_RecordLine(f.record->SourceFileIndex, (uint32_t)f.record->SourceLine, 0, 0);
        return;
    }
    if (DwfFunctions().empty())
        return;
    // Instruction codes count from 1 and the table from 0. The range test keeps pseudo operations
    // and codes without a table row away from the frame recognizer.
    if (r.Code != PS_PSEUDO_OP && r.Code >= 1 && r.Code <= INSN_ROW_COUNT)
        DwfFrameInstruction(r, orv_insn_table[r.Code - 1], end, (r.GenFlags & GENFLAG_SAVE_RESTORE) != 0);
    if (PS_IsPseudoOp(&r, PS_START_OF_EPILOG_LINE_NO))
        epilogue_region = true;
    else if (PS_IsPseudoOp(&r, PS_END_OF_EPILOG_LINE_NO))
        epilogue_region = false;
    if (r.Code != PS_PSEUDO_OP)
        DwfRecordStmtRange(r.LineNo, start, end);
    uint16_t file = 0;
    uint32_t line = 0;
    SourcePosition_OfStatement(r.LineNo, &file, &line);
    if (trace) {
        std::printf("obj_line_dump: st=%08lX ed=%08lX stmtno=%d fl=%d ln=%ld\n", (unsigned long)start,
                    (unsigned long)end, (int)r.LineNo, (int)file, (long)line);
        if (in_delay_slot)
            std::printf("obj_line_dump:             skip delay slot;\n");
        else if (has_delay_slot && start < end && line >= 1)
            std::printf("obj_line_dump:             ed+2 delay slot;\n");
        std::fflush(stdout);
    }
    // An instruction in a delay slot gets no row of its own, since the row of its branch already
    // covers it.
    if (in_delay_slot || start >= end || line < 1)
        return;
    /* the rows of a function count from its set_address */
    const uint32_t low = DwfFunctions().back().low;
    // A branch with a delay slot reaches 2 bytes further. With low 0x100, a branch at [0x110,
    // 0x112) is recorded as 0x10 to 0x14.
    DwfLine_RecordLine(file, line, start - low, (has_delay_slot ? end + 2 : end) - low);
}

void DwfLine_BuildUnit(void)
{
    if (!active() || Final_OutputKind() != OUTPUT_MACHINE)
        return;
    uint32_t end = 0;
    for (const DwfCodeSection& s : Dwf_CodeSections())
        end = s.size > end ? s.size : end;
    // While the last function is open, the size of the current code section replaces the largest
    // size found above, as the function ends in that section.
    if (!DwfFunctions().empty() && DwfFunctions().back().high == 0)
        end = Sec_CurrentRecord(SECTION_TABLE_REAL, SECTION_KIND_P)
                  ? (uint32_t)(Sec_CurrentRecord(SECTION_TABLE_REAL, SECTION_KIND_P)->end -
                               Sec_CurrentRecord(SECTION_TABLE_REAL, SECTION_KIND_P)->start)
                  : end;
    close_function(end);
    code_end = end;
    /* the line program's last row counts from the last function's start */
    DwfCodeEndAddress = DwfFunctions().empty() ? end : end - DwfFunctions().back().low;
}

void Dwf_WriteUnitSections(void)
{
    if (!active())
        return;
    /* the end of the line program and of the frames */
    if (DwfPresenceMask & DWF_LINE_STARTED)
        DwfLine_EndSequence();
    // The flag decides whether .rela.debug_line is registered, so it has to be set before the
    // sections are asked for.
    for (const DwfFunction& f : DwfFunctions())
        if (f.line_address_pos >= 0)
            DwarfSectionFlags |= DWF_LINE_RELOCATED;
    if (!DwfFrame_Descriptions().empty()) {
        DwfFinishFrames(code_end);
        DwarfSectionFlags |= DWF_HAS_FRAME;
    }
    /* the entries: frame attributes, addresses and locations, pruning, numbering */
    if (DwarfSectionFlags & DWF_HAS_INFO) {
        /* the lexical blocks of an unoptimized unit, from its block file */
        if (KX_Cominf && KX_Cominf->optimize == 0)
            DwfScopeRanges(code_end);
        // The order matters. The block ranges must be known before locations and addresses are
        // completed, the functions not yet handled get their frame attributes next, and
        // Dwf_FinishInfo comes last because pruning changes which entries are laid out.
        Dwf_CompleteEntries();
        add_frame_attributes();
        Dwf_DropEntriesWithoutCode();
        if (opt_final_is_no_use_debug_info_delete)
            Dwf_DropUnusedEntries();
        Dwf_FinishInfo();
    }
}

// Computed afresh from DwarfSectionFlags on each call, so the answer is final only once
// Dwf_WriteUnitSections has set the flags. .debug_line is always present in an active unit, and
// .rela.debug_loc only in relocated mode.
std::vector<DwfSectionSpec> Dwf_RegisteredSections(void)
{
    std::vector<DwfSectionSpec> list;
    if (!active() || Final_OutputKind() != OUTPUT_MACHINE)
        return list;
    const uint32_t f = DwarfSectionFlags;
    const bool loc_relocated = (f & DWF_HAS_LOC) && Dwf_RelocatedMode();
    const bool program[] = {(f & DWF_HAS_INFO) != 0, (f & DWF_HAS_ABBREV) != 0, (f & DWF_HAS_LOC) != 0, true,
                            (f & DWF_HAS_MACINFO) != 0, (f & DWF_HAS_FRAME) != 0, (f & DWF_HAS_PUBNAMES) != 0,
                            (f & DWF_HAS_ARANGES) != 0};
    for (int i = 0; i < 8; ++i)
        if (program[i])
            list.push_back({debug_names[i], ELF_SHT_PROGBITS, std::strcmp(debug_names[i], ".debug_frame") == 0 ? 4u : 1u, 0});
    const bool rela[] = {(f & DWF_HAS_INFO) != 0, loc_relocated, (f & DWF_LINE_RELOCATED) != 0,
                         (f & DWF_HAS_FRAME) != 0, (f & DWF_HAS_PUBNAMES) != 0, (f & DWF_HAS_ARANGES) != 0};
    for (int i = 0; i < LIST_COUNT; ++i)
        if (rela[i])
            list.push_back({std::string(".rela") + relocated_names[i], ELF_SHT_RELA, 4, 12});
    return list;
}

bool Dwf_IsDebugSection(const char* name)
{
    for (const DwfSectionSpec& s : Dwf_RegisteredSections())
        if (s.name == name)
            return true;
    return false;
}

// A relocation at or past the last offset is appended, and an earlier one is inserted at its
// place, so the list stays sorted whatever order the callers use.
void Dwf_AddRelocation(int32_t list, const DwarfRelocation& r)
{
    std::vector<DwarfRelocation>& l = relocations[list];
    if (l.empty() || r.offset >= l.back().offset) {
        l.push_back(r);
        return;
    }
    auto at = l.begin();
    while (at != l.end() && at->offset < r.offset)
        ++at;
    l.insert(at, r);
}

const std::vector<DwarfRelocation>& Dwf_Relocations(int32_t list) { return relocations[list]; }

// Builds all lists and at the same time patches values into the entries, the line program and the
// frames. It must follow the numbering of the entries and come before the section bytes are taken.
// It is meant to run once per unit, as the address of a variable is added to the value already in
// place.
void Dwf_BuildRelocations(void)
{
    for (std::vector<DwarfRelocation>& l : relocations)
        l.clear();
    const uint32_t f = DwarfSectionFlags;
    const bool relocated = Dwf_RelocatedMode();
    const std::vector<DwfCodeSection> code = Dwf_CodeSections();
    if (f & DWF_HAS_INFO) {
        // Offset 6 follows the 4-byte length and the 2-byte version. The same holds for the
        // .debug_info offset in .debug_pubnames and .debug_aranges below.
        add_section_reloc(LIST_INFO, 6, ".debug_abbrev", 0);
        std::unordered_map<uint32_t, uint32_t> output_of;
        for (const DwarfEntry& e : Dwf.entries)
            if (e.mark != DWF_MARK_DROPPED)
                output_of[e.input_offset] = e.output_offset;
        for (int32_t i = 0; i < (int32_t)Dwf.entries.size(); ++i) {
            DwarfEntry& e = Dwf.entries[(size_t)i];
            if (e.mark == DWF_MARK_DROPPED || e.code == 0)
                continue;
            const uint32_t tag = Dwf_EntryTag(i);
            /* the location lists of a function's entry, then its attributes */
            if (relocated)
                for (const DwarfEntry::LocReloc& l : e.loc_relocs) {
                    const int32_t sub = Dwf_EnclosingSubprogram(i);
                    const int32_t fn = sub >= 0 ? Dwf.entries[(size_t)sub].dict_no : -1;
                    const DwfFunction* func = DwfFindFunctionByDict(fn);
                    if (!func)
                        continue;
                    // Addresses are expressed relative to the function's symbol: a range beginning
                    // at 0x110 in a function at 0x100 gets the addend 0x10.
                    add_symbol_reloc(LIST_LOC, l.offset, fn, (int32_t)(l.begin - func->low));
                    add_symbol_reloc(LIST_LOC, l.offset + 4, fn, (int32_t)(l.end - func->low));
                }
            // Codes count from 1 in the order of in_use, the order in which abbrev_bytes writes
            // them.
            const DwarfAbbrev* a = &Dwf.abbrevs[(size_t)Dwf.in_use[(size_t)e.code - 1]];
            uint32_t at = 0;
            for (const auto& [attribute, form] : a->attrs) {
                uint8_t* value = e.data.data() + at;
                const uint32_t size = Dwf_FormSize(form, value);
                // The entry's data begins after its ULEB128 code, whose length therefore has to be
                // added to reach the field.
                const uint32_t where = e.output_offset + e.code_length + at;
                if (attribute == DW_AT_location && form == DW_FORM_data4) {
                    add_section_reloc(LIST_INFO, where, ".debug_loc", (int32_t)GetTarget32(value));
                } else if (attribute == DW_AT_location && form == DW_FORM_block1 && size >= 6 && value[0] == 5 &&
                           value[1] == 3) {
                    // The block is a length of 5, DW_OP_addr (3) and a 4-byte address, so the
                    // address begins 2 bytes in. The addend is the offset within the object, and
                    // the field in place receives it plus the object's section offset.
                    const int32_t addend = (int32_t)GetTarget32(value + 2);
                    PutTarget32(value + 2, (uint32_t)(addend + add_symbol_reloc(LIST_INFO, where + 2, e.dict_no, addend)));
                } else if (attribute == DW_AT_stmt_list) {
                    add_section_reloc(LIST_INFO, where, ".debug_line", 0);
                } else if ((attribute == DW_AT_low_pc || attribute == DW_AT_high_pc) && size == 4) {
                    const uint32_t v = GetTarget32(value);
                    if (tag == DW_TAG_compile_unit) {
                        // The unit's bounds can be told against a section only when there is a
                        // single code section. With several, no relocation is made for them.
                        if (code.size() == 1) {
                            add_section_reloc(LIST_INFO, where, code[0].name.c_str(), (int32_t)(v - e.low));
                        }
                    } else {
                        // A label is relocated against its own symbol, other entries against that
                        // of the enclosing function. The addend is the distance from that symbol's
                        // start.
                        const int32_t base = tag == DW_TAG_label ? i : Dwf_EnclosingSubprogram(i);
                        if (base >= 0) {
                            const DwarfEntry& b = Dwf.entries[(size_t)base];
                            add_symbol_reloc(LIST_INFO, where, b.dict_no, (int32_t)(v - b.low));
                        }
                    }
                } else if ((attribute == DW_AT_return_addr || attribute == DW_AT_frame_base) &&
                           form == DW_FORM_data4) {
                    add_section_reloc(LIST_INFO, where, ".debug_loc", (int32_t)GetTarget32(value));
                } else if (attribute == DW_AT_macro_info) {
                    add_section_reloc(LIST_INFO, where, ".debug_macinfo", 0);
                }
                // Tested apart from the chain above because it depends on the form, whatever the
                // attribute is.
                if (form == DW_FORM_ref_addr) {
                    const auto it = output_of.find(GetTarget32(value));
                    if (it != output_of.end()) {
                        add_section_reloc(LIST_INFO, where, ".debug_info", (int32_t)it->second);
                        PutTarget32(value, it->second);
                    }
                }
                at += size;
            }
        }
    }
    for (const DwfFunction& fn : DwfFunctions()) {
        if (fn.line_address_pos >= 0)
            DwfLine_Patch32((size_t)fn.line_address_pos,
                            (uint32_t)add_symbol_reloc(LIST_LINE, (uint32_t)fn.line_address_pos, fn.dict_no, 0));
        if (fn.fde != (size_t)-1) {
            const DwfFrameDescription& d = DwfFrame_Descriptions()[fn.fde];
            // A frame description holds its length at 0, the offset of its CIE at 4 and the
            // function's start at 8. The last two are both relocated and patched in place.
            add_section_reloc(LIST_FRAME, (uint32_t)d.position + 4, ".debug_frame", (int32_t)d.cie);
            DwfFrame_Patch32(d.position + 4, d.cie);
            DwfFrame_Patch32(d.position + 8,
                             (uint32_t)add_symbol_reloc(LIST_FRAME, (uint32_t)d.position + 8, fn.dict_no, 0));
        }
    }
    if (f & DWF_HAS_PUBNAMES)
        add_section_reloc(LIST_PUBNAMES, 6, ".debug_info", 0);
    if (f & DWF_HAS_ARANGES) {
        add_section_reloc(LIST_ARANGES, 6, ".debug_info", 0);
        for (size_t i = 0; i < Dwf.aranges.size(); ++i)
            add_section_reloc(LIST_ARANGES, 16 + 8 * (uint32_t)i, Dwf.aranges[i].section.c_str(), 0);
    }
}

// The bytes are right only after Dwf_BuildRelocations has patched them. An unknown name gives no
// bytes.
std::vector<uint8_t> Dwf_SectionBytes(const std::string& name)
{
    if (name == ".debug_info")
        return info_bytes();
    if (name == ".debug_abbrev")
        return abbrev_bytes();
    if (name == ".debug_loc")
        return DwfLoc_Contents();
    if (name == ".debug_line")
        return DwfLine_Contents();
    if (name == ".debug_macinfo")
        return Dwf.macinfo;
    if (name == ".debug_frame")
        return DwfFrame_Contents();
    if (name == ".debug_pubnames")
        return pubnames_bytes();
    if (name == ".debug_aranges")
        return aranges_bytes();
    return {};
}

void Dwf_FinishOutput(void)
{
    if (!active() || Final_OutputKind() != OUTPUT_MACHINE)
        return;
    Dwf_BuildRelocations();
    for (const char* name : debug_names) {
        if (!registered(name))
            continue;
        // Aligned before start is taken, so the padding does not count as part of the section. The
        // .rela sections below do the same.
        if (std::strcmp(name, ".debug_frame") == 0)
            Elf_Align(4);
        const std::vector<uint8_t> bytes = Dwf_SectionBytes(name);
        const uint32_t start = ObjFileOffset;
        if (!bytes.empty())
            Elf_PutItem(bytes.data(), (int32_t)bytes.size(), 1, 1, 0);
        if (!Elf_SetSectionOffset(name, start) || !Elf_SetSectionSize(name, ObjFileOffset - start))
            LOGICAL_ERROR(1, "the specified section is not registered");
    }
    for (int32_t i = 0; i < LIST_COUNT; ++i) {
        if (relocations[i].empty())
            continue;
        const std::string name = std::string(".rela") + relocated_names[i];
        // Relocations in a list whose section was not registered mean that the flags and the lists
        // disagree, which is reported as an internal error.
        if (!registered(name.c_str()))
            LOGICAL_ERROR(1, "the specified section is not registered");
        Elf_Align(4);
        const uint32_t start = ObjFileOffset;
        std::vector<uint8_t> b;
        for (const DwarfRelocation& r : relocations[i]) {
            int32_t addend = 0;
            const uint32_t index = symbol_index(r, &addend);
            put32(b, r.offset);
            // An ELF32 relocation keeps the symbol index above the low 8 bits, which hold the
            // type, here 1. Symbol 5 gives 0x501.
            put32(b, index * 256 + 1);
            put32(b, (uint32_t)addend);
        }
        Elf_PutItem(b.data(), (int32_t)b.size(), 1, 1, 0);
        Elf_SetSectionOffset(name.c_str(), start);
        Elf_SetSectionSize(name.c_str(), ObjFileOffset - start);
    }
}
