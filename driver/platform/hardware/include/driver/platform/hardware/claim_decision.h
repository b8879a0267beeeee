// Whether this program may drive the board, decided from facts gathered
// beforehand.  Nothing here touches the system: the caller reads the files
// and makes the requests, these functions only judge what came back, so every
// refusal can be tried with made-up inputs.
#pragma once

#include <cstddef>

enum IoportsVerdict {
    IOPORTS_FREE,      // no entry overlaps the range
    IOPORTS_CLAIMED,   // an entry overlaps it; see `name`
    IOPORTS_HIDDEN,    // every range reads 0000-0000 (not privileged enough to see them)
    IOPORTS_UNREADABLE // no text at all
};

struct IoportsClaim {
    IoportsVerdict verdict;
    unsigned first; // the claimer's range, with IOPORTS_CLAIMED
    unsigned last;
    char name[64]; // the claimer's name, with IOPORTS_CLAIMED
};

// Scans the text of /proc/ioports ("  0600-0607 : name", nested by two spaces
// per level) for a claim overlapping first..last.  The most deeply nested
// overlapping entry is the claimer; "PCI Bus" entries are address windows of a
// bridge, not claims, and are passed over.
IoportsClaim scan_ioports(const char *text, unsigned first, unsigned last);

// The active mode of the kernel's lockdown from the text of
// /sys/kernel/security/lockdown ("none [integrity] confidentiality"): the
// bracketed word, copied into `mode`.  Returns true when that mode forbids
// port access (anything but "none"); false also when the text is missing or
// has no bracketed word.
bool lockdown_forbids_ports(const char *text, char *mode, std::size_t size);

struct ClaimFacts {
    int ports_error;        // errno of the port permission request, 0 when granted
    bool rawio_unreachable; // with EPERM: the capability bounding set lacks
                            // CAP_SYS_RAWIO, so no file capability can give it
    const char *lockdown;   // text of the lockdown file, nullptr when unreadable
    const char *ioports;    // text of /proc/ioports, nullptr when unreadable
};

// 0 when the board may be used; otherwise an errno value and one line (no
// newline) in `message` that says what is wrong and how to fix it.  Checked in
// this order: permission for the ports, a kernel claim on the range.  Other
// programs of ours using the board are no reason: they share it.
int decide_claim(const ClaimFacts *facts, char *message, std::size_t size);
