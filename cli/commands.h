#pragma once
// The subcommands of the qmd318 terminal program. Each takes the arguments
// after its name and returns the exit status: 0 success, 1 failure, 2 usage.

namespace qmd::cli {

int RunConvert(int argc, char** argv);
int RunPorts(int argc, char** argv);
int RunUpdate(int argc, char** argv);
int RunTrace(int argc, char** argv);
int RunHistory(int argc, char** argv);
int RunPackage(int argc, char** argv);

}  // namespace qmd::cli
