// The reader's services to the rest of the linker: the .utl file made of the
// units' utl blocks, the map-file name a unit was compiled against, the ROM/RAM
// pairs of initialized data, the reserved areas of the load pass, reference
// counts carried to definitions and the removal of a module.  They read the
// kept information images through the same checked view of an image (header,
// table and every block inside it; every string inside the string block) that
// the linker core's single-block readers use.
#include <cstdio>
#include <cstring>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "IO/io_o_mng.h"
#include "OB/ob_link.h"
#include "OB/ob_reserve.h"
#include "OB/ob_romramtbl.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_rename.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/in_cainf_service";
}  // namespace

// The view is emptied first, and its pointers lead into the unit's own m_information, so it holds
// only while that image is neither changed nor freed. A unit with no information gives false, just
// as a malformed image does; a caller that must tell the two apart has to test m_information
// itself. An image without a string block still gives true, with the string fields left as the
// reset made them.
bool in_viewIop(const OBObjectFile* unit, INIopView& view) {
    view = INIopView();
    if (!unit || unit->m_information.empty()) return false;
    view.m_start = unit->m_information.data();
    view.m_size = unit->m_information.size();
    if (!in_listIopBlocks(view.m_start, view.m_size, view.m_blocks)) return false;
    if (const INBlockEntry* s = view.first(IOP_STRING)) {
        view.m_strings = view.m_start + s->m_offset;
        view.m_stringSize = s->m_size;
    }
    return true;
}

void ot_InstallLinkCoreHooks() {
    // Value initialization leaves a hook that is not assigned below null instead of indeterminate.
    OBOptimizerHooks hooks{};
    hooks.listBlocks = in_listIopBlocks;
    hooks.viewUnit = in_viewIop;
    hooks.mapFileName = in_getMapFileName;
    hooks.initDataSections = in_setInitDataSection;
    hooks.loadPassReads = in_Load_Pass_Reads;
    hooks.reserveAreas = in_Set_Reserve_Area_Info;
    hooks.freeAllSymbols = oc_freeAllSymOpts;
    hooks.freeObjectFile = oc_freeObjOpt;
    hooks.freeSection = oc_freeSctOpt;
    hooks.freePieceChain = oc_freeSubOptChain;
    // A symbol that has no SYM_OPT is passed over; counting does not create a record.
    hooks.countReference = [](const OBSymbol* symbol) {
        if (SYM_OPT* o = oc_findSymOpt(symbol)) ++o->ref_cnt;
    };
    hooks.rename = in_Rename_IOP_Control;
    ob_installOptimizerHooks(hooks);
}

// The block begins with a four-byte string index, which the view turns into the name. A null unit
// is reported as an internal error, while a unit without information, without the block or with a
// block under four bytes quietly gives null. The name lies in the unit's image and lives no longer
// than it.
const char* in_getMapFileName(const OBObjectFile* unit) {
    if (!unit) {
        oc_internal("8003", kSource, __LINE__, "Parameter is null", "in_getMapFileName");
        return nullptr;
    }
    INIopView view;
    if (!in_viewIop(unit, view)) return nullptr;
    const INBlockEntry* map = view.first(IOP_MAP_INFORMATION);
    if (!map || map->m_size < 4) return nullptr;
    const uint8_t* cursor = view.at(*map);
    return view.stringAt(in_IOP_Get4(&cursor));
}

// Returns 0 both when the file is written and when there is nothing to write, and -1 on a failure.
// The blocks are joined in the order of the object file list, the first block of kind 0x12 from
// each unit.
int in_outputUtlFile(const OTPassContext& cx, const OBLinkModel& model) {
    uint16_t machine = cx.globals.m_machine;
    if ((machine != 117 && machine != 120) || !in_optionGiven(CD_CMD_UTL)) return 0;
    // Only a link that the optimizer sets up writes the file, and it leaves
    // the relocatable forms alone (in_main).
    const int form = cd_formCommand()->m_form;
    if (form == CD_FORM_RELOCATE || form == CD_FORM_SECTREL) return 0;
    const char* first = cd_outputCommand()->getFirstFileName();
    if (!first) return 0;
    // Collected first and written whole, so that a failing link leaves no part
    // of a file behind.
    std::vector<uint8_t> bytes;
    // Set by the presence of a block and not by its size, so it is this flag, not an empty byte
    // vector, that decides whether a file is made.
    bool any = false;
    for (CMPosition p = model.m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBObjectFile* unit = OBObjectFileList::at(p);
        if (!unit) {
            oc_internal("8107", kSource, __LINE__, "Illegal OBObjectFile Pointer is NULL!", "in_outputUtlFile");
            return -1;
        }
        // This test has to come before in_viewIop, which also answers false for a unit without
        // information; here that false ends the output with -1, and a unit with nothing to give
        // must merely be skipped.
        if (unit->m_information.empty()) continue;
        INIopView view;
        if (!in_viewIop(unit, view)) return -1;
        const INBlockEntry* utl = view.first(0x12);
        if (!utl) continue;
        any = true;
        try {
            bytes.insert(bytes.end(), view.at(*utl), view.at(*utl) + utl->m_size);
        } catch (const std::bad_alloc&) {
            CMMessage::instance().putMessage(3320);
            return -1;
        }
    }
    if (!any) return 0;
    CMString name = IOFile::ioMakeFileName(first, ".utl");
    return io_writeComplete(name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size())) ? 0 : -1;
}

// Here 1 is success and 0 is failure, unlike the neighbours that return 0 and -1. A unit whose
// image cannot be viewed is skipped, but a malformed pair block or a pair the table refuses ends
// the whole walk.
int in_setInitDataSection(OBLinkModel& model, OBRomRamTable& table) {
    for (CMPosition p = model.m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBObjectFile* unit = OBObjectFileList::at(p);
        INIopView view;
        if (!unit || !in_viewIop(unit, view)) continue;
        const INBlockEntry* pairs = view.first(IOP_INIT_DATA);
        if (!pairs) continue;
        auto malformed = [&]() {
            in_internal("8009", __LINE__, "IOP: Illegal initial section table Information : Format!", in_unitName(unit));
            return 0;
        };
        // A pair is two four-byte string indexes, ROM name first. Checking the size before the
        // loop keeps both reads inside the block: 24 bytes are three pairs, while 20 bytes are
        // refused before the first pair is taken.
        if (pairs->m_size % 8 != 0) return malformed();
        const uint8_t* cursor = view.at(*pairs);
        for (uint32_t r = 0; r < pairs->m_size; r += 8) {
            const char* romName = view.stringAt(in_IOP_Get4(&cursor));
            const char* ramName = view.stringAt(in_IOP_Get4(&cursor));
            if (!romName || !ramName) return malformed();
            CMPosition rom = model.m_sections.findListNoAster(romName);
            CMPosition ram = model.m_sections.findListNoAster(ramName);
            // A pair naming a section the link does not have asks for nothing.
            if (!rom || !ram) continue;
            if (!table.setIopRomRamSection(model, rom, ram, unit->m_module)) return 0;
        }
    }
    return 1;
}

// The offset and size come from the caller, so they are checked against the image again here.
// Records are handed on one by one, so those before a refused record have already been reserved
// when -1 is returned.
int in_Set_Reserve_Area_Info(const OBObjectFile* unit, uint32_t offset, uint32_t size, const uint8_t* strings) {
    (void)strings;
    INIopView view;
    if (!in_viewIop(unit, view)) return -1;
    // The offset is compared first so that the subtraction cannot go below zero. In an image of
    // 100 bytes, offset 96 and size 12 are refused because only 4 bytes remain. Adding offset and
    // size instead could wrap in 32 bits: 0xFFFFFFF4 plus 12 gives 0.
    if (size % 12 != 0 || offset > view.m_size || size > view.m_size - offset) {
        in_internal("8009", __LINE__, "IOP: Illegal Reserve Area Information : Format!", in_unitName(unit));
        return -1;
    }
    const uint8_t* cursor = view.m_start + offset;
    for (uint32_t r = 0; r < size; r += 12) {
        oc_poll();
        uint32_t address = in_IOP_Get4(&cursor);
        uint32_t length = in_IOP_Get4(&cursor);
        // The kind is a single byte; the cursor then steps over the whole four-byte field, which
        // completes the record's 12 bytes.
        uint32_t kind = cursor[0];
        cursor += 4;
        // Every record is handed over as it stands: a range of another kind
        // than 1, or an empty one, is information the link cannot use and an
        // internal error that ends it.
        if (!ob_reserveArea().setReserveArea(kind, address, length)) return -1;
    }
    return 0;
}

// The counts are added to the definition and stay in the reference as well, so a second call for
// the same pair would count them twice.
void in_Set_Ref_Counts(OBSymbol* reference, OBSymbol* definition) {
    if (!reference) {
        oc_internal("8001", kSource, __LINE__, "Reference OBSymbol Not Found!", "in_Set_Ref_Counts");
        return;
    }
    if (!definition) {
        oc_internal("8001", kSource, __LINE__, "Definition OBSymbol Not Found!", "in_Set_Ref_Counts");
        return;
    }
    if (cd_checkItem("OPT_SETUP", 2101)) {
        printf("*** ER-Symbol Dump Start! ***\n");
        ex_OBSymbolClass_Dump(reference);
        printf("*** ED-Symbol Dump Start! ***\n");
        ex_OBSymbolClass_Dump(definition);
    }
    SYM_OPT* er = oc_findSymOpt(reference);
    SYM_OPT* ed = oc_findSymOpt(definition);
    if (!er || !ed) return;
    // The general count is carried over before the kinds are compared, so it reaches the
    // definition even when the two records disagree on function or variable.
    ed->ref_cnt += er->ref_cnt;
    auto kindOf = [](const SYM_OPT* s) -> uint16_t {
        if (s->sym_opt_attr & SYM_FUNCTION) return SYM_FUNCTION;
        if (s->sym_opt_attr & SYM_VARIABLE) return SYM_VARIABLE;
        return 0;
    };
    uint16_t kind = kindOf(er);
    // persymp is untyped and points to a PFUNC_OPT or a PVARI_OPT according to the kind. Both
    // sides must be of one known kind and have their record before the casts below are valid.
    if (kind == 0 || kind != kindOf(ed) || !er->persymp || !ed->persymp) return;
    if (kind == SYM_FUNCTION) {
        static_cast<PFUNC_OPT*>(ed->persymp)->call_cnt += static_cast<const PFUNC_OPT*>(er->persymp)->call_cnt;
    } else {
        auto* to = static_cast<PVARI_OPT*>(ed->persymp);
        const auto* from = static_cast<const PVARI_OPT*>(er->persymp);
        to->abs8_cnt += from->abs8_cnt;
        to->sabs_cnt += from->sabs_cnt;
    }
}

// The symbols' records go first, since they are reached through the symbols, then the symbols, and
// the module last, because the symbols are picked out by its position.
void in_Remove_Module(const OTPassContext& cx, CMPosition module) {
    OBLinkModel* model = cx.tables.m_model;
    if (!module || !model) {
        oc_internal("8879", kSource, __LINE__, "Position is NULL", "SYM_NEXT");
        return;
    }
    for (CMPosition p = model->m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSymbol* s = OBSymbolList::at(p);
        if (s->m_module != module) continue;
        if (SYM_OPT* record = oc_findSymOpt(s)) {
            oc_freeSymOptRecord(record);
            // The field beside the symbol is cleared at once, so that a later lookup cannot reach
            // the freed record.
            oc_symOptOf(s) = nullptr;
        }
    }
    model->m_symbols.removeModuleSymbols(module);
    model->m_modules.remove(module);
}

// Bits 0x2000, 0x0800 and 0x0400 are cleared and rebuilt. The result's 0x0400 comes from the
// incoming 0x0800, and an incoming 0x0400 is dropped: 0x0C01 becomes 0x0401, and 0x0401 becomes
// 0x0001.
uint16_t in_Sym_Call_Attr(uint16_t attribute, CMPosition symbolPos) {
    uint16_t a = static_cast<uint16_t>(attribute & ~0x2C00u);
    if (attribute & 0x0800) a |= 0x0400;
    const OBSymbol* s = symbolPos ? OBSymbolList::at(symbolPos) : nullptr;
    // 0x2000 survives only for a symbol of type 0 to 2 with section index 0, link status 0 and no
    // link to another symbol.
    if (s && (attribute & 0x2000) && s->m_sectionIndex == 0 && s->type() <= 2 && s->m_linkStatus == 0 &&
        !s->m_link.get())
        a |= 0x2000;
    return a;
}

uint16_t in_Has_Stack_Info(const OBObjectFile* unit) {
    const MDL_OPT* m = unit ? oc_getMdlOpt(unit) : nullptr;
    // The module record answers without a look at the image; the block kinds are searched only
    // when OBJ_C is not set.
    if (m && (m->mdl_inf & OBJ_C)) return 1;
    INIopView view;
    if (!unit || !in_viewIop(unit, view)) return 0;
    for (const INBlockEntry& b : view.m_blocks)
        if (b.m_kind == 0x50 || b.m_kind == 0x53 || b.m_kind == 0x55) return 1;
    return 0;
}

// Puts one message for each module, dummies aside, whose files lack the needed information: 101
// with the stack option, 100 otherwise. A module none of whose files has an MDL_OPT gets the
// message too.
void in_Cmplinf_Inf_Check(const OTPassContext& cx) {
    const INOptGlobals& g = cx.globals;
    const bool stack = in_optionGiven(CD_CMD_STACK);
    if (!stack && g.m_optimizeBits == 0) return;
    OBLinkModel* model = cx.tables.m_model;
    for (CMPosition m = model->m_modules.m_modules.getHeadPosition(); m; m = m->m_next) {
        oc_poll();
        const OBModule* module = OBModuleList::at(m);
        if (!module || module->m_dummy) continue;
        bool seen = false, passes = false;
        for (CMPosition f = model->m_objectFiles.m_files.getHeadPosition(); f && !passes; f = f->m_next) {
            oc_poll();
            const OBObjectFile* file = OBF_AT(f);
            if (file->m_module != m) continue;
            const MDL_OPT* r = oc_getMdlOpt(file);
            if (!r) continue;
            if (stack) {
                // With the stack option one file that has the information is enough for the
                // module; the loop condition ends the search as soon as passes is set.
                passes = in_Has_Stack_Info(file) == 1;
                continue;
            }
            // Without the stack option the first file with a record decides alone, and the walk
            // stops at the second one.
            if (seen) break;
            seen = true;
            passes = file->m_optimizeKind == OB_GOPTIMIZE ? (r->mdl_inf & MDL_IOPINC) != 0 : (r->mdl_inf & OBJ_C) != 0;
        }
        if (!passes) CMMessage::instance().putMessage(stack ? 101 : 100, module->m_name.c_str());
    }
}
