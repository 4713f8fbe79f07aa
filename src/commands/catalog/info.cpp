// Send-only wrappers of the device information: hardware identification and data,
// information elements, boot PIN, PCI interface, the GPRS BLER counter, and the two answers
// only the application reads (layer-1 trace, pseudo-register address).
#include "commands/catalog/row.h"
#include "core/bytes.h"
#include "transport/boundary.h"

QVX_COMMAND(WResetGprsBLERCounterCommand, (QvxHandle h), send(h, request::reset_gprs_bler_counter))
QVX_COMMAND(WGetGprsBLERCounterCommand, (QvxHandle h), send(h, request::gprs_bler_counter))
QVX_COMMAND(WGetL1Trace, (QvxHandle h), send(h, request::l1_trace))
QVX_COMMAND(WGetPseudoRegAddress, (QvxHandle h), send(h, request::pseudo_register_address))
QVX_COMMAND(WGetHardwareIdent, (QvxHandle h), send(h, request::hardware_ident))
QVX_COMMAND(WGetHardwareInf, (QvxHandle h, uint8_t selector), send(h, request::hardware_info, selector))
QVX_COMMAND(WGetHardwareDat, (QvxHandle h, uint8_t selector), send(h, request::hardware_data, selector))
QVX_COMMAND(WGetIEListCommand, (QvxHandle h, uint16_t identifier),
            send(h, request::information_elements, byte(0x0F), U16{identifier}))
QVX_COMMAND(WGetSingleIECommand, (QvxHandle h, uint16_t identifier),
            send(h, request::information_elements, byte(0x00), U16{identifier}))
QVX_COMMAND(WGetPciInf, (QvxHandle h, uint8_t selector), send(h, request::pci_info, selector))

extern "C" QVX_API int32_t QVX_CALL WRequestBootPINSettingCommand(QvxHandle h, const uint8_t *pin) QVX_GUARD {
    using namespace qvx::commands;
    using catalog::byte;
    constexpr size_t pin_length = 16;
    if (!pin) return send(h, request::boot_pin_setting, byte(0x00));
    return send(h, request::boot_pin_setting, byte(0x11), Raw{pin, pin_length},
                qvx::xor_of(pin, pin_length));
} QVX_GUARD_END
