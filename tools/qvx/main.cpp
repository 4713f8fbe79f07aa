// qvx: the station's command line to a phone on a serial cable, or to the simulated phone.
#include "command_line.h"
#include "commands.h"
#include "hw_tests.h"
#include "progress.h"
#include "rf_store_commands.h"
#include "sim_profiles.h"
#include "ui_commands.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <functional>
#include <iostream>
#include <optional>

using namespace qvx_tool;

// Builds the whole command tree first, with each option bound to a local of this function, then
// parses, then runs one action. Parsing does no command's work: the chosen leaf only records its
// name and its function, and the function runs near the end, once the options have their final
// values. The locals are captured by reference throughout, so they have to stay in this scope
// until the action has returned. The exit status comes from usage_error for a bad line and from
// the report for everything after it.
int main(int argc, char **argv) {
    GlobalOptions options;
    std::string profiles;
    for (const char *profile : sim_profile_names) profiles += std::string(profiles.empty() ? "" : ", ") + profile;
    CLI::App app{"qvx: service a GSM phone on a serial cable through the qvx library.\n"
                 "Choose the port with --port (COM1-COM10, a device path such as /dev/ttyUSB0, or a\n"
                 "settings value such as sim:fast:off) or --sim for the simulated phone; without either\n"
                 "the stored ComPort and Baudrate are used (qvx config shows and sets them)."};
    app.footer("Exit status: 0 done; 1 a step failed; 2 the command line or the port choice is wrong;\n"
               "3 done, but the block file read had notices (shown, and listed under --json).");
    // Exactly one command has to be given. Each group further down sets the same rule for itself,
    // so a line such as "qvx blocks" with no leaf fails to parse and `action` is set whenever
    // parsing succeeds.
    app.require_subcommand(1);
    // Lets global options stand after the command, as in "qvx ping --json": what a subcommand does
    // not know is offered to its parent. CLI11 copies this setting into a subcommand when that is
    // created, so it has to come before the first add_subcommand.
    app.fallthrough();
    // CLI11 calls the function only when the flag is seen, and then leaves parse by an exception
    // derived from ParseError. A version request therefore ends in the same catch as a wrong
    // command line.
    app.set_version_flag("--version", [] { return tool_version_text(); });
    auto *port_option = app.add_option("--port", options.port,
                                       "COM1-COM10, a device path, or a settings value (sim:fast, sim:fast:PROFILE, "
                                       "...); a bare number 0-9 is the 0-based index (0 is COM1)");
    auto *sim_option = app.add_flag("--sim", options.sim, "the simulated phone (a sim:fast port, virtual time)");
    // Giving both is a parse error, so choose_port never has to rank a named port against the
    // simulated phone.
    port_option->excludes(sim_option);
    // A profile without --sim is refused as a parse error. The name itself is not checked here;
    // that happens when the port is chosen.
    app.add_option("--sim-profile", options.sim_profile,
                   "starting state of the simulated phone: " + profiles + " (default: service)")
        ->needs(sim_option);
    // A value of 0 counts as not given: choose_port takes the stored or default speed then.
    app.add_option("--baud", options.baud, "line speed (default: the stored Baudrate, or 115200)");
    app.add_option("--trace", options.trace, "write the communication trace to FILE");
    app.add_flag("--json", options.json, "print one JSON object with the command's facts");
    app.add_flag("--quiet", options.quiet, "print only the output the command exists for, and errors");

    std::string name;
    std::function<void(Context &)> action;
    // Each leaf command names itself and says what it does once the line has parsed.
    auto leaf = [&](CLI::App *parent, const std::string &command, const std::string &full_name,
                    const std::string &help, std::function<void(Context &)> run) {
        // The parent decides where the command sits in the tree, while full_name is the spelling
        // used in reports, such as "blocks ls" for the leaf "ls" under "blocks".
        CLI::App *sub = parent->add_subcommand(command, help);
        // full_name and run are copied because they are parameters of `leaf` and are gone by the
        // time the callback fires. `name` and `action` are reached by reference because they
        // belong to main and have to keep what is stored in them.
        sub->callback([&, full_name, run] {
            name = full_name;
            action = run;
        });
        // Returned so that the caller can add the command's own arguments; the order in which
        // positionals are added is the order they are read from the line.
        return sub;
    };

    // The pattern for the commands below: the variable is captured by reference at registration,
    // while it still holds its default, and is read only when the action runs after parsing.
    bool scan = false;
    auto *ports = leaf(&app, "ports", "ports", "the port names COM1-COM10 and what each opens",
                       [&](Context &c) { cmd_ports(c, scan); });
    ports->add_flag("--scan", scan, "also list the serial devices present on this computer");
    ConfigArguments config_arguments;
    auto *config = leaf(&app, "config", "config",
                        "show the settings store (stored ComPort and Baudrate, port mappings), or set them",
                        [&](Context &c) { cmd_config(c, config_arguments); });
    config->add_option("--store-port", config_arguments.port, "store ComPort (COM1-COM10)");
    config->add_option("--store-baud", config_arguments.baud, "store Baudrate");
    config->add_option("--map", config_arguments.mappings, "map a port name to a device or settings value: COM3=/dev/ttyUSB0");
    // A command without arguments of its own already has the signature of an action, so it is
    // passed without a lambda.
    leaf(&app, "ping", "ping", "ask the phone whether it answers QVX", cmd_ping);
    leaf(&app, "info", "info", "what the library can tell about itself and the phone", cmd_info);

    // Several commands bind the same variables. That works because one leaf runs per invocation,
    // so the others never write to them. An option that was not given leaves its string empty.
    // Numbers stay text here and are handed on as typed, so CLI11 does not judge them.
    std::string address, length, hex, file, store, id, version, block, at_command, baud;
    bool plain = false, tunnelled = false;
    auto *peek = leaf(&app, "peek", "peek", "read phone memory: hex dump, or raw bytes to a file",
                      [&](Context &c) { cmd_peek(c, address, length, file); });
    peek->add_option("ADDR", address, "start address")->required();
    peek->add_option("LEN", length, "number of bytes")->required();
    peek->add_option("-o,--output", file, "write the raw bytes to FILE");

    auto *poke = leaf(&app, "poke", "poke", "write phone memory from hex bytes or a file",
                      [&](Context &c) { cmd_poke(c, address, hex, file); });
    poke->add_option("ADDR", address, "start address")->required();
    // HEX and --input are both optional and exclude each other. The parser does not insist on one
    // of them, so cmd_poke can receive both strings empty.
    auto *poke_hex = poke->add_option("HEX", hex, "bytes, such as \"01 02 ff\"");
    auto *poke_file = poke->add_option("-i,--input", file, "take the bytes from FILE");
    poke_hex->excludes(poke_file);

    // A group has no callback of its own; it only holds leaves and demands that one of them is
    // named.
    CLI::App *blocks = app.add_subcommand("blocks", "the phone's block stores eelite and eefull");
    blocks->require_subcommand(1);
    // Adds the first positional of the commands in this group. It has to be called before ID, HEX
    // or FILE are added, or the words on the line would land in the wrong variables: "blocks get
    // eelite 5" needs "eelite" to be read as STORE and "5" as ID.
    auto store_argument = [&](CLI::App *sub) {
        sub->add_option("STORE", store, "eelite or eefull")->required();
    };
    // parse_store is called inside the action, not here, because `store` is still empty at
    // registration. Anything it throws is then handled by the catches around the action.
    auto *b_export = leaf(blocks, "export", "blocks export", "back up every block of a store to a block text file",
                          [&](Context &c) { cmd_blocks_export(c, parse_store(store), file); });
    store_argument(b_export);
    b_export->add_option("FILE", file, "block text file to write")->required();
    auto *b_import = leaf(blocks, "import", "blocks import", "restore a store's blocks from a block text file",
                          [&](Context &c) { cmd_blocks_import(c, parse_store(store), file); });
    store_argument(b_import);
    b_import->add_option("FILE", file, "block text file to read")->required();
    auto *b_ls = leaf(blocks, "ls", "blocks ls", "list the blocks of a store",
                      [&](Context &c) { cmd_blocks_ls(c, parse_store(store)); });
    store_argument(b_ls);
    auto *b_get = leaf(blocks, "get", "blocks get", "read one block: hex dump, or a block text file",
                       [&](Context &c) { cmd_blocks_get(c, parse_store(store), id, file); });
    store_argument(b_get);
    b_get->add_option("ID", id, "block identifier")->required();
    b_get->add_option("-o,--output", file, "write the block to FILE in the block text format");
    auto *b_put = leaf(blocks, "put", "blocks put", "write one block from hex bytes",
                       [&](Context &c) { cmd_blocks_put(c, parse_store(store), id, hex, version); });
    store_argument(b_put);
    b_put->add_option("ID", id, "block identifier")->required();
    b_put->add_option("HEX", hex, "the block's bytes")->required();
    // Options of the leaf are matched before those of its parents, so --version after "blocks put"
    // takes a block version and does not print the tool's version.
    b_put->add_option("--version", version, "block version (default: the block's own, or 0)");
    auto *b_rm = leaf(blocks, "rm", "blocks rm", "delete one block",
                      [&](Context &c) { cmd_blocks_rm(c, parse_store(store), id); });
    store_argument(b_rm);
    b_rm->add_option("ID", id, "block identifier")->required();

    CLI::App *ees = app.add_subcommand("ees", "the library's EES store in phone flash");
    ees->require_subcommand(1);
    leaf(ees, "init", "ees init", "open the store, formatting an erased area", cmd_ees_init);
    leaf(ees, "ls", "ees ls", "list the store's blocks", cmd_ees_ls);
    // The block number is passed on as text; the range in the help is not enforced by the parser.
    auto *e_get = leaf(ees, "get", "ees get", "read a block: hex dump, or raw bytes to a file",
                       [&](Context &c) { cmd_ees_get(c, block, file); });
    e_get->add_option("BLOCK", block, "logical block 0-99")->required();
    e_get->add_option("-o,--output", file, "write the raw bytes to FILE");
    auto *e_put = leaf(ees, "put", "ees put", "write a block from hex bytes or a file",
                       [&](Context &c) { cmd_ees_put(c, block, hex, file); });
    e_put->add_option("BLOCK", block, "logical block 0-99")->required();
    // As with poke, the two sources exclude each other and neither is required by the parser.
    auto *e_hex = e_put->add_option("HEX", hex, "the block's bytes");
    auto *e_file = e_put->add_option("-i,--input", file, "take the bytes from FILE");
    e_hex->excludes(e_file);
    auto *e_rm = leaf(ees, "rm", "ees rm", "delete a block", [&](Context &c) { cmd_ees_rm(c, block); });
    e_rm->add_option("BLOCK", block, "logical block 0-99")->required();

    // With neither flag both booleans stay false, which leaves the choice of route to cmd_at. The
    // exclusion further down means they are never both true.
    auto *at = leaf(&app, "at", "at", "run an AT command (plain or tunnelled, by the phone's mode)",
                    [&](Context &c) { cmd_at(c, at_command, plain, tunnelled); });
    at->add_option("COMMAND", at_command, "such as \"AT+CGSN\"")->required();
    auto *at_plain = at->add_flag("--plain", plain, "send it as plain text on the line");
    auto *at_tunnel = at->add_flag("--tunnelled", tunnelled, "send it in QVX frames");
    at_plain->excludes(at_tunnel);

    // Here `file` names an input, while peek and the get commands use the same variable for their
    // output.
    auto *bootcore = leaf(&app, "bootcore", "bootcore", "check the boot core against a signature file",
                          [&](Context &c) { cmd_bootcore(c, file); });
    bootcore->add_option("SIGFILE", file, "the phone software's signature file")->required();
    // `baud` is the speed to negotiate and is separate from options.baud, the speed the port is
    // opened with. In "qvx --baud 115200 speed 460800" the first number opens the port and the
    // second goes to cmd_speed.
    auto *speed = leaf(&app, "speed", "speed", "negotiate a new line speed with the phone",
                       [&](Context &c) { cmd_speed(c, baud); });
    speed->add_option("BAUD", baud, "the new line speed")->required();

    leaf(&app, "version", "version", "the hardware and software versions by selector, label and build", cmd_version);
    leaf(&app, "ie", "ie", "the phone's information elements and their values", cmd_ie);
    CLI::App *exit_codes = app.add_subcommand("exit", "the exit code a production test left in the phone");
    exit_codes->require_subcommand(1);
    leaf(exit_codes, "show", "exit show", "the exit code, and the exit record of the newer phones", cmd_exit_show);
    leaf(exit_codes, "list", "exit list", "the exit list of the newer phones", cmd_exit_list);
    leaf(exit_codes, "clear", "exit clear", "clear the exit record and list of the newer phones", cmd_exit_clear);
    leaf(&app, "flash-ids", "flash-ids", "the flash chips' identifiers and the serial numbers", cmd_flash_ids);
    // Kept as text, so a leading zero or plus sign of the dialled number survives.
    std::string number;
    bool bln = false;
    auto *call = leaf(&app, "call", "call", "let the phone dial a number (call test)",
                      [&](Context &c) { cmd_call(c, number, bln); });
    call->add_option("NUMBER", number, "the number to dial, at most 26 characters")->required();
    call->add_flag("--bln", bln, "switch the phone's call answers first and show the answer");
    leaf(&app, "moni", "moni", "the cell-monitor report and the SIM PIN state", cmd_moni);
    leaf(&app, "burnin", "burnin", "start the phone's burn-in mode from its boot ROM", cmd_burnin);
    leaf(&app, "mobiles", "mobiles", "the supported-mobiles table", cmd_mobiles);

    // Stays empty when --backup-dir is not given, and allow_port stays false unless the flag is on
    // the line, so the refusal of a real port is the default.
    std::string backup_dir;
    bool allow_port = false;
    auto *session = leaf(&app, "session", "session",
                         "a complete service session against the simulated phone (refused on a real port "
                         "unless --allow-port)",
                         [&](Context &c) { cmd_session(c, backup_dir, allow_port); });
    session->add_option("--backup-dir", backup_dir, "where the block store backups go (default: a temporary directory)");
    session->add_flag("--allow-port", allow_port,
                      "run it on the chosen port although no simulated phone is behind it: the phone's EELITE "
                      "block is changed and restored, EES block 42 is written");

    // backup and restore share this variable: it is the destination for one and the source for the
    // other.
    std::string folder;
    bool force = false;
    auto *backup = leaf(&app, "backup", "backup",
                        "back up both block stores and the EES area into a folder, with a manifest",
                        [&](Context &c) { cmd_backup(c, folder); });
    backup->add_option("DIR", folder, "the folder (made if missing)")->required();
    auto *restore = leaf(&app, "restore", "restore", "put a backup folder back into the phone, verified by reading back",
                         [&](Context &c) { cmd_restore(c, folder, force); });
    restore->add_option("DIR", folder, "a folder qvx backup wrote")->required();
    restore->add_flag("--force", force, "restore a backup of another phone");

    // Both false means that no route was asked for; cmd_connect gets the two flags as they are.
    // They exclude each other, so it never gets both true.
    bool boot = false, at_route = false;
    auto *connect = leaf(&app, "connect", "connect", "bring the phone into service mode and report the mode",
                         [&](Context &c) { cmd_connect(c, boot, at_route); });
    auto *boot_flag = connect->add_flag("--boot", boot, "by the boot route (ignition pulse, boot ROM)");
    auto *at_flag = connect->add_flag("--at", at_route, "by the AT route (running software)");
    boot_flag->excludes(at_flag);

    CLI::App *rf = app.add_subcommand("rf", "the radio: tuning, measurements, ramps, TX PWM, calibration stores");
    rf->require_subcommand(1);
    // Shared by "rf tune" and "rf measure", which take the same tuning arguments through the
    // helper below.
    TuneArguments tuning;
    auto tuning_arguments = [&](CLI::App *sub) {
        sub->add_option("BAND", tuning.band, "band code 0-7")->required();
        sub->add_option("CHANNEL", tuning.channel, "ARFCN the band accepts")->required();
        sub->add_option("--path", tuning.path, "0 receive/transmit (default), 1 monitor");
        sub->add_option("--lna", tuning.lna, "0 off (default), 1 on");
        sub->add_option("--gain", tuning.gain, "receiver gain in dB (default 0)");
    };
    // The helper takes the leaf directly, since tune adds nothing to the common arguments. measure
    // keeps its pointer because it has two options more.
    tuning_arguments(leaf(rf, "tune", "rf tune", "tune the phone to a band and channel",
                          [&](Context &c) { cmd_rf_tune(c, tuning); }));
    // CLI11 leaves a bound variable alone when its option is absent, so these initial values are
    // the defaults that cmd_rf_measure sees. They have to agree with the help text.
    std::string family = "standard", count = "10";
    auto *measure = leaf(rf, "measure", "rf measure", "tune, then measure power, RX level and IQ",
                         [&](Context &c) { cmd_rf_measure(c, tuning, family, count); });
    tuning_arguments(measure);
    measure->add_option("--family", family, "how the phone reports power: standard, d27x, j68, g74, n83");
    measure->add_option("--count", count, "bursts to measure over, 0-255 (default 10)");
    CLI::App *ramp = rf->add_subcommand("ramp", "power ramps");
    ramp->require_subcommand(1);
    // The ramp's band is a name, gsm or pcn, and so is kept apart from tuning.band, which takes a
    // code.
    std::string ramp_band, pcl, c1, c2, top, svg;
    bool set_ramp = false;
    auto *r62 = leaf(ramp, "r62", "rf ramp r62", "an R62 ramp scaled to a top value, optionally set in the phone",
                     [&](Context &c) { cmd_rf_ramp_r62(c, ramp_band, pcl, c1, c2, top, set_ramp, svg); });
    r62->add_option("BAND", ramp_band, "gsm or pcn")->required();
    r62->add_option("PCL", pcl, "power control level (GSM 5-19, PCN 0-15)")->required();
    r62->add_option("C1", c1, "first condition index 0-2")->required();
    r62->add_option("C2", c2, "second condition index 0-2")->required();
    // Required although it is written as an option: a line with the four positionals but no --top
    // does not parse.
    r62->add_option("--top", top, "top value (the plateau's DAC code)")->required();
    r62->add_flag("--set", set_ramp, "set the ramp in the phone (PA compensation, then the download)");
    r62->add_option("--svg", svg, "draw both edges against 1023 into FILE");
    std::string pwm_family;
    std::vector<std::string> pwm_write;
    auto *txpwm = leaf(rf, "txpwm", "rf txpwm", "block 142 decoded in a family's layout",
                       [&](Context &c) { cmd_rf_txpwm(c, pwm_family, pwm_write); });
    txpwm->add_option("FAMILY", pwm_family, "generic, g74, n83 or vela")->required();
    // Exactly two values have to follow, so after a successful parse the vector is either empty,
    // meaning no write, or holds A and then B.
    txpwm->add_option("--write", pwm_write, "write the TX PWM set of A B first (generic, g74)")->expected(2);

    // These functions receive `leaf` itself, so the commands they add record their name and action
    // in the same two variables as the ones above.
    add_keys_commands(app, leaf);
    add_display_commands(app, leaf);
    add_light_commands(app, leaf);
    add_camera_commands(app, leaf);
    // The seven functions need one common signature, or the braced list would have no single
    // element type and the loop would not compile.
    for (auto add : {add_audio_commands, add_vibra_commands, add_accessory_commands,
                     add_sensor_commands, add_fm_commands, add_usb_commands, add_link_commands})
        add(app, leaf);
    // Gets the rf group in place of the root, so its commands are placed under "qvx rf".
    add_rf_store_commands(*rf, leaf);

    try {
        // Fills the bound variables and fires the callback of the chosen leaf. A request for help
        // or the version also leaves by ParseError, so usage_error handles those as well as
        // mistakes.
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        return usage_error(app, e, argc, argv);
    }

    // The session starts from a switched-off phone unless a profile says otherwise, and
    // takes the port's clock from a trace of its own.
    if (name == "session") {
        // Only for --sim without a profile; a profile that was named is kept. This has to run
        // before "service" is cleared below: in the other order "--sim-profile service" would look
        // like no profile and the session would start from "off".
        if (options.sim && options.sim_profile.empty()) options.sim_profile = "off";
        // "-" tells Port to keep a temporary trace, whose time stamps serve as the clock. A trace
        // the user named serves equally well and is left alone.
        if (options.trace.empty()) options.trace = "-";
    }
    // "service" is the default state, so it is dropped and the port value becomes plain "sim:fast"
    // without a profile part.
    if (options.sim_profile == "service") options.sim_profile.clear();

    // Declared outside the try so that the catches can still use it.
    Report report(name, options.json, options.quiet);
    Progress::enable(!options.quiet);
    try {
        // Lives only inside the try, so it is destroyed before a catch body runs and before the
        // success report below.
        Context context(options, report);
        action(context);
    } catch (const Failure &failure) {
        // A Failure already carries its step and details, so it is reported as it stands. Other
        // exceptions have to be wrapped in one first, under the command's name.
        return report.fail(failure);
    } catch (const std::exception &e) {
        // Whatever the runtime throws (a stream, a file system call, memory) is a failure
        // with its cause, never an abort.
        return report.fail(Failure(name, {{"step", name}, {"error", e.what()}}));
    }
    // The footer knows two good statuses, 0 and 3, so the number is left to the report and is not
    // fixed here.
    return report.succeed();
}
