// The program whose precompiled headers every test program reuses (see zavro_add_test): it only
// has to exist.
int main() { return 0; }
