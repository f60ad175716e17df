/*
 * The entry tree: reading the front end's debug file, looking entries up by
 * dictionary number and input offset, adding and removing attributes (an
 * entry whose abbreviation changes takes a copy, shared again with any
 * abbreviation of the same shape), and finishing the tree: the abbreviations
 * in use are renumbered in order of first use, the entries get their output
 * offsets, and the public names and address ranges are collected.
 */
#include "KXfinal/DWARF/dwf_tree.h"

#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/byte_encode.h"
#include "KXfinal/elf_writer.h"
#include "KXfinal/obj_records.h"
#include "cmn/cominf.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

DwarfUnit Dwf;
uint32_t DwarfSectionFlags;

namespace {

std::unordered_map<uint32_t, int32_t> by_offset;
std::unordered_map<int32_t, std::vector<int32_t>> by_symbol;
std::unordered_map<int32_t, int32_t> symbol_of_id;

uint32_t uleb_length(uint32_t v)
{
    uint8_t b[8];
    return (uint32_t)EncodeULEB128(b, v);
}

/* A ULEB128 number read within [p, end); its length into *n (0 past the end). */
uint32_t read_uleb(const uint8_t* p, const uint8_t* end, uint32_t* n)
{
    uint32_t v = 0, shift = 0, i = 0;
    while (p + i < end) {
        const uint8_t b = p[i++];
        if (shift < 32)
            v |= (uint32_t)(b & 0x7F) << shift;
        shift += 7;
        if (!(b & 0x80)) {
            *n = i;
            return v;
        }
    }
    *n = 0;
    return 0;
}

int32_t abbrev_index(int32_t code)
{
    for (size_t i = 0; i < Dwf.abbrevs.size(); ++i)
        if (Dwf.abbrevs[i].code == code)
            return (int32_t)i;
    return -1;
}

/* The offset of an attribute's value within data laid out by an abbreviation. */
int32_t value_offset(const DwarfAbbrev& a, const std::vector<uint8_t>& data, uint32_t attribute, size_t* index)
{
    uint32_t at = 0;
    for (size_t i = 0; i < a.attrs.size(); ++i) {
        if (a.attrs[i].first == attribute) {
            if (index)
                *index = i;
            return (int32_t)at;
        }
        if (at > data.size())
            return -1;
        at += Dwf_FormSize(a.attrs[i].second, data.data() + at);
    }
    return -1;
}

/* The abbreviation of the given shape: the first equal one, or a new one. */
int32_t share_abbrev(const DwarfAbbrev& shape)
{
    for (const DwarfAbbrev& a : Dwf.abbrevs)
        if (a.code > 0 && a.tag == shape.tag && a.children == shape.children && a.attrs == shape.attrs)
            return a.code;
    DwarfAbbrev n = shape;
    n.code = ++Dwf.highest_code;
    Dwf.abbrevs.push_back(n);
    return n.code;
}

void link_tree()
{
    int32_t parent = 0, pending = -1;
    for (int32_t i = 1; i < (int32_t)Dwf.entries.size(); ++i) {
        DwarfEntry& e = Dwf.entries[(size_t)i];
        if (parent < 0)
            parent = 0;
        if (pending < 0)
            Dwf.entries[(size_t)parent].first_child = i;
        else
            Dwf.entries[(size_t)pending].next_sibling = i;
        e.parent = parent;
        if (e.code == 0) {
            pending = parent;
            parent = Dwf.entries[(size_t)parent].parent;
            continue;
        }
        const DwarfAbbrev* a = Dwf_FindAbbrev(e.code);
        if (a && a->children) {
            parent = i;
            pending = -1;
        } else {
            pending = i;
        }
    }
}

bool is_descendant(int32_t entry, int32_t ancestor)
{
    for (int32_t p = entry; p >= 0; p = Dwf.entries[(size_t)p].parent)
        if (p == ancestor)
            return true;
    return false;
}

} // namespace

uint32_t Dwf_FormSize(uint32_t form, const uint8_t* b)
{
    uint32_t n = 0;
    switch (form) {
    case DW_FORM_addr: case DW_FORM_data4: case DW_FORM_strp: case DW_FORM_ref_addr: case DW_FORM_ref4: return 4;
    case DW_FORM_block4: return 4 + GetTarget32(b);
    case DW_FORM_data2: case DW_FORM_ref2: return 2;
    case DW_FORM_block2: return 2 + GetTarget16(b);
    case DW_FORM_data8: case DW_FORM_ref8: return 8;
    case DW_FORM_string: return (uint32_t)std::strlen(reinterpret_cast<const char*>(b)) + 1;
    case DW_FORM_block: {
        const uint32_t length = read_uleb(b, b + 8, &n);
        return n + length;
    }
    case DW_FORM_udata: case DW_FORM_ref_udata: case DW_FORM_indirect: case DW_FORM_sdata:
        read_uleb(b, b + 8, &n);
        return n;
    case DW_FORM_block1: return 1u + b[0];
    case DW_FORM_data1: case DW_FORM_flag: case DW_FORM_ref1: return 1;
    default:
        LogicalErrorf(__FILE__, __LINE__, 1, "the debug file uses the unknown attribute form %u", form);
    }
}

int32_t Dwf_DictNumberOfSymbolId(int32_t id)
{
    if (symbol_of_id.empty())
        for (const DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict)
            if (s->Frt_No != 0 && !symbol_of_id.count(s->Frt_No))
                symbol_of_id[s->Frt_No] = s->dict_no;
    const auto it = symbol_of_id.find(id);
    return it == symbol_of_id.end() ? -1 : it->second;
}

void Dwf_FreeAll(void)
{
    Dwf = DwarfUnit{};
    by_offset.clear();
    by_symbol.clear();
    symbol_of_id.clear();
}

int32_t Dwf_ReadImage(const std::vector<uint8_t>& image)
{
    const size_t size = image.size();
    const uint8_t* f = image.data();
    if (size < 52)
        return 0;
    const uint32_t shoff = GetTarget32(f + 32);
    const uint32_t shnum = GetTarget16(f + 48), shstrndx = GetTarget16(f + 50);
    auto header = [&](uint32_t i, uint32_t field) -> uint32_t {
        const size_t at = (size_t)shoff + 40u * i + 4u * field;
        return at + 4 <= size ? GetTarget32(f + at) : 0;
    };
    if (shoff == 0 || shstrndx >= shnum)
        return 0;
    const uint32_t names = header(shstrndx, 4), names_size = header(shstrndx, 5);
    if (names == 0 || names_size == 0 || (size_t)names + names_size > size)
        return 0;
    auto section = [&](const char* wanted, std::vector<uint8_t>* out) {
        for (uint32_t i = 0; i < shnum; ++i) {
            const uint32_t name = header(i, 0);
            if (name >= names_size)
                continue;
            const char* text = reinterpret_cast<const char*>(f + names + name);
            if (std::strncmp(text, wanted, names_size - name) != 0)
                continue;
            const uint32_t off = header(i, 4), n = header(i, 5);
            if (off == 0 || n == 0 || (size_t)off + n > size)
                return false;
            out->assign(f + off, f + off + n);
            return true;
        }
        return false;
    };
    std::vector<uint8_t> abbrev, info;
    std::unordered_map<int32_t, std::vector<std::pair<uint32_t, uint32_t>>> input_attrs;
    if (section(".debug_abbrev", &abbrev)) {
        const uint8_t* p = abbrev.data();
        const uint8_t* end = p + abbrev.size();
        uint32_t n = 0;
        while (p < end) {
            const uint32_t code = read_uleb(p, end, &n);
            if (n == 0 || code == 0)
                break;
            p += n;
            DwarfAbbrev a{};
            a.code = (int32_t)code;
            a.tag = read_uleb(p, end, &n);
            p += n;
            if (n == 0 || p >= end)
                break;
            a.children = *p++;
            for (;;) {
                const uint32_t at = read_uleb(p, end, &n);
                p += n;
                if (n == 0)
                    break;
                const uint32_t form = read_uleb(p, end, &n);
                p += n;
                if (n == 0 || (at == 0 && form == 0))
                    break;
                a.attrs.push_back({at, form});
            }
            if ((int32_t)code > Dwf.highest_code)
                Dwf.highest_code = (int32_t)code;
            /* the entries are read by the abbreviation as written; the tree
             * keeps it without the private attribute */
            input_attrs[(int32_t)code] = a.attrs;
            for (size_t i = 0; i < a.attrs.size();)
                if (a.attrs[i].first == DW_AT_symbol_number)
                    a.attrs.erase(a.attrs.begin() + (long)i);
                else
                    ++i;
            Dwf.abbrevs.push_back(a);
        }
        DwarfSectionFlags |= DWF_HAS_ABBREV;
    }
    if (section(".debug_info", &info) && info.size() >= 11) {
        std::memcpy(Dwf.header, info.data(), 11);
        uint32_t length = GetTarget32(info.data());
        if (length < 7 || (size_t)length + 4 > info.size())
            length = (uint32_t)info.size() - 4;
        const uint8_t* base = info.data() + 11;
        const uint8_t* end = info.data() + 4 + length;
        const uint8_t* p = base;
        while (p < end) {
            DwarfEntry e{};
            uint32_t n = 0;
            e.code = (int32_t)read_uleb(p, end, &n);
            if (n == 0)
                break;
            e.code_length = n;
            e.input_offset = (uint32_t)(p - base) + 11;
            const int32_t index = (int32_t)Dwf.entries.size();
            by_offset[e.input_offset] = index;
            p += n;
            if (e.code != 0) {
                const auto shape = input_attrs.find(e.code);
                if (shape == input_attrs.end())
                    LogicalErrorf(__FILE__, __LINE__, 1, "the debug file uses the abbreviation %d it does not define",
                                  e.code);
                for (const auto& [attr, form] : shape->second) {
                    if (p >= end)
                        LOGICAL_ERROR(1, "an entry of the debug file runs past its unit");
                    const uint32_t s = Dwf_FormSize(form, p);
                    if (p + s > end)
                        LOGICAL_ERROR(1, "an entry of the debug file runs past its unit");
                    if (attr == DW_AT_symbol_number && s == 4) {
                        const int32_t id = (int32_t)GetTarget32(p);
                        e.dict_no = id == -1 || id == -2 ? id : Dwf_DictNumberOfSymbolId(id);
                    } else if (attr != DW_AT_symbol_number) {
                        e.data.insert(e.data.end(), p, p + s);
                    }
                    p += s;
                }
            }
            Dwf.entries.push_back(std::move(e));
            DwarfEntry& added = Dwf.entries.back();
            if (added.dict_no != -1 && added.dict_no != -2) {
                const int32_t older = Dwf_FindEntryBySymbol(added.dict_no);
                if (older >= 0 && Dwf_EntryTag(index) == DW_TAG_variable) {
                    if (!Dwf_HasAttribute(older, DW_AT_declaration)) {
                        added.mark |= DWF_MARK_DROPPED;
                        continue;
                    }
                    Dwf_MarkEntries(older, 0);
                }
                by_symbol[added.dict_no].push_back(index);
            }
        }
        link_tree();
        DwarfSectionFlags |= DWF_HAS_INFO;
    }
    if (section(".debug_macinfo", &Dwf.macinfo))
        DwarfSectionFlags |= DWF_HAS_MACINFO;
    return 1;
}

int32_t Dwf_ReadFrontEndFile(void)
{
    const char* name = KX_Cominf ? KX_Cominf->debug_file_name_1 : nullptr;
    std::FILE* f = name ? std::fopen(name, "rb") : nullptr;
    if (!f)
        Back_FatalMessage(3300, name ? name : "");
    std::vector<uint8_t> image;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        image.insert(image.end(), buffer, buffer + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        Back_FatalMessage(3303, name);
    return Dwf_ReadImage(image);
}

const DwarfAbbrev* Dwf_FindAbbrev(int32_t code)
{
    const int32_t i = abbrev_index(code);
    return i < 0 ? nullptr : &Dwf.abbrevs[(size_t)i];
}

uint32_t Dwf_EntryTag(int32_t entry)
{
    if (entry < 0)
        return 0;
    const DwarfAbbrev* a = Dwf_FindAbbrev(Dwf.entries[(size_t)entry].code);
    return a ? a->tag : 0;
}

int32_t Dwf_FindEntryBySymbol(int32_t dict_no)
{
    const auto it = by_symbol.find(dict_no);
    if (it == by_symbol.end())
        return -1;
    for (auto i = it->second.rbegin(); i != it->second.rend(); ++i)
        if (Dwf.entries[(size_t)*i].mark != DWF_MARK_DROPPED)
            return *i;
    return -1;
}

int32_t Dwf_FindEntryByOffset(uint32_t input_offset)
{
    const auto it = by_offset.find(input_offset);
    return it == by_offset.end() ? -1 : it->second;
}

int32_t Dwf_EnclosingSubprogram(int32_t entry)
{
    for (int32_t p = entry; p >= 0; p = Dwf.entries[(size_t)p].parent)
        if (Dwf_EntryTag(p) == DW_TAG_subprogram)
            return p;
    return -1;
}

int32_t Dwf_EnclosingFunctionSymbol(int32_t dict_no)
{
    const int32_t s = Dwf_EnclosingSubprogram(Dwf_FindEntryBySymbol(dict_no));
    return s < 0 ? -1 : Dwf.entries[(size_t)s].dict_no;
}

int32_t Dwf_FindAttributeValue(int32_t entry, uint32_t attribute)
{
    if (entry < 0)
        return -1;
    const DwarfEntry& e = Dwf.entries[(size_t)entry];
    const DwarfAbbrev* a = Dwf_FindAbbrev(e.code);
    return a ? value_offset(*a, e.data, attribute, nullptr) : -1;
}

bool Dwf_HasAttribute(int32_t entry, uint32_t attribute) { return Dwf_FindAttributeValue(entry, attribute) >= 0; }

bool Dwf_ReadAttribute32(int32_t entry, uint32_t attribute, uint32_t* value)
{
    const int32_t at = Dwf_FindAttributeValue(entry, attribute);
    if (at < 0 || (size_t)at + 4 > Dwf.entries[(size_t)entry].data.size())
        return false;
    *value = GetTarget32(Dwf.entries[(size_t)entry].data.data() + at);
    return true;
}

void Dwf_GetDeclPosition(int32_t dict_no, uint32_t* file, uint32_t* line)
{
    *file = *line = 0;
    const int32_t e = Dwf_FindEntryBySymbol(dict_no);
    uint32_t n = 0;
    for (auto [attribute, out] : {std::pair{DW_AT_decl_file, file}, std::pair{DW_AT_decl_line, line}}) {
        const int32_t at = Dwf_FindAttributeValue(e, attribute);
        if (at >= 0) {
            const std::vector<uint8_t>& d = Dwf.entries[(size_t)e].data;
            *out = read_uleb(d.data() + at, d.data() + d.size(), &n);
        }
    }
}

int32_t Dwf_AddAttribute(int32_t entry, uint32_t attribute, uint32_t form, const uint8_t* value, uint32_t size)
{
    DwarfEntry& e = Dwf.entries[(size_t)entry];
    const DwarfAbbrev* a = Dwf_FindAbbrev(e.code);
    if (!a)
        return 0;
    if (value_offset(*a, e.data, attribute, nullptr) >= 0)
        return 0;
    DwarfAbbrev shape = *a;
    shape.attrs.push_back({attribute, form});
    e.code = share_abbrev(shape);
    e.code_length = uleb_length((uint32_t)e.code);
    e.data.insert(e.data.end(), value, value + size);
    return 1;
}

int32_t Dwf_RemoveAttribute(int32_t entry, uint32_t attribute)
{
    DwarfEntry& e = Dwf.entries[(size_t)entry];
    const DwarfAbbrev* a = Dwf_FindAbbrev(e.code);
    size_t index = 0;
    const int32_t at = a ? value_offset(*a, e.data, attribute, &index) : -1;
    if (at < 0)
        return 0;
    const uint32_t size = Dwf_FormSize(a->attrs[index].second, e.data.data() + at);
    DwarfAbbrev shape = *a;
    shape.attrs.erase(shape.attrs.begin() + (long)index);
    e.data.erase(e.data.begin() + at, e.data.begin() + at + size);
    e.code = share_abbrev(shape);
    e.code_length = uleb_length((uint32_t)e.code);
    return 1;
}

void Dwf_MarkFrameEntry(int32_t entry)
{
    Dwf.entries[(size_t)entry].mark = DWF_MARK_FRAME;
    for (int32_t p = Dwf.entries[(size_t)entry].parent; p >= 0 && !(Dwf.entries[(size_t)p].mark & DWF_MARK_KEEP);
         p = Dwf.entries[(size_t)p].parent) {
        if (!Dwf_FindAbbrev(Dwf.entries[(size_t)p].code))
            LOGICAL_ERROR(1, "the corresponding abbrev table was not found");
        if (Dwf_EntryTag(p) == DW_TAG_subprogram)
            Dwf.entries[(size_t)p].mark |= DWF_MARK_KEEP;
    }
}

int32_t Dwf_AddSymbolAttribute(int32_t dict_no, uint32_t attribute, uint32_t form, const uint8_t* value,
                               uint32_t size)
{
    const int32_t e = Dwf_FindEntryBySymbol(dict_no);
    if (e < 0)
        return -1;
    if (attribute == DW_AT_frame_base || attribute == DW_AT_return_addr)
        Dwf_MarkFrameEntry(e);
    return Dwf_AddAttribute(e, attribute, form, value, size);
}

int32_t Dwf_AddSymbolAddress(int32_t dict_no, uint32_t attribute, uint32_t form, uint32_t value)
{
    uint8_t b[6];
    if (form == DW_FORM_block1) {
        b[0] = 5;
        b[1] = 3;
        PutTarget32(b + 2, value);
        return Dwf_AddSymbolAttribute(dict_no, attribute, form, b, 6);
    }
    PutTarget32(b, value);
    return Dwf_AddSymbolAttribute(dict_no, attribute, form, b, 4);
}

void Dwf_FinishInfo(void)
{
    /* 1, 2: the abbreviations in use, numbered in order of first use */
    Dwf.in_use.clear();
    std::unordered_map<int32_t, int32_t> new_code;
    for (DwarfEntry& e : Dwf.entries) {
        if (e.mark == DWF_MARK_DROPPED || e.code == 0)
            continue;
        auto it = new_code.find(e.code);
        if (it == new_code.end()) {
            Dwf.in_use.push_back(abbrev_index(e.code));
            it = new_code.emplace(e.code, (int32_t)Dwf.in_use.size()).first;
        }
        e.code = it->second;
        e.code_length = uleb_length((uint32_t)e.code);
    }
    std::vector<bool> used(Dwf.abbrevs.size(), false);
    for (size_t k = 0; k < Dwf.in_use.size(); ++k)
        used[(size_t)Dwf.in_use[k]] = true;
    for (size_t i = 0; i < Dwf.abbrevs.size(); ++i)
        if (!used[i])
            Dwf.abbrevs[i].code = -1;
    for (size_t k = 0; k < Dwf.in_use.size(); ++k)
        Dwf.abbrevs[(size_t)Dwf.in_use[k]].code = (int32_t)k + 1;
    Dwf.highest_code = (int32_t)Dwf.in_use.size();
    /* 3: output offsets */
    uint32_t offset = 11;
    for (DwarfEntry& e : Dwf.entries) {
        if (e.mark == DWF_MARK_DROPPED)
            continue;
        e.output_offset = offset;
        offset += e.code_length + (e.code == 0 ? 0 : (uint32_t)e.data.size());
    }
    Dwf.unit_length = offset - 4;
    /* 4, 5: public names */
    Dwf.pubnames.clear();
    for (int32_t i = 0; i < (int32_t)Dwf.entries.size(); ++i) {
        const DwarfEntry& e = Dwf.entries[(size_t)i];
        const uint32_t tag = Dwf_EntryTag(i);
        if (e.mark == DWF_MARK_DROPPED || e.code == 0 || e.dict_no < 0 ||
            (tag != DW_TAG_label && tag != DW_TAG_subprogram && tag != DW_TAG_variable))
            continue;
        int32_t named = i;
        /* a definition names its declaration, which carries the external mark */
        uint32_t declaration = 0;
        if (Dwf_ReadAttribute32(i, DW_AT_specification, &declaration))
            named = Dwf_FindEntryByOffset(declaration);
        std::string name;
        if (named >= 0 && Dwf_HasAttribute(named, DW_AT_external) && Dwf_SymbolRecordName(e.dict_no, &name))
            Dwf.pubnames.push_back({e.output_offset, name});
    }
    if (!Dwf.pubnames.empty())
        DwarfSectionFlags |= DWF_HAS_PUBNAMES;
    /* 6, 7: address ranges */
    Dwf.aranges.clear();
    for (const ObjectSection& s : Elf_UnitSections())
        if (const uint32_t size = Dwf_SectionSize(s.kind, s.name))
            Dwf.aranges.push_back({size, s.name});
    if (!Dwf.aranges.empty())
        DwarfSectionFlags |= DWF_HAS_ARANGES;
}

/* Drops in mode 0 and the other marking modes. */
void Dwf_MarkEntries(int32_t entry, int32_t mode)
{
    if (entry < 0)
        return;
    DwarfEntry& e = Dwf.entries[(size_t)entry];
    auto is_block = [](uint32_t tag) {
        return tag == DW_TAG_lexical_block || tag == DW_TAG_catch_block || tag == DW_TAG_thrown_type ||
               tag == DW_TAG_try_block;
    };
    switch (mode) {
    case 0:
        e.mark |= DWF_MARK_DROPPED;
        for (int32_t c = e.first_child; c >= 0; c = Dwf.entries[(size_t)c].next_sibling)
            Dwf_MarkEntries(c, 0);
        break;
    case 1:
        e.mark = DWF_MARK_DROPPED;
        for (int32_t c = e.first_child; c >= 0; c = Dwf.entries[(size_t)c].next_sibling)
            if (Dwf.entries[(size_t)c].code == 0 || is_block(Dwf_EntryTag(c)))
                Dwf_MarkEntries(c, 1);
        break;
    case 2:
        e.mark |= DWF_MARK_DROPPED;
        for (int32_t c = e.first_child; c >= 0; c = Dwf.entries[(size_t)c].next_sibling) {
            DwarfEntry& child = Dwf.entries[(size_t)c];
            const uint32_t tag = Dwf_EntryTag(c);
            if (child.code == 0) {
                child.mark |= DWF_MARK_KEEP;
            } else if (tag == DW_TAG_formal_parameter || tag == DW_TAG_variable) {
                Dwf_MarkEntries(c, 2);
            } else if (is_block(tag)) {
                Dwf_MarkEntries(c, 2);
                child.mark = DWF_MARK_DROPPED;
                int32_t last = -1;
                for (int32_t g = child.first_child; g >= 0; g = Dwf.entries[(size_t)g].next_sibling)
                    last = g;
                if (last >= 0)
                    Dwf.entries[(size_t)last].mark = DWF_MARK_DROPPED;
            } else if (tag == DW_TAG_subprogram) {
                if (child.mark & DWF_MARK_FRAME)
                    continue;
                Dwf_MarkEntries(c, (child.mark & DWF_MARK_KEEP) ? 2 : 0);
            } else {
                child.mark |= DWF_MARK_KEEP;
            }
        }
        break;
    case 3:
        e.mark = 0;
        for (int32_t c = e.first_child; c >= 0; c = Dwf.entries[(size_t)c].next_sibling)
            Dwf_MarkEntries(c, 3);
        break;
    default: break;
    }
}

/* Kept here for the unused-type pass: is entry inside the subtree of ancestor? */
bool Dwf_IsDescendant(int32_t entry, int32_t ancestor) { return is_descendant(entry, ancestor); }
