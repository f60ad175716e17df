// The fixture shared by the tests that write a unit with the front end's
// writer and read it back with the back end's unit reader.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "BackMain/function_record.h"
#include "CIL_Tree/cil_mgr.h"
#include "Dict/dict_mgr.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "MilGen/map_mgr.h"
#include "MilGen/tests/reader_session.h"
#include "cmn/bytes.h"
#include "cmn/cif_format.h"
#include "frt/cil_io.h"
#include "frt/cil_msg.h"
#include "frt/cil_symfile.h"
#include "frt/cil_tab.h"
#include "frt/cil_types.h"
#include "frt/frt.h"
#include "frt/unit_write.h"


namespace {

// Thrown from the reader's error callback, so the first reader message abandons the read and trips
// the test's ASSERT_NO_THROW.
struct Damaged : std::runtime_error {
  explicit Damaged(const char* text) : std::runtime_error(text) {}
};
struct Exited : std::runtime_error {
  int level;
  explicit Exited(int l) : std::runtime_error("exit"), level(l) {}
};

// The hooks are plain functions without a context argument, so the message numbers collect in this
// one static list; SetUp empties it for each test.
std::vector<int>& messages() {
  static std::vector<int> v;
  return v;
}
void msg_hook(const char*, int32_t, int no, const char*) { messages().push_back(no); }
// Throwing unwinds out of the front end instead of ending the process, which lets a test catch the
// exit and check its level.
void exit_hook(int level) { throw Exited(level); }
void reader_error(const char*, int, const char* text) { throw Damaged(text); }

// Symbol-file records as the symbol-file writer lays them out.
struct SymWriter {
  std::vector<uint8_t> b;
  uint32_t count = 0;
  void u8(uint32_t v) { b.push_back((uint8_t)v); }
  void u16(uint32_t v) {
    // Low byte first; u8 drops the higher bits, so u32(0x01020304) appends 04 03 02 01.
    u8(v);
    u8(v >> 8);
  }
  void u32(uint32_t v) {
    u16(v);
    u16(v >> 16);
  }
  // Fields 1-16 of a record.
  void fixed(uint32_t number, uint8_t mode, const std::string& name, uint16_t type, uint32_t size = 0,
             uint8_t flag0 = 0, uint8_t fnflags = 0, uint8_t storage = 0, uint32_t section = 0) {
    // Every record kind passes through here, so count can be handed to cil_buildTables as the
    // number of records.
    ++count;
    u32(number);
    u8(mode);
    // Only these modes carry an extra word here; adding 1000 to the number gives each symbol a
    // distinct value.
    if (mode == 3 || mode == 4 || mode == 9 || mode == 11) u32(1000 + number);
    u32((uint32_t)name.size());
    b.insert(b.end(), name.begin(), name.end());
    u16(type);
    // The size is present only for types such as 0x94 or 0xA4. For 0x04 or 0x80 a size argument is
    // silently dropped.
    if ((type & 0xF0) == 0x90 || (type & 0xF0) == 0xA0) u32(size);
    u8(flag0);
    u8(fnflags);
    u8(storage);
    u8(0);       // register flags
    u8(0);       // access flags
    u32(0);      // pragma flags
    u32(section);
    u8(0xFF);    // global register
    u32(0);      // definition number
  }
  void object(uint32_t number, uint8_t mode, const std::string& name, uint16_t type, uint32_t size = 0) {
    fixed(number, mode, name, type, size);
  }
  void block(uint32_t number, std::vector<uint32_t> inner, std::vector<uint32_t> objects) {
    fixed(number, 10, "", 0);
    u32((uint32_t)inner.size());
    for (uint32_t n : inner) u32(n);
    u32((uint32_t)objects.size());
    for (uint32_t n : objects) {
      u32(n);
      u8(0);
    }
  }
  void function(uint32_t number, uint8_t mode, const std::string& name, uint16_t ret, std::vector<uint32_t> params) {
    fixed(number, mode, name, 0x82, 0, 0, 0x01);
    // Other modes end after the fixed fields, so for a mode 2 record ret and params are ignored.
    if (mode != 1 && mode != 3) return;
    u16(ret);
    u32((uint32_t)params.size());
    u32((uint32_t)params.size());
    for (uint32_t p : params) {
      u32(p);
      u8(0);
    }
    u32(0);  // labels
  }
  FILE* file() const {
    // The caller closes the stream, which also deletes the temporary file.
    FILE* f = tmpfile();
    fwrite(b.data(), 1, b.size(), f);
    rewind(f);
    return f;
  }
};

inline std::vector<uint8_t> slurp(FILE* f) {
  std::vector<uint8_t> v;
  // Rewinding flushes what was written and allows the same stream to switch to reading from its
  // start.
  rewind(f);
  // c is an int so that a 0xFF byte stays distinct from EOF.
  for (int c; (c = fgetc(f)) != EOF;) v.push_back((uint8_t)c);
  return v;
}

// The caller must make sure that four bytes exist at this offset.
inline uint32_t w32(const std::vector<uint8_t>& v, size_t at) { return Bytes_Get32(v.data() + at); }

class UnitRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    fe_cominf = new FeCominf();
    fe_cominf->filename = "t.c";
    fe_msg_hook = msg_hook;
    frt_exit_hook = exit_hook;
    messages().clear();
    // mkdtemp replaces the X's in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/cil_rtXXXXXX";
    dir_ = mkdtemp(tmpl);
    ReaderSession_Open(false);
    MilGen_ReaderError = reader_error;
    reset_reader_lists();
  }
  // The reader's own record lists live in the dictionary section, which each
  // test deletes.
  static void reset_reader_lists() {
    // Heads and tails are cleared together, so the next record starts a fresh list instead of
    // being linked to one in a deleted section.
    Dict_FirstFunction = Dict_LastFunction = nullptr;
    Dict_FunctionCounter = 0;
    Dict_FirstEntry = Dict_LastEntry = nullptr;
    Dict_EntryCounter = 0;
    Dict_FirstName = Dict_LastName = nullptr;
    Dict_NameCounter = 0;
    Dict_ArrayCounter = 0;
  }
  void TearDown() override {
    ReaderSession_Close();
    reset_reader_lists();
    // A completed write has already released the tables and left cil_unit null; this covers tests
    // that stop earlier.
    if (cil_unit) cil_releaseTables();
    cil_releaseAllTypeRecords();
    cil_unitEnd();
    delete fe_cominf;
    fe_cominf = nullptr;
    fe_msg_hook = nullptr;
    frt_exit_hook = nullptr;
    // With an error code, remove_all reports a file system failure here instead of throwing out of
    // the teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Writes a unit from the tables through `bodies` and returns its bytes.
  std::vector<uint8_t> write(CilBodyWriter bodies, void* ctx) {
    const std::string path = dir_ + "/t.cif";
    // Opened for update because slurp reads the bytes back through the same stream.
    FILE* f = fopen(path.c_str(), "wb+");
    cil_outUnit(f, path.c_str(), "t.c", bodies, ctx);
    std::vector<uint8_t> bytes = slurp(f);
    fclose(f);
    return bytes;
  }
  void read(const std::vector<uint8_t>& bytes) {
    // An existing section is reused, so a test that reads several units deletes it and nulls the
    // pointer in between.
    if (!MapMemSection) CreateMemSection(&MapMemSection, "&MapMemSection");
    CIF_ReadBuffer(bytes.data(), bytes.size());
  }
  static std::string shape(const CILNode* n) {
    std::string out = Cif_NodeName[CIL_Code(n)];
    const int arity = CIL_Arity(n);
    if (arity == CIL_LEAF) return out;
    out += "(";
    if (arity == CIL_LIST) {
      for (const CILNode* e = CIL_ListFirst(n); e; e = CIL_Next(e)) out += shape(e) + (CIL_Next(e) ? " " : "");
    } else {
      // Operands count from 1 and stop below the arity: an arity of 3 visits 1 and 2, giving
      // "ASGN(ID CNST)". An absent operand prints as "_".
      for (int i = 1; i < arity; ++i) {
        const CILNode* c = CIL_Op(n, i);
        out += (i > 1 ? " " : "") + (c ? shape(c) : std::string("_"));
      }
    }
    return out + ")";
  }
  static std::string name_of(const DictSymbol* s) {
    // The length bounds the copy, so no terminator is needed; a missing symbol or name yields an
    // empty string and fails the comparison instead of crashing.
    return s && s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : std::string();
  }
  std::string dir_;
};

}  // namespace
