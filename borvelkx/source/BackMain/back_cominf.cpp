/*
 * COMINF access of the back end: the record is read from the .cmn file named
 * by the last argument, rewritten at the end of a successful run, and its
 * settings turned once per run into option texts that are parsed with every
 * other option source (each -O value selects a set of the command
 * configuration file; each -P text sets one phase option).
 */
#include "BackMain/back_cominf.h"

#include "BackMain/commandline.h"
#include "BackMain/driver_state.h"
#include "BackMain/logical_error.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"
#include "cmn/cmnfile.h"
#include "cmn/cominf.h"
#include "cmn/demangle.h"
#include "cmn/message.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

COMINF* KX_Cominf = nullptr;

int KX_CurrentCominfLoaded(void) { return KX_Cominf != nullptr; }

void KX_IssueMessage(int number, const char* text) { Msg_Output(nullptr, 0, number, text); }

void KX_ReadCominf(const char* file_name) {
    KX_Cominf = Cominf_Read(CMN_PHASE_BACK_END, file_name);
    if (!KX_Cominf) LogicalError(__FILE__, 113, 1, "共通情報ファイルを入力出来ません。", nullptr);
}

void KX_WriteCominf(const char* file_name) {
    if (Cominf_Write(CMN_PHASE_BACK_END, file_name) == -1)
        LogicalError(__FILE__, 135, 1, "共通情報ファイルを出力出来ません。", nullptr);
}

const char* KX_FindFunctionEntry(int16_t number) {
    if (!KX_Cominf) return nullptr;
    if (number == 0 && BackMain_CurrentFunctionNumber() >= 0) number = BackMain_CurrentFunctionFileNumber();
    for (CominfFileNo* node = KX_Cominf->file_name_no_list; node; node = node->next)
        if (node->number == number) return node->name;
    return nullptr;
}

int32_t KX_ProcessorId(const COMINF* c) {
    bool fpu = c->fpu_type & 4, dsp = c->dsp_option & 1, adv0 = c->advance_mode & 1, adv1 = c->advance_mode & 2;
    if (c->cpu_type == 2 && fpu) return 3;
    if (c->cpu_type == 1 && fpu && !adv1) return 5;
    if (c->cpu_type == 1 && dsp) return 9;
    if (c->cpu_type == 2 && dsp && !adv0) return 10;
    if (c->cpu_type == 2 && adv0 && !dsp) return 11;
    if (c->cpu_type == 2 && adv0 && dsp) return 12;
    if (c->cpu_type == 4 && adv0) return 13;
    if (c->cpu_type == 1 && adv1 && !fpu) return 14;
    if (c->cpu_type == 1 && adv1 && fpu) return 15;
    return c->cpu_type;
}

void MapCominfToOptions(void) {
    if (KX_Cominf) KX_MapCominfTexts(KX_Cominf, [](const char* text, void*) { CmdLine_AppendCommandLine(text); }, nullptr);
}

void KX_MapCominfTexts(const COMINF* c, void (*append)(const char* text, void* context), void* context) {
    char text[256];
    auto add = [&](const char* t) { append(t, context); };
    auto addf = [&](const char* format, long value) {
        std::snprintf(text, sizeof text, format, value);
        add(text);
    };
    auto choose = [&](bool condition, const char* yes, const char* no) { add(condition ? yes : no); };

    addf("-OKX_optimize=%ld", c->optimize);
    if (c->optimize == 0)
        add("-OKX_speed=9");
    else if (c->speed != 0)
        add("-OKX_speed=2");
    else if (c->code_size != 0)
        add("-OKX_speed=0");
    else
        add("-OKX_speed=1");
    choose(c->loop == 1, "-OKX_loop", "-OKX_loop=FALSE");
    if (c->inline_node_number != 0) {
        std::snprintf(text, sizeof text, "-OKX_inline -Pinline,max_total_code_increase_factor=%f",
                      (c->inline_node_number + 100) / 100.0);
        add(text);
        add("-OKX_inline");
    } else {
        add("-OKX_inline=FALSE");
    }
    choose(c->approxdiv == 1, "-OKX_approxdiv=TRUE", "-OKX_approxdiv=FALSE");
    addf("-Plilgen,kxc_division=%ld", c->division);
    choose(c->return_ext == 1, "-OKX_rtnext=TRUE", "-OKX_rtnext=FALSE");
    if (c->fpscr == 0) {
        add("-Plilgen,kxc_fpscr_aggressive=TRUE");
        add("-Plilgen,kxc_fpchg=FALSE");
    } else {
        add("-Plilgen,kxc_fpscr_aggressive=FALSE");
        add("-Plilgen,kxc_fpchg=TRUE");
    }
    choose(c->gbr == 1, "-OKX_gbr=TRUE", "-OKX_gbr=FALSE");
    choose(c->block_copy_runtime == 2, "-Plilgen,kxc_blockcopy=FALSE", "-Plilgen,kxc_blockcopy=TRUE");
    choose(c->shift_runtime == 2, "-Plilgen,kxc_shift=FALSE", "-Plilgen,kxc_shift=TRUE");
    addf("-OKX_cpu=%ld", KX_ProcessorId(c));
    choose(c->volatile_loop == 1, "-Phopt,preprocess_infinite_loop=TRUE", "-Phopt,preprocess_infinite_loop=FALSE");
    choose(c->delete_vacant_loop == 1, "-Phopt,loop_removal=TRUE", "-Phopt,loop_removal=FALSE");
    choose(c->const_var_propagate == 1, "-Pmopt,propagate_init_value_of_const_qualified_var=TRUE",
           "-Pmopt,propagate_init_value_of_const_qualified_var=FALSE");
    choose(c->global_alloc == 1, "-Plopt,allocate_global_variable=TRUE", "-Plopt,allocate_global_variable=FALSE");
    choose(c->infinite_loop == 1, "-Phopt,insert_side_effect_to_infinite_loop=FALSE",
           "-Phopt,insert_side_effect_to_infinite_loop=TRUE");
    addf("-Plopt,exp_create_intconst_const_load=%ld", c->const_load);
    add(c->const_load == 2 ? "-Plopt,const_load_option=1"
                           : c->const_load == 3 ? "-Plopt,const_load_option=2" : "-Plopt,const_load_option=0");
    choose(c->schedule == 1, "-Plopt,postpass_level=1", "-Plopt,postpass_level=0");
    choose(c->struct_alloc == 1, "-Plopt,allocate_auto_struct_or_union=TRUE",
           "-Plopt,allocate_auto_struct_or_union=FALSE");
    addf("-Phopt,unroll_max_amount=%ld", c->max_unroll);
    addf("-OKX_opt_range=%ld", c->opt_range);
    if (c->global_volatile == 1) {
        add("-Pdflow,unoptimize_global_object=TRUE");
        add("-Pmil_gen,unoptimize_global_var=TRUE");
        add("-Pinline,unoptimize_global_variables=TRUE");
    } else {
        add("-Pdflow,unoptimize_global_object=FALSE");
        add("-Pmil_gen,unoptimize_global_var=FALSE");
        add("-Pinline,unoptimize_global_variables=FALSE");
    }
    const char* dsp = (c->dsp_option & 1) ? "TRUE" : "FALSE";
    for (const char* o : {"-Plopt,global_schedule_dsp_combine=", "-Plopt,combine_update_instruction_for_dsp=",
                          "-Plopt,pattern_match_for_dsp_zero_round=", "-Phopt,dspc_mode_unrolling="}) {
        add((std::string(o) + dsp).c_str());
    }
    choose(c->repeat == 1 && c->unaligned != 2, "-OKX_repeat", "-OKX_repeat=FALSE");
    choose(c->unaligned == 2, "-Plilgen,kxc_pack_runtime=TRUE", "-Plilgen,kxc_pack_runtime=FALSE");
    choose(c->scope == 1, "-OKX_scope=TRUE", "-OKX_scope=FALSE");
    choose(c->softpipe == 1, "-OKX_softpipe=TRUE", "-OKX_softpipe=FALSE");
    const char* gbr = c->logic_gbr == 1 ? "TRUE" : "FALSE";
    for (const char* o : {"-Plilgen,kxc_logic_gbr=", "-Plopt,logical_operation_by_gbr_addressing=",
                          "-Plopt,combine_for_gbr_user=", "-Plopt,kxc_logic_gbr=", "-Pmopt,kxc_logic_gbr="}) {
        add((std::string(o) + gbr).c_str());
    }
    choose(c->ansi == 1, "-OKX_strict_ansi=TRUE", "-OKX_strict_ansi=FALSE");
    choose(c->fdiv == 1, "-Pmopt,algebra_int_div_to_float_div=TRUE", "-Pmopt,algebra_int_div_to_float_div=FALSE");
    choose(c->debug_only == 1, "-OKX_debug_only=TRUE", "-OKX_debug_only=FALSE");
    choose(c->nouse_div_inst == 1, "-Plilgen,kxc_div=FALSE", "-Plilgen,kxc_div=TRUE");
    choose(c->alias == 0, "-Pdflow,analyze_type_compatibility=1", "-Pdflow,analyze_type_compatibility=4");
    choose(c->float_order == 1, "-Pmopt,bundle_mul_outside_to_float=TRUE", "-Pmopt,bundle_mul_outside_to_float=FALSE");
    if (c->restrain_copy_prop == 1) {
        add("-Plopt,aggressive_global_copy_propagation=FALSE");
        add("-Plopt,aggressive_local_copy_propagation_before_schedule=FALSE");
        add("-Plopt,copy_propagation=FALSE");
    }
}

int32_t KX_GetFunctionMode(uint32_t fourth_flag_word) {
    uint32_t bits = (fourth_flag_word >> 26) & 7u;
    if (bits != 0) return bits & 4u ? static_cast<int32_t>(bits) - 8 : static_cast<int32_t>(bits);
    int32_t align4 = KX_Cominf ? KX_Cominf->align4 : 0;
    return align4 >= 1 && align4 <= 3 ? align4 : 0;
}

#define KX_FIELD(name) (KX_Cominf ? KX_Cominf->name : 0)
int KX_Option_Is_Speed(void) { return KX_FIELD(speed) == 1; }
int KX_Option_Is_Pic(void) { return KX_FIELD(pic) == 1; }
int KX_Option_Is_EndianLittle(void) { return KX_FIELD(endian) == 1; }
int KX_Option_Is_MacSave(void) { return KX_FIELD(machl_save) == 1; }
int KX_Option_Is_CaseIfThen(void) { return KX_FIELD(case_) == 1; }
int KX_Option_Is_CaseTable(void) { return KX_FIELD(case_) == 2; }
int KX_Option_Is_FpuSingle(void) { return KX_FIELD(fpu) == 1; }
int KX_Option_Is_FpuDouble(void) { return KX_FIELD(fpu) == 2; }
int KX_Option_Is_Dsp(void) { return (KX_FIELD(dsp_option) & 1) != 0; }
int KX_Option_Is_Dspc(void) { return (KX_FIELD(dsp_option) & 2) != 0; }
uint32_t KX_Option_GlobalRegister(void) { return KX_FIELD(global_register); }
int KX_Option_Is_Tbr(void) { return KX_FIELD(tbr) == 1; }
int KX_Option_Is_Map(void) { return KX_FIELD(map_only) == 1; }
const char* KX_Option_MapPointer(void) { return KX_Cominf ? KX_Cominf->map_file : nullptr; }
int KX_Option_Is_SimpleFloatConv(void) { return KX_FIELD(simple_float_conv) == 1; }
int KX_Option_Is_Debug(void) { return KX_FIELD(debug) == 1; }
int KX_Option_Is_UnalignInline(void) { return KX_FIELD(unaligned) == 1; }
int KX_Option_Is_UnalignRuntime(void) { return KX_FIELD(unaligned) == 2; }
int KX_Option_Is_GbrUser(void) { return KX_FIELD(gbr) == 1; }
int KX_Option_Is_GbrAuto(void) { return KX_Cominf && KX_Cominf->gbr == 0; }
int KX_Option_Is_ReturnExt(void) { return KX_FIELD(return_ext) == 1; }
int KX_Option_Is_FixedMax(void) { return (KX_FIELD(dsp_option) & 4) != 0; }
int KX_Option_Is_FixedNoround(void) { return (KX_FIELD(dsp_option) & 8) != 0; }
int KX_Option_Is_FixedConst(void) { return (KX_FIELD(dsp_option) & 16) != 0; }
int KX_Option_Is_EnableRegister(void) { return KX_FIELD(evable_reg) == 1; }
int KX_Option_Is_LangCpp(void) { return KX_FIELD(compiler) == 1; }

char* KX_DemangleFunctionName(const char* name) {
    if (!name || !KX_Option_Is_LangCpp()) return nullptr;
    char* text = nullptr;
    if (Demangle_Name(name, &text) == 0) return text;
    /* a refused name may still come back with partial text */
    std::free(text);
    return nullptr;
}

int KX_Option_Is_SaveContReg(void) { return KX_FIELD(saved_cont_register) == 1; }
int KX_Option_Is_Repeat(void) { return KX_FIELD(repeat) == 1; }
int KX_Option_Is_Inline(void) { return KX_FIELD(inline_) == 1; }
int32_t KX_Option_InlineNo(void) { return KX_FIELD(inline_node_number); }
const char* KX_Option_SourcePointer(void) { return KX_Cominf ? KX_Cominf->filename : nullptr; }
#undef KX_FIELD

int IS_CPU_ADV(void) { return MD_CpuHasFpchg(); }
int IS_CPU_DSP(void) { return MD_CpuHasDsp(); }
int IS_CPU_FPU(void) { return MD_CpuHasFpu(); }
int IS_CPU_FR_REG(void) { return MD_CpuHasFpu(); }
int IS_CPU_DR_REG(void) { return MD_CpuHasDoubleFpu(); }
int IS_CPU_PROCESSOR(void) { return MD_CpuIsProcessor(); }
