// The DWARF 2 and 3 codes of tags, attributes and forms that the linker's
// DWARF tables look at.
#pragma once

enum : unsigned {
    DW_TAG_array_type = 0x01, DW_TAG_class_type = 0x02, DW_TAG_enumeration_type = 0x04,
    DW_TAG_formal_parameter = 0x05, DW_TAG_member = 0x0d, DW_TAG_pointer_type = 0x0f,
    DW_TAG_reference_type = 0x10, DW_TAG_compile_unit = 0x11, DW_TAG_structure_type = 0x13,
    DW_TAG_subroutine_type = 0x15, DW_TAG_typedef = 0x16, DW_TAG_union_type = 0x17,
    DW_TAG_unspecified_parameters = 0x18, DW_TAG_inheritance = 0x1c, DW_TAG_ptr_to_member_type = 0x1f,
    DW_TAG_subrange_type = 0x21, DW_TAG_access_declaration = 0x23, DW_TAG_base_type = 0x24,
    DW_TAG_const_type = 0x26, DW_TAG_enumerator = 0x28, DW_TAG_friend = 0x2a, DW_TAG_volatile_type = 0x35,
    DW_TAG_restrict_type = 0x37, DW_TAG_unspecified_type = 0x3b, DW_TAG_partial_unit = 0x3c,
    DW_TAG_label = 0x0a, DW_TAG_lexical_block = 0x0b, DW_TAG_inlined_subroutine = 0x1d,
    DW_TAG_catch_block = 0x25, DW_TAG_subprogram = 0x2e, DW_TAG_try_block = 0x32, DW_TAG_variable = 0x34,
    DW_TAG_MORDASK_saturation_type = 0x4080, DW_TAG_MORDASK_circular_type = 0x4081,
};

enum : unsigned {
    DW_AT_location = 0x02, DW_AT_name = 0x03, DW_AT_stmt_list = 0x10, DW_AT_producer = 0x25,
    DW_AT_containing_type = 0x1d, DW_AT_return_addr = 0x2a, DW_AT_count = 0x37, DW_AT_decl_file = 0x3a,
    DW_AT_declaration = 0x3c, DW_AT_external = 0x3f, DW_AT_frame_base = 0x40, DW_AT_type = 0x49,
    DW_AT_ranges = 0x55, DW_AT_low_pc = 0x11, DW_AT_high_pc = 0x12, DW_AT_data_member_location = 0x38,
    DW_AT_specification = 0x47, DW_AT_use_location = 0x4a, DW_AT_vtable_elem_location = 0x4d,
};

enum : unsigned {
    DW_FORM_addr = 0x01, DW_FORM_block2 = 0x03, DW_FORM_block4 = 0x04, DW_FORM_data2 = 0x05,
    DW_FORM_data4 = 0x06, DW_FORM_data8 = 0x07, DW_FORM_string = 0x08, DW_FORM_block = 0x09,
    DW_FORM_block1 = 0x0a, DW_FORM_data1 = 0x0b, DW_FORM_flag = 0x0c, DW_FORM_sdata = 0x0d,
    DW_FORM_strp = 0x0e, DW_FORM_udata = 0x0f, DW_FORM_ref_addr = 0x10, DW_FORM_ref1 = 0x11,
    DW_FORM_ref2 = 0x12, DW_FORM_ref4 = 0x13, DW_FORM_ref8 = 0x14, DW_FORM_ref_udata = 0x15,
};
