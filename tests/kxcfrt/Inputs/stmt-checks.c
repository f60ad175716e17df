/* Exercises statement checks: return values against result types, labels and jumps outside their
   constructs, controlling expressions, and statements after a return. */
struct S { int x; } s;
void v(void) { return 1; }
int r(void) { return; }
char n(long l) { return l; }
struct S t(int *p) { return p; }
int *q(void) { return 5; }
int f(int a, double d)
{
  case 1: a = 1;
  default: break;
  continue;
  switch (d) { case 1.5: break; case 2: case 2: break; default: default: ; }
  switch (a) { case 1: break; }
  if (s) a = 2;
  while (s) a = 3;
  if (1) a = 4;
  return a;
  a = 5;
  a = 6;
again:
  a = 7;
  { break; }
  switch ((unsigned)a) { case -1: break; }
}
