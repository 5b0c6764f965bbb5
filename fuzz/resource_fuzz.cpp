// Any bytes as a resource library: the PE reader, the string tables, the
// dialog template, the icon group and the bitmap must neither crash nor read
// outside the input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "resources/dialog_template.h"
#include "resources/pe_resource_file.h"
#include "resources/resource_image_files.h"
#include "resources/resource_strings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The template decoder on the raw input too, past the PE layer.
  qmd::ParseDialogTemplate(std::span(data, size));
  const qmd::PeResources read = qmd::ViewPeResources(std::span(data, size));
  if (!read.source) return 0;
  const qmd::ResourceSource& source = *read.source;
  for (std::uint16_t number = 1000; number <= 1016; ++number) qmd::FindString(source, number);
  qmd::LoadDialogTemplate(source, qmd::kDialogLayoutId);
  qmd::LoadIconFile(source, qmd::kAppIconId);
  qmd::LoadBitmapFile(source, qmd::kMakerBitmapId);
  return 0;
}
