/* A float in a floating-point register of its own. */
#pragma global_register(f=FR14)
float f;
float addf(float x) { f = f + x; return f * 2.0f; }
float getf(void) { return f; }
