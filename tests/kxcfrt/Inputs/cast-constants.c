/*
 * Casts of floating constants and offsetof used where C wants integer constants; the _ok typedefs
 * check the values at compile time, since a false condition asks for an array of size -1.
 */
#include <stddef.h>
struct I { char x; short y; };
struct S { int a; char b; struct I in; int c; };
/* Conversion drops the fraction toward zero, so -2.5 gives -2. */
enum { A = (int)3.7, N = (int)-2.5, M = (int)2.5f, U = (unsigned char)255.9 };
typedef char floats_ok[A == 3 && N == -2 && M == 2 && U == 255 ? 1 : -1];
int bound[(int)2.5];
typedef char bound_ok[sizeof bound == 8 ? 1 : -1];
struct B { int w : (int)3.9; int v : 29; } b;
typedef char width_ok[sizeof b == 4 ? 1 : -1];
/* in needs 2-byte alignment and starts at 6, so in.y is at 8 and c at 12. */
enum { C = offsetof(struct S, c), Y = offsetof(struct S, in.y), Z = offsetof(struct S, a) };
typedef char offsets_ok[C == 12 && Y == 8 && Z == 0 ? 1 : -1];
char by_offset[offsetof(struct S, b)];
typedef char by_offset_ok[sizeof by_offset == 4 ? 1 : -1];
int v;
enum { NOT_CONSTANT = (int)&((struct S *)v)->c };
int zero_bound[1 / 0];
enum { ZERO = 2 % 0 };
struct Z { int w : 1 / 0; };
enum { NOT_ICE = (int)(1.5 + 1.0) };
