/*
 * One-shot SHA-256 and BLAKE2b-512 hashing through libgcrypt, plus lowercase hex formatting of any
 * bytes.
 */
#include "signing/digest.h"

#include <gcrypt.h>

#include <mutex>

namespace qmd {

// Each hash function calls this first. call_once runs the setup a single time, even under
// concurrent first calls.
void InitialiseCrypto() {
  static std::once_flag once;
  std::call_once(once, [] {
    // libgcrypt requires this version call, which also initialises it, before any other use.
    gcry_check_version(nullptr);
    // Only public keys and hashes pass through here: no secret needs locked memory.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

Sha256 Sha256Of(std::span<const std::uint8_t> bytes) {
  InitialiseCrypto();
  Sha256 digest{};
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), bytes.data(), bytes.size());
  return digest;
}

Blake2b512 Blake2b512Of(std::span<const std::uint8_t> bytes) {
  InitialiseCrypto();
  Blake2b512 digest{};
  gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, digest.data(), bytes.data(), bytes.size());
  return digest;
}

// Two lowercase digits per byte, high nibble first. For example, 0xA5 becomes "a5".
std::string HexOf(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

}  // namespace qmd
