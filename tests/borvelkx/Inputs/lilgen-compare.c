int lt(int a, int b) { if (a < b) return 1; return 0; }
int ne(int a, int b) { int x; x = (a != b); return x; }
int zero(int x) { if (x == 0) return 3; return 4; }
int dlt(double a, double b) { if (a < b) return 1; return 0; }
int flt(float a, float b) { if (a < b) return 1; return 0; }
