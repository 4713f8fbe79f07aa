// qvx sensors: the phone's sensor readings and the room-temperature check.
#include "hw_tests.h"

#include <cstdio>
#include <optional>

namespace qvx_tool {

// Registers the sensors command, whose lambda does the work when it runs: it sets the simulated
// temperature if one was given, reads the processed and the raw sensors, reports both, and then
// asks for the 25 C check. The simulation has to come first so that the readings and the check
// follow it. The check's result is reported before a failed one ends the command, so the readings
// are still in the report.
void add_sensor_commands(CLI::App &app, const AddLeaf &leaf) {
    // Static because the option stores into it and the lambda reads it after this function has
    // returned. Being optional, it tells a missing option from "--simulate 0".
    static std::optional<int32_t> simulate;
    auto *sensors = leaf(&app, "sensors", "sensors",
                         "read the sensors and check the first temperature for 25 C (24.7 up to 25.7)",
                         [](Context &c) {
                             if (simulate) {
                                 if (!WSimulateEnvTemp(c.handle(), *simulate))
                                     library_failure("setting the simulated ambient temperature");
                                 c.report.fact("simulated_celsius", *simulate, "simulated ambient temperature");
                             }
                             // Elements 0 to 2 are the values and 3 to 5 the temperatures. The
                             // calls get no length, so both arrays must keep their sizes.
                             double record[6];
                             uint16_t raw[7];
                             if (!WGetSensorData(c.handle(), record)) library_failure("reading the sensors");
                             if (!WGetRawSensorData(c.handle(), raw)) library_failure("reading the raw sensors");
                             json values = json::array(), temperatures = json::array();
                             for (int i = 0; i < 3; ++i) values.push_back(record[i]);
                             for (int i = 3; i < 6; ++i) temperatures.push_back(record[i]);
                             c.report.object()["values"] = values;
                             c.report.object()["temperatures"] = temperatures;
                             c.report.object()["raw"] = std::vector<uint16_t>(raw, raw + 7);
                             char line[120];
                             std::snprintf(line, sizeof line, "values %.3f %.3f %.3f, temperatures %.1f %.1f %.1f C",
                                           record[0], record[1], record[2], record[3], record[4], record[5]);
                             c.report.say(line);
                             // The verdict comes from its own call, not from the record printed
                             // above.
                             const bool room = WTestTemp25(c.handle()) != 0;
                             c.report.fact("room_temperature", room, "25 C check", room ? "passed" : "failed");
                             if (!room)
                                 tool_failure("checking the room temperature",
                                              "the first temperature is not 25 C (24.7 up to 25.7)");
                         });
    sensors->add_option("--simulate", simulate, "have the phone take this ambient temperature (C) first");
}

} // namespace qvx_tool
