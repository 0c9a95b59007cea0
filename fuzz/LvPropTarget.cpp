// LvProp property blobs as the reader process parses them from MSysObjects. The first byte
// chooses Jet 4 (UTF-16) or Jet 3 (single-byte) text; the rest is the blob.

#include "dao/mdb/JetFormat.h"

#include <cstdint>

using namespace dao::mdb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    TextCodec codec;
    codec.jet4 = (data[0] & 1) == 0;
    try {
        const std::vector<PropertyBlock> blocks = parseLvProp(Bytes(data + 1, size - 1), codec);
        // The catalog looks blocks up by column name; every name must find its own block.
        for (const PropertyBlock& b : blocks) {
            const PropertyBlock* found =
                b.isObject ? objectBlock(blocks) : columnBlock(blocks, b.name);
            if (!found)
                __builtin_trap();
        }
    } catch (const FormatError&) {
    }
    return 0;
}
