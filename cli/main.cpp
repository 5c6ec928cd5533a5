// Entry point of the quillane executable.
#include <iostream>

#include "cli/app.hpp"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const int status = quillane::cli::run(argc, argv, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
