#pragma once
// A growable byte buffer for saved state. Integers are stored in the machine's byte order
// (little-endian on every platform this builds for).

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace zavro::framework {

class IByteChunk {
 public:
  int Size() const { return static_cast<int>(bytes_.size()); }
  const uint8_t* GetData() const { return bytes_.data(); }
  void Clear() { bytes_.clear(); }

  // Appends n bytes; returns the new size.
  int PutBytes(const void* data, int n) {
    if (n > 0) {
      const auto* p = static_cast<const uint8_t*>(data);
      bytes_.insert(bytes_.end(), p, p + n);
    }
    return Size();
  }
  template <typename T>
  int Put(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    return PutBytes(&v, sizeof v);
  }

  // Reads n bytes at pos into out; returns the position after them, or -1 when they are not all
  // there (nothing is read then).
  int GetBytes(void* out, int n, int pos) const {
    if (pos < 0 || n < 0 || static_cast<int64_t>(pos) + n > Size()) return -1;
    if (n > 0) std::memcpy(out, bytes_.data() + pos, static_cast<size_t>(n));
    return pos + n;
  }
  template <typename T>
  int Get(T& v, int pos) const {
    static_assert(std::is_trivially_copyable_v<T>);
    return GetBytes(&v, sizeof v, pos);
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace zavro::framework
