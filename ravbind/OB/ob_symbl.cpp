// OBSymbolList: import, lookup, roll-back and dump.
#include "OB/ob_symbl.h"

#include <algorithm>
#include <new>
#include <cstdio>
#include <cstring>

#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_modul.h"
#include "OB/ob_sect.h"
#include "OB/ob_str.h"

namespace {
// Holds the symbols of the loaded objects in one linked chain and finds them again by name.
// Loading copies an object's names as one block, turns its table entries into records taken from
// fixed chunks, links them at the tail and enters them in one of four hashes by kind. The links
// lie inside the records, so a position is also the way to the symbol and stays put while the
// tables grow. Removal unlinks records, keeps them for reuse and then rebuilds the hashes. The
// static name lookups go through the list constructed last, which is held here.
OBSymbolList* g_list = nullptr;
}

// The result is an index into m_hash: 1 for global and weak symbols, 2 for local data, functions,
// untyped symbols and entry points, 3 for local section symbols, and 0 for the rest, such as a
// local STT_FILE symbol.
int OBSymbol::getHashKind() const {
    uint8_t b = binding(), t = type();
    if (b == STB_GLOBAL || b == STB_WEAK) return 1;
    if (b == STB_LOCAL && (t == STT_NOTYPE || t == STT_OBJECT || t == STT_FUNC || t == STT_ENTRY_POINT)) return 2;
    if (b == STB_LOCAL && t == STT_SECTION) return 3;
    return 0;
}

OBSymbolList::OBSymbolList() { g_list = this; }

OBSymbolList::~OBSymbolList() {
    removeAll();
    // A list constructed later may have taken the place meanwhile; its entry must survive the end
    // of this one.
    if (g_list == this) g_list = nullptr;
}

const char* OBSymbolList::nameOf(CMPosition p) {
    OBSymbol* s = at(p);
    if (!s || !g_list || !g_list->m_names) return nullptr;
    return g_list->m_names->getStringPtr(s->m_name);
}

const char* OBSymbolList::nameOfOffset(uint32_t offset) {
    if (!g_list || !g_list->m_names || offset >= g_list->m_names->getTotalSize()) return nullptr;
    return g_list->m_names->getStringPtr(offset);
}

// Chunks by number, shared by all lists. The entry of a freed chunk becomes null and its number is
// given out again, so the numbers of living chunks never shift. The second table holds the same
// chunks sorted by address, for the way back from a position to its number.
std::vector<OBSymbol*> OBSymbolList::s_chunks;
std::vector<std::pair<const OBSymbol*, uint32_t>> OBSymbolList::s_chunksByAddress;

static_assert(sizeof(OBSymbol) == 64, "a symbol record is one 64-byte slot");

// Turns a position into a number that starts at 1; 0 means that it lies in no chunk. The cast
// works because a position is the address of m_links and the remainder test expects that to be the
// record's own start. In chunk 0, a byte offset of 128 gives 128 / 64 + 1 = 3.
uint32_t OBSymbolList::slotOf(CMPosition p) {
    const OBSymbol* s = reinterpret_cast<const OBSymbol*>(p);
    const uintptr_t chunkBytes = sizeof(OBSymbol) << kChunkBits;
    auto offsetIn = [&](const std::pair<const OBSymbol*, uint32_t>& c) {
        // For an address below the chunk the unsigned difference wraps to a huge value, so one
        // comparison with chunkBytes tests both ends.
        return reinterpret_cast<uintptr_t>(s) - reinterpret_cast<uintptr_t>(c.first);
    };
    // Lookups come in runs from one chunk: its place in the table is tried first.
    static size_t last = 0;
    // The remembered index may be out of date after chunks were added or freed, hence the bound
    // and the range are tested before it is used.
    if (last >= s_chunksByAddress.size() || offsetIn(s_chunksByAddress[last]) >= chunkBytes) {
        auto after = std::upper_bound(s_chunksByAddress.begin(), s_chunksByAddress.end(), s,
                                      [](const OBSymbol* a, const std::pair<const OBSymbol*, uint32_t>& c) {
                                          return std::less<const OBSymbol*>()(a, c.first);
                                      });
        // upper_bound finds the first chunk that begins after s, so only the one before it can
        // contain s. Without one before it, as for a null position, there is no number.
        if (after == s_chunksByAddress.begin()) return 0;
        last = static_cast<size_t>(after - s_chunksByAddress.begin()) - 1;
    }
    const auto& chunk = s_chunksByAddress[last];
    uintptr_t offset = offsetIn(chunk);
    if (offset >= chunkBytes || offset % sizeof(OBSymbol)) return 0;
    return (chunk.second << kChunkBits) + static_cast<uint32_t>(offset / sizeof(OBSymbol)) + 1;
}

// Takes a released record first, then the next unused one of this list's newest chunk, and only
// then allocates a chunk. The record is not linked yet: the caller adds it to the chain or hands
// it back with freeSymbol. Returns null without a message when memory runs out.
OBSymbol* OBSymbolList::newSymbol() {
    const uint32_t chunk = 1u << kChunkBits;
    if (!m_freeSymbols.empty()) {
        OBSymbol* s = m_freeSymbols.back();
        m_freeSymbols.pop_back();
        *s = OBSymbol();
        return s;
    }
    if (m_chunkNumbers.empty() || m_chunkUsed == chunk) {
        OBSymbol* block = new (std::nothrow) OBSymbol[chunk];
        if (!block) return nullptr;
        // The lowest free number is taken, so that numbers of freed chunks are used again before
        // the table grows.
        uint32_t number = 0;
        while (number < s_chunks.size() && s_chunks[number]) ++number;
        try {
            // Room in both other tables is reserved before the block is entered in s_chunks. After
            // this try block nothing can throw, so a chunk is either known to all three tables or
            // deleted.
            m_chunkNumbers.reserve(m_chunkNumbers.size() + 1);
            s_chunksByAddress.reserve(s_chunksByAddress.size() + 1);
            if (number == s_chunks.size()) s_chunks.push_back(block);
            else s_chunks[number] = block;
        } catch (...) {
            delete[] block;
            return nullptr;
        }
        m_chunkNumbers.push_back(number);
        std::pair<const OBSymbol*, uint32_t> entry(block, number);
        s_chunksByAddress.insert(std::upper_bound(s_chunksByAddress.begin(), s_chunksByAddress.end(), entry,
                                                  [](const auto& a, const auto& b) {
                                                      return std::less<const OBSymbol*>()(a.first, b.first);
                                                  }),
                                 entry);
        m_chunkUsed = 0;
    }
    // m_chunkUsed counts in the newest chunk only; the older ones are full, apart from records in
    // m_freeSymbols.
    OBSymbol* s = &s_chunks[m_chunkNumbers.back()][m_chunkUsed];
    s->m_links.m_data = s;
    ++m_chunkUsed;
    return s;
}

// Only notes the record for reuse. Its contents and links stay as they are until newSymbol resets
// it, which is why callers may still unlink it after this call, but must do so before the next
// newSymbol.
void OBSymbolList::freeSymbol(OBSymbol* symbol) {
    if (!symbol) return;
    try {
        m_freeSymbols.push_back(symbol);
    } catch (...) {
        // The symbol's cell stays unused until the list is emptied.
    }
}

// Frees the chunks of this list only; those of other lists stay in the shared tables. All
// positions and symbol pointers of this list are invalid afterwards.
void OBSymbolList::freeChunks() {
    for (uint32_t number : m_chunkNumbers) {
        for (auto c = s_chunksByAddress.begin(); c != s_chunksByAddress.end(); ++c)
            if (c->second == number) {
                s_chunksByAddress.erase(c);
                break;
            }
        delete[] s_chunks[number];
        s_chunks[number] = nullptr;
    }
    // With no chunk number left, the next newSymbol allocates. The reuse list has to go as well,
    // since its pointers lead into the deleted chunks.
    m_chunkNumbers.clear();
    m_chunkUsed = 0;
    m_freeSymbols.clear();
}

// The node is part of the symbol, so linking allocates nothing and cannot fail. For the same
// reason a symbol can be in only one chain at a time.
CMPosition OBSymbolChain::addTail(OBSymbol* s) {
    CMListNode* n = &s->m_links;
    n->m_data = s;
    n->m_prev = m_tail;
    n->m_next = nullptr;
    if (m_tail) m_tail->m_next = n;
    else m_head = n;
    m_tail = n;
    ++m_count;
    return n;
}

// A null position means the front of the chain; in an empty chain this is the same as addTail.
CMPosition OBSymbolChain::insertBefore(CMPosition pos, OBSymbol* s) {
    if (!pos) pos = m_head;
    if (!pos) return addTail(s);
    CMListNode* n = &s->m_links;
    n->m_data = s;
    n->m_next = pos;
    n->m_prev = pos->m_prev;
    if (pos->m_prev) pos->m_prev->m_next = n;
    else m_head = n;
    pos->m_prev = n;
    ++m_count;
    return n;
}

void OBSymbolChain::removeAt(CMPosition pos) {
    if (!pos || m_count == 0) return;
    if (pos->m_prev) pos->m_prev->m_next = pos->m_next;
    else m_head = pos->m_next;
    if (pos->m_next) pos->m_next->m_prev = pos->m_prev;
    else m_tail = pos->m_prev;
    // The links are cleared, so a loop that removes while walking must fetch the next position
    // beforehand.
    pos->m_next = pos->m_prev = nullptr;
    --m_count;
}

// Forgets the nodes without touching them; their memory belongs to the chunks.
void OBSymbolChain::removeAll() {
    m_head = m_tail = nullptr;
    m_count = 0;
}

// The numbers of module and piece positions: the positions in the order numbered,
// and an open-addressing table of their numbers keyed by position.
std::vector<CMPosition> OBPositionRef::s_positions;

namespace {
// An entry of 0 is a free place, which is why the numbers start at 1. The number n belongs to
// s_positions[n - 1].
std::vector<uint32_t> g_positionTable;
uint32_t g_positionBits = 0;
CMPosition g_lastPosition = nullptr;
uint32_t g_lastNumber = 0;

// Multiplying spreads the address into the high bits and the shift keeps the top ones: 10 bits
// give an index from 0 to 1023. bits must not be 0, as a shift by 64 is undefined.
size_t positionHash(CMPosition p, uint32_t bits) {
    return static_cast<size_t>((static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull) >>
                               (64 - bits));
}
}  // namespace

// Gives a position its number, the same one at each call, and adds the position when it is new.
// Repeated requests for one position are answered from the last result without a search.
uint32_t OBPositionRef::numberOf(CMPosition p) {
    if (p == g_lastPosition) return g_lastNumber;
    try {
        // Kept at most half full.
        if ((s_positions.size() + 1) * 2 > g_positionTable.size()) {
            // The first table has 1024 places. With 512 positions stored, (512 + 1) * 2 = 1026
            // exceeds that, so the next search doubles it. The new table is filled apart and
            // swapped in, so that running out of memory leaves the old one whole.
            uint32_t bits = g_positionBits ? g_positionBits + 1 : 10;
            std::vector<uint32_t> table(size_t(1) << bits, 0);
            for (uint32_t n = 1; n <= s_positions.size(); ++n) {
                size_t h = positionHash(s_positions[n - 1], bits);
                while (table[h]) h = (h + 1) & (table.size() - 1);
                table[h] = n;
            }
            g_positionTable.swap(table);
            g_positionBits = bits;
        }
        // Computed after the growth, since the place depends on the number of bits. The probing
        // ends because at least half of the places are free.
        size_t h = positionHash(p, g_positionBits);
        uint32_t n;
        while ((n = g_positionTable[h]) != 0 && s_positions[n - 1] != p) h = (h + 1) & (g_positionTable.size() - 1);
        if (!n) {
            // The position is stored before the table refers to it; if push_back throws, no entry
            // points to a missing position.
            s_positions.push_back(p);
            n = static_cast<uint32_t>(s_positions.size());
            g_positionTable[h] = n;
        }
        g_lastPosition = p;
        g_lastNumber = n;
        return n;
    } catch (const std::bad_alloc&) {
        throw CMBlockErr(3320);
    }
}

// Creates only what is missing, so it can be called before each load. The names come first because
// the hashes are given the pointer to them.
bool OBSymbolList::ensureTables() {
    if (!m_names) {
        m_names = new (std::nothrow) OBString(0);
        if (!m_names) { CMMessage::instance().putMessage(3320); return false; }
    }
    for (OBSymbolHash*& h : m_hash) {
        if (h) continue;
        h = new (std::nothrow) OBSymbolHash(m_names);
        if (!h) { CMMessage::instance().putMessage(3320); return false; }
    }
    return true;
}

// Appends an object's symbols in file order, so that they form one run in the chain starting at
// first; first stays null when count is 0. A failure in the middle leaves the names and symbols
// added so far. removeAfter takes them back, given the tail and the name size from before the
// call.
bool OBSymbolList::createSymbolList(const uint8_t* symbols, uint32_t count, uint8_t order, const uint8_t* strings,
                                    uint32_t stringSize, const uint8_t* sectionNames, uint32_t sectionNameSize,
                                    CMPosition module, const OBLoadSection* sections, uint32_t sectionCount,
                                    uint16_t debugOff, uint16_t sectrel, CMPosition& first) {
    first = nullptr;
    // The loader hands the file's bytes over as these views; one missing where it
    // should hold bytes leaves the list as it was.
    if ((!symbols && count) || (!strings && stringSize) || (!sectionNames && sectionNameSize) ||
        (!sections && sectionCount)) {
        CMMessage::instance().internalError("7080", "OB/ob_symbl", __LINE__, "Parameter is null",
                                            "OBSymbolList::createSymbolList()");
        return false;
    }
    if (!ensureTables()) return false;
    // The size before the copy is the start of the block about to be added, so an object's own
    // name offset becomes a table offset by adding base.
    uint32_t base = m_names->getTotalSize();
    // A table without a byte still gets its empty name, which nameless symbols use.
    static const uint8_t kEmptyName[1] = {0};
    if (stringSize == 0) {
        strings = kEmptyName;
        stringSize = 1;
    }
    if (m_names->addStringBlock(stringSize, strings) != stringSize) {
        CMMessage::instance().putMessage(3320);
        return false;
    }
    // Nameless section symbols are named after their sections: the object's section
    // names are copied once behind its symbol names, however many such symbols it has.
    int64_t sectionCopy = -1;
    // The references are numbered once per object, not once per symbol.
    const OBPositionRef moduleRef = module;
    std::vector<OBPositionRef> pieceRefs;
    try {
        pieceRefs.reserve(sectionCount);
        for (uint32_t k = 0; k < sectionCount; ++k) pieceRefs.emplace_back(sections[k].m_piece);
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if ((i & 0xFFF) == 0) cm_pollInterrupt();
        // A 32-bit ELF symbol takes 16 bytes: name, value and size of four bytes each, then info,
        // other and the two-byte section index.
        const uint8_t* e = symbols + 16u * i;
        OBSymbol* s = newSymbol();
        if (!s) { CMMessage::instance().putMessage(3320); return false; }
        uint32_t elfName = cm_get4(e, order);
        s->m_value = cm_get4(e + 4, order);
        s->m_size = cm_get4(e + 8, order);
        s->m_info = e[12];
        s->m_other = e[13];
        s->m_sectionIndex = cm_get2(e + 14, order);
        s->m_module = moduleRef;
        // A name offset outside the table names the empty string at the block start.
        uint32_t blockOffset = elfName < stringSize ? elfName : 0;
        // Index 0 is undefined and indexes from 0xFF00 on are reserved in ELF, for instance for
        // absolute and common symbols, so these get no piece.
        if (s->m_sectionIndex >= 1 && s->m_sectionIndex < 0xFF00 && s->m_sectionIndex < sectionCount) {
            s->m_piece = pieceRefs[s->m_sectionIndex];
            s->m_sectionKind = sections[s->m_sectionIndex].m_kind;
        }
        int kind = s->getHashKind();
        // Status bit 1 is the one dump prints as "Delete On". Section symbols get it when their
        // section's kind is above 1; the next test sets it for symbols of whatever type in
        // sections of kind 1 when debugOff or sectrel is given.
        if (kind == 3 && s->m_sectionKind > 1) s->m_status |= 1;
        if ((debugOff || sectrel) && s->m_sectionIndex < 0xFF00 && s->m_sectionKind == 1) s->m_status |= 1;
        bool nameless = strings[blockOffset] == 0;
        if (s->type() == STT_SECTION && nameless && s->m_sectionIndex < sectionCount && sectionNames) {
            if (sectionCopy < 0) {
                // The object's string block is still the last one, so the section names land
                // directly behind its symbol names. With 40 bytes of symbol names the copy starts
                // at 40, and a section name at offset 7 is found at block offset 47.
                uint32_t used = m_names->lastBlockUsed();
                if (!m_names->reserveLastBlock(used + sectionNameSize + 1)) { freeSymbol(s); return false; }
                // The data pointer is fetched after the reservation, which may have moved the
                // block.
                memcpy(m_names->lastBlockData() + used, sectionNames, sectionNameSize);
                m_names->extendLastBlock(sectionNameSize);
                sectionCopy = used;
            }
            uint32_t off = sections[s->m_sectionIndex].m_nameOffset;
            blockOffset = static_cast<uint32_t>(sectionCopy) + (off < sectionNameSize ? off : 0);
        }
        s->m_name = base + blockOffset;
        CMPosition p = m_symbols.addTail(s);
        if (!p) { freeSymbol(s); CMMessage::instance().putMessage(3320); return false; }
        if (!first) first = p;
        // The first entry point symbol loaded wins; later ones do not replace it.
        if (s->type() == STT_ENTRY_POINT && !m_entrySymbol) m_entrySymbol = p;
        // The first symbol of a table, in ELF the null entry, goes into hash 0 whatever its kind.
        if (!m_hash[i != 0 ? kind : 0]->setSymbol(s->m_name, blockOffset, p)) return false;
    }
    return true;
}

OBSymbolHashSub OBSymbolList::findSymbol(int kind, const char* name) const {
    if (kind < 0 || kind > 3 || !m_hash[kind]) return OBSymbolHashSub();
    return m_hash[kind]->findSymbol(name);
}

namespace {
// The hashes in the order of the walks over all symbols.
const int kWalkOrder[4] = {1, 2, 3, 0};
}  // namespace

// Visits global and weak symbols first, then static ones, section symbols and the rest. The
// callback must not cause a rebuild of the hashes, because the walk goes on from the current
// entry.
void OBSymbolList::forEachOfName(const char* name, const std::function<void(CMPosition)>& f) const {
    if (!name) return;
    for (int kind : kWalkOrder)
        if (m_hash[kind])
            for (OBSymbolHashSub e = m_hash[kind]->findSymbol(name); e; e = e.next()) f(e.position());
}

bool OBSymbolList::hasName(const char* name) const {
    for (OBSymbolHash* h : m_hash)
        if (h && h->findSymbol(name)) return true;
    return false;
}

void OBSymbolList::forEachNameGroup(const std::function<void(const std::vector<CMPosition>&)>& f) const {
    walkNameGroups([&](uint32_t, uint32_t, const std::vector<CMPosition>& group) { f(group); });
}

// Calls f once per name with all symbols of that name, bucket by bucket. A name in both the global
// and the static hash is reported from the global one, with its global symbols first, and skipped
// when the walk reaches the static one. The group vector is reused, so f must copy what it wants
// to keep.
void OBSymbolList::walkNameGroups(
    const std::function<void(uint32_t bucket, uint32_t name, const std::vector<CMPosition>&)>& f) const {
    if (!m_names) return;
    std::vector<CMPosition> group;
    for (uint32_t b = 0; b < OBSymbolHash::BUCKETS; ++b) {
        for (int w = 0; w < 4; ++w) {
            OBSymbolHash* hash = m_hash[kWalkOrder[w]];
            if (!hash) continue;
            for (OBSymbolHashSub head = hash->getBucket(b); head; head = head.nextInBucket()) {
                cm_pollInterrupt();
                const char* name = m_names->getStringPtr(head.name());
                // A name that a hash earlier in the walk holds was handed on there.
                bool seen = false;
                for (int v = 0; v < w && !seen; ++v)
                    seen = m_hash[kWalkOrder[v]] && m_hash[kWalkOrder[v]]->findSymbol(name);
                if (seen) continue;
                group.clear();
                for (int v = w; v < 4; ++v) {
                    OBSymbolHash* later = m_hash[kWalkOrder[v]];
                    // In the current hash the head is already at hand; only the later ones need a
                    // search.
                    OBSymbolHashSub e = !later ? OBSymbolHashSub() : v == w ? head : later->findSymbol(name);
                    for (; e; e = e.next()) group.push_back(e.position());
                }
                f(b, head.name(), group);
            }
        }
    }
}

// Hash entries carry positions; a roll-back rebuilds the hashes from the symbols
// that stay, so that no entry keeps a removed position.
void OBSymbolList::removeAfter(CMPosition last, uint32_t nameSize) {
    // Removes symbols from the tail until last is reached; a null last empties the chain. nameSize
    // must be the total of the names from the same moment as last, or symbols that stay would lose
    // their names.
    bool removed = false;
    for (;;) {
        CMPosition tail = m_symbols.getTailPosition();
        if (!tail || tail == last) break;
        // Cleared before the record is released, as its place may soon hold another symbol.
        if (m_entrySymbol == tail) m_entrySymbol = nullptr;
        freeSymbol(at(tail));
        m_symbols.removeTail();
        removed = true;
    }
    if (m_names) m_names->truncate(nameSize);
    // The names are cut first, so the hashes are built on the table as it will stay. When only
    // names were added, no entry refers to them and the rebuild is left out.
    if (removed) rebuildHashes();
}

// Walks the whole chain, so the removal loops call it once at their end and not for each symbol.
// If a table cannot be created the hashes stay incomplete, and the lookups treat a missing one as
// empty.
void OBSymbolList::rebuildHashes() {
    for (OBSymbolHash*& h : m_hash) {
        delete h;
        h = nullptr;
    }
    if (!ensureTables()) return;
    for (CMPosition p = m_symbols.getHeadPosition(); p; p = p->m_next) {
        OBSymbol* s = at(p);
        int kind = s->getHashKind();
        m_hash[s->m_name != 0 ? kind : 0]->setSymbol(s->m_name, p);
    }
}

// Matches by prefix, so ".debug_info" goes as well as ".debug". Only the symbols are removed;
// their names remain in the table, where cutting them out would shift the offsets of others.
void OBSymbolList::removeDebugSymbols() {
    if (!m_names) return;
    bool removed = false;
    for (CMPosition p = m_symbols.getHeadPosition(); p;) {
        cm_pollInterrupt();
        // Fetched now because removeAt clears the links of p.
        CMPosition next = p->m_next;
        const char* name = m_names->getStringPtr(at(p)->m_name);
        if (name && (strncmp(name, ".debug", 6) == 0 || strncmp(name, ".line", 5) == 0)) {
            if (m_entrySymbol == p) m_entrySymbol = nullptr;
            OBSymbol* s = at(p);
            // The list of undefined symbols holds pointers to records and must not keep one that
            // is about to be reused. The search stops at the hit, as the removed node can no
            // longer lead on.
            for (CMPosition u = m_undefined.getHeadPosition(); u; u = u->m_next)
                if (u->m_data == s) {
                    m_undefined.removeAt(u);
                    break;
                }
            freeSymbol(s);
            m_symbols.removeAt(p);
            removed = true;
        }
        p = next;
    }
    if (removed) rebuildHashes();
}

// Searches the whole chain instead of relying on the module's symbols standing together. The names
// stay in the table, as in removeDebugSymbols.
void OBSymbolList::removeModuleSymbols(CMPosition module) {
    bool removed = false;
    for (CMPosition p = m_symbols.getHeadPosition(); p;) {
        cm_pollInterrupt();
        CMPosition next = p->m_next;
        OBSymbol* s = at(p);
        if (s->m_module == module) {
            if (m_entrySymbol == p) m_entrySymbol = nullptr;
            for (CMPosition u = m_undefined.getHeadPosition(); u; u = u->m_next)
                if (u->m_data == s) {
                    m_undefined.removeAt(u);
                    break;
                }
            freeSymbol(s);
            m_symbols.removeAt(p);
            removed = true;
        }
        p = next;
    }
    if (removed) rebuildHashes();
}

void OBSymbolList::removeAll() {
    for (int k = 0; k < 3; ++k) {
        m_reservedTop[k] = nullptr;
        m_reservedTopSection[k] = nullptr;
    }
    m_symbols.removeAll();
    freeChunks();
    // The hashes hold the pointer to the names and therefore go before them. The list can be
    // filled again afterwards, since ensureTables makes new tables on demand.
    for (OBSymbolHash*& h : m_hash) {
        delete h;
        h = nullptr;
    }
    delete m_names;
    m_names = nullptr;
    m_entrySymbol = nullptr;
    m_undefined.removeAll();
    m_absoluteValues = 0;
    m_relocatableValues = 0;
}

// Merging keeps the offsets, so m_name and the hash entries remain right, but name pointers
// fetched earlier do not. Without a table there is nothing to do and the result is true.
bool OBSymbolList::mergeNames() { return !m_names || m_names->mergeBlocks(); }

void OBSymbolList::dumpSize() const {
    printf("\nSYMBOL LIST : count = %d, size = %d\n", getCount(), static_cast<int>(getCount() * sizeof(OBSymbol)));
}

void OBSymbolList::dump() const {
    static const char* const bindings[3] = {"STB_LOCAL", "STB_GLOBAL", "STB_WEAK"};
    printf("\nSYMBOL LIST : count = %d\n", m_symbols.getCount());
    uint32_t index = 0;
    for (CMPosition p = m_symbols.getHeadPosition(); p; p = p->m_next, ++index) {
        const OBSymbol* s = at(p);
        const char* name = m_names ? m_names->getStringPtr(s->m_name) : nullptr;
        printf("  ----------------\n");
        printf("  Symbol position : pointer = %#x : %#x\n", index, index);
        printf("  Symbol name = %#x : %s\n", s->m_name, name ? name : "");
        printf("    Binding = %#x : %s\n", s->binding(), s->binding() <= 2 ? bindings[s->binding()] : "Invalid type");
        const char* type;
        switch (s->type()) {
        case STT_NOTYPE: type = "STT_NOTYPE"; break;
        case STT_OBJECT: type = "STT_OBJECT"; break;
        case STT_FUNC: type = "STT_FUNC"; break;
        case STT_SECTION: type = "STT_SECTION"; break;
        case STT_FILE: type = "STT_FILE"; break;
        case STT_SECTIN_SIZE: type = "STT_SECTIN_SIZE"; break;
        case STT_ENTRY_POINT: type = "STT_ENTRY_POINT"; break;
        case MORDASK_STT_BIT_SYMBOL: type = "MORDASK_STT_BIT_SYMBOL"; break;
        default: type = "Invalid type"; break;
        }
        printf("    Type = %#x : %s\n", s->type(), type);
        printf("    Value = %#x", s->m_value);
        printf("    Size = %#x", s->m_size);
        printf("    Other = %#x\n", s->m_other);
        // Hides the counter of the same name for the rest of the body; the ++index in the loop
        // head still counts symbols.
        const char* index = s->m_sectionIndex == SHN_UNDEF ? "SHN_UNDEF"
                          : s->m_sectionIndex == SHN_ABS   ? "SHN_ABS"
                          : s->m_sectionIndex == SHN_COMMON ? "SHN_COMMON" : "index number";
        printf("    Section header index = %#x : %s\n", s->m_sectionIndex, index);
        printf("    Status = %#x : %s%s%s%s\n", s->m_status, s->m_status & 1 ? "Delete On, " : "Delete Off, ",
               s->m_status & 2 ? "Rename On, " : "Rename Off, ", s->m_status & 4 ? "Define On, " : "Define Off, ",
               s->m_status & 8 ? "Optimize delete On" : "Optimize delete Off");
        printf("    ED/ER link(status : chain) = %#x : %#x\n", s->m_linkStatus, s->m_link ? 1u : 0u);
        if (const OBModule* m = OBModuleList::at(s->m_module))
            printf("    Module class pointer = %#x : %s\n", m->m_moduleNumber, m->getDisplayName().c_str());
        if (const OBSectionSub* piece = OBSectionSubList::at(s->m_piece)) {
            if (s->m_sectionKind == 0) printf("    Section sub class pointer = Program section : %#x(%#x)\n", piece->m_name, piece->m_size);
            else printf("    Section sub class pointer = Debug section : %#x\n", piece->m_name);
        }
    }
    printf("\nSTRING TABLE\n");
    if (m_names) m_names->dump();
    printf("\nHASH TABLE\n");
    static const char* const kinds[4] = {"All symbol", "Global symbol", "Static symbol", "Section symbol"};
    printf("\n %d : %s\n", 0, kinds[0]);
    // BUCKETS is no valid bucket number, so the first group always prints its heading.
    uint32_t lastBucket = OBSymbolHash::BUCKETS;
    walkNameGroups([&](uint32_t bucket, uint32_t name, const std::vector<CMPosition>& group) {
        if (bucket != lastBucket) printf("  Hash value = %d\n", bucket);
        lastBucket = bucket;
        const char* text = m_names->getStringPtr(name);
        printf("    string index = %#x, %s\n", name, text ? text : "");
        for (CMPosition p : group)
            printf("    symbol list position = %#x\n", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)));
        printf("\n");
    });
    for (int k = 1; k < 4; ++k) {
        printf("\n %d : %s\n", k, kinds[k]);
        if (m_hash[k]) m_hash[k]->dump();
    }
}

// Finds the first section symbol that belongs to a piece. The search covers only the run of
// symbols that starts at the module's first symbol, or the whole chain when the piece has no
// module. Null means there is none, or that piece leads to no section part, which is also
// reported.
CMPosition OBSymbolList::findSectionSubName(CMPosition piece) const {
    const OBSectionSub* sub = OBSectionSubList::at(piece);
    if (!sub) {
        CMMessage::instance().internalError("7141", "OB/ob_symbl", __LINE__, "Parameter is null",
                                            "findSectionSubName()");
        return nullptr;
    }
    const OBModule* module = OBModuleList::at(sub->m_module);
    CMPosition p = module ? module->m_firstSymbol : m_symbols.getHeadPosition();
    uint32_t left = module ? module->m_symbolCount : getCount();
    for (; p && left; p = p->m_next, --left) {
        const OBSymbol* s = at(p);
        if (s && s->type() == STT_SECTION && s->m_piece.get() == piece) return p;
    }
    return nullptr;
}
