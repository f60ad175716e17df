int v, m;
unsigned char *p;
void imask(void) { _builtin_set_imask(0); _builtin_set_imask(0x1F); _builtin_set_imask(m); v = _builtin_get_imask(); }
void regs(void) { v = _builtin_get_cr(); _builtin_set_vbr(p); p = _builtin_get_vbr(); }
void call(void) { _builtin_set_cr(m); }
void gbr(void) { v = _builtin_gbr_read_long(1020); _builtin_gbr_write_byte(3, m); _builtin_gbr_and_byte(m, 255); v = _builtin_gbr_tst_byte(4, 1); v = _builtin_tas(p); _builtin_prefetch(p); }
void data(void) { v = _builtin_dmuls_h(m, v); v = _builtin_clipsb(m); v = _builtin_movt(); _builtin_div0u(); v = _builtin_ovf_addv(m, v); }
void sys(void) { _builtin_sleep(); _builtin_nop(); }
