/*
 * Writes the same S-record stress file on every run. The file has one S0 header record, then
 * kRecords S3 records of kDataBytes random bytes at random addresses inside the image, then an S7
 * end record. GenerateStressFirmware draws bytes and addresses from an mt19937_64 with a fixed
 * seed. AppendRecord formats each record into a buffer of about 1 MiB, and the buffer is written
 * to the file whenever it nears that size.
 */
#pragma once
// The stress firmware of the benchmarks: a generated ~94 MB S-record file of
// 2 million 16-byte S3 records at random addresses, the same every time.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "image/firmware_image.h"

inline constexpr int kRecords = 2'000'000;
inline constexpr int kDataBytes = 16;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The count byte covers the address bytes, the data and the checksum, and the checksum is 0xFF
// minus the low byte of their sum. For example, an S7 record with address 0 and no data has the
// bytes 05 00 00 00 00; they sum to 5, so the checksum is 0xFA and the line is "S70500000000FA".
inline void AppendRecord(std::string& out, int type, std::uint32_t address, const std::uint8_t* data, int size) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const int addressBytes = type == 3 || type == 7 ? 4 : 2;
  std::uint8_t bytes[1 + 4 + 255];
  int n = 0;
  bytes[n++] = static_cast<std::uint8_t>(addressBytes + size + 1);
  for (int i = addressBytes - 1; i >= 0; --i) bytes[n++] = static_cast<std::uint8_t>(address >> (8 * i));
  for (int i = 0; i < size; ++i) bytes[n++] = data[i];
  unsigned sum = 0;
  out += 'S';
  out += static_cast<char>('0' + type);
  for (int i = 0; i < n; ++i) {
    sum += bytes[i];
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0xF];
  }
  const unsigned checksum = 0xFF - (sum & 0xFF);
  out += kHex[checksum >> 4];
  out += kHex[checksum & 0xF];
  out += '\n';
}

inline bool GenerateStressFirmware(const std::string& path) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  std::mt19937_64 random(318);
  std::string chunk;
  chunk.reserve(1 << 20);
  const std::uint8_t header[] = {'b', 'e', 'n', 'c', 'h'};
  AppendRecord(chunk, 0, 0, header, sizeof header);
  for (int r = 0; r < kRecords; ++r) {
    std::uint8_t data[kDataBytes];
    for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
    // The modulo keeps each record's last byte at or below kImageSize - 1, and records may overlap
    // one another.
    const auto address = static_cast<std::uint32_t>(random() % (qmd::kImageSize - kDataBytes + 1));
    AppendRecord(chunk, 3, address, data, kDataBytes);
    // One S3 record is 47 characters, so flushing 64 bytes short of 1 MiB keeps the chunk within
    // its reserved size.
    if (chunk.size() > (1 << 20) - 64) {
      if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size()) return false;
      chunk.clear();
    }
  }
  AppendRecord(chunk, 7, 0, nullptr, 0);
  // Returns false on a short write; FileCloser closes the file on every return path.
  return std::fwrite(chunk.data(), 1, chunk.size(), file.get()) == chunk.size();
}

