// Any bytes as a resource library: the PE reader, the string tables, the
// dialog template, the icon group, the bitmap and the count of decoded image
// bytes must neither crash nor read outside the input, and no template past
// the control cap may come out.
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <span>

#include "resources/dialog_template.h"
#include "resources/pe_resource_file.h"
#include "resources/resource_image_files.h"
#include "resources/resource_strings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The template decoder on the raw input too, past the PE layer.
  const auto raw = qmd::ParseDialogTemplate(std::span(data, size));
  if (raw && raw->items.size() > qmd::kMaxDialogControls) std::abort();
  const qmd::PeResources read = qmd::ViewPeResources(std::span(data, size));
  if (!read.source) return 0;
  const qmd::ResourceSource& source = *read.source;
  for (std::uint16_t number = 1000; number <= 1016; ++number) qmd::FindString(source, number);
  const auto dialog = qmd::LoadDialogTemplate(source, qmd::kDialogLayoutId);
  if (dialog && dialog->items.size() > qmd::kMaxDialogControls) std::abort();
  qmd::DecodedImageBytes(source);
  qmd::LoadIconFile(source, qmd::kAppIconId);
  qmd::LoadBitmapFile(source, qmd::kMakerBitmapId);
  return 0;
}
