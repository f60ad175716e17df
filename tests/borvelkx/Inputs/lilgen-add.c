int k(int a, int b) { return a + b; }
