// CAP_SYS_RAWIO, the capability that lets a process ask for I/O ports, held
// only for that request.  The package gives the real-board programs the
// capability as permitted only (cap_sys_rawio=p, no effective bit): the kernel
// then starts them even where the capability bounding set lacks it (they get
// an empty set and say why the ports are refused), and nothing they do runs
// with it effective except the request itself.
#pragma once

// Raises CAP_SYS_RAWIO into the effective set (where it is permitted), runs
// `request`, then drops it from the effective, permitted and inheritable sets
// (and so from the ambient set), for good: the port permission that
// `request` obtained stays with the process.  Returns request's result, or
// the errno of a failing drop.
int with_rawio(int (*request)(void));

// True when CAP_SYS_RAWIO is outside this process's capability bounding set
// (a container's default): then neither a file capability nor anything else
// can give it.
bool rawio_outside_bounding_set(void);
