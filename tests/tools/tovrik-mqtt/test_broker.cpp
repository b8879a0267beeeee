/*
 * Runs a real mosquitto for one test, with all its files in the test's folder. The constructor
 * writes the password file and the ACL, add_tls() may add certificates and a second port, and
 * start() writes the configuration from these and launches the broker. The ports tie the steps
 * together: a port other than 0 means that it has been chosen, so a restart reuses it and the TLS
 * listener is written only after add_tls() has succeeded.
 */
#include "test_broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/loopback.h"

namespace mqtt_test
{
namespace
{

using namespace std::chrono_literals;

} // namespace

TestBroker::TestBroker(const std::string &dir, const std::map<std::string, std::string> &users,
                       const std::string &acl)
    : dir_(dir)
{
    bool first = true;
    for (const auto &[user, password] : users) {
        std::vector<std::string> argv = {"mosquitto_passwd", "-b"};
        // -c creates the file anew, so only the first user gets it. With it on the second, the
        // first user would be gone.
        if (first) {
            argv.push_back("-c");
        }
        argv.insert(argv.end(), {dir_ + "/passwd", user, password});
        test_support::ProgramOptions options;
        options.argv = argv;
        test_support::run_program_to_end(options);
        first = false;
    }
    std::ofstream(dir_ + "/acl") << acl;
}

TestBroker::~TestBroker()
{
    stop();
}

bool TestBroker::start()
{
    // port_ is set only once a start has succeeded. A restart therefore tries that one port, which
    // keeps url() valid for clients that are to reconnect.
    if (port_ != 0) {
        return start_at(port_);
    }
    // Another program may take the port between the look and the start.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (start_at(test_support::free_loopback_port())) {
            return true;
        }
    }
    return false;
}

bool TestBroker::add_tls()
{
    const std::string tls = dir_ + "/tls";
    std::filesystem::create_directory(tls);
    std::ofstream(tls + "/server.ext") << "subjectAltName=IP:127.0.0.1\n";
    // The order matters: the CA comes first, because both later signing steps read its key and
    // certificate, and each request is made before it is signed.
    const std::vector<std::vector<std::string>> steps = {
        {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", tls + "/ca.key",
         "-out", tls + "/ca.crt", "-days", "2", "-subj", "/CN=tovrik test CA"},
        {"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", tls + "/server.key", "-out",
         tls + "/server.csr", "-subj", "/CN=127.0.0.1"},
        {"openssl", "x509", "-req", "-in", tls + "/server.csr", "-CA", tls + "/ca.crt", "-CAkey",
         tls + "/ca.key", "-CAcreateserial", "-out", tls + "/server.crt", "-days", "2", "-extfile",
         tls + "/server.ext"},
        {"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", tls + "/client.key", "-out",
         tls + "/client.csr", "-subj", "/CN=bench1"},
        {"openssl", "x509", "-req", "-in", tls + "/client.csr", "-CA", tls + "/ca.crt", "-CAkey",
         tls + "/ca.key", "-CAcreateserial", "-out", tls + "/client.crt", "-days", "2"},
    };
    for (const auto &argv : steps) {
        test_support::ProgramOptions options;
        options.argv = argv;
        if (test_support::run_program_to_end(options).status != 0) {
            return false;
        }
    }
    // Set last, so a failed openssl step leaves tls_port_ at 0 and the configuration without a TLS
    // listener.
    tls_port_ = test_support::free_loopback_port();
    return true;
}

bool TestBroker::start_at(int port)
{
    const passwd *me = ::getpwuid(::getuid());
    // Opening without append empties the file, so a restart or a further attempt at another port
    // leaves no old listener behind. The stream is a temporary and closes at the end of the
    // statement, before the TLS part is appended or the broker reads the file.
    std::ofstream(dir_ + "/mosquitto.conf")
        << "listener " << port << " 127.0.0.1\n"
        << "allow_anonymous false\n"
        << "password_file " << dir_ << "/passwd\n"
        << "acl_file " << dir_ << "/acl\n"
        << "persistence false\n"
        // Run as root, the broker would turn into the user mosquitto, who
        // cannot read the test's folder.
        << "user " << (me != nullptr ? me->pw_name : "nobody") << "\n"
        << "log_dest file " << dir_ << "/broker.log\n";
    if (tls_port_ != 0) {
        std::ofstream(dir_ + "/mosquitto.conf", std::ios::app)
            << "listener " << tls_port_ << " 127.0.0.1\n"
            << "cafile " << tls_file("ca.crt") << "\n"
            << "certfile " << tls_file("server.crt") << "\n"
            << "keyfile " << tls_file("server.key") << "\n"
            << "require_certificate true\n";
    }
    test_support::ProgramOptions options;
    options.argv = {TOVRIK_MOSQUITTO, "-c", dir_ + "/mosquitto.conf"};
    broker_ = std::make_unique<test_support::Program>(options);
    // wait_exit() is also the pause between two looks: 200 tries of 10 ms give the broker about
    // two seconds. A broker that ends early, for example because its port was taken, stops the
    // wait at once and lets start() try another port.
    for (int tries = 0; tries < 200; ++tries) {
        if (test_support::loopback_takes_connections(port)) {
            port_ = port;
            return true;
        }
        if (const auto ended = broker_->wait_exit(10ms)) {
            broker_.reset();
            return false;
        }
    }
    return false;
}

// Leaves port_ as it is, so that start() can bring the broker back at the same place. A second
// call does nothing, which lets the destructor call it after a test has done so itself.
void TestBroker::stop()
{
    if (broker_) {
        broker_->signal(SIGTERM);
        broker_->wait_exit(5s);
        broker_.reset();
    }
}

} // namespace mqtt_test
