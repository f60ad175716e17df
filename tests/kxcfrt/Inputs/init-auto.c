/* Initializes locals from constants, parameters, a global and an earlier local, including whole
   structures and unions. */
struct S { int a; int b; };
int g;
int f(struct S s)
{
  int x = 1, y = x;
  char c = g;
  struct S t = s;
  static int n = 3;
  return x + y + c + t.a + n;
}
union U { int i; char c; };
int u(union U a)
{
  union U b = a;
  union U c = { 5 };
  return b.i + c.i;
}
