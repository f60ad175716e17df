// The debugging-information entries: the type walk over declarator chains,
// the shapes shared between entries, the variants of variables and
// parameters, member locations and structures referred to before their
// definition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frt/dbg_dwarf.h"
#include "frt/dbg_entries.h"
#include "frt/dbg_producer.h"
#include "frt/dbg_records.h"
#include "frt/frt.h"
#include "frt/tests/harness.h"
#include "frt/tyblk.h"

namespace {

class DwEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    fe_cominf = new FeCominf();
    fe_cominf->filename = "t.c";
    fe_cominf->debug = 1;
    fe_msg_hook = fe_test_hook;
    frt_exit_hook = fe_test_exit;
    fe_msgs().clear();
    dw_reset();
    dw_begin_unit();
  }
  void TearDown() override {
    dw_reset();
    delete fe_cominf;
    fe_cominf = nullptr;
    fe_msg_hook = nullptr;
    frt_exit_hook = nullptr;
  }
  // The entries after the compile unit, as tag names the test can read.
  static std::string tags() {
    std::string s;
    for (size_t i = 1; i < dw_state.order.size(); ++i) {
      const DwEntry* e = dw_state.order[i];
      if (!s.empty()) s += ' ';
      if (!e->abbrev) {
        s += "end";
        continue;
      }
      switch (e->abbrev->tag) {
        case DW_TAG_pointer_type: s += "ptr"; break;
        case DW_TAG_const_type: s += "const"; break;
        case DW_TAG_array_type: s += "array"; break;
        case DW_TAG_subrange_type: s += "sub" + std::to_string(value(e, DW_AT_count)->num); break;
        case DW_TAG_subroutine_type: s += "fn"; break;
        case DW_TAG_formal_parameter: s += "param"; break;
        default: s += std::to_string(e->abbrev->tag);
      }
    }
    return s;
  }
  static const DwValue* value(const DwEntry* e, uint32_t attr) {
    for (int i = 0; i < DW_SLOTS && e->abbrev->attrs[i].state == 2; ++i)
      if (e->abbrev->attrs[i].attr == attr) return &e->values[i];
    return nullptr;
  }
  static std::vector<uint32_t> attrs(const DwEntry* e) {
    std::vector<uint32_t> v;
    for (int i = 0; i < DW_SLOTS && e->abbrev->attrs[i].state == 2; ++i) v.push_back(e->abbrev->attrs[i].attr);
    return v;
  }
  static TyBlk* array(TyBlk* of, int count) {
    TyBlk* a = mk_tyblk(0xA4, of);
    a->tbeleno = count;
    return a;
  }
  static TyBlk* proto(TyBlk* result, std::vector<TyBlk*> params) {
    TyBlk* f = mk_tyblk(0x82, result);
    f->tbfunflg |= TB_PROTO;
    ProtoArg** tail = &f->tbargls;
    for (TyBlk* p : params) {
      ProtoArg* a = tb_newarg();
      a->pttype = p;
      *tail = a;
      tail = &a->ptnext;
    }
    return f;
  }
};

// Declarators become modifier, array and subroutine entries, innermost
// first, each referring to the one before.
TEST_F(DwEntries, TypeWalkOfDeclarators) {
  TyBlk* i = tb_basic(0x04);
  struct Case {
    const char* what;
    TyBlk* type;
    int base;
    const char* entries;
    int outermost;  // index in the entries of the type returned
  } cases[] = {
      {"int *a[3]", array(mk_tyblk(0x80, i), 3), 6, "ptr array sub3 end", 1},
      {"int a[2][3]", array(array(i, 3), 2), 6, "array sub2 sub3 end", 0},
      {"void (*f)(int)", mk_tyblk(0x80, proto(tb_basic(0x84), {i})), 49, "fn param end ptr", 3},
      {"const void *p", mk_tyblk(0x80, tb_basic(0x84, TB_CONST)), 49, "const ptr", 1},
  };
  for (const Case& c : cases) {
    dw_reset();
    dw_begin_unit();
    DwTypeRef r = dw_type_chain(c.type, dw_base_ref(c.base), DBG_OBJECT, 1);
    EXPECT_EQ(tags(), c.entries) << c.what;
    ASSERT_GT(dw_state.order.size(), (size_t)c.outermost + 1);
    EXPECT_EQ(r.entry, dw_state.order[1 + c.outermost]) << c.what;
  }
  // int *a[3]: the array is of the pointer, the pointer of int.
  dw_reset();
  dw_begin_unit();
  dw_type_chain(cases[0].type, dw_base_ref(6), DBG_OBJECT, 1);
  const DwEntry* ptr = dw_state.order[1];
  EXPECT_EQ(ptr->base_type, 1);
  EXPECT_EQ(value(ptr, DW_AT_type)->num, 6);
  EXPECT_EQ(value(dw_state.order[2], DW_AT_type)->ref, ptr);
  // void (*f)(int): the subroutine type has no result, the pointer has it as type.
  dw_reset();
  dw_begin_unit();
  dw_type_chain(cases[2].type, dw_base_ref(49), DBG_OBJECT, 1);
  const DwEntry* fn = dw_state.order[1];
  EXPECT_EQ(attrs(fn), (std::vector<uint32_t>{DW_AT_prototyped}));
  EXPECT_EQ(value(dw_state.order[2], DW_AT_symbol_number)->num, -2);
  EXPECT_EQ(value(dw_state.order[4], DW_AT_type)->ref, fn);
  // const void *p: the const entry on void has no type.
  dw_reset();
  dw_begin_unit();
  dw_type_chain(cases[3].type, dw_base_ref(49), DBG_OBJECT, 1);
  EXPECT_TRUE(attrs(dw_state.order[1]).empty());
  EXPECT_EQ(value(dw_state.order[2], DW_AT_type)->ref, dw_state.order[1]);
}

// A function's own type is not a subroutine entry: its result is.
TEST_F(DwEntries, FunctionResultAndRepeatedDeclaration) {
  TyBlk* f = proto(mk_tyblk(0x80, tb_basic(0x04)), {});
  DwTypeRef r = dw_type_chain(f, dw_base_ref(6), DBG_FUNCTION, 1);
  EXPECT_EQ(tags(), "ptr");
  EXPECT_EQ(r.entry, dw_state.order[1]);
  // A later declaration of a described function adds nothing.
  const size_t n = dw_state.order.size();
  r = dw_type_chain(f, dw_base_ref(6), DBG_FUNCTION, 2);
  EXPECT_EQ(dw_state.order.size(), n);
  EXPECT_EQ(r.number, 6u);
}

TEST_F(DwEntries, VariableAndParameterVariants) {
  struct Case {
    bool external;
    int state;
    std::vector<uint32_t> want;
  } cases[] = {
      {true, 1, {DW_AT_decl_file, DW_AT_decl_line, DW_AT_symbol_number, DW_AT_external, DW_AT_name, DW_AT_type}},
      {true, 2,
       {DW_AT_decl_file, DW_AT_decl_line, DW_AT_symbol_number, DW_AT_external, DW_AT_name, DW_AT_type,
        DW_AT_declaration}},
      {false, 1, {DW_AT_decl_file, DW_AT_decl_line, DW_AT_symbol_number, DW_AT_name, DW_AT_type}},
  };
  for (const Case& c : cases) {
    dw_object = DwObjectCtx();
    dw_object.external = c.external;
    dw_object.state = c.state;
    dw_object.name = "v";
    dw_object.symno = 12;
    dw_variable_entry(dw_base_ref(6));
    EXPECT_EQ(attrs(dw_state.order.back()), c.want);
    EXPECT_EQ(value(dw_state.order.back(), DW_AT_symbol_number)->num, 12);
  }
  // Each variant has its own abbreviation; the same variant shares one.
  EXPECT_NE(dw_state.order[1]->abbrev, dw_state.order[2]->abbrev);
  dw_variable_entry(dw_base_ref(8));
  EXPECT_EQ(dw_state.order.back()->abbrev, dw_state.order[3]->abbrev);

  // A void parameter (the `(void)` list) appends nothing.
  const size_t n = dw_state.order.size();
  dw_param = DwParamCtx();
  dw_param_entry(dw_base_ref(49));
  EXPECT_EQ(dw_state.order.size(), n);
  dw_param.name = "p";
  dw_param.symno = 3;
  dw_param_entry(dw_base_ref(6));
  EXPECT_EQ(attrs(dw_state.order.back()),
            (std::vector<uint32_t>{DW_AT_decl_file, DW_AT_decl_line, DW_AT_symbol_number, DW_AT_name, DW_AT_type}));
  EXPECT_TRUE(dw_param.name.empty());  // the context is cleared after a named parameter
}

// Two structures of one shape share an abbreviation; a named and an
// anonymous one do not.  A member's location is {length, plus_uconst, LEB128}.
TEST_F(DwEntries, StructureShapesAndMemberLocation) {
  int keys[3] = {0, 0, 0};
  dw_tag = DwTagCtx{"a", 1, 2, 8};
  DwTypeRef a = dw_struct_begin(&keys[0], false, false);
  dw_end_children();
  dw_tag = DwTagCtx{"b", 1, 3, 4};
  DwTypeRef b = dw_struct_begin(&keys[1], false, false);
  dw_end_children();
  dw_tag = DwTagCtx{"", 1, 4, 4};
  DwTypeRef c = dw_struct_begin(&keys[2], false, true);
  dw_end_children();
  EXPECT_EQ(a.entry->abbrev, b.entry->abbrev);
  EXPECT_NE(a.entry->abbrev, c.entry->abbrev);
  EXPECT_EQ(dw_struct_find(&keys[1], false).entry, b.entry);

  dw_member = DwMemberCtx();
  dw_member.name = "m";
  dw_member.byte_offset = 200;
  dw_member_entry(dw_base_ref(6));
  EXPECT_EQ(value(dw_state.order.back(), DW_AT_data_member_location)->block,
            (std::vector<uint8_t>{3, 0x23, 0xc8, 0x01}));
  dw_member.bitfield = true;
  dw_member.bit_offset = 3;
  dw_member.bit_size = 5;
  dw_member_entry(dw_base_ref(8));
  EXPECT_EQ(attrs(dw_state.order.back()),
            (std::vector<uint32_t>{DW_AT_bit_offset, DW_AT_bit_size, DW_AT_data_member_location, DW_AT_decl_file,
                                   DW_AT_decl_line, DW_AT_name, DW_AT_type}));
}

// A structure referred to before its definition: the reference is written
// with the reserved entry's offset once the entry is placed, as a
// definition or, never completed, as a declaration.
TEST_F(DwEntries, ForwardStructureReferences) {
  int defined_key = 0, never_key = 0;
  DwTagCtx where{"s", 1, 5, 0};
  DwTypeRef fwd = dw_struct_forward(&defined_key, false, where);
  DwTypeRef p = dw_modifier_entry(DW_TAG_pointer_type, fwd, fwd.number, 0);
  DwTypeRef q = dw_modifier_entry(DW_TAG_pointer_type, dw_struct_forward(&never_key, true, DwTagCtx{"t", 1, 6, 0}),
                                  0, 0);
  EXPECT_EQ(dw_struct_find(&defined_key, false).entry, fwd.entry);
  dw_tag = DwTagCtx{"s", 1, 5, 4};
  DwTypeRef def = dw_struct_begin(&defined_key, false, false);
  EXPECT_EQ(def.entry, fwd.entry);  // the definition keeps the reserved number
  EXPECT_EQ(def.number, fwd.number);
  dw_end_children();
  dw_struct_close_pending(nullptr, nullptr);
  dw_end_children();
  const DwEntry* decl = dw_state.order[dw_state.order.size() - 2];
  EXPECT_EQ(decl->abbrev->tag, DW_TAG_union_type);
  EXPECT_EQ(attrs(decl), (std::vector<uint32_t>{DW_AT_decl_file, DW_AT_decl_line, DW_AT_declaration, DW_AT_name}));
  fe_cominf->endian = 0;
  std::vector<uint8_t> img = dw_image();
  // The info section follows the abbreviations, whose size the header table gives.
  auto u32 = [&](size_t at) {
    return (uint32_t)img[at] << 24 | (uint32_t)img[at + 1] << 16 | (uint32_t)img[at + 2] << 8 | img[at + 3];
  };
  const uint32_t shoff = u32(32);
  const uint32_t info = u32(shoff + 80 + 16);
  EXPECT_EQ(u32(info + p.entry->offset + 1), def.entry->offset);
  EXPECT_EQ(u32(info + q.entry->offset + 1), decl->offset);
  EXPECT_NE(decl->offset, 0u);
}

}  // namespace
