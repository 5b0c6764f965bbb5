// qmd318 package: the manifest a maker signs, and the check an owner's
// machine makes of a package, without a logger.

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_open.h"
#include "base/paths.h"
#include "cli/commands.h"
#include "history/update_history.h"
#include "signing/digest.h"
#include "signing/manifest.h"
#include "signing/trusted_keys.h"
#include "update/package_gate.h"

namespace qmd::cli {
namespace {

constexpr const char* kPackageUsage =
    "usage: qmd318 package manifest DIR [--sequence N]\n"
    "       qmd318 package verify DIR [--allow-downgrade] [--history FILE]\n"
    "\n"
    "manifest  writes DIR/Update318Pkg.json: the model, the control file's #PV,\n"
    "          the sequence and the SHA-256 of the control file, the firmware and\n"
    "          the resource library (when there is one), for the maker to sign\n"
    "          with minisign into DIR/Update318Pkg.json.minisig\n"
    "          --sequence N: the release's number, raised with each release\n"
    "          (default: the sequence of the manifest already there, or 1)\n"
    "verify    checks DIR as 'qmd318 update' would before touching a logger, with\n"
    "          the keys this computer trusts and the highest sequence its\n"
    "          history (default, or --history FILE) has accepted, and says the\n"
    "          package's status\n"
    "\n"
    "exit status: 0 written or accepted, 1 failed or refused, 2 usage error\n";

// A usage problem prints the problem and the full usage to stderr and returns 2, the usage-error
// status the usage text documents.
int Usage(const char* problem) {
  std::fprintf(stderr, "qmd318 package: %s\n\n%s", problem, kPackageUsage);
  return 2;
}

int WriteManifestOf(const std::string& dir, std::optional<std::uint64_t> sequence) {
  const UpdatePackage package = ReadUpdatePackage(dir);
  // Without a usable control file there is neither a version label nor a control file to hash.
  if (!package.controlUsable) {
    std::fprintf(stderr, "qmd318 package: %s is missing or faulty\n",
                 JoinPath(dir, kControlFileName).c_str());
    return 1;
  }
  if (!package.files.firmware) {
    std::fprintf(stderr, "qmd318 package: cannot read the firmware %s\n",
                 JoinPath(dir, package.files.firmwareName).c_str());
    return 1;
  }
  // With no --sequence, the sequence of an existing manifest that parses is kept; otherwise it
  // becomes 1. Rewriting the manifest after changing files keeps the release number unless it is
  // raised on purpose.
  if (!sequence && package.files.manifest) {
    const std::string_view text(reinterpret_cast<const char*>(package.files.manifest->data()),
                                package.files.manifest->size());
    if (const auto earlier = ParseManifest(text)) sequence = earlier->sequence;
  }
  PackageManifest manifest;
  manifest.versionLabel = package.settings.versionLabel;
  manifest.sequence = sequence.value_or(1);
  manifest.control = {package.files.controlName, Sha256Of(package.files.control)};
  manifest.firmware = {package.files.firmwareName, Sha256Of(*package.files.firmware)};
  // The manifest lists a library only when the package has one.
  if (package.files.library) {
    manifest.library = ManifestFile{package.files.libraryName, Sha256Of(*package.files.library)};
  }
  const std::string path = JoinPath(dir, kManifestFileName);
  const std::string text = WriteManifest(manifest);
  std::string why;
  const FileHandle file = CreateOutputFile({"", path, OutputName::Typed, {}}, &why);
  // A failed create, a short fwrite or a failed fflush all count as a failed write. The message
  // adds `why` only when CreateOutputFile filled it in.
  if (!file || std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
      std::fflush(file.get()) != 0) {
    std::fprintf(stderr, "qmd318 package: cannot write %s%s%s\n", path.c_str(),
                 why.empty() ? "" : ": ", why.c_str());
    return 1;
  }
  std::printf("%s: sequence %llu; sign it with\n  minisign -S -s KEY -m %s\n", path.c_str(),
              static_cast<unsigned long long>(manifest.sequence), path.c_str());
  return 0;
}

int Verify(const std::string& dir, bool allowDowngrade, const std::string& historyPath) {
  PackageTrust trust = MachineTrust();
  // Read as the update would; verifying raises nothing.
  NoSequenceFloor noFloor;
  // The history is opened for its sequence floor only when some trusted key can be loaded;
  // otherwise the empty NoSequenceFloor is used. Messages from opening it go to stderr.
  const auto history =
      trust.keyFolders.empty() || LoadTrustedKeys(trust.keyFolders).empty()
          ? nullptr
          : UpdateHistory::Open(historyPath, ThisRun(std::nullopt), [](const std::string& text) {
              std::fprintf(stderr, "qmd318: %s\n", text.c_str());
            });
  // The cast gives both branches the same SequenceFloor type, so one ReadOnlyFloor can wrap
  // either.
  ReadOnlyFloor floor(history ? static_cast<SequenceFloor&>(*history) : noFloor);
  trust.floor = &floor;
  trust.allowDowngrade = allowDowngrade;
  const UpdatePackage package = ReadUpdatePackage(dir);
  // Without a usable control file no verdict is made and the status is 1.
  if (!package.controlUsable) {
    std::fprintf(stderr, "qmd318 package: %s is missing or faulty\n",
                 JoinPath(dir, kControlFileName).c_str());
    return 1;
  }
  const PackageVerdict verdict = CheckUpdatePackage(package, trust);
  std::printf("Package: %s\n", PackageStatusLine(verdict).c_str());
  // Status 0 only for an accepted package, as the usage text states.
  return verdict.Accepted() ? 0 : 1;
}

}  // namespace

int RunPackage(int argc, char** argv) {
  // --help is recognised only directly after "package".
  if (argc >= 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kPackageUsage, stdout);
    return 0;
  }
  // argc counts "package" itself, so a subcommand and DIR need at least 3.
  if (argc < 3) return Usage("a subcommand and a folder are needed");
  const std::string_view command = argv[1];
  const std::string dir = argv[2];
  std::optional<std::uint64_t> sequence;
  bool allowDowngrade = false;
  std::string historyPath;
  // Options after DIR are checked against the subcommand: --sequence given to verify, or --history
  // given to manifest, is an unknown argument.
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A --sequence with no value after it falls through to "unknown argument".
    if (command == "manifest" && arg == "--sequence" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      std::uint64_t number = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      // The whole value must be digits: from_chars rejects "-1" and "+5", and "12x" fails the end
      // check. Anything above 2^53 (9007199254740992) is refused.
      if (error != std::errc() || end != value.data() + value.size() || number > (1ull << 53)) {
        return Usage("--sequence takes a whole number from 0 to 2^53");
      }
      sequence = number;
    } else if (command == "verify" && arg == "--allow-downgrade") {
      allowDowngrade = true;
    } else if (command == "verify" && arg == "--history" && i + 1 < argc) {
      historyPath = argv[++i];
    } else {
      return Usage("unknown argument");
    }
  }
  if (command == "manifest") return WriteManifestOf(dir, sequence);
  if (command == "verify") return Verify(dir, allowDowngrade, historyPath);
  // The subcommand is checked only after the options, so "package foo DIR --x" reports the unknown
  // argument first.
  return Usage("unknown subcommand");
}

}  // namespace qmd::cli
