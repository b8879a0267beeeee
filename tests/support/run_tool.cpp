#include "tests/support/run_tool.h"

#include "tests/support/child_env.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support
{

TempDir::TempDir()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tovrik-sim-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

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
        lines.push_back(line);
    }
    return lines;
}

ToolRun run_program(const std::string &program, const std::string &state_path,
                    const std::vector<std::string> &args)
{
    TempDir capture;
    const std::string out_path = capture.file("out");
    const std::string err_path = capture.file("err");

    // Everything the child needs is built before fork.
    std::vector<std::string> env_text =
        test_support::child_environment({{"TOVRIK_SIM_STATE", state_path}});
    std::vector<char *> env = test_support::exec_pointers(env_text);
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argv_text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0) {
            _exit(126);
        }
        execve(argv[0], argv.data(), env.data());
        _exit(127);
    }
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    ToolRun run;
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    return run;
}

::testing::AssertionResult one_line_error(const ToolRun &run, int status,
                                          const std::string &program, const std::string &piece)
{
    if (run.status != status) {
        return ::testing::AssertionFailure()
               << "exit " << run.status << ", not " << status << "; stderr: " << run.err;
    }
    if (!run.out.empty()) {
        return ::testing::AssertionFailure() << "stdout not empty: " << run.out;
    }
    if (run.err.rfind(program + ": ", 0) != 0 || run.err.find('\n') != run.err.size() - 1) {
        return ::testing::AssertionFailure() << "not one line: " << run.err;
    }
    if (run.err.find(piece) == std::string::npos) {
        return ::testing::AssertionFailure() << "no '" << piece << "' in: " << run.err;
    }
    return ::testing::AssertionSuccess();
}

ToolRun run_tool(const std::string &state_path, const std::vector<std::string> &args)
{
    return run_program(TOVRIK_SIM_TOOL, state_path, args);
}

} // namespace test_support
