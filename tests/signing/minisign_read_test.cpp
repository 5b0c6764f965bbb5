// The readers of keys, signatures and manifests against hostile text, and the
// whole-file read against files that are no plain file.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signing/base64.h"
#include "signing/manifest.h"
#include "signing/minisign.h"
#include "signing/whole_file.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/special_files.h"

namespace qmd {
namespace {

// Made by minisign 0.11 (key D1A7A7EFF4B295C3, trusted comment "Norvale release key").
constexpr const char* kPublicKey =
    "untrusted comment: minisign public key D1A7A7EFF4B295C3\n"
    "RWTDlbL076en0UDA3iMoo2M+LABmz2XAvR2hveCuqIX4G3KHsCZeQ+77\n";
// Four lines: untrusted comment, signature, trusted comment, global signature; kSigned is the
// exact text it signs.
constexpr const char* kSignature =
    "untrusted comment: signature from minisign secret key\n"
    "RUTDlbL076en0UHuCBXM1K0iZiguquElNiHUctcGNQC+IEq+TG9mF/DIxYeM/anhq4mtyvYA0lU3oe0pMuaQRFg1iLqdFhURzgg=\n"
    "trusted comment: Norvale release key\n"
    "EPbC/9ofroi3+WiLnDax2bc6XUVrYar/eEQvnrzk+skFYJ5uGnxcCDAmJdMqqrp+RRs5WdB8YqqNXEL/DPSeAQ==\n";
constexpr std::string_view kSigned = "hi\n";

// Views the text as bytes without copying, so the span is valid only while the text lives.
std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Checks verification against the signed text, a text differing in one byte, a changed trusted
// comment and a key whose id differs in one bit.
TEST(MinisignRead, KeyAndSignatureOfMinisignVerify) {
  const auto key = ParseMinisignPublicKey(kPublicKey);
  const auto signature = ParseMinisignSignature(kSignature);
  ASSERT_TRUE(key && signature);
  EXPECT_EQ(KeyIdText(key->keyId), "D1A7A7EFF4B295C3");
  // A prehashed signature covers a digest of the message rather than the message itself.
  EXPECT_TRUE(signature->prehashed);
  EXPECT_EQ(signature->trustedComment, "Norvale release key");
  EXPECT_TRUE(VerifyMinisign(*key, *signature, BytesOf(kSigned)));
  EXPECT_FALSE(VerifyMinisign(*key, *signature, BytesOf("hi!\n")));
  // The trusted comment is signed too: another one fails the global signature.
  MinisignSignature recommented = *signature;
  recommented.trustedComment = "Norvale release key 2";
  EXPECT_FALSE(VerifyMinisign(*key, recommented, BytesOf(kSigned)));
  MinisignPublicKey otherId = *key;
  // The key bytes stay the same, so a failure here shows verification also requires the key id to
  // match.
  otherId.keyId[0] ^= 1;
  EXPECT_FALSE(VerifyMinisign(otherId, *signature, BytesOf(kSigned)));
}

TEST(MinisignRead, HostileSignatureTextsAreRefused) {
  const std::string good = kSignature;
  // Replaces only the first occurrence of from, so each case differs from the good text in one
  // place.
  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The cases cover missing or extra lines, missing comment prefixes, a character outside base64,
  // truncated fields, a changed algorithm tag, padding with bits set and a text longer than
  // kMaxMinisignFileSize.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"three lines", good.substr(0, good.rfind("EPbC"))},
      {"a fifth line", good + "more\n"},
      {"no untrusted comment", replaced("untrusted comment: ", "comment: ")},
      {"no trusted comment", replaced("trusted comment: Norvale", "comment: Norvale")},
      {"signature not base64", replaced("RUTDlbL0", "RUTD*bL0")},
      {"signature cut short", replaced("zgg=", "")},
      {"global signature cut short", replaced("AQ==", "")},
      {"unknown algorithm", replaced("RUTDlbL0", "RVTDlbL0")},
      {"padding with bits set", replaced("zgg=", "zgh=")},
      {"too long", good + std::string(kMaxMinisignFileSize, '\n')},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_FALSE(ParseMinisignSignature(text)) << name;
  }
  // Only the first newline becomes CR LF, so a text mixing CR LF and LF line ends must still
  // parse.
  EXPECT_TRUE(ParseMinisignSignature(replaced("\n", "\r\n"))) << "CR LF line ends";
}

// A whole signature file, a key line with no comment, a key line cut short and a changed algorithm
// tag must each be refused.
TEST(MinisignRead, HostileKeyTextsAreRefused) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"signature, not key", kSignature},
      {"key only", "RWTDlbL076en0UDA3iMoo2M+LABmz2XAvR2hveCuqIX4G3KHsCZeQ+77\n"},
      {"short key", "untrusted comment: x\nRWTDlbL076en0UDA3iMoo2M+LABmz2XAvR2hveCuqIX4G3KHsCZe\n"},
      {"secret-key algorithm", "untrusted comment: x\nRVTDlbL076en0UDA3iMoo2M+LABmz2XAvR2hveCuqIX4G3KHsCZeQ+77\n"},
  };
  for (const auto& [name, text] : cases) EXPECT_FALSE(ParseMinisignPublicKey(text)) << name;
}

// "aGk=" decodes to two bytes; a missing pad, a pad inside, too many pads, two padded groups,
// nonzero pad bits ("aGl=") and a leading space are all refused, so each byte string has one
// accepted spelling.
TEST(MinisignRead, Base64HasOneSpelling) {
  EXPECT_EQ(DecodeBase64("aGk="), (std::vector<std::uint8_t>{'h', 'i'}));
  for (const char* text : {"aGk", "aG=k", "a===", "aGk=aGk=", "aGl=", " aGk="}) {
    EXPECT_FALSE(DecodeBase64(text)) << text;
  }
}

// Fields survive a write and read; an absent library stays absent and a present one comes back.
TEST(ManifestRead, WrittenManifestReadsBack) {
  PackageManifest manifest;
  manifest.versionLabel = "Ver 2.00";
  manifest.sequence = 12;
  manifest.control = {"Update318Mng.txt", Sha256Of(BytesOf("control"))};
  manifest.firmware = {"firmware.mot", Sha256Of(BytesOf("firmware"))};
  const auto back = ParseManifest(WriteManifest(manifest));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->sequence, 12u);
  EXPECT_EQ(back->versionLabel, "Ver 2.00");
  EXPECT_EQ(back->firmware.sha256, manifest.firmware.sha256);
  EXPECT_FALSE(back->library);
  manifest.library = ManifestFile{"QMD318UpdateRes.dll", Sha256Of(BytesOf("library"))};
  EXPECT_TRUE(ParseManifest(WriteManifest(manifest))->library);
}

// Hashes are left default; each case changes one thing in the written text through the same
// first-occurrence replace.
TEST(ManifestRead, HostileManifestsAreRefused) {
  PackageManifest manifest;
  manifest.control = {"Update318Mng.txt", {}};
  manifest.firmware = {"firmware.mot", {}};
  const std::string good = WriteManifest(manifest);
  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string zeros(64, '0');
  // 9007199254740993 is 2^53 + 1, the first integer a double cannot hold exactly, so the sequence
  // must be refused rather than rounded.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not JSON", "{"},
      {"an array", "[]"},
      {"another format", replaced("qmd318-update-package", "other")},
      {"another version", replaced("\"version\": 1", "\"version\": 2")},
      {"sequence negative", replaced("\"sequence\": 0", "\"sequence\": -1")},
      {"sequence a string", replaced("\"sequence\": 0", "\"sequence\": \"0\"")},
      {"sequence beyond 2^53", replaced("\"sequence\": 0", "\"sequence\": 9007199254740993")},
      {"hash short", replaced(zeros, zeros.substr(1))},
      {"hash not hex", replaced(zeros, "g" + zeros.substr(1))},
      {"no firmware", replaced("\"firmware\"", "\"firmwarf\"")},
      {"library not an object", replaced("\"firmware\"", "\"library\": 1, \"firmware\"")},
      {"comment", "/* x */" + good},
      {"too long", good + std::string(kMaxManifestSize, ' ')},
  };
  for (const auto& [name, text] : cases) EXPECT_FALSE(ParseManifest(text)) << name;
}

// A 5-byte file reads under a cap of 5 and is refused under 4; a missing file is refused, and each
// special kind is refused even under a cap of 2^40, so size is not the reason.
TEST(WholeFile, NoPlainFileIsRead) {
  test::ScratchDir dir;
  test::WriteFile(dir.File("small"), "12345");
  EXPECT_EQ(ReadWholeFile(dir.File("small"), 5)->size(), 5u);
  EXPECT_FALSE(ReadWholeFile(dir.File("small"), 4)) << "over the cap";
  EXPECT_FALSE(ReadWholeFile(dir.File("missing"), 5));
  for (const test::Special kind : test::kAllSpecials) {
    const std::string path = dir.File("special-" + std::to_string(static_cast<int>(kind)));
    test::MakeSpecial(path, kind);
    EXPECT_FALSE(ReadWholeFile(path, 1ull << 40)) << test::SpecialName(kind);
  }
}

}  // namespace
}  // namespace qmd
