// The code of a rearranged piece written record by record: every function
// and literal record's bytes taken from where they lay and put where the
// tables now place them, with fill for the alignment between them, each as
// the object-code update writes a record (ca_write_record); a pool's zero
// pad keeps its bytes and goes with the record in front of it, and each
// copy of a literal that the move lays behind a block is a copy record
// placed in the room there, written as its literal's bytes.  The
// blocks of the placement (a function and all that follows it) carry the
// same bytes wherever the records account for the whole of a piece, and
// only there is the piece written this way; the records' stretches then
// also give the places to which the piece's offsets, symbols and debugging
// addresses move, and its relocations go with the records that held them
// (the relocation update's rule, ca_update_OBRelocation), which is the
// same.
#include <algorithm>
#include <cstring>
#include <vector>

#include "OB/ob_obj.h"
#include "OT/cache/ca_main.h"
#include "OT/cache/ca_place.h"
#include "OT/update/ot_util.h"

namespace caplace {
namespace {
// The pass's own fill: no-operation words.
bool isPassFill(const OCLinkTables& tables, const std::vector<uint8_t>& code, uint32_t at, uint32_t n) {
    const std::vector<uint8_t> words = oc_make_nop_fill(tables, n);
    return std::memcmp(code.data() + at, words.data(), n) == 0;
}

// A pool's alignment pad: one halfword of zeros, short of a long entry's
// alignment.
bool isPoolPad(const std::vector<uint8_t>& code, uint32_t at, uint32_t n) {
    return n == 2 && code[at] == 0 && code[at + 1] == 0;
}

// Whether a copy record lies wholly in the room the move leaves behind a
// block for the copies of literals.
bool roomFor(const CAPieceInfo& info, const CARecordPlace& c) {
    for (const CABlock& b : info.blocks) {
        const uint32_t room = b.at + (b.end - b.start);
        if (b.extra && c.at >= room && c.at + c.size <= room + b.extra) return true;
    }
    return false;
}
}  // namespace

std::vector<CARecordPlace> recordPlaces(const OTPassContext& cx, const RARNG_SUB* r) {
    std::vector<CARecordPlace> out;
    for (RARNGFNCINF* f : membersOf(cx, r)) {
        // A literal taken out of its function's body keeps its own bytes;
        // only a copy's are another record's.
        const bool copy = (f->inf & RARNGFNC_CPLITR) != 0;
        out.push_back({f, f->rarngfnc_org_offset, f->rarngfnc_size, f->rarngfnc_offset - r->rang_sub_off, copy});
    }
    return out;
}

bool recordLayout(const OCLinkTables& tables, const CAPieceInfo& info, const std::vector<CARecordPlace>& records, const std::vector<uint8_t>& code,
                  CARecordLayout& out) {
    if (!info.movable || info.blocks.empty() || code.size() < info.size) return false;
    std::vector<CARecordPlace> held, copies;
    for (const CARecordPlace& p : records) {
        // A copy's bytes are its literal's (from is the literal's offset).
        // Where the tables place it on the literal itself (the loads it
        // serves reach the entry where its block put it) the two records
        // hold the same bytes and the copy goes with the literal's stretch,
        // as any record inside another; a copy placed anywhere else is laid
        // by the move's own plan, which the blocks do not show, and fails
        // the place check below like any record placed apart.
        if (p.size == 0) continue;
        const CABlock* b = blockAt(info, p.from);
        if (!b || p.from < info.prefix || p.size > b->end - p.from) return false;
        if (p.copy && p.at != p.from - b->start + b->at) {
            if (!roomFor(info, p)) return false;
            copies.push_back(p);
            continue;
        }
        if (p.at != p.from - b->start + b->at) return false;
        held.push_back(p);
    }
    // No two copies over each other.
    std::sort(copies.begin(), copies.end(), [](const CARecordPlace& a, const CARecordPlace& b) { return a.at < b.at; });
    for (size_t k = 1; k < copies.size(); ++k)
        if (copies[k].at < copies[k - 1].at + copies[k - 1].size) return false;
    std::stable_sort(held.begin(), held.end(),
                     [](const CARecordPlace& a, const CARecordPlace& b) { return a.from < b.from; });
    // A record inside another (a literal record of a function's own pool)
    // moves with it.
    std::vector<CARecordPlace> outer;
    for (const CARecordPlace& p : held) {
        if (!outer.empty()) {
            const CARecordPlace& q = outer.back();
            if (p.from < q.from + q.size) {
                if (p.from + p.size > q.from + q.size) return false;
                continue;
            }
        }
        outer.push_back(p);
    }
    if (outer.empty() || outer.front().from != info.prefix) return false;
    out.info = info;
    out.info.blocks.clear();
    out.held.clear();
    out.own.clear();
    out.copies = copies;
    out.rooms.clear();
    for (const CABlock& b : info.blocks)
        if (b.extra) out.rooms.push_back({b.at + (b.end - b.start), b.extra});
    for (size_t k = 0; k < outer.size(); ++k) {
        const CARecordPlace& p = outer[k];
        const uint32_t end = k + 1 < outer.size() ? outer[k + 1].from : info.size;
        const CABlock* b = blockAt(info, p.from);
        // Behind the record, up to the next, nothing but fill, in its block.
        if (end > b->end) return false;
        const uint32_t fill = end - p.from - p.size;
        uint32_t bytes = p.size;
        if (fill && !isPassFill(tables, code, p.from + p.size, fill)) {
            // The halfword of zeros the compiler puts in front of a pool's
            // long entry is no record's and no fill of the pass: it keeps
            // its bytes and goes with the record in front of it.
            if (!isPoolPad(code, p.from + p.size, fill)) return false;
            bytes += fill;
        }
        out.info.blocks.push_back({p.record, p.from, end, b->align, p.at, 0});
        out.held.push_back(bytes);
        out.own.push_back(p.size);
    }
    return true;
}

uint32_t layoutEnd(const CARecordLayout& layout, const RARNGFNCINF*& last) {
    uint32_t end = 0;
    last = nullptr;
    for (const CABlock& b : layout.info.blocks)
        if (b.at + (b.end - b.start) >= end) {
            end = b.at + (b.end - b.start);
            last = b.function;
        }
    for (const auto& [at, n] : layout.rooms)
        if (at + n >= end) {
            end = at + n;
            // The copy placed last in the room ends it.
            for (const CARecordPlace& c : layout.copies)
                if (c.at >= at && c.at < at + n) last = c.record;
        }
    return end;
}

std::vector<uint8_t> writeRecordFill(const OCLinkTables& tables, const CARecordLayout& layout, const std::vector<uint8_t>& code,
                                     uint32_t size) {
    const CAPieceInfo& info = layout.info;
    std::vector<uint8_t> after(std::max(size, info.size), 0);
    std::memcpy(after.data(), code.data(), info.size);
    const OBObject from(code.data(), static_cast<uint32_t>(code.size()));
    OBObject to(after.data(), static_cast<uint32_t>(after.size()));
    writeRecordFill(tables, layout, from, to);
    to.getAt(0, after.data(), static_cast<uint32_t>(after.size()));
    return after;
}

void writeRecordFill(const OCLinkTables& tables, const CARecordLayout& layout, const OBObject& from, OBObject& to) {
    const CAPieceInfo& info = layout.info;
    // Behind each record, what its stretch holds beyond it: a pool's pad
    // with its own bytes, then the pass's fill.
    for (size_t k = 0; k < info.blocks.size(); ++k) {
        const CABlock& b = info.blocks[k];
        const uint32_t own = layout.own[k], held = layout.held[k];
        if (held > own) ca_write_record(tables, from, b.start + own, held - own, to, b.at + own, 0);
        ca_write_fill(tables, to, b.at + held, b.end - b.start - held);
    }
    for (const auto& [at, n] : layout.rooms) ca_write_fill(tables, to, at, n);
}

std::vector<uint8_t> writeRecords(const OCLinkTables& tables, const CARecordLayout& layout, const std::vector<uint8_t>& code, uint32_t size) {
    std::vector<uint8_t> after = writeRecordFill(tables, layout, code, size);
    const OBObject from(code.data(), static_cast<uint32_t>(code.size()));
    OBObject to(after.data(), static_cast<uint32_t>(after.size()));
    for (size_t k = 0; k < layout.info.blocks.size(); ++k) {
        const CABlock& b = layout.info.blocks[k];
        ca_write_record(tables, from, b.start, layout.own[k], to, b.at, 0);
    }
    for (const CARecordPlace& c : layout.copies) ca_write_record(tables, from, c.from, c.size, to, c.at, 0);
    to.getAt(0, after.data(), static_cast<uint32_t>(after.size()));
    return after;
}
}  // namespace caplace
