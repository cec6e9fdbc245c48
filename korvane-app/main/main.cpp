/*
 * Hands control to run_startup, whose result becomes the exit code.
 */
#include "korvane-app/startup/startup.h"

int main() { return korvane::app::run_startup(); }
