// What the block-file transfers need to know of each store.
#pragma once

#include "qvx/qvx.h"
#include "stores/block_service.h"

#include <cstdint>

namespace qvx::stores::block_files {

struct StoreFunctions {
    stores::Store store;
    uint16_t first_id; // the export starts here; a highest identifier below it is refused
    decltype(&WGiveEeliteMaxBlockId) highest_id;
    decltype(&WWriteEeliteBlock) write_block;
};

constexpr StoreFunctions eelite{stores::Store::eelite, 0, WGiveEeliteMaxBlockId,
                                WWriteEeliteBlock};
constexpr StoreFunctions eefull{stores::Store::eefull, 5000, WGiveEefullMaxBlockId,
                                WWriteEefullBlock};

} // namespace qvx::stores::block_files
