// The metrics file in node-exporter's textfile folder, replaced whole: the
// text goes to a hidden temporary file beside it (which the collector does
// not read, its name not ending in .prom) and is renamed over the old one,
// so a scrape never sees half of it.
#pragma once

#include <string>

namespace tovrik_mqtt
{

// "<dir>/tovrik_mqtt_<bench>.prom".
std::string metrics_path(const std::string &dir, const std::string &bench);

// Empty when written, else the reason as one line.
std::string write_metrics(const std::string &path, const std::string &text);

} // namespace tovrik_mqtt
