int add(int x) { x += 100; x += 27; return x; }
int add_wide(int x) { x += 100; x += 28; return x; }
