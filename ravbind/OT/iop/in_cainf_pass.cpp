// The information pass: once per link, after symbol resolution, every unit's
// image is checked and its blocks are read in the order that the unit's
// information level, its language and the CPU family fix.  The first unit
// gives the link's CPU kind and every later unit is checked against it.  A
// unit whose image cannot be read (its string block is missing, its module
// block is short, its level forbids it) has all its pieces forbidden, so that
// no pass touches code it knows nothing of.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_access.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/iop/in_cainf_register.h"
#include "OT/iop/in_cainf_regsave.h"
#include "OT/iop/in_cainf_rts.h"
#include "OT/iop/in_cainf_forbid.h"
#include "OT/iop/in_cainf_call2.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/iop/in_cainf_layout.h"
#include "OT/iop/in_cainf_literal.h"
#include "OT/iop/in_cainf_picpid.h"
#include "OT/iop/in_cainf_regassign.h"
#include "OT/iop/in_cainf_regpair.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/in_cainf_wz.h"
#include "OT/iop/in_sni.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/in_cainf";

// Two pieces of one object file in sections of the same name.
bool duplicateSections(const OBLinkModel& model) {
    for (CMPosition f = model.m_objectFiles.m_files.getHeadPosition(); f; f = f->m_next) {
        oc_poll();
        const OBObjectFile* file = OBObjectFileList::at(f);
        for (CMPosition a = file->m_records.getHeadPosition(); a; a = a->m_next) {
            const OBSectionSub* pa = OBSectionSubList::at(static_cast<const OBObjectSectionSub*>(a->m_data)->m_piece);
            for (CMPosition b = a->m_next; b; b = b->m_next) {
                const OBSectionSub* pb =
                    OBSectionSubList::at(static_cast<const OBObjectSectionSub*>(b->m_data)->m_piece);
                if (pa && pb && pa->m_owner && pb->m_owner && pa->m_owner != pb->m_owner) {
                    const char* na = model.m_sectionNames.getStringPtr(pa->m_owner->m_name);
                    const char* nb = model.m_sectionNames.getStringPtr(pb->m_owner->m_name);
                    if (na && nb && std::strcmp(na, nb) == 0) return true;
                }
            }
        }
    }
    return false;
}

// The CPU kind of the first unit, from its CPU code and the output's machine.
uint32_t firstCpuKind(uint16_t machine, uint8_t c) {
    switch (machine) {
    case 46: return c == 6 || c == 7 ? 0x2 : 0;
    case 47: return c == 8 ? 0x4 : c == 9 ? 0x104 : 0;
    case 48: {
        static const uint32_t kVns[] = {0x8, 0x108, 0x10, 0x110}, kVnq[] = {0x800, 0xA00, 0x900, 0xC00};
        if (c >= 10 && c <= 13) return kVns[c - 10];
        if (c >= 14 && c <= 17) return kVnq[c - 14];
        return 0;
    }
    case 88: return c == 0x17 ? 0x4000 : 0;
    case 117: return c >= 0x1C && c <= 0x1E ? 0x1000 : 0;
    case 120: return c >= 0x18 && c <= 0x1B ? 0x2000 : 0;
    case 173: return c >= 0x1F && c <= 0x22 ? 0x8000 : c >= 0x23 && c <= 0x26 ? 0x10000 : 0;
    default:
        if ((c >= 1 && c <= 4) || (c >= 0x12 && c <= 0x16)) return 0x120;
        return c == 5 ? 0x140 : 0;
    }
}

// A later unit's CPU code merged into the link's kind; false on a conflict.
bool mergeCpuKind(uint32_t& m, uint8_t c) {
    const uint32_t kAdvanced = 0x100, kMiddle = 0x200, kMaximum = 0x400;
    if ((c >= 1 && c <= 4) || (c >= 0x12 && c <= 0x16)) {
        if (!(m & 0x60)) return false;
        m |= 0x120;
    } else if (c == 5) {
        if (!(m & 0x60)) return false;
        m |= 0x140;
    } else if (c == 6 || c == 7) {
        return (m & 0x2) != 0;
    } else if (c == 8 || c == 9) {
        if (!(m & 0x104)) return false;
        m |= 0x4;
        if (c == 9) m |= kAdvanced;
    } else if (c >= 10 && c <= 13) {
        if (m & 0x800) {
            if (m & kMiddle) m &= 0xA00;
            else if (m & kAdvanced) m &= 0x900;
            else if (m & kMaximum) m &= 0xC00;
            else m = (c == 11 || c == 13) ? 0xA00 : 0x800;
        } else if (m & 0x118) {
            if (c == 11 || c == 13) m |= kAdvanced;
            m = (m & ~0x10u) | 0x8;
        } else {
            return false;
        }
    } else if (c >= 14 && c <= 17) {
        if (m & 0x18) {
            bool advanced = m & kAdvanced;
            m = c == 14 ? (advanced ? 0xA00 : 0x800) : c == 15 ? 0xA00 : c == 16 ? 0x900 : 0xC00;
        } else if (m & 0x800) {
            if (!(m & 0x700)) m |= c == 15 ? kMiddle : c == 16 ? kAdvanced : c == 17 ? kMaximum : 0;
            if ((m & kMiddle) && c == 17) m = (m & ~kMiddle) | kMaximum;
            if ((m & kAdvanced) && c == 15) m = (m & ~kAdvanced) | kMiddle;
            else if ((m & kAdvanced) && c == 17) m = (m & ~kAdvanced) | kMaximum;
        } else {
            return false;
        }
    } else if (c == 0x17) {
        return m == 0x4000;
    } else if (c >= 0x18 && c <= 0x1B) {
        return m == 0x2000;
    } else if (c >= 0x1C && c <= 0x1E) {
        return m == 0x1000;
    } else if (c >= 0x1F && c <= 0x26) {
        return m == 0x8000 || m == 0x10000;
    }
    return true;
}

void checkCpuKind(const OTPassContext& cx, OBObjectFile* unit) {
    INReaderState& st = cx.reader;
    INOptGlobals& g = cx.globals;
    CMString text;
    if (!st.m_firstUnitDone) {
        st.m_cpuKind = firstCpuKind(g.m_machine, unit->m_cpuKind);
        if (!st.m_cpuKind) {
            text = CMString("Illgal CPU kind in ELF_HEADER<->Object-File conflict!(IOP) : ") + in_unitName(unit);
            in_internal(cx.reader, "8004", __LINE__, text.c_str(), in_unitName(unit));
            return;
        }
        uint8_t order = cx.tables.m_model->m_elfHeader.m_dataEncoding;
        if (order == 1) st.m_byteOrder = 1;
        else if (order == 2) st.m_byteOrder = 0;
        st.m_firstUnitDone = 1;
    } else if (!mergeCpuKind(st.m_cpuKind, unit->m_cpuKind)) {
        text = CMString("Illgal CPU kind in Object-File conflict!(IOP) : ") + in_unitName(unit);
        in_internal(cx.reader, "8004", __LINE__, text.c_str(), in_unitName(unit));
        return;
    }
    g.m_cpuMode = st.m_cpuKind;
    // The codec's family paths read the same word and the byte order.
    cx.tables.m_cpumod = st.m_cpuKind;
    cx.tables.m_cpulittle = st.m_byteOrder;
    if (cd_checkItem("OPT_SETUP", 2101)) in_Dump_CPU_Kind(st.m_cpuKind);
}

// Takes back what the reader built for a module whose symbols contradict
// another module's: its variables leave the stack-information list, its
// symbols' records are emptied, and its units are read no further and keep
// their pieces away from every pass.  The node where the pass goes on: the
// first of another module.
CMPosition undoModule(const OCLinkTables& tables, INReaderState& reader, CMPosition first, CMPosition module, SNI_VAR* varTail,
                      SNI_OWN* ownTail, REGSAVE_INF* regTail) {
    in_Cut_SNI_VAR_List(reader, varTail);
    in_Cut_SNI_OWN_List(reader, ownTail);
    in_Cut_RegSave_List(reader, regTail);
    const OBModule* m = OBModuleList::at(module);
    if (!m) {
        oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
        return nullptr;
    }
    for (CMPosition p = m->m_firstSymbol; p; p = p->m_next) {
        oc_poll();
        const OBSymbol* s = OBSymbolList::at(p);
        if (!s || s->m_module.get() != module) break;
        if (SYM_OPT* r = oc_findSymOpt(s)) {
            // The addresses before optimization came from the link, not
            // from the module's information: they stay.
            uint32_t orgaddr = r->orgaddr, orgsize = r->orgsize;
            if ((r->sym_opt_attr & (SYM_FUNCTION | SYM_VARIABLE)) == SYM_FUNCTION)
                in_Free_Function_Records(static_cast<PFUNC_OPT*>(r->persymp));
            oc_freePerSymRecord(r->persymp);
            *r = SYM_OPT();
            r->orgaddr = orgaddr;
            r->orgsize = orgsize;
            r->sym_opt_rgpar_seen |= SYM_MODULE_UNDONE;
        }
    }
    CMPosition node = first;
    for (; node; node = node->m_next) {
        oc_poll();
        OBObjectFile* unit = OBF_AT(node);
        if (unit->m_module != module) break;
        unit->m_optimizeKind = OB_NO_GOPTIMIZE;
        in_Rts_Forget_Unit(reader, node);
        for (CMPosition r = unit->m_records.getHeadPosition(); r; r = r->m_next) {
            oc_poll();
            const auto* piece = static_cast<const OBObjectSectionSub*>(r->m_data);
            for (SCT_SUB_OPT* sub = oc_subOptHead(OBSectionSubList::at(piece->m_piece)); sub;
                 sub = sub->sub_opt_nexttblp) {
                if (sub->sub_opt_obobsub_posp != r) continue;
                oc_freeOffinf(sub, &tables);
                sub->sub_opt_inf |= SUBINF_FORBID;
            }
        }
    }
    // The readers' hints may point into the chains freed above.
    in_clearCurrentFunction(reader);
    return node;
}
}  // namespace

void in_Clear_Block_Table(INReaderState& st) {
    for (INBlockLocation& b : st.m_blocks) b = INBlockLocation();
    st.m_version = st.m_language = 0;
    st.m_entrySize = 0;
    st.m_tableOffset = st.m_entryCount = 0;
    st.m_strings = nullptr;
    st.m_stringSize = 0;
}

void in_dumpBlock(const char* reader, const uint8_t* start, INBlockLocation block, uint32_t ownItem) {
    if (!cd_checkItem("OPT_SETUP", 2101) && !(ownItem && cd_checkItem("OPT_SETUP", ownItem))) return;
    printf("%s():IOP Dump\n", reader);
    printf("IOP:Information_Offset = %#x Information_Size = %#x\n", block.m_offset, block.m_size);
    ex_HexDump(start + block.m_offset, block.m_size);
}

void in_resetReaderState(const OTPassContext& cx) {
    // The lists the record holds are freed before it is made anew.
    in_Free_RegSave_List(cx.reader);
    in_Free_Module_SymHash(cx.reader);
    in_Free_Stack_Section_List(cx);
    in_Free_Global_Registers(cx.reader);
    in_Rts_Free(cx.reader);
    in_Free_SNI_VAR_List(cx.reader);
    in_Free_SNI_Names(cx.reader);
    in_Free_SNI_OWN_List(cx.reader);
    oc_PQ_Free_Lists(cx.reader);
    cx.reader = INReaderState();
    in_damageReason() = "";
}

void in_Free_Reader_Lists(const OTPassContext& cx) {
    in_Free_SNI_VAR_List(cx.reader);
    in_Free_SNI_OWN_List(cx.reader);
    oc_PQ_Free_Lists(cx.reader);
    in_Free_SNI_Names(cx.reader);
    in_SNI_Free_RefChains(cx.tables);
    in_Free_Global_Registers(cx.reader);
    in_Free_RegSave_List(cx.reader);
}

int in_Cmplinfv3_ObjectDev(const OTPassContext& cx, CMPosition position, OBObjectFile* unit, const char* name,
                           const uint8_t* start, const uint8_t* end) {
    INReaderState& st = cx.reader;
    in_Clear_Block_Table(st);
    in_Make_Module_SymHash(st, unit->m_module);
    st.m_unit = unit;
    if (in_Check_IOP_Header(st, unit, name, start, end) != 0) return -1;
    if (in_Make_Block_Table(st, unit, name, start, end) != 0) return -1;
    // A unit whose strings or module cannot be read is one the passes know
    // nothing of: its pieces are left alone.
    if (in_Cmplinfv3_StringDev(st, unit, name, start, end) != 0 ||
        in_Cmplinfv3_ModuleDev(cx, position, unit, name, start, end) != 0) {
        in_Duplicate_Sym_to_SUB_FORBID(position);
        return -1;
    }
    checkCpuKind(cx, unit);
    if (unit->m_optimizeKind == 1) st.m_featureMask |= st.m_version == 3 ? 0x1 : 0x2;
    MDL_OPT* module = oc_getMdlOpt(unit);
    if (module && (module->mdl_inf & (MDL_DELCMDINC | MDL_RENCMDINC))) return 0;
    in_Cmplinfv3_MapInfDev(cx, unit, name, start, end);
    in_Cmplinfv5_FixedRegisterDev(cx, unit, name, start, end);
    in_Cmplinfv5_BaseRegisterDev(cx, unit, name, start, end);
    in_Cmplinfv3_PicPidDev(cx, unit, name, start, end);
    bool compiled = module && (module->mdl_inf & OBJ_C);
    bool kx = st.m_cpuKind & 0x60;
    bool vn = st.m_cpuKind & 0x81F;
    if (unit->m_optimizeKind == 0) {
        if (compiled && vn) {
            in_Cmplinfv3_SymRefDev(cx, unit, name, start, end);
            in_Cmplinfv3_GlbRegDev(cx, unit, name, start, end);
            if (!st.m_duplicateSection) in_Cmplinfv3_SymVarDev(cx, unit, name, start, end);
            in_Cmplinfv3_SymFunDev(cx, unit, name, start, end);
        }
        if (compiled) {
            in_Cmplinfv3_CallDeleteDev(cx, unit, name, start, end);
            if (in_Cmplinfv3_FunctionCallDev(cx, unit, name, start, end) == -1) return -1;
            if (in_Cmplinfv5_FunctionCall2Dev(cx, unit, name, start, end) == -1) return -1;
            in_Cmplinfv3_PtrSizeDev(cx, unit, name, start, end);
        } else if (in_Cmplinfv5_FunctionCall2Dev(cx, unit, name, start, end) == -1) {
            return -1;
        }
        if (in_Cmplinfv3_SymVarDefDev(cx, unit, name, start, end) == -1) return -1;
        in_Cmplinfv3_CtrGreInfDev(cx, unit, name, start, end);
        in_Cmplinfv3_StackSizeDev(cx, unit, name, start, end);
        if (in_optionGiven(CD_CMD_RTS_FILE)) in_Cmplinfv3_FunctionRtsDev(cx, unit, name, start, end);
        return 0;
    }
    if (unit->m_optimizeKind == 1) {
        in_Cmplinfv5_SupportOptKindDev(cx, unit, name, start, end);
        in_Cmplinfv3_SectionDev(cx, unit, position, name, start, end, compiled);
        if (compiled) {
            in_Cmplinfv3_SymRefDev(cx, unit, name, start, end);
            in_Cmplinfv3_GlbRegDev(cx, unit, name, start, end);
            in_Cmplinfv3_SymVarDev(cx, unit, name, start, end);
            in_Cmplinfv3_SymFunDev(cx, unit, name, start, end);
            in_Cmplinfv3_RecurcibCall(cx, unit, name, start, end);
            in_Cmplinfv3_CallDeleteDev(cx, unit, name, start, end);
            in_Cmplinfv5_BlockWZDev(cx, unit, name, start, end);
            in_Cmplinfv5_BlockPQDev(cx, unit, name, start, end);
            in_Cmplinfv3_StackAccessDev(cx, unit, name, IOP_STACK_ACCESS, start, end);
            in_Cmplinfv3_StackAccessDev(cx, unit, name, IOP_STACK_ACCESS2, start, end);
            in_clearCurrentFunction(cx.reader);
            in_Cmplinfv3_RegSaveRecDev(cx, unit, name, start, end);
            if (st.m_blocks[IOP_REGSAVE].m_size && st.m_blocks[IOP_REGSAVE2].m_size) {
                oc_internal("8064", kSource, __LINE__, "Both similar addition information was inputted", name);
                return -1;
            }
            in_Cmplinfv3_RegSaveRecDev2(cx, unit, name, start, end);
            if (in_Cmplinfv3_FunctionCallDev(cx, unit, name, start, end) == -1) return -1;
            if (in_Cmplinfv5_FunctionCall2Dev(cx, unit, name, start, end) == -1) return -1;
            in_Cmplinfv3_RegParameterDev(cx, unit, name, start, end);
            in_Cmplinfv3_PtrSizeDev(cx, unit, name, start, end);
            in_Cmplinfv5_JumpTableDev(cx, unit, name, start, end);
        } else {
            in_Cmplinfv5_BlockWZDev(cx, unit, name, start, end);
            in_Cmplinfv5_BlockPQDev(cx, unit, name, start, end);
            in_Cmplinfv3_StackSizeDev(cx, unit, name, start, end);
            in_Cmplinfv5_FunctionCall2Dev(cx, unit, name, start, end);
        }
        in_Cmplinfv3_SectionArrangeDev(cx, unit, name, start);
    }
    if (kx) {
        in_clearCurrentFunction(cx.reader);
        in_Cmplinfv3_LiteralDev(cx, unit, name, start, end);
        in_clearCurrentFunction(cx.reader);
        in_Cmplinfv3_BlockDev(cx, unit, name, IOP_KX_BLOCK, start, end);
        in_Cmplinfv3_BlockDev(cx, unit, name, IOP_KX_BLOCK2, start, end);
        in_clearCurrentFunction(cx.reader);
        in_Cmplinfv3_JSRGroupDev(cx, unit, name, IOP_JSR_GROUP, start, end);
        in_Cmplinfv3_JSRGroupDev(cx, unit, name, IOP_JSR_GROUP2, start, end);
        in_clearCurrentFunction(cx.reader);
        in_Cmplinfv3_LiteralMOVDev(cx, unit, name, start, end);
        // A unit of the second literal block names the literals of removed
        // loads itself; for any other the loads are inferred.
        if (st.m_blocks[IOP_LITERAL2].m_size && st.m_version >= 5) {
            in_Cmplinfv5_Literal2Dev(cx, unit, name, start, end);
            in_Check_Literal_Mov_Chain(cx, unit, name);
        } else {
            in_Cmplinfv3_MakeDummyMOVINFDev(cx, position, unit, name);
        }
        in_Cmplinfv3_kx_abs16_32Dev(cx, unit, name, start, end);
    } else {
        in_Cmplinfv3_BranchSrcDestDev(cx, unit, name, start, end);
        in_Cmplinfv3_RelAccessDev(cx, unit, name, start, end);
        in_Cmplinfv3_DataInCodeDev(cx, unit, name, start, end);
    }
    in_Cmplinfv3_OptForbidDev(cx, unit, name, IOP_SYMBOL_FORBID, start, end);
    in_Cmplinfv3_OptForbidDev(cx, unit, name, IOP_SYMBOL_ALIGN_KEEP, start, end);
    in_Cmplinfv3_OrignAlignDev(cx, unit, name, start, end);
    in_Cmplinfv3_SymVarDefDev(cx, unit, name, start, end);
    in_Cmplinfv3_CtrGreInfDev(cx, unit, name, start, end);
    in_clearCurrentFunction(cx.reader);
    in_Cmplinfv3_ABS_AccessDev(cx, unit, name, start, end);
    in_Cmplinfv3_SubOptForbidDev(cx, unit, position, name, start, end, compiled);
    in_Cmplinfv5_RegPairDev(cx, unit, name, start);
    in_Cmplinfv5_FuncFixRegDev(cx, unit, name, start);
    in_Cmplinfv5_ForbidRangeDev(cx, unit, name, start, end);
    if (in_optionGiven(CD_CMD_RTS_FILE)) in_Cmplinfv3_FunctionRtsDev(cx, unit, name, start, end);
    in_Cmplinfv3_Align16_32Dev(cx, unit, name, start, end);
    if (unit->m_optimizeKind == 1 && module) module->mdl_inf |= MDL_IOPINC;
    if (in_optionGiven(CD_CMD_UTL) && (cx.globals.m_machine == EM_PQ || cx.globals.m_machine == EM_PY) &&
        st.m_blocks[0x12].m_size)
        st.m_utlMissing = 0;
    return 0;
}

int in_Cmplinf_Control(const OTPassContext& cx) {
    INReaderState& st = cx.reader;
    OBLinkModel* model = cx.tables.m_model;
    CMPosition node = model ? model->m_objectFiles.m_files.getHeadPosition() : nullptr;
    if (!node) return -1;
    st.m_restart = 0;
    st.m_current = nullptr;
    in_Clear_Reloc_Search(cx.reader);
    st.m_duplicateSection = in_optionGiven(CD_CMD_DATA_STUFF) || duplicateSections(*model) ? 1 : 0;
    st.m_warned1502 = st.m_warned1510 = 0;
    st.m_utlMissing = in_optionGiven(CD_CMD_UTL) ? 1 : 0;
    int result = 0;
    CMPosition moduleStart = nullptr;
    CMPosition previousModule = nullptr;
    SNI_VAR* varTail = nullptr;
    SNI_OWN* ownTail = nullptr;
    REGSAVE_INF* regTail = nullptr;
    while (node) {
        oc_poll();
        OBObjectFile* unit = OBF_AT(node);
        if (!moduleStart || unit->m_module != previousModule) {
            moduleStart = node;
            previousModule = unit->m_module;
            varTail = in_SNI_VAR_Tail(cx.reader);
            ownTail = in_SNI_OWN_Tail(cx.reader);
            regTail = in_RegSave_Tail(cx.reader);
        }
        st.m_current = node;
        if (!unit->m_information.empty()) {
            st.m_forbidRequest = 0;
            const uint8_t* start = unit->m_information.data();
            int read =
                in_Cmplinfv3_ObjectDev(cx, node, unit, in_unitName(unit), start, start + unit->m_information.size());
            if (st.m_forbidRequest) in_Duplicate_Sym_to_SUB_FORBID(node);
            if (read == -1) result = -1;
        }
        st.m_current = nullptr;
        if (st.m_restart) {
            node = undoModule(cx.tables, cx.reader, moduleStart, unit->m_module, varTail, ownTail, regTail);
            st.m_restart = 0;
            moduleStart = nullptr;
        } else {
            node = node->m_next;
        }
    }
    in_Free_Module_SymHash(st);
    cx.globals.m_iopSummary = st.m_featureMask;
    if (st.m_utlMissing) CMMessage::instance().putMessage(1304);
    if (cd_checkItem("OPT_SETUP", 2100)) in_Dump_Opt_Setup(cx);
    return result;
}
