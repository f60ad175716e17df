// The stand-ins of in_devtb_stand_in.h: each keeps its place and does nothing
// until its work is built.
#include "OT/in_devtb_stand_in.h"

// Gives each of these set-up steps and passes an empty body, so a call returns at once, reads no
// argument and changes no table.
void in_Define_Forbid() {}
void in_Max_Space_Entry() {}
void in_Cmplinf_Inf_Check() {}
void in_SBR_Check(int) {}
void in_PRO_All_Inpt_Control(int) {}
void in_Relocation_L_S(int) {}
void in_Absolute_Forbid() {}
void in_FSYMBOL_Sec_Check() {}
void in_Jump_Entries_For_Pic_Sec_Check() {}
void in_Ctor_Dtor_Forbid() {}
void in_Setup_Sym_Reference_Counts() {}
void in_Make_OFFINF_KX_Map_Bsr_Bra() {}
void in_Make_Basictbl_Control() {}
void in_Section_Forbid() {}
void in_Check_SubOpt_Tiling() {}
void in_Align_Forbid() {}
void in_Forbid_Entry_Referrers() {}
void in_Forbid_Vector_Sections() {}
void in_LocalSym_Chain() {}
void in_Check_Branch_Reach_Control() {}
void in_Forbid_Asm_Blocks_PQ() {}
void in_Restore_Shared_Const_Addends() {}
void in_Stack_Size_Check() {}
void in_near8_near16_Check() {}
void in_Free_Call_Information_Lists() {}
void in_RegSave_Control() {}
void in_Free_Baseblks_All() {}
void sr_main() {}

// The parameters have no names because nothing reads them, but their types must match the
// declaration: in C++ other types would define a different overload and leave the declared one
// undefined.
void cf_main(uint32_t, uint32_t) {}
void rg_main() {}
void cc_main() {}
void va_main() {}
void fa_main() {}
void ca_main() {}
void sf_main() {}
