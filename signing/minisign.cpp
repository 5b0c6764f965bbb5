/*
 * Reads minisign public key and signature files and checks signatures with libgcrypt's Ed25519.
 * Lines splits a file into the exact number of lines expected. The two parsers decode their base64
 * lines and cut fixed offsets out of them: two algorithm bytes, eight key-id bytes, then the key
 * or signature. VerifyMinisign checks the key ids, then verifies the message, or its BLAKE2b-512
 * when prehashed. It then verifies the global signature over the signature and the trusted
 * comment, both through VerifyEd25519. KeyIdText prints an id byte-reversed, in upper-case hex.
 */
#include "signing/minisign.h"

#include <gcrypt.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "signing/base64.h"
#include "signing/digest.h"

namespace qmd {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The next line of `text` without its LF or CR LF; false at the end.
bool NextLine(std::string_view& text, std::string_view& line) {
  if (text.empty()) return false;
  const std::size_t lf = text.find('\n');
  line = text.substr(0, lf);
  // With no LF left, the rest of the text is the last line, so a file without a final line end
  // still yields it.
  text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

// The lines of a key or signature file, or nothing when there are not
// exactly `count` (a trailing empty line aside) or the text is too long.
std::optional<std::vector<std::string_view>> Lines(std::string_view text, std::size_t count) {
  if (text.size() > kMaxMinisignFileSize) return std::nullopt;
  std::vector<std::string_view> lines;
  std::string_view line;
  while (NextLine(text, line)) {
    // Once `count` lines are in, only empty lines may follow: with count 2, "a\nb\n\n" gives [a,
    // b], while "a\nb\nc" is refused.
    if (lines.size() == count) {
      if (!line.empty()) return std::nullopt;
      continue;
    }
    lines.push_back(line);
  }
  if (lines.size() != count) return std::nullopt;
  return lines;
}

// Owns one libgcrypt S-expression and releases it when it goes out of scope, so each return in
// VerifyEd25519 frees what was built.
struct GcrySexp {
  gcry_sexp_t sexp = nullptr;
  GcrySexp() = default;
  GcrySexp(const GcrySexp&) = delete;
  GcrySexp& operator=(const GcrySexp&) = delete;
  ~GcrySexp() { gcry_sexp_release(sexp); }
};

bool VerifyEd25519(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t, 64> signature,
                   std::span<const std::uint8_t> message) {
  InitialiseCrypto();
  // The %b length below is passed as an int, so a longer message is refused before the cast could
  // overflow.
  if (message.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  GcrySexp keySexp, signatureSexp, dataSexp;
  if (gcry_sexp_build(&keySexp.sexp, nullptr,
                      "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))", 32,
                      key.data()) != 0 ||
      gcry_sexp_build(&signatureSexp.sexp, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32,
                      signature.data(), 32, signature.data() + 32) != 0 ||
      gcry_sexp_build(&dataSexp.sexp, nullptr,
                      "(data (flags eddsa) (hash-algo sha512) (value %b))",
                      static_cast<int>(message.size()), message.data()) != 0) {
    return false;
  }
  // gcry_pk_verify returns 0 only when the signature holds for the data under the key.
  return gcry_pk_verify(signatureSexp.sexp, dataSexp.sexp, keySexp.sexp) == 0;
}

}  // namespace

std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view text) {
  const auto lines = Lines(text, 2);
  if (!lines || !(*lines)[0].starts_with(kUntrusted)) return std::nullopt;
  const auto decoded = DecodeBase64((*lines)[1]);
  // 42 bytes: the algorithm bytes "Ed", then an 8-byte key id at offset 2, then the 32-byte key at
  // offset 10.
  if (!decoded || decoded->size() != 42 || (*decoded)[0] != 'E' || (*decoded)[1] != 'd') {
    return std::nullopt;
  }
  MinisignPublicKey key;
  key.untrustedComment = std::string((*lines)[0].substr(kUntrusted.size()));
  std::copy_n(decoded->begin() + 2, 8, key.keyId.begin());
  std::copy_n(decoded->begin() + 10, 32, key.key.begin());
  return key;
}

std::optional<MinisignSignature> ParseMinisignSignature(std::string_view text) {
  const auto lines = Lines(text, 4);
  if (!lines || !(*lines)[0].starts_with(kUntrusted) || !(*lines)[2].starts_with(kTrusted)) {
    return std::nullopt;
  }
  const auto decoded = DecodeBase64((*lines)[1]);
  const auto global = DecodeBase64((*lines)[3]);
  // 74 bytes: two algorithm bytes, an 8-byte key id at offset 2 and a 64-byte signature at offset
  // 10. The second algorithm byte is checked in the switch below.
  if (!decoded || decoded->size() != 74 || (*decoded)[0] != 'E' || !global ||
      global->size() != 64) {
    return std::nullopt;
  }
  MinisignSignature signature;
  switch ((*decoded)[1]) {
    case 'D':
      signature.prehashed = true;
      break;
    case 'd':
      signature.prehashed = false;
      break;
    default:
      return std::nullopt;
  }
  std::copy_n(decoded->begin() + 2, 8, signature.keyId.begin());
  std::copy_n(decoded->begin() + 10, 64, signature.signature.begin());
  signature.trustedComment = std::string((*lines)[2].substr(kTrusted.size()));
  std::copy(global->begin(), global->end(), signature.globalSignature.begin());
  return signature;
}

bool VerifyMinisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                    std::span<const std::uint8_t> message) {
  // A signature made with another key's id is refused before any curve work.
  if (key.keyId != signature.keyId) return false;
  bool signed_ = false;
  if (signature.prehashed) {
    const Blake2b512 digest = Blake2b512Of(message);
    signed_ = VerifyEd25519(key.key, signature.signature, digest);
  } else {
    signed_ = VerifyEd25519(key.key, signature.signature, message);
  }
  if (!signed_) return false;
  // The trusted comment is bound to the signature by the global signature.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trustedComment.begin(), signature.trustedComment.end());
  return VerifyEd25519(key.key, signature.globalSignature, global);
}

// Example: id bytes 01 02 03 04 05 06 07 0a give "0A07060504030201".
std::string KeyIdText(const KeyId& keyId) {
  KeyId reversed = keyId;
  std::reverse(reversed.begin(), reversed.end());
  std::string text = HexOf(reversed);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
  return text;
}

}  // namespace qmd
