// Reader and writer of the common parameter file (.cmn).
//
// One reader and one writer per encoding; each moves its element field by
// field through little-endian buffers.  The fixed image that was read is kept
// and used as the base of the next write, so bytes the record does not
// interpret (padding, slot values, an image longer than 608 bytes) travel
// unchanged, and a read followed by a write reproduces the file.
#include "cmn/cmnfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "cmn/bytes.h"
#include "cmn/fileio.h"
#include "cmn/message.h"
#include "cmn/product.h"
#include "cmn/tmpfile.h"
#include "platform/fs.h"

void (*Cominf_FailHandler)(int number) = nullptr;

namespace {
int record_size = COMINF_IMAGE_SIZE;       // N as last read
int cpp_record_size = COMINF_CPP_IMAGE_SIZE;  // S as last read
std::vector<uint8_t> read_image;           // the fixed image last read
std::vector<uint8_t> read_cpp_image;       // the C++ image last read
const COMINF *read_record = nullptr;       // the record those images belong to
// The trailer kept between read and write.  It is held in memory, not in a
// temporary file: a program ends by closing all its temporary files
// (Tmp_CloseAll) and only then writes the record back.
std::vector<uint8_t> trailer;
bool holding_trailer = false;
char *read_name = nullptr;                 // .cmn file read last
COMINF *reading = nullptr;                 // record being read (for reports)
// While another compilation's record is peeked at, a damaged file is no
// failure of this program: the reader gives up and says so.
bool peeking = false;
struct PeekFailed {};

// Text the library knows for a number it must report before any message
// file is known; the others are reported by number alone.
const char *FallbackText(int number) {
  if (const char *text = Msg_InternalFileText(number))
    return text;
  return number >= 4000 ? "Internal error\n" : "\n";
}

// Reports a failure and ends the program.  The message goes to the message
// file of the current record, or of the record being read once its strings
// are in; before that there is no message file, and the number is written to
// the standard error so that the failure is never silent.
[[noreturn]] void Fail(int number, const char *file_name, int status) {
  if (peeking)
    throw PeekFailed{};
  // A record that cannot be written again while the program ends after the
  // first failure (an exit handler rewriting it) is the same failure: it was
  // reported once already.
  static bool failed = false;
  if (failed)
    std::_Exit(status);
  failed = true;
  if (Cominf_FailHandler != nullptr)
    Cominf_FailHandler(number);
  COMINF *use = Cominf_GetCurrent();
  if (use == nullptr || use->message_file_name == nullptr)
    use = (reading != nullptr && reading->message_file_name != nullptr) ? reading : use;
  if (use != nullptr && use->message_file_name != nullptr) {
    Cominf_SetCurrent(use);
    Msg_Fatal(file_name, number, nullptr, status);
  }
  std::fprintf(stderr, "\n  %s(0) : C%d %s", file_name ? file_name : "", number,
               FallbackText(number));
  std::exit(status);
}

const char *RecordName() {
  const COMINF *c = reading ? reading : Cominf_GetCurrent();
  return c ? c->filename : nullptr;
}

void *Alloc(size_t n) {
  void *p = std::calloc(1, n ? n : 1);
  if (p == nullptr)
    Fail(3021, nullptr, CMN_EXIT_FATAL);
  return p;
}

// --- reading primitives: a read that yields less than the item is a failure.
void Get(FILE *f, void *buffer, size_t n) {
  if (n == 0)
    return;
  if (std::fread(buffer, 1, n, f) != n)
    Fail(3302, nullptr, CMN_EXIT_FATAL);
}
int16_t Get16(FILE *f) {
  uint8_t b[2];
  Get(f, b, 2);
  return static_cast<int16_t>(Bytes_Get16(b));
}
int32_t Get32(FILE *f) {
  uint8_t b[4];
  Get(f, b, 4);
  return static_cast<int32_t>(Bytes_Get32(b));
}
// A string of L bytes (its NUL included); the last byte is forced to NUL so
// that a damaged file cannot leave a string unterminated.
char *GetText(FILE *f, int length) {
  char *s = static_cast<char *>(Alloc(static_cast<size_t>(length)));
  Get(f, s, static_cast<size_t>(length));
  s[length - 1] = '\0';
  return s;
}
// A 16-bit length that must not be negative.
int GetLength(FILE *f) {
  int l = Get16(f);
  if (l < 0)
    Fail(3302, nullptr, CMN_EXIT_FATAL);
  return l;
}

// --- writing primitives.
void Put(FILE *f, const void *buffer, size_t n) {
  if (n != 0 && std::fwrite(buffer, n, 1, f) != 1)
    Fail(3303, RecordName(), CMN_EXIT_FATAL);
}
void Put16(FILE *f, int v) {
  uint8_t b[2];
  Bytes_Put16(b, static_cast<uint32_t>(v));
  Put(f, b, 2);
}
void Put32(FILE *f, int32_t v) {
  uint8_t b[4];
  Bytes_Put32(b, static_cast<uint32_t>(v));
  Put(f, b, 4);
}
// Stored length of a string (length + 1; 0 for none).  A string too long for
// the 16-bit length cannot be stored: writing it would corrupt every item
// after it, so the write fails instead.
int StoredLength(const char *s) {
  if (s == nullptr)
    return 0;
  size_t n = std::strlen(s);
  if (n > static_cast<size_t>(COMINF_STRING_MAX))
    Fail(3303, RecordName(), CMN_EXIT_FATAL);
  return static_cast<int>(n) + 1;
}
void PutText(FILE *f, const char *s) {
  int l = StoredLength(s);
  Put16(f, l);
  Put(f, s, static_cast<size_t>(l));
}
template <typename Node> int CountOf(const Node *list, int limit = 32767) {
  long n = 0;
  for (; list != nullptr; list = list->next)
    ++n;
  if (n > limit)
    Fail(3303, RecordName(), CMN_EXIT_FATAL);
  return static_cast<int>(n);
}
template <typename Node> Node *Append(Node **&tail) {
  Node *n = static_cast<Node *>(Alloc(sizeof(Node)));
  *tail = n;
  tail = &n->next;
  return n;
}

// The first group of strings, in file order.
char *COMINF::*const first_group[30] = {
    &COMINF::filename,          &COMINF::list_file_name,     &COMINF::object_file_name,
    &COMINF::p_section_name,    &COMINF::c_section_name,     &COMINF::d_section_name,
    &COMINF::b_section_name,    &COMINF::message_file_name,  &COMINF::il_file_name_frt,
    &COMINF::il_file_name_mdl,  &COMINF::symbol_file_name,   &COMINF::switch_file_name,
    &COMINF::initial_file_name, &COMINF::debug_file_name_1,  &COMINF::debug_file_name_2,
    &COMINF::register_file_name, &COMINF::pseudo_file_name_1, &COMINF::pseudo_file_name_2,
    &COMINF::pseudo_data_file,  &COMINF::offset_info_file,   &COMINF::offset_code_file,
    &COMINF::asm_symbol_file_1, &COMINF::asm_symbol_file_2,  &COMINF::asm_source_file,
    &COMINF::literal_pool_file, &COMINF::log_file_name,      &COMINF::original_list_file,
    &COMINF::extra_option_t,    &COMINF::version,            &COMINF::copyright,
};
char *COMINF::*const section10[10] = {
    &COMINF::object_list_file, &COMINF::dwarf_info_file, &COMINF::unit_file_name,
    &COMINF::csy_file_name,    &COMINF::blk_file_name,   &COMINF::cis_file_name,
    &COMINF::esf_file_name,    &COMINF::spare_file_name, &COMINF::libmk_file,
    &COMINF::map_file,
};
char *CominfCpp::*const cpp_first[5] = {&CominfCpp::tkn_file, &CominfCpp::id_file,
                                        &CominfCpp::preprocess_file,
                                        &CominfCpp::debug_work_file, &CominfCpp::work_file_1};
char *CominfCpp::*const cpp_second[8] = {&CominfCpp::ic_file, &CominfCpp::els_file,
                                         &CominfCpp::eds_file, &CominfCpp::ti_file,
                                         &CominfCpp::ii_file, &CominfCpp::pi_file,
                                         &CominfCpp::work_file_2, &CominfCpp::td_file};

bool version_mismatch = false;
}  // namespace

// Sizes go back to what the option processor starts from (Cominf_New).
void Cominf_ResetSizes() {
  record_size = COMINF_IMAGE_SIZE;
  cpp_record_size = COMINF_CPP_IMAGE_SIZE;
  read_image.clear();
  read_cpp_image.clear();
  read_record = nullptr;
}

// Called when a record is freed: the images kept for the record read last
// must not be laid under whatever record is later allocated at its address,
// nor its C++ record looked at.
void Cominf_ForgetRecord(const COMINF *record) {
  if (record == nullptr || record != read_record)
    return;
  read_record = nullptr;
  read_image.clear();
  read_cpp_image.clear();
}

const char *Cominf_ReadName() { return read_name; }
int Cominf_RecordSize() { return record_size; }
int Cominf_CppRecordSize() { return cpp_record_size; }

// ---------------------------------------------------------------------------
// Element readers and writers.

void Cominf_ReadString(FILE *f, char **slot) {
  int l = GetLength(f);
  *slot = l == 0 ? nullptr : GetText(f, l);
}

void Cominf_WriteString(FILE *f, const char *s) { PutText(f, s); }

void Cominf_ReadFixed(FILE *f, COMINF *record) {
  read_image.assign(static_cast<size_t>(record_size), 0);
  Get(f, read_image.data(), read_image.size());
  Cominf_UnpackFixed(record, read_image.data());
}

void Cominf_WriteFixed(FILE *f, const COMINF *record) {
  std::vector<uint8_t> image(static_cast<size_t>(record_size), 0);
  if (record == read_record && read_image.size() == image.size())
    image = read_image;
  if (image.size() >= static_cast<size_t>(COMINF_IMAGE_SIZE)) {
    Cominf_PackFixed(record, image.data());
  } else {
    std::vector<uint8_t> full(COMINF_IMAGE_SIZE, 0);
    std::memcpy(full.data(), image.data(), image.size());
    Cominf_PackFixed(record, full.data());
    std::memcpy(image.data(), full.data(), image.size());
  }
  Put(f, image.data(), image.size());
}

void Cominf_ReadSectionList(FILE *f, CominfSection **list) {
  *list = nullptr;
  CominfSection **tail = list;
  int count = Get16(f);
  for (int i = 0; i < count; ++i) {
    uint8_t image[COMINF_SECTION_IMAGE_SIZE];
    Get(f, image, sizeof image);
    CominfSection *s = Append(tail);
    Cominf_UnpackSection(s, image);
    if (s->name_length < 0)
      Fail(3302, nullptr, CMN_EXIT_FATAL);
    if (s->name_length > 0)
      s->name = GetText(f, s->name_length + 1);
    s->work = 0;
    s->next = nullptr;
  }
}

void Cominf_WriteSectionList(FILE *f, const CominfSection *list) {
  Put16(f, CountOf(list));
  for (const CominfSection *s = list; s != nullptr; s = s->next) {
    CominfSection copy = *s;
    int l = StoredLength(s->name);
    copy.name_length = static_cast<int16_t>(l > 0 ? l - 1 : 0);
    uint8_t image[COMINF_SECTION_IMAGE_SIZE];
    Cominf_PackSection(&copy, image);
    Put(f, image, sizeof image);
    if (copy.name_length > 0)
      Put(f, s->name, static_cast<size_t>(l));
  }
}

// A string list whose elements must not be empty; `empty_number` is the
// message for an element of length 0.
static void ReadStrings(FILE *f, CominfString **list, int empty_number) {
  *list = nullptr;
  CominfString **tail = list;
  int count = Get16(f);
  for (int i = 0; i < count; ++i) {
    int l = GetLength(f);
    if (l == 0)
      Fail(empty_number, nullptr, CMN_EXIT_INTERNAL);
    CominfString *n = Append(tail);
    n->string = GetText(f, l);
  }
}

static void WriteStrings(FILE *f, const CominfString *list) {
  Put16(f, CountOf(list));
  for (const CominfString *n = list; n != nullptr; n = n->next)
    PutText(f, n->string);
}

void Cominf_ReadStringList(FILE *f, CominfString **list) { ReadStrings(f, list, 4802); }
void Cominf_WriteStringList(FILE *f, const CominfString *list) { WriteStrings(f, list); }
void Cominf_ReadIncludeList(FILE *f, CominfIncludeDir **list) { ReadStrings(f, list, 4803); }
void Cominf_WriteIncludeList(FILE *f, const CominfIncludeDir *list) { WriteStrings(f, list); }

void Cominf_ReadPreIncludeList(FILE *f, CominfPreInclude **list) {
  *list = nullptr;
  CominfPreInclude **tail = list;
  int count = Get16(f);
  for (int i = 0; i < count; ++i) {
    int l = GetLength(f);
    if (l == 0)
      Fail(4803, nullptr, CMN_EXIT_INTERNAL);
    CominfPreInclude *n = Append(tail);
    n->string = GetText(f, l);
    n->length = static_cast<int16_t>(l - 1);
  }
}

void Cominf_WritePreIncludeList(FILE *f, const CominfPreInclude *list) {
  Put16(f, CountOf(list));
  // The stored length comes from the string itself, so a node whose length
  // member is stale can never make the writer read past the string.
  for (const CominfPreInclude *n = list; n != nullptr; n = n->next)
    PutText(f, n->string);
}

void Cominf_ReadFileNameList(FILE *f, CominfFileNo **list) {
  *list = nullptr;
  CominfFileNo **tail = list;
  int count = Get16(f);
  for (int i = 0; i < count; ++i) {
    uint8_t b[4];
    Get(f, b, 4);
    int16_t number = static_cast<int16_t>(Bytes_Get16(b));
    int l = static_cast<int16_t>(Bytes_Get16(b + 2));
    if (l == 0)
      Fail(4804, nullptr, CMN_EXIT_INTERNAL);
    if (l < 0)
      Fail(3302, nullptr, CMN_EXIT_FATAL);
    CominfFileNo *n = Append(tail);
    n->number = number;
    n->second = static_cast<int16_t>(l);
    n->name = GetText(f, l);
  }
}

void Cominf_WriteFileNameList(FILE *f, const CominfFileNo *list) {
  Put16(f, CountOf(list));
  for (const CominfFileNo *n = list; n != nullptr; n = n->next) {
    Put16(f, n->number);
    PutText(f, n->name);
  }
}

void Cominf_ReadInlineOffsetList(FILE *f, CominfInlineOffset **list) {
  *list = nullptr;
  CominfInlineOffset **tail = list;
  int32_t count = Get32(f);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t b[13];
    Get(f, b, sizeof b);
    CominfInlineOffset *n = Append(tail);
    n->offset = static_cast<int32_t>(Bytes_Get32(b));
    n->flags = b[4];
    n->symbol = static_cast<int32_t>(Bytes_Get32(b + 5));
    n->second = static_cast<int32_t>(Bytes_Get32(b + 9));
  }
}

void Cominf_WriteInlineOffsetList(FILE *f, const CominfInlineOffset *list) {
  Put32(f, CountOf(list, 0x7fffffff));
  for (const CominfInlineOffset *n = list; n != nullptr; n = n->next) {
    uint8_t b[13];
    Bytes_Put32(b, static_cast<uint32_t>(n->offset));
    b[4] = n->flags;
    Bytes_Put32(b + 5, static_cast<uint32_t>(n->symbol));
    Bytes_Put32(b + 9, static_cast<uint32_t>(n->second));
    Put(f, b, sizeof b);
  }
}

void Cominf_ReadSwitchTableList(FILE *f, CominfSwitchTable **list) {
  *list = nullptr;
  CominfSwitchTable **tail = list;
  int count = Get16(f);
  for (int i = 0; i < count; ++i) {
    uint8_t b[12];
    Get(f, b, sizeof b);
    CominfSwitchTable *n = Append(tail);
    n->offset = static_cast<int32_t>(Bytes_Get32(b));
    n->number = static_cast<int32_t>(Bytes_Get32(b + 4));
    n->label = static_cast<int32_t>(Bytes_Get32(b + 8));
  }
}

void Cominf_WriteSwitchTableList(FILE *f, const CominfSwitchTable *list) {
  Put16(f, CountOf(list));
  for (const CominfSwitchTable *n = list; n != nullptr; n = n->next) {
    uint8_t b[12];
    Bytes_Put32(b, static_cast<uint32_t>(n->offset));
    Bytes_Put32(b + 4, static_cast<uint32_t>(n->number));
    Bytes_Put32(b + 8, static_cast<uint32_t>(n->label));
    Put(f, b, sizeof b);
  }
}

void Cominf_ReadCppRecord(FILE *f, CominfCpp **slot) {
  *slot = nullptr;
  int s = GetLength(f);
  read_cpp_image.clear();
  if (s == 0)
    return;
  cpp_record_size = s;
  read_cpp_image.assign(static_cast<size_t>(s), 0);
  Get(f, read_cpp_image.data(), read_cpp_image.size());
  CominfCpp *c = static_cast<CominfCpp *>(Alloc(sizeof(CominfCpp)));
  uint8_t image[COMINF_CPP_IMAGE_SIZE] = {};
  std::memcpy(image, read_cpp_image.data(),
              std::min<size_t>(read_cpp_image.size(), sizeof image));
  Cominf_UnpackCpp(c, image);
  Get16(f);  // the number 5, which carries nothing
  for (char *CominfCpp::*m : cpp_first)
    Cominf_ReadString(f, &(c->*m));
  Cominf_ReadStringList(f, &c->cpp_front_end_options);
  for (char *CominfCpp::*m : cpp_second)
    Cominf_ReadString(f, &(c->*m));
  *slot = c;
}

void Cominf_WriteCppRecord(FILE *f, const CominfCpp *c) {
  // Without a C++ record the section is empty, whatever size was read.
  int s = c == nullptr ? 0 : cpp_record_size;
  Put16(f, s);
  if (s == 0)
    return;
  std::vector<uint8_t> image(static_cast<size_t>(s), 0);
  if (read_record != nullptr && read_record->cpp == c && read_cpp_image.size() == image.size())
    image = read_cpp_image;
  uint8_t packed[COMINF_CPP_IMAGE_SIZE];
  Cominf_PackCpp(c, packed);
  // Only the bytes the record interprets are replaced; slots and the rest
  // keep what was read.
  std::memcpy(image.data(), packed, std::min<size_t>(8, image.size()));
  Put(f, image.data(), image.size());
  Put16(f, 5);
  for (char *CominfCpp::*m : cpp_first)
    PutText(f, c->*m);
  WriteStrings(f, c->cpp_front_end_options);
  for (char *CominfCpp::*m : cpp_second)
    PutText(f, c->*m);
}

void Cominf_ReadRangeList(FILE *f, CominfRange **list) {
  *list = nullptr;
  CominfRange **tail = list;
  int count = Get16(f);
  for (int i = 0; i < count; ++i) {
    CominfRange *n = Append(tail);
    n->min = Get16(f);
    n->max = Get16(f);
  }
}

void Cominf_WriteRangeList(FILE *f, const CominfRange *list) {
  Put16(f, CountOf(list));
  for (const CominfRange *n = list; n != nullptr; n = n->next) {
    Put16(f, n->min);
    Put16(f, n->max);
  }
}

void Cominf_ReadChangeMessageList(FILE *f, CominfChangeMessage **list) {
  *list = nullptr;
  CominfChangeMessage **tail = list;
  int count = Get16(f);
  for (int i = 0; i < count; ++i) {
    CominfChangeMessage *n = Append(tail);
    n->from = Get16(f);
    n->to = Get16(f);
    n->level = static_cast<uint16_t>(Get16(f));
    n->all_level = static_cast<uint16_t>(Get16(f));
  }
}

void Cominf_WriteChangeMessageList(FILE *f, const CominfChangeMessage *list) {
  Put16(f, CountOf(list));
  for (const CominfChangeMessage *n = list; n != nullptr; n = n->next) {
    Put16(f, n->from);
    Put16(f, n->to);
    Put16(f, n->level);
    Put16(f, n->all_level);
  }
}

void Cominf_ReadFileInlineList(FILE *f, CominfFileInline **list) {
  *list = nullptr;
  CominfFileInline **tail = list;
  int count = Get16(f);
  for (int i = 0; i < count; ++i) {
    CominfFileInline *n = Append(tail);
    for (char **slot : {&n->name, &n->second}) {
      int l = GetLength(f);
      if (l == 0)
        Fail(4802, nullptr, CMN_EXIT_INTERNAL);
      *slot = GetText(f, l);
    }
    n->value = Get32(f);
  }
}

void Cominf_WriteFileInlineList(FILE *f, const CominfFileInline *list) {
  Put16(f, CountOf(list));
  for (const CominfFileInline *n = list; n != nullptr; n = n->next) {
    PutText(f, n->name);
    PutText(f, n->second);
    Put32(f, n->value);
  }
}

void Cominf_ReadTbrList(FILE *f, CominfTbr **list) {
  *list = nullptr;
  CominfTbr **tail = list;
  int count = Get16(f);
  for (int i = 0; i < count; ++i) {
    uint8_t image[COMINF_TBR_IMAGE_SIZE];
    Get(f, image, sizeof image);
    CominfTbr *n = Append(tail);
    Cominf_UnpackTbr(n, image);
    int l = GetLength(f);
    n->text = l > 0 ? GetText(f, l) : nullptr;
    n->next = nullptr;
  }
}

void Cominf_WriteTbrList(FILE *f, const CominfTbr *list) {
  Put16(f, CountOf(list));
  for (const CominfTbr *n = list; n != nullptr; n = n->next) {
    CominfTbr copy = *n;
    int l = StoredLength(n->text);
    copy.length = static_cast<int16_t>(l > 0 ? l - 1 : 0);
    uint8_t image[COMINF_TBR_IMAGE_SIZE];
    Cominf_PackTbr(&copy, image);
    Put(f, image, sizeof image);
    PutText(f, n->text);
  }
}

void Cominf_ReadPatchList(FILE *f, CominfPatch **list) {
  *list = nullptr;
  CominfPatch **tail = list;
  int count = Get16(f);
  for (int i = 0; i < count; ++i) {
    uint8_t image[COMINF_PATCH_IMAGE_SIZE];
    Get(f, image, sizeof image);
    CominfPatch *n = Append(tail);
    Cominf_UnpackPatch(n, image);
    int l = GetLength(f);
    if (l == 0)
      Fail(4805, nullptr, CMN_EXIT_INTERNAL);
    n->name = GetText(f, l);
    n->next = nullptr;
  }
}

void Cominf_WritePatchList(FILE *f, const CominfPatch *list) {
  Put16(f, CountOf(list));
  for (const CominfPatch *n = list; n != nullptr; n = n->next) {
    uint8_t image[COMINF_PATCH_IMAGE_SIZE];
    Cominf_PackPatch(n, image);
    Put(f, image, sizeof image);
    PutText(f, n->name);
  }
}

static bool SameText(const char *a, const char *b) {
  return a != nullptr && std::strcmp(a, b) == 0;
}

void Cominf_ReadSections(FILE *f, COMINF *r) {
  int count = Get16(f);
  for (char *COMINF::*m : first_group)
    Cominf_ReadString(f, &(r->*m));
  if (count != 30)
    Fail(4801, r->filename, CMN_EXIT_INTERNAL);
  Cominf_ReadSectionList(f, &r->section_name_list);
  Cominf_ReadStringList(f, &r->macro);
  Cominf_ReadIncludeList(f, &r->include_dir);
  Cominf_ReadPreIncludeList(f, &r->pre_include_file_name);
  Cominf_ReadFileNameList(f, &r->file_name_no_list);
  Cominf_ReadInlineOffsetList(f, &r->inline_offset_list);
  Cominf_ReadInlineOffsetList(f, &r->inline_asm_offset_list);
  Cominf_ReadSwitchTableList(f, &r->switch_table_list);
  Cominf_ReadCppRecord(f, &r->cpp);
  for (char *COMINF::*m : section10)
    Cominf_ReadString(f, &(r->*m));
  Cominf_ReadStringList(f, &r->back_end_options);
  Cominf_ReadRangeList(f, &r->nomessage);
  Cominf_ReadChangeMessageList(f, &r->change_message_list);
  Cominf_ReadFileInlineList(f, &r->file_inline);
  Cominf_ReadTbrList(f, &r->tbr_list);
  Cominf_ReadString(f, &r->misra_file);
  Cominf_ReadString(f, &r->misra_option);
  Cominf_ReadStringList(f, &r->rule_checker_options);
  Cominf_ReadString(f, &r->ignore_files_misra);
  Cominf_ReadString(f, &r->patchlist_file);
  Cominf_ReadPatchList(f, &r->avoid_bug_number);
  Cominf_ReadString(f, &r->prepass_mem0);
  Cominf_ReadString(f, &r->prepass_mem1);
  Cominf_ReadString(f, &r->prepass_target);
  Cominf_ReadStringList(f, &r->prepass_options);
  Cominf_ReadString(f, &r->prepass_output);
  Cominf_ReadString(f, &r->prepass_source);
  Cominf_ReadStringList(f, &r->prepass_macro);
  Cominf_ReadString(f, &r->dependency_file);
  Cominf_ReadStringList(f, &r->prefix_map);
  // A preprocess-only C++ compilation accepts a record of another version.
  bool same = SameText(r->version, CMN_VERSION_TEXT) && SameText(r->copyright, CMN_COPYRIGHT_TEXT);
  version_mismatch = !same && !(r->cpp != nullptr && r->cpp->preprocess_only != 0);
}

void Cominf_WriteSections(FILE *f, const COMINF *r) {
  Put16(f, 30);
  for (char *COMINF::*m : first_group)
    PutText(f, r->*m);
  Cominf_WriteSectionList(f, r->section_name_list);
  Cominf_WriteStringList(f, r->macro);
  Cominf_WriteIncludeList(f, r->include_dir);
  Cominf_WritePreIncludeList(f, r->pre_include_file_name);
  Cominf_WriteFileNameList(f, r->file_name_no_list);
  Cominf_WriteInlineOffsetList(f, r->inline_offset_list);
  Cominf_WriteInlineOffsetList(f, r->inline_asm_offset_list);
  Cominf_WriteSwitchTableList(f, r->switch_table_list);
  Cominf_WriteCppRecord(f, r->cpp);
  for (char *COMINF::*m : section10)
    PutText(f, r->*m);
  Cominf_WriteStringList(f, r->back_end_options);
  Cominf_WriteRangeList(f, r->nomessage);
  Cominf_WriteChangeMessageList(f, r->change_message_list);
  Cominf_WriteFileInlineList(f, r->file_inline);
  Cominf_WriteTbrList(f, r->tbr_list);
  PutText(f, r->misra_file);
  PutText(f, r->misra_option);
  Cominf_WriteStringList(f, r->rule_checker_options);
  PutText(f, r->ignore_files_misra);
  PutText(f, r->patchlist_file);
  Cominf_WritePatchList(f, r->avoid_bug_number);
  PutText(f, r->prepass_mem0);
  PutText(f, r->prepass_mem1);
  PutText(f, r->prepass_target);
  Cominf_WriteStringList(f, r->prepass_options);
  PutText(f, r->prepass_output);
  PutText(f, r->prepass_source);
  Cominf_WriteStringList(f, r->prepass_macro);
  PutText(f, r->dependency_file);
  Cominf_WriteStringList(f, r->prefix_map);
}

void Cominf_ReadTrailer(FILE *f, int16_t phase) {
  trailer.clear();
  holding_trailer = false;
  int ch = std::fgetc(f);
  if (ch == EOF) {
    if (std::ferror(f))
      Fail(3302, nullptr, CMN_EXIT_FATAL);
    return;
  }
  if (phase == CMN_PHASE_DRIVER)
    return;
  holding_trailer = true;
  while (ch != EOF) {
    trailer.push_back(static_cast<uint8_t>(ch));
    ch = std::fgetc(f);
  }
  if (std::ferror(f))
    Fail(3302, nullptr, CMN_EXIT_FATAL);
}

void Cominf_WriteTrailer(FILE *f) {
  if (!holding_trailer)
    return;
  Put(f, trailer.data(), trailer.size());
  trailer.clear();
  holding_trailer = false;
}

// ---------------------------------------------------------------------------

COMINF *Cominf_Read(int16_t phase, const char *file_name) {
  FILE *f = File_Open(file_name, "rb");
  if (f == nullptr)
    Fail(3300, nullptr, CMN_EXIT_FATAL);
  COMINF *r = static_cast<COMINF *>(Alloc(sizeof(COMINF)));
  reading = r;
  int n = Get16(f);
  // The fields are taken at their offsets in a 608-byte image; a shorter
  // image cannot hold them.  A longer one is kept whole and written back.
  if (n < COMINF_IMAGE_SIZE)
    Fail(3302, nullptr, CMN_EXIT_FATAL);
  record_size = n;
  cpp_record_size = COMINF_CPP_IMAGE_SIZE;
  Cominf_ReadFixed(f, r);
  Cominf_ReadSections(f, r);
  Cominf_ReadTrailer(f, phase);
  if (std::fclose(f) != 0)
    Fail(3301, r->filename, CMN_EXIT_FATAL);
  reading = nullptr;
  read_record = r;
  Cominf_SetCurrent(r);
  r->phase = phase;
  if (version_mismatch)
    Fail(3307, r->filename, CMN_EXIT_FATAL);
  std::free(read_name);
  read_name = Cominf_StrDup(file_name);
  return r;
}

COMINF *Cominf_Peek(const char *file_name) {
  FILE *f = File_Open(file_name, "rb");
  if (f == nullptr)
    return nullptr;
  // what a read keeps for the program's own record
  const int kept_size = record_size, kept_cpp_size = cpp_record_size;
  std::vector<uint8_t> kept_image, kept_cpp_image;
  kept_image.swap(read_image);
  kept_cpp_image.swap(read_cpp_image);
  const bool kept_mismatch = version_mismatch;
  COMINF *r = static_cast<COMINF *>(Alloc(sizeof(COMINF)));
  bool whole = false;
  peeking = true;
  try {
    int n = Get16(f);
    if (n >= COMINF_IMAGE_SIZE) {
      record_size = n;
      Cominf_ReadFixed(f, r);
      Cominf_ReadSections(f, r);
      whole = !version_mismatch;
    }
  } catch (const PeekFailed &) {
    whole = false;
  }
  peeking = false;
  std::fclose(f);
  record_size = kept_size;
  cpp_record_size = kept_cpp_size;
  read_image.swap(kept_image);
  read_cpp_image.swap(kept_cpp_image);
  version_mismatch = kept_mismatch;
  if (!whole) {
    // every node is allocated zeroed and linked as it is read, so a record
    // cut short is freed like a whole one
    Cominf_Free(r);
    return nullptr;
  }
  return r;
}

namespace {
// The fixed image a fault handler writes back, made here so that the handler
// neither allocates nor sizes anything.
uint8_t fault_image[8192];
}  // namespace

bool Cominf_WriteFixedInPlace() {
  const COMINF *r = Cominf_GetCurrent();
  if (r == nullptr || r != read_record || read_name == nullptr || record_size < COMINF_IMAGE_SIZE ||
      static_cast<size_t>(record_size) > sizeof fault_image || read_image.size() != static_cast<size_t>(record_size))
    return false;
  // the image as read (its slots and padding), with the record's fields
  std::memcpy(fault_image, read_image.data(), read_image.size());
  Cominf_PackFixed(r, fault_image);
  int fd = ::open(read_name, O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  // the record file holds its 16-bit size, then the fixed image
  size_t done = 0;
  while (done < read_image.size()) {
    ssize_t n = ::pwrite(fd, fault_image + done, read_image.size() - done, 2 + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0 && done == read_image.size();
}

int Cominf_Write(int16_t, const char *file_name) {
  COMINF *r = Cominf_GetCurrent();
  if (r == nullptr)
    Fail(3303, nullptr, CMN_EXIT_FATAL);
  // The record is written whole beside itself and then takes the old one's
  // name: an interrupt while writing leaves the old record whole (the partial
  // copy is a registered temporary and goes with the others), never a
  // truncated one that the next program cannot read.
  const std::string part = std::string(file_name) + ".new";
  FILE *f = Tmp_CreateNamed(part.c_str());
  const bool registered = f != nullptr;
  if (f == nullptr)
    f = File_Open(file_name, "wb");
  if (f == nullptr)
    Fail(3300, r->filename, CMN_EXIT_FATAL);
  Put16(f, record_size);
  Cominf_WriteFixed(f, r);
  Cominf_WriteSections(f, r);
  Cominf_WriteTrailer(f);
  // The old record is removed just before the rename: renaming over an
  // existing file makes ext4 write the new data out at once, which costs a
  // small compilation more than all its other work (every phase rewrites the
  // record).  An interrupt between the two leaves no record, which the next
  // program reports, never a truncated one.
  // A write that failed (a full disk) is the write's message, and the old
  // record stays: a truncated one would be read as damaged by the next
  // program.
  if (std::ferror(f) || std::fflush(f) != 0) {
    if (registered)
      Tmp_Remove(f);
    else
      std::fclose(f);
    Fail(3303, r->filename, CMN_EXIT_FATAL);
  }
  if (registered)
    Plat_RemoveFile(file_name);
  if (registered ? Tmp_Finish(f, file_name) != 0 : std::fclose(f) != 0)
    Fail(3301, r->filename, CMN_EXIT_FATAL);
  std::free(read_name);
  read_name = nullptr;
  return 0;
}
