/* Covers the loop, switch, goto and empty statement forms in one function. */
int g;
void h(int);
int f(int a, char c)
{
  int i;
  if (a) ;
  for (;;) break;
  while (a) a--;
  do g++; while (g < 10);
  switch (c) { case 300: case -1: h(1); default: break; }
lab:
  goto lab;
  return a;
}
