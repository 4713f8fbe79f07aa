// qvx camera: take a picture and save its bytes, and its pixels as a PNG.
#include "png_files.h"
#include "text.h"
#include "ui_commands.h"

namespace qvx_tool {
namespace {

// One object for the whole program: the options registered below keep references to these strings
// and fill them during parsing, before the command runs. Locals of add_camera_commands would be
// gone by then.
struct CameraArguments {
    std::string type = "3", out, png, raw;
} args;

// The phone's pictures stay well below this; a larger size is a broken answer.
constexpr uint32_t max_picture = 16u * 1024 * 1024;

void cmd_camera_snap(Context &c) {
    const auto type = static_cast<uint32_t>(number_argument("camera type", args.type, 0xFFFFFFFFu));
    // The layout is checked before the phone is asked for anything, so a wrong --raw costs no
    // picture.
    std::optional<png::RawGeometry> geometry;
    if (!args.png.empty()) {
        geometry = png::parse_raw_geometry(args.raw);
        if (!geometry) tool_failure("reading the arguments", "--png needs --raw WIDTHxHEIGHT:gray8 or :rgb565", 2);
    }
    uint32_t size = 0;
    // Success is judged by the size alone: it starts at 0, and a call that leaves it there is a
    // failure.
    WCameraTakePictureGeneric(c.handle(), type, 0, &size);
    if (size == 0) library_failure("taking the picture");
    // Has to precede the allocation, whose size comes straight from the phone. Exactly 16777216
    // bytes still pass.
    if (size > max_picture) tool_failure("taking the picture", "the phone reports " + std::to_string(size) + " bytes");
    std::vector<uint8_t> picture(size);
    if (!WCameraGetPictureGeneric(c.handle(), type, size, picture.data())) library_failure("reading the picture");
    std::optional<std::vector<uint8_t>> encoded;
    // Conversion comes before any writing, so a picture that does not fit the given layout leaves
    // neither file behind.
    if (geometry) {
        const auto image = png::from_raw(*geometry, picture);
        if (!image)
            tool_failure("converting the picture", std::to_string(size) + " bytes are not " + args.raw);
        encoded = png::encode(*image);
        if (!encoded) tool_failure("converting the picture", "cannot encode the PNG");
    }
    if (!write_file(args.out, picture)) tool_failure("writing " + args.out, "cannot write the file");
    c.report.fact("size", size, "picture", std::to_string(size) + " bytes");
    c.report.fact("file", args.out, "written to");
    if (encoded) {
        if (!write_file(args.png, *encoded)) tool_failure("writing " + args.png, "cannot write the PNG file");
        c.report.fact("png", args.png, "PNG written to");
    }
}

} // namespace

void add_camera_commands(CLI::App &app, const AddLeaf &leaf) {
    CLI::App *camera = app.add_subcommand("camera", "the phone's camera");
    camera->require_subcommand(1);
    auto *snap = leaf(camera, "snap", "camera snap", "take a picture and save it", cmd_camera_snap);
    snap->add_option("--type", args.type, "camera type: 194 and 195 the first generation (default 3)");
    snap->add_option("-o,--output", args.out, "the file for the picture's bytes")->required();
    snap->add_option("--png", args.png, "also save its pixels as a PNG");
    snap->add_option("--raw", args.raw, "the pixels' layout for --png: WIDTHxHEIGHT:gray8 or :rgb565");
}

} // namespace qvx_tool
