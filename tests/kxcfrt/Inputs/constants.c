/* Constant expressions in enumerators, array sizes, bit-field widths and case labels. C follows B
   as 6, so D is 6 * 2 + 1 = 13. */
enum e { A, B = 5, C, D = C * 2 + 1, E = sizeof(int), F = 1.5 };
int v;
int a1[C - 6];
int a2[v];
int a3[sizeof(long) * 2];
int a4[-1];
struct s { int x : -1; int y : 0; int : 0; int z : A + 3; int w : v; };
enum f { G = v };
int f(int c) {
  switch (c) {
    case A: case B: case C: break;
    case 5: break;
    case D: case 'a': case 13: break;
    case v: break;
    case 1.5: break;
    case sizeof(int): case (char)300: case 1 ? 2 : v: break;
  }
  return 0;
}
