// Named like a resource library, this shared object writes the file named by
// QMD_TEST_MARKER as soon as a dynamic loader maps it.
#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void WriteMarker() {
  if (const char* path = std::getenv("QMD_TEST_MARKER")) {
    if (std::FILE* file = std::fopen(path, "w")) {
      std::fputs("code from the library ran\n", file);
      std::fclose(file);
    }
  }
}
