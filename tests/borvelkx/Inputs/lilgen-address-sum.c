int table[16];
short halves[4];
unsigned char bytes[8];
long long wide[4];
double reals[4];

int words(int j) { return *((j * 4 + 4) + table); }
int next(int j) { return *((j + 1) + table); }
int index_first(int j) { return j[table]; }
int half(int j) { return *((j * 2) + halves); }
int byte(int j) { return *((j & 3) + bytes); }
long long pair(int j) { return *((j - 1) + wide); }
double real(int j) { return *(j + reals); }
int through(int *p, int j) { return *((j * 4 + 4) + p); }
