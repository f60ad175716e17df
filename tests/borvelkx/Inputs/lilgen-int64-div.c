/* 64-bit quotients by multiples of 2^32 other than 2^32 itself. */
long long s3(long long x) { return x / 0x300000000LL; }
long long sm1(long long x) { return x / -0x100000000LL; }
unsigned long long u7(unsigned long long x) { return x / 0x700000000ULL; }
