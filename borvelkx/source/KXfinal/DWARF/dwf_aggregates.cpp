/*
 * Piece-wise locations of structures and unions.  The register allocator
 * tells where each member lives, statement by statement, so an aggregate is
 * described as the sequence of its members' pieces: each piece is its
 * member's location (a register, or its home in the frame) followed by
 * DW_OP_piece and its size, gaps between members being pieces of the
 * aggregate's own storage.  Where the pieces keep one location over the
 * whole function the description is one expression; otherwise the function
 * is cut at every address where some piece changes place and each interval
 * gets the expression of the pieces' locations there.
 */
#include "KXfinal/DWARF/dwf_locations.h"

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "KXLOPT/ALLOC/alloc_info.h"
#include "KXfinal/byte_encode.h"
#include "KXfinal/DWARF/dwf_tree.h"
#include "KXfinal/orv_section_kind.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"
#include "cmn/message.h"

#include <algorithm>
#include <string>

namespace {

struct Piece {
    uint32_t offset = 0, size = 0;
    int32_t home = 0;         /* frame-base offset of its storage */
    bool has_home = false;
    bool bit_field = false;
    std::vector<DwfRange> ranges;
};

void put_uleb(std::vector<uint8_t>& b, uint32_t v)
{
    uint8_t t[8];
    b.insert(b.end(), t, t + EncodeULEB128(t, v));
}

bool is_aggregate(const DictSymbol* s) { return Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION); }

int32_t dwloc_bit() { return (KX_Cominf && KX_Cominf->optimize) ? 2 : 1; }

/* The ranges of one member: its allocation information, a single memory
 * element being the member's home over the whole function. */
std::vector<DwfRange> member_ranges(const DwfFunction& f, const AllocInfo* info, int32_t delta)
{
    if (!info)
        return {};
    if (!info->next && !(info->flags & ALLOC_INFO_IN_REGISTER))
        return {{f.low, f.high, false, info->RegNo + delta}};
    std::vector<DwfRange> r = DwfRangesOfAllocInfo(f, info, delta);
    if ((opt_final_dwloc_list_none & dwloc_bit()) && !r.empty()) {
        bool one = true;
        for (const DwfRange& x : r)
            one = one && x.is_register == r[0].is_register && x.value == r[0].value;
        if (one)
            r = {{f.low, f.high, r[0].is_register, r[0].value}};
    }
    return r;
}

void collect(const DwfFunction& f, const DictSymbol* aggregate, const DictSymbol* first, int32_t delta,
             std::vector<Piece>& out)
{
    for (const DictSymbol* m = first; m; m = m->Next) {
        if (is_aggregate(m) && !Sym_Is(m, TI_IS_ARRAY) && m->MemberList) {
            collect(f, aggregate, m->MemberList, delta, out);
            continue;
        }
        Piece p;
        const bool bit_field = Sym_Is(m, TI_IS_BIT_FIELD);
        /* storage allocation gives each member its own frame offset */
        p.offset = aggregate->Location >= 0 && m->Location >= aggregate->Location
                       ? (uint32_t)(m->Location - aggregate->Location)
                       : (uint32_t)(m->Location >= 0 ? m->Location : 0);
        if (bit_field && !out.empty() && out.back().bit_field && out.back().offset == p.offset)
            continue;
        p.bit_field = bit_field;
        p.size = bit_field ? (uint32_t)orv_element_size(m) : (uint32_t)m->ByteOrBitSize;
        if (p.size == 0)
            continue;
        p.has_home = m->Location >= 0 && aggregate->Location >= 0;
        p.home = m->Location + delta;
        if (!bit_field)
            p.ranges = member_ranges(f, Sym_AllocInfo(m), delta);
        out.push_back(p);
    }
}

bool same_ranges(const std::vector<DwfRange>& a, const std::vector<DwfRange>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].begin != b[i].begin || a[i].end != b[i].end || a[i].is_register != b[i].is_register ||
            a[i].value != b[i].value)
            return false;
    return true;
}

/* Overlapping members (those of a union) become one piece; the storage
 * between and after the members becomes pieces of the aggregate's own. */
std::vector<Piece> arrange(std::vector<Piece> pieces, const DictSymbol* aggregate, int32_t delta)
{
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.offset < b.offset; });
    std::vector<Piece> merged;
    for (Piece& p : pieces) {
        if (merged.empty() || p.offset >= merged.back().offset + merged.back().size) {
            merged.push_back(p);
            continue;
        }
        Piece& m = merged.back();
        const uint32_t end = std::max(m.offset + m.size, p.offset + p.size);
        if (same_ranges(m.ranges, p.ranges) || p.ranges.empty()) {
        } else if (m.ranges.empty()) {
            m.ranges = p.ranges;
        } else {
            /* two members of different places share the storage: the
             * aggregate's own storage is what holds both */
            DwfRange r = m.ranges.front();
            r.is_register = false;
            r.value = m.home;
            m.ranges = {r};
        }
        m.size = end - m.offset;
        m.bit_field = false;
    }
    std::vector<Piece> filled;
    uint32_t at = 0;
    const uint32_t size = aggregate->ByteOrBitSize > 0 ? (uint32_t)aggregate->ByteOrBitSize : 0;
    auto gap = [&](uint32_t from, uint32_t to) {
        Piece g;
        g.offset = from;
        g.size = to - from;
        g.has_home = aggregate->Location >= 0;
        g.home = aggregate->Location + (int32_t)from + delta;
        filled.push_back(g);
    };
    for (const Piece& p : merged) {
        if (p.offset > at)
            gap(at, p.offset);
        filled.push_back(p);
        at = std::max(at, p.offset + p.size);
    }
    if (size > at)
        gap(at, size);
    return filled;
}

/* The expression of the pieces at address: each piece's location there, its
 * home when no range covers the address. */
std::vector<uint8_t> expression_at(const std::vector<Piece>& pieces, uint32_t address, bool whole)
{
    std::vector<uint8_t> b;
    for (const Piece& p : pieces) {
        std::vector<uint8_t> e;
        for (const DwfRange& r : p.ranges)
            if (!whole && r.begin <= address && address < r.end)
                e = DwfLocationExpr(r.is_register, r.value);
        if (e.empty())
            e = p.has_home ? DwfLocationExpr(false, p.home) : std::vector<uint8_t>{0xE0};
        b.insert(b.end(), e.begin(), e.end());
        b.push_back(0x93);
        put_uleb(b, p.size);
    }
    return b;
}

void too_long(const DwfFunction& f, const DictSymbol* s)
{
    uint32_t file = 0, line = 0;
    Dwf_GetDeclPosition(s->dict_no, &file, &line);
    const char* source = f.record ? KX_FindFunctionEntry((int16_t)f.record->SourceFileIndex) : nullptr;
    const std::string name = s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : std::string();
    Msg_Output(source, (int32_t)line, 1600, name.c_str());
}

} // namespace

int32_t DwfAggregateLocation(int32_t entry, const DwfFunction& f, const DictSymbol* s, int32_t delta)
{
    std::vector<Piece> pieces;
    collect(f, s, s->MemberList, delta, pieces);
    pieces = arrange(pieces, s, delta);
    if (pieces.empty())
        return 0;
    std::vector<uint32_t> cuts;
    for (const Piece& p : pieces)
        for (const DwfRange& r : p.ranges) {
            cuts.push_back(r.begin);
            cuts.push_back(r.end);
        }
    if (!cuts.empty() || Dwf_RelocatedMode()) {
        /* the list covers the whole function: a piece outside its ranges is in its home */
        cuts.push_back(f.low);
        cuts.push_back(f.high);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    cuts.erase(std::remove_if(cuts.begin(), cuts.end(), [&](uint32_t a) { return a < f.low || a > f.high; }),
               cuts.end());
    /* one place over the whole function: one expression */
    bool one = cuts.size() <= 2;
    if (!one) {
        const std::vector<uint8_t> first = expression_at(pieces, cuts[0], false);
        one = true;
        for (size_t i = 1; i + 1 < cuts.size() && one; ++i)
            one = expression_at(pieces, cuts[i], false) == first;
    }
    if (!Dwf_RelocatedMode() && one) {
        const std::vector<uint8_t> e = expression_at(pieces, f.low, cuts.empty());
        std::vector<uint8_t> block;
        uint32_t form = DW_FORM_block1;
        uint8_t length[4];
        if (e.size() < 256) {
            block.push_back((uint8_t)e.size());
        } else if (e.size() < 65536) {
            form = DW_FORM_block2;
            PutTarget16(length, (uint32_t)e.size());
            block.insert(block.end(), length, length + 2);
        } else {
            form = DW_FORM_block4;
            PutTarget32(length, (uint32_t)e.size());
            block.insert(block.end(), length, length + 4);
        }
        block.insert(block.end(), e.begin(), e.end());
        return Dwf_AddAttribute(entry, DW_AT_location, form, block.data(), (uint32_t)block.size()) ? 1 : 0;
    }
    std::vector<std::vector<uint8_t>> expressions;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        expressions.push_back(expression_at(pieces, cuts[i], false));
        if (expressions.back().size() > 255) {
            too_long(f, s);
            return 0;
        }
    }
    return DwfWriteLocationList(entry, cuts, expressions);
}
