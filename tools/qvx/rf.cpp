// Radio commands: tuning, measuring, the R62 ramps and the TX PWM block 142.
#include "commands.h"
#include "text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

namespace qvx_tool {
namespace {

using PowerFunction = int32_t(QVX_CALL *)(QvxHandle, uint8_t, uint16_t *, double *);

// The functions share one signature, so cmd_rf_measure can call whichever the name selects without
// knowing the family. A family added here also belongs in the error text there, which lists the
// names by hand.
const std::map<std::string, PowerFunction> &power_families() {
    static const std::map<std::string, PowerFunction> families = {
        {"standard", WGetPowerValues}, {"d27x", WGetD27XPowerValues}, {"j68", WGetJ68PowerValues},
        {"g74", WGetG74PowerValues},   {"n83", WGetN83PowerValues},
    };
    return families;
}

// Serves both cmd_rf_tune and cmd_rf_measure. A refused tuning throws, so a measurement never
// follows it, and the JSON object gets its "tuning" entry only once the library has accepted the
// values.
void tune(Context &c, const TuneArguments &t) {
    const auto band = static_cast<int32_t>(number_argument("band", t.band, 7));
    const auto channel = static_cast<uint16_t>(number_argument("channel", t.channel, 1024));
    if (!WSetBandWithChannel(c.handle(), band, channel, t.path, t.lna, t.gain))
        library_failure("tuning to band " + t.band + " channel " + t.channel);
    c.report.object()["tuning"] = {{"band", band}, {"channel", channel}, {"path", t.path}, {"lna", t.lna},
                                   {"gain", t.gain}};
    c.report.say("tuned: band " + std::to_string(band) + ", channel " + std::to_string(channel) + ", gain " +
                 std::to_string(t.gain) + " dB, LNA " + (t.lna ? "on" : "off") +
                 (t.path ? ", monitor path" : ""));
}

// Formats sixteen points starting at from, which must be at most 16 to stay inside the array: 0
// gives the rising edge, 16 the falling one.
std::string points_text(const std::array<uint16_t, 32> &points, size_t from) {
    std::string out;
    for (size_t i = from; i < from + 16; ++i) out += (i == from ? "" : " ") + std::to_string(points[i]);
    return out;
}

// Both edges of a ramp over their sixteen steps, against the largest DAC code.
std::string ramp_svg(const std::array<uint16_t, 32> &points, const std::string &title) {
    constexpr int width = 480, height = 300, margin = 30;
    // The scale reaches at least 1100, so the limit line at 1023 lies inside the plot even for a
    // low ramp; a higher peak stretches the scale to itself.
    const int top = std::max<int>(1100, *std::max_element(points.begin(), points.end()));
    // Step 0 lands on 30 and step 15 on 450, each step being 420 / 15 = 28 wide. Multiplying
    // before dividing keeps the last step exactly on the right margin.
    const auto x = [&](size_t step) { return margin + static_cast<int>(step) * (width - 2 * margin) / 15; };
    // SVG counts y downwards, hence the subtraction: 0 is drawn at 270 and top at 30. With top at
    // 1100, the value 1023 comes to 270 - 223 = 47.
    const auto y = [&](int value) { return height - margin - value * (height - 2 * margin) / top; };
    const auto polyline = [&](size_t from, const char *colour) {
        std::string out = "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"2\" points=\"";
        // Only the point read is shifted by from, not the x position, so both edges start at the
        // left margin and lie over each other.
        for (size_t i = 0; i < 16; ++i)
            out += (i ? " " : "") + std::to_string(x(i)) + "," + std::to_string(y(points[from + i]));
        return out + "\"/>\n";
    };
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                      "\" height=\"" + std::to_string(height) + "\">\n<title>" + title + "</title>\n";
    svg += "<line x1=\"" + std::to_string(margin) + "\" y1=\"" + std::to_string(y(1023)) + "\" x2=\"" +
           std::to_string(width - margin) + "\" y2=\"" + std::to_string(y(1023)) +
           "\" stroke=\"red\" stroke-dasharray=\"4\"/>\n";
    svg += "<text x=\"" + std::to_string(width - margin) + "\" y=\"" + std::to_string(y(1023) - 4) +
           "\" text-anchor=\"end\" font-size=\"10\">1023</text>\n";
    svg += polyline(0, "blue");   // rising edge
    svg += polyline(16, "green"); // falling edge
    return svg + "</svg>\n";
}

struct PwmSetFields {
    json set;
    uint8_t a, b;
};
// Needs at least ten bytes. Bytes 2 and 7 are given as a and b and also remain in the array of
// ten.
PwmSetFields pwm_set(const std::vector<uint8_t> &bytes) {
    return {json(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10)), bytes[2], bytes[7]};
}

// The low byte comes first: 0x34 0x12 reads as 0x1234. The caller must make sure that at + 1 is
// still inside the block.
uint16_t word_at(const std::vector<uint8_t> &bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// What a family keeps in block 142, and how many bytes it needs for it.
struct TxPwmLayout {
    // A minimum, not an exact size: a longer block is accepted and the decoder ignores the rest.
    size_t size;
    // Called only after the block's size has been compared with size, which is why the decoders
    // index without tests of their own.
    void (*decode)(Context &, const std::vector<uint8_t> &);
};

// The ten bytes go to the JSON object alone; a and b are facts and so are printed too, even with
// --quiet.
void decode_generic(Context &c, const std::vector<uint8_t> &bytes) {
    const auto set = pwm_set(bytes);
    c.report.object()["set"] = set.set;
    c.report.fact("a", set.a, "a");
    c.report.fact("b", set.b, "b");
}

// The first ten bytes are those of the generic layout. Two words follow at 10 and 12, then sixteen
// bytes from 14 to 29, which makes up the 30 bytes asked for in the table.
void decode_g74(Context &c, const std::vector<uint8_t> &bytes) {
    decode_generic(c, bytes);
    // The stored word carries an offset of 2730, so 3000 is reported as 270. The result is kept to
    // 16 bits unsigned.
    c.report.fact("reference1", static_cast<uint16_t>(word_at(bytes, 10) - 2730), "reference 1");
    c.report.fact("reference2", word_at(bytes, 12), "reference 2");
    c.report.fact("constants", hex_string(bytes.data() + 14, 16), "constants");
}

// Unlike the G74 layout this one does not begin with the generic set: the two words come first, at
// 0 and 2, and three single bytes follow at 4 to 6.
void decode_n83(Context &c, const std::vector<uint8_t> &bytes) {
    c.report.fact("reference1", static_cast<uint16_t>(word_at(bytes, 0) - 2730), "reference 1");
    c.report.fact("reference2", word_at(bytes, 2), "reference 2");
    c.report.object()["pwm"] = {bytes[4], bytes[5], bytes[6]};
    c.report.say("pwm: " + std::to_string(bytes[4]) + " " + std::to_string(bytes[5]) + " " + std::to_string(bytes[6]));
}

void decode_vela(Context &c, const std::vector<uint8_t> &bytes) {
    json values = json::object();
    // The order is that of the words in the block: the word at byte 0 belongs to band 1, the one
    // at byte 4 to band 4. The index finds the word, the band number only names it.
    const int bands[] = {1, 3, 4, 7};
    for (size_t i = 0; i < 4; ++i) {
        values[std::to_string(bands[i])] = word_at(bytes, 2 * i);
        c.report.say("band " + std::to_string(bands[i]) + ": " + std::to_string(word_at(bytes, 2 * i)));
    }
    c.report.object()["values"] = values;
}

// Each size is one more than the highest byte its decoder reads, for example 7 for n83, which ends
// at byte 6. A decoder that reads further needs its size raised here.
const std::map<std::string, TxPwmLayout> &tx_pwm_layouts() {
    static const std::map<std::string, TxPwmLayout> layouts = {
        {"generic", {10, decode_generic}},
        {"g74", {30, decode_g74}},
        {"n83", {7, decode_n83}},
        {"vela", {8, decode_vela}},
    };
    return layouts;
}

} // namespace

void cmd_rf_tune(Context &c, const TuneArguments &t) { tune(c, t); }

// The family name and the count are examined before tuning, so a wrong argument ends the command
// without changing the phone's tuning. The readings that follow all rely on the tuning made by
// tune.
void cmd_rf_measure(Context &c, const TuneArguments &t, const std::string &family, const std::string &count_text) {
    const auto it = power_families().find(family);
    if (it == power_families().end())
        tool_failure("reading the arguments", "family must be standard, d27x, j68, g74 or n83, not \"" + family + "\"", 2);
    const auto count = static_cast<uint8_t>(number_argument("count", count_text, 255));
    tune(c, t);

    uint16_t raw = 0;
    double level = 0;
    if (!it->second(c.handle(), count, &raw, &level)) library_failure("measuring the received power");
    c.report.object()["power"] = {{"family", family}, {"count", count}, {"raw", raw}, {"level_db", level}};
    char line[80];
    std::snprintf(line, sizeof line, "power: %.4f dB (raw %u, %u bursts)", level, raw, count);
    c.report.say(line);

    uint16_t rx_level = 0;
    // Unlike the other readings, a false result here does not end the command. The JSON object has
    // the key "rx_level" in both cases, with null for no value.
    if (WGetNormalModeRXLevel(c.handle(), &rx_level)) {
        c.report.fact("rx_level", rx_level, "RX level");
    } else {
        c.report.object()["rx_level"] = nullptr; // the phone has no measurement
        c.report.say("RX level: none");
    }
    uint16_t i = 0, q = 0;
    if (!WGetIQMeanValues(c.handle(), 0, &i, &q)) library_failure("reading the IQ mean");
    c.report.object()["iq_mean"] = {{"i", i}, {"q", q}};
    c.report.say("IQ mean: I " + std::to_string(i) + ", Q " + std::to_string(q));
    uint16_t drift[8] = {};
    if (!WGetIQDriftValues(c.handle(), drift)) library_failure("reading the IQ drift");
    // The eight drift values appear only in the JSON object; the text output has no line for them.
    c.report.object()["iq_drift"] = std::vector<uint16_t>(drift, drift + 8);
}

// Computes the ramp from the arguments, reports it, and changes the phone only when set is given.
// The setting comes last, so a ramp that cannot be computed or an SVG file that cannot be written
// stops the command before the phone is changed.
void cmd_rf_ramp_r62(Context &c, const std::string &band, const std::string &pcl_text, const std::string &c1_text,
                     const std::string &c2_text, const std::string &top_text, bool set, const std::string &svg_file) {
    const bool gsm = band == "gsm";
    if (!gsm && band != "pcn") tool_failure("reading the arguments", "band must be gsm or pcn, not \"" + band + "\"", 2);
    const auto pcl = static_cast<int32_t>(number_argument("PCL", pcl_text, 255));
    const auto c1 = static_cast<int32_t>(number_argument("C1", c1_text, 255));
    const auto c2 = static_cast<int32_t>(number_argument("C2", c2_text, 255));
    const auto top = static_cast<uint16_t>(number_argument("top", top_text, 0xFFFF));

    std::array<uint16_t, 32> points{};
    // The ramp is calculated without a port handle, so a false result is reported as a wrong
    // argument with exit status 2 and not through the last-error word. The limits of 255 above are
    // wider than the ranges named in this message.
    if (!(gsm ? WReadR62GSMRamp : WReadR62PCNRamp)(top, pcl, c1, c2, points.data()))
        tool_failure("reading the arguments",
                     std::string("no R62 ramp for PCL ") + pcl_text + " (" + (gsm ? "5-19" : "0-15") +
                         ") with conditions " + c1_text + ", " + c2_text + " (0-2)",
                     2);
    const uint16_t peak = *std::max_element(points.begin(), points.end());
    c.report.object()["ramp"] = {{"band", band}, {"pcl", pcl}, {"c1", c1}, {"c2", c2}, {"top", top}};
    c.report.object()["points"] = points;
    c.report.fact("peak", peak, "peak");
    // The limit itself still fits: a peak of 1023 gives yes, 1024 gives no. The answer is
    // information only and does not decide whether the ramp is set below.
    c.report.fact("fits", peak <= 1023, "fits 1023", peak <= 1023 ? "yes" : "no");
    c.report.data("rising:  " + points_text(points, 0));
    c.report.data("falling: " + points_text(points, 16));

    if (!svg_file.empty()) {
        const std::string svg = ramp_svg(points, "R62 " + band + " PCL " + pcl_text + " (" + c1_text + ", " +
                                                     c2_text + ") at top " + top_text);
        if (!write_file(svg_file, std::vector<uint8_t>(svg.begin(), svg.end())))
            tool_failure("writing " + svg_file, "cannot write the file");
        c.report.fact("svg", svg_file, "SVG written to");
    }
    if (set) {
        if (!(gsm ? WSetR62GSMRamp : WSetR62PCNRamp)(c.handle(), pcl, c1, c2, top))
            library_failure("setting the ramp in the phone");
        c.report.fact("set", true, "set in the phone", "yes");
    }
}

// Writes A and B first if they are given, then reads the block and decodes it in either case. The
// values shown after a write therefore come from the block as read back, not from the arguments.
void cmd_rf_txpwm(Context &c, const std::string &family, const std::vector<std::string> &write) {
    const auto it = tx_pwm_layouts().find(family);
    if (it == tx_pwm_layouts().end())
        tool_failure("reading the arguments", "family must be generic, g74, n83 or vela, not \"" + family + "\"", 2);
    if (!write.empty()) {
        // The n83 and vela layouts can only be read here, and their names are refused before
        // anything is written.
        if (write.size() != 2 || (family != "generic" && family != "g74"))
            tool_failure("reading the arguments", "--write takes A and B, for the generic and g74 families", 2);
        const auto a = static_cast<uint8_t>(number_argument("A", write[0], 255));
        const auto b = static_cast<uint8_t>(number_argument("B", write[1], 255));
        if (family == "generic") {
            if (!WWriteTXPWMToEELite(c.handle(), a, b)) store_failure("writing block 142");
        } else {
            // The G74 write needs the block prepared first. Status 0 and 1 both let it go ahead;
            // any other ends the command before A and B are written, with the status in the
            // message.
            const int32_t status = WWriteG74TXPWMBlockV2Cond(c.handle());
            if (status != 0 && status != 1)
                tool_failure("preparing block 142", "the block cannot take the G74 layout (status " +
                                                        std::to_string(status) + ")");
            if (!WWriteG74TXPWMToEELite(c.handle(), a, b)) store_failure("writing block 142");
        }
    }
    uint8_t version = 0;
    const auto bytes = read_block(c, Store::eelite, 142, version);
    // Stored before the size is compared, so the JSON object describes the block even when its
    // layout cannot be decoded.
    c.report.object()["block"] = {{"id", 142}, {"size", bytes.size()}, {"version", version}};
    c.report.say("block 142: " + std::to_string(bytes.size()) + " bytes, version " + std::to_string(version));
    // A block of 10 bytes is enough for generic but not for g74, which needs 30. Without this test
    // a decoder would read past the end of the vector.
    if (bytes.size() < it->second.size)
        tool_failure("decoding block 142", "the " + family + " layout needs " + std::to_string(it->second.size) +
                                               " bytes, the block has " + std::to_string(bytes.size()));
    it->second.decode(c, bytes);
}

} // namespace qvx_tool
