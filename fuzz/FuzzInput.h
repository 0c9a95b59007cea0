#pragma once

// Reads a fuzzer's bytes as a sequence of small values; past the end every read gives zero
// or empty, so any input makes some sequence.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzz {

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }
    size_t left() const { return size_ - pos_; }

    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t u16() { return uint16_t(u8() | (u8() << 8)); }
    uint32_t u32() { return uint32_t(u16()) | (uint32_t(u16()) << 16); }

    // A length-prefixed (one byte) run of bytes, cut at the end of the input.
    QByteArray bytes() { return take(u8()); }
    QByteArray take(size_t n) {
        if (n > left())
            n = left();
        const QByteArray out(reinterpret_cast<const char*>(data_ + pos_), qsizetype(n));
        pos_ += n;
        return out;
    }
    QString text() { return QString::fromUtf8(bytes()); }
    QByteArray rest() { return take(left()); }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace fuzz
