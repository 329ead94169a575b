# Libraries of the printing layer: cairo draws the graphics pages into PDF, libcups talks to the
# print server. Fontconfig finds the fonts cairo draws with.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-pdf fontconfig)
find_package(Cups REQUIRED)
target_link_libraries(bahi_app PUBLIC PkgConfig::CAIRO Cups::Cups)
