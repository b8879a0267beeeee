// A mosquitto of the test's own: on 127.0.0.1 at a free port, in the test's
// temporary folder with its own configuration, password file and ACL, no
// persistence (a restart forgets every retained message, so whatever is
// there after one was published again).  Stopped with the test.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "support/launch.h"

namespace mqtt_test
{

class TestBroker
{
  public:
    // `users`: name and password of each; `acl`: the ACL file's text.
    TestBroker(const std::string &dir, const std::map<std::string, std::string> &users,
               const std::string &acl);
    ~TestBroker();

    // Starts the broker (the first time at a free port, later at the same
    // one) and waits until it takes connections; false when it did not.
    bool start();
    // Adds a TLS listener at a second free port, its certificate (for
    // 127.0.0.1) and a client's made by a CA of the test's own
    // (tls_file("ca.crt"), "client.crt", "client.key"); clients must show a
    // certificate of that CA.  Before start().
    bool add_tls();
    std::string tls_file(const std::string &name) const { return dir_ + "/tls/" + name; }
    std::string tls_url() const { return "mqtts://127.0.0.1:" + std::to_string(tls_port_); }
    void stop();

    int port() const { return port_; }
    std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }

  private:
    bool start_at(int port);

    std::string dir_;
    int port_ = 0;
    int tls_port_ = 0;
    std::unique_ptr<test_support::Program> broker_;
};

} // namespace mqtt_test
