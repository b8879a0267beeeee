// Made-up answers to the board claim's system requests, for the tests that
// run the claim without the kernel: what each request would answer, and the
// order in which the requests were made.
#pragma once

#include "driver/platform/hardware/claim_sequence.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace made_up
{

struct Answers {
    int ports_error = 0;
    bool rawio_unreachable = false; // the capability bounding set lacks CAP_SYS_RAWIO
    int group_dir_error = ENOENT;   // stat() of the group's folder: 0 finds a folder
    gid_t group_dir_gid = 0;        // its group, with group_dir_error 0
    const char *lockdown = "[none] integrity confidentiality\n"; // nullptr: unreadable
    const char *ioports = "0000-0cf7 : PCI Bus 0000:00\n  0070-0077 : rtc0\n";
};

inline Answers answers;
inline std::vector<std::string> calls;

// The paths the stand-ins tell apart; the places are the caller's.
inline constexpr const char *IOPORTS = "ioports";
inline constexpr const char *LOCKDOWN = "lockdown";

inline int grant()
{
    calls.push_back("grant");
    return answers.ports_error;
}
inline bool rawio_unreachable()
{
    return answers.rawio_unreachable;
}
inline int inspect(const char *, struct stat *st)
{
    if (answers.group_dir_error == 0) {
        *st = {};
        st->st_mode = S_IFDIR | 02770;
        st->st_gid = answers.group_dir_gid;
    }
    return answers.group_dir_error;
}
inline long read_text(const char *path, char *buf, std::size_t size)
{
    const char *text = std::strcmp(path, IOPORTS) == 0 ? answers.ioports : answers.lockdown;
    if (text == nullptr)
        return -1;
    std::snprintf(buf, size, "%s", text);
    return static_cast<long>(std::strlen(buf));
}

constexpr ClaimOps ops(const PlaceNames *places)
{
    return {grant, rawio_unreachable, inspect, read_text, places, IOPORTS, LOCKDOWN};
}

// The places of a test program: a folder of its own under the temporary
// root ($TMPDIR, else /tmp), with today's places and the group's folder in
// it, made afresh for each test and removed after it.
struct TestPlaces {
    // The folder's room leaves room for the longest name in it.
    char folder[PATH_MAX - 32] = "";
    char group_dir[PATH_MAX] = "", group_state[PATH_MAX] = "";
    char user_state[PATH_MAX] = "";
    const PlaceNames names = {group_dir, group_state, user_state};

    TestPlaces() = default;
    TestPlaces(const TestPlaces &) = delete;
    TestPlaces &operator=(const TestPlaces &) = delete;

    // A new folder named `name`-XXXXXX under the temporary root, and the
    // places in it.  A death test's child, which never reaches the
    // fixture's end, removes its own folder as it exits.
    bool make(const char *name)
    {
        const std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        std::snprintf(folder, sizeof folder, "%s", pattern.c_str());
        if (mkdtemp(folder) == nullptr)
            return false;
        std::snprintf(group_dir, sizeof group_dir, "%s/group", folder);
        std::snprintf(group_state, sizeof group_state, "%s/group/relay-state", folder);
        std::snprintf(user_state, sizeof user_state, "%s/tovrik-bda", folder);
        static TestPlaces *made = nullptr;
        if (made == nullptr) {
            made = this;
            std::atexit([] { made->remove(); });
        }
        return true;
    }
    void remove() const
    {
        std::error_code ignored;
        if (folder[0] != '\0')
            std::filesystem::remove_all(folder, ignored);
    }
};

// The refusals the claim knows, each with what its message must say.
struct Refusal {
    const char *what;
    Answers answers;
    int result;
    const char *says; // a regular expression for the message
};

inline Answers with_ports_error(int err, const char *lockdown)
{
    Answers a;
    a.ports_error = err;
    a.lockdown = lockdown;
    return a;
}
inline Answers with_ioports(const char *text)
{
    Answers a;
    a.ioports = text;
    return a;
}
inline const Refusal refusals[] = {
    {"no permission", with_ports_error(EPERM, "[none] integrity confidentiality\n"), EPERM,
     "permission denied; run as root or give the program the CAP_SYS_RAWIO"},
    {"lockdown", with_ports_error(EPERM, "none [integrity] confidentiality\n"), EPERM,
     "lockdown \\(integrity\\) forbids port access"},
    {"no port access in the kernel", with_ports_error(ENOSYS, "[none] integrity\n"), ENOSYS,
     "the kernel has no I/O port access \\(built without CONFIG_X86_IOPL_IOPERM"},
    {"claimed", with_ioports("0600-0607 : parport0\n"), EBUSY, "claimed by \"parport0\""},
};

} // namespace made_up
