/* The unit of main is smaller than the unit it calls: an interprocedural
   run that takes main's record compiles the larger unit after it. */
int f(int x);
int main(void) { return f(1) != 2; }
