#pragma once
// The real minisign as an independent signer: a key pair without password in
// a scratch folder, and signatures made by it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace qmd::test {

class MinisignSigner {
 public:
  explicit MinisignSigner(const ScratchDir& dir, const std::string& name)
      : publicKey_(dir.File(name + ".pub")), secretKey_(dir.File(name + ".key")) {
    const ChildResult made = RunChild(
        {QMD_MINISIGN, "-G", "-W", "-p", publicKey_, "-s", secretKey_});
    EXPECT_EQ(made.status, 0) << made.err;
  }

  // Signs `file` into file.minisig; `legacy` makes minisign sign the file
  // itself rather than its BLAKE2b-512.
  void Sign(const std::string& file, const std::string& trustedComment, bool legacy = false) const {
    std::vector<std::string> argv = {QMD_MINISIGN, "-S", "-s", secretKey_, "-m", file,
                                     "-t", trustedComment};
    if (legacy) argv.push_back("-l");
    const ChildResult signed_ = RunChild(argv);
    EXPECT_EQ(signed_.status, 0) << signed_.err;
  }

  const std::string& publicKey() const { return publicKey_; }

 private:
  std::string publicKey_;
  std::string secretKey_;
};

}  // namespace qmd::test
