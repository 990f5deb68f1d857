// Writes the walk's crafted archives, one file each, as the fuzzer's seeds.
//   write_seeds <folder>
#include <cstdio>
#include <string>

#include "archive_cases.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_seeds <folder>\n");
        return 2;
    }
    int index = 0;
    for (const archive_cases::WalkCase& c : archive_cases::Cases()) {
        const std::string path = std::string(argv[1]) + "/crafted-" + std::to_string(index++);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(c.bytes.data(), 1, c.bytes.size(), file) != c.bytes.size() ||
            std::fclose(file) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
