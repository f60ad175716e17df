// The records that hang on a function's record (PFUNC_OPT) and the stack
// information's records of functions and their calls: the reader makes them
// from the function, call and stack blocks, the set-up and the passes read
// them.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"

// One call of a function to itself: its offset from the function's start.
struct RECURINF {
    RECURINF* next;
    uint32_t value;
};
// A call the compiler deleted: the callee.  Every deleted call of a caller is
// kept, chained from its calldeltopp.
struct CALLDEL {
    CALLDEL* next;
    CMPosition callee;
};

// sni_child_attribute: 0x8000 no named callee, 0x4000 address reference,
// 0x2000 the callee is a non-definition symbol, 0x1000 a static callee,
// bits 11-10 the function attribute, bits 9-7 the call form.
struct SNI_CHILD {
    SNI_CHILD* sni_child_next_p;
    CMPosition sni_child_fil_pos_p;
    CMPosition sni_child_sym_pos_p;
    uint32_t sni_child_call_offset;
    uint32_t sni_child_outp_nmidx;
    uint32_t sni_child_dcod_nmidx;
    uint16_t sni_child_attribute;
    uint8_t sni_child_reserved[2];
    uint32_t sni_child_call_stack_size;
};
// One per function described while stack information is requested.
struct SNI_OWN {
    SNI_OWN* sni_own_nextp;
    SNI_CHILD* sni_own_child_p;
    CMPosition sni_own_fil_pos_p;
    CMPosition sni_own_sym_pos_p;
    uint32_t sni_own_outp_nmidx;
    uint32_t sni_own_dcod_nmidx;
    uint8_t sni_own_attribute;
    uint8_t sni_own_attribute2;  // bit 7: made from a stack-size entry, then the writer's language bit
    uint8_t sni_own_rtos_info;
    uint8_t sni_own_variable_prm_info;
};

// One instruction of a function that addresses its stack frame.
struct STKACC {
    uint32_t stkacc_offset;  // from the function's start
    uint32_t stkacc_cmdsize;
    int8_t stkacc_chg;
    int8_t stkacc_reg;
    uint8_t stkacc_eainf;
    STKACC* stkacc_nexttblp;
};

// The registers through which a function takes parameters, each with its
// value pairs (kept for the register pass).
struct RPAR_VALUE {
    RPAR_VALUE* next;
    uint32_t first;
    uint32_t second;
};
struct RPAR_REG {
    RPAR_REG* next;
    RPAR_VALUE* values;
    uint8_t reg;
};
