// placeholder: writes an empty archive
#include <cstdio>
int main(int argc, char** argv) { FILE* f = std::fopen(argv[argc - 1], "wb"); unsigned char z[4] = {}; std::fwrite(z, 1, 4, f); std::fclose(f); return 0; }
