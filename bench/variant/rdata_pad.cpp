// Benchmark variant: read-only bytes linked into the installer only to move
// the resource section off a page boundary in the file. With a file alignment
// below the page size, Wine maps a section from the file only when its file
// offset happens to fall on a page boundary; otherwise it reads the section
// into anonymous memory. The size is set on the command line.
extern const char kBenchPad[BENCH_PAD] = {1};
