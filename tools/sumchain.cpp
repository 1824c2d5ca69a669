// sumchain: the tools of the sum chain, one subcommand each (gen, compare,
// stress, explain, check); cli.hpp has the command line.
#include "cli.hpp"

int main(int argc, char** argv) { return tooling::run_command("sumchain", argc, argv); }
