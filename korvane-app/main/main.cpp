#include "korvane-app/startup.h"

int main() { return korvane::app::run_startup(); }
