// Entry point of the quillane executable.
#include <unistd.h>

#include <iostream>

#include "cli/app.hpp"
#include "cli/output.hpp"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  quillane::cli::DescriptorOutput out(STDOUT_FILENO);
  return quillane::cli::run(argc, argv, out, std::cerr);
}
