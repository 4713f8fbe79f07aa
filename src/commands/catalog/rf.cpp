// Send-only wrappers of the RF calibration: AFC, power-ASIC project, ramps, power values,
// TX PWM, PA compensation, RX level, TX programming word, IQ and SMIQ values, channels,
// bands and timing.
#include "commands/catalog/row.h"

// Some rows share a request and differ in what follows it. For request::afc, 0x00 sets and carries
// the value while 0x02 reads and ends the message: value 0x1234 gives the fields 00 34 12.
// request::iq_values is split by 0x00 and 0x01 in the same way. The ramp_bid rows have no such
// byte. WSetRampBidCommand and WSetV28RampBidCommand2 both put four bytes before tail, so value
// 0x04030201 and a = 1, b = 2, c = 0x0403 give the same fields, 01 02 03 04 01;
// WSetV28RampBidCommand1 puts nine there. request::tx_pwm takes one byte, or three in the Vela
// row.
QVX_COMMAND(WSetAfcNewCommand, (QvxHandle h, uint16_t value), send(h, request::afc, byte(0x00), U16{value}))
QVX_COMMAND(WReadAfcNewCommand, (QvxHandle h), send(h, request::afc, byte(0x02)))
QVX_COMMAND(WReadPowerAsicProjectCommand, (QvxHandle h), send(h, request::power_asic_project))
QVX_COMMAND(WSetRampBidCommand, (QvxHandle h, uint32_t value), send(h, request::ramp_bid, U32{value}, tail))
QVX_COMMAND(WSetV28RampBidCommand1,
            (QvxHandle h, uint8_t a, uint8_t b, uint8_t c, uint16_t d, uint32_t e),
            send(h, request::ramp_bid, a, b, c, U16{d}, U32{e}, tail))
QVX_COMMAND(WSetV28RampBidCommand2, (QvxHandle h, uint8_t a, uint8_t b, uint16_t c),
            send(h, request::ramp_bid, a, b, U16{c}, tail))
QVX_COMMAND(WGetPowerValuesCommand, (QvxHandle h, uint8_t selector), send(h, request::power_values, selector, tail))
QVX_COMMAND(WSetTXPWMCommand, (QvxHandle h, uint8_t value), send(h, request::tx_pwm, value))
QVX_COMMAND(WSetVelaTXPWMCommand, (QvxHandle h, uint16_t value, uint8_t extra),
            send(h, request::tx_pwm, U16{value}, extra))
QVX_COMMAND(WSetPaCompCommand, (QvxHandle h, uint8_t value), send(h, request::pa_compensation, value))
QVX_COMMAND(WGetNormalModeRXLevelCommand, (QvxHandle h), send(h, request::normal_mode_rx_level))
QVX_COMMAND(WSetKeyValueRampCommand, (QvxHandle h, uint16_t value), send(h, request::key_value_ramp, U16{value}, tail))
QVX_COMMAND(WSetTxProgrammingWordCommand, (QvxHandle h, uint16_t word), send(h, request::tx_programming_word, U16{word}, tail))
QVX_COMMAND(WGetIQMeanValuesCommand, (QvxHandle h, uint8_t selector), send(h, request::iq_values, byte(0x00), selector))
QVX_COMMAND(WGetIQDriftValuesCommand, (QvxHandle h), send(h, request::iq_values, byte(0x01)))
QVX_COMMAND(WGetSMIQValuesCommand, (QvxHandle h, uint8_t selector), send(h, request::smiq_values, selector, tail))
QVX_COMMAND(WSetRxTxChannelCommand, (QvxHandle h, uint16_t channel, uint8_t value),
            send(h, request::rx_tx_channel, U16{channel}, value, tail))
QVX_COMMAND(WSetMonChannelCommand, (QvxHandle h, uint16_t channel, uint8_t value),
            send(h, request::monitor_channel, U16{channel}, value, tail))
QVX_COMMAND(WSetTimingScenarioCommand, (QvxHandle h, uint32_t scenario), send(h, request::timing_scenario, U32{scenario}))
// The phone takes the fourth argument before the third.
QVX_COMMAND(WSetRxTxBandWithChannelCommand, (QvxHandle h, uint8_t band, uint16_t channel, uint8_t a, uint8_t b),
            send(h, request::rx_tx_band_with_channel, band, U16{channel}, b, a, tail))
QVX_COMMAND(WSetMonBandWithChannelCommand, (QvxHandle h, uint8_t band, uint16_t channel, uint8_t a, uint8_t b),
            send(h, request::monitor_band_with_channel, band, U16{channel}, b, a, tail))
