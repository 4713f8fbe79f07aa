// The block stores (EELITE and EEFULL) and block text files.
#include "commands.h"
#include "progress.h"
#include "text.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <unistd.h>

namespace qvx_tool {
namespace {

// The store's functions: each EELITE call has an EEFULL twin with the same arguments.
struct StoreCalls {
    const char *name;
    uint16_t first_id;
    int32_t(QVX_CALL *max_id)(QvxHandle, uint16_t *);
    int32_t(QVX_CALL *version_and_size)(QvxHandle, uint16_t, uint16_t *, uint8_t *);
    int32_t(QVX_CALL *read)(QvxHandle, uint16_t, uint16_t *, uint8_t *, uint8_t *);
    int32_t(QVX_CALL *write)(QvxHandle, uint16_t, uint16_t, uint8_t, const uint8_t *);
    int32_t(QVX_CALL *remove)(QvxHandle, uint16_t);
    int32_t(QVX_CALL *to_file)(QvxHandle, FILE *, QvxProgress);
    int32_t(QVX_CALL *from_file)(QvxHandle, FILE *, QvxProgress);
};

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
    std::vector<uint16_t> written;
    bool count_blocks = false; // the bar counts blocks written, not identifiers passed
};
BlockRun *current_run = nullptr;

void QVX_CALL on_block_written(uint16_t first, uint16_t last, uint16_t current) {
    if (!current_run) return;
    current_run->written.push_back(current);
    if (!current_run->bar) return;
    if (current_run->count_blocks)
        current_run->bar->update(current_run->written.size());
    else if (last >= first && current >= first)
        current_run->bar->update(static_cast<uint64_t>(current - first) + 1);
}

class FileHandle {
  public:
    FileHandle(const std::string &path, const char *mode) : file_(WFileOpen(path.c_str(), mode)) {
        if (!file_) tool_failure("opening " + path, "cannot open the file");
    }
    ~FileHandle() { close(); }
    FILE *get() const { return file_; }
    bool close() {
        FILE *f = file_;
        file_ = nullptr;
        return f == nullptr || WFileClose(f) == 0;
    }

  private:
    FILE *file_;
};

// The block-file reader reports on the standard streams; the tool keeps its own standard
// output for its results, so it collects what the library says while a file is read.
class LibraryMessages {
  public:
    LibraryMessages() {
        std::fflush(stdout);
        std::fflush(stderr);
        file_ = std::tmpfile();
        if (!file_) return;
        saved_out_ = dup(STDOUT_FILENO);
        saved_err_ = dup(STDERR_FILENO);
        dup2(fileno(file_), STDOUT_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~LibraryMessages() { restore(); }
    std::vector<std::string> take() {
        restore();
        std::vector<std::string> lines;
        if (!file_) return lines;
        std::rewind(file_);
        char line[512];
        while (std::fgets(line, sizeof line, file_)) {
            std::string text = line;
            while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
            if (!text.empty()) lines.push_back(text);
        }
        std::fclose(file_);
        file_ = nullptr;
        return lines;
    }

  private:
    void restore() {
        if (saved_out_ < 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(saved_out_, STDOUT_FILENO);
        dup2(saved_err_, STDERR_FILENO);
        close(saved_out_);
        close(saved_err_);
        saved_out_ = saved_err_ = -1;
    }
    FILE *file_ = nullptr;
    int saved_out_ = -1, saved_err_ = -1;
};

json block_json(const BlockInfo &b) { return {{"id", b.id}, {"size", b.size}, {"version", b.version}}; }

} // namespace

Store parse_store(const std::string &name) {
    std::string lower;
    for (char ch : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower == "eelite") return Store::eelite;
    if (lower == "eefull") return Store::eefull;
    tool_failure("choosing the store", "the store is eelite or eefull, not \"" + name + "\"", 2);
}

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
    if (highest < s.first_id) return blocks;
    Progress bar(std::string("listing ") + s.name, highest - s.first_id + 1u, "ids");
    for (uint32_t id = s.first_id; id <= highest; ++id) {
        BlockInfo b;
        b.id = static_cast<uint16_t>(id);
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
    std::vector<uint8_t> bytes(size ? size : 1u);
    if (!s.read(c.handle(), id, &size, &version, bytes.data())) store_failure(step);
    bytes.resize(size);
    return bytes;
}

void write_block(Context &c, Store store, uint16_t id, uint8_t version, const std::vector<uint8_t> &bytes) {
    const auto &s = calls(store);
    if (bytes.size() > 0xFFFF) tool_failure("writing a block", "a block holds at most 65535 bytes", 2);
    if (!s.write(c.handle(), id, static_cast<uint16_t>(bytes.size()), version, bytes.data()))
        store_failure(std::string("writing ") + s.name + " block " + std::to_string(id));
}

std::vector<uint16_t> export_blocks(Context &c, Store store, const std::string &file) {
    const auto &s = calls(store);
    const uint16_t highest = highest_block_id(c, store);
    FileHandle out(file, "w");
    Progress bar(std::string("exporting ") + s.name, highest >= s.first_id ? highest - s.first_id + 1u : 0u, "ids");
    BlockRun run{&bar, {}, false};
    current_run = &run;
    const int32_t ok = s.to_file(c.handle(), out.get(), on_block_written);
    current_run = nullptr;
    bar.finish();
    if (!out.close()) tool_failure("closing " + file, "the file did not take the text");
    if (!ok) store_failure(std::string("exporting ") + s.name + " to " + file);
    return run.written;
}

ImportResult import_blocks(Context &c, Store store, const std::string &file) {
    const auto &s = calls(store);
    ImportResult result;
    result.in_file = block_numbers_in_file(file);
    FileHandle in(file, "r");
    Progress bar(std::string("importing ") + s.name, result.in_file.size(), "blocks");
    BlockRun run{&bar, {}, true};
    current_run = &run;
    int32_t ok = 0;
    {
        LibraryMessages messages;
        ok = s.from_file(c.handle(), in.get(), on_block_written);
        result.messages = messages.take();
    }
    current_run = nullptr;
    bar.update(run.written.size());
    bar.finish();
    result.ok = ok != 0;
    result.written = run.written;
    std::set<uint16_t> written(run.written.begin(), run.written.end()), listed;
    for (uint16_t id : result.in_file)
        if (!written.count(id) && listed.insert(id).second) result.not_written.push_back(id);
    return result;
}

std::string block_text(uint16_t id, uint8_t version, const std::vector<uint8_t> &bytes) {
    std::string text = "\n\nBLOCK_NUMBER = " + std::to_string(id) + "\nBLOCK_SIZE   = " +
                       std::to_string(bytes.size()) + "\nBLOCK_VERSION = " + std::to_string(version) +
                       "\nDATA_BYTES   = \n";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 10 == 0) text += "\n";
        char item[8];
        std::snprintf(item, sizeof item, "0x%02x ", bytes[i]);
        text += item;
    }
    return text;
}

std::vector<uint16_t> block_numbers_in_file(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint16_t> ids;
    static const std::string keyword = "BLOCK_NUMBER";
    for (size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + 1)) {
        size_t i = at + keyword.size();
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
        if (i >= text.size() || text[i] != '=') continue;
        ++i;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
        // The three spellings of a number in these files: decimal, 0x hex and % binary.
        int base = 10;
        if (text.compare(i, 2, "0x") == 0) base = 16, i += 2;
        else if (i < text.size() && text[i] == '%') base = 2, ++i;
        size_t end = i;
        while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end == i) continue;
        const unsigned long value = std::strtoul(text.substr(i, end - i).c_str(), nullptr, base);
        ids.push_back(static_cast<uint16_t>(value));
    }
    return ids;
}

// ---- Commands ---------------------------------------------------------------------------

void cmd_blocks_export(Context &c, Store store, const std::string &file) {
    const auto written = export_blocks(c, store, file);
    c.report.fact("store", store_name(store), "store");
    c.report.fact("file", file, "file");
    c.report.fact("blocks_written", written.size(), "blocks written");
    c.report.object()["ids"] = written;
}

void cmd_blocks_import(Context &c, Store store, const std::string &file) {
    const ImportResult result = import_blocks(c, store, file);
    auto &o = c.report.object();
    o["store"] = store_name(store);
    o["file"] = file;
    o["blocks_written"] = result.written.size();
    o["ids"] = result.written;
    o["not_written"] = result.not_written;
    o["library_messages"] = result.messages;
    c.report.say("blocks written: " + std::to_string(result.written.size()) + " of " +
                 std::to_string(result.in_file.size()));
    if (!c.report.json_output())
        for (const auto &m : result.messages) std::cerr << "library: " << m << '\n';
    if (!result.not_written.empty()) {
        std::string ids;
        for (uint16_t id : result.not_written) ids += (ids.empty() ? "" : " ") + std::to_string(id);
        c.report.say("not written: " + ids);
    }
    if (result.ok) return;
    const std::string step = std::string("importing ") + file + " into " + store_name(store);
    if (result.written.empty() && !result.parsed())
        tool_failure(step, "the file does not parse (nothing was written)");
    try {
        library_failure(step);
    } catch (Failure &f) {
        f.detail["not_written"] = result.not_written;
        throw;
    }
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
    const auto id = static_cast<uint16_t>(number_argument("block id", id_text, 0xFFFF));
    uint8_t version = 0;
    const auto bytes = read_block(c, store, id, version);
    c.report.object()["block"] = block_json({id, static_cast<uint16_t>(bytes.size()), version});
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
    c.report.object()["id"] = id;
    c.report.say(std::string("deleted ") + store_name(store) + " block " + std::to_string(id));
}

} // namespace qvx_tool
