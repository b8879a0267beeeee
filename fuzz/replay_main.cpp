// Runs a fuzz target's code on saved inputs, without libFuzzer: the seed
// corpus and every input that once made a target fail are replayed by the
// ordinary test run, under the sanitizers too.
//   <target>_replay FILE-OR-FOLDER...   (a folder that does not exist is passed over)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace
{

bool replay(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::size_t replayed = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path where = argv[i];
        if (std::filesystem::is_directory(where)) {
            for (const auto &entry : std::filesystem::directory_iterator(where)) {
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
                    ok = replay(entry.path()) && ok;
                    ++replayed;
                }
            }
        } else if (std::filesystem::exists(where)) {
            ok = replay(where) && ok;
            ++replayed;
        }
    }
    std::printf("%zu inputs replayed\n", replayed);
    return ok && replayed > 0 ? 0 : 1;
}
