// OBObjectFile: one object file that went into an input compiled for inter-module
// optimization, as its block of the $iop section describes it: the file's name,
// its optimize kind, the optimization-information bytes, and records that tie the
// information to section pieces (which piece, at which offset, how many bytes).
// The link-time optimizer and the DWARF update work from these records; for a
// relocatable output every block is written back in the same layout:
//   u32 block size = 12 * (records + 1) + information size, u32 name offset,
//   u16 optimize kind, u16 record count, records {u32 section name, u32 offset,
//   u32 size}, then the information bytes.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "CM/cm_list.h"
#include "cmn/bytes.h"

class IOWriteTarget;
class OBSectionSub;
class OBString;

struct OBObjectSectionSub {
    OBObjectSectionSub(CMPosition piece, uint32_t offset, uint32_t size)
        : m_piece(piece), m_offset(offset), m_size(size) {}
    // Makes the record refer to another piece; a null piece changes nothing.
    bool setSectionSub(CMPosition piece);
    CMPosition m_piece;
    uint32_t m_position = 0;  // where the offset field lay in the input section
    uint32_t m_offset;
    uint32_t m_size;
    uint32_t m_sectionName = 0;
};

enum { OB_NO_GOPTIMIZE = 0, OB_GOPTIMIZE = 1, OB_OPTIMIZE_DELETE = 2 };

class OBObjectFile {
public:
    explicit OBObjectFile(uint32_t name) : m_name(name) {}
    ~OBObjectFile();
    OBObjectFile(const OBObjectFile&) = delete;
    OBObjectFile& operator=(const OBObjectFile&) = delete;
    bool setName(uint32_t name) {
        m_name = name;
        return true;
    }
    // Appends a record for the piece, here and in the piece's own list.
    CMPosition setSectSub(CMPosition piece, uint32_t offset, uint32_t size);
    // Inserts count bytes before offset (which must lie inside the information).
    uint8_t* insertData(uint32_t offset, uint32_t count, const uint8_t* bytes);
    // Reads the map-file record of the optimization information (the name of the
    // binary map the unit was compiled against and that map's 14-character stamp)
    // into m_mapName and m_mapStamp.  The record is one name and one stamp, 18
    // bytes: a map block of another size, or one whose name lies outside the
    // string block, is damage and gives false; no map block gives true.
    bool readMapInformation();
    // Where the unit's symbols were declared, as the compiler described them: the
    // full path of the unit's source file (module block), and per variable
    // definition its name, its source file and, for a variable declared inside a
    // function, that function's name.  Empty when the information holds no such
    // block or a name lies outside the string block.
    struct VariableScope {
        std::string m_name;
        std::string m_file;
        std::string m_function;  // empty unless declared inside a function
    };
    bool readSourceScopes(std::string& source, std::vector<VariableScope>& variables) const;
    // Calls visit(kind, offset, size) for the blocks of the information in table
    // order while it returns true; false when the information is no sound image
    // (the link-time optimizer's reader checks the header, the table and that
    // every block lies inside the information) or visit stopped the walk.
    template <class Visit> bool forEachBlock(Visit visit) const {
        std::vector<Block> blocks;
        if (!listBlocks(blocks)) return false;
        for (const Block& b : blocks)
            if (!visit(b.m_kind, b.m_offset, b.m_size)) return false;
        return true;
    }
    struct Block {
        uint8_t m_kind;
        uint32_t m_offset;
        uint32_t m_size;
    };
    bool listBlocks(std::vector<Block>& blocks) const;
    uint32_t getBlockSize() const {
        return 12u * (m_records.getCount() + 1) + static_cast<uint32_t>(m_information.size());
    }

    CMPoolList m_records{1};
    uint32_t m_name;
    uint8_t m_cpuKind = 0;
    uint8_t m_fpuKind = 0;
    uint8_t m_dspKind = 0;
    uint8_t m_moduleInformation = 0;
    std::vector<uint8_t> m_information;
    // The module-information record: set by readMapInformation.
    std::string m_mapName;
    char m_mapStamp[14] = {};
    CMPosition m_module = nullptr;
    // The information level of the unit: 0 basic, 1 full (OB_GOPTIMIZE), 2 the
    // unit's pieces may not be optimized.
    uint16_t m_optimizeKind = OB_NO_GOPTIMIZE;
    // Set by the link-time optimizer's reader: the language of the image (1 to 3)
    // and the unit's module record (MDL_OPT), which the unit owns.
    uint8_t m_language = 0;
    void* m_moduleOpt = nullptr;
};

// An object file of one module of the relocatable output with link information,
// with the records of the pieces that the module's image holds.
struct OBIopModuleFile {
    const OBObjectFile* m_file;
    std::vector<const OBObjectSectionSub*> m_records;
};

class OBObjectFileList {
public:
    ~OBObjectFileList() { removeAll(); }
    static OBObjectFile* at(CMPosition p) { return p ? static_cast<OBObjectFile*>(p->m_data) : nullptr; }
    CMPosition add(uint32_t name);
    OBObjectFile* addObjectFile(uint32_t name) { return at(add(name)); }
    // Destroys the object files after a position (all when it is null).
    void removeAfter(CMPosition last);
    void removeRange(CMPosition first, uint32_t count);
    void removeAll() { removeAfter(nullptr); }
    bool isGoptimizeModule(CMPosition module) const;
    // Whether a unit of the module carries full information (level 1).
    bool isModuleOptimized(CMPosition module) const { return isGoptimizeModule(module); }
    CMPosition getGoptimizeModule() const;
    void setOptimizeKind(CMPosition symbol, uint16_t kind);
    void clearOptimizeKinds();
    uint32_t getTotalBlockSize() const;
    uint32_t getModuleBlockSize(CMPosition module, uint16_t& found) const;
    bool writeAll(IOWriteTarget& target) const;
    bool writeModule(IOWriteTarget& target, CMPosition module) const;
    // The $iop data of one module of the relocatable output with link information:
    // the module's object files in list order, each keeping only the records of
    // the pieces the module's image holds (held), numbered within the module.
    void editIopSections(CMPosition module, const std::unordered_set<const OBSectionSub*>& held,
                         std::vector<OBIopModuleFile>& files) const;
    uint32_t getCount() const { return m_files.getCount(); }
    void dump(const OBString& sectionNames) const;
    void dumpOptimizeKinds(const OBString& sectionNames) const;
    CMPoolList m_files{50};

private:
    static bool writeBlock(IOWriteTarget& target, const OBObjectFile& file);
};
