// The options of a dynamic object (form=dobj): export names the export file that
// lists the symbols the module makes visible, import the export files of other
// modules whose symbols this link may leave to them, and symlist writes the list
// of the result's defined global symbols.  An export file is text: the module's
// file name on its first line, then one symbol name per line (";" starts a
// comment, trailing blanks are dropped, leading ones belong to the name).
#pragma once
#include <cstdint>
#include <memory>

#include "CD/cd_command.h"
#include "CM/cm_string.h"

class OBString;
class OBSymbolHash;
class OBLinkModel;
class OBSymbolList;

class CDExportCommand : public CDCommand {
public:
    CDExportCommand(uint32_t id, const char* name, const char* abbr);
    ~CDExportCommand() override;
    int initialize() override;
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int finalize(int form, int process) override;
    // Reads the export file once per link; 0, or -1 after 3300, 3303 or 3320.
    int loadSymbolList();
    // 0 when the option was not given or lists the name (an export file without
    // names exports every symbol); -1 otherwise, and while the list is not loaded.
    int findSymbol(const char* name) const;

    CMString m_fileName;
    CMString m_moduleFile;
    CMString m_moduleName;
    std::unique_ptr<OBString> m_strings;
    std::unique_ptr<OBSymbolHash> m_hash;
    uint32_t m_nameCount = 0;
    // The hash entries' position: the export list names no further record.
    CMList m_tag;
};

struct CDImportItem : CDValueItem {
    CMString fileName;
    CMString moduleFile;
    CMString moduleName;
};

class CDImportCommand : public CDCommand, public CDValueList {
public:
    CDImportCommand(uint32_t id, const char* name, const char* abbr);
    ~CDImportCommand() override;
    int initialize() override;
    int isNegatable() override { return 1; }
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    void dump() override;
    // Reads every import file once per link; 0, or -1 after 3300, 3303 or 3320.
    int loadSymbolList();
    // 1 when import was not given; 0 when a loaded file lists the name (entry: the
    // item of that file); -1 otherwise.
    int findSymbol(const char* name, CDImportItem*& entry) const;

    std::unique_ptr<OBString> m_strings;
    std::unique_ptr<OBSymbolHash> m_hash;
};

class CDSymlistCommand : public CDCommand {
public:
    CDSymlistCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override;
    int onStore(CDArgument& argument, CMList&) override { return storeSwitch(*this, argument); }
    int checkCommand(int form, int process) override;
    int finalize(int form, int process) override;
    void dump() override;
    // Writes the list file; 0, or -1 after its message.
    int symlistOut(const OBSymbolList& symbols);
    // The link step "output symlist": symlistOut when the option was given.
    int symlistStep(const OBSymbolList& symbols);

    CMString m_listFileName;
    CMString m_outputFileName;
};

// The name without its "$DLL$" marker (the marker and what follows it are cut) and
// without surrounding blanks, as exports and imports are compared.
CMString cd_removeDllMarker(const char* name);
