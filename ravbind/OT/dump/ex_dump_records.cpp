// Dumps of the optimizer's own records, field by field under the records'
// field names: symbol, function and variable records, section-sub and
// section records, relocations with their records, and the KX offset,
// literal-load, branch and literal records, the VN offset records, and the lists of a function's
// stack accesses and of a piece's ORG/ALIGN gaps.  Pointers print as XXXXXXXX under
// LOG=1, so that a dump compares between runs.
#include <cstdio>
#include <string>

#include "CD/cd_executor.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_pro.h"
#include "OT/setup/va_records.h"
#include "OT/update/oc_updat.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"

namespace {
const char kSource[] = "OT/ex_dump";
const char kOpen[] = "===vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv===\n";
const char kClose[] = "===^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^===\n";

void nonePointer() {
    printf("??????????????????????????????????????\n");
    printf("???????????? None Pointer ????????????\n");
    printf("??????????????????????????????????????\n");
}

// Eight hex digits of a pointer, or XXXXXXXX under LOG=1 (a null one is
// 00000000 either way).
const char* ptr(const void* p) {
    static char buffers[8][24];
    static int next = 0;
    char* b = buffers[next++ & 7];
    if (!p)
        std::snprintf(b, sizeof buffers[0], "00000000");
    else if (cd_checkItem("LOG", 1))
        std::snprintf(b, sizeof buffers[0], "XXXXXXXX");
    else
        std::snprintf(b, sizeof buffers[0], "%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    return b;
}

// The names of a field's set bits, highest first, each followed by ",".
void names(uint32_t value, const char* const* table, int high, int low) {
    for (int b = high; b >= low; --b)
        if ((value >> b) & 1 && table[high - b]) printf("%s,", table[high - b]);
}

const char* symbolName(const OBSymbol* s) {
    const char* n = s ? OBSymbolList::nameOfOffset(s->m_name) : nullptr;
    return n ? n : "(null)";
}

const char* subName(const OBLinkModel* model, const OBSectionSub* piece) {
    const char* n = model && piece ? model->m_sectionNames.getStringPtr(piece->m_name) : nullptr;
    return n ? n : "(null)";
}

std::string kindNames(uint16_t kind) {
    static const char* const kNames[] = {"Literal", "Mov", "Jump", "Label", "MVALBL", "AlignGap", "Undef", "StkAcs", "MOVI20"};
    std::string s;
    for (int b = 0; b < 16; ++b) {
        if (!((kind >> b) & 1)) continue;
        if (!s.empty()) s += " | ";
        s += b < 9 ? kNames[b] : "---";
    }
    return s;
}

std::string jumpNames(uint32_t kind) {
    static const char* const kNames[] = {"BT",  "BF",  "BTS",   "BFS",   "BSR",  "BRA",           "BSRF",  "BRAF", "JSR",
                                         "JMP", "RTS", "RTE",   "TRAPA", "LABEL", "JSR/N", "Function-Call", "RTS/N", "RTV/N"};
    std::string s;
    for (int b = 0; b < 32; ++b) {
        if (!((kind >> b) & 1)) continue;
        if (!s.empty()) s += " | ";
        s += b < 18 ? kNames[b] : "bit" + std::to_string(b);
    }
    return s;
}

void indent(uint32_t level) {
    for (uint32_t i = 0; i < level; ++i) printf("\t");
}
}  // namespace

void ex_PFUNC_OPT_Dump(const PFUNC_OPT* f) {
    printf("%s", kOpen);
    printf("ex_PFUNC_OPT_Dump(PFUNC_OPT *pFncOpt)\n");
    if (!f) {
        nonePointer();
        printf("%s", kClose);
        return;
    }
    printf("        stkacctopp calldeltopp recurinftopp rpar_copyp rpar_makep\n");
    printf("        0x%s 0x%s  0x%s   0x%s 0x%s\n", ptr(f->stkacctopp), ptr(f->calldeltopp), ptr(f->recurinftopp),
           ptr(f->rpar_copyp), ptr(f->rpar_makep));
    printf("        sv_len sv_no sv_off     sv_offp      call_cnt   pro_call_cnt\n");
    printf("        0x%02x   0x%02x  0x%08x 0x%s   0x%08x 0x%08x\n", static_cast<uint8_t>(f->sv_len),
           static_cast<uint8_t>(f->sv_no), f->sv_off, ptr(f->sv_offp), f->call_cnt, f->pro_call_cnt);
    printf("        rc_len rc_no rc_off     rc_offp      \n");
    printf("        0x%02x   0x%02x  0x%08x 0x%s   0x%02x    \n", static_cast<uint8_t>(f->rc_len),
           static_cast<uint8_t>(f->rc_no), f->rc_off, ptr(f->rc_offp), f->call_reg_flag);
    printf("        stacksize  sni_own_p\n");
    printf("        0x%08x 0x%s\n", f->stacksize, ptr(f->sni_own_p));
    if (f->dummy) printf("        *** warning ***  dummy = %04lx\n", static_cast<unsigned long>(f->dummy));
    printf("        sv_offp    sv_off\n");
    const auto* saves = static_cast<const uint32_t*>(f->sv_offp);
    for (int i = 0; saves && i < f->sv_no; ++i) printf("        0x%s 0x%08x\n", ptr(&saves[i]), saves[i]);
    printf("        rc_offp    rc_off\n");
    const auto* restores = static_cast<const uint32_t*>(f->rc_offp);
    for (uint32_t i = 0; restores && i < f->rc_no; ++i) printf("        0x%s 0x%08x\n", ptr(&restores[i]), restores[i]);
    printf("%s", kClose);
}

void ex_PVARI_OPT_Dump(const PVARI_OPT* v) {
    printf("%s", kOpen);
    printf("ex_PVARI_OPT_Dump(PVARI_OPT *pVariOpt)\n");
    if (!v) {
        nonePointer();
    } else {
        printf("        abs8_cnt   sabs_cnt   pro8_cnt   spro_cnt   sni_var_p\n");
        printf("        0x%08x 0x%08x 0x%08x 0x%08x 0x%s\n", v->abs8_cnt, v->sabs_cnt, v->pro8_cnt, v->spro_cnt,
               ptr(v->sni_var_p));
    }
    printf("%s", kClose);
}

void ex_sym_opt_Dump(const SYM_OPT* o) {
    printf("%s", kOpen);
    printf("ex_sym_opt_Dump(SYM_OPT *pOptSym)\n");
    if (!o) {
        nonePointer();
        printf("%s", kClose);
        return;
    }
    static const char* const kSize[] = {"Front Gap", "Kahenchou-Data", "Gap", "SYM_TEISU", "SYM_STRING",
                                        "SYM_FUNC",  "SYM_ENUM",       "SYM_UNION", "SYM_STRUCT", "SYM_ARRY",
                                        "SYM_POINTER", "SYM_DOUBLE", "SYM_FLOAT", "SYM_LONG", "SYM_SHORT", "SYM_CHAR"};
    printf("    sym_opt_sizeinf = 0x%04lx [output string...flag ON]\n", static_cast<unsigned long>(o->sym_opt_sizeinf));
    if (o->sym_opt_sizeinf) {
        printf("        ");
        names(o->sym_opt_sizeinf, kSize, 15, 11);
        printf("\n        ");
        names(o->sym_opt_sizeinf, kSize + 5, 10, 5);
        printf("\n        ");
        names(o->sym_opt_sizeinf, kSize + 11, 4, 0);
        printf("\n");
    }
    static const char* const kAttr[] = {"SYM_OWN_RGPAR3", "SYM_SON_RGPAR3", "SYM_NOREF",        "SYM_RGMEMCALL",
                                        "SYM_FATH_ASM",   "SYM_PRG_NONSAVE", "SYM_PRG_SAVE",     "SYM_REGSAVE",
                                        "SYM_INFINITY_LOOP", "SYM_TAIL_REC", "SYM_INL_INC",      "SYM_ADR_REF",
                                        "SYM_INTRUPT",    "SYM_STATIC",     "SYM_FUNCTION",     "SYM_VARIABLE"};
    uint16_t a = o->sym_opt_attr;
    printf("    sym_opt_attr = 0x%04lx [output string...flag ON]\n", static_cast<unsigned long>(a));
    if (a) printf("        ");
    names(a, kAttr, 15, 11);
    if (a & 0xF800) printf("\n        ");
    names(a, kAttr + 5, 10, 8);
    if (!(a & 0xFF00)) printf("SYM_NONREGSAVE,");
    if (a & 0x0700) printf("\n        ");
    if (!(a & 0xFF00)) printf("\n        ");
    names(a, kAttr + 8, 7, 4);
    if (!(a & 0x00F0)) printf("SYM_ADR_NONREF,");
    names(a, kAttr + 12, 3, 0);
    printf("\n");
    static const char* const kAttr2[] = {"SYM_NO_REGALOC", "SYM_PRG_ABS16", "SYM_END_FUNC", "SYM_EVENACCESS",
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         "SYM_OPTIMIZE", "SYM_STACK_CHG", "SYM_VIRTUAL", "SYM_NEARKEY(16)",
                                         "SYM_NEARKEY(8)"};
    printf("    sym_opt_attr2 = %04lx  [output string...flag ON]\n", static_cast<unsigned long>(o->sym_opt_attr2));
    if (o->sym_opt_attr2 & 0x1FE0) printf("*** warning *** bit.12-5: Reserved is not 0\n");
    if (o->sym_opt_attr2) {
        printf("        ");
        names(o->sym_opt_attr2, kAttr2, 15, 0);
        printf("\n");
    }
    static const char* const kForbid[] = {"SYM_ACCS_OPT",  "SYM_LOCAT_ABS8", "SYM_RGPARMIX",   nullptr,
                                          nullptr,         nullptr,          nullptr,          "SYM_CAC_FORBID",
                                          "SYM_REG_FORBID", "SYM_STL_FORBID", "SYM_STR_FORBID", "SYM_BRA_FORBID",
                                          "SYM_FUN_FORBID", "SYM_VAR_FORBID", "SYM_SAM_FORBID", "SYM_DEL_FORBID"};
    printf("    sym_opt_forbid = %04lx [output string...flag ON]\n", static_cast<unsigned long>(o->sym_opt_forbid));
    if (o->sym_opt_forbid & 0x1E00) printf("\t    *** warning *** bit.12-9: Reserved is not 0\n");
    if (o->sym_opt_forbid) {
        printf("        ");
        names(o->sym_opt_forbid, kForbid, 15, 0);
        printf("\n");
    }
    static const char* const kInf[] = {"SYM_UPDATE", "SYM_MAKE_ON", "SYM_STATUP", "SYM_NO_OPT", "SYM_EEPMOV",
                                       "SYM_STACK_ACC", "OBJ_C", nullptr};
    printf("    sym_opt_inf = %02lx [output string...flag ON]\n", static_cast<unsigned long>(o->sym_opt_inf));
    if (o->sym_opt_inf & 0x01) printf("\t    *** warning *** bit.0: Reserved is not 0\n");
    if (o->sym_opt_inf & 0xFE) {
        printf("        ");
        names(o->sym_opt_inf, kInf, 7, 0);
        printf("\n");
    }
    static const char* const kShow[] = {"Moved Variable", "ABS8_INF", "ABS16_INF", "MOV_SYM_KX",
                                        "IND_INF",        "CHG_SYM",  "CRT_SYM",   "DEL_SYM"};
    printf("    sym_opt_showinf = %02lx [output string...flag ON]\n", static_cast<unsigned long>(o->sym_opt_showinf));
    if (o->sym_opt_showinf) {
        printf("        ");
        names(o->sym_opt_showinf, kShow, 7, 0);
        printf("\n");
    }
    // Bit 7 has no name of its own: it prints as such.
    static const char* const kCmpl[] = {"bit7", "SYM_CMPL_EXPR_ON", "SYM_CMPL_STRU_ON", "SYM_CMPL_INLN_ON",
                                        "SYM_CMPL_SWCH_ON", "SYM_CMPL_LOOP_ON", "SYM_CMPL_SHFT_ON", "SYM_CMPL_REGI_ON"};
    printf("    sym_opt_cmpl_option = %02lx [output string...flag ON]\n", static_cast<unsigned long>(o->sym_opt_cmpl_option));
    if (o->sym_opt_cmpl_option) {
        printf("        ");
        names(o->sym_opt_cmpl_option, kCmpl, 7, 0);
        printf("\n");
    }
    printf("    persymp    objfil_posp overlayno  ref_cnt    orgaddr    orgsize\n");
    printf("    0x%s 0x%s  0x%08x 0x%08x 0x%08x 0x%08x\n", ptr(o->persymp), ptr(o->objfil_posp), o->overlayno, o->ref_cnt,
           o->orgaddr, o->orgsize);
    printf("    lconstptr  aligndata fsymbol\n");
    printf("    0x%s      0x%02x    0x%02x\n", ptr(o->lconstptr), o->aligndata, static_cast<unsigned>(o->fsymbol) & 0xFF);
    if (o->sym_opt_attr & SYM_FUNCTION) ex_PFUNC_OPT_Dump(static_cast<const PFUNC_OPT*>(o->persymp));
    if (o->sym_opt_attr & SYM_VARIABLE) ex_PVARI_OPT_Dump(static_cast<const PVARI_OPT*>(o->persymp));
    printf("%s", kClose);
}

void ex_sct_sub_opt_Dump(const SCT_SUB_OPT* r) {
    printf("%s", kOpen);
    printf("ex_sct_sub_opt_Dump(SCT_SUB_OPT *pOptSub)\n");
    if (!r) {
        nonePointer();
        printf("%s", kClose);
        return;
    }
    printf("    nexttblp    objfil_posp  obobsub_posp  obsecsub_posp  baseblktopp\n");
    printf("    0x%s  0x%s   0x%s    0x%s     0x%s\n", ptr(r->sub_opt_nexttblp), ptr(r->sub_opt_objfil_posp),
           ptr(r->sub_opt_obobsub_posp), ptr(r->sub_opt_obsecsub_posp), ptr(r->sub_opt_baseblktopp));
    printf("    offinftopp  codchgtopp  litrtopp    movtopp     jsrtopp     gaptopp\n");
    printf("    0x%s  0x%s  0x%s  0x%s  0x%s  0x%s\n", ptr(r->sub_opt_offinftopp), ptr(r->sub_opt_codchgtopp),
           ptr(r->sub_opt_litrtopp), ptr(r->sub_opt_movtopp), ptr(r->sub_opt_jsrtopp), ptr(r->sub_opt_gaptopp));
    printf("    aligntopp   orgtopp     dataincodetopp  sconstptr   or_al_topp  sctinf\n");
    printf("    0x%s  0x%s  0x%s      0x%s  0x%s  0x%04x\n", ptr(r->sub_opt_aligntopp), ptr(r->sub_opt_orgtopp),
           ptr(r->sub_opt_dataincodetopp), ptr(r->sub_opt_sconstptr), ptr(r->sub_opt_or_al_topp), r->sub_opt_sctinf);
    static const char* const kBits[] = {"  Bit15: Program Section\n", "  Bit14: Const Section\n",
                                        "  Bit13: Data Section\n", "  Bit12: BSS Section\n",
                                        "  Bit11: Data Group Section\n", "  Bit10: near keyword include(Y/N)\n"};
    for (int b = 15; b >= 10; --b)
        if ((r->sub_opt_sctinf >> b) & 1) printf("%s", kBits[15 - b]);
    printf("  Bit1-0\n");
    static const char* const kKinds[] = {
        "    Val 0: NormalL Section\n", "    Val 1: Special Section\n", "    Val 2: INDIRECT Section\n",
        "    Val 3: ABS8 Section\n", "    Val 4: ABS16 Section\n", "    Val 5: $G0 Section\n", "    Val 6: $G1 Section\n",
        "    Val 7: Stack Section\n", "    Val 8: C$DSEC Section\n", "    Val 9: C$BSEC Section\n",
        "    Val10: C$INIT/D_INIT_ Section\n", "    Val11: C$END/D_END_ Section\n", "    Val12: C$VTBL Section\n",
        "    Val13: EXPANDED Indirect Section\n", nullptr, "    Val15: ABSolute Section\n"};
    uint16_t kind = r->sub_opt_sctinf & 0x0F;
    if (kKinds[kind])
        printf("%s", kKinds[kind]);
    else
        printf("    Invalid Value = %d\n", r->sub_opt_sctinf);
    printf("    sub_opt_inf = %02lx\n", static_cast<unsigned long>(r->sub_opt_inf));
    static const char* const kInf[] = {"        Bit7: FSYMBOL Infomation Include\n", "        *** warning *** Bit6:Reserved = ON\n",
                                       "  Bit5: Optimize Forbid Section-Sub\n", "  Bit4: ORIGIN Information Include\n",
                                       "  Bit3: ALIGN Information Include\n", "  Bit2: Absolute Addr Access Include\n",
                                       "  Bit1: Object Output Compiler\n", "  Bit0: Opt Delete Section Inf\n"};
    for (int b = 7; b >= 0; --b)
        if ((r->sub_opt_inf >> b) & 1) printf("%s", kInf[7 - b]);
    printf("sub_opt_inf2 = 0x%02x\n", r->sub_opt_inf2);
    printf("ULONG  sub_opt_optflg(For KX Use) = 0x%08lx\n", static_cast<unsigned long>(r->sub_opt_optflg));
    printf("%s", kClose);
}

void ex_sct_opt_Dump(const SCT_OPT* o) {
    printf("%s", kOpen);
    printf("ex_sct_opt_Dump(SCT_OPT *pOptSct)\n");
    if (!o) {
        nonePointer();
        printf("%s", kClose);
        return;
    }
    printf("    sct_opt_inf = 0x%08lx ", static_cast<unsigned long>(o->sct_opt_inf));
    if (o->sct_opt_inf & 0x80) printf("                         Bit7: FSYMBOL_ON\n");
    if (o->sct_opt_inf & 0x08) printf("                         Bit3: Keep ABS16 Area Sec.\n");
    if (o->sct_opt_inf & 0x04) printf("                         Bit2: Keep ABS16 Area Sec.\n");
    if (o->sct_opt_inf & 0x02) printf("                         Bit1: ST_ABS_ON\n");
    if (o->sct_opt_inf & 0x01) printf("                         Bit0: DEL_ON\n");
    printf("sct_opt_orgaddr = 0x%08lx  ", static_cast<unsigned long>(o->sct_opt_orgaddr));
    printf("sct_opt_orgsize = %10ld\n", static_cast<long>(o->sct_opt_orgsize));
    printf("%s", kClose);
}

void ex_rel_opt_Dump(const REL_OPT* o) {
    printf("%s", kOpen);
    printf("ex_rel_opt_Dump(tbl:0x%s)\n", ptr(o));
    if (!o) {
        nonePointer();
        printf("%s", kClose);
        return;
    }
    printf("rel_opt_sconstptr=%s%s\n", o->rel_opt_sconstptr ? "0x" : "", o->rel_opt_sconstptr ? ptr(o->rel_opt_sconstptr) : "0");
    printf("  rel_srchtbl_posp = 0x%08lx  ", static_cast<unsigned long>(o->rel_srchtbl_posp));
    printf("rel_opt_accinf = 0x%08lx\n", static_cast<unsigned long>(o->rel_opt_accinf));
    printf("  DBL_LABEL 0x40 0x20 0x10 REL_SYM_1 REL_CALL_CNT ABS8_CNT SABS_CNT\n");
    uint32_t a = o->rel_opt_accinf;
    printf("  %1x         *%1x   *%1x   *%1x   ", (a >> 7) & 1, (a >> 6) & 1, (a >> 5) & 1, (a >> 4) & 1);
    printf("%1x         %1x            %1x        %1x\n", (a >> 3) & 1, (a >> 2) & 1, (a >> 1) & 1, a & 1);
    printf("%s", kClose);
}

void ex_Relocation_Dump(const OTPassContext& cx, uint32_t relocation) {
    OBRelocationList* list = cx.tables.m_relocations;
    uint32_t index = list && relocation ? oc_relIndex(cx, relocation) : 0;
    if (!list || !relocation || index >= list->getCount()) {
        printf("Non-Relocation\n");
        return;
    }
    OBRelocation r = list->get(index);
    const auto* opt = static_cast<const REL_OPT*>(list->getOptimizeInfo(index));
    uint32_t top = list->getInstructionTop(index);
    printf("pRel(0x%08x)\n", relocation);
    printf("rel_module_p = 0x%s ", ptr(r.module()));
    printf("rel_sct_p    = 0x%s ", ptr(r.piece()));
    printf("rel_opt_p = 0x%s\n", ptr(opt));
    printf("rel_int_top  = 0x%08x ", top);
    printf("rel_offset   = 0x%08x\n", r.offset());
    if (!r.piece()) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    const OBModule* module = OBModuleList::at(r.module());
    printf("  Module Name [Sec Name] = %s[%s]\n", module ? module->m_name.c_str() : "", subName(cx.tables.m_model, SUB_AT(r.piece())));
    printf("  RelType(Symbol[Address], Addend)\n");
    for (uint32_t k = 0, n = r.termCount(); k < n; ++k) {
        OBRelocationTerm t = r.term(k);
        if (!t.m_symbol) {
            printf("    %#x(NULL[0x00000000], %#x)\n", t.m_type, static_cast<uint32_t>(t.m_addend));
        } else {
            const OBSymbol* s = SYM_AT(t.m_symbol);
            printf("    %#x(%s[0x%08x], %#x)\n", t.m_type, symbolName(s), s->m_value, static_cast<uint32_t>(t.m_addend));
        }
        if (!t.m_more) break;
    }
    if (opt) ex_rel_opt_Dump(opt);
}

void ex_OFFINF_KX_Dump(const OFFINF_KX* r) {
    printf("%s", kOpen);
    printf("ex_OFFINF_KX_Dump(0x%s):next(0x%s)\n", ptr(r), ptr(r ? r->next : nullptr));
    if (!r) {
        nonePointer();
        printf("%s", kClose);
        return;
    }
    printf("  objfil_posp obsecsub_posp secsub_posp secoffset  symtbl_posp off_infptr\n");
    printf("  0x%s  0x%s    0x%s  0x%08x 0x%s  0x%s\n", ptr(r->objfil_posp), ptr(r->obsecsub_posp), ptr(r->secsub_posp),
           r->secoffset, ptr(r->symtbl_posp), ptr(r->off_infptr));
    printf("  off_skip(0x%02x) ", r->off_skip);
    printf("  off_inf(0x%02x) ", r->off_inf);
    static const char* const kInf[] = {":DBL_LABEL ", ":OFF_DATAINCODE ", ":OFF_INDREG ", ":OFF_ABS ",
                                       ":OFF_UP_ON ", ":OFF_DEL_ON ", ":OFF_MAKE_ON ", ":DEL_ON "};
    for (int b = 7; b >= 0; --b)
        if ((r->off_inf >> b) & 1) printf("%s", kInf[7 - b]);
    printf("\n");
    printf("  off_inst_kind(0x%04x) ", r->off_inst_kind);
    static const char* const kKind[] = {":INST_LITR ", ":INST_MOV ", ":INST_JSR ", ":INST_LABEL ", ":INST_MVALBL ",
                                        ":INST_ALIGN ", ":INST_UNDEF ", ":INST_FREE ", ":INST_MOVI20 "};
    for (int b = 0; b <= 8; ++b)
        if ((r->off_inst_kind >> b) & 1) printf("%s", kKind[b]);
    printf("\n");
    printf("  off_relflg(0x%02x) ", r->off_relflg);
    static const char* const kRel[] = {":OFF_REL_OFF ", ":OFF_REL_WORD ", "  *** warning *** bit 2 reserved is not 0\n",
                                       "  *** warning *** bit 3 reserved is not 0\n", "  :OFFKX_DBL_LOW ",
                                       ":OFF_REL_NON ", ":OFF_REL_GAP ", ":OFF_REL_MAKE "};
    for (int b = 0; b <= 7; ++b)
        if ((r->off_relflg >> b) & 1) printf("%s", kRel[b]);
    printf("\n");
    printf("%s", kClose);
}

void ex_MOVINF_Dump(const MOVINF* m, uint32_t level) {
    printf("%s", kOpen);
    printf("ex_MOVINF_Dump <<Mov with Literal>> =>((0x%s))\n", ptr(m));
    if (!m) return;
    printf("mov_secoffset(0x%08x)...mov_kind(MOV.%c)...mov_disp(0x%02x:%4u)\n", m->mov_secoffset,
           m->mov_kind == 1 ? 'L' : 'W', m->mov_disp, m->mov_disp * (m->mov_kind == 1 ? 4u : 2u));
    indent(level);
    printf("...mov_jmprefcnt(%d)...mov_stackacc(%s)\n", static_cast<int>(m->mov_jmprefcnt), m->mov_stackacc ? "Yes" : "No");
    uint32_t n = 0;
    for (const OFFINF_CELL* c = m->mov_jmpoffp; c && n < m->mov_jmprefcnt; c = c->next, ++n) {
        indent(level + 1);
        const OFFINF_KX* o = c->offinfp;
        printf("OFFINF2(%2u){Kind(%s)..obf_pos(%s)..sub_pos(%s)..Off(0x%08x)}\n", n,
               o ? kindNames(o->off_inst_kind).c_str() : "", ptr(o ? CMPosition(o->objfil_posp) : nullptr),
               ptr(o ? CMPosition(o->secsub_posp) : nullptr), o ? o->secoffset : 0);
    }
    indent(level);
    printf("mov_litroffp(0x%s)...mov_nexttblp(0x%s)\n", ptr(m->mov_litroffp), ptr(m->mov_nexttblp));
}

void ex_JSRINF_Dump(const JSRINF* j, uint32_t level) {
    printf("%s", kOpen);
    printf("ex_JSRINF_Dump<<FAR/NEAR/SHORT JUMP>> =>((0x%s)\n", ptr(j));
    if (!j) return;
    indent(level);
    printf("jsr_secoffset(0x%08lx)...jsr_kind(0x%08lx,%s)...jsr_disp(0x%04x,%4u)\n",
           static_cast<unsigned long>(j->jsr_secoffset), static_cast<unsigned long>(j->jsr_kind),
           jumpNames(j->jsr_kind).c_str(), static_cast<uint16_t>(j->jsr_disp), static_cast<uint16_t>(j->jsr_disp));
    indent(level);
    printf("jsr_kindc(0x%08lx,%s)...jsr_dispc(0x%04x,%4u)...jsr_chdisp(0x%04x,%4u)\n",
           static_cast<unsigned long>(j->jsr_kindc), jumpNames(j->jsr_kindc).c_str(), static_cast<uint16_t>(j->jsr_dispc),
           static_cast<uint16_t>(j->jsr_dispc), static_cast<uint16_t>(j->jsr_chdisp), static_cast<uint16_t>(j->jsr_chdisp));
    indent(level);
    printf("jsr_symtbl_posp(%s)...jsr_nexttblp(0x%s)\n", ptr(j->jsr_symtbl_posp), ptr(j->jsr_nexttblp));
    indent(level);
    printf("MOV with literal OFFINF[");
    if (const OFFINF_KX* o = j->jsr_movoffp)
        printf("obf_pos(%s)..sub_pos(%s)..Off(0x%08x)..Kind(0x%04x,%s)]\n", ptr(o->objfil_posp), ptr(o->secsub_posp),
               o->secoffset, o->off_inst_kind, kindNames(o->off_inst_kind).c_str());
    else
        printf("(None)]\n");
    indent(level);
    printf("Brunch to OFFINF[");
    if (const OFFINF_KX* o = j->jsr_branchoffp)
        printf("obf_pos(0x%s)..sub_pos(0x%s)..Off(0x%08x)..Kind(0x%04x,%s)]\n", ptr(o->objfil_posp), ptr(o->secsub_posp),
               o->secoffset, o->off_inst_kind, kindNames(o->off_inst_kind).c_str());
    else
        printf("(None)]\n");
    printf("%s", kClose);
}

void ex_LITRINF_Dump(const OTPassContext& cx, const LITRINF* l, uint32_t level) {
    printf("%s", kOpen);
    printf("ex_LITRINF_Dump(0x%s)\n", ptr(l));
    if (!l) return;
    indent(level);
    printf("Literal(0x%08X:%s:%s)[", l->litr_secoffset, l->litr_addrflag ? "Const|Address" : "Const|Gap",
           l->litr_size4 ? "4 Byte" : "2 Byte");
    if (l->litr_refcnt && l->litr_movoffp) {
        printf("\n");
        indent(level + 1);
        printf("Referance(%d)[\n", l->litr_refcnt);
        uint32_t n = 0;
        for (const OFFINF_CELL* c = l->litr_movoffp; c && n < l->litr_refcnt; c = c->next, ++n) {
            const OFFINF_KX* o = c->offinfp;
            const auto* mov = o ? static_cast<const MOVINF*>(o->off_infptr) : nullptr;
            indent(level + 2);
            printf("MOV[Off(0x%08x)..Kind(%s)..Stk(%s)..Litr(0x%08x)]\n", o ? o->secoffset : 0,
                   o ? kindNames(o->off_inst_kind).c_str() : "", mov && mov->mov_stackacc ? "StackDisp" : "Constant",
                   mov && mov->mov_litroffp ? mov->mov_litroffp->secoffset : 0);
        }
        indent(level + 1);
        printf("]Ref(mov) end.\n");
    } else {
        printf("(None)]Ref(mov) end.\n");
    }
    indent(level);
    printf("litr_nexttblp = 0x%s ", ptr(l->litr_nexttblp));
    printf("litr_reltbl_posp = 0x%08lx\n", static_cast<unsigned long>(l->litr_reltbl_posp));
    if (l->litr_reltbl_posp) {
        printf("%s", kOpen);
        ex_Relocation_Dump(cx, l->litr_reltbl_posp);
        printf("%s", kClose);
    }
}

void ex_SctSubOpt_Records_Dump(const OTPassContext& cx, const SCT_SUB_OPT* r) {
    ex_sct_sub_opt_Dump(r);
    for (const OFFINF_KX* o = r ? r->sub_opt_offinftopp : nullptr; o; o = o->next) {
        oc_poll();
        ex_OFFINF_KX_Dump(o);
        if (!o->off_infptr) continue;
        if (o->off_inst_kind & INST_MOV)
            ex_MOVINF_Dump(static_cast<const MOVINF*>(o->off_infptr), 1);
        else if (o->off_inst_kind & INST_JSR)
            ex_JSRINF_Dump(static_cast<const JSRINF*>(o->off_infptr), 1);
        else if (o->off_inst_kind & INST_LITR)
            ex_LITRINF_Dump(cx, static_cast<const LITRINF*>(o->off_infptr), 1);
    }
}

void ex_STKACC_Dump(const STKACC* first) {
    printf("%s", kOpen);
    printf("ex_STKACC_Dump(STKACC *p)\n");
    printf("<<< Stack Access Table >>>\n");
    unsigned long n = 0;
    for (const STKACC* a = first; a; a = a->stkacc_nexttblp, ++n) {
        printf("STKACC(%lu)\n", n);
        // The letter after the decimal offset is part of the line.
        printf("\tstkacc_offset(%ul,0x%08lx)...stkacc_cmdsize(0x%08lx)\n", a->stkacc_offset,
               static_cast<unsigned long>(a->stkacc_offset), static_cast<unsigned long>(a->stkacc_cmdsize));
        printf("\tstkacc_chg(0x%02x)...stkacc_reg(0x%02x)...stkacc_nexttblp(0x%s)\n",
               static_cast<uint8_t>(a->stkacc_chg), static_cast<uint8_t>(a->stkacc_reg), ptr(a->stkacc_nexttblp));
        printf("stkacc_eainf = 0x%02x\n", a->stkacc_eainf);
    }
    printf("%s", kClose);
}

void ex_OR_AL_INF_Dump(const OR_AL_INF* first) {
    printf(">>> OR_AL_INF Dump Start<<<\n");
    unsigned long n = 0;
    for (const OR_AL_INF* g = first; g; g = g->or_al_nextp, ++n) {
        printf("\t[%lu]...Current<%s>\n", n, ptr(g));
        printf("\tor_al_info<%08lx>:", static_cast<unsigned long>(g->or_al_info));
        static const char* const kBits[] = {"OR_AL_ORG_ON /", "OR_AL_ALIGN_ON ", "OR_AL_ALISIZ_UP ", "OR_AL_GAPSIZ_UP "};
        for (int b = 3; b >= 0; --b)
            if ((g->or_al_info >> b) & 1) printf("%s", kBits[b]);
        printf("\n");
        printf("\tor_al_gap_secoffset<%08lx> or_al_gap_size<%08lx>\n", static_cast<unsigned long>(g->or_al_gap_secoffset),
               static_cast<unsigned long>(g->or_al_gap_size));
        printf("\t                   or_gap_update_size<%08lx>\n",
               static_cast<unsigned long>(static_cast<uint32_t>(g->or_gap_update_size)));
        printf("\tor_al_secoffset<%08lx> or_al_change_value<%08lx>\n", static_cast<unsigned long>(g->or_al_secoffset),
               static_cast<unsigned long>(static_cast<uint32_t>(g->or_al_change_value)));
        printf("\tor_al_align_value<%08lx>(.ALIGN=%08lx)\n", static_cast<unsigned long>(g->or_al_align_value),
               static_cast<unsigned long>(g->or_al_align_value));
        printf("\tor_al_nextp<%s>\n", ptr(g->or_al_nextp));
    }
    printf(">>> OR_AL_INF Dump End<<<\n");
}

void ex_VnBranchKind_Print(uint16_t kind) {
    if (kind & 0xFC00) printf("  *** warning *** bit.15-10:Reserved is ON\n");
    printf("  [OFF_REL :%s", (kind & VNBRA_REL) ? " ON ] " : " OFF] ");
    printf(" [OFF_FUNCALL :%s", (kind & VNBRA_FUNCALL) ? " ON ]  " : " OFF]  ");
    printf("[Instruction : ");
    if (kind & VNBRA_JMP) {
        printf("JMP]\n");
        return;
    }
    if (kind & VNBRA_JSR) {
        printf("JSR]\n");
        return;
    }
    static const char* const kConditions[] = {"BRA(BT) ", "BRN(BF) ", "BHI ", "BLS ", "BCC(BHS) ", "BCS(BLO) ",
                                              "BNE ",     "BEQ ",     "BVC ", "BVS ", "BPL ",      "BMI ",
                                              "BGE ",     "BLT ",     "BGT ", "BLE "};
    printf("%s", (kind & VNBRA_BSR) ? "BSR " : kConditions[kind & VNBRA_CONDITION]);
    printf("%s", (kind & VNBRA_D8) ? "D:8 ]\n" : "D:16]\n");
}

void ex_OFFINF_VN_Dump(const OFFINF_VN* r) {
    printf("%s", kOpen);
    printf("ex_OFFINF_VN_Dump(0x%s)\n", ptr(r));
    if (!r) {
        nonePointer();
        printf("%s", kClose);
        return;
    }
    printf("  objfil_posp  obsecsub_posp  secsub_posp  secoffset\n");
    printf("  0x%s   0x%s     0x%s   0x%08x\n", ptr(r->objfil_posp), ptr(r->obsecsub_posp), ptr(r->secsub_posp),
           r->secoffset);
    printf("  symtbl_posp  reltblp_posp  nexttblp    off_data_size\n");
    printf("  0x%s   0x%08x    0x%s  0x%08x\n", ptr(r->symtbl_posp), r->reltblp_posp, ptr(r->nexttblp),
           r->off_data_size);
    printf("  off_inf = 0x%02lx\n", static_cast<unsigned long>(r->off_inf));
    printf("  DBL_LABEL DATAINCODE INDREG  ABS  UP_ON  OFF_DEL_ON MAKE_ON DEL_ON\n");
    auto bit = [&](int b) { return (r->off_inf >> b) & 1; };
    printf("  %1x         %1x          %1x       %1x", bit(7), bit(6), bit(5), bit(4));
    printf("    %1x      %1x          %1x       %1x\n", bit(3), bit(2), bit(1), bit(0));
    printf("  off_bra_kind  = 0x%04lx  ", static_cast<unsigned long>(r->off_bra_kind));
    printf("off_disp  = 0x%08lx\n", static_cast<unsigned long>(r->off_disp));
    if (!(r->off_inf & OFFVN_DATAINCODE)) ex_VnBranchKind_Print(static_cast<uint16_t>(r->off_bra_kind));
    printf("  off_bra_kindc = 0x%04lx  ", static_cast<unsigned long>(r->off_bra_kindc));
    printf("off_dispc = 0x%08lx\n", static_cast<unsigned long>(r->off_dispc));
    if (!(r->off_inf & OFFVN_DATAINCODE)) ex_VnBranchKind_Print(static_cast<uint16_t>(r->off_bra_kindc));
    printf("%s", kClose);
}

void ex_RegisterOffinfVN_Dump(const OTPassContext& cx) {
    if (cx.globals.m_cpuMode & 0x60) {
        printf("CPU TYPE is not VN");
        return;
    }
    printf("<<< REGISTER OFFINF_VN Table >>>\n");
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSectionSub* piece = OBSectionSubList::at(p);
        const SCT_SUB_OPT* first = oc_subOptHead(piece);
        printf("SUB Positoin=0x%s SUB Pt=0x%s SCT_SUB_OPT=0x%s\n", ptr(p), ptr(piece), ptr(first));
        for (const SCT_SUB_OPT* q = first; q; q = q->sub_opt_nexttblp)
            for (auto* r = reinterpret_cast<const OFFINF_VN*>(q->sub_opt_offinftopp); r; r = r->nexttblp)
                ex_OFFINF_VN_Dump(r);
    }
}

void ex_CALLCNTINF_Dump(const CALLCNTINF* c) {
    if (!c) return;
    printf("%s", kOpen);
    printf("ex_CALLCNTINF_Dump  table addr = 0x%s\n", ptr(c));
    auto hash = [](const void* p) { return p ? std::string("0x") + ptr(p) : std::string("0"); };
    printf("callcnt_own_posp(sym) = %s callcnt_child_posp(sym) = %s\n", hash(c->callcnt_own_posp).c_str(),
           hash(c->callcnt_child_posp).c_str());
    if (!c->callcnt_own_posp || !c->callcnt_child_posp) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    printf("Own('%s') Child('%s')\n", symbolName(OBSymbolList::at(c->callcnt_own_posp)),
           symbolName(OBSymbolList::at(c->callcnt_child_posp)));
    printf("callcnt_call_cnt = %10ld  callcnt_nextp = 0x%s\n", static_cast<long>(c->callcnt_call_cnt),
           ptr(c->callcnt_nextp));
    printf("%s", kClose);
}

void ex_REFCNT_Dump(const REFCNT* r) {
    if (!r) return;
    printf("%s", kOpen);
    printf("ex_REFCNT_Dump(REFCNT *pRefCnt)\n");
    printf("POSITION ref_symtbl_posp(POSITION to OBSymbol table) = 0x%s\n", ptr(r->ref_symtbl_posp));
    printf("ULONG ref_symcnt(Opt. can be Reference Count) = %10ld\n", static_cast<long>(r->ref_symcnt));
    printf("ULONG ref_symprocnt(Opt. can be Reference Count.(Profile) = %10ld\n", static_cast<long>(r->ref_symprocnt));
    printf("UBYTE ref_sctinf(Section Information(Add-information)) = 0x%02x\n", r->ref_sctinf);
    static const char* const kBits[] = {"  bit7-ON: REF_PSECT\n", "  bit6-ON: REF_CSECT\n", "  bit5-ON: REF_DSECT\n",
                                        "  bit4-ON: REF_BSECT\n", " bit3-ON: REF_INDEXT\n", "  bit2-ON: REF_ABS16\n",
                                        "  bit1-ON: REF_ABS8\n",  "  bit0-ON: REF_INDIRECT\n"};
    for (int b = 7; b >= 0; --b)
        if (r->ref_sctinf & (1u << b)) printf("%s", kBits[7 - b]);
    printf("UBYTE ref_st_flag(Start Flag) = 0x%02x\n", r->ref_st_flag);
    printf("UBYTE ref_type(Dynamic/Static Access Flag) = 0x%02x\n", r->ref_type);
    if (r->ref_dummy)
        printf("*** warning *** BYTE  ref_dummy(Reserved) = 0x%02x\n", static_cast<unsigned>(static_cast<uint8_t>(r->ref_dummy)));
    printf("ULONG ref_stadr(Start Address) = 0x%08lx\n", static_cast<unsigned long>(r->ref_stadr));
    printf("struct REFCNT *ref_nexttblp(Pointer to next REFCNT table = 0x%s\n", ptr(r->ref_nexttblp));
    printf("%s", kClose);
}

// The two pointer fields print as the other pointers of the dumps do, so
// that a dump compares between hosts and runs.
void ex_ASSINF2_Dump(const ASSINF2* a) {
    if (!a) return;
    printf("%s", kOpen);
    printf("ex_ASSINF2_Dump  table addr = 0x%s\n", ptr(a));
    printf("ass2_stadr(0x%08lx)...ass2_endadr(0x%08lx)\n", static_cast<unsigned long>(a->ass2_stadr),
           static_cast<unsigned long>(a->ass2_endadr));
    printf("ass2_size(0x%08lx)...ass2_mksct_sub_posp(0x%s)\n", static_cast<unsigned long>(a->ass2_size),
           ptr(a->ass2_mksct_sub_posp));
    printf("ass2_reftblp(0x%s)...", ptr(a->ass2_reftblp));
    printf("ass2_nxasstp(0x%s)\n", ptr(a->ass2_nxasstp));
    printf("%s", kClose);
}
