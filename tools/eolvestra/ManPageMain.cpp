// Writes eolvestra.1 at build time: ManPageMain VERSION FILE.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "ManPage.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " VERSION FILE\n";
    return 2;
  }
  const std::string target = argv[2];
  const std::string temporary = target + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    eolvestra::cli::WriteManPage(out, argv[1]);
    out.close();
    if (!out) {
      std::cerr << "cannot write " << temporary << '\n';
      std::remove(temporary.c_str());
      return 1;
    }
  }
  // A build stopped half-way leaves no page that passes for whole.
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::cerr << "cannot rename " << temporary << " to " << target << '\n';
    return 1;
  }
  return 0;
}
