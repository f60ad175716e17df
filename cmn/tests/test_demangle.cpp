// The C++ name demangler: the documented forms, the template clause,
// failure and overflow behaviour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cmn/demangle.h"

namespace {

struct Result {
  int status;
  std::string text;
  bool null;
};

Result demangle(const char* name) {
  char* out = reinterpret_cast<char*>(1);
  int st = Demangle_Name(name, &out);
  Result r{st, out ? out : "", out == nullptr};
  std::free(out);
  return r;
}

TEST(Demangle, DocumentedForms) {
  struct Case {
    const char* mangled;
    const char* text;
  } cases[] = {
      {"f__Fi", "f(int)"},
      {"f__Fv", "f()"},
      {"f__FiPCce", "f(int, const char *, ...)"},
      {"__ct__1AFv", "A::A()"},
      {"__dt__1AFv", "A::~A()"},
      {"x__1A", "A::x"},
      {"__vtbl__1A", "virtual function table for A"},
      {"__pl__1AFRC1A", "A::operator +(const A &)"},
      {"f__FiT1", "f(int, int)"},
      {"main", "main"},
      {"f__FiN21", "f(int, int, int)"},
      {"g__FUlScm8Ur", "g(unsigned long, signed char, __int64, unsigned long double)"},
      {"h__FPFi_vRA10_i", "h(void (*)(int), int (&)[10])"},
      {"h__FPCPc", "h(char *const *)"},
      {"f__1ACFv", "A::f() const"},
      {"f__1ASFi", "A::f(int)"},
      {"f__Q2_1A1BFv", "A::B::f()"},
      {"__ct__Q2_1A1BFv", "A::B::B()"},
      {"__opi__1AFv", "A::operator int()"},
      {"__aad__1AFi", "A::operator &=(int)"},
      {"__nwa__FUi", "operator new[](unsigned int)"},
      {"m__1AFM1AFi_v", "A::m(void (A::*)(int))"},
      {"p__FM1Ai", "p(int A::*)"},
      {"v__FPVi", "v(volatile int *)"},
      {"__vtbl__1B__A__1C", "virtual function table for B (ambiguous) in C"},
      {"__vtbl__2Q2_1A1B", "virtual function table for A::B"},
      {"__T_i", "typeinfo for int"},
      {"__TID_P1A", "type identifier for A *"},
      {"__LSG__x__1A", "initialization guard variable for A::x"},
      {"__CBI__f__Fv", "can-be-instantiated flag for f()"},
      {"__DNI__f__Fv", "do-not-instantiate flag for f()"},
      {"__TIR__f__Fv", "template-instantiation-request flag for f()"},
      {"__VFE__1A__f__Fv", "surrogate in class A for f()"},
      {"__STV__counter__abc", "counter"},
      {"__STF__x__1A__junk", "A::x"},
      {"__Q2_1A1B", "A::B"},
      {"__12hidden", "hidden"},
      {"__1_2_x", "x"},
      {"x__L1__f__Fv", "f()[block 1]::x"},
      {"x__L0__f__Fv", "f()::x"},
  };
  for (const Case& c : cases) {
    Result r = demangle(c.mangled);
    EXPECT_EQ(r.status, 0) << c.mangled << " -> " << r.text;
    EXPECT_EQ(r.text, c.text) << c.mangled;
  }
}

TEST(Demangle, Templates) {
  struct Case {
    const char* mangled;
    const char* text;
  } cases[] = {
      // A function template instance: parameter names, then the binding clause.
      {"f__tm__2_i__FZ1Z", "f<T1>(T1) [with T1=int]"},
      {"f__tm__5_icPc__FZ1ZZ2Z", "f<T1, T2, T3>(T1, T2) [with T1=int, T2=char, T3=char *]"},
      // A member of a class template: the class shows the names.
      {"f__10A__tm__2_iFv", "A<T1>::f() [with T1=int]"},
      {"__ct__10A__tm__2_iFv", "A<T1>::A() [with T1=int]"},
      // "__pt__" prints the arguments in place, with no clause.
      {"f__10A__pt__2_iFv", "A<int>::f()"},
      // Non-type arguments.
      {"f__tm__7_XCiL13__Fv", "f<N1>() [with N1=(int)3]"},
      {"f__tm__7_XCbL11__Fv", "f<N1>() [with N1=true]"},
      {"f__tm__7_XCbL10__Fv", "f<N1>() [with N1=false]"},
      {"f__tm__9_XCdL31d5__Fv", "f<N1>() [with N1=(double)1.5]"},
      {"f__tm__7_XCiL1n__Fv", "f<N1>() [with N1=(int)-]"},
      {"f__tm__6_X3var__Fv", "f<N1>() [with N1=&var]"},
      {"x__10B__tm__2_i", "B<T1>::x [with T1=int]"},
      {"g__FP22A__tm__13_10B__tm__2_i", "g(A<B<int>> *)"},
  };
  for (const Case& c : cases) {
    Result r = demangle(c.mangled);
    EXPECT_EQ(r.status, 0) << c.mangled << " -> " << r.text;
    EXPECT_EQ(r.text, c.text) << c.mangled;
  }
}

TEST(Demangle, Compressed) {
  // "J3J" copies the identifier that starts at offset 3 of the expansion.
  Result r = demangle("__CPR28__f__F10VeryLongIdJ4J");
  EXPECT_EQ(r.status, 0) << r.text;
  EXPECT_EQ(r.text, "f(VeryLongId, VeryLongId)");
  EXPECT_EQ(demangle("__CPR6__f__FiJJ").status, -1);  // expands to f__FiJ: J is no type
  EXPECT_EQ(demangle("__CPR9__f__FiJ9J").status, -1); // reference beyond the text
  EXPECT_EQ(demangle("__CPR99__f__Fi").status, -1);   // length does not match
  EXPECT_EQ(demangle("__CPRx").status, -1);

  char small[16];
  int32_t error, overflow, required;
  Demangle_Main("__CPR28__f__F10VeryLongIdJ4J", small, sizeof small, &error, &overflow, &required);
  EXPECT_EQ(overflow, 1);
  EXPECT_EQ(error, 1);
  EXPECT_STREQ(small, "");
}

TEST(Demangle, FailuresKeepPartialText) {
  // The repeat names a parameter that does not exist; the fault is met while
  // looking ahead for the end of the type, before anything is printed.
  Result r = demangle("f__FT1");
  EXPECT_EQ(r.status, -1);
  EXPECT_FALSE(r.null);
  EXPECT_EQ(r.text, "");
  r = demangle("+f");
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(r.null);
  r = demangle("");
  EXPECT_TRUE(r.null);
  r = demangle("__vtbl__1Axyz");  // trailing characters the grammar does not take
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.text, "virtual function table for A");
  struct Bad {
    const char* mangled;
  } bad[] = {{"f__"},         {"f__1"},         {"x__99A"},      {"f__FPZ"},        {"f__tm__9_i__Fv"},
             {"f__tm__2___Fv"}, {"__vtbl__"},    {"__STV__x"},    {"f__FN01i"},      {"f__FiN92"},
             {"x__L1__"},     {"f__tm__3_XCiLZ__Fv"}, {"f__FA_XOzz_i"}, {"f__Fm3"}, {"f__FQ3_1A"},
             {"f__FPFi_"},    {"__ct"},         {"f__F0Ai"},     {"f__tm__4_XZ1__Fv"}, {"__VFE__1A"}};
  for (const Bad& b : bad) {
    r = demangle(b.mangled);
    EXPECT_EQ(r.status, -1) << b.mangled << " -> " << r.text;
  }
}

TEST(Demangle, OverflowCutsTheText) {
  // 20,000 parameters of type int: far more than the 16,999 characters.
  std::string name = "f__F" + std::string(20000, 'i');
  char* out = nullptr;
  EXPECT_EQ(Demangle_Name(name.c_str(), &out), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(out).size(), 16999u);
  EXPECT_EQ(std::string(out).substr(0, 12), "f(int, int, ");
  std::free(out);

  char small[8];
  int32_t error, overflow, required;
  Demangle_Main("f__Fii", small, sizeof small, &error, &overflow, &required);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(overflow, 1);
  EXPECT_EQ(required, int32_t(std::string("f(int, int)").size() + 1));
  EXPECT_STREQ(small, "f(int, ");
}

TEST(Demangle, HostileNestingIsBounded) {
  std::string deep = "f__F" + std::string(100000, 'P') + "i";
  Result r = demangle(deep.c_str());
  EXPECT_EQ(r.status, -1);
  // Repeat codes nested in function types must not blow up the work.
  std::string nested = "f__F";
  for (int i = 0; i < 40; ++i) nested += "PFiN91";
  nested += "i";
  for (int i = 0; i < 40; ++i) nested += "_v";
  r = demangle(nested.c_str());
  (void)r;  // any answer will do; it must come back
}

}  // namespace
