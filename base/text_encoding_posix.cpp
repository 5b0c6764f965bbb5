#include <iconv.h>

#include <memory>
#include <type_traits>

#include "base/text_encoding.h"

namespace qmd {
namespace {

struct IconvCloser {
  void operator()(iconv_t cd) const { iconv_close(cd); }
};
using Converter = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

}  // namespace

std::optional<std::string> Cp932ToUtf8(std::string_view text) {
  const iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  const Converter converter(cd);
  // No CP932 byte becomes more than three bytes of UTF-8 (half-width kana do).
  std::string out(text.size() * 3, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* to = out.data();
  std::size_t outLeft = out.size();
  // Stops with EILSEQ or EINVAL at a byte sequence that is no CP932 character.
  if (iconv(cd, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace qmd
