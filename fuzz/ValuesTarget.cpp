// Raw value decoding: Jet 4 text in both its forms and property values of every type code.
// The first byte is the type code, the second the text form; the rest are the value's bytes.

#include "dao/mdb/JetFormat.h"

#include <cstdint>

using namespace dao::mdb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const Bytes value(data + 2, size - 2);
    TextCodec codec;
    codec.jet4 = (data[1] & 1) == 0;
    const QString text = decodeJet4Text(value);
    // Neither form gives more characters than it has bytes.
    if (size_t(text.size()) > value.size())
        __builtin_trap();
    try {
        decodePropertyValue(data[0], value, codec);
    } catch (const FormatError&) {
    }
    return 0;
}
