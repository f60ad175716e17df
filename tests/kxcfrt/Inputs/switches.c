/* Two switches, the second nested in a case of the first: each case
   belongs to the innermost open switch, also from a nested block. */
int f(int a, int b)
{
  switch (a) {
  case 1:
    switch (b) { case 1: return 3; case 2: break; }
    break;
  case 2:
    { case 3: a = 4; }
  }
  return a;
}
