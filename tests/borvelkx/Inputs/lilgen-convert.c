unsigned fu(float f) { return (unsigned)f; }
float uf(unsigned u) { return (float)u; }
