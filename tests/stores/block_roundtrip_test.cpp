// Many blocks of random sizes through both stores: what comes back is what went in, and the
// wire shows one piece per 20 bytes (one empty piece for an empty block) each way.
#include "stores/block_service_support.h"

#include <map>
#include <random>

namespace qvx::testing {
namespace {

// Runs one test body over a table of two stores, each row pairing a store's frame codes with the
// library calls and the model that belong to it. The blocks are written in ascending id order,
// since the map sorts them, and then checked twice: on the wire by counting frames, and in the
// phone's model by comparing bytes and versions. Reading them back follows, with a second mark()
// keeping the write frames out of the read count.
struct StoreUnderTest {
    const char *name;
    uint16_t first_id;
    // A write uses begin, piece and end; read_piece is the code with which the PC asks for one
    // piece during a read.
    uint8_t begin, piece, end, read_piece;
    int32_t(QVX_CALL *write)(QvxHandle, uint16_t, uint16_t, uint8_t, const uint8_t *);
    int32_t(QVX_CALL *read)(QvxHandle, uint16_t, uint16_t *, uint8_t *, uint8_t *);
    sim::stores::BlockStore &(*model)(sim::stores::StoreModel &);
};

const StoreUnderTest stores_under_test[] = {
    {"EELITE", 0, 0x01, 0x02, 0x03, 0x04, WWriteEeliteBlock, WReadEeliteBlock,
     [](sim::stores::StoreModel &m) -> sim::stores::BlockStore & { return m.eelite; }},
    {"EEFULL", 5000, 0x11, 0x12, 0x13, 0x14, WWriteEefullBlock, WReadEefullBlock,
     [](sim::stores::StoreModel &m) -> sim::stores::BlockStore & { return m.eefull; }},
};

// Rounds up: 20 bytes give 39 / 20 = 1 piece, 21 give 40 / 20 = 2. Zero needs its own case, as the
// division would yield 0.
size_t pieces(size_t size) { return size == 0 ? 1 : (size + 19) / 20; }

class BlockRoundTripTest : public StoreTest {};

TEST_F(BlockRoundTripTest, RandomBlocksReadBackIdenticalInTheExpectedPieces) {
    // The fixed seed makes every run use the same blocks; the generator carries on into the second
    // store, which therefore gets other data.
    std::mt19937 random(20240607);
    for (const StoreUnderTest &s : stores_under_test) {
        SCOPED_TRACE(s.name);
        // The blocks add up to at most 295758 bytes: 94446 from the edge sizes and 288 random ones
        // of up to 699.
        s.model(stores()).capacity = 4u << 20;
        // Sizes on and beside multiples of 20, up to the largest a uint16_t can hold.
        const std::vector<size_t> edges{0, 1, 19, 20, 21, 39, 40, 41, 8192, 8193, 12345, 65535};
        std::map<uint16_t, Bytes> written;
        std::map<uint16_t, uint8_t> versions;
        for (uint16_t i = 0; i < 300; ++i) {
            const size_t size = i < edges.size() ? edges[i] : random() % 700;
            Bytes data(size);
            for (uint8_t &b : data) b = static_cast<uint8_t>(random());
            // Steps of 3 keep the ids distinct and leave gaps between them; the last is first_id +
            // 897.
            const auto id = static_cast<uint16_t>(s.first_id + i * 3);
            const auto version = static_cast<uint8_t>(random());
            written[id] = data;
            versions[id] = version;
        }

        mark();
        for (const auto &[id, data] : written)
            ASSERT_EQ(s.write(h, id, static_cast<uint16_t>(data.size()), versions[id], data.data()), 1)
                << id;
        // Each block on the wire: begin, its pieces, end.
        std::map<uint16_t, size_t> pieces_sent;
        uint16_t open = 0;
        for (const Bytes &f : sent_frames()) {
            const uint8_t code = f[3];
            // The id travels low byte first.
            const auto id = static_cast<uint16_t>(f[4] | (f[5] << 8));
            if (code == s.begin) open = id, pieces_sent[id] = 0;
            if (code == s.piece) {
                // Pieces of different blocks must not interleave: each belongs to the block begun
                // last.
                EXPECT_EQ(id, open);
                ++pieces_sent[id];
            }
        }
        for (const auto &[id, data] : written) {
            EXPECT_EQ(pieces_sent[id], pieces(data.size())) << id;
            const auto &stored = s.model(stores()).blocks.at(id);
            EXPECT_EQ(stored.bytes, data) << id;
            EXPECT_EQ(stored.version, versions[id]) << id;
        }

        mark();
        std::map<uint16_t, size_t> pieces_read;
        for (const auto &[id, data] : written) {
            // One guard byte past the block shows an overrun by the read, and gives even an empty
            // block a real buffer.
            Bytes buffer(data.size() + 1, 0xEE);
            uint16_t size = 0;
            uint8_t version = 0;
            ASSERT_EQ(s.read(h, id, &size, &version, buffer.data()), 1) << id;
            EXPECT_EQ(size, data.size());
            EXPECT_EQ(version, versions[id]);
            EXPECT_EQ(Bytes(buffer.begin(), buffer.end() - 1), data) << id;
            EXPECT_EQ(buffer.back(), 0xEE) << id;
        }
        for (const Bytes &f : sent_frames())
            if (f[3] == s.read_piece) ++pieces_read[static_cast<uint16_t>(f[4] | (f[5] << 8))];
        for (const auto &[id, data] : written) EXPECT_EQ(pieces_read[id], pieces(data.size())) << id;
        RecordProperty(std::string(s.name) + "_read_virtual_ms", std::to_string(elapsed_ms()));
    }
}

} // namespace
} // namespace qvx::testing
