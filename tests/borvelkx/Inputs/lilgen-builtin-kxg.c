float fv[4], fw[4], fm[16], fs, fc, f;
double d;
unsigned char *p;
int n;
void cache(void) { _builtin_icbi(p); _builtin_ocbwb(p); _builtin_synco(); _builtin_ldtlb(); }
void fpu(void) { d = _builtin_fabs(d); f = _builtin_sqrtf(f); f = _builtin_fipr(fv, fw); }
void sincos(void) { _builtin_fsca(n, &fs, &fc); f = _builtin_fsina(n); f = _builtin_fsrra(f); }
void vec(void) { _builtin_ftrv(fv, fw); _builtin_ftrvadd(fv, fw, fv); _builtin_mtrx4mul(fm, fm); _builtin_ld_ext(fm); _builtin_st_ext(fm); _builtin_add4(fv, fw, fv); }
