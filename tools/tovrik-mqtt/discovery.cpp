/*
 * Builds the retained messages from which a home-automation server sets up the bench by itself
 * through MQTT discovery. discovery_messages() goes through the relays, inputs and channels; for
 * each entity, Entity::base() makes the common part, the loop adds the topics and payloads of its
 * kind, and Entity::config() wraps it in a message. Nothing is sent here: the daemon publishes the
 * list after each connection, when a discovery prefix is set.
 */
#include "discovery.h"

#include "board/board_facts.h"
#include "tools/common/json_value.h"

namespace tovrik_mqtt
{
namespace
{

using tools_common::Json;

// Holds references, so it must not outlive the arguments of discovery_messages().
struct Entity {
    const std::string &prefix;
    const std::string &bench;
    const Topics &topics;

    // `object` must be unique within the bench, as both ids are built from it: relay_3 on bench b1
    // becomes tovrik_b1_relay_3. The shared device identifier groups the entities under one
    // device, and the shared status topic turns them unavailable together, also when the broker
    // sends the last will.
    Json base(const std::string &object, const std::string &name) const
    {
        return {{"name", name},
                {"unique_id", "tovrik_" + bench + "_" + object},
                {"object_id", "tovrik_" + bench + "_" + object},
                {"availability_topic", topics.status()},
                {"payload_available", "online"},
                {"payload_not_available", "offline"},
                {"device",
                 {{"identifiers", Json::array({"tovrik_" + bench})},
                  {"name", "Tovrik bench " + bench},
                  {"manufacturer", "Tovrik"},
                  {"model", "Tovrik I/O board"}}}};
    }

    // With prefix p and bench b1, relay 3 goes to p/switch/tovrik_b1/relay_3/config.
    Message config(const std::string &component, const std::string &object,
                   const Json &payload) const
    {
        return {prefix + "/" + component + "/tovrik_" + bench + "/" + object + "/config",
                payload.dump()};
    }
};

// Relay 3 named Pump is shown as "Pump (relay 3)", without a name as "relay 3".
std::string shown_name(const char *kind, unsigned number, const std::string &name)
{
    return name.empty() ? std::string(kind) + " " + std::to_string(number)
                        : name + " (" + kind + " " + std::to_string(number) + ")";
}

} // namespace

std::vector<Message> discovery_messages(const std::string &prefix, const std::string &bench,
                                        const Topics &topics, const bench::BenchFile &lines)
{
    using bench::LineKind;
    const Entity entity{prefix, bench, topics};
    std::vector<Message> messages;
    for (unsigned relay = 0; relay < RELAY_COUNT; ++relay) {
        const std::string object = "relay_" + std::to_string(relay);
        Json payload =
            entity.base(object, shown_name("relay", relay, lines.name_of(LineKind::relay, relay)));
        payload["state_topic"] = topics.state(LineKind::relay, relay);
        payload["command_topic"] = topics.set(relay);
        // The same two words serve as the commands sent and the states expected back.
        payload["payload_on"] = "ON";
        payload["payload_off"] = "OFF";
        payload["qos"] = 1;
        // A retained command would be delivered again whenever the daemon subscribes, long after
        // it was meant.
        payload["retain"] = false;
        messages.push_back(entity.config("switch", object, payload));
    }
    for (unsigned input = 0; input < DIGITAL_INPUTS; ++input) {
        const std::string object = "input_" + std::to_string(input);
        Json payload =
            entity.base(object, shown_name("input", input, lines.name_of(LineKind::input, input)));
        payload["state_topic"] = topics.state(LineKind::input, input);
        payload["payload_on"] = "ON";
        payload["payload_off"] = "OFF";
        messages.push_back(entity.config("binary_sensor", object, payload));
    }
    for (unsigned channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        const std::string &name = lines.name_of(LineKind::channel, channel);
        const std::string object = "channel_" + std::to_string(channel);
        Json volts = entity.base(object, shown_name("channel", channel, name));
        volts["state_topic"] = topics.state(LineKind::channel, channel);
        // The channel's state is a JSON object; the template picks the volts from it, and the
        // attributes topic below shows the other fields beside them.
        volts["value_template"] = "{{ value_json.volts }}";
        volts["unit_of_measurement"] = "V";
        volts["device_class"] = "voltage";
        volts["state_class"] = "measurement";
        volts["json_attributes_topic"] = topics.state(LineKind::channel, channel);
        messages.push_back(entity.config("sensor", object, volts));
        // This channel gets a second sensor on the same state topic, reading another field. The
        // suffix keeps its ids and its config topic apart from those of the volts.
        if (channel == THERMISTOR_CHANNEL) {
            Json degc =
                entity.base(object + "_degc", shown_name("channel", channel, name) + " degC");
            degc["state_topic"] = topics.state(LineKind::channel, channel);
            degc["value_template"] = "{{ value_json.degc }}";
            degc["unit_of_measurement"] = "°C";
            degc["device_class"] = "temperature";
            degc["state_class"] = "measurement";
            messages.push_back(entity.config("sensor", object + "_degc", degc));
        }
        if (lines.limits[channel].any()) {
            Json limit =
                entity.base(object + "_limit", shown_name("channel", channel, name) + " limits");
            limit["state_topic"] = topics.state(LineKind::channel, channel);
            // For the class "problem", ON means trouble: "within" shows OFF and any other value
            // ON. The entity exists just for channels with a limit in the lines file.
            limit["value_template"] = "{{ 'OFF' if value_json.limit == 'within' else 'ON' }}";
            limit["device_class"] = "problem";
            messages.push_back(entity.config("binary_sensor", object + "_limit", limit));
        }
    }
    // A button has no state to show, so it gets a command topic alone; pressing it sends "safe".
    Json safe = entity.base("safe", "every relay off");
    safe["command_topic"] = topics.safe_set();
    safe["payload_press"] = "safe";
    safe["qos"] = 1;
    messages.push_back(entity.config("button", "safe", safe));
    return messages;
}

} // namespace tovrik_mqtt
