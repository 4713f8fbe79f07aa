/*
 * Turns a text file of hex bytes into named records in one pass, carrying a pointer to the record
 * being filled from line to line. Whatever goes wrong is recorded as a test failure and returns an
 * empty map, so a caller never gets part of a file.
 */
#include "support/known_answers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qvx::testing {

std::map<std::string, KnownFields> known_answers(const std::string &relative_path) {
    const std::string path = std::string(QVX_TEST_DATA_DIR) + "/" + relative_path;
    std::ifstream in(path);
    std::map<std::string, KnownFields> records;
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return records;
    }
    KnownFields *current = nullptr;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        if (line[0] != ' ' && line[0] != '\t') {
            std::string name;
            words >> name;
            current = &records[name];
            // Starts a field for the bytes that follow, so back() below is valid: "A 01 | 02"
            // gives {01} and {02}. A repeated name adds fields to its earlier record.
            current->emplace_back();
        }
        if (!current) {
            ADD_FAILURE() << path << ":" << number << ": bytes before any record name";
            return {};
        }
        for (std::string word; words >> word;) {
            if (word == "|") {
                current->emplace_back();
                continue;
            }
            size_t used = 0;
            unsigned long value = 0;
            try {
                value = std::stoul(word, &used, 16);
            } catch (const std::exception &) {
                used = 0;
            }
            // stoul stops quietly at a non-hex character: "4G" gives 4 with used at 1.
            if (word.size() != 2 || used != 2) {
                ADD_FAILURE() << path << ":" << number << ": not a hex byte: " << word;
                return {};
            }
            current->back().push_back(static_cast<uint8_t>(value));
        }
    }
    return records;
}

} // namespace qvx::testing
