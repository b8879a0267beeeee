// plot: a recording drawn for the eye (by gnuplot) or exported as a Value
// Change Dump for a logic analyser's viewer; the board is not touched.
#include <cctype>
#include <fstream>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "plot/gnuplot_run.h"
#include "plot/plot_script.h"
#include "tool_output.h"
#include "tools/common/bench/bench_place.h"
#include "tools/common/recording/lanes.h"
#include "tools/common/recording/vcd.h"
#include "tools/common/recording/whole.h"
#include "tools/common/tool_text.h"

namespace tovrik_io
{
namespace
{

// Turns a stored recording into a picture, a Value Change Dump, or both in one run. The command
// line fills one shared set of arguments, and run_plot checks the output names before it reads the
// recording. Names the recording lacks are then filled in, and the lanes are chosen once, so both
// outputs are made from the same data. The dump is written first and stays on disk when the
// picture fails afterwards.
struct PlotArgs {
    std::string recording;
    std::string output;
    std::string vcd;
    bool all = false;
};

std::string lower(std::string text)
{
    for (char &c : text) {
        // tolower is undefined for a negative value other than EOF, which a plain char above 127
        // can be; hence the cast through unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Only `text` is folded, so `end` has to be given in lower case: "Run.SVG" matches ".svg", but
// nothing would match ".SVG".
bool ends_with(const std::string &text, const char *end)
{
    return lower(text).ends_with(end);
}

// The recording's names, and the run's bench file's where it gives none.
void name_from_bench(recording::HeaderNames &names)
{
    const bench::BenchFile &file = bench::current();
    // The loop runs over `into`, so `from` needs at least as many entries. A name already there is
    // kept, and one empty in both stays empty.
    const auto fill = [](auto &into, const auto &from) {
        for (std::size_t i = 0; i < into.size(); ++i) {
            if (into[i].empty()) {
                into[i] = from[i];
            }
        }
    };
    fill(names.inputs, file.input_names);
    fill(names.relays, file.relay_names);
    fill(names.channels, file.channel_names);
}

bool write_file(const std::string &path, const std::string &text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes what is still buffered, so the one test below covers a failed open, a failed
    // write and a disk that fills up only at the flush.
    file.close();
    if (!file) {
        report("cannot write " + tools_common::escaped_path(path));
        return false;
    }
    return true;
}

int run_plot(const PlotArgs &args)
{
    if (args.output.empty() && args.vcd.empty()) {
        return bad_input("plot needs -o FILE.svg or FILE.png, or --vcd FILE.vcd");
    }
    PlotRequest request;
    if (!args.output.empty()) {
        if (ends_with(args.output, ".svg")) {
            request.kind = PictureKind::svg;
        } else if (ends_with(args.output, ".png")) {
            request.kind = PictureKind::png;
        } else {
            return bad_input("output " + tools_common::quoted(args.output) +
                             " is neither .svg nor .png");
        }
    }
    auto whole = recording::read_whole_recording(args.recording);
    if (!whole) {
        return bad_input(whole.error);
    }
    // Changes the recording in place, so this has to come before the dump and the script are made
    // from it.
    name_from_bench(whole.value->names);
    const std::vector<recording::Lane> lanes = recording::chosen_lanes(*whole, args.all);
    if (!args.vcd.empty() &&
        !write_file(args.vcd,
                    recording::vcd_text(*whole, lanes,
                                        std::string(program_name()) + " " TOVRIK_IO_VERSION))) {
        return EXIT_FAILED;
    }
    if (!args.output.empty()) {
        request.output = args.output;
        request.title = args.recording;
        request.limits = bench::current().limits;
        // An empty string means that gnuplot succeeded; anything else is the text to report.
        if (const std::string failed = run_gnuplot(plot_script(*whole, lanes, request));
            !failed.empty()) {
            report(failed);
            return EXIT_FAILED;
        }
    }
    return EXIT_OK;
}

} // namespace

Command add_plot(CLI::App &tool)
{
    // The options write into these fields when the command line is parsed, after this function has
    // returned; the pointer copied into the lambda keeps them alive until the run.
    auto args = std::make_shared<PlotArgs>();
    CLI::App *line =
        tool.add_subcommand("plot", "draw a recording (of log) as lanes and traces on one time\n"
                                    "axis (-o FILE.svg or .png, by gnuplot), or export it (--vcd)");
    line->add_option("RECORDING", args->recording, "a CSV or JSONL recording of log")
        ->required()
        ->type_name("");
    line->add_option("-o,--output", args->output,
                     "the picture: FILE.svg or FILE.png (needs gnuplot)")
        ->type_name("FILE");
    line->add_option("--vcd", args->vcd, "the recording as a Value Change Dump, for PulseView")
        ->type_name("FILE");
    line->add_flag("-a,--all", args->all,
                   "every input, relay and channel (default: those that changed)");
    return {line, [args] { return run_plot(*args); }};
}

} // namespace tovrik_io
