/* Constants of 20 bits and shifted 20-bit constants on the KX-M models. */
int k(int x) { return x + 0x123400; }
int m(int x) { return x - 300000; }
int main(void) { return ((k(0x2000) >> 12) + (m(300005) << 1)) & 0xff; }
