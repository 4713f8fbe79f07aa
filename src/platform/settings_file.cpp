#include "platform/settings_file.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qvx::platform::settings_file {
namespace {

bool same_text(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string trim(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A quoted string starting at s[i] == '"'; i ends after the closing quote.
bool parse_quoted(const std::string &s, size_t &i, std::string &out) {
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    out.clear();
    while (i < s.size()) {
        char c = s[i++];
        if (c == '"') return true;
        if (c == '\\') {
            if (i >= s.size()) return false;
            char e = s[i++];
            if (e != '\\' && e != '"') return false;
            out += e;
        } else {
            out += c;
        }
    }
    return false;
}

bool parse_data(const std::string &data, settings::Value &value) {
    if (!data.empty() && data[0] == '"') {
        size_t i = 0;
        value.kind = settings::Kind::string;
        return parse_quoted(data, i, value.text) && trim(data.substr(i)).empty();
    }
    if (data.rfind("dword:", 0) == 0) {
        const std::string digits = data.substr(6);
        if (digits.size() != 8) return false;
        uint32_t v = 0;
        for (char c : digits) {
            int d = hex_digit(c);
            if (d < 0) return false;
            v = (v << 4) | static_cast<uint32_t>(d);
        }
        value.kind = settings::Kind::dword;
        value.number = v;
        return true;
    }
    if (data.rfind("hex:", 0) == 0) {
        value.kind = settings::Kind::binary;
        value.bytes.clear();
        const std::string list = data.substr(4);
        if (trim(list).empty()) return true;
        std::stringstream items(list);
        std::string item;
        while (std::getline(items, item, ',')) {
            item = trim(item);
            if (item.size() != 2) return false;
            int hi = hex_digit(item[0]), lo = hex_digit(item[1]);
            if (hi < 0 || lo < 0) return false;
            value.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
        return true;
    }
    return false;
}

Line parse_line(const std::string &raw, bool first) {
    Line line;
    line.text = raw;
    std::string s = trim(raw);
    if (s.empty()) return line;
    if (s[0] == ';') {
        line.kind = Line::comment_line;
        return line;
    }
    if (first && (s == "Windows Registry Editor Version 5.00" || s == "REGEDIT4")) {
        line.kind = Line::header_line;
        return line;
    }
    if (s[0] == '[') {
        if (s.back() != ']' || s.size() < 3) {
            line.kind = Line::bad_line;
            return line;
        }
        line.kind = Line::section_line;
        line.section = trim(s.substr(1, s.size() - 2));
        return line;
    }
    size_t i = 0;
    std::string name;
    if (!parse_quoted(s, i, name)) {
        line.kind = Line::bad_line;
        return line;
    }
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i >= s.size() || s[i] != '=') {
        line.kind = Line::bad_line;
        return line;
    }
    if (!parse_data(trim(s.substr(i + 1)), line.value)) {
        line.kind = Line::bad_line;
        return line;
    }
    line.kind = Line::value_line;
    line.name = name;
    return line;
}

// The file opened for reading, or why it is not: a file that is missing is a store without
// values, one that exists but cannot be read (or is too large to be a settings file) is a store
// that must not be touched.
struct CloseFile {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

struct Opened {
    FileState state = FileState::absent;
    std::unique_ptr<std::FILE, CloseFile> file;
    FileVersion version;
};

Opened open_file(const std::string &path) {
    Opened opened;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) return opened;
    opened.state = FileState::unreadable;
    if (ec || status.type() != std::filesystem::file_type::regular) return opened;
    opened.file.reset(open_regular_file(path.c_str()));
    const std::optional<FileVersion> version = file_version(opened.file.get());
    if (!version || version->size > max_file_size) return opened;
    opened.version = *version;
    opened.state = FileState::readable;
    return opened;
}

// The text of an opened file; nullopt when it cannot be read or has grown past the limit.
std::optional<std::string> read_text(const Opened &opened) {
    // One byte more than it said it holds: a file that grows meanwhile is read no further, and
    // one that grew past the limit from the limit is caught.
    std::string content(static_cast<size_t>(opened.version.size) + 1, '\0');
    const size_t got = std::fread(content.data(), 1, content.size(), opened.file.get());
    if (std::ferror(opened.file.get()) || got > max_file_size) return std::nullopt;
    content.resize(got);
    return content;
}

// The file's text, or why there is none.
struct Loaded {
    FileState state = FileState::absent;
    std::string content;
};

Loaded load(const std::string &path) {
    const Opened opened = open_file(path);
    if (opened.state != FileState::readable) return {opened.state, {}};
    std::optional<std::string> text = read_text(opened);
    if (!text) return {FileState::unreadable, {}};
    return {FileState::readable, std::move(*text)};
}

// What reads need of a file: its sections in file order with their values. Blank lines and
// comments are not kept, so a file of empty lines costs nothing to hold.
struct Values {
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, settings::Value>> values;
    };
    std::vector<Section> sections;
};

Values values_of(const std::vector<Line> &lines) {
    Values values;
    for (const Line &l : lines) {
        if (l.kind == Line::section_line) values.sections.push_back({l.section, {}});
        else if (l.kind == Line::value_line && !values.sections.empty())
            values.sections.back().values.emplace_back(l.name, l.value);
    }
    return values;
}

// A file rewritten within a step of its file system's clock (up to two seconds on some) can
// keep its size and write time; a version that young is not trusted to tell the change.
constexpr int64_t settled_ns = 2'000'000'000;

// Every port open reads the store several times; the file is parsed again only when its
// version changes. One entry: a process uses one settings file.
struct Cache {
    std::mutex mutex;
    std::string path;
    FileVersion version;
    std::shared_ptr<const Values> values;
};

Cache &cache() {
    static Cache c;
    return c;
}

std::atomic<size_t> parses{0};

struct Reading {
    FileState state = FileState::absent;
    std::shared_ptr<const Values> values;
};

Reading reading(const std::string &path) {
    const Opened opened = open_file(path);
    if (opened.state != FileState::readable) return {opened.state, nullptr};
    Cache &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.values && c.path == path && c.version == opened.version) return {FileState::readable, c.values};
    const std::optional<std::string> text = read_text(opened);
    if (!text) return {FileState::unreadable, nullptr};
    auto values = std::make_shared<const Values>(values_of(parse(*text)));
    c.values.reset();
    if (file_clock_now_ns() - opened.version.written_ns >= settled_ns) {
        c.path = path;
        c.version = opened.version;
        c.values = values;
    }
    return {FileState::readable, values};
}

void forget_cached() {
    Cache &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.values.reset();
}

// Index just past the last line that belongs to the section starting at `start`.
size_t section_end(const std::vector<Line> &lines, size_t start) {
    size_t end = start + 1;
    for (size_t i = start + 1; i < lines.size() && lines[i].kind != Line::section_line; ++i)
        if (lines[i].kind != Line::blank_line) end = i + 1;
    return end;
}

std::optional<size_t> find_section(const std::vector<Line> &lines, const std::string &key) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Line::section_line && same_text(lines[i].section, key)) return i;
    return std::nullopt;
}

void make_parent_directories(const std::string &path) {
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/' && path[i] != '\\') continue;
        const std::string dir = path.substr(0, i);
#if defined(_WIN32)
        _mkdir(dir.c_str());
#else
        mkdir(dir.c_str(), 0700);
#endif
    }
}

// A settings file that is a symbolic link is edited where the link points, so the link stays.
std::string edited_file(const std::string &path) {
#if defined(_WIN32)
    return path;
#else
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return path;
    std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    for (int hops = 0; !ec && hops < 16; ++hops) {
        if (target.is_relative()) target = std::filesystem::path(path).parent_path() / target;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec))) break;
        target = std::filesystem::read_symlink(target, ec);
    }
    return ec ? path : target.string();
#endif
}

// Writes the new text to a temporary file of its own beside the file (never a name that
// someone could have planted) and renames it over the file, so a crash leaves either file.
bool save(const std::string &path, const std::vector<Line> &lines, bool crlf) {
    forget_cached();
    const std::string file = edited_file(path);
    make_parent_directories(file);
    std::string text;
    for (const Line &l : lines) text += l.text + (crlf ? "\r\n" : "\n");
#if defined(_WIN32)
    std::string temporary;
    HANDLE out = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100 && out == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = file + ".tmp" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(GetTickCount64() + attempt);
        out = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    CloseHandle(out);
    // rename() does not replace a file on Windows; MoveFileEx does, without a moment in
    // which neither file exists.
    if (!ok || !MoveFileExA(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) {
#else
    std::string temporary = file + ".XXXXXX";
    const int out = mkostemp(temporary.data(), O_CLOEXEC);
    if (out < 0) return false;
    // The file keeps its mode and, where the process may, its owner; a new file gets the
    // mode any program's new file gets.
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        ::fchmod(out, st.st_mode & 07777);
        if (::fchown(out, st.st_uid, st.st_gid) != 0) {
            // Not the owner's process: the file becomes this user's, as any rewrite would make it.
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(out, 0666 & ~mask);
    }
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t w = ::write(out, text.data() + done, text.size() - done);
        if (w > 0) done += static_cast<size_t>(w);
        else ok = w < 0 && errno == EINTR;
    }
    if (::close(out) != 0) ok = false;
    if (!ok || std::rename(temporary.c_str(), file.c_str()) != 0) {
#endif
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// The file's lines for an edit, or nullopt when the file has lines it cannot parse (a
// user's file is never rewritten then).
std::optional<std::vector<Line>> load_for_edit(const std::string &path, bool &crlf) {
    const Loaded loaded = load(path);
    std::vector<Line> lines;
    // The file keeps the line ends it has (a file from the registry editor has CR LF).
    crlf = loaded.content.find("\r\n") != std::string::npos;
    if (loaded.state == FileState::unreadable) return std::nullopt;
    if (loaded.state == FileState::absent) {
        lines.push_back(parse_line("Windows Registry Editor Version 5.00", true));
        lines.push_back(Line{});
        return lines;
    }
    lines = parse(loaded.content);
    for (const Line &l : lines)
        if (l.kind == Line::bad_line) return std::nullopt;
    return lines;
}

std::string escape(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

} // namespace

std::optional<std::string> override_path() {
    const char *p = std::getenv("QVX_SETTINGS");
    if (p && *p) return std::string(p);
    return std::nullopt;
}

std::string default_path() {
    if (auto p = override_path()) return *p;
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/qvx/settings.reg";
    const char *home = std::getenv("HOME");
#if defined(_WIN32)
    if (!home || !*home) home = std::getenv("USERPROFILE");
#endif
    return std::string(home && *home ? home : ".") + "/.config/qvx/settings.reg";
}

std::vector<Line> parse(const std::string &content) {
    ++parses;
    std::vector<Line> lines;
    std::string raw;
    bool first = true;
    auto flush = [&] {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // A UTF-8 byte-order mark before the first line is not part of it.
        if (first && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
        lines.push_back(parse_line(raw, first));
        first = false;
        raw.clear();
    };
    for (char c : content) {
        if (c == '\n')
            flush();
        else
            raw += c;
    }
    if (!raw.empty()) flush();
    return lines;
}

std::string format_value(const std::string &name, const settings::Value &value) {
    std::string out = "\"" + escape(name) + "\"=";
    char text[16];
    switch (value.kind) {
    case settings::Kind::string: out += "\"" + escape(value.text) + "\""; break;
    case settings::Kind::dword:
        std::snprintf(text, sizeof text, "dword:%08x", value.number);
        out += text;
        break;
    case settings::Kind::binary:
        out += "hex:";
        for (size_t i = 0; i < value.bytes.size(); ++i) {
            std::snprintf(text, sizeof text, i ? ",%02x" : "%02x", value.bytes[i]);
            out += text;
        }
        break;
    }
    return out;
}

FileState file_state(const std::string &path) { return reading(path).state; }

size_t parse_count() { return parses.load(); }

bool key_exists(const std::string &path, const std::string &key) {
    const Reading r = reading(path);
    if (!r.values) return false;
    for (const Values::Section &section : r.values->sections)
        if (same_text(section.name, key)) return true;
    return false;
}

bool create_key(const std::string &path, const std::string &key) {
    if (key_exists(path, key)) return true;
    bool crlf = false;
    std::optional<std::vector<Line>> lines = load_for_edit(path, crlf);
    if (!lines) return false;
    if (!lines->empty() && lines->back().kind != Line::blank_line) lines->push_back(Line{});
    lines->push_back(parse_line("[" + key + "]", false));
    return save(path, *lines, crlf);
}

std::optional<settings::Value> read(const std::string &path, const std::string &key,
                                    const std::string &name) {
    const Reading r = reading(path);
    if (!r.values) return std::nullopt;
    for (const Values::Section &section : r.values->sections) {
        if (!same_text(section.name, key)) continue;
        for (const auto &[value_name, value] : section.values)
            if (same_text(value_name, name)) return value;
    }
    return std::nullopt;
}

bool write(const std::string &path, const std::string &key, const std::string &name,
           const settings::Value &value) {
    bool crlf = false;
    std::optional<std::vector<Line>> loaded = load_for_edit(path, crlf);
    if (!loaded) return false;
    std::vector<Line> &lines = *loaded;
    Line line = parse_line(format_value(name, value), false);
    std::optional<size_t> start = find_section(lines, key);
    if (!start) {
        if (!lines.empty() && lines.back().kind != Line::blank_line) lines.push_back(Line{});
        lines.push_back(parse_line("[" + key + "]", false));
        lines.push_back(line);
        return save(path, lines, crlf);
    }
    const size_t end = section_end(lines, *start);
    for (size_t i = *start + 1; i < end; ++i) {
        if (lines[i].kind == Line::value_line && same_text(lines[i].name, name)) {
            lines[i] = line;
            return save(path, lines, crlf);
        }
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), line);
    return save(path, lines, crlf);
}

} // namespace qvx::platform::settings_file
