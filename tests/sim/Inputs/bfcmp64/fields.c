/* Bit-fields of a long long container compared with constants: a field in
 * the second word as a value, as a branch and with the constant on the
 * left, a signed field with a negative constant, and a field that crosses
 * from the first word into the second. */
struct S {
    long long a : 5;
    long long b : 12;
    long long pad : 15;
    long long c : 20;
    unsigned long long d : 3;
} s;
struct T {
    long long lead : 28;
    long long across : 8;
} t;
int value(void) { return s.c == 100; }
int branch(void)
{
    if (s.c != 100)
        return 7;
    return 0;
}
int left(void) { return 3 == s.d; }
int negative(void) { return s.a == -8; }
int crossing(void) { return t.across == 5; }
