// Converts a generated ~94 MB S-record file of 2 million 16-byte S3 records
// and prints time, throughput and peak memory, beside a plain read of the
// same file and, when installed, srec_cat. Usage: convert_bench [DIR]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/firmware_image.h"

// Handed to posix_spawnp below, so srec_cat starts with this process's environment.
extern char** environ;

namespace {

// 2,000,000 records of 16 data bytes each.
constexpr int kRecords = 2'000'000;
constexpr int kDataBytes = 16;

// Deleter for the unique_ptr in Generate, so the file is closed on every return path.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Builds one S-record line. The count byte covers the address, the data and the checksum byte, and
// S3 and S7 carry 4-byte addresses. An S3 record of 16 bytes has a count of 4 + 16 + 1 = 21 (0x15)
// and gives a line of 2 + 42 + 2 + 1 = 47 characters. The buffer holds the largest count of 255
// after its count byte. `size` must keep the count within one byte.
void AppendRecord(std::string& out, int type, std::uint32_t address, const std::uint8_t* data, int size) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const int addressBytes = type == 3 || type == 7 ? 4 : 2;
  std::uint8_t bytes[1 + 4 + 255];
  int n = 0;
  bytes[n++] = static_cast<std::uint8_t>(addressBytes + size + 1);
  // The address goes most significant byte first.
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
  // The checksum is the one's complement of the low byte of the sum over count, address and data.
  // A low byte of 0x37 gives 0xC8.
  const unsigned checksum = 0xFF - (sum & 0xFF);
  out += kHex[checksum >> 4];
  out += kHex[checksum & 0xF];
  out += '\n';
}

// Writes an S0 header, then kRecords S3 records of random bytes at random addresses, then an S7
// end record. The fixed seed makes the same file on every run.
bool Generate(const std::string& path) {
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
    // The address runs from 0 to kImageSize - 16, so each 16-byte record ends inside the image.
    const auto address = static_cast<std::uint32_t>(random() % (qmd::kImageSize - kDataBytes + 1));
    AppendRecord(chunk, 3, address, data, kDataBytes);
    // Each line here is 47 characters, so flushing past 1 MiB less 64 keeps the chunk within the 1
    // MiB it reserved.
    if (chunk.size() > (1 << 20) - 64) {
      if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size()) return false;
      chunk.clear();
    }
  }
  AppendRecord(chunk, 7, 0, nullptr, 0);
  return std::fwrite(chunk.data(), 1, chunk.size(), file.get()) == chunk.size();
}

// Wall time on the steady clock, which system clock changes do not move.
double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes the least of three runs, the one least disturbed by the rest of the machine.
double BestOf3(const std::function<void()>& work) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) best = std::min(best, Seconds(work));
  return best;
}

// On Linux ru_maxrss is counted in kilobytes.
long PeakRssKiB(const rusage& usage) { return usage.ru_maxrss; }

// The converter alone in a fresh child, so its peak memory is its own.
long ConverterPeakKiB(const std::string& path) {
  // The child converts and leaves by _exit, so it runs no exit handlers and flushes none of the
  // stdio buffers it shares with the parent. Its exit status is 0 only when the conversion
  // returned 0.
  const pid_t child = ::fork();
  if (child == 0) {
    auto image = std::make_unique<qmd::FirmwareImage>();
    qmd::UpdateLog log;
    ::_exit(qmd::Sb_Convert_File(path, *image, log, {}) == 0 ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  // The result is -1 when fork or wait4 fails, or when the child exits non-zero or dies by a
  // signal.
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child || status != 0) return -1;
  return PeakRssKiB(usage);
}

// The bench process's own peak includes the image and the three conversions it ran itself.
long SelfRssKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return PeakRssKiB(usage);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
  const std::string path = (dir / "qmd318-convert-bench.mot").string();
  std::printf("generating %d S3 records of %d bytes in %s ...\n", kRecords, kDataBytes, path.c_str());
  if (!Generate(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::printf("file: %.1f MB\n\n", megabytes);

  // Reads 256 KiB at a time and drops the bytes. The loop ends at end of file or on an error.
  const double readSeconds = BestOf3([&] {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(256 * 1024);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
  });

  // One image and one log serve all three timed conversions.
  auto image = std::make_unique<qmd::FirmwareImage>();
  qmd::UpdateLog log;
  int result = 0;
  // `result` keeps the return of the last of the three runs.
  const double convertSeconds = BestOf3([&] { result = qmd::Sb_Convert_File(path, *image, log, {}); });
  if (result != 0) {
    std::fprintf(stderr, "conversion failed: %d\n", result);
    return 1;
  }
  // The peak is measured apart from the timing, in its own child.
  const long peak = ConverterPeakKiB(path);

  std::printf("%-28s %8s %10s %14s %12s\n", "", "seconds", "MB/s", "records/s", "peak RSS");
  std::printf("%-28s %8.3f %10.0f %14s %12s\n", "read() only, best of 3", readSeconds,
              megabytes / readSeconds, "", "");
  std::printf("%-28s %8.3f %10.0f %14.0f %9ld KiB\n", "Sb_Convert_File, best of 3", convertSeconds,
              megabytes / convertSeconds, kRecords / convertSeconds, peak);
  std::printf("%-28s %8s %10s %14s %9ld KiB\n", "(bench process at fork)", "", "", "", SelfRssKiB());

  // The shell's `command -v` exits 0 only when srec_cat is found on the PATH.
  if (std::system("command -v srec_cat >/dev/null 2>&1") == 0) {
    // Lets srec_cat accept the random, overlapping records and write the binary to /dev/null.
    std::vector<std::string> args = {"srec_cat", path, "-disable-sequence-warnings", "-redundant-bytes=ignore",
                                     "-contradictory-bytes=ignore", "-o", "/dev/null", "-binary"};
    // The pointers point into `args`, which must outlive the spawn. The list ends with a null
    // pointer, as exec needs.
    std::vector<char*> argvSrec;
    for (auto& arg : args) argvSrec.push_back(arg.data());
    argvSrec.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // srec_cat's diagnostics go to /dev/null.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    rusage usage{};
    // This timing includes starting the process, and srec_cat runs only once, not best of three.
    const auto start = std::chrono::steady_clock::now();
    const bool ran = posix_spawnp(&pid, "srec_cat", &actions, nullptr, argvSrec.data(), environ) == 0 &&
                     ::wait4(pid, &status, 0, &usage) == pid;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    // A run counts only when srec_cat exited normally with status 0.
    if (ran && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      std::printf("%-28s %8.3f %10.0f %14.0f %9ld KiB\n", "srec_cat -o /dev/null, once", seconds,
                  megabytes / seconds, kRecords / seconds, PeakRssKiB(usage));
      // A ratio above 1 means Sb_Convert_File took less time.
      std::printf("\nSb_Convert_File is %.1f times faster than srec_cat\n", seconds / convertSeconds);
    } else {
      std::printf("srec_cat failed (status %d)\n", status);
    }
  } else {
    std::printf("srec_cat not installed: no comparison\n");
  }
  std::filesystem::remove(path);
  return 0;
}
