/* Loops that write neighbouring bytes through a char pointer into wider objects, where adjacent
   stores may together cover one short or int. */
short halves[64];
int words[64];
struct rec { int head; unsigned char bytes[24]; } rec;

void pairs(int n)
{
    char *p = (char *)halves;
    int i;
    for (i = 0; i < n; i++) {
        /* The two bytes fill one short, 0x0201 on a little-endian machine; n may be at most 64. */
        p[0] = 1;
        p[1] = 2;
        p += 2;
    }
}

void quads(int n)
{
    unsigned char *p = (unsigned char *)words;
    int i;
    for (i = 0; i < n; i++) {
        /* On a little-endian machine these four bytes make the int 0x44332211. */
        p[0] = 0x11;
        p[1] = 0x22;
        p[2] = 0x33;
        p[3] = 0x44;
        p += 4;
    }
}

void odd_start(int n)
{
    unsigned char *p = rec.bytes;
    int i;
    for (i = 0; i < n; i++) {
        /* With a 4-byte head, this pair starts at offset 5 of rec and at an odd offset on each
           pass. n = 11 ends at bytes[22], and one more pass would leave the array. */
        p[1] = 5;
        p[2] = 6;
        p += 2;
    }
}

void stored_variable(int n, int x)
{
    char *p = (char *)halves;
    int i;
    for (i = 0; i < n; i++) {
        p[0] = 7;
        /* Only the low byte of x is kept, and the pair is no longer constant. */
        p[1] = x;
        p += 2;
    }
}

/* 32 candidate stores through p come first: q's pair is never examined */
void limit(int n)
{
    /* words has 256 bytes where int has 4, so at 32 bytes a pass n may be at most 8. */
    char *p = (char *)words;
    char *q = (char *)halves;
    int i;
    for (i = 0; i < n; i++) {
        p[0] = 1; p[1] = 1; p[2] = 1; p[3] = 1; p[4] = 1; p[5] = 1; p[6] = 1; p[7] = 1;
        p[8] = 1; p[9] = 1; p[10] = 1; p[11] = 1; p[12] = 1; p[13] = 1; p[14] = 1; p[15] = 1;
        p[16] = 1; p[17] = 1; p[18] = 1; p[19] = 1; p[20] = 1; p[21] = 1; p[22] = 1; p[23] = 1;
        p[24] = 1; p[25] = 1; p[26] = 1; p[27] = 1; p[28] = 1; p[29] = 1; p[30] = 1; p[31] = 1;
        q[0] = 8;
        q[1] = 9;
        p += 32;
        q += 2;
    }
}
