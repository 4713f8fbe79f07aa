/*
 * Asks the phone where its software record lies and reports the sending and the answer separately,
 * so callers can tell a failed send from a missing answer.
 */
#include "memory/software_record.h"

#include "commands/level1.h"
#include "commands/message.h"

namespace qvx::memory {

SoftwareRecord software_record(QvxHandle handle) {
    // Five bytes are the echoed command and the four address bytes.
    constexpr level1::Row row{.request = commands::request::software_record,
                              .length = level1::at_least(5)};
    SoftwareRecord result;
    const int32_t sent = commands::send(handle, commands::request::software_record);
    result.sent = sent != 0;
    level1::Answer answer;
    if (level1::exchange(handle, row, sent, answer)) result.address = answer.dword(1);
    return result;
}

} // namespace qvx::memory
