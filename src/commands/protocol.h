// The protocol's words, named once: the frame types and every request's (frame type, command
// byte). The send-only wrapper that writes a request and the full operation that waits for its
// echo both use the same name, so a command byte is never typed twice.
//
// A request is named by what it asks of the phone. Sub-command bytes that follow the command
// byte (0x77 00 / 0x77 02, the barometer's 0x4E 00..06) are fields of the message, not part of
// the name. New requests go into the section of their frame type, in command-byte order.
#pragma once

#include <cstdint>

namespace qvx::commands {

// ---- Frame types ----------------------------------------------------------------------------
namespace frame {
constexpr uint8_t link_control = 0x01;
constexpr uint8_t memory_and_system = 0x02;
constexpr uint8_t service = 0x05;
constexpr uint8_t at_text = 0x06;
constexpr uint8_t allocation = 0x07;
constexpr uint8_t irda_loop = 0x08;
constexpr uint8_t security = 0x0B;
constexpr uint8_t information = 0x0E;
constexpr uint8_t block_service = 0x14;
constexpr uint8_t flash_file_system = 0x23;
constexpr uint8_t memory_card = 0x16; // link frames of the card's file service, any first byte
constexpr uint8_t bluetooth_module = 0x28;
} // namespace frame

// One request: the frame type it travels in and its first data byte. The phone's answer
// comes in the same frame type and echoes the command byte (command 0: any first byte).
struct Request {
    uint8_t type;
    uint8_t command;
};

namespace request {

// ---- Link control (0x01) --------------------------------------------------------------------
constexpr Request configure_power_saving{frame::link_control, 0x11};
constexpr Request line_speed{frame::link_control, 0xC0};
// The phone's answers to the two link-control requests start with a status, not an echo.
constexpr Request link_answer{frame::link_control, 0x00};

// ---- Memory and system (0x02) ---------------------------------------------------------------
constexpr Request write_memory_block{frame::memory_and_system, 0x01};
constexpr Request read_memory{frame::memory_and_system, 0x02};
constexpr Request ping{frame::memory_and_system, 0x14};
// The console text shares the ping's command byte; its sub-command 0x02 tells them apart.
constexpr Request console_text{frame::memory_and_system, 0x14};
constexpr Request write_memory_byte{frame::memory_and_system, 0x30};
constexpr Request write_memory_word{frame::memory_and_system, 0x31};
constexpr Request write_flash_block{frame::memory_and_system, 0x71};
constexpr Request poke_script{frame::memory_and_system, 0x75};
// The application's ping; it also answers the console text.
constexpr Request app_ping{frame::memory_and_system, 0x80};
constexpr Request read_app_memory{frame::memory_and_system, 0x81};
constexpr Request write_app_memory{frame::memory_and_system, 0x82};

// ---- Service (0x05) -------------------------------------------------------------------------
constexpr Request direct_read_eeprom{frame::service, 0x04};
constexpr Request direct_write_eeprom{frame::service, 0x05};
constexpr Request press_key{frame::service, 0x06};
constexpr Request display_buffer_address{frame::service, 0x07};
constexpr Request display_update{frame::service, 0x08};
constexpr Request l1_trace{frame::service, 0x09};
// The display state shares the trace's command byte; the state byte behind it tells them apart.
constexpr Request display_state{frame::service, 0x09};
constexpr Request redirect_keypad{frame::service, 0x0A};
constexpr Request restore_keypad{frame::service, 0x0B};
constexpr Request key_report{frame::service, 0x0C};
constexpr Request redirect_display{frame::service, 0x0D};
constexpr Request restore_display{frame::service, 0x0E};
constexpr Request display_event{frame::service, 0x0F};
constexpr Request display_contrast{frame::service, 0x10};
constexpr Request tone_on{frame::service, 0x11};
constexpr Request tone_off{frame::service, 0x12};
constexpr Request boot_dsp{frame::service, 0x13};
constexpr Request display_type{frame::service, 0x14};
constexpr Request kill_mobile{frame::service, 0x15};
constexpr Request read_sensors{frame::service, 0x16};
constexpr Request environment_temperature{frame::service, 0x17};
constexpr Request nf_control_on{frame::service, 0x18};
constexpr Request nf_reconfigure{frame::service, 0x19};
constexpr Request nf_control_off{frame::service, 0x1A};
constexpr Request nf_debugger{frame::service, 0x1B};
constexpr Request display_color_address{frame::service, 0x1C};
constexpr Request pseudo_register_address{frame::service, 0x20};
constexpr Request hardware_ident{frame::service, 0x21};
constexpr Request dsp_prepare_to_boot{frame::service, 0x22};
constexpr Request flash_serial_number{frame::service, 0x23};
constexpr Request hardware_info{frame::service, 0x24};
constexpr Request hardware_data{frame::service, 0x25};
constexpr Request hardware_properties{frame::service, 0x28};
constexpr Request set_hardware_properties{frame::service, 0x29};
constexpr Request dsp_command{frame::service, 0x30};
constexpr Request rx_tx_channel{frame::service, 0x31};
constexpr Request monitor_channel{frame::service, 0x32};
constexpr Request ramp_bid{frame::service, 0x33};
constexpr Request power_mode{frame::service, 0x34};
constexpr Request power_values{frame::service, 0x35};
constexpr Request tx_pwm{frame::service, 0x36};
constexpr Request pa_compensation{frame::service, 0x37};
constexpr Request nf_scaling{frame::service, 0x38};
constexpr Request simulate_chip_card{frame::service, 0x39};
constexpr Request gaim_shadow{frame::service, 0x3A};
constexpr Request software_record{frame::service, 0x3B};
constexpr Request normal_mode_rx_level{frame::service, 0x3C};
constexpr Request smi_to_normal_mode{frame::service, 0x3D};
constexpr Request speech_off{frame::service, 0x3E};
constexpr Request mobile_mode{frame::service, 0x3F};
constexpr Request switch_off_display{frame::service, 0x40};
constexpr Request tone_ov{frame::service, 0x41};
constexpr Request timing_scenario{frame::service, 0x42};
constexpr Request key_value_ramp{frame::service, 0x43};
constexpr Request tx_programming_word{frame::service, 0x44};
constexpr Request activate_timing{frame::service, 0x45};
constexpr Request control_light{frame::service, 0x46};
constexpr Request brenner_shadow{frame::service, 0x48};
constexpr Request dac_shadow{frame::service, 0x49};
constexpr Request iq_values{frame::service, 0x4A};
constexpr Request test_vibra{frame::service, 0x4B};
constexpr Request one_wire_serial_number{frame::service, 0x4C};
constexpr Request barometer{frame::service, 0x4E};
constexpr Request power_asic_project{frame::service, 0x4F};
constexpr Request power_management{frame::service, 0x51};
constexpr Request click_key{frame::service, 0x52};
constexpr Request dsp_firmware_version{frame::service, 0x53};
constexpr Request connector_test{frame::service, 0x55};
constexpr Request i2c_request{frame::service, 0x56};
constexpr Request i2c_answer{frame::service, 0x57};
constexpr Request cpu_speed{frame::service, 0x62};
constexpr Request enable_pci_sapi{frame::service, 0x63};
constexpr Request disable_pci_sapi{frame::service, 0x64};
constexpr Request smi_to_gsm_mode{frame::service, 0x65};
constexpr Request smi_to_tdma_mode{frame::service, 0x66};
constexpr Request switch_smi{frame::service, 0x67};
constexpr Request restart_smi{frame::service, 0x68};
constexpr Request reset_gprs_bler_counter{frame::service, 0x70};
constexpr Request gprs_bler_counter{frame::service, 0x71};
constexpr Request bluetooth{frame::service, 0x72};
constexpr Request rx_tx_band_with_channel{frame::service, 0x73};
constexpr Request monitor_band_with_channel{frame::service, 0x74};
constexpr Request t61_otp_read{frame::service, 0x75};
constexpr Request t61_otp_write{frame::service, 0x76};
constexpr Request afc{frame::service, 0x77};
constexpr Request display_pattern{frame::service, 0x78};
constexpr Request slider_key_interrupt{frame::service, 0x79};
constexpr Request slider_key_state{frame::service, 0x80};
constexpr Request amc{frame::service, 0x81};
constexpr Request app_data_field{frame::service, 0x82};
constexpr Request software_version{frame::service, 0x83};
constexpr Request memory_card_test{frame::service, 0x84};
constexpr Request camera{frame::service, 0x85};
constexpr Request fm_radio{frame::service, 0x86};
constexpr Request usb_test{frame::service, 0x87};
constexpr Request battery{frame::service, 0x88};
constexpr Request z9_keys{frame::service, 0x89};
constexpr Request irda_loop_rpc{frame::service, 0x8A};
constexpr Request app_otp{frame::service, 0x8B};
constexpr Request app_setting{frame::service, 0x8C};
constexpr Request hardware_version{frame::service, 0x8D};
constexpr Request display_test{frame::service, 0x8E};
constexpr Request board_to_board{frame::service, 0x8F};
constexpr Request ip_coefficients{frame::service, 0x91};
constexpr Request vcxo_capacitor{frame::service, 0x92};
constexpr Request smiq_values{frame::service, 0x94};
constexpr Request version_label{frame::service, 0x95};
constexpr Request dsp_audio_test_reboot{frame::service, 0x97};
constexpr Request bcch_info{frame::service, 0x98};
constexpr Request reset_bcch_info{frame::service, 0x99};
constexpr Request ramp_number{frame::service, 0x9A};
constexpr Request ramp_conditions{frame::service, 0x9B};
constexpr Request connector_loop_back{frame::service, 0x9C};
constexpr Request init_imei{frame::service, 0xA0};
constexpr Request active_display{frame::service, 0xA2};

// ---- AT text (0x06) -------------------------------------------------------------------------
constexpr Request remote_control{frame::at_text, 0xF0};
// The phone's AT answers carry text from their first byte on.
constexpr Request at_answer{frame::at_text, 0x00};

// ---- Allocation (0x07) ----------------------------------------------------------------------
constexpr Request allocate{frame::allocation, 0x01};
constexpr Request free_memory{frame::allocation, 0x02};
constexpr Request redirect_allocation{frame::allocation, 0x28};

// ---- IrDA loop control (0x08) ---------------------------------------------------------------
constexpr Request irda_loop{frame::irda_loop, 'L'};
// The phone acknowledges a loop-control message with "o".
constexpr Request irda_loop_acknowledgment{frame::irda_loop, 0x6F};

// ---- Security (0x0B): the whole data is the caller's string, no command byte ----------------
constexpr Request security_string{frame::security, 0x00};

// ---- Information (0x0E) ---------------------------------------------------------------------
constexpr Request software_number{frame::information, 0x03};
constexpr Request switch_mobile_off{frame::information, 0x04};
constexpr Request product_text{frame::information, 0x07};
constexpr Request build_date{frame::information, 0x08};
constexpr Request variant_text{frame::information, 0x09};
constexpr Request imei{frame::information, 0x0A};
constexpr Request information_elements{frame::information, 0x0B};
constexpr Request boot_pin_setting{frame::information, 0x0C};
constexpr Request pci_info{frame::information, 0x10};

// ---- Block service (0x14): requests of their own beside the store operations --------------
constexpr Request freeze_security_data{frame::block_service, 0x52};
constexpr Request set_customer_imei_mode{frame::block_service, 0x60};
constexpr Request customer_imei{frame::block_service, 0x62};
constexpr Request customer_imei_mode{frame::block_service, 0x63};

// ---- Flash file system (0x23) ---------------------------------------------------------------
constexpr Request ffs_info{frame::flash_file_system, 0x05};
// ---- Bluetooth module (0x28): 0x01, the module message, a check byte -----------------------
constexpr Request bluetooth_module{frame::bluetooth_module, 0x01};

} // namespace request

// ---- Block service (0x14) -------------------------------------------------------------------
// Its requests go through stores::exchange, which adds the XOR check byte and reads the
// verdict. The store operations are named by their EELITE code; EEFULL's is 0x10 above it.
namespace block_code {
enum Operation : uint8_t {
    begin_write = 0x01, write_piece = 0x02, end_write = 0x03, read_piece = 0x04,
    size_and_version = 0x05, highest_id = 0x06, delete_block = 0x07, space_info = 0x08,
    erase_store = 0x09,
};
constexpr uint8_t eefull_offset = 0x10;
constexpr uint8_t eefull_write_part = 0x1A;
constexpr uint8_t eefull_collect_garbage = 0x1B;
constexpr uint8_t invalidate_instance = 0x51;
} // namespace block_code

} // namespace qvx::commands
