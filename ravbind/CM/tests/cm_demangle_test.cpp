// The C++ name demangler: one table of encoded names (as they stand in objects,
// with their prefix) and the text printed for each; names that cannot be read
// completely come back unchanged with result 1.
#include <gtest/gtest.h>

#include <string>

#include "CM/cm_demangle.h"

namespace {
struct Case {
    const char* m_name;
    int m_result;
    const char* m_text;
};

const Case kCases[] = {
    // Entry and prefixes.
    {"_main", 1, "_main"},
    {"main", 1, "main"},
    {"_f__Fv", 0, "f()"},
    {"$f__Fv", 0, "f()"},
    {"$1f__Fv", 0, "f()"},
    {"$_$f__Fv", 0, "f()"},
    {"__$f__Fv", 0, "f()"},
    {"__$f__FT1", 1, "_f__FT1"},
    {"$_$f__FT1", 1, "$f__FT1"},
    // Member functions, static members, constructors, operators.
    {"_get__3FooCFv", 0, "Foo::get() const"},
    {"_count__3Foo", 0, "Foo::count"},
    {"___ct__3FooFv", 0, "Foo::Foo()"},
    {"___dt__3FooFv", 0, "Foo::~Foo()"},
    {"_f__3FooSFi", 0, "Foo::f(int)"},
    {"_f__3FooO3BarFv", 0, "Foo::f [overriding function in Bar] ()"},
    {"___pl__3FooFRC3Foo", 0, "Foo::operator +(const Foo &)"},
    {"___opi__3FooFv", 0, "Foo::operator int()"},
    {"_x__Q2_3Foo3Bar", 0, "Foo::Bar::x"},
    {"___ct__Q2_3Foo3BarFv", 0, "Foo::Bar::Bar()"},
    // Special symbols.
    {"___vtbl__3Foo", 0, "virtual function table for Foo"},
    {"___vtbl__3Foo__3Bar", 0, "virtual function table for Foo in Bar"},
    {"___sti__anything", 0, "function which calls global constructor in compile unit"},
    {"___TID_Pc", 0, "type identifier for char *"},
    {"___T_3Foo", 0, "typeinfo for Foo"},
    {"___LSG__x__3Foo", 0, "initialization guard variable for Foo::x"},
    {"___STV__abc__xyz", 0, "abc"},
    {"___Q2_3Foo3Bar", 0, "Foo::Bar"},
    // Types and parameter lists.
    {"_f__FPCcRi", 0, "f(const char *, int &)"},
    {"_f__FiT1", 0, "f(int, int)"},
    {"_f__FiN21", 0, "f(int, int, int)"},
    {"_f__FT1", 1, "_f__FT1"},
    {"_f__FiT2", 1, "_f__FiT2"},
    {"_f__Fie", 0, "f(int, ...)"},
    {"_f__Fve", 0, "f(...)"},
    {"_f__Fe", 1, "_f__Fe"},
    {"_f__FPc", 0, "f(char *)"},
    {"_f__FCPc", 0, "f(char *const )"},
    {"_f__FPFi_v", 0, "f(void (*)(int))"},
    {"_f__FA10_i", 0, "f(int [10])"},
    {"_f__FPA10_i", 0, "f(int (*)[10])"},
    {"_f__FM3FooFv_v", 0, "f(void (Foo::*)())"},
    {"_f__Fm8ScUi", 0, "f(__int64, signed char, unsigned int)"},
    {"_f__FPCVi", 0, "f(const volatile int *)"},
    {"_f__FHPc", 0, "f(char __ptr16 *)"},
    {"_f__Fi_v", 0, "void f(int)"},
    {"_f__Fq", 1, "_f__Fq"},
    // Templates, literals and expressions.
    {"_f__F12Foo__pt__2_i", 0, "f(Foo<int>)"},
    {"_x__12Foo__pt__2_i", 0, "Foo<int>::x"},
    {"_f__tm__2_i__FZ1Z", 0, "f<T1>(T1) [with T1=int]"},
    {"_h__tm__7_XCbL11__Fv", 0, "h<N1>() [with N1=true]"},
    {"_h__tm__7_XCiL14__Fv", 0, "h<N1>() [with N1=(int)4]"},
    {"_k__tm__13_XOpl2Z1ZZ2ZO__Fv", 0, "k<N1>() [with N1=(N1+N2)]"},
    {"_h__tm__6_XCiL14__Fv", 1, "_h__tm__6_XCiL14__Fv"},
    // Compressed names: the declared length must match the expansion.
    {"___CPR12__f__F3FooJ4J", 0, "f(Foo, Foo)"},
    {"___CPR13__f__F3FooJ4J", 1, "___CPR13__f__F3FooJ4J"},
    {"___CPR12__f__F3FooJ9J", 1, "___CPR12__f__F3FooJ9J"},
    // Lengths that run past the name.
    {"_f__F9Foo", 1, "_f__F9Foo"},
    {"_x__40Foo", 1, "_x__40Foo"},
};
}  // namespace

TEST(CMDemangleTest, TableOfNames) {
    for (const Case& c : kCases) {
        const char* out = nullptr;
        EXPECT_EQ(demangleSymbolName(c.m_name, &out), c.m_result) << c.m_name;
        EXPECT_STREQ(out, c.m_text) << c.m_name;
    }
}

// A text longer than the result buffer is a failure: the name comes back unchanged.
TEST(CMDemangleTest, TooLongForTheBufferComesBackUnchanged) {
    std::string params;
    for (int i = 0; i < 3000; ++i) params += "PCc";
    std::string name = "_f__F" + params;
    const char* out = nullptr;
    EXPECT_EQ(demangleSymbolName(name.c_str(), &out), 1);
    EXPECT_EQ(std::string(out), name);
    char small[8];
    int error = 0, overflow = 0;
    size_t needed = 0;
    demangleName("get__3FooCFv", small, sizeof small, &error, &overflow, &needed);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(overflow, 1);
    EXPECT_EQ(needed, sizeof "Foo::get() const");
}

// Deeply nested types end in a failure, not in an exhausted stack.
TEST(CMDemangleTest, DeepNestingFails) {
    std::string name = "_f__F" + std::string(200000, 'P') + "c";
    const char* out = nullptr;
    EXPECT_EQ(demangleSymbolName(name.c_str(), &out), 1);
    std::string expression;
    for (int i = 0; i < 50000; ++i) expression += "Opl2";
    name = "_k__tm__" + std::to_string(expression.size() + 2) + "_X" + expression + "__Fv";
    EXPECT_EQ(demangleSymbolName(name.c_str(), &out), 1);
}
