// libFuzzer target: any bytes as a .minisig and as a .pub file, and each
// signature that reads checked against a fixed key. Besides the sanitizers'
// findings it traps when such a signature verifies: the fuzzer cannot forge one.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "signing/minisign.h"

namespace {

// minisign 0.11's key D1A7A7EFF4B295C3.
const qmd::MinisignPublicKey& FixedKey() {
  static const auto key = qmd::ParseMinisignPublicKey(
      "untrusted comment: minisign public key D1A7A7EFF4B295C3\n"
      "RWTDlbL076en0UDA3iMoo2M+LABmz2XAvR2hveCuqIX4G3KHsCZeQ+77\n");
  if (!key) __builtin_trap();
  return *key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)qmd::ParseMinisignPublicKey(text);
  const auto signature = qmd::ParseMinisignSignature(text);
  if (!signature) return 0;
  qmd::MinisignSignature withKey = *signature;
  withKey.keyId = FixedKey().keyId;
  if (qmd::VerifyMinisign(FixedKey(), withKey, {data, size})) __builtin_trap();
  return 0;
}
