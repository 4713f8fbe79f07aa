// The Telnet layer of a device server's connection: option negotiation, IAC escaping and the
// com-port subnegotiations of RFC 2217. Pure byte work, so the decoder can be fed anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvx::platform::telnet {

constexpr uint8_t iac = 255, dont = 254, do_ = 253, wont = 252, will = 251, sb = 250, se = 240;
constexpr uint8_t option_binary = 0, option_com_port = 44;

// Com-port commands as the client sends them; the server answers with the number plus 100.
enum ComPort : uint8_t {
    set_baudrate = 1,
    set_datasize = 2,
    set_parity = 3,
    set_stopsize = 4,
    set_control = 5,
    notify_linestate = 6,
    notify_modemstate = 7,
    purge_data = 12,
};
constexpr uint8_t server_reply = 100;

// SET-CONTROL values the library uses.
constexpr uint8_t control_no_flow = 1, control_dtr_on = 8, control_dtr_off = 9,
                  control_rts_on = 11, control_rts_off = 12;
constexpr uint8_t purge_receive = 1; // the server's receive buffer alone
constexpr uint8_t purge_both = 3;

// What the decoder found besides data bytes.
class Sink {
  public:
    virtual ~Sink() = default;
    virtual void data(uint8_t byte) = 0;
    // WILL, WONT, DO or DONT and its option.
    virtual void negotiation(uint8_t verb, uint8_t option) = 0;
    // A complete subnegotiation: its option and the unescaped bytes after it.
    virtual void subnegotiation(uint8_t option, const std::vector<uint8_t> &payload) = 0;
};

// Splits the server's stream into data, negotiations and subnegotiations, across reads. A
// malformed sequence is dropped and decoding goes on with the next byte; an overlong
// subnegotiation is discarded whole.
class Decoder {
  public:
    void feed(const uint8_t *bytes, size_t n, Sink &sink);

  private:
    enum class State : uint8_t { data, command, verb, sub_option, sub, sub_iac };
    static constexpr size_t max_payload = 64;
    State state_ = State::data;
    uint8_t verb_ = 0;
    uint8_t sub_option_ = 0;
    bool sub_overflow_ = false;
    std::vector<uint8_t> payload_;
};

// Data with every 0xFF doubled, appended to out.
void escape(const uint8_t *bytes, size_t n, std::vector<uint8_t> &out);
// IAC verb option.
std::vector<uint8_t> negotiation(uint8_t verb, uint8_t option);
// IAC SB COM-PORT-OPTION command value... IAC SE, the value escaped.
std::vector<uint8_t> com_port(uint8_t command, const std::vector<uint8_t> &value);

} // namespace qvx::platform::telnet
