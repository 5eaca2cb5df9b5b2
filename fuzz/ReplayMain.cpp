// Runs a fuzz target over every file of the directories (or the files)
// named on the command line, without libFuzzer: the corpus as a test.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Declares the entry point that the linked fuzz target defines; main gathers the input paths,
// sorts them and calls it once per file in this one process, so a target that aborts ends the
// replay at that input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> Inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path Arg(argv[i]);
        // Only a directory's direct entries are taken, not its subdirectories; a path that does
        // not exist is kept and fails at opening.
        if (fs::is_directory(Arg)) {
            for (const fs::directory_entry& E : fs::directory_iterator(Arg))
                if (E.is_regular_file()) Inputs.push_back(E.path());
        } else {
            Inputs.push_back(Arg);
        }
    }
    // Directory iteration order is unspecified; sorting makes runs repeatable.
    std::sort(Inputs.begin(), Inputs.end());
    // An empty corpus fails, since it would test nothing.
    if (Inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    for (const fs::path& Input : Inputs) {
        std::ifstream In(Input, std::ios::binary);
        if (!In) {
            std::fprintf(stderr, "cannot read %s\n", Input.c_str());
            return 1;
        }
        // An empty file still counts as an input, with size 0 and possibly a null pointer.
        const std::vector<char> Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size());
    }
    std::printf("replayed %zu inputs\n", Inputs.size());
    return 0;
}
