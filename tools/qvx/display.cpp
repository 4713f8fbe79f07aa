// qvx display: read the display buffer into a PNG, draw a test pattern, write a PNG.
#include "png_files.h"
#include "text.h"
#include "ui_commands.h"

#include <cstdio>

namespace qvx_tool {
namespace {

// One set of strings serves the three display commands. CLI11 keeps references to them and fills
// them during parsing, after add_display_commands has returned, so they must have static lifetime.
// Sharing works because exactly one display command runs.
struct DisplayArguments {
    std::string model, name, mobile, png;
} args;

// Selects the library call that cmd_display_write uses.
enum class Writer { lines, d27x, any_size };
// The stride is the bytes in a line, padding bits included: 101 dots need (101 + 7) / 8 = 13
// bytes.
struct Geometry {
    uint16_t width = 0, lines = 0, stride = 0;
    Writer writer = Writer::any_size;
};

// f19, e19, d27x or WxH (any size, ceil(W / 8) bytes a line).
Geometry geometry_of(const std::string &model) {
    if (model == "f19") return {101, 80, 13, Writer::lines};
    if (model == "e19") return {101, 54, 13, Writer::lines};
    if (model == "d27x") return {96, 25, 12, Writer::d27x};
    unsigned w = 0, h = 0;
    // %n stores how many characters were read and does not count towards the 2 conversions.
    // Comparing it with the length refuses trailing text: "96x25px" stops at 5 of 7. Five digits
    // can reach 99999, hence the separate limit of 0xFFFF before the casts.
    int used = 0;
    if (std::sscanf(model.c_str(), "%5ux%5u%n", &w, &h, &used) == 2 && size_t(used) == model.size() && w && h &&
        w <= 0xFFFF && h <= 0xFFFF)
        return {uint16_t(w), uint16_t(h), uint16_t((w + 7) / 8), Writer::any_size};
    tool_failure("reading the arguments", "the display is f19, e19, d27x or WIDTHxHEIGHT, not " + model, 2);
}

// Picks the geometry for a picture taken after a test pattern, where the user gives a mobile
// number and no model. Mobile 30 falls to the default.
Geometry geometry_of_mobile(uint32_t mobile) {
    switch (mobile) {
    case 26: return geometry_of("f19");
    case 27:
    case 28: return geometry_of("e19");
    default: return geometry_of("d27x");
    }
}

// The display buffer as the phone holds it, into a PNG.
void save_buffer(Context &c, const Geometry &g, const std::string &file) {
    uint32_t address = 0;
    if (!WGetDisplayBufferAddress(c.handle(), &address)) library_failure("asking for the display buffer");
    // Stride times lines, so f19 takes 13 * 80 = 1040 bytes, fetched in a single peek.
    std::vector<uint8_t> bits(size_t{g.stride} * g.lines);
    if (!WPeekMemory(c.handle(), address, address + static_cast<uint32_t>(bits.size()), bits.data()))
        library_failure("reading the display buffer");
    const auto encoded = png::encode(png::from_bitmap(g.width, g.lines, g.stride, bits.data()));
    // A failed encoding and a failed write give the same error; nothing is written when the
    // encoding failed.
    if (!encoded || !write_file(file, *encoded)) tool_failure("writing " + file, "cannot write the PNG file");
    c.report.object()["address"] = address;
    c.report.fact("png", file, "picture written to");
}

void cmd_display_show(Context &c) {
    const Geometry g = geometry_of(args.model);
    save_buffer(c, g, args.png);
    c.report.object()["width"] = g.width;
    c.report.object()["lines"] = g.lines;
}

void cmd_display_pattern(Context &c) {
    const auto mobile = static_cast<uint32_t>(number_argument("mobile", args.mobile, 0xFFFFFFFFu));
    // The lookup needs no port, so an unsupported mobile is refused before the phone is contacted.
    const QvxDisplayPatternName *names = WGPWriteDisplayPattern(mobile);
    if (!names) tool_failure("reading the arguments", "mobile " + args.mobile + " has no test patterns (26, 27, 28, 30)", 2);
    // Optional, because 0 can be a real pattern number and so cannot stand for "not found".
    std::optional<uint32_t> number;
    std::string known;
    // The list ends at the entry with number 0 and the name "0" together; number 0 under another
    // name is still a pattern. The loop does not stop at a match, since it also gathers the names
    // for the error message.
    for (const QvxDisplayPatternName *n = names; n->number || std::string(n->name) != "0"; ++n) {
        if (args.name == n->name) number = n->number;
        known += (known.empty() ? "" : ", ") + std::string(n->name);
    }
    if (!number) tool_failure("reading the arguments", "no pattern " + args.name + " (" + known + ")", 2);
    if (!WWriteDisplayPattern(c.handle(), *number, mobile)) library_failure("writing the pattern");
    c.report.fact("pattern", *number, "pattern", args.name + " (" + std::to_string(*number) + ")");
    // Runs after the pattern is drawn, so the PNG shows the buffer that resulted.
    if (!args.png.empty()) save_buffer(c, geometry_of_mobile(mobile), args.png);
}

void cmd_display_write(Context &c) {
    const Geometry g = geometry_of(args.model);
    const auto file = read_file(args.png);
    // An unreadable file and one that does not decode both leave the image empty and share the
    // error below.
    const auto image = file ? png::decode(*file, png::Pixels::gray8) : std::nullopt;
    if (!image) tool_failure("reading " + args.png, "not a PNG file");
    // The picture is not scaled or cropped: the bitmap made from it must match the line count and
    // stride handed to the writer.
    if (image->width != g.width || image->height != g.lines)
        tool_failure("reading " + args.png, "the picture is " + std::to_string(image->width) + "x" +
                                                std::to_string(image->height) + ", the display " + std::to_string(g.width) +
                                                "x" + std::to_string(g.lines));
    // Packs the grey pixels into lines of g.stride bytes, the layout the write calls below are
    // given.
    const auto bits = png::to_bitmap(*image, g.stride);
    int32_t written = 0;
    switch (g.writer) {
    // The lines and d27x calls are given no width or stride, so those sizes must already suit the
    // display; the any_size call gets them explicitly.
    case Writer::lines: written = WWriteDisplay(c.handle(), 0, g.lines, bits.data()); break;
    case Writer::d27x: written = WWriteD27XDisplay(c.handle(), 0, g.lines, bits.data()); break;
    case Writer::any_size:
        written = WWriteDisplaywithanysize(c.handle(), 0, g.lines, g.width, g.lines, g.stride, bits.data());
        break;
    }
    if (!written) library_failure("writing the display");
    c.report.fact("lines", g.lines, "lines written");
}

} // namespace

void add_display_commands(CLI::App &app, const AddLeaf &leaf) {
    CLI::App *display = app.add_subcommand("display", "the phone's display: its buffer, test patterns, pictures");
    // Exactly one of the commands below must follow, so a bare "display" is a usage error.
    display->require_subcommand(1);
    auto *show = leaf(display, "show", "display show", "save the display buffer as a PNG", cmd_display_show);
    show->add_option("MODEL", args.model, "f19, e19, d27x or WIDTHxHEIGHT")->required();
    show->add_option("--png", args.png, "the PNG file to write")->required();
    auto *pattern = leaf(display, "pattern", "display pattern", "draw a test pattern", cmd_display_pattern);
    pattern->add_option("NAME", args.name, "the pattern's name, such as Grid or TextAndCross_F5")->required();
    pattern->add_option("--mobile", args.mobile, "the mobile identifier: 26, 27, 28 or 30")->required();
    pattern->add_option("--png", args.png, "then save the display buffer as a PNG");
    auto *write = leaf(display, "write", "display write", "show a PNG of the display's size", cmd_display_write);
    write->add_option("MODEL", args.model, "f19, e19, d27x or WIDTHxHEIGHT")->required();
    write->add_option("FILE", args.png, "the PNG file")->required();
}

} // namespace qvx_tool
