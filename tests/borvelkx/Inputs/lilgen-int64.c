long long g;
void add(long long a, long long b) { g = a + b; }
int eq(long long a, long long b) { if (a == b) return 1; return 0; }
