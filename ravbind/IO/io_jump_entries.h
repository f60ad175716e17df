// IOJumpEntriesForPic: the jump-entries file of the jump_entries_for_pic option.
// After a WZ link it writes an assembly source (the output name with the extension
// jmp) that gives each symbol defined in the named code sections an entry label
// jumping to the symbol's final address, in address order, so that position-
// independent code can reach the linked program through fixed entries.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"
#include "CM/cm_string.h"

class OBLinkModel;
class OBSection;

class IOJumpEntriesForPic {
public:
    explicit IOJumpEntriesForPic(OBLinkModel& model) : m_model(model) {}
    // The link step: 0 done (or nothing to do after a warning), -1 failed.
    int start();
    // The listed code sections; -1 when there is nothing to do.
    int setInnerListJefpicSec();
    void collectEntries();
    bool mkJmpFile();
    bool mkJmpFileDate(CMString& text);
    // The text of the file after its header line.
    CMString makeEntries() const;

private:
    OBLinkModel& m_model;
    std::vector<const OBSection*> m_sections;
    std::vector<CMPosition> m_entries;  // symbols by address
};
