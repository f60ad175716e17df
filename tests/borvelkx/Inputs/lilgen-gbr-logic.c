static unsigned char flags;
signed char sc;
int logic(void) { flags &= 0x7F; flags |= 0x80; flags ^= 1; sc |= 0x80; return flags; }
int test(void) { if ((flags & 4) == 0) return 1; if ((sc & 0x40) != 0) return 2; return 0; }
void refused(void)
{
    unsigned char local = flags;
    local &= 3;
    flags = local;
    flags = sc & 1;
    flags &= 0x17F;
    if ((sc & 0x80) == 0)
        flags = 0;
}
