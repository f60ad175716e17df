// The option checks that need the loaded inputs: the link's machine and flags tell
// which processor family is linked, so options that the family cannot use are
// dropped or reduced, and a few options are switched on implicitly.
#include <new>
#include <initializer_list>
#include <cstdio>

#include "CD/cd_executor.h"
#include "CD/cd_access.h"
#include "CD/cd_optcmds.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_rules.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "OB/ob_link.h"
#include "OB/ob_sect_ul.h"
#include "CD/cd_table.h"

namespace {
// Reconciles the stored options with the model built from the inputs, reading the machine and
// flags in its ELF header. checkCommandsAfterLoad runs a fixed list of checks that share the
// command objects as their state, so a later check sees what an earlier one reset or switched on.
// Conflicts are mostly reported by number and settled by dropping the weaker option, and the run
// goes on; a check returns 0 only when it cannot continue. The entry symbol and symbol forbid
// checks are not in that list, and they need a model that already has its symbol list.
bool isVnq(const OBLinkModel& m) { return m.m_elfHeader.m_machine == EM_VNS && (m.m_elfHeader.m_flags & 0xF0) != 0; }
// An option the target cannot take: reported and set back to its default.
void resetUnsupported(CDCommand* command, bool unsupported, uint32_t number, const char* what = nullptr) {
    // An option that was not given is left alone without a message, so callers can pass their
    // target test unconditionally.
    if (!command->m_stored || !unsupported) return;
    CMMessage::instance().putMessage(number, command->getName(), what);
    command->initialize();
}
// The machines that take neither profile nor cachesize.
bool lacksProfiling(uint16_t m) { return m == 88 || m == 117 || m == 120 || m == 173; }
}  // namespace

// Returns 1 when all checks passed and 0 at the first one that fails; the checks after it are then
// not run.
int CDCommandExecutor::checkCommandsAfterLoad(OBLinkModel& model) {
    // The order matters. Profile and cachesize are tested against the machine before
    // restoreOptimize tests them against optimize, so a target without them gets the message about
    // the target first. The map check comes after restoreOptimize because it works on the optimize
    // items that are left.
    int (CDCommandExecutor::*const checks[])(OBLinkModel&) = {
        &CDCommandExecutor::checkCpuCommand,      &CDCommandExecutor::checkCompCommand,
        &CDCommandExecutor::checkSdebugCommand,   &CDCommandExecutor::checkProfileCommand,
        &CDCommandExecutor::checkCachesizeCommand, &CDCommandExecutor::restoreOptimize,
        &CDCommandExecutor::checkMapCommand,      &CDCommandExecutor::checkSbrCommand,
        &CDCommandExecutor::checkRtsFileCommand,  &CDCommandExecutor::checkPsCheckCommand,
        &CDCommandExecutor::checkUtlCommand,
    };
    for (auto check : checks)
        if ((this->*check)(model) == 0) return 0;
    return 1;
}

// The memory spaces of cpu against the machine of the inputs: every address must
// fit its address space, and the X and Y memories exist only on the DSP models.  A
// cpu option whose spaces are all ignored is dropped.
int CDCommandExecutor::checkCpuCommand(OBLinkModel& model) {
    CDCpuCommand* cpu = cd_cpuCommand();
    if (!cpu) {
        CMMessage::instance().internalError("0140", "cd_cmdln", __LINE__, "Illegal CDCpuCommand pointer  ",
                                            "checkCpuCommand");
        return 0;
    }
    if (!cpu->m_stored) return 1;
    CMMessage& msg = CMMessage::instance();
    const OBElfHeader& header = model.m_elfHeader;
    // Both the machine and an exact flags value of 2 are required; any further flag bit makes this
    // false.
    bool dsp = header.m_machine == EM_KX && header.m_flags == 2;
    uint32_t mask = 0xFFFFFFFFu;
    // The mask starts with all bits set, which would accept every address, and is passed on to be
    // narrowed to the target's address width. A failure here ends the whole series of checks.
    if (!ob_getFieldSize(header, mask)) return 0;
    // An address fits when it has no bit outside the mask. With a mask of 0xFFFFFF, 0xFFFFFF fits
    // and 0x1000000 does not.
    auto fits = [mask](uint32_t address) { return (address & ~mask) == 0; };
    uint32_t counted = 0, ignored = 0;
    for (CMPosition p = cpu->getTopSpace(); p;) {
        const CDCpuArea* a = cpu->getNextSpace(p);
        if (!a || a->m_kind >= CD_CPU_KINDS) continue;
        ++counted;
        // Kinds 0 to 4 and the fix kind are range checked on every target, kinds 5 to 8 only on a
        // DSP. Any other kind is counted but its addresses are not tested.
        bool checked = a->m_kind <= 4 || a->m_kind == CD_CPU_FIX || (a->m_kind <= 8 && dsp);
        if (a->m_kind >= 5 && a->m_kind <= 8 && !dsp) {
            CMString text = CMString(cpu->getName()) + "=" + cpu->m_kindNames[a->m_kind];
            msg.putMessage(1008, text.c_str(), "Kestrix(DSP)");
            ++ignored;
        } else if (checked && (!fits(a->start()) || !fits(a->end()))) {
            // A range that does not fit is only reported. The area stays in the option and does
            // not count as ignored.
            msg.putMessage(2100, CMString::format("0x%x-0x%x", a->start(), a->end()).c_str());
        }
    }
    // One usable area is enough to keep the option: with three areas of which two are ignored, 2
    // differs from 3 and cpu stays. When no area was counted, 0 equals 0 and the option is dropped
    // too.
    if (ignored == counted) {
        msg.putMessage(1000, cpu->getName());
        cpu->drop();
    }
    return 1;
}

// Settles compress against debug. An explicit compress needs debug information, either asked for
// or found in the inputs. Without an explicit compress, the absolute form with debug information
// switches it on.
int CDCommandExecutor::checkCompCommand(OBLinkModel& model) {
    CDGenericCommand* compress = cd_compressCommand();
    CDGenericCommand* debug = cd_debugCommand();
    CMMessage& msg = CMMessage::instance();
    uint8_t debugOn = debug->m_stored && !debug->m_negated ? 1 : (model.hasDebugInformation() ? 1 : 0);
    if (compress->m_stored) {
        // The direct conflict with a negated debug is tested first so that it gets message 1002
        // naming both options, and not 1300 about absent debug information.
        if (debug->m_stored && debug->m_negated) {
            msg.putMessage(1002, compress->getName(), debug->getName());
            compress->drop();
        } else if (!debugOn) {
            msg.putMessage(1300, compress->getName());
            compress->drop();
        }
    } else {
        CDFormCommand* form = cd_formCommand();
        if (debugOn && form->m_form == CD_FORM_ABSOLUTE) compress->markStored(0);
    }
    return 1;
}

// Works out the name of the separate debug file. Returns -1 only when there is no output file name
// to derive it from; an absent sdebug and one dropped because of the form both return 0, so 0 does
// not mean that m_debugInfoFile was set.
int CDCommandExecutor::setDebugInfoFile() {
    CDGenericCommand* sdebug = cd_sdebugCommand();
    if (!sdebug->m_stored) return 0;
    CDFormCommand* form = cd_formCommand();
    if (form->m_form != 0 && form->m_form != 1 && form->m_form != 8) {
        CMMessage::instance().putMessage(1000, sdebug->getName());
        sdebug->drop();
        return 0;
    }
    CDOutputCommand* output = cd_outputCommand();
    const char* first = output->getFirstFileName();
    if (!first) return -1;
    m_debugInfoFile = first;
    splitPathName(m_debugInfoFile, "dbg");
    return 0;
}

// Must run after the inputs are loaded, since without a debug option it is the inputs that decide
// whether there is debug information.
int CDCommandExecutor::checkSdebugCommand(OBLinkModel& model) {
    CDGenericCommand* sdebug = cd_sdebugCommand();
    CDGenericCommand* debug = cd_debugCommand();
    CMMessage& msg = CMMessage::instance();
    bool debugOn = (debug->m_stored && !debug->m_negated) || (!debug->m_stored && model.hasDebugInformation());
    int result = 1;
    if (sdebug->m_stored) {
        if (debug->m_stored && debug->m_negated) {
            msg.putMessage(1002, sdebug->getName(), debug->getName());
            sdebug->drop();
        } else if (!debugOn) {
            msg.putMessage(1300, sdebug->getName());
            sdebug->drop();
        } else if (setDebugInfoFile() < 0) {
            result = 0;
        }
    } else {
        CDOutputCommand* output = cd_outputCommand();
        CDFormCommand* form = cd_formCommand();
        // Several output files cause the debug information to go to a file of its own, but only
        // for forms 0 and 1 and without strip or extract. An explicit sdebug is also accepted with
        // form 8.
        if (debugOn && output->m_values.getCount() >= 2 && (form->m_form == 0 || form->m_form == 1) &&
            !getCommandByID(CD_CMD_STRIP)->m_stored && !getCommandByID(CD_CMD_EXTRACT)->m_stored) {
            sdebug->m_flag = 1;
            // sdebug has to be marked as stored before the call below, because setDebugInfoFile
            // returns at once for an option that is not stored.
            sdebug->markStored(0);
            if (setDebugInfoFile() < 0) result = 0;
        }
    }
    // Debug information that came only from the inputs is recorded as if debug had been given, so
    // later code can look at the option alone.
    if (debugOn) debug->markStored(debug->m_negated);
    return result;
}

int CDCommandExecutor::checkProfileCommand(OBLinkModel& model) {
    resetUnsupported(getCommandByID(CD_CMD_PROFILE), lacksProfiling(model.m_elfHeader.m_machine), 1000);
    return 1;
}

int CDCommandExecutor::checkCachesizeCommand(OBLinkModel& model) {
    resetUnsupported(getCommandByID(CD_CMD_CACHESIZE), lacksProfiling(model.m_elfHeader.m_machine), 1000);
    return 1;
}

// Reduces optimize to what the target supports, then removes the options that depend on it. The
// order follows the dependencies: optimize items first, then samesize and the same-code forbid,
// then profile, and cachesize last because it depends on profile.
int CDCommandExecutor::restoreOptimize(OBLinkModel& model) {
    CMMessage& msg = CMMessage::instance();
    CDOptimizeCommand* optimize = cd_optimizeCommand();
    CDCommand* cpu = getCommandByID(CD_CMD_CPU);
    uint16_t m = model.m_elfHeader.m_machine;
    if (optimize->m_stored && !optimize->m_negated) {
        // item index, whether a named item is kept (register on KX)
        struct Off { int m_index; bool m_keepNamed; };
        // Items are given by index. Elsewhere in this function and the ones below, 1 is
        // string_unify, 2 is symbol_delete and 6 is same_code.
        static const Off kx[] = {{4, false}, {3, false}, {5, true}};
        static const Off wz[] = {{4, false}, {3, false}, {1, false}, {5, false}};
        static const Off pq[] = {{4, false}, {3, false}, {1, false}, {5, false}, {6, false}, {7, false}};
        static const Off other[] = {{4, false}, {3, false}};
        const Off* list = nullptr;
        size_t count = 0;
        bool withCpuWarning = false;
        if (m == 42) { list = kx; count = 3; }
        else if (m == 173) { list = wz; count = 4; }
        else if (m == 117) { list = pq; count = 6; }
        else if (!cpu->m_stored) { list = other; count = 2; withCpuWarning = true; }
        for (size_t i = 0; i < count; ++i) {
            int index = list[i].m_index;
            if (!(optimize->m_items & CDOptimizeCommand::bits(index))) continue;
            // An item counts as named when its implicit flag is 0, meaning the user asked for it
            // and not a default set. Named items are removed with a message and implied ones
            // silently. On machine 42, item 5 is the exception: named it stays, implied it goes.
            bool named = optimize->implicitFlag(index) == 0;
            if (named && list[i].m_keepNamed) continue;
            if (named && !list[i].m_keepNamed) {
                CMString text = CMString::format("optimize=%s", CDOptimizeCommand::keyword(index));
                if (withCpuWarning) msg.putMessage(1001, text.c_str(), cpu->getName());
                else msg.putMessage(1000, text.c_str());
            }
            optimize->toggleItem(index, 1);
            // Removing an item can leave optimize itself no longer stored, and then there is
            // nothing left to reduce.
            if (!optimize->m_stored) break;
        }
    }
    // Three machines do not take these two options at all. Elsewhere they are kept only together
    // with a cpu option.
    for (uint32_t id : {CD_CMD_FUNCTION_FORBID, CD_CMD_VARIABLE_FORBID}) {
        CDCommand* forbid = getCommandByID(id);
        if (!forbid->m_stored) continue;
        if (m == 42 || m == 173 || m == 117) {
            msg.putMessage(1000, forbid->getName());
            forbid->initialize();
        } else if (!cpu->m_stored) {
            msg.putMessage(1001, forbid->getName(), cpu->getName());
            forbid->initialize();
        }
    }
    resetUnsupported(getCommandByID(CD_CMD_SAMECODE_FORBID), m == 117, 1000);
    // samesize: the size of common code for the same-code item, a hexadecimal number
    // from 8 to 7FFF; the PQ, PY and PT families unify no code.
    // The value of samesize was checked as it was stored.
    CDSameSizeCommand* sameSize = cd_samesizeCommand();
    if (sameSize && sameSize->m_stored && (m == 117 || m == 120 || m == 88)) {
        msg.putMessage(1000, sameSize->getName());
        sameSize->initialize();
    }
    // Both options only qualify the same_code item. Each is kept only if optimize is stored, not
    // negated and still has item 6; the message depends on which of these fails first. The test
    // must follow the reduction above, since that may have cleared the item.
    for (CDCommand* same : {static_cast<CDCommand*>(sameSize), getCommandByID(CD_CMD_SAMECODE_FORBID)}) {
        if (!same || !same->m_stored) continue;
        if (!optimize->m_stored) {
            msg.putMessage(1001, same->getName(), optimize->getName());
        } else if (optimize->m_negated) {
            msg.putMessage(1002, same->getName(), optimize->getName());
        } else if (!(optimize->m_items & CDOptimizeCommand::bits(6))) {
            msg.putMessage(1001, same->getName(), "optimize=same_code");
        } else {
            continue;
        }
        same->initialize();
    }
    // profile needs any optimize that is not negated; no particular item is required.
    CDCommand* profile = getCommandByID(CD_CMD_PROFILE);
    if (profile->m_stored) {
        if (!optimize->m_stored) {
            msg.putMessage(1001, profile->getName(), optimize->getName());
            profile->initialize();
        } else if (optimize->m_negated) {
            msg.putMessage(1002, profile->getName(), optimize->getName());
            profile->initialize();
        }
    }
    CDCachesizeCommand* cachesize = cd_cachesizeCommand();
    // This reads the state that the block above leaves behind, so a profile just reset takes
    // cachesize with it.
    if (cachesize->m_stored && !profile->m_stored) {
        // The geometry that profile implied goes with it without a word.
        if (!cachesize->m_implied) msg.putMessage(1001, cachesize->getName(), profile->getName());
        cachesize->initialize();
    }
    return 1;
}

// map is available on machines 42 and 173. There it wins over the string_unify item and over
// profile, which are both removed.
int CDCommandExecutor::checkMapCommand(OBLinkModel& model) {
    CMMessage& msg = CMMessage::instance();
    CDCommand* map = getCommandByID(CD_CMD_MAP);
    if (!map->m_stored) return 1;
    uint16_t m = model.m_elfHeader.m_machine;
    if (m != 42 && m != 173) {
        msg.putMessage(1000, map->getName());
        map->initialize();
    }
    CDOptimizeCommand* optimize = cd_optimizeCommand();
    if (optimize->m_stored && (optimize->m_items & CD_OPT_STRING_UNIFY)) {
        // Only an item the user gave is worth a warning; the default set loses it quietly.
        if (!optimize->m_byDefault) msg.putMessage(1002, "optimize=string_unify", getCommandByID(CD_CMD_MAP)->m_name);
        // Index 1 is the item behind CD_OPT_STRING_UNIFY; the other items stay on.
        optimize->toggleItem(1, 1);
    }
    CDCommand* profile = getCommandByID(CD_CMD_PROFILE);
    if (profile->m_stored) {
        msg.putMessage(1002, profile->getName(), getCommandByID(CD_CMD_MAP)->m_name);
        profile->initialize();
    }
    return 1;
}

// The sbr option belongs to VNQ targets. On such a target without the option, a default address is
// chosen from the flags; in all other cases m_sbrDefault is left as it was.
int CDCommandExecutor::checkSbrCommand(OBLinkModel& model) {
    CDCommand* sbr = getCommandByID(CD_CMD_SBR);
    bool vnq = isVnq(model);
    if (sbr->m_stored && !vnq) {
        CMMessage::instance().putMessage(1008, sbr->getName(), "VNQ");
        sbr->initialize();
    } else if (!sbr->m_stored && vnq) {
        // The upper four of the low eight flag bits decide whether the target is VNQ, the lower
        // four select the address. Flags of 0x12 give 0x10 for the first test and 2 here, so the
        // default is 0xFFFF00. Each value lies 256 bytes below a power of two, from 16 bits in the
        // default case to 32 bits for 8.
        switch (model.m_elfHeader.m_flags & 0xF) {
        case 1: m_sbrDefault = 0xFFF00; break;
        case 2: m_sbrDefault = 0xFFFF00; break;
        case 4: m_sbrDefault = 0xFFFFF00; break;
        case 8: m_sbrDefault = 0xFFFFFF00; break;
        default: m_sbrDefault = 0xFF00; break;
        }
    }
    return 1;
}

int CDCommandExecutor::checkRtsFileCommand(OBLinkModel& model) {
    resetUnsupported(getCommandByID(CD_CMD_RTS_FILE), model.m_elfHeader.m_machine != EM_KX, 1008, "Kestrix");
    return 1;
}

int CDCommandExecutor::checkPsCheckCommand(OBLinkModel& model) {
    resetUnsupported(getCommandByID(CD_CMD_PS_CHECK), model.m_elfHeader.m_machine != EM_KX, 1008, "Kestrix");
    return 1;
}

// utl is kept only on machines 117 and 120.
int CDCommandExecutor::checkUtlCommand(OBLinkModel& model) {
    uint16_t m = model.m_elfHeader.m_machine;
    resetUnsupported(getCommandByID(CD_CMD_UTL), m != 117 && m != 120, 1000);
    return 1;
}

// Returns 1 when the entry option gives a usable entry point. A result of 0 covers three cases: no
// symbol list, no entry option, and a symbol that the model does not have.
int CDCommandExecutor::checkEntrySymbol(OBLinkModel& model) {
    if (!model.hasSymbolList()) {
        CMMessage::instance().internalError("0161", "cd_cmdln", __LINE__, "Illegal pointer", "checkEntrySymbol");
        return 0;
    }
    CDEntryCommand* entry = cd_entryCommand();
    if (!entry->m_stored) return 0;
    // An entry of kind 1 is accepted without a symbol lookup.
    if (entry->m_kind == 1) return 1;
    return model.findSymbol(entry->m_symbol.c_str()) ? 1 : 0;
}

// Deleting unreferenced symbols needs an entry point to start from, so symbol_delete and symbol
// forbid are withdrawn when there is none. Returns 0 only when the symbol list is absent;
// withdrawing options still counts as success.
int CDCommandExecutor::restoreSymbolForbid(OBLinkModel& model) {
    if (!model.hasSymbolList()) {
        CMMessage::instance().internalError("0163", "cd_cmdln", __LINE__, "Illegal pointer", "restoreSymbolForbid");
        return 0;
    }
    CDOptimizeCommand* optimize = cd_optimizeCommand();
    CDCommand* symbolForbid = getCommandByID(CD_CMD_SYMBOL_FORBID);
    CDCommand* entry = getCommandByID(CD_CMD_ENTRY);
    // An entry option takes precedence: if its symbol is not found, an entry point symbol in the
    // model does not make up for it.
    bool usable = entry->m_stored ? checkEntrySymbol(model) == 1 : model.hasEntryPointSymbol();
    if (optimize->m_stored && !optimize->m_negated && (optimize->m_items & CD_OPT_SYMBOL_DELETE) &&
        model.m_elfHeader.m_entrySet == 0 && !usable) {
        // The warning advises giving an entry option, so it is left out when one was given but
        // could not be resolved. The item is removed in either case.
        if (!entry->m_stored && model.hasIopObjectFile())
            CMMessage::instance().putMessage(1001, "optimize=symbol_delete", entry->getName());
        optimize->toggleItem(2, 1);
    }
    // Unlike symbol_delete above, this option is reset even when the header has m_entrySet set.
    if (symbolForbid->m_stored && !usable) {
        if (!entry->m_stored && !model.hasEntryPointSymbol())
            CMMessage::instance().putMessage(1001, symbolForbid->getName(), entry->getName());
        symbolForbid->initialize();
    }
    // The dumps come last so that they show optimize after the changes made here.
    if (cd_checkItem("CD", 2)) {
        dumpDebugOptimizeStatus();
        dumpDebugOptimizeOrder();
    }
    return 1;
}
