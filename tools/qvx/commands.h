// The tool's commands. Each fills the report and throws Failure when a step fails.
#pragma once

#include "port.h"
#include "report.h"
#include "stores/block_files/reader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace qvx_tool {

// What every command has: the global options, its report, and the port (opened on first use).
class Context {
  public:
    Context(const GlobalOptions &options, Report &report) : options(options), report(report) {}
    // The port the options name, chosen once (a settings value gets its temporary file here).
    const PortChoice &choice();
    Port &port();
    QvxHandle handle() { return port().handle(); }
    // The port's own clock for progress rates (virtual time on a simulated port), once open.
    std::function<std::optional<int64_t>()> wire_clock();

    const GlobalOptions &options;
    Report &report;

  private:
    std::optional<PortChoice> choice_;
    std::unique_ptr<Port> port_;
};

// The two block stores of the phone, by the name the command line uses.
enum class Store { eelite, eefull };
Store parse_store(const std::string &name);

void cmd_ports(Context &c, bool scan);
struct ConfigArguments {
    std::string port, baud;
    std::vector<std::string> mappings; // "COM3=/dev/ttyUSB0"
};
void cmd_config(Context &c, const ConfigArguments &arguments);
void cmd_ping(Context &c);
void cmd_info(Context &c);
void cmd_peek(Context &c, const std::string &address, const std::string &length, const std::string &out_file);
void cmd_poke(Context &c, const std::string &address, const std::string &hex, const std::string &in_file);
void cmd_blocks_export(Context &c, Store store, const std::string &file);
void cmd_blocks_import(Context &c, Store store, const std::string &file);
void cmd_blocks_ls(Context &c, Store store);
void cmd_blocks_get(Context &c, Store store, const std::string &id, const std::string &out_file);
void cmd_blocks_put(Context &c, Store store, const std::string &id, const std::string &hex,
                    const std::string &version);
void cmd_blocks_rm(Context &c, Store store, const std::string &id);
void cmd_connect(Context &c, bool boot, bool at);
void cmd_backup(Context &c, const std::string &dir);
void cmd_restore(Context &c, const std::string &dir, bool force);
void cmd_session(Context &c, const std::string &backup_dir, bool allow_port);
void cmd_ees_init(Context &c);
void cmd_ees_ls(Context &c);
void cmd_ees_get(Context &c, const std::string &block, const std::string &out_file);
void cmd_ees_put(Context &c, const std::string &block, const std::string &hex, const std::string &in_file);
void cmd_ees_rm(Context &c, const std::string &block);
void cmd_at(Context &c, const std::string &command, bool plain, bool tunnelled);
void cmd_bootcore(Context &c, const std::string &signature_file);
void cmd_speed(Context &c, const std::string &baud);
void cmd_version(Context &c);
void cmd_ie(Context &c);
void cmd_exit_show(Context &c);
void cmd_exit_list(Context &c);
void cmd_exit_clear(Context &c);
void cmd_flash_ids(Context &c);
void cmd_call(Context &c, const std::string &number, bool bln);
void cmd_moni(Context &c);
void cmd_burnin(Context &c);
void cmd_mobiles(Context &c);

// ---- Radio (rf.cpp) ----
struct TuneArguments {
    std::string band, channel;
    int32_t path = 0, lna = 0, gain = 0;
};
void cmd_rf_tune(Context &c, const TuneArguments &tuning);
void cmd_rf_measure(Context &c, const TuneArguments &tuning, const std::string &family, const std::string &count);
void cmd_rf_ramp_r62(Context &c, const std::string &band, const std::string &pcl, const std::string &c1,
                     const std::string &c2, const std::string &top, bool set, const std::string &svg_file);
void cmd_rf_txpwm(Context &c, const std::string &family, const std::vector<std::string> &write);

// ---- Shared by the commands and the session ----
// The phone's identity as facts: IMEI, IMSI, SIM id, states, customer IMEI, hardware, Gold,
// versions, build date, flash identifiers, serial numbers, exit code. `required`: a query
// that fails fails the command (a SIM id, customer IMEI or exit code may be missing).
void identity_facts(Context &c, bool required);
uint64_t number_argument(const std::string &what, const std::string &text, uint64_t max);
std::vector<uint8_t> bytes_argument(const std::string &hex, const std::string &in_file);

struct BlockInfo {
    uint16_t id = 0, size = 0;
    uint8_t version = 0;
};
const char *store_name(Store store);
uint16_t first_block_id(Store store);
uint16_t highest_block_id(Context &c, Store store);
std::vector<BlockInfo> list_blocks(Context &c, Store store);
std::vector<uint8_t> read_block(Context &c, Store store, uint16_t id, uint8_t &version);
void write_block(Context &c, Store store, uint16_t id, uint8_t version, const std::vector<uint8_t> &bytes);
// Every block of the store into a block text file; the identifiers written.
std::vector<uint16_t> export_blocks(Context &c, Store store, const std::string &file);
void ees_open(Context &c);

// What a reader said about a file: a file of garbage gives a notice a character, so only the
// first ones are kept, and a count of the others.
struct Notices {
    static constexpr size_t kept = 100;
    std::vector<std::string> first;
    size_t more = 0;
    void add(std::string line) {
        if (first.size() < kept) first.push_back(std::move(line));
        else ++more;
    }
    size_t count() const { return first.size() + more; }
    bool empty() const { return first.empty(); }
};

struct ImportResult {
    bool ok = false;
    bool parsed = true;
    std::vector<uint16_t> in_file;     // the blocks of the file as the library's reader took them
    std::vector<uint16_t> written;     // as the progress callback reported them
    std::vector<uint16_t> not_written; // blocks of the file that were not written
    Notices notices;                   // what the reader said about the file
};
// The exit status of a command that did its work over a file with notices.
constexpr int notices_exit_status = 3;
// A block text file as the library's own reader takes it: its blocks, whether it parses, and
// what the reader said of it (with a line for each block whose data falls short of its size).
struct BlockFileRead {
    bool parsed = false;
    qvx::stores::block_files::BlockFile content;
    Notices notices;
};
BlockFileRead read_block_file_with_library(const std::string &path);
// Writes a block text file's blocks into the store (the library's restore).
ImportResult import_blocks(Context &c, Store store, const std::string &file);

// One block in the block text format, as the library's export writes it.
std::string block_text(uint16_t id, uint8_t version, const std::vector<uint8_t> &bytes);

} // namespace qvx_tool
