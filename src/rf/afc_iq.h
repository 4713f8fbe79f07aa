// The AFC register's word formats by baseband generation, and the one conversion between a
// caller's IP coefficient and the byte the phone holds.
#pragma once

#include <cstdint>

namespace qvx::rf {

// Gold versions 1-12 mark the value with bit 15 and keep 15 bits; later basebands take 10.
uint16_t afc_register_word(uint32_t gold_version, uint16_t value);
uint16_t afc_register_value(uint32_t gold_version, uint16_t word);

// x below 128 stays; 128-255 become 383 - x (so -1 <-> 0x80, -128 <-> 0xFF). Its own inverse.
uint8_t ip_byte(uint8_t x);

// The capacitor value's low five bits in reverse order; higher bits are dropped.
uint8_t reversed_capacitor_bits(uint8_t value);

} // namespace qvx::rf
