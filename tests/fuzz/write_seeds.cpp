// Writes the walk's crafted archives, one file each, as the fuzzer's seeds,
// and each again inside a smallest program image, for the image reader.
//   write_seeds <folder>
#include <cstdio>
#include <string>

#include "archive_cases.h"
#include "image_cases.h"

static bool WriteSeed(const std::string& path, const unsigned char* bytes, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror(path.c_str());
        return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_seeds <folder>\n");
        return 2;
    }
    int index = 0;
    for (const archive_cases::WalkCase& c : archive_cases::Cases()) {
        const std::string name = std::to_string(index++);
        const image_cases::Bytes image = image_cases::Build(image_cases::Bytes(c.bytes.begin(), c.bytes.end()));
        if (!WriteSeed(std::string(argv[1]) + "/crafted-" + name, c.bytes.data(), c.bytes.size()) ||
            !WriteSeed(std::string(argv[1]) + "/image-" + name, image.data(), image.size())) {
            return 1;
        }
    }
    return 0;
}
