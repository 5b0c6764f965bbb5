// Loading a resource library module with the POSIX dynamic loader.

#include <dlfcn.h>

#include <memory>

#include "resources/resource_library_abi.h"
#include "resources/resource_source.h"

namespace qmd {
namespace {

struct Unloader {
  void operator()(void* handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, Unloader>;

class LibrarySource final : public ResourceSource {
 public:
  LibrarySource(LibraryHandle handle, Qmd318FindResource find)
      : handle_(std::move(handle)), find_(find) {}

  std::optional<std::span<const std::uint8_t>> Find(ResourceKind kind,
                                                    std::uint16_t number) const override {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (find_(static_cast<std::uint32_t>(kind), number, &data, &size) != 0) return std::nullopt;
    if (data == nullptr) return std::span<const std::uint8_t>{};
    return std::span(data, size);
  }

 private:
  LibraryHandle handle_;
  Qmd318FindResource find_;
};

}  // namespace

std::unique_ptr<ResourceSource> LoadResourceLibrary(const std::string& path) {
  // A name without a slash would make dlopen search the system's library
  // path; the resource library is only ever the file at `path`.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  LibraryHandle handle(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!handle) return nullptr;
  void* symbol = dlsym(handle.get(), kFindResourceSymbol);
  if (symbol == nullptr) return nullptr;
  return std::make_unique<LibrarySource>(std::move(handle),
                                         reinterpret_cast<Qmd318FindResource>(symbol));
}

}  // namespace qmd
