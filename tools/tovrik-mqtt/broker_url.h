// Where the broker is: mqtt://HOST[:PORT] (plain, port 1883) or
// mqtts://HOST[:PORT] (TLS, port 8883).  HOST may be a name, an IPv4
// address or an IPv6 address in brackets.
#pragma once

#include <string>

#include "tools/common/parsed.h"

namespace tovrik_mqtt
{

struct BrokerUrl {
    std::string host;
    int port = 1883;
    bool tls = false;
};

tools_common::Parsed<BrokerUrl> parse_broker_url(const std::string &url);

} // namespace tovrik_mqtt
