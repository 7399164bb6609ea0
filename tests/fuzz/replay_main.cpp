// Replays fuzz inputs without libFuzzer: every file named on the command line, and every
// file in every directory named there (in name order), goes once through the fuzz
// target's entry function. A broken promise aborts the run, naming the input first.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size);

namespace fs = std::filesystem;

namespace {

bool is_input(const fs::path &p) {
    return fs::is_regular_file(p) && p.extension() != ".md" && p.filename() != ".gitkeep";
}

int replay(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(f)),
                                  std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replay %s (%zu bytes)\n", p.string().c_str(), bytes.size());
    std::fflush(stderr);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg(argv[i]);
        if (fs::is_directory(arg)) {
            std::vector<fs::path> files;
            for (const auto &e : fs::directory_iterator(arg)) {
                if (is_input(e.path())) files.push_back(e.path());
            }
            std::sort(files.begin(), files.end());
            for (const auto &f : files) count += replay(f);
        } else if (fs::exists(arg)) {
            count += replay(arg);
        } else {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 2;
        }
    }
    std::printf("replayed %d inputs, every promise kept\n", count);
    return 0;
}
