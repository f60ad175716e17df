__sat long __fixed sa, sb, sr;
long __fixed la, lb;
int lt;
void sat(void) { sr = sa + sb; sr = sr - sb; }
void plain(void) { la = la + lb; lt = la < lb; }
