/* A unit compiled with -goptimize: its object carries optimization
   information for the code and the data it defines. */
int g;
int f(int x) { return x + g; }
