// libFuzzer target: any bytes as Update318Pkg.json. Besides the sanitizers'
// findings it traps when a manifest that reads does not read the same once
// written out again: a signed manifest must have one meaning.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "signing/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto manifest = qmd::ParseManifest(text);
  if (!manifest) return 0;
  const auto again = qmd::ParseManifest(qmd::WriteManifest(*manifest));
  if (!again || again->sequence != manifest->sequence || again->model != manifest->model ||
      again->versionLabel != manifest->versionLabel ||
      again->firmware.sha256 != manifest->firmware.sha256 ||
      again->control.name != manifest->control.name ||
      again->library.has_value() != manifest->library.has_value()) {
    __builtin_trap();
  }
  return 0;
}
