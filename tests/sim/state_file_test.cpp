// The state file: creation, the checks on opening, the default path and the
// console's hold.
#include "sim/state_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace
{

// Opens state files in a temporary directory and checks what the opener creates, keeps and
// refuses, and which path the environment selects. open_state turns the C call into a code and a
// message, and most tests prepare a file, open it and then look at both of these and at what is on
// disk. Tests that need another user or closed standard descriptors do this in a forked child and
// judge it by its exit code. The path tests change the process's environment, so their fixture
// saves it and puts it back.
struct Opened {
    int code;
    std::string message;
};

Opened open_state(const std::string &path, bool create, StateFile *file)
{
    char message[STATE_FILE_MESSAGE_SIZE] = "";
    const int code = state_file_open(path.c_str(), create, file, message, sizeof message);
    return {code, message};
}

// Two handles let a test make a file through first, close it, and open it again through second as
// a later program would.
class StateFileTest : public ::testing::Test
{
  protected:
    // Some tests have closed a handle already and others never open one, so state_file_close has
    // to accept a handle that is closed.
    void TearDown() override
    {
        state_file_close(&first);
        state_file_close(&second);
    }
    test_support::TempDir dir;
    StateFile first = STATE_FILE_CLOSED;
    StateFile second = STATE_FILE_CLOSED;
};

TEST_F(StateFileTest, MissingFileIsCreatedPrivateInPowerOnState)
{
    const std::string path = dir.file();
    ::umask(0);
    // With the umask cleared the file gets just the mode its creator asks for, so the 0600 below
    // must be the creator's own doing.
    const Opened opened = open_state(path, true, &first);
    ::umask(022);
    ASSERT_EQ(opened.code, 0) << opened.message;
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(static_cast<std::size_t>(info.st_size), sizeof(SimState));
    EXPECT_EQ(first.state->magic, SIM_STATE_MAGIC);
    EXPECT_EQ(first.state->version, SIM_STATE_VERSION);
    EXPECT_EQ(first.state->relay_lines, SIM_RELAY_LINES_POWER_ON);
    EXPECT_EQ(first.state->sharing.lock, 0u) << "a fresh board is not locked";
    EXPECT_EQ(first.state->sharing.users[0].who, 0u) << "and used by nobody yet";
    // The new file is first made under a private name; a count of one shows that this name is gone
    // again.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file left behind";
}

TEST_F(StateFileTest, ExistingFileKeepsItsContent)
{
    ASSERT_EQ(open_state(dir.file(), true, &first).code, 0);
    first.state->bda[0xB0] = 0x5A;
    state_file_close(&first);
    ASSERT_EQ(open_state(dir.file(), false, &second).code, 0);
    EXPECT_EQ(second.state->bda[0xB0], 0x5A);
}

TEST_F(StateFileTest, MissingFileWithoutCreateIsAnError)
{
    const Opened opened = open_state(dir.file(), false, &first);
    EXPECT_EQ(opened.code, ENOENT);
    EXPECT_NE(opened.message.find(dir.file()), std::string::npos) << opened.message;
    // A refused open leaves the handle without a mapping, so a caller can tell from state alone.
    EXPECT_EQ(first.state, nullptr);
}

TEST_F(StateFileTest, SymbolicLinkIsRefusedAndItsTargetLeftAlone)
{
    const std::string target = dir.file("target");
    {
        std::ofstream(target) << "not ours";
    }
    const std::string link = dir.file();
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // Permission to create must make no difference: the link itself is refused, whatever it leads
    // to.
    for (bool create : {true, false}) {
        const Opened opened = open_state(link, create, &first);
        EXPECT_EQ(opened.code, ELOOP);
        EXPECT_NE(opened.message.find("symbolic link"), std::string::npos) << opened.message;
    }
    EXPECT_EQ(std::filesystem::file_size(target), 8u);
    const std::string dangling = dir.file("dangling");
    // A link to nothing is the harder case, since an ordinary creating open would follow it and
    // make the file it names.
    ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dangling.c_str()), 0);
    EXPECT_EQ(open_state(dangling, true, &first).code, ELOOP);
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere"))) << "created through a link";
}

TEST_F(StateFileTest, ForeignFilesAreRefusedUntouched)
{
    struct Case {
        const char *what;
        std::size_t size;
        std::uint32_t version;
        std::uint32_t magic;
        // A fragment looked for in the message. One of them spells out versions 4 and 5, so it has
        // to change together with SIM_STATE_VERSION.
        const char *says;
    } const cases[] = {
        {"empty", 0, SIM_STATE_VERSION, SIM_STATE_MAGIC, "wrong size"},
        {"short", 100, SIM_STATE_VERSION, SIM_STATE_MAGIC, "wrong size"},
        {"long", sizeof(SimState) + 1, SIM_STATE_VERSION, SIM_STATE_MAGIC, "wrong size"},
        {"old version", sizeof(SimState), SIM_STATE_VERSION + 1, SIM_STATE_MAGIC, "version"},
        {"older layout", 4096, SIM_STATE_VERSION - 1, SIM_STATE_MAGIC,
         "layout version 4, this program reads version 5; remove it, or make it anew"},
        {"bad magic", sizeof(SimState), SIM_STATE_VERSION, 0x12345678u, "not a state file"},
    };
    for (const Case &c : cases) {
        const std::string path = dir.file(c.what);
        ASSERT_EQ(open_state(path, true, &first).code, 0);
        // Each case starts as a valid file and is spoilt through the mapping, which must happen
        // before the truncation: a file cut to 0 or 100 bytes may no longer hold these fields.
        first.state->version = c.version;
        first.state->magic = c.magic;
        state_file_close(&first);
        // Done after the close, because touching a mapped page beyond the end of its file raises
        // SIGBUS. The same call also lengthens: the long case gains one byte.
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);

        // Opened with create allowed, to show that an unsuitable file is reported and not replaced
        // by a new one.
        const Opened opened = open_state(path, true, &second);
        EXPECT_EQ(opened.code, EINVAL) << c.what;
        EXPECT_NE(opened.message.find(c.says), std::string::npos) << opened.message;
        EXPECT_NE(opened.message.find(path), std::string::npos) << opened.message;
        EXPECT_EQ(second.state, nullptr);
        EXPECT_EQ(std::filesystem::file_size(path), c.size) << c.what;
    }
}

TEST_F(StateFileTest, FileOfAnotherUserIsRefused)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a file away";
    }
    ASSERT_EQ(open_state(dir.file(), true, &first).code, 0);
    state_file_close(&first);
    ASSERT_EQ(::chown(dir.file().c_str(), 4242, 4242), 0);
    // Root could open this file whatever its mode, so the refusal has to come from comparing the
    // owner.
    const Opened opened = open_state(dir.file(), true, &second);
    EXPECT_EQ(opened.code, EPERM);
    // Only the number is expected for this owner, while the next test expects root to be given by
    // name as well.
    EXPECT_NE(opened.message.find("belongs to uid 4242, not to this user"), std::string::npos)
        << opened.message;
    EXPECT_NE(opened.message.find("TOVRIK_SIM_STATE"), std::string::npos) << opened.message;
    EXPECT_NE(opened.message.find("XDG_RUNTIME_DIR"), std::string::npos) << opened.message;
}

// What a user meets in a shared sticky folder (such as /dev/shm) where another
// user's file already has the name: the opener runs as a user of its own.
TEST_F(StateFileTest, AnotherUsersFileInASharedFolderNamesItsOwnerAndAnotherPlace)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as two users";
    }
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    ASSERT_EQ(open_state(dir.file(), true, &first).code, 0); // root's, 0600
    state_file_close(&first);
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user id is no longer root's, the process may not change
        // its group.
        if (::setresgid(4242, 4242, 4242) != 0 || ::setresuid(4242, 4242, 4242) != 0) {
            ::_exit(3);
        }
        StateFile file = STATE_FILE_CLOSED;
        // The file is root's with mode 0600, so this user's open fails in the kernel; the code
        // must still be EPERM and the message must still name the owner.
        const Opened opened = open_state(dir.file(), true, &file);
        const ssize_t written = ::write(pipe_ends[1], opened.message.data(), opened.message.size());
        ::_exit(opened.code == EPERM && written > 0 ? 0 : 4);
    }
    ::close(pipe_ends[1]);
    std::string said;
    char chunk[512];
    // Reads until the end of the pipe, which comes only because the parent has closed its own
    // writing end and the child has exited. A child that failed early leaves said empty, and its
    // exit code then tells.
    for (ssize_t n; (n = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;) {
        said.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_NE(said.find("belongs to user root (uid 0), not to this user (uid 4242)"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("set TOVRIK_SIM_STATE to a file of your own, or XDG_RUNTIME_DIR"),
              std::string::npos)
        << said;
}

// The private name a new file is made under cannot be guessed: a name
// another user put where the creator's pid would have led does not stop it.
TEST_F(StateFileTest, ThePrivateCreationNameCannotBeTakenFirst)
{
    const std::string guessed = dir.file() + ".new-" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(guessed.c_str(), 0700), 0); // neither removable nor openable as a file
    // The creator runs in this same process, so the planted name carries the very pid that a
    // pid-based name would use.
    const Opened opened = open_state(dir.file(), true, &first);
    ASSERT_EQ(opened.code, 0) << opened.message;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2)
        << "nothing left behind but the state file and the planted name";
}

// A host program may have 0, 1 or 2 closed; the state file must not take
// their place, where the program's own output or keys would reach it.
TEST_F(StateFileTest, ItsDescriptorIsNeverAStandardOne)
{
    ASSERT_EQ(open_state(dir.file(), true, &first).code, 0);
    state_file_close(&first);
    for (int closed = 0; closed <= 2; ++closed) {
        // A child for each case, so that the test program keeps its own standard descriptors.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(closed);
            // The system gives a new file the lowest free descriptor, which is now the one just
            // closed. The child passes only if the state file ended up above 2 and the closed
            // number is still free; exit code 3 means the open failed, 4 that a descriptor was
            // wrong.
            StateFile file = STATE_FILE_CLOSED;
            const bool fresh = closed == 2; // the creating path as well
            const std::string path = fresh ? dir.file("fresh.state") : dir.file();
            if (open_state(path, true, &file).code != 0) {
                ::_exit(3);
            }
            ::_exit(file.fd > 2 && ::fcntl(closed, F_GETFD) < 0 ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "descriptor " << closed;
    }
}

TEST_F(StateFileTest, WhatIsNoRegularFileIsRefusedAndLeftAlone)
{
    // Opening one end of a FIFO can wait for the other end, which nobody opens here, so the opener
    // must also return without waiting.
    const std::string fifo = dir.file("board.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {dir.path(), fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        const Opened opened = open_state(path, true, &first);
        EXPECT_NE(opened.code, 0);
        EXPECT_EQ(first.state, nullptr);
        EXPECT_NE(opened.message.find(path), std::string::npos) << opened.message;
        // Never the advice to delete what may be a device or someone's directory.
        EXPECT_EQ(opened.message.find("remove"), std::string::npos) << opened.message;
    }
}

// Keeps the two variables that the path depends on, so that a test may set or unset them without
// affecting the tests that run after it.
class StatePath : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        save("TOVRIK_SIM_STATE", &saved_state);
        save("XDG_RUNTIME_DIR", &saved_runtime);
    }
    void TearDown() override
    {
        restore("TOVRIK_SIM_STATE", saved_state);
        restore("XDG_RUNTIME_DIR", saved_runtime);
    }
    // Copies the text, because a later setenv may invalidate the pointer from getenv. A variable
    // that is not set leaves the optional empty.
    static void save(const char *name, std::optional<std::string> *into)
    {
        const char *value = std::getenv(name);
        if (value != nullptr) {
            *into = value;
        }
    }
    // A variable that was not set before is removed again, not set to an empty text, so both
    // states come back as they were.
    static void restore(const char *name, const std::optional<std::string> &value)
    {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Asks anew on each call, so a test can step through several settings and see each one's
    // effect.
    static std::string env_path()
    {
        char path[4096];
        char message[256];
        EXPECT_EQ(state_file_env_path(path, sizeof path, message, sizeof message), 0) << message;
        return path;
    }
    std::optional<std::string> saved_state;
    std::optional<std::string> saved_runtime;
    test_support::TempDir dir;
};

TEST_F(StatePath, ChosenFromTheEnvironmentWithAPerUserDefault)
{
    // The default carries the effective user id, which gives each user a name of their own in the
    // shared /dev/shm.
    const std::string shm = "/dev/shm/tovrik-sim-" + std::to_string(::geteuid()) + ".state";
    ::unsetenv("TOVRIK_SIM_STATE");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(env_path(), shm);

    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(env_path(), dir.path() + "/tovrik-sim.state");

    ::setenv("XDG_RUNTIME_DIR", dir.file("not-there").c_str(), 1);
    EXPECT_EQ(env_path(), shm) << "a runtime directory that does not exist is not used";
    if (::geteuid() == 0) {
        // The directory exists this time but belongs to uid 4242, so ownership is the only reason
        // to pass it over. Only root can give it away, hence the condition.
        ASSERT_EQ(::chown(dir.path().c_str(), 4242, 4242), 0);
        ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        EXPECT_EQ(env_path(), shm) << "nor one of another user";
    }

    ::setenv("TOVRIK_SIM_STATE", "", 1);
    // XDG_RUNTIME_DIR still names a directory that was turned down above, so the choice falls
    // through to /dev/shm.
    EXPECT_EQ(env_path(), shm) << "an empty setting means the default";
    ::setenv("TOVRIK_SIM_STATE", "/somewhere/board.state", 1);
    // An explicit path wins over the runtime directory and is returned as given, without asking
    // whether it exists.
    EXPECT_EQ(env_path(), "/somewhere/board.state");
}

} // namespace
