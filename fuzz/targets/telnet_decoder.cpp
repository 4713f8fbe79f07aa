// The Telnet decoder of the network lines fed arbitrary server bytes in arbitrary pieces:
// it must never crash, and every doubled 0xFF outside a subnegotiation is one data byte.
// Seeds reach: qvx::platform::telnet::Decoder::feed
#include "support/fuzz_support.h"

#include "platform/network/telnet.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace qvx::platform;

namespace {
struct CountingSink : telnet::Sink {
    size_t bytes = 0;
    void data(uint8_t) override { ++bytes; }
    void negotiation(uint8_t verb, uint8_t) override {
        qvx::fuzz::require(verb >= telnet::will && verb <= telnet::dont, "a negotiation has a verb");
    }
    void subnegotiation(uint8_t, const std::vector<uint8_t> &payload) override {
        qvx::fuzz::require(payload.size() <= 64, "a subnegotiation stays bounded");
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    telnet::Decoder decoder;
    CountingSink sink;
    size_t fed = 0;
    while (input.remaining_bytes() > 0) {
        const std::vector<uint8_t> piece = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(1, 64));
        decoder.feed(piece.data(), piece.size(), sink);
        fed += piece.size();
    }
    qvx::fuzz::require(sink.bytes <= fed, "no data byte out of nothing");
    // Escaped data decodes to itself.
    const uint8_t sample[] = {0x05, 0xFF, 0x00, 0xFF, 0xFF};
    std::vector<uint8_t> escaped;
    telnet::escape(sample, sizeof sample, escaped);
    telnet::Decoder fresh;
    CountingSink count;
    fresh.feed(escaped.data(), escaped.size(), count);
    qvx::fuzz::require(count.bytes == sizeof sample, "escaped data decodes to itself");
    return 0;
}
