// Loading a relocatable file with link information (the container that the form
// relocate writes, see IO/io_outrel.h).  The header, the module table and the link
// information are checked and expanded first, every block against its own range;
// then each module image is read by the ordinary module reader with the names of
// the container's shared tables, and last the link information is applied to the
// modules just loaded: symbol edits, references bound to their definitions, binary
// modules, the piece order of absolute sections and the section attributes.
// Every fault of a container is an internal error; a container that fails leaves
// the link model as it was before it.
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "CD/cd_executor.h"
#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_ldobj.h"
#include "OB/ob_link.h"
#include "OB/ob_start.h"

namespace {
bool relError(const char* code, unsigned long line, const char* text, const char* function) {
    CMMessage::instance().internalError(code, "IO/io_inrel", line, text, function);
    return false;
}

// Blocks 4 and 5 both describe sections and may come in either order, so their data meets in one
// record per key. The key is an offset in the container's section name table.
struct SectionInfo {
    uint32_t m_key = 0;
    uint32_t m_type = 0, m_attribute = 0, m_align = 0;
    bool m_hasInfo = false;  // block 5
    bool m_hasPieces = false;  // block 4
    std::vector<uint32_t> m_pieces;  // module number per piece
};

// Gathers the expanded blocks before any module is loaded, so a damaged block fails while the link
// model is still untouched. Module numbers count from 0 in the order of the container's module
// table.
struct LinkInfo {
    struct Edit {
        uint32_t m_module, m_symbol, m_kind;
    };
    struct Bound {
        uint32_t m_module, m_symbol, m_definingModule, m_definingSymbol;
    };
    std::vector<Edit> m_edits;
    std::vector<Bound> m_bound;
    std::vector<uint8_t> m_binary;
    std::vector<SectionInfo> m_sections;
    // Finds the record of a key or adds an empty one. The reference holds until the next call,
    // since adding a record may move the vector's contents.
    SectionInfo& section(uint32_t key) {
        for (SectionInfo& s : m_sections)
            if (s.m_key == key) return s;
        m_sections.emplace_back();
        m_sections.back().m_key = key;
        return m_sections.back();
    }
};

// Reads u32 fields of one block without passing its end.
class BlockReader {
public:
    BlockReader(const uint8_t* at, const uint8_t* end, uint8_t order) : m_at(at), m_end(end), m_order(order) {}
    bool get4(uint32_t& value) {
        // The remaining bytes are compared, not a pointer moved ahead, so the test itself cannot
        // leave the block. On failure neither value nor position changes.
        if (m_end - m_at < 4) return false;
        value = cm_get4(m_at, m_order);
        m_at += 4;
        return true;
    }
    bool get1(uint32_t& value) {
        if (m_end - m_at < 4) return false;  // the byte and its three zero bytes
        value = m_at[0];
        m_at += 4;
        return true;
    }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
    uint8_t m_order;
};

// Blocks 1 and 2: per module {module number, count} then count entries.
bool expandEdits(BlockReader& r, LinkInfo& info) {
    uint32_t modules;
    if (!r.get4(modules)) return false;
    for (uint32_t m = 0; m < modules; ++m) {
        cm_pollInterrupt();
        uint32_t module, count;
        if (!r.get4(module) || !r.get4(count)) return false;
        // Entries are appended one by one, with no room reserved from count: a count larger than
        // the block fails at the first read past the end instead of asking for a huge allocation.
        // A block of one module with two entries takes 4 + 8 + 2 * 8 = 28 bytes.
        for (uint32_t k = 0; k < count; ++k) {
            LinkInfo::Edit e{module, 0, 0};
            if (!r.get4(e.m_symbol) || !r.get1(e.m_kind)) return false;
            info.m_edits.push_back(e);
        }
    }
    return true;
}

// Differs from the edits in its entries of 12 bytes: the referring symbol's number, then the
// module and symbol number of the definition.
bool expandBound(BlockReader& r, LinkInfo& info) {
    uint32_t modules;
    if (!r.get4(modules)) return false;
    for (uint32_t m = 0; m < modules; ++m) {
        cm_pollInterrupt();
        uint32_t module, count;
        if (!r.get4(module) || !r.get4(count)) return false;
        for (uint32_t k = 0; k < count; ++k) {
            LinkInfo::Bound b{module, 0, 0, 0};
            if (!r.get4(b.m_symbol) || !r.get4(b.m_definingModule) || !r.get4(b.m_definingSymbol)) return false;
            info.m_bound.push_back(b);
        }
    }
    return true;
}

bool expandModules(BlockReader& r, LinkInfo& info) {
    uint32_t count;
    if (!r.get4(count)) return false;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t module, binary;
        // A module number outside the table fails the block before it can index the flags; a
        // module that the block does not name keeps 0 and becomes MOD_REL.
        if (!r.get4(module) || !r.get1(binary) || module >= info.m_binary.size()) return false;
        info.m_binary[module] = binary ? 1 : 0;
    }
    return true;
}

bool expandPieces(BlockReader& r, LinkInfo& info) {
    uint32_t count;
    if (!r.get4(count)) return false;
    for (uint32_t k = 0; k < count; ++k) {
        cm_pollInterrupt();
        uint32_t key, pieces;
        if (!r.get4(key) || !r.get4(pieces)) return false;
        SectionInfo& s = info.section(key);
        s.m_hasPieces = true;
        // A key that appears twice keeps the later list, not both joined. The order of the numbers
        // is the piece order that loadContainer puts back.
        s.m_pieces.clear();
        for (uint32_t p = 0; p < pieces; ++p) {
            uint32_t module;
            if (!r.get4(module)) return false;
            s.m_pieces.push_back(module);
        }
    }
    return true;
}

bool expandSections(BlockReader& r, LinkInfo& info) {
    uint32_t count;
    if (!r.get4(count)) return false;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t key, type, attribute, align;
        if (!r.get4(key) || !r.get4(type) || !r.get4(attribute) || !r.get4(align)) return false;
        SectionInfo& s = info.section(key);
        s.m_hasInfo = true;
        s.m_type = type;
        s.m_attribute = attribute;
        s.m_align = align;
    }
    return true;
}

// The link information at li (size bytes): header, block table, blocks expanded
// from the last table entry to the first.
bool expandLinkInfo(const uint8_t* li, uint32_t size, uint8_t order, LinkInfo& info) {
    const char* function = "expandLinkInfo";
    // The eight bytes required here cover the signature, the table offset in byte 5 and the
    // subtraction size - 4 below.
    if (size < 8 || memcmp(li, "\177LNK", 4) != 0) return relError("5800", __LINE__, "Illegal link information", function);
    uint32_t table = li[5];
    if (table > size - 4) return relError("5800", __LINE__, "Illegal link information", function);
    uint32_t count = cm_get4(li + table, order);
    if (count == 0 || count > 5)
        return relError("5800", __LINE__, "Block number of link information is not correct", function);
    if (8ull * count > size - table - 4) return relError("5800", __LINE__, "Illegal link information", function);
    typedef bool (*Expander)(BlockReader&, LinkInfo&);
    static const Expander expanders[6] = {nullptr, expandEdits, expandBound, expandModules, expandPieces, expandSections};
    // A block's size is not stored: it ends where the block of the next table entry begins, and
    // the last one ends at size. With offsets 60 and 100 in 180 bytes, the last block is 100 to
    // 180 and the first 60 to 100. Hence the walk from the back, and the rule that offsets may not
    // decrease along the table.
    uint32_t end = size;
    for (uint32_t i = count; i-- > 0;) {
        cm_pollInterrupt();
        uint32_t number = cm_get4(li + table + 4 + 8 * i, order);
        uint32_t offset = cm_get4(li + table + 8 + 8 * i, order);
        if (number == 0 || number > 5)
            return relError("5800", __LINE__, "Function table for expand link information is not correct", function);
        BlockReader reader(li + (offset <= end ? offset : end), li + end, order);
        if (offset > end || !expanders[number](reader, info))
            return relError("5800", __LINE__, "Expand link information block  failed", function);
        end = offset;
    }
    return true;
}
}  // namespace

// Until saveObjects a failure returns at once, because the model is unchanged; after it, failures
// gather in ok so that the container's image is put back before restoreObjects undoes the load.
bool IOLoadObject::loadContainer(const char* displayName) {
    m_displayName = displayName;
    const char* header = "readRelHeader";
    if (m_imageSize < 36 || memcmp(m_image, "\177REL", 4) != 0 ||
        (m_image[5] != CM_LITTLE_ENDIAN && m_image[5] != CM_BIG_ENDIAN))
        return relError("5800", __LINE__, "Illegal relocatable header ", header);
    // Every number of the container is in its own byte order.
    m_order = m_image[5];
    uint32_t moduleTable = get4(16), infoOffset = get4(20), symbolNames = get4(24), sectionNames = get4(28),
             firstImage = get4(32);
    if (symbolNames > m_imageSize) return relError("5801", __LINE__, "Illegal parameter", header);
    // The parts must follow one another: module table, link information, symbol names, section
    // names, images. infoOffset is compared with moduleTable before the subtraction, which would
    // otherwise wrap to a large number.
    if (moduleTable < 36 || infoOffset < moduleTable || infoOffset >= symbolNames || infoOffset - moduleTable < 4 ||
        sectionNames < symbolNames || firstImage <= sectionNames || firstImage > m_imageSize)
        return relError("5800", __LINE__, "Illegal offset information ", "expandModuleInfo");
    uint32_t count = get4(moduleTable);
    // Dividing the room avoids an overflow of 8 * count. A table of 28 bytes has room for (28 - 4)
    // / 8 = 3 modules.
    if (count > (infoOffset - moduleTable - 4) / 8)
        return relError("5800", __LINE__, "Illegal module number in relocatable", "registerModule");
    // The two shared tables end with a NUL, so that every name read from them ends.
    uint32_t symbolNameSize = sectionNames - symbolNames, sectionNameSize = firstImage - sectionNames;
    // The symbol name table may still be empty at this point, and then the byte before
    // sectionNames would not be its own.
    if (symbolNameSize == 0 || m_image[sectionNames - 1] != 0 || m_image[firstImage - 1] != 0)
        return relError("5800", __LINE__, "Illegal offset information ", "expandModuleInfo");
    struct Entry {
        uint64_t m_offset, m_size;
        uint32_t m_name;
    };
    std::vector<Entry> modules(count);
    // Image offsets count from firstImage and each size follows from the next offset, so offsets
    // may not decrease. With firstImage 200, offsets 0 and 80 and a container of 350 bytes, the
    // images get 80 and 70 bytes.
    for (uint32_t k = 0; k < count; ++k) {
        uint64_t offset = static_cast<uint64_t>(firstImage) + get4(moduleTable + 4 + 8 * k);
        modules[k].m_offset = offset;
        modules[k].m_name = get4(moduleTable + 8 + 8 * k);
        if (offset > m_imageSize || (k > 0 && offset < modules[k - 1].m_offset) || modules[k].m_name >= symbolNameSize)
            return relError("5800", __LINE__, "Illegal offset information ", "expandModuleInfo");
        if (k > 0) modules[k - 1].m_size = offset - modules[k - 1].m_offset;
    }
    if (count) modules[count - 1].m_size = m_imageSize - modules[count - 1].m_offset;
    LinkInfo info;
    info.m_binary.assign(count, 0);
    if (!expandLinkInfo(m_image + infoOffset, symbolNames - infoOffset, m_order, info)) return false;

    // The modules, in table order, by the ordinary module reader.
    std::unordered_set<const OBSection*> before;
    // Taken before loading, this set tells later which sections existed already; those do not take
    // the container's attributes.
    for (CMPosition p = m_model.m_sections.m_sections.getHeadPosition(); p; p = p->m_next)
        before.insert(OBSectionList::at(p));
    // setImage points the loader at one module at a time, so the container's own image, size and
    // offset are kept here for the way back and for names read later.
    uint8_t* image = m_image;
    uint64_t imageSize = m_imageSize, imageOffset = m_nCurrentModuleOffset;
    const uint8_t* symbolTable = image + symbolNames;
    saveObjects();
    // Null when no module was loaded yet; the new modules then begin at the head of the list.
    CMPosition last = m_model.m_modules.m_modules.getTailPosition();
    m_containerSymbolNames = symbolTable;
    m_containerSymbolNameSize = symbolNameSize;
    m_containerSectionNames = image + sectionNames;
    m_containerSectionNameSize = sectionNameSize;
    bool ok = true;
    for (uint32_t k = 0; k < count && ok; ++k) {
        cm_pollInterrupt();
        m_containerModuleName = reinterpret_cast<const char*>(symbolTable + modules[k].m_name);
        setImage(imageOffset + modules[k].m_offset, modules[k].m_size);
        ok = loadModule(displayName);
    }
    // Cleared after a failure too, so that the next ordinary object is not read with the names of
    // this container.
    m_containerSymbolNames = nullptr;
    m_containerSectionNames = nullptr;
    setImage(imageOffset, imageSize);

    std::vector<OBModule*> loaded;
    for (CMPosition p = last ? last->m_next : m_model.m_modules.m_modules.getHeadPosition(); ok && p; p = p->m_next)
        loaded.push_back(OBModuleList::at(p));
    // Entry k of the table has to be loaded[k], since the link information names modules by that
    // index.
    if (ok && loaded.size() != count) ok = relError("5800", __LINE__, "Module index limit over  ", "getModule");
    auto symbolAt = [&](uint32_t module, uint32_t index) -> OBSymbol* {
        if (module >= loaded.size()) {
            relError("5800", __LINE__, "Module index limit over  ", "getModule");
            return nullptr;
        }
        OBSymbol* s = OBSymbolList::at(loaded[module]->getSymbolIndex(index));
        if (!s) relError("5801", __LINE__, "Illeagal parameter", "getSymbolPos");
        return s;
    };
    for (uint32_t k = 0; ok && k < loaded.size(); ++k) loaded[k]->m_moduleType = info.m_binary[k] ? MOD_BIN : MOD_REL;
    for (const LinkInfo::Edit& e : info.m_edits) {
        if (!ok) break;
        OBSymbol* s = symbolAt(e.m_module, e.m_symbol);
        if (!s) ok = false;
        else if (e.m_kind == 1) s->m_status |= 0x02;
        else if (e.m_kind == 0) s->m_status |= 0x10;
        else ok = relError("7100", __LINE__, "Illegal module information(ID01) ", "reflectSymbolEditInfo");
    }
    for (const LinkInfo::Bound& b : info.m_bound) {
        if (!ok) break;
        OBSymbol* s = symbolAt(b.m_module, b.m_symbol);
        // Resolving the definition also proves its module number in range, which the indexing of
        // loaded below relies on.
        OBSymbol* d = s ? symbolAt(b.m_definingModule, b.m_definingSymbol) : nullptr;
        if (!d) {
            ok = false;
            break;
        }
        // A link status of 1 marks m_link as usable: collectSectionSymbols in io_fsym.cpp follows
        // the link under that value.
        s->m_link = loaded[b.m_definingModule]->getSymbolIndex(b.m_definingSymbol);
        s->m_linkStatus = 1;
    }
    for (const SectionInfo& si : info.m_sections) {
        if (!ok) break;
        const char* name = si.m_key < sectionNameSize ? reinterpret_cast<const char*>(image + sectionNames + si.m_key) : nullptr;
        OBSection* section = name ? OBSectionList::at(m_model.m_sections.findListNoAster(name)) : nullptr;
        // A missing section is an error only when an order of pieces was recorded for it;
        // attributes alone are passed over.
        if (!section) {
            if (si.m_hasPieces) ok = relError("5800", __LINE__, "Illegal SECT_INFO_IN_REL table ", "sortAbsSection");
            continue;
        }
        // A section that this container made takes the attributes of the link that wrote it.
        if (si.m_hasInfo && !before.count(section)) {
            section->m_attribute = si.m_attribute;
            section->m_align = si.m_align;
        }
        if (!si.m_hasPieces) continue;
        const bool trace = cd_checkItem("REL_DEBUG", 1) != 0;
        if (trace) {
            printf("sortAbsSection : before\n");
            ob_dumpSectionSubs(m_model, *section);
        }
        // The container's pieces of an absolute section go back into the recorded
        // module order, in the slots they took while loading.
        std::vector<CMPosition> slots;
        // While slots stays in list order, pieces is rearranged; pieces of modules from outside
        // the container are in neither and keep their places.
        std::vector<OBSectionSub*> pieces;
        for (CMPosition q = section->m_pieces.getHeadPosition(); q; q = q->m_next) {
            OBSectionSub* piece = static_cast<OBSectionSub*>(q->m_data);
            const OBModule* owner = OBModuleList::at(piece->m_module);
            for (const OBModule* m : loaded)
                if (m == owner) {
                    slots.push_back(q);
                    pieces.push_back(piece);
                    break;
                }
        }
        if (pieces.size() != si.m_pieces.size()) {
            ok = relError("5800", __LINE__, "Illegal SECT_INFO_IN_REL table ", "registAbsSectionSub");
            break;
        }
        // Slots before i are settled; the search from i takes the first piece of the wanted
        // module. Pieces of modules 0, 1, 2 with the recorded order 2, 0, 1 become 2, 1, 0 after
        // the first swap and 2, 0, 1 after the second. A module number out of range matches
        // nothing and ends in the error.
        for (size_t i = 0; i < si.m_pieces.size() && ok; ++i) {
            uint32_t number = si.m_pieces[i];
            size_t j = i;
            while (j < pieces.size() && (number >= loaded.size() || OBModuleList::at(pieces[j]->m_module) != loaded[number]))
                ++j;
            if (j == pieces.size()) {
                ok = relError("5800", __LINE__, "Illegal SECT_INFO_IN_REL table ", "registAbsSectionSub");
                break;
            }
            std::swap(pieces[i], pieces[j]);
            slots[i]->m_data = pieces[i];
        }
        if (trace && ok) {
            printf("sortAbsSection : after\n");
            ob_dumpSectionSubs(m_model, *section);
        }
    }
    if (!ok) {
        restoreObjects();
        return false;
    }
    return true;
}
