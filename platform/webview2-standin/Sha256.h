#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// SHA-256 over a byte sequence fed in pieces; the stand-in fingerprints response bodies
// with it so that a trace can tell which bytes the host served.
class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  // The digest as 64 lower-case hexadecimal digits. Ends the computation.
  std::string HexDigest();

 private:
  void Block(const uint8_t* block);

  uint32_t state_[8];
  uint8_t buffer_[64];
  size_t buffered_ = 0;
  uint64_t totalBytes_ = 0;
};
