// qvx audio: a line's audio measurement (NF control on, tones and points through the DSP's
// programme, results read, NF control off), loop-backs and the audio chips' shadows.
#include "hw_tests.h"

#include <vector>

namespace qvx_tool {
namespace {

// "1000:0.5" for a tone, "1000" or "1000:0x11:0x22" for a point.
std::vector<std::string> fields(const std::string &text) {
    // Starting with one empty field keeps out.back() valid from the first character. The result is
    // therefore never empty: "" gives one empty field and "1000:" gives "1000" and "".
    std::vector<std::string> out(1);
    for (char ch : text) {
        if (ch == ':') out.emplace_back();
        else out.back() += ch;
    }
    return out;
}

// Turns "1000:0.5" into frequency 1000 and amplitude 0.5. Exactly two fields are accepted, so
// "1000" and "1000:0.5:1" both end in the message below.
AudioToneEntry tone_argument(const std::string &text) {
    const auto f = fields(text);
    AudioToneEntry tone{};
    try {
        if (f.size() != 2) throw std::invalid_argument(text);
        tone.frequency = static_cast<uint32_t>(number_argument("a tone's frequency", f[0], 0xFFFFFFFF));
        size_t used = 0;
        tone.amplitude = std::stof(f[1], &used);
        // stof stops quietly at the first character it cannot use. For "0.5x" it consumes 3 of 4
        // characters, and this comparison turns the leftover into an error.
        if (used != f[1].size()) throw std::invalid_argument(text);
    } catch (const std::logic_error &) {
        // The exceptions stof throws for text that is no number and for a value out of float's
        // range both derive from logic_error, as does the invalid_argument thrown above, so one
        // message covers them.
        tool_failure("reading the arguments", "a tone is FREQUENCY:AMPLITUDE such as 1000:0.5, not \"" + text + "\"", 2);
    }
    return tone;
}

// Accepts one field or three; two would leave PARAM2 unstated and are refused. With the frequency
// alone, both parameters stay 0 from the initialiser.
AudioMeasurePoint point_argument(const std::string &text) {
    const auto f = fields(text);
    if (f.size() != 1 && f.size() != 3)
        tool_failure("reading the arguments", "a point is FREQUENCY or FREQUENCY:PARAM1:PARAM2, not \"" + text + "\"", 2);
    AudioMeasurePoint point{};
    point.frequency = static_cast<uint32_t>(number_argument("a point's frequency", f[0], 0xFFFFFFFF));
    if (f.size() == 3) {
        point.param1 = static_cast<uint16_t>(number_argument("PARAM1", f[1], 0xFFFF));
        point.param2 = static_cast<uint16_t>(number_argument("PARAM2", f[2], 0xFFFF));
    }
    return point;
}

// Options stay as text until measure() converts them, so that number_argument can check each
// against its own limit and name it. The initialisers are the defaults for options not given, and
// the help texts below repeat them, so change both together.
struct MeasureOptions {
    std::vector<std::string> tones, points;
    std::string duration = "5", selector = "0", tail = "0", mode = "0", nf1 = "1", nf2 = "4";
    std::string scale1 = "0", scale2 = "0";
};

// Converts and checks all arguments before the first library call, then brackets the measurement
// between switching NF control on and off. Results are reported before failures are raised.
void measure(Context &c, const MeasureOptions &o) {
    if (o.tones.size() > 8 || o.points.size() > 6)
        tool_failure("reading the arguments", "at most 8 tones and 6 points", 2);
    std::vector<AudioToneEntry> tones;
    std::vector<AudioMeasurePoint> points;
    for (const auto &t : o.tones) tones.push_back(tone_argument(t));
    for (const auto &p : o.points) points.push_back(point_argument(p));
    for (const auto &t : tones)
        if (!t.frequency) tool_failure("reading the arguments", "a tone's frequency of 0 would end the list", 2);
    for (const auto &p : points)
        if (!p.frequency) tool_failure("reading the arguments", "a point's frequency of 0 would end the list", 2);
    // The library gets both lists as bare pointers without a count, so an entry with frequency 0
    // marks the end. That is why a zero frequency is refused above. Eight tones make nine entries,
    // and an empty list is just the terminator.
    tones.push_back({0, 0});
    points.push_back({});
    const auto duration = static_cast<uint32_t>(number_argument("--duration", o.duration, 1000000));
    const auto selector = static_cast<uint8_t>(number_argument("--selector", o.selector, 0xFF));
    const auto tail = static_cast<uint16_t>(number_argument("--tail", o.tail, 0xFFFF));
    const auto mode = static_cast<int32_t>(number_argument("--mode", o.mode, 3));
    const auto nf1 = static_cast<uint32_t>(number_argument("--nf1", o.nf1, 0xFF));
    const auto nf2 = static_cast<int32_t>(number_argument("--nf2", o.nf2, 0xFF));
    const auto scale1 = static_cast<uint16_t>(number_argument("--scale1", o.scale1, 0xFFFF));
    const auto scale2 = static_cast<uint16_t>(number_argument("--scale2", o.scale2, 0xFFFF));

    if (!WStartNFControl(c.handle())) library_failure("switching NF control on");
    // Word 0 is the status and words 1 to 10 are the measured values, which is why the loops and
    // ranges below start at 1 and stop before 11.
    uint16_t results[11] = {};
    const bool measured = WExecuteAudioMeasurementAndGetResults(
        c.handle(), duration, selector, tones.data(), points.data(), tail, mode, nf1, nf2, scale1,
        scale2, results);
    // NF control goes off whatever the measurement did.
    const bool stopped = WStopNFControl(c.handle()) != 0;
    // Status and values are reported before the outcome is tested, so they are also there for a
    // measurement that failed.
    c.report.fact("status", results[0], "status word", hex4(results[0]));
    c.report.object()["results"] = std::vector<uint16_t>(results + 1, results + 11);
    std::string line = "results";
    for (int i = 1; i < 11; ++i) line += " " + std::to_string(results[i]);
    c.report.say(line);
    if (!measured) {
        // On failure the status word picks the message: these two values are put down to the DSP,
        // any other to the library call itself.
        if (results[0] == 0x0000 || results[0] == 0x1111)
            tool_failure("measuring", "the DSP gave no valid result (status " + hex4(results[0]) + ")");
        library_failure("measuring");
    }
    // Tested last, so a failed measurement is reported ahead of a failed switch-off.
    if (!stopped) library_failure("switching NF control off");
}

} // namespace

void add_audio_commands(CLI::App &app, const AddLeaf &leaf) {
    CLI::App *audio = app.add_subcommand("audio", "the phone's audio (NF) path");
    audio->require_subcommand(1);
    // Static for the same reason as the accessory command's string: parsing fills it and the
    // callback reads it after this function has returned.
    static MeasureOptions o;
    auto *m = leaf(audio, "measure", "audio measure", "play tones and measure levels through the DSP",
                   [](Context &c) { measure(c, o); });
    m->add_option("--tone", o.tones, "FREQUENCY:AMPLITUDE, up to 8");
    m->add_option("--point", o.points, "FREQUENCY[:PARAM1:PARAM2], up to 6");
    m->add_option("--duration", o.duration, "measurement duration (default 5)");
    m->add_option("--selector", o.selector, "selector byte (default 0)");
    m->add_option("--tail", o.tail, "the blocks' last word (default 0)");
    m->add_option("--mode", o.mode, "0 to 3 (default 0)");
    m->add_option("--nf1", o.nf1, "first NF routing byte (default 1)");
    m->add_option("--nf2", o.nf2, "second NF routing byte (default 4)");
    m->add_option("--scale1", o.scale1, "NF scaling (default 0: unchanged)");
    m->add_option("--scale2", o.scale2, "NF scaling (default 0: unchanged)");

    static std::string loop_mode;
    auto *loop = leaf(audio, "loop", "audio loop", "set an audio loop mode (0 start, 1 2 6 7 loops, 10 stop)",
                      [](Context &c) {
                          const auto mode = static_cast<uint32_t>(number_argument("MODE", loop_mode, 10));
                          if (!WSetAudioLoop(c.handle(), 0, 0, mode)) library_failure("setting audio loop mode");
                          c.report.fact("loop_mode", mode, "audio loop mode");
                      });
    loop->add_option("MODE", loop_mode, "0, 1, 2, 6, 7 or 10")->required();

    // All three shadows are read before the first one is reported.
    leaf(audio, "shadows", "audio shadows", "read the audio chips' shadow registers", [](Context &c) {
        uint16_t gaim = 0;
        AudioShadowPair brenner{}, dac{};
        if (!WGetAudioGaimShadow(c.handle(), &gaim)) library_failure("reading the GAIM shadow");
        if (!WGetAudioBrennerShadow(c.handle(), &brenner)) library_failure("reading the Brenner shadow");
        if (!WGetAudioDACShadow(c.handle(), &dac)) library_failure("reading the DAC shadow");
        c.report.fact("gaim", gaim, "GAIM", hex4(gaim));
        c.report.fact("brenner", {brenner.first, brenner.second}, "Brenner",
                      hex4(brenner.first) + " " + hex4(brenner.second));
        c.report.fact("dac", {dac.first, dac.second}, "DAC", hex4(dac.first) + " " + hex4(dac.second));
    });
}

} // namespace qvx_tool
