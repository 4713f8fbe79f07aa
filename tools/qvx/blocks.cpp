// The block stores (EELITE and EEFULL) and block text files.
#include "commands.h"
#include "progress.h"
#include "stores/block_files/reader.h"
#include "system.h"
#include "temporary.h"
#include "text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>
#include <thread>

namespace qvx_tool {
namespace {

// The store's functions: each EELITE call has an EEFULL twin with the same arguments.
struct StoreCalls {
    const char *name;
    // Lowest identifier of the store. A highest identifier below it means that the store has no
    // blocks, which list_blocks and export_blocks both rely on.
    uint16_t first_id;
    int32_t(QVX_CALL *max_id)(QvxHandle, uint16_t *);
    int32_t(QVX_CALL *version_and_size)(QvxHandle, uint16_t, uint16_t *, uint8_t *);
    // Takes no buffer capacity, so the caller must ask version_and_size first and allocate
    // accordingly, as read_block does.
    int32_t(QVX_CALL *read)(QvxHandle, uint16_t, uint16_t *, uint8_t *, uint8_t *);
    int32_t(QVX_CALL *write)(QvxHandle, uint16_t, uint16_t, uint8_t, const uint8_t *);
    int32_t(QVX_CALL *remove)(QvxHandle, uint16_t);
    // This and from_file have the same type, so the compiler would not notice if the two were
    // swapped in the tables of calls().
    int32_t(QVX_CALL *to_file)(QvxHandle, FILE *, QvxProgress);
    int32_t(QVX_CALL *from_file)(QvxHandle, FILE *, QvxProgress);
};

// The tables are static, so the returned reference stays valid for the whole run. They are filled
// by position and must follow the field order of StoreCalls. Any value other than eelite selects
// eefull, so a further store would need its own branch here.
const StoreCalls &calls(Store store) {
    static const StoreCalls eelite{"eelite", 0, WGiveEeliteMaxBlockId, WGiveEeliteBlockVersionAndSize,
                                   WReadEeliteBlock, WWriteEeliteBlock, WDeleteEeliteDataBlock,
                                   WComWriteUsedBlocksFromEeliteToFile, WComWriteFromFileToEelite};
    static const StoreCalls eefull{"eefull", 5000, WGiveEefullMaxBlockId, WGiveEefullBlockVersionAndSize,
                                   WReadEefullBlock, WWriteEefullBlock, WDeleteEefullDataBlock,
                                   WComWriteUsedBlocksFromEefullToFile, WComWriteFromFileToEefull};
    return store == Store::eelite ? eelite : eefull;
}

// The library's progress callback carries no context of its own: the run in progress is here.
struct BlockRun {
    Progress *bar = nullptr;
    // In the order of the callbacks, one entry for each call; an identifier reported twice is here
    // twice.
    std::vector<uint16_t> written;
    bool count_blocks = false; // the bar counts blocks written, not identifiers passed
};
// Points to a local of export_blocks or import_blocks, so it is set just before the library call
// and cleared right after it. Only one run can be in progress at a time.
BlockRun *current_run = nullptr;

// Records each identifier and moves the bar in one of two ways. An export advances by position in
// the identifier range: first 5000 and current 5003 give 4. An import advances by the number of
// blocks so far. The range test keeps current - first from going negative and turning into a huge
// unsigned count.
void QVX_CALL on_block_written(uint16_t first, uint16_t last, uint16_t current) {
    if (!current_run) return;
    current_run->written.push_back(current);
    if (!current_run->bar) return;
    if (current_run->count_blocks)
        current_run->bar->update(current_run->written.size());
    else if (last >= first && current >= first)
        current_run->bar->update(static_cast<uint64_t>(current - first) + 1);
}

// Owns a FILE opened with WFileOpen, which therefore has to be closed with WFileClose. A failed
// open throws from the constructor, so an object that exists starts with an open file.
class FileHandle {
  public:
    FileHandle(const std::string &path, const char *mode) : file_(WFileOpen(path.c_str(), mode)) {
        if (!file_) tool_failure("opening " + path, "cannot open the file");
    }
    ~FileHandle() { close(); }
    FILE *get() const { return file_; }
    // The pointer is cleared before closing, so the destructor, or a second call, finds null and
    // does not close again. Call it directly after writing: buffered text may fail to reach the
    // disk only at the close, and the destructor drops that result.
    bool close() {
        FILE *f = file_;
        file_ = nullptr;
        return f == nullptr || WFileClose(f) == 0;
    }

  private:
    FILE *file_;
};

// The lines written to a stream while the library or its reader wrote to it, kept as Notices:
// a pipe that a thread empties as the lines come, so neither memory nor disk grows with them.
class CapturedLines {
  public:
    CapturedLines() {
        if (!system::make_pipe(pipe_)) tool_failure("making a pipe for the reader's messages", std::strerror(errno));
        // Started in the constructor's body, when all members exist, including lines_, which is
        // declared after the thread and is used by it.
        reader_ = std::thread([this] { collect(); });
    }
    // Covers the way out by an exception: destroying a thread that is still joinable would end the
    // program. After an explicit finish() each step finds its work done and does nothing.
    ~CapturedLines() { finish(); }
    CapturedLines(const CapturedLines &) = delete;
    CapturedLines &operator=(const CapturedLines &) = delete;
    std::FILE *stream() const { return pipe_.write_end; }
    // Every other writer (a redirected standard stream) must have let go of the pipe by now.
    Notices finish() {
        // The order matters. Closing the write end is what gives the reader its end of file;
        // joining first would wait forever. The read end may close only after the join, as the
        // thread still reads from it until then.
        if (pipe_.write_end) std::fclose(pipe_.write_end);
        pipe_.write_end = nullptr;
        if (reader_.joinable()) reader_.join();
        if (pipe_.read_end >= 0) system::close_descriptor(pipe_.read_end);
        pipe_.read_end = -1;
        // The join above is the only synchronisation lines_ has, so it must not be touched
        // earlier. The lines are moved out, and only the first call returns them.
        return std::move(lines_);
    }

  private:
    // A line is kept up to this length, as a person would read it.
    static constexpr size_t longest = 511;
    // Runs on the reader thread until the pipe reports its end or an error. It has to keep reading
    // even when the text is no longer kept, because a full pipe would block the library in the
    // middle of its work.
    void collect() {
        std::string line;
        char buffer[16384];
        for (long got; (got = system::read_descriptor(pipe_.read_end, buffer, sizeof buffer)) > 0;) {
            for (long i = 0; i < got; ++i) {
                if (buffer[i] != '\n') {
                    // Characters past the limit are dropped until the next newline: a line of 600
                    // characters is kept as its first 511, and the rest does not become a second
                    // line.
                    if (line.size() < longest) line += buffer[i];
                    continue;
                }
                end_line(line);
            }
        }
        // The text may end without a newline; this keeps that last piece.
        end_line(line);
    }
    // Strips trailing spaces and carriage returns, so lines with CR LF endings read the same, and
    // skips lines left empty. Clearing the caller's string readies it for the next line.
    void end_line(std::string &line) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines_.add(line);
        line.clear();
    }

    system::Pipe pipe_;
    std::thread reader_;
    Notices lines_;
};

} // namespace

// A file that does not parse is no exception here: the caller finds parsed false and the reader's
// messages in notices, and decides what that means. Only a file that is missing, not regular or
// cannot be opened fails at once.
BlockFileRead read_block_file_with_library(const std::string &path) {
    require_regular_file(path, "the block file");
    BlockFileRead result;
    std::FILE *in = std::fopen(path.c_str(), "r");
    if (!in) tool_failure("opening the block file " + path, "cannot open the file");
    CapturedLines messages;
    result.parsed = qvx::stores::block_files::read_block_file(in, result.content, {messages.stream(), messages.stream()});
    std::fclose(in);
    // Must come before the loop below: the assignment replaces the whole list, so notices added
    // earlier would be lost.
    result.notices = messages.finish();
    for (const auto &b : result.content.blocks)
        if (result.parsed && b.data_given < b.size)
            result.notices.add("Block " + std::to_string(b.id) + " has BLOCK_SIZE " + std::to_string(b.size) +
                                     " but " + std::to_string(b.data_given) +
                                     " data bytes: the rest would be written as ff");
    return result;
}

namespace {

json block_json(const BlockInfo &b) { return {{"id", b.id}, {"size", b.size}, {"version", b.version}}; }

} // namespace

Store parse_store(const std::string &name) {
    std::string lower;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can have for non-ASCII bytes.
    for (char ch : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower == "eelite") return Store::eelite;
    if (lower == "eefull") return Store::eefull;
    tool_failure("choosing the store", "the store is eelite or eefull, not \"" + name + "\"", 2);
}

// More than a display name: cmd_backup uses it as the file's stem and as the key in the manifest.
// Changing it would make cmd_restore pass over the stores of existing backups.
const char *store_name(Store store) { return calls(store).name; }
uint16_t first_block_id(Store store) { return calls(store).first_id; }

uint16_t highest_block_id(Context &c, Store store) {
    uint16_t id = 0;
    if (!calls(store).max_id(c.handle(), &id)) store_failure(std::string("asking ") + store_name(store) + " for its highest block");
    return id;
}

std::vector<BlockInfo> list_blocks(Context &c, Store store) {
    const auto &s = calls(store);
    const uint16_t highest = highest_block_id(c, store);
    std::vector<BlockInfo> blocks;
    // Without this, the count for the bar would wrap for an empty EEFULL, as highest lies below
    // 5000. For EELITE, which starts at 0, it never applies.
    if (highest < s.first_id) return blocks;
    Progress bar(std::string("listing ") + s.name, highest - s.first_id + 1u, "ids", c.wire_clock());
    // The counter is wider than an identifier on purpose: a 16-bit one would wrap from 65535 to 0
    // and never pass a highest of 65535.
    for (uint32_t id = s.first_id; id <= highest; ++id) {
        BlockInfo b;
        b.id = static_cast<uint16_t>(id);
        // A failed query is taken as an unused identifier, not as an error, since the range may
        // have gaps.
        if (s.version_and_size(c.handle(), b.id, &b.size, &b.version)) blocks.push_back(b);
        bar.update(id - s.first_id + 1);
    }
    return blocks;
}

std::vector<uint8_t> read_block(Context &c, Store store, uint16_t id, uint8_t &version) {
    const auto &s = calls(store);
    const std::string step = std::string("reading ") + s.name + " block " + std::to_string(id);
    uint16_t size = 0;
    if (!s.version_and_size(c.handle(), id, &size, &version)) store_failure(step);
    // An empty block still gets one byte of room, so that data() gives the library a real pointer;
    // the vector is cut back to the true size below.
    std::vector<uint8_t> bytes(size ? size : 1u);
    if (!s.read(c.handle(), id, &size, &version, bytes.data())) store_failure(step);
    // The read call sets size again, and that later value decides how many bytes are returned.
    bytes.resize(size);
    return bytes;
}

void write_block(Context &c, Store store, uint16_t id, uint8_t version, const std::vector<uint8_t> &bytes) {
    const auto &s = calls(store);
    // Checked before the cast below, which would otherwise turn 65536 bytes into a length of 0.
    if (bytes.size() > 0xFFFF) tool_failure("writing a block", "a block holds at most 65535 bytes", 2);
    if (!s.write(c.handle(), id, static_cast<uint16_t>(bytes.size()), version, bytes.data()))
        store_failure(std::string("writing ") + s.name + " block " + std::to_string(id));
}

// Returns the identifiers the library reported while writing. This inner scope closes the file
// before commit renames it, and both the close and the library's answer must be good before the
// target is replaced.
std::vector<uint16_t> export_blocks(Context &c, Store store, const std::string &file) {
    const auto &s = calls(store);
    const uint16_t highest = highest_block_id(c, store);
    // The backup goes to a file of its own beside the target, renamed over it only once every
    // block is in: a failed export leaves no file, or the old one as it was.
    TemporaryFile partial(".qvx-export", ".txt", file);
    int32_t ok = 0;
    BlockRun run;
    {
        FileHandle out(partial.path(), "w");
        Progress bar(std::string("exporting ") + s.name, highest >= s.first_id ? highest - s.first_id + 1u : 0u,
                     "ids", c.wire_clock());
        run = BlockRun{&bar, {}, false};
        current_run = &run;
        ok = s.to_file(c.handle(), out.get(), on_block_written);
        current_run = nullptr;
        bar.note(std::to_string(run.written.size()) + " blocks");
        bar.finish();
        if (!out.close()) tool_failure("writing " + file, "the file did not take the text");
    }
    if (!ok) store_failure(std::string("exporting ") + s.name + " to " + file);
    partial.commit(file);
    return run.written;
}

// Reads the file twice: once with the reader, to learn its identifiers and notices before the
// phone is touched, then through the library, which does the writing. Notices, unwritten blocks
// and a failed run are returned, not thrown, so each caller applies its own rule.
ImportResult import_blocks(Context &c, Store store, const std::string &file) {
    const auto &s = calls(store);
    ImportResult result;
    const BlockFileRead read = read_block_file_with_library(file);
    result.notices = read.notices;
    for (const auto &b : read.content.blocks) result.in_file.push_back(b.id);
    if (!read.parsed) {
        result.parsed = false;
        return result; // nothing of a file that does not parse goes to the phone
    }
    FileHandle in(file, "r");
    Progress bar(std::string("importing ") + s.name, result.in_file.size(), "blocks", c.wire_clock());
    // Counts blocks because the identifiers in a file may jump; the bar's total is likewise the
    // number of blocks in the file.
    BlockRun run{&bar, {}, true};
    current_run = &run;
    int32_t ok = 0;
    {
        // The library's restore reads the file again and says the same; the tool has it already.
        CapturedLines repeated;
        {
            // The scope around the redirection is needed: while descriptors 1 and 2 still lead to
            // the pipe, its write end stays open, and repeated.finish() would wait for a reader
            // that never sees the end.
            system::StreamRedirect out(1, repeated.stream()), err(2, repeated.stream());
            ok = s.from_file(c.handle(), in.get(), on_block_written);
        }
        repeated.finish();
    }
    current_run = nullptr;
    bar.update(run.written.size());
    bar.finish();
    result.ok = ok != 0;
    result.written = run.written;
    // Two sets, so that an identifier listed twice in the file is reported once. With 7, 8, 8, 9
    // in the file and only 7 written, not_written becomes 8, 9, in the file's order.
    std::set<uint16_t> written(run.written.begin(), run.written.end()), listed;
    for (uint16_t id : result.in_file)
        if (!written.count(id) && listed.insert(id).second) result.not_written.push_back(id);
    return result;
}

// Writes one block in the form the block file reader takes back, so labels and layout must stay in
// step with it. The blank lines at the start let cmd_backup simply append one block to the next.
std::string block_text(uint16_t id, uint8_t version, const std::vector<uint8_t> &bytes) {
    std::string text = "\n\nBLOCK_NUMBER = " + std::to_string(id) + "\nBLOCK_SIZE   = " +
                       std::to_string(bytes.size()) + "\nBLOCK_VERSION = " + std::to_string(version) +
                       "\nDATA_BYTES   = \n";
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Ten bytes to a row, and the break comes before bytes 0, 10, 20 and so on; an empty block
        // gets no row at all.
        if (i % 10 == 0) text += "\n";
        char item[8];
        std::snprintf(item, sizeof item, "0x%02x ", bytes[i]);
        text += item;
    }
    return text;
}

// ---- Commands ---------------------------------------------------------------------------

void cmd_blocks_export(Context &c, Store store, const std::string &file) {
    const auto written = export_blocks(c, store, file);
    c.report.object()["store"] = store_name(store);
    c.report.object()["file"] = file;
    c.report.fact("blocks_written", written.size(), "blocks written", std::to_string(written.size()) + " to " + file);
    c.report.object()["ids"] = written;
}

// The report object receives the notices in both output modes, while stderr gets them only when
// the output is not JSON. Only the kept lines are listed; the remainder appears as a count.
void report_notices(Report &report, const Notices &notices) {
    json list = json::array();
    for (const std::string &line : notices.first) {
        list.push_back(line);
        if (!report.json_output()) std::cerr << "file: " << line << '\n';
    }
    report.object()["notices"] = list;
    report.object()["notices_not_shown"] = notices.more;
    if (notices.more && !report.json_output()) std::cerr << "file: ... and " << notices.more << " more notices\n";
}

void cmd_blocks_import(Context &c, Store store, const std::string &file) {
    const ImportResult result = import_blocks(c, store, file);
    // The report is filled before any of the checks below can throw, so it already says what was
    // written when the command fails.
    auto &o = c.report.object();
    o["store"] = store_name(store);
    o["file"] = file;
    o["blocks_written"] = result.written.size();
    o["ids"] = result.written;
    o["not_written"] = result.not_written;
    report_notices(c.report, result.notices);
    const std::string step = std::string("importing ") + file + " into " + store_name(store);
    if (!result.parsed) tool_failure(step, "the file does not parse (nothing was written)");
    c.report.say("blocks written: " + std::to_string(result.written.size()) + " of " +
                 std::to_string(result.in_file.size()));
    if (!result.not_written.empty()) {
        std::string ids;
        for (uint16_t id : result.not_written) ids += (ids.empty() ? "" : " ") + std::to_string(id);
        c.report.say("not written: " + ids);
    }
    if (!result.ok) {
        // library_failure builds and throws the failure; it is caught by reference only to add the
        // unwritten identifiers. The bare throw passes on that same changed object.
        try {
            library_failure(step);
        } catch (Failure &f) {
            f.detail["not_written"] = result.not_written;
            throw;
        }
    }
    // The blocks are on the phone at this point, yet the command still ends with a status of its
    // own, so that a script can tell this from a clean import.
    if (!result.notices.empty())
        throw Failure(step, {{"step", step},
                             {"error", "the file had " + std::to_string(result.notices.count()) +
                                           " notices; its blocks were written as the reader took them"}},
                      notices_exit_status);
}

void cmd_blocks_ls(Context &c, Store store) {
    const auto blocks = list_blocks(c, store);
    json list = json::array();
    c.report.data("   id   size  version");
    for (const auto &b : blocks) {
        list.push_back(block_json(b));
        char line[64];
        std::snprintf(line, sizeof line, "%5u  %5u  %7u", b.id, b.size, b.version);
        c.report.data(line);
    }
    c.report.object()["store"] = store_name(store);
    c.report.object()["blocks"] = list;
    c.report.say(std::to_string(blocks.size()) + " blocks in " + store_name(store));
}

void cmd_blocks_get(Context &c, Store store, const std::string &id_text, const std::string &out_file) {
    // The limit given to number_argument keeps the cast from cutting anything off.
    const auto id = static_cast<uint16_t>(number_argument("block id", id_text, 0xFFFF));
    uint8_t version = 0;
    const auto bytes = read_block(c, store, id, version);
    c.report.object()["block"] = block_json({id, static_cast<uint16_t>(bytes.size()), version});
    // With an output file the bytes go there as block text, which the import command can read, and
    // the report names the file instead of carrying the data.
    if (!out_file.empty()) {
        const std::string text = block_text(id, version, bytes);
        if (!write_file(out_file, std::vector<uint8_t>(text.begin(), text.end())))
            tool_failure("writing " + out_file, "cannot write the file");
        c.report.fact("file", out_file, "written to");
        return;
    }
    c.report.object()["data"] = hex_string(bytes.data(), bytes.size());
    c.report.say(std::string(store_name(store)) + " block " + std::to_string(id) + ", " +
                 std::to_string(bytes.size()) + " bytes, version " + std::to_string(version));
    for (const auto &line : hex_dump(0, bytes)) c.report.data(line);
}

void cmd_blocks_put(Context &c, Store store, const std::string &id_text, const std::string &hex,
                    const std::string &version_text) {
    const auto id = static_cast<uint16_t>(number_argument("block id", id_text, 0xFFFF));
    const auto bytes = bytes_argument(hex, "");
    uint8_t version = 0;
    if (!version_text.empty()) {
        version = static_cast<uint8_t>(number_argument("version", version_text, 0xFF));
    } else {
        // A block that exists keeps its version; a new one starts at 0.
        uint16_t size = 0;
        // A failed query counts as a new block. The version is set again because the call was
        // given its address and may have changed it.
        if (!calls(store).version_and_size(c.handle(), id, &size, &version)) version = 0;
    }
    write_block(c, store, id, version, bytes);
    c.report.object()["block"] = block_json({id, static_cast<uint16_t>(bytes.size()), version});
    c.report.say(std::string("wrote ") + store_name(store) + " block " + std::to_string(id) + ", " +
                 std::to_string(bytes.size()) + " bytes, version " + std::to_string(version));
}

void cmd_blocks_rm(Context &c, Store store, const std::string &id_text) {
    const auto id = static_cast<uint16_t>(number_argument("block id", id_text, 0xFFFF));
    if (!calls(store).remove(c.handle(), id))
        store_failure(std::string("deleting ") + store_name(store) + " block " + std::to_string(id));
    c.report.object()["block"] = {{"id", id}};
    c.report.say(std::string("deleted ") + store_name(store) + " block " + std::to_string(id));
}

} // namespace qvx_tool
