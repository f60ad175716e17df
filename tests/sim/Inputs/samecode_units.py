"""Writes the two units of a program whose functions mix_a and mix_b share a
stretch of straight code: far-a.c holds mix_a behind a function of n
volatile stores (so that mix_a lies far into its unit's code), far-b.c holds
mix_b first and main, which returns a checksum of both as its status.
samecode_units.py n"""
import sys

MIX = '''
int %s(int a, int b, int c, int d)
{
    hook();
    a += b; b ^= c; c -= d; d += a;
    a ^= d << 3; b += a >> 2; c ^= b << 1; d -= c >> 3;
    a += c ^ d; b -= a ^ c; c += b << 2; d ^= a + b;
    a -= d >> 1; b ^= c + d; c -= a << 1; d += b ^ c;
    hook();
    return a %s b %s c %s d;
}
'''
with open('far-a.c', 'w') as a:
    a.write('int hook_count;\nvoid hook(void) { hook_count++; }\n')
    a.write('volatile int pad_v;\nvoid pad(void)\n{\n')
    a.write(''.join('    pad_v = %d;\n' % (i % 100) for i in range(int(sys.argv[1]))))
    a.write('}\n' + MIX % ('mix_a', '+', '+', '+'))
with open('far-b.c', 'w') as b:
    b.write('void hook(void);\n' + MIX % ('mix_b', '-', '+', '-'))
    b.write('''int mix_a(int, int, int, int);
extern int hook_count;
int main(void)
{
    int i, sum = 0;
    for (i = 0; i < 5; i++) {
        sum += mix_a(i, i + 1, i * 3, 7 - i);
        sum ^= mix_b(i * 5, i - 2, 11, i);
    }
    return (sum ^ hook_count) & 0x7F;
}
''')
