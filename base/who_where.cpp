#include <cstdio>
#include <random>

#include "base/who_where.h"

namespace qmd {

std::string RandomId() {
  // Seeded from the system once per thread: ids of two runs never follow from each other.
  thread_local std::mt19937_64 bits{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  const std::uint64_t high = (bits() & ~0xF000ull) | 0x4000ull;  // version 4
  const std::uint64_t low = (bits() & ~(3ull << 62)) | (2ull << 62);  // the RFC 4122 variant
  char text[40];
  std::snprintf(text, sizeof text, "%08llx-%04llx-%04llx-%04llx-%012llx",
                static_cast<unsigned long long>(high >> 32),
                static_cast<unsigned long long>((high >> 16) & 0xFFFF),
                static_cast<unsigned long long>(high & 0xFFFF),
                static_cast<unsigned long long>(low >> 48),
                static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
  return text;
}

}  // namespace qmd
