// The records of the variable-access pass, which moves often-used variables
// into the areas that short absolute addressing reaches: a candidate variable
// with its access counts (REFCNT) and a free area of a map table (ASSINF2)
// with the candidates placed in it.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"

// One candidate variable.
struct REFCNT {
    CMPosition ref_symtbl_posp;
    uint32_t ref_symcnt;     // accesses that can use the short form; the lists are ordered by it
    uint32_t ref_symprocnt;  // the profile's count
    uint8_t ref_sctinf;      // REF_*
    uint8_t ref_st_flag;     // 1 on the first entry placed in an area
    uint8_t ref_type;        // 1 when the counts come from the profile
    int8_t ref_dummy;
    uint32_t ref_stadr;  // the address the placement gave
    REFCNT* ref_nexttblp;
};
// ref_sctinf: the section class (bits 7-4) and the access kind (bits 3-0).
enum : uint8_t {
    REF_PSECT = 0x80,
    REF_CSECT = 0x40,
    REF_DSECT = 0x20,
    REF_BSECT = 0x10,
    REF_INDEXT = 0x08,
    REF_ABS16 = 0x04,
    REF_ABS8 = 0x02,
    REF_INDIRECT = 0x01,
};

// One free area of a map table.
struct ASSINF2 {
    uint32_t ass2_stadr;   // first address
    uint32_t ass2_endadr;  // last address
    uint32_t ass2_size;    // bytes; while placing, the bytes still free
    CMPosition ass2_mksct_sub_posp;  // the section sub made for the area
    REFCNT* ass2_reftblp;            // the entries placed here, in placement order
    ASSINF2* ass2_nxasstp;
};
