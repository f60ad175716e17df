// #if arithmetic follows the usual arithmetic conversions: an operand is
// signed or unsigned by its type (a constant with suffix u, or too large for
// a signed type, is unsigned), and an operator with an unsigned operand
// compares, divides and shifts unsigned.  Each case below is true and keeps
// its "ok" line; its "bad" line would show a wrong result.
// RUN: rm -rf %t && mkdir -p %t/tmp
// RUN: kxtest_cmn source %t/t.cmn %s
// RUN: env KXC_TMP=%t/tmp not kxcfrt -E -o %t/t.i %t/t.cmn
// RUN: FileCheck %s --implicit-check-not=bad < %t/t.i
// RUN: frt_msgdump %t/t.msg | FileCheck %s --check-prefix=MSG
// MSG: no messages
// CHECK: ok 1
#if !(-1 < 0u) && -1 > 0u && !(-1 <= 0u) && -1 >= 0u && -1 != 0u
ok 1
#else
bad 1
#endif
// Signed operands compare signed.
// CHECK: ok 2
#if -1 < 0 && 'a' - 'b' < 0 && -1 < 0x7FFFFFFF
ok 2
#else
bad 2
#endif
// Division and remainder: unsigned when either operand is.
// CHECK: ok 3
#if -1 / 2u == 9223372036854775807 && -1 % 10u == 5 && -7 / 2 == -3 && -7 % 2 == -1
ok 3
#else
bad 3
#endif
// Shifts take the left operand's type: an unsigned one shifts right
// logically; an unsigned count is never negative.
// CHECK: ok 4
#if -1u >> 63 == 1 && -1 >> 63 == -1 && -1u >> 64 == 0 && (1 << -1u) == 0 && 8 >> -1 == 16 && (1u << 63 >> 63) == 1
ok 4
#else
bad 4
#endif
// The conditional operator's result has the type both branches convert to.
// CHECK: ok 5
#if (1 ? -1 : 0u) > 0 && (1 ? -1 : 0) < 0 && (0 ? 0u : -1) > 0
ok 5
#else
bad 5
#endif
// Unary and binary arithmetic keep an unsigned operand unsigned;
// comparisons, ! and the logical operators give a signed 0 or 1.
// CHECK: ok 6
#if 0u - 1 > 0 && -1u > 0 && ~0u > 0 && 0u + -1 > 0 && (1u & -1) > 0 && (0u | -1) > 0 && (0u ^ -1) > 0 && 2u * -1 > 0 && (0u < 1) - 2 < 0 && !0u - 2 < 0 && (1u && 1) - 2 < 0
ok 6
#else
bad 6
#endif
// Constants too large for a signed 64-bit value are unsigned; a hexadecimal
// constant above the int range is unsigned, as its type is.
// CHECK: ok 7
#if 0xFFFFFFFFFFFFFFFF > 0 && 18446744073709551615 > 0 && 9223372036854775808 > 0 && 0xFFFFFFFF > -1 == 0 && 4294967295 > -1 && 0x7FFFFFFF > -1
ok 7
#else
bad 7
#endif
