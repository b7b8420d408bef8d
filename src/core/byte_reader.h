#pragma once
// Bounds-checked reading of outside data (files, archives, packets held in memory).
// Every read reports whether the bytes were there; nothing is read past the end and
// no offset arithmetic can wrap around.
#include <cstddef>
#include <cstdint>
#include <cstring>

// True when [offset, offset + length) lies inside a buffer of `size` bytes.
constexpr bool RangeInside(std::size_t size, std::size_t offset, std::size_t length) {
  return offset <= size && length <= size - offset;
}

// True when count records of `width` bytes starting at offset fit in `size` bytes.
constexpr bool ArrayInside(std::size_t size, std::size_t offset, std::size_t count, std::size_t width) {
  if (!RangeInside(size, offset, 0)) return false;
  if (width != 0 && count > (size - offset) / width) return false;
  return true;
}

// Length of the NUL-terminated text at p when the NUL lies within max bytes, else -1.
inline long BoundedStrLen(const void* p, std::size_t max) {
  const void* nul = std::memchr(p, 0, max);
  return nul ? static_cast<long>(static_cast<const char*>(nul) - static_cast<const char*>(p)) : -1;
}

// Little-endian 32-bit word at offset; false (and out untouched) when it is not inside.
inline bool ReadU32At(const void* data, std::size_t size, std::size_t offset, std::uint32_t& out) {
  if (!data || !RangeInside(size, offset, 4)) return false;
  const auto* b = static_cast<const std::uint8_t*>(data) + offset;
  out = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
  return true;
}

// A cursor over a byte range. A failed read leaves the cursor where it was and
// sets the sticky failure flag, so a parser may read a whole record and test once.
class ByteReader {
 public:
  ByteReader(const void* data, std::size_t size)
      : data_(static_cast<const std::uint8_t*>(data)), size_(data ? size : 0) {}

  bool ok() const { return ok_; }
  std::size_t size() const { return size_; }
  std::size_t pos() const { return pos_; }
  std::size_t remaining() const { return size_ - pos_; }
  const std::uint8_t* data() const { return data_; }

  bool Seek(std::size_t pos) {
    if (pos > size_) return Fail();
    pos_ = pos;
    return true;
  }
  bool Skip(std::size_t n) {
    if (!RangeInside(size_, pos_, n)) return Fail();
    pos_ += n;
    return true;
  }
  bool U32(std::uint32_t& out) {
    if (!ReadU32At(data_, size_, pos_, out)) return Fail();
    pos_ += 4;
    return true;
  }
  bool I32(std::int32_t& out) {
    std::uint32_t u;
    if (!U32(u)) return false;
    out = static_cast<std::int32_t>(u);
    return true;
  }
  bool Bytes(void* out, std::size_t n) {
    if (!RangeInside(size_, pos_, n)) return Fail();
    if (n) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  // Pointer to the next n bytes (and advances), or null when they are not there.
  const std::uint8_t* Take(std::size_t n) {
    if (!RangeInside(size_, pos_, n)) {
      Fail();
      return nullptr;
    }
    const std::uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  // A NUL-padded text field of `width` bytes: copied into out (capacity cap, NUL
  // terminated) when the field holds a NUL and the text fits; otherwise a failure.
  bool FixedText(char* out, std::size_t cap, std::size_t width) {
    const std::uint8_t* p = Take(width);
    if (!p) return false;
    long n = BoundedStrLen(p, width);
    if (n < 0 || static_cast<std::size_t>(n) >= cap) {
      pos_ -= width;
      return Fail();
    }
    std::memcpy(out, p, static_cast<std::size_t>(n));
    out[n] = 0;
    return true;
  }

 private:
  bool Fail() {
    ok_ = false;
    return false;
  }
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};
