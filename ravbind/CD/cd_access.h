// One typed accessor per command.  cd_createCommand makes each of the 64 command
// objects of its own class, by ID; code that needs a command's own members reaches
// it through the accessor named after it, which knows that class, instead of casting
// what getCommandByID returns (a cast to the wrong class compiles and misbehaves).
// The table below is the one place that pairs an ID with its class; the unit test
// checks it against the objects the command tree holds.
#pragma once

#include "CD/cd_table.h"

// Gives code outside the command tree a typed way to reach a single command. The classes are only
// forward declared, so a caller that touches a command's members must also include the header
// defining its class. One macro table drives everything: expanded here it yields the accessor
// declarations, and expanded in cd_access.cpp it yields bodies that fetch the object by ID and
// downcast it. A new command therefore needs a table row and, if its class is new, a forward
// declaration here and an include there.
class CDCommand;
class CDInputCommand;
class CDLibraryCommand;
class CDBinaryCommand;
class CDRenameCommand;
class CDDeleteCommand;
class CDDefineCommand;
// Serves three IDs: debug, sdebug and compress. The class alone does not tell which option an
// object stands for, so code must pick the accessor by option; a mixed-up accessor among these
// three still compiles and yields a valid object of the right type.
class CDGenericCommand;
class CDExtractCommand;
// Shared by hide, stack, rts_file and utl, which are separate objects under separate IDs. A member
// added here appears in all four.
class CDSwitchCommand;
class CDStartCommand;
class CDRomCommand;
class CDEntryCommand;
// The after-load check walks this command's areas with getTopSpace and getNextSpace, and needs the
// typed accessor for that; checks that only ask whether cpu was given go through the base class.
class CDCpuCommand;
class CDMessageCommand;
class CDChangeMessageCommand;
class CDMsgUnusedCommand;
class CDStripCommand;
// Holds a list of values, not a single name. The after-load checks turn on separate debug output
// when there are two or more, and derive the debug file's name from the first.
class CDOutputCommand;
// The after-load checks read m_form without asking m_stored, so it has to hold a meaningful form
// even when the option was not given.
class CDFormCommand;
// One option carries a set of items. Testing an item takes both m_stored and its bit in m_items,
// and m_negated tells the negated option apart.
class CDOptimizeCommand;
class CDAbsoluteForbidCommand;
class CDFunctionForbidCommand;
// Carries m_implied besides the usual state, which separates a geometry brought in by profile from
// one the user gave; the first is withdrawn without a message.
class CDCachesizeCommand;
class CDListCommand;
class CDSymlistCommand;
class CDExportCommand;
class CDImportCommand;
class CDSubcommandCommand;
class CDLogoCommand;
class CDFsymbolCommand;
// Both end and exit are objects of this class, told apart by their IDs.
class CDEndCommand;
class CDInvestigateCommand;
class CDNoprelinkCommand;
class CDMapCommand;
class CDMemoryCommand;
class CDDataStuffCommand;
class CDByteCountCommand;
class CDVectCommand;
class CDVectnCommand;
class CDTotalSizeCommand;
class CDCrcCommand;
class CDContiguousSectionCommand;
class CDPaddingCommand;
class CDJumpEntriesForPicCommand;
class CDAlignedSectionCommand;
class CDReplaceCommand;
class CDRecordCommand;
class CDS9Command;
// Shared by the symbol, variable and same-code forbid options. The function, section and absolute
// forbid options have classes of their own, so a cast that suits one forbid option does not suit
// them all.
class CDSymbolListForbidCommand;
class CDSectionForbidCommand;
class CDSameSizeCommand;
class CDProfileCommand;
class CDShowCommand;
class CDSpaceCommand;
class CDSbrCommand;
class CDPsCheckCommand;

// X(accessor, ID, class): every command, in ID order.
#define CD_COMMAND_CLASSES(X)                                              \
    X(cd_inputCommand, CD_CMD_INPUT, CDInputCommand)                       \
    X(cd_libraryCommand, CD_CMD_LIBRARY, CDLibraryCommand)                 \
    X(cd_binaryCommand, CD_CMD_BINARY, CDBinaryCommand)                    \
    X(cd_renameCommand, CD_CMD_RENAME, CDRenameCommand)                    \
    X(cd_deleteCommand, CD_CMD_DELETE, CDDeleteCommand)                    \
    X(cd_defineCommand, CD_CMD_DEFINE, CDDefineCommand)                    \
    X(cd_replaceCommand, CD_CMD_REPLACE, CDReplaceCommand)                 \
    X(cd_extractCommand, CD_CMD_EXTRACT, CDExtractCommand)                 \
    X(cd_hideCommand, CD_CMD_HIDE, CDSwitchCommand)                        \
    X(cd_startCommand, CD_CMD_START, CDStartCommand)                       \
    X(cd_romCommand, CD_CMD_ROM, CDRomCommand)                             \
    X(cd_entryCommand, CD_CMD_ENTRY, CDEntryCommand)                       \
    X(cd_cpuCommand, CD_CMD_CPU, CDCpuCommand)                             \
    X(cd_messageCommand, CD_CMD_MESSAGE, CDMessageCommand)                 \
    X(cd_changeMessageCommand, CD_CMD_CHANGE_MESSAGE, CDChangeMessageCommand) \
    X(cd_msgUnusedCommand, CD_CMD_MSG_UNUSED, CDMsgUnusedCommand)          \
    X(cd_debugCommand, CD_CMD_DEBUG, CDGenericCommand)                     \
    X(cd_sdebugCommand, CD_CMD_SDEBUG, CDGenericCommand)                   \
    X(cd_stripCommand, CD_CMD_STRIP, CDStripCommand)                       \
    X(cd_compressCommand, CD_CMD_COMPRESS, CDGenericCommand)               \
    X(cd_outputCommand, CD_CMD_OUTPUT, CDOutputCommand)                    \
    X(cd_formCommand, CD_CMD_FORM, CDFormCommand)                          \
    X(cd_recordCommand, CD_CMD_RECORD, CDRecordCommand)                   \
    X(cd_s9Command, CD_CMD_S9, CDS9Command)                           \
    X(cd_optimizeCommand, CD_CMD_OPTIMIZE, CDOptimizeCommand)              \
    X(cd_absoluteForbidCommand, CD_CMD_ABSOLUTE_FORBID, CDAbsoluteForbidCommand) \
    X(cd_symbolForbidCommand, CD_CMD_SYMBOL_FORBID, CDSymbolListForbidCommand)      \
    X(cd_variableForbidCommand, CD_CMD_VARIABLE_FORBID, CDSymbolListForbidCommand)  \
    X(cd_functionForbidCommand, CD_CMD_FUNCTION_FORBID, CDFunctionForbidCommand) \
    X(cd_samecodeForbidCommand, CD_CMD_SAMECODE_FORBID, CDSymbolListForbidCommand)  \
    X(cd_sectionForbidCommand, CD_CMD_SECTION_FORBID, CDSectionForbidCommand)    \
    X(cd_samesizeCommand, CD_CMD_SAMESIZE, CDSameSizeCommand)               \
    X(cd_profileCommand, CD_CMD_PROFILE, CDProfileCommand)                 \
    X(cd_cachesizeCommand, CD_CMD_CACHESIZE, CDCachesizeCommand)           \
    X(cd_listCommand, CD_CMD_LIST, CDListCommand)                          \
    X(cd_showCommand, CD_CMD_SHOW, CDShowCommand)                       \
    X(cd_symlistCommand, CD_CMD_SYMLIST, CDSymlistCommand)                 \
    X(cd_exportCommand, CD_CMD_EXPORT, CDExportCommand)                    \
    X(cd_importCommand, CD_CMD_IMPORT, CDImportCommand)                    \
    X(cd_subcommandCommand, CD_CMD_SUBCOMMAND, CDSubcommandCommand)        \
    X(cd_logoCommand, CD_CMD_LOGO, CDLogoCommand)                          \
    X(cd_fsymbolCommand, CD_CMD_FSYMBOL, CDFsymbolCommand)                 \
    X(cd_stackCommand, CD_CMD_STACK, CDSwitchCommand)                      \
    X(cd_endCommand, CD_CMD_END, CDEndCommand)                             \
    X(cd_exitCommand, CD_CMD_EXIT, CDEndCommand)                           \
    X(cd_investigateCommand, CD_CMD_INVESTIGATE, CDInvestigateCommand)     \
    X(cd_noprelinkCommand, CD_CMD_NOPRELINK, CDNoprelinkCommand)           \
    X(cd_mapCommand, CD_CMD_MAP, CDMapCommand)                             \
    X(cd_memoryCommand, CD_CMD_MEMORY, CDMemoryCommand)                    \
    X(cd_spaceCommand, CD_CMD_SPACE, CDSpaceCommand)                     \
    X(cd_sbrCommand, CD_CMD_SBR, CDSbrCommand)                         \
    X(cd_dataStuffCommand, CD_CMD_DATA_STUFF, CDDataStuffCommand)          \
    X(cd_rtsFileCommand, CD_CMD_RTS_FILE, CDSwitchCommand)                 \
    X(cd_psCheckCommand, CD_CMD_PS_CHECK, CDPsCheckCommand)                \
    X(cd_byteCountCommand, CD_CMD_BYTE_COUNT, CDByteCountCommand)          \
    X(cd_vectCommand, CD_CMD_VECT, CDVectCommand)                          \
    X(cd_vectnCommand, CD_CMD_VECTN, CDVectnCommand)                       \
    X(cd_totalSizeCommand, CD_CMD_TOTAL_SIZE, CDTotalSizeCommand)          \
    X(cd_utlCommand, CD_CMD_UTL, CDSwitchCommand)                          \
    X(cd_crcCommand, CD_CMD_CRC, CDCrcCommand)                             \
    X(cd_contiguousSectionCommand, CD_CMD_CONTIGUOUS_SECTION, CDContiguousSectionCommand) \
    X(cd_paddingCommand, CD_CMD_PADDING, CDPaddingCommand)                 \
    X(cd_jumpEntriesForPicCommand, CD_CMD_JUMP_ENTRIES_FOR_PIC, CDJumpEntriesForPicCommand) \
    X(cd_alignedSectionCommand, CD_CMD_ALIGNED_SECTION, CDAlignedSectionCommand)

// Each accessor gives the command of the run's executor (an internal error and
// null when no executor exists, as getCommandByID).
#define CD_DECLARE_ACCESSOR(accessor, id, type) type* accessor();
// Expands to one declaration per row; the hide row, for example, becomes CDSwitchCommand*
// cd_hideCommand();. The id argument is unused in this expansion and matters only in the
// definitions. A pointer to an incomplete class is enough to declare an accessor, but the
// static_cast from CDCommand needs the full class, which is why the bodies are not inline here.
CD_COMMAND_CLASSES(CD_DECLARE_ACCESSOR)
#undef CD_DECLARE_ACCESSOR
