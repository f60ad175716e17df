// The link-time optimizer's own records.  They hang on the linker's objects (a
// chain of SCT_SUB_OPT on every section piece, an SCT_OPT on every section, an
// MDL_OPT on every unit, a SYM_OPT beside every symbol, a REL_OPT beside every
// relocation), come zero-filled from oc_maketbl and are released together by
// oc_frtbl.  They are plain records: the allocator hands out raw zeroed blocks,
// so nothing here has a destructor, and a constructor only where a field held
// beside the record must go with its copy (the offset records').  Field names
// keep the design's record prefixes (sub_opt_, sct_opt_, sym_opt_, mdl_,
// rel_opt_, off_).
#pragma once
#include <cstddef>
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/oc_offsymbol.h"
#include "OT/setup/oc_position.h"
#include "OT/setup/oc_recordplace.h"
#include "OT/setup/oc_recordref.h"

struct OFFINF_KX;

// A base block of a code piece: a stretch that the same-code pass may compare
// (base_noopt 0) or must leave alone (1); offsets from the piece's start, the
// end exclusive.  The blocks of a piece are sorted and do not overlap.
struct BASEBLK {
    CMPosition base_sct_sub_posp;
    uint32_t base_sta_off;
    uint32_t base_end_off;
    uint8_t base_noopt;
    BASEBLK* base_nexttblp;
};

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

// The passes move code and literal pools in words and place the same-code
// masters on boundaries of up to 8 bytes; they keep no wider boundary: a piece
// aligned to more (the compiler's 16 and 32, a fetch line of 128, an
// assembler's 64 or 256) would lose its alignment, and with it the distances
// its code was laid out for, as soon as code in front of it or inside it moved.
inline bool oc_alignBeyondPasses(uint32_t align) { return align > 8; }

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
    // WZ: the function symbols of the piece in offset order.
    struct OT_SYMCHAIN* sub_opt_symchaintopp;
};

// An entry of a WZ piece's chain of function symbols; bit 0 of the flags
// marks a symbol the passes have taken out of the chain's count.
struct OT_SYMCHAIN {
    OT_SYMCHAIN* next;
    uint32_t flags;
    CMPosition symbol;
};

// sct_opt_inf and the class byte after it.
enum : uint8_t {
    ST_DEL_ON = 0x01,     // the object update emptied the section
    ST_ABS_ON = 0x02,     // an absolute_forbid area touches the section
    ST_CTOR_DTOR = 0x04,  // the section holds a constructor or destructor table
    SCTOPT_KEEP_ABS16 = 0x08,
    SCTOPT_KEEP_ABS8 = 0x10,
    FSYMBOL_ON = 0x80,  // a section that fsymbol names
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

// sym_opt_sizeinf: what the compiler says of the symbol's type.
enum : uint16_t {
    SYM_CHAR = 0x0001,
    SYM_SHORT = 0x0002,
    SYM_LONG = 0x0004,
    SYM_FLOAT = 0x0008,
    SYM_DOUBLE = 0x0010,
    SYM_POINTER = 0x0020,
    SYM_ARRY = 0x0040,
    SYM_STRUCT = 0x0080,
    SYM_UNION = 0x0100,
    SYM_ENUM = 0x0200,
    SYM_FUNC = 0x0400,
    SYM_STRING = 0x0800,
    SYM_TEISU = 0x1000,
    SYM_GAP = 0x2000,
    SYM_KAHENCHOU = 0x4000,  // "Kahenchou-Data": data of variable length
    SYM_FRONT_GAP = 0x8000,
};

// sym_opt_attr.
enum : uint16_t {
    SYM_VARIABLE = 0x0001,
    SYM_FUNCTION = 0x0002,
    SYM_STATIC = 0x0004,
    SYM_INTRUPT = 0x0008,
    SYM_ADR_REF = 0x0010,
    SYM_ADR_NONREF = 0x0000,
    SYM_INL_INC = 0x0020,
    SYM_TAIL_REC = 0x0040,
    SYM_INFINITY_LOOP = 0x0080,
    SYM_REGSAVE = 0x0100,
    SYM_NONREGSAVE = 0x0000,
    SYM_PRG_SAVE = 0x0200,
    SYM_PRG_NONSAVE = 0x0400,
    SYM_FATH_ASM = 0x0800,
    SYM_RGMEMCALL = 0x1000,
    SYM_NOREF = 0x2000,
    SYM_SON_RGPAR3 = 0x4000,
    SYM_OWN_RGPAR3 = 0x8000,
};

// sym_opt_attr2.
enum : uint16_t {
    SYM_NEARKEY_8 = 0x0001,   // SYM_NEARKEY(8)
    SYM_NEARKEY_16 = 0x0002,  // SYM_NEARKEY(16)
    SYM_VIRTUAL = 0x0004,
    SYM_STACK_CHG = 0x0008,
    SYM_OPTIMIZE = 0x0010,
    SYM_ATTR2_FUNCTION_READ = 0x0800,  // set by the function reader
    SYM_EVENACCESS = 0x1000,
    SYM_END_FUNC = 0x2000,
    SYM_PRG_ABS16 = 0x4000,
    SYM_NO_REGALOC = 0x8000,
};

// sym_opt_forbid: the passes that may not touch the symbol (bits 0x1E00 reserved).
enum : uint16_t {
    SYM_DEL_FORBID = 0x0001,
    SYM_SAM_FORBID = 0x0002,
    SYM_VAR_FORBID = 0x0004,
    SYM_FUN_FORBID = 0x0008,
    SYM_BRA_FORBID = 0x0010,
    SYM_STR_FORBID = 0x0020,
    SYM_STL_FORBID = 0x0040,
    SYM_REG_FORBID = 0x0080,
    SYM_CAC_FORBID = 0x0100,
    SYM_ALL_FORBID = 0x03FF,  // every forbid bit, the unnamed 0x0200 included
    SYM_RGPARMIX = 0x2000,
    SYM_LOCAT_ABS8 = 0x4000,
    SYM_ACCS_OPT = 0x8000,
};

// sym_opt_inf.
enum : uint8_t {
    SYMINF_OBJ_C = 0x02,  // OBJ_C: the information came from a compiled unit
    SYM_STACK_ACC = 0x04,
    SYM_EEPMOV = 0x08,
    SYM_NO_OPT = 0x10,
    SYM_STATUP = 0x20,
    SYM_MAKE_ON = 0x40,
    SYM_UPDATE = 0x80,
};

// sym_opt_showinf (set by the passes).
enum : uint8_t {
    DEL_SYM = 0x01,
    CRT_SYM = 0x02,
    CHG_SYM = 0x04,
    IND_INF = 0x08,
    MOV_SYM_KX = 0x10,
    ABS16_INF = 0x20,
    ABS8_INF = 0x40,
    SYM_MOVED_VARIABLE = 0x80,
};

// sym_opt_cmpl_option: the compiler options of the defining unit.
enum : uint8_t {
    SYM_CMPL_REGI_ON = 0x01,
    SYM_CMPL_SHFT_ON = 0x02,
    SYM_CMPL_LOOP_ON = 0x04,
    SYM_CMPL_SWCH_ON = 0x08,
    SYM_CMPL_INLN_ON = 0x10,
    SYM_CMPL_STRU_ON = 0x20,
    SYM_CMPL_EXPR_ON = 0x40,
};

// sym_opt_arrange: the width of the absolute address the symbol is reached by.
enum : uint8_t {
    SYM_ARRANGE_16 = 0x08,
    SYM_ARRANGE_20 = 0x10,
    SYM_ARRANGE_28 = 0x20,
    SYM_ARRANGE_OTHER = 0x40,
};

// sym_opt_rgpar_seen.
enum : uint8_t {
    SYM_RGPAR_SEEN = 0x01,    // a function's register-parameter flag has been read
    SYM_MODULE_UNDONE = 0x02, // the record was cleared when its module was undone
};

struct OFFINF_WZ;

class OBSectionSub;

// One literal constant: a relocation whose symbol is a function (or another
// code symbol) and whose addend points inside it.  Chained from the symbol's
// SYM_OPT (lconstptr) through lc_next.  The relocation is named by its place
// in the link's relocation list (OCRelPos of oc_serch.h), the entry reached
// through the list.
enum : uint8_t {
    LC_RESET = 0x01,    // the place was deleted, or its relocation removed
    LC_MADE = 0x02,
    LC_NOPIECE = 0x04,  // no section piece holds the place
    LC_FROZEN1 = 0x08,
    LC_FROZEN2 = 0x10,
};
struct LCONST {
    uint8_t lc_flg;
    int32_t lc_offset;
    uint32_t lc_work[2];
    uint32_t lc_symaddr;
    OBSectionSub* lc_sympiece;
    OBSectionSub* lc_dstpiece;
    uint32_t lc_target;
    uint32_t lc_dststart;
    uint32_t lc_dstend;
    uint32_t lc_relpos;
    LCONST* lc_next;
    // What the relocation scan records: which term of the relocation holds
    // the symbol, its addend, and the section sub and object piece of the
    // relocated place.
    uint32_t lc_termno;
    int32_t lc_addend;
    CMPosition lc_secsub_posp;
    CMPosition lc_obsecsub_posp;
};

// One shared constant: a relocation that names a section symbol with an
// addend, which the passes keep right when the section's code moves.
// Chained from the referenced piece's SCT_SUB_OPT (sub_opt_sconstptr).  The
// flag byte comes first: the object update marks a constant whose relocation
// it removes through the REL_OPT's pointer.
enum : uint8_t {
    SC_DONE = 0x01,    // a pass's mark: the addend is no longer the scan's
    SC_MADE = 0x02,
    SC_NOPIECE = 0x04,  // no section piece holds the place after the passes
    SC_BIASED = 0x08,  // an R_KX_DIR20SH addend held 0x80 below its value
};
// (A record per shared constant: its words lie together before its pointers,
// so that no word stands alone in a pointer's room.  Its positions are
// four-byte numbers (oc_position.h) and its two pieces four-byte links
// (oc_recordref.h): 72 bytes, which the C library hands out in 80, not 88 in
// 96.)
struct SCONST {
    uint8_t sc_flg;
    uint32_t sc_termno;
    int32_t sc_addend;
    uint32_t sc_relpos;
    uint32_t sc_work[2];
    OCPositionRef sc_secsub_posp;    // the section symbol's section sub
    OCPositionRef sc_obsecsub_posp;  // the referenced object piece
    SCONST* sc_next;
    // What the object update records before an edit: the piece's first byte
    // (absolute), the piece (its RAM twin when it runs from RAM), the piece and
    // object-piece record that hold the place, the place's address, and the
    // first and last byte of the holding piece.
    OCRecordRef<OBSectionSub> sc_piece;
    OCRecordRef<OBSectionSub> sc_dstpiece;
    SCT_SUB_OPT* sc_subopt;
    uint32_t sc_pieceaddr;
    uint32_t sc_target;
    uint32_t sc_dststart;
    uint32_t sc_dstend;
};
static_assert(sizeof(SCONST) == 72);

// One record per symbol that the optimizer describes.
struct SYM_OPT {
    void* persymp;  // PFUNC_OPT (SYM_FUNCTION) or PVARI_OPT (SYM_VARIABLE)
    CMPosition objfil_posp;
    uint16_t sym_opt_sizeinf;
    uint16_t sym_opt_attr;
    uint16_t sym_opt_attr2;
    uint16_t sym_opt_forbid;
    uint8_t sym_opt_inf;
    uint8_t sym_opt_showinf;  // SHOWINF_DEL_SYM: the optimizer's deletion was reported
    uint8_t aligndata;
    int8_t fsymbol;
    uint8_t sym_opt_cmpl_option;
    uint8_t sym_opt_arrange;
    uint8_t sym_opt_register;  // bits 0x03: the register pass must leave the function's registers
    uint8_t sym_opt_defpos_kind;
    const char* sym_opt_defpos_file;  // in the unit's string block
    const char* sym_opt_defpos_name;  // in the unit's string block
    uint32_t overlayno;
    uint32_t ref_cnt;
    uint32_t orgaddr;
    uint32_t orgsize;
    LCONST* lconstptr;
    uint8_t sym_opt_rgpar_seen;
    OFFINF_WZ* sym_lbl_offinfp;
    uint32_t oscall_cnt;  // calls of the function as an operating-system service
    void* pq_ownp;        // the PQ owner entry (PQ_OWN) of the stack information
    CMPosition sym_opt_owner_posp;  // a VN local label: the function that holds it
};

struct SNI_VAR;

// One record per variable.
struct PVARI_OPT {
    uint32_t abs8_cnt;
    uint32_t sabs_cnt;
    uint32_t pro8_cnt;
    uint32_t spro_cnt;
    SNI_VAR* sni_var_p;
};

// sni_var_attribute.
enum : uint8_t { SNI_VAR_STATIC = 0x10, SNI_VAR_UNDEFINED = 0x20 };

// One record per variable of the stack information file, on the reader's
// variable list.
struct SNI_VAR {
    SNI_VAR* sni_var_nextp;
    CMPosition sni_var_fil_pos_p;
    CMPosition sni_var_sub_pos_p;
    CMPosition sni_var_sym_pos_p;
    uint32_t sni_var_outp_nmidx;
    uint8_t sni_var_attribute;
    uint8_t sni_var_dummy[3];
};

// One record per function.
struct PFUNC_OPT {
    void* stkacctopp;
    void* calldeltopp;
    void* recurinftopp;
    void* rpar_copyp;
    void* rpar_makep;
    uint32_t sv_off;
    uint32_t rc_off;
    uint32_t call_cnt;
    uint32_t pro_call_cnt;
    uint8_t call_reg_flag;
    int8_t sv_len;
    int8_t rc_len;
    uint8_t sv_flag;
    void* sv_offp;
    void* rc_offp;
    int8_t sv_no;
    uint8_t sv_multi;
    uint16_t dummy;
    uint32_t rc_no;
    uint16_t stack_flags;
    uint32_t stacksize;  // 0xFFFFFFFF: no size given yet
    void* sni_own_p;
    void* forbid_rangetopp;
    void* jmptbl_topp;
    void* regpairtopp;  // REGPAIR_INF, the latest record first
    void* fixregtopp;   // FIXREG_INF, the latest record first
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
    uint16_t mdl_opt_forbid;  // the unit's forbid bits, laid out as sym_opt_forbid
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
    uint16_t mdl_support_opt;  // one bit per optimization the unit allows
    uint8_t mdl_register_flag;  // 0x80: the unit's functions keep their registers
    // The SBR check: 0x20 the unit takes part, 0x40, and in bits 1-0 its
    // state (0 it gives mdl_sbr_address, 1 a user object).
    uint8_t mdl_sbr_state;
    uint32_t mdl_sbr_address;
    // The option word: 0x100 keeps the unit's code where it is (the cache
    // pass neither divides its pieces nor moves it).
    uint32_t mdl_optflg;
    // 0x80: the unit has a piece of C$BSEC, the start-up clearing table.
    uint8_t mdl_bsec_mark;
};

// rel_opt_accinf, low byte.
enum : uint32_t {
    SABS_CNT = 0x01,
    ABS8_CNT = 0x02,
    REL_CALL_CNT = 0x04,
    REL_SYM_1 = 0x08,
    DBL_LABEL = 0x80,
    REL_LCONST_SHOWN = 0x100,  // message 5 was given for the relocation's literal constant
};

// One record per relocation that the optimizer describes.
struct REL_OPT {
    uint32_t rel_srchtbl_posp;
    void* rel_opt_sconstptr;
    uint32_t rel_opt_accinf;
};

// off_inf.
enum : uint8_t {
    DEL_ON = 0x01,
    OFF_MAKE_ON = 0x02,
    OFF_DEL_ON = 0x04,
    OFF_UP_ON = 0x08,
    OFF_ABS = 0x10,
    OFF_INDREG = 0x20,
    OFF_DATAINCODE = 0x40,
    // DBL_LABEL (0x80) is shared with rel_opt_accinf above.
};
// off_inf2.
enum : uint8_t {
    OFF_SPECIAL_LABEL = 0x01,
    OFF_SYMBOL_ASIDE = 0x02,  // the record names a symbol, held beside it (oc_offsymbol.h)
};
// off_inst_kind.
enum : uint16_t {
    INST_LITR = 0x001,
    INST_MOV = 0x002,
    INST_JSR = 0x004,
    INST_LABEL = 0x008,
    INST_MVALBL = 0x010,
    INST_ALIGN = 0x020,
    INST_UNDEF = 0x040,
    INST_FREE = 0x080,
    INST_MOVI20 = 0x100,
    INST_RTSN = 0x200,  // the block ends in RTS/N or RTV/N (no delay slot)
    INST_RTS = 0x400,   // the block ends in RTS
};
// off_relflg.
enum : uint8_t {
    OFF_REL_OFF = 0x01,
    OFF_REL_WORD = 0x02,
    OFFKX_DBL_LOW = 0x10,
    OFF_REL_NON = 0x20,
    OFF_REL_GAP = 0x40,
    OFF_REL_MAKE = 0x80,
};

// The per-instruction record of KX code, one per instruction offset that the
// optimizer must know, chained per piece in ascending offset.  Its link,
// place, offset and deletion bit (DEL_ON of off_inf) stand where every
// family's offset record has them (oc_obtoseoff reads the place and the
// offset, the walks that any family runs the link and the bit).  Its
// positions were four-byte numbers each (oc_position.h), which brought a
// record from 64 bytes to 48; the symbol that a few records name is held
// beside them (oc_offsymbol.h), which brought it to 40; and the unit, piece
// and section sub, the same for every record of a piece, are one number of
// their place (oc_recordplace.h): 32 bytes.
struct OFFINF_KX {
    OFFINF_KX() = default;
    // A copy takes the other's place and symbol; the fields of the place are
    // never copied alone.
    OFFINF_KX(const OFFINF_KX& other)
        : next(other.next),
          off_place(other.off_place),
          secoffset(other.secoffset),
          off_inf(other.off_inf),
          off_inf2(other.off_inf2),
          off_skip(other.off_skip),
          off_relflg(other.off_relflg),
          off_inst_kind(other.off_inst_kind),
          symtbl_posp(other.symtbl_posp),
          off_infptr(other.off_infptr) {}
    OFFINF_KX& operator=(const OFFINF_KX& other) {
        next = other.next;
        off_place = other.off_place;
        secoffset = other.secoffset;
        off_inf = other.off_inf;
        // The symbol before the bits: its bit in off_inf2 tells whether this
        // record holds one in the table to give back.
        symtbl_posp = other.symtbl_posp;
        off_inf2 = other.off_inf2;
        off_skip = other.off_skip;
        off_relflg = other.off_relflg;
        off_inst_kind = other.off_inst_kind;
        off_infptr = other.off_infptr;
        return *this;
    }

    OFFINF_KX* next;
    uint32_t off_place;  // the number of the unit, piece and section sub together
    uint32_t secoffset;  // from the start of the piece
    uint8_t off_inf;
    uint8_t off_inf2;
    uint8_t off_skip;
    uint8_t off_relflg;
    uint16_t off_inst_kind;
    // The three positions of the place, and the symbol at the record's
    // offset if it names one: no room of their own, at the record's first
    // byte.
    [[no_unique_address]] OCPlacePosition<OFFINF_KX, OCPlaceField::Unit> objfil_posp;
    [[no_unique_address]] OCPlacePosition<OFFINF_KX, OCPlaceField::Piece> obsecsub_posp;  // the piece in the unit's list
    [[no_unique_address]] OCPlacePosition<OFFINF_KX, OCPlaceField::Section> secsub_posp;  // the linker section sub
    [[no_unique_address]] OCOffsetSymbol<OFFINF_KX> symtbl_posp;
    void* off_infptr;

    static constexpr uint8_t kSymbolAside = OFF_SYMBOL_ASIDE;
};

// The hashed index of the module symbol index: chains in buckets, in
// ascending key order when sorted.  A sorted index keeps 1024 buckets, a key
// in bucket key mod 1024; the others start with 1024 and double as their
// keys come to twice as many, so that a chain stays a few entries long
// however many symbols a module has.  (A piece's offset index, behind
// sub_opt_offhashp, is in_offset_index's own.)
struct INIndexEntry {
    uint32_t key;
    uint32_t pooled;  // taken from the index entry pool, given back to it
    void* value;
    INIndexEntry* prev;
    INIndexEntry* next;
    INIndexEntry* same;  // further entries of the same key
};
enum : uint32_t { IN_INDEX_BUCKETS = 1024 };
struct INIndex {
    uint32_t count;
    uint32_t buckets;       // a power of two
    INIndexEntry** bucket;  // the chains: first, or an array of buckets
    uint8_t multiple;       // several entries per key allowed
    uint8_t sorted;         // chains kept in ascending key order
    INIndexEntry* first[IN_INDEX_BUCKETS];
};

// jsr_kind: the branch kinds, one bit each.
enum : uint32_t {
    JSR_BT = 0x00001,
    JSR_BF = 0x00002,
    JSR_BTS = 0x00004,
    JSR_BFS = 0x00008,
    JSR_BSR = 0x00010,
    JSR_BRA = 0x00020,
    JSR_BSRF = 0x00040,
    JSR_BRAF = 0x00080,
    JSR_JSR = 0x00100,
    JSR_JMP = 0x00200,
    JSR_RTS = 0x00400,
    JSR_RTE = 0x00800,
    JSR_TRAPA = 0x01000,
    JSR_LABEL = 0x02000,
    JSR_JSRN = 0x04000,
    JSR_FUNCTION_CALL = 0x08000,
    JSR_RTSN = 0x10000,
    JSR_RTVN = 0x20000,
};
// The kinds whose word holds no displacement: a branch through a register
// (BSRF, BRAF, JSR, JMP) or the JSR/N form.
constexpr uint32_t JSR_WITHOUT_DISPLACEMENT = JSR_BSRF | JSR_BRAF | JSR_JSR | JSR_JMP | JSR_JSRN;  // 0x43C0

// One record per call, jump or PC-relative branch of KX code, on its piece's
// list in ascending offset.  Its symbol is a four-byte number (oc_position.h)
// and its offset records four-byte links (oc_recordref.h): 40 bytes, which
// the C library hands out in 48, not 56 in 64.  The list's own link stays a
// pointer.
struct JSRINF {
    uint32_t jsr_secoffset;
    OCPositionRef jsr_symtbl_posp;
    uint32_t jsr_kind;
    uint32_t jsr_kindc;
    int16_t jsr_disp;
    int16_t jsr_dispc;
    int16_t jsr_chdisp;
    OCRecordRef<OFFINF_KX> jsr_movoffp;
    OCRecordRef<OFFINF_KX> jsr_branchoffp;
    JSRINF* jsr_nexttblp;
};
static_assert(sizeof(JSRINF) == 40);

// A cell of a MOV's list of the calls and jumps that use the loaded register,
// or of a literal's list of the loads that load it.  Its offset record and
// its list's link are four-byte links (oc_recordref.h): 8 bytes, not 16.
struct OFFINF_CELL {
    OCRecordRef<OFFINF_KX> offinfp;
    OCRecordRef<OFFINF_CELL> next;
};
static_assert(sizeof(OFFINF_CELL) == 8);

// One record per literal-loading MOV of KX code, on its piece's list in
// ascending offset.  Its literal's offset record, the head of its cells and
// the list's own link are four-byte links (oc_recordref.h), its words lying
// together before them: 24 bytes, not 32.  A pass that splices the cells or
// the list by address holds the link's address as an OCLinkAt.
struct MOVINF {
    uint32_t mov_secoffset;
    uint8_t mov_kind;  // 1 MOV.L (a 4-byte literal), 0 MOV.W
    uint8_t mov_disp;  // the raw 8-bit field
    uint8_t mov_stackacc;
    uint32_t mov_jmprefcnt;
    OCRecordRef<OFFINF_KX> mov_litroffp;
    OCRecordRef<OFFINF_CELL> mov_jmpoffp;
    OCRecordRef<MOVINF> mov_nexttblp;
};
static_assert(sizeof(MOVINF) == 24);

// One record per literal word of KX code (a pool entry), on its piece's list
// in ascending offset.  The head of its cells is a four-byte link, as a
// load's is: 24 bytes, not 32.
struct LITRINF {
    uint32_t litr_secoffset;
    uint8_t litr_addrflag;  // 1 an address constant, 0 a constant or a pool gap
    uint8_t litr_size4;     // 1 a 4-byte literal, 0 a 2-byte one
    uint16_t litr_refcnt;
    OCRecordRef<OFFINF_CELL> litr_movoffp;
    uint32_t litr_reltbl_posp;  // the relocation's place in the link's list, 0 for none
    LITRINF* litr_nexttblp;
};
static_assert(sizeof(LITRINF) == 24);

// A gap record of the WZ and PQ families: an alignment, origin or
// instruction-alignment gap behind an offset record of kind OFFWZ_GAP.
enum : uint8_t { ORAL_ALIGN = 1, ORAL_INSTALIGN = 3 };
enum : uint8_t { ORAL_AT_FUNCTION_END = 0x02 };
struct OR_A_GAP_INF {
    OR_A_GAP_INF* next;
    uint8_t ubytOrAlKind;
    uint32_t value;  // the alignment, or the offset an origin gap must reach
    void* record;
    uint8_t flags;
    uint8_t nextInstSize;
    CMPosition headSymbol;
};

// The offset record of the WZ and PQ families (OFFINF_QC has the same layout).
enum : uint16_t { OFFWZ_FUNCTION_HEAD = 0x008, OFFWZ_GAP = 0x800 };
// Its place is one number, as the KX record's is, and its fields stand where
// the KX record has its own.
struct OFFINF_WZ {
    OFFINF_WZ() = default;
    OFFINF_WZ(const OFFINF_WZ& other)
        : next(other.next),
          off_place(other.off_place),
          secoffset(other.secoffset),
          off_flg(other.off_flg),
          off_spare(other.off_spare),
          off_kind(other.off_kind),
          off_gapsize(other.off_gapsize),
          off_infptr(other.off_infptr) {}
    OFFINF_WZ& operator=(const OFFINF_WZ& other) {
        next = other.next;
        off_place = other.off_place;
        secoffset = other.secoffset;
        off_flg = other.off_flg;
        off_spare = other.off_spare;
        off_kind = other.off_kind;
        off_gapsize = other.off_gapsize;
        off_infptr = other.off_infptr;
        return *this;
    }

    OFFINF_WZ* next;
    uint32_t off_place;  // the number of the unit, piece and section sub together
    uint32_t secoffset;
    uint8_t off_flg;  // bit 0: deleted
    uint8_t off_spare;
    uint16_t off_kind;
    uint32_t off_gapsize;
    [[no_unique_address]] OCPlacePosition<OFFINF_WZ, OCPlaceField::Unit> objfil_posp;
    [[no_unique_address]] OCPlacePosition<OFFINF_WZ, OCPlaceField::Piece> obsecsub_posp;
    [[no_unique_address]] OCPlacePosition<OFFINF_WZ, OCPlaceField::Section> secsub_posp;
    void* off_infptr;  // OR_A_GAP_INF of a gap; the symbol position of a function head
};
using OFFINF_QC = OFFINF_WZ;
static_assert(sizeof(OFFINF_KX) == 32);
static_assert(offsetof(OFFINF_KX, symtbl_posp) == 0, "the symbol's field stands for the record's address");
static_assert(offsetof(OFFINF_KX, objfil_posp) == 0 && offsetof(OFFINF_KX, obsecsub_posp) == 0 &&
                  offsetof(OFFINF_KX, secsub_posp) == 0,
              "the place's fields stand for the record's address");
static_assert(offsetof(OFFINF_WZ, objfil_posp) == 0 && offsetof(OFFINF_WZ, obsecsub_posp) == 0 &&
                  offsetof(OFFINF_WZ, secsub_posp) == 0,
              "the place's fields stand for the record's address");
static_assert(offsetof(OFFINF_WZ, off_place) == offsetof(OFFINF_KX, off_place) &&
              offsetof(OFFINF_WZ, secoffset) == offsetof(OFFINF_KX, secoffset) &&
              offsetof(OFFINF_WZ, off_flg) == offsetof(OFFINF_KX, off_inf) &&
              offsetof(OFFINF_WZ, off_infptr) == offsetof(OFFINF_KX, off_infptr));

// A forbidden range of a function: the passes keep out of [start, start + size)
// for the kinds of its flags.
struct FORBID_RANGE {
    FORBID_RANGE* next;
    uint32_t fbr_start;
    uint32_t fbr_size;
    uint32_t fbr_flags;
};
