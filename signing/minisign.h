#pragma once
// minisign's public keys and signatures, read from the text of their files
// and checked with libgcrypt's Ed25519.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qmd {

using KeyId = std::array<std::uint8_t, 8>;

// A `.pub` file: "untrusted comment: ..." then the base64 of "Ed", the key
// id and the 32-byte Ed25519 key.
struct MinisignPublicKey {
  KeyId keyId{};
  std::array<std::uint8_t, 32> key{};
  std::string untrustedComment;
};

// A `.minisig` file: the untrusted comment, the base64 of the algorithm
// ("Ed": the message itself is signed; "ED": its BLAKE2b-512), the key id and
// the signature, then the trusted comment and the global signature over the
// signature and the trusted comment.
struct MinisignSignature {
  bool prehashed = true;
  KeyId keyId{};
  std::array<std::uint8_t, 64> signature{};
  std::string trustedComment;
  std::array<std::uint8_t, 64> globalSignature{};
};

// Larger than any key or signature file by far; both readers refuse more.
inline constexpr std::size_t kMaxMinisignFileSize = 4096;

std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view text);
std::optional<MinisignSignature> ParseMinisignSignature(std::string_view text);

// Whether `signature` is `key`'s over `message`, trusted comment included.
// The key ids must match as well.
bool VerifyMinisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                    std::span<const std::uint8_t> message);

// The key id as minisign prints it: 16 upper-case hex digits, the id read as
// a little-endian number.
std::string KeyIdText(const KeyId& keyId);

}  // namespace qmd
