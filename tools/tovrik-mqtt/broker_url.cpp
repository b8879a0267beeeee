#include "broker_url.h"

#include <charconv>

#include "tools/common/tool_text.h"

namespace tovrik_mqtt
{

tools_common::Parsed<BrokerUrl> parse_broker_url(const std::string &url)
{
    const auto bad = [&url](const std::string &what) {
        return tools_common::Parsed<BrokerUrl>{
            std::nullopt, "broker '" + tools_common::escaped(url) + "' " + what};
    };
    BrokerUrl broker;
    std::string rest;
    if (url.rfind("mqtt://", 0) == 0) {
        rest = url.substr(7);
    } else if (url.rfind("mqtts://", 0) == 0) {
        rest = url.substr(8);
        broker.tls = true;
        broker.port = 8883;
    } else {
        return bad("is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]");
    }
    if (!rest.empty() && rest.back() == '/') {
        rest.pop_back();
    }
    std::string port_text;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) {
            return bad("has an IPv6 address without its ']'");
        }
        broker.host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty() && after.front() != ':') {
            return bad("has text after the address: " + tools_common::escaped(after));
        }
        port_text = after.empty() ? "" : after.substr(1);
        // A colon with nothing after it becomes the port text ":", which the number check below
        // refuses; left empty, it would pass for no port and take the default.
        if (after == ":") {
            port_text = ":";
        }
    } else {
        const auto colon = rest.rfind(':');
        broker.host = rest.substr(0, colon);
        if (colon != std::string::npos) {
            port_text = rest.substr(colon + 1);
            if (port_text.empty()) {
                port_text = ":";
            }
        }
    }
    // Refuses a path, a query or a user@ part, which would otherwise end up in the host name.
    if (broker.host.empty() || broker.host.find_first_of("/@?# ") != std::string::npos) {
        return bad("names no host (mqtt://HOST[:PORT])");
    }
    if (!port_text.empty()) {
        int port = 0;
        const auto [end, error] =
            std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
        // The end test refuses trailing text, as in 1883x; a number too large for int comes back
        // as an error.
        if (error != std::errc() || end != port_text.data() + port_text.size() || port < 1 ||
            port > 65535) {
            return bad("has no port 1..65535 after ':'");
        }
        broker.port = port;
    }
    return {broker, ""};
}

} // namespace tovrik_mqtt
