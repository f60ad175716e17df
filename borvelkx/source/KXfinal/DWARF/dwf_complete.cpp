/*
 * Completion and pruning of the entry tree after the code and data are
 * written: functions, labels and blocks get their addresses, variables and
 * parameters their locations, the compile unit its line-table reference; the
 * entries of objects that never reached the object are dropped, with the
 * anonymous types that only they used, and so are the top-level types that
 * nothing refers to any more.
 */
#include "KXfinal/DWARF/dwf_locations.h"
#include "KXfinal/DWARF/dwf_output.h"
#include "KXfinal/DWARF/dwf_tree.h"

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/byte_encode.h"
#include "KXfinal/obj_records.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

#include <vector>

// Works on the shared tree Dwf.entries, where index 0 is the root and links are indices.
// Dwf_CompleteEntries adds addresses and locations, or marks an entry dropped when its symbol has
// none. Dwf_DropEntriesWithoutCode then follows the type references of dropped entries and
// rechecks the remaining ones against the symbol records. Dwf_DropUnusedEntries counts references
// from live entries only, so it depends on the marks the other two leave, and removes top-level
// types whose count is zero. Entries are marked, not erased, so indices stay valid and a dropped
// entry's attributes can still be read.
bool Dwf_IsDescendant(int32_t entry, int32_t ancestor);

namespace {

bool optimizing() { return KX_Cominf && KX_Cominf->optimize != 0; }
bool in_cplusplus() { return KX_Cominf && KX_Cominf->compiler == 1; }

// Entries with code 0 also count as live, so callers that need a real entry test the code as well.
bool live(int32_t i) { return Dwf.entries[(size_t)i].mark != DWF_MARK_DROPPED; }

void add_address(int32_t entry, uint32_t attribute, uint32_t value)
{
    uint8_t b[4];
    PutTarget32(b, value);
    Dwf_AddAttribute(entry, attribute, DW_FORM_addr, b, 4);
}

// A block of length zero: the object exists in the source but has no location.
void add_empty_location(int32_t entry)
{
    const uint8_t empty = 0;
    Dwf_AddAttribute(entry, DW_AT_location, DW_FORM_block1, &empty, 1);
}

// These tags advance the position counter in block_path and must stay the same four that
// Dwf_CompleteEntries sends there.
bool is_block_tag(uint32_t tag)
{
    return tag == DW_TAG_lexical_block || tag == DW_TAG_inlined_subroutine || tag == DW_TAG_catch_block ||
           tag == DW_TAG_try_block;
}

/* The 1-based positions of the enclosing blocks of block among the block entries of each chain. */
bool block_path(int32_t first, int32_t block, std::vector<int32_t>* path)
{
    const uint32_t at = Dwf.entries[(size_t)block].input_offset;
    // Counting restarts in each chain and only block tags advance it. For a function holding a
    // variable, block A, then block B whose first block is C, the path of C is 2, 1.
    int32_t counter = 1;
    for (int32_t c = first; c >= 0; c = Dwf.entries[(size_t)c].next_sibling) {
        const DwarfEntry& e = Dwf.entries[(size_t)c];
        if (e.code == 0)
            continue;
        const int32_t next = e.next_sibling;
        // An entry's subtree spans the offsets from its own up to its next sibling's. With
        // siblings at 40, 60 and 90, a block at 70 lies under the one at 60. The last sibling has
        // no upper bound.
        if (e.input_offset <= at && (next < 0 || at < Dwf.entries[(size_t)next].input_offset)) {
            path->push_back(counter);
            if (c == block)
                return true;
            return block_path(e.first_child, block, path);
        }
        if (is_block_tag(Dwf_EntryTag(c)))
            ++counter;
    }
    return false;
}

// Climbs until the parent is the root, so a direct child of the root returns itself. The root has
// no parent and raises the logical error; callers must rule it out first.
int32_t top_level_of(int32_t entry)
{
    if (Dwf.entries[(size_t)entry].parent < 0)
        LOGICAL_ERROR(1, "the TAG information chain is wrong");
    int32_t e = entry;
    while (Dwf.entries[(size_t)e].parent > 0)
        e = Dwf.entries[(size_t)e].parent;
    return e;
}

const uint32_t reference_attributes[] = {DW_AT_type, DW_AT_specification, DW_AT_containing_type};

/* The top-level entries that entry refers to from outside their subtrees. */
std::vector<int32_t> referenced_tops(int32_t entry)
{
    std::vector<int32_t> tops;
    for (uint32_t attribute : reference_attributes) {
        uint32_t offset = 0;
        if (!Dwf_ReadAttribute32(entry, attribute, &offset))
            continue;
        const int32_t target = Dwf_FindEntryByOffset(offset);
        // Covers both an offset with no entry and the root, which top_level_of would reject.
        if (target <= 0)
            continue;
        const int32_t top = top_level_of(target);
        // A reference from inside a type to that same type must not count, or the type would keep
        // itself alive. A top may be listed twice; counting and taking back use the same list, so
        // they balance.
        if (!Dwf_IsDescendant(entry, top))
            tops.push_back(top);
    }
    return tops;
}

// The counted flag makes a repeated call harmless, which lets the C++ branch of
// Dwf_DropUnusedEntries count entries ahead of the main loop. Children are not visited here.
void count_references(int32_t entry)
{
    DwarfEntry& e = Dwf.entries[(size_t)entry];
    if (e.counted || e.code == 0 || entry == 0)
        return;
    e.counted = true;
    for (int32_t top : referenced_tops(entry))
        ++Dwf.entries[(size_t)top].references;
}

// Array types, variables and subprograms are not listed, so a zero count alone does not remove
// them.
bool droppable_type(uint32_t tag)
{
    switch (tag) {
    case DW_TAG_class_type: case DW_TAG_enumeration_type: case DW_TAG_pointer_type: case DW_TAG_reference_type:
    case DW_TAG_structure_type: case DW_TAG_subroutine_type: case DW_TAG_typedef: case DW_TAG_union_type:
    case DW_TAG_ptr_to_member_type: case DW_TAG_base_type: case DW_TAG_const_type: case DW_TAG_volatile_type:
        return true;
    default: return false;
    }
}

// Declared ahead because dropping a type and taking back its references call each other.
void drop_if_unused(int32_t top);

void take_back_references(int32_t entry)
{
    for (int32_t c = Dwf.entries[(size_t)entry].first_child; c >= 0; c = Dwf.entries[(size_t)c].next_sibling)
        take_back_references(c);
    // An entry that was never counted added nothing, so there is nothing to subtract.
    if (!Dwf.entries[(size_t)entry].counted)
        return;
    for (int32_t top : referenced_tops(entry)) {
        DwarfEntry& t = Dwf.entries[(size_t)top];
        // Only the step from 1 to 0 drops the target. If a typedef is the sole user of a pointer
        // type, and that of a structure, dropping the typedef removes all three in turn.
        if (t.references > 0 && --t.references == 0)
            drop_if_unused(top);
    }
}

void drop_if_unused(int32_t top)
{
    DwarfEntry& t = Dwf.entries[(size_t)top];
    if (t.mark == DWF_MARK_DROPPED || t.code == 0 || t.references != 0 || t.pinned ||
        !droppable_type(Dwf_EntryTag(top)))
        return;
    // Marked before its references are taken back, so a recursion that returns to this type stops
    // at the mark test.
    Dwf_MarkEntries(top, 0);
    take_back_references(top);
}

} // namespace

int32_t Dwf_KeepVariableEntry(int32_t dict_no)
{
    const DictSymbol* s = Dwf_FindDictSymbol(dict_no);
    if (!s)
        return 0;
    const bool kind_flag = (s->Word3 & 0x80) != 0;
    if (opt_final_incomplete_type_not_delete) {
        if (!kind_flag)
            return 1;
        // With the option set, a flagged symbol is kept only if these bits are 0 or 0x10000 and
        // bit 0x4000000 is on: 0x4010000 is kept, 0x4008000 is not.
        const uint32_t cls = s->StorageFlags & 0x78000;
        return (cls == 0 || cls == 0x10000) && (s->StorageFlags & 0x4000000) ? 1 : 0;
    }
    return kind_flag ? 0 : 1;
}

void Dwf_CompleteEntries(void)
{
    const std::vector<DwfCodeSection> code = Dwf_CodeSections();
    for (int32_t i = 0; i < (int32_t)Dwf.entries.size(); ++i) {
        if (!live(i) || Dwf.entries[(size_t)i].code == 0)
            continue;
        DwarfEntry& e = Dwf.entries[(size_t)i];
        const int32_t number = e.dict_no;
        switch (Dwf_EntryTag(i)) {
        case DW_TAG_formal_parameter:
            // A parameter without a symbol stays in the tree with an empty location, unlike a
            // variable, which is dropped. Number -2 leaves the entry untouched.
            if (number == -1 || (number != -2 && DwfVariableLocation(i) == 0))
                add_empty_location(i);
            break;
        case DW_TAG_label: {
            uint32_t low = 0, high = 0;
            if (number >= 0 && Dwf_SymbolRecordRange(number, &low, &high)) {
                e.low = low;
                add_address(i, DW_AT_low_pc, low);
            }
            break;
        }
        case DW_TAG_lexical_block: case DW_TAG_inlined_subroutine: case DW_TAG_catch_block: case DW_TAG_try_block: {
            // Scope addresses are looked up only in unoptimized code.
            if (optimizing()) {
                Dwf_MarkEntries(i, 1);
                break;
            }
            const int32_t sub = Dwf_EnclosingSubprogram(i);
            std::vector<int32_t> path;
            uint32_t low = 0, high = 0;
            // The search uses the subprogram's low and high, set earlier in this same pass, so a
            // subprogram must come before its blocks in the entry order. If either lookup fails,
            // the block gets no addresses.
            if (sub >= 0 && block_path(Dwf.entries[(size_t)sub].first_child, i, &path) &&
                DwfFindScope(Dwf.entries[(size_t)sub].low, Dwf.entries[(size_t)sub].high, path, &low, &high)) {
                Dwf.entries[(size_t)i].low = low;
                Dwf.entries[(size_t)i].high = high;
                add_address(i, DW_AT_low_pc, low);
                add_address(i, DW_AT_high_pc, high);
            }
            break;
        }
        case DW_TAG_compile_unit: {
            // One address pair can describe the unit only when all code is in one section; it then
            // runs from 0 to the section's size, the end being exclusive.
            if (code.size() == 1 && !(KX_Cominf && KX_Cominf->goptimize)) {
                e.low = 0;
                e.high = code[0].size;
                add_address(i, DW_AT_low_pc, 0);
                add_address(i, DW_AT_high_pc, code[0].size);
            }
            uint8_t zero[4] = {};
            Dwf_AddAttribute(i, DW_AT_stmt_list, DW_FORM_data4, zero, 4);
            break;
        }
        case DW_TAG_subprogram: {
            // An entry with this attribute describes the inline function in the abstract and has
            // no addresses of its own.
            if (Dwf_HasAttribute(i, DW_AT_inline))
                break;
            /* its frame lists before its variables' location lists */
            if (number >= 0)
                Dwf_AddFrameAttributesOfFunction(number);
            if (number == -1) {
                if (opt_final_is_no_use_debug_info_delete)
                    Dwf_MarkEntries(i, 0);
                break;
            }
            uint32_t low = 0, high = 0;
            if (Dwf_SymbolRecordRange(number, &low, &high)) {
                e.low = low;
                e.high = high;
                add_address(i, DW_AT_low_pc, low);
                add_address(i, DW_AT_high_pc, high);
            } else {
                // No code was recorded for the function. A mark with DWF_MARK_KEEP selects mode 2
                // instead of the 0 that drops the entry.
                Dwf_MarkEntries(i, (e.mark & DWF_MARK_KEEP) ? 2 : 0);
            }
            break;
        }
        case DW_TAG_variable: {
            if (number == -1 || !Dwf_KeepVariableEntry(number)) {
                Dwf_MarkEntries(i, 0);
                break;
            }
            // The entry is about to receive a location, which makes it a definition.
            Dwf_RemoveAttribute(i, DW_AT_declaration);
            const DictSymbol* s = Dwf_FindDictSymbol(number);
            // Comes before the record test below, so that a symbol created here, such as _count
            // for count, can take the fixed-address form.
            if (s && (s->ExtraFlags & 0x4000000) && !Dwf_HasSymbolRecord(number)) {
                const std::string name = std::string("_") + (s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : "");
                ObjRec_NewSymbol(name.c_str(), 8, 0, number, 0, 0, 0);
            }
            if (Dwf_HasSymbolRecord(number)) {
                // Block length 5, then DW_OP_addr and a four-byte address left at zero.
                // Dwf_DropEntriesWithoutCode recognizes the form by its first two bytes.
                const uint8_t addr[6] = {5, 3, 0, 0, 0, 0};
                Dwf_AddAttribute(i, DW_AT_location, DW_FORM_block1, addr, 6);
            } else if (DwfVariableLocation(i) == 0) {
                add_empty_location(i);
            }
            break;
        }
        default: break;
        }
    }
}

void Dwf_DropEntriesWithoutCode(void)
{
    if (!(DwarfSectionFlags & DWF_HAS_INFO))
        return;
    for (int32_t i = 0; i < (int32_t)Dwf.entries.size(); ++i) {
        DwarfEntry& e = Dwf.entries[(size_t)i];
        if (e.mark == DWF_MARK_DROPPED) {
            /* the anonymous derived types that only the dropped entry named */
            int32_t from = i;
            // Walks the type chain until it meets a type that is not derived or is already
            // dropped. In C, a dropped int *a[4] takes its array and pointer types along and
            // leaves int; in C++ the walk ends after the array.
            for (;;) {
                uint32_t offset = 0;
                if (!Dwf_ReadAttribute32(from, DW_AT_type, &offset))
                    break;
                const int32_t t = Dwf_FindEntryByOffset(offset);
                if (t < 0 || Dwf.entries[(size_t)t].mark == DWF_MARK_DROPPED)
                    break;
                const uint32_t tag = Dwf_EntryTag(t);
                const bool derived = tag == DW_TAG_array_type ||
                                     (!in_cplusplus() &&
                                      (tag == DW_TAG_pointer_type || tag == DW_TAG_subroutine_type ||
                                       tag == DW_TAG_const_type || tag == DW_TAG_volatile_type ||
                                       tag == DW_TAG_MORDASK_saturation_type || tag == DW_TAG_MORDASK_circular_type));
                if (!derived)
                    break;
                Dwf_MarkEntries(t, 0);
                from = t;
            }
            continue;
        }
        if (e.code == 0)
            continue;
        const DwarfAbbrev* a = Dwf_FindAbbrev(e.code);
        if (!a)
            continue;
        const bool unit = Dwf_EntryTag(i) == DW_TAG_compile_unit;
        // A copy, so the loop does not depend on the abbreviation table while entries are being
        // marked.
        const std::vector<std::pair<uint32_t, uint32_t>> attrs = a->attrs;
        for (const auto& [attribute, form] : attrs) {
            if (Dwf.entries[(size_t)i].mark == DWF_MARK_DROPPED)
                break;
            if (attribute == DW_AT_location && form == DW_FORM_block1) {
                const int32_t at = Dwf_FindAttributeValue(i, DW_AT_location);
                const std::vector<uint8_t>& d = Dwf.entries[(size_t)i].data;
                // Only a fixed address needs a symbol record; an empty location has a first byte
                // of 0 and is passed over. The size test keeps both reads inside the data.
                if (at >= 0 && (size_t)at + 2 <= d.size() && d[(size_t)at] == 5 && d[(size_t)at + 1] == 3 &&
                    !Dwf_HasSymbolRecord(Dwf.entries[(size_t)i].dict_no))
                    Dwf_MarkEntries(i, 0);
            } else if ((attribute == DW_AT_low_pc || attribute == DW_AT_high_pc) && !unit) {
                const int32_t sub = Dwf_EnclosingSubprogram(i);
                // A missing enclosing subprogram is treated like one without a symbol record.
                if (sub < 0 || !Dwf_HasSymbolRecord(Dwf.entries[(size_t)sub].dict_no))
                    Dwf_MarkEntries(i, (Dwf.entries[(size_t)i].mark & DWF_MARK_KEEP) ? 2 : 0);
            }
        }
    }
}

void Dwf_DropUnusedEntries(void)
{
    if (!(DwarfSectionFlags & DWF_HAS_INFO) || Dwf.entries.empty())
        return;
    // Counting must finish for the whole tree before anything is dropped, since a count still at
    // zero here may rise with a later entry.
    for (int32_t i = 1; i < (int32_t)Dwf.entries.size(); ++i) {
        if (!live(i))
            continue;
        count_references(i);
        if (in_cplusplus() && Dwf_EntryTag(i) == DW_TAG_subprogram) {
            // Pinning keeps the class around a member function that has a symbol, whatever its
            // reference count.
            if (Dwf.entries[(size_t)i].dict_no >= 0)
                Dwf.entries[(size_t)top_level_of(i)].pinned = true;
            uint32_t offset = 0;
            const int32_t d = Dwf_ReadAttribute32(i, DW_AT_specification, &offset) ? Dwf_FindEntryByOffset(offset) : -1;
            if (d > 0) {
                // A definition outside its class points back to the declaration inside it. The
                // declaration and its direct children are counted now, so the types they name
                // stay, and the class is pinned.
                count_references(d);
                for (int32_t c = Dwf.entries[(size_t)d].first_child; c >= 0; c = Dwf.entries[(size_t)c].next_sibling)
                    count_references(c);
                const int32_t top = top_level_of(d);
                Dwf.entries[(size_t)top].pinned = true;
                Dwf_MarkEntries(top, 3);
            }
        }
    }
    for (int32_t c = Dwf.entries[0].first_child; c >= 0; c = Dwf.entries[(size_t)c].next_sibling)
        if (live(c))
            drop_if_unused(c);
}
