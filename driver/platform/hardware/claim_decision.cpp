/*
 * Judges plain text and errno values and makes no system request of its own. decide_claim looks at
 * the port request's error first and words the refusal by its most specific cause, asking
 * lockdown_forbids_ports about the kernel's mode. When the ports were granted, it has scan_ioports
 * look for another holder of the range. That scan splits the text into lines, parse_line turns
 * each into a range, a depth and a name, and the deepest overlapping entry wins. No state is kept
 * between calls, and results go into buffers the caller owns.
 */
#include "driver/platform/hardware/claim_decision.h"

#include "driver/platform/hardware/board_places.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/board_facts.h"

namespace
{

bool is_space(char c)
{
    return c == ' ' || c == '\t';
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads hex digits at *p; false when there are none or too many.
bool read_hex(const char **p, unsigned *value)
{
    unsigned v = 0;
    int digits = 0;
    // Needs no end pointer: the newline or terminator that ends a line is not a hex digit, so the
    // loop stops there.
    for (int d; (d = hex_digit(**p)) >= 0; ++*p) {
        // Eight digits fill 32 bits (ffffffff); a ninth would push the top ones out of v and yield
        // a wrong range.
        if (++digits > 8)
            return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    *value = v;
    return digits > 0;
}

struct IoportsLine {
    unsigned depth;
    unsigned first;
    unsigned last;
    // Points into the scanned text, so it is valid only as long as that text is.
    const char *name; // not terminated; ends at name_len
    std::size_t name_len;
};

// One line "<indent>ffff-ffff : name"; false when it does not have that shape.
bool parse_line(const char *line, const char *end, IoportsLine *out)
{
    const char *p = line;
    // Counts characters, not levels: with two spaces per level a child has depth 2 and a
    // grandchild 4. The scan only compares depths, so the unit does not matter.
    unsigned depth = 0;
    while (p < end && is_space(*p)) {
        ++p;
        ++depth;
    }
    if (!read_hex(&p, &out->first) || *p != '-')
        return false;
    ++p;
    if (!read_hex(&p, &out->last))
        return false;
    while (p < end && is_space(*p))
        ++p;
    if (p >= end || *p != ':')
        return false;
    ++p;
    while (p < end && is_space(*p))
        ++p;
    const char *name_end = end;
    while (name_end > p && (is_space(name_end[-1]) || name_end[-1] == '\r'))
        --name_end;
    out->depth = depth;
    out->name = p;
    out->name_len = static_cast<std::size_t>(name_end - p);
    return true;
}

bool is_bridge_window(const IoportsLine &line)
{
    static const char prefix[] = "PCI Bus";
    // The name is not terminated, so its length is checked before the bytes are compared. A prefix
    // match also covers names such as "PCI Bus 0000:00".
    return line.name_len >= sizeof prefix - 1 &&
           std::memcmp(line.name, prefix, sizeof prefix - 1) == 0;
}

} // namespace

IoportsClaim scan_ioports(const char *text, unsigned first, unsigned last)
{
    IoportsClaim claim{};
    if (text == nullptr) {
        claim.verdict = IOPORTS_UNREADABLE;
        return claim;
    }
    bool any_address = false;
    bool found = false;
    unsigned found_depth = 0;
    for (const char *line = text; *line != '\0';) {
        const char *end = std::strchr(line, '\n');
        if (end == nullptr)
            end = line + std::strlen(line);
        IoportsLine entry;
        if (parse_line(line, end, &entry)) {
            if (entry.first != 0 || entry.last != 0)
                any_address = true;
            // Both ranges include their ends: against 0300-030f, an entry 02f8-0300 overlaps,
            // while 02f8-02ff does not.
            const bool overlaps = entry.first <= last && entry.last >= first;
            // A strict comparison keeps the first of several overlapping entries at the same
            // depth; a later one replaces it only when nested deeper.
            if (overlaps && !is_bridge_window(entry) && (!found || entry.depth > found_depth)) {
                found = true;
                found_depth = entry.depth;
                claim.first = entry.first;
                claim.last = entry.last;
                std::size_t n =
                    entry.name_len < sizeof claim.name - 1 ? entry.name_len : sizeof claim.name - 1;
                std::memcpy(claim.name, entry.name, n);
                claim.name[n] = '\0';
            }
        }
        line = *end == '\n' ? end + 1 : end;
    }
    // An unprivileged reader sees every range as 0000-0000, which says nothing
    // about who holds what: report that rather than a false claimer.
    if (!any_address) {
        // Drops what a 0000-0000 entry may have filled in if the asked range includes port 0. Text
        // that is not empty but has no parsable line also ends up as hidden.
        claim = IoportsClaim{};
        claim.verdict = text[0] == '\0' ? IOPORTS_UNREADABLE : IOPORTS_HIDDEN;
        return claim;
    }
    claim.verdict = found ? IOPORTS_CLAIMED : IOPORTS_FREE;
    return claim;
}

bool lockdown_forbids_ports(const char *text, char *mode, std::size_t size)
{
    if (size > 0)
        mode[0] = '\0';
    if (text == nullptr)
        return false;
    const char *open = std::strchr(text, '[');
    if (open == nullptr)
        return false;
    const char *close = std::strchr(open + 1, ']');
    if (close == nullptr)
        return false;
    const std::size_t len = static_cast<std::size_t>(close - open - 1);
    // With size 0 nothing is written, and size - 1 below cannot wrap around.
    if (size > 0) {
        const std::size_t n = len < size - 1 ? len : size - 1;
        std::memcpy(mode, open + 1, n);
        mode[n] = '\0';
    }
    // Compares the source text, not the copy, so a mode cut short by a small buffer cannot change
    // the answer. "[none] integrity" gives length 4 and false; "none [integrity]" gives length 9
    // and true.
    return !(len == 4 && std::memcmp(open + 1, "none", 4) == 0);
}

int decide_claim(const ClaimFacts *facts, char *message, std::size_t size)
{
    if (size > 0)
        message[0] = '\0';

    if (facts->ports_error != 0) {
        char mode[32];
        // Tested before lockdown and capabilities, since neither matters when the kernel offers no
        // port access at all.
        if (facts->ports_error == ENOSYS) {
            std::snprintf(
                message, size,
                "cannot use the board's I/O ports 0x%03X-0x%03X: the kernel has no I/O port "
                "access (built without CONFIG_X86_IOPL_IOPERM, or a sandbox or container "
                "forbids it), and root does not help; start a kernel built with it, outside "
                "any sandbox",
                IO_BASE, IO_LAST_PORT);
        } else if (lockdown_forbids_ports(facts->lockdown, mode, sizeof mode)) {
            // The condition above has already filled in mode, which is otherwise uninitialized
            // here.
            std::snprintf(
                message, size,
                "cannot use the board's I/O ports 0x%03X-0x%03X: the kernel's lockdown (%s) "
                "forbids port access, and root does not help; start a kernel without lockdown "
                "(for instance with Secure Boot off)",
                IO_BASE, IO_LAST_PORT, mode);
        } else if (facts->ports_error == EPERM && facts->rawio_unreachable) {
            // Comes before the general permission message, whose advice to run as root or add the
            // capability would not help here.
            std::snprintf(
                message, size,
                "cannot use the board's I/O ports 0x%03X-0x%03X: this process may not hold "
                "CAP_SYS_RAWIO at all (its capability bounding set lacks it, as in a "
                "container); run it outside the container, or with CAP_SYS_RAWIO added to it",
                IO_BASE, IO_LAST_PORT);
        } else if (facts->ports_error == EPERM || facts->ports_error == EACCES) {
            std::snprintf(
                message, size,
                "cannot use the board's I/O ports 0x%03X-0x%03X: permission denied; run as "
                "root or give the program the CAP_SYS_RAWIO capability",
                IO_BASE, IO_LAST_PORT);
        } else {
            std::snprintf(message, size, "cannot use the board's I/O ports 0x%03X-0x%03X: %s",
                          IO_BASE, IO_LAST_PORT, std::strerror(facts->ports_error));
        }
        // The branches differ in wording only; the caller gets the request's own errno.
        return facts->ports_error;
    }

    const IoportsClaim claim = scan_ioports(facts->ioports, IO_BASE, IO_LAST_PORT);
    // Hidden or unreadable ranges do not refuse the claim: they are no evidence of another holder,
    // and the ports have been granted by now.
    if (claim.verdict == IOPORTS_CLAIMED) {
        std::snprintf(message, size,
                      "the board's I/O ports 0x%03X-0x%03X are claimed by \"%s\" (%04x-%04x in "
                      "/proc/ioports); unload that driver or free the range first",
                      IO_BASE, IO_LAST_PORT, claim.name, claim.first, claim.last);
        return EBUSY;
    }

    return 0;
}
