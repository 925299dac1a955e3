/*
 * Passes the command line to Main, whose result becomes the exit status.
 */
#include "Cli.h"

int main(int argc, char** argv) {
  return eolvestra::cli::Main(argc, argv);
}
