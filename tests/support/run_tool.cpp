/*
 * Runs a program to its end on the state file a test names and helps the test judge the result.
 * The state path goes to the child in its environment, not among its arguments, and run_tool is
 * run_program with the simulator's binary filled in. The Ended that comes back can go straight to
 * one_line_error, or its text can be split with lines_of.
 */
#include "support/run_tool.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support
{

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // A final line feed adds no empty line: "a\nb\n" and "a\nb" both give two lines, and empty
        // text gives none.
        lines.push_back(line);
    }
    return lines;
}

Ended run_program(const std::string &program, const std::string &state_path,
                  const std::vector<std::string> &args)
{
    ProgramOptions options;
    options.argv = {program};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.env = {{"TOVRIK_SIM_STATE", state_path}};
    // Generous: a tool that ends at all ends in well under a second, but a
    // loaded machine running sanitized builds in parallel can be slow.
    return run_program_to_end(options, 120s);
}

::testing::AssertionResult one_line_error(const Ended &run, int status, const std::string &program,
                                          const std::string &piece)
{
    if (run.status != status) {
        return ::testing::AssertionFailure()
               << "exit " << run.status << ", not " << status << "; stderr: " << run.err;
    }
    if (!run.out.empty()) {
        return ::testing::AssertionFailure() << "stdout not empty: " << run.out;
    }
    // The first line feed has to be the last byte, which excludes a second line as well as an
    // unfinished one. Empty stderr already fails the prefix test, before size() - 1 could wrap.
    if (run.err.rfind(program + ": ", 0) != 0 || run.err.find('\n') != run.err.size() - 1) {
        return ::testing::AssertionFailure() << "not one line: " << run.err;
    }
    if (run.err.find(piece) == std::string::npos) {
        return ::testing::AssertionFailure() << "no '" << piece << "' in: " << run.err;
    }
    return ::testing::AssertionSuccess();
}

Ended run_tool(const std::string &state_path, const std::vector<std::string> &args)
{
    return run_program(TOVRIK_SIM_TOOL, state_path, args);
}

} // namespace test_support
