/* Passes x on with the constant 1000 and adds the global k to the call's result. */
int g(int, int);
int k;
int h(int x) { return g(x, 1000) + k; }
