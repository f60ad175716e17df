/*
 * Function debug records, variable locations, the location-list file and
 * the address ranges of lexical blocks.
 * A variable that the register allocator describes (its allocation
 * information: a register or the frame home between statements) gets the
 * address ranges of those statements' code, each with its location: a block
 * when one location covers the function, else a location list.  Any other
 * variable lives in its frame for the whole function: a block holding
 * DW_OP_fbreg, or in relocated mode a location list of that one entry.  The
 * frame base is the CFA that the call frame information describes; the
 * variable's offset from it is its offset from R15 in the function's body
 * plus the distance of that R15 from the CFA, which the frame recognizer
 * measured at the first instruction after the prologue.
 * While the code is written each function keeps the runs of code of each of
 * its statements; the front end's block file gives each lexical block of an
 * unoptimized unit its first and last statement, and the block spans the
 * code of those statements.
 */
#include "KXfinal/DWARF/dwf_locations.h"

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "KXLOPT/ALLOC/alloc_info.h"
#include "KXfinal/byte_encode.h"
#include "KXfinal/DWARF/dwf_frame.h"
#include "KXfinal/DWARF/dwf_tree.h"
#include "KXfinal/final_sections.h"
#include "KXfinal/obj_records.h"
#include "cmn/cominf.h"

#include "BackMain/back_exit.h"
#include "cmn/bytes.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace {

/* A lexical block of the block file: the top-level nodes are the unit's
 * functions in order; first and last are statement numbers, the block
 * holding the statements after first up to last. */
struct ScopeNode {
    int32_t parent;
    std::vector<int32_t> children;
    uint32_t first, last;
    uint32_t low, high;
    bool has_range;
};
std::vector<ScopeNode> scopes; /* node 0 is the root */

std::vector<DwfFunction> functions;
std::vector<uint8_t> loc_file;
std::unordered_map<int32_t, const DictSymbol*> dict_symbols;

void put_uleb(std::vector<uint8_t>& b, uint32_t v)
{
    uint8_t t[8];
    b.insert(b.end(), t, t + EncodeULEB128(t, v));
}
void put_sleb(std::vector<uint8_t>& b, int32_t v)
{
    uint8_t t[8];
    b.insert(b.end(), t, t + EncodeSLEB128(t, v));
}

/* The symbol a DEFINED symbol stands for, followed to its end. */
const DictSymbol* defined_target(const DictSymbol* s)
{
    for (int guard = 0; s && Sym_Kind(s) == KIND_DEFINED && s->DefinedSymbol && guard < 64; ++guard)
        s = s->DefinedSymbol;
    return s;
}

bool lives_in_frame(const DictSymbol* s)
{
    const int32_t cls = Sym_Class(s);
    return Sym_Kind(s) == KIND_PARAMETER || cls == CLASS_AUTO || cls == CLASS_REGISTER;
}

/* The offset of the CFA's distance from R15 in the function's body; 0 without frame information. */
int32_t body_offset(const DwfFunction& f)
{
    if (f.fde == (size_t)-1 || f.fde >= DwfFrame_Descriptions().size())
        return 0;
    const DwfFrameDescription& d = DwfFrame_Descriptions()[f.fde];
    if (d.body_seen)
        return d.body_offset;
    int32_t deepest = 0;
    for (const DwfOffsetEvent& e : d.offsets)
        if (e.offset < deepest)
            deepest = e.offset;
    return deepest;
}

} // namespace

std::vector<DwfFunction>& DwfFunctions(void) { return functions; }

DwfFunction* DwfFindFunction(int32_t entry)
{
    for (DwfFunction& f : functions)
        if (f.entry == entry && entry >= 0)
            return &f;
    return nullptr;
}

DwfFunction* DwfFindFunctionByDict(int32_t dict_no)
{
    for (DwfFunction& f : functions)
        if (f.dict_no == dict_no && dict_no >= 0)
            return &f;
    return nullptr;
}

const std::vector<uint8_t>& DwfLoc_Contents(void) { return loc_file; }

void DwfLoc_Reset(void)
{
    functions.clear();
    scopes.clear();
    loc_file.clear();
    dict_symbols.clear();
}

void DwfWriteLocEntry(uint32_t begin, uint32_t end, const uint8_t* expression, uint32_t length)
{
    uint8_t b[4];
    PutTarget32(b, begin);
    loc_file.insert(loc_file.end(), b, b + 4);
    PutTarget32(b, end);
    loc_file.insert(loc_file.end(), b, b + 4);
    if (begin == 0 && end == 0 && !expression)
        return;
    /* the expression's length: two bytes in the target's order */
    PutTarget16(b, length);
    loc_file.insert(loc_file.end(), b, b + 2);
    loc_file.insert(loc_file.end(), expression, expression + length);
    DwarfSectionFlags |= DWF_HAS_LOC;
}

int32_t DwfRegisterLocationCode(int32_t reg)
{
    if (reg >= 1 && reg <= 15)
        return reg + 1;
    if (reg >= 16 && reg <= 31)
        return reg + 52;
    if (reg >= 32 && reg <= 46)
        return (reg - 32) / 2 + 60;
    return 0;
}

std::vector<uint8_t> DwfLocationExpr(bool is_register, int32_t value)
{
    std::vector<uint8_t> b;
    if (!is_register) {
        b.push_back(0x91);
        put_sleb(b, value);
        return b;
    }
    int32_t regx = -1;
    if (value >= 1 && value <= 16) {
        b.push_back((uint8_t)(0x50 + value - 1));
        return b;
    }
    if (value >= 60 && value <= 67)
        regx = value + 38;
    else if (value >= 68 && value <= 83)
        regx = value - 36;
    else if (value >= 24 && value <= 27)
        regx = value + 138;
    else if (value >= 28 && value <= 51)
        regx = value + 150;
    else if (value >= 84 && value <= 87)
        regx = value + 126;
    else if (value >= 88 && value <= 91)
        regx = value + 118;
    if (regx >= 0) {
        b.push_back(0x90);
        put_uleb(b, (uint32_t)regx);
    }
    return b;
}

const DictSymbol* Dwf_FindDictSymbol(int32_t dict_no)
{
    if (dict_no < 0)
        return nullptr;
    if (dict_symbols.empty())
        for (const DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict)
            dict_symbols.emplace(s->dict_no, s);
    const auto it = dict_symbols.find(dict_no);
    return it == dict_symbols.end() ? nullptr : it->second;
}

namespace {

bool sameLocation(const DwfRange& a, const DwfRange& b) { return a.is_register == b.is_register && a.value == b.value; }

/* A new range takes what it overlaps from ranges of other locations and
 * joins the ranges of its own location that it touches; the list stays
 * sorted and disjoint. */
void insertRange(std::vector<DwfRange>& list, DwfRange n)
{
    std::vector<DwfRange> cut;
    for (const DwfRange& r : list) {
        if (r.end <= n.begin || r.begin >= n.end || sameLocation(r, n)) {
            cut.push_back(r);
            continue;
        }
        if (r.begin < n.begin)
            cut.push_back({r.begin, n.begin, r.is_register, r.value});
        if (r.end > n.end)
            cut.push_back({n.end, r.end, r.is_register, r.value});
    }
    std::vector<DwfRange> merged;
    for (const DwfRange& r : cut) {
        if (sameLocation(r, n) && r.begin <= n.end && r.end >= n.begin) {
            n.begin = r.begin < n.begin ? r.begin : n.begin;
            n.end = r.end > n.end ? r.end : n.end;
        } else {
            merged.push_back(r);
        }
    }
    merged.push_back(n);
    std::sort(merged.begin(), merged.end(), [](const DwfRange& a, const DwfRange& b) { return a.begin < b.begin; });
    list.swap(merged);
}

} // namespace

/* The ranges of a variable from its allocation information: every element
 * gives its location to the code of its statements, except where a later
 * element covers the statement too (a parameter's entry register always
 * counts).  Statement 0 is the entry code: a parameter's register holds only
 * there, anything else holds over the whole function. */

std::vector<DwfRange> DwfRangesOfAllocInfo(const DwfFunction& f, const AllocInfo* list, int32_t frame_delta)
{
    std::vector<DwfRange> ranges;
    for (const AllocInfo* a = list; a; a = a->next) {
        const bool is_register = (a->flags & ALLOC_INFO_IN_REGISTER) != 0;
        const bool parameter = (a->flags & ALLOC_INFO_PARAMETER) != 0;
        const int32_t value = is_register ? a->RegNo : a->RegNo + frame_delta;
        for (int32_t st = a->StartStmtNo < 0 ? 0 : a->StartStmtNo; st <= a->EndStmtNo; ++st) {
            bool later = false;
            for (const AllocInfo* b = a->next; b && !later && !parameter; b = b->next)
                later = b->StartStmtNo <= st && st <= b->EndStmtNo;
            if (later)
                continue;
            const auto it = f.statements.find((uint32_t)st);
            if (it == f.statements.end() || it->second.empty())
                continue;
            if (st == 0) {
                const DwfStmtRange& entry = it->second.front();
                if (entry.begin != f.low)
                    continue;
                if (parameter)
                    insertRange(ranges, {entry.begin, entry.end, is_register, value});
                else
                    insertRange(ranges, {f.low, f.high, is_register, value});
                continue;
            }
            for (const DwfStmtRange& run : it->second)
                insertRange(ranges, {run.begin, run.end, is_register, value});
        }
    }
    return ranges;
}

namespace {

int32_t writeLocation(int32_t entry, const DwfFunction& f, const std::vector<DwfRange>& ranges)
{
    if (ranges.empty())
        return 0;
    if (!Dwf_RelocatedMode() && ranges.size() == 1 && ranges[0].begin == f.low && ranges[0].end == f.high) {
        const std::vector<uint8_t> expr = DwfLocationExpr(ranges[0].is_register, ranges[0].value);
        if (expr.empty())
            return 0;
        std::vector<uint8_t> block;
        block.push_back((uint8_t)expr.size());
        block.insert(block.end(), expr.begin(), expr.end());
        return Dwf_AddAttribute(entry, DW_AT_location, DW_FORM_block1, block.data(), (uint32_t)block.size()) ? 1 : 0;
    }
    uint8_t offset[4];
    PutTarget32(offset, (uint32_t)loc_file.size());
    if (!Dwf_AddAttribute(entry, DW_AT_location, DW_FORM_data4, offset, 4))
        return 0;
    for (const DwfRange& r : ranges) {
        const std::vector<uint8_t> expr = DwfLocationExpr(r.is_register, r.value);
        if (expr.empty())
            continue;
        if (Dwf_RelocatedMode())
            Dwf.entries[(size_t)entry].loc_relocs.push_back({(uint32_t)loc_file.size(), r.begin, r.end});
        DwfWriteLocEntry(r.begin, r.end, expr.data(), (uint32_t)expr.size());
    }
    DwfWriteLocEntry(0, 0, nullptr, 0);
    return 2;
}

} // namespace

int32_t DwfWriteLocationList(int32_t entry, const std::vector<uint32_t>& cuts,
                             const std::vector<std::vector<uint8_t>>& expressions)
{
    uint8_t offset[4];
    PutTarget32(offset, (uint32_t)loc_file.size());
    if (!Dwf_AddAttribute(entry, DW_AT_location, DW_FORM_data4, offset, 4))
        return 0;
    for (size_t i = 0; i < expressions.size() && i + 1 < cuts.size(); ++i) {
        if (Dwf_RelocatedMode())
            Dwf.entries[(size_t)entry].loc_relocs.push_back({(uint32_t)loc_file.size(), cuts[i], cuts[i + 1]});
        DwfWriteLocEntry(cuts[i], cuts[i + 1], expressions[i].data(), (uint32_t)expressions[i].size());
    }
    DwfWriteLocEntry(0, 0, nullptr, 0);
    return 2;
}

int32_t DwfVariableLocation(int32_t entry)
{
    const int32_t number = Dwf.entries[(size_t)entry].dict_no;
    const DictSymbol* s = Dwf_FindDictSymbol(number);
    if (!s)
        return 0;
    const DictSymbol* target = defined_target(s);
    if (!target || !lives_in_frame(target))
        return 0;
    const int32_t sub = Dwf_EnclosingSubprogram(entry);
    const DwfFunction* f = sub >= 0 ? DwfFindFunctionByDict(Dwf.entries[(size_t)sub].dict_no) : nullptr;
    if (!f || (f->flags & 4))
        return 0;
    /* the variable's offset from the frame base: an automatic variable's from
     * R15 in the body, moved to the CFA; a parameter's home lies above the
     * frame, at its offset from the CFA. */
    const bool parameter = Sym_Kind(target) == KIND_PARAMETER;
    const int32_t frame_delta = parameter ? 0 : body_offset(*f);
    const AllocInfo* info = Sym_AllocInfo(s);
    const bool aggregate = Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION);
    if (aggregate && !Sym_Is(s, TI_IS_ARRAY) && s->MemberList)
        return DwfAggregateLocation(entry, *f, s, frame_delta);
    if (info && !aggregate) {
        /* the register allocator told where the value is, statement by
         * statement; one memory home is the whole function's location */
        if (!info->next && !(info->flags & ALLOC_INFO_IN_REGISTER))
            return writeLocation(entry, *f, {{f->low, f->high, false, info->RegNo + frame_delta}});
        return writeLocation(entry, *f, DwfRangesOfAllocInfo(*f, info, frame_delta));
    }
    /* A parameter without a home in the frame (one that arrives and stays in
     * a register, whose offset is negative) cannot be described. */
    if (target->Location < 0)
        return 0;
    return writeLocation(entry, *f, {{f->low, f->high, false, target->Location + frame_delta}});
}

void DwfRecordStmtRange(uint32_t statement, uint32_t begin, uint32_t end)
{
    if (functions.empty() || begin >= end)
        return;
    DwfFunction& f = functions.back();
    if (statement > f.max_stmt)
        f.max_stmt = statement;
    std::vector<DwfStmtRange>& runs = f.statements[statement];
    if (!runs.empty() && runs.back().end == begin)
        runs.back().end = end;
    else
        runs.push_back({begin, end});
}

bool DwfStmtLow(const DwfFunction& f, uint32_t statement, uint32_t* low)
{
    const auto it = f.statements.find(statement);
    if (it == f.statements.end() || it->second.empty())
        return false;
    *low = it->second.front().begin;
    for (const DwfStmtRange& r : it->second)
        *low = r.begin < *low ? r.begin : *low;
    return true;
}

bool DwfStmtHigh(const DwfFunction& f, uint32_t statement, uint32_t* high)
{
    const auto it = f.statements.find(statement);
    if (it == f.statements.end() || it->second.empty())
        return false;
    *high = 0;
    for (const DwfStmtRange& r : it->second)
        *high = r.end > *high ? r.end : *high;
    return true;
}

namespace {

/* The block file: a 32-bit count, then that many words in the order the
 * front end wrote them; bit 0 clear opens a block, set closes the innermost
 * one, the rest of the word being a statement number. */
void read_scopes(void)
{
    scopes.assign(1, ScopeNode{-1, {}, 0, 0, 0, 0, false});
    const char* name = KX_Cominf ? KX_Cominf->blk_file_name : nullptr;
    if (!name || !*name)
        return;
    std::FILE* file = std::fopen(name, "rb");
    if (!file)
        Back_FatalMessage(3300, name);
    uint8_t word[4];
    if (std::fread(word, 1, 4, file) != 4) {
        std::fclose(file);
        Back_FatalMessage(3302, name);
    }
    const uint32_t count = Bytes_Get32(word);
    std::vector<int32_t> open;
    for (uint32_t i = 0; i < count; ++i) {
        if (std::fread(word, 1, 4, file) != 4) {
            std::fclose(file);
            Back_FatalMessage(3302, name);
        }
        const uint32_t w = Bytes_Get32(word);
        if ((w & 1) == 0) {
            const int32_t parent = open.empty() ? 0 : open.back();
            const int32_t n = (int32_t)scopes.size();
            scopes.push_back(ScopeNode{parent, {}, w >> 1, w >> 1, 0, 0, false});
            scopes[(size_t)parent].children.push_back(n);
            open.push_back(n);
        } else if (!open.empty()) {
            scopes[(size_t)open.back()].last = w >> 1;
            open.pop_back();
        }
    }
    std::fclose(file);
}

/* A nested block takes the code of its statements, else its parent's range. */
void nested_ranges(int32_t n, const DwfFunction* f)
{
    for (int32_t c : scopes[(size_t)n].children) {
        ScopeNode& b = scopes[(size_t)c];
        b.low = scopes[(size_t)n].low;
        b.high = scopes[(size_t)n].high;
        b.has_range = false;
        if (f) {
            uint32_t low = 0, high = 0;
            bool have_low = false, have_high = false;
            for (uint32_t s = b.first + 1; s <= b.last && !have_low; ++s)
                have_low = DwfStmtLow(*f, s, &low);
            for (uint32_t s = b.first; s >= 1 && !have_low; --s)
                have_low = DwfStmtHigh(*f, s, &low);
            for (uint32_t s = b.last; s > b.first && !have_high; --s)
                have_high = DwfStmtHigh(*f, s, &high);
            for (uint32_t s = b.last + 1; s <= f->max_stmt && !have_high; ++s)
                have_high = DwfStmtLow(*f, s, &high);
            if (have_low && have_high && low < high) {
                b.low = low;
                b.high = high;
                b.has_range = true;
            }
        }
        nested_ranges(c, f);
    }
}

} // namespace

void DwfScopeRanges(uint32_t unit_end)
{
    read_scopes();
    ScopeNode& root = scopes[0];
    root.low = 0;
    root.high = unit_end;
    root.has_range = true;
    size_t next = 0;
    uint32_t last_high = 0;
    for (int32_t t : std::vector<int32_t>(root.children)) {
        while (next < functions.size() && (functions[next].flags & 4))
            ++next;
        ScopeNode& top = scopes[(size_t)t];
        const DwfFunction* f = next < functions.size() ? &functions[next++] : nullptr;
        if (f) {
            top.low = f->low;
            top.high = f->high;
            top.has_range = true;
            last_high = f->high;
        } else {
            top.low = last_high;
            top.high = unit_end;
            top.has_range = false;
        }
        nested_ranges(t, f);
    }
}

bool DwfFindScope(uint32_t low, uint32_t high, const std::vector<int32_t>& path, uint32_t* out_low,
                  uint32_t* out_high)
{
    if (scopes.empty())
        return false;
    int32_t n = -1;
    for (int32_t t : scopes[0].children)
        if (scopes[(size_t)t].has_range && scopes[(size_t)t].low == low && scopes[(size_t)t].high == high) {
            n = t;
            break;
        }
    if (n < 0)
        return false;
    for (int32_t step : path) {
        const std::vector<int32_t>& children = scopes[(size_t)n].children;
        if (step < 1 || (size_t)step > children.size())
            return false;
        n = children[(size_t)step - 1];
        *out_low = scopes[(size_t)n].low;
        *out_high = scopes[(size_t)n].high;
    }
    return scopes[(size_t)n].has_range;
}

/* The symbol lookups shared with the tree: data objects have object symbol
 * records; functions have the debug records made as their code was written. */
bool Dwf_HasSymbolRecord(int32_t dict_no)
{
    return dict_no >= 0 && (ObjRec_FindSymbol(dict_no) != nullptr || DwfFindFunctionByDict(dict_no) != nullptr);
}

bool Dwf_SymbolRecordName(int32_t dict_no, std::string* name)
{
    if (dict_no < 0)
        return false;
    if (const DwfFunction* f = DwfFindFunctionByDict(dict_no)) {
        *name = f->name;
        return true;
    }
    if (const ObjectSymbolRecord* r = ObjRec_FindSymbol(dict_no)) {
        *name = r->name;
        return true;
    }
    return false;
}

bool Dwf_SymbolRecordRange(int32_t dict_no, uint32_t* low, uint32_t* high)
{
    *low = *high = 0;
    if (dict_no < 0)
        return false;
    if (const DwfFunction* f = DwfFindFunctionByDict(dict_no)) {
        *low = f->low;
        *high = f->high;
        return true;
    }
    if (const ObjectSymbolRecord* r = ObjRec_FindSymbol(dict_no)) {
        *low = r->value;
        *high = r->value + r->size;
        return true;
    }
    return false;
}

std::vector<DwfCodeSection> Dwf_CodeSections(void)
{
    std::vector<DwfCodeSection> list;
    for (const SectionTableEntry* e = SectionTable[SECTION_TABLE_REAL][SECTION_KIND_P]; e; e = e->next)
        list.push_back({e->name, (uint32_t)(e->end - e->start)});
    return list;
}

bool Dwf_RelocatedMode(void)
{
    return (KX_Cominf && KX_Cominf->goptimize) || Dwf_CodeSections().size() >= 2;
}

uint32_t Dwf_SectionSize(int32_t kind, const std::string& name)
{
    if (kind == 6)
        return KX_Cominf && KX_Cominf->stack_size != -1 ? (uint32_t)KX_Cominf->stack_size : 0;
    if (kind < 0 || kind >= SECTION_KIND_COUNT)
        return 0;
    for (const SectionTableEntry* e = SectionTable[SECTION_TABLE_REAL][kind]; e; e = e->next)
        if (name == e->name)
            return (uint32_t)(e->end - e->start);
    return 0;
}
