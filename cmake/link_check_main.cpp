// The main() of the link checks (vorta_check_links in VortaHelpers.cmake):
// never run; weak, so that a library that brings its own main() wins.
__attribute__((weak)) int main() { return 0; }
