// The strip option and the strip process: each absolute input is loaded, loses its
// debugging information (debug sections, their relocations and symbols) and is
// written again, the file it replaces kept as a backup (extension abk).
#pragma once
#include <memory>

#include "CD/cd_commands.h"

class CMMainFrame;
class IOLoadObject;
struct CDInputItem;

class CDStripCommand : public CDSwitchCommand {
public:
    CDStripCommand(uint32_t id, const char* name, const char* abbr);
    ~CDStripCommand() override;
    // The strip process: 0, or -1 when a file failed (the others are still written).
    int onStart(CMMainFrame& frame);
    // With several inputs each stripped file goes under its own name (without its
    // directory) into the current directory.  1 done, 0 internal error.
    int getOutputFileName(CDInputCommand& input, const CDInputItem& item);

private:
    std::unique_ptr<IOLoadObject> m_loader;
};
