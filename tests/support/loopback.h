// Servers of a test's own on loopback: a free port to put one on, and
// whether it takes connections yet.
#pragma once

namespace test_support
{

// A TCP port on 127.0.0.1 that nothing listens on now.
int free_loopback_port();

// True once something on 127.0.0.1:port accepts a connection.
bool loopback_takes_connections(int port);

} // namespace test_support
