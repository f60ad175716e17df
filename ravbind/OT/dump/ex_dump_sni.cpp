// The dumps of the stack-information records: each field of the record and,
// for the attribute bytes, one line per meaning, with a warning for a
// reserved bit or byte that is not 0.
#include <cstdint>
#include <cstdio>

#include "CD/cd_executor.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/setup/oc_records.h"

namespace {
const char kOpen[] = "===vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv===\n";
const char kClose[] = "===^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^===\n";

// "%08lx" of a pointer, or XXXXXXXX under LOG=1 (null stays 00000000).
const char* pointer(const void* p) {
    static char buffers[4][24];
    static int next = 0;
    char* b = buffers[next++ & 3];
    if (!p) std::snprintf(b, sizeof buffers[0], "00000000");
    else if (cd_checkItem("LOG", 1)) std::snprintf(b, sizeof buffers[0], "XXXXXXXX");
    else std::snprintf(b, sizeof buffers[0], "%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    return b;
}
}  // namespace

void ex_SNI_CHILD_Dump(const SNI_CHILD* c) {
    if (!c) return;
    printf("%s", kOpen);
    printf("ex_SNI_CHILD_Dump  table addr = 0x%s\n", pointer(c));
    printf("sni_child_next_p = 0x%s  ", pointer(c->sni_child_next_p));
    printf("sni_child_fil_pos_p = 0x%s\n", pointer(c->sni_child_fil_pos_p));
    printf("sni_child_sym_pos_p = 0x%s\n", pointer(c->sni_child_sym_pos_p));
    printf("sni_child_call_offset = 0x%08lx  ", static_cast<unsigned long>(c->sni_child_call_offset));
    printf("sni_child_outp_nmidx = %10ld\n", static_cast<long>(c->sni_child_outp_nmidx));
    printf("sni_child_dcod_nmidx = %10ld\n", static_cast<long>(c->sni_child_dcod_nmidx));
    uint16_t a = c->sni_child_attribute;
    printf("sni_child_attribute = 0x%04x\n", a);
    if (a & 0x8000) printf("  Bit15: Other(JSR @Rn,etc)\n");
    if (a & 0x4000) printf("  Bit14: Address Reference\n");
    if (a & 0x2000) printf("  Bit13: Non-Definition Symbol\n");
    if (a & 0x1000) printf("  Bit12:ON:Static/OFF:Global Function\n");
    printf("  Bit11-10: Function Attribute  ");
    static const char* const kFunction[] = {"  value: 0x0000:Nomal Function\n", "  value: 0x0400:Runtime Function\n",
                                            "  value: 0x0800:Make to Optimize Sym\n",
                                            "  value: 0x0C00:Non-Addition or ASM\n"};
    printf("%s", kFunction[(a >> 10) & 3]);
    printf("Bit9-7: Call Function Attribute  ");
    static const char* const kCall[] = {"  value: 0x0000:Absolute Address\n", "  value: 0x0080:Memory Indirect\n",
                                        "  value: 0x0100:Register Indirect\n", "  value: 0x0180:PC-Relative\n",
                                        "  value: 0x0200:Un-Used\n",           "  value: 0x0280:Un-Used\n",
                                        "  value: 0x0300:Un-Used\n",           "  value: 0x0380:Other\n"};
    printf("%s", kCall[(a >> 7) & 7]);
    if (a & 0x0040) printf("  Bit6: Vertual Function\n");
    if (a & 0x003F) printf("  *** warning *** Bit5-0: Reserved is not 0\n");
    for (int i = 0; i < 2; ++i)
        if (c->sni_child_reserved[i]) printf("*** warning *** sni_child_dummy[%d] = 0x%02x\n", i, c->sni_child_reserved[i]);
    printf("sni_child_call_stack_size = 0x%08lx\n", static_cast<unsigned long>(c->sni_child_call_stack_size));
    printf("%s", kClose);
}

void ex_SNI_OWN_Dump(const SNI_OWN* o) {
    if (!o) return;
    printf("%s", kOpen);
    printf("ex_SNI_OWN_Dump  table addr = 0x%s\n", pointer(o));
    printf("sni_own_nextp = 0x%s  sni_own_child_p = 0x%s\n", pointer(o->sni_own_nextp), pointer(o->sni_own_child_p));
    printf("sni_own_sym_pos_p = 0x%s  sni_own_outp_nmidx = %10ld\n", pointer(o->sni_own_sym_pos_p),
           static_cast<long>(o->sni_own_outp_nmidx));
    uint8_t a = o->sni_own_attribute;
    printf("sni_own_dcod_nmidx = %10ld\nsni_own_attribute = 0x%02x\n", static_cast<long>(o->sni_own_dcod_nmidx), a);
    if (a & 0x80) printf("  Bit7: Other(JSR @Rn,etc)\n");
    if (a & 0x40) printf("  Bit6: Address Reference\n");
    if (a & 0x20) printf("  Bit5: Interrupt Function\n");
    printf("%s", (a & 0x10) ? "  Bit4: ON:Static Function\n" : "  Bit4: OFF:Global Function\n");
    if (a & 0x08) printf("  Bit3: Vertual Function\n");
    if (a & 0x06) printf("  *** warning *** Bit2-1: Reserved is not 0\n");
    if (a & 0x01) printf("  Bit0: Stack Change\n");
    printf("sni_own_rtos_info = %d\n", o->sni_own_rtos_info);
    static const char* const kRtos[] = {"  Not RTOS Parameter\n", "  #pragma OSCALL\n",   "  #pragma ALMHANDLER\n",
                                        "  #pragma CYCHANDLER\n", "  #pragma INTERRUPT OS\n", "  #pragma TASK\n",
                                        "  #pragma TASKEXCEPTION\n", "  #pragma OSPARAMETER\n"};
    printf("%s", o->sni_own_rtos_info <= 7 ? kRtos[o->sni_own_rtos_info] : "  ?????\n");
    printf("sni_own_variable_prm_info = %d\n", o->sni_own_variable_prm_info);
    printf("%s", o->sni_own_variable_prm_info == 0   ? "  Not Variable Parameter Function\n"
                 : o->sni_own_variable_prm_info == 1 ? "  Variable Parameter Function\n"
                                                     : "  ?????\n");
    printf("%s", kClose);
}

void ex_SNI_VAR_Dump(const SNI_VAR* v) {
    if (!v) return;
    printf("%s", kOpen);
    printf("ex_SNI_VAR_Dump  table addr = 0x%s\n", pointer(v));
    printf("sni_var_nextp = 0x%s  sni_var_fil_pos_p = 0x%s\n", pointer(v->sni_var_nextp), pointer(v->sni_var_fil_pos_p));
    printf("sni_var_sub_pos_p = 0x%s  sni_var_sym_pos_p = 0x%s\n", pointer(v->sni_var_sub_pos_p),
           pointer(v->sni_var_sym_pos_p));
    printf("sni_var_outp_nmidx = %10ld\n", static_cast<long>(v->sni_var_outp_nmidx));
    uint8_t a = v->sni_var_attribute;
    printf("sni_var_attribute = 0x%02x  ", a);
    if (a & 0x80) printf("  Bit7: Reserved\n");
    if (a & 0x40) printf("  Bit6: Reserved\n");
    if (a & 0x20) printf("  Bit5: Undefine Variable Symbol\n");
    printf("%s", (a & 0x10) ? "  Bit4: ON:Static Variable\n" : "  Bit4: OFF:Global Variable\n");
    if (a & 0x0F) printf("  *** warning *** Bit3-0: Reserved is not 0\n");
    for (int i = 0; i < 3; ++i)
        if (v->sni_var_dummy[i]) printf("*** warning *** sni_var_dummy[%d] = 0x%04x\n", i, v->sni_var_dummy[i]);
    printf("%s", kClose);
}
