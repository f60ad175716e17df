// The COMINF layout: every byte of the 608-byte image is described once, the
// fields sit at their offsets with their widths, and packing is little-endian
// whatever the host's structure layout.
#include "cmn/cominf.h"

#include <cstring>
#include <vector>

#include "cmn/bytes.h"
#include "test_util.h"

namespace {

TEST(CominfLayout, TableCoversImageExactly) {
  int next = 0;
  for (size_t i = 0; i < Cominf_FieldCount; ++i) {
    const CominfField &f = Cominf_Fields[i];
    EXPECT_EQ(f.offset, next) << (f.name ? f.name : "pad");
    // Continues from the offset the table states, not from the running sum, so one misplaced entry
    // is reported near its place instead of failing every entry after it.
    next = f.offset + f.width;
  }
  EXPECT_EQ(next, COMINF_IMAGE_SIZE);
}

// Ties the width column to the kind column. Without it a wrong kind could pass the coverage test,
// which looks at offsets and widths alone.
TEST(CominfLayout, WidthsMatchKinds) {
  for (size_t i = 0; i < Cominf_FieldCount; ++i) {
    const CominfField &f = Cominf_Fields[i];
    switch (f.kind) {
    case CF_I8: case CF_U8: EXPECT_EQ(f.width, 1) << f.name; break;
    case CF_I16: case CF_U16: EXPECT_EQ(f.width, 2) << f.name; break;
    // A string, list or record takes a four-byte slot in the image, even on a host where the
    // pointer in COMINF is eight bytes wide.
    case CF_I32: case CF_U32: case CF_STRING: case CF_LIST: case CF_RECORD:
      EXPECT_EQ(f.width, 4) << f.name;
      break;
    // Text is stored inside the image itself, 32 bytes including the terminator, so it has no
    // slot.
    case CF_TEXT: EXPECT_EQ(f.width, 32) << f.name; break;
    case CF_PAD: EXPECT_EQ(f.name, nullptr); break;
    }
  }
}

// Expected place of one field. The width is left out because WidthsMatchKinds derives it from the
// kind.
struct Placement {
  const char *name;
  int offset;
  CominfKind kind;
};

// Offsets written as literals catch what the coverage test cannot: two neighbours of equal width
// exchanged in the table still add up to 608 bytes. Lookup uses the layout's names, so "inline"
// and "case" are found here although the C++ members must be called inline_ and case_.
TEST(CominfLayout, SampledOffsets) {
  const Placement cases[] = {
      {"filename", 0, CF_STRING},          {"optimize", 4, CF_I16},
      {"list_file_info", 6, CF_U16},       {"section_name_list", 40, CF_LIST},
      {"division", 47, CF_I8},             {"inline", 52, CF_I8},
      {"fpu_type", 63, CF_I8},             {"label", 180, CF_I32},
      {"warning", 208, CF_I32},            {"error", 212, CF_I32},
      {"compile_start_time", 248, CF_TEXT}, {"phase", 288, CF_I32},
      {"extra_option_c", 300, CF_U32},     {"cpp", 332, CF_RECORD},
      {"information", 338, CF_U8},         {"compiler", 358, CF_U8},
      {"info_message_number", 364, CF_I32}, {"case", 405, CF_U8},
      {"func_pragma2_symbol", 432, CF_I32}, {"stack_size", 440, CF_I32},
      {"back_end_options", 448, CF_LIST},  {"change_message", 490, CF_U8},
      {"change_message_list", 492, CF_LIST}, {"message_level_work", 496, CF_U8},
      {"align32", 520, CF_I32},            {"patch_mode", 551, CF_U8},
      {"avoid_bug_number", 560, CF_LIST},  {"prepass_macro", 596, CF_LIST},
      {"restrain_copy_prop", 604, CF_U8},
  };
  for (const Placement &p : cases) {
    const CominfField *f = Cominf_FindField(p.name);
    // ASSERT rather than EXPECT: a missing name has to end the test before f is dereferenced.
    ASSERT_NE(f, nullptr) << p.name;
    EXPECT_EQ(f->offset, p.offset) << p.name;
    EXPECT_EQ(f->kind, p.kind) << p.name;
  }
  EXPECT_EQ(Cominf_FindField("no_such_field"), nullptr);
}

// Labels and tags are compared character by character, so a change of their spelling in the table
// fails here. A null dump_label is a legal entry that readers of the table must expect.
TEST(CominfLayout, DumpLabels) {
  EXPECT_STREQ(Cominf_FindField("warning")->dump_label, "<worning>");
  EXPECT_STREQ(Cominf_FindField("extra_option_c")->dump_tag, "c=");
  EXPECT_EQ(Cominf_FindField("logo")->dump_label, nullptr);
}

// Fields set by name land little-endian at the offsets of the file layout,
// written out here by hand (not read from the table the packer uses); string,
// list and record slots and the padding keep what the image held, and
// unpacking brings every value back.
TEST(CominfImage, PackedFieldsLieAtTheLayoutsOffsets) {
  // Comes from the heap and is released at the end of the test, after the last comparison that
  // reads it.
  COMINF *r = Cominf_New();
  struct Placed {
    int offset, width;
    uint32_t bits;  // the value's bits in the image
  };
  // Many values have differing bytes, so a wrong byte order shows as well as a wrong offset:
  // 0x1234 at offset 4 must give 0x34 at 4 and 0x12 at 5. Negative values appear as their two's
  // complement bits, such as 0xfffe for a pid of -2 and 0xfc for an align4 of -4.
  const Placed placed[] = {
      {4, 2, 0x1234},        {6, 2, 0xbeef},        {8, 4, 0x11223344},   {32, 2, 0x0102},
      {36, 4, 0x55667788},   {44, 2, 0x0a0b},       {46, 1, 0xc1},        {47, 1, 0x7e},
      {48, 4, 0x01020304},   {52, 1, 0x52},         {53, 1, 0x35},        {56, 4, 0x0badf00d},
      {63, 1, 0x3f},         {76, 4, 0xcafebabe},   {180, 4, 0x00b40001}, {240, 4, 0xf0f0f0f0},
      {280, 4, 0x00000118},  {288, 4, 7},           {300, 4, 0x80000001}, {324, 4, 0x00010203},
      {336, 1, 0x01},        {339, 1, 0x10},        {344, 4, 0x00000158}, {348, 4, 0xfedcba98},
      {359, 1, 0x02},        {364, 4, 0x00000d0c},  {375, 1, 0x04},       {405, 1, 0x03},
      {406, 1, 0x05},        {420, 4, 0x000001a4},  {440, 4, 0xffff0000}, {444, 1, 0x06},
      {464, 2, 0x01d0},      {468, 2, 0x0008},      {470, 2, 0xfffe},     {480, 1, 0x08},
      {496, 1, 0x09},        {518, 1, 0x0a},        {520, 4, 0x20000000}, {551, 1, 0x0b},
      {566, 1, 0xfc},        {603, 1, 0x0c},        {604, 1, 0x0d},
  };
  // The assignments follow the rows of placed in the same order, one for one. A value changed here
  // must be changed there too.
  r->optimize = 0x1234;
  r->list_file_info = 0xbeef;
  r->list_file_width = 0x11223344;
  r->speed = 0x0102;
  r->section_name_num = 0x55667788;
  r->language = 0x0a0b;
  r->endian = 0xc1;
  r->division = 0x7e;
  r->aggressive = 0x01020304;
  r->inline_ = 0x52;
  r->logo = 0x35;
  r->inline_node_number = 0x0badf00d;
  r->fpu_type = 0x3f;
  r->spare_word = 0xcafebabe;
  r->label = 0x00b40001;
  // The pattern is above the int32_t maximum, hence the unsigned literal and the cast; the same
  // expression is used when the value is read back.
  r->external_define = static_cast<int32_t>(0xf0f0f0f0u);
  r->func_table_entry = 0x118;
  r->phase = 7;
  r->extra_option_c = 0x80000001u;
  r->extra_option_a = 0x00010203;
  r->double_float = 1;
  r->align16 = 0x10;
  r->switch_table_number = 0x158;
  r->global_register = 0xfedcba98u;
  r->lang = 2;
  r->info_message_number = 0xd0c;
  r->dwarf = 4;
  r->case_ = 3;
  r->fpscr = 5;
  r->func_pragma_symbol = 0x1a4;
  r->stack_size = static_cast<int32_t>(0xffff0000u);
  r->align_mode = 6;
  r->driver_pass = 0x1d0;
  r->tab_clum_number = 8;
  r->pid = -2;
  r->pack = 8;
  r->message_level_work = 9;
  r->ansi = 10;
  r->align32 = 0x20000000;
  r->patch_mode = 11;
  r->align4 = -4;
  r->float_order = 12;
  r->restrain_copy_prop = 13;
  std::strcpy(r->compile_start_time, " 5-Mar-2026 01:02:03");
  uint8_t image[COMINF_IMAGE_SIZE];
  // The filler marks bytes the packer leaves alone. With a zero fill, a slot or pad byte wrongly
  // overwritten with zero would go unnoticed.
  std::memset(image, 0xee, sizeof image);
  Cominf_PackFixed(r, image);
  // Takes the value apart by shifting, lowest byte first, so the expectation does not depend on
  // the host's own byte order.
  for (const Placed &p : placed)
    for (int b = 0; b < p.width; ++b)
      EXPECT_EQ(image[p.offset + b], static_cast<uint8_t>(p.bits >> (8 * b))) << "offset " << p.offset;
  // 21 bytes are the 20 characters and the terminating null.
  EXPECT_EQ(std::memcmp(image + 248, " 5-Mar-2026 01:02:03", 21), 0);
  // slots: the file name, the section list, the C++ record, the last list;
  // padding: after speed, after logo, after the last field
  for (int offset : {0, 1, 2, 3, 40, 43, 332, 335, 596, 599, 34, 35, 54, 55, 605, 606, 607})
    EXPECT_EQ(image[offset], 0xee) << "offset " << offset;

  // Starts cleared so that a slot the unpacker leaves alone stays null, even though the image
  // holds 0xee bytes there. It lives on the stack and is not passed to Cominf_Free.
  COMINF back{};
  Cominf_UnpackFixed(&back, image);
  EXPECT_EQ(back.optimize, 0x1234);
  EXPECT_EQ(back.list_file_info, 0xbeef);
  EXPECT_EQ(back.list_file_width, 0x11223344);
  EXPECT_EQ(back.division, 0x7e);
  EXPECT_EQ(back.inline_node_number, 0x0badf00d);
  EXPECT_EQ(back.spare_word, 0xcafebabeu);
  EXPECT_EQ(back.external_define, static_cast<int32_t>(0xf0f0f0f0u));
  EXPECT_EQ(back.global_register, 0xfedcba98u);
  EXPECT_EQ(back.stack_size, static_cast<int32_t>(0xffff0000u));
  EXPECT_EQ(back.pid, -2);
  EXPECT_EQ(back.align4, -4);
  EXPECT_EQ(back.restrain_copy_prop, 13);
  EXPECT_STREQ(back.compile_start_time, r->compile_start_time);
  EXPECT_EQ(back.filename, nullptr);  // slots are not touched
  // every field, read back through the table, agrees with the record packed
  for (size_t i = 0; i < Cominf_FieldCount; ++i)
    EXPECT_EQ(Cominf_FieldValue(&back, Cominf_Fields[i]), Cominf_FieldValue(r, Cominf_Fields[i]))
        << (Cominf_Fields[i].name ? Cominf_Fields[i].name : "pad");
  Cominf_Free(r);
}

// The round trip above stores positive values in division and optimize, which read the same with
// or without sign extension. Here the top bit is set in widths of one, two and four bytes; zero
// extension would give 255 and 65534 instead of -1 and -2.
TEST(CominfImage, SignedFieldsSignExtend) {
  uint8_t image[COMINF_IMAGE_SIZE] = {};
  image[47] = 0xff;                 // division, i8
  Bytes_Put16(image + 4, 0xfffe);   // optimize, i16
  Bytes_Put32(image + 440, 0xffffffff);  // stack_size -1
  COMINF r{};
  Cominf_UnpackFixed(&r, image);
  EXPECT_EQ(r.division, -1);
  EXPECT_EQ(r.optimize, -2);
  EXPECT_EQ(r.stack_size, -1);
}

// List elements and the C++ record have images of their own, again checked at literal offsets.
// Later array indexes are used to pin the element size too: third[3] at 56 puts the array's start
// at 44 with four-byte elements, and align[2] at 62 puts its single bytes from 60.
TEST(CominfImage, ElementImages) {
  CominfSection s{};
  s.number = -2;
  s.name_length = 5;
  s.size[0] = 0x11223344;
  s.third[3] = 7;
  s.align[2] = 4;
  s.work = 9;
  s.flag = 1;
  uint8_t img[COMINF_SECTION_IMAGE_SIZE];
  Cominf_PackSection(&s, img);
  EXPECT_EQ(Bytes_Get32(img), 0xfffffffeu);
  EXPECT_EQ(Bytes_Get16(img + 4), 5);
  EXPECT_EQ(Bytes_Get32(img + 12), 0x11223344u);
  EXPECT_EQ(Bytes_Get32(img + 56), 7u);
  EXPECT_EQ(img[62], 4);
  EXPECT_EQ(Bytes_Get32(img + 64), 9u);
  // img was not initialised, so this zero must be written by Cominf_PackSection. That differs from
  // Cominf_PackFixed, which leaves its slots as they were.
  EXPECT_EQ(Bytes_Get32(img + 68), 0u);  // link slot
  EXPECT_EQ(img[72], 1);
  CominfSection back{};
  Cominf_UnpackSection(&back, img);
  EXPECT_EQ(back.number, -2);
  EXPECT_EQ(back.third[3], 7);

  CominfTbr t{};
  t.kind = 4;
  t.length = 3;
  uint8_t timg[COMINF_TBR_IMAGE_SIZE];
  Cominf_PackTbr(&t, timg);
  EXPECT_EQ(Bytes_Get32(timg + 4), 4u);
  EXPECT_EQ(Bytes_Get16(timg + 8), 3);

  CominfPatch p{};
  p.number = 77;
  uint8_t pimg[COMINF_PATCH_IMAGE_SIZE];
  Cominf_PackPatch(&p, pimg);
  EXPECT_EQ(Bytes_Get32(pimg + 8), 77u);

  CominfCpp c{};
  c.preprocess_only = 1;
  c.template_mode = 5;
  c.rtti = 1;
  uint8_t cimg[COMINF_CPP_IMAGE_SIZE];
  Cominf_PackCpp(&c, cimg);
  EXPECT_EQ(cimg[0], 1);
  EXPECT_EQ(cimg[5], 5);
  EXPECT_EQ(cimg[7], 1);
}

// Cominf_New does three things checked here: it clears the record, attaches a cleared C++ record
// and makes the result current. Cominf_Free has to reset the current pointer when it releases that
// record, or Cominf_GetCurrent would return freed memory.
TEST(CominfRecord, NewIsClearedWithCppRecordAndCurrent) {
  COMINF *r = Cominf_New();
  EXPECT_EQ(Cominf_GetCurrent(), r);
  ASSERT_NE(r->cpp, nullptr);
  EXPECT_EQ(r->cpp->preprocess_only, 0);
  EXPECT_EQ(r->label, 0);
  Cominf_Free(r);
  EXPECT_EQ(Cominf_GetCurrent(), nullptr);
}

TEST(CominfRecord, StartTimeFormat) {
  char out[32];
  // The text is in local time, so the zone is fixed first, and tzset makes the C library take up
  // the new value. The setting remains in the process after this test.
  setenv("TZ", "UTC", 1);
  tzset();
  Cominf_FormatStartTime(out, 1772672523);  // 2026-03-05 01:02:03 UTC
  EXPECT_STREQ(out, " 5-Mar-2026 01:02:03");
  // A one-digit day is padded with a blank, which keeps the text at 20 characters.
  EXPECT_EQ(std::strlen(out), 20u);
}

}  // namespace

// -prefix_map: the first entry whose folder begins the path maps it; a
// folder is matched whole, with "/" or "\\" after it or at the path's end.
TEST(CominfMapPath, Table) {
  struct Case {
    // Entries of the form folder=replacement, in the order they are appended. The order matters:
    // with "/w/src=." ahead of "/w/src/build=build" the shorter folder wins and the path becomes
    // "./build/a.obj".
    std::vector<const char *> maps;
    const char *path;
    const char *expected;
  };
  const Case cases[] = {
      {{}, "/w/src/a.c", "/w/src/a.c"},
      {{"/w/src=."}, "/w/src/a.c", "./a.c"},
      {{"/w/src=."}, "/w/src", "."},
      {{"/w/src/=."}, "/w/src/a.c", "./a.c"},           // a separator after the folder
      {{"/w/src=."}, "/w/srcx/a.c", "/w/srcx/a.c"},     // not the folder /w/src
      {{"/w/src=."}, "/w/sr", "/w/sr"},
      {{"/w/src=."}, "/w/src\\a.c", ".\\a.c"},
      {{"/w/src/build=build", "/w/src=."}, "/w/src/build/a.obj", "build/a.obj"},  // the first that fits
      {{"/w/src=.", "/w/src/build=build"}, "/w/src/build/a.obj", "./build/a.obj"},
      {{"/w=", "/x=y"}, "/x/a.c", "y/a.c"},             // empty new prefix: /w maps to nothing
      {{"/w="}, "/w/a.c", "/a.c"},
      {{"=x", "noequals", "/v=z"}, "/v/a", "z/a"},      // malformed entries are passed over
      {{"/=/r"}, "/a/b", "/r/a/b"},
  };
  for (const Case &c : cases) {
    // A new record per case keeps the maps of one case out of the next.
    COMINF *r = Cominf_New();
    for (const char *m : c.maps) Cominf_AppendString(&r->prefix_map, m);
    EXPECT_EQ(Cominf_MapPath(r, c.path), c.expected) << c.path << " with " << c.maps.size() << " maps";
    Cominf_Free(r);
  }
  // A null record counts as having no maps, so the path comes back unchanged.
  EXPECT_EQ(Cominf_MapPath(nullptr, "/w/a.c"), "/w/a.c");
}
