// Home Assistant's MQTT discovery: one retained config message per entity
// under <prefix>/<component>/tovrik_<bench>/<object>/config, naming the
// bench's own topics (topics.h), so a dashboard that reads discovery finds
// every relay (switch), input (binary_sensor), channel (sensor, in V; the
// thermistor's also in degC), limit (binary_sensor, problem) and the safe
// command (button) without configuration.  All of one bench are one device.
#pragma once

#include <string>
#include <vector>

#include "publish_gate.h"
#include "topics.h"

namespace tovrik_mqtt
{

std::vector<Message> discovery_messages(const std::string &prefix, const std::string &bench,
                                        const Topics &topics, const bench::BenchFile &lines);

} // namespace tovrik_mqtt
