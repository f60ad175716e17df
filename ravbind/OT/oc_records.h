// The link-time optimizer's own records.  They hang on the linker's objects (a
// chain of SCT_SUB_OPT on every section piece, an SCT_OPT on every section, an
// MDL_OPT on every unit, a SYM_OPT beside every symbol, a REL_OPT beside every
// relocation), come zero-filled from oc_maketbl and are released together by
// oc_frtbl.  They are plain records: the allocator hands out raw zeroed blocks,
// so nothing here has a constructor or a destructor.  Field names keep the
// design's record prefixes (sub_opt_, sct_opt_, sym_opt_, mdl_, rel_opt_, off_).
#pragma once
#include <cstdint>

#include "CM/cm_list.h"

struct BASEBLK;
struct OFFINF_KX;

// sub_opt_sctinf: the section kind in bits 3-0 and the class bits above.
enum : uint16_t {
    SCTINF_KIND_MASK = 0x000F,
    SCTINF_KIND_STACK = 7,
    SCTINF_KIND_ABS8 = 3,
    SCTINF_KIND_ABS16 = 4,
    SCTINF_KIND_ABSOLUTE = 15,
    SCTINF_NEAR = 0x0400,
    SCTINF_DATA_GROUP = 0x0800,
    SCTINF_BSS = 0x1000,
    SCTINF_DATA = 0x2000,
    SCTINF_CONST = 0x4000,
    SCTINF_PROGRAM = 0x8000,
};

// sub_opt_inf.
enum : uint8_t {
    SUBINF_DELETED = 0x01,
    SUBINF_COMPILER = 0x02,
    SUBINF_ABSOLUTE_ACCESS = 0x04,
    SUBINF_ALIGN = 0x08,
    SUBINF_ORIGIN = 0x10,
    SUBINF_FORBID = 0x20,  // "Optimize Forbid Section-Sub": no pass may change the piece
    SUBINF_ENTRY_INSIDE = 0x40,
    SUBINF_FSYMBOL = 0x80,
};

// One record per piece that one object file gives a section sub.
struct SCT_SUB_OPT {
    SCT_SUB_OPT* sub_opt_nexttblp;
    CMPosition sub_opt_objfil_posp;
    CMPosition sub_opt_obobsub_posp;
    CMPosition sub_opt_obsecsub_posp;
    BASEBLK* sub_opt_baseblktopp;
    OFFINF_KX* sub_opt_offinftopp;
    OFFINF_KX* sub_opt_offinfendp;
    void* sub_opt_offhashp;
    void* sub_opt_codchgtopp;
    void* sub_opt_litrtopp;
    void* sub_opt_litrendp;
    void* sub_opt_movtopp;
    void* sub_opt_movendp;
    void* sub_opt_jsrtopp;
    void* sub_opt_jsrendp;
    void* sub_opt_gaptopp;
    void* sub_opt_aligntopp;
    void* sub_opt_orgtopp;
    void* sub_opt_dataincodetopp;
    void* sub_opt_sconstptr;
    void* sub_opt_or_al_topp;
    CMPosition sub_opt_secsym_posp;
    uint16_t sub_opt_sctinf;
    uint8_t sub_opt_inf;
    uint8_t sub_opt_inf2;
    uint32_t sub_opt_optflg;
    // The working chains of single passes (sub_opt_work[0] is the first extra
    // word); each chain links its records through their first word.
    void* sub_opt_work[15];
};

// sct_opt_inf and the class byte after it.
enum : uint8_t {
    SCTOPT_KEEP_ABS16 = 0x08,
    SCTOPT_KEEP_ABS8 = 0x10,
    SCTCLASS_STACK = 0x04,
    SCTCLASS_DATA = 0x08,
    SCTCLASS_PROGRAM = 0x80,
};

// One record per output section.
struct SCT_OPT {
    uint8_t sct_opt_inf;
    uint8_t sct_opt_class;
    uint32_t sct_opt_orgaddr;
    uint32_t sct_opt_orgsize;
};

// sym_opt_attr.
enum : uint16_t { SYM_VARIABLE = 0x0001, SYM_FUNCTION = 0x0002, SYM_FATH_ASM = 0x0800 };

// One record per symbol that the optimizer describes.
struct SYM_OPT {
    void* persymp;  // PFUNC_OPT or PVARI_OPT
    CMPosition objfil_posp;
    uint32_t orgaddr;
    uint32_t orgsize;
    uint32_t overlayno;
    uint32_t ref_cnt;
    uint16_t sym_opt_attr;
    uint16_t sym_opt_forbid;
    uint8_t sym_opt_rgpar_seen;
    void* lconstptr;
    uint8_t sym_opt_showinf;  // SHOWINF_DEL_SYM: the optimizer's deletion was reported
};
enum : uint8_t { SHOWINF_DEL_SYM = 0x01 };

// mdl_inf.
enum : uint8_t {
    MDL_DEL_ON = 0x01,
    OBJ_C = 0x02,
    MDL_OPT_ON = 0x04,
    MDL_IOPINC = 0x08,
    MDL_DWARFINC = 0x10,
    MDL_RESERVED = 0x20,
    MDL_RENCMDINC = 0x40,
    MDL_DELCMDINC = 0x80,
};

// One record per unit (compilation unit of an input object).
struct MDL_OPT {
    char* mdl_name;  // owned copy of the module name (in_Name_Allocate)
    uint32_t mdl_nameindex;
    char mdl_date[14];
    uint8_t mdl_inf;
    uint8_t mdl_fpu_option;
    uint8_t mdl_cmpl_switch;
    uint8_t mdl_cmpl_option;
    uint8_t mdl_stack_kind;
    uint8_t mdl_ctrreg_inf;
    CMPosition mdl_objfil_posp;
    CMPosition mdl_module_posp;
    char mdl_map_date[14];
    uint32_t mdl_ctrreg_value;
    const char* mdl_map_name;   // in the unit's string block
    const char* mdl_file_name;  // in the unit's string block
    uint32_t mdl_reserved;
};

// rel_opt_accinf, low byte.
enum : uint32_t {
    SABS_CNT = 0x01,
    ABS8_CNT = 0x02,
    REL_CALL_CNT = 0x04,
    REL_SYM_1 = 0x08,
    DBL_LABEL = 0x80,
};

// One record per relocation that the optimizer describes.
struct REL_OPT {
    uint32_t rel_srchtbl_posp;
    void* rel_opt_sconstptr;
    uint32_t rel_opt_accinf;
};

// off_inf, off_inst_kind and off_relflg of the KX per-instruction records.
enum : uint8_t { DEL_ON = 0x01 };
enum : uint16_t { INST_LITR = 0x001, INST_MOV = 0x002, INST_JSR = 0x004, INST_LABEL = 0x008, INST_MVALBL = 0x010 };
enum : uint8_t { OFF_REL_NON = 0x20 };

// The per-instruction record of KX code, one per instruction offset that the
// optimizer must know, chained per piece in ascending offset.  Its first five
// fields are those that every family's offset record shares (oc_obtoseoff
// reads them).
struct OFFINF_KX {
    OFFINF_KX* next;
    CMPosition objfil_posp;
    CMPosition obsecsub_posp;  // the piece in the unit's list of pieces
    CMPosition secsub_posp;    // the linker section sub
    uint32_t secoffset;        // from the start of the piece
    uint8_t off_inf;
    uint8_t off_inf2;
    uint8_t off_skip;
    uint8_t off_relflg;
    uint16_t off_inst_kind;
    uint16_t off_unused;
    uint8_t off_abs_kind;
    uint16_t off_abs_info;
    CMPosition symtbl_posp;
    void* off_infptr;
};
