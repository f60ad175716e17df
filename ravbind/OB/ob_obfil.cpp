// Object files with optimization information: records, blocks and dumps.
#include "OB/ob_obfil.h"

#include <new>
#include <cstdio>
#include <cstring>
#include <utility>

#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_buff.h"
#include "cmn/bytes.h"
#include "OB/ob_modul.h"
#include "OB/ob_sect.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"
#include "OB/ob_iop.h"

namespace {
// Gives the internal errors raised here the same source name; callers pass their own __LINE__ and
// function name, and must still return a failure themselves.
void internal(const char* code, const char* text, unsigned long line, const char* function) {
    CMMessage::instance().internalError(code, "OB/ob_obfil", line, text, function);
}
}  // namespace

// Only the reference changes. Neither the old nor the new piece's m_objectRecords is touched,
// while ~OBObjectFile searches the list of the piece named here at that time, so a caller that
// moves a record has to keep those lists in step.
bool OBObjectSectionSub::setSectionSub(CMPosition piece) {
    if (!piece) {
        internal("7030", "Null Pointer", __LINE__, "OBObjectSectionSub::setSectionSub()");
        return false;
    }
    m_piece = piece;
    return true;
}

// The information starts with a 16-byte header (0x7F 'O' 'P' 'T', version,
// revision, u16 entry size, u32 offset and u32 count of the block-header table)
// and ends with the table: per block 0xFF, the kind, u32 offset, u32 size, all
// big-endian and relative to the header.  The map-file block (kind 208) holds
// the string-block (kind 1) offset of the map's name and its 14-byte stamp.
bool OBObjectFile::listBlocks(std::vector<Block>& blocks) const {
    std::vector<INBlockEntry> entries;
    blocks.clear();
    const OBOptimizerHooks& hooks = ob_optimizerHooks();
    // Parsing is left to the optimizer's hook. Without a hook, or when it rejects the image, the
    // result is false and blocks stays empty because it was cleared first.
    if (!hooks.listBlocks || !hooks.listBlocks(m_information.data(), m_information.size(), entries)) return false;
    for (const INBlockEntry& e : entries) blocks.push_back({e.m_kind, e.m_offset, e.m_size});
    return true;
}

bool OBObjectFile::readMapInformation() {
    m_mapName.clear();
    m_moduleInformation = 0;
    // The map block: the name's string index, then the map file's 14-character stamp.
    const OBOptimizerHooks& hooks = ob_optimizerHooks();
    INIopView view;
    // No hook or no view of the unit counts as having no map information, not as damage, so the
    // answer is true with the flag still 0.
    if (!hooks.viewUnit || !hooks.viewUnit(this, view)) return true;
    const INBlockEntry* map = view.first(IOP_MAP_INFORMATION);
    if (!map) return true;
    // Another block whose kind byte was damaged into the map's would name any
    // string of the unit as a map file to open.
    if (map->m_size != IOP_MAP_BLOCK_SIZE) return false;
    const char* name = hooks.mapFileName ? hooks.mapFileName(this) : nullptr;
    // A null name has two meanings: with the hook present the name could not be resolved, which is
    // damage and gives false; with no hook nothing was looked up, which gives true.
    if (!name) return !hooks.mapFileName;
    // The empty name is the unit's word that it was compiled against no map.
    if (!*name) return true;
    m_mapName = name;
    // The stamp follows the four-byte string offset, so 4 + 14 makes up the 18-byte block whose
    // size was checked above. It is copied without a terminating zero and must be handled as 14
    // raw characters.
    std::memcpy(m_mapStamp, view.at(*map) + 4, 14);
    // Set only after name and stamp are both stored. On the other paths m_mapStamp is not cleared,
    // so it means something only while this flag is 1.
    m_moduleInformation = 1;
    return true;
}

// The module block (kind 0) holds the string index of the source's full path at
// byte 28; each variable definition (kind 0x45, 30 bytes) its name at byte 0,
// the position kind in the low two bits of byte 21 (2: inside a function), the
// source file at byte 22 and the owning function at byte 26.
bool OBObjectFile::readSourceScopes(std::string& source, std::vector<VariableScope>& variables) const {
    source.clear();
    variables.clear();
    const std::vector<uint8_t>& b = m_information;
    const uint8_t* strings = nullptr;
    uint32_t stringSize = 0;
    // Blocks are collected first and decoded after the walk, because the string block may come
    // later in the table than the blocks whose names point into it.
    std::vector<std::pair<uint32_t, uint32_t>> modules, definitions;
    bool whole = forEachBlock([&](uint8_t kind, uint32_t offset, uint32_t size) {
        // The sum is taken in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32
        // bits and pass the test.
        if (static_cast<uint64_t>(offset) + size > b.size()) return false;
        // The first string block wins; later ones are ignored. The pointer leads into
        // m_information, which must not change while the names are being read.
        if (kind == 1 && !strings) {
            strings = &b[offset];
            stringSize = size;
        } else if (kind == 0 && size >= 32) {
            // Thirty-two bytes is the least size that holds the four-byte index at byte 28; a
            // shorter module block is passed over and does not fail the walk.
            modules.emplace_back(offset, size);
        } else if (kind == 0x45) {
            definitions.emplace_back(offset, size);
        }
        return true;
    });
    if (!whole || !strings) return false;
    // Index 0 stands for no name and succeeds with an empty string. Any other index must lie in
    // the string block and reach a zero byte before its end: in a 10-byte block, index 8 fails if
    // bytes 8 and 9 are both non-zero.
    auto text = [&](uint32_t index, std::string& out) {
        out.clear();
        if (index == 0) return true;
        if (index >= stringSize) return false;
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(strings + index, 0, stringSize - index));
        if (!end) return false;
        out.assign(reinterpret_cast<const char*>(strings + index), reinterpret_cast<const char*>(end));
        return true;
    };
    // Only the first module block names the source, even if several were collected.
    if (modules.empty() || !text(Bytes_Get32BE(&b[modules.front().first + 28]), source)) return false;
    for (const auto& block : definitions) {
        // Takes whole 30-byte definitions only: a 70-byte block gives entries at 0 and 30, and the
        // last 10 bytes are ignored.
        for (uint32_t at = block.first; at + 30 <= block.first + block.second; at += 30) {
            VariableScope v;
            if (!text(Bytes_Get32BE(&b[at]), v.m_name) || !text(Bytes_Get32BE(&b[at + 22]), v.m_file)) return false;
            // The owning function is read only for position kind 2, so a stray index in that field
            // of another variable cannot fail the unit.
            if ((b[at + 21] & 3) == 2 && !text(Bytes_Get32BE(&b[at + 26]), v.m_function)) return false;
            // Unnamed definitions are dropped, but only after their strings have been checked.
            if (!v.m_name.empty()) variables.push_back(std::move(v));
        }
    }
    return !source.empty();
}

OBObjectFile::~OBObjectFile() {
    // The hook runs first, while the records and the information are still intact, so that it can
    // release what the optimizer attached to this object.
    if (ob_optimizerHooks().freeObjectFile) ob_optimizerHooks().freeObjectFile(this);
    for (CMPosition p = m_records.getHeadPosition(); p; p = p->m_next) {
        OBObjectSectionSub* r = static_cast<OBObjectSectionSub*>(p->m_data);
        if (OBSectionSub* piece = OBSectionSubList::at(r->m_piece)) {
            // The piece's list holds the same record pointer, so it is unlinked before the delete;
            // otherwise the piece would keep a pointer to freed memory. The pieces must therefore
            // still exist when an object file is destroyed.
            if (CMPosition q = piece->m_objectRecords.find(r)) piece->m_objectRecords.removeAt(q);
        }
        delete r;
    }
}

// One record goes into two lists: m_records owns it and the destructor frees it from there, while
// the piece's list only refers to it. The position returned belongs to m_records.
CMPosition OBObjectFile::setSectSub(CMPosition piece, uint32_t offset, uint32_t size) {
    OBSectionSub* target = OBSectionSubList::at(piece);
    if (!target) {
        internal("7032", "Null Pointer", __LINE__, "OBObjectFile::setSectSub()");
        return nullptr;
    }
    OBObjectSectionSub* record = new (std::nothrow) OBObjectSectionSub(piece, offset, size);
    // Covers both failures, as deleting a null record does nothing. At this point the record is in
    // no list, so it can simply be freed.
    if (!record || !target->m_objectRecords.addTail(record)) {
        delete record;
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    CMPosition p = m_records.addTail(record);
    if (!p) {
        // Takes the record back out of the piece's list before freeing it, so a failure leaves
        // both lists as they were.
        target->m_objectRecords.removeAt(target->m_objectRecords.find(record));
        delete record;
        CMMessage::instance().putMessage(3320);
    }
    return p;
}

uint8_t* OBObjectFile::insertData(uint32_t offset, uint32_t count, const uint8_t* bytes) {
    if (!bytes) {
        internal("7034", "Illegal parameter", __LINE__, "OBObjectFile::insertData()");
        return nullptr;
    }
    // Appending is refused: with 100 bytes, offset 99 inserts before the last byte and offset 100
    // is an error, as is every offset into empty information.
    if (offset >= m_information.size()) {
        internal("7035", "insert offset out of range", __LINE__, "OBObjectFile::insertData()");
        return nullptr;
    }
    try {
        // The insertion may move the buffer, so earlier pointers into it are void and callers
        // continue with the returned one. The source bytes must not lie inside m_information
        // itself. Offsets stored in the block table are not adjusted here.
        m_information.insert(m_information.begin() + offset, bytes, bytes + count);
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    return m_information.data();
}

CMPosition OBObjectFileList::add(uint32_t name) {
    OBObjectFile* file = new (std::nothrow) OBObjectFile(name);
    CMPosition p = file ? m_files.addTail(file) : nullptr;
    if (!p) {
        // Reached when either the object or its list node could not be allocated; the file was
        // never linked, so it is freed here.
        delete file;
        CMMessage::instance().putMessage(3320);
    }
    return p;
}

void OBObjectFileList::removeAfter(CMPosition last) {
    for (;;) {
        CMPosition tail = m_files.getTailPosition();
        if (!tail || tail == last) break;
        // The destructor also unlinks the file's records from their pieces, so it must run while
        // the node still leads to the file. A last that is not in this list would empty it.
        delete at(tail);
        m_files.removeTail();
    }
}

void OBObjectFileList::removeRange(CMPosition first, uint32_t count) {
    if (!first) {
        internal("7033", "Null Pointer", __LINE__, "OBObjectFileList::removeRange()");
        return;
    }
    for (CMPosition p = first; p && count; --count) {
        cm_pollInterrupt();
        // The successor is fetched before removeAt drops the node. A count larger than what
        // remains just stops at the end of the list.
        CMPosition next = p->m_next;
        delete at(p);
        m_files.removeAt(p);
        p = next;
    }
}

bool OBObjectFileList::isGoptimizeModule(CMPosition module) const {
    for (CMPosition p = m_files.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBObjectFile* f = at(p);
        // One unit at full level is enough to make the whole module count as optimized.
        if (f->m_module == module && f->m_optimizeKind == OB_GOPTIMIZE) return true;
    }
    return false;
}

CMPosition OBObjectFileList::getGoptimizeModule() const {
    // List order decides: the module of the first full-level unit is returned, and later ones are
    // not considered.
    for (CMPosition p = m_files.getHeadPosition(); p; p = p->m_next)
        if (at(p)->m_optimizeKind == OB_GOPTIMIZE) return at(p)->m_module;
    return nullptr;
}

void OBObjectFileList::setOptimizeKind(CMPosition symbol, uint16_t kind) {
    const OBSymbol* s = OBSymbolList::at(symbol);
    if (!s) return;
    // The symbol only serves to find its module; the kind is then given to every object file of
    // that module, not just to the one that defines the symbol.
    for (CMPosition p = m_files.getHeadPosition(); p; p = p->m_next)
        if (at(p)->m_module == s->m_module) at(p)->m_optimizeKind = kind;
}

void OBObjectFileList::clearOptimizeKinds() {
    for (CMPosition p = m_files.getHeadPosition(); p; p = p->m_next) at(p)->m_optimizeKind = OB_NO_GOPTIMIZE;
}

uint32_t OBObjectFileList::getTotalBlockSize() const {
    uint32_t total = 0;
    // Adds up the bytes writeAll puts out, so writeBlock and getBlockSize must change together. A
    // file with 2 records and 100 information bytes counts 12 * 3 + 100 = 136.
    for (CMPosition p = m_files.getHeadPosition(); p; p = p->m_next) total += at(p)->getBlockSize();
    return total;
}

uint32_t OBObjectFileList::getModuleBlockSize(CMPosition module, uint16_t& found) const {
    uint32_t total = 0;
    found = 0;
    for (CMPosition p = m_files.getHeadPosition(); p; p = p->m_next) {
        if (at(p)->m_module != module) continue;
        // Uses the same module test as writeModule, so the total matches the bytes that method
        // writes.
        total += at(p)->getBlockSize();
        found = 1;
    }
    return total;
}

bool OBObjectFileList::writeBlock(IOWriteTarget& target, const OBObjectFile& file) {
    uint8_t header[12];
    // Header and record fields follow the default byte order, while the information bytes are
    // copied unchanged in their own big-endian form.
    uint8_t order = cm_getDefaultEndian();
    cm_set4(header, file.getBlockSize(), order);
    cm_set4(header + 4, file.m_name, order);
    cm_set2(header + 8, file.m_optimizeKind, order);
    cm_set2(header + 10, static_cast<uint16_t>(file.m_records.getCount()), order);
    if (!target.write(header, sizeof header)) return false;
    for (CMPosition p = file.m_records.getHeadPosition(); p; p = p->m_next) {
        const OBObjectSectionSub* r = static_cast<const OBObjectSectionSub*>(p->m_data);
        uint8_t record[12];
        // This is the record's own name field, which starts at 0 and is not filled by setSectSub;
        // it has to be set before the block is written.
        cm_set4(record, r->m_sectionName, order);
        cm_set4(record + 4, r->m_offset, order);
        cm_set4(record + 8, r->m_size, order);
        if (!target.write(record, sizeof record)) return false;
    }
    // With no information the block ends after its records, and no empty write is issued.
    return file.m_information.empty() ||
           target.write(file.m_information.data(), static_cast<uint32_t>(file.m_information.size()));
}

bool OBObjectFileList::writeAll(IOWriteTarget& target) const {
    for (CMPosition p = m_files.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        // The first failed write ends the run; blocks already written stay in the target.
        if (!writeBlock(target, *at(p))) return false;
    }
    return true;
}

bool OBObjectFileList::writeModule(IOWriteTarget& target, CMPosition module) const {
    for (CMPosition p = m_files.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        if (at(p)->m_module == module && !writeBlock(target, *at(p))) return false;
    }
    return true;
}

void OBObjectFileList::editIopSections(CMPosition module, const std::unordered_set<const OBSectionSub*>& held,
                                       std::vector<OBIopModuleFile>& files) const {
    for (CMPosition f = m_files.getHeadPosition(); f; f = f->m_next) {
        cm_pollInterrupt();
        const OBObjectFile* file = at(f);
        if (!file || file->m_module != module) continue;
        // The entry is made before its records are examined, so a file none of whose pieces is
        // held still appears, with an empty record list. Entries are appended to whatever files
        // already contains.
        files.push_back({file, {}});
        for (CMPosition r = file->m_records.getHeadPosition(); r; r = r->m_next) {
            const OBObjectSectionSub* record = static_cast<const OBObjectSectionSub*>(r->m_data);
            const OBSectionSub* piece = record ? OBSectionSubList::at(record->m_piece) : nullptr;
            // Pointers are stored, not copies, so the result is valid only while this list keeps
            // its object files and their records.
            if (piece && held.count(piece)) files.back().m_records.push_back(record);
        }
    }
}

void OBObjectFileList::dump(const OBString& sectionNames) const {
    printf("\nOBJECT FILE LIST\n");
    uint32_t index = 0;
    for (CMPosition p = m_files.getHeadPosition(); p; p = p->m_next, ++index) {
        const OBObjectFile* f = at(p);
        const char* name = OBSymbolList::nameOfOffset(f->m_name);
        printf("  ----------------\n");
        printf("  Object file name = %s (%#x)\n", name ? name : "", f->m_name);
        printf("  Cpu kind = %#x\n", f->m_cpuKind);
        printf("  Fpu kind = %#x\n", f->m_fpuKind);
        printf("  Dsp kind = %#x\n", f->m_dspKind);
        printf("  Module information = %#x\n", f->m_moduleInformation);
        const OBModule* m = OBModuleList::at(f->m_module);
        printf("  Module list position = %s\n", m ? m->getDisplayName().c_str() : "");
        printf("  Information size = %#x\n", static_cast<uint32_t>(f->m_information.size()));
        printf("  ADDRESS  +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F\n");
        for (size_t row = 0; row < f->m_information.size(); row += 16) {
            printf("  %08zx", row);
            // The second bound cuts the last row short: 20 bytes print as a row of 16 and a row of
            // 4.
            for (size_t k = row; k < row + 16 && k < f->m_information.size(); ++k) printf(" %02x", f->m_information[k]);
            printf("\n");
        }
        for (CMPosition q = f->m_records.getHeadPosition(); q; q = q->m_next) {
            const OBObjectSectionSub* r = static_cast<const OBObjectSectionSub*>(q->m_data);
            const OBSectionSub* piece = OBSectionSubList::at(r->m_piece);
            const char* section = piece ? sectionNames.getStringPtr(piece->m_name) : "";
            printf("    Section piece = %s\n", section ? section : "");
            printf("    Offset = %#x\n", r->m_offset);
            printf("    Size = %#x\n", r->m_size);
        }
    }
}

void OBObjectFileList::dumpOptimizeKinds(const OBString& sectionNames) const {
    static const char* const kinds[3] = {"NO GOPTIMIZE", "GOPTIMIZE", "DELETE"};
    for (CMPosition p = m_files.getHeadPosition(); p; p = p->m_next) {
        const OBObjectFile* f = at(p);
        const char* name = OBSymbolList::nameOfOffset(f->m_name);
        printf("  Object file name = %s (%#x)\n", name ? name : "", f->m_name);
        // The kind is unsigned, so the upper bound alone protects the table; a value above 2
        // prints as an empty name.
        printf("  Optimize kind = %s\n", f->m_optimizeKind <= 2 ? kinds[f->m_optimizeKind] : "");
        for (CMPosition q = f->m_records.getHeadPosition(); q; q = q->m_next) {
            const OBObjectSectionSub* r = static_cast<const OBObjectSectionSub*>(q->m_data);
            const OBSectionSub* piece = OBSectionSubList::at(r->m_piece);
            const char* section = piece ? sectionNames.getStringPtr(piece->m_name) : "";
            printf("    Section name = %s (%#x)\n", section ? section : "", piece ? piece->m_name : 0);
            printf("    Offset = %#x\n", r->m_offset);
            printf("    Size = %#x\n", r->m_size);
        }
    }
}
