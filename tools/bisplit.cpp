// bisplit: the tools of the bipartite block split, one subcommand each
// (gen, compare, stress, explain, check); cli.hpp has the command line.
#include "cli.hpp"

int main(int argc, char** argv) { return tooling::run_command("bisplit", argc, argv); }
