// Send-only wrappers of the device information: hardware identification and data,
// information elements, boot PIN, PCI interface, the GPRS BLER counter, and the two answers
// only the application reads (layer-1 trace, pseudo-register address); the security-data
// freeze, a block-service frame with its check byte.
#include "commands/catalog/row.h"
#include "core/bytes.h"
#include "transport/boundary.h"
#include "transport/errors.h"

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

extern "C" QVX_API int32_t QVX_CALL WFreezeSecurityDataCOMMAND(QvxHandle h, const uint8_t *data) QVX_GUARD {
    using namespace qvx::commands;
    constexpr size_t data_length = 15;
    if (!data) {
        qvx::set_error(qvx::fid::WComWrite, qvx::err::null_pointer);
        return 0;
    }
    // The check byte covers the command byte as well.
    const uint8_t check =
        static_cast<uint8_t>(request::freeze_security_data.command ^ qvx::xor_of(data, data_length));
    return send(h, request::freeze_security_data, Raw{data, data_length}, check);
} QVX_GUARD_END
