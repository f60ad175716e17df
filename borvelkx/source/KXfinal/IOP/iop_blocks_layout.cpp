/*
 * The code-layout blocks of the $iop section and their recorders: places in
 * the emitted code that the linker may shorten, merge or move.  The emitter
 * reports each literal, branch point, literal load, call through a register,
 * absolute access and alignment gap at the moment it places it; a recorder
 * stamps the record with the current section (its kind and ordinal) and the
 * offset in it, and the writers turn the lists into records whose section is
 * named through the string pool.
 */
#include "KXfinal/IOP/iop_writer.h"

#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_sections.h"
#include "KXfinal/orv_section.h"
#include "Option/kx_option.h"

#include <cstring>

namespace {

struct Stamp {
    int32_t kind;
    int32_t section;
    uint32_t offset;
};
struct LiteralRecord {
    Stamp at;
    uint8_t mark, width;
    uint16_t count;
};
struct BlockRecord {
    int32_t kind, section;
    uint16_t type;
    uint32_t offset;
    uint8_t flag;
    int16_t value;
};
struct JsrRecord {
    Stamp at;
    uint8_t type;
    int32_t a, b;
    int32_t key1, key2;
    int32_t target;
};
struct PendingCall {
    int32_t id;
    uint32_t offset;
    const DictSymbol* symbol;
    int32_t extra;
};
struct LoadRecord {
    Stamp at;
    uint8_t flags;
};
struct AbsRecord {
    const DictSymbol* symbol;
    Stamp at;
    uint16_t distance;
    uint16_t operation;
    int32_t width;
};
struct Gap {
    uint32_t offset, padding;
};
struct GapRecord {
    int32_t section;
    std::vector<Gap> gaps;
};

/* The optimizer's call groups.  A site or item carries the key of the
 * optimizer's link of its pseudo-instruction: the call debug number that the
 * low-level optimizer gave a call and the load of its target (-1 without one,
 * which matches nothing). */
struct LoptSite {
    uint32_t load, literal;
    int32_t pool_label, literal_offset;
    int32_t key;
};
struct LoptItem {
    int32_t x, y;
    uint32_t offset;
    int32_t id;
    uint8_t type;
    int32_t key;
    bool resolved;
};
struct LoptGroup {
    int32_t kind, section, function;
    std::vector<LoptItem> items;
};

/* The second literal information: per code section the pool's items. */
struct Literal2Item {
    int32_t load;
    uint32_t literal;
    bool is_long;
};
struct Literal2Section {
    int32_t section;
    std::vector<Literal2Item> items;
};

struct LayoutState {
    std::vector<LiteralRecord> literals;
    std::vector<BlockRecord> blocks;
    std::vector<JsrRecord> jsrs;
    std::vector<PendingCall> pending;
    std::vector<LoadRecord> loads;
    std::vector<AbsRecord> abs;
    std::vector<GapRecord> gaps;
    int32_t call_target = 0;
    std::vector<LoptSite> sites;
    std::vector<LoptGroup> groups;
    std::vector<Literal2Section> literal2_sections;
};
LayoutState LS;

Stamp stamp()
{
    const SectionTableEntry* e = Sec_CurrentRecord(SECTION_TABLE_REAL, Sec.current_kind);
    return Stamp{Sec.current_kind, e ? e->number : -1, Sec_CurrentOffset()};
}

const SectionTableEntry* section_of(int32_t kind, int32_t ordinal)
{
    if (kind < 0 || kind >= SECTION_KIND_COUNT)
        return nullptr;
    for (const SectionTableEntry* e = SectionTable[SECTION_TABLE_REAL][kind]; e; e = e->next)
        if (e->number == ordinal)
            return e;
    return nullptr;
}

void put_section(int32_t kind, int32_t ordinal)
{
    const SectionTableEntry* e = section_of(kind, ordinal);
    Iop_Put32(e && e->name ? Iop_StringIndex(e->name) : 0);
}

void end_record(uint8_t kind, uint32_t start) { Iop_AddBlockHeader(kind, start, Iop_Position() - start); }

bool in_address_section()
{
    const SectionTableEntry* e = Sec_CurrentRecord(SECTION_TABLE_REAL, Sec.current_kind);
    return e && e->name && std::strncmp(e->name, "$ADDRESS$", 9) == 0;
}

} // namespace

void Iop_InitRecords(void)
{
    LS.literals.clear();
    LS.blocks.clear();
    LS.jsrs.clear();
    LS.call_target = 0;
    LS.sites.clear();
    LS.groups.clear();
}

void Iop_ResetLayout(void) { LS = LayoutState{}; }

void Iop_NoteLiteral(uint8_t mark, uint8_t width, uint16_t count)
{
    LS.literals.push_back(LiteralRecord{stamp(), mark, width, (uint16_t)(mark == 0 ? 0 : count)});
}

void Iop_NoteBlock(uint16_t type, uint32_t offset, uint8_t flag, int16_t value)
{
    if (in_address_section())
        return;
    const Stamp s = stamp();
    LS.blocks.push_back(BlockRecord{s.kind, s.section, type, offset, flag, value});
}

void Iop_NoteLiteralLoad(uint8_t flags) { LS.loads.push_back(LoadRecord{stamp(), flags}); }

void Iop_NoteAlignGap(uint32_t alignment)
{
    const Stamp s = stamp();
    GapRecord* r = nullptr;
    for (GapRecord& g : LS.gaps)
        if (g.section == s.section)
            r = &g;
    if (!r) {
        LS.gaps.push_back(GapRecord{s.section, {}});
        r = &LS.gaps.back();
    }
    if (!r->gaps.empty() && r->gaps.back().offset + r->gaps.back().padding == s.offset)
        return;
    const uint32_t padding = alignment == 0 || s.offset % alignment == 0 ? 0 : alignment - s.offset % alignment;
    r->gaps.push_back(Gap{s.offset, padding});
}

void Iop_NoteJsr(uint8_t type, int32_t a, int32_t back, int32_t id, int32_t key1, int32_t key2, int32_t mode)
{
    JsrRecord r{stamp(), type, a, -1, key1, key2, 0};
    if (mode == 0 && !LS.pending.empty()) {
        for (size_t i = LS.pending.size(); i-- > 0;)
            if (LS.pending[i].id == id) {
                r.b = (int32_t)LS.pending[i].offset;
                r.key2 = LS.pending[i].extra;
                break;
            }
    }
    if (mode >= 2 && !LS.pending.empty() && LS.call_target == -1 && LS.pending.back().symbol)
        LS.call_target = LS.pending.back().symbol->dict_no;
    if (r.b == -1 && back != -1)
        r.b = (int32_t)r.at.offset - back;
    r.target = LS.call_target;
    LS.jsrs.push_back(r);
}

void Iop_SetJsrValue(int32_t key1, int32_t key2, int32_t value)
{
    for (JsrRecord& r : LS.jsrs)
        if (r.key1 == key1 && r.key2 == key2)
            r.a = value;
}

void Iop_NotePendingCall(int32_t id, const DictSymbol* symbol, int32_t extra)
{
    LS.pending.push_back(PendingCall{id, Sec_CurrentOffset(), symbol, extra});
}

void Iop_DropPendingCall(int32_t id)
{
    for (size_t i = 0; i < LS.pending.size(); ++i)
        if (LS.pending[i].id == id) {
            LS.pending.erase(LS.pending.begin() + (std::ptrdiff_t)i);
            return;
        }
}

void Iop_ClearPendingCalls(void) { LS.pending.clear(); }

void Iop_NoteAbsAccess(uint16_t operation, const DictSymbol* symbol, int32_t width)
{
    const Stamp s = stamp();
    if (operation == 436 || operation == 437) {
        for (AbsRecord& r : LS.abs)
            if (r.symbol && symbol && r.symbol->dict_no == symbol->dict_no)
                r.distance = (uint16_t)(s.offset - r.at.offset);
        return;
    }
    LS.abs.push_back(AbsRecord{symbol, s, 0, operation, width});
}

void Iop_WriteLiteralBlock(void)
{
    for (const LiteralRecord& r : LS.literals) {
        const uint32_t start = Iop_Position();
        put_section(r.at.kind, r.at.section);
        Iop_Put32(r.at.offset);
        Iop_Put32(r.width == 1 ? 4 : 2);
        Iop_Put8((uint32_t)((r.mark == 1 ? 0x80 : 0) | (r.width != 0 ? 0x40 : 0)));
        Iop_Put16(r.count);
        end_record(0xa1, start);
    }
}

void Iop_WriteBlockBlock(uint8_t kind)
{
    for (const BlockRecord& r : LS.blocks) {
        if (kind == 0xc1 && (r.type == 12 || r.type == 13))
            continue;
        const uint32_t start = Iop_Position();
        put_section(r.kind, r.section);
        Iop_Put32(r.offset);
        Iop_Put32(r.type >= 1 && r.type <= 6 ? (uint32_t)(int32_t)r.value : 0);
        uint8_t type = (uint8_t)r.type;
        if (r.type == 10 || r.type == 11)
            type = r.flag == 0 ? 10 : 11;
        Iop_Put8(type);
        end_record(kind, start);
    }
}

void Iop_SetCallTarget(int32_t number) { LS.call_target = number; }

namespace {

/* The key of the pseudo-instruction being written. */
int32_t link_key()
{
    const AddInfoRecord* a = Final.record.AddInfo;
    return a && a->table && a->table->value ? (int32_t)(uint32_t)a->table->value : -1;
}

} // namespace

void Iop_NoteLoptCallSite(int32_t pool_label, int32_t literal)
{
    LS.sites.push_back(LoptSite{Sec_CurrentOffset(), 0xFFFFFFFFu, pool_label, literal, link_key()});
}

void Iop_NoteLoptCallReturn(int32_t pool_label, int32_t literal)
{
    for (LoptSite& s : LS.sites)
        if (s.pool_label == pool_label && s.literal_offset == literal)
            s.literal = Sec_CurrentOffset();
}

void Iop_NoteLoptCallItem(uint8_t type, int32_t id)
{
    const Stamp s = stamp();
    const int32_t function = Iop_CurrentFunction();
    LoptGroup* g = nullptr;
    for (LoptGroup& x : LS.groups)
        if (x.kind == s.kind && x.section == s.section && x.function == function)
            g = &x;
    if (!g) {
        LS.groups.push_back(LoptGroup{s.kind, s.section, function, {}});
        g = &LS.groups.back();
    }
    /* without an optimizer link the item is settled as it is */
    const int32_t key = link_key();
    g->items.push_back(LoptItem{-1, -1, s.offset, id, type, key, key == -1});
}

void Iop_ResolveLoptCallGroups(void)
{
    for (LoptGroup& g : LS.groups)
        for (LoptItem& item : g.items) {
            if (item.resolved)
                continue;
            const LoptSite* site = nullptr;
            for (const LoptSite& s : LS.sites)
                if (!site && item.key != -1 && s.key == item.key)
                    site = &s;
            if (site) {
                /* the literal's position first, the load's offset second */
                item.x = (int32_t)site->load;
                item.y = (int32_t)site->literal;
                item.resolved = true;
                continue;
            }
            for (LoptItem& other : g.items)
                if (other.id == item.id) {
                    other.x = other.y = -1;
                    other.resolved = true;
                }
        }
}

void Iop_WriteLoptJsrGroupBlock(uint8_t kind)
{
    Iop_ResolveLoptCallGroups();
    for (const LoptGroup& g : LS.groups)
        for (const LoptItem& item : g.items) {
            if (kind == 0xa2 && item.type == 4)
                continue;
            const uint32_t start = Iop_Position();
            put_section(g.kind, g.section);
            Iop_Put32(item.offset);
            const bool unknown = item.x == -1 || item.y == -1;
            Iop_Put32(unknown ? 0xFFFFFFFFu : (uint32_t)item.y);
            Iop_Put32(unknown ? 0xFFFFFFFFu : (uint32_t)item.x);
            Iop_Put8(item.type);
            end_record(kind, start);
        }
}

void Iop_WriteJsrGroupBlock(uint8_t kind)
{
    if (opt_final_jsr_info_from_lopt) {
        Iop_WriteLoptJsrGroupBlock(kind);
        return;
    }
    for (const JsrRecord& r : LS.jsrs) {
        if (kind == 0xa2 && r.type == 4)
            continue;
        const uint32_t start = Iop_Position();
        put_section(r.at.kind, r.at.section);
        Iop_Put32(r.at.offset);
        const bool unknown = r.a == -1 || r.b == -1;
        Iop_Put32(unknown ? 0xFFFFFFFFu : (uint32_t)r.a);
        Iop_Put32(unknown ? 0xFFFFFFFFu : (uint32_t)r.b);
        Iop_Put8(r.type);
        end_record(kind, start);
    }
}

void Iop_WriteLiteralMovBlock(void)
{
    for (const LoadRecord& r : LS.loads) {
        const uint32_t start = Iop_Position();
        put_section(r.at.kind, r.at.section);
        Iop_Put32(r.at.offset);
        Iop_Put8((r.flags & 4) ? 0x80 : 0);
        end_record(0xa3, start);
    }
}

void Iop_WriteAbsAccessBlock(void)
{
    for (const AbsRecord& r : LS.abs) {
        uint8_t width;
        if (r.operation == 227) {
            if (r.width == 32)
                width = 0x80;
            else if (r.width == 16)
                width = 0x20;
            else
                LOGICAL_ERROR(1, "getting the abs information failed");
        } else {
            switch (r.width) {
            case 16: width = 0x20; break;
            case 20: width = 0x40; break;
            case 28: width = 0x60; break;
            case 32: case 0: width = 0x80; break;
            default: LOGICAL_ERROR(1, "getting the abs information failed");
            }
        }
        const uint32_t start = Iop_Position();
        put_section(r.at.kind, r.at.section);
        Iop_Put32(r.at.offset);
        Iop_Put8(width);
        Iop_Put8(0);
        Iop_Put16(r.distance);
        end_record(0xb1, start);
    }
}

void Iop_WriteAlignGapBlock(void)
{
    for (const GapRecord& g : LS.gaps) {
        const SectionTableEntry* e = section_of(0, g.section);
        if (!e)
            continue;
        const uint32_t start = Iop_Position();
        Iop_PutName(e->name);
        Iop_Put32((uint32_t)g.gaps.size());
        for (const Gap& gap : g.gaps) {
            Iop_Put32(gap.offset);
            Iop_Put32(gap.padding);
        }
        end_record(0xe0, start);
    }
}

/* A pool item of the second literal information.  The loads that read an
 * item are tied to it by recorders that no emitter calls yet, so every item
 * is written without its load (-1). */
void Iop_NoteLiteral2Pool(const void* key, int32_t)
{
    const Stamp s = stamp();
    size_t at = 0;
    while (at < LS.literal2_sections.size() && LS.literal2_sections[at].section != s.section)
        ++at;
    if (at == LS.literal2_sections.size())
        LS.literal2_sections.push_back(Literal2Section{s.section, {}});
    /* an unreferenced word stands at the current offset; a double's item is
     * its second word */
    LS.literal2_sections[at].items.push_back(key ? Literal2Item{-1, s.offset + 4, true}
                                                 : Literal2Item{-1, s.offset, false});
}

/* One record per code section: its name, its items, and per item whether a
 * load reads it (0x80) and whether it is a long literal (0x40). */
void Iop_WriteLiteral2Block(void)
{
    for (const Literal2Section& r : LS.literal2_sections) {
        const SectionTableEntry* e = section_of(0, r.section);
        if (!e || r.items.empty())
            continue;
        const uint32_t start = Iop_Position();
        Iop_PutName(e->name);
        Iop_Put32((uint32_t)r.items.size());
        for (const Literal2Item& item : r.items) {
            Iop_Put8((item.load != -1 ? 0x80u : 0u) | (item.is_long ? 0x40u : 0u));
            Iop_Put32(item.literal);
            Iop_Put32((uint32_t)item.load);
        }
        end_record(0xa5, start);
    }
}
