unsigned int h[14];
/* (unsigned int)(v >> 32) reads one word of v: the shift's other word (a
 * load of v's low word and the constant 0) is never read */
void mix(int g, unsigned long long v)
{
    h[g] = (h[g] ^ (unsigned int)v) * 16777619u;
    h[g] = (h[g] ^ (unsigned int)(v >> 32)) * 16777619u;
}
