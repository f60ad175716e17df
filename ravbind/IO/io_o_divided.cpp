// The tables of the files of a divided output.  A section-list or address-range file
// holds copies of the bytes it covers (gaps and pieces without contents as zero
// bytes), so that its contents can be laid out apart from the link's own object
// table; its symbols are chosen from the link's output symbol table, and their
// section indexes are those of the file's own headers, kept with the selection so
// that the link's symbols stay as the main output numbered them.
#include "IO/io_o_divided.h"

#include <algorithm>
#include <cstring>

#include "CD/cd_commands.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_o_tables.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"

namespace {
// These two values stand in the m_romLink of pieces and sections: the first marks the ROM side of
// a ROM/RAM pair, the second one that has no pair. io_sectionClass takes every other value as the
// RAM side.
const uint32_t kRomSide = 0xFFFFFFFEu;
const uint32_t kUnpaired = 0xFFFFFFFFu;

// A name that the table cannot give becomes an empty string, so callers can compare it or build a
// string from it without a null test.
const char* sectionName(const OBLinkModel& model, uint32_t name) {
    const char* s = model.m_sectionNames.getStringPtr(name);
    return s ? s : "";
}

// Bytes to add to offset to reach the next multiple of align: offset 10 with align 4 gives 2,
// offset 12 gives 0. An align of 0 or 1 means no padding, which also keeps the remainder from
// dividing by zero.
uint32_t padTo(uint32_t offset, uint32_t align) {
    if (align <= 1 || offset % align == 0) return 0;
    return align - offset % align;
}

// Calls f for each section in group order and then record order; this order becomes the order of
// objects, headers and segments. Records without a section are passed over. f has no way to end
// the walk, so a caller that wants to stop must make its later calls do nothing.
template <typename F> void eachPlacedSection(const OBStartList& start, F f) {
    for (CMPosition gp = start.m_groups.getHeadPosition(); gp; gp = gp->m_next) {
        const OBStartManage* g = OBStartList::groupAt(gp);
        for (CMPosition rp = g->m_records.getHeadPosition(); rp; rp = rp->m_next) {
            cm_pollInterrupt();
            const OBSection* s = OBStartManage::at(rp)->m_section;
            if (s) f(*s);
        }
    }
}

// Copies the bytes of a section's pieces that lie in from..from+size-1 into out;
// gaps and pieces without contents stay as the fill byte already in out.
void copyPieces(const OBSection& s, uint32_t from, uint32_t size, std::vector<uint8_t>& out) {
    // The ends are kept in 64 bits because a section may reach the top of the address space: from
    // 0xFFFFFF00 with size 0x100 ends at 0x100000000, which would wrap to 0 in 32 bits.
    uint64_t end = static_cast<uint64_t>(from) + size;
    for (CMPosition q = s.m_pieces.getHeadPosition(); q; q = q->m_next) {
        const OBSectionSub* p = static_cast<OBSectionSub*>(q->m_data);
        if (!p->m_object || p->m_type == 8) continue;
        // A piece can be larger than the data its object holds. Taking the smaller size keeps the
        // copy inside the object, and the rest of the piece stays as fill.
        uint64_t pieceEnd = static_cast<uint64_t>(p->m_address) + std::min(p->m_size, p->m_object->getSize());
        // Clips the piece to the window. A piece of 0x10 bytes at 0x100 with from 0x108 and size
        // 0x20 gives lo 0x108 and hi 0x110, so 8 bytes go from object offset 8 to out[0]. out must
        // already hold size bytes, since it is not resized here.
        uint64_t lo = std::max<uint64_t>(p->m_address, from), hi = std::min(pieceEnd, end);
        if (lo >= hi) continue;
        memcpy(out.data() + (lo - from), p->m_object->data() + (lo - p->m_address), static_cast<size_t>(hi - lo));
    }
}

// A piece that starts before the end of the piece before it.
bool piecesOverlap(const OBSection& s) {
    // Comparing with the end of the previous piece alone is enough: as long as no overlap was
    // found, each piece starts at or after that end, so the ends never go down. The list must be
    // in address order, as a piece listed after a higher one counts as an overlap. An empty piece
    // may share its address with the next one.
    uint64_t end = 0;
    bool first = true;
    for (CMPosition q = s.m_pieces.getHeadPosition(); q; q = q->m_next) {
        const OBSectionSub* p = static_cast<OBSectionSub*>(q->m_data);
        if (!first && p->m_address < end) return true;
        end = static_cast<uint64_t>(p->m_address) + p->m_size;
        first = false;
    }
    return false;
}

// The RAM piece that a ROM piece is copied to (its RAM-section field counts the
// link's pieces from 1).
const OBSectionSub* ramPieceOf(const OBLinkModel& model, const OBSectionSub* piece) {
    // The pieces are a linked list, so they are copied once into a vector that can be indexed
    // directly. The vector is refilled when the model or its number of pieces differs from the
    // last call.
    static const OBLinkModel* cachedModel = nullptr;
    static uint32_t cachedCount = 0;
    static std::vector<const OBSectionSub*> pieces;
    const CMList& list = model.m_pieces.m_pieces;
    if (cachedModel != &model || cachedCount != list.getCount()) {
        pieces.clear();
        for (CMPosition p = list.getHeadPosition(); p; p = p->m_next) pieces.push_back(OBSectionSubList::at(p));
        cachedModel = &model;
        cachedCount = list.getCount();
    }
    // The link counts from 1, so 1 selects pieces[0]. A link of 0, or one beyond the last piece,
    // gives null, and callers must test for it.
    uint32_t n = piece->m_ramLink;
    return n >= 1 && n <= pieces.size() ? pieces[n - 1] : nullptr;
}

// Null for a symbol that is not attached to a piece, such as one without a section; callers check
// this before using the result.
const OBSectionSub* pieceOf(const OBSymbol* s) { return s->m_piece ? OBSectionSubList::at(s->m_piece) : nullptr; }

// The section that a symbol's value belongs to in an output file: a symbol of a ROM
// piece lives in the piece's RAM copy.
const OBSection* outputSectionOf(const OBLinkModel& model, const OBSymbol* s) {
    const OBSectionSub* piece = pieceOf(s);
    if (!piece) return nullptr;
    // Section symbols are left out of the move to RAM, because they stand for the ROM section
    // itself and must keep pointing at it.
    if (s->m_sectionKind == 0 && piece->m_romLink == kRomSide && s->type() != STT_SECTION) {
        const OBSectionSub* ram = ramPieceOf(model, piece);
        return ram ? ram->m_owner : nullptr;
    }
    return piece->m_owner;
}

// Unlike outputSectionOf, this names the section of the piece itself and does not follow a ROM
// piece to its RAM copy.
const char* ownSectionName(const OBLinkModel& model, const OBSymbol* s) {
    const OBSectionSub* piece = pieceOf(s);
    return piece ? sectionName(model, piece->m_name) : "";
}
}  // namespace

// Makes one object for each placed section, empty ones included. Bytes that no piece covers keep
// the caller's fill value, while the other two create functions use zero. The objects keep
// pointers to the model's sections, so the model must outlive the table.
bool IOSeparateObjectTable::createWholeObject(const OBLinkModel& model, const OBStartList& start, uint8_t fill) {
    m_objects.clear();
    eachPlacedSection(start, [&](const OBSection& s) {
        IOSeparateObject o{&s, sectionName(model, s.m_name), s.m_address, s.m_size, s.m_type != 8, {}};
        if (o.m_hasContents) {
            o.m_bytes.assign(s.m_size, fill);
            copyPieces(s, s.m_address, s.m_size, o.m_bytes);
        }
        m_objects.push_back(std::move(o));
    });
    return true;
}

// Objects come out in the order of the output entry's names, and within one name in placement
// order. A section that matches two names is entered twice, and indexOfSection then finds the
// first of the two.
bool IOSeparateObjectTable::createSeparateObject(const OBLinkModel& model, const OBStartList& start,
                                                 const CDOutputItem& entry) {
    m_objects.clear();
    for (CMPosition np = entry.m_sections.getHeadPosition(); np; np = np->m_next) {
        cm_pollInterrupt();
        const char* name = static_cast<const CMString*>(np->m_data)->c_str();
        // The walk cannot be broken off, so overlap turns its remaining calls into immediate
        // returns, and the error is reported once after the walk.
        bool found = false, overlap = false;
        eachPlacedSection(start, [&](const OBSection& s) {
            if (overlap || !ob_matchSectionPattern(name, sectionName(model, s.m_name))) return;
            found = true;
            IOSeparateObject o{&s, name, s.m_address, s.m_size, s.m_type != 8, {}};
            if (o.m_hasContents) {
                // Only sections with contents are checked, because only their pieces are copied
                // into a common buffer, where overlapping pieces would overwrite each other.
                if (piecesOverlap(s)) {
                    overlap = true;
                    return;
                }
                o.m_bytes.assign(s.m_size, 0);
                copyPieces(s, s.m_address, s.m_size, o.m_bytes);
            }
            m_objects.push_back(std::move(o));
        });
        if (overlap) {
            CMMessage::instance().internalError("5561", "IO/io_o_divided", __LINE__, "Illegal section sub address",
                                                "createSeparateObject()");
            return false;
        }
        // A name without a matching section gives a message but does not fail the call; the
        // remaining names are still processed.
        if (!found) CMMessage::instance().putMessage(1100, name, "output");
    }
    return true;
}

// Both bounds are inclusive. A section partly inside the range is cut down to the part that lies
// in it.
bool IOSeparateObjectTable::createRangeObject(const OBLinkModel& model, const OBStartList& start, uint32_t from,
                                              uint32_t to) {
    m_objects.clear();
    eachPlacedSection(start, [&](const OBSection& s) {
        // An empty section has no last byte, and the subtraction below would wrap for one at
        // address 0. It is therefore judged by its address alone and kept, with size 0, when that
        // lies in the range.
        if (s.m_size == 0) {
            if (s.m_address < from || s.m_address > to) return;
        } else {
            uint64_t last = static_cast<uint64_t>(s.m_address) + s.m_size - 1;
            if (s.m_address > to || last < from) return;
        }
        uint32_t lo = std::max(s.m_address, from);
        // The end is exclusive and computed in 64 bits, so that a bound of 0xFFFFFFFF plus 1 does
        // not wrap. A section at 0x1000 of size 0x100 with the range 0x1080-0x10BF gives lo
        // 0x1080, hi 0x10C0 and size 0x40.
        uint64_t hi = std::min<uint64_t>(static_cast<uint64_t>(s.m_address) + s.m_size, static_cast<uint64_t>(to) + 1);
        uint32_t size = hi > lo ? static_cast<uint32_t>(hi - lo) : 0;
        IOSeparateObject o{&s, sectionName(model, s.m_name), lo, size, s.m_type != 8, {}};
        if (o.m_hasContents) {
            o.m_bytes.assign(size, 0);
            copyPieces(s, lo, size, o.m_bytes);
        }
        m_objects.push_back(std::move(o));
    });
    // A range that meets no section is reported, yet the call succeeds and leaves an empty table.
    if (m_objects.empty()) {
        CMString range = CMString::format("%#x-%#x", from, to);
        CMMessage::instance().putMessage(1103, "output", range.c_str());
    }
    return true;
}

// The first object of that name decides. 0xFFFFFFFF means that there is none, which keeps it apart
// from an object of size 0.
uint32_t IOSeparateObjectTable::objectSize(const char* name) const {
    for (const IOSeparateObject& o : m_objects)
        if (o.m_name == name) return o.m_size;
    return 0xFFFFFFFFu;
}

// The result is a section header number. createSeparateSectionHeaders puts the null header at 0
// and then one header for each object in this same order, so object 0 has header 1. The two orders
// must stay the same.
int32_t IOSeparateObjectTable::indexOfSection(const OBSection* section) const {
    for (size_t i = 0; i < m_objects.size(); ++i)
        if (m_objects[i].m_section == section) return static_cast<int32_t>(i + 1);
    return -1;
}

// Returns 0 for the ROM side of a pair, 1 for the RAM side, and 2 for a section without a pair or
// a name that is not found.
int io_sectionClass(const OBLinkModel& model, const char* name) {
    const OBSection* s = OBSectionList::at(model.m_sections.findListNoAster(name));
    if (!s || s->m_romLink == kUnpaired) return 2;
    return s->m_romLink == kRomSide ? 0 : 1;
}

// A table is filled in two passes. The select functions first run on this counter, which only
// counts; allocEntries then sizes the real table from it, and the same selections run again. Both
// passes must make the same calls with the same arguments.
IOSeparateSymbolTable IOSeparateSymbolTable::counter() {
    IOSeparateSymbolTable t;
    t.m_counting = true;
    return t;
}

void IOSeparateSymbolTable::allocEntries(const IOSeparateSymbolTable& counted) {
    // The capacity is the number of entries offered, including null entries that add will drop,
    // because add counts those in the second pass as well.
    m_capacity = counted.m_taken;
    // The null chain keeps one entry, however many copies it is offered.
    for (int c = 0; c < CHAINS; ++c)
        m_chains[c].reserve(c == UNDEFINED ? std::min(counted.m_perChain[c], 1u) : counted.m_perChain[c]);
}

// Every selection goes through here, so the counting pass and the filling pass cannot differ in
// what they choose. There is no check for duplicates: a symbol offered twice is held twice, except
// in the null chain.
bool IOSeparateSymbolTable::add(int chain, CMPosition position) {
    if (m_counting) {
        ++m_taken;
        ++m_perChain[chain];
        return true;
    }
    // Reached when the filling pass offers more symbols than were counted, for example when a
    // select call was left out of the counting pass.
    if (m_taken >= m_capacity) {
        CMMessage::instance().internalError("5542", "IO/io_o_divided", __LINE__, "Output symbol table overflow",
                                            "copySymbolTable()");
        return false;
    }
    // Counted before the null chain test, so that dropped null entries use up capacity just as
    // they did when counted. Two offers to that chain give capacity 2, room for 1 and one entry
    // kept.
    ++m_taken;
    // The null chain keeps its first entry only.
    if (chain == UNDEFINED && !m_chains[UNDEFINED].empty()) return true;
    m_chains[chain].push_back({position, OBSymbolList::at(position)->m_sectionIndex});
    return true;
}

bool IOSeparateSymbolTable::selectUndefinedAndFile(const IOSymbolTable& output) {
    // The loop number selects the chain in both tables, so the two classes must number these
    // chains alike.
    for (int c = UNDEFINED; c <= FILE_SYMBOLS; ++c)
        for (CMPosition p : output.m_chains[c])
            if (!add(c, p)) return false;
    return true;
}

bool IOSeparateSymbolTable::selectWhole(const IOSymbolTable& output) {
    if (!selectUndefinedAndFile(output)) return false;
    // Only section symbols of kind 0 are taken here; those of kind 1 come in through selectDebug.
    for (CMPosition p : output.m_chains[IOSymbolTable::SECTION])
        if (OBSymbolList::at(p)->m_sectionKind == 0 && !add(SECTION, p)) return false;
    for (CMPosition p : output.m_chains[IOSymbolTable::LOCAL])
        if (!add(LOCAL, p)) return false;
    for (CMPosition p : output.m_chains[IOSymbolTable::GLOBAL])
        if (!add(GLOBAL, p)) return false;
    return true;
}

// The null and file symbols are not added here; selectUndefinedAndFile does that. With kind 0 no
// symbol defined in a section is taken from the local and global chains, only the section symbols
// and, when withAbsolute is set, the absolute ones.
bool IOSeparateSymbolTable::selectSection(const OBLinkModel& model, const IOSymbolTable& output, const char* name,
                                          int kind, bool withAbsolute) {
    const int chains[2] = {IOSymbolTable::LOCAL, IOSymbolTable::GLOBAL};
    for (int chain : chains)
        for (CMPosition p : output.m_chains[chain]) {
            cm_pollInterrupt();
            const OBSymbol* s = OBSymbolList::at(p);
            int own = chain == IOSymbolTable::LOCAL ? LOCAL : GLOBAL;
            // An absolute symbol belongs to no section, so the name cannot decide about it and the
            // caller's flag does.
            if (s->m_sectionIndex == SHN_ABS) {
                if (withAbsolute && !add(own, p)) return false;
                continue;
            }
            const OBSectionSub* piece = pieceOf(s);
            if (!piece || s->m_sectionKind != 0) continue;
            // For a RAM section, a symbol of a ROM piece is matched by the name of the RAM copy
            // and never by its ROM section's name. It goes to the local chain even when it is
            // global in the link, and write then changes its binding to match.
            if (kind == 1 && piece->m_romLink == kRomSide) {
                // Defined in a ROM piece, the symbol's home is the RAM section: a local there.
                const OBSectionSub* ram = ramPieceOf(model, piece);
                if (ram && ob_matchSectionPattern(name, sectionName(model, ram->m_name)) && !add(LOCAL, p))
                    return false;
            } else if (kind != 0 && ob_matchSectionPattern(name, sectionName(model, piece->m_name))) {
                // The RAM section's own symbols stay with it too.
                if (!add(own, p)) return false;
            }
        }
    for (CMPosition p : output.m_chains[IOSymbolTable::SECTION]) {
        const OBSymbol* s = OBSymbolList::at(p);
        // Section symbols are taken whatever kind is. They are matched by their own section's
        // name, so a ROM section's symbol is not taken for the RAM section.
        if (s->m_sectionKind == 0 && ob_matchSectionPattern(name, ownSectionName(model, s)) && !add(SECTION, p))
            return false;
    }
    return true;
}

bool IOSeparateSymbolTable::selectRange(const IOSymbolTable& output, uint32_t from, uint32_t to, bool debug) {
    // Both bounds are inclusive, and only the value is compared. Absolute symbols whose value
    // falls in the range are therefore chosen too.
    auto inRange = [&](const OBSymbol* s) { return s->m_value >= from && s->m_value <= to; };
    for (CMPosition p : output.m_chains[IOSymbolTable::SECTION]) {
        const OBSymbol* s = OBSymbolList::at(p);
        // Section symbols of kind 1 are taken regardless of value when debug is set, as the
        // address range does not apply to them. selectDebug takes the same symbols, so using both
        // on one table would enter them twice.
        if (((s->m_sectionKind == 0 && inRange(s)) || (debug && s->m_sectionKind == 1)) && !add(SECTION, p))
            return false;
    }
    for (CMPosition p : output.m_chains[IOSymbolTable::LOCAL])
        if (inRange(OBSymbolList::at(p)) && !add(LOCAL, p)) return false;
    for (CMPosition p : output.m_chains[IOSymbolTable::GLOBAL])
        if (inRange(OBSymbolList::at(p)) && !add(GLOBAL, p)) return false;
    return true;
}

bool IOSeparateSymbolTable::selectDebug(const IOSymbolTable& output) {
    for (CMPosition p : output.m_chains[IOSymbolTable::SECTION])
        if (OBSymbolList::at(p)->m_sectionKind == 1 && !add(SECTION, p)) return false;
    return true;
}

uint32_t IOSeparateSymbolTable::countSymbols() const {
    uint32_t n = 0;
    for (const auto& chain : m_chains) n += static_cast<uint32_t>(chain.size());
    return n;
}

// Everything outside the global chain counts as local, the null entry included. With 15 symbols of
// which 5 are global the result is 10, which is also the index of the first global and goes into
// the symbol table header.
uint32_t IOSeparateSymbolTable::countLocalSymbols() const { return countSymbols() - static_cast<uint32_t>(m_chains[GLOBAL].size()); }

// The numbers follow the chain order in which write puts out the entries, so both must walk the
// chains alike. They are stored in the link's shared symbols, so they describe this file only
// until another table is numbered. It has to run after the last selection.
void IOSeparateSymbolTable::renumberSymbols() {
    uint32_t index = 0;
    for (const auto& chain : m_chains)
        for (const IOSeparateSymbol& e : chain) OBSymbolList::at(e.m_position)->m_outputIndex = index++;
}

// Rebuilds the string table from nothing and keeps each name's offset in the entry. It has to run
// before write, which puts out these offsets, and before strtab is handed to
// createSeparateSectionHeaders.
void IOSeparateSymbolTable::createSymbolStrings(const OBLinkModel& model, IOStringTable& strtab) {
    strtab.reset();
    for (IOSeparateSymbol& e : m_chains[UNDEFINED]) e.m_name = 0;
    OBString* names = model.m_symbols.names();
    for (int c = FILE_SYMBOLS; c < CHAINS; ++c)
        for (IOSeparateSymbol& e : m_chains[c]) {
            const OBSymbol* s = OBSymbolList::at(e.m_position);
            const char* name = names ? names->getStringPtr(s->m_name) : nullptr;
            e.m_name = strtab.add(name ? name : "");
        }
}

// A symbol whose section has no header in this file (a label just past the end of a
// section that the range leaves out, a symbol of a debug section in a file without
// them) keeps its value as an absolute symbol rather than pointing at a wrong header.
void IOSeparateSymbolTable::renewalSectionID(const OBLinkModel& model, const IOSectionHeaderList& headers,
                                             const IOSeparateObjectTable& objects) {
    // Needs finished section headers, since the indexes are looked up in them. Only the entry's
    // own copy of the index changes.
    for (auto& chain : m_chains)
        for (IOSeparateSymbol& e : chain) {
            cm_pollInterrupt();
            const OBSymbol* s = OBSymbolList::at(e.m_position);
            // These reserved indexes do not name a header, so the copy made by add is already
            // right.
            if (s->m_sectionIndex == SHN_UNDEF || s->m_sectionIndex == SHN_ABS || s->m_sectionIndex == SHN_COMMON)
                continue;
            int32_t index = -1;
            if (s->m_sectionKind == 0 || s->m_sectionKind == 1) {
                const OBSection* section = outputSectionOf(model, s);
                // The object is looked up by section pointer first, which is exact even when names
                // repeat. The search by name serves sections that have no object here, such as
                // debug sections.
                if (section && s->m_sectionKind == 0) index = objects.indexOfSection(section);
                if (index < 0 && section) index = headers.findSectionIndex(sectionName(model, section->m_name));
            } else {
                const char* own = model.m_symbols.names() ? model.m_symbols.names()->getStringPtr(s->m_name) : nullptr;
                // Symbols of other kinds have no piece to follow. One that carries the name of a
                // symbol or string table gets that table's header, and the rest get index 0.
                bool table = own && (!strcmp(own, ".symtab") || !strcmp(own, ".strtab") || !strcmp(own, ".shstrtab"));
                index = table ? headers.findSectionIndex(own) : 0;
            }
            e.m_sectionIndex = index < 0 ? static_cast<uint16_t>(SHN_ABS) : static_cast<uint16_t>(index);
        }
}

// Each entry takes 16 bytes, so the image needs 16 times countSymbols bytes from offset on. Names,
// section indexes and string offsets must be final by now.
void IOSeparateSymbolTable::write(IOImage& image, uint32_t offset, const IOSeparateObjectTable* sizes) const {
    uint32_t at = offset;
    for (int c = 0; c < CHAINS; ++c)
        for (const IOSeparateSymbol& e : m_chains[c]) {
            const OBSymbol* s = OBSymbolList::at(e.m_position);
            bool null = c == UNDEFINED;
            uint32_t size = s->m_size;
            // A range may hold only part of a section, so its section symbol gets the size of that
            // part. Without sizes the link's own size is written.
            if (sizes && c == SECTION && s->m_sectionKind == 0) {
                const char* name = OBSymbolList::nameOf(e.m_position);
                size = sizes->objectSize(name ? name : "");
            }
            image.put4(at, null ? 0 : e.m_name);
            image.put4(at + 4, null ? 0 : s->m_value);
            image.put4(at + 8, null ? 0 : size);
            // A global that the file holds as a local is written as one, so that
            // every local comes before the first global.
            uint8_t info = s->m_info;
            // The binding is in the upper four bits and the type in the lower four: a global
            // function, 0x12, becomes 0x02.
            if (c == LOCAL && s->binding() != STB_LOCAL) info = static_cast<uint8_t>((STB_LOCAL << 4) | s->type());
            image.put1(at + 12, null ? 0 : info);
            image.put1(at + 13, null ? 0 : OBSymbolList::getOther(*s));
            image.put2(at + 14, null ? 0 : e.m_sectionIndex);
            at += 16;
        }
}

bool IOSectionHeaderList::createSeparateSectionHeaders(const OBLinkModel& model, const IOSeparateObjectTable& objects,
                                                       uint32_t headerBase, uint32_t symbolCount, uint32_t localCount,
                                                       const IOStringTable& strtab, bool debug) {
    m_sections.clear();
    m_plainNames.clear();
    m_names.reset();
    // Header 0 is the null header that ELF requires, and its empty name keeps the name list in
    // step with the headers.
    m_sections.push_back(IOSection());
    m_plainNames.push_back("");
    // r is the running file offset. IOProgramHeaderTable::createSeparate repeats this calculation
    // from the same headerBase with the same padding, so a change here must be made there too, or
    // segments and sections would point at different bytes.
    uint32_t r = headerBase;
    for (const IOSeparateObject& o : objects.m_objects) {
        cm_pollInterrupt();
        const OBSection* s = o.m_section;
        IOSection& h = append(o.m_name.c_str());
        h.m_type = s->m_type;
        h.m_flags = s->m_attribute;
        h.m_address = o.m_start;
        h.m_size = o.m_size;
        h.m_addralign = s->m_align;
        // Only type 1 sections take up room in the file. With an alignment of 4 and r at 0x56, a
        // section of 0x10 bytes gets 2 bytes of padding and offset 0x58, and r moves on to 0x68.
        if (s->m_type == 1) {
            h.m_filePad = padTo(r, io_fileAlignment(s->m_align));
            r += h.m_filePad;
            h.m_offset = r;
            r += o.m_size;
        }
    }
    {
        // The symbol table follows the placed data, aligned to 4. It and the headers after it are
        // appended behind the objects, so that the objects keep the numbers that indexOfSection
        // returns.
        uint32_t at = endOfPlacedData(headerBase);
        IOSection& h = append(".symtab");
        h.m_type = 2;
        h.m_filePad = padTo(at, 4);
        h.m_offset = at + h.m_filePad;
        h.m_size = 16 * symbolCount;
        h.m_info = localCount;
        h.m_addralign = 4;
        h.m_entsize = 16;
    }
    if (debug) appendDebugSections(model, false);
    return appendStringTables(strtab);
}

void IOProgramHeaderTable::createSeparate(const IOSeparateObjectTable& objects, uint32_t headerBase, bool whole) {
    // Indexed by the low three bits of the section attribute, which it reorders into segment
    // flags: bit 0 gives 2, bit 1 gives 4 and bit 2 gives 1. Attribute 6 thus becomes 4 + 1 = 5.
    static const uint32_t kFlags[8] = {0, 2, 4, 6, 1, 3, 5, 7};
    m_entries.clear();
    uint32_t offset = headerBase;
    for (const IOSeparateObject& o : objects.m_objects) {
        const OBSection* s = o.m_section;
        // One segment for each object, with the same address in both address fields. File offset
        // and file size start at 0, so a section without contents takes up memory only.
        IOProgramHeader h{1, 0, o.m_start, o.m_start, 0, o.m_size, kFlags[s->m_attribute & 7],
                          io_fileAlignment(s->m_align)};
        if (s->m_type == 1) {
            offset += padTo(offset, io_fileAlignment(s->m_align));
            h.m_offset = offset;
            h.m_filesz = o.m_size;
            offset += o.m_size;
        } else if (s->m_type != 8 && !whole) {
            h.m_filesz = o.m_size;
        }
        m_entries.push_back(h);
    }
}
