// The typed accessors of the commands (see cd_access.h).  The cast here is the
// only one: cd_createCommand makes the object of ID id of exactly the class the
// table pairs with id.
#include "CD/cd_access.h"

#include "CD/cd_binary.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_export.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_optcmds.h"
#include "CD/cd_rename.h"
#include "CD/cd_start.h"
#include "CD/cd_strip.h"

#define CD_DEFINE_ACCESSOR(accessor, id, type) \
    type* accessor() { return static_cast<type*>(getCommandByID(id)); }
CD_COMMAND_CLASSES(CD_DEFINE_ACCESSOR)
#undef CD_DEFINE_ACCESSOR
