// The vector tables.  Every offset and size read from the optimization information
// is checked against the information bytes before it is used; records outside
// them, or with numbers beyond a table, are passed over.
#include "OB/ob_vector.h"
#include "CD/cd_access.h"
#include "OB/ob_reserve.h"

#include <initializer_list>
#include <new>
#include <cstdio>
#include <cstring>

#include "CD/cd_command.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_table.h"
#include "CD/cd_executor.h"
#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"
#include "OB/ob_symbl_edit.h"
#include "OB/ob_iop.h"

namespace {
const char kGeneratedModule[] = "ravbind_generates";
const uint8_t kFlagAddress = 0x20, kFlagLocal = 0x40, kFlagSpecial = 0x80;

bool live(const OBSymbol& s) { return (s.m_status & 9) == 0; }
bool definedGlobal(const OBSymbol& s) {
    return live(s) && s.binding() == STB_GLOBAL && s.m_sectionIndex != SHN_UNDEF && s.m_sectionIndex != SHN_COMMON;
}

uint32_t get4(const std::vector<uint8_t>& b, size_t at) { return cm_get4(&b[at], CM_BIG_ENDIAN); }

CMString decimal(uint32_t n) { return CMString::format("%u", static_cast<unsigned>(n)); }

void dumpBytes(const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        printf("%.2x", bytes[i]);
        if (i % 16 == 15) printf("\n");
        else if (i % 16 == 7) printf("  ");
        else printf(" ");
    }
    if (bytes.size() % 16) printf("\n");
}
}  // namespace

bool OBVectorMng::applies(int form) const {
    uint16_t m = m_model.m_elfHeader.m_machine;
    bool machine = m == EM_PQ || m == EM_PY || m == EM_WZ;
    bool loadable = form == CD_FORM_ABSOLUTE || form == CD_FORM_HEXADECIMAL || form == CD_FORM_STYPE ||
                    form == CD_FORM_BINARY;
    return machine && loadable;
}

void OBVectorMng::reset() {
    m_rvectorPiece = m_svectorPiece = nullptr;
    m_rvector.clear();
    m_svector.clear();
    m_rvectorMax = m_svectorMax = -1;
    m_module = nullptr;
}

bool OBVectorMng::allocTables() {
    if (m_rvector.empty()) m_rvector.assign(SLOTS, OBVectorEntry());
    if (m_model.m_elfHeader.m_machine != EM_WZ && m_svector.empty()) m_svector.assign(SLOTS, OBVectorEntry());
    return true;
}

namespace {
OBVectorMng::ListTables g_listTables;
}  // namespace

const OBVectorMng::ListTables& OBVectorMng::listTables() { return g_listTables; }
void OBVectorMng::clearListTables() { g_listTables = ListTables(); }

int OBVectorMng::createVectorTables(int form) {
    clearListTables();
    if (!applies(form)) return 0;
    if (!allocTables()) return -1;
    if (!createInternalVectorTbl()) return -1;
    createRVector();
    createSVector();
    return 1;
}

bool OBVectorMng::createInternalVectorTbl() {
    for (CMPosition p = m_model.m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBObjectFile* file = OBObjectFileList::at(p);
        if (file && !enterVectorRecords(*file)) return false;
    }
    return true;
}

bool OBVectorMng::enterVectorRecords(const OBObjectFile& file) {
    const std::vector<uint8_t>& b = file.m_information;
    const OBModule* module = OBModuleList::at(file.m_module);
    const char* moduleName = module ? module->m_name.c_str() : "";
    if (cd_checkItem("OB_VECTMAKE", 1)) {
        printf("#### $iop of %s ####\n", moduleName);
        dumpBytes(b);
    }
    // The blocks as the optimizer's reader checks them; the vector records come
    // with version 5.
    std::vector<OBObjectFile::Block> blocks;
    if (!file.listBlocks(blocks) || b[4] < 5) return true;
    int64_t strings = -1;
    uint32_t stringSize = 0;
    for (const OBObjectFile::Block& block : blocks)
        if (block.m_kind == 1) {
            strings = block.m_offset;
            stringSize = block.m_size;
            break;
        }
    if (strings < 0) return true;
    bool trace = cd_checkItem("OB_VECTMAKE", 2);
    if (trace) printf("#### $iop(vector info) of %s ####\n", moduleName);
    for (const OBObjectFile::Block& block : blocks) {
        if (block.m_kind != 17) continue;
        uint32_t offset = block.m_offset, size = block.m_size;
        for (uint32_t r = 0; r + 16 <= size; r += 16) {
            cm_pollInterrupt();
            size_t at = static_cast<size_t>(offset) + r;
            uint32_t nameOffset = get4(b, at), number = get4(b, at + 4), address = get4(b, at + 12);
            uint8_t flags = b[at + 8];
            bool special = (flags & kFlagSpecial) != 0;
            std::vector<OBVectorEntry>& slots = special ? m_svector : m_rvector;
            // Numbers without a slot, and special-page vectors of a machine without
            // that table, are passed over.
            if (number >= SLOTS || slots.empty()) continue;
            const char* name = "";
            if (nameOffset < stringSize) {
                const char* text = reinterpret_cast<const char*>(&b[static_cast<size_t>(strings) + nameOffset]);
                if (memchr(text, 0, stringSize - nameOffset)) name = text;
            }
            OBVectorEntry entry;
            if (flags & kFlagAddress) {
                entry.m_address = address;
                entry.m_kind = OBVectorEntry::ADDRESS;
            } else if (flags & kFlagLocal) {
                entry.m_symbol = findVectorSymbol(2, name, file.m_module);
                entry.m_module = file.m_module;
                entry.m_kind = OBVectorEntry::LOCAL;
                if (!entry.m_symbol)
                    CMMessage::instance().internalError("7150", "OB/ob_vector", __LINE__, "Cannot find local symbol",
                                                        "createInternalVectorTbl()");
            } else {
                entry.m_symbol = findVectorSymbol(1, name, nullptr);
                entry.m_module = file.m_module;
                entry.m_kind = OBVectorEntry::GLOBAL;
                if (!entry.m_symbol) entry.m_pending = name;
            }
            if (trace) {
                const char* table = special ? "SVECTOR" : "RVECTOR";
                if (entry.m_kind == OBVectorEntry::ADDRESS)
                    printf("  %s [%3u]  --  Address: %08x\n", table, number, address);
                else
                    printf("  %s [%3u]  --  %s Symbol: %s (%s)\n", table, number,
                           entry.m_kind == OBVectorEntry::LOCAL ? "Local" : "Global", name, moduleName);
            }
            int32_t& highest = special ? m_svectorMax : m_rvectorMax;
            if (static_cast<int32_t>(number) > highest) highest = static_cast<int32_t>(number);
            if (slots[number].isSet()) {
                CMMessage::instance().putMessage(2142, decimal(number).c_str(), special ? "svector" : "vector");
                continue;
            }
            slots[number] = entry;
        }
    }
    return true;
}

CMPosition OBVectorMng::findVectorSymbol(int kind, const char* name, CMPosition module) const {
    if (!name || !*name) return nullptr;
    const OBSymbolList& list = m_model.m_symbols;
    for (OBSymbolHashSub e = list.findSymbol(kind == 1 ? 1 : 2, name); e; e = e.next()) {
        const OBSymbol* s = OBSymbolList::at(e.position());
        if (!s || !live(*s)) continue;
        if (kind == 1 && definedGlobal(*s)) return e.position();
        if (kind == 2 && s->binding() == STB_LOCAL && s->m_module == module) {
            uint8_t t = s->type();
            if (t == STT_NOTYPE || t == STT_OBJECT || t == STT_FUNC || t == MORDASK_STT_BIT_SYMBOL) return e.position();
        }
    }
    return nullptr;
}

// A defined global handler of the options; a definition the define option made
// counts too.
CMPosition OBVectorMng::findDefinedGlobal(const char* name) const {
    for (OBSymbolHashSub e = ob_findDecodeSymbol(m_model.m_symbols, name); e; e = e.next()) {
        const OBSymbol* s = OBSymbolList::at(e.position());
        if (s && (definedGlobal(*s) || (live(*s) && (s->m_status & 4)))) return e.position();
    }
    return nullptr;
}

CMPosition OBVectorMng::generatedModule() {
    if (m_module) return m_module;
    OBModuleList& modules = m_model.m_modules;
    if (modules.findName(kGeneratedModule)) {
        CMMessage::instance().putMessage(3203);
        return nullptr;
    }
    m_module = modules.addLinkModule(kGeneratedModule, false);
    return m_module;
}

CMPosition OBVectorMng::createVectorSection(const char* name, uint32_t address, uint32_t size, bool absolute) {
    CMMessage& msg = CMMessage::instance();
    uint16_t machine = m_model.m_elfHeader.m_machine;
    OBSection* section = OBSectionList::at(m_model.m_sections.findListNoAster(name));
    if (section && (section->m_size != 0 || section->m_objectSize != 0)) {
        msg.putMessage(1182, name);
        return nullptr;
    }
    OBSectionInfo info;
    info.m_type = 1;
    info.m_attribute = absolute ? 0x80000002u : 2u;
    info.m_align = absolute ? 0 : (machine == EM_WZ ? 4 : 2);
    info.m_romLink = 0xFFFFFFFFu;
    info.m_ramLink = 0xFFFFFFFFu;
    CMPosition piecePosition = nullptr;
    if (section && !section->m_pieces.isEmpty()) {
        OBSectionSub* first = static_cast<OBSectionSub*>(section->m_pieces.getHeadPosition()->m_data);
        piecePosition = m_model.m_pieces.m_pieces.find(first);
    }
    if (!piecePosition) {
        int64_t nameOffset = m_model.m_sectionNames.addString(name);
        if (nameOffset < 0) return nullptr;
        info.m_name = static_cast<uint32_t>(nameOffset);
        CMPosition module = generatedModule();
        if (!module) return nullptr;
        piecePosition = m_model.m_pieces.create(info);
        if (!piecePosition) return nullptr;
        OBSectionSub* piece = OBSectionSubList::at(piecePosition);
        piece->m_module = module;
        if (!section) {
            if (!m_model.m_symbols.addBssSymbol(piecePosition, module, info.m_name)) {
                msg.internalError("7150", "OB/ob_vector", __LINE__, "Failed create symbol", "createVectorSection()");
                return nullptr;
            }
            CMPosition made = m_model.m_sections.create(info, piece);
            if (!made) return nullptr;
            section = OBSectionList::at(made);
        } else {
            section->m_pieces.addTail(piece);
            piece->m_owner = section;
        }
    }
    OBSectionSub* piece = OBSectionSubList::at(piecePosition);
    for (OBSectionBase* b : {static_cast<OBSectionBase*>(piece), static_cast<OBSectionBase*>(section)}) {
        b->m_type = 1;
        b->m_attribute = info.m_attribute;
        b->m_align = info.m_align;
        if (absolute) {
            b->m_address = address;
            b->m_absolute = 1;
        }
        b->m_size = size;
    }
    section->m_objectSize = size;
    for (OBSymbolHashSub e = m_model.m_symbols.findSymbol(3, name); e; e = e.next()) {
        OBSymbol* s = OBSymbolList::at(e.position());
        if (s && s->m_piece == piecePosition) s->m_size = size;
    }
    std::vector<uint8_t> zeros(size, 0);
    delete piece->m_object;
    piece->m_object = new (std::nothrow) OBObject(zeros.data(), size, OBObject::ORDER_DEFAULT);
    if (!piece->m_object) {
        msg.putMessage(3320);
        return nullptr;
    }
    return piecePosition;
}

bool OBVectorMng::createRVector() {
    CDCommand* vect = getCommandByID(CD_CMD_VECT);
    CDCommand* vectn = getCommandByID(CD_CMD_VECTN);
    if (m_rvectorMax < 0 && vect->m_stored != 1 && vectn->m_stored != 1) return false;
    uint16_t machine = m_model.m_elfHeader.m_machine;
    if (machine == EM_WZ) m_rvectorPiece = createVectorSection("C$VECT", 0, 1024, false);
    else if (machine == EM_PQ || machine == EM_PY) m_rvectorPiece = createVectorSection("vector", 0, 256, false);
    else CMMessage::instance().internalError("7870", "OB/ob_vector", __LINE__, "Illegal machine", "createRVector()");
    return m_rvectorPiece != nullptr;
}

bool OBVectorMng::createSVector() {
    uint16_t machine = m_model.m_elfHeader.m_machine;
    if (m_svectorMax < 18) return false;
    if (machine == EM_PQ && m_model.m_elfHeader.m_flags != 0) return false;
    if (machine != EM_PQ && machine != EM_PY) return false;
    uint32_t base = machine == EM_PQ ? 0xFFE00u : 0xFFFE00u;
    uint32_t highest = static_cast<uint32_t>(m_svectorMax);
    uint32_t start = base + 0x1FE - 2 * highest;
    uint32_t size = 2 * highest - 34;
    // The section stops short of the first reserved area it reaches into.
    if (!ob_reserveArea().readObjectFiles(m_model)) return false;
    for (const OBReserveArea::Area& area : ob_reserveArea().areas(1)) {
        cm_pollInterrupt();
        uint64_t areaEnd = static_cast<uint64_t>(area.m_address) + area.m_size - 1;
        if (area.m_address > start + size - 1) break;
        if (areaEnd < start) continue;
        uint32_t first = area.m_address > start ? area.m_address : start;
        size = (first - start) & ~1u;
        if (size == 0) return false;
        break;
    }
    m_svectorPiece = createVectorSection("svector", start, size, true);
    return m_svectorPiece != nullptr;
}

int OBVectorMng::fillVectorTables(int form) {
    if (!applies(form)) return 0;
    setVectnEntries();
    fillRVector();
    fillSVector();
    g_listTables.m_hasRVector = !m_rvector.empty();
    g_listTables.m_hasSVector = !m_svector.empty();
    g_listTables.m_rvector = m_rvector;
    g_listTables.m_svector = m_svector;
    return 1;
}

void OBVectorMng::setVectnEntries() {
    CDVectnCommand* vectn = cd_vectnCommand();
    if (vectn->m_stored != 1 || m_rvector.empty()) return;
    CMMessage& msg = CMMessage::instance();
    for (uint32_t n = 0; n < SLOTS; ++n) {
        cm_pollInterrupt();
        CDVectTarget target;
        if (!vectn->getSlot(n, target) || target.m_mode == CD_VECT_NONE) continue;
        if (m_rvector[n].isSet()) {
            msg.putMessage(1183, decimal(n).c_str(), "vector");
            continue;
        }
        OBVectorEntry entry;
        if (target.m_mode == CD_VECT_ADDRESS) {
            entry.m_address = target.m_address;
            entry.m_kind = OBVectorEntry::ADDRESS;
        } else {
            entry.m_symbol = findDefinedGlobal(target.m_symbol.c_str());
            if (!entry.m_symbol) {
                msg.putMessage(2133, target.m_symbol.c_str(), vectn->getName());
                continue;
            }
            entry.m_kind = OBVectorEntry::GLOBAL;
        }
        m_rvector[n] = entry;
        if (static_cast<int32_t>(n) > m_rvectorMax) m_rvectorMax = static_cast<int32_t>(n);
    }
}

void OBVectorMng::resolvePending(OBVectorEntry& entry) const {
    if (entry.m_kind != OBVectorEntry::GLOBAL || entry.m_symbol || entry.m_pending.isEmpty()) return;
    entry.m_symbol = findVectorSymbol(1, entry.m_pending.c_str(), nullptr);
    if (entry.m_symbol) entry.m_pending.empty();
    else entry.clear();
}

uint32_t OBVectorMng::valueOf(const OBVectorEntry& entry) const {
    if (entry.m_kind == OBVectorEntry::ADDRESS) return entry.m_address;
    if ((entry.m_kind == OBVectorEntry::GLOBAL || entry.m_kind == OBVectorEntry::LOCAL) && entry.m_symbol)
        return OBSymbolList::getValue(*OBSymbolList::at(entry.m_symbol));
    return 0;
}

bool OBVectorMng::fillRVector() {
    OBSectionSub* piece = OBSectionSubList::at(m_rvectorPiece);
    if (!piece || !piece->m_object) return false;
    CDVectCommand* vect = cd_vectCommand();
    OBVectorEntry fallback;
    bool chosen = false;
    if (vect->m_stored == 1 && vect->m_target.m_mode == CD_VECT_SYMBOL) {
        fallback.m_symbol = findDefinedGlobal(vect->m_target.m_symbol.c_str());
        if (fallback.m_symbol) {
            fallback.m_kind = OBVectorEntry::GLOBAL;
            chosen = true;
        } else {
            CMMessage::instance().putMessage(2133, vect->m_target.m_symbol.c_str(), vect->getName());
        }
    } else if (vect->m_stored == 1 && vect->m_target.m_mode == CD_VECT_ADDRESS) {
        fallback.m_address = vect->m_target.m_address;
        fallback.m_kind = OBVectorEntry::ADDRESS;
        chosen = true;
    }
    if (!chosen) {
        fallback.m_symbol = findVectorSymbol(1, "__dummy_int", nullptr);
        if (!fallback.m_symbol) fallback.m_symbol = findVectorSymbol(1, "dummy_int", nullptr);
        if (fallback.m_symbol) fallback.m_kind = OBVectorEntry::GLOBAL;
    }
    uint32_t slots = piece->m_object->getSize() / 4;
    for (uint32_t n = 0; n < slots && n < SLOTS; ++n) {
        cm_pollInterrupt();
        OBVectorEntry& entry = m_rvector[n];
        resolvePending(entry);
        const OBVectorEntry& used = entry.isSet() ? entry : fallback;
        piece->m_object->set(4 * n, 4, valueOf(used));
    }
    return true;
}

bool OBVectorMng::fillSVector() {
    OBSectionSub* piece = OBSectionSubList::at(m_svectorPiece);
    if (!piece || !piece->m_object || m_svector.empty()) {
        reportInvalidSVector(m_svectorMax);
        return false;
    }
    int32_t n = m_svectorMax;
    uint32_t size = piece->m_object->getSize();
    for (uint32_t at = 0; n >= 18 && at + 2 <= size; at += 2, --n) {
        cm_pollInterrupt();
        OBVectorEntry& entry = m_svector[static_cast<size_t>(n)];
        resolvePending(entry);
        uint32_t value = entry.isSet() ? (valueOf(entry) & 0xFFFF) : 0xFFFF;
        piece->m_object->set(at, 2, value);
    }
    reportInvalidSVector(n);
    return true;
}

void OBVectorMng::reportInvalidSVector(int32_t highest) {
    if (m_svector.empty()) return;
    for (int32_t n = 18; n <= highest && n < SLOTS; ++n) {
        OBVectorEntry& entry = m_svector[static_cast<size_t>(n)];
        if (!entry.isSet()) continue;
        CMMessage::instance().putMessage(2143, decimal(static_cast<uint32_t>(n)).c_str());
        entry.clear();
    }
}

bool OBVectorMng::getRVectorEntry(uint32_t number, OBVectorEntry& out) const {
    if (number >= SLOTS || m_rvector.empty()) return false;
    out = m_rvector[number];
    return true;
}

bool OBVectorMng::getSVectorEntry(uint32_t number, OBVectorEntry& out) const {
    if (number >= SLOTS || m_svector.empty()) return false;
    out = m_svector[number];
    return true;
}

void OBVectorMng::addVectorRefCounts() const {
    addVectorRefCounts(m_rvector, m_model.m_elfHeader.m_machine, m_model.m_elfHeader.m_flags);
}

void OBVectorMng::addVectorRefCounts(const std::vector<OBVectorEntry>& table, uint16_t machine, uint32_t flags) {
    if (machine != 117 || flags != 0) return;
    for (size_t i = 18; i < table.size() && i < SLOTS; ++i) {
        const OBVectorEntry& e = table[i];
        if ((e.m_kind != OBVectorEntry::GLOBAL && e.m_kind != OBVectorEntry::LOCAL) || !e.m_symbol) continue;
        if (ob_optimizerHooks().countReference) ob_optimizerHooks().countReference(OBSymbolList::at(e.m_symbol));
    }
}
