// Bytes of a file assembled in memory: little- and big-endian numbers and chunks whose size is
// filled in when they end. RIFF (WAV, SoundFont), FORM (AIFC) and MIDI's MTrk all have this
// shape, so each writer says what goes in a chunk and none counts bytes by hand.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace bh {

enum class Endian { Little, Big };

class ByteWriter {
  public:
    explicit ByteWriter(Endian endian) : endian_(endian) {}

    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v) {
        if (endian_ == Endian::Big) {
            U8(static_cast<uint8_t>(v >> 8)), U8(static_cast<uint8_t>(v));
        } else {
            U8(static_cast<uint8_t>(v)), U8(static_cast<uint8_t>(v >> 8));
        }
    }
    void U32(uint32_t v) {
        if (endian_ == Endian::Big) {
            U16(static_cast<uint16_t>(v >> 16)), U16(static_cast<uint16_t>(v));
        } else {
            U16(static_cast<uint16_t>(v)), U16(static_cast<uint16_t>(v >> 16));
        }
    }
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    // Exactly the characters of tag (a chunk id is four).
    void Tag(std::string_view tag) {
        Bytes({reinterpret_cast<const uint8_t*>(tag.data()), tag.size()});
    }
    // Grown and copied rather than inserted: GCC 12's optimiser reports a false overflow for a
    // range insert into a fresh vector, which a warnings-as-errors release build cannot pass.
    void Bytes(std::span<const uint8_t> data) {
        if (data.empty()) return;
        const std::size_t at = bytes_.size();
        bytes_.resize(at + data.size());
        std::memcpy(bytes_.data() + at, data.data(), data.size());
    }
    // 16-bit samples in the writer's byte order, in one copy where the machine's matches.
    void I16s(std::span<const int16_t> samples) {
        const bool little = std::endian::native == std::endian::little;
        if (little == (endian_ == Endian::Little)) {
            const std::size_t at = bytes_.size();
            bytes_.resize(at + 2 * samples.size());
            if (!samples.empty())
                std::memcpy(bytes_.data() + at, samples.data(), 2 * samples.size());
            return;
        }
        for (int16_t s : samples) I16(s);
    }
    void Zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, uint8_t{0}); }
    // text in a field of width bytes, cut or padded with zeros.
    void FixedText(std::string_view text, std::size_t width) {
        const std::size_t n = text.size() < width ? text.size() : width;
        Tag(text.substr(0, n));
        Zeros(width - n);
    }

    // Writes the id and a size to be filled in; returns what EndChunk needs.
    std::size_t BeginChunk(std::string_view id) {
        Tag(id);
        const std::size_t at = bytes_.size();
        U32(0);
        return at;
    }
    // The size counts every byte after its own field. The size is 32-bit: the caller keeps the
    // file below 4 GiB.
    void EndChunk(std::size_t sizeAt) {
        Patch32(sizeAt, static_cast<uint32_t>(bytes_.size() - sizeAt - 4));
    }
    // For a head written here whose data follow apart from it (a sound's bytes written straight
    // to the file): the size counts those following bytes too, modulo 2^32 as the field wraps.
    void EndChunk(std::size_t sizeAt, uint32_t following) {
        Patch32(sizeAt, static_cast<uint32_t>(bytes_.size() - sizeAt - 4) + following);
    }
    // RIFF chunks of odd size are followed by a pad byte that their size does not count.
    void PadEven() {
        if (bytes_.size() % 2 != 0) U8(0);
    }
    void Patch32(std::size_t at, uint32_t v) {
        ByteWriter w(endian_);
        w.U32(v);
        std::memcpy(bytes_.data() + at, w.bytes_.data(), 4);
    }

    std::size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Data() const { return bytes_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

  private:
    Endian endian_;
    std::vector<uint8_t> bytes_;
};

}  // namespace bh
