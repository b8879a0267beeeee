// Mappings of files that another program may cut short.  An access past the
// new end of such a file raises SIGBUS; for a mapping registered here that
// fault is repaired instead: zeros are mapped over the whole mapping, so the
// access and every later one go on (reading zeros, writing nowhere), and the
// mapping is marked as cut for its owner to notice and end cleanly.
//
// mapping_faults_repair is the one step every SIGBUS handler of ours takes
// first (this layer's own, and the terminal's signal guard), so that it works
// whichever handler is on top.  No heap; the repair is async-signal-safe.
#pragma once

#include <csignal>
#include <cstddef>

// Registers the mapping at `base` (`size` bytes); false when the table is
// full (the mapping then stays unguarded).  Registering it again changes
// nothing.
bool mapping_faults_watch(void *base, std::size_t size);
// Forgets it, before it is unmapped.
void mapping_faults_forget(void *base);
// True once a fault in it was repaired.
bool mapping_faults_cut(const void *base);

// Installs a SIGBUS handler that repairs a fault in a registered mapping and
// passes any other SIGBUS on to the disposition it found, as if it had never
// been there.  Puts itself back on top when another handler went in since.
void mapping_faults_handle(void);

// From a SIGBUS handler: true when `info` is a fault in a registered mapping
// and it was repaired (return from the handler then); false for anything else.
bool mapping_faults_repair(const siginfo_t *info);
