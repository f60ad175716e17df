// in_main: the single entry of the link-time optimizer.  It resets the global
// state, decides from the options, the output's machine and the inputs whether
// it has anything to do, and then runs the set-up sequence in its fixed order:
// the section-sub records, the copies of the addresses before optimization, the
// relative-address window, the $iop information, the forbid marks and tables,
// the passes, and the way back to absolute addresses; the tear-down releases
// every record, the reader's function-call information lists first.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <sys/time.h>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_optcmds.h"
#include "CD/cd_table.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OT/iop/in_devtb_refinfo.h"
#include "OT/branch/cf_main.h"
#include "OT/cache/ca_main.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/register/rg_main.h"
#include "OT/samecode/cc_main.h"
#include "OT/iop/in_cainf_reginfo_wz.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/ot_pass_states.h"
#include "OT/setup/in_devtb.h"
#include "OT/iop/in_cainf_rts.h"
#include "OT/setup/in_offset_index.h"
#include "OT/setup/in_devtb_baseblk.h"
#include "OT/setup/in_devtb_branch.h"
#include "OT/setup/in_devtb_locallabel_vn.h"
#include "OT/setup/in_devtb_space.h"
#include "OT/register/in_devtb_regsave.h"
#include "OT/setup/in_pro.h"
#include "OT/iop/in_cainf_call2.h"
#include "OT/iop/in_sni.h"
#include "OT/codec/oc_chgob_nq.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/oc_serch.h"
#include "platform/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// The machines the optimizer tells apart; every other number is handled as KX.
bool isVnPtPqPy(uint16_t m) { return m == 46 || m == 47 || m == 48 || m == 88 || m == 117 || m == 120; }

void setupTrace(const OTPassContext& cx, const char* label) { in_traceStep(cx.globals, "in_main", label); }

#if defined(__GLIBC__)
// The steps behind the optimizer (the output's writers, the list's) run code
// the optimizer did not, and the host counts its pages as the link's: about
// 0.3 MB in a link of any size, as it is the same code.  The heap hands as
// many of its free pages back first, so that the link's height stays the
// optimizer's, not that and the code's: it is asked for stretches below its
// least threshold for a mapping of its own, which it takes from the room the
// records left (when it holds that much free), all of them before any goes
// back (or it would hand out the same one again), and their pages are handed
// back to the host.
void handBackRoomForTheSteps() {
    constexpr size_t kStretch = 64 * 1024;
    constexpr size_t kStretches = 8;
    // A link whose optimizer made few records leaves the heap less free room
    // than that: the stretches would then be carved from the heap's end,
    // growing it, and their first pages would count as the link's.
    if (mallinfo2().fordblks < kStretches * kStretch) return;
    void* taken[kStretches] = {};
    for (void*& stretch : taken)
        if ((stretch = std::malloc(kStretch))) Plat_ReleasePages(stretch, kStretch);
    for (void* stretch : taken) std::free(stretch);
}
#endif

// The tear-down, after the last set-up step: every record of the optimizer goes.
void tearDown(const OTPassContext& cx, uint16_t keep) {
    INOptGlobals& g = cx.globals;
    in_Free_Call_Information_Lists(cx.reader);
    // The save/restore records go with the other records (oc_frtbl), which
    // a listing keeps; the register pass's list is the set-up's own.
    in_Free_RegOut_List(cx.tables);
    in_Free_Stack_Section_List(cx);
    oc_freeAbsForbidList(cx.tables);
    in_Free_Unmatched_References(cx.tables);
    in_PRO_Free_CallPairs();
    // The list is written after the output, when the records are gone unless
    // its show option keeps them: the model keeps what the list reads of them.
    if (in_optionGiven(CD_CMD_LIST)) oc_keepListFields(cx);
    if (oc_frtbl(cx, keep)) in_Free_Reader_Lists(cx);
#if defined(__GLIBC__)
    // The optimizer's pools lay in the C library's heap, which keeps the
    // pages of what was freed inside it.  A map, written behind the optimizer,
    // asks for room those pages cannot give: they are handed back to the host
    // first.  Without a map the link ends soon and the walk of the heap would
    // cost more than it gives (a millisecond in a large link), but the steps
    // behind the optimizer still run code it did not, whose pages count as the
    // link's: a few of the free pages go back for them.
    if (in_optionGiven(CD_CMD_LIST) || g.m_mapFlag) malloc_trim(0);
    else handBackRoomForTheSteps();
#endif
    g.m_mapInformationFlag = 0;
    std::free(g.m_wzRegisters);
    g.m_wzRegisters = nullptr;
    delete cx.tables.m_nqCodec;
    cx.tables.m_nqCodec = nullptr;
    g.m_totals[INOptGlobals::IN] += oc_usedSize();
    oc_clearLookupCaches(cx.tables);
    in_Clear_SCT_SUB_OPT_p_Cache(cx.tables);
    if (cd_checkItem("OPT_SETUP", 120)) {
        static const char* const kNames[] = {"IN", "UR", "SR", "RG", "CC", "VA", "FA", "CA", "CF", "SF"};
        uint32_t sum = 0;
        for (int i = 0; i < INOptGlobals::TOTALS; ++i) {
            printf("    %s = Total Used Size = %#x\n", kNames[i], g.m_totals[i]);
            sum += g.m_totals[i];
        }
        printf("Optimize Total Used Size = %#x\n", sum);
    }
    oc_usedSize() = 0;
    for (uint32_t& t : g.m_totals) t = 0;
    setupTrace(cx, "END:1");
}
}  // namespace

OTPassContext ot_passContext(OCLinkTables& tables, INOptGlobals& globals, OTPassStates& passes, INReaderState& reader) {
    return {tables, globals, passes.cache, passes.registers, passes.sameCode, passes.sameCodeVN, passes.sameCodeWZ, passes.branch, reader,
            passes.sameCodeKX, passes.descriptions, passes.varAccess, passes.utility};
}

void in_Init_Opt_Globals(const OTPassContext& cx) {
    in_Free_Call_Information_Lists(cx.reader);
    in_PRO_Release();
    in_PRO_Free_CallPairs();
    cx.globals = INOptGlobals();
    oc_usedSize() = 0;
    oc_clearLookupCaches(cx.tables);
    in_Clear_SCT_SUB_OPT_p_Cache(cx.tables);
    in_resetReaderState(cx);
}

void in_main(const OTPassContext& cx, OBLinkModel& model, OBRelocationList* relocations) {
    INOptGlobals& g = cx.globals;
    in_Init_Opt_Globals(cx);

    // Developer items of the entry.
    g.m_trace = cd_checkItem("OPT_SETUP", 1002) ? 1 : 0;
    if (cd_checkItem("OPT_SETUP", 700)) {
        printf("===== Symbol List Dump Start! =====\n");
        ex_OBSymbolList_Dump(model.m_symbols);
        printf("===== Symbol List Dump End! =====\n");
    }

    // The codec check looks at the code as the inputs gave it, before any set-up.
    if (cd_checkItem("OPT_SETUP", 172)) ex_PseudoCode_AllDump(cx);

    // The options and the output's header.
    int form = cd_formCommand()->m_form;
    CDOptimizeCommand* optimize = cd_optimizeCommand();
    uint16_t bits = optimize && optimize->m_stored == 1 && !optimize->m_negated ? optimize->m_items : 0;
    bool stack = in_optionGiven(CD_CMD_STACK);
    bool profile = in_optionGiven(CD_CMD_PROFILE);
    bool rtsFile = in_optionGiven(CD_CMD_RTS_FILE);
    CDShowCommand* show = cd_showCommand();
    bool showReference = show && show->m_stored == 1 && (show->m_items & CDShowCommand::REFERENCE);
    bool listAndShow = in_optionGiven(CD_CMD_LIST) && show && show->m_stored == 1 && show->m_items != 0;
    g.m_machine = model.m_elfHeader.m_machine;
    g.m_elfFlags = model.m_elfHeader.m_flags;
    g.m_little = model.m_elfHeader.m_dataEncoding == 1 ? 1 : 0;
    g.m_mapFlag = in_optionGiven(CD_CMD_MAP) ? 1 : 0;
    g.m_mapInformationFlag = 0;
    if (form == CD_FORM_RELOCATE || form == CD_FORM_SECTREL) {
        setupTrace(cx, "END:4");
        return;
    }
    g.m_optimizeBits = bits;
    if (!in_getLinkTables(cx, &model, relocations)) {
        // Inputs without the information: the default item set asked for no
        // optimization, so only an optimize option the user gave is told.
        bool asked = bits != 0 && !optimize->m_byDefault;
        if (stack) CMMessage::instance().putMessage(1302);
        else if (asked) CMMessage::instance().putMessage(1301);
        if (!(profile && bits != 0)) {
            in_SBR_Check(cx, 0);
            setupTrace(cx, "END:3");
            return;
        }
    }
    bool needed = bits != 0 || showReference || stack || rtsFile || isVnPtPqPy(g.m_machine) || g.m_mapFlag;
    if (!needed && in_Cmplinf_Map_Exist_Control(cx) == 0) needed = true;
    if (!needed) {
        setupTrace(cx, "END:2");
        if (g.m_machine != EM_WZ) return;
    }
    g.m_wzRegisters = oc_maketbl(40, 0);
    if (!g.m_wzRegisters) {
        CMMessage::instance().putMessage(3320);
        return;
    }
    // The VNQ codec object serves every link of machine 48: whether its units
    // are VNS or VNQ is known only after their information is read, and the
    // readers already decode.
    if (g.m_machine == EM_VNS) {
        cx.tables.m_nqCodec = new (std::nothrow) OTOCChangeObjNQ(cx);
        if (!cx.tables.m_nqCodec) {
            CMMessage::instance().putMessage(3320);
            return;
        }
    }

    // The set-up sequence.  "Opt" steps run only with optimize bits.
    bool opt = bits != 0;
    OBSymbolList& symbols = model.m_symbols;
    setupTrace(cx, "Cmnd Check & Init");
    in_OBJFile_OBSec_OBSecSub_Process(cx, 3);
    setupTrace(cx, "Maked sct_sub_opt");
    // The addresses before optimization are copied before any becomes relative.
    in_Copy_Sym_Original_Address(cx, 2);
    in_Copy_Sym_Original_Address(cx, 1);
    setupTrace(cx, "Copy_Original_Sym_Address");
    in_Copy_Sec_Original_Address(cx);
    setupTrace(cx, "Copy_Original_Sec_Address");
    // Symbol values become relative while the section-sub offsets are still
    // absolute; the way back is the reverse.
    in_Change_Sym_Offset_Address(cx, 2, 0);
    in_Change_Sym_Offset_Address(cx, 1, 0);
    setupTrace(cx, "Changed Symbol Address1");
    in_Change_Sub_Offset_Address(cx, 0);
    setupTrace(cx, "Changed Sub Offset Address1");
    uint16_t absoluteValues = symbols.m_absoluteValues;
    symbols.m_absoluteValues = 0;
    if (opt) {
        in_Check_Forbid_Symbol(cx);
        setupTrace(cx, "Check Forbid Symbol");
        in_Set_Forbid_Information(cx);
        setupTrace(cx, "Set Forbid Information");
    }
    in_Setup_OBJFILE_POS_to_SYMOPT(cx, 2);
    in_Setup_OBJFILE_POS_to_SYMOPT(cx, 1);
    setupTrace(cx, "Setup OBF_Pos sym_opt");
    // The information is read once the symbol records exist, and before every
    // check that asks the CPU mode word.
    in_Cmplinf_Control(cx);
    in_RegInfo_Dumps(cx.reader);
    // What only the reader reads of each unit's information is done with now
    // (a link to a relocatable form, whose output carries the information
    // on, returned above).  A developer's run keeps it: the object file dumps
    // print each unit's information as it was read.
    if (!cd_anyItem()) in_Release_Reader_Blocks_All(model);
    setupTrace(cx, "Setup IOP");
    // Units whose information the reader left alone (no strings, no module
    // block) give the link no CPU family: when units carry information but
    // none gave one, the passes have nothing to work in, and the link goes
    // on as a link of inputs without the information.  (Inputs that carry
    // none at all run the passes that work without it, as the profile's.)
    bool carried = false;
    for (CMPosition p = model.m_objectFiles.m_files.getHeadPosition(); p && !carried; p = p->m_next)
        carried = !OBObjectFileList::at(p)->m_information.empty();
    if (opt && !g.m_cpuMode && carried) {
        if (!optimize->m_byDefault) CMMessage::instance().putMessage(1301);
        opt = false;
    }
    if (opt) {
        in_Define_Forbid(cx);
        setupTrace(cx, "DEFINE_FORBID");
    }
    in_Max_Space_Entry(cx);
    setupTrace(cx, "Max_Space Entry");
    in_Cmplinf_Inf_Check(cx);
    setupTrace(cx, "Cmplinf_Inf Check");
    in_SBR_Check(cx, 1);
    setupTrace(cx, "Cmplinf_Inf Check");
    if (opt) {
        in_PRO_All_Inpt_Control(cx, 1);
        setupTrace(cx, "Profile Check1");
    }
    in_SNI_Asm_Edit_Control(cx);
    setupTrace(cx, "SNI_Asm_Edit");
    if (opt) {
        in_Relocation_L_S(cx, 0);
        setupTrace(cx, "Relocation_L_S:1");
        in_Relocation_L_S(cx, 1);
        setupTrace(cx, "Relocation_L_S:2");
        in_PRO_All_Inpt_Control(cx, 2);
        setupTrace(cx, "Profile Check2");
        in_Absolute_Forbid(cx);
        setupTrace(cx, "ABSOLUTE_FORBID");
        in_FSYMBOL_Sec_Check(cx);
        setupTrace(cx, "FSYMBOL_Sec_Check");
        in_Jump_Entries_For_Pic_Sec_Check(cx);
        setupTrace(cx, "JUMP_ENTRIES_FOR_PIC_Sec_Check");
        in_SymOpt_Overlay(cx);
        setupTrace(cx, "SYMOPT_Overlay");
        in_Ctor_Dtor_Forbid(cx);
        setupTrace(cx, "ctor_dtor_forbid");
    }
    // The entry point is marked before reference counts, tables and blocks.
    in_Check_Entry_Point(cx, bits);
    setupTrace(cx, "Check_Entry_Point");
    in_Setup_Sym_Reference_Counts(cx);
    setupTrace(cx, "Setup_Sym_Ref_Count");
    if (opt) {
        in_Make_OFFINF_KX_Map_Bsr_Bra(cx);
        // The offset indexes served the readers and the records of the
        // branches' targets just made; no step from here on reads them but
        // the cache pass, and without it the base tables and the passes'
        // records take their room.
        if (!in_Passes_Read_Offset_Index(g)) in_Offset_Index_Free_All(cx.tables.m_model);
        in_Make_Basictbl_Control(cx);
        setupTrace(cx, "Make_Basictbl_Control");
    }
    in_RefInfo_to_DefInfo(cx);
    setupTrace(cx, "RefInfo_to_DefInfo");
    if (stack) in_Check_Ref_Stack_Sizes(cx.tables);
    if (cd_checkItem("OPT_SETUP", 837)) ex_OBSymbolList_Dump(symbols);
    if (opt) {
        in_Section_Forbid(cx);
        in_Check_SubOpt_Tiling(cx);
        in_Align_Forbid(cx);
        in_Forbid_Entry_Referrers(cx);
        in_Forbid_Vector_Sections(cx);
        if (g.m_cpuMode & 0x81F) in_LocalSym_Chain(cx);
        in_Check_Branch_Reach_Control(cx);
        in_Forbid_Asm_Blocks_PQ(cx);
        in_Opt_Control(cx, bits);
        in_Restore_Shared_Const_Addends(cx);
        setupTrace(cx, "Optimize_Control");
    }
    // The return points follow the passes while the offsets are still
    // relative; the link step writes the rts file from them after this entry.
    if (rtsFile) in_Rts_Offset_Update(cx.reader);
    in_Change_Sub_Offset_Address(cx, 1);
    setupTrace(cx, "Changed Sub Offset Address2");
    in_Change_Sym_Offset_Address(cx, 2, 1);
    in_Change_Sym_Offset_Address(cx, 1, 1);
    if (stack) in_SNI_Absolute_Call_Offsets(cx);
    setupTrace(cx, "Changed Symbol Address2");
    // The flag is given back as it was: a link to a relocatable form keeps its
    // values relative to their sections.
    symbols.m_absoluteValues = absoluteValues;
    setupTrace(cx, "Reset Abs flg2");
    in_Stack_Size_Check(cx);
    setupTrace(cx, "Stack_Size_Check");
    in_near8_near16_Check(cx);
    setupTrace(cx, "near8_near16_Check");
    if (stack) {
        in_SNI_All_Edit_Control(cx);
        setupTrace(cx, "SNI_All_Edit_Control");
        in_SNI_All_Outp_Control(cx);
        setupTrace(cx, "SNI_All_Output_Control");
        in_Free_Unmatched_References(cx.tables);
        in_Free_Ref_Stack_Sizes(cx.tables);
    }
    tearDown(cx, listAndShow ? 1 : 0);
}
