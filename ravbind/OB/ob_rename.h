// The rename option's work on the link model: a global symbol or a section takes a
// new name, for all inputs or only for the inputs of one module.  Renaming runs
// after loading and before symbol resolution, so the references of the new name
// find their definitions like any other.
#pragma once
#include "CM/cm_list.h"

class OBLinkModel;
class OBModule;
class OBSymbolList;

// Whether a module is the one a rename or delete item names: its name, or the file
// name of its input without directory (letter case ignored).
bool ob_isNamedModule(const OBModule& module, const char* name);
// Whether the link has a symbol of that name that a symbol rename acts on: a global
// symbol that is not a reference already bound inside its own input.
bool ob_hasRenamableSymbol(const OBLinkModel& model, const char* name);
// False when the old name has a live definition (of the module when one is given)
// and a live definition of the new name exists: the rename makes a duplicate.
bool ob_isRenameTargetDefined(const OBLinkModel& model, const char* oldName, const char* newName, const char* module);
// Gives the global symbols of oldName (those of the module only, when one is given)
// the new name.  False after 2132 when none was renamed.
bool ob_renameSymbol(OBLinkModel& model, const char* oldName, const char* newName, const char* module);
// Renames the section oldName: everywhere, or by moving the pieces of the module to
// a new section of the new name at the end of the list.  The section symbols of the
// pieces follow.  False after 2132 when there is no such section; a module without
// pieces in it gives 2132 and leaves the section as it was.
bool ob_renameSection(OBLinkModel& model, const char* oldName, const char* newName, const char* module);
// The section symbol of oldName of one module takes the new name (a section was
// divided and the module's pieces went to the new part); true when there is none.
bool ob_renameSectionSymbolOneModule(OBLinkModel& model, const char* oldName, const char* newName,
                                     CMPosition module);
// The names of a dynamic object: every live global symbol of oldName takes the new
// name (with the rename mark), without messages.  False when none was renamed.
bool ob_renameDobj(OBSymbolList& list, const char* oldName, const char* newName);
