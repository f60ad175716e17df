# Writes a C unit whose function returns one expression of N terms, one a
# line (x, then alternately - y and + x), with a main that prints two values
# through the test programs' output routines.
import sys

n = int(sys.argv[1])
print('#include "out.h"')
print('int f(int x, int y) { return x')
for i in range(n - 1):
    print(' + x' if i % 3 else ' - y')
print('; }')
print('int main(void) { put_hex((unsigned)f(3, 7)); put_hex((unsigned)f(-5, 1)); return 0; }')
