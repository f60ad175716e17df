__X __fixed buf[32];
void circ(void) { _builtin_set_circ_x(buf, 0x40); }
void cs(void) { _builtin_clr_circ(); _builtin_set_cs(3); }
