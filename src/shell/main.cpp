/*
 * Hands control to process_entry, whose result becomes the process exit status.
 */
#include "shell/startup.hpp"

int main(int argc, char** argv) { return mv::shell::process_entry(argc, argv); }
