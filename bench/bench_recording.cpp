// The recording reader over a long recording, as tovrik-sim play reads one
// (it reads every line twice: checked, then played): 100 000 rows of each
// format written by the tools' own writer, read back line by line from a
// file, and the parse of one line alone.
#include "recording_file.h"
#include "tools/common/recording/csv.h"
#include "tools/common/recording/json.h"
#include "tools/common/recording/reader.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using namespace recording;

constexpr int ROWS = 100'000;

// A row that changes as a bench's would: inputs and relays switching,
// counts drifting, channel 10 inside the thermistor's table and now and
// then outside it.
Sample row(int n)
{
    Sample sample;
    sample.time_ns = 1'766'435'400'000'000'000 + static_cast<std::int64_t>(n) * 10'000'000;
    sample.inputs = static_cast<std::uint32_t>(n) * 2'654'435'761u;
    sample.relays = static_cast<std::uint32_t>(n) & 0xFFFFF;
    for (std::size_t ch = 0; ch < RECORDING_CHANNELS; ++ch) {
        const int count = (n * 7 + static_cast<int>(ch) * 331) % 4096;
        sample.counts[ch] = static_cast<std::uint16_t>(count);
        sample.volts[ch] = count / 819.0;
    }
    sample.celsius = n % 50 == 0 ? TOVRIK_TEMP_INVALID : 20.0 + (n % 1000) / 100.0;
    return sample;
}

std::vector<std::string> lines(RecordingFormat format)
{
    std::vector<std::string> out;
    out.reserve(ROWS);
    for (int n = 0; n < ROWS; ++n) {
        const std::string time = "2026-12-22T21:30:" + std::to_string(10 + n % 50) + ".123+01:00";
        out.push_back(format == RecordingFormat::csv ? csv_row(time, row(n))
                                                     : json_sample(time, row(n)) + "\n");
    }
    return out;
}

// The recording as a file in a folder of its own, removed at the end.
class RecordingOnDisk
{
  public:
    explicit RecordingOnDisk(RecordingFormat format)
    {
        char folder[] = "/tmp/tovrik-bench-recording-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            std::abort();
        }
        folder_ = folder;
        path_ = folder_ + (format == RecordingFormat::csv ? "/rows.csv" : "/rows.jsonl");
        std::ofstream file(path_, std::ios::binary);
        file << (format == RecordingFormat::csv ? csv_header() : jsonl_header());
        for (const std::string &line : lines(format)) {
            file << line;
        }
    }
    ~RecordingOnDisk()
    {
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }
    RecordingOnDisk(const RecordingOnDisk &) = delete;
    RecordingOnDisk &operator=(const RecordingOnDisk &) = delete;
    const std::string &path() const { return path_; }

  private:
    std::string folder_;
    std::string path_;
};

void read_file_through(benchmark::State &state, RecordingFormat format)
{
    const RecordingOnDisk file(format);
    for (auto _ : state) {
        tovrik_sim::RecordingFile recording;
        if (!recording.open(file.path()).empty()) {
            state.SkipWithError("the recording does not open");
            return;
        }
        Sample sample;
        tovrik_sim::RowPlace place;
        std::string error;
        int rows = 0;
        while (recording.next(sample, place, error) == tovrik_sim::SourceNext::sample) {
            benchmark::DoNotOptimize(sample);
            ++rows;
        }
        if (rows != ROWS) {
            state.SkipWithError(("a line is refused: " + error).c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}

void BM_read_jsonl_file(benchmark::State &state)
{
    read_file_through(state, RecordingFormat::jsonl);
}

void BM_read_csv_file(benchmark::State &state)
{
    read_file_through(state, RecordingFormat::csv);
}

void parse_lines(benchmark::State &state, RecordingFormat format)
{
    const std::vector<std::string> text = lines(format);
    std::size_t at = 0;
    for (auto _ : state) {
        const Parsed<Sample> sample = parse_sample(format, text[at]);
        if (!sample) {
            state.SkipWithError(sample.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(sample.value);
        at = (at + 1) % text.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_parse_jsonl_line(benchmark::State &state)
{
    parse_lines(state, RecordingFormat::jsonl);
}

void BM_parse_csv_line(benchmark::State &state)
{
    parse_lines(state, RecordingFormat::csv);
}

} // namespace

BENCHMARK(BM_read_jsonl_file)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_csv_file)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_parse_jsonl_line);
BENCHMARK(BM_parse_csv_line);
