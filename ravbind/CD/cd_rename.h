// The rename option: groups of old=new pairs, each for all inputs or for the inputs
// of one file or library module ("(a=b,c=d)", "file.obj(a=b)").  The groups are
// applied in the first link step, after loading and before symbol resolution; a
// pair renames a global symbol when one has the old name, else a section.
#pragma once
#include <cstdint>
#include <vector>

#include "CD/cd_command.h"

class OBLinkModel;

struct CDRenamePair {
    CMString m_old;
    CMString m_new;
    uint32_t m_reserved = 0;
    uint16_t m_applied = 0;
};

// One group: a file or module name (empty for all inputs) and its pairs.
class CDRename : public CDValueItem {
public:
    int addRename(const char* oldName, const char* newName);
    void setName(const char* text);
    // Applies the pairs to the link.  -1 on an error; otherwise with countApplied the
    // number of pairs applied, without it 1 when an old name was missing, else 0.
    int onStart(OBLinkModel& model, int reportMissing, int countApplied);
    CMString m_name;
    uint16_t m_used = 0;
    std::vector<CDRenamePair> m_pairs;
};

class CDRenameCommand : public CDCommand, public CDValueList {
public:
    CDRenameCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {}
    int initialize() override;
    int onStore(CDArgument& argument, CMList& added) override;
    int checkCommand(int form, int process) override;
    int finalize(int form, int process) override;
    void dump() override;
    // The link step: every group in the order given; -1 when one failed.
    int startAll(OBLinkModel& model);
    uint32_t m_pairCount = 0;

private:
    int splitRenameToken(const char* token, CMString& prefix, CMString& content);
    int addRenameGroup(const CMString& prefix, const CMString& content, CMList& added);
};
