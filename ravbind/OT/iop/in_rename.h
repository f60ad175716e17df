// The rewrite of the optimization information when the linker renames a
// symbol or a section of a loaded module: the new name is added to each of
// the module's string blocks and every field of the renamed kind that named
// the old one names it instead, so that the optimizer's readers find the
// renamed symbols and pieces later.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OB/ob_iop.h"

class OBObjectFile;

// After the linker's own rename: every object of the module.
void in_Rename_IOP_Control(CMPosition module, const char* oldName, const char* newName, uint32_t nameKind);
// One object's information image: 0 when done, -1 when it stopped early
// (nothing changed then).  rtsFile: the rts block is the optimizer's and
// follows the rename too.
int in_Rename_IOP_Object(OBObjectFile* unit, const char* name, const char* oldName, const char* newName,
                         uint32_t nameKind, bool rtsFile);
