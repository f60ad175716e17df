/* Compares after a conversion: in narrowcmp a sum of -1 becomes UINT_MAX and fails. */
int narrowcmp(int a, int b) { unsigned int v = a + b; return v < 5u; }
int widen(unsigned short a, int b) { int v = a; return v + b < 7; }
int signcmp(unsigned int a) { int v = a; return v < 0; }
