// The preprocess-only form: kxcfrt -E [-o file] <file.cmn>.
// RUN: rm -rf %t && mkdir -p %t/tmp
// RUN: kxtest_cmn source %t/t.cmn %s macro=FROM_CMN=5 macro=FLAG
// RUN: env KXC_TMP=%t/tmp not kxcfrt -E -o %t/t.i %t/t.cmn
// RUN: FileCheck %s < %t/t.i
// CHECK: #line 1 "{{.*}}preprocess.c"
// CHECK: int f(2 * (y+1)) + f(2 * (f(2 * (z[0])))) % f(2 * (0)) + t(1);
// CHECK-NEXT: int f(2 * (2+(3,4)-0,1)) | f(2 * (~ 5)) & f(2 * (0,1))^m(0,1);
// CHECK-NEXT: int i[] = { 1, 23, 4, 5, };
// CHECK-NEXT: char c[2][6] = { "hello", "" };
// CHECK: printf("x" "1" "= %d, x" "2" "= %s", x1, x2);
// CHECK-NEXT: fputs("strncmp(\"abc\\0d\", \"abc\", '\\4') == 0" ": n", s);
// CHECK-NEXT: "hello";
// CHECK-NEXT: "hello" ", world"
// CHECK-NEXT: int v = 5 + 1;
// CHECK: guarded
// CHECK-NOT: guarded
// CHECK: line 54
#define x 3
#define f(a) f(x * (a))
#undef x
#define x 2
#define g f
#define z z[0]
#define h g(~
#define m(a) a(w)
#define w 0,1
#define t(a) a
#define p() int
#define q(x) x
#define r(x,y) x ## y
#define str(x) # x
int f(y+1) + f(f(z)) % t(t(g)(0) + t)(1);
int g(x+(3,4)-w) | h 5) & m (f)^m(m);
p() i[q()] = { q(1), r(2,3), r(4,), r(,5), r(,) };
char c[2][6] = { str(hello), str() };
#define debug(s, t) printf("x" # s "= %d, x" # t "= %s", x ## s, x ## t)
#define glue(a, b) a ## b
#define xglue(a, b) glue(a, b)
#define HIGHLOW "hello"
#define LOW LOW ", world"
debug(1, 2);
fputs(str(strncmp("abc\0d", "abc", '\4') == 0) str(: @\n), s);
glue(HIGH, LOW);
xglue(HIGH, LOW)
int v = FROM_CMN + FLAG;
#ifndef GUARD
#define GUARD
guarded
#endif
#ifndef GUARD
guarded
#endif
line __LINE__
