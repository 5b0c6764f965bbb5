#pragma once
// The files of a program directory for whole-update tests: a control file
// and an S-record firmware covering the 60 blocks with varied bytes.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace qmd::test {

inline constexpr std::uint32_t kFirmwareFirst = 0x9000;
inline constexpr std::uint32_t kFirmwareSize = 0xF000;  // blocks 1 to 60

// Bytes for 0x9000..0x17FFF, the same for every run.
inline std::vector<std::uint8_t> FirmwareBytes(std::uint32_t seed = 318) {
  std::vector<std::uint8_t> bytes(kFirmwareSize);
  std::uint32_t state = seed * 2654435761u + 1u;
  for (std::uint8_t& b : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    b = static_cast<std::uint8_t>(state);
  }
  return bytes;
}

// S2 records of 32 bytes each from 0x9000, then an S8 end record.
inline std::string FirmwareSRecord(const std::vector<std::uint8_t>& bytes) {
  std::string text = "S00600004844521B\r\n";
  char line[96];
  for (std::size_t offset = 0; offset < bytes.size(); offset += 32) {
    const std::uint32_t address = kFirmwareFirst + static_cast<std::uint32_t>(offset);
    unsigned sum = 0x24 + (address >> 16 & 0xFF) + (address >> 8 & 0xFF) + (address & 0xFF);
    int at = std::snprintf(line, sizeof line, "S224%06X", address);
    for (std::size_t i = 0; i < 32; ++i) {
      sum += bytes[offset + i];
      at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X",
                          bytes[offset + i]);
    }
    std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X\r\n",
                  0xFF - (sum & 0xFF));
    text += line;
  }
  return text + "S804000000FB\r\n";
}

// Update318Mng.txt naming firmware.mot and update.log, and the firmware itself.
inline void WriteProgramDir(const std::filesystem::path& dir,
                            const std::vector<std::uint8_t>& firmware) {
  WriteFile(dir / "Update318Mng.txt",
            "#TT QMD-318 update test\r\n#PV Ver 2.00\r\n#FK MOT\r\n#FN firmware.mot\r\n"
            "#LG update.log\r\n");
  WriteFile(dir / "firmware.mot", FirmwareSRecord(firmware));
}

}  // namespace qmd::test
