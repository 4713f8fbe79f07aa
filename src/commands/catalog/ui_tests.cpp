// Send-only wrappers of the keypad, display, light, vibra and key-click tests.
#include "commands/catalog/row.h"

// Argument order in send() is the order on the wire, and U16 fields go low byte first: WDispUpdate
// with x = 1, y = 2, width = 0x84 and height = 0xB0 carries 01 00 02 00 84 00 B0 00. In
// WClickBrennerKey a fills bits 5 and 6 and b is ORed in unmasked, so the two stay apart while b
// leaves those bits clear: a = 2 and b = 0x03 give 0x43. Redirect and restore, and the NF control
// on and off, are separate messages; no state is kept here, so the caller has to send the second
// one itself.
QVX_COMMAND(WRedirectDisp, (QvxHandle h), send(h, request::redirect_display))
QVX_COMMAND(WRestoreDisp, (QvxHandle h), send(h, request::restore_display))
QVX_COMMAND(WGetDispBuffAdr, (QvxHandle h), send(h, request::display_buffer_address))
QVX_COMMAND(WGetDispColorAdr, (QvxHandle h), send(h, request::display_color_address))
QVX_COMMAND(WDispUpdate, (QvxHandle h, uint16_t x, uint16_t y, uint16_t width, uint16_t height),
            send(h, request::display_update, U16{x}, U16{y}, U16{width}, U16{height}))
QVX_COMMAND(WSetContrast, (QvxHandle h, uint8_t value), send(h, request::display_contrast, value))
QVX_COMMAND(WDispType, (QvxHandle h), send(h, request::display_type))
QVX_COMMAND(WSwitchOffDisp, (QvxHandle h), send(h, request::switch_off_display))
QVX_COMMAND(WGenerateDispPattern, (QvxHandle h, uint8_t pattern), send(h, request::display_pattern, pattern))
QVX_COMMAND(WSetActiveDisp, (QvxHandle h, uint8_t display), send(h, request::active_display, display))
QVX_COMMAND(WControlLightCommand, (QvxHandle h, uint8_t a, uint8_t b), send(h, request::control_light, a, b))
QVX_COMMAND(WSendTestVibra, (QvxHandle h, uint8_t value), send(h, request::test_vibra, value))
// Only the two low bits of a count; they sit above b's bits.
QVX_COMMAND(WClickBrennerKey, (QvxHandle h, uint8_t a, uint8_t b, uint8_t c),
            send(h, request::click_key, byte(((a & 3) << 5) | b), c))
QVX_COMMAND(WDisplayState, (QvxHandle h, uint8_t state), send(h, request::display_state, state))
QVX_COMMAND(WRedirectKey, (QvxHandle h), send(h, request::redirect_keypad))
QVX_COMMAND(WRestoreKey, (QvxHandle h), send(h, request::restore_keypad))
QVX_COMMAND(WPressKey, (QvxHandle h, uint8_t key_byte), send(h, request::press_key, key_byte))

// Audio (NF) path and tones.
QVX_COMMAND(WActivateNFControl, (QvxHandle h), send(h, request::nf_control_on))
QVX_COMMAND(WReconfigureNFControl, (QvxHandle h, uint8_t a, uint8_t b, uint8_t c),
            send(h, request::nf_reconfigure, a, b, c))
QVX_COMMAND(WDeactivateNFControl, (QvxHandle h), send(h, request::nf_control_off))
QVX_COMMAND(WActivateNFDebugger, (QvxHandle h), send(h, request::nf_debugger))
QVX_COMMAND(WSetNFScaling, (QvxHandle h, uint16_t scale1, uint16_t scale2),
            send(h, request::nf_scaling, U16{scale1}, U16{scale2}))
QVX_COMMAND(WGetAudioGaimShadowCommand, (QvxHandle h), send(h, request::gaim_shadow))
QVX_COMMAND(WSpeechOff, (QvxHandle h), send(h, request::speech_off))
QVX_COMMAND(WToneOn, (QvxHandle h, uint16_t a, uint16_t b, uint8_t c),
            send(h, request::tone_on, U16{a}, U16{b}, c))
QVX_COMMAND(WToneOV, (QvxHandle h, uint16_t a, uint8_t b), send(h, request::tone_ov, U16{a}, b))
QVX_COMMAND(WToneOff, (QvxHandle h), send(h, request::tone_off))
