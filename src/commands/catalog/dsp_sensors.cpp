// Send-only wrappers of the sensors: the barometer commands, sensor reading, simulated
// temperature.
#include "commands/catalog/row.h"

// Seven rows share request::barometer and differ only in the literal that follows it, 0x00 to
// 0x06, so that byte alone tells them apart. byte() makes each literal a one-byte field; a bare
// 0x03 would be passed on as an int.
QVX_COMMAND(WGetBaromStatus, (QvxHandle h), send(h, request::barometer, byte(0x00)))
QVX_COMMAND(WStartShortCycleMeasure, (QvxHandle h), send(h, request::barometer, byte(0x01)))
QVX_COMMAND(WEndShortCycleMeasure, (QvxHandle h), send(h, request::barometer, byte(0x02)))
QVX_COMMAND(WGetBaromData, (QvxHandle h), send(h, request::barometer, byte(0x03)))
QVX_COMMAND(WGetBaromRawData, (QvxHandle h), send(h, request::barometer, byte(0x04)))
QVX_COMMAND(WGetBaromCalData, (QvxHandle h), send(h, request::barometer, byte(0x05)))
QVX_COMMAND(WControlBarom, (QvxHandle h), send(h, request::barometer, byte(0x06)))
QVX_COMMAND(WReadSensors, (QvxHandle h), send(h, request::read_sensors))
QVX_COMMAND(WSetEnvTemp, (QvxHandle h, uint16_t temperature), send(h, request::environment_temperature, U16{temperature}))
