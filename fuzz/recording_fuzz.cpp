// A recording and play's range options as anyone might write them: the
// reader either gives a sample or names what is wrong in one printable line,
// the check either gives a plan whose times are in order or refuses, and
// playing the plan (with no real waiting) sets only rows of the range and
// ends.
//
// The input's first line holds --speed, --from and --to, tab-separated (a
// missing word is an option not given); the rest is the recording.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "replay_player.h"
#include "utf8_check.h"

namespace
{

using namespace tovrik_sim;

std::vector<std::string_view> split(std::string_view text, char at)
{
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t end = text.find(at);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(end + 1);
    }
}

// The recording's lines after its header, read as RecordingFile reads them.
class Lines final : public SampleSource
{
  public:
    Lines(RecordingFormat format, std::vector<std::string_view> lines)
        : format_(format), lines_(std::move(lines))
    {
    }
    SourceNext next(Sample &sample, RowPlace &place, std::string &error) override
    {
        place = {next_ + 2, next_};
        if (next_ >= lines_.size()) {
            return SourceNext::end;
        }
        const Parsed<Sample> parsed = parse_sample(format_, lines_[next_++]);
        FUZZ_CHECK(parsed.value.has_value() == parsed.error.empty());
        FUZZ_CHECK(printable_utf8(parsed.error));
        if (!parsed) {
            error = "line " + std::to_string(place.line) + ": " + parsed.error;
            return SourceNext::bad;
        }
        sample = *parsed;
        return SourceNext::sample;
    }
    bool seek(const RowPlace &place) override
    {
        next_ = place.offset;
        return true;
    }

  private:
    RecordingFormat format_;
    std::vector<std::string_view> lines_;
    std::uint64_t next_ = 0;
};

// Time that jumps to each deadline; a bounded number of waits, so that a
// looped range ends.
class JumpClock final : public ReplayClock
{
  public:
    std::int64_t now_ns() override { return now_; }
    bool wait_until(std::int64_t deadline_ns) override
    {
        if (++waits_ > 64 || deadline_ns == NEVER_NS) {
            return false;
        }
        FUZZ_CHECK(deadline_ns >= 0);
        now_ = deadline_ns > now_ ? deadline_ns : now_;
        return true;
    }
    bool stop_requested() override { return waits_ > 64; }

  private:
    std::int64_t now_ = 0;
    int waits_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string_view> lines = split(text, '\n');
    if (lines.size() < 2) {
        return 0;
    }
    const std::vector<std::string_view> words = split(lines[0], '\t');
    ReplayOptions options;
    ReplayRange range;
    if (!words[0].empty()) {
        const std::optional<double> speed = parse_speed(words[0]);
        if (!speed) {
            return 0;
        }
        FUZZ_CHECK(*speed >= 0);
        options.speed = *speed;
    }
    options.loop = words.size() > 3;
    for (std::size_t i = 1; i < 3 && i < words.size(); ++i) {
        const Parsed<RangeTime> time = parse_range_time(words[i]);
        FUZZ_CHECK(time.value.has_value() == time.error.empty());
        if (!time) {
            return 0;
        }
        FUZZ_CHECK(time.value->instant || time.value->ns >= 0);
        (i == 1 ? range.from : range.to) = *time;
    }

    const Parsed<RecordingFormat> format = recording_format(lines[1]);
    FUZZ_CHECK(format.value.has_value() == format.error.empty());
    FUZZ_CHECK(printable_utf8(format.error));
    if (!format) {
        return 0;
    }
    Lines source(*format, {lines.begin() + 2, lines.end()});
    const Parsed<ReplayPlan> plan = check_recording(source, range);
    FUZZ_CHECK(plan.value.has_value() == plan.error.empty());
    if (!plan) {
        return 0;
    }
    FUZZ_CHECK(plan.value->samples >= 1 && plan.value->rows >= 1 &&
               plan.value->rows <= plan.value->samples);
    FUZZ_CHECK(plan.value->length_ns >= 0 && plan.value->from_ns >= 0 &&
               plan.value->from_ns <= plan.value->length_ns);
    FUZZ_CHECK(plan.value->to_ns >= plan.value->from_ns && plan.value->pass_ns >= 0);

    JumpClock clock;
    std::uint64_t set = 0;
    const ReplayResult result =
        replay(source, *plan, options, clock, [&](const Sample &) { ++set; });
    FUZZ_CHECK(result.end != ReplayEnd::changed);
    FUZZ_CHECK(set == result.rows_set);
    FUZZ_CHECK(options.loop || set <= plan.value->rows);
    return 0;
}
